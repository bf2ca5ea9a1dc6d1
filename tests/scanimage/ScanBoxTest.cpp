// The scan window of a box: boxes in front of, behind, straddling, above and
// around the scanner, and the polygon and inside tests it rests on.

#include "scanimage/ScanBox.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace scanboxtest {

namespace {

// Sixteen values in rows of four, with the translation in the last column: the straddling test's
// shift matrix has its 2 at index 3 and moves a box by +2 in x.
const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

VoxelGrid boxGrid(Vector3f lo, Vector3f hi)
{
    VoxelGrid g;
    g.lower = lo;
    g.upper = hi;
    g.cellSize = 0.1f;
    return g;
}

// A full-turn scan of 10000 rows per turn (so the edge samples and the
// corners use the same rows) with 1000 azimuth records.
struct Scanner : CloudTestScan {
    // The base holds a single pixel. The fake sizes give the window its limits, columns 0 to 999
    // and rows 0 to 4999, and 5000 rows of 0.036 degrees span the 180 degrees from straight up to
    // straight down.
    Scanner()
        : CloudTestScan(1, 1)
    {
        fakeWidth = 1000;
        fakeHeight = 5000;
        spanDegrees = 360;
        rowStepDegrees = 0.036;
        azimuthRecords = 1000;
    }
    // Radians per column: (S + 180) / (2 * half) degrees.
    double columnStep() const { return (360.0 + 180) / 1000 * M_PI / 180; }
    // Negative angles are lifted by a full turn before dividing by 0.54 degrees per column: (-0.5,
    // -3) gives -170.5, then 189.5 degrees, so column 350.
    int columnOf(double x, double y) const
    {
        const double a = std::atan2(x, y); // from +y towards +x
        return int((a >= 0 ? a : 2 * M_PI + a) / columnStep());
    }
    // Rows count down from the zenith, so a higher point has a smaller row. (1, 3, 0.5) lies about
    // 8.98 degrees above the horizon, which gives 81.02 / 0.036, row 2250.
    int rowOf(double x, double y, double z) const
    {
        return int((M_PI / 2 - std::atan2(z, std::hypot(x, y))) / (0.036 * M_PI / 180));
    }
};

struct Window {
    ScanWindow w;
    double minDist = 100000, maxDist = 0;
};

// The corners must be set before the window is asked for. The distances go in holding the defaults
// of Window and come back through the same variables.
Window windowOf(Scanner& scan, Vector3f lo, Vector3f hi, const double* M = identity)
{
    Frustum f;
    setBoxCorners(f, boxGrid(lo, hi));
    Window out;
    getScanWindowOfBox(f, M, &scan, out.w, out.minDist, out.maxDist);
    return out;
}

} // namespace

TEST(ScanBox, PolygonTestByEvenOddRule)
{
    List<IndexedPoint> square;
    EXPECT_EQ(pointInPolygonXY(square, Vector3d(0, 0, 0)), 0);
    IndexedPoint p[4] = {IndexedPoint(Vector3d(-1, -1, 0), 0), IndexedPoint(Vector3d(1, -1, 0), 0),
                         IndexedPoint(Vector3d(1, 1, 0), 0), IndexedPoint(Vector3d(-1, 1, 0), 0)};
    for (auto& q : p)
        square.addTail(&q);
    // The z of 5 shows that only x and y count.
    EXPECT_EQ(pointInPolygonXY(square, Vector3d(0, 0, 5)), 1);
    EXPECT_EQ(pointInPolygonXY(square, Vector3d(2, 0, 0)), 0);
    EXPECT_EQ(pointInPolygonXY(square, Vector3d(0, 1.5, 0)), 0);
}

