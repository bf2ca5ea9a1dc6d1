/*
 * Tests the points of a scan against a voxel grid or box, and gathers them into arrays, a profile
 * table or counts per cell. The clipping functions transform each point by T into the grid's frame
 * and call volumeClipPixel for pixels that fall outside. The gathering functions pass points
 * through T1 and then T2 and append them to growing arrays whose used length is a separate count.
 * writeProfileGrid takes the records that gatherProfilePoints makes, so the two must agree on the
 * meaning of their four components.
 */
#include "scanimage/PointGrid.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "scanimage/Frustum.h"
#include "scanimage/ScanBox.h"
#include "scanimage/ScanImage.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// T (x, y, z, 1) as four components.
void apply4(const double* T, double x, double y, double z, double w, double out[4])
{
    // T is stored row by row, so T[4 * k + 3] is the translation of component k.
    for (int k = 0; k < 4; ++k)
        out[k] = T[4 * k] * x + T[4 * k + 1] * y + T[4 * k + 2] * z + T[4 * k + 3] * w;
}

// Whether the point lies in the grid, by its truncated cell index. The test
// stays in floating point so that a point far outside cannot overflow an int.
bool insideGrid(const VoxelGrid& grid, const Vector3f& p, float ex, float ey, float ez)
{
    // ex, ey and ez are the grid's size in cells, from extentOf. A NaN coordinate fails the
    // comparisons and counts as outside.
    const float ix = std::trunc((p.x - grid.lower.x) / grid.cellSize);
    const float iy = std::trunc((p.y - grid.lower.y) / grid.cellSize);
    const float iz = std::trunc((p.z - grid.lower.z) / grid.cellSize);
    return ix >= 0 && iy >= 0 && iz >= 0 && ix <= ex && iy <= ey && iz <= ez;
}

// In cells, not in length: a side of 5 with cells of 0.5 gives 10.
Vector3f extentOf(const VoxelGrid& grid) { return (grid.upper - grid.lower) / grid.cellSize; }

template <class T> void storeGrowing(std::vector<T>& array, unsigned& count, const T& value, const T& blank)
{
    // Grows by a block at a time, filled with blank, so the array's size is its room and only the
    // first count elements are real.
    if (count >= array.size())
        array.resize(static_cast<size_t>(count) + pointArrayGrowth, blank);
    array[count++] = value;
}
} // namespace

// A pixel that is not valid is clipped as well, without computing its point.
void clipPixelToGrid(int column, int row, const VoxelGrid& grid, ScanImage& scan, const double* T, float ex,
                     float ey, float ez)
{
    if (scan.isPixelValid(row, column)) {
        Vector3f p;
        scan.computePoint(column, row, p);
        if (insideGrid(grid, transformPoint(p, T), ex, ey, ez))
            return;
    }
    scan.volumeClipPixel(row, column);
}

void clipScanToGrid(const VoxelGrid& grid, ScanImage& scan, const double* T, int step)
{
    const Vector3f e = extentOf(grid);
    std::cout << "maxAddress " << e << '\n'
              << "vol->maxCorner " << grid.upper << '\n'
              << "vol->minCorner " << grid.lower << '\n';
    // A step of 0 would never end the loops. With a step above 1, the pixels in between are not
    // tested and stay as they are.
    step = std::max(step, 1);
    const int W = scan.getWidth(), H = scan.getHeight();
    for (int column = 0; column < W; column += step)
        for (int row = 0; row < H; row += step) {
            if (!scan.isPixelValid(row, column))
                continue;
            Vector3f p;
            scan.computePoint(column, row, p);
            if (!insideGrid(grid, transformPoint(p, T), e.x, e.y, e.z))
                scan.volumeClipPixel(row, column);
        }
}

