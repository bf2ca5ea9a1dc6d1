// Cloud benchmarks: thinning ten million points, clipping and gathering a
// fifty-million-pixel scan against a box, each next to its floor, a memcpy
// of the same bytes.
//
//   bench_clouds --benchmark_min_time=1
//
// With ORV_PEER_DATA naming the folder of the shared comparison data sets,
// the ten million points of its plant room are thinned at 1 cm and 10 cm in
// both forms: as a scan image whose thin-points mask is set (the points held
// as an XYZim of 5000 x 2000 pixels), and written out as text to a stream
// that discards it. Each prints the points kept; the floor is the memcpy.

#include "scanimage/PointGrid.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ImageMask.h"
#include "scanimage/XYZim.h"

#include "PeerData.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr int pointCount = 10000000;
constexpr int scanWidth = 10000;
constexpr int scanHeight = 5000;
const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Ten million points in a 50 m x 50 m x 10 m site, crowded near the middle as
// scans of a plant are.
const std::vector<Vector3f>& points()
{
    static std::vector<Vector3f> data;
    if (data.empty()) {
        data.reserve(pointCount);
        std::mt19937 gen(5);
        std::normal_distribution<float> spread(0.0f, 8.0f);
        std::uniform_real_distribution<float> height(0.0f, 10.0f);
        for (int i = 0; i < pointCount; ++i)
            data.emplace_back(std::fmod(spread(gen), 25.0f), std::fmod(spread(gen), 25.0f), height(gen));
    }
    return data;
}

// A panoramic scan of a room: column c at azimuth 2 pi c / width from +y
// towards +x, row r at elevation pi / 2 - pi r / height, range 5 to 15 m.
XYZim& scan()
{
    static std::unique_ptr<XYZim> image;
    if (!image) {
        image = std::make_unique<XYZim>();
        image->allocateImage(scanWidth, scanHeight, false, false, true);
        Vector3f* xyz = image->xyzLayer();
        for (int r = 0; r < scanHeight; ++r) {
            const double e = M_PI / 2 - M_PI * r / scanHeight;
            for (int c = 0; c < scanWidth; ++c) {
                const double a = 2 * M_PI * c / scanWidth;
                const double range = 10 + 5 * std::sin(a * 3);
                xyz[r * scanWidth + c] = Vector3f(float(range * std::cos(e) * std::sin(a)),
                                                  float(range * std::cos(e) * std::cos(a)), float(range * std::sin(e)));
            }
        }
    }
    return *image;
}

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ThinPoints(benchmark::State& state)
{
    const std::vector<Vector3f>& p = points();
    const float spacing = float(state.range(0)) / 100.0f;
    NullBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state)
        writeThinnedPoints(p.data(), int(p.size()), spacing, out);
    state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(p.size() * sizeof(Vector3f)));
    state.SetLabel(std::to_string(state.range(0)) + " cm");
}
BENCHMARK(BM_ThinPoints)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ClipScanToBox(benchmark::State& state)
{
    XYZim& image = scan();
    VoxelGrid box;
    box.lower = Vector3f(2, 4, -2);
    box.upper = Vector3f(8, 12, 3);
    box.cellSize = 0.05f;
    for (auto _ : state) {
        image.resetVolumeClipMask();
        clipScanToBox(box, image, identity, box.lower, box.upper);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scanWidth) * scanHeight * int64_t(sizeof(Vector3f)));
}
BENCHMARK(BM_ClipScanToBox)->Unit(benchmark::kMillisecond);

void BM_GatherScanPoints(benchmark::State& state)
{
    XYZim& image = scan();
    std::vector<Vector3f> out;
    for (auto _ : state) {
        unsigned count = 0;
        gatherScanPoints(out, count, image, identity, identity);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scanWidth) * scanHeight * int64_t(sizeof(Vector3f)));
}
BENCHMARK(BM_GatherScanPoints)->Unit(benchmark::kMillisecond);

// The floor: copying the scan's point bytes once.
void BM_MemcpyScanPoints(benchmark::State& state)
{
    const size_t bytes = size_t(scanWidth) * scanHeight * sizeof(Vector3f);
    const Vector3f* source = scan().xyzLayer();
    std::vector<char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_MemcpyScanPoints)->Unit(benchmark::kMillisecond);

