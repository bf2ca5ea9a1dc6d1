// A numeric field as its window applies it: read by the firewall's apply
// step and held to the limits of its rule.
#include "services/NumberFieldRules.h"

#include "services/Messages.h"
#include "services/NumberFirewall.h"
#include "services/ServicesTrace.h"

#include "services/LengthUnits.h"

#include <QLineEdit>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

// The rule's own checks after those of the apply step: a size above its
// lower limit, a count whole.
void ruleErrors(const NumberFieldRule& rule, double read, std::string& errors)
{
    // "M" alone means a number was read but lies outside the limits, so it can still be checked
    // for a fraction. Any other letter means read may not hold what was typed.
    const bool readable = errors.find_first_not_of('M') == std::string::npos;
    // A size of 0 is no size.
    if (rule.aboveLower && readable && errors.empty() && read <= rule.lower) {
        // The apply step rings for its own errors; errors was empty here, so this is the first
        // ring.
        ServicesTrace::bell();
        errors += 'M';
    }
    // A count holds whole numbers: cutting 50.9 to 50 would apply a number
    // nobody typed.
    if (rule.whole && readable && read != std::trunc(read)) {
        // Rings only if nothing has yet: -2.5 in a count from 0 already rang for "M" and ends as
        // "MW" with one bell.
        if (errors.empty())
            ServicesTrace::bell();
        errors += 'W';
    }
}

} // namespace

// The number goes into a local first, because the apply step can write its value even when it
// refuses the field; *value changes only once ruleErrors() has passed it too. The same settings
// serve the reading and the refusal's wording.
std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value, std::string* errorsOut)
{
    const FirewallSettings settings = currentFirewallSettings();
    double read = 0.0;
    std::string errors;
    numberInputApplyFirewall(edit, rule.isLength, &read, rule.lower, rule.upper, rule.limits, settings, &errors);
    ruleErrors(rule, read, errors);
    if (errorsOut)
        *errorsOut = errors;
    if (errors.empty()) {
        if (value)
            *value = read;
        return std::string();
    }
    return numberFieldRefusal(rule, edit, errors, settings);
}

std::string readNumberFieldText(const std::string& text, const NumberFieldRule& rule,
                                const FirewallSettings& settings, double* value)
{
    double read = 0.0;
    std::string errors;
    numberInputApplyFirewall(text.c_str(), rule.isLength, &read, rule.lower, rule.upper, rule.limits, settings,
                             &errors);
    ruleErrors(rule, read, errors);
    if (errors.empty()) {
        if (value)
            *value = read;
        return std::string();
    }
    return numberFieldRefusal(rule, text, errors, settings);
}

int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value)
{
    const std::string refusal = readNumberField(edit, rule, value);
    if (refusal.empty())
        return 0;
    showStatusMessage(refusal.c_str());
    return 1;
}

// Exact limits alone would let the lower limit 0 through; aboveLower refuses it, so 0 gives "M"
// while 0.001 passes.
NumberFieldRule sizeFieldRule(std::string name, bool isLength, std::string units, double upper)
{
    NumberFieldRule rule{std::move(name), isLength, 0.0, upper, FirewallLimits::Exact, std::move(units)};
    rule.aboveLower = true;
    return rule;
}

// The last initializer sets whole; aboveLower stays false, so the lower limit itself is accepted.
// With lower 0, 0 passes and 2.5 is refused with "W".
NumberFieldRule countFieldRule(std::string name, double upper, std::string units, double lower)
{
    return NumberFieldRule{std::move(name), false, lower, upper, FirewallLimits::Exact, std::move(units), true};
}

std::string readableNumberText(const std::string& shown, double value, bool isLength,
                               const FirewallSettings& settings)
{
    const char separator = shownDecimalSeparator(settings);
    const bool feetAndInches
        = isLength && (settings.ioUnits == ioUnitsFeetDecimalInches || settings.ioUnits == ioUnitsFeetSixteenths);
    const NumberReading reading = readNumberText(shown, isLength, settings, false, true);
    if (reading.errors.empty() && reading.written) {
        // Exact equality is meant: "0.1000" stands for 0.1, but "0.1235" for 0.12345 would change
        // the number and is not kept.
        if (!feetAndInches && reading.value == value)
            return shown;
        // Feet and inches are rounded, so equality is too strict. The text must format back to
        // itself, must not show a nonzero value as zero, and must lie within half an inch (0.0127
        // m) of value.
        if (feetAndInches && formatLengthString(reading.value, false, settings.ioUnits, 4) == shown
            && (reading.value == 0.0) == (value == 0.0)
            && std::fabs(reading.value - value) <= 0.5 * 0.0254)
            return shown;
    }
    // No digits can stand for nan or infinity, so the shown text is all there is to give.
    if (!std::isfinite(value))
        return shown;
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back as the same double.
    // Negative zero is replaced first, as it would come out as "-0".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    // to_chars writes a point whatever the locale, so 1.5 becomes "1,5" here.
    if (separator == ',')
        std::replace(text.begin(), text.end(), '.', ',');
    // value is in metres, while a bare number would be taken in the field's own units; 1.5 is
    // written "1.5 m".
    if (feetAndInches)
        text += " m";
    return text;
}
