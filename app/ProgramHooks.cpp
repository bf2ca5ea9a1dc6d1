#include "app/ProgramHooks.h"
#include "app/RecoveryCopies.h"

#include "app/PlanHooks.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/AnnotationWindowHooks.h"
#include "annotations/SqlModelDatabase.h"
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OptionWindows.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/PromptHooks.h"
#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "app/WorkspaceRegistry.h"
#include "app/WorkspaceView.h"
#include "bubble/BubbleAnnotationWindows.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "dialogs/StandardsViewHooks.h"
#include "math/Strings.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/report/ModelReport.h"
#include "model/report/ReportFile.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "registration/CheckerboardDetector.h"
#include "registration/TargetCentreFit.h"
#include "registration/TargetLocation.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/Messages.h"
#include "targets/BrowserEntryHooks.h"
#include "targets/Target.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/EntityCommands.h"
#include "view3d/FitFromCloudCommands.h"
#include "view3d/PipeFitting.h"
#include "view3d/ThreeDrawAnnotations.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ThreeDrawStandards.h"
#include "view3d/ToolActions.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// The layout record of a 3D view's model in the workspace, selected for the
// caller; null without a workspace or a model name.
WorkspaceRegistry* layoutOf(const std::string& modelName)
{
    WorkspaceView* workspace = mainWindow ? mainWindow->getWorkspace() : nullptr;
    if (!workspace || modelName.empty())
        return nullptr;
    // A model of the model database keeps its layout where it was opened
    // with it, with its other files; a report reached through a link, beside
    // the file it leads to.
    if (ModelDocuments* documents = modelDocuments())
        for (const ModelDocument* document : documents->all())
            if (document->inModelDatabase() && document->modelPath() == modelName)
                return workspace->registerFrameName(localFileOfUnsavedModel(modelName));
    if (QFileInfo(QString::fromStdString(modelName)).isSymLink())
        if (const std::string file = ReportFile(modelName).path(); !file.empty())
            return workspace->registerFrameName(file);
    return workspace->registerFrameName(modelName);
}

class ProgramBubbleHooks : public BubbleViewerHooks {
public:
    // The search of "Find Targets"; its peak is not used further.
    void detectCheckerboard(std::int32_t* image, int rows, int columns, int n, bool polarity) override
    {
        detectCheckerboardTarget(image, rows, columns, n, polarity);
    }
    // The scene's target location, with the patch locator behind it.
    Target* locateTarget(Target& target, bool keepType, ScannerScan* scan, int type) override
    {
        return ::locateTarget(target, keepType, scan, type);
    }
    bool deleteDocument(DocumentEntry* document) override
    {
        if (!document)
            return false;
        document->destroyDocument();
        return true;
    }
    threeDrawClass_c* documentView(DocumentEntry* document) override { return document ? document->view : nullptr; }
    QTreeWidget* documentListView(DocumentEntry* document) override
    {
        return document ? document->getEntryListView() : nullptr;
    }
    void enableScanImageActions(bool on, bool annotations) override { ::enableScanImageActions(on, annotations); }
    // The view option windows (app/OptionWindows).
    void showOptions2D(Options2D* record, const std::string& fileName, int colour) override
    {
        openOptions2DWindow(record, fileName, colour);
    }
    bool recordFrameGeometry(threeDrawClass_c* view, bool asBubble, int index, int x, int y, int width, int height,
                             float zoom) override
    {
        WorkspaceRegistry* layout = view ? layoutOf(view->getModelFileName()) : nullptr;
        if (!layout || index < 0)
            return false;
        WorkspaceWindow window;
        window.index = static_cast<unsigned>(index);
        window.x = x;
        window.y = y;
        window.w = width;
        window.h = height;
        window.zoom = zoom;
        return asBubble ? layout->setBubbleWindow(window) : layout->set2DWindow(window);
    }
};

