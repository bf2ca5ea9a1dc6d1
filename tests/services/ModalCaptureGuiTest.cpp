#include "services/ModalCapture.h"

#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

// Stands for a 3D view's GL widget: the class name is what the modal
// capture lets mouse presses through for.
class OglClassP : public QWidget {
    Q_OBJECT
public:
    int presses = 0;
    std::vector<int> keys;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        ++presses;
        NestedLoop::exitLoop(1); // picked
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        if (event->key() == Qt::Key_Escape)
            NestedLoop::exitLoop(0); // cancelled
    }
};

namespace {

// Any other widget: records what reaches it.
class PlainWidget : public QWidget {
public:
    int presses = 0;
    int releases = 0;
    std::vector<int> keys;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

void postMouse(QObject* to, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QCoreApplication::postEvent(to, new QMouseEvent(type, QPointF(at), QPointF(at), QPointF(at),
                                                    type == QEvent::MouseMove ? Qt::NoButton : button,
                                                    held, Qt::NoModifier));
}

void postKey(QObject* to, int key, bool autoRepeat = false, QEvent::Type type = QEvent::KeyPress)
{
    QCoreApplication::postEvent(to, new QKeyEvent(type, key, Qt::NoModifier, QString(), autoRepeat));
}

// Runs the nested loop; a guard ends it should nothing else do so, so that a
// fault fails the test instead of hanging it.
int runLoop()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { NestedLoop::exitLoop(-99); });
    guard.start(5000);
    return NestedLoop::enterLoop();
}

struct Window {
    QWidget top;
    OglClassP* gl = new OglClassP;
    PlainWidget* other = new PlainWidget;
    QPushButton* stopButton = new QPushButton("stop", &top);
    Window()
    {
        gl->setParent(&top);
        other->setParent(&top);
        gl->setGeometry(0, 0, 100, 100);
        other->setGeometry(100, 0, 100, 100);
        stopButton->setGeometry(0, 100, 50, 20);
        top.resize(200, 120);
        top.show();
        modalStopPressed = oglStopPressed = false;
    }
};

} // namespace

TEST(ModalCapture, PickInTheGlWidgetEndsTheLoop)
{
    Window w;
    int stopClicks = 0;
    QObject::connect(w.stopButton, &QPushButton::clicked, [&] { ++stopClicks; });
    setOperationStopWidget(w.stopButton);
    ModalEventObject capture(qApp, w.gl, "capture");
    EXPECT_EQ(ModalEventObject::current(), &capture);

    // A click elsewhere is eaten; a key typed elsewhere reaches the target.
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    postKey(w.other, Qt::Key_A);
    postMouse(w.gl, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(runLoop(), 1);
    EXPECT_EQ(w.gl->presses, 1);
    EXPECT_EQ(w.other->presses, 0);
    EXPECT_TRUE(w.other->keys.empty());
    EXPECT_EQ(w.gl->keys, std::vector<int>{Qt::Key_A});
    EXPECT_FALSE(modalStopPressed);
}

TEST(ModalCapture, EscapeCancels)
{
    Window w;
    ModalEventObject capture(qApp, w.gl);
    postKey(w.other, Qt::Key_Escape);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_EQ(w.gl->keys, std::vector<int>{Qt::Key_Escape});
    EXPECT_TRUE(w.other->keys.empty());
}

TEST(ModalCapture, StopButtonEndsTheOperationAsEscape)
{
    Window w;
    int stopClicks = 0;
    QObject::connect(w.stopButton, &QPushButton::clicked, [&] { ++stopClicks; });
    setOperationStopWidget(w.stopButton);
    {
        ModalEventObject capture(qApp, w.gl);
        postMouse(w.stopButton, QEvent::MouseButtonPress, QPoint(2, 2));
        postMouse(w.stopButton, QEvent::MouseButtonRelease, QPoint(2, 2));
        EXPECT_EQ(runLoop(), 0);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(modalStopPressed);
    EXPECT_EQ(ModalEventObject::stopWidget(), nullptr);
    EXPECT_EQ(ModalEventObject::current(), nullptr);
    EXPECT_EQ(stopClicks, 0);
    // Once the capture is gone the GUI takes clicks again.
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.other->presses, 1);
}

TEST(ModalCapture, MessageBoxesGetTheirClicksDuringACapture)
{
    Window w;
    ModalEventObject capture(qApp, w.gl);
    beginModalMessage();
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.other->presses, 1);
    endModalMessage();
    EXPECT_FALSE(modalMouseClicksEnabled);
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.other->presses, 1);
    // Timers and repaints keep running meanwhile.
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(ModalCapture, OperationFilterStopAndSuspend)
{
    Window w;
    setOperationStopWidget(w.stopButton);
    OperationEventFilter filter(qApp);
    EXPECT_EQ(OperationEventFilter::current(), &filter);
    filter.addAllowedWidget(w.gl);
    filter.addAllowedWidget(nullptr);

    // Allowed widgets take clicks, others not; key presses pass everywhere.
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    postKey(w.other, Qt::Key_B);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.other->presses, 0);
    EXPECT_EQ(w.other->keys, std::vector<int>{Qt::Key_B});

    filter.suspend(true);
    filter.suspend(true);
    filter.suspend(false);
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.other->presses, 1);
    filter.suspend(false);

    postMouse(w.stopButton, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_EQ(runLoop(), 0); // the Esc sent to the first allowed widget ends it
    EXPECT_TRUE(oglStopPressed);
    EXPECT_EQ(OperationEventFilter::stopWidget(), nullptr);
}

