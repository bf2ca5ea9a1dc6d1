// Survey files in their four layouts: which lines are points, units, the
// offset of far-away surveys, refused lines and repeated names.
#include "scanimage/SurveyPoints.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The layout is picked from the ending of name, so the same text can give different points under
// another name.
struct SurveyLayoutCase {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, Vector3d>> points; // in name order
};

// read.points is kept sorted by name, so this copy is too. An expected list must follow that
// order, not the order of lines: the control.crd case has B first in its text but A first in its
// list.
std::vector<std::pair<std::string, Vector3d>> pointsOf(const SurveyPointRead& read)
{
    return {read.points.begin(), read.points.end()};
}

void expectSamePoints(
    const std::vector<std::pair<std::string, Vector3d>>& expected, const SurveyPointRead& read, const char* label)
{
    const auto got = pointsOf(read);
    // Stops before the loop, which would otherwise index past the end of the shorter list. An
    // ASSERT leaves just this helper, so the caller goes on to its next case.
    ASSERT_EQ(got.size(), expected.size()) << label;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first) << label;
        // The tolerance is needed for converted units: 100 inches times 0.0254 need not be exactly
        // 2.54 in double.
        EXPECT_NEAR(got[i].second.x, expected[i].second.x, 1e-9) << label << " " << got[i].first;
        EXPECT_NEAR(got[i].second.y, expected[i].second.y, 1e-9) << label << " " << got[i].first;
        EXPECT_NEAR(got[i].second.z, expected[i].second.z, 1e-9) << label << " " << got[i].first;
    }
}

} // namespace

TEST(SurveyPoints, EachLayoutReadsItsOwnLines)
{
    const SurveyLayoutCase cases[] = {
        {"site.K", "header 1\nheader 2\nheader 3\nheader 4\nT1 x 1.5 2 3\r\nT2,x,4,5,6\n", {{"T1", {1.5, 2, 3}}, {"T2", {4, 5, 6}}}},
        {"site.k", "a\nb\nc\nT9 0 1 2 3\n", {}},
        {"plant.QJsurvey", "T0 x 9 9 9\nUnits Metres\nT1 x 1 2 3\n", {{"T1", {1, 2, 3}}}},
        {"plant.QJsurvey", "Units Inches\nT1 x 100 0 -10\n", {{"T1", {2.54, 0, -0.254}}}},
        // A unit line without its unit means metres.
        {"plant.QJsurvey", "Units\nT1 x 1 2 3\n", {{"T1", {1, 2, 3}}}},
        {"plant.QJsurvey", "T1 x 1 2 3\n", {}},
        {"control.crd", "B,4,5,6\n\"A\";1;2;3\n", {{"A", {1, 2, 3}}, {"B", {4, 5, 6}}}},
        {"points.txt", "junk\nPOINTS\n1 P1 (1, 2, 3)\n\n2 P2 4 5 6\nEND POINTS\n3 P3 7 8 9\n",
            {{"P1", {1, 2, 3}}, {"P2", {4, 5, 6}}}},
        {"points.txt", "1 P1 1 2 3\n", {}},
    };
    for (const SurveyLayoutCase& c : cases) {
        const SurveyPointRead read = parseSurveyText(c.name, c.text);
        // A file in which no line counts as a point is still read successfully, with an empty
        // list.
        EXPECT_EQ(read.status, SurveyReadStatus::Read) << c.name << ": " << read.message;
        expectSamePoints(c.points, read, c.name);
    }
}

