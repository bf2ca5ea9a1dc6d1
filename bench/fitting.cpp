// Robust fits of planes, spheres and cylinders to clouds of 10^4, 10^5 and
// 10^6 points of which 40 % are gross outliers. Each run reports the time of
// one fit and the error of the fitted parameters as counters. The floor is one
// pass of the model's residual over every point, which is what a single
// classification of the robust search costs; a fit makes many of them.
//
//   build/bench/bench_fitting --benchmark_filter=Plane
//
// The cylinder fits on 10^6 points take a while: the random-sample pass draws
// nine-point samples and classifies the whole cloud for each.

#include "fitting/AlgebraicFit.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Matrix.h"
#include "math/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double noise = 0.001;
constexpr double outlierShare = 0.4;

int quiet(const char*, int) { return 0; }

struct Cloud {
    std::vector<double> xyz;
    int count() const { return static_cast<int>(xyz.size() / 3); }
};

void frame(const Vector3d& axis, Vector3d& u, Vector3d& v)
{
    const Vector3d a = unit(axis);
    const Vector3d helper = std::fabs(a.x) < 0.9 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
    u = unit(cross(a, helper));
    v = cross(a, u);
}

// Inliers from make(), then outliers uniform in the box around them, mixed
// in at random places.
template <class Make> Cloud makeCloud(int total, unsigned seed, Make make)
{
    std::mt19937 gen(seed);
    const int outliers = static_cast<int>(total * outlierShare);
    std::vector<Vector3d> in;
    in.reserve(total);
    for (int i = 0; i < total - outliers; ++i)
        in.push_back(make(gen));
    Vector3d lo = in[0], hi = in[0];
    for (const Vector3d& p : in) {
        lo = Vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    std::uniform_real_distribution<double> ux(lo.x - 0.3, hi.x + 0.3), uy(lo.y - 0.3, hi.y + 0.3),
        uz(lo.z - 0.3, hi.z + 0.3);
    for (int i = 0; i < outliers; ++i)
        in.emplace_back(ux(gen), uy(gen), uz(gen));
    std::shuffle(in.begin(), in.end(), gen);
    Cloud c;
    c.xyz.reserve(3 * in.size());
    for (const Vector3d& p : in) {
        c.xyz.push_back(p.x);
        c.xyz.push_back(p.y);
        c.xyz.push_back(p.z);
    }
    return c;
}

const Vector3d planeNormal = unit(Vector3d(1, 2, -2));
const Vector3d planeCentre(2.0, -1.0, 0.5);
const Vector3d sphereCentre(-1.0, 3.0, 1.5);
constexpr double sphereRadius = 0.5;
const Vector3d cylinderAxis = unit(Vector3d(0.3, -0.4, 0.8));
const Vector3d cylinderPoint(1.0, 2.0, -0.5);
constexpr double cylinderRadius = 0.2;

Cloud planeCloud(int n)
{
    Vector3d u, v;
    frame(planeNormal, u, v);
    return makeCloud(n, 1, [&](std::mt19937& g) {
        std::uniform_real_distribution<double> uni(-0.5, 0.5);
        std::normal_distribution<double> nd(0.0, noise);
        return planeCentre + u * uni(g) + v * uni(g) + planeNormal * nd(g);
    });
}

Cloud sphereCloud(int n)
{
    return makeCloud(n, 2, [&](std::mt19937& g) {
        std::normal_distribution<double> dir(0.0, 1.0), nd(0.0, noise);
        const Vector3d d = unit(Vector3d(dir(g), dir(g), dir(g)));
        return sphereCentre + d * (sphereRadius + nd(g));
    });
}

Cloud cylinderCloud(int n)
{
    Vector3d u, v;
    frame(cylinderAxis, u, v);
    return makeCloud(n, 3, [&](std::mt19937& g) {
        std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), along(-0.75, 0.75);
        std::normal_distribution<double> nd(0.0, noise);
        const double t = angle(g);
        return cylinderPoint + cylinderAxis * along(g) + (u * std::cos(t) + v * std::sin(t)) * (cylinderRadius + nd(g));
    });
}

// Clouds are made once per size and kept: making them is not what is measured.
const Cloud& cached(int kind, int n)
{
    static std::vector<std::pair<std::pair<int, int>, Cloud>> store;
    for (auto& e : store)
        if (e.first.first == kind && e.first.second == n)
            return e.second;
    store.emplace_back(std::make_pair(kind, n),
        kind == 0       ? planeCloud(n)
            : kind == 1 ? sphereCloud(n)
                        : cylinderCloud(n));
    return store.back().second;
}

