// The surface the eye meets first, from stations of different density,
// through the program's own lassos: a hall and a room on either side of a
// partition 0.1 m thick, over a floor. One station stands far down the hall
// (26 m off, a tripod 1.5 m up), two in the room 3 m behind the partition;
// in the hall a Ø0.508 pipe runs 0.6 m before the partition, which only the
// far station saw (some 4 cm between its points there), in the room a
// Ø0.3 pipe runs behind it, and the room's stations saw the partition's
// far side ten times as densely as the far station saw its near side.
//
// From eyes in the hall, Fit Plane on the partition's face gives the hall's
// face, never the room's 0.1 m behind it; Fit Pipe on the hall's pipe makes
// it or asks with a spread that holds it, and names neither the
// partition's far side nor the room's pipe: at subsamplings 1, 2 and 16.
// The default run draws a seeded share of the lassos that tries each at
// every subsampling; ORV_FIT_SWEEP=full draws them all.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "fitting/CloudSurfaces.h"
#include "model/entities/CloudObject.h"
#include "samples/SceneScans.h"
#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace surfacemetfirst {

using fitsweeps::Kind;
using fitsweeps::Outcome;
using fitsweeps::Result;

// A pipe along x from `from` to `to`, about (y, z).
struct Shape {
    const char* name;
    Vector3d point;
    Vector3d axis;
    double radius;
    double from, to;
};

struct Scene {
    Vector3d low, high; // the hall and the room, walls, floor and ceiling
    double partitionY0, partitionY1; // the partition, across the whole width and height
    std::vector<Shape> shapes;
    std::vector<scenescans::Station> stations;
};

// 0.09 degrees between beams both ways.
const scenescans::SweepGrid sweepGrid { 4000, 2000 };

Scene hallAndRoom()
{
    return { Vector3d(-12, -30, 0), Vector3d(12, 7, 4.5), 0.0, 0.1,
        {
            { "hall pipe 0.508", Vector3d(0, -0.6, 1.6), Vector3d(1, 0, 0), 0.254, -5.0, 5.0 },
            { "room pipe 0.3", Vector3d(0, 1.2, 1.6), Vector3d(1, 0, 0), 0.15, -5.0, 5.0 },
        },
        { { "Hall far", Vector3d(), Vector3d(1.5, -26.6, 1.5), 13601 },
            { "Room west", Vector3d(), Vector3d(-1.2, 3.1, 1.5), 13602 },
            { "Room east", Vector3d(), Vector3d(1.4, 3.1, 1.5), 13603 } } };
}

fitsweeps::TrueSurface surfaceOf(const Shape& s) { return { false, s.point, s.axis, s.radius }; }

double hitPipe(const Shape& s, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    return fitsweeps::firstHit(surfaceOf(s), s.from, s.to, false, o, d, normal);
}

// Where a ray meets the partition (a slab across y), or infinity; its
// normal towards the ray's origin.
double hitPartition(const Scene& scene, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    if (std::fabs(d.y) < 1e-12)
        return std::numeric_limits<double>::infinity();
    const double face = d.y > 0 ? scene.partitionY0 : scene.partitionY1;
    const double t = (face - o.y) / d.y;
    if (!(t > 1e-6) || (o.y > scene.partitionY0 && o.y < scene.partitionY1))
        return std::numeric_limits<double>::infinity();
    normal = Vector3d(0, d.y > 0 ? -1.0 : 1.0, 0);
    return t;
}

scenescans::Hit castRay(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    Vector3d normal;
    const double t = hitPartition(scene, o, d, normal);
    scenescans::keepNearer(best, t, normal, 0.6);
    for (const Shape& s : scene.shapes) {
        const double at = hitPipe(s, o, d, normal);
        scenescans::keepNearer(best, at, normal, 0.75);
    }
    return best;
}

// A lasso from eye about centre: along the pipe (or up the partition),
// halfLength along and from -left to right across.
struct Lasso {
    int shape; // -1: the partition's hall face
    Kind kind;
    int step;
    Vector3d eye, centre, along, across;
    double halfLength, left, right;
};

