// The bubble view's mouse and keys: presses that open the menu or start a
// box, the rubber-band box turned into partial boxes or a child window, the
// key commands, Esc, the hold timer of navigation, and the polygon capture
// of a cloud from the panorama.

#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleViewer.h"
#include "math/IndexedPoint.h"
#include "scanfiles/ScannerScan.h"
#include "services/CursorStack.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

// While this timer runs, a release in navigation ends a drag; only with no timer pending is it
// taken as a click.
constexpr int holdMs = 500;

// Old key codes of the key table.
constexpr int keyL = 76, keyP = 80, keyW = 87, keyX = 88;
constexpr int keyF5 = 4148, keyF6 = 4149, keyF7 = 4150;

bool insideRectangle(const QPoint& p, int x0, int y0, int x1, int y1)
{
    // All four edges belong to the rectangle, and the first corner has to be the smaller one.
    return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1;
}

// The corners may come in any order: makeBox(900, 40, 100, 300) gives left 100, right 900, top 40
// and bottom 300.
PartialBox makeBox(int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    PartialBox box;
    box.left = std::min(firstColumn, lastColumn);
    box.right = std::max(firstColumn, lastColumn);
    box.top = std::min(firstRow, lastRow);
    box.bottom = std::max(firstRow, lastRow);
    box.tlhcX = box.left;
    box.tlhcY = box.top;
    box.brhcX = box.right;
    box.brhcY = box.bottom;
    return box;
}

} // namespace

void ModellerBubbleView::mousePressEvent(QMouseEvent* event)
{
    // The button state is recorded before the playback test, just as the release handler clears it
    // before its own.
    buttonDown = 1;
    buttonPressed = true;
    if (playingViews)
        return;
    const QPoint p = event->position().toPoint();
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->activateViewer();
    // These areas surround the inset's navigation buttons; the arrows and zoom lie within x 4 to
    // 49, y 136 to 194. A press that misses a button there is swallowed, so it neither grabs a
    // label nor moves pressPosition.
    if (isInsetView && navigationMode
        && (insideRectangle(p, 1, 129, 50, 198) || insideRectangle(p, 140, 140, 189, 189)))
        return;
    pressPosition = p;
    if (event->button() == Qt::LeftButton) {
        if (!isInsetView && navigationMode) {
            // A release without a drag brings the inset back at the new place.
            hideInsetView();
        } else if (!pickReadout && !boxSelecting && !navigationMode) {
            if (CursorStack* stack = cursorStack())
                stack->pushClosedHand();
        }
        if (boxSelecting)
            boxStart = Vector3i(p.x(), p.y(), 0);
        else
            grabLabel(false);
    } else if (event->button() == Qt::RightButton && !isInsetView) {
        openContextMenu(annotationsShown && findLabelRecordAtPress() ? 1 : 0);
    }
    UkBubbleView::mousePressEvent(event);
}

void ModellerBubbleView::mouseMoveEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint p = event->position().toPoint();
    if (navigationMode && !midButtonDown) {
        // The travel is the sum of both axes: from (100, 100) to (103, 102) it is 5 and starts the
        // hold timer, while 4 still counts as a click.
        const int d = std::abs(lastMouseX - p.x()) + std::abs(lastMouseY - p.y());
        if (buttonPressed && d > 4) {
            // Qt timers repeat until killed. Overwriting the id of a live one would leave it
            // firing with nothing left to stop it by.
            if (holdTimerId != 0)
                killTimer(holdTimerId);
            holdTimerId = startTimer(holdMs);
        }
    }
    if (boxSelecting) {
        // A corner of -1 is not set yet: the selection has started but no button was pressed for
        // it.
        if (boxStart.x == -1)
            return;
        // Outside the view the last corner inside it is kept.
        if (isInsideView(p.x(), p.y()))
            boxEnd = Vector3i(p.x(), p.y(), 0);
        // The rubber band is overlay state, drawn by the next paint.
        drawingArea->update();
        return;
    }
    if (movingLabel) {
        dragLabelTo(p);
        return;
    }
    UkBubbleView::mouseMoveEvent(event);
}

