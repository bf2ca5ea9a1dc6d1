/*
 * Edits an axis-aligned box and its grain size in one window that is kept and shown again. Typed
 * numbers, arrow steps and Apply write into a record the window only points at, while a pick fills
 * the fields and leaves the record alone. showClashDetectionVolumePopUp must hand over the record
 * before populate fills the fields from it. Once the window is built, code puts text into a field
 * through showLength, which keeps the remembered last good text in step. Process, Clear and Cancel
 * finish through endWith, which stores an exit code and then ends the wait.
 */
#include "dialogs/ClashDetectionVolumePopUp.h"

#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/TypedNumbersOnClose.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ClashVolumeParameters clashDetectionVolume;

// The starting box is a unit cube with one corner at the origin. A grain of 0.02 gives 1 / 0.02 =
// 50 grains along each side.
ClashVolumeParameters::ClashVolumeParameters()
{
    lower = Vector3f(0, 0, 0);
    upper = Vector3f(1.0f, 1.0f, 1.0f);
    cellSize = 0.02f;
}

namespace {

// The corner and step rules take this bound with both signs, so negative coordinates pass as well
// as positive ones. The grain has limits of its own.
constexpr double clashCornerLimit = 1e100;

// QPointer turns null by itself when the window is destroyed, for instance together with its
// parent. The next show then builds a new window instead of using a dead pointer.
QPointer<ClashDetectionVolumePopUp>& theClashVolumePopUp()
{
    static QPointer<ClashDetectionVolumePopUp> popUp;
    return popUp;
}

// The 17 x 11 arrow of a step button.
QPixmap clashArrowPicture(bool up)
{
    QPixmap picture(17, 11);
    // A new QPixmap holds undefined pixels, so it is made transparent before the arrow is drawn
    // over it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPolygon arrow = up ? QPolygon({ QPoint(8, 2), QPoint(13, 8), QPoint(3, 8) })
                              : QPolygon({ QPoint(3, 2), QPoint(13, 2), QPoint(8, 8) });
    painter.drawPolygon(arrow);
    return picture;
}

// Gives a reference into v, so callers can assign through it as well as read. An axis other than 0
// or 1 means z.
float& clashComponent(Vector3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The fields as a refusal names them, with their limits.
NumberFieldRule clashCornerRule(int corner, int axis)
{
    // Indexed in the same order as cornerInputs: corner 1 with axis 2 gives "Maximum Z". Indices
    // outside 2 x 3 would read past the table.
    const char* const names[2][3] = { { "Minimum X", "Minimum Y", "Minimum Z" },
                                      { "Maximum X", "Maximum Y", "Maximum Z" } };
    return { names[corner][axis], true, -clashCornerLimit, clashCornerLimit, NumberGuardLimits::Slack, "" };
}

// Unlike a corner, a grain has a positive lower limit: 0.00005 lies below the 0.0001 minimum, and
// so do zero and negative numbers.
const NumberFieldRule clashGrainRule{ "Grain size", true, clashGrainMinimum, clashGrainMaximum,
                                      NumberGuardLimits::Exact, "" };
// The limits reach below zero. With a step of -0.05 the up arrow lowers the coordinate, because
// cornerStep adds the step as it stands.
const NumberFieldRule clashStepRule{ "Step size", true, -clashCornerLimit, clashCornerLimit,
                                     NumberGuardLimits::Slack, "" };

// Making a title bold means making the whole group box bold, and Qt passes a parent's font on to
// its children. That is why the constructor gives the labels, fields and buttons inside the box
// the window's own font again.
QFont boldTitleFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

} // namespace

// Builds the widgets first, then the tab order, then the guards and connections, because the later
// stages need widget pointers that are already set. The number texts put in here are only
// placeholders until populate runs.
ClashDetectionVolumePopUp::ClashDetectionVolumePopUp(QWidget* parent, const char* name, bool modal,
                                                     Qt::WindowFlags flags)
    : NestedLoopDialog(parent, name ? name : "ClashDetectionVolumePopUp", flags)
{
    setModal(modal);
    setWindowTitle(tr("Clash Detection Volume Clipping"));
    auto* layout = new QVBoxLayout(this);
    auto* corners = new QHBoxLayout;
    layout->addLayout(corners);

    static const char* const sideNames[2] = { "Min", "Max" };
    static const char* const axisNames[3] = { "x", "y", "z" };
    // These tables hold the addresses of the named members, so one loop can build both corners and
    // still fill minCornerPickButton, maxCornerPickButton and the two frames.
    QPushButton** pickButtons[2] = { &minCornerPickButton, &maxCornerPickButton };
    QGroupBox** frames[2] = { &minCornerFrame, &maxCornerFrame };
    for (int corner = 0; corner < 2; ++corner) {
        QGroupBox* frame = new QGroupBox(corner == 0 ? tr("Minimum Corner") : tr("Maximum Corner"), this);
        *frames[corner] = frame;
        frame->setObjectName(QString::fromLatin1(corner == 0 ? "minCornerFrame" : "maxCornerFrame"));
        frame->setToolTip(tr("Position of the box corner defining the clash detection volume."));
        frame->setFont(boldTitleFont(frame));
        frame->setMinimumSize(200, 145);
        frame->setMaximumSize(270, 145);
        auto* grid = new QGridLayout(frame);
        grid->setVerticalSpacing(2);
        for (int axis = 0; axis < 3; ++axis) {
            // Axis and side make the start of the object names: axis 0 of corner 0 gives "xMin",
            // hence "xMinCornerInput" and "xMinSpinBoxUpArrow".
            const QString stem = QString::fromLatin1(axisNames[axis]) + QString::fromLatin1(sideNames[corner]);
            auto* label = new QLabel(QString::fromLatin1(axis == 0 ? "X:" : axis == 1 ? "Y:" : "Z:"), frame);
            label->setFont(font());
            QLineEdit* input = new QLineEdit(QStringLiteral("0.0001"), frame);
            input->setObjectName(stem + QStringLiteral("CornerInput"));
            input->setFont(font());
            auto* arrows = new QVBoxLayout;
            arrows->setSpacing(0);
            // Counts from 1 down to 0 so that the up arrow enters the vertical layout first and
            // sits above the down arrow.
            for (int up = 1; up >= 0; --up) {
                auto* button = new QToolButton(frame);
                button->setObjectName(stem + (up ? QStringLiteral("SpinBoxUpArrow") : QStringLiteral("SpinBoxDownArrow")));
                button->setFixedSize(17, 11);
                button->setIcon(QIcon(clashArrowPicture(up != 0)));
                button->setIconSize(QSize(17, 11));
                arrows->addWidget(button);
                (up ? upArrows : downArrows)[corner][axis] = button;
            }
            QLabel* units = new QLabel(QStringLiteral("m"), frame);
            units->setObjectName(stem + QStringLiteral("CornerUnits"));
            units->setFont(font());
            grid->addWidget(label, axis, 0);
            grid->addWidget(input, axis, 1);
            grid->addLayout(arrows, axis, 2);
            grid->addWidget(units, axis, 3);
            cornerInputs[corner][axis] = input;
            cornerUnits[corner][axis] = units;
        }
        QPushButton* pick = new QPushButton(tr("Pick"), frame);
        pick->setFont(font());
        pick->setAutoDefault(false);
        pick->setObjectName(QString::fromLatin1(corner == 0 ? "minCornerPickButton" : "maxCornerPickButton"));
        pick->setToolTip(corner == 0 ? tr("Pick a minimum corner from the 3D Modelling Window.")
                                     : tr("Pick a maximum corner from the 3D Modelling Window."));
        grid->addWidget(pick, 3, 0, 1, 4);
        *pickButtons[corner] = pick;
        corners->addWidget(frame);
    }

    auto* sizes = new QHBoxLayout;
    layout->addLayout(sizes);
    // The field comes in as a reference to a member pointer, so the helper sets grainSizeTextField
    // or stepSizeTextField itself and returns only the group box.
    const auto sizeBox = [this, sizes](const QString& title, const QString& tip, const char* boxName,
                                       const char* fieldName, const char* text, QLineEdit*& field) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setToolTip(tip);
        box->setFont(boldTitleFont(box));
        auto* row = new QHBoxLayout(box);
        field = new QLineEdit(QString::fromLatin1(text), box);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setFont(font());
        auto* units = new QLabel(QStringLiteral("m"), box);
        units->setFont(font());
        row->addWidget(field);
        row->addWidget(units);
        sizes->addWidget(box);
        return box;
    };
    grainSizeGroupBox = sizeBox(tr("Grain Size"), tr("Grain size within volume."), "grainSizeGroupBox",
                                "grainSizeTextField", "0.0200", grainSizeTextField);
    stepSizeGroupBox = sizeBox(tr("Step Size"), tr("Resultant increment/decrement of corner position when using arrows."),
                               "stepSizeGroupBox", "stepSizeTextField", "0.05", stepSizeTextField);

