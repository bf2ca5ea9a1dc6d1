// The model entity base: items, visibility, names, copies, branches and what
// an entity tells the windows.
#include "model/SceneFixture.h"

#include <cstdint>

namespace {
// Records what entities ask of their host node.
class RecordingNode : public RotVkNode {
public:
    using RotVkNode::RotVkNode;
    // Stands in for the node's own handling: the request is only noted, the base method is not
    // called, and the answer true tells the caller that it succeeded.
    bool setTargetUsed(const std::string& name, bool used) override
    {
        targetUses.push_back(name + (used ? " used" : " unused"));
        return true;
    }
    // Kept in call order, so a test can compare the whole list and also catch a request too many.
    std::vector<std::string> targetUses;
};

class ThreeDEntityTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        scene = makeMultiModelScene();
        site = scene->addViewpoint("site1");
    }
    void TearDown() override
    {
        // Released here because a member of this class would otherwise live until the fixture
        // object is destroyed, which is after ModelTest::TearDown has run.
        scene.reset();
        ModelTest::TearDown();
    }
    // A top-level object of the site, registered as the commands do.
    TestEntity* addTop(TestEntity* e)
    {
        // Both steps are needed: addObject alone does not put the entity in the object list, as
        // the counts checked in the clone tests show. Afterwards the entity has its item in the
        // browser.
        site->addObject(e);
        site->getObjectList().addTail(e);
        return e;
    }

    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;
};
} // namespace

TEST_F(ThreeDEntityTest, NewEntity)
{
    TestEntity a;
    TestEntity b;
    EXPECT_EQ(a.getEntityKind(), EntityKindPlain);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(a.getHostNode(), nullptr);
    EXPECT_EQ(a.getListItem(), nullptr);
    EXPECT_EQ(a.getName(), nullptr);
    EXPECT_TRUE(a.isVisible());
    EXPECT_EQ(a.isErased(), 0);
    EXPECT_EQ(a.getDisplayList(), 0);
    EXPECT_EQ(a.isDisplayListDirty(), 1);
    EXPECT_EQ(a.getViewMask(), 0);
    const float* colour = a.getColour();
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.5f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    // The diagonal of a 4 by 4 matrix lies at indexes 0, 5, 10 and 15, the multiples of 5, so this
    // expects the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.getLocalTransform()[i], i % 5 == 0 ? 1.0 : 0.0);
    EXPECT_NE(a.getSerial(), b.getSerial());
    EXPECT_NE(entityTraceCallback, nullptr);
    // The flag was 1 a few lines up, so the 0 answered here is the state just set and not the
    // previous one.
    EXPECT_EQ(a.setDisplayListDirty(0), 0);
}

TEST_F(ThreeDEntityTest, ItemsAreMadeOnceUnderTheirParentsItemInOrder)
{
    TestEntity* parent = addTop(new TestEntity(ArCOMPOSITE_GROUP, "group", EntityKindGroup));
    const long parentItem = FakeWindowHooks::itemNumber(parent->getListItem());
    ASSERT_NE(parentItem, 0);
    EXPECT_EQ(windowHooks.items[parentItem].parent, 0); // in the layer's list
    // A 0 means that no item was made by this call, not that the entity has none; the count below
    // stays at 1.
    EXPECT_EQ(parent->idItemCommon(site), 0); // it has one already
    EXPECT_EQ(windowHooks.items.size(), 1u);

    // The children are adopted before they get a host node, because setHostNode makes their items
    // and these must go under the parent's item.
    TestEntity* c1 = parent->adopt(new TestEntity(ArPIPE, "c1"));
    TestEntity* c2 = parent->adopt(new TestEntity(ArPIPE, "c2"));
    TestEntity* c3 = parent->adopt(new TestEntity(ArPIPE, "c3"));
    for (TestEntity* c : { c1, c2, c3 })
        EXPECT_EQ(c->setHostNode(site), 1);
    const auto& first = windowHooks.items[FakeWindowHooks::itemNumber(c1->getListItem())];
    const auto& third = windowHooks.items[FakeWindowHooks::itemNumber(c3->getListItem())];
    EXPECT_EQ(first.parent, parentItem);
    // A 0 means there is no sibling before it; the third child names the second one's item
    // instead, which keeps the browser in child order.
    EXPECT_EQ(first.after, 0);
    EXPECT_EQ(third.parent, parentItem);
    EXPECT_EQ(third.after, FakeWindowHooks::itemNumber(c2->getListItem()));
    // The icon follows the state: enabled, visible, the group kind.
    const ItemIconState& icon = windowHooks.icons[FakeWindowHooks::itemNumber(c1->getListItem())];
    EXPECT_EQ(icon.enabled, 1);
    EXPECT_EQ(icon.on, 1);
    EXPECT_EQ(icon.misplaced, 0);

    // Deleting the parent's item forgets the items of its sub-tree too (the
    // browser deletes them with it).
    parent->removeListItem();
    // Four items existed but only the parent's is destroyed through the hooks; the children just
    // drop their pointers, so none is deleted twice.
    EXPECT_EQ(windowHooks.destroyed, std::vector<long> { parentItem });
    EXPECT_EQ(c3->getListItem(), nullptr);
    EXPECT_EQ(parent->detachFromBrowser(site), 1); // and back again
    EXPECT_NE(parent->getListItem(), nullptr);
    // A parent does not delete its children, so each one made with new here needs its own delete.
    for (TestEntity* c : { c1, c2, c3 })
        delete c;
}

