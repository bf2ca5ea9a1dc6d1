// Bubble view benchmarks, each next to its floor:
//   - filling a whole 10100 x 4334 panorama (44 million pixels) from its scan
//     at step 1, against a memcpy of the same number of bytes;
//   - opening the bubble window of a scan of one revolution (5050 columns,
//     its panorama of the same 44 million pixels) a second time: the cache
//     the first opening left mapped and read, beside the fill above;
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
//   - the visibility survey of a model of 10,000 pipes (18 selection passes,
//     each drawing only the pipes that could still add a hit), beside one
//     selection pass of the whole model;
//   - a pipe measured at one pick of a 10100 x 4334 scan of a room with a
//     riser and a 5 m pipe (region grown, cylinder fitted, pipe entered
//     into the model), beside one cylinder fit of the same window's points,
//     and the pipe fitted from two picks along the 5 m pipe.
//
//   bench_bubble --benchmark_min_time=1
// The sphere view benchmarks need an X server for their GL:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_bubble

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "view2d/PickList.h"
#include "view2d/TwoDToolCallbacks.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "bubble/UkBubbleView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kColumns = 10100;
constexpr int kRows = 4334;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

// A scan of a room-like pattern; the two half-turns each sweep 180 degrees.
// A scan of one revolution keeps a whole turn of the head in its columns
// (each column one mirror turn), and its panorama is twice its width.
class BenchScan : public ScannerScan {
public:
    explicit BenchScan(int columns = kColumns, bool oneRevolution = false)
    {
        width = columns;
        height = kRows;
        // Rows 0.036 degrees apart: every second step of the mirror's
        // 20000 counts a turn, as the point model and the header both say.
        rowSubsample = 2;
        elevationStepDeg = 0.018f;
        azimuthCountsPerColumn = oneRevolution ? 36000.0f / columns : 3.564f;
        singleRevolution = oneRevolution ? 1.0f : 0.0f;
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        range.createRaw(columns, kRows, 0);
        intensity.createRaw(columns, kRows, 0);
        std::vector<std::uint16_t> values(kRows);
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(3000 + (c / 500 % 2) * 1000 + r / 10);
            range.setLine(c, values.data());
            for (int r = 0; r < kRows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(((c / 64 + r / 64) % 2) ? 40000 : 9000);
            intensity.setLine(c, values.data());
        }
        const int half = columns / 2;
        lineInfo.assign(static_cast<size_t>(columns), LineInfo());
        for (int c = 0; c < columns; ++c)
            lineInfo[static_cast<size_t>(c)].value[3] = oneRevolution
                ? static_cast<int>(c * 36000.0 / columns)
                : static_cast<int>((c % half) * 18000.0 / (half - 1)) + (c < half ? 0 : 18000);
        rangeProvider = static_cast<RangeProvider>(&BenchScan::plainRange);
        intensityProvider = &ScanFile::plainIntensity;
        combinedMask.create("bench", DrawMask, columns, kRows);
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

// Opening the bubble window of a scan of one revolution again, as the window
// opens it: its image from the cache beside the scan (or built anew when the
// cache is missing or was never completed), every column asked for at step 1
// as its perspective view asks, the codes read once, the image closed. The
// first opening, outside the timing, builds the cache; "built" counts the
// openings that had to build it again (1: every one). Beside BM_FillPanorama
// (the same number of pixels computed from the scan).
void BM_OpenOneRevolutionBubbleAgain(benchmark::State& state)
{
    static std::unique_ptr<BenchScan> oneRevolution(new BenchScan(kColumns / 2, true));
    QTemporaryDir folder;
    const std::string cachePath = folder.filePath(QStringLiteral("one-revolution.int")).toStdString();
    auto openAndClose = [&](bool& built) {
        std::unique_ptr<BubbleImage> image(openBubbleImageOfScan(oneRevolution.get(), cachePath, &built));
        if (!image)
            return;
        fillBubbleRange(image.get(), oneRevolution.get(), nullptr, 1, 0, image->getWidth());
        const unsigned char* codes = image->getCodes();
        const size_t n = static_cast<size_t>(image->getWidth()) * image->getHeight();
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += codes[i];
        benchmark::DoNotOptimize(sum);
    };
    bool built = false;
    openAndClose(built);
    long long rebuilt = 0;
    for (auto _ : state) {
        openAndClose(built);
        rebuilt += built ? 1 : 0;
    }
    state.counters["built"] = benchmark::Counter(static_cast<double>(rebuilt), benchmark::Counter::kAvgIterations);
    perPixel(state, static_cast<long long>(kColumns) * kRows);
}
BENCHMARK(BM_OpenOneRevolutionBubbleAgain)->Unit(benchmark::kMillisecond);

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
    explicit BenchModel(ScannerScan* shown = &scan())
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
        node = new ImageNode(this, viewpoint, "ImageNode");
        node->lendScan(shown);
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
        setSceneViewLayer(&threeDrawViewLayer());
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
        setSceneViewLayer(nullptr);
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

// The survey of a model of 10,000 pipes: 18 selection passes, each drawing
// only the pipes not hit yet whose boxes reach into its view.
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

// ---- pipes measured in the panorama ----

// The bench scan's geometry over a room 14 x 11 m and 4.5 m high (the
// scanner 1.5 m above its floor) with a riser of radius 0.1 m at (3.5, -2.5)
// and a 5 m pipe of radius 0.15 m along x at y = 3, z = -1 (x from -2 to 3),
// every range cast through the scan's own point model and given 2 mm of
// noise before it is kept to the millimetre. The scan's rows run from its
// horizon downwards, so both pipes are picked below the scanner.
enum PipeSceneObject { PipeSceneRoom = 0, PipeSceneRiser = 1, PipeScenePipe = 2 };

struct PipeSceneCylinder {
    Vector3d base;
    Vector3d axis; // unit
    double length;
    double radius;
};
const PipeSceneCylinder pipeSceneRiser { Vector3d(3.5, -2.5, -1.5), Vector3d(0, 0, 1), 4.5, 0.1 };
const PipeSceneCylinder pipeScenePipe { Vector3d(-2.0, 3.0, -1.0), Vector3d(1, 0, 0), 5.0, 0.15 };

// The range along o + t d at which the ray meets the cylinder's side; 0
// when it does not.
double pipeSceneHit(const Vector3d& o, const Vector3d& d, const PipeSceneCylinder& c)
{
    const Vector3d v = o - c.base;
    const Vector3d dp = d - c.axis * dot(d, c.axis);
    const Vector3d vp = v - c.axis * dot(v, c.axis);
    const double a = dot(dp, dp);
    const double b = 2.0 * dot(dp, vp);
    const double k = dot(vp, vp) - c.radius * c.radius;
    const double disc = b * b - 4.0 * a * k;
    if (a <= 0.0 || disc < 0.0)
        return 0.0;
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    const double along = dot(o + d * t - c.base, c.axis);
    return t > 0.0 && along >= 0.0 && along <= c.length ? t : 0.0;
}

double pipeSceneRoomHit(const Vector3d& o, const Vector3d& d)
{
    const double low[3] = { -6.0, -5.0, -1.5 }, high[3] = { 8.0, 6.0, 3.0 };
    const double origin[3] = { o.x, o.y, o.z }, dir[3] = { d.x, d.y, d.z };
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        if (dir[k] == 0.0)
            continue;
        for (double plane : { low[k], high[k] }) {
            const double t = (plane - origin[k]) / dir[k];
            if (t > 0.0 && t < best)
                best = t;
        }
    }
    return best;
}

class PipeScan : public BenchScan {
public:
    PipeScan()
    {
        pointProvider = &ScanFile::mirrorModelPoint;
        rangeProvider = &ScanFile::millimetreRange;
        std::mt19937 noiseSource(73);
        std::normal_distribution<double> noise(0.0, 0.002);
        const Vector3d riserFront = pipeSurfaceFacingScanner(pipeSceneRiser, 1.0);
        const Vector3d pipeStart = pipeSurfaceFacingScanner(pipeScenePipe, 0.1);
        const Vector3d pipeEnd = pipeSurfaceFacingScanner(pipeScenePipe, 4.9);
        double nearRiser = 1e9, nearStart = 1e9, nearEnd = 1e9;
        std::vector<std::uint16_t> ranges(kRows);
        std::vector<std::uint16_t> levels(kRows);
        std::vector<Vector3d> atOne(kRows);
        for (int c = 0; c < kColumns; ++c) {
            // Each pixel's beam from its points at 1 m and 2 m.
            for (std::uint16_t mm : { std::uint16_t(1000), std::uint16_t(2000) }) {
                std::fill(ranges.begin(), ranges.end(), mm);
                range.setLine(c, ranges.data());
                for (int r = 0; r < kRows; ++r) {
                    Vector3f p;
                    getPoint(c, r, p);
                    if (mm == 1000)
                        atOne[static_cast<size_t>(r)] = Vector3d(p);
                    else
                        castPixel(c, r, atOne[static_cast<size_t>(r)], Vector3d(p), noiseSource, noise,
                                  ranges[static_cast<size_t>(r)], levels[static_cast<size_t>(r)]);
                }
            }
            for (int r = 0; r < kRows; ++r) {
                const Vector3d at = lastHit[static_cast<size_t>(r)];
                const int object = lastObject[static_cast<size_t>(r)];
                if (object == PipeSceneRiser)
                    keepNearest(at, riserFront, c, r, nearRiser, riserPick);
                if (object == PipeScenePipe) {
                    keepNearest(at, pipeStart, c, r, nearStart, pipePick1);
                    keepNearest(at, pipeEnd, c, r, nearEnd, pipePick2);
                }
            }
            range.setLine(c, ranges.data());
            intensity.setLine(c, levels.data());
        }
    }

