// Robust fits of planes, spheres and cylinders to clouds of 10^4, 10^5 and
// 10^6 points of which 40 % are gross outliers. Each run reports the time of
// one fit and the error of the fitted parameters as counters. The floor is one
// pass of the model's residual over every point, which is what a single
// classification of the robust search costs; a fit makes many of them.
//
//   build/bench/bench_fitting --benchmark_filter=Plane
//
// With ORV_PEER_DATA naming the folder of the shared comparison data sets,
// the fits also run on those files (plane, sphere, three cylinders, cone;
// 10^6 points, 40 % outliers, and the 10^5 cone) with an inlier band of
// 6 mm, three noise sigmas, and report the same error measures as the other
// libraries' programs: median of five runs, each with its own seed.
//
//   ORV_PEER_DATA=/path/to/data build/bench/bench_fitting --benchmark_filter=Set
//
// With ORV_PEER_BIN naming the folder of the other libraries' programs, each
// repetition of the plane set also runs the fastest of them on that file
// (Open3D's plane segmentation, on all cores) and reports peer_ms, the
// median of its own five runs, and ratio, this repetition's fit time over
// it; the aggregates then give the median ratio of the pairs.
//
//   ORV_PEER_DATA=... ORV_PEER_BIN=/path/to/harness/build build/bench/bench_fitting --benchmark_filter=Set/plane

#include "fitting/AlgebraicFit.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Matrix.h"
#include "math/Random.h"

#include "PeerData.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Standard deviation of the Gaussian offset given to each inlier, along the normal for the plane
// and along the radius for the sphere and cylinder. With lengths counted in metres, as the counter
// names do, it is 1 mm.
constexpr double noise = 0.001;
constexpr double outlierShare = 0.4;

// Handed to the fits as their message callback. It drops the text and returns 0, so no message is
// printed among the results or within the timing.
int quiet(const char*, int) { return 0; }

// Points packed as x, y, z triples in one array, the layout handed to ModelFit, so the size must
// stay a multiple of three.
struct Cloud {
    std::vector<double> xyz;
    int count() const { return static_cast<int>(xyz.size() / 3); }
};

// Gives two unit vectors at right angles to the axis and to each other, used to place points on a
// plane or around a cylinder.
void frame(const Vector3d& axis, Vector3d& u, Vector3d& v)
{
    const Vector3d a = unit(axis);
    // The helper must not be nearly parallel to the axis, or the cross product shrinks towards
    // zero and its direction is lost. The plane normal has x = 1/3, so it takes the x axis; an
    // axis with x = 0.95 would take the y axis.
    const Vector3d helper = std::fabs(a.x) < 0.9 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
    u = unit(cross(a, helper));
    v = cross(a, u);
}

// Inliers from make(), then outliers uniform in the box around them, mixed
// in at random places.
template <class Make> Cloud makeCloud(int total, unsigned seed, Make make)
{
    // One generator with a fixed seed drives the inliers, the outliers and the shuffle in turn, so
    // the same build makes the same cloud on each run. Adding a draw anywhere changes all that
    // follows it.
    std::mt19937 gen(seed);
    // The product is truncated: 10000 points give 4000 outliers and 6000 inliers. Any total of at
    // least 1 leaves one inlier or more, which the box below needs for its first corner.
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
    // The box is widened by 0.3 on each side, so even a thin cloud gets outliers well away from
    // its surface. Some still land close to it by chance, so slightly more than 60 % of the points
    // can lie near the true shape.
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

// The vector has length 3, so the normal is (1/3, 2/3, -2/3). Its dot product with the centre
// below is 2/3 - 2/3 - 1/3 = -1/3, the signed distance of the plane from the origin.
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
    // Inliers fill a square of side 1 around the centre, with the noise along the normal only, so
    // the noise is exactly the distance from the true plane.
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
        // Three independent normal draws scaled to unit length give directions spread evenly over
        // the sphere. Uniform draws from a cube would crowd towards its corners.
        const Vector3d d = unit(Vector3d(dir(g), dir(g), dir(g)));
        return sphereCentre + d * (sphereRadius + nd(g));
    });
}

