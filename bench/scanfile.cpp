// Points per second of ScanFile::computePoint over a whole 10000 x 5000 scan,
// next to its floor: a plain spherical-to-Cartesian loop over the same angles
// and ranges held in one array.
// And the points of a 2000 x 1000 window of a mirror-model scan read as a
// fit reads them (getPoint, column by column), beside the same points made
// beam by beam (the scanner model's rotations for every point) and beside
// their floor: the window's ranges read and each turned along a direction
// held per row by an angle held per column.
//   bench_scanfile --benchmark_min_time=1x
#include "scanfiles/ScanFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kColumns = 10000;
constexpr int kRows = 5000;
constexpr double kPi = 3.14159265358979323846;

std::uint16_t rangeOf(int column, int row)
{
    return static_cast<std::uint16_t>(1000 + (column * 7 + row * 3) % 30000);
}

// A scan of 1 mm ranges with a plain range provider in place of the
// scanner models' encodings.
class BenchScan : public ScanFile {
public:
    BenchScan()
    {
        width = kColumns;
        height = kRows;
        hasRangeFlag = 1;
        rangeOffsetApplied = 1;
        range.createRaw(kColumns, kRows, 0);
        std::vector<std::uint16_t> values(kRows);
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = rangeOf(c, r);
            range.setLine(c, values.data());
        }
        lineInfo.assign(kColumns, LineInfo());
        for (int c = 0; c < kColumns; ++c)
            lineInfo[static_cast<size_t>(c)].value[3] = (c % (kColumns / 2)) * 7;
        rangeProvider = static_cast<RangeProvider>(&BenchScan::plainRange);
    }
    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
};

BenchScan& scan()
{
    static std::unique_ptr<BenchScan> instance(new BenchScan);
    return *instance;
}

void BM_ComputePoint(benchmark::State& state)
{
    BenchScan& s = scan();
    // Lines are inflated on first touch; the first pass pays for it.
    Vector3f p;
    for (int c = 0; c < kColumns; ++c)
        s.computePoint(c, 0, p);
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r) {
                s.computePoint(c, r, p);
                sum += p.x;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kColumns) * kRows);
}
BENCHMARK(BM_ComputePoint)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same angles and ranges, one array, no layers or records.
void BM_PlainSphericalToCartesian(benchmark::State& state)
{
    std::vector<float> ranges(static_cast<size_t>(kColumns) * kRows);
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            ranges[static_cast<size_t>(c) * kRows + r] = rangeOf(c, r) * 0.001f;
    const double h = 10000.0;
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = 0; c < kColumns; ++c) {
            const double azimuth = 2.0 * kPi * ((c % (kColumns / 2)) * 7) / 36000.0;
            const double sa = std::sin(azimuth);
            const double ca = std::cos(azimuth);
            const bool front = c < kColumns / 2;
            for (int r = 0; r < kRows; ++r) {
                const double o = front ? h - r - 1.0 : h + r;
                const double elevation = o / h * kPi - kPi / 2.0;
                const double range = ranges[static_cast<size_t>(c) * kRows + r];
                const double ce = std::cos(elevation);
                const float x = static_cast<float>(ce * sa * range);
                benchmark::DoNotOptimize(static_cast<float>(ce * ca * range));
                benchmark::DoNotOptimize(static_cast<float>(std::sin(elevation) * range));
                sum += x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kColumns) * kRows);
}
BENCHMARK(BM_PlainSphericalToCartesian)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kMirrorColumns = 4000;
constexpr int kMirrorRows = 2000;
constexpr int kWindowFirstColumn = 1000, kWindowColumns = 2000;
constexpr int kWindowFirstRow = 500, kWindowRows = 1000;

// A scan of the mirror model (range encoding 0) of ranges in millimetres.
class MirrorScan : public ScanFile {
public:
    MirrorScan()
    {
        width = kMirrorColumns;
        height = kMirrorRows;
        hasRangeFlag = 1;
        rangeOffsetApplied = 1;
        sensorModel = 1;
        useElevationRemainder = 0;
        elevationOffset = 0.01f;
        azimuthCountsPerColumn = 4.5f;
        range.createRaw(kMirrorColumns, kMirrorRows, 0);
        std::vector<std::uint16_t> values(kMirrorRows);
        for (int c = 0; c < kMirrorColumns; ++c) {
            for (int r = 0; r < kMirrorRows; ++r)
                values[static_cast<size_t>(r)] = rangeOf(c, r);
            range.setLine(c, values.data());
        }
        lineInfo.assign(kMirrorColumns, LineInfo());
        for (int c = 0; c < kMirrorColumns; ++c)
            lineInfo[static_cast<size_t>(c)].value[3] = (c % (kMirrorColumns / 2)) * 9;
        intensity.lineCount = kMirrorColumns;
        intensity.lineLength = kMirrorRows;
        selectRangeEncoding(0);
        Vector3f p;
        // The mirror normal is made by the first point; the lines are
        // inflated on first touch.
        for (int c = 0; c < kMirrorColumns; ++c)
            getPoint(c, 0, p);
    }
};

