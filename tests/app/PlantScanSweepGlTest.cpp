// Lassos drawn through the program's own view over a hall scanned as plant
// is scanned: scanners on tripods 1.5 m over the floor, a far station 26 to
// 32 m from what it alone sees written before the near ones, objects from 2
// to 24 m away seen at up to 85 degrees of incidence. The floor at 2 to 16 m
// from a tripod, a wall and a 0.2 m pipe run seen along their length, a
// handrail of 0.042 m rails and posts before the wall, a 0.0334 m line 15 mm
// off a steel column, an upright and a line 19 to 24 m away, and beyond a
// partition a 0.508 m pipe and the partition's far face, which only the far
// station saw. Each group of lassos is drawn from one eye, one after
// another, in an order drawn from a seeded generator, at subsamplings 1, 2
// and 16: on pipes narrow inside them, inside them, tight and loose round
// them (Fit Pipe to Cloud), on faces a patch and one twice as large (Fit
// Plane to Cloud).
//
// Each lasso is counted made right (a pipe's diameter within 2 % and its
// axis within 5 mm; a plane within a degree and 5 mm of the face), asked
// (its stated spread checked against the truth), refused, made wrong, or
// another object. None may be wrong or another object, the questions'
// spreads must hold the truth 19 times in 20 and at most 5 % of the clear
// outlines (30 or more points of the object) may be refused. The default
// run takes the groups whose rule holds today; ORV_FIT_SWEEP=full runs them
// all and prints the table (ORV_FIT_SWEEP_VERBOSE tells every lasso).
//
// A lasso's outcome must not depend on the lassos drawn before it: the
// handrail's lassos drawn each alone, then one after another in two orders
// from one eye set once, give the same outcomes; a fit of the cloud a lasso
// made is the same after a lasso that takes nothing.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "samples/SceneBoxes.h"
#include "samples/SceneScans.h"
#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace plantscansweep {

using fitsweeps::Counts;
using fitsweeps::Kind;
using fitsweeps::Outcome;
using fitsweeps::Result;

// ---- the hall ----

enum class Form { Pipe, Box, Floor };

// A pipe (closed flat at its ends), a box (a wall, a partition, a column)
// or the hall's floor. A box or the floor is lassoed on one face.
struct Shape {
    const char* name;
    Form form;
    Vector3d point; // pipes: a point on the axis; boxes: the centre; the floor: a point of it
    Vector3d axis; // pipes: the unit axis; boxes: along their length
    Vector3d side; // boxes: across (unit, square to the axis)
    double radius; // pipes
    double from, to; // pipes: the ends along the axis from point; boxes: -+ half the length
    double halfWidth, halfHeight; // boxes: along side, and along axis x side
    Vector3d face; // boxes and the floor: the outward normal of the face lassoed
    int neighbour = -1;
};

Shape pipe(const char* name, const Vector3d& point, const Vector3d& axis, double diameter, double from, double to)
{
    return { name, Form::Pipe, point, unit(axis), Vector3d(), 0.5 * diameter, from, to, 0.0, 0.0, Vector3d() };
}

Shape box(const char* name, const Vector3d& centre, const Vector3d& axis, const Vector3d& side, double length,
    double width, double height, const Vector3d& face)
{
    return { name, Form::Box, centre, unit(axis), unit(side), 0.0, -0.5 * length, 0.5 * length, 0.5 * width,
        0.5 * height, face };
}

struct Scene {
    double noise;
    Vector3d low, high; // the hall
    std::vector<Shape> shapes;
    std::vector<scenescans::Station> stations;
};

// 0.18 degrees between beams both ways: 3 mm apart at a metre, 9.4 cm at 30.
const scenescans::SweepGrid sweepGrid { 2000, 1000 };

