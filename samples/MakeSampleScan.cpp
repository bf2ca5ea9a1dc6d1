// Writes the samples of the tree: synthetic QJC scans of a small plant room
// (floor, walls and ceiling, a pipe rack, a vertical riser with a flange, a
// header along a wall and a tank), each one scanner sweep, with the project's
// own QJC writer, and the model report that registers them. Four checkerboard
// targets and two spheres stand in the room where both scans see them; each
// scan's target list holds them as the program's own locators find them in
// the scan, and the model's Survey holds their surveyed positions.
//
//   orv_make_sample_scan [output.qjc]      (default: pipe-room.qjc)
//
// writes output.qjc (the scanner in the middle of the room), beside it
// "<name>-2.qjc" (the scanner moved along the room and turned by 30 degrees)
// and "<name>.ovr", the model: a Survey viewpoint and one viewpoint per scan,
// placed so that both scans show the one room. The report names each scan by
// its last folder and file name, the form the search path looks for. The
// model carries a floor plan of the room, "<name>-plan.dxf" beside the scans
// (an ASCII DXF of the walls, the pipe rack, the riser, the tank and the
// header, in metres), hooked at the room's origin and named like the scans.
//
// The scans are written as samples/SceneScans.h writes every scene, through
// the reader's own beams. A target is predicted at the pixel whose beam
// passes nearest its centre and located there by the program's target
// locator in the scan read back; a target the locator cannot find, or finds
// more than 10 mm from where it stands, stops the program.
#include "math/MatFunctions.h"
#include "math/Vector3.h"
#include "registration/TargetLocation.h"
#include "samples/SceneScans.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "targets/Target.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using scenescans::Hit;
using scenescans::keepNearer;
using scenescans::rotateBy;

// 0.36 degrees apart both ways: 1000 columns over a turn, 500 rows over half
// a mirror turn.
const scenescans::SweepGrid grid { 1000, 500 };

// ---- the room, in the scanner's frame (metres, z up) ----

// A cylinder along one axis (0 x, 1 y, 2 z), closed at its ends.
struct Cylinder {
    int axis;
    double a, b; // centre in the other two axes, in axis order
    double radius;
    double from, to;
    double albedo;
};

const double roomMin[3] = { -5.0, -4.0, -1.5 };
const double roomMax[3] = { 7.0, 5.0, 2.5 };

const Cylinder cylinders[] = {
    { 0, 4.2, 1.8, 0.15, -5.0, 7.0, 0.75 }, // pipe rack, upper row
    { 0, 4.2, 1.3, 0.10, -5.0, 7.0, 0.70 }, // pipe rack, lower row
    { 0, 3.7, 1.8, 0.08, -5.0, 7.0, 0.85 }, // small line beside it
    { 1, -4.2, 0.2, 0.20, -4.0, 5.0, 0.65 }, // header along the west wall
    { 2, 3.5, -2.5, 0.25, -1.5, 2.5, 0.80 }, // riser
    { 2, 3.5, -2.5, 0.36, 0.42, 0.52, 0.55 }, // flange on the riser
    { 2, -2.0, 3.0, 0.06, -1.5, 2.5, 0.90 }, // drain line
    { 2, 3.0, 2.0, 0.90, -1.5, 0.8, 0.50 }, // tank
};

// The registration targets, in the room's frame: checkerboards (target type
// 0, found by the patch locator) whose four squares meet at the centre, on
// a grey board, and spheres (type 2) of the size the sphere locator fits.
struct RoomTarget {
    const char* name;
    int type;
    Vector3d centre;
    Vector3d facing; // boards: the normal, towards the room
};

constexpr double squareSize = 0.3; // each of the four squares
constexpr double boardHalf = 0.45; // the grey board round them
constexpr double sphereRadius = 0.075; // SphereTargetSize 0.15 is the diameter

