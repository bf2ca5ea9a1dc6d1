/*
 * Decides, event by event, what the user may do while an operation waits in a nested loop: input
 * passes, is swallowed, or becomes a pick. The filters put their events through isJudgedInput, so
 * that toolkit events keep flowing, and the pick widgets store their result before they call
 * NestedLoop::exitLoop. A press on a stop widget sets a stop flag and is turned into an Esc key.
 * During a measuring pick, a press on another command widget ends the pick and is replayed by a
 * timer once the loop and its command have returned. Flags, stop widgets and current filters are
 * plain globals without locking, so all of this belongs on the GUI thread.
 */
#include "services/ModalCapture.h"

#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"
#include "services/ServicesTrace.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

// A plain flag, not a counter: the first endModalMessage or the next ModalEventObject clears it,
// however often it was set.
bool modalCaptureBypass = false;
bool modalMouseClicksEnabled = false;
bool modalStopPressed = false;
bool oglStopPressed = false;

namespace {

// These become null by themselves when the button is destroyed. A filter is handed a real object,
// so a null stop widget matches no press.
QPointer<QObject> modalStopWidget;
QPointer<QObject> operationStopWidget;
// Neither pointer owns its filter. The filter built last is the current one, and its destructor
// leaves null rather than bringing an earlier one back.
ModalEventObject* currentModalObject = nullptr;
OperationEventFilter* currentOperationFilter = nullptr;

// Events a user causes. These are the ones a capture judges; every other
// event belongs to the toolkit and passes.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Close:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    default:
        return false;
    }
}

// The mouse leaving a widget. A capture lets every widget hear of it: a
// tool button that started the operation and never heard that the mouse
// left would go on looking pressed after the operation ends.
bool leavesWidget(QEvent::Type type)
{
    return type == QEvent::Leave || type == QEvent::HoverLeave || type == QEvent::DragLeave;
}

void sendEscape(QObject* to)
{
    // sendEvent delivers before it returns, through the application's filters as well, so callers
    // settle their own state first. The event can live on the stack because sendEvent does not
    // take ownership.
    if (!to)
        return;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(to, &escape);
}

// The cast is unchecked: pass mouse events only. The position is rounded to the nearest pixel, so
// 10.6 becomes 11.
QPoint mousePosition(QEvent* event)
{
    return static_cast<QMouseEvent*>(event)->position().toPoint();
}

} // namespace

bool isJudgedInput(QObject* object, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    if (event->type() == QEvent::Shortcut)
        return true;
    // Eating a press already at the window object would keep it from being delivered to the widget
    // below, and a pick would then see no clicks.
    return object->isWidgetType();
}

void enableModalMouseClicks()
{
    modalMouseClicksEnabled = true;
}

void disableModalMouseClicks()
{
    modalMouseClicksEnabled = false;
}

// Both flags are needed: the first opens ModalEventObject, the second lets presses and releases
// past MeasuringLineEventWidget. OperationEventFilter reads neither; it is opened by its own
// suspend.
void beginModalMessage()
{
    modalCaptureBypass = true;
    modalMouseClicksEnabled = true;
}

void endModalMessage()
{
    modalCaptureBypass = false;
    modalMouseClicksEnabled = false;
}

void suspendModalCapture()
{
    modalCaptureBypass = true;
}

void setOperationStopWidget(QObject* button)
{
    modalStopPressed = false;
    oglStopPressed = false;
    ModalEventObject::setStopWidget(button);
    OperationEventFilter::setStopWidget(button);
}

// --- presses on command widgets while a pick waits -------------------------------------

