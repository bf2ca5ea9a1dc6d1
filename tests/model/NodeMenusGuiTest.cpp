// Scene-tree nodes in the components browser: the types of their items, the
// entries their menus offer by level, state and discipline, and the node
// clipboard behind Copy, Cut and Paste.
#include "BrowserFixture.h"

#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/GenericPopupMenu.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/SceneTreeState.h"
#include "services/PopFunction.h"

#include <algorithm>
#include <functional>

namespace {

// The labels a node's menu shows: every entry its filter keeps, separators
// left out.
std::vector<std::string> shownLabels(RotVkNode* node)
{
    // The filter must run before the table is read, because nodeMenu gets only the level and can't
    // tell the Survey viewpoint from another one. Any label that depends on the node is therefore
    // written into the level's table by this call. The result holds the positions to leave out,
    // not labels.
    const std::vector<int> hidden = nodeMenuFilter(node);
    std::vector<std::string> shown;
    int index = 0;
    for (const PopFunction& entry : *nodeMenu(node->getLevel())) {
        if (!entry.separator && std::find(hidden.begin(), hidden.end(), index) == hidden.end())
            shown.push_back(entry.label);
        // Separators advance the index too, since the hidden positions count every entry of the
        // table. Skipping them would compare each later label with the wrong position.
        ++index;
    }
    return shown;
}

using Labels = std::vector<std::string>;

} // namespace

// Each test starts from a newly built scene, so it may hide, retype or delete nodes without
// restoring them. The base set-up runs first and buildScene adds the nodes to what it prepared.
class NodeMenusTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        buildScene();
    }
};

TEST_F(NodeMenusTest, NodeItemsCarryTheTypeOfTheirNode)
{
    GenericListView* list = modelPage->getListView();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(scene->world->getTreeObject(), list->topLevelItem(0));
    struct Case {
        RotVkNode* node;
        int type;
    };
    // The type encodes state as well as kind: 103 is a scan node without its scan and becomes 102
    // once loaded, and 141 is an unlocked Bundle that becomes 142 when locked. The values here are
    // those of the untouched scene.
    const Case cases[] = {
        { scene->world.get(), 100 },
        { survey, 124 },
        { site, 125 },
        { bundle, 141 },
        { control, 140 },
        { scan1, 103 },
    };
    for (const Case& c : cases) {
        // An assertion that stops the test, because the next lines go through the item pointer.
        ASSERT_NE(c.node->getTreeObject(), nullptr) << c.node->getName();
        EXPECT_EQ(c.node->getTreeObject()->getItemType(), c.type) << c.node->getName();
        EXPECT_EQ(c.node->getItemType(), c.type) << c.node->getName(); // as the menus read it
        EXPECT_EQ(c.node->getTreeObject()->node(), c.node);
    }
    // The Cloud Basket and the Clipboard are not listed.
    EXPECT_EQ(scene->fixedChildren[0]->getTreeObject(), nullptr);
    EXPECT_EQ(scene->world->getTreeObject()->childCount(), 2);
    EXPECT_EQ(site->setViewpointItemType(false), 125);
    // A scan node is no viewpoint, so the call answers -1 instead of a type.
    EXPECT_EQ(scan1->setViewpointItemType(false), -1);

    // The single lookup returns the first match in the tree, the other one returns all matches in
    // order: 103 gives scan1 alone or scan1 and scan2. A type no node has, such as 142 while the
    // Bundle is unlocked, gives null.
    EXPECT_EQ(scene->world->findNodeByItemType(141), bundle);
    EXPECT_EQ(scene->world->findNodeByItemType(103), scan1);
    EXPECT_EQ(scene->world->findNodesWithItemType(103), (std::vector<RotVkNode*> { scan1, scan2 }));
    EXPECT_EQ(scene->world->findNodeByItemType(142), nullptr);

    // This comes after the lookups by 103, as loading moves scan1 out of that type.
    scan1->getTreeObject()->setLoaded(true);
    EXPECT_EQ(scan1->getTreeObject()->getItemType(), 102);

    // The node's item goes with the node.
    delete scan2;
    // The site listed scan1 and scan2, so deleting one node leaves one child item.
    EXPECT_EQ(site->getTreeObject()->childCount(), 1);
}

