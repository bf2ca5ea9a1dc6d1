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
//     paint of the panorama;
//   - the sphere view at 1024 x 768: the ray table rebuilt after a change of
//     the field of view (one unprojection per pixel) and a paint (panorama
//     resampled, ranges into depths, both transferred, the model drawn),
//     beside a plain CPU look-up of the ray table for the same pixels;
//   - the visibility survey of a model of 10,000 pipes (18 selection passes),
//     beside one selection pass of the same model.
//
//   bench_bubble --benchmark_min_time=1
// The sphere view benchmarks need an X server for their GL:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_bubble

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "view3d/ThreeDrawSceneHooks.h"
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

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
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

// A perspective main view of the panorama in a shown window of the
// benchmark's size, switched to its sphere view on a model of the scan.
struct SphereBench {
    explicit SphereBench(int pipes)
    {
        setSceneViewHooks(&threeDrawSceneHooks());
        // Pipes on a grid round the scanner, all within the survey's 30 m.
        for (int i = 0; i < pipes; ++i) {
            const double a = i * 0.01;
            const double r = 2.0 + (i % 25);
            const Vector3d centre(r * std::cos(a), r * std::sin(a), (i % 7) - 3.0);
            auto* pipe = new PipeObject(centre, centre + Vector3d(0, 0, 0.5), 0.05);
            model.getBaseNode()->addObject(pipe);
            model.getBaseNode()->getObjectList().addTail(pipe);
        }
        owner.resize(kViewWidth, kViewHeight);
        view = std::make_unique<ModellerBubbleView>(&owner, model.node, &scan(), &panorama(), 0, false, -1, -1, -1,
                                                    -1);
        view->resize(kViewWidth, kViewHeight);
        view->viewWidth = kViewWidth;
        view->viewHeight = kViewHeight;
        view->maxWindowSize = kViewWidth * kViewHeight;
        view->setViewMode(0);
        owner.show();
        currentThreeDraw = &model;
        view->switchToSphereView(false);
        sphere = view->sphereView;
        sphere->glWidget->grabFramebuffer();
        ready = sphere->glWidget->context() != nullptr;
    }
    ~SphereBench()
    {
        view.reset();
        currentThreeDraw = nullptr;
        setSceneViewHooks(nullptr);
    }
    BenchModel model;
    QWidget owner;
    std::unique_ptr<ModellerBubbleView> view;
    BubbleSphereView* sphere = nullptr;
    bool ready = false;
};

// The ray table after a change of the field of view: 786,432 unprojections.
void BM_SphereViewRayTable(benchmark::State& state)
{
    SphereBench bench(0);
    if (!bench.ready) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        bench.sphere->projectionSetUp();
        benchmark::DoNotOptimize(bench.sphere->rayCosines.data());
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_SphereViewRayTable)->Unit(benchmark::kMillisecond);

// A paint of the sphere view as the camera turns: the panorama resampled,
// the ranges turned into window depths, both transferred, the model drawn.
void BM_SphereViewPaint(benchmark::State& state)
{
    SphereBench bench(0);
    if (!bench.ready) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    BubbleSphereView& sphere = *bench.sphere;
    for (auto _ : state) {
        makeViewCurrent(&sphere);
        sphere.render();
        glFinish();
    }
    perPixel(state, static_cast<long long>(kViewWidth) * kViewHeight);
}
BENCHMARK(BM_SphereViewPaint)->Unit(benchmark::kMillisecond);

// Floor: the CPU look-up of a ray table for the same pixels, a cosine times
// a range per pixel.
void BM_SphereRayTableLookupFloor(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(kViewWidth) * kViewHeight;
    std::vector<float> cosines(n), ranges(n), depths(n);
    for (size_t i = 0; i < n; ++i) {
        cosines[i] = 0.5f + static_cast<float>(i % 1000) * 0.0005f;
        ranges[i] = 3.0f + static_cast<float>(i % 777) * 0.01f;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            depths[i] = cosines[i] * ranges[i];
        benchmark::DoNotOptimize(depths.data());
        benchmark::ClobberMemory();
    }
    perPixel(state, static_cast<long long>(n));
}
BENCHMARK(BM_SphereRayTableLookupFloor)->Unit(benchmark::kMillisecond);

// The survey of a model of 10,000 pipes: 18 selection passes.
void BM_VisibilitySurvey10000Objects(benchmark::State& state)
{
    SphereBench bench(10000);
    if (!bench.ready) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    for (auto _ : state)
        bench.sphere->surveyVisibleObjects(true);
    state.counters["objects"] = 10000;
}
BENCHMARK(BM_VisibilitySurvey10000Objects)->Unit(benchmark::kMillisecond);

// Beside it: one selection pass of the same model.
void BM_OneSelectionPass10000Objects(benchmark::State& state)
{
    SphereBench bench(10000);
    if (!bench.ready) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    std::vector<GLuint> buffer(1000000);
    RotVkNode* world = bench.model.getBaseNode();
    makeViewCurrent(bench.sphere);
    // The survey's frustum, looking along +x from the scanner.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 0.01, 30.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixd(bench.sphere->cameraRotation);
    for (auto _ : state) {
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(static_cast<GLuint>(-1));
        clearSurveyNames();
        visibilitySurveyActive = true;
        bubbleDrawMask = -1;
        world->drawNode(0);
        visibilitySurveyActive = false;
        bubbleDrawMask = 0;
        benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    }
    clearSurveyNames();
    state.counters["objects"] = 10000;
}
BENCHMARK(BM_OneSelectionPass10000Objects)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Without an X server the view benchmarks run on the offscreen platform
    // (the sphere view's then skip: it has no GL there).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
