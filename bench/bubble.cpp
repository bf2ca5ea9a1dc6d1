// Bubble view benchmarks, each next to its floor:
//   - filling a whole 10100 x 4334 panorama (44 million pixels) from its scan
//     at step 1, against a memcpy of the same number of bytes;
//   - one render of a 1024 x 768 view (flat with its grid rebuilt, and
//     perspective with its coarse grid), against a plain table look-up of the
//     same number of pixels;
//   - a repaint of a child window's view at zoom 0.25 (its grid shifted for
//     zoom below one) and of a main view with 2,000 annotation marks painted
//     over it, beside the bare render above;
//   - a paint of a model scan's main view with 5,000 annotations (labels,
//     markers, measurement lines) and 500 targets over it, beside the bare
//     paint of the panorama.
//
//   bench_bubble --benchmark_min_time=1

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/ModellerBubbleView.h"
#include "bubble/UkBubbleView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/core/Target.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int kColumns = 10100;
constexpr int kRows = 4334;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

// A scan of a room-like pattern; the two half-turns each sweep 180 degrees.
class BenchScan : public ScannerScan {
public:
    BenchScan()
    {
        width = kColumns;
        height = kRows;
        rowSubsample = 1;
        elevationStepDeg = 0.036f;
        azimuthCountsPerColumn = 3.564f;
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        range.createRaw(kColumns, kRows, 0);
        intensity.createRaw(kColumns, kRows, 0);
        std::vector<std::uint16_t> values(kRows);
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(3000 + (c / 500 % 2) * 1000 + r / 10);
            range.setLine(c, values.data());
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(((c / 64 + r / 64) % 2) ? 40000 : 9000);
            intensity.setLine(c, values.data());
        }
        const int half = kColumns / 2;
        lineInfo.assign(static_cast<size_t>(kColumns), LineInfo());
        for (int c = 0; c < kColumns; ++c)
            lineInfo[static_cast<size_t>(c)].value[3]
                = static_cast<int>((c % half) * 18000.0 / (half - 1)) + (c < half ? 0 : 18000);
        rangeProvider = static_cast<RangeProvider>(&BenchScan::plainRange);
        intensityProvider = &ScanFile::plainIntensity;
        combinedMask.create("bench", DrawMask, kColumns, kRows);
        buildIntensityLookup();
    }
    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
};

BenchScan& scan()
{
    static std::unique_ptr<BenchScan> instance(new BenchScan);
    return *instance;
}

// The scan's panorama in memory, every column computed.
BubbleImage& panorama()
{
    static std::unique_ptr<BubbleImage> image;
    if (!image) {
        image.reset(buildBubbleImage(&scan(), "", nullptr, 1, true));
        fillBubbleColumns(image.get(), &scan(), nullptr, 1, 0, image->getWidth());
    }
    return *image;
}

void perPixel(benchmark::State& state, long long pixels)
{
    // Seconds per pixel, printed with its prefix ("18.0n" s is 18 ns).
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixels),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FillPanorama(benchmark::State& state)
{
    BubbleImage& image = panorama();
    for (auto _ : state) {
        state.PauseTiming();
        image.clearFilled();
        state.ResumeTiming();
        fillBubbleColumns(&image, &scan(), nullptr, 1, 0, image.getWidth());
        benchmark::DoNotOptimize(image.getCodes());
    }
    perPixel(state, static_cast<long long>(kColumns) * kRows);
}
BENCHMARK(BM_FillPanorama)->Unit(benchmark::kMillisecond);

// Floor: copying as many bytes as the panorama has codes.
void BM_FillPanoramaFloor(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(kColumns) * kRows;
    std::vector<unsigned char> from(n, 7), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    perPixel(state, static_cast<long long>(n));
}
BENCHMARK(BM_FillPanoramaFloor)->Unit(benchmark::kMillisecond);

struct SizedView {
    explicit SizedView(bool inset)
    {
        view = std::make_unique<UkBubbleView>(&owner, nullptr, &panorama(), inset);
        view->viewWidth = kViewWidth;
        view->viewHeight = kViewHeight;
        view->image = QImage(kViewWidth, kViewHeight, QImage::Format_RGB32);
    }
    QWidget owner;
    std::unique_ptr<UkBubbleView> view;
};

