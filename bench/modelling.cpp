// Modelling from scans: a lasso cut over a scan of 10 million points (the
// selection of the points inside the lasso and the cloud mask made of them)
// next to its floor, one even-odd test of the same points already in window
// coordinates; and a pipe fitted through 1 million selected points next to
// its floor, one pass of the cylinder's residual over them; and a plan slice
// through the same scan (points/s read, MB/s of slice text), next to one
// read of its float XYZ and std::to_chars text of the slice's points; and
// a cloud of a million points thinned at 1 cm to one point per cell, beside
// the voxel thinning of the cloud benchmarks on the same points.
//
//   build/bench/bench_modelling --benchmark_min_time=1

#include "view3d/CloudSlicing.h"
#include "view3d/LassoSelection.h"

#include "dialogs/CloudSlicerPopUp.h"

#include "fitting/FitDrivers.h"
#include "model/entities/CloudThinning.h"
#include "scanimage/PointThinning.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "math/Matrix.h"
#include "scanimage/CloudMask.h"
#include "scanimage/XYZim.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <memory>
#include <ostream>
#include <streambuf>
#include <random>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int scanWidth = 4000;
constexpr int scanHeight = 2500; // 10 million points
constexpr double pipeRadius = 0.15;

// A scan of a wall with a pipe across it, seen from 5 m; points in the
// frame of the camera (looking along -z).
XYZim& scan()
{
    static std::unique_ptr<XYZim> image = [] {
        auto made = std::make_unique<XYZim>();
        made->allocateImage(scanWidth, scanHeight, false, false, true);
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.002f);
        Vector3f* xyz = made->xyzLayer();
        for (int row = 0; row < scanHeight; ++row)
            for (int column = 0; column < scanWidth; ++column) {
                const float x = -2.0f + 4.0f * float(column) / scanWidth;
                const float y = -1.25f + 2.5f * float(row) / scanHeight;
                float z = -5.0f;
                // The pipe along x at y = 0, in front of the wall.
                if (std::fabs(y) < pipeRadius)
                    z = -4.5f + std::sqrt(float(pipeRadius * pipeRadius) - y * y);
                xyz[row * scanWidth + column] = Vector3f(x, y, z + noise(random));
            }
        return made;
    }();
    return *image;
}

// Perspective of 40 degrees on a 1000 x 800 window, column by column.
const int viewport[4] = { 0, 0, 1000, 800 };
void clipMatrix(double clip[16])
{
    const double f = 1.0 / std::tan(20.0 * pi / 180.0);
    const double n = 0.1, far = 100.0;
    const double m[16] = { f * 0.8, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1, 0, 0, 2 * far * n / (n - far), 0 };
    std::copy(m, m + 16, clip);
}

// A lasso of 40 vertices round the middle of the window.
struct Lasso {
    List<IndexedPoint> list;
    Lasso()
    {
        for (int k = 0; k < 40; ++k) {
            const double a = 2.0 * pi * k / 40;
            list.addTail(new IndexedPoint(Vector3d(500 + 350 * std::cos(a), 400 + 120 * std::sin(a), 0), k));
        }
    }
    ~Lasso() { list.deleteAll(true); }
};

void BM_FloorEvenOddOfTheScan(benchmark::State& state)
{
    XYZim& image = scan();
    double clip[16];
    clipMatrix(clip);
    const WindowProjector projector(clip, viewport);
    std::vector<double> window;
    window.reserve(std::size_t(2) * scanWidth * scanHeight);
    for (int i = 0; i < scanWidth * scanHeight; ++i) {
        double x = 0, y = 0;
        projector.project(image.xyzLayer()[i], x, y);
        window.push_back(x);
        window.push_back(y);
    }
    const Lasso lasso;
    const LassoOutline outline(lasso.list);
    for (auto _ : state) {
        int inside = 0;
        for (std::size_t i = 0; i < window.size(); i += 2)
            inside += outline.contains(window[i], window[i + 1]);
        benchmark::DoNotOptimize(inside);
        state.counters["inside"] = inside;
    }
    state.SetItemsProcessed(state.iterations() * scanWidth * scanHeight);
}

void BM_LassoCutOfTheScan(benchmark::State& state)
{
    XYZim& image = scan();
    double clip[16];
    clipMatrix(clip);
    const WindowProjector projector(clip, viewport);
    const Lasso lasso;
    const LassoOutline outline(lasso.list);
    std::vector<int> selected;
    for (auto _ : state) {
        selected.clear();
        selectPickPixelsInLasso(image, 0, 1, projector, outline, selected);
        image.selection.resize(int(selected.size()));
        std::copy(selected.begin(), selected.end(), image.selection.indices);
        image.selection.count = int(selected.size());
        int column0 = 0, row0 = 0, width = 0, height = 0;
        image.selection.boundingBox(scanWidth, column0, row0, width, height);
        CloudMask mask(column0, row0, width, height, scanWidth, scanHeight, 1, 1);
        mask.fillWithImage(true, image);
        mask.recount();
        state.counters["inside"] = mask.pointCount;
    }
    image.selection.free();
    state.SetItemsProcessed(state.iterations() * scanWidth * scanHeight);
}

