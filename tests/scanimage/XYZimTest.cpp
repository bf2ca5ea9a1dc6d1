/*
 * Exercises the layers, masks and partial regions of XYZim on small images whose results can be
 * worked out by hand. Tests allocate an image, write straight into its layers, run an operation
 * and read the outcome back. Pixel validity comes from a combined mask: deletions and volume clips
 * go into masks of their own and reach it at syncMasks(), so the order of those calls matters.
 * Partials are column and row ranges with exclusive ends that limit what the filter and
 * makeSubImage() cover.
 */
#include "scanimage/XYZim.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace xyzimtest {

namespace {

// Kept at namespace scope because recordMessage is a free function with no object to store into.
// Texts outlive a capture and are dropped when the next one starts.
std::vector<std::string> messages;
int recordMessage(const char* text, int)
{
    messages.emplace_back(text);
    return 1;
}

// Routes messages to recordMessage for the length of a scope. The destructor takes the callback
// out even when a failed ASSERT leaves the test early.
struct MessageCapture {
    MessageCapture()
    {
        messages.clear();
        setXYZimMessageCallback(recordMessage);
    }
    ~MessageCapture() { setXYZimMessageCallback(nullptr); }
};

// A w x h image whose points lie on the plane z = depth(column).
template <class Depth>
void makeSurface(XYZim& im, int w, int h, Depth depth)
{
    // A failed ASSERT returns from this helper alone, and the calling test goes on. The three
    // flags ask for the intensity, range and point layers, in that order.
    ASSERT_TRUE(im.allocateImage(w, h, true, true, true));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            float z = depth(c);
            im.xyzLayer()[r * w + c] = Vector3f(0.1f * c - 0.35f, 0.1f * r - 0.25f, z);
            // Raw range is z in thousandths, so 10 becomes 10000. A depth has to stay below 65.536
            // to fit 16 bits; the largest used here is 37.
            im.rangeLayer()[r * w + c] = static_cast<uint16_t>(z * 1000);
        }
}

using Pixels = std::set<std::pair<int, int>>; // (row, column)

// Looks at the combined mask through isPixelValid(), so a mark in a single mask appears here once
// it has been merged.
Pixels maskedPixels(XYZim& im)
{
    Pixels out;
    for (int r = 0; r < im.getHeight(); ++r)
        for (int c = 0; c < im.getWidth(); ++c)
            if (!im.isPixelValid(r, c))
                out.insert({r, c});
    return out;
}

} // namespace

TEST(XYZim, NewImageDefaults)
{
    XYZim im;
    EXPECT_EQ(im.getStatus(), ScanUnoccupied);
    EXPECT_EQ(im.getWidth(), 0);
    EXPECT_EQ(im.rangeHigh, 8000);
    EXPECT_EQ(im.rangeLow, 1000);
    EXPECT_EQ(im.intensityHigh, 65535);
    EXPECT_EQ(im.getScanType(), 2);
    EXPECT_EQ(im.getHeader().version, 4);
    EXPECT_EQ(im.getHeader().direction[2], 1.0);
    EXPECT_EQ(im.getImageMask(DrawMask, false)->getWidth(), 0);
    // Starting at 9 makes outputs left unwritten add up to 36 instead of 0.
    int c0 = 9, r0 = 9, c1 = 9, r1 = 9;
    im.getActiveRegion(c0, r0, c1, r1);
    EXPECT_EQ(c0 + r0 + c1 + r1, 0);
}

TEST(XYZim, GetImageMaskByType)
{
    MessageCapture capture;
    XYZim im;
    ASSERT_TRUE(im.allocateImage(9, 5, false, false, true));
    EXPECT_EQ(im.getImageMask(DrawMask, false), &im.getCombinedMask());
    EXPECT_EQ(im.getImageMask(UnspecifiedMask, false), &im.getCombinedMask());
    ImageMask* deletion = im.getImageMask(DeletionMask, false);
    ASSERT_NE(deletion, nullptr);
    // The second request gives back the same mask, and the list still counts one. The combined
    // mask is not part of that list.
    EXPECT_EQ(im.getImageMask(DeletionMask, true), deletion);
    EXPECT_EQ(deletion->getWidth(), 9);
    EXPECT_TRUE(deletion->isApplied());
    EXPECT_TRUE(deletion->isShown());
    // A set bit means the pixel is kept. (4, 8) is the last pixel of the 9 x 5 image.
    EXPECT_NE(deletion->testBit(4, 8), 0u);
    EXPECT_EQ(im.getMasks().count, 1);

    EXPECT_EQ(im.getImageMask(TooNearMask, false), nullptr);
    EXPECT_EQ(im.getImageMask(42, false), nullptr);
    // Two messages in all, so the supported types above reported nothing. Type 11 has a name but
    // is refused like the nameless 42.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "XYZim::getImageMask() ==> type 11 = TooNearMask unknown!!");
    EXPECT_EQ(messages[1], "XYZim::getImageMask() ==> type 42 = (unknown) unknown!!");
    // The interface queries that XYZim leaves to the base class.
    EXPECT_EQ(im.findImageMask(DeletionMask), nullptr);
    EXPECT_FALSE(im.hasImageMask(DeletionMask));
}

