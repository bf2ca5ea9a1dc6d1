// The view base without a screen: clipping limits, sub-draw toggling, mouse
// modes, camera arithmetic of both navigation styles, the lasso list, the
// rubber-band bookkeeping and the small records beside the view.

#include "view3d/OglClass.h"
#include "view3d/ColourPickBuffer.h"
#include "view3d/Modal3DLassoObject.h"
#include "view3d/PointLoop.h"
#include "view3d/SelectionBuffer.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


// Each test gets a newly built view, so the expected figures lean on its defaults: near 0.1, far
// 100, a stored sub-draw factor of 4, a 100-pixel window and the eye at the origin. A change to
// one of those defaults breaks tests here that seem to be about something else.
class BareView : public ::testing::Test {
protected:
    // These four variables live outside the view and outlast it. Without the reset, a test that
    // ends with rotateAboutEye set or flyingMode at 0x108 would pass that state on to the next.
    void SetUp() override
    {
        flyingMode = FlyingModes::rotation;
        savedFlyingMode = FlyingModes::rotation;
        closeLassoPending = 0;
        rotateAboutEye = false;
    }
    OglClass view;
};

TEST_F(BareView, ClippingDistancesStayPositiveAndOrdered)
{
    struct Case {
        bool setNear;
        double value;
        double expectedNear;
        double expectedFar;
    };
    // The two planes stay at least 0.002 apart, and the plane being set is the one that gives way:
    // near 150 against far 100 becomes 99.998, and far 0.05 against near 0.1 becomes 0.102. A near
    // of zero or less is raised to 0.001.
    const Case cases[] = {
        { true, 0.0, 0.001, 100.0 },
        { true, -3.0, 0.001, 100.0 },
        { true, 150.0, 99.998, 100.0 },
        { true, 2.5, 2.5, 100.0 },
        { false, 0.05, 0.1, 0.102 },
        { false, 0.0, 0.1, 0.102 },
        { false, 250.0, 0.1, 250.0 },
    };
    for (const Case& c : cases) {
        // A new view for each case, because a near plane left at 99.998 by one row would shift the
        // limit that the far rows are measured against.
        OglClass v;
        if (c.setNear)
            v.setNear(c.value, true);
        else
            v.setFar(c.value, true);
        EXPECT_NEAR(c.expectedNear, v.getNear(), 1e-12) << (c.setNear ? "near " : "far ") << c.value;
        EXPECT_NEAR(c.expectedFar, v.getFar(), 1e-12) << (c.setNear ? "near " : "far ") << c.value;
    }
}

TEST_F(BareView, SubDrawTogglesBetweenOneAndTheStoredValue)
{
    // The return value tells which side the switch landed on: 1 when the stored factor comes into
    // use, 0 when drawing goes back to 1. The stored 4 must survive switching off, or the next
    // toggle would have nothing to restore.
    EXPECT_EQ(1, view.toggleSubDrawEnabled());
    EXPECT_EQ(4, view.getSubDraw());
    EXPECT_EQ(0, view.toggleSubDrawEnabled());
    EXPECT_EQ(1, view.getSubDraw());
    EXPECT_EQ(4, view.getSubDrawStore());
    // A stored value of 1 switches to 1 and says so.
    view.setSubDraw(1);
    EXPECT_EQ(0, view.toggleSubDrawEnabled());
}

