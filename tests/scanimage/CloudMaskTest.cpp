// Clouds: bit addressing over thinned rectangles of any size, filling,
// attachment, the deletion edits and the per-pixel operations.

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/PixelIndexList.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// These tests check a cloud as a bit grid over a rectangle of image pixels, where each bit covers
// one block of columnStep by rowStep pixels. They first pin down addressing, counting and
// inversion, then filling from images and index lists. Attached to a scan, a cloud edits that
// scan's deletion mask and takes the points it writes from the scan's cart. The last tests guard
// against grids too large for an int and compare the word-wise run setting and the pixel walk with
// plain pixel-by-pixel versions.
TEST(CloudMask, EveryPixelOfRectanglesOfAnySizeHasItsOwnCell)
{
    struct Case {
        int width, height, columnStep, rowStep;
    };
    // Sizes that are and are not multiples of the steps.
    const Case cases[] = {{7, 5, 2, 2}, {33, 3, 1, 1}, {5, 9, 3, 4}, {64, 2, 32, 1}, {31, 31, 2, 3}, {1, 1, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " steps " << c.columnStep << ","
                                        << c.rowStep);
        // Rounds up so that a partial block at the edge gets its own cell: width 7 with step 2
        // gives 4 columns, where plain division would give 3.
        const int gridCols = (c.width + c.columnStep - 1) / c.columnStep;
        const int gridRows = (c.height + c.rowStep - 1) / c.rowStep;
        // The constructor takes column before row, but add and contains take row before column.
        CloudMask cloud(10, 20, c.width, c.height, 100, 100, c.columnStep, c.rowStep);
        // Bits are stored in 32-bit words, so there may be spare ones: the 4 x 3 grid of the first
        // case needs 12 bits and still takes a whole word.
        EXPECT_GE(cloud.wordCount * 32, gridCols * gridRows);
        // The cell of the last column of each row must not be the first
        // column of the next: add only the last column, check the rest.
        cloud.clear();
        for (int r = 0; r < c.height; r += c.rowStep)
            ASSERT_EQ(cloud.add(20 + r, 10 + c.width - 1), 0);
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col) {
                // All pixels of a block answer alike. With width 5 and step 3, adding column 4
                // also makes column 3 contained, since both fall in cell 1.
                const bool lastCell = (col / c.columnStep) == gridCols - 1;
                EXPECT_EQ(cloud.contains(20 + r, 10 + col), lastCell) << r << "," << col;
            }
        cloud.recount();
        EXPECT_EQ(cloud.pointCount, gridRows);
        // Every pixel added: every pixel of the rectangle is in, nothing outside.
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                cloud.add(20 + r, 10 + col);
        // Several pixels share a cell here, so pointCount has to be rebuilt from the bits before
        // it can equal the number of cells.
        cloud.recount();
        EXPECT_EQ(cloud.pointCount, gridCols * gridRows);
        EXPECT_FALSE(cloud.contains(19, 10));
        EXPECT_FALSE(cloud.contains(20 + c.height, 10));
        EXPECT_FALSE(cloud.contains(20, 10 + c.width));
    }
}

TEST(CloudMask, AddCountsAndInversion)
{
    CloudMask cloud(2, 3, 4, 4, 10, 10, 2, 2);
    cloud.clear();
    // Row 2 lies above the rectangle, which starts at row 3, so nothing is added and -1 comes
    // back.
    EXPECT_EQ(cloud.add(2, 2), -1);
    EXPECT_EQ(cloud.add(3, 2), 0);
    EXPECT_TRUE(cloud.contains(4, 3)); // shares the cell of (3, 2)
    EXPECT_FALSE(cloud.contains(3, 4));
    cloud.add(3, 2);
    // add counts calls, even for a bit already set; recount counts the set bits and brings the
    // number back to 1.
    EXPECT_EQ(cloud.pointCount, 2);
    cloud.recount();
    EXPECT_EQ(cloud.pointCount, 1);

    // Inversion flips the answer without touching the bits, so pixels outside the rectangle now
    // count as contained.
    cloud.inverted = true;
    EXPECT_TRUE(cloud.contains(0, 0));
    EXPECT_FALSE(cloud.contains(3, 2));
    EXPECT_TRUE(cloud.contains(3, 4));
}

