// The Points and Eye Position pages of the 3D options window: how scanned
// points are drawn (sub-drawing, display mode, colour, size), acting at
// once; and the eye position with the starting position and four banks the
// record keeps.
#include "options/Options3DPopUp.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "options/Options3D.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace {

// Indexed by the item number of the factor box, so the order must match the texts added in
// buildPointsPage: item 0 is 2, item 3 is 16, item 5 is 64. The range checks in the sub-draw
// methods also assume six entries.
const int pointsSubDrawFactors[6] = {2, 4, 8, 16, 32, 64};

// The colours of the Colour choice from item 2 on; items 0 and 1 colour
// points from their data.
const int pointsFixedColours[8][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},   {0, 0, 0},
                                      {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {255, 0, 255}};
// Item number in the colour box, not a row of pointsFixedColours. Take off the two data-driven
// items and 7 becomes row 5, which is {0, 255, 255}.
constexpr int pointsCyanItem = 7;

QString pointsLength(double metres)
{
    return QString::fromLatin1(formatLength(metres, false));
}

} // namespace

// Builds the widgets and connects them, but fills in no values; pointsPopulateFields does that.
// The item order of every box here is a contract with the slots, which work from the index alone
// and never read the text.
QWidget* Options3DPopUp::buildPointsPage()
{
    auto* page = new QWidget;
    // A group box passes its font on to its children, so a bold title would make the contents bold
    // too. Labels are therefore given the page font again, and the boxes the italic one.
    QFont bold = page->font();
    bold.setBold(true);
    QFont italic = page->font();
    italic.setItalic(true);

    auto* subDraw = new QGroupBox(tr("Sub-draw"), page);
    subDraw->setFont(bold);
    subDraw->setToolTip(tr("Density of scanned data points as drawn in the 3D Modelling Window."));
    pointSubDrawCheckBox = new QCheckBox(subDraw);
    pointSubDrawCheckBox->setObjectName(QStringLiteral("pointSubDrawCheckBox"));
    poinComboBoxFactor = new QComboBox(subDraw);
    poinComboBoxFactor->setObjectName(QStringLiteral("poinComboBoxFactor"));
    poinComboBoxFactor->setFont(italic);
    poinComboBoxFactor->addItems({"2", "4", "8", "16", "32", "64"});
    auto* factorLabel = new QLabel(tr("Factor"), subDraw);
    factorLabel->setFont(page->font());
    auto* subDrawLayout = new QHBoxLayout(subDraw);
    subDrawLayout->addWidget(pointSubDrawCheckBox);
    subDrawLayout->addWidget(factorLabel);
    subDrawLayout->addWidget(poinComboBoxFactor);
    subDrawLayout->addStretch();

    auto* options = new QGroupBox(tr("Points Options"), page);
    options->setFont(bold);
    options->setToolTip(tr("Describes how scanned data points will be shown in the 3D Modelling Window."));
    pointDisplayComboBox = new QComboBox(options);
    pointDisplayComboBox->setObjectName(QStringLiteral("pointDisplayComboBox"));
    pointDisplayComboBox->addItems({tr("Scatter"), tr("Polyline"), tr("Mesh")});
    pointColourComboBox = new QComboBox(options);
    pointColourComboBox->setObjectName(QStringLiteral("pointColourComboBox"));
    // The first two items take the colour from the data. Items 2 to 9 select rows 0 to 7 of
    // pointsFixedColours, so a new colour needs the same place in both lists and a wider range
    // check in pointColour.
    pointColourComboBox->addItems({tr("Intensity"), tr("Range"), tr("Red"), tr("Green"), tr("Blue"), tr("Black"),
                                   tr("White"), tr("Cyan"), tr("Yellow"), tr("Magenta")});
    pointSizeComboBox = new QComboBox(options);
    pointSizeComboBox->setObjectName(QStringLiteral("pointSizeComboBox"));
    pointSizeComboBox->addItems({"1", "2", "3", "4", "5"});
    auto* grid = new QGridLayout(options);
    const char* labels[3] = {"Display Mode", "Colour", "Point Size"};
    QComboBox* boxes[3] = {pointDisplayComboBox, pointColourComboBox, pointSizeComboBox};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(tr(labels[i]), options);
        label->setFont(page->font());
        boxes[i]->setFont(italic);
        grid->addWidget(label, i, 0);
        grid->addWidget(boxes[i], i, 1);
    }

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(subDraw);
    layout->addWidget(options);
    layout->addStretch();

    // The check box reports every change of state, including those made by code, which is why
    // quietUpdate exists. The boxes use activated, which only a user's choice emits, so
    // setCurrentIndex can show a value without running the slots.
    connect(pointSubDrawCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::pointSubDrawChange);
    connect(poinComboBoxFactor, &QComboBox::activated, this, &Options3DPopUp::pointSubDrawFactor);
    connect(pointDisplayComboBox, &QComboBox::activated, this, &Options3DPopUp::pointDisplayMode);
    connect(pointColourComboBox, &QComboBox::activated, this, &Options3DPopUp::pointColour);
    connect(pointSizeComboBox, &QComboBox::activated, this, &Options3DPopUp::pointPointSize);
    return page;
}