    autoCheckBox = new QCheckBox(tr("Auto update"), this);
    autoCheckBox->setObjectName(QStringLiteral("autoCheckBox"));
    autoCheckBox->setToolTip(tr("Check to automatically update the display as corners are changed."));
    layout->addWidget(autoCheckBox);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [this, buttons](const QString& text, const char* objectName, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setToolTip(tip);
        // Return in a field applies that field, never a button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttonProcess = button(tr("Process"), "buttonProcess",
                           tr("Process the clash detection algorithm, using the data displayed above."));
    buttonApply = button(tr("Apply"), "buttonApply", tr("Apply the data displayed above."));
    buttonClear = button(tr("Clear"), "buttonClear",
                         tr("Clear the clash detection algorithm data, resetting the data above."));
    buttonCancel = button(tr("Cancel"), "buttonCancel", tr("Cancel clash detection."));

    // Each widget is chained to the one before it in this list. A new input has to be added here
    // at its place, or Tab will not follow the layout.
    QWidget* order[] = { cornerInputs[0][0], cornerInputs[0][1], cornerInputs[0][2], minCornerPickButton,
                         cornerInputs[1][0], cornerInputs[1][1], cornerInputs[1][2], maxCornerPickButton,
                         grainSizeTextField, stepSizeTextField, autoCheckBox, buttonProcess, buttonApply,
                         buttonClear, buttonCancel };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    using Slot = void (ClashDetectionVolumePopUp::*)();
    using TextSlot = void (ClashDetectionVolumePopUp::*)(const QString&);
    // Indexed [corner][axis] like cornerInputs, each row in the order apply, changed, down, up.
    // Swapping two entries would still compile, since apply, down and up have the same type, but
    // would wire an arrow to the wrong slot.
    const struct {
        Slot apply;
        TextSlot changed;
        Slot down;
        Slot up;
    } cornerSlots[2][3] = {
        { { &ClashDetectionVolumePopUp::xMinCornerApply, &ClashDetectionVolumePopUp::xMinCornerChanged,
            &ClashDetectionVolumePopUp::xMinCornerSpinDown, &ClashDetectionVolumePopUp::xMinCornerSpinUp },
          { &ClashDetectionVolumePopUp::yMinCornerApply, &ClashDetectionVolumePopUp::yMinCornerChanged,
            &ClashDetectionVolumePopUp::yMinCornerSpinDown, &ClashDetectionVolumePopUp::yMinCornerSpinUp },
          { &ClashDetectionVolumePopUp::zMinCornerApply, &ClashDetectionVolumePopUp::zMinCornerChanged,
            &ClashDetectionVolumePopUp::zMinCornerSpinDown, &ClashDetectionVolumePopUp::zMinCornerSpinUp } },
        { { &ClashDetectionVolumePopUp::xMaxCornerApply, &ClashDetectionVolumePopUp::xMaxCornerChanged,
            &ClashDetectionVolumePopUp::xMaxCornerSpinDown, &ClashDetectionVolumePopUp::xMaxCornerSpinUp },
          { &ClashDetectionVolumePopUp::yMaxCornerApply, &ClashDetectionVolumePopUp::yMaxCornerChanged,
            &ClashDetectionVolumePopUp::yMaxCornerSpinDown, &ClashDetectionVolumePopUp::yMaxCornerSpinUp },
          { &ClashDetectionVolumePopUp::zMaxCornerApply, &ClashDetectionVolumePopUp::zMaxCornerChanged,
            &ClashDetectionVolumePopUp::zMaxCornerSpinDown, &ClashDetectionVolumePopUp::zMaxCornerSpinUp } },
    };
    // Every field is a length, judged key by key, and applied on Return or
    // when it is left after typing, or refused saying why.
    for (int corner = 0; corner < 2; ++corner)
        for (QLineEdit* input : cornerInputs[corner])
            guardNumberInput(input, true);
    guardNumberInput(grainSizeTextField, true);
    guardNumberInput(stepSizeTextField, true);
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 3; ++axis) {
            // The table is local to the constructor, so the lambda below copies the member pointer
            // out of it. A captured reference to s would dangle by the time a field is applied.
            const auto& s = cornerSlots[corner][axis];
            applyWhenFinished(cornerInputs[corner][axis], [this, apply = s.apply] { (this->*apply)(); });
            connect(cornerInputs[corner][axis], &QLineEdit::textChanged, this, s.changed);
            connect(downArrows[corner][axis], &QToolButton::clicked, this, s.down);
            connect(upArrows[corner][axis], &QToolButton::clicked, this, s.up);
        }
    applyWhenFinished(grainSizeTextField, [this] { grainSizeApply(); });
    connect(grainSizeTextField, &QLineEdit::textChanged, this, &ClashDetectionVolumePopUp::grainSizeChanged);
    applyWhenFinished(stepSizeTextField, [this] { stepSizeApply(); });
    connect(stepSizeTextField, &QLineEdit::textChanged, this, &ClashDetectionVolumePopUp::stepSizeChanged);
    connect(minCornerPickButton, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::pickMinCorner);
    connect(maxCornerPickButton, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::pickMaxCorner);
    connect(autoCheckBox, &QCheckBox::toggled, this, &ClashDetectionVolumePopUp::autoUpdate);
    connect(buttonProcess, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::process);
    connect(buttonApply, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::apply);
    connect(buttonClear, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::clear);
    connect(buttonCancel, &QPushButton::clicked, this, &ClashDetectionVolumePopUp::reject);

    // The fields got their texts before textChanged was connected, so fieldChanged has not run for
    // them and the remembered texts are set by hand. The order is that of lastGoodIndex.
    for (int i = 0; i < 8; ++i)
        lastGood[i] = i < 6 ? QStringLiteral("0.0001") : i == 6 ? QStringLiteral("0.0200") : QStringLiteral("0.05");
    resize(430, 261);
}

