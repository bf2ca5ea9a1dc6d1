/*
 * Asks for the settings of a slice through point data in one modal dialog that is kept between
 * prompts. cloudSlicerPromptBox fills the fields from the caller's record, the standard part
 * before the advanced part, runs the dialog and reads the fields back only after acceptance.
 * Process accepts only what validateInputs passes, and the reading methods count on that, since
 * they report no bad field themselves. Each of the two directions is held in three radios, three
 * text fields and an active flag, which setNormalVectorRadios and setSlicePlaneVectorRadios change
 * together.
 */
#include "dialogs/CloudSlicerPopUp.h"

#include "dialogs/DirectoryChooser.h"
#include "math/Trace.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <new>
#include <string>

// Direction codes 0, 1 and 2 stand for the X, Y and Z axis, so code 2 goes with the normal (0, 0,
// 1) and code 0 with the in-plane direction (1, 0, 0). The same numbers stand again in
// setStandardDefaults and setAdvancedDefaults; a default changed here has to be changed there too.
void CloudSlicerParameters::reset()
{
    centre = Vector3d(0, 0, 0);
    normalCode = 2;
    normal = Vector3d(0, 0, 1);
    planarAxisCode = 0;
    planarAxis = Vector3d(1, 0, 0);
    rotate90 = false;
    thickness = 0.04;
    width = 100.0;
    depth = 100.0;
    rangeClipNear = 50;
    rangeClipFar = 25000;
    intensityClipLow = 20;
    intensityClipHigh = 32768;
    removeNoise = true;
    exportToFileOn = true;
    fileName = "slice.asc";
    directory.clear();
    export2DPlaneOn = false;
    grainSize = 0.02;
}

namespace {

// The fields without a natural limit use this bound, with a minus sign for centres and directions,
// which may be negative.
constexpr double slicerUnbounded = 1e100;
// The messages in validateInputs spell out this limit and the grain limit below as text, so a
// change here needs a change there.
constexpr double slicerSizeMinimum = 0.001;
constexpr double slicerGrainMinimum = 0.0001;

// The dialog's height in the standard view, measured once per run.
int slicerCompactHeight = 0;

// The pointer turns null when the dialog is destroyed, so the next prompt builds a new one. It
// does not own the dialog; the parent window does.
QPointer<CloudSlicerPopUp>& theCloudSlicerPopUp()
{
    static QPointer<CloudSlicerPopUp> popUp;
    return popUp;
}

// The text form that goes into length fields. readSlicerField reads it back with isLength true, so
// fields filled here must be read as lengths.
QString slicerLength(double metres) { return QString::fromLatin1(formatLength(metres, false)); }
// Directions carry no unit and get six decimals, so a component of 1/3 shows as 0.333333.
QString slicerFixed(double value) { return QString::asprintf("%.6f", value); }

// A field read as the table of limits says: false when the guard refuses
// its text or the value lies outside the limits (the limits pass); errors
// gets the guard's error letters.
bool readSlicerField(QLineEdit* field, bool isLength, double lower, double& value, std::string* errors = nullptr)
{
    // slicerValue passes this number on even when the read fails, so it needs a defined start.
    value = 0.0;
    // The range is tested once more after the guard has accepted the text. An answer of 0 from the
    // guard is not enough when the number lies outside the limits.
    return numberInputApplyGuard(field, isLength, &value, lower, slicerUnbounded, NumberGuardLimits::Exact,
               currentNumberGuardSettings(), errors)
        == 0
        && value >= lower && value <= slicerUnbounded;
}

// A clipping limit is kept as an int: a number past the largest int would
// not convert at all.
bool fitsCount(double value) { return value <= 2147483647.0; }

// Drops the verdict of readSlicerField, so a bad field cannot be told from a good one here. Use it
// only once validateInputs has passed the field.
double slicerValue(QLineEdit* field, bool isLength, double lower)
{
    double value = 0.0;
    readSlicerField(field, isLength, lower, value);
    return value;
}

// Draws 2 x 2 dots in staggered rows. The rows lie at y = 2, 7, 12, 17 and 22; even rows start at
// x = 2 and odd ones at 2 + 1 * 2 = 4, which shifts every second row by two pixels.
QPixmap noisePicture()
{
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 100, 0));
    for (int y = 2; y < 24; y += 5)
        for (int x = 2 + (y % 2) * 2; x < 24; x += 5)
            painter.drawRect(x, y, 2, 2);
    return picture;
}