TEST(XYZim, DeletedPixelTurnsInvalidAtTheNextSync)
{
    XYZim im;
    ASSERT_TRUE(im.allocateImage(37, 3, false, false, true));
    im.deletePixel(1, 33);
    EXPECT_TRUE(im.isPixelValid(1, 33));
    // deletePixel() changed the deletion mask alone; the merge into the combined mask happens
    // here.
    EXPECT_EQ(im.syncMasks(), 1);
    EXPECT_FALSE(im.isPixelValid(1, 33));
    EXPECT_TRUE(im.isPixelValid(1, 32));

    // A mask that is not applied takes no part in the combined mask.
    im.getImageMask(DeletionMask, false)->setApplied(false);
    im.syncMasks();
    EXPECT_TRUE(im.isPixelValid(1, 33));

    // Applied again first, so that the pixel is invalid before the reset and the check after it
    // proves something.
    im.getImageMask(DeletionMask, false)->setApplied(true);
    im.syncMasks();
    // Restores the deletion mask and the combined mask together, with no syncMasks() afterwards.
    im.resetMasks();
    EXPECT_TRUE(im.isPixelValid(1, 33));
    EXPECT_NE(im.getImageMask(DeletionMask, false)->testBit(1, 33), 0u);

    im.setPixelValid(0, 0);
    EXPECT_FALSE(im.isPixelValid(-1, 0));
    // Column 37 is one past the end. As a flat index, 0 * 37 + 37 would land on pixel (1, 0), so
    // the column needs a check of its own.
    EXPECT_FALSE(im.isPixelValid(0, 37));
}

TEST(XYZim, VolumeClipCanBeUndone)
{
    XYZim im;
    ASSERT_TRUE(im.allocateImage(10, 4, false, false, true));
    ImageMask* deletion = im.getImageMask(DeletionMask, false);
    // The clip waits for syncMasks() as a deletion does, while resetVolumeClipMask() below takes
    // effect without one.
    im.volumeClipPixel(2, 7);
    im.syncMasks();
    EXPECT_FALSE(im.isPixelValid(2, 7));
    // The clip is not a deletion ...
    EXPECT_NE(deletion->testBit(2, 7), 0u);
    // ... and resetting the volume clip brings the pixel back.
    im.resetVolumeClipMask();
    EXPECT_TRUE(im.isPixelValid(2, 7));
}

TEST(XYZim, ImageWithoutXYZLayerAnswersValidityWithoutCrashing)
{
    XYZim im;
    ASSERT_TRUE(im.allocateImage(6, 4, true, true, false));
    im.getCombinedMask().clear(); // as read from a file without an XYZ layer
    EXPECT_TRUE(im.isPixelValid(3, 5));
    EXPECT_FALSE(im.isPixelValid(4, 0));
    Vector3f p(1, 2, 3);
    // Both forms, by row and column and by flat index, fail and leave p as it was.
    EXPECT_FALSE(im.getPoint(1, 1, p));
    EXPECT_FALSE(im.getPoint(3, p));
    EXPECT_EQ(p.x, 1.0f);
    im.applyMixedPixelFilter(10.0f, 1, true);
    EXPECT_TRUE(im.isPixelValid(2, 2));
}

TEST(XYZim, ActiveRegionAndPartials)
{
    XYZim im;
    ASSERT_TRUE(im.allocateImage(20, 10, true, false, false));
    int c0, r0, c1, r1;
    im.getActiveRegion(c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({0, 0, 20, 10}));
    List<XYZimPartial> copies;
    im.copyPartials(copies);
    ASSERT_EQ(copies.count, 1);
    EXPECT_EQ(copies.head->item->column1, 20);
    copies.deleteAll(true);

    im.addPartial(2, 3, 8, 9);
    im.addPartial(1, 1, 2, 2);
    // The whole-image region copied above stood in for an empty list and is not counted.
    EXPECT_EQ(im.getNumPartials(), 2);
    im.getActiveRegion(c0, r0, c1, r1);
    // The first partial added is the active one; a union of both would be 1, 1, 8, 9.
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({2, 3, 8, 9}));
    im.copyPartials(copies);
    EXPECT_EQ(copies.count, 2);
    copies.deleteAll(true);
    im.clearPartials();
    EXPECT_EQ(im.getNumPartials(), 0);
}

