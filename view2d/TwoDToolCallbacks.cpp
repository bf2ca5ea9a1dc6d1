/*
 * Runs the tool commands on the active 2D window: saving its scan, segmenting it, and measuring
 * points, pipes and annotations by picks. The segmentation commands pass the work on and then
 * release their tool. The measuring commands hand a pick handler to lineEvent, the pipe ones after
 * setting the shared pipe flags. Annotations take a longer path: Measure3 refreshes the store and
 * lets the user pick, then labelPendingAnnotation asks for a name for the store's current item and
 * stores it.
 */
#include "view2d/TwoDToolCallbacks.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "dialogs/LabelAnnotation.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ScanStatus.h"
#include "services/Messages.h"
#include "view2d/Segmentation.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view2d/TwoDScanWindows.h"
#include "view3d/ToolActions.h"

#include <QPointer>

#include <ostream>
#include <string>
#include <vector>

bool firstPipePending2D = false;
bool firstPipePendingBubble = false;
bool measureSinglePipe = false;

namespace {

void traceToolCallback(const char* text)
{
    if (twoDrawDebug)
        logStream() << text << std::endl;
}

void releaseTool(int code)
{
    releaseToolsAction(code);
}

// What a save came to, told to the user: the scan's status text for a
// failure, a line on the status line for success.
void reportScanSave(int status, const std::string& fileName)
{
    if (status == ScanFileWriteOk || status == ScanWriteOk) {
        showStatusMessage(("The scan was saved in " + fileName + ".").c_str());
        return;
    }
    // Tested before the status text is looked up, so this status gets a plain line on the status
    // line and no error message.
    if (status == -1) {
        showStatusMessage("The scan was not saved.");
        return;
    }
    // The status text serves as the format string, with the file name as its argument.
    std::string text = formatMessage(scanStatusText(status), fileName.c_str());
    twoDrawMessage(("The scan was not saved:\n" + text).c_str(), MessageError);
}

void forgetPendingAnnotation(twoDrawClass_c* window)
{
    if (window)
        window->pendingAnnotation = nullptr;
}

// Asks for the label and category of the annotation under construction
// until they are unique in the store, then adds it there and to the
// database; both left empty leave it under construction.
void labelPendingAnnotation(AnnotationStore& store, AnnotationScan& annotation,
                            const std::vector<std::string>& categories, twoDrawClass_c* window)
{
    // A label already in use or one the store cannot keep opens the dialog again. The loop ends
    // when both texts are empty, when the store refuses the annotation, or when it has been added.
    // A label without a category, or the reverse, is not a cancel and goes on to the checks.
    for (;;) {
        std::string label;
        std::string category;
        labelAnnotationPromptBox(categories, &category, &label);
        if (label.empty() && category.empty())
            return;
        // The texts must be in the annotation before isUnique, which is given the annotation and
        // not the texts.
        annotation.label = label;
        annotation.category = category;
        if (!store.isUnique(&annotation)) {
            twoDrawMessage("That label is already in use for an annotation.", MessageError);
            continue;
        }
        // One the store cannot keep is said, with its limit, and the dialog
        // offers it again to be shortened.
        if (!store.keepsLabel(label, category))
            continue;
        // The store tells the user why it could not keep it.
        if (store.storeNewAnnotation(&annotation) == AnnotationStored::Refused)
            return;
        // The category is looked up or created only after the store has accepted the annotation,
        // so a cancelled or refused one does not get this far.
        annotation.setParentEntry(store.findOrCreateCategory(category));
        annotation.idItem();
        annotation.placement1.entry.idItem();
        store.append(&annotation);
        threeDrawClass_c* view = annotation.getView();
        // The annotation is finished, so the windows of both its scans and the active one must
        // stop treating it as under construction.
        forgetPendingAnnotation(findScanTwoDWindow(view, annotation.placement1.scanName));
        forgetPendingAnnotation(findScanTwoDWindow(view, annotation.placement2.scanName));
        forgetPendingAnnotation(activeTwoD);
        // Measure3 labels whatever the store's current item is; left set, this annotation would be
        // offered for labelling again.
        store.setCurrentItem(nullptr);
        if (activeTwoD && activeTwoD->getDrawingArea())
            activeTwoD->getDrawingArea()->repaint();
        else if (window && window->getDrawingArea())
            window->getDrawingArea()->repaint();
        store.save();
        return;
    }
}

} // namespace

