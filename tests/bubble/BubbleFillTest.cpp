// Building a bubble image from a scan and filling its columns.

#include "BubbleFixture.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {


// An image with the scan's own width and height, so that column c of the image is column c of the
// scan. The tile size is set before open, which lays out the range tiles by it.
struct InMemoryImage {
    explicit InMemoryImage(TestScannerScan& scan)
    {
        image.setTileSize(4);
        image.open("", scan.getWidth(), scan.getHeight());
    }
    BubbleImage image;
};

// Counts the entries that are exactly 1, the mark of a computed column.
int filledCount(const BubbleImage& image)
{
    return static_cast<int>(std::count(image.filledArray, image.filledArray + image.getWidth(), 1));
}

} // namespace

TEST(BubbleFill, ANewImageGetsEverySixteenthColumnWithTheScansGreyCodes)
{
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    BubbleImage* image = buildBubbleImage(&scan, "", nullptr, 16, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 720);
    EXPECT_EQ(image->getHeight(), 300);
    EXPECT_EQ(image->getTileSize(), 4);
    EXPECT_TRUE(image->hasLineGeometry);
    // Columns 0, 16, 32 and so on up to 704, which makes 45.
    EXPECT_EQ(filledCount(*image), 720 / 16);
    for (int c : {0, 16, 352, 704}) {
        ASSERT_EQ(image->filledArray[c], 1) << c;
        for (int r : {0, 45, 150, 297}) {
            // The expected code goes through the scan's lookup table, with 64 neighbouring
            // intensities sharing an entry: 6400 to 6463 all use entry 100.
            const int expected = scan.lookupBuffer[scan.getSecondIntensity(c, r) / 64];
            EXPECT_EQ(image->intensityArray[c + r * 720], expected) << c << "," << r;
        }
        // The last two rows are never computed.
        EXPECT_EQ(image->intensityArray[c + 298 * 720], 0);
    }
    EXPECT_EQ(image->intensityArray[1 + 100 * 720], 0);
    // The tile takes the smallest raw range of its computed pixels.
    EXPECT_EQ(image->rangeTile((100 / 4) * image->getTilesAcross() + 16 / 4), scan.getRangeRaw(16, 100));
    // The angular description comes from the scan: 0.5 degrees per row.
    EXPECT_NEAR(image->vEnd, 150.0f, 1e-3);
    EXPECT_NEAR(image->hStart, 10.0f, 1e-4);
    delete image;
}

TEST(BubbleFill, ColumnRangesStartAtAMultipleOfTheStepAndStopAtBothWidths)
{
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan, 64, 40);
    InMemoryImage memory(scan);
    BubbleImage& image = memory.image;
    // The start 5 is rounded down to 0, so columns 0, 16 and 32 are visited. The next one, 48, is
    // past the end of 40.
    fillBubbleColumns(&image, &scan, nullptr, 16, 5, 40);
    EXPECT_EQ(image.filledArray[0], 1);
    EXPECT_EQ(image.filledArray[16], 1);
    EXPECT_EQ(image.filledArray[32], 1);
    EXPECT_EQ(filledCount(image), 3);
    // An end beyond both widths stops at the image.
    fillBubbleColumns(&image, &scan, nullptr, 1, 60, 5000);
    EXPECT_EQ(filledCount(image), 3 + 4);
    // Counted steps: one per visited column, computed or not.
    static int steps;
    // The step callback captures nothing and therefore counts in a static, which keeps its value
    // between runs of the test and has to be reset.
    steps = 0;
    fillBubbleColumns(&image, &scan, [] { ++steps; }, 1, 0, 64);
    // Seven of the 64 columns were filled before and still count as steps, so progress reaches its
    // total however much is left to compute.
    EXPECT_EQ(steps, 64);
    EXPECT_TRUE(image.allColumnsFilled());
    EXPECT_FALSE(fillBubbleRange(nullptr, &scan, nullptr, 1, 0, 1));
    EXPECT_FALSE(fillBubbleRange(&image, nullptr, nullptr, 1, 0, 1));
}