QFrame* separatorLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Creates all widgets of both views at once and notes the advanced ones in advancedWidgets, so
// that showAdvanced only has to show or hide that list. A widget added to the advanced view must
// be put in the list, or it stays visible in the standard view.
CloudSlicerPopUp::CloudSlicerPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "CloudSlicerPopUp"));
    setModal(modal);
    setWindowTitle(tr("Points Data Slicing"));
    auto* layout = new QVBoxLayout(this);

    sliceSizeGroupBox = new QGroupBox(tr("Slice Size and Orientation"), this);
    sliceSizeGroupBox->setObjectName(QStringLiteral("sliceSizeGroupBox"));
    layout->addWidget(sliceSizeGroupBox);
    auto* box = new QVBoxLayout(sliceSizeGroupBox);

    // Helpers like this one set the object name and tooltip in one place. The parent given here
    // owns the field.
    const auto field = [](QWidget* parent, const char* objectName, const char* text, const QString& tip) {
        auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
        edit->setObjectName(QString::fromLatin1(objectName));
        edit->setToolTip(tip);
        return edit;
    };
    // "(", x, ",", y, ",", z, ")" with the punctuation kept for hiding.
    const auto vectorRow = [this](QWidget* parent, QLineEdit* x, QLineEdit* y, QLineEdit* z, bool advanced) {
        // Brackets and commas are separate labels. For an advanced row they join the list along
        // with the fields, otherwise the standard view would show bare punctuation.
        auto* row = new QHBoxLayout;
        const char* const marks[4] = { "(", ",", ",", ")" };
        QLineEdit* fields[3] = { x, y, z };
        for (int i = 0; i < 4; ++i) {
            auto* mark = new QLabel(QString::fromLatin1(marks[i]), parent);
            row->addWidget(mark);
            if (advanced)
                advancedWidgets.push_back(mark);
            if (i < 3) {
                row->addWidget(fields[i]);
                if (advanced)
                    advancedWidgets.push_back(fields[i]);
            }
        }
        return row;
    };
    // All six direction radios share one parent. Qt's automatic exclusivity would treat them as a
    // single group, so choosing a normal would clear the in-plane choice, and a typed direction
    // could not leave a whole set unchecked.
    const auto radio = [](QWidget* parent, const char* objectName, const char* text, const QString& tip) {
        auto* button = new QRadioButton(QString::fromLatin1(text), parent);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setToolTip(tip);
        // Not exclusive: the dialog checks and unchecks the radios itself.
        button->setAutoExclusive(false);
        return button;
    };

    QWidget* g = sliceSizeGroupBox;
    const QString centreTip = tr("The position of the centre of the slicing plane.");
    centreXLineEdit = field(g, "centreXLineEdit", "0.0000", centreTip);
    centreYLineEdit = field(g, "centreYLineEdit", "0.0000", centreTip);
    centreZLineEdit = field(g, "centreZLineEdit", "0.0000", centreTip);
    auto* centreRow = new QHBoxLayout;
    auto* centreLabel = new QLabel(tr("Slice centre point:"), g);
    centreLabel->setToolTip(centreTip);
    centreRow->addWidget(centreLabel);
    centreRow->addLayout(vectorRow(g, centreXLineEdit, centreYLineEdit, centreZLineEdit, false));
    centreUnits = new QLabel(QStringLiteral("m"), g);
    centreUnits->setObjectName(QStringLiteral("centreUnits"));
    centreRow->addWidget(centreUnits);
    pickPushButton = new QPushButton(tr("Pick"), g);
    pickPushButton->setObjectName(QStringLiteral("pickPushButton"));
    pickPushButton->setToolTip(
        tr("Pick the centre directly from the 3D Modelling Window. (Select with left mouse button.)"));
    pickPushButton->setEnabled(false);
    pickPushButton->hide();
    pickPushButton->setAutoDefault(false);
    centreRow->addWidget(pickPushButton);
    box->addLayout(centreRow);
    box->addWidget(separatorLine(g));

    const QString normalTip = tr("The direction of the vector normal to the slice. (Z-axis by default.)");
    auto* normalRow = new QHBoxLayout;
    auto* normalLabel = new QLabel(tr("Normal Direction:"), g);
    normalLabel->setToolTip(normalTip);
    normalRow->addWidget(normalLabel);
    normalXRadioButton = radio(g, "normalXRadioButton", "X", normalTip);
    normalYRadioButton = radio(g, "normalYRadioButton", "Y", normalTip);
    normalZRadioButton = radio(g, "normalZRadioButton", "Z", normalTip);
    // Agrees with the text "1.0000" that the Z field of the normal gets below, so radios and
    // fields start out telling the same direction.
    normalZRadioButton->setChecked(true);
    // These radios are not added to advancedWidgets: the standard view offers the three axes as
    // normals, and only the advanced view lets the user type another direction.
    for (QRadioButton* b : { normalXRadioButton, normalYRadioButton, normalZRadioButton })
        normalRow->addWidget(b);
    box->addLayout(normalRow);
    normalXLineEdit = field(g, "normalXLineEdit", "0.0000", normalTip);
    normalYLineEdit = field(g, "normalYLineEdit", "0.0000", normalTip);
    normalZLineEdit = field(g, "normalZLineEdit", "1.0000", normalTip);
    box->addLayout(vectorRow(g, normalXLineEdit, normalYLineEdit, normalZLineEdit, true));

    const QString planarTip = tr("The direction of a vector in the slicing plane. (X-axis by default.)");
    auto* planarRow = new QHBoxLayout;
    auto* planarLabel = new QLabel(tr("Slice Plane Direction:"), g);
    planarLabel->setToolTip(planarTip);
    planarRow->addWidget(planarLabel);
    advancedWidgets.push_back(planarLabel);
    planarAxisXRadioButton = radio(g, "planarAxisXRadioButton", "X", planarTip);
    planarAxisYRadioButton = radio(g, "planarAxisYRadioButton", "Y", planarTip);
    planarAxisZRadioButton = radio(g, "planarAxisZRadioButton", "Z", planarTip);
    planarAxisXRadioButton->setChecked(true);
    for (QRadioButton* b : { planarAxisXRadioButton, planarAxisYRadioButton, planarAxisZRadioButton }) {
        planarRow->addWidget(b);
        advancedWidgets.push_back(b);
    }
    box->addLayout(planarRow);
    planarAxisXLineEdit = field(g, "planarAxisXLineEdit", "1.0000", planarTip);
    planarAxisYLineEdit = field(g, "planarAxisYLineEdit", "0.0000", planarTip);
    planarAxisZLineEdit = field(g, "planarAxisZLineEdit", "0.0000", planarTip);
    box->addLayout(vectorRow(g, planarAxisXLineEdit, planarAxisYLineEdit, planarAxisZLineEdit, true));
    rotate90CheckBox = new QCheckBox(tr("Rotate orthogonal axes by 90 degrees."), g);
    rotate90CheckBox->setObjectName(QStringLiteral("rotate90CheckBox"));
    rotate90CheckBox->setToolTip(tr("Check box to rotate the orthogonal axes 90 degrees about the normal vector."));
    box->addWidget(rotate90CheckBox);
    advancedWidgets.push_back(rotate90CheckBox);
    box->addWidget(separatorLine(g));

    // Puts label, field and unit in one row. The captures by reference are fine because the helper
    // is called only while the constructor runs.
    const auto lengthRow = [&](const QString& label, QLineEdit* edit, const QString& tip, bool advanced) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(label, g);
        text->setToolTip(tip);
        auto* units = new QLabel(QStringLiteral("m"), g);
        row->addWidget(text);
        row->addWidget(edit);
        row->addWidget(units);
        box->addLayout(row);
        if (advanced)
            advancedWidgets.insert(advancedWidgets.end(), { text, edit, units });
    };
    const QString thicknessTip = tr("The thickness of the slice. (0.0400 m by default.)");
    thicknessLineEdit = field(g, "thicknessLineEdit", "0.0400", thicknessTip);
    // Thickness stays in the standard view; width and depth below pass true and appear only in the
    // advanced one.
    lengthRow(tr("Slice thickness:"), thicknessLineEdit, thicknessTip, false);
    const QString widthTip = tr("The width of the slice. (100.0000 m by default.)");
    widthLineEdit = field(g, "widthLineEdit", "100.0000", widthTip);
    lengthRow(tr("Full slice width:"), widthLineEdit, widthTip, true);
    const QString depthTip = tr("The depth of the slice. (100.0000 m by default.)");
    depthLineEdit = field(g, "depthLineEdit", "100.0000", depthTip);
    lengthRow(tr("Full slice depth:"), depthLineEdit, depthTip, true);

    filtersGroupBox = new QGroupBox(tr("Pre-slice Filters"), this);
    filtersGroupBox->setToolTip(tr("Clipping of data points BEFORE generating the slice."));
    // Listing the group box alone is enough, since hiding a parent hides the clipping fields and
    // the noise box inside it.
    advancedWidgets.push_back(filtersGroupBox);
    layout->addWidget(filtersGroupBox);
    auto* filters = new QGridLayout(filtersGroupBox);
    // The first field goes in the upper row and the second in the lower one: Near above Far for
    // the range, High above Low for the intensity. Both field pointers are members set through
    // references, so the caller has them once the call returns.
    const auto clipBox = [&](const QString& title, const char* objectName, const QString& first,
                             QLineEdit*& firstField, const char* firstName, const char* firstText,
                             const QString& firstTip, const QString& second, QLineEdit*& secondField,
                             const char* secondName, const char* secondText, const QString& secondTip) {
        auto* group = new QGroupBox(title, filtersGroupBox);
        group->setObjectName(QString::fromLatin1(objectName));
        auto* grid = new QGridLayout(group);
        firstField = field(group, firstName, firstText, firstTip);
        secondField = field(group, secondName, secondText, secondTip);
        grid->addWidget(new QLabel(first, group), 0, 0);
        grid->addWidget(firstField, 0, 1);
        grid->addWidget(new QLabel(tr("counts"), group), 0, 2);
        grid->addWidget(new QLabel(second, group), 1, 0);
        grid->addWidget(secondField, 1, 1);
        grid->addWidget(new QLabel(tr("counts"), group), 1, 2);
        return group;
    };
    ranclipbox = clipBox(tr("Range Clipping"), "ranclipbox", tr("Near"), ranClipNearTextField, "ranClipNearTextField",
                         "50", tr("Data points closer than this range will be clipped."), tr("Far"),
                         ranClipFarTextField, "ranClipFarTextField", "25000",
                         tr("Data points beyond this range will be clipped."));
    intclipbox = clipBox(tr("Intensity Clipping"), "intclipbox", tr("High"), intClipHighTextField,
                         "intClipHighTextField", "32768",
                         tr("Data points with intensities above this value will be clipped."), tr("Low"),
                         intClipLowTextField, "intClipLowTextField", "20",
                         tr("Data points with intensities below this value will be clipped."));
    filters->addWidget(ranclipbox, 0, 0);
    filters->addWidget(intclipbox, 0, 1);
    removeNoiseCheckBox = new QCheckBox(tr("Remove Noise (Mask Mixed Pixels)"), filtersGroupBox);
    removeNoiseCheckBox->setObjectName(QStringLiteral("removeNoiseCheckBox"));
    removeNoiseCheckBox->setToolTip(tr("Removes noise by using the Mask Mixed Pixels filter."));
    removeNoiseCheckBox->setChecked(true);
    auto* noiseLabel = new QLabel(filtersGroupBox);
    noiseLabel->setPixmap(noisePicture());
    noiseLabel->setFixedSize(24, 24);
    // Scales the picture to the fixed 24 x 24 label, so another picture size would still fit.
    noiseLabel->setScaledContents(true);
    filters->addWidget(removeNoiseCheckBox, 1, 0);
    filters->addWidget(noiseLabel, 1, 1);

    auto* grainRow = new QHBoxLayout;
    const QString grainTip = tr("The point-to-point grain size of the finished slice. (0.0200 m by default.)");
    auto* grainLabel = new QLabel(tr("Post-slice Grain Size:"), this);
    grainLabel->setToolTip(grainTip);
    grainLineEdit = field(this, "grainLineEdit", "0.0200", grainTip);
    grainRow->addWidget(grainLabel);
    grainRow->addWidget(grainLineEdit);
    grainRow->addWidget(new QLabel(QStringLiteral("m"), this));
    layout->addLayout(grainRow);
    layout->addWidget(separatorLine(this));

    exportToFileCheckBox = new QCheckBox(tr("Export output to file (do not create new 3D Modelling Window)."), this);
    exportToFileCheckBox->setObjectName(QStringLiteral("exportToFileCheckBox"));
    exportToFileCheckBox->setToolTip(tr("Check box to export to file"));
    exportToFileCheckBox->setChecked(true);
    layout->addWidget(exportToFileCheckBox);
    exportGroupBox = new QGroupBox(tr("Export to File"), this);
    exportGroupBox->setObjectName(QStringLiteral("exportGroupBox"));
    layout->addWidget(exportGroupBox);
    auto* exportGrid = new QGridLayout(exportGroupBox);
    export2DPlaneCheckBox = new QCheckBox(tr("Export points in 2D plane of slice."), exportGroupBox);
    export2DPlaneCheckBox->setObjectName(QStringLiteral("export2DPlaneCheckBox"));
    export2DPlaneCheckBox->setToolTip(tr("Enable to leave the points in the slice's 2D plane.\nDisable to transform "
                                         "the points back to the same 3D frame as the original source."));
    exportGrid->addWidget(export2DPlaneCheckBox, 0, 0, 1, 3);
    exportGrid->addWidget(new QLabel(tr("Filename:"), exportGroupBox), 1, 0);
    filenamesLineEdit = field(exportGroupBox, "filenamesLineEdit", "slice.asc", QString());
    markTextInput(filenamesLineEdit);
    exportGrid->addWidget(filenamesLineEdit, 1, 1, 1, 2);
    exportGrid->addWidget(new QLabel(tr("Directory:"), exportGroupBox), 2, 0);
    directoryLineEdit = field(exportGroupBox, "directoryLineEdit", ".", QString());
    markTextInput(directoryLineEdit);
    exportGrid->addWidget(directoryLineEdit, 2, 1);
    browseExportPushButton = new QPushButton(tr("Browse ..."), exportGroupBox);
    browseExportPushButton->setObjectName(QStringLiteral("browseExportPushButton"));
    browseExportPushButton->setAutoDefault(false);
    exportGrid->addWidget(browseExportPushButton, 2, 2);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [this, buttons](const QString& text, const char* objectName, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setToolTip(tip);
        // An autoDefault button would be pressed by Return in a text field. Return is meant to
        // apply the field, not to start the slicing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttonProcess = button(tr("Process"), "buttonProcess", tr("Slice the data."));
    buttonAdvanced = button(tr("Advanced"), "buttonAdvanced", tr("Show advanced options."));
    buttonDefaults = button(tr("Restore Defaults"), "buttonDefaults", tr("Show default values."));
    buttonCancel = button(tr("Cancel"), "buttonCancel", tr("Cancel slicing."));

    // Tab follows this list, not the order in which the widgets were created. Hidden or disabled
    // widgets may stand in it, because Qt skips them.
    QWidget* order[] = { centreXLineEdit, centreYLineEdit, centreZLineEdit, pickPushButton, normalXRadioButton,
                         normalYRadioButton, normalZRadioButton, normalXLineEdit, normalYLineEdit, normalZLineEdit,
                         planarAxisXRadioButton, planarAxisYRadioButton, planarAxisZRadioButton,
                         planarAxisXLineEdit, planarAxisYLineEdit, planarAxisZLineEdit, rotate90CheckBox,
                         thicknessLineEdit, widthLineEdit, depthLineEdit, ranClipNearTextField, ranClipFarTextField,
                         intClipLowTextField, intClipHighTextField, removeNoiseCheckBox, grainLineEdit,
                         exportToFileCheckBox, export2DPlaneCheckBox, filenamesLineEdit, directoryLineEdit,
                         browseExportPushButton, buttonProcess, buttonAdvanced, buttonDefaults, buttonCancel };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The numeric fields are judged key by key: lengths in the current
    // units, directions and counts as plain numbers.
    for (QLineEdit* length : { centreXLineEdit, centreYLineEdit, centreZLineEdit, thicknessLineEdit, widthLineEdit,
             depthLineEdit, grainLineEdit })
        guardNumberInput(length, true);
    // The false marks plain numbers: directions and counts carry no unit, so the current length
    // unit must not act on them.
    for (QLineEdit* number : { normalXLineEdit, normalYLineEdit, normalZLineEdit, planarAxisXLineEdit,
             planarAxisYLineEdit, planarAxisZLineEdit, ranClipNearTextField, ranClipFarTextField,
             intClipLowTextField, intClipHighTextField })
        guardNumberInput(number, false);

    using C = CloudSlicerPopUp;
    // A number field is applied on Return and when it is left after typing
    // (Tab, a click elsewhere), or refused saying why.
    connect(normalYRadioButton, &QRadioButton::clicked, this, &C::normalY);
    // The radios are connected through clicked, which setChecked does not send. The radio methods
    // can therefore check and uncheck buttons without being called again by their own changes.
    connect(normalXRadioButton, &QRadioButton::clicked, this, &C::normalX);
    connect(buttonAdvanced, &QPushButton::clicked, this, &C::advancedButton);
    connect(buttonDefaults, &QPushButton::clicked, this, &C::defaultsButton);
    // Connected to pressed, not clicked, so the chooser opens while the mouse button is still
    // down. exportBrowseDirectory has to raise the button again afterwards.
    connect(browseExportPushButton, &QPushButton::pressed, this, &C::exportBrowseDirectory);
    connect(directoryLineEdit, &QLineEdit::returnPressed, this, &C::exportDirectoryApply);
    connect(filenamesLineEdit, &QLineEdit::returnPressed, this, &C::exportFilenameApply);
    applyWhenFinished(grainLineEdit, [this] { grainSizeApply(); });
    applyWhenFinished(depthLineEdit, [this] { depthApply(); });
    applyWhenFinished(intClipHighTextField, [this] { intHighApply(); });
    applyWhenFinished(intClipLowTextField, [this] { intLowApply(); });
    connect(pickPushButton, &QPushButton::clicked, this, &C::pickButton);
    connect(buttonCancel, &QPushButton::clicked, this, &C::cancelButton);
    applyWhenFinished(centreXLineEdit, [this] { centreXApply(); });
    applyWhenFinished(centreYLineEdit, [this] { centreYApply(); });
    applyWhenFinished(centreZLineEdit, [this] { centreZApply(); });
    applyWhenFinished(normalXLineEdit, [this] { normalXApply(); });
    applyWhenFinished(normalYLineEdit, [this] { normalYApply(); });
    connect(normalZRadioButton, &QRadioButton::clicked, this, &C::normalZ);
    applyWhenFinished(normalZLineEdit, [this] { normalZApply(); });
    connect(planarAxisXRadioButton, &QRadioButton::clicked, this, &C::planarX);
    applyWhenFinished(planarAxisXLineEdit, [this] { planarXApply(); });
    connect(planarAxisYRadioButton, &QRadioButton::clicked, this, &C::planarY);
    applyWhenFinished(planarAxisYLineEdit, [this] { planarYApply(); });
    connect(planarAxisZRadioButton, &QRadioButton::clicked, this, &C::planarZ);
    applyWhenFinished(planarAxisZLineEdit, [this] { planarZApply(); });
    connect(buttonProcess, &QPushButton::clicked, this, &C::processButton);
    applyWhenFinished(ranClipFarTextField, [this] { rangeFarApply(); });
    applyWhenFinished(ranClipNearTextField, [this] { rangeNearApply(); });
    connect(removeNoiseCheckBox, &QCheckBox::clicked, this, &C::removeNoiseToggle);
    applyWhenFinished(thicknessLineEdit, [this] { thicknessApply(); });
    connect(export2DPlaneCheckBox, &QCheckBox::clicked, this, &C::export2DPlane);
    connect(rotate90CheckBox, &QCheckBox::clicked, this, &C::rotateOrthogonalAxes);
    applyWhenFinished(widthLineEdit, [this] { widthApply(); });
    // As clicked is sent only for the user's own clicks, code that sets this box must also set the
    // enabled state of exportGroupBox, as populateStandard and setStandardDefaults do.
    connect(exportToFileCheckBox, &QCheckBox::clicked, this, &C::exportToFile);
}

