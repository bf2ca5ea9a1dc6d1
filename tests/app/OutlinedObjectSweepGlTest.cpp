// Lassos drawn through the program's own view over the kinds of scene the
// other sweeps lack, written by the samples' scene writer
// (samples/SceneScans.h): the front face of a beam, a board and a column
// before walls, a pipe half hidden behind a beam, a pipe sloped 15 degrees
// up and 30 degrees in plan with pipes of its size crossing behind it, a
// pipe seen nearly end on, a rack of three equal pipes, conduits 2 cm off
// walls, a ball on a pipe, pipes ending in round caps and vessels to 3 m
// across. From eyes on the sides the scanners saw and on sides no scanner
// stood on, lassos narrow inside the object, inside it, tight round it,
// loose round it (taking what lies behind), half over it and across it and
// its neighbour, each with its middle on the object as the eye sees the
// scans' points, at subsamplings 1, 2 and 16.
//
// Each outline is fitted as a user would: a pipe with Fit Pipe to Cloud, a
// ball with Fit Sphere to Cloud, a face of a beam, board or column with Fit
// Plane to Cloud; a ball and a face with Fit Pipe to Cloud as well, which
// must make no pipe of them. Each is counted made right (a diameter within
// 2 % of the truth and the axis or centre within 5 mm; a plane within a
// degree of the face and 5 mm of it where the middle meets it), asked (the
// question answered Yes, its stated spread checked against the truth),
// refused, made wrong, or another object made: a surface of the scene
// other than the one the outline shows at its middle. None may be made
// wrong or be another object, the spreads the questions state must hold
// the truth 19 times in 20, and of the clear outlines (all but those across
// two objects, with 30 or more points of the object) at most 5 % may be
// refused.
//
// The lassos come from one seeded generator. The test run by default takes
// a seeded share of them that covers every object at every subsampling,
// with the cases users reported; ORV_FIT_SWEEP=full runs them all and
// prints the table per object and subsampling (ORV_FIT_SWEEP_VERBOSE tells
// every lasso). Each part of the sweep is a test of its own.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/scenetree/RotVkNode.h"
#include "samples/SceneBoxes.h"
#include "samples/SceneScans.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTextEdit>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace outlinedobjectsweep {

using fitresults::modelObjects;
using fitsweeps::Counts;
using fitsweeps::Kind;
using fitsweeps::Outcome;
using fitsweeps::Result;

constexpr double pi = 3.14159265358979323846;
double radians(double degrees) { return degrees * pi / 180.0; }

// ---- the scenes ----

enum class Form { Pipe, Ball, Box };

// A pipe (a cylinder closed flat at its ends, or by a half ball at its far
// end), a ball, or a box (a beam, a board, a column).
struct Shape {
    const char* name;
    Form form;
    Vector3d point; // pipes: a point on the axis; balls and boxes: the centre
    Vector3d axis; // pipes: the unit axis; boxes: along their length
    Vector3d side; // boxes: across (unit, square to the axis)
    double radius; // pipes and balls
    double from, to; // pipes: the ends along the axis from point; boxes: -+ half the length
    bool cap; // pipes: a half ball closes the far end (to)
    double halfWidth, halfHeight; // boxes: along side, and along axis x side
    // Lassos are drawn on it, their middles between these along its axis,
    // across it towards this neighbour (-1: none), from eyes no nearer its
    // axis than this angle (pipes).
    double lassoFrom, lassoTo;
    int neighbour;
    double endOnDegrees;
};

Shape pipe(const char* name, const Vector3d& point, const Vector3d& axis, double diameter, double from, double to,
    double lassoFrom, double lassoTo, int neighbour = -1)
{
    return { name, Form::Pipe, point, unit(axis), Vector3d(), 0.5 * diameter, from, to, false, 0.0, 0.0, lassoFrom,
        lassoTo, neighbour, 35.0 };
}

Shape capped(Shape s)
{
    s.cap = true;
    return s;
}

Shape endOn(Shape s, double degrees)
{
    s.endOnDegrees = degrees;
    return s;
}

Shape ball(const char* name, const Vector3d& centre, double diameter)
{
    return { name, Form::Ball, centre, Vector3d(), Vector3d(), 0.5 * diameter, 0.0, 0.0, false, 0.0, 0.0, 0.0, 0.0,
        -1, 0.0 };
}

