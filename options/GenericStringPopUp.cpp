#include "options/GenericStringPopUp.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/NumberFirewall.h"

#include <QLineEdit>

#include <string>

GenericStringPopUp::GenericStringPopUp(const GenericPromptSetup& setup)
    : GenericPromptPopUp(setup, "GenericStringPopUp")
{
}

GenericStringPopUp::~GenericStringPopUp() = default;

int GenericStringPopUp::setValue(double metres, double min, double max)
{
    checkBounds(min, max);
    lower = min;
    upper = max;
    showLength(clampAndReport(metres, min, max, "dataValue"));
    return 0;
}

void GenericStringPopUp::showLength(double metres)
{
    lastGood = metres;
    inputTextField->setText(QString::fromLatin1(formatLengthString(metres, false).c_str()));
}

void GenericStringPopUp::accept()
{
    const QByteArray text = inputTextField->text().toLatin1();
    if (text.isEmpty())
        return;
    // The limits hold exactly: a length a little past them (a negative
    // diameter, say) is no more meaningful than one far past them.
    double typed = lastGood;
    std::string errors;
    if (numberInputApplyFirewall(text.constData(), true, &typed, lower, upper, FirewallLimits::Exact,
                                 currentFirewallSettings(), &errors)
        == 0) {
        accepted = typed;
        QDialog::accept();
        return;
    }
    // A length outside the limits is brought to the nearer limit; any other
    // refusal goes back to the last good length. Either way the dialog stays
    // open with a length that OK will take.
    const bool outsideOnly = errors == "M";
    const double resetTo = outsideOnly ? (typed < lower ? lower : upper) : lastGood;
    logStream() << "GenericStringPopUp::accept ==> "
                << formatMessage("INVALID dataValue = %f (resetting to %f)", typed, resetTo) << std::endl;
    // The user is told in words, in the units the field is typed in.
    const std::string shown = formatLengthString(resetTo, true);
    if (outsideOnly)
        showStatusMessage(formatMessage("%s is outside the lengths allowed here (%s to %s): the field now shows %s.",
            formatLengthString(typed, true).c_str(), formatLengthString(lower, true).c_str(),
            formatLengthString(upper, true).c_str(), shown.c_str()));
    else
        showStatusMessage(
            formatMessage("\"%s\" is not a length: the field shows %s again.", text.constData(), shown.c_str()));
    showLength(resetTo);
}

promptBoxResult genericStringPromptBox(double* value, const char* caption, const char* title, double min,
                                       double max, const char* toolTip, const char* prompt, int width,
                                       int height)
{
    if (!value)
        return promptInvalidInput;
    GenericStringPopUp dialog({getMainWindow(), caption, title, nullptr, min, max, toolTip, prompt, width, height});
    dialog.setValue(*value, min, max);
    if (dialog.run() != promptAccepted)
        return promptCancelled;
    *value = dialog.acceptedValue();
    return promptAccepted;
}