TEST(XYZim, MixedPixelFilterMarksBothSidesOfAStepEdge)
{
    // Columns 0..3 at 10 m, columns 4..7 at 20 m: every interior pixel on
    // either side of the step sees the step in three of its eight neighbours
    // (the side neighbour and two diagonals), pixels further away in none.
    const int w = 8, h = 6;
    Pixels edge;
    for (int r = 1; r < h - 1; ++r) {
        edge.insert({r, 3});
        edge.insert({r, 4});
    }
    struct Case {
        int maxCount;
        Pixels expected;
    };
    // A pixel is marked when its count exceeds maxCount: 3 > 2 marks the edge, 3 > 3 does not.
    const Case cases[] = {{0, edge}, {1, edge}, {2, edge}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxCount);
        // A new image for each case keeps marks from one maxCount out of the next.
        XYZim im;
        makeSurface(im, w, h, [](int column) { return column < 4 ? 10.0f : 20.0f; });
        im.applyMixedPixelFilter(10.0f, c.maxCount, false);
        // No syncMasks() is needed here: the filter brings the combined mask up to date itself.
        EXPECT_EQ(maskedPixels(im), c.expected);
        ImageMask* mixed = im.getImageMask(MixedPixelMask, false);
        EXPECT_FALSE(mixed->isShown());
        // The border rows and columns are never touched.
        EXPECT_NE(mixed->testBit(0, 3), 0u);
        EXPECT_NE(mixed->testBit(h - 1, 4), 0u);
        EXPECT_EQ(im.getNumPartials(), 0); // the temporary partial is gone
    }
}

TEST(XYZim, MixedPixelFilterKeepsToThePartials)
{
    XYZim im;
    makeSurface(im, 8, 6, [](int column) { return column < 4 ? 10.0f : 20.0f; });
    im.addPartial(0, 0, 4, 3); // rows 1..2, columns 1..3
    im.applyMixedPixelFilter(10.0f, 0, true);
    // Both pixels are marked because of column 4, which lies outside the partial. The partial
    // limits which pixels are marked, not which neighbours are read.
    EXPECT_EQ(maskedPixels(im), Pixels({{1, 3}, {2, 3}}));
    EXPECT_EQ(im.getNumPartials(), 1);
}

TEST(XYZim, IntensityLimits)
{
    XYZim im;
    im.computeIntensityLimits(0);
    EXPECT_EQ(im.intensityHigh, 65535);
    EXPECT_EQ(im.intensityLow, 0);

    // A single sample has no deviation: the full range, never NaN.
    ASSERT_TRUE(im.allocateImage(1, 1, true, false, false));
    im.intensityLayer()[0] = 40000;
    // Set to 7 so that the full range found below must have been written by the call.
    im.intensityHigh = im.intensityLow = 7;
    im.computeIntensityLimits(0);
    EXPECT_EQ(im.intensityHigh, 65535);
    EXPECT_EQ(im.intensityLow, 0);

    // Samples every fourth pixel: 100, 102, 104, ... rising, so each one is
    // a new maximum. Mean 109, deviation 6.06: low 96.9 is below the minimum
    // 100, high 127.2 above the maximum 118.
    ASSERT_TRUE(im.allocateImage(40, 1, true, false, false));
    // i = 0, 4, ..., 36 gives ten samples. Their squared deviations add up to 330, and the root of
    // 330 / 9 is 6.06. Low is mean - 2 s and high is mean + 3 s, each kept within the smallest and
    // largest sample.
    for (int i = 0; i < 40; ++i)
        im.intensityLayer()[i] = static_cast<uint16_t>((100 + i / 2) << 8);
    im.computeIntensityLimits(0);
    EXPECT_EQ(im.intensityLow, 100 * 256);
    EXPECT_EQ(im.intensityHigh, 118 * 256);

    // One bright outlier among many equal samples: mean + 3 s bounds the top.
    ASSERT_TRUE(im.allocateImage(400, 1, true, false, false));
    for (int i = 0; i < 400; ++i)
        im.intensityLayer()[i] = (i == 0 ? 250 : 50) << 8;
    im.computeIntensityLimits(0);
    // 100 samples: one 250 and 99 of 50; mean 52, s = 20.
    EXPECT_EQ(im.intensityLow, 50 * 256);
    EXPECT_EQ(im.intensityHigh, 112 * 256);
}