class ProgramTwoDHooks : public TwoDWindowHooks {
public:
    void enableImageWindowActions(bool on, bool annotations) override { ::enableImageWindowActions(on, annotations); }
    void enableSaveScanAction(bool enable) override { ::enableSaveScanAction(enable); }
    void enableScanImageActions(bool on, bool annotations) override { ::enableScanImageActions(on, annotations); }
    void deactivateActiveBubbleView() override { BubbleViewer::deactivateActive(); }
    // The view option windows (app/OptionWindows).
    bool openOptions2D(Options2D& record, const std::string& caption, int colour) override
    {
        return openOptions2DWindow(&record, caption, colour);
    }
    // The placed photos of plans (app/PlanHooks).
    int attachActivePictureToPlan(std::string& modelName) override
    {
        return attachActivePictureToCurrentPlan(modelName);
    }
    int relocatePlanPicture(DXFPictureData* picture) override { return relocatePlacedPicture(picture); }
    int removePlanPicture(DXFPictureData* picture) override { return removePlacedPicture(picture); }
    void planPictureWindowGone(DXFPictureData* picture, bool) override { placedPictureWindowGone(picture); }
    std::string planPictureFileName(DXFPictureData* picture) override { return placedPictureFileName(picture); }
    int saveActiveBubbleViewScan(std::string& fileName) override
    {
        BubbleViewer* viewer = activeBubbleViewer;
        if (!viewer)
            return NoActiveBubbleView;
        ScannerScan* scan = viewer->getScan();
        if (!viewer->getDocument() || !scan)
            return BubbleViewWithoutDocument;
        fileName = viewer->getDocument()->getFileName();
        scan->setModified(true);
        return scan->saveScan(fileName, 1, 0);
    }
    // The target detectors of the registration library.
    bool detectCheckerboard(std::int32_t* image, int rows, int columns, int n, bool polarity,
                            TwoDCheckerboardPeak& peak) override
    {
        const CheckerboardPeak found = detectCheckerboardTarget(image, rows, columns, n, polarity);
        peak.score = found.score;
        peak.row = found.row;
        peak.column = found.column;
        peak.refinedRow = found.refinedRow;
        peak.refinedColumn = found.refinedColumn;
        return true;
    }
    bool fitTargetCentre(const double* values, int width, int height, int median, int window, int refinement,
                         TwoDCentreCandidate* candidates) override
    {
        TargetCentreResult results[4];
        fitTargetCentreHessian(values, width, height, median, window, refinement, results);
        for (int i = 0; i < 4; ++i) {
            candidates[i].column = results[i].column;
            candidates[i].row = results[i].row;
            candidates[i].score = results[i].score;
        }
        return true;
    }
};

// The windows a scene-tree scan node opens for its scan.
class ProgramScanWindows : public ScanWindowHooks {
public:
    bool getWorkspaceGeometry(WorkspaceGeometry& out) override { return twoDWorkspaceGeometry(out); }
    void registerBubbleFrameName(threeDrawClass_c* view) override
    {
        if (view)
            layoutOf(view->getModelFileName());
    }
    ScanNodeWindow* openTwoDWindow(const TwoDWindowRequest& request) override
    {
        return openScanNodeTwoDWindow(request);
    }
    ScanNodeWindow* openBubbleWindow(const BubbleWindowRequest& request) override
    {
        return openScanNodeBubbleWindow(request);
    }
};

// The views report their activation, save their models in model reports
// and keep their frames' geometry in the workspace layout; their prompts
// come with the base.
class ProgramThreeDrawHooks : public PromptThreeDrawHooks {
public:
    void enable3DWindowActions(bool on, bool multiModel) override
    {
        ::enable3DWindowActions(on, multiModel);
        // A view made current is the model the user works in from now on.
        if (on)
            noteWorkingModelView(currentThreeDraw);
    }
    // The view option windows (app/OptionWindows).
    bool showOptions3DWindow(threeDrawClass_c* view) override { return showOptions3DWindowOf(view); }
    void setOptions3DTab(threeDrawClass_c* view, int index) override { setOptions3DTabOf(view, index); }
    bool saveModelAs(threeDrawClass_c* view) override
    {
        if (!view || !mainWindow)
            return false;
        // The main window's Save As runs modally on the current view; the
        // model is saved when the view is no longer modified.
        view->activateThreeDrawClass();
        const unsigned long serial = view->getSerial();
        mainWindow->fileSaveAsModel();
        return threeDrawClass_c::isLiveView(view, serial) && !view->isModified();
    }
    bool saveModelElsewhere(threeDrawClass_c* view) override
    {
        if (!view || !mainWindow)
            return false;
        view->activateThreeDrawClass();
        const unsigned long serial = view->getSerial();
        mainWindow->saveModelAsWithoutName();
        return threeDrawClass_c::isLiveView(view, serial) && !view->isModified();
    }
    bool storeFrameGeometry(const std::string& name, int x, int y, int width, int height) override
    {
        WorkspaceRegistry* layout = layoutOf(name);
        return layout && layout->set3DGeometry(x, y, width, height);
    }
    // The text goes to the 2D window's options as their information.
    void setScanWindowInformation(ScanNodeWindow* window, const std::string& text) override
    {
        if (twoDrawClass_c* twoD = twoDWindowOf(window))
            twoD->setPopUpText(text);
    }