Cloud cylinderCloud(int n)
{
    Vector3d u, v;
    frame(cylinderAxis, u, v);
    // A uniform angle and a uniform height cover the side of a cylinder 1.5 long evenly. The noise
    // goes into the radius, so it is measured at right angles to the axis.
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
    // Adding a cloud may move the ones already stored, so a returned reference holds only until a
    // call with a new kind or size. Each benchmark fetches one cloud per run and is done with it
    // before the next run fetches its own.
    static std::vector<std::pair<std::pair<int, int>, Cloud>> store;
    for (auto& e : store)
        if (e.first.first == kind && e.first.second == n)
            return e.second;
    // Kind 0 is the plane, 1 the sphere and any other value the cylinder. The fit and the floor of
    // one shape must pass the same kind to work on the same points.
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
        // The same seed goes in before each fit, so every iteration starts from the same random
        // state and the mean time is that of equal work. Building the ModelFit is part of the
        // timing here, unlike in BM_Set.
        orvSrand(1);
        ModelFit fit(c.xyz.data(), c.count(), nullptr, 1);
        std::unique_ptr<PlaneCore> plane(fitPlane(fit, true));
        if (!plane) {
            state.SkipWithError("plane fit failed");
            return;
        }
        // A plane's normal may point either way, hence the absolute value. The upper limit is
        // needed because rounding can lift the product of two unit vectors just above 1, where
        // acos gives NaN.
        angleError = std::acos(std::min(1.0, std::fabs(dot(plane->normal, planeNormal))));
        // The magnitudes are compared because the distance changes sign with the normal: the true
        // value is -1/3 for this normal and +1/3 for its opposite.
        distanceError = std::fabs(std::fabs(plane->distance) - std::fabs(dot(planeNormal, planeCentre)));
        ratio = fit.inlierRatio;
    }
    // The counters carry the values of the last iteration, not a mean over all of them.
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
        // The start point may lie anywhere along the fitted axis, so the part of the difference
        // along the axis is removed first. With direction (1, 0, 0) and e = (3, 4, 0), what
        // remains is (0, 4, 0), an offset of 4.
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
    // The points are converted to single precision before the timed loop, so the loop holds only
    // the widening back to double, the residual and the count. The parameters must come in the
    // order the model function expects.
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
        // Hands the count to the benchmark library as used, so that the compiler cannot drop the
        // pass as dead work.
        benchmark::DoNotOptimize(inliers);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FloorPlaneResidualPass(benchmark::State& state)
{
    // The fourth parameter is minus the normal's product with the centre, here +1/3, which makes
    // n.p + d zero on the plane.
    residualPass<planeResidual>(
        state, 0, { planeNormal.x, planeNormal.y, planeNormal.z, -dot(planeNormal, planeCentre) });
}

void BM_FloorSphereResidualPass(benchmark::State& state)
{
    residualPass<sphereResidual>(state, 1, { sphereRadius, sphereCentre.x, sphereCentre.y, sphereCentre.z });
}

void BM_FloorCylinderResidualPass(benchmark::State& state)
{
    // The axis direction goes in as two angles, followed by the radius and a point on the axis,
    // six values in all.
    double theta, phi;
    directionToAngles(cylinderAxis, theta, phi);
    residualPass<cylinderResidual>(
        state, 2, { theta, phi, cylinderRadius, cylinderPoint.x, cylinderPoint.y, cylinderPoint.z });
}

} // namespace

// ---- the shared data sets ----

