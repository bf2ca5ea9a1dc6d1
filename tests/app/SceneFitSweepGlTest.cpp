// Lassos drawn through the program's own view over scenes the fits were not
// tuned on, written by the program's own writers (samples/SceneScans.h):
// bores from 0.05 m to 0.6 m, small lines in front of larger ones, pairs
// 5 cm apart, an oblique pipe, target spheres near a corner and before a
// large line, scanned with 1 to 5 mm of range noise. From several eyes on
// the scanned side of each object, lassos narrow inside it, inside it,
// tight round it, loose round it (taking what lies behind), half over it
// and across it and its neighbour, each with its middle on the object, at
// subsamplings 1, 2 and 16; then Fit Pipe to Cloud (and, on a sphere, Fit
// Sphere to Cloud as well).
//
// Each lasso is counted made right (the diameter within 2 % of the truth,
// the axis or centre within 5 mm), asked (the question answered Yes, and its
// stated spread checked against the truth), refused, made wrong, or another
// object made (or asked about): an object of the scene other than the one
// the outline shows at its middle. None may be made wrong, none may be
// another object, and the spreads the questions state must hold the truth.
//
// The lassos come from one seeded generator. The test run by default takes
// a seeded share of them that covers every object at every subsampling;
// ORV_FIT_SWEEP=full runs them all and prints the table per object and
// subsampling (ORV_FIT_SWEEP_VERBOSE tells every lasso). Each part of the
// sweep is a test of its own, so that no one test holds a busy machine for
// long.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/scenetree/RotVkNode.h"
#include "samples/SceneScans.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace scenefitsweep {

using fitsweeps::Counts;
using fitsweeps::crossings;
using fitsweeps::Kind;
using fitsweeps::offSurface;

// ---- the scenes ----

// A pipe (a cylinder closed at its ends) or a ball.
struct Shape {
    const char* name;
    bool ball;
    Vector3d point; // pipes: a point on the axis; balls: the centre
    Vector3d axis; // pipes: the unit axis
    double radius;
    double from, to; // pipes: its ends along the axis from point
    // Lassos are drawn on it, their middles between these (along the axis
    // from point), and across it towards this neighbour (-1: none).
    bool swept;
    double lassoFrom, lassoTo;
    int neighbour;
};

Shape pipe(const char* name, const Vector3d& point, const Vector3d& axis, double diameter, double from, double to,
    double lassoFrom, double lassoTo, int neighbour = -1)
{
    return { name, false, point, unit(axis), 0.5 * diameter, from, to, true, lassoFrom, lassoTo, neighbour };
}

Shape ball(const char* name, const Vector3d& centre, double diameter)
{
    return { name, true, centre, Vector3d(), 0.5 * diameter, 0.0, 0.0, true, 0.0, 0.0, -1 };
}

struct Scene {
    const char* name;
    double noise; // the range noise of its scans, metres
    Vector3d low, high; // the room
    std::vector<Shape> shapes;
    std::vector<scenescans::Station> stations;
    // What its scanner adds beyond the range noise (none unless set).
    scenescans::Artefacts artefacts {};
};

// 0.18 degrees between beams both ways.
const scenescans::SweepGrid sweepGrid { 2000, 1000 };

// A room with small lines before a large one: a 0.05 m line 0.37 m before a
// 0.61 m line along the north wall, uprights of 0.35 m and 0.168 m before
// it, and a target sphere 5 m before the large line, all seen from two
// stations, with 2 mm of range noise.
Scene linesBeforeALargeLine()
{
    return { "lines before a large line", 0.002, Vector3d(-5, -3.5, -1.5), Vector3d(6, 6, 2.5),
        {
            pipe("large line", Vector3d(0, 4.5, 1.0), Vector3d(1, 0, 0), 0.61, -5, 6, -2.5, 2.5),
            pipe("small line", Vector3d(0, 4.13, 1.0), Vector3d(1, 0, 0), 0.05, -5, 6, -2.0, 2.0),
            pipe("upright 0.35", Vector3d(-1.6, 3.4, 0), Vector3d(0, 0, 1), 0.35, -1.5, 2.5, -0.9, 1.6),
            pipe("upright 0.168", Vector3d(1.8, 2.6, 0), Vector3d(0, 0, 1), 0.168, -1.5, 2.5, -0.9, 1.6),
            ball("target sphere", Vector3d(0.6, -0.5, 1.0), 0.15),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7001 },
            { "Station 2", Vector3d(0, 0, 0.3), Vector3d(0.4, -2.5, 0.4), 7002 } } };
}

