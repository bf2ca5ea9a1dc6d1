#pragma once
// The main of a benchmark program that runs the program's own windows: a
// Qt application whose OpenGL views share their contexts as the program's
// do, Google Benchmark's arguments read, the benchmarks run, then what they
// left open closed while the application still stands.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

namespace benchmain {

// 1 when an argument is not understood (it has been reported); 0 after the
// benchmarks and closeAll have run.
inline int runWithProgram(int argc, char** argv, const std::function<void()>& closeAll)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeAll();
    return 0;
}

} // namespace benchmain
