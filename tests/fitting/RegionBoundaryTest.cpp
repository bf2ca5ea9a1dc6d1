// Outline tracing of label-map regions, contour simplification and the
// projection of outlines onto the region's plane.

#include "fitting/RegionBoundary.h"
#include "fitting/ContourOptimiser.h"
#include "fitting/SegmentedRegion.h"
#include "math/Random.h"
#include "scanimage/XYZim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// An image whose pixel (c, r) sees the point (c, r, 10) of the plane z = 10.
struct LabelledImage {
    // The label map and the point layer are both row-major with w entries per row. A label of -1
    // means the pixel belongs to no region.
    int w, h;
    XYZim image;
    std::vector<int> ids;

    LabelledImage(int width, int height)
        : w(width)
        , h(height)
        , ids(width * height, -1)
    {
        // The layer has to be allocated before the loop writes through xyzLayer(). The column
        // becomes x and the row becomes y: row 2, column 5 is stored at 2 * w + 5 as (5, 2, 10).
        image.allocateImage(w, h, false, false, true);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                image.xyzLayer()[r * w + c] = Vector3f(float(c), float(r), 10.0f);
    }
    // Both end rows and end columns are included. A later call overwrites an earlier one, so
    // filling with -1 cuts a hole into a block.
    void fill(int row0, int column0, int row1, int column1, int id)
    {
        for (int r = row0; r <= row1; ++r)
            for (int c = column0; c <= column1; ++c)
                ids[r * w + c] = id;
    }
};

TEST(RegionBoundaryTest, SinglePixelAndTinyImagesHaveNoOutline)
{
    LabelledImage scene(8, 8);
    scene.fill(3, 3, 3, 3, 0);
    RegionBoundary boundary;
    // A leftover point is planted so that the empty outline below proves that trace clears old
    // contents even when it finds nothing to follow.
    boundary.pixelOutline.emplace_back(1.0, 1.0);
    boundary.trace(scene.ids.data(), 0, 0, 7, 7, 0, &scene.image);
    EXPECT_TRUE(boundary.pixelOutline.empty());
    EXPECT_TRUE(boundary.planeOutline.empty());

    // An image one column wide leaves no room for a walk around the pixels, although all eight of
    // them are labelled.
    LabelledImage thin(1, 8);
    thin.fill(0, 0, 7, 0, 0);
    boundary.trace(thin.ids.data(), 0, 0, 7, 0, 0, &thin.image);
    EXPECT_TRUE(boundary.pixelOutline.empty());
}

TEST(RegionBoundaryTest, BlockOutlinesAreClosedAroundThePixels)
{
    struct Case {
        int row0, column0, row1, column1;
    };
    // Interior blocks, and blocks touching the image's first and last rows
    // and columns, where the step directions are forced inside.
    for (const Case& c :
        { Case { 3, 3, 4, 4 }, Case { 2, 3, 6, 8 }, Case { 0, 0, 1, 1 }, Case { 8, 8, 9, 9 }, Case { 0, 2, 9, 5 } }) {
        LabelledImage scene(10, 10);
        scene.fill(c.row0, c.column0, c.row1, c.column1, 4);
        RegionBoundary boundary;
        boundary.trace(scene.ids.data(), c.row0, c.column0, c.row1, c.column1, 4, &scene.image);
        const auto& outline = boundary.pixelOutline;
        // A failed assertion stops here, since the walk below is meaningless on an outline without
        // points.
        ASSERT_GE(outline.size(), 4u);
        // Every point lies on the block's rectangle, within half a pixel, and
        // consecutive points (the last to the first included) are at most one
        // pixel apart: a closed walk.
        std::set<std::pair<double, double>> distinct;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const auto& p = outline[i];
            // The modulo pairs the last point with the first, which is what tests closure.
            const auto& q = outline[(i + 1) % outline.size()];
            EXPECT_GE(p.first, c.row0);
            // Points are (row, column), and a pixel covers the span from its index to index + 1.
            // Rows 3 to 4 therefore give outline rows between 3 and 5.
            EXPECT_LE(p.first, c.row1 + 1);
            EXPECT_GE(p.second, c.column0);
            EXPECT_LE(p.second, c.column1 + 1);
            // The limit admits a diagonal step, length about 1.41, but not a skipped pixel, length
            // 2.
            EXPECT_LE(std::hypot(p.first - q.first, p.second - q.second), 1.5);
            distinct.insert(p);
        }
        EXPECT_EQ(distinct.size(), outline.size()) << "no point visited twice";
    }
}

