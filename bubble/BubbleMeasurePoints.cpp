// The pick handlers of the bubble pick loop for the mouse buttons: the first
// pick and the later ones, with the point measurement's distances (plain,
// constrained to the vertical or the horizontal, or to a plane fitted about
// a pick) and the active measurement the bubble windows draw.

#include "bubble/BubbleViewer.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleScanWindows.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeAtPixel.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/CursorStack.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "view2d/PickList.h"
#include "view3d/ThreeDrawClass.h"

#include <cmath>
#include <set>
#include <vector>

namespace {

// The plane about a pixel of the scan (scanner frame, normal . x = distance):
// a first plane through the points within half the size, then the points
// of the whole size within 0.03 of it fitted again.
bool fitScanPlaneAtPixel(ScannerScan* scan, int column, int row, double size, Vector3d& normal, double& distance)
{
    // A pixel off the scan's grid is refused before anything is gathered; on every failure normal
    // and distance keep what the caller passed in.
    if (!scan || column < 0 || row < 0 || column >= scan->getWidth() || row >= scan->getHeight())
        return false;
    // Fits one plane to a point set, reporting failure below three points, which cannot fix a
    // plane. It serves both the first and the second pass.
    auto fitPoints = [](const std::vector<Vector3d>& points, Vector3d& n, double& d) {
        if (points.size() < 3)
            return false;
        std::vector<double> xyz = pointTriples(points);
        const ModelFit settings;
        double offset = 0.0;
        if (!fitPlaneToPoints(xyz.data(), nullptr, int(points.size()), &settings, &n, &offset, nullptr, nullptr))
            return false;
        // The fit's offset has the opposite sign to the form used here, normal . x = distance: an
        // offset of -2 becomes a distance of 2.
        d = -offset;
        return true;
    };
    std::vector<Vector3d> near;
    // The smaller neighbourhood gives a first plane less likely to run over an edge. For a size of
    // 0.12 it gathers with 0.06, and the second pass with the full 0.12.
    scan->gatherPointsAroundPixel(column, row, near, size / 2.0);
    Vector3d n1;
    double d1 = 0.0;
    if (!fitPoints(near, n1, d1))
        return false;
    std::vector<Vector3d> wide;
    scan->gatherPointsAroundPixel(column, row, wide, size);
    std::vector<Vector3d> kept;
    // Points off the first plane are left out so that they cannot tilt the final one. With d1 =
    // 2.0, a point whose dot product is 2.02 stays and one at 2.04 goes.
    for (const Vector3d& p : wide)
        if (std::fabs(dot(p, n1) - d1) < 0.03)
            kept.push_back(p);
    Vector3d n2;
    double d2 = 0.0;
    if (!fitPoints(kept, n2, d2))
        return false;
    normal = n2;
    distance = d2;
    return true;
}

// A pipe measurement says why a pick on a pixel without a scan point is not
// taken (the edges of a pipe are such pixels), once for a press and its
// release.
void sayPipePickHasNoPoint(int column, int row)
{
    BubblePickLoopState& loop = bubblePickLoop();
    // The loop's callback tells which tool is running, so the other tools pass over a pixel
    // without a point in silence.
    if (loop.callback != static_cast<BubblePickCallback>(&measurePipeAtPick))
        return;
    // Press and release both come here with the same pixel, and the second finds it remembered.
    // Only the latest refused pixel is kept, so a refusal elsewhere in between lets this one be
    // reported again.
    if (column == loop.refusedColumn && row == loop.refusedRow)
        return;
    loop.refusedColumn = column;
    loop.refusedRow = row;
    reportPipePickNotTaken(pipeAtPixelRefusal(PipeAtPixel()));
}

// Callers count from the newest pick: 1 is the one just added, 2 the one before it. Null when the
// list has no such node, so the result must be tested.
PickPoint* pickAt(PickList* list, int i)
{
    ListNode<PickPoint>* node = list->picks.getNode(i);
    return node ? node->item : nullptr;
}

} // namespace

