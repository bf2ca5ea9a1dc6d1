// Registering the scene tree: viewpoints placed through their targets, the
// bundle adjustment, and what a failed or declined registration leaves.
#include "ScanNodeFixture.h"

#include "model/scenetree/RegistrationSupport.h"

#include <QFile>

#include <cmath>
#include <random>

namespace {

struct Pose {
    Vector3d rotation;
    Vector3d translation;
};

// Eight surveyed points around a plant room.
const std::vector<std::pair<std::string, Vector3d>> worldTargets = {
    { "T1", { 2, 3, 1 } },
    { "T2", { 12, -4, 2 } },
    { "T3", { -6, 8, 0.5 } },
    { "T4", { 9, 9, 3 } },
    { "T5", { -10, -7, 1.5 } },
    { "T6", { 4, -12, 0.8 } },
    { "T7", { 15, 5, 4 } },
    { "T8", { -3, 14, 2.2 } },
};

Target makeTarget(const std::string& name, const Vector3d& position)
{
    Target t;
    t.name = name;
    t.position = Vector3f(float(position.x), float(position.y), float(position.z));
    return t;
}

double rotationGap(const Vector3d& a, const Vector3d& b)
{
    // The angle of the rotation that takes R(a) to R(b), from a point off
    // every axis.
    const Vector3d probes[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    double worst = 0.0;
    for (const Vector3d& p : probes)
        worst = std::max(worst, length(rotate(a, p) - rotate(b, p)));
    return worst;
}

class RegistrationTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        noise.seed(7);
    }

    RotVkNode* world() { return scene->world.get(); }
    RotVkNode* surveyViewpoint() { return scene->viewpoints[0]; }

    // A scan node under viewpoint whose scan holds the given targets (in
    // the scan's frame); no file behind it.
    ImageNode* addTargetNode(RotVkNode* parent, const std::string& name,
        const std::vector<std::pair<std::string, Vector3d>>& local, int type = 103)
    {
        auto* node = new ImageNode(asView(scene->view), parent, "ImageNode");
        node->setName(name.c_str());
        node->setTreeObject(browser.newItem(type));
        for (const auto& t : local)
            node->getTargetMap().insert(makeTarget(t.first, t.second));
        node->setTargetsGathered(true);
        return node;
    }

    ImageNode* addSurveyNode(const std::vector<std::pair<std::string, Vector3d>>& points)
    {
        return addTargetNode(surveyViewpoint(), "survey", points, SurveyDataItem);
    }

    // What a scanner at pose sees of the named world targets, with 1 mm of
    // noise on every coordinate.
    std::vector<std::pair<std::string, Vector3d>> seenFrom(const Pose& pose, const std::vector<std::string>& names)
    {
        std::normal_distribution<double> sigma(0.0, 0.001);
        std::vector<std::pair<std::string, Vector3d>> out;
        for (const auto& t : worldTargets) {
            if (std::find(names.begin(), names.end(), t.first) == names.end())
                continue;
            const Vector3d local = rotate(-pose.rotation, t.second - pose.translation);
            out.emplace_back(t.first, local + Vector3d(sigma(noise), sigma(noise), sigma(noise)));
        }
        return out;
    }

    RotVkNode* addScanViewpoint(const char* name, const Pose& truth, const std::vector<std::string>& names)
    {
        RotVkNode* v = scene->addViewpoint(name);
        v->setTreeObject(browser.newItem(RegisteredViewpointItem));
        addTargetNode(v, std::string(name) + "_scan", seenFrom(truth, names));
        return v;
    }

    static void setPose(RotVkNode* node, const Pose& pose)
    {
        node->setRT(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.translation.x, pose.translation.y,
            pose.translation.z);
        node->rebuildMatrices();
    }

    static void expectPose(const RotVkNode* node, const Pose& truth, const char* what)
    {
        EXPECT_LT(rotationGap(node->getRotation(), truth.rotation), 0.002) << what;
        EXPECT_LT(length(node->getTranslation() - truth.translation), 0.005) << what;
    }

    std::mt19937 noise;
};

const Pose truthA { { 0, 0, 0.4 }, { 3, -2, 0.1 } };
const Pose truthB { { 0.02, -0.01, -1.2 }, { -5, 4, 0.3 } };
const Pose truthC { { 0, 0, 2.5 }, { 10, 10, -0.2 } };

} // namespace

