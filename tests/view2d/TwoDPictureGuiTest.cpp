// The 2D window's picture, pixel for pixel: digests of pictures of fixture
// scans with masks, clipping, zoom and quarter turns, and of a scanner scan
// with and without its grey table, as the picture was drawn before its rows
// were coloured together.
#include "CanvasFixture.h"

#include "services/GlobalVariables.h"
#include "services/TempHome.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/twoDrawClass_c.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using namespace canvastest;

namespace {

// FNV-1a over the picture's size and pixels.
std::uint64_t twoDPictureDigest(const QImage& image)
{
    std::uint64_t h = 1469598103934665603ull;
    // Takes each value least significant byte first by shifting, so the digest doesn't depend on
    // the host's byte order: 0x01020304 goes in as 04, 03, 02, 01.
    const auto add = [&h](std::uint32_t v) {
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    // The size goes in before the pixels, so pictures of one plain colour at 120x80 and 80x120,
    // whose pixel sequences are equal, still differ here.
    add(static_cast<std::uint32_t>(image.width()));
    add(static_cast<std::uint32_t>(image.height()));
    // Reading through pixel() gives ARGB values whatever the image's storage format, and keeps the
    // padding at the end of scan lines out of the digest.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            add(image.pixel(x, y));
    return h;
}

// Gives each test its own global settings and recording hooks. The globals point into this object,
// so TearDown must clear them before the members are destroyed.
class TwoDPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        setTwoDWindowHooks(&hooks);
        setSceneViewLayer(&viewHooks);
        useBubbleViews = false;
    }
    void TearDown() override
    {
        // Runs while the hooks and gv are still in place. Windows held in a test body's unique_ptr
        // are already gone by now.
        settle();
        setTwoDWindowHooks(nullptr);
        setSceneViewLayer(nullptr);
        useBubbleViews = true;
        delete gv;
        gv = nullptr;
    }
    // A mismatch doesn't stop the test, so the remaining combinations are still compared. The
    // message gives the digest found in hex, the form the tables use.
    void expectDigest(const twoDrawClass_c& window, std::uint64_t expected, const std::string& what)
    {
        const std::uint64_t got = twoDPictureDigest(window.getImage());
        EXPECT_EQ(got, expected) << what << ": 0x" << std::hex << got;
    }

    // Declared first, so it exists before SetUp creates gv and outlasts the hooks below it.
    TempHome home;
    RecordingTwoDHooks hooks;
    RecordingViewHooks viewHooks;
};

TEST_F(TwoDPictureTest, AnXyzimScansPicturesAtEveryZoomAndTurn)
{
    auto scan = makeXyzimScan(120, 80);
    ASSERT_TRUE(scan);
    scan->deletePixel(2, 3);
    scan->deletePixel(50, 41);
    scan->syncMasks();
    // Indexed by clipping off or on, then by the number of halvings, then by the number of
    // clockwise quarter turns.
    const std::uint64_t expected[2][3][4] = {
        {{0x3552fad143962aa4, 0xa710625ec5a1d754, 0x9310e6b97de57c24, 0x505f0bd6420bfc94},
            {0xe558760f37a46bd2, 0xe68acde9ede35cfa, 0xb640300fffc8acba, 0x9cd1e0599be6cd72},
            {0xea27f87bafa58a46, 0x2861ee9eec0e1fee, 0x48cdcb120716a48e, 0x8ffaa910a151bd36}},
        {{0xf149c962747f5c1a, 0xc5dd00c65f8bf47a, 0xfa830fb6ab3176fa, 0x14b840021db139fa},
            {0x8039b1d26f4ac644, 0xe4b1dde4afc034bc, 0x2ecc440d36944370, 0x2c4ce280ad173e40},
            {0x1fb56d3e3f88c98b, 0x7c7775e923f518c3, 0x26cd6644e62ea263, 0xbbc14b1d4927e42b}},
    };
    for (int clipped = 0; clipped < 2; ++clipped)
        for (int zoomOuts = 0; zoomOuts < 3; ++zoomOuts)
            for (int turns = 0; turns < 4; ++turns) {
                // A new window for each of the 24 combinations keeps zooms and turns from adding
                // up between them; only the scan is shared.
                std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
                ASSERT_TRUE(window);
                // Only the two switches differ between the halves of the table; the limits below
                // are set in both.
                window->intClipOn = window->rangeClipOn = clipped != 0;
                window->intClipLow = intensityAt(10, 0);
                window->intClipHigh = intensityAt(90, 60);
                window->rangeClipNear = rangeAt(5, 5);
                window->rangeClipFar = rangeAt(100, 70);
                // The clip settings were changed after the window opened, so the picture is
                // redrawn with them before it is zoomed and turned.
                window->refreshImage();
                for (int z = 0; z < zoomOuts; ++z)
                    window->resizeImage(0.5);
                for (int t = 0; t < turns; ++t)
                    window->rotateClockwise();
                expectDigest(*window, expected[clipped][zoomOuts][turns],
                    "clipped " + std::to_string(clipped) + " zoom 1/" + std::to_string(1 << zoomOuts) + " turns "
                        + std::to_string(turns));
            }
}