namespace {

// The one press that waits to reach its widget (see endPickForCommandPress).
// GUI thread only.
QPointer<QTimer> pendingCommandPress;
// How many commands of the program run now, one inside another (see
// RunningCommand); the command dispatch alone changes it. GUI thread only.
int runningCommands = 0;

// Without the null test a null widget would equal a stop widget that has been cleared.
bool isStopWidget(QObject* widget)
{
    return widget && (widget == modalStopWidget.data() || widget == operationStopWidget.data());
}

// Sends the press, and the release that completes the click, to the widget.
void clickAt(QWidget* widget, const QPointF& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The handler of the press may destroy the widget, so the release is sent only while it still
    // exists.
    const QPointer<QWidget> alive(widget);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    if (!alive)
        return;
    // The buttons argument is the state after the event: the button is held during the press and
    // none is held after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

bool isCommandWidget(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isEnabled() || !widget->isVisible())
        return false;
    if (qobject_cast<QMenuBar*>(widget))
        return true;
    if (!qobject_cast<QAbstractButton*>(widget))
        return false;
    // Walks all ancestors, so a button inside a container widget on a toolbar counts as well,
    // while a button in a dialog without a toolbar does not.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QToolBar*>(up))
            return true;
    return false;
}

void endPickForCommandPress(QWidget* widget, const QMouseEvent& press, const std::function<void()>& endPick)
{
    // Must be found out before the stop widgets are cleared below, as it compares against them.
    const bool again = isStopWidget(widget);
    // Whatever repeats its operation stops, and a second press on the
    // operation's own button has done its work.
    modalStopPressed = true;
    oglStopPressed = true;
    // With the stop widgets cleared, a later press on the same button is no longer taken for a
    // stop.
    if (again) {
        modalStopWidget = nullptr;
        operationStopWidget = nullptr;
    }
    // The newest press wins: one still waiting is dropped here, also when this press only stops
    // its own operation. Deleting null does nothing.
    delete pendingCommandPress.data();
    if (!again) {
        // The loop that runs the pick is the innermost now; the press waits
        // until every loop from it outwards to the command's has returned.
        const int pickLevel = QThread::currentThread()->loopLevel();
        // Example: a command started from the main loop (level 1) runs its pick at level 2, so
        // pickLevel is 2 and commandsThen is 1. The press is sent once the level is 1 and no
        // command runs. If no command was running at the press, the loop level alone decides.
        const int commandsThen = runningCommands;
        // As a child of the widget the timer dies with it, and the waiting press with the timer.
        auto* timer = new QTimer(widget);
        timer->setInterval(10);
        pendingCommandPress = timer;
        QElapsedTimer waited;
        waited.start();
        const QPointer<QWidget> target(widget);
        // The event belongs to its sender and is gone when the timer fires, so its values are
        // copied for the lambda.
        const QPointF at = press.position();
        const Qt::MouseButton button = press.button();
        const Qt::KeyboardModifiers modifiers = press.modifiers();
        QObject::connect(timer, &QTimer::timeout, timer, [=] {
            // Beyond 10000 ms the wait is given up: the timer is tidied away below, but no click
            // is sent.
            const bool stale = waited.elapsed() > 10000;
            // The command that ran the pick may still be finishing (and
            // letting events through) after the pick's loop has returned.
            const bool commandOver = commandsThen == 0 || runningCommands < commandsThen;
            if (!stale && (QThread::currentThread()->loopLevel() >= pickLevel || !commandOver))
                return;
            // All of this comes before the click, which may start a command with a nested loop of
            // its own. A timer still running would click again from there, and a pointer still set
            // would let a new press delete the timer in the middle of its own callback.
            timer->stop();
            timer->deleteLater();
            if (pendingCommandPress == timer)
                pendingCommandPress = nullptr;
            // Checked afresh, since the command that just ended may have disabled or hidden the
            // widget since the press.
            if (!stale && target && target->isEnabled() && target->isVisible())
                clickAt(target, at, button, modifiers);
        });
        timer->start();
    }
    // Called last, so that whatever the ending pick triggers finds the stop flags set and the loop
    // level already taken.
    if (endPick)
        endPick();
}

// Counting by scope keeps nested commands right, and the count also falls when a command is left
// early or by an exception.
RunningCommand::RunningCommand() { ++runningCommands; }

RunningCommand::~RunningCommand() { --runningCommands; }

// --- ModalEventObject ----------------------------------------------------------

ModalEventObject::ModalEventObject(QObject* watchedObject, QObject* targetObject, const char* name)
    : watched(watchedObject), target(targetObject)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // suspendModalCapture has no counterpart that ends it, so a bypass left on by an earlier
    // operation is ended here.
    modalCaptureBypass = false;
    currentModalObject = this;
    if (watched)
        watched->installEventFilter(this);
}

ModalEventObject::~ModalEventObject()
{
    if (watched)
        watched->removeEventFilter(this);
    // A capture built later may have taken the place already; it must stay current when this one
    // goes.
    if (currentModalObject == this)
        currentModalObject = nullptr;
}

ModalEventObject* ModalEventObject::current()
{
    return currentModalObject;
}

void ModalEventObject::setStopWidget(QObject* widget)
{
    modalStopWidget = widget;
}

QObject* ModalEventObject::stopWidget()
{
    return modalStopWidget.data();
}

