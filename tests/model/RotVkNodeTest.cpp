// Scene-tree nodes: levels and start values, what a node tells the view and
// the windows when it goes, and the viewpoints of both view kinds.
#include "model/SceneFixture.h"

#include "model/scenetree/SceneTreeState.h"

#include <cstdint>

namespace {
EntityListViewItem* fakeItem(long n) { return reinterpret_cast<EntityListViewItem*>(std::uintptr_t(n)); }

bool isIdentity(const double* m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0 : 0.0))
            return false;
    return true;
}
} // namespace

using RotVkNodeTest = ModelTest;

TEST_F(RotVkNodeTest, LevelsAndStartValues)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    RotVkNode* scan = scene->addScanNode(viewpoint, "site1\\a.qjc");
    EXPECT_EQ(scene->world->getLevel(), 0);
    EXPECT_EQ(viewpoint->getLevel(), 1);
    EXPECT_EQ(scan->getLevel(), 2);
    EXPECT_STREQ(scan->getKindName(), "ImageNode");
    EXPECT_STREQ(scan->getSecondName(), "ImageNode");
    EXPECT_EQ(scene->world->getPopUpMenuCode(), 6);
    EXPECT_EQ(viewpoint->getPopUpMenuCode(), 7);
    EXPECT_EQ(scan->getParentNode(), viewpoint);
    EXPECT_EQ(scan->getView(), asView(scene->view));

    EXPECT_TRUE(isIdentity(scan->getRotationMatrix()));
    EXPECT_TRUE(isIdentity(scan->getTranslationMatrix()));
    expectNear(scan->getRotation(), Vector3d(), 0);
    expectNear(scan->getTranslation(), Vector3d(), 0);
    EXPECT_TRUE(scan->getVisibility());
    EXPECT_EQ(scan->getDynamicPlacement(), 1);
    EXPECT_EQ(scan->getSkipTraversal(), 0);
    EXPECT_EQ(scan->getObjectList().count, 0);
    EXPECT_EQ(scan->getTreeObject(), nullptr);
    EXPECT_TRUE(scan->setTargetUsed("T1", false));
    EXPECT_NE(rotVkMsg, nullptr); // a console message function until start-up installs one
}

TEST_F(RotVkNodeTest, ActiveNodeThroughTheView)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    EXPECT_EQ(viewpoint->isCurrentNode(), 0);
    viewpoint->makeCurrent();
    EXPECT_EQ(scene->view.activeNode, viewpoint);
    EXPECT_EQ(viewpoint->getCurrentNode(), viewpoint);
    EXPECT_EQ(viewpoint->isCurrentNode(), 1);
    viewpoint->redrawView();
    EXPECT_EQ(scene->view.redraws, 1);

    // A tree without a view: no active node, nothing to redraw.
    RotVkNode lone(nullptr, nullptr, "baseNode");
    lone.makeCurrent();
    lone.redrawView();
    EXPECT_EQ(lone.getCurrentNode(), nullptr);
}

TEST_F(RotVkNodeTest, DestroyingANodeLeavesNothingPointingAtIt)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    RotVkNode* scan = scene->addScanNode(viewpoint, "site1\\a.qjc");
    scan->setTreeObject(fakeItem(77));
    viewpoint->setTreeObject(fakeItem(76));
    auto* object = new TestEntity(ArPIPE, "pipe0");
    viewpoint->getObjectList().addTail(object);
    viewpoint->addObject(object);

    scene->view.activeNode = viewpoint;
    nodeClipboard().nodes = { viewpoint, scene->viewpoints[0] };
    multiNodeSelection() = { viewpoint };
    windowHooks.placedNode = viewpoint;
    windowHooks.clearResult = 1; // failures are logged and the node still goes

    const auto before = scene->world->getUndoHistory().getObjects().count;
    EXPECT_EQ(before, 1);
    delete viewpoint;
    scene->viewpoints.pop_back();

    EXPECT_EQ(scene->view.activeNode, nullptr);
    EXPECT_EQ(nodeClipboard().nodes, std::vector<RotVkNode*>({ scene->viewpoints[0] }));
    EXPECT_TRUE(multiNodeSelection().empty());
    EXPECT_EQ(windowHooks.calls,
        (std::vector<std::string> { "clearViewpointPlacement", "hideViewpointPlacement", "registrationForgetNode",
            "removeNodeLayer" }));
    // The node's own item is deleted; its scan node forgets its item, which
    // the browser deleted with the parent.
    EXPECT_EQ(windowHooks.destroyed.back(), 76);
    EXPECT_EQ(scan->getTreeObject(), nullptr);
    // Its objects are destroyed and leave the undo history.
    EXPECT_EQ(scene->world->getUndoHistory().getObjects().count, 0);
    // Children are not destroyed by the destructor; they lose their parent.
    EXPECT_EQ(scan->getParentNode(), nullptr);
    delete scan;
}