// Every pixel of an unturned picture is the window's own colour of the source
// pixel under it, its overlay code and value, for either layer shown under
// either clip (a clip layer may be the layer shown or the other one).
TEST_F(TwoDPictureTest, EachPicturePixelIsTheWindowsColourOfItsSourcePixel)
{
    auto scan = makeXyzimScan(120, 80);
    ASSERT_TRUE(scan);
    scan->deletePixel(2, 3);
    scan->deletePixel(50, 41);
    // The other two deleted pixels have an odd coordinate, so a picture that samples every second
    // or fourth pixel skips them. Both 8 and 0 are multiples of 4, so this one shows at every zoom
    // used here.
    scan->deletePixel(8, 0);
    scan->syncMasks();
    struct PictureCase {
        int layer;
        bool intensityClip, rangeClip;
        int zoomOuts;
    };
    // Each layer meets all four combinations of the two clips; the zoom varies along with them
    // instead of multiplying the cases.
    const PictureCase cases[] = {
        {0, false, false, 0}, {0, true, false, 1}, {0, false, true, 2}, {0, true, true, 2},
        {1, false, false, 0}, {1, true, false, 2}, {1, false, true, 1}, {1, true, true, 2},
    };
    for (const PictureCase& c : cases) {
        const std::string what = "layer " + std::to_string(c.layer) + " clips " + std::to_string(c.intensityClip)
            + std::to_string(c.rangeClip) + " zoom 1/" + std::to_string(1 << c.zoomOuts);
        std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->attachScanLayer(c.layer));
        window->intClipOn = c.intensityClip;
        window->rangeClipOn = c.rangeClip;
        window->intClipLow = intensityAt(10, 0);
        window->intClipHigh = intensityAt(90, 60);
        window->rangeClipNear = rangeAt(5, 5);
        window->rangeClipFar = rangeAt(100, 70);
        window->refreshImage();
        for (int z = 0; z < c.zoomOuts; ++z)
            window->resizeImage(0.5);
        const QImage& picture = window->getImage();
        // Source pixels per picture pixel along each axis. Two halvings give 4 and a 30x20
        // picture; 120 and 80 divide evenly by every step used.
        const int step = 1 << c.zoomOuts;
        ASSERT_EQ(picture.width(), 120 / step) << what;
        ASSERT_EQ(picture.height(), 80 / step) << what;
        ASSERT_TRUE(window->overlayData && window->srcImageUShort) << what;
        int mismatches = 0;
        bool sawCode = false, sawClip = false;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // The source pixel is the top left one of its block: at step 4, picture pixel 5,3
                // comes from column 20, row 12, index 12 * 120 + 20 = 1460.
                const int index = y * step * 120 + x * step;
                const int code = window->overlayData[index];
                const unsigned expected = 0xff000000u
                    | static_cast<unsigned>(window->pixelColour(index, code, window->srcImageUShort[index]));
                sawCode = sawCode || code != 0;
                // Counts only pixels without an overlay code, so a masked pixel that happens to
                // have a clip colour isn't taken for a clipped one.
                sawClip = sawClip || (code == 0 && (expected == (0xff000000u | window->tooLowColour)
                                                       || expected == (0xff000000u | window->tooHighColour)));
                // The counter advances only on a difference; all are counted, but just the first
                // three are printed.
                if (picture.pixel(x, y) != expected && ++mismatches <= 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " 0x" << std::hex << picture.pixel(x, y)
                                  << " not 0x" << expected;
            }
        EXPECT_EQ(mismatches, 0) << what;
        // Without this and the next check, the comparison could pass on a picture that shows no
        // masked or clipped pixel at all.
        EXPECT_TRUE(sawCode) << what;
        EXPECT_EQ(sawClip, c.intensityClip || c.rangeClip) << what;
    }
}

TEST_F(TwoDPictureTest, AScannerScansPicturesWithAndWithoutItsGreyTable)
{
    MemoryScannerScan scan(300, 120);
    // As 7 and 256 share no factor, every 256 consecutive entries hold each grey once, in
    // scattered order: entry 37 holds 259 % 256 = 3.
    for (int i = 0; i < scan.lookupBufferSize; ++i)
        scan.lookupBuffer[i] = static_cast<unsigned char>(i * 7 % 256);
    // The first digest is of the picture as opened, the second after halving and one quarter turn.
    const std::uint64_t withTable[2] = {0x1fa5bf9655bb42e6, 0x4714bee7acdbaec1},
                        withoutTable[2] = {0xaac2925db54beb4c, 0xdbca6e000217d7a9};
    for (int table = 0; table < 2; ++table) {
        const int size = scan.lookupBufferSize;
        // Only the stated size shrinks, not the buffer. It must happen before the window opens,
        // since the first digest is taken with no refresh.
        if (!table)
            scan.lookupBufferSize = 512; // too small to be the grey table
        std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "scan.qjc", nullptr));
        ASSERT_TRUE(window);
        expectDigest(*window, (table ? withTable : withoutTable)[0], "table " + std::to_string(table));
        window->resizeImage2(0.5);
        window->rotateClockwise();
        expectDigest(*window, (table ? withTable : withoutTable)[1], "table " + std::to_string(table) + " zoomed");
        // The window goes before the size is restored, so it never sees the size change; the
        // second pass then needs the full size.
        window.reset();
        scan.lookupBufferSize = size;
    }
}

} // namespace