CloudSlicerPopUp::~CloudSlicerPopUp() = default;

// Makes radios, flag and text fields agree on one normal. Codes 0 to 2 choose an axis, and -1
// means a typed direction, which clears the radios and leaves the texts alone. Another code is
// logged and leaves no radio checked. Choosing an axis also resets the in-plane direction, so a
// caller that wants a particular one must set it afterwards.
void CloudSlicerPopUp::setNormalVectorRadios(int code)
{
    // Since the radios are not exclusive, the old choice has to be cleared by hand before a new
    // one is checked.
    for (QRadioButton* b : { normalXRadioButton, normalYRadioButton, normalZRadioButton })
        b->setChecked(false);
    if (code < -1 || code > 2) {
        logStream() << "CloudSlicerPopUp::setNormalVectorRadios ==> invalid code " << code << std::endl;
        return;
    }
    normalRadiosActive = code != -1;
    if (code == -1)
        return;
    static const char* const texts[3][3] = { { "1.0000", "0.0000", "0.0000" },
                                             { "0.0000", "1.0000", "0.0000" },
                                             { "0.0000", "0.0000", "1.0000" } };
    QRadioButton* radios[3] = { normalXRadioButton, normalYRadioButton, normalZRadioButton };
    // Also restores a radio the user clicked while it was already checked: a radio that is not
    // exclusive is switched off by such a click.
    radios[code]->setChecked(true);
    normalXLineEdit->setText(QString::fromLatin1(texts[code][0]));
    normalYLineEdit->setText(QString::fromLatin1(texts[code][1]));
    normalZLineEdit->setText(QString::fromLatin1(texts[code][2]));
    // Picks an in-plane axis that differs from the normal: X for a Z normal, Z for an X or Y
    // normal. It has to follow the new normal radio's setChecked, because the called method
    // compares its code with the normal radios.
    setSlicePlaneVectorRadios(code == 2 ? 0 : 2);
}