const RoomTarget roomTargets[] = {
    { "CB1", 0, Vector3d(-4.99, -1.0, 0.9), Vector3d(1.0, 0.0, 0.0) }, // west wall
    { "CB2", 0, Vector3d(-1.0, 4.99, 0.0), Vector3d(0.0, -1.0, 0.0) }, // north wall
    { "CB3", 0, Vector3d(1.0, -2.5, -0.3), Vector3d(-2.0, 3.25, 0.0) }, // on a stand
    { "CB4", 0, Vector3d(-4.0, 2.0, 0.9), Vector3d(3.0, -1.25, 0.0) }, // on a stand
    { "SP1", 2, Vector3d(1.0, 1.2, -0.4), Vector3d() },
    { "SP2", 2, Vector3d(-2.5, -1.5, -0.6), Vector3d() },
};

double component(const Vector3d& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

Vector3d axisVector(int axis, double value)
{
    return Vector3d(axis == 0 ? value : 0.0, axis == 1 ? value : 0.0, axis == 2 ? value : 0.0);
}

void hitRoom(const Vector3d& o, const Vector3d& d, Hit& best)
{
    for (int axis = 0; axis < 3; ++axis) {
        const double dir = component(d, axis);
        if (std::fabs(dir) < 1e-12)
            continue;
        const double wall = dir > 0 ? roomMax[axis] : roomMin[axis];
        const double t = (wall - component(o, axis)) / dir;
        const Vector3d p = o + t * d;
        double albedo = axis == 2 ? (dir < 0 ? 0.35 : 0.5) : 0.6;
        if (axis == 2 && dir < 0) {
            // Floor tiles: darker joints every metre.
            const double fx = p.x - std::floor(p.x);
            const double fy = p.y - std::floor(p.y);
            if (fx < 0.02 || fy < 0.02)
                albedo = 0.2;
        } else if (axis != 2) {
            // A painted band along the walls at knee height.
            if (p.z > -0.9 && p.z < -0.6)
                albedo = 0.85;
        }
        keepNearer(best, t, axisVector(axis, dir > 0 ? -1.0 : 1.0), albedo);
    }
}

void hitCylinder(const Vector3d& o, const Vector3d& d, const Cylinder& c, Hit& best)
{
    const int u = c.axis == 0 ? 1 : 0;
    const int v = c.axis == 2 ? 1 : 2;
    const double ou = component(o, u) - c.a, ov = component(o, v) - c.b;
    const double du = component(d, u), dv = component(d, v);
    const double qa = du * du + dv * dv;
    if (qa > 1e-12) {
        const double qb = 2.0 * (ou * du + ov * dv);
        const double qc = ou * ou + ov * ov - c.radius * c.radius;
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            for (double sign : { -1.0, 1.0 }) {
                const double t = (-qb + sign * std::sqrt(disc)) / (2.0 * qa);
                const double along = component(o + t * d, c.axis);
                if (along < c.from || along > c.to)
                    continue;
                Vector3d n = axisVector(u, ou + t * du) + axisVector(v, ov + t * dv);
                keepNearer(best, t, n / c.radius, c.albedo);
            }
        }
    }
    const double da = component(d, c.axis);
    if (std::fabs(da) > 1e-12)
        for (double end : { c.from, c.to }) {
            const double t = (end - component(o, c.axis)) / da;
            const Vector3d p = o + t * d;
            const double pu = component(p, u) - c.a, pv = component(p, v) - c.b;
            if (pu * pu + pv * pv <= c.radius * c.radius)
                keepNearer(best, t, axisVector(c.axis, end == c.to ? 1.0 : -1.0), c.albedo);
        }
}

// The board's axes in its plane: u level, v up the board.
void boardAxes(const RoomTarget& board, Vector3d& normal, Vector3d& u, Vector3d& v)
{
    normal = board.facing / length(board.facing);
    u = cross(Vector3d(0.0, 0.0, 1.0), normal);
    u = u / length(u);
    v = cross(normal, u);
}

