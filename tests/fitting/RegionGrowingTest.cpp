// Region growing over a synthetic range image: a tilted plane on the left, a
// vertical cylinder on the right, an edge column between them.

#include "fitting/RegionGrowing.h"
#include "fitting/ModelFit.h"
#include "fitting/RegionGrowingInstall.h"
#include "scanimage/EdgeExtraction.h"
#include "scanimage/XYZim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr int W = 120;
constexpr int H = 60;
constexpr int EdgeColumn = 60;
constexpr double CylinderX = 0.9;
constexpr double CylinderZ = 2.5;
// Has to exceed the largest horizontal offset in the scene. Columns 60 to 119 lie at x = 0.60 to
// 1.19, at most 0.30 from CylinderX, so the square root in Scene stays real.
constexpr double CylinderRadius = 0.35;

// Written as 0.1 x + 0.05 y - z + 2 = 0, this gives the normal direction (0.1, 0.05, -1) that the
// plane test compares with.
double planeZ(double x, double y) { return 2.0 + 0.1 * x + 0.05 * y; }

// Image, edge map and label map share one row-major layout of W * H entries, and growing writes
// its labels into ids. Requests on one Scene therefore see the regions left by earlier ones.
struct Scene {
    XYZim image;
    std::vector<std::uint8_t> edges;
    std::vector<int> ids;
    ModelFit settings;

    Scene()
        : edges(W * H, 0)
        , ids(W * H, -1)
    {
        image.allocateImage(W, H, false, false, true);
        Vector3f* xyz = image.xyzLayer();
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) {
                const double x = c * 0.01, y = r * 0.01;
                double z = planeZ(x, y);
                if (c >= EdgeColumn) {
                    const double dx = x - CylinderX;
                    // The minus sign picks the half of the cylinder with the smaller z. At column
                    // 90, dx is 0 and z is 2.5 - 0.35 = 2.15.
                    z = CylinderZ - std::sqrt(CylinderRadius * CylinderRadius - dx * dx);
                }
                xyz[r * W + c] = Vector3f(float(x), float(y), float(z));
            }
        }
        // The marked column already holds cylinder points, since the test above is c >=
        // EdgeColumn. It separates the surfaces in the edge map, but its points do fit the
        // cylinder.
        for (int r = 0; r < H; ++r)
            edges[r * W + EdgeColumn] = 1;
    }

    // Packs the two requests into the flag array, plane first and cylinder second, and passes
    // coordinates as row before column.
    int grow(int row0, int column0, int row1, int column1, int id, SegmentedRegion& region, bool plane, bool cylinder)
    {
        const char flags[2] = { char(plane), char(cylinder) };
        return growRegionFromLine(
            &image, edges.data(), ids.data(), row0, column0, row1, column1, id, region, flags, settings);
    }
};

