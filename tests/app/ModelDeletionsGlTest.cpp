// Deleting model objects in the program as it starts, on the sample model:
// the Delete of the Modelling Control's menu is taken back by Undo as Edit >
// Delete Object is, a group the user made coming back with its members in
// it; the Object Info page and the Object Placement window let a deleted object
// go, and the Viewpoint Placement window shows the pose a registration
// gives.
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "dialogs/PlacementPopUp.h"
#include "dialogs/PlacementPromptBox.h"
#include "dialogs/PositionFields.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"
#include "services/PopFunction.h"
#include "view3d/ClickScript.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the program through its own menus on the sample model and checks that the model, the
// lists and the open windows agree after a deletion, an undo or a registration. SetUp opens the
// model and leaves view and station for the tests, and gtest makes a new fixture, so a new
// program, for every test. Effects arrive some time after a command is given, so a test triggers a
// command, polls with waitFor, then repeats the awaited conditions one by one, which shows which
// part failed when a wait runs out.
class ModelDeletions : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp, and gtest then skips the test's body, so the tests may
    // use view and station without checking them.
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        // at() throws when the index is out of range. The registration test also takes viewpoint
        // 1, so the sample must hold at least two scans.
        station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
        // The objects get their rows in the Modelling Control's lists.
        view->showModellingControl(1);
        ASSERT_TRUE(orvtest::waitFor([this] { return modellingControlShown(view); }))
            << "the Modelling Control is shown";
    }

    // The entry of the entity's menu chosen; the caller waits for what it
    // does.
    void choose(ThreeDEntity* entity, const std::string& label) { chooseFromMenu(station, entity, label); }

    // Edit > Undo, then the wait until done() holds.
    void undo(const std::function<bool()>& done)
    {
        // QAction::trigger() does nothing on a disabled action; the wait then runs out and reports
        // it. done is called within this method, so the callers' lambdas may capture their locals
        // by reference.
        mainWindow->action("editUndoAction")->trigger();
        EXPECT_TRUE(orvtest::waitFor(done)) << "the undo is done";
    }

    // Whether the Object Placement window is open on the entity.
    static bool placing(const ThreeDEntity* entity)
    {
        // No window counts as not placing, so this can be polled before the window has opened.
        PlacementPopUp* window = objectPlacementWindow(false);
        return window && window->getTarget() == entity;
    }

    // Makes a pipe from x = 0 to x = 1 at the given y; differing y values keep the pipes of one
    // test apart. With a group, the pipe is entered by hand at the tail of the group's children
    // and in the station's objects, so the order of calls sets the order of members. Without one,
    // the view enters and names it.
    PipeObject* pipeIn(ThreeDEntity* group, const char* name, double y)
    {
        auto* pipe = new PipeObject(Vector3d(0, y, 0), Vector3d(1, y, 0), 0.05, station, group);
        if (group) {
            group->getChildList().addTail(pipe);
            station->addObject(pipe);
            pipe->setName(name);
        } else {
            view->nameEntityInNode(pipe, station, name);
        }
        return pipe;
    }

    // Gives the place counted from 0, or -1 when the entity is not in the list. Node numbers start
    // at 1: the first member has number 1 and gives 0, so -1 cannot be mistaken for a place.
    int placeIn(List<ThreeDEntity>& list, ThreeDEntity* entity)
    {
        ListNode<ThreeDEntity>* node = list.getNodeOf(entity);
        return node ? list.getNodeNumber(node) - 1 : -1;
    }

    // Returns a reference, since a vector of unique_ptr cannot be copied. The waits call this
    // afresh at each poll and so see the page's present rows.
    static const std::vector<std::unique_ptr<InfoRowEntry>>& infoRows()
    {
        return ComponentsBrowser::instance()->getInfoPage()->getInfoRows();
    }

    RunningProgram program;
    // Borrowed from the open model, not owned: both pointers hold only as long as the program
    // keeps that model open.
    threeDrawMulti_c* view = nullptr;
    RotVkNode* station = nullptr;
};

} // namespace

