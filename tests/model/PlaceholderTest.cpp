// Placeholder objects and the entity factory: the menu of each placeholder
// type, the factory by discipline and current group, copies and the check
// of a placeholder's node.
#include "model/SceneFixture.h"

#include "math/Trace.h"
#include "model/entities/EntityFactory.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/UnFit.h"
#include "services/ActiveDiscipline.h"

#include <sstream>

namespace {

// Kept at file level because the source is installed as a plain function, which has no fixture to
// read from.
std::string placeholderDiscipline;
std::string placeholderDisciplineSource() { return placeholderDiscipline; }

// Gives each test a known active discipline and a short way to call the factory on the site. The
// source is removed before the base class tears the scene down, so it doesn't stay installed for
// other tests.
class PlaceholderTest : public SiteModelTest {
protected:
    void SetUp() override
    {
        SiteModelTest::SetUp();
        placeholderDiscipline = "Miscellaneous";
        setActiveDisciplineSource(placeholderDisciplineSource);
    }
    void TearDown() override
    {
        setActiveDisciplineSource(nullptr);
        SiteModelTest::TearDown();
    }
    // Passes the name by address, so the factory gets a valid pointer even when the caller leaves
    // the name out. The result is the factory's own: true when an object was made, which is then
    // in out.
    bool make(ThreeDEntity* parent, int type, int discipline, ThreeDEntity** out, const std::string& name = "")
    {
        return createEntityOfType(parent, type, site, discipline, out, &name, 0);
    }
};

} // namespace

TEST_F(PlaceholderTest, EachPlaceholderTypeGetsTheMenuOfItsType)
{
    const struct {
        int type;
        int table;
    } cases[] = { { ArPLANE, 17 }, { ArPIPE, 18 }, { ArCONE, 19 }, { ArSPHERE, 20 }, { ArFLANGE, 21 },
        { ArBEND, 22 }, { ArDISHED_END, 23 }, { ArIBEAM, 26 }, { ArUNIVERSAL_BEAM, 26 }, { ArUNIVERSAL_COLUMN, 26 },
        { ArCBEAM, 27 }, { ArCHANNEL, 27 }, { ArLBEAM, 28 }, { ArANGLE, 28 }, { ArTBEAM, 29 },
        { ArSQUARE_SECTION, 30 }, { ArUSER_DEFINED_PROFILE, 31 }, { ArMESH, 32 }, { ArDMESH, 32 },
        { ArROUND_SECTION, 33 }, { ArPOINT, -1 }, { ArCLOUD, -1 }, { 0, -1 } };
    // Related profiles share a table, for example 26 for the I-beam and both universal sections.
    // Types without a menu, and the type 0, give -1, and for those no table is looked up.
    for (const auto& c : cases) {
        UnFit placeholder(site, nullptr, 1, c.type, "p");
        EXPECT_EQ(placeholder.getObjectType(), c.type);
        EXPECT_EQ(placeholder.getPopUpMenuCode(), c.table) << "type " << c.type;
        if (c.table > 0) {
            EXPECT_NE(ThreeDEntity::getMenuTable(c.table), nullptr) << "type " << c.type;
        }
    }
}

TEST_F(PlaceholderTest, FactoryMakesPlaceholdersMeshesAndGroupsByDiscipline)
{
    ThreeDEntity* made = nullptr;
    // Read before the plane exists, as it has to be the name the factory picks at that moment;
    // asked afterwards, the site could offer another.
    const std::string planeName = site->defaultObjectName(ArPLANE);
    ASSERT_FALSE(planeName.empty());
    ASSERT_TRUE(make(nullptr, ArPLANE, 1, &made));
    ASSERT_NE(dynamic_cast<UnFit*>(made), nullptr);
    EXPECT_EQ(made->getObjectType(), ArPLANE);
    // Stops the test on a null name, which must not reach the comparison with a std::string below.
    ASSERT_NE(made->getName(), nullptr);
    EXPECT_EQ(made->getName(), planeName);
    EXPECT_EQ(made->getHostNode(), site);
    EXPECT_EQ(site->getObjectList().tail->item, made);
    EXPECT_NE(made->getListItem(), nullptr);

    // The pointer is reused; the plane stays in the site's object list. A mesh type gives a real
    // MeshObject with a fixed name instead of a placeholder.
    ASSERT_TRUE(make(nullptr, ArDMESH, 1, &made));
    auto* mesh = dynamic_cast<MeshObject*>(made);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->getName(), "empty mesh");

    // Groups: a pipe run for pipework; pipe run, equipment, structure and
    // collection groups keep their type, name and kind, and become the view's
    // current group.
    const struct {
        int discipline;
        bool made;
        int kind;
    } groups[] = { { 0, true, GenericGroupObjectL::KindPipework }, { 1, true, GenericGroupObjectL::KindEquipment },
        { 2, true, GenericGroupObjectL::KindStructure }, { 3, true, GenericGroupObjectL::KindCollection } };
    for (const auto& g : groups) {
        scene->view.standards[4] = nullptr; // a current collection would take the next group in
        made = nullptr;
        EXPECT_EQ(make(nullptr, ArCOMPOSITE_GROUP, g.discipline, &made, "unit"), g.made) << g.discipline;
        if (!g.made) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getObjectType(), ArCOMPOSITE_GROUP);
        EXPECT_STREQ(made->getName(), "unit");
        EXPECT_EQ(made->getGroupKind(), g.kind) << g.discipline;
        EXPECT_EQ(made->getPopUpMenuCode(), 24);
        // The slot is the discipline plus one: pipework 0 fills slot 1 and a collection,
        // discipline 3, fills slot 4. That is the slot cleared at the top of the loop.
        EXPECT_EQ(scene->view.standards[g.discipline + 1], made) << g.discipline;
    }
}

