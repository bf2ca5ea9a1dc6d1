// The Control page of the 3D options window: clipping planes with their
// arrows and step, polygon detail, flying sensitivity, red rear faces and
// the coordinate axes.
#include "options/Options3DPopUp.h"

#include "math/Strings.h"
#include "options/Options3D.h"
#include "services/BackingFrame.h"
#include "options/PromptBox.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Every change of the polygon choice arrives twice, once from each radio
// button; only the second of each pair acts.
static bool polygonRenderingParity = true;

namespace {

// These limits serve two ways: the apply methods pass them to applyField when a field is read, and
// the set methods pass them to clampAndReport when a value is shown. Keep one pair for both, or
// the page could show a number that it would refuse on the next Apply. controlClipMin is also the
// floor of the arrow buttons.
constexpr double controlClipMin = 0.001;
constexpr double controlClipMax = 1e100;
constexpr double controlStepMin = 0.001;
constexpr double controlStepMax = 1000;
constexpr double controlFlyingMin = 0.0001;
constexpr double controlFlyingMax = 10000;

// Once the page is built, the near, far and step fields all get their text through here, so the
// three lengths are formatted alike whether they come from an arrow, an Apply or a refill.
QString controlLength(double metres)
{
    return QString::fromLatin1(formatLength(metres, false));
}

// Four decimals match the lower limit: 0.0001 is the smallest amount that still shows as something
// other than zero, and 0.02 becomes "0.0200". At the upper limit the text is "10000.0000", ten
// characters, and snprintf cuts anything longer than the buffer instead of running past it.
QString controlFlying(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return QString::fromLatin1(text);
}

// The arrow picture: a small black triangle pointing up or down.
QIcon controlArrowIcon(bool up)
{
    QPixmap picture(11, 7);
    // A new QPixmap holds undefined pixels, so it must be filled before painting; the transparent
    // fill lets the button's own background show around the triangle.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPoint upward[3] = {QPoint(0, 6), QPoint(10, 6), QPoint(5, 1)};
    const QPoint downward[3] = {QPoint(0, 1), QPoint(10, 1), QPoint(5, 6)};
    painter.drawPolygon(up ? upward : downward, 3);
    return QIcon(picture);
}

// The fixed height lets two arrows stand on top of each other beside one text field: 2 x 11 makes
// 22 pixels, as addRow stacks them without spacing.
QToolButton* controlArrow(QWidget* parent, const char* name, bool up)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(controlArrowIcon(up));
    button->setFixedSize(18, 11);
    return button;
}

// The bold font is meant for the title, but Qt hands a parent's font down to its children. Whoever
// fills the group must therefore give the child widgets their normal font back, as
// buildControlPage does near its end.
QGroupBox* titledGroup(const QString& title, const QString& toolTip, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    group->setToolTip(toolTip);
    return group;
}

} // namespace

