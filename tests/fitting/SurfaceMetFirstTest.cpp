// The surface the eye meets first, from scans of different density: a
// station in the hall sees a partition's near face sparsely while stations
// in the room behind it saw its other face densely; a far station 26 m off
// alone sees a pipe before a wall whose other side near stations saw
// densely. The outline is drawn from the hall (from before the pipe); what
// is fitted is the surface in front, however few points its station gave
// it. Through the engine as the fit commands call it: the cloud a lasso
// takes (every scan's points inside it, hidden ones too), every point of
// the scans about it (ScanPointReader), the eye, the middle and the
// stations. The scans are measured through the samples' model of a
// scanner: a tripod 1.5 m over a floor, range and beam noise, mixed pixels.
#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ScanPointReader.h"
#include "fitting/ShapeFromCloud.h"
#include "samples/SceneArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace surfacemetfirsttest {

using scenescans::Artefacts;
using scenescans::Hit;

// A box from low to high, or a pipe along x from low.x to high.x about
// (y, z) = (low.y, low.z) of radius r.
struct Solid {
    bool pipe;
    Vector3d low, high;
    double radius = 0.0;
};

double hitBox(const Solid& b, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    double near = -std::numeric_limits<double>::infinity(), far = std::numeric_limits<double>::infinity();
    const double lows[3] = { b.low.x, b.low.y, b.low.z }, highs[3] = { b.high.x, b.high.y, b.high.z };
    const double os[3] = { o.x, o.y, o.z }, ds[3] = { d.x, d.y, d.z };
    int axis = -1;
    double sign = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(ds[k]) < 1e-15) {
            if (os[k] < lows[k] || os[k] > highs[k])
                return std::numeric_limits<double>::infinity();
            continue;
        }
        double t0 = (lows[k] - os[k]) / ds[k], t1 = (highs[k] - os[k]) / ds[k];
        const double s = ds[k] > 0 ? -1.0 : 1.0;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > near) {
            near = t0;
            axis = k;
            sign = s;
        }
        far = std::min(far, t1);
    }
    if (!(near <= far) || !(near > 0.0) || axis < 0)
        return std::numeric_limits<double>::infinity();
    normal = Vector3d(axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
    return near;
}

double hitPipe(const Solid& p, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double none = std::numeric_limits<double>::infinity();
    const double wy = o.y - p.low.y, wz = o.z - p.low.z;
    const double a = d.y * d.y + d.z * d.z, b = 2.0 * (d.y * wy + d.z * wz),
                 c = wy * wy + wz * wz - p.radius * p.radius;
    const double disc = b * b - 4.0 * a * c;
    if (!(a > 0.0) || disc < 0.0)
        return none;
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    const Vector3d q = o + d * t;
    if (!(t > 0.0) || q.x < p.low.x || q.x > p.high.x)
        return none;
    normal = unit(Vector3d(0, q.y - p.low.y, q.z - p.low.z));
    return t;
}

Hit castRay(const std::vector<Solid>& scene, const Vector3d& o, const Vector3d& d)
{
    Hit best;
    for (const Solid& s : scene) {
        Vector3d normal;
        const double t = s.pipe ? hitPipe(s, o, d, normal) : hitBox(s, o, d, normal);
        scenescans::keepNearer(best, t, normal, s.pipe ? 0.75 : 0.5);
    }
    return best;
}

// A scanner's sweep over the window of directions from the station
// through a square reach metres either side of target, step radians apart
// both ways.
struct Scan {
    Vector3d station;
    int columns = 0, rows = 0;
    std::vector<Vector3d> points;
    std::vector<char> has;
};

Scan scanOf(const std::vector<Solid>& scene, const Vector3d& station, const Vector3d& target, double reach, double step,
    std::uint64_t seed)
{
    Scan scan;
    scan.station = station;
    const Vector3d w = target - station;
    const double away = length(w);
    const double azimuth = std::atan2(w.x, w.y), elevation = std::asin(w.z / away);
    const int half = int(std::ceil(std::atan(reach / away) / step));
    scan.columns = scan.rows = 2 * half + 1;
    scan.points.assign(std::size_t(scan.columns) * std::size_t(scan.rows), Vector3d());
    scan.has.assign(scan.points.size(), 0);
    // A spot half the beams' spacing wide (0.55 mrad, 14 mm at 25 m).
    Artefacts artefacts;
    artefacts.footprint = 0.5;
    artefacts.beamNoise = 0.00005;
    artefacts.rangeNoisePerMetre = 0.00003;
    scenescans::Noise noise(seed * 0x9E3779B97F4A7C15ULL + 20261218ULL);
    const scenescans::Cast cast = [&scene](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); };
    for (int c = 0; c < scan.columns; ++c)
        for (int r = 0; r < scan.rows; ++r) {
            const double az = azimuth + (c - half) * step, el = elevation + (r - half) * step;
            const Vector3d d(std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el));
            const scenescans::Measured m = scenescans::measure(cast, station, d, step, 0.001, artefacts, noise);
            if (!std::isfinite(m.range))
                continue;
            const std::size_t k = std::size_t(c) * std::size_t(scan.rows) + std::size_t(r);
            scan.points[k] = station + d * m.range;
            scan.has[k] = 1;
        }
    return scan;
}

