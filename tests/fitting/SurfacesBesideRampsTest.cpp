// What the set-aside of a scanner's mixed points leaves: a surface with no
// edge in view keeps its points however obliquely and far it is seen (a
// chequer plate's lugs, a floor or a wall at a grazing angle with range
// noise and a wide spot), while the ramp a wide spot mixes between a thin
// cable's silhouette and a wall close behind it is set aside.
#include "fitting/ScanPointReader.h"
#include "samples/SceneArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rampscenes {

// A square window of a scan of the scene, size pixels a side, step radians
// apart about the beam towards look, the scanner at station.
struct Window {
    Vector3d station;
    int size = 0;
    std::vector<Vector3d> points;
    std::vector<char> has;

    Window(const scenescans::Cast& cast, const Vector3d& at, const Vector3d& look, int pixels, double step,
        double rangeNoise, double footprint, std::uint64_t seed)
        : station(at)
        , size(pixels)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = footprint;
        scenescans::Noise noise(seed);
        const Vector3d w = look - station;
        const double azimuth = std::atan2(w.x, w.y), elevation = std::asin(w.z / length(w));
        for (int c = 0; c < size; ++c)
            for (int r = 0; r < size; ++r) {
                const double a = azimuth + (c - size / 2) * step, e = elevation + (r - size / 2) * step;
                const Vector3d d(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
                const scenescans::Measured m
                    = scenescans::measure(cast, station, d, step, rangeNoise, artefacts, noise);
                has.push_back(std::isfinite(m.range) ? 1 : 0);
                points.push_back(std::isfinite(m.range) ? station + d * m.range : Vector3d());
            }
    }

    int count() const { return int(std::count(has.begin(), has.end(), 1)); }

    ScanArea area() const
    {
        ScanArea a;
        const Window* scan = this;
        a.pointAt = [scan](int column, int row, Vector3d& p) {
            const std::size_t k = std::size_t(column) * std::size_t(scan->size) + std::size_t(row);
            p = scan->points[k] - scan->station;
            return scan->has[k] != 0;
        };
        a.width = a.column1 = size;
        a.height = a.row1 = size;
        a.at = station;
        a.x = Vector3d(1, 0, 0);
        a.y = Vector3d(0, 1, 0);
        a.z = Vector3d(0, 0, 1);
        return a;
    }
};

// A chequer plate (z = 0): lugs 2 mm high, 25 by 5 mm, one to a 30 mm
// square, turned a quarter from square to square.
double lugHeight(double x, double y)
{
    const double cx = std::floor(x / 0.03), cy = std::floor(y / 0.03);
    const double dx = std::fabs(x - (cx + 0.5) * 0.03), dy = std::fabs(y - (cy + 0.5) * 0.03);
    const bool alongX = (long(cx) + long(cy)) % 2 == 0;
    return (alongX ? dx < 0.0125 && dy < 0.0025 : dy < 0.0125 && dx < 0.0025) ? 0.002 : 0.0;
}

scenescans::Hit chequerPlate(const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    if (d.z >= 0.0)
        return best;
    // Through the lugs' layer in steps of 0.2 mm across the plate.
    const double t0 = (0.002 - o.z) / d.z, t1 = -o.z / d.z;
    const double dt = 0.0002 / std::max(1e-9, std::hypot(d.x, d.y));
    for (double t = t0; t < t1; t += dt) {
        const Vector3d p = o + d * t;
        if (lugHeight(p.x, p.y) >= p.z) {
            scenescans::keepNearer(best, t, Vector3d(0, 0, 1), 0.4);
            return best;
        }
    }
    scenescans::keepNearer(best, t1, Vector3d(0, 0, 1), 0.4);
    return best;
}

// The plane dot(p, n) = offset.
void keepPlane(scenescans::Hit& best, const Vector3d& o, const Vector3d& d, const Vector3d& n, double offset)
{
    const double dn = dot(d, n);
    if (std::fabs(dn) > 1e-12)
        scenescans::keepNearer(best, (offset - dot(o, n)) / dn, dn < 0.0 ? n : n * -1.0, 0.45);
}

} // namespace rampscenes

using namespace rampscenes;