    bool storeSplitterSizes(const std::string& name, int top, int bottom) override
    {
        WorkspaceRegistry* layout = layoutOf(name);
        return layout && layout->set3DSplitters(top, bottom);
    }
    bool storePlanView(const std::string& name, const Vector3d& eye, float viewScale) override
    {
        WorkspaceRegistry* layout = layoutOf(name);
        return layout && layout->setPlanView(float(eye.x), float(eye.y), float(eye.z), viewScale);
    }
    bool storePlanState(const std::string& name, int planIndex, bool photos, bool scans, bool names) override
    {
        WorkspaceRegistry* layout = layoutOf(name);
        return layout && layout->setPlanState(planIndex != 0, photos, scans, names);
    }
};

// The opened document a target row hangs under on the stand-alones page;
// null for any other entry.
DocumentEntry* documentOfTargetRow(BrowserEntryBase& entry)
{
    return dynamic_cast<Target*>(&entry) ? dynamic_cast<DocumentEntry*>(entry.parentEntry()) : nullptr;
}

// The document's windows show its targets: they are drawn again.
void redrawDocumentWindows(DocumentEntry& document)
{
    if (document.bubbleViewer)
        document.bubbleViewer->repaintViews();
    if (document.twoDWindow)
        document.twoDWindow->repaintAll();
    if (document.view)
        document.view->redraw();
}

// The components browser brings a model page's view to the front and takes
// its colour; the targets listed under an opened scan act on that scan and
// its windows.
class ProgramBrowserHost : public ComponentsBrowserHost {
public:
    void selectViewOfPage(ComponentsBrowserPage* page, bool raise) override { showModelForPage(page, raise); }
    int pageViewColourIndex(ComponentsBrowserPage* page) override
    {
        const int colour = modelColourForPage(page);
        return colour >= 0 ? colour : ComponentsBrowserHost::pageViewColourIndex(page);
    }
    // While scans show in 2D windows a target's row marks it there. With
    // bubble views a document's target becomes its scan's marked target: a
    // target just renamed is still filed under its old name (the browser
    // re-files it after this), so the scan has changed and is to be saved.
    // A scan node's target takes the bubble views' own activation.
    void activateTargetInBubble(BrowserEntryBase& entry) override
    {
        if (!useBubbleViews) {
            if (auto* target = dynamic_cast<Target*>(&entry))
                activateInScroll(target);
            return;
        }
        DocumentEntry* document = documentOfTargetRow(entry);
        if (!document) {
            BubbleViewer::showTargetInfo(dynamic_cast<Target*>(&entry));
            return;
        }
        auto& target = static_cast<Target&>(entry);
        // The target becomes its scan's marked one and the document's bubble
        // window turns to it.
        BubbleViewer::centreOnTarget(&target);
        if (target.ownerMap && document->scannerScan)
            for (const auto& filed : *target.ownerMap)
                if (&filed.second == &target && filed.first != target.name)
                    document->scannerScan->setModified(true);
        redrawDocumentWindows(*document);
        // Its position goes to the status line (the target is filed under
        // its name again by now, or after this, by the browser).
        BubbleViewer::showTargetInfo(&target);
    }
    // With bubble views the active bubble window shows the annotation, in
    // place of the 2D windows.
    void activateAnnotation(BrowserEntryBase& entry) override
    {
        auto* annotation = dynamic_cast<AnnotationScan*>(&entry);
        if (annotation && useBubbleViews)
            BubbleViewer::showTieInInfo(annotation);
        else if (annotation)
            ::activateAnnotation(annotation);
    }
    void goToAnnotation(BrowserEntryBase& entry) override
    {
        ::goToAnnotation(dynamic_cast<AnnotationScan*>(&entry));
    }
    void activateAnnotationScan(BrowserEntryBase& entry) override
    {
        if (auto* scanEntry = dynamic_cast<AnnotationScanEntry*>(&entry))
            ::activateAnnotationScan(scanEntry);
    }