void ModellerBubbleView::mouseReleaseEvent(QMouseEvent* event)
{
    buttonPressed = false;
    buttonDown = 0;
    if (playingViews)
        return;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !pickReadout && !navigationMode)
        if (CursorStack* stack = cursorStack())
            stack->pop();
    if (leftButtonDown) {
        if (navigationMode && holdTimerId == 0) {
            // A click in the inset names the target there; one in the main
            // view moves the inset there.
            if (isInsetView) {
                identifyTargetAtClick(p, false);
            } else {
                lastMouseX = p.x();
                lastMouseY = p.y();
                showInsetView();
            }
        } else if (boxSelecting && boxStart.x != -1) {
            finishBox(p);
        }
    } else if (rightButtonDown && isInsetView && navigationMode && holdTimerId == 0) {
        // The true arrives in identifyTarget as nameKnown, so a right click accepts a name already
        // known without asking.
        identifyTargetAtClick(p, true);
    }
    finishLabelDrag();
    if (navigationMode)
        midButtonDown = false;
    UkBubbleView::mouseReleaseEvent(event);
}

bool ModellerBubbleView::selectionCorners(QPoint* topLeft, QPoint* bottomRight) const
{
    // Both outputs stay untouched unless the box has two set corners and some area.
    if (!boxSelecting || boxStart.x == -1 || boxEnd.x == -1)
        return false;
    if (boxEnd.x == boxStart.x || boxEnd.y == boxStart.y)
        return false;
    *topLeft = QPoint(std::min(boxStart.x, boxEnd.x), std::min(boxStart.y, boxEnd.y));
    *bottomRight = QPoint(std::max(boxStart.x, boxEnd.x), std::max(boxStart.y, boxEnd.y));
    return true;
}

void ModellerBubbleView::finishBox(const QPoint& release)
{
    if (isInsideView(release.x(), release.y()))
        boxEnd = Vector3i(release.x(), release.y(), 0);
    const int left = std::min(boxStart.x, boxEnd.x), right = std::max(boxStart.x, boxEnd.x);
    const int top = std::min(boxStart.y, boxEnd.y), bottom = std::max(boxStart.y, boxEnd.y);
    // Sorted in view space first, so a is the view's top left corner and b its bottom right; the
    // order of their columns then decides the seam test.
    boxStart = Vector3i(left, top, 0);
    boxEnd = Vector3i(right, bottom, 0);
    const Vector3i a = viewToImagePixel(boxStart);
    const Vector3i b = viewToImagePixel(boxEnd);
    // A box drawn in the inset gets no owner and merely ends the selection.
    BubbleViewer* owner = isInsetView ? nullptr : getViewer();
    if (a.x != b.x && a.y != b.y && owner) {
        const int c1 = a.x, r1 = a.y, c2 = b.x, r2 = b.y;
        const int last = imageWidth - 1;
        // Columns rise from left to right at rotation 0 and fall at rotation 2; the opposite order
        // means the box runs over the panorama's edge. At rotation 0 in an image 1000 wide, c1 =
        // 900 and c2 = 100 cross it.
        const bool crossesSeam = !((rotation == 0 && c1 < c2) || (rotation == 2 && c2 < c1));
        if (!crossesSeam) {
            // openChildViewer takes both columns and then both rows, unlike makeBox, which takes
            // corner by corner.
            if (boxMakesChildWindow)
                owner->openChildViewer(c1, c2, r1, r2);
            else
                owner->addBox(true, rotation == 0 ? makeBox(c1, r1, c2, r2) : makeBox(c2, r2, c1, r1));
        } else if (rotation == 0) {
            // Split at the edge: 900 to 999 and 0 to 100 in the example above, with the same rows
            // in both.
            owner->addBox(true, makeBox(c1, r1, last, r2));
            owner->addBox(true, makeBox(0, r1, c2, r2));
        } else {
            // With falling columns the roles of c1 and c2 change: c1 = 100 and c2 = 900 give the
            // same two boxes.
            owner->addBox(true, makeBox(c2, r1, last, r2));
            owner->addBox(true, makeBox(0, r1, c1, r2));
        }
    }
    // The mode ends even when no box came of it, and selectionCorners returns false from here on.
    boxSelecting = false;
    boxMakesChildWindow = false;
    drawingArea->update();
    redrawScanView();
}

