// Walks over node trees and object trees.
#include "model/SceneFixture.h"

#include "model/scenetree/SceneTreeState.h"
#include "scanfiles/XYZimScan.h"

namespace {
// A scan node holding a scan, as scan nodes do while loaded.
class LoadedNode : public RotVkNode {
public:
    // Passes the kind name of a scan node to the base and keeps the scan as a borrowed pointer:
    // the class does not delete it, so tests may pass the address of a local.
    LoadedNode(threeDrawClass_c* view, RotVkNode* parent, ScanObject* scan_)
        : RotVkNode(view, parent, "ImageNode")
        , scan(scan_)
    {
    }
    ScanObject* getImageInterface() const override { return scan; }
    ScanObject* scan;
};

// Counts through the argument and returns the object's type, so one walk checks both that the
// argument is passed on and that the answers are summed.
int countCall(ThreeDEntity* e, int* calls)
{
    ++*calls;
    return e->getObjectType();
}

// Seven objects in all: one under each of two fixed children, a group with three sub-objects under
// the viewpoint, and a plane under its scan node. The expected counts and orders in the tests
// follow from this layout.
class TraversalTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        scene = makeMultiModelScene();
        site = scene->addViewpoint("site1");
        scan = scene->addScanNode(site, "site1\\a.qjc");
        put(scene->fixedChildren[0], new TestEntity(ArUNKNOWN, "in basket"));
        put(scene->fixedChildren[1], new TestEntity(ArUNKNOWN, "on clipboard"));
        // Only the group is in the node's own list. The others hang below it, two levels deep, so
        // a walk over top-level objects sees one object here and an object tree walk sees four.
        group = put(site, new TestEntity(ArCOMPOSITE_GROUP, "group", EntityKindGroup));
        first = group->adopt(new TestEntity(ArPIPE, "first", EntityKindGeometric));
        second = group->adopt(new TestEntity(ArCONE, "second", EntityKindGeometric));
        grandchild = second->adopt(new TestEntity(ArPOINT, "grandchild", EntityKindGeometric));
        put(scan, new TestEntity(ArPLANE, "plane"));
    }
    void TearDown() override
    {
        // Sub-objects belong to whoever deletes the tree.
        delete grandchild;
        delete first;
        delete second;
        // Resetting the scene destroys the nodes and with them the objects in their lists, which
        // is why group and plane are not deleted above.
        scene.reset();
        ModelTest::TearDown();
    }
    TestEntity* put(RotVkNode* node, TestEntity* e)
    {
        // Appending keeps the order of the put calls, and the expected visiting orders depend on
        // it.
        node->getObjectList().addTail(e);
        return e;
    }

    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;
    RotVkNode* scan = nullptr;
    TestEntity* group = nullptr;
    TestEntity* first = nullptr;
    TestEntity* second = nullptr;
    TestEntity* grandchild = nullptr;
};
} // namespace

TEST_F(TraversalTest, NodeWalksSkipTheFixedChildren)
{
    std::vector<std::string> seen;
    // The trailing 1 makes the walk go down into child nodes; with 0 it stays at the node it is
    // called on.
    scene->world->traverseTreeSum(
        [&seen](ThreeDEntity* e) {
            seen.push_back(e->getName());
            return 0;
        },
        1);
    EXPECT_EQ(seen, (std::vector<std::string> { "group", "plane" })); // top-level objects only

    EXPECT_EQ(scene->world->traverseTreeWithArg(&ThreeDEntity::setDisplayListDirty, 0, 1), 0);
    EXPECT_EQ(group->isDisplayListDirty(), 0);
    // The object in the first fixed child still has its mark at 1, so the walk that cleared the
    // group's mark did not come here.
    EXPECT_EQ(scene->fixedChildren[0]->getObjectList().head->item->isDisplayListDirty(), 1);
    EXPECT_EQ(scene->world->traverseTreeWithArg(&ThreeDEntity::setDisplayListDirty, 1, 0), 0); // not recursive

    scene->world->traverseTree(&ThreeDEntity::hide, 1);
    EXPECT_FALSE(group->isVisible());
    EXPECT_TRUE(first->isVisible()); // sub-objects are not visited
    EXPECT_TRUE(scene->fixedChildren[1]->getObjectList().head->item->isVisible());

    EXPECT_EQ(scene->world->traverseTreeWithTwoArgs(&ThreeDEntity::pairTestAsInt, nullptr, 0, 1), 0);

    std::vector<RotVkNode*> nodes;
    scene->world->applyToTree([&nodes](RotVkNode* n) { nodes.push_back(n); }, 1);
    // A node comes before its children, and children come in tree order. The two fixed children
    // are missing.
    EXPECT_EQ(nodes, (std::vector<RotVkNode*> { scene->world.get(), scene->viewpoints[0], site, scan }));
    nodes.clear();
    // The skip holds for the starting node too: called on a fixed child directly, the walk does
    // not even visit that child.
    scene->fixedChildren[0]->applyToTree([&nodes](RotVkNode* n) { nodes.push_back(n); }, 1);
    EXPECT_TRUE(nodes.empty());
}