// Returning true eats the event. The stop widget is tested before the target, so that a stop press
// counts even if both are the same object. After that the target's own input passes, key presses
// elsewhere are redirected to it, and the rest is eaten, apart from presses on one widget class.
bool ModalEventObject::eventFilter(QObject* object, QEvent* event)
{
    if (modalCaptureBypass || !isJudgedInput(object, event))
        return false;
    const QEvent::Type type = event->type();
    // The second of two quick presses arrives as a double click instead of a press, so both types
    // count.
    if (object == modalStopWidget.data()
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        modalStopPressed = true;
        // Cleared before the Esc goes out, as the operation may react to that key at once. With no
        // target left the flag alone tells of the stop.
        modalStopWidget = nullptr;
        sendEscape(target.data());
        return true;
    }
    if (target && object == target.data())
        return false;
    // Compares the class name as the meta-object has it, so renaming that class would silently cut
    // it off from presses during a capture.
    if (type == QEvent::MouseButtonPress)
        return !object->inherits("OglClassP");
    if (type == QEvent::KeyPress) {
        if (target) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The copy passes through this filter a second time and is let through then, because
            // its object is the target. Only presses are redirected; key releases at other widgets
            // are eaten.
            QKeyEvent redirected(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                                 key->isAutoRepeat(), static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(target.data(), &redirected);
        }
        return true;
    }
    return true;
}

// --- OperationEventFilter ------------------------------------------------------

OperationEventFilter::OperationEventFilter(QObject* watchedObject) : watched(watchedObject)
{
    currentOperationFilter = this;
    if (watched)
        watched->installEventFilter(this);
}

OperationEventFilter::~OperationEventFilter()
{
    if (currentOperationFilter == this)
        currentOperationFilter = nullptr;
    if (watched)
        watched->removeEventFilter(this);
    allowed.clear();
}

OperationEventFilter* OperationEventFilter::current()
{
    return currentOperationFilter;
}

void OperationEventFilter::setStopWidget(QObject* widget)
{
    operationStopWidget = widget;
}

QObject* OperationEventFilter::stopWidget()
{
    return operationStopWidget.data();
}

// Order matters: the first listed widget that still exists is the one that gets the Esc of a stop
// press. Null is ignored.
void OperationEventFilter::addAllowedWidget(QObject* widget)
{
    if (!widget)
        return;
    allowed.emplace_back(widget);
    if (watched) {
        // The filter installed last is asked first.
        watched->removeEventFilter(this);
        watched->installEventFilter(this);
    }
}

void OperationEventFilter::suspend(bool on)
{
    // A depth rather than a flag, so that dialogs can nest: after two suspend(true) and one
    // suspend(false) it stands at 1 and events still pass. Each true needs its false.
    suspendDepth += on ? 1 : -1;
}

bool OperationEventFilter::eventFilter(QObject* object, QEvent* event)
{
    if (suspendDepth >= 1 || !isJudgedInput(object, event))
        return false;
    const QEvent::Type type = event->type();
    if (object == operationStopWidget.data()
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        oglStopPressed = true;
        operationStopWidget = nullptr;
        // One Esc is enough; widgets destroyed in the meantime are null here and are skipped.
        for (const auto& first : allowed) {
            if (first) {
                sendEscape(first.data());
                break;
            }
        }
        return true;
    }
    if (leavesWidget(type))
        return false;
    for (const auto& widget : allowed)
        if (widget && widget.data() == object)
            return false;
    // Key presses pass at any widget, unlike in ModalEventObject. Other input is eaten outside the
    // allowed widgets, key releases and shortcuts included.
    return type != QEvent::KeyPress;
}

// --- RubberLineOverlay -----------------------------------------------------------

RubberLineOverlay::RubberLineOverlay(QWidget* over) : QWidget(over)
{
    // The overlay covers the whole widget; without this it would take the presses and moves meant
    // for the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves the pixels of the widget below in place, which the XOR drawing needs as its
    // destination.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void RubberLineOverlay::setLine(const QPoint& a, const QPoint& b)
{
    from = a;
    to = b;
    lineShown = true;
    // The size is taken anew for each line, as the parent may have been resized. Covering the
    // parent exactly also makes its coordinates valid in the overlay.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
}

void RubberLineOverlay::clearLine()
{
    // The end points are kept: lineStart and lineEnd still answer the last line, so ask hasLine
    // first.
    lineShown = false;
    hide();
}

void RubberLineOverlay::paintEvent(QPaintEvent*)
{
    if (!lineShown)
        return;
    QPainter painter(this);
    // Inverts what lies below, as a white line drawn in XOR does.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White has every bit set, so each colour channel becomes 255 minus its value: 200 turns to
    // 55, and 0 to 255. The line therefore shows on black and on white.
    painter.setPen(Qt::white);
    painter.drawLine(from, to);
}

// --- LineEventWidget -----------------------------------------------------------

LineEventWidget::LineEventWidget(QWidget* watchedWidget, const char* name)
    : QWidget(watchedWidget), watched(watchedWidget)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // This widget itself is not meant to be seen: it filters events and holds the result, and the
    // overlay does the drawing.
    hide();
    if (watched) {
        rubber = new RubberLineOverlay(watched);
        watched->installEventFilter(this);
    }
}