// The counterpart of setNormalVectorRadios for the in-plane direction, with the same codes, but it
// turns down the axis that is checked as the normal. With a typed normal no normal radio is
// checked, so any axis gets through here and validateInputs has to find a parallel pair.
void CloudSlicerPopUp::setSlicePlaneVectorRadios(int code)
{
    QRadioButton* normals[3] = { normalXRadioButton, normalYRadioButton, normalZRadioButton };
    QRadioButton* radios[3] = { planarAxisXRadioButton, planarAxisYRadioButton, planarAxisZRadioButton };
    if (code >= 0 && code <= 2 && normals[code]->isChecked()) {
        // The in-plane direction cannot lie along the normal: the click that
        // checked this radio is taken back, the earlier choice stands.
        if (radios[code]->isChecked() && planarRadiosActive) {
            // With a Z normal and X in the plane, a click on the in-plane Z radio arrives here
            // with X and Z both checked. Unchecking Z leaves X, planarAxisCodeShown answers 0, and
            // the flag stays on.
            radios[code]->setChecked(false);
            const int shown = planarAxisCodeShown();
            if (shown == code || shown < 0)
                planarRadiosActive = false;
        }
        return;
    }
    for (QRadioButton* b : radios)
        b->setChecked(false);
    if (code < -1 || code > 2) {
        logStream() << "CloudSlicerPopUp::setSlicePlaneVectorRadios ==> invalid code " << code << std::endl;
        return;
    }
    // A typed direction (-1) leaves here with the radios cleared and the flag off, so
    // planarAxisCodeShown answers -1 and the typed texts count.
    planarRadiosActive = code != -1;
    if (code == -1)
        return;
    static const char* const texts[3][3] = { { "1.0000", "0.0000", "0.0000" },
                                             { "0.0000", "1.0000", "0.0000" },
                                             { "0.0000", "0.0000", "1.0000" } };
    radios[code]->setChecked(true);
    planarAxisXLineEdit->setText(QString::fromLatin1(texts[code][0]));
    planarAxisYLineEdit->setText(QString::fromLatin1(texts[code][1]));
    planarAxisZLineEdit->setText(QString::fromLatin1(texts[code][2]));
}

