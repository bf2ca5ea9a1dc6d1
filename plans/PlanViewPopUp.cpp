/*
 * Runs the dialog that collects the settings of an orthophoto and starts the generator with them.
 * A single dialog is kept in planViewPopUp, and each call to showPlanViewPopUp sends it through
 * populate, which writes the kept numbers into the fields and forgets the last plane. The user
 * then picks a plane through the host, which unlocks the other widgets; from there the slots keep
 * the shared request and the displayed image size up to date. OK checks the fields, copies the
 * widgets into the request and runs the generator, prepare before generate. Closing only hides the
 * dialog, so request and generator last until the next run.
 */
#include "plans/PlanViewPopUp.h"

#include "plans/PlanViewHost.h"
#include "plans/PlanViewImageGenerator.h"
#include "plans/PlanViewParameters.h"

#include "math/MatFunctions.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/NotAvailable.h"
#include "services/numbers/NumberField.h"
#include "services/ProgramInfo.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <locale>
#include <sstream>

// Null until showPlanViewPopUp first makes the dialog, and null again once that dialog is
// destroyed, so that the next showing builds a new one instead of using a dead pointer.
PlanViewPopUp* planViewPopUp = nullptr;

namespace {

// Looks the text up under the class name as context, so the free functions and the shared tip
// constant here use the same translations as the dialog.
QString planViewText(const char* text) { return QCoreApplication::translate("PlanViewPopUp", text); }

// Writes six significant digits, the stream's default, with a decimal point whatever the global
// locale is. The digits also hide single-precision rounding: 0.00999999978, which is what
// planViewFieldValue makes of 0.01, comes out as "0.01" again.
std::string planViewNumberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// The parent owns the widget, so nothing here deletes one. Positions count from the parent's
// corner, not the dialog's: planViewDepthForwardField at 100, 20 lies in GroupBox2 at 10, 10,
// which lies in GroupBox3 at 10, 0, and so appears at 120, 30 in the dialog.
template <class W> W* planViewWidget(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A group box whose title is bold while its own labels keep normal weight.
void planViewBoldTitle(QGroupBox* box)
{
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    QFont plain = bold;
    plain.setBold(false);
    // Children inherit the box's font, so each needs the plain one set on itself. Only children
    // that exist by now are reached; the box must be filled before this is called.
    for (QWidget* child : box->findChildren<QWidget*>())
        child->setFont(plain);
}

// A number field as the guard read it when OK took it (a compass
// letter's sign included), as a single-precision number: its text parsed
// alone would make 0 of "5 S".
float planViewFieldValue(QLineEdit* field)
{
    // The limits are wide open because thinButtonOk_pressed has already held each field to its own
    // range. The way through float means that the request's doubles carry single precision only.
    double value = 0;
    numberInputApplyGuard(field, false, &value, -1e100, 1e100, NumberGuardLimits::Exact);
    return float(value);
}

// Kept untranslated, as the lookup key: languageChange translates it for the three widgets that
// share this tip.
const char* const planViewFillTip = "Fill in missing pixels by averaging their neighbours.  Fills blocks of up to "
                                    "this many adjacent missing pixels.";

} // namespace

// Turns a chosen or typed path into the name that is written: ".png" is added when missing, and
// spaces and braces in the last part become underscores. For example, "/my scans/north wall" gives
// "/my scans/north_wall.png". Running it on its own result changes nothing, so a name may pass
// through it twice.
std::string planViewImageFileName(const std::string& chosen)
{
    std::string name = chosen;
    if (name.find(".png") == std::string::npos)
        name += ".png";
    // Only the file's own name: a folder of the path may well hold spaces.
    const std::size_t slash = name.find_last_of("/\\");
    // Both kinds of slash end a folder. Without one, the whole text is the file's name and the
    // replacement starts at its first character.
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    for (std::size_t i = start; i < name.size(); ++i)
        if (name[i] == ' ' || name[i] == '{' || name[i] == '}')
            name[i] = '_';
    return name;
}

// Places every widget at a fixed position, gives them their texts and starting states, and
// connects the signals after that. The request is then set by hand, since no slot has run yet.
PlanViewPopUp::PlanViewPopUp(bool useLoadedDefault_, QWidget* parent, const char* name, bool modal,
                             Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , request(std::make_unique<PlanViewParameters>())
    , useLoadedDefault(useLoadedDefault_)
{
    setObjectName(QString::fromLatin1(name ? name : "PlanViewPopUp"));
    setModal(modal);
    // Equal minimum and maximum sizes fix the dialog's size; the widgets have fixed positions and
    // no layout that could follow a resize.
    setMinimumSize(265, 540);
    setMaximumSize(265, 540);

    GroupBox3 = planViewWidget<QGroupBox>(this, "GroupBox3", 10, 0, 250, 150);
    GroupBox2 = planViewWidget<QGroupBox>(GroupBox3, "GroupBox2", 10, 10, 230, 89);
    TextLabel1 = planViewWidget<QLabel>(GroupBox2, "TextLabel1", 10, 20, 80, 25);
    planViewDepthForwardField = planViewWidget<QLineEdit>(GroupBox2, "planViewDepthForwardField", 100, 20, 100, 25);
    TextLabel3_3_3 = planViewWidget<QLabel>(GroupBox2, "TextLabel3_3_3", 210, 20, 17, 25);
    TextLabel2 = planViewWidget<QLabel>(GroupBox2, "TextLabel2", 10, 50, 80, 25);
    planViewDepthBackwardField
        = planViewWidget<QLineEdit>(GroupBox2, "planViewDepthBackwardField", 100, 50, 100, 25);
    TextLabel3_3_2 = planViewWidget<QLabel>(GroupBox2, "TextLabel3_3_2", 210, 50, 17, 25);
    thinButtonSelectPlane = planViewWidget<QPushButton>(GroupBox3, "thinButtonSelectPlane", 10, 110, 230, 26);

    GroupBox4 = planViewWidget<QGroupBox>(this, "GroupBox4", 10, 150, 250, 105);
    TextLabel3_2 = planViewWidget<QLabel>(GroupBox4, "TextLabel3_2", 11, 21, 64, 25);
    planViewPNGFilename = planViewWidget<QLineEdit>(GroupBox4, "planViewPNGFilename", 90, 20, 125, 25);
    markTextInput(planViewPNGFilename);
    // Fields about the image start disabled because they mean nothing without a plane.
    // thinButtonSelectPlane_pressed enables them after a successful pick.
    planViewPNGFilename->setEnabled(false);
    selectFileBtn = planViewWidget<QPushButton>(GroupBox4, "selectFileBtn", 220, 20, 21, 26);
    TextLabel3 = planViewWidget<QLabel>(GroupBox4, "TextLabel3", 10, 50, 110, 25);
    planViewGridSizeField = planViewWidget<QLineEdit>(GroupBox4, "planViewGridSizeField", 125, 50, 90, 25);
    planViewGridSizeField->setEnabled(false);
    TextLabel3_3 = planViewWidget<QLabel>(GroupBox4, "TextLabel3_3", 225, 50, 17, 25);
    TextLabel4 = planViewWidget<QLabel>(GroupBox4, "TextLabel4", 10, 80, 110, 18);
    imageSizeLabel = planViewWidget<QLabel>(GroupBox4, "imageSizeLabel", 125, 80, 121, 18);

    GroupBox4_2 = planViewWidget<QGroupBox>(this, "GroupBox4_2", 10, 260, 251, 240);
    checkUseLoaded = planViewWidget<QCheckBox>(GroupBox4_2, "checkUseLoaded", 10, 20, 160, 23);
    checkUseLoaded->setEnabled(false);
    checkUseLoaded->setChecked(useLoadedDefault);
    checkUsePartials = planViewWidget<QCheckBox>(GroupBox4_2, "checkUsePartials", 10, 40, 160, 23);
    checkUsePartials->setEnabled(false);
    checkShrinkPlane = planViewWidget<QCheckBox>(GroupBox4_2, "checkShrinkPlane", 10, 60, 230, 23);
    checkShrinkPlane->setEnabled(false);
    checkPreview = planViewWidget<QCheckBox>(GroupBox4_2, "checkPreview", 10, 80, 210, 23);
    checkPreview->setEnabled(false);
    TextLabel3_2_2 = planViewWidget<QLabel>(GroupBox4_2, "TextLabel3_2_2", 10, 110, 80, 25);
    planViewExistingFilename = planViewWidget<QLineEdit>(GroupBox4_2, "planViewExistingFilename", 90, 110, 125, 25);
    markTextInput(planViewExistingFilename);
    planViewExistingFilename->setEnabled(false);
    selectExistingFileBtn = planViewWidget<QPushButton>(GroupBox4_2, "selectExistingFileBtn", 220, 110, 20, 26);
    selectExistingFileBtn->setEnabled(false);
    checkAddToExisting = planViewWidget<QCheckBox>(GroupBox4_2, "checkAddToExisting", 10, 135, 210, 23);
    checkEnlargePixels = planViewWidget<QCheckBox>(GroupBox4_2, "checkEnlargePixels", 10, 155, 235, 23);
    checkEnlargePixels->setEnabled(false);
    checkEnlargePixels->setChecked(true);
    checkAdjustIntensity = planViewWidget<QCheckBox>(GroupBox4_2, "checkAdjustIntensity", 10, 175, 148, 23);
    checkAdjustIntensity->setEnabled(false);
    checkAdjustIntensity->setTristate(false);
    TextLabel4_2 = planViewWidget<QLabel>(GroupBox4_2, "TextLabel4_2", 30, 205, 22, 18);
    missingPixelCount = planViewWidget<NumberSpinBox>(GroupBox4_2, "missingPixelCount", 55, 200, 60, 26);
    // The member is used as a plain spin box elsewhere; the cast holds because the line before has
    // just made a NumberSpinBox.
    static_cast<NumberSpinBox*>(missingPixelCount)->setFieldName("Missing pixels");
    missingPixelCount->setEnabled(false);
    missingPixelCount->setMaximum(9);
    missingPixelCount->setValue(3);
    TextLabel4_2_2 = planViewWidget<QLabel>(GroupBox4_2, "TextLabel4_2_2", 120, 205, 97, 18);

    thinButtonOk = planViewWidget<QPushButton>(this, "thinButtonOk", 10, 510, 120, 26);
    thinButtonOk->setEnabled(false);
    thinButtonCancel = planViewWidget<QPushButton>(this, "thinButtonCancel", 140, 510, 120, 26);
    // Push buttons in a QDialog are auto-default, so without this the Enter key in a text field
    // would press one of them. The search also finds the buttons inside the group boxes.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // Has to come before the connections, as it sets the texts of both file name fields, and
    // before the two title calls' bold font only by habit of order: fonts and texts do not affect
    // each other.
    languageChange();
    planViewBoldTitle(GroupBox2);
    planViewBoldTitle(GroupBox4);
    resize(size().expandedTo(minimumSizeHint()));

    // Connecting starts only here, so that the starting texts and check states set above run no
    // slot. The buttons react to pressed, so their work begins when the mouse button goes down,
    // not when it is released.
    connect(thinButtonSelectPlane, &QPushButton::pressed, this, &PlanViewPopUp::thinButtonSelectPlane_pressed);
    // The depths and the pixel size are numbers of metres, judged key by key.
    for (QLineEdit* field : { planViewDepthForwardField, planViewDepthBackwardField, planViewGridSizeField })
        guardNumberInput(field, false);
    connect(planViewDepthForwardField, &QLineEdit::textChanged, this,
            &PlanViewPopUp::planViewDepthForwardField_textChanged);
    connect(planViewDepthBackwardField, &QLineEdit::textChanged, this,
            &PlanViewPopUp::planViewDepthBackwardField_textChanged);
    connect(planViewGridSizeField, &QLineEdit::textChanged, this, &PlanViewPopUp::planViewGridSizeField_textChanged);
    connect(thinButtonOk, &QPushButton::pressed, this, &PlanViewPopUp::thinButtonOk_pressed);
    connect(thinButtonCancel, &QPushButton::pressed, this, &PlanViewPopUp::thinButtonCancel_pressed);
    connect(planViewPNGFilename, &QLineEdit::textChanged, this, &PlanViewPopUp::planViewPNGFilename_textChanged);
    connect(checkPreview, &QCheckBox::toggled, this, &PlanViewPopUp::checkPreview_toggled);
    connect(selectFileBtn, &QPushButton::pressed, this, &PlanViewPopUp::selectFileBtn_pressed);
    connect(checkAddToExisting, &QCheckBox::toggled, this, &PlanViewPopUp::checkAddToExisting_toggled);
    connect(checkEnlargePixels, &QCheckBox::toggled, this, &PlanViewPopUp::checkEnlargePixels_toggled);
    connect(checkAdjustIntensity, &QCheckBox::toggled, this, &PlanViewPopUp::checkAdjustIntensity_toggled);
    connect(missingPixelCount, qOverload<int>(&QSpinBox::valueChanged), this,
            &PlanViewPopUp::missingPixelCount_valueChanged);
    connect(selectExistingFileBtn, &QPushButton::pressed, this, &PlanViewPopUp::selectExistingFileBtn_pressed);
    connect(checkShrinkPlane, &QCheckBox::toggled, this, &PlanViewPopUp::checkShrinkPlane_toggled);
    connect(checkUseLoaded, &QCheckBox::toggled, this, &PlanViewPopUp::checkUseLoaded_toggled);
    connect(checkUsePartials, &QCheckBox::toggled, this, &PlanViewPopUp::checkUsePartials_toggled);

    setTabOrder(planViewDepthForwardField, planViewDepthBackwardField);
    setTabOrder(planViewDepthBackwardField, planViewGridSizeField);
    setTabOrder(planViewGridSizeField, thinButtonSelectPlane);
    setTabOrder(thinButtonSelectPlane, checkPreview);
    setTabOrder(checkPreview, thinButtonOk);
    setTabOrder(thinButtonOk, thinButtonCancel);

    // populate writes the pixel size and both depths into the fields at each showing, so these are
    // the numbers a user first sees.
    request->pixelDimension = 0.01;
    request->depthForward = 1.0;
    request->depthBackward = 1.0;
    request->preview = false;
    request->imageName.clear();
    // The request follows the widgets' initial states.
    request->useLoadedImages = useLoadedDefault;
    // The record's own defaults are false and 0, while the widgets start at on and 3. Without
    // these copies the request would disagree with the dialog until the user changed something.
    request->enlargePixels = checkEnlargePixels->isChecked();
    request->fillCount = missingPixelCount->value();
}

PlanViewPopUp::~PlanViewPopUp()
{
    // Its parent, the main window, may take it along.
    if (planViewPopUp == this)
        planViewPopUp = nullptr;
}

// Sets every caption and tip. It also puts starting contents into both file name fields and the
// size label, so a call replaces what they held; the constructor makes its call before the user
// can type.
void PlanViewPopUp::languageChange()
{
    setWindowTitle(planViewText("Orthophoto Options"));
    const QString thickness = planViewText("Thickness of the area to capture data from.");
    const QString metres = planViewText("Distance between pixels, in metres, e.g. 0.");
    GroupBox3->setTitle(QString());
    GroupBox2->setTitle(planViewText("Capture Thickness"));
    GroupBox2->setToolTip(thickness);
    TextLabel1->setText(planViewText("Forward"));
    TextLabel1->setToolTip(thickness);
    planViewDepthForwardField->setToolTip(thickness);
    TextLabel3_3_3->setText(planViewText("m"));
    TextLabel3_3_3->setToolTip(metres);
    TextLabel2->setText(planViewText("Backward"));
    TextLabel2->setToolTip(thickness);
    planViewDepthBackwardField->setToolTip(thickness);
    TextLabel3_3_2->setText(planViewText("m"));
    TextLabel3_3_2->setToolTip(metres);
    thinButtonSelectPlane->setText(planViewText("Select Target Plane "));
    thinButtonSelectPlane->setToolTip(planViewText("Select the plane you want an image of."));
    GroupBox4->setTitle(planViewText("Image Details"));
    TextLabel3_2->setText(planViewText("Filename"));
    TextLabel3_2->setToolTip(planViewText("Name of the file to generate."));
    planViewPNGFilename->setText(planViewText(".png"));
    planViewPNGFilename->setToolTip(planViewText("Name of the file to generate."));
    selectFileBtn->setText(planViewText("..."));
    selectFileBtn->setToolTip(planViewText("Select the output file."));
    const QString pixelTip = planViewText("Distance between pixels, in metres, e.g. 1 for a centimetre.");
    TextLabel3->setText(planViewText("Pixel Dimension"));
    TextLabel3->setToolTip(pixelTip);
    planViewGridSizeField->setToolTip(pixelTip);
    TextLabel3_3->setText(planViewText("m"));
    TextLabel3_3->setToolTip(metres);
    TextLabel4->setText(planViewText("Calculated Size:"));
    TextLabel4->setToolTip(planViewText("Resulting image size in pixels."));
    imageSizeLabel->setText(planViewText("No plane selected"));
    imageSizeLabel->setToolTip(planViewText("Resulting image size in pixels."));
    GroupBox4_2->setTitle(planViewText("Options"));
    checkUseLoaded->setText(planViewText("Use loaded images"));
    checkUseLoaded->setToolTip(
        planViewText("Use the currently loaded images.  If not checked, the shown images will be used."));
    checkUsePartials->setText(planViewText("Use selected partials"));
    // The program's name goes in after the lookup, so the translation key stays the same whatever
    // the program is called.
    checkUsePartials->setToolTip(
        planViewText("Use the currently selected partials.  Otherwise, %s will calculate the partial corners to use.")
            .replace(QLatin1String("%s"), QString::fromLatin1(programName)));
    checkShrinkPlane->setText(planViewText("Shrink plane (no acute points)"));
    checkShrinkPlane->setToolTip(planViewText("Avoid small angles between the plane and the scanner."));
    checkPreview->setText(planViewText("Generate preview"));
    checkPreview->setToolTip(planViewText("Generate quick preview image: sub-sampled 1-in-8."));
    TextLabel3_2_2->setText(planViewText("Existing file"));
    TextLabel3_2_2->setToolTip(planViewText("Name of the exisiting file to add data to."));
    planViewExistingFilename->setText(planViewText(".png"));
    planViewExistingFilename->setToolTip(planViewText("Name of the existing file to add data to."));
    selectExistingFileBtn->setText(planViewText("..."));
    selectExistingFileBtn->setToolTip(planViewText("Select the existing file."));
    checkAddToExisting->setText(planViewText("Add to existing image"));
    checkAddToExisting->setToolTip(planViewText("Add data to an existing image."));
    checkEnlargePixels->setText(planViewText("Enlarge pixels based on range"));
    checkEnlargePixels->setToolTip(planViewText("Enlarge pixels based on range."));
    checkAdjustIntensity->setText(planViewText("Normalise intensity"));
    checkAdjustIntensity->setToolTip(planViewText("Normalise intensity based on range."));
    TextLabel4_2->setText(planViewText("Fill"));
    TextLabel4_2->setToolTip(planViewText(planViewFillTip));
    missingPixelCount->setToolTip(planViewText(planViewFillTip));
    TextLabel4_2_2->setText(planViewText("missing pixels"));
    TextLabel4_2_2->setToolTip(planViewText(planViewFillTip));
    thinButtonOk->setText(planViewText("Generate Image"));
    thinButtonOk->setToolTip(planViewText("Generate image."));
    thinButtonCancel->setText(planViewText("Cancel"));
}

// Prepares the dialog for a showing: locks what needs a plane, shows the request's numbers and
// drops the old outline. Check boxes, the pixel count and file names are not reset and keep their
// state from the last showing. The result is always 0.
int PlanViewPopUp::populate()
{
    // The depth fields, the plane button and Cancel are left out of this list, since they can be
    // used before a plane is picked.
    for (QWidget* w : std::initializer_list<QWidget*> { planViewPNGFilename, planViewExistingFilename,
             planViewGridSizeField, checkPreview, checkAddToExisting, checkEnlargePixels, checkAdjustIntensity,
             checkShrinkPlane, checkUseLoaded, checkUsePartials, missingPixelCount, thinButtonOk, selectFileBtn,
             selectExistingFileBtn })
        w->setEnabled(false);
    planViewDepthForwardField->setText(QString::fromStdString(planViewNumberText(request->depthForward)));
    planViewDepthBackwardField->setText(QString::fromStdString(planViewNumberText(request->depthBackward)));
    // Only the field is changed to 1; the request keeps its negative value until readParameters
    // reads the field.
    if (request->pixelDimension < 0) {
        showStatusMessage("INVALID negative grid size");
        planViewGridSizeField->setText(QStringLiteral("1"));
    } else {
        planViewGridSizeField->setText(QString::fromStdString(planViewNumberText(request->pixelDimension)));
    }
    // The change guards get these remembered texts together with their fields, so they are brought
    // level with what was just written.
    lastForwardText = planViewDepthForwardField->text();
    lastBackwardText = planViewDepthBackwardField->text();
    lastPixelText = planViewGridSizeField->text();
    // An empty outline makes updateImageSize report that no plane is selected and makes OK refuse,
    // so each showing needs a new pick.
    request->outline.clear();
    // The size shown is that of the plane just forgotten.
    updateImageSize();
    return 0;
}

// Copies the widgets into the request once OK has accepted them. The plane and its outline are
// left alone, because they come from the host's pick and have no widget.
void PlanViewPopUp::readParameters(PlanViewParameters& out)
{
    out.depthForward = planViewFieldValue(planViewDepthForwardField);
    out.depthBackward = planViewFieldValue(planViewDepthBackwardField);
    out.pixelDimension = planViewFieldValue(planViewGridSizeField);
    // The field may hold a typed name or the path exactly as chosen, so it is put through the name
    // rules here. This replaces any imageName that selectFileBtn_pressed stored.
    out.imageName = planViewImageFileName(planViewPNGFilename->text().toLatin1().toStdString());
    out.preview = checkPreview->isChecked();
    out.addToExisting = checkAddToExisting->isChecked();
    out.enlargePixels = checkEnlargePixels->isChecked();
    out.normaliseIntensity = checkAdjustIntensity->isChecked();
    out.shrinkPlane = checkShrinkPlane->isChecked();
    out.useLoadedImages = checkUseLoaded->isChecked();
    out.useSelectedPartials = checkUsePartials->isChecked();
    out.fillCount = missingPixelCount->value();
}

// Works out the picture's size from the outline and the typed pixel size and shows it, or shows
// why there is none. False means only that the size is over the limit: with no plane, a zero or an
// unreadable number, width and height stay 0 and the result is true, so callers must check for
// those cases themselves.
bool PlanViewPopUp::updateImageSize()
{
    // The bounds start inside out, so the first corner sets all four.
    float minFx = 1e8f, minFy = 1e8f, maxFx = -1e8f, maxFy = -1e8f;
    if (!request->outline.empty()) {
        double frame[16];
        planViewFrame(request->planeNormal, frame);
        for (const IndexedPoint& v : request->outline) {
            Vector3d f;
            matApplyAffine(frame, v.position, f);
            // The frame's rows are depth, right and up, so f.y and f.z are the picture's x and y.
            // The depth in f.x does not affect the size.
            minFx = std::min(minFx, float(f.y));
            maxFx = std::max(maxFx, float(f.y));
            minFy = std::min(minFy, float(f.z));
            maxFy = std::max(maxFy, float(f.z));
        }
    }
    // Read as OK reads it (a decimal comma, a minus sign of another code),
    // quietly: a text on its way to a number has no image size yet.
    const std::string typed = plainNumberCharacters(planViewGridSizeField->text()).toLatin1().toStdString();
    const NumberGuardSettings settings = numberInputSettings(planViewGridSizeField, currentNumberGuardSettings());
    const NumberReading reading = readNumberText(typed, false, settings, true, true);
    // Any reading error counts as 0 here; the text below is chosen from the errors first, so that
    // such a 0 is not reported as a zero grid size.
    const float value = reading.errors.empty() ? float(reading.value) : 0.0f;
    long long w = 0, h = 0;
    QString text;
    // A size that cannot be read is told as such (1,000 may be one or a
    // thousand), not as a size of 0.
    const std::string unreadable = typed.find_first_not_of(' ') == std::string::npos
        ? std::string()
        : numberInputRefusalText(typed, reading.errors, false, settings);
    // A field that is empty or holds only spaces gets no refusal text and goes on to the cases
    // below.
    if (!unreadable.empty()) {
        text = QString::fromStdString(unreadable);
    } else if (value == 0) {
        text = planViewText("Zero grid size");
    } else if (!request->outline.empty()) {
        // Whole pixels per metre, with the fraction cut off: 0.01 gives 100, so a 12.5 m by 4 m
        // plane shows as 1250x400. A size of 0.03 gives 33, not 33.3, so a 12 m side becomes 396
        // pixels rather than 400.
        const int ppm = int(1.0 / double(value));
        w = static_cast<long long>(float(ppm) * (maxFx - minFx));
        h = static_cast<long long>(float(ppm) * (maxFy - minFy));
        text = QString::number(w) + QLatin1Char('x') + QString::number(h);
    } else {
        text = planViewText("No plane selected");
    }
    imageSizeLabel->setText(text);
    // Both limits lie below the generator's own, which are 32767 a side and 2^29 pixels. 10000 by
    // 10000 is exactly 100 million and still passes; 40000 by 10 fails on its side alone, although
    // it has few pixels.
    return !(w > 32000 || h > 32000 || w * h > 100000000LL);
}

void PlanViewPopUp::thinButtonSelectPlane_pressed()
{
    PlanViewHost* host = planViewHost();
    if (!host) {
        reportNotAvailable("setPlanViewHost");
        return;
    }
    // The host gets the request itself to put the plane into. When there is no view or the pick
    // fails, the widgets stay as they were.
    if (!host->hasCurrentView() || !host->pickPlane(*request))
        return;
    for (QWidget* w : std::initializer_list<QWidget*> { planViewPNGFilename, planViewGridSizeField, checkPreview,
             thinButtonOk, selectFileBtn, checkAddToExisting, checkEnlargePixels, checkShrinkPlane, checkUseLoaded,
             checkAdjustIntensity, missingPixelCount })
        w->setEnabled(true);
    // These depend on another option as well as on the plane: the existing file on "Add to
    // existing image", and the partials below on "Use loaded images".
    planViewExistingFilename->setEnabled(checkAddToExisting->isChecked());
    selectExistingFileBtn->setEnabled(checkAddToExisting->isChecked());
    checkEnlargePixels->setChecked(true);
    checkUsePartials->setEnabled(checkUseLoaded->isChecked());
    // Each pick turns on both enlarging and normalising, even if the user had turned them off. The
    // toggled slots carry the change into the request.
    checkAdjustIntensity->setChecked(true);
    // Falls back to one pixel per metre when the plane is too big for the current pixel size: 400
    // m at 0.01 would be 40000 pixels wide, at 1 it is 400. Setting the text runs the field's
    // slot, which refreshes the size label.
    if (!updateImageSize())
        planViewGridSizeField->setText(QStringLiteral("1"));
}

void PlanViewPopUp::planViewDepthForwardField_textChanged(const QString&)
{
    numberInputChangeGuard(planViewDepthForwardField, &lastForwardText, false);
}

void PlanViewPopUp::planViewDepthBackwardField_textChanged(const QString&)
{
    numberInputChangeGuard(planViewDepthBackwardField, &lastBackwardText, false);
}

void PlanViewPopUp::planViewGridSizeField_textChanged(const QString&)
{
    // The guard goes first, so that updateImageSize reads whatever text it leaves in the field.
    numberInputChangeGuard(planViewGridSizeField, &lastPixelText, false);
    updateImageSize();
}

// Goes through its checks from the single fields to the image as a whole. A refusal before
// readParameters shows a message and leaves the request unchanged and the dialog open for another
// try.
void PlanViewPopUp::thinButtonOk_pressed()
{
    // The field refused is named on the status line, with why.
    double forward = 0, backward = 0, pixel = 0;
    // applyNumberField gives 0 when it accepts a field. The chain stops at the first refusal, so
    // one field is reported at a time. Both depths may be negative.
    if (applyNumberField(planViewDepthForwardField,
            { "Forward depth", false, -1000, 1000, NumberGuardLimits::Exact, "m" }, &forward)
            != 0
        || applyNumberField(planViewDepthBackwardField,
               { "Backward depth", false, -1000, 1000, NumberGuardLimits::Exact, "m" }, &backward)
            != 0
        || applyNumberField(planViewGridSizeField, sizeFieldRule("Pixel dimension", false, "m", 1000), &pixel) != 0
        || !takeTypedNumber(missingPixelCount)) {
        showMessage("Invalid/missing parameter for image, please try again.", MessageInformationAlt);
        return;
    }
    if (!updateImageSize()) {
        showMessage("Image size is too large, try increasing pixel dimension.", MessageInformationAlt);
        // Proposes a pixel size ten times larger, such as 0.1 for 0.01, which leaves about a
        // hundredth of the pixels. The user has to press OK again to accept it.
        planViewGridSizeField->setText(QString::fromStdString(planViewNumberText(double(float(pixel)) * 10)));
        return;
    }
    // A pixel size of 0 or a missing outline has no image size: refused
    // here, so the generator never divides by them.
    if (float(pixel) <= 0 || request->outline.empty()) {
        showMessage("Invalid/missing parameter for image, please try again.", MessageInformationAlt);
        return;
    }
    readParameters(*request);
    if (!generator)
        generator = std::make_unique<PlanViewImageGenerator>(*request);
    // The constructor's argument reaches only the first run. Later runs reuse the generator with
    // its image and depths, so the new settings have to be assigned.
    generator->parameters = *request;
    setEnabled(false);
    if (generator->prepare() == 0)
        return;
    if (PlanViewHost* host = planViewHost(); host && host->hasCurrentView())
        host->redrawHighlight();
    generator->generate();
    // The dialog is hidden rather than deleted, which keeps the generator and its picture for a
    // later "Add to existing" run.
    accept();
    hide();
    setEnabled(true);
}

// Nothing is undone here. Depths and pixel size that OK never took are lost at the next showing,
// when populate writes the request's numbers back; options and file names stay as set.
void PlanViewPopUp::thinButtonCancel_pressed()
{
    if (PlanViewHost* host = planViewHost(); host && host->hasCurrentView())
        host->redrawHighlight();
    hide();
}

// Nothing to do for each key: readParameters takes the name from the field at OK.
void PlanViewPopUp::planViewPNGFilename_textChanged(const QString&) { }

// This slot and the similar ones below store a change in the request at once; readParameters reads
// the same widgets again at OK.
void PlanViewPopUp::checkPreview_toggled(bool on) { request->preview = on; }

void PlanViewPopUp::selectFileBtn_pressed()
{
    std::string chosen;
    if (!chooseFile(getMainWindow(), false, chosen, "*.png", "Image file name", std::string()))
        return;
    // The request gets the adjusted name while the field shows the path as chosen, so a space
    // visible in the field becomes an underscore in the file written.
    request->imageName = planViewImageFileName(chosen);
    planViewPNGFilename->setText(QString::fromLocal8Bit(chosen.c_str()));
}

// Turning the option off keeps existingName, so turning it on again goes on with the same file.
void PlanViewPopUp::checkAddToExisting_toggled(bool on)
{
    request->addToExisting = on;
    planViewExistingFilename->setEnabled(on);
    selectExistingFileBtn->setEnabled(on);
}

void PlanViewPopUp::checkEnlargePixels_toggled(bool on) { request->enlargePixels = on; }

void PlanViewPopUp::checkAdjustIntensity_toggled(bool on) { request->normaliseIntensity = on; }

void PlanViewPopUp::missingPixelCount_valueChanged(int n) { request->fillCount = n; }

void PlanViewPopUp::selectExistingFileBtn_pressed()
{
    std::string chosen;
    if (!chooseFile(getMainWindow(), true, chosen, "*.png", "Existing image file name", std::string()))
        return;
    // Taken exactly as chosen, unlike the output name: this file already exists, and replacing its
    // spaces would point to a different one.
    request->existingName = chosen;
    planViewExistingFilename->setText(QString::fromLocal8Bit(chosen.c_str()));
}

void PlanViewPopUp::checkShrinkPlane_toggled(bool on) { request->shrinkPlane = on; }

void PlanViewPopUp::checkUseLoaded_toggled(bool on)
{
    if (on) {
        checkUsePartials->setEnabled(true);
        request->useLoadedImages = true;
    } else {
        checkUsePartials->setEnabled(false);
        // If the box was checked, this runs checkUsePartials_toggled, which clears the request's
        // flag. If it was already clear, no signal comes, which is why the shrink box is enabled
        // separately below.
        checkUsePartials->setChecked(false);
        checkShrinkPlane->setEnabled(true);
        request->useLoadedImages = false;
    }
}

void PlanViewPopUp::checkUsePartials_toggled(bool on)
{
    // Selected partials need loaded scans and leave the outline as it is.
    request->useSelectedPartials = on;
    if (on) {
        checkShrinkPlane->setEnabled(false);
        // A disabled box still sends toggled when its state changes, so this also clears
        // shrinkPlane in the request.
        checkShrinkPlane->setChecked(false);
    } else {
        checkShrinkPlane->setEnabled(true);
    }
}

// Shows the one dialog, making it on first use with the main window as parent and owner. The
// argument counts only then; later calls keep the check box as the user left it. The call returns
// 0 at once, without waiting for the user's choices.
int showPlanViewPopUp(bool useLoadedImages)
{
    if (!planViewPopUp)
        planViewPopUp = new PlanViewPopUp(useLoadedImages, getMainWindow());
    planViewPopUp->populate();
    // Enables the dialog as a whole. The widgets populate has just disabled stay that way, because
    // Qt remembers a child's own disabled state.
    planViewPopUp->setEnabled(true);
    planViewPopUp->show();
    planViewPopUp->raise();
    return 0;
}

int planViewPromptBox(bool useLoadedImages) { return showPlanViewPopUp(useLoadedImages); }