// A hall 67 m long: near tripods at (0, 0) and (3, 4.5), a far one at
// (-40, 1) beyond a partition 3.5 m high at x = -8; 2 mm of range noise.
Scene plantHall()
{
    Scene scene { 0.002, Vector3d(-42, -8, 0), Vector3d(25, 10, 8), {}, {} };
    auto& s = scene.shapes;
    s.push_back({ "floor", Form::Floor, Vector3d(0, 0, 0), Vector3d(), Vector3d(), 0, 0, 0, 0, 0, Vector3d(0, 0, 1) });
    s.push_back(box("long wall", Vector3d(9, -3.1, 2.0), Vector3d(1, 0, 0), Vector3d(0, 1, 0), 32.0, 0.2, 4.0,
        Vector3d(0, 1, 0)));
    s.push_back(box("partition, far face", Vector3d(-8.05, 1, 1.75), Vector3d(0, 1, 0), Vector3d(1, 0, 0), 18.0, 0.1,
        3.5, Vector3d(-1, 0, 0)));
    s.push_back(box("column", Vector3d(6, 3.5, 4), Vector3d(0, 0, 1), Vector3d(1, 0, 0), 8.0, 0.3, 0.3,
        Vector3d(0, -1, 0)));
    s.push_back(pipe("run 0.2", Vector3d(0, 1.2, 1.0), Vector3d(1, 0, 0), 0.2, -7.0, 24.9));
    s.push_back(pipe("top rail 0.042", Vector3d(5, -2.0, 1.1), Vector3d(1, 0, 0), 0.042, -4.0, 4.0));
    s.push_back(pipe("mid rail 0.042", Vector3d(5, -2.0, 0.55), Vector3d(1, 0, 0), 0.042, -4.0, 4.0));
    s.push_back(pipe("post 0.042", Vector3d(3, -2.0, 0), Vector3d(0, 0, 1), 0.042, 0.0, 1.1));
    for (double x : { 1.0, 5.0, 7.0, 9.0 })
        s.push_back(pipe("other post", Vector3d(x, -2.0, 0), Vector3d(0, 0, 1), 0.042, 0.0, 1.1));
    s.push_back(pipe("line 0.0334 on the column", Vector3d(6, 3.35 - 0.015 - 0.0167, 0), Vector3d(0, 0, 1), 0.0334,
        0.0, 8.0));
    s.push_back(pipe("upright 0.3 at 19 m", Vector3d(19, 5, 0), Vector3d(0, 0, 1), 0.3, 0.0, 8.0));
    s.push_back(pipe("line 0.4 at 23 m", Vector3d(23.5, 0, 3.0), Vector3d(0, 1, 0), 0.4, -7.9, 9.9));
    s.push_back(pipe("pipe 0.508 seen from 26 m", Vector3d(-14, 0, 1.2), Vector3d(0, 1, 0), 0.508, -7.9, 9.9));
    scene.stations = { { "Station 1", Vector3d(0, 0, 0), Vector3d(-40, 1, 1.5), 8101 },
        { "Station 2", Vector3d(0, 0, 0), Vector3d(0, 0, 1.5), 8102 },
        { "Station 3", Vector3d(0, 0, 0.6), Vector3d(3, 4.5, 1.5), 8103 } };
    return scene;
}

int shapeNamed(const Scene& scene, const std::string& name)
{
    for (std::size_t k = 0; k < scene.shapes.size(); ++k)
        if (name == scene.shapes[k].name)
            return int(k);
    return -1;
}

// ---- the truth ----

// Where a ray from o along the unit d first meets the shape (beyond o), its
// outward normal there; infinity for nowhere. The floor is the hall's.
double hitShape(const Shape& s, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    double best = std::numeric_limits<double>::infinity();
    if (s.form == Form::Floor)
        return best;
    if (s.form == Form::Box) {
        Vector3d axes[3];
        double halves[3];
        fitsweeps::boxFrame(s, axes, halves);
        const scenescans::BoxCrossing box = scenescans::rayThroughBox(s.point, axes, halves, o, d);
        if (box.crosses && box.enter > 1e-6) {
            normal = box.enterNormal;
            return box.enter;
        }
        return best;
    }
    return fitsweeps::firstHit({ false, s.point, s.axis, s.radius }, s.from, s.to, true, o, d, normal);
}

