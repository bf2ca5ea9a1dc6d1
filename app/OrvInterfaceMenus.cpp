// The menubar, the ten toolbars with their discipline sets, the task menu
// and the enabling of actions by the kind of the active window.
#include "app/OrvInterface.h"

#include "app/DisciplineManager.h"
#include "app/QActionExtended.h"
#include "app/WorkspaceView.h"
#include "dialogs/PlacementPromptBox.h"
#include "view3d/ThreeDrawClass.h"
#include "services/BackingFrame.h"
#include "math/Trace.h"
#include "services/ActiveDiscipline.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

// Holds the `on` last given to OrvInterface::enable3DWindowActions. A task change calls
// enableFileActions without any word about windows, so that method reads this flag to decide on
// the two exports that need both the Registration task and a 3D window.
bool threeDWindowActive = false;

namespace {

// These spellings must agree with the names registered in constructToolbars and passed to setTask,
// because the names are compared as plain strings.
const char* const disciplineNames[] = { "Pipework", "Structure", "Equipment", "Miscellaneous", "Registration" };

// The match is exact and case-sensitive, so "pipework" or an empty name is refused.
// applyActiveTask relies on this to leave the task caption alone when the manager reports some
// other name.
bool isDisciplineName(const std::string& name)
{
    for (const char* known : disciplineNames)
        if (name == known)
            return true;
    return false;
}

// The data-point commands the 3D and 2D rules switch together.
const char* const dataPointSet[] = {
    "toolsDataPointsThinPointsAction",
    "toolsDataPointsMixedPixelsAction",
    "toolsDataPointsShowAllAction",
    "fileExportASCIIAction",
    "fileExportSimpleAction",
    "fileExportPTXAction",
    "toolsMiscVolumeClippingAction",
    "toolsMiscCancelVolumeClippingAction",
    "toolsMiscCreateSliceAction",
    "toolsMiscGeneratePlanViewAction",
    "toolsMiscSingleTargetRegAction",
};

// Asks for the active discipline on each call, so the answer follows a task change without
// anything being stored here.
bool isRegistrationTask() { return getActiveDisciplineName() == "Registration"; }

// Cloud capture is limited to these two disciplines. In Pipework, Miscellaneous and Registration
// both capture actions are switched off even when a suitable window is active.
bool isCaptureDiscipline()
{
    const std::string name = getActiveDisciplineName();
    return name == "Equipment" || name == "Structure";
}

} // namespace

// The bars are created with translated titles, so callers must pass the title through tr() as
// well. Returns null when no bar matches, which includes any call before constructToolbars has
// filled the list.
QToolBar* OrvInterface::toolBar(const QString& title) const
{
    for (QToolBar* bar : toolBars)
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

// The action groups are looked up by name here, so they must exist before this runs. The order of
// the calls is the order on the bar: the six popups, then Task, Window and Help.
void OrvInterface::constructMenubar()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menubar"));
    const struct {
        const char* title;
        const char* group;
    } popups[] = {
        { "File", "fileActionGroup" },
        { "Edit", "editActionGroup" },
        { "View", "viewActionGroup" },
        { "Options", "optionsActionGroup" },
        { "Test Fu&nctions", "testFuncsActionGroup" },
        { "Calibration", "calibFuncsActionGroup" },
    };
    for (const auto& popup : popups) {
        auto* menu = new QMenu(tr(popup.title), this);
        // The object name keeps the untranslated text, with the ampersand in "Test Fu&nctions", so
        // that finding a menu by name does not depend on the language.
        menu->setObjectName(QString::fromLatin1(popup.title));
        // Appended before the check below, so a menu that is not offered still takes its place in
        // the list. The positions therefore stay fixed: File is 0, Calibration 5 and Help 6.
        menuBarPopups.append(menu);
        if (!isMenuOffered(menu))
            continue;
        addGroupToMenu(actionGroup(popup.group), menu);
        bar->addMenu(menu);
    }
    taskPopup = createTaskMenu(this, this);
    // The menu's own action is kept because setTask and applyActiveTask change its text to show
    // the current task. The caption set here only stands until one of them runs.
    taskItem = bar->addMenu(taskPopup);
    taskItem->setText(QStringLiteral("Task: Piping"));

    windowPopup = new QMenu(tr("Window"), this);
    windowPopup->setObjectName(QStringLiteral("Window"));
    // The entries are rebuilt each time the menu is about to open, so frames opened, closed or
    // renamed since then need no notice of their own. The direct call below gives the menu its
    // entries before the first opening.
    connect(windowPopup, &QMenu::aboutToShow, this, &OrvInterface::fillWindowMenu);
    fillWindowMenu();
    bar->addMenu(windowPopup);

    auto* help = new QMenu(tr("Help"), this);
    help->setObjectName(QStringLiteral("Help"));
    menuBarPopups.append(help);
    if (isMenuOffered(help)) {
        addGroupToMenu(actionGroup("helpActionGroup"), help);
        bar->addSeparator();
        bar->addMenu(help);
    }
}