TEST(CloudMask, FillFromImageAndIndexLists)
{
    CloudTestScan scan(5, 4);
    scan.invalidate(1, 1);
    PixelIndexList selection;
    CloudMask all(0, 0, 5, 4, 5, 4);
    // With true and an empty selection the result is an empty, plain cloud, even though the image
    // has valid pixels.
    all.fillWithImage(true, scan, selection);
    EXPECT_FALSE(all.inverted);
    EXPECT_EQ(all.pointCount, 0);
    EXPECT_FALSE(all.contains(2, 2));

    ASSERT_TRUE(selection.resize(2));
    // resize only makes room; the number of indices in use is set separately.
    selection.count = 2;
    // An index is row * image width + column, so 13 in an image 5 wide is row 2, column 3.
    selection.indices[0] = 2 * 5 + 3;
    selection.indices[1] = 0;
    CloudMask kept(0, 0, 3, 3, 5, 4);
    kept.fillWithImage(false, scan, selection);
    // With false the cloud becomes inverted, so its bits mark what is left out: the masked and the
    // selected pixels. Everything beyond its 3 x 3 rectangle therefore belongs to it.
    EXPECT_TRUE(kept.inverted);
    EXPECT_TRUE(kept.contains(0, 1));
    EXPECT_FALSE(kept.contains(1, 1)); // masked out of the image
    EXPECT_FALSE(kept.contains(0, 0)); // selected: taken out
    EXPECT_TRUE(kept.contains(3, 4)); // outside the rectangle

    CloudMask listed(0, 0, 5, 4, 5, 4);
    listed.fillWithIndexList(true, selection);
    EXPECT_TRUE(listed.contains(2, 3));
    EXPECT_TRUE(listed.contains(0, 0));
    EXPECT_FALSE(listed.contains(1, 1));

    int c0, r0, w, h;
    PixelIndexList one;
    ASSERT_TRUE(one.resize(1));
    one.count = 1;
    // Index 37 in an image 17 wide is row 2, column 3. The box includes both of its ends, so a
    // single pixel measures 1 x 1.
    one.indices[0] = 2 * 17 + 3;
    one.boundingBox(17, c0, r0, w, h);
    EXPECT_EQ(c0, 3);
    EXPECT_EQ(r0, 2);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // The indices 13 and 0 are pixels (2, 3) and (0, 0) as row and column, which span columns 0 to
    // 3 and rows 0 to 2.
    selection.boundingBox(5, c0, r0, w, h);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
}

TEST(CloudMask, AttachMovesBetweenScansAndDestructionLeaves)
{
    // Both scans are declared outside the block so that they outlive the cloud, whose destructor
    // has to take it out of the list of b.
    CloudTestScan a(4, 4), b(4, 4);
    {
        CloudMask cloud(0, 0, 2, 2, 4, 4);
        cloud.attachToXYZimScan(&a);
        // Attaching again to the same scan must not list the cloud twice.
        cloud.attachToXYZimScan(&a);
        EXPECT_EQ(a.clouds.count, 1);
        cloud.attachToXYZimScan(&b);
        EXPECT_EQ(a.clouds.count, 0);
        EXPECT_EQ(b.clouds.count, 1);
        // A null region list is replaced by one region that ends at 4, the size of the image, not
        // at 2, the size of the cloud.
        cloud.setRegions(nullptr);
        ASSERT_EQ(cloud.regions.count, 1);
        EXPECT_EQ(cloud.regions.head->item->column1, 4);
        EXPECT_EQ(cloud.regions.head->item->row1, 4);
    }
    EXPECT_EQ(b.clouds.count, 0);
}

TEST(CloudMask, DeleteAndRestoreEditTheDeletionMaskOnly)
{
    CloudTestScan scan(6, 6);
    CloudMask cloud(1, 1, 3, 2, 6, 6);
    cloud.clear();
    cloud.add(1, 1);
    cloud.add(2, 3);
    cloud.attachToScannerScan(&scan);
    // Without a DeletionMask nothing happens and none is made.
    cloud.deletePoints(true);
    // The lookup must not create the mask itself, or it would hide whether deletePoints had made
    // one.
    EXPECT_EQ(findMaskWithoutCreating(scan, DeletionMask), nullptr);
    EXPECT_TRUE(scan.isPixelValid(1, 1));

    ImageMask* deletion = scan.getImageMask(DeletionMask, true);
    ASSERT_NE(deletion, nullptr);
    // Shown is switched on first so that the deletion can be seen switching it off.
    deletion->setShown(true);
    cloud.deletePoints(false);
    EXPECT_FALSE(deletion->isShown());
    EXPECT_FALSE(scan.isPixelValid(1, 1));
    EXPECT_FALSE(scan.isPixelValid(2, 3));
    EXPECT_TRUE(scan.isPixelValid(1, 2));
    EXPECT_EQ(scan.lastOverviewFactor, -1);
    cloud.restorePoints();
    EXPECT_TRUE(scan.isPixelValid(1, 1));
    EXPECT_TRUE(scan.isPixelValid(2, 3));

    // A hidden cloud leaves the scan alone, so the points restored above stay valid.
    cloud.setVisible(false);
    cloud.deletePoints(false);
    EXPECT_TRUE(scan.isPixelValid(1, 1));
}

