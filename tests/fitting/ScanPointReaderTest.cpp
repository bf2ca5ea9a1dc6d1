// The scans' points a fit reads: those the scanner mixed at an edge set
// aside where a scan line jumps beside them (a silhouette), the rest (a
// surface seen obliquely too) kept where they lie, each block read once;
// and the same points of a lasso's cloud known as mixed.
#include "fitting/ScanPointReader.h"
#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/ShapeFromCloud.h"
#include "samples/SceneArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A scan of a board 2 m ahead (y = 2) standing before a wall 10 cm behind
// it, the board's edge at x = 0 (the board to the left of it), the scanner
// at station: every mrad a beam, a spot three mrad wide, so that a few
// pixels of each row across the edge mix the board and the wall.
struct EdgeScan {
    static constexpr int columns = 41, rows = 11;
    // The pixels read: all but the outermost ring.
    static constexpr int inside = (columns - 2) * (rows - 2);
    Vector3d station;
    std::vector<Vector3d> points;
    std::vector<char> mixed; // as the scanner measured them

    explicit EdgeScan(const Vector3d& at, double footprint)
        : station(at)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = footprint;
        scenescans::Noise noise(7);
        const scenescans::Cast cast = [](const Vector3d& o, const Vector3d& d) {
            scenescans::Hit best;
            if (d.y > 0.0) {
                const double board = (2.0 - o.y) / d.y;
                if ((o + d * board).x < 0.0)
                    scenescans::keepNearer(best, board, Vector3d(0, -1, 0), 0.7);
                scenescans::keepNearer(best, (2.1 - o.y) / d.y, Vector3d(0, -1, 0), 0.6);
            }
            return best;
        };
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                const double azimuth = (c - columns / 2) * 0.001, elevation = (r - rows / 2) * 0.001;
                const Vector3d d(std::cos(elevation) * std::sin(azimuth), std::cos(elevation) * std::cos(azimuth),
                    std::sin(elevation));
                const scenescans::Measured m = scenescans::measure(cast, station, d, 0.001, 0.0, artefacts, noise);
                points.push_back(station + d * m.range);
                mixed.push_back(m.mixed ? 1 : 0);
            }
    }

    ScanArea area() const
    {
        ScanArea a;
        const EdgeScan* scan = this;
        a.pointAt = [scan](int column, int row, Vector3d& p) {
            p = scan->points[std::size_t(column) * rows + std::size_t(row)] - scan->station;
            return true;
        };
        // Every pixel but the outermost ring, whose neighbours outside the
        // scan hold no point.
        a.width = columns;
        a.height = rows;
        a.column0 = a.row0 = 1;
        a.column1 = columns - 1;
        a.row1 = rows - 1;
        a.at = station;
        a.x = Vector3d(1, 0, 0);
        a.y = Vector3d(0, 1, 0);
        a.z = Vector3d(0, 0, 1);
        return a;
    }
};

// Whether a point lies between the board and the wall, more than a
// millimetre off both.
bool floating(const Vector3d& p) { return p.y > 2.001 && p.y < 2.099; }

} // namespace

TEST(ScanPointReader, SetsAsideThePointsTheScannerMixedAndKeepsTheRest)
{
    const EdgeScan scan(Vector3d(0.0, 0.0, 0.0), 3.0);
    const int mixed = int(std::count(scan.mixed.begin(), scan.mixed.end(), 1));
    // A few on each row across the edge.
    EXPECT_GE(mixed, 2 * EdgeScan::rows);
    EXPECT_LE(mixed, 5 * EdgeScan::rows);
    ScanPointReader reader({ scan.area() });
    const std::vector<Vector3d> kept = reader(Vector3d(-1, 1, -1), Vector3d(1, 3, 1));
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), floating));
    // The board's and the wall's own points stay, but for the pixel at the
    // edge on either side.
    EXPECT_GE(int(kept.size()), EdgeScan::inside - mixed - 4 * EdgeScan::rows);
    // A box about part of the scan gives the points in it, read once.
    const std::vector<Vector3d> left = reader(Vector3d(-1, 1, -1), Vector3d(-0.01, 3, 1));
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](const Vector3d& p) { return p.x <= -0.01; }));
    EXPECT_GT(left.size(), 0u);
    EXPECT_EQ(reader.setAside(), EdgeScan::inside - int(kept.size()));
}