TEST_F(RegistrationTest, RegisterAllScansRecoversKnownPosesFromNoisyTargets)
{
    surveyViewpoint()->setTreeObject(browser.newItem(SurveyViewpointItem));
    addSurveyNode(worldTargets);
    viewpoint->setName("A");
    addTargetNode(viewpoint, "A_scan", seenFrom(truthA, { "T1", "T2", "T3", "T4", "T5", "T6" }));
    RotVkNode* b = addScanViewpoint("B", truthB, { "T2", "T3", "T4", "T5", "T6", "T7" });
    RotVkNode* c = addScanViewpoint("C", truthC, { "T1", "T4", "T6", "T7", "T8" });

    EXPECT_TRUE(world()->registerModel(0));

    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.front().rfind("       You are about to register the entire model\n", 0), 0u);
    EXPECT_EQ(QuestionLog::kinds.front(), 3);
    expectPose(viewpoint, truthA, "A");
    expectPose(b, truthB, "B");
    expectPose(c, truthC, "C");
    EXPECT_GT(viewHooks.modifiedMarks, 0) << "the poses moved, the model is modified";
    // The bundle node is made under the Survey viewpoint.
    RotVkNode* bundle = findBundleNode(world());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->getNameString(), "Bundle");
    EXPECT_EQ(bundle->getParentNode(), surveyViewpoint());
    // Every scan's targets are now lit against the survey.
    for (const auto& entry : c->getChildNode(0)->getTargetMap())
        EXPECT_NE(entry.second.trafficLight2, -1) << entry.first;
}

TEST_F(RegistrationTest, RegistrationWritesThePosesIntoTheScanHeaders)
{
    // A millimetre off, since a registration that fits exactly is refused.
    // The scan file's own three targets lie on one line, which fixes no
    // pose; a fourth off that line is added to the node's targets (named so
    // that it is among the first three, which give the solver its axes).
    addSurveyNode({ { "alpha", { 11.001, 2, 3 } }, { "bravo", { 14, 5, 6 } }, { "charlie", { 17, 8, 9 } },
        { "apex", { 11, 8, 3 } } });
    const std::string path = writeScan("scansA/s1/a.qjc");
    ImageNode* scanNode = addScanNode(viewpoint, "s1\\a.qjc");
    const std::pair<const char*, Vector3d> local[] = { { "alpha", { 1, 2, 3 } }, { "bravo", { 4, 5, 6 } },
        { "charlie", { 7, 8, 9 } }, { "apex", { 1, 8, 3 } } };
    for (const auto& t : local)
        scanNode->getTargetMap().insert(makeTarget(t.first, t.second));
    scanNode->setTargetsGathered(true);
    QFile before(QString::fromStdString(path));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();

    EXPECT_TRUE(world()->registerModel(0));

    // The viewpoint is moved by (10, 0, 0), and the scan file says so.
    EXPECT_LT(length(viewpoint->getTranslation() - Vector3d(10, 0, 0)), 1e-3);
    QFile after(QString::fromStdString(path));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_NE(after.readAll(), original);
}

TEST_F(RegistrationTest, AFailedBundleRegistrationLeavesPosesAndScanFilesAsTheyWere)
{
    addSurveyNode({ { "alpha", { 1, 2, 3 } }, { "bravo", { 4, 5, 6 } }, { "charlie", { 7, 8, 9 } } });
    addTargetNode(surveyViewpoint(), "Bundle", { { "alpha", { 1, 2, 3 } }, { "x1", { 0, 1, 0 } } }, LockedBundleItem);
    const std::string path = writeScan("scansA/s1/a.qjc");
    addScanNode(viewpoint, "s1\\a.qjc");
    const Pose placed { { 0, 0, 0.3 }, { 1, 2, 3 } };
    setPose(viewpoint, placed);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();

    EXPECT_FALSE(world()->registerModel(0));

    EXPECT_NE(std::find(QuestionLog::asked.begin(), QuestionLog::asked.end(),
                  "1 bundle targets match against survey.\nThis cannot be used to register the bundle to the survey."),
        QuestionLog::asked.end());
    expectNear(viewpoint->getRotation(), placed.rotation);
    expectNear(viewpoint->getTranslation(), placed.translation);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

TEST_F(RegistrationTest, DecliningTheQuestionChangesNothing)
{
    addSurveyNode(worldTargets);
    addTargetNode(viewpoint, "A_scan", seenFrom(truthA, { "T1", "T2", "T3", "T4" }));
    QuestionLog::answers = { 0 };

    EXPECT_FALSE(world()->registerModel(0));

    EXPECT_EQ(QuestionLog::asked.size(), 1u);
    expectNear(viewpoint->getTranslation(), Vector3d(0, 0, 0));
    EXPECT_EQ(findBundleNode(world()), nullptr);
    EXPECT_EQ(viewHooks.modifiedMarks, 0);
}

TEST_F(RegistrationTest, RegisterAllScansWithoutSurveyDataSaysWhyAndWritesNothing)
{
    // A Survey viewpoint without survey targets, and two scans on file.
    const std::string pathA = writeScan("scansA/s1/a.qjc");
    const std::string pathB = writeScan("scansA/s2/b.qjc");
    addScanNode(viewpoint, "s1\\a.qjc");
    RotVkNode* b = scene->addViewpoint("B");
    addScanNode(b, "s2\\b.qjc");
    const Pose placed { { 0, 0, 0.3 }, { 1, 2, 3 } };
    setPose(b, placed);
    auto contents = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray originalA = contents(pathA);
    const QByteArray originalB = contents(pathB);
    ASSERT_FALSE(originalA.isEmpty());

    EXPECT_FALSE(world()->registerModel(0));

    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.back(),
        "The model holds no survey data: no scan can be registered to the survey.\nNothing was changed and no scan "
        "header was written.");
    EXPECT_EQ(contents(pathA), originalA);
    EXPECT_EQ(contents(pathB), originalB);
    expectNear(b->getTranslation(), placed.translation);
    EXPECT_EQ(findBundleNode(world()), nullptr);
}

