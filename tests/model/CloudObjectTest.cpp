// Cloud objects: their per-scan records, showing and hiding, the cloud
// basket, the selection area, copies and counts.
#include "model/SceneFixture.h"

#include "model/entities/CloudObject.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"

#include <algorithm>
#include <memory>

namespace {
// Builds cloud objects from hand-made records under the fixture's site and follows their ownership
// as they are shown, moved, cloned and deleted. A record wraps one mask, and the mask's pixels
// supply both the point counts and the visible flag that the tests read back. Outcomes are checked
// in the shared scene: the site's and basket's object lists, the active clouds of the view and the
// icons noted by the window hooks. Since a listed object is deleted with its host, tests that
// delete a cloud themselves take it off the site's list first.
class CloudObjectTest : public SiteModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it provides the scene whose first fixed child
        // is the basket.
        SiteModelTest::SetUp();
        basket = scene->fixedChildren[0];
    }
    // A record over a 10 x 10 image with the pixels given as (row, column).
    static CloudRecord* record(std::initializer_list<std::pair<int, int>> pixels)
    {
        auto* mask = new CloudMask(0, 0, 10, 10, 10, 10);
        for (const auto& p : pixels)
            mask->add(p.first, p.second);
        // Nothing here frees the mask or the record; both go to whichever cloud object takes the
        // record.
        return new CloudRecord(mask);
    }
    const std::vector<CloudObject*>& active() const { return scene->view.activeClouds; }

    RotVkNode* basket = nullptr;
};
} // namespace

TEST_F(CloudObjectTest, ASelectionTakesOverItsRecords)
{
    List<CloudRecord> records;
    // Two pixels here and one in the next record give the count of 3 expected below.
    records.addTail(record({ { 1, 1 }, { 2, 2 } }));
    records.addTail(record({ { 3, 3 } }));
    auto* cloud = addTop(new CloudObject(records, site, nullptr, 4));
    // The constructor drains the caller's list, so the records have a single owner and the local
    // list does not free them again.
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(cloud->getClouds().count, 2);
    EXPECT_EQ(cloud->getCloudId(), 4);
    EXPECT_EQ(cloud->getEntityKind(), EntityKindCloud);
    EXPECT_EQ(cloud->getObjectType(), ArCLOUD);
    EXPECT_EQ(cloud->getTypeName(), "CLOUD");
    EXPECT_EQ(cloud->getPopUpMenuCode(), 33);
    EXPECT_EQ(cloud->getName(), nullptr);
    EXPECT_TRUE(cloud->isEnabled());
    EXPECT_FALSE(cloud->isVisible());

    // The count is summed afresh each time.
    EXPECT_EQ(cloud->sumPointCounts(), 3);
    // A sum that carried on from the first call would read 6 here.
    EXPECT_EQ(cloud->sumPointCounts(), 3);
    EXPECT_EQ(cloud->getTotalPointCount(), 3);
}

TEST_F(CloudObjectTest, ShowingMakesTheCloudActive)
{
    auto* cloud = addTop(new CloudObject(site, nullptr, 1));
    cloud->addCloud(record({ { 0, 0 } }));
    cloud->addCloud(new CloudRecord(nullptr)); // a record without a mask is skipped
    CloudMask* mask = cloud->getClouds().head->item->getMask();
    // Hidden beforehand, so that finding the mask visible below proves setVisible reached it.
    mask->setVisible(false);
    cloud->setVisible(1);
    EXPECT_TRUE(cloud->isVisible());
    EXPECT_TRUE(mask->visible);
    ASSERT_EQ(active().size(), 1u);
    EXPECT_EQ(active()[0], cloud);
    // The number is taken once while the cloud is shown, and the same icon is then expected to
    // switch off on hiding.
    const long item = FakeWindowHooks::itemNumber(cloud->getListItem());
    EXPECT_EQ(windowHooks.icons[item].on, 1);

    cloud->hideCloud();
    EXPECT_FALSE(mask->visible);
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(windowHooks.icons[item].on, 0);

    // A cloud deleted while shown leaves the active clouds.
    cloud->setVisible(1);
    site->getObjectList().removeItem(cloud);
    delete cloud;
    EXPECT_TRUE(active().empty());
}

TEST_F(CloudObjectTest, ADisabledCloudFiltersItsWholeMenu)
{
    CloudObject cloud(site, nullptr, 1);
    MenuState state {};
    cloud.setPopUpMenuFlags(state);
    // A flag of 1 filters a menu entry out: an enabled cloud sets none, a disabled one sets
    // masterEntryCount of them.
    EXPECT_EQ(std::count(state.begin(), state.end(), 1), 0);
    cloud.setEnabled(false);
    cloud.setPopUpMenuFlags(state);
    EXPECT_EQ(std::count(state.begin(), state.end(), 1), masterEntryCount);
}

