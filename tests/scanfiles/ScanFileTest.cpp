/*
 * Exercises ScanFile through small in-memory scans: the answers of an empty one, the masks, the
 * pixel accessors, the header text, clearing and the native range. Tests that need layers build
 * them through SyntheticScan, while the others set fields on a bare ScanFile. The mask tests edit
 * single masks first and then sync, because isPixelValid answers from the combined mask. The
 * fixture routes the messages of ScanFile into one shared vector, emptied before each test, and
 * puts the earlier callback back afterwards.
 */
#include "SyntheticScan.h"

#include "targets/Target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanfiletest {

namespace {

// Lives at namespace scope because the callback is a plain function with no object to carry its
// results.
std::vector<std::string> messages;

// Joins text and flag with '|', so a message sent with flag 0 is stored ending in "|0", which lets
// one string search check both.
int captureMessage(const char* text, int flag)
{
    messages.push_back(std::string(text) + "|" + std::to_string(flag));
    return 1;
}

struct ScanFileFixture : ::testing::Test {
    void SetUp() override
    {
        messages.clear();
        // The setter hands back the callback it replaces. It has to be kept for TearDown, or later
        // tests in the same program would still write into this vector.
        previous = ScanFile::setScanFileMessageCallback(captureMessage);
    }
    void TearDown() override { ScanFile::setScanFileMessageCallback(previous); }
    ScanFileMessageCallback previous = nullptr;
};

} // namespace

TEST_F(ScanFileFixture, NewScanAnswersEmpty)
{
    ScanFile scan;
    EXPECT_EQ(scan.status, ScanOperationOk);
    EXPECT_EQ(scan.getWidth(), 0);
    EXPECT_EQ(scan.getHeight(), 0);
    EXPECT_EQ(scan.getScanType(), 1);
    EXPECT_FALSE(scan.hasRange());
    EXPECT_FALSE(scan.hasIntensity());
    EXPECT_FALSE(scan.hasXYZ());
    // With no range layer both overloads answer this tiny positive value, not 0, so a caller can't
    // detect missing range by comparing with zero.
    EXPECT_DOUBLE_EQ(scan.getRange(3, 4), 0.00001);
    EXPECT_DOUBLE_EQ(scan.getRange(7), 0.00001);
    EXPECT_EQ(scan.getIntensity(0, 0), 0);
    EXPECT_EQ(scan.getSecondIntensity(0, 0), 0);
    EXPECT_EQ(scan.getIntensityData(), nullptr);
    // Starts with non-zero values so that the zeros below prove the call wrote to its output.
    Vector3d position(1, 2, 3);
    scan.getScannerPosition(position);
    EXPECT_EQ(position.x, 0.0);
    EXPECT_EQ(position.z, 0.0);
    EXPECT_FALSE(scan.isPixelValid(0, 0));
    Vector3f p;
    EXPECT_FALSE(scan.getPoint(0, 0, p));
    EXPECT_FALSE(scan.getPoint(5, p));
    EXPECT_FALSE(scan.computePoint(0, 0, p));
    EXPECT_EQ(scan.getNumPartials(), 1);
    EXPECT_EQ(scan.exportPicture(0), -1);
    EXPECT_NE(scan.parameterBlock, nullptr);
    EXPECT_NE(scan.lookupBuffer, nullptr);
    ASSERT_NE(scan.weights, nullptr);
    EXPECT_EQ(scan.weights[799], 1.0f);
    EXPECT_EQ(scan.rangeLimit.high, 32000);
    EXPECT_EQ(scan.intensityLimit.low, 1);
    // The expected value needs its f suffix: 0.018f widened to double differs from 0.018 by more
    // than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(scan.getAngularSpan(), 0.018f);
}