TEST_F(NodeMenusTest, EachNodeMenuOffersWhatItsLevelAndStateAllow)
{
    struct Case {
        const char* what;
        // A function rather than a pointer, so that a case can change the node's state at the
        // moment it runs, after the loop has reset the scene.
        std::function<RotVkNode*()> node;
        const char* discipline;
        Labels shown;
    };
    // The order matters for the viewpoints. The Survey case relabels the first entry of the table
    // they share, and afterwards that entry reads "Add Active Scan" without its ampersand. The
    // plain viewpoint in Registration expects the ampersand and so has to stand before the Survey
    // one.
    const std::vector<Case> cases = {
        { "world view outside Registration", [&] { return scene->world.get(); }, "Pipework", { "&Placement ..." } },
        { "world view in Registration", [&] { return scene->world.get(); }, "Registration",
            { "New Empty &Viewpoints", "&New Viewpoints from File", "&Import Model", "&Placement ...",
                "Propa&gate", "&Apply Current Transforms to Images", "&Write Model Report Targets to Images",
                "&Register All Scans", "&Register All Scans and Bundle Adjust", "&Bundle Adjust",
                "&Find AutoTargets in all Scans" } },
        { "visible viewpoint outside Registration", [&] { return site; }, "Pipework",
            { "&Hide", "&Placement ..." } },
        { "hidden viewpoint outside Registration",
            [&] {
                site->setVisibility(false);
                return site;
            },
            "Pipework", { "Sho&w", "&Placement ..." } },
        { "viewpoint in Registration", [&] { return site; }, "Registration",
            { "&Add Active Scan", "Register with &Targets", "&Copy", "Cu&t", "&Rename ...", "&Delete", "&Hide",
                "&Placement ...", "Propa&gate", "E&xport nodes as OVO file" } },
        { "Survey viewpoint in Registration", [&] { return survey; }, "Registration",
            { "Load Survey", "&Hide", "E&xport nodes as OVO file" } },
        { "QJC scan node without its scan", [&] { return scan1; }, "Registration",
            { "&Load Scan", "&Load Scan, view in 2D Image Window", "&Load Scan, view in Bubble Window", "&Copy",
                "Cu&t", "&Delete", "&Hide", "&Placement ..." } },
        { "QJC scan node outside Registration", [&] { return scan1; }, "Pipework",
            { "&Load Scan", "&Load Scan, view in 2D Image Window", "&Load Scan, view in Bubble Window",
                "&Hide" } },
        { "other scan node without its scan", [&] { return control; }, "Registration", { "&Delete", "&Hide" } },
        { "unlocked Bundle", [&] { return bundle; }, "Registration",
            { "&Delete", "&Hide", "Lock", "Export as CRD" } },
        { "locked Bundle",
            [&] {
                bundle->getTreeObject()->setItemType(142);
                return bundle;
            },
            "Registration", { "&Delete", "&Hide", "Unlock", "Export as CRD" } },
    };
    for (const Case& c : cases) {
        // Undo what an earlier case may have left, a hidden site or a locked Bundle. Both resets
        // precede c.node(), which would otherwise have its own change overwritten.
        site->setVisibility(true);
        bundle->getTreeObject()->setItemType(141);
        discipline = c.discipline;
        RotVkNode* node = c.node();
        EXPECT_EQ(shownLabels(node), c.shown) << c.what;
    }
    // After the Survey viewpoint's menu, another viewpoint's first entry is
    // "Add Active Scan" again.
    EXPECT_EQ(shownLabels(site).front(), "Add Active Scan");

    // A node below a scan node has no menu.
    RotVkNode deeper(asView(scene->view), scan1, "ImageNode");
    // The caller supplies the count and the buffer. For this node, one level below scan1, the
    // filter reports no positions, so the count stays 0.
    int count = 0;
    int positions[25];
    createMenuFiltersCmpBrsrNodes(&deeper, &count, positions);
    EXPECT_EQ(count, 0);
}

