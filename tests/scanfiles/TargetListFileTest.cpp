// Target files of a scanner scan: the ".tgt" list and its ".asc" listing.
#include "TestScannerScan.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace targetlistfiletest {

namespace {

std::uint16_t constantRange(int, int) { return 5000; }
std::uint16_t brightIntensity(int, int) { return 1000; }

// recordMessage() is a plain function without a context argument, so it leaves the text here;
// SetUp() clears it before each test.
std::string lastMessage;
int recordMessage(const char* text, int)
{
    lastMessage = text;
    return 1;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QByteArray readBytes(const std::string& path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so a comparison
    // with known bytes fails for both.
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    // A failed ASSERT leaves only this helper, not the calling test, and it needs the void return
    // type.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

Target located(const std::string& name, float x, float y, const Vector3f& position)
{
    Target t;
    t.name = name;
    t.pixelX = x;
    t.pixelY = y;
    // Both angles are exact in binary floating point, so the round trip can be compared with
    // EXPECT_EQ and printed to eight places without rounding.
    t.azimuth = 1234.5f;
    t.elevation = 9876.25f;
    t.position = position;
    t.targetType = 2;
    return t;
}

// Gives a test an empty temporary folder, a 100 x 60 scan and a recording message callback. The
// callback is not tied to one scan object, so TearDown() puts the previous one back.
class TargetListFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        scan.build(100, 60, constantRange, brightIntensity);
        previous = setScannerScanMessageCallback(recordMessage);
        lastMessage.clear();
    }
    void TearDown() override { setScannerScanMessageCallback(previous); }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    TestScannerScan scan;
    ScannerScanMessageCallback previous = nullptr;
};

} // namespace

TEST_F(TargetListFile, RoundTripIntoTheReferenceList)
{
    Target a = located("alpha", 10.5f, 20.25f, Vector3f(1.5f, 2.5f, -3.0f));
    a.hasOrientation = true;
    a.orientation = Vector3f(0, 1, 0);
    scan.targets.insert(a);
    scan.targets.insert(located("beta", 40, 30, Vector3f(-4, 5, 6)));
    // ref shows up only in the .asc listing: the .tgt read back below holds just alpha and beta.
    scan.secondTargets.insert(located("ref", 1, 2, Vector3f(7, 8, 9)));

    ASSERT_EQ(scan.saveTargetList(path("scan.qjc")), ScanFileWriteOk);
    const std::string asc = readText(path("scan.asc"));
    EXPECT_EQ(asc.rfind("Targets in target List\n", 0), 0u);
    EXPECT_NE(asc.find("alpha 10.50000000 20.25000000 1234.50000000 9876.25000000 2"), std::string::npos);
    EXPECT_NE(asc.find("1.50000000,2.50000000,-3.00000000\n 0.00000000,1.00000000,0.00000000alpha "),
              std::string::npos);
    EXPECT_NE(asc.find("\n\nReference targets used for calibration\nref "), std::string::npos);
    // The scan's line: the point computed at the target's pixel.
    Vector3f p;
    scan.computePoint(40, 30, p);
    std::ostringstream point;
    point.setf(std::ios::fixed);
    point.precision(8);
    point << p.x << "," << p.y << "," << p.z << "\n";
    EXPECT_NE(asc.find(point.str()), std::string::npos) << asc;

    TestScannerScan other;
    other.build(100, 60, constantRange, brightIntensity);
    // The records go to secondTargets and leave targets alone, while readTargetFile() with 0 at
    // the end of the test fills targets from the same file.
    ASSERT_EQ(other.loadReferenceTargets(path("scan.tgt")), ScanOperationOk);
    ASSERT_EQ(other.secondTargets.size(), 2u);
    EXPECT_TRUE(other.targets.empty());
    const Target* back = other.secondTargets.findTarget("alpha");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelX, 10.5f);
    EXPECT_EQ(back->pixelY, 20.25f);
    EXPECT_EQ(back->azimuth, 1234.5f);
    EXPECT_EQ(back->position.z, -3.0f);
    EXPECT_TRUE(back->hasOrientation);
    EXPECT_EQ(other.readTargetFile(path("scan.tgt"), 0), ScanOperationOk);
    EXPECT_EQ(other.targets.size(), 2u);
}