TEST_F(RegistrationTest, RegisteringTheLockedBundleMovesTheScansOnlyByTheBundlesChange)
{
    // The scans were registered in the bundle's frame, which is the survey's
    // turned by a quarter about z and moved by (5, 0, 0).
    const Pose bundleToSurvey { { 0, 0, M_PI / 2 }, { 5, 0, 0 } };
    std::vector<std::pair<std::string, Vector3d>> surveyed;
    std::vector<std::pair<std::string, Vector3d>> inBundle;
    for (const auto& t : worldTargets) {
        surveyed.push_back(t);
        inBundle.emplace_back(t.first, rotate(-bundleToSurvey.rotation, t.second - bundleToSurvey.translation));
    }
    addSurveyNode(surveyed);
    RotVkNode* bundle = addTargetNode(surveyViewpoint(), "Bundle", inBundle, LockedBundleItem);
    viewpoint->setName("A");
    addTargetNode(viewpoint, "A_scan", { { "T1", { 0, 0, 0 } } });

    // Bundle targets sit exactly on the survey's: the registration is
    // refused only for a residual of exactly zero, so one target is moved by
    // a millimetre.
    bundle->getTargetMap().findTarget("T8")->position.x += 0.001f;
    EXPECT_TRUE(world()->registerModel(0));
    expectPose(bundle, bundleToSurvey, "bundle");
    expectPose(viewpoint, bundleToSurvey, "A after the first registration");

    // A second registration finds the bundle in place: nothing moves again.
    EXPECT_TRUE(world()->registerModel(0));
    expectPose(viewpoint, bundleToSurvey, "A after the second registration");
}

TEST_F(RegistrationTest, BundleAdjustmentWithoutSurveySettlesLongBeforeItsLastPass)
{
    // A is the reference; B and C only see some of its targets and each
    // other's.
    viewpoint->setName("A");
    setPose(viewpoint, truthA);
    viewpoint->setRegistrationReference(true);
    addTargetNode(viewpoint, "A_scan", seenFrom(truthA, { "T1", "T2", "T3", "T4", "T5" }));
    RotVkNode* b = addScanViewpoint("B", truthB, { "T2", "T3", "T4", "T5", "T6" });
    RotVkNode* c = addScanViewpoint("C", truthC, { "T1", "T3", "T5", "T6", "T7" });
    ASSERT_NE(world()->ensureBundleNode(true), nullptr);

    TargetMap survey;
    TargetMap bundle;
    const int passes = world()->bundleAdjust(survey, bundle, 200);

    EXPECT_GE(passes, 5);
    EXPECT_LT(passes, 50);
    expectPose(viewpoint, truthA, "A");
    expectPose(b, truthB, "B");
    expectPose(c, truthC, "C");
    // The bundle node holds every target name the scans share.
    RotVkNode* bundleNode = findBundleNode(world());
    ASSERT_NE(bundleNode, nullptr);
    EXPECT_EQ(bundleNode->getTargetMap().size(), 7u);
}