TEST_F(ModelDeletions, TheModellingControlsDeleteIsTakenBackByUndo)
{
    PipeObject* pipe = pipeIn(nullptr, "Line 7", 1.0);
    pipeIn(nullptr, "Line 8", 2.0);
    const int place = placeIn(station->getObjectList(), pipe);
    ASSERT_NE(pipe->getListItem(), nullptr);

    // Described and placed through its menu.
    choose(pipe, "O&bject Information ...");
    ASSERT_TRUE(orvtest::waitFor([] { return !infoRows().empty(); })) << "Object Info describes the pipe";
    ASSERT_FALSE(infoRows().empty());
    choose(pipe, "Ob&ject Placement ...");
    ASSERT_TRUE(orvtest::waitFor([pipe] { return placing(pipe); })) << "the Object Placement window places the pipe";
    ASSERT_NE(objectPlacementWindow(false), nullptr);
    ASSERT_EQ(objectPlacementWindow(false)->getTarget(), pipe);

    // Both are reset just before the delete, so that a box or a modified flag found afterwards
    // comes from the delete and not from the steps that set up the pipe.
    program.clearBoxes();
    view->setModified(false);
    choose(pipe, "Dele&te");
    // The pipe is still read after its deletion: the object stays in memory marked as erased, and
    // the undo brings back this same object, as the pointer comparison at the end shows.
    EXPECT_TRUE(orvtest::waitFor([pipe] { return pipe->isErased() && !pipe->getListItem() && infoRows().empty(); }))
        << "the pipe deleted, its row and its description gone";
    // gtest evaluates the streamed message only on failure, when there is a box, so front() is not
    // called on an empty list.
    EXPECT_TRUE(program.boxes().empty()) << "a plain object goes without a question: " << program.boxes().front();
    EXPECT_EQ(station->findObjectByName("Line 7"), nullptr);
    EXPECT_EQ(pipe->getListItem(), nullptr);
    EXPECT_TRUE(pipe->isErased());
    EXPECT_TRUE(view->isModified());
    // Nothing describes or places it any more.
    EXPECT_TRUE(infoRows().empty());
    // The window is expected to stay open and merely lose its target, hence no null check before
    // it is used.
    EXPECT_NE(objectPlacementWindow(false)->getTarget(), pipe);

    undo([&] { return !pipe->isErased() && pipe->getListItem(); });
    EXPECT_EQ(placeIn(station->getObjectList(), pipe), place);
    EXPECT_FALSE(pipe->isErased());
    EXPECT_NE(pipe->getListItem(), nullptr);
    EXPECT_EQ(station->findObjectByName("Line 7"), pipe);
}

TEST_F(ModelDeletions, AGroupComesBackWithItsMembersInIt)
{
    ThreeDEntity* group = nullptr;
    const std::string name = "Skid";
    ASSERT_NE(entityFactory(), nullptr);
    // The factory hands the new group back through its fifth argument; group starts as null so
    // that the assertion after the call can tell when none was made.
    entityFactory()(nullptr, ArCOMPOSITE_GROUP, station, 1, &group, &name, 0);
    ASSERT_NE(group, nullptr);
    // Not the active group, which cannot be deleted.
    runEntityCommand(EntityCommand::GroupActivate, *group, 0);
    PipeObject* first = pipeIn(group, "Suction", 1.0);
    PipeObject* second = pipeIn(group, "Discharge", 2.0);
    PipeObject* after = pipeIn(nullptr, "Line 9", 3.0);
    station->reparentAllObjects();
    ASSERT_TRUE(orvtest::waitFor([&] { return group->getListItem() && first->getListItem(); }))
        << "the group and its members are listed";
    // Taken once the group and all three pipes are in, as later additions could shift it.
    const int place = placeIn(station->getObjectList(), group);
    ASSERT_NE(group->getListItem(), nullptr);
    ASSERT_NE(first->getListItem(), nullptr);

    // Given before the delete is chosen, so that the answer is ready when the question comes up.
    program.answer("Do you really want to delete this group?", QStringLiteral("&Yes"));
    choose(group, "Dele&te");
    // The group counts as gone when it has left the station's list, while its members are
    // recognised by their erased mark.
    EXPECT_TRUE(orvtest::waitFor([&] {
        return placeIn(station->getObjectList(), group) == -1 && first->isErased() && second->isErased();
    })) << "the group deleted with its members";
    EXPECT_EQ(placeIn(station->getObjectList(), group), -1);
    for (PipeObject* member : { first, second }) {
        EXPECT_TRUE(member->isErased()) << member->getName();
        EXPECT_EQ(member->getListItem(), nullptr);
    }
    // An exact comparison: both members must be gone, and the pipe outside the group must be left
    // alone.
    EXPECT_EQ(shownPipesOf(station), std::vector<PipeObject*> { after });

    undo([&] { return placeIn(station->getObjectList(), group) == place && group->getListItem(); });
    EXPECT_EQ(placeIn(station->getObjectList(), group), place);
    ASSERT_NE(group->getListItem(), nullptr);
    // Suction was added before Discharge, so places 0 and 1 show that the members' order survived
    // as well as their membership.
    EXPECT_EQ(placeIn(group->getChildList(), first), 0);
    EXPECT_EQ(placeIn(group->getChildList(), second), 1);
    for (PipeObject* member : { first, second }) {
        // Membership is kept in three places that must agree: the group's child list, the member's
        // parent pointer and the nesting of the rows.
        EXPECT_FALSE(member->isErased()) << member->getName();
        EXPECT_EQ(member->getParent(), group);
        ASSERT_NE(member->getListItem(), nullptr);
        EXPECT_EQ(member->getListItem()->parent(), group->getListItem()) << member->getName();
    }
}

