// The registration table: what its lists accept, how entries move, what
// verification says, and that Register and Unregister move the viewpoint
// and back, leaving one set of pseudo-points per registration.

#include "RegistrationScene.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ItemIcons.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/RegistrationTable.h"
#include "registration/RegistrationTablePopUp.h"
#include "registration/RegistrationWindowHooks.h"
#include "services/BackingFrame.h"

#include <gtest/gtest.h>

#include "math/Trace.h"
#include "services/PopFunction.h"

#include <QLineEdit>
#include <QPushButton>

#include <sstream>

namespace {

// The program's table with its dialog, gone after each test.
class RegistrationTableGuiTest : public ::testing::Test {
protected:
    void SetUp() override { table = &ensureRegistrationTable(); }
    void TearDown() override { deleteRegistrationTable(); }

    // Reads the order from the entries, while rowNames reads it from the widget's rows. The two
    // are kept separately, so a test compares both.
    std::vector<std::string> names(RegistrationListView* list)
    {
        std::vector<std::string> out;
        List<RegistrationEntity>& entries = list->getEntries();
        ListNode<RegistrationEntity>* n = entries.head;
        for (int i = 0; i < entries.count; ++i, n = n->getNext())
            out.push_back(n->item->getEntity()->getName());
        return out;
    }
    std::vector<std::string> rowNames(RegistrationListView* list)
    {
        std::vector<std::string> out;
        GenericListView* widget = list->getListWidget();
        for (int i = 0; i < widget->topLevelItemCount(); ++i)
            out.push_back(widget->topLevelItem(i)->text(0).toStdString());
        return out;
    }

    RegistrationTable* table = nullptr;
};

} // namespace

TEST_F(RegistrationTableGuiTest, OpeningShowsTheViewpointInTheDialogWithEmptyLists)
{
    RegistrationScene scene;
    // Put in before opening, so that the empty list checked below shows that openFor clears what
    // was there.
    table->getReferenceList()->addObject(scene.addPoints({ 1, 1, 1 }).first);
    const std::string longName(70, 'm');
    // The title drops the folders and the backslashes and keeps the 70 letters and the extension.
    table->openFor(*scene.moving, "C:\\models\\" + longName + ".ovr", 3);
    RegistrationTablePopUp* dialog = table->getPopup();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(table->isPopupHidden());
    EXPECT_EQ(table->getNode(), scene.moving);
    EXPECT_TRUE(table->getReferenceList()->getEntries().isEmpty());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("viewpointLineEdit")->text(), QStringLiteral("site2"));
    // A caption of any length keeps the whole file name.
    EXPECT_EQ(dialog->windowTitle().toStdString(), longName + ".ovr [registration]");
    EXPECT_EQ(table->getReferenceList()->getListWidget()->headerItem()->text(0), QStringLiteral("Reference"));
    EXPECT_EQ(table->getUnregisteredList()->getListWidget()->getViewKind(), RegistrationList);

    dialog->findChild<QPushButton*>("closeBttn")->click();
    EXPECT_TRUE(table->isPopupHidden());
    // Closing hides the dialog but does not destroy it: the table still has the same one.
    EXPECT_EQ(table->getPopup(), dialog);
}

TEST_F(RegistrationTableGuiTest, MinimisingTheDialogKeepsItsFrameAndTheDialogOpen)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "plant.ovr", 3);
    RegistrationTablePopUp* dialog = table->getPopup();
    ASSERT_NE(dialog, nullptr);
    BackingFrame* frame = dialog->getFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->isHidden());

    // The frame shrinks to its title bar and stays on the workspace; the
    // table still counts its dialog shown.
    frame->minimiseToggle();
    EXPECT_TRUE(frame->isMinimised());
    EXPECT_FALSE(frame->isHidden());
    EXPECT_FALSE(table->isPopupHidden());

    // The same call restores the frame, so it must also leave the table's view of the dialog
    // unchanged.
    frame->minimiseToggle();
    EXPECT_FALSE(frame->isMinimised());
    EXPECT_FALSE(frame->isHidden());
    EXPECT_FALSE(table->isPopupHidden());

    // Close still hides the frame.
    dialog->findChild<QPushButton*>("closeBttn")->click();
    // The dialog sits inside the frame, so hiding the dialog alone would leave an empty frame on
    // the workspace.
    EXPECT_TRUE(frame->isHidden());
    EXPECT_TRUE(table->isPopupHidden());
}

