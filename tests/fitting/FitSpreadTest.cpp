// Spreads against the truth: one sweep of a scanner over upright pipes and
// over balls, from Ø0.05 to Ø2 m, through range noise of 1 to 5 mm along
// the beams, outlined from the scanner 0.5 to 1.6 radii about the middle
// or over one flank, with a wall half a metre behind or none, 20 to 80
// beams across, each scan seeded. Each fit counts as made right (the
// diameter within a hundredth of the truth and the axis or centre within
// 2.5 mm, the promise of a figure given without a question), made wrong,
// asked (and whether the spread it states holds the truth: the diameter
// and the axis or centre both within theirs) or refused. None may be made
// wrong, and at least 19 questions in 20 must state a spread that holds
// the truth. The sweep runs in parts (the pipes through each noise, the
// balls), each a test of its own that keeps both rules and prints its
// table per bore and noise; ORV_FIT_SPREAD_VERBOSE prints every fit.
#include "FitShapes.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ShapeFromCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fitspreadtest {

// A range's error of up to the noise, uniform, from a seeded generator.
fittest::RangeNoise rangeNoise(std::uint64_t seed)
{
    return fittest::RangeNoise(seed * 0x9E3779B97F4A7C15ULL + 20240611ULL);
}

// What the scanner at the origin looks at, ahead along y: an upright pipe
// or a ball of the diameter, its axis or centre 1.5 m + the diameter away,
// with a wall square to the view gap metres behind its back (none at 0).
struct Scene {
    bool ball;
    double diameter;
    double gap;

    double away() const { return 1.5 + diameter; }
    Vector3d centre() const { return Vector3d(0, away(), 0); }
    // How far along the beam from the origin it meets the object, else the
    // wall; -1 for neither.
    double range(const Vector3d& beam) const
    {
        const double r = 0.5 * diameter, d = away();
        const Vector3d across = ball ? beam : Vector3d(beam.x, beam.y, 0.0);
        const double a = dot(across, across), b = -2.0 * across.y * d, c = d * d - r * r;
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0)
            return (-b - std::sqrt(disc)) / (2.0 * a);
        return gap > 0.0 ? (d + r + gap) / beam.y : -1.0;
    }
};