// Takes the first pick of an operation, and also the release of an undragged click in one-pipe
// mode. Returns nothing when the pick is refused or only marks a press, otherwise the text of the
// pick, which is empty for a pipe measurement because that logs its own lines.
std::optional<std::string> BubbleViewer::startStateHandlePress(int button, int x, int y)
{
    movedAfterPress = false;
    lastButton = button;
    PickList* list = pickList();
    const Vector3i pixel = pickPixel(x, y);
    const int column = pixel.x;
    const int row = pixel.y;
    list->inputSeen = true;
    // isPixelValid takes the row first and the column second, the reverse of the order used by the
    // functions of this file.
    list->pickValid = scan && scan->isPixelValid(row, column) ? 1 : 0;
    BubblePickLoopState& loop = bubblePickLoop();
    if (!list->pickValid) {
        sayPipePickHasNoPoint(column, row);
        loop.pressRefused = loop.callback == static_cast<BubblePickCallback>(&measurePipeAtPick);
        return std::nullopt;
    }
    // Two coordinate systems meet here: the list keeps the position in the window, while the pick
    // below keeps the scan pixel in its x and y. Swapping them would make later plane fits look at
    // the wrong pixel.
    list->pickColumn = x;
    list->pickRow = y;
    PickPoint pick(true);
    pick.frame = this;
    pick.x = column;
    pick.y = row;
    // Each way out from here on must call disableModalMouseClicks, or the modal state would
    // outlast this pick.
    enableModalMouseClicks();
    if (loop.callback) {
        // Here the pick is stored without running the callback, so its point is not measured yet.
        // Once the list counts two picks, the callback below runs instead.
        if (loop.mode == BubbleModeOnePipe && list->getCount() != 2) {
            // The press only marks the start of a drag or a click.
            disableModalMouseClicks();
            list->groupType = PickPipe;
            list->addPick(pick);
            return std::nullopt;
        }
        Vector3d result;
        // The callback hands back a pointer, which for the pipe measurement is the address of
        // result, so result must outlive the copy made here.
        pick.point = *loop.callback(result, this, Vector3i(x, y, 0));
        // A pick that measured no pipe is not taken (the measurement said
        // why, once: its release measures nothing again): the next pick is
        // the first pipe again.
        if (loop.callback == static_cast<BubblePickCallback>(&measurePipeAtPick) && pick.point.x == 0
            && pick.point.y == 0 && pick.point.z == 0) {
            // noPipe resets the result to a default vector, which is what the test above
            // recognises. Nothing has been added to the list yet, so there is nothing to undo.
            loop.pressRefused = true;
            disableModalMouseClicks();
            return std::nullopt;
        }
        if (loop.mode == BubbleModeMeasurePoints) {
            // The kind of group is set before addPick so that the list already knows it when the
            // pick goes in.
            if (pickState == BubbleStatePoint) {
                view->setCursorType(17);
                list->groupFlag = true;
                list->groupType = PickPoint3D;
            } else if (pickState == BubbleStatePlane) {
                view->setCursorType(18);
                list->groupFlag = true;
                list->groupType = PickPlane;
            }
        }
    }
    list->addPick(pick);
    disableModalMouseClicks();
    const bool newestClicked = list->selectItem(1);
    PickPoint* newest = list->currentPick;
    AnnotationStore* store = view ? view->annotationStore() : nullptr;
    if (store) {
        // The earlier measurement is cleared from the store and the viewers before the new one is
        // made. The new item stays the store's current one until the second pick gives it its
        // other end.
        store->deleteCurrentItem();
        clearActiveMeasurements();
        if (newestClicked && newest)
            store->setCurrentItem(new AnnotationScan(loop.limit == 2 ? 110 : 112, "Active Measurement", "None",
                newest->point, view->scanKey(), column, row, getThreeDraw()));
    }
    const bool pipe = loop.callback == static_cast<BubblePickCallback>(&measurePipeAtPick);
    if (!pipe)
        logMeasurement("<qt><hr></qt>");
    std::string text;
    if (newestClicked && newest) {
        // A limit below two means a single point for an annotation; otherwise this is the first
        // point of a distance.
        const char* format = loop.limit < 2
            ? "<qt><b><u>Add Annotation</u></b><br><b><i>      Point</i></b>: [%s]. [X,Y]: [%d, %d]</qt>"
            : "<qt><b><u>Measure Points in 2D</u></b><br><b><i>      Point 1</i></b>: [%s]. [X,Y]: [%d, %d]</qt>";
        text = formatMessage(format, positionText(newest->point, 9).c_str(), column, row);
        if (!pipe)
            logMeasurement(text.c_str());
    }
    if (loop.mode == BubbleModeMeasurePoints || loop.mode == BubbleModePipeRun || loop.mode == BubbleModeStructure) {
        // An undecided state moves on to a definite kind for the next pick: unknown run to
        // standard pipe, unknown structural to the I-beam state. Other states stay as they are.
        if (pickState == BubbleStateRunUnknown || pickState == BubbleStateUnknownStructural) {
            pickState = pickState == BubbleStateRunUnknown ? BubbleStateRunStandardPipe : BubbleStateIBeam2;
            list->groupFlag = true;
            applyPickKind();
        }
    }
    list->inputSeen = false;
    if (pipe)
        text.clear();
    // With a limit of one the operation is complete at this pick; otherwise the list goes into
    // picking mode and waits for more.
    if (loop.limit < 2) {
        endPickOperation(true);
    } else {
        list->mode = PickListPicking;
    }
    return text;
}