TEST_F(ScanFileFixture, MasksByType)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, false, 600});
    scan.titleString = "site 4";

    // With false the call creates the mask on first use and later returns that same one. With true
    // it adds another of the same type, and findImageMask keeps answering the first.
    ImageMask* deletion = scan.getImageMask(DeletionMask, false);
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(scan.getImageMask(DeletionMask, false), deletion);
    EXPECT_STREQ(deletion->getScanName(), "site 4");
    EXPECT_EQ(deletion->getWidth(), 8);
    ImageMask* second = scan.getImageMask(DeletionMask, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, deletion);
    EXPECT_EQ(scan.masks.count, 2);
    EXPECT_EQ(scan.findImageMask(DeletionMask), deletion);
    // These three types answer the combined mask itself, even when a new one is asked for, and add
    // nothing to the list: the count is still 2 at the end.
    for (int type : {UnspecifiedMask, NullMask, DrawMask})
        EXPECT_EQ(scan.getImageMask(type, true), &scan.combinedMask);

    EXPECT_EQ(scan.getImageMask(16, false), nullptr);
    EXPECT_EQ(scan.getImageMask(-1, false), nullptr);
    // One message for each of the two rejected types, 16 and -1; the valid requests before them
    // sent none. The rfind from position 0 below is a prefix test.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("getImageMask() ==> type 16 = ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("unknown!!|0"), std::string::npos) << messages[0];
    EXPECT_FALSE(scan.hasImageMask(ClipMask));
    EXPECT_EQ(scan.findImageMask(ClipMask), nullptr);
    EXPECT_EQ(scan.masks.count, 2) << "find creates nothing";
}

TEST_F(ScanFileFixture, DeletingPixelsAndSyncingTheCombinedMask)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, false, 600});
    EXPECT_TRUE(scan.isPixelValid(2, 3));
    scan.deletePixel(2, 3); // (row, column)
    scan.volumeClipPixel(4, 7);
    // Rows run from 0 to 5 here, so row 6 is the first one outside.
    scan.deletePixel(6, 0);  // outside: ignored
    scan.deletePixel(-1, 0);
    EXPECT_EQ(scan.findImageMask(DeletionMask)->testBit(2, 3), 0u);
    EXPECT_TRUE(scan.isPixelValid(2, 3)) << "the combined mask follows only on sync";
    EXPECT_EQ(scan.syncMasks(), 2);
    EXPECT_FALSE(scan.isPixelValid(2, 3));
    EXPECT_FALSE(scan.isPixelValid(4, 7));
    EXPECT_TRUE(scan.isPixelValid(2, 4));

    // A mask that is not applied does not count.
    scan.findImageMask(VolumeClipMask)->setApplied(false);
    // Recomputes column 7 alone, which is enough for pixel (4, 7) to become valid again. Pixel (2,
    // 3) stays out because the deletion mask is still applied.
    scan.syncMaskColumn(7);
    EXPECT_TRUE(scan.isPixelValid(4, 7));
    EXPECT_FALSE(scan.isPixelValid(2, 3));

    // Resetting one mask also refreshes the combined mask: the pixel is valid again with no sync
    // in between. Changing the applied state is followed by an explicit sync.
    scan.resetMask(DeletionMask);
    EXPECT_TRUE(scan.isPixelValid(2, 3));
    scan.findImageMask(VolumeClipMask)->setApplied(true);
    scan.syncMasks();
    EXPECT_FALSE(scan.isPixelValid(4, 7));
    scan.resetVolumeClipMask();
    EXPECT_TRUE(scan.isPixelValid(4, 7));
}

TEST_F(ScanFileFixture, ResetMasksLeavesPartialAndLimitMasks)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, false, 600});
    for (int type : {DeletionMask, PartialMask, TooNearMask, ThinPointsMask})
        scan.getImageMask(type, false)->fill(false);
    // A cleared bit means a masked pixel. The deletion and thin points masks get their bits back,
    // while the partial and too-near masks keep theirs cleared.
    scan.resetMasks();
    EXPECT_NE(scan.findImageMask(DeletionMask)->testBit(1, 1), 0u);
    EXPECT_NE(scan.findImageMask(ThinPointsMask)->testBit(1, 1), 0u);
    EXPECT_EQ(scan.findImageMask(PartialMask)->testBit(1, 1), 0u);
    EXPECT_EQ(scan.findImageMask(TooNearMask)->testBit(1, 1), 0u);
}

