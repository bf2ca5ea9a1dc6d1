// The scan windows of a plan view: the volume around a floor outline and the
// windows of a full-turn scan that can see it, the widening of selected
// partials near the scan's edges, and which scans take part.
#include "math/MatFunctions.h"
#include "plans/PlanViewImageGenerator.h"
#include "scanimage/Frustum.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A full-turn scan of 1000 columns and 5000 rows, column 0 looking along +y.
struct PlanViewTurnScan : CloudTestScan {
    PlanViewTurnScan()
        : CloudTestScan(1, 1)
    {
        fakeWidth = 1000;
        fakeHeight = 5000;
        spanDegrees = 360;
        rowStepDegrees = 0.036;
        azimuthRecords = 1000;
    }
};

struct PlanViewWindowRect {
    int c0, r0, c1, r1;
};

// The windows of the scan (at the world origin, or moved by offset) for a
// floor at height d with the rectangle's outline and 0.5 m either side.
std::vector<PlanViewWindowRect> planViewWindowsFor(double x0, double y0, double x1, double y1, double d,
                                                   const Vector3d& offset = Vector3d())
{
    PlanViewParameters request;
    request.planeNormal = Vector3f(0, 0, 1);
    request.planeDistance = d;
    request.depthForward = 0.5;
    request.depthBackward = 0.5;
    for (const Vector3d& c : { Vector3d(x0, y0, d), Vector3d(x1, y0, d), Vector3d(x1, y1, d), Vector3d(x0, y1, d) })
        request.outline.emplace_back(c + offset, 0);
    PlanViewImageGenerator generator(request);
    planViewFrame(request.planeNormal, generator.worldToFrame);
    Frustum frustum;
    generator.buildFrustum(request.outline, frustum);
    double scanToWorld[16], worldToScan[16];
    matIdentity(4, 4, scanToWorld);
    scanToWorld[3] = offset.x;
    scanToWorld[7] = offset.y;
    scanToWorld[11] = offset.z;
    matIdentity(4, 4, worldToScan);
    worldToScan[3] = -offset.x;
    worldToScan[7] = -offset.y;
    worldToScan[11] = -offset.z;
    PlanViewTurnScan scan;
    generator.appendWindowsOfScan(nullptr, &scan, worldToScan, scanToWorld, frustum, 1000, 5000);
    std::vector<PlanViewWindowRect> out;
    for (const auto& w : generator.windows)
        out.push_back({ w->firstColumn, w->firstRow, w->endColumn, w->endRow });
    return out;
}

} // namespace

TEST(PlanViewScanWindows, ScannerInsideTheVolumeRendersTheWholeScan)
{
    // Also with the scanner and the floor moved away from the origin.
    for (const Vector3d& offset : { Vector3d(), Vector3d(12, -7, 3) }) {
        const auto windows = planViewWindowsFor(-1, -1, 1, 1, 0, offset);
        ASSERT_EQ(1u, windows.size());
        EXPECT_EQ(0, windows[0].c0);
        EXPECT_EQ(0, windows[0].r0);
        EXPECT_EQ(1000, windows[0].c1);
        EXPECT_EQ(5000, windows[0].r1);
    }
}

TEST(PlanViewScanWindows, VolumeAboveTheScannerGetsOneWindowOfFullWidth)
{
    const auto windows = planViewWindowsFor(-1, -1, 1, 1, 3);
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(0, windows[0].c0);
    EXPECT_EQ(1000, windows[0].c1);
    EXPECT_LT(windows[0].r1, 5000);
}

TEST(PlanViewScanWindows, VolumeAcrossTheFirstColumnGetsTwoWindows)
{
    const auto windows = planViewWindowsFor(-1, 5, 1, 6, 0);
    ASSERT_EQ(2u, windows.size());
    EXPECT_EQ(0, windows[0].c0);
    EXPECT_GT(windows[0].c1, 0);
    EXPECT_GT(windows[1].c0, windows[0].c1);
    EXPECT_EQ(1000, windows[1].c1);
    EXPECT_EQ(windows[0].r0, windows[1].r0);
    EXPECT_EQ(windows[0].r1, windows[1].r1);
}

TEST(PlanViewScanWindows, VolumeToOneSideGetsTheColumnsThatSeeIt)
{
    // East of the scanner: a quarter turn from column 0.
    const auto windows = planViewWindowsFor(4, -0.5, 5, 0.5, 0);
    ASSERT_EQ(1u, windows.size());
    EXPECT_GT(windows[0].c0, 100);
    EXPECT_LT(windows[0].c1, 400);
    EXPECT_LT(windows[0].c0, windows[0].c1);
    EXPECT_LT(windows[0].r0, windows[0].r1);
}

