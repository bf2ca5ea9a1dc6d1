/*
 * Pins down the arithmetic of the three-component vectors, the plane and line helpers that work on
 * them, and the sizing of voxel grids, edge cases included. Results that must come out exactly go
 * through expectExact; those that carry rounding go through expectNear with kExact. The grid tests
 * fill a VoxelGrid through define and read its fields back, a refused grid showing as zero counts.
 * The tests share no state, so they can run in any order.
 */
#include "math/Vector3.h"
#include "math/Plane.h"
#include "math/VoxelGrid.h"
#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// What exact arithmetic on a few doubles may be off by.
constexpr double kExact = 1e-12;

// Compares with ==, so a NaN component fails and -0 passes for 0.
void expectExact(const Vector3d& actual, const Vector3d& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

} // namespace

TEST(Vector3Test, SelfAddAndSubtractAreNoOps)
{
    Vector3d v(1, 2, 3);
    // A vector added to itself stays as it is: (1, 2, 3) is expected, not (2, 4, 6).
    v += v;
    expectExact(v, Vector3d(1, 2, 3));
    // The same vector reached through a second name, as a caller holding
    // two references to it passes it.
    const Vector3d& same = v;
    // A plain subtraction would leave the zero vector here.
    v -= same;
    expectExact(v, Vector3d(1, 2, 3));
    Vector3f f(1, 2, 3);
    f += f;
    EXPECT_EQ(f.x, 1.0f);
    Vector3i i(1, 2, 3);
    i += i;
    EXPECT_EQ(i.x, 1);

    Vector3d a(1, 2, 3);
    // A separate operand, so the sum does take place: 1 + 10 = 11, and subtracting b again gives
    // back 1.
    const Vector3d b(10, 20, 30);
    a += b;
    expectExact(a, Vector3d(11, 22, 33));
    a -= b;
    expectExact(a, Vector3d(1, 2, 3));
}

TEST(Vector3Test, NormaliseAndUnitOfZeroAndNonZero)
{
    Vector3d zero(0, 0, 0);
    // Dividing by a zero length would give NaN; both the returned vector and the argument must
    // stay zero.
    expectExact(normalise(zero), Vector3d(0, 0, 0));
    expectExact(zero, Vector3d(0, 0, 0));
    expectExact(unit(Vector3d(0, 0, 0)), Vector3d(0, 0, 0));

    Vector3d v(3, 0, 4);
    // normalise changes its argument and returns the result as well, so both are checked: the
    // length is 5, giving 3 / 5 = 0.6 and 4 / 5 = 0.8.
    const Vector3d r = normalise(v);
    expectNear(v, Vector3d(0.6, 0, 0.8), kExact);
    expectNear(r, Vector3d(0.6, 0, 0.8), kExact);

    // unit is the counterpart that leaves its argument alone: w must still be (3, 0, 4)
    // afterwards.
    const Vector3d w(3, 0, 4);
    expectNear(unit(w), Vector3d(0.6, 0, 0.8), kExact);
    expectExact(w, Vector3d(3, 0, 4));

    Vector3f f(0, 0, 0);
    normalise(f);
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_EQ(f.z, 0.0f);
}

TEST(Vector3Test, DotClampsOnlyWhenAsked)
{
    // With true the product is held to [-1, 1], the domain of an arc cosine: 1.5 becomes 1 and
    // -1.5 becomes -1. With false, or without the argument, 1.5 comes through.
    EXPECT_DOUBLE_EQ(dot(Vector3d(1.5, 0, 0), Vector3d(1, 0, 0), true), 1.0);
    EXPECT_DOUBLE_EQ(dot(Vector3d(1.5, 0, 0), Vector3d(1, 0, 0), false), 1.5);
    EXPECT_DOUBLE_EQ(dot(Vector3d(-1.5, 0, 0), Vector3d(1, 0, 0), true), -1.0);
    EXPECT_DOUBLE_EQ(dot(Vector3f(1.5f, 0, 0), Vector3f(1, 0, 0), true), 1.0);
    EXPECT_DOUBLE_EQ(dot(Vector3f(1.5f, 0, 0), Vector3f(1, 0, 0)), 1.5);
}

