// Planes, spheres and cones fitted to clouds made here, with a scanner's
// scatter and points of something else among them, far from the origin as
// a site's coordinates are: each comes out at its figures, and what only a
// robust fit finds (a cone through a pipe's or a wall's points, a sphere
// through a wall's) is refused with its figures.
#include "fitting/ShapeFromCloud.h"

#include "fitting/ModelFit.h"

#include "FitCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const Vector3d site(500000.0, 6700000.0, 120.0);

// A deterministic scatter of up to a millimetre.
double scatter(int i) { return 0.001 * std::sin(12.9898 * i + 4.1414); }

// Points of a patch of the plane through point with the unit normal, 1 m
// square, and a tenth as many scattered in a box beside it.
std::vector<Vector3d> planePoints(const Vector3d& point, const Vector3d& normal)
{
    const Vector3d u = unit(cross(normal, std::fabs(normal.z) < 0.9 ? Vector3d(0, 0, 1) : Vector3d(1, 0, 0)));
    const Vector3d v = cross(normal, u);
    std::vector<Vector3d> out;
    int k = 0;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j, ++k)
            out.push_back(point + u * (0.025 * i - 0.5) + v * (0.025 * j - 0.5) + normal * scatter(k));
    for (int i = 0; i < 170; ++i)
        out.push_back(point + normal * (0.1 + 0.3 * std::fabs(std::sin(1.3 * i))) + u * std::sin(0.7 * i) * 0.5);
    return out;
}

// The side of a sphere a scanner sees: a cap of 70 degrees about the
// direction towards it.
std::vector<Vector3d> spherePoints(const Vector3d& centre, double radius)
{
    std::vector<Vector3d> out;
    int k = 0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j < 36; ++j, ++k) {
            const double polar = 70.0 * i / 20.0 * M_PI / 180.0;
            const double around = 10.0 * j * M_PI / 180.0;
            const Vector3d d(-std::cos(polar), std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around));
            out.push_back(centre + d * (radius + scatter(k)));
        }
    return out;
}

// The front half of a cone round the unit axis from apex, from distance
// near to far along it, of the half-angle (degrees).
std::vector<Vector3d> conePoints(
    const Vector3d& apex, const Vector3d& axis, double halfAngle, double near, double far)
{
    const Vector3d u = unit(cross(axis, std::fabs(axis.z) < 0.9 ? Vector3d(0, 0, 1) : Vector3d(1, 0, 0)));
    const Vector3d v = cross(axis, u);
    const double tangent = std::tan(halfAngle * M_PI / 180.0);
    std::vector<Vector3d> out;
    int k = 0;
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 36; ++j, ++k) {
            const double t = near + (far - near) * i / 30.0;
            const double a = (-90.0 + 5.0 * j) * M_PI / 180.0;
            const Vector3d radial = u * std::cos(a) + v * std::sin(a);
            // Off the surface along its normal.
            const Vector3d normal = unit(radial - axis * tangent);
            out.push_back(apex + axis * t + radial * (t * tangent) + normal * scatter(k));
        }
    return out;
}

std::vector<Vector3d> atSite(std::vector<Vector3d> points)
{
    for (Vector3d& p : points)
        p += site;
    return points;
}

} // namespace

TEST(ShapeFromCloud, TheCountsOfEveryFitAddUp)
{
    std::vector<Vector3d> strayed = planePoints(Vector3d(3.0, 1.0, -1.5), unit(Vector3d(0.1, 0.05, 1.0)));
    strayed.emplace_back(1e6, 0, 0);
    strayed.emplace_back(0, 0, 3e3);
    // More points than the engine takes: every second is fitted.
    std::vector<Vector3d> many;
    for (int i = 0; i < 201; ++i)
        for (int j = 0; j < 201; ++j)
            many.push_back(Vector3d(0.01 * i, 0.01 * j, 0.0005 * scatter(i * 201 + j)));
    const struct {
        const char* what;
        ShapeFromCloud fit;
        int thinStep, strays;
    } cases[] = {
        { "a plane", fitPlaneToCloud(atSite(planePoints(Vector3d(7, 0.5, 0.2), Vector3d(1, 0, 0))), ModelFit()), 1,
            0 },
        { "a plane with points astray", fitPlaneToCloud(atSite(strayed), ModelFit()), 1, 2 },
        { "a plane of many points", fitPlaneToCloud(atSite(many), ModelFit()), 3, 0 },
        { "a sphere", fitSphereToCloud(atSite(spherePoints(Vector3d(1.0, 1.2, -0.4), 0.075)), ModelFit()), 1, 0 },
        { "a cone",
            fitConeToCloud(atSite(conePoints(Vector3d(2, 1, 3), unit(Vector3d(0, 0, -1)), 15.0, 1.0, 1.4)),
                ModelFit()),
            1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.fit.fitted()) << c.fit.why;
        EXPECT_EQ(c.fit.thinStep, c.thinStep);
        EXPECT_EQ(c.fit.strayCount, c.strays);
        fittest::expectCountsAddUp(c.fit);
    }
    // A refusal names the cloud's points and those set aside.
    EXPECT_EQ(shapeCloudCountText(cases[1].fit), "the 1853 points of the cloud (2 set aside: far astray)");
}

