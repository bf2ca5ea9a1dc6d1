// The parts of a line between its straight pipes, fitted through the
// engine as the fit commands call it (the lasso's cloud, every point of the
// scans about it as ScanPointReader hands them over, the eye and the
// outline's middle), each scan measured through the samples' model of a
// scanner (mixed pixels at silhouettes, range noise) from a tripod 1.5 m
// over the floor, a wall behind:
//
// - Fit Cone on a reducer, concentric or eccentric (flat on top), 2 to
//   15 m away: no cone made wrong, the rest refused stating the spread
//   the points fix it to.
// - Fit Pipe and Fit Cone outlined across a bend (a long-radius elbow) and
//   across a flange pair, 2 to 15 m away: no pipe or cone made wrong.
//
// Each fit counts as made right, made wrong, asked (and whether the spread
// it states holds the truth) or refused; ORV_FIT_SPREAD_VERBOSE prints
// every fit. The default run takes a share of each table, ORV_FIT_SWEEP=full
// all of it.
#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ScanPointReader.h"
#include "fitting/ShapeFromCloud.h"
#include "samples/SceneArtefacts.h"

#include "FitCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace partsbetweenpipestest {

using scenescans::Cast;
using scenescans::Hit;

// ---- scans and outlines ----

// A scanner's window of a scene: columns sweep the azimuth (from y towards
// x), rows the elevation, step radians apart, about the beam towards look,
// half radians either way.
struct Scan {
    Vector3d station;
    int columns = 0, rows = 0;
    std::vector<Vector3d> points;
    std::vector<char> has;

    Scan(const Cast& cast, const Vector3d& at, const Vector3d& look, double half, double step, double rangeNoise,
        std::uint64_t seed)
        : station(at)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = 3.0;
        scenescans::Noise noise(seed * 0x9E3779B97F4A7C15ULL + 137);
        const Vector3d w = look - station;
        const double azimuth = std::atan2(w.x, w.y), elevation = std::asin(w.z / length(w));
        columns = rows = 2 * int(std::ceil(half / step)) + 1;
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                const double a = azimuth + (c - columns / 2) * step, e = elevation + (r - rows / 2) * step;
                const Vector3d d(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
                const scenescans::Measured m
                    = scenescans::measure(cast, station, d, step, rangeNoise, artefacts, noise);
                has.push_back(std::isfinite(m.range) ? 1 : 0);
                points.push_back(std::isfinite(m.range) ? station + d * m.range : Vector3d());
            }
    }

    ScanArea area() const
    {
        ScanArea a;
        const Scan* scan = this;
        a.pointAt = [scan](int column, int row, Vector3d& p) {
            const std::size_t k = std::size_t(column) * std::size_t(scan->rows) + std::size_t(row);
            p = scan->points[k] - scan->station;
            return scan->has[k] != 0;
        };
        a.width = a.column1 = columns;
        a.height = a.row1 = rows;
        a.at = station;
        a.x = Vector3d(1, 0, 0);
        a.y = Vector3d(0, 1, 0);
        a.z = Vector3d(0, 0, 1);
        return a;
    }
};

// An outline as a view draws it from eye: a rectangle about middle, side
// metres either side and up metres up and down as seen at the middle's
// distance, its own middle shifted by shift metres up; the cloud the scans'
// points inside it (every step-th column and row).
struct Outlined {
    std::vector<Vector3d> cloud;
    CloudOutline outline;
};

Outlined outlineOf(const std::vector<Scan>& scans, const Vector3d& eye, const Vector3d& middle, double side,
    double up, double shift, int step)
{
    Outlined o;
    const Vector3d forward = unit(middle - eye);
    const Vector3d across = unit(cross(forward, Vector3d(0, 0, 1)));
    const Vector3d top = cross(across, forward);
    const Vector3d centre = middle + top * shift;
    const double distance = length(centre - eye);
    const Vector3d look = unit(centre - eye);
    for (const Scan& scan : scans)
        for (int c = 0; c < scan.columns; c += step)
            for (int r = 0; r < scan.rows; r += step) {
                const std::size_t k = std::size_t(c) * std::size_t(scan.rows) + std::size_t(r);
                if (!scan.has[k])
                    continue;
                const Vector3d w = scan.points[k] - eye;
                const double depth = dot(w, look);
                if (!(depth > 0.0))
                    continue;
                const Vector3d seen = w / depth * distance - (centre - eye);
                if (std::fabs(dot(seen, across)) <= side && std::fabs(dot(seen, top)) <= up)
                    o.cloud.push_back(scan.points[k]);
            }
    o.outline.hasEye = o.outline.hasMiddle = true;
    o.outline.eye = eye;
    o.outline.middle = look;
    std::vector<ScanArea> areas;
    for (const Scan& scan : scans) {
        o.outline.stations.push_back(scan.station);
        areas.push_back(scan.area());
    }
    ScanPointReader::install(std::move(areas), o.outline);
    return o;
}

// The default run takes one in share cases of a table, turning from one
// run of share cases to the next, so that every kind of the innermost
// loop is taken; ORV_FIT_SWEEP=full runs them all.
bool inTheShare(int turn, int share)
{
    const char* sweep = std::getenv("ORV_FIT_SWEEP");
    return (sweep && std::string(sweep) == "full") || (turn + turn / share) % share == 0;
}

enum class Outcome { Right, Wrong, AskedHeld, AskedMissed, Refused };

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Right:
        return "made right";
    case Outcome::Wrong:
        return "MADE WRONG";
    case Outcome::AskedHeld:
        return "asked, spread held";
    case Outcome::AskedMissed:
        return "ASKED, SPREAD MISSED";
    case Outcome::Refused:
        return "refused";
    }
    return "";
}

struct Tally {
    int right = 0, wrong = 0, askedHeld = 0, askedMissed = 0, refused = 0;
    void add(Outcome o)
    {
        right += o == Outcome::Right;
        wrong += o == Outcome::Wrong;
        askedHeld += o == Outcome::AskedHeld;
        askedMissed += o == Outcome::AskedMissed;
        refused += o == Outcome::Refused;
    }
    int all() const { return right + wrong + askedHeld + askedMissed + refused; }
    int asked() const { return askedHeld + askedMissed; }
};

void tell(const std::string& row, Outcome outcome, const std::string& said)
{
    if (std::getenv("ORV_FIT_SPREAD_VERBOSE") || outcome == Outcome::Wrong || outcome == Outcome::AskedMissed)
        std::printf("%s: %s: %s\n", row.c_str(), outcomeName(outcome), said.c_str());
}