TEST_F(BareView, MouseModesFollowTheModeTable)
{
    struct Case {
        int start;
        int mode;
        int expected;
        int expectedSaved; // -1: unchanged
    };
    // Small modes replace the low byte and keep the higher bits: 4 on 0x102 gives 0x104. Mode 1
    // adds its bit (2 becomes 3), and 254 masks, so 0x1FF becomes 0xFE. Modes 256 and 16384
    // replace the whole value, while 1024, 2048 and 8192 add their bit; all five leave the earlier
    // value in savedFlyingMode. Mode 512 brings the saved value back, and 3, which is not a mode
    // of its own, changes nothing.
    const Case cases[] = {
        { 2, 0, 0, -1 },
        { 2, 1, 3, -1 },
        { 0x102, 4, 0x104, -1 },
        { 3, 8, 8, -1 },
        { 0x1FF, 254, 0xFE, -1 },
        { 3, 256, 256, 3 },
        { 3, 16384, 16384, 3 },
        { 0x0A, 1024, 0x40A, 0x0A },
        { 0x0A, 2048, 0x80A, 0x0A },
        { 0x2, 8192, 0x2002, 2 },
        { 256, 512, 0x0A & 0xFF, -1 },
        { 5, 3, 5, -1 },
    };
    for (const Case& c : cases) {
        flyingMode = c.start;
        // The seed 0x0A is what mode 512 has to restore, and in rows marked -1 it shows up any
        // unwanted write to the saved mode.
        savedFlyingMode = 0x0A;
        closeLassoPending = 1;
        view.setFlyingMode(c.mode);
        EXPECT_EQ(c.expected, flyingMode) << "mode " << c.mode << " from " << c.start;
        EXPECT_EQ(c.expectedSaved == -1 ? 0x0A : c.expectedSaved, savedFlyingMode) << "mode " << c.mode;
        // Saving the mode and dropping a pending lasso closure are separate effects: 1024 and 2048
        // save as well, yet leave the flag at 1.
        const bool resetsLasso = c.mode == 256 || c.mode == 8192 || c.mode == 16384;
        EXPECT_EQ(resetsLasso ? 0 : 1, closeLassoPending) << "mode " << c.mode;
    }
}

TEST_F(BareView, DefaultCameraLooksAlongYWithZUp)
{
    // Axis 0 is screen right, axis 1 screen up, and axis 2 points back towards the viewer, so the
    // view direction is axis 2 negated.
    expectNear(Vector3d(1, 0, 0), view.getEyeAxis(0));
    expectNear(Vector3d(0, 0, 1), view.getEyeAxis(1));
    expectNear(Vector3d(0, -1, 0), view.getEyeAxis(2));
    expectNear(Vector3d(0, 1, 0), view.getViewDirection());
    expectNear(Vector3d(0, 0, 0), view.getGlobalEyePosn());
    // The Wheel style rebuilds the same camera from its default angles.
    view.applyWheelRotation(true, 0.0, Vector3d(), true);
    double r[16];
    view.getRotationMatrix(r);
    // Read column by column, as OpenGL stores matrices. The rows are then the three eye axes
    // checked above: (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    const double expected[16] = { 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1 };
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], r[i], 1e-12) << i;
}

TEST_F(BareView, RotationTurnsEyeAndAxesAboutTheCentre)
{
    // The eye starts 10 units from the centre along y, which is where the factor 10 below comes
    // from. After the turn it is at about (1.872, -8.962, 2).
    view.setGlobalEyePosn(1, -9, 2);
    const Vector3d centre(1, 1, 2);
    view.rotateAboutCentre(centre, 1, 5.0 * M_PI / 180.0);
    // Five degrees about world z (the screen-up axis) through the centre.
    const double c = std::cos(5.0 * M_PI / 180.0), s = std::sin(5.0 * M_PI / 180.0);
    expectNear(Vector3d(1 + 10 * s, 1 - 10 * c, 2), view.getGlobalEyePosn());
    expectNear(Vector3d(s, -c, 0), view.getEyeAxis(2));
    expectNear(Vector3d(c, s, 0), view.getEyeAxis(0));
    // The camera still looks at the centre.
    Vector3d toCentre = centre - view.getGlobalEyePosn();
    // The vector is 10 long and the view direction has unit length, so it is scaled before the two
    // are compared.
    normalise(toCentre);
    expectNear(toCentre, view.getViewDirection());
}

TEST_F(BareView, PerspectiveTranslationMovesTheEyeAgainstTheAxis)
{
    // The moves add up, and each goes against its axis by the amount given. Axis 2 points
    // backwards, so a positive amount along it takes the eye forwards: 0.24 along (0, -1, 0)
    // raises y by 0.24.
    view.translateAlong(0, 0.2);
    expectNear(Vector3d(-0.2, 0, 0), view.getGlobalEyePosn());
    view.translateAlong(2, 0.24);
    expectNear(Vector3d(-0.2, 0.24, 0), view.getGlobalEyePosn());
    view.translateAlong(1, -1.0);
    expectNear(Vector3d(-0.2, 0.24, 1.0), view.getGlobalEyePosn());
}

