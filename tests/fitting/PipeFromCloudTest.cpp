#include "FitShapes.h"

#include "fitting/PipeFromCloud.h"
#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Outcome = PipeFromCloud::Outcome;

using fittest::RangeNoise;

// One sweep of a scanner at the origin over an upright pipe of diameter d
// whose axis stands 1.5 m + d ahead (along y), with a wall square to the
// view gap metres behind the pipe's back (none at 0): the points of the
// beams within the outline, whose azimuth lies from low to high pipe radii
// about the axis as seen, over three radii of its height (from 0.1 m to
// 0.3 m). The beams across the pipe (forty unless given), the same step
// along it, as a scanner's beams lie; each range off by up to noise along
// its beam.
std::vector<Vector3d> scanOfAPipeBetween(
    double diameter, double gap, double noise, double low, double highest, int beams = 40)
{
    const double r = 0.5 * diameter;
    const double d = 1.5 + diameter;
    const double high = std::atan(std::clamp(3.0 * r, 0.1, 0.3) / d);
    const double step = 2.0 * std::asin(r / d) / beams;
    RangeNoise error;
    std::vector<Vector3d> points;
    for (double a = std::atan(low * r / d); a <= std::atan(highest * r / d); a += step)
        for (double e = -high; e <= high; e += step) {
            const Vector3d beam(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
            // The pipe: the beam's nearer crossing of the circle across the
            // axis; else the wall.
            const double qa = beam.x * beam.x + beam.y * beam.y, qb = -2.0 * beam.y * d, qc = d * d - r * r;
            const double disc = qb * qb - 4.0 * qa * qc;
            double t = disc >= 0.0 ? (-qb - std::sqrt(disc)) / (2.0 * qa) : -1.0;
            if (t <= 0.0 && gap > 0.0)
                t = (d + r + gap) / beam.y;
            if (t > 0.0)
                points.push_back(beam * (t + noise * error.next()));
        }
    return points;
}

// The same over halfWidth pipe radii either side of the axis.
std::vector<Vector3d> scanOfAPipe(double diameter, double gap, double noise, double halfWidth, int beams = 40)
{
    return scanOfAPipeBetween(diameter, gap, noise, -halfWidth, halfWidth, beams);
}

// Points of a flat surface: a wall 3 m ahead, 0.6 m by 0.6 m, every 5 mm,
// off by up to noise; with corner, the floor 0.3 m below the middle in
// front of it too.
std::vector<Vector3d> scanOfAWall(double noise, bool corner)
{
    RangeNoise error;
    std::vector<Vector3d> points;
    for (double x = -0.3; x <= 0.3; x += 0.005)
        for (double z = -0.3; z <= 0.3; z += 0.005)
            points.emplace_back(x, 3.0 + noise * error.next(), z);
    if (corner)
        for (double x = -0.3; x <= 0.3; x += 0.005)
            for (double y = 2.6; y < 3.0; y += 0.005)
                points.emplace_back(x, y, -0.3 + noise * error.next());
    return points;
}

} // namespace

