/*
 * Writes XYZim images to disk and reads them back whole, in part and after a change of byte order,
 * checking header, layers and masks against the source image. fillImage builds the source,
 * expectSameHeader and expectSameContents do the comparing, and toOtherByteOrder and
 * versionThreeFile edit or build raw bytes by offset so that the reader is not checked against its
 * own code. The other tests cover file names, overwriting, clipped regions and damaged files.
 * MessageCapture objects stand in for the user: they record messages and supply the answer to
 * questions, so one must be alive before a call that may ask.
 */
#include "scanimage/XYZimFile.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"

#include "scanimage/ScanFileTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace scanfiletest;

namespace {

// Masks cleared at a few pixels so that a lost or shifted bit shows.
void fillImage(XYZim& im, int w, int h, bool withIntensity, bool withRange, bool withXYZ)
{
    // An ASSERT in a helper returns from the helper alone; the calling test carries on with
    // whatever image it then has.
    ASSERT_TRUE(im.allocateImage(w, h, withIntensity, withRange, withXYZ));
    XYZimHeader& hd = im.getHeader();
    std::strcpy(hd.title, "pump house east");
    hd.horizontalFieldOfView = 1.5;
    hd.verticalFieldOfView = -0.75;
    hd.direction[0] = 0.25;
    hd.captureTime[1] = 7;
    hd.captureTime[3] = 23;
    hd.captureDate[0] = 31;
    hd.captureDate[1] = 12;
    hd.captureDate[2] = 2026;
    hd.posePresent = 1;
    hd.position[0] = 1.125;
    hd.position[2] = -2.5;
    hd.orientation[1] = 0.3;
    hd.numberOfBits = 16;
    hd.ambiguityInterval = 25.0;
    hd.standOffRange = 0.5;
    // Each layer has its own start and step, so a shift by one pixel or a mix-up of two layers
    // changes the numbers. The largest image used here is 9 x 9, where intensity rises to 3960 and
    // range falls to 64120, both within 16 bits.
    for (int i = 0; i < w * h; ++i) {
        if (withIntensity)
            im.intensityLayer()[i] = static_cast<uint16_t>(1000 + 37 * i);
        if (withRange)
            im.rangeLayer()[i] = static_cast<uint16_t>(65000 - 11 * i);
        if (withXYZ)
            im.xyzLayer()[i] = Vector3f(0.5f * i, -1.25f * i, 3.0f + i / 7.0f);
    }
    // Masks are stored behind the points in the file, so an image without points gets none;
    // expectSameContents relies on that.
    if (withXYZ) {
        auto* deletion = new ImageMask("scanA", DeletionMask, w, h, true, true);
        // clearBit takes row then column. The first and last pixels catch a mask that is shifted
        // or cut off at either end.
        deletion->clearBit(0, 0);
        deletion->clearBit(h - 1, w - 1);
        deletion->clearBit(1, 3);
        im.addMask(deletion);
        // A second mask of another type makes the order of the list and the length of each record
        // matter when the file is read back.
        auto* mixed = new ImageMask("scanA", MixedPixelMask, w, h, false, true);
        mixed->clearBit(2, 2);
        im.addMask(mixed);
        im.syncMasks();
    }
}

// Rewrites a version-4 file of this machine as the other byte order would
// have written it. Independent of the reader's own swapping code.
void toOtherByteOrder(QByteArray& bytes)
{
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    // Reverses the bytes of count neighbouring items of size bytes each, starting at offset.
    auto rev = [&](long long offset, int size, long long count = 1) {
        for (long long i = 0; i < count; ++i)
            std::reverse(b + offset + i * size, b + offset + (i + 1) * size);
    };
    // The file's first word is 1 for little-endian and 0 for big-endian, so its first byte is 1
    // just in the little-endian case.
    const bool wasLittle = b[0] == 1;
    int32_t w, h;
    // Sizes and the mask count are picked up while still in this machine's order. Once reversed
    // they would be useless for finding the layers.
    std::memcpy(&w, b + 88, 4);
    std::memcpy(&h, b + 92, 4);
    const long long n = static_cast<long long>(w) * h;
    // These flags are single bytes and look the same in either order, which is why they are not
    // reversed below.
    const bool intensity = b[216], range = b[217], xyz = b[218];
    int32_t masks;
    std::memcpy(&masks, b + 248, 4);
    // The word must name the new order, so it is replaced first and then reversed with the other
    // fields.
    const int32_t other = wasLittle ? 0 : 1;
    std::memcpy(b, &other, 4);
    rev(0, 4);
    rev(4, 4);
    rev(88, 4, 2);
    rev(96, 8, 5);
    rev(136, 4, 7);
    rev(168, 8, 6);
    rev(220, 4, 2);
    rev(232, 8, 2);
    rev(248, 4, 3);
    rev(272, 4);
    rev(280, 4, 18);
    // The header ends here: the last group reversed above starts at 280 and has 18 words, 280 + 72
    // = 352.
    long long at = 352;
    if (intensity) {
        rev(at, 2, n);
        at += 2 * n;
    }
    if (range) {
        rev(at, 2, n);
        at += 2 * n;
    }
    if (xyz) {
        rev(at, 4, 3 * n);
        at += 12 * n;
        for (int m = 0; m < masks; ++m) {
            int32_t words;
            // The word count has to be read before it is reversed two lines down, since it sets
            // both how many words to reverse and where the next record starts.
            std::memcpy(&words, b + at + 269, 4);
            // A mask record has 256 bytes left as they are, three integers, one single byte at
            // 268, the word count at 269 and the words from 273. The odd offsets are why memcpy is
            // used for reading the count.
            rev(at + 256, 4, 3);
            rev(at + 269, 4);
            rev(at + 273, 4, words);
            at += 273 + 4LL * words;
        }
    }
    // Ending exactly at the file's length shows that the offsets used here agree with what the
    // writer produced.
    ASSERT_EQ(at, bytes.size());
}

void expectSameHeader(const XYZimHeader& a, const XYZimHeader& b)
{
    EXPECT_STREQ(a.title, b.title);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.horizontalFieldOfView, b.horizontalFieldOfView);
    EXPECT_EQ(a.verticalFieldOfView, b.verticalFieldOfView);
    // Compared byte for byte, which holds since the numbers are stored and read back without being
    // recalculated.
    EXPECT_EQ(0, std::memcmp(a.direction, b.direction, sizeof a.direction));
    EXPECT_EQ(0, std::memcmp(a.captureTime, b.captureTime, sizeof a.captureTime));
    EXPECT_EQ(0, std::memcmp(a.captureDate, b.captureDate, sizeof a.captureDate));
    EXPECT_EQ(a.posePresent, b.posePresent);
    EXPECT_EQ(0, std::memcmp(a.position, b.position, sizeof a.position));
    EXPECT_EQ(0, std::memcmp(a.orientation, b.orientation, sizeof a.orientation));
    EXPECT_EQ(a.hasIntensity, b.hasIntensity);
    EXPECT_EQ(a.hasRange, b.hasRange);
    EXPECT_EQ(a.hasXYZ, b.hasXYZ);
    EXPECT_EQ(a.numberOfBits, b.numberOfBits);
    EXPECT_EQ(a.ambiguityInterval, b.ambiguityInterval);
    EXPECT_EQ(a.standOffRange, b.standOffRange);
    // These two describe the image in memory, not the file: after reading the other byte order the
    // header must name this machine's own, and the version must be 4 even for converted input.
    EXPECT_EQ(b.byteOrder, machineByteOrder());
    EXPECT_EQ(b.version, 4);
}

