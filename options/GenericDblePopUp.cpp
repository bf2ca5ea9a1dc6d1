#include "options/GenericDblePopUp.h"

#include "math/Strings.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

GenericDblePopUp::GenericDblePopUp(const GenericPromptSetup& setup)
    : GenericPromptPopUp(setup, "GenericDblePopUp")
    , bottom(setup.min)
    , top(setup.max)
{
    // Numbers are read as the program writes them, whatever the user's
    // locale: a decimal comma is the decimal point, never a separator of
    // thousands that makes 15 of 1,5.
    guardNumberInput(inputTextField, false);

    inputUnits = new QLabel(setup.units ? QString::fromLocal8Bit(setup.units) : QString(), mainFrame);
    inputUnits->setObjectName(QStringLiteral("inputUnits"));
    inputRow->addWidget(inputUnits);
}

GenericDblePopUp::~GenericDblePopUp() = default;

namespace {

// A number as the user would type it, with the field's units.
std::string numberText(double value, const QString& units)
{
    QString text = QString::number(value, 'g', 12);
    if (!units.isEmpty())
        text += QLatin1Char(' ') + units;
    return text.toStdString();
}

// The range the field takes.
std::string numberRange(double bottom, double top, const QString& units)
{
    return limitsText(numberText(bottom, units), numberText(top, units), LowerLimit::Included);
}

} // namespace

int GenericDblePopUp::setValues(double value, double min, double max)
{
    showLimits(numberRange(bottom, top, inputUnits->text()));
    checkBounds(min, max);
    const double shown = clampAndReport(value, min, max, "dataValue");
    inputTextField->setText(QString::number(shown, 'f', 4));
    shownValue = shown;
    shownText = inputTextField->text();
    return 0;
}

void GenericDblePopUp::accept()
{
    const QString text = inputTextField->text();
    double typed = 0;
    std::string errors;
    const NumberGuardSettings settings = currentNumberGuardSettings();
    if (numberInputApplyGuard(inputTextField, false, &typed, bottom, top, NumberGuardLimits::Exact, settings,
                                 &errors)
        == 0) {
        // OK on the number as it was shown keeps the number itself, not the
        // four decimals it was shown with.
        accepted = text == shownText ? shownValue : typed;
        QDialog::accept();
        return;
    }
    // The text stays for the user to mend; the status line says what the
    // field takes.
    const std::string range = numberRange(bottom, top, inputUnits->text());
    if (errors == "M")
        showStatusMessage(formatMessage("%s must be %s: %s was not taken.", fieldName().c_str(), range.c_str(),
                                        numberText(typed, inputUnits->text()).c_str()));
    else if (text.trimmed().isEmpty())
        showStatusMessage(formatMessage("%s was not taken: no number was given; it must be %s.", fieldName().c_str(),
                                        range.c_str()));
    else if (errors.find_first_of("RTSU") != std::string::npos)
        // Too large or small to hold, or keys refused among the digits: why
        // in the guard's words.
        showStatusMessage(formatMessage("%s: %s must be %s.",
                                        numberInputRefusalText(inputTextField, errors, false, settings).c_str(),
                                        fieldName().c_str(), range.c_str()));
    else
        showStatusMessage(formatMessage("\"%s\" is not a number: %s must be %s.", text.toLocal8Bit().constData(),
                                        fieldName().c_str(), range.c_str()));
}

promptBoxResult genericDblePromptBox(double* value, const char* caption, const char* title, const char* units,
                                     double min, double max, const char* toolTip, const char* prompt, int width,
                                     int height)
{
    if (!value)
        return promptInvalidInput;
    GenericDblePopUp dialog({getMainWindow(), caption, title, units, min, max, toolTip, prompt, width, height});
    dialog.setValues(*value, min, max);
    if (dialog.run() != promptAccepted)
        return promptCancelled;
    *value = dialog.acceptedValue();
    return promptAccepted;
}
