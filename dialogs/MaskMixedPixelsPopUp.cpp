/*
 * Asks for a neighbour count and a rejection angle and stores them in the mode and deviation of a
 * DeviationTest. mlPromptBox builds a new modal dialog for each call, fills it with setValues, and
 * calls getValues only after OK. The count is read straight from the combo, but the angle travels
 * through acceptedAngle, which accept() sets. getValues therefore relies on an accept() that
 * succeeded; before one it would deliver an angle of 0.
 */
#include "dialogs/MaskMixedPixelsPopUp.h"

#include "math/DeviationTest.h"
#include "math/Strings.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace {

// An angle outside a half turn is no angle between a ray and a surface, so
// the limits hold exactly.
constexpr double rejectionAngleMinimum = 0.0;
constexpr double rejectionAngleMaximum = 180.0;
// Sets both the number of combo rows and the range setValues lets through, so a checked count
// always has a row.
constexpr int neighbourCountMaximum = 8;

} // namespace

MaskMixedPixelsPopUp::MaskMixedPixelsPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "MaskMixedPixelsPopUp"));
    setModal(modal);
    setWindowTitle(tr("Mask Mixed Pixels Options"));
    setFixedSize(340, 175);
    setSizeGripEnabled(false);
    setToolTip(tr("Rejection angle (0.0 - 180.0 degs)."));
    auto* column = new QVBoxLayout(this);

    groupBox = new QGroupBox(tr("Mask Mixed Pixels"), this);
    auto* grid = new QGridLayout(groupBox);
    grid->addWidget(new QLabel(tr("Max. Allowable Mixed Neighbours"), groupBox), 0, 0);
    mixedNeightboursComboBox = new QComboBox(groupBox);
    mixedNeightboursComboBox->setObjectName(QStringLiteral("mixedNeightboursComboBox"));
    mixedNeightboursComboBox->setEditable(false);
    // Rows run from "1" to "8" in order, so row i stands for count i + 1; setValues and getValues
    // rely on that.
    for (int count = 1; count <= neighbourCountMaximum; ++count)
        mixedNeightboursComboBox->addItem(QString::number(count));
    // Row 2 is a count of 3, shown until setValues runs.
    mixedNeightboursComboBox->setCurrentIndex(2);
    mixedNeightboursComboBox->setMaxVisibleItems(10);
    // Qt removes rows beyond this count, so it must not fall below neighbourCountMaximum.
    mixedNeightboursComboBox->setMaxCount(10);
    grid->addWidget(mixedNeightboursComboBox, 0, 1);
    grid->addWidget(new QLabel(tr("Rejection Angle (degs)"), groupBox), 1, 0);
    mixedPixelsRejAngleTextField = new QLineEdit(groupBox);
    mixedPixelsRejAngleTextField->setObjectName(QStringLiteral("mixedPixelsRejAngleTextField"));
    guardNumberInput(mixedPixelsRejAngleTextField, false);
    grid->addWidget(mixedPixelsRejAngleTextField, 1, 1);
    column->addWidget(groupBox);

    auto* buttons = new QHBoxLayout;
    thinButtonOk = new QPushButton(tr("OK"), this);
    thinButtonOk->setObjectName(QStringLiteral("thinButtonOk"));
    thinButtonOk->setDefault(true);
    thinButtonOk->setAutoDefault(true);
    thinButtonCancel = new QPushButton(tr("Cancel"), this);
    thinButtonCancel->setObjectName(QStringLiteral("thinButtonCancel"));
    thinButtonCancel->setAutoDefault(true);
    buttons->addWidget(thinButtonOk);
    buttons->addStretch();
    buttons->addWidget(thinButtonCancel);
    column->addLayout(buttons);

    connect(thinButtonOk, &QPushButton::clicked, this, &MaskMixedPixelsPopUp::accept);
    connect(thinButtonCancel, &QPushButton::clicked, this, &MaskMixedPixelsPopUp::reject);
    // textChanged also fires when the program sets the text, so the setText in setValues reaches
    // this slot too.
    connect(mixedPixelsRejAngleTextField, &QLineEdit::textChanged, this,
            &MaskMixedPixelsPopUp::rejectionAngleChanged);
}

MaskMixedPixelsPopUp::~MaskMixedPixelsPopUp() = default;

int MaskMixedPixelsPopUp::setValues(const DeviationTest& test)
{
    int count = test.mode;
    // Any count out of range becomes 1, not the nearer end: 12 turns into 1, not 8.
    if (count < 1 || count > neighbourCountMaximum) {
        showStatusMessage(formatMessage("INVALID neighbour count = %d (resetting to %d)", count, 1));
        count = 1;
    }
    mixedNeightboursComboBox->setCurrentIndex(count - 1);
    const double angle
        = clampAndReport(double(test.deviation), rejectionAngleMinimum, rejectionAngleMaximum, "rejection angle");
    // Two decimals are shown, and OK reads the shown text: 10.128 appears as 10.13 and is accepted
    // as 10.13 even if nobody edits it.
    mixedPixelsRejAngleTextField->setText(QString::asprintf("%.2f", angle));
    // Taken from the field after the change slot has run, so it matches what the field really
    // holds.
    lastAngleText = mixedPixelsRejAngleTextField->text();
    return 0;
}

void MaskMixedPixelsPopUp::getValues(DeviationTest& test)
{
    // As OK read it: the field's text may hold a decimal comma or a sign
    // that only the guard reads.
    test.deviation = static_cast<float>(acceptedAngle);
    // The reverse of setValues: row 2 gives mode 3.
    test.mode = mixedNeightboursComboBox->currentIndex() + 1;
}

// The signal's text is not used; the guard gets the field itself and a pointer to lastAngleText.
void MaskMixedPixelsPopUp::rejectionAngleChanged(const QString&)
{
    numberInputChangeGuard(mixedPixelsRejAngleTextField, &lastAngleText, false);
}

void MaskMixedPixelsPopUp::accept()
{
    // An angle refused keeps the dialog open and says why.
    double angle = 0.0;
    if (applyNumberField(mixedPixelsRejAngleTextField,
                         { "Rejection angle", false, rejectionAngleMinimum, rejectionAngleMaximum,
                           NumberGuardLimits::Exact, "degrees" },
                         &angle)
        == 0) {
        // Stored before the dialog closes, so it is ready when exec() returns. A refused angle
        // leaves the earlier value in place.
        acceptedAngle = angle;
        QDialog::accept();
    }
}

promptBoxResult mlPromptBox(DeviationTest& test)
{
    std::cout << "mlPromptBox start ..." << std::endl;
    // The given name replaces the default object name. The dialog lives on the stack, so its
    // widgets are gone on return and getValues has to come before that.
    MaskMixedPixelsPopUp dialog(getMainWindow(), "quill", true);
    dialog.setValues(test);
    if (dialog.exec() != QDialog::Accepted)
        return promptCancelled;
    dialog.getValues(test);
    return promptAccepted;
}
