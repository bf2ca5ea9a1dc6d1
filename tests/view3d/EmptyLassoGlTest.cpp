// A lasso that takes no point leaves the cloud the last lasso made as it
// was: still the selection, still shown, its points whole; so that Fit ...
// to Cloud after it fits the cloud the user sees selected, never an
// invisible one nor one emptied by a cut to nothing.
#include "tests/view3d/SingleViewFixture.h"
#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"

#include "model/entities/CloudObject.h"
#include "scanimage/CloudMask.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class EmptyLassoTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        lookAtScan();
        picture();
        currentThreeDraw = view;
    }
    void TearDown() override
    {
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        SingleScanViewTest::TearDown();
    }

    // A lasso round the window's pixels from (x0, y0) to (x1, y1).
    void lasso(int x0, int y0, int x1, int y1)
    {
        for (const auto& [x, y] : { std::pair { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } })
            view->addLassoVertex(Vector3d(x, y, 0));
        view->selectCloudPoints(1);
    }
    void lassoLeftHalf()
    {
        const int* port = view->getViewport();
        lasso(1, 1, port[2] / 2, port[3] - 2);
    }
    // A lasso in the window's corner, where the view draws no point.
    void lassoNothing() { lasso(0, 0, 2, 2); }

    // Each mask of the cloud: whether it is shown, and its point count.
    static std::vector<std::pair<bool, int>> masksOf(CloudObject& cloud)
    {
        std::vector<std::pair<bool, int>> masks;
        for (ListNode<CloudRecord>* r = cloud.getClouds().head; r; r = r->next)
            if (CloudMask* mask = r->item->getMask())
                masks.emplace_back(mask->visible, mask->pointCount);
        return masks;
    }
};

// Without and with the subsample variant (which cuts the active cloud to
// the lasso instead of making one).
TEST_F(EmptyLassoTest, ALassoThatTakesNothingLeavesTheSelectedCloudShownAndWhole)
{
    for (const bool cut : { false, true }) {
        SCOPED_TRACE(cut ? "subsample variant" : "new cloud");
        if (cut != (view->getSubsampleVariant() != 0))
            view->toggleSubsampleVariant();
        lassoLeftHalf();
        const std::vector<Vector3d> taken = lastSelectedPoints;
        ASSERT_GT(taken.size(), 10u);
        CloudObject* cloud = view->getSelectionCloud();
        ASSERT_NE(cloud, nullptr);
        const std::vector<std::pair<bool, int>> before = masksOf(*cloud);
        ASSERT_FALSE(before.empty());
        for (const auto& [shown, count] : before) {
            EXPECT_TRUE(shown);
            EXPECT_GT(count, 0);
        }

        lassoNothing();
        EXPECT_TRUE(lastSelectedPoints.empty()) << "the last lasso took no point";
        EXPECT_EQ(cloud, view->getSelectionCloud());
        EXPECT_EQ(before, masksOf(*cloud)) << "the selected cloud is no longer shown whole";
        EXPECT_EQ(taken.size(), cloudPointsInModel(*view, *cloud).size());
    }
}

} // namespace