TEST(XYZim, AssignFromKeepsOwnMasksWhenSourceHasNone)
{
    XYZim source;
    makeSurface(source, 5, 4, [](int) { return 3.0f; });
    source.getHeader().posePresent = 1;
    source.setFileName("D:\\scans\\site1\\s01.XYZim");
    XYZim target;
    ASSERT_TRUE(target.allocateImage(5, 4, false, false, true));
    target.deletePixel(0, 0);
    target.syncMasks();
    // The source has no masks yet, so the target keeps its deletion mask, while the range layer it
    // lacked, the pose flag and the file name come across.
    target.assignFrom(source);
    EXPECT_EQ(target.getMasks().count, 1);
    EXPECT_FALSE(target.isPixelValid(0, 0));
    EXPECT_TRUE(target.hasScannerPose());
    EXPECT_EQ(target.getRangeRaw(2, 3), 3000);
    EXPECT_EQ(target.getFileName(), "site1\\s01.XYZim");
    EXPECT_TRUE(target.isXYZimScan());

    source.deletePixel(3, 4);
    // Asking for the mask is enough to make it, so the count below becomes 2 although no mixed
    // pixel was marked.
    source.getImageMask(MixedPixelMask, false);
    source.syncMasks();
    target.assignFrom(source);
    EXPECT_EQ(target.getMasks().count, 2);
    EXPECT_TRUE(target.isPixelValid(0, 0));
    EXPECT_FALSE(target.isPixelValid(3, 4));
    // The masks are copies, so a later change to one image's mask does not reach the other.
    EXPECT_NE(target.getMasks().head->item, source.getMasks().head->item);
}

TEST(XYZim, SubImageCutsLayersAndMasksToTheActiveRegion)
{
    XYZim source;
    makeSurface(source, 37, 5, [](int c) { return 1.0f + c; });
    // Lands at row 2 - 1 = 1 and column 34 - 30 = 4 of the sub-image.
    source.deletePixel(2, 34);
    source.syncMasks();
    source.addPartial(30, 1, 36, 4);
    XYZim sub;
    sub.makeSubImage(source);
    EXPECT_EQ(sub.getStatus(), ScanCopyConstructed);
    EXPECT_EQ(sub.getWidth(), 6);
    EXPECT_EQ(sub.getHeight(), 3);
    // getRangeRaw() takes the column first, unlike isPixelValid(). Column 30 holds (1 + 30) * 1000
    // = 31000.
    EXPECT_EQ(sub.getRangeRaw(0, 0), source.getRangeRaw(30, 1));
    EXPECT_FALSE(sub.isPixelValid(1, 4));
    EXPECT_TRUE(sub.isPixelValid(1, 3));
    EXPECT_EQ(sub.getMasks().head->item->getWidth(), 6);
    EXPECT_EQ(sub.getNumPartials(), 0);

    // A region hanging over the image is kept inside it.
    XYZim other;
    makeSurface(other, 10, 4, [](int) { return 2.0f; });
    other.addPartial(8, 2, 50, 40);
    XYZim cut;
    cut.makeSubImage(other);
    // 10 - 8 columns and 4 - 2 rows are left.
    EXPECT_EQ(cut.getWidth(), 2);
    EXPECT_EQ(cut.getHeight(), 2);
}

TEST(XYZim, HorizontalExtentFromFirstAndLastColumns)
{
    // Column c looks along the horizontal direction at azimuth a(c) =
    // 10 + 20 c degrees about the y axis.
    XYZim im;
    ASSERT_TRUE(im.allocateImage(4, 3, false, false, true));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            double a = (10.0 + 20.0 * c) * M_PI / 180.0;
            im.xyzLayer()[r * 4 + c] = Vector3f(static_cast<float>(5 * std::sin(a)), static_cast<float>(r - 1),
                                                static_cast<float>(5 * std::cos(a)));
        }
    double start, span, standOff, ambiguity;
    im.getHorizontalExtent(start, span, standOff, ambiguity);
    // The start is the azimuth of the first column, 10 degrees, with its sign reversed. The last
    // column gives -70 in the same way, and -70 + 360 - (-10) = 300 is the span.
    EXPECT_NEAR(start, -10.0, 1e-4);
    EXPECT_NEAR(span, 300.0, 1e-4); // -70 lies before -10: it wraps round
    EXPECT_EQ(ambiguity, 12.5199);
    // An interval in the header takes the place of the 12.5199 reported without one.
    im.getHeader().ambiguityInterval = 30.0;
    im.getHorizontalExtent(start, span, standOff, ambiguity);
    EXPECT_EQ(ambiguity, 30.0);
}

TEST(XYZim, HeaderTextLines)
{
    XYZim im;
    // An image that was not allocated still yields the header text, with the default version 4 in
    // its first line.
    std::string text = im.getHeaderText(false);
    int lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 11);
    EXPECT_EQ(text.substr(0, 23), "XYZimVersionNumber =\"4\"");
    EXPECT_EQ(text.substr(text.size() - 2), ">\n");
    ASSERT_TRUE(im.allocateImage(2, 2, true, true, true));
    EXPECT_NE(im.getHeaderText(true).find("\t\tRangeImagePresent = \"Yes\"\n"), std::string::npos);
}

} // namespace xyzimtest
