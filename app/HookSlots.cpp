/*
 * Describes the hooks through which the program's libraries call back into it, as a table that can
 * be asked whether each hook is filled. A row carries its library, the name of the setter, a check
 * and, where the hook may rightly stay empty or keep a default, the reason in words. The checks
 * read live state when they are called, so the same table gives different answers before and after
 * the hooks are installed. Most read a getter or a global; where a setter only hands back what it
 * replaces, heldBy reads the hook by swapping it out and in again.
 */
#include "app/HookSlots.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/AnnotationWindowHooks.h"
#include "annotations/SqlConnection.h"
#include "annotations/SqlModelDatabase.h"
#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"
#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "app/WorkspaceView.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleHooks.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "dialogs/ModelDialogHooks.h"
#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "dialogs/StandardsViewHooks.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitCore.h"
#include "fitting/Mesh.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/RegionGrowingInstall.h"
#include "fitting/SphereCore.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/EntityBeingDragged.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericContextMenu.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "plans/DXFMessages.h"
#include "plans/DXFViewerP.h"
#include "plans/PlanViewHost.h"
#include "plans/PlanViewImageGenerator.h"
#include "platform/gui/DocumentViewer.h"
#include "registration/RegistrationWindowHooks.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/EdgeExtraction.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ScanCallbacks.h"
#include "services/ActiveDiscipline.h"
#include "services/FileLocator.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ModelWorkUnderWay.h"
#include "targets/BrowserEntryHooks.h"
#include "targets/TargetRegistration.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/scroll_c.h"
#include "view3d/EntityCommands.h"
#include "view3d/PipeFitting.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

namespace {

// What a setter that answers the function it replaces holds: the setter is
// given its own answer back at once.
template <class Setter> auto heldBy(Setter set)
{
    // The only way to read such a hook is to replace it, so it stands empty from here until the
    // next call. Nothing may call through the hook in between, on this thread or another. With
    // programMessageBox installed, this call answers programMessageBox and leaves null behind.
    const auto old = set(nullptr);
    set(old);
    // The value read is handed out only after it is back in place, so a check leaves the hook as
    // it found it. An empty hook gives null here, and null was also what was put back.
    return old;
}
// Tells only that something is installed, whatever it is. A row that must know that the program's
// own function is there compares the result of heldBy instead. Like heldBy, it works only with
// setters that answer the previous function.
template <class Setter> bool holds(Setter set) { return heldBy(set) != nullptr; }

// One row stands for the whole family of entity commands, and a single installed handler is enough
// to make it true. It therefore shows that the installation ran, not that each command has a
// handler.
bool anyEntityCommand()
{
    // Count serves as the end mark and is not asked about itself. If only the command numbered 2
    // had a handler, the loop would ask 0 and 1, find it at 2 and stop there.
    for (int c = 0; c < int(EntityCommand::Count); ++c)
        if (entityCommand(EntityCommand(c)))
            return true;
    // Reached only when no command below Count has a handler.
    return false;
}

// The reasons shared by several slots.
const char* const testSeam = "a seam for tests: unset, the library does what the program wants (the desktop's "
                             "document opener, Qt's drag, the main window's command bridge, the connection dialog)";

} // namespace