// Rebuilds the whole menu from the workspace's current frames. Clearing also deletes the old
// entries, which the menu owns, together with the lambdas connected to them. Without a workspace
// the list is empty, and Cascade and Tile are shown disabled.
void OrvInterface::fillWindowMenu()
{
    if (!windowPopup)
        return;
    windowPopup->clear();
    const std::vector<BackingFrame*> frames = workspace ? workspace->openFrames() : std::vector<BackingFrame*>();
    QAction* cascade = windowPopup->addAction(tr("&Cascade"), this, [this] {
        if (workspace)
            workspace->cascadeFrames();
    });
    cascade->setObjectName(QStringLiteral("windowCascadeAction"));
    QAction* tile = windowPopup->addAction(tr("&Tile"), this, [this] {
        if (workspace)
            workspace->tileFrames();
    });
    tile->setObjectName(QStringLiteral("windowTileAction"));
    cascade->setEnabled(!frames.empty());
    tile->setEnabled(!frames.empty());
    if (!frames.empty())
        windowPopup->addSeparator();
    int number = 0;
    for (BackingFrame* frame : frames) {
        QString title = frame->title().trimmed();
        if (title.isEmpty())
            title = tr("(untitled)");
        // A name's "&" is shown, not taken as the entry's accelerator.
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        ++number;
        // Only the first nine frames get a digit as accelerator; the tenth and later ones show the
        // bare title. A third frame titled "A&B" becomes "&3 A&&B". The number is filled in before
        // the title, so a "%1" inside a title is not taken for a placeholder.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title;
        // An entry can outlive its frame, since the menu is only rebuilt at the next opening. The
        // guarded pointer turns null when the frame is deleted, and the entry then does nothing.
        QPointer<BackingFrame> target(frame);
        windowPopup->addAction(text, this, [this, target] {
            if (target && workspace)
                workspace->bringForward(target);
        });
    }
}

// The receiver can be any object that declares the five task slots. They are connected by
// signature text, so a missing or renamed slot still compiles and only gives a warning at run
// time. The parent owns the returned menu.
QMenu* OrvInterface::createTaskMenu(QObject* receiver, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("taskMenu"));
    menu->setTitle(QStringLiteral("Task: Piping"));
    const struct {
        const char* text;
        const char* slot;
    } entries[] = {
        { "Pipework", SLOT(pipeworkTask()) },
        { "Structure", SLOT(structureTask()) },
        { "Equipment", SLOT(equipmentTask()) },
        { "Miscellaneous", SLOT(miscellaneousTask()) },
        { nullptr, nullptr },
        { "Registration", SLOT(registrationTask()) },
    };
    for (const auto& entry : entries) {
        // The entry without text marks the separator that sets Registration apart from the
        // modelling tasks.
        if (!entry.text) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromLatin1(entry.text));
        item->setObjectName(QString::fromLatin1(entry.text) + QStringLiteral("Task"));
        connect(item, SIGNAL(triggered()), receiver, entry.slot);
    }
    return menu;
}

