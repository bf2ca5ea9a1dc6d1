/*
 * Builds the window that edits an Options3D record and passes control between that record, the
 * pages and the frame on the workspace. options3DPromptBox creates the window, gives it the
 * record, fills it page by page and only then hands it to the record. Apply and Restore Defaults
 * are shared buttons that act on the current tab, and changedTabPage relabels them to match. The
 * quietUpdate flag marks changes the window makes to its own widgets, as opposed to the user's.
 * The free functions at the end let a view reach a window that may not exist.
 */
#include "options/Options3DPopUp.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "options/Options3D.h"
#include "options/PromptBox.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/TypedNumbersOnClose.h"
#include "services/ToolFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

// The constructor reads this once, so changing it later does not add or remove the tab of a window
// already open.
bool meshingFeatureEnabled = false;

namespace {

// The frame is 8 wider and 28 taller than the window it holds.
constexpr int options3DFrameWidth = 610;
constexpr int options3DFrameHeight = 405;
constexpr int options3DWindowWidth = 602;
constexpr int options3DWindowHeight = 377;

// The part of a path after its last slash or backslash.
const char* options3DStripPath(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            last = p + 1;
    return last;
}

} // namespace

Options3DPopUp::Options3DPopUp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Options3DPopUp"));
    setWindowTitle(tr("3D Modelling Window Options"));

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // In a window 377 high, 310 for the tabs, 3 + 3 for the margins and 6 for the spacing leave 55
    // for the button row.
    tabWidget->setFixedSize(580, 310);
    tabWidget->setTabPosition(QTabWidget::North);
    tabWidget->setTabShape(QTabWidget::Rounded);
    tabWidget->addTab(buildControlPage(), tr("Control"));
    tabWidget->addTab(buildLightingPage(), tr("Lighting"));
    tabWidget->addTab(buildPointsPage(), tr("Points"));
    tabWidget->addTab(buildEyePositionPage(), tr("Eye Position"));
    tabWidget->addTab(buildFittingPage(), tr("Fitting"));
    tabWidget->addTab(buildOutputPage(), tr("Output"));
    // Built even when the tab is not offered, because populateFields, the number guards and
    // refreshUnitLabels treat its widgets like those of the other pages.
    meshingPage = buildMeshingPage();
    if (meshingFeatureEnabled)
        tabWidget->addTab(meshingPage, tr("Meshing"));
    else
        meshingPage->hide();
    tabWidget->addTab(buildMiscellaneousPage(), tr("Miscellaneous"));
    // Every field the user types a number into is judged key by key, a
    // length in the current units or a plain number.
    for (int field = 0; field < textFieldCount; ++field)
        guardNumberInput(textFields[field], isLengthField(static_cast<TextField>(field)));

    buttonApply = new QPushButton(tr("Apply"), this);
    buttonApply->setObjectName(QStringLiteral("opt3DbuttonApply"));
    buttonDefaults = new QPushButton(tr("Restore Defaults"), this);
    buttonDefaults->setObjectName(QStringLiteral("opt3DButtonDefaults"));
    // An auto-default button in a dialog is pressed by Enter, which here would apply or reset a
    // page while a number is being typed.
    for (QPushButton* b : {buttonApply, buttonDefaults})
        b->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(6);
    layout->addWidget(tabWidget, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonApply);
    buttons->addWidget(buttonDefaults);
    layout->addLayout(buttons, 1, 0);

    connect(buttonApply, &QPushButton::clicked, this, &Options3DPopUp::apply);
    connect(buttonDefaults, &QPushButton::clicked, this, &Options3DPopUp::restoreDefaults);
    // Connected after the tabs are added, so adding the first one does not call the slot; the
    // button texts set above already suit the Control page.
    connect(tabWidget, &QTabWidget::currentChanged, this, &Options3DPopUp::changedTabPage);

    quietUpdate = false;
    selectedBulb = 0;
    for (int i = 0; i < 8; ++i) {
        bulbOn[i] = false;
        bulbBrightness[i] = 0.0f;
    }
    placeInFrame();
}