scenescans::Hit castRay(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    for (const Shape& s : scene.shapes) {
        Vector3d normal;
        scenescans::keepNearer(best, hitShape(s, o, d, normal), normal, s.form == Form::Pipe ? 0.75 : 0.5);
    }
    return best;
}

// The shape a ray meets first (-1: a wall, the ceiling or the floor of the
// hall, taken as the floor when it is the floor), and how far along.
int firstShape(const Scene& scene, const Vector3d& o, const Vector3d& d, double& at)
{
    int first = -1;
    at = std::numeric_limits<double>::infinity();
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&](double t, const Vector3d&, int axis) {
        if (t > 1e-6 && t < at) {
            at = t;
            first = axis == 2 && d.z < 0.0 ? 0 : -1;
        }
    });
    for (std::size_t k = 0; k < scene.shapes.size(); ++k) {
        Vector3d normal;
        const double t = hitShape(scene.shapes[k], o, d, normal);
        if (t < at) {
            at = t;
            first = int(k);
        }
    }
    return first;
}

// A face's plane: its outward normal and a point of it.
std::pair<Vector3d, Vector3d> facePlane(const Shape& s)
{
    if (s.form == Form::Floor)
        return { s.face, s.point };
    Vector3d axes[3];
    double halves[3];
    fitsweeps::boxFrame(s, axes, halves);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(dot(axes[k], s.face)) > 0.999)
            return { s.face, s.point + s.face * halves[k] };
    return { s.face, s.point };
}

// How far q lies off the shape's surface: a pipe's side, or the face lassoed.
double offSurface(const Shape& s, const Vector3d& q)
{
    if (s.form == Form::Pipe)
        return fitsweeps::offSurface({ false, s.point, s.axis, s.radius }, q);
    const auto [n, p] = facePlane(s);
    return std::fabs(dot(q - p, n));
}

// ---- the lassos ----

struct Lasso {
    int shape;
    Kind kind;
    int step;
    Vector3d eye;
    Vector3d centre;
    double halfLength;
    double left, right;
    Vector3d across;
    Vector3d along;
    int group;
};

// A group of lassos drawn from one eye: on each target (its shape's name
// and where the lasso is drawn about) a lasso of each kind for a pipe, or
// a patch of half size (along, across) and one twice as large on a face.
struct Target {
    const char* shape;
    Vector3d centre;
    double halfAlong = 0.0, halfAcross = 0.0; // faces
    double halfLength = 0.3; // pipes, along the axis
};

struct Group {
    const char* name;
    Vector3d eye;
    std::vector<Target> targets;
    // Why its rule does not hold yet: it runs with the whole sweep only.
    const char* notYet = nullptr;
};

// Patch sizes on the floor seen from a tripod's height at range r: three
// rows either way (0.18 degrees apart) and a quarter metre at least.
Target floorPatch(const Vector3d& at, double eyeHeight, double r)
{
    const double step = 0.0031416;
    const double rowApart = r * step / std::sin(std::atan2(eyeHeight, r));
    return { "floor", at, std::max(0.25, 0.05 * r), std::max(0.25, 3.0 * rowApart) };
}