struct Outlined {
    std::vector<Vector3d> cloud;
    CloudOutline outline;
};

// The outline from eye of a rectangle about centre, halfAcross either side
// (across the view, level) and halfUp up and down, as seen at centre; the
// cloud holds every scan's points inside it (every step-th), hidden ones
// too, as a view that draws sparse points in front lets those behind show
// between them.
Outlined outlineOf(const std::vector<Scan>& scans, const Vector3d& eye, const Vector3d& centre, double halfAcross,
    double halfUp, int step)
{
    Outlined o;
    const Vector3d forward = unit(centre - eye);
    const Vector3d across = unit(cross(forward, Vector3d(0, 0, 1)));
    const Vector3d up = cross(across, forward);
    const double distance = length(centre - eye);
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
                if (std::fabs(dot(w, across) / depth * distance) <= halfAcross
                    && std::fabs(dot(w, up) / depth * distance) <= halfUp)
                    o.cloud.push_back(scan.points[k]);
            }
    o.outline.hasEye = true;
    o.outline.eye = eye;
    o.outline.hasMiddle = true;
    o.outline.middle = forward;
    std::vector<ScanArea> areas;
    for (const Scan& scan : scans) {
        o.outline.stations.push_back(scan.station);
        ScanArea area;
        const Scan* s = &scan;
        area.pointAt = [s](int column, int row, Vector3d& p) {
            const std::size_t k = std::size_t(column) * std::size_t(s->rows) + std::size_t(row);
            if (!s->has[k])
                return false;
            p = s->points[k] - s->station;
            return true;
        };
        area.width = area.column1 = scan.columns;
        area.height = area.row1 = scan.rows;
        area.at = scan.station;
        area.x = Vector3d(1, 0, 0);
        area.y = Vector3d(0, 1, 0);
        area.z = Vector3d(0, 0, 1);
        areas.push_back(std::move(area));
    }
    ScanPointReader::install(std::move(areas), o.outline);
    return o;
}

// The floor at z = 0 under everything.
Solid floorSolid() { return { false, Vector3d(-40, -40, -0.2), Vector3d(40, 40, 0.0) }; }

// Scanner angular steps: 1.1 mrad, a plant scan's medium setting.
constexpr double scanStep = 0.00157;


// A partition 0.1 m thick between a hall (y < 0) and a room (y > 0.1): one
// station in the hall 7 to 12 m off, two in the room 2.5 m behind it.
// Fit Plane outlined from the hall gives the hall's face (y = 0), never the
// room's 0.1 m behind it, which the room's stations saw several times as
// densely.
TEST(SurfaceMetFirst, APartitionsFaceSeenFromTheHallIsTheNearFace)
{
    const std::vector<Solid> scene = { floorSolid(), { false, Vector3d(-4, 0.0, 0.0), Vector3d(4, 0.1, 3.0) },
        { false, Vector3d(-4, 6.0, 0.0), Vector3d(4, 6.3, 3.0) } };
    std::uint64_t seed = 1;
    for (const double hall : { 7.0, 12.0, 26.0 })
        for (const Vector3d& target : { Vector3d(0.3, 0.0, 1.4), Vector3d(3.2, 0.0, 1.3) }) {
            const Vector3d hallStation(-0.8, -hall, 1.5);
            std::vector<Scan> scans = { scanOf(scene, hallStation, target, 1.2, scanStep, seed++) };
            for (const double x : { -0.9, 1.1 })
                scans.push_back(
                    scanOf(scene, Vector3d(x, 2.6, 1.5), target + Vector3d(0, 0.1, 0), 0.8, scanStep, seed++));
            for (const Vector3d& eye :
                { hallStation + Vector3d(0, 0, 0.1), Vector3d(1.5, -3.0, 1.7), Vector3d(-4.0, -6.0, 2.0) })
                for (const int step : { 1, 2 }) {
                    const Outlined o = outlineOf(scans, eye, target, 0.4, 0.3, step);
                    const ShapeFromCloud fit = fitPlaneToCloud(o.cloud, ModelFit(), &o.outline);
                    SCOPED_TRACE("hall station " + std::to_string(hall) + " m off, target x " + std::to_string(target.x)
                        + ", eye (" + std::to_string(eye.x) + ", " + std::to_string(eye.y) + "), subsampling "
                        + std::to_string(step) + ": " + fit.why);
                    ASSERT_TRUE(fit.fitted());
                    EXPECT_GT(std::fabs(fit.normal.y), std::cos(1.0 * M_PI / 180.0));
                    // The plane lies on the hall's face where the outline meets it.
                    EXPECT_LT(std::fabs(dot(fit.normal, target) - fit.offset), 0.004);
                }
        }
}