// A box about centre: length along axis, width along side, height square
// to both.
Shape box(const char* name, const Vector3d& centre, const Vector3d& axis, const Vector3d& side, double length,
    double width, double height, double lassoFrom, double lassoTo)
{
    return { name, Form::Box, centre, unit(axis), unit(side), 0.0, -0.5 * length, 0.5 * length, false, 0.5 * width,
        0.5 * height, lassoFrom, lassoTo, -1, 0.0 };
}

struct Scene {
    const char* name;
    double noise; // the range noise of its scans, metres
    Vector3d low, high; // the room
    std::vector<Shape> shapes;
    std::vector<scenescans::Station> stations;
};

// 0.18 degrees between beams both ways.
const scenescans::SweepGrid sweepGrid { 2000, 1000 };

// A beam 0.2 m deep whose front face stands 2 m before the north wall, a
// board 0.5 m before it, a column, and a 0.1413 m pipe behind a lower beam
// that hides its lower half from the first station; 2 mm of range noise.
Scene beamsBeforeWalls()
{
    return { "beams and boards before walls", 0.002, Vector3d(-5, -4, -1.5), Vector3d(6, 6, 2.5),
        {
            box("beam", Vector3d(0, 4.1, 1.2), Vector3d(1, 0, 0), Vector3d(0, 1, 0), 6.0, 0.2, 0.3, -2.0, 2.0),
            box("board", Vector3d(-3.0, 5.45, 0.2), Vector3d(0, 0, 1), Vector3d(0, 1, 0), 1.2, 0.03, 0.9, -0.3,
                0.3),
            box("column", Vector3d(3.0, 3.2, 0.5), Vector3d(0, 0, 1), Vector3d(1, 0, 0), 4.0, 0.3, 0.3, -1.2, 1.5),
            box("low beam", Vector3d(0, 3.0, -0.4), Vector3d(1, 0, 0), Vector3d(0, 1, 0), 6.0, 0.2, 0.2, -2.0, 2.0),
            pipe("pipe behind the low beam", Vector3d(0, 3.4, -0.35), Vector3d(1, 0, 0), 0.1413, -4.9, 5.9, -2.0,
                2.0),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7301 },
            { "Station 2", Vector3d(0, 0, 0.5), Vector3d(-1.5, -2.0, 0.5), 7302 } } };
}

// A 0.2 m pipe sloped 15 degrees up and 30 degrees in plan, two pipes of
// its size crossing 3 m behind it as seen from the west and from the south,
// a 0.15 m pipe that the second station sees nearly end on and a steep
// 0.1 m one; 2 mm of range noise.
Scene crossingPipes()
{
    const Vector3d sloped(std::cos(radians(15)) * std::cos(radians(30)),
        std::cos(radians(15)) * std::sin(radians(30)), std::sin(radians(15)));
    const Vector3d steep(std::cos(radians(60)), 0.0, std::sin(radians(60)));
    return { "crossing and sloped pipes", 0.002, Vector3d(-5, -4, -1.5), Vector3d(7, 7, 3),
        {
            pipe("sloped 0.2", Vector3d(0, 2.5, 0.5), sloped, 0.2, -2.5, 2.5, -1.2, 1.2),
            pipe("crossing 0.2 east", Vector3d(3.0, 0, 0.6), Vector3d(0, 1, 0), 0.2, -3.9, 6.9, -1.0, 4.0),
            pipe("crossing 0.2 north", Vector3d(0, 5.5, 0.9), Vector3d(1, 0, 0), 0.2, -4.9, 6.9, -2.0, 2.0),
            endOn(pipe("end on 0.15", Vector3d(-2.5, 0.5, -0.6), Vector3d(-0.93, -0.37, 0.0), 0.15, -1.2, 2.2,
                      -0.6, 1.6),
                15.0),
            pipe("steep 0.1", Vector3d(-1.5, 4.0, 0.3), steep, 0.1, -1.8, 2.6, -0.8, 1.0),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7401 },
            { "Station 2", Vector3d(0, 0, 0.4), Vector3d(1.0, 1.5, 0.3), 7402 } } };
}