// The eyes in the hall the lassos are drawn from: by the far station, and
// nearer, either side.
const Vector3d eyes[] = { Vector3d(1.5, -26.4, 1.7), Vector3d(-2.0, -7.5, 2.0), Vector3d(3.0, -12.0, 1.2) };

std::vector<Lasso> lassosOf(const Scene& scene)
{
    std::vector<Lasso> lassos;
    for (const Vector3d& eye : eyes)
        for (const int step : fitsweeps::sweepSteps) {
            // Round the hall's pipe, narrow inside its sides, tight and
            // loose round it (taking the partition behind it).
            for (const double x : { -1.5, 1.8 }) {
                const Shape& s = scene.shapes.front();
                const Vector3d centre = s.point + s.axis * x;
                const Vector3d sight = unit(centre - eye);
                for (const Kind kind : { Kind::Narrow, Kind::Tight, Kind::Loose }) {
                    Lasso l { 0, kind, step, eye, centre, s.axis, unit(cross(s.axis, sight)), 0.5, 0.0, 0.0 };
                    fitsweeps::lassoWidths(kind, s.radius, nullptr, 0.0, l.across, l.left, l.right);
                    lassos.push_back(l);
                }
            }
            // On the partition's hall face, above the pipe and beyond its
            // end.
            for (const Vector3d& centre : { Vector3d(-2.5, 0.0, 2.9), Vector3d(6.2, 0.0, 1.3) }) {
                const Vector3d sight = unit(centre - eye);
                const Vector3d up(0, 0, 1);
                lassos.push_back({ -1, Kind::Inside, step, eye, centre, up, unit(cross(up, sight)), 0.3, 0.4, 0.4 });
            }
        }
    return lassos;
}

// Whether the lasso's middle sees what it is drawn on first (the hall's
// pipe, or the partition beside it): lassos that do not are left out.
bool middleSeesItsObject(const Scene& scene, const Lasso& l)
{
    const Vector3d middle = l.centre + l.across * (0.5 * (l.right - l.left));
    Vector3d normal;
    const double toPipe = hitPipe(scene.shapes.front(), l.eye, unit(middle - l.eye), normal);
    return (l.shape < 0) == !std::isfinite(toPipe);
}

// The seeded share of the lassos the default run takes: for the
// partition's face and the hall's pipe at every subsampling one lasso; for
// the pipe at every subsampling one more from a nearer eye, and one from
// the far station's own eye (the station that alone saw the pipe).
std::vector<Lasso> sharedLassos(const std::vector<Lasso>& all)
{
    std::vector<Lasso> chosen = fitsweeps::sharedLassos(
        all, [](const Lasso& l) { return l.shape == 0 && length(l.eye - eyes[0]) > 1.0; }, 1, false);
    std::vector<Lasso> fromFar;
    for (const Lasso& l : all)
        if (l.shape == 0 && length(l.eye - eyes[0]) < 1.0)
            fromFar.push_back(l);
    std::mt19937 random(7);
    std::shuffle(fromFar.begin(), fromFar.end(), random);
    if (!fromFar.empty())
        chosen.push_back(fromFar.front());
    return chosen;
}

class SurfaceMetFirst : public fitsweeps::SweepProgram {
protected:
    void open(const Scene& scene, const scenescans::SweepGrid& grid = sweepGrid)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = 0.5;
        artefacts.beamNoise = 0.00005;
        const std::string report = fitsweeps::writeScene(
            QString::fromStdString(program.home.path()) + "/scene", grid, scene.stations, 0.001, "hall and room",
            [&scene](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); }, artefacts);
        ASSERT_FALSE(report.empty());
        // The far station's ranges reach beyond the scans' default far
        // clipping (25 m): the user sets it further, as for any far scan.
        gv->defaultRangeClippingFar = 60000;
        openScene(report, scene.stations.size());
    }

    // Fit Plane to Cloud: right within a degree of the partition and 5 mm
    // of its hall face at the lasso's centre; wrong else (the room's face
    // 0.1 m behind is wrong).
    Result fitPlane(const Lasso& l)
    {
        Result result;
        const GivenPlane plane = givenPlane();
        result.said = plane.said;
        if (!plane.given) {
            result.outcome = Outcome::Refused;
            return result;
        }
        const Vector3d normal = plane.normal;
        const double offset = plane.offset;
        result.outcome
            = std::fabs(normal.y) >= std::cos(M_PI / 180.0) && std::fabs(dot(normal, l.centre) - offset) <= 0.005
            ? Outcome::Right
            : Outcome::Wrong;
        return result;
    }
};

