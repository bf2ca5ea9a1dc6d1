#pragma once

// The number-input firewall guarding the numeric line edits of the dialogs.
//
// Change step: on every change of an edit's text, the text as a whole is
// judged by its form; a refused text is replaced at once by the last
// accepted one (kept by the dialog in *previous), the bell sounds and the
// status line says what was refused. Decimal numbers (plain numbers and
// lengths in metres) may carry an exponent: 2e6, 1.5E-3. A guarded edit
// (guardNumberInput) runs the change step before a change the user makes
// is made at all.
//
// Apply step: when the dialog is confirmed, the text is checked again,
// converted (lengths to metres, from the IO units kind) and tested against
// the limits. 0 means accepted, 1 refused; the value is written in both
// cases (except for an unknown IO units kind).
//
// Error letters (a step has failed when any is set):
//   A empty text (apply)            B character not allowed
//   C dash rule broken              D more than one "."
//   E more than one '               F more than one "
//   G more than one /               H " not last
//   I ' after ", or (apply) ' not last without "
//   J separator after "             K ' after the separator
//   L neither ' nor " (apply)       M outside the limits (apply)
//   N denominator 0 (apply)         P second blank after the inches (apply)
//   Q an exponent out of place: its letter without a digit before it, more
//     than one, a "." or a second sign after it, or (apply) no digit after it
//   R a number too large to be held (1e400, a run of digits past an int),
//     or too small (1e-400: a number not 0 that a double would hold as 0 or
//     below its least normal value) (apply)
//   T keys refused while the user typed into a guarded edit, with more typed
//     after them into the same text (apply, edit form; see guardNumberInput)
// Texts longer than maxFirewallText characters are refused with "B".
// A decimal comma, and among feet, inches and sixteenths a decimal point,
// passes the change step and stays in the field: the apply step refuses it
// ("B") naming the text, where dropping it would make 15 of 1,5.

#include <functional>
#include <string>

class QLineEdit;
class QString;

constexpr int maxFirewallText = 31;

// How the apply step holds a field to its limits. Slack lets a value up to
// 1.0 beyond either limit through (angles, factors and coordinates, where a
// value a little past the stated range is harmless). Exact holds the limits
// as given: for fields whose value must never leave its range, such as a
// spacing that must not be negative or a count that must not be zero.
enum class FirewallLimits { Slack, Exact };

// The settings the firewall reads from the options object.
struct FirewallSettings {
    int ioUnits = 0;          // defaultIOUnits
    int coordinateSystem = 0; // 1: a compass letter may end a number
};

// The current settings from the options object.
FirewallSettings currentFirewallSettings();

// Cuts a compass suffix (S, W, N, E or l, searched in that order) off the
// text, with the blank before it, and returns its sign; only a letter that
// ends the text (blanks aside) is a suffix, so that nothing typed after it is
// dropped and "2E6" stays an exponent. Without the northing-easting
// coordinate system the text is left alone and +1 returned.
int compassSuffixSign(std::string& text, int coordinateSystem);
int compassSuffixSign(std::string& text);

// True when the first character of character occurs at least twice in text.
bool hasRepeatedChar(const char* text, const char* character);

// What a refusal of the apply step says of text: "… cannot be read as a
// number" for a form error ("… is too large a number" or "… is too small a
// number to hold" for R), "" when only the limits (M) refused it or nothing
// did. With the field's kind and the settings it was read with, a decimal
// point or comma among feet, inches and sixteenths is named as the reason.
std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength = false,
                                   const FirewallSettings& settings = FirewallSettings());
// The same for the text of an edit; for "T" it says what was typed and which
// keys were refused: "1a5" was typed, and "a" cannot be part of the number.
std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings);

// The form checks alone, for one step; returns the error letters.
std::string numberInputFormErrors(const std::string& text, bool isLength, bool applyStep,
                                  const FirewallSettings& settings);

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength);
void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength,
                               const FirewallSettings& settings);

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits = FirewallLimits::Slack);
int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors = nullptr);

// The apply step on a text (the generic text prompt dialog): no traces, the
// inch factor 1/39.3700787 and, in the sixteenths kind, no "P" check.
int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits = FirewallLimits::Slack);
int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors = nullptr);