TEST_F(PlaceholderTest, AGroupWithoutANameAsksForOneAndACancelMakesNothing)
{
    const int before = site->getObjectList().count;
    // An answer of -1 stands for a cancelled prompt, 0 for an accepted one that returns renameTo.
    // The cancel has to leave out null and the object count unchanged, after asking only once.
    windowHooks.renameAnswer = -1;
    ThreeDEntity* made = nullptr;
    EXPECT_FALSE(make(nullptr, ArCOMPOSITE_GROUP, 3, &made));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(site->getObjectList().count, before);
    EXPECT_EQ(windowHooks.renamePrompts, 1);

    windowHooks.renameAnswer = 0;
    windowHooks.renameTo = "Hall";
    ASSERT_TRUE(make(nullptr, ArCOMPOSITE_GROUP, 3, &made));
    EXPECT_STREQ(made->getName(), "Hall");
}

TEST_F(PlaceholderTest, TheCurrentCollectionTakesEveryNewObject)
{
    ThreeDEntity* collection = nullptr;
    ASSERT_TRUE(make(nullptr, ArCOMPOSITE_GROUP, 3, &collection, "all"));
    // The rest depends on the collection being current, so the test stops here if it is not.
    ASSERT_EQ(scene->view.standards[4], collection);
    auto* other = addTop(new TestEntity(ArCOMPOSITE_GROUP, "other"));
    ThreeDEntity* sphere = nullptr;
    // The call names other as the parent, yet the current collection wins and other stays empty.
    ASSERT_TRUE(make(other, ArSPHERE, 1, &sphere));
    EXPECT_EQ(sphere->getParent(), collection);
    EXPECT_EQ(collection->getChildList().tail->item, sphere);
    EXPECT_EQ(other->getChildList().count, 0);
}

TEST_F(PlaceholderTest, APipeFlowParentKeepsOnlyPipeworkTypes)
{
    auto* run = addTop(new TestEntity(ArPIPE_FLOW_GROUP, "run"));
    ThreeDEntity* bend = nullptr;
    ASSERT_TRUE(make(run, ArBEND, 1, &bend));
    EXPECT_EQ(bend->getParent(), run);
    ThreeDEntity* plane = nullptr;
    // The plane is still made, but not below the pipe run: it has no parent and goes to the end of
    // the site's own list.
    ASSERT_TRUE(make(run, ArPLANE, 1, &plane));
    EXPECT_EQ(plane->getParent(), nullptr);
    EXPECT_EQ(site->getObjectList().tail->item, plane);
}

TEST_F(PlaceholderTest, ADeepCopyKeepsTypeNameAndChildrenWithTheDefaultColour)
{
    auto* original = addTop(new UnFit(site, nullptr, 1, ArSPHERE, "ball"));
    for (int i = 0; i < 3; ++i)
        addChild(original, new UnFit(site, original, 1, ArPLANE, "face"));
    // Hidden before the copy is taken, so that the copy shows whether visibility is carried over.
    original->hide();
    // The copy gets neither node nor parent, so no list holds it and the test has to own it.
    std::unique_ptr<ThreeDEntity> copy(original->clone(nullptr, nullptr, 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getObjectType(), ArSPHERE);
    EXPECT_STREQ(copy->getName(), "ball");
    EXPECT_FALSE(copy->isVisible());
    EXPECT_EQ(copy->getHostNode(), nullptr);
    EXPECT_EQ(copy->getParent(), nullptr);
    ASSERT_EQ(copy->getChildList().count, 3);
    for (ListNode<ThreeDEntity>* n = copy->getChildList().head; n; n = n->next) {
        EXPECT_EQ(n->item->getObjectType(), ArPLANE);
        // Each copied child must point to the copy; a pointer to the original would mix the two
        // trees.
        EXPECT_EQ(n->item->getParent(), copy.get());
        EXPECT_FLOAT_EQ(n->item->getColour()[0], 0.5f);
    }
}

TEST_F(PlaceholderTest, CheckEntityReportsOnlyAWrongNode)
{
    auto* placeholder = addTop(new UnFit(site, nullptr, 1, ArFLANGE, "f"));
    std::ostringstream log;
    // The log is redirected into a local stream, which must be undone before that stream goes out
    // of scope. The checks in between are all EXPECT, so a failed one can't leave the test before
    // the old buffer is back.
    std::streambuf* saved = logStream().rdbuf(log.rdbuf());
    EXPECT_EQ(placeholder->checkEntity(site), 0);
    EXPECT_TRUE(log.str().empty());
    EXPECT_FALSE(placeholder->isMisplaced());
    // The placeholder belongs to the site, so checking it against the world view returns 1, marks
    // it as misplaced and writes the warning read below.
    EXPECT_EQ(placeholder->checkEntity(scene->world.get()), 1);
    logStream().rdbuf(saved);
    EXPECT_TRUE(placeholder->isMisplaced());
    EXPECT_NE(log.str().find("Warning:  UnFit does not have correct RotVkNode parent"), std::string::npos);
    EXPECT_NE(log.str().find("type : ArFLANGE (5)"), std::string::npos);
    // Finds a run of at least 52 such characters, so a longer line would pass too.
    EXPECT_NE(log.str().find(std::string(52, '#')), std::string::npos);
}