// Pipes from 0.05 m to 2 m, with a wall half a metre or two metres behind
// or none, ranges off by 2 or 5 mm, outlined from the scanner a little
// inside their sides or well across them (the wall behind then comes with
// them). Every pipe the points show is made at its size without a
// question. A scanner's noise lies along its beams, and a fit across the
// surface takes part of it for curvature: a thin pipe seen over a narrow
// arc through noise of a tenth of its radius or more comes out several
// percent small. That bias is taken out, but what may remain of it leaves
// the size to the user; where the noise is as deep as the arc's curve the
// points show no pipe and it is refused. A wide pipe seen over a narrow arc
// through such noise fixes its axis only to within several millimetres,
// or its diameter to within more than a hundredth: put to the user as
// well.
TEST(PipeFromCloud, APipeOutlinedWithWhatLiesBehindItComesOutItsSize)
{
    enum Expected { Made, Asked, Refused };
    const struct {
        double diameter;
        double noise;
        double halfWidth;
        Expected expected;
    } cases[] = {
        { 0.05, 0.002, 0.6, Asked },
        { 0.05, 0.002, 1.6, Made },
        { 0.05, 0.005, 0.6, Refused },
        { 0.05, 0.005, 1.6, Asked },
        { 0.10, 0.002, 0.6, Asked },
        { 0.10, 0.002, 1.6, Made },
        { 0.10, 0.005, 0.6, Asked },
        { 0.10, 0.005, 1.6, Made },
        { 0.20, 0.002, 0.6, Made },
        { 0.20, 0.002, 1.6, Made },
        { 0.20, 0.005, 0.6, Asked },
        { 0.20, 0.005, 1.6, Made },
        { 0.50, 0.002, 0.6, Made },
        { 0.50, 0.005, 0.6, Asked },
        { 0.50, 0.005, 1.6, Made },
        { 1.00, 0.005, 0.6, Asked },
        { 1.00, 0.005, 1.6, Made },
        { 2.00, 0.002, 0.6, Asked },
        { 2.00, 0.005, 1.6, Made },
    };
    const Vector3d eye(0, 0, 0);
    const ModelFit settings;
    for (const auto& c : cases)
        for (double gap : { 0.0, 0.5, 2.0 }) {
            SCOPED_TRACE("diameter " + std::to_string(c.diameter) + ", noise " + std::to_string(c.noise) + ", outline "
                + std::to_string(c.halfWidth) + ", wall " + std::to_string(gap));
            const std::vector<Vector3d> points = scanOfAPipe(c.diameter, gap, c.noise, c.halfWidth);
            const PipeFromCloud fit = fitPipeFromCloud(points, &eye, settings);
            switch (c.expected) {
            case Made:
                ASSERT_EQ(fit.outcome, Outcome::Made) << "diameter " << 2.0 * fit.radius;
                EXPECT_NEAR(2.0 * fit.radius, c.diameter, 0.01 * c.diameter);
                // Upright, on the pipe's axis.
                EXPECT_GT(std::fabs(unit(fit.end - fit.start).z), 0.999);
                EXPECT_NEAR(0.5 * (fit.start.y + fit.end.y), 1.5 + c.diameter, 0.02 * c.diameter);
                EXPECT_GT(fit.support.usedCount, points.size() / 3);
                break;
            case Asked:
                EXPECT_TRUE(fit.outcome == Outcome::Noisy || fit.outcome == Outcome::Unsteady
                    || fit.outcome == Outcome::Loose)
                    << "outcome " << int(fit.outcome) << ", diameter " << 2.0 * fit.radius;
                break;
            case Refused:
                EXPECT_EQ(fit.outcome, Outcome::Refused) << "diameter " << 2.0 * fit.radius;
                EXPECT_EQ(fit.support.verdict, CylinderSupport::Verdict::Flat);
                break;
            }
        }
}

// Walls hold no pipe, noisy or exact, alone or with the floor in front:
// refused, never a pipe hundreds of metres wide.
TEST(PipeFromCloud, CloudsWithoutAPipeAreRefused)
{
    const Vector3d eye(0, 0, 0);
    const ModelFit settings;
    for (const auto& [noise, corner] : { std::pair { 0.0, false }, { 0.002, false }, { 0.002, true } }) {
        SCOPED_TRACE(std::to_string(noise) + (corner ? ", corner" : ", wall"));
        const PipeFromCloud fit = fitPipeFromCloud(scanOfAWall(noise, corner), &eye, settings);
        EXPECT_TRUE(fit.outcome == Outcome::Refused || fit.outcome == Outcome::NoFit)
            << "outcome " << int(fit.outcome) << ", diameter " << 2.0 * fit.radius;
        EXPECT_FALSE(fit.madeWithoutQuestion());
    }
    EXPECT_EQ(fitPipeFromCloud({}, &eye, settings).outcome, Outcome::NoFit);
}

// The same points give the same pipe, whatever the program's generator
// gave before; without an eye the fit with most points is the pipe.
TEST(PipeFromCloud, TheSamePointsGiveTheSamePipe)
{
    const std::vector<Vector3d> points = scanOfAPipe(0.2, 1.0, 0.002, 1.6);
    const Vector3d eye(0, 0, 0);
    const ModelFit settings;
    const PipeFromCloud first = fitPipeFromCloud(points, &eye, settings);
    ASSERT_EQ(first.outcome, Outcome::Made);
    for (int i = 0; i < 777; ++i)
        orvRand();
    const PipeFromCloud second = fitPipeFromCloud(points, &eye, settings);
    EXPECT_EQ(second.outcome, Outcome::Made);
    EXPECT_EQ(second.radius, first.radius);
    EXPECT_EQ(length(second.start - first.start), 0.0);
    EXPECT_EQ(second.used, first.used);
    // The second fit of the same points agrees with the first.
    EXPECT_TRUE(first.refitted);
    EXPECT_NEAR(first.refitRadius, first.radius, 0.005 * first.radius);

    const PipeFromCloud blind = fitPipeFromCloud(points, nullptr, settings);
    EXPECT_EQ(blind.outcome, Outcome::Made);
    EXPECT_NEAR(2.0 * blind.radius, 0.2, 0.002);
}