TEST_F(TargetListFile, FileNamesFollowThePath)
{
    struct Case {
        const char* given;
        const char* tgt;
        const char* asc;
    } cases[] = {{"a.TGT", "a.TGT", "a.asc"}, {"b.qjc", "b.tgt", "b.asc"}, {"c", "c.tgt", "c.asc"}};
    // a.TGT keeps its name as given, so the extension is recognised in capitals too; .qjc is
    // replaced, and a bare name gets .tgt appended.
    for (const Case& c : cases) {
        ASSERT_EQ(scan.saveTargetList(path(c.given)), ScanFileWriteOk) << c.given;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path(c.tgt)))) << c.tgt;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path(c.asc)))) << c.asc;
        // No targets: the count 0 and a listing without its heading.
        EXPECT_EQ(readBytes(path(c.tgt)), QByteArray(4, '\0'));
        EXPECT_EQ(readText(path(c.asc)), "");
    }
}

TEST_F(TargetListFile, FailuresAreReportedAndKeepTheOldFiles)
{
    scan.targets.insert(located("alpha", 1, 2, Vector3f(1, 2, 3)));
    ASSERT_EQ(scan.saveTargets(path("keep.tgt")), ScanFileWriteOk);
    // A successful save also brings the saved targets into the reference list. The later checks
    // for 1, made while targets holds two, show that a failed save leaves that list as it was.
    EXPECT_EQ(scan.secondTargets.size(), 1u);
    const QByteArray good = readBytes(path("keep.tgt"));

    // No intensity layer: nothing to write, the list on disc stays.
    scan.targets.insert(located("beta", 1, 2, Vector3f(1, 2, 3)));
    scan.hasIntensityFlag = 0;
    EXPECT_EQ(scan.saveTargets(path("keep.tgt")), ScanNothingToWrite);
    EXPECT_EQ(scan.objectStatus, ScanNothingToWrite);
    EXPECT_EQ(readBytes(path("keep.tgt")), good);
    EXPECT_EQ(scan.secondTargets.size(), 1u);
    scan.hasIntensityFlag = 1;

    // A folder that does not exist: status 6 and the message says so.
    EXPECT_EQ(scan.saveTargets(path("missing/x.tgt")), ScanNoWritePermission);
    EXPECT_EQ(lastMessage, "The folder does not exist\n" + path("missing"));
    EXPECT_EQ(scan.secondTargets.size(), 1u);

    EXPECT_EQ(scan.readTargetFile(path("none.tgt"), 1), ScanCannotOpen);
    // The message names only the file, without its folder.
    EXPECT_EQ(lastMessage, "Could not open file 'none.tgt' ");
}

TEST_F(TargetListFile, MalformedListsAddNothing)
{
    scan.targets.insert(located("alpha", 1, 2, Vector3f(1, 2, 3)));
    ASSERT_EQ(scan.saveTargetList(path("t.tgt")), ScanFileWriteOk);
    const QByteArray good = readBytes(path("t.tgt"));

    QByteArray bigCount = good;
    // The count is stored big-endian in the first four bytes, so byte 3 is its lowest: 1 becomes
    // 50. Setting byte 0 to 0xff instead sets the sign bit. The two shortened files end inside the
    // only record and inside the count itself.
    bigCount[3] = 50; // more records than the file holds
    QByteArray negative = good;
    negative[0] = char(0xff);
    const QByteArray cases[] = {bigCount, negative, good.left(good.size() - 10), good.left(2)};
    for (const QByteArray& bytes : cases) {
        writeBytes(path("bad.tgt"), bytes);
        TestScannerScan other;
        other.build(10, 10, constantRange, brightIntensity);
        EXPECT_EQ(other.readTargetFile(path("bad.tgt"), 0), ScanUnknownFormat);
        EXPECT_TRUE(other.targets.empty());
    }
}

TEST_F(TargetListFile, AListLongerThanTheLimitFillsTheLimit)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The version fixes the binary layout: from version 4.6 on a Qt stream writes a float as a
        // double by default, which would change the length of a record that holds floats.
        out.setVersion(QDataStream::Qt_3_3);
        out << qint32(600);
        for (int i = 0; i < 600; ++i)
            out << located("t" + std::to_string(1000 + i), 1, 1, Vector3f(1, 1, 1));
    }
    writeBytes(path("many.tgt"), bytes);
    // The surplus is not an error: of 600 records, named t1000 to t1599 so that no two are alike,
    // 512 are kept and the status is still ok.
    EXPECT_EQ(scan.loadReferenceTargets(path("many.tgt")), ScanOperationOk);
    EXPECT_EQ(scan.secondTargets.size(), 512u);
}

} // namespace targetlistfiletest
