// Volume clipping against a voxel box, point gathering and the tunnel
// profile grid.

#include "scanimage/PointGrid.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Row-major 4x4 matrix: a translation sits in elements 3, 7 and 11, as in the shifted matrices
// below.
const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A side of 1 with cells of 0.25 gives 4 cells, the extents that the pixel tests pass along.
VoxelGrid unitBox()
{
    VoxelGrid g;
    g.lower = Vector3f(0, 0, 0);
    g.upper = Vector3f(1, 1, 1);
    g.cellSize = 0.25f;
    return g;
}

// A set bit means kept. With no mask yet nothing counts as clipped, and asking does not create
// one. Takes row before column, unlike clipPixelToGrid.
bool clipped(CloudTestScan& scan, int row, int column)
{
    ImageMask* clip = findMaskWithoutCreating(scan, VolumeClipMask);
    return clip && !clip->testBit(row, column);
}

// Captures std::cout for its lifetime. The sink must be declared before the saved buffer, whose
// initialiser already uses it, and the destructor puts the old buffer back before the sink goes.
struct Quiet {
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

} // namespace

TEST(PointGrid, PixelClipIsByTruncatedCellIndex)
{
    struct Case {
        Vector3f p;
        bool kept;
    };
    // With cells of 0.25, -0.1 gives -0.4, cut to 0, and 1.0 gives 4, both kept. -0.3 gives -1.2,
    // cut to -1, and 1.3 gives 5.2, cut to 5, both clipped. 1e30 fits no int index and must still
    // end up clipped.
    const Case cases[] = {
        {Vector3f(0.5f, 0.5f, 0.5f), true},
        {Vector3f(-0.1f, 0.5f, 0.5f), true}, // less than a cell below: index 0
        {Vector3f(1.0f, 1.0f, 1.0f), true}, // index equals the extent
        {Vector3f(-0.3f, 0.5f, 0.5f), false},
        {Vector3f(0.5f, 1.3f, 0.5f), false},
        {Vector3f(1e30f, 0.5f, 0.5f), false},
    };
    CloudTestScan scan(6, 2);
    for (int k = 0; k < 6; ++k)
        scan.xyzLayer()[k] = cases[k].p;
    scan.invalidate(1, 0);
    for (int k = 0; k < 6; ++k)
        clipPixelToGrid(k, 0, unitBox(), scan, identity, 4, 4, 4);
    clipPixelToGrid(0, 1, unitBox(), scan, identity, 4, 4, 4); // invalid: clipped
    clipPixelToGrid(1, 1, unitBox(), scan, identity, 4, 4, 4); // point (0,0,0): kept
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(clipped(scan, 0, k), !cases[k].kept) << k;
    EXPECT_TRUE(clipped(scan, 1, 0));
    EXPECT_FALSE(clipped(scan, 1, 1));
}

TEST(PointGrid, GridClipLeavesInvalidPixelsAndSkipsSteps)
{
    Quiet quiet;
    CloudTestScan scan(4, 4);
    scan.setPoints([](int, int) { return Vector3f(5, 5, 5); });
    scan.invalidate(0, 0);
    // Moves 5 to 0.5, inside the box; under the identity, 5 would be cell 20, far outside.
    const double shift[16] = {1, 0, 0, -4.5, 0, 1, 0, -4.5, 0, 0, 1, -4.5, 0, 0, 0, 1};
    // Step 2 visits rows and columns 0 and 2 only. Unlike clipPixelToGrid, this leaves an invalid
    // pixel's bit as it was.
    clipScanToGrid(unitBox(), scan, identity, 2);
    EXPECT_FALSE(clipped(scan, 0, 0)); // invalid: untouched
    EXPECT_TRUE(clipped(scan, 0, 2));
    EXPECT_TRUE(clipped(scan, 2, 2));
    EXPECT_FALSE(clipped(scan, 1, 1)); // between the steps
    CloudTestScan moved(2, 2);
    moved.setPoints([](int, int) { return Vector3f(5, 5, 5); });
    clipScanToGrid(unitBox(), moved, shift, 1);
    EXPECT_FALSE(clipped(moved, 1, 1));
    EXPECT_NE(quiet.sink.str().find("maxAddress "), std::string::npos);
}

TEST(PointGrid, BoxClipAroundTheScannerTestsTheWindow)
{
    // A box around the scanner: the window is the whole image, whose last
    // column and row are the exclusive ends and so are clipped untested.
    CloudTestScan scan(5, 4);
    scan.setPoints([](int c, int) { return c == 2 ? Vector3f(0.1f, 0.1f, 0.1f) : Vector3f(9, 9, 9); });
    VoxelGrid box;
    box.lower = Vector3f(-1, -1, -1);
    box.upper = Vector3f(1, 1, 1);
    box.cellSize = 0.5f;
    clipScanToBox(box, scan, identity, Vector3f(), Vector3f());
    EXPECT_FALSE(clipped(scan, 1, 2));
    EXPECT_TRUE(clipped(scan, 1, 1));
    // Column 2 lies inside the box in every row, so only the untested last row explains this one
    // being clipped.
    EXPECT_TRUE(clipped(scan, 3, 2));
    EXPECT_TRUE(clipped(scan, 1, 4));
}