// Builds the widgets, lays them out, enters the text fields in textFields and connects the signals
// last. The texts given here are only a start; controlPopulateFields later replaces them with the
// values of a record. The page is created without a parent, so the caller has to place it in a
// window that will own it.
QWidget* Options3DPopUp::buildControlPage()
{
    auto* page = new QWidget;
    // Taken before a group turns bold, so that the labels and fields inside the groups can be set
    // back to it.
    QFont normal = page->font();

    auto* polygon = titledGroup(tr("Polygon Rendering"),
                                tr("The more polygons used to render 3D objects, the better the rendering quality, but "
                                   "the slower the drawing."),
                                page);
    conPolygonRenderLow = new QRadioButton(tr("Low Detail"), polygon);
    conPolygonRenderLow->setObjectName(QStringLiteral("conPolygonRenderLow"));
    conPolygonRenderHigh = new QRadioButton(tr("High Detail"), polygon);
    conPolygonRenderHigh->setObjectName(QStringLiteral("conPolygonRenderHigh"));
    // Checked while nothing is connected yet. A single button going from off to on sends one
    // report, not two, and a lone report reaching conPolygonRendering would leave its pairing one
    // step out for good.
    conPolygonRenderLow->setChecked(true);
    auto* polygonLayout = new QVBoxLayout(polygon);
    polygonLayout->addWidget(conPolygonRenderLow);
    polygonLayout->addWidget(conPolygonRenderHigh);

    auto* flying = titledGroup(
        tr("Flying Sensitivity"),
        tr("Increasing this number will increase the flying speed, but reduce sensitivity (0.0001 to 10000.0)."), page);
    conFlySensTextField = new QLineEdit(QStringLiteral("0.0200"), flying);
    conFlySensTextField->setObjectName(QStringLiteral("conFlySensTextField"));
    auto* flyingLayout = new QHBoxLayout(flying);
    flyingLayout->addWidget(conFlySensTextField);

    coordinateAxesGroup = titledGroup(tr("Coordinate Axes"), tr("Enabling this shows the coordinate axes."), page);
    conCoordinateAxesCheckBox = new QCheckBox(tr("Show coordinate axes."), coordinateAxesGroup);
    conCoordinateAxesCheckBox->setObjectName(QStringLiteral("conCoordinateAxesCheckBox"));
    auto* axesLayout = new QHBoxLayout(coordinateAxesGroup);
    axesLayout->addWidget(conCoordinateAxesCheckBox);

    auto* rear = titledGroup(tr("Rear Faces"),
                             tr("Enabling this paints red the back faces of objects. NB. this may slow the drawing."),
                             page);
    conRedRearFacesCheckBox = new QCheckBox(tr("Paint red the rear faces of objects."), rear);
    conRedRearFacesCheckBox->setObjectName(QStringLiteral("conRedRearFacesCheckBox"));
    auto* rearLayout = new QHBoxLayout(rear);
    rearLayout->addWidget(conRedRearFacesCheckBox);

    auto* clipping = titledGroup(
        tr("Clipping Planes"),
        tr("Data points lying outside of this range will be clipped, i.e. not shown (min. 0.0001 m)."), page);
    conClipNearTextField = new QLineEdit(QStringLiteral("0.0001"), clipping);
    conClipNearTextField->setObjectName(QStringLiteral("conClipNearTextField"));
    conClipFarTextField = new QLineEdit(QStringLiteral("100.0000"), clipping);
    conClipFarTextField->setObjectName(QStringLiteral("conClipFarTextField"));
    conNearSpinBoxUpArrow = controlArrow(clipping, "conNearSpinBoxUpArrow", true);
    conNearSpinBoxDownArrow = controlArrow(clipping, "conNearSpinBoxDownArrow", false);
    conFarSpinBoxUpArrow = controlArrow(clipping, "conFarSpinBoxUpArrow", true);
    conFarSpinBoxDownArrow = controlArrow(clipping, "conFarSpinBoxDownArrow", false);
    conClippingPlanesNearUnits = new QLabel(QStringLiteral("m"), clipping);
    conClippingPlanesNearUnits->setObjectName(QStringLiteral("conClippingPlanesNearUnits"));
    conClippingPlanesFarUnits = new QLabel(QStringLiteral("m"), clipping);
    conClippingPlanesFarUnits->setObjectName(QStringLiteral("conClippingPlanesFarUnits"));
    auto* step = new QGroupBox(tr("Step Size"), clipping);
    conStepSizeTextField = new QLineEdit(QStringLiteral("0.0300"), step);
    conStepSizeTextField->setObjectName(QStringLiteral("conStepSizeTextField"));
    conClippingPlanesStepUnits = new QLabel(QStringLiteral("mm"), step);
    conClippingPlanesStepUnits->setObjectName(QStringLiteral("conClippingPlanesStepUnits"));
    auto* stepLayout = new QHBoxLayout(step);
    stepLayout->setContentsMargins(6, 2, 6, 2);
    stepLayout->addWidget(conStepSizeTextField);
    stepLayout->addWidget(conClippingPlanesStepUnits);
    // The minimum is the field's preferred height plus 24 pixels, so a field of 22 pixels gives a
    // box of at least 46. The grid may not shrink the box below that, which keeps the field from
    // being squashed under the title.
    step->setMinimumHeight(conStepSizeTextField->sizeHint().height() + 24);
    conAutoUpdateCheckBox = new QCheckBox(clipping);
    conAutoUpdateCheckBox->setObjectName(QStringLiteral("conAutoUpdateCheckBox"));
    auto* clipGrid = new QGridLayout(clipping);
    // Lays out one clipping row: label in column 0, field in 1, the two arrows in 2 and the unit
    // in 3. Column 4 is left free for the step box and the auto update box.
    auto addRow = [clipping, clipGrid, normal](int row, const QString& label, QLineEdit* edit, QToolButton* upArrow,
                                               QToolButton* downArrow, QLabel* units) {
        auto* text = new QLabel(label, clipping);
        text->setFont(normal);
        clipGrid->addWidget(text, row, 0);
        clipGrid->addWidget(edit, row, 1);
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        arrows->addWidget(upArrow);
        arrows->addWidget(downArrow);
        clipGrid->addLayout(arrows, row, 2);
        clipGrid->addWidget(units, row, 3);
    };
    addRow(0, tr("Near"), conClipNearTextField, conNearSpinBoxUpArrow, conNearSpinBoxDownArrow,
           conClippingPlanesNearUnits);
    addRow(1, tr("Far"), conClipFarTextField, conFarSpinBoxUpArrow, conFarSpinBoxDownArrow, conClippingPlanesFarUnits);
    // The step box spans rows 0 and 1, since the one step serves both the near and the far arrows.
    clipGrid->addWidget(step, 0, 4, 2, 1, Qt::AlignTop);
    auto* autoRow = new QHBoxLayout;
    autoRow->addWidget(conAutoUpdateCheckBox);
    autoRow->addWidget(new QLabel(tr("Auto update"), clipping));
    autoRow->addStretch();
    clipGrid->addLayout(autoRow, 2, 4);

    auto* grid = new QGridLayout(page);
    grid->addWidget(clipping, 0, 0, 1, 2);
    grid->addWidget(polygon, 1, 0);
    grid->addWidget(flying, 1, 1);
    grid->addWidget(rear, 2, 0);
    grid->addWidget(coordinateAxesGroup, 2, 1);
    // Undoes the bold font inherited from the groups. Only the widgets named here are reset, so a
    // new field or button must be added to the list or it will come out bold.
    for (QWidget* w : {static_cast<QWidget*>(conPolygonRenderLow), static_cast<QWidget*>(conPolygonRenderHigh),
                       static_cast<QWidget*>(conFlySensTextField), static_cast<QWidget*>(conCoordinateAxesCheckBox),
                       static_cast<QWidget*>(conRedRearFacesCheckBox), static_cast<QWidget*>(conClipNearTextField),
                       static_cast<QWidget*>(conClipFarTextField), static_cast<QWidget*>(conStepSizeTextField)})
        w->setFont(normal);

    // The slots name a field by its index when they call changeField, applyField and showField, so
    // the entries are filled before any signal is connected.
    textFields[nearField] = conClipNearTextField;
    textFields[farField] = conClipFarTextField;
    textFields[stepField] = conStepSizeTextField;
    textFields[flyingField] = conFlySensTextField;

    // Each text field has two paths: textChanged goes to a slot that only notes the change, while
    // the function given to applyWhenFinished reads the field into the record. QLineEdit sends
    // textChanged for a text set by code as well as for typing.
    connect(conClipNearTextField, &QLineEdit::textChanged, this, &Options3DPopUp::conNearClippingChanged);
    applyWhenFinished(conClipNearTextField, [this] { conNearClippingApply(); });
    connect(conClipFarTextField, &QLineEdit::textChanged, this, &Options3DPopUp::conFarClippingChanged);
    applyWhenFinished(conClipFarTextField, [this] { conFarClippingApply(); });
    connect(conNearSpinBoxUpArrow, &QToolButton::clicked, this, &Options3DPopUp::conNearClippingSpinUp);
    connect(conNearSpinBoxDownArrow, &QToolButton::clicked, this, &Options3DPopUp::conNearClippingSpinDown);
    connect(conFarSpinBoxUpArrow, &QToolButton::clicked, this, &Options3DPopUp::conFarClippingSpinUp);
    connect(conFarSpinBoxDownArrow, &QToolButton::clicked, this, &Options3DPopUp::conFarClippingSpinDown);
    connect(conStepSizeTextField, &QLineEdit::textChanged, this, &Options3DPopUp::conStepSizeChange);
    applyWhenFinished(conStepSizeTextField, [this] { conStepSizeApply(); });
    connect(conFlySensTextField, &QLineEdit::textChanged, this, &Options3DPopUp::conFlyingSensChange);
    applyWhenFinished(conFlySensTextField, [this] { conFlyingSensApply(); });
    connect(conAutoUpdateCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::conAutoUpdateClipping);
    // Both radio buttons go to the same slot, and its pairing counts on that. With only one of
    // them connected, every second choice of the user would be passed over.
    connect(conPolygonRenderLow, &QRadioButton::toggled, this, &Options3DPopUp::conPolygonRendering);
    connect(conPolygonRenderHigh, &QRadioButton::toggled, this, &Options3DPopUp::conPolygonRendering);
    connect(conRedRearFacesCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::conRedRearFaces);
    connect(conCoordinateAxesCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::conCoordAxes);
    return page;
}

