/*
 * Checks that the algebraic fits recover known shapes from points made on them, and report failure
 * where no shape can be found. Each test builds points with a FitShapes maker, passes them through
 * toPoints and hands them to solve, which fills a caller's array whose layout depends on the kind
 * number given to the constructor. A result of 0 means the array holds a fit, 1 that the points
 * are degenerate, 2 that the kind is unknown. The last test calls the degeneracy check directly.
 */
#include "FitShapes.h"

#include "fitting/AlgebraicFit.h"
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fittest;

namespace {

// Coordinates lie packed three to a point, so point 2 is read from entries 6, 7 and 8. The order
// is kept, which lets the cylinder test compare against pts[0].
std::vector<Vector3d> toPoints(const PointSet& set)
{
    std::vector<Vector3d> out;
    for (int i = 0; i < set.count(); ++i)
        out.emplace_back(set.xyz[3 * i], set.xyz[3 * i + 1], set.xyz[3 * i + 2]);
    return out;
}

} // namespace

TEST(AlgebraicFit, CircleReproducesCentreAndRadius)
{
    const auto pts = toPoints(makeCircle(1.5, -0.75, 0.4, 12, 0.0, 0.0, 1));
    AlgebraicFit fit(0);
    double p[3];
    ASSERT_EQ(fit.solve(pts.data(), static_cast<int>(pts.size()), p), 0);
    EXPECT_NEAR(p[0], 1.5, 1e-9);
    EXPECT_NEAR(p[1], -0.75, 1e-9);
    EXPECT_NEAR(p[2], 0.4, 1e-9);
}

TEST(AlgebraicFit, SphereReproducesSphere)
{
    const auto pts = toPoints(makeSphere(Vector3d(2, -1, 3), 0.25, 30, 0.0, 0.0, 2));
    AlgebraicFit fit(4);
    double p[4];
    ASSERT_EQ(fit.solve(pts.data(), static_cast<int>(pts.size()), p), 0);
    // The radius comes first here, ahead of the centre, whereas the circle puts it last.
    EXPECT_NEAR(p[0], 0.25, 1e-8);
    EXPECT_NEAR(p[1], 2.0, 1e-8);
    EXPECT_NEAR(p[2], -1.0, 1e-8);
    EXPECT_NEAR(p[3], 3.0, 1e-8);
}

TEST(AlgebraicFit, PlaneGivesUnitNormal)
{
    // Points with z = 0 give (0, 0, +-1, 0): three zero coefficients pass.
    const auto flat = toPoints(makePlane(Vector3d(0, 0, 1), Vector3d(0, 0, 0), 2.0, 20, 0.0, 0.0, 3));
    AlgebraicFit fit(1);
    double p[4];
    ASSERT_EQ(fit.solve(flat.data(), static_cast<int>(flat.size()), p), 0);
    // A plane's normal may point either way, so only its size along z is compared.
    EXPECT_NEAR(std::fabs(p[2]), 1.0, 1e-12);
    EXPECT_NEAR(p[0], 0.0, 1e-9);
    EXPECT_NEAR(p[3], 0.0, 1e-9);

    const Vector3d n = unit(Vector3d(1, 2, -2));
    const auto tilted = toPoints(makePlane(n, Vector3d(1, 1, 1), 2.0, 20, 0.0, 0.0, 4));
    ASSERT_EQ(fit.solve(tilted.data(), static_cast<int>(tilted.size()), p), 0);
    const Vector3d got(p[0], p[1], p[2]);
    EXPECT_NEAR(length(got), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(dot(got, n)), 1.0, 1e-9);
    // No absolute value is needed: the offset changes sign together with the normal, so a point of
    // the plane gives zero either way.
    EXPECT_NEAR(dot(got, Vector3d(1, 1, 1)) + p[3], 0.0, 1e-9);
}

TEST(AlgebraicFit, KnownNormalGivesDistanceOnly)
{
    const Vector3d n = unit(Vector3d(0, 1, 1));
    auto pts = toPoints(makePlane(n, Vector3d(0, 2, 0), 1.0, 10, 0.0, 0.0, 5));
    // Each coordinate is scaled by its part of the normal beforehand, so x + y + z of a point is
    // already its distance along n, here 2 / sqrt(2) = 1.414, and the expected offset is -1.414.
    for (Vector3d& q : pts)
        q = Vector3d(q.x * n.x, q.y * n.y, q.z * n.z);
    AlgebraicFit fit(2);
    double p[4] = { 7, 7, 7, 7 };
    ASSERT_EQ(fit.solve(pts.data(), static_cast<int>(pts.size()), p), 0);
    EXPECT_EQ(p[0], 7.0); // untouched
    EXPECT_NEAR(p[3], -dot(n, Vector3d(0, 2, 0)), 1e-9);
}

