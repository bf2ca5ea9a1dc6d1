// Undo of modelling operations: objects are only ever marked erased or not.
#include "model/SceneFixture.h"

namespace {
class ModelUndoHistoryTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        scene = makeMultiModelScene();
        site = scene->addViewpoint("site1");
        history = &scene->world->getUndoHistory();
    }
    void TearDown() override
    {
        scene.reset();
        ModelTest::TearDown();
    }
    TestEntity* add(const char* name, int listId)
    {
        auto* e = new TestEntity(ArPIPE, name);
        e->setListId(listId);
        site->addObject(e);
        site->getObjectList().addTail(e);
        return e;
    }
    // What a cut does: hide the pipe, make two halves.
    void cut(TestEntity* pipe, TestEntity*& a, TestEntity*& b, int idA, int idB)
    {
        history->beginStep();
        history->recordChange(pipe, 0);
        a = add("a", idA);
        b = add("b", idB);
        history->recordChange(a, 1);
        history->recordChange(b, 1);
        pipe->setErased(1);
    }

    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;
    ModelUndoHistory* history = nullptr;
};
} // namespace

TEST_F(ModelUndoHistoryTest, UndoOfACutShowsThePipeAndHidesTheHalves)
{
    TestEntity* pipe = add("pipe", 11);
    TestEntity *a, *b;
    cut(pipe, a, b, 12, 13);
    ASSERT_EQ(history->stepCount(), 1);
    EXPECT_EQ(history->getSteps().front().removedEntries.size(), 1u);
    EXPECT_EQ(history->getSteps().front().addedEntries.size(), 2u);

    a->setDisplayListDirty(0);
    history->undoLastStep();
    EXPECT_EQ(pipe->isErased(), 0);
    EXPECT_EQ(a->isErased(), 1);
    EXPECT_EQ(b->isErased(), 1);
    EXPECT_EQ(a->isDisplayListDirty(), 1);
    EXPECT_EQ(history->stepCount(), 0);
    EXPECT_EQ(site->getObjectList().count, 3); // nothing deleted

    history->undoLastStep(); // no step: nothing happens
    EXPECT_EQ(pipe->isErased(), 0);
}

TEST_F(ModelUndoHistoryTest, TwoUndosTakeTheStepsBackNewestFirst)
{
    TestEntity* pipe = add("pipe", 21);
    TestEntity *a, *b, *c, *d;
    cut(pipe, a, b, 22, 23);
    cut(a, c, d, 24, 25);

    history->undoLastStep();
    EXPECT_EQ(a->isErased(), 0);
    EXPECT_EQ(c->isErased(), 1);
    EXPECT_EQ(d->isErased(), 1);
    EXPECT_EQ(pipe->isErased(), 1);
    history->undoLastStep();
    EXPECT_EQ(pipe->isErased(), 0);
    EXPECT_EQ(a->isErased(), 1);
    EXPECT_EQ(b->isErased(), 1);
}

TEST_F(ModelUndoHistoryTest, AnObjectErasedWhenRecordedStaysErased)
{
    TestEntity* pipe = add("pipe", 31);
    pipe->setErased(1);
    history->beginStep();
    history->recordChange(pipe, 0);
    history->undoLastStep();
    EXPECT_EQ(pipe->isErased(), 1);
}

TEST_F(ModelUndoHistoryTest, ObjectsSharingADisplayListAreToldApart)
{
    // Points share the view's marker list; objects not yet compiled all have
    // list 0. Undo must act on the object it recorded, not the first one
    // with the same list name.
    for (int sharedList : { 7, 0 }) {
        SCOPED_TRACE(sharedList);
        TestEntity* first = add("p1", sharedList);
        TestEntity* second = add("p2", sharedList);
        history->beginStep();
        history->recordChange(second, 0);
        second->setErased(1);
        history->undoLastStep();
        EXPECT_EQ(second->isErased(), 0);
        EXPECT_EQ(first->isErased(), 0);

        history->beginStep();
        history->recordChange(second, 1);
        history->undoLastStep();
        EXPECT_EQ(second->isErased(), 1);
        EXPECT_EQ(first->isErased(), 0);
    }
}

TEST_F(ModelUndoHistoryTest, AnEntryFollowsItsObjectThroughAListNameChange)
{
    // A point takes the view's marker list when it is first drawn: an entry
    // made before still names it.
    TestEntity* point = add("point", 0);
    history->beginStep();
    history->recordChange(point, 1);
    point->setListId(41);
    history->undoLastStep();
    EXPECT_EQ(point->isErased(), 1);

    // An object deleted since it was recorded changes nothing either.
    TestEntity* gone = add("gone", 42);
    history->beginStep();
    history->recordChange(gone, 1);
    delete gone;
    history->undoLastStep();
    EXPECT_EQ(history->stepCount(), 0);
}

