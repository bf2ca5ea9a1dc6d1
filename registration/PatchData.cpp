/*
 * Measures directions as angles and stores a patch's points and values in two parallel arrays with
 * the same index. The angle functions mark an unmeasurable direction with NoAngle, which callers
 * must test before doing arithmetic. The cell getters go through reachable, so a bad position or a
 * cleared patch gives a fallback value instead of a read outside the arrays.
 */
#include "registration/PatchData.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
constexpr double TwoPi = 2.0 * M_PI;
} // namespace

double azimuthOf(double x, double y)
{
    if (x == 0.0 && y == 0.0)
        return NoAngle;
    double a = std::atan2(x, y);
    if (a < 0.0)
        a += TwoPi;
    // atan2 of a tiny negative x rounds to 2 pi once shifted.
    return a < TwoPi ? a : 0.0;
}

double azimuthOf(double x, double y, double reference)
{
    const double a = azimuthOf(x, y);
    // Tested before the unwrapping, which would shift the marker by whole turns and make it look
    // like an angle.
    if (a == NoAngle)
        return NoAngle;
    // Counts the whole turns between a and the wanted range: for a = 6.2 and reference = 0.1 it is
    // 1, and the result is about -0.083.
    const double turns = std::floor((a - reference + M_PI) / TwoPi);
    return a - turns * TwoPi;
}

double polarOf(double x, double y, double z)
{
    const double norm = std::sqrt(x * x + y * y + z * z);
    if (norm == 0.0)
        return NoAngle;
    // Rounding can carry the quotient just past 1 or -1, where acos gives NaN.
    return std::acos(std::max(-1.0, std::min(1.0, z / norm)));
}

PatchData::PatchData(int columns_, int rows_)
    : columns(columns_)
    , rows(rows_)
{
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    points.assign(count, Vector3f(0.0f, 0.0f, 0.0f));
    values.assign(count, 0.0);
}

bool PatchData::contains(int column, int row) const
{
    return column >= 0 && row >= 0 && column < columns && row < rows;
}

bool PatchData::reachable(int column, int row) const
{
    const std::size_t index = static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * rows;
    // The array sizes are checked too, because clear empties the arrays but leaves columns and
    // rows as they were.
    return contains(column, row) && index < points.size() && index < values.size();
}

Vector3f PatchData::getPoint(int column, int row) const
{
    if (!reachable(column, row)) {
        std::cout << "PatchData: can not access data at position (" << column << "," << row
                  << ") because it is out of range" << std::endl;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return points[static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * rows];
}

double PatchData::getValue(int column, int row) const
{
    if (!reachable(column, row)) {
        std::cout << "PatchData: can not access data at position (" << column << "," << row
                  << ") because it is out of range" << std::endl;
        return -1.0;
    }
    return values[static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * rows];
}

void PatchData::getCell(int column, int row, Vector3f& point, double& value) const
{
    if (!reachable(column, row)) {
        point = getPoint(column, row);
        value = -1.0;
        return;
    }
    const std::size_t index = static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * rows;
    point = points[index];
    value = values[index];
}

void PatchData::clear()
{
    // Swapping with an empty temporary releases the memory; the vector's own clear would keep its
    // capacity.
    std::vector<Vector3f>().swap(points);
    std::vector<double>().swap(values);
}
