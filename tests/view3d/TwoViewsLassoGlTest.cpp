// Two views of one scan lassoing in turn: each view's Fit ... to Cloud reads
// the points its own lasso took, never those of the other view's lasso made
// since (lastSelectedPoints is the last lasso's of any view).
#include "tests/view3d/SingleViewFixture.h"
#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawCommands.h"

#include "model/entities/CloudObject.h"
#include "scanfiles/ScannerScan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

bool same(const std::vector<Vector3d>& a, const std::vector<Vector3d>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z)
            return false;
    return true;
}

class TwoViewsLassoTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        lookAtScan();
        picture();
        otherScan = std::make_unique<ScannerScan>();
        ASSERT_EQ(27, otherScan->openScan(scanPath, {}, false, 24.0f));
        other = new threeDrawSingle_c(nullptr);
        other->setModelFileName(scanPath.c_str());
        other->addSubsampleCombo();
        other->setTitle(nullptr);
        ASSERT_TRUE(waitForGl(*other)) << "no GL context for the second view";
        other->attachScannerScan(otherScan.get());
        other->setGlobalEyePosn(0, -4, 1.5);
        other->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
        other->redraw();
        other->getWidget()->grabFramebuffer();
    }
    void TearDown() override
    {
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        delete other;
        other = nullptr;
        flushDeferredDeletes();
        otherScan.reset();
        SingleScanViewTest::TearDown();
    }

    // A lasso over the left or the right half of the view's window; the
    // points it took.
    static std::vector<Vector3d> lassoHalf(threeDrawSingle_c& in, bool left)
    {
        currentThreeDraw = &in;
        const int* port = in.getViewport();
        const int x0 = left ? 1 : port[2] / 2, x1 = left ? port[2] / 2 : port[2] - 2;
        for (const auto& [x, y] : { std::pair { x0, 1 }, { x1, 1 }, { x1, port[3] - 2 }, { x0, port[3] - 2 } })
            in.addLassoVertex(Vector3d(x, y, 0));
        in.selectCloudPoints(1);
        return lastSelectedPoints;
    }

    std::unique_ptr<ScannerScan> otherScan;
    threeDrawSingle_c* other = nullptr;
};

// In either order, and after a lasso of the other view that takes nothing,
// each view's selection gives its own lasso's points.
TEST_F(TwoViewsLassoTest, EachViewsFitReadsItsOwnLassosPoints)
{
    const std::vector<Vector3d> left = lassoHalf(*view, true);
    const std::vector<Vector3d> right = lassoHalf(*other, false);
    ASSERT_GT(left.size(), 10u);
    ASSERT_GT(right.size(), 10u);
    ASSERT_FALSE(same(left, right));
    CloudObject* leftCloud = view->getSelectionCloud();
    CloudObject* rightCloud = other->getSelectionCloud();
    ASSERT_NE(leftCloud, nullptr);
    ASSERT_NE(rightCloud, nullptr);
    EXPECT_TRUE(same(left, cloudPointsInModel(*view, *leftCloud)));
    EXPECT_TRUE(same(right, cloudPointsInModel(*other, *rightCloud)));

    // A lasso of the first view over nothing keeps its selection; the
    // second's stays its own.
    currentThreeDraw = view;
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 2, 0 }, { 2, 2 } })
        view->addLassoVertex(Vector3d(x, y, 0));
    view->selectCloudPoints(1);
    EXPECT_TRUE(lastSelectedPoints.empty()) << "the last lasso took no point";
    EXPECT_EQ(leftCloud, view->getSelectionCloud());
    EXPECT_TRUE(same(left, cloudPointsInModel(*view, *leftCloud)));
    EXPECT_TRUE(same(right, cloudPointsInModel(*other, *rightCloud)));

    // Points a caller puts in place of the last lasso's are the fit's.
    lastSelectedPoints.assign(20, Vector3d(1, 2, 3));
    EXPECT_TRUE(same(lastSelectedPoints, cloudPointsInModel(*view, *leftCloud)));
    EXPECT_TRUE(same(right, cloudPointsInModel(*other, *rightCloud)));
}

} // namespace