QWidget* Options3DPopUp::buildEyePositionPage()
{
    auto* page = new QWidget;
    QFont bold = page->font();
    bold.setBold(true);
    QFont italic = page->font();
    italic.setItalic(true);

    auto* banks = new QGroupBox(tr("Eye Position Storage Banks"), page);
    banks->setFont(bold);
    auto* bankGrid = new QGridLayout(banks);
    const QString startTip = tr("Jumps to the initial position when the model was first loaded.");
    auto* startLabel = new QLabel(tr("Starting Position"), banks);
    startLabel->setFont(page->font());
    startLabel->setToolTip(startTip);
    eyeStoButtonRestore = new QPushButton(tr("Recall"), banks);
    eyeStoButtonRestore->setObjectName(QStringLiteral("eyeStoButtonRestore"));
    eyeStoButtonRestore->setToolTip(startTip);
    eyeStoButtonRestore->setFont(page->font());
    // Row 0 holds the starting position, and the loop below puts the four banks in rows 1 to 4.
    // These rows agree with the bank numbers used by storeEyePosition and recallEyePosition, where
    // bank 0 is the starting position.
    bankGrid->addWidget(startLabel, 0, 0);
    bankGrid->addWidget(eyeStoButtonRestore, 0, 1);
    const QString bankTip = tr("For convenience, up to four arbitrary eye positions may be memorized.\nPer bank, "
                               "select 'Store' to store the current position, and 'Recall' to retrieve.");
    const char* bankLabels[4] = {"Position A", "Position B", "Position C", "Position D"};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(tr(bankLabels[i]), banks);
        label->setFont(page->font());
        label->setToolTip(bankTip);
        eyeBankComboBoxes[i] = new QComboBox(banks);
        eyeBankComboBoxes[i]->setObjectName(QStringLiteral("eyeBank%1ComboBox").arg(i + 1));
        // eyeBankChoice relies on this order: item 0 stores and item 1 recalls.
        eyeBankComboBoxes[i]->addItems({tr("Store"), tr("Recall")});
        eyeBankComboBoxes[i]->setToolTip(bankTip);
        eyeBankComboBoxes[i]->setFont(italic);
        bankGrid->addWidget(label, i + 1, 0);
        bankGrid->addWidget(eyeBankComboBoxes[i], i + 1, 1);
    }

    auto* position = new QGroupBox(tr("Eye Position"), page);
    position->setFont(bold);
    position->setToolTip(tr("Position of the eye within the 3D Modelling Window."));
    auto* positionGrid = new QGridLayout(position);
    const char* axes[3] = {"X", "Y", "Z"};
    const char* names[3] = {"eyePosXTextField", "eyePosYTextField", "eyePosZTextField"};
    QLineEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(axes[i]), position);
        label->setFont(page->font());
        edits[i] = new QLineEdit(position);
        edits[i]->setObjectName(QString::fromLatin1(names[i]));
        edits[i]->setFont(page->font());
        eyeUnits[i] = new QLabel(QStringLiteral("m"), position);
        positionGrid->addWidget(label, i, 0);
        positionGrid->addWidget(edits[i], i, 1);
        positionGrid->addWidget(eyeUnits[i], i, 2);
    }
    eyePosXTextField = edits[0];
    eyePosYTextField = edits[1];
    eyePosZTextField = edits[2];
    eyePosButtonGo = new QPushButton(tr("Jump to this Position"), position);
    eyePosButtonGo->setObjectName(QStringLiteral("eyePosButtonGo"));
    eyePosButtonGo->setToolTip(tr("Jumps to the eye position described by the X, Y, Z fields above."));
    eyePosButtonGet = new QPushButton(tr("Get Current Position"), position);
    eyePosButtonGet->setObjectName(QStringLiteral("eyePosButtonGet"));
    eyePosButtonGet->setToolTip(tr("Update the X, Y, Z fields above with the current eye position."));
    // In a QDialog push buttons are auto-default unless told otherwise, and Enter typed in a line
    // edit could then press one of them. Turning this off keeps Enter in the X, Y and Z fields
    // from jumping, fetching or recalling by accident.
    for (QPushButton* b : {eyePosButtonGo, eyePosButtonGet, eyeStoButtonRestore}) {
        b->setFont(page->font());
        b->setAutoDefault(false);
    }
    positionGrid->addWidget(eyePosButtonGo, 3, 0, 1, 3);
    positionGrid->addWidget(eyePosButtonGet, 4, 0, 1, 3);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(banks);
    layout->addWidget(position);

    // eyePositionApply reaches these entries as eyeXField + 0, 1 and 2, so the three indices must
    // stay consecutive and in X, Y, Z order.
    textFields[eyeXField] = eyePosXTextField;
    textFields[eyeYField] = eyePosYTextField;
    textFields[eyeZField] = eyePosZTextField;

    connect(eyePosXTextField, &QLineEdit::textChanged, this, &Options3DPopUp::eyePosXChange);
    connect(eyePosYTextField, &QLineEdit::textChanged, this, &Options3DPopUp::eyePosYChange);
    connect(eyePosZTextField, &QLineEdit::textChanged, this, &Options3DPopUp::eyePosZChange);
    applyWhenFinished(eyePosXTextField, [this] { eyePosXApply(); });
    applyWhenFinished(eyePosYTextField, [this] { eyePosYApply(); });
    applyWhenFinished(eyePosZTextField, [this] { eyePosZApply(); });
    connect(eyePosButtonGo, &QPushButton::clicked, this, &Options3DPopUp::eyeJumpToPosition);
    connect(eyePosButtonGet, &QPushButton::clicked, this, &Options3DPopUp::eyeGetCurrentPosition);
    connect(eyeStoButtonRestore, &QPushButton::clicked, this, &Options3DPopUp::eyeRecallStartingPosition);
    // activated is emitted even when the user picks the item already showing. That matters here,
    // because a box rests on Recall after a store and the same item must work again and again.
    connect(eyeBankComboBoxes[0], &QComboBox::activated, this, &Options3DPopUp::eyeBankACheckBox);
    connect(eyeBankComboBoxes[1], &QComboBox::activated, this, &Options3DPopUp::eyeBankBCheckBox);
    connect(eyeBankComboBoxes[2], &QComboBox::activated, this, &Options3DPopUp::eyeBankCCheckBox);
    connect(eyeBankComboBoxes[3], &QComboBox::activated, this, &Options3DPopUp::eyeBankDCheckBox);
    return page;
}

