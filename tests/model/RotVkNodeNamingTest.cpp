// Node names, default object names and the registration of new objects.
#include "model/SceneFixture.h"

#include "model/scenetree/SceneTreeState.h"

#include <QCoreApplication>

using RotVkNodeNamingTest = ModelTest;

// Each case builds its own scene, so names taken in one case cannot push up the numbers expected
// in the next.
TEST_F(RotVkNodeNamingTest, ViewpointNamesAreUniqueAmongTheWorldViewsChildren)
{
    struct Case {
        bool copyMode;
        std::vector<const char*> existing;
        const char* asked;
        const char* expected;
    };
    // Outside copy mode a taken name gets "_1", "_2" and so on. In copy mode it gets " copy"
    // first, and numbering then starts at 2, so " copy1" does not occur. An empty name is not kept
    // even when nothing clashes, and a forward slash is stored as a backslash.
    const std::vector<Case> cases = {
        { false, {}, "A", "A" },
        { false, { "A" }, "A", "A_1" },
        { false, { "A", "A_1" }, "A", "A_2" },
        { true, { "A" }, "A", "A copy" },
        { true, { "A", "A copy" }, "A", "A copy2" },
        { true, { "A", "A copy", "A copy2" }, "A", "A copy3" },
        { false, {}, "site/a", "site\\a" },
        { false, {}, "", "_1" },
        { false, { "_1" }, "", "_2" },
        { false, {}, "CloudBasket", "CloudBasket_1" }, // fixed children take part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked + std::string(c.copyMode ? " (copy mode)" : ""));
        auto scene = makeMultiModelScene();
        // The existing names go in before copy mode is switched on, and no two in a case are
        // equal, so they are stored exactly as listed.
        for (const char* name : c.existing)
            scene->addViewpoint(name);
        nodeNamingCopyMode = c.copyMode;
        RotVkNode* node = scene->addViewpoint(c.asked);
        // The flag is a global that outlives the scene. It is cleared straight after the one call
        // it is meant for, or later cases and tests would name their nodes in copy mode.
        nodeNamingCopyMode = false;
        EXPECT_STREQ(node->getName(), c.expected);
    }
}

// These nodes are built directly and setName is not called, so the names checked here come from
// construction under the world view.
TEST_F(RotVkNodeNamingTest, NewViewpointsAreNumberedUntilNamed)
{
    auto scene = makeMultiModelScene();
    RotVkNode first(asView(scene->view), scene->world.get(), "ViewNode");
    RotVkNode second(asView(scene->view), scene->world.get(), "ViewNode");
    EXPECT_STREQ(first.getName(), "_1");
    EXPECT_STREQ(second.getName(), "_2");
    // Both nodes are locals declared after the scene, so they are destroyed before it. They are
    // taken off the world view first, so that it does not go on referring to nodes that no longer
    // exist.
    second.removeParent(scene->world.get());
    first.removeParent(scene->world.get());
}

// Thousands of viewpoints, as a model report may hold: each new one is
// numbered on from the last (the search for a free name once asked the tree
// again for every candidate, so that a thousand took minutes).
TEST_F(RotVkNodeNamingTest, ThousandsOfNewViewpointsAreNumberedInTurn)
{
    auto scene = makeMultiModelScene();
    std::vector<std::unique_ptr<RotVkNode>> made;
    for (int i = 0; i < 3000; ++i)
        made.push_back(std::make_unique<RotVkNode>(asView(scene->view), scene->world.get(), "ViewNode"));
    EXPECT_STREQ(made.front()->getName(), "_1");
    // The 3000th node being "_3000" shows that the numbering left no gaps on the way.
    EXPECT_STREQ(made.back()->getName(), "_3000");
    // As with the two nodes above, the vector is destroyed before the scene, so its nodes leave
    // the world view first, the newest one first.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)->removeParent(scene->world.get());
}

TEST_F(RotVkNodeNamingTest, RenamingToItsOwnNameKeepsIt)
{
    auto scene = makeMultiModelScene();
    RotVkNode* a = scene->addViewpoint("A");
    // The node asking is left out of the search. Otherwise setting a name again would find the
    // node itself and turn "A" into "A_1".
    EXPECT_EQ(a->nameExists("A"), 0);
    a->setName("A");
    EXPECT_STREQ(a->getName(), "A");
    // Asked by a sibling, the same name counts as taken.
    EXPECT_EQ(scene->viewpoints[0]->nameExists("A"), 1);
    EXPECT_EQ(scene->viewpoints[0]->nameExists("B"), 0);
    a->setName(nullptr); // ignored
    EXPECT_STREQ(a->getName(), "A");
}