// The floor of thinning: copying the points' bytes once.
void BM_MemcpyThinPoints(benchmark::State& state)
{
    const std::vector<Vector3f>& p = points();
    std::vector<Vector3f> target(p.size());
    for (auto _ : state) {
        std::memcpy(target.data(), p.data(), p.size() * sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(p.size() * sizeof(Vector3f)));
}
BENCHMARK(BM_MemcpyThinPoints)->Unit(benchmark::kMillisecond);

// ---- the shared plant room ----

constexpr int roomWidth = 5000;

struct Room {
    std::vector<Vector3f> points;
    std::unique_ptr<XYZim> image;
};

const Room* room()
{
    static std::unique_ptr<Room> r;
    static bool tried = false;
    if (tried)
        return r.get();
    tried = true;
    const std::vector<double> xyz = peerdata::readPoints(peerdata::path("scene_10m", ".bin"));
    if (xyz.empty() || xyz.size() % (3 * roomWidth) != 0) {
        std::fprintf(stderr, "scene_10m: not found or unreadable, left out\n");
        return nullptr;
    }
    r = std::make_unique<Room>();
    const size_t n = xyz.size() / 3;
    r->points.resize(n);
    for (size_t i = 0; i < n; ++i)
        r->points[i] = Vector3f(float(xyz[3 * i]), float(xyz[3 * i + 1]), float(xyz[3 * i + 2]));
    r->image = std::make_unique<XYZim>();
    r->image->allocateImage(roomWidth, int(n / roomWidth), false, false, true);
    std::memcpy(r->image->xyzLayer(), r->points.data(), n * sizeof(Vector3f));
    return r.get();
}

class CountingBuffer : public std::streambuf {
public:
    long long lines = 0;

protected:
    int overflow(int c) override
    {
        lines += c == '\n';
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        lines += std::count(s, s + n, '\n');
        return n;
    }
};

void BM_RoomThinScan(benchmark::State& state)
{
    const Room* r = room();
    XYZim& image = *r->image;
    ScanImage* scans[1] = {&image};
    const float spacing = float(state.range(0)) / 100.0f;
    for (auto _ : state) {
        // Every run thins the whole room: the last run's thinning undone.
        state.PauseTiming();
        if (ImageMask* thin = image.getImageMask(ThinPointsMask, false)) {
            thin->fill(true);
            image.syncMasks();
        }
        state.ResumeTiming();
        thinPoints(scans, nullptr, 1, spacing, false);
    }
    long long kept = 0;
    if (ImageMask* mask = image.getImageMask(ThinPointsMask, false))
        for (int row = 0; row < mask->getHeight(); ++row)
            for (int column = 0; column < mask->getWidth(); ++column)
                kept += mask->testBit(row, column) != 0;
    state.counters["points_in"] = double(r->points.size());
    state.counters["points_out"] = double(kept);
    state.SetLabel(std::to_string(state.range(0)) + " cm");
}

void BM_RoomThinWrite(benchmark::State& state)
{
    const Room* r = room();
    const float spacing = float(state.range(0)) / 100.0f;
    CountingBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        sink.lines = 0;
        writeThinnedPoints(r->points.data(), int(r->points.size()), spacing, out);
    }
    state.counters["points_in"] = double(r->points.size());
    state.counters["points_out"] = double(sink.lines);
    state.SetLabel(std::to_string(state.range(0)) + " cm");
}

// The floor: copying the room's point bytes once.
void BM_RoomMemcpyFloor(benchmark::State& state)
{
    const Room* r = room();
    std::vector<Vector3f> target(r->points.size());
    for (auto _ : state) {
        std::memcpy(target.data(), r->points.data(), r->points.size() * sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!benchmain::start(argc, argv))
        return 1;
    if (peerdata::folder().empty()) {
        std::fprintf(stderr, "ORV_PEER_DATA not set: the shared plant room is left out\n");
    } else if (room()) {
        benchmark::RegisterBenchmark("BM_RoomMemcpyFloor", BM_RoomMemcpyFloor)->Unit(benchmark::kMillisecond);
        for (int cm : {1, 10}) {
            benchmark::RegisterBenchmark("BM_RoomThinScan", BM_RoomThinScan)
                ->Arg(cm)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark("BM_RoomThinWrite", BM_RoomThinWrite)
                ->Arg(cm)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