// ---- Points ----

void Options3DPopUp::pointSubDrawChange(bool on)
{
    if (threeDrawOptionsDebug)
        logStream() << "Options3DPopUp::pointSubDrawChange : newState = " << on << std::endl;
    std::cout << "Options3DPopUp::pointSubDrawChange : newState = " << on << std::endl;
    if (!record)
        return;
    record->subDrawEnabled = on;
    if (on) {
        const int item = poinComboBoxFactor->currentIndex();
        // No selection gives index -1, which falls back to entry 0, a factor of 2. With item 2
        // showing, the factor becomes 8.
        record->setOglClassSubDraw(pointsSubDrawFactors[item >= 0 && item < 6 ? item : 0]);
    } else {
        // The factor in use must be saved before it is overwritten with 1. With a factor of 8, the
        // store receives 8 and drawing goes to 1; in the reverse order the store would receive 1
        // and setSubDrawFactorChoice could no longer show the 8.
        record->setOglClassSubDrawStore(record->getOglClassSubDraw());
        record->setOglClassSubDraw(1);
    }
    // quietUpdate holds back only this notification. The record has been changed by now whether
    // the user or the program switched the box.
    if (!quietUpdate)
        record->pointsContentsChanged(0);
}

void Options3DPopUp::pointSubDrawFactor(int index)
{
    // A factor picked while sub-draw is off is not applied here, but it is not lost either:
    // pointSubDrawChange reads the box when sub-draw is switched on.
    if (!record || !pointSubDrawCheckBox->isChecked() || index < 0 || index > 5)
        return;
    record->setOglClassSubDraw(pointsSubDrawFactors[index]);
    record->pointsContentsChanged(0);
}