// A beam of no width mixes nothing: a clean edge loses only the pixels on
// either side of it, whose step runs along the beams.
TEST(ScanPointReader, AScanWithoutMixedPixelsLosesOnlyTheEdge)
{
    const EdgeScan scan(Vector3d(0.0, 0.0, 0.0), 0.0);
    ScanPointReader reader({ scan.area() });
    const std::vector<Vector3d> kept = reader(Vector3d(-1, 1, -1), Vector3d(1, 3, 1));
    EXPECT_LE(reader.setAside(), 2 * EdgeScan::rows);
    EXPECT_EQ(int(kept.size()) + reader.setAside(), EdgeScan::inside);
}

// The cloud a lasso took holds the mixed points as the view drew them: the
// outline knows them, in the frame of the outline's scans.
TEST(ScanPointReader, TheCloudsMixedPointsAreKnownByTheOutline)
{
    const EdgeScan scan(Vector3d(0.01, -0.2, 0.1), 3.0);
    CloudOutline outline;
    ScanPointReader::install({ scan.area() }, outline);
    const std::vector<char> mixed = pointsTheScannerMixed(scan.points, outline);
    ASSERT_EQ(mixed.size(), scan.points.size());
    // Those of the pixels read, that is.
    for (int c = 1; c + 1 < EdgeScan::columns; ++c)
        for (int r = 1; r + 1 < EdgeScan::rows; ++r) {
            const std::size_t i = std::size_t(c) * EdgeScan::rows + std::size_t(r);
            if (floating(scan.points[i])) {
                EXPECT_TRUE(mixed[i]) << c << ", " << r;
            }
        }
    const auto count = std::count(mixed.begin(), mixed.end(), 1);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, long(mixed.size()) / 4);
    // Without the scans, nothing is known of them.
    const std::vector<char> none = pointsTheScannerMixed(scan.points, CloudOutline());
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](char m) { return m != 0; }));
}

namespace {

// A window of a scan of a scene as the samples' model of a scanner measures
// it, the scanner at station: columns sweep the azimuth (from y towards x),
// rows the elevation, step radians apart, about the beam towards look.
struct SceneScan {
    Vector3d station;
    int columns = 0, rows = 0;
    std::vector<Vector3d> points;
    std::vector<char> has;

    SceneScan(const scenescans::Cast& cast, const Vector3d& at, const Vector3d& look, int size, double step,
        double rangeNoise, double footprint, std::uint64_t seed)
        : station(at)
        , columns(size)
        , rows(size)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = footprint;
        scenescans::Noise noise(seed);
        const Vector3d w = look - station;
        const double azimuth = std::atan2(w.x, w.y), elevation = std::asin(w.z / length(w));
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

    int count() const { return int(std::count(has.begin(), has.end(), 1)); }