TEST(Vector3Test, ConversionsNarrowWidenAndTruncate)
{
    // Truncation is towards zero: -2.7 becomes -2, where rounding down would give -3.
    const Vector3i i(Vector3f(2.7f, -2.7f, 0.5f));
    EXPECT_EQ(i.x, 2);
    EXPECT_EQ(i.y, -2);
    EXPECT_EQ(i.z, 0);
    // 1e40 is beyond the largest float, about 3.4e38, and must arrive as infinity. The
    // initialisation with = also needs the conversion to be implicit.
    const Vector3f f = Vector3d(0.1, 1e40, -2);
    EXPECT_EQ(f.x, 0.1f);
    EXPECT_TRUE(std::isinf(f.y));
    const Vector3d d = Vector3f(0.5f, 1, 2);
    expectExact(d, Vector3d(0.5, 1, 2));
    // The factor must not be cut to an int first: 0.5 would become 0 and y would be 0 instead of
    // -1.
    const Vector3f scaled = Vector3i(1, -2, 3) * 0.5f;
    EXPECT_EQ(scaled.y, -1.0f);
}

TEST(Vector3Test, ArithmeticCrossAndDivision)
{
    expectExact(Vector3d(1, 2, 3) - Vector3d(3, 2, 1), Vector3d(-2, 0, 2));
    expectExact(2.0 * Vector3d(1, 2, 3), Vector3d(2, 4, 6));
    // The cross product is right-handed, x cross y giving z; swapping the operands flips the sign.
    expectExact(cross(Vector3d(1, 0, 0), Vector3d(0, 1, 0)), Vector3d(0, 0, 1));
    expectExact(cross(Vector3d(0, 1, 0), Vector3d(1, 0, 0)), Vector3d(0, 0, -1));
    expectNear(Vector3d(2, 4, 6) / 2, Vector3d(1, 2, 3), kExact);
    // Division by zero follows the floating-point rules.
    const Vector3d inf = Vector3d(1, -1, 0) / 0.0;
    EXPECT_TRUE(std::isinf(inf.x) && inf.x > 0);
    EXPECT_TRUE(std::isinf(inf.y) && inf.y < 0);
    // 0 / 0 is NaN, unlike the two components above, which become infinities with the sign of
    // their numerator.
    EXPECT_TRUE(std::isnan(inf.z));
    const Vector3i sum = Vector3i(1, 2, 3) + Vector3i(1, 1, 1);
    EXPECT_EQ(sum.z, 4);
}

TEST(Vector3Test, AngleBetweenHandlesZeroAndOpposite)
{
    // The second vector has length 5, so the lengths must drop out of the angle.
    EXPECT_NEAR(angleBetween(Vector3d(1, 0, 0), Vector3d(0, 5, 0)), M_PI / 2, 1e-12);
    EXPECT_NEAR(angleBetween(Vector3d(1, 0, 0), Vector3d(-2, 0, 0)), M_PI, 1e-12);
    // The tolerance is wider because an angle taken from a cosine near 1 magnifies rounding:
    // acos(1 - 1e-16) is already about 1.4e-8.
    EXPECT_NEAR(angleBetween(Vector3d(1, 1, 0), Vector3d(1, 1, 0)), 0.0, 1e-7);
    // A zero vector has no direction; the agreed answer is a right angle, as for a cosine of 0,
    // and not NaN.
    EXPECT_NEAR(angleBetween(Vector3d(0, 0, 0), Vector3d(1, 0, 0)), M_PI / 2, 1e-12);
}

