#include "options/GenericDblePopUp.h"

#include "math/Strings.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

GenericDblePopUp::GenericDblePopUp(const GenericPromptSetup& setup)
    : GenericPromptPopUp(setup, "GenericDblePopUp")
{
    validator = new QDoubleValidator(setup.min, setup.max, 10, inputTextField);
    // Numbers are read as the program writes them, whatever the user's
    // locale; a group separator would be accepted here and then fail to
    // convert.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(c);
    inputTextField->setValidator(validator);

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

// The range the validator takes.
std::string numberRange(const QDoubleValidator& validator, const QString& units)
{
    return limitsText(numberText(validator.bottom(), units), numberText(validator.top(), units),
                      LowerLimit::Included);
}

} // namespace

int GenericDblePopUp::setValues(double value, double min, double max)
{
    showLimits(numberRange(*validator, inputUnits->text()));
    checkBounds(min, max);
    const double shown = clampAndReport(value, min, max, "dataValue");
    inputTextField->setText(QString::number(shown, 'f', 4));
    return 0;
}

void GenericDblePopUp::accept()
{
    QString text = inputTextField->text();
    int position = 0;
    bool converted = false;
    const double typed = QLocale::c().toDouble(text, &converted);
    if (validator->validate(text, position) == QValidator::Acceptable && converted) {
        QDialog::accept();
        return;
    }
    // The text stays for the user to mend; the status line says what the
    // field takes.
    const std::string range = numberRange(*validator, inputUnits->text());
    if (converted)
        showStatusMessage(formatMessage("%s must be %s: %s was not taken.", fieldName().c_str(), range.c_str(),
                                        numberText(typed, inputUnits->text()).c_str()));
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
    *value = dialog.inputTextField->text().toDouble();
    return promptAccepted;
}