TEST_F(RegistrationTableGuiTest, DropsRefuseGroupsCloudsAndForeignObjectsInTheUnregisteredList)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "m.ovr", 0);
    struct DropCase {
        const char* name;
        int type;
        RotVkNode* source;
        RegistrationListView* list;
        // The value is the number handed to registrationMessage, so the test can look up the text
        // the box must show.
        int status; // -1 allowed
    };
    RegistrationListView* reference = table->getReferenceList();
    RegistrationListView* unregistered = table->getUnregisteredList();
    // The two point cases from site1 differ only in the list: the unregistered list insists on
    // objects of the viewpoint being registered, while the reference list takes those of another.
    // Groups are refused with the same status in both lists, whichever viewpoint they come from.
    const DropCase cases[] = {
        { "composite group", ArCOMPOSITE_GROUP, scene.moving, unregistered, 6 },
        { "pipe flow", ArPIPE_FLOW_GROUP, scene.reference, reference, 6 },
        { "cloud", ArCLOUD, scene.moving, reference, 5 },
        { "another viewpoint's point into the unregistered list", ArPOINT, scene.reference, unregistered, 4 },
        { "another viewpoint's point into the reference list", ArPOINT, scene.reference, reference, -1 },
        { "the viewpoint's own point into the unregistered list", ArPOINT, scene.moving, unregistered, -1 },
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The shape takes any type number, so one class stands in for groups, clouds and points
        // alike.
        RegistrationTestShape object(c.type, Vector3d(), Vector3d());
        object.setName("dropped");
        const int before = c.list->getEntries().count;
        // Must be in place before the drop, since a refusal opens a box that waits for an answer.
        MessageBoxAnswers answers;
        EXPECT_EQ(copyEntityToRegTable(c.source, c.list, &object), c.status < 0);
        if (c.status < 0) {
            EXPECT_EQ(c.list->getEntries().count, before + 1);
            EXPECT_TRUE(answers.texts.empty());
            // The object lives on the stack of this loop pass, so its entry has to leave the list
            // before the pass ends.
            c.list->deleteAll();
        } else {
            // A refusal must leave the list as it was and say why exactly once.
            EXPECT_EQ(c.list->getEntries().count, before);
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_EQ(answers.texts[0], QString::fromLatin1(registrationMessage(c.status)).toStdString());
        }
    }
}

TEST_F(RegistrationTableGuiTest, MovesKeepEntriesAndRowsInTheSameOrder)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "m.ovr", 0);
    struct MoveCase {
        const char* name;
        int entry;
        int target; // -1 none
        std::vector<std::string> order;
    };
    // The moved entry is taken out and put back directly behind its target. Moving a onto c leaves
    // b, c and then a after c; moving c onto a gives a, c, b. With no target the entry goes to the
    // end.
    const MoveCase cases[] = {
        { "the first onto the third goes last", 0, 2, { "b", "c", "a" } },
        { "the third onto the first goes second", 2, 0, { "a", "c", "b" } },
        { "without a target to the end", 0, -1, { "b", "c", "a" } },
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrationListView* list = table->getReferenceList();
        list->deleteAll();
        std::vector<RegistrationEntity*> entries;
        for (const char* name : { "a", "b", "c" }) {
            PointObject* p = scene.addPoints({ 1, 2, 3 }).first;
            p->setName(name);
            entries.push_back(list->addObject(p));
        }
        EXPECT_TRUE(moveEntityWithinRegTable(list, entries[c.entry], c.target < 0 ? nullptr : entries[c.target]));
        EXPECT_EQ(names(list), c.order);
        // The rows must follow the entries, or the dialog would show pairs other than those that
        // get registered.
        EXPECT_EQ(rowNames(list), c.order);
    }
    // Having no entry to move is refused, although having no target is allowed.
    EXPECT_FALSE(moveEntityWithinRegTable(table->getReferenceList(), nullptr, nullptr));
}