TEST_F(TraversalTest, CountsAndStateBitsReachEverything)
{
    // Counting and state bits do not skip the fixed children.
    EXPECT_EQ(scene->world->countObjects(), 7);
    // Four objects in the group's tree and one plane.
    EXPECT_EQ(site->countObjects(), 5); // with its scan node's plane
    EXPECT_EQ(RotVkNode::countObjectTree(group), 4);
    EXPECT_EQ(RotVkNode::countObjectTree(nullptr), 0);

    // 0x5 has bits 0x1 and 0x4 set. Clearing 0x4 must leave 0x1, which shows that the other bits
    // are untouched; the object in the fixed child has only 0x4 and ends at 0.
    grandchild->setStateFlags(0x5);
    group->setStateFlags(0x5);
    scene->fixedChildren[0]->getObjectList().head->item->setStateFlags(0x4);
    scene->world->clearObjectsStateFlags(0x4);
    EXPECT_EQ(grandchild->getViewMask(), 0x1);
    EXPECT_EQ(group->getViewMask(), 0x1);
    EXPECT_EQ(scene->fixedChildren[0]->getObjectList().head->item->getViewMask(), 0);
}

TEST_F(TraversalTest, ObjectTreeWalksArePreOrder)
{
    std::vector<std::string> order;
    const int sum = RotVkNode::traverseObjectTreeSum(group, [&order](ThreeDEntity* e) {
        order.push_back(e->getName());
        return e->getObjectType();
    });
    EXPECT_EQ(order, (std::vector<std::string> { "group", "first", "second", "grandchild" }));
    // Each of the four objects adds its type once, so a skipped or repeated visit would normally
    // change the sum.
    EXPECT_EQ(sum, ArCOMPOSITE_GROUP + ArPIPE + ArCONE + ArPOINT);

    int calls = 0;
    EXPECT_EQ(RotVkNode::traverseObjectTreeWithArg(group, countCall, &calls), sum);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(RotVkNode::traverseObjectTreeSum(nullptr, [](ThreeDEntity*) { return 1; }), 0);

    // Until stops at the first non-zero answer and gives it.
    calls = 0;
    const int found = RotVkNode::traverseObjectTreeUntil(group, [&calls](ThreeDEntity* e) {
        ++calls;
        return e->getObjectType() == ArCONE ? 99 : 0;
    });
    EXPECT_EQ(found, 99);
    // The group and first answer 0 and second answers 99, so the walk ends after three calls and
    // the grandchild is not reached.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(RotVkNode::traverseObjectTreeUntil(group, [](ThreeDEntity*) { return 0; }), 0);

    // Any visits every object and ors the answers.
    calls = 0;
    EXPECT_EQ(RotVkNode::traverseObjectTreeAny(group,
                  [&calls, this](ThreeDEntity* e) {
                      ++calls;
                      return e == first ? 1 : 0;
                  }),
        1);
    // Although the second call already answers 1, the walk goes on. Callbacks with side effects
    // can rely on reaching all four objects.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(RotVkNode::traverseObjectTreeAny(nullptr, [](ThreeDEntity*) { return 1; }), 0);
}

TEST_F(TraversalTest, AWalkSurvivesUnlinkingTheVisitedObject)
{
    std::vector<std::string> order;
    RotVkNode::traverseObjectTreeSum(group, [&](ThreeDEntity* e) {
        order.push_back(e->getName());
        // The object is taken out of the list that is being walked. To reach second afterwards,
        // the walk cannot depend on the removed entry's link once the callback has returned.
        if (e == first)
            group->getChildList().removeItem(first);
        return 0;
    });
    EXPECT_EQ(order, (std::vector<std::string> { "group", "first", "second", "grandchild" }));
    // Only the link is gone. The object itself still exists, and TearDown deletes it.
    EXPECT_EQ(group->getChildList().count, 1);
}

TEST_F(TraversalTest, PlainWalkKeepsDepthAndGroupForEndTraversal)
{
    // The depths checked below are counted from this shared variable, so it has to start at 0
    // whatever ran before.
    traverseDepth = 0;
    int visited = 0;
    // The callback captures nothing, and a static local can be used without a capture. It is
    // pointed at this run's counter before the walk.
    static int* counter;
    counter = &visited;
    EXPECT_EQ(RotVkNode::traverseObjectTree(group, [](ThreeDEntity*) { ++*counter; }), 0);
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(group->endDepth, 1);
    EXPECT_EQ(second->endDepth, 2);
    EXPECT_EQ(grandchild->endDepth, 3);
    // Set to the object being visited when it is a geometric one.
    EXPECT_EQ(grandchild->endGroup, grandchild);
    // Each step down was matched by a step up. A leftover depth would shift the numbers of the
    // next walk.
    EXPECT_EQ(traverseDepth, 0);

    // An impossible depth, so that the 3 expected next must come from the relinking and not from
    // the walk above.
    grandchild->endDepth = -1;
    site->relinkObjectsRecursive();
    EXPECT_EQ(grandchild->endDepth, 3);
    scene->world->relinkObjectsRecursive(); // reaches every node
    EXPECT_EQ(RotVkNode::traverseObjectTree(nullptr, nullptr), 0);

    // traverseAllObjects: children first, then this node one level deeper.
    std::vector<std::string> order;
    traverseAllObjects(
        scene->world.get(),
        [](ThreeDEntity* e, std::vector<std::string>* names) {
            names->push_back(e->getName());
            return traverseDepth;
        },
        &order);
    // This walk includes the fixed children. The scan node's plane comes before the group because
    // the viewpoint handles its child nodes before its own objects; inside the group the order is
    // parent first.
    EXPECT_EQ(order,
        (std::vector<std::string> { "in basket", "on clipboard", "plane", "group", "first", "second", "grandchild" }));
}