// A pipe Ø0.508 seen only by a station 25 to 28 m off, 0.6 m before a wall
// 0.25 m thick whose other side two stations in the next room saw densely
// (with a pipe of their own behind it). Fit Pipe outlined from before the
// pipe makes it, or asks with a spread that holds it; it never makes the
// next room's pipe. Only an outline drawn over so few of the pipe's points
// that it is no clear one of it (at subsampling 16) may be refused.
TEST(SurfaceMetFirst, APipeOnlyAFarStationSawBeforeADenselySeenWall)
{
    const double radius = 0.254;
    const std::vector<Solid> scene = { floorSolid(), { false, Vector3d(-6, 0.0, 0.0), Vector3d(6, 0.25, 4.0) },
        { true, Vector3d(-5, -0.6, 1.6), Vector3d(5, -0.6, 1.6), radius },
        { true, Vector3d(-5, 1.2, 1.6), Vector3d(5, 1.2, 1.6), 0.15 } };
    const Vector3d target(0.2, -0.6, 1.6);
    std::uint64_t seed = 11;
    int clear = 0, clearGiven = 0;
    for (const double far : { 25.0, 28.0 }) {
        const Vector3d farStation(1.5, -0.6 - far, 1.5);
        std::vector<Scan> scans = { scanOf(scene, farStation, target, 1.5, scanStep, seed++) };
        for (const double x : { -1.2, 1.4 })
            scans.push_back(scanOf(scene, Vector3d(x, 3.2, 1.5), target + Vector3d(0, 0.85, 0), 1.0, scanStep, seed++));
        for (const Vector3d& eye : { farStation + Vector3d(0, 0, 0.2), Vector3d(-2.0, -7.5, 2.0) })
            for (const int step : { 1, 2, 16 })
                for (const double halfAcross : { 0.3 * radius, 0.6 * radius, 1.3 * radius }) {
                    const Outlined o = outlineOf(scans, eye, target, halfAcross, 0.6, step);
                    int onIt = 0;
                    for (const Vector3d& p : o.cloud)
                        onIt += std::fabs(std::hypot(p.y + 0.6, p.z - 1.6) - radius) < 0.008 ? 1 : 0;
                    const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
                    using Outcome = PipeFromCloud::Outcome;
                    const bool made = fit.outcome == Outcome::Made;
                    const bool asked = fit.outcome == Outcome::Noisy || fit.outcome == Outcome::Loose
                        || fit.outcome == Outcome::Unsteady || fit.outcome == Outcome::Doubtful;
                    const double off = std::max(
                        std::hypot(fit.start.y + 0.6, fit.start.z - 1.6), std::hypot(fit.end.y + 0.6, fit.end.z - 1.6));
                    const double error = std::fabs(2.0 * fit.radius - 2.0 * radius);
                    SCOPED_TRACE("far station " + std::to_string(far) + " m off, eye (" + std::to_string(eye.x) + ", "
                        + std::to_string(eye.y) + "), subsampling " + std::to_string(step) + ", half across "
                        + std::to_string(halfAcross) + ": outcome " + std::to_string(int(fit.outcome)) + ", "
                        + std::to_string(onIt) + " of " + std::to_string(o.cloud.size()) + " points on it, diameter "
                        + std::to_string(2.0 * fit.radius) + " off " + std::to_string(off) + "; " + fit.shown);
                    if (made) {
                        EXPECT_LE(error, 0.01 * 2.0 * radius);
                        EXPECT_LE(off, 0.0025);
                    } else if (asked) {
                        EXPECT_LE(error, fit.diameterSpread);
                        EXPECT_LE(off, fit.axisSpread);
                    } else {
                        // Refused, naming what the middle meets on the
                        // pipe, not the wall or the pipe behind it.
                        EXPECT_NEAR(fit.frontAway, length(target - eye) - radius, radius);
                    }
                    if (onIt >= 30) {
                        ++clear;
                        clearGiven += made || asked ? 1 : 0;
                    }
                }
    }
    EXPECT_GE(clear, 12);
    EXPECT_EQ(clearGiven, clear);
}

} // namespace surfacemetfirsttest
