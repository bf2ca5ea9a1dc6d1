#include "fitting/CylinderSupport.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Verdict = CylinderSupport::Verdict;

constexpr double tolerance = 0.005; // the fit's default inlier tolerance

// Points on arcs (degrees) of a cylinder of radius r round the z axis, from
// z 0 to 1, each a little off the surface as a scan's are (under a
// millimetre, fixed): the points a fit used.
struct Cloud {
    std::vector<Vector3d> points;
    std::vector<char> used;

    void addArc(double r, double fromDeg, double toDeg, double stepDeg = 2.0)
    {
        for (double a = fromDeg; a <= toDeg + 1e-9; a += stepDeg)
            for (int k = 0; k <= 10; ++k) {
                const double off = 0.0008 * std::sin(7.0 * a + 3.0 * k);
                const double t = a * M_PI / 180.0;
                points.emplace_back((r + off) * std::cos(t), (r + off) * std::sin(t), 0.1 * k);
                used.push_back(1);
            }
    }
    // Points the fit did not use, across y from -half to half at x.
    void addUnused(double x, double half)
    {
        for (int i = 0; i <= 20; ++i) {
            points.emplace_back(x, -half + half * i / 10.0, 0.5);
            used.push_back(0);
        }
    }
};

CylinderSupport assess(const Cloud& cloud, double r)
{
    return assessCylinderSupport(cloud.points, cloud.used, Vector3d(0, 0, 0), Vector3d(0, 0, 1), r, tolerance);
}

} // namespace

// Each way the points of a fit can fail to hold it, against the shapes that
// do hold theirs.
TEST(CylinderSupport, JudgesThePointsAFitUsed)
{
    const struct {
        const char* what;
        double radius;
        std::vector<std::pair<double, double>> arcs;
        double unusedHalfWidth; // 0: no points besides the arcs
        Verdict verdict;
    } cases[] = {
        { "the front half of a pipe", 0.10, { { -80, 80 } }, 0, Verdict::Supported },
        { "a pipe seen from two sides", 0.10, { { -80, 80 }, { 100, 250 } }, 0, Verdict::Supported },
        { "part of a tank with the floor round it", 0.90, { { -12, 12 } }, 2.0, Verdict::Supported },
        { "a narrow strip down a pipe", 0.10, { { -9, 9 } }, 0, Verdict::Flat },
        { "a pipe's front and the wall behind it", 0.45, { { -8, 8 }, { 172, 188 } }, 0, Verdict::SeparateStrips },
        { "a floor and a ceiling", 2.00, { { 89, 91 }, { 269, 271 } }, 0, Verdict::SeparateStrips },
        { "part of a tank alone", 0.90, { { -12, 12 } }, 0, Verdict::Doubtful },
        { "a wide arc through unrelated surfaces", 20.0, { { -4, 4 } }, 0, Verdict::Doubtful },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cloud cloud;
        for (const auto& [from, to] : c.arcs)
            cloud.addArc(c.radius, from, to, c.radius > 1.0 ? 0.2 : 2.0);
        if (c.unusedHalfWidth > 0)
            cloud.addUnused(c.radius, c.unusedHalfWidth);
        const CylinderSupport support = assess(cloud, c.radius);
        EXPECT_EQ(support.verdict, c.verdict) << "bend " << support.bend << ", arc " << support.spannedArc
                                              << ", gap " << support.largestGap << ", width " << support.cloudWidth;
        EXPECT_EQ(support.pointCount, static_cast<int>(cloud.points.size()));
    }
}

TEST(CylinderSupport, GivesTheFiguresItJudgedBy)
{
    Cloud cloud;
    cloud.addArc(0.25, -45, 45, 1.0);
    const CylinderSupport support = assess(cloud, 0.25);
    EXPECT_TRUE(support.supported());
    EXPECT_EQ(support.usedCount, 91 * 11);
    EXPECT_NEAR(support.spannedArc, 90.0, 1e-6);
    EXPECT_NEAR(support.largestGap, 1.0, 1e-6);
    // The sagitta of a quarter circle, and the chord across it.
    EXPECT_NEAR(support.bend, 0.25 * (1.0 - std::cos(M_PI / 4.0)), 0.002);
    EXPECT_NEAR(support.cloudWidth, 2.0 * 0.25 * std::sin(M_PI / 4.0), 0.003);

    // Fewer used points than a cylinder has unknowns hold nothing.
    Cloud four;
    four.points = { Vector3d(0.1, 0, 0), Vector3d(0, 0.1, 0), Vector3d(-0.1, 0, 0), Vector3d(0, -0.1, 1) };
    four.used.assign(4, 1);
    EXPECT_EQ(assess(four, 0.1).verdict, Verdict::TooFewPoints);
}