TEST_F(BareView, OrthographicBoxPansAndZoomsByPixels)
{
    view.setOrtho(1.7, -1.7, -1.7, 1.7, -0.05, 0.05);
    // 10 pixels sideways on the 100-pixel window move the box by a tenth of
    // its width.
    view.translateAlong(0, 10 * view.getDeltaInc());
    // A pan shifts both opposite edges by the same amount, so the width stays 3.4; 10 of 100
    // pixels is 0.34.
    EXPECT_NEAR(-1.7 + 0.34, view.getOrthoLeft(), 1e-12);
    EXPECT_NEAR(1.7 + 0.34, view.getOrthoRight(), 1e-12);
    view.translateAlong(1, -10 * view.getDeltaInc());
    EXPECT_NEAR(1.7 - 0.34, view.getOrthoTop(), 1e-12);
    EXPECT_NEAR(-1.7 - 0.34, view.getOrthoBottom(), 1e-12);
    // Zooming in by 10 pixels takes 0.34 off the half width, about the centre.
    view.translateAlong(2, 10 * view.getDeltaInc());
    // The half width is now 1.7 - 0.34 = 1.36, and the box keeps the centre (0.34, -0.34) that the
    // two pans gave it.
    EXPECT_NEAR(0.34 - 1.36, view.getOrthoLeft(), 1e-12);
    EXPECT_NEAR(0.34 + 1.36, view.getOrthoRight(), 1e-12);
    EXPECT_NEAR(-0.34 + 1.36, view.getOrthoTop(), 1e-12);
    // A zoom that would leave less than 0.1 of half width is refused.
    view.translateAlong(2, 60 * view.getDeltaInc());
    // In the same proportion, 60 pixels of the present width 2.72 would take 1.632 off a half
    // width of 1.36. The refusal leaves the box as it was instead of clamping it to the smallest
    // size.
    EXPECT_NEAR(0.34 - 1.36, view.getOrthoLeft(), 1e-12);
    EXPECT_FALSE(view.isPerspective());
}

TEST_F(BareView, WheelElevationStaysWithinFiveTo175Degrees)
{
    // The elevation starts at 90. The return value is the change really made, not the one asked
    // for: from 170, a request for 30 stops at 175 and returns 5. Callers must turn the camera by
    // this result, or the camera and the stored angle drift apart at the limits.
    EXPECT_DOUBLE_EQ(80.0, view.changeElevation(80.0));
    EXPECT_DOUBLE_EQ(170.0, view.getElevation());
    EXPECT_DOUBLE_EQ(5.0, view.changeElevation(30.0));
    EXPECT_DOUBLE_EQ(175.0, view.getElevation());
    EXPECT_DOUBLE_EQ(0.0, view.changeElevation(1.0));
    EXPECT_DOUBLE_EQ(-170.0, view.changeElevation(-400.0));
    EXPECT_DOUBLE_EQ(5.0, view.getElevation());
}

TEST_F(BareView, WheelTurnAboutTheVerticalKeepsTheAnglesInStep)
{
    view.setGlobalEyePosn(0, -10, 0);
    // Setting the azimuth only stores the angle; the call after it turns the camera by the same 30
    // degrees. Both are needed to keep the two in step. The eye goes from (0, -10, 0) to about (5,
    // -8.66, 0).
    view.setAzimuth(30.0);
    view.applyWheelRotation(false, 30.0, Vector3d(0, 0, 0), true);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    expectNear(Vector3d(10 * s, -10 * c, 0), view.getGlobalEyePosn());
    expectNear(Vector3d(-s, c, 0), view.getViewDirection());
    // Tilting down by 10 degrees about screen right through the centre.
    view.applyWheelRotation(false, view.changeElevation(-10.0), Vector3d(0, 0, 0), false);
    const Vector3d d = view.getViewDirection();
    // The direction has unit length, so its z is the sine of the pitch.
    EXPECT_NEAR(-10.0 * M_PI / 180.0, std::asin(d.z), 1e-9);
    EXPECT_NEAR(10.0, length(view.getGlobalEyePosn()), 1e-9);
    // A turn of nothing about the centre changes nothing.
    const Vector3d before = view.getGlobalEyePosn();
    // The stored azimuth jumps to 90 on purpose. With false as the first argument the camera turns
    // by the angle passed, here 0, and is not rebuilt from the stored angles.
    view.setAzimuth(90.0);
    view.applyWheelRotation(false, 0.0, Vector3d(0, 0, 0), true);
    expectNear(before, view.getGlobalEyePosn());
    expectNear(d, view.getViewDirection());
}

