#pragma once

// The second step of a typed number's road: the number read (NumberText.h)
// held to the field's rule, its limits and its kind. Adds error letters and
// says nothing: the words are the next step's (NumberRefusal.h).

#include <string>

struct NumberReading;

// How a field holds its number to its limits. Slack lets a value up to 1.0
// beyond either limit through (angles, factors and coordinates, where a
// value a little past the stated range is harmless). Exact holds the limits
// as given: for fields whose value must never leave its range, such as a
// spacing that must not be negative or a count that must not be zero.
enum class NumberGuardLimits { Slack, Exact };

// A numeric field as its window applies it.
struct NumberFieldRule {
    std::string name;        // as the status line names it: "Step size"
    bool isLength = false;   // lengths are typed in the IO units, held in metres
    double lower = -1e100;   // limits in metres or in the plain number's unit;
    double upper = 1e100;    // +-1e100 and beyond stand for none
    NumberGuardLimits limits = NumberGuardLimits::Exact;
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
// Limits alone, as the apply step holds a field to them.
NumberFieldRule limitsRule(bool isLength, double lower, double upper, NumberGuardLimits limits);

// The rule's step: the error letters of the reading (with typedErrors, the
// letters of the keys a guarded edit refused, "T") and those of the rule:
// "M" for a number past the limits (by 1.0 with slack limits, at or below
// the lower one where it is refused itself), "W" for a fraction in a count.
// A number that was not read whole is held to no more than its limits.
std::string numberFieldErrors(const NumberReading& reading, const NumberFieldRule& rule,
                              const std::string& typedErrors = std::string());