// Compares read with the rectangle (c0, r0)-(c1, r1) of source.
void expectSameContents(XYZim& source, XYZim& read, int c0, int r0, int c1, int r1)
{
    // The far corner is exclusive, so the rectangle (3, 1)-(8, 3) is 5 wide and 2 high.
    const int w = source.getWidth();
    ASSERT_EQ(read.getWidth(), c1 - c0);
    ASSERT_EQ(read.getHeight(), r1 - r0);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const int i = r * w + c;
            // Pixel (4, 2) of that rectangle has index 2 * 10 + 4 = 24 in a source 10 wide and (2
            // - 1) * 5 + (4 - 3) = 6 in the part read.
            const int j = (r - r0) * (c1 - c0) + (c - c0);
            SCOPED_TRACE(testing::Message() << "pixel " << c << "," << r);
            if (source.intensityLayer()) {
                ASSERT_EQ(read.intensityLayer()[j], source.intensityLayer()[i]);
            }
            if (source.rangeLayer()) {
                ASSERT_EQ(read.rangeLayer()[j], source.rangeLayer()[i]);
            }
            if (source.xyzLayer()) {
                const Vector3f& p = source.xyzLayer()[i];
                const Vector3f& q = read.xyzLayer()[j];
                ASSERT_EQ(p.x, q.x);
                ASSERT_EQ(p.y, q.y);
                ASSERT_EQ(p.z, q.z);
                ASSERT_EQ(read.isPixelValid(r - r0, c - c0), source.isPixelValid(r, c));
            }
        }
    EXPECT_EQ(read.intensityLayer() != nullptr, source.intensityLayer() != nullptr);
    EXPECT_EQ(read.rangeLayer() != nullptr, source.rangeLayer() != nullptr);
    EXPECT_EQ(read.xyzLayer() != nullptr, source.xyzLayer() != nullptr);
    if (!source.xyzLayer()) {
        EXPECT_EQ(read.getMasks().count, 0);
        return;
    }
    // The loop below ends with the shorter list, so without this check a missing mask would go
    // unnoticed.
    ASSERT_EQ(read.getMasks().count, source.getMasks().count);
    ListNode<ImageMask>* a = source.getMasks().head;
    ListNode<ImageMask>* b = read.getMasks().head;
    for (; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->item->getType(), b->item->getType());
        EXPECT_EQ(a->item->isApplied(), b->item->isApplied());
        // Masks are cut to the rectangle like the layers: row r0, column c0 of the source becomes
        // bit (0, 0). Comparing with 0 makes set or clear count, whatever non-zero number testBit
        // gives.
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                ASSERT_EQ(a->item->testBit(r, c) != 0, b->item->testBit(r - r0, c - c0) != 0);
    }
}

