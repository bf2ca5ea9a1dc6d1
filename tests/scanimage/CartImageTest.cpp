// The sampled point cloud: geometry, filling, selection, picking addresses
// and the ASCII file.

#include "scanimage/CartImage.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// These tests run a grid of sampled scan pixels through its life: allocate a window over a
// synthetic scan, fill points and greys, then query, select, pick and save. Expected values follow
// from scans whose points and intensities are formulas of column and row. The grey table is shared
// and built during static initialisation, before a test can use it. The saving tests also swap in
// progress callbacks, which a scope guard removes again.
uint8_t identityTable[1024];
struct TableInit {
    TableInit()
    {
        for (int i = 0; i < 1024; ++i)
            identityTable[i] = uint8_t(i / 4);
    }
} tableInit;

// A 6 x 4 scan whose point at (c, r) is (c, r, 1) and whose intensity is
// 1000 * c + r.
struct SmallScan : CloudTestScan {
    SmallScan()
        : CloudTestScan(6, 4)
    {
        setPoints([](int c, int r) { return Vector3f(float(c), float(r), 1); });
        setIntensities([](int c, int r) { return uint16_t(1000 * c + r); });
    }
};

} // namespace

TEST(CartImage, AllocateGivesEmptyOrZeroedCellsAndDefaultLimits)
{
    SmallScan scan;
    CartImage cart;
    EXPECT_TRUE(cart.isEmpty());
    // Zero cells is a valid request that succeeds and leaves no cells, while the negative count
    // below is refused.
    EXPECT_TRUE(cart.allocate(6, 4, 0, 0, 0, 0, 1, 1, &scan));
    EXPECT_EQ(cart.cellCount(), 0);
    EXPECT_FALSE(cart.allocate(6, 4, 0, 0, -1, 3, 1, 1, &scan));
    EXPECT_TRUE(cart.isEmpty());
    ASSERT_TRUE(cart.allocate(6, 4, 1, 1, 3, 2, 2, 2, &scan));
    EXPECT_EQ(cart.intensityLow, 0);
    // The default upper limit lies above 65535, so it does not fit the 16 bits of an intensity.
    EXPECT_EQ(cart.intensityHigh, 65553);
    for (int k = 0; k < cart.cellCount(); ++k)
        EXPECT_EQ(length(cart.cells[k]), 0.0);
}

TEST(CartImage, FillSamplesTheSubGrid)
{
    SmallScan scan;
    scan.invalidate(3, 3);
    CartImage cart;
    ASSERT_TRUE(cart.allocate(6, 4, 1, 1, 3, 2, 2, 2, &scan));
    cart.fill(identityTable, 0, false);
    EXPECT_TRUE(cart.filled);
    // Cell (i, j) samples pixel (1 + 2i, 1 + 2j); cell index i + 3j.
    Vector3f p;
    // Pixel indices are row * image width + column, so 11 is column 5, row 1, which is cell (2,
    // 0).
    EXPECT_EQ(cart.getPointAtPixel(p, 1 * 6 + 5).x, 5.0f);
    EXPECT_EQ(cart.cells[2].x, 5.0f);
    EXPECT_EQ(cart.cells[2].y, 1.0f);
    // The invalid pixel (column 3, row 3) leaves its cell (1, 1) untouched.
    EXPECT_EQ(length(cart.cells[4]), 0.0);
    // The grey byte is written even though the point is not: 3003 / 64 is table entry 46, which
    // holds 11.
    EXPECT_EQ(cart.grey[4], identityTable[(3000 + 3) / 64]);
    // A pixel outside the sampled window gives the zero point, not a read
    // past the arrays.
    EXPECT_EQ(length(cart.getPointAtPixel(p, 0)), 0.0);
    // Index 124 lies past the 24 pixels of the image, and the index below is negative.
    EXPECT_EQ(length(cart.getPointAtPixel(p, 6 * 4 + 100)), 0.0);
    EXPECT_EQ(cart.getGreyAtPixel(-5), 0);
}

TEST(CartImage, LimitsScaleTheSecondIntensity)
{
    CloudTestScan scan(2, 1);
    scan.setIntensities([](int c, int) { return uint16_t(c == 0 ? 65535 : 200); });
    CartImage cart;
    ASSERT_TRUE(cart.allocate(2, 1, 0, 0, 2, 1, 1, 1, &scan));
    cart.fill(identityTable, 0, true);
    EXPECT_EQ(cart.grey[0], 254); // trunc(255 * 65535 / 65553)
    cart.setIntensityLimits(100, 300, identityTable, 0);
    // The new limits are stored, but intensity 200, halfway between them, still gets entry 3 of
    // the table, which is 0, and not a mid grey near 127.
    EXPECT_EQ(cart.intensityLow, 100);
    // The refill uses the table, not the limits.
    EXPECT_EQ(cart.grey[1], identityTable[200 / 64]);

    CartImage unfilled;
    ASSERT_TRUE(unfilled.allocate(2, 1, 0, 0, 2, 1, 1, 1, &scan));
    // The 77 is a marker: before a fill, new limits are only stored, and the grey bytes must stay
    // as they are.
    unfilled.grey[0] = 77;
    unfilled.setIntensityLimits(5, 6, identityTable, 0);
    EXPECT_EQ(unfilled.intensityHigh, 6);
    EXPECT_EQ(unfilled.grey[0], 77);
}

TEST(CartImage, FillInRangeKeepsOnlyPointsInTheWindow)
{
    CloudTestScan scan(3, 1);
    // The points lie on the x axis at 1, 2 and 3, so x is also the distance from the origin and
    // only the middle one falls between 1.5 and 2.5.
    scan.setPoints([](int c, int) { return Vector3f(float(c + 1), 0, 0); });
    CartImage cart;
    ASSERT_TRUE(cart.allocate(3, 1, 0, 0, 3, 1, 1, 1, &scan));
    cart.fillInRange(1.5, 2.5, identityTable, 0, false);
    EXPECT_EQ(cart.cells[0].x, 0.0f);
    EXPECT_EQ(cart.cells[1].x, 2.0f);
    EXPECT_EQ(cart.cells[2].x, 0.0f);
}