LineEventWidget::~LineEventWidget()
{
    if (watched)
        watched->removeEventFilter(this);
    // The overlay is a child of the watched widget, not of this one, so it has to be deleted here.
    // If the watched widget went first, the pointer is null and nothing happens.
    delete rubber.data();
}

// Any mouse button starts and ends the line. Judged input other than press, move and release is
// eaten without effect, so a release is what ends the loop here.
bool LineEventWidget::eventFilter(QObject* object, QEvent* event)
{
    if (!isJudgedInput(object, event))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint p = mousePosition(event);
        startX = p.x();
        startY = p.y();
        return true;
    }
    case QEvent::MouseMove:
        // startX stays -1 until a press, so moves before it draw nothing.
        if (startX >= 0) {
            const QPoint p = mousePosition(event);
            lastX = p.x();
            lastY = p.y();
            if (rubber)
                rubber->setLine(startPoint(), lastPoint());
        }
        return true;
    // A release without a press before it ends the loop too; the end point is then set while
    // hasStart still answers false.
    case QEvent::MouseButtonRelease: {
        const QPoint p = mousePosition(event);
        endX = p.x();
        endY = p.y();
        if (rubber)
            rubber->clearLine();
        NestedLoop::exitLoop();
        return true;
    }
    default:
        return true;
    }
}

// --- BoxEventWidget ------------------------------------------------------------

BoxEventWidget::BoxEventWidget(QObject* watchedObject, QWidget* paintedWidget, const char* name)
    : QWidget(paintedWidget), watched(watchedObject), widget(paintedWidget)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    hide();
    if (widget)
        rubber = new RubberLineOverlay(widget);
    if (watched)
        watched->installEventFilter(this);
}

BoxEventWidget::~BoxEventWidget()
{
    if (watched)
        watched->removeEventFilter(this);
    delete rubber.data();
}

bool BoxEventWidget::eventFilter(QObject* object, QEvent* event)
{
    if (done)
        return false;
    const QEvent::Type type = event->type();
    // Handled ahead of the widget test below, so that Esc works whichever widget has the focus.
    // Points picked before the Esc stay in the list: callers must look at cancelled, not at an
    // empty list.
    if (type == QEvent::KeyPress && object->isWidgetType()) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelled = true;
            if (rubber)
                rubber->clearLine();
            NestedLoop::exitLoop();
        }
        return true;
    }
    if (!isJudgedInput(object, event))
        return false;
    // Input at other widgets is eaten. If the painted widget is gone, this holds for all of them.
    if (object != widget.data())
        return true;

    // The cast comes before the type is known, so the pointer may be used only in the mouse cases
    // below.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        // Each left press adds one corner and becomes the start of the next rubber line; a right
        // press adds none. Left presses at (10,10), (50,10) and (50,40) followed by a right press
        // leave three points, without a repeated first point to close the polygon.
        if (mouse->button() == Qt::LeftButton) {
            const QPoint p = mousePosition(event);
            startX = p.x();
            startY = p.y();
            picked.emplace_back(startX, startY);
        } else if (mouse->button() == Qt::RightButton) {
            if (rubber)
                rubber->clearLine();
            NestedLoop::exitLoop();
        }
        return true;
    case QEvent::MouseMove:
        // No button is tested here: after the first corner, any move that arrives stretches the
        // line from the latest corner to the mouse.
        if (startX >= 0) {
            const QPoint p = mousePosition(event);
            lastX = p.x();
            lastY = p.y();
            if (rubber)
                rubber->setLine(QPoint(startX, startY), QPoint(lastX, lastY));
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
            const QPoint p = mousePosition(event);
            endX = p.x();
            endY = p.y();
        }
        return true;
    default:
        return true;
    }
}

// --- MeasuringLineEventWidget ------------------------------------------------------

MeasuringLineEventWidget::MeasuringLineEventWidget(QObject* watchedObject, QWidget* widget,
                                                   const char* name, Callback cb, void* cbData)
    : QWidget(widget), watched(watchedObject), callback(cb), data(cbData)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    hide();
    // Kept as raw pointers that are compared by address and not followed here. A widget destroyed
    // during the pick should be taken out with removeWidget, as its address may be used again.
    watchedWidgets.push_back(widget);
    if (watched)
        watched->installEventFilter(this);
}

