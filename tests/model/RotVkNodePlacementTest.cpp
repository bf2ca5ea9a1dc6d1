// Placing the view at nodes and targets, the camera node, and the scan
// positions passed down the tree.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "targets/Target.h"

#include <cmath>

namespace {
// A node that records the highlight its scan position is drawn with.
class ScanSite : public RotVkNode {
public:
    using RotVkNode::RotVkNode;
    void drawScanPosition(int highlight) override
    {
        seen.push_back(highlight);
        RotVkNode::drawScanPosition(highlight);
    }
    std::vector<int> seen;
};

class RotVkNodePlacementTest : public SiteModelTest {
protected:
    FakeView& view() { return scene->view; }
};

// (p, 1) x translation x rotation, as node matrices map points.
Vector3d throughPair(const double* rotation, const double* translation, const Vector3d& p)
{
    double row[4] = { p.x, p.y, p.z, 1.0 };
    double a[4] = {};
    double b[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            a[c] += row[k] * translation[4 * k + c];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            b[c] += a[k] * rotation[4 * k + c];
    return Vector3d(b[0], b[1], b[2]);
}
} // namespace

TEST_F(RotVkNodePlacementTest, TheCameraNodeFollowsDynamicPlacement)
{
    EXPECT_EQ(site->getCameraNode(), scene->world.get()); // no active node
    view().activeNode = site;
    site->setDynamicPlacement(1);
    EXPECT_EQ(site->getCameraNode(), scene->world.get());
    site->setDynamicPlacement(0);
    EXPECT_EQ(site->getCameraNode(), site);
    EXPECT_EQ(scene->world->getCameraNode(), site);
}

TEST_F(RotVkNodePlacementTest, MovingToAViewpointTurnsTheCameraAQuarterAboutX)
{
    EXPECT_EQ(moveToViewpointAndRefresh(nullptr), 0);
    EXPECT_EQ(moveToViewpointAndRefresh(site), 1);
    EXPECT_EQ(view().activeNode, site);
    EXPECT_EQ(view().prepared, 1);
    EXPECT_EQ(view().refreshes, 2);
    EXPECT_EQ(view().redraws, 1);
    ASSERT_TRUE(view().hasCamera);
    const double* r = view().cameraRotation;
    // A quarter turn about x: x stays, y and z swap with one sign change.
    EXPECT_NEAR(r[0], 1, 1e-12);
    EXPECT_NEAR(r[5], 0, 1e-12);
    EXPECT_NEAR(r[10], 0, 1e-12);
    EXPECT_NEAR(std::fabs(r[6]), 1, 1e-12);
    EXPECT_NEAR(r[6], -r[9], 1e-12);
    EXPECT_EQ(view().lookAts, 0); // camera mode 0: no look
}

TEST_F(RotVkNodePlacementTest, TheCameraSitsAtTheNodeInAngleMode)
{
    // A node turned and moved away from its parent: the camera maps the node's
    // origin to the eye and its axes onto the offset rotation.
    site->setRT(0.2, -0.4, 1.1, 3, -2, 5);
    site->rebuildMatrices();
    view().cameraMode = 1;
    EXPECT_EQ(site->viewFromNode(Vector3d(0, 0, 0), Vector3d(0, 0, 0)), 1);
    const double* rotation = view().cameraRotation;
    const double* translation = view().cameraTranslation;
    expectNear(throughPair(rotation, translation, Vector3d(3, -2, 5)), Vector3d(), 1e-9);
    // A point one unit along the node's x axis lies one unit along x of the
    // camera.
    const Vector3d nodeX = poseApply(Vector3d(0.2, -0.4, 1.1), Vector3d(3, -2, 5), Vector3d(1, 0, 0));
    expectNear(throughPair(rotation, translation, nodeX), Vector3d(1, 0, 0), 1e-9);
    expectNear(view().eyePoint, Vector3d(-translation[12], -translation[13], -translation[14]), 0);
    EXPECT_EQ(view().lookAts, 1);
    expectNear(view().lookDirection, Vector3d(rotation[0], rotation[4], rotation[8]), 0);
    expectNear(view().lookUp, Vector3d(1, 0, 0), 0);

    // The position offset moves the camera along with the node.
    site->viewFromNode(Vector3d(0, 0, 0), Vector3d(0, 0, -2));
    expectNear(
        throughPair(view().cameraRotation, view().cameraTranslation, Vector3d(3, -2, 5)), Vector3d(0, 0, -2), 1e-9);
}

TEST_F(RotVkNodePlacementTest, LookingAtATarget)
{
    site->setRT(0, 0, 0, 10, 0, 0);
    site->rebuildMatrices();
    Target target("T1", Vector3d(0, 5, 0), Vector3d(), false);
    site->moveToTarget(&target);
    EXPECT_EQ(view().activeNode, site);
    expectNear(view().globalEye, Vector3d(10, 0, 0));
    expectNear(view().lookDirection, Vector3d(0, 1, 0));
    expectNear(view().lookUp, Vector3d(0, 0, 1));
    expectNear(view().viewCentre, Vector3d(10, 5, 0));
    EXPECT_EQ(view().redraws, 1);
    EXPECT_EQ(view().refreshes, 1);

    // Without a target the view is only redrawn.
    view().activeNode = nullptr;
    site->moveToTarget(nullptr);
    EXPECT_EQ(view().activeNode, nullptr);
    EXPECT_EQ(view().lookAts, 1);
    EXPECT_EQ(view().redraws, 2);

    activateNodeAndRedraw(site);
    EXPECT_EQ(view().activeNode, site);
    EXPECT_EQ(view().redraws, 3);
    activateNodeAndRedraw(nullptr);
}

TEST_F(RotVkNodePlacementTest, ScanPositionsOfTheActiveNodeAreHighlighted)
{
    auto* first = new ScanSite(asView(view()), site, "ImageNode");
    RotVkNode* other = scene->addViewpoint("site2");
    auto* second = new ScanSite(asView(view()), other, "ImageNode");
    view().activeNode = site;
    scene->world->drawScanPosition(0);
    ASSERT_EQ(first->seen.size(), 1u);
    EXPECT_EQ(first->seen[0], 1);
    ASSERT_EQ(second->seen.size(), 1u);
    EXPECT_EQ(second->seen[0], 0);

    // A hidden viewpoint passes nothing on.
    other->setVisibility(false);
    scene->world->drawScanPosition(0);
    EXPECT_EQ(second->seen.size(), 1u);
    EXPECT_EQ(first->seen.size(), 2u);
}