// A surface with no edge in view keeps all but a few of its points: a
// chequer plate seen at 60 to 85 degrees from 3 to 20 m (its lugs mix within
// a spot, up and down from pixel to pixel), a floor 1.5 m under the tripod 5
// to 20 m off and a wall 1.5 m beside it, with range noise of 1 to 3 mm and
// spots three and five steps wide.
TEST(SurfacesBesideRamps, ASurfaceWithNoEdgeInViewKeepsItsPoints)
{
    struct Seen {
        std::string what;
        scenescans::Cast cast;
        Vector3d station, look;
    };
    std::vector<Seen> seen;
    for (const double along : { 3.0, 5.0, 10.0, 20.0 })
        for (const double incidence : { 60.0, 70.0, 78.0, 85.0 })
            seen.push_back({ "a chequer plate " + std::to_string(along) + " m off at " + std::to_string(incidence)
                    + " degrees",
                chequerPlate, Vector3d(0, 0, along / std::tan(incidence * M_PI / 180.0)), Vector3d(0, along, 0) });
    const scenescans::Cast floor = [](const Vector3d& o, const Vector3d& d) {
        scenescans::Hit best;
        keepPlane(best, o, d, Vector3d(0, 0, 1), 0.0);
        return best;
    };
    const scenescans::Cast wall = [](const Vector3d& o, const Vector3d& d) {
        scenescans::Hit best;
        keepPlane(best, o, d, Vector3d(1, 0, 0), 1.5);
        return best;
    };
    for (const double along : { 5.0, 10.0, 20.0 }) {
        seen.push_back({ "a floor " + std::to_string(along) + " m off", floor, Vector3d(0, 0, 1.5),
            Vector3d(0, along, 0) });
        seen.push_back({ "a wall beside, " + std::to_string(along) + " m along", wall, Vector3d(0, 0, 1.5),
            Vector3d(1.5, along, 1.5) });
    }
    std::uint64_t seed = 40;
    for (const Seen& s : seen)
        for (const double noise : { 0.001, 0.003 })
            for (const double footprint : { 3.0, 5.0 }) {
                SCOPED_TRACE(s.what + ", noise " + std::to_string(noise) + ", spot " + std::to_string(footprint));
                const Window scan(s.cast, s.station, s.look, 61, 0.0005, noise, footprint, ++seed);
                ScanPointReader reader({ scan.area() });
                const Vector3d far(1000, 1000, 1000);
                const std::vector<Vector3d> kept = reader(far * -1.0, far);
                ASSERT_EQ(scan.count(), 61 * 61);
                EXPECT_EQ(int(kept.size()) + reader.setAside(), scan.count());
                // A handful where the noise at a grazing angle makes a jump.
                EXPECT_LE(reader.setAside(), scan.count() / 100) << reader.setAside();
            }
}

// A cable of Ø10 or Ø33 mm 1 to 2 cm before a wall, 2 m off, scanned every
// 0.5 mrad with a spot three steps wide: the points mixed between its
// silhouette and the wall (off both by more than the noise and 3 mm),
// ramps of small steps rather than a jump, are set aside, most of them.
TEST(SurfacesBesideRamps, ACablesRampToTheWallBehindIsSetAside)
{
    for (const double radius : { 0.005, 0.0167 })
        for (const double gap : { 0.01, 0.02 })
            for (const double noise : { 0.0005, 0.002 }) {
                if (radius < 0.01 && gap < 0.015)
                    continue; // a spot on both at once, nothing between
                const double along = 2.0, wall = along + radius + gap;
                const scenescans::Cast cast = [=](const Vector3d& o, const Vector3d& d) {
                    scenescans::Hit best;
                    keepPlane(best, o, d, Vector3d(0, 1, 0), wall);
                    const double wx = o.x, wy = o.y - along;
                    const double qa = d.x * d.x + d.y * d.y, qb = 2.0 * (d.x * wx + d.y * wy);
                    const double qc = wx * wx + wy * wy - radius * radius, disc = qb * qb - 4.0 * qa * qc;
                    if (qa > 0.0 && disc >= 0.0) {
                        const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
                        const Vector3d p = o + d * t;
                        scenescans::keepNearer(best, t, unit(Vector3d(p.x, p.y - along, 0)), 0.7);
                    }
                    return best;
                };
                SCOPED_TRACE("Ø" + std::to_string(2 * radius) + " " + std::to_string(gap) + " before the wall, noise "
                    + std::to_string(noise));
                const Window scan(cast, Vector3d(0, 0, 0), Vector3d(0, along, 0), 61, 0.0005, noise, 3.0, 7);
                ScanPointReader reader({ scan.area() });
                const std::vector<Vector3d> kept = reader(Vector3d(-5, -5, -5), Vector3d(5, 10, 5));
                const double off = noise + 0.003;
                const auto floating = [&](const Vector3d& p) {
                    return std::fabs(std::hypot(p.x, p.y - along) - radius) > off && p.y < wall - off;
                };
                int floatingMade = 0;
                for (std::size_t k = 0; k < scan.points.size(); ++k)
                    floatingMade += scan.has[k] && floating(scan.points[k]) ? 1 : 0;
                ASSERT_GE(floatingMade, 61);
                EXPECT_LE(2 * std::count_if(kept.begin(), kept.end(), floating), floatingMade) << floatingMade;
            }
}
