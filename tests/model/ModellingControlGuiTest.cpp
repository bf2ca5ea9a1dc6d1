// The Modelling Control mirrors a multi-model scene tree in its panel, keeps
// its layers in step as nodes move, rename and go, and moves or copies
// objects between layers under the drop rules.
#include "model/SceneFixture.h"
#include "services/BoxAnswerer.h"

#include "model/entities/GenericListView.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/SceneTreeState.h"
#include "targets/Target.h"
#include "services/BackingFrame.h"

#include <QComboBox>
#include <QSplitter>
#include <QTabWidget>

#include <memory>

namespace {
// The box's own order is kept, so comparing with a literal list checks each entry's position as
// well as its text.
std::vector<std::string> comboTexts(const QComboBox* box)
{
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i)
        texts.push_back(box->itemText(i).toStdString());
    return texts;
}

// The pipe goes into the node's object list and is also passed to addObject; the group made by
// hand in the ctrl-drag test gets the same two calls. No tree item is made here, so a pipe added
// after SetUp needs a reparent call before listOf can find it.
PipeObject* addPipe(RotVkNode* node, const char* name)
{
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1);
    pipe->setName(name);
    node->getObjectList().addTail(pipe);
    node->addObject(pipe);
    return pipe;
}

// Null stands both for an object without an item and for an item that is in no tree, so comparing
// with a layer's list fails cleanly in either case.
const QTreeWidget* listOf(const ThreeDEntity* e) { return e->getListItem() ? e->getListItem()->treeWidget() : nullptr; }

// The scene tree's questions and messages: each text is recorded and
// answered from the queue (1 when it is empty).
struct Answers {
    // Static, because the message hook is a plain function without a context pointer. The contents
    // therefore outlive a test, and a test that checks them clears them first.
    static std::vector<std::string> asked;
    static std::vector<int> queue;
    // Replies are used up from the front. With the queue { 0 } the first question is answered 0
    // and every later one 1, so a test lists only the replies up to the last one that must differ
    // from 1.
    static int answer(const char* text, int)
    {
        asked.emplace_back(text);
        if (queue.empty())
            return 1;
        const int a = queue.front();
        queue.erase(queue.begin());
        return a;
    }
};
std::vector<std::string> Answers::asked;
std::vector<int> Answers::queue;

// The rename dialog: answers the names of the queue in turn, then cancels.
struct RenameAnswers {
    static std::vector<std::string> names;
    // Returns 0 with the next name filled in, or -1 with the name left as it was once the queue is
    // empty. A test gets a cancelled dialog simply by asking once more than it has queued names.
    static int prompt(std::string& name, const char*, const char*)
    {
        if (names.empty())
            return -1;
        name = names.front();
        names.erase(names.begin());
        return 0;
    }
};
std::vector<std::string> RenameAnswers::names;

// The Modelling Control's hooks with a Viewpoint Registration window that
// records what it was shown.
class RegistrationWindowHooks : public ModellingControlHooks {
public:
    int showViewpointRegistration(RotVkNode& node, const std::string& modelName, int borderColour) override
    {
        // The three values are joined with bars, so one string comparison covers the whole call:
        // "plantB||0" is node plantB, an empty model name and border colour 0.
        shown.push_back(node.getNameString() + "|" + modelName + "|" + std::to_string(borderColour));
        return 0;
    }
    std::vector<std::string> shown;
};
} // namespace

