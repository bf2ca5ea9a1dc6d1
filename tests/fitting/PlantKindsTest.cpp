// Kinds of plant object that are no plain pipe, face or ball, fitted through
// the engine as the fit commands call it (the lasso's cloud, every point of
// the scans about it as ScanPointReader hands them over, the eye and the
// outline's middle), each scan measured through the samples' model of a
// scanner (mixed pixels at silhouettes, range noise):
//
// - a floor grating (bearing bars 30 mm apart, cross bars every 100 mm,
//   30 mm deep) and a perforated plate (Ø10 holes on a 15 mm pitch) over a
//   floor 3 m below, from a tripod 1.5 m over them: Fit Plane gives their
//   plane;
// - a thin line before a larger one behind it: Fit Pipe makes or asks the
//   thin line at its own diameter, never the pipe behind.
//
// Each fit counts as made right, made wrong, asked (and whether the spread
// it states holds the truth) or refused; ORV_FIT_SPREAD_VERBOSE prints
// every fit. The default run takes half of each table, ORV_FIT_SWEEP=full
// all of it.
#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ScanPointReader.h"
#include "fitting/ShapeFromCloud.h"
#include "samples/SceneArtefacts.h"
#include "samples/SceneBoxes.h"

#include "FitCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace plantkindstest {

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
        scenescans::Noise noise(seed * 0x9E3779B97F4A7C15ULL + 136);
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

// An outline as a view draws it from eye: a rectangle about middle, across
// metres either side and up metres up and down as seen at the middle's
// distance, its own middle shifted by shift metres across; the cloud the
// scans' points inside it (every step-th column and row).
struct Outlined {
    std::vector<Vector3d> cloud;
    CloudOutline outline;
};

Outlined outlineOf(const std::vector<Scan>& scans, const Vector3d& eye, const Vector3d& middle, double across,
    double up, double shift, int step)
{
    Outlined o;
    const Vector3d forward = unit(middle - eye);
    const Vector3d side = unit(cross(forward, std::fabs(forward.z) > 0.95 ? Vector3d(0, 1, 0) : Vector3d(0, 0, 1)));
    const Vector3d top = cross(side, forward);
    const double distance = length(middle - eye);
    for (const Scan& scan : scans)
        for (int c = 0; c < scan.columns; c += step)
            for (int r = 0; r < scan.rows; r += step) {
                const std::size_t k = std::size_t(c) * std::size_t(scan.rows) + std::size_t(r);
                if (!scan.has[k])
                    continue;
                const Vector3d w = scan.points[k] - eye;
                const double depth = dot(w, forward);
                if (!(depth > 0.0))
                    continue;
                const double x = dot(w, side) / depth * distance - shift, y = dot(w, top) / depth * distance;
                if (std::fabs(x) <= across && std::fabs(y) <= up)
                    o.cloud.push_back(scan.points[k]);
            }
    o.outline.hasEye = o.outline.hasMiddle = true;
    o.outline.eye = eye;
    o.outline.middle = unit(middle + side * shift - eye);
    std::vector<ScanArea> areas;
    for (const Scan& scan : scans) {
        o.outline.stations.push_back(scan.station);
        areas.push_back(scan.area());
    }
    ScanPointReader::install(std::move(areas), o.outline);
    return o;
}

// The same with its middle shifted up by shift metres rather than across.
Outlined outlineOfAcross(const std::vector<Scan>& scans, const Vector3d& eye, const Vector3d& middle, double across,
    double up, double shift, int step)
{
    const Vector3d forward = unit(middle - eye);
    const Vector3d side = unit(cross(forward, Vector3d(0, 0, 1)));
    const Vector3d top = cross(side, forward);
    Outlined o = outlineOf(scans, eye, middle + top * shift, across, up, 0.0, step);
    return o;
}

// The default run takes every other case of a table (turn alternating
// with the case); ORV_FIT_SWEEP=full runs them all.
bool inTheShare(int turn)
{
    const char* sweep = std::getenv("ORV_FIT_SWEEP");
    return (sweep && std::string(sweep) == "full") || turn % 2 == 0;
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
};

void tell(const std::string& row, Outcome outcome, const std::string& said)
{
    // A refusal says one thing of what the outline shows.
    EXPECT_FALSE(said.find("shows a flat face") != std::string::npos && said.find("no flat face") != std::string::npos)
        << row << ": " << said;
    if (std::getenv("ORV_FIT_SPREAD_VERBOSE") || outcome == Outcome::Wrong || outcome == Outcome::AskedMissed)
        std::printf("%s: %s: %s\n", row.c_str(), outcomeName(outcome), said.c_str());
}

void printTally(const char* table, const Tally& t)
{
    std::printf("%s: %d fits, %d made right, %d asked (%d held), %d refused, %d made wrong\n", table, t.all(), t.right,
        t.askedHeld + t.askedMissed, t.askedHeld, t.refused, t.wrong);
    std::fflush(stdout);
}

// ---- gratings ----

// A plate at z = 0 over x in [-3, 3], y in [0.5, 30] with holes, and the
// floor 3 m below it: a welded grating (bearing bars 3 mm wide and 30 mm
// deep every 30 mm, along y or along x; cross bars 6 mm square every 100 mm
// across them, flush with their tops), or a perforated plate (Ø10 holes on a
// 15 mm pitch, every other row half a pitch along).
enum class Plate { BarsAlongY, BarsAlongX, Perforated };

constexpr double barPitch = 0.03, barWidth = 0.003, barDepth = 0.03;
constexpr double crossPitch = 0.1, crossWidth = 0.006, crossDepth = 0.006;

// Whether a point of the perforated plate's top (z = 0) is of the plate,
// not a hole.
bool onPerforatedPlate(double x, double y)
{
    const double pitch = 0.015;
    const double row = std::floor(y / pitch + 0.5);
    const double x0 = std::fmod(row, 2.0) == 0.0 ? 0.0 : 0.5 * pitch;
    const double dx = x - x0 - pitch * std::floor((x - x0) / pitch + 0.5), dy = y - row * pitch;
    return dx * dx + dy * dy > 0.005 * 0.005;
}

// Where a ray first meets a grating whose bearing bars run along y: the
// bars are boxes, each met where the ray enters it, searched over the cells
// the ray crosses between the tops and the bars' foot.
double hitGrating(const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    if (!(d.z < -1e-12))
        return none;
    const double t0 = -o.z / d.z, t1 = (-barDepth - o.z) / d.z;
    // A box [x0, x1] x [y0, y1] x [z0, 0] entered by the ray within [t0, t1].
    double best = none;
    const auto box = [&](double x0, double x1, double y0, double y1, double z0) {
        Vector3d n;
        const double enter = scenescans::rayEntersBox(Vector3d(x0, y0, z0), Vector3d(x1, y1, 0.0), o, d, n);
        if (enter < best) {
            best = enter;
            normal = n;
        }
    };
    const Vector3d a = o + d * t0, b = o + d * t1;
    const long i0 = long(std::floor(std::min(a.x, b.x) / barPitch)) - 1;
    const long i1 = long(std::floor(std::max(a.x, b.x) / barPitch)) + 1;
    const long j0 = long(std::floor(std::min(a.y, b.y) / crossPitch)) - 1;
    const long j1 = long(std::floor(std::max(a.y, b.y) / crossPitch)) + 1;
    const double lowY = std::min(a.y, b.y) - crossPitch, highY = std::max(a.y, b.y) + crossPitch;
    const double lowX = std::min(a.x, b.x) - barPitch, highX = std::max(a.x, b.x) + barPitch;
    for (long i = i0; i <= i1; ++i)
        box(i * barPitch, i * barPitch + barWidth, lowY, highY, -barDepth);
    for (long j = j0; j <= j1; ++j)
        box(lowX, highX, j * crossPitch, j * crossPitch + crossWidth, -crossDepth);
    return best;
}