// Handles the buttons after the first pick: 1 adds a point, 2 ends the operation, 4 takes back the
// last pick. Returns nothing when no pick was added, an empty string when there is no distance to
// tell, otherwise the measurement's text.
std::optional<std::string> BubbleViewer::pickingStateHandleButton(int button, int x, int y)
{
    lastButton = button;
    BubblePickLoopState& loop = bubblePickLoop();
    // Without a drag this is a plain click, so it goes to the start handler, which can run the
    // pipe measurement.
    if (loop.mode == BubbleModeOnePipe && !movedAfterPress)
        return startStateHandlePress(button, x, y);
    PickList* list = pickList();
    list->inputSeen = true;
    std::string constraint;
    if (button == 2) {
        endPickOperation(false);
        return std::nullopt;
    }
    if (button == 4) {
        // The first drawing has to happen while the list still contains the pick being taken back;
        // the second shows what remains.
        drawPicks(list, true);
        list->unclickLast();
        drawPicks(list, false);
        return std::nullopt;
    }
    if (button != 1)
        return std::nullopt;
    const Vector3i pixel = pickPixel(x, y);
    const int column = pixel.x;
    const int row = pixel.y;
    list->pickValid = scan && scan->isPixelValid(row, column) ? 1 : 0;
    if (!list->pickValid) {
        sayPipePickHasNoPoint(column, row);
        return std::nullopt;
    }
    list->pickColumn = x;
    list->pickRow = y;
    PickPoint pick(true);
    pick.frame = this;
    pick.x = column;
    pick.y = row;
    enableModalMouseClicks();
    if (loop.callback) {
        // A drag in one-pipe mode measures points instead of fitting a pipe. The callback is
        // replaced in the shared loop state, so later comparisons with measurePipeAtPick no longer
        // match.
        if (loop.mode == BubbleModeOnePipe && movedAfterPress)
            loop.callback = &pointAtPickCallback;
        Vector3d result;
        pick.point = *loop.callback(result, this, Vector3i(x, y, 0));
        // Here a zero point means "not taken" for whichever callback ran, whereas the start
        // handler applies that test to the pipe measurement only.
        if (pick.point.x == 0 && pick.point.y == 0 && pick.point.z == 0) {
            disableModalMouseClicks();
            return std::nullopt;
        }
    }
    list->addPick(pick);
    disableModalMouseClicks();

    PickPoint* newest = pickAt(list, 1);
    PickPoint* previous = pickAt(list, 2);
    // The constraint rewrites the stored pick itself, so it has to come before the placement, the
    // distance and the text that read it. With the previous pick at (1, 2, 3), a new one at (4, 6,
    // 8) becomes (1, 2, 8) under lockPlanPosition and (4, 6, 3) under lockHeight; the first wins
    // if both are set.
    if (newest && previous && previous->isClicked()) {
        if (list->lockPlanPosition) {
            newest->point.x = previous->point.x;
            newest->point.y = previous->point.y;
            constraint = "(Constrained in x and y). ";
        } else if (list->lockHeight) {
            newest->point.z = previous->point.z;
            constraint = "(Constrained in z). ";
        }
    }
    AnnotationStore* store = view ? view->annotationStore() : nullptr;
    AnnotationScan* pending = store ? store->getCurrentItem() : nullptr;
    const bool newestClicked = newest && newest->isClicked();
    if (pending && newestClicked)
        pending->setSecondPlacement(newest->point, view->scanKey(), newest->x, newest->y);

    bool planeFound = false;
    double perpendicular = 0.0;
    // The distance to a plane needs two groups of picks. The loop takes the plane from a plane
    // group and the point from the other; if no plane can be fitted, the plain distance between
    // the last two picks is used.
    if (loop.mode == BubbleModeMeasurePoints && list->groups.count == 2) {
        Vector3d n;
        double d = 0.0;
        Vector3d point;
        int g = 0;
        int kinds[2] = {PickPoint3D, PickPoint3D};
        for (ListNode<PickGroup>* node = list->groups.head; node && g < 2; node = node->next, ++g) {
            PickGroup* group = node->item;
            kinds[g] = group->type;
            // An empty group still advances g, so kinds stays in step with the group list.
            if (group->picks.count == 0)
                continue;
            PickPoint* representative
                = group->picks.count >= 2 ? group->picks.getNode(2)->item : group->picks.head->item;
            if (group->type == PickPlane) {
                // The pick may have been made in another viewer, and its pixel is only meaningful
                // in that viewer's scan and frame.
                auto* maker = representative->frame;
                if (!maker)
                    maker = this;
                Vector3d normal;
                double distance = 0.0;
                if (fitScanPlaneAtPixel(maker->scan, representative->x, representative->y, 0.12, normal, distance)) {
                    planeFound = true;
                    // The plane is carried into the model by two points, its foot and one a normal
                    // further on. If scanToModel only raised z by 10, normal (0, 0, 1) with
                    // distance 2 would give a = (0, 0, 12), b = (0, 0, 13), hence n = (0, 0, 1)
                    // and d = 12.
                    const Vector3d a = maker->scanToModel(normal * distance);
                    const Vector3d b = maker->scanToModel(normal * distance + normal);
                    n = b - a;
                    normalise(n);
                    d = dot(a, n);
                }
                // A plane's own pick serves as the point only in the first group. With two planes,
                // the distance therefore runs from the first group's pick to the plane fitted
                // last.
                if (g == 0)
                    point = representative->point;
            } else {
                point = representative->point;
            }
        }
        if (pending) {
            // The indices are crossed on purpose: the group at the head of the list belongs to
            // placement2, the next one to placement1.
            pending->placement1.setFlatScan(kinds[1] == PickPoint3D ? 0 : 1);
            pending->placement2.setFlatScan(kinds[0] == PickPoint3D ? 0 : 1);
        }
        // Signed, and made positive only for the text: d = 12 and a point at 9.5 along n give 2.5.
        if (planeFound)
            perpendicular = d - dot(point, n);
    }
    // Comes after the placements are filled in, since adopting finds the viewers by the
    // placements' scan names and takes the item out of the store.
    if (pending && newestClicked)
        adoptPendingMeasurement();
    if (loop.mode == BubbleModePipeRun || loop.mode == BubbleModeStructure)
        clearActiveMeasurements();
    // Both ends stay at zero, giving a distance of 0, unless there is a clicked previous pick to
    // measure from.
    Vector3f a(0, 0, 0), b(0, 0, 0);
    if (previous && previous->isClicked() && newest) {
        a = Vector3f(previous->point);
        b = Vector3f(newest->point);
    }
    // The deltas run from the newest pick to the previous one: (1, 2, 3) after (1, 2, 8) shows (0,
    // 0, 5), and the reverse order (0, 0, -5).
    const Vector3f delta = a - b;
    const double distance = std::sqrt(double(delta.x) * delta.x + double(delta.y) * delta.y + double(delta.z) * delta.z);
    if (list->getCount() < 2)
        return std::string();
    const std::string distanceText = formatLengthString(planeFound ? std::fabs(perpendicular) : distance, true);
    const char* format = planeFound
        ? "<qt>      <b><i>Point %d</i></b>: [%s]. [X,Y]: [%d, %d]<br>%s      <b><i>Perpendicular Distance to "
          "Plane</i></b> = %s (deltas: [%s]).</qt>"
        : "<qt>      <b><i>Point %d</i></b>: [%s]. [X,Y]: [%d, %d]<br>%s      <b><i>Distance between "
          "points</i></b> = %s (deltas: [%s]).</qt>";
    std::string text = formatMessage(format, list->getCount(), positionText(newest->point, 9).c_str(), column, row,
                                     constraint.c_str(), distanceText.c_str(),
                                     positionText(Vector3d(delta), 8).c_str());
    // The mode is tested as well because a drag has replaced the callback by now.
    if (loop.callback == static_cast<BubblePickCallback>(&measurePipeAtPick) || loop.mode == BubbleModeOnePipe)
        text.clear();
    else
        logMeasurement(text.c_str());
    clearThreeDMarks();
    drawPicks(list, false);
    if (list->getCount() == list->getPickLimit()) {
        list->mode = PickListEnded;
        list->finished = true;
        if (CursorStack* stack = view->cursorStack())
            stack->pop();
    }
    if (loop.mode == BubbleModeMeasurePoints || loop.mode == BubbleModePipeRun || loop.mode == BubbleModeStructure) {
        // Chooses what the next pick will be: a plane is followed by a point, a standard pipe and
        // an unknown run alternate, and a definite structural kind returns to unknown.
        const int before = pickState;
        if (before == BubbleStateRunUnknown || before == BubbleStateRunElbow)
            pickState = BubbleStateRunStandardPipe;
        else if (before == BubbleStateRunStandardPipe)
            pickState = BubbleStateRunUnknown;
        else if (before >= BubbleStateIBeam2 && before <= BubbleStateUnnamedKind)
            pickState = BubbleStateUnknownStructural;
        else if (before == BubbleStatePlane)
            pickState = BubbleStatePoint;
        // In these two states the next pick opens no new group and the cursor stays as it is.
        if (before != BubbleStateUnknownStructural && before != BubbleStatePoint) {
            list->groupFlag = true;
            const BubblePickKind* kind = bubblePickKindOf(pickState);
            if (kind) {
                view->setCursorType(kind->cursor);
                list->groupType = kind->kind;
            }
        }
    }
    if (loop.mode == BubbleModeOnePipe) {
        list->inputSeen = false;
        list->mode = PickListEnded;
        list->finished = true;
        if (CursorStack* stack = view->cursorStack())
            stack->pop();
    }
    return text;
}

