// The Lighting page of the 3D options window: eight bulbs, each switched
// and dimmed, the object colour, shading and shininess. Bulbs and colour
// reach the record on Apply, which also makes them the lighting of views
// opened later; shading and shininess reach it at once.
#include "options/Options3DPopUp.h"

#include "math/Random.h"
#include "math/Strings.h"
#include "options/ColourSliders.h"
#include "options/Options3D.h"
#include "services/BackingFrame.h"
#include "services/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Where each bulb's button sits around the lighting picture.
struct LightingBulbPlace {
    // Becomes the button's object name, by which findChild can look it up.
    const char* name;
    // The position is measured in the group box that holds both picture and buttons. The picture
    // itself stands at (10, 30), so a button at (130, 60) lies at (120, 30) within it.
    int x;
    int y;
};
// The index is the bulb number used throughout: entry 0, ligButtonB, goes with bulbOn[0],
// bulbBrightness[0] and the record's lights[0]. The letters do not follow the numbers, so sorting
// the entries by name would tie the buttons to other lights.
const LightingBulbPlace lightingBulbPlaces[8] = {
    {"ligButtonB", 130, 60}, {"ligButtonG", 40, 60},   {"ligButtonA", 110, 30}, {"ligButtonH", 10, 30},
    {"ligButtonD", 140, 160}, {"ligButtonE", 40, 160}, {"ligButtonF", 10, 130}, {"ligButtonC", 110, 130},
};

// Serves both the eight bulb buttons and the switch in the panel, so a state looks the same in
// both places.
QIcon lightingBulbIcon(bool on)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(on ? QColor(255, 230, 0) : QColor(200, 200, 200));
    painter.drawEllipse(QRectF(3, 1, 10, 10));
    painter.setBrush(QColor(120, 120, 120));
    painter.drawRect(QRectF(5.5, 11, 5, 4));
    return QIcon(picture);
}

// The lighting picture: a box seen from a corner, with the bulbs' places.
QPixmap lightingPicture()
{
    // The size matches the 153 by 152 geometry that buildLightingPage gives the label. The label
    // scales its contents, so a picture of another size would be stretched, not cut off.
    QPixmap picture(153, 152);
    picture.fill(QColor(230, 230, 240));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(90, 90, 120), 1));
    painter.setBrush(QColor(140, 170, 210));
    const QPointF top[4] = {{40, 45}, {110, 45}, {130, 65}, {60, 65}};
    painter.drawPolygon(top, 4);
    painter.setBrush(QColor(100, 130, 180));
    painter.drawRect(QRectF(60, 65, 70, 60));
    painter.setBrush(QColor(80, 100, 150));
    const QPointF side[4] = {{40, 45}, {60, 65}, {60, 125}, {40, 105}};
    painter.drawPolygon(side, 4);
    return picture;
}

// Replaces a brightness outside 0 to 1 when the page is filled; on the dial it reads 30.
constexpr float lightingDefaultBrightness = 0.3f;

// rand() x 1/32767, from 0 to 1 inclusive.
double lightingRandomUnit()
{
    return orvRand() * (1.0 / ORV_RAND_MAX);
}

} // namespace