// Distance from a point to the closed polygon.
double distanceToPolygon(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    // Takes the smallest distance over all edges, including the closing one. For the edge (0,
    // 0)-(0, 10) and the point (3, 14), t is 1.4, is clamped to 1, and the distance is that to the
    // end point, 5. An edge of zero length uses t = 0, and an empty polygon returns 1e30.
    double best = 1e30;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        const double ex = b.first - a.first, ey = b.second - a.second;
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0 ? ((x - a.first) * ex + (y - a.second) * ey) / len2 : 0.0;
        t = std::max(0.0, std::min(1.0, t));
        best = std::min(best, std::hypot(x - a.first - t * ex, y - a.second - t * ey));
    }
    return best;
}

TEST(RegionBoundaryTest, SquareWithANotchSimplifiesToItsCorners)
{
    // A 20 x 20 square with a 6-wide, 8-deep notch cut into its top side.
    LabelledImage scene(40, 40);
    scene.fill(10, 10, 29, 29, 2);
    // Rows 10 to 17 and columns 17 to 22 are cleared, so the notch's outline runs along row 18 and
    // columns 17 and 23, one past the last cleared pixel.
    scene.fill(10, 17, 17, 22, -1);
    SegmentedRegion region;
    // No growing runs in this test, so bounds, kind and plane are filled in by hand; the bounds
    // are inclusive.
    region.minRow = 10;
    region.minColumn = 10;
    region.maxRow = 29;
    region.maxColumn = 29;
    region.kind = SegmentedRegion::KindPlane;
    // With normal (0, 0, 1) and offset -10, n . x + d = 0 gives z = 10, the plane of the scene's
    // points.
    region.setPlane(Vector3d(0, 0, 1), -10.0);

    for (unsigned seed : { 1u, 7u, 12345u }) {
        // Seeding makes each pass repeatable, and the same eight corners are required for every
        // seed.
        orvSrand(seed);
        RegionBoundary& boundary = region.boundary;
        boundary.trace(scene.ids.data(), 10, 10, 29, 29, 2, &scene.image);
        // This must be a copy: extractBoundary replaces the contents of the same pixelOutline, and
        // the dense outline is still needed for the distance check at the end.
        const auto traced = boundary.pixelOutline;
        ASSERT_GT(traced.size(), 50u);
        region.extractBoundary(scene.ids.data(), 2, &scene.image);
        const auto& polygon = boundary.pixelOutline;
        ASSERT_FALSE(polygon.empty());
        // The eight corners of the outline, each exactly once.
        const std::pair<double, double> corners[8]
            = { { 10, 10 }, { 10, 17 }, { 18, 17 }, { 18, 23 }, { 10, 23 }, { 10, 30 }, { 30, 30 }, { 30, 10 } };
        ASSERT_EQ(polygon.size(), 8u) << "seed " << seed;
        for (const auto& corner : corners) {
            // With exactly eight vertices and corners at least 6 apart, one vertex near each
            // corner leaves no vertex to spare and no corner shared.
            int near = 0;
            for (const auto& v : polygon)
                if (std::hypot(v.first - corner.first, v.second - corner.second) < 0.5)
                    ++near;
            EXPECT_EQ(near, 1) << "seed " << seed << " corner " << corner.first << "," << corner.second;
        }
        for (const auto& v : polygon)
            EXPECT_LT(distanceToPolygon(traced, v.first, v.second), 1.0) << "seed " << seed;

        // Projected onto z = 10: the plane outline has one point per vertex.
        ASSERT_EQ(boundary.planeOutline.size(), polygon.size());
    }
}

