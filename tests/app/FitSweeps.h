#pragma once
// What the sweeps of fits over lassos share: the true surface of an object
// (a pipe's cylinder or a ball), where a sight line meets it and how far a
// point lies off it; the lasso drawn through the program's own view at a
// subsampling; and the sphere Fit Sphere to Cloud gave.

#include "FitResults.h"
#include "ProgramFixture.h"

#include "math/Vector3.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fitsweeps {

// A pipe's surface (the cylinder about point along the unit axis, without
// ends) or a ball's (about point).
struct TrueSurface {
    bool ball;
    Vector3d point;
    Vector3d axis;
    double radius;
};

// Where a ray from eye along the unit direction d enters and leaves the
// surface (how far along it), with the surface's outward normal there.
inline std::vector<std::pair<double, Vector3d>> crossings(const TrueSurface& s, const Vector3d& eye, const Vector3d& d)
{
    std::vector<std::pair<double, Vector3d>> out;
    const Vector3d w = eye - s.point;
    const Vector3d axis = s.ball ? Vector3d() : s.axis;
    const Vector3d m = d - axis * dot(d, axis), q = w - axis * dot(w, axis);
    const double a = dot(m, m), b = 2.0 * dot(m, q), c = dot(q, q) - s.radius * s.radius;
    const double disc = b * b - 4.0 * a * c;
    if (!(a > 0.0) || disc < 0.0)
        return out;
    for (double sign : { -1.0, 1.0 }) {
        const double t = (-b + sign * std::sqrt(disc)) / (2.0 * a);
        const Vector3d v = eye + d * t - s.point;
        out.emplace_back(t, unit(v - axis * dot(v, axis)));
    }
    return out;
}

// The distance of q from the axis line (a ball's centre), and from the
// surface.
inline double offAxis(const TrueSurface& s, const Vector3d& q)
{
    const Vector3d w = q - s.point;
    return s.ball ? length(w) : length(w - s.axis * dot(w, s.axis));
}

inline double offSurface(const TrueSurface& s, const Vector3d& q) { return std::fabs(offAxis(s, q) - s.radius); }

// Lassos drawn in a view as a user draws them.
class LassoDrawer {
public:
    explicit LassoDrawer(threeDrawClass_c* drawn)
        : view(drawn)
    {
    }

    // The view at the subsampling, drawn once so that the points it draws
    // are those a lasso takes.
    void drawAt(int step)
    {
        if (view->getSubsampleFactor() == step && drawnOnce)
            return;
        view->setSubsampleFactor(step);
        view->getWidget()->grabFramebuffer();
        drawnOnce = true;
    }

    // From eye, at subsampling step, the lasso about centre halfLength
    // along and from -left to right across (unit directions), the view
    // looking at its middle; closed into a cloud. False when a corner lies
    // outside the view.
    bool draw(int step, const Vector3d& eye, const Vector3d& centre, const Vector3d& along, const Vector3d& across,
        double halfLength, double left, double right)
    {
        drawAt(step);
        const Vector3d middle = centre + across * (0.5 * (right - left));
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(middle - eye), Vector3d(0, 0, 1));
        const Vector3d a = along * halfLength;
        for (const Vector3d& corner : { centre - a - across * left, centre + a - across * left,
                 centre + a + across * right, centre - a + across * right }) {
            const Vector3d w = view->worldToWindow(corner);
            if (!(w.z > 0.0 && w.z < 1.0))
                return false;
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        return true;
    }

private:
    threeDrawClass_c* view;
    bool drawnOnce = false;
};

// A sweep's program: the program started, the view of the model it
// sweeps (opened by the sweep) and the lassos drawn in it.
class SweepProgram : public ::testing::Test {
protected:
    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    LassoDrawer drawer { nullptr };
};

// The sphere Fit Sphere to Cloud gave, as the Log Window has it (no
// object holds one): whether it gave one (the boxes shown say so), its
// centre and radius, and what the log says.
struct GivenSphere {
    bool given = false;
    Vector3d centre;
    double radius = 0.0;
    std::string log;
};

inline GivenSphere givenSphere(const std::vector<std::string>& boxes)
{
    GivenSphere sphere;
    sphere.log = measurementLog()->toPlainText().toStdString();
    sphere.given = boxesContaining(boxes, "No sphere was made: this system has no sphere object.") > 0;
    if (sphere.given) {
        sphere.centre = fitresults::tripleAfter(sphere.log, "centre ");
        sphere.radius = fitresults::numberAfter(sphere.log, "radius ");
    }
    return sphere;
}

} // namespace fitsweeps
