// A bubble view locates a picked target by its own target types, those of
// the scene's target location: a checkerboard by the patch locator, a
// sphere by a fit of its centre, a flat target on the plane about the pick.
// The scan is rendered from a small scene of a board and a sphere.

#include "BubbleFixture.h"

#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "registration/TargetLocation.h"
#include "registration/TargetScene.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BubbleTargetLocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        board.centre = directionOf(3.0, 35.0) * 5.0;
        board.normal = directionOf(183.0, 145.0);
        scene.boards.push_back(board);
        sphere.centre = directionOf(8.0, 45.0) * 4.0;
        scene.spheres.push_back(sphere);
        scan.build(scene, 120, 620, 0.0);
        setBubbleViewerHooks(&hooks);
        viewer = new BubbleViewer(nullptr, nullptr, &scan, folder.path("scene.qjc"), true);
        viewer->resizeFrame(400, 200);
        view = viewer->getView();
        // Far from any pixel here: the patch locator's next call starts
        // afresh.
        patchRepeatTracker().limitFor(-100000, -100000);
    }
    void TearDown() override
    {
        bubbleTargetType = savedType;
        delete viewer;
        setBubbleViewerHooks(nullptr);
    }

    // A named pick near where the point lies in the image.
    Target pickNear(const Vector3d& point, const std::string& name)
    {
        double column = 0.0, row = 0.0;
        scan.fractionalPixel(unitVector(point), column, row);
        Target pick(name, Vector3d(0, 0, 0), Vector3d(0, 0, 0), false);
        pick.pixelX = static_cast<float>(column + 1.4);
        pick.pixelY = static_cast<float>(row - 0.7);
        return pick;
    }

    TargetScene scene;
    SceneBoard board;
    SceneSphere sphere;
    TargetSceneScan scan;
    bubbletest::LocatingBubbleHooks hooks;
    bubbletest::ScratchFolder folder;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
    int savedType = bubbleTargetType;
};

} // namespace

TEST_F(BubbleTargetLocation, EachTypeOfTheViewFindsItsKindOfTarget)
{
    const struct {
        const char* what;
        int type;
        bool onSphere;
        double tolerance; // metres from where the kind puts the target
    } cases[] = {
        { "checkerboard (patch locator)", 1, false, 0.004 },
        { "checkerboard of the other polarity", 0, false, 0.004 },
        { "sphere: its centre, not a point on its surface", 2, true, 0.002 },
        { "flat target: on the board's plane", 4, false, 0.003 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scan.targets.clear();
        hooks.types.clear();
        bubbleTargetType = c.type;
        Target pick = pickNear(c.onSphere ? sphere.centre : board.centre, "T1");
        const Target located = view->locateTargetAtPick(pick, 0);
        ASSERT_EQ(hooks.types, std::vector<int> { c.type }) << "the view's own code reaches the location";
        ASSERT_EQ(located.flags & 1, 1);
        EXPECT_EQ(located.targetType, c.type);
        EXPECT_NE(scan.targets.findTarget("T1"), nullptr) << "a named target is kept in the scan";
        const Vector3d p(located.position);
        if (c.type == 4)
            // The centre lies on the ray of the pick, where it meets the board.
            EXPECT_LT(std::fabs(dot(p - board.centre, unit(board.normal))), c.tolerance);
        else
            EXPECT_LT(length(p - (c.onSphere ? sphere.centre : board.centre)), c.tolerance);
    }
}

TEST_F(BubbleTargetLocation, NothingLocatedKeepsNothingAndWithoutTheHookSaysSo)
{
    // A sphere looked for where the distant background is.
    bubbleTargetType = 2;
    Target pick = pickNear(directionOf(1.0, 10.0) * 25.0, "T2");
    EXPECT_EQ(view->locateTargetAtPick(pick, 0).flags & 1, 0);
    EXPECT_EQ(scan.targets.findTarget("T2"), nullptr);

    setBubbleViewerHooks(nullptr);
    bubbleTargetType = 4;
    pick = pickNear(board.centre, "T3");
    EXPECT_EQ(view->locateTargetAtPick(pick, 0).flags & 1, 0);
    EXPECT_EQ(scan.targets.findTarget("T3"), nullptr);
}
