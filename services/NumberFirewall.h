#pragma once

// The number-input firewall guarding the numeric line edits of the dialogs.
//
// Change step: on every change of an edit's text, the text as a whole is
// judged by its form; a refused text is replaced at once by the last
// accepted one (kept by the dialog in *previous), the bell sounds and the
// status line says what was refused. Decimal numbers (plain numbers and
// lengths in metres) may carry an exponent: 2e6, 1.5E-3.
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
// Texts longer than maxFirewallText characters are refused with "B".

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
// number" for a form error, "" when only the limits (M) refused it or
// nothing did.
std::string numberInputRefusalText(const std::string& text, const std::string& errors);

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