// Answers the table itself and runs none of its checks, so calling it changes no hook. Running a
// check is up to the caller, who must first see that the row has one: three rows carry null in its
// place because their hook is not asked about, and each of those gives its reason instead.
const std::vector<HookSlot>& programHookSlots()
{
    // Built once, on the first call. A check that names a function, such as programMessageBox,
    // fails when another function is installed; one that compares with null accepts whatever is
    // there. Where a library starts with a default of its own, as the fit number formatter and the
    // entity trace do, the check also rules that default out, since non-null alone would prove
    // nothing. The main window row tests the pointer as well, because two null pointers would
    // compare equal. The command sender row is true only when something other than setOrvFnc is
    // installed. A new hook needs a row here to be covered.
    static const std::vector<HookSlot> table {
        // ---- services ----
        { "services", "globalMsgFunction", [] { return globalMsgFunction == programMessageBox; }, nullptr },
        { "services", "setEmbeddedImageSource", [] { return embeddedImageSource() != nullptr; }, nullptr },
        { "services", "setProgressBoxVisibilityFunctions", [] { return progressBoxVisibilityInstalled(); }, nullptr },
        { "services", "setGlobalOptionsUi", [] { return globalOptionsUi() != nullptr; }, nullptr },
        // The main window lends its own widgets and its discipline for as
        // long as it lives.
        { "main window", "setMainWindow", [] { return getMainWindow() == mainWindow && mainWindow; }, nullptr },
        { "main window", "setWorkspace", [] { return getWorkspace() != nullptr; }, nullptr },
        { "main window", "setStatusTextField", [] { return statusTextField() != nullptr; }, nullptr },
        { "main window", "setMeasurementLogWindow", [] { return measurementLog() != nullptr; }, nullptr },
        { "main window", "setActiveDisciplineSource", [] { return activeDisciplineSource() != nullptr; }, nullptr },
        { "main window", "setToolActionHooks", [] { return toolActionHooksInstalled(); }, nullptr },
        { "main window", "setActionReleaseHook", [] { return actionReleaseHookInstalled() != nullptr; }, nullptr },
        { "main window", "setCommandSender", [] { return installedCommandSender() != setOrvFnc; }, testSeam },

        // ---- scan images ----
        { "scan images", "setXYZimMessageCallback", [] { return xyzimMessageCallback == programMessageBox; },
            nullptr },
        { "scan images", "imageMaskMessageCallback", [] { return imageMaskMessageCallback == programMessageBox; },
            nullptr },
        { "scan images", "setScanProgress*Callback",
            [] {
                // Bound by reference, so the check reads the callbacks as they are at the time of
                // the call. The struct is plain to read, and no setter has to be swapped for it.
                const ScanProgressCallbacks& c = scanProgressCallbacks;
                // The five belong together: with begin, step, end and query set but text missing,
                // the row still counts as not filled.
                return c.begin && c.step && c.end && c.query && c.text;
            },
            nullptr },
        { "scan images", "setCart*Callback",
            [] {
                // Evaluation stops at the first empty hook, so the setters after it are not
                // touched. Each hook that is tested has its function back before the next one is
                // emptied, so at most one of the four is empty at a time. None of them should be
                // checked while a progress display that uses them is running.
                return holds(setCartStartCallback) && holds(setCartUpdateCallback) && holds(setCartKillCallback)
                    && holds(setCartStepCallback);
            },
            nullptr },
        { "scan images", "setCloud*Callback",
            [] {
                // The cloud family is separate from the cart family above and has a text hook
                // where that one has a step hook. All four must be held for the row to be true.
                return holds(setCloudStartCallback) && holds(setCloudUpdateCallback) && holds(setCloudTextCallback)
                    && holds(setCloudKillCallback);
            },
            nullptr },
        { "scan images", "setEdgeExtractionHooks",
            [] {
                // The hooks come as one object, so the three members are read from the same place
                // without replacing anything.
                const EdgeExtractionHooks& h = getEdgeExtractionHooks();
                // The two region growers must be exactly the program's functions, since another
                // non-null function would give the edge extraction a different fit. For the
                // tolerance prompt it is enough that one is installed.
                return h.growRegionInBox == growRegionInBoxHook && h.growAndFit == growAndFitHook
                    && h.tolerancePrompt != nullptr;
            },
            nullptr },

        // ---- scan files ----
        { "scan files", "setScannerScanMessageCallback",
            [] { return scannerScanMessageFunction() == programMessageBox; }, nullptr },
        { "scan files", "ScanFile::setScanFileMessageCallback",
            [] { return heldBy(ScanFile::setScanFileMessageCallback) == programMessageBox; }, nullptr },
        // The scanner scans' progress setters fill the family of the scan
        // images above.

        // ---- fitting ----
        { "fitting", "setModelFitMessageCallback", [] { return modelFitMessageFunction() == programMessageBox; },
            nullptr },
        { "fitting", "set{Plane,Sphere,Cylinder}CoreMessageCallback",
            [] {
                // Plane, sphere and cylinder each keep a message function of their own, so setting
                // one does not fill the others. If just the cylinder's were left out, the first
                // two comparisons would hold and the row would still be false.
                return planeCoreMessageFunction() == programMessageBox
                    && sphereCoreMessageFunction() == programMessageBox
                    && cylinderCoreMessageFunction() == programMessageBox;
            },
            nullptr },
        { "fitting", "setModelFitReport", [] { return modelFitReport() == reportFitToViewAt; }, nullptr },
        { "fitting", "setMeshProgressBegin, setMeshProgressStep", [] { return meshProgressInstalled(); }, nullptr },
        { "fitting", "setFitCoreNumberFormatter, setFitCoreUnitSuffix",
            [] { return fitCoreFormatNumber != nullptr && fitCoreFormatNumber != fitCoreDefaultFormatNumber; },
            "the fit descriptions' own metres with four decimals are the answer the fitting engine gives" },

        // ---- registration ----
        { "registration", "setTargetRegistrationMessageHook",
            [] { return targetRegistrationMessageHook() == programMessageBox; }, nullptr },
        { "registration", "ModelWindowHooks: Viewpoint Registration, report viewer",
            [] { return dynamic_cast<RegistrationHooksOn<ModelDialogHooks>*>(modelWindowHooks()) != nullptr; },
            nullptr },
        { "registration", "setTargetLocationMessageFunction", nullptr,
            "the target detectors are not part of the program yet: the 2D windows' target picks answer without "
            "them" },

        // ---- model ----
        { "model", "setCompBrowserTraceCallback", [] { return compBrowserTraceCallback() == programMessageBox; },
            nullptr },
        { "model", "setNodeListMenuHandler", [] { return nodeListMenuHandler() != nullptr; }, nullptr },
        { "model", "setNodeMenuCommands", [] { return nodeMenuCommandInstalled() != nullptr; }, nullptr },
        { "model", "rotVkSetMsgFunction", [] { return rotVkMsg == programMessageBox; }, nullptr },
        { "model", "setModelDocuments", [] { return modelDocuments() != nullptr; }, nullptr },
        { "model", "rotVkSet*Progress",
            [] {
                // These four are tested directly as pointers, so this check does not disturb a
                // progress display that is under way. The message function of the same code has
                // its own row above, which lets a failure tell the two apart.
                return rotVkStartProgress && rotVkUpdateProgress && rotVkKillProgress && rotVkProgressStep;
            },
            nullptr },
        { "model", "setScanNodeHooks", [] { return scanNodeHooks() != nullptr; }, nullptr },
        { "model", "setBrowserEntryHooks", [] { return browserEntryHooks() != nullptr; }, nullptr },
        { "model", "setBrowserPageHooks", [] { return browserPageHooks() != nullptr; }, nullptr },
        { "model", "setModelWindowHooks", [] { return modelWindowHooks() != nullptr; }, nullptr },
        { "model", "setRenamePromptFunction", [] { return renamePromptFunction() != nullptr; }, nullptr },
        { "model", "setEntityTraceCallback", [] { return entityTraceCallback && entityTraceCallback != defaultEntityTrace; },
            "the entity code's own trace (the log, while modelEntityDebug is set) is the program's" },
        { "model", "setEntityCommand", anyEntityCommand, nullptr },
        { "model", "setEntityFactory", [] { return entityFactory() != nullptr; }, nullptr },
        { "3D views", "setEntityMessageHook", [] { return entityMessageHook() == programMessageBox; }, nullptr },
        { "model", "setComponentsBrowserHost", [] { return componentsBrowserHost() != nullptr; }, nullptr },
        { "model", "setAutoTargetFinder", [] { return autoTargetFinder() != nullptr; }, nullptr },
        { "model", "setScanWindowMenuHandlers", nullptr,
            "the 2D windows build their own menus; none of them goes through the shared pop-up menu" },
        { "model", "setBubbleViewMenuHandlers",
            [] { return bubbleViewMenuHandlers().hiLite != nullptr && bubbleViewMenuHandlers().rootChosen != nullptr; },
            nullptr },
        { "model", "EntityBeingDragged::setDragRunner", nullptr, testSeam },

        // ---- dialogs ----
        { "dialogs", "setStandardsViewHooks", [] { return standardsViewHooks() != nullptr; }, nullptr },
        { "dialogs", "setAnnotationStoreSwitch",
            [] { return annotationStoreSwitch() == switchAnnotationStoresOfOpenModels; }, nullptr },
        { "dialogs", "setStandardsMessageFunction", [] { return standardsMessageFunction() == programMessageBox; },
            nullptr },
        { "dialogs", "setStandardsTablesTraceFlag", [] { return standardsTablesTraceFlag() != nullptr; }, nullptr },

        // ---- plans ----
        { "plans", "setDxf{Reader,Drawing,Entity}MessageHook",
            [] {
                // Reader, drawing and entity hooks are filled by three setters, and one row
                // reports them together. Each heldBy has restored its hook before the comparison
                // is made, so a mismatch that ends the chain early leaves nothing emptied.
                return heldBy(setDxfReaderMessageHook) == programMessageBox
                    && heldBy(setDxfDrawingMessageHook) == programMessageBox
                    && heldBy(setDxfEntityMessageHook) == programMessageBox;
            },
            nullptr },
        { "plans", "setDxfViewerMessageHook", [] { return dxfViewerMessageHook() == programMessageBox; }, nullptr },
        { "plans", "setDxfViewerProgress{Start,Step,End}Hook", [] { return dxfViewerProgressInstalled(); }, nullptr },
        { "commands", "setDxfPictureHooks", [] { return dxfPictureHooks() != nullptr; }, nullptr },
        { "commands", "setDxfActivePicture", [] { return dxfActivePictureInstalled(); }, nullptr },
        { "commands", "setDxfCurrentPlanFinder", [] { return dxfCurrentPlanFinderInstalled(); }, nullptr },
        { "plans", "setDxfPlanRowWriters", [] { return dxfPlanRowWritersInstalled(); },
            "the program saves plan and picture rows with the model database's record operations, which take "
            "the hooked plans' records (getPlanRecords); the row form of writePlanRecord is not called" },
        { "plans", "setPlanViewHost", [] { return planViewHost() != nullptr; }, nullptr },
        { "plans", "setPlanViewMessageHook", [] { return heldBy(setPlanViewMessageHook) == programMessageBox; },
            nullptr },
        { "plans", "setPlanViewProgress{Start,Step,Text,End}Hook",
            [] {
                // Start, step, text and end are each swapped out and back in turn. Only their
                // presence is asked for here; the plan view's message hook, in the row above, must
                // be the program's own message box.
                return holds(setPlanViewProgressStartHook) && holds(setPlanViewProgressStepHook)
                    && holds(setPlanViewProgressTextHook) && holds(setPlanViewProgressEndHook);
            },
            nullptr },

        // ---- annotations ----
        { "annotations", "setAnnotationViewHooks", [] { return annotationViewHooks() != nullptr; }, nullptr },
        { "annotations", "setAnnotationWindowHooks", [] { return annotationWindowHooks() != nullptr; }, nullptr },
        { "annotations", "setModelDatabaseHooks", [] { return modelDatabaseHooks() == &sqlModelDatabase(); }, nullptr },
        { "annotations", "setAnnotationMessageFunction",
            [] { return annotationMessageFunction() == programMessageBox; }, nullptr },
        { "annotations", "setAnnotationLockWaitFunction", [] { return annotationLockWaitFunction() != nullptr; },
            "unset, a program with widgets shows the store's own cancellable wait box" },
        { "annotations", "setDatabaseConnectionPrompt", [] { return databaseConnectionPrompt() != nullptr; },
            testSeam },

        // ---- 3D views ----
        { "3D views", "setSceneViewLayer", [] { return sceneViewLayer() == &threeDrawViewLayer(); }, nullptr },
        { "3D views", "setThreeDrawHooks", [] { return threeDrawHooks() != nullptr; }, nullptr },
        { "3D views", "threeDrawClass_c::setThreeDrawMessageFunction",
            [] { return threeDrawClass_c::getThreeDrawMessageFunction() == programMessageBox; }, nullptr },
        { "3D views", "multiViewSetProgress{Text,Step}",
            [] { return multiViewProgressTextFunction() && multiViewProgressStepFunction(); }, nullptr },
        { "3D views", "setConstrainedFitter", [] { return constrainedFitter() != nullptr; }, nullptr },
        { "3D views", "threeDrawClass_c::setStandardsTablesChooser",
            [] { return threeDrawClass_c::installedStandardsTablesChooser() != nullptr; }, nullptr },
        { "3D views", "ThreeDrawHooks::mixedPixelPrompt, pointPlacementPrompt",
            [] { return threeDrawHooks() && threeDrawHooks()->hasMixedPixelPrompt(); }, nullptr },

        // ---- 2D image windows ----
        { "2D windows", "setTwoDWindowHooks", [] { return twoDWindowHooks() != nullptr; }, nullptr },
        { "2D windows", "twoDrawSet{Start,Update,Kill}Progress, twoDrawSetMsgFunction",
            [] {
                // Two strengths of test in one row: the progress functions need only be present,
                // while the message function must be programMessageBox. A different message
                // function makes the row false even when all three progress functions are set.
                return twoDrawStartProgress && twoDrawUpdateProgress && twoDrawKillProgress
                    && twoDrawMsg == programMessageBox;
            },
            nullptr },
        { "2D windows", "scrollSetMsgFunction", [] { return scrollMsgFunction() == programMessageBox; }, nullptr },
        { "2D windows", "setScanWindowHooks", [] { return scanWindowHooks() != nullptr; }, nullptr },

        // ---- bubble views ----
        { "bubble views", "setBubbleViewerHooks", [] { return bubbleViewerHooks() != nullptr; }, nullptr },
        { "bubble views", "setTargetEditedFunction", [] { return targetEditedFunction() != nullptr; }, nullptr },
        { "bubble views", "setBubbleProgress{Start,Step,Text,End}", [] { return bubbleProgressInstalled(); },
            nullptr },
        { "bubble views", "setActiveBubbleCapture",
            [] { return activeBubbleCapture().scanViewOfActive && activeBubbleCapture().captureInActive; }, nullptr },

        // ---- CAD link ----
        { "CAD link", "setCadFileOpener", [] { return cadFileOpener() != nullptr; }, nullptr },
        { "CAD link", "setCadExitHandler", [] { return cadExitHandler() != nullptr; }, nullptr },
        { "CAD link", "cadObjectsDrawer", [] { return cadObjectsDrawer != nullptr; }, nullptr },
        { "CAD link", "setCadLinkSocketCloser", [] { return installedCadLinkSocketCloser() != nullptr; }, nullptr },
        { "CAD link", "setModelWorkEndedHook", [] { return modelWorkEndedHook() == resumeCadLines; }, nullptr },

        // ---- the program's commands ----
        { "commands", "setComponentsBrowserFactory", [] { return installedComponentsBrowserFactory() != nullptr; },
            nullptr },
        { "commands", "setOrvFnc*Progress",
            [] { return orvFncStartProgress && orvFncUpdateProgress && orvFncKillProgress && orvFncProgressStep; },
            nullptr },
        { "commands", "setFileActionHandler", [] { return fileActionHandler() != nullptr; }, nullptr },
        { "commands", "setSceneDropHandler", [] { return installedSceneDropHandler() == loadScanNodeByName; },
            nullptr },
        { "commands", "connectWorkingModelTracking", [] { return workingModelTrackingInstalled(); }, nullptr },
        { "commands", "orv::platform::setDocumentOpener",
            [] { return orv::platform::installedDocumentOpener() != nullptr; }, testSeam },
    };
    // The reference stays good until the program ends its static objects, and the table is const,
    // so a caller may keep pointers to rows. What a check answers can still change from one call
    // to the next.
    return table;
}
