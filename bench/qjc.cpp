// Loading and saving a large QJC file from the page cache, next to its
// floors: raw zlib inflate of the file's compressed lines, raw zlib deflate
// (level 5, as the lines are written) of the same samples, and a memcpy of
// the file's bytes.
//   ORV_BENCH_QJC_BYTES=1073741824 bench_qjc --benchmark_min_time=1x
// A load that inflates every line is measured too (BM_LoadQjcInflated).
// The size is that of the plain samples of the intensity and range layers
// (default 1 GB); the file itself is smaller by the compression.
#include "LargeQjcScan.h"

#include "BenchMain.h"
#include "scanimage/ScanLine.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 5000;

long long requestedBytes()
{
    const char* text = std::getenv("ORV_BENCH_QJC_BYTES");
    const long long bytes = text ? std::atoll(text) : (1LL << 30);
    return bytes > 0 ? bytes : (1LL << 30);
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QString savePath;
    int columns = 0;
    qint64 fileBytes = 0;
    // The compressed lines of the file and their plain samples' size.
    std::vector<std::vector<unsigned char>> compressed;

    Fixture()
    {
        columns = static_cast<int>(std::max(2LL, requestedBytes() / (2LL * 2 * kRows)));
        path = dir.filePath("bench.qjc");
        savePath = dir.filePath("saved.qjc");
        fileBytes = benchscan::writeLargeQjc(path, columns, kRows, compressed);
    }
};

Fixture& fixture()
{
    static std::unique_ptr<Fixture> instance(new Fixture);
    return *instance;
}

// Reads the whole fixture file into scan; false when the read failed.
bool load(const Fixture& f, ScanFile& scan)
{
    QFile file(f.path);
    file.open(QIODevice::ReadOnly);
    QDataStream stream(&file);
    std::list<LoadBox> all;
    scan.readQJC(stream, all);
    return scan.status == ScanFileReadOk;
}

void BM_LoadQjc(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        ScanFile scan;
        if (!load(f, scan))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(scan.intensity.lineCount);
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_LoadQjc)->Unit(benchmark::kMillisecond)->Iterations(2);

// A load that then reads every pixel: every line of both layers inflated,
// on all cores (ORV_THREADS=1 for one). Its floor is BM_ZlibInflateLines.
void BM_LoadQjcInflated(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        ScanFile scan;
        if (!load(f, scan))
            state.SkipWithError("read failed");
        if (scan.intensity.inflateLines(0, scan.intensity.lineCount) != 0
            || scan.range.inflateLines(0, scan.range.lineCount) != 0)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(scan.range.getLine(0));
        state.PauseTiming();
        // The inflated layers are given back outside the timing.
        scan.intensity.release();
        scan.range.release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
    state.counters["file_mb"] = double(f.fileBytes) / 1e6;
}
BENCHMARK(BM_LoadQjcInflated)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SaveQjc(benchmark::State& state)
{
    Fixture& f = fixture();
    ScanFile scan;
    load(f, scan);
    for (auto _ : state) {
        QFile file(f.savePath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QDataStream stream(&file);
        if (!scan.writeQJC(stream, {}, 2))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_SaveQjc)->Unit(benchmark::kMillisecond)->Iterations(2);

// Floor of a load that inflates: every compressed line of the file.
void BM_ZlibInflateLines(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<unsigned char> out;
    for (auto _ : state) {
        benchscan::inflateLines(f.compressed, kRows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_ZlibInflateLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Floor of a save from plain samples: deflate every line at level 5.
void BM_ZlibDeflateLines(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<unsigned char> plain(2 * kRows + 64);
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(plain.size())) + 64);
    // The samples of the first line of each layer, inflated once.
    std::vector<std::vector<unsigned char>> samples;
    for (size_t i : { size_t(0), f.compressed.size() / 2 }) {
        z_stream z {};
        inflateInit(&z);
        z.next_in = f.compressed[i].data();
        z.avail_in = static_cast<uInt>(f.compressed[i].size());
        z.next_out = plain.data();
        z.avail_out = static_cast<uInt>(plain.size());
        inflate(&z, Z_SYNC_FLUSH);
        samples.emplace_back(plain.begin(), plain.begin() + static_cast<long>(z.total_out));
        inflateEnd(&z);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < f.compressed.size(); ++i) {
            const auto& in = samples[i * 2 / f.compressed.size()];
            z_stream z {};
            deflateInit(&z, 5);
            z.next_in = const_cast<unsigned char*>(in.data());
            z.avail_in = static_cast<uInt>(in.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FULL_FLUSH);
            deflateEnd(&z);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_ZlibDeflateLines)->Unit(benchmark::kMillisecond)->Iterations(2);

// Floor of any load: reading the file's bytes from the page cache.
void BM_ReadFileBytes(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> buffer(1 << 22);
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        while (file.read(buffer.data(), static_cast<qint64>(buffer.size())) > 0) { }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

ORV_BENCHMARK_MAIN()
