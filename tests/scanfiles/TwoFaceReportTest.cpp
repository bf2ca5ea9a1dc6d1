/*
 * Checks the text report that compares targets measured in both faces of a scan, and the
 * statistics printed at its end. Targets are given only a name and two angles; names that differ
 * just in the ending .1 or .2 form a pair, and the tests search the returned text for the pair's
 * distance. HOME points to a temporary folder during a test, so a key file is found only if the
 * test wrote it.
 */
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class TwoFaceReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
    }
    void TearDown() override { qputenv("HOME", oldHome); }

    static void addTarget(ScanFile& scan, const std::string& name, float azimuth, float elevation)
    {
        Target t;
        t.name = name;
        t.azimuth = azimuth;
        t.elevation = elevation;
        scan.targets.insert(t);
    }

    QTemporaryDir home;
    QByteArray oldHome;
};

// The report summarises two lists of differences, so the line about missing items appears twice
// when there is no pair.
const char* const emptyReport = "\n\nCumulative distance: 0\n"
                                "Error: 0 items in diffList\n"
                                "Error: 0 items in diffList\n";

} // namespace

TEST_F(TwoFaceReport, StatisticsOfDifferences)
{
    EXPECT_EQ(ScanFile::printDifferenceStatistics({}), "Error: 0 items in diffList\n");
    EXPECT_EQ(ScanFile::printDifferenceStatistics({1.5f}), "Error: 1 items in diffList\n");
    // mean 2, q 8, n 4: rms sqrt(8 / 4), variance 8 / 3.
    const std::string text = ScanFile::printDifferenceStatistics({0.0f, 2.0f, 2.0f, 4.0f});
    std::ostringstream expected;
    expected << "Error 4 Mean 2 rms " << std::sqrt(2.0f) << " Offset is 1\n"
             << "variance " << 8.0f / 3.0f << " standardDeviation " << std::sqrt(8.0f / 3.0f) << "\n";
    EXPECT_EQ(text, expected.str());
}

TEST_F(TwoFaceReport, ScansWithoutPairsGiveTheEmptyReport)
{
    ScanFile none;
    EXPECT_EQ(none.cumulativeDistanceText(false), emptyReport);

    ScanFile unpaired;
    // The endings .1 and .2 would fit together and the angles are equal, but the base names A and
    // B differ, so no pair forms.
    addTarget(unpaired, "A.1", 1000.0f, 5000.0f);
    addTarget(unpaired, "B.2", 1000.0f, 5000.0f);
    EXPECT_EQ(unpaired.cumulativeDistanceText(false), emptyReport);
}

TEST_F(TwoFaceReport, PairsAreListedWithTheirBeamDistance)
{
    ScanFile scan;
    scan.rowSubsample = 1;
    // The same direction seen from both faces: half a turn in azimuth, the
    // elevation mirrored across the zenith.
    addTarget(scan, "P.1", 1000.0f, 6000.0f);
    // Half a turn is 18000 counts, so 1000 becomes 19000; the two elevations of a pair add up to
    // 20000.
    addTarget(scan, "P.2", 19000.0f, 14000.0f);
    addTarget(scan, "Q.1", 20000.0f, 7000.0f); // its partner is the first target
    addTarget(scan, "Q.2", 2000.0f, 13000.0f);
    const std::string text = scan.cumulativeDistanceText(false);
    const auto distanceOf = [&text](const std::string& base) {
        const std::string key = "Target " + base + " Distance ";
        const size_t at = text.find(key);
        // The value -1 marks a missing entry, so the checks for at least 0 below fail when a pair
        // is not listed.
        return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size()));
    };
    EXPECT_EQ(text.rfind("\nTarget P Distance ", 0), 0u) << text;
    // Both beams of a pair meet: the distance at range 10 vanishes.
    EXPECT_GE(distanceOf("P"), 0.0);
    EXPECT_LT(distanceOf("P"), 1e-9);
    EXPECT_GE(distanceOf("Q"), 0.0);
    EXPECT_LT(distanceOf("Q"), 1e-9);
    EXPECT_NE(text.find("\nCumulative distance: "), std::string::npos);
    EXPECT_EQ(text.find("items in diffList"), std::string::npos); // two pairs give statistics
    // Each pair contributes one difference to a list, hence the count 2.
    EXPECT_NE(text.find("Error 2 Mean "), std::string::npos);

    // A key file is applied when the calibration is forced: its beam
    // direction replaces the scan's.
    std::ofstream(home.path().toStdString() + "/0.ini") << "Skew 0 -1 0\n";
    // The temporary stream above is closed at the end of its statement, so the key file is
    // complete before this call reads it.
    scan.cumulativeDistanceText(true);
    EXPECT_NEAR(scan.beamDirection.y, -1.0, 1e-12);
}
