// The scans' points a fit reads: those the scanner mixed at an edge set
// aside by the mixed-pixel filters' direction test, the rest kept where
// they lie, each block read once; and the same points of a lasso's cloud
// known as mixed.
#include "fitting/CloudSurfaces.h"
#include "fitting/ScanPointReader.h"
#include "samples/SceneArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