// A rack of three equal 0.1 m pipes 0.2 m apart, a 0.06 m conduit 2 cm off
// the west wall and a 0.033 m one 2 cm off the south wall, a 0.3 m ball
// resting on a 0.2 m pipe and a target ball; 1.5 mm of range noise.
Scene racksAndConduits()
{
    return { "racks, conduits and a ball on a pipe", 0.0015, Vector3d(-5, -2.5, -1.5), Vector3d(6, 6, 2.5),
        {
            pipe("rack 0.1 low", Vector3d(0, 4.0, 1.2), Vector3d(1, 0, 0), 0.1, -4.9, 5.9, -2.0, 2.0, 1),
            pipe("rack 0.1 middle", Vector3d(0, 4.0, 1.4), Vector3d(1, 0, 0), 0.1, -4.9, 5.9, -2.0, 2.0, 2),
            pipe("rack 0.1 high", Vector3d(0, 4.0, 1.6), Vector3d(1, 0, 0), 0.1, -4.9, 5.9, -2.0, 2.0, 1),
            pipe("conduit 0.06", Vector3d(-4.95, 0, 0.8), Vector3d(0, 1, 0), 0.06, -3.9, 5.9, -2.0, 3.0),
            pipe("conduit 0.033", Vector3d(0, -2.4635, 0.3), Vector3d(1, 0, 0), 0.033, -4.9, 5.9, -2.0, 3.0),
            pipe("pipe under the ball", Vector3d(2.5, 0, 0.0), Vector3d(0, 1, 0), 0.2, -3.9, 5.9, -1.0, 3.0),
            ball("ball on the pipe", Vector3d(2.5, 1.5, 0.25), 0.3),
            ball("target ball", Vector3d(-1.0, 4.5, 0.2), 0.15),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7501 },
            { "Station 2", Vector3d(0, 0, -0.5), Vector3d(0.5, 2.0, 0.3), 7502 } } };
}

// Vessels of 3 m, 2 m and 1.5 m across (the last lying down, its far end a
// round head), pipes of 0.2 m and 0.114 m ending in round caps; 2 mm of
// range noise.
Scene vesselsAndCaps()
{
    return { "vessels and capped pipes", 0.002, Vector3d(-6, -5, -1.5), Vector3d(8, 8, 4),
        {
            pipe("vessel 3.0", Vector3d(4.5, 4.5, 0), Vector3d(0, 0, 1), 3.0, -1.5, 4.0, -0.8, 2.5),
            pipe("vessel 2.0", Vector3d(-3.5, -2.5, 0), Vector3d(0, 0, 1), 2.0, -1.5, 4.0, -0.8, 2.5),
            capped(pipe("vessel 1.5 lying", Vector3d(-2.0, 5.0, 0.5), Vector3d(1, 0, 0), 1.5, -3.0, 1.5, -1.5, 1.0)),
            capped(pipe("capped 0.2", Vector3d(3.0, -1.0, 0.6), Vector3d(0, 1, 0), 0.2, -3.9, 1.2, -1.0, 1.1)),
            capped(pipe("capped 0.114", Vector3d(1.5, 2.0, 0), Vector3d(0, 0, 1), 0.114, -1.5, 1.4, -0.6, 1.35)),
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7601 },
            { "Station 2", Vector3d(0, 0, 0.5), Vector3d(-1.0, 2.0, 0.5), 7602 } } };
}

// ---- the truth ----

// Where a ray from o along the unit direction d crosses a surface of the
// shape: how far along it, and the surface's outward normal there.
struct Crossing {
    double t;
    Vector3d normal;
};

void sphereCrossings(const Vector3d& centre, double radius, const Vector3d& o, const Vector3d& d,
    std::vector<std::pair<double, Vector3d>>& out)
{
    const Vector3d w = o - centre;
    const double b = dot(w, d), c = dot(w, w) - radius * radius;
    const double disc = b * b - c;
    if (disc < 0.0)
        return;
    for (const double sign : { -1.0, 1.0 }) {
        const double t = -b + sign * std::sqrt(disc);
        out.emplace_back(t, unit(o + d * t - centre));
    }
}