// Saves work by projecting the grid's box into the scan: pixels outside the resulting window are
// clipped without computing their points, and those inside are tested one by one, as the window is
// only a rectangle around the box.
void clipScanToBox(const VoxelGrid& grid, ScanImage& scan, const double* T, const Vector3f&, const Vector3f&)
{
    const Vector3f e = extentOf(grid);
    const int W = scan.getWidth(), H = scan.getHeight();
    auto clipColumn = [&](int column) {
        for (int row = 0; row < H; ++row)
            scan.volumeClipPixel(row, column);
    };

    double M[16];
    // The box corners are in the grid's frame, so the inverse of T is needed to bring them to the
    // scanner.
    if (!minv(4, T, M)) {
        // No way into the scanner frame: test every pixel.
        for (int column = 0; column < W; ++column)
            for (int row = 0; row < H; ++row)
                clipPixelToGrid(column, row, grid, scan, T, e.x, e.y, e.z);
        return;
    }
    Frustum frustum;
    setBoxCorners(frustum, grid);
    ScanWindow w;
    double minDist = 100000, maxDist = 0;
    getScanWindowOfBox(frustum, M, &scan, w, minDist, maxDist);

    const int minY = std::clamp(w.partialMinY, 0, H);
    // Clamped from minY upwards, so the three loops of windowColumn visit each row exactly once
    // even when the window is empty or outside the image.
    const int maxY = std::clamp(w.partialMaxY, minY, H);
    auto windowColumn = [&](int column) {
        for (int row = 0; row < minY; ++row)
            scan.volumeClipPixel(row, column);
        for (int row = minY; row < maxY; ++row)
            clipPixelToGrid(column, row, grid, scan, T, e.x, e.y, e.z);
        for (int row = maxY; row < H; ++row)
            scan.volumeClipPixel(row, column);
    };
    const int minX = std::clamp(w.partialMinX, 0, W);
    const int maxX = std::clamp(w.partialMaxX, 0, W);
    if (!w.crossesStartLine) {
        for (int column = 0; column < W; ++column) {
            if (column >= minX && column < maxX)
                windowColumn(column);
            else
                clipColumn(column);
        }
    } else {
        // The window wraps around the first column, so it is the two ends of the image: with 1000
        // columns, minX 900 and maxX 50, columns 0 to 49 and 900 to 999 are tested and the rest
        // clipped.
        for (int column = 0; column < W; ++column) {
            if (column < maxX || column >= minX)
                windowColumn(column);
            else
                clipColumn(column);
        }
    }
}

void gatherScanPoints(std::vector<Vector3f>& points, unsigned& count, ScanImage& scan, const double* T1,
                      const double* T2)
{
    const int W = scan.getWidth(), H = scan.getHeight();
    for (int column = 0; column < W; ++column)
        for (int row = 0; row < H; ++row) {
            if (!scan.isPixelValid(row, column))
                continue;
            Vector3f p;
            if (!scan.getPoint(column, row, p))
                continue;
            double a[4], b[4];
            apply4(T1, p.x, p.y, p.z, 1, a);
            // Passing 0 for x flattens the point onto the plane x = 0 of T1's frame before T2
            // places it.
            apply4(T2, 0, a[1], a[2], a[3], b);
            storeGrowing(points, count, Vector3f(float(b[0]), float(b[1]), float(b[2])), Vector3f());
        }
}

void gatherProfilePoints(std::vector<Point4f>& profile, unsigned& count, int scale, ScanImage& scan,
                         const double* T1, const double* T2, int step)
{
    step = std::max(step, 1);
    const int W = scan.getWidth(), H = scan.getHeight();
    for (int row = 0; row < H; row += step)
        for (int column = 0; column < W; column += step) {
            if (!scan.isPixelValid(row, column))
                continue;
            Vector3f p;
            if (!scan.getPoint(column, row, p))
                continue;
            double a[4], b[4];
            apply4(T1, p.x, p.y, p.z, 1, a);
            apply4(T2, a[0], a[1], a[2], a[3], b);
            // The record is slice number, distance from the x axis, angle about it, and intensity.
            // With scale 10, b = (2.75, 3, 4) gives slice 27, radius 5 and an angle of about 0.64
            // radians, measured from +z towards +y.
            const Point4f record(std::trunc(float(scale * b[0])), float(std::sqrt(b[1] * b[1] + b[2] * b[2])),
                                 float(std::atan2(b[1], b[2])), float(scan.getIntensity(column, row)));
            if (count >= profile.size())
                std::cout << "ascOut4....reallocating\n";
            storeGrowing(profile, count, record, Point4f());
        }
}