void BM_PlaneFit(benchmark::State& state)
{
    setModelFitMessageCallback(quiet);
    const Cloud& c = cached(0, static_cast<int>(state.range(0)));
    double angleError = 0, distanceError = 0, ratio = 0;
    for (auto _ : state) {
        orvSrand(1);
        ModelFit fit(c.xyz.data(), c.count(), nullptr, 1);
        std::unique_ptr<PlaneCore> plane(fitPlane(fit, true));
        if (!plane) {
            state.SkipWithError("plane fit failed");
            return;
        }
        angleError = std::acos(std::min(1.0, std::fabs(dot(plane->normal, planeNormal))));
        distanceError = std::fabs(std::fabs(plane->distance) - std::fabs(dot(planeNormal, planeCentre)));
        ratio = fit.inlierRatio;
    }
    state.counters["normal_err_rad"] = angleError;
    state.counters["distance_err_m"] = distanceError;
    state.counters["inlier_ratio"] = ratio;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SphereFit(benchmark::State& state)
{
    setModelFitMessageCallback(quiet);
    const Cloud& c = cached(1, static_cast<int>(state.range(0)));
    double radiusError = 0, centreError = 0, ratio = 0;
    for (auto _ : state) {
        orvSrand(1);
        ModelFit fit(c.xyz.data(), c.count(), nullptr, 1);
        std::unique_ptr<SphereCore> sphere(fitSphere(fit));
        if (!sphere) {
            state.SkipWithError("sphere fit failed");
            return;
        }
        radiusError = std::fabs(sphere->radius - sphereRadius);
        centreError = length(sphere->centre - sphereCentre);
        ratio = fit.inlierRatio;
    }
    state.counters["radius_err_m"] = radiusError;
    state.counters["centre_err_m"] = centreError;
    state.counters["inlier_ratio"] = ratio;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CylinderFit(benchmark::State& state)
{
    setModelFitMessageCallback(quiet);
    const Cloud& c = cached(2, static_cast<int>(state.range(0)));
    double radiusError = 0, axisAngleError = 0, axisOffset = 0, ratio = 0;
    for (auto _ : state) {
        orvSrand(1);
        ModelFit fit(c.xyz.data(), c.count(), nullptr, 1);
        std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
        if (!cylinder) {
            state.SkipWithError("cylinder fit failed");
            return;
        }
        radiusError = std::fabs(cylinder->radius - cylinderRadius);
        axisAngleError = std::acos(std::min(1.0, std::fabs(dot(cylinder->direction, cylinderAxis))));
        const Vector3d e = cylinderPoint - cylinder->axisStart;
        axisOffset = length(e - cylinder->direction * dot(e, cylinder->direction));
        ratio = fit.inlierRatio;
    }
    state.counters["radius_err_m"] = radiusError;
    state.counters["axis_err_rad"] = axisAngleError;
    state.counters["axis_offset_m"] = axisOffset;
    state.counters["inlier_ratio"] = ratio;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: one residual pass over the cloud, as in one classification.
template <FitModelFunction model>
void residualPass(benchmark::State& state, int kind, const std::vector<double>& params)
{
    const Cloud& c = cached(kind, static_cast<int>(state.range(0)));
    std::vector<Vector3f> points(c.count());
    for (int i = 0; i < c.count(); ++i)
        points[i] = Vector3f(Vector3d(c.xyz[3 * i], c.xyz[3 * i + 1], c.xyz[3 * i + 2]));
    Matrix p(1, static_cast<int>(params.size()), params.data());
    for (auto _ : state) {
        int inliers = 0;
        for (const Vector3f& q : points) {
            double r = 0;
            model(Vector3d(q), p, &r, nullptr);
            inliers += std::fabs(r) < 0.005;
        }
        benchmark::DoNotOptimize(inliers);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FloorPlaneResidualPass(benchmark::State& state)
{
    residualPass<planeResidual>(
        state, 0, { planeNormal.x, planeNormal.y, planeNormal.z, -dot(planeNormal, planeCentre) });
}

void BM_FloorSphereResidualPass(benchmark::State& state)
{
    residualPass<sphereResidual>(state, 1, { sphereRadius, sphereCentre.x, sphereCentre.y, sphereCentre.z });
}

void BM_FloorCylinderResidualPass(benchmark::State& state)
{
    double theta, phi;
    directionToAngles(cylinderAxis, theta, phi);
    residualPass<cylinderResidual>(
        state, 2, { theta, phi, cylinderRadius, cylinderPoint.x, cylinderPoint.y, cylinderPoint.z });
}

} // namespace

BENCHMARK(BM_FloorPlaneResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSphereResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCylinderResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
