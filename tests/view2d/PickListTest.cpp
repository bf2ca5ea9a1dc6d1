// The measurement state shared by a view's 2D windows and bubble views:
// tracking and clicked picks, their groups, and one state per view.
#include "view2d/PickList.h"

#include <gtest/gtest.h>

namespace {

// Builds a pick whose 3D point follows from its pixel, so (3, 4) lies at (0.3, 0.4, 1).
PickPoint pickAt(int x, int y, bool clicked)
{
    PickPoint p(clicked);
    p.x = x;
    p.y = y;
    p.point = Vector3d(x * 0.1, y * 0.1, 1.0);
    return p;
}

class PickListTest : public ::testing::Test {
protected:
    // The serial counter is static and outlives a list, so it is set back here; otherwise the
    // serial expected of a first group would depend on which tests ran before.
    void SetUp() override { PickGroup::nextSerial = 1000; }
    PickList list;
};

} // namespace

TEST_F(PickListTest, SelectItemChecksItsRangeAndAnswersTheClick)
{
    EXPECT_FALSE(list.selectItem(0));
    EXPECT_EQ(list.currentPick, nullptr);
    list.addPick(pickAt(1, 1, true));
    list.addPick(pickAt(2, 2, true));
    // Items are numbered from 1, so with two picks 0 and 3 are both out of range, and a refused
    // number leaves currentPick as it was.
    EXPECT_FALSE(list.selectItem(0));
    EXPECT_FALSE(list.selectItem(3));
    EXPECT_EQ(list.currentPick, nullptr);
    EXPECT_TRUE(list.selectItem(2));
    ASSERT_NE(list.currentPick, nullptr);
    EXPECT_EQ(list.currentPick->x, 1); // newest first
}

TEST_F(PickListTest, TrackingPicksOverwriteEachOtherUntilAClickMakesAGroup)
{
    list.groupType = PickPipe;
    // addPick answers true when the list gains a pick and false when the new one overwrites the
    // tracking pick at its head, which is why the count stays at 1 below.
    EXPECT_TRUE(list.addPick(pickAt(5, 5, false)));
    EXPECT_FALSE(list.addPick(pickAt(6, 7, false)));
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.picks.head->item->x, 6);
    EXPECT_TRUE(list.groups.isEmpty());

    // The click lands on the tracking pick and starts a group of it.
    EXPECT_FALSE(list.addPick(pickAt(8, 9, true)));
    EXPECT_EQ(list.getCount(), 1);
    ASSERT_EQ(list.groups.count, 1);
    PickGroup* group = list.groups.head->item;
    // The group takes its type from the list's groupType at the time of the click.
    EXPECT_EQ(group->type, PickPipe);
    EXPECT_EQ(group->serial, 1000);
    ASSERT_EQ(group->picks.count, 1);
    EXPECT_EQ(group->picks.head->item->x, 8);
    EXPECT_TRUE(group->picks.head->item->isClicked());
}

// Follows the picks A, tracking, B. B replaces the tracking pick, and since A is a click just
// before it, the two become one group.
TEST_F(PickListTest, AClickAfterATrackingPickJoinsTheClickBeforeIt)
{
    list.addPick(pickAt(1, 1, true)); // A
    EXPECT_TRUE(list.addPick(pickAt(2, 2, false)));
    EXPECT_FALSE(list.addPick(pickAt(3, 3, true))); // B over the tracking pick
    ASSERT_EQ(list.groups.count, 1);
    const List<PickPoint>& grouped = list.groups.head->item->picks;
    ASSERT_EQ(grouped.count, 2);
    // A group keeps its picks oldest first, the other way round from the list itself, whose head
    // is the newest.
    EXPECT_EQ(grouped.head->item->x, 1);
    EXPECT_EQ(grouped.tail->item->x, 3);
    // A click right after a click is a new pick of no group.
    EXPECT_TRUE(list.addPick(pickAt(4, 4, true)));
    // A, B and the new click make three; the tracking pick was overwritten and does not count.
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.groups.head->item->picks.count, 2);
}