TEST_F(TraversalTest, CopyObjectListAppendsOrClones)
{
    List<ThreeDEntity> copies;
    // Without cloning the new list holds the same pointer as the viewpoint's list. The group still
    // belongs to its node and must not be deleted through copies.
    copyObjectList(copies, site->getObjectList(), scan, false, 0);
    EXPECT_EQ(copies.count, 1);
    EXPECT_EQ(copies.head->item, group);
    copies.clear();

    // Cloning into the source itself copies each object once.
    copyObjectList(scan->getObjectList(), scan->getObjectList(), scan, true, 0);
    ASSERT_EQ(scan->getObjectList().count, 2);
    ThreeDEntity* copy = scan->getObjectList().tail->item;
    EXPECT_STREQ(copy->getName(), "plane");
    EXPECT_NE(copy, scan->getObjectList().head->item);
}

TEST_F(TraversalTest, ScansHeldByNodes)
{
    XYZimScan xyzim;
    XYZimScan scanner;
    // A scan from a scanner file is left out by collectVisibleScans, though its node is visible
    // and still counts as a sibling.
    scanner.setSourceKind(ScanImage::SourceScannerFile);
    auto* withImage = new LoadedNode(asView(scene->view), site, &xyzim);
    auto* withScannerFile = new LoadedNode(asView(scene->view), site, &scanner);
    auto* hidden = new LoadedNode(asView(scene->view), site, &xyzim);
    hidden->setVisibility(false);
    new LoadedNode(asView(scene->view), scene->fixedChildren[1], &xyzim); // skipped

    // The node asked is not in its own answer. Hidden nodes are listed too, in child order, and
    // the world has no parent and so no siblings.
    EXPECT_EQ(scan->siblingScanNodes(), (std::vector<RotVkNode*> { withImage, withScannerFile, hidden }));
    EXPECT_TRUE(scene->world->siblingScanNodes().empty());

    int count = 0;
    // With null for the lists only the count is made. Of the four loaded nodes one remains: the
    // others drop out for their source kind, for being hidden and for lying under a fixed child.
    EXPECT_EQ(scene->world->collectVisibleScans(count, 0, nullptr, nullptr, nullptr, 1), 1);
    std::vector<ScanObject*> scans;
    std::vector<std::array<double, 16>> matrices;
    std::vector<RotVkNode*> nodes;
    // Only the viewpoint is moved, not the scan node, so the 4 and 6 found in the matrix's last
    // row show that the pose of an ancestor is included.
    site->setRT(0, 0, 0, 4, 5, 6);
    site->rebuildMatrices();
    // count is passed by reference, so it is set back to keep the earlier result out of this call.
    count = 0;
    scene->world->collectVisibleScans(count, 0, &scans, &matrices, &nodes, 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(scans, std::vector<ScanObject*> { &xyzim });
    EXPECT_EQ(nodes, std::vector<RotVkNode*> { withImage });
    EXPECT_DOUBLE_EQ(matrices[0][12], 4);
    EXPECT_DOUBLE_EQ(matrices[0][14], 6);
    count = 0;
    EXPECT_EQ(scene->world->collectVisibleScans(count, 0, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(TraversalTest, RefreshingItemsVisitsEveryTopLevelObject)
{
    // Records its update calls in order, so the test sees that each object is refreshed exactly
    // once, connection before reference.
    struct StatusEntity : TestEntity {
        using TestEntity::TestEntity;
        void updateConnectionStatus() override { calls.push_back("connection"); }
        void updateReferenceStatus() override { calls.push_back("reference"); }
        std::vector<std::string> calls;
    };
    auto* inBasket = new StatusEntity(ArPIPE, "p");
    // One object goes under a fixed child and one under a scan node: this refresh does not skip
    // the fixed children as the node walks do.
    put(scene->fixedChildren[0], inBasket);
    auto* inScan = new StatusEntity(ArPIPE, "q");
    put(scan, inScan);
    scene->world->refreshAllObjectItems();
    EXPECT_EQ(inBasket->calls, (std::vector<std::string> { "connection", "reference" }));
    EXPECT_EQ(inScan->calls, (std::vector<std::string> { "connection", "reference" }));
}