// Fixture with a world view of five children, in this order: cloudbasket, clipboard, Survey, site1
// and site2. Each site has one scan node. The counts and child indices in the tests below all
// start from this tree.
class ModellingControlGuiTest : public ::testing::Test {
protected:
    // The hooks go in before the scene is built, and the pipes are added before the panel exists.
    // The rebuild and reparent calls at the end then bring the finished tree into the panel. scan2
    // is left without objects because the mirror test needs one scan node that gets no layer.
    void SetUp() override
    {
        setSceneViewLayer(&viewHooks);
        ModellingControlHooks& hooks = installModellingControlHooks();
        setBrowserEntryHooks(&hooks);
        scene = makeMultiModelScene();
        world = scene->world.get();
        survey = scene->viewpoints[0];
        site1 = scene->addViewpoint("site1");
        site2 = scene->addViewpoint("site2");
        scan1 = scene->addScanNode(site1, "scan1.qjc");
        scan2 = scene->addScanNode(site2, "scan2.qjc");
        pipe = addPipe(scan1, "P1");
        worldPipe = addPipe(world, "W1");
        control = std::make_unique<ModellingControl>(1, asView(scene->view));
        // A fatal failure here leaves SetUp early, and the framework then skips the test body, so
        // no test runs with a null panel. TearDown still runs.
        ASSERT_EQ(createModellingControlPanel(control.get(), "plant", 2), 0);
        panel = control->getPanel();
        world->rebuildModCntrl();
        world->reparentAllObjects();
    }

    // Order matters: the clipboard drops its node pointers while the nodes exist, the control goes
    // before the scene whose view it was built on, and the hooks are cleared last, so they are
    // still in place while both are destroyed.
    void TearDown() override
    {
        nodeClipboard() = NodeClipboard();
        // The message and rename functions are global and would otherwise carry over into the next
        // test.
        rotVkSetMsgFunction(rotVkConsoleMessage);
        setRenamePromptFunction(nullptr);
        control.reset();
        scene.reset();
        setBrowserEntryHooks(nullptr);
        setModelWindowHooks(nullptr);
        setSceneViewLayer(nullptr);
    }

    // Null when the node has no layer or its layer hangs under no viewpoint layer. For a scan node
    // the result is the page of its viewpoint, as both layers share one viewpointLayer.
    ModellingControlViewpoint* pageOf(RotVkNode* node) const
    {
        GenListView* layer = node->getModCtrlLayer();
        return layer && layer->viewpointLayer ? layer->viewpointLayer->page : nullptr;
    }

    // Its address is handed to setSceneViewLayer, so it is declared ahead of scene and control:
    // members are destroyed in reverse order, and this one outlives both.
    FakeViewHooks viewHooks;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<ModellingControl> control;
    // The raw pointers from here on are borrowed from the control and the scene. Once a test
    // deletes a node, the matching member is stale and must not be used again.
    ModellingControlPopUp* panel = nullptr;
    RotVkNode* world = nullptr;
    RotVkNode* survey = nullptr;
    RotVkNode* site1 = nullptr;
    RotVkNode* site2 = nullptr;
    RotVkNode* scan1 = nullptr;
    RotVkNode* scan2 = nullptr;
    PipeObject* pipe = nullptr;
    PipeObject* worldPipe = nullptr;
};

TEST_F(ModellingControlGuiTest, PanelMirrorsTheSceneTree)
{
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(comboTexts(panel->getComboBox()),
        (std::vector<std::string> { "Worldview", "Survey", "site1", "site2" }));
    // The world view and the three viewpoints have a page each. The clipboard and the cloudbasket
    // are children of the world too, but they are shown in lists of their own.
    EXPECT_EQ(panel->pages.count, 4);
    ASSERT_NE(panel->getClipboardList(), nullptr);
    ASSERT_NE(panel->getCloudbasketList(), nullptr);
    // This also fixes the child indices, 1 for the clipboard and 0 for the cloudbasket; other
    // tests fetch the clipboard with getChildNode(1).
    EXPECT_EQ(panel->getClipboardList()->ownerNode(), world->getChildNode(1));
    EXPECT_EQ(panel->getCloudbasketList()->ownerNode(), world->getChildNode(0));

    // A scan node with objects has its image page; one without has none.
    ASSERT_NE(scan1->getModCtrlLayer(), nullptr);
    EXPECT_EQ(scan2->getModCtrlLayer(), nullptr);
    ModellingControlViewpoint* page1 = pageOf(site1);
    ASSERT_NE(page1, nullptr);
    ASSERT_EQ(page1->imagePages.count, 1);
    EXPECT_EQ(page1->tabWidget->tabText(0).toStdString(), "scan1.qjc");
    EXPECT_EQ(pageOf(site2)->imagePages.count, 0);

    // Every object's item sits in its node's list.
    EXPECT_EQ(listOf(pipe), scan1->getModCtrlLayer()->listView);
    EXPECT_EQ(listOf(worldPipe), world->getModCtrlLayer()->listView);
    EXPECT_EQ(world->getModCtrlLayer()->listView->getViewKind(), ModellingWorldList);
    // A site's list refers back to the world view's list, so the two must be the same widget and
    // not merely show the same things.
    EXPECT_EQ(site1->getModCtrlLayer()->listView->getModCtrlWorldView(), world->getModCtrlLayer()->listView);

    // Choosing a page shows it alone.
    control->setCurrentViewpoint(site1);
    // The index follows the combo order: Worldview 0, Survey 1, site1 2.
    EXPECT_EQ(panel->getComboBox()->currentIndex(), 2);
    // isHidden is asked instead of isVisible, because isVisible is also false for a widget whose
    // parent window has never been shown.
    EXPECT_FALSE(page1->listView->isHidden());
    EXPECT_TRUE(pageOf(site2)->listView->isHidden());
    EXPECT_EQ(panel->getLeftSplitter()->sizes().size(), 2);
}