struct RoundTripCase {
    const char* name;
    bool intensity;
    bool range;
    bool xyz;
    bool otherByteOrder;
};

// gtest finds this by its name and argument type and uses it to print the parameter in failure
// messages; otherwise it would show the struct as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}

class XYZimRoundTrip : public testing::TestWithParam<RoundTripCase> { };

TEST_P(XYZimRoundTrip, WholeAndRegionReadGiveWhatWasWritten)
{
    const RoundTripCase& tc = GetParam();
    MessageCapture capture;
    QTemporaryDir dir;
    const std::string path = dir.filePath("scan.XYZim").toStdString();
    XYZim source;
    fillImage(source, 10, 4, tc.intensity, tc.range, tc.xyz);
    ASSERT_EQ(source.writeXYZimFile(path), ScanWriteOk);
    // The file is changed in place between writing and reading, so the checks that follow are the
    // same for both byte orders.
    if (tc.otherByteOrder) {
        QByteArray bytes = readAll(path);
        toOtherByteOrder(bytes);
        ASSERT_TRUE(writeAll(path, bytes));
    }

    XYZim whole;
    ASSERT_EQ(whole.readXYZimFile(path), ScanReadOk);
    expectSameHeader(source.getHeader(), whole.getHeader());
    expectSameContents(source, whole, 0, 0, 10, 4);
    int c0, r0, c1, r1;
    // After a whole read the active region is the full image, again with an exclusive far corner.
    whole.getActiveRegion(c0, r0, c1, r1);
    EXPECT_EQ(c1, 10);
    EXPECT_EQ(r1, 4);

    XYZim part;
    ASSERT_EQ(part.readXYZimPart(path, 3, 1, 8, 3), ScanReadOk);
    expectSameContents(source, part, 3, 1, 8, 3);

    // Writing the region gives a file that reads back as that rectangle.
    const std::string regionPath = dir.filePath("region.XYZim").toStdString();
    ASSERT_EQ(whole.writeXYZimRegion(regionPath, 3, 1, 8, 3), ScanWriteOk);
    // Writing a region must not crop the image it is taken from.
    EXPECT_EQ(whole.getWidth(), 10);
    XYZim region;
    ASSERT_EQ(region.readXYZimFile(regionPath), ScanReadOk);
    expectSameContents(source, region, 3, 1, 8, 3);
    // Neither path existed before it was written, so there was nothing to ask, and reading a file
    // in the other byte order must not raise a message either.
    EXPECT_TRUE(recorded().empty()) << (recorded().empty() ? "" : recorded().front().text);
}