void ModellerBubbleView::stopEverything()
{
    // Esc may reach either view, and each has its own navigationMode and pick readout, so the one
    // with the focus clears its partner too.
    if (isInsetView) {
        if (auto* main = dynamic_cast<ModellerBubbleView*>(viewer)) {
            main->stopPickReadout();
            main->navigationMode = false;
            main->hideInsetView();
        }
    } else if (insetView) {
        insetView->stopPickReadout();
        insetView->navigationMode = false;
        hideInsetView();
    }
    stopPickReadout();
    boxMakesChildWindow = navigationMode = boxSelecting = false;
    // Back to the unset mark that mouseMoveEvent and selectionCorners test for.
    boxStart = boxEnd = Vector3i(-1, -1, -1);
    stopRecordingAndPlaying();
    drawingArea->update();
}

void ModellerBubbleView::keyPressEvent(QKeyEvent* event)
{
    const int key = QtKeyCodes::oldKeyCode(event->key());
    using namespace BubbleMenu;
    switch (key) {
    case keyL:
    case keyW:
    case keyX:
        // ctrlDown is this view's own flag, set by the press of Control and cleared by its
        // release; the event's modifiers are not consulted.
        if (ctrlDown)
            runMainMenuEntry(key == keyL ? PrintLocal : key == keyW ? PrintWorld : OptimiseContrast);
        break;
    case keyP:
        if (ctrlDown)
            startBoxSelection(false);
        break;
    case QtKeyCodes::oldKeyEscape:
        stopEverything();
        break;
    case QtKeyCodes::oldKeyControl:
        ctrlDown = true;
        if (!isInsetView)
            showInsetView();
        break;
    case keyF5:
        startPlaying();
        break;
    case keyF6:
        startRecording();
        break;
    case keyF7:
        loadStoredViewsFromDialog();
        break;
    default:
        break;
    }
    UkBubbleView::keyPressEvent(event);
}

void ModellerBubbleView::keyReleaseEvent(QKeyEvent* event)
{
    if (playingViews)
        return;
    if (event->key() == Qt::Key_Control) {
        ctrlDown = false;
        // showInsetView gives the inset the focus, so the release of Control can arrive there; the
        // main view then does the hiding.
        if (isInsetView) {
            if (auto* main = dynamic_cast<ModellerBubbleView*>(viewer))
                main->hideInsetView();
        } else {
            hideInsetView();
        }
    }
    UkBubbleView::keyReleaseEvent(event);
}

void ModellerBubbleView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == holdTimerId && holdTimerId != 0) {
        // The timer is started anew while the button is down, so the id stays nonzero for the
        // whole hold and the release is not taken for a click. The first expiry after the release
        // leaves it at 0.
        killTimer(holdTimerId);
        holdTimerId = 0;
        if (buttonPressed)
            holdTimerId = startTimer(holdMs);
        return;
    }
    UkBubbleView::timerEvent(event);
}

// ---- the polygon capture ----

int ModellerBubbleView::captureCloudInside()
{
    QWidget* target = drawingArea;
    CursorStack* stack = cursorStack();
    // Owned by this function, so the collected points are still readable after the loop has ended.
    auto filter = std::make_unique<BoxEventWidget>(qApp, target, "lineEvent");
    target->setMouseTracking(true);
    if (stack)
        stack->pushCrossCursor();
    // Events go on being handled inside this call, which returns only when the loop is left.
    NestedLoop::enterLoop();
    filter->done = true;
    if (filter->cancelled) {
        showStatusMessage("2D Picking canceled");
    } else {
        List<IndexedPoint> vertices;
        int index = 0;
        for (const auto& [x, y] : filter->points()) {
            std::cout << x << " " << y << std::endl;
            const Vector3i pixel = viewToImagePixel(Vector3i(x, y, 0));
            vertices.addTail(new IndexedPoint(Vector3d(pixel.x, pixel.y, 0), index++));
        }
        if (vertices.count < 3) {
            showStatusMessage("needs more than two vertices");
        } else if (threeDrawClass_c* view3d = getScanView()) {
            view3d->createCloudFromPerimeter(vertices, scan);
            view3d->redraw();
            drawingArea->repaint();
        }
        // The vertices were made with new above and are released for too few points as well as
        // after the cloud is made.
        vertices.deleteAll(true);
    }
    if (stack)
        stack->reset();
    // A cancelled capture returns 1 too, so the result does not tell whether a cloud was made.
    return 1;
}
