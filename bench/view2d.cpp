// 2D image window benchmarks: rebuilding the picture of a 10000 x 5000
// intensity image (an XYZim scan in a 2D window, every pixel through the
// window's colour function) at zoom 1 and 1/4, each next to its floor, a
// plain scan-line copy of the same pixels, as grey, into a QImage.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise:
//   build/bench/bench_view2d

#include "scanfiles/XYZimScan.h"
#include "view2d/twoDrawClass_c.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <memory>

namespace {

constexpr int imageColumns = 10000;
constexpr int imageRows = 5000;

XYZimScan* scan = nullptr;
twoDrawClass_c* window = nullptr;

void buildScan()
{
    scan = new XYZimScan;
    scan->setFileName("bench.XYZim");
    if (!scan->allocateImage(imageColumns, imageRows, true, false, false))
        return;
    uint16_t* intensity = scan->intensityLayer();
    for (int r = 0; r < imageRows; ++r)
        for (int c = 0; c < imageColumns; ++c)
            intensity[static_cast<size_t>(r) * imageColumns + c] = static_cast<uint16_t>((c * 13 + r * 7) % 40000);
    scan->computeIntensityLimits(0);
}

// The window's picture at a scale, rebuilt.
void rebuildPicture(benchmark::State& state, double scale)
{
    window->scale = scale;
    window->compileImage();
    for (auto _ : state) {
        window->compileImage();
        benchmark::DoNotOptimize(window->getImage().constBits());
    }
    state.SetItemsProcessed(state.iterations() * window->getImage().width() * window->getImage().height());
}

// The floor: the pixels the picture shows, copied line by line into an
// image of the same size as grey.
void scanLineCopyFloor(benchmark::State& state, double scale)
{
    const int step = static_cast<int>(1.0 / scale);
    const int width = imageColumns / step;
    const int height = imageRows / step;
    QImage image(width, height, QImage::Format_RGB32);
    const uint16_t* source = scan->intensityLayer();
    for (auto _ : state) {
        for (int j = 0; j < height; ++j) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
            const uint16_t* row = source + static_cast<size_t>(j) * step * imageColumns;
            for (int i = 0; i < width; ++i) {
                const unsigned g = row[static_cast<size_t>(i) * step] >> 8;
                line[i] = 0xff000000u | (g << 16) | (g << 8) | g;
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    buildScan();
    if (!scan->intensityLayer()) {
        std::fprintf(stderr, "bench_view2d: no memory for a %d x %d image\n", imageColumns, imageRows);
        return 1;
    }
    window = new twoDrawClass_c(nullptr, "bench", nullptr);
    window->setXyzimScan(scan);
    window->attachScanLayer(0);

    benchmark::Initialize(&argc, argv);
    for (const int divisor : {1, 4}) {
        const std::string suffix = "/zoom:1/" + std::to_string(divisor);
        const double scale = 1.0 / divisor;
        benchmark::RegisterBenchmark(("RebuildPicture" + suffix).c_str(), rebuildPicture, scale)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ScanLineCopyFloor" + suffix).c_str(), scanLineCopyFloor, scale)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delete window;
    delete scan;
    return 0;
}