// Moves the store's current measurement to the topmost viewer and to the viewers of both scans it
// touches, replacing the one they showed. In a single scan view, here or in a parent, nothing
// moves and the item remains with the store.
void BubbleViewer::adoptPendingMeasurement()
{
    threeDrawClass_c* threeDraw = getThreeDraw();
    if (!threeDraw || threeDraw->isSingleScanView())
        return;
    BubbleViewer* top = this;
    while (top->parentViewer) {
        top = top->parentViewer;
        if (top->getThreeDraw() && top->getThreeDraw()->isSingleScanView())
            return;
    }
    AnnotationStore* store = threeDraw->getAnnotationStore();
    if (!store)
        return;
    // A scan may have up to two bubble windows; either entry can be null, so the loops below test
    // each viewer.
    auto viewersOf = [threeDraw](const std::string& name) {
        const auto windows = threeDraw->findScanBubbleWindows(name);
        return std::vector<BubbleViewer*>{bubbleViewerOf(windows.first), bubbleViewerOf(windows.second)};
    };
    // The viewers let go of the old annotation before it is deleted, or they would be left
    // pointing at freed memory. One the store holds is not deleted here.
    if (AnnotationScan* old = top->currentAnnotation) {
        for (const std::string& name : {old->placement1.scanName, old->placement2.scanName})
            for (BubbleViewer* v : viewersOf(name))
                if (v && v != top)
                    v->currentAnnotation = nullptr;
        top->currentAnnotation = nullptr;
        if (!store->holds(old))
            delete old;
    }
    AnnotationScan* item = store->getCurrentItem();
    top->currentAnnotation = item;
    if (item)
        for (const std::string& name : {item->placement1.scanName, item->placement2.scanName})
            for (BubbleViewer* v : viewersOf(name))
                if (v && v != top)
                    v->currentAnnotation = item;
    // The viewers now show the item, so the store must give it up; otherwise the next first pick's
    // deleteCurrentItem would delete it under them.
    store->setCurrentItem(nullptr);
}