void Options3DPopUp::pointDisplayMode(int index)
{
    if (!record)
        return;
    if (index == 0)
        record->scatterMode = true;
    else if (index == 1)
        record->scatterMode = false;
    record->pointsContentsChanged(0);
}

void Options3DPopUp::pointPointSize(int index)
{
    if (!record)
        return;
    // Sizes start at 1 and items at 0, so item 2 means size 3.
    record->pointSize = index + 1;
    record->pointsContentsChanged(0);
}

// Three values of -1 stand for colouring from the data; other callers pass red, green and blue
// from 0 to 255. Only the record is written, so the caller must send pointsContentsChanged itself.
void Options3DPopUp::setPointColourValues(int red, int green, int blue)
{
    if (!record)
        return;
    record->pointColour[0] = red;
    record->pointColour[1] = green;
    record->pointColour[2] = blue;
}

void Options3DPopUp::pointColour(int index)
{
    if (!record || index < 0 || index > 9)
        return;
    if (index < 2) {
        setPointColourValues(-1, -1, -1);
        // The argument tells which data gives the colour: 1 for Intensity, 2 for Range. Fixed
        // colours send 0, and pointsDefaults follows the same scheme.
        record->pointsContentsChanged(index + 1);
        return;
    }
    // Item 4, Blue, reads row 2 and gives 0, 0, 255.
    const int* colour = pointsFixedColours[index - 2];
    setPointColourValues(colour[0], colour[1], colour[2]);
    record->pointsContentsChanged(0);
}

void Options3DPopUp::setSubDrawChecked(int on)
{
    // The earlier value is put back instead of false, so a caller that is already quiet stays
    // quiet. setChecked emits toggled only when the state really changes, and pointSubDrawChange
    // then updates the record without notifying.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    pointSubDrawCheckBox->setChecked(on != 0);
    quietUpdate = quiet;
}

int Options3DPopUp::setSubDrawFactorChoice(int factor)
{
    // A factor of 1 means sub-draw is off and has no item of its own, so the factor saved when it
    // was switched off is shown instead.
    if (factor == 1 && record)
        factor = record->getOglClassSubDrawStore();
    // Item 0 serves both for a factor of 2 and for one that is not in the table, so the search can
    // begin at 1. A factor of 16 ends at item 3, while 5 stays at item 0.
    int item = 0;
    for (int i = 1; i < 6; ++i)
        if (factor == pointsSubDrawFactors[i])
            item = i;
    poinComboBoxFactor->setCurrentIndex(item);
    return 0;
}

void Options3DPopUp::showPointColourChoice()
{
    // Intensity comes before range when the record has both. With neither, Cyan is shown, the same
    // colour pointsDefaults writes in that case.
    if (record->hasIntensity)
        pointColourComboBox->setCurrentIndex(0);
    else if (record->hasRange)
        pointColourComboBox->setCurrentIndex(1);
    else
        pointColourComboBox->setCurrentIndex(pointsCyanItem);
}

