#pragma once
// A box divided into cubic cells, as the point thinning and the clash volumes
// use it.

#include "math/Vector3.h"

// The most cells a grid may have: their keys (x + nx * (y + ny * z)) and
// every sum of a key and a row or slab of cells stay within a long long.
constexpr long long maxVoxelGridCells = 1LL << 60;

class VoxelGrid {
public:
    Vector3f origin; // reference point given to define
    Vector3f lower; // lower corner (min grown by one cell)
    Vector3f upper; // upper corner (max grown by one cell)
    int nx, ny, nz; // cells per axis, each even
    long long cellCount; // nx * ny * nz: a fine grid over a plant holds more than an int counts
    float cellSize;
    float cellSizeSquared;

    VoxelGrid();

    // Grows the box [min, max] by one cell on every side and counts the cells
    // per axis (ceil in float, made even). Works in place and returns a copy.
    // A cell size that is not positive and finite (as a float), or one so
    // small that an axis would hold more cells than an int counts or the
    // grid more than maxVoxelGridCells, is refused: the grid is left with no
    // cells (corners, counts and cellCount 0).
    VoxelGrid define(const Vector3f& origin, const Vector3f& min, const Vector3f& max, double cellSize);
};