// ---- reading the fields ----

void Options3DPopUp::applyClipping(bool nearPlane)
{
    // Sends no controlContentsChanged itself. The callers do that, so that applying both planes in
    // a row leads to one notice and not two.
    if (!record)
        return;
    const TextField field = nearPlane ? nearField : farField;
    // Exact limits: a distance the guard's slack lets through could be
    // negative. A distance refused is said; the field shows the plane again.
    double value = 0;
    if (applyField(field, nearPlane ? "Near clipping plane" : "Far clipping plane", controlClipMin,
                   controlClipMax, value)) {
        if (nearPlane)
            record->setOglClassNearr(value);
        else
            record->setOglClassFarr(value);
    }
    // The distance is read back from the record, not taken from the typed text, so the field ends
    // up showing what the record really holds, both after an accepted value and after a refused
    // one.
    showField(field, controlLength(nearPlane ? record->getOglClassNearr() : record->getOglClassFarr()));
}

// The step has no setter: applyField is given the record's own member to write to. The field is
// then filled again from that member, so a typed text is replaced by its formatted form.
void Options3DPopUp::applyStepSize()
{
    if (!record)
        return;
    applyField(stepField, "Clipping step size", controlStepMin, controlStepMax, record->clippingStep);
    showField(stepField, controlLength(record->clippingStep));
}