TEST_F(ModellingControlGuiTest, MoveBetweenLayersFollowsTheDropRules)
{
    RotVkNode* clipboard = world->getChildNode(1);
    // The null target means a drop onto the layer itself, and the 1 asks for a move; the ctrl-drag
    // test passes 0 there for a copy.
    ASSERT_TRUE(copyEntityToModCntrl(world, clipboard, worldPipe, nullptr, 1, ClipboardList));
    EXPECT_EQ(world->getObjectList().getNodeOf(worldPipe), nullptr);
    EXPECT_NE(clipboard->getObjectList().getNodeOf(worldPipe), nullptr);
    EXPECT_EQ(worldPipe->getHostNode(), clipboard);
    EXPECT_EQ(listOf(worldPipe), panel->getClipboardList());

    // A pipe onto a pipe is refused with its text, and nothing moves.
    PipeObject* other = addPipe(world, "W2");
    SeenBox seen;
    // The reply must be arranged before the call, because the box opens and closes inside it. seen
    // is filled on the way and proves afterwards that a box came up at all.
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    // The source node is the clipboard now, since the first move took the pipe there.
    EXPECT_FALSE(copyEntityToModCntrl(clipboard, world, worldPipe, other, 1, ModellingWorldList));
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.text.toStdString(), "Illegal drag/drop action!");
    EXPECT_NE(clipboard->getObjectList().getNodeOf(worldPipe), nullptr);
    EXPECT_EQ(other->getChildList().count, 0);
    EXPECT_EQ(listOf(worldPipe), panel->getClipboardList());

    // Dropping an object onto itself is refused without a box.
    EXPECT_FALSE(copyEntityToModCntrl(clipboard, clipboard, worldPipe, worldPipe, 1, ClipboardList));
}

TEST_F(ModellingControlGuiTest, CtrlDragCopiesAndTheCopyTakesTheTargetsState)
{
    TestEntity* group = new TestEntity(ArCOMPOSITE_GROUP, "G", EntityKindGroup);
    world->getObjectList().addTail(group);
    world->addObject(group);
    // The group is hidden while the source pipe is visible, so a hidden copy can only have taken
    // its state from the target.
    group->hide();

    ASSERT_TRUE(copyEntityToModCntrl(world, world, worldPipe, group, 0, ModellingWorldList));
    // The source stays where it was, as it was.
    EXPECT_NE(world->getObjectList().getNodeOf(worldPipe), nullptr);
    EXPECT_TRUE(worldPipe->isVisible());
    ASSERT_EQ(group->getChildList().count, 1);
    ThreeDEntity* copy = group->getChildList().head->item;
    EXPECT_NE(copy, worldPipe);
    EXPECT_STREQ(copy->getName(), "W1");
    // Parent and host differ for an object in a group: the parent is the group, the host is still
    // the node that holds the group.
    EXPECT_EQ(copy->getParent(), group);
    EXPECT_EQ(copy->getHostNode(), world);
    EXPECT_FALSE(copy->isVisible());
    ASSERT_NE(copy->getListItem(), nullptr);
    // The tree items must nest as the objects do, so the copy's item sits below the group's item
    // and not at the top of the list.
    EXPECT_EQ(copy->getListItem()->parent(), group->getListItem());

    // Copying to the clipboard leaves the source too.
    RotVkNode* clipboard = world->getChildNode(1);
    ASSERT_TRUE(copyEntityToModCntrl(world, clipboard, worldPipe, nullptr, 0, ClipboardList));
    EXPECT_EQ(clipboard->getObjectList().count, 1);
    EXPECT_NE(world->getObjectList().getNodeOf(worldPipe), nullptr);
}