void saveScanCB()
{
    traceToolCallback("void saveScanCB(void)");
    twoDrawClass_c* window = activeTwoD;
    if (window) {
        // Windows opened for scene-tree scan nodes have no document entry and stop here, as there
        // is no file name to save under.
        if (!window->documentEntry) {
            twoDrawMessage("This Function is only valid from a Single Image", MessageError);
            return;
        }
        const std::string fileName = window->documentEntry->getFileName();
        if (XYZimScan* scan = window->getXyzimScan()) {
            reportScanSave(scan->writeXYZimFile(fileName), fileName);
        } else if (ScannerScan* scan = window->getQjcScan()) {
            // Saving writes only a scan marked modified.
            scan->setModified(true);
            reportScanSave(scan->saveScan(fileName, 1, 0), fileName);
        }
        return;
    }
    TwoDWindowHooks* hooks = twoDWindowHooks();
    std::string fileName;
    // Missing hooks count as no active bubble view, so the user is asked to select a scan in both
    // cases.
    const int status = hooks ? hooks->saveActiveBubbleViewScan(fileName) : TwoDWindowHooks::NoActiveBubbleView;
    if (status == TwoDWindowHooks::NoActiveBubbleView)
        twoDrawMessage("Please select a Scan to update", MessageError);
    else if (status == TwoDWindowHooks::BubbleViewWithoutDocument)
        twoDrawMessage("This Function is only valid from a Single Image", MessageError);
    else if (status != TwoDWindowHooks::BubbleSaveNotAvailable)
        reportScanSave(status, fileName);
}

void segmentationFindBoundariesCB()
{
    if (twoDrawDebug)
        logStream() << "segmentationFindBoundariesCB ==> activeTwoD = " << static_cast<void*>(activeTwoD)
                    << std::endl;
    // Without an active window nothing is searched, but the tool is still released, so its toggle
    // does not stay on.
    if (activeTwoD)
        findBoundaries(activeTwoD);
    releaseTool(10);
}

void segmentationJoinRegionsCB()
{
    traceToolCallback("void segmentationJoinRegionsCB(void)");
    releaseTool(11);
}

void segmentationSelectPlaneCB()
{
    traceToolCallback("void segmentationSelectPlaneCB(void)");
    if (activeTwoD)
        activeTwoD->selectRegion(1);
    releaseTool(12);
}

void segmentationSelectCylinderCB()
{
    traceToolCallback("void segmentationSelectCylinderCB(void)");
    if (activeTwoD)
        activeTwoD->selectRegion(2);
    releaseTool(13);
}

void setContrastCB()
{
    traceToolCallback("void setContrastCB");
    releaseTool(15);
}

void Measure1()
{
    traceToolCallback("void Measure1");
    if (activeTwoD)
        activeTwoD->lineEvent(measurePointAtPick, 2);
}

void Measure3()
{
    traceToolCallback("void Measure3");
    twoDrawClass_c* window = activeTwoD;
    SceneViewHooks* view = window ? sceneViewHooks(window->getThreeDraw()) : nullptr;
    if (!window || !window->getThreeDraw() || !view || !view->isMultiModelView())
        return;
    AnnotationStore* store = annotationStoreOfView(window->getThreeDraw());
    bool changed = false;
    if (store)
        store->refresh(&changed);
    // The window could be destroyed while the user picks. The QPointer then turns null, which
    // labelPendingAnnotation checks before repainting.
    QPointer<twoDrawClass_c> picked(window);
    window->lineEvent(measurePointAtPick, 1);
    if (!store)
        return;
    std::vector<std::string> categories;
    store->fillCategoryList(categories);
    // Reads what the pick left in the store, so this must come after lineEvent. Without a current
    // item there is nothing to label.
    if (AnnotationScan* annotation = store->getCurrentItem())
        labelPendingAnnotation(*store, *annotation, categories, picked);
    // The refresh took the store's lock: nothing added must not keep other
    // users of the model waiting.
    if (store->holdsLock())
        store->save();
}

void Measure4()
{
    traceToolCallback("void Measure4");
    twoDrawClass_c* window = activeTwoD;
    if (!window || !window->getThreeDraw())
        return;
    // The flags must be set before lineEvent starts the picking. Measure5 sets the same two
    // pending flags but clears measureSinglePipe and passes 2 instead of 1, for the gap between
    // two pipes.
    firstPipePending2D = true;
    firstPipePendingBubble = true;
    measureSinglePipe = true;
    window->lineEvent(measurePipeAtPick, 1);
}

void Measure5()
{
    traceToolCallback("void Measure5");
    twoDrawClass_c* window = activeTwoD;
    if (!window || !window->getThreeDraw())
        return;
    firstPipePending2D = true;
    firstPipePendingBubble = true;
    measureSinglePipe = false;
    window->lineEvent(measurePipeAtPick, 2);
}