// A sweep over the azimuths whose rays pass from low to high radii of the
// axis or centre as seen, over three radii up and down for a pipe (0.1 m
// to 0.3 m) and the same as across for a ball; the beams across the
// object, the same step up and down, as a scanner's lie.
std::vector<Vector3d> sweep(const Scene& scene, double low, double high, int beams, double noise, std::uint64_t seed)
{
    const double r = 0.5 * scene.diameter, d = scene.away();
    const double step = 2.0 * std::asin(r / d) / beams;
    const double from = std::atan(low * r / d), to = std::atan(high * r / d);
    const double reach
        = scene.ball ? std::max(std::fabs(from), std::fabs(to)) : std::atan(std::clamp(3.0 * r, 0.1, 0.3) / d);
    fittest::RangeNoise error = rangeNoise(seed);
    std::vector<Vector3d> points;
    for (double a = from; a <= to; a += step)
        for (double e = -reach; e <= reach; e += step) {
            const Vector3d beam(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
            const double t = scene.range(beam);
            if (t > 0.0)
                points.push_back(beam * (t + noise * error.next()));
        }
    return points;
}

// An outline as seen from the scanner, in radii of the object about its
// axis or centre.
struct Outline {
    double low, high;
};
const Outline outlines[] = { { -0.5, 0.5 }, { -0.8, 0.8 }, { -1.2, 1.2 }, { -1.6, 1.6 }, { -0.2, 0.8 }, { 0.3, 1.6 } };
const double diameters[] = { 0.05, 0.08, 0.12, 0.2, 0.35, 0.6, 1.0, 2.0 };
const double ballDiameters[] = { 0.05, 0.15, 0.3, 0.6 };
const int beamCounts[] = { 20, 40, 80 };
const double gaps[] = { 0.0, 0.5 };

enum class Outcome { Right, Wrong, AskedHeld, AskedMissed, Refused };

// What the fit gave: its figures, whether it was made or asked, and the
// spreads it states.
struct Fitted {
    bool made = false;
    bool asked = false;
    Vector3d start, end; // a pipe's axis
    Vector3d centre; // a ball's
    double diameter = 0.0;
    double diameterSpread = 0.0;
    double placeSpread = 0.0; // of the axis, or of the centre
};

Fitted fitOf(const Scene& scene, const std::vector<Vector3d>& points)
{
    const Vector3d eye(0, 0, 0);
    const ModelFit settings;
    Fitted out;
    if (scene.ball) {
        CloudOutline outline;
        outline.hasEye = true;
        outline.eye = eye;
        const ShapeFromCloud fit = fitSphereToCloud(points, settings, &outline);
        // A ball is given or refused, and a refusal for a loose fit states
        // its spread as a question does.
        out.made = fit.fitted();
        out.asked = !fit.fitted() && fit.why.find("fix its diameter only") != std::string::npos;
        out.centre = fit.centre;
        out.diameter = 2.0 * fit.radius;
        out.diameterSpread = fit.diameterSpread;
        out.placeSpread = fit.centreSpread;
        return out;
    }
    const PipeFromCloud fit = fitPipeFromCloud(points, &eye, settings);
    using PipeOutcome = PipeFromCloud::Outcome;
    out.made = fit.outcome == PipeOutcome::Made;
    out.asked = fit.outcome == PipeOutcome::Noisy || fit.outcome == PipeOutcome::Loose
        || fit.outcome == PipeOutcome::Unsteady || fit.outcome == PipeOutcome::Doubtful;
    out.start = fit.start;
    out.end = fit.end;
    out.diameter = 2.0 * fit.radius;
    out.diameterSpread = fit.diameterSpread;
    out.placeSpread = fit.axisSpread;
    return out;
}

// How far the fit's axis (at either end) or centre lies from the truth.
double placeError(const Scene& scene, const Fitted& fit)
{
    if (scene.ball)
        return length(fit.centre - scene.centre());
    double worst = 0.0;
    for (const Vector3d& p : { fit.start, fit.end })
        worst = std::max(worst, std::hypot(p.x, p.y - scene.away()));
    return worst;
}

// The promise of a figure given without a question.
constexpr double promisedDiameterShare = 0.01;
constexpr double promisedPlace = 0.0025;

struct Counts {
    int right = 0, wrong = 0, askedHeld = 0, askedMissed = 0, refused = 0;
};

// Sweeps the scenes through the noises given and keeps both rules.
void sweepNoises(bool balls, const std::vector<double>& noises)
{
    const bool verbose = std::getenv("ORV_FIT_SPREAD_VERBOSE") != nullptr;
    std::map<std::pair<double, double>, Counts> table;
    std::uint64_t seed = balls ? 1000000 : 0;
    for (const double diameter : balls ? std::vector<double>(std::begin(ballDiameters), std::end(ballDiameters))
                                       : std::vector<double>(std::begin(diameters), std::end(diameters)))
        for (const double noise : noises)
            for (const Outline& outline : outlines)
                for (const int beams : beamCounts)
                    for (const double gap : gaps) {
                        const Scene scene { balls, diameter, gap };
                        const std::vector<Vector3d> points
                            = sweep(scene, outline.low, outline.high, beams, noise, ++seed);
                        const Fitted fit = fitOf(scene, points);
                        const double diameterError = std::fabs(fit.diameter - diameter);
                        const double place = placeError(scene, fit);
                        Outcome outcome = Outcome::Refused;
                        if (fit.made)
                            outcome = diameterError <= promisedDiameterShare * diameter && place <= promisedPlace
                                ? Outcome::Right
                                : Outcome::Wrong;
                        else if (fit.asked)
                            outcome = diameterError <= fit.diameterSpread && place <= fit.placeSpread
                                ? Outcome::AskedHeld
                                : Outcome::AskedMissed;
                        Counts& c = table[{ diameter, noise }];
                        c.right += outcome == Outcome::Right;
                        c.wrong += outcome == Outcome::Wrong;
                        c.askedHeld += outcome == Outcome::AskedHeld;
                        c.askedMissed += outcome == Outcome::AskedMissed;
                        c.refused += outcome == Outcome::Refused;
                        const char* word = outcome == Outcome::Right ? "made right"
                            : outcome == Outcome::Wrong              ? "MADE WRONG"
                            : outcome == Outcome::AskedHeld          ? "asked, spread held"
                            : outcome == Outcome::AskedMissed        ? "ASKED, SPREAD MISSED"
                                                                     : "refused";
                        if (verbose || outcome == Outcome::Wrong || outcome == Outcome::AskedMissed)
                            std::printf(
                                "%s Ø%.2f, noise %.3f, outline %+.1f to %+.1f radii, %d beams, wall %.1f: %zu "
                                "points, %s: diameter %.4f (%+.2f %%) within %.4f, %s off by %.4f within %.4f\n",
                                balls ? "ball" : "pipe", diameter, noise, outline.low, outline.high, beams, gap,
                                points.size(), word, fit.diameter, 100.0 * (fit.diameter - diameter) / diameter,
                                fit.diameterSpread, balls ? "centre" : "axis", place, fit.placeSpread);
                    }
    std::printf("| %s | noise | made right | asked, spread held | asked, spread missed | refused | made wrong |\n"
                "|---|---|---|---|---|---|---|\n",
        balls ? "ball" : "bore");
    Counts all;
    for (const auto& [key, c] : table) {
        std::printf("| Ø%.2f | %.0f mm | %d | %d | %d | %d | %d |\n", key.first, 1000.0 * key.second, c.right,
            c.askedHeld, c.askedMissed, c.refused, c.wrong);
        all.right += c.right;
        all.wrong += c.wrong;
        all.askedHeld += c.askedHeld;
        all.askedMissed += c.askedMissed;
        all.refused += c.refused;
    }
    std::printf(
        "| all | | %d | %d | %d | %d | %d |\n", all.right, all.askedHeld, all.askedMissed, all.refused, all.wrong);
    std::fflush(stdout);
    EXPECT_EQ(all.wrong, 0);
    EXPECT_GE(20 * all.askedHeld, 19 * (all.askedHeld + all.askedMissed))
        << all.askedMissed << " of " << all.askedHeld + all.askedMissed << " questions state a spread that misses";
    // Every bore is made somewhere in the sweep: the spreads are no excuse
    // to ask everything.
    for (const auto& [key, c] : table)
        EXPECT_GT(c.right, 0) << "Ø" << key.first << ", noise " << key.second;
}

struct Part {
    const char* name;
    bool balls;
    std::vector<double> noises;
};

const Part parts[] = {
    { "PipesThrough1mm", false, { 0.001 } },
    { "PipesThrough2mm", false, { 0.002 } },
    { "PipesThrough3mm", false, { 0.003 } },
    { "PipesThrough5mm", false, { 0.005 } },
    { "Balls", true, { 0.001, 0.002, 0.003, 0.005 } },
};

class FitSpread : public ::testing::TestWithParam<Part> { };

TEST_P(FitSpread, NoFitIsMadeWrongAndTheSpreadsAskedWithHoldTheTruth)
{
    sweepNoises(GetParam().balls, GetParam().noises);
}

INSTANTIATE_TEST_SUITE_P(Sweep, FitSpread, ::testing::ValuesIn(parts),
    [](const ::testing::TestParamInfo<Part>& info) { return std::string(info.param.name); });

// Points turned by angle (radians) about the upright through the object's
// axis or centre.
Vector3d turned(const Scene& scene, const Vector3d& p, double angle)
{
    const Vector3d w = p - scene.centre();
    return scene.centre()
        + Vector3d(w.x * std::cos(angle) - w.y * std::sin(angle), w.x * std::sin(angle) + w.y * std::cos(angle), w.z);
}

ShapeFromCloud ballOf(const std::vector<Vector3d>& points, const CloudOutline& outline)
{
    return fitSphereToCloud(points, ModelFit(), &outline);
}

// The bias is reckoned along the beams from where the scanners stood: a
// pipe and a ball outlined over one flank come out the same from an eye
// elsewhere with the scanner's place given as from the scanner itself, and
// with their size. Seen from two scanners (the second turned 70 degrees
// about the object), each point along the beam of the one that faces it
// squarely, they are made at their size too.
TEST(FitSpreadOfTheScanners, TheirPlacesNotTheEyeGiveTheBias)
{
    for (const bool ball : { false, true }) {
        SCOPED_TRACE(ball ? "a ball" : "a pipe");
        const Scene scene { ball, ball ? 0.05 : 0.08, 0.0 };
        const std::vector<Vector3d> flank = sweep(scene, 0.3, 1.6, 40, 0.002, 11);
        CloudOutline fromTheScanner;
        fromTheScanner.hasEye = true;
        CloudOutline fromElsewhere = fromTheScanner;
        fromElsewhere.eye = Vector3d(1.0, 0.3, 0.2);
        fromElsewhere.stations = { Vector3d(0, 0, 0) };
        if (ball) {
            const ShapeFromCloud seen = ballOf(flank, fromTheScanner), given = ballOf(flank, fromElsewhere);
            EXPECT_EQ(given.radius, seen.radius);
            EXPECT_EQ(length(given.centre - seen.centre), 0.0);
            EXPECT_NEAR(2.0 * given.radius, scene.diameter, given.diameterSpread);
            EXPECT_LT(length(given.centre - scene.centre()), given.centreSpread);
        } else {
            const PipeFromCloud seen = fitPipeFromCloud(flank, fromTheScanner, ModelFit());
            const PipeFromCloud given = fitPipeFromCloud(flank, fromElsewhere, ModelFit());
            EXPECT_EQ(given.radius, seen.radius);
            EXPECT_EQ(given.axisSpread, seen.axisSpread);
        }

        std::vector<Vector3d> both = sweep(scene, -1.6, 1.6, 40, 0.003, 12);
        const double angle = 70.0 * M_PI / 180.0;
        for (const Vector3d& p : sweep(scene, -1.6, 1.6, 40, 0.003, 13))
            both.push_back(turned(scene, p, angle));
        CloudOutline twice = fromTheScanner;
        twice.stations = { Vector3d(0, 0, 0), turned(scene, Vector3d(0, 0, 0), angle) };
        Fitted fit;
        if (ball) {
            const ShapeFromCloud found = ballOf(both, twice);
            EXPECT_TRUE(found.fitted()) << found.why;
            fit.centre = found.centre;
            fit.diameter = 2.0 * found.radius;
        } else {
            const PipeFromCloud found = fitPipeFromCloud(both, twice, ModelFit());
            EXPECT_EQ(found.outcome, PipeFromCloud::Outcome::Made);
            fit.start = found.start;
            fit.end = found.end;
            fit.diameter = 2.0 * found.radius;
        }
        EXPECT_NEAR(fit.diameter, scene.diameter, promisedDiameterShare * scene.diameter);
        EXPECT_LT(placeError(scene, fit), promisedPlace);
    }
}

} // namespace fitspreadtest