int Options3DPopUp::pointsPopulateFields(Options3D* options)
{
    if (!options)
        return 0;
    // Setting the check box below can run pointSubDrawChange, and this keeps it from announcing a
    // change while the page is only being filled. The flag ends as false whatever it was before,
    // so a caller that needs to stay quiet must set it again.
    quietUpdate = true;
    pointDisplayComboBox->setCurrentIndex(options->scatterMode ? 0 : 1);
    showPointColourChoice();
    int size = options->pointSize;
    // The box has items for sizes 1 to 5 only. A size of 0 would ask for item -1 and leave the box
    // blank, so such values are shown as 1 and reported.
    if (size < 1 || size > 5) {
        showStatusMessage(formatMessage("INVALID Points->Point Size = %d (resetting to 1)", size));
        size = 1;
    }
    pointSizeComboBox->setCurrentIndex(size - 1);
    pointSubDrawCheckBox->setChecked(options->subDrawEnabled);
    setSubDrawFactorChoice(options->getOglClassSubDraw());
    quietUpdate = false;
    return 0;
}

void Options3DPopUp::pointsDefaults()
{
    if (!record)
        return;
    record->scatterMode = true;
    const bool fromData = record->hasIntensity || record->hasRange;
    // With intensity or range data this gives -1, -1, -1, colour from the data; without either it
    // gives 0, 255, 255, which is cyan.
    setPointColourValues(fromData ? -1 : 0, fromData ? -1 : 255, fromData ? -1 : 255);
    // Without global variables the record keeps the point size it has.
    if (gv)
        record->pointSize = gv->globalPointSize;
    record->setOglClassSubDraw(1);
    record->subDrawEnabled = false;

    const bool quiet = quietUpdate;
    quietUpdate = true;
    pointDisplayComboBox->setCurrentIndex(0);
    showPointColourChoice();
    // Only the item shown is clamped: a size of 8 selects item 4, "5", while the record keeps 8.
    pointSizeComboBox->setCurrentIndex(std::clamp(record->pointSize, 1, 5) - 1);
    pointSubDrawCheckBox->setChecked(false);
    // Item 1 is a factor of 4, which pointSubDrawChange picks up if sub-draw is switched on with
    // the box left alone.
    poinComboBoxFactor->setCurrentIndex(1);
    quietUpdate = quiet;
    // Sent once, after the record and all the boxes are set, with the same codes as pointColour: 1
    // for intensity, 2 for range, 0 for a fixed colour.
    record->pointsContentsChanged(record->hasIntensity ? 1 : record->hasRange ? 2 : 0);
}

// ---- Eye Position ----

void Options3DPopUp::eyePosXChange(const QString&)
{
    changeField(eyeXField, true);
}

void Options3DPopUp::eyePosYChange(const QString&)
{
    changeField(eyeYField, true);
}

void Options3DPopUp::eyePosZChange(const QString&)
{
    changeField(eyeZField, true);
}

int Options3DPopUp::showEyePosition(double x, double y, double z)
{
    showField(eyeXField, pointsLength(x));
    showField(eyeYField, pointsLength(y));
    showField(eyeZField, pointsLength(z));
    return 0;
}

// Takes the three fields as one position, all or nothing. It does not report whether they were
// accepted and does not announce the change; eyeJumpToPosition adds the announcement.
void Options3DPopUp::eyePositionApply()
{
    if (!record)
        return;
    double position[3] = {0, 0, 0};
    const char* const names[3] = {"Eye X", "Eye Y", "Eye Z"};
    bool accepted = true;
    // The loop does not stop at a refused field, so each of the three gets its own check.
    for (int i = 0; i < 3; ++i)
        if (applyNumberField(textFields[eyeXField + i], {names[i], true, -1e100, 1e100, NumberGuardLimits::Slack, ""},
                             &position[i])
            != 0)
            accepted = false;
    if (accepted)
        record->setOglClassGlobalEyePosn(position[0], position[1], position[2]);
    // The fields are refilled from the record, not from what was typed. If Y is refused, the
    // record keeps its old eye and all three fields return to it, including a valid new X.
    double x = 0, y = 0, z = 0;
    record->getOglClassGlobalEyePosn(x, y, z);
    showEyePosition(x, y, z);
}

void Options3DPopUp::eyePosXApply()
{
    // Finishing any one field applies all three, since the record takes the eye only as a whole
    // position.
    eyeJumpToPosition();
}

void Options3DPopUp::eyePosYApply()
{
    eyeJumpToPosition();
}

void Options3DPopUp::eyePosZApply()
{
    eyeJumpToPosition();
}