// The child widgets are deleted by Qt along with the window. The record is not owned and stays
// with the caller.
ClashDetectionVolumePopUp::~ClashDetectionVolumePopUp() = default;

// Corners map to corner * 3 + axis, so the maximum y field is 1 * 3 + 1 = 4. Whatever is neither a
// corner nor the grain field gets 7, so pass only one of the eight number fields.
int ClashDetectionVolumePopUp::lastGoodIndex(const QLineEdit* field) const
{
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            if (cornerInputs[corner][axis] == field)
                return corner * 3 + axis;
    return field == grainSizeTextField ? 6 : 7;
}

// The remembered text is replaced before setText, because setText sends textChanged at once and so
// runs fieldChanged. In the other order the change guard would compare the new text with an
// outdated one.
void ClashDetectionVolumePopUp::showLength(QLineEdit* field, double metres)
{
    const QString text = QString::fromLatin1(formatLength(metres, false));
    lastGood[lastGoodIndex(field)] = text;
    field->setText(text);
}

// Without a record only the step size is shown. The step belongs to the window, not the record, so
// it survives from one show to the next, while "Auto update" has to be ticked again each time.
void ClashDetectionVolumePopUp::populate()
{
    if (parameters) {
        for (int axis = 0; axis < 3; ++axis) {
            showLength(cornerInputs[0][axis], clashComponent(parameters->lower, axis));
            showLength(cornerInputs[1][axis], clashComponent(parameters->upper, axis));
        }
        showLength(grainSizeTextField, parameters->cellSize);
    }
    showLength(stepSizeTextField, stepSize);
    autoCheckBox->setChecked(false);
}