void printTally(const char* table, const Tally& t)
{
    std::printf("%s: %d fits, %d made right, %d asked (%d held), %d refused, %d made wrong\n", table, t.all(), t.right,
        t.asked(), t.askedHeld, t.refused, t.wrong);
    std::fflush(stdout);
}

// A cone fitted: made right where its diameters at its ends are within a
// hundredth of the truth's (worst, the larger share; worstSize, metres)
// and its ends' centres within 2.5 mm of the truth's axis (place); asked
// where it was refused for a spread its points fix, holding the truth or
// not.
Outcome coneOutcome(const ShapeFromCloud& fit, double worst, double worstSize, double place)
{
    if (fit.fitted())
        return worst <= 0.01 && place <= 0.0025 ? Outcome::Right : Outcome::Wrong;
    if (fit.why.find("fix its diameters only") != std::string::npos)
        return 2.0 * worstSize <= fit.diameterSpread && place <= fit.centreSpread ? Outcome::AskedHeld
                                                                                  : Outcome::AskedMissed;
    return Outcome::Refused;
}

// The cone fitted to points counted, told and checked: none made wrong.
void tellCone(Tally& tally, const char* row, std::size_t points, const ShapeFromCloud& fit, double worst,
    double worstSize, double place)
{
    const Outcome outcome = coneOutcome(fit, worst, worstSize, place);
    tally.add(outcome);
    char said[240];
    std::snprintf(said, sizeof said, "%zu points, diameters %.4f and %.4f, worst %.2f %%, off %.4f; spreads %.4f %.4f; ",
        points, 2.0 * fit.startRadius, 2.0 * fit.endRadius, 100.0 * worst, place, fit.diameterSpread, fit.centreSpread);
    tell(row, outcome, said + fit.why.substr(0, 240));
    EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
}

// ---- scenes ----

// A straight pipe from a to b.
struct Tube {
    Vector3d a, b;
    double radius;
};

double hitTube(const Tube& tube, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    const Vector3d axis = unit(tube.b - tube.a);
    const double span = length(tube.b - tube.a);
    const Vector3d w = o - tube.a;
    const Vector3d m = d - axis * dot(d, axis), q = w - axis * dot(w, axis);
    const double a = dot(m, m), b = 2.0 * dot(m, q), c = dot(q, q) - tube.radius * tube.radius;
    const double disc = b * b - 4.0 * a * c;
    if (!(a > 1e-15) || disc < 0.0)
        return none;
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    const Vector3d p = o + d * t;
    const double along = dot(p - tube.a, axis);
    if (!(t > 0.0) || along < 0.0 || along > span)
        return none;
    normal = unit(p - tube.a - axis * along);
    return t;
}

// A reducer along x from x0 (radius r0) to x1 (radius r1), its sections
// circles about (y, z) = (y0, centreAt(x)): concentric, its axis at z = 0,
// or eccentric with its top flat at z = r0 (the centre rising as it
// narrows).
struct Reducer {
    double x0, x1, r0, r1, y0;
    bool eccentric = false;
    double radiusAt(double x) const { return r0 + (r1 - r0) * (x - x0) / (x1 - x0); }
    double centreAt(double x) const { return eccentric ? r0 - radiusAt(x) : 0.0; }
};

double hitReducer(const Reducer& c, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    // (y - y0)^2 + (z - centre(x))^2 = radius(x)^2, both linear in x.
    const double k = (c.r1 - c.r0) / (c.x1 - c.x0), kc = c.eccentric ? -k : 0.0;
    const double wy = o.y - c.y0, wz = o.z - c.centreAt(o.x), dz = d.z - kc * d.x;
    const double s0 = c.radiusAt(o.x), sd = k * d.x;
    const double a = d.y * d.y + dz * dz - sd * sd, b = 2.0 * (wy * d.y + wz * dz - s0 * sd);
    const double cc = wy * wy + wz * wz - s0 * s0;
    const double disc = b * b - 4.0 * a * cc;
    if (std::fabs(a) < 1e-15 || disc < 0.0)
        return none;
    const double q = std::sqrt(disc);
    double roots[2] = { (-b - q) / (2.0 * a), (-b + q) / (2.0 * a) };
    if (roots[0] > roots[1])
        std::swap(roots[0], roots[1]);
    for (const double t : roots) {
        const Vector3d p = o + d * t;
        if (t > 0.0 && p.x >= c.x0 && p.x <= c.x1) {
            const double zc = p.z - c.centreAt(p.x);
            normal = unit(Vector3d(-kc * zc - k * c.radiusAt(p.x), p.y - c.y0, zc));
            return t;
        }
    }
    return none;
}

// Pipes and parts before a wall square to y at wallY, over a floor at z =
// -1.5.
struct Things {
    std::vector<Tube> tubes;
    std::vector<Reducer> reducers;
    double wallY = std::numeric_limits<double>::infinity();
};

