// Loading and unloading a 50-million-pixel QJC scan through a scan node of
// the scene tree (finding it along the search path, opening it, its overview
// and targets, then deleting it), next to its floor: raw zlib inflate of the
// same compressed lines. The load is measured on the machine's threads and
// on one thread.
//   bench_scannode --benchmark_min_time=1x
#include "LargeQjcScan.h"

#include "math/WorkerPool.h"
#include "model/scenetree/ImageNode.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kColumns = 10000;
constexpr int kRows = 5000; // 50,000,000 pixels

struct Fixture {
    QTemporaryDir home;
    QString path;
    qint64 fileBytes = 0;
    // The compressed lines of both layers, as the file holds them.
    std::vector<std::vector<unsigned char>> compressed;

    Fixture()
    {
        // The options (and their search path) live in a HOME of our own.
        qputenv("HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath("scans/site");
        path = home.filePath("scans/site/bench.qjc");

        fileBytes = benchscan::writeLargeQjc(path, kColumns, kRows, compressed);

        gv = new GlobalVariables;
        gv->loadOptions();
        gv->addSearchPath(home.filePath("scans").toStdString());
        clearFileLocatorCaches();
    }
};

Fixture& fixture()
{
    static std::unique_ptr<Fixture> instance(new Fixture);
    return *instance;
}

void BM_ScanNodeLoadUnload(benchmark::State& state)
{
    Fixture& f = fixture();
    // 0: the machine's threads; 1: the load on the calling thread alone.
    setWorkerThreadCount(static_cast<int>(state.range(0)));
    ImageNode node(nullptr, nullptr, "ImageNode");
    node.setName("site\\bench.qjc");
    scanFileProgressEnabled = false;
    for (auto _ : state) {
        node.loadImage(false, {});
        if (!node.hasScan()) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(node.getImageInterface());
        node.unloadImage();
    }
    setWorkerThreadCount(0);
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_ScanNodeLoadUnload)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: inflating every compressed line of the file.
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
BENCHMARK(BM_ZlibInflateLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // A scan node keeps a cursor stack, which needs the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gv;
    gv = nullptr;
    return 0;
}