Cast plateScene(Plate plate)
{
    return [plate](const Vector3d& o, const Vector3d& d) {
        Hit best;
        if (!(d.z < -1e-12))
            return best;
        scenescans::keepNearer(best, (-3.0 - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
        const Vector3d p = o + d * (-o.z / d.z);
        if (std::fabs(p.x) > 3.0 || p.y < 0.5 || p.y > 30.0)
            return best;
        if (plate == Plate::Perforated) {
            if (onPerforatedPlate(p.x, p.y))
                scenescans::keepNearer(best, -o.z / d.z, Vector3d(0, 0, 1), 0.5);
            return best;
        }
        // Bars along x: the grating along y turned a quarter, the ray with it.
        const bool turned = plate == Plate::BarsAlongX;
        const Vector3d to = turned ? Vector3d(o.y, -o.x, o.z) : o, td = turned ? Vector3d(d.y, -d.x, d.z) : d;
        Vector3d n;
        const double t = hitGrating(to, td, n);
        if (std::isfinite(t))
            scenescans::keepNearer(best, t, turned ? Vector3d(-n.y, n.x, n.z) : n, 0.5);
        return best;
    };
}

// Fit Plane on a grating or a perforated plate from a tripod 1.5 m over it,
// 1.5 to 8 m away, from the tripod and from an eye beside it, outlined
// half a metre and a metre across, every point and every second one:
// the plate's plane (its top within 5 mm where the middle meets it, as the
// room sweep holds a face, and level within half a degree: the bars' sides
// seen at a slant lie under their tops), never the floor below nor a
// refusal.
TEST(PlantKinds, AGratingOrAPerforatedPlateGivesItsPlane)
{
    Tally tally;
    std::uint64_t seed = 0;
    for (const Plate plate : { Plate::BarsAlongY, Plate::BarsAlongX, Plate::Perforated })
        for (const double along : { 1.5, 3.0, 5.0, 8.0 })
            for (const bool beside : { false, true })
                for (const double across : { 0.2, 0.4 })
                    for (const int step : { 1, 2 }) {
                        // By default, the narrow outlines at every point,
                        // the wide ones at every second one.
                        if (!inTheShare((across < 0.3 ? 0 : 1) + step - 1))
                            continue;
                        const Vector3d tripod(0, 0, 1.5), look(0.2, along, 0);
                        const double beamStep = along <= 3.0 ? 0.001 : 0.0005;
                        const double half = std::atan2(1.2 * across, length(look - tripod)) + 0.02;
                        const std::vector<Scan> scans { Scan(
                            plateScene(plate), tripod, look, half, beamStep, 0.001, ++seed) };
                        const Vector3d eye = beside ? Vector3d(0.8, -0.4, 1.9) : tripod;
                        const Outlined o = outlineOf(scans, eye, look, across, across, 0.0, step);
                        const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                        fittest::expectCountsAddUp(fit);
                        Outcome outcome = Outcome::Refused;
                        double tilt = 0.0, off = 0.0;
                        if (fit.fitted()) {
                            tilt = std::acos(std::min(1.0, std::fabs(fit.normal.z))) * 180.0 / M_PI;
                            off = std::fabs(dot(fit.normal, look) - fit.offset);
                            outcome = tilt <= 0.5 && off <= 0.005 ? Outcome::Right : Outcome::Wrong;
                        }
                        tally.add(outcome);
                        char row[160];
                        std::snprintf(row, sizeof row, "%s %.1f m, %s, %.2f across, subsampling %d",
                            plate == Plate::BarsAlongY       ? "grating, bars along"
                                : plate == Plate::BarsAlongX ? "grating, bars across"
                                                             : "perforated plate",
                            along, beside ? "eye beside" : "from the tripod", across, step);
                        char said[256];
                        std::snprintf(
                            said, sizeof said, "%zu points, tilt %.3f deg, off %.4f m; ", o.cloud.size(), tilt, off);
                        tell(row, outcome, said + fit.why);
                        EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                        EXPECT_NE(outcome, Outcome::Refused) << row << ": " << fit.status << " " << fit.why;
                    }
    printTally("gratings", tally);
}

// ---- pipes and lines ----

// A pipe: its axis from a to b, its radius.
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
    const Vector3d r = p - tube.a - axis * along;
    normal = unit(r);
    return t;
}

// A box from low to high.
double hitBox(const Vector3d& low, const Vector3d& high, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    return scenescans::rayEntersBox(low, high, o, d, normal);
}

// Tubes and boxes before a wall square to y at wallY, over a floor at z = -1.5.
struct Things {
    std::vector<Tube> tubes;
    std::vector<std::pair<Vector3d, Vector3d>> boxes;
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
        for (const auto& [low, high] : things.boxes) {
            Vector3d n;
            const double at = hitBox(low, high, o, d, n);
            if (std::isfinite(at))
                scenescans::keepNearer(best, at, n, 0.7);
        }
        return best;
    };
}

// Fit Plane gives no plane of what is no face, however a plane with holes
// is looked for: a rack of three Ø0.2 pipes before a wall, a Ø1.5 vessel, a
// ball: refused, naming what the middle shows.
TEST(PlantKinds, FitPlaneMakesNoPlaneWithHolesOfPipesOrAVessel)
{
    struct Scene {
        const char* what;
        Things things;
        Vector3d middle;
    };
    Things rack;
    for (const double x : { -0.25, 0.0, 0.25 })
        rack.tubes.push_back({ Vector3d(x, 3.0, -1.5), Vector3d(x, 3.0, 1.5), 0.1 });
    rack.wallY = 3.4;
    Things vessel;
    vessel.tubes.push_back({ Vector3d(0, 4.0, -1.5), Vector3d(0, 4.0, 2.0), 0.75 });
    Things sloped;
    sloped.tubes.push_back({ Vector3d(-1.5, 3.0, -0.5), Vector3d(1.5, 3.0, 0.6), 0.15 });
    sloped.wallY = 3.5;
    const Scene scenes[] = { { "a rack of three pipes", rack, Vector3d(0.0, 2.9, 0.2) },
        { "a vessel", vessel, Vector3d(0.0, 3.25, 0.2) }, { "a sloped pipe", sloped, Vector3d(0.0, 2.85, 0.05) } };
    std::uint64_t seed = 40;
    for (const Scene& scene : scenes)
        for (const double across : { 0.2, 0.4 })
            for (const int step : { 1, 2 }) {
                const Vector3d station(0, 0, 0);
                const std::vector<Scan> scans { Scan(
                    thingsScene(scene.things), station, scene.middle, 0.25, 0.001, 0.001, ++seed) };
                const Outlined o = outlineOf(scans, station, scene.middle, across, across, 0.0, step);
                const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                tell(std::string("Fit Plane on ") + scene.what, fit.fitted() ? Outcome::Wrong : Outcome::Refused,
                    fit.why);
                EXPECT_FALSE(fit.fitted())
                    << scene.what << ", " << across << " across, subsampling " << step << ": a plane with normal ("
                    << fit.normal.x << ", " << fit.normal.y << ", " << fit.normal.z << ")";
            }
}