TEST(ModellingControlDropRules, TableOfDrops)
{
    // One drop and its expected outcome. A refusal may leave code at 0, so allowed and code are
    // checked separately: a plain point with drop kind 4 is refused with code 0, while a geometric
    // point is allowed with the same code.
    struct Case {
        int sourceType;
        int sourceKind;
        int targetType; // -1: onto the layer
        int dropKind;
        bool allowed;
        int code;
    };
    const Case cases[] = {
        { ArCLOUD, EntityKindCloud, ArPIPE, 0, false, 33 },
        { ArCLOUD, EntityKindCloud, ArCLOUD, 0, false, 32 },
        { ArCLOUD, EntityKindCloud, ArCOMPOSITE_GROUP, 0, false, 34 },
        { ArCLOUD, EntityKindCloud, ArPIPE_FLOW_GROUP, 0, false, 35 },
        { ArCLOUD, EntityKindCloud, -1, 5, true, 0 },
        { ArPIPE, EntityKindGeometric, -1, 5, false, 28 },
        { ArPIPE, EntityKindGeometric, ArCOMPOSITE_GROUP, 0, true, 0 },
        { ArPIPE, EntityKindGeometric, ArPIPE_FLOW_GROUP, 3, true, 0 },
        { ArPIPE, EntityKindGeometric, ArPIPE, 0, false, 36 },
        { ArFLANGE, EntityKindGeometric, ArPIPE, 0, true, 0 },
        { ArPLANE, EntityKindGeometric, ArPIPE_FLOW_GROUP, 0, false, 36 },
        { ArPOINT, EntityKindGeometric, -1, 4, true, 0 },
        { ArPOINT, EntityKindPlain, -1, 4, false, 0 },
        { ArPIPE, EntityKindGeometric, -1, 2, false, 37 },
        { ArPIPE, EntityKindGeometric, -1, 1, false, 38 },
        { ArPIPE, EntityKindGeometric, -1, 6, false, 0 },
        { 17, EntityKindGeometric, -1, 9, true, 0 },
    };
    // A plain TEST has no fixture, so the hook object is local and has to be unregistered before
    // it goes out of scope at the end.
    FakeViewHooks viewHooks;
    setSceneViewLayer(&viewHooks);
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceType << " onto " << c.targetType << " kind " << c.dropKind);
        TestEntity source(c.sourceType, "s", c.sourceKind);
        std::unique_ptr<TestEntity> target;
        if (c.targetType >= 0) {
            // The target's kind follows from its type, which spares the table a column: a cloud is
            // a cloud, the two group types are groups, and everything else is geometric.
            const int kind = c.targetType == ArCLOUD ? EntityKindCloud
                : (c.targetType == ArCOMPOSITE_GROUP || c.targetType == ArPIPE_FLOW_GROUP) ? EntityKindGroup
                                                                                          : EntityKindGeometric;
            target = std::make_unique<TestEntity>(c.targetType, "t", kind);
        }
        // Reset for each case, so a code left by the previous row cannot satisfy this one.
        int code = 0;
        // Source and target node are both site, which keeps the check for different views out of
        // the table. A null target stands for the layer.
        EXPECT_EQ(firewallDropsModCntrl(code, &source, target.get(), site, site, c.dropKind, 1), c.allowed);
        EXPECT_EQ(code, c.code);
    }

    // A composite may not go into one of its own sub-groups.
    TestEntity outer(ArCOMPOSITE_GROUP, "outer", EntityKindGroup);
    TestEntity innerGroup(ArCOMPOSITE_GROUP, "inner", EntityKindGroup);
    TestEntity* inner = outer.adopt(&innerGroup);
    int code = 0;
    // Accepting this would make outer its own ancestor. The refusal shares code 36 with a pipe
    // dropped onto a pipe.
    EXPECT_FALSE(firewallDropsModCntrl(code, &outer, inner, site, site, 0, 1));
    EXPECT_EQ(code, 36);

    // The view's active group cannot be moved, but it can be copied.
    scene->view.standards[2] = inner;
    code = 0;
    TestEntity group(ArCOMPOSITE_GROUP, "g", EntityKindGroup);
    // The active group is inner, yet moving outer is refused: a group that contains the active
    // group counts as well. Changing only the last argument from 1 to 0 makes it a copy, which is
    // allowed.
    EXPECT_FALSE(firewallDropsModCntrl(code, &outer, &group, site, site, 0, 1));
    EXPECT_EQ(code, 39);
    code = 0;
    EXPECT_TRUE(firewallDropsModCntrl(code, &outer, &group, site, site, 0, 0));
    // inner is a local object, so the view's slot is emptied before the scene is used further and
    // destroyed.
    scene->view.standards[2] = nullptr;

    // Nodes of two views never exchange objects.
    auto otherScene = makeMultiModelScene();
    code = 0;
    EXPECT_FALSE(firewallDropsModCntrl(code, &group, nullptr, site, otherScene->world.get(), 0, 1));
    EXPECT_EQ(code, 31);
    EXPECT_STREQ(modCntrlStatusText(31), "Cannot drag/drop between different models!");
    // An unknown code gets the OK text, so the text alone does not tell success from a code
    // missing in the table.
    EXPECT_STREQ(modCntrlStatusText(99), "Modelling control status OK.");
    otherScene.reset();
    scene.reset();
    setSceneViewLayer(nullptr);
}