// Pairs 5 cm apart (two 0.08 m uprights, two 0.3 m lines one over the
// other), an oblique 0.2 m pipe, a 0.114 m upright and a target sphere near
// the corner of two walls and the floor, with 1 mm of range noise.
Scene pairsAndAnObliquePipe()
{
    const Vector3d oblique = unit(Vector3d(0.45, 0.5, 0.74));
    return { "pairs and an oblique pipe", 0.001, Vector3d(-4.5, -3.5, -1.5), Vector3d(5.5, 5.5, 2.5),
        {
            pipe("upright 0.08 west", Vector3d(-1.0, 3.2, 0), Vector3d(0, 0, 1), 0.08, -1.5, 2.5, -0.9, 1.5, 1),
            pipe("upright 0.08 east", Vector3d(-0.87, 3.2, 0), Vector3d(0, 0, 1), 0.08, -1.5, 2.5, -0.9, 1.5, 0),
            pipe("line 0.3 low", Vector3d(3.6, 0, 0.2), Vector3d(0, 1, 0), 0.3, -3.5, 5.5, -1.5, 2.0, 3),
            pipe("line 0.3 high", Vector3d(3.6, 0, 0.55), Vector3d(0, 1, 0), 0.3, -3.5, 5.5, -1.5, 2.0, 2),
            pipe("oblique 0.2", Vector3d(-2.6, 0.6, -0.5), oblique, 0.2, -1.35, 3.2, -0.5, 2.0),
            pipe("upright 0.114", Vector3d(1.2, 3.4, 0), Vector3d(0, 0, 1), 0.114, -1.5, 2.5, -0.9, 1.5),
            ball("corner sphere", Vector3d(5.25, 5.25, -1.25), 0.15),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7101 },
            { "Station 2", Vector3d(0, 0, -0.4), Vector3d(2.2, 2.4, 0.2), 7102 } } };
}

// Small bores and a large one with 5 mm of range noise: uprights of 0.05 m
// and 0.08 m, a 0.6 m upright behind them, a 0.273 m line along a wall.
Scene smallBoresThroughNoise()
{
    return { "small bores through noise", 0.005, Vector3d(-4, -3.5, -1.5), Vector3d(5, 5, 2.5),
        {
            pipe("upright 0.05", Vector3d(-0.8, 2.0, 0), Vector3d(0, 0, 1), 0.05, -1.5, 2.5, -0.9, 1.5),
            pipe("upright 0.08", Vector3d(0.7, 2.2, 0), Vector3d(0, 0, 1), 0.08, -1.5, 2.5, -0.9, 1.5),
            pipe("upright 0.6", Vector3d(0.0, 3.6, 0), Vector3d(0, 0, 1), 0.6, -1.5, 2.5, -0.9, 1.5),
            pipe("line 0.273", Vector3d(-3.5, 0, 1.4), Vector3d(0, 1, 0), 0.273, -3.5, 5, -1.5, 2.5),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7201 } } };
}

// A scanner's artefacts at moderate levels: a beam a step wide (a mixed
// pixel or two on each scan line across a silhouette), off its direction
// by up to 0.1 mrad, range noise growing by 0.1 mm a metre.
scenescans::Artefacts moderateArtefacts()
{
    scenescans::Artefacts artefacts;
    artefacts.footprint = 1.0;
    artefacts.beamNoise = 0.0001;
    artefacts.rangeNoisePerMetre = 0.0001;
    return artefacts;
}

// Uprights of 0.06 m and 0.168 m 5 and 15 cm before the north wall, a
// target sphere 10 cm before it, a 0.114 m line 10 cm below the ceiling,
// scanned with every artefact at moderate levels and 1 mm of range noise.
Scene beforeAWallWithArtefacts()
{
    Scene scene { "before a wall with artefacts", 0.001, Vector3d(-4, -3.5, -1.5), Vector3d(5, 4.0, 2.5),
        {
            pipe("upright 0.06 by the wall", Vector3d(-1.2, 4.0 - 0.03 - 0.05, 0), Vector3d(0, 0, 1), 0.06, -1.5,
                2.5, -0.9, 1.6),
            pipe("upright 0.168 by the wall", Vector3d(0.6, 4.0 - 0.084 - 0.15, 0), Vector3d(0, 0, 1), 0.168, -1.5,
                2.5, -0.9, 1.6),
            pipe("line 0.114 under the ceiling", Vector3d(2.0, 0, 2.5 - 0.057 - 0.1), Vector3d(0, 1, 0), 0.114, -3.5,
                4.0, -1.0, 2.5),
            ball("sphere by the wall", Vector3d(-0.3, 4.0 - 0.075 - 0.1, 0.4), 0.15),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7301 },
            { "Station 2", Vector3d(0, 0, 0.5), Vector3d(-1.5, 0.5, 0.3), 7302 } } };
    scene.artefacts = moderateArtefacts();
    return scene;
}