TEST(RegionGrowingTest, PlaneAndCylinderSideBySideStayOnTheirSurfaces)
{
    Scene scene;
    SegmentedRegion plane;
    ASSERT_EQ(scene.grow(20, 10, 30, 25, 0, plane, true, false), RegionGrowMade);
    EXPECT_EQ(plane.kind, SegmentedRegion::KindPlane);
    ASSERT_FALSE(plane.pixels.empty());
    for (const PixelPos& p : plane.pixels)
        ASSERT_LT(p.column, EdgeColumn);
    // The whole plane part except row 0 and column 0 (never grown into).
    EXPECT_EQ(int(plane.pixels.size()), (EdgeColumn - 1) * (H - 1));
    EXPECT_EQ(plane.minRow, 1);
    EXPECT_EQ(plane.minColumn, 1);
    EXPECT_EQ(plane.maxRow, H - 1);
    EXPECT_EQ(plane.maxColumn, EdgeColumn - 1);

    // The fitted plane: n . x + d = 0 through the surface, and the stored
    // PlaneCore in its own form n . x = distance.
    const Vector3d n = plane.plane.normal;
    EXPECT_NEAR(length(n), 1.0, 1e-9);
    // A plane has two unit normals, so the absolute value accepts either direction.
    EXPECT_NEAR(std::fabs(dot(n, unit(Vector3d(0.1, 0.05, -1.0)))), 1.0, 1e-5);
    for (const Vector3d& p : { Vector3d(0.1, 0.1, planeZ(0.1, 0.1)), Vector3d(0.5, 0.4, planeZ(0.5, 0.4)) }) {
        // The offset is the negated distance, so the same point must give zero in one form and the
        // distance in the other.
        EXPECT_NEAR(dot(n, p) + plane.planeOffset(), 0.0, 1e-4);
        EXPECT_NEAR(dot(n, p), plane.plane.distance, 1e-4);
    }
    // The label map has to agree with the region's pixel list, not just the list with itself.
    for (int r = 1; r < H; ++r)
        for (int c = 1; c < EdgeColumn; ++c)
            ASSERT_EQ(scene.ids[r * W + c], 0);

    SegmentedRegion cylinder;
    // The line runs from column 80 to 100, across the cylinder's axis at column 90. The plane's
    // labels are still in place, so this also tests growing next to an existing region.
    ASSERT_EQ(scene.grow(30, 80, 30, 100, 1, cylinder, false, true), RegionGrowMade);
    EXPECT_EQ(cylinder.kind, SegmentedRegion::KindCylinder);
    ASSERT_FALSE(cylinder.pixels.empty());
    for (const PixelPos& p : cylinder.pixels) {
        // The final growth may cross the edge column, never into the plane.
        ASSERT_GE(p.column, EdgeColumn);
        ASSERT_EQ(scene.ids[p.row * W + p.column], 1);
    }
    // Only the final 3D growth may take edge pixels: the edge column joins
    // the cylinder, while the dilation and the first growth stopped before it.
    int onEdge = 0;
    for (const PixelPos& p : cylinder.pixels)
        onEdge += p.column == EdgeColumn;
    // Row 0 is left out here as well, which makes 59 edge pixels rather than 60.
    EXPECT_EQ(onEdge, H - 1);
    EXPECT_NEAR(cylinder.cylinder.radius, CylinderRadius, 1e-3);
    // Either end may come out as the start, hence the absolute value below. Only x and z of the
    // start are compared, because its position along the axis is arbitrary.
    const Vector3d axis = unit(cylinder.cylinder.axisEnd - cylinder.cylinder.axisStart);
    EXPECT_NEAR(std::fabs(axis.y), 1.0, 1e-4);
    EXPECT_NEAR(cylinder.cylinder.axisStart.x, CylinderX, 1e-3);
    EXPECT_NEAR(cylinder.cylinder.axisStart.z, CylinderZ, 1e-3);
    // The plane region is untouched by the second request.
    EXPECT_EQ(scene.ids[30 * W + 30], 0);
}

TEST(RegionGrowingTest, LinesTouchingEdgesOrRegionsAreRejected)
{
    Scene scene;
    scene.ids[10 * W + 40] = 7; // a pixel of another region
    scene.edges[20 * W + 20] = 1; // a stray edge pixel on the diagonal below
    struct Case {
        int row0, column0, row1, column1;
        int expected;
    };
    // The line that succeeds comes last, because it writes label 3 into the map. The rejected
    // lines before it meet nothing but the single pixel of region 7.
    const Case cases[] = {
        { 5, 40, 10, 40, RegionGrowLineRejected }, // end in a region
        { 5, EdgeColumn, 5, 50, RegionGrowLineRejected }, // end on an edge
        { 15, 15, 25, 25, RegionGrowLineRejected }, // diagonal through the edge pixel
        { 20, 10, 20, 30, RegionGrowMade }, // same row as its ends: not tested
    };
    for (const Case& c : cases) {
        SegmentedRegion region;
        // Taken afresh for each case, so that a rejected line can be shown to leave every label as
        // it was.
        std::vector<int> before = scene.ids;
        const int result = scene.grow(c.row0, c.column0, c.row1, c.column1, 3, region, true, false);
        EXPECT_EQ(result, c.expected) << c.row0 << "," << c.column0 << " - " << c.row1 << "," << c.column1;
        if (result != RegionGrowMade) {
            // A kind of 0 stands for a region without a model.
            EXPECT_EQ(region.kind, 0);
            EXPECT_TRUE(region.pixels.empty());
            EXPECT_EQ(scene.ids, before);
        }
    }
}

TEST(RegionGrowingTest, PatchThatNeverMeetsABorderGivesNoModel)
{
    Scene scene;
    // The line below is the one that succeeds in the first test. Only the edge map differs, so the
    // missing border alone accounts for the changed result.
    std::fill(scene.edges.begin(), scene.edges.end(), 0);
    SegmentedRegion region;
    EXPECT_EQ(scene.grow(20, 10, 30, 25, 0, region, true, false), RegionGrowNoModel);
    EXPECT_EQ(region.kind, 0);
    EXPECT_TRUE(region.pixels.empty());
    // Labels set while the patch was growing must be gone again once no model results.
    for (int id : scene.ids)
        ASSERT_EQ(id, -1);
}