TEST(RegionBoundaryTest, ProjectionKeepsLengthsOnThePlane)
{
    LabelledImage scene(12, 12);
    RegionBoundary boundary;
    // Outline points in pixel coordinates; beyond the image they clamp.
    boundary.pixelOutline = { { 1.0, 1.0 }, { 1.0, 5.0 }, { 4.5, 5.9 }, { 30.0, -3.0 } };
    // Only the frame-independent part is checked afterwards, because the origin and the axes
    // within the plane may be chosen freely.
    boundary.projectToPlane(&scene.image, Vector3d(0, 0, 1), -10.0);
    EXPECT_NEAR(boundary.origin.z, 10.0, 1e-12);
    ASSERT_EQ(boundary.planeOutline.size(), 4u);
    // Outline pairs are (row, column) while these points are (column, row, 10). The pair (4.5,
    // 5.9) is cut down to row 4, column 5, giving (5, 4, 10); (30, -3) clamps to row 11, column 0,
    // giving (0, 11, 10).
    const Vector3d expected[4] = { Vector3d(1, 1, 10), Vector3d(5, 1, 10), Vector3d(5, 4, 10), Vector3d(0, 11, 10) };
    for (int i = 0; i < 4; ++i) {
        // Comparing the distances of all pairs tests the projection without knowing the axes.
        for (int j = i + 1; j < 4; ++j) {
            const auto& a = boundary.planeOutline[i];
            const auto& b = boundary.planeOutline[j];
            EXPECT_NEAR(std::hypot(a.first - b.first, a.second - b.second), length(expected[i] - expected[j]), 1e-4);
        }
    }
}

TEST(RegionBoundaryTest, PlaneFrameIsOrthonormalForEveryNormal)
{
    LabelledImage scene(4, 4);
    // The list holds normals along an axis, in both directions, and normals with equal or opposite
    // components. For these, a second vector made by swapping components can end up parallel to
    // the normal: (1, -1, 0) swapped is its own negative.
    for (const Vector3d& n :
        { Vector3d(0, 0, 1), Vector3d(0, 0, -1), Vector3d(1, 0, 0), unit(Vector3d(1, 1, 0)), unit(Vector3d(1, -1, 0)),
            unit(Vector3d(1, 1, 1)), unit(Vector3d(-2, -2, 1)), unit(Vector3d(0.3, -0.2, 0.9)) }) {
        RegionBoundary boundary;
        // The outline is empty, so this call shows that the axes are set even when there is
        // nothing to project.
        boundary.projectToPlane(&scene.image, n, -3.0);
        EXPECT_NEAR(length(boundary.uAxis), 1.0, 1e-12) << n.x << "," << n.y << "," << n.z;
        EXPECT_NEAR(length(boundary.vAxis), 1.0, 1e-12);
        EXPECT_NEAR(dot(boundary.uAxis, n), 0.0, 1e-12);
        EXPECT_NEAR(dot(boundary.vAxis, n), 0.0, 1e-12);
        EXPECT_NEAR(dot(boundary.uAxis, boundary.vAxis), 0.0, 1e-12);
    }
}