Options3DPopUp::~Options3DPopUp()
{
    // The QPointer is null if the frame was destroyed first, and then there is nothing to detach
    // from.
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

void Options3DPopUp::placeInFrame()
{
    frame = frameToolWindow(this, this, options3DFrameWidth, options3DFrameHeight, options3DWindowWidth,
                            options3DWindowHeight);
}

void Options3DPopUp::trace(const char* what) const
{
    if (threeDrawOptionsDebug)
        logStream() << "Options3DPopUp::" << what << std::endl;
}

// ---- frame ----

BackingFrame* Options3DPopUp::getFrame() const
{
    return frame.data();
}

void Options3DPopUp::setFrameTitle(const char* viewName)
{
    if (!frame)
        return;
    // A null view name counts as empty and gives " [options]"; "dir/scan" gives "scan [options]".
    const std::string title = std::string(options3DStripPath(viewName ? viewName : "")) + " [options]";
    frame->setTitle(title.c_str());
}

void Options3DPopUp::setFrameBorderColour(int index)
{
    if (frame)
        frame->setBorderColour(index);
}

// Unlike activate, this also restores the frame and moves it into view.
void Options3DPopUp::raiseFrame()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->showRestored();
    frame->moveIntoView();
}

void Options3DPopUp::dismiss()
{
    // A number typed and not applied is applied, or left, as the user says;
    // Cancel keeps the window open.
    if (!mayCloseWithTypedNumbers(this, [this] { apply(); }))
        return;
    if (frame)
        frame->hide();
}

void Options3DPopUp::activate()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->show();
}

void Options3DPopUp::setCurrentTab(const int& index)
{
    // An index outside the existing tabs is ignored and the current tab stays.
    if (tabWidget && index >= 0 && index < tabWidget->count())
        tabWidget->setCurrentIndex(index);
}

// ---- filling, Apply and Restore Defaults ----

int Options3DPopUp::populateFields(Options3D* options)
{
    using Step = int (Options3DPopUp::*)(Options3D*);
    // Steps run in this order and the first non-zero result stops the run and is returned, leaving
    // later pages unfilled. A new page needs its step added here.
    const Step steps[] = {&Options3DPopUp::controlPopulateFields,  &Options3DPopUp::lightingPopulateFields,
                          &Options3DPopUp::pointsPopulateFields,   &Options3DPopUp::eyePositionPopulateFields,
                          &Options3DPopUp::fittingPopulateFields,  &Options3DPopUp::outputPopulateFields,
                          &Options3DPopUp::meshingPopulateFields,  &Options3DPopUp::miscellaneousPopulateFields};
    for (Step step : steps)
        if (const int result = (this->*step)(options))
            return result;
    return 0;
}

void Options3DPopUp::apply()
{
    if (!record)
        return;
    // The Meshing page is recognised by its widget, since Page has no index for it.
    QWidget* page = tabWidget->currentWidget();
    if (page == meshingPage) {
        meshingApply();
        return;
    }
    switch (tabWidget->currentIndex()) {
    case controlTab:
        controlApply();
        break;
    case lightingTab:
        lightingApply();
        break;
    case eyePositionTab:
        eyePositionApply();
        // Told after eyePositionApply, so the record is notified once the page's values have been
        // applied.
        record->eyePositionContentsChanged();
        break;
    case fittingTab:
        fittingApply();
        break;
    case outputTab:
        saveOutputContents();
        break;
    case miscTab:
        miscellaneousApply();
        break;
    // The Points page ends up here; changedTabPage hides its Apply button.
    default:
        break;
    }
}

void Options3DPopUp::restoreDefaults()
{
    if (!record)
        return;
    // Set for the whole reset, so that slots fired by the widgets being reset can tell it from the
    // user's own changes. Every path must reach the line that clears it.
    quietUpdate = true;
    if (tabWidget->currentWidget() == meshingPage) {
        meshingDefaults();
    } else {
        switch (tabWidget->currentIndex()) {
        case controlTab:
            controlDefaults();
            break;
        case lightingTab:
            lightingDefaults();
            break;
        case pointsTab:
            pointsDefaults();
            break;
        case eyePositionTab:
            // The default here is the stored starting position, not a fixed value.
            eyeRecallStartingPosition();
            break;
        case fittingTab:
            fittingDefaults();
            break;
        case outputTab:
            outputPage->clear();
            break;
        default:
            break;
        }
    }
    quietUpdate = false;
}

// Each branch sets whatever another branch may have changed: leaving Points must show Apply again,
// and leaving Output must bring back both texts.
void Options3DPopUp::changedTabPage(int index)
{
    if (index == pointsTab) {
        buttonApply->hide();
        buttonDefaults->setText(tr("Restore Defaults"));
    } else if (index == outputTab) {
        buttonApply->show();
        // On this tab apply() calls saveOutputContents and restoreDefaults() clears the log, hence
        // the different texts.
        buttonApply->setText(tr("Save contents"));
        buttonDefaults->setText(tr("Erase Contents"));
    } else {
        buttonApply->show();
        buttonApply->setText(tr("Apply"));
        buttonDefaults->setText(tr("Restore Defaults"));
    }
}

