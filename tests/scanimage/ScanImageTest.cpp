/*
 * Exercises the pieces of the scan image code that need no scan file: range, source kind and
 * limits in XYZim, extension replacement, the do-nothing defaults of ScanObject, the status texts,
 * the callbacks and the length-prefixed byte block. Objects are built afresh inside each test. The
 * message and progress callbacks are shared by the whole process, so their test saves the progress
 * set, works on an empty one and puts the saved set back. The byte-block checks read through
 * readBlock, which frees the buffer that readByteBlock hands out.
 */
#include "scanimage/ByteBlock.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanObject.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

TEST(ScanImage, RangeInMetresFromRawMillimetres)
{
    XYZim im;
    ASSERT_TRUE(im.allocateImage(2, 1, false, true, false));
    im.rangeLayer()[0] = 0;
    im.rangeLayer()[1] = 65535;
    // Raw values are millimetres, so 65535 / 1000 gives 65.535. A raw 0 and an index past the two
    // pixels both read as 0.0, so the value alone does not tell them apart.
    EXPECT_EQ(im.getRange(0), 0.0);
    EXPECT_DOUBLE_EQ(im.getRange(1), 65.535);
    EXPECT_DOUBLE_EQ(im.getRange(1, 0), 65.535);
    EXPECT_EQ(im.getRange(2), 0.0); // outside the image
}

TEST(ScanImage, SourceKindAcceptsOnlyScannerOrImageFiles)
{
    XYZim im;
    EXPECT_FALSE(im.isScannerScan());
    EXPECT_TRUE(im.setSourceKind(1));
    EXPECT_TRUE(im.isScannerScan());
    // A refused kind leaves the stored one alone: 1 survives both 3 and 0. Zero is what
    // resetLimits leaves behind, yet it cannot be set through this call.
    EXPECT_FALSE(im.setSourceKind(3));
    EXPECT_FALSE(im.setSourceKind(0));
    EXPECT_EQ(im.getSourceKind(), 1);
    EXPECT_TRUE(im.setSourceKind(2));
    EXPECT_TRUE(im.isXYZimScan());
}

TEST(ScanImage, FilePathKeepsPathAndNamesFolderAndFile)
{
    XYZim im;
    im.setFilePath("D:\\scans\\site1\\s01.XYZim");
    EXPECT_EQ(im.getFilePath(), "D:\\scans\\site1\\s01.XYZim");
    EXPECT_EQ(im.getFileName(), "site1\\s01.XYZim");
    im.intensityHigh = 5;
    im.rangeLow = 3;
    // Besides restoring the limits changed above, this forgets the file name.
    im.resetLimits();
    EXPECT_EQ(im.getFileName(), "");
    EXPECT_EQ(im.getSourceKind(), 0);
    EXPECT_EQ(im.intensityHigh, 65535);
    EXPECT_EQ(im.rangeHigh, 64535);
    EXPECT_EQ(im.rangeLow, 800);
}

