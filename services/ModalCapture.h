#pragma once

// Modal pick capture. Interactive operations are synchronous: an operation
// creates a capture object on its stack, runs the nested event loop
// (NestedLoop::enterLoop) until the user has picked or pressed Esc, reads the
// result and destroys the capture, which removes its event filter.
//
// ModalEventObject and OperationEventFilter are installed on the application
// for the lifetime of a 3D operation: they keep the rest of the GUI quiet and
// turn a press on the stop widget (the toolbar button that started the
// operation) into Esc. The three pick widgets interpret the mouse on one
// window and end the loop themselves.
//
// Only user input (mouse, keys, wheel, shortcuts, context menus, drags,
// closing) is ever eaten; the toolkit's own events (timers, repaints,
// layout, deferred deletes, queued calls) always pass, so that the GUI stays
// alive during the nested loop.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>
#include <utility>
#include <vector>

class QMouseEvent;

// While true, ModalEventObject lets every event through.
extern bool modalCaptureBypass;
// While true, MeasuringLineEventWidget lets mouse presses and releases through.
extern bool modalMouseClicksEnabled;
// Set when the stop widget was pressed during a ModalEventObject or an
// OperationEventFilter; the operation runners clear both before an operation
// and stop repeating it when either is set.
extern bool modalStopPressed;
extern bool oglStopPressed;

// Whether a filter on the application judges this event here: user input
// (mouse, keys, wheel, shortcuts, context menus, drags, closing) at the
// widget it is meant for. Input arrives at a top-level window object first
// and is then delivered to its widget, where it is judged; a shortcut goes
// to the action it triggers and is judged wherever it arrives. Everything
// else belongs to the toolkit and must pass.
bool isJudgedInput(QObject* object, QEvent* event);

void enableModalMouseClicks();
void disableModalMouseClicks();
// Around a message box shown during a capture: clicks and every event pass.
void beginModalMessage();
void endModalMessage();
// A 3D operation calls this just before it shows a message.
void suspendModalCapture();

// What a toolbar button press does before it fires its action: clears both
// stop flags and makes the button the stop widget of both filters. Pass the
// widget that receives the press (for a toolbar action, the tool button the
// toolbar made for it), not the action.
void setOperationStopWidget(QObject* button);

// A press on a command widget while a pick waits in its nested loop: an
// enabled button of a toolbar, or the menu bar. Such a press switches to
// another command, or presses the running one's button again.
bool isCommandWidget(QObject* object);

// What a press on a command widget does while a pick waits: the pick ends
// as Esc ends it (endPick is called) and a repeating operation stops; the
// press then reaches its widget once the pick's loop, and the command that
// ran it, have returned, so that the command it starts runs on its own
// rather than inside the pick. A press on the button that started the
// running operation only ends it (a second press on a button stops what
// it started). At most one press waits to reach its widget; one that has
// not reached it within ten seconds is dropped.
void endPickForCommandPress(QWidget* widget, const QMouseEvent& press, const std::function<void()>& endPick);

// Held by the command dispatch while it runs a command: a press that ended
// a pick reaches its widget only once the command that ran the pick is over.
class RunningCommand {
public:
    RunningCommand();
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

class ModalEventObject : public QObject {
    Q_OBJECT
public:
    // Clears modalCaptureBypass, becomes the current modal object and filters
    // the events of watched (the application). target receives redirected
    // keys and the synthetic Esc.
    ModalEventObject(QObject* watched, QObject* target, const char* name = nullptr);
    ~ModalEventObject() override;

    static ModalEventObject* current();
    static void setStopWidget(QObject* widget);
    static QObject* stopWidget();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QObject> watched;
    QPointer<QObject> target;
};

class OperationEventFilter : public QObject {
    Q_OBJECT
public:
    explicit OperationEventFilter(QObject* watched);
    ~OperationEventFilter() override;