    // A document's target is about to leave its scan: the scan has changed,
    // and its windows no longer draw the target.
    void removeBubbleOverlayEntry(BrowserEntryBase& entry) override
    {
        DocumentEntry* document = documentOfTargetRow(entry);
        if (!document)
            return;
        if (document->scannerScan)
            document->scannerScan->setModified(true);
        // Drawn once the target has gone; the view's frame goes with the
        // document, and the call with it.
        QWidget* viewFrame = document->view ? static_cast<QWidget*>(document->view->getFrame()) : nullptr;
        if (!viewFrame) {
            redrawDocumentWindows(*document);
            return;
        }
        QTimer::singleShot(0, viewFrame, [document] { redrawDocumentWindows(*document); });
    }
};

// The browser changed a target: the bubble windows of its scan mark the scan
// changed and draw it again, and the row of the node that owns it (a scan
// node, or a stand-alone scan's own node) is repainted.
void programTargetEdited(Target& target)
{
    BubbleViewer::onTargetEdited(&target);
    RotVkNode* owner = BubbleViewer::getEntryOwner(&target, target.parentNode() ? 0 : 1);
    ModelWindowHooks* windows = modelWindowHooks();
    if (EntityListViewItem* row = owner ? owner->getListItem(false) : nullptr; row && windows)
        windows->repaintItemList(row);
}

ProgramThreeDrawHooks threeDrawHooksOfProgram;
ProgramBubbleHooks bubbleHooks;
ProgramTwoDHooks twoDHooks;
ProgramScanWindows scanWindows;
ProgramBrowserHost browserHost;
BubbleAnnotationWindows annotationWindows;
// The models the program holds, one document each.
ModelDocuments openModelDocuments;

// ---- standards tables ----
// The standards dialog answers the views' choices of standard elements and
// the re-fit of a pipe to a standard size; the dialog asks the current view
// for its working standards. Installed and removed as one.

void connectStandardsTablesHooks(bool on)
{
    if (!on)
        deleteStandardsTablesPromptBox();
    setStandardsViewHooks(on ? &threeDrawStandardsHooks() : nullptr);
    setStandardsMessageFunction(on ? programMessageBox : nullptr);
    setStandardsTablesTraceFlag(on ? &traceStandardsTables : nullptr);
    threeDrawClass_c::setStandardsTablesChooser(on ? chooseStandardFromTables : nullptr);
    setConstrainedFitter(on ? refitThroughFitCommands : nullptr);
}

} // namespace

void connectProgramHooks(bool on)
{
    setBubbleViewerHooks(on ? &bubbleHooks : nullptr);
    setTargetEditedFunction(on ? programTargetEdited : nullptr);
    setTwoDWindowHooks(on ? &twoDHooks : nullptr);
    setScanWindowHooks(on ? &scanWindows : nullptr);
    setComponentsBrowserHost(on ? &browserHost : nullptr);
    setThreeDrawHooks(on ? &threeDrawHooksOfProgram : nullptr);
    setFileActionHandler(on ? runFileAction : nullptr);
    threeDrawClass_c::setThreeDrawMessageFunction(on ? programMessageBox : nullptr);
    setAnnotationViewHooks(on ? &threeDrawAnnotationHooks() : nullptr);
    setAnnotationMessageFunction(on ? programMessageBox : nullptr);
    annotationWindows.setTitle(on ? getApplicationTitle() : std::string());
    setAnnotationWindowHooks(on ? &annotationWindows : nullptr);
    setModelDatabaseHooks(on ? &sqlModelDatabase() : nullptr);
    setAnnotationStoreSwitch(on ? switchAnnotationStoresOfOpenModels : nullptr);
    openModelDocuments.setAnnotationFileNaming(on ? annotationFileOfReport : nullptr);
    setModelDocuments(on ? &openModelDocuments : nullptr);
    setViewCommandTitle(on ? getApplicationTitle() : std::string());
    setModelReportProgramTexts(on ? getApplicationTitle() : std::string("orvNT"), on ? programVersionLabel : "");
    if (on)
        installPromptHooks();
    else
        removePromptHooks();
    connectStandardsTablesHooks(on);
    // The entity menus' commands, the entity factory and their messages.
    connectEntityCommands(on);
    setEntityMessageHook(on ? programMessageBox : nullptr);
    connectPlanHooks(on);
    if (on)
        installOptionWindows();
    else
        removeOptionWindows();
}