// Here the value passes through a local variable, because the record takes the sensitivity by a
// setter. The setter is called only when applyField accepts the text; the field is refilled from
// the record in both cases.
void Options3DPopUp::applyFlyingSensitivity()
{
    if (!record)
        return;
    double value = 0;
    if (applyField(flyingField, "Flying sensitivity", controlFlyingMin, controlFlyingMax, value))
        record->setOglClassDeltaInc(value);
    showField(flyingField, controlFlying(record->getOglClassDeltaInc()));
}

// ---- slots ----

void Options3DPopUp::conNearClippingChanged(const QString&)
{
    trace("conNearClippingChanged");
    // Typing alone does not reach the record. The second argument is true for the fields that hold
    // a length and false for those that hold a plain number, such as the flying sensitivity.
    changeField(nearField, true);
}

void Options3DPopUp::conFarClippingChanged(const QString&)
{
    trace("conFarClippingChanged");
    changeField(farField, true);
}

void Options3DPopUp::conStepSizeChange(const QString&)
{
    trace("conStepSizeChange");
    changeField(stepField, true);
}

void Options3DPopUp::conFlyingSensChange(const QString&)
{
    trace("conFlyingSensChange");
    changeField(flyingField, false);
}

// Runs when the editing of the near field is finished. The notice goes out even when the text was
// refused, as applyClipping does not tell its caller the outcome.
void Options3DPopUp::conNearClippingApply()
{
    trace("conNearClippingApply");
    if (!record)
        return;
    applyClipping(true);
    record->controlContentsChanged(1);
}

void Options3DPopUp::conFarClippingApply()
{
    trace("conFarClippingApply");
    if (!record)
        return;
    applyClipping(false);
    record->controlContentsChanged(1);
}

// Sends no controlContentsChanged, unlike the two clipping slots: on this page the step is used
// only as the distance that the next click on an arrow moves a plane.
void Options3DPopUp::conStepSizeApply()
{
    trace("conStepSizeApply");
    applyStepSize();
}

void Options3DPopUp::conFlyingSensApply()
{
    trace("conFlyingSensApply");
    applyFlyingSensitivity();
}

void Options3DPopUp::conNearClippingSpinUp()
{
    conNearClippingSpin(true);
}

void Options3DPopUp::conNearClippingSpinDown()
{
    conNearClippingSpin(false);
}

void Options3DPopUp::conFarClippingSpinUp()
{
    conFarClippingSpin(true);
}

void Options3DPopUp::conFarClippingSpinDown()
{
    conFarClippingSpin(false);
}