Cast thingsScene(const Things& things)
{
    return [things](const Vector3d& o, const Vector3d& d) {
        Hit best;
        if (std::isfinite(things.wallY) && d.y > 1e-12)
            scenescans::keepNearer(best, (things.wallY - o.y) / d.y, Vector3d(0, -1, 0), 0.6);
        if (d.z < -1e-12)
            scenescans::keepNearer(best, (-1.5 - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
        for (const Tube& t : things.tubes) {
            Vector3d n;
            const double at = hitTube(t, o, d, n);
            if (std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.75);
        }
        for (const Reducer& r : things.reducers) {
            Vector3d n;
            const double at = hitReducer(r, o, d, n);
            if (std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.75);
        }
        return best;
    };
}

// A reducer between its pipes, its big end at x = 0 and its axis (its big
// end's) at (y, z) = (away, 0), the pipes running a metre and more from it.
Things reducerRun(const Reducer& reducer, double wallBehind)
{
    Things things;
    things.reducers = { reducer };
    const double small = reducer.centreAt(reducer.x1);
    things.tubes = { { Vector3d(reducer.x0 - 1.0, reducer.y0, 0), Vector3d(reducer.x0, reducer.y0, 0), reducer.r0 },
        { Vector3d(reducer.x1, reducer.y0, small), Vector3d(reducer.x1 + 1.2, reducer.y0, small), reducer.r1 } };
    things.wallY = reducer.y0 + wallBehind;
    return things;
}

// Two scans of a reducer between its pipes, a wall 0.6 m behind, by
// scanners a step apart 1 mm noisy at 1 mrad, over reach metres either side
// of its middle as seen from there; seed counts on.
std::vector<Scan> scansOfAReducer(const Reducer& reducer, double reach, std::uint64_t& seed)
{
    const Cast scene = thingsScene(reducerRun(reducer, 0.6));
    const double mid = 0.5 * (reducer.x0 + reducer.x1);
    const Vector3d middle(mid, reducer.y0, reducer.centreAt(mid));
    const double half = std::atan2(reach, reducer.y0);
    std::vector<Scan> scans;
    scans.emplace_back(scene, Vector3d(-0.3, 0, 0.2), middle, half, 0.001, 0.001, ++seed);
    scans.emplace_back(scene, Vector3d(1.2, 0.3, 0.3), middle, half, 0.001, 0.001, ++seed);
    return scans;
}

// The outlines of a part across it: inside it, tight round it, loose round
// it (taking what lies behind), half over it; across it in its radii.
struct PartOutline {
    const char* name;
    double across; // half, in radii
    double shift; // in radii
};
const PartOutline partOutlines[]
    = { { "inside", 0.8, 0.0 }, { "tight", 1.3, 0.0 }, { "loose", 3.0, 0.0 }, { "half over", 1.0, 0.8 } };

// The reducers of a line: 10 by 6 inch (Ø0.273 to Ø0.168 over 0.178 m) and
// 6 by 4 inch (Ø0.168 to Ø0.114 over 0.140 m).
struct ReducerSize {
    const char* name;
    double r0, r1, length;
};
const ReducerSize reducerSizes[] = { { "Ø0.273 to Ø0.168", 0.1365, 0.084, 0.178 },
    { "Ø0.168 to Ø0.114", 0.0840, 0.0572, 0.140 } };

// ---- reducers under Fit Cone ----

// Fit Cone to Cloud on a reducer between its pipes, a wall behind, 2 to
// 15 m from two scanners a step apart, from a scanner and an eye beside
// it, outlined within the reducer along it and inside, tight, loose and
// half over across it. No cone is made wrong: one made has the reducer's
// diameters at its ends within a hundredth and its axis within 2.5 mm of
// the line of the reducer's centres. A refusal for a loose fit states its
// spread as a question does; the table prints how often that holds the
// truth. (The points of a reducer alone tell an eccentric one from a
// concentric one only about as well as chance where the scanner's spot
// mixes its silhouettes: the cone is then asked with a spread that holds
// both.)
TEST(PartsBetweenPipes, FitConeOnAReducerMakesNoConeWrong)
{
    Tally tally;
    std::uint64_t seed = 300;
    int turn = 0;
    for (const ReducerSize& size : reducerSizes)
        for (const bool eccentric : { false, true })
            for (const double away : { 2.0, 4.0, 6.0, 10.0, 15.0 }) {
                // The scans once for every outline of the reducer.
                Reducer reducer { 0.0, size.length, size.r0, size.r1, away };
                reducer.eccentric = eccentric;
                const double mid = 0.5 * size.length;
                const Vector3d middle(mid, away, reducer.centreAt(mid));
                const std::vector<Scan> scans = scansOfAReducer(reducer, 0.5, seed);
                for (const bool beside : { false, true })
                    for (const int step : { 1, 2 })
                        for (const PartOutline& kind : partOutlines) {
                            if (!inTheShare(++turn, 8))
                                continue;
                            const Vector3d eye = beside ? Vector3d(0.5, 0.3, 0.4) : Vector3d(-0.3, 0, 0.2);
                            const double radius = reducer.radiusAt(mid);
                            const Outlined o = outlineOf(scans, eye, middle, 0.4 * size.length,
                                kind.across * radius, kind.shift * radius, step);
                            const ShapeFromCloud fit = fitConeToCloud(o.cloud, ModelFit(), &o.outline);
                            fittest::expectCountsAddUp(fit);
                            // How far a point lies from the line of the
                            // reducer's centres.
                            const auto off = [&](const Vector3d& p) {
                                return std::hypot(p.y - away, p.z - reducer.centreAt(p.x));
                            };
                            double worst = 0.0, worstSize = 0.0;
                            for (const auto& [end, r] :
                                { std::pair(fit.start, fit.startRadius), std::pair(fit.end, fit.endRadius) }) {
                                worstSize = std::max(worstSize, std::fabs(r - reducer.radiusAt(end.x)));
                                worst = std::max(worst, std::fabs(r - reducer.radiusAt(end.x)) / reducer.radiusAt(end.x));
                            }
                            const double place = std::max(off(fit.start), off(fit.end));
                            char row[200];
                            std::snprintf(row, sizeof row, "%s %s reducer %.0f m, %s, %s, subsampling %d", size.name,
                                eccentric ? "eccentric" : "concentric", away, beside ? "eye beside" : "from the scanner",
                                kind.name, step);
                            tellCone(tally, row, o.cloud.size(), fit, worst, worstSize, place);
                        }
            }
    printTally("reducers under Fit Cone", tally);
}

} // namespace partsbetweenpipestest

namespace partsbetweenpipestest {

// ---- Fit Pipe across a reducer ----

// Fit Pipe on an outline drawn across a reducer (Ø0.273 to Ø0.168), along
// it from end to end and across it inside, tight, loose and half over,
// 2 to 15 m from two scanners: no pipe is made, for no pipe is there; one
// put to the user has a spread that holds the reducer's diameter where the
// middle of the outline meets it.
TEST(PartsBetweenPipes, FitPipeAcrossAReducerMakesNoPipe)
{
    Tally tally;
    std::uint64_t seed = 700;
    int turn = 0;
    for (const bool eccentric : { false, true })
        for (const double away : { 2.0, 4.0, 6.0, 10.0, 15.0 }) {
            const ReducerSize& size = reducerSizes[0];
            Reducer reducer { 0.0, size.length, size.r0, size.r1, away };
            reducer.eccentric = eccentric;
            const double mid = 0.5 * size.length;
            const Vector3d middle(mid, away, reducer.centreAt(mid));
            const std::vector<Scan> scans = scansOfAReducer(reducer, 0.6, seed);
            for (const bool beside : { false, true })
                for (const int step : { 1, 2 })
                    for (const PartOutline& kind : partOutlines) {
                        if (!inTheShare(++turn, 8))
                            continue;
                        const Vector3d eye = beside ? Vector3d(0.5, 0.3, 0.4) : Vector3d(-0.3, 0, 0.2);
                        const double radius = reducer.radiusAt(mid);
                        // Along the reducer from a little before its big end
                        // to a little past its small one.
                        const Outlined o = outlineOf(
                            scans, eye, middle, 0.8 * size.length, kind.across * radius, kind.shift * radius, step);
                        const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
                        using PipeOutcome = PipeFromCloud::Outcome;
                        const bool made = fit.outcome == PipeOutcome::Made;
                        const bool asked = fit.outcome == PipeOutcome::Noisy || fit.outcome == PipeOutcome::Loose
                            || fit.outcome == PipeOutcome::Unsteady || fit.outcome == PipeOutcome::Doubtful;
                        // The section where the middle of the outline meets
                        // the reducer.
                        const double truth = 2.0 * reducer.radiusAt(mid);
                        const double diameter = 2.0 * fit.radius;
                        Outcome outcome = Outcome::Refused;
                        if (made)
                            outcome = Outcome::Wrong;
                        else if (asked)
                            outcome = std::fabs(diameter - truth) <= fit.diameterSpread ? Outcome::AskedHeld
                                                                                          : Outcome::AskedMissed;
                        tally.add(outcome);
                        char row[200];
                        std::snprintf(row, sizeof row, "Fit Pipe across a %s reducer %.0f m, %s, %s, subsampling %d",
                            eccentric ? "eccentric" : "concentric", away, beside ? "eye beside" : "from the scanner",
                            kind.name, step);
                        char said[300];
                        std::snprintf(said, sizeof said, "%zu points: outcome %d, diameter %.4f within %.4f (%.4f there); ",
                            o.cloud.size(), int(fit.outcome), diameter, fit.diameterSpread, truth);
                        tell(row, outcome, said + fit.shown.substr(0, 200));
                        EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                    }
        }
    printTally("Fit Pipe across a reducer", tally);
}

} // namespace partsbetweenpipestest

namespace partsbetweenpipestest {

// ---- other cones of a plant under Fit Cone ----

// A right cone from base (radius r0) along axis (unit) for length metres
// to radius r1.
struct RightCone {
    Vector3d base, axis;
    double r0, r1, length;
    double radiusAt(double h) const { return r0 + (r1 - r0) * h / length; }
};

// Where the beam first meets the cone's side within its length, from
// outside or from inside.
double hitRightCone(const RightCone& c, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    const double k = (c.r1 - c.r0) / c.length;
    const Vector3d w = o - c.base;
    const double hw = dot(w, c.axis), hd = dot(d, c.axis);
    const Vector3d qw = w - c.axis * hw, qd = d - c.axis * hd;
    const double s0 = c.r0 + k * hw, sd = k * hd;
    const double a = dot(qd, qd) - sd * sd, b = 2.0 * (dot(qw, qd) - s0 * sd), cc = dot(qw, qw) - s0 * s0;
    const double disc = b * b - 4.0 * a * cc;
    if (std::fabs(a) < 1e-15 || disc < 0.0)
        return none;
    const double q = std::sqrt(disc);
    double roots[2] = { (-b - q) / (2.0 * a), (-b + q) / (2.0 * a) };
    if (roots[0] > roots[1])
        std::swap(roots[0], roots[1]);
    for (const double t : roots) {
        const double h = hw + t * hd;
        if (t > 0.0 && h >= 0.0 && h <= c.length && c.radiusAt(h) > 0.0) {
            const Vector3d across = qw + qd * t;
            Vector3d n = unit(unit(across) - c.axis * k);
            // Seen from inside, the side faces the other way.
            if (dot(n, d) > 0.0)
                n = n * -1.0;
            normal = n;
            return t;
        }
    }
    return none;
}

// The cone alone in free space, or with a wall square to y at wallY, over
// a floor at floorZ.
Cast coneScene(const RightCone& cone, double wallY, double floorZ)
{
    return [cone, wallY, floorZ](const Vector3d& o, const Vector3d& d) {
        Hit best;
        if (std::isfinite(wallY) && d.y > 1e-12)
            scenescans::keepNearer(best, (wallY - o.y) / d.y, Vector3d(0, -1, 0), 0.6);
        if (d.z < -1e-12)
            scenescans::keepNearer(best, (floorZ - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
        Vector3d n;
        const double at = hitRightCone(cone, o, d, n);
        if (std::isfinite(at))
            scenescans::keepNearer(best, at, n, 0.75);
        return best;
    };
}

struct PlantCone {
    std::string name;
    RightCone cone;
    bool wall;
    double floorZ;
    // Outlined about the middle of its length: side and up metres either
    // way as seen there.
    double side, up;
    // The stations, the first the eye's.
    std::vector<Vector3d> stations;
    double step;
};

// Fit Cone to Cloud on the cones a plant holds besides reducers: a
// hopper's conical bottom (30 to 60 degree half-angle) seen from outside
// and from inside, a long gentle taper (3 degrees), and a large concentric
// reducer alone in free space, by one, two and three scanners. None made
// wrong; where the points fix it within a hundredth of its diameters and
// 2.5 mm (FitSpread.h), it is made; a spread stated holds the truth.
TEST(PartsBetweenPipes, FitConeOnTheOtherConesOfAPlant)
{
    constexpr double pi = 3.14159265358979323846;
    const auto hopper = [](double halfAngleDegrees) {
        const double top = 1.2, bottom = 0.15;
        const double length = (top - bottom) / std::tan(halfAngleDegrees * pi / 180.0);
        // Its big end above, its axis down, at 6 m.
        return RightCone { Vector3d(0, 6.0, 1.0), Vector3d(0, 0, -1), top, bottom, length };
    };
    std::vector<PlantCone> cones;
    for (const double angle : { 30.0, 45.0, 60.0 }) {
        const RightCone c = hopper(angle);
        const Vector3d mid = c.base + c.axis * (0.5 * c.length);
        char name[80];
        std::snprintf(name, sizeof name, "hopper bottom %.0f degrees from outside", angle);
        cones.push_back({ name, c, false, -6.0, 0.5 * c.radiusAt(0.5 * c.length), 0.3 * c.length,
            { Vector3d(0, 0, mid.z), Vector3d(2.0, 0.5, mid.z + 0.3), Vector3d(-2.0, 0.8, mid.z - 0.2) }, 0.002 });
        char inside[80];
        std::snprintf(inside, sizeof inside, "hopper bottom %.0f degrees from inside", angle);
        // The scanner inside the vessel above the cone, looking down at its
        // far side.
        cones.push_back({ inside, c, false, -6.0, 0.25 * c.radiusAt(0.5 * c.length), 0.2 * c.length,
            { c.base + Vector3d(0.2, -0.3, 0.5), c.base + Vector3d(-0.3, -0.2, 0.6), c.base + Vector3d(0.1, 0.4, 0.4) },
            0.002 });
    }
    for (const bool wall : { false, true }) {
        cones.push_back({ wall ? "3 degree taper, wall behind" : "3 degree taper in free space",
            RightCone { Vector3d(-1.0, 5.0, 0), Vector3d(1, 0, 0), 0.3, 0.3 - 2.0 * std::tan(3.0 * pi / 180.0), 2.0 },
            wall, -1.5, 0.6, 0.2, { Vector3d(-0.3, 0, 0.2), Vector3d(1.2, 0.3, 0.3), Vector3d(-1.5, 0.5, -0.2) },
            0.001 });
        cones.push_back({ wall ? "Ø0.610 to Ø0.406 reducer, wall behind" : "Ø0.610 to Ø0.406 reducer in free space",
            RightCone { Vector3d(0, 4.0, 0), Vector3d(1, 0, 0), 0.305, 0.203, 0.508 }, wall, -1.5, 0.2, 0.2,
            { Vector3d(-0.3, 0, 0.2), Vector3d(1.2, 0.3, 0.3), Vector3d(-1.5, 0.5, -0.2) }, 0.001 });
    }
    Tally tally;
    std::uint64_t seed = 900;
    for (const PlantCone& pc : cones) {
        const RightCone& c = pc.cone;
        const Cast scene = coneScene(c, pc.wall ? c.base.y + c.r0 + 0.6 : std::numeric_limits<double>::infinity(), pc.floorZ);
        const Vector3d middle = c.base + c.axis * (0.5 * c.length);
        std::vector<Scan> all;
        for (const Vector3d& s : pc.stations) {
            const double reach = 1.5 * std::max(pc.side, pc.up);
            all.emplace_back(scene, s, middle, std::atan2(reach, length(middle - s)), pc.step, 0.001, ++seed);
        }
        for (const int stations : { 1, 2, 3 })
            for (const int step : { 1, 4 }) {
                const std::vector<Scan> scans(all.begin(), all.begin() + stations);
                const Outlined o = outlineOf(scans, pc.stations[0], middle, pc.side, pc.up, 0.0, step);
                const ShapeFromCloud fit = fitConeToCloud(o.cloud, ModelFit(), &o.outline);
                fittest::expectCountsAddUp(fit);
                double worst = 0.0, worstSize = 0.0, place = 0.0;
                for (const auto& [end, r] :
                    { std::pair(fit.start, fit.startRadius), std::pair(fit.end, fit.endRadius) }) {
                    const double h = dot(end - c.base, c.axis);
                    const double truth = c.radiusAt(h);
                    worstSize = std::max(worstSize, std::fabs(r - truth));
                    worst = std::max(worst, std::fabs(r - truth) / truth);
                    place = std::max(place, length(end - c.base - c.axis * h));
                }
                char row[200];
                std::snprintf(row, sizeof row, "%s, %d station%s, subsampling %d", pc.name.c_str(), stations,
                    stations > 1 ? "s" : "", step);
                tellCone(tally, row, o.cloud.size(), fit, worst, worstSize, place);
            }
    }
    printTally("other cones under Fit Cone", tally);
}

} // namespace partsbetweenpipestest

namespace partsbetweenpipestest {

// Fit Cone to Cloud on a straight pipe (Ø0.273, no taper) and on the wall
// behind it, 2 to 10 m from two scanners, outlined inside the pipe and
// tight round it, and on the wall alone: no cone is made, and the reason
// given is what lies there (a cylinder or a pipe, a flat face), not a
// spread.
TEST(PartsBetweenPipes, FitConeOnAPipeOrAWallIsRefusedForWhatLiesThere)
{
    std::uint64_t seed = 1100;
    for (const double away : { 2.0, 4.0, 10.0 }) {
        Things things;
        things.tubes = { { Vector3d(-1.0, away, 0), Vector3d(1.0, away, 0), 0.1365 } };
        things.wallY = away + 0.6;
        const Cast scene = thingsScene(things);
        const Vector3d middle(0, away, 0);
        std::vector<Scan> scans;
        const double half = std::atan2(0.5, away);
        scans.emplace_back(scene, Vector3d(-0.3, 0, 0.2), middle, half, 0.001, 0.001, ++seed);
        scans.emplace_back(scene, Vector3d(1.2, 0.3, 0.3), middle, half, 0.001, 0.001, ++seed);
        const Vector3d eye(-0.3, 0, 0.2);
        struct Case {
            const char* name;
            Vector3d middle;
            double side, up;
            const char* said;
            const char* also;
        };
        const Case cases[] = { { "the pipe, inside", middle, 0.3, 0.8 * 0.1365, "cylinder", "a pipe" },
            { "the pipe, tight", middle, 0.3, 1.3 * 0.1365, "cylinder", "a pipe" },
            { "the wall", Vector3d(0, away + 0.6, 0.35), 0.3, 0.1, "flat", "flat" } };
        for (const Case& k : cases) {
            const Outlined o = outlineOf(scans, eye, k.middle, k.side, k.up, 0.0, 1);
            const ShapeFromCloud fit = fitConeToCloud(o.cloud, ModelFit(), &o.outline);
            fittest::expectCountsAddUp(fit);
            const std::string row = std::string(k.name) + " at " + std::to_string(away) + " m: "
                + (fit.fitted() ? "made, diameters " + std::to_string(2.0 * fit.startRadius) + " and "
                            + std::to_string(2.0 * fit.endRadius)
                                : "refused (status " + std::to_string(fit.status) + "): " + fit.why);
            if (std::getenv("ORV_FIT_SPREAD_VERBOSE"))
                std::printf("%s\n", row.c_str());
            EXPECT_FALSE(fit.fitted()) << row;
            // (Or the engine found no cone at all, its status saying so.)
            EXPECT_TRUE(fit.outcome == ShapeFromCloud::Outcome::NoFit || fit.why.find(k.said) != std::string::npos
                || fit.why.find(k.also) != std::string::npos)
                << row;
        }
    }
}

} // namespace partsbetweenpipestest

namespace partsbetweenpipestest {

// ---- Fit Pipe and Fit Cone across a bend and a flange pair ----

// A bend's arc: the points centre + bend (cos a u + sin a v) for a from 0
// to angle, a tube of radius about them.
struct Arc {
    Vector3d centre, u, v;
    double bend, angle, radius;

    // The nearest point of the arc's centre line to p.
    Vector3d nearest(const Vector3d& p) const
    {
        const Vector3d w = p - centre;
        const double a = std::clamp(std::atan2(dot(w, v), dot(w, u)), 0.0, angle);
        return centre + (u * std::cos(a) + v * std::sin(a)) * bend;
    }
};

// Where the beam first meets the arc's tube, marched by its distance from
// the surface (which no step of the march can pass).
double hitArc(const Arc& arc, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    const double reach = arc.bend + arc.radius;
    const Vector3d w = o - arc.centre;
    const double b = dot(w, d), c = dot(w, w) - reach * reach, disc = b * b - c;
    if (disc < 0.0)
        return none;
    double t = std::max(0.0, -b - std::sqrt(disc));
    const double last = -b + std::sqrt(disc);
    for (int i = 0; i < 500 && t <= last; ++i) {
        const Vector3d p = o + d * t;
        const Vector3d q = arc.nearest(p);
        const double away = length(p - q) - arc.radius;
        if (away < 1e-7) {
            normal = unit(p - q);
            return t;
        }
        t += away;
    }
    return none;
}

// A flange pair bolted on a line along x at x = at (y0, z0): a ring of
// radius outer over the length both flanges take, its faces square to the
// line, on a pipe of radius inner.
struct FlangePair {
    double at, y0, z0, inner, outer, thickness;
};

double hitFlangePair(const FlangePair& f, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const Tube rim { Vector3d(f.at - 0.5 * f.thickness, f.y0, f.z0), Vector3d(f.at + 0.5 * f.thickness, f.y0, f.z0),
        f.outer };
    double best = hitTube(rim, o, d, normal);
    for (const double face : { f.at - 0.5 * f.thickness, f.at + 0.5 * f.thickness }) {
        if (std::fabs(d.x) < 1e-12)
            continue;
        const double t = (face - o.x) / d.x;
        const Vector3d p = o + d * t;
        const double r = std::hypot(p.y - f.y0, p.z - f.z0);
        if (t > 0.0 && t < best && r >= f.inner && r <= f.outer) {
            best = t;
            normal = Vector3d(d.x > 0.0 ? -1.0 : 1.0, 0, 0);
        }
    }
    return best;
}

// A line's pipes with its bends and flange pairs, before a wall square to
// y at wallY, over a floor at z = -1.5.
struct Line {
    std::vector<Tube> tubes;
    std::vector<Arc> arcs;
    std::vector<FlangePair> flanges;
    double wallY = std::numeric_limits<double>::infinity();
};

Cast lineScene(const Line& line)
{
    return [line](const Vector3d& o, const Vector3d& d) {
        Hit best;
        if (std::isfinite(line.wallY) && d.y > 1e-12)
            scenescans::keepNearer(best, (line.wallY - o.y) / d.y, Vector3d(0, -1, 0), 0.6);
        if (d.z < -1e-12)
            scenescans::keepNearer(best, (-1.5 - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
        Vector3d n;
        for (const Tube& t : line.tubes)
            if (const double at = hitTube(t, o, d, n); std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.75);
        for (const Arc& a : line.arcs)
            if (const double at = hitArc(a, o, d, n); std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.75);
        for (const FlangePair& f : line.flanges)
            if (const double at = hitFlangePair(f, o, d, n); std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.7);
        return best;
    };
}

// One of the line's straight axes (a pipe's) or a bend's arc: where a
// fit's axis may lie.
struct Piece {
    Vector3d a, b; // a straight axis from a to b
    double radius;
};

// How far p lies from the straight axis through the piece (along its
// whole line).
double offAxis(const Piece& piece, const Vector3d& p)
{
    const Vector3d axis = unit(piece.b - piece.a);
    const Vector3d w = p - piece.a;
    return length(w - axis * dot(w, axis));
}

// A line seen across one of its parts: the scene, the straight pipes either
// side (each a piece a fit may rightly give), what else lies there of
// another size (a flange pair's rim) and the middle of the part.
struct PartOfALine {
    std::string name;
    Line line;
    std::vector<Piece> pipes;
    std::vector<Piece> others;
    Vector3d middle;
    double size; // the part's extent about its middle, metres
};

// A long-radius elbow (its bend one and a half diameters; a short-radius
// one's is one diameter, inRadii 2) on a pipe of radius r along x at y =
// away, turning up or away from the scanners at x = 0.
PartOfALine elbow(double r, double away, bool up, double inRadii = 3.0)
{
    PartOfALine part;
    const double bend = inRadii * r;
    const Vector3d start(0, away, 0);
    const Vector3d turn = up ? Vector3d(0, 0, 1) : Vector3d(0, 1, 0);
    const Vector3d centre = start + turn * bend;
    const Vector3d end = centre + Vector3d(bend, 0, 0);
    const Vector3d beyond = end + turn * 1.2;
    part.name = std::string("elbow Ø") + std::to_string(2.0 * r).substr(0, 5) + (up ? " turning up" : " turning away");
    part.line.tubes = { { start - Vector3d(1.2, 0, 0), start, r }, { end, beyond, r } };
    part.line.arcs = { { centre, turn * -1.0, Vector3d(1, 0, 0), bend, 0.5 * 3.14159265358979323846, r } };
    part.line.wallY = (up ? away : beyond.y) + 0.6;
    part.pipes = { { start - Vector3d(1.2, 0, 0), start, r }, { end, beyond, r } };
    const double h = std::sqrt(0.5);
    part.middle = centre + (turn * -h + Vector3d(h, 0, 0)) * bend;
    part.size = bend;
    return part;
}

// A flange pair on a pipe of radius r along x at y = away, at x = 0.
PartOfALine flangePair(double r, double outer, double away)
{
    PartOfALine part;
    part.name = std::string("flange pair on Ø") + std::to_string(2.0 * r).substr(0, 5);
    part.line.tubes = { { Vector3d(-1.2, away, 0), Vector3d(1.2, away, 0), r } };
    part.line.flanges = { { 0.0, away, 0.0, r, outer, 0.06 } };
    part.line.wallY = away + 0.6;
    part.pipes = { { Vector3d(-1.2, away, 0), Vector3d(1.2, away, 0), r } };
    part.others = { { Vector3d(-0.03, away, 0), Vector3d(0.03, away, 0), outer } };
    part.middle = Vector3d(0, away, 0);
    part.size = 0.2;
    return part;
}

// The outlines across a part: its middle in a square round it, tight,
// loose; a long one along the line taking the pipes either side.
struct LineOutline {
    const char* name;
    double side, up; // in the part's extents
};
const LineOutline lineOutlines[]
    = { { "tight", 0.5, 0.5 }, { "round it", 1.0, 1.0 }, { "loose", 2.0, 2.0 }, { "along the line", 3.0, 0.6 } };

// Fit Pipe to Cloud and Fit Cone to Cloud outlined across a bend (a
// long-radius elbow turning up or away, Ø0.219 and Ø0.114) and across a
// flange pair (Ø0.219 with Ø0.343 flanges, Ø0.114 with Ø0.229), a wall
// behind, 2 to 15 m from two scanners a step apart, from a scanner and an
// eye beside it. No pipe is made but one of the straight pipes either
// side, its diameter within a hundredth and its axis within 2.5 mm of the
// line's; no cone is made but one that is the pipe. The questions are
// told and counted: whether the spread of a pipe put to the user holds the
// diameter and the axis of a piece that lies there (a pipe either side, a
// flange's rim), and that of a cone the pipe's diameter at both its ends.
TEST(PartsBetweenPipes, FitsAcrossABendOrAFlangePairAreRightOrAskedOrRefused)
{
    Tally pipes, cones;
    std::uint64_t seed = 1300;
    int turn = 0;
    for (const double away : { 2.0, 4.0, 6.0, 10.0, 15.0 }) {
        const PartOfALine parts[] = { elbow(0.1095, away, true), elbow(0.057, away, false),
            elbow(0.1095, away, false), elbow(0.057, away, true), flangePair(0.1095, 0.1715, away),
            flangePair(0.057, 0.1145, away) };
        for (const PartOfALine& part : parts) {
            const Cast scene = lineScene(part.line);
            const double half = std::atan2(3.5 * part.size, away);
            std::vector<Scan> scans;
            scans.emplace_back(scene, Vector3d(-0.3, 0, 0.2), part.middle, half, 0.001, 0.001, ++seed);
            scans.emplace_back(scene, Vector3d(1.2, 0.3, 0.3), part.middle, half, 0.001, 0.001, ++seed);
            for (const bool beside : { false, true })
                for (const int step : { 1, 2 })
                    for (const LineOutline& kind : lineOutlines) {
                        if (!inTheShare(++turn, 8))
                            continue;
                        const Vector3d eye = beside ? Vector3d(0.5, 0.3, 0.4) : Vector3d(-0.3, 0, 0.2);
                        const Outlined o = outlineOf(
                            scans, eye, part.middle, kind.side * part.size, kind.up * part.size, 0.0, step);
                        char row[240];
                        std::snprintf(row, sizeof row, "%s %.0f m, %s, %s, subsampling %d", part.name.c_str(), away,
                            beside ? "eye beside" : "from the scanner", kind.name, step);
                        {
                            const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
                            using PipeOutcome = PipeFromCloud::Outcome;
                            const bool asked = fit.outcome == PipeOutcome::Noisy || fit.outcome == PipeOutcome::Loose
                                || fit.outcome == PipeOutcome::Unsteady || fit.outcome == PipeOutcome::Doubtful;
                            const double diameter = 2.0 * fit.radius;
                            // How far the fit lies from a piece: its
                            // diameter and its axis's ends off the piece's.
                            const auto holds = [&](const Piece& p, double size, double place) {
                                return std::fabs(diameter - 2.0 * p.radius) <= size
                                    && std::max(offAxis(p, fit.start), offAxis(p, fit.end)) <= place;
                            };
                            Outcome outcome = Outcome::Refused;
                            if (fit.outcome == PipeOutcome::Made) {
                                outcome = Outcome::Wrong;
                                for (const Piece& p : part.pipes)
                                    if (holds(p, 0.01 * 2.0 * p.radius, 0.0025))
                                        outcome = Outcome::Right;
                            } else if (asked) {
                                outcome = Outcome::AskedMissed;
                                for (const std::vector<Piece>* pieces : { &part.pipes, &part.others })
                                    for (const Piece& p : *pieces)
                                        if (holds(p, fit.diameterSpread, fit.axisSpread))
                                            outcome = Outcome::AskedHeld;
                            }
                            pipes.add(outcome);
                            char said[300];
                            std::snprintf(said, sizeof said,
                                "%zu points: outcome %d, diameter %.4f within %.4f, axis within %.4f; ", o.cloud.size(),
                                int(fit.outcome), diameter, fit.diameterSpread, fit.axisSpread);
                            tell(std::string("Fit Pipe across an ") + row, outcome, said + fit.shown.substr(0, 200));
                            EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                        }
                        {
                            const ShapeFromCloud fit = fitConeToCloud(o.cloud, ModelFit(), &o.outline);
                            fittest::expectCountsAddUp(fit);
                            // The pipe's own size at both ends: a cone that
                            // is the pipe (were one made).
                            const Piece& pipe = part.pipes.front();
                            double worst = 0.0, worstSize = 0.0, place = std::numeric_limits<double>::infinity();
                            for (const Piece& p : part.pipes)
                                place = std::min(place, std::max(offAxis(p, fit.start), offAxis(p, fit.end)));
                            for (const double r : { fit.startRadius, fit.endRadius }) {
                                worstSize = std::max(worstSize, std::fabs(r - pipe.radius));
                                worst = std::max(worst, std::fabs(r - pipe.radius) / pipe.radius);
                            }
                            tellCone(cones, (std::string("Fit Cone across an ") + row).c_str(), o.cloud.size(), fit,
                                worst, worstSize, place);
                        }
                    }
        }
    }
    printTally("Fit Pipe across a bend or a flange pair", pipes);
    printTally("Fit Cone across a bend or a flange pair", cones);
}

} // namespace partsbetweenpipestest

namespace partsbetweenpipestest {

// ---- straight pipes are no bend and no ring ----

// A straight pipe (or a run sagging gently between its supports) as a
// scan shows it, and the outline's middle on it.
struct StraightCase {
    const char* name;
    Line line;
    Vector3d middle;
    double side, up; // the outline, metres either side and up and down
    Vector3d offset; // the second station's registration error
};

// Straight pipes Ø0.03 to 0.6 at 2 to 20 m: seen along their length,
// sloped, short stubs, a band on the pipe, a long run sagging 20 mm in
// 20 m, from two stations whose registration is 3 mm off. Fit Pipe and
// Fit Cone outlined on them never name a bend or a ring there.
TEST(PartsBetweenPipes, StraightPipesAreNeverTakenForABendOrARing)
{
    std::vector<StraightCase> cases;
    for (const double r : { 0.015, 0.057, 0.1095, 0.3 }) {
        const double sizeOut = std::max(0.1, 3.0 * r);
        for (const double away : { 2.0, 6.0, 12.0, 20.0 }) {
            // Along the line of sight, half a metre aside.
            cases.push_back({ "seen along its length", {}, Vector3d(0.5 + r, away, 0), sizeOut, sizeOut, {} });
            cases.back().line.tubes = { { Vector3d(0.5 + r, std::max(1.0, away - 4.0), 0),
                Vector3d(0.5 + r, away + 4.0, 0), r } };
            // Sloped across the view.
            cases.push_back({ "sloped", {}, Vector3d(0, away, 0.2), 1.5, 1.0, {} });
            cases.back().line.tubes = { { Vector3d(-2, away, -0.6), Vector3d(2, away, 1.0), r } };
            cases.back().line.wallY = away + 0.8;
            // A stub as long as two of its diameters.
            cases.push_back({ "short stub", {}, Vector3d(0, away, 0), 3.0 * r, 3.0 * r, {} });
            cases.back().line.tubes = { { Vector3d(-2.0 * r, away, 0), Vector3d(2.0 * r, away, 0), r } };
            cases.back().line.wallY = away + 0.8;
            // A band (a cladding joint) on a 3 m run, outlined along it.
            cases.push_back({ "with a band", {}, Vector3d(0, away, 0), 1.2, sizeOut, {} });
            cases.back().line.tubes = { { Vector3d(-1.5, away, 0), Vector3d(1.5, away, 0), r } };
            cases.back().line.flanges = { { 0.3, away, 0.0, r, r + 0.004, 0.05 } };
            cases.back().line.wallY = away + 0.8;
            // From two stations registered 3 mm apart.
            cases.push_back({ "two stations 3 mm off", {}, Vector3d(0, away, 0), 1.2, sizeOut,
                Vector3d(0.002, -0.001, 0.002) });
            cases.back().line.tubes = { { Vector3d(-1.5, away, 0), Vector3d(1.5, away, 0), r } };
            cases.back().line.wallY = away + 0.8;
        }
        // A 20 m run sagging 20 mm in its middle, outlined along its whole.
        const double sag = 0.02, span = 20.0, bend = span * span / (8.0 * sag);
        for (const double away : { 3.0, 8.0 }) {
            StraightCase c { "sagging 20 m run", {}, Vector3d(0, away, 0), 10.0, sizeOut, {} };
            const double half = std::asin(0.5 * span / bend);
            const Vector3d centre(0, away, bend - sag);
            c.line.arcs = { { centre, Vector3d(-std::sin(half), 0, -std::cos(half)),
                Vector3d(std::cos(half), 0, -std::sin(half)), bend, 2.0 * half, r } };
            c.line.wallY = away + 0.8;
            cases.push_back(c);
        }
    }
    std::uint64_t seed = 4100;
    int turn = 0, named = 0, all = 0;
    for (const StraightCase& c : cases) {
        if (!inTheShare(++turn, 4))
            continue;
        const Cast scene = lineScene(c.line);
        const double away = length(c.middle);
        const double half = std::min(0.6, std::atan2(std::max(c.side, c.up) * 1.5, away));
        const double step = std::max(0.0008, half / 300.0);
        std::vector<Scan> scans;
        scans.emplace_back(scene, Vector3d(0, 0, 0.1), c.middle, half, step, 0.001, ++seed);
        scans.emplace_back(scene, Vector3d(1.0, 0.2, 0.3), c.middle, half, step, 0.001, ++seed);
        for (Vector3d& p : scans.back().points)
            p = p + c.offset;
        const Outlined o = outlineOf(scans, Vector3d(0, 0, 0.1), c.middle, c.side, c.up, 0.0, 1);
        char row[200];
        const double radius = c.line.tubes.empty() ? c.line.arcs[0].radius : c.line.tubes[0].radius;
        std::snprintf(row, sizeof row, "%s Ø%.3f at %.0f m", c.name, 2.0 * radius, away);
        const PipeFromCloud pipe = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
        const ShapeFromCloud cone = fitConeToCloud(o.cloud, ModelFit(), &o.outline);
        const bool bend = pipe.shown.find("a bend") != std::string::npos
            || pipe.shown.find("(a flange or a band)") != std::string::npos
            || cone.why.find("on a bend") != std::string::npos;
        ++all;
        named += bend;
        if (bend || std::getenv("ORV_FIT_SPREAD_VERBOSE"))
            std::printf("%s: %zu points, pipe outcome %d %s; cone %s\n", row, o.cloud.size(), int(pipe.outcome),
                pipe.shown.substr(0, 160).c_str(), cone.why.substr(0, 160).c_str());
        EXPECT_FALSE(bend) << row;
    }
    std::printf("Straight pipes: %d fits, %d named a bend or a ring\n", all, named);
}

// Fit Pipe outlined across a short-radius elbow (its bend one diameter),
// Ø0.114 and Ø0.219 at 2 to 10 m, turning up or away: no pipe is made
// but one of the straight pipes either side.
TEST(PartsBetweenPipes, FitPipeAcrossAShortRadiusElbowMakesNoPipeWrong)
{
    std::uint64_t seed = 5200;
    int turn = 0;
    for (const double away : { 2.0, 10.0 })
        for (const double r : { 0.057, 0.1095 })
            for (const bool up : { true, false }) {
                const PartOfALine part = elbow(r, away, up, 2.0);
                const Cast scene = lineScene(part.line);
                const double half = std::atan2(3.5 * part.size, away);
                std::vector<Scan> scans;
                scans.emplace_back(scene, Vector3d(-0.3, 0, 0.2), part.middle, half, 0.001, 0.001, ++seed);
                scans.emplace_back(scene, Vector3d(1.2, 0.3, 0.3), part.middle, half, 0.001, 0.001, ++seed);
                for (const LineOutline& kind : lineOutlines) {
                    if (!inTheShare(++turn, 3))
                        continue;
                    const Outlined o = outlineOf(scans, Vector3d(-0.3, 0, 0.2), part.middle, kind.side * part.size,
                        kind.up * part.size, 0.0, 1);
                    const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
                    bool right = fit.outcome != PipeFromCloud::Outcome::Made;
                    for (const Piece& p : part.pipes)
                        right = right
                            || (std::fabs(2.0 * fit.radius - 2.0 * p.radius) <= 0.02 * p.radius
                                && std::max(offAxis(p, fit.start), offAxis(p, fit.end)) <= 0.0025);
                    char row[200];
                    std::snprintf(row, sizeof row, "%s %.0f m, %s: outcome %d, diameter %.4f; %s", part.name.c_str(),
                        away, kind.name, int(fit.outcome), 2.0 * fit.radius, fit.shown.substr(0, 120).c_str());
                    if (!right || std::getenv("ORV_FIT_SPREAD_VERBOSE"))
                        std::printf("short-radius %s\n", row);
                    EXPECT_TRUE(right) << row;
                }
            }
}

} // namespace partsbetweenpipestest