TEST_F(SurfaceMetFirst, TheSurfaceInFrontIsFittedHoweverSparselyItsStationSawIt)
{
    const Scene scene = hallAndRoom();
    open(scene);
    if (HasFatalFailure())
        return;
    // The default run takes a share of the lassos that tries each
    // behaviour at every subsampling; ORV_FIT_SWEEP=full draws them all.
    const bool full = fitsweeps::fullSweep();
    std::vector<Lasso> all;
    for (const Lasso& l : lassosOf(scene))
        if (middleSeesItsObject(scene, l))
            all.push_back(l);
    fitsweeps::Counts pipe, plane;
    for (const Lasso& l : full ? all : sharedLassos(all)) {
        ASSERT_TRUE(drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right));
        const bool onPipe = l.shape == 0;
        const int points = onPipe
            ? pointsOn([&](const Vector3d& p) { return fitsweeps::offSurface(surfaceOf(scene.shapes.front()), p); })
            : pointsOn([&](const Vector3d& p) { return std::fabs(p.y - scene.partitionY0); });
        const Result result = onPipe ? fitPipe(scene, 0, [](const Shape&) { return true; }) : fitPlane(l);
        const bool clear = points >= 30;
        const bool right = (onPipe ? pipe : plane).add(result, false, clear);
        if (!right || fitsweeps::everyLassoTold())
            std::printf("%s, %s, subsampling %d, eye (%.1f, %.1f, %.1f), %d of %zu points on it: %s: %s\n",
                onPipe ? "hall pipe" : "partition's hall face", fitsweeps::kindName(l.kind), l.step, l.eye.x, l.eye.y,
                l.eye.z, points, lastSelectedPoints.size(),
                result.outcome == Outcome::Right         ? "right"
                    : result.outcome == Outcome::Asked   ? (result.spreadHolds ? "asked" : "ASKED, SPREAD MISSES")
                    : result.outcome == Outcome::Refused ? "REFUSED"
                    : result.outcome == Outcome::Another ? "ANOTHER OBJECT"
                                                         : "WRONG",
                result.said.substr(0, 400).c_str());
    }
    std::fflush(stdout);
    if (full) {
        EXPECT_GT(plane.lassos, 6);
        EXPECT_GT(pipe.lassos, 20);
    } else {
        EXPECT_GE(plane.lassos, int(std::size(fitsweeps::sweepSteps)));
        EXPECT_GE(pipe.lassos, int(std::size(fitsweeps::sweepSteps)));
    }
    // Every plane given is the hall's face; every pipe the hall's pipe,
    // made right or asked with a spread that holds it. Only an outline that
    // holds too few of the object's points to be a clear one of it (drawn
    // at subsampling 16 over what the far station saw) may be refused.
    for (const fitsweeps::Counts* c : { &plane, &pipe }) {
        EXPECT_EQ(c->wrong, 0);
        EXPECT_EQ(c->another, 0);
        EXPECT_EQ(c->askedHeld, c->asked);
        EXPECT_EQ(c->clearRefused, 0);
        EXPECT_GT(c->clear, 0);
    }
}

