/*
 * Exercises a window that grows outward from cell (0, 0) one square ring at a time. The tests
 * alternate grow() with clearLevels(), so the cell list holds just the newest ring while the level
 * count and extents carry on. They compare that ring's cells, their order, the effect of locked
 * sides and the cell boxes.
 */
#include "fitting/GrowingWindow.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// The casts drop fractions, so cells map one to one onto integer pairs only while centres are
// whole numbers, as with cell size 1.
std::vector<std::pair<int, int>> cellsOf(const GrowingWindow& window)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& cell : window.getCells()) {
        Vector3f centre;
        cell->getCentre(centre, false);
        out.emplace_back(int(centre.x), int(centre.y));
    }
    return out;
}

using Cells = std::vector<std::pair<int, int>>;

TEST(GrowingWindowTest, FirstRingsInOrder)
{
    GrowingWindow window(1, 1, 1);
    window.clearLevels(); // on an empty window: nothing happens
    EXPECT_TRUE(window.grow());
    EXPECT_EQ(cellsOf(window), (Cells { { 0, 0 } }));
    EXPECT_EQ(window.getLevel(), 1);
    window.clearLevels();
    window.grow();
    EXPECT_EQ(cellsOf(window),
        (Cells { { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } }));
}

TEST(GrowingWindowTest, UnlockedRingsCoverEachCellOnce)
{
    GrowingWindow window(1, 1, 1);
    window.grow();
    for (int n = 2; n <= 6; ++n) {
        window.clearLevels();
        window.grow();
        const Cells cells = cellsOf(window);
        // Ring n borders a square of side 2n - 1: n = 3 gives 25 - 9 = 16 cells. With that count,
        // no duplicates and every cell at distance n - 1, the border has no gaps.
        ASSERT_EQ(int(cells.size()), 8 * (n - 1));
        std::set<std::pair<int, int>> distinct(cells.begin(), cells.end());
        EXPECT_EQ(distinct.size(), cells.size());
        for (const auto& c : cells)
            EXPECT_EQ(std::max(std::abs(c.first), std::abs(c.second)), n - 1);
    }
}

TEST(GrowingWindowTest, LockedTopStaysOpen)
{
    GrowingWindow window(1, 1, 1);
    window.grow();
    window.clearLevels();
    window.grow();
    window.clearLevels();
    window.setTopLocked(true);
    EXPECT_TRUE(window.isTopLocked());
    window.grow();
    // An open third ring has 16 cells; the locked top drops the five at y = -2, leaving 11.
    EXPECT_EQ(cellsOf(window),
        (Cells { { 2, 1 }, { 2, 0 }, { 2, -1 }, { -2, -1 }, { -2, 0 }, { -2, 1 }, { -2, 2 }, { -1, 2 }, { 0, 2 },
            { 1, 2 }, { 2, 2 } }));
    EXPECT_EQ(window.getTopExtent(), -1);

    window.clearLevels();
    window.setRightLocked(true);
    window.setLeftLocked(true);
    window.setBottomLocked(true);
    // With all four sides locked no cell is added, yet the level still goes from 3 to 4.
    window.grow();
    EXPECT_TRUE(window.getCells().empty());
    EXPECT_EQ(window.getLevel(), 4);
}

TEST(GrowingWindowTest, CellBoxesFollowTheCellSize)
{
    GrowingWindow window(2, 4, 6);
    window.grow();
    window.clearLevels();
    window.grow();
    const GrowingLevel& cell = *window.getCells().front(); // (1, 0)
    Vector3f centre, c1, c2;
    cell.getCentre(centre, false);
    cell.getCorner1(c1, true);
    cell.getCorner2(c2, false);
    EXPECT_FLOAT_EQ(centre.x, 2.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    // Corner 1 is the centre plus half the cell size, (2 + 1, 0 + 2, 0 + 3); corner 2 subtracts
    // it.
    EXPECT_FLOAT_EQ(c1.x, 3.0f);
    EXPECT_FLOAT_EQ(c1.y, 2.0f);
    EXPECT_FLOAT_EQ(c1.z, 3.0f);
    EXPECT_FLOAT_EQ(c2.x, 1.0f);
    EXPECT_FLOAT_EQ(c2.y, -2.0f);
    EXPECT_FLOAT_EQ(c2.z, -3.0f);
}

} // namespace
