// The six commands of the bubble windows that run a pick loop on the active
// viewer: measuring points, one pipe or two pipes, adding an annotation,
// fitting a pipe run and picking structural elements.

#include "bubble/BubbleViewer.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "dialogs/LabelAnnotation.h"
#include "model/entities/EntityMenuTables.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/Messages.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view3d/ThreeDrawClass.h"

#include <vector>

namespace {

// The viewer a command acts on: the active one, with a 3D view unless
// viewless is allowed.
BubbleViewer* commandViewer(bool needsView)
{
    BubbleViewer* viewer = activeBubbleViewer;
    if (!viewer || !viewer->getView())
        return nullptr;
    if (needsView && !viewer->getThreeDraw())
        return nullptr;
    return viewer;
}

// The model's current group of the kind (1 pipe run, 3 structure group),
// made or activated by the user when there is none; false when the command
// stops.
bool ensureCurrentGroup(BubbleViewer* viewer, int kind)
{
    threeDrawClass_c* view = viewer->getThreeDraw();
    if (view->isSingleScanView()) {
        showMessage(statusMessageTable[39].text, MessageError);
        return false;
    }
    if (view->getStandard(kind))
        return true;
    // The Modelling Control, where the group is made or chosen, opens just
    // right of the bubble window.
    if (BackingFrame* frame = viewer->getFrame())
        modellingControlPlace = Vector3i(frame->x() + frame->width(), frame->y(), 0);
    const char* text = kind == 1 ? "First create a new pipe run to model, or activate an existing one"
                                 : "First create a new structure group, or activate an existing one";
    const int answer = showMessageButtons(text, "Create", "Activate", nullptr, MessageQuestion);
    view->showModellingControl(1);
    if (answer != 1)
        return false;
    int made = 0;
    linkCallModCtrl(view->getBaseNode(), nullptr, 0, 0, &made, kind == 1 ? 0 : 2);
    return made != 0;
}

void deletePendingItem(BubbleViewer* viewer)
{
    if (AnnotationStore* store = viewer->getView()->annotationStore())
        store->deleteCurrentItem();
}

} // namespace

void bubbleMeasurePoints()
{
    BubbleViewer* viewer = commandViewer(false);
    if (!viewer)
        return;
    bubblePickLoop().mode = BubbleModeMeasurePoints;
    showStatusMessage("Measure points: click two points in the scan's window; Esc ends.");
    viewer->runPickLoop(&pointAtPickCallback, 2);
}

void bubbleMeasureOnePipe()
{
    BubbleViewer* viewer = commandViewer(true);
    if (!viewer)
        return;
    firstPipePendingBubble = firstPipePending2D = measureSinglePipe = true;
    bubblePickLoop().mode = BubbleModeOnePipe;
    threeDrawClass_c* view = viewer->getThreeDraw();
    ThreeDEntity* group = view->getStandard(2);
    showStatusMessage("Measure a pipe: click on the pipe in the scan's window; Esc ends.");
    viewer->runPickLoop(&measurePipeAtPick, 1);
    deletePendingItem(viewer);
    view->setStandard(2, group);
}

void bubbleMeasureTwoPipes()
{
    BubbleViewer* viewer = commandViewer(true);
    if (!viewer)
        return;
    bubblePickLoop().mode = BubbleModeTwoPipes;
    threeDrawClass_c* view = viewer->getThreeDraw();
    ThreeDEntity* group = view->getStandard(2);
    firstPipePendingBubble = firstPipePending2D = true;
    measureSinglePipe = false;
    showStatusMessage(
        "Measure two pipes: click on the first pipe, then on the second, in the scan's window; Esc ends.");
    viewer->runPickLoop(&measurePipeAtPick, 2);
    view->setStandard(2, group);
}

void bubbleAddAnnotation()
{
    BubbleViewer* viewer = commandViewer(true);
    if (!viewer)
        return;
    bubblePickLoop().mode = BubbleModeAnnotation;
    AnnotationStore* store = viewer->getView()->annotationStore();
    if (!store)
        return;
    bool changed = false;
    store->refresh(&changed);
    viewer->runPickLoop(&pointAtPickCallback, 1);
    std::vector<std::string> categories;
    store->fillCategoryList(categories);
    // The loop may have ended with the viewer's window closed.
    if (AnnotationScan* a = store->getCurrentItem()) {
        for (;;) {
            std::string label;
            std::string category;
            labelAnnotationPromptBox(categories, &category, &label);
            if (label.empty() && category.empty())
                break;
            a->category = category;
            a->label = label;
            if (!store->isUnique(a)) {
                showMessage("That label is already in use for an annotation.", MessageError);
                continue;
            }
            // One the store cannot keep is said, with its limit, and the
            // dialog offers it again to be shortened.
            if (!store->keepsLabel(label, category))
                continue;
            // The store tells the user why it could not keep it.
            if (store->storeNewAnnotation(a) == AnnotationStored::Refused)
                break;
            a->setParentEntry(store->findOrCreateCategory(category));
            a->idItem();
            a->placement1.entry.idItem();
            store->append(a);
            if (activeBubbleViewer)
                activeBubbleViewer->currentAnnotation = nullptr;
            store->setCurrentItem(nullptr);
            // Drawn at once in the windows of its scan.
            a->repaintViews();
            break;
        }
    }
    store->save();
}

int bubbleFitPipeRun()
{
    BubbleViewer* viewer = commandViewer(true);
    if (!viewer || !ensureCurrentGroup(viewer, 1))
        return 0;
    bubblePickLoop().mode = BubbleModePipeRun;
    showStatusMessage("Fit Pipe Run.  Use the mouse to pick pipe and elbow ends in the bubble window to make a pipe "
                      "run.  Press escape or right-click to finish.");
    return viewer->runPickLoop(&pointAtPickCallback, 2);
}

void bubbleFitStructure()
{
    BubbleViewer* viewer = commandViewer(true);
    if (!viewer || !ensureCurrentGroup(viewer, 3))
        return;
    firstPipePendingBubble = firstPipePending2D = measureSinglePipe = true;
    bubblePickLoop().mode = BubbleModeStructure;
    showStatusMessage("Fit Structural Elements.  Use the mouse to pick element ends in the bubble window.  Press "
                      "escape or right-click to finish.");
    viewer->runPickLoop(&pointAtPickCallback, 2);
    deletePendingItem(viewer);
}