TEST(Vector3Test, RotateZKeepsRadiusAndZ)
{
    Vector3d v(1, 0, 7);
    // A positive angle turns x towards y. The cosine of M_PI / 2 is not exactly 0 in doubles,
    // hence the comparison with a tolerance.
    v.rotateZ(M_PI / 2);
    expectNear(v, Vector3d(0, 1, 7), kExact);
    Vector3d w(3, 4, -1);
    w.rotateZ(1.234);
    // (3, 4) has radius 5, which a turn by any angle must keep; z must come back unchanged to the
    // last bit.
    EXPECT_NEAR(std::hypot(w.x, w.y), 5.0, 1e-12);
    EXPECT_EQ(w.z, -1.0);
}

// The expected values are the normalised cross product of the vector with the axis of its smallest
// component. That axis is the one farthest from parallel to the vector, so the product does not
// shrink towards zero.
TEST(Vector3Test, PerpendicularChoosesSmallestAxisTiesToEarlier)
{
    // (1, 1, 1): all components tie, so the x axis is chosen.
    expectNear(perpendicular(Vector3d(1, 1, 1)), unit(Vector3d(0, 1, -1)), kExact);
    // y strictly smallest.
    expectNear(perpendicular(Vector3d(1, 0.1, 1)), unit(cross(unit(Vector3d(1, 0.1, 1)), Vector3d(0, 1, 0))), kExact);
    // z strictly smallest.
    const Vector3d u = unit(Vector3d(1, 1, 0.1));
    // This is u cross (0, 0, 1) written out: (u.y * 1 - u.z * 0, u.z * 0 - u.x * 1, 0).
    expectNear(perpendicular(Vector3d(1, 1, 0.1)), unit(Vector3d(u.y, -u.x, 0)), kExact);
    // The zero vector has no perpendicular: zero.
    expectNear(perpendicular(Vector3d(0, 0, 0)), Vector3d(0, 0, 0), kExact);
    // Here just unit length and a right angle are asked for, whichever axis was taken.
    for (const Vector3d& v : { Vector3d(1, 2, 3), Vector3d(-5, 0.01, 2), Vector3d(0, 0, 9) }) {
        const Vector3d p = perpendicular(v);
        EXPECT_NEAR(length(p), 1.0, 1e-12);
        EXPECT_NEAR(dot(p, v), 0.0, 1e-12);
    }
}

TEST(Vector3Test, StreamOutputHasCommasAndNoLineEnd)
{
    std::ostringstream out;
    out << Vector3d(1, 2.5, -3);
    EXPECT_EQ(out.str(), "1,2.5,-3");
    std::ostringstream outI;
    // Nothing is written between two vectors either: the 3 that ends the first and the 0.5 that
    // starts the second run together as 30.5.
    outI << Vector3i(1, -2, 3) << Vector3f(0.5f, 0, 1);
    EXPECT_EQ(outI.str(), "1,-2,30.5,0,1");
}

TEST(Vector3Test, AngleConstants)
{
    EXPECT_DOUBLE_EQ(radToDeg, 180.0 / M_PI);
    EXPECT_DOUBLE_EQ(degToRad, M_PI / 180.0);
    // A default point is the origin in homogeneous coordinates, so w is 1 and not 0.
    const Point4f p;
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
}

// ---- planes and lines ----

TEST(PlaneTest, LinePlaneIntersection)
{
    // A plane is given as n and d and holds the points with n.p = d, here z = d.
    const Vector3d n(0, 0, 1);
    expectNear(intersectLinePlane(Vector3d(1, 2, 0), Vector3d(1, 2, 5), n, 2.0), Vector3d(1, 2, 2), kExact);
    // The plane z = -3 is not between the two points: the line runs on beyond them, to -3 times
    // the step from the first to the second.
    expectNear(intersectLinePlane(Vector3d(0, 0, 0), Vector3d(1, 1, 1), n, -3.0), Vector3d(-3, -3, -3), kExact);
    // A line lying in a plane parallel to the given one: the zero vector.
    expectExact(intersectLinePlane(Vector3d(0, 0, 5), Vector3d(1, 3, 5), n, 2.0), Vector3d(0, 0, 0));
    // A line lying in the plane itself is parallel too.
    expectExact(intersectLinePlane(Vector3d(0, 0, 2), Vector3d(1, 0, 2), n, 2.0), Vector3d(0, 0, 0));
    // Coincident points: no direction, the zero vector rather than NaN.
    expectExact(intersectLinePlane(Vector3d(1, 1, 1), Vector3d(1, 1, 1), n, 2.0), Vector3d(0, 0, 0));
}