// A box's three axes and half sizes.
std::vector<Crossing> crossingsOf(const Shape& s, const Vector3d& o, const Vector3d& d)
{
    std::vector<Crossing> out;
    if (s.form == Form::Ball) {
        std::vector<std::pair<double, Vector3d>> hits;
        sphereCrossings(s.point, s.radius, o, d, hits);
        for (const auto& [t, n] : hits)
            out.push_back({ t, n });
        return out;
    }
    if (s.form == Form::Box) {
        Vector3d axes[3];
        double halves[3];
        fitsweeps::boxFrame(s, axes, halves);
        const scenescans::BoxCrossing box = scenescans::rayThroughBox(s.point, axes, halves, o, d);
        if (box.crosses) {
            out.push_back({ box.enter, box.enterNormal });
            out.push_back({ box.leave, box.leaveNormal });
        }
        return out;
    }
    // A pipe: its side between its ends, a flat end at from, and at to a flat
    // end or a half ball.
    const Vector3d w = o - s.point;
    const Vector3d m = d - s.axis * dot(d, s.axis), q = w - s.axis * dot(w, s.axis);
    const double a = dot(m, m), b = 2.0 * dot(m, q), c = dot(q, q) - s.radius * s.radius;
    const double disc = b * b - 4.0 * a * c;
    if (a > 0.0 && disc >= 0.0)
        for (const double sign : { -1.0, 1.0 }) {
            const double t = (-b + sign * std::sqrt(disc)) / (2.0 * a);
            const Vector3d v = o + d * t - s.point;
            const double along = dot(v, s.axis);
            if (along >= s.from && along <= s.to)
                out.push_back({ t, unit(v - s.axis * along) });
        }
    const double speed = dot(d, s.axis);
    for (const double end : { s.from, s.to }) {
        if (end == s.to && s.cap)
            continue;
        if (std::fabs(speed) < 1e-12)
            continue;
        const double t = (end - dot(w, s.axis)) / speed;
        const Vector3d v = o + d * t - s.point;
        if (length(v - s.axis * dot(v, s.axis)) <= s.radius)
            out.push_back({ t, s.axis * (end == s.to ? 1.0 : -1.0) });
    }
    if (s.cap) {
        std::vector<std::pair<double, Vector3d>> hits;
        sphereCrossings(s.point + s.axis * s.to, s.radius, o, d, hits);
        for (const auto& [t, n] : hits)
            if (dot(n, s.axis) >= 0.0)
                out.push_back({ t, n });
    }
    return out;
}

// The distance from q to the shape's surface.
double offSurface(const Shape& s, const Vector3d& q)
{
    if (s.form == Form::Ball)
        return std::fabs(length(q - s.point) - s.radius);
    if (s.form == Form::Box) {
        Vector3d axes[3];
        double halves[3];
        fitsweeps::boxFrame(s, axes, halves);
        double outside = 0.0, inside = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            const double beyond = std::fabs(dot(q - s.point, axes[k])) - halves[k];
            outside += beyond > 0.0 ? beyond * beyond : 0.0;
            inside = std::min(inside, -beyond);
        }
        return outside > 0.0 ? std::sqrt(outside) : inside;
    }
    const double along = dot(q - s.point, s.axis);
    if (s.cap && along > s.to)
        return std::fabs(length(q - (s.point + s.axis * s.to)) - s.radius);
    const Vector3d v = q - s.point;
    const double side = std::fabs(length(v - s.axis * along) - s.radius);
    return along < s.from ? std::max(side, s.from - along) : side;
}

// The distance from q to the shape's solid (0 inside).
double clearance(const Shape& s, const Vector3d& q)
{
    if (s.form == Form::Ball)
        return std::max(0.0, length(q - s.point) - s.radius);
    if (s.form == Form::Box) {
        Vector3d axes[3];
        double halves[3];
        fitsweeps::boxFrame(s, axes, halves);
        double outside = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double beyond = std::fabs(dot(q - s.point, axes[k])) - halves[k];
            outside += beyond > 0.0 ? beyond * beyond : 0.0;
        }
        return std::sqrt(outside);
    }
    const double t = std::clamp(dot(q - s.point, s.axis), s.from, s.to + (s.cap ? s.radius : 0.0));
    return std::max(0.0, length(q - (s.point + s.axis * t)) - s.radius);
}

// Where a ray meets the room's walls, floor or ceiling from inside.
Crossing roomCrossing(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    Crossing best { std::numeric_limits<double>::infinity(), Vector3d() };
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&best](double t, const Vector3d& normal, int) {
        if (t > 1e-6 && t < best.t)
            best = { t, normal };
    });
    return best;
}

// The nearest surface along a ray: the shapes, the room round them.
scenescans::Hit castRay(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    const Crossing room = roomCrossing(scene, o, d);
    scenescans::keepNearer(best, room.t, room.normal, std::fabs(room.normal.z) > 0.5 ? 0.35 : 0.6);
    for (const Shape& s : scene.shapes)
        for (const Crossing& c : crossingsOf(s, o, d))
            scenescans::keepNearer(best, c.t, c.normal, s.form == Form::Ball ? 0.9 : 0.75);
    return best;
}

