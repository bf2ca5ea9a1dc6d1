#pragma once

// Synthetic point sets for the fitting tests and benchmarks: shapes with
// Gaussian noise along the surface normal and a share of gross outliers
// spread uniformly over a box around the shape. Deterministic for a seed.

#include "math/Vector3.h"
#include "samples/SceneNoise.h"

#include <cstdint>
#include <vector>

class Matrix;

namespace fittest {

// A range's error of up to one (as a share of the noise), from the fixed
// sequence the scans of made-up scenes draw from: the same scan every time.
class RangeNoise : public scenescans::Noise {
public:
    explicit RangeNoise(std::uint64_t seed = 20240611)
        : Noise(seed)
    {
    }
};

struct PointSet {
    std::vector<double> xyz; // x, y, z triples, outliers mixed in
    int count() const { return static_cast<int>(xyz.size() / 3); }
};

// Uniform unit direction from an axis given as angles (degrees) for readable
// tables.
Vector3d direction(double thetaDeg, double phiDeg);

PointSet makePlane(const Vector3d& normal, const Vector3d& centre, double size, int inliers, double noise,
    double outlierShare, unsigned seed);
PointSet makeSphere(
    const Vector3d& centre, double radius, int inliers, double noise, double outlierShare, unsigned seed);
PointSet makeCylinder(const Vector3d& axisPoint, const Vector3d& axis, double radius, double length, int inliers,
    double noise, double outlierShare, unsigned seed);
// Points between distances near and far from the apex along the axis.
PointSet makeCone(const Vector3d& apex, const Vector3d& axis, double halfAngle, double nearDist, double farDist,
    int inliers, double noise, double outlierShare, unsigned seed);
// A circle in the x-y plane (z = 0).
PointSet makeCircle(double cx, double cy, double radius, int inliers, double noise, double outlierShare, unsigned seed);

// Residual of the circle, which has no driver: centre x, centre y, radius.
void circleResidual(const Vector3d& point, const Matrix& params, double* residual, double* gradient);

// Distance of q from the line through linePoint along lineDir.
double pointLineDistance(const Vector3d& q, const Vector3d& linePoint, const Vector3d& lineDir);
// Angle between two axes in radians, ignoring their sense.
double axisAngle(const Vector3d& a, const Vector3d& b);

} // namespace fittest
