// The pipe measured at a pick against the truth: scans of an upright pipe
// from Ø0.05 to Ø0.6 m, 1.5 m or 4 m + its diameter from the scanner,
// through range noise of 1 to 5 mm along the beams, 6 to 50 beams across
// it (the pixels at its edges left out, as a scanner leaves them), with a
// wall half a metre behind it or none, each scan seeded; picked at its
// middle and, higher and lower, half-way to its edge and near it as the
// scanner sees it. Each pick counts as measured right (the diameter within
// the share a pick promises), measured wrong, refused with its spread (and
// whether that spread holds the truth: the diameter and the axis both
// within theirs) or refused for another reason. None may be measured
// wrong, at least 19 refusals in 20 must state a spread that holds the
// truth, and every bore is measured somewhere. The sweep runs in parts,
// each printing its table per bore and noise (with, among the picks
// measured right, those whose spread, which a measured pipe does not
// state, missed the truth); ORV_FIT_SPREAD_VERBOSE prints every pick.
#include "fitting/PipeAtPixel.h"

#include "ComputedScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pickedpipespreadtest {

// Up to the noise either way, uniform, the same for a pixel however often
// it is read.
double rangeError(std::uint64_t seed, int column, int row)
{
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ULL + std::uint64_t(column) * 0xBF58476D1CE4E5B9ULL
        + std::uint64_t(row) * 0x94D049BB133111EBULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0 * 2.0 - 1.0;
}

// An upright pipe of the diameter, its axis on the x axis nearest + the
// diameter away, a wall square to the view gap metres behind its back
// (none at 0), seen with beams apart so that so many meet it across.
class ScanOfAnUprightPipe : public fittest::ComputedScan {
public:
    ScanOfAnUprightPipe(double diameter, double nearest, double gap, int beamsAcross, double noise, std::uint64_t seed)
        : ComputedScan(columnsFor(diameter, nearest, beamsAcross), columnsFor(diameter, nearest, beamsAcross),
            degreesApartFor(diameter, nearest, beamsAcross))
        , radius(0.5 * diameter)
        , away(nearest + diameter)
        , gap(gap)
        , noise(noise)
        , seed(seed)
    {
    }

    double rangeAt(int column, int row) const override
    {
        const Hit hit = hitOf(column, row);
        return hit.what == Meets::Nothing ? 0.0 : hit.range + noise * rangeError(seed, column, row);
    }

    // A scanner leaves out the pixels at the edge of a surface, where a
    // beam may have met both it and what lies behind: those whose
    // neighbour across meets something else.
    bool isPixelValid(int row, int column) const override
    {
        const Meets what = hitOf(column, row).what;
        return what != Meets::Nothing && hitOf(column - 1, row).what == what && hitOf(column + 1, row).what == what;
    }

    // The pixel whose beam passes the axis at this many radii to the side,
    // at this height.
    int columnOf(double radii) const { return columnAt(std::asin(radii * radius / away)); }
    int rowOf(double height) const { return rowAt(std::atan(height / away)); }

    const double radius;
    const double away;

private:
    enum class Meets { Nothing, Pipe, Wall };
    struct Hit {
        Meets what = Meets::Nothing;
        double range = 0.0;
    };
    Hit hitOf(int column, int row) const
    {
        Hit hit;
        if (column < 0 || row < 0 || column >= columns || row >= rows)
            return hit;
        const Vector3d beam = direction(column, row);
        const double a = beam.x * beam.x + beam.y * beam.y, b = -2.0 * beam.x * away, c = away * away - radius * radius;
        const double disc = b * b - 4.0 * a * c;
        if (a > 0.0 && disc >= 0.0)
            hit = { Meets::Pipe, (-b - std::sqrt(disc)) / (2.0 * a) };
        else if (gap > 0.0 && beam.x > 0.0)
            hit = { Meets::Wall, (away + radius + gap) / beam.x };
        return hit;
    }

    static double degreesApartFor(double diameter, double nearest, int beamsAcross)
    {
        return 2.0 * std::asin(0.5 * diameter / (nearest + diameter)) * 180.0 / M_PI / beamsAcross;
    }
    // 40 degrees each way, up and down as across.
    static int columnsFor(double diameter, double nearest, int beamsAcross)
    {
        return static_cast<int>(80.0 / degreesApartFor(diameter, nearest, beamsAcross));
    }

    const double gap;
    const double noise;
    const std::uint64_t seed;
};