// The flat view of a window (its grid built as an inset's is), rebuilt for
// every render as after a zoom.
void BM_RenderFlatView(benchmark::State& state)
{
    SizedView sized(true);
    UkBubbleView& view = *sized.view;
    for (auto _ : state) {
        view.gridDirty = true;
        view.renderImage();
        benchmark::DoNotOptimize(view.image.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_RenderFlatView)->Unit(benchmark::kMillisecond);

// The perspective view while it moves: a grid at every fourth pixel,
// interpolated, then the render.
void BM_RenderPerspectiveView(benchmark::State& state)
{
    SizedView sized(false);
    UkBubbleView& view = *sized.view;
    view.setViewMode(0);
    view.viewWidth = kViewWidth;
    view.viewHeight = kViewHeight;
    view.image = QImage(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        view.gridDirty = true;
        view.renderImage();
        benchmark::DoNotOptimize(view.image.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_RenderPerspectiveView)->Unit(benchmark::kMillisecond);

// A modeller view of the panorama at the benchmark's size; an inset view
// zooms below one as a child window does.
struct SizedModellerView {
    explicit SizedModellerView(bool belowOne)
    {
        view = std::make_unique<ModellerBubbleView>(&owner, nullptr, nullptr, &panorama(), 0, belowOne, -1, -1, -1,
                                                    -1);
        view->viewWidth = kViewWidth;
        view->viewHeight = kViewHeight;
        view->image = QImage(kViewWidth, kViewHeight, QImage::Format_RGB32);
    }
    QWidget owner;
    std::unique_ptr<ModellerBubbleView> view;
};

// A child window's repaint at zoom 0.25: the grid (shifted by three cells)
// and the render.
void BM_RepaintChildViewQuarterZoom(benchmark::State& state)
{
    SizedModellerView sized(true);
    ModellerBubbleView& view = *sized.view;
    for (auto _ : state) {
        view.zoom = 0.25;
        view.gridDirty = true;
        view.renderImage();
        benchmark::DoNotOptimize(view.image.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_RepaintChildViewQuarterZoom)->Unit(benchmark::kMillisecond);

// A main view's repaint with 2,000 annotation marks (diamonds with their
// labels) painted over the rendered panorama.
void BM_RepaintMainViewWith2000Marks(benchmark::State& state)
{
    SizedModellerView sized(false);
    ModellerBubbleView& view = *sized.view;
    view.gridDirty = true;
    view.renderImage();
    const int c0 = view.centreColumn - kViewWidth / 2;
    const int r0 = view.centreRow - kViewHeight / 2;
    for (auto _ : state) {
        view.renderImage();
        QPainter p(&view.image);
        view.drawOverlays(&p);
        for (int i = 0; i < 2000; ++i) {
            int lx = (i * 37) % kViewWidth, ly = (i * 53) % kViewHeight, lw = 0, lh = 0;
            view.drawAnnotationMarker(&p, c0 + (i * 97) % kViewWidth, r0 + (i * 61) % kViewHeight, &lx, &ly, &lw,
                                      &lh, "A1", false, i % 2, 0);
        }
        p.end();
        benchmark::DoNotOptimize(view.image.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_RepaintMainViewWith2000Marks)->Unit(benchmark::kMillisecond);

// A multi-scan model view holding the panorama's scan in one scan node,
// with 5,000 annotations in its store (measurements, tie-ins and labelled
// annotations spread over the view) and 500 targets in the scan.
class BenchModel : public threeDrawClass_c {
public:
    BenchModel()
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
        node = new ImageNode(this, viewpoint, "ImageNode");
        node->lendScan(&scan());
    }
    ~BenchModel() override
    {
        dropAnnotationStore();
        node->takeBackLentScan();
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode*) override { return point; }
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode*) override { return point; }
    RotVkNode* getWorkingNode() override { return baseNode; }
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    std::array<double, 16> getReferenceMatrix() override { return {}; }
    std::string getDocumentName() override { return "model"; }
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }
    ImageNode* node = nullptr;
};

struct OverlaidView {
    OverlaidView()
    {
        view = std::make_unique<ModellerBubbleView>(&owner, model.node, &scan(), &panorama(), 0, false, -1, -1, -1,
                                                    -1);
        view->viewWidth = kViewWidth;
        view->viewHeight = kViewHeight;
        view->image = QImage(kViewWidth, kViewHeight, QImage::Format_RGB32);
        view->gridDirty = true;
        view->renderImage();
        const std::string key = view->scanKey();
        const int c0 = view->centreColumn - kViewWidth / 2;
        const int r0 = view->centreRow - kViewHeight / 2;
        AnnotationStore* store = model.getAnnotationStore();
        for (int i = 0; i < 5000; ++i) {
            auto* a = new AnnotationScan();
            a->type = 110 + i % 3;
            a->label = "A" + std::to_string(i);
            a->category = "Valves";
            const int column = c0 + (i * 97) % kViewWidth, row = r0 + (i * 61) % kViewHeight;
            for (AnnotationPlacement* p : { &a->placement1, &a->placement2 }) {
                p->scanName = key;
                p->pixelX = p->textX = p == &a->placement1 ? column : column + 40;
                p->pixelY = p->textY = row;
            }
            if (a->type == 111) {
                Vector3f direction;
                panorama().pixelToDirection(column, row, direction);
                a->placement1.point = Vector3d(direction) * 5.0;
                a->addScan(key, i % 2 == 0, new AnnotationScanEntry(key, a, nullptr));
                a->findScanEntry(key)->textX = column;
                a->findScanEntry(key)->textY = row;
            }
            store->append(a);
        }
        for (int i = 0; i < 500; ++i) {
            Target t;
            t.name = "T" + std::to_string(i);
            t.pixelX = static_cast<float>(c0 + (i * 131) % kViewWidth);
            t.pixelY = static_cast<float>(r0 + (i * 71) % kViewHeight);
            (i % 2 ? scan().extraTargets : scan().targets).insert(t);
        }
        view->targetsShown = true;
        view->annotationsShown = true;
    }
    ~OverlaidView()
    {
        scan().targets.clear();
        scan().extraTargets.clear();
    }
    BenchModel model;
    QWidget owner;
    std::unique_ptr<ModellerBubbleView> view;
};

// A paint of a main view of a model's scan: the panorama and its overlays,
// 5,000 annotations with their labels and 500 targets.
void BM_PaintWith5000AnnotationsAnd500Targets(benchmark::State& state)
{
    OverlaidView overlaid;
    ModellerBubbleView& view = *overlaid.view;
    QImage canvas(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        view.renderImage();
        QPainter p(&canvas);
        view.painter = &p;
        p.drawImage(0, 0, view.image);
        view.drawOverlays(&p);
        view.painter = nullptr;
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["labels"] = static_cast<double>(view.getLabelRecords().size());
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_PaintWith5000AnnotationsAnd500Targets)->Unit(benchmark::kMillisecond);

// Beside it: the bare paint of the same view, the panorama alone.
void BM_PaintBarePanorama(benchmark::State& state)
{
    OverlaidView overlaid;
    ModellerBubbleView& view = *overlaid.view;
    QImage canvas(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        view.renderImage();
        QPainter p(&canvas);
        p.drawImage(0, 0, view.image);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_PaintBarePanorama)->Unit(benchmark::kMillisecond);

// Floor: one table look-up per pixel from a code array into the image.
void BM_RenderFloor(benchmark::State& state)
{
    std::vector<unsigned char> codes(static_cast<size_t>(kViewWidth) * kViewHeight);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<unsigned char>(i * 31);
    std::vector<unsigned int> table(256);
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = static_cast<unsigned int>(i) * 65793u;
    QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < kViewHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const unsigned char* row = codes.data() + static_cast<size_t>(y) * kViewWidth;
            for (int x = 0; x < kViewWidth; ++x)
                line[x] = table[row[x]] | 0xFF000000u;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_RenderFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