TEST(ModalCapture, LineEventWidgetDrawsAndEndsOnRelease)
{
    Window w;
    LineEventWidget line(w.other, "line");
    bool lineSeen = false;
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(10, 10));
    postMouse(w.other, QEvent::MouseMove, QPoint(20, 25));
    QTimer::singleShot(0, [&] {
        lineSeen = line.overlay() && line.overlay()->hasLine()
                   && line.overlay()->lineEnd() == QPoint(20, 25);
    });
    postMouse(w.other, QEvent::MouseButtonRelease, QPoint(30, 40));
    runLoop();
    EXPECT_TRUE(line.hasStart());
    EXPECT_EQ(line.startPoint(), QPoint(10, 10));
    EXPECT_EQ(line.lastPoint(), QPoint(20, 25));
    EXPECT_EQ(line.endPoint(), QPoint(30, 40));
    EXPECT_TRUE(lineSeen);
    EXPECT_FALSE(line.overlay()->hasLine());
    EXPECT_EQ(w.other->presses, 0);
    EXPECT_EQ(w.other->releases, 0);
}

TEST(ModalCapture, PolygonPick)
{
    Window w;
    {
        BoxEventWidget box(qApp, w.other, "box");
        postMouse(w.other, QEvent::MouseButtonPress, QPoint(1, 2));
        postMouse(w.other, QEvent::MouseButtonRelease, QPoint(1, 2));
        postMouse(w.gl, QEvent::MouseButtonPress, QPoint(50, 50)); // another widget: eaten
        postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 6));
        postMouse(w.other, QEvent::MouseButtonRelease, QPoint(5, 6));
        postMouse(w.other, QEvent::MouseButtonPress, QPoint(9, 9), Qt::RightButton);
        EXPECT_NE(runLoop(), -99);
        box.done = true;
        EXPECT_FALSE(box.cancelled);
        EXPECT_EQ(box.points(), (std::list<std::pair<int, int>>{{1, 2}, {5, 6}}));
        EXPECT_EQ(w.gl->presses, 0);
    }
    {
        BoxEventWidget box(qApp, w.other, "box");
        postMouse(w.other, QEvent::MouseButtonPress, QPoint(1, 2));
        postKey(w.gl, Qt::Key_Escape);
        EXPECT_NE(runLoop(), -99);
        EXPECT_TRUE(box.cancelled);
        EXPECT_TRUE(w.gl->keys.empty());
        // Once done, everything passes.
        box.done = true;
        postMouse(w.gl, QEvent::MouseButtonPress, QPoint(50, 50));
        EXPECT_EQ(runLoop(), 1);
    }
}

namespace {

struct Recorded {
    int type, code, x, y;
    bool operator==(const Recorded& o) const
    {
        return type == o.type && code == o.code && x == o.x && y == o.y;
    }
};

struct Recorder {
    std::vector<Recorded> calls;
    int endOnType = -1;
    static bool callback(void* data, QObject*, int type, int code, int x, int y)
    {
        auto* self = static_cast<Recorder*>(data);
        self->calls.push_back({type, code, x, y});
        return type == self->endOnType;
    }
};

} // namespace