TEST_F(NodeMenusTest, TheWorldViewMenuFollowsTheScansAndTheBundle)
{
    discipline = "Registration";
    RotVkNode* far = scene->addViewpoint("site2");
    ImageNode* scan3 = new ImageNode(asView(scene->view), far, "ImageNode");
    scan3->setName("scan3.qjc");
    far->idItem();
    scan3->idItem();
    // The two scans of the site and the new one below site2 make 3; the control node is not a QJC
    // scan and is not counted.
    EXPECT_EQ(scene->world->countQjcScans(), 3);
    // A copied viewpoint can be pasted into the world view, which is why "Pa&ste" joins the
    // entries seen without a clipboard.
    copyNodeToClipboard(site);
    EXPECT_EQ(shownLabels(scene->world.get()),
        (Labels { "New Empty &Viewpoints", "&New Viewpoints from File", "Pa&ste", "&Import Model", "&Placement ...",
            "Propa&gate", "&Apply Current Transforms to Images", "&Write Model Report Targets to Images",
            "&Register All Scans", "&Register All Scans and Bundle Adjust", "&Bundle Adjust",
            "&Find AutoTargets in all Scans" }));

    // A locked Bundle: registering goes to the survey, bundle adjusting is
    // left out.
    bundle->getTreeObject()->setItemType(142);
    // The lock and the model path are both in place before the menu is read, so the checks below
    // see their combined effect.
    viewHooks.document.setModelPath("plant.xyz");
    const Labels locked = shownLabels(scene->world.get());
    EXPECT_NE(std::find(locked.begin(), locked.end(), "&Register Bundle to Survey"), locked.end());
    EXPECT_EQ(std::find(locked.begin(), locked.end(), "&Register All Scans and Bundle Adjust"), locked.end());
    EXPECT_EQ(std::find(locked.begin(), locked.end(), "&Write Model Report Targets to Images"), locked.end());
    // Unlocking brings "&Register All Scans" back, so the menu follows the item's present type and
    // not an earlier one.
    bundle->getTreeObject()->setItemType(141);
    const Labels unlocked = shownLabels(scene->world.get());
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), "&Register All Scans"), unlocked.end());
}

TEST_F(NodeMenusTest, CopyAndPasteOfANodeGoThroughTheNodeClipboard)
{
    discipline = "Registration";
    BrowserPageHooks* hooks = browserPageHooks();
    ASSERT_NE(hooks, nullptr);
    // Runs the filter anew on each call, so the answer reflects the clipboard at that moment.
    auto pasteShown = [&](RotVkNode* node) {
        const Labels shown = shownLabels(node);
        return std::find(shown.begin(), shown.end(), "Pa&ste") != shown.end();
    };
    EXPECT_FALSE(pasteShown(site));

    // "&Copy" of a scan node's menu.
    hooks->nodeMenuChosen(scan1, 2, 9);
    // The 9 is the position of "&Copy" in the full table of menu 2. It is not the place on screen,
    // where "&Copy" is the fourth label of a scan node without its scan.
    ASSERT_EQ(nodeClipboard().nodes, (std::vector<RotVkNode*> { scan1 }));
    EXPECT_EQ(nodeClipboard().mode, NodeClipboard::Copy);
    // Paste is offered one level above the copied node: a scan goes into a viewpoint, not straight
    // into the world view.
    EXPECT_TRUE(pasteShown(site));
    EXPECT_FALSE(pasteShown(scene->world.get()));

    // Paste keeps the clipboard; any other command empties it first.
    hooks->nodeMenuChosen(site, 1, viewpointPasteIndex);
    EXPECT_EQ(nodeClipboard().nodes.size(), 1u);
    // Entry 7 of the viewpoint menu is Cut. The clipboard drops scan1 and takes the site, while
    // the null in the selection is skipped.
    hooks->processNodeSelection({ site, nullptr }, 1, 7);
    EXPECT_EQ(nodeClipboard().nodes, (std::vector<RotVkNode*> { site }));
    EXPECT_EQ(nodeClipboard().mode, NodeClipboard::Cut);
    // With a viewpoint in the clipboard the offer moves up: the world view can take it, another
    // viewpoint can't.
    EXPECT_TRUE(pasteShown(scene->world.get()));
    EXPECT_FALSE(pasteShown(site));
    // A command that is neither Copy, Cut nor Paste leaves the clipboard empty, even after a Cut.
    hooks->nodeMenuChosen(site, 1, 13);
    EXPECT_TRUE(nodeClipboard().nodes.empty());

    // With the scene tree's handler installed every entry goes there.
    static std::vector<std::string> chosen;
    // The list is static so that the handler, which captures nothing, can reach it. Being static
    // it also outlives the test and has to be emptied first.
    chosen.clear();
    setNodeMenuCommands(
        [](RotVkNode* node, int menu, int index, int) {
            chosen.push_back(std::string(node->getName()) + ":" + std::to_string(menu) + ":" + std::to_string(index));
            return 1;
        },
        nullptr);
    // The same menu and entry copied scan1 above. Now only the handler sees the choice, and the
    // clipboard stays as empty as it was.
    hooks->nodeMenuChosen(scan2, 2, 9);
    EXPECT_EQ(chosen, (std::vector<std::string> { "scan2.qjc:2:9" }));
    EXPECT_TRUE(nodeClipboard().nodes.empty());

    // A node that goes leaves the clipboard.
    copyNodeToClipboard(scan2);
    // The clipboard holds plain node pointers, so a deleted node must be taken out or a later
    // Paste would follow a dangling one.
    delete scan2;
    EXPECT_TRUE(nodeClipboard().nodes.empty());
}

