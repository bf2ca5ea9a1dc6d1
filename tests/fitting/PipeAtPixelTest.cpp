// The pipe under a pick on the sample scan, against the room's truth
// (samples/MakeSampleScan.cpp: the first scan's frame is the room's): every
// pipe measures at its size wherever it is picked, and walls, the floor and
// a corner of the room make no pipe. And the check of a picked pipe on
// shapes made here.
#include "fitting/PipeAtPixel.h"
#include "fitting/ModelFit.h"
#include "fitting/PickedPipeCheck.h"

#include "ComputedScan.h"

#include "scanfiles/ScanFile.h"
#include "scanimage/ScanImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

class SampleScanPicks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scan = std::make_unique<ScanFile>();
        const int status = scan->openWhole(ORV_SAMPLE_SCAN, false, 24.0);
        ASSERT_TRUE(status == ScanFileReadOk || status == ScanOperationOk) << status;
        points.assign(static_cast<size_t>(scan->getWidth()) * scan->getHeight(), Vector3d());
        for (int c = 0; c < scan->getWidth(); ++c)
            for (int r = 0; r < scan->getHeight(); ++r)
                if (scan->isPixelValid(r, c))
                    scan->getPoint(c, r, points[static_cast<size_t>(r) * scan->getWidth() + c]);
    }
    static void TearDownTestSuite() { scan.reset(); }

    // The pixel whose point lies nearest the room point p.
    static std::pair<int, int> pixelAt(const Vector3d& p)
    {
        double best = std::numeric_limits<double>::infinity();
        std::pair<int, int> pixel(-1, -1);
        for (size_t i = 0; i < points.size(); ++i) {
            const double d = length(points[i] - p);
            if (d < best) {
                best = d;
                pixel = { static_cast<int>(i % scan->getWidth()), static_cast<int>(i / scan->getWidth()) };
            }
        }
        EXPECT_LT(best, 0.05) << "nothing of the room at " << p.x << " " << p.y << " " << p.z;
        return pixel;
    }

    static std::unique_ptr<ScanFile> scan;
    static std::vector<Vector3d> points;
};

std::unique_ptr<ScanFile> SampleScanPicks::scan;
std::vector<Vector3d> SampleScanPicks::points;

// Counts the messages the fitting engine shows while it lives.
class EngineMessages {
public:
    EngineMessages()
        : saved(modelFitMessageFunction())
    {
        shown = 0;
        setModelFitMessageCallback([](const char*, int) {
            ++shown;
            return 0;
        });
    }
    ~EngineMessages() { setModelFitMessageCallback(saved); }
    EngineMessages(const EngineMessages&) = delete;
    EngineMessages& operator=(const EngineMessages&) = delete;
    int count() const { return shown; }

private:
    static int shown;
    ModelFitMessageFunction saved;
};
int EngineMessages::shown = 0;

// A point of a pipe's surface along x at (y, z) of radius r, at x and at
// the angle round it from the direction towards the scanner (degrees, up
// positive).
Vector3d onRackPipe(double x, double y, double z, double r, double degrees)
{
    const double toward = std::atan2(-z, -y);
    const double a = toward + degrees * M_PI / 180.0;
    return Vector3d(x, y + r * std::cos(a), z + r * std::sin(a));
}

// The same for a vertical pipe at (x, y).
Vector3d onVerticalPipe(double x, double y, double z, double r, double degrees)
{
    const double toward = std::atan2(-y, -x);
    const double a = toward + degrees * M_PI / 180.0;
    return Vector3d(x + r * std::cos(a), y + r * std::sin(a), z);
}

} // namespace