namespace {

// One arrow step of a clipping field: the value read (also when the
// guard refuses it), moved by the step, never below the least distance.
double controlSteppedValue(QLineEdit* field, double step, bool up)
{
    // The start value counts if the guard writes nothing: a step up of 0.03 would then give 0.03.
    double value = 0;
    // The limits are as wide as they can be on both sides, so that a small or negative distance is
    // still read; the lower limit is enforced after the step instead.
    numberInputApplyGuard(field, true, &value, -controlClipMax, controlClipMax);
    value = up ? value + step : value - step;
    // A value of 0.002 with a step of 0.0015 would go down to 0.0005 and is raised to 0.001, so
    // repeated clicks downwards stop at the least distance and never reach zero or below.
    return std::max(value, controlClipMin);
}

} // namespace

// Steps from what the field shows, not from the record, so several clicks add up even while auto
// update is off. From 0.5 with a step of 0.03, two clicks up show 0.53 and then 0.56.
void Options3DPopUp::conNearClippingSpin(bool up)
{
    trace("conNearClippingSpin");
    if (!record)
        return;
    const double value = controlSteppedValue(conClipNearTextField, record->clippingStep, up);
    showField(nearField, controlLength(value));
    // Without auto update the new distance stays in the field, and the record gets it when the
    // field is next applied, by controlApply for example.
    if (conAutoUpdateCheckBox->isChecked()) {
        record->setOglClassNearr(value);
        record->controlContentsChanged(1);
    }
}

void Options3DPopUp::conFarClippingSpin(bool up)
{
    trace("conFarClippingSpin");
    if (!record)
        return;
    const double value = controlSteppedValue(conClipFarTextField, record->clippingStep, up);
    showField(farField, controlLength(value));
    if (conAutoUpdateCheckBox->isChecked()) {
        record->setOglClassFarr(value);
        record->controlContentsChanged(1);
    }
}

// Acts on switching off as well as on: both fields are read each time, so distances that were
// stepped while auto update was off enter the record as soon as the box is clicked.
void Options3DPopUp::conAutoUpdateClipping(bool)
{
    trace("conAutoUpdateClipping");
    if (!record)
        return;
    applyClipping(true);
    applyClipping(false);
    if (!quietUpdate)
        record->controlContentsChanged(1);
}

void Options3DPopUp::conPolygonRendering(bool)
{
    trace("conPolygonRendering");
    // The first report of a pair is only counted. Going from low to high detail, one button
    // reports off and the other on; the second report resets the flag and does the work, so the
    // window is told once per choice. The flag is shared by all windows of this class, and an odd
    // number of reports would reverse its meaning.
    if (polygonRenderingParity) {
        polygonRenderingParity = false;
        return;
    }
    polygonRenderingParity = true;
    if (!record)
        return;
    // Low detail means fast drawing. Only the low button needs to be asked, because the two
    // exclude each other.
    record->fastDrawing = conPolygonRenderLow->isChecked();
    if (!quietUpdate)
        record->controlContentsChanged(2);
}

// quietUpdate holds back the notice, not the write: a box set by code still brings the record into
// line. The polygon and axes slots work in the same way, each with its own number for
// controlContentsChanged.
void Options3DPopUp::conRedRearFaces(bool on)
{
    trace("conRedRearFaces");
    if (!record)
        return;
    record->redRearFaces = on;
    if (!quietUpdate)
        record->controlContentsChanged(3);
}

void Options3DPopUp::conCoordAxes(bool on)
{
    trace("conCoordAxes");
    if (!record)
        return;
    record->coordAxes = on;
    if (!quietUpdate)
        record->controlContentsChanged(4);
}

// ---- Apply, Restore Defaults, filling ----

void Options3DPopUp::controlApply()
{
    trace("controlApply");
    if (!record)
        return;
    // Each field is judged by itself, so a refused near distance does not keep the far distance,
    // the step or the sensitivity from being stored. One notice follows after all four.
    applyClipping(true);
    applyClipping(false);
    applyStepSize();
    applyFlyingSensitivity();
    record->controlContentsChanged(1);
}