INSTANTIATE_TEST_SUITE_P(LayersAndByteOrders, XYZimRoundTrip,
    testing::Values(RoundTripCase { "AllNative", true, true, true, false },
        RoundTripCase { "AllSwapped", true, true, true, true },
        RoundTripCase { "IntensityRangeSwapped", true, true, false, true },
        RoundTripCase { "XYZOnlySwapped", false, false, true, true },
        RoundTripCase { "RangeXYZNative", false, true, true, false }),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(XYZimFile, FileLengthsFollowTheLayersAndMasks)
{
    MessageCapture capture;
    QTemporaryDir dir;
    XYZim im;
    ASSERT_TRUE(im.allocateImage(10, 3, true, true, false));
    const std::string a = dir.filePath("a.XYZim").toStdString();
    ASSERT_EQ(im.writeXYZimFile(a), ScanWriteOk);
    // Header 352 and two layers of 30 pixels at 2 bytes: 352 + 60 + 60 = 472.
    EXPECT_EQ(QFileInfo(QString::fromStdString(a)).size(), 472);

    ASSERT_TRUE(im.allocateImage(10, 3, true, true, true));
    im.addMask(new ImageMask("m", DeletionMask, 10, 3));
    const std::string b = dir.filePath("b.XYZim").toStdString();
    ASSERT_EQ(im.writeXYZimFile(b), ScanWriteOk);
    // The points add 30 * 12 = 360 and the mask 273 + 4, as 30 bits fit in one 32-bit word: 472 +
    // 360 + 277 = 1109.
    EXPECT_EQ(QFileInfo(QString::fromStdString(b)).size(), 1109);
    EXPECT_EQ(im.getHeader().maskCount, 1);
    EXPECT_EQ(im.getHeader().maskCountRead, 1);
}

TEST(XYZimFile, WriterNamesAndExtensions)
{
    MessageCapture capture;
    // The writers look for "XYZim" anywhere in the path: keep it out of the
    // folder's name.
    QTemporaryDir dir(QDir::tempPath() + "/orvnames-XXXXXX");
    XYZim im;
    ASSERT_TRUE(im.allocateImage(2, 2, true, false, false));
    const std::string bare = dir.filePath("plain").toStdString();
    // A dot or an "XYZim" in the folder's name could pass for part of the file name and change
    // which rule the writer applies, so the test stops here if the folder is unsuitable.
    ASSERT_EQ(dir.path().indexOf('.'), -1) << "the temporary folder must not hold a dot";
    EXPECT_EQ(im.writeXYZimFile(bare), ScanWriteOk);
    // A name without an extension gets .XYZim added, while a foreign extension, tried next, is
    // refused and no file is made.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(bare + ".XYZim")));
    EXPECT_EQ(im.writeXYZimFile(dir.filePath("scan.dat").toStdString()), ScanBadWriteExtension);
    EXPECT_FALSE(QFile::exists(dir.filePath("scan.dat")));
    EXPECT_EQ(im.writeXYZimRegion(dir.filePath("r.dat").toStdString(), 0, 0, 1, 1), ScanBadWriteExtension);

    // Lower case: whole reads take it, partial reads do not.
    const std::string lower = dir.filePath("low.xyzim").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(bare + ".XYZim"), QString::fromStdString(lower)));
    XYZim back;
    EXPECT_EQ(back.readXYZimFile(lower), ScanReadOk);
    EXPECT_EQ(back.readXYZimPart(lower, 0, 0, 1, 1), ScanBadExtension);
    EXPECT_EQ(back.readXYZimFile(dir.filePath("missing.XYZim").toStdString()), ScanCannotOpen);
}