// Gives the change guard the address of this field's own remembered text. The true marks the field
// as a length, as in the guardNumberInput calls.
void ClashDetectionVolumePopUp::fieldChanged(QLineEdit* field)
{
    numberInputChangeGuard(field, &lastGood[lastGoodIndex(field)], true);
}

// Stores a single coordinate. Unlike apply, it neither sorts the two corners nor calls
// updateCallback. The field is checked even when there is no record, so a refusal is still
// reported.
void ClashDetectionVolumePopUp::cornerApply(int corner, int axis)
{
    // Read in the units the field shows; a refused text leaves the record
    // as it was, and the status line says why.
    double value = 0.0;
    if (applyNumberField(cornerInputs[corner][axis], clashCornerRule(corner, axis), &value) != 0 || !parameters)
        return;
    clashComponent(corner == 0 ? parameters->lower : parameters->upper, axis) = float(value);
}

// Starts from the number in the field, not from the record, so a typed but unapplied value is
// stepped too: 1.0 with a step of 0.05 becomes 1.05 up or 0.95 down. A refused text stops the step
// before anything changes.
void ClashDetectionVolumePopUp::cornerStep(int corner, int axis, bool up)
{
    double value = 0.0;
    if (applyNumberField(cornerInputs[corner][axis], clashCornerRule(corner, axis), &value) != 0)
        return;
    value += up ? stepSize : -stepSize;
    showLength(cornerInputs[corner][axis], value);
    if (!parameters)
        return;
    clashComponent(corner == 0 ? parameters->lower : parameters->upper, axis) = float(value);
    // This is where "Auto update" takes effect. The record already holds the new coordinate when
    // the view is told to rebuild from it.
    if (autoCheckBox->isChecked() && parameters->updateCallback)
        parameters->updateCallback(parameters->viewContext);
}