void writeProfileGrid(const std::vector<Point4f>& profile, int count, float length, int slices, std::ostream& out,
                      int divisor)
{
    // Angular bins per full turn: a divisor of 10 gives 500, one above 5000 gives none. The two
    // header lines are written even for an empty table.
    const int bins = divisor > 0 ? 5000 / divisor : 0;
    out << bins << '\n' << slices << '\n';
    if (bins <= 0 || slices <= 0)
        return;
    const size_t cells = static_cast<size_t>(bins) * static_cast<size_t>(slices);
    std::vector<float> radius(cells, 0.0f), intensity(cells, 0.0f);
    // The array may end in blank records from growing, so count limits the loop, and the array's
    // size limits count.
    const int n = std::min<long long>(std::max(count, 0), static_cast<long long>(profile.size()));
    for (int k = 0; k < n; ++k) {
        const Point4f& r = profile[static_cast<size_t>(k)];
        // Checked as a float first, because converting a value outside the range of int is
        // undefined.
        if (!(r.x > -1 && r.x < slices)) // also drops NaN
            continue;
        const int s = static_cast<int>(r.x);
        if (s < 0 || s >= slices || !std::isfinite(r.z))
            continue;
        // +pi would land one past the last bin of the slice.
        const int bin = std::clamp(static_cast<int>((r.z + M_PI) * bins / (2 * M_PI)), 0, bins - 1);
        // Bins vary fastest: with 500 bins, angle 0 is bin 250, and in slice 2 that is cell 1250.
        // When several records fall in one cell, the last one stays; cells without a record are
        // written as zeros.
        const size_t cell = static_cast<size_t>(bin) + static_cast<size_t>(bins) * static_cast<size_t>(s);
        radius[cell] = r.y;
        intensity[cell] = r.w;
    }
    // Each line holds bin, distance along the axis, radius and intensity. For cell 1250 with
    // length 20 and 10 slices, these start with 250 and 2 * 2 = 4.
    for (size_t i = 0; i < cells; ++i)
        out << i % size_t(bins) << ' ' << length / slices * float(i / size_t(bins)) << ' ' << radius[i] << ' '
            << intensity[i] << '\n';
}

// Clips every pixel without a point inside lower..upper, bounds included, and returns how many
// points remain. The counts are added to those already in cells, so one map can collect several
// scans.
long long markScanCells(std::map<long long, int>& cells, const VoxelGrid& grid, ScanImage& scan, const double* T,
                        const Vector3f& lower, const Vector3f& upper)
{
    long long counted = 0;
    const int W = scan.getWidth(), H = scan.getHeight();
    // Without usable cells the clipping and the returned count still work; only the map is left
    // alone.
    const bool hasCells = grid.cellCount > 0 && grid.cellSize > 0;
    for (int column = 0; column < W; ++column)
        for (int row = 0; row < H; ++row) {
            Vector3f p;
            // The point as the views draw it.
            bool inside = scan.isPixelValid(row, column) && scan.getPoint(column, row, p);
            if (inside) {
                p = transformPoint(p, T);
                inside = p.x >= lower.x && p.y >= lower.y && p.z >= lower.z && p.x <= upper.x && p.y <= upper.y
                    && p.z <= upper.z;
            }
            if (!inside) {
                scan.volumeClipPixel(row, column);
                continue;
            }
            ++counted;
            if (!hasCells)
                continue;
            // A point on the upper face would index one past the end: at 5.0 with ten cells of 0.5
            // from 0, index 10 becomes 9. Since lower and upper are given apart from the grid,
            // points beyond it also go to its edge cells.
            const long long ix = std::clamp<long long>((long long)((p.x - grid.lower.x) / grid.cellSize), 0, grid.nx - 1);
            const long long iy = std::clamp<long long>((long long)((p.y - grid.lower.y) / grid.cellSize), 0, grid.ny - 1);
            const long long iz = std::clamp<long long>((long long)((p.z - grid.lower.z) / grid.cellSize), 0, grid.nz - 1);
            // x varies fastest, then y: with nx 10 and ny 20, cell (3, 2, 1) has key 3 + 10 * (2 +
            // 20) = 223. A key not seen before starts at 0.
            ++cells[ix + grid.nx * (iy + grid.ny * iz)];
        }
    return counted;
}
