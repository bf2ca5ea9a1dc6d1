// XYZim file benchmarks: reading and writing a version-4 file with
// intensity, range and XYZ layers and one mask, printed next to a plain
// read() of the same file from the page cache (the floor).
//
//   bench_xyzim --benchmark_min_time=1
//   ORV_XYZIM_BENCH_MB=100 bench_xyzim      (a smaller file; default 800 MB)
//
// SimpleScan files too large to hold twice are read in blocks of pixels;
// that road is printed next to the whole-file read of the same file (its
// floor): bench_xyzim --benchmark_filter=SimpleScan

#include "scanimage/XYZim.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/SimpleScan.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 16 bytes per pixel (two 16-bit layers and three floats) plus the mask.
long long fileMegabytes()
{
    const char* text = std::getenv("ORV_XYZIM_BENCH_MB");
    const long long mb = text ? std::atoll(text) : 800;
    return mb > 0 ? mb : 800;
}

struct Fixture {
    QTemporaryDir dir;
    std::string path;
    XYZim image;
    long long bytes = 0;

    Fixture()
    {
        path = dir.filePath("bench.XYZim").toStdString();
        const long long pixels = fileMegabytes() * 1000000 / 16;
        const int width = 10000;
        const int height = static_cast<int>(pixels / width);
        if (!image.allocateImage(width, height, true, true, true))
            return;
        for (long long i = 0; i < static_cast<long long>(width) * height; ++i) {
            image.intensityLayer()[i] = static_cast<uint16_t>(i * 7);
            image.rangeLayer()[i] = static_cast<uint16_t>(8000 + i % 3000);
            image.xyzLayer()[i] = Vector3f(i * 0.001f, 1.5f, -2.0f);
        }
        auto* mask = new ImageMask("bench", DeletionMask, width, height);
        for (int k = 0; k < width * 10; k += 3)
            mask->clearBit(k / width, k % width);
        image.addMask(mask);
        image.syncMasks();
        image.writeXYZimFile(path);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            bytes = st.st_size;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Overwrites answer yes; nothing is shown.
int quiet(const char*, int) { return 1; }

void BM_WriteXYZim(benchmark::State& state)
{
    Fixture& f = fixture();
    setXYZimMessageCallback(quiet);
    for (auto _ : state) {
        const int status = f.image.writeXYZimFile(f.path);
        if (status != 7)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_ReadXYZim(benchmark::State& state)
{
    Fixture& f = fixture();
    setXYZimMessageCallback(quiet);
    for (auto _ : state) {
        XYZim im;
        if (im.readXYZimFile(f.path) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(im.xyzLayer());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The floor: the same bytes with read() into a buffer allocated each time,
// as the reader allocates its layers.
void BM_PlainRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[f.bytes]);
        const int fd = ::open(f.path.c_str(), O_RDONLY);
        long long done = 0;
        while (fd >= 0 && done < f.bytes) {
            const ssize_t got = ::read(fd, buffer.get() + done, f.bytes - done);
            if (got <= 0)
                break;
            done += got;
        }
        if (fd >= 0)
            ::close(fd);
        if (done != f.bytes)
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The write floor: write() of the bytes held in memory.
void BM_PlainWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> bytes(static_cast<size_t>(f.bytes), 'x');
    const std::string target = f.path + ".plain";
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        long long done = 0;
        while (fd >= 0 && done < f.bytes) {
            const ssize_t put = ::write(fd, bytes.data() + done, f.bytes - done);
            if (put <= 0)
                break;
            done += put;
        }
        if (fd >= 0)
            ::close(fd);
        if (done != f.bytes)
            state.SkipWithError("plain write failed");
    }
    ::unlink(target.c_str());
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// A row-major SimpleScan file of 2000 x 2000 pixels with a grey section.
struct SimpleScanFixture {
    QTemporaryDir dir;
    std::string path;
    long long pixels = 0;

    SimpleScanFixture()
    {
        path = dir.filePath("bench.img").toStdString();
        const int width = 2000;
        const int height = 2000;
        SimpleScan scan(width, height, false);
        scan.setGreyScale(0.1f);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                scan.setPoint(c, r, Vector3f(c * 0.01f, r * 0.01f, 3.0f), static_cast<uint16_t>(c + r), 5.0f);
        scan.pointCount = width * height;
        if (scan.write(path))
            pixels = static_cast<long long>(width) * height;
    }
};

SimpleScanFixture& simpleScanFixture()
{
    static SimpleScanFixture f;
    return f;
}

void readSimpleScan(benchmark::State& state, long long wholeReadLimit)
{
    SimpleScanFixture& f = simpleScanFixture();
    setXYZimMessageCallback(quiet);
    XYZim::simpleScanWholeReadLimit = wholeReadLimit;
    for (auto _ : state) {
        XYZim im;
        if (im.readSimpleScanFile(f.path, false) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(im.xyzLayer());
    }
    XYZim::simpleScanWholeReadLimit = 25000001;
    state.SetItemsProcessed(state.iterations() * f.pixels);
}

// The floor: the whole file read at once, as files below the limit are.
void BM_SimpleScanWholeRead(benchmark::State& state) { readSimpleScan(state, 25000001); }
// The road of files at the limit and above: blocks of pixels.
void BM_SimpleScanInBlocks(benchmark::State& state) { readSimpleScan(state, 1); }

BENCHMARK(BM_SimpleScanWholeRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleScanInBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadXYZim)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteXYZim)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
