// "Register All Scans and Bundle Adjust" at the size of a plant: areas with
// one Registration Reference and no survey, corridors surveyed at both
// ends, every viewpoint seeing 9 to 30 or so targets through 2 mm of noise.
// Checked against the independent least-squares adjustment of the same
// numbers: every viewpoint placed, the poses at the optimum, the reference
// where the user put it; what a viewpoint that cannot be placed is told;
// Cancel. (Sites of 400 viewpoints are run by bench_registration; the
// tests run 100 and 200.)
#include "ScanNodeFixture.h"
#include "SimulatedSites.h"

#include "model/scenetree/PoseAdjustment.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Poses end this close to the least-squares optimum: the largest distance
// between where the registration and the optimum put any observed target.
constexpr double OptimumTolerance = 0.0001;

// Bit for bit.
void expectSame(const Vector3d& a, const Eigen::Vector3d& b)
{
    EXPECT_EQ(a.x, b.x());
    EXPECT_EQ(a.y, b.y());
    EXPECT_EQ(a.z, b.z());
}

class PlantScaleRegistrationTest : public ScanNodeTest {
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

    // The site in the world view; without survey its first viewpoint is the
    // Registration Reference, standing at its true pose.
    std::vector<RotVkNode*> build(const simsite::Site& site)
    {
        auto item = [this](int type) { return browser.newItem(type); };
        std::vector<RotVkNode*> stations = simsite::buildSiteTree(site, *scene->world, item, viewpoint);
        if (site.control.empty()) {
            const simsite::Station& first = site.stations.front();
            stations.front()->setRT(first.rotation.x(), first.rotation.y(), first.rotation.z(),
                first.translation.x(), first.translation.y(), first.translation.z());
            stations.front()->rebuildMatrices();
            stations.front()->makeRegistrationReference();
        }
        return stations;
    }

    bool asked(const std::string& part) const
    {
        return std::any_of(QuestionLog::asked.begin(), QuestionLog::asked.end(),
            [&part](const std::string& text) { return text.find(part) != std::string::npos; });
    }

    // Every viewpoint of stations placed, at the optimum of the numbers the
    // scene tree holds; without survey the reference keeps its pose
    // exactly.
    void expectAtTheOptimum(const simsite::Site& site, const std::vector<RotVkNode*>& stations)
    {
        for (const RotVkNode* station : stations)
            EXPECT_GT(length(station->getTranslation()), 0.0) << station->getNameString() << " was never placed";
        const bundleoracle::Solution optimum = bundleoracle::solve(simsite::asStored(site).network());
        ASSERT_TRUE(optimum.converged);
        EXPECT_LT(simsite::farthestFromOptimum(site, stations, optimum), OptimumTolerance);
        if (site.control.empty()) {
            const simsite::Station& first = site.stations.front();
            expectSame(stations.front()->getRotation(), first.rotation);
            expectSame(stations.front()->getTranslation(), first.translation);
        }
    }

    MeasurementLogText log;
};

struct SiteCase {
    const char* what;
    bool corridor;
    int stations;
};

class PlantScaleSites : public PlantScaleRegistrationTest, public ::testing::WithParamInterface<SiteCase> { };

} // namespace

TEST_P(PlantScaleSites, PlacesEveryViewpointAtTheLeastSquaresOptimum)
{
    const SiteCase& c = GetParam();
    const simsite::Site site = c.corridor ? simsite::plantScaleCorridor(c.stations) : simsite::plantScaleArea(c.stations);
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_TRUE(scene->world->registerModel(1));

    expectAtTheOptimum(site, stations);
    EXPECT_FALSE(asked("could not be registered"));
    // Every deviation the log gives carries its unit.
    const QString text = log.toPlainText();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^Initial Deviation: [0-9.]+ m$"),
        QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("^Final Deviation: [0-9.]+ m$"), QRegularExpression::MultilineOption)));
}

INSTANTIATE_TEST_SUITE_P(Sites, PlantScaleSites,
    ::testing::Values(SiteCase { "area of 100", false, 100 }, SiteCase { "corridor of 100", true, 100 },
        SiteCase { "area of 200", false, 200 }, SiteCase { "corridor of 200", true, 200 }),
    [](const ::testing::TestParamInfo<SiteCase>& info) {
        return std::string(info.param.corridor ? "Corridor" : "Area") + std::to_string(info.param.stations);
    });