TEST_F(BareView, LookAtAimsTheCamera)
{
    view.lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
    expectNear(Vector3d(1, 0, 0), view.getViewDirection());
    expectNear(Vector3d(0, 0, 1), view.getEyeAxis(1));
    // Screen right is direction cross up: (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
    expectNear(Vector3d(0, -1, 0), view.getEyeAxis(0));
}

TEST_F(BareView, ViewCentreEndsClickToCentreAndSwitchesRotationOn)
{
    // Static, so that the lambdas below can reach the lists without capturing. The lists therefore
    // outlive the test body and are cleared before use.
    static std::vector<int> on, released;
    on.clear();
    released.clear();
    setToolActionHooks([](int code) { on.push_back(code); }, [](int code) { released.push_back(code); });
    rotateAboutEye = true;
    view.setViewCentre(Vector3d(1, 2, 3));
    expectNear(Vector3d(1, 2, 3), view.getViewCentre());
    EXPECT_FALSE(rotateAboutEye);
    EXPECT_EQ(std::vector<int>({ 1 }), on);
    EXPECT_EQ(std::vector<int>({ 3, 4 }), released);

    on.clear();
    released.clear();
    flyingMode = 0x102;
    view.setViewpointRotation(true);
    // Only the low byte changes to 8; the 0x100 bit is kept, as in the mode table.
    EXPECT_EQ(0x108, flyingMode);
    EXPECT_TRUE(rotateAboutEye);
    EXPECT_EQ(std::vector<int>({ 1, 4 }), on);
    EXPECT_EQ(std::vector<int>({ 2 }), released);
    // The hooks are global and would go on recording during later tests.
    setToolActionHooks(nullptr, nullptr);
}

TEST(DemoOrbit, StepsGrowWithDistance)
{
    // The count is the same 1200 at distances 0 and 8 and has risen to 1400 by 12.
    const std::pair<double, int> cases[]
        = { { 0.0, 1200 }, { 8.0, 1200 }, { 12.0, 1400 }, { 17.0, 1600 }, { 100.0, 8975 } };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, OglClass::demoStepCount(c.first)) << c.first;
}

TEST(LassoSnap, EdgesSnapToMultiplesOf22AndAHalfDegrees)
{
    struct Case {
        int x, y, fromX, fromY;
        int expectedX, expectedY;
    };
    const double l45 = std::sqrt(100.0 * 100.0 + 90.0 * 90.0);
    // Oblique edges keep their length and are then cut to whole pixels: (100, 90) is 134.5 long
    // and becomes (95, 95). Horizontal and vertical results just drop the other coordinate, so
    // (100, 20) becomes (100, 0) and not 101.
    const Case cases[] = {
        // slope 0.9: 45 degrees, same length
        { 100, 90, 0, 0, int(l45 * std::cos(M_PI / 4)), int(l45 * std::cos(M_PI / 4)) },
        // slope 0.2: horizontal
        { 100, 20, 0, 0, 100, 0 },
        // no sideways move: exactly vertical
        { 0, -50, 0, 0, 0, -50 },
        // slope 2: vertical
        { 10, 20, 0, 0, 0, 20 },
        // slope 0.5 up and to the left: 22.5 degrees
        { -100, -50, 0, 0, -int(std::sqrt(12500.0) * std::cos(M_PI / 8)), -int(std::sqrt(12500.0) * std::sin(M_PI / 8)) },
        // slope 1.5 from an offset start: 67.5 degrees
        { 110, 165, 10, 15, 10 + int(std::sqrt(32500.0) * std::sin(M_PI / 8)),
            15 + int(std::sqrt(32500.0) * std::cos(M_PI / 8)) },
    };
    for (const Case& c : cases) {
        // The end point is changed in place, so each case works on copies; the start point is
        // passed by value from the table.
        int x = c.x, y = c.y;
        EXPECT_EQ(1, Modal3DLassoObject::snapDirection(x, y, c.fromX, c.fromY));
        EXPECT_EQ(c.expectedX, x) << c.x << "," << c.y;
        EXPECT_EQ(c.expectedY, y) << c.x << "," << c.y;
    }
}