TEST(ScanBox, FacesPointInwardAndAFacePointIsOutside)
{
    Frustum f;
    setBoxCorners(f, boxGrid(Vector3f(0, 0, 0), Vector3f(2, 3, 4)));
    EXPECT_TRUE(isPointInsideFrustum(f.faces, 1, 1, 1));
    // x = 0 lies exactly on the lower face and z = 4 below exactly on the upper one; both count as
    // outside, so the inside test is strict at either end.
    EXPECT_FALSE(isPointInsideFrustum(f.faces, 0, 1, 1));
    EXPECT_FALSE(isPointInsideFrustum(f.faces, 1, 1, 4));
    EXPECT_FALSE(isPointInsideFrustum(f.faces, 3, 1, 1));
    for (const FrustumFace& face : f.faces) {
        EXPECT_NEAR(length(face.normal), 1.0, 1e-12);
        EXPECT_EQ(face.cornerRefs.size(), 4u);
    }
    EXPECT_EQ(f.faces[0].normal.x, -1.0); // face 0 is x = upper
    std::ostringstream sink;
    // printFrustum writes to std::cout, so its buffer is swapped for the sink. It has to be put
    // back before sink goes out of scope, or std::cout would be left with a dangling buffer.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    printFrustum(f, false);
    std::cout.rdbuf(old);
    int lines = 0;
    for (char c : sink.str())
        lines += c == '\n';
    EXPECT_EQ(lines, 18 + 6 * 4);
}

TEST(ScanBox, BoxInFrontGivesItsOwnColumnsAndRows)
{
    Scanner scan;
    const Window r = windowOf(scan, Vector3f(1, 3, -0.5f), Vector3f(2, 4, 0.5f));
    EXPECT_FALSE(r.w.originWithinVolume);
    EXPECT_FALSE(r.w.zPiercesFrustum);
    EXPECT_FALSE(r.w.crossesStartLine);
    // Diagonally opposite corners bound the azimuth: (1, 4) at 14.0 degrees gives column 25, (2,
    // 3) at 33.7 degrees column 62.
    EXPECT_EQ(r.w.partialMinX, scan.columnOf(1, 4));
    EXPECT_EQ(r.w.partialMaxX, scan.columnOf(2, 3));
    // The edge nearest the z axis looks steepest, so (1, 3) sets both row limits: 2250 for its top
    // and 2749 for its bottom.
    EXPECT_EQ(r.w.partialMinY, scan.rowOf(1, 3, 0.5));
    EXPECT_EQ(r.w.partialMaxY, scan.rowOf(1, 3, -0.5));
    // Distances run to corners, not to the closest point of a face: (1, 3, 0) would be nearer than
    // the corner at 3.20.
    EXPECT_NEAR(r.minDist, std::sqrt(1 + 9 + 0.25), 1e-6);
    EXPECT_NEAR(r.maxDist, std::sqrt(4 + 16 + 0.25), 1e-6);
}

TEST(ScanBox, BoxBehindTheScannerDoesNotCrossTheStartLine)
{
    Scanner scan;
    const Window r = windowOf(scan, Vector3f(-0.5f, -4, -0.5f), Vector3f(0.5f, -3, 0.5f));
    EXPECT_FALSE(r.w.crossesStartLine);
    EXPECT_FALSE(r.w.zPiercesFrustum);
    // Behind the scanner the azimuth grows towards -x, so the +x corner gives the smaller column,
    // 315 against 350.
    EXPECT_EQ(r.w.partialMinX, scan.columnOf(0.5, -3));
    EXPECT_EQ(r.w.partialMaxX, scan.columnOf(-0.5, -3));
    EXPECT_LT(r.w.partialMinX, r.w.partialMaxX);
}