// The Z radio is not a parameter: 2 is the answer whenever neither X nor Y is checked, even if Z
// is not checked either. A caller for whom no radio may be checked has to test for that first, as
// planarAxisCodeShown does.
int CloudSlicerPopUp::codeOfRadios(bool active, QRadioButton* x, QRadioButton* y) const
{
    if (!active)
        return -1;
    return x->isChecked() ? 0 : y->isChecked() ? 1 : 2;
}

int CloudSlicerPopUp::normalCodeShown() const
{
    return codeOfRadios(normalRadiosActive, normalXRadioButton, normalYRadioButton);
}

int CloudSlicerPopUp::planarAxisCodeShown() const
{
    // setSlicePlaneVectorRadios asks for the code right after unchecking a radio, with the flag
    // still on. If that was the last one checked, codeOfRadios would answer 2 for Z, so the empty
    // case is caught here and gives -1.
    if (planarRadiosActive && !planarAxisXRadioButton->isChecked() && !planarAxisYRadioButton->isChecked()
        && !planarAxisZRadioButton->isChecked())
        return -1;
    return codeOfRadios(planarRadiosActive, planarAxisXRadioButton, planarAxisYRadioButton);
}

// Switches between the standard and the advanced view and fits the height. The widgets are shown
// or hidden first, because adjustSize works from what is visible.
void CloudSlicerPopUp::showAdvanced(bool on)
{
    for (QWidget* w : advancedWidgets)
        w->setVisible(on);
    // Measured on the first call only, with whichever view that call asked for. The value is the
    // standard height as long as the first call has on false. Later calls, also those for a
    // rebuilt dialog, reuse it.
    if (slicerCompactHeight == 0) {
        adjustSize();
        slicerCompactHeight = height();
        resize(500, slicerCompactHeight);
    }
    if (!on) {
        // Fixes only the height, so the standard view can still be made wider; the next line keeps
        // the present width.
        setFixedHeight(slicerCompactHeight);
        resize(width(), slicerCompactHeight);
    } else {
        // The standard view may have fixed the height. Both limits have to be released before
        // adjustSize, or the dialog could not grow to make room for the advanced widgets.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        adjustSize();
    }
}

// Fills the part of the record seen in the standard view. It has to run before populateAdvanced,
// because the call to setNormalVectorRadios may overwrite the normal and in-plane fields with
// plain axes.
void CloudSlicerPopUp::populateStandard(const CloudSlicerParameters& r)
{
    centreXLineEdit->setText(slicerLength(r.centre.x));
    centreYLineEdit->setText(slicerLength(r.centre.y));
    centreZLineEdit->setText(slicerLength(r.centre.z));
    setNormalVectorRadios(r.normalCode);
    thicknessLineEdit->setText(slicerLength(r.thickness));
    grainLineEdit->setText(slicerLength(r.grainSize));
    exportToFileCheckBox->setChecked(r.exportToFileOn);
    export2DPlaneCheckBox->setChecked(r.export2DPlaneOn);
    filenamesLineEdit->setText(QString::fromLatin1(r.fileName.c_str()));
    directoryLineEdit->setText(QString::fromLatin1(r.directory.c_str()));
    // setChecked above does not send clicked, so exportToFile has not run and the group is set
    // here.
    exportGroupBox->setEnabled(exportToFileCheckBox->isChecked());
    // The user sees whether the slice goes to a file but cannot change it here; the record and the
    // defaults decide.
    exportToFileCheckBox->setEnabled(false);
}