TEST_F(ScanFileFixture, NearFarAndClipFlagsOfMaskedPixels)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, false, 600});
    EXPECT_EQ(scan.tooNearFarFlag(1, 1), 0) << "no masks";
    // clearBit takes (row, column) but the flag methods take (column, row), so this pixel is asked
    // for below as (2, 1).
    scan.getImageMask(TooFarMask, false)->clearBit(1, 2); // row 1, column 2
    scan.getImageMask(TooNearMask, false)->clearBit(3, 4);
    scan.getImageMask(ClipMask, false)->clearBit(3, 4);
    scan.syncMasks();
    EXPECT_EQ(scan.tooNearFarFlag(2, 1), 'D');
    EXPECT_EQ(scan.tooNearFarFlag(4, 3), 'E');
    EXPECT_EQ(scan.tooNearFarFlag(5, 5), 0) << "valid pixel";
    // Pixel (4, 3) is cleared in both the too-near and the clip mask, and each method reports its
    // own flag for it.
    EXPECT_EQ(scan.clipFlag(4, 3), 246);
    EXPECT_EQ(scan.clipFlag(2, 1), 0);
    scan.findImageMask(TooFarMask)->setShown(false);
    EXPECT_EQ(scan.tooNearFarFlag(2, 1), 0) << "hidden masks do not flag";
}

TEST_F(ScanFileFixture, PixelAccessorsReadTheLayers)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, false, 600});
    EXPECT_EQ(scan.getRangeRaw(3, 2), SyntheticScan::rangeMm(3, 2));
    // The single index runs along the rows: column + width * row, here 3 + 8 * 2 = 19.
    EXPECT_EQ(scan.getRangeRaw(3 + 8 * 2), SyntheticScan::rangeMm(3, 2));
    EXPECT_DOUBLE_EQ(scan.getRange(3 + 8 * 2), SyntheticScan::rangeMm(3, 2) * 0.001);
    EXPECT_EQ(scan.getIntensity(3, 2), 105);
    EXPECT_EQ(scan.getIntensity(3 + 8 * 2), 105);
    EXPECT_TRUE(scan.isPositionInImage(7.5f, 0.0f, 0));
    EXPECT_FALSE(scan.isPositionInImage(8.0f, 0.0f, 0));

    Vector3d wide;
    EXPECT_TRUE(scan.getPointDouble(3, 2, wide));
    EXPECT_NEAR(length(wide), SyntheticScan::rangeMm(3, 2) * 0.001, 1e-5);

    // No point provider: the point accessors answer false, and a pixel
    // outside the image leaves the output as it was.
    Vector3f p(9, 9, 9);
    EXPECT_FALSE(scan.getPoint(8, 0, p));
    EXPECT_EQ(p.x, 9.0f);
    EXPECT_FALSE(scan.getPoint(8.0f, 0.0f, p));
    EXPECT_EQ(p.y, 9.0f);

    // The range offset is added unless the ranges already carry it.
    scan.rangeOffsetApplied = 0;
    scan.rangeOffsetBase = 500;
    scan.rangeOffsetZero = 100;
    // Without drift the offset is (base - zero) in thousandths: (500 - 100) * 0.001 = 0.4.
    EXPECT_DOUBLE_EQ(scan.rangeOffsetAt(5), 0.4);
    Vector3f withOffset;
    ASSERT_TRUE(scan.computePoint(3, 2, withOffset));
    EXPECT_NEAR(length(withOffset), SyntheticScan::rangeMm(3, 2) * 0.001 + 0.4, 1e-5);
    scan.rangeDriftStart = 300;
    scan.rangeDriftPerColumn = 10;
    // Once drift is set it takes the place of rangeOffsetZero: 300 + 10 * 2 = 320, giving 0.18.
    // The image is 8 columns wide, so column 6 is the third of the second half and counts as 2
    // again.
    EXPECT_DOUBLE_EQ(scan.rangeOffsetAt(2), (500 - (300 + 20)) * 0.001);
    EXPECT_DOUBLE_EQ(scan.rangeOffsetAt(6), (500 - (300 + 20)) * 0.001) << "second half counts from its start";
}

