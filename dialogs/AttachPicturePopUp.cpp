/*
 * Asks for the orientation and the X and Y position of a picture to be attached to a plan.
 * attachPicturePromptBox runs the whole exchange: setValues fills the fields from the caller's
 * data, the change slots watch the typing, accept keeps the dialog open until every field passes,
 * and getValues writes the numbers back. The caller's data changes only after OK. Each number
 * field has a last text beside it, which its change slot hands to the guard.
 */
#include "dialogs/AttachPicturePopUp.h"

#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An orientation beyond a full turn either way means nothing, so the limits
// hold exactly; a position a metre past a million metres is harmless.
constexpr double pictureAngleLimit = 360.0;
constexpr double picturePositionLimit = 1000000.0;

} // namespace

// Builds the widgets with sample contents only; setValues must run before the dialog is shown. The
// opening size is also the maximum, so the dialog cannot be enlarged, and a further row needs both
// sizes raised.
AttachPicturePopUp::AttachPicturePopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "AttachPicturePopUp"));
    setModal(modal);
    setWindowTitle(tr("Attaching a Picture to a Plan"));
    resize(470, 250);
    setMaximumSize(470, 250);
    auto* layout = new QVBoxLayout(this);

    fileGroupBox = new QGroupBox(tr("File Parameters"), this);
    fileGroupBox->setObjectName(QStringLiteral("fileGroupBox"));
    fileGroupBox->setMinimumSize(450, 60);
    auto* fileRow = new QHBoxLayout(fileGroupBox);
    fileRow->addWidget(new QLabel(tr("Picture file"), fileGroupBox));
    // Read-only: the file is chosen before this dialog opens, and getValues does not read the name
    // back.
    picFilenameTextBox = new QLineEdit(QStringLiteral("filename.png"), fileGroupBox);
    picFilenameTextBox->setObjectName(QStringLiteral("picFilenameTextBox"));
    picFilenameTextBox->setReadOnly(true);
    fileRow->addWidget(picFilenameTextBox);
    layout->addWidget(fileGroupBox);

    placementGroupBox = new QGroupBox(tr("Picture Placement"), this);
    placementGroupBox->setObjectName(QStringLiteral("placementGroupBox"));
    placementGroupBox->setMinimumSize(450, 120);
    auto* placement = new QGridLayout(placementGroupBox);
    // The label spans columns 0 and 1, which puts the orientation field in column 2, above the
    // unit labels of the position rows.
    placement->addWidget(new QLabel(tr("Picture's orientation, anticlockwise from plan (degs)"), placementGroupBox),
                         0, 0, 1, 2);
    picOrientationTextBox = new QLineEdit(QStringLiteral("67.67"), placementGroupBox);
    picOrientationTextBox->setObjectName(QStringLiteral("picOrientationTextBox"));
    placement->addWidget(picOrientationTextBox, 0, 2);
    placement->addWidget(new QLabel(tr("Picture's position within world"), placementGroupBox), 1, 0, 1, 3);
    // The field and the unit label are passed as references to the member pointers, so one call
    // both creates a row and sets the members that the guards, slots and setValues use later.
    const auto addPositionRow = [this, placement](int row, const QString& axis, QLineEdit*& field, QLabel*& units,
                                                  const char* fieldName, const char* unitsName) {
        placement->addWidget(new QLabel(axis, placementGroupBox), row, 0);
        field = new QLineEdit(placementGroupBox);
        field->setObjectName(QString::fromLatin1(fieldName));
        placement->addWidget(field, row, 1);
        units = new QLabel(QStringLiteral("mm"), placementGroupBox);
        units->setObjectName(QString::fromLatin1(unitsName));
        placement->addWidget(units, row, 2);
    };
    addPositionRow(2, tr("X"), placementXPosTextField, placementUnitsX, "placementXPosTextField", "placementUnitsX");
    addPositionRow(3, tr("Y"), placementYPosTextField, placementUnitsY, "placementYPosTextField", "placementUnitsY");
    layout->addWidget(placementGroupBox);

    auto* buttons = new QHBoxLayout;
    buttonOk = new QPushButton(tr("OK"), this);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonOk->setDefault(true);
    buttonOk->setAutoDefault(true);
    buttonCancel = new QPushButton(tr("Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(true);
    buttons->addWidget(buttonOk);
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    layout->addLayout(buttons);

    // The flag is false for the orientation and true for the positions. The change slots, accept
    // and getValues pass the same value for the same field; change it in all of them together, or
    // a text could be judged one way while typed and another when read.
    guardNumberInput(picOrientationTextBox, false);
    guardNumberInput(placementXPosTextField, true);
    guardNumberInput(placementYPosTextField, true);

    // Each call links one pair, and the pairs form a chain in the order of the screen: file name,
    // orientation, X, Y, OK, Cancel. A new field has to be put between two links.
    setTabOrder(picFilenameTextBox, picOrientationTextBox);
    setTabOrder(picOrientationTextBox, placementXPosTextField);
    setTabOrder(placementXPosTextField, placementYPosTextField);
    setTabOrder(placementYPosTextField, buttonOk);
    setTabOrder(buttonOk, buttonCancel);

    connect(buttonOk, &QPushButton::clicked, this, &AttachPicturePopUp::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &AttachPicturePopUp::reject);
    connect(picOrientationTextBox, &QLineEdit::textChanged, this, &AttachPicturePopUp::directionChange);
    connect(placementXPosTextField, &QLineEdit::textChanged, this, &AttachPicturePopUp::xPosChange);
    connect(placementYPosTextField, &QLineEdit::textChanged, this, &AttachPicturePopUp::yPosChange);
}

AttachPicturePopUp::~AttachPicturePopUp() = default;

int AttachPicturePopUp::setValues(const PicturePlacementData& data)
{
    // A null file name shows as an empty field.
    picFilenameTextBox->setText(QString::fromLocal8Bit(data.fileName ? data.fileName : ""));
    const double direction = clampAndReport(double(data.direction), -pictureAngleLimit, pictureAngleLimit, "angle");
    // One decimal is shown, so a direction of 67.67 appears as 67.7.
    picOrientationTextBox->setText(QString::asprintf("%.1f", direction));
    const double x = clampAndReport(double(data.x), -picturePositionLimit, picturePositionLimit, "x position");
    placementXPosTextField->setText(QString::fromLatin1(formatLength(x, false)));
    const double y = clampAndReport(double(data.y), -picturePositionLimit, picturePositionLimit, "y position");
    placementYPosTextField->setText(QString::fromLatin1(formatLength(y, false)));
    // The slots are connected in the constructor, so each setText that changes a text has already
    // run its guard. The last texts are therefore taken from the fields afterwards, and the first
    // edit is compared with what is really on show.
    lastDirectionText = picOrientationTextBox->text();
    lastXText = placementXPosTextField->text();
    lastYText = placementYPosTextField->text();
    // The labels are created with "mm"; they are brought up to date here, along with the lengths
    // formatted above.
    updateUnitsWidgets(placementUnitsX);
    updateUnitsWidgets(placementUnitsY);
    return 0;
}

void AttachPicturePopUp::directionChange(const QString&)
{
    numberInputChangeGuard(picOrientationTextBox, &lastDirectionText, false);
}

void AttachPicturePopUp::xPosChange(const QString&)
{
    numberInputChangeGuard(placementXPosTextField, &lastXText, true);
}

void AttachPicturePopUp::yPosChange(const QString&)
{
    numberInputChangeGuard(placementYPosTextField, &lastYText, true);
}

// The failures are added up without stopping at the first, and the dialog closes only when the sum
// is 0. The parsed value is thrown away here, since getValues reads the fields again once the
// dialog has closed.
void AttachPicturePopUp::accept()
{
    // Every field is checked, so the status line names each bad one.
    double value = 0.0;
    int failures = applyNumberField(picOrientationTextBox,
        { "Orientation", false, -pictureAngleLimit, pictureAngleLimit, NumberGuardLimits::Exact, "degrees" },
        &value);
    failures += applyNumberField(placementXPosTextField,
        { "X", true, -picturePositionLimit, picturePositionLimit, NumberGuardLimits::Slack, "" }, &value);
    failures += applyNumberField(placementYPosTextField,
        { "Y", true, -picturePositionLimit, picturePositionLimit, NumberGuardLimits::Slack, "" }, &value);
    if (failures == 0)
        QDialog::accept();
}

// Meant to run after accept has passed all three fields; the results of the guards are not looked
// at here. The limits are the ones accept uses.
void AttachPicturePopUp::getValues(PicturePlacementData& data)
{
    // Read as OK took them, a compass letter's sign included.
    double value = 0.0;
    numberInputApplyGuard(picOrientationTextBox, false, &value, -pictureAngleLimit, pictureAngleLimit);
    data.direction = static_cast<float>(value);
    numberInputApplyGuard(placementXPosTextField, true, &value, -picturePositionLimit, picturePositionLimit);
    // The position is narrowed to float: close to the limit of 1,000,000 neighbouring values lie
    // 0.0625 apart, so finer digits are lost.
    data.x = static_cast<float>(value);
    numberInputApplyGuard(placementYPosTextField, true, &value, -picturePositionLimit, picturePositionLimit);
    data.y = static_cast<float>(value);
}

// The dialog lives on the stack, so its fields can still be read after exec has returned. On
// cancel the function leaves before getValues, and data keeps what the caller put in.
promptBoxResult attachPicturePromptBox(PicturePlacementData& data)
{
    AttachPicturePopUp dialog(getMainWindow(), "quill", true);
    dialog.setValues(data);
    if (dialog.exec() != QDialog::Accepted)
        return promptCancelled;
    dialog.getValues(data);
    return promptAccepted;
}
