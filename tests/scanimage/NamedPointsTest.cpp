// The named-point, point-list and tunnel-profile files of the views' batch
// commands.
#include "scanimage/NamedPoints.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Binary mode keeps "\r\n" exactly as spelled in the test. The stream is a temporary, so the file
// is flushed and closed before its path is returned.
std::string namedPointsFile(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(NamedPoints, FourFieldLinesArePointsAndTheFirstOfANameIsKept)
{
    QTemporaryDir dir;
    const std::string path = namedPointsFile(dir, "scans.crd",
        "scanA,1.5,2,3\r\n"
        "scanB,4,5,6,extra\n" // five fields: skipped
        "scanB,-1,-2,-3\n"
        "scanA,9,9,9\n" // a duplicate counts but keeps the first point
        "too,few\n"
        ",,,\n" // empty fields are fields
        "scanC,7e-1,x,8");
    std::map<std::string, Vector3d> points;
    // Seven lines less the five-field and the two-field one leave 5. The map holds 4, because the
    // second scanA is counted but not stored.
    EXPECT_EQ(5, readNamedPoints(path, points));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points["scanA"].x, 1.5);
    EXPECT_DOUBLE_EQ(points["scanA"].z, 3.0);
    EXPECT_DOUBLE_EQ(points["scanB"].y, -2.0);
    // The last line has no newline and is still read; its "x" is no number and gives 0.
    EXPECT_DOUBLE_EQ(points["scanC"].x, 0.7);
    EXPECT_DOUBLE_EQ(points["scanC"].y, 0.0);
    EXPECT_DOUBLE_EQ(points[""].z, 0.0);

    std::map<std::string, Vector3d> none;
    EXPECT_EQ(0, readNamedPoints(dir.filePath("missing").toStdString(), none));
    EXPECT_TRUE(none.empty());
}

TEST(NamedPoints, PointListsTakeTheFirstThreeFields)
{
    QTemporaryDir dir;
    const std::string path = namedPointsFile(dir, "all.asc", "1,2,3\n4,5\n7,8,9,100,200\r\n\n");
    std::vector<Vector3d> points;
    ASSERT_TRUE(readPointsList(path, points));
    // "4,5" and the blank line add no point, and the fields past the third are ignored.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[1].x, 7.0);
    EXPECT_DOUBLE_EQ(points[1].z, 9.0);
    EXPECT_FALSE(readPointsList(dir.filePath("missing").toStdString(), points));
}

TEST(NamedPoints, TunnelProfilesNeedSixTokens)
{
    QTemporaryDir dir;
    // Brackets, blanks, commas, semicolons and tabs all separate tokens, and a run of them counts
    // once. So the third line gives the six tokens 1 2 3 0 0 1, where readNamedPoints would count
    // empty fields.
    const std::string path = namedPointsFile(dir, "t_profile.asc",
        "\"P\"\t(10, 20; 30)\t(0,1,0)\tignored\r\n"
        "1,2,3,4,5\n" // five tokens: no record
        ";;1;;2;;3;;0;;0;;1\n");
    std::vector<TunnelProfileRecord> records;
    ASSERT_TRUE(readTunnelProfiles(path, records));
    ASSERT_EQ(records.size(), 2u);
    // "P" is a token of its own: the first record's point is its tokens 0-2.
    EXPECT_DOUBLE_EQ(records[1].point.z, 3.0);
    EXPECT_DOUBLE_EQ(records[1].direction.z, 1.0);
    EXPECT_FALSE(readTunnelProfiles(dir.filePath("missing").toStdString(), records));
}
