// PTX export of a scanner scan, read back by a small parser of the format.
#include "TestScannerScan.h"

#include "math/MatFunctions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Column and row have different weights, so mixing up the two indices changes the range. No value
// is zero.
std::uint16_t ranges(int c, int r) { return static_cast<std::uint16_t>(3000 + 7 * c + 3 * r); }
// Column 5 lies above the full scale of 32000 and must be clipped; the other columns start at
// 3200, which is exported as 0.1.
std::uint16_t intensities(int c, int r) { return static_cast<std::uint16_t>(c == 5 ? 40000 : 3200 + r); }

struct PtxSection {
    int columns = 0;
    int rows = 0;
    double header[8][4] = {};
    std::vector<std::vector<double>> points;
};

// Reads PTX sections: two counts, four lines of three numbers, four of four,
// then columns x rows lines of x y z intensity.
std::vector<PtxSection> parsePtx(const std::string& text)
{
    std::istringstream in(text);
    // Keeps the decimal point for parsing, whatever the global locale is.
    in.imbue(std::locale::classic());
    std::vector<PtxSection> sections;
    PtxSection s;
    // Ends when no further pair of counts can be read, which is the normal end of the text.
    while (in >> s.columns >> s.rows) {
        for (int line = 0; line < 8; ++line)
            for (int k = 0; k < (line < 4 ? 3 : 4); ++k)
                in >> s.header[line][k];
        s.points.assign(static_cast<size_t>(s.columns) * s.rows, std::vector<double>(4));
        for (auto& p : s.points)
            in >> p[0] >> p[1] >> p[2] >> p[3];
        // A section cut short is dropped, so a truncated export shows up as a wrong number of
        // sections.
        if (!in)
            break;
        sections.push_back(s);
    }
    return sections;
}
} // namespace

TEST(PtxExport, WholeScanMatchesThePointsPixelForPixel)
{
    TestScannerScan scan;
    scan.build(100, 40, ranges, intensities);
    // Row first, then column: this is row 7 of column 3.
    scan.deletePixel(7, 3);
    scan.syncMasks();
    // A rotation about all three axes makes the matrix differ from its transpose, so a missing
    // transposition would fail below.
    scan.setScannerPose(Vector3d(1, 2, 3), Vector3d(0.1, -0.2, 0.3));
    double m[16];
    ASSERT_TRUE(scan.getScanToWorld(m));
    std::ostringstream out;
    EXPECT_EQ(scan.exportPTX(out, m, 0, 1), 1);
    const std::string text = out.str();
    const auto sections = parsePtx(text);
    ASSERT_EQ(sections.size(), 1u);
    const PtxSection& s = sections[0];
    EXPECT_EQ(s.columns, 100);
    EXPECT_EQ(s.rows, 40);
    ASSERT_EQ(s.points.size(), 4000u);
    // Scanner position, axes and the transposed matrix.
    EXPECT_NEAR(s.header[0][0], 1.0, 1e-6);
    EXPECT_NEAR(s.header[0][2], 3.0, 1e-6);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) {
            // m holds rows of four, so this index walks down a column: entries 0, 4 and 8 for axis
            // 0. The axis lines and the matrix lines carry the same numbers.
            EXPECT_NEAR(s.header[1 + axis][k], m[k * 4 + axis], 1e-6);
            EXPECT_NEAR(s.header[4 + axis][k], m[k * 4 + axis], 1e-6);
        }
    EXPECT_EQ(s.header[7][3], 1.0);
    EXPECT_EQ(s.header[4][3], 0.0);
    for (int c = 0; c < 100; ++c)
        for (int r = 0; r < 40; ++r) {
            const auto& p = s.points[static_cast<size_t>(c) * 40 + r];
            // isPixelValid takes the row first, getPoint the column first.
            if (!scan.isPixelValid(r, c)) {
                EXPECT_EQ(p, std::vector<double>(4, 0.0));
                continue;
            }
            Vector3f q;
            scan.getPoint(c, r, q);
            // The file's points equal those of getPoint as they stand, without m applied; the pose
            // is only in the header.
            ASSERT_NEAR(p[0], q.x, 1e-6) << c << "," << r;
            ASSERT_NEAR(p[1], q.y, 1e-6);
            ASSERT_NEAR(p[2], q.z, 1e-6);
            // For example 3200 gives 0.1, and 40000 gives 1.25, which is cut to 1.
            ASSERT_NEAR(p[3], std::min(1.0, intensities(c, r) / 32000.0), 1e-6);
        }
    // Intensity 40,000 is clipped to 1; an invalid pixel ends in "0.00000".
    EXPECT_NE(text.find(" 1.000000\n"), std::string::npos);
    // The number of digits is lost in parsing, so it is looked up in the text.
    EXPECT_NE(text.find("\n0.000000 0.000000 0.000000 0.00000\n"), std::string::npos);
}

