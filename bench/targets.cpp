// Target location in a full panorama, next to its floor:
//   - locating checkerboard targets with the patch method (window cut from
//     the scan, plane fit, saddle search over every pixel, plane
//     intersection), one target per iteration, in milliseconds per target;
//   - the floor: one pass over the same windows' pixels (3D point and
//     intensity of each), as the locator's own reading of the scan.
// The scan has 10,000 x 5,000 pixels 0.036 degrees apart with 50 boards 8 m
// away; its lines are kept compressed and inflated on first touch, as a
// loaded scan's are.
#include "registration/TargetLocation.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int Columns = 10000;
constexpr int Rows = 5000;
constexpr int CountsPerColumn = 10;
constexpr int AzimuthCounts = Columns * CountsPerColumn; // one turn over the columns
constexpr int ElevationCounts = 2 * Rows; // half a turn over the rows
constexpr double Step = 2.0 * Pi / Columns;
constexpr int TargetCount = 50;
constexpr double BoardRange = 8.0;
constexpr double BoardHalf = 0.4;
constexpr double SquareHalf = 0.1;

struct Board {
    double column, row; // of the centre
    double azimuth, polar;
};

Vector3d directionAt(double column, double row)
{
    const double a = column * Step, p = (row + 1.0) * Step;
    return Vector3d(std::sin(p) * std::sin(a), std::sin(p) * std::cos(a), std::cos(p));
}

class BenchScan : public ScannerScan {
public:
    std::vector<Board> boards;