TEST_F(ThreeDEntityTest, NoItemWithoutNodePanelOrParentItem)
{
    TestEntity lone;
    EXPECT_EQ(lone.idItemCommon(nullptr), 0);
    EXPECT_EQ(lone.getHostNode(), nullptr);

    windowHooks.panelOpen = false;
    // The node is stored before the panel is looked at, so a failed call still changes the entity.
    EXPECT_EQ(lone.idItemCommon(site), 0);
    EXPECT_EQ(lone.getHostNode(), site); // the node is stored all the same
    EXPECT_EQ(lone.getListItem(), nullptr);
    windowHooks.panelOpen = true;

    TestEntity parent(ArCOMPOSITE_GROUP, "group", EntityKindGroup); // has no item
    TestEntity* child = parent.adopt(new TestEntity(ArPIPE, "c"));
    // The panel is open again, so the missing parent item alone stops this; the child is not put
    // at the top of the list instead.
    EXPECT_EQ(child->idItemCommon(site), 0);
    EXPECT_EQ(child->getListItem(), nullptr);
    delete child;

    // With the panel open and a valid node, only the missing hooks can account for the 0 below.
    setModelWindowHooks(nullptr); // no windows at all
    EXPECT_EQ(lone.idItemCommon(site), 0);
}

TEST_F(ThreeDEntityTest, ShowAndHideFollowEnabledAndMisplaced)
{
    TestEntity* e = addTop(new TestEntity(ArPIPE, "p"));
    const long item = FakeWindowHooks::itemNumber(e->getListItem());
    e->hide();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(windowHooks.icons[item].on, 0);
    e->enabled = false;
    // show() leaves a disabled entity hidden without reporting it, so the entity is enabled again
    // before the next call.
    e->show();
    EXPECT_FALSE(e->isVisible()); // a disabled entity stays hidden
    e->enabled = true;
    e->show();
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(windowHooks.icons[item].on, 1);

    // A misplaced entity always shows the same state, whatever its visibility.
    e->setMisplaced(true);
    for (bool visible : { false, true }) {
        // The hide() of the first pass gave an icon with on at 0 earlier in this test; being
        // misplaced overrides that, and also sets groupKind to 1 on a plain pipe.
        visible ? e->show() : e->hide();
        const ItemIconState& icon = windowHooks.icons[item];
        EXPECT_EQ(icon.on, 1);
        EXPECT_EQ(icon.misplaced, 1);
        EXPECT_EQ(icon.groupKind, 1);
    }
}