void OrvInterface::constructToolbars()
{
    // The position in this list is the bar's index in toolBars, and the code below addresses the
    // bars by that number: 3 is Equipment, 6 Common, 7 Plane. Inserting or moving a title means
    // renumbering the later uses, including the discipline sets.
    const char* const titles[] = { "Main Operations", "Data Points Functions", "Misc Functions", "Equipment Operations",
        "Structure Operations", "Pipework Operations", "Common Operations", "Plane Operations", "Test Functions",
        "Calibration Functions" };
    for (const char* title : titles) {
        auto* bar = new QToolBar(tr(title), this);
        bar->setObjectName(QString::fromLatin1(title));
        bar->setMovable(false);
        bar->setIconSize(QSize(24, 24));
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, toolBarColour);
        palette.setColor(QPalette::Button, toolBarColour);
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
        // The list is empty only on the first pass, so the main bar goes to the top and the other
        // nine to the right edge.
        addToolBar(toolBars.isEmpty() ? Qt::TopToolBarArea : Qt::RightToolBarArea, bar);
        toolBars.append(bar);
    }
    QToolBar* mainBar = toolBars[0];

    addGroupToToolBar(actionGroup("fileNewActionGroup"), mainBar, false);
    addGroupToToolBar(action("fileOpenModelAction"), mainBar, false);
    addGroupToToolBar(action("fileSaveModelAction"), mainBar, false);
    int buttonSize = 50;
    // Null when the action has no button on the bar, in which case the size stays at 50. The
    // smaller side of the button's hint is used below for the width of the Place Point button: a
    // hint of 40 by 38 gives 38, and so a maximum width of 52.
    if (QWidget* button = mainBar->widgetForAction(action("fileNewModelAction"))) {
        const QSize size = button->sizeHint();
        buttonSize = std::min(size.width(), size.height());
        if (mainWindowDebug)
            logStream() << "OrvInterface::constructToolbars ==> buttonSize = " << size.width() << "width by "
                        << size.height() << " height; MINIMUM = " << buttonSize << std::endl;
    }
    const char* const mainItems[] = { nullptr, "editUndoAction", "editDeleteObjectAction", "editRedoAction", nullptr,
        "toolsFlyingActionGroup", nullptr, "toolsCaptureCloudActionGroup", nullptr, "toolsShowObjectPropertiesAction",
        "toolsShowPositionalInfoAction", "toolsMeasure1Action", "toolsMeasure4Action", "toolsMeasure5Action",
        "toolsMeasure2Action", "toolsMeasure3Action", "viewModellingControlAction", "toolsShowObjectManipulationAction",
        "resetUStationLinkAction" };
    for (const char* name : mainItems) {
        if (!name) {
            // The spacer goes on as it is: a gap between the sections.
            mainBar->addAction(spacerAction);
            continue;
        }
        // The names stand for single actions and for whole groups alike, so they are looked up in
        // the catalogue as plain objects and not through action().
        QObject* item = catalogue.value(QString::fromLatin1(name));
        addGroupToToolBar(item, mainBar, false);
    }
    if (resetUStationLinkAction)
        resetUStationLinkAction->setEnabled(false);

    addGroupToToolBar(actionGroup("toolsDataPointsActionGroup"), toolBars[1], true);
    addGroupToToolBar(actionGroup("toolsMiscActionGroup"), toolBars[2], false);
    addGroupButtonsToToolBar(actionGroup("modelFitObjectActionGroup"), toolBars[3], false);
    addGroupButtonsToToolBar(actionGroup("modelFitStandardActionGroup"), toolBars[3], false);
    addGroupToToolBar(action("toolsMeasure7Action"), toolBars[4], false);
    addGroupToToolBar(actionGroup("modelStructuralActionGroup"), toolBars[4], false);
    addGroupToToolBar(action("toolsMeasure6Action"), toolBars[5], false);
    addGroupButtonsToToolBar(actionGroup("model2PipeActionGroup"), toolBars[5], false);
    addGroupButtonsToToolBar(actionGroup("modelPlaneActionGroup"), toolBars[7], false);

    // The Place Point Manually button opens its drop-down on the press; the
    // mode chosen there is what the button runs next time.
    placePointPopup = new QMenu(this);
    placePointPopup->setObjectName(QStringLiteral("placePointPopup"));
    for (const char* name : { "modelPointPlaceManually1Action", "modelPointPlaceManually2Action" })
        if (QAction* mode = action(name); mode && isOffered(mode))
            placePointPopup->addAction(mode);
    connect(placePointPopup, &QMenu::aboutToShow, this, &OrvInterface::showingPlacePointMenu);
    if (placePointAction && isOffered(placePointAction)) {
        // This button is added as a ready-made widget, so the toolbar creates none for the action.
        // That is why the action is told about the button and its present enabled state is copied
        // by hand.
        auto* button = new QToolButtonExtended(toolBars[2], placePointAction);
        button->setObjectName(QStringLiteral("placePointButton"));
        button->passPressToButton = true;
        button->setMenu(placePointPopup);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setMaximumWidth(std::max(buttonSize, 24) + 14);
        toolBars[2]->addWidget(button);
        if (auto* extended = qobject_cast<QActionExtended*>(placePointAction))
            extended->addedTo(button);
        button->setEnabled(placePointAction->isEnabled());
    }
    toolBars[2]->addSeparator();
    addGroupButtonsToToolBar(action("modelPointPlaceIntersectionAction"), toolBars[2], false);
    addGroupButtonsToToolBar(actionGroup("modelSectionActionGroup"), toolBars[6], false);
    addGroupToToolBar(actionGroup("testFuncsActionGroup"), toolBars[8], false);
    addGroupToToolBar(actionGroup("calibFuncsActionGroup"), toolBars[9], false);

    // The manager is given pointers to the bars, so this must follow their creation. Common
    // Operations belongs to three disciplines, and Miscellaneous and Registration share the same
    // two bars. Bars 0, 8 and 9 are in no set; applyActiveTask decides on the last two.
    disciplineManager = std::make_unique<DisciplineManager>();
    disciplineManager->registerDiscipline("Pipework", { toolBars[5], toolBars[6] });
    disciplineManager->registerDiscipline("Structure", { toolBars[4], toolBars[6], toolBars[7] });
    disciplineManager->registerDiscipline("Equipment", { toolBars[3], toolBars[6], toolBars[7] });
    disciplineManager->registerDiscipline("Miscellaneous", { toolBars[1], toolBars[2] });
    disciplineManager->registerDiscipline("Registration", { toolBars[1], toolBars[2] });
}