// Whether a station's scanner saw the surface point p (outward normal
// given): it faces the scanner at less than 75 degrees and the scanner's
// ray meets it first.
bool scanned(const Scene& scene, const Vector3d& p, const Vector3d& normal)
{
    for (const scenescans::Station& station : scene.stations) {
        const Vector3d towards = station.position - p;
        if (!(dot(normal, unit(towards)) > std::cos(radians(75.0))))
            continue;
        if (std::fabs(castRay(scene, station.position, unit(p - station.position)).t - length(towards)) < 0.002)
            return true;
    }
    return false;
}

// What the eye meets first along a ray among the scans' points: the first
// surface crossing a scanner saw. The shape's index (-1 for the room, -2
// for nothing), with where and its normal.
struct Seen {
    int shape = -2;
    Vector3d at;
    Vector3d normal;
};

Seen firstSeen(const Scene& scene, const Vector3d& eye, const Vector3d& d)
{
    std::vector<std::pair<Crossing, int>> all;
    for (int k = 0; k < int(scene.shapes.size()); ++k)
        for (const Crossing& c : crossingsOf(scene.shapes[std::size_t(k)], eye, d))
            if (c.t > 1e-6)
                all.emplace_back(c, k);
    const Crossing room = roomCrossing(scene, eye, d);
    if (std::isfinite(room.t))
        all.emplace_back(room, -1);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first.t < b.first.t; });
    for (const auto& [c, k] : all) {
        const Vector3d p = eye + d * c.t;
        if (scanned(scene, p, c.normal))
            return { k, p, c.normal };
    }
    return {};
}

// The shape the ray crosses first, whether a scanner saw where or not
// (-1: none).
int firstCrossed(const Scene& scene, const Vector3d& eye, const Vector3d& d)
{
    int first = -1;
    double nearest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < int(scene.shapes.size()); ++k)
        for (const Crossing& c : crossingsOf(scene.shapes[std::size_t(k)], eye, d))
            if (c.t > 1e-6 && c.t < nearest) {
                nearest = c.t;
                first = k;
            }
    return first;
}

// Whether the eye meets shape k first along the ray, clearly: among the
// scans' points, and in the scene too (a pipe whose side towards the eye
// no scanner saw still stands before a beam behind it); also along the
// rays beside it, 1.5 cm off it either way where it meets k (3 cm on a
// face: the edge of a shadow, a silhouette or a face lies no nearer the
// middle).
bool seenClearly(const Scene& scene, int k, const Vector3d& eye, const Vector3d& d)
{
    const Seen seen = firstSeen(scene, eye, d);
    if (seen.shape != k || firstCrossed(scene, eye, d) != k)
        return false;
    const Vector3d right = perpendicular(d), up = cross(d, right);
    const double offset
        = (scene.shapes[std::size_t(k)].form == Form::Box ? 0.03 : 0.015) / length(seen.at - eye);
    for (const Vector3d& side : { right, right * -1.0, up, up * -1.0 }) {
        const Vector3d beside = unit(d + side * offset);
        if (firstSeen(scene, eye, beside).shape != k || firstCrossed(scene, eye, beside) != k)
            return false;
    }
    return true;
}

// ---- the lassos ----

struct Lasso;
Vector3d drawnMiddle(const Lasso& l);

struct Lasso {
    int shape;
    Kind kind;
    int step; // the view's subsampling
    bool scannedSide; // the eye stands on a side a scanner saw from
    Vector3d eye;
    Vector3d centre; // on the axis, the centre, or on a face, where the lasso is drawn about
    double halfLength; // along the axis (balls: up as seen)
    double left, right; // across it as seen, from the centre (right towards the neighbour)
    Vector3d across; // unit, across as seen
    Vector3d along; // unit
};

