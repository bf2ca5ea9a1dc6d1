#include "math/VoxelGrid.h"

#include <cmath>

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

static int evenCellCount(float lo, float hi, float inverseCell)
{
    int n = static_cast<int>(std::ceil((hi - lo) * inverseCell));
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
    const Vector3f grow(c, c, c);
    lower = min - grow;
    upper = max + grow;
    const float inv = 1.0f / c;
    nx = evenCellCount(lower.x, upper.x, inv);
    ny = evenCellCount(lower.y, upper.y, inv);
    nz = evenCellCount(lower.z, upper.z, inv);
    cellCount = nx * ny * nz;
    return *this;
}