TEST(XYZimFile, OverwriteKeepsTheOldFileUnlessEverythingWasWritten)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("keep.XYZim").toStdString();
    XYZim good;
    {
        MessageCapture capture;
        fillImage(good, 6, 2, true, false, true);
        ASSERT_EQ(good.writeXYZimFile(path), ScanWriteOk);
    }
    const QByteArray before = readAll(path);

    {
        // Constructed with 0, the capture answers the overwrite question with no. Each block has a
        // capture of its own, so the answers and the counted messages do not run into one another.
        MessageCapture declined(0);
        XYZim other;
        fillImage(other, 3, 3, true, true, false);
        EXPECT_EQ(other.writeXYZimFile(path), ScanFileExists);
        EXPECT_EQ(declined.count(scanStatusText(ScanFileExists)), 1);
    }
    EXPECT_EQ(readAll(path), before);

    {
        // A header that promises a layer the image lacks cannot be written
        // whole: the length check refuses it and the old file stays.
        MessageCapture capture(1);
        XYZim broken;
        fillImage(broken, 3, 3, true, false, false);
        // The header now announces 18 bytes of range data for 3 x 3 pixels that the image does not
        // have, so the written length falls short of the promised one.
        broken.getHeader().hasRange = 1;
        broken.getHeader().maskCount = 5;
        EXPECT_EQ(broken.writeXYZimFile(path), ScanWriteLengthMismatch);
        // A failed write must leave the header as the caller had it, even a mask count that does
        // not match the image's masks.
        EXPECT_EQ(broken.getHeader().maskCount, 5);
        EXPECT_EQ(capture.count(scanStatusMessage(ScanWriteLengthMismatch, path)), 1);

        XYZim empty;
        // The size is put straight into the header and nothing is allocated, so there is an image
        // by its numbers but no layer to store.
        empty.getHeader().width = 4;
        empty.getHeader().height = 4;
        EXPECT_EQ(empty.writeXYZimFile(path), ScanNothingToWrite);
    }
    // Compared after the failures as a whole, so an old file that was shortened, replaced or
    // partly overwritten by any of them would show here.
    EXPECT_EQ(readAll(path), before);

    MessageCapture capture;
    const std::string unwritable = dir.filePath("no/such/folder/x.XYZim").toStdString();
    EXPECT_EQ(good.writeXYZimFile(unwritable), ScanNoWritePermission);
    EXPECT_EQ(capture.count("The folder does not exist\n" + dir.filePath("no/such/folder").toStdString()), 1);
}

