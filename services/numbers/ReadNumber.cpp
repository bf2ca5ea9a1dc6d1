// The road of a typed number over a text: read, held to the rule, said.
#include "services/numbers/ReadNumber.h"

#include "services/ServicesTrace.h"

#include <cmath>

NumberReading readAppliedText(const std::string& text, bool isLength, const NumberGuardSettings& settings,
                              bool editForm)
{
    if (editForm && ServicesTrace::numberGuardTracing())
        ServicesTrace::logLine("***** numberInputApplyGuard *****");
    return readNumberText(text, isLength, settings, editForm, false);
}

// The reading is carried along unchanged even when the rule refuses it, so callers can still use
// its value or word a refusal from it.
ReadNumber holdToRule(const NumberReading& reading, const NumberFieldRule& rule, bool editForm,
                      const std::string& typedErrors)
{
    ReadNumber read{reading, numberFieldErrors(reading, rule, typedErrors)};
    if (read.errors.empty())
        return read;
    if (editForm && ServicesTrace::numberGuardTracing())
        ServicesTrace::logLine("numberInputApplyGuard() ==> Error codes: " + read.errors);
    // Reached for a refused number only, in both forms; the trace above is for the edit form
    // alone. A stored option read through readNumberFieldText rings it too.
    ServicesTrace::bell();
    return read;
}

int numberInputApplyGuard(const char* text, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits)
{
    return numberInputApplyGuard(text, isLength, value, lower, upper, limits, currentNumberGuardSettings());
}

// A refusal does not hold the value back: with exact limits 1 to 32, "40" returns 1 and still
// leaves 40 in *value.
int numberInputApplyGuard(const char* text, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits, const NumberGuardSettings& settings, std::string* errors)
{
    // A null text is read as an empty one, which the reading refuses with "A".
    const NumberReading reading = readAppliedText(text ? std::string(text) : std::string(), isLength, settings, false);
    const ReadNumber read = holdToRule(reading, limitsRule(isLength, lower, upper, limits), false);
    // No value is written that is no number (nan, inf): a caller that shows
    // the value of a refused field shows what it held before.
    if (value && read.reading.written && std::isfinite(read.reading.value))
        *value = read.reading.value;
    // Written on acceptance too, as an empty string, so letters from an earlier call do not
    // linger.
    if (errors)
        *errors = read.errors;
    return read.errors.empty() ? 0 : 1;
}

// Unlike numberInputApplyGuard, this leaves *value untouched on a refusal, so a caller's default
// survives a bad text.
std::string readNumberFieldText(const std::string& text, const NumberFieldRule& rule,
                                const NumberGuardSettings& settings, double* value)
{
    const ReadNumber read = holdToRule(readAppliedText(text, rule.isLength, settings, false), rule, false);
    if (read.errors.empty()) {
        if (value)
            *value = read.reading.value;
        return std::string();
    }
    return numberFieldRefusal(rule, text, read.reading, read.errors, settings);
}