void hitTarget(const Vector3d& o, const Vector3d& d, const RoomTarget& target, Hit& best)
{
    if (target.type == 2) {
        const Vector3d oc = o - target.centre;
        const double b = dot(oc, d);
        const double disc = b * b - (dot(oc, oc) - sphereRadius * sphereRadius);
        if (disc < 0.0)
            return;
        const double t = -b - std::sqrt(disc);
        keepNearer(best, t, (o + t * d - target.centre) / sphereRadius, 0.9);
        return;
    }
    Vector3d normal, u, v;
    boardAxes(target, normal, u, v);
    const double along = dot(d, normal);
    if (std::fabs(along) < 1e-12)
        return;
    const double t = dot(target.centre - o, normal) / along;
    const Vector3d local = o + t * d - target.centre;
    const double x = dot(local, u), y = dot(local, v);
    if (std::fabs(x) > boardHalf || std::fabs(y) > boardHalf)
        return;
    double albedo = 0.5;
    if (std::fabs(x) < squareSize && std::fabs(y) < squareSize)
        albedo = (x < 0.0) == (y < 0.0) ? 0.95 : 0.06;
    keepNearer(best, t, along < 0.0 ? normal : -1.0 * normal, albedo);
}

Hit castRay(const Vector3d& origin, const Vector3d& direction)
{
    Hit best;
    hitRoom(origin, direction, best);
    for (const Cylinder& c : cylinders)
        hitCylinder(origin, direction, c, best);
    for (const RoomTarget& target : roomTargets)
        hitTarget(origin, direction, target, best);
    return best;
}

// Near a board the pattern's edges cross pixels: such a pixel's intensity
// is the mean over 4 x 4 beams across it, as a scanner's spot sees it.
bool nearBoard(const Vector3d& point)
{
    for (const RoomTarget& target : roomTargets)
        if (target.type == 0 && length(point - target.centre) < 0.5)
            return true;
    return false;
}

// ---- the scans ----

const scenescans::Station stations[] = {
    { "Station 1", Vector3d(0.0, 0.0, 0.0), Vector3d(0.0, 0.0, 0.0), 20240611 },
    { "Station 2", Vector3d(0.0, 0.0, 0.5235987755982988), Vector3d(-2.0, 1.5, 0.25), 20240612 },
};

// The target as the station's scanner sees it: its centre in the scanner's
// frame and the pixel whose beam passes nearest it.
struct SeenTarget {
    const RoomTarget* target;
    Vector3d position;
    int column = 0;
    int row = 0;
};

std::vector<SeenTarget> seenTargets(const scenescans::Station& station, const scenescans::Beams& beams)
{
    double rotation[9];
    rotationVectorToMatrix(station.rotation, rotation);
    const double inverse[9] = { rotation[0], rotation[3], rotation[6], rotation[1], rotation[4], rotation[7],
        rotation[2], rotation[5], rotation[8] };
    std::vector<SeenTarget> seen;
    for (const RoomTarget& target : roomTargets) {
        SeenTarget s;
        s.target = &target;
        s.position = rotateBy(inverse, target.centre - station.position);
        double best = -2.0;
        for (size_t i = 0; i < beams.size(); ++i) {
            Vector3d origin, direction;
            double metre = 0.0;
            if (!beams.beam(i, origin, direction, metre))
                continue;
            const Vector3d towards = s.position - origin;
            const double cosine = dot(direction, towards) / ::length(towards);
            if (cosine > best) {
                best = cosine;
                s.column = int(i / std::size_t(grid.rows));
                s.row = int(i % std::size_t(grid.rows));
            }
        }
        seen.push_back(s);
    }
    return seen;
}