    static OperationEventFilter* current();
    static void setStopWidget(QObject* widget);
    static QObject* stopWidget();

    // Appends the widget to the allowed list and installs the filter again so
    // that it is asked first.
    void addAllowedWidget(QObject* widget);
    // Dialogs opened during an operation suspend the filter while they run.
    void suspend(bool on);
    int suspendCount() const { return suspendDepth; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QObject> watched;
    std::vector<QPointer<QObject>> allowed;
    int suspendDepth = 0;
};

// The rubber line drawn while a pick drags; shown over the watched widget
// and painted in its own paint event.
class RubberLineOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RubberLineOverlay(QWidget* over);
    void setLine(const QPoint& from, const QPoint& to);
    void clearLine();
    bool hasLine() const { return lineShown; }
    QPoint lineStart() const { return from; }
    QPoint lineEnd() const { return to; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from, to;
    bool lineShown = false;
};

// One rubber-band line: press, drag, release ends the loop.
class LineEventWidget : public QWidget {
    Q_OBJECT
public:
    LineEventWidget(QWidget* watched, const char* name = nullptr);
    ~LineEventWidget() override;

    bool hasStart() const { return startX >= 0; }
    QPoint startPoint() const { return QPoint(startX, startY); }
    QPoint lastPoint() const { return QPoint(lastX, lastY); }
    QPoint endPoint() const { return QPoint(endX, endY); }
    const RubberLineOverlay* overlay() const { return rubber; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QWidget> watched;
    QPointer<RubberLineOverlay> rubber;
    int startX = -1, startY = -1, lastX = -1, lastY = -1, endX = -1, endY = -1;
};

// A polygon of left clicks; a right click ends it, Esc cancels it.
class BoxEventWidget : public QWidget {
    Q_OBJECT
public:
    BoxEventWidget(QObject* watched, QWidget* widget, const char* name = nullptr);
    ~BoxEventWidget() override;

    const std::list<std::pair<int, int>>& points() const { return picked; }
    bool cancelled = false;
    // Set by the owner after the loop: the filter then lets everything pass.
    bool done = false;
    const RubberLineOverlay* overlay() const { return rubber; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QObject> watched;
    QPointer<QWidget> widget;
    QPointer<RubberLineOverlay> rubber;
    std::list<std::pair<int, int>> picked;
    int startX = -1, startY = -1, lastX = -1, lastY = -1, endX = -1, endY = -1;
};

// The event types MeasuringLineEventWidget hands to its callbacks: the
// toolkit's numbers for these events, which the callbacks see as ints.
enum PickEventType : int {
    PickEventPress = 2,
    PickEventRelease = 3,
    PickEventMove = 5,
    PickEventKeyPress = 6,
    PickEventKeyRelease = 7,
    PickEventLeave = 11,
    PickEventWheel = 31,
};

// Hands every mouse and key event of its watched widgets to a callback,
// which ends the loop by answering true. Arguments of the callback: data,
// the widget, the event type (PickEventType), the button, key code (old
// numbering, see QtKeyCodes.h) or wheel delta, and the position (-1, -1 for
// keys).
class MeasuringLineEventWidget : public QWidget {
    Q_OBJECT
public:
    using Callback = bool (*)(void* data, QObject* widget, int eventType, int buttonOrKey, int x,
                              int y);

    MeasuringLineEventWidget(QObject* watched, QWidget* widget, const char* name,
                             Callback callback, void* data);
    ~MeasuringLineEventWidget() override;

    void addWidget(QObject* widget);
    void removeWidget(QObject* widget);
    bool isWatched(QObject* widget) const;
    // Ends the pick as an Esc key would: the callback is told of it.
    void sendEscape();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void answer(QObject* object, int type, int buttonOrKey, int x, int y);

    QPointer<QObject> watched;
    std::vector<QObject*> watchedWidgets; // the parent widget first
    Callback callback;
    void* data;
};