// Scan nodes and the world view take a name even if another node has it, and nameExists answers -1
// for them instead of 0 or 1. Separators are still converted, which is how the first two scan
// nodes end up with equal names under one parent.
TEST_F(RotVkNodeNamingTest, ScanNodeAndWorldViewNamesAreNotMadeUnique)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    RotVkNode* a = scene->addScanNode(viewpoint, "site1/a.qjc");
    RotVkNode* b = scene->addScanNode(viewpoint, "site1\\a.qjc");
    // A scan node may even carry the name of the viewpoint it belongs to.
    RotVkNode* c = scene->addScanNode(viewpoint, "site1");
    EXPECT_STREQ(a->getName(), "site1\\a.qjc");
    EXPECT_STREQ(b->getName(), "site1\\a.qjc");
    EXPECT_STREQ(c->getName(), "site1");
    EXPECT_EQ(a->nameExists("anything"), -1);
    scene->world->setName("site1");
    EXPECT_STREQ(scene->world->getName(), "site1");
    EXPECT_EQ(scene->world->nameExists("site1"), -1);
}

TEST_F(RotVkNodeNamingTest, FindNodeByNameSearchesTheScanNodesOfTheViewpoints)
{
    auto multi = makeMultiModelScene();
    RotVkNode* site1 = multi->addViewpoint("site1");
    RotVkNode* site2 = multi->addViewpoint("site2");
    RotVkNode* a = multi->addScanNode(site1, "site1\\a.qjc");
    RotVkNode* b = multi->addScanNode(site2, "site2\\b.qjc");
    // It shares its name with the scan node under site1, so the lookup below has two candidates
    // and the order of the search decides.
    RotVkNode* twin = multi->addScanNode(site2, "site1\\a.qjc");
    multi->addScanNode(multi->fixedChildren[1], "cut\\c.qjc"); // on the clipboard
    EXPECT_EQ(site2->findNodeByName("site2\\b.qjc"), b);
    EXPECT_EQ(site2->findNodeByName("site1\\a.qjc"), a); // the first in viewpoint order
    EXPECT_EQ(b->findNodeByName("site1/a.qjc"), a); // either separator
    EXPECT_EQ(a->findNodeByName("site1"), nullptr); // viewpoint names are not searched
    EXPECT_EQ(a->findNodeByName("cut\\c.qjc"), nullptr);
    EXPECT_EQ(a->findNodeByName(nullptr), nullptr);
    EXPECT_NE(twin, a);

    // The lookup also works in a single-scan scene, here started from the world view itself.
    auto single = makeSingleScanScene();
    RotVkNode* own = single->addScanNode(single->viewpoints[0], "site3\\own.qjc");
    EXPECT_EQ(single->world->findNodeByName("site3\\own.qjc"), own);
}

TEST_F(RotVkNodeNamingTest, DefaultObjectNames)
{
    auto scene = makeMultiModelScene();
    RotVkNode* viewpoint = scene->addViewpoint("site1");
    struct Case {
        int type;
        const char* expected;
    };
    // The viewpoint holds no objects, so the number is 0 throughout. Several types share a base
    // name, and a type without one gives an empty string with no number, as do 0 and -1.
    const std::vector<Case> cases = { { 1, "unknown0" }, { 2, "dished-end0" }, { 7, "pipe0" }, { 10, "C-beam0" },
        { 15, "userProfile0" }, { 20, "composite0" }, { 21, "flow0" }, { 24, "mesh0" }, { 25, "mesh0" },
        { 26, "valve0" }, { 33, "channel0" }, { 34, "channel0" }, { 35, "round_section0" }, { 36, "actuator0" },
        { 16, "" }, { 22, "" }, { 0, "" }, { -1, "" } };
    for (const Case& c : cases)
        EXPECT_EQ(viewpoint->defaultObjectName(c.type), c.expected) << "type " << c.type;
}