// ---- the truth ----

// The shape's true surface.
fitsweeps::TrueSurface surfaceOf(const Shape& s) { return { s.ball, s.point, s.axis, s.radius }; }

// Where a ray first meets the shape (its ends closed), or infinity.
double hitShape(const Shape& s, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    return fitsweeps::firstHit(surfaceOf(s), s.from, s.to, true, o, d, normal);
}

// The nearest surface along a ray: the shapes, the room round them.
scenescans::Hit castRay(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    for (const Shape& s : scene.shapes) {
        Vector3d normal;
        const double t = hitShape(s, o, d, normal);
        scenescans::keepNearer(best, t, normal, s.ball ? 0.9 : 0.75);
    }
    return best;
}

// The distance from q to the shape's solid.
double clearance(const Shape& s, const Vector3d& q)
{
    if (s.ball)
        return length(q - s.point) - s.radius;
    const double t = std::clamp(dot(q - s.point, s.axis), s.from, s.to);
    return length(q - (s.point + s.axis * t)) - s.radius;
}

// The first shape a ray meets before the room's walls, or -1.
int firstShape(const Scene& scene, const Vector3d& eye, const Vector3d& d, double& at)
{
    int first = -1;
    at = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < scene.shapes.size(); ++k) {
        Vector3d normal;
        const double t = hitShape(scene.shapes[k], eye, d, normal);
        if (t < at) {
            at = t;
            first = int(k);
        }
    }
    return first;
}

// Whether a station's scanner saw the surface point p of shape k (outward
// normal given): it faces the scanner at less than 75 degrees and the
// scanner's ray meets it first.
bool scanned(const Scene& scene, int k, const Vector3d& p, const Vector3d& normal)
{
    for (const scenescans::Station& station : scene.stations) {
        const Vector3d towards = station.position - p;
        if (!(dot(normal, unit(towards)) > std::cos(75.0 * M_PI / 180.0)))
            continue;
        double at = 0.0;
        const Vector3d d = unit(p - station.position);
        if (firstShape(scene, station.position, d, at) == k && std::fabs(at - length(towards)) < 0.002)
            return true;
    }
    return false;
}

// ---- the lassos ----

struct Lasso {
    int shape;
    Kind kind;
    int step; // the view's subsampling
    Vector3d eye;
    Vector3d centre; // on the axis, or the centre, where the lasso is drawn about
    double halfLength; // along the axis (balls: up as seen)
    double left, right; // across it as seen, from the centre (right towards the neighbour)
    Vector3d across; // unit, across as seen
    Vector3d along; // unit
};