// Judged by the points' own scatter: a drain seen over the middle half of
// its width bends by about 9 mm across it, ten times the points' scatter
// of 0.85 mm, and is no flat surface, though 9 mm is within twice the
// fit's tolerance; points exactly on a plane are flat, whatever cylinder a
// fit bends through them.
TEST(CylinderSupport, APipeIsFlatOnlyWhenItsPointsBendNoMoreThanTheyScatter)
{
    Cloud drain;
    for (double a = -28.0; a <= 28.0; a += 1.0)
        for (int k = 0; k <= 10; ++k) {
            const double off = 0.0012 * std::sin(13.0 * a + 7.0 * k);
            const double t = a * M_PI / 180.0;
            drain.points.emplace_back((0.06 + off) * std::cos(t), (0.06 + off) * std::sin(t), 0.1 * k);
            drain.used.push_back(1);
        }
    const CylinderSupport curved = assess(drain, 0.06);
    EXPECT_EQ(curved.verdict, Verdict::Supported);
    EXPECT_GT(curved.bend, 0.06 * (1.0 - std::cos(28.0 * M_PI / 180.0)));
    EXPECT_LT(curved.bend, 2.0 * tolerance);
    EXPECT_NEAR(curved.scatter, 0.0012 / std::sqrt(2.0), 0.0002);
    EXPECT_GT(curved.straightness, 2.0 * curved.scatter);
    EXPECT_GT(curved.radiusUncertainty, 0.0);
    EXPECT_LT(curved.radiusUncertainty, 0.002);

    // A plane 20 m off the axis of a fitted cylinder of radius 20 m: the
    // fit bends through the points by itself, their scatter about it is
    // its own bend.
    Cloud plane;
    for (int i = -20; i <= 20; ++i)
        for (int k = 0; k <= 10; ++k) {
            plane.points.emplace_back(20.0, 0.02 * i, 0.1 * k);
            plane.used.push_back(1);
        }
    const CylinderSupport flat = assess(plane, 20.0);
    EXPECT_EQ(flat.verdict, Verdict::Flat);
    EXPECT_LT(flat.straightness, 1e-9);
}

// Two fits agree within four times their uncertainty, or half a percent.
TEST(CylinderSupport, TwoFitsAgreeWithinTheirUncertaintyOrHalfAPercent)
{
    const struct {
        double first, second, sigma;
        bool agree;
    } cases[] = {
        { 0.9000, 0.9040, 0.0001, true }, // 0.44 %
        { 0.9000, 0.9050, 0.0001, false }, // 0.55 %, fifty deviations
        { 0.0600, 0.0607, 0.0002, true }, // 3.5 deviations
        { 0.0600, 0.0610, 0.0002, false }, // 5 deviations, 1.6 %
        { 0.1000, 0.1000, 0.0, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(radiiAgree(c.first, c.second, c.sigma), c.agree) << c.first << " " << c.second;
        EXPECT_EQ(radiiAgree(c.second, c.first, c.sigma), c.agree);
    }
}

// What a lasso round a thin vertical drain takes from the floor to the
// ceiling of a room: a few points of the drain and long strips of the floor
// and the ceiling behind it, which a horizontal cylinder 4 m across joins
// (the robust fit takes it). Whatever the fit makes of it, a pipe of the
// wrong size is never held.
TEST(CylinderSupport, AFitJoiningAFloorAndACeilingIsNotHeld)
{
    std::vector<Vector3d> points;
    for (int k = 0; k <= 20; ++k)
        for (double a : { -50.0, -25.0, 0.0, 25.0, 50.0 }) {
            const double t = (a - 90.0) * M_PI / 180.0;
            points.emplace_back(-2.0 + 0.06 * std::cos(t), 3.0 + 0.06 * std::sin(t), -1.4 + 0.19 * k);
        }
    for (int i = 0; i < 60; ++i)
        for (double z : { -1.5, 2.5 })
            points.emplace_back(-2.0 + 0.02 * std::sin(1.3 * i), 3.2 + 0.1 * i, z + 0.0005 * std::cos(2.1 * i));
    std::vector<double> xyz;
    for (const Vector3d& p : points) {
        xyz.push_back(p.x - points.front().x);
        xyz.push_back(p.y - points.front().y);
        xyz.push_back(p.z - points.front().z);
    }
    ModelFit settings;
    Vector3d start, end;
    double radius = 0.0;
    std::vector<char> used(points.size(), 0);
    ASSERT_TRUE(fitCylinderToPoints(
        xyz.data(), used.data(), static_cast<int>(points.size()), &settings, &start, &end, &radius, nullptr, nullptr));
    std::vector<Vector3d> relative;
    for (const Vector3d& p : points)
        relative.push_back(p - points.front());
    const CylinderSupport support = assessCylinderSupport(relative, used, start, end, radius, settings.tolerance);
    if (support.supported())
        EXPECT_NEAR(2.0 * radius, 0.12, 0.006) << "a pipe the points do not hold was passed";
    else
        EXPECT_GT(2.0 * radius, 0.5) << "the drain itself was refused";
}

// A pipe seen far off through a sparse view: its points lie in three scan
// lines along it, 28 degrees of the arc empty within the 36 they span.
// The empty stretch (29 mm) is shorter than the points' spacing along the
// lines (0.1 m): one surface, the pipe's, not strips that pipes of any size
// can join. Without the spacing, any such gap makes strips.
TEST(CylinderSupport, ThreeScanLinesAcrossAThinPipeHoldIt)
{
    Cloud cloud;
    for (const double angle : { -118.0, -110.0, -82.0 })
        cloud.addArc(0.06, angle, angle);
    const Vector3d start(0, 0, 0), end(0, 0, 1);
    const CylinderSupport lines = assessCylinderSupport(cloud.points, cloud.used, start, end, 0.06, tolerance, 0.2);
    EXPECT_EQ(lines.verdict, Verdict::Supported);
    EXPECT_NEAR(lines.largestGap, 28.0, 0.5);
    EXPECT_EQ(
        assessCylinderSupport(cloud.points, cloud.used, start, end, 0.06, tolerance).verdict, Verdict::SeparateStrips);
    // Strips a metre apart stay strips at that spacing.
    Cloud apart;
    apart.addArc(1.0, 0.0, 10.0);
    apart.addArc(1.0, 80.0, 90.0);
    EXPECT_EQ(assessCylinderSupport(apart.points, apart.used, start, end, 1.0, tolerance, 0.2).verdict,
        Verdict::SeparateStrips);
}