TEST_F(BareView, LassoKeepsItsFirstVertexAndMovesTheLastPress)
{
    view.addLassoVertex(Vector3d(10.7, 20.2, 5));
    // Removing the last vertex stops at the first one, so a lasso that has begun keeps its start.
    // Only clearLassoVertices empties the list.
    view.removeLastLassoVertex();
    ASSERT_EQ(1, view.getLassoVertices().count);
    EXPECT_EQ(0.0, view.getLassoVertices().head->item->position.z);
    view.addLassoVertex(Vector3d(30, 40, 0));
    view.addLassoVertex(Vector3d(50, 60, 0));
    view.removeLastLassoVertex();
    ASSERT_EQ(2, view.getLassoVertices().count);
    // The last press steps back to the vertex that is now last, (30, 40), where the next rubber
    // line has to begin.
    EXPECT_EQ(30, view.getLastPressX());
    EXPECT_EQ(40, view.getLastPressY());
    view.clearLassoVertices();
    EXPECT_EQ(0, view.getLassoVertices().count);
}

// Rubber bands are window polylines kept while they are on the picture.
class Rubber : public BareView {
protected:
    // Corner (100, 100) with the edges going left to (0, 100) and up to
    // (100, 0).
    void cornerLasso()
    {
        view.addLassoVertex(Vector3d(0, 100, 0));
        view.addLassoVertex(Vector3d(100, 0, 0));
        view.setArcCorner(Vector3d(100, 100, 0));
    }
    // This refers to the view's own list, so a path taken from it must not be used after the next
    // draw call.
    const std::vector<std::vector<QPointF>>& paths() { return view.getRubberPaths(); }
};

TEST_F(Rubber, LineFollowsTheCursorAndDrawingTwiceIsNotErasing)
{
    view.setLastPress(10, 10);
    // The first pair is the previous cursor position, with -1, -1 when there is none yet; the
    // second pair is the new one.
    view.drawRubberLine(-1, -1, 50, 10);
    EXPECT_TRUE(paths().empty()) << "no line before the first vertex";
    view.addLassoVertex(Vector3d(10, 10, 0));
    view.drawRubberLine(-1, -1, 50, 10);
    ASSERT_EQ(1u, paths().size());
    view.drawRubberLine(50, 10, 60, 30);
    ASSERT_EQ(1u, paths().size());
    EXPECT_EQ(QPointF(60, 30), paths()[0][1]);
    EXPECT_TRUE(view.isLineDrawn());
    // A new frame wipes it; erasing it afterwards brings nothing back.
    view.redraw();
    EXPECT_TRUE(paths().empty());
    EXPECT_FALSE(view.isLineDrawn());
    // The old position is still passed although the redraw has already removed its line, and
    // exactly one line must result.
    view.drawRubberLine(60, 30, 70, 30);
    ASSERT_EQ(1u, paths().size());
    EXPECT_EQ(QPointF(70, 30), paths()[0][1]);
}

TEST_F(Rubber, ClosureJoinsBothEndsOfTheLassoToTheCursor)
{
    view.drawRubberClosure(-1, -1, 5, 5);
    EXPECT_TRUE(paths().empty());
    cornerLasso();
    view.drawRubberClosure(-1, -1, 30, 30);
    ASSERT_EQ(2u, paths().size());
    view.drawRubberClosure(30, 30, 40, 50);
    ASSERT_EQ(2u, paths().size());
    EXPECT_EQ(QPointF(40, 50), paths()[0][1]);
    EXPECT_EQ(QPointF(40, 50), paths()[1][1]);
}

