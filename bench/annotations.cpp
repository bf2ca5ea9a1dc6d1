// Annotation store benchmark, next to its floor:
//   - adding one annotation to a store of 10,000 through the whole cycle
//     (lock, read and digest the shared file, write it anew and rename it
//     into place), against reading and writing the same bytes.
//
//   bench_annotations --benchmark_min_time=1

#include "BenchMain.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kAnnotations = 10000;

struct Fixture {
    Fixture()
    {
        path = dir.filePath("bench.ano").toStdString();
        store = std::make_unique<AnnotationStore>(nullptr);
        store->openFile(path);
        bool changed = false;
        store->refresh(&changed);
        for (int i = 0; i < kAnnotations; ++i)
            store->append(make("annotation " + std::to_string(i)));
        store->save();
    }
    static AnnotationScan* make(const std::string& label)
    {
        auto* a = new AnnotationScan();
        a->type = 112;
        a->label = label;
        a->placement1.scanName = "scan.qjc";
        a->placement1.point = Vector3d(1.25, 2.5, 3.75);
        return a;
    }
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<AnnotationStore> store;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_AddOneAnnotation(benchmark::State& state)
{
    Fixture& f = fixture();
    int n = 0;
    for (auto _ : state) {
        bool changed = false;
        f.store->refresh(&changed);
        f.store->append(Fixture::make("added " + std::to_string(n++)));
        benchmark::DoNotOptimize(f.store->save());
        // Keep the store at its size: take the added one out again.
        state.PauseTiming();
        f.store->refresh(&changed);
        f.store->remove(f.store->list().back());
        f.store->save();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddOneAnnotation)->Unit(benchmark::kMillisecond);

void BM_Floor_ReadWriteSameBytes(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString path = QString::fromStdString(f.path);
    for (auto _ : state) {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        in.close();
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        benchmark::DoNotOptimize(out.commit());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_Floor_ReadWriteSameBytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!benchmain::start(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