namespace {

// One shared file with its true parameters. The kind, read from the truth data, picks the fit and
// the residual; the file path is kept so that a peer program can be run on the same points.
struct DataSet {
    std::string name;
    std::string kind;
    std::string file;
    std::vector<double> xyz;
    peerdata::Truth truth;
    int count() const { return static_cast<int>(xyz.size() / 3); }
};

double degrees(double radians) { return radians * 180.0 / M_PI; }

Vector3d truthVector(const peerdata::Truth& t, const char* key)
{
    double v[3];
    t.vector(key, v);
    return Vector3d(v[0], v[1], v[2]);
}

// Angle between two lines, from 0 to a right angle. Opposite vectors count as the same line and
// give 0.
double lineAngle(const Vector3d& a, const Vector3d& b)
{
    return std::acos(std::min(1.0, std::fabs(dot(unit(a), unit(b)))));
}

// Distance of q from the line through p along d, which need not be of unit length.
double lineDistance(const Vector3d& q, const Vector3d& p, const Vector3d& d)
{
    const Vector3d a = unit(d);
    const Vector3d e = q - p;
    return length(e - a * dot(e, a));
}

// Each repetition of a data set gets the next seed.
unsigned nextSeed()
{
    // The counter is shared by all sets. With five repetitions each and the sets run in turn, the
    // first gets seeds 1 to 5 and the second 6 to 10, so a filter that leaves out a set changes
    // the seeds of those after it.
    static unsigned seed = 0;
    return ++seed;
}

// The fastest of the other libraries' programs for a kind of set: program,
// its first argument and the method its line names.
struct Peer {
    const char* kind;
    const char* program;
    const char* command;
    const char* method;
};
const Peer peers[] = {
    { "plane", "o3d_peer", "plane", "o3d_segment_plane" },
};

// Returns null for a kind without an entry in the table; BM_Set then reports neither peer_ms nor
// ratio.
const Peer* peerFor(const std::string& kind)
{
    for (const Peer& p : peers)
        if (kind == p.kind)
            return &p;
    return nullptr;
}

void BM_Set(benchmark::State& state, const DataSet* set)
{
    setModelFitMessageCallback(quiet);
    const peerdata::Truth& t = set->truth;
    ModelFit settings;
    settings.setTolerance(0.006);
    std::map<std::string, double> errors;
    const Peer* peer = peerdata::programFolder().empty() ? nullptr : peerFor(set->kind);
    bool ok = true;
    for (auto _ : state) {
        // The peer's run, the seeding and the building of the fit happen with the timer stopped,
        // so only the fit itself is timed.
        state.PauseTiming();
        errors.clear();
        if (peer)
            errors["peer_ms"] = peerdata::peerTime(peer->program, { peer->command, set->file }, peer->method);
        orvSrand(nextSeed());
        ModelFit fit(set->xyz.data(), set->count(), &settings, 1);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        // To be called straight after the fit, before any error is worked out, as it stops the
        // timer. It reads its own clock to get this one fit's time for the ratio: 50 ms against a
        // peer's 200 ms gives 0.25, so below 1 the fit here is the faster.
        const auto took = [&] {
            state.PauseTiming();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (peer)
                errors["ratio"] = ms / errors["peer_ms"];
        };
        if (set->kind == "plane") {
            std::unique_ptr<PlaneCore> plane(fitPlane(fit, true));
            took();
            if ((ok = plane != nullptr)) {
                errors["angle_deg"] = degrees(lineAngle(plane->normal, truthVector(t, "normal")));
                // Distance of the true point from the fitted plane. Turning the normal round flips
                // both terms, so the absolute value stays the same.
                errors["offset_mm"] = 1e3 * std::fabs(dot(plane->normal, truthVector(t, "point")) - plane->distance);
            }
        } else if (set->kind == "sphere") {
            std::unique_ptr<SphereCore> sphere(fitSphere(fit));
            took();
            if ((ok = sphere != nullptr)) {
                errors["center_mm"] = 1e3 * length(sphere->centre - truthVector(t, "center"));
                errors["radius_mm"] = 1e3 * std::fabs(sphere->radius - t.number("radius"));
            }
        } else if (set->kind == "cylinder") {
            std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
            took();
            if ((ok = cylinder != nullptr)) {
                errors["axis_deg"] = degrees(lineAngle(cylinder->direction, truthVector(t, "axis")));
                errors["axis_dist_mm"]
                    = 1e3 * lineDistance(truthVector(t, "point"), cylinder->axisStart, cylinder->direction);
                errors["radius_mm"] = 1e3 * std::fabs(cylinder->radius - t.number("radius"));
            }
        } else {
            // Kinds other than the three above are fitted as a cone through the general interface.
            // The six parameters are two axis angles, the half angle in radians and the apex, read
            // back in that order below.
            fit.setParameterCount(6);
            fit.setSampleSize(6);
            ok = fit.fit(FitKindCone, coneResidual);
            took();
            if (ok) {
                const Vector3d apex(fit.params[3], fit.params[4], fit.params[5]);
                errors["apex_mm"] = 1e3 * length(apex - truthVector(t, "apex"));
                errors["axis_deg"]
                    = degrees(lineAngle(anglesToDirection(fit.params[0], fit.params[1]), truthVector(t, "axis")));
                errors["half_angle_deg"] = std::fabs(degrees(fit.params[2]) - t.number("half_angle_deg"));
            }
        }
        errors["inliers"] = fit.inlierCount;
        errors["status"] = fit.status;
        // Starts the timer that took() stopped, so that the iteration ends with it running.
        state.ResumeTiming();
        if (!ok)
            break;
    }
    if (!ok) {
        state.SkipWithError("fit failed");
        return;
    }
    for (const auto& e : errors)
        state.counters[e.first] = e.second;
}

// The floor of a data set: one pass of the true model's residual over every
// point, the cost of a single classification.
void BM_SetFloor(benchmark::State& state, const DataSet* set)
{
    const peerdata::Truth& t = set->truth;
    FitModelFunction model = nullptr;
    std::vector<double> params;
    if (set->kind == "plane") {
        const Vector3d n = truthVector(t, "normal");
        params = { n.x, n.y, n.z, -dot(n, truthVector(t, "point")) };
        model = planeResidual;
    } else if (set->kind == "sphere") {
        const Vector3d c = truthVector(t, "center");
        params = { t.number("radius"), c.x, c.y, c.z };
        model = sphereResidual;
    } else {
        // A cone is placed by its apex, a cylinder by any point on its axis.
        const Vector3d p = truthVector(t, set->kind == "cone" ? "apex" : "point");
        double theta, phi;
        directionToAngles(unit(truthVector(t, "axis")), theta, phi);
        if (set->kind == "cone") {
            params = { theta, phi, t.number("half_angle_deg") * M_PI / 180.0, p.x, p.y, p.z };
            model = coneResidual;
        } else {
            params = { theta, phi, t.number("radius"), p.x, p.y, p.z };
            model = cylinderResidual;
        }
    }
    std::vector<Vector3f> points(set->count());
    for (int i = 0; i < set->count(); ++i)
        points[i] = Vector3f(Vector3d(set->xyz[3 * i], set->xyz[3 * i + 1], set->xyz[3 * i + 2]));
    Matrix p(1, static_cast<int>(params.size()), params.data());
    int inliers = 0;
    for (auto _ : state) {
        inliers = 0;
        for (const Vector3f& q : points) {
            double r = 0;
            model(Vector3d(q), p, &r, nullptr);
            // The band equals the 6 mm tolerance set in BM_Set, so this count of points near the
            // true model can be set beside the inliers of the fit.
            inliers += std::fabs(r) < 0.006;
        }
        benchmark::DoNotOptimize(inliers);
    }
    state.counters["inliers"] = inliers;
}

// Data sets stay loaded for the whole run.
std::vector<std::unique_ptr<DataSet>> dataSets;

void registerDataSets()
{
    if (peerdata::folder().empty()) {
        std::fprintf(stderr, "ORV_PEER_DATA not set: the shared data sets are left out\n");
        return;
    }
    const char* names[] = { "plane_n1e6_o40", "sphere_n1e6_o40", "cyl_vertical_n1e6_o40", "cyl_horizontal_n1e6_o40",
        "cyl_oblique_n1e6_o40", "cone_n1e6_o40", "cone_n1e5_o40" };
    for (const char* name : names) {
        auto set = std::make_unique<DataSet>();
        set->name = name;
        set->truth = peerdata::readTruth(name);
        set->kind = set->truth.string("kind");
        set->file = peerdata::path(name, ".bin");
        set->xyz = peerdata::readPoints(set->file);
        // A set without points or kind is dropped before anything is registered with its address,
        // and the remaining sets still run.
        if (set->xyz.empty() || set->kind.empty()) {
            std::fprintf(stderr, "%s: not found or unreadable, left out\n", name);
            continue;
        }
        benchmark::RegisterBenchmark(("BM_SetFloor/" + set->name).c_str(), BM_SetFloor, set.get())
            ->Unit(benchmark::kMillisecond);
        // Each repetition is one fit with its own seed, and only the aggregates over the five are
        // printed. The smallest and largest values are added to show the spread between seeds.
        benchmark::RegisterBenchmark(("BM_Set/" + set->name).c_str(), BM_Set, set.get())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics(
                "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
        // The benchmarks hold plain pointers to the set. Moving the owner into the list leaves the
        // object where it is, so they stay valid for as long as the list keeps it.
        dataSets.push_back(std::move(set));
    }
}

} // namespace

// The range runs in steps of ten, giving 10^4, 10^5 and 10^6 points.
BENCHMARK(BM_FloorPlaneResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSphereResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCylinderResidualPass)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
// Held to one fit per size, so its time is a single measurement and not a mean.
BENCHMARK(BM_CylinderFit)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (!benchmain::start(argc, argv))
        return 1;
    // Must come before the run below, which sees only the benchmarks registered by then.
    registerDataSets();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