void Options3DPopUp::eyeJumpToPosition()
{
    if (!record)
        return;
    eyePositionApply();
    // Sent even when a field was refused, because eyePositionApply gives no result to test.
    record->eyePositionContentsChanged();
}

void Options3DPopUp::eyeGetCurrentPosition()
{
    if (!record)
        return;
    // Reads from the record without applying the fields first, so text typed but not yet applied
    // is replaced.
    double x = 0, y = 0, z = 0;
    record->getOglClassGlobalEyePosn(x, y, z);
    showEyePosition(x, y, z);
}

void Options3DPopUp::storeEyePosition(int bank)
{
    if (!record || bank < 0 || bank >= Options3D::eyeBankCount)
        return;
    // Typed text is applied first, so the bank holds the position in the fields if they are
    // accepted, and otherwise the record's present eye.
    eyePositionApply();
    // This points into the record, so the call below writes the coordinates straight into the
    // bank.
    double* position = record->eyeBankPosition[bank];
    record->getOglClassGlobalEyePosn(position[0], position[1], position[2]);
    record->getOglClassTR(record->eyeBankTR[bank]);
    record->getOglClassTT(record->eyeBankTT[bank]);
}

void Options3DPopUp::storeStartingPosition()
{
    // Bank 0 is kept for the starting position. Calling this again replaces it, and
    // eyeRecallStartingPosition then returns to the newer one.
    storeEyePosition(0);
}

void Options3DPopUp::recallEyePosition(int bank)
{
    if (!record || bank < 0 || bank >= Options3D::eyeBankCount)
        return;
    // Nothing here checks that the bank was ever filled; for banks 1 to 4 eyeBankChoice makes that
    // check before calling. The notification comes last, once the eye, TR and TT have all been
    // restored.
    const double* position = record->eyeBankPosition[bank];
    record->setOglClassGlobalEyePosn(position[0], position[1], position[2]);
    record->setOglClassTR(record->eyeBankTR[bank]);
    record->setOglClassTT(record->eyeBankTT[bank]);
    showEyePosition(position[0], position[1], position[2]);
    record->eyePositionContentsChanged();
}

void Options3DPopUp::eyeRecallStartingPosition()
{
    recallEyePosition(0);
}

void Options3DPopUp::eyeBankChoice(int bank, int item)
{
    if (!record)
        return;
    // Banks run from 1 to 4 here, but the boxes and the stored flags are indexed from 0, while the
    // bank arrays keep slot 0 for the starting position. Bank 3 therefore uses box 2, flag 2 and
    // eyeBankPosition[3].
    QComboBox* box = eyeBankComboBoxes[bank - 1];
    // Whether a bank holds a position is the record's own: another view's
    // banks say nothing about this one's.
    bool& stored = record->eyeBankStored[bank - 1];
    // After a store the box moves on to Recall, ready for the next use. setCurrentIndex does not
    // emit activated, so this does not start a recall.
    if (item == 0) {
        storeEyePosition(bank);
        stored = true;
        box->setCurrentIndex(1);
    } else if (stored) {
        recallEyePosition(bank);
        box->setCurrentIndex(1);
    } else {
        // Recall on an empty bank leaves the eye alone and puts the box back to Store.
        box->setCurrentIndex(0);
    }
}

void Options3DPopUp::eyeBankACheckBox(int item)
{
    eyeBankChoice(1, item);
}

void Options3DPopUp::eyeBankBCheckBox(int item)
{
    eyeBankChoice(2, item);
}

void Options3DPopUp::eyeBankCCheckBox(int item)
{
    eyeBankChoice(3, item);
}

void Options3DPopUp::eyeBankDCheckBox(int item)
{
    eyeBankChoice(4, item);
}

int Options3DPopUp::eyePositionPopulateFields(Options3D* options)
{
    if (!options)
        return 0;
    // New text in the fields can emit textChanged and so reach eyePosXChange and its Y and Z
    // counterparts, hence the flag while they are filled. As in pointsPopulateFields, it ends as
    // false and not at its earlier value.
    quietUpdate = true;
    double x = 0, y = 0, z = 0;
    options->getOglClassGlobalEyePosn(x, y, z);
    showEyePosition(x, y, z);
    quietUpdate = false;
    refreshUnitLabels();
    return 0;
}
