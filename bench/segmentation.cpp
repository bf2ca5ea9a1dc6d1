// Region growing from a short line over a planar patch of 25 million pixels
// (set ORV_SEGMENTATION_PIXELS to change it; the patch is square). The patch
// is bounded by an edge column on its right, so the 2D dilation covers it all
// and the 3D stages and the fits run over the whole region.
//
// The floor is one pass over every pixel reading its point and testing it
// against the plane: the least any region growing has to do.
//
//   build/bench/bench_segmentation
//   ORV_SEGMENTATION_PIXELS=1000000 build/bench/bench_segmentation

#include "fitting/ModelFit.h"
#include "fitting/RegionGrowing.h"
#include "scanimage/XYZim.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

int quiet(const char*, int) { return 0; }

struct Patch {
    int side = 0;
    XYZim image;
    std::vector<std::uint8_t> edges;

    Patch()
    {
        long long pixels = 25000000;
        if (const char* env = std::getenv("ORV_SEGMENTATION_PIXELS"))
            pixels = std::max(100LL, std::atoll(env));
        side = static_cast<int>(std::sqrt(double(pixels)));
        image.allocateImage(side, side, false, false, true);
        Vector3f* xyz = image.xyzLayer();
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const float x = c * 0.002f, y = r * 0.002f;
                xyz[std::size_t(r) * side + c] = Vector3f(x, y, 3.0f + 0.05f * x - 0.02f * y);
            }
        edges.assign(std::size_t(side) * side, 0);
        for (int r = 0; r < side; ++r)
            edges[std::size_t(r) * side + side - 1] = 1;
    }
};

Patch& patch()
{
    static Patch p;
    return p;
}

void BM_GrowPlanarPatch(benchmark::State& state)
{
    Patch& p = patch();
    setModelFitMessageCallback(quiet);
    ModelFit settings;
    std::vector<int> ids;
    // The stage timings go to standard output; keep them out of the table.
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        state.PauseTiming();
        ids.assign(std::size_t(p.side) * p.side, -1);
        sink.str("");
        state.ResumeTiming();
        SegmentedRegion region;
        const char flags[2] = { 1, 0 };
        const int result = growRegionFromLine(&p.image, p.edges.data(), ids.data(), p.side / 2, p.side / 2 - 20,
            p.side / 2 + 5, p.side / 2 + 20, 0, region, flags, settings);
        benchmark::DoNotOptimize(result);
        state.counters["regionPixels"] = double(region.pixels.size());
    }
    std::cout.rdbuf(saved);
    state.counters["pixels/s"]
        = benchmark::Counter(double(p.side) * p.side, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FloorPlaneTestEveryPixel(benchmark::State& state)
{
    Patch& p = patch();
    const Vector3d n = unit(Vector3d(0.05, -0.02, -1.0));
    const double d = -dot(n, Vector3d(0, 0, 3.0));
    for (auto _ : state) {
        long long inside = 0;
        for (int r = 0; r < p.side; ++r)
            for (int c = 0; c < p.side; ++c) {
                Vector3d q;
                p.image.getPoint(c, r, q);
                inside += std::fabs(dot(n, q) + d) <= 0.005;
            }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["pixels/s"]
        = benchmark::Counter(double(p.side) * p.side, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_FloorPlaneTestEveryPixel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrowPlanarPatch)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
