// Qt events of a panorama view: resizing with a settle timer, the refresh
// timer that redraws a moving view at full resolution, dragging, middle-button
// zoom, picking, double-click centring, the wheel and the keyboard.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Each size change starts this wait afresh, so a visible view being dragged larger rebuilds its
// grid once, a quarter second after the last change.
constexpr int resizeSettleMs = 250;
constexpr int refreshMs = 1000;

} // namespace

void UkBubbleView::killRefreshTimer()
{
    if (refreshTimerId != 0)
        killTimer(refreshTimerId);
    refreshTimerId = 0;
}

void UkBubbleView::restartRefreshTimer()
{
    // Stopping the old timer first makes the refresh come one second after the latest call,
    // however often the view moves before that.
    killRefreshTimer();
    refreshTimerId = startTimer(refreshMs);
}

void UkBubbleView::resizeEvent(QResizeEvent* event)
{
    if (resizing)
        return;
    const int w = event->size().width();
    const int h = event->size().height();
    // Compared before the fields below are overwritten; afterwards the test could not see a
    // change.
    const bool changed = w != viewWidth || h != viewHeight;
    roomWidth = w;
    roomHeight = h;
    viewWidth = w;
    viewHeight = h;
    // A collapse to zero is recorded in the view size but leaves the pending size alone, so no
    // empty image is allocated for it.
    if (w == 0 || h == 0 || !changed)
        return;
    if (resizeTimerId != 0)
        killTimer(resizeTimerId);
    // While this id is nonzero, renderImage, renderToBuffers and paintEvent return at once, so
    // nothing walks a grid of the wrong size.
    resizeTimerId = startTimer(resizeSettleMs);
    pendingWidth = w;
    pendingHeight = h;
    if (isVisible())
        return;
    // Not shown yet: the size is applied at once (nothing renders while the
    // settle timer runs, which applies it again when it fires).
    dropGrid();
    gridDirty = true;
    image = QImage(w, h, QImage::Format_RGB32);
    update();
    fullResolution = true;
    gridDirty = true;
    renderImage();
    restartRefreshTimer();
}

// Serves both timers, each as a one-shot, since Qt timers repeat until killed. The id decides
// between applying a settled size and redrawing at full resolution.
void UkBubbleView::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == resizeTimerId && id != 0) {
        killTimer(id);
        // Cleared before the render below, since renderImage refuses to run while a settle timer
        // is set.
        resizeTimerId = 0;
        drawingArea->resize(pendingWidth, pendingHeight);
        if (sphereView) {
            sphereView->resizeView(pendingWidth, pendingHeight);
            if (sphereMode)
                sphereView->sizeChanged = true;
        }
        dropGrid();
        gridDirty = true;
        image = QImage(pendingWidth, pendingHeight, QImage::Format_RGB32);
        renderImage();
        drawingArea->repaint();
        repaint();
        restartRefreshTimer();
        return;
    }
    killTimer(id);
    if (id == refreshTimerId)
        refreshTimerId = 0;
    // A refresh that falls due during a resize is dropped; the settle branch above renders and
    // starts a new one.
    if (resizeTimerId != 0)
        return;
    gridDirty = true;
    fullResolution = true;
    if (sphereMode && sphereView) {
        sphereView->sizeChanged = true;
        if (sphereView->projectionChanged)
            sphereView->projectionSetUp();
        sphereView->redraw(true);
    }
    if (!sphereMode)
        renderImage();
    drawingArea->repaint();
    repaint();
}

void UkBubbleView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    lastMouseX = pressX = p.x();
    lastMouseY = pressY = p.y();
    buttonPressed = true;
    switch (event->button()) {
    case Qt::LeftButton:
        killRefreshTimer();
        leftButtonDown = true;
        if (pickReadout)
            pixelPicked(viewToImagePixel(Vector3i(p.x(), p.y(), 0)));
        break;
    case Qt::RightButton:
        rightButtonDown = true;
        break;
    case Qt::MiddleButton:
        if (viewMode == 0) {
            killRefreshTimer();
            midButtonDown = true;
        }
        break;
    default:
        break;
    }
}