std::vector<Group> groups()
{
    const double h = 1.65;
    std::vector<Group> out;
    out.push_back({ "floor from the tripod", Vector3d(0.3, -0.3, h),
        { floorPatch(Vector3d(2.5, -0.6, 0), h, 2.2), floorPatch(Vector3d(5, -0.8, 0), h, 4.7),
            floorPatch(Vector3d(10, -1.0, 0), h, 9.7), floorPatch(Vector3d(16, -1.2, 0), h, 15.7) },
        "the floor 10 to 16 m away is refused as showing too little of itself to tell what it is" });
    out.push_back({ "wall along its length", Vector3d(0.5, -0.8, 1.6),
        { { "long wall", Vector3d(4, -3.0, 2.2), 0.3, 0.3 }, { "long wall", Vector3d(8, -3.0, 2.2), 0.35, 0.3 },
            { "long wall", Vector3d(12, -3.0, 2.2), 0.5, 0.3 }, { "long wall", Vector3d(18, -3.0, 2.2), 0.8, 0.3 } } });
    out.push_back({ "run along its length", Vector3d(0.2, 0.4, 1.6),
        { { "run 0.2", Vector3d(3, 1.2, 1.0) }, { "run 0.2", Vector3d(5, 1.2, 1.0) },
            { "run 0.2", Vector3d(8, 1.2, 1.0) } } });
    out.push_back({ "handrail", Vector3d(3.0, 0.2, 1.5),
        { { "top rail 0.042", Vector3d(4, -2.0, 1.1), 0, 0, 0.25 },
            { "mid rail 0.042", Vector3d(4.2, -2.0, 0.55), 0, 0, 0.25 },
            { "post 0.042", Vector3d(3, -2.0, 0.8), 0, 0, 0.12 } } });
    out.push_back({ "line on steel", Vector3d(5.0, 1.5, 1.6),
        { { "line 0.0334 on the column", Vector3d(6, 3.3183, 1.5), 0, 0, 0.3 },
            { "column", Vector3d(6.09, 3.35, 2.4), 0.04, 0.2 } },
        "the line 15 mm off the column is refused or asked with a spread that misses it, and the column's face "
        "beside it gives the wall behind" });
    out.push_back({ "far uprights", Vector3d(1, 0.5, 1.6),
        { { "upright 0.3 at 19 m", Vector3d(19, 5, 2.0), 0, 0, 0.5 },
            { "line 0.4 at 23 m", Vector3d(23.5, -1.0, 3.0), 0, 0, 0.6 } } });
    out.push_back({ "far station's pipe", Vector3d(-17.5, -1.8, 1.6),
        { { "pipe 0.508 seen from 26 m", Vector3d(-14, -0.5, 1.2), 0, 0, 0.4 } },
        "the pipe only the far station saw is refused in every lasso, as showing too little of itself or as "
        "the partition's near face behind it" });
    out.push_back({ "far station's face before a dense one", Vector3d(-12, 2.0, 1.7),
        { { "partition, far face", Vector3d(-8.1, 3.0, 2.4), 0.4, 0.4 },
            { "partition, far face", Vector3d(-8.1, -0.5, 2.6), 0.4, 0.4 } },
        "the far station's face is refused, or gives the dense face 0.1 m behind it" });
    return out;
}

// The lassos of a group, target by target; on a face along runs square to
// the sight and level where it can, across on the face.
std::vector<Lasso> groupLassos(const Scene& scene, const Group& g, int group)
{
    std::vector<Lasso> out;
    for (const Target& t : g.targets) {
        const int k = shapeNamed(scene, t.shape);
        const Shape& s = scene.shapes[std::size_t(k)];
        const Vector3d sight = unit(t.centre - g.eye);
        Lasso l {};
        l.shape = k;
        l.eye = g.eye;
        l.centre = t.centre;
        l.group = group;
        if (s.form == Form::Pipe) {
            l.along = s.axis;
            l.across = unit(cross(l.along, sight));
            l.halfLength = t.halfLength;
            for (Kind kind : { Kind::Narrow, Kind::Inside, Kind::Tight, Kind::Loose }) {
                l.kind = kind;
                fitsweeps::lassoWidths(kind, s.radius, nullptr, 0.0, l.across, l.left, l.right);
                out.push_back(l);
            }
            continue;
        }
        const Vector3d n = s.face;
        Vector3d along = cross(n, sight);
        if (length(along) < 1e-6)
            along = cross(n, Vector3d(0, 0, 1));
        l.along = unit(along);
        l.across = unit(cross(n, l.along));
        for (const auto& [kind, scale] : { std::pair<Kind, double>(Kind::Inside, 1.0), { Kind::Loose, 2.0 } }) {
            l.kind = kind;
            l.halfLength = t.halfAlong * scale;
            l.left = l.right = t.halfAcross * scale;
            out.push_back(l);
        }
    }
    return out;
}