TEST_F(RotVkNodeNamingTest, AddObjectNamesRegistersAndHostsTheObject)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    RotVkNode* scan = scene->addScanNode(site, "site1\\a.qjc");
    // The object is named in addObject, from the number of objects already in the node's list, so
    // it joins the list only afterwards. The other way round it would count itself, and the first
    // pipe would be "pipe1".
    auto add = [](RotVkNode* node, TestEntity* e) {
        node->addObject(e);
        node->getObjectList().addTail(e);
        return e;
    };

    TestEntity* pipe = add(site, new TestEntity(ArPIPE));
    TestEntity* named = add(site, new TestEntity(ArPIPE, "main header"));
    TestEntity* channel = add(site, new TestEntity(ArANGLE));
    TestEntity* odd = add(site, new TestEntity(16));
    EXPECT_STREQ(pipe->getName(), "pipe0");
    EXPECT_STREQ(named->getName(), "main header");
    // The number counts objects of all kinds in the list, not just channels: two pipes came
    // before, hence 2.
    EXPECT_STREQ(channel->getName(), "channel2");
    // This type has no default name, so the object stays unnamed, yet it still counts towards
    // later numbers and is collected in the undo history.
    EXPECT_EQ(odd->getName(), nullptr);

    EXPECT_EQ(pipe->getHostNode(), site);
    EXPECT_NE(pipe->getListItem(), nullptr); // the panel is open: an item is made
    EXPECT_EQ(scene->world->getUndoHistory().getObjects().count, 4);
    EXPECT_EQ(site->getUndoHistory().getObjects().count, 0); // only the world view's history collects

    // Removing an object lowers the count, and the number steps on past the
    // name it would repeat.
    delete named;
    // Four objects less the deleted one leave three, and "pipe3" is free.
    TestEntity* again = add(site, new TestEntity(ArPIPE));
    EXPECT_STREQ(again->getName(), "pipe3");
    delete odd;
    // The count is three again after the second deletion, but "pipe3" is now in use, so the number
    // moves on to 4.
    TestEntity* next = add(site, new TestEntity(ArPIPE));
    EXPECT_STREQ(next->getName(), "pipe4");

    // A point under the Survey viewpoint leaves the bubble views; elsewhere it
    // keeps its view mask.
    RotVkNode* surveyScan = scene->addScanNode(scene->viewpoints[0], "survey\\s.qjc");
    auto* surveyPoint = new TestEntity(ArPOINT);
    surveyPoint->setStateFlags(0x6);
    // The point is added to a scan node, not to the Survey viewpoint directly, so it is the
    // viewpoint above the host that matters.
    add(surveyScan, surveyPoint);
    EXPECT_EQ(surveyPoint->getViewMask(), 0);
    auto* point = new TestEntity(ArPOINT);
    point->setStateFlags(0x6);
    add(scan, point);
    EXPECT_EQ(point->getViewMask(), 0x6);
}

TEST_F(RotVkNodeNamingTest, DefaultNamesStepPastEveryNameTheModelHolds)
{
    // The node holds a group and a plane, so a new pipe is "pipe2" unless
    // the model has that name somewhere; then the number steps on until it
    // is free.
    enum class Where { Group, OtherViewpoint, Clipboard, Deleted, OwnList };
    struct Case {
        const char* what;
        Where where;
        std::vector<const char*> taken;
        const char* expected;
    };
    // The search starts at the count of the node's own list and compares whole names. With a start
    // at 2, "pipe1" is never reached, "plane2" is a different name and "pipe20" does not block
    // "pipe2".
    const std::vector<Case> cases = {
        { "nothing taken", Where::OtherViewpoint, {}, "pipe2" },
        { "in a group of the node", Where::Group, { "pipe2", "pipe3" }, "pipe4" },
        { "under another viewpoint", Where::OtherViewpoint, { "pipe2" }, "pipe3" },
        { "on the clipboard", Where::Clipboard, { "pipe2" }, "pipe3" },
        { "deleted, waiting for Undo", Where::Deleted, { "pipe2" }, "pipe3" },
        { "a lower number, a higher one, another kind", Where::OtherViewpoint, { "pipe1", "plane2", "pipe20" },
            "pipe2" },
        // Two more objects in the node's own list: the count is 4.
        { "in the node's own list", Where::OwnList, { "pipe4", "pipe5" }, "pipe6" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = makeMultiModelScene();
        RotVkNode* site = scene->addViewpoint("site1");
        RotVkNode* other = scene->addViewpoint("site2");
        auto* group = new TestEntity(ArCOMPOSITE_GROUP, "group", EntityKindGroup);
        site->getObjectList().addTail(group);
        site->getObjectList().addTail(new TestEntity(ArPLANE, "floor"));
        for (const char* name : c.taken) {
            auto* e = new TestEntity(ArPIPE, name);
            switch (c.where) {
            // Objects in the group, like those in the deleted list, are not in the node's own
            // list. They block a name without raising the count, so the search still starts at 2.
            case Where::Group: group->adopt(e); break;
            case Where::OtherViewpoint: other->getObjectList().addTail(e); break;
            case Where::Clipboard: scene->fixedChildren.back()->getObjectList().addTail(e); break;
            case Where::Deleted: site->getDeletedObjects().addTail(e); break;
            case Where::OwnList: site->getObjectList().addTail(e); break;
            }
        }
        EXPECT_EQ(site->defaultObjectName(ArPIPE), c.expected);
    }
}

// The model's names are collected once a turn of the event loop: within a
// turn every object registered is seen, and a rename made in between (the
// user's, from a dialog) is seen at the next turn.
TEST_F(RotVkNodeNamingTest, NamesRegisteredInATurnAndRenamesBetweenTurnsAreSeen)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    RotVkNode* other = scene->addViewpoint("site2");
    auto add = [](RotVkNode* node, TestEntity* e) {
        node->addObject(e);
        node->getObjectList().addTail(e);
        return e;
    };
    EXPECT_STREQ(add(site, new TestEntity(ArPIPE))->getName(), "pipe0");
    // Registered elsewhere in the same turn, under the number site reaches next.
    add(other, new TestEntity(ArPIPE, "pipe1"));
    // One object is in site's list, so the search starts at "pipe1", which the other viewpoint has
    // just taken.
    EXPECT_STREQ(add(site, new TestEntity(ArPIPE))->getName(), "pipe2");
    TestEntity* renamed = add(other, new TestEntity(ArPIPE, "valve"));
    // This ends the turn in which "valve" was registered, so the rename falls between two turns.
    // The second call then starts the turn in which the new name must be seen.
    QCoreApplication::processEvents();
    renamed->setName("pipe3");
    QCoreApplication::processEvents();
    // Site holds two objects, so the search starts at 2. "pipe2" is its own and "pipe3" is the
    // renamed object. Had the rename been missed, the answer would be "pipe3".
    EXPECT_STREQ(add(site, new TestEntity(ArPIPE))->getName(), "pipe4");
}