TEST(CartImage, SelectionAndPickedPixel)
{
    SmallScan scan;
    CartImage cart;
    ASSERT_TRUE(cart.allocate(100, 100, 10, 20, 4, 3, 2, 2, &scan));
    EXPECT_FALSE(cart.isCellSelected(3)); // no selection array yet
    ASSERT_TRUE(cart.allocateSelection());
    cart.selectCell(5);
    // Selecting a cell twice raises selectedCount twice, whereas clearSelection returns the number
    // of distinct cells it cleared.
    cart.selectCell(5);
    EXPECT_TRUE(cart.isCellSelected(5));
    EXPECT_FALSE(cart.isCellSelected(4));
    EXPECT_EQ(cart.selectedCount, 2);
    cart.selectCell(12); // beyond the cells: ignored
    EXPECT_EQ(cart.selectedCount, 2);
    EXPECT_EQ(cart.clearSelection(), 1);
    EXPECT_FALSE(cart.isCellSelected(5));
    EXPECT_EQ(cart.selectedCount, 0);

    // Cell 5 of a grid 4 wide is (1, 1), so the pixel is column 10 + 1 * 2 and row 20 + 1 * 2.
    cart.pickedCell = 5;
    int column = 0, row = 0;
    cart.getPickedPixel(column, row);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 22);
}

namespace {
// Records the progress calls in order. The members are static because the callbacks are installed
// without an object to carry state. A startAnswer of 0 makes the save close its box at the end;
// the test with 1 expects it to stay open.
struct ProgressLog {
    static inline int startAnswer = 0;
    static inline std::vector<std::string> calls;
    static int start(const std::string& title, int total, bool)
    {
        calls.push_back("start " + title + " " + std::to_string(total));
        return startAnswer;
    }
    static int update(unsigned step, int steps, bool)
    {
        calls.push_back("update " + std::to_string(step) + " " + std::to_string(steps));
        return 0;
    }
    static bool kill()
    {
        calls.push_back("kill");
        return true;
    }
    static int step() { return 7; }
};

// Starts each use with an empty log and clears the callbacks on scope exit, even when an ASSERT
// returns early, so later tests do not report into this log.
struct InstalledProgress {
    InstalledProgress(int answer)
    {
        ProgressLog::startAnswer = answer;
        ProgressLog::calls.clear();
        setCartStartCallback(ProgressLog::start);
        setCartUpdateCallback(ProgressLog::update);
        setCartKillCallback(ProgressLog::kill);
        setCartStepCallback(ProgressLog::step);
    }
    ~InstalledProgress()
    {
        setCartStartCallback(nullptr);
        setCartUpdateCallback(nullptr);
        setCartKillCallback(nullptr);
        setCartStepCallback(nullptr);
    }
};
} // namespace

TEST(CartImage, SaveAsciiWritesValidCellsTransformedAndReadsBack)
{
    SmallScan scan;
    // The arguments are row, then column, so this removes the second of the two sampled cells.
    scan.invalidate(0, 1);
    CartImage cart;
    ASSERT_TRUE(cart.allocate(6, 4, 0, 0, 2, 1, 1, 1, &scan));
    cart.fill(identityTable, 0, true);
    // The matrix is row-major with the translation in elements 3 and 7, so point (0, 0, 1) becomes
    // (10, -2.5, 1).
    const double M[16] = {1, 0, 0, 10, 0, 1, 0, -2.5, 0, 0, 1, 0, 0, 0, 0, 1};
    std::ostringstream out;
    {
        InstalledProgress progress(0);
        cart.saveAscii(out, M, true);
        // The announced total is the number of cells, 2, although only one of them is written.
        EXPECT_EQ(ProgressLog::calls.front(), "start Saving ASCII 2");
        EXPECT_EQ(ProgressLog::calls.back(), "kill");
    }
    // Only cell 0 (pixel 0, 0) is valid.
    EXPECT_EQ(out.str(), "10.0000 -2.5000 1.0000 0.0000\n");
    std::istringstream in(out.str());
    double x, y, z, g;
    ASSERT_TRUE(in >> x >> y >> z >> g);
    EXPECT_DOUBLE_EQ(x, cart.cells[0].x + 10);
    EXPECT_DOUBLE_EQ(y, cart.cells[0].y - 2.5);
    EXPECT_DOUBLE_EQ(g, cart.grey[0]);
}

TEST(CartImage, SaveAsciiInsideAnotherBoxExtendsItAndLeavesItOpen)
{
    SmallScan scan;
    CartImage cart;
    // The cart is never filled, but its three pixels are valid, so three zero points are written.
    ASSERT_TRUE(cart.allocate(6, 4, 0, 0, 3, 1, 1, 1, &scan));
    const double I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    InstalledProgress progress(1);
    std::ostringstream out;
    cart.saveAscii(out, I, false);
    ASSERT_GE(ProgressLog::calls.size(), 2u);
    // The first update starts at the 7 that the step callback returns, not at 0, so the progress
    // continues that of the surrounding box.
    EXPECT_EQ(ProgressLog::calls[1], "update 7 3");
    EXPECT_NE(ProgressLog::calls.back(), "kill");
    // Without the grey column, each line keeps the space after its third number.
    EXPECT_EQ(out.str(), "0.0000 0.0000 0.0000 \n0.0000 0.0000 0.0000 \n0.0000 0.0000 0.0000 \n");
}