TEST(SurveyPoints, ShortOrBadLinesAreRefusedWithTheirLineNumber)
{
    const struct {
        const char* name;
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"c.crd", "A,1,2,3\nB,4,5\nC,7,8,9\n", 2, "CRD file contains bad data at line 2"},
        {"c.crd", "A,1,2,3\n\nC,7,8,9\n", 2, "CRD file contains bad data at line 2"},
        {"c.crd", "A,1,2,3\nB,4,five,6\n", 2, "CRD file contains bad data at line 2"},
        {"c.crd", "A,1,2,3,4\n", 1, "CRD file contains bad data at line 1"},
        {"s.K", "h\nh\nh\nh\nT1 x 1 2\n", 5, "Survey file contains bad data at line 5"},
        {"s.QJsurvey", "Units Metres\nT1 x 1 2 3\nT2 x 1 2 3e\n", 3, "Survey file contains bad data at line 3"},
        {"p.txt", "POINTS\n1 P1 1 2 3\n2 P2 nan 2 3\n", 3, "Survey file contains bad data at line 3"},
    };
    for (const auto& c : cases) {
        const SurveyPointRead read = parseSurveyText(c.name, c.text);
        EXPECT_EQ(read.status, SurveyReadStatus::BadLine) << c.text;
        EXPECT_EQ(read.badLine, c.line) << c.text;
        EXPECT_EQ(read.message, c.message);
        // One bad line discards the points read before it as well, so a caller never gets part of
        // a survey.
        EXPECT_TRUE(read.points.empty()) << c.text;
    }
}

TEST(SurveyPoints, FarSurveysKeepAnOffsetTruncatedToTensOnEveryAxis)
{
    // Centre (5002, 23, -7.5): only x lies beyond 1600, yet all three are cut.
    const SurveyPointRead far = parseSurveyText("a.crd", "A,5000,20,-10\nB,5004,26,-5\n");
    ASSERT_EQ(far.status, SurveyReadStatus::Read);
    EXPECT_TRUE(far.setsOriginOffset);
    EXPECT_DOUBLE_EQ(far.offset.x, 5000);
    EXPECT_DOUBLE_EQ(far.offset.y, 20);
    // Truncation goes towards zero: -7.5 becomes 0, where rounding down to tens would give -10.
    // Likewise 5002 becomes 5000 and 23 becomes 20.
    EXPECT_DOUBLE_EQ(far.offset.z, 0);
    // Points are stored with the offset taken off: 5004 - 5000 = 4 and 26 - 20 = 6.
    EXPECT_DOUBLE_EQ(far.points.find("B")->second.x, 4);
    EXPECT_DOUBLE_EQ(far.points.find("B")->second.y, 6);

    // The centre is (100, 200, 5), near enough for the coordinates to stay as they were written.
    const SurveyPointRead near = parseSurveyText("a.crd", "A,90,190,0\nB,110,210,10\n");
    EXPECT_DOUBLE_EQ(near.offset.x, 0);
    EXPECT_DOUBLE_EQ(near.points.find("A")->second.x, 90);

    // Only the crd and K layouts keep an offset.
    const SurveyPointRead block = parseSurveyText("p.txt", "POINTS\n1 A 5000 0 0\nEND POINTS\n");
    EXPECT_FALSE(block.setsOriginOffset);
    EXPECT_DOUBLE_EQ(block.points.find("A")->second.x, 5000);
}

TEST(SurveyPoints, RepeatedNamesAreListedOnceInOrder)
{
    const SurveyPointRead read = parseSurveyText("r.crd", "B,1,1,1\nA,1,1,1\nB,2,2,2\nC,0,0,0\nA,3,3,3\nB,4,4,4\n");
    // Repeats are kept as points of their own, so three Bs, two As and one C make six. The list of
    // repeated names then has A and B once each, in name order and not in order of appearance.
    EXPECT_EQ(read.points.size(), 6u);
    EXPECT_EQ(repeatedSurveyNames(read.points), (std::vector<std::string>{"A", "B"}));
}

TEST(SurveyPoints, AFileThatCannotBeOpenedSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(readSurveyPoints(dir.filePath("missing.crd").toStdString()).status, SurveyReadStatus::CannotOpen);

    const std::string path = dir.filePath("ok.crd").toStdString();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The line ends in \r\n, so the carriage return must not spoil the
    // last number.
    std::ofstream(path) << "A,1,2,3\r\n";
    const SurveyPointRead read = readSurveyPoints(path);
    ASSERT_EQ(read.status, SurveyReadStatus::Read);
    EXPECT_DOUBLE_EQ(read.points.find("A")->second.z, 3);
}
