// Scan image benchmarks: mask algebra and the compressed line store, each
// printed next to its floor (a plain word loop or memcpy, raw zlib).
//
//   bench_scanimage --benchmark_min_time=1

#include "scanimage/ImageMask.h"
#include "scanimage/ScanLine.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The layer and line sizes make 10000 x 5000 = 50,000,000 pixels, so the row data takes
// 100,000,000 bytes at two bytes a sample. Byte counts of that size still fit an int; the rates
// below multiply in 64 bits because iterations come on top.
constexpr int imageWidth = 10000;
constexpr int imageHeight = 5000;
constexpr int maskCount = 6;
constexpr int partialSize = 1000;
constexpr int rowCount = 5000;
constexpr int rowLength = 10000;

// Six masks of the image size with scattered holes.
std::vector<std::unique_ptr<ImageMask>>& sixMasks()
{
    // Built on the first call and kept until exit, so the benchmarks that use masks see the same
    // six. They only read them; a benchmark that wrote to one would change the input of those run
    // after it.
    static std::vector<std::unique_ptr<ImageMask>> masks;
    if (masks.empty()) {
        std::mt19937 gen(7);
        for (int i = 0; i < maskCount; ++i) {
            masks.emplace_back(new ImageMask("bench", DeletionMask + (i % 4), imageWidth, imageHeight));
            uint32_t* bits = masks.back()->getBits();
            // OR of two random words leaves a bit clear only where both are clear, so about a
            // quarter of the bits are holes. ANDing six such masks keeps about 0.75^6, or 18%, of
            // the bits. The fixed seed repeats the pattern from run to run.
            for (int w = 0; w < masks.back()->getWordCount(); ++w)
                bits[w] = gen() | gen();
        }
    }
    return masks;
}

// Range-like rows: a smooth profile with sensor noise and dropouts, which
// deflate compresses about as well as real scans.
const std::vector<uint16_t>& rowData()
{
    static std::vector<uint16_t> data;
    if (data.empty()) {
        data.resize(static_cast<size_t>(rowCount) * rowLength);
        std::mt19937 gen(11);
        std::normal_distribution<double> noise(0.0, 3.0);
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < rowLength; ++c) {
                // The profile stays between 5000 and 11000, and noise with a deviation of 3 hardly
                // widens that, so the cast to 16 bits does not wrap. One sine period spans about
                // 4800 columns, and each row shifts the phase slightly, so neighbouring rows
                // differ.
                double v = 8000.0 + 3000.0 * std::sin(c * 0.0013 + r * 0.002) + noise(gen);
                // One sample in 50 on average becomes 0, a dropout, which breaks up the smooth
                // runs.
                data[static_cast<size_t>(r) * rowLength + c] = (gen() % 50 == 0) ? 0 : static_cast<uint16_t>(v);
            }
    }
    return data;
}