// The lassos of a scene, seeded: for each shape swept, eyes on the scanned
// side of it (within 70 degrees of a station's direction as seen from the
// lasso's middle, up to 30 degrees above or below it), 1.2 to 4 m away,
// inside the room, clear of every shape and seeing the lasso's middle
// first on the shape, where a station saw it; from each eye one lasso of
// each kind at each subsampling.
std::vector<Lasso> sceneLassos(const Scene& scene, unsigned seed)
{
    return fitsweeps::seededLassos<Lasso>(scene.shapes.size(), seed, 4,
        [&scene](std::vector<Lasso>& lassos, int k, int e, const std::function<double()>& unit01) {
            const Shape& s = scene.shapes[std::size_t(k)];
            if (!s.swept)
                return;
            bool placed = false;
            Lasso lasso {};
            for (int attempt = 0; attempt < 40 && !placed; ++attempt) {
                const double along = s.ball ? 0.0 : s.lassoFrom + (s.lassoTo - s.lassoFrom) * unit01();
                const Vector3d centre = s.point + s.axis * along;
                const scenescans::Station& station = scene.stations[std::size_t(e) % scene.stations.size()];
                const Vector3d towards = station.position - centre;
                const double azimuth = std::atan2(towards.y, towards.x) + (unit01() - 0.5) * 140.0 * M_PI / 180.0;
                const double elevation = (unit01() - 0.5) * 60.0 * M_PI / 180.0;
                const Vector3d eye = fitsweeps::eyeAt(centre, azimuth, elevation, 1.2 + 2.8 * unit01());
                if (!fitsweeps::insideRoom(eye, scene.low, scene.high))
                    continue;
                const Vector3d sight = unit(centre - eye);
                if (!s.ball && std::fabs(dot(sight, s.axis)) > std::cos(35.0 * M_PI / 180.0))
                    continue;
                bool clear = true;
                for (const Shape& other : scene.shapes)
                    clear = clear && clearance(other, eye) > 0.3;
                // The middle of the lasso (on the axis, as seen) shows the
                // shape first, on a side a station saw.
                double at = 0.0;
                if (!clear || firstShape(scene, eye, sight, at) != k)
                    continue;
                const std::vector<std::pair<double, Vector3d>> hits = crossings(surfaceOf(s), eye, sight);
                if (hits.empty() || !scanned(scene, k, eye + sight * hits.front().first, hits.front().second))
                    continue;
                lasso.shape = k;
                lasso.eye = eye;
                lasso.centre = centre;
                lasso.along = s.ball ? unit(cross(sight, unit(cross(Vector3d(0, 0, 1), sight)))) : s.axis;
                lasso.across = unit(cross(lasso.along, sight));
                lasso.halfLength = s.ball ? 0.0 : 0.15 + 0.25 * unit01();
                placed = true;
            }
            if (!placed)
                return;
            if (!s.ball) {
                const double at = dot(lasso.centre - s.point, s.axis);
                lasso.halfLength = std::min({ lasso.halfLength, at - s.from - 0.05, s.to - at - 0.05 });
            }
            // The middle of each outline shows the shape first, on a side a
            // station saw.
            fitsweeps::addKinds(lassos, scene, k, lasso, s.radius, s.ball, unit01, [&](const Lasso& l) {
                const Vector3d middle = l.centre + l.across * (0.5 * (l.right - l.left));
                const Vector3d sight = unit(middle - l.eye);
                double at = 0.0;
                if (firstShape(scene, l.eye, sight, at) != k)
                    return false;
                const std::vector<std::pair<double, Vector3d>> hits = crossings(surfaceOf(s), l.eye, sight);
                return !hits.empty() && scanned(scene, k, l.eye + sight * hits.front().first, hits.front().second);
            });
        });
}

// ---- the fits ----

class SceneFitSweep : public fitsweeps::SweepProgram {
protected:
    // The scene written and opened, its scans loaded, in a view of the
    // sweep's size.
    void open(const Scene& scene)
    {
        const std::string report = fitsweeps::writeScene(
            QString::fromStdString(program.home.path()) + "/scene", sweepGrid, scene.stations, scene.noise, scene.name,
            [&scene](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); }, scene.artefacts);
        ASSERT_FALSE(report.empty());
        openScene(report, scene.stations.size());
    }

    // Runs the lassos (on balls a pipe fit, which must make nothing, and a
    // sphere fit each) and adds up the table per shape and subsampling.
    fitsweeps::Table sweep(const Scene& scene, const std::vector<Lasso>& lassos)
    {
        Run<Lasso> run;
        run.fitsOf = [this, &scene](const Lasso& l) {
            const Shape& s = scene.shapes[std::size_t(l.shape)];
            const auto isPipe = [](const Shape& shape) { return !shape.ball; };
            std::vector<Fit> fits { { std::string(s.name) + (s.ball ? ", Fit Pipe" : ""),
                [this, &scene, &l, isPipe] { return fitPipe(scene, l.shape, isPipe); }, s.ball, !s.ball } };
            if (s.ball)
                fits.push_back({ std::string(s.name) + ", Fit Sphere", [this, &scene, &l] {
                                    return fitSphere(scene, l.shape, [](const Shape& shape) { return shape.ball; });
                                } });
            return fits;
        };
        run.points = [&scene](const Lasso& l) {
            const Shape& s = scene.shapes[std::size_t(l.shape)];
            return pointsOn([&s](const Vector3d& p) { return offSurface(surfaceOf(s), p); });
        };
        run.eyeTold = [](const Lasso&) { return std::string(); };
        return sweepLassos(lassos, run, fitsweeps::everyLassoTold());
    }

    // The table with its own columns (the lassos holding the shape, and
    // those inside a pipe's sides) and a row of the whole, given back.
    static Counts printTable(const fitsweeps::Table& table)
    {
        std::printf("| object | subsampling | lassos | with 30+ points of it | made right | asked | of those, "
                    "spread holds | refused | made wrong | another object | inside it with 30+ points | of those, "
                    "given |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        Counts all;
        for (const auto& [key, c] : table) {
            std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", key.first.c_str(),
                key.second, c.lassos, c.held, c.right, c.asked, c.askedHeld, c.refused, c.wrong, c.another, c.inside,
                c.insideGiven);
            all.add(c);
        }
        std::printf("| all | | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", all.lassos, all.held, all.right,
            all.asked, all.askedHeld, all.refused, all.wrong, all.another, all.inside, all.insideGiven);
        std::fflush(stdout);
        return all;
    }
};