MirrorScan& mirrorScan()
{
    static std::unique_ptr<MirrorScan> instance(new MirrorScan);
    return *instance;
}

void BM_MirrorModelPointsOfAWindow(benchmark::State& state)
{
    MirrorScan& s = mirrorScan();
    for (auto _ : state) {
        double sum = 0.0;
        Vector3f p;
        bool all = true;
        for (int c = kWindowFirstColumn; c < kWindowFirstColumn + kWindowColumns; ++c)
            for (int r = kWindowFirstRow; r < kWindowFirstRow + kWindowRows; ++r) {
                all = s.getPoint(c, r, p) && all;
                sum += p.x + p.y + p.z;
            }
        benchmark::DoNotOptimize(sum);
        if (!all) {
            state.SkipWithError("a point of the window was not made");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWindowColumns) * kWindowRows);
}
BENCHMARK(BM_MirrorModelPointsOfAWindow)->Unit(benchmark::kMillisecond);

// The same counts and ranges through the scanner model beam by beam.
void BM_MirrorModelPointsBeamByBeam(benchmark::State& state)
{
    MirrorScan& s = mirrorScan();
    const double E = s.elevationCountsPerTurn;
    const double t = std::fabs(s.azimuthCountsPerColumn);
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = kWindowFirstColumn; c < kWindowFirstColumn + kWindowColumns; ++c) {
            const bool front = c < kMirrorColumns / 2;
            const double g = s.lineInfo[static_cast<size_t>(c)].value[3];
            for (int r = kWindowFirstRow; r < kWindowFirstRow + kWindowRows; ++r) {
                const double J = front ? E / 2.0 - r - 1.0 : r + E / 2.0;
                const Vector3d p = s.beamPoint(t * J / E + g, J, s.elevationOffset, s.millimetreRange(c, r));
                sum += p.x + p.y + p.z;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWindowColumns) * kWindowRows);
}
BENCHMARK(BM_MirrorModelPointsBeamByBeam)->Unit(benchmark::kMillisecond);

// The floor: the window's ranges read, each turned along a direction held
// per row by an angle held per column.
void BM_MirrorModelWindowFloor(benchmark::State& state)
{
    MirrorScan& s = mirrorScan();
    std::vector<Vector3d> rowDirections(kWindowRows);
    for (int r = 0; r < kWindowRows; ++r) {
        const double e = (kWindowFirstRow + r) * 2.0 * kPi / 20000.0;
        rowDirections[static_cast<size_t>(r)] = Vector3d(std::cos(e), 0.0, std::sin(e));
    }
    std::vector<double> cosines(kWindowColumns), sines(kWindowColumns);
    for (int c = 0; c < kWindowColumns; ++c) {
        const double a = s.lineInfo[static_cast<size_t>(kWindowFirstColumn + c)].value[3] * 2.0 * kPi / 36000.0;
        cosines[static_cast<size_t>(c)] = std::cos(a);
        sines[static_cast<size_t>(c)] = std::sin(a);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = 0; c < kWindowColumns; ++c) {
            const double ca = cosines[static_cast<size_t>(c)], sa = sines[static_cast<size_t>(c)];
            for (int r = 0; r < kWindowRows; ++r) {
                const double d = s.millimetreRange(kWindowFirstColumn + c, kWindowFirstRow + r);
                const Vector3d& v = rowDirections[static_cast<size_t>(r)];
                const Vector3f p(static_cast<float>(d * (ca * v.x + sa * v.y)),
                    static_cast<float>(d * (ca * v.y - sa * v.x)), static_cast<float>(d * v.z));
                sum += p.x + p.y + p.z;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWindowColumns) * kWindowRows);
}
BENCHMARK(BM_MirrorModelWindowFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
