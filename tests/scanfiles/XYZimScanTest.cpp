// The scan object of XYZim, ASCII and image-file scans.
#include "scanfiles/XYZimScan.h"

#include "scanfiles/ScanFileTypes.h"
#include "scanimage/ScanStatus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(scan.open(path, whole, false, 24.0f), 0);
    EXPECT_EQ(scan.saveQJC(path, 1, 0), 0);
    EXPECT_EQ(scan.getTargetList(), nullptr);

    EXPECT_EQ(scan.readXYZimFile(path), ScanReadOk);
    EXPECT_TRUE(scan.isLoaded());
    EXPECT_EQ(scan.getWidth(), 8);
    EXPECT_EQ(scan.getIntensity(3), 777);

    XYZimScan part;
    EXPECT_EQ(part.readXYZimPart(path, 0, 0, 4, 5), ScanReadOk);
    EXPECT_EQ(part.getWidth(), 4);

    XYZimScan copy;
    copy.copyFrom(scan);
    EXPECT_TRUE(copy.isLoaded());
    Vector3f p;
    ASSERT_TRUE(copy.getPoint(3, 0, p));
    EXPECT_EQ(p.z, 3.0f);

    XYZimScan missing;
    missing.readAscii(dir.filePath("none.asc").toStdString());
    EXPECT_FALSE(missing.isLoaded());
}