// One sweep of the room from the station, through the reader's beams, with
// the given targets in its list.
bool writeStationScan(const scenescans::Station& station, const scenescans::Beams& beams,
    const std::vector<Target>& targets, const QString& output, bool report)
{
    double rotation[9];
    rotationVectorToMatrix(station.rotation, rotation);
    scenescans::Sweep sweep;
    sweep.cast = castRay;
    sweep.targets = targets;
    sweep.intensity = [&beams, &rotation](std::size_t i, const Vector3d& roomOrigin, const Vector3d& roomDirection,
                          const Hit& hit) {
        double value = scenescans::shadedIntensity(hit, roomDirection);
        if (!nearBoard(roomOrigin + hit.t * roomDirection))
            return value;
        // The steps to the next column and row (back at the last ones), in
        // the scanner's frame.
        const int columns = grid.columns, rows = grid.rows;
        const int column = int(i / std::size_t(rows)), row = int(i % std::size_t(rows));
        Vector3d o, direction, o2, across, down;
        double m = 0.0, m2 = 0.0;
        const size_t nextColumn = column + 1 < columns ? i + std::size_t(rows) : i - std::size_t(rows);
        const size_t nextRow = row + 1 < rows ? i + 1 : i - 1;
        if (beams.beam(i, o, direction, m) && beams.beam(nextColumn, o2, across, m2)
            && beams.beam(nextRow, o2, down, m2)) {
            across = (across - direction) * (column + 1 < columns ? 1.0 : -1.0);
            down = (down - direction) * (row + 1 < rows ? 1.0 : -1.0);
            double sum = 0.0;
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) {
                    Vector3d sub = direction + ((a + 0.5) / 4.0 - 0.5) * across + ((b + 0.5) / 4.0 - 0.5) * down;
                    sub = rotateBy(rotation, sub / ::length(sub));
                    const Hit subHit = castRay(roomOrigin, sub);
                    sum += subHit.t < 60.0 ? scenescans::shadedIntensity(subHit, sub) : 0.0;
                }
            value = sum / 16.0;
        }
        return value;
    };
    int hits = 0;
    std::string error;
    if (!scenescans::writeSweep(beams, station, sweep, output, hits, error)) {
        std::fprintf(stderr, "orv_make_sample_scan: %s\n", error.c_str());
        return false;
    }
    if (report)
        std::printf("%s: %d x %d pixels, %d with a return, %zu targets\n", output.toLocal8Bit().constData(),
            grid.columns, grid.rows, hits, targets.size());
    return true;
}

// Locates the seen targets in the scan at path with the program's own
// locator; false, naming it, when one is not found.
bool locateTargets(const QString& path, const std::vector<SeenTarget>& seen, std::vector<Target>& located)
{
    ScannerScan scan;
    const int status = scan.openWhole(path.toStdString(), false, 24.0);
    if (status != ScanFileReadOk && status != ScanOperationOk)
        return false;
    located.clear();
    for (const SeenTarget& s : seen) {
        Target predicted(s.target->name, Vector3d(0, 0, 0), Vector3d(0, 0, 0), false);
        predicted.hasOrientation = false;
        predicted.pixelX = float(s.column);
        predicted.pixelY = float(s.row);
        patchRepeatTracker().limitFor(-100000, -100000); // each target afresh
        const Target* found = locateTarget(predicted, false, &scan, s.target->type);
        const double miss = found ? length(Vector3d(found->position) - s.position) : 0.0;
        if (!found || !(miss < 0.01)) {
            std::fprintf(stderr, "orv_make_sample_scan: target %s not found in %s (%.1f mm off)\n", s.target->name,
                path.toLocal8Bit().constData(), miss * 1000.0);
            return false;
        }
        Target kept(*found);
        kept.mark = false;
        kept.useForRegistration = true;
        located.push_back(kept);
    }
    return true;
}