// ---- Guarding a numeric line edit ----
//
// Puts the edit under the change step as the user edits it: a key, a paste,
// a drop or an undo whose text the change step refuses is not made at all,
// so the text, the selection and the cursor stay as they were and the next
// key replaces the selection as it would have (a blank typed over a
// selected 30.0079 leaves it selected, so that 45 typed next makes 45). The
// bell and the status line say what was refused, as the change step does.
// A decimal comma is read as the decimal point wherever the field takes one
// (plain numbers, metres, feet and decimal inches) and the number has none
// yet; otherwise it stays for the apply step to refuse. Every text the change
// step lets through is acceptable to the edit, so that Return always
// reaches the field's apply step, which says what it refuses. A text the
// program itself writes that the change step refuses is put back to the
// last one accepted.
//
// A refused key is remembered by the edit: when more keys are typed after it
// into the same text, the apply step of the edit refuses the field ("T")
// rather than take the number the other keys made ("1a5" typed shows 15).
// It does not count while it was the last thing typed (a refused "x" after
// "2" leaves the 2 the user saw), nor after it ("12" shown, "x" refused at its
// end, "-" typed first), nor when what was typed, blanks about it aside,
// reads as the number shown ("12.5 S" typed as "12.5S" with a compass
// letter). It is forgotten when the whole text is replaced (keys typed over
// all of it selected) or emptied, when the program sets the text, and when
// the user deletes or types over the text before it up to it (deleting back
// past it); a refused change that inserts no key (a deletion) leaves nothing
// to remember, as the text it would have changed stays in sight.
//
// Called again on a guarded edit, it switches the field between a length
// and a plain number. alsoAccepts, when given, names whole texts besides
// numbers that the field takes as they stand (a whole point pasted into one
// coordinate field).
void guardNumberInput(QLineEdit* edit, bool isLength,
                      std::function<bool(const QString&)> alsoAccepts = nullptr);
// The same with fixed settings in place of the options object's.
void guardNumberInput(QLineEdit* edit, bool isLength, const FirewallSettings& settings);
bool isGuardedNumberInput(const QLineEdit* edit);
// "T" when the guarded edit's refused keys refuse its text (see above), else
// "": for a field read without the edit form of the apply step.
std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const FirewallSettings& settings);

// ---- Applying a field and saying what was refused ----

// A numeric field as its window applies it.
struct NumberFieldRule {
    std::string name;        // as the status line names it: "Step size"
    bool isLength = false;   // lengths are typed in the IO units, held in metres
    double lower = -1e100;   // limits in metres or in the plain number's unit;
    double upper = 1e100;    // +-1e100 and beyond stand for none
    FirewallLimits limits = FirewallLimits::Exact;
    std::string units;       // a plain number's unit as the message names it ("degrees")
    bool whole = false;      // a count kept as an int: a fraction is refused ("W"), never cut
};

// The range the rule takes, as a message states it: "from 0.0001 to 1000
// degrees", "at least 0.0001 m"; lengths in metres. Empty when the rule has
// no limits.
std::string numberFieldRange(const NumberFieldRule& rule);

// What the status line says when the apply step refuses typed with errors:
// "<name> was not taken: "<typed>" cannot be read as a number." or "<name>
// must be <range>: <typed> was not taken.", for a fraction in a count
// ("W") "<name> must be a whole number: <typed> was not taken.". Empty when
// errors is.
std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                               const FirewallSettings& settings);
// The same for the text of an edit; for "T": "<name> was not taken: "1a5"
// was typed, and "a" cannot be part of the number; the field shows "15".".
std::string numberFieldRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const std::string& errors,
                               const FirewallSettings& settings);

// The apply step on the edit by the rule; a refusal is said on the status
// line, and *value is written only when the field is taken. 0 taken, 1
// refused.
int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value);
// The same, saying nothing on the status line (the bell rings): "" when the
// field is taken, else what applyNumberField would say (numberFieldRefusal),
// for a window that says it in its own sentence. errors (when given) gets the
// error letters.
std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value,
                            std::string* errors = nullptr);