    BenchScan()
    {
        for (int k = 0; k < TargetCount; ++k) {
            Board b;
            b.column = 400.0 + 190.0 * k + 0.37;
            b.row = 1700.0 + 300.0 * (k % 5) + 0.61;
            const Vector3d d = directionAt(b.column, b.row);
            b.azimuth = std::atan2(d.x, d.y);
            b.polar = std::acos(d.z);
            boards.push_back(b);
        }
        width = Columns;
        height = Rows;
        rowSubsample = 1;
        singleRevolution = 1.0f;
        azimuthCountsPerTurn = AzimuthCounts;
        elevationCountsPerTurn = ElevationCounts;
        azimuthCountsPerColumn = static_cast<float>(CountsPerColumn);
        elevationStepDeg = static_cast<float>(Step * 180.0 / Pi);
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        range.createRaw(Columns, Rows, 0);
        intensity.createRaw(Columns, Rows, 0);
        std::vector<std::uint16_t> ranges(Rows), values(Rows);
        for (int c = 0; c < Columns; ++c) {
            std::fill(ranges.begin(), ranges.end(), std::uint16_t(20000));
            std::fill(values.begin(), values.end(), std::uint16_t(15000));
            for (const Board& b : boards)
                if (std::fabs(c - b.column) < 80.0)
                    renderBoard(b, c, ranges, values);
            range.setLine(c, ranges.data());
            intensity.setLine(c, values.data());
            range.getLine(c)->compress();
            intensity.getLine(c)->compress();
        }
        lineInfo.assign(Columns, LineInfo());
        for (int c = 0; c < Columns; ++c) {
            lineInfo[static_cast<std::size_t>(c)].value[0] = Rows;
            lineInfo[static_cast<std::size_t>(c)].value[2] = ElevationCounts / 2 - 1;
            lineInfo[static_cast<std::size_t>(c)].value[3] = c * CountsPerColumn;
        }
        rangeProvider = static_cast<RangeProvider>(&BenchScan::plainRange);
        pointProvider = static_cast<PointProvider>(&BenchScan::ownPoint);
        intensityProvider = &ScanFile::plainIntensity;
        combinedMask.create("bench", DrawMask, Columns, Rows);
    }

    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
    bool ownPoint(float column, float row, Vector3f& out)
    {
        out = Vector3f(directionAt(column, row) * plainRange(static_cast<int>(column), static_cast<int>(row)));
        return true;
    }

private:
    // A board facing the scanner: the pattern in the board's own axes, each
    // pixel the mean of 4 x 4 rays.
    void renderBoard(
        const Board& b, int column, std::vector<std::uint16_t>& ranges, std::vector<std::uint16_t>& values) const
    {
        const Vector3d n = directionAt(b.column, b.row);
        const Vector3d u = Vector3d(std::cos(b.azimuth), -std::sin(b.azimuth), 0.0);
        const Vector3d v = cross(n, u);
        const Vector3d centre = n * BoardRange;
        const auto hit = [&](double c, double r, double& t, double& s, double& w) {
            const Vector3d d = directionAt(c, r);
            t = BoardRange / dot(n, d);
            const Vector3d p = d * t - centre;
            s = dot(p, u);
            w = dot(p, v);
            return std::fabs(s) < BoardHalf && std::fabs(w) < BoardHalf;
        };
        const int first = std::max(0, static_cast<int>(b.row) - 80),
                  last = std::min(Rows, static_cast<int>(b.row) + 80);
        for (int r = first; r < last; ++r) {
            double t, s, w;
            if (!hit(column, r, t, s, w))
                continue;
            ranges[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(std::lround(t * 1000.0));
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    hit(column - 0.375 + 0.25 * i, r - 0.375 + 0.25 * j, t, s, w);
                    if (std::fabs(s) < SquareHalf && std::fabs(w) < SquareHalf)
                        sum += s * w > 0.0 ? 50000.0 : 8000.0;
                    else
                        sum += 30000.0;
                }
            values[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(sum / 16.0);
        }
    }
};

// The window the patch method cuts round a target met for the first time:
// the same size rule, limited to 40 pixels each way.
struct Window {
    int left, top, right, bottom;
};

Window windowOf(BenchScan& s, const Board& b)
{
    const int c = static_cast<int>(b.column + 1.5), r = static_cast<int>(b.row - 2.0);
    int w = 0, v = 0;
    s.projectPixel(static_cast<float>(c), static_cast<float>(r), 0.45, w, v);
    int hw = w / 2, hv = v / 2;
    if (hw > 40) {
        hv = static_cast<int>(40.0 / hw * hv);
        hw = 40;
    }
    return { s.clampColumn(c - hw), s.clampRow(r - hv), s.clampColumn(c + hw), s.clampRow(r + hv) };
}

// One pass over a window's points and intensities.
double readWindow(BenchScan& s, const Window& w)
{
    double sum = 0.0;
    for (int column = w.left; column < w.right; ++column)
        for (int row = w.top; row < w.bottom; ++row) {
            Vector3f p;
            s.getPoint(column, row, p);
            sum += p.x + s.getIntensity(column, row);
        }
    return sum;
}

BenchScan& scan()
{
    static std::unique_ptr<BenchScan> instance;
    if (!instance) {
        instance.reset(new BenchScan);
        // Inflate the lines round the targets once, so that both figures
        // are of a scan whose lines there are already plain.
        for (const Board& b : instance->boards)
            benchmark::DoNotOptimize(readWindow(*instance, windowOf(*instance, b)));
    }
    return *instance;
}

int quiet(const char*, int) { return 0; }

void BM_LocateTarget(benchmark::State& state)
{
    BenchScan& s = scan();
    setTargetLocationMessageFunction(quiet);
    int k = 0, found = 0;
    for (auto _ : state) {
        const Board& b = s.boards[static_cast<std::size_t>(k)];
        Target guess("T" + std::to_string(k), Vector3d(0, 0, 0), Vector3d(0, 0, 0), false);
        guess.pixelX = static_cast<float>(b.column + 1.5);
        guess.pixelY = static_cast<float>(b.row - 2.0);
        Target* t = locateTarget(guess, false, &s, 0);
        found += t != nullptr;
        if (t)
            s.targets.erase(guess.name);
        k = (k + 1) % TargetCount;
    }
    state.counters["found"] = found;
    setTargetLocationMessageFunction(nullptr);
}
BENCHMARK(BM_LocateTarget)->Unit(benchmark::kMillisecond)->Iterations(TargetCount);

// The floor: one pass over the same windows' pixels.
void BM_WindowPassFloor(benchmark::State& state)
{
    BenchScan& s = scan();
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readWindow(s, windowOf(s, s.boards[static_cast<std::size_t>(k)])));
        k = (k + 1) % TargetCount;
    }
}
BENCHMARK(BM_WindowPassFloor)->Unit(benchmark::kMillisecond)->Iterations(TargetCount);

} // namespace

BENCHMARK_MAIN();
