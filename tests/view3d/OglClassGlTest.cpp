// The view base on screen: picking a point by GL selection and an object by
// colour, and what the frame shows of rubber bands, the lasso and the
// highlight pass.

#include "tests/view3d/ViewFixture.h"

#include "view3d/ColourPickBuffer.h"
#include "view3d/ViewState.h"

#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace oglclassgltest {

namespace {

constexpr int centre = 100;

// One window unit at distance d, in pixels, for the fixture's 200-pixel
// window and 40-degree field of view.
double pixelsPerUnit(double d) { return 100.0 / (d * std::tan(20.0 * 3.14159265358979323846 / 180.0)); }

using ViewPick = ViewOnScreen;

TEST_F(ViewPick, SelectionFindsThePointOnTheNearestObject)
{
    // Both squares lie under the centre; the near one wins.
    expectNear(Vector3d(0, -5, 0), view.pick(centre, centre, false), 1e-4);
    // Beside the near square only the far one is hit.
    const Vector3d far = view.pick(centre + 20, centre - 10, false);
    expectNear(Vector3d(20 / pixelsPerUnit(10), 0, 10 / pixelsPerUnit(10)), far, 2e-2);
    EXPECT_NEAR(0.0, far.y, 1e-4);
    // Over the background: the near-plane point, or nothing at all.
    const Vector3d nearPlane = view.pick(centre, 5, true);
    EXPECT_NEAR(-9.9, nearPlane.y, 1e-6);
    EXPECT_GT(nearPlane.z, 0.0);
    expectNear(Vector3d(0, 0, 0), view.pick(centre, 5, false), 0.0);
}

TEST_F(ViewPick, SelectionWidensItsWindowToFindThinThings)
{
    // The far square's edge lies 27.5 pixels from the centre: a click two
    // pixels outside it misses with a 1-pixel window, and finds it with the
    // 5-pixel window that follows.
    const int edge = centre + int(pixelsPerUnit(10));
    EXPECT_NEAR(0.0, view.pick(edge + 2, centre, true).y, 1e-4);
    EXPECT_NEAR(-9.9, view.pick(edge + 9, centre, true).y, 1e-6);
}

TEST_F(ViewPick, OrthographicPickGivesTheNearPlanePoint)
{
    view.setOrtho(2, -2, -2, 2, -1, 1);
    const Vector3d p = view.pick(centre, centre, false);
    // x and z from the window position; y on the near plane, which lies
    // -orthoNear = 1 towards the viewer from the eye.
    EXPECT_NEAR(0.0, p.x, 2e-2);
    EXPECT_NEAR(0.0, p.z, 2e-2);
    EXPECT_NEAR(-11.0, p.y, 1e-6);
    const Vector3d q = view.pick(150, 50, false);
    EXPECT_NEAR(1.0, q.x, 3e-2);
    EXPECT_NEAR(1.0, q.z, 3e-2);
}

TEST_F(ViewPick, ColourPickReturnsTheObjectUnderTheCursor)
{
    ThreeDEntity* const farObject = reinterpret_cast<ThreeDEntity*>(0x1000);
    ThreeDEntity* const nearObject = reinterpret_cast<ThreeDEntity*>(0x2000);
    ColourPickBuffer* buffer = view.getPickBuffer();
    buffer->setCandidates({ farObject, nearObject });
    view.colourPass(true);
    ASSERT_EQ(ColourPickBuffer::stateFresh, buffer->getState());

    int sub = -1;
    EXPECT_EQ(nearObject, buffer->objectAt(centre, centre, sub));
    EXPECT_EQ(9, sub);
    EXPECT_EQ(farObject, buffer->objectAt(centre + 20, centre - 20, sub));
    EXPECT_EQ(7, sub);
    // White background, and a colour past the last candidate.
    EXPECT_EQ(nullptr, buffer->objectAt(5, 5, sub));
    EXPECT_EQ(nullptr, buffer->objectAt(centre, 190, sub));

    Vector3d p;
    ASSERT_TRUE(buffer->pointAt(centre, centre, p));
    expectNear(Vector3d(0, -5, 0), p, 1e-3);
    ASSERT_TRUE(buffer->pointAt(centre + 20, centre, p));
    EXPECT_NEAR(0.0, p.y, 1e-3);
    EXPECT_FALSE(buffer->pointAt(5, 5, p));

    // The pass drew off screen: the view still shows its own picture.
    const QImage image = picture();
    EXPECT_EQ(backgroundPixel(), image.pixelColor(5, 5));
    EXPECT_EQ(QColor(0, 255, 0), image.pixelColor(centre, centre));

    // The next operation's preparation makes the buffer stale.
    view.prepareOperation();
    EXPECT_EQ(ColourPickBuffer::stateEmpty, buffer->getState());
    EXPECT_EQ(nullptr, buffer->objectAt(centre, centre, sub));
    EXPECT_FALSE(buffer->pointAt(centre, centre, p));
}

TEST_F(ViewPick, ProjectionFollowsTheModeTheFlipAndTheCadOverride)
{
    ASSERT_TRUE(view.makeCurrent());
    view.resetProjection(1, 0);
    const double* p = view.getProjectionMatrix();
    // glOrtho over the default box: 2 / (top - bottom) in element 5.
    EXPECT_NEAR(2.0 / 3.4, p[5], 1e-6);
    view.resetProjection(-1, 0);
    EXPECT_NEAR(-2.0 / 3.4, p[5], 1e-6) << "top and bottom exchanged";

    double cadProjection[16] = { 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    std::copy(cadProjection, cadProjection + 16, cadProjectionMatrix);
    cadViewOverride = true;
    // The view's own mode does not look at the CAD matrices...
    view.resetProjection(1, -1);
    EXPECT_NEAR(1.0 / std::tan(20.0 * 3.14159265358979323846 / 180.0), p[5], 1e-6);
    // ...an explicit mode takes them.
    view.resetProjection(1, 1);
    EXPECT_NEAR(3.0, p[5], 1e-6);
    EXPECT_NEAR(2.0, p[0], 1e-6);
    cadViewOverride = false;
}

using ViewPicture = ViewOnScreen;

TEST_F(ViewPicture, SceneIsPaintedOverTheBackground)
{
    const QImage image = picture();
    EXPECT_EQ(backgroundPixel(), image.pixelColor(5, 5));
    EXPECT_EQ(QColor(0, 255, 0), image.pixelColor(centre, centre));
    EXPECT_EQ(QColor(255, 0, 0), image.pixelColor(centre + 20, centre - 20));
    EXPECT_EQ(255, image.pixelColor(5, 5).alpha());
}

TEST_F(ViewPicture, RedrawGivesTheNewFrameMatricesAtOnce)
{
    // Operations read the frame's matrices right after asking for it.
    view.setGlobalEyePosn(0.5, -20, 0.25);
    view.rotateAboutCentre(Vector3d(0, 0, 0), 1, 0.3);
    view.redraw();
    double expected[16];
    std::copy(view.getModelViewMatrix(), view.getModelViewMatrix() + 16, expected);
    picture();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], view.getModelViewMatrix()[i], 1e-5) << i; // GL keeps floats
}