// A pipe fit of an outline judged against the tube outlined: made right
// (its diameter within a hundredth of the truth and its axis within 2.5
// mm), made wrong, asked (its spread holding the truth or not) or refused.
Outcome judgePipe(const Tube& tube, const Outlined& o, std::string& said, double& given)
{
    const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
    using PipeOutcome = PipeFromCloud::Outcome;
    const bool made = fit.outcome == PipeOutcome::Made;
    const bool asked = fit.outcome == PipeOutcome::Noisy || fit.outcome == PipeOutcome::Loose
        || fit.outcome == PipeOutcome::Unsteady || fit.outcome == PipeOutcome::Doubtful;
    const Vector3d axis = unit(tube.b - tube.a);
    const auto off = [&](const Vector3d& p) {
        const Vector3d w = p - tube.a;
        return length(w - axis * dot(w, axis));
    };
    const double truth = 2.0 * tube.radius, diameter = 2.0 * fit.radius;
    given = made || asked ? diameter : 0.0;
    const double place = std::max(off(fit.start), off(fit.end));
    Outcome outcome = Outcome::Refused;
    if (made)
        outcome = std::fabs(diameter - truth) <= 0.01 * truth && place <= 0.0025 ? Outcome::Right : Outcome::Wrong;
    else if (asked)
        outcome = std::fabs(diameter - truth) <= fit.diameterSpread && place <= fit.axisSpread ? Outcome::AskedHeld
                                                                                               : Outcome::AskedMissed;
    char text[512];
    std::snprintf(text, sizeof text, "%zu points: outcome %d, diameter %.4f within %.4f, off by %.4f within %.4f; %s",
        o.cloud.size(), int(fit.outcome), diameter, fit.diameterSpread, place, fit.axisSpread,
        fit.shown.substr(0, 200).c_str());
    said = text;
    return outcome;
}

// The outlines of a pipe: inside it, tight round it, loose round it
// (taking what lies behind), half over it; across it in its radii.
struct PipeOutline {
    const char* name;
    double across; // half, in radii
    double shift; // in radii
};
const PipeOutline pipeOutlines[]
    = { { "inside", 0.8, 0.0 }, { "tight", 1.3, 0.0 }, { "loose", 3.0, 0.0 }, { "half over", 1.0, 0.8 } };

// Fit Pipe on a thin line before something larger, which fills most of the
// outline: a Ø0.05 line 0.37 m before a Ø0.61 line, and a Ø0.0334
// instrument line 15 mm off a column's flange, 2 to 6 m from two scanners,
// from a scanner and from an eye beside it, every point and every second
// one. None is made wrong, and none made or put to the user is the pipe or
// the column behind the line: whatever is given is about the line's own
// size. (The spreads the questions state about the instrument line, whose
// silhouettes the scanner mixes with the flange 15 to 30 mm behind, do not
// yet all hold its diameter: the table prints them.)
TEST(PlantKinds, AThinLineBeforeASurfaceIsNeverTakenForWhatIsBehindIt)
{
    Tally tally;
    std::uint64_t seed = 100;
    for (const bool flange : { false, true })
        for (const double away : { 2.0, 4.0, 6.0 })
            for (const bool beside : { false, true })
                for (const int step : { 1, 2 })
                    for (const PipeOutline& kind : pipeOutlines) {
                        // By default, each outline at one subsampling.
                        if (!inTheShare(int(&kind - pipeOutlines) + step))
                            continue;
                        Things things;
                        Tube line;
                        if (!flange) {
                            // Both lines run across the view, the Ø0.61 one
                            // 0.37 m behind the Ø0.05 one.
                            line = { Vector3d(-2.0, away, 0.0), Vector3d(2.0, away, 0.0), 0.025 };
                            const double behind = away + 0.025 + 0.37 + 0.305;
                            things.tubes = { line, { Vector3d(-2.0, behind, 0.0), Vector3d(2.0, behind, 0.0), 0.305 } };
                        } else {
                            // The line upright, 15 mm clear of the face of
                            // a 0.3 m column's flange behind it.
                            line = { Vector3d(0.05, away, -1.5), Vector3d(0.05, away, 1.5), 0.0167 };
                            const double face = away + 0.0167 + 0.015;
                            things.tubes = { line };
                            things.boxes = { { Vector3d(-0.15, face, -1.5), Vector3d(0.15, face + 0.3, 2.0) } };
                        }
                        things.wallY = away + 1.5;
                        const Vector3d first(0, 0, 0), second(1.5, 0.2, 0.3);
                        const Vector3d middle = flange ? Vector3d(0.05, away, 0.2) : Vector3d(0.1, away, 0.0);
                        const double half = std::atan2(0.4, away);
                        const std::vector<Scan> scans {
                            Scan(thingsScene(things), first, middle, half, 0.001, 0.001, ++seed),
                            Scan(thingsScene(things), second, middle, half, 0.001, 0.001, ++seed),
                        };
                        const Vector3d eye = beside ? Vector3d(0.4, 0.3, 0.2) : first;
                        // Across the line as the eye sees it: up and down a
                        // line running across, side to side an upright one.
                        const double across = kind.across * line.radius, shift = kind.shift * line.radius;
                        const Outlined o = flange ? outlineOf(scans, eye, middle, across, 0.25, shift, step)
                                                  : outlineOfAcross(scans, eye, middle, 0.25, across, shift, step);
                        std::string said;
                        double given = 0.0;
                        const Outcome outcome = judgePipe(line, o, said, given);
                        tally.add(outcome);
                        char row[200];
                        std::snprintf(row, sizeof row, "%s %.0f m, %s, %s, subsampling %d",
                            flange ? "Ø0.0334 off a flange" : "Ø0.05 before a Ø0.61", away,
                            beside ? "eye beside" : "from the scanner", kind.name, step);
                        tell(row, outcome, said);
                        EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                        EXPECT_LE(given, 2.0 * 2.0 * line.radius) << row << ": " << said;
                    }
    printTally("thin lines", tally);
}

} // namespace plantkindstest

