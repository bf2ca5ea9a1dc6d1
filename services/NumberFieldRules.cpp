// A numeric field as its window applies it: read by the firewall's apply
// step and held to the limits of its rule.
#include "services/NumberFieldRules.h"

#include "services/Messages.h"
#include "services/NumberFirewall.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>

#include <cmath>

std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value, std::string* errorsOut)
{
    const FirewallSettings settings = currentFirewallSettings();
    double read = 0.0;
    std::string errors;
    numberInputApplyFirewall(edit, rule.isLength, &read, rule.lower, rule.upper, rule.limits, settings, &errors);
    // A count holds whole numbers: cutting 50.9 to 50 would apply a number
    // nobody typed.
    if (rule.whole && errors.find_first_not_of('M') == std::string::npos && read != std::trunc(read)) {
        if (errors.empty())
            ServicesTrace::bell();
        errors += 'W';
    }
    if (errorsOut)
        *errorsOut = errors;
    if (errors.empty()) {
        if (value)
            *value = read;
        return std::string();
    }
    return numberFieldRefusal(rule, edit, errors, settings);
}

int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value)
{
    const std::string refusal = readNumberField(edit, rule, value);
    if (refusal.empty())
        return 0;
    showStatusMessage(refusal.c_str());
    return 1;
}
