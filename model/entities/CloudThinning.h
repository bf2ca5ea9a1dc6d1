#pragma once
// Thinning a cloud object to one point per cell of a grid: the cloud's
// "Thin" command makes a thinned copy of the cloud beside it.

#include "math/Vector3.h"

#include <vector>

class CloudObject;

// The points to keep so that every cell of a grid of cells spacing wide
// (laid over the points' box, as VoxelGrid::define lays it from the
// centroid) keeps one: the index of the first point of each cell, in
// ascending cell order. Empty for no points or a spacing the grid refuses.
std::vector<int> thinByCell(const std::vector<Vector3f>& points, double spacing);

// A copy of the cloud whose masks keep one pixel per cell of spacing; each
// record's own points are thinned in the frame of its scan. The copy is
// placed beside the source (same parent and host node, with its item),
// shown and named "<name>_thinned"; the source is hidden. Null for a
// spacing that is not positive. pointsIn and pointsOut, when given, get the
// point counts before and after.
CloudObject* thinCloudPoints(CloudObject& source, float spacing, long long* pointsIn = nullptr,
    long long* pointsOut = nullptr);