// Gives an empty name until constructToolbars has created the manager.
std::string OrvInterface::activeDisciplineName() const
{
    return disciplineManager ? disciplineManager->currentDiscipline() : std::string();
}

// The one path of all five task slots. The new discipline is made active before the caption, file
// actions and views are brought into line with it. Choosing Registration enables the scan file
// actions, and any other task disables them.
void OrvInterface::setTask(const std::string& name)
{
    if (disciplineManager)
        disciplineManager->setActiveDiscipline(name);
    if (taskItem)
        taskItem->setText(QStringLiteral("Task: ") + QString::fromStdString(name));
    enableFileActions(name == "Registration");
    // A viewpoint's placement window opened in another task becomes usable.
    applyPlacementDisciplineToWindows();
    // The targets' lights, cleared in any other task, show again.
    if (name == "Registration")
        showTargetLightsInAllViews();
}

// createTaskMenu names these five slots in text, so a rename here must be repeated there.
void OrvInterface::pipeworkTask() { setTask("Pipework"); }
void OrvInterface::structureTask() { setTask("Structure"); }
void OrvInterface::equipmentTask() { setTask("Equipment"); }
void OrvInterface::miscellaneousTask() { setTask("Miscellaneous"); }
void OrvInterface::registrationTask() { setTask("Registration"); }

// Brings the window into line with the discipline the manager already holds, where setTask chooses
// a new one. An unknown name leaves the caption and file actions as they were, but the two bars
// below are still shown or hidden.
void OrvInterface::applyActiveTask()
{
    if (!disciplineManager)
        return;
    const std::string name = disciplineManager->getActiveDiscipline();
    if (isDisciplineName(name)) {
        if (taskItem)
            taskItem->setText(QStringLiteral("Task: ") + QString::fromStdString(name));
        enableFileActions(name == "Registration");
    }
    if (QToolBar* bar = toolBar(tr("Test Functions")))
        bar->setVisible(isOffered(actionGroup("testFuncsActionGroup")));
    if (QToolBar* bar = toolBar(tr("Calibration Functions")))
        bar->setVisible(isOffered(actionGroup("calibFuncsActionGroup")));
}

// The flag is stored first, so that a later task change through enableFileActions sees the present
// window state. The capture action and the two report exports also depend on the discipline, so
// `on` alone does not enable them.
void OrvInterface::enable3DWindowActions(bool on, bool multiView)
{
    threeDWindowActive = on;
    const bool registration = isRegistrationTask();
    const bool capture = isCaptureDiscipline();
    for (const char* name : { "fileSaveModelAction", "fileSaveAsModelAction", "fileExportSatActionGroup",
             "fileExportLayerActionGroup", "fileExportIgripAction", "fileExportStlAction", "fileExportVrmlAction",
             "editActionGroup", "viewModellingControlAction", "toolsFlyingActionGroup" })
        setItemEnabled(catalogue.value(QString::fromLatin1(name)), on);
    setItemEnabled(action("toolsCaptureCloudInside3Action"), on && capture);
    for (const char* name :
        { "toolsShowObjectPropertiesAction", "toolsShowObjectManipulationAction", "toolsShowPositionalInfoAction" })
        setItemEnabled(action(name), on);
    // Without multiView this action keeps its present state; it is not switched off.
    if (multiView)
        setItemEnabled(action("toolsMeasure2Action"), on);
    setItemEnabled(actionGroup("modelActionGroup"), on);
    setItemEnabled(action("fileExportModelInfoAction"), on && registration);
    setItemEnabled(action("fileExportTargetReportAction"), on && registration);
    // A 2D image window that still offers capture keeps the data-point set.
    if (on || !isItemEnabled(action("toolsCaptureCloudInside2Action")))
        for (const char* name : dataPointSet)
            setItemEnabled(action(name), on);
}

