/*
 * Builds a one-field length dialog from a table of texts, sizes and names, and runs it. Lengths go
 * in and out in metres, while the field shows them in the current units. runLengthParameterPrompt
 * fills the field with setValue, and accept() lets the dialog close only when the field passes its
 * check. getValue then parses the same field again under the same limits.
 */
#include "dialogs/LengthParameterPopUp.h"

#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// Only the pointer layout.valueName is kept, for later reports, so that string must outlive the
// dialog. The other texts are copied into the widgets, and the layout itself is not needed after
// construction.
LengthParameterPopUp::LengthParameterPopUp(const LengthParameterLayout& layout, QWidget* parent, const char* name,
                                           bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , valueName(layout.valueName)
{
    // Translations are looked up under the layout's class name, "OK" and "Cancel" included, so
    // each kind of dialog has its own context.
    const auto text = [&layout](const char* source) { return QCoreApplication::translate(layout.className, source); };
    setObjectName(QString::fromLatin1(name ? name : layout.className));
    setModal(modal);
    setWindowTitle(text(layout.caption));
    setFixedSize(layout.size);
    setSizeGripEnabled(false);
    setToolTip(text(layout.toolTip));
    auto* column = new QVBoxLayout(this);

    groupBox = new QGroupBox(text(layout.groupTitle), this);
    groupBox->setMinimumSize(layout.groupMinimum);
    groupBox->setMaximumSize(layout.groupMaximum);
    auto* row = new QHBoxLayout(groupBox);
    row->addWidget(new QLabel(text(layout.label), groupBox));
    lengthField = new QLineEdit(groupBox);
    lengthField->setObjectName(QString::fromLatin1(layout.fieldName));
    guardNumberInput(lengthField, true);
    fieldLabel = text(layout.label).toStdString();
    row->addWidget(lengthField);
    unitsLabel = new QLabel(QString::fromLatin1(layout.unitsText), groupBox);
    unitsLabel->setObjectName(QString::fromLatin1(layout.unitsName));
    row->addWidget(unitsLabel);
    column->addWidget(groupBox);

    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(text("OK"), this);
    okButton->setObjectName(QString::fromLatin1(layout.okName));
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    cancelButton = new QPushButton(text("Cancel"), this);
    cancelButton->setObjectName(QString::fromLatin1(layout.cancelName));
    cancelButton->setAutoDefault(true);
    buttons->addWidget(okButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &LengthParameterPopUp::accept);
    connect(cancelButton, &QPushButton::clicked, this, &LengthParameterPopUp::reject);
}

LengthParameterPopUp::~LengthParameterPopUp() = default;

int LengthParameterPopUp::setValue(double metres)
{
    // Only the lower limit acts here: 0 is shown as 0.0001 metres, while the upper limit is
    // checked when the field is read.
    const double shown = clampAndReport(metres, lengthParameterMinimum, HUGE_VAL, valueName);
    lengthField->setText(QString::fromLatin1(formatLength(shown, false)));
    lastGood = lengthField->text();
    updateUnitsWidgets(unitsLabel);
    return 0;
}

bool LengthParameterPopUp::getValue(double& metres)
{
    // Parsed into a local, so a refused text leaves the caller's metres untouched.
    double typed = 0.0;
    if (numberInputApplyGuard(lengthField, true, &typed, lengthParameterMinimum, lengthParameterMaximum,
                                 NumberGuardLimits::Exact)
        != 0)
        return false;
    metres = typed;
    return true;
}

void LengthParameterPopUp::lengthChanged() { numberInputChangeGuard(lengthField, &lastGood, true); }

// The number read here only decides whether to close; the caller fetches it with getValue
// afterwards.
void LengthParameterPopUp::accept()
{
    // A length refused keeps the dialog open and says why.
    double typed = 0.0;
    if (applyNumberField(lengthField,
            { fieldLabel, true, lengthParameterMinimum, lengthParameterMaximum, NumberGuardLimits::Exact, "" },
            &typed)
        == 0)
        QDialog::accept();
}

// The filter is opt-in: until this is called, Return takes Qt's usual way to the default button.
void LengthParameterPopUp::setReturnAccepts() { lengthField->installEventFilter(this); }

bool LengthParameterPopUp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lengthField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad's key. Returning true consumes the event, so neither the field
        // nor the dialog's default button handles it a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

promptBoxResult runLengthParameterPrompt(LengthParameterPopUp& dialog, double& value)
{
    dialog.setValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return promptCancelled;
    // The result comes from the field's text, which accept() has just checked, not from the number
    // passed in.
    dialog.getValue(value);
    return promptAccepted;
}