TEST_F(ModellingControlGuiTest, RenameAndMoveKeepLayers)
{
    control->setCurrentViewpoint(site1);
    // The pointer is kept to show that a rename updates the existing layer, combo entry and header
    // in place instead of building a new layer.
    GenListView* siteLayer = site1->getModCtrlLayer();
    ASSERT_TRUE(site1->renameNode("plantA"));
    EXPECT_EQ(site1->getModCtrlLayer(), siteLayer);
    EXPECT_EQ(panel->getComboBox()->currentText().toStdString(), "plantA");
    EXPECT_EQ(pageOf(site1)->listView->headerItem()->text(0).toStdString(), "plantA");
    // A viewpoint may not take another viewpoint's name.
    EXPECT_FALSE(site1->renameNode("site2"));

    // A cut scan node cannot be pasted onto the world view: nothing moves.
    GenListView* scanLayer = scan1->getModCtrlLayer();
    cutNodeToClipboard(scan1);
    world->pasteNode();
    EXPECT_EQ(scan1->getParentNode(), site1);
    // Still the five children from SetUp: a sixth would mean that the refused scan node had landed
    // under the world.
    EXPECT_EQ(world->getNumChildren(), 5);
    EXPECT_EQ(scanLayer->viewpointLayer, site1->getModCtrlLayer()->viewpointLayer);
    // The paste turns the cut into a copy even though nothing moved. To move the node after all,
    // the test empties the clipboard and cuts it again.
    EXPECT_EQ(nodeClipboard().mode, NodeClipboard::Copy);

    // Pasted onto site2 it moves there with its layer, objects and name.
    nodeClipboard().nodes.clear();
    cutNodeToClipboard(scan1);
    site2->pasteNode();
    EXPECT_EQ(scan1->getParentNode(), site2);
    EXPECT_EQ(site1->getNumChildren(), 0);
    EXPECT_EQ(scan1->getModCtrlLayer(), scanLayer);
    // The layer object is the same one as before, but it now hangs under site2's viewpoint layer.
    // Its image page moves along: site1 goes from one page to none, site2 from none to one.
    EXPECT_EQ(scanLayer->viewpointLayer, site2->getModCtrlLayer()->viewpointLayer);
    EXPECT_EQ(pageOf(site1)->imagePages.count, 0);
    ASSERT_EQ(pageOf(site2)->imagePages.count, 1);
    EXPECT_EQ(pageOf(site2)->tabWidget->tabText(0).toStdString(), "scan1.qjc");
    EXPECT_EQ(scan1->getNameString(), "scan1.qjc");
    EXPECT_EQ(scan1->getDynamicPlacement(), 1);
    EXPECT_EQ(listOf(pipe), scanLayer->listView);

    // A scan node cannot go under the world view.
    scan1->moveSubGraph(world, 0);
    EXPECT_EQ(scan1->getModCtrlLayer(), scanLayer);
}