void BM_CombineSixMasks(benchmark::State& state)
{
    auto& masks = sixMasks();
    ImageMask combined("combined", DrawMask, imageWidth, imageHeight);
    for (auto _ : state) {
        // The accumulator lives across iterations, so it is refilled each time; its allocation
        // stays outside the timing.
        combined.fill(true);
        for (auto& m : masks)
            combined |= *m;
        benchmark::DoNotOptimize(combined.getBits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(maskCount) * combined.getWordCount() * 4);
}
BENCHMARK(BM_CombineSixMasks)->Unit(benchmark::kMillisecond);

// Floor: the same AND over plain word arrays.
void BM_CombineSixMasksFloor(benchmark::State& state)
{
    auto& masks = sixMasks();
    const int words = masks[0]->getWordCount();
    std::vector<uint32_t> combined(words);
    for (auto _ : state) {
        // All ones is the neutral start for an AND: after the first mask the words equal that
        // mask. One word count serves all six masks because they share one size.
        std::memset(combined.data(), 0xff, 4 * static_cast<size_t>(words));
        for (auto& m : masks) {
            const uint32_t* b = m->getBits();
            for (int i = 0; i < words; ++i)
                combined[i] &= b[i];
        }
        benchmark::DoNotOptimize(combined.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(maskCount) * words * 4);
}
BENCHMARK(BM_CombineSixMasksFloor)->Unit(benchmark::kMillisecond);

// Partials of 1000 x 1000 at offsets that do not fall on word boundaries.
void BM_CutPartials(benchmark::State& state)
{
    const ImageMask& source = *sixMasks()[0];
    ImageMask part;
    int k = 0;
    for (auto _ : state) {
        // The offsets step through 36 combinations. Columns start at 13 to 7989 and rows at 7 to
        // 2980, so the far ends, 8989 and 3980, stay inside the image. No column offset is a
        // multiple of 32: k = 4 gives 4001, which is 1 past a word boundary.
        int c0 = 13 + 997 * (k % 9);
        int r0 = 7 + 991 * (k % 4);
        part.getPartial(source, c0, r0, c0 + partialSize, r0 + partialSize, false);
        benchmark::DoNotOptimize(part.getBits());
        ++k;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(partialSize) * partialSize);
}
BENCHMARK(BM_CutPartials)->Unit(benchmark::kMicrosecond);

// Floor: memcpy of the bits of a partial (1000 x 1000 bits).
void BM_CutPartialsFloor(benchmark::State& state)
{
    const ImageMask& source = *sixMasks()[0];
    // 1,000,000 bits are 31,250 words, plus one spare. The copy takes them from the start of the
    // source as one run, with no shifting or row steps.
    std::vector<uint32_t> out(partialSize * partialSize / 32 + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), source.getBits(), out.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(partialSize) * partialSize);
}
BENCHMARK(BM_CutPartialsFloor)->Unit(benchmark::kMicrosecond);

void BM_LineStoreCompressAndInflate(benchmark::State& state)
{
    const auto& data = rowData();
    std::vector<std::unique_ptr<ScanLine>> lines;
    // The line objects are made before the timing starts. The second argument grows by 20,000 per
    // row and ends at 99,980,000, within int range.
    for (int r = 0; r < rowCount; ++r)
        lines.emplace_back(new ScanLine(rowLength, r * rowLength * 2, ScanLineRaw, r, nullptr));
    int64_t compressedBytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so the ratio compares one pass of raw bytes with one pass of
        // compressed bytes, however many iterations run.
        compressedBytes = 0;
        for (int r = 0; r < rowCount; ++r) {
            ScanLine& line = *lines[r];
            line.makeRaw();
            line.setSamples(data.data() + static_cast<size_t>(r) * rowLength);
            line.compress();
            compressedBytes += line.getCompressedLength();
            line.decompress();
            benchmark::DoNotOptimize(line.getSamples());
        }
    }
    // Each row's raw bytes count once although they are both compressed and inflated, so the rate
    // is for the round trip. The zlib floor counts the same way.
    state.SetBytesProcessed(state.iterations() * int64_t(rowCount) * rowLength * 2);
    state.counters["ratio"] = double(rowCount) * rowLength * 2 / double(compressedBytes);
}
BENCHMARK(BM_LineStoreCompressAndInflate)->Unit(benchmark::kMillisecond)->Iterations(1);

// Floor: zlib's compress2 (level 5) and uncompress of the same rows.
void BM_LineStoreFloorZlib(benchmark::State& state)
{
    const auto& data = rowData();
    const uLong rowBytes = rowLength * 2;
    // compressBound gives the worst-case size, so even a row that does not shrink fits the buffer.
    std::vector<Bytef> packed(compressBound(rowBytes));
    std::vector<uint16_t> out(rowLength);
    int64_t compressedBytes = 0;
    for (auto _ : state) {
        compressedBytes = 0;
        for (int r = 0; r < rowCount; ++r) {
            // zlib reads this as the buffer's capacity and overwrites it with the packed size, so
            // it must be set again for every row. The same holds for outLength below.
            uLongf packedLength = packed.size();
            compress2(packed.data(), &packedLength,
                      reinterpret_cast<const Bytef*>(data.data() + static_cast<size_t>(r) * rowLength), rowBytes, 5);
            compressedBytes += packedLength;
            uLongf outLength = rowBytes;
            uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength, packed.data(), packedLength);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rowCount) * rowLength * 2);
    state.counters["ratio"] = double(rowCount) * rowLength * 2 / double(compressedBytes);
}
BENCHMARK(BM_LineStoreFloorZlib)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