TEST(ShapeFromCloud, APlaneComesOutAtItsNormalAndOffset)
{
    const Vector3d normal = unit(Vector3d(1, 0.2, 0.1));
    const Vector3d point(7.0, 0.5, 0.2);
    const ShapeFromCloud fit = fitPlaneToCloud(atSite(planePoints(point, normal)), ModelFit());
    ASSERT_TRUE(fit.fitted()) << fit.status;
    EXPECT_GT(std::fabs(dot(fit.normal, normal)), std::cos(0.05 * M_PI / 180.0));
    // The plane passes through the patch's centre, wherever the site lies.
    EXPECT_NEAR(dot(fit.normal, point + site), fit.offset, 0.001);
    EXPECT_LT(fit.scatter, 0.001);
    EXPECT_EQ(fit.inlierCount, 41 * 41);
}

TEST(ShapeFromCloud, ASphereComesOutAtItsCentreAndRadius)
{
    const Vector3d centre(1.0, 1.2, -0.4);
    std::vector<Vector3d> points = spherePoints(centre, 0.075);
    // A wall behind it, as a lasso round it takes.
    for (int i = 0; i < 200; ++i)
        points.emplace_back(1.3, 1.0 + 0.002 * i, -0.3 + 0.001 * (i % 50));
    const ShapeFromCloud fit = fitSphereToCloud(atSite(points), ModelFit());
    ASSERT_TRUE(fit.fitted()) << fit.status << " " << fit.why;
    EXPECT_LT(length(fit.centre - (centre + site)), 0.001);
    EXPECT_NEAR(fit.radius, 0.075, 0.001);
}

TEST(ShapeFromCloud, AConeComesOutAtItsApexAxisAndAngle)
{
    const struct {
        const char* what;
        Vector3d apex;
        Vector3d axis;
        double halfAngle, near, far;
    } cases[] = {
        { "a reducer", Vector3d(2.0, 1.0, 3.0), unit(Vector3d(0, 0, -1)), 15.0, 1.0, 1.4 },
        { "a hopper", Vector3d(-1.0, 2.0, 0.5), unit(Vector3d(0.3, 1.0, 0.2)), 35.0, 0.3, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShapeFromCloud fit
            = fitConeToCloud(atSite(conePoints(c.apex, c.axis, c.halfAngle, c.near, c.far)), ModelFit());
        ASSERT_TRUE(fit.fitted()) << fit.status << " " << fit.why;
        EXPECT_LT(length(fit.apex - (c.apex + site)), 0.01);
        EXPECT_GT(dot(fit.axis, c.axis), std::cos(0.2 * M_PI / 180.0));
        EXPECT_NEAR(fit.halfAngle * 180.0 / M_PI, c.halfAngle, 0.1);
        const double tangent = std::tan(c.halfAngle * M_PI / 180.0);
        EXPECT_NEAR(fit.startRadius, c.near * tangent, 0.003);
        EXPECT_NEAR(fit.endRadius, c.far * tangent, 0.003);
        EXPECT_LT(length(fit.start - (c.apex + c.axis * c.near + site)), 0.01);
        EXPECT_LT(length(fit.end - (c.apex + c.axis * c.far + site)), 0.01);
    }
}

// What a robust fit finds where there is no such shape is refused, with the
// figures that show why.
TEST(ShapeFromCloud, ShapesThePointsDoNotHoldAreRefused)
{
    const std::vector<Vector3d> wall = atSite(planePoints(Vector3d(7.0, 0.0, 0.0), Vector3d(1, 0, 0)));
    // The front of a pipe 0.3 m across, 1 m long.
    std::vector<Vector3d> pipe;
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 36; ++j) {
            const double a = (-80.0 + 160.0 * j / 36.0) * M_PI / 180.0;
            pipe.push_back(site + Vector3d(3.0 - 0.15 * std::cos(a), 0.15 * std::sin(a), i / 30.0));
        }
    const struct {
        const char* what;
        ShapeFromCloud fit;
    } cases[] = {
        { "a cone on a wall", fitConeToCloud(wall, ModelFit()) },
        { "a cone on a pipe", fitConeToCloud(pipe, ModelFit()) },
        { "a sphere on a wall", fitSphereToCloud(wall, ModelFit()) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.fit.fitted());
        if (c.fit.outcome == ShapeFromCloud::Outcome::Refused) {
            EXPECT_NE(c.fit.why.find(" m"), std::string::npos) << c.fit.why;
        }
    }
}

