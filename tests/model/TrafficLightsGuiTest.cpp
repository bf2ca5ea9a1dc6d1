// Target traffic lights: consistency and residual of every target against
// the survey and the bundle, green, yellow or red against the threshold.
#include "ScanNodeFixture.h"

#include "model/scenetree/RegistrationSupport.h"

namespace {

Target lightTarget(const std::string& name, const Vector3d& position, bool fromSurvey = true)
{
    Target t;
    t.name = name;
    t.position = Vector3f(float(position.x), float(position.y), float(position.z));
    t.fromSurvey = fromSurvey;
    return t;
}

class TrafficLightsTest : public ScanNodeTest {
protected:
    // A scan node under the site viewpoint with the given targets, each with
    // a browser row under the node.
    ImageNode* addTargets(const std::vector<std::pair<std::string, Vector3d>>& targets)
    {
        ImageNode* node = addScanNode(viewpoint, "site1");
        for (const auto& t : targets)
            node->getTargetMap().insert(lightTarget(t.first, t.second, false));
        for (auto& entry : node->getTargetMap()) {
            entry.second.setParentNode(node);
            entry.second.idItem();
        }
        node->setTargetsGathered(true);
        return node;
    }

    static TargetMap references(const std::vector<std::pair<std::string, Vector3d>>& targets, bool fromSurvey = true)
    {
        TargetMap map;
        for (const auto& t : targets)
            map.insert(lightTarget(t.first, t.second, fromSurvey));
        return map;
    }

    static std::pair<int, int> lights(RotVkNode* node, const std::string& name)
    {
        const Target& t = *node->getTargetMap().findTarget(name);
        return { t.trafficLight1, t.trafficLight2 };
    }
};

// Four targets on a circle of 10 m, as surveyed.
const std::vector<std::pair<std::string, Vector3d>> circle = {
    { "A", { 10, 0, 0 } },
    { "B", { 0, 10, 0 } },
    { "C", { -10, 0, 0 } },
    { "D", { 0, -10, 0 } },
};

} // namespace

TEST_F(TrafficLightsTest, ADisplacedTargetTurnsRedAndItsRowIsBroughtIntoView)
{
    viewHooks.setThreshold(0.015);
    std::vector<std::pair<std::string, Vector3d>> scanned = circle;
    scanned[3].second.y -= 0.04; // D moved 4 cm outwards
    ImageNode* node = addTargets(scanned);

    node->computeTargetLights(references(circle), TargetMap());

    // D's distances to the others change by 2.8, 2.8 and 4 cm (mean 3.2 cm,
    // over twice the threshold); A's and C's share of that is 0.9 cm, B's
    // 1.3 cm.
    EXPECT_EQ(lights(node, "A"), std::make_pair(0, 0));
    EXPECT_EQ(lights(node, "B"), std::make_pair(0, 0));
    EXPECT_EQ(lights(node, "C"), std::make_pair(0, 0));
    EXPECT_EQ(lights(node, "D"), std::make_pair(2, 2));
    EXPECT_TRUE(browser.scrolledTo.empty());

    // Beyond ten thresholds the row is scrolled to.
    node->getTargetMap().findTarget("D")->position.y -= 0.2f;
    node->computeTargetLights(references(circle), TargetMap());
    EXPECT_EQ(browser.scrolledTo.size(), 1u);
    EXPECT_GT(browser.listRepaints, 0);
}

TEST_F(TrafficLightsTest, TheThresholdBoundsBelongToTheNextColour)
{
    viewHooks.setThreshold(0.25);
    struct Case {
        float displacement;
        int light;
    };
    const Case cases[] = { { 0.0f, 0 }, { 0.125f, 0 }, { 0.25f, 1 }, { 0.375f, 1 }, { 0.5f, 2 }, { 1.0f, 2 } };
    for (const Case& c : cases) {
        ImageNode* node = addTargets({ { "A", { 10.0 + c.displacement, 0, 0 } } });
        node->computeTargetLights(references({ { "A", { 10, 0, 0 } } }), TargetMap());
        EXPECT_EQ(lights(node, "A").second, c.light) << c.displacement;
        delete node;
    }
}