// A version-3 file with double points and deletion words, in either byte
// order, built field by field.
QByteArray versionThreeFile(int w, int h, bool bigEndian)
{
    const int n = w * h;
    // One bit a pixel, rounded up to whole 32-bit words: 15 pixels need (15 + 31) / 32 = 1 word,
    // 33 would need 2.
    const int words = (n + 31) / 32;
    // Header 480, then 2 bytes of intensity and 24 of double coordinates a pixel, then the
    // deletion words. For 5 x 3 that is 480 + 30 + 360 + 4 = 874 bytes.
    QByteArray bytes(480 + 2 * n + 24 * n + 4 * words, '\0');
    char* b = bytes.data();
    // Each helper writes one number at a byte offset in the order asked for, independent of the
    // machine running the test.
    auto put32 = [&](int at, int32_t v) { bigEndian ? qToBigEndian(v, b + at) : qToLittleEndian(v, b + at); };
    auto put64 = [&](int at, double v) { bigEndian ? qToBigEndian(v, b + at) : qToLittleEndian(v, b + at); };
    auto put16 = [&](long long at, uint16_t v) { bigEndian ? qToBigEndian(v, b + at) : qToLittleEndian(v, b + at); };
    put32(0, bigEndian ? 0 : 1);
    put32(4, 3);
    std::strcpy(b + 8, "old scanner");
    put32(88, w);
    put32(92, h);
    put64(96, 2.0);
    put64(104, 1.0);
    put64(128, 1.0);
    put32(140, 30); // seconds
    put32(152, 4); // day
    put32(164, 1); // pose present
    put64(168, 10.0);
    put64(184, -3.5);
    put64(264, 0.125);
    // No header field read back should hold this number; it marks the block between position and
    // orientation that the conversion leaves out.
    put64(192, 99.0); // the dropped block after the position
    // In this version the layer flags are four-byte integers, unlike the single bytes of version
    // 4, so they do depend on the byte order.
    put32(364, 1); // intensity
    put32(368, 0); // range
    put32(372, 1); // XYZ
    put32(376, 1); // double precision
    put64(384, 53.0);
    put64(392, 1.5);
    put32(400, 14);
    long long at = 480;
    for (int i = 0; i < n; ++i, at += 2)
        put16(at, static_cast<uint16_t>(500 + i));
    // Quarters are exact in float, so nothing is lost when the reader narrows the doubles: pixel 8
    // holds (8, 8.25, 8.5).
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k, at += 8)
            put64(static_cast<int>(at), i + 0.25 * k);
    // The highest bit of a word belongs to its first pixel and a clear bit means deleted, so
    // 0x7fffffff deletes pixel 0 and keeps the 31 after it.
    for (int k = 0; k < words; ++k, at += 4)
        put32(static_cast<int>(at), k == 0 ? 0x7fffffff : -1); // pixel 0 deleted
    return bytes;
}

class XYZimVersionThree : public testing::TestWithParam<bool> { };

TEST_P(XYZimVersionThree, ConvertsHeaderDoublesAndDeletionWords)
{
    MessageCapture capture;
    QTemporaryDir dir;
    const std::string path = dir.filePath("old.XYZim").toStdString();
    // Written for 5 x 3 pixels in the byte order under test.
    ASSERT_TRUE(writeAll(path, versionThreeFile(5, 3, GetParam())));
    XYZim im;
    ASSERT_EQ(im.readXYZimFile(path), ScanReadOk);
    const XYZimHeader& hd = im.getHeader();
    EXPECT_EQ(hd.version, 4);
    EXPECT_STREQ(hd.title, "old scanner");
    EXPECT_EQ(hd.width, 5);
    EXPECT_EQ(hd.height, 3);
    EXPECT_EQ(hd.horizontalFieldOfView, 2.0);
    EXPECT_EQ(hd.direction[2], 1.0);
    EXPECT_EQ(hd.captureTime[1], 30);
    EXPECT_EQ(hd.captureDate[0], 4);
    EXPECT_EQ(hd.posePresent, 1);
    EXPECT_EQ(hd.position[0], 10.0);
    EXPECT_EQ(hd.position[2], -3.5);
    EXPECT_EQ(hd.orientation[0], 0.125);
    EXPECT_EQ(hd.ambiguityInterval, 53.0);
    EXPECT_EQ(hd.standOffRange, 1.5);
    EXPECT_EQ(hd.numberOfBits, 14);
    // The file says 1 for double precision; after the conversion the header must describe the
    // floats now held.
    EXPECT_EQ(hd.xyzPrecision, 0);
    // The header's count stays 0 although the image ends up with one mask: that one is made from
    // the deletion words and was no mask record in the file.
    EXPECT_EQ(hd.maskCount, 0);
    EXPECT_TRUE(hd.hasIntensity && hd.hasXYZ && !hd.hasRange);
    EXPECT_EQ(im.getIntensity(4, 2), 514);
    Vector3f p;
    // Column 3, row 1 is pixel 1 * 5 + 3 = 8.
    ASSERT_TRUE(im.getPoint(3, 1, p));
    EXPECT_EQ(p.x, 8.0f);
    EXPECT_EQ(p.z, 8.5f);
    EXPECT_EQ(capture.count("Image has been converted from DOUBLE to FLOAT"), 1);
    ASSERT_EQ(im.getMasks().count, 1);
    EXPECT_EQ(im.getMasks().head->item->getType(), DeletionMask);
    EXPECT_FALSE(im.isPixelValid(0, 0));
    EXPECT_TRUE(im.isPixelValid(0, 1));

    // The same file in part: the rectangle of points and of deletion bits.
    XYZim part;
    ASSERT_EQ(part.readXYZimPart(path, 0, 0, 2, 2), ScanReadOk);
    EXPECT_EQ(part.getWidth(), 2);
    ASSERT_TRUE(part.getPoint(1, 1, p));
    // Column 1, row 1 of the part is still pixel 1 * 5 + 1 = 6 of the file, so rows must be
    // stepped by the file's width and not by the part's.
    EXPECT_EQ(p.x, 6.0f);
    EXPECT_FALSE(part.isPixelValid(0, 0));
    EXPECT_TRUE(part.isPixelValid(1, 1));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XYZimVersionThree, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "BigEndian" : "LittleEndian"); });