TEST(BubbleFill, TheScannerModelSetsHeaderVersionAndRangeScale)
{
    struct Case {
        int model;
        int version;
        float scale;
    };
    // Models 0 and 1 share version 3, while -1 and 2 get version 4. Only model 2 also changes the
    // range scale.
    const Case cases[] = {{-1, 4, 1.0f}, {0, 3, 1.0f}, {1, 3, 1.0f}, {2, 4, 3.2f}};
    for (const Case& c : cases) {
        TestScannerScan scan;
        bubbletest::buildRoomScan(scan, 32, 16);
        scan.intensity.encoding = c.model;
        InMemoryImage memory(scan);
        // The image was opened with nothing but a size, so the version and the scale can come only
        // from this fill.
        fillBubbleColumns(&memory.image, &scan, nullptr, 1, 0, 32);
        EXPECT_EQ(memory.image.getVersionToWrite(), c.version) << c.model;
        EXPECT_FLOAT_EQ(memory.image.getRangeScale(), c.scale) << c.model;
    }
}

TEST(BubbleFill, MaskedPixelsGetTheirCodesAndNoRange)
{
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan, 32, 16);
    // Columns 0 to 7 are outside the loaded part, 8 to 15 clipped away; both
    // kinds of pixel are invalid.
    ImageMask* partial = scan.getImageMask(PartialMask, true);
    ImageMask* clip = scan.getImageMask(ClipMask, true);
    ASSERT_NE(partial, nullptr);
    ASSERT_NE(clip, nullptr);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            (c < 8 ? partial : clip)->clearBit(r, c);
            scan.combinedMask.clearBit(r, c);
        }
    InMemoryImage memory(scan);
    fillBubbleColumns(&memory.image, &scan, nullptr, 1, 0, 32);
    EXPECT_EQ(memory.image.intensityArray[3 + 5 * 32], 252);
    EXPECT_EQ(memory.image.intensityArray[11 + 5 * 32], 0);
    EXPECT_NE(memory.image.intensityArray[20 + 5 * 32], 0);
    // A tile of only removed pixels keeps "no range".
    EXPECT_EQ(memory.image.rangeTile(1 * memory.image.getTilesAcross() + 1), 0xFFFF);
    EXPECT_EQ(memory.image.rangeTile(1 * memory.image.getTilesAcross() + 5), scan.getRangeRaw(20, 4));
}

TEST(BubbleFill, SweepsOfThreeQuartersOfATurnOrMoreAreDoubled)
{
    struct Case {
        double sweepDegrees;
        bool doubled;
        double hEnd;
    };
    // A single-revolution scan reports its whole sweep.
    const Case cases[] = {{300, true, 310}, {200, false, 210}, {400, true, 370}};
    for (const Case& c : cases) {
        TestScannerScan scan;
        bubbletest::buildRoomScan(scan, 200, 20);
        scan.singleRevolution = 1;
        // 200 columns have 199 gaps, and a degree is 100 counts. For 300 degrees a gap is about
        // 150.75 counts, and the last column lands on 1000 + 30000 = 31000, or 310 degrees.
        const double countsPerColumn = c.sweepDegrees * 100.0 / 199.0;
        for (int col = 0; col < 200; ++col)
            scan.lineInfo[size_t(col)].value[3] = static_cast<int>(std::lround(1000 + col * countsPerColumn));
        BubbleImage* image = buildBubbleImage(&scan, "", nullptr, 16, true);
        ASSERT_NE(image, nullptr) << c.sweepDegrees;
        EXPECT_EQ(image->isDoubled(), c.doubled) << c.sweepDegrees;
        EXPECT_NEAR(image->hEnd, c.hEnd, 0.05) << c.sweepDegrees;
        delete image;
    }
}