void BubbleViewer::clearActiveMeasurements()
{
    // A set, because several viewers can point at the same annotation, which must be deleted once
    // only.
    std::set<AnnotationScan*> doomed;
    AnnotationStore* store = view ? view->annotationStore() : nullptr;
    // Takes the annotation off one viewer. With keep true it is also noted for deletion, unless
    // the store holds it; with keep false the pointer is merely dropped.
    auto collect = [&doomed, store](BubbleViewer* v, bool keep) {
        if (!v)
            return;
        if (keep && v->currentAnnotation && !(store && store->holds(v->currentAnnotation)))
            doomed.insert(v->currentAnnotation);
        v->currentAnnotation = nullptr;
    };
    BubbleViewer* firstViewer = this;
    BubbleViewer* secondViewer = nullptr;
    // The node of a scan can have two viewers, and the measurement is cleared from both and from
    // their children. Without such a node only this viewer and its children are covered.
    if (auto* node = dynamic_cast<ImageNode*>(scanNode)) {
        if (BubbleViewer* v = bubbleViewerOf(node->getBubbleViewer()))
            firstViewer = v;
        secondViewer = bubbleViewerOf(node->getImageBubbleViewer());
    }
    // This viewer's own annotation is always among those cleared.
    if (firstViewer != this && secondViewer != this)
        collect(this, true);
    collect(firstViewer, true);
    if (firstViewer)
        for (BubbleViewer* child : firstViewer->childViewers)
            collect(child, true);
    if (secondViewer && secondViewer != firstViewer) {
        collect(secondViewer, false);
        for (BubbleViewer* child : secondViewer->childViewers)
            collect(child, true);
    }
    // Deletion waits until the viewers above have dropped their pointers.
    for (AnnotationScan* a : doomed)
        delete a;
}

// Clearing only drops the annotations, so the drawing areas are asked to repaint, or the old
// measurement would stay on screen.
void BubbleViewer::clearMeasurement()
{
    clearActiveMeasurements();
    forEachViewer([](BubbleViewer& member) {
        if (member.view && member.view->drawingArea)
            member.view->drawingArea->update();
    });
}