TEST(XYZimFile, PartOutOfRangeAsksAndTruncates)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.XYZim").toStdString();
    XYZim source;
    {
        MessageCapture capture;
        fillImage(source, 6, 4, true, true, true);
        ASSERT_EQ(source.writeXYZimFile(path), ScanWriteOk);
    }
    {
        MessageCapture declined(0);
        XYZim im;
        // The far column 9 lies beyond the width of 6. With the question answered by no, the read
        // ends with this status instead of being cut to fit.
        EXPECT_EQ(im.readXYZimPart(path, 2, 1, 9, 3), ScanSubImageOutOfRange);
        EXPECT_EQ(declined.count(scanStatusText(ScanSubImageOutOfRange)), 1);
        EXPECT_EQ(recorded().back().kind, 3);
    }
    MessageCapture accepted(1);
    XYZim im;
    ASSERT_EQ(im.readXYZimPart(path, 2, 1, 9, 3), ScanReadOk);
    // With the question accepted, the rectangle is clipped at column 6 and otherwise kept, giving
    // 4 x 2 pixels.
    expectSameContents(source, im, 2, 1, 6, 3);

    // -1, -1 as the far corner selects the whole image, wherever the near
    // corner was put.
    for (const auto& corner : { std::pair<int, int>(0, 0), std::pair<int, int>(2, 1) }) {
        XYZim all;
        ASSERT_EQ(all.readXYZimPart(path, corner.first, corner.second, -1, -1), ScanReadOk);
        expectSameContents(source, all, 0, 0, 6, 4);
        int c0, r0, c1, r1;
        all.getActiveRegion(c0, r0, c1, r1);
        EXPECT_EQ(c0, 0);
        EXPECT_EQ(r0, 0);
        EXPECT_EQ(c1, 6);
        EXPECT_EQ(r1, 4);
    }
}

