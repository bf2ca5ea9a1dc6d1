// The scan object of XYZim, ASCII and image-file scans.
#include "scanfiles/XYZimScan.h"

#include "scanfiles/ScanFileTypes.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/SimpleScan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

TEST(XYZimScan, LoadedOnlyAfterASuccessfulRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    XYZim image;
    ASSERT_TRUE(image.allocateImage(8, 5, true, true, true));
    image.xyzLayer()[3] = Vector3f(1, 2, 3);
    image.intensityLayer()[3] = 777;
    const std::string path = dir.filePath("s.XYZim").toStdString();
    ASSERT_EQ(image.writeXYZimFile(path), ScanWriteOk);

    XYZimScan scan;
    EXPECT_TRUE(scan.isXYZimScan());
    EXPECT_FALSE(scan.isScannerScan());
    EXPECT_FALSE(scan.isLoaded());
    // Not a scanner file: opening and saving do nothing.
    std::list<LoadBox> whole;
    EXPECT_EQ(scan.openScan(path, whole, false, 24.0f), 0);
    EXPECT_EQ(scan.saveScan(path, 1, 0), 0);
    EXPECT_EQ(scan.getTargetMap(), nullptr);

    EXPECT_EQ(scan.readXYZimFile(path), ScanReadOk);
    EXPECT_TRUE(scan.isLoaded());
    EXPECT_EQ(scan.getWidth(), 8);
    EXPECT_EQ(scan.getIntensity(3), 777);

    // The rectangle reader, through the interface the scene tree uses.
    XYZimScan part;
    ScanObject& object = part;
    EXPECT_EQ(object.readImgScan(path, 2, 1, 6, 5), ScanReadOk);
    EXPECT_TRUE(object.isLoaded());
    EXPECT_EQ(part.getWidth(), 4);
    EXPECT_EQ(part.getHeight(), 4);

    XYZimScan copy;
    copy.copyFrom(scan);
    EXPECT_TRUE(copy.isLoaded());
    Vector3f p;
    ASSERT_TRUE(copy.getPoint(3, 0, p));
    EXPECT_EQ(p.z, 3.0f);

    XYZimScan missing;
    missing.readAsciiPoints(dir.filePath("none.asc").toStdString());
    EXPECT_FALSE(missing.isLoaded());
}

TEST(XYZimScan, ReadsImageFilesThroughTheScanObjectInterface)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimpleScan image(3, 2, false);
    ASSERT_TRUE(image.isValid());
    image.setPoint(2, 1, Vector3f(1.5f, -2.0f, 0.25f), 901, 0.0f);
    image.setPoint(0, 0, Vector3f(1.0f, 1.0f, 1.0f), 7, 0.0f);
    const std::string path = dir.filePath("s.img").toStdString();
    ASSERT_TRUE(image.write(path));

    XYZimScan scan;
    ScanObject& object = scan;
    EXPECT_EQ(object.readImgFile(path, false), ScanReadOk);
    EXPECT_TRUE(object.isLoaded());
    EXPECT_EQ(scan.getWidth(), 3);
    EXPECT_EQ(scan.getIntensity(2, 1), 901);
    Vector3f p;
    ASSERT_TRUE(scan.getPoint(2, 1, p));
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_TRUE(scan.isPixelValid(1, 2));
    EXPECT_FALSE(scan.isPixelValid(1, 0)); // nothing stored there

    XYZimScan missing;
    EXPECT_NE(static_cast<ScanObject&>(missing).readImgFile(dir.filePath("none.img").toStdString(), false),
              ScanReadOk);
    EXPECT_FALSE(missing.isLoaded());
}

// Clouds of XYZim scans: the scan holds its clouds and its pixel selection,
// and leaves the clouds detached (not destroyed) when it is cleared or goes.
TEST(XYZimScan, HoldsCloudsAndDetachesThemWhenCleared)
{
    XYZimScan scan;
    ASSERT_TRUE(scan.allocateImage(6, 4, false, true, true));
    for (int i = 0; i < 24; ++i)
        scan.xyzLayer()[i] = Vector3f(1.0f + i, 0, 0);
    CloudHost* host = &scan;
    EXPECT_EQ(host->getCloudScan(), static_cast<ScanImage*>(&scan));
    EXPECT_EQ(&host->getCloudList(), &scan.cloudMasks);

    // Filled from the scan's own selection.
    ASSERT_TRUE(scan.selection.resize(2));
    scan.selection.indices[0] = 1 * 6 + 2;
    scan.selection.indices[1] = 2 * 6 + 3;
    scan.selection.count = 2;
    auto cloud = std::make_unique<CloudMask>(0, 0, 6, 4, 6, 4);
    cloud->fillWithImage(true, scan);
    EXPECT_EQ(cloud->pointCount, 2);
    EXPECT_TRUE(cloud->contains(1, 2));
    auto empty = std::make_unique<CloudMask>(0, 0, 2, 2, 6, 4);
    empty->clear();
    cloud->attachToXYZimScan(&scan);
    empty->attachToXYZimScan(&scan);
    EXPECT_EQ(scan.cloudMasks.count, 2);
    EXPECT_EQ(scan.countActiveCloudMasks(), 1); // the empty one is not active

    // The scan's own visit deletes the clouds' pixels.
    ImageMask* deletion = scan.getImageMask(DeletionMask, true);
    ASSERT_NE(deletion, nullptr);
    scan.forEachCloudPixel(deletePixelByIndex);
    EXPECT_FALSE(scan.isPixelValid(1, 2));
    EXPECT_FALSE(scan.isPixelValid(2, 3));
    EXPECT_TRUE(scan.isPixelValid(0, 0));

    // The ASCII export writes the scan's visible clouds instead of the image
    // (the pixels it holds even after they were deleted).
    QTemporaryDir dir;
    const std::string asc = dir.filePath("clouds.asc").toStdString();
    ASSERT_EQ(scan.exportAscii(asc, false, 1), ScanWriteOk);
    QFile written(QString::fromStdString(asc));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), "9.0000 0.0000 0.0000 \n16.0000 0.0000 0.0000 \n");

    scan.clear();
    EXPECT_EQ(scan.cloudMasks.count, 0);
    EXPECT_EQ(cloud->xyzimScan, nullptr);
    EXPECT_EQ(empty->xyzimScan, nullptr);
    EXPECT_EQ(cloud->pointCount, 2); // the cloud itself survives

    // A scan that goes leaves no dangling pointer in its clouds.
    {
        XYZimScan other;
        ASSERT_TRUE(other.allocateImage(6, 4, false, false, true));
        cloud->attachToXYZimScan(&other);
        EXPECT_EQ(other.cloudMasks.count, 1);
    }
    EXPECT_EQ(cloud->xyzimScan, nullptr);
    EXPECT_EQ(cloud->roots, nullptr); // in no list any more
}
