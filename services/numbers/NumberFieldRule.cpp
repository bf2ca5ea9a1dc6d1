// A number read held to the rule of its field.
#include "services/numbers/NumberFieldRule.h"

#include "services/numbers/NumberText.h"

#include <cmath>
#include <utility>

NumberFieldRule sizeFieldRule(std::string name, bool isLength, std::string units, double upper)
{
    NumberFieldRule rule{std::move(name), isLength, 0.0, upper, NumberGuardLimits::Exact, std::move(units)};
    rule.aboveLower = true;
    return rule;
}

NumberFieldRule countFieldRule(std::string name, double upper, std::string units, double lower)
{
    return NumberFieldRule{std::move(name), false, lower, upper, NumberGuardLimits::Exact, std::move(units), true};
}

NumberFieldRule limitsRule(bool isLength, double lower, double upper, NumberGuardLimits limits)
{
    return NumberFieldRule{std::string(), isLength, lower, upper, limits, std::string()};
}

std::string numberFieldErrors(const NumberReading& reading, const NumberFieldRule& rule, const std::string& typedErrors)
{
    std::string errors = reading.errors;
    if (reading.written) {
        const double slack = rule.limits == NumberGuardLimits::Slack ? 1.0 : 0.0;
        if (reading.value < rule.lower - slack || reading.value > rule.upper + slack)
            errors += 'M';
    }
    errors += typedErrors;
    // What the rule's own checks see: a number that is no number (nan, inf)
    // or was not read at all counts as 0.
    const double read = reading.written && std::isfinite(reading.value) ? reading.value : 0.0;
    const bool readable = errors.find_first_not_of('M') == std::string::npos;
    // A size of 0 is no size.
    if (rule.aboveLower && readable && errors.empty() && read <= rule.lower)
        errors += 'M';
    // A count holds whole numbers: cutting 50.9 to 50 would apply a number
    // nobody typed.
    if (rule.whole && readable && read != std::trunc(read))
        errors += 'W';
    return errors;
}
