// The 3D view's own part of a thinning: the sampled clouds it shows of its
// scanner scans are thinned in place, one pixel per cell of the spacing kept
// in the scan's thinned-points mask; a view that shows none thins its scans.

#include "tests/view3d/SingleViewFixture.h"

#include "view3d/ThreeDrawSurvey.h"

#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ImageMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

// One sampled cell of the scan's overview, in the order the thinning visits
// them (cell columns outer).
struct SurveyThinCell {
    int column = 0;
    int row = 0;
    bool valid = false;
    Vector3d world;
};

std::vector<SurveyThinCell> surveyThinCells(ScannerScan& scan, ImageNode& node)
{
    std::vector<SurveyThinCell> cells;
    const CartImage& overview = scan.getOverview();
    for (int i = 0; i < overview.nCols; ++i)
        for (int j = 0; j < overview.nRows; ++j) {
            SurveyThinCell cell;
            cell.column = overview.originCol + i * overview.colStep;
            cell.row = overview.originRow + j * overview.rowStep;
            cell.valid = scan.isPixelValid(cell.row, cell.column);
            const Vector3f& p = overview.cells[i + j * overview.nCols];
            node.pointToLevel(cell.world, p.x, p.y, p.z, 0, false);
            cells.push_back(cell);
        }
    return cells;
}

bool surveyKept(ScannerScan& scan, int row, int column)
{
    ImageMask* mask = scan.findImageMask(ThinPointsMask);
    return mask && mask->testBit(row, column) != 0;
}

class ViewThinningTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // The view's cloud samples every other pixel each way, as the
        // overview of a larger scan does: the pixels between are not the
        // cloud's.
        CartImage& overview = scan->getOverview();
        ASSERT_TRUE(overview.allocate(scan->getWidth(), scan->getHeight(), 0, 0, scan->getWidth() / 2,
            scan->getHeight() / 2, 2, 2, scan.get()));
        std::uint8_t grey[1024] = {};
        overview.fill(grey, 64, false);
        // Placed away from the world's origin and turned, so that the clouds
        // are thinned where the scene puts them.
        RotVkNode* viewpoint = view->getOwnScanNode()->getParentNode();
        viewpoint->setRT(0, 0, 0.4, 3.5, -2.0, 0.75);
        viewpoint->rebuildMatrices();
    }
};

} // namespace

TEST_F(ViewThinningTest, TheCloudsTheViewShowsKeepOnePixelPerCellAndTheRestOfTheScanIsLeftAlone)
{
    ImageNode& node = *view->getOwnScanNode();
    ASSERT_FALSE(scan->getOverview().isEmpty());
    const std::vector<SurveyThinCell> cells = surveyThinCells(*scan, node);
    std::set<std::pair<int, int>> onGrid;
    int valid = 0;
    for (const SurveyThinCell& c : cells) {
        onGrid.emplace(c.row, c.column);
        valid += c.valid ? 1 : 0;
    }
    ASSERT_GT(valid, 10);
    ASSERT_LT(onGrid.size(), static_cast<size_t>(scan->getWidth() * scan->getHeight()));

    const struct {
        double spacing;
        bool showMask;
    } cases[] = { { 1000.0, true }, { 0.5, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        if (ImageMask* old = scan->findImageMask(ThinPointsMask)) {
            old->fill(true);
            scan->syncMasks();
        }
        thinViewPoints(*view, c.spacing, c.showMask);

        ImageMask* mask = scan->findImageMask(ThinPointsMask);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->isShown(), c.showMask);
        // Pixels the clouds do not sample are not the view's to thin.
        for (int row = 0; row < scan->getHeight(); ++row)
            for (int column = 0; column < scan->getWidth(); ++column)
                if (!onGrid.count({ row, column })) {
                    ASSERT_TRUE(surveyKept(*scan, row, column)) << row << ", " << column;
                }

        std::vector<Vector3d> kept;
        for (const SurveyThinCell& cell : cells) {
            const bool k = surveyKept(*scan, cell.row, cell.column);
            EXPECT_TRUE(cell.valid || !k) << "an empty cell keeps nothing";
            if (k)
                kept.push_back(cell.world);
        }
        if (c.spacing > 100) {
            // One cell holds the whole cloud: its first valid pixel stays.
            ASSERT_EQ(kept.size(), 1u);
            for (const SurveyThinCell& cell : cells)
                if (cell.valid) {
                    EXPECT_TRUE(surveyKept(*scan, cell.row, cell.column));
                    break;
                }
            continue;
        }
        EXPECT_GT(kept.size(), 1u);
        EXPECT_LT(kept.size(), static_cast<size_t>(valid));
        // Every point thinned away shares its cell with one that stayed.
        for (const SurveyThinCell& cell : cells) {
            if (!cell.valid)
                continue;
            double nearest = 1e9;
            for (const Vector3d& k : kept)
                nearest = std::min(nearest, length(k - cell.world));
            EXPECT_LT(nearest, c.spacing * std::sqrt(3.0) + 1e-6) << cell.row << ", " << cell.column;
        }
    }
}

TEST_F(ViewThinningTest, AViewShowingNoCloudsThinsTheScansItShowsInstead)
{
    // Without the overview drawn, and with no partial areas, the view shows
    // no sampled cloud of the scan.
    view->toggleDisplay2();
    ASSERT_EQ(view->getDisplayToggle2(), 0);
    thinViewPoints(*view, 1000.0, true);
    int kept = 0;
    for (int row = 0; row < scan->getHeight(); ++row)
        for (int column = 0; column < scan->getWidth(); ++column)
            kept += surveyKept(*scan, row, column) ? 1 : 0;
    EXPECT_EQ(kept, 1) << "the whole scan is thinned: one pixel of it stays";
}