// Builds the widgets first and connects them last, so the starting values set on the way run no
// slot. The record's values come in later, through lightingPopulateFields.
QWidget* Options3DPopUp::buildLightingPage()
{
    auto* page = new QWidget;
    QFont bold = page->font();
    bold.setBold(true);
    QFont italic = page->font();
    italic.setItalic(true);

    auto* conditions = new QGroupBox(tr("Lighting Conditions"), page);
    // Children inherit a group box's font, so the bold meant for the title would spread to them.
    // That is why labels, fields and check boxes below are given the page's font again.
    conditions->setFont(bold);
    conditions->setMinimumSize(300, 200);
    auto* picture = new QLabel(conditions);
    picture->setPixmap(lightingPicture());
    picture->setScaledContents(true);
    picture->setGeometry(10, 30, 153, 152);
    picture->setToolTip(
        tr("Eight imaginary \"bulbs\" light up the model. Each can be switched on/off or varied in intensty."));
    // Made after the picture, so they stack above it and take the clicks. They are placed by hand,
    // as no layout manages this group box.
    for (int bulb = 0; bulb < 8; ++bulb) {
        auto* button = new QToolButton(conditions);
        button->setObjectName(QString::fromLatin1(lightingBulbPlaces[bulb].name));
        button->setCheckable(true);
        button->setIcon(lightingBulbIcon(false));
        button->setGeometry(lightingBulbPlaces[bulb].x, lightingBulbPlaces[bulb].y, 23, 22);
        bulbButtons[bulb] = button;
    }
    auto* panel = new QFrame(conditions);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(175, 30, 115, 160);
    const QString switchTip = tr("The light switch for the selected bulb (of which there are eight).");
    const QString brightnessTip = tr("The light intensity from the selected bulb (of which there are eight).");
    ligSwitchToggleButton = new QToolButton(panel);
    ligSwitchToggleButton->setObjectName(QStringLiteral("ligSwitchToggleButton"));
    ligSwitchToggleButton->setCheckable(true);
    ligSwitchToggleButton->setIcon(lightingBulbIcon(false));
    ligSwitchToggleButton->setToolTip(switchTip);
    auto* switchLabel = new QLabel(tr("Switch"), panel);
    switchLabel->setToolTip(switchTip);
    ligBrightnessDial = new QDial(panel);
    ligBrightnessDial->setObjectName(QStringLiteral("ligBrightnessDial"));
    ligBrightnessDial->setNotchesVisible(true);
    // Whole percents: 0 to 100 stands for a brightness of 0.0 to 1.0.
    ligBrightnessDial->setRange(0, 100);
    ligBrightnessDial->setValue(50);
    ligBrightnessDial->setToolTip(brightnessTip);
    auto* brightnessLabel = new QLabel(tr("Brightness"), panel);
    brightnessLabel->setToolTip(brightnessTip);
    auto* panelLayout = new QGridLayout(panel);
    panelLayout->addWidget(ligSwitchToggleButton, 0, 0);
    panelLayout->addWidget(switchLabel, 0, 1);
    panelLayout->addWidget(ligBrightnessDial, 1, 0, 1, 2);
    panelLayout->addWidget(brightnessLabel, 2, 0, 1, 2, Qt::AlignHCenter);
    for (QWidget* w : {static_cast<QWidget*>(switchLabel), static_cast<QWidget*>(brightnessLabel)})
        w->setFont(page->font());

    auto* shadingGroup = new QGroupBox(tr("Object Shading"), page);
    shadingGroup->setFont(bold);
    shadingGroup->setToolTip(tr("Enabling this shows shading for all objects. NB. this may slow the drawing."));
    ligShadingCheckBox = new QCheckBox(tr("Object shading."), shadingGroup);
    ligShadingCheckBox->setObjectName(QStringLiteral("ligShadingCheckBox"));
    ligShadingCheckBox->setFont(page->font());
    (new QHBoxLayout(shadingGroup))->addWidget(ligShadingCheckBox);

    auto* shininessGroup = new QGroupBox(tr("Object Shininess"), page);
    shininessGroup->setFont(bold);
    shininessGroup->setToolTip(tr("Enabling this shows shininess for all objects. NB. this may slow the drawing."));
    ligShininessCheckBox = new QCheckBox(tr("Object shininess."), shininessGroup);
    ligShininessCheckBox->setObjectName(QStringLiteral("ligShininessCheckBox"));
    ligShininessCheckBox->setFont(page->font());
    (new QHBoxLayout(shininessGroup))->addWidget(ligShininessCheckBox);

    auto* colour = new QGroupBox(tr("Colour Components"), page);
    colour->setFont(bold);
    colour->setToolTip(tr("The RGB colour components of the objects in the model (0 to 100)."));
    auto* colourGrid = new QGridLayout(colour);
    const ColourSliderRows rows = addColourSliderRows(colour, colourGrid, "Options3DPopUp");
    for (int i = 0; i < 3; ++i)
        rows.fields[i]->setFont(page->font());
    // The rows are taken as red, green, blue, the order in which setColourComponents and the
    // presets index a colour.
    ligRedSlider = rows.sliders[0];
    ligGreenSlider = rows.sliders[1];
    ligBlueSlider = rows.sliders[2];
    redIntensityTextField = rows.fields[0];
    greenIntensityTextField = rows.fields[1];
    blueIntensityTextField = rows.fields[2];
    auto* predefinedLabel = new QLabel(tr("Predefined"), colour);
    predefinedLabel->setFont(page->font());
    colourGrid->addWidget(predefinedLabel, 3, 0);
    ligPredefinedComboBox = new QComboBox(colour);
    ligPredefinedComboBox->setObjectName(QStringLiteral("ligPredefinedComboBox"));
    ligPredefinedComboBox->setFont(italic);
    // An entry's position is its index into record->presetColours, so the order here has to agree
    // with that table, and the number of entries with the limit tested in ligPredefinedCheckBox.
    ligPredefinedComboBox->addItems({tr("Red"), tr("Green"), tr("Blue"), tr("Grey")});
    colourGrid->addWidget(ligPredefinedComboBox, 3, 1, 1, 3);

    auto* right = new QVBoxLayout;
    right->addWidget(shadingGroup);
    right->addWidget(shininessGroup);
    right->addWidget(colour);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(conditions);
    layout->addLayout(right);

    // setChecked and toggle do not emit clicked, so code can set these buttons without selecting a
    // bulb. Each lambda holds its own copy of the bulb number.
    for (int bulb = 0; bulb < 8; ++bulb)
        connect(bulbButtons[bulb], &QToolButton::clicked, this, [this, bulb] { selectLightBulb(bulb); });
    // toggled and valueChanged also come when code changes a widget. showBulbPicture blocks the
    // switch's signal for that reason, while selectLightBulb lets the dial's slot run.
    connect(ligSwitchToggleButton, &QToolButton::toggled, this, &Options3DPopUp::ligLightBulbSwitch);
    connect(ligBrightnessDial, &QDial::valueChanged, this, &Options3DPopUp::ligLighBulbBrightness);
    connect(ligRedSlider, &QSlider::valueChanged, this, &Options3DPopUp::ligRedComponent);
    connect(ligGreenSlider, &QSlider::valueChanged, this, &Options3DPopUp::ligGreenComponent);
    connect(ligBlueSlider, &QSlider::valueChanged, this, &Options3DPopUp::ligBlueComponent);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so filling the page
    // can show Green here without the preset overwriting the sliders.
    connect(ligPredefinedComboBox, &QComboBox::activated, this, &Options3DPopUp::ligPredefinedCheckBox);
    connect(ligShadingCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::ligShading);
    connect(ligShininessCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::ligShininess);
    return page;
}

