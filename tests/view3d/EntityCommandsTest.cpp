// The entity commands that need no view on screen: what counts as a fitted
// object, the rename loop of groups and objects, and the mesh file names of
// the save dialog's filters.
#include "model/SceneFixture.h"

#include "view3d/EntityCommands.h"
#include "view3d/FitFromCloudCommands.h"

#include "model/entities/CloudObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/entities/UnFit.h"
#include "scanimage/CloudMask.h"

#include <deque>

namespace entitycommandstest {

namespace {

// Builds a cloud of one record whose mask holds the given number of points. With a parent, the
// cloud is also linked into its child list; with nullptr the caller has to place it in the model
// itself.
CloudObject* cloudWithPoints(RotVkNode* node, ThreeDEntity* parent, int points)
{
    auto* mask = new CloudMask(0, 0, 10, 10, 10, 10);
    // The points run down the diagonal, so each one is a different pixel; a count of 0 still gives
    // a cloud, with an empty mask.
    for (int i = 0; i < points; ++i)
        mask->add(i, i);
    List<CloudRecord> records;
    records.addTail(new CloudRecord(mask));
    auto* cloud = new CloudObject(records, node, parent, 1);
    cloud->setParent(parent);
    if (parent)
        parent->getChildList().addTail(cloud);
    return cloud;
}

using EntityCommandsTest = SiteModelTest;

} // namespace

TEST_F(EntityCommandsTest, AFitIsValidWhenItsObjectHoldsTheFiguresFitted)
{
    // No view is passed, so the answers can come only from the objects handed to validateFit.
    FitFromCloudCommands commands(nullptr);
    auto* planeWithCloud = addTop(new UnFit(site, nullptr, 1, ArPLANE, "plane1"));
    cloudWithPoints(site, planeWithCloud, 3);
    auto* planeWithEmptyCloud = addTop(new UnFit(site, nullptr, 1, ArPLANE, "plane2"));
    cloudWithPoints(site, planeWithEmptyCloud, 0);
    auto* bare = addTop(new UnFit(site, nullptr, 1, ArSPHERE, "sphere1"));
    auto* pipe = addTop(new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1, site));
    auto* point = addTop(new TestEntity(ArPOINT, "p"));
    cloudWithPoints(site, point, 2);
    // Has the same type and a cloud like plane1 but is no UnFit, which shows that neither the type
    // nor a cloud with points makes a fit valid.
    auto* plain = addTop(new TestEntity(ArPLANE, "not a placeholder"));
    cloudWithPoints(site, plain, 2);
    // This group counts as valid through the pipe below it; cloudsOnly has the same group type but
    // only a cloud as its child, and is not.
    auto* unit = addTop(new GenericGroupObjectL(site, nullptr, 1));
    unit->setObjectType(ArCOMPOSITE_GROUP);
    addChild(unit, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.2, site));
    auto* placeholders = addTop(new GenericGroupObjectL(site, nullptr, 1));
    placeholders->setObjectType(ArCOMPOSITE_GROUP);
    auto* inGroup = addChild(placeholders, new UnFit(site, placeholders, 1, ArCONE, "cone1"));
    cloudWithPoints(site, inGroup, 4);
    auto* cloudsOnly = addTop(new GenericGroupObjectL(site, nullptr, 1));
    cloudsOnly->setObjectType(ArCOMPOSITE_GROUP);
    cloudWithPoints(site, cloudsOnly, 5);
    // Made without a parent because addTop gives it its place in the model.
    CloudObject* cloud = cloudWithPoints(site, nullptr, 5);
    addTop(cloud);

    const struct {
        const char* what;
        ThreeDEntity* object;
        int valid;
    } cases[] = {
        // A placeholder holds none of the figures fitted, whatever clouds
        // it holds.
        { "a placeholder holding a cloud with points", planeWithCloud, 0 },
        { "a placeholder holding an empty cloud", planeWithEmptyCloud, 0 },
        { "a placeholder holding nothing", bare, 0 },
        { "a fitted pipe", pipe, 1 },
        { "a point", point, 0 },
        { "another object of a placeholder type", plain, 0 },
        { "a group with a valid fit below it", unit, 1 },
        { "a group holding a placeholder with a cloud", placeholders, 0 },
        { "a group holding only clouds", cloudsOnly, 0 },
        { "a cloud", cloud, 0 },
        { "nothing", nullptr, 0 },
    };
    // Both sides are reduced to true or false, so any nonzero result of validateFit passes as
    // valid.
    for (const auto& c : cases)
        EXPECT_EQ(commands.validateFit(c.object) != 0, c.valid != 0) << c.what;
}

TEST(EntityCommandTypes, SectionsAndGroupsAreTheTypesAFitIsCheckedBelow)
{
    // The range takes in the neighbours of each run of accepted types: 9 and 16, 19 and 22, 30 and
    // 36 must all be refused.
    for (int type = 0; type <= 40; ++type) {
        const bool expected = (type >= 10 && type <= 15) || type == 20 || type == 21 || (type >= 31 && type <= 35);
        EXPECT_EQ(isSectionOrGroupType(type), expected) << type;
    }
}

