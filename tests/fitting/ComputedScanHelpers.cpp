/*
 * Derives beams, points and raw ranges from the subclass's rangeAt at each call, storing no image.
 * columnAt and rowAt invert direction to the nearest pixel, without limiting the result to the
 * image.
 */
#include "ComputedScan.h"

#include <algorithm>
#include <cmath>

namespace fittest {

ComputedScan::ComputedScan(int columnCount, int rowCount, double degrees)
    : columns(columnCount)
    , rows(rowCount)
    , degreesApart(degrees)
{
}

Vector3d ComputedScan::direction(int column, int row) const
{
    // With 100 columns half a degree apart, column 60 looks 5 degrees from the x axis.
    const double azimuth = (column - columns / 2) * degreesApart * M_PI / 180.0;
    const double elevation = (rows / 2 - row) * degreesApart * M_PI / 180.0;
    return Vector3d(
        std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth), std::sin(elevation));
}

int ComputedScan::columnAt(double azimuth) const
{
    return columns / 2 + static_cast<int>(std::lround(azimuth * 180.0 / M_PI / degreesApart));
}

int ComputedScan::rowAt(double elevation) const
{
    return rows / 2 - static_cast<int>(std::lround(elevation * 180.0 / M_PI / degreesApart));
}

bool ComputedScan::isPixelValid(int row, int column) const
{
    // The bounds are tested first, so rangeAt is not asked about pixels outside the image.
    return row >= 0 && row < rows && column >= 0 && column < columns && rangeAt(column, row) > 0.0;
}

double ComputedScan::getRange(int column, int row)
{
    ++rangeReads;
    return rangeAt(column, row);
}

bool ComputedScan::getPoint(int column, int row, Vector3d& out)
{
    ++pointReads;
    const double range = rangeAt(column, row);
    // A beam that meets nothing gives the origin and false.
    out = direction(column, row) * std::max(0.0, range);
    return range > 0.0;
}

bool ComputedScan::getPoint(int column, int row, Vector3f& out)
{
    Vector3d p;
    const bool valid = getPoint(column, row, p);
    out = Vector3f(float(p.x), float(p.y), float(p.z));
    return valid;
}

uint16_t ComputedScan::getRangeRaw(int column, int row)
{
    // A range of 2.5 becomes 2500; from 65.535 up the value stays at 65535 instead of wrapping.
    return uint16_t(std::clamp(1000.0 * rangeAt(column, row), 0.0, 65535.0));
}

} // namespace fittest