MeasuringLineEventWidget::~MeasuringLineEventWidget()
{
    if (watched)
        watched->removeEventFilter(this);
}

void MeasuringLineEventWidget::addWidget(QObject* widget)
{
    watchedWidgets.push_back(widget);
}

void MeasuringLineEventWidget::removeWidget(QObject* widget)
{
    // Takes out one entry: a widget added twice is still watched after one removal. An unknown
    // widget changes nothing.
    const auto it = std::find(watchedWidgets.begin(), watchedWidgets.end(), widget);
    if (it != watchedWidgets.end())
        watchedWidgets.erase(it);
}

bool MeasuringLineEventWidget::isWatched(QObject* widget) const
{
    return std::find(watchedWidgets.begin(), watchedWidgets.end(), widget) != watchedWidgets.end();
}

// The pick event types are the toolkit's own numbers: mouse events are
// handed on by their type.
static_assert(int(PickEventPress) == int(QEvent::MouseButtonPress)
        && int(PickEventRelease) == int(QEvent::MouseButtonRelease) && int(PickEventMove) == int(QEvent::MouseMove)
        && int(PickEventKeyPress) == int(QEvent::KeyPress) && int(PickEventKeyRelease) == int(QEvent::KeyRelease)
        && int(PickEventLeave) == int(QEvent::Leave) && int(PickEventWheel) == int(QEvent::Wheel),
    "pick event types follow QEvent::Type");

// The callback gets a null widget here and must cope with it. As with a real key, the loop ends
// only if the callback answers true.
void MeasuringLineEventWidget::sendEscape() { answer(nullptr, PickEventKeyPress, QtKeyCodes::oldKeyEscape, -1, -1); }

void MeasuringLineEventWidget::answer(QObject* object, int type, int buttonOrKey, int x, int y)
{
    // The callback alone decides when the pick is over; without one nothing ends the loop from
    // here.
    if (callback && callback(data, object, type, buttonOrKey, x, y))
        NestedLoop::exitLoop();
}

bool MeasuringLineEventWidget::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Comes before every other test, so that a message box shown during the pick gets its clicks
    // while the pick does not take them for its own.
    if (modalMouseClicksEnabled
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease))
        return false;
    if (!isJudgedInput(object, event))
        return false;

    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held Shift or Ctrl is reported once, not at every repeat. Esc is exempt, so that
        // holding it down keeps reporting.
        if (key->isAutoRepeat() && key->key() != Qt::Key_Escape)
            return true;
        // Only these five keys are reported when pressed, and other presses are swallowed.
        // Releases, below, are reported for any key.
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Escape:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt: {
            const int code = QtKeyCodes::oldKeyCode(key->key());
            ServicesTrace::consoleLine("    Processing" + std::to_string(code));
            answer(object, PickEventKeyPress, code, -1, -1);
            break;
        }
        default:
            break;
        }
        return true;
    }
    if (type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            answer(object, PickEventKeyRelease, QtKeyCodes::oldKeyCode(key->key()), -1, -1);
        return true;
    }

    if (!isWatched(object)) {
        // Another command chosen, or this one pressed again, ends the pick.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && isCommandWidget(object)) {
            // The pick widget might be gone by the time the function is called, so it is held by a
            // guarded pointer.
            const QPointer<MeasuringLineEventWidget> self(this);
            // Both casts rest on the condition above: isCommandWidget accepts widgets only, and
            // the two types tested are mouse events.
            endPickForCommandPress(static_cast<QWidget*>(object), *static_cast<QMouseEvent*>(event), [self] {
                if (self)
                    self->sendEscape();
            });
            return true;
        }
        return !leavesWidget(type);
    }

    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        // During a drag the mouse can leave the widget with the button held. Positions left of it
        // or above it are swallowed unreported, as (-1,-1) stands for no position; those past the
        // right or bottom edge are reported. So (-3,20) is dropped, while (900,20) on a widget 800
        // wide goes through.
        if (p.x() >= 0 && p.y() >= 0)
            answer(object, static_cast<int>(type), static_cast<int>(mouse->button()), p.x(), p.y());
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint p = wheel->position().toPoint();
        // The vertical angle takes the place of the button. Qt counts it in eighths of a degree,
        // so one notch of a common wheel gives 120 or -120.
        answer(object, PickEventWheel, wheel->angleDelta().y(), p.x(), p.y());
        return true;
    }
    case QEvent::Leave:
        // Told, and left to the widget as well.
        answer(object, PickEventLeave, 0, -1, -1);
        return false;
    case QEvent::Enter:
        return false;
    default:
        return true;
    }
}