// Damaged files: each must give its status, allocate nothing absurd and
// never crash.
TEST(XYZimFile, DamagedFilesGiveTheirStatus)
{
    MessageCapture capture;
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.XYZim").toStdString();
    XYZim source;
    fillImage(source, 8, 5, true, true, true);
    ASSERT_EQ(source.writeXYZimFile(good), ScanWriteOk);
    const QByteArray bytes = readAll(good);

    // Gives a copy of the good file with one 32-bit field replaced. Copying the integer as it is
    // in memory is right because the file was written in this machine's byte order. Offset 4 is
    // the version, 88 the width, 92 the height, 220 the precision and 248 the mask count.
    auto withInt = [&](int offset, int32_t value) {
        QByteArray b = bytes;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray contents;
        int status;
    };
    // The expected length comes from the header, so one byte too many is refused just like one too
    // few. The huge height gives 8 * 0x40000000 pixels, which is 0 in 32 bits, so the product has
    // to be formed in a wider type.
    const std::vector<Case> cases = {
        { "empty", QByteArray(), ScanLengthMismatch },
        { "word only", bytes.left(4), ScanLengthMismatch },
        { "half header", bytes.left(200), ScanLengthMismatch },
        { "header only", bytes.left(352), ScanLengthMismatch },
        { "one byte short", bytes.left(bytes.size() - 1), ScanLengthMismatch },
        { "one byte long", bytes + QByteArray(1, 'x'), ScanLengthMismatch },
        { "version 5", withInt(4, 5), ScanUnknownFormat },
        { "negative width", withInt(88, -8), ScanLengthMismatch },
        { "both negative",
            [&] {
                // -8 * -5 is 40, the true number of pixels, so a check of the length alone would
                // accept this header. The signs have to be looked at separately.
                QByteArray b = withInt(88, -8);
                const int32_t h = -5;
                std::memcpy(b.data() + 92, &h, 4);
                return b;
            }(),
            ScanLengthMismatch },
        { "huge size", withInt(92, 0x40000000), ScanLengthMismatch },
        { "zero height", withInt(92, 0), ScanZeroSize },
        { "negative mask count", withInt(248, -1), ScanLengthMismatch },
        { "huge mask count", withInt(248, 0x7fffffff), ScanLengthMismatch },
        { "unknown precision", withInt(220, 7), ScanLengthMismatch },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("bad.XYZim").toStdString();
        ASSERT_TRUE(writeAll(path, c.contents));
        XYZim im;
        EXPECT_EQ(im.readXYZimFile(path), c.status);
        // The status is kept in the image as well as returned, and the two must agree.
        EXPECT_EQ(im.getStatus(), c.status);
        EXPECT_EQ(im.intensityLayer(), nullptr);
        EXPECT_EQ(im.xyzLayer(), nullptr);
        XYZim part;
        // The rectangle lies within the undamaged 8 x 5 image, so it is the file and not the
        // request that gets refused, and by the same status as in a whole read.
        EXPECT_EQ(part.readXYZimPart(path, 0, 0, 2, 2), c.status);
    }

    // A mask record that claims more words than the file holds is dropped,
    // the layers before it kept.
    {
        QByteArray b = bytes;
        // The first record starts after the header and three layers of 40 pixels: 352 + 80 + 80 +
        // 480 = 992. Its word count lies 269 bytes further on.
        const long long firstMask = 352 + 40 * 2 + 40 * 2 + 40 * 12;
        // A thousand words would take 4000 bytes, more than the whole file has.
        const int32_t words = 1000;
        std::memcpy(b.data() + firstMask + 269, &words, 4);
        const std::string path = dir.filePath("mask.XYZim").toStdString();
        ASSERT_TRUE(writeAll(path, b));
        XYZim im;
        EXPECT_EQ(im.readXYZimFile(path), ScanReadOk);
        // The second mask goes too, although its own bytes are untouched: where it starts depends
        // on the length claimed by the first.
        EXPECT_EQ(im.getMasks().count, 0);
        EXPECT_EQ(im.getIntensity(3, 2), source.getIntensity(3, 2));
    }
}

TEST(XYZimFile, ReadingReplacesWhatTheImageHeld)
{
    MessageCapture capture;
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.XYZim").toStdString();
    XYZim source;
    fillImage(source, 4, 4, false, true, true);
    ASSERT_EQ(source.writeXYZimFile(path), ScanWriteOk);
    XYZim im;
    // Larger than the source and with intensity where the source has range, so anything left over
    // from before the read would show.
    fillImage(im, 9, 9, true, false, true);
    ASSERT_EQ(im.readXYZimFile(path), ScanReadOk);
    EXPECT_EQ(im.intensityLayer(), nullptr);
    EXPECT_EQ(im.getMasks().count, 2);
    // Reading the same file again must replace the two masks; if they were added to the list, the
    // count would be 4.
    ASSERT_EQ(im.readXYZimFile(path), ScanReadOk);
    EXPECT_EQ(im.getMasks().count, 2);
}

} // namespace