TEST_F(RegistrationTest, DeferredWarningsNameTheFirstNodeOfEachText)
{
    addSurveyNode(worldTargets);
    viewpoint->setName("A");
    // One shared target without an orientation cannot fix a pose.
    addTargetNode(viewpoint, "A_scan", { { "T1", { 0, 0, 0 } } });
    RotVkNode* b = scene->addViewpoint("B");
    addTargetNode(b, "B_scan", { { "T2", { 1, 0, 0 } } });
    RotVkNode* c = scene->addViewpoint("C");
    addTargetNode(c, "C_scan", { { "nothing", { 1, 0, 0 } } });

    // None of them could be placed: the run is not done.
    EXPECT_FALSE(world()->registerModel(0));

    // Of equal viewpoints the later is registered first, so B names the
    // text that A shares with it.
    ASSERT_GE(QuestionLog::asked.size(), 2u);
    const size_t last = QuestionLog::asked.size() - 1;
    EXPECT_EQ(QuestionLog::asked[last - 1],
        "The following warnings were suppressed during registration:\n"
        "B : 1 targets match with the survey but registration failed.\nCheck targets."
        "C : No targets match with the survey. This cannot be used to register C\n");
    EXPECT_EQ(QuestionLog::kinds[last - 1], 7);
    EXPECT_EQ(QuestionLog::asked[last],
        "The following viewpoints could not be registered and keep their previous placement:\nA\nB\nC\n");
    EXPECT_EQ(QuestionLog::kinds[last], 7);
}

TEST_F(RegistrationTest, RegisterWithTargetsShowsItsMessageAndMarksTheViewpoint)
{
    addSurveyNode(worldTargets);
    viewpoint->setName("A");
    addTargetNode(viewpoint, "A_scan", seenFrom(truthA, { "T1", "T2", "T3", "T4" }));
    viewpoint->setTreeObject(browser.newItem(122));

    viewpoint->registerWithTargets();

    EXPECT_NE(std::find(QuestionLog::asked.begin(), QuestionLog::asked.end(),
                  "4 image targets match against survey.\nThese correspondences will be used to register A ."),
        QuestionLog::asked.end());
    expectPose(viewpoint, truthA, "A");
    EXPECT_EQ(viewpoint->getItemType(), RegisteredViewpointItem);
    EXPECT_FALSE(registeringWithTargets);
}

TEST_F(RegistrationTest, RegisterWithTargetsWithoutSurveyViewpointSaysSo)
{
    surveyViewpoint()->setName("Site zero");
    addTargetNode(viewpoint, "A_scan", seenFrom(truthA, { "T1", "T2", "T3" }));
    setPose(viewpoint, truthB);

    viewpoint->registerWithTargets();

    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0], "No Survey Node Present");
    expectPose(viewpoint, truthB, "the viewpoint keeps its pose");
}

TEST_F(RegistrationTest, OrientationsReachTheSurveyTurnedIntoTheWorld)
{
    setPose(viewpoint, Pose { { 0, 0, M_PI / 2 }, { 4, 0, 0 } });
    ImageNode* scan = addTargetNode(viewpoint, "A_scan", { { "T1", { 1, 0, 0 } } });
    Target& faced = *scan->getTargetMap().findTarget("T1");
    faced.hasOrientation = true;
    faced.orientation = Vector3f(1, 0, 0);
    TargetMap survey;
    survey.insert(makeTarget("T1", { 4, 1, 0 }));
    TargetMap collected;
    viewpoint->collectTargets(collected);

    viewpoint->transferTargetOrientations(survey);

    const Target& s = *survey.findTarget("T1");
    EXPECT_TRUE(s.hasOrientation);
    expectNear(Vector3d(s.orientation), Vector3d(0, 1, 0), 1e-6);
}

TEST_F(RegistrationTest, PropagateKeepsEveryNodeWhereItIsInTheWorld)
{
    const Pose worldPose { { 0.1, 0.2, 0.3 }, { 1, 2, 3 } };
    setPose(world(), worldPose);
    setPose(viewpoint, truthB);
    ImageNode* scan = addTargetNode(viewpoint, "A_scan", {});
    Vector3d before;
    scan->pointToLevel(before, 1, 2, 3, 0, false);

    world()->propagate(true);

    Vector3d after;
    scan->pointToLevel(after, 1, 2, 3, 0, false);
    expectNear(after, before, 1e-9);
    expectNear(world()->getTranslation(), Vector3d(0, 0, 0));
}
