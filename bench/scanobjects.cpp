// The scan object's heavy passes over a whole scan, next to their floors:
//   - the mixed-pixel filter (range-based test, 8 neighbours per pixel)
//     against a memcpy of the range layer (memory bandwidth);
//   - PTX export (4 numbers per pixel) against std::to_chars of the same
//     numbers into a buffer (text formatting speed).
// The scan has ORV_SCANOBJECTS_PIXELS pixels (default 50,000,000) in 5,000
// rows:
//   ORV_SCANOBJECTS_PIXELS=5000000 bench_scanobjects
#include "scanfiles/ScannerScan.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

namespace {

constexpr int kRows = 5000;

// Turns the wanted pixel count into whole columns, dropping the remainder: 5,000,000 gives 1000
// columns. Text that is not a number reads as 0, is raised to 1 pixel and ends as 4 columns. That
// minimum also keeps columns / 2 above zero, which the scan's constructor uses as a divisor.
int columnCount()
{
    long long pixels = 50000000;
    if (const char* text = std::getenv("ORV_SCANOBJECTS_PIXELS"))
        pixels = std::max(1LL, std::atoll(text));
    return static_cast<int>(std::max(4LL, pixels / kRows));
}

// At row 4999 the value is 3499 in column 499 and 4499 in column 500. The largest value is
// therefore far below the 16-bit limit, and the row term adds a gentle slope along each wall.
std::uint16_t rangeOf(int column, int row)
{
    // Walls with a step every 500 columns, so that the filter has edges.
    return static_cast<std::uint16_t>(3000 + (column / 500 % 2) * 1000 + row / 10);
}

// A scan made in memory by setting the inherited fields directly, with no file behind it. The
// layers are stored column by column, so each setLine call hands over kRows samples.
class BenchScan : public ScannerScan {
public:
    BenchScan()
    {
        const int columns = columnCount();
        width = columns;
        height = kRows;
        rowSubsample = 1;
        azimuthCountsPerColumn = 5.0f;
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        range.createRaw(columns, kRows, 0);
        intensity.createRaw(columns, kRows, 0);
        std::vector<std::uint16_t> values(kRows);
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = rangeOf(c, r);
            range.setLine(c, values.data());
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(1000 + r);
            intensity.setLine(c, values.data());
        }
        lineInfo.assign(static_cast<size_t>(columns), LineInfo());
        // The count restarts at the middle column, so both halves run through the same values.
        // With 10000 columns, column 4999 holds 24995 and column 5000 holds 0 again. The step of 5
        // matches azimuthCountsPerColumn.
        for (int c = 0; c < columns; ++c)
            lineInfo[static_cast<size_t>(c)].value[3] = (c % (columns / 2)) * 5;
        // A pointer to a derived class's member does not convert to the base's pointer type by
        // itself, hence the casts. They hold because the providers are set on an object that
        // really is a BenchScan.
        rangeProvider = static_cast<RangeProvider>(&BenchScan::plainRange);
        pointProvider = static_cast<PointProvider>(&BenchScan::ownPoint);
        combinedMask.create("bench", DrawMask, columns, kRows);
    }
    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
    // Takes the pixel position as floats and cuts it to whole pixels, so column 12.9 is computed
    // as column 12, with no interpolation.
    bool ownPoint(float column, float row, Vector3f& out)
    {
        return computePoint(static_cast<int>(column), static_cast<int>(row), out);
    }
};

// Built on the first call, before the caller's timing loop, and shared by the filter and the
// export.
BenchScan& scan()
{
    static std::unique_ptr<BenchScan> instance(new BenchScan);
    return *instance;
}

// Counts the characters and drops them.
class CountingBuffer : public std::streambuf {
public:
    long long count = 0;

protected:
    // Returning n reports that everything was written; a smaller number would make the stream set
    // its error state and stop the export's output.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += n;
        return n;
    }
    // The buffer sets up no put area, so single characters arrive here one at a time and are
    // counted too.
    int overflow(int c) override
    {
        ++count;
        return c;
    }
};

void BM_MixedPixelFilter(benchmark::State& state)
{
    BenchScan& s = scan();
    for (auto _ : state) {
        ImageMask* mask = s.computeMixedPixelMask(5.0f, 2, 0, 0, s.width, s.height, true, false);
        benchmark::DoNotOptimize(mask);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.width) * s.height);
}
BENCHMARK(BM_MixedPixelFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

// Floor of the filter: reading the range layer once.
void BM_MemoryBandwidthFloor(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(columnCount()) * kRows;
    std::vector<std::uint16_t> source(pixels, 7);
    // Both vectors are written when constructed, so their memory is already touched when the timed
    // copy begins.
    std::vector<std::uint16_t> target(pixels);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), pixels * sizeof(std::uint16_t));
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels * sizeof(std::uint16_t)));
}
BENCHMARK(BM_MemoryBandwidthFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PtxExport(benchmark::State& state)
{
    BenchScan& s = scan();
    // The matrix is whatever the scan reports as its own scan-to-world transform, fetched once
    // outside the timing.
    double identity[16];
    s.getScanToWorld(identity);
    long long bytes = 0;
    for (auto _ : state) {
        // A new counter per pass starts at zero, and bytes adds up the passes to match a rate over
        // all iterations.
        CountingBuffer buffer;
        std::ostream out(&buffer);
        s.exportPTX(out, identity, 0, 1);
        bytes += buffer.count;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.width) * s.height);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PtxExport)->Unit(benchmark::kMillisecond)->Iterations(1);

// Floor of the export: four numbers per pixel through std::to_chars.
void BM_ToCharsFloor(benchmark::State& state)
{
    const long long pixels = static_cast<long long>(columnCount()) * kRows;
    std::vector<char> buffer(1 << 20);
    long long bytes = 0;
    for (auto _ : state) {
        size_t used = 0;
        for (long long i = 0; i < pixels; ++i) {
            // Starts over at the front once fewer than 128 bytes remain, enough for one pixel's
            // four short numbers and their spaces. Old text is overwritten, so memory stays at 1
            // MiB while bytes keeps the full total.
            if (used + 128 > buffer.size())
                used = 0;
            const double values[4] = {1.234567 + i * 1e-7, -2.5 + i * 1e-7, 0.75, 0.03125};
            for (double v : values) {
                char* end = std::to_chars(buffer.data() + used, buffer.data() + buffer.size(), v,
                                          std::chars_format::fixed, 6)
                                .ptr;
                // The extra 1 is the space written below: 1.234567 counts as 9. This must come
                // before used moves on, since it measures from the old position.
                bytes += end - (buffer.data() + used) + 1;
                used = static_cast<size_t>(end - buffer.data());
                buffer[used++] = ' ';
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ToCharsFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