TEST(CloudMask, WriteAsciiTakesPointsAndGreyFromTheCartImage)
{
    CloudTestScan scan(4, 2);
    scan.setPoints([](int c, int r) { return Vector3f(float(c), float(r), 0.5f); });
    CartImage cart;
    ASSERT_TRUE(cart.allocate(4, 2, 0, 0, 4, 2, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, false);
    // The table is all zeros, so the fill gives grey 0; a 200 in the output can only come from
    // this byte of the cart.
    cart.grey[1 + 4 * 1] = 200;
    scan.cart = &cart;
    CloudMask cloud(0, 0, 4, 2, 4, 2);
    cloud.clear();
    cloud.add(1, 1);
    std::ostringstream none;
    const double I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(cloud.writeAscii(none, I, true), 1);
    EXPECT_EQ(none.str(), ""); // not attached
    cloud.attachToScannerScan(&scan);
    std::ostringstream out;
    cloud.writeAscii(out, I, true);
    // The grey is written as a whole number here, unlike the four decimals that
    // CartImage::saveAscii gives it.
    EXPECT_EQ(out.str(), "1.0000 1.0000 0.5000 200\n");
}

TEST(CloudMask, PixelRangeEditsStayInsideSixteenBits)
{
    CloudTestScan scan(3, 1);
    scan.setPoints([](int, int) { return Vector3f(20, 0, 0); });
    // An interval of 12.48 moves the stored range by 12480, so the layer counts in thousandths of
    // the point coordinates.
    scan.getHeader().ambiguityInterval = 12.48;
    scan.rangeLayer()[0] = 5000;
    scan.rangeLayer()[1] = 60000;
    scan.rangeLayer()[2] = 20000;
    shortenPixelRange(scan, 0);
    extendPixelRange(scan, 1);
    shortenPixelRange(scan, 2);
    // 5000 - 12480 is negative and stops at 0, and 60000 + 12480 stops at 65535; in plain 16-bit
    // arithmetic they would wrap to 58056 and 6944.
    EXPECT_EQ(scan.rangeLayer()[0], 0);
    EXPECT_EQ(scan.rangeLayer()[1], 65535);
    EXPECT_EQ(scan.rangeLayer()[2], 20000 - 12480);
    EXPECT_NEAR(scan.xyzLayer()[2].x, 20 - 12.48, 1e-4);
    // The point moves by the full interval, to 32.48, even where the stored range was held at its
    // limit.
    EXPECT_NEAR(scan.xyzLayer()[1].x, 20 + 12.48, 1e-4);
    shortenPixelRange(scan, 7); // outside the image: nothing
}

TEST(CloudMask, VisitingCloudPixelsDeletesOnlyContainedValidPixels)
{
    CloudTestScan scan(4, 3);
    ASSERT_NE(scan.getImageMask(DeletionMask, true), nullptr);
    scan.invalidate(0, 0);
    CloudMask plain(1, 1, 2, 1, 4, 3);
    plain.clear();
    plain.add(1, 2);
    CloudMask inverted(0, 0, 4, 3, 4, 3);
    inverted.clear();
    inverted.inverted = true;
    // Sets every bit except those of (0, 0) and (0, 1), so the inverted cloud contains just these
    // two pixels, and the first of them is already invalid.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            if (!(r == 0 && c < 2))
                inverted.add(r, c);
    CloudMask hidden(0, 0, 4, 3, 4, 3);
    hidden.clear();
    hidden.add(2, 3);
    hidden.setVisible(false);
    plain.attachToXYZimScan(&scan);
    inverted.attachToXYZimScan(&scan);
    hidden.attachToXYZimScan(&scan);
    // Visits the clouds in the scan's list and hands the index of each pixel to the function. Of
    // the three clouds only the two visible ones may have an effect.
    forEachCloudPixel(scan, scan.clouds, deletePixelByIndex);
    EXPECT_FALSE(scan.isPixelValid(1, 2)); // plain cloud
    EXPECT_FALSE(scan.isPixelValid(0, 1)); // inverted cloud, valid pixel
    EXPECT_TRUE(scan.isPixelValid(2, 3)); // hidden cloud
    EXPECT_TRUE(scan.isPixelValid(1, 1));
    forEachCloudPixel(scan, scan.clouds, restorePixelByIndex);
    EXPECT_TRUE(scan.isPixelValid(1, 2));
    EXPECT_FALSE(scan.isPixelValid(0, 0)); // inverted clouds skip invalid pixels
}

TEST(CloudMask, RectanglePastTheImageEdgeNeverReachesTheNextRow)
{
    CloudTestScan scan(4, 3);
    ASSERT_NE(scan.getImageMask(DeletionMask, true), nullptr);
    CartImage cart;
    ASSERT_TRUE(cart.allocate(4, 3, 0, 0, 4, 3, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, false);
    scan.cart = &cart;
    // Columns 2..6 of a 4-wide image; (row 0, column 5) would be index 5,
    // which is pixel (row 1, column 1).
    CloudMask cloud(2, 0, 5, 2, 4, 3);
    cloud.clear();
    // Column 5 is inside the rectangle, so the bit is set although the image ends at column 3. It
    // is the later walks that have to drop it.
    cloud.add(0, 5);
    cloud.add(0, 3);
    scan.clouds.addTail(&cloud);
    forEachCloudPixel(scan, scan.clouds, deletePixelByIndex);
    EXPECT_TRUE(scan.isPixelValid(1, 1));
    EXPECT_FALSE(scan.isPixelValid(0, 3));
    cloud.attachToScannerScan(&scan);
    const double I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::ostringstream out;
    cloud.writeAscii(out, I, false);
    int lines = 0;
    for (char c : out.str())
        lines += c == '\n';
    // Only (0, 3) gives a line. It has been deleted by now, so writing does not depend on the
    // pixel being valid.
    EXPECT_EQ(lines, 1);
    cloud.restorePoints();
    EXPECT_TRUE(scan.isPixelValid(0, 3));
}

// A rectangle whose grid of cells would not fit an int (a report's hostile
// numbers) holds nothing: no few words under a grid of billions of bits.
TEST(CloudMask, AGridThatWouldWrapHoldsNothing)
{
    struct Case {
        int width, height, columnStep, rowStep;
    };
    // In 32 bits these products would wrap to 1, 0 and -2, so a check on the wrapped product could
    // pass for a tiny or an empty grid.
    const Case cases[] = { { 2147483647, 2147483647, 1, 1 }, { 65536, 65536, 1, 1 }, { 2147483647, 2, 1, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " steps " << c.columnStep << "," << c.rowStep);
        CloudMask cloud(0, 0, c.width, c.height, 10, 10, c.columnStep, c.rowStep);
        // Widened before multiplying so that the check cannot overflow itself.
        EXPECT_EQ(static_cast<long long>(cloud.gridColumns()) * cloud.gridRowCount(), 0);
        EXPECT_EQ(cloud.wordCount, 0);
        EXPECT_EQ(cloud.add(0, 0), -1);
        EXPECT_FALSE(cloud.setCells(0, 1));
        EXPECT_FALSE(cloud.contains(0, 0));
    }
    // A width near the largest int with a step near half of it: two cells
    // a row, not a sum that wrapped.
    CloudMask wide(0, 0, 2147483647, 3, 2147483647, 3, 1073741824, 1);
    EXPECT_EQ(wide.gridColumns(), 2);
    EXPECT_EQ(wide.gridRowCount(), 3);
    EXPECT_EQ(wide.add(2, 2147483646), 0);
    EXPECT_TRUE(wide.contains(2, 1073741824));
    EXPECT_FALSE(wide.contains(2, 1073741823));
}

// Runs of cells set a word at a time give the bits that cell by cell adding
// gives; a run reaching outside the grid sets nothing.
TEST(CloudMask, RunsOfCellsSetWhatAddingTheirPixelsSets)
{
    // The runs cover the word boundary cases: a single bit, 3 to 31 up to the end of a word,
    // exactly the second word, 70 to 169 with whole words between two partial ones, and 200 to 206
    // inside one word.
    const std::pair<long long, long long> runs[] = { { 0, 1 }, { 3, 29 }, { 32, 32 }, { 70, 100 }, { 200, 7 } };
    CloudMask byRuns(1, 2, 30, 8, 40, 20, 1, 1); // 240 cells
    CloudMask byPixels(1, 2, 30, 8, 40, 20, 1, 1);
    for (const auto& [first, count] : runs) {
        EXPECT_TRUE(byRuns.setCells(first, count));
        // Turns a cell number back into a pixel: cell 70 in rows of 30 is grid row 2, column 10,
        // hence image row 4, column 11.
        for (long long k = first; k < first + count; ++k)
            byPixels.add(2 + int(k / 30), 1 + int(k % 30));
    }
    byRuns.recount();
    byPixels.recount();
    EXPECT_EQ(byRuns.pointCount, byPixels.pointCount);
    // Comparing the words also catches a bit set in the wrong place, which equal counts would
    // miss.
    for (int w = 0; w < byRuns.wordCount; ++w)
        EXPECT_EQ(byRuns.bits[w], byPixels.bits[w]) << w;
    // In turn: a start just past the 240 cells, an end one past them, a start before them, one
    // cell too many, a negative count, and a count whose sum with the start overflows 64 bits.
    const std::pair<long long, long long> outside[]
        = { { 240, 1 }, { 239, 2 }, { -1, 2 }, { 0, 241 }, { 5, -1 }, { 1, 0x7fffffffffffffffLL } };
    for (const auto& [first, count] : outside) {
        EXPECT_FALSE(byRuns.setCells(first, count)) << first << "+" << count;
        byRuns.recount();
        // The count must not change, so a run that is partly inside, such as 239 + 2, may not set
        // even its valid part.
        EXPECT_EQ(byRuns.pointCount, byPixels.pointCount);
    }
}

// The walk a drawing takes visits exactly the pixels a cell-by-cell walk of
// the rectangle finds contained, in the same order, for plain and inverted
// clouds, thinned grids and rectangles reaching past the image.
TEST(CloudMask, TheWalkOfContainedPixelsIsThePixelByPixelOne)
{
    struct Case {
        int column0, row0, width, height, imageWidth, imageHeight, columnStep, rowStep;
    };
    const Case cases[] = {
        { 0, 0, 24, 16, 24, 16, 1, 1 }, { 2, 1, 12, 9, 24, 16, 2, 1 },
        { 3, 2, 33, 7, 40, 8, 3, 2 }, // past the image on both sides
        { -2, -1, 10, 10, 12, 12, 1, 1 }, { 0, 0, 65, 1, 65, 1, 1, 1 }, { 5, 5, 0, 4, 10, 10, 1, 1 }, // no grid
    };
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same pattern on
    // each run, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (const Case& c : cases)
        for (bool inverted : { false, true })
            for (int fill : { 0, 3, 50, 100 }) {
                SCOPED_TRACE(std::to_string(c.column0) + "," + std::to_string(c.width) + (inverted ? " inverted" : "")
                    + " fill " + std::to_string(fill));
                CloudMask mask(
                    c.column0, c.row0, c.width, c.height, c.imageWidth, c.imageHeight, c.columnStep, c.rowStep);
                // Offers every image pixel to the mask; add turns away those outside the
                // rectangle. Fill 0 leaves the grid empty, and fill 100 sets each cell that has a
                // pixel in the image.
                for (int row = 0; row < c.imageHeight; ++row)
                    for (int column = 0; column < c.imageWidth; ++column)
                        if (int(next() % 100) < fill)
                            mask.add(row, column);
                mask.inverted = inverted;
                std::vector<std::pair<int, int>> expected;
                const int rowEnd = std::min(c.row0 + mask.height, c.imageHeight);
                const int columnEnd = std::min(c.column0 + mask.width, c.imageWidth);
                // Stepping by the grid steps visits the first pixel of each block, so each cell
                // appears once, row by row.
                for (int row = c.row0; row < rowEnd; row += mask.rowStep)
                    for (int column = c.column0; column < columnEnd; column += mask.columnStep)
                        if (row >= 0 && column >= 0 && mask.contains(row, column))
                            expected.emplace_back(row, column);
                std::vector<std::pair<int, int>> walked;
                mask.forEachContainedPixel([&](int row, int column) { walked.emplace_back(row, column); });
                // Comparing the lists as sequences checks the order of the visits as well as the
                // set of pixels.
                EXPECT_EQ(walked, expected);
            }
}