TEST_F(ScanFileFixture, ModelNamesPoseAndClamps)
{
    ScanFile scan;
    struct Case {
        int code;
        const char* name;
    };
    // An unlisted code such as 5 leaves the name untouched, yet the call still returns 1, so the
    // return value doesn't tell whether a name was found.
    const Case cases[] = {{-1, "Vistar 7100"}, {0, "Vistar 7130"}, {1, "Vistar 7160"}, {2, "Vistar 7200"},
                          {5, "unchanged"}};
    for (const Case& c : cases) {
        scan.intensity.encoding = c.code;
        std::string name = "unchanged";
        EXPECT_EQ(scan.getScannerModelName(name), 1);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(scan.getScannerModel(), c.code);
    }

    scan.storeScannerPose(Vector3d(1, 2, 3), Vector3d(0.1, 0.2, 0.3));
    EXPECT_TRUE(scan.hasScannerPose());
    EXPECT_TRUE(scan.modified);
    Vector3d orientation;
    scan.getScannerOrientation(orientation);
    EXPECT_FLOAT_EQ(static_cast<float>(orientation.y), 0.2f);

    scan.width = 10;
    scan.height = 4;
    EXPECT_EQ(scan.clampColumn(-3), 0);
    EXPECT_EQ(scan.clampColumn(12), 9);
    EXPECT_EQ(scan.clampRow(2), 2);
    EXPECT_EQ(scan.clampRow(4), 3);

    scan.setMirrorCorrectionAngle(0.5);
    // The angle is stored less a quarter of pi: 0.5 becomes about -0.285.
    EXPECT_DOUBLE_EQ(scan.mirrorAngle, 0.5 - 3.14159265358979323846 / 4);
    scan.setRangeToReference(0.25);
    EXPECT_DOUBLE_EQ(scan.rangeToReference, 0.25);
}

TEST_F(ScanFileFixture, HeaderTextAndCaptureTime)
{
    ScanFile scan;
    scan.scannerID = 7160123;
    scan.titleString = "Pump house";
    scan.width = 10;
    scan.height = 4;
    scan.storeScannerPose(Vector3d(1, 2, 3), Vector3d(0, 0, 0));
    const std::string text = scan.getHeaderText(true);
    EXPECT_EQ(text.rfind("         scannerID = \"7160123\"\n         qjcVersionNumber = \"2\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("         titleString = \"Pump house\"\n"), std::string::npos);
    EXPECT_NE(text.find("         SizeXY = \"10,4\"\n"), std::string::npos);
    EXPECT_NE(text.find("scannerPosition = \"1.00000000 ,2.00000000 ,3.00000000\"\n"), std::string::npos) << text;
    // Zero rotation gives an identity matrix, so the first row is 1 0 0 followed by the x
    // position, 1.
    EXPECT_NE(text.find("scannerMatrix = \"\n1.00000000\t0.00000000\t0.00000000\t1.00000000\n"), std::string::npos)
        << text;
    // The text closes its last attribute and the tag it belongs to, so a caller can append child
    // content directly.
    EXPECT_EQ(text.substr(text.size() - 3), "\">\n");
    // The title is the user's text; the header goes into XML attributes.
    scan.titleString = "Pump & \"<house>\"";
    EXPECT_NE(scan.getHeaderText(true).find("titleString = \"Pump &amp; &quot;&lt;house&gt;&quot;\"\n"),
        std::string::npos);

    std::string time = "x";
    scan.getCaptureTime(time);
    EXPECT_EQ(time, "00-00-00 00:00:00");
}

