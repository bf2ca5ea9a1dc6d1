/*
 * Computes a scan from two functions instead of reading it from a file. The constructor samples
 * them pixel by pixel into the 16-bit line stores, while the point and range providers work the
 * ray out again on request in double precision. Both ways go through directionOf and rangeAlong
 * and so agree up to rounding and clamping. The free functions supply ranges for simple shapes,
 * with 0 for a miss throughout, so that nearestRange can combine them into a scene.
 */
#include "SceneScanFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace scenescan {

SceneScannerScan::SceneScannerScan(int columns, int rows, double s, RangeFunction r, IntensityFunction intensityOf)
    : step(s)
    , rangeOfRay(std::move(r))
{
    // The size has to be set before the loops, because directionOf reads width and height.
    width = columns;
    height = rows;
    hasIntensityFlag = 1;
    hasRangeFlag = 1;
    intensity.createRaw(columns, rows, 0);
    range.createRaw(columns, rows, 0);
    // Buffer for one column, since a line of the stores is a column of the image.
    std::vector<uint16_t> values(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        for (int row = 0; row < rows; ++row)
            values[size_t(row)] = static_cast<uint16_t>(std::clamp(intensityOf(c, row), 0, 65535));
        intensity.setLine(c, values.data());
        // The stores hold millimetres: 2.5 becomes 2500, and anything beyond 65.535 is held at
        // 65535.
        for (int row = 0; row < rows; ++row)
            values[size_t(row)] = static_cast<uint16_t>(std::clamp(rangeAlong(c, row) * 1000.0, 0.0, 65535.0));
        range.setLine(c, values.data());
    }
    // The casts turn members of this class into members of its base, so they may be called on a
    // SceneScannerScan alone.
    pointProvider = static_cast<PointProvider>(&SceneScannerScan::scenePoint);
    rangeProvider = static_cast<RangeProvider>(&SceneScannerScan::sceneRange);
    combinedMask.create("scene", DrawMask, columns, rows);
}

Vector3d SceneScannerScan::directionOf(double column, double row) const
{
    // For a width of 200, column 100 looks straight ahead and column 0 looks 100 steps to the
    // negative side.
    const double azimuth = (column - width / 2.0) * step;
    const double elevation = (height / 2.0 - row) * step;
    return Vector3d(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                    std::sin(elevation));
}

double SceneScannerScan::rangeAlong(double column, double row) const { return rangeOfRay(directionOf(column, row)); }

bool SceneScannerScan::scenePoint(float column, float row, Vector3f& out)
{
    const double r = rangeAlong(column, row);
    out = Vector3f(directionOf(column, row) * r);
    // A miss leaves the origin in out and answers false.
    return r > 0.0;
}

double SceneScannerScan::sceneRange(int column, int row) { return rangeAlong(column, row); }

double rangeToPlane(const Vector3d& direction, const Vector3d& normal, double distance)
{
    const double along = dot(direction, normal);
    if (std::fabs(along) < 1e-12)
        return 0.0;
    const double t = distance / along;
    return t > 0.0 ? t : 0.0;
}

// The direction must have length 1. For a centre at (5, 0, 0), radius 1 and a ray along +x, b is
// 5, c is 24 and the range is 5 - 1 = 4.
double rangeToSphere(const Vector3d& direction, const Vector3d& centre, double radius)
{
    const double b = dot(direction, centre);
    const double c = dot(centre, centre) - radius * radius;
    const double disc = b * b - c;
    if (disc < 0.0)
        return 0.0;
    const double t = b - std::sqrt(disc);
    return t > 0.0 ? t : 0.0;
}

double rangeToVerticalCylinder(const Vector3d& direction, double x, double y, double radius)
{
    // The squared horizontal length of the ray; near zero it runs parallel to the axis and counts
    // as a miss.
    const double a = direction.x * direction.x + direction.y * direction.y;
    if (a < 1e-12)
        return 0.0;
    const double b = direction.x * x + direction.y * y;
    const double c = x * x + y * y - radius * radius;
    const double disc = b * b - a * c;
    if (disc < 0.0)
        return 0.0;
    const double t = (b - std::sqrt(disc)) / a;
    return t > 0.0 ? t : 0.0;
}

double nearestRange(std::initializer_list<double> ranges)
{
    double best = 0.0;
    for (double r : ranges)
        if (r > 0.0 && (best == 0.0 || r < best))
            best = r;
    return best;
}

int checkerboardIntensity(int column, int row, int centreColumn, int centreRow, int halfSize, int background)
{
    if (std::abs(column - centreColumn) > halfSize || std::abs(row - centreRow) > halfSize)
        return background;
    // Equal answers mean the top-left or the bottom-right quadrant.
    return (column < centreColumn) == (row < centreRow) ? 40000 : 8000;
}

} // namespace scenescan
