// Registration of the scene tree and its model-report file:
//   - bundle adjustment of 50 viewpoints of 20 targets each (a survey fixes
//     30 of the 100 targets), next to its floor, one absolute-orientation
//     solve of 20 target pairs;
//   - bundle adjustment of a simulated plant site of 50 viewpoints and 200
//     targets (2 mm noise, a fifth of the targets surveyed) to its stop, with
//     how far its RMS and poses end from the least-squares optimum, next to
//     the tests' Gauss-Newton oracle solving the same observations (started
//     at the true poses);
//   - "Register All Scans and Bundle Adjust" on plant-scale sites of 100,
//     200 and 400 viewpoints (an area with one Registration Reference and
//     no survey, a corridor surveyed at both ends; four targets a
//     viewpoint, 2 mm noise), the whole command, with how many viewpoints
//     it never placed and how far its poses end from the least-squares
//     optimum of the same numbers, next to the least-squares finishing step
//     alone on the same sites (every pose started 5 cm and 2 mrad off);
//     one run each: bench_registration --benchmark_filter='Scans|Finishing'
//   - registration by objects of 20 paired objects a side (12 points and 8
//     pipes; the matcher on the clones, as Register runs it), next to one
//     absolute-orientation solve of 20 target pairs;
//   - writing and reading the report of 1,000 scans of 30 targets each (100
//     viewpoints of 10 scan files), next to its floor, a plain write of the
//     same bytes, and the same report loaded into the report viewer, next
//     to the model-report reader.
//   bench_registration --benchmark_min_time=0.5
#include "LargeQjcScan.h"
#include "tests/model/SimulatedSites.h"

#include "math/Matrix.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/PoseAdjustment.h"
#include "model/scenetree/RegistrationSupport.h"
#include "registration/RegistrationMatcher.h"
#include "registration/ReportDisplay.h"
#include "scanfiles/ScannerGeometry.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "targets/TargetRegistration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int kViewpoints = 50;
constexpr int kTargetsPerViewpoint = 20;
constexpr int kWorldTargets = 100;
constexpr int kSurveyed = 30;
constexpr int kReportViewpoints = 100;
constexpr int kScansPerViewpoint = 10;
constexpr int kTargetsPerScan = 30;

// The browser as far as registration asks it: item types.
class Browser : public ModelWindowHooks {
public:
    int getItemType(const EntityListViewItem* item) override
    {
        const auto it = types.find(reinterpret_cast<std::uintptr_t>(item));
        return it == types.end() ? 0 : it->second;
    }
    void setItemType(EntityListViewItem* item, int type) override
    {
        types[reinterpret_cast<std::uintptr_t>(item)] = type;
    }
    void makeNodeItems(RotVkNode& node) override { node.setTreeObject(newItem(103)); }
    std::string activeDisciplineName() override { return "Registration"; }

    EntityListViewItem* newItem(int type)
    {
        const std::uintptr_t n = next++;
        types[n] = type;
        return reinterpret_cast<EntityListViewItem*>(n);
    }

private:
    std::map<std::uintptr_t, int> types;
    std::uintptr_t next = 1;
};

int quiet(const char*, int) { return 1; }

Target makeTarget(const std::string& name, const Vector3d& p)
{
    Target t;
    t.name = name;
    t.position = Vector3f(float(p.x), float(p.y), float(p.z));
    return t;
}

// A world view with its fixed children and a Survey viewpoint.
std::unique_ptr<RotVkNode> makeWorld()
{
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    for (const char* name : { "CloudBasket", "Clipboard" }) {
        auto* fixedChild = new RotVkNode(nullptr, world.get(), "ViewNode");
        fixedChild->setName(name);
        fixedChild->setSkipTraversal(1);
    }
    (new RotVkNode(nullptr, world.get(), "ViewNode"))->setName("Survey");
    return world;
}