TEST_F(CloudObjectTest, BasketMovesKeepTheMasks)
{
    auto* cloud = addTop(new CloudObject(site, nullptr, 1));
    cloud->addCloud(record({ { 4, 5 }, { 6, 7 } }));
    auto* sub = new CloudObject(site, cloud, 2);
    // Passing the parent to the constructor is not relied on for listing: the child list and the
    // site are each told separately.
    cloud->getChildList().addTail(sub);
    site->addObject(sub);
    sub->addCloud(record({ { 1, 2 } }));
    // Kept to compare addresses after the move, which tells a handover from a copy.
    CloudMask* mask = cloud->getClouds().head->item->getMask();

    // A cloud under a cloud moves only with its parent.
    EXPECT_EQ(sub->moveToCloudBasket(0), 0);
    EXPECT_EQ(sub->getHostNode(), site);

    // The return value counts the whole tree: the cloud and its one child make 2.
    const int moved = cloud->moveTreeToCloudBasket(0);
    EXPECT_EQ(moved, 2); // both got items in the basket's layer
    EXPECT_EQ(cloud->getHostNode(), basket);
    EXPECT_EQ(sub->getHostNode(), basket);
    // Only the top cloud changes lists here; the child changes host but is still reached through
    // its parent.
    EXPECT_FALSE(site->getObjectList().getNodeOf(cloud));
    EXPECT_TRUE(basket->getObjectList().getNodeOf(cloud));
    EXPECT_EQ(sub->getParent(), cloud);
    // The records and their pixels went along.
    ASSERT_EQ(cloud->getClouds().count, 1);
    EXPECT_EQ(cloud->getClouds().head->item->getMask(), mask);
    EXPECT_TRUE(mask->contains(4, 5));
    EXPECT_TRUE(mask->contains(6, 7));
    EXPECT_EQ(mask->pointCount, 2);
    EXPECT_EQ(sub->getClouds().count, 1);

    // Deleting the site no longer deletes the moved cloud.
    delete site;
    // The test deleted the site itself, so its pointer must leave the viewpoints before anything
    // walks them again.
    scene->viewpoints.pop_back();
    EXPECT_EQ(basket->getObjectList().count, 1);
    // Just the cloud's own two pixels; the child's single pixel is not part of its parent's sum.
    EXPECT_EQ(cloud->sumPointCounts(), 2);
}

TEST_F(CloudObjectTest, TheSelectionAreaBecomesEveryRecordsPolygon)
{
    auto* cloud = addTop(new CloudObject(site, nullptr, 1));
    cloud->addCloud(record({ { 0, 0 } }));
    cloud->addCloud(new CloudRecord(nullptr));
    cloud->addCloud(record({ { 1, 1 } }));
    CloudRecord* last = cloud->getClouds().tail->item;
    // A validCount above zero is what lets the corners of this record become the area's bounds.
    last->validCount = 3;
    last->statisticsPointCount = 17;
    last->lowerCorner = Vector3d(-1, -2, -3);
    last->upperCorner = Vector3d(1, 2, 3);

    auto* area = new CloudSelectionArea;
    // Three points plus the closing point make a polygon of four, with the closing point at index
    // 3.
    area->points = { Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0) };
    area->closingPoint = Vector3d(0, 0, 0);
    cloud->setSelectionArea(area);
    EXPECT_EQ(cloud->getSelectionArea(), area);
    for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next) {
        // A record without a mask has no pixels to outline, so it is passed over and its flag
        // stays 0.
        if (!n->item->getMask()) {
            EXPECT_EQ(n->item->polygonFlag, 0);
            continue;
        }
        EXPECT_EQ(n->item->polygonFlag, 1);
        ASSERT_EQ(n->item->polygon.size(), 4u);
        expectNear(n->item->polygon[3], Vector3d(0, 0, 0), 0);
    }
    EXPECT_TRUE(cloud->hasSelectionBounds());
    expectNear(cloud->getAreaLower(), Vector3d(-1, -2, -3), 0);
    expectNear(cloud->getAreaUpper(), Vector3d(1, 2, 3), 0);
    EXPECT_EQ(cloud->getAreaPointCount(), 17);

    // Without valid points the bounds are not taken.
    last->validCount = 0;
    // The second area has no points, which shows that polygons are replaced: appending would leave
    // five points, but only the new closing point remains.
    cloud->setSelectionArea(new CloudSelectionArea);
    EXPECT_FALSE(cloud->hasSelectionBounds());
    // The point count does not hang on validCount; statisticsPointCount is still 17.
    EXPECT_EQ(cloud->getAreaPointCount(), 17);
    ASSERT_EQ(last->polygon.size(), 1u); // only the closing point
}