// A narrow lasso drawn at subsampling 16 from by the far station over the
// hall's pipe takes none of the far station's points (the view draws every
// 16th point of each scan, and the far station saw the pipe sparsely): only
// the room's behind the partition. The outline still reads every scan shown
// where it sees the cloud's points: the far station's, which holds the
// hall's pipe, as well as the room's that gave the cloud its points. The
// scans at half the sweep's density, which is quicker to write.
TEST_F(SurfaceMetFirst, TheOutlineReadsAScanThatGaveTheCloudNoPoint)
{
    const Scene scene = hallAndRoom();
    open(scene, { sweepGrid.columns / 2, sweepGrid.rows / 2 });
    if (HasFatalFailure())
        return;
    const Shape& pipe = scene.shapes.front();
    const Vector3d eye = eyes[0], centre = pipe.point + pipe.axis * 1.8;
    Lasso l { 0, Kind::Narrow, 16, eye, centre, pipe.axis, unit(cross(pipe.axis, unit(centre - eye))), 0.5, 0.0, 0.0 };
    fitsweeps::lassoWidths(l.kind, pipe.radius, nullptr, 0.0, l.across, l.left, l.right);
    ASSERT_TRUE(drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right));
    ASSERT_FALSE(lastSelectedPoints.empty());
    const auto onPipe = [&pipe](const Vector3d& p) { return fitsweeps::offSurface(surfaceOf(pipe), p) < 0.008; };
    ASSERT_EQ(0, std::count_if(lastSelectedPoints.begin(), lastSelectedPoints.end(), onPipe))
        << "the lasso took a point of the far station's";
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(cloud, nullptr);
    const Vector3d origin = lastSelectedPoints.front();
    const CloudOutline outline = view->cloudOutline(*cloud, origin);
    ASSERT_TRUE(outline.scanPoints);
    const Vector3d far = scene.stations.front().position - origin;
    EXPECT_TRUE(std::any_of(outline.stations.begin(), outline.stations.end(),
        [&far](const Vector3d& s) { return length(s - far) < 0.01; }))
        << "the far station is among the outline's";
    const Vector3d reach(0.6, 0.6, 0.6);
    const std::vector<Vector3d> about = outline.scanPoints(centre - reach - origin, centre + reach - origin);
    const auto held = std::count_if(about.begin(), about.end(), [&](const Vector3d& p) { return onPipe(p + origin); });
    EXPECT_GT(held, 30) << "points of the hall's pipe read about the outline, of " << about.size();
}

// The hall and the room seen the other way round: a station in the hall
// 3.4 m before the hall's pipe saw it densely, one far down the room
// (26.5 m off, in line with the eye and the pipe) saw the partition's far
// side and the room's pipe sparsely. The room reaches beyond the scans'
// range and is high and wide, so that nothing else of the room's station
// lies in the lasso as the eye sees it. A narrow lasso drawn at
// subsampling 8 from by the hall's station over the hall's pipe takes the
// hall station's points of it and none of the room's station (the view
// draws every 8th row and column). The room's station, shown, sees the
// room's pipe and the partition's far side where it would see the cloud's
// points, behind the pipe the lasso took as the eye sees it: the outline
// reads none of it (it was read, which put them among the points about the
// outline's middle).
TEST_F(SurfaceMetFirst, TheOutlineReadsNoScanOfWhatLiesBehindTheCloud)
{
    Scene scene = hallAndRoom();
    scene.low = Vector3d(-40, -8, 0);
    scene.high = Vector3d(40, 200, 40);
    scene.stations = { { "Hall near", Vector3d(), Vector3d(1.5, -4.0, 1.4), 13611 },
        { "Room far", Vector3d(), Vector3d(4.3, 26.6, 2.4), 13612 } };
    open(scene);
    if (HasFatalFailure())
        return;
    const Shape& pipe = scene.shapes.front();
    const Vector3d eye(1.5, -4.2, 1.5), centre = pipe.point + pipe.axis * 1.8;
    Lasso l { 0, Kind::Narrow, 8, eye, centre, pipe.axis, unit(cross(pipe.axis, unit(centre - eye))), 0.15, 0.0, 0.0 };
    fitsweeps::lassoWidths(l.kind, pipe.radius, nullptr, 0.0, l.across, l.left, l.right);
    ASSERT_TRUE(drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right));
    ASSERT_FALSE(lastSelectedPoints.empty());
    ASSERT_TRUE(std::all_of(lastSelectedPoints.begin(), lastSelectedPoints.end(),
        [&scene](const Vector3d& p) { return p.y < scene.partitionY0; }))
        << "the lasso took a point of the room's station, of " << lastSelectedPoints.size();
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(cloud, nullptr);
    const Vector3d origin = lastSelectedPoints.front();
    const CloudOutline outline = view->cloudOutline(*cloud, origin);
    ASSERT_TRUE(outline.scanPoints);
    const Vector3d room = scene.stations[1].position - origin;
    EXPECT_TRUE(std::none_of(outline.stations.begin(), outline.stations.end(),
        [&room](const Vector3d& at) { return length(at - room) < 0.01; }))
        << "the room's station is among the outline's";
    // About the middle, and back to the room's pipe.
    const Vector3d reach(0.6, 0.6, 0.6), beyond(0.6, 2.5, 0.6);
    const std::vector<Vector3d> about = outline.scanPoints(centre - reach - origin, centre + beyond - origin);
    EXPECT_GT(about.size(), 30u) << "the hall's pipe read about the outline";
    EXPECT_EQ(0, std::count_if(about.begin(), about.end(),
                     [&](const Vector3d& p) { return p.y + origin.y > scene.partitionY1 - 0.02; }))
        << "points behind the partition read about the outline, of " << about.size();
}