namespace plantkindstest {

// Fit Plane from a tripod on a row of pipes lying side by side on a rack
// (seen from above and obliquely, pipes along the view and across it, the
// floor below between them): what the data show are pipes, whose tops a
// plane only touches; no plane is given, whatever the pipes' size and gap,
// and the refusal names pipes.
TEST(PlantKinds, FitPlaneMakesNoPlaneOfARowOfPipesSeenFromAbove)
{
    struct Row {
        double radius, pitch;
    };
    const Row rows[] = { { 0.03, 0.08 }, { 0.05, 0.12 }, { 0.1, 0.25 } };
    std::uint64_t seed = 700;
    Tally tally;
    for (const Row& row : rows)
        for (const bool alongTheView : { false, true })
            for (const double away : { 1.5, 3.0 })
                for (const double across : { 0.2, 0.4 }) {
                    Things things;
                    const double z = -1.0;
                    for (int k = -8; k <= 8; ++k)
                        if (alongTheView)
                            things.tubes.push_back(
                                { Vector3d(k * row.pitch, 0.5, z), Vector3d(k * row.pitch, 6.0, z), row.radius });
                        else
                            things.tubes.push_back({ Vector3d(-2.0, away + k * row.pitch, z),
                                Vector3d(2.0, away + k * row.pitch, z), row.radius });
                    const Vector3d tripod(0, 0, 0), middle(0.0, away, z + row.radius);
                    const double half = std::atan2(1.2 * across, length(middle - tripod)) + 0.02;
                    const std::vector<Scan> scans { Scan(
                        thingsScene(things), tripod, middle, half, 0.001, 0.001, ++seed) };
                    const Outlined o = outlineOf(scans, tripod, middle, across, across, 0.0, 1);
                    const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                    const Outcome outcome = fit.fitted() ? Outcome::Wrong : Outcome::Refused;
                    tally.add(outcome);
                    char said[200];
                    std::snprintf(said, sizeof said, "Ø%.2f every %.2f m %s, %.1f m away, %.1f across: ",
                        2.0 * row.radius, row.pitch, alongTheView ? "along the view" : "across it", away, across);
                    tell(said, outcome, fit.why);
                    EXPECT_FALSE(fit.fitted()) << said << "a plane of normal (" << fit.normal.x << ", "
                                               << fit.normal.y << ", " << fit.normal.z << ")";
                    EXPECT_NE(fit.why.find("pipe"), std::string::npos) << said << fit.why;
                }
    printTally("rows of pipes", tally);
}

// A cast of the nearer of what two casts meet.
Cast nearerOf(const Cast& a, const Cast& b)
{
    return [a, b](const Vector3d& o, const Vector3d& d) {
        const Hit first = a(o, d), second = b(o, d);
        return second.t < first.t ? second : first;
    };
}

// How a plane fitted to something level (its top at height top, seen where
// the outline's middle meets it at middle) came out: made right when level
// within half a degree and its top within 5 mm under the middle.
Outcome judgeLevel(const ShapeFromCloud& fit, const Vector3d& middle, double top, std::string& said)
{
    if (!fit.fitted()) {
        said = fit.why;
        return Outcome::Refused;
    }
    const double tilt = std::acos(std::min(1.0, std::fabs(fit.normal.z))) * 180.0 / M_PI;
    // Where the plane lies under the middle, from its top.
    const double at = std::fabs(fit.normal.z) > 1e-9
        ? (fit.offset - fit.normal.x * middle.x - fit.normal.y * middle.y) / fit.normal.z
        : std::numeric_limits<double>::infinity();
    const double off = std::fabs(at - top);
    char text[160];
    std::snprintf(text, sizeof text, "tilt %.3f deg, off %.4f m", tilt, off);
    said = text;
    return tilt <= 0.5 && off <= 0.005 ? Outcome::Right : Outcome::Wrong;
}

// Fit Plane to Cloud as the command calls it, on an outline drawn from the
// station across metres either side of middle, over one scan of scene from
// there, its beams beamStep radians apart, every step-th point taken.
ShapeFromCloud planeFromOneScan(const Cast& scene, const Vector3d& station, const Vector3d& middle, double across,
    double beamStep, int step, std::uint64_t seed)
{
    const double half = std::atan2(1.2 * across, length(middle - station)) + 0.02;
    const std::vector<Scan> scans { Scan(scene, station, middle, half, beamStep, 0.001, seed) };
    const Outlined o = outlineOf(scans, station, middle, across, across, 0.0, step);
    const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
    fittest::expectCountsAddUp(fit);
    return fit;
}

// Fit Plane on round tops side by side, from a tripod 1.5 m over the rack's
// pipes or the tray, 2 to 10 m away: rows of Ø0.03 to Ø0.3 pipes (the
// pipes of a rack resting on one beam, so that their tops lie at different
// heights where their sizes differ) and a tray of Ø0.02 cables touching
// each other, every point and every second one. Pipes of Ø0.1 and more up
// to 5 m away give no plane. Thin lines and cables, and pipes 10 m away,
// are not yet told from a flat face everywhere (the patch where the middle
// meets them reads flat, and the profile across them holds too few
// shoulders): the table prints them.
TEST(PlantKinds, FitPlaneMakesNoPlaneOfRoundTopsSideBySideFromFarOrNear)
{
    struct Row {
        const char* what;
        std::vector<double> radii; // repeated along the row
        double gap; // between neighbours
    };
    const Row rows[] = { { "Ø0.03 lines", { 0.015 }, 0.02 }, { "Ø0.168 pipes", { 0.084 }, 0.05 },
        { "Ø0.3 pipes", { 0.15 }, 0.1 }, { "a rack of Ø0.1 to Ø0.27 pipes", { 0.05, 0.135, 0.084, 0.11 }, 0.06 },
        { "a tray of Ø0.02 cables", { 0.01 }, 0.0005 } };
    std::uint64_t seed = 800;
    int turn = 0;
    Tally tally;
    for (const Row& row : rows)
        for (const bool alongTheView : { false, true })
            for (const double away : { 2.0, 5.0, 10.0 })
                for (const int step : { 1, 2 }) {
                    if (!inTheShare(++turn))
                        continue;
                    // The row on a support 1.5 m under the tripod, its
                    // things side by side from -1 m to 1 m across it.
                    Things things;
                    const double support = -1.5 + 0.02;
                    double at = -1.0, middleAt = 0.0, middleTop = support;
                    for (std::size_t k = 0; at < 1.0; ++k) {
                        const double r = row.radii[k % row.radii.size()];
                        const double centre = at + r, z = support + r;
                        if (std::fabs(centre) < std::fabs(middleAt) || k == 0) {
                            middleAt = centre;
                            middleTop = z + r;
                        }
                        if (alongTheView)
                            things.tubes.push_back(
                                { Vector3d(centre, away - 3.0, z), Vector3d(centre, away + 3.0, z), r });
                        else
                            things.tubes.push_back(
                                { Vector3d(-2.0, away + centre, z), Vector3d(2.0, away + centre, z), r });
                        at += 2.0 * r + row.gap;
                    }
                    const Vector3d tripod(0, 0, 0);
                    const Vector3d middle
                        = alongTheView ? Vector3d(middleAt, away, middleTop) : Vector3d(0.0, away + middleAt, middleTop);
                    const double beamStep = length(middle - tripod) <= 3.0 ? 0.001 : 0.0005;
                    const ShapeFromCloud fit
                        = planeFromOneScan(thingsScene(things), tripod, middle, 0.3, beamStep, step, ++seed);
                    const Outcome outcome = fit.fitted() ? Outcome::Wrong : Outcome::Refused;
                    tally.add(outcome);
                    char said[200];
                    std::snprintf(said, sizeof said, "%s %s, %.0f m away, subsampling %d", row.what,
                        alongTheView ? "along the view" : "across it", away, step);
                    tell(said, outcome, fit.why);
                    if (row.radii.front() >= 0.05 && away <= 5.0) {
                        EXPECT_FALSE(fit.fitted()) << said << ": a plane of normal (" << fit.normal.x << ", "
                                                   << fit.normal.y << ", " << fit.normal.z << ")";
                    }
                }
    printTally("round tops side by side", tally);
}

// A chequer plate at z = 0 (x within 3 m, y from 0.5 to 30 m): its top with
// raised bars 25 mm by 6 mm and 1.5 mm high every 30 mm, turned a quarter
// from one to the next.
Cast chequerPlate()
{
    return [](const Vector3d& o, const Vector3d& d) {
        Hit best;
        if (!(d.z < -1e-12))
            return best;
        scenescans::keepNearer(best, (-3.0 - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
        const double high = 0.0015, pitch = 0.03;
        const Vector3d p = o + d * (-o.z / d.z);
        if (std::fabs(p.x) > 3.0 || p.y < 0.5 || p.y > 30.0)
            return best;
        scenescans::keepNearer(best, -o.z / d.z, Vector3d(0, 0, 1), 0.5);
        const Vector3d q = o + d * ((high - o.z) / d.z);
        const long i0 = long(std::floor(std::min(p.x, q.x) / pitch)) - 1, i1 = long(std::floor(std::max(p.x, q.x) / pitch)) + 1;
        const long j0 = long(std::floor(std::min(p.y, q.y) / pitch)) - 1, j1 = long(std::floor(std::max(p.y, q.y) / pitch)) + 1;
        for (long i = i0; i <= i1; ++i)
            for (long j = j0; j <= j1; ++j) {
                const double cx = (i + 0.5) * pitch, cy = (j + 0.5) * pitch;
                const bool alongX = (i + j) % 2 == 0;
                const double hx = alongX ? 0.0125 : 0.003, hy = alongX ? 0.003 : 0.0125;
                Vector3d n;
                const double t = hitBox(Vector3d(cx - hx, cy - hy, 0.0), Vector3d(cx + hx, cy + hy, high), o, d, n);
                if (std::isfinite(t))
                    scenescans::keepNearer(best, t, n, 0.5);
            }
        return best;
    };
}

// Fit Plane on floor plates seen far and at a grazing angle: a grating
// (bars along the view or across it), a perforated plate and a chequer plate,
// 5 to 15 m away, from a tripod 1.5 m over them (73 to 84 degrees off square)
// and from stations above them that see them 60, 70 and 80 degrees off
// square, every point and every second one: each gives its plane (level,
// through its top), none another, where the scanner's spot is at most half
// the grating's pitch. (Where it is wider, the bars are mixed with the floor
// 3 m below in every point: seen 60 to 70 degrees off square from 15 m, Fit
// Plane gives that floor, or a plane 7 mm under the bars' tops; the table
// prints them.)
TEST(PlantKinds, AFloorPlateSeenFarAndObliquelyGivesItsPlane)
{
    enum class Kind { BarsAlong, BarsAcross, Perforated, Chequer };
    std::uint64_t seed = 900;
    int turn = 0;
    Tally tally;
    for (const Kind kind : { Kind::BarsAlong, Kind::BarsAcross, Kind::Perforated, Kind::Chequer })
        for (const double along : { 5.0, 10.0, 15.0 })
            for (const double incidence : { 0.0, 60.0, 70.0, 80.0 })
                for (const int step : { 1, 2 }) {
                    if (!inTheShare(++turn))
                        continue;
                    // 0: from a tripod 1.5 m over the plate.
                    const double height = incidence > 0.0 ? along / std::tan(incidence * M_PI / 180.0) : 1.5;
                    const Vector3d tripod(0, 0, height), look(0.2, along, 0);
                    const Cast scene = kind == Kind::Chequer ? chequerPlate()
                        : plateScene(kind == Kind::BarsAlong       ? Plate::BarsAlongY
                                  : kind == Kind::BarsAcross ? Plate::BarsAlongX
                                                             : Plate::Perforated);
                    const ShapeFromCloud fit = planeFromOneScan(scene, tripod, look, 0.3, 0.0005, step, ++seed);
                    std::string said;
                    const double top = kind == Kind::Chequer ? 0.00075 : 0.0;
                    const Outcome outcome = judgeLevel(fit, look, top, said);
                    tally.add(outcome);
                    char row[200];
                    std::snprintf(row, sizeof row, "%s %.0f m away, %.2f m under the station (%.0f deg), subsampling %d",
                        kind == Kind::BarsAlong        ? "grating, bars along"
                            : kind == Kind::BarsAcross ? "grating, bars across"
                            : kind == Kind::Perforated ? "perforated plate"
                                                       : "chequer plate",
                        along, height, std::atan2(along, height) * 180.0 / M_PI, step);
                    tell(row, outcome, said);
                    const double spot = 3.0 * 0.0005 * length(look - tripod);
                    if (kind == Kind::Perforated || kind == Kind::Chequer || spot <= 0.5 * barPitch) {
                        EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                    }
                }
    printTally("floor plates far and oblique", tally);
    EXPECT_LE(tally.refused, tally.all() / 20) << "clear outlines refused";
}

// Fit Plane on a grating with a Ø0.2 pipe lying across it, 3 and 6 m from a
// tripod 1.5 m over it: outlined on the pipe, no plane; outlined on the
// grating before the pipe and beyond it (the outline taking some of the
// pipe), never a plane of the pipe, nor one off the grating's. Outlined on
// the grating before the pipe 3 m away, the grating's plane, the parts of
// the view where the pipe stands before it left out (it was refused naming
// the bar where the middle meets the grating). (Most of the others are
// still refused so: the plane found first is the pipe's top, with the
// grating seen behind it. The table prints them.)
TEST(PlantKinds, AGratingWithAPipeLyingOnItGivesTheGratingsPlaneOnlyWhereTheGratingIsOutlined)
{
    std::uint64_t seed = 950;
    Tally tally;
    for (const double along : { 3.0, 6.0 })
        for (const double where : { -0.3, 0.0, 0.6 })
            for (const int step : { 1, 2 }) {
                Things pipe;
                const double r = 0.1;
                pipe.tubes.push_back({ Vector3d(-2.0, along, r), Vector3d(2.0, along, r), r });
                const Cast scene = nearerOf(plateScene(Plate::BarsAlongY), [pipe](const Vector3d& o, const Vector3d& d) {
                    Hit best;
                    Vector3d n;
                    const double t = hitTube(pipe.tubes.front(), o, d, n);
                    if (std::isfinite(t))
                        scenescans::keepNearer(best, t, n, 0.75);
                    return best;
                });
                const Vector3d tripod(0, 0, 1.5);
                const bool onThePipe = where == 0.0;
                const Vector3d middle = onThePipe ? Vector3d(0.2, along, 2.0 * r) : Vector3d(0.2, along + where, 0.0);
                const ShapeFromCloud fit = planeFromOneScan(scene, tripod, middle, 0.2, 0.0005, step, ++seed);
                std::string said;
                const Outcome outcome
                    = onThePipe ? (fit.fitted() ? Outcome::Wrong : Outcome::Refused) : judgeLevel(fit, middle, 0.0, said);
                if (onThePipe)
                    said = fit.why;
                tally.add(outcome);
                char row[160];
                std::snprintf(row, sizeof row, "%s, %.0f m away, subsampling %d",
                    onThePipe ? "on the pipe" : where < 0.0 ? "on the grating before the pipe" : "on the grating beyond it",
                    along, step);
                tell(row, outcome, said);
                EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                if (where < 0.0 && along == 3.0) {
                    EXPECT_EQ(outcome, Outcome::Right) << row << ": " << said;
                }
            }
    printTally("a grating with a pipe on it", tally);
}

// Fit Plane on a stair's treads, from a tripod 1.5 m over the floor at the
// stair's foot, 2 m and 4 m before it: treads 0.25 m deep and 0.8 m wide,
// rising 0.2 m each, solid steps or grating treads (bars along the tread,
// nothing under them), outlined on the second and fourth tread: the tread's
// plane, level, through its top. (The fourth solid tread seen from 4 m, a
// sliver under the riser above it, is given tilted up to 3.6 degrees: the
// table prints it.) By default, each tread at one subsampling.
TEST(PlantKinds, AStairsTreadGivesItsPlane)
{
    std::uint64_t seed = 980;
    Tally tally;
    for (const bool grating : { false, true })
        for (const double foot : { 2.0, 4.0 })
            for (const int tread : { 2, 4 })
                for (const int step : { 1, 2 }) {
                    if (!inTheShare(tread / 2 + step))
                        continue;
                    const double depth = 0.25, rise = 0.2, floor = -1.5;
                    const Cast scene = [=](const Vector3d& o, const Vector3d& d) {
                        Hit best;
                        if (d.z < -1e-12)
                            scenescans::keepNearer(best, (floor - o.z) / d.z, Vector3d(0, 0, 1), 0.35);
                        for (int k = 1; k <= 6; ++k) {
                            const double y0 = foot + (k - 1) * depth, top = floor + k * rise;
                            Vector3d n;
                            if (!grating) {
                                const double t = hitBox(
                                    Vector3d(-0.4, y0, floor), Vector3d(0.4, y0 + depth, top), o, d, n);
                                if (std::isfinite(t))
                                    scenescans::keepNearer(best, t, n, 0.6);
                                continue;
                            }
                            // The grating turned a quarter, its bars along x,
                            // its top at the tread's.
                            const Vector3d to(o.y - y0, -o.x, o.z - top), td(d.y, -d.x, d.z);
                            const double t = hitGrating(to, td, n);
                            if (!std::isfinite(t))
                                continue;
                            const Vector3d p = o + d * t;
                            if (std::fabs(p.x) <= 0.4 && p.y >= y0 && p.y <= y0 + depth)
                                scenescans::keepNearer(best, t, Vector3d(-n.y, n.x, n.z), 0.5);
                        }
                        return best;
                    };
                    const Vector3d tripod(0, 0, 0);
                    const double top = floor + tread * rise;
                    const Vector3d middle(0.1, foot + (tread - 0.5) * depth, top);
                    const double across = 0.06;
                    const double half = std::atan2(0.5, length(middle - tripod)) + 0.02;
                    const std::vector<Scan> scans { Scan(scene, tripod, middle, half, 0.0005, 0.001, ++seed) };
                    const Outlined o = outlineOf(scans, tripod, middle, across, across, 0.0, step);
                    const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                    fittest::expectCountsAddUp(fit);
                    std::string said;
                    const Outcome outcome = judgeLevel(fit, middle, top, said);
                    tally.add(outcome);
                    char row[160];
                    std::snprintf(row, sizeof row, "%s tread %d, the stair %.0f m away, subsampling %d",
                        grating ? "grating" : "solid", tread, foot, step);
                    tell(row, outcome, said);
                    if (grating || foot + tread * depth < 4.5) {
                        EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                        EXPECT_NE(outcome, Outcome::Refused) << row << ": " << said;
                    }
                }
    printTally("stair treads", tally);
}

} // namespace plantkindstest

namespace plantkindstest {

// How a plane fitted to a flat face (through at, normal truth) came out:
// made right when within half a degree of it and within 5 mm of at along
// its normal.
Outcome judgeFace(const ShapeFromCloud& fit, const Vector3d& at, const Vector3d& truth, std::string& said)
{
    if (!fit.fitted()) {
        said = fit.why;
        return Outcome::Refused;
    }
    const double tilt = std::acos(std::min(1.0, std::fabs(dot(fit.normal, truth)))) * 180.0 / M_PI;
    const double off = std::fabs(dot(fit.normal, at) - fit.offset);
    char text[160];
    std::snprintf(text, sizeof text, "tilt %.3f deg, off %.4f m", tilt, off);
    said = text;
    return tilt <= 0.5 && off <= 0.005 ? Outcome::Right : Outcome::Wrong;
}

// Fit Plane on flat faces with something round on them or beside them, as
// a plant scan shows them, from a tripod 1.5 m over the floor: a concrete
// floor 1 to 15 m away with 1 to 3 mm of range noise, bare, with a Ø0.2
// pipe lying across it at the outline's edge, with a Ø0.03 cable lying on
// it along the view through the outline, or with a weld bead (Ø0.012, half
// of it standing) across it; a wall 3 m away with a Ø0.025 conduit along it
// through the outline. Each gives the face, never a refusal naming round
// tops of pipes. (Some 10 and 15 m away are still refused, as they were
// before planes with holes were read: "too little of itself", "something
// curved" where the pipe takes the outline's edge; the table prints them.)
TEST(PlantKinds, AFlatFaceWithSomethingRoundOnItGivesItsPlane)
{
    enum class Kind { Bare, PipeAtTheEdge, Cable, WeldBead, WallWithConduit };
    std::uint64_t seed = 1100;
    int turn = 0;
    Tally tally;
    for (const Kind kind : { Kind::Bare, Kind::PipeAtTheEdge, Kind::Cable, Kind::WeldBead, Kind::WallWithConduit })
        for (const double away : { 1.0, 3.0, 6.0, 10.0, 15.0 })
            for (const double noise : { 0.001, 0.002, 0.003 })
                for (const int step : { 1, 2 }) {
                    if (!inTheShare(++turn))
                        continue;
                    const bool wall = kind == Kind::WallWithConduit;
                    if (wall && away > 6.0)
                        continue;
                    Things things;
                    const double floor = -1.5;
                    if (kind == Kind::PipeAtTheEdge)
                        things.tubes.push_back(
                            { Vector3d(-2.0, away + 0.25, floor + 0.1), Vector3d(2.0, away + 0.25, floor + 0.1), 0.1 });
                    if (kind == Kind::Cable)
                        things.tubes.push_back(
                            { Vector3d(0.1, away - 2.0, floor + 0.015), Vector3d(0.1, away + 2.0, floor + 0.015), 0.015 });
                    if (kind == Kind::WeldBead)
                        things.tubes.push_back({ Vector3d(-2.0, away + 0.05, floor), Vector3d(2.0, away + 0.05, floor), 0.006 });
                    if (wall) {
                        things.wallY = away;
                        things.tubes.push_back(
                            { Vector3d(-2.0, away - 0.0125, 0.05), Vector3d(2.0, away - 0.0125, 0.05), 0.0125 });
                    }
                    const Vector3d tripod(0, 0, 0);
                    const Vector3d middle = wall ? Vector3d(0.15, away, -0.05) : Vector3d(0.15, away, floor);
                    const Vector3d truth = wall ? Vector3d(0, 1, 0) : Vector3d(0, 0, 1);
                    const double across = 0.3;
                    const double half = std::atan2(1.2 * across, length(middle - tripod)) + 0.02;
                    const double beamStep = away <= 3.0 ? 0.001 : 0.0005;
                    const std::vector<Scan> scans { Scan(thingsScene(things), tripod, middle, half, beamStep, noise, ++seed) };
                    const Outlined o = outlineOf(scans, tripod, middle, across, across, 0.0, step);
                    const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                    fittest::expectCountsAddUp(fit);
                    std::string said;
                    const Outcome outcome = judgeFace(fit, middle, truth, said);
                    tally.add(outcome);
                    char row[200];
                    std::snprintf(row, sizeof row, "%s, %.0f m away, %.0f mm noise, subsampling %d",
                        kind == Kind::Bare                ? "a bare floor"
                            : kind == Kind::PipeAtTheEdge ? "a floor with a pipe at the outline's edge"
                            : kind == Kind::Cable         ? "a floor with a cable on it"
                            : kind == Kind::WeldBead      ? "a plate with a weld bead"
                                                          : "a wall with a conduit",
                        away, noise * 1000.0, step);
                    tell(row, outcome, said);
                    EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
                    EXPECT_EQ(said.find("round tops"), std::string::npos) << row << ": " << said;
                }
    printTally("flat faces with something round on them", tally);
}

// Fit Plane on a floor 10 and 15 m from a tripod 1.5 m over it, outlined
// beside a Ø0.03 cable lying on it along the view, 30 to 60 mm from the
// outline's middle, with 1 to 3 mm of range noise: seen at a grazing angle,
// the points about the middle's ray are the cable's, before the floor where
// the ray meets it. The floor is given, or refused saying one thing of what
// the middle shows (15 m away with the cable 45 mm beside, it was refused
// saying the middle showed "a flat face ..., no flat face"); never another
// plane. (Where the cable runs 30 mm from the middle, or the patch about it
// reads too little of itself, it is still refused; the table prints them.)
TEST(PlantKinds, AFloorMetBesideACableLyingOnItGivesTheFloor)
{
    std::uint64_t seed = 1186;
    Tally tally;
    for (const double away : { 10.0, 15.0 })
        for (const double beside : { 0.03, 0.045, 0.06 })
            for (const double noise : { 0.001, 0.002, 0.003 }) {
                const double floor = -1.5, r = 0.015;
                Things things;
                const double x = 0.15 - beside;
                things.tubes.push_back({ Vector3d(x, away - 2.0, floor + r), Vector3d(x, away + 2.0, floor + r), r });
                const Vector3d tripod(0, 0, 0), middle(0.15, away, floor);
                const double across = 0.3;
                const double half = std::atan2(1.2 * across, length(middle - tripod)) + 0.02;
                const std::vector<Scan> scans { Scan(thingsScene(things), tripod, middle, half, 0.0005, noise, ++seed) };
                const Outlined o = outlineOf(scans, tripod, middle, across, across, 0.0, 1);
                const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                fittest::expectCountsAddUp(fit);
                std::string said;
                const Outcome outcome = judgeFace(fit, middle, Vector3d(0, 0, 1), said);
                tally.add(outcome);
                char row[160];
                std::snprintf(row, sizeof row, "the floor %.0f m away, the cable %.0f mm beside the middle, %.0f mm noise",
                    away, beside * 1000.0, noise * 1000.0);
                tell(row, outcome, said);
                EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
            }
    printTally("a floor beside a cable", tally);
}

// Fit Plane on one big pipe (Ø0.3 to Ø0.6) seen from above, from a tripod
// 1.5 m over its top, 2 to 10 m away, across the view and along it, in a
// narrow outline and a wider one: no plane of its top (a Ø0.6 pipe along
// the view 5 and 10 m away in the narrow outline was given its top's plane
// as a plane with holes). Seen along it 10 m away, the patch where the
// middle meets a Ø0.3 pipe may still read flat and be given a plane (as
// before planes with holes were read): the table prints it.
TEST(PlantKinds, FitPlaneMakesNoPlaneOfOneBigPipeSeenFromAbove)
{
    std::uint64_t seed = 1200;
    int turn = 0;
    Tally tally;
    for (const double radius : { 0.15, 0.225, 0.3 })
        for (const bool alongTheView : { false, true })
            for (const double away : { 2.0, 5.0, 10.0 })
                for (const double across : { 0.1, 0.3 }) {
                    if (!inTheShare(++turn))
                        continue;
                    Things things;
                    const double z = -1.5 + radius;
                    if (alongTheView)
                        things.tubes.push_back({ Vector3d(0, away - 3.0, z), Vector3d(0, away + 3.0, z), radius });
                    else
                        things.tubes.push_back({ Vector3d(-2.0, away, z), Vector3d(2.0, away, z), radius });
                    const Vector3d tripod(0, 0, 0), middle(0, away, z + radius);
                    const double beamStep = away <= 3.0 ? 0.001 : 0.0005;
                    const ShapeFromCloud fit
                        = planeFromOneScan(thingsScene(things), tripod, middle, across, beamStep, 1, ++seed);
                    const Outcome outcome = fit.fitted() ? Outcome::Wrong : Outcome::Refused;
                    tally.add(outcome);
                    char row[200];
                    std::snprintf(row, sizeof row, "a Ø%.2f pipe %s, %.0f m away, %.1f across", 2.0 * radius,
                        alongTheView ? "along the view" : "across it", away, across);
                    tell(row, outcome, fit.fitted() ? "a plane" : fit.why);
                    if (!alongTheView || away <= 5.0 || radius >= 0.3) {
                        EXPECT_FALSE(fit.fitted()) << row << ": a plane of normal (" << fit.normal.x << ", "
                                                   << fit.normal.y << ", " << fit.normal.z << ")";
                    }
                }
    printTally("one big pipe from above", tally);
}

// Fit Plane outlined on something standing before a face, as a plant scan
// shows it, from a tripod 1.5 m over the floor 3 to 15 m away, the eye at
// the tripod, beside it and 2.5 m aside: a Ø0.03 cable, a Ø0.1 and a Ø0.2 pipe lying across the
// floor; a Ø0.1 pipe lying along it; a Ø0.1 pipe 5 cm before a wall; a
// Ø0.042 handrail half a metre before a wall; a Ø0.1 pipe 10 cm before a
// beam's flange; a valve body on the floor outlined on its face. The eye
// meets the thing first: never the face behind it (the floor, the wall, the
// flange); the valve body's face where it is given. (Other outcomes, a
// refusal or a plane of a thin line's top, the table prints.)
TEST(PlantKinds, FitPlaneOutlinedOnWhatStandsBeforeAFaceNeverGivesTheFace)
{
    enum class Kind { CableAcross, PipeAcross, BigPipeAcross, PipeAlong, PipeBeforeWall, Handrail, PipeBeforeFlange, Valve };
    std::uint64_t seed = 1300;
    int turn = 0, others = 0;
    Tally tally;
    for (const Kind kind : { Kind::CableAcross, Kind::PipeAcross, Kind::BigPipeAcross, Kind::PipeAlong,
             Kind::PipeBeforeWall, Kind::Handrail, Kind::PipeBeforeFlange, Kind::Valve })
        for (const double away : { 3.0, 10.0, 15.0 })
            for (const int seenFrom : { 0, 1, 2 }) {
                if (!inTheShare(++turn))
                    continue;
                const double floor = -1.5;
                Things things;
                Vector3d middle, behind, facing;
                double behindAt = 0.0;
                const auto across = [&](double r, double y, double z) {
                    things.tubes.push_back({ Vector3d(-2.0, y, z), Vector3d(2.0, y, z), r });
                    middle = Vector3d(0.15, y, z + 0.5 * r);
                };
                switch (kind) {
                case Kind::CableAcross:
                case Kind::PipeAcross:
                case Kind::BigPipeAcross: {
                    const double r = kind == Kind::CableAcross ? 0.015 : kind == Kind::PipeAcross ? 0.05 : 0.1;
                    across(r, away, floor + r);
                    behind = Vector3d(0, 0, 1);
                    behindAt = floor;
                    break;
                }
                case Kind::PipeAlong:
                    things.tubes.push_back(
                        { Vector3d(0.15, away - 2.0, floor + 0.05), Vector3d(0.15, away + 2.0, floor + 0.05), 0.05 });
                    middle = Vector3d(0.15, away, floor + 0.09);
                    behind = Vector3d(0, 0, 1);
                    behindAt = floor;
                    break;
                case Kind::PipeBeforeWall:
                    things.wallY = away;
                    across(0.05, away - 0.1, -0.05);
                    behind = Vector3d(0, 1, 0);
                    behindAt = away;
                    break;
                case Kind::Handrail:
                    things.wallY = away;
                    across(0.021, away - 0.521, -0.5);
                    behind = Vector3d(0, 1, 0);
                    behindAt = away;
                    break;
                case Kind::PipeBeforeFlange:
                    things.boxes.push_back({ Vector3d(-2.0, away, -0.15), Vector3d(2.0, away + 0.015, 0.05) });
                    across(0.05, away - 0.15, -0.05);
                    behind = Vector3d(0, 1, 0);
                    behindAt = away;
                    break;
                case Kind::Valve:
                    things.boxes.push_back({ Vector3d(-0.1, away, floor), Vector3d(0.4, away + 0.3, floor + 0.4) });
                    middle = Vector3d(0.15, away, floor + 0.2);
                    behind = Vector3d(0, 0, 1);
                    behindAt = floor;
                    facing = Vector3d(0, 1, 0);
                    break;
                }
                const Vector3d tripod(0, 0, 0);
                // The eye at the tripod, just beside it, or 2.5 m aside.
                const Vector3d eye = seenFrom == 0 ? tripod : seenFrom == 1 ? Vector3d(0.6, 0.0, 0.4) : Vector3d(2.5, 0.0, 0.5);
                const double beamStep = away <= 3.0 ? 0.001 : 0.0005;
                const double outlined = 0.2;
                const double half = std::atan2(1.2 * outlined, length(middle - tripod)) + 0.03;
                const std::vector<Scan> scans { Scan(thingsScene(things), tripod, middle, half, beamStep, 0.002, ++seed) };
                const Outlined o = outlineOf(scans, eye, middle, outlined, outlined, 0.0, 1);
                const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                fittest::expectCountsAddUp(fit);
                std::string said = fit.why;
                Outcome outcome = Outcome::Refused;
                if (fit.fitted()) {
                    const double tilt = std::acos(std::min(1.0, std::fabs(dot(fit.normal, behind)))) * 180.0 / M_PI;
                    // How far the plane lies from the face behind, under the middle.
                    const Vector3d onTheFace = middle + behind * (behindAt - dot(behind, middle));
                    const double off = std::fabs(dot(fit.normal, onTheFace) - fit.offset);
                    char text[160];
                    std::snprintf(text, sizeof text, "a plane of normal (%.3f, %.3f, %.3f) at %.3f", fit.normal.x,
                        fit.normal.y, fit.normal.z, fit.offset);
                    said = text;
                    const bool theFaceBehind = tilt <= 2.0 && off <= 0.02;
                    if (kind == Kind::Valve) {
                        std::string judged;
                        outcome = theFaceBehind ? Outcome::Wrong : judgeFace(fit, middle, facing, judged);
                    } else if (theFaceBehind)
                        outcome = Outcome::Wrong;
                    else
                        ++others;
                }
                if (outcome != Outcome::Refused || !fit.fitted())
                    tally.add(outcome);
                char row[200];
                static const char* const names[] = { "a Ø0.03 cable across the floor", "a Ø0.1 pipe across the floor",
                    "a Ø0.2 pipe across the floor", "a Ø0.1 pipe along the floor", "a Ø0.1 pipe 5 cm before a wall",
                    "a Ø0.042 handrail 0.5 m before a wall", "a Ø0.1 pipe 10 cm before a beam's flange",
                    "a valve body on the floor" };
                std::snprintf(row, sizeof row, "%s, outlined on it, %.0f m away, the eye %s", names[int(kind)], away,
                    seenFrom == 0 ? "at the tripod" : seenFrom == 1 ? "beside the tripod" : "2.5 m aside");
                tell(row, outcome, said);
                EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
            }
    printTally("what stands before a face, outlined on it", tally);
    std::printf("and %d planes of what stands before the face\n", others);
}

// Fit Plane on a grating or a perforated plate with things on it, from a
// tripod 1.5 m over it, 3 and 6 m away: three Ø0.1 pipes lying across a
// grating, a beam 0.2 m high lying across it, a person-sized body standing
// on a perforated plate beside the middle, and a grating over a box
// standing on the floor under it. Outlined on the plate before them, the
// plate's plane or a refusal; outlined on a pipe, the beam's top or the
// person, never the plate's plane. (A plane of the beam's top, tilted up
// to 0.7 degrees across its 0.1 m, or of the person's front, the table
// prints.)
TEST(PlantKinds, AGratingWithThingsOnItGivesTheGratingsPlaneOnlyWhereTheGratingIsOutlined)
{
    enum class Kind { ThreePipes, Beam, Person, BoxUnder };
    std::uint64_t seed = 1400;
    int others = 0;
    Tally tally;
    for (const Kind kind : { Kind::ThreePipes, Kind::Beam, Kind::Person, Kind::BoxUnder })
        for (const double along : { 3.0, 6.0 })
            for (const bool onTheThing : { false, true }) {
                if (kind == Kind::BoxUnder && onTheThing)
                    continue;
                std::vector<Tube> tubes;
                std::vector<std::pair<Vector3d, Vector3d>> boxes;
                Vector3d middle(0.2, along - 0.3, 0.0);
                switch (kind) {
                case Kind::ThreePipes:
                    for (const double y : { along, along + 0.3, along + 0.6 })
                        tubes.push_back({ Vector3d(-2.0, y, 0.05), Vector3d(2.0, y, 0.05), 0.05 });
                    if (onTheThing)
                        middle = Vector3d(0.2, along + 0.3, 0.075);
                    break;
                case Kind::Beam:
                    boxes.push_back({ Vector3d(-2.0, along, 0.0), Vector3d(2.0, along + 0.1, 0.2) });
                    if (onTheThing)
                        middle = Vector3d(0.2, along + 0.05, 0.2);
                    break;
                case Kind::Person:
                    boxes.push_back({ Vector3d(-0.55, along - 0.45, 0.0), Vector3d(-0.05, along - 0.15, 1.8) });
                    if (onTheThing)
                        middle = Vector3d(-0.3, along - 0.45, 0.4);
                    break;
                case Kind::BoxUnder:
                    boxes.push_back({ Vector3d(-0.3, along - 0.6, -3.0), Vector3d(0.7, along, -2.0) });
                    break;
                }
                const Cast things = [tubes, boxes](const Vector3d& o, const Vector3d& d) {
                    Hit best;
                    Vector3d n;
                    for (const Tube& t : tubes)
                        if (const double at = hitTube(t, o, d, n); std::isfinite(at))
                            scenescans::keepNearer(best, at, n, 0.75);
                    for (const auto& [low, high] : boxes)
                        if (const double at = hitBox(low, high, o, d, n); std::isfinite(at))
                            scenescans::keepNearer(best, at, n, 0.7);
                    return best;
                };
                const Plate plate = kind == Kind::Person ? Plate::Perforated : Plate::BarsAlongY;
                const Cast scene = nearerOf(plateScene(plate), things);
                const Vector3d tripod(0, 0, 1.5);
                const double across = kind == Kind::Person ? 0.4 : 0.2;
                const ShapeFromCloud fit = planeFromOneScan(scene, tripod, middle, across, 0.0005, 1, ++seed);
                std::string said;
                Outcome outcome = Outcome::Refused;
                if (onTheThing) {
                    // No plane of the plate behind what the middle meets.
                    said = fit.why;
                    if (fit.fitted()) {
                        std::string level;
                        outcome = judgeLevel(fit, Vector3d(middle.x, middle.y, 0.0), 0.0, level) == Outcome::Right
                            ? Outcome::Wrong
                            : Outcome::Refused;
                        said = "a plane: " + level;
                    }
                } else {
                    outcome = judgeLevel(fit, middle, 0.0, said);
                }
                if (fit.fitted() && outcome == Outcome::Refused)
                    ++others;
                else
                    tally.add(outcome);
                static const char* const names[]
                    = { "three pipes on a grating", "a beam on a grating", "a person on a perforated plate",
                          "a box on the floor under a grating" };
                char row[200];
                std::snprintf(row, sizeof row, "%s, outlined on %s, %.0f m away", names[int(kind)],
                    onTheThing ? "it" : "the plate before it", along);
                tell(row, outcome, said);
                EXPECT_NE(outcome, Outcome::Wrong) << row << ": " << said;
            }
    printTally("gratings with things on them", tally);
    std::printf("and %d planes of what stands on the plate\n", others);
}

} // namespace plantkindstest