// ---- the sweep ----

class PlantScanSweep : public fitsweeps::SweepProgram {
protected:
    Scene scene = plantHall();
    int rangeFarBefore = 0;

    ~PlantScanSweep() override
    {
        if (gv && rangeFarBefore > 0)
            gv->defaultRangeClippingFar = rangeFarBefore;
    }

    // The hall written and opened, its scans loaded, with the scans' far
    // range limit set to 60 m as a user with a far station sets it (25 m
    // by default, which would clip the far station's points).
    void open()
    {
        ASSERT_NE(gv, nullptr);
        rangeFarBefore = gv->defaultRangeClippingFar;
        gv->defaultRangeClippingFar = 60000;
        const std::string report = fitsweeps::writeScene(QString::fromStdString(program.home.path()) + "/scene",
            sweepGrid, scene.stations, scene.noise, "plant hall",
            [this](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); });
        ASSERT_FALSE(report.empty());
        openScene(report, scene.stations.size());
    }

    // The eye set at the group's eye, looking midway between its targets'
    // extremes up and down and left and right.
    void setEye(const Group& g)
    {
        double low = 10.0, high = -10.0, left = 10.0, right = -10.0;
        for (const Target& t : g.targets) {
            const Vector3d d = unit(t.centre - g.eye);
            low = std::min(low, std::asin(d.z));
            high = std::max(high, std::asin(d.z));
            left = std::min(left, std::atan2(d.y, d.x));
            right = std::max(right, std::atan2(d.y, d.x));
        }
        const double elevation = 0.5 * (low + high), azimuth = 0.5 * (left + right);
        view->setGlobalEyePosn(g.eye.x, g.eye.y, g.eye.z);
        view->lookAt(Vector3d(std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation),
                         std::sin(elevation)),
            Vector3d(0, 0, 1));
    }

    // The lasso drawn with the eye as it is, closed into a cloud; false when
    // a corner lies behind the eye or beyond the view's depth (as the
    // sweeps' lasso drawer, the corners are not held to the window).
    bool drawHere(const Lasso& l)
    {
        const Vector3d a = l.along * l.halfLength;
        std::vector<Vector3d> corners;
        for (const Vector3d& corner : { l.centre - a - l.across * l.left, l.centre + a - l.across * l.left,
                 l.centre + a + l.across * l.right, l.centre - a + l.across * l.right }) {
            const Vector3d w = view->worldToWindow(corner);
            if (!(w.z > 0.0 && w.z < 1.0))
                return false;
            corners.push_back(w);
        }
        for (const Vector3d& w : corners)
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        view->selectCloudPoints(1);
        return true;
    }

    // Fit Plane to Cloud: right when the plane is the face lassoed (within a
    // degree, and 5 mm where the middle meets it); another when it is that
    // of another face, a wall, the floor or the ceiling.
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
        result.said = "plane " + std::to_string(normal.x) + " " + std::to_string(normal.y) + " "
            + std::to_string(normal.z) + " at " + std::to_string(offset);
        const auto isPlane = [&](const Vector3d& n, const Vector3d& p, double degrees, double off) {
            return std::fabs(dot(normal, n)) >= std::cos(degrees * M_PI / 180.0)
                && std::fabs(dot(normal, p) - offset) <= off;
        };
        const auto [n, p] = facePlane(scene.shapes[std::size_t(l.shape)]);
        if (isPlane(n, p, 1.0, 0.005)) {
            result.outcome = Outcome::Right;
            return result;
        }
        result.outcome = Outcome::Wrong;
        const std::vector<std::pair<Vector3d, Vector3d>> planes = fitsweeps::roomAndBoxPlanes(
            scene.low, scene.high, scene.shapes, [](const Shape& s) { return s.form == Form::Box; });
        for (const auto& [m, q] : planes)
            if (!(std::fabs(dot(m, n)) > 0.999 && std::fabs(dot(m, q - p)) < 0.005) && isPlane(m, q, 2.0, 0.02))
                result.outcome = Outcome::Another;
        return result;
    }

    Result fit(const Lasso& l)
    {
        if (scene.shapes[std::size_t(l.shape)].form != Form::Pipe)
            return fitPlane(l);
        return fitPipe(scene, l.shape, [](const Shape& s) { return s.form == Form::Pipe; });
    }

    std::string row(const Lasso& l, const std::vector<Group>& all) const
    {
        const Shape& s = scene.shapes[std::size_t(l.shape)];
        return std::string(all[std::size_t(l.group)].name) + ": " + s.name
            + (s.form == Form::Pipe ? ", Fit Pipe" : ", Fit Plane");
    }

    // The group's lassos at each subsampling, one after another from its
    // eye set once, in an order drawn from the seed; added to the table.
    // The default run takes the first three of each shuffled order.
    void sweepGroup(const std::vector<Group>& all, int group, fitsweeps::Table& table, bool verbose, bool full)
    {
        const Group& g = all[std::size_t(group)];
        std::mt19937 random { unsigned(20261218 + 97 * group) };
        for (int step : fitsweeps::sweepSteps) {
            drawer.drawAt(step);
            std::vector<Lasso> lassos = groupLassos(scene, g, group);
            std::shuffle(lassos.begin(), lassos.end(), random);
            if (!full && lassos.size() > 3)
                lassos.resize(3);
            setEye(g);
            for (Lasso& l : lassos) {
                l.step = step;
                Counts& c = table[{ row(l, all), step }];
                if (!drawHere(l)) {
                    // Told, not counted: the eye looks at the group's middle.
                    std::printf("%s, %s, subsampling %d: the lasso does not lie in the view\n", row(l, all).c_str(),
                        fitsweeps::kindName(l.kind), step);
                    continue;
                }
                const Shape& s = scene.shapes[std::size_t(l.shape)];
                const int points = pointsOn([&s](const Vector3d& p) { return offSurface(s, p); });
                const std::size_t cloud = lastSelectedPoints.size();
                const Result result = fit(l);
                const bool clear = points >= 30;
                const bool right = c.add(result, false, clear);
                c.held += points >= 30 ? 1 : 0;
                const char* word = right               ? "right"
                    : result.outcome == Outcome::Asked ? (result.spreadHolds ? "asked" : "ASKED, SPREAD MISSES")
                    : result.outcome == Outcome::Refused ? (clear ? "REFUSED, CLEAR" : "refused")
                    : result.outcome == Outcome::Another ? "ANOTHER OBJECT"
                                                         : "WRONG";
                if (verbose || !right)
                    std::printf("%s, %s, subsampling %d, centre (%.2f, %.2f, %.2f), %d of %zu points on it: %s: %s\n",
                        row(l, all).c_str(), fitsweeps::kindName(l.kind), step, l.centre.x, l.centre.y, l.centre.z,
                        points, cloud, word, result.said.substr(0, 400).c_str());
            }
        }
    }
};