void UkBubbleView::mouseReleaseEvent(QMouseEvent* event)
{
    buttonPressed = false;
    // Tested before the flags are cleared below. The right button stopped no timer, so its release
    // alone restarts none.
    if (leftButtonDown || midButtonDown)
        restartRefreshTimer();
    event->accept();
    rightButtonDown = midButtonDown = leftButtonDown = false;
    dragLockedHorizontal = dragLockedVertical = false;
}

void UkBubbleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const Vector3i pixel = viewToImagePixel(Vector3i(p.x(), p.y(), 0));
    centreOn(pixel.x, pixel.y);
}

void UkBubbleView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!isInsetView) {
        if (ctrlDown)
            return;
        // Previous minus current: moving from 100 to 110 gives dx = -10, the same sign as the Left
        // key passes.
        const int dx = lastMouseX - p.x();
        const int dy = lastMouseY - p.y();
        if (leftButtonDown && viewMode == 1) {
            dragView(dx, dy);
        } else if (leftButtonDown) {
            if (dragLockedHorizontal) {
                if (dx != 0)
                    scrollHorizontally(dx);
            } else if (dragLockedVertical) {
                if (dy != 0)
                    scrollVertically(dy);
            } else if (dx != 0 || dy != 0) {
                // A drag keeps to the axis it first moved along more.
                if (std::abs(dx) > std::abs(dy)) {
                    dragLockedHorizontal = true;
                    scrollHorizontally(dx);
                } else {
                    // An equal move counts as vertical: dx = 3 and dy = -3 lock to this axis.
                    dragLockedVertical = true;
                    scrollVertically(dy);
                }
            }
        } else if (midButtonDown && viewMode == 0 && dy != 0) {
            // Moving up makes dy positive: 6 pixels pass about 2 to zoomBy, or about 1 in sphere
            // mode.
            zoomBy(static_cast<float>(dy * (sphereMode ? 0.16666666666666666 : 0.3333333333333333)));
        }
    }
    if (!ctrlDown && !ignoreNextMove) {
        lastMouseX = p.x();
        lastMouseY = p.y();
    }
    ignoreNextMove = false;
}

void UkBubbleView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (viewMode == 1) {
        // Steps scale with the zoom: at 4, one event passes -2 or +4. The positive step needs a
        // widget narrower than the columns shown at twice the zoom: 8000 columns at zoom 2 allow
        // widgets under 2000 pixels.
        if (delta >= 1)
            zoomBy(static_cast<float>(-(zoom * 0.5)));
        else if (viewWidth < flatColumnCount() / (2 * zoom))
            zoomBy(static_cast<float>(zoom));
    } else {
        // Here a larger zoom narrows the view, as the corners lie 1 / zoom from the centre, so the
        // sign is opposite to the flat branch.
        zoomBy(delta > 1 ? 0.3f : -0.3f);
    }
    restartRefreshTimer();
}

void UkBubbleView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const int steps = isInsetView ? 1 : 50;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_Left:
        scrollHorizontally(-steps);
        break;
    case Qt::Key_Right:
        scrollHorizontally(steps);
        break;
    case Qt::Key_Up:
        scrollVertically(-steps);
        restartRefreshTimer();
        break;
    case Qt::Key_Down:
        scrollVertically(steps);
        restartRefreshTimer();
        break;
    case Qt::Key_Shift:
        shiftDown = true;
        break;
    case Qt::Key_Control:
        ctrlDown = true;
        break;
    default:
        break;
    }
}

void UkBubbleView::keyReleaseEvent(QKeyEvent*)
{
    ctrlDown = false;
    shiftDown = false;
    ignoreNextMove = true;
}

void UkBubbleView::leaveEvent(QEvent*)
{
    // A refresh still pending when the pointer leaves is dropped; a wheel turn, a vertical key or
    // the end of a drag starts a new one.
    killRefreshTimer();
}