TEST_F(PlantScaleRegistrationTest, ACorridorIsClosedWhereItsSurveyedEndsMeet)
{
    // Targets every 5 m along both walls, seen 25 m either way: the passes
    // carry the survey of each end one viewpoint a pass towards the middle,
    // and the two halves they build there no longer fit each other within
    // a registration's bounds, so no pass places S49 and S50 although
    // their neighbours on both sides are placed.
    simsite::CorridorShape shape;
    shape.stations = 100;
    shape.targetSpacing = 5.0;
    shape.range = 25.0;
    shape.seed = 1;
    const simsite::Site site = simsite::makeCorridor(shape);
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_TRUE(scene->world->registerModel(2));

    expectAtTheOptimum(site, stations);
    EXPECT_FALSE(asked("could not be registered"));
    EXPECT_TRUE(log.toPlainText().contains(
        QStringLiteral("2 viewpoints that no pass could place were placed against the adjusted bundle")))
        << log.toPlainText().toStdString();
    // What the passes said of them no longer holds and is not shown.
    EXPECT_FALSE(asked("S49 : ")) << QuestionLog::asked.back();
    EXPECT_FALSE(asked("S50 : "));
}

namespace {

// A viewpoint that cannot be placed, and what the user is told of it.
struct LeftOutCase {
    const char* name;
    // Spoils the viewpoint's observations of what it sees.
    void (*spoil)(std::vector<bundleoracle::Observation>& seen);
    const char* reason;
};

class LeftOutViewpoints : public PlantScaleRegistrationTest, public ::testing::WithParamInterface<LeftOutCase> { };

} // namespace

TEST_P(LeftOutViewpoints, AreNamedWithTheReason)
{
    const LeftOutCase& c = GetParam();
    simsite::Site site = simsite::plantScaleArea(30, 5);
    c.spoil(site.stations[17].seen);
    std::vector<RotVkNode*> stations = build(site);

    EXPECT_FALSE(scene->world->registerModel(2));

    ASSERT_GE(QuestionLog::asked.size(), 2u);
    const std::string& warnings = QuestionLog::asked[QuestionLog::asked.size() - 2];
    const size_t line = warnings.find("S17 : S17 shares ");
    ASSERT_NE(line, std::string::npos) << warnings;
    EXPECT_NE(warnings.find(c.reason, line), std::string::npos) << warnings;
    EXPECT_EQ(QuestionLog::asked.back(),
        "The following viewpoints could not be registered and keep their previous placement:\nS17\n");
    expectSame(stations[17]->getTranslation(), Eigen::Vector3d::Zero());
    // The others are placed, the reference where it was.
    stations.erase(stations.begin() + 17);
    site.stations.erase(site.stations.begin() + 17);
    expectAtTheOptimum(site, stations);
}

INSTANTIATE_TEST_SUITE_P(Reasons, LeftOutViewpoints,
    ::testing::Values(
        // It shares no target with the others.
        LeftOutCase { "NoSharedTarget",
            [](std::vector<bundleoracle::Observation>& seen) {
                for (size_t i = 0; i < seen.size(); ++i)
                    seen[i].name = "own" + std::to_string(i);
            },
            "0 targets with the survey and the placed viewpoints: too few to place it." },
        // Its scanner measures a tenth long.
        LeftOutCase { "LayoutDoesNotMatch",
            [](std::vector<bundleoracle::Observation>& seen) {
                // Below twenty matches the layout is checked.
                seen.resize(std::min<size_t>(seen.size(), 15));
                for (bundleoracle::Observation& o : seen)
                    o.local *= 1.1;
            },
            "are not laid out as theirs: the layout does not match." },
        // Its scan is mirrored.
        LeftOutCase { "ResidualOutOfBounds",
            [](std::vector<bundleoracle::Observation>& seen) {
                // The distances between the targets are those of the
                // others; no rotation brings them into place.
                for (bundleoracle::Observation& o : seen)
                    o.local.x() = -o.local.x();
            },
            "but its residual against them is out of bounds." }),
    [](const ::testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });

namespace {

// The scene tree's progress display as start-up installs it, the user
// pressing Cancel at its nth query (never with 0); counts the queries.
struct CancellingProgress {
    static int& queries()
    {
        static int n = 0;
        return n;
    }
    static int& cancelAt()
    {
        static int n = 0;
        return n;
    }
    static int start(const std::string&, int, int) { return 0; }
    static int step(int, int, int) { return 0; }
    static void end() { }
    static int query()
    {
        ++queries();
        return cancelAt() > 0 && queries() >= cancelAt() ? -1 : 0;
    }
};

struct CancelCase {
    const char* what;
    bool corridor; // a surveyed corridor, else an area without survey
    int mode; // of registerModel
    double when; // the share of the run's queries after which Cancel is pressed
};

class CancelledRegistration : public PlantScaleRegistrationTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    void SetUp() override
    {
        PlantScaleRegistrationTest::SetUp();
        rotVkSetStartProgress(&CancellingProgress::start);
        rotVkSetUpdateProgress(&CancellingProgress::step);
        rotVkSetKillProgress(&CancellingProgress::end);
        rotVkSetProgressStep(&CancellingProgress::query);
    }
    void TearDown() override
    {
        rotVkSetStartProgress(nullptr);
        rotVkSetUpdateProgress(nullptr);
        rotVkSetKillProgress(nullptr);
        rotVkSetProgressStep(nullptr);
        PlantScaleRegistrationTest::TearDown();
    }
};