// The 2D counterpart of enable3DWindowActions. With `annotations` false the toolsMeasure3Action is
// left untouched, whatever `on` says.
void OrvInterface::enableImageWindowActions(bool on, bool annotations)
{
    setItemEnabled(action("toolsCaptureCloudInside2Action"), on && isCaptureDiscipline());
    for (const char* name : { "fileImportTargetCalAction", "fileExportPngAction", "fileExportTargetCalAction",
             "toolsDataPointsSegmentActionGroup", "toolsMeasure1Action", "toolsMeasure4Action", "toolsMeasure5Action",
             "toolsMeasure6Action", "toolsMeasure7Action", "modelPipeSnapFlangeBackFace" })
        setItemEnabled(catalogue.value(QString::fromLatin1(name)), on);
    if (annotations)
        setItemEnabled(action("toolsMeasure3Action"), on);
    // The mirror of the check in enable3DWindowActions: here the 3D capture action tells whether
    // the shared commands must stay.
    if (on || !isItemEnabled(action("toolsCaptureCloudInside3Action")))
        for (const char* name : dataPointSet)
            setItemEnabled(action(name), on);
}

// Switches a subset of what enableImageWindowActions does: the target calibration files, the
// segment group and the shared data-point commands are not touched.
void OrvInterface::enableScanImageActions(bool on, bool annotations)
{
    setItemEnabled(action("toolsMeasure1Action"), on);
    if (annotations)
        setItemEnabled(action("toolsMeasure3Action"), on);
    setItemEnabled(action("toolsCaptureCloudInside2Action"), on && isCaptureDiscipline());
    for (const char* name : { "fileExportPngAction", "toolsMeasure4Action", "toolsMeasure5Action",
             "toolsMeasure6Action", "toolsMeasure7Action", "modelPipeSnapFlangeBackFace" })
        setItemEnabled(action(name), on);
}

void OrvInterface::enableFileActions(bool enable)
{
    for (const char* name : { "fileNewModelAction", "fileOpenScanAction", "fileSaveScanAction", "fileSaveAsQJCAction",
             "fileImportXmlAction" })
        setItemEnabled(action(name), enable);
    // The same double condition as in enable3DWindowActions, reached from the task side. Entering
    // Registration without a 3D window enables fileOpenScanAction but leaves these two off until
    // such a window becomes active.
    for (const char* name : { "fileExportModelInfoAction", "fileExportTargetReportAction" })
        setItemEnabled(action(name), enable && threeDWindowActive);
}

// Sets the same action as enableFileActions, so whichever of the two was called last decides.
void OrvInterface::enableSaveScanAction(bool enable) { setItemEnabled(action("fileSaveScanAction"), enable); }

// This and the free functions after it let code without access to the window object reach it.
// Before the window exists the call is dropped and not stored: threeDWindowActive is set only in
// the member function.
void enable3DWindowActions(bool on, bool multiView)
{
    if (mainWindow)
        mainWindow->enable3DWindowActions(on, multiView);
}

void enableImageWindowActions(bool on, bool annotations)
{
    if (mainWindow)
        mainWindow->enableImageWindowActions(on, annotations);
}

void enableScanImageActions(bool on, bool annotations)
{
    if (mainWindow)
        mainWindow->enableScanImageActions(on, annotations);
}

void enableFileActions(bool enable)
{
    if (mainWindow)
        mainWindow->enableFileActions(enable);
}

void enableSaveScanAction(bool enable)
{
    if (mainWindow)
        mainWindow->enableSaveScanAction(enable);
}

void saveModelAsFromMainWindow()
{
    if (mainWindow)
        mainWindow->fileSaveAsModel();
}

// An empty name means that either the window or its discipline manager does not exist yet, or that
// the manager itself reports none.
std::string getMainWindowDisciplineName() { return mainWindow ? mainWindow->activeDisciplineName() : std::string(); }