    // Pixels on the riser's side facing the scanner, 0.5 m below the
    // scanner, and on
    // the pipe's near side 0.1 m from each of its ends.
    std::pair<int, int> riserPick { -1, -1 };
    std::pair<int, int> pipePick1 { -1, -1 };
    std::pair<int, int> pipePick2 { -1, -1 };

private:
    static Vector3d pipeSurfaceFacingScanner(const PipeSceneCylinder& c, double along)
    {
        const Vector3d axisPoint = c.base + c.axis * along;
        Vector3d toScanner = axisPoint * -1.0;
        toScanner = toScanner - c.axis * dot(toScanner, c.axis);
        return axisPoint + unit(toScanner) * c.radius;
    }
    static void keepNearest(const Vector3d& at, const Vector3d& target, int c, int r, double& nearest,
                            std::pair<int, int>& pixel)
    {
        const double d = length(at - target);
        if (d < nearest) {
            nearest = d;
            pixel = { c, r };
        }
    }
    void castPixel(int c, int r, const Vector3d& atOne, const Vector3d& atTwo, std::mt19937& source,
                   std::normal_distribution<double>& noise, std::uint16_t& rangeMm, std::uint16_t& level)
    {
        (void)c;
        const Vector3d d = atTwo - atOne;
        const Vector3d o = atOne - d;
        double t = pipeSceneRoomHit(o, d);
        int object = PipeSceneRoom;
        for (const auto& [cylinder, id] : { std::make_pair(&pipeSceneRiser, int(PipeSceneRiser)),
                                            std::make_pair(&pipeScenePipe, int(PipeScenePipe)) }) {
            const double hit = pipeSceneHit(o, d, *cylinder);
            if (hit > 0.0 && hit < t) {
                t = hit;
                object = id;
            }
        }
        lastHit[static_cast<size_t>(r)] = o + d * t;
        lastObject[static_cast<size_t>(r)] = object;
        const double measured = std::clamp(t + noise(source), 0.001, 65.0);
        rangeMm = static_cast<std::uint16_t>(std::lround(measured * 1000.0));
        level = static_cast<std::uint16_t>(object == PipeSceneRoom ? 12000 : 30000 + 8000 * object);
    }
    std::vector<Vector3d> lastHit = std::vector<Vector3d>(kRows);
    std::vector<int> lastObject = std::vector<int>(kRows);
};

PipeScan& pipeScan()
{
    static std::unique_ptr<PipeScan> instance(new PipeScan);
    return *instance;
}

// A bubble window on the pipe scan, its scan node in a model, with its
// mixed pixels marked (the measurement marks them on first use).
struct PipeWindow {
    PipeWindow()
        : model(&pipeScan())
    {
        PipeScan& s = pipeScan();
        if (!s.findImageMask(4))
            s.applyMixedPixelFilter(5.0f, 2, false);
        viewer = new BubbleViewer(nullptr, model.node, &s, folder.filePath("pipes.qjc").toStdString(), true);
        if (viewer->getView()) {
            viewer->resizeFrame(kViewWidth, kViewHeight);
            viewer->show();
            QApplication::processEvents();
        }
    }
    ~PipeWindow() { delete viewer; }
    // The widget position whose image pixel is (column, row), the view
    // centred on it first; (-1, -1) when none is.
    Vector3i widgetPositionOf(std::pair<int, int> pixel)
    {
        ModellerBubbleView* view = viewer->getView();
        if (!view || pixel.first < 0)
            return Vector3i(-1, -1, 0);
        // The resize the frame asked for, now rather than after its timer.
        if (view->resizeTimerId != 0) {
            QTimerEvent resized(view->resizeTimerId);
            QCoreApplication::sendEvent(view, &resized);
        }
        view->centreOn(pixel.first, pixel.second);
        view->renderAndRepaint();
        Vector3i best(-1, -1, 0);
        int nearest = 1 << 30;
        for (int y = 0; y < view->viewHeight; ++y)
            for (int x = 0; x < view->viewWidth; ++x) {
                const Vector3i p = view->viewToImagePixel(Vector3i(x, y, 0));
                if (p.z == -1)
                    continue;
                const int d = std::abs(p.x - pixel.first) + std::abs(p.y - pixel.second);
                if (d < nearest) {
                    nearest = d;
                    best = Vector3i(x, y, 0);
                }
            }
        return best;
    }
    QTemporaryDir folder;
    BenchModel model;
    BubbleViewer* viewer = nullptr;
};

// The window goes before the application does (see main).
std::unique_ptr<PipeWindow>& pipeWindowSlot()
{
    static std::unique_ptr<PipeWindow> instance;
    return instance;
}

PipeWindow& pipeWindow()
{
    if (!pipeWindowSlot())
        pipeWindowSlot().reset(new PipeWindow);
    return *pipeWindowSlot();
}

// One pick on the riser: the region grown, the cylinder fitted, the pipe
// entered into the model and logged.
void BM_MeasurePipeAtPick(benchmark::State& state)
{
    PipeWindow& window = pipeWindow();
    if (!window.viewer->getView()) {
        state.SkipWithError("no bubble image");
        return;
    }
    const Vector3i at = window.widgetPositionOf(pipeScan().riserPick);
    firstPipePendingBubble = true;
    measureSinglePipe = true;
    Vector3d result;
    measurePipeAtPick(result, window.viewer, at);
    if (length(result) == 0.0) {
        state.SkipWithError("no pipe at the riser pick");
        return;
    }
    for (auto _ : state) {
        firstPipePendingBubble = true;
        benchmark::DoNotOptimize(measurePipeAtPick(result, window.viewer, at));
    }
}
BENCHMARK(BM_MeasurePipeAtPick)->Unit(benchmark::kMillisecond);

// The floor: one robust cylinder fit of the same window's points (0.5 m
// about the pick, within 0.5 m of its range), thinned as the measurement
// thins them.
void BM_CylinderFitOfThePickWindow(benchmark::State& state)
{
    PipeScan& s = pipeScan();
    const auto [c, r] = s.riserPick;
    if (c < 0) {
        state.SkipWithError("the riser is not in the scan");
        return;
    }
    const double r0 = s.getRange(c, r);
    const double h = 0.5;
    const double rowStep = std::fabs(s.getAngularSpan()) * 3.14159265358979323846 / 180.0;
    const double columnWidth
        = std::fabs(r0 * std::tan((s.getColumnAngle(c + 1) - s.getColumnAngle(c)) * 3.14159265358979323846 / 180.0));
    const int rh = static_cast<int>(std::atan(h / (2.0 * r0)) / rowStep);
    const int ch = static_cast<int>(h / (2.0 * columnWidth));
    std::vector<Vector3d> points;
    for (int row = std::max(0, r - rh); row < std::min(kRows, r + rh); ++row)
        for (int column = std::max(0, c - ch); column < std::min(kColumns, c + ch); ++column) {
            Vector3d p;
            if (s.isPixelValid(row, column) && std::fabs(s.getRange(column, row) - r0) < h
                && s.getPoint(column, row, p))
                points.push_back(p);
        }
    const size_t step = std::max<size_t>(1, points.size() / 1000);
    std::vector<double> xyz;
    for (size_t i = 0; i < points.size(); i += step)
        for (double v : { points[i].x, points[i].y, points[i].z })
            xyz.push_back(v);
    state.counters["points"] = static_cast<double>(xyz.size() / 3);
    ModelFit settings;
    settings.setTolerance(r0 * 0.00028571428571428574 + 0.005);
    for (auto _ : state) {
        ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), &settings, 1);
        std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
        if (!cylinder) {
            state.SkipWithError("the fit found no cylinder");
            return;
        }
        benchmark::DoNotOptimize(cylinder->getRadius());
    }
}
BENCHMARK(BM_CylinderFitOfThePickWindow)->Unit(benchmark::kMillisecond);