TEST_F(ScanFileFixture, ClearReleasesWhatReadingAllocated)
{
    SyntheticScan scan;
    scan.build(8, 6, {"split", false, 1, true, 600});
    scan.getImageMask(DeletionMask, false);
    // The same mask goes into both the list and rangeWrapMasks. The test never deletes it, and
    // clear has to empty both so that neither keeps a stale pointer.
    auto* wrap = new ImageMask("wrap", LongRangeMask, 8, 6);
    scan.masks.addTail(wrap);
    scan.rangeWrapMasks.push_back(wrap);
    Target target;
    target.name = "A";
    scan.targets.insert(target);
    scan.setFilePath("/scans/site/s1.qjc");
    double e, a;
    // Converting a pixel fills the elevation cache, so that clear has one to release.
    ASSERT_TRUE(scan.pixelToAngles(1.0f, 2.0f, e, a));
    ASSERT_NE(scan.elevationCache, nullptr);

    scan.clear(false);
    EXPECT_EQ(scan.masks.count, 0);
    EXPECT_TRUE(scan.rangeWrapMasks.empty());
    EXPECT_EQ(scan.combinedMask.getWidth(), 0);
    EXPECT_EQ(scan.intensity.lineCount, 0);
    EXPECT_EQ(scan.range.get(1, 1), 0);
    EXPECT_EQ(scan.encoder.lineCount, 0);
    EXPECT_TRUE(scan.lineInfo.empty());
    EXPECT_EQ(scan.targets.size(), 0u);
    EXPECT_EQ(scan.elevationCache, nullptr);
    EXPECT_EQ(scan.elevationCacheColumn, -1);
    // A cleared scan is not the same as a new one: a new ScanFile has a parameter block, this one
    // has none.
    EXPECT_EQ(scan.parameterBlock, nullptr);
    EXPECT_FALSE(scan.hasRange());
    EXPECT_TRUE(scan.getFileName().empty());
}

TEST_F(ScanFileFixture, NativeRangeByScannerModel)
{
    SyntheticScan scan;
    scan.build(4, 4, {"split", false, 1, false, 600});
    // Read before the loop changes the model, as the reference for the table. Model 1 with sensor
    // 1005 and fine range scales it by 8/5 in integers, multiplying first: 1001 would give 1601.
    // The last two combinations answer 0.
    const std::uint16_t stored = scan.getRangeRaw(1, 2);
    struct Case {
        int model;
        int sensor;
        bool fine;
        int expected;
    };
    const Case cases[] = {
        {0, 1, false, stored},
        {1, 1005, true, stored * 8 / 5},
        {1, 1005, false, stored},
        {2, 1005, false, stored},
        {1, 1, false, 0},
        {-1, 1005, false, 0},
    };
    for (const Case& c : cases) {
        scan.intensity.encoding = c.model;
        scan.sensorModel = c.sensor;
        scan.hasFineRange = c.fine ? 1 : 0;
        EXPECT_EQ(scan.getRangeNative(1, 2), c.expected) << c.model << " " << c.sensor;
    }
    // Model 1 without fine range: a pixel kept by the long-range mask is
    // beyond the 16-bit range.
    scan.intensity.encoding = 1;
    // The same settings returned the stored value in the table above; only the long-range mask
    // created below makes the difference. Its bits start out set, so the pixel counts as kept.
    scan.sensorModel = 1005;
    scan.hasFineRange = 0;
    scan.getImageMask(LongRangeMask, false);
    EXPECT_EQ(scan.getRangeNative(1, 2), 65535);
}

} // namespace scanfiletest
