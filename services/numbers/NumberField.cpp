// A guarded edit's text down the road of a typed number.
#include "services/numbers/NumberField.h"

#include "services/Messages.h"

#include <QLineEdit>
#include <QString>

#include <cmath>

namespace {

// The edit's text read by the rule, as the edit form of the apply step reads
// it: an unguarded edit's text is read as a guarded one shows it, with the
// settings of the decimal separator the field shows (read).
ReadNumber readEdit(QLineEdit* edit, const NumberFieldRule& rule, const NumberGuardSettings& read)
{
    const std::string text = edit ? plainNumberCharacters(edit->text()).toLatin1().toStdString() : std::string();
    const NumberReading reading = readAppliedText(text, rule.isLength, read, true);
    // Keys the guard refused that are still in what was typed refuse the
    // number read of what the field shows ("T").
    const std::string typed = numberInputTypedErrors(edit, rule.isLength, read, reading);
    return holdToRule(reading, rule, true, typed);
}

// Why the edit's text cannot be read, with the settings of the separator
// the field shows (read).
std::string unreadableText(const QLineEdit* edit, const std::string& errors, bool isLength,
                           const NumberGuardSettings& read)
{
    if (errors.find('T') != std::string::npos)
        if (const std::optional<RefusedTyping> typing = refusedTypingOf(edit))
            return refusedTypingText(*typing, isLength, read);
    return numberInputRefusalText(edit ? edit->text().toStdString() : std::string(), errors, isLength, read);
}

// The words of the rule's refusal of the edit's text, read as reading.
std::string editRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const NumberReading& reading,
                        const std::string& errors, const NumberGuardSettings& read)
{
    const std::string typed = edit ? edit->text().toStdString() : std::string();
    std::string unreadable = unreadableText(edit, errors, rule.isLength, read);
    // Keys refused among the digits: what was typed is not what is shown.
    if (errors.find('T') != std::string::npos && isGuardedNumberInput(edit))
        unreadable += "; the field shows \"" + typed + "\"";
    return numberFieldRefusal(rule, typed, reading, errors, read, &unreadable);
}

} // namespace

int numberInputApplyGuard(QLineEdit* edit, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits)
{
    return numberInputApplyGuard(edit, isLength, value, lower, upper, limits, currentNumberGuardSettings());
}

int numberInputApplyGuard(QLineEdit* edit, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits, const NumberGuardSettings& settings, std::string* errors)
{
    const ReadNumber read
        = readEdit(edit, limitsRule(isLength, lower, upper, limits), numberInputSettings(edit, settings));
    // No value is written that is no number (nan, inf): a caller that shows
    // the value of a refused field shows what it held before.
    if (value && read.reading.written && std::isfinite(read.reading.value))
        *value = read.reading.value;
    if (errors)
        *errors = read.errors;
    return read.errors.empty() ? 0 : 1;
}

std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value, std::string* errorsOut)
{
    const NumberGuardSettings settings = numberInputSettings(edit, currentNumberGuardSettings());
    const ReadNumber read = readEdit(edit, rule, settings);
    if (errorsOut)
        *errorsOut = read.errors;
    if (read.errors.empty()) {
        if (value)
            *value = read.reading.written && std::isfinite(read.reading.value) ? read.reading.value : 0.0;
        return std::string();
    }
    return editRefusal(rule, edit, read.reading, read.errors, settings);
}

int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value)
{
    const std::string refusal = readNumberField(edit, rule, value);
    if (refusal.empty())
        return 0;
    showStatusMessage(refusal.c_str());
    return 1;
}

std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const NumberGuardSettings& settings)
{
    return unreadableText(edit, errors, isLength, numberInputSettings(edit, settings));
}

std::string numberFieldRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const std::string& errors,
                               const NumberGuardSettings& settings)
{
    const NumberGuardSettings read = numberInputSettings(edit, settings);
    const std::string typed = edit ? edit->text().toStdString() : std::string();
    return editRefusal(rule, edit, readNumberText(typed, rule.isLength, read, false, true), errors, read);
}