// The same with the partition a sheet 5 mm thick (cladding): the room's
// station sees its far side within the range noise allowed of its near
// side, which the lasso took about the hall's pipe. That far side faces
// the room's station, away from the eye: the outline reads neither it nor
// the room's pipe behind it.
TEST_F(SurfaceMetFirst, TheOutlineReadsNoScanOfWhatLiesBehindAThinSheet)
{
    Scene scene = hallAndRoom();
    scene.low = Vector3d(-40, -8, 0);
    scene.high = Vector3d(40, 200, 40);
    scene.partitionY1 = scene.partitionY0 + 0.005;
    scene.stations = { { "Hall near", Vector3d(), Vector3d(1.5, -4.0, 1.4), 13621 },
        { "Room far", Vector3d(), Vector3d(4.3, 26.6, 2.4), 13622 } };
    open(scene);
    if (HasFatalFailure())
        return;
    const Shape& pipe = scene.shapes.front();
    const Vector3d eye(1.5, -4.2, 1.5), centre = pipe.point + pipe.axis * 1.8;
    Lasso l { 0, Kind::Narrow, 8, eye, centre, pipe.axis, unit(cross(pipe.axis, unit(centre - eye))), 0.15, 0.0, 0.0 };
    fitsweeps::lassoWidths(l.kind, pipe.radius, nullptr, 0.0, l.across, l.left, l.right);
    ASSERT_TRUE(drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right));
    ASSERT_FALSE(lastSelectedPoints.empty());
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(cloud, nullptr);
    const Vector3d origin = lastSelectedPoints.front();
    const CloudOutline outline = view->cloudOutline(*cloud, origin);
    ASSERT_TRUE(outline.scanPoints);
    const Vector3d room = scene.stations[1].position - origin;
    EXPECT_TRUE(std::none_of(outline.stations.begin(), outline.stations.end(),
        [&room](const Vector3d& at) { return length(at - room) < 0.01; }))
        << "the room's station is among the outline's";
    const Shape& roomPipe = scene.shapes[1];
    const Vector3d reach(0.6, 0.6, 0.6), beyond(0.6, 2.5, 0.6);
    const std::vector<Vector3d> about = outline.scanPoints(centre - reach - origin, centre + beyond - origin);
    EXPECT_GT(about.size(), 30u) << "the hall's pipe read about the outline";
    EXPECT_EQ(0, std::count_if(about.begin(), about.end(), [&](const Vector3d& p) {
        return fitsweeps::offSurface(surfaceOf(roomPipe), p + origin) < 0.01;
    })) << "points of the room's pipe read about the outline, of " << about.size();
}

} // namespace surfacemetfirst
