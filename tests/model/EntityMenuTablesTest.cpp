// The entity menus: the tables cut from the master entries, what each kind of
// object is offered and hides, and a choice on its way to the command.
#include "model/entities/EntityMenuTables.h"
#include "math/Trace.h"
#include "model/SceneFixture.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/Global3DEntity.h"
#include "services/PopFunction.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A geometric object of any type.
class GeometricEntity : public Global3DEntity {
public:
    explicit GeometricEntity(int type) { setObjectType(type); }
    ThreeDEntity* clone(RotVkNode*, ThreeDEntity*, int) override { return nullptr; }
    int matchesObject(ThreeDEntity*, int, int) override { return 0; }
};

std::vector<std::string> labelsOf(const std::list<PopFunction>* table)
{
    std::vector<std::string> labels;
    if (table)
        for (const PopFunction& entry : *table)
            labels.push_back(entry.label);
    return labels;
}

std::vector<int> flaggedEntries(int tableId)
{
    MenuState flags {};
    ThreeDEntity::setMenuPopulationFlags(flags.data(), tableId);
    std::vector<int> entries;
    for (int i = 0; i < masterEntryCount; ++i)
        if (flags[i])
            entries.push_back(i);
    return entries;
}

// What a command was asked to do, in order.
struct CommandLog {
    std::vector<std::string> calls;
    int answer = 1;
};
CommandLog* commandLog = nullptr;

template <int Tag> int recordCommand(ThreeDEntity& entity, int argument)
{
    const char* name = entity.getName();
    commandLog->calls.push_back(std::to_string(Tag) + ":" + (name ? name : "") + ":" + std::to_string(argument));
    return commandLog->answer;
}

int recordNodeEntry(RotVkNode& node, int entry, int* out, int submenuIndex)
{
    commandLog->calls.push_back("node:" + node.getNameString() + ":" + std::to_string(entry) + ":"
        + std::to_string(submenuIndex));
    *out = 7;
    return 3;
}

bool recordFactory(ThreeDEntity* parent, int type, RotVkNode*, int discipline, ThreeDEntity**, const std::string* name,
    int)
{
    commandLog->calls.push_back("factory:" + std::string(parent && parent->getName() ? parent->getName() : "")
        + ":" + std::to_string(type) + ":" + std::to_string(discipline) + ":" + (name ? *name : "null"));
    return true;
}

class EntityMenuTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        commandLog = &log;
        for (int c = 0; c < int(EntityCommand::Count); ++c)
            setEntityCommand(EntityCommand(c), nullptr);
        setEntityCommand(EntityCommand::Delete, &recordCommand<int(EntityCommand::Delete)>);
        setEntityCommand(EntityCommand::ChangePipeDiameter, &recordCommand<int(EntityCommand::ChangePipeDiameter)>);
        setEntityCommand(EntityCommand::PlanCommand, &recordCommand<int(EntityCommand::PlanCommand)>);
        setEntityCommand(EntityCommand::GroupActivate, &recordCommand<int(EntityCommand::GroupActivate)>);
        setEntityCommand(EntityCommand::CloudClip, &recordCommand<int(EntityCommand::CloudClip)>);
        setEntityCommand(
            EntityCommand::MoveUnusedCloudsToBasket, &recordCommand<int(EntityCommand::MoveUnusedCloudsToBasket)>);
        setNodeListMenuHandler(&recordNodeEntry);
        setEntityFactory(&recordFactory);
    }
    void TearDown() override
    {
        for (int c = 0; c < int(EntityCommand::Count); ++c)
            setEntityCommand(EntityCommand(c), nullptr);
        setNodeListMenuHandler(nullptr);
        setEntityFactory(nullptr);
        commandLog = nullptr;
        ModelTest::TearDown();
    }
    CommandLog log;
};

} // namespace

