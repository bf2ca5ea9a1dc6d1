// A scan area read a run of a column's rows at a time (its columnAt) gives
// a fit the points it gives read pixel by pixel (its pointAt alone), bit
// for bit: the whole scan, a window of it, its last column, a scan of one
// row or one column, a window reaching past the scan's edges, pixels
// without a point, and points no fit can use (not a number, infinite).
#include "fitting/ScanAreaPixels.h"
#include "fitting/ScanPointReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The point of a pixel of a scan of width x height: a wall 3 m ahead with a
// post 1 m ahead over some columns (a jump the mixed-pixel test sees), a
// hole of pixels without a point, and (unusable) a few points that are not
// numbers or infinite.
bool scanPoint(int width, int height, bool unusable, int column, int row, Vector3d& p)
{
    if (column < 0 || row < 0 || column >= width || row >= height)
        return false;
    if ((column * 7 + row * 3) % 23 == 0)
        return false;
    const double azimuth = (column - width / 2) * 0.002, elevation = (row - height / 2) * 0.002;
    const double range = column % 17 < 4 ? 1.0 + 0.001 * row : 3.0 + 0.0005 * column;
    p = Vector3d(std::cos(elevation) * std::sin(azimuth), std::cos(elevation) * std::cos(azimuth),
            std::sin(elevation))
        * range;
    if (unusable && (column * 5 + row) % 41 == 0)
        p.x = (row % 2) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    return true;
}

ScanArea areaOf(int width, int height, bool unusable, int column0, int row0, int column1, int row1, bool byColumn)
{
    ScanArea area;
    area.pointAt = [=](int column, int row, Vector3d& p) {
        return scanPoint(width, height, unusable, column, row, p);
    };
    if (byColumn)
        area.columnAt = [=](int column, const int* rows, int count, Vector3d* points, char* has) {
            for (int k = 0; k < count; ++k) {
                // Garbage where there is no point: the reader must not use it.
                points[k] = Vector3d(99, 99, 99);
                has[k] = scanPoint(width, height, unusable, column, rows[k], points[k]) ? 1 : 0;
            }
        };
    area.width = width;
    area.height = height;
    area.at = Vector3d(1.5, -2.0, 0.25);
    area.x = Vector3d(0, 1, 0);
    area.y = Vector3d(-1, 0, 0);
    area.z = Vector3d(0, 0, 1);
    area.column0 = column0;
    area.row0 = row0;
    area.column1 = column1;
    area.row1 = row1;
    return area;
}

bool sameBits(const std::vector<Vector3d>& a, const std::vector<Vector3d>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3d)) == 0);
}

} // namespace

TEST(ScanAreaPixels, ReadByColumnAreThePixelsPointsBitForBit)
{
    struct Case {
        std::string name;
        int width, height, column0, row0, column1, row1;
        bool unusable;
    };
    const std::vector<Case> cases = {
        { "whole scan", 90, 70, 0, 0, 90, 70, false },
        { "a window", 90, 70, 13, 21, 57, 44, false },
        { "the last column", 90, 70, 89, 0, 90, 70, false },
        { "the last row", 90, 70, 0, 69, 90, 70, false },
        { "one row", 120, 1, 0, 0, 120, 1, false },
        { "one column", 1, 80, 0, 0, 1, 80, false },
        { "one pixel", 1, 1, 0, 0, 1, 1, false },
        { "past the edges", 40, 30, -9, -5, 47, 38, false },
        { "empty window", 40, 30, 20, 10, 20, 25, false },
        { "unusable points", 60, 50, 0, 0, 60, 50, true },
    };
    const std::vector<std::pair<Vector3d, Vector3d>> boxes = {
        { Vector3d(-100, -100, -100), Vector3d(100, 100, 100) },
        { Vector3d(-0.5, -1.0, -0.2), Vector3d(0.5, 2.0, 0.2) },
        { Vector3d(1.0, -3.0, 0.2), Vector3d(2.0, -1.0, 0.3) },
        { Vector3d(5, 5, 5), Vector3d(6, 6, 6) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanPointReader byPixel({ areaOf(c.width, c.height, c.unusable, c.column0, c.row0, c.column1, c.row1, false) });
        ScanPointReader byColumn({ areaOf(c.width, c.height, c.unusable, c.column0, c.row0, c.column1, c.row1, true) });
        for (const auto& [low, high] : boxes) {
            const std::vector<Vector3d> expected = byPixel(low, high), read = byColumn(low, high);
            EXPECT_TRUE(sameBits(read, expected)) << read.size() << " points against " << expected.size();
            EXPECT_TRUE(sameBits(byColumn.mixedIn(low, high), byPixel.mixedIn(low, high)));
        }
    }
}

TEST(ScanAreaPixels, RowsOutsideTheScanHaveNone)
{
    const ScanArea area = areaOf(10, 8, false, 0, 0, 10, 8, true);
    const int rows[] = { -3, 0, 7, 8, 100, 3 };
    constexpr int count = int(sizeof rows / sizeof rows[0]);
    for (const int column : { -1, 0, 9, 10 }) {
        Vector3d points[count];
        char has[count];
        scanareapixels::columnPoints(area, column, rows, count, points, has);
        for (int k = 0; k < count; ++k) {
            Vector3d expected;
            const bool hasOne = scanPoint(10, 8, false, column, rows[k], expected);
            EXPECT_EQ(has[k] != 0, hasOne) << column << ", " << rows[k];
            if (!hasOne)
                expected = Vector3d();
            EXPECT_EQ(std::memcmp(&points[k], &expected, sizeof expected), 0) << column << ", " << rows[k];
        }
    }
}