TEST_F(RotVkNodeTest, ClearNodeDestroysChildrenAndGrandchildren)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    RotVkNode* scan = scene->addScanNode(viewpoint, "site1\\a.qjc");
    scan->clearNode(); // a scan node has nothing to clear
    EXPECT_EQ(viewpoint->getNumChildren(), 1);
    viewpoint->clearNode();
    EXPECT_EQ(viewpoint->getNumChildren(), 0);
    scene->addScanNode(viewpoint, "site1\\b.qjc");
    scene->addScanNode(scene->fixedChildren[1], "site9\\cut.qjc");
    scene->world->clearNode();
    EXPECT_EQ(scene->world->getNumChildren(), 0);
}

TEST_F(RotVkNodeTest, ViewpointsOfBothViewKinds)
{
    auto multi = makeMultiModelScene();
    RotVkNode* site1 = multi->addViewpoint("site1");
    RotVkNode* site2 = multi->addViewpoint("site2");
    RotVkNode* survey = multi->viewpoints[0];
    EXPECT_EQ(multi->world->getViewpoints(ViewpointSet::All), (std::vector<RotVkNode*> { survey, site1, site2 }));
    EXPECT_EQ(multi->world->getViewpoints(ViewpointSet::Scan), (std::vector<RotVkNode*> { site1, site2 }));
    EXPECT_EQ(multi->world->countViewpoints(ViewpointSet::All), 3);
    EXPECT_EQ(multi->world->countViewpoints(ViewpointSet::Scan), 2);

    // A single-scan view has one fixed child, and its one viewpoint holds
    // the scan: at child 1, where loops that start at child 2 or 3 miss it.
    auto single = makeSingleScanScene();
    RotVkNode* own = single->viewpoints[0];
    EXPECT_EQ(single->world->getChildNode(1), own);
    EXPECT_EQ(single->world->getViewpoints(ViewpointSet::All), std::vector<RotVkNode*> { own });
    EXPECT_EQ(single->world->getViewpoints(ViewpointSet::Scan), std::vector<RotVkNode*> { own });
    EXPECT_EQ(single->world->countViewpoints(ViewpointSet::Scan), 1);

    // Only a world view has viewpoints.
    EXPECT_TRUE(own->getViewpoints().empty());
    EXPECT_EQ(own->countViewpoints(), 0);
}

TEST_F(RotVkNodeTest, WorldViewComesFromTheViewOrTheTree)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    EXPECT_EQ(viewpoint->getWorldView(), scene->world.get());

    // Without a view the root of the tree is its world view.
    RotVkNode world(nullptr, nullptr, "baseNode");
    auto* lone = new RotVkNode(nullptr, &world, "ViewNode");
    auto* scan = new RotVkNode(nullptr, lone, "ImageNode");
    EXPECT_EQ(scan->getWorldView(), &world);
    world.clearNode();

    // A node cut loose from its tree has none.
    RotVkNode orphanParent(nullptr, nullptr, "baseNode");
    RotVkNode cut(nullptr, &orphanParent, "ViewNode");
    cut.removeParent(&orphanParent);
    EXPECT_EQ(cut.getWorldView(), nullptr);
}
