#pragma once

// Applying a numeric field by its rule and saying what was refused.

#include <string>

class QLineEdit;
struct FirewallSettings;

// How the apply step holds a field to its limits. Slack lets a value up to
// 1.0 beyond either limit through (angles, factors and coordinates, where a
// value a little past the stated range is harmless). Exact holds the limits
// as given: for fields whose value must never leave its range, such as a
// spacing that must not be negative or a count that must not be zero.
enum class FirewallLimits { Slack, Exact };

// A numeric field as its window applies it.
struct NumberFieldRule {
    std::string name;        // as the status line names it: "Step size"
    bool isLength = false;   // lengths are typed in the IO units, held in metres
    double lower = -1e100;   // limits in metres or in the plain number's unit;
    double upper = 1e100;    // +-1e100 and beyond stand for none
    FirewallLimits limits = FirewallLimits::Exact;
    std::string units;       // a plain number's unit as the message names it ("degrees")
    bool whole = false;      // a count kept as an int: a fraction is refused ("W"), never cut
    bool aboveLower = false; // the lower limit itself is refused: a size is above 0
};

// The rules of the kinds of field, each with limits in its own sense (and
// every field's number finite). A size (a diameter, a spacing, a point
// size) is above 0; a length in metres when isLength.
NumberFieldRule sizeFieldRule(std::string name, bool isLength, std::string units = std::string(),
                              double upper = 1e100);
// A count (decimal places, a number of steps) is a whole number from 0.
NumberFieldRule countFieldRule(std::string name, double upper = 1e100, std::string units = std::string(),
                               double lower = 0);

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
// The same on a text read with the settings given (the text form of the
// apply step): for a part of what a field holds.
std::string readNumberFieldText(const std::string& text, const NumberFieldRule& rule,
                                const FirewallSettings& settings, double* value);

// The text the program writes into a field for value, so that the field's
// apply step reads it back as the same number: shown (the form the window
// shows its numbers in: 0.1000, 3'3.37") where it reads so (for feet and
// inches, where it reads as the text shown again, their own precision),
// else the shortest text that gives value back (1e-30, 1e+99,
// 1.1111111111111112e+30), lengths in feet and inches with " m". With the
// decimal separator the settings show.
std::string readableNumberText(const std::string& shown, double value, bool isLength,
                               const FirewallSettings& settings);