TEST_F(CloudObjectTest, ACloneCopiesTheRecordsAndStartsHidden)
{
    auto* cloud = addTop(new CloudObject(site, nullptr, 6));
    cloud->addCloud(record({ { 2, 3 }, { 9, 9 } }));
    auto* sub = new CloudObject(site, cloud, 7);
    cloud->getChildList().addTail(sub);
    // The source is shown before cloning, so a hidden copy cannot simply have inherited its state.
    cloud->setVisible(1);

    RotVkNode* other = scene->addViewpoint("site2");
    // The copy is put on no object list, so the unique_ptr is its only owner. The last argument of
    // 1 asks for the children too.
    std::unique_ptr<ThreeDEntity> copy(cloud->clone(other, nullptr, 1));
    auto* copied = dynamic_cast<CloudObject*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getCloudId(), 6);
    EXPECT_EQ(copied->getHostNode(), other);
    EXPECT_FALSE(copied->isVisible());
    ASSERT_EQ(copied->getClouds().count, 1);
    CloudMask* original = cloud->getClouds().head->item->getMask();
    CloudMask* duplicate = copied->getClouds().head->item->getMask();
    ASSERT_NE(duplicate, nullptr);
    // Each record needs a mask of its own; a shared one would be freed twice and would carry edits
    // and visibility across.
    EXPECT_NE(duplicate, original);
    EXPECT_TRUE(duplicate->contains(2, 3));
    EXPECT_TRUE(duplicate->contains(9, 9));
    EXPECT_FALSE(duplicate->contains(0, 0));
    EXPECT_EQ(duplicate->pointCount, 2);
    EXPECT_FALSE(duplicate->visible);
    EXPECT_TRUE(original->visible);
    // Changing the copy leaves the original alone.
    duplicate->add(0, 0);
    EXPECT_FALSE(original->contains(0, 0));
    ASSERT_EQ(copied->getChildList().count, 1);
    EXPECT_EQ(static_cast<CloudObject*>(copied->getChildList().head->item)->getCloudId(), 7);

    // Without children when asked so, and on its own host without a node.
    std::unique_ptr<ThreeDEntity> alone(cloud->clone(nullptr, nullptr, 0));
    EXPECT_EQ(alone->getChildList().count, 0);
    // With a null node the clone falls back on the source's own host.
    EXPECT_EQ(alone->getHostNode(), site);
}

TEST_F(CloudObjectTest, ACloudOfAScannerScanIsFreedOnceWhicheverGoesFirst)
{
    // The scan goes first (a model closed with its scan loaded): the cloud
    // object still frees its cloud, once.
    {
        // Held on the heap so that the scan can be destroyed at a chosen moment, before the cloud
        // object.
        auto scan = std::make_unique<ScannerScan>();
        CloudRecord* kept = record({ { 1, 1 } });
        kept->getMask()->attachToScannerScan(scan->getCloudHost());
        ASSERT_EQ(scan->getClouds().count, 1);
        List<CloudRecord> records;
        records.addTail(kept);
        auto* cloud = addTop(new CloudObject(records, site, nullptr, 1));
        scan.reset();
        // The dying scan clears the mask's link to it; otherwise deleting the cloud below would
        // follow a pointer to a scan that is gone.
        EXPECT_EQ(kept->getMask()->scannerScan, nullptr);
        site->getObjectList().removeItem(cloud);
        delete cloud;
    }
    // The cloud object goes first: the scan no longer lists the freed cloud.
    {
        ScannerScan scan;
        CloudRecord* kept = record({ { 2, 2 } });
        kept->getMask()->attachToScannerScan(scan.getCloudHost());
        List<CloudRecord> records;
        records.addTail(kept);
        auto* cloud = addTop(new CloudObject(records, site, nullptr, 2));
        site->getObjectList().removeItem(cloud);
        delete cloud;
        EXPECT_EQ(scan.getClouds().count, 0);
        // This is the scan's own reset, not a smart pointer's. It runs after the cloud was freed,
        // when a leftover entry in the scan's list would be a dangling pointer.
        scan.reset();
    }
}
