/*
 * Builds the placement window and carries values between its inputs and the target, which it reads
 * and changes through virtual operations. Target values are written into the inputs with signals
 * blocked, and the text written is remembered per axis; an input counts as typed when its text
 * differs from the remembered one. Apply, and Return in an axis input, read what was typed first,
 * then set the translation and the rotations, and then write the fields afresh. The target's
 * placement is kept once per target and showing, as the state that Reset and a discarding close go
 * back to.
 */
#include "dialogs/PlacementPopUp.h"

#include "dialogs/PlacementCommon.h"
#include "dialogs/PlacementLineEdit.h"
#include "dialogs/PositionFields.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "options/PromptBox.h"
#include "targets/Target.h"
#include "services/BackingFrame.h"
#include "services/ToolFrame.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/TypedNumbersOnClose.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <string>
#include <vector>

using placement::axisLetter;
using placement::degreesToRadians;
using placement::text;
using placement::trace;

namespace {

// The range of each typed coordinate. The refusal message in applyTypedInputs spells the same
// limits out as text, so the two must be changed together.
constexpr double minimumPosition = -1000000.0;
constexpr double maximumPosition = 1000000.0;
// The size of the window's contents. placeInFrame passes it as it is and also enlarged by 8 and
// 28, which makes 468 by 403.
constexpr int contentWidth = 460;
constexpr int contentHeight = 375;
// Indexed by axis, 0 to 2. The names also appear in the status messages about refused and applied
// rotations.
const char* const rotationNames[3] = { "X Rotation", "Y Rotation", "Z Rotation" };

// Set once the application's event loop has ended: the frames are then taken
// down with the workspace, and nobody is left to answer a question.
bool applicationQuitting = false;

// A rotation as its input shows it, with six decimals; a rotation of
// nothing reads 0, never -0.
std::string rotationText(double degrees) { return formatFixed(degrees == 0.0 ? 0.0 : degrees, 6); }

// "PlacementPopUp::xTransApply" and its likes for the other axes.
std::string slotName(const char* first, int axis, const char* last)
{
    return std::string("PlacementPopUp::") + first + axisLetter(axis) + last;
}

// The arrow picture: a small black triangle on a light button face.
QIcon arrowIcon(bool up)
{
    // The picture has the size of the button and of its icon, 17 by 11, so the triangle is drawn
    // pixel for pixel; without antialiasing its slanted edges stay plain black.
    QPixmap picture(17, 11);
    picture.fill(QColor(224, 224, 224));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPolygon triangle = up ? QPolygon({ QPoint(8, 3), QPoint(12, 7), QPoint(4, 7) })
                                 : QPolygon({ QPoint(4, 3), QPoint(12, 3), QPoint(8, 7) });
    painter.drawPolygon(triangle);
    return QIcon(picture);
}

QToolButton* arrowButton(QWidget* parent, const QString& name, bool up)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(17, 11);
    button->setIconSize(QSize(17, 11));
    button->setIcon(arrowIcon(up));
    // A click on an arrow leaves the keyboard focus where it was, so the user can go on typing in
    // the same input.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* label(QWidget* parent, const QString& name, const char* caption)
{
    auto* l = new QLabel(text(caption), parent);
    l->setObjectName(name);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* toolTip)
{
    auto* b = new QPushButton(text(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(text(toolTip));
    b->setAutoDefault(true);
    return b;
}

} // namespace

// The order matters: the widgets must exist before they are connected, and the texts set while
// building reach no slot because nothing is connected yet.
PlacementPopUp::PlacementPopUp(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PlacementPopUp"));
    setWindowTitle(text("Generic Placement"));
    buildWidgets();
    connectWidgets();
    placeInFrame();
    // A static local is initialised once, so the quit signal is connected by the first window
    // only, however many are made. The handler captures nothing of that window and stays valid
    // after it is gone.
    static const bool quitWatched = [] {
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, [] { applicationQuitting = true; });
        return true;
    }();
    (void)quitWatched;
}

PlacementPopUp::~PlacementPopUp()
{
    // The guarded pointer turns null when the frame is deleted first; then there is nothing left
    // to detach or hide.
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

// Lays the window out in five grid rows: name, the two axis groups, step size, reference frames or
// the locked reason, and buttons. Every widget gets a parent, which deletes it, so the member
// pointers own nothing.
void PlacementPopUp::buildWidgets()
{
    // Group titles bold, everything inside them in the normal weight.
    setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);

    nameGroup = new QGroupBox(text("Name"), this);
    nameGroup->setObjectName(QStringLiteral("GroupBox40"));
    nameGroup->setMaximumWidth(300);
    nameGroup->setToolTip(text("The name of the object/viewpoint being repositioned."));
    auto* nameLayout = new QHBoxLayout(nameGroup);
    nameTextBox = new QLineEdit(nameGroup);
    nameTextBox->setObjectName(QStringLiteral("nameTextBox"));
    nameTextBox->setReadOnly(true);
    nameLayout->addWidget(nameTextBox);
    grid->addWidget(nameGroup, 0, 0, 1, 3);

    // The translation and rotation groups share their row layout: label,
    // input, the two arrows one above the other, unit label.
    struct AxisNames {
        const char* label;
        const char* input;
        const char* up;
        const char* down;
        const char* units;
    };
    const AxisNames transNames[3] = {
        { "xLabel", "xTransInput", "xTransSpinBoxUpArrow", "xTransSpinBoxDownArrow", "xTransUnits" },
        { "yLabel", "yTransInput", "yTransSpinBoxUpArrow", "yTransSpinBoxDownArrow", "yTransUnits" },
        { "zLabel", "zTransInput", "zTransSpinBoxUpArrow", "zTransSpinBoxDownArrow", "zTransUnits" },
    };
    const AxisNames rotNames[3] = {
        { "xLabel_2", "xRotInput", "xRotSpinBoxUpArrow", "xRotSpinBoxDownArrow", "rotUnits" },
        { "yLabel_2", "yRotInput", "yRotSpinBoxUpArrow", "yRotSpinBoxDownArrow", "rotUnits_2" },
        { "zLabel_2", "zRotInput", "zRotSpinBoxUpArrow", "zRotSpinBoxDownArrow", "rotUnits_3" },
    };
    const char* const axisCaptions[3] = { "X:", "Y:", "Z:" };
    // Fills one group and stores its widgets in the member arrays, with the axis as both grid row
    // and index. The translation flag picks the arrays, the unit text and the mode the input
    // switches the window to when clicked.
    auto buildGroup = [&](QGroupBox* group, const AxisNames* names, bool translation) {
        auto* layout = new QGridLayout(group);
        for (int axis = 0; axis < 3; ++axis) {
            layout->addWidget(label(group, QString::fromLatin1(names[axis].label), axisCaptions[axis]), axis, 0);
            auto* input = new PlacementLineEdit(this, translation, group);
            input->setObjectName(QString::fromLatin1(names[axis].input));
            // A placeholder until the fields are populated or blanked. It is not recorded as shown
            // text, so until then the input would count as typed.
            input->setText(QStringLiteral("0.0001"));
            layout->addWidget(input, axis, 1);
            auto* arrows = new QVBoxLayout;
            arrows->setSpacing(0);
            arrows->setContentsMargins(0, 0, 0, 0);
            QToolButton* up = arrowButton(group, QString::fromLatin1(names[axis].up), true);
            QToolButton* down = arrowButton(group, QString::fromLatin1(names[axis].down), false);
            arrows->addWidget(up);
            arrows->addWidget(down);
            layout->addLayout(arrows, axis, 2);
            QLabel* units = label(group, QString::fromLatin1(names[axis].units), translation ? "m" : "degs");
            units->setMinimumWidth(translation ? 30 : 35);
            layout->addWidget(units, axis, 3);
            (translation ? transInput : rotInput)[axis] = input;
            (translation ? transUpArrow : rotUpArrow)[axis] = up;
            (translation ? transDownArrow : rotDownArrow)[axis] = down;
            (translation ? transUnits : rotUnits)[axis] = units;
        }
    };

    transFrame = new QGroupBox(text("Translation"), this);
    transFrame->setObjectName(QStringLiteral("transFrame"));
    transFrame->setMinimumWidth(210);
    transFrame->setToolTip(text("Translation coordinates along the Cartesian axes."));
    buildGroup(transFrame, transNames, true);
    grid->addWidget(transFrame, 1, 0, 1, 2);

    rotFrame = new QGroupBox(text("Rotation"), this);
    rotFrame->setObjectName(QStringLiteral("rotFrame"));
    rotFrame->setMinimumWidth(200);
    rotFrame->setToolTip(text("Rotation coordinates about the Cartesian axes."));
    buildGroup(rotFrame, rotNames, false);
    grid->addWidget(rotFrame, 1, 2);

    stepSizeGroupBox = new QGroupBox(text("Step Size"), this);
    stepSizeGroupBox->setObjectName(QStringLiteral("stepSizeGroupBox"));
    stepSizeGroupBox->setMinimumSize(170, 55);
    stepSizeGroupBox->setToolTip(text("Resultant increment/decrement of translation or rotation when using arrows."));
    auto* stepLayout = new QHBoxLayout(stepSizeGroupBox);
    stepSizeTextField = new QLineEdit(stepSizeGroupBox);
    stepSizeTextField->setObjectName(QStringLiteral("stepSizeTextField"));
    stepSizeTextField->setText(QStringLiteral("0.0300"));
    stepSizeUnits = label(stepSizeGroupBox, QStringLiteral("stepSizeUnits"), "m");
    stepSizeUnits->setMinimumWidth(35);
    stepLayout->addWidget(stepSizeTextField);
    stepLayout->addWidget(stepSizeUnits);
    grid->addWidget(stepSizeGroupBox, 2, 0);

    autoCheckBox = new QCheckBox(text("Dynamic Placement"), this);
    autoCheckBox->setObjectName(QStringLiteral("autoCheckBox"));
    autoCheckBox->setToolTip(text("See online help for details."));
    autoCheckBox->setEnabled(false);
    autoCheckBox->hide();
    grid->addWidget(autoCheckBox, 2, 1, 1, 2);

    // Nothing shows the reference frames; the buttons keep the state their
    // slots set.
    buttonGroup4 = new QGroupBox(text("Reference Frame"), this);
    buttonGroup4->setObjectName(QStringLiteral("ButtonGroup4"));
    buttonGroup4->setToolTip(text("See online help for details."));
    auto* radioLayout = new QHBoxLayout(buttonGroup4);
    // Qt's own exclusivity is turned off because the toggled slots do that work:
    // radioButtonChecked has to be able to uncheck the other buttons itself.
    auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(text(caption), buttonGroup4);
        r->setObjectName(QString::fromLatin1(name));
        r->setAutoExclusive(false);
        r->hide();
        radioLayout->addWidget(r);
        return r;
    };
    firstRadioButton = radio("firstRadioButton", "Connector/Local");
    firstRadioButton->setEnabled(false);
    viewpointRadioButton = radio("viewpointRadioButton", "Viewpoint");
    worldviewRadioButton = radio("worldviewRadioButton", "Worldview");
    rotationRadioButton = radio("rotationRadioButton", "Rotation Point");
    buttonGroup4->hide();
    grid->addWidget(buttonGroup4, 3, 0, 1, 3);

