// "&Bundle Adjust" on simulated sites with known poses and seeded noise,
// checked against an independent least-squares adjustment of the same
// observations: where it stops, what it logs, and what it says of the
// viewpoints it could not place.
#include "ScanNodeFixture.h"
#include "SimulatedSites.h"

#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

// Poses end this close to the least-squares optimum: the largest distance
// between where the adjustment and the optimum put any target of a
// viewpoint.
constexpr double PoseTolerance = 0.002;
// ... and this close where the passes ran out before the poses settled.
constexpr double UnsettledPoseTolerance = 0.005;

class BundleAdjustmentTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        setMeasurementLogWindow(&log, nullptr);
    }
    void TearDown() override
    {
        setMeasurementLogWindow(nullptr, nullptr);
        ScanNodeTest::TearDown();
    }

    std::vector<RotVkNode*> build(const simsite::Site& site)
    {
        auto item = [this](int type) { return browser.newItem(type); };
        return simsite::buildSiteTree(site, *scene->world, item, viewpoint);
    }

    // The number after a label in the measurement log; NaN without one.
    double logged(const char* label) const
    {
        const QRegularExpression line(
            QStringLiteral("^%1: (\\S+)").arg(QLatin1String(label)), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch found = line.match(log.toPlainText());
        return found.hasMatch() ? found.captured(1).toDouble() : std::nan("");
    }

    MeasurementLogText log;
};

// Every site's numbers, for the closing note (ORV_BUNDLE_FIGURES=1).
void printFigures(const char* what, const simsite::Comparison& c, double passes)
{
    if (!std::getenv("ORV_BUNDLE_FIGURES"))
        return;
    std::printf("%-34s passes %4.0f  rms %.4f mm  optimum %.4f mm  (+%.3f %%)  from optimum %.3f mm\n", what, passes,
        c.rms * 1e3, c.oracleRms * 1e3, 100.0 * (c.rms / c.oracleRms - 1.0), c.poseDistance * 1e3);
}

struct PlantCase {
    const char* what;
    int stations;
    int targets;
    double noise;
    double controlShare;
    unsigned seed;
    // False where the passes creep along a weakly held direction for longer
    // than their bound: the run says so, and still ends near the optimum.
    bool settles;
};

class BundleAdjustmentOfPlants : public BundleAdjustmentTest, public ::testing::WithParamInterface<PlantCase> { };

} // namespace

