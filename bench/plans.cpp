// Plan-view images: the points of one floor scan (10 million by default)
// rendered into a 2500 x 2500 image at 1 cm, the holes filled and the PNG
// saved, printed next to its floors: one plain pass reading the same points,
// and the PNG save of an image of the same size.
//
//   taskset -c 1 bench_plans --benchmark_min_time=1
//   ORV_PLANS_BENCH_MPOINTS=4 bench_plans      (fewer points, a smaller image)
//
// The scan computes its points as they are asked for, so the figure is the
// generator's own work and no memory goes to holding the points.

#include "math/MatFunctions.h"
#include "plans/PlanViewImageGenerator.h"
#include "scanimage/ScanImage.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

double millionsOfPoints()
{
    const char* text = std::getenv("ORV_PLANS_BENCH_MPOINTS");
    const double m = text ? std::atof(text) : 10.0;
    return m > 0 ? m : 10.0;
}

// A floor of side metres seen as a grid of columns x rows points, every
// eleventh pixel missing so that the fill has holes to close.
class FloorScan : public ScanImage {
public:
    FloorScan(int columns, int rows, double side)
        : columns(columns)
        , rows(rows)
        , side(side)
    {
        intensityLow = 0;
        intensityHigh = 4095;
    }
    std::string getHeaderText(bool) const override { return {}; }
    int getWidth() const override { return columns; }
    int getHeight() const override { return rows; }
    const uint16_t* getIntensityData() const override { return nullptr; }
    const uint16_t* getRangeData() const override { return nullptr; }
    bool isPixelValid(int row, int column) const override { return (column * 31 + row * 17) % 11 != 0; }
    bool getPoint(int column, int row, Vector3d& out) override
    {
        out = Vector3d((column + 0.5) * side / columns, (row + 0.5) * side / rows, 0.02 * std::sin(column * 0.01));
        return true;
    }
    bool getPoint(int index, Vector3f& out) override { return getPoint(index % columns, index / columns, out); }
    bool getPoint(int column, int row, Vector3f& out) override
    {
        Vector3d p;
        getPoint(column, row, p);
        out = Vector3f(float(p.x), float(p.y), float(p.z));
        return true;
    }
    bool hasRange() const override { return false; }
    bool hasIntensity() const override { return true; }
    bool hasXYZ() const override { return true; }
    uint16_t getIntensity(int column, int row) override { return uint16_t((column ^ row) & 4095); }
    uint16_t getIntensity(int index) override { return getIntensity(index % columns, index / columns); }
    uint16_t getSecondIntensity(int column, int row) override { return getIntensity(column, row); }
    uint16_t getSecondIntensity(int index) override { return getIntensity(index); }
    uint16_t getRangeRaw(int, int) override { return 0; }
    uint16_t getRangeRaw(int) override { return 0; }
    void computeIntensityLimits(int) override { }
    double getColumnAngle(int) override { return 0; }
    double getAngularSpan() override { return 0.036; }
    bool hasScannerPose() const override { return false; }
    void getScannerPosition(Vector3d& out) const override { out = Vector3d(); }
    void getScannerOrientation(Vector3d& out) const override { out = Vector3d(); }
    double getHorizontalSpan() override { return 360; }
    void clearPartials() override { }
    int getNumPartials() const override { return 0; }
    void resetMasks() override { }
    int applyRangeMixedPixelFilter(float, int, int, int, int, int, bool, int) override { return 0; }
    void applyMixedPixelFilter(float, int, bool) override { }

private:
    int columns;
    int rows;
    double side;
};

struct PlansBenchSetup {
    QTemporaryDir dir;
    int imageSide;
    int columns;
    int rows;
    double side;

    PlansBenchSetup()
    {
        const double points = millionsOfPoints() * 1e6;
        // The image keeps about 1.6 points per pixel whatever the count.
        imageSide = int(5000 * std::sqrt(points / 40e6));
        side = imageSide / 100.0;
        rows = int(std::sqrt(points / 1.6));
        columns = int(points / rows);
    }
};

PlansBenchSetup& setup()
{
    static PlansBenchSetup s;
    return s;
}

void BM_RenderFillAndSavePng(benchmark::State& state)
{
    PlansBenchSetup& s = setup();
    FloorScan scan(s.columns, s.rows, s.side);
    PlanViewParameters request;
    request.planeNormal = Vector3f(0, 0, 1);
    request.pixelDimension = 0.01f;
    request.imageName = s.dir.filePath("plan.png").toStdString();
    PlanViewImageGenerator generator(request);
    planViewFrame(request.planeNormal, generator.worldToFrame);
    // The frame of a level floor: the image's corner at the origin, one
    // pixel margin so that the points at the edges are inside.
    generator.minX = generator.minY = -0.01f;
    generator.maxX = generator.maxY = float(s.side) + 0.01f;
    generator.pixelsPerMetre = 100;
    generator.width = generator.height = s.imageSide + 2;
    generator.intensityMin = 0;
    generator.intensityMax = 4095;
    PlanViewScanWindow window;
    window.image = &scan;
    matIdentity(4, 4, window.scanToWorld);
    matIdentity(4, 4, window.worldToScan);
    const std::size_t cells = std::size_t(generator.width) * std::size_t(generator.height);
    for (auto _ : state) {
        // A blank image and depths, as the generator's preparation makes them.
        generator.image.reset();
        generator.image = planViewBlankImage(generator.width, generator.height);
        planViewBlankDepths(generator.depthBuffer, cells);
        window.firstColumn = 0;
        window.endColumn = s.columns;
        window.firstRow = 0;
        window.endRow = s.rows;
        generator.renderScanWindow(window);
        generator.fillMissingPixels(3);
        benchmark::DoNotOptimize(generator.image->save(QString::fromStdString(request.imageName), "PNG", 50));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.columns) * s.rows);
    generator.image.reset();
}
BENCHMARK(BM_RenderFillAndSavePng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every point read once and its coordinates summed.
void BM_PlainPassOverThePoints(benchmark::State& state)
{
    PlansBenchSetup& s = setup();
    FloorScan scan(s.columns, s.rows, s.side);
    for (auto _ : state) {
        double sum = 0;
        for (int c = 0; c < s.columns; ++c)
            for (int r = 0; r < s.rows; ++r) {
                if (!scan.isPixelValid(r, c))
                    continue;
                Vector3d p;
                scan.getPoint(c, r, p);
                sum += p.x + p.y + p.z + scan.getIntensity(c, r);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.columns) * s.rows);
}
BENCHMARK(BM_PlainPassOverThePoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the save: a grey image of the same size written as PNG.
void BM_PngSaveOfTheSameSize(benchmark::State& state)
{
    PlansBenchSetup& s = setup();
    QImage image(s.imageSide + 2, s.imageSide + 2, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = ((x ^ y) & 4095) * 255 / 4095;
            line[x] = qRgb(g, g, g);
        }
    }
    const QString path = s.dir.filePath("floor.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(path, "PNG", 50));
}
BENCHMARK(BM_PngSaveOfTheSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
