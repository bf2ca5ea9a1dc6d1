#pragma once

// A fitted plane: the points x with normal . x = distance.

#include "fitting/FitCore.h"
#include "math/List.h"
#include "math/Vector3.h"

// Message function of all planes; the constructors install
// fitCorePrintToConsole while it is null.
extern FitCoreMessageFunction planeCoreMessageCallback;
void setPlaneCoreMessageCallback(FitCoreMessageFunction function);
FitCoreMessageFunction planeCoreMessageFunction();

class PlaneCore : public FitCore {
public:
    Vector3d normal; // unit when made by fitPlane
    double distance = 0.0;
    int extraInt = 0;
    Vector3d centroid; // mean of the inlier points (set by fitPlane)
    int messageRow = EnoughPoints;
    List<MyNode> items; // owned: deleted with the plane

    PlaneCore();
    PlaneCore(const Vector3d& normal, double distance);
    ~PlaneCore() override;
    PlaneCore(const PlaneCore&) = delete;
    PlaneCore& operator=(const PlaneCore&) = delete;

    int getFitType() const override { return PlaneFit; }
    char* describe(bool show) override;

    // Normal and distance only.
    void copyPlane(const PlaneCore& other);
    void setPlane(double nx, double ny, double nz, double d);
    // The same plane seen from the other side.
    void flip();
    Vector3d getNormal() const { return normal; }
};