// 1 million points round a pipe of radius 0.15 along a slanted axis, 2 mm
// of noise, relative to the first point as the fitting command takes them.
const std::vector<double>& pipePoints()
{
    static const std::vector<double> xyz = [] {
        std::vector<double> out;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0.0, 3.0);
        std::uniform_real_distribution<double> round(0.0, 2.0 * pi);
        std::normal_distribution<double> noise(0.0, 0.002);
        const Vector3d a = unit(Vector3d(1, 0.3, 0.2));
        const Vector3d u = unit(cross(a, Vector3d(0, 0, 1)));
        const Vector3d v = cross(a, u);
        Vector3d first;
        for (int i = 0; i < 1000000; ++i) {
            const double t = round(random);
            const Vector3d p = Vector3d(12, 40, 3) + along(random) * a
                + (pipeRadius + noise(random)) * (std::cos(t) * u + std::sin(t) * v);
            if (i == 0)
                first = p;
            out.push_back(p.x - first.x);
            out.push_back(p.y - first.y);
            out.push_back(p.z - first.z);
        }
        return out;
    }();
    return xyz;
}

void BM_FloorCylinderResidualPass(benchmark::State& state)
{
    const std::vector<double>& xyz = pipePoints();
    const int count = int(xyz.size() / 3);
    const double params[6] = { 0.5, 0.1, pipeRadius, 0, 0, 0 };
    Matrix p(1, 6, params);
    for (auto _ : state) {
        int near = 0;
        for (int i = 0; i < count; ++i) {
            double r = 0;
            cylinderResidual(Vector3d(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]), p, &r, nullptr);
            near += std::fabs(r) < 0.006;
        }
        benchmark::DoNotOptimize(near);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_PipeFitFromSelectedPoints(benchmark::State& state)
{
    const std::vector<double>& xyz = pipePoints();
    const int count = int(xyz.size() / 3);
    double radius = 0;
    for (auto _ : state) {
        ModelFit settings;
        Vector3d start, end;
        if (!fitCylinderToPoints(xyz.data(), nullptr, count, &settings, &start, &end, &radius, nullptr, nullptr)) {
            state.SkipWithError("pipe fit failed");
            return;
        }
    }
    state.counters["radius_err_m"] = std::fabs(radius - pipeRadius);
    state.SetItemsProcessed(state.iterations() * count);
}

// What Fit Pipe to Cloud does with the same points: the search for the pipe
// outlined, its judgement and its second fit, beside the one fit above.
void BM_PipeFromOutlinedCloud(benchmark::State& state)
{
    const std::vector<double>& xyz = pipePoints();
    std::vector<Vector3d> points;
    points.reserve(xyz.size() / 3);
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        points.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
    const Vector3d eye(-3, -4, 1);
    double radius = 0;
    for (auto _ : state) {
        const ModelFit settings;
        const PipeFromCloud fit = fitPipeFromCloud(points, &eye, settings);
        if (fit.outcome != PipeFromCloud::Outcome::Made) {
            state.SkipWithError("no pipe made");
            return;
        }
        radius = fit.radius;
    }
    state.counters["radius_err_m"] = std::fabs(radius - pipeRadius);
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

// A lasso over a thin upright pipe where it stands on the floor, with the
// wall 2 m behind it: one sweep from a scanner 3 m in front, a beam every
// 1.5 milliradians, each range off by up to 1.5 mm. The search sets the
// floor and the wall aside before it comes to the pipe.
const std::vector<Vector3d>& drainOnTheFloorPoints()
{
    static const std::vector<Vector3d> points = [] {
        std::vector<Vector3d> made;
        std::mt19937 generator(7);
        std::uniform_real_distribution<double> noise(-0.0015, 0.0015);
        const double pipeY = 3.0, radius = 0.06, wallY = 5.0, floorZ = -1.5;
        for (double a = -0.1; a <= 0.1; a += 0.0015)
            for (double e = -0.55; e <= -0.15; e += 0.0015) {
                const Vector3d beam(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
                double t = std::min(wallY / beam.y, floorZ / beam.z);
                const double qa = beam.x * beam.x + beam.y * beam.y, qb = -2.0 * beam.y * pipeY;
                const double disc = qb * qb - 4.0 * qa * (pipeY * pipeY - radius * radius);
                if (disc >= 0.0) {
                    const double onPipe = (-qb - std::sqrt(disc)) / (2.0 * qa);
                    if ((beam * onPipe).z > floorZ)
                        t = std::min(t, onPipe);
                }
                made.push_back(beam * (t + noise(generator)));
            }
        return made;
    }();
    return points;
}

void BM_PipeFromCloudWithTheFloorAndWall(benchmark::State& state)
{
    const std::vector<Vector3d>& points = drainOnTheFloorPoints();
    const Vector3d eye(0, 0, 0);
    double radius = 0;
    for (auto _ : state) {
        const PipeFromCloud fit = fitPipeFromCloud(points, &eye, ModelFit());
        if (fit.outcome != PipeFromCloud::Outcome::Made) {
            state.SkipWithError("no pipe made");
            return;
        }
        radius = fit.radius;
    }
    state.counters["radius_err_m"] = std::fabs(radius - 0.06);
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

// A horizontal slice 4 cm thick through the wall and the pipe, as a plan of
// the room would be cut.
CloudSlicerParameters& planSlice()
{
    static CloudSlicerParameters request = [] {
        CloudSlicerParameters r;
        r.normal = Vector3d(0, 1, 0);
        r.planarAxis = Vector3d(1, 0, 0);
        r.centre = Vector3d(0, 0.05, 0);
        r.grainSize = 0.0001; // every point of the slab
        r.removeNoise = false;
        return r;
    }();
    return request;
}

const double sliceIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

void BM_FloorReadScanXyz(benchmark::State& state)
{
    const Vector3f* xyz = scan().xyzLayer();
    const long long count = (long long)scanWidth * scanHeight;
    for (auto _ : state) {
        float sum = 0;
        for (long long i = 0; i < count; ++i)
            sum += xyz[i].x + xyz[i].y + xyz[i].z;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * (long long)sizeof(Vector3f));
}

void BM_SliceOfTheScan(benchmark::State& state)
{
    const long long count = (long long)scanWidth * scanHeight;
    long long bytes = 0, kept = 0;
    for (auto _ : state) {
        SliceCollector slice(planSlice());
        slice.addScan(scan(), sliceIdentity);
        bytes += (long long)slice.text().size();
        kept = slice.count();
        benchmark::DoNotOptimize(slice.text().data());
    }
    state.counters["slice_points"] = double(kept);
    state.counters["text_MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * count);
}

// The slice's points as text with nothing else: to_chars of the points the
// slice keeps.
void BM_FloorSlicePointsToChars(benchmark::State& state)
{
    static const std::vector<Vector3f> kept = [] {
        std::vector<Vector3f> points;
        const Vector3f* xyz = scan().xyzLayer();
        for (long long i = 0; i < (long long)scanWidth * scanHeight; ++i)
            if (std::fabs(xyz[i].y - 0.05f) <= 0.02f)
                points.push_back(xyz[i]);
        return points;
    }();
    long long bytes = 0;
    std::string text;
    for (auto _ : state) {
        text.clear();
        char buffer[64];
        for (const Vector3f& p : kept)
            for (float v : { p.x, p.y, p.z }) {
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::fixed, 4);
                text.append(buffer, end.ptr);
                text += ' ';
            }
        bytes += (long long)text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["slice_points"] = double(kept.size());
    state.counters["text_MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// A million points of a cloud cut from a wall with a pipe across it, 2 mm
// apart, thinned at 1 cm by the cloud's "Thin" command (one point kept per
// cell) and, on the same points, by the voxel thinning that writes the kept
// points as text to a sink.
const std::vector<Vector3f>& cloudPoints()
{
    static const std::vector<Vector3f> points = [] {
        std::vector<Vector3f> made;
        made.reserve(1000000);
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        for (int row = 0; row < 1000; ++row)
            for (int column = 0; column < 1000; ++column) {
                const float x = 0.002f * float(column);
                const float y = 0.002f * float(row) - 1.0f;
                float z = 0.0f;
                if (std::fabs(y) < float(pipeRadius))
                    z = std::sqrt(float(pipeRadius * pipeRadius) - y * y);
                made.emplace_back(x, y, z + noise(random));
            }
        return made;
    }();
    return points;
}

void BM_ThinCloudByCell(benchmark::State& state)
{
    const std::vector<Vector3f>& points = cloudPoints();
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<int> result = thinByCell(points, 0.01);
        kept = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
    state.counters["kept"] = double(kept);
}

class ThinningSink : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_VoxelThinningOfTheSamePoints(benchmark::State& state)
{
    const std::vector<Vector3f>& points = cloudPoints();
    ThinningSink sink;
    std::ostream out(&sink);
    for (auto _ : state)
        writeThinnedPoints(points.data(), int(points.size()), 0.01f, out);
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

} // namespace

BENCHMARK(BM_ThinCloudByCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelThinningOfTheSamePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorReadScanXyz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceOfTheScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSlicePointsToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorEvenOddOfTheScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LassoCutOfTheScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCylinderResidualPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipeFitFromSelectedPoints)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PipeFromOutlinedCloud)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PipeFromCloudWithTheFloorAndWall)->Unit(benchmark::kMillisecond)->Iterations(3);

ORV_BENCHMARK_MAIN()