TEST(AlgebraicFit, CylinderAxisPointInCrossSectionOfFirstPoint)
{
    const Vector3d axis = direction(30, 20);
    const auto pts = toPoints(makeCylinder(Vector3d(1, 2, 3), axis, 0.15, 1.0, 60, 0.0, 0.0, 6));
    AlgebraicFit fit(3);
    double p[6];
    ASSERT_EQ(fit.solve(pts.data(), static_cast<int>(pts.size()), p), 0);
    const Vector3d d = anglesToDirection(p[0], p[1]);
    const Vector3d point(p[3], p[4], p[5]);
    EXPECT_LT(axisAngle(d, axis), 1e-6);
    EXPECT_NEAR(p[2], 0.15, 1e-6);
    // Any point of the axis would describe the same cylinder; this pins it to the one level with
    // the first point.
    EXPECT_NEAR(dot(d, point - pts[0]), 0.0, 1e-6);
    EXPECT_LT(pointLineDistance(Vector3d(1, 2, 3), point, d), 1e-6);
}

TEST(AlgebraicFit, ConeAxisPointsIntoTheCloud)
{
    for (const Vector3d& axis : { direction(0, 0), direction(120, -40) }) {
        const Vector3d apex(0.5, -0.5, 1.0);
        const auto pts = toPoints(makeCone(apex, axis, 0.3, 0.5, 1.5, 80, 0.0, 0.0, 7));
        AlgebraicFit fit(5);
        double p[6];
        ASSERT_EQ(fit.solve(pts.data(), static_cast<int>(pts.size()), p), 0);
        const Vector3d d = anglesToDirection(p[0], p[1]);
        // The sign matters here: a reversed axis would give -1 and fail.
        EXPECT_GT(dot(d, axis), 0.999999);
        EXPECT_NEAR(p[2], 0.3, 1e-6);
        EXPECT_LT(length(Vector3d(p[3], p[4], p[5]) - apex), 1e-6);
    }
}

TEST(AlgebraicFit, FailuresAndKindOutsideTable)
{
    const std::vector<Vector3d> line = { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 4, 4 }, { 5, 5, 5 } };
    const std::vector<Vector3d> same(8, Vector3d(1.0, 2.0, 3.0));
    double p[6];
    // Kind 2 is not in the list, as it is given its normal and looks only for a distance.
    for (int kind : { 0, 1, 3, 4, 5 }) {
        AlgebraicFit fit(kind);
        EXPECT_EQ(fit.solve(line.data(), 6, p), 1) << "kind " << kind << " collinear";
        EXPECT_EQ(fit.solve(same.data(), 8, p), 1) << "kind " << kind << " coincident";
    }
    AlgebraicFit bad(6);
    EXPECT_EQ(bad.coefficientCount, 0);
    // The points are collinear too, yet the answer is 2 and not 1: an unknown kind takes
    // precedence.
    EXPECT_EQ(bad.solve(line.data(), 6, p), 2);
    AlgebraicFit negative(-1);
    EXPECT_EQ(negative.solve(line.data(), 6, p), 2);
}

TEST(AlgebraicFit, DegenerateTestSeesShapeOnlyAboveFloatResolution)
{
    // Points on a line far from the origin, rounded to floats as the engine
    // stores them, are still one line.
    std::vector<Vector3d> far;
    for (int i = 0; i < 10; ++i) {
        const Vector3d q = Vector3d(50, 40, 30) + Vector3d(0.3, -0.2, 0.1) * (i * 0.1);
        // Near 50 floats lie about 0.000004 apart, so rounding moves the points slightly off the
        // exact line.
        far.emplace_back(Vector3f(q));
    }
    EXPECT_TRUE(pointsAreDegenerate(far.data(), 10, false));
    // A millimetre off the line is a shape.
    far[5].z += 0.001;
    EXPECT_FALSE(pointsAreDegenerate(far.data(), 10, false));
    // Collinear in x-y only matters for the circle.
    std::vector<Vector3d> wall = { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 2, 5 }, { 3, 3, 1 } };
    // All four points have x = y; only their heights, 5 and 1 among them, make them a shape in
    // space.
    EXPECT_TRUE(pointsAreDegenerate(wall.data(), 4, true));
    EXPECT_FALSE(pointsAreDegenerate(wall.data(), 4, false));
}