TEST(ScanImage, ReplaceExtensionActsOnTheFileNameOnly)
{
    // A dot in a folder name is no extension: the save name of a scan in
    // "site.v2" stays in that folder.
    struct Case {
        const char *path, *result;
    };
    const Case cases[] = {
        {"D:\\scans\\s01.qjs", "D:\\scans\\s01.qjc"},
        {"D:\\scans\\s01", "D:\\scans\\s01.qjc"},
        {"D:\\scans.old\\s01", "D:\\scans.old\\s01.qjc"},
        {"/data/site.v2/scan01", "/data/site.v2/scan01.qjc"},
        {"a.b.c", "a.b.qjc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceExtension(c.path, ".qjc"), c.result) << c.path;
}

namespace {

// The interface defaults of a scan object that implements nothing itself.
class BareScanObject : public XYZim, public ScanObject {
};

} // namespace

TEST(ScanObject, DefaultsDoNothing)
{
    BareScanObject object;
    ScanObject& so = object;
    EXPECT_EQ(so.openScanWithoutBoxes("x.qjc", false, 24.0f), 0);
    EXPECT_EQ(so.saveScan("x.qjc", 1, 0), 0);
    EXPECT_FALSE(so.isLoaded());
    EXPECT_EQ(so.getTargetMap(), nullptr);
    EXPECT_TRUE(so.listLinkedScanFiles().empty());
    Vector3f p(1, 2, 3);
    EXPECT_EQ(so.getValidPoint(0, 0, p), 0);
    EXPECT_FALSE(so.getPointWithinRange(0, 0, 0.0, 100.0, p));
    ScanImage& si = object;
    EXPECT_EQ(si.exportPicture(0), -1);
    EXPECT_EQ(si.getRowAngle(3), 0.0);
}

TEST(ScanStatus, OneRowPerCodeWithTheKnownTexts)
{
    // The table is ordered by code: row i must carry code i.
    for (int i = 0; i < scanStatusCount; ++i)
        EXPECT_EQ(scanStatusTable[i].code, i);
    EXPECT_STREQ(scanStatusText(0), "Successful read of Scan file.");
    EXPECT_STREQ(scanStatusText(1), "Unoccupied Scan, ready for images.");
    // The text comes back with its %s still in place; putting in the file name is left to the
    // caller.
    EXPECT_STREQ(scanStatusText(14), "Could not open ASCII Scan file '%s'!");
    EXPECT_STREQ(scanStatusText(29), "Operation cancelled: Unable to allocate enough memory");
    EXPECT_STREQ(scanStatusText(30), "Scan operation successful.");
    EXPECT_STREQ(scanStatusText(40), "QJS file corrupted");
    EXPECT_STREQ(scanStatusText(41), "Scan file '%s' is damaged");
    EXPECT_STREQ(scanStatusText(44), "");
    EXPECT_STREQ(scanStatusText(-1), "");
}

TEST(ScanCallbacks, DefaultMessageAnswersOneAndUnsetProgressIsSkipped)
{
    setXYZimMessageCallback(nullptr);
    EXPECT_EQ(xyzimMessage("anything", 3), 1);
    ScanProgressCallbacks saved = scanProgressCallbacks;
    scanProgressCallbacks = ScanProgressCallbacks();
    EXPECT_EQ(scanProgressBegin("Loading", 5), 1);
    scanProgressStep(3);
    scanProgressAdvance();
    EXPECT_FALSE(scanProgressEnd());
    EXPECT_EQ(scanProgressQuery(), 0);
    scanProgressCallbacks = saved;
}

namespace {

bool readBlock(const QByteArray& bytes, QByteArray& out)
{
    QDataStream in(bytes);
    char* data = nullptr;
    // After a failed read the pointer must still be null, which makes the delete[] below harmless,
    // and out keeps its earlier content.
    int length = -1;
    bool ok = readByteBlock(in, data, length);
    if (ok)
        out = QByteArray(data, length);
    else
        EXPECT_EQ(data, nullptr);
    delete[] data;
    return ok;
}

} // namespace

TEST(ByteBlock, RoundTripAndRefusedLengths)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        writeByteBlock(out, "abc", 3);
    }
    QByteArray block;
    ASSERT_TRUE(readBlock(bytes, block));
    EXPECT_EQ(block, QByteArray("abc"));

    QByteArray empty;
    {
        QDataStream out(&empty, QIODevice::WriteOnly);
        writeByteBlock(out, nullptr, 0);
    }
    ASSERT_TRUE(readBlock(empty, block));
    EXPECT_TRUE(block.isEmpty());

    // The whole block is a four-byte length and three characters. Five bytes leave one character
    // of the three, and two bytes leave half the length.
    EXPECT_FALSE(readBlock(bytes.left(5), block));  // cut short
    EXPECT_FALSE(readBlock(bytes.left(2), block));  // no length
    // A negative length and a claim of 1 GiB backed by three bytes must both fail.
    for (qint32 length : {-1, 1 << 30}) {
        QByteArray bad;
        QDataStream out(&bad, QIODevice::WriteOnly);
        out << length;
        out.writeRawData("xyz", 3);
        EXPECT_FALSE(readBlock(bad, block)) << length;
    }
}