TEST_F(TrafficLightsTest, WithAngularSetOnlyTargetsBeyondTenMetresAreJudgedByAngle)
{
    viewHooks.setThreshold(0.003);
    viewHooks.setAngular(true);
    // Both 4 mm off sideways: 4 mm is yellow by distance; at 20 m it is
    // 0.2 mrad, below the 0.3 mrad that 3 mm subtends at 10 m.
    ImageNode* node = addTargets({ { "near", { 9.99, 0.004, 0 } }, { "far", { 20, 0.004, 0 } } });

    node->computeTargetLights(references({ { "near", { 9.99, 0, 0 } }, { "far", { 20, 0, 0 } } }), TargetMap());

    EXPECT_EQ(lights(node, "near").second, 1);
    EXPECT_EQ(lights(node, "far").second, 0);
}

TEST_F(TrafficLightsTest, OnlySurveyedOrLooselyPlacedTargetsAreJudged)
{
    viewHooks.setThreshold(0.015);
    ImageNode* node = addTargets(circle);
    node->getTargetMap().findTarget("C")->entityType = TargetEntityLoose;

    // Bundle targets that do not come from a survey are not judged, except
    // while a viewpoint is registered with its targets.
    node->computeTargetLights(TargetMap(), references(circle, false));
    EXPECT_EQ(lights(node, "A"), std::make_pair(-1, -1));
    registeringWithTargets = true;
    node->computeTargetLights(TargetMap(), references(circle, false));
    registeringWithTargets = false;
    EXPECT_EQ(lights(node, "A"), std::make_pair(0, 0));
    // A loosely placed target never gets a consistency light.
    EXPECT_EQ(lights(node, "C"), std::make_pair(-1, -1));
}

TEST_F(TrafficLightsTest, ALoneMatchGetsAResidualLightButNoConsistencyLight)
{
    viewHooks.setThreshold(0.015);
    ImageNode* node = addTargets({ { "A", { 10.001, 0, 0 } }, { "E", { 3, 3, 3 } } });
    node->getTargetMap().findTarget("E")->trafficLight2 = 1;

    // A bundle target that does not come from a survey: no eligibility test
    // for a lone match.
    node->computeTargetLights(TargetMap(), references({ { "A", { 10, 0, 0 } } }, false));

    EXPECT_EQ(lights(node, "A"), std::make_pair(-1, 0));
    EXPECT_EQ(lights(node, "E").second, -1); // nothing to compare with
}

TEST_F(TrafficLightsTest, OutsideTheRegistrationDisciplineEveryLightGoesOut)
{
    ImageNode* node = addTargets(circle);
    node->computeTargetLights(references(circle), TargetMap());
    ASSERT_EQ(lights(node, "A"), std::make_pair(0, 0));

    browser.discipline = "Pipework";
    node->computeTargetLights(references(circle), TargetMap());

    for (const auto& t : circle)
        EXPECT_EQ(lights(node, t.first), std::make_pair(-1, -1)) << t.first;
}

TEST_F(TrafficLightsTest, UpdatingTheTreeLoadsAScanForItsTargetsAndUnloadsItAgain)
{
    writeScan("scansA/s1/a.qjc"); // alpha (1,2,3), bravo (4,5,6), charlie (7,8,9)
    ImageNode* scan = addScanNode(viewpoint, "s1\\a.qjc");
    auto* survey = new ImageNode(asView(scene->view), scene->viewpoints[0], "ImageNode");
    survey->setName("survey");
    survey->setTreeObject(browser.newItem(SurveyDataItem));
    for (const auto& t : std::vector<std::pair<std::string, Vector3d>> {
             { "alpha", { 1, 2, 3 } }, { "bravo", { 4, 5, 6 } }, { "charlie", { 7, 8, 9.5 } } })
        survey->getTargetMap().insert(lightTarget(t.first, t.second));

    EXPECT_TRUE(scene->world->updateTrafficLights());

    EXPECT_FALSE(scan->hasScan());
    ASSERT_EQ(scan->getTargetMap().size(), 3u);
    EXPECT_EQ(lights(scan, "alpha").second, 0);
    EXPECT_EQ(lights(scan, "charlie").second, 2);
}
