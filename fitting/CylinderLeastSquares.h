#pragma once

// Least squares of a cylinder over points in a frame of its own: the axis
// tilted by two small angles about the two directions across it, moved by
// two small distances along them, and the radius changed. Five unknowns
// where the fitting engine's six parameters leave the axis point free to
// slide along the axis, so that the normal equations are regular and their
// inverse is the covariance of the fit.

#include "math/Vector3.h"

#include <vector>

struct CylinderEstimate {
    Vector3d point; // on the axis
    Vector3d direction; // unit
    double radius = 0.0;
};

// The normal equations of the points' distances from the cylinder's surface
// over the five unknowns (tilt across, tilt along the second direction,
// radius, shift across, shift along the second direction), with the axis
// point moved first to the points' middle along the axis: the matrix (five
// by five, row by row), the right-hand side and the sum of the squared
// distances. With weights (one a point), each distance counts by its
// weight, in the middle too. With squaresMoments (five by five, zeroed by
// the caller), the sum of g g' r^2 over the points as well: what each
// point's own distance gives the unknowns' covariance (FitSpread.h).
struct CylinderNormals {
    double matrix[25] = {};
    double rhs[5] = {};
    double sumOfSquares = 0.0;
    int count = 0;
    CylinderEstimate at; // the cylinder with its axis point moved
};
CylinderNormals cylinderNormals(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder,
    const std::vector<double>* weights = nullptr, double* squaresMoments = nullptr);

// Solves the five normal equations (the matrix is kept); false when they are
// singular.
bool solveCylinderNormals(const CylinderNormals& normals, double solution[5]);
// The inverse of the normal matrix (five by five, row by row): the
// covariance of the five unknowns for a unit variance of each distance;
// false when the matrix is singular.
bool cylinderNormalsInverse(const CylinderNormals& normals, double inverse[25]);

// The cylinder moved by a solution of the normal equations.
CylinderEstimate stepCylinder(const CylinderEstimate& cylinder, const double step[5]);

// The cylinder moved steps times by the solution of its normal equations
// over the points, and those equations at the cylinder reached in last;
// false where they turn singular.
bool stepCylinderBy(const std::vector<Vector3d>& points, CylinderEstimate& cylinder, int steps, CylinderNormals& last);

// The two unit directions across the axis that the unknowns are taken along.
void cylinderCrossDirections(const Vector3d& direction, Vector3d& first, Vector3d& second);
