#pragma once

// The residual functions of the fitted models and the drivers that prepare a
// ModelFit for one of them, run it and turn its parameters into a result
// object. Callers build a ModelFit over their points (with a settings
// template and possibly fixed parameters), call a driver and own the result.
//
// Parameter layouts:
//   plane     a, b, c, d of a x + b y + c z + d = 0 ((a, b, c) need not be unit)
//   sphere    radius, centre x, y, z
//   cylinder  theta, phi (axis angles), radius, axis point x, y, z; the axis
//             direction is (cos phi sin theta, -sin phi, cos phi cos theta)
//   cone      theta, phi (axis angles, the axis pointing from the apex into
//             the points), half-angle, apex x, y, z
//
// On failure the drivers show the status text through modelFitMessageCallback
// with the value 0, except for statuses 0, 4 and 5 (5 has been shown already)
// and except fitPlane with quiet set.

#include "math/Vector3.h"

#include <vector>

class Matrix;
class ModelFit;
class PlaneCore;
class SphereCore;
class CylinderCore;

void planeResidual(const Vector3d& point, const Matrix& params, double* residual, double* gradient);
void sphereResidual(const Vector3d& point, const Matrix& params, double* residual, double* gradient);
void cylinderResidual(const Vector3d& point, const Matrix& params, double* residual, double* gradient);
// Signed distance from the cone's surface: the distance from the axis times
// the cosine of the half-angle, less the height along the axis times its
// sine (positive outside). Fitted with ModelFit::fit(FitKindCone, ...) over
// six parameters.
void coneResidual(const Vector3d& point, const Matrix& params, double* residual, double* gradient);

// The plane normal . x = distance (unit normal), its centroid the mean of
// the inliers; null on failure.
PlaneCore* fitPlane(ModelFit& fit, bool quiet);
SphereCore* fitSphere(ModelFit& fit);
// Tries again with the points turned 50 degrees about z, then also shifted by
// (-100, -100, -100); the result always refers to the points as given.
CylinderCore* fitCylinder(ModelFit& fit);

// The points as the x, y, z triples the fits below take.
std::vector<double> pointTriples(const std::vector<Vector3d>& points);

// Plane through count points (x, y, z triples): normal . x + distance = 0 with
// a unit normal (the opposite sign convention from fitPlane). Writes one flag
// byte per point (1 = inlier), the inlier ratio and the rms. Any output
// pointer may be null.
bool fitPlaneToPoints(const double* xyz, char* inlierFlagsOut, int count, const ModelFit* settings, Vector3d* normalOut,
    double* distanceOut, double* ratioOut, double* rmsOut);
// Cylinder through count points; the axis segment spans the inliers' extent
// along the axis.
bool fitCylinderToPoints(const double* xyz, char* inlierFlagsOut, int count, const ModelFit* settings,
    Vector3d* startOut, Vector3d* endOut, double* radiusOut, double* ratioOut, double* rmsOut);