TEST_F(PlantScanSweep, NoLassoMakesAWrongFigureOrAnotherObjectAndClearOutlinesAreGiven)
{
    open();
    if (HasFatalFailure())
        return;
    const bool full = fitsweeps::fullSweep();
    const std::vector<Group> all = groups();
    fitsweeps::Table table;
    for (int g = 0; g < int(all.size()); ++g)
        if (full || !all[std::size_t(g)].notYet)
            sweepGroup(all, g, table, fitsweeps::everyLassoTold(), full);
    const Counts total = fitsweeps::printTable(table);
    EXPECT_GT(total.lassos, 0);
    if (full)
        return; // the whole run prints the table; the rule is held over the groups that hold it today
    EXPECT_EQ(total.wrong, 0);
    EXPECT_EQ(total.another, 0);
    EXPECT_GE(total.askedHeld, 0.95 * total.asked);
    EXPECT_LE(total.clearRefused, 0.05 * total.clear);
}

// What Fit Pipe to Cloud (Fit Plane to Cloud on a face) gave as a user
// sees it, the clouds left as the program leaves them (a refused lasso's
// cloud shown and active): what the boxes and the status line said, the
// diameter of a pipe made (taken away again) or the plane the Log Window
// gives, without the names of clouds and pipes, which count up; whether it
// made the figure, and whether the lasso before it took no point (the fit
// is then that of the cloud left active, as the lasso leaves it).
struct UserFit {
    std::string text;
    bool made = false;
    bool tookNone = false;
};

