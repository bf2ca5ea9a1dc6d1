#include "options/GenericStringPopUp.h"

#include "math/Strings.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>

#include <string>

GenericStringPopUp::GenericStringPopUp(const GenericPromptSetup& setup)
    : GenericPromptPopUp(setup, "GenericStringPopUp")
{
    guardNumberInput(inputTextField, true);
}

GenericStringPopUp::~GenericStringPopUp() = default;

int GenericStringPopUp::setValue(double metres, double min, double max, LowerLimit lowerLimit_)
{
    checkBounds(min, max);
    lower = min;
    upper = max;
    lowerLimit = lowerLimit_;
    showLimits(limitsText(formatLengthString(lower, true), formatLengthString(upper, true), lowerLimit));
    showLength(clampAndReport(metres, min, max, "dataValue"));
    return 0;
}

void GenericStringPopUp::showLength(double metres)
{
    lastGood = metres;
    inputTextField->setText(QString::fromLatin1(formatLengthString(metres, false).c_str()));
    shownText = inputTextField->text();
}

void GenericStringPopUp::accept()
{
    const QByteArray text = inputTextField->text().toLatin1();
    if (inputTextField->text().trimmed().isEmpty()) {
        // OK on an emptied field changes nothing: said, not silent.
        ServicesTrace::bell();
        showStatusMessage(formatMessage("%s was not taken: no length was given; the field shows %s again.",
                                        fieldName().c_str(), formatLengthString(lastGood, true).c_str()));
        showLength(lastGood);
        return;
    }
    // OK on the length as it was shown keeps the length itself, not the
    // decimals it was shown with, where the limits take it.
    const bool inLimits = lastGood <= upper
        && (lowerLimit == LowerLimit::Excluded ? lastGood > lower : lastGood >= lower);
    if (inputTextField->text() == shownText && inLimits) {
        accepted = lastGood;
        QDialog::accept();
        return;
    }
    // The limits hold exactly: a length a little past them (a negative
    // diameter, say) is no more meaningful than one far past them.
    double typed = lastGood;
    std::string errors;
    const NumberGuardSettings settings = numberInputSettings(inputTextField, currentNumberGuardSettings());
    numberInputApplyGuard(text.constData(), true, &typed, lower, upper, NumberGuardLimits::Exact, settings, &errors);
    // The text form of the apply step does not know the keys refused while
    // the text was typed: the field does.
    errors += numberInputTypedErrors(inputTextField, true, settings);
    const bool withinLimits = errors.empty();
    const bool atExcludedLimit = withinLimits && lowerLimit == LowerLimit::Excluded && typed <= lower;
    if (withinLimits && !atExcludedLimit) {
        accepted = typed;
        QDialog::accept();
        return;
    }
    // The user is told in words, in the units the field is typed in, and the
    // field shows a length that OK will take: the limit a length went past
    // where the field takes the limit itself, else the last good length.
    if (!atExcludedLimit && errors != "M") {
        // Too large or small to hold, or keys refused among the digits: why
        // in the guard's words.
        const std::string why = errors.find_first_of("RTSUVXL") != std::string::npos
                || inputTextField->text().size() > maxNumberText
            ? numberInputRefusalText(inputTextField, errors, true, settings)
            : "\"" + text.toStdString() + "\" is not a length";
        showStatusMessage(formatMessage("%s: the field shows %s again.", why.c_str(),
                                        formatLengthString(lastGood, true).c_str()));
        showLength(lastGood);
        return;
    }
    double resetTo = lastGood;
    if (typed > upper)
        resetTo = upper;
    else if (lowerLimit == LowerLimit::Included)
        resetTo = lower;
    const std::string range
        = limitsText(formatLengthString(lower, true), formatLengthString(upper, true), lowerLimit);
    showStatusMessage(formatMessage("%s must be %s: %s was not taken; the field shows %s.", fieldName().c_str(),
                                    range.c_str(), formatLengthString(typed, true).c_str(),
                                    formatLengthString(resetTo, true).c_str()));
    showLength(resetTo);
}

promptBoxResult genericStringPromptBox(double* value, const char* caption, const char* title, double min,
                                       double max, const char* toolTip, const char* prompt, int width,
                                       int height, LowerLimit lowerLimit)
{
    if (!value)
        return promptInvalidInput;
    GenericStringPopUp dialog({getMainWindow(), caption, title, nullptr, min, max, toolTip, prompt, width, height});
    dialog.setValue(*value, min, max, lowerLimit);
    if (dialog.run() != promptAccepted)
        return promptCancelled;
    *value = dialog.acceptedValue();
    return promptAccepted;
}