struct BundleScene {
    Browser browser;
    std::unique_ptr<RotVkNode> world = makeWorld();
    std::vector<RotVkNode*> viewpoints;
    std::vector<std::pair<Matrix, Matrix>> solvePairs; // 20 pairs for the floor

    BundleScene()
    {
        setModelWindowHooks(&browser);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> spread(-30.0, 30.0);
        std::normal_distribution<double> noise(0.0, 0.001);
        std::vector<Vector3d> world(kWorldTargets);
        for (Vector3d& p : world)
            p = Vector3d(spread(random), spread(random), spread(random) / 10.0);

        auto* survey = new ImageNode(nullptr, this->world->getChildNode(2), "ImageNode");
        survey->setName("survey");
        survey->setTreeObject(browser.newItem(SurveyDataItem));
        for (int i = 0; i < kSurveyed; ++i)
            survey->getTargetMap().insert(makeTarget("T" + std::to_string(i), world[size_t(i)]));
        this->world->ensureBundleNode(true);

        for (int v = 0; v < kViewpoints; ++v) {
            auto* viewpoint = new RotVkNode(nullptr, this->world.get(), "ViewNode");
            viewpoint->setName(("vp" + std::to_string(v)).c_str());
            auto* scan = new ImageNode(nullptr, viewpoint, "ImageNode");
            scan->setName(("scan" + std::to_string(v)).c_str());
            const Vector3d r(0.0, 0.0, 0.1 * v);
            const Vector3d t(spread(random), spread(random), 0.0);
            // Four surveyed targets and sixteen others.
            std::vector<int> seen;
            for (int k = 0; k < 4; ++k)
                seen.push_back((v * 7 + k * 5) % kSurveyed);
            for (int k = 0; k < kTargetsPerViewpoint - 4; ++k)
                seen.push_back(kSurveyed + (v * 3 + k * 4) % (kWorldTargets - kSurveyed));
            for (int i : seen) {
                const Vector3d local = ScannerGeometry::rotate(Vector3d(-r.x, -r.y, -r.z), world[size_t(i)] - t);
                scan->getTargetMap().insert(makeTarget("T" + std::to_string(i),
                    local + Vector3d(noise(random), noise(random), noise(random))));
                if (v == 0)
                    solvePairs.emplace_back(Matrix(world[size_t(i)]), Matrix(local));
            }
            scan->setTargetsGathered(true);
            viewpoints.push_back(viewpoint);
        }
    }
    ~BundleScene()
    {
        world->clearNode();
        setModelWindowHooks(nullptr);
    }
};

void BM_BundleAdjust50x20(benchmark::State& state)
{
    BundleScene scene;
    TargetMap survey;
    TargetMap bundle;
    for (RotVkNode* node : scene.world->findNodesWithItemType(SurveyDataItem))
        gatherNodeTargets(node, survey);
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (RotVkNode* v : scene.viewpoints) {
            v->setRT(0, 0, 0, 0, 0, 0);
            v->rebuildMatrices();
        }
        state.ResumeTiming();
        passes = scene.world->bundleAdjust(survey, bundle, 200);
    }
    state.counters["passes"] = passes;
}
BENCHMARK(BM_BundleAdjust50x20)->Unit(benchmark::kMillisecond);

// The floor: one absolute-orientation solve of one viewpoint's 20 pairs.
void BM_AbsoluteOrientation20(benchmark::State& state)
{
    BundleScene scene;
    const int n = int(scene.solvePairs.size());
    std::vector<RegistrationPair> directions;
    for (int i = 0; i < 3; ++i)
        directions.emplace_back(Matrix(Vector3d(i == 0, i == 1, i == 2)), Matrix(Vector3d(i == 0, i == 1, i == 2)));
    for (auto _ : state) {
        Matrix rotation(3, 3, 0.0);
        Matrix translation(3, 1, 0.0);
        benchmark::DoNotOptimize(
            solveAbsoluteOrientation(scene.solvePairs.data(), directions.data(), n, 3, rotation, translation));
    }
}
BENCHMARK(BM_AbsoluteOrientation20)->Unit(benchmark::kMicrosecond);

