// Points per second of ScanFile::computePoint over a whole 10000 x 5000 scan,
// next to its floor: a plain spherical-to-Cartesian loop over the same angles
// and ranges held in one array.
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

} // namespace

BENCHMARK_MAIN();