// Writes the defaults to the record first and then fills the widgets from it. In that order, the
// slots set off by the widgets write back the values that are already there.
void Options3DPopUp::controlDefaults()
{
    trace("controlDefaults");
    if (!record)
        return;
    record->setOglClassNearr(record->defaultNear);
    record->setOglClassFarr(record->defaultFar);
    record->clippingStep = record->defaultClippingStep;
    record->fastDrawing = record->defaultFastDrawing;
    record->setOglClassDeltaInc(record->defaultFlyingSensitivity);
    record->redRearFaces = record->defaultRedRearFaces;
    record->coordAxes = record->defaultCoordAxes;

    // The former state is kept and put back, so this may be called from within a section that is
    // already quiet.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    showField(nearField, controlLength(record->getOglClassNearr()));
    showField(farField, controlLength(record->getOglClassFarr()));
    showField(stepField, controlLength(record->clippingStep));
    // A copy is needed because checking a button runs conPolygonRendering, which writes
    // fastDrawing in the record. The copy is written back after the buttons have settled.
    const bool fast = record->fastDrawing;
    (fast ? conPolygonRenderLow : conPolygonRenderHigh)->setChecked(true);
    record->fastDrawing = fast;
    showField(flyingField, controlFlying(record->getOglClassDeltaInc()));
    conRedRearFacesCheckBox->setChecked(record->redRearFaces);
    conCoordinateAxesCheckBox->setChecked(record->coordAxes);
    quietUpdate = quiet;
    // One notice stands for all the settings, sent with 0 where the single slots send 1 to 4. It
    // goes out after the quiet section and does not depend on quietUpdate.
    record->controlContentsChanged(0);
}

// Fills the page from the given options; null leaves the page as it is. The set methods limit what
// is shown, so a stored value outside the limits appears as the nearest allowed one. The result is
// 0 in both cases.
int Options3DPopUp::controlPopulateFields(Options3D* options)
{
    trace("controlPopulateFields");
    if (!options)
        return 0;
    // Keeps the slots from sending a notice for each widget that is filled. It is set to false at
    // the end whatever it was before, so do not call this from inside another quiet section.
    quietUpdate = true;
    setConNearClipping(options->getOglClassNearr());
    setConFarClipping(options->getOglClassFarr());
    setConClippingStep(options->clippingStep);
    setFastDrawing(options->fastDrawing ? 1 : 0);
    setDeltaInc(options->getOglClassDeltaInc());
    setEnableBackFace(options->redRearFaces);
    setAxesOn(options->coordAxes);
    // Disabling the group also disables the check box in it; the box still shows the stored
    // setting.
    coordinateAxesGroup->setEnabled(!options->singleView);
    quietUpdate = false;
    refreshUnitLabels();
    return 0;
}

// ---- display operations ----

void Options3DPopUp::setConNearClipping(double nearDistance)
{
    trace("setConNearClipping");
    // Only the display is limited here; the record is not written. A distance of 0.0005 is shown
    // as 0.001, and the field has to be applied before the record takes that over.
    const double shown = clampAndReport(nearDistance, controlClipMin, controlClipMax, "Near clipping");
    showField(nearField, controlLength(shown));
}

void Options3DPopUp::setConFarClipping(double farDistance)
{
    trace("setConFarClipping");
    const double shown = clampAndReport(farDistance, controlClipMin, controlClipMax, "Far clipping");
    showField(farField, controlLength(shown));
}

void Options3DPopUp::setConClippingStep(double step)
{
    trace("setConClippingStep");
    const double shown = clampAndReport(step, controlStepMin, controlStepMax, "Clipping step size");
    showField(stepField, controlLength(shown));
}

void Options3DPopUp::setDeltaInc(double delta)
{
    trace("setDeltaInc");
    const double shown = clampAndReport(delta, controlFlyingMin, controlFlyingMax, "Flying sensitivity");
    showField(flyingField, controlFlying(shown));
}

void Options3DPopUp::setFastDrawing(int fast)
{
    trace("setFastDrawing");
    // Saved and restored, since controlPopulateFields calls this while it is already quiet; a
    // plain false at the end would let the widgets filled after it send notices.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    // Both buttons report a change; a change that does not happen must not
    // leave the pairing of their reports half done.
    const bool wasLow = conPolygonRenderLow->isChecked();
    (fast ? conPolygonRenderLow : conPolygonRenderHigh)->setChecked(true);
    // When the wanted button was already checked, Qt sends no report, so conPolygonRendering does
    // not run and the record is written here. With low checked and fast 1 this line does the work;
    // with low checked and fast 0 the pair of reports does.
    if (wasLow == (fast != 0) && record)
        record->fastDrawing = fast != 0;
    quietUpdate = quiet;
}

void Options3DPopUp::setEnableBackFace(bool on)
{
    trace("setEnableBackFace");
    setCheckedQuietly(conRedRearFacesCheckBox, on);
}

void Options3DPopUp::setAxesOn(bool on)
{
    trace("setAxesOn");
    setCheckedQuietly(conCoordinateAxesCheckBox, on);
}