TEST(RegionGrowingTest, BadArgumentsFailCleanly)
{
    Scene scene;
    SegmentedRegion region;
    // A non-zero kind is planted so that the check after the failed call proves the region is
    // reset, not merely left alone.
    region.kind = 2;
    const char flags[2] = { 1, 0 };
    EXPECT_EQ(
        growRegionFromLine(nullptr, scene.edges.data(), scene.ids.data(), 1, 1, 2, 2, 0, region, flags, scene.settings),
        RegionGrowFailed);
    EXPECT_EQ(region.kind, 0);
    // This image never had allocateImage called on it, so it has no points to look up.
    XYZim empty;
    EXPECT_EQ(
        growRegionFromLine(&empty, scene.edges.data(), scene.ids.data(), 1, 1, 2, 2, 0, region, flags, scene.settings),
        RegionGrowFailed);
    // Line ends far outside the image are clamped to (0, 0) and (20, 119),
    // not used as indices; the clamped line then crosses the edge column.
    EXPECT_EQ(scene.grow(-50, -50, 20, 1000, 0, region, true, false), RegionGrowLineRejected);
}

TEST(RegionGrowingTest, RasterLineYieldsTheLongerExtentPlusOne)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    // The cases cover a shallow line, a steep one running backwards, a single pixel and a
    // horizontal line.
    for (const Case& c : { Case { 0, 0, 7, 3 }, Case { 5, 9, 1, 0 }, Case { 3, 3, 3, 3 }, Case { 0, 4, 9, 4 } }) {
        PointQueue q;
        // Takes x before y, the reverse of the row-then-column order that growing uses; x ends up
        // in column and y in row.
        rasterLine(c.x0, c.y0, c.x1, c.y1, q);
        // From (5, 9) to (1, 0) the extents are 4 and 9, which gives 10 pixels. A line whose ends
        // coincide still gives 1.
        const int longer = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
        ASSERT_EQ(q.count(), longer + 1);
        PixelPos p, previous;
        // The queue hands pixels back in the order they were put in, so the first one must be the
        // line's start.
        ASSERT_TRUE(q.pop(p));
        EXPECT_EQ(p.column, c.x0);
        EXPECT_EQ(p.row, c.y0);
        previous = p;
        while (q.pop(p)) {
            // 8-connected steps.
            EXPECT_LE(std::abs(p.column - previous.column), 1);
            EXPECT_LE(std::abs(p.row - previous.row), 1);
            previous = p;
        }
        // When the loop has emptied the queue, previous holds the last pixel. For the single-pixel
        // line the loop never runs and it is still the first.
        EXPECT_EQ(previous.column, c.x1);
        EXPECT_EQ(previous.row, c.y1);
    }
}