// Puts the record's exact directions over the axis texts that populateStandard may have left.
void CloudSlicerPopUp::populateAdvanced(const CloudSlicerParameters& r)
{
    normalXLineEdit->setText(slicerFixed(r.normal.x));
    normalYLineEdit->setText(slicerFixed(r.normal.y));
    normalZLineEdit->setText(slicerFixed(r.normal.z));
    // Comes before the three setText calls, as it writes axis texts such as "1.0000" into the same
    // fields. The record's own direction must be the last to be written.
    setSlicePlaneVectorRadios(r.planarAxisCode);
    planarAxisXLineEdit->setText(slicerFixed(r.planarAxis.x));
    planarAxisYLineEdit->setText(slicerFixed(r.planarAxis.y));
    planarAxisZLineEdit->setText(slicerFixed(r.planarAxis.z));
    rotate90CheckBox->setChecked(r.rotate90);
    widthLineEdit->setText(slicerLength(r.width));
    depthLineEdit->setText(slicerLength(r.depth));
    ranClipNearTextField->setText(QString::number(r.rangeClipNear));
    ranClipFarTextField->setText(QString::number(r.rangeClipFar));
    intClipLowTextField->setText(QString::number(r.intensityClipLow));
    intClipHighTextField->setText(QString::number(r.intensityClipHigh));
    removeNoiseCheckBox->setChecked(r.removeNoise);
}

// Meant to run after acceptance. A field changed by code since validateInputs passed would be read
// here without any message.
void CloudSlicerPopUp::readStandardValues(CloudSlicerParameters& r)
{
    r.centre = Vector3d(slicerValue(centreXLineEdit, true, -slicerUnbounded),
                        slicerValue(centreYLineEdit, true, -slicerUnbounded),
                        slicerValue(centreZLineEdit, true, -slicerUnbounded));
    r.normalCode = normalCodeShown();
    r.thickness = slicerValue(thicknessLineEdit, true, slicerSizeMinimum);
    r.grainSize = slicerValue(grainLineEdit, true, slicerGrainMinimum);
    r.exportToFileOn = exportToFileCheckBox->isChecked();
    // Latin-1 in both directions, matching populateStandard, so names made of Latin-1 characters
    // come back unchanged.
    r.fileName = filenamesLineEdit->text().toLatin1().toStdString();
    r.directory = directoryLineEdit->text().toLatin1().toStdString();
    r.export2DPlaneOn = export2DPlaneCheckBox->isChecked();
}

// Serves two callers: the prompt after acceptance, and validateInputs with a record of its own for
// testing the directions. It must therefore write only to r and have no other effect.
void CloudSlicerPopUp::readAdvancedValues(CloudSlicerParameters& r)
{
    r.normal = Vector3d(slicerValue(normalXLineEdit, false, -slicerUnbounded),
                        slicerValue(normalYLineEdit, false, -slicerUnbounded),
                        slicerValue(normalZLineEdit, false, -slicerUnbounded));
    r.planarAxisCode = planarAxisCodeShown();
    r.planarAxis = Vector3d(slicerValue(planarAxisXLineEdit, false, -slicerUnbounded),
                            slicerValue(planarAxisYLineEdit, false, -slicerUnbounded),
                            slicerValue(planarAxisZLineEdit, false, -slicerUnbounded));
    r.rotate90 = rotate90CheckBox->isChecked();
    r.width = slicerValue(widthLineEdit, true, slicerSizeMinimum);
    r.depth = slicerValue(depthLineEdit, true, slicerSizeMinimum);
    // validateInputs holds the counts to whole numbers an int takes.
    r.rangeClipNear = int(slicerValue(ranClipNearTextField, false, 0));
    r.rangeClipFar = int(slicerValue(ranClipFarTextField, false, 0));
    r.intensityClipLow = int(slicerValue(intClipLowTextField, false, 0));
    r.intensityClipHigh = int(slicerValue(intClipHighTextField, false, 0));
    r.removeNoise = removeNoiseCheckBox->isChecked();
}

// Changes the fields only. The caller's record keeps its values until the dialog is accepted, so
// Cancel after "Restore Defaults" loses nothing.
void CloudSlicerPopUp::setStandardDefaults()
{
    for (QLineEdit* e : { centreXLineEdit, centreYLineEdit, centreZLineEdit })
        e->setText(slicerLength(0));
    // Sets more than the normal: through setSlicePlaneVectorRadios it also puts the in-plane
    // direction back to X, which setAdvancedDefaults relies on.
    setNormalVectorRadios(2);
    thicknessLineEdit->setText(slicerLength(0.04));
    grainLineEdit->setText(slicerLength(0.02));
    exportToFileCheckBox->setChecked(true);
    export2DPlaneCheckBox->setChecked(false);
    filenamesLineEdit->setText(QStringLiteral("slice.asc"));
    directoryLineEdit->clear();
    // Set by hand for the same reason as in populateStandard: checking the box in code does not
    // send clicked.
    exportGroupBox->setEnabled(true);
}

// Leaves out the in-plane direction, because setStandardDefaults has already reset it together
// with the normal. Called on its own, it would keep an old in-plane choice.
void CloudSlicerPopUp::setAdvancedDefaults()
{
    normalXLineEdit->setText(QStringLiteral("0.0000"));
    normalYLineEdit->setText(QStringLiteral("0.0000"));
    normalZLineEdit->setText(QStringLiteral("1.0000"));
    rotate90CheckBox->setChecked(false);
    widthLineEdit->setText(slicerLength(100));
    depthLineEdit->setText(slicerLength(100));
    ranClipNearTextField->setText(QStringLiteral("50"));
    ranClipFarTextField->setText(QStringLiteral("25000"));
    intClipLowTextField->setText(QStringLiteral("20"));
    intClipHighTextField->setText(QStringLiteral("32768"));
    removeNoiseCheckBox->setChecked(true);
}

