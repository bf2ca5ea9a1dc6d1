// The mixed-pixel filter of a scanner scan: the range-based test on a box or
// on every partial, and the point-based test.
#include "TestScannerScan.h"

#include <gtest/gtest.h>

namespace {
// Raw ranges here are millimetres: the gap of 1000 between the two values of step() is the 1 m
// named there.
std::uint16_t wall(int, int) { return 2000; }
// Bright enough for the border: a flat wall with this intensity loses no pixel, while the value
// 100 used for column 39 further down gets its pixels removed.
std::uint16_t bright(int, int) { return 1000; }
// Two walls 1 m apart meeting at column 20.
std::uint16_t step(int column, int) { return column < 20 ? 2000 : 3000; }

// A cleared bit stands for a removed pixel. testBit takes the row first, while removedInside takes
// the column first.
int removedCount(const ImageMask& mask)
{
    int n = 0;
    for (int r = 0; r < mask.getHeight(); ++r)
        for (int c = 0; c < mask.getWidth(); ++c)
            if (!mask.testBit(r, c))
                ++n;
    return n;
}

// Pixels away from the outermost two rows and columns.
bool removedInside(const ImageMask& mask, int c, int r) { return !mask.testBit(r, c); }
} // namespace

TEST(MixedPixelFilter, FlatWallKeepsItsPixelsAndAStepEdgeLosesThem)
{
    TestScannerScan flat;
    flat.build(40, 30, wall, bright);
    // The box is first column, first row, end column, end row, with the ends exclusive. The 2 is
    // the number of failing neighbours a pixel may have and still be kept, and the flag after the
    // box becomes the mask's shown state.
    ImageMask* mask = flat.computeMixedPixelMask(5.0f, 2, 0, 0, 40, 30, true, false);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(removedCount(*mask), 0);
    EXPECT_TRUE(mask->isShown());

    TestScannerScan edge;
    edge.build(40, 30, step, bright);
    mask = edge.computeMixedPixelMask(5.0f, 2, 0, 0, 40, 30, false, false);
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->isShown());
    // These rows stay clear of the scan's upper and lower edge, so each pixel has all eight
    // neighbours. A pixel in column 19 has three of them in column 20, 1 m further away: three
    // failures against two allowed, so it goes. Column 20 mirrors this, while columns 10 and 30
    // see only equal ranges.
    for (int r = 3; r < 26; ++r) {
        EXPECT_TRUE(removedInside(*mask, 19, r)) << r;
        EXPECT_TRUE(removedInside(*mask, 20, r)) << r;
        EXPECT_FALSE(removedInside(*mask, 10, r)) << r;
        EXPECT_FALSE(removedInside(*mask, 30, r)) << r;
    }
    // The combined mask follows.
    EXPECT_FALSE(edge.isPixelValid(10, 19));
    EXPECT_TRUE(edge.isPixelValid(10, 10));
}

TEST(MixedPixelFilter, ZeroRangeAndDarkBorderWithoutNeighbourTest)
{
    TestScannerScan scan;
    scan.build(40, 30, [](int c, int r) { return static_cast<std::uint16_t>(c == 10 && r == 10 ? 0 : step(c, r)); },
               [](int c, int) { return static_cast<std::uint16_t>(c == 39 ? 100 : 1000); });
    // A pixel has eight neighbours, so with eight failures allowed the angle test can remove
    // nothing, not even at the step. What is still removed comes from the zero range and the dark
    // border.
    ImageMask* mask = scan.computeMixedPixelMask(5.0f, 8, 0, 0, 40, 30, true, false);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(removedInside(*mask, 10, 10));
    EXPECT_FALSE(removedInside(*mask, 19, 10)); // 8 failures allowed
    for (int r = 0; r < 30; ++r)
        EXPECT_TRUE(removedInside(*mask, 39, r)); // dark outermost column
    // The exact total, 31, also shows that no other pixel was touched.
    EXPECT_EQ(removedCount(*mask), 1 + 30);
}

