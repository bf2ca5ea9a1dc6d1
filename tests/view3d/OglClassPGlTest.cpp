// Mouse, wheel and keys on a view's GL widget: rotation and translation in
// both navigation styles, clipping changes, click-to-centre, modal picks,
// the demo orbit, the splitter and the lasso filter.

#include "tests/view3d/ViewFixture.h"

#include "services/TempHome.h"

#include "view3d/Modal3DLassoObject.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "services/GlobalVariables.h"
#include "services/NestedLoop.h"

#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace oglclasspgltest {

namespace {


using Classic = ViewOnScreen;

// Stands in for a widget other than the GL widget. Its count rises when a press gets through to
// it, so a count of 0 shows that an event filter took the press first.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Ten pixels turn the view by 5 degrees, half a degree per pixel. The eye goes from (0, -10, 0) to
// about (0.872, -9.962, 0), and the direction turns with it so that the centre stays in view.
TEST_F(Classic, LeftDragTurnsAboutScreenUpThroughTheCentre)
{
    drag(Qt::LeftButton, 100, 100, 90, 100);
    const double c = std::cos(5 * M_PI / 180), s = std::sin(5 * M_PI / 180);
    expectNear(Vector3d(10 * s, -10 * c, 0), eye());
    expectNear(Vector3d(-s, c, 0), view.getViewDirection());
    expectNear(Vector3d(0, 0, 1), view.getEyeAxis(1));
}

TEST_F(Classic, RightDragTurnsAboutTheViewingAxis)
{
    // The eye lies on the axis and stays where it is; screen right tilts.
    drag(Qt::RightButton, 100, 100, 100, 90);
    expectNear(Vector3d(0, -10, 0), eye());
    const double c = std::cos(5 * M_PI / 180), s = std::sin(5 * M_PI / 180);
    // Ten pixels up roll the picture by 5 degrees: screen right goes from (1, 0, 0) to about
    // (0.996, 0, 0.087).
    expectNear(Vector3d(c, 0, s), view.getEyeAxis(0));
}

// An upward drag takes the eye below the centre, to about (0, -9.962, -0.872). Screen right is the
// axis of the turn and so does not change.
TEST_F(Classic, MiddleDragTurnsAboutScreenRight)
{
    drag(Qt::MiddleButton, 100, 100, 100, 90);
    const double c = std::cos(5 * M_PI / 180), s = std::sin(5 * M_PI / 180);
    expectNear(Vector3d(0, -10 * c, -10 * s), eye());
    expectNear(Vector3d(1, 0, 0), view.getEyeAxis(0));
}

TEST_F(Classic, ControlDragTranslatesAndShiftSpeedsItUp)
{
    // The hooks are lambdas without captures, which can reach these vectors because they are
    // static. Static contents outlast one run of the test, so both are cleared first.
    static std::vector<int> on, released;
    on.clear();
    released.clear();
    setToolActionHooks([](int code) { on.push_back(code); }, [](int code) { released.push_back(code); });

    key(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(FlyingModes::rotation | FlyingModes::translation, flyingMode);
    // Pressing Control releases code 1 and switches code 2 on; letting it go switches 1 on again,
    // which gives the list { 2, 1 } further down.
    EXPECT_EQ(std::vector<int>({ 2 }), on);
    EXPECT_EQ(std::vector<int>({ 1 }), released);
    drag(Qt::LeftButton, 100, 100, 90, 100);
    // Ten pixels move the eye by 0.2, or 0.02 per pixel, in the direction of the drag.
    expectNear(Vector3d(-0.2, -10, 0), eye());
    key(QEvent::KeyPress, Qt::Key_Shift);
    drag(Qt::LeftButton, 100, 100, 90, 100);
    // With Shift the same drag covers 6 units, thirty times as far: -0.2 - 6 = -6.2.
    expectNear(Vector3d(-6.2, -10, 0), eye());
    key(QEvent::KeyRelease, Qt::Key_Shift);
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(FlyingModes::rotation, flyingMode);
    EXPECT_EQ(std::vector<int>({ 2, 1 }), on);

    // Right and middle drags translate along the view and screen up.
    key(QEvent::KeyPress, Qt::Key_Control);
    drag(Qt::RightButton, 100, 100, 100, 90);
    // Dragging up with the right button goes forward along +y, from -10 to -9.8; the middle button
    // then raises z by the same 0.2.
    expectNear(Vector3d(-6.2, -9.8, 0), eye());
    drag(Qt::MiddleButton, 100, 100, 100, 90);
    expectNear(Vector3d(-6.2, -9.8, 0.2), eye());
    // Another key while Control is held goes back to rotation.
    key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_EQ(FlyingModes::rotation, flyingMode);
    // The hooks outlive the view, so they are taken out before other tests press Control.
    setToolActionHooks(nullptr, nullptr);
}

TEST_F(Classic, WheelStepMovesAlongTheView)
{
    const QPointF at(100, 100);
    // An angle delta of 120 is one notch of a common mouse wheel. It carries the eye 0.24 forward,
    // from -10 to -9.76.
    QWheelEvent wheel(at, widget()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget(), &wheel);
    expectNear(Vector3d(0, -9.76, 0), eye());
}

TEST_F(Classic, ArrowKeysHalveAndDoubleTheSubsampling)
{
    for (int i = 0; i < 5; ++i)
        tap(Qt::Key_Down);
    EXPECT_EQ(32, view.getSubsampleFactor());
    view.setSubsampleFactor(16);
    // Four presses go from 16 through 8, 4 and 2 to 1. The last two must leave it at 1, since
    // another integer halving would give 0.
    for (int i = 0; i < 6; ++i)
        tap(Qt::Key_Up);
    EXPECT_EQ(1, view.getSubsampleFactor());
}

TEST_F(Classic, ShiftAndAltDragsMoveTheClippingPlanes)
{
    key(QEvent::KeyPress, Qt::Key_Shift);
    drag(Qt::LeftButton, 100, 100, 100, 90);
    // The near plane starts at 0.1, and 10 pixels up with the left button add 1, or 0.1 per pixel.
    // The middle button is the fine control: 10 pixels down take off 0.01, giving 1.09.
    EXPECT_NEAR(1.1, view.getNear(), 1e-12);
    drag(Qt::MiddleButton, 100, 100, 100, 110);
    EXPECT_NEAR(1.09, view.getNear(), 1e-12);
    key(QEvent::KeyRelease, Qt::Key_Shift);
    key(QEvent::KeyPress, Qt::Key_Alt);
    drag(Qt::LeftButton, 100, 100, 100, 110);
    // Alt selects the far plane in place of the near one; dragging down brings it closer.
    EXPECT_NEAR(99.0, view.getFar(), 1e-12);
    key(QEvent::KeyRelease, Qt::Key_Alt);
    // The camera did not move.
    expectNear(Vector3d(0, -10, 0), eye());
}

TEST_F(Classic, ClickToCentreTakesTheNextLeftPress)
{
    view.armClickToCentre();
    // Set so that the test can see the centring press clear it. The drag at the end needs it
    // cleared, as it expects a turn about the new centre.
    rotateAboutEye = true;
    press(100, 100, Qt::RightButton);
    release(100, 100, Qt::RightButton);
    // A right press does not use up the request; it waits for the left button.
    EXPECT_EQ(1, widget()->getClickToCentre());
    press(100, 100, Qt::LeftButton);
    release(100, 100, Qt::LeftButton);
    EXPECT_EQ(0, widget()->getClickToCentre());
    EXPECT_FALSE(rotateAboutEye);
    expectNear(Vector3d(0, -5, 0), view.getViewCentre(), 1e-4);
    // Rotations now turn about the new centre.
    drag(Qt::LeftButton, 100, 100, 90, 100);
    const double c = std::cos(5 * M_PI / 180), s = std::sin(5 * M_PI / 180);
    // The radius is now 5 instead of 10, so the same 5 degrees bring the eye to about (0.436,
    // -9.981, 0). The wider tolerance allows for a centre that came from a GL pick.
    expectNear(Vector3d(5 * s, -5 - 5 * c, 0), eye(), 1e-4);
}

TEST_F(Classic, DoubleClickCentresMarksAndZooms)
{
    mouse(QEvent::MouseButtonDblClick, 100, 100, Qt::LeftButton, Qt::LeftButton);
    expectNear(Vector3d(0, -5, 0), view.getViewCentre(), 1e-4);
    ASSERT_EQ(1u, view.marked.size());
    expectNear(Vector3d(0, -5, 0), view.marked[0].first, 1e-4);
    EXPECT_DOUBLE_EQ(25.0, view.marked[0].second);
    ASSERT_EQ(1u, view.zooms.size());
    // Over the background the pick misses: no zoom to the origin.
    mouse(QEvent::MouseButtonDblClick, 5, 5, Qt::LeftButton, Qt::LeftButton);
    // The count stays at 1 from the first double click, so the miss added no zoom.
    EXPECT_EQ(1u, view.zooms.size());
}

TEST_F(Classic, ModalPickEndsOnReleaseAndEscCancelsIt)
{
    view.setModalPickActive(true);
    // enterLoop does not return until the pick ends, so the clicks are queued beforehand and run
    // from inside the loop.
    QTimer::singleShot(0, [this] {
        press(30, 40, Qt::MiddleButton);
        release(30, 40, Qt::MiddleButton);
    });
    NestedLoop::enterLoop();
    EXPECT_EQ(30, view.getLastPressX());
    EXPECT_EQ(40, view.getLastPressY());
    // 4 is the value of Qt::MiddleButton.
    EXPECT_EQ(4, view.getLastButton());

    QTimer::singleShot(0, [this] { tap(Qt::Key_Escape); });
    NestedLoop::enterLoop();
    // A cancelled pick leaves -1 here, which tells it apart from the press at 30 before it.
    EXPECT_EQ(-1, view.getLastPressX());
    EXPECT_EQ(0x1000, widget()->getPendingKey());
    EXPECT_EQ(0, view.escapes) << "the view's own Esc does not run during a pick";
    view.setModalPickActive(false);

    // With the modal pick switched off, the same key reaches the view's own handler again.
    tap(Qt::Key_Escape);
    EXPECT_EQ(1, view.escapes);
}

// A left press adds a vertex without waiting for the release, and a middle press takes the last
// one back. Esc drops the rest, returns to rotation and, unlike during a modal pick, also runs the
// view's own handler.
TEST_F(Classic, EscEndsAnAreaCapture)
{
    view.setFlyingMode(FlyingModes::areaCapture);
    press(40, 30, Qt::LeftButton);
    press(80, 30, Qt::LeftButton);
    EXPECT_EQ(2, view.getLassoVertices().count);
    press(80, 30, Qt::MiddleButton);
    EXPECT_EQ(1, view.getLassoVertices().count);
    tap(Qt::Key_Escape);
    EXPECT_EQ(0, view.getLassoVertices().count);
    EXPECT_EQ(FlyingModes::rotation, flyingMode);
    EXPECT_FALSE(widget()->hasMouseTracking());
    EXPECT_EQ(1, view.escapes);
}

TEST_F(Classic, F8OutlinesByClicks)
{
    tap(Qt::Key_F8);
    press(20, 20, Qt::LeftButton);
    press(60, 20, Qt::LeftButton);
    EXPECT_EQ(2, view.getLassoVertices().count);
    // Left clicks only collect vertices; the selection is made once, when the right button closes
    // the outline.
    EXPECT_TRUE(view.selections.empty());
    press(60, 60, Qt::RightButton);
    EXPECT_EQ(std::vector<int>({ 1 }), view.selections);
    EXPECT_EQ(0, widget()->getPendingKey());
}

TEST_F(Classic, EscEndsAnF8LassoWithoutACloud)
{
    tap(Qt::Key_F8);
    press(20, 20, Qt::LeftButton);
    press(60, 20, Qt::LeftButton);
    // Vertices and mouse tracking must be there before Esc, or the zeros checked after it would
    // prove nothing.
    ASSERT_EQ(2, view.getLassoVertices().count);
    ASSERT_TRUE(widget()->hasMouseTracking());
    tap(Qt::Key_Escape);
    EXPECT_EQ(0, view.getLassoVertices().count);
    EXPECT_EQ(0, widget()->getPendingKey());
    EXPECT_FALSE(widget()->hasMouseTracking());
    // Clicks after Esc outline nothing, and a right click selects nothing.
    press(60, 60, Qt::LeftButton);
    press(60, 60, Qt::RightButton);
    EXPECT_EQ(0, view.getLassoVertices().count);
    EXPECT_TRUE(view.selections.empty());
}

TEST_F(Classic, DemoOrbitsUntilF10)
{
    // The demo runs inside the key press; a second F10 stops it.
    QTimer::singleShot(300, [this] { tap(Qt::Key_F10); });
    // This call returns only once the demo has stopped, so the timer that sends the second F10 has
    // to be started first.
    key(QEvent::KeyPress, Qt::Key_F10);
    EXPECT_FALSE(view.isDemoRunning());
    const Vector3d e = eye();
    // The orbit keeps the distance of 10 and stays level, whatever angle it reached when it was
    // stopped. The checks therefore hold on slow and fast machines alike.
    EXPECT_NEAR(10.0, length(e), 1e-9);
    EXPECT_NEAR(0.0, e.z, 1e-9);
    EXPECT_GT(e.x, 1e-6) << "the orbit went some way";
    // Still looking at the centre.
    Vector3d toCentre = Vector3d(0, 0, 0) - e;
    normalise(toCentre);
    expectNear(toCentre, view.getViewDirection(), 1e-9);
}

TEST_F(Classic, SplitterDragReportsThePaneSizes)
{
    // The splitter takes ownership of the widget, so the test does not delete it.
    auto* lower = new QWidget;
    splitter->addWidget(lower);
    splitter->setSizes({ 150, 50 });
    QCoreApplication::processEvents();
    // The sizes are read back after layout, because the splitter may adjust the 150 and 50 asked
    // for, for instance to make room for the handle.
    const QList<int> panes = splitter->sizes();
    QSplitterHandle* handle = splitter->handle(1);
    ASSERT_NE(nullptr, handle);
    const QPointF start(handle->width() / 2.0, handle->height() / 2.0);
    const QPointF end = start + QPointF(0, -40);
    QMouseEvent pressEvent(
        QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &pressEvent);
    // A move event has no button of its own; the held left button is passed in the buttons, which
    // the handle looks at to go on dragging.
    QMouseEvent moveEvent(
        QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &moveEvent);
    QMouseEvent releaseEvent(
        QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &releaseEvent);
    // The whole drag gives one report. What the upper pane loses the lower one gains, so the sum
    // stays the same.
    ASSERT_EQ(1u, view.splits.size());
    EXPECT_EQ(panes[0] - 40, view.splits[0].first);
    EXPECT_EQ(panes[0] + panes[1], view.splits[0].first + view.splits[0].second);
    EXPECT_EQ(panes[0] - 40, splitter->sizes()[0]);
}

TEST_F(Classic, LassoFilterSnapsControlledEdgesAndClosesWithTheRightButton)
{
    // Held by pointer so that the test can destroy it while the view and the widget still exist,
    // and then check what it leaves behind.
    auto lasso = std::make_unique<Modal3DLassoObject>(&view, qApp, widget(), "lasso");
    view.setFlyingMode(FlyingModes::areaCapture);
    // Before the first vertex mouse moves draw nothing.
    move(50, 50, Qt::NoButton);
    EXPECT_TRUE(view.getRubberPaths().empty());
    press(20, 100, Qt::LeftButton);
    EXPECT_EQ(20, lasso->getLastVertexX());
    EXPECT_EQ(1, view.getLassoVertices().count);

    // With Control held the edge snaps: slope 0.2 becomes horizontal.
    key(QEvent::KeyPress, Qt::Key_Control);
    move(120, 120, Qt::NoButton);
    ASSERT_EQ(1u, view.getRubberPaths().size());
    // The edge runs from (20, 100) to the cursor at (120, 120), 100 across and 20 down; snapping
    // puts y back to 100.
    EXPECT_EQ(QPointF(120, 100), view.getRubberPaths()[0][1]);
    press(120, 120, Qt::LeftButton);
    ASSERT_EQ(2, view.getLassoVertices().count);
    EXPECT_EQ(Vector3d(120, 100, 0).y, view.getLassoVertices().tail->item->position.y);
    // The view is given the snapped point as its last press too, not the raw (120, 120), so that
    // it agrees with the stored vertex.
    EXPECT_EQ(120, view.getLastPressX());
    EXPECT_EQ(100, view.getLastPressY());

    // Keys typed at another widget go to the GL widget.
    PressCounter other;
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // Up halves the factor but stops at 1, so this check needs a starting factor of at least 2.
    const int factor = view.getSubsampleFactor();
    QCoreApplication::sendEvent(&other, &typed);
    EXPECT_EQ(factor / 2, view.getSubsampleFactor());
    // ...and clicks there are swallowed.
    QMouseEvent click(
        QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&other, &click);
    EXPECT_EQ(0, other.presses);

    // Control and the right button close the outline: the vertex is snapped
    // from the last vertex, then from the first.
    key(QEvent::KeyPress, Qt::Key_Control);
    int x = 121, y = 40;
    // The expected vertex is worked out with the same function and in the same order. The second
    // call starts from what the first left in x and y, so exchanging the two could give another
    // point.
    Modal3DLassoObject::snapDirection(x, y, 120, 100);
    Modal3DLassoObject::snapDirection(x, y, 20, 100);
    press(121, 40, Qt::RightButton);
    EXPECT_TRUE(lasso->finished);
    ASSERT_EQ(3, view.getLassoVertices().count);
    EXPECT_EQ(double(x), view.getLassoVertices().tail->item->position.x);
    EXPECT_EQ(double(y), view.getLassoVertices().tail->item->position.y);
    key(QEvent::KeyRelease, Qt::Key_Control);
    lasso.reset();
    // Destroying the filter switches mouse tracking off again.
    EXPECT_FALSE(widget()->hasMouseTracking());
}

// Runs the view with flightMode set to 1. The settings are in place before the base SetUp and are
// deleted after the base TearDown, so the view has them for its whole life; gv is then set to null
// so that it does not dangle.
class Wheel : public ViewOnScreen {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        gv->flightMode = 1;
        ViewOnScreen::SetUp();
    }
    void TearDown() override
    {
        ViewOnScreen::TearDown();
        delete gv;
        gv = nullptr;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts both the
    // settings and the view.
    TempHome home;
};

TEST_F(Wheel, LeftDragTurnsAboutTheVertical)
{
    drag(Qt::LeftButton, 100, 100, 90, 100);
    // Confirms that flightMode reached the view; the angles below belong to this style, which
    // turns twice as far per pixel as the other.
    EXPECT_EQ(1, view.getNavigationStyle());
    EXPECT_DOUBLE_EQ(10.0, view.getAzimuth());
    // Ten degrees, one per pixel, about world z through the centre.
    const double c = std::cos(10 * M_PI / 180), s = std::sin(10 * M_PI / 180);
    expectNear(Vector3d(10 * s, -10 * c, 0), eye());
    expectNear(Vector3d(-s, c, 0), view.getViewDirection());
    expectNear(Vector3d(0, 0, 1), view.getEyeAxis(1));
}

TEST_F(Wheel, MiddleDragUpStopsAtTheTop)
{
    drag(Qt::MiddleButton, 100, 100, 100, 20);
    // The level starting view has elevation 90, so 80 pixels at one degree each give 170. The next
    // 20 would give 190 and are held at 175.
    EXPECT_DOUBLE_EQ(170.0, view.getElevation());
    drag(Qt::MiddleButton, 100, 100, 100, 80);
    EXPECT_DOUBLE_EQ(175.0, view.getElevation());
    const Vector3d atTop = eye();
    const Vector3d direction = view.getViewDirection();
    // Looking 85 degrees up at the centre from below it.
    EXPECT_NEAR(std::cos(5 * M_PI / 180), direction.z, 1e-9);
    // At 175 the eye is 10 * cos(5 degrees), about 9.96, below the centre.
    EXPECT_LT(atTop.z, -9.9);
    EXPECT_NEAR(10.0, length(atTop), 1e-9);
    // At the limit a further drag must leave the camera itself alone, not just the stored angle,
    // so the eye and the direction are compared as well.
    drag(Qt::MiddleButton, 100, 100, 100, 50);
    EXPECT_DOUBLE_EQ(175.0, view.getElevation());
    expectNear(atTop, eye());
    expectNear(direction, view.getViewDirection());
    // The right button does not turn in this style.
    drag(Qt::RightButton, 100, 100, 50, 50);
    expectNear(atTop, eye());
}

} // namespace

} // namespace oglclasspgltest