TEST_F(EntityMenuTest, TablesAreBuiltOnceFromTheMasterEntries)
{
    ThreeDEntity::initialiseModCntrlMenus();
    ThreeDEntity::initialiseModCntrlMenus();
    EXPECT_TRUE(menusInitialised);
    EXPECT_EQ(menuTableCount, 35);
    EXPECT_EQ(masterEntryCount, 47);
    ASSERT_NE(ThreeDEntity::getMenuTable(36), nullptr);
    EXPECT_TRUE(ThreeDEntity::getMenuTable(36)->empty());
    EXPECT_EQ(ThreeDEntity::getMenuTable(34), nullptr);
    EXPECT_EQ(ThreeDEntity::getMenuTable(35), nullptr);
    EXPECT_EQ(ThreeDEntity::getMenuTable(-1), nullptr);
    EXPECT_EQ(ThreeDEntity::getMenuTable(37), nullptr);

    // Some master entries are offered by no table at all.
    std::vector<bool> offered(masterEntryCount, false);
    for (int id = 0; id <= 33; ++id) {
        const std::vector<int> entries = flaggedEntries(id);
        ASSERT_EQ(labelsOf(ThreeDEntity::getMenuTable(id)).size(), entries.size()) << "table " << id;
        for (int e : entries)
            offered[e] = true;
    }
    for (int never : { 1, 3, 5, 6, 16, 17, 18, 32, 33, 34, 36, 46 })
        EXPECT_FALSE(offered[never]) << "master entry " << never;
    EXPECT_TRUE(flaggedEntries(36).empty());
    EXPECT_TRUE(flaggedEntries(99).empty());

    // Submenus hang under their entries, labels as stored.
    const std::list<PopFunction>* world = ThreeDEntity::getMenuTable(0);
    EXPECT_EQ(labelsOf(world),
        (std::vector<std::string> { "Create &New Group", "&Display Objects", "&Clouds", "Update connection status" }));
    auto it = world->begin();
    EXPECT_EQ(it->submenu, &createGroupSubmenu());
    EXPECT_EQ((++it)->submenu, &displayObjectsSubmenu());
    EXPECT_EQ((++it)->submenu, &cloudsSubmenu());
    EXPECT_EQ((++it)->submenu, nullptr);
    EXPECT_EQ(labelsOf(&createGroupSubmenu()),
        (std::vector<std::string> { "Pipework", "Equipment", "Structure", "Collection" }));
    EXPECT_EQ(labelsOf(&cloudsSubmenu()),
        (std::vector<std::string> { "Move &All Clouds to Cloudbasket", "Move &Unused Clouds to Cloudbasket" }));
    EXPECT_EQ(displaySubmenuList().size(), 5u);
    EXPECT_EQ(displayObjectsSubmenu().size(), 4u);
}

// Which menu an object of each type gets, and which of its positions and
// "&Display" entries it hides, for a visible and enabled object.
struct MenuCase {
    int objectType;
    int table;
    std::vector<std::string> labels;
    std::vector<int> hidden; // positions in the table
};

class GeometricMenuTest : public EntityMenuTest, public ::testing::WithParamInterface<MenuCase> { };

TEST_P(GeometricMenuTest, OffersItsTableAndHidesWhatItsStateRules)
{
    const MenuCase& c = GetParam();
    GeometricEntity entity(c.objectType);
    ASSERT_EQ(entity.getPopUpMenuCode(), c.table);
    EXPECT_EQ(labelsOf(ThreeDEntity::getMenuTable(c.table)), c.labels);

    int hidden[masterEntryCount];
    int display[masterEntryCount];
    int hiddenCount = -1;
    int displayCount = -1;
    computeMenuFilters(&entity, &hiddenCount, hidden, &displayCount, display);
    EXPECT_EQ(std::vector<int>(hidden, hidden + hiddenCount), c.hidden);
    // Visible and enabled: "&Show Object Branch" and "&Enable Object Branch"
    // would do nothing.
    EXPECT_EQ(std::vector<int>(display, display + displayCount), (std::vector<int> { 0, 3 }));
}

const std::vector<std::string> objectLabels { "&Colour ...", "&Display", "Dele&te", "O&bject Information ...",
    "R&ename ...", "Ob&ject Placement ...", "&Clone plane ...", "Microstation Export" };
const std::vector<std::string> diameterLabels { "&Colour ...", "&Display", "Chan&ge Diameter ...", "Dele&te",
    "O&bject Information ...", "R&ename ...", "Ob&ject Placement ...", "&Clone plane ...", "Microstation Export" };