// The middle of the lasso as the view takes it (fitsweeps::LassoDrawer
// draws it looking at the middle of the rectangle): the centre of the area
// its corners enclose as seen, which perspective moves off the middle of
// the rectangle; a unit direction from the eye.
Vector3d drawnMiddle(const Lasso& l)
{
    const Vector3d middle = l.centre + l.across * (0.5 * (l.right - l.left));
    const Vector3d forward = unit(middle - l.eye);
    const Vector3d right = perpendicular(forward), up = cross(forward, right);
    const Vector3d a = l.along * l.halfLength;
    const Vector3d corners[4] = { l.centre - a - l.across * l.left, l.centre + a - l.across * l.left,
        l.centre + a + l.across * l.right, l.centre - a + l.across * l.right };
    double xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        const Vector3d v = corners[k] - l.eye;
        const double depth = dot(v, forward);
        xs[k] = dot(v, right) / depth;
        ys[k] = dot(v, up) / depth;
    }
    double area = 0.0, cx = 0.0, cy = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        const double cross = xs[k] * ys[j] - xs[j] * ys[k];
        area += cross;
        cx += (xs[k] + xs[j]) * cross;
        cy += (ys[k] + ys[j]) * cross;
    }
    if (!(std::fabs(area) > 1e-12))
        return forward;
    return unit(forward + right * (cx / (3.0 * area)) + up * (cy / (3.0 * area)));
}

// From each object, eyes on the sides the scanners saw, and on any side.
constexpr int scannedSideEyes = 4;
constexpr int anySideEyes = 2;

// The faces of a box that lassos may be drawn on: those along its length.
std::array<Vector3d, 4> sideFaces(const Shape& s)
{
    const Vector3d third = unit(cross(s.axis, s.side));
    return { s.side, s.side * -1.0, third, third * -1.0 };
}

// The lassos of a scene, seeded: for each shape, eyes on the sides the
// stations saw (within 70 degrees of a station's direction as seen from
// the lasso's middle) and on any side, up to 30 degrees above or below it,
// 1.2 to 4 m from its surface, inside the room, clear of every shape and
// meeting the object first along the lasso's middle among the scans'
// points, clearly (seenClearly); from each eye one lasso of each kind at
// each subsampling.
std::vector<Lasso> sceneLassos(const Scene& scene, unsigned seed)
{
    return fitsweeps::seededLassos<Lasso>(scene.shapes.size(), seed, scannedSideEyes + anySideEyes,
        [&scene](std::vector<Lasso>& lassos, int k, int e, const std::function<double()>& unit01) {
            const Shape& s = scene.shapes[std::size_t(k)];
            const bool scannedSide = e < scannedSideEyes;
            bool placed = false;
            Lasso lasso {};
            double size = s.radius; // the half width the lasso kinds are drawn by
            for (int attempt = 0; attempt < 60 && !placed; ++attempt) {
                const double along = s.form == Form::Ball ? 0.0 : s.lassoFrom + (s.lassoTo - s.lassoFrom) * unit01();
                Vector3d centre = s.point + s.axis * along;
                Vector3d face;
                if (s.form == Form::Box) {
                    // A face along the box at least 0.1 m across (not a
                    // board's edge).
                    const std::array<Vector3d, 4> faces = sideFaces(s);
                    const int f = int(unit01() * 4.0) % 4;
                    face = faces[std::size_t(f)];
                    const bool wide = f < 2;
                    centre = centre + face * (wide ? s.halfWidth : s.halfHeight);
                    size = wide ? s.halfHeight : s.halfWidth;
                    if (size < 0.05)
                        continue;
                }
                const scenescans::Station& station = scene.stations[std::size_t(e) % scene.stations.size()];
                const Vector3d towards = station.position - centre;
                const double azimuth = scannedSide
                    ? std::atan2(towards.y, towards.x) + (unit01() - 0.5) * radians(140.0)
                    : unit01() * 2.0 * pi;
                const double elevation = (unit01() - 0.5) * radians(60.0);
                const double away = 1.2 + 2.8 * unit01() + (s.form == Form::Box ? 0.0 : s.radius);
                const Vector3d eye = fitsweeps::eyeAt(centre, azimuth, elevation, away);
                if (!fitsweeps::insideRoom(eye, scene.low, scene.high))
                    continue;
                const Vector3d sight = unit(centre - eye);
                if (s.form == Form::Pipe && std::fabs(dot(sight, s.axis)) > std::cos(radians(s.endOnDegrees)))
                    continue;
                if (s.form == Form::Box && !(dot(face, sight * -1.0) > std::cos(radians(70.0))))
                    continue;
                bool clear = true;
                for (const Shape& other : scene.shapes)
                    clear = clear && clearance(other, eye) > 0.3;
                if (!clear || !seenClearly(scene, k, eye, sight))
                    continue;
                lasso.shape = k;
                lasso.scannedSide = scannedSide;
                lasso.eye = eye;
                lasso.centre = centre;
                lasso.along = s.form == Form::Ball ? unit(cross(sight, unit(cross(Vector3d(0, 0, 1), sight)))) : s.axis;
                lasso.across = unit(cross(lasso.along, sight));
                lasso.halfLength = s.form == Form::Ball ? 0.0 : 0.15 + 0.25 * unit01();
                placed = true;
            }
            if (!placed)
                return;
            if (s.form != Form::Ball) {
                // Up to 5 cm short of the ends; over a round cap, to its tip.
                const double at = dot(lasso.centre - s.point, s.axis);
                const double tip = s.to + (s.cap ? s.radius : -0.05);
                lasso.halfLength = std::min({ lasso.halfLength, at - s.from - 0.05, tip - at });
                if (!(lasso.halfLength > 0.02))
                    return;
            }
            fitsweeps::addKinds(lassos, scene, k, lasso, size, s.form == Form::Ball, unit01,
                [&scene, k](const Lasso& l) { return seenClearly(scene, k, l.eye, drawnMiddle(l)); });
        });
}

