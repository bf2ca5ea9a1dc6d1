#pragma once
// A scanner scan of a small synthetic scene held in memory: the scanner at
// the origin looks along +x, pixel (column, row) looks at azimuth
// (column - width/2) and elevation (height/2 - row) steps of `step`
// radians; the scene gives the range along a direction (0: nothing there)
// and the intensity of a pixel. Range, intensity and points agree, so the
// mixed-pixel test, plane and sphere fits see the scene as it is.

#include "math/Vector3.h"
#include "scanfiles/ScannerScan.h"

#include <functional>

namespace scenescan {

using RangeFunction = std::function<double(const Vector3d& direction)>;
using IntensityFunction = std::function<int(int column, int row)>;

class SceneScannerScan : public ScannerScan {
public:
    SceneScannerScan(int columns, int rows, double step, RangeFunction range, IntensityFunction intensity);
    Vector3d directionOf(double column, double row) const;
    // The range of a ray against the scene; 0 when it hits nothing.
    double rangeAlong(double column, double row) const;
    bool scenePoint(float column, float row, Vector3f& out);
    double sceneRange(int column, int row);

private:
    double step;
    RangeFunction rangeOfRay;
};

// The range along a direction from the origin to the plane n . x = d (0 when
// the plane is behind or parallel).
double rangeToPlane(const Vector3d& direction, const Vector3d& normal, double distance);
// ... to a sphere, the nearer side (0 when missed).
double rangeToSphere(const Vector3d& direction, const Vector3d& centre, double radius);
// ... to a vertical cylinder (axis along z through (x, y)), the nearer side.
double rangeToVerticalCylinder(const Vector3d& direction, double x, double y, double radius);
// The nearest of several ranges (ignoring 0).
double nearestRange(std::initializer_list<double> ranges);

// A checkerboard target centred between pixels (column - 1, column) and
// (row - 1, row), half-size pixels each way: top-left and bottom-right
// quadrants bright; `background` elsewhere.
int checkerboardIntensity(int column, int row, int centreColumn, int centreRow, int halfSize, int background);

} // namespace scenescan
