#pragma once
// Start of the benchmark programs whose work runs on all cores: Google
// Benchmark reads its arguments, and ORV_THREADS=n measures with n threads
// (1 for the work of one core).

#include "math/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchmain {

// False when an argument is not understood (it has been reported).
inline bool start(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    if (const char* threads = std::getenv("ORV_THREADS"))
        setWorkerThreadCount(std::atoi(threads));
    return true;
}

} // namespace benchmain

// The whole main of a benchmark program that needs nothing but the start
// above: Google Benchmark's own BENCHMARK_MAIN with the thread count read.
#define ORV_BENCHMARK_MAIN()                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (!benchmain::start(argc, argv))                                                                             \
            return 1;                                                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