// Every pose and light of the viewpoints, and the bundle's targets.
struct RegistrationState {
    std::vector<Vector3d> poses;
    std::vector<int> lights;
    std::map<std::string, Vector3d> bundle;

    RegistrationState(const std::vector<RotVkNode*>& stations, RotVkNode* world)
    {
        for (RotVkNode* station : stations) {
            poses.push_back(station->getRotation());
            poses.push_back(station->getTranslation());
            for (RotVkNode* node : { station, station->getChildNode(0) })
                for (const auto& entry : node->getTargetMap()) {
                    lights.push_back(entry.second.trafficLight1);
                    lights.push_back(entry.second.trafficLight2);
                }
        }
        TargetMap held;
        gatherNodeTargets(findBundleNode(world), held);
        for (const auto& entry : held)
            bundle[entry.first] = Vector3d(entry.second.position);
    }
};

void expectSameState(const RegistrationState& a, const RegistrationState& b)
{
    ASSERT_EQ(a.poses.size(), b.poses.size());
    for (size_t i = 0; i < a.poses.size(); ++i)
        expectSame(a.poses[i], Eigen::Vector3d(b.poses[i].x, b.poses[i].y, b.poses[i].z));
    EXPECT_EQ(a.lights, b.lights);
    ASSERT_EQ(a.bundle.size(), b.bundle.size());
    for (auto i = a.bundle.begin(), j = b.bundle.begin(); i != a.bundle.end(); ++i, ++j) {
        EXPECT_EQ(i->first, j->first);
        expectSame(i->second, Eigen::Vector3d(j->second.x, j->second.y, j->second.z));
    }
}

} // namespace

TEST_P(CancelledRegistration, LeavesEveryPoseAndTheBundleAsTheyWere)
{
    const CancelCase& c = GetParam();
    const simsite::Site site = c.corridor ? simsite::plantScaleCorridor(20) : simsite::plantScaleArea(20);
    const std::vector<RotVkNode*> stations = build(site);
    // A first registration makes the bundle; then the viewpoints are moved
    // by hand, and the lights follow.
    ASSERT_TRUE(scene->world->registerModel(1));
    for (RotVkNode* station : stations) {
        const Vector3d t = station->getTranslation() + Vector3d(0.5, -0.25, 0.1);
        station->setRT(station->getRotation().x, station->getRotation().y, station->getRotation().z, t.x, t.y, t.z);
        station->rebuildMatrices();
    }
    scene->world->updateTrafficLights();
    const RegistrationState before(stations, scene->world.get());
    // How many times the command asks whether to go on, from this state.
    CancellingProgress::queries() = 0;
    CancellingProgress::cancelAt() = 0;
    scene->world->registerModel(c.mode);
    const int queries = CancellingProgress::queries();
    ASSERT_GT(queries, 1);
    for (size_t i = 0; i < stations.size(); ++i) {
        stations[i]->setRT(before.poses[2 * i].x, before.poses[2 * i].y, before.poses[2 * i].z,
            before.poses[2 * i + 1].x, before.poses[2 * i + 1].y, before.poses[2 * i + 1].z);
        stations[i]->rebuildMatrices();
    }
    scene->world->updateTrafficLights();
    const RegistrationState again(stations, scene->world.get());
    QuestionLog::kinds.clear();

    CancellingProgress::queries() = 0;
    CancellingProgress::cancelAt() = std::max(1, int(c.when * queries));
    EXPECT_FALSE(scene->world->registerModel(c.mode));

    EXPECT_EQ(CancellingProgress::queries(), CancellingProgress::cancelAt());
    expectSameState(RegistrationState(stations, scene->world.get()), again);
    EXPECT_NE(statusLine().find("Registration cancelled: every viewpoint keeps its previous placement."),
        std::string::npos);
    // Nothing is reported as done or left out.
    EXPECT_EQ(std::count(QuestionLog::kinds.begin(), QuestionLog::kinds.end(), int(MessageWarningOk)), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, CancelledRegistration,
    ::testing::Values(CancelCase { "at once", false, 1, 0.0 }, CancelCase { "during the passes", false, 1, 0.5 },
        CancelCase { "at the last question", false, 1, 1.0 },
        CancelCase { "during the survey pass alone", true, 0, 0.5 },
        CancelCase { "during the adjustment after the survey pass", true, 1, 0.9 }),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return "Case" + std::to_string(info.index); });