TEST_F(PickListTest, UnclickLastTakesTheClickBackAndDropsEmptyGroups)
{
    list.addPick(pickAt(1, 1, true));
    // With no tracking pick in front, the click itself turns back into a tracking pick and the
    // count does not change.
    list.unclickLast();
    ASSERT_EQ(list.getCount(), 1);
    EXPECT_FALSE(list.picks.head->item->isClicked());

    PickList other;
    other.addPick(pickAt(1, 1, true));
    other.addPick(pickAt(2, 2, false));
    other.addPick(pickAt(3, 3, true)); // group [1, 3]
    other.addPick(pickAt(4, 4, false)); // tracking
    ASSERT_EQ(other.getCount(), 3);
    // Here a tracking pick is in front: it is removed, and the click at 3 behind it becomes the
    // tracking pick, so three picks become two.
    other.unclickLast();
    ASSERT_EQ(other.getCount(), 2);
    EXPECT_EQ(other.picks.head->item->x, 3);
    EXPECT_FALSE(other.picks.head->item->isClicked());
    EXPECT_EQ(other.groups.count, 1); // still holds its two picks

    // A group whose only pick goes is dropped with it.
    PickList third;
    third.addPick(pickAt(1, 1, false));
    third.addPick(pickAt(2, 2, true)); // group of the one pick
    third.addPick(pickAt(3, 3, true));
    third.addPick(pickAt(4, 4, false));
    PickPoint* grouped = third.groups.head->item->picks.head->item;
    // This leaves the group without picks while the list still holds the click at 3 and the
    // tracking pick at 4, so unclickLast has an empty group to drop.
    delete grouped; // a pick that goes leaves its group
    third.unclickLast();
    EXPECT_TRUE(third.groups.isEmpty());
    // currentGroup has to be cleared along with the group, or it would point at one that is gone.
    EXPECT_EQ(third.currentGroup, nullptr);
}

TEST_F(PickListTest, ResetEmptiesEverythingAndRestoresTheStartValues)
{
    list.addPick(pickAt(1, 1, false));
    list.addPick(pickAt(2, 2, true));
    // From here the fields are given values that differ from their start values, so that a field
    // reset forgets shows up below: the limit 100 against -1, pickValid 0 against 1, markColumn 4
    // against -1.
    list.setPickLimit(100);
    list.pickValid = 0;
    list.mode = 2;
    list.setSubKind(2);
    list.pushSubKind();
    list.markColumn = 4;
    list.reset();
    EXPECT_TRUE(list.picks.isEmpty());
    EXPECT_TRUE(list.groups.isEmpty());
    EXPECT_TRUE(list.subKinds.empty());
    EXPECT_EQ(list.currentGroup, nullptr);
    EXPECT_EQ(list.getPickLimit(), -1);
    EXPECT_EQ(list.pickValid, 1);
    EXPECT_EQ(list.mode, 0);
    EXPECT_EQ(list.markColumn, -1);
    // Picks made after a reset start a new group.
    list.addPick(pickAt(3, 3, false));
    list.addPick(pickAt(4, 4, true));
    // One group means that the old group is gone and the new click did not look for it.
    EXPECT_EQ(list.groups.count, 1);
}

TEST(PickPoint, CopiesCarryEveryFieldButNoListMembership)
{
    List<PickPoint> holder;
    PickPoint original = pickAt(3, 4, true);
    original.planeDistance = 0.25;
    original.normal = Vector3d(0, 0, 1);
    holder.addTail(&original);
    // A copy takes the values but not the place in a list; otherwise two picks would claim one
    // node.
    PickPoint copy(original);
    EXPECT_EQ(copy.x, 3);
    EXPECT_DOUBLE_EQ(copy.planeDistance, 0.25);
    EXPECT_DOUBLE_EQ(copy.normal.z, 1.0);
    EXPECT_EQ(holder.getNodeOf(&copy), nullptr);
    PickPoint assigned;
    holder.addTail(&assigned);
    // Assignment changes the values of a pick that is already listed and leaves its node alone, so
    // it stays second, counted from 1.
    assigned = pickAt(9, 9, false);
    EXPECT_EQ(holder.getNodeNumber(holder.getNodeOf(&assigned)), 2); // still listed
    EXPECT_EQ(assigned.x, 9);
    EXPECT_EQ(PickPoint().x, -1);
    // The picks are locals declared after the holder and are destroyed before it, so the holder
    // lets go of them first.
    holder.clear();
}

TEST(ModelMeasurementState, OneStatePerViewUntilTheViewReleasesIt)
{
    EXPECT_EQ(getModelMeasurementState(nullptr), nullptr);
    // Made-up addresses are enough here, as the test uses the handles just to tell one view from
    // the other.
    auto* viewA = reinterpret_cast<threeDrawClass_c*>(0x1000);
    auto* viewB = reinterpret_cast<threeDrawClass_c*>(0x2000);
    PickList* a = getModelMeasurementState(viewA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getModelMeasurementState(viewA), a);
    EXPECT_NE(getModelMeasurementState(viewB), a);
    a->addPick(PickPoint(true));
    releaseModelMeasurementState(viewA);
    // The count is compared rather than the pointer, because a new state may be allocated at the
    // address of the released one.
    EXPECT_EQ(getModelMeasurementState(viewA)->getCount(), 0);
    // That last question made a state for view A again, so it has to be released a second time.
    releaseModelMeasurementState(viewA);
    releaseModelMeasurementState(viewB);
    EXPECT_STREQ(pickGroupTypeName(PickIBeam), "IBeam");
    // Numbers without a name give an empty string and not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(pickGroupTypeName(9), "");
    EXPECT_STREQ(pickGroupTypeName(13), "");
}