TEST_F(ModelDeletions, AnOpenViewpointPlacementWindowShowsThePoseARegistrationGives)
{
    RotVkNode* second = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(1);
    // Starting from a zero pose makes the registration's move unmistakable. The matrices are
    // rebuilt from the new pose before the window opens on it.
    second->setRT(0, 0, 0, 0, 0, 0);
    second->rebuildMatrices();
    second->executeNodeMenuItem(1, 15); // Placement
    ASSERT_TRUE(orvtest::waitFor([second] {
        return viewpointPlacementWindow(false) && viewpointPlacementWindow(false)->getTarget() == second;
    })) << "the Placement window places the viewpoint";
    PlacementPopUp* window = viewpointPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getTarget(), second);
    // A missing field gives "(none)", so a wrong field name fails as a text mismatch instead of
    // dereferencing null.
    const auto shown = [window](const char* field) {
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
        return edit ? edit->text() : QStringLiteral("(none)");
    };
    QString moved[3];
    // The expected texts are worked out through the same view, so the test does not fix how a
    // position is written.
    ASSERT_TRUE(positionFieldTexts(view, Vector3d(0, 0, 0), 1, moved));
    EXPECT_EQ(shown("xTransInput"), moved[0]);

    // "Register with Targets" puts the station back where the sample stood
    // it, and the window shows where.
    nodeMenuChosen(second, 1, 4, 0);
    // The translation's length is 0 before the registration, so the limit of 1.0 holds the wait
    // until the station has moved. The expected texts are worked out anew at each poll, from the
    // pose of that moment.
    EXPECT_TRUE(orvtest::waitFor([&] {
        QString now[3];
        return length(second->getTranslation()) > 1.0 && positionFieldTexts(view, second->getTranslation(), 1, now)
            && shown("xTransInput") == now[0] && shown("yTransInput") == now[1] && shown("zTransInput") == now[2];
    })) << "the viewpoint registered, and the window shows where";
    ASSERT_GT(length(second->getTranslation()), 1.0);
    QString registered[3];
    ASSERT_TRUE(positionFieldTexts(view, second->getTranslation(), 1, registered));
    EXPECT_EQ(shown("xTransInput"), registered[0]);
    EXPECT_EQ(shown("yTransInput"), registered[1]);
    EXPECT_EQ(shown("zTransInput"), registered[2]);
}