TEST(ModalCapture, MeasuringLineHandsEventsToItsCallback)
{
    Window w;
    Recorder recorder;
    recorder.endOnType = 3; // a mouse release ends the measuring
    MeasuringLineEventWidget measure(qApp, w.other, "measure", &Recorder::callback, &recorder);
    EXPECT_TRUE(measure.isWatched(w.other));
    measure.addWidget(w.gl);
    measure.removeWidget(w.gl);
    EXPECT_FALSE(measure.isWatched(w.gl));

    postMouse(w.other, QEvent::MouseButtonPress, QPoint(3, 4));
    postMouse(w.other, QEvent::MouseMove, QPoint(6, 8));
    postKey(w.gl, Qt::Key_A, true);           // auto-repeat: eaten
    postKey(w.gl, Qt::Key_Escape, true);      // auto-repeated Escape still counts
    postKey(w.gl, Qt::Key_Shift, false, QEvent::KeyRelease);
    postMouse(w.gl, QEvent::MouseButtonPress, QPoint(1, 1)); // not watched: eaten
    QCoreApplication::postEvent(w.other, new QEvent(QEvent::Leave)); // told, and the widget gets it too
    postMouse(w.other, QEvent::MouseButtonRelease, QPoint(7, 9));
    EXPECT_NE(runLoop(), -99);

    const std::vector<Recorded> expected = {
        {2, 1, 3, 4},
        {5, 0, 6, 8},
        {6, QtKeyCodes::oldKeyEscape, -1, -1},
        {7, QtKeyCodes::oldKeyShift, -1, -1},
        {11, 0, -1, -1},
        {3, 1, 7, 9},
    };
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(w.gl->presses, 0);
    EXPECT_EQ(w.other->presses, 0);

    // With clicks enabled, presses reach the widget and not the callback.
    enableModalMouseClicks();
    recorder.calls.clear();
    postMouse(w.other, QEvent::MouseButtonPress, QPoint(3, 4));
    QCoreApplication::processEvents();
    disableModalMouseClicks();
    EXPECT_EQ(w.other->presses, 1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(ModalCapture, KeyCodeTable)
{
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_Escape), 4096);
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_Control), 4129);
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_Left), 4114);
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_Down), 4117);
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_Space), 32);
    EXPECT_EQ(QtKeyCodes::oldKeyCode(Qt::Key_A), 'A');
    EXPECT_EQ(QtKeyCodes::qtKey(4128), Qt::Key_Shift);
    EXPECT_EQ(QtKeyCodes::qtKey(0x1023), Qt::Key_Alt);
    EXPECT_EQ(QtKeyCodes::qtKey(0x10ff), 0);
}

#include "ModalCaptureGuiTest.moc"

// The mouse leaving a widget reaches it under either capture, so that a
// button the operation was started from does not go on looking hovered or
// pressed once the operation is over; its clicks stay captured.
TEST(ModalCapture, EveryWidgetHearsTheMouseLeaveIt)
{
    for (int capture = 0; capture < 2; ++capture) {
        SCOPED_TRACE(capture == 0 ? "operation filter" : "measuring line");
        Window w;
        std::unique_ptr<QObject> filter;
        if (capture == 0)
            filter = std::make_unique<OperationEventFilter>(qApp);
        else
            filter = std::make_unique<MeasuringLineEventWidget>(qApp, w.gl, "measure", nullptr, nullptr);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w.stopButton, &enter);
        EXPECT_FALSE(w.stopButton->underMouse()) << "the entry is captured too";
        filter.reset();
        QApplication::sendEvent(w.stopButton, &enter);
        ASSERT_TRUE(w.stopButton->underMouse());

        if (capture == 0)
            filter = std::make_unique<OperationEventFilter>(qApp);
        else
            filter = std::make_unique<MeasuringLineEventWidget>(qApp, w.gl, "measure", nullptr, nullptr);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.stopButton, &leave);
        EXPECT_FALSE(w.stopButton->underMouse());
        postMouse(w.other, QEvent::MouseButtonPress, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.other->presses, 0);
    }
}
