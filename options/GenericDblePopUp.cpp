#include "options/GenericDblePopUp.h"

#include "services/GuiUtilities.h"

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

int GenericDblePopUp::setValues(double value, double min, double max)
{
    checkBounds(min, max);
    const double shown = clampAndReport(value, min, max, "dataValue");
    inputTextField->setText(QString::number(shown, 'f', 4));
    return 0;
}

void GenericDblePopUp::accept()
{
    QString text = inputTextField->text();
    int position = 0;
    if (validator->validate(text, position) != QValidator::Acceptable)
        return;
    bool converted = false;
    text.toDouble(&converted);
    if (converted)
        QDialog::accept();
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