TEST_P(BundleAdjustmentOfPlants, EndsAtTheLeastSquaresOptimumAndLogsWhatItLeaves)
{
    const PlantCase& c = GetParam();
    simsite::PlantShape shape;
    shape.stations = c.stations;
    shape.targets = c.targets;
    shape.noise = c.noise;
    shape.controlShare = c.controlShare;
    shape.seed = c.seed;
    const simsite::Site site = simsite::makePlant(shape);
    const std::vector<RotVkNode*> stations = build(site);
    if (site.control.empty()) {
        // Without control the reference viewpoint keeps its pose and gives
        // the frame.
        const simsite::Station& first = site.stations.front();
        stations.front()->setRT(first.rotation.x(), first.rotation.y(), first.rotation.z(), first.translation.x(),
            first.translation.y(), first.translation.z());
        stations.front()->rebuildMatrices();
        stations.front()->makeRegistrationReference();
    }

    EXPECT_TRUE(scene->world->registerModel(2));

    const bundleoracle::Solution optimum = bundleoracle::solve(site.network());
    ASSERT_TRUE(optimum.converged);
    const simsite::Comparison result = simsite::compare(site, stations, optimum);
    const double passes = logged("Terminated after") + 1;
    printFigures(c.what, result, passes);
    EXPECT_LT(result.rms, 1.02 * result.oracleRms);
    EXPECT_LT(result.poseDistance, c.settles ? PoseTolerance : UnsettledPoseTolerance);
    // The log tells the state the user is left with.
    EXPECT_NEAR(logged("Final Deviation"), result.rms, 2e-6);
    EXPECT_EQ(passes < 200, c.settles);
    EXPECT_EQ(log.toPlainText().contains(QStringLiteral("The poses had not settled")), !c.settles);
    EXPECT_TRUE(std::none_of(QuestionLog::asked.begin(), QuestionLog::asked.end(),
        [](const std::string& text) { return text.find("could not be registered") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(Sites, BundleAdjustmentOfPlants,
    ::testing::Values(PlantCase { "5 stations, 20 targets, 1 mm", 5, 20, 0.001, 0.3, 1, true },
        PlantCase { "10 stations, 40 targets, 2 mm", 10, 40, 0.002, 0.2, 2, true },
        PlantCase { "20 stations, 80 targets, 3 mm", 20, 80, 0.003, 0.2, 3, true },
        PlantCase { "50 stations, 200 targets, 2 mm", 50, 200, 0.002, 0.2, 9, true },
        PlantCase { "30 stations, 120 targets, 2 mm, sparse control", 30, 120, 0.002, 0.05, 4, false },
        PlantCase { "12 stations, 50 targets, 2 mm, no control", 12, 50, 0.002, 0.0, 5, true }));

TEST_F(BundleAdjustmentTest, ACorridorThatCannotBeClosedNamesWhatItLeftAndIsNotDone)
{
    // Two stations in the middle see only a side room of their own: nothing
    // ties them to the rest.
    simsite::CorridorShape shape;
    shape.stations = 16;
    simsite::Site site = simsite::makeCorridor(shape);
    std::mt19937 random(9);
    for (int i : { 7, 8 }) {
        simsite::Station& s = site.stations[size_t(i)];
        std::vector<std::string> room;
        for (int k = 0; k < 6; ++k) {
            const std::string name = "R" + std::to_string(k);
            site.truth[name] = Eigen::Vector3d(15.0 * 7.5 + 2.0 * k, 6.0 + (k % 2), 1.0 + 0.3 * k);
            room.push_back(name);
        }
        s.seen = simsite::observe(s.rotation, s.translation, site.truth, room, shape.noise, random);
    }
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_FALSE(scene->world->registerModel(2));

    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.back(),
        "The following viewpoints could not be registered and keep their previous placement:\nS07\nS08\n");
    EXPECT_EQ(QuestionLog::kinds.back(), 7);
    for (int i : { 7, 8 }) {
        expectNear(stations[size_t(i)]->getTranslation(), Vector3d(0, 0, 0));
        for (const auto& entry : stations[size_t(i)]->getChildNode(0)->getTargetMap())
            EXPECT_EQ(entry.second.trafficLight2, 2) << entry.first;
    }
    // The deviation is that of the viewpoints placed, and of them alone.
    simsite::Site placed = site;
    placed.stations.erase(placed.stations.begin() + 7, placed.stations.begin() + 9);
    std::vector<RotVkNode*> placedNodes = stations;
    placedNodes.erase(placedNodes.begin() + 7, placedNodes.begin() + 9);
    const simsite::Comparison result = simsite::compare(placed, placedNodes, bundleoracle::solve(placed.network()));
    EXPECT_NEAR(logged("Final Deviation"), result.rms, 2e-6);
}

TEST_F(BundleAdjustmentTest, AViewpointHeldByTwoTargetsDoesNotMoveAWellMatchedNeighbour)
{
    // N sees 25 targets, four of them surveyed. T, a scanner tilted by 0.4
    // rad about the line between the only two surveyed targets it sees,
    // fits those two exactly when its vertical is taken for the site's, and
    // is then wrong by the tilt; seven of its other targets are N's.
    simsite::Site site;
    std::mt19937 random(21);
    std::vector<std::string> nSees;
    for (int i = 0; i < 25; ++i) {
        const std::string name = simsite::targetName(i);
        site.truth[name] = Eigen::Vector3d(4.0 * (i % 5), 4.0 * (i / 5), 0.5 + 0.4 * (i % 3));
        nSees.push_back(name);
    }
    for (int i : { 0, 4, 20, 24 })
        site.control[simsite::targetName(i)] = site.truth[simsite::targetName(i)];
    site.truth["C1"] = Eigen::Vector3d(30, 0, 1);
    site.truth["C2"] = Eigen::Vector3d(30, 12, 1);
    site.control["C1"] = site.truth["C1"];
    site.control["C2"] = site.truth["C2"];
    simsite::Station n;
    n.name = "N";
    n.rotation = Eigen::Vector3d(0, 0, 0.7);
    n.translation = Eigen::Vector3d(8, 8, 1.5);
    n.seen = simsite::observe(n.rotation, n.translation, site.truth, nSees, 0.001, random);
    simsite::Station t;
    t.name = "T";
    const Eigen::Vector3d along = (site.truth["C2"] - site.truth["C1"]).normalized();
    t.rotation = 0.4 * along;
    t.translation = Eigen::Vector3d(24, 6, 1.5);
    std::vector<std::string> tSees = { "C1", "C2" };
    for (int i : { 3, 4, 8, 9, 13, 14, 18, 19 })
        tSees.push_back(simsite::targetName(i));
    tSees.erase(std::find(tSees.begin(), tSees.end(), simsite::targetName(4)));
    t.seen = simsite::observe(t.rotation, t.translation, site.truth, tSees, 0.001, random);
    site.stations = { n, t };
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_TRUE(scene->world->registerModel(2));

    const simsite::Comparison result = simsite::compare(site, stations, bundleoracle::solve(site.network()));
    EXPECT_LT(result.poseDistance, PoseTolerance);
    EXPECT_LT(result.truthDistance, 0.01);
    // The warning of the first pass is kept for the user.
    EXPECT_NE(std::find_if(QuestionLog::asked.begin(), QuestionLog::asked.end(),
                  [](const std::string& text) {
                      return text.find("T : 2 image targets match against survey. WARNING: Registration is not "
                                       "fully constrained!")
                          != std::string::npos;
                  }),
        QuestionLog::asked.end());
}

namespace {

struct CorridorCase {
    const char* what;
    int stations;
    unsigned seed;
};

class BundleAdjustmentOfCorridors : public BundleAdjustmentTest, public ::testing::WithParamInterface<CorridorCase> { };

} // namespace

// A corridor held by survey at its two ends only: the passes carry what the
// ends know one viewpoint a pass along it and run out long before they
// settle, so the run is finished by a joint adjustment of the poses, and
// the log says so.
TEST_P(BundleAdjustmentOfCorridors, EndsAtTheLeastSquaresOptimumAndSaysWhatFinishedIt)
{
    const CorridorCase& c = GetParam();
    simsite::CorridorShape shape;
    shape.stations = c.stations;
    shape.seed = c.seed;
    const simsite::Site site = simsite::makeCorridor(shape);
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_TRUE(scene->world->registerModel(2));

    const bundleoracle::Solution optimum = bundleoracle::solve(site.network());
    ASSERT_TRUE(optimum.converged);
    const simsite::Comparison result = simsite::compare(site, stations, optimum);
    printFigures(c.what, result, logged("Terminated after") + 1);
    EXPECT_LT(result.rms, 1.02 * result.oracleRms);
    EXPECT_LT(result.poseDistance, PoseTolerance);
    EXPECT_NEAR(logged("Final Deviation"), result.rms, 2e-6);
    const QString text = log.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("The poses had not settled")));
    EXPECT_TRUE(text.contains(QStringLiteral("Finished by a least-squares adjustment of the poses")));
    // The bundle node keeps the targets where the finished poses put them.
    RotVkNode* bundleNode = findBundleNode(scene->world.get());
    ASSERT_NE(bundleNode, nullptr);
    EXPECT_FALSE(bundleNode->getTargetMap().empty());
}

INSTANTIATE_TEST_SUITE_P(Sites, BundleAdjustmentOfCorridors,
    ::testing::Values(CorridorCase { "corridor of 20 stations", 20, 1 },
        CorridorCase { "corridor of 50 stations", 50, 1 }, CorridorCase { "corridor of 50 stations, seed 7", 50, 7 }));