TEST(PtxExport, IdentityHeaderStepsAndPartials)
{
    TestScannerScan scan;
    scan.build(100, 40, ranges, intensities);
    double identity[16];
    // No pose has been set, so this is the identity that the header text below spells out.
    scan.getScanToWorld(identity);
    std::ostringstream out;
    scan.exportPTX(out, identity, 0, 3);
    const std::string text = out.str();
    // Searching backwards from position 0 matches only at the very start. The counts are rounded
    // down: 100 / 3 gives 33 columns and 40 / 3 gives 13 rows, so the last column written is 96,
    // not 99.
    EXPECT_EQ(text.rfind("33\n13\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
                         "0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n"
                         "1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                         "0.000000 0.000000 1.000000 0.000000\n0.000000 0.000000 0.000000 1.000000\n",
                         0),
              0u);
    auto sections = parsePtx(text);
    ASSERT_EQ(sections.size(), 1u);
    Vector3f q;
    scan.getPoint(96, 3, q); // grid column 32, row 1
    EXPECT_NEAR(sections[0].points[32 * 13 + 1][0], q.x, 1e-6);

    // Each partial is its own section.
    scan.addPartial(2, 0, 10, 40);
    scan.addPartial(30, 6, 60, 12);
    scan.deletePixel(6, 30);
    scan.syncMasks();
    std::ostringstream parts;
    scan.exportPTX(parts, identity, 0, 3);
    sections = parsePtx(parts.str());
    ASSERT_EQ(sections.size(), 2u);
    // Both edges are divided by the step and rounded down: 2 / 3 gives 0 and 10 / 3 gives 3, hence
    // grid columns 0 to 2. The second partial runs from 30 / 3 = 10 to 60 / 3 = 20 and from row 6
    // / 3 = 2 to 12 / 3 = 4.
    EXPECT_EQ(sections[0].columns, 3); // scan columns 0, 3, 6
    EXPECT_EQ(sections[0].rows, 13);
    EXPECT_EQ(sections[1].columns, 10);
    EXPECT_EQ(sections[1].rows, 2);
    // Grid column 1, row 0 of the second partial: 30 + 3 = 33 and row 6.
    scan.getPoint(33, 6, q);
    EXPECT_NEAR(sections[1].points[1 * 2 + 0][1], q.y, 1e-6);
    // Here an invalid pixel has two spaces before its intensity and six decimals, unlike in the
    // whole scan above. The parser skips spaces, so only the text shows it.
    EXPECT_NE(parts.str().find("0.000000 0.000000 0.000000  0.000000\n"), std::string::npos);
}

TEST(PtxExport, StepZeroAndTheUsersLocale)
{
    // A decimal comma in the user's locale does not reach the file.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TestScannerScan scan;
    scan.build(10, 4, ranges, intensities);
    double identity[16];
    scan.getScanToWorld(identity);
    std::ostringstream out;
    // A step of 0 must act like 1: all 10 columns and 4 rows are written.
    EXPECT_EQ(scan.exportPTX(out, identity, 0, 0), 1);
    // Restored before the checks, since a failing ASSERT leaves the test at once and would pass
    // the changed locale on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    const auto sections = parsePtx(out.str());
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].columns, 10);
    EXPECT_EQ(sections[0].rows, 4);
    EXPECT_EQ(out.str().find(','), std::string::npos);
}
