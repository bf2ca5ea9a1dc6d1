#include "math/VoxelGrid.h"

#include <cmath>
#include <limits>

VoxelGrid::VoxelGrid()
    : origin(0, 0, 0)
    , lower(0, 0, 0)
    , upper(0, 0, 0)
    , nx(0)
    , ny(0)
    , nz(0)
    , cellCount(0)
    , cellSize(0)
    , cellSizeSquared(0)
{
}

// The even cell count of one axis, or -1 when it is no count an int holds
// (an extent that is not a number, or far too many cells).
static int evenCellCount(float lo, float hi, float inverseCell)
{
    const float cells = std::ceil((hi - lo) * inverseCell);
    if (!(cells >= 0.0f) || cells >= static_cast<float>(std::numeric_limits<int>::max() - 1))
        return -1;
    int n = static_cast<int>(cells);
    if (n % 2 == 1)
        ++n;
    return n;
}

VoxelGrid VoxelGrid::define(const Vector3f& originIn, const Vector3f& min, const Vector3f& max, double cellSizeIn)
{
    const float c = static_cast<float>(cellSizeIn);
    cellSize = c;
    cellSizeSquared = c * c;
    origin = originIn;
    nx = ny = nz = 0;
    cellCount = 0;
    lower = upper = Vector3f(0, 0, 0);
    if (!(c > 0.0f) || !std::isfinite(c))
        return *this;
    const Vector3f grow(c, c, c);
    lower = min - grow;
    upper = max + grow;
    const float inv = 1.0f / c;
    const int x = evenCellCount(lower.x, upper.x, inv);
    const int y = evenCellCount(lower.y, upper.y, inv);
    const int z = evenCellCount(lower.z, upper.z, inv);
    // Cells are keyed by their index in the whole grid: the count of all of
    // them must be a number a long long holds, or keys of different cells
    // would collide.
    long long xy = 0, count = 0;
    if (x < 0 || y < 0 || z < 0 || __builtin_mul_overflow(static_cast<long long>(x), static_cast<long long>(y), &xy)
        || __builtin_mul_overflow(xy, static_cast<long long>(z), &count) || count > maxVoxelGridCells) {
        lower = upper = Vector3f(0, 0, 0);
        return *this;
    }
    nx = x;
    ny = y;
    nz = z;
    cellCount = count;
    return *this;
}