TEST(ShapeFromCloud, TooFewPointsFitNothingAndSaySo)
{
    const std::vector<Vector3d> two = { site, site + Vector3d(1, 0, 0) };
    for (const ShapeFromCloud& fit :
        { fitPlaneToCloud(two, ModelFit()), fitSphereToCloud(two, ModelFit()), fitConeToCloud(two, ModelFit()) }) {
        EXPECT_EQ(fit.outcome, ShapeFromCloud::Outcome::NoFit);
        EXPECT_EQ(fit.status, ModelFitCloudTooSmall);
        EXPECT_FALSE(modelFitStatusLine(fit.status).empty());
    }
}

// A few points far astray (a reflection, a pixel of the sky) do not move
// the shape fitted to the rest, nor make the fit refuse it.
TEST(ShapeFromCloud, PointsFarAstrayAreSetAside)
{
    const Vector3d normal = unit(Vector3d(0.1, 0.05, 1.0));
    const Vector3d point(3.0, 1.0, -1.5);
    const std::vector<Vector3d> strays = { Vector3d(1e6, 0, 0), Vector3d(0, -2e5, 40.0), Vector3d(0, 0, 3e3) };
    for (std::size_t n = 1; n <= strays.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<Vector3d> points = planePoints(point, normal);
        std::vector<Vector3d> sphere = spherePoints(Vector3d(1.0, 1.2, -0.4), 0.075);
        std::vector<Vector3d> cone = conePoints(Vector3d(2.0, 1.0, 3.0), unit(Vector3d(0, 0, -1)), 15.0, 1.0, 1.4);
        for (std::size_t k = 0; k < n; ++k) {
            points.insert(points.begin() + long(k * 97), strays[k]);
            sphere.insert(sphere.begin() + long(k * 97), strays[k]);
            cone.insert(cone.begin() + long(k * 97), strays[k]);
        }
        const ShapeFromCloud plane = fitPlaneToCloud(atSite(points), ModelFit());
        ASSERT_TRUE(plane.fitted()) << plane.status << " " << plane.why;
        EXPECT_GT(std::fabs(dot(plane.normal, normal)), std::cos(0.05 * M_PI / 180.0));
        EXPECT_NEAR(dot(plane.normal, point + site), plane.offset, 0.001);
        EXPECT_EQ(plane.strayCount, int(n));
        fittest::expectCountsAddUp(plane);
        const ShapeFromCloud ball = fitSphereToCloud(atSite(sphere), ModelFit());
        ASSERT_TRUE(ball.fitted()) << ball.status << " " << ball.why;
        EXPECT_NEAR(ball.radius, 0.075, 0.001);
        const ShapeFromCloud reducer = fitConeToCloud(atSite(cone), ModelFit());
        ASSERT_TRUE(reducer.fitted()) << reducer.status << " " << reducer.why;
        EXPECT_NEAR(reducer.halfAngle * 180.0 / M_PI, 15.0, 0.1);
    }
}

// Points that fix no such shape (all along one line) are refused, saying
// so, rather than given a shape turned any way about them.
TEST(ShapeFromCloud, PointsAlongALineAreRefusedAsSuch)
{
    std::vector<Vector3d> line;
    for (int i = 0; i < 400; ++i)
        line.push_back(Vector3d(1.0, 2.0, 0.5) + unit(Vector3d(1, 0.3, 0.2)) * (0.005 * i)
            + Vector3d(0, 0, 0.0002 * scatter(i)));
    for (const ShapeFromCloud& fit :
        { fitPlaneToCloud(atSite(line), ModelFit()), fitSphereToCloud(atSite(line), ModelFit()),
            fitConeToCloud(atSite(line), ModelFit()) }) {
        EXPECT_FALSE(fit.fitted());
        if (fit.outcome == ShapeFromCloud::Outcome::Refused)
            EXPECT_NE(fit.why.find("line"), std::string::npos) << fit.why;
        else
            EXPECT_FALSE(modelFitStatusLine(fit.status).empty());
    }
    const ShapeFromCloud plane = fitPlaneToCloud(atSite(line), ModelFit());
    EXPECT_EQ(plane.outcome, ShapeFromCloud::Outcome::Refused);
    EXPECT_NE(plane.why.find("line"), std::string::npos) << plane.why;
}