// ---- bulbs ----

void Options3DPopUp::showBulbPicture(QToolButton* button, bool on)
{
    button->setIcon(lightingBulbIcon(on));
    // Without the blocker, setChecked on the switch would run ligLightBulbSwitch, which writes to
    // bulbOn although the state is only being shown.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

// Flips the checked state and leaves the icon alone, so two calls cancel each other out.
void Options3DPopUp::toggleBulbButton(int bulb)
{
    QToolButton* button = bulbButtons[bulb];
    const QSignalBlocker blocker(button);
    button->toggle();
}

// Shows a state without storing it; bulbOn is left to the caller. A number outside 0 to 7 is
// reported and bulb 0 changed in its place, so a call with 8 and on lights bulb 0's button.
void Options3DPopUp::setLightBulbState(int bulb, bool on)
{
    if (bulb < 0 || bulb > 7) {
        showStatusMessage(formatMessage("INVALID light ID = %d (resetting to 0)", bulb));
        bulb = 0;
    }
    showBulbPicture(bulbButtons[bulb], on);
}

// Makes one bulb the target of the switch and the dial. It expects a click and flips the bulb's
// button back, so lightingPopulateFields, lightingDefaults and lightingApply, which call it
// without one, follow it with toggleBulbButton(0) to cancel that flip.
void Options3DPopUp::selectLightBulb(int bulb)
{
    if (bulb < 0 || bulb > 7) {
        showStatusMessage(formatMessage("INVALID light ID = %d (resetting to 0)", bulb));
        bulb = 0;
    }
    // Has to be set before the dial moves below, because the dial's slot writes to
    // bulbBrightness[selectedBulb]. Otherwise the bulb selected before would take over this one's
    // brightness.
    selectedBulb = bulb;
    // The selected bulb is marked by its size: the buttons go back to 22 by 22, then this one
    // grows to 27 by 27.
    for (int i = 0; i < 8; ++i)
        bulbButtons[i]->resize(22, 22);
    bulbButtons[bulb]->resize(27, 27);
    showBulbPicture(ligSwitchToggleButton, bulbOn[bulb]);
    // A click on a bulb's button toggled it before this ran: toggling it
    // back leaves the on state the button shows as it was.
    toggleBulbButton(bulb);
    // The cast drops the fraction, so 0.456 sets the dial to 45. If that moves the dial, its slot
    // stores 0.45 for this bulb; if the dial already stood at 45, no signal comes and 0.456 stays.
    ligBrightnessDial->setValue(static_cast<int>(bulbBrightness[bulb] * 100.0f));
}

void Options3DPopUp::ligLightBulbSwitch(bool on)
{
    // Kept in the page's own array until lightingApply copies it to the record. The switch and the
    // bulb's button show the same state, so both pictures are renewed.
    bulbOn[selectedBulb] = on;
    ligSwitchToggleButton->setIcon(lightingBulbIcon(on));
    showBulbPicture(bulbButtons[selectedBulb], on);
}

void Options3DPopUp::ligLighBulbBrightness(int value)
{
    // A dial reading of 75 is kept as 0.75.
    bulbBrightness[selectedBulb] = static_cast<float>(value) * 0.01f;
}

// ---- colour ----

void Options3DPopUp::ligRedComponent(int value)
{
    // Only the text follows the slider. lightingApply reads the colour from the sliders, not from
    // these fields.
    redIntensityTextField->setText(QString::number(value));
}

void Options3DPopUp::ligGreenComponent(int value)
{
    greenIntensityTextField->setText(QString::number(value));
}

void Options3DPopUp::ligBlueComponent(int value)
{
    blueIntensityTextField->setText(QString::number(value));
}

void Options3DPopUp::ligPredefinedCheckBox(int index)
{
    // The index goes straight into the preset table, so it is tested first, and without a record
    // there is no table to read.
    if (!record || index < 0 || index > 3)
        return;
    const float* preset = record->presetColours[index];
    // Moving a slider fills its text field through the slider's slot. A preset component of 0.5
    // gives 50.
    ligRedSlider->setValue(static_cast<int>(preset[0] * 100.0f));
    ligGreenSlider->setValue(static_cast<int>(preset[1] * 100.0f));
    ligBlueSlider->setValue(static_cast<int>(preset[2] * 100.0f));
}

// Shows a colour on the sliders and fields and leaves the record alone. The result is 0 even after
// a negative component was reported and shown as 0.
int Options3DPopUp::setColourComponents(const float* colour)
{
    const char* const messages[3] = {"INVALID red component = %f (resetting to 0.0)",
                                     "INVALID green component = %f (resetting to 0.0)",
                                     "INVALID blue component = %f (resetting to 0.0)"};
    QSlider* sliders[3] = {ligRedSlider, ligGreenSlider, ligBlueSlider};
    QLineEdit* fields[3] = {redIntensityTextField, greenIntensityTextField, blueIntensityTextField};
    for (int i = 0; i < 3; ++i) {
        float value = colour[i];
        if (value < 0.0f) {
            showStatusMessage(formatMessage(messages[i], value));
            value = 0.0f;
        }
        sliders[i]->setValue(static_cast<int>(value * 100.0f));
        // Set directly because a slider already at this value emits no signal, which could leave
        // an old text standing. Reading the slider back shows the value it accepted within its
        // range.
        fields[i]->setText(QString::number(sliders[i]->value()));
    }
    return 0;
}

// ---- shading and shininess ----

void Options3DPopUp::ligShading(bool on)
{
    if (!record)
        return;
    record->shading = on;
    if (on) {
        // The steps are drawn anew when shading comes on and stay as they are when it goes off.
        // The loops scale by tens into the range from 0.01 up to 0.1: a draw of 0.5 becomes 0.05,
        // and 0.00003 rises through 0.0003 and 0.003 to 0.03.
        for (float& step : record->shadeSteps) {
            // A draw of 0 can never be scaled into the range: draw again.
            double value = 0;
            while (value <= 0)
                value = lightingRandomUnit();
            while (value >= 0.1)
                value *= 0.1;
            while (value < 0.01)
                value *= 10;
            step = static_cast<float>(value);
        }
    }
    // quietUpdate holds back the announcement while code sets the box; the record has been written
    // all the same.
    if (!quietUpdate)
        record->lightingContentsChanged();
}

void Options3DPopUp::lightingToRecordSpecular()
{
    // A shiny object reflects in its own diffuse colour, a dull one in black. Both shininess and
    // materialDiffuse must therefore be up to date before the call. The fourth component is left
    // alone.
    for (int c = 0; c < 3; ++c)
        record->materialSpecular[c] = record->shininess ? record->materialDiffuse[c] : 0.0f;
}

void Options3DPopUp::ligShininess(bool on)
{
    if (!record)
        return;
    record->shininess = on;
    lightingToRecordSpecular();
    if (!quietUpdate)
        record->lightingContentsChanged();
}

// ---- filling, Restore Defaults, Apply ----

int Options3DPopUp::lightingPopulateFields(Options3D* options)
{
    if (!options)
        return 0;
    quietUpdate = true;
    for (int bulb = 0; bulb < 8; ++bulb) {
        const bool on = options->lights[bulb].on;
        setLightBulbState(bulb, on);
        bulbOn[bulb] = on;
    }
    for (int bulb = 0; bulb < 8; ++bulb) {
        // One component stands for the whole bulb, as Apply and Restore Defaults write the same
        // value to all three. A reading of 1.2 is reported and replaced by 0.3.
        float brightness = options->lights[bulb].diffuse[0];
        if (brightness < 0.0f || brightness > 1.0f) {
            showStatusMessage(
                formatMessage("INVALID Lighting->bulb brightness = %f (resetting to 0.3)", brightness));
            brightness = lightingDefaultBrightness;
        }
        bulbBrightness[bulb] = brightness;
    }
    // Comes after both loops because it reads bulbOn[0] and bulbBrightness[0].
    selectLightBulb(0);
    toggleBulbButton(0);
    ligPredefinedComboBox->setCurrentIndex(1);
    setColourComponents(options->materialDiffuse);
    ligShadingCheckBox->setChecked(options->shading);
    ligShininessCheckBox->setChecked(options->shininess);
    // Cleared, not put back as found, so a caller that had set the flag finds it off afterwards.
    quietUpdate = false;
    return 0;
}

void Options3DPopUp::lightingDefaults()
{
    if (!record)
        return;
    // Comes first because the lines below read lightOn, lightIntensity, storedShining and
    // storedShaded from the record and hand them to the lights and the page.
    record->restoreLightingDefaults();
    for (int bulb = 0; bulb < 8; ++bulb) {
        LightSource& light = record->lights[bulb];
        light.on = record->lightOn[bulb];
        bulbOn[bulb] = light.on;
        const float intensity = record->lightIntensity[bulb];
        for (int c = 0; c < 3; ++c)
            light.diffuse[c] = light.specular[c] = intensity;
        bulbBrightness[bulb] = intensity;
    }
    record->shininess = record->storedShining;
    record->shading = record->storedShaded;
    // The combo box is set to Green further down to agree with this colour.
    const float* green = record->presetColours[Options3D::presetGreen];
    for (int c = 0; c < 3; ++c)
        record->materialDiffuse[c] = green[c];
    lightingToRecordSpecular();
    // Opaque as the record's defaults make them: a translucent object
    // colour would let the model show through itself.
    record->materialDiffuse[3] = 1.0f;
    record->materialSpecular[3] = 1.0f;

    // The earlier value is put back at the end, so a call made while the page is already quiet
    // leaves it quiet. The one announcement on the last line is sent either way, once record and
    // page agree.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    for (int bulb = 0; bulb < 8; ++bulb)
        setLightBulbState(bulb, bulbOn[bulb]);
    selectLightBulb(0);
    toggleBulbButton(0);
    ligPredefinedComboBox->setCurrentIndex(1);
    setColourComponents(record->materialDiffuse);
    ligShadingCheckBox->setChecked(record->shading);
    ligShininessCheckBox->setChecked(record->shininess);
    quietUpdate = quiet;
    record->lightingContentsChanged();
}

void Options3DPopUp::lightingApply()
{
    if (!record)
        return;
    // Each bulb is written twice: to lights, and to lightOn and lightIntensity, the arrays
    // lightingDefaults fills the lights from.
    for (int bulb = 0; bulb < 8; ++bulb) {
        LightSource& light = record->lights[bulb];
        light.on = bulbOn[bulb];
        record->lightOn[bulb] = bulbOn[bulb];
        for (int c = 0; c < 3; ++c)
            light.diffuse[c] = light.specular[c] = bulbBrightness[bulb];
        record->lightIntensity[bulb] = bulbBrightness[bulb];
    }
    // Follows the loop because selecting bulb 0 can move the dial and store a brightness cut to
    // whole percents; the record has by then been given the value as it was.
    selectLightBulb(0);
    toggleBulbButton(0);
    // The slots have already put shading and shininess in the record, so only the stored copies
    // are made here.
    record->storedShining = record->shininess;
    record->storedShaded = record->shading;
    record->materialDiffuse[0] = static_cast<float>(ligRedSlider->value()) * 0.01f;
    record->materialDiffuse[1] = static_cast<float>(ligGreenSlider->value()) * 0.01f;
    record->materialDiffuse[2] = static_cast<float>(ligBlueSlider->value()) * 0.01f;
    // Has to follow the three lines above, which it copies from; called earlier, a shiny object
    // would keep highlights in its old colour.
    lightingToRecordSpecular();
    record->saveLightingToOptions();
    record->lightingContentsChanged();
}