TEST_F(RegistrationTableGuiTest, VerificationStopsAtTheFirstPairThatDoesNotMatch)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "m.ovr", 0);
    struct VerifyCase {
        const char* name;
        std::function<void(RegistrationScene&, RegistrationTable&)> fill;
        const char* message; // null: verified
    };
    const VerifyCase cases[] = {
        { "nothing to reference against", [](RegistrationScene&, RegistrationTable&) {},
            "There are no objects to reference against!\nVerification failed." },
        { "nothing to register",
            [](RegistrationScene& s, RegistrationTable& t) {
                t.getReferenceList()->addObject(s.addPoints({ 1, 1, 1 }).first);
            },
            "There are no objects to register!\nVerification failed." },
        { "different lengths",
            [](RegistrationScene& s, RegistrationTable& t) {
                auto a = s.addPoints({ 1, 1, 1 });
                t.getReferenceList()->addObject(a.first);
                // The same object may be entered twice, which is a quick way to get two entries
                // against one.
                t.getReferenceList()->addObject(a.first);
                t.getUnregisteredList()->addObject(a.second);
            },
            "There must be the same number of objects in each list!\nVerification failed." },
        { "a point against a pipe after a good pair",
            [](RegistrationScene& s, RegistrationTable& t) {
                // The first pair is good, so the failure has to come from the second one.
                auto a = s.addPoints({ 1, 1, 1 });
                t.getReferenceList()->addObject(a.first);
                t.getUnregisteredList()->addObject(a.second);
                t.getReferenceList()->addObject(s.addPipes({ 0, 0, 0 }, { 1, 0, 0 }).first);
                t.getUnregisteredList()->addObject(s.addPoints({ 2, 2, 2 }).second);
            },
            "One or more objects do not match!\nVerification failed." },
        { "an unregistered object of another viewpoint",
            [](RegistrationScene& s, RegistrationTable& t) {
                auto a = s.addPoints({ 1, 1, 1 });
                t.getReferenceList()->addObject(a.first);
                // addObject does not apply the check a drop goes through, so a foreign object can
                // get in this way and verification has to catch it. The object is paired with
                // itself, so its kind matches and its viewpoint is the sole reason to fail.
                t.getUnregisteredList()->addObject(a.first);
            },
            "Unregistered objects must be from\nthe Viewpoint you want to register!\nVerification failed." },
        { "matching pairs",
            [](RegistrationScene& s, RegistrationTable& t) {
                auto a = s.addPipes({ 0, 0, 0 }, { 1, 0, 0 });
                t.getReferenceList()->addObject(a.first);
                t.getUnregisteredList()->addObject(a.second);
            },
            nullptr },
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one scene and one table, so the entries of the case before must go
        // first.
        table->deleteAll();
        c.fill(scene, *table);
        MessageBoxAnswers answers;
        EXPECT_EQ(table->checkMatchings(), c.message == nullptr);
        if (c.message) {
            // One message and no more: verification ends at the first problem and does not report
            // the rest.
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_EQ(answers.texts[0], c.message);
        } else {
            EXPECT_TRUE(answers.texts.empty());
        }
    }
}