TEST(ScanBox, BoxStraddlingTheStartDirectionWraps)
{
    Scanner scan;
    const Window r = windowOf(scan, Vector3f(-0.5f, 3, -0.5f), Vector3f(0.5f, 4, 0.5f));
    EXPECT_TRUE(r.w.crossesStartLine);
    // A minimum above the maximum marks a window that runs past the end of the turn and on from
    // column 0. Here its right edge is (0.5, 3) at 9.5 degrees, column 17.
    EXPECT_GT(r.w.partialMinX, r.w.partialMaxX);
    EXPECT_EQ(r.w.partialMaxX, scan.columnOf(0.5, 3));
    // The same box seen through a transform that moves it in front.
    const double shift[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Window moved = windowOf(scan, Vector3f(-0.5f, 3, -0.5f), Vector3f(0.5f, 4, 0.5f), shift);
    EXPECT_FALSE(moved.w.crossesStartLine);
    // After the shift x runs from 1.5 to 2.5, so the leftmost corner is (1.5, 4) at 20.6 degrees,
    // column 38.
    EXPECT_EQ(moved.w.partialMinX, scan.columnOf(1.5, 4));
}

TEST(ScanBox, BoxAroundOrAboveTheScannerGivesTheWholeImage)
{
    Scanner scan;
    const Window around = windowOf(scan, Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    EXPECT_TRUE(around.w.originWithinVolume);
    const Window above = windowOf(scan, Vector3f(-1, -1, 2), Vector3f(1, 1, 3));
    EXPECT_FALSE(above.w.originWithinVolume);
    // The z axis passes through this box, so it is seen at every azimuth and its corners alone
    // cannot bound the columns.
    EXPECT_TRUE(above.w.zPiercesFrustum);
    for (const Window* r : {&around, &above}) {
        EXPECT_EQ(r->w.partialMinX, 0);
        EXPECT_EQ(r->w.partialMaxX, 999);
        EXPECT_EQ(r->w.partialMinY, 0);
        EXPECT_EQ(r->w.partialMaxY, 4999);
        EXPECT_FALSE(r->w.crossesStartLine);
    }
    // Again the nearest corner counts, at 2.45, although the face point straight above the scanner
    // is only 2 away.
    EXPECT_NEAR(above.minDist, std::sqrt(1 + 1 + 4.0), 1e-6);
}

TEST(ScanBox, NullScanLeavesOutputsAlone)
{
    Frustum f;
    setBoxCorners(f, boxGrid(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    ScanWindow w;
    w.partialMinX = 7;
    double lo = 5, hi = 6;
    // The values set beforehand act as markers: with a null scan they must come back unchanged.
    getScanWindowOfBox(f, identity, nullptr, w, lo, hi);
    EXPECT_EQ(w.partialMinX, 7);
    EXPECT_EQ(lo, 5);
}

TEST(ScanBox, NarrowScanMapsBackAzimuthsIntoTheSecondHalfImage)
{
    // 90 degree scan with 1000 records: the first half-image covers 0 to 90
    // degrees, the second half-image looks the other way (180 to 270).
    Scanner scan;
    // columnStep() has 360 degrees built in, so columnOf() does not fit this scan and the checks
    // below use column limits instead.
    scan.spanDegrees = 90;
    auto at = [](double degrees, double r) {
        const double a = degrees * M_PI / 180;
        return Vector3f(float(r * std::sin(a)), float(r * std::cos(a)), 0);
    };
    // The box is axis-aligned around four points of the sector, so it covers somewhat more azimuth
    // than asked: 200 to 210 degrees becomes about 197 to 215.
    auto boxBetween = [&](double a0, double a1) {
        const Vector3f p = at(a0, 5), q = at(a1, 5), s = at(a0, 6), t = at(a1, 6);
        return windowOf(scan,
                        Vector3f(std::min({p.x, q.x, s.x, t.x}), std::min({p.y, q.y, s.y, t.y}), -0.5f),
                        Vector3f(std::max({p.x, q.x, s.x, t.x}), std::max({p.y, q.y, s.y, t.y}), 0.5f));
    };
    const Window back = boxBetween(200, 210);
    EXPECT_FALSE(back.w.crossesStartLine);
    EXPECT_GE(back.w.partialMinX, 500);
    EXPECT_LE(back.w.partialMaxX, 999);
    EXPECT_LT(back.w.partialMinX, back.w.partialMaxX);
    const Window side = boxBetween(120, 130);
    // This box spans about 116 to 135 degrees, which neither half-image covers, so both limits
    // collapse onto 499, the last column of the first half.
    EXPECT_EQ(side.w.partialMinX, 499);
    EXPECT_EQ(side.w.partialMaxX, 499);
    const Window front = boxBetween(30, 40);
    EXPECT_GT(front.w.partialMinX, 0);
    EXPECT_LT(front.w.partialMaxX, 499);
}

} // namespace scanboxtest
