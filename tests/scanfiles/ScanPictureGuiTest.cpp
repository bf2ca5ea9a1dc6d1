// Pictures and the mask overview of a scanner scan.
#include "TestScannerScan.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
std::uint16_t constantRange(int, int) { return 5000; }
// The product is cut to 16 bits: 2400 columns reach 47980 and rise steadily, but from column 3277
// the value wraps, so the 12000-column scan below is checked for its width only.
std::uint16_t gradient(int column, int) { return static_cast<std::uint16_t>(column * 20); }

// A cleared bit marks a removed pixel. The order here is row, then column, while the classify
// calls further down take the column first.
void removeIn(ImageMask* mask, int row, int column)
{
    mask->clearBit(row, column);
}
} // namespace

TEST(ScanPicture, PngHasAThirdOrASixthOfTheScanSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestScannerScan scan;
    // 2400 by 300 divided by 3 gives the 800 by 100 picture expected below.
    scan.build(2400, 300, constantRange, gradient);
    const std::string name = dir.filePath("picture.png").toStdString();
    ASSERT_EQ(scan.exportPicture(name), ScanOperationOk);
    QImage png(QString::fromStdString(name), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), 800);
    EXPECT_EQ(png.height(), 100);
    // Darker on the left: the grey follows the intensity. The name box
    // covers the bottom right.
    EXPECT_LT(qGray(png.pixel(1, 1)), qGray(png.pixel(90, 1)));
    EXPECT_EQ(png.pixel(799, 21), qRgb(255, 255, 255));

    TestScannerScan wide;
    // Dividing by 3 would give 4000 columns; the expected 2000 is a sixth of 12000.
    wide.build(12000, 12, constantRange, gradient);
    const std::string wideName = dir.filePath("wide.png").toStdString();
    ASSERT_EQ(wide.exportPicture(wideName), ScanOperationOk);
    EXPECT_EQ(QImage(QString::fromStdString(wideName)).width(), 2000);
}

TEST(ScanPicture, FailuresKeepTheOldFileAndSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath("old.png").toStdString();
    {
        // The inner block closes the file at its end, so the old content is on disk before the
        // export is tried.
        QFile old(QString::fromStdString(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("good");
    }
    TestScannerScan scan;
    scan.build(2, 2, constantRange, gradient); // too small for a picture
    EXPECT_EQ(scan.exportPicture(name), ScanNoMemory);
    EXPECT_EQ(scan.objectStatus, ScanNoMemory);
    QFile kept(QString::fromStdString(name));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("good"));

    // The parent folder does not exist in the fresh temporary directory, so the file cannot be
    // created.
    EXPECT_EQ(scan.exportPicture(dir.filePath("no/such/folder.png").toStdString()), ScanNoWritePermission);
    EXPECT_EQ(scan.objectStatus, ScanNoWritePermission);
}

TEST(ScanPicture, MaskOverviewCodesFollowPriorityAndShownFlag)
{
    TestScannerScan scan;
    scan.build(40, 20, constantRange, gradient);
    ImageMask* deletion = scan.getImageMask(DeletionMask, false);
    ImageMask* mixed = scan.getImageMask(MixedPixelMask, false);
    ImageMask* far = scan.getImageMask(TooFarMask, false);
    ImageMask* near = scan.getImageMask(TooNearMask, false);
    ImageMask* clip = scan.getImageMask(VolumeClipMask, false);
    // Row 0, column 0 is removed by two masks, so cell 0 shows which code wins: '@' of the
    // deletion mask over 'A' of the mixed pixel mask.
    removeIn(deletion, 0, 0);
    removeIn(mixed, 0, 0);
    removeIn(mixed, 0, 2);
    removeIn(far, 2, 4);
    removeIn(near, 2, 4);
    removeIn(clip, 4, 4);
    clip->setShown(false);

    unsigned char* cells = scan.renderMaskOverview(2);
    ASSERT_NE(cells, nullptr);
    // With factor 2 the 40 scan columns become 20 cells a row. The pixel at row 2, column 4 lands
    // in cell 1 * 20 + 2.
    const int columns = 20;
    EXPECT_EQ(cells[0], '@');
    EXPECT_EQ(cells[1], 'A');
    EXPECT_EQ(cells[1 * columns + 2], 'E');
    EXPECT_EQ(cells[2 * columns + 2], 0); // the clip mask is not shown
    EXPECT_EQ(cells[5], 0);

    // The same factor repaints the same array; factor 0 keeps the factor.
    removeIn(mixed, 6, 6);
    EXPECT_EQ(scan.renderMaskOverview(2), cells);
    EXPECT_EQ(cells[3 * columns + 3], 'A');
    EXPECT_EQ(scan.renderMaskOverview(0), cells);
    EXPECT_EQ(scan.maskOverviewFactor, 2);

    // Per pixel, from the combined mask.
    scan.syncMasks();
    // Column 2, row 0 is the pixel cleared in the mixed mask as row 0, column 2.
    EXPECT_EQ(scan.classifyMixedPixel(2, 0, false), 'A');
    EXPECT_EQ(scan.classifyMixedPixel(5, 5, false), 0);
    mixed->setShown(false);
    EXPECT_EQ(scan.classifyMixedPixel(2, 0, false), 0);
    // The last argument true reports the pixel although its mask is hidden; with false the same
    // pixel gives 0.
    EXPECT_EQ(scan.classifyMixedPixel(2, 0, true), 'A');
    ImageMask* partial = scan.getImageMask(PartialMask, false);
    partial->setShown(false);
    removeIn(partial, 7, 9);
    scan.syncMasks();
    // The partial mask is hidden too, yet its pixel is still reported.
    EXPECT_EQ(scan.classifyPartialPixel(9, 7), 'F');
    EXPECT_EQ(scan.classifyPartialPixel(2, 0), 0);
}

TEST(ScanPicture, IntensityLimitsFromUniformSamples)
{
    // Every counted sample has the high byte v: limits v/2 and v (x 512).
    TestScannerScan scan;
    // The sample is 10241, whose high byte is 40.
    scan.build(40, 40, constantRange, [](int, int) { return static_cast<std::uint16_t>((40 << 8) | 1); });
    scan.computeImageStatistics(0);
    EXPECT_EQ(scan.intensityLow, 20 * 512);
    EXPECT_EQ(scan.intensityHigh, 40 * 512);
}