TEST(RegionGrowingTest, GeometryHelpers)
{
    const Vector3d a(0, 0, 0), b(2, 0, 0);
    EXPECT_DOUBLE_EQ(distanceToSegment(a, b, Vector3d(1, 3, 0)), 3.0);
    // The nearest point is the start, with offsets 3 and 4, so the distance is 5. Beyond the end
    // the offsets are 5 - 2 = 3 and 4, with the same result.
    EXPECT_DOUBLE_EQ(distanceToSegment(a, b, Vector3d(-3, 4, 0)), 5.0); // before the start
    EXPECT_DOUBLE_EQ(distanceToSegment(a, b, Vector3d(5, 4, 0)), 5.0); // beyond the end
    // A segment this short gives no usable direction, so the distance to its end point is
    // expected.
    EXPECT_DOUBLE_EQ(distanceToSegment(a, Vector3d(1e-8, 0, 0), Vector3d(0, 2, 0)), 2.0); // degenerate
    // A zero vector has no direction; the angle is defined as 0 instead of coming out as a NaN.
    EXPECT_DOUBLE_EQ(vectorAngle(Vector3d(), Vector3d(1, 0, 0)), 0.0);
    // The lengths differ on purpose: the angle must not depend on them.
    EXPECT_DOUBLE_EQ(vectorAngle(Vector3d(1, 0, 0), Vector3d(-2, 0, 0)), M_PI);
    EXPECT_NEAR(vectorAngle(Vector3d(1, 0, 0), Vector3d(1, 1, 0)), M_PI / 4, 1e-12);
    // The corners run counter-clockwise seen from +z, so the normal points towards +z.
    const Vector3d n = triangleNormal(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    EXPECT_NEAR(n.z, 1.0, 1e-12);

    CylinderAxis axis;
    axis.start = Vector3d(0, 0, 0);
    axis.end = Vector3d(0, 0, 1);
    axis.radius = 0.5;
    const Vector3d plainNormal(0, 0, 1);
    // Plane z = 2: n . x - 2 = 0.
    EXPECT_TRUE(fitsRegionModel(Vector3d(4, 4, 2.004), true, false, plainNormal, -2.0, axis, 0.005));
    // The two heights are 0.004 and 0.006 from the plane, on either side of the 0.005 tolerance.
    EXPECT_FALSE(fitsRegionModel(Vector3d(4, 4, 2.006), true, false, plainNormal, -2.0, axis, 0.005));
    // The point lies exactly on the plane, yet with neither model enabled nothing fits.
    EXPECT_FALSE(fitsRegionModel(Vector3d(4, 4, 2.0), false, false, plainNormal, -2.0, axis, 0.005));
    EXPECT_TRUE(fitsRegionModel(Vector3d(0.503, 0, 0.5), false, true, plainNormal, -2.0, axis, 0.005));
    // The measure is the distance from the cylinder's surface: 0.503 is 0.003 away from radius 0.5
    // and fits, 0.51 is 0.01 away and does not.
    EXPECT_FALSE(fitsRegionModel(Vector3d(0.51, 0, 0.5), false, true, plainNormal, -2.0, axis, 0.005));
}

TEST(RegionGrowingTest, SetPlaneConvertsToTheStoredForm)
{
    SegmentedRegion region;
    // The plane z = 3 given as n . x + d = 0.
    region.setPlane(Vector3d(0, 0, 1), -3.0);
    // Moving d to the other side flips its sign, so -3 is stored as the distance 3, and
    // planeOffset() gives -3 back.
    EXPECT_DOUBLE_EQ(region.plane.distance, 3.0);
    EXPECT_DOUBLE_EQ(region.planeOffset(), -3.0);
    region.setCylinder(Vector3d(1, 0, 0), Vector3d(1, 0, 2), 0.25);
    EXPECT_DOUBLE_EQ(region.cylinder.radius, 0.25);
    // The ends are 2 apart along z, so a value of 1 shows that the direction is normalised.
    EXPECT_DOUBLE_EQ(region.cylinder.direction.z, 1.0);
}

// A scan whose pixel lookups run out of memory part-way through the growing.
class ExhaustingImage : public XYZim {
public:
    // The number of lookups that still succeed. It starts at 0, so a test must set it before
    // growing or the first lookup throws.
    int budget = 0;
    // Overriding one getPoint hides the base class's other overloads, which the using-declaration
    // below brings back.
    bool getPoint(int column, int row, Vector3d& out) override
    {
        // The count drops before the test, so a budget of 2000 lets 2000 lookups through and the
        // next one throws, as does every later one.
        if (--budget < 0)
            throw std::bad_alloc();
        return XYZim::getPoint(column, row, out);
    }
    using XYZim::getPoint;
};

// Lives at namespace scope because the callback gets only a text and a number, with no argument
// through which to pass a counter.
int messages = 0;
int countMessage(const char*, int)
{
    ++messages;
    return 0;
}

TEST(RegionGrowingTest, MemoryExhaustionIsReportedNotThrown)
{
    Scene scene;
    ExhaustingImage image;
    image.assignFrom(scene.image);
    image.budget = 2000;
    // The callback is shared by the whole program. It is put back before the checks, so a failing
    // one cannot leave countMessage installed.
    const ModelFitMessageFunction saved = modelFitMessageCallback;
    setModelFitMessageCallback(countMessage);
    messages = 0;
    SegmentedRegion region;
    const char flags[2] = { 1, 0 };
    int result = 0;
    // Growing is expected to catch bad_alloc itself, so the assignment completes and result holds
    // a return code.
    EXPECT_NO_THROW(result = growRegionFromLine(&image, scene.edges.data(), scene.ids.data(), 20, 10, 30, 25, 0, region,
                        flags, scene.settings));
    setModelFitMessageCallback(saved);
    EXPECT_EQ(result, RegionGrowFailed);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(region.kind, 0);
    EXPECT_TRUE(region.pixels.empty());
    // The failure strikes part-way through, so labels already written have to be taken back.
    for (int id : scene.ids)
        ASSERT_EQ(id, -1);
}

// Leaves the tolerance as it is and returns 0.
int acceptTolerance(double&) { return 0; }

TEST(RegionGrowingTest, InstalledHooksFillTheEdgeExtractionRegion)
{
    EdgeExtractionHooks saved = getEdgeExtractionHooks();
    EdgeExtractionHooks withPrompt;
    // Set before installing, to show that installRegionGrowing adds its two hooks without dropping
    // a prompt that is already there.
    withPrompt.tolerancePrompt = acceptTolerance;
    setEdgeExtractionHooks(withPrompt);
    installRegionGrowing();
    const EdgeExtractionHooks& hooks = getEdgeExtractionHooks();
    EXPECT_EQ(hooks.growRegionInBox, &growRegionInBoxHook);
    EXPECT_EQ(hooks.growAndFit, &growAndFitHook);
    EXPECT_EQ(hooks.tolerancePrompt, &acceptTolerance);
    // The hooks are global too, so they are restored before the rest of the test, which calls the
    // hook functions directly.
    setEdgeExtractionHooks(saved);

    Scene scene;
    EdgeRegion region;
    EdgeFitSelection selection;
    selection.plane = true;
    // Seen over this test, the hook returns 1 for a region made, -1 for a rejected line and 0 when
    // no model results.
    ASSERT_EQ(growRegionInBoxHook(&scene.image, scene.edges.data(), scene.ids.data(), 20, 10, 30, 25, 0, region,
                  &selection, scene.settings),
        1);
    EXPECT_EQ(region.kind, EdgeRegion::KindPlane);
    EXPECT_EQ(int(region.pixels.size()), (EdgeColumn - 1) * (H - 1));
    EXPECT_EQ(region.bounds[0], 1);
    EXPECT_EQ(region.bounds[3], EdgeColumn - 1);
    // The extraction keeps planes as n . x = distance.
    const Vector3d p(0.3, 0.2, planeZ(0.3, 0.2));
    EXPECT_NEAR(dot(region.getPlane().normal, p), region.getPlane().distance, 1e-4);

    // Running the final stage again with the region's own plane keeps it.
    const std::size_t before = region.pixels.size();
    // The plane goes in as normal and distance, not as the offset form that growing uses, and
    // nothing but the region's own pixels should come out.
    growAndFitHook(scene.ids.data(), region, 0, &scene.image, region.getPlane().normal, region.getPlane().distance);
    EXPECT_EQ(region.pixels.size(), before);
    EXPECT_NEAR(dot(region.getPlane().normal, p), region.getPlane().distance, 1e-4);

    // A rejected line and a request for no model.
    EdgeRegion other;
    // The line starts on the cylinder but ends on the edge column, which is enough to reject it.
    EXPECT_EQ(growRegionInBoxHook(&scene.image, scene.edges.data(), scene.ids.data(), 5, 70, 5, EdgeColumn, 1, other,
                  &selection, scene.settings),
        -1);
    // A null selection asks for neither plane nor cylinder, so even a good line ends without a
    // model.
    EXPECT_EQ(growRegionInBoxHook(&scene.image, scene.edges.data(), scene.ids.data(), 30, 80, 30, 100, 1, other,
                  nullptr, scene.settings),
        0);
}

TEST(RegionGrowingTest, RegrowingWithTheTrueModelWinsBackErasedPixels)
{
    Scene scene;
    SegmentedRegion region;
    ASSERT_EQ(scene.grow(20, 10, 30, 25, 0, region, true, false), RegionGrowMade);
    const std::size_t full = region.pixels.size();
    // Forget the pixels of rows 40 and below, as if the region had stopped
    // there.
    std::vector<PixelPos> kept;
    // Pixel list, label map and maxRow are cut back together, so the region looks like one that
    // really ended at row 39.
    for (const PixelPos& p : region.pixels) {
        if (p.row < 40)
            kept.push_back(p);
        else
            scene.ids[p.row * W + p.column] = -1;
    }
    region.pixels = kept;
    region.maxRow = 39;
    // No edge map is passed here, so only the model and the existing labels can hold the growth
    // back.
    ASSERT_EQ(regrowRegion(&scene.image, scene.ids.data(), 0, region, scene.settings), RegionGrowMade);
    EXPECT_EQ(region.pixels.size(), full);
    EXPECT_EQ(region.maxRow, H - 1);
    EXPECT_EQ(scene.ids[50 * W + 30], 0);
    // This pixel lies on the cylinder. It has to stay free although no edge column was there to
    // stop the plane.
    EXPECT_EQ(scene.ids[50 * W + 70], -1);
}

} // namespace