// Two picks 4.8 m apart along the 5 m pipe: the profiles walked, the band
// fit and the pipe entered into the model.
void BM_FitPipesFromPicksOf5mPipe(benchmark::State& state)
{
    PipeWindow& window = pipeWindow();
    PipeScan& s = pipeScan();
    if (!window.viewer->getView() || s.pipePick1.first < 0 || !window.viewer->getThreeDraw()) {
        state.SkipWithError("no bubble window on the pipe");
        return;
    }
    PickList picks;
    auto* group = new PickGroup(PickPipe);
    for (const auto& [column, row] : { s.pipePick1, s.pipePick2 }) {
        auto* pick = new PickPoint(true);
        pick->frame = window.viewer;
        pick->x = column;
        pick->y = row;
        picks.picks.addHead(pick);
        group->addPick(pick);
    }
    picks.groups.addHead(group);
    // A built pipe leaves its two outlines in the view.
    std::vector<Vector3f>& outline = window.viewer->getView()->measuredPoints;
    outline.clear();
    window.viewer->fitPipesFromPicks(&picks);
    if (outline.size() != 4) {
        state.SkipWithError("no pipe was fitted");
        return;
    }
    for (auto _ : state)
        window.viewer->fitPipesFromPicks(&picks);
}
BENCHMARK(BM_FitPipesFromPicksOf5mPipe)->Unit(benchmark::kMillisecond);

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
    pipeWindowSlot().reset();
    benchmark::Shutdown();
    return 0;
}