TEST_F(Rubber, FilletArcFollowsTheCursorAlongTheBisector)
{
    cornerLasso();
    // The cursor is 20 in from the corner on both axes, so the circle about it touches the edges
    // at (80, 100) and (100, 80). The arc runs from the first edge to the second.
    view.drawRubberArc(-1, -1, 80, 80);
    ASSERT_TRUE(view.isArcValid());
    ASSERT_EQ(1u, paths().size());
    const auto& arc = paths()[0];
    // A quarter circle of radius 20 about (80, 80) in nine steps.
    ASSERT_EQ(10u, arc.size());
    EXPECT_NEAR(80.0, view.getArcCentre().position.x, 1e-9);
    EXPECT_NEAR(80.0, view.getArcCentre().position.y, 1e-9);
    EXPECT_EQ(1, view.getArcCentre().index);
    for (const QPointF& p : arc)
        EXPECT_NEAR(20.0, std::hypot(p.x() - 80.0, p.y() - 80.0), 1e-9);
    EXPECT_NEAR(80.0, arc.front().x(), 1e-9);
    EXPECT_NEAR(100.0, arc.front().y(), 1e-9);
    EXPECT_NEAR(100.0, arc.back().x(), 1e-9);
    EXPECT_NEAR(80.0, arc.back().y(), 1e-9);

    // Past the end of an edge no fillet fits: the closure lines stand in,
    // and the arc is gone.
    view.drawRubberArc(80, 80, -50, -50);
    // Tangent points for (-50, -50) would lie 150 from the corner, but the edges are only 100
    // long.
    EXPECT_FALSE(view.isArcValid());
    EXPECT_EQ(0, view.getArcCentre().index);
    ASSERT_EQ(2u, paths().size());
    EXPECT_EQ(QPointF(-50, -50), paths()[0][1]);
    // And back to a fillet: the closure lines go.
    view.drawRubberArc(-50, -50, 90, 90);
    EXPECT_TRUE(view.isArcValid());
    ASSERT_EQ(1u, paths().size());
}

TEST(ColourPickBufferAlone, AnswersNothingWithoutAFreshReadBack)
{
    ColourPickBuffer buffer(nullptr);
    int sub = -1;
    Vector3d p(1, 2, 3);
    EXPECT_EQ(nullptr, buffer.objectAt(0, 0, sub));
    EXPECT_FALSE(buffer.pointAt(0, 0, p));
    EXPECT_FALSE(buffer.allocate(0));
    EXPECT_TRUE(buffer.allocate(16));
    buffer.setSize(4, 4);
    // Marked fresh by hand, so that the calls below fail on their coordinates alone: valid ones
    // run from 0 to 3. A failed lookup must leave sub untouched.
    buffer.setState(ColourPickBuffer::stateFresh);
    EXPECT_EQ(nullptr, buffer.objectAt(-1, 0, sub));
    EXPECT_EQ(nullptr, buffer.objectAt(4, 0, sub));
    EXPECT_EQ(nullptr, buffer.objectAt(0, 4, sub));
    EXPECT_EQ(-1, sub);
}

TEST(SelectionBuffers, SecondaryResizesAndReleases)
{
    ResizableSelectionBuffer buffer;
    EXPECT_TRUE(buffer.resize(1000));
    EXPECT_EQ(1000, buffer.count());
    EXPECT_NE(nullptr, buffer.entries());
    // A resize to 0 reports false but still frees the old entries.
    EXPECT_FALSE(buffer.resize(0));
    EXPECT_EQ(0, buffer.count());
    EXPECT_EQ(nullptr, buffer.entries());
    createLargeSelectionBuffer();
    ASSERT_NE(nullptr, largeSelectionBuffer);
    EXPECT_EQ(10485760, largeSelectionBuffer->capacity());
    deleteLargeSelectionBuffer();
    EXPECT_EQ(nullptr, largeSelectionBuffer);
}

TEST(PointLoops, ClearDeletesTheVerticesAndKeepsTheList)
{
    PointLoop loop;
    EXPECT_EQ(nullptr, loop.vertices.get());
    // Clearing a loop that has no list yet must do nothing.
    loop.clear();
    auto* list = new List<IndexedPoint>;
    auto* a = new IndexedPoint(Vector3d(1, 2, 3), 1);
    list->addTail(a);
    list->addTail(new IndexedPoint(Vector3d(4, 5, 6), 2));
    List<IndexedPoint> other;
    // The same vertex sits in two lists, while only the loop's clear deletes it. After that the
    // pointer a is dead, but list may still be read because the loop keeps it.
    other.addTail(a);
    loop.setVertices(list);
    loop.clear();
    EXPECT_EQ(list, loop.vertices.get());
    EXPECT_EQ(0, list->count);
    // The deleted vertex left every list that held it.
    EXPECT_EQ(0, other.count);
}

} // namespace