void ClashDetectionVolumePopUp::grainSizeApply()
{
    double value = 0.0;
    if (applyNumberField(grainSizeTextField, clashGrainRule, &value) == 0 && parameters)
        parameters->cellSize = float(value);
}

void ClashDetectionVolumePopUp::grainSizeChanged(const QString&) { fieldChanged(grainSizeTextField); }

// The step is kept in the window and used by later arrow clicks. A refused text leaves the earlier
// step in force.
void ClashDetectionVolumePopUp::stepSizeApply()
{
    double value = 0.0;
    if (applyNumberField(stepSizeTextField, clashStepRule, &value) == 0)
        stepSize = float(value);
}

void ClashDetectionVolumePopUp::stepSizeChanged(const QString&) { fieldChanged(stepSizeTextField); }

// Only the fields receive the picked point; the record takes it when the fields are applied. If
// there is no record or callback, or the pick answers false, the fields stay as they are.
void ClashDetectionVolumePopUp::pickCorner(int corner)
{
    Vector3d point(0, 0, 0);
    if (!parameters || !parameters->pickCallback || !parameters->pickCallback(parameters->viewContext, point))
        return;
    const double values[3] = { point.x, point.y, point.z };
    for (int axis = 0; axis < 3; ++axis)
        showLength(cornerInputs[corner][axis], values[axis]);
}

void ClashDetectionVolumePopUp::pickMinCorner() { pickCorner(0); }
void ClashDetectionVolumePopUp::pickMaxCorner() { pickCorner(1); }

// Uses the record without a null test, so the caller must have checked it, as apply does.
void ClashDetectionVolumePopUp::rewriteCorners()
{
    for (int axis = 0; axis < 3; ++axis) {
        showLength(cornerInputs[0][axis], clashComponent(parameters->lower, axis));
        showLength(cornerInputs[1][axis], clashComponent(parameters->upper, axis));
    }
}

// Corners and grain are judged separately: a refused corner does not keep a good grain from being
// stored, nor the other way round.
void ClashDetectionVolumePopUp::apply()
{
    if (!parameters)
        return;
    // Every field is read before anything is stored: one refused field
    // leaves the whole box as it was, and the status line names each one
    // refused before the corners show the box again.
    double values[2][3] = {};
    int refused = 0;
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            refused += applyNumberField(cornerInputs[corner][axis], clashCornerRule(corner, axis),
                                        &values[corner][axis]);
    double grain = 0.0;
    const bool grainRefused = applyNumberField(grainSizeTextField, clashGrainRule, &grain) != 0;
    if (refused == 0)
        for (int axis = 0; axis < 3; ++axis) {
            // The smaller number of each axis goes to lower, so the corners may be typed in either
            // order: a minimum x of 3 with a maximum x of 1 is stored as lower 1, upper 3.
            clashComponent(parameters->lower, axis) = float(std::min(values[0][axis], values[1][axis]));
            clashComponent(parameters->upper, axis) = float(std::max(values[0][axis], values[1][axis]));
        }
    // Shows the sorted corners after a success, or the unchanged box after a refusal, in which
    // case the typed corner numbers are replaced.
    rewriteCorners();
    if (!grainRefused)
        parameters->cellSize = float(grain);
    // Runs whatever the state of "Auto update", and also after a refusal, with the values the
    // record holds by then.
    if (parameters->updateCallback)
        parameters->updateCallback(parameters->viewContext);
}

// The code goes into the record before endWait, so the caller finds it there once its loop
// returns. The dialog result cannot tell Clear (2) from Cancel (3), as both are Rejected; only
// exitCode does.
void ClashDetectionVolumePopUp::endWith(int code)
{
    if (parameters)
        parameters->exitCode = code;
    setResult(code == 1 ? QDialog::Accepted : QDialog::Rejected);
    endWait();
}