// A cloud of over a hundred thousand points is searched through a share of
// them; the pipe is then fitted to all of its points.
TEST(PipeFromCloud, AVeryLargeCloudGivesThePipeOfAllItsPoints)
{
    const std::vector<Vector3d> points = scanOfAPipe(0.2, 0.5, 0.002, 1.6, 160);
    ASSERT_GT(points.size(), 100000u);
    const Vector3d eye(0, 0, 0);
    const PipeFromCloud fit = fitPipeFromCloud(points, &eye, ModelFit());
    ASSERT_EQ(fit.outcome, Outcome::Made);
    EXPECT_NEAR(2.0 * fit.radius, 0.2, 0.001);
    // Every point of the pipe, not the share searched.
    EXPECT_GT(fit.support.usedCount, int(points.size() / 2));
    EXPECT_EQ(fit.support.pointCount, int(points.size()));
}

namespace {

// An upright pipe of the scene: its axis at (x, y), its radius.
struct Upright {
    double x, y, r;
};

// One sweep of a scanner at the origin over upright pipes before a wall
// 3.5 m ahead (along y), over the azimuths from -half to half about the
// azimuth middle (radians) and 0.3 m up and down at 2 m, a beam every 4
// mm at 2 m, each range off by up to 2 mm.
std::vector<Vector3d> scanOfPipesBeforeAWall(const std::vector<Upright>& pipes, double middle, double half)
{
    RangeNoise error;
    std::vector<Vector3d> points;
    const double step = 0.002;
    for (double a = middle - half; a <= middle + half; a += step)
        for (double e = -0.15; e <= 0.15; e += step) {
            const Vector3d beam(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
            double t = 3.5 / beam.y;
            for (const Upright& p : pipes) {
                const double qa = beam.x * beam.x + beam.y * beam.y;
                const double qb = -2.0 * (beam.x * p.x + beam.y * p.y);
                const double qc = p.x * p.x + p.y * p.y - p.r * p.r;
                const double disc = qb * qb - 4.0 * qa * qc;
                if (disc >= 0.0)
                    t = std::min(t, (-qb - std::sqrt(disc)) / (2.0 * qa));
            }
            points.push_back(beam * (t + 0.002 * error.next()));
        }
    return points;
}

} // namespace

// Two pipes side by side before a wall, both in the outline: the pipe made
// is the one in the middle of the outline, and the other is named with its
// size; a pipe behind another, both across the middle, gives way to the
// one in front.
TEST(PipeFromCloud, AnOutlineOverTwoPipesGivesTheOneInItsMiddleAndNamesTheOther)
{
    const Upright left { -0.25, 2.0, 0.1 }, right { 0.3, 2.4, 0.15 };
    const Vector3d eye(0, 0, 0);
    const ModelFit settings;
    for (const auto& [outlined, other] : { std::pair { left, right }, std::pair { right, left } }) {
        SCOPED_TRACE("the pipe of radius " + std::to_string(outlined.r) + " outlined");
        const double middle = std::atan2(outlined.x, outlined.y);
        const PipeFromCloud fit
            = fitPipeFromCloud(scanOfPipesBeforeAWall({ left, right }, middle, 0.3), &eye, settings);
        ASSERT_EQ(fit.outcome, Outcome::Made);
        EXPECT_NEAR(fit.radius, outlined.r, 0.01 * outlined.r);
        const Vector3d onAxis(outlined.x, outlined.y, 0.5 * (fit.start.z + fit.end.z));
        EXPECT_LT(length(0.5 * (fit.start + fit.end) - onAxis), 0.01);
        ASSERT_EQ(fit.others.size(), 1u);
        EXPECT_NEAR(fit.others.front().radius, other.r, 0.03 * other.r);
        EXPECT_GT(fit.surfaceCount, 1);
    }
    // The thinner pipe in front of the wider one, both across the middle.
    const Upright front { 0.0, 1.8, 0.08 }, behind { 0.05, 2.6, 0.2 };
    const PipeFromCloud fit = fitPipeFromCloud(scanOfPipesBeforeAWall({ front, behind }, 0.0, 0.15), &eye, settings);
    ASSERT_EQ(fit.outcome, Outcome::Made);
    EXPECT_NEAR(fit.radius, front.r, 0.01 * front.r);
    ASSERT_EQ(fit.others.size(), 1u);
    EXPECT_NEAR(fit.others.front().radius, behind.r, 0.01 * behind.r);
}

// The bias that a scanner's range noise gives the fit of a thin pipe is
// reckoned along the beams from where the scanner stood, not from the eye
// the outline was drawn from: outlined over one flank, whose beams meet it
// obliquely, a Ø0.08 pipe through 2 mm of noise comes out about a percent
// large; with the bias taken out it comes out its size, the same
// whether the outline was drawn from the scanner or from elsewhere with
// the scanner's place given, and the spread it states holds the truth.
// Noise too deep for the curve leaves the size past reckoning: refused,
// where less noise over the whole width makes the same pipe.
TEST(PipeFromCloud, TheBiasOfRangeNoiseIsTakenOutAlongTheScannersBeams)
{
    const ModelFit settings;
    const std::vector<Vector3d> flank = scanOfAPipeBetween(0.08, 0.0, 0.002, 0.3, 1.6);
    CloudOutline fromTheScanner;
    fromTheScanner.hasEye = true;
    CloudOutline fromElsewhere = fromTheScanner;
    fromElsewhere.eye = Vector3d(1.0, 0.3, 0.2);
    fromElsewhere.stations = { Vector3d(0, 0, 0) };
    const PipeFromCloud seen = fitPipeFromCloud(flank, fromTheScanner, settings);
    const PipeFromCloud given = fitPipeFromCloud(flank, fromElsewhere, settings);
    for (const PipeFromCloud* fit : { &seen, &given }) {
        ASSERT_NE(fit->outcome, Outcome::Refused);
        EXPECT_LT(fit->diameterCorrection, -0.005 * 0.08);
        EXPECT_NEAR(2.0 * fit->radius, 0.08, 0.01 * 0.08);
        EXPECT_NEAR(2.0 * fit->radius, 0.08, fit->diameterSpread);
        const Vector3d middle = 0.5 * (fit->start + fit->end);
        EXPECT_LT(std::hypot(middle.x, middle.y - 1.58), fit->axisSpread);
    }
    EXPECT_EQ(given.radius, seen.radius);
    EXPECT_EQ(given.diameterSpread, seen.diameterSpread);

    const Vector3d eye(0, 0, 0);
    const PipeFromCloud swamped = fitPipeFromCloud(scanOfAPipe(0.03, 0.0, 0.005, 0.8), &eye, settings);
    EXPECT_EQ(swamped.outcome, Outcome::Swamped);
    EXPECT_GT(swamped.noiseBiasShare, 0.1);
    const PipeFromCloud made = fitPipeFromCloud(scanOfAPipe(0.03, 0.0, 0.003, 1.6), &eye, settings);
    EXPECT_EQ(made.outcome, Outcome::Made);
    EXPECT_NEAR(2.0 * made.radius, 0.03, 0.01 * 0.03);
}

// A few points far astray (a reflection, a point seen through a window)
// neither move the pipe nor make it refused; they are no point it used.
TEST(PipeFromCloud, PointsFarAstrayAreSetAside)
{
    const Vector3d eye(0, 0, 0);
    std::vector<Vector3d> points = scanOfAPipe(0.2, 0.5, 0.0005, 2.0);
    const PipeFromCloud clean = fitPipeFromCloud(points, &eye, ModelFit());
    ASSERT_EQ(clean.outcome, Outcome::Made);
    points.insert(points.begin() + 50, Vector3d(1e6, 0, 0));
    points.emplace_back(0.0, 3e3, 40.0);
    const PipeFromCloud fit = fitPipeFromCloud(points, &eye, ModelFit());
    ASSERT_EQ(fit.outcome, Outcome::Made);
    EXPECT_NEAR(fit.radius, clean.radius, 1e-4);
    ASSERT_EQ(fit.used.size(), points.size());
    EXPECT_FALSE(fit.used[50]);
    EXPECT_FALSE(fit.used.back());
    EXPECT_EQ(fit.support.pointCount, int(points.size()));
}

// Points that fix no pipe (along one line, or one thin ring round a pipe
// a single scan line across) give none: no pipe of any size is made.
TEST(PipeFromCloud, PointsThatFixNoAxisMakeNoPipe)
{
    const Vector3d eye(0, 0, 0);
    std::vector<Vector3d> line;
    for (int i = 0; i < 300; ++i)
        line.push_back(Vector3d(0.1, 2.0, -0.2) + unit(Vector3d(0.3, 0.1, 1.0)) * (0.004 * i));
    std::vector<Vector3d> ring;
    for (int i = 0; i <= 60; ++i) {
        const double a = (-70.0 + 140.0 * i / 60.0) * M_PI / 180.0;
        ring.push_back(Vector3d(0.1 * std::sin(a), 2.0 - 0.1 * std::cos(a), 0.3));
    }
    for (const auto& [what, points] : { std::pair("a line", line), std::pair("a ring", ring) }) {
        SCOPED_TRACE(what);
        const PipeFromCloud fit = fitPipeFromCloud(points, &eye, ModelFit());
        EXPECT_NE(fit.outcome, Outcome::Made) << fit.radius;
        EXPECT_NE(fit.outcome, Outcome::Loose) << fit.radius;
        EXPECT_NE(fit.outcome, Outcome::Noisy) << fit.radius;
    }
}