// Checks the fields group by group and stops at the first failure, leaving one message on the
// status line. Field texts are judged before the values are compared with each other, so the later
// tests work on numbers known to be readable.
bool CloudSlicerPopUp::validateInputs()
{
    // Its answer is false in every case, so a check can show its message and leave with a single
    // return.
    const auto fail = [](const char* message) {
        showStatusMessage(message);
        return false;
    };
    // The centre and the two directions take any number: a text that is
    // none is refused here, never read as 0.
    const struct {
        QLineEdit* field;
        const char* name;
        bool isLength;
    } vectorFields[] = {
        { centreXLineEdit, "Slice centre X", true }, { centreYLineEdit, "Slice centre Y", true },
        { centreZLineEdit, "Slice centre Z", true }, { normalXLineEdit, "Normal X", false },
        { normalYLineEdit, "Normal Y", false }, { normalZLineEdit, "Normal Z", false },
        { planarAxisXLineEdit, "Slice plane direction X", false },
        { planarAxisYLineEdit, "Slice plane direction Y", false },
        { planarAxisZLineEdit, "Slice plane direction Z", false },
    };
    for (const auto& v : vectorFields) {
        double value = 0.0;
        if (applyNumberField(v.field,
                { v.name, v.isLength, -slicerUnbounded, slicerUnbounded, NumberGuardLimits::Exact, "" }, &value)
            != 0)
            return false;
    }
    const NumberGuardSettings settings = currentNumberGuardSettings();
    // A field refused by its limits is said in the window's own words; a
    // number no double holds (1e400, 1e-400), or one whose keys refused among
    // its digits made another number of what was typed, in the guard's,
    // which say what was typed and why it was not taken.
    const auto refuse
        = [&](QLineEdit* field, const char* name, bool isLength, const std::string& errors, const char* invalid) {
              // Without an R or T among the letters, the text was readable and the field's own
              // message about its limit says enough.
              if (errors.find_first_of("RT") == std::string::npos)
                  return fail(invalid);
              // This rule only supplies the field's name and kind for the message. Its limits are
              // wide open because the refusal is not about them.
              const NumberFieldRule rule{ name, isLength, -slicerUnbounded, slicerUnbounded, NumberGuardLimits::Exact,
                  "" };
              showStatusMessage(numberFieldRefusal(rule, field, errors, settings).c_str());
              return false;
          };
    const auto readSize = [&](QLineEdit* field, const char* name, double lower, double& value, const char* invalid) {
        std::string errors;
        // The right-hand side runs only when the read failed, and refuse answers false, so the
        // whole expression is true exactly when the size was read.
        return readSlicerField(field, true, lower, value, &errors) || refuse(field, name, true, errors, invalid);
    };
    // A clipping limit is kept as an int: a fraction is refused, never cut,
    // and a number past the largest int would not convert at all.
    const auto readCount
        = [&](QLineEdit* field, const char* name, double& value, const char* invalid, const char* tooLarge) {
              std::string errors;
              if (!readSlicerField(field, false, 0, value, &errors))
                  return refuse(field, name, false, errors, invalid);
              // Tested before the rule below, which has the same upper limit, so that a number too
              // large gets the window's own message. A count of 50.5 passes this test and is left
              // for the whole-number rule that follows.
              if (!fitsCount(value))
                  return fail(tooLarge);
              return applyNumberField(field,
                         { name, false, 0, 2147483647.0, NumberGuardLimits::Exact, "counts", true }, &value)
                  == 0;
          };
    // The chains of || stop at the first failure and leave the later variables unset. That does no
    // harm, because the method returns before any of them is used.
    double thickness, width, depth, nearRange, farRange, low, high, grain;
    if (!readSize(thicknessLineEdit, "Slice thickness", slicerSizeMinimum, thickness,
            "Invalid slice thickness! (Must be greater than 0.001 m.)")
        || !readSize(widthLineEdit, "Slice width", slicerSizeMinimum, width,
            "Invalid slice width! (Must be greater than 0.001 m.)")
        || !readSize(depthLineEdit, "Slice depth", slicerSizeMinimum, depth,
            "Invalid slice depth! (Must be greater than 0.001 m.)")
        || !readCount(ranClipNearTextField, "Near Range Clipping", nearRange,
            "Invalid Near Range Clipping! (Must be greater than 0.)",
            "Invalid Near Range Clipping! (Must be at most 2147483647.)")
        || !readCount(ranClipFarTextField, "Far Range Clipping", farRange,
            "Invalid Far Range Clipping! (Must be greater than 0.)",
            "Invalid Far Range Clipping! (Must be at most 2147483647.)"))
        return false;
    // Equal limits are refused: 50 and 25000 pass, 50 and 50 do not. Written as a negated
    // comparison, the test would turn down a NaN as well.
    if (!(nearRange < farRange))
        return fail("Invalid Range Clipping! (Far must be greater than Near.)");
    if (!readCount(intClipLowTextField, "Low Intensity Clipping", low,
            "Invalid Low Intensity Clipping! (Must be greater than 0.)",
            "Invalid Low Intensity Clipping! (Must be at most 2147483647.)")
        || !readCount(intClipHighTextField, "High Intensity Clipping", high,
            "Invalid High Intensity Clipping! (Must be greater than 0.)",
            "Invalid High Intensity Clipping! (Must be at most 2147483647.)"))
        return false;
    if (!(low < high))
        return fail("Invalid Intensity Clipping! (High must be greater than Low.)");
    // The slicer divides by the grain and builds its frame from the two
    // directions: a grain it cannot count cells of, or directions that span
    // no plane, would give no slice at all.
    if (!readSize(grainLineEdit, "Post-slice grain size", slicerGrainMinimum, grain,
            "Invalid post-slice grain size! (Must be greater than 0.0001 m.)"))
        return false;
    // A record for testing only; the caller's record is not touched. The counts have been checked
    // above, so the conversions to int inside readAdvancedValues stay within range.
    CloudSlicerParameters vectors;
    readAdvancedValues(vectors);
    // A direction need not have unit length: (0, 0, 5) is as good as (0, 0, 1). Only a vector of
    // practically no length is refused, because it points nowhere.
    if (!(length(vectors.normal) > 1e-9))
        return fail("Invalid normal direction! (Must not be of zero length.)");
    if (!(length(vectors.planarAxis) > 1e-9))
        return fail("Invalid slice plane direction! (Must not be of zero length.)");
    // Needs both length tests before it, since a zero vector cannot be made a unit vector. The
    // cross product of two unit vectors has the sine of their angle as its length. For the normal
    // (0, 0, 1), an in-plane (0, 0, -2) gives 0 and is refused, while (1, 0, 1) gives about 0.71
    // and passes, so the two need not be perpendicular.
    if (!(length(cross(unit(vectors.normal), unit(vectors.planarAxis))) > 1e-6))
        return fail("Invalid slice plane direction! (Must not be parallel to the normal.)");
    // Takes away the message of an earlier failed attempt.
    showStatusMessage("");
    return true;
}