TEST_F(NodeMenusTest, AModelPageBuildsTheNodeAndEntryMenus)
{
    GenericListView* list = modelPage->getListView();
    list->buildPageMenus(100);
    ASSERT_EQ(list->getPopupMenus().size(), 9u);
    // The caller owns the returned vector and frees it here; the tables it points to are not freed
    // with it.
    std::unique_ptr<std::vector<const std::list<PopFunction>*>> tables(nodeMenuTables());
    ASSERT_EQ(tables->size(), 9u);
    // The first three tables stand in the order of the node levels: world view 0, viewpoint 1,
    // scan node 2. The same numbers name the menu in nodeMenuChosen.
    EXPECT_EQ((*tables)[0]->size(), std::size_t(worldViewMenuSize));
    EXPECT_EQ((*tables)[1]->size(), std::size_t(viewpointMenuSize));
    EXPECT_EQ((*tables)[2]->size(), std::size_t(scanNodeMenuSize));
    EXPECT_EQ((*tables)[3]->front().label, "&Do not use for registration");

    // Showing a node from its item redraws its view.
    const int redraws = scene->view.redraws;
    // One call has to keep three things in step: the node's visibility, the state of its item and
    // the drawn view.
    setNodeVisibleFromItem(site, false);
    EXPECT_FALSE(site->getVisibility());
    EXPECT_FALSE(site->getTreeObject()->isOn());
    EXPECT_GT(scene->view.redraws, redraws);
    refreshAnnotationsAndRedraw(site);
    EXPECT_EQ(viewHooks.annotationClears, 1);
    // A null node is allowed and gets a value of its own from each function, -1 for the level and
    // 999 for the menu code.
    EXPECT_EQ(getNodeLevel(nullptr), -1);
    EXPECT_EQ(getNodeMenuCode(nullptr), 999);
    EXPECT_EQ(getNodeMenuCode(scan1), 8);
    EXPECT_TRUE(isViewpointNode(site));
    EXPECT_FALSE(isLoadedScanNode(scan1));
}

TEST_F(NodeMenusTest, ANodesModellingSubmenusActOnItsOwnObjects)
{
    auto* mine = new TestEntity(ArPIPE, "p1");
    site->addObject(mine);
    site->getObjectList().addTail(mine);
    auto* theirs = new TestEntity(ArPIPE, "p2");
    survey->addObject(theirs);
    survey->getObjectList().addTail(theirs);
    // Both objects start visible, so the one under survey shows whether Hide on the site reaches
    // beyond the site's own objects.
    mine->setVisibleFlag(1);
    theirs->setVisibleFlag(1);

    int out = 0;
    EXPECT_EQ(linkCallListViewRoot(*site, 1, &out, 1), 1); // Display Objects: Hide
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(mine->isVisible());
    EXPECT_TRUE(theirs->isVisible());
    linkCallListViewRoot(*site, 1, &out, 0); // Show
    EXPECT_TRUE(mine->isVisible());

    // Create New: a composite group through the entity factory.
    static std::vector<std::string> made;
    made.clear();
    // This factory only records its arguments and returns false, so no object is made and out is 0
    // after the call.
    setEntityFactory([](ThreeDEntity* parent, int type, RotVkNode* node, int discipline, ThreeDEntity**,
                         const std::string* name, int) {
        made.push_back(std::string(node->getName()) + ":" + std::to_string(type) + ":" + std::to_string(discipline)
            + ":" + (parent ? "parent" : "top") + ":" + *name);
        return false;
    });
    // Entry 2 of the first submenu reaches the factory as type 20 and discipline 2 with no parent,
    // recorded as "site1:20:2:top:".
    linkCallListViewRoot(*site, 0, &out, 2);
    EXPECT_EQ(made, (std::vector<std::string> { "site1:20:2:top:" }));
    EXPECT_EQ(out, 0);
    linkCallListViewRoot(*site, 0, &out, 7); // no type for this entry
    EXPECT_EQ(made.size(), 1u);
    // Remove the recording factory so that later calls don't end up in it.
    setEntityFactory(nullptr);
}