TEST(PlanViewScanWindows, SelectedPartialsNearAnEdgeAreWidenedToIt)
{
    const struct {
        PlanViewWindowRect partial;
        int width, height;
        PlanViewWindowRect window;
    } cases[] = {
        { { 499, 499, 2000, 2000 }, 10000, 8000, { 0, 0, 2000, 2000 } },
        { { 500, 500, 2000, 2000 }, 10000, 8000, { 500, 500, 2000, 2000 } },
        { { 600, 600, 9501, 7501 }, 10000, 8000, { 600, 600, 10000, 8000 } },
        { { 600, 600, 9500, 7500 }, 10000, 8000, { 600, 600, 9500, 7500 } },
        // A scan under 500 pixels keeps its ends.
        { { 100, 100, 200, 200 }, 300, 300, { 0, 0, 200, 200 } },
    };
    for (const auto& c : cases) {
        PlanViewWindowRect w = c.partial;
        widenPlanViewPartial(w.c0, w.r0, w.c1, w.r1, c.width, c.height);
        EXPECT_EQ(c.window.c0, w.c0) << c.partial.c0;
        EXPECT_EQ(c.window.r0, w.r0) << c.partial.r0;
        EXPECT_EQ(c.window.c1, w.c1) << c.partial.c1;
        EXPECT_EQ(c.window.r1, w.r1) << c.partial.r1;
    }
}

TEST(PlanViewScanWindows, OnlyScannerScansTakePart)
{
    const struct {
        const char* name;
        bool used;
    } cases[] = { { "scans\\room.qjc", true }, { "ROOM.QJC", true }, { "room.xyzim", false },
        { "room.XYZim", false }, { "points.asc", false }, { "room.ptx", false } };
    for (const auto& c : cases)
        EXPECT_EQ(c.used, isPlanViewScanName(c.name)) << c.name;
}

TEST(PlanViewScanWindows, ShrinkingMovesGrazingCornersAlongTheirNearerEdge)
{
    // The scanner 1.5 m above a floor: corners beyond about 4.1 m are seen
    // at less than 0.35 rad.
    double scanToWorld[16], worldToScan[16];
    matIdentity(4, 4, scanToWorld);
    scanToWorld[11] = 1.5;
    matIdentity(4, 4, worldToScan);
    worldToScan[11] = -1.5;
    auto shrunk = [&](const std::vector<Vector3d>& corners, std::vector<Vector3d>& out) {
        PlanViewParameters request;
        request.planeNormal = Vector3f(0, 0, 1);
        for (const Vector3d& c : corners)
            request.outline.emplace_back(c, 0);
        PlanViewImageGenerator generator(request);
        std::list<IndexedPoint> outline;
        const bool used = generator.shrinkOutline(worldToScan, scanToWorld, nullptr, outline);
        out.clear();
        for (const IndexedPoint& p : outline)
            out.push_back(p.position);
        // The request's own outline stays as it was.
        EXPECT_EQ(corners.front().x, generator.parameters.outline.front().position.x);
        return used;
    };
    std::vector<Vector3d> out;
    ASSERT_TRUE(shrunk({ Vector3d(-2, -2, 0), Vector3d(10, -2, 0), Vector3d(10, 2, 0), Vector3d(-2, 2, 0) }, out));
    ASSERT_EQ(4u, out.size());
    const double reach = 1.5 / std::tan(0.35);
    const double along = 10 * reach / std::hypot(10.0, 2.0);
    EXPECT_NEAR(-2, out[0].x, 1e-9);
    EXPECT_NEAR(along, out[1].x, 1e-9);
    EXPECT_NEAR(-2, out[1].y, 1e-9);
    EXPECT_NEAR(along, out[2].x, 1e-9);
    EXPECT_NEAR(2, out[2].y, 1e-9);
    EXPECT_NEAR(-2, out[3].x, 1e-9);

    // Every corner grazing, the nearest among them moved, and an obtuse
    // corner: the scan is not used.
    EXPECT_FALSE(shrunk({ Vector3d(8, -1, 0), Vector3d(12, -1, 0), Vector3d(12, 1, 0), Vector3d(8, 1, 0) }, out));
}