// Two viewpoints with 20 paired objects: site2 is site1 turned by 0.3 rad
// about z and moved; Register matches the clones of the listed objects.
struct ObjectPairScene {
    std::unique_ptr<RotVkNode> world = makeWorld();
    RotVkNode* site1 = new RotVkNode(nullptr, world.get(), "ViewNode");
    RotVkNode* site2 = new RotVkNode(nullptr, world.get(), "ViewNode");
    std::vector<ThreeDEntity*> reference;
    std::vector<ThreeDEntity*> moving;

    ObjectPairScene()
    {
        const double c = std::cos(0.3), s = std::sin(0.3);
        // site2's frame from the world: the inverse of the pose (0.3 about
        // z, then (4, -2, 1)).
        auto inSite2 = [&](const Vector3d& w) {
            const Vector3d d = w - Vector3d(4, -2, 1);
            return Vector3d(c * d.x + s * d.y, -s * d.x + c * d.y, d.z);
        };
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-10.0, 10.0);
        for (int i = 0; i < 20; ++i) {
            const Vector3d a(spread(random), spread(random), spread(random) * 0.3);
            if (i < 12) {
                add(new PointObject(a), new PointObject(inSite2(a)));
            } else {
                const Vector3d b = a + Vector3d(spread(random), spread(random), spread(random));
                add(new PipeObject(a, b, 0.1), new PipeObject(inSite2(a), inSite2(b), 0.1));
            }
        }
    }
    ~ObjectPairScene() { world->clearNode(); }
    void add(ThreeDEntity* a, ThreeDEntity* b)
    {
        for (auto [node, e, list] : { std::tuple(site1, a, &reference), std::tuple(site2, b, &moving) }) {
            node->addObject(e);
            node->getObjectList().addTail(e);
            list->push_back(e);
        }
    }
};

void BM_RegisterObjects20(benchmark::State& state)
{
    ObjectPairScene scene;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ThreeDEntity>> copies;
        std::vector<MatchObject> reference, moving;
        for (auto [side, list, out] : { std::tuple(scene.world.get(), &scene.reference, &reference),
                 std::tuple(scene.site2, &scene.moving, &moving) })
            for (ThreeDEntity* e : *list) {
                copies.emplace_back(e->clone(e->getHostNode(), nullptr, 0));
                out->push_back(matchObjectOf(copies.back().get(), *e, side));
            }
        RegistrationMatcher matcher(0.003);
        if (matcher.run(reference, moving) != MatchSucceeded) {
            state.SkipWithError("the objects did not register");
            break;
        }
        benchmark::DoNotOptimize(matcher.translation);
    }
}
BENCHMARK(BM_RegisterObjects20)->Unit(benchmark::kMicrosecond);

// The simulated site of the 50 x 200 rows.
simsite::Site plantSite()
{
    simsite::PlantShape shape;
    shape.stations = kViewpoints;
    shape.targets = 200;
    shape.noise = 0.002;
    shape.seed = 75;
    return simsite::makePlant(shape);
}

void BM_BundleAdjustPlant50x200(benchmark::State& state)
{
    Browser browser;
    setModelWindowHooks(&browser);
    const simsite::Site site = plantSite();
    std::unique_ptr<RotVkNode> world = makeWorld();
    const std::vector<RotVkNode*> stations
        = simsite::buildSiteTree(site, *world, [&browser](int type) { return browser.newItem(type); });
    world->ensureBundleNode(true);
    TargetMap survey;
    TargetMap bundle;
    for (RotVkNode* node : world->findNodesWithItemType(SurveyDataItem))
        gatherNodeTargets(node, survey);
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (RotVkNode* v : stations) {
            v->setRT(0, 0, 0, 0, 0, 0);
            v->rebuildMatrices();
        }
        state.ResumeTiming();
        passes = world->bundleAdjust(survey, bundle, 200);
    }
    const simsite::Comparison c = simsite::compare(site, stations, bundleoracle::solve(site.network()));
    state.counters["passes"] = passes;
    state.counters["rms_mm"] = c.rms * 1e3;
    state.counters["above_optimum_pct"] = 100.0 * (c.rms / c.oracleRms - 1.0);
    state.counters["from_optimum_mm"] = c.poseDistance * 1e3;
    world->clearNode();
    setModelWindowHooks(nullptr);
}
BENCHMARK(BM_BundleAdjustPlant50x200)->Unit(benchmark::kMillisecond);