INSTANTIATE_TEST_SUITE_P(ByObjectType, GeometricMenuTest,
    ::testing::Values(
        // A plane that is no ground plane: no clone, no relocate or detach.
        MenuCase { ArPLANE, 1,
            { "&Colour ...", "&Display", "Dele&te", "O&bject Information ...", "R&ename ...",
                "Ob&ject Placement ...", "&Clone plane ...", "Microstation Export", "Attach Acti&ve Plan ...",
                "Relocate &Plan ...", "Detach P&lan" },
            { 6, 9, 10 } },
        MenuCase { ArPIPE, 2, diameterLabels, { 7 } }, MenuCase { ArCONE, 3, objectLabels, { 6 } },
        MenuCase { ArSPHERE, 4, objectLabels, { 6 } }, MenuCase { ArPOINT, 5, objectLabels, { 6 } },
        MenuCase { ArFLANGE, 6, diameterLabels, { 7 } }, MenuCase { ArBEND, 7, diameterLabels, { 7 } },
        MenuCase { ArDISHED_END, 8, objectLabels, { 6 } }, MenuCase { ArIBEAM, 9, objectLabels, { 6 } },
        MenuCase { ArCHANNEL, 10, objectLabels, { 6 } }, MenuCase { ArANGLE, 11, objectLabels, { 6 } },
        MenuCase { ArTBEAM, 12, objectLabels, { 6 } }, MenuCase { ArSQUARE_SECTION, 13, objectLabels, { 6 } },
        MenuCase { ArUSER_DEFINED_PROFILE, 14, objectLabels, { 6 } },
        MenuCase { ArMESH, 15,
            { "&Colour ...", "&Display", "Dele&te", "O&bject Information ...", "R&ename ...",
                "Ob&ject Placement ...", "&Clone plane ...", "Dec&imate", "Accept Mes&h", "Microstation Export",
                "Save Mesh to File", "Read Mesh from File " },
            { 6 } },
        MenuCase { ArUNKNOWN, 16,
            { "&Colour ...", "&Display", "Dele&te", "O&bject Information ...", "Ob&ject Placement ...",
                "&Clone plane ...", "Microstation Export", "Set Tag ..." },
            { 5 } },
        MenuCase { ArROUND_SECTION, 17, objectLabels, { 5 + 1 } }));

// The empty table is built on purpose and is not worth an error line; a
// table that does not exist still is.
TEST_F(EntityMenuTest, OnlyATableThatDoesNotExistIsLoggedAsAnError)
{
    std::ostringstream log;
    setLogStream(&log);
    for (int id : { 0, 17, 33, 36 })
        flaggedEntries(id);
    const std::string quiet = log.str();
    for (int id : { 34, 35, 99 })
        flaggedEntries(id);
    setLogStream(nullptr);
    EXPECT_EQ(quiet, "");
    const std::string text = log.str();
    for (const char* id : { " 34\n", " 35\n", " 99\n" })
        EXPECT_NE(text.find(std::string("ThreeDEntity::setMenuPopulationFlags ==> ERROR!! unknown table ID") + id),
            std::string::npos)
            << text;
}

TEST_F(EntityMenuTest, CloudsAndObjectsWithoutATableGetTheirMenuOrNone)
{
    CloudObject cloud(nullptr, nullptr, 1);
    EXPECT_EQ(cloud.getPopUpMenuCode(), 33);
    EXPECT_EQ(labelsOf(ThreeDEntity::getMenuTable(33)),
        (std::vector<std::string> { "&Activate", "&De-activate", "&Clip", "&Retrieve", "&Load ...", "&Thin" }));

    GeometricEntity odd(27);
    EXPECT_EQ(odd.getPopUpMenuCode(), -1);

    // A hidden, disabled object hides the other two "&Display" entries.
    TestEntity plain(ArPIPE, "p");
    plain.hide();
    plain.enabled = false;
    int hidden[masterEntryCount];
    int display[masterEntryCount];
    int hiddenCount = -1;
    int displayCount = -1;
    computeMenuFilters(&plain, &hiddenCount, hidden, &displayCount, display);
    EXPECT_EQ(std::vector<int>(display, display + displayCount), (std::vector<int> { 1, 4 }));
    computeMenuFilters(nullptr, &hiddenCount, hidden, &displayCount, display);
    EXPECT_EQ(hiddenCount, 0);
    EXPECT_EQ(displayCount, 0);
}

TEST_F(EntityMenuTest, FilteredPositionsTurnIntoMasterEntries)
{
    MenuState flags {};
    ThreeDEntity::setMenuPopulationFlags(flags.data(), 2); // 0, 2, 4, 8, 9, 10, 11, 12, 15
    const int expected[] = { 0, 2, 4, 8, 9, 10, 11, 12, 15 };
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(filteredToMasterMenuIndex(flags.data(), k), expected[k]) << k;
    // A position the table does not have is no entry, never a read past
    // the gathered ones.
    EXPECT_EQ(filteredToMasterMenuIndex(flags.data(), 9), -1);
    EXPECT_EQ(filteredToMasterMenuIndex(flags.data(), 1000), -1);
    EXPECT_EQ(filteredToMasterMenuIndex(flags.data(), -1), -1);
    MenuState none {};
    EXPECT_EQ(filteredToMasterMenuIndex(none.data(), 0), -1);
    EXPECT_EQ(filteredToMasterMenuIndex(nullptr, 0), -1);
}