TEST(ContourOptimiserTest, ProjectionParameterAndTurnCosine)
{
    // The arguments are the point, then the two segment ends. The result is the position of the
    // perpendicular foot along the segment, clamped to 0 and 1: x = 2.5 on a length of 10 gives
    // 0.25, and x = -4 gives 0. A parameter of exactly 0 comes back as 0.5 instead.
    EXPECT_DOUBLE_EQ(contourProjection(0, 5, 0, 0, 10, 0), 0.5); // exactly at the first end
    EXPECT_DOUBLE_EQ(contourProjection(3, 1, 2, 2, 2, 2), 0.5); // zero-length segment, t = 0
    EXPECT_DOUBLE_EQ(contourProjection(-4, 1, 0, 0, 10, 0), 0.0);
    EXPECT_DOUBLE_EQ(contourProjection(14, 1, 0, 0, 10, 0), 1.0);
    EXPECT_DOUBLE_EQ(contourProjection(2.5, 1, 0, 0, 10, 0), 0.25);
    // The cosine is taken between the step into the middle point and the step out of it: 1 for
    // straight on, 0 for a right angle, -1 for turning back. A step of zero length has no
    // direction and yields -2, a value no cosine can take.
    EXPECT_DOUBLE_EQ(turnCosine(0, 0, 1, 0, 2, 0), 1.0);
    EXPECT_DOUBLE_EQ(turnCosine(0, 0, 1, 0, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(turnCosine(0, 0, 1, 0, 0, 0), -1.0);
    EXPECT_DOUBLE_EQ(turnCosine(0, 0, 0, 0, 1, 1), -2.0);
}

TEST(ContourOptimiserTest, SmallOutlines)
{
    std::vector<std::pair<double, double>> out;
    EXPECT_FALSE(optimiseContour({ { 1.0, 2.0 } }, 0, 4, out));
    EXPECT_TRUE(out.empty());

    // Two points: two vertices at their midpoint, and the polygon is valid.
    std::vector<ContourDataPoint> points(2);
    points[0].x = 0;
    points[0].y = 0;
    points[1].x = 4;
    points[1].y = 2;
    ContourPolygon polygon;
    polygon.build(points);
    ASSERT_EQ(polygon.vertices.size(), 2u);
    // Both vertices sit at ((0 + 4) / 2, (0 + 2) / 2) = (2, 1).
    for (const auto& v : polygon.vertices) {
        EXPECT_DOUBLE_EQ(v.second->x, 2.0);
        EXPECT_DOUBLE_EQ(v.second->y, 1.0);
    }
    EXPECT_TRUE(polygon.isValid());
    ContourOptimiser optimiser(polygon, points);
    optimiser.setCosts(0.0001, 0.01);
    // The edge is still owned by the polygon's container; the raw pointer is only lent for the
    // call.
    EXPECT_EQ(optimiser.tryCollapse(polygon.edges.begin()->second.get(), 4), 3);
}

TEST(ContourOptimiserTest, CollapseRemovesAVertexOnAStraightRun)
{
    // Points along a square's outline, dense enough that the middle vertices
    // of each side are worth removing.
    std::vector<std::pair<double, double>> outline;
    // Each of the four loops stops one short of the next corner, which the following loop adds.
    // The closed outline thus has 40 points and no duplicates.
    for (int i = 0; i < 10; ++i)
        outline.emplace_back(0.0, double(i));
    for (int i = 0; i < 10; ++i)
        outline.emplace_back(double(i), 10.0);
    for (int i = 10; i > 0; --i)
        outline.emplace_back(10.0, double(i));
    for (int i = 10; i > 0; --i)
        outline.emplace_back(double(i), 0.0);
    orvSrand(3);
    std::vector<std::pair<double, double>> out;
    ASSERT_TRUE(optimiseContour(outline, 0, 4, out));
    // The exact vertex count is left open: four corners are the least a square needs, and up to
    // four extra vertices are accepted.
    EXPECT_GE(out.size(), 4u);
    EXPECT_LE(out.size(), 8u);
    // Measuring from the true corners to the polygon catches a result that cuts a corner off,
    // which a check of the polygon's own vertices would not show.
    for (const auto& corner :
        { std::make_pair(0.0, 0.0), std::make_pair(0.0, 10.0), std::make_pair(10.0, 10.0), std::make_pair(10.0, 0.0) })
        EXPECT_LT(distanceToPolygon(out, corner.first, corner.second), 1.0);
}

} // namespace