void BM_OracleSolvePlant50x200(benchmark::State& state)
{
    const bundleoracle::Network network = plantSite().network();
    bundleoracle::Solution best;
    for (auto _ : state)
        benchmark::DoNotOptimize(best = bundleoracle::solve(network));
    state.counters["iterations"] = best.iterations;
    state.counters["rms_mm"] = best.rms * 1e3;
}
BENCHMARK(BM_OracleSolvePlant50x200)->Unit(benchmark::kMillisecond);

// ---- plant-scale sites: "Register All Scans and Bundle Adjust" ----

simsite::Site plantScaleSite(bool corridor, int stations)
{
    return corridor ? simsite::plantScaleCorridor(stations) : simsite::plantScaleArea(stations);
}

// The whole command on a site of the size users scan (see
// simsite::plantScaleArea and plantScaleCorridor), every viewpoint starting
// at the zero pose and the area's Registration Reference at its true pose;
// next to it the least-squares finishing step alone, below.
void BM_RegisterAllScansAndBundleAdjust(benchmark::State& state)
{
    const bool corridor = state.range(0) == 1;
    Browser browser;
    setModelWindowHooks(&browser);
    const simsite::Site site = plantScaleSite(corridor, int(state.range(1)));
    std::unique_ptr<RotVkNode> world = makeWorld();
    const std::vector<RotVkNode*> nodes
        = simsite::buildSiteTree(site, *world, [&browser](int type) { return browser.newItem(type); });
    const simsite::Station& first = site.stations.front();
    for (auto _ : state) {
        state.PauseTiming();
        for (RotVkNode* v : nodes) {
            v->setRT(0, 0, 0, 0, 0, 0);
            v->rebuildMatrices();
        }
        if (!corridor) {
            nodes.front()->setRT(first.rotation.x(), first.rotation.y(), first.rotation.z(), first.translation.x(),
                first.translation.y(), first.translation.z());
            nodes.front()->rebuildMatrices();
            nodes.front()->setRegistrationReference(true);
        }
        state.ResumeTiming();
        world->registerModel(1);
    }
    // Never placed: still at the zero pose they were given.
    std::vector<bool> placed(nodes.size(), true);
    int never = 0;
    for (size_t s = 0; s < nodes.size(); ++s)
        if (length(nodes[s]->getTranslation()) == 0.0 && length(nodes[s]->getRotation()) == 0.0) {
            placed[s] = false;
            ++never;
        }
    // The optimum of the numbers the scene tree holds, with the reference
    // (the first station) kept where it stands when there is no survey.
    const bundleoracle::Solution best = bundleoracle::solve(simsite::asStored(site).network());
    int fewest = 1 << 30;
    int most = 0;
    for (const simsite::Station& s : site.stations) {
        fewest = std::min(fewest, int(s.seen.size()));
        most = std::max(most, int(s.seen.size()));
    }
    state.counters["targets"] = double(site.truth.size());
    state.counters["seen_min"] = fewest;
    state.counters["seen_max"] = most;
    state.counters["never_placed"] = never;
    state.counters["from_optimum_mm"] = simsite::farthestFromOptimum(site, nodes, best, false, placed) * 1e3;
    state.counters["aligned_mm"] = simsite::farthestFromOptimum(site, nodes, best, true, placed) * 1e3;
    if (!corridor) {
        const Vector3d t = nodes.front()->getTranslation();
        state.counters["reference_moved_mm"] = (Eigen::Vector3d(t.x, t.y, t.z) - first.translation).norm() * 1e3;
    }
    world->clearNode();
    setModelWindowHooks(nullptr);
}
BENCHMARK(BM_RegisterAllScansAndBundleAdjust)
    ->ArgNames({ "corridor", "viewpoints" })
    ->ArgsProduct({ { 0, 1 }, { 100, 200, 400 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The least-squares finishing step alone, on the same sites: every pose
// starts 5 cm and 2 mrad off its true pose, as passes that have not settled
// leave them; the area's reference keeps its true pose.
PoseAdjustment finishingProblem(const simsite::Site& site)
{
    PoseAdjustment a;
    std::map<std::string, int> index;
    std::mt19937 random(17);
    std::normal_distribution<double> offset(0.0, 1.0);
    for (size_t s = 0; s < site.stations.size(); ++s) {
        const simsite::Station& station = site.stations[s];
        PoseAdjustment::Viewpoint v;
        v.fixed = site.control.empty() && s == 0;
        const Eigen::Vector3d turnOff(offset(random), offset(random), offset(random));
        const Eigen::Vector3d shiftOff(offset(random), offset(random), offset(random));
        const double off = v.fixed ? 0.0 : 1.0;
        const Eigen::Matrix3d rotation = bundleoracle::rotationFromVector(0.002 * off * turnOff.normalized())
            * bundleoracle::rotationFromVector(station.rotation);
        const Eigen::Vector3d translation = station.translation + 0.05 * off * shiftOff.normalized();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                v.rotation[size_t(3 * r + c)] = rotation(r, c);
        v.translation = Vector3d(translation.x(), translation.y(), translation.z());
        for (const bundleoracle::Observation& o : station.seen) {
            auto found = index.find(o.name);
            if (found == index.end()) {
                found = index.emplace(o.name, int(a.targets.size())).first;
                PoseAdjustment::TargetPoint point;
                const auto control = site.control.find(o.name);
                point.surveyed = control != site.control.end();
                if (point.surveyed)
                    point.position = Vector3d(control->second.x(), control->second.y(), control->second.z());
                a.targets.push_back(point);
            }
            v.seen.push_back({ found->second, Vector3d(o.local.x(), o.local.y(), o.local.z()) });
        }
        a.viewpoints.push_back(v);
    }
    return a;
}

void BM_FinishingStepAlone(benchmark::State& state)
{
    const simsite::Site site = plantScaleSite(state.range(0) == 1, int(state.range(1)));
    const PoseAdjustment start = finishingProblem(site);
    PoseAdjustment a;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a = start;
        state.ResumeTiming();
        a.adjust(50, &steps);
    }
    const bundleoracle::Solution best = bundleoracle::solve(site.network());
    double largest = 0.0;
    for (size_t s = 0; s < site.stations.size(); ++s) {
        const PoseAdjustment::Viewpoint& v = a.viewpoints[s];
        const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> rotation(v.rotation.data());
        const Eigen::Vector3d translation(v.translation.x, v.translation.y, v.translation.z);
        for (const bundleoracle::Observation& o : site.stations[s].seen)
            largest = std::max(largest,
                (rotation * o.local + translation - best.rotations[s] * o.local - best.translations[s]).norm());
    }
    state.counters["steps"] = steps;
    state.counters["from_optimum_mm"] = largest * 1e3;
}
BENCHMARK(BM_FinishingStepAlone)
    ->ArgNames({ "corridor", "viewpoints" })
    ->ArgsProduct({ { 0, 1 }, { 100, 200, 400 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

struct ReportScene {
    QTemporaryDir home;
    std::unique_ptr<RotVkNode> world = makeWorld();
    std::string reportPath;
    std::string reportText;

    ReportScene()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        gv = new GlobalVariables;
        gv->loadOptions();
        gv->addSearchPath(home.filePath("scans").toStdString());
        TargetMap targets;
        for (int i = 0; i < kTargetsPerScan; ++i)
            targets.insert(makeTarget("target" + std::to_string(i), Vector3d(i, 2.0 * i, 0.5 * i)));
        std::vector<std::vector<unsigned char>> compressed;
        QDir(home.path()).mkpath("scans/model");
        const QString source = home.filePath("scans/model/source.qjc");
        benchscan::writeLargeQjc(source, 16, 8, compressed, &targets);
        for (int v = 0; v < kReportViewpoints; ++v) {
            const QString folder = "vp" + QString::number(v);
            QDir(home.filePath("scans")).mkpath(folder);
            auto* viewpoint = new RotVkNode(nullptr, world.get(), "ViewNode");
            viewpoint->setName(folder.toStdString().c_str());
            viewpoint->setRT(0, 0, 0.01 * v, v, 2.0 * v, 0);
            viewpoint->rebuildMatrices();
            for (int s = 0; s < kScansPerViewpoint; ++s) {
                const QString name = folder + "/s" + QString::number(s) + ".qjc";
                QFile::copy(source, home.filePath("scans/" + name));
                auto* scan = new ImageNode(nullptr, viewpoint, "ImageNode");
                scan->setName(name.toStdString().c_str());
            }
        }
        clearFileLocatorCaches();
        reportPath = home.filePath("plant.ovr").toStdString();
        reportText = buildModelReport(*world);
    }
    ~ReportScene()
    {
        world->clearNode();
        delete gv;
        gv = nullptr;
    }
};

// Made on first use; main lets it go while the application still lives.
std::unique_ptr<ReportScene> reportSceneInstance;

ReportScene& reportScene()
{
    if (!reportSceneInstance)
        reportSceneInstance = std::make_unique<ReportScene>();
    return *reportSceneInstance;
}

void BM_WriteModelReport1000x30(benchmark::State& state)
{
    ReportScene& scene = reportScene();
    for (auto _ : state)
        if (!saveModelReport(*scene.world, scene.reportPath)) {
            state.SkipWithError("the report was not written");
            break;
        }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.reportText.size()));
}
BENCHMARK(BM_WriteModelReport1000x30)->Unit(benchmark::kMillisecond);

void BM_ReadModelReport1000x30(benchmark::State& state)
{
    ReportScene& scene = reportScene();
    saveModelReport(*scene.world, scene.reportPath);
    for (auto _ : state) {
        std::unique_ptr<RotVkNode> world = makeWorld();
        if (!world->readModelReport(scene.reportPath)) {
            state.SkipWithError("the report was not read");
            break;
        }
        state.PauseTiming();
        world->clearNode();
        world.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.reportText.size()));
}
BENCHMARK(BM_ReadModelReport1000x30)->Unit(benchmark::kMillisecond);

// The report viewer reads the same file twice, once per pane.
void BM_ReportViewerLoad1000x30(benchmark::State& state)
{
    ReportScene& scene = reportScene();
    saveModelReport(*scene.world, scene.reportPath);
    for (auto _ : state) {
        ReportDisplay display(Qt::Horizontal, nullptr, "", scene.reportPath, 0.003, false);
        if (!display.readProblem().isEmpty()) {
            state.SkipWithError("the report was not read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.reportText.size()));
}
BENCHMARK(BM_ReportViewerLoad1000x30)->Unit(benchmark::kMillisecond);

// The floor of both: the same bytes written to a file as they stand.
void BM_PlainFileWrite(benchmark::State& state)
{
    ReportScene& scene = reportScene();
    const std::string path = scene.reportPath + ".plain";
    for (auto _ : state) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(scene.reportText.data(), qint64(scene.reportText.size()));
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.reportText.size()));
}
BENCHMARK(BM_PlainFileWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Scan nodes keep a cursor stack, which needs the GUI application; the
    // report viewer is made of widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rotVkSetMsgFunction(quiet);
    scanFileProgressEnabled = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportSceneInstance.reset();
    return 0;
}