const double noises[] = { 0.001, 0.002, 0.003, 0.005 };
const int beamCounts[] = { 6, 12, 25, 50 };
const double nearests[] = { 1.5, 4.0 };
const double gaps[] = { 0.0, 0.5 };
// Where the pick lies: in radii from the axis as seen, and its height (a
// pick's window is centred on it, so that each takes other points).
struct Pick {
    double radii, height;
};
const Pick picks[] = { { 0.0, 0.0 }, { 0.5, 0.15 }, { 0.8, -0.15 } };

// A pick's figure: its diameter within this share of the truth.
constexpr double promisedDiameterShare = pickedPipeLoosestDiameter;

enum class Outcome { Right, Wrong, RefusedHeld, RefusedMissed, Refused };

struct Counts {
    int right = 0, rightMissed = 0, wrong = 0, refusedHeld = 0, refusedMissed = 0, refused = 0;
    void add(const Counts& other)
    {
        right += other.right;
        rightMissed += other.rightMissed;
        wrong += other.wrong;
        refusedHeld += other.refusedHeld;
        refusedMissed += other.refusedMissed;
        refused += other.refused;
    }
};

// One pick on the scan, counted.
Outcome pickOf(ScanOfAnUprightPipe& scan, double diameter, const Pick& pick, bool& heldByItsSpread, PipeAtPixel& found)
{
    found = findPipeAtPixel(scan, scan.columnOf(pick.radii), scan.rowOf(pick.height));
    const double diameterError = std::fabs(2.0 * found.radius - diameter);
    double axisError = 0.0;
    for (const Vector3d& end : { found.axisStart, found.axisEnd })
        axisError = std::max(axisError, std::hypot(end.x - scan.away, end.y));
    heldByItsSpread = diameterError <= found.check.diameterSpread && axisError <= found.check.axisSpread;
    if (found.found())
        return diameterError <= promisedDiameterShare * diameter ? Outcome::Right : Outcome::Wrong;
    if (found.outcome == PipeAtPixel::Outcome::NotAPipe && found.check.verdict == PickedPipeCheck::Verdict::Loose)
        return heldByItsSpread ? Outcome::RefusedHeld : Outcome::RefusedMissed;
    return Outcome::Refused;
}

// Sweeps the bores through every noise, scene and pick, and keeps the
// rules.
void sweepBores(const std::vector<double>& diameters, std::uint64_t seed)
{
    const bool verbose = std::getenv("ORV_FIT_SPREAD_VERBOSE") != nullptr;
    std::map<std::pair<double, double>, Counts> table;
    for (const double diameter : diameters)
        for (const double noise : noises)
            for (const double nearest : nearests)
                for (const int beams : beamCounts)
                    for (const double gap : gaps) {
                        ScanOfAnUprightPipe scan(diameter, nearest, gap, beams, noise, ++seed);
                        for (const Pick& pick : picks) {
                            bool held = false;
                            PipeAtPixel found;
                            const Outcome outcome = pickOf(scan, diameter, pick, held, found);
                            Counts& c = table[{ diameter, noise }];
                            c.right += outcome == Outcome::Right;
                            c.rightMissed += outcome == Outcome::Right && !held;
                            c.wrong += outcome == Outcome::Wrong;
                            c.refusedHeld += outcome == Outcome::RefusedHeld;
                            c.refusedMissed += outcome == Outcome::RefusedMissed;
                            c.refused += outcome == Outcome::Refused;
                            if (!verbose && outcome != Outcome::Wrong && outcome != Outcome::RefusedMissed)
                                continue;
                            const char* word = outcome == Outcome::Right ? "measured right"
                                : outcome == Outcome::Wrong              ? "MEASURED WRONG"
                                : outcome == Outcome::RefusedHeld        ? "refused, spread held"
                                : outcome == Outcome::RefusedMissed      ? "REFUSED, SPREAD MISSED"
                                                                         : "refused";
                            std::printf("Ø%.2f at %.2f m, noise %.3f, %d beams across, wall %.1f, pick %.1f radii "
                                        "%+.2f m up: %d of %d points, %s (%d): diameter %.4f (%+.2f %%) within "
                                        "%.4f, axis within %.4f%s\n",
                                diameter, scan.away, noise, beams, gap, pick.radii, pick.height,
                                found.check.measuredCount, found.pointCount, word, int(found.check.verdict),
                                2.0 * found.radius, 100.0 * (2.0 * found.radius - diameter) / diameter,
                                found.check.diameterSpread, found.check.axisSpread, held ? "" : " (spread missed)");
                        }
                    }
    std::printf("| bore | noise | measured right (its spread missed) | refused, spread held | refused, spread missed | "
                "refused | measured wrong |\n|---|---|---|---|---|---|---|\n");
    Counts all;
    std::map<double, int> measured;
    for (const auto& [key, c] : table) {
        std::printf("| Ø%.2f | %.0f mm | %d (%d) | %d | %d | %d | %d |\n", key.first, 1000.0 * key.second, c.right,
            c.rightMissed, c.refusedHeld, c.refusedMissed, c.refused, c.wrong);
        all.add(c);
        measured[key.first] += c.right;
    }
    std::printf("| all | | %d (%d) | %d | %d | %d | %d |\n", all.right, all.rightMissed, all.refusedHeld,
        all.refusedMissed, all.refused, all.wrong);
    std::fflush(stdout);
    EXPECT_EQ(all.wrong, 0);
    EXPECT_GE(20 * all.refusedHeld, 19 * (all.refusedHeld + all.refusedMissed))
        << all.refusedMissed << " of " << all.refusedHeld + all.refusedMissed << " refusals state a spread that misses";
    // A pick measures every bore somewhere: the spreads are no excuse to
    // refuse everything.
    for (const auto& [diameter, count] : measured)
        EXPECT_GT(count, 0) << "Ø" << diameter << " is measured nowhere";
}