// The leading :: is needed, as the plain name would call this method again. A missing answer from
// the chooser becomes an empty string.
std::string CloudSlicerPopUp::chooseDirectory(const std::string& start, const char* caption)
{
    return ::chooseDirectory(this, "dirBrowser", caption, start).value_or(std::string());
}

void CloudSlicerPopUp::normalY() { setNormalVectorRadios(1); }
void CloudSlicerPopUp::normalX() { setNormalVectorRadios(0); }
void CloudSlicerPopUp::normalZ() { setNormalVectorRadios(2); }
// A typed component makes the direction a free one, so the radios go off even if the numbers
// happen to match an axis. The text stays as typed. The in-plane fields work the same way through
// planarXApply and its neighbours.
void CloudSlicerPopUp::normalXApply() { setNormalVectorRadios(-1); }
void CloudSlicerPopUp::normalYApply() { setNormalVectorRadios(-1); }
void CloudSlicerPopUp::normalZApply() { setNormalVectorRadios(-1); }
void CloudSlicerPopUp::planarX() { setSlicePlaneVectorRadios(0); }
void CloudSlicerPopUp::planarY() { setSlicePlaneVectorRadios(1); }
void CloudSlicerPopUp::planarZ() { setSlicePlaneVectorRadios(2); }
void CloudSlicerPopUp::planarXApply() { setSlicePlaneVectorRadios(-1); }
void CloudSlicerPopUp::planarYApply() { setSlicePlaneVectorRadios(-1); }
void CloudSlicerPopUp::planarZApply() { setSlicePlaneVectorRadios(-1); }

// The button names the view it would switch to, not the one on show. The choice outlasts the
// prompt, since the dialog is kept and cloudSlicerPromptBox asks isAdvancedShown.
void CloudSlicerPopUp::advancedButton()
{
    advancedShown = !advancedShown;
    showAdvanced(advancedShown);
    buttonAdvanced->setText(advancedShown ? tr("Standard") : tr("Advanced"));
    buttonAdvanced->setToolTip(advancedShown ? tr("Show standard options.") : tr("Show advanced options."));
}

// The standard part goes first, because its reset of the normal also resets the in-plane direction
// that setAdvancedDefaults leaves out.
void CloudSlicerPopUp::defaultsButton()
{
    setStandardDefaults();
    setAdvancedDefaults();
}

void CloudSlicerPopUp::exportBrowseDirectory()
{
    std::string chosen = chooseDirectory(directoryLineEdit->text().toLatin1().toStdString(), "Export Directory");
    // The empty test protects back(), which must not be called on an empty string. One closing
    // separator is removed, so "out/slices/" becomes "out/slices".
    if (!chosen.empty() && (chosen.back() == '/' || chosen.back() == '\\'))
        chosen.pop_back();
    directoryLineEdit->setText(QString::fromLatin1(chosen.c_str()));
    // The chooser was opened on the press, so the button may never see the mouse release and would
    // go on looking pressed.
    browseExportPushButton->setDown(false);
}

// Leaving or confirming a file, size, count or centre field stores nothing. Its text is read by
// validateInputs, and again after acceptance.
void CloudSlicerPopUp::exportDirectoryApply() { }
void CloudSlicerPopUp::exportFilenameApply() { }
void CloudSlicerPopUp::grainSizeApply() { }
void CloudSlicerPopUp::depthApply() { }
void CloudSlicerPopUp::intHighApply() { }
void CloudSlicerPopUp::intLowApply() { }
void CloudSlicerPopUp::pickButton() { }
// reject makes exec return without acceptance, so the record is left alone. Texts still in the
// fields are overwritten when the next prompt fills the dialog.
void CloudSlicerPopUp::cancelButton() { reject(); }
void CloudSlicerPopUp::centreXApply() { }
void CloudSlicerPopUp::centreYApply() { }
void CloudSlicerPopUp::centreZApply() { }

// A failed check keeps the dialog open with the typed texts in place and the reason on the status
// line.
void CloudSlicerPopUp::processButton()
{
    if (validateInputs())
        accept();
}

void CloudSlicerPopUp::rangeFarApply() { }
void CloudSlicerPopUp::rangeNearApply() { }
void CloudSlicerPopUp::removeNoiseToggle() { }
void CloudSlicerPopUp::thicknessApply() { }
void CloudSlicerPopUp::export2DPlane() { }
void CloudSlicerPopUp::rotateOrthogonalAxes() { }
void CloudSlicerPopUp::widthApply() { }

void CloudSlicerPopUp::exportToFile() { exportGroupBox->setEnabled(exportToFileCheckBox->isChecked()); }

// Shows the dialog and waits for the answer. The record is both the source of the fields and their
// destination, and it is written only on promptAccepted; promptCancelled and promptNoMemory leave
// it as it was.
promptBoxResult cloudSlicerPromptBox(CloudSlicerParameters& record)
{
    QPointer<CloudSlicerPopUp>& popUp = theCloudSlicerPopUp();
    if (!popUp) {
        // With std::nothrow a failed allocation of the dialog object gives a null pointer instead
        // of an exception, which makes the test below possible.
        popUp = new (std::nothrow) CloudSlicerPopUp(getMainWindow(), "quill", true);
        if (!popUp) {
            reportOutOfMemory();
            logStream() << "cloudSlicerPromptBox" << " ==> out of memory!" << std::endl;
            return promptNoMemory;
        }
    }
    // Every prompt fills all fields anew, so nothing typed in a cancelled prompt comes back. The
    // order matters: populateAdvanced restores directions that populateStandard may have replaced
    // with axes.
    popUp->populateStandard(record);
    popUp->populateAdvanced(record);
    // Comes before exec, so the dialog opens in the view last used and at the right height.
    popUp->showAdvanced(popUp->isAdvancedShown());
    if (popUp->exec() != QDialog::Accepted)
        return promptCancelled;
    popUp->readStandardValues(record);
    popUp->readAdvancedValues(record);
    return promptAccepted;
}

// Null until the first prompt has built the dialog, and again after the dialog has been destroyed.
CloudSlicerPopUp* cloudSlicerPopUp() { return theCloudSlicerPopUp(); }