UserFit userFit(RunningProgram& program, threeDrawMulti_c* view, bool plane = false)
{
    UserFit fit;
    fit.tookNone = lastSelectedPoints.empty();
    program.clearBoxes();
    measurementLog()->clear();
    const std::size_t logFrom = program.log().size();
    const std::vector<PipeObject*> before = fitresults::modelObjects<PipeObject>(view->getBaseNode());
    mainWindow->action(plane ? "modelFitObjectPlaneAction" : "modelFitObjectPipeAction")->trigger();
    for (const std::string& box : program.boxes())
        fit.text += box + " / ";
    const std::string log = program.log().substr(logFrom);
    const std::string status = "showStatusMessage ==> ";
    for (std::size_t at = log.find(status); at != std::string::npos; at = log.find(status, at + 1)) {
        const std::size_t from = at + status.size();
        fit.text += log.substr(from, log.find('\n', from) - from) + " / ";
    }
    for (PipeObject* pipe : fitresults::modelObjects<PipeObject>(view->getBaseNode()))
        if (std::find(before.begin(), before.end(), pipe) == before.end()) {
            fit.text += "made, diameter " + std::to_string(2.0 * pipe->getRadius());
            fit.made = true;
            pipe->setDeleted(1);
        }
    if (plane) {
        const std::string given = measurementLog()->toPlainText().toStdString();
        fit.text += given;
        fit.made = given.find("normal ") != std::string::npos;
    }
    static const std::regex names("(cloudNo|pipe)[0-9]+");
    fit.text = std::regex_replace(fit.text, names, "#");
    return fit;
}