namespace {

// Whether the row shows the icon of its object with the match (true) or
// the mismatch flag.
bool registrationRowShows(const RegistrationEntity* entry, bool match)
{
    // Asks the item which icon it would choose for the given flags and compares that with the
    // pixmap the row holds. The cache keys are equal when both share the same image data, so no
    // pixels need comparing. If there is no such icon the answer is false, whichever flag was
    // asked about.
    const EntityListViewItem* item = entry->getItem();
    int set = -1;
    int variant = 0;
    item->pickIcon(true, true, false, match, !match, false, true, 0, set, variant);
    const QPixmap* expected = ItemIcons::iconVariant(set, variant);
    return expected && item->data(0, Qt::DecorationRole).value<QPixmap>().cacheKey() == expected->cacheKey();
}

} // namespace

TEST_F(RegistrationTableGuiTest, AMismatchMarksItsPairAndLeavesTheEarlierPairsMatched)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "m.ovr", 0);
    auto points = scene.addPoints({ 1, 1, 1 });
    auto pipes = scene.addPipes({ 0, 0, 0 }, { 1, 0, 0 });
    // The entries alternate between the lists, so 0 and 1 are the first pair, 2 and 3 the pipe
    // against a point, and 4 and 5 a pair of pipes that would match.
    RegistrationEntity* entries[] = { table->getReferenceList()->addObject(points.first),
        table->getUnregisteredList()->addObject(points.second), table->getReferenceList()->addObject(pipes.first),
        table->getUnregisteredList()->addObject(scene.addPoints({ 2, 2, 2 }).second),
        table->getReferenceList()->addObject(pipes.first), table->getUnregisteredList()->addObject(pipes.second) };
    MessageBoxAnswers answers;
    EXPECT_FALSE(table->checkMatchings());
    EXPECT_TRUE(registrationRowShows(entries[0], true));
    EXPECT_TRUE(registrationRowShows(entries[1], true));
    EXPECT_TRUE(registrationRowShows(entries[2], false));
    EXPECT_TRUE(registrationRowShows(entries[3], false));
    // Verification stopped before the third pair.
    EXPECT_FALSE(registrationRowShows(entries[4], true));
    EXPECT_FALSE(registrationRowShows(entries[4], false));
}

