// "&Bundle Adjust" on simulated sites with known poses and seeded noise,
// checked against an independent least-squares adjustment of the same
// observations: where it stops, what it logs, and what it says of the
// viewpoints it could not place or whose targets do not fix its pose.
// Then "Register All Scans and Bundle
// Adjust" at the size of a plant: areas with one Registration Reference and
// no survey, corridors surveyed at both ends, every viewpoint seeing 9 to
// 30 or so targets through 2 mm of noise: every viewpoint placed, the poses
// at the optimum, the reference where the user put it, what a viewpoint
// that cannot be placed is told, and Cancel. (How long they take is
// measured by bench_registration.)
#include "ScanNodeFixture.h"
#include "SimulatedSites.h"

#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

    // The site in the world view; without survey its first viewpoint is the
    // Registration Reference, standing at its true pose, and gives the frame.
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

    // Whether a message the user was shown holds part.
    static bool asked(const std::string& part)
    {
        return std::any_of(QuestionLog::asked.begin(), QuestionLog::asked.end(),
            [&part](const std::string& text) { return text.find(part) != std::string::npos; });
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

namespace {

// N sees 25 targets on a 4 m grid through 1 mm of noise; the four corners
// are surveyed.
simsite::Site surveyedGridSeenByN(std::mt19937& random)
{
    simsite::Site site;
    std::vector<std::string> nSees;
    for (int i = 0; i < 25; ++i) {
        const std::string name = simsite::targetName(i);
        site.truth[name] = Eigen::Vector3d(4.0 * (i % 5), 4.0 * (i / 5), 0.5 + 0.4 * (i % 3));
        nSees.push_back(name);
    }
    for (int i : { 0, 4, 20, 24 })
        site.control[simsite::targetName(i)] = site.truth[simsite::targetName(i)];
    simsite::Station n;
    n.name = "N";
    n.rotation = Eigen::Vector3d(0, 0, 0.7);
    n.translation = Eigen::Vector3d(8, 8, 1.5);
    n.seen = simsite::observe(n.rotation, n.translation, site.truth, nSees, 0.001, random);
    site.stations.push_back(n);
    return site;
}

} // namespace

TEST_F(BundleAdjustmentTest, AViewpointHeldByTwoTargetsDoesNotMoveAWellMatchedNeighbour)
{
    // N sees 25 targets, four of them surveyed. T, a scanner tilted by 0.4
    // rad about the line between the only two surveyed targets it sees,
    // fits those two exactly when its vertical is taken for the site's, and
    // is then wrong by the tilt; seven of its other targets are N's.
    std::mt19937 random(21);
    simsite::Site site = surveyedGridSeenByN(random);
    site.truth["C1"] = Eigen::Vector3d(30, 0, 1);
    site.truth["C2"] = Eigen::Vector3d(30, 12, 1);
    site.control["C1"] = site.truth["C1"];
    site.control["C2"] = site.truth["C2"];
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
    site.stations.push_back(t);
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

TEST_F(BundleAdjustmentTest, AViewpointThatTwoTargetsHoldKeepsItsTurnAboutThemAndSaysWhy)
{
    // N sees 25 targets, four of them surveyed. L sees two of the surveyed
    // ones and three targets of its own that nobody else sees: a pass places
    // it with a vertical of its own making, and nothing fixes its turn about
    // the line between the two. Adjusted along that turn it would fit the
    // noise and swing its own targets metres away.
    std::mt19937 random(11);
    simsite::Site site = surveyedGridSeenByN(random);
    std::vector<std::string> lSees = { simsite::targetName(0), simsite::targetName(4) };
    for (int k = 0; k < 3; ++k) {
        const std::string name = "L" + std::to_string(k);
        site.truth[name] = Eigen::Vector3d(3.0 + 5.0 * k, -9.0 - k, 0.4 + 0.9 * k);
        lSees.push_back(name);
    }
    simsite::Station l;
    l.name = "L";
    l.rotation = Eigen::Vector3d(0, 0, -1.2);
    l.translation = Eigen::Vector3d(9, -6, 1.4);
    l.seen = simsite::observe(l.rotation, l.translation, site.truth, lSees, 0.001, random);
    site.stations.push_back(l);
    const std::vector<RotVkNode*> stations = build(site);

    EXPECT_TRUE(scene->world->registerModel(2));

    // The user is told which viewpoint and why; the log says so too.
    EXPECT_TRUE(asked("L : The targets that L shares with the survey and the other viewpoints lie on or near one "
                      "line, or are too few: they do not fix its pose"))
        << QuestionLog::asked.back();
    EXPECT_TRUE(log.toPlainText().contains(
        QStringLiteral("1 viewpoint whose targets do not fix its pose was left where the passes placed it")))
        << log.toPlainText().toStdString();
    // N is where the survey puts it; L puts the two targets where the
    // survey has them, and its own targets no farther from the line between
    // them than they are.
    simsite::Site justN = site;
    justN.stations.pop_back();
    EXPECT_LT(simsite::compare(justN, { stations[0] }, bundleoracle::solve(justN.network())).truthDistance, 0.005);
    const Vector3d r = stations[1]->getRotation();
    const Vector3d t = stations[1]->getTranslation();
    const Eigen::Matrix3d rotation = bundleoracle::rotationFromVector(Eigen::Vector3d(r.x, r.y, r.z));
    const Eigen::Vector3d a = site.truth[simsite::targetName(0)];
    const Eigen::Vector3d along = (site.truth[simsite::targetName(4)] - a).normalized();
    auto fromLine = [&](const Eigen::Vector3d& p) { return (p - a - along * along.dot(p - a)).norm(); };
    for (const bundleoracle::Observation& o : site.stations[1].seen) {
        const Eigen::Vector3d placed = rotation * o.local + Eigen::Vector3d(t.x, t.y, t.z);
        if (site.control.count(o.name))
            EXPECT_LT((placed - site.truth[o.name]).norm(), 0.005) << o.name;
        else
            EXPECT_NEAR(fromLine(placed), fromLine(site.truth[o.name]), 0.01) << o.name;
    }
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

namespace {

// Poses end this close to the least-squares optimum at plant scale: the
// largest distance between where the registration and the optimum of the
// numbers the scene tree holds put any observed target.
constexpr double OptimumTolerance = 0.0001;

// Bit for bit.
void expectSame(const Vector3d& a, const Eigen::Vector3d& b)
{
    EXPECT_EQ(a.x, b.x());
    EXPECT_EQ(a.y, b.y());
    EXPECT_EQ(a.z, b.z());
}

class PlantScaleRegistrationTest : public BundleAdjustmentTest {
protected:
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
        SiteCase { "area of 200", false, 200 }, SiteCase { "corridor of 200", true, 200 },
        SiteCase { "area of 400", false, 400 }, SiteCase { "corridor of 400", true, 400 }),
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
        // No Cancel left over from the case before.
        CancellingProgress::queries() = 0;
        CancellingProgress::cancelAt() = 0;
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