    // Why the window cannot move its target, while it cannot; it takes the
    // row of the hidden reference frames.
    lockedLabel = new QLabel(this);
    lockedLabel->setObjectName(QStringLiteral("lockedLabel"));
    lockedLabel->setWordWrap(true);
    lockedLabel->hide();
    grid->addWidget(lockedLabel, 3, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttonCopy = button(this, "buttonCopy", "Copy", "Copy the transform as 6 comma-deparated values.");
    buttonApply = button(this, "buttonApply", "Apply", "Apply repositioning.");
    buttonApply->setDefault(true);
    buttonReset = button(this, "buttonReset", "Reset", "Reset the parameters to initial values.");
    buttonClose = button(this, "buttonClose", "Close", "Close the dialogue.");
    buttons->addWidget(buttonCopy);
    buttons->addStretch();
    buttons->addWidget(buttonApply);
    buttons->addWidget(buttonReset);
    buttons->addWidget(buttonClose);
    grid->addLayout(buttons, 4, 0, 1, 3);

    // Neighbours in this list are chained pair by pair, 13 widgets giving 12 links. A new input
    // belongs here at the place where Tab should reach it.
    QWidget* order[] = { nameTextBox, transInput[0], transInput[1], transInput[2], rotInput[0], rotInput[1],
        rotInput[2], stepSizeTextField, autoCheckBox, firstRadioButton, viewpointRadioButton, worldviewRadioButton,
        rotationRadioButton };
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The slot tables are indexed by axis, so one loop can connect all three rows; entries in the
// wrong order would make an input act on another axis. A pointer to a virtual member still
// dispatches virtually, so an override in a derived window is the one called.
void PlacementPopUp::connectWidgets()
{
    using Slot = void (PlacementPopUp::*)();
    using TextSlot = void (PlacementPopUp::*)(const QString&);
    const Slot transApplySlots[3] = { &PlacementPopUp::xTransApply, &PlacementPopUp::yTransApply,
        &PlacementPopUp::zTransApply };
    const TextSlot transChangedSlots[3] = { &PlacementPopUp::xTransChanged, &PlacementPopUp::yTransChanged,
        &PlacementPopUp::zTransChanged };
    const Slot rotApplySlots[3] = { &PlacementPopUp::xRotApply, &PlacementPopUp::yRotApply,
        &PlacementPopUp::zRotApply };
    const TextSlot rotChangedSlots[3] = { &PlacementPopUp::xRotChanged, &PlacementPopUp::yRotChanged,
        &PlacementPopUp::zRotChanged };
    const Slot transUpSlots[3] = { &PlacementPopUp::xTransSpinUp, &PlacementPopUp::yTransSpinUp,
        &PlacementPopUp::zTransSpinUp };
    const Slot transDownSlots[3] = { &PlacementPopUp::xTransSpinDown, &PlacementPopUp::yTransSpinDown,
        &PlacementPopUp::zTransSpinDown };
    const Slot rotUpSlots[3] = { &PlacementPopUp::xRotSpinUp, &PlacementPopUp::yRotSpinUp,
        &PlacementPopUp::zRotSpinUp };
    const Slot rotDownSlots[3] = { &PlacementPopUp::xRotSpinDown, &PlacementPopUp::yRotSpinDown,
        &PlacementPopUp::zRotSpinDown };
    for (int axis = 0; axis < 3; ++axis) {
        // Every key is judged before the input takes it: a refused one
        // leaves the text and the selection it was typed over.
        guardNumberInput(transInput[axis], true);
        // The flag tells the guard what the text is: true for a length, false for a plain number
        // such as degrees. The change guards further down must pass the same flag for the same
        // input.
        guardNumberInput(rotInput[axis], false);
        connect(transInput[axis], &QLineEdit::returnPressed, this, transApplySlots[axis]);
        connect(transInput[axis], &QLineEdit::textChanged, this, transChangedSlots[axis]);
        connect(rotInput[axis], &QLineEdit::returnPressed, this, rotApplySlots[axis]);
        connect(rotInput[axis], &QLineEdit::textChanged, this, rotChangedSlots[axis]);
        connect(transUpArrow[axis], &QToolButton::clicked, this, transUpSlots[axis]);
        connect(transDownArrow[axis], &QToolButton::clicked, this, transDownSlots[axis]);
        connect(rotUpArrow[axis], &QToolButton::clicked, this, rotUpSlots[axis]);
        connect(rotDownArrow[axis], &QToolButton::clicked, this, rotDownSlots[axis]);
    }
    // A length in translation mode, degrees in rotation mode
    // (setSteppingMode switches it).
    guardNumberInput(stepSizeTextField, true);
    connect(stepSizeTextField, &QLineEdit::returnPressed, this, &PlacementPopUp::stepSizeApply);
    connect(stepSizeTextField, &QLineEdit::textChanged, this, &PlacementPopUp::stepSizeChanged);
    connect(firstRadioButton, &QRadioButton::toggled, this, &PlacementPopUp::radioBttn1);
    connect(viewpointRadioButton, &QRadioButton::toggled, this, &PlacementPopUp::radioBttn2);
    connect(worldviewRadioButton, &QRadioButton::toggled, this, &PlacementPopUp::radioBttn3);
    connect(rotationRadioButton, &QRadioButton::toggled, this, &PlacementPopUp::radioBttn4);
    connect(buttonApply, &QPushButton::clicked, this, &PlacementPopUp::apply);
    connect(buttonReset, &QPushButton::clicked, this, &PlacementPopUp::reset);
    connect(autoCheckBox, &QCheckBox::toggled, this, &PlacementPopUp::autoUpdate);
    // This is the window's own close, which asks its questions first. It hides QWidget::close,
    // which is not virtual, so a call through a QWidget pointer would not come here.
    connect(buttonClose, &QPushButton::clicked, this, &PlacementPopUp::close);
    connect(buttonCopy, &QPushButton::clicked, this, &PlacementPopUp::copy);
}

void PlacementPopUp::placeInFrame()
{
    frame = frameToolWindow(this, this, contentWidth + 8, contentHeight + 28, contentWidth, contentHeight);
}

// ---- frame interface ----

BackingFrame* PlacementPopUp::getFrame() const { return frame.data(); }

void PlacementPopUp::dismiss() { close(); }

void PlacementPopUp::activate()
{
    if (!frame)
        return;
    // Kept before the frame is shown, so that the placement to go back to is the one the user
    // first sees. For a window that is already open this changes nothing, because the placement is
    // still marked as kept.
    keepPlacementOnShow();
    frame->activateButton();
    frame->show();
}

void PlacementPopUp::hideWindowFrame()
{
    // Shown again, the window takes the placement of that moment as the one
    // to go back to.
    openingKept = false;
    if (frame)
        frame->hide();
}

// ---- target ----

void PlacementPopUp::setTarget(void* target)
{
    // Setting the same target again keeps the first placement, so Reset still undoes everything
    // since the window was opened on it. With a null target the flag is cleared and nothing is
    // kept.
    if (target != placementTarget)
        openingKept = false;
    placementTarget = target;
    keepPlacementOnShow();
}

void PlacementPopUp::keepPlacementOnShow()
{
    // Runs at most once until openingKept is cleared. A second recording would take a placement
    // already changed in the window as the one Reset returns to.
    if (placementTarget && !openingKept) {
        keepOpeningPlacement();
        openingKept = true;
    }
}

void PlacementPopUp::writeInput(QLineEdit* input, QString* previous, const QString& value)
{
    {
        // Without the blocker the new text would run through the change slot as if it had been
        // typed. As that slot is bypassed, the previous text has to be recorded by hand below.
        const QSignalBlocker quiet(input);
        input->setText(value);
    }
    if (previous)
        *previous = value;
}

// Asks for all three texts before writing any, so the inputs never show a mix of new and old
// coordinates. On success each text is recorded twice: as the last good one and as the one the
// window wrote.
bool PlacementPopUp::showTranslation()
{
    QString texts[3];
    if (!positionFieldTexts(getView(), getTranslation(), usesOriginOffset() ? 1 : 0, texts)) {
        // The inputs keep their texts, which the user did not type.
        for (int axis = 0; axis < 3; ++axis)
            shownTransText[axis] = transInput[axis]->text();
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        writeInput(transInput[axis], &prevTransText[axis], texts[axis]);
        shownTransText[axis] = texts[axis];
    }
    return true;
}

void PlacementPopUp::showRotation(int axis, double degrees)
{
    // The remembered text is exactly the one written, as later checks compare strings and not
    // numbers. A rotation of 12.3456789 shows 12.345679; left alone, it is not applied and the
    // target keeps its full value.
    const QString value = QString::fromStdString(rotationText(degrees));
    writeInput(rotInput[axis], &prevRotText[axis], value);
    shownRotText[axis] = value;
}

// Starts the window afresh on its target: translation stepping, Dynamic Placement off, Worldview
// checked and the focus in the x input. Rotations and steps outside their ranges are clamped for
// display and reported.
void PlacementPopUp::populateFields(const char* name)
{
    trace("PlacementPopUp::populateFields");
    nameTextBox->setText(QString::fromUtf8(stripPath(name)));
    showTranslation();
    for (int axis = 0; axis < 3; ++axis)
        showRotation(axis, clampAndReport(getRotationDegs(axis), -180.0, 180.0, rotationNames[axis]));
    showTranslationStep(clampAndReport(translationStep, 0.0001, 1000.0, "Step size (for Translation)"));
    // The step field shows only the translation step at this point, so the text of the rotation
    // step is prepared separately; a step of 1 becomes 1.000000.
    prevStepNumberText = QString::fromStdString(
        formatFixed(clampAndReport(rotationStep, 0.0001, 1000.0, "Step size (for Rotation)"), 6));
    // These calls do emit toggled when the state changes: clearing a checked box runs autoUpdate
    // and with it dynamic(false), and checking Worldview unchecks the other three buttons.
    autoCheckBox->setChecked(false);
    worldviewRadioButton->setChecked(true);
    // When the view gives no position text, showTranslation leaves the previous texts alone, so
    // they are brought in line with the inputs here.
    for (int axis = 0; axis < 3; ++axis) {
        prevTransText[axis] = transInput[axis]->text();
        prevRotText[axis] = rotInput[axis]->text();
    }
    prevStepLengthText = stepSizeTextField->text();
    steppingTranslatn = true;
    for (QLabel* units : transUnits)
        updateUnitsWidgets(units);
    updateUnitsWidgets(stepSizeUnits);
    transInput[0]->setFocus();
}

// Overwrites whatever stands in the six inputs, so typed values must have been applied or given up
// before this is called. Unlike populateFields it does not clamp the rotations.
void PlacementPopUp::updateTransformFields()
{
    trace("PlacementPopUp::updateTransformFields");
    showTranslation();
    for (int axis = 0; axis < 3; ++axis) {
        prevTransText[axis] = transInput[axis]->text();
        showRotation(axis, getRotationDegs(axis));
    }
}

// The remembered texts are emptied together with the inputs. An empty input then equals its
// remembered text, and applyTypedInputs does not report it as something typed and refused.
void PlacementPopUp::blankFields()
{
    trace("PlacementPopUp::blankFields");
    nameTextBox->setText(text("[nothing selected]"));
    for (int axis = 0; axis < 3; ++axis) {
        writeInput(transInput[axis], &prevTransText[axis], QString());
        writeInput(rotInput[axis], &prevRotText[axis], QString());
        shownTransText[axis].clear();
        shownRotText[axis].clear();
    }
    writeInput(stepSizeTextField, &prevStepLengthText, QString());
    prevStepNumberText.clear();
}

// isHidden asks only about the label's own state. The reason is therefore also given while the
// frame around it is hidden, where isVisible would answer false.
QString PlacementPopUp::lockedReason() const { return lockedLabel->isHidden() ? QString() : lockedLabel->text(); }

// A locked window without a reason shows no label, and unlocking clears the old text so that it
// cannot turn up again later. The name, Copy and Close are left out of both lists on purpose,
// since they do not change the target.
void PlacementPopUp::setEditable(bool editable, const QString& reason)
{
    lockedLabel->setText(editable ? QString() : reason);
    lockedLabel->setVisible(!editable && !reason.isEmpty());
    QWidget* widgets[] = { stepSizeTextField, firstRadioButton, viewpointRadioButton, worldviewRadioButton,
        rotationRadioButton, buttonApply, buttonReset, autoCheckBox };
    for (QWidget* w : widgets)
        w->setEnabled(editable);
    for (int axis = 0; axis < 3; ++axis) {
        QWidget* axisWidgets[] = { transInput[axis], rotInput[axis], transUpArrow[axis], transDownArrow[axis],
            rotUpArrow[axis], rotDownArrow[axis] };
        for (QWidget* w : axisWidgets)
            w->setEnabled(editable);
    }
}

// ---- apply, reset, copy, close ----

bool PlacementPopUp::readTypedTranslation(Vector3d& translation, bool* typed, std::string* unreadable)
{
    // The inputs show the origin offset only where the option asks for world
    // coordinates; what is read must lose exactly what was added.
    Vector3d value;
    // The offset flag has to match what showTranslation added. With an offset of 1000 shown, a
    // coordinate of 2 reads 1002, and reading it without the flag would move the target by 1000.
    if (!readPositionInputs(getView(), &value, transInput[0], transInput[1], transInput[2], minimumPosition,
            maximumPosition, usesOriginOffset() && originOffsetShown(), unreadable))
        return false;
    // A text rounds its value: an input the user left alone stands for the
    // target's own value, so that applying it moves nothing.
    const Vector3d current = getTranslation();
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis) {
        // Decided per axis: if only x was typed, y and z come from the target with full precision.
        // An empty remembered text never matches, so with nothing shown yet the input counts as
        // typed.
        if (!shownTransText[axis].isEmpty() && transInput[axis]->text() == shownTransText[axis])
            setComponent(value, axis, component(current, axis));
        else
            changed = true;
    }
    // The results are written only after every input was read; on a failure the caller's position
    // and its typed flag stay as they were.
    translation = value;
    if (typed)
        *typed = changed;
    return true;
}

// Works in two passes: first the three coordinates and each changed rotation are read and refusals
// reported, then whatever was accepted is applied. One refused rotation stops neither the
// translation nor the other rotations, but the three coordinates are taken or refused together.
bool PlacementPopUp::applyTypedInputs()
{
    // Everything typed is read before anything is applied: a change of the
    // target may show its placement in the inputs again (a viewpoint's window
    // follows every change of its node's pose), which would put a rotation
    // still to be read back to the old value.
    Vector3d translation;
    bool typed = false;
    std::string unreadable;
    const bool read = readTypedTranslation(translation, &typed, &unreadable);
    // Setting the translation needs both: readable inputs and at least one of them typed. Return
    // after typing only a rotation thus leaves the position alone.
    const bool moved = read && typed;
    bool translationTyped = false;
    // Compared here again because readTypedTranslation leaves its flag unset when it fails. Inputs
    // that cannot be read but were not touched either, such as blank ones, give no message.
    for (int axis = 0; axis < 3; ++axis)
        translationTyped = translationTyped || transInput[axis]->text() != shownTransText[axis];
    bool refusedAny = false;
    typedRefused = false;
    if (!read && translationTyped) {
        // The inputs then show the target's position again: the user hears
        // what was not taken.
        refusedAny = true;
        std::string refused;
        // Lists all three coordinates, also the ones that were fine, because the position is
        // refused as a whole: with a bad y it might read 1, abc, 3.
        for (int axis = 0; axis < 3; ++axis)
            refused += (axis ? ", " : "") + transInput[axis]->text().toStdString();
        const std::string why = !unreadable.empty() ? unreadable
                                                    : "each coordinate must be a length "
                + limitsText("-1000000", "1000000 m", LowerLimit::Included);
        showStatusMessage(
            ("The translation " + refused + " was not taken: " + why + "; the fields show the position again.")
                .c_str());
    }
    bool rotationTyped[3] = { false, false, false };
    double degrees[3] = { 0.0, 0.0, 0.0 };
    for (int axis = 0; axis < 3; ++axis)
        if (rotInput[axis]->text() != shownRotText[axis]) {
            // Reading comes before any change to the target, also because the refusal text quotes
            // the target's present rotation.
            rotationTyped[axis] = readRotation(axis, degrees[axis]);
            refusedAny = refusedAny || !rotationTyped[axis];
        }
    if (moved)
        setTranslation(translation);
    bool turned = false;
    std::vector<std::string> applied;
    if (moved)
        applied.push_back("the translation");
    for (int axis = 0; axis < 3; ++axis) {
        if (rotationTyped[axis]) {
            setRotationDegs(degrees[axis], axis);
            turned = true;
            applied.push_back(rotationNames[axis]);
        }
    }
    typedRefused = refusedAny;
    // An Apply that takes only part of what was typed says which part.
    if (refusedAny && !applied.empty()) {
        // Joins the parts as a sentence: two give "the translation and X Rotation", three give
        // "the translation, X Rotation and Z Rotation".
        std::string parts;
        for (std::size_t i = 0; i < applied.size(); ++i)
            parts += (i == 0 ? "" : (i + 1 == applied.size() ? " and " : ", ")) + applied[i];
        showStatusMessage(("Applied all the same: " + parts + ".").c_str());
    }
    // Only an applied rotation makes this true; a translation applied alone gives false, and the
    // Return slots then leave placementChanged as it is.
    return turned;
}

void PlacementPopUp::apply()
{
    trace("PlacementPopUp::apply");
    if (!placementTarget)
        return;
    // The typed values go to the target before the fields are rewritten from it; the other way
    // round they would be lost. Refused texts are replaced by the target's values in the next
    // step.
    applyTypedInputs();
    updateTransformFields();
    stepSizeApply();
    // Cleared after the target was changed, since a change may have set it on the way. A close
    // right after Apply therefore does not ask whether to save.
    placementChanged = false;
    recordApply();
}

void PlacementPopUp::reset()
{
    trace("PlacementPopUp::reset");
    if (!placementTarget)
        return;
    // The target goes back first, so that the fields written below show the restored placement.
    // Numbers typed but not applied are overwritten without a question.
    resetMembers();
    // The same steps a new window starts with: 0.01 metres and 1 degree.
    translationStep = 0.01;
    rotationStep = 1.0;
    updateTransformFields();
    showTranslationStep(translationStep);
    prevStepNumberText = QString::fromStdString(formatFixed(rotationStep, 6));
    autoCheckBox->setChecked(false);
    worldviewRadioButton->setChecked(true);
    // The mode is set before the unit label is updated, as the label follows the mode.
    steppingTranslatn = true;
    updateStepUnits();
    transInput[0]->setFocus();
    placementChanged = false;
}

// Copies what the inputs say, typed values included, without applying them. The result is three
// coordinates and three rotations in radians, each with eight decimals: 90 degrees becomes
// 1.57079633.
void PlacementPopUp::copy()
{
    if (!placementTarget)
        return;
    Vector3d position;
    // A position that cannot be read ends the copy here, and the clipboard keeps what it held.
    if (!readTypedTranslation(position))
        return;
    QStringList numbers;
    // QString::number writes a decimal point whatever the user's locale, so the commas between the
    // numbers stay unambiguous.
    for (int axis = 0; axis < 3; ++axis)
        numbers << QString::number(component(position, axis), 'f', 8);
    for (int axis = 0; axis < 3; ++axis) {
        const QString typed = rotInput[axis]->text();
        // An input left alone gives the target's exact rotation instead of the six decimals shown.
        const double degrees = typed == shownRotText[axis] ? getRotationDegs(axis) : typed.toDouble();
        numbers << QString::number(degrees * degreesToRadians, 'f', 8);
    }
    QApplication::clipboard()->setText(numbers.join(QLatin1Char(',')), QClipboard::Clipboard);
}

// Asks up to two questions: first about numbers typed but not applied, then about changes already
// made. Applying in the first clears placementChanged, so the second is skipped. While the
// application quits neither is asked and the frame is simply hidden.
void PlacementPopUp::close()
{
    // Numbers typed and not applied are applied, or left, as the user says;
    // Cancel keeps the window open with them. Without a target nothing typed
    // can be applied.
    if (placementTarget && !applicationQuitting && !mayCloseWithTypedNumbers(this, [this] { apply(); }))
        return;
    if (placementChanged && !applicationQuitting) {
        // The answer 0 discards the changes: the target goes back to its kept placement. This has
        // to happen before the frame is hidden, because hiding gives that placement up as the one
        // to return to.
        if (showMessage("Placement has changed.\nDo you want to save the changes?.", MessageWarningYesNo) == 0) {
            // The question stays open: the next close asks again.
            resetMembers();
            hideWindowFrame();
            return;
        }
        placementChanged = false;
    }
    hideWindowFrame();
}

// ---- per-field slots ----

void PlacementPopUp::transApply(int axis)
{
    // The axis only names the trace line. Return in one input applies all six, as the fields are
    // rewritten together.
    trace(slotName("", axis, "TransApply"));
    if (!placementTarget)
        return;
    // The fields are all written afresh below: what was typed into the
    // rotation inputs is applied with the translation, not lost.
    if (applyTypedInputs())
        placementChanged = true;
    updateTransformFields();
}

void PlacementPopUp::transChanged(int axis)
{
    trace(slotName("", axis, "TransChanged"));
    // The guard gets the address of the previous text, so each input has its own. Texts written
    // through writeInput do not come here, because its blocker holds the signal back.
    numberInputChangeGuard(transInput[axis], &prevTransText[axis], true);
}

void PlacementPopUp::rotApply(int axis)
{
    trace(slotName("", axis, "RotApply"));
    if (!placementTarget)
        return;
    // The same path as in transApply, so a translation typed before Return in a rotation input is
    // applied as well.
    if (applyTypedInputs())
        placementChanged = true;
    updateTransformFields();
}

// Reads one rotation and reports a refusal, but changes neither the target nor the input. The
// callers of applyTypedInputs rewrite the field afterwards, which makes the promise in the message
// true.
bool PlacementPopUp::readRotation(int axis, double& degrees)
{
    // The limits hold exactly: a rotation the window takes is one it shows
    // again as it is.
    std::string errors;
    // Fetched once, so that the check and the explanation of a refusal go by the same settings.
    const NumberGuardSettings settings = currentNumberGuardSettings();
    if (numberInputApplyGuard(rotInput[axis], false, &degrees, -180.0, 180.0, NumberGuardLimits::Exact, settings,
            &errors)
        == 0)
        return true;
    // The input then shows the target's rotation again.
    const std::string typed = rotInput[axis]->text().toStdString();
    // Tells two refusals apart: a text that cannot be read as a number gets the explanation, and a
    // number outside the range, such as 200, gets the limits. Both messages end with the value the
    // field goes back to.
    if (const std::string unreadable = numberInputRefusalText(rotInput[axis], errors, false, settings);
        !unreadable.empty())
        showStatusMessage(formatMessage("%s was not taken: %s; the field shows %s again.", rotationNames[axis],
            unreadable.c_str(), rotationText(getRotationDegs(axis)).c_str()));
    else
        showStatusMessage(formatMessage("%s must be %s: %s was not taken; the field shows %s again.",
            rotationNames[axis], limitsText("-180", "180 degrees", LowerLimit::Included).c_str(), typed.c_str(),
            rotationText(getRotationDegs(axis)).c_str()));
    return false;
}

void PlacementPopUp::rotChanged(int axis)
{
    trace(slotName("", axis, "RotChanged"));
    numberInputChangeGuard(rotInput[axis], &prevRotText[axis], false);
}

// The signals carry no axis, so each input has its own slot that only adds the index. The text
// passed along is ignored, as the per-axis methods read the input itself.
void PlacementPopUp::xTransApply() { transApply(0); }
void PlacementPopUp::yTransApply() { transApply(1); }
void PlacementPopUp::zTransApply() { transApply(2); }
void PlacementPopUp::xTransChanged(const QString&) { transChanged(0); }
void PlacementPopUp::yTransChanged(const QString&) { transChanged(1); }
void PlacementPopUp::zTransChanged(const QString&) { transChanged(2); }
void PlacementPopUp::xRotApply() { rotApply(0); }
void PlacementPopUp::yRotApply() { rotApply(1); }
void PlacementPopUp::zRotApply() { rotApply(2); }
void PlacementPopUp::xRotChanged(const QString&) { rotChanged(0); }
void PlacementPopUp::yRotChanged(const QString&) { rotChanged(1); }
void PlacementPopUp::zRotChanged(const QString&) { rotChanged(2); }

void PlacementPopUp::autoUpdate(bool on)
{
    trace("PlacementPopUp::autoUpdate");
    // The box can also be cleared by the window itself, in populateFields and reset; without a
    // target the switch has no one to go to.
    if (placementTarget)
        dynamic(on);
}

void PlacementPopUp::radioButtonChecked(QRadioButton* checked)
{
    // Unchecking a button emits toggled(false), which its slot ignores, so this does not call
    // itself again. If Viewpoint is checked while Worldview was on, only Worldview changes.
    for (QRadioButton* r : { firstRadioButton, viewpointRadioButton, worldviewRadioButton, rotationRadioButton })
        if (r != checked)
            r->setChecked(false);
}

void PlacementPopUp::radioBttn1(bool on)
{
    // Acts only on being switched on. Reacting to the switch-off as well would make the buttons
    // uncheck one another, the newly chosen one included.
    if (on)
        radioButtonChecked(firstRadioButton);
}

void PlacementPopUp::radioBttn2(bool on)
{
    if (on)
        radioButtonChecked(viewpointRadioButton);
}

void PlacementPopUp::radioBttn3(bool on)
{
    if (on)
        radioButtonChecked(worldviewRadioButton);
}

void PlacementPopUp::radioBttn4(bool on)
{
    // Switching a button off selects no other in its place, so it is possible that none of the
    // four is checked.
    if (on)
        radioButtonChecked(rotationRadioButton);
}