// ---- the fits ----

// What the lasso's middle meets first among the scans' points.
Seen seenAtMiddle(const Scene& scene, const Lasso& l) { return firstSeen(scene, l.eye, drawnMiddle(l)); }

class OutlinedObjectSweep : public fitsweeps::SweepProgram {
protected:
    void open(const Scene& scene)
    {
        const std::string report = fitsweeps::writeScene(
            QString::fromStdString(program.home.path()) + "/scene", sweepGrid, scene.stations, scene.noise, scene.name,
            [&scene](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); });
        ASSERT_FALSE(report.empty());
        openScene(report, scene.stations.size());
    }

    // Fit Plane to Cloud: right when the plane is the one the middle meets
    // first (within a degree, and 5 mm of where it meets it); another when
    // it is that of another face, wall, floor or ceiling.
    Result fitPlane(const Scene& scene, const Lasso& l)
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
        const auto isPlane = [&](const Vector3d& n, const Vector3d& p, double degrees, double off) {
            return std::fabs(dot(normal, n)) >= std::cos(radians(degrees)) && std::fabs(dot(normal, p) - offset) <= off;
        };
        const Seen truth = seenAtMiddle(scene, l);
        if (isPlane(truth.normal, truth.at, 1.0, 0.005)) {
            result.outcome = Outcome::Right;
            return result;
        }
        result.outcome = Outcome::Wrong;
        // The room's walls, floor and ceiling, and the faces of the boxes.
        const std::vector<std::pair<Vector3d, Vector3d>> planes = fitsweeps::roomAndBoxPlanes(
            scene.low, scene.high, scene.shapes, [](const Shape& s) { return s.form == Form::Box; });
        for (const auto& [n, p] : planes)
            if (!(std::fabs(dot(n, truth.normal)) > 0.999 && std::fabs(dot(n, p - truth.at)) < 0.005)
                && isPlane(n, p, 2.0, 0.02))
                result.outcome = Outcome::Another;
        return result;
    }

    // Runs the lassos, each with the fits of its shape: a pipe's, a ball's
    // (and a pipe fit that must make nothing), a face's (and the same).
    fitsweeps::Table sweep(const Scene& scene, const std::vector<Lasso>& lassos)
    {
        Run<Lasso> run;
        run.fitsOf = [this, &scene](const Lasso& l) {
            const Shape& s = scene.shapes[std::size_t(l.shape)];
            const std::string name = s.name;
            const Fit pipeFit { s.form == Form::Pipe ? name : name + ", Fit Pipe",
                [this, &scene, &l] {
                    return fitPipe(scene, l.shape, [](const Shape& shape) { return shape.form == Form::Pipe; });
                },
                s.form != Form::Pipe, s.form == Form::Pipe };
            if (s.form == Form::Ball)
                return std::vector<Fit> { { name + ", Fit Sphere",
                                              [this, &scene, &l] {
                                                  return fitSphere(scene, l.shape,
                                                      [](const Shape& shape) { return shape.form == Form::Ball; });
                                              } },
                    pipeFit };
            if (s.form == Form::Box)
                return std::vector<Fit> { { name + ", Fit Plane", [this, &scene, &l] { return fitPlane(scene, l); } },
                    pipeFit };
            return std::vector<Fit> { pipeFit };
        };
        run.points = [&scene](const Lasso& l) {
            const Shape& s = scene.shapes[std::size_t(l.shape)];
            return pointsOn([&s](const Vector3d& p) { return offSurface(s, p); });
        };
        run.eyeTold = [](const Lasso& l) { return std::string(l.scannedSide ? "scanned" : "any") + " side, "; };
        run.clearCounted = true;
        run.saidTold = 600;
        return sweepLassos(lassos, run, fitsweeps::everyLassoTold());
    }
};