TEST_F(ModelUndoHistoryTest, RecordingNeedsAListedObjectAndAKnownSelector)
{
    TestEntity outsider(ArPIPE, "outsider");
    TestEntity* pipe = add("pipe", 51);
    // Recording before a step is begun opens one rather than losing the
    // change.
    history->recordChange(pipe, 0);
    ASSERT_EQ(history->stepCount(), 1);
    EXPECT_EQ(history->getSteps().front().removedEntries.size(), 1u);

    history->recordChange(&outsider, 0);
    history->recordChange(pipe, 2);
    history->recordChange(nullptr, 1);
    EXPECT_EQ(history->stepCount(), 1);
    EXPECT_EQ(history->getSteps().front().removedEntries.size(), 1u);
    EXPECT_TRUE(history->getSteps().front().addedEntries.empty());
}

TEST_F(ModelUndoHistoryTest, RestoreByListName)
{
    TestEntity* pipe = add("pipe", 61);
    EXPECT_TRUE(history->restoreErasedState(61, 0));
    EXPECT_EQ(pipe->isErased(), 1);
    EXPECT_TRUE(history->restoreErasedState(61, 1));
    EXPECT_EQ(pipe->isErased(), 0);
    EXPECT_FALSE(history->restoreErasedState(99, 1));
}

TEST_F(ModelUndoHistoryTest, TheRootsConnectionsUndoOneEntryAtATimeAndSayWhenThereIsNone)
{
    ObjectConnections& connections = scene->world->getObjectConnections();
    EXPECT_FALSE(connections.undo());
    TestEntity* pipe = add("pipe", 41);
    // A deletion, then a fit.
    connections.newEntry();
    connections.addConnection(pipe, 0);
    pipe->setDeleted(1);
    EXPECT_EQ(pipe->isDeleted(), 1);
    connections.newEntry();
    TestEntity* fitted = add("fitted", 42);
    connections.addConnection(fitted, 1);
    EXPECT_EQ(connections.entryCount(), 2);

    EXPECT_TRUE(connections.undo());
    EXPECT_EQ(fitted->isDeleted(), 1);
    EXPECT_EQ(pipe->isDeleted(), 1);
    EXPECT_TRUE(connections.undo());
    EXPECT_EQ(pipe->isDeleted(), 0);
    EXPECT_FALSE(connections.undo());
    EXPECT_EQ(site->getObjectList().count, 2); // nothing deleted for good
}

// A deletion takes the object out of the model's lists, its sub-tree with
// it; undo puts it back in its place.
TEST_F(ModelUndoHistoryTest, ADeletedGroupComesBackInItsPlaceWithItsMembers)
{
    TestEntity* before = add("before", 31);
    TestEntity* group = add("group", 32);
    TestEntity* after = add("after", 33);
    auto* member = group->adopt(new TestEntity(ArPIPE, "member"));
    auto* erasedMember = group->adopt(new TestEntity(ArPIPE, "cut earlier"));
    erasedMember->setErased(1);

    ASSERT_TRUE(history->deleteObject(group));
    EXPECT_EQ(site->getObjectList().getNodeOf(group), nullptr);
    EXPECT_NE(site->getDeletedObjects().getNodeOf(group), nullptr);
    for (ThreeDEntity* e : { static_cast<ThreeDEntity*>(group), static_cast<ThreeDEntity*>(member) })
        EXPECT_EQ(e->isErased(), 1) << e->getName();
    EXPECT_EQ(history->getSteps().front().removedEntries.size(), 3u);

    history->undoLastStep();
    ASSERT_EQ(site->getObjectList().count, 3);
    EXPECT_EQ(site->getObjectList().getNode(1)->item, before);
    EXPECT_EQ(site->getObjectList().getNode(2)->item, group);
    EXPECT_EQ(site->getObjectList().getNode(3)->item, after);
    EXPECT_EQ(site->getDeletedObjects().count, 0);
    EXPECT_EQ(group->isErased(), 0);
    EXPECT_EQ(member->isErased(), 0);
    EXPECT_EQ(member->getParent(), group);
    // What was erased before the deletion stays erased.
    EXPECT_EQ(erasedMember->isErased(), 1);
}

TEST_F(ModelUndoHistoryTest, ADeletedMemberWhoseGroupWentComesBackAtTheTop)
{
    TestEntity* group = add("group", 41);
    auto* member = group->adopt(new TestEntity(ArPIPE, "member"));
    site->addObject(member);
    ASSERT_TRUE(history->deleteObject(member));
    EXPECT_EQ(group->getChildList().count, 0);
    // The group goes for good meanwhile (as emptying a node does).
    site->getObjectList().removeItem(group);
    delete group;

    history->undoLastStep();
    EXPECT_NE(site->getObjectList().getNodeOf(member), nullptr);
    EXPECT_EQ(member->getParent(), nullptr);
    EXPECT_EQ(member->isErased(), 0);
}

TEST_F(ModelUndoHistoryTest, AnObjectOutsideTheWorldIsNotDeletedByIt)
{
    TestEntity loose(ArPIPE, "loose");
    EXPECT_FALSE(history->deleteObject(&loose));
    EXPECT_FALSE(history->deleteObject(nullptr));
    EXPECT_EQ(history->stepCount(), 0);
    // A deleted object waiting for undo goes with its node.
    TestEntity* pipe = add("pipe", 51);
    ASSERT_TRUE(history->deleteObject(pipe));
    scene.reset();
}