TEST(PlaneTest, RayProjectionAndDistance)
{
    const Vector3d n(0, 1, 0);
    // The direction comes first, then the point: from (3, -1, 4) along (0, 2, 0), three steps
    // bring y from -1 to 5.
    expectNear(intersectRayPlane(Vector3d(0, 2, 0), Vector3d(3, -1, 4), n, 5.0), Vector3d(3, 5, 4), kExact);
    expectNear(projectOntoPlane(Vector3d(3, 7, 4), n, 5.0), Vector3d(3, 5, 4), kExact);
    double s = 0;
    expectNear(projectOntoPlane(Vector3d(3, 7, 4), n, 5.0, s), Vector3d(3, 5, 4), kExact);
    // s is d - n.p = 5 - 7 = -2, the step along n that takes the point onto the plane.
    EXPECT_DOUBLE_EQ(s, -2.0);
    // Positive on the side where n.p < d.
    EXPECT_DOUBLE_EQ(planeDistance(Vector3d(0, 1, 0), n, 5.0), 4.0);
    EXPECT_DOUBLE_EQ(planeDistance(Vector3d(0, 9, 0), n, 5.0), -4.0);
    // Not normalised: the operations use n as given.
    EXPECT_DOUBLE_EQ(planeDistance(Vector3d(0, 1, 0), Vector3d(0, 2, 0), 5.0), 3.0);
}

TEST(PlaneTest, PointLineDistance)
{
    // The arguments are direction, point on the line, point to measure. The offset (3, 4, 7) has
    // (3, 4) across the z direction, so the distance is 5; the direction's length of 10 must not
    // scale it.
    EXPECT_NEAR(pointLineDistance(Vector3d(0, 0, 10), Vector3d(1, 1, 0), Vector3d(4, 5, 7)), 5.0, 1e-12);
    EXPECT_NEAR(pointLineDistance(Vector3d(1, 1, 0), Vector3d(0, 0, 0), Vector3d(2, 2, 0)), 0.0, 1e-12);
}

// The lines are unbounded and meet in x and y alone; z is taken from the second line, 9 in the
// first case although the first line has z = 1.
TEST(PlaneTest, LinesIn2D)
{
    // x axis and the vertical line x = 3; the result lies on the second line.
    expectNear(intersectLines2D(Vector3d(0, 0, 1), Vector3d(1, 0, 1), Vector3d(3, -1, 9), Vector3d(3, 5, 9)),
        Vector3d(3, 0, 9), kExact);
    // y = x meets x + y = 2 at (1, 1).
    expectNear(intersectLines2D(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(0, 2, 0), Vector3d(2, 0, 0)),
        Vector3d(1, 1, 0), kExact);
    // Parallel lines: the zero vector.
    expectExact(intersectLines2D(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(0, 1, 0), Vector3d(2, 3, 0)),
        Vector3d(0, 0, 0));
}

// ---- VoxelGrid ----