TEST_F(ThreeDEntityTest, BranchOperations)
{
    // This node takes the place of the site as host, so that what the branch calls ask about
    // targets is recorded.
    auto* node = new RecordingNode(asView(scene->view), site, "ImageNode");
    auto* top = new TestEntity(ArCOMPOSITE_GROUP, "top", EntityKindGroup);
    node->addObject(top);
    node->getObjectList().addTail(top);
    TestEntity* mid = top->adopt(new TestEntity(ArCOMPOSITE_GROUP, "mid", EntityKindGroup));
    TestEntity* leaf = mid->adopt(new TestEntity(ArPIPE, "leaf"));
    // From the top down: an entity whose parent has no item yet would get none itself.
    mid->setHostNode(node);
    leaf->setHostNode(node);

    // Hiding works downwards through mid to the leaf, while showBranch below works upwards from
    // the leaf.
    top->hideBranch();
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(leaf->isVisible());
    leaf->showBranch(); // the leaf and every ancestor
    EXPECT_TRUE(leaf->isVisible());
    EXPECT_TRUE(mid->isVisible());
    EXPECT_TRUE(top->isVisible());

    mid->disableBranch();
    EXPECT_FALSE(mid->isVisible());
    EXPECT_FALSE(leaf->isVisible());
    EXPECT_TRUE(top->isVisible());
    mid->enableBranch();
    EXPECT_TRUE(leaf->isVisible());
    // Disabling and enabling each make one request, for the entity they are called on; the leaf
    // makes none, and neither did hiding or showing the branch.
    EXPECT_EQ(node->targetUses, (std::vector<std::string> { "mid unused", "mid used" }));

    EXPECT_EQ(top->visitTreeWithTwoArgs(nullptr, 0), 1);
    EXPECT_EQ(top->moveTreeToCloudBasket(0), 0);
    EXPECT_EQ(top->moveUnusedTreeToCloudBasket(0), 0);

    EXPECT_TRUE(leaf->isDescendantOf(top));
    EXPECT_FALSE(top->isDescendantOf(leaf));
    // isDescendantOf leaves out the entity itself, while containsEntity counts it in.
    EXPECT_FALSE(leaf->isDescendantOf(leaf));
    EXPECT_TRUE(leaf->containsEntity(leaf));
    EXPECT_TRUE(top->containsEntity(leaf));
    EXPECT_FALSE(leaf->containsEntity(top));
    EXPECT_TRUE(top->isSame(top));

    delete leaf;
    delete mid;
}

TEST_F(ThreeDEntityTest, Tags)
{
    TestEntity e(ArPIPE, "pipe1");
    // The name is set, but only a name that begins with a colon holds a tag. The tag has no
    // storage of its own: setTag rewrites the name with the colon in front.
    EXPECT_EQ(e.getTag(), nullptr);
    e.setName(":T-100");
    EXPECT_STREQ(e.getTag(), "T-100");
    e.setTag("V-7");
    EXPECT_STREQ(e.getName(), ":V-7");
    e.setName(nullptr);
    EXPECT_EQ(e.getTag(), nullptr);

    EXPECT_EQ(e.findByProperty("Service", ""), &e); // every property is empty here
    EXPECT_EQ(e.findByProperty("Service", "steam"), nullptr);
    // A null property name matches nothing, even with the empty value that matched above.
    EXPECT_EQ(e.findByProperty(nullptr, ""), nullptr);
    EXPECT_TRUE(e.getProperties().empty());
}