TEST_F(ModelDeletions, APipeTakenBackByUndoIsNoLongerDescribedOrPlaced)
{
    // Made as the fits make their pipes: one step of the model's history.
    RotVkNode* world = view->getBaseNode();
    auto* pipe = new PipeObject(Vector3d(0, 1, 0), Vector3d(1, 1, 0), 0.05, world);
    // The entry is opened before the connection is added, so that the pipe lands in a step of its
    // own and one undo takes back just that.
    world->getObjectConnections().newEntry();
    view->nameEntityInNode(pipe, world, "Line 6");
    world->getObjectConnections().addConnection(pipe, 1);
    ASSERT_TRUE(orvtest::waitFor([pipe] { return pipe->getListItem() != nullptr; })) << "the pipe is listed";
    pipe->showObjectInformation(true);
    ASSERT_TRUE(orvtest::waitFor([] { return !infoRows().empty(); })) << "Object Info describes the pipe";
    ASSERT_FALSE(infoRows().empty());
    runEntityCommand(EntityCommand::ObjectPlacement, *pipe, 0);
    ASSERT_TRUE(orvtest::waitFor([pipe] { return placing(pipe); })) << "the Object Placement window places the pipe";
    ASSERT_NE(objectPlacementWindow(false), nullptr);
    ASSERT_EQ(objectPlacementWindow(false)->getTarget(), pipe);

    // Here the undo takes back a creation, so it must leave what a delete leaves: the pipe erased,
    // with no row, description or placement.
    undo([pipe] { return pipe->isErased() && !pipe->getListItem() && infoRows().empty() && !placing(pipe); });
    EXPECT_TRUE(pipe->isErased());
    EXPECT_EQ(pipe->getListItem(), nullptr);
    EXPECT_TRUE(infoRows().empty());
    EXPECT_NE(objectPlacementWindow(false)->getTarget(), pipe);
}

// Edit > Delete Object asks for the object on the status line; once the
// deletion ends (the object deleted, or Esc) the question goes and what
// came of it is said.
TEST_F(ModelDeletions, TheDeletionsPromptsGoFromTheStatusLineWhenItEnds)
{
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.3, station);
    view->nameEntityInNode(pipe, station, "Line 5");
    // The eye has the same x and z as the pipe's middle (0, 3, 0.5) and stands 7 units before it,
    // from y = -4 to y = 3.
    view->setGlobalEyePosn(0, -4, 0.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    // The click's position is projected after this frame, so that it belongs to the new eye
    // position.
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";
    const Vector3d at = view->worldToWindow(Vector3d(0, 3, 0.5));
    // Rounded to the nearest pixel, as a bare cast would cut 299.7 down to 299.
    const Step onPipe = leftAt(int(std::lround(at.x)), int(std::lround(at.y)));
    // The runs share one pipe, so the one that deletes it must come last. Its closing Esc must not
    // bring the pipe back.
    const struct {
        const char* what;
        const char* action;
        std::vector<Step> steps;
        const char* said;
        bool deleted;
    } runs[] = {
        { "Esc", "editDeleteObjectAction", { escape() }, "Object deletion cancelled!", false },
        { "a pipe where a section is asked for, then Esc", "editDeleteObjectTypeSectionAction", { onPipe, escape() },
            "Object deletion cancelled!", false },
        { "a click on the pipe", "editDeleteObjectAction", { onPipe, escape() }, "Object Line 5 deleted.", true },
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        // The search starts here because the first two runs end with the same words: from the
        // log's start, the second would match the first run's line at once.
        const std::size_t logBefore = program.log().size();
        {
            // Set up before the action is triggered, so that the clicks and keys are ready when
            // the deletion asks for its object.
            Script script(view, run.steps);
            mainWindow->action(run.action)->trigger();
            EXPECT_TRUE(orvtest::waitFor([&] { return program.log().find(run.said, logBefore) != std::string::npos; }))
                << "the deletion ends saying how";
        }
        // The log proves that the question was asked. Without this, its absence from the status
        // field would also pass if it had not been shown at all.
        const std::string asked = program.log().substr(logBefore);
        EXPECT_NE(asked.find("showStatusMessage ==> Select the object you want deleted."), std::string::npos) << asked;
        ASSERT_NE(statusTextField(), nullptr);
        const std::string shown = statusTextField()->toPlainText().toStdString();
        EXPECT_EQ(shown.find("Select the object you want deleted."), std::string::npos) << shown;
        EXPECT_EQ(shown.find("is not a section"), std::string::npos) << shown;
        EXPECT_NE(shown.find(run.said), std::string::npos) << shown;
        EXPECT_EQ(pipe->isErased(), run.deleted);
    }
}
