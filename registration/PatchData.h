#pragma once
// A patch of a scan cut out round a predicted target: the 3D point and the
// intensity of every cell, and the ranges of horizontal angle (azimuth, over
// the columns) and angle from the vertical (polar, over the rows) that the
// patch spans. Cells are stored column by column: cell (c, r) at index
// r + c * rows.

#include "math/Vector3.h"

#include <limits>
#include <vector>

// The value azimuthOf and polarOf give for a direction they cannot measure
// (the zero vector, or a point straight above the scanner for the azimuth).
constexpr double NoAngle = 2001.0;

// The azimuth of (x, y), measured from the y axis towards the x axis, in
// [0, 2 pi); NoAngle for x = y = 0.
double azimuthOf(double x, double y);
// The same unwrapped into [reference - pi, reference + pi), so that the
// azimuths of a patch that straddles the y axis run on without a jump.
double azimuthOf(double x, double y, double reference);
// The angle of (x, y, z) from the z axis; NoAngle for the zero vector.
double polarOf(double x, double y, double z);

class PatchData {
public:
    PatchData() = default;
    // columns x rows cells, points (0, 0, 0) and values 0; empty when memory
    // runs out (std::bad_alloc is passed on).
    PatchData(int columns, int rows);

    double valueMin = std::numeric_limits<double>::max();
    double valueMax = std::numeric_limits<double>::min();
    int columns = 0;
    int rows = 0;
    std::vector<Vector3f> points;
    std::vector<double> values;
    double azimuthMin = 7.0;
    double azimuthMax = -7.0;
    double polarMin = 7.0;
    double polarMax = -7.0;

    // Outside the grid, or without data, a line to standard output and
    // (0, 0, 0) or -1.
    Vector3f getPoint(int column, int row) const;
    double getValue(int column, int row) const;
    void getCell(int column, int row, Vector3f& point, double& value) const;
    bool contains(int column, int row) const;

    double azimuthSpan() const { return azimuthMax - azimuthMin; }
    double polarSpan() const { return polarMax - polarMin; }

    // Frees both arrays.
    void clear();

private:
    bool reachable(int column, int row) const;
};