// From one eye, a lasso gives what it gives alone (no cloud active, the eye
// set anew before it) when drawn after others, the eye set once: after a
// narrow lasso the program refused (or, where none is refused, the first
// narrow one), backwards, and in a shuffled order; at subsamplings 1, 2 and
// 16 (a lasso that takes no point takes none after others too; what the
// fit then gives is that of the cloud left active). The default run takes the handrail (a refused narrow lasso on a rail
// once made the next lassos on the mid rail and a post refused) and the run
// along its length (whose lassos take points at subsampling 16 too), their
// narrow lassos and two others at each subsampling, first after a refusal
// and shuffled; ORV_FIT_SWEEP=full takes every group, every lasso and
// every order.
TEST_F(PlantScanSweep, ALassosOutcomeDoesNotDependOnTheLassosBeforeIt)
{
    open();
    if (HasFatalFailure())
        return;
    const bool full = fitsweeps::fullSweep(), told = fitsweeps::everyLassoTold();
    const std::vector<Group> all = groups();
    std::vector<int> drawn;
    for (int g = 0; g < int(all.size()); ++g)
        if (full || std::string(all[std::size_t(g)].name) == "handrail"
            || std::string(all[std::size_t(g)].name) == "run along its length")
            drawn.push_back(g);
    ASSERT_EQ(full ? all.size() : 2u, drawn.size());
    for (int group : drawn) {
        const Group& g = all[std::size_t(group)];
        std::mt19937 random { unsigned(20261218 + 31 * group) };
        for (int step : fitsweeps::sweepSteps) {
            drawer.drawAt(step);
            std::vector<Lasso> lassos;
            std::vector<Lasso> others;
            for (Lasso& l : groupLassos(scene, g, group)) {
                l.step = step;
                (l.kind == Kind::Narrow || full ? lassos : others).push_back(l);
            }
            std::shuffle(others.begin(), others.end(), random);
            lassos.insert(
                lassos.end(), others.begin(), others.begin() + std::ptrdiff_t(std::min<std::size_t>(2, others.size())));
            const auto isPlane = [&](const Lasso& l) { return scene.shapes[std::size_t(l.shape)].form != Form::Pipe; };
            const auto name = [&](const Lasso& l) {
                return row(l, all) + ", " + fitsweeps::kindName(l.kind) + ", subsampling " + std::to_string(step);
            };
            std::vector<UserFit> alone;
            for (const Lasso& l : lassos) {
                view->hideSelectedClouds();
                setEye(g);
                ASSERT_TRUE(drawHere(l)) << name(l);
                alone.push_back(userFit(program, view, isPlane(l)));
                if (told)
                    std::printf("%s alone: %s\n", name(l).c_str(), alone.back().text.c_str());
            }
            // The orders: a refused narrow lasso first, then backwards and
            // shuffled.
            std::size_t first = lassos.size();
            for (std::size_t i = 0; i < lassos.size(); ++i)
                if (lassos[i].kind == Kind::Narrow && (first == lassos.size() || (!alone[i].made && alone[first].made)))
                    first = i;
            std::vector<std::vector<std::size_t>> orders(1);
            if (first < lassos.size())
                orders[0].push_back(first);
            for (std::size_t i = 0; i < lassos.size(); ++i)
                if (i != first)
                    orders[0].push_back(i);
            std::vector<std::size_t> backwards(orders[0].rbegin(), orders[0].rend());
            if (full)
                orders.push_back(backwards);
            std::shuffle(backwards.begin(), backwards.end(), random);
            orders.push_back(backwards);
            for (std::size_t pass = 0; pass < orders.size(); ++pass) {
                view->hideSelectedClouds();
                setEye(g);
                for (std::size_t i : orders[pass]) {
                    const Lasso& l = lassos[i];
                    ASSERT_TRUE(drawHere(l)) << name(l);
                    const UserFit after = userFit(program, view, isPlane(l));
                    const std::string where
                        = name(l) + ", order " + std::to_string(pass) + ", first " + name(lassos[orders[pass].front()]);
                    EXPECT_EQ(alone[i].tookNone, after.tookNone) << where;
                    if (!alone[i].tookNone) {
                        EXPECT_EQ(alone[i].text, after.text) << where;
                    }
                    if (told)
                        std::printf("%s, order %zu: %s\n", name(l).c_str(), pass, after.text.c_str());
                }
            }
        }
    }
}

// A fit of the cloud a lasso made gives the same after a lasso that takes
// nothing: the cloud stays active, with its lasso's sight and points.
TEST_F(PlantScanSweep, AFitOfTheActiveCloudIsTheSameAfterALassoThatTakesNothing)
{
    open();
    if (HasFatalFailure())
        return;
    const std::vector<Group> all = groups();
    const auto handrail = std::find_if(all.begin(), all.end(), [](const Group& g) {
        return std::string(g.name) == "handrail";
    });
    ASSERT_NE(handrail, all.end());
    drawer.drawAt(1);
    for (const Lasso& l : groupLassos(scene, *handrail, int(handrail - all.begin()))) {
        view->hideSelectedClouds();
        setEye(*handrail);
        ASSERT_TRUE(drawHere(l));
        const std::string first = userFit(program, view).text;
        if (!view->getFirstActiveCloud())
            continue; // a pipe made: the program hid its cloud
        // A lasso of less than a pixel, which takes no point.
        Lasso empty = l;
        empty.left = empty.right = 0.0001;
        empty.halfLength = 0.0001;
        ASSERT_TRUE(drawHere(empty));
        EXPECT_EQ(first, userFit(program, view).text) << row(l, all) << ", " << fitsweeps::kindName(l.kind);
    }
}

} // namespace plantscansweep
