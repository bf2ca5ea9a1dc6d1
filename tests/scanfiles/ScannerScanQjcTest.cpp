// A scanner scan opened from a QJC file, and its pose saved into the file.
#include "QjcFixture.h"

#include "math/MatFunctions.h"
#include "scanfiles/ScannerScan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ScannerScanQjc, OpensAFileBuildsTheOverviewAndKeepsItsPose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("small.qjc");
    {
        SyntheticScan source;
        qjctest::buildFullScan(source, 64, 40);
        ASSERT_TRUE(qjctest::writeFile(source, path));
    }
    const bool prompts = scanFilePromptsEnabled;
    scanFilePromptsEnabled = false;

    ScannerScan scan;
    ASSERT_EQ(scan.openScanWithoutBoxes(path.toStdString(), false, 24.0f), ScanFileReadOk);
    EXPECT_TRUE(scan.isLoaded());
    EXPECT_TRUE(scan.isScannerScan());
    EXPECT_EQ(scan.getWidth(), 64);
    EXPECT_EQ(scan.getHeight(), 40);
    EXPECT_EQ(scan.getOverviewFactor(), 1);
    EXPECT_FALSE(scan.getOverview().isEmpty());
    EXPECT_EQ(scan.targets.size(), 3u);

    // A pose stored with the scan comes back as the same scan-to-world map.
    const Vector3d position(5, -6, 7);
    const Vector3d orientation(0.2, 0.1, -0.4);
    EXPECT_EQ(scan.setPoseAndSave(path.toStdString(), position, orientation), ScanFileWriteOk);
    double before[16];
    ASSERT_TRUE(scan.getScanToWorld(before));

    ScannerScan again;
    ASSERT_EQ(again.openScanWithoutBoxes(path.toStdString(), false, 24.0f), ScanFileReadOk);
    double after[16];
    ASSERT_TRUE(again.getScanToWorld(after));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-6) << i;
    // A pixel's world point: its scanner point through the stored pose.
    Vector3f p;
    again.computePoint(10, 10, p);
    const Vector3d world = transformPoint(Vector3d(p), after);
    double r[9];
    expToMat3(orientation, r);
    EXPECT_NEAR(world.x, r[0] * p.x + r[1] * p.y + r[2] * p.z + 5.0, 1e-4);
    EXPECT_NEAR(world.z, r[6] * p.x + r[7] * p.y + r[8] * p.z + 7.0, 1e-4);

    // Header only: no overview, not loaded.
    ScannerScan header;
    EXPECT_EQ(header.openScanWithoutBoxes(path.toStdString(), true, 24.0f), ScanFileReadOk);
    EXPECT_FALSE(header.isLoaded());
    EXPECT_TRUE(header.getOverview().isEmpty());

    ScannerScan missing;
    EXPECT_NE(missing.openScanWithoutBoxes(dir.filePath("none.qjc").toStdString(), false, 24.0f), ScanFileReadOk);
    EXPECT_FALSE(missing.isLoaded());
    scanFilePromptsEnabled = prompts;
}