TEST_F(RegistrationTableGuiTest, RegisterMovesTheViewpointAndUnregisterPutsItBackExactly)
{
    RegistrationScene scene;
    // Site2 starts away from the identity, so that a registration applied on top of the old pose,
    // instead of replacing it, would give a wrong place.
    scene.moving->setRT(0.01, 0.02, -0.03, 0.5, 0.25, -0.125);
    scene.moving->rebuildMatrices();
    // The pairs are made for the viewpoint at the identity: its start pose
    // is an arbitrary guess the registration replaces.
    const Vector3d startRotation = scene.moving->getRotation();
    // Read back from the node and not copied from the literals above, because the comparison after
    // unregistering is exact.
    const Vector3d startTranslation = scene.moving->getTranslation();
    table->openFor(*scene.moving, "m.ovr", 0);
    for (const auto& pair : { scene.addPipes({ 0, 0, 0 }, { 3, 0, 0 }), scene.addPipes({ 1, 1, 2 }, { 1, 1, 5 }) }) {
        table->getReferenceList()->addObject(pair.first);
        table->getUnregisteredList()->addObject(pair.second);
    }
    // The point is needed besides the pipes: two crossing pipes alone still allow a half turn.
    auto point = scene.addPoints({ 2, -3, 1 });
    table->getReferenceList()->addObject(point.first);
    table->getUnregisteredList()->addObject(point.second);

    MessageBoxAnswers answers;
    ASSERT_TRUE(table->registerObjects());
    // Success is reported in a box too, and its count is of pairs: two of pipes and one of points.
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "The registration was successful.\n3 matches were used to compute the transformation.");
    EXPECT_TRUE(table->hasRegistered());
    EXPECT_EQ(scene.moving->getDynamicPlacement(), 1);
    for (const Vector3d& p : { Vector3d(0, 0, 0), Vector3d(1, -2, 3) }) {
        double toWorld[16];
        scene.moving->getTransfToLevel(toWorld, 1, false);
        // The matrix multiplies a row vector, so the translation is in elements 12 to 14. For p =
        // (0, 0, 0) the result is just those three, which must equal trueTranslation, (12, 4, -1).
        const Vector3d found(p.x * toWorld[0] + p.y * toWorld[4] + p.z * toWorld[8] + toWorld[12],
            p.x * toWorld[1] + p.y * toWorld[5] + p.z * toWorld[9] + toWorld[13],
            p.x * toWorld[2] + p.y * toWorld[6] + p.z * toWorld[10] + toWorld[14]);
        const Vector3d expected = regRotate(scene.trueRotation, p) + scene.trueTranslation;
        EXPECT_NEAR(length(found - expected), 0.0, 1e-9);
    }

    ASSERT_TRUE(table->unregisterObjects());
    // Compared with EXPECT_EQ on purpose: the old pose must come back bit for bit, which undoing
    // the transformation by calculation would not ensure because of rounding.
    EXPECT_EQ(scene.moving->getRotation().x, startRotation.x);
    EXPECT_EQ(scene.moving->getRotation().y, startRotation.y);
    EXPECT_EQ(scene.moving->getRotation().z, startRotation.z);
    EXPECT_EQ(scene.moving->getTranslation().x, startTranslation.x);
    EXPECT_EQ(scene.moving->getTranslation().y, startTranslation.y);
    EXPECT_EQ(scene.moving->getTranslation().z, startTranslation.z);
    EXPECT_FALSE(table->hasRegistered());
    // Unregistering also empties the reference list, so a new attempt starts without the old
    // pairs.
    EXPECT_TRUE(table->getReferenceList()->getEntries().isEmpty());
}

TEST_F(RegistrationTableGuiTest, EachRegistrationLeavesOneSetOfPseudoPointsUntilUnregister)
{
    RegistrationScene scene;
    scene.trueRotation = Vector3d(0, 0, 0);
    scene.referenceRotation = Vector3d(0, 0, 0);
    // The node and the scene's fields are given the same pose by hand, before addPoints uses the
    // fields. Both rotations are zero because pseudo-points go straight up from the real ones and
    // suit level viewpoints alone.
    scene.reference->setRT(0, 0, 0, 1, 2, 3);
    scene.referenceTranslation = Vector3d(1, 2, 3);
    scene.reference->rebuildMatrices();
    table->openFor(*scene.moving, "m.ovr", 0);
    auto point = scene.addPoints({ 2, -3, 1 });
    table->getReferenceList()->addObject(point.first);
    table->getUnregisteredList()->addObject(point.second);
    // Taken with the real points already in, so anything above these counts is a pseudo-point.
    const int referenceObjects = scene.reference->getObjectList().count;
    const int movingObjects = scene.moving->getObjectList().count;

    MessageBoxAnswers answers;
    // One point pair needs two pseudo-points on each side, four in all. The second press must
    // replace the first set; if it added another, the count would be 8 and each node would hold
    // four extra objects.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(table->registerObjects());
        EXPECT_EQ(table->pseudoPointCount(), 4);
        EXPECT_EQ(scene.reference->getObjectList().count, referenceObjects + 2);
        EXPECT_EQ(scene.moving->getObjectList().count, movingObjects + 2);
    }
    EXPECT_EQ(answers.texts.size(), 2u);
    ASSERT_TRUE(table->unregisterObjects());
    // Unregistering has to clear both the table's own count and the objects on the two nodes.
    EXPECT_EQ(table->pseudoPointCount(), 0);
    EXPECT_EQ(scene.reference->getObjectList().count, referenceObjects);
    EXPECT_EQ(scene.moving->getObjectList().count, movingObjects);
}

