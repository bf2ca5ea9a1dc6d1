// The number firewall's two steps: the change step as a dialog's text
// changes, the apply step when it is confirmed.
#include "services/NumberFirewall.h"

#include "services/ServicesTrace.h"

#include <QLineEdit>
#include <QString>

#include <cmath>

namespace {

// Set just before a refused text is replaced by the previous one, so that
// the change notification of that replacement passes once unchecked.
bool firewallRestoring = false;

// The apply step shared by the edit and the text form; typedErrors are those
// of the edit's refused keys ("T").
int applyFirewall(const std::string& text, bool isLength, double* value, double lower, double upper,
                  FirewallLimits limits, const FirewallSettings& settings, bool editForm,
                  std::string* errorsOut, const std::string& typedErrors = std::string())
{
    const bool trace = editForm && ServicesTrace::numberFirewallTracing();
    if (trace)
        ServicesTrace::logLine("***** numberInputApplyFirewall *****");

    const NumberReading reading = readNumberText(text, isLength, settings, editForm, false);
    std::string errors = reading.errors;
    // No value is written that is no number (nan, inf): a caller that shows
    // the value of a refused field shows what it held before.
    if (reading.written) {
        if (value && std::isfinite(reading.value))
            *value = reading.value;
        const double slack = limits == FirewallLimits::Slack ? 1.0 : 0.0;
        if (reading.value < lower - slack || reading.value > upper + slack)
            errors += 'M';
    }
    errors += typedErrors;

    if (errorsOut)
        *errorsOut = errors;
    if (errors.empty())
        return 0;
    if (trace)
        ServicesTrace::logLine("numberInputApplyFirewall() ==> Error codes: " + errors);
    ServicesTrace::bell();
    return 1;
}

} // namespace

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength)
{
    numberInputChangeFirewall(edit, previous, isLength, currentFirewallSettings());
}

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength,
                               const FirewallSettings& settings)
{
    const bool trace = ServicesTrace::numberFirewallTracing();
    if (trace)
        ServicesTrace::logText("***** numberInputChangeFirewall *****");
    if (firewallRestoring) {
        firewallRestoring = false;
        return;
    }
    if (!edit || !previous)
        return;

    std::string text = edit->text().toLatin1().toStdString();
    compassSuffixSign(text, settings.coordinateSystem);
    if (trace)
        ServicesTrace::logLine("\ncurrentText = " + text + "; previousText = "
                               + previous->toLatin1().toStdString());
    if (text.empty()) {
        previous->clear();
        return;
    }

    const std::string errors = numberFormErrors(text, isLength, false, settings.ioUnits, true);
    if (errors.empty()) {
        *previous = QString::fromLatin1(text.c_str());
        return;
    }

    // A guarded edit has rung and said so already, as the text was refused
    // before the edit took it; only a text the program wrote gets here.
    if (!isGuardedNumberInput(edit))
        sayNumberChangeRefused(edit->text(), *previous);
    if (trace) {
        const int grownBy = edit->text().size() > previous->size() ? -1 : 1;
        ServicesTrace::logLine("numberInputChangeFirewall() ==> Error codes: " + errors
                               + "; cursorPos = " + std::to_string(edit->cursorPosition() + grownBy));
    }
    firewallRestoring = true;
    edit->setText(*previous);
    // The edit tells of a change only when the text really changes and its
    // signals are not blocked; when no notification came, the mark must not
    // wait for the next keystroke, which would then pass unchecked.
    firewallRestoring = false;
}

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits)
{
    return numberInputApplyFirewall(edit, isLength, value, lower, upper, limits,
                                    currentFirewallSettings());
}

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors)
{
    // An unguarded edit's text is read as a guarded one shows it.
    const std::string text = edit ? plainNumberCharacters(edit->text()).toLatin1().toStdString() : std::string();
    const FirewallSettings read = numberInputSettings(edit, settings);
    return applyFirewall(text, isLength, value, lower, upper, limits, read, true, errors,
                         numberInputTypedErrors(edit, isLength, read));
}

int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits)
{
    return numberInputApplyFirewall(text, isLength, value, lower, upper, limits,
                                    currentFirewallSettings());
}

int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors)
{
    return applyFirewall(text ? std::string(text) : std::string(), isLength, value, lower, upper,
                         limits, settings, false, errors);
}