    ScanArea area() const
    {
        ScanArea a;
        const SceneScan* scan = this;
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

// The floor (z = 0) and a horizontal pipe along y (its axis through
// (x, 0, z)) of the radius given, from y = 0.5 to 40; none where the radius
// is 0.
scenescans::Cast floorAndRun(double x, double z, double radius)
{
    return [x, z, radius](const Vector3d& o, const Vector3d& d) {
        scenescans::Hit best;
        if (d.z < -1e-12)
            scenescans::keepNearer(best, -o.z / d.z, Vector3d(0, 0, 1), 0.35);
        const double dx = d.x, dz = d.z, wx = o.x - x, wz = o.z - z;
        const double qa = dx * dx + dz * dz, qb = 2.0 * (dx * wx + dz * wz), qc = wx * wx + wz * wz - radius * radius;
        const double disc = qb * qb - 4.0 * qa * qc;
        if (radius > 0.0 && qa > 0.0 && disc >= 0.0) {
            const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
            const Vector3d p = o + d * t;
            if (p.y >= 0.5 && p.y <= 40.0)
                scenescans::keepNearer(best, t, unit(Vector3d(p.x - x, 0, p.z - z)), 0.75);
        }
        return best;
    };
}

} // namespace

// A surface seen obliquely is no silhouette: a floor seen from a tripod 1.5
// m over it out to 20 m (an incidence of 86 degrees), with and without range
// noise, and a pipe run seen within 16 to 20 degrees of its axis, keep
// their points, however long the steps between them grow.
TEST(ScanPointReader, SurfacesSeenObliquelyKeepTheirPoints)
{
    struct Seen {
        const char* what;
        double along; // how far from the tripod the scan looks
        double runAngle; // degrees off a pipe run's axis; 0: the floor
    };
    const Seen seen[]
        = { { "floor", 1.0, 0 }, { "floor", 5.0, 0 }, { "floor", 6.0, 0 }, { "floor", 8.0, 0 }, { "floor", 10.0, 0 },
              { "floor", 20.0, 0 }, { "run", 4.0, 16 }, { "run", 6.0, 18 }, { "run", 8.0, 20 }, { "run", 12.0, 16 } };
    std::uint64_t seed = 3;
    for (const Seen& s : seen)
        for (const double noise : { 0.0, 0.002 })
            for (const double step : { 0.0005, 0.001 }) {
                const Vector3d tripod(0, 0, 1.5);
                // A run of Ø0.2 at 1 m, off to the side so that the tripod sees
                // it at the angle given where the scan looks along it.
                const double radius = s.runAngle > 0 ? 0.1 : 0.0;
                const double off = s.along * std::tan(s.runAngle * M_PI / 180.0);
                const double runZ = 1.0, runX = std::sqrt(std::max(0.0, off * off - 0.25));
                const Vector3d look = radius > 0 ? Vector3d(runX - radius, s.along, runZ) : Vector3d(0, s.along, 0);
                const SceneScan scan(floorAndRun(runX, runZ, radius), tripod, look, 41, step, noise, 3.0, ++seed);
                ScanPointReader reader({ scan.area() });
                const Vector3d far(1000, 1000, 1000);
                const std::vector<Vector3d> kept = reader(far * -1.0, far);
                SCOPED_TRACE(std::string(s.what) + " " + std::to_string(s.along) + " m, noise " + std::to_string(noise)
                    + ", step " + std::to_string(step));
                ASSERT_GT(scan.count(), 1000);
                EXPECT_EQ(int(kept.size()) + reader.setAside(), scan.count());
                // Nearly all: the floor's (a few where the scanner's noise at
                // a grazing angle makes a jump), and the run's but for its
                // silhouettes, where it turns away from the beam before the
                // floor far behind.
                if (radius == 0.0) {
                    EXPECT_LE(reader.setAside(), 3 * scan.count() / 200) << reader.setAside() << " of " << scan.count();
                    continue;
                }
                const auto onTheRun = [&](const Vector3d& p) {
                    return std::fabs(std::hypot(p.x - runX, p.z - runZ) - radius) <= noise + 0.003;
                };
                int made = 0;
                for (std::size_t k = 0; k < scan.points.size(); ++k)
                    made += scan.has[k] && onTheRun(scan.points[k]) ? 1 : 0;
                ASSERT_GT(made, 200);
                EXPECT_GE(std::count_if(kept.begin(), kept.end(), onTheRun), 3 * made / 4) << made;
            }
}

// A pipe before a wall 5 cm behind it still has the points the scanner
// mixed at its silhouettes set aside: those off both the pipe and the wall
// by more than the noise and 3 mm.
TEST(ScanPointReader, APipeBeforeAWallHasItsMixedPointsSetAside)
{
    for (const double noise : { 0.0, 0.001 })
        for (const double away : { 2.0, 4.0 }) {
            const double radius = 0.1, wall = away + radius + 0.05;
            const scenescans::Cast cast = [=](const Vector3d& o, const Vector3d& d) {
                scenescans::Hit best;
                if (d.y > 0.0)
                    scenescans::keepNearer(best, (wall - o.y) / d.y, Vector3d(0, -1, 0), 0.6);
                const double qa = d.x * d.x + d.y * d.y, qb = 2.0 * (d.x * o.x + d.y * (o.y - away));
                const double qc = o.x * o.x + (o.y - away) * (o.y - away) - radius * radius;
                const double disc = qb * qb - 4.0 * qa * qc;
                if (disc >= 0.0) {
                    const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
                    const Vector3d p = o + d * t;
                    scenescans::keepNearer(best, t, unit(Vector3d(p.x, p.y - away, 0)), 0.75);
                }
                return best;
            };
            const SceneScan scan(cast, Vector3d(0, 0, 0), Vector3d(0, away, 0), 161, 0.001, noise, 3.0, 5);
            ScanPointReader reader({ scan.area() });
            const std::vector<Vector3d> kept = reader(Vector3d(-5, -5, -5), Vector3d(5, 10, 5));
            // Floating: off the pipe and off the wall by more than the noise
            // and 3 mm.
            const double off = noise + 0.003;
            const auto floating = [&](const Vector3d& p) {
                return std::fabs(std::hypot(p.x, p.y - away) - radius) > off && p.y < wall - off;
            };
            int floatingMade = 0;
            for (std::size_t k = 0; k < scan.points.size(); ++k)
                floatingMade += scan.has[k] && floating(scan.points[k]) ? 1 : 0;
            SCOPED_TRACE(std::to_string(away) + " m, noise " + std::to_string(noise));
            EXPECT_GE(floatingMade, 2 * 161);
            // Most: not those the scanner mixed in a share that leaves them
            // stepping across the silhouette rather than along the beam.
            EXPECT_LE(std::count_if(kept.begin(), kept.end(), floating), floatingMade / 4) << floatingMade;
            // The pipe and the wall keep their own, but for the grazing
            // point or two of a silhouette.
            EXPECT_LE(reader.setAside(), floatingMade + 2 * 2 * 161);
        }
}

// Fit Plane to Cloud on a floor seen from a tripod 1.5 m up, outlined from
// the tripod, gives the floor out to 30 m (an incidence of 87 degrees, its
// scan lines 30 cm apart on it), with range noise and with none: its points
// are not set aside as mixed, a surface measured with little noise is a
// flat face, and one seen at a grazing angle is linked across its lines,
// not one that shows too little of itself.
TEST(ScanPointReader, APlaneIsFittedToAFarFloor)
{
    for (const double noise : { 0.0, 0.00005, 0.001 })
        for (const double along : { 2.0, 5.0, 8.0, 10.0, 15.0, 20.0, 25.0, 30.0 }) {
            SCOPED_TRACE(std::to_string(along) + " m, noise " + std::to_string(noise));
            const Vector3d tripod(0, 0, 1.5), look(0, along, 0);
            const SceneScan scan(floorAndRun(0, 0, 0), tripod, look, 41, 0.0005, noise, 3.0, 11);
            CloudOutline outline;
            outline.hasEye = outline.hasMiddle = true;
            outline.eye = tripod;
            outline.middle = unit(look - tripod);
            outline.stations = { tripod };
            ScanPointReader::install({ scan.area() }, outline);
            std::vector<Vector3d> cloud;
            for (std::size_t k = 0; k < scan.points.size(); ++k)
                if (scan.has[k])
                    cloud.push_back(scan.points[k]);
            const ShapeFromCloud fit = fitPlaneToCloud(cloud, ModelFit(), &outline);
            EXPECT_TRUE(fit.fitted()) << fit.status << ": " << fit.why;
            EXPECT_GT(std::fabs(fit.normal.z), 0.999);
        }
}

// Along one scan line: a point stands beside a jump or within one (a ramp
// of points a wide spot mixed, each a step of a jump that no two pixels
// within two of each other make), never on a surface stepping evenly, nor
// at the near end of a surface's last points before a jump far behind, nor
// on a surface whose relief a spot mixes (steps up and down on it, or no
// more than the surface steps along the line across this one where it is
// seen obliquely that way).
TEST(ScanPointReader, APointWithinAJumpOfSmallStepsIsAtASilhouette)
{
    struct Line {
        const char* what;
        std::vector<float> ranges; // the point's own in the middle
        bool silhouette;
        std::vector<float> across {}; // the scan line across it, where known
    };
    const Line lines[] = {
        { "a plain face", { 3.000f, 3.001f, 3.000f, 2.999f, 3.001f, 3.000f, 3.000f, 3.001f, 2.999f, 3.000f, 3.001f,
                              3.000f, 3.000f },
            false },
        { "a floor seen obliquely, even steps", { 5.00f, 5.01f, 5.02f, 5.03f, 5.04f, 5.05f, 5.06f, 5.07f, 5.08f,
                                                    5.09f, 5.10f, 5.11f, 5.12f },
            false },
        { "beside a jump", { 3.000f, 3.000f, 3.001f, 3.000f, 3.000f, 3.000f, 3.000f, 3.040f, 3.040f, 3.041f, 3.040f,
                               3.040f, 3.040f },
            true },
        { "within a ramp of 15 mm steps from a line to a flange 45 mm behind",
            { 2.983f, 2.984f, 2.983f, 2.984f, 2.985f, 2.992f, 3.005f, 3.019f, 3.028f, 3.030f, 3.030f, 3.031f,
                3.030f },
            true },
        { "a pipe's last points before a floor far behind",
            { 2.900f, 2.901f, 2.903f, 2.906f, 2.910f, 2.916f, 2.925f, 9.500f, 9.502f, 9.504f, 9.506f, 9.508f,
                9.510f },
            true },
        // A floor 1.5 m under the tripod 8 to 9 m off, read across a beam
        // three steps wide: its steps vary by its noise and the spot's, a
        // few longer ones in a row.
        { "a floor seen at a grazing angle, uneven steps of 0.5 to 11 mm",
            { 8.6612f, 8.6398f, 8.6299f, 8.6268f, 8.6168f, 8.6163f, 8.6082f, 8.5989f, 8.5994f, 8.5934f, 8.5916f,
                8.5889f, 8.5871f },
            false },
        { "a floor seen at a grazing angle, uneven steps of 0.3 to 37 mm",
            { 8.5953f, 8.5805f, 8.5432f, 8.5406f, 8.5127f, 8.5092f, 8.4806f, 8.4725f, 8.4688f, 8.4532f, 8.4472f,
                8.4478f, 8.4400f },
            false },
        { "a floor seen at a grazing angle, four steps adding up to the least jump",
            { 8.2366f, 8.2462f, 8.2483f, 8.2503f, 8.2479f, 8.2495f, 8.2549f, 8.2663f, 8.2652f, 8.2747f, 8.2781f,
                8.2909f, 8.2930f },
            false },
        { "three points in from a pipe's silhouette, the floor far behind",
            { 2.900f, 2.900f, 2.901f, 2.902f, 2.903f, 2.905f, 2.907f, 2.910f, 2.915f, 9.500f, 9.502f, 9.504f,
                9.506f },
            false },
        // A chequer plate 10 m off seen at 81 degrees, along the line across
        // the view: its ridges and their shadows, mixed in a spot three
        // steps wide, range up and down by 1 to 3 cm from pixel to pixel.
        { "a chequer plate at a grazing angle, a ridge and a shadow either side of the point",
            { 9.9934f, 9.9894f, 9.9920f, 9.9882f, 9.9866f, 9.9693f, 10.0000f, 10.0119f, 9.9926f, 10.0069f, 9.9918f,
                9.9929f, 9.9905f },
            false },
        { "within the ramp from a line to a flange, the steps along the silhouette uneven by the spot's mixing",
            { 2.983f, 2.984f, 2.983f, 2.984f, 2.985f, 2.992f, 3.005f, 3.019f, 3.028f, 3.030f, 3.030f, 3.031f,
                3.030f },
            true,
            { 3.009f, 2.998f, 3.006f, 2.997f, 3.004f, 2.999f, 3.005f, 3.011f, 2.999f, 3.006f, 2.998f, 3.003f,
                2.997f } },
        // The same plate 15 m off at 80 degrees: three pixels in a row in
        // its ridges' shadows, then the point, a step towards the plate's
        // level; along the view the plate steps 27 mm a pixel, and the spot
        // mixes its relief within as much.
        { "a chequer plate at a grazing angle, the point beside three pixels in shadow",
            { 15.0246f, 15.0247f, 15.0246f, 15.0475f, 15.0446f, 15.0536f, 15.0300f, 15.0138f, 15.0224f, 15.0195f,
                15.0269f, 15.0259f, 15.0272f },
            false,
            { 14.8671f, 14.8934f, 14.9250f, 14.9488f, 14.9773f, 15.0021f, 15.0300f, 15.0561f, 15.0836f, 15.1131f,
                15.1389f, 15.1644f, 15.1937f } },
    };
    for (const Line& l : lines) {
        ASSERT_EQ(l.ranges.size(), std::size_t(2 * mixedPixelReach + 1)) << l.what;
        ASSERT_TRUE(l.across.empty() || l.across.size() == l.ranges.size()) << l.what;
        EXPECT_EQ(besideAJump(l.ranges.data(), mixedPixelReach, l.across.empty() ? nullptr : l.across.data()),
            l.silhouette)
            << l.what;
    }
}