// The sweep in two parts, the bores taken alternately, each a test of its
// own that keeps the rules.
struct Part {
    const char* name;
    std::vector<double> diameters;
    std::uint64_t firstSeed;
};

const Part parts[] = {
    { "Bores005To035", { 0.05, 0.12, 0.35 }, 0 },
    { "Bores008To060", { 0.08, 0.2, 0.6 }, 1000000 },
};

class PickedPipeSpread : public ::testing::TestWithParam<Part> { };

TEST_P(PickedPipeSpread, NoPickIsMeasuredWrongAndTheSpreadsRefusedWithHoldTheTruth)
{
    sweepBores(GetParam().diameters, GetParam().firstSeed);
}

INSTANTIATE_TEST_SUITE_P(Sweep, PickedPipeSpread, ::testing::ValuesIn(parts),
    [](const ::testing::TestParamInfo<Part>& info) { return std::string(info.param.name); });

// The points of an upright pipe of the radius, its axis 2 m ahead along x,
// that a scanner at the origin sees over the arc (degrees either way of
// the middle as seen), 0.4 m tall, each moved along its beam by up to the
// noise.
std::vector<Vector3d> pipeSeenOver(double radius, double arc, double noise, std::uint64_t seed)
{
    const double away = 2.0;
    std::vector<Vector3d> points;
    for (int i = -12; i <= 12; ++i)
        for (int j = -10; j <= 10; ++j) {
            const double t = arc * M_PI / 180.0 * i / 12.0;
            const Vector3d onSurface(away - radius * std::cos(t), radius * std::sin(t), 0.02 * j);
            points.push_back(onSurface + unit(onSurface) * (noise * rangeError(seed, i, j)));
        }
    return points;
}

// The check on a thin pipe seen through the scanner's noise, the scanner's
// place given: one its points fix is held, within its spread; one they fix
// only loosely is refused with a spread that holds the truth; one whose
// noise is too deep for its curve is refused as such.
TEST(PickedPipeCheck, SaysHowFarTheNoiseAlongTheBeamsLeavesThePipe)
{
    using Verdict = PickedPipeCheck::Verdict;
    const struct {
        double radius, arc, noise;
        Verdict verdict;
        const char* says;
    } cases[] = {
        { 0.04, 85.0, 0.008, Verdict::Held, "" },
        { 0.025, 60.0, 0.004, Verdict::Loose, "(both together, 19 times in 20" },
        { 0.025, 85.0, 0.012, Verdict::Swamped, "more than can be reckoned" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        SCOPED_TRACE(c.noise);
        const std::vector<Vector3d> points = pipeSeenOver(c.radius, c.arc, c.noise, 7);
        const std::vector<char> used(points.size(), 1);
        const PickedPipeCheck check = checkPickedPipe(points, used, Vector3d(2.0, 0.0, -0.2), Vector3d(2.0, 0.0, 0.2),
            c.radius, 0.01, Vector3d(0, 0, 0), nullptr);
        EXPECT_EQ(check.verdict, c.verdict) << 2.0 * check.radius << " within " << check.diameterSpread;
        const std::string why = pickedPipeRefusal(check, 0.01);
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        if (c.verdict != Verdict::Swamped) {
            EXPECT_LE(std::fabs(check.radius - c.radius), 0.5 * check.diameterSpread);
            EXPECT_LE(std::hypot(check.start.x - 2.0, check.start.y), check.axisSpread);
        }
    }
}

} // namespace pickedpipespreadtest
