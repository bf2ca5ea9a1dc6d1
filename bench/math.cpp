// Geometry math benchmarks, each next to its floor:
//   transforming 10 million points with the column-convention functions
//   against copying the same bytes (memcpy), and
//   MD5 of 100 MB against copying 100 MB.
// Built with the project, run by hand: bench_math --benchmark_min_time=1

#include "math/MatFunctions.h"
#include "math/libs/MD5/md5.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times transformPoint over ten million points and MD5 over 100 MB, each beside a memcpy of the
// same input. The inputs are function-local statics, built on first use and kept, so a benchmark
// and its floor read the same data. Each function fetches its input and allocates its output
// before the loop, which keeps that work out of the figures. The BENCHMARK lines register the
// functions before main runs them.
constexpr std::size_t pointCount = 10'000'000;
constexpr std::size_t md5Bytes = 100u * 1024u * 1024u;

std::vector<Vector3f>& inputPoints()
{
    static std::vector<Vector3f> points = [] {
        std::vector<Vector3f> p(pointCount);
        // The three periods differ, so the coordinates do not repeat together: i = 1000 gives (0,
        // 4.46, 1.83), from the remainders 0, 223 and 61.
        for (std::size_t i = 0; i < pointCount; ++i)
            p[i] = Vector3f(static_cast<float>(i % 1000) * 0.01f, static_cast<float>(i % 777) * 0.02f,
                static_cast<float>(i % 313) * 0.03f);
        return p;
    }();
    return points;
}

std::vector<unsigned char>& md5Input()
{
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(md5Bytes);
        // The cast keeps the low byte of the shifted product: i = 100 gives 13100 >> 3 = 1637,
        // stored as 101.
        for (std::size_t i = 0; i < md5Bytes; ++i)
            b[i] = static_cast<unsigned char>((i * 131) >> 3);
        return b;
    }();
    return bytes;
}

// Floor for the transform: read and write the same number of bytes.
void BM_MemcpyPoints(benchmark::State& state)
{
    const std::vector<Vector3f>& in = inputPoints();
    std::vector<Vector3f> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(Vector3f));
        // Together with ClobberMemory this makes the compiler take the buffer as read, so the copy
        // cannot be dropped as a store without effect.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size() * sizeof(Vector3f)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_MemcpyPoints)->Unit(benchmark::kMillisecond);

void BM_TransformPoints(benchmark::State& state)
{
    const std::vector<Vector3f>& in = inputPoints();
    std::vector<Vector3f> out(in.size());
    double m[16];
    // The matrix is made once, outside the loop, so the time is that of applying it.
    makeTransform(Vector3d(0.1, -0.7, 1.3), Vector3d(12.0, -4.5, 3.25), m);
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = transformPoint(in[i], m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size() * sizeof(Vector3f)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_TransformPoints)->Unit(benchmark::kMillisecond);

// Floor for the digest: one pass over the same 100 MB.
void BM_Memcpy100MB(benchmark::State& state)
{
    const std::vector<unsigned char>& in = md5Input();
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Memcpy100MB)->Unit(benchmark::kMillisecond);

void BM_Md5100MB(benchmark::State& state)
{
    const std::vector<unsigned char>& in = md5Input();
    for (auto _ : state) {
        // A new object for each pass, so that each digest starts from the initial state and not
        // from a finished one.
        MD5 md5;
        md5.update(in.data(), in.size());
        md5.finalize();
        benchmark::DoNotOptimize(md5.digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Md5100MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
