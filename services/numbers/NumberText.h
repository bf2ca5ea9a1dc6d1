#pragma once

// The first step of a typed number's road (text, number, the field's rule,
// the words of a refusal): how a text reads as a number with its unit, for
// both steps of the number guard (the change step as the text changes, the
// apply step when the field is applied): the characters each kind of field
// takes, the form checks and the reading itself. Free of widgets.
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
//     (P also: two whole numbers with a blank between them before one
//     mark, 5 3"; a blank before a mark alone is no part: 5 ' is 5')
//   Q an exponent out of place: its letter without a digit before it, more
//     than one, a "." or a second sign after it, or (apply) no digit after it
//   R a number too large to be held (1e400, a run of digits past an int),
//     or too small (1e-400: a number not 0 that a double would hold as 0 or
//     below its least normal value) (apply)
//   S a decimal number with both "." and ",", or more than one of the
//     separator the field does not show: thousands written with separators
//     (apply)
//   T keys refused while the user typed into a guarded edit, with more typed
//     after them into the same text (apply, edit form; see guardNumberInput)
//   W a fraction in a count (the field's rule, NumberFieldRule.h)
//   U the separator the field does not show where it may stand between
//     thousands as well as before decimals: 1,000 (apply)
//   V more significant digits than a double holds (apply): the number
//     would be another one than typed
//   X a unit after a length that is not one a length takes (apply)
// Texts longer than maxNumberText characters are refused with "B".
// A decimal comma passes the change step and stays in the field as typed:
// the apply step reads it (readNumberText), where dropping it would make 15
// of 1,5. Among feet, inches and sixteenths a decimal point or comma stays
// too, and the apply step refuses it ("B") naming the text.

#include <QString>

#include <string>

constexpr int maxNumberText = 31;

// The settings the guard reads a number with: from the options object,
// the locale and the field.
struct NumberGuardSettings {
    int ioUnits = 0;          // defaultIOUnits
    int coordinateSystem = 0; // 1: a compass letter may end a number
    char shownSeparator = 0;  // the decimal separator the field shows ('.' or ','); 0: the locale's
    char localeSeparator = 0; // the locale's decimal separator ('.' or ','); 0: '.'
};

// The current settings from the options object and the locale.
NumberGuardSettings currentNumberGuardSettings();

// The decimal separator the field shows, and the locale's ('.' or ',').
char shownDecimalSeparator(const NumberGuardSettings& settings);
char localeDecimalSeparator(const NumberGuardSettings& settings);

// The characters of a typed number as the guard reads them, one for one:
// a dash or minus sign of any code is "-" (U+2212 of documents and of
// keyboard layouts that have one, the en dash of word processors), the
// full-width forms of East Asian input are their plain ones, a decimal digit
// of any script is its 0 to 9 and every blank is a blank. What is left
// beyond Latin-1 no field takes, and the refusal names it as typed.
QString plainNumberCharacters(const QString& typed);

// Cuts a compass suffix (S, W, N, E or l, searched in that order) off the
// text, with the blank before it, and returns its sign; only a letter that
// ends the text (blanks aside) is a suffix, so that nothing typed after it is
// dropped and "2E6" stays an exponent. Without the northing-easting
// coordinate system the text is left alone and +1 returned.
int compassSuffixSign(std::string& text, int coordinateSystem);
int compassSuffixSign(std::string& text);

// True when the first character of character occurs at least twice in text.
bool hasRepeatedChar(const char* text, const char* character);

// The form checks alone, for one step; returns the error letters.
std::string numberInputFormErrors(const std::string& text, bool isLength, bool applyStep,
                                  const NumberGuardSettings& settings);
// The same with the units kind given; logUnknown logs an unknown kind.
std::string numberFormErrors(const std::string& text, bool isLength, bool applyStep, int ioUnits, bool logUnknown);

// Whether the field's numbers take a decimal point: every kind but feet,
// inches and sixteenths.
bool takesDecimalPoint(bool isLength, int ioUnits);

// Whether a decimal number read as value (its compass suffix cut) is one
// not 0 that a double holds only as 0 or below its least normal value.
bool tooSmallToHold(const std::string& text, double value);

// The significant digits a double holds of any decimal number typed.
constexpr size_t maxHeldDigits = 17;
// Whether a decimal number has more significant digits than that.
bool tooManyDigits(const std::string& text);

// A text as the apply step reads it, before its limits: the error letters
// and, where the units are known, the value (lengths in metres).
struct NumberReading {
    std::string errors;
    bool written = false;
    double value = 0.0;
};

// The apply step's reading: blanks about the text are cut, a leading plus
// sign taken, the decimal separators read as readDecimalSeparator in the .cpp
// says. editForm: the apply step of an edit (traces, the inch of 0.0254 m, the
// "P" check of sixteenths) rather than of a prompt's text. quiet: no traces
// and no log lines, for a text read only to compare it.
NumberReading readNumberText(std::string text, bool isLength, const NumberGuardSettings& settings, bool editForm,
                             bool quiet);

// A length may be typed with its unit after it, with or without a blank:
// 5 mm, 2.5in, 1.5 ft, 0.3 m, 12 cm; the number is then a decimal one in
// that unit, whatever the units of the field. A word of letters after a
// number is taken as a unit; "2e" alone is an exponent on its way.
struct LengthUnitSuffix {
    std::string number; // the text before the unit, without the blank
    std::string unit;   // empty: no unit typed
};
LengthUnitSuffix splitLengthUnit(const std::string& text);
// Metres in one of the unit typed; 0 for a unit no length takes.
double metresPerLengthUnit(const std::string& unit);
// Whether the letters start a unit a length takes ("m", "c", "f").
bool startsLengthUnit(const std::string& letters);
// The units a length takes, as a refusal lists them.
extern const char* const knownLengthUnits;

// Logged by both steps for an IO units kind the guard does not know.
extern const char* const unknownUnitsMessage;

// The way back, a number to its text: the text the program writes into a
// field for value, so that the field's apply step reads it back as the same
// number: shown (the form the window shows its numbers in: 0.1000, 3'3.37")
// where it reads so (for feet and inches, where it reads as the text shown
// again, their own precision), else the shortest text that gives value back
// (1e-30, 1e+99, 1.1111111111111112e+30), lengths in feet and inches with
// " m". With the decimal separator the settings show.
std::string readableNumberText(const std::string& shown, double value, bool isLength,
                               const NumberGuardSettings& settings);
