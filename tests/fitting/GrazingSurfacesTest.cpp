// Surfaces a tripod sees at a grazing angle, through the engine as the fit
// commands call it (the lasso's cloud, its middle, the eye, the scans'
// points about it read as the view hands them over): a floor 1.5 m under
// the scanner 1 to 30 m away (an incidence of 34 to 87 degrees), with Fit
// Plane to Cloud; a Ø0.2 pipe run 1 m over the floor seen along its length,
// 3 to 12 m along it and 16 to 20 degrees off its axis where the lasso's
// middle meets it, with Fit Pipe to Cloud. Scans of 0.5 and 1 mrad, range
// noise of 1 mm and a beam three steps wide; the view drawing every point
// and every second one. The table of what each row gave is printed; the
// rule: none made wrong, every question's spread holding the truth 19
// times in 20, none of these clear outlines refused beyond 1 in 20.
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ScanPointReader.h"
#include "fitting/ShapeFromCloud.h"
#include "samples/SceneArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace grazingsurfacestest {

// The floor (z = 0) and, where radius is not 0, a horizontal pipe run
// along y (its axis through (x, 0, z)) from y = 0.5 to 40.
scenescans::Cast floorAndRun(double x, double z, double radius)
{
    return [x, z, radius](const Vector3d& o, const Vector3d& d) {
        scenescans::Hit best;
        if (d.z < -1e-12)
            scenescans::keepNearer(best, -o.z / d.z, Vector3d(0, 0, 1), 0.35);
        const double wx = o.x - x, wz = o.z - z;
        const double qa = d.x * d.x + d.z * d.z, qb = 2.0 * (d.x * wx + d.z * wz);
        const double qc = wx * wx + wz * wz - radius * radius;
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

// A window of a scan about the beam towards look, size pixels square, step
// radians apart, 1 mm of range noise and a beam three steps wide; its
// area for the reader.
struct Scan {
    Vector3d station;
    int size = 0;
    std::vector<Vector3d> points;
    std::vector<char> has;

    Scan(const scenescans::Cast& cast, const Vector3d& at, const Vector3d& look, int pixels, double step,
        std::uint64_t seed)
        : station(at)
        , size(pixels)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = 3.0;
        scenescans::Noise noise(seed);
        const Vector3d w = look - station;
        const double azimuth = std::atan2(w.x, w.y), elevation = std::asin(w.z / length(w));
        for (int c = 0; c < size; ++c)
            for (int r = 0; r < size; ++r) {
                const double a = azimuth + (c - size / 2) * step, e = elevation + (r - size / 2) * step;
                const Vector3d d(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
                const scenescans::Measured m = scenescans::measure(cast, station, d, step, 0.001, artefacts, noise);
                has.push_back(std::isfinite(m.range) ? 1 : 0);
                points.push_back(std::isfinite(m.range) ? station + d * m.range : Vector3d());
            }
    }

    ScanArea area() const
    {
        ScanArea a;
        const Scan* scan = this;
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

// One case of the table: the floor or the run, where the lasso's middle
// meets it and how far off the run's axis the eye looks there, the scan's
// step and the view's subsampling.
struct Case {
    bool run;
    double along; // metres from the tripod along the floor or the run
    double degrees; // off the run's axis
    double step;
    int every;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const double step : { 0.0005, 0.001 })
        for (const int every : { 1, 2 }) {
            for (const double along : { 1.0, 3.0, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0 })
                all.push_back({ false, along, 0.0, step, every });
            for (const double along : { 3.0, 4.0, 6.0, 8.0, 12.0 })
                for (const double degrees : { 16.0, 18.0, 20.0 })
                    all.push_back({ true, along, degrees, step, every });
        }
    return all;
}

enum class Outcome { Right, Wrong, AskedHeld, AskedMissed, Refused };

struct Counts {
    int right = 0, wrong = 0, askedHeld = 0, askedMissed = 0, refused = 0;
    int all() const { return right + wrong + askedHeld + askedMissed + refused; }
    void add(Outcome o)
    {
        right += o == Outcome::Right;
        wrong += o == Outcome::Wrong;
        askedHeld += o == Outcome::AskedHeld;
        askedMissed += o == Outcome::AskedMissed;
        refused += o == Outcome::Refused;
    }
};

const double tripodHeight = 1.5, runZ = 1.0, runRadius = 0.1;

// The case scanned from the tripod, outlined from it (every point of the
// lasso at the subsampling) and fitted; what the fit said in said.
Outcome fitted(const Case& k, std::uint64_t seed, std::string& said)
{
    const Vector3d tripod(0, 0, tripodHeight);
    // The run off to the side, so that the ray from the tripod to its axis
    // at the distance along lies the angle given off the axis.
    const double off = k.along * std::tan(k.degrees * M_PI / 180.0);
    const double rise = tripodHeight - runZ;
    const double runX = k.run ? std::sqrt(std::max(0.0, off * off - rise * rise)) : 0.0;
    const Vector3d middle = k.run ? Vector3d(runX, k.along, runZ) : Vector3d(0, k.along, 0);
    const int pixels = 81;
    const Scan scan(floorAndRun(runX, runZ, k.run ? runRadius : 0.0), tripod, middle, pixels, k.step, seed);
    CloudOutline outline;
    outline.hasEye = outline.hasMiddle = true;
    outline.eye = tripod;
    outline.middle = unit(middle - tripod);
    outline.stations = { tripod };
    ScanPointReader::install({ scan.area() }, outline);
    // The lasso as seen from the tripod: the run's, 1.3 radii either side
    // of its axis and 0.4 m up and down as seen there; the floor's, 1 m
    // either side and 0.1 m up and down as seen (metres along the floor).
    const Vector3d forward = outline.middle;
    const Vector3d across = unit(cross(forward, Vector3d(0, 0, 1))), up = cross(across, forward);
    const double away = length(middle - tripod);
    const double wide = k.run ? 1.3 * runRadius : 1.0, high = k.run ? 0.4 : 0.1;
    std::vector<Vector3d> cloud;
    for (int c = 0; c < pixels; c += k.every)
        for (int r = 0; r < pixels; r += k.every) {
            const std::size_t i = std::size_t(c) * std::size_t(pixels) + std::size_t(r);
            if (!scan.has[i])
                continue;
            const Vector3d w = scan.points[i] - tripod;
            const double depth = dot(w, forward);
            if (std::fabs(dot(w, across) / depth * away) <= wide && std::fabs(dot(w, up) / depth * away) <= high)
                cloud.push_back(scan.points[i]);
        }
    char text[400];
    if (!k.run) {
        const ShapeFromCloud fit = fitPlaneToCloud(cloud, ModelFit(), &outline);
        if (!fit.fitted()) {
            said = fit.why;
            return Outcome::Refused;
        }
        // The floor, within a degree and 5 mm where the middle meets it.
        const double tilt = std::acos(std::min(1.0, std::fabs(fit.normal.z))) * 180.0 / M_PI;
        const double place = std::fabs(dot(fit.normal, middle) - fit.offset);
        std::snprintf(text, sizeof text, "%zu points: tilted %.3f degrees, %.4f m off, scatter %.4f, inliers %d of %d",
            cloud.size(), tilt, place, fit.scatter, fit.inlierCount, fit.fittedCount);
        said = text;
        // A plane given without a question: within a degree of the floor,
        // and where the middle meets it within 5 mm or twice the scatter it
        // states (far off, the points of a beam's spot that grazes the
        // floor come back nearer than its middle by a few millimetres).
        return tilt <= 1.0 && place <= std::max(0.005, 2.0 * fit.scatter) ? Outcome::Right : Outcome::Wrong;
    }
    const PipeFromCloud fit = fitPipeFromCloud(cloud, outline, ModelFit());
    using PipeOutcome = PipeFromCloud::Outcome;
    const bool made = fit.outcome == PipeOutcome::Made;
    const bool asked = fit.outcome == PipeOutcome::Noisy || fit.outcome == PipeOutcome::Loose
        || fit.outcome == PipeOutcome::Unsteady || fit.outcome == PipeOutcome::Doubtful;
    const double error = std::fabs(2.0 * fit.radius - 2.0 * runRadius);
    double offAxis = 0.0;
    for (const Vector3d& end : { fit.start, fit.end })
        offAxis = std::max(offAxis, std::hypot(end.x - runX, end.z - runZ));
    std::snprintf(text, sizeof text, "%zu points: outcome %d, diameter %.4f within %.4f, off by %.4f within %.4f; %s",
        cloud.size(), int(fit.outcome), 2.0 * fit.radius, fit.diameterSpread, offAxis, fit.axisSpread,
        fit.shown.c_str());
    said = text;
    if (made)
        return error <= 0.01 * 2.0 * runRadius && offAxis <= 0.0025 ? Outcome::Right : Outcome::Wrong;
    if (asked)
        return error <= fit.diameterSpread && offAxis <= fit.axisSpread ? Outcome::AskedHeld : Outcome::AskedMissed;
    return Outcome::Refused;
}

} // namespace grazingsurfacestest

using namespace grazingsurfacestest;

TEST(GrazingSurfaces, FloorsAndRunsAreFittedAtEveryRangeAndIncidence)
{
    const bool verbose = std::getenv("ORV_FIT_SPREAD_VERBOSE") != nullptr;
    std::map<std::string, Counts> rows;
    Counts all;
    std::uint64_t seed = 0;
    for (const Case& k : cases()) {
        std::string said;
        const Outcome outcome = fitted(k, ++seed, said);
        char row[80];
        if (k.run)
            std::snprintf(row, sizeof row, "run %2.0f m along, %2.0f degrees off", k.along, k.degrees);
        else
            std::snprintf(row, sizeof row, "floor %2.0f m away", k.along);
        rows[row].add(outcome);
        all.add(outcome);
        if (verbose || (outcome != Outcome::Right && outcome != Outcome::AskedHeld))
            std::printf("%s, %.1f mrad, subsampling %d: %s: %s\n", row, 1000.0 * k.step, k.every,
                outcome == Outcome::Right           ? "made right"
                    : outcome == Outcome::Wrong     ? "MADE WRONG"
                    : outcome == Outcome::AskedHeld ? "asked, spread held"
                    : outcome == Outcome::Refused   ? "refused"
                                                    : "ASKED, SPREAD MISSED",
                said.c_str());
    }
    std::printf(
        "\n| object | fits | made right | asked (spread holds) | refused | made wrong |\n|---|---|---|---|---|---|\n");
    for (const auto& [row, c] : rows)
        std::printf("| %s | %d | %d | %d (%d) | %d | %d |\n", row.c_str(), c.all(), c.right,
            c.askedHeld + c.askedMissed, c.askedHeld, c.refused, c.wrong);
    std::fflush(stdout);
    EXPECT_EQ(all.wrong, 0);
    EXPECT_GE(20 * all.askedHeld, 19 * (all.askedHeld + all.askedMissed))
        << all.askedMissed << " of " << all.askedHeld + all.askedMissed << " questions state a spread that misses";
    EXPECT_LE(20 * all.refused, all.all()) << all.refused << " of " << all.all() << " clear outlines refused";
}
