#pragma once

// A fitted cylinder: radius and an axis segment from start to end.

#include "fitting/FitCore.h"
#include "math/Vector3.h"

// Message function of all cylinders; the constructors install
// fitCorePrintToConsole while it is null.
extern FitCoreMessageFunction cylinderCoreMessageCallback;
void setCylinderCoreMessageCallback(FitCoreMessageFunction function);
FitCoreMessageFunction cylinderCoreMessageFunction();

class CylinderCore : public FitCore {
public:
    double radius = 0.0;
    Vector3d axisStart;
    Vector3d axisEnd;
    int extraInt = 0;
    double extraValue = 0.0;
    Vector3d direction; // unit
    int messageRow = EnoughPoints;

    // Everything zero.
    CylinderCore();
    // From the cylinder parameters of the fit (theta, phi, radius, axis point
    // x, y, z): the axis runs from the axis point one unit along the
    // direction of the angles.
    explicit CylinderCore(const double* params);

    int getFitType() const override { return CylinderFit; }
    char* describe(bool show) override;

    // Sets radius and ends; the direction is left as it was.
    void setCylinder(double radius, const Vector3d& start, const Vector3d& end);
    void copyCylinder(const CylinderCore& other);
    double getRadius() const { return radius; }
    Vector3d getAxisStart() const { return axisStart; }
    Vector3d getAxisEnd() const { return axisEnd; }
    void getAxis(Vector3d& start, Vector3d& end) const
    {
        start = axisStart;
        end = axisEnd;
    }
};