// The floor plan of the room: its walls and what stands in it, seen from
// above, one file unit a metre.
bool writeFloorPlan(const QString& output)
{
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    auto number = [](double v) { return QByteArray::number(v, 'f', 3); };
    auto line = [&](double x1, double y1, double x2, double y2, int colour) {
        text += "0\nLINE\n8\n0\n62\n" + QByteArray::number(colour) + "\n10\n" + number(x1) + "\n20\n"
            + number(y1) + "\n30\n0.0\n11\n" + number(x2) + "\n21\n" + number(y2) + "\n31\n0.0\n";
    };
    auto circle = [&](double x, double y, double r, int colour) {
        text += "0\nCIRCLE\n8\n0\n62\n" + QByteArray::number(colour) + "\n10\n" + number(x) + "\n20\n"
            + number(y) + "\n30\n0.0\n40\n" + number(r) + "\n";
    };
    line(roomMin[0], roomMin[1], roomMax[0], roomMin[1], 7);
    line(roomMax[0], roomMin[1], roomMax[0], roomMax[1], 7);
    line(roomMax[0], roomMax[1], roomMin[0], roomMax[1], 7);
    line(roomMin[0], roomMax[1], roomMin[0], roomMin[1], 7);
    for (const Cylinder& c : cylinders) {
        if (c.axis == 2) {
            circle(c.a, c.b, c.radius, 4);
        } else if (c.axis == 0) {
            line(c.from, c.a - c.radius, c.to, c.a - c.radius, 3);
            line(c.from, c.a + c.radius, c.to, c.a + c.radius, 3);
        } else {
            line(c.a - c.radius, c.from, c.a - c.radius, c.to, 3);
            line(c.a + c.radius, c.from, c.a + c.radius, c.to, 3);
        }
    }
    text += "0\nENDSEC\n0\nEOF\n";
    return file.write(text) == text.size();
}

// The report of the model: the Survey viewpoint with the targets' surveyed
// positions, then a viewpoint per station holding its scan under the
// station's pose, then the floor plan.
bool writeModelReport(const std::vector<QString>& scans, const QString& output, const QString& plan)
{
    std::vector<scenescans::SurveyPoint> survey;
    for (const RoomTarget& target : roomTargets)
        survey.push_back({ target.name, target.centre });
    std::string error;
    if (!scenescans::writeModelReport(scans, std::vector<scenescans::Station>(std::begin(stations), std::end(stations)),
            survey, plan, output, error)) {
        std::fprintf(stderr, "orv_make_sample_scan: cannot write %s: %s\n", output.toLocal8Bit().constData(),
            error.c_str());
        return false;
    }
    std::printf("%s: %zu scans registered\n", output.toLocal8Bit().constData(), scans.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The scene tree's scan nodes make cursors: a GUI application, on no
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pipe-room.qjc");
    QTemporaryDir work;
    scenescans::Beams beams;
    if (!work.isValid() || !beams.probe(work.path(), grid)) {
        std::fprintf(stderr, "orv_make_sample_scan: the probe scan could not be written and read back\n");
        return 1;
    }
    const QFileInfo first(output);
    const QString stem = first.path() + "/" + first.completeBaseName();
    const std::vector<QString> scans { output, stem + "-2.qjc" };
    // Each scan is written, its targets are located in it as read back, and
    // it is written again with them in its list.
    for (size_t i = 0; i < scans.size(); ++i) {
        const std::vector<SeenTarget> seen = seenTargets(stations[i], beams);
        std::vector<Target> located;
        if (!writeStationScan(stations[i], beams, {}, scans[i], false) || !locateTargets(scans[i], seen, located)
            || !writeStationScan(stations[i], beams, located, scans[i], true))
            return 1;
    }
    const QString plan = stem + "-plan.dxf";
    if (!writeFloorPlan(plan)) {
        std::fprintf(stderr, "orv_make_sample_scan: cannot write %s\n", plan.toLocal8Bit().constData());
        return 1;
    }
    return writeModelReport(scans, stem + ".ovr", plan) ? 0 : 1;
}