TEST_F(ModellingControlGuiTest, HideShowRemoveAndResize)
{
    // Counted from here, because building the fixture may already have redrawn the view. The hide
    // and the show must add one redraw each.
    const int redraws = scene->view.redraws;
    site1->hide();
    EXPECT_FALSE(site1->getVisibility());
    site1->show();
    EXPECT_TRUE(site1->getVisibility());
    EXPECT_EQ(scene->view.redraws, redraws + 2);

    // Removing a viewpoint's layer takes its page and combo entry.
    site2->removeFromModCntrl();
    EXPECT_EQ(site2->getModCtrlLayer(), nullptr);
    EXPECT_EQ(comboTexts(panel->getComboBox()), (std::vector<std::string> { "Worldview", "Survey", "site1" }));
    // The last scan-node layer of a viewpoint goes: its page stays shown.
    scan1->removeFromModCntrl();
    EXPECT_EQ(scan1->getModCtrlLayer(), nullptr);
    EXPECT_EQ(pageOf(site1)->imagePages.count, 0);
    // Only the item goes with the layer. The pipe object itself still exists and can be asked for
    // it.
    EXPECT_EQ(pipe->getListItem(), nullptr);

    // Both sizes are below the panel's smallest, 370 by 330, and are raised to it. The frame then
    // reports 8 more in width and 28 more in height: 378 by 358.
    panel->resize(300, 200);
    EXPECT_EQ(panel->width(), 370);
    EXPECT_EQ(panel->height(), 330);
    int fullWidth = 0;
    int fullHeight = 0;
    panel->getFrame()->getSize(&fullWidth, &fullHeight);
    EXPECT_EQ(fullWidth, 378);
    EXPECT_EQ(fullHeight, 358);
    // Above the minimum the panel takes the width it is given, while the frame still reports the
    // 378 from the first resize.
    panel->resize(500, 400);
    EXPECT_EQ(panel->width(), 500);
    panel->getFrame()->getSize(&fullWidth, &fullHeight);
    EXPECT_EQ(fullWidth, 378);
}

TEST_F(ModellingControlGuiTest, DestroyingNodesLeavesNoDanglingLayer)
{
    GenListView* scanLayer = scan1->getModCtrlLayer();
    ASSERT_NE(scanLayer, nullptr);
    // A node that goes takes its layer and page with it.
    site2->clearNode();
    delete site2;
    EXPECT_EQ(panel->pages.count, 3);
    // This removes the remaining child nodes, so the fixture's pointers to them are stale from
    // here on; TearDown does not touch them.
    world->clearNode();
    EXPECT_EQ(panel->pages.count, 1); // the world view's own page remains
    // Destroying the control after its nodes are gone is part of the test. The reset in TearDown
    // then finds an empty pointer and does nothing.
    control.reset();
}