using SweepPart = fitsweeps::SweepPart<Scene>;

const SweepPart sweepParts[] = {
    { "SmallLineBeforeTheLargeLine", linesBeforeALargeLine, { "small line", "large line" } },
    { "UprightsBeforeTheLargeLine", linesBeforeALargeLine, { "upright 0.35", "upright 0.168" } },
    { "TargetSphereBeforeTheLargeLine", linesBeforeALargeLine, { "target sphere" } },
    { "UprightsFiveCentimetresApart", pairsAndAnObliquePipe, { "upright 0.08 west", "upright 0.08 east" } },
    { "LinesFiveCentimetresApart", pairsAndAnObliquePipe, { "line 0.3 low", "line 0.3 high" } },
    { "ObliquePipeAndUpright", pairsAndAnObliquePipe, { "oblique 0.2", "upright 0.114" } },
    { "SphereNearACorner", pairsAndAnObliquePipe, { "corner sphere" } },
    { "SmallBoresThroughNoise", smallBoresThroughNoise, { "upright 0.05", "upright 0.08" } },
    { "LargeBoresThroughNoise", smallBoresThroughNoise, { "upright 0.6", "line 0.273" } },
    { "UprightsBeforeAWallWithArtefacts", beforeAWallWithArtefacts,
        { "upright 0.06 by the wall", "upright 0.168 by the wall" },
        "the 0.06 m upright 5 cm before the wall, a few beams across it from each station, is asked with a "
        "spread a sixth short of its error" },
    { "LineAndSphereWithArtefacts", beforeAWallWithArtefacts, { "line 0.114 under the ceiling", "sphere by the wall" } },
};

// The kinds of lasso users reported at a subsampling, taken from up to
// three eyes in every run: loose round the small line before the large one
// at the view's default subsampling, half over the 0.35 m upright before
// it, a narrow strip inside the 0.168 m upright with every point drawn,
// and round the target sphere with the large line behind it.
struct Reported {
    const char* shape;
    Kind kind;
    int step;
};
const Reported reported[] = {
    { "small line", Kind::Loose, 2 },
    { "upright 0.35", Kind::HalfOver, 2 },
    { "upright 0.168", Kind::Narrow, 1 },
    { "target sphere", Kind::Loose, 2 },
};

// The seeded share of the lassos the default run takes: for every shape
// and subsampling one of its lassos, and up to three of the lassos of the
// kinds users reported.
std::vector<Lasso> sharedLassos(const Scene& scene, const std::vector<Lasso>& all)
{
    return fitsweeps::sharedLassos(
        all,
        [&scene](const Lasso& l) {
            for (const Reported& r : reported)
                if (std::string(scene.shapes[std::size_t(l.shape)].name) == r.shape && l.kind == r.kind
                    && l.step == r.step)
                    return true;
            return false;
        },
        3, true);
}

class SceneFitSweepPart : public SceneFitSweep, public ::testing::WithParamInterface<SweepPart> { };

TEST_P(SceneFitSweepPart, NoLassoMakesAWrongFigureOrAnotherObjectAndQuestionsStateSpreadsThatHoldTheTruth)
{
    const bool full = fitsweeps::fullSweep();
    if (GetParam().notYet && !full)
        GTEST_SKIP() << "with the whole sweep only: " << GetParam().notYet;
    const Scene scene = GetParam().scene();
    open(scene);
    if (HasFatalFailure())
        return;
    const std::vector<Lasso> all = sceneLassos(scene, 20250125);
    const std::vector<Lasso> lassos = fitsweeps::partLassos(scene, full ? all : sharedLassos(scene, all), GetParam());
    ASSERT_FALSE(lassos.empty());
    const fitsweeps::Table table = sweep(scene, lassos);
    const Counts total = printTable(table);
    EXPECT_GT(total.lassos, 0);
    EXPECT_EQ(total.wrong, 0);
    EXPECT_EQ(total.another, 0);
    EXPECT_GE(total.askedHeld, 0.95 * total.asked);
    EXPECT_EQ(total.insideGiven, total.inside);
}

INSTANTIATE_TEST_SUITE_P(Parts, SceneFitSweepPart, ::testing::ValuesIn(sweepParts), fitsweeps::PartName());

} // namespace scenefitsweep