namespace {

// Answers the rename prompts in turn from a list (an empty optional:
// cancelled) and keeps the messages shown.
class RenameAnswers : public FakeWindowHooks {
public:
    // Returns 0 with the name filled in, or -1 for a cancel, which leaves the name untouched. An
    // exhausted queue also cancels, so a rename loop that asks more often than the test planned
    // comes to an end and shows up in the prompt count instead of hanging.
    int renameObjectPrompt(std::string& name, const char*, const char*) override
    {
        ++renamePrompts;
        if (queue.empty() || !queue.front().second) {
            // A scripted cancel is used up like an answer; an empty queue has nothing to remove.
            if (!queue.empty())
                queue.pop_front();
            return -1;
        }
        name = queue.front().first;
        queue.pop_front();
        return 0;
    }
    // Each entry is the name to give and whether it is given; with false the name is ignored.
    std::deque<std::pair<std::string, bool>> queue;
};

// Kept outside the fixture because the message hook is a plain function, which has no fixture
// object to write to.
std::vector<std::string> renameMessages;
int recordRenameMessage(const char* text, int)
{
    renameMessages.emplace_back(text);
    return 1;
}

class RenameTest : public SiteModelTest {
protected:
    // The hooks are set after the base SetUp, so that nothing done there can replace them.
    void SetUp() override
    {
        SiteModelTest::SetUp();
        setModelWindowHooks(&answers);
        setEntityMessageHook(recordRenameMessage);
        renameMessages.clear();
    }
    void TearDown() override
    {
        // Both hooks are global, while answers is a member of this fixture: they must stop
        // referring to it before it is destroyed.
        setEntityMessageHook(nullptr);
        setModelWindowHooks(&windowHooks);
        SiteModelTest::TearDown();
    }
    RenameAnswers answers;
};

} // namespace

// The number of messages is the number of names refused. With pipe1, pipe2 and west, the first two
// are taken by the pipes above, giving two messages, and the third prompt succeeds. With pipe1 and
// then a cancel there are two prompts but one message, and the group keeps the name unit.
TEST_F(RenameTest, AGroupIsAskedAgainUntilItsNameIsFree)
{
    addTop(new TestEntity(ArPIPE, "pipe1"));
    addTop(new TestEntity(ArPIPE, "pipe2"));
    const struct {
        const char* what;
        std::vector<std::pair<std::string, bool>> answers;
        std::string name;
        int prompts;
        int messages;
    } cases[] = {
        { "a free name at once", { { "hall", true } }, "hall", 1, 0 },
        { "names in use, then a free one", { { "pipe1", true }, { "pipe2", true }, { "west", true } }, "west", 3, 2 },
        { "an empty name counts as in use", { { "", true }, { "east", true } }, "east", 2, 1 },
        { "its own name ends without change", { { "unit", true } }, "unit", 1, 0 },
        { "a cancel after a name in use", { { "pipe1", true }, { "", false } }, "unit", 2, 1 },
    };
    for (const auto& c : cases) {
        auto* group = addTop(new GenericGroupObjectL(site, nullptr, 1));
        group->setObjectType(ArCOMPOSITE_GROUP);
        group->setName("unit");
        // All cases share one answers object and one message list, so the queue, the prompt count
        // and the messages start afresh for each.
        answers.queue.assign(c.answers.begin(), c.answers.end());
        answers.renamePrompts = 0;
        renameMessages.clear();
        // The result is 0 in every case, the cancelled one included, so only the name tells
        // whether the rename took place.
        EXPECT_EQ(renameEntity(*group, 0), 0) << c.what;
        EXPECT_STREQ(group->getName(), c.name.c_str()) << c.what;
        EXPECT_EQ(answers.renamePrompts, c.prompts) << c.what;
        EXPECT_EQ(static_cast<int>(renameMessages.size()), c.messages) << c.what;
        for (const std::string& m : renameMessages)
            EXPECT_EQ(m, "That name is already in use, please choose another");
        // The group goes before the next case makes its own, which is again called unit.
        delete group;
    }
}

TEST_F(RenameTest, ObjectsAndPlaceholdersTakeTheNameTheUserGives)
{
    auto* placeholder = addTop(new UnFit(site, nullptr, 1, ArSPHERE, "sphere1"));
    answers.queue = { { "ball", true } };
    renameEntity(*placeholder, 0);
    EXPECT_STREQ(placeholder->getName(), "ball");
    // A cancel must leave the name from the rename before it, ball, and not the empty string in
    // the queue.
    answers.queue = { { "", false } };
    renameEntity(*placeholder, 0);
    EXPECT_STREQ(placeholder->getName(), "ball");

    auto* pipe = addTop(new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1, site));
    answers.queue = { { "main", true } };
    renameEntity(*pipe, 0);
    EXPECT_STREQ(pipe->getName(), "main");
}

TEST(MeshFileNames, TheChosenFilterGivesTheExtension)
{
    // The pattern in the filter's brackets decides: its extension is added to a name without one
    // and replaces a different one, as tank.smf becomes tank.wrl. The pattern (*) names no
    // extension, so tank.obj stays as it is.
    const struct {
        const char* name;
        const char* filter;
        const char* expected;
    } cases[] = {
        { "/data/tank", "Virtual Reality Modelling Language (*.wrl)", "/data/tank.wrl" },
        { "/data/tank.smf", "Virtual Reality Modelling Language (*.wrl)", "/data/tank.wrl" },
        { "/data/tank.wrl", "Simple Model Format (*.smf)", "/data/tank.smf" },
        { "/data/tank.obj", "All files (*)", "/data/tank.obj" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(meshFileNameForFilter(c.name, c.filter), c.expected) << c.name << " " << c.filter;
}

} // namespace entitycommandstest