TEST_F(RotVkNodeNamingTest, FreeObjectNamesGiveTheirNumber)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    for (const char* name : { "cloudNo0", "cloudNo1", "cloudNo3", "Cloud2" })
        site->getObjectList().addTail(new TestEntity(ArPIPE, name));
    struct Case {
        const char* prefix;
        long long from;
        const char* expected;
        long long number;
    };
    // The search runs upwards from the given number and takes the first gap: from 0 it passes 0
    // and 1 and stops at 2, from 3 it passes 3 and stops at 4. The last case starts at the largest
    // 32-bit signed value, which must come back unchanged.
    const Case cases[] = {
        { "cloudNo", 0, "cloudNo2", 2 },
        { "cloudNo", 3, "cloudNo4", 4 },
        { "Cloud", 2, "Cloud3", 3 },
        { "cloudNo", 9999, "cloudNo9999", 9999 },
        { "cloudNo", 2147483647LL, "cloudNo2147483647", 2147483647LL },
    };
    for (const Case& c : cases) {
        // Preset to a value that no case expects, so a call that leaves it unwritten fails the
        // check.
        long long number = -1;
        // Any node of the model answers for the whole model.
        EXPECT_EQ(scene->world->freeObjectName(c.prefix, c.from, &number), c.expected);
        EXPECT_EQ(number, c.number);
        // The number is optional, and the name is the same without it.
        EXPECT_EQ(site->freeObjectName(c.prefix, c.from), c.expected);
    }
}

TEST_F(RotVkNodeNamingTest, ObjectsByName)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    auto* a = new TestEntity(ArPIPE, "a");
    auto* b = new TestEntity(ArPIPE, "b");
    for (TestEntity* e : { a, b }) {
        site->addObject(e);
        site->getObjectList().addTail(e);
    }
    EXPECT_EQ(site->findObjectByName("b"), b);
    EXPECT_EQ(site->findObjectByName("c"), nullptr);
    EXPECT_EQ(scene->world->findObjectByName("b"), nullptr); // its own list only
    // The world view finds the object here although its own list does not hold it, because
    // addObject entered it in the world view's undo history.
    scene->world->renameUndoObjectByName("b", "b2");
    EXPECT_STREQ(b->getName(), "b2");

    // The result tells whether there was anything to clear: 1 with two objects in the list, 0 on
    // the second call when it is already empty.
    EXPECT_EQ(site->clearTargetsAndObjects(), 1);
    EXPECT_EQ(site->getObjectList().count, 0);
    EXPECT_EQ(site->clearTargetsAndObjects(), 0);
}