TEST(VoxelGridTest, DefineGrowsByOneCellAndMakesCountsEven)
{
    struct Case {
        Vector3f max;
        int nx, ny, nz;
    };
    // With cells of 0.5 a side of 1 grows to 2, which is 4 cells, and a side of 2 grows to 3,
    // which is 6. A side of 0.2 grows to 1.2, or 2.4 cells, and 4 is the next even count.
    for (const Case& c : { Case { Vector3f(1, 1, 1), 4, 4, 4 }, Case { Vector3f(1, 1, 0.2f), 4, 4, 4 },
             Case { Vector3f(2, 1, 1), 6, 4, 4 } }) {
        VoxelGrid g;
        // define fills the grid it is called on and returns a copy of it, so both are checked.
        const VoxelGrid copy = g.define(Vector3f(7, 8, 9), Vector3f(0, 0, 0), c.max, 0.5);
        EXPECT_EQ(g.lower.x, -0.5f);
        EXPECT_EQ(g.lower.z, -0.5f);
        EXPECT_EQ(g.upper.x, c.max.x + 0.5f);
        EXPECT_EQ(g.nx, c.nx);
        EXPECT_EQ(g.ny, c.ny);
        EXPECT_EQ(g.nz, c.nz);
        EXPECT_EQ(g.cellCount, c.nx * c.ny * c.nz);
        EXPECT_EQ(g.cellSize, 0.5f);
        EXPECT_EQ(g.cellSizeSquared, 0.25f);
        EXPECT_EQ(g.origin.y, 8.0f);
        EXPECT_EQ(copy.cellCount, g.cellCount);
    }
    const VoxelGrid empty;
    EXPECT_EQ(empty.nx, 0);
    EXPECT_EQ(empty.upper.x, 0.0f);
}

TEST(VoxelGridTest, LargeBoxesAreCountedInSixtyFourBits)
{
    // 50 m at 1 cm: 5002 cells a side, about 1.25e11 in all.
    VoxelGrid g;
    g.define(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(50, 50, 50), 0.01);
    EXPECT_GT(g.nx, 5000);
    // The cast makes the whole product 64 bits wide; in int it would overflow at about 2.1e9.
    EXPECT_EQ(g.cellCount, static_cast<long long>(g.nx) * g.ny * g.nz);
    EXPECT_GT(g.cellCount, 125000000000LL);
}

TEST(VoxelGridTest, CellSizeThatIsNotPositiveAndFiniteIsRefused)
{
    // 1e-300 is positive and finite, yet a side of 1 would need some 1e300 cells, so it is refused
    // with the others.
    const double bad[] = { 0.0, -0.5, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1e-300 };
    for (double size : bad) {
        VoxelGrid g;
        const VoxelGrid copy = g.define(Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(1, 1, 1), size);
        EXPECT_EQ(g.nx, 0) << size;
        EXPECT_EQ(g.ny, 0) << size;
        EXPECT_EQ(g.nz, 0) << size;
        EXPECT_EQ(g.cellCount, 0) << size;
        EXPECT_EQ(copy.cellCount, 0) << size;
    }
    // Cells so small that a side would not fit an int count either.
    VoxelGrid g;
    // 1e6 / 1e-4 is 1e10 cells along x, above an int's 2147483647.
    g.define(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1e6f, 1, 1), 1e-4);
    EXPECT_EQ(g.cellCount, 0);
}

TEST(VoxelGridTest, AGridOfMoreCellsThanItsKeysCanNumberIsRefused)
{
    // 8e18 would still fit a signed 64-bit integer, which ends near 9.2e18, so the second case
    // shows that the bound lies below that type's limit.
    struct Case {
        float side;
        double cell;
        bool refused;
    };
    // 10 km at 0.1 mm: 1e8 cells a side, each below an int's range, 1e24 in
    // all; 2 km at 1 mm is 8e18, still beyond the bound; 100 m at 0.1 mm
    // (1e18) is not.
    for (const Case& c :
        { Case { 10000.0f, 1e-4, true }, Case { 2000.0f, 1e-3, true }, Case { 100.0f, 1e-4, false } }) {
        VoxelGrid g;
        g.define(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(c.side, c.side, c.side), c.cell);
        SCOPED_TRACE(c.side);
        if (c.refused) {
            EXPECT_EQ(g.cellCount, 0);
            EXPECT_EQ(g.nx, 0);
            EXPECT_EQ(g.upper.x, 0.0f);
        } else {
            EXPECT_EQ(g.cellCount, static_cast<long long>(g.nx) * g.ny * g.nz);
            EXPECT_LE(g.cellCount, maxVoxelGridCells);
        }
    }
}