TEST(ScanNodeTargetGeometry, TargetsOnALineAreRejected)
{
    // Fewer than three targets pass, as they cannot be judged; three on the x axis fail; three
    // that form a triangle pass.
    struct Case {
        std::vector<Vector3d> positions;
        bool expected;
    };
    const Case cases[] = {
        { {}, true },
        { { Vector3d(0, 0, 0), Vector3d(5, 0, 0) }, true },
        { { Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0) }, false },
        { { Vector3d(0, 0, 0), Vector3d(3, 0, 0), Vector3d(0, 3, 0) }, true },
    };
    for (const Case& c : cases) {
        auto scene = makeMultiModelScene();
        RotVkNode* scan = scene->addScanNode(scene->addViewpoint("site1"), "s.qjc");
        int i = 0;
        for (const Vector3d& p : c.positions)
            scan->getTargetMap().insert(Target("T" + std::to_string(i++), p, Vector3d(), false));
        // A target left out of registration does not count.
        Target unused("U", Vector3d(0, 9, 9), Vector3d(), false);
        unused.useForRegistration = false;
        // The point lies off the x axis. If it were counted, the three targets on a line would
        // become a valid set and that case would no longer give false.
        scan->getTargetMap().insert(unused);
        EXPECT_EQ(scan->checkTargetGeometry(), c.expected) << c.positions.size() << " targets";
    }
}

TEST_F(ModellingControlGuiTest, APastedCopyOfAViewpointTakesItsStateAndGetsItsOwnLayer)
{
    site1->setRT(0.1, 0.2, 0.3, 1.0, 2.0, 3.0);
    site1->rebuildMatrices();
    // Set to 0 so that the 1 expected on the copy can only come from the paste.
    site1->setDynamicPlacement(0);
    site1->setRegistrationReference(true);
    PipeObject* sitePipe = addPipe(site1, "S1");
    // The pipe was added after SetUp had listed the objects, so it gets its item in site1's list
    // only here.
    site1->reparent3DObjectList(site1->getObjectList());
    site1->hide();

    copyNodeToClipboard(site1);
    world->pasteNode();
    // The five children plus the copy, which is appended and so has index 5.
    ASSERT_EQ(world->getNumChildren(), 6);
    RotVkNode* copy = world->getChildNode(5);
    EXPECT_EQ(copy->getLevel(), 1);
    EXPECT_EQ(copy->getNameString(), "site1 copy");
    expectNear(copy->getRotation(), Vector3d(0.1, 0.2, 0.3));
    expectNear(copy->getTranslation(), Vector3d(1.0, 2.0, 3.0));
    // The matrices are compared as well as the angles and offsets, since a copy with the right
    // values could still carry stale matrices.
    for (int i = 0; i < 16; ++i) {
        EXPECT_DOUBLE_EQ(copy->getRotationMatrix()[i], site1->getRotationMatrix()[i]);
        EXPECT_DOUBLE_EQ(copy->getTranslationMatrix()[i], site1->getTranslationMatrix()[i]);
    }
    EXPECT_FALSE(copy->getVisibility());
    EXPECT_TRUE(copy->isRegistrationReference());
    EXPECT_EQ(copy->getDynamicPlacement(), 1); // a pasted copy is placed anew

    // Its objects are clones hosted by the copy, listed in the copy's own page.
    ASSERT_EQ(copy->getObjectList().count, 1);
    ThreeDEntity* clone = copy->getObjectList().head->item;
    EXPECT_NE(clone, sitePipe);
    EXPECT_STREQ(clone->getName(), "S1");
    EXPECT_EQ(clone->getHostNode(), copy);
    ASSERT_NE(copy->getModCtrlLayer(), nullptr);
    EXPECT_NE(copy->getModCtrlLayer(), site1->getModCtrlLayer());
    EXPECT_EQ(listOf(clone), copy->getModCtrlLayer()->listView);
    EXPECT_EQ(listOf(sitePipe), site1->getModCtrlLayer()->listView);
    EXPECT_EQ(comboTexts(panel->getComboBox()),
        (std::vector<std::string> { "Worldview", "Survey", "site1", "site2", "site1 copy" }));

    // The clipboard keeps its node: a second paste copies again.
    world->pasteNode();
    ASSERT_EQ(world->getNumChildren(), 7);
    EXPECT_EQ(world->getChildNode(6)->getNameString(), "site1 copy2");
    // A viewpoint is never copied under a viewpoint.
    EXPECT_EQ(site1->copySubGraph(site2), nullptr);
    // The one child is scan2, so the refused copy left nothing behind.
    EXPECT_EQ(site2->getNumChildren(), 1);
}