TEST_F(ViewPicture, RubberLineShowsUntilTheOperationEnds)
{
    // An area capture: a press for the first vertex, the cursor moved along
    // the top of the window, the outline closed with the right button.
    view.setFlyingMode(FlyingModes::areaCapture);
    press(40, 30, Qt::LeftButton);
    release(40, 30, Qt::LeftButton);
    move(160, 30, Qt::NoButton);
    QImage image = picture();
    EXPECT_NE(backgroundPixel(), image.pixelColor(100, 30));
    EXPECT_NE(backgroundPixel(), image.pixelColor(150, 30));
    EXPECT_EQ(backgroundPixel(), image.pixelColor(100, 35));
    EXPECT_EQ(backgroundPixel(), image.pixelColor(170, 30));

    // Moving on erases the old line.
    move(160, 60, Qt::NoButton);
    image = picture();
    EXPECT_EQ(backgroundPixel(), image.pixelColor(150, 30));
    EXPECT_NE(backgroundPixel(), image.pixelColor(100, 45));

    press(160, 60, Qt::RightButton);
    EXPECT_EQ(std::vector<int>({ 1 }), view.selections);
    EXPECT_EQ(FlyingModes::rotation, flyingMode);
    image = picture();
    EXPECT_EQ(backgroundPixel(), image.pixelColor(100, 45));
    EXPECT_EQ(backgroundPixel(), image.pixelColor(100, 30));
}

TEST_F(ViewPicture, LassoOutlineIsDrawnInBlueAndClosedOnce)
{
    view.addLassoVertex(Vector3d(20, 20, 0));
    view.addLassoVertex(Vector3d(180, 20, 0));
    view.addLassoVertex(Vector3d(180, 180, 0));
    QImage image = picture();
    const QColor blue(0, 0, 255);
    EXPECT_EQ(blue, image.pixelColor(100, 20));
    EXPECT_EQ(blue, image.pixelColor(180, 150));
    EXPECT_EQ(backgroundPixel(), image.pixelColor(50, 50)) << "not closed yet";

    closeLassoPending = 1;
    view.drawLassoOutline(0, 0);
    EXPECT_EQ(0, closeLassoPending);
    image = picture();
    EXPECT_EQ(blue, image.pixelColor(50, 50));
    // The closing edge belongs to the frame it was drawn on.
    view.redraw();
    image = picture();
    EXPECT_EQ(backgroundPixel(), image.pixelColor(50, 50));
    EXPECT_EQ(blue, image.pixelColor(100, 20));
}

TEST_F(ViewPicture, HighlightPassIsDrawnOverTheFrameUntilTheNextRedraw)
{
    view.markHighlight = true;
    view.passes.clear();
    view.drawHiLite();
    QImage image = picture();
    EXPECT_EQ(QColor(255, 255, 255), image.pixelColor(centre, centre));
    ASSERT_EQ(2u, view.passes.size());
    EXPECT_EQ(TestView::Pass({ 0, 0, 1 }), view.passes[0]);
    EXPECT_EQ(TestView::Pass({ 1, 1, 0 }), view.passes[1]) << "over the frame, highlighted, not subsampled";

    view.redraw();
    view.passes.clear();
    image = picture();
    EXPECT_EQ(QColor(0, 255, 0), image.pixelColor(centre, centre));
    ASSERT_EQ(1u, view.passes.size());

    // A whole frame in the highlight pass.
    view.redrawHiLite();
    view.passes.clear();
    image = picture();
    EXPECT_EQ(QColor(255, 255, 255), image.pixelColor(centre, centre));
    ASSERT_EQ(1u, view.passes.size());
    EXPECT_EQ(TestView::Pass({ 0, 1, 1 }), view.passes[0]);
}

} // namespace

} // namespace oglclassgltest