using SweepPart = fitsweeps::SweepPart<Scene>;

const SweepPart sweepParts[] = {
    { "BeamBeforeTheWall", beamsBeforeWalls, { "beam" } },
    { "BoardAndColumn", beamsBeforeWalls, { "board", "column" } },
    { "PipeHalfHiddenBehindABeam", beamsBeforeWalls, { "low beam", "pipe behind the low beam" } },
    { "SlopedPipeBeforeCrossingPipes", crossingPipes, { "sloped 0.2", "crossing 0.2 east", "crossing 0.2 north" } },
    { "EndOnAndSteepPipes", crossingPipes, { "end on 0.15", "steep 0.1" } },
    { "RackOfEqualPipes", racksAndConduits, { "rack 0.1 low", "rack 0.1 middle", "rack 0.1 high" } },
    { "ConduitsOffWalls", racksAndConduits, { "conduit 0.06", "conduit 0.033" } },
    { "BallOnAPipe", racksAndConduits, { "pipe under the ball", "ball on the pipe", "target ball" } },
    { "Vessels", vesselsAndCaps, { "vessel 3.0", "vessel 2.0", "vessel 1.5 lying" } },
    { "CappedPipes", vesselsAndCaps, { "capped 0.2", "capped 0.114" } },
};

// The kinds of lasso users reported, taken from up to three eyes in every
// run: loose round the sloped pipe from a side no scanner stood on, inside
// the conduit off the wall and the pipe half hidden, round the ball, and
// on the beam's face at subsamplings 1, 2 and 16.
struct Reported {
    const char* shape;
    Kind kind;
    int step; // 0: any
    bool anySide;
};
const Reported reported[] = {
    { "sloped 0.2", Kind::Loose, 0, true },
    { "conduit 0.06", Kind::Inside, 2, false },
    { "pipe behind the low beam", Kind::Tight, 2, false },
    { "ball on the pipe", Kind::Tight, 2, false },
    { "beam", Kind::Inside, 0, false },
    { "rack 0.1 middle", Kind::Tight, 16, false },
    { "capped 0.2", Kind::Inside, 2, false },
};

// The seeded share of the lassos the default run takes: for every shape
// and subsampling one of its lassos, and another of the kinds users
// reported.
std::vector<Lasso> sharedLassos(const Scene& scene, const std::vector<Lasso>& all)
{
    return fitsweeps::sharedLassos(
        all,
        [&scene](const Lasso& l) {
            for (const Reported& r : reported)
                if (std::string(scene.shapes[std::size_t(l.shape)].name) == r.shape && l.kind == r.kind
                    && (r.step == 0 || l.step == r.step) && (!r.anySide || !l.scannedSide))
                    return true;
            return false;
        },
        1, false);
}

class OutlinedObjectSweepPart : public OutlinedObjectSweep, public ::testing::WithParamInterface<SweepPart> { };

TEST_P(OutlinedObjectSweepPart, EveryOutlineGivesTheObjectItShowsOrSaysWhyNot)
{
    const Scene scene = GetParam().scene();
    open(scene);
    if (HasFatalFailure())
        return;
    const bool full = fitsweeps::fullSweep();
    const std::vector<Lasso> all = sceneLassos(scene, 20250301);
    const std::vector<Lasso> lassos = fitsweeps::partLassos(scene, full ? all : sharedLassos(scene, all), GetParam());
    ASSERT_FALSE(lassos.empty());
    const fitsweeps::Table table = sweep(scene, lassos);
    const Counts total = fitsweeps::printTable(table);
    EXPECT_GT(total.lassos, 0);
    EXPECT_EQ(total.wrong, 0);
    EXPECT_EQ(total.another, 0);
    EXPECT_GE(total.askedHeld, 0.95 * total.asked);
    EXPECT_LE(total.clearRefused, 0.05 * total.clear);
}

INSTANTIATE_TEST_SUITE_P(Parts, OutlinedObjectSweepPart, ::testing::ValuesIn(sweepParts), fitsweeps::PartName());

} // namespace outlinedobjectsweep