TEST_F(ModellingControlGuiTest, NodeMenuEntriesReachTheirCommands)
{
    rotVkSetMsgFunction(Answers::answer);
    Answers::asked.clear();
    // Only the first question is refused. The second Delete finds the queue empty, gets 1 and goes
    // through.
    Answers::queue = { 0 };

    // Delete asks first; a refusal keeps the node.
    EXPECT_EQ(nodeMenuChosen(site2, 1, 10, 0), 0);
    ASSERT_EQ(Answers::asked.size(), 1u);
    EXPECT_EQ(Answers::asked[0], "Are you sure you wish to\ndelete 'site2'?");
    EXPECT_EQ(world->getNumChildren(), 5);
    EXPECT_EQ(nodeMenuChosen(site2, 1, 10, 0), 1);
    EXPECT_EQ(world->getNumChildren(), 4);
    EXPECT_EQ(comboTexts(panel->getComboBox()), (std::vector<std::string> { "Worldview", "Survey", "site1" }));
    // The node was deleted by the menu command; the null keeps the rest of the test from using it
    // by mistake.
    site2 = nullptr;

    // Hide and Show.
    nodeMenuChosen(site1, 1, 13, 0);
    EXPECT_FALSE(site1->getVisibility());
    // Entry numbers belong to the menu given by the second argument: hiding is 13 in the
    // viewpoint's menu and 14 in the scan node's.
    nodeMenuChosen(scan1, 2, 14, 0);
    EXPECT_FALSE(scan1->getVisibility());
    nodeMenuChosen(site1, 1, 12, 0);
    EXPECT_TRUE(site1->getVisibility());

    // Rename asks again after an empty name and a name that is taken.
    Answers::asked.clear();
    setRenamePromptFunction(RenameAnswers::prompt);
    // The first two names are each refused with a message and the third is accepted. That empties
    // the queue, so the next rename is cancelled.
    RenameAnswers::names = { "", "Survey", "plantB" };
    nodeMenuChosen(site1, 1, 9, 0);
    EXPECT_EQ(site1->getNameString(), "plantB");
    EXPECT_EQ(Answers::asked, (std::vector<std::string> { "Invalid Viewpoint name!\nPlease use a different name.",
                                  "A Viewpoint with this name already exists!\nPlease use a different name." }));
    EXPECT_EQ(comboTexts(panel->getComboBox()), (std::vector<std::string> { "Worldview", "Survey", "plantB" }));
    // Cancel keeps the name.
    nodeMenuChosen(site1, 1, 9, 0);
    EXPECT_EQ(site1->getNameString(), "plantB");

    // Register with Objects opens the registration window on a viewpoint only.
    RegistrationWindowHooks registration;
    setModelWindowHooks(&registration);
    nodeMenuChosen(site1, 1, 3, 0);
    nodeMenuChosen(world, 1, 3, 0);
    // Two calls but one record: the world view chose the same entry and opened nothing.
    EXPECT_EQ(registration.shown, (std::vector<std::string> { "plantB||0" }));
    setModelWindowHooks(&installModellingControlHooks());

    // A multiple Delete asks once and takes every node of the selection,
    // also one that goes with its viewpoint before its turn.
    RotVkNode* siteA = scene->addViewpoint("siteA");
    RotVkNode* siteB = scene->addViewpoint("siteB");
    RotVkNode* scanA = scene->addScanNode(siteA, "a.qjc");
    Answers::asked.clear();
    // scanA goes together with siteA, so its own turn comes when it no longer exists and must be
    // passed over without touching it.
    EXPECT_EQ(processNodeSelection({ siteA, scanA, siteB }, 1, 10), 0);
    EXPECT_EQ(Answers::asked, (std::vector<std::string> { "Are you sure you wish to\ndelete multiple nodes?" }));
    // Back to the cloudbasket, the clipboard, Survey and plantB.
    EXPECT_EQ(world->getNumChildren(), 4);
    // An entry left in the selection would point at a deleted node.
    EXPECT_TRUE(multiNodeSelection().empty());

    // The world view is never deleted.
    deleteNodeAndChildren(world);
    deleteNodeAndChildren(nullptr);
    EXPECT_EQ(world->getNumChildren(), 4);
}