TEST_F(ThreeDEntityTest, UniqueNamesAmongSiblings)
{
    struct Case {
        std::vector<const char*> siblings;
        const char* name;
        const char* expected;
    };
    // A taken name has the number at its end raised, or gets a 1 if it ends in no digit, until it
    // is free: pipe, pipe1 and pipe2 lead to pipe3. Digits inside a name do not count, leading
    // zeros are lost (007 becomes 8), and a long run of nines gains a digit instead of
    // overflowing. A free or empty name stays as it is.
    const std::vector<Case> cases = {
        { { "pipe" }, "pipe", "pipe1" },
        { { "pipe9" }, "pipe9", "pipe10" },
        { { "a1b" }, "a1b", "a1b1" },
        { { "pipe", "pipe1", "pipe2" }, "pipe", "pipe3" },
        { { "pipe007" }, "pipe007", "pipe8" },
        { { "x99999999999999999999" }, "x99999999999999999999", "x100000000000000000000" },
        { { "pipe1" }, "pipe", "pipe" },
        { {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntity parent(ArCOMPOSITE_GROUP, "group", EntityKindGroup);
        // Declared after the parent, so the siblings are destroyed before it; they are owned here
        // because the parent does not delete them.
        std::vector<std::unique_ptr<TestEntity>> siblings;
        for (const char* s : c.siblings)
            siblings.emplace_back(parent.adopt(new TestEntity(ArPIPE, s)));
        std::string name = c.name;
        parent.makeUniqueEntityName(name, &parent);
        EXPECT_EQ(name, c.expected);
    }

    // Without a parent the host node's top-level objects are the siblings.
    TestEntity* pipe = addTop(new TestEntity(ArPIPE, "pipe"));
    std::string name = "pipe";
    // The entity is itself in the list that is searched, so its own name counts as taken and pipe
    // becomes pipe1.
    pipe->makeUniqueEntityName(name, nullptr);
    EXPECT_EQ(name, "pipe1");
}

TEST_F(ThreeDEntityTest, MultipleCloneOfOneAndNone)
{
    TestEntity* original = addTop(new TestEntity(ArPIPE, "pipe"));
    addTop(new TestEntity(ArPIPE, "pipe1"));
    CloneRequest request;
    request.basePoint = Vector3d(1, 0, 0);
    request.direction = Vector3d(0, 0, 1);
    request.spacing = 2.5;
    request.node = site;
    request.count = 1;
    const int redraws = scene->view.redraws;
    EXPECT_EQ(original->multipleClone(request), 42);
    ASSERT_EQ(site->getObjectList().count, 3); // no group for one copy
    auto* copy = static_cast<TestEntity*>(site->getObjectList().tail->item);
    EXPECT_STREQ(copy->getName(), "pipe2"); // "pipe1" was taken
    // The base point plus one spacing along the direction: (1, 0, 0) + 2.5 * (0, 0, 1) = (1, 0,
    // 2.5).
    expectNear(copy->movedBy, Vector3d(1, 0, 2.5), 0);
    EXPECT_EQ(copy->getHostNode(), site);
    EXPECT_EQ(scene->view.redraws, redraws + 1);

    request.count = 0;
    // The answer is the same 42 for no copies, so it does not tell whether anything was added; the
    // list count does.
    EXPECT_EQ(original->multipleClone(request), 42);
    EXPECT_EQ(site->getObjectList().count, 3);

    request.count = 1;
    request.node = nullptr; // and no parent: nowhere to put a copy
    // The original still has the site as its host node, but that is not used when the request
    // names no node.
    EXPECT_EQ(original->multipleClone(request), 0);
    EXPECT_EQ(site->getObjectList().count, 3);
}

TEST_F(ThreeDEntityTest, MultipleCloneGathersSeveralCopiesInAGroup)
{
    TestEntity* original = addTop(new TestEntity(ArPIPE, "pipe"));
    CloneRequest request;
    // No base point is set, and the moves expected below, (1, 0, 0) to (3, 0, 0), rely on its
    // being zero by default.
    request.direction = Vector3d(1, 0, 0);
    request.spacing = 1.0;
    request.node = site;
    request.count = 3;

    EXPECT_EQ(original->multipleClone(request), 42);
    // The original and the new group; the three copies hang under the group and are not in the
    // node's list.
    ASSERT_EQ(site->getObjectList().count, 2);
    ThreeDEntity* group = site->getObjectList().tail->item;
    EXPECT_EQ(group->getEntityKind(), EntityKindGroup);
    EXPECT_EQ(group->getName(), nullptr); // groups keep no name
    ASSERT_EQ(group->getChildList().count, 3);
    int i = 1;
    for (ListNode<ThreeDEntity>* n = group->getChildList().head; n; n = n->next, ++i) {
        auto* copy = static_cast<TestEntity*>(n->item);
        // The first copy is already pipe1: the original's name is avoided although the original is
        // not in the group.
        EXPECT_EQ(copy->getName(), "pipe" + std::to_string(i));
        expectNear(copy->movedBy, Vector3d(i, 0, 0), 0);
        EXPECT_EQ(copy->getHostNode(), site);
        EXPECT_EQ(copy->getParent(), group);
    }
    EXPECT_EQ(group->getHostNode(), site);
}

TEST_F(ThreeDEntityTest, HighlightCurrentObjectAndInfoRows)
{
    TestEntity* e = addTop(new TestEntity(ArPIPE, "p"));
    e->hiLiteIn3Draw(true);
    EXPECT_EQ(scene->view.calls, (std::vector<std::string> { "drawHiLite", "drawFrontBuffer" }));
    EXPECT_EQ(e->hiLite(), 1);
    EXPECT_EQ(windowHooks.infoRows, "Object Info,130,Not implemented");

    e->setCurrentEntity(false);
    // The argument works in reverse of what one may expect: false makes the entity current, true
    // clears it.
    EXPECT_EQ(windowHooks.current, e);
    e->setCurrentEntity(true);
    EXPECT_EQ(windowHooks.current, nullptr);

    // Without a view: nothing is drawn or made current.
    TestEntity lone(ArPIPE, "lone");
    // The rows written for the first entity are still there and would hide whether this one writes
    // any.
    windowHooks.infoRows.clear();
    lone.hiLiteIn3Draw(true);
    EXPECT_EQ(lone.hiLite(), 0);
    EXPECT_TRUE(windowHooks.infoRows.empty());
    windowHooks.calls.clear();
    lone.setCurrentEntity(false);
    EXPECT_TRUE(windowHooks.calls.empty());
}

TEST_F(ThreeDEntityTest, CurrentStandards)
{
    TestEntity* group = addTop(new TestEntity(ArCOMPOSITE_GROUP, "g", EntityKindGroup));
    TestEntity* other = addTop(new TestEntity(ArCOMPOSITE_GROUP, "h", EntityKindGroup));
    scene->view.standards[0] = group; // TestEntity answers group kind 0
    EXPECT_EQ(group->isCurrentStandard(), 1);
    // Both groups are of the same kind, so it is the pointer held in the view that decides.
    EXPECT_EQ(other->isCurrentStandard(), 0);
    EXPECT_TRUE(isStandardOfView(site, group));
    EXPECT_FALSE(isStandardOfView(site, other));
    EXPECT_FALSE(isStandardOfView(nullptr, group));
    EXPECT_FALSE(isStandardOfView(site, nullptr));
    // Taken out again so that the view keeps no pointer to the group while the scene is torn down.
    scene->view.standards[0] = nullptr;
}

TEST_F(ThreeDEntityTest, StatusAndFreeFormsSafeOnNull)
{
    TestEntity pipe(ArPIPE, "p");
    TestEntity point(ArPOINT, "q");
    pipe.setStatusBits(ThreeDEntity::StatusConnected | ThreeDEntity::StatusThird);
    point.setStatusBits(ThreeDEntity::StatusConnected | ThreeDEntity::StatusReference);
    EXPECT_TRUE(isConnectedOf(&pipe));
    EXPECT_FALSE(isConnectedOf(&point)); // points are never connected
    EXPECT_TRUE(statusBit3Of(&pipe));
    EXPECT_TRUE(isReferenceObjectOf(&point));
    EXPECT_FALSE(statusQueryOf(&pipe));

    // Null answers -1, which keeps it apart from the 0 of an existing entity.
    EXPECT_EQ(menuCodeOf(nullptr), -1);
    EXPECT_EQ(menuCodeOf(&pipe), 0);
    EXPECT_FALSE(isConnectedOf(nullptr));
    EXPECT_FALSE(statusBit3Of(nullptr));
    EXPECT_FALSE(isReferenceObjectOf(nullptr));
    EXPECT_FALSE(statusQueryOf(nullptr));
    // These three answer nothing that could be checked; the test passes if they return.
    hiLiteEntity(nullptr, true);
    setCurrentEntityOf(nullptr, false);
    itemOpenedOf(nullptr);
    EXPECT_EQ(newDisplayListId(), 0);
}

TEST_F(ThreeDEntityTest, DestroyingClosesThePlacementDialogAndFreesTheChildren)
{
    auto* parent = addTop(new TestEntity(ArCOMPOSITE_GROUP, "g", EntityKindGroup));
    TestEntity* child = parent->adopt(new TestEntity(ArPIPE, "c"));
    child->setHostNode(site);
    // Read before the delete, since the entity cannot be asked for its item afterwards.
    const long parentItem = FakeWindowHooks::itemNumber(parent->getListItem());
    windowHooks.placed = parent;
    windowHooks.hideResult = 3; // logged; destruction goes on
    delete parent;
    EXPECT_EQ(windowHooks.calls, (std::vector<std::string> { "clearObjectPlacement", "hideObjectPlacement" }));
    // Reached in spite of the failing hide result; the child's item is not destroyed separately,
    // as it goes with the parent's.
    EXPECT_EQ(windowHooks.destroyed, std::vector<long> { parentItem });
    // The child lives on, without a parent or an item.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getListItem(), nullptr);
    // The destructor also takes the entity out of its host node's list, so no dangling pointer
    // stays there.
    EXPECT_EQ(site->getObjectList().count, 0);
    delete child;
}