// The rack's 0.30 m pipe picked along it and round its side the scanner
// sees, and the room's other pipes: each measures within 1 % of its size
// (the riser and the lower rack pipe, seen across fewer pixels, within 2 %),
// and the measured axis is the pipe's.
TEST_F(SampleScanPicks, EveryPipeMeasuresAtItsSizeWhereverItIsPicked)
{
    const struct {
        const char* what;
        Vector3d pick;
        double diameter;
        double share; // of the diameter
        Vector3d axisPoint; // on the true axis
        Vector3d axis;
    } cases[] = {
        { "rack 0.30 at x -1, front", onRackPipe(-1.0, 4.2, 1.8, 0.15, 0), 0.30, 0.01, { 0, 4.2, 1.8 }, { 1, 0, 0 } },
        { "rack 0.30 at x 0.4, low side", onRackPipe(0.4, 4.2, 1.8, 0.15, -50), 0.30, 0.01, { 0, 4.2, 1.8 },
            { 1, 0, 0 } },
        { "rack 0.30 at x 0.4, front", onRackPipe(0.4, 4.2, 1.8, 0.15, 0), 0.30, 0.01, { 0, 4.2, 1.8 }, { 1, 0, 0 } },
        { "rack 0.30 at x 0.4, high side", onRackPipe(0.4, 4.2, 1.8, 0.15, 45), 0.30, 0.01, { 0, 4.2, 1.8 },
            { 1, 0, 0 } },
        { "rack 0.30 at x 0.6, near its low edge", onRackPipe(0.6, 4.2, 1.8, 0.15, -70), 0.30, 0.01, { 0, 4.2, 1.8 },
            { 1, 0, 0 } },
        { "rack 0.30 at x 1.5, front", onRackPipe(1.5, 4.2, 1.8, 0.15, 0), 0.30, 0.01, { 0, 4.2, 1.8 }, { 1, 0, 0 } },
        { "rack 0.30 at x 3, front", onRackPipe(3.0, 4.2, 1.8, 0.15, 0), 0.30, 0.01, { 0, 4.2, 1.8 }, { 1, 0, 0 } },
        { "rack 0.30 at x -3, front", onRackPipe(-3.0, 4.2, 1.8, 0.15, 10), 0.30, 0.01, { 0, 4.2, 1.8 }, { 1, 0, 0 } },
        { "rack 0.20", onRackPipe(0.5, 4.2, 1.3, 0.10, 0), 0.20, 0.02, { 0, 4.2, 1.3 }, { 1, 0, 0 } },
        { "line 0.16 in front of the rack", onRackPipe(0.5, 3.7, 1.8, 0.08, 0), 0.16, 0.015, { 0, 3.7, 1.8 },
            { 1, 0, 0 } },
        { "riser 0.50", onVerticalPipe(3.5, -2.5, -0.5, 0.25, 20), 0.50, 0.02, { 3.5, -2.5, 0 }, { 0, 0, 1 } },
        { "tank 1.80", onVerticalPipe(3.0, 2.0, -0.3, 0.9, -10), 1.80, 0.01, { 3.0, 2.0, 0 }, { 0, 0, 1 } },
        { "header 0.40", Vector3d(-4.0, 0.5, 0.2), 0.40, 0.01, { -4.2, 0, 0.2 }, { 0, 1, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [column, row] = pixelAt(c.pick);
        const PipeAtPixel found = findPipeAtPixel(*scan, column, row);
        ASSERT_TRUE(found.found()) << int(found.outcome) << ": "
                                   << pickedPipeRefusal(found.check, found.tolerance);
        EXPECT_NEAR(2.0 * found.radius, c.diameter, c.share * c.diameter);
        const Vector3d axis = unit(found.axisEnd - found.axisStart);
        EXPECT_GT(std::fabs(dot(axis, c.axis)), std::cos(2.0 * M_PI / 180.0));
        const Vector3d off = found.axisStart - c.axisPoint;
        EXPECT_LT(length(off - c.axis * dot(off, c.axis)), 0.01) << "the axis is the pipe's";
        EXPECT_LT(found.check.pickOffset, found.tolerance);
    }
}

// Flat surfaces and a corner of the room: a cylinder fits them within its
// tolerance (hundreds of metres across on a wall), and none is taken. (A
// corner's fit runs along one wall or across both, as the robust fit's
// samples fall: flat, or two strips.)
TEST_F(SampleScanPicks, WallsFloorsAndCornersMakeNoPipe)
{
    using Verdict = PickedPipeCheck::Verdict;
    const struct {
        const char* what;
        Vector3d pick;
        std::vector<Verdict> verdicts;
    } cases[] = {
        { "the east wall", Vector3d(7.0, 0.5, 0.0), { Verdict::Flat } },
        { "the north wall", Vector3d(1.0, 5.0, 0.8), { Verdict::Flat } },
        { "the floor", Vector3d(2.0, -1.5, -1.5), { Verdict::Flat } },
        { "the ceiling", Vector3d(-1.0, -2.0, 2.5), { Verdict::Flat } },
        { "the east wall's corner with the south wall", Vector3d(6.95, -4.0, 1.3),
            { Verdict::Flat, Verdict::SeparateStrips } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [column, row] = pixelAt(c.pick);
        const PipeAtPixel found = findPipeAtPixel(*scan, column, row);
        EXPECT_EQ(found.outcome, PipeAtPixel::Outcome::NotAPipe) << 2.0 * found.radius;
        EXPECT_NE(std::find(c.verdicts.begin(), c.verdicts.end(), found.check.verdict), c.verdicts.end())
            << int(found.check.verdict);
        const std::string why = pickedPipeRefusal(found.check, found.tolerance);
        EXPECT_NE(why.find(" m"), std::string::npos) << "with the figures: " << why;
    }
}

// Picks on the lower part of the tank (where its windows take in the floor)
// and on walls: whatever stages the search goes through, the engine shows
// no message of its own; the outcome given back is the whole answer.
TEST_F(SampleScanPicks, NoStageOfTheSearchShowsAMessageOfItsOwn)
{
    const struct {
        const char* what;
        Vector3d pick;
        bool pipe;
    } cases[] = {
        { "the tank near the floor", onVerticalPipe(3.0, 2.0, -1.35, 0.9, 0), true },
        { "the tank low on its side", onVerticalPipe(3.0, 2.0, -1.2, 0.9, -25), true },
        { "the tank half-way up", onVerticalPipe(3.0, 2.0, -0.3, 0.9, 15), true },
        { "the east wall", Vector3d(7.0, 0.5, 0.0), false },
        { "the north wall", Vector3d(1.0, 5.0, 0.8), false },
        { "the west wall low down", Vector3d(-5.0, -2.0, -1.2), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [column, row] = pixelAt(c.pick);
        const EngineMessages messages;
        const PipeAtPixel found = findPipeAtPixel(*scan, column, row);
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(found.found(), c.pipe) << pipeAtPixelRefusal(found);
        if (c.pipe) {
            EXPECT_NEAR(2.0 * found.radius, 1.80, 0.018);
        }
    }
}

// A pipe found at a pick spans the points it was measured on: where the
// window reaches past the pipe's end (the tank's top at 0.8, the floor at
// -1.5 under the tank and the riser), the axis ends there; its
// ends never lie beyond the pipe's own.
TEST_F(SampleScanPicks, APickedPipeSpansItsPointsNotItsWindow)
{
    const struct {
        const char* what;
        Vector3d pick;
        double bottom, top; // of the pipe, in z
        double endsAt; // the end the window reaches past (NaN: none)
    } cases[] = {
        { "the tank near its top", onVerticalPipe(3.0, 2.0, 0.5, 0.9, 0), -1.5, 0.8, 0.8 },
        { "the tank near the floor", onVerticalPipe(3.0, 2.0, -1.35, 0.9, 10), -1.5, 0.8, -1.5 },
        { "the tank half-way up", onVerticalPipe(3.0, 2.0, -0.3, 0.9, -10), -1.5, 0.8, std::nan("") },
        { "the riser near the floor", onVerticalPipe(3.5, -2.5, -1.4, 0.25, 0), -1.5, 0.42, -1.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [column, row] = pixelAt(c.pick);
        const PipeAtPixel found = findPipeAtPixel(*scan, column, row);
        ASSERT_TRUE(found.found()) << pipeAtPixelRefusal(found);
        const double low = std::min(found.axisStart.z, found.axisEnd.z);
        const double high = std::max(found.axisStart.z, found.axisEnd.z);
        EXPECT_GE(low, c.bottom - 0.01);
        EXPECT_LE(high, c.top + 0.01);
        // The pick lies within the span, which is about as long as the
        // window at most (the window's rows, at the pick's range, take in
        // a little more further away).
        EXPECT_LE(low, c.pick.z);
        EXPECT_GE(high, c.pick.z);
        EXPECT_LE(high - low, 1.25 * found.window);
        if (!std::isnan(c.endsAt)) {
            EXPECT_NEAR(std::fabs(c.endsAt - low) < std::fabs(c.endsAt - high) ? low : high, c.endsAt, 0.02);
        }
    }
}

namespace {

// A scan of a room 8 m square and 4 m high taken 1 m from a 0.30 m
// upright pipe, 40000 columns by 20000 rows (0.009 degrees apart, as a
// dense scan at close range has them): its points are worked out as they
// are read, and the reads are counted.
class DenseScanOfAPipe : public fittest::ComputedScan {
public:
    static constexpr int columnCount = 40000;
    static constexpr int rowCount = 20000;
    static constexpr double pipeX = 1.0, pipeRadius = 0.15;

    DenseScanOfAPipe()
        : ComputedScan(columnCount, rowCount, 0.009)
    {
    }

    // The pixel of the pipe's front at the scanner's height.
    int pickColumn() const { return columns / 2; }
    int pickRow() const { return rows / 2; }

    // The nearest of the pipe and the room's walls, floor and ceiling, with
    // a scatter of up to half a millimetre.
    double rangeAt(int column, int row) const override
    {
        const Vector3d d = direction(column, row);
        double t = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            const double v = axis == 0 ? d.x : (axis == 1 ? d.y : d.z);
            if (std::fabs(v) < 1e-12)
                continue;
            const double wall = axis == 2 ? (v > 0 ? 2.5 : -1.5) : (v > 0 ? 4.0 : -4.0);
            t = std::min(t, wall / v);
        }
        const double a = d.x * d.x + d.y * d.y;
        const double b = -2.0 * pipeX * d.x;
        const double disc = b * b - 4.0 * a * (pipeX * pipeX - pipeRadius * pipeRadius);
        if (a > 1e-12 && disc >= 0.0) {
            const double hit = (-b - std::sqrt(disc)) / (2.0 * a);
            if (hit > 0.0)
                t = std::min(t, hit);
        }
        return t + 0.0005 * std::sin(12.9898 * column + 78.233 * row);
    }
};

} // namespace

// At close range on a dense scan the first window about a pick spans some
// fourteen million pixels: the pipe is found at its size on the points of
// a grid over it, reading a small share of them.
TEST(PipeAtPixel, ADenseScanAtCloseRangeIsReadOnAGrid)
{
    DenseScanOfAPipe scan;
    const PipeAtPixel found = findPipeAtPixel(scan, scan.pickColumn(), scan.pickRow());
    ASSERT_TRUE(found.found()) << pipeAtPixelRefusal(found);
    EXPECT_NEAR(2.0 * found.radius, 0.30, 0.003);
    const Vector3d axis = unit(found.axisEnd - found.axisStart);
    EXPECT_GT(std::fabs(axis.z), std::cos(0.5 * M_PI / 180.0));
    EXPECT_LT(std::hypot(found.axisStart.x - DenseScanOfAPipe::pipeX, found.axisStart.y), 0.003);
    EXPECT_LE(found.pointCount, 1100);
    // Points read: the grid's, not the window's.
    EXPECT_LT(scan.pointReads, 150000);
    EXPECT_LT(scan.rangeReads, 2500000);
}

// A pick where no cylinder fits says so with the engine's own reason.
TEST(PipeAtPixel, NoFitGivesTheEnginesStatusWithItsFigures)
{
    PipeAtPixel found;
    found.outcome = PipeAtPixel::Outcome::NoFit;
    found.pointCount = 37;
    found.fitStatus = ModelFitNoSupport;
    EXPECT_EQ(pipeAtPixelRefusal(found),
        "no pipe could be fitted to the 37 points about the pick (The data does not provide enough support for the "
        "desired model.).");
    found.fitStatus = ModelFitOk;
    EXPECT_EQ(pipeAtPixelRefusal(found), "no pipe could be fitted to the 37 points about the pick.");
}

// The check on shapes whose answer is known: a pipe's front seen with a
// scan's scatter holds; a flat patch under a vast cylinder, two strips of a
// corner, a pick away from the surface, a sliver of a thin pipe and a
// handful of points do not.
TEST(PickedPipeCheck, TellsAPipeFromWhatOnlyFitsOne)
{
    using Verdict = PickedPipeCheck::Verdict;
    // Points of a cylinder of radius r round the z axis over the arc (from,
    // to degrees), 0.5 m long, a fixed scatter of up to 1 mm off it.
    const auto arc = [](double r, double from, double to, double step, std::vector<Vector3d>& out) {
        int k = 0;
        for (double a = from; a <= to + 1e-9; a += step)
            for (int i = 0; i <= 10; ++i, ++k) {
                const double off = 0.001 * std::sin(12.9898 * k);
                const double t = a * M_PI / 180.0;
                out.emplace_back((r + off) * std::cos(t), (r + off) * std::sin(t), 0.05 * i);
            }
    };
    const double tolerance = 0.006;
    // The scanner, 2 m in front of them all.
    const Vector3d station(2.0, 0.0, 0.25);
    struct Case {
        const char* what;
        std::vector<Vector3d> points;
        double radius;
        Vector3d axisStart;
        Vector3d pick;
        Verdict verdict;
    };
    std::vector<Case> cases;
    {
        Case c { "a pipe's front", {}, 0.15, Vector3d(0, 0, 0), Vector3d(0.15, 0, 0.2), Verdict::Held };
        arc(0.15, -70, 70, 5, c.points);
        cases.push_back(c);
    }
    {
        // A wall at x = 0.15 seen as a cylinder of radius 500 whose axis
        // lies 499.85 m behind it.
        Case c { "a wall", {}, 500.0, Vector3d(-499.85, 0, 0), Vector3d(0.15, 0, 0.2), Verdict::Flat };
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 10; ++j)
                c.points.emplace_back(0.15 + 0.001 * std::sin(3.7 * (i * 11 + j)), -0.25 + 0.025 * i, 0.05 * j);
        cases.push_back(c);
    }
    {
        Case c { "two walls in a corner", {}, 0.2, Vector3d(0, 0, 0), Vector3d(0.2, 0, 0.2), Verdict::SeparateStrips };
        arc(0.2, -5, 5, 1, c.points);
        arc(0.2, 85, 95, 1, c.points);
        cases.push_back(c);
    }
    {
        Case c { "a pick off the pipe", {}, 0.15, Vector3d(0, 0, 0), Vector3d(0.25, 0, 0.2), Verdict::OffThePick };
        arc(0.15, -70, 70, 5, c.points);
        cases.push_back(c);
    }
    {
        Case c { "a sliver of a thin pipe", {}, 0.06, Vector3d(0, 0, 0), Vector3d(0.06, 0, 0.2), Verdict::Loose };
        arc(0.06, -20, 20, 10, c.points);
        cases.push_back(c);
    }
    {
        Case c { "a handful of points", {}, 0.15, Vector3d(0, 0, 0), Vector3d(0.15, 0, 0.2), Verdict::TooFewPoints };
        for (int i = 0; i < 8; ++i)
            c.points.emplace_back(0.15 * std::cos(0.2 * i), 0.15 * std::sin(0.2 * i), 0.05 * i);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> used(c.points.size(), 1);
        const PickedPipeCheck check = checkPickedPipe(
            c.points, used, c.axisStart, c.axisStart + Vector3d(0, 0, 1), c.radius, tolerance, station, &c.pick);
        EXPECT_EQ(check.verdict, c.verdict) << "bend " << check.straightness << " scatter " << check.scatter
                                            << " diameter spread " << check.diameterSpread;
        EXPECT_EQ(pickedPipeRefusal(check, tolerance).empty(), c.verdict == Verdict::Held);
    }
}