TEST(MixedPixelFilter, NarrowBoxTestsNothingAndLargerAnglesOnlyAdd)
{
    TestScannerScan scan;
    scan.build(40, 30, step, bright);
    // Only columns 17 and 18 are in this box, both on the nearer wall.
    ImageMask* mask = scan.computeMixedPixelMask(5.0f, 2, 17, 0, 19, 30, true, false);
    EXPECT_EQ(removedCount(*mask), 0);

    // Ranges that change slowly: a grazing surface. A larger angle removes
    // more, never fewer, and nothing is restored.
    TestScannerScan slope;
    // Ranges grow by 150 mm a column, from 2000 to 10850 in column 59, well within 16 bits.
    slope.build(60, 30, [](int c, int) { return static_cast<std::uint16_t>(2000 + 150 * c); }, bright);
    mask = slope.computeMixedPixelMask(2.0f, 2, 0, 0, 60, 30, true, false);
    // Copied by value, so that the first result survives the second run on the same scan.
    const ImageMask first = *mask;
    const int before = removedCount(first);
    mask = slope.computeMixedPixelMask(20.0f, 2, 0, 0, 60, 30, true, false);
    const int after = removedCount(*mask);
    EXPECT_GT(after, before);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 60; ++c)
            if (!first.testBit(r, c)) {
                // The totals alone would not show this: one pixel restored and two more removed
                // would still raise the count.
                EXPECT_FALSE(mask->testBit(r, c));
            }
}

TEST(MixedPixelFilter, RunsOverActivePartialsAndLeavesNoTemporaryPartial)
{
    TestScannerScan scan;
    scan.build(40, 30, step, bright);
    scan.applyMixedPixelFilter(5.0f, 2, true);
    // The scan had no partials and was filtered as a whole, so none may be left behind afterwards.
    EXPECT_EQ(scan.getNumPartials(), 0);
    ImageMask* mask = scan.findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(removedInside(*mask, 20, 10));

    // Only the partials are tested.
    TestScannerScan parts;
    parts.build(40, 30, step, bright);
    parts.addPartial(0, 0, 15, 30);
    // The step at columns 19 and 20 lies in this hidden partial; the visible one ends with column
    // 14.
    parts.addPartial(15, 0, 40, 30)->hidden = true;
    parts.applyMixedPixelFilter(5.0f, 2, true);
    EXPECT_EQ(parts.getNumPartials(), 2);
    // The same pixel is removed above, where no partials restrict the filter. Here it is kept
    // because a hidden partial is not tested.
    EXPECT_FALSE(removedInside(*parts.findImageMask(MixedPixelMask), 20, 10));
}

TEST(MixedPixelFilter, PointBasedTestWhenThePointsComeFromElsewhere)
{
    TestScannerScan scan;
    scan.build(40, 30, step, bright);
    scan.headerFlagD = 1;
    // With this flag set the range-based test declines: it returns null and must not leave an
    // empty mask in the scan either.
    EXPECT_EQ(scan.computeMixedPixelMask(5.0f, 2, 0, 0, 40, 30, true, false), nullptr);
    EXPECT_FALSE(scan.hasImageMask(MixedPixelMask));

    // The same call as for other scans; it works here although the range-based test declines, and
    // it creates the mask.
    scan.applyMixedPixelFilter(5.0f, 2, true);
    ImageMask* mask = scan.findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(removedInside(*mask, 19, 10));
    EXPECT_FALSE(removedInside(*mask, 10, 10));
    // A second run rewrites the tested bits: restored pixels come back.
    mask->clearBit(10, 10);
    scan.applyMixedPixelFilter(5.0f, 2, true);
    // Read through the pointer fetched before the second run, so the filter must update the
    // existing mask, not replace it.
    EXPECT_FALSE(removedInside(*mask, 10, 10));
}

TEST(MixedPixelFilter, RangeWrapMasksExtendTheRanges)
{
    // Raw ranges are equal everywhere, but the right half wraps once more.
    TestScannerScan scan;
    scan.build(40, 30, wall, bright);
    // A new mask has all its bits set, so clearing columns 0 to 19 below leaves the extra wrap on
    // columns 20 to 39.
    auto* wrap = new ImageMask("wrap", LongRangeMask, 40, 30);
    scan.rangeWrapMasks.push_back(wrap);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 20; ++c)
            wrap->clearBit(r, c);
    ImageMask* mask = scan.computeMixedPixelMask(5.0f, 2, 0, 0, 40, 30, true, false);
    ASSERT_NE(mask, nullptr);
    // Equal raw ranges alone would keep every pixel, as on the flat wall, so a removal at columns
    // 19 and 20 can only come from the extended ranges. Inside each half the ranges stay equal.
    EXPECT_TRUE(removedInside(*mask, 19, 10));
    EXPECT_TRUE(removedInside(*mask, 20, 10));
    EXPECT_FALSE(removedInside(*mask, 10, 10));
    EXPECT_FALSE(removedInside(*mask, 30, 10));
}