TEST_F(RegistrationTableGuiTest, AViewpointThatGoesIsForgottenAndItsEntriesEmptied)
{
    // Held by pointer so that the scene can be destroyed in the middle of the test while the table
    // lives on.
    auto scene = std::make_unique<RegistrationScene>();
    table->openFor(*scene->moving, "m.ovr", 0);
    auto pair = scene->addPoints({ 1, 1, 1 });
    table->getReferenceList()->addObject(pair.first);
    table->getUnregisteredList()->addObject(pair.second);
    // What the node's destructor asks of the registration window.
    forgetViewpointRegistrationNode(scene->moving);
    // The order matters: the table is told to forget the node first, while the node still exists.
    scene.reset();
    EXPECT_EQ(table->getNode(), nullptr);
    // The entry outlives its object. It stays in the list with a null entity, so code that walks
    // the entries has to expect null there.
    EXPECT_EQ(table->getUnregisteredList()->getEntries().head->item->getEntity(), nullptr);
    MessageBoxAnswers answers;
    // With no viewpoint set, both commands must simply return false and not reach for the old
    // node.
    EXPECT_FALSE(table->registerObjects());
    EXPECT_FALSE(table->unregisterObjects());
}

TEST_F(RegistrationTableGuiTest, TheListAndEntryMenusRemoveEntriesAndLogWhatTheyDoNotKnow)
{
    RegistrationScene scene;
    table->openFor(*scene.moving, "m.ovr", 0);
    RegistrationListView* list = table->getReferenceList();
    std::ostringstream log;
    // The log goes to a local stream, so it has to be detached before this function returns. The
    // checks below are all EXPECTs, which do not leave early, so the reset at the end is reached.
    setLogStream(&log);
    struct MenuCase {
        const char* name;
        bool onEntry;
        int item;
        int entriesLeft;
        const char* logged; // null: nothing
    };
    // Item 0 means something different in each menu: on an entry it removes that one and leaves 2
    // of 3, on the list it removes all. Unknown numbers change nothing and are logged with the
    // name of the function that received them.
    const MenuCase cases[] = {
        { "&Remove on an entry", true, 0, 2, nullptr },
        { "&Remove All on the list", false, 0, 0, nullptr },
        { "an unknown entry item", true, 4, 3, "RegistrationEntity::linkCallReg ==> ERROR! menuIndex = 4" },
        { "an unknown list item", false, 2, 3, "RegistrationListView::linkCallRegTable ==> ERROR! menuIndex = 2" },
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        list->deleteAll();
        for (int i = 0; i < 3; ++i)
            list->addObject(scene.addPoints({ 1, 2, 3 }).first);
        // Empties the log so that a message from the case before cannot satisfy this one.
        log.str(std::string());
        // A null entry sends the choice to the list's menu. The result is 1 even for an unknown
        // item, so the log is the one sign that nothing was done.
        EXPECT_EQ(linkCallRegTable(list, c.onEntry ? list->getEntries().head->item : nullptr, 1, c.item), 1);
        EXPECT_EQ(list->getEntries().count, c.entriesLeft);
        EXPECT_EQ(list->getListWidget()->topLevelItemCount(), c.entriesLeft);
        if (c.logged)
            EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        else
            EXPECT_EQ(log.str(), "");
    }
    log.str(std::string());
    // With neither a list nor an entry there is nothing to act on, and this is the one call here
    // that returns -1.
    EXPECT_EQ(linkCallRegTable(nullptr, nullptr, 0, 0), -1);
    EXPECT_NE(log.str().find("linkCallRegTable ==> both regEnt and rlv are NULL !!"), std::string::npos);
    // The first label of each menu belongs to item 0, the number the cases above pass for removal.
    EXPECT_EQ(getRegTableMenu(0)->begin()->label, "&Remove All");
    EXPECT_EQ(getRegTableMenu(1)->begin()->label, "&Remove");
    setLogStream(nullptr);
}