// Reads no field itself; the caller works with what earlier applies put in the record.
void ClashDetectionVolumePopUp::process() { endWith(1); }

// The view is emptied first, while the window is still waiting, and only then does the wait end.
void ClashDetectionVolumePopUp::clear()
{
    if (parameters && parameters->clearCallback)
        parameters->clearCallback(parameters->viewContext);
    endWith(2);
}

void ClashDetectionVolumePopUp::reject()
{
    // Cancel, Esc and the close box end the wait; a number typed and not
    // yet applied is applied first, or left, as the user says, or the
    // window stays open.
    if (!mayCloseWithTypedNumbers(this, [this] { apply(); }))
        return;
    endWith(3);
}

// Nothing to do on a toggle: cornerStep looks at the box itself when an arrow is clicked.
void ClashDetectionVolumePopUp::autoUpdate(bool) { }

// The slots below only translate their names into indices: Min is corner 0 and Max is 1; x, y and
// z are axes 0, 1 and 2.
void ClashDetectionVolumePopUp::xMaxCornerApply() { cornerApply(1, 0); }
void ClashDetectionVolumePopUp::xMaxCornerChanged(const QString&) { fieldChanged(cornerField(1, 0)); }
void ClashDetectionVolumePopUp::xMaxCornerSpinDown() { cornerStep(1, 0, false); }
void ClashDetectionVolumePopUp::xMaxCornerSpinUp() { cornerStep(1, 0, true); }
void ClashDetectionVolumePopUp::xMinCornerApply() { cornerApply(0, 0); }
void ClashDetectionVolumePopUp::xMinCornerChanged(const QString&) { fieldChanged(cornerField(0, 0)); }
void ClashDetectionVolumePopUp::xMinCornerSpinDown() { cornerStep(0, 0, false); }
void ClashDetectionVolumePopUp::xMinCornerSpinUp() { cornerStep(0, 0, true); }
void ClashDetectionVolumePopUp::yMaxCornerApply() { cornerApply(1, 1); }
void ClashDetectionVolumePopUp::yMaxCornerChanged(const QString&) { fieldChanged(cornerField(1, 1)); }
void ClashDetectionVolumePopUp::yMaxCornerSpinDown() { cornerStep(1, 1, false); }
void ClashDetectionVolumePopUp::yMaxCornerSpinUp() { cornerStep(1, 1, true); }
void ClashDetectionVolumePopUp::yMinCornerApply() { cornerApply(0, 1); }
void ClashDetectionVolumePopUp::yMinCornerChanged(const QString&) { fieldChanged(cornerField(0, 1)); }
void ClashDetectionVolumePopUp::yMinCornerSpinDown() { cornerStep(0, 1, false); }
void ClashDetectionVolumePopUp::yMinCornerSpinUp() { cornerStep(0, 1, true); }
void ClashDetectionVolumePopUp::zMaxCornerApply() { cornerApply(1, 2); }
void ClashDetectionVolumePopUp::zMaxCornerChanged(const QString&) { fieldChanged(cornerField(1, 2)); }
void ClashDetectionVolumePopUp::zMaxCornerSpinDown() { cornerStep(1, 2, false); }
void ClashDetectionVolumePopUp::zMaxCornerSpinUp() { cornerStep(1, 2, true); }
void ClashDetectionVolumePopUp::zMinCornerApply() { cornerApply(0, 2); }
void ClashDetectionVolumePopUp::zMinCornerChanged(const QString&) { fieldChanged(cornerField(0, 2)); }
void ClashDetectionVolumePopUp::zMinCornerSpinDown() { cornerStep(0, 2, false); }
void ClashDetectionVolumePopUp::zMinCornerSpinUp() { cornerStep(0, 2, true); }

// The window keeps the address of the record, not a copy, so the record must live as long as the
// window may use it.
int showClashDetectionVolumePopUp(ClashVolumeParameters& record)
{
    QPointer<ClashDetectionVolumePopUp>& popUp = theClashVolumePopUp();
    if (!popUp)
        popUp = new ClashDetectionVolumePopUp(getMainWindow());
    // Must come before populate, which would otherwise fill the fields from the previous record,
    // or only the step on the first show.
    popUp->setParameters(record);
    popUp->populate();
    popUp->showForNestedLoop();
    return 0;
}

ClashDetectionVolumePopUp* clashDetectionVolumePopUp() { return theClashVolumePopUp(); }
