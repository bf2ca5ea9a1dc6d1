// Loading and unloading a 50-million-pixel QJC scan through a scan node of
// the scene tree (finding it along the search path, opening it, its overview
// and targets, then deleting it), next to its floor: raw zlib inflate of the
// same compressed lines.
//   bench_scannode --benchmark_min_time=1x
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/ScanLine.h"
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

        ScanFile scan;
        scan.width = kColumns;
        scan.height = kRows;
        scan.hasIntensityFlag = 1;
        scan.hasRangeFlag = 1;
        // Parameter 1 (the scanner type) = 14, then the end record.
        std::vector<unsigned char> block(8 + 32, 0);
        block[8] = 1;
        block[10] = 4;
        block[12] = 14;
        block[24] = 0xff;
        block[25] = 0xff;
        delete[] scan.parameterBlock;
        scan.parameterBlock = new unsigned char[block.size()];
        std::memcpy(scan.parameterBlock, block.data(), block.size());
        scan.parameterBlockSize = static_cast<std::int32_t>(block.size());
        scan.parameters.clear();
        scan.parameterEndIndex = walkParameterBlock(scan.parameterBlock, scan.parameterBlockSize, scan.parameters);
        scan.intensity.create(kColumns, kRows, 0, 0);
        scan.range.create(kColumns, kRows, 0, 0);
        // Smooth ranges and noisy intensities compress about as a real
        // scan's lines do.
        std::vector<std::uint16_t> values(kRows);
        unsigned seed = 12345;
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(2000 + ((c * 3 + r * 7) % 4000));
            ScanLine* line = scan.range.getLine(c);
            line->makeRaw();
            line->setSamples(values.data());
            line->compress();
            for (int r = 0; r < kRows; ++r) {
                seed = seed * 1103515245u + 12345u;
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(30000 + ((seed >> 16) & 0x3ff));
            }
            line = scan.intensity.getLine(c);
            line->makeRaw();
            line->setSamples(values.data());
            line->compress();
        }
        scan.lineInfo.assign(static_cast<size_t>(kColumns), LineInfo());
        for (LineStore* store : { &scan.intensity, &scan.range })
            for (int c = 0; c < kColumns; ++c) {
                const ScanLine* line = store->getLine(c);
                compressed.emplace_back(
                    line->getCompressedData(), line->getCompressedData() + line->getCompressedLength());
            }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QDataStream stream(&file);
        scan.writeQJC(stream, {}, 2);
        fileBytes = file.size();
        file.close();

        gv = new GlobalVariables;
        gv->loadOptions();
        gv->addSearchPath(home.filePath("scans").toStdString());
        clearFileLocatorCaches();
        // Bring the file into the page cache.
        QFile warm(path);
        warm.open(QIODevice::ReadOnly);
        while (!warm.read(1 << 22).isEmpty()) { }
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
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}
BENCHMARK(BM_ScanNodeLoadUnload)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: inflating every compressed line of the file.
void BM_ZlibInflateLines(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<unsigned char> out(2 * kRows + 64);
    for (auto _ : state) {
        for (const auto& line : f.compressed) {
            z_stream z {};
            inflateInit(&z);
            z.next_in = const_cast<unsigned char*>(line.data());
            z.avail_in = static_cast<uInt>(line.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            inflate(&z, Z_SYNC_FLUSH);
            inflateEnd(&z);
        }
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