TEST(PointGrid, GatheringGrowsTheArrayAndProjects)
{
    CloudTestScan scan(3, 2);
    scan.setPoints([](int c, int r) { return Vector3f(float(c), float(r), 2); });
    scan.invalidate(1, 2);
    const double T1[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    std::vector<Vector3f> points;
    unsigned count = 0;
    gatherScanPoints(points, count, scan, T1, identity);
    // Six pixels less the invalid one. The count is the number of points filled in, while the
    // vector's size is the room set aside.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(points.size(), pointArrayGrowth);
    // Columns outer: (0,0), (0,1), (1,0), (1,1), (2,0).
    EXPECT_EQ(points[0].x, 0.0f);
    // Point (1,1) moved by 20 in y. The x of the first point is expected to be 0 rather than 10,
    // since the projection drops x and keeps the moved y and z.
    EXPECT_EQ(points[3].y, 21.0f);
    EXPECT_EQ(points[4].z, 32.0f);
    // The count is carried in, so a second scan is added after the first: 5 + 5.
    gatherScanPoints(points, count, scan, identity, identity);
    EXPECT_EQ(count, 10u);
}

TEST(PointGrid, ProfileRecordsAndGrid)
{
    Quiet quiet;
    CloudTestScan scan(2, 1);
    scan.setPoints([](int c, int) { return c == 0 ? Vector3f(0.55f, 0, 3) : Vector3f(1.2f, -2, 0); });
    scan.setIntensities([](int c, int) { return uint16_t(100 + c); });
    std::vector<Point4f> profile;
    unsigned count = 0;
    gatherProfilePoints(profile, count, 2, scan, identity, identity, 1);
    ASSERT_EQ(count, 2u);
    // Each record holds slice, radius, angle and intensity. At 2 slices a unit, 0.55 gives 1.1 and
    // so slice 1, and 1.2 gives 2.4 and so slice 2. The radius of (0, 3) in y and z is 3, and the
    // angle is atan2(y, z).
    EXPECT_EQ(profile[0].x, 1.0f);
    EXPECT_FLOAT_EQ(profile[0].y, 3.0f);
    EXPECT_FLOAT_EQ(profile[0].z, 0.0f);
    EXPECT_EQ(profile[1].x, 2.0f);
    EXPECT_FLOAT_EQ(profile[1].z, float(std::atan2(-2.0, 0.0)));
    EXPECT_EQ(profile[1].w, 101.0f);
    EXPECT_NE(quiet.sink.str().find("ascOut4....reallocating"), std::string::npos);

    // -pi lands in bin 0, +pi in the last bin of its slice (not past the
    // arrays), and out-of-range slices are dropped.
    const std::vector<Point4f> records = {Point4f(0, 1.5f, float(-M_PI), 7), Point4f(1, 2.5f, float(M_PI), 8),
                                          Point4f(2, 9, 0, 9), Point4f(-1, 9, 0, 9)};
    std::stringstream grid;
    writeProfileGrid(records, 4, 10.0f, 2, grid, 4);
    int bins = 0, slices = 0;
    ASSERT_TRUE(grid >> bins >> slices);
    EXPECT_EQ(bins, 1250);
    EXPECT_EQ(slices, 2);
    std::vector<float> radius, intensity, position;
    int bin;
    float pos, rad, inten;
    while (grid >> bin >> pos >> rad >> inten) {
        // Bins run fastest, so line i belongs to bin i % 1250 of slice i / 1250.
        EXPECT_EQ(bin, int(radius.size() % 1250));
        radius.push_back(rad);
        intensity.push_back(inten);
        position.push_back(pos);
    }
    ASSERT_EQ(radius.size(), 2500u);
    EXPECT_EQ(radius[0], 1.5f);
    EXPECT_EQ(intensity[0], 7.0f);
    // Slice 1, bin 1249: 1250 + 1249 = 2499. One bin further would lie past the end.
    EXPECT_EQ(radius[2499], 2.5f);
    EXPECT_EQ(position[1250], 5.0f);
    float others = 0;
    // The dropped records carry radius and intensity 9, so one stored in a wrong cell would make
    // this sum nonzero.
    for (size_t i = 1; i < 2499; ++i)
        others += radius[i] + intensity[i];
    EXPECT_EQ(others, 0.0f);

    std::stringstream empty;
    // No records still give the two header lines and a zero line for the single bin.
    writeProfileGrid({}, 0, 1.0f, 1, empty, 5000);
    EXPECT_EQ(empty.str(), "1\n1\n0 0 0 0\n");
}
