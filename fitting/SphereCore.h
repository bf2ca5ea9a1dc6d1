#pragma once

// A fitted sphere.

#include "fitting/FitCore.h"
#include "math/Vector3.h"

// Message function of all spheres; the constructors install
// fitCorePrintToConsole while it is null.
extern FitCoreMessageFunction sphereCoreMessageCallback;
void setSphereCoreMessageCallback(FitCoreMessageFunction function);
FitCoreMessageFunction sphereCoreMessageFunction();

class SphereCore : public FitCore {
public:
    double radius = 0.0;
    Vector3d centre;
    int extraInt = 0;
    double extraValue = 0.0;
    int messageRow = EnoughPoints;

    SphereCore();
    // From the sphere parameters of the fit: radius, centre x, y, z.
    explicit SphereCore(const double* params);

    int getFitType() const override { return SphereFit; }
    char* describe(bool show) override;
    double getRadius() const { return radius; }
};
