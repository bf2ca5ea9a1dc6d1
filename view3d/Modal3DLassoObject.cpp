/*
 * Filters input while a lasso is outlined, deciding per event whether the GL widget sees it, sees
 * a changed copy, or nobody does. eventFilter sends the widget's own events to widgetEvent, and
 * swallows judged input meant for others after passing key presses on. The last vertex, -1 before
 * the first press, is the anchor for snapping and for the rubber line. A snapped vertex reaches
 * the widget as a synthetic left press that replaces the user's press.
 */
#include "view3d/Modal3DLassoObject.h"

#include "view3d/OglClass.h"
#include "view3d/OglClassP.h"

#include "services/ModalCapture.h"
#include "services/QtKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <iostream>

int firstVertexX = -1;
int firstVertexY = -1;

namespace {

constexpr double cos22 = 0.92387953251128674; // cos 22.5 degrees
constexpr double sin22 = 0.38268343236508978;
constexpr double cos45 = 0.70710678118654757;

QPoint positionOf(QEvent* event) { return static_cast<QMouseEvent*>(event)->position().toPoint(); }

} // namespace

Modal3DLassoObject::Modal3DLassoObject(OglClass* view_, QObject* watched_, OglClassP* widget_, const char* name)
    : watched(watched_)
    , widget(widget_)
    , view(view_)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (watched)
        watched->installEventFilter(this);
}

Modal3DLassoObject::~Modal3DLassoObject()
{
    // Both pointers are QPointers and turn null when their object dies first, so the destructor
    // can run in either order.
    if (watched)
        watched->removeEventFilter(this);
    if (widget)
        widget->setMouseTracking(false);
}

int Modal3DLassoObject::snapDirection(int& x, int& y, int fromX, int fromY)
{
    const double dx = x - fromX;
    const double dy = y - fromY;
    const double slope = dx == 0 ? 1000000.0 : std::fabs(dy / dx);
    const double length = std::sqrt(dx * dx + dy * dy);
    const double sx = x > fromX ? 1.0 : -1.0;
    const double sy = y > fromY ? 1.0 : -1.0;
    if (slope < 0.25) {
        y = fromY;
    } else if (slope < 0.75) {
        // From (0, 0), the point (100, 50) has slope 0.5 and length 111.8, so it becomes (103,
        // 42); the casts cut off the fraction.
        x = int(fromX + sx * length * cos22);
        y = int(fromY + sy * length * sin22);
    } else if (slope < 1.25) {
        x = int(fromX + sx * length * cos45);
        y = int(fromY + sy * length * cos45);
    } else if (slope < 1.75) {
        x = int(fromX + sx * length * sin22);
        y = int(fromY + sy * length * cos22);
    } else {
        x = fromX;
    }
    return 1;
}

void Modal3DLassoObject::sendSyntheticPress(int x, int y)
{
    if (!widget)
        return;
    const QPointF local(x, y);
    QMouseEvent press(
        QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the flag is set for just this press. widgetEvent
    // then takes the position as it stands and lets it through, instead of snapping it and sending
    // another press without end.
    sendingSynthetic = 1;
    QCoreApplication::sendEvent(widget.data(), &press);
    sendingSynthetic = 0;
}

bool Modal3DLassoObject::eventFilter(QObject* object, QEvent* event)
{
    if (modalCaptureBypass)
        return false;
    if (widget && object == widget.data())
        return widgetEvent(event);
    // Only input meant for other widgets is judged; the toolkit's own events
    // (paints, timers, layout, deferred deletes) keep the program alive.
    if (!isJudgedInput(object, event))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        keyHeld = QtKeyCodes::oldKeyCode(key->key());
        if (widget) {
            QKeyEvent forwarded(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                static_cast<ushort>(key->count()));
            // With the application as the watched object, this copy passes through the filter
            // again as an event of the widget, and widgetEvent lets it go on.
            QCoreApplication::sendEvent(widget.data(), &forwarded);
        }
        return true;
    }
    case QEvent::KeyRelease:
        keyHeld = 0;
        return true;
    default:
        return true;
    }
}

bool Modal3DLassoObject::widgetEvent(QEvent* event)
{
    // keyHeld is the latest key pressed, and a release of any key clears it, so Control counts
    // while no other key has been pressed after it.
    const bool controlHeld = keyHeld == QtKeyCodes::oldKeyControl;
    switch (event->type()) {
    case QEvent::KeyPress:
        keyHeld = QtKeyCodes::oldKeyCode(static_cast<QKeyEvent*>(event)->key());
        return false;
    case QEvent::KeyRelease:
        keyHeld = 0;
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint p = positionOf(event);
        if (mouse->button() == Qt::LeftButton) {
            const bool firstVertex = lastVertexX == -1;
            if (firstVertex) {
                firstVertexX = p.x();
                firstVertexY = p.y();
            }
            // The first vertex has no edge to snap, and a synthetic press is snapped already.
            if (!controlHeld || sendingSynthetic || firstVertex) {
                setLastVertex(p.x(), p.y());
                if (view)
                    view->setLastPress(p.x(), p.y());
                return false;
            }
            int x = p.x(), y = p.y();
            snapDirection(x, y, lastVertexX, lastVertexY);
            // Stored before the synthetic press goes out, so that press is not mistaken for the
            // first vertex.
            setLastVertex(x, y);
            if (view)
                view->setLastPress(x, y);
            sendSyntheticPress(x, y);
            return true;
        }
        if (mouse->button() == Qt::RightButton && controlHeld && lastVertexX != -1) {
            std::cout << "(k->button() == QEvent::RightButton)" << std::endl;
            int x = p.x(), y = p.y();
            snapDirection(x, y, lastVertexX, lastVertexY);
            // The second snap works on the result of the first and has the last word: the closing
            // edge to the first vertex gets the exact direction.
            snapDirection(x, y, firstVertexX, firstVertexY);
            workX = x;
            workY = y;
            sendSyntheticPress(x, y);
            // Set after the press has been delivered, so the last vertex is in place when the
            // owner sees the flag.
            finished = true;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (lastVertexX == -1)
            return true;
        QPoint p = positionOf(event);
        int x = p.x(), y = p.y();
        if (controlHeld)
            snapDirection(x, y, lastVertexX, lastVertexY);
        // The old end goes along with the new one; both are -1 before the first line is drawn.
        if (view)
            view->drawRubberLine(drawnToX, drawnToY, x, y);
        drawnToX = x;
        drawnToY = y;
        return true;
    }
    default:
        return false;
    }
}
