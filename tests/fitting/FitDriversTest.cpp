#include "FitShapes.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fittest;

namespace {

struct Model {
    const char* name;
    FitModelFunction function;
    std::vector<double> params;
};

double residualAt(FitModelFunction f, const Vector3d& q, std::vector<double> p)
{
    Matrix m(1, static_cast<int>(p.size()), p.data());
    double r = 0.0;
    f(q, m, &r, nullptr);
    return r;
}

} // namespace

// The refinement steps on these derivatives: each must match the change of
// the residual itself, at points inside, outside and across the model.
TEST(FitResiduals, GradientsMatchDifferences)
{
    const Model models[] = {
        { "plane", planeResidual, { 0.3, -0.2, 0.9, -1.5 } },
        { "sphere", sphereResidual, { 0.4, 1.0, -2.0, 0.5 } },
        { "cylinder", cylinderResidual, { 0.7, -0.4, 0.25, 1.0, 2.0, -0.5 } },
        { "cone", coneResidual, { -0.9, 0.6, 0.35, 0.2, 0.1, 1.0 } },
    };
    const Vector3d points[] = { Vector3d(0.9, -1.7, 0.8), Vector3d(1.4, 2.3, -0.1), Vector3d(-0.3, 0.5, 2.2),
        Vector3d(0.25, 0.4, 1.6), Vector3d(3.0, -1.0, 0.0) };
    for (const Model& m : models) {
        for (const Vector3d& q : points) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(q.x) + ", " + std::to_string(q.y));
            std::vector<double> p = m.params;
            Matrix row(1, static_cast<int>(p.size()), p.data());
            double r = 0.0;
            double g[10] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
            m.function(q, row, &r, g);
            EXPECT_DOUBLE_EQ(r, residualAt(m.function, q, p)) << "the gradient must not change the residual";
            for (size_t i = 0; i < p.size(); ++i) {
                const double h = 1e-6;
                std::vector<double> up = p, down = p;
                up[i] += h;
                down[i] -= h;
                const double numeric = (residualAt(m.function, q, up) - residualAt(m.function, q, down)) / (2 * h);
                EXPECT_NEAR(g[i], numeric, 1e-6) << "parameter " << i;
            }
        }
    }
}

TEST(FitResiduals, ConeResidualIsTheDistanceFromTheSurface)
{
    // Apex at the origin, axis +z, half-angle 30 degrees: the surface point
    // at height h lies h tan 30 from the axis, and the distance of a point
    // along the surface normal is exact.
    const double alpha = M_PI / 6.0;
    double theta, phi;
    directionToAngles(Vector3d(0, 0, 1), theta, phi);
    const std::vector<double> p = { theta, phi, alpha, 0.0, 0.0, 0.0 };
    const Vector3d normal(std::cos(alpha), 0.0, -std::sin(alpha)); // outward, in the x-z plane
    for (double h : { 0.5, 1.0, 2.0 }) {
        const Vector3d onSurface(h * std::tan(alpha), 0.0, h);
        EXPECT_NEAR(residualAt(coneResidual, onSurface, p), 0.0, 1e-12);
        for (double d : { -0.05, 0.02, 0.1 })
            EXPECT_NEAR(residualAt(coneResidual, onSurface + normal * d, p), d, 1e-12) << h << " " << d;
    }
    // Turning the point about the axis changes nothing.
    const Vector3d q(0.3, 0.0, 1.0);
    const Vector3d turned(0.3 * std::cos(2.0), 0.3 * std::sin(2.0), 1.0);
    EXPECT_NEAR(residualAt(coneResidual, q, p), residualAt(coneResidual, turned, p), 1e-12);
    // A point on the axis has a gradient too (the radial direction is taken
    // as none), not a division by zero.
    Matrix row(1, 6, p.data());
    double r = 0.0, g[10] = {};
    coneResidual(Vector3d(0, 0, 1), row, &r, g);
    EXPECT_NEAR(r, -std::sin(alpha), 1e-12);
    for (double x : g)
        EXPECT_TRUE(std::isfinite(x));
}