TEST_F(EntityMenuTest, AChoiceReachesTheCommandOfItsMasterEntry)
{
    TestEntity pipe(ArPIPE, "pipe1");
    int out = 0;
    // Position 3 of the pipe table is "Dele&te".
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 2, 3, &out, -1), 1);
    EXPECT_EQ(out, 1);
    // Position 2 is "Chan&ge Diameter ...", whose result is the answer.
    log.answer = 0;
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 2, 2, &out, -1), 1);
    EXPECT_EQ(out, 0);
    // The plan entries of the plane table pass their master entry.
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 1, 9, &out, -1), 1);
    // Group table 24: "Activate " and "Deactivate " are one command.
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 24, 8, &out, -1), 1);
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 24, 9, &out, -1), 1);
    // The cloud table's "&Clip".
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 33, 2, &out, -1), 1);
    const std::string del = std::to_string(int(EntityCommand::Delete));
    const std::string diameter = std::to_string(int(EntityCommand::ChangePipeDiameter));
    const std::string plan = std::to_string(int(EntityCommand::PlanCommand));
    const std::string group = std::to_string(int(EntityCommand::GroupActivate));
    const std::string clip = std::to_string(int(EntityCommand::CloudClip));
    EXPECT_EQ(log.calls,
        (std::vector<std::string> { del + ":pipe1:0", diameter + ":pipe1:0", plan + ":pipe1:22", group + ":pipe1:1",
            group + ":pipe1:0", clip + ":pipe1:0" }));

    // An entry without a command does nothing and still answers 1; a
    // position past the table runs nothing.
    log.calls.clear();
    out = 0;
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 2, 0, &out, -1), 1); // colour: not installed
    EXPECT_EQ(out, 1);
    EXPECT_EQ(pipe.linkCallModCtrl(46, &out, -1), 1); // no entity action
    EXPECT_EQ(pipe.linkCallModCtrl(99, &out, -1), 1);
    EXPECT_EQ(linkCallModCtrl(nullptr, &pipe, 2, 9, &out, -1), -1);
    EXPECT_EQ(linkCallModCtrl(nullptr, nullptr, 2, 0, &out, -1), -1);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(EntityMenuTest, WorldEntriesGoToTheNodeHandler)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    int out = 0;
    // Position 0 of table 0 with submenu 2: "Create &New Group", "Structure".
    EXPECT_EQ(linkCallModCtrl(site, nullptr, 0, 0, &out, 2), 3);
    EXPECT_EQ(out, 7);
    // Position 3 of table 0: "Update connection status", master 45.
    EXPECT_EQ(linkCallModCtrl(site, nullptr, 0, 3, &out, -1), 3);
    EXPECT_EQ(log.calls, (std::vector<std::string> { "node:site1:0:2", "node:site1:21:-1" }));

    // Without a handler the node entry runs nothing.
    setNodeListMenuHandler(nullptr);
    EXPECT_EQ(linkCallModCtrl(site, nullptr, 0, 1, &out, 0), 0);
}

TEST_F(EntityMenuTest, SubmenuEntriesRunOnTheEntityOrItsNode)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    auto* a = new TestEntity(ArPIPE, "a");
    auto* b = new TestEntity(ArPIPE, "b");
    for (TestEntity* e : { a, b }) {
        site->addObject(e);
        site->getObjectList().addTail(e);
    }
    int out = 0;

    // "&Display" > "Show &Only this Object Branch": every tree of the node
    // goes, then this one comes back.
    EXPECT_EQ(a->linkCallModCtrl(MenuDisplay, &out, 2), 1);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // "&Display Objects" > "&Show All Objects" on the node's trees.
    EXPECT_EQ(a->linkCallModCtrl(MenuDisplayObjects, &out, 0), 1);
    EXPECT_TRUE(b->isVisible());
    // "&Display" > "&Disable Object Branch".
    a->linkCallModCtrl(MenuDisplay, &out, 4);
    EXPECT_FALSE(a->isVisible());

    // "Create &New Group" > "Equipment": a composite group of discipline 1
    // under this entity, with an empty name; an index past the submenu
    // makes nothing.
    out = 0;
    EXPECT_EQ(a->linkCallModCtrl(MenuCreateNewGroup, &out, 1), 1);
    EXPECT_EQ(out, 1);
    a->linkCallModCtrl(MenuCreateNewGroup, &out, 4);
    // "&Clouds" > "Move &Unused Clouds to Cloudbasket": the answer says
    // whether a cloud moved.
    log.answer = 0;
    out = 5;
    a->linkCallModCtrl(MenuClouds, &out, 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(log.calls,
        (std::vector<std::string> {
            "factory:a:20:1:", std::to_string(int(EntityCommand::MoveUnusedCloudsToBasket)) + ":a:0" }));
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(getEntityTypeFromMenuIndex(i), 20);
    EXPECT_EQ(getEntityTypeFromMenuIndex(4), 666);
    EXPECT_EQ(getEntityTypeFromMenuIndex(-1), 666);
}