// ---- shared helpers of the pages ----

QLineEdit* Options3DPopUp::textField(TextField field) const
{
    return textFields[field];
}

bool Options3DPopUp::isLengthField(TextField field)
{
    // Lists the exceptions, so a field added to TextField counts as a length unless it is named
    // here.
    return field != flyingField && field != iterationsField && field != convergenceField;
}

bool Options3DPopUp::applyField(TextField field, const char* name, double lower, double upper, double& value)
{
    // The number of iterations is kept as an int: a fraction is refused.
    return applyNumberField(textFields[field],
                            {name, isLengthField(field), lower, upper, NumberGuardLimits::Exact, "",
                             field == iterationsField},
                            &value)
        == 0;
}

// The caller says whether the number is a length; isLengthField is not asked, so the kind can
// differ from call to call.
void Options3DPopUp::changeField(TextField field, bool isLength)
{
    numberInputChangeGuard(textFields[field], &lastAcceptedText[field], isLength);
}

void Options3DPopUp::showField(TextField field, const QString& text)
{
    textFields[field]->setText(text);
    // Read back from the widget instead of copied from text, because a line edit can shorten or
    // mask what it is given.
    lastAcceptedText[field] = textFields[field]->text();
}

void Options3DPopUp::setCheckedQuietly(QCheckBox* box, bool on)
{
    // The earlier value is put back rather than false, so a call made during restoreDefaults does
    // not end the quiet period early.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    box->setChecked(on);
    quietUpdate = quiet;
}

void Options3DPopUp::refreshUnitLabels()
{
    // All nine labels must exist by now, including the one on the Meshing page.
    for (QLabel* label : {conClippingPlanesNearUnits, conClippingPlanesFarUnits, conClippingPlanesStepUnits,
                          eyeUnits[0], eyeUnits[1], eyeUnits[2], fitOutlierUnits, meshGrainSizeUnits, regThreshUnits})
        updateUnitsWidgets(label);
}

// ---- prompt and wrappers ----

int options3DPromptBox(Options3D* record, const char* viewName, int borderColour)
{
    if (threeDrawOptionsDebug)
        logStream() << "options3DPromptBox start ..." << std::endl;
    if (!record) {
        showStatusMessage((std::string("options3DPromptBox") + promptInvalidInputLine).c_str());
        return promptInvalidInput;
    }
    auto* window = new Options3DPopUp(getWorkspaceBackground());
    // apply and restoreDefaults do nothing until the record is set.
    window->setOptions3D(record);
    window->setFrameTitle(viewName);
    window->setFrameBorderColour(borderColour);
    // Filled before the record's old window is touched: on failure only the new window is deleted,
    // its destructor hides its frame, and the old one stays in place.
    if (window->populateFields(record) != 0) {
        showStatusMessage((std::string("options3DPromptBox") + promptInvalidInputLine).c_str());
        delete window;
        return promptInvalidInput;
    }
    window->raiseFrame();
    // A window the record had already is replaced, never leaked.
    if (record->popUp && record->popUp.data() != window)
        delete record->popUp.data();
    record->popUp = window;
    return promptAccepted;
}

void reportFitStatistics(Options3DPopUp* popUp, int dataSize, int acceptCount, double percent, double residual)
{
    if (popUp)
        popUp->showFitStatistics(dataSize, acceptCount, percent, residual);
}

void popUpSetConNearClipping(Options3DPopUp* popUp, double nearDistance)
{
    if (popUp)
        popUp->setConNearClipping(nearDistance);
}

void popUpSetConFarClipping(Options3DPopUp* popUp, double farDistance)
{
    if (popUp)
        popUp->setConFarClipping(farDistance);
}

void popUpSetFastDrawing(Options3DPopUp* popUp, int fast)
{
    if (popUp)
        popUp->setFastDrawing(fast);
}

void popUpSetSubDrawChecked(Options3DPopUp* popUp, int on)
{
    if (popUp)
        popUp->setSubDrawChecked(on);
}

void popUpStoreStartingPosition(Options3DPopUp* popUp)
{
    if (popUp)
        popUp->storeStartingPosition();
}

void popUpResetFitStatistics(Options3DPopUp* popUp, int pointsInCloud)
{
    // The int result of the method is dropped, so callers learn nothing of a failure.
    if (popUp)
        popUp->resetFitStatistics(pointsInCloud);
}

void popUpAppendFitResults(Options3DPopUp* popUp, const char* text)
{
    if (popUp)
        popUp->appendFitResults(text);
}

void popUpRaise(Options3DPopUp* popUp)
{
    if (popUp)
        popUp->raiseFrame();
}
