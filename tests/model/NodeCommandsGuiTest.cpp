// Node commands that bring scans and surveys into the scene tree and write
// it out: scan import with its naming and placement, survey files, errors to
// survey, transforms written into the scans, the node list, the target
// report's text form and the CRD entry.
#include "model/ScanNodeFixture.h"

#include "model/entities/PointObject.h"
#include "model/scenetree/SurveyFile.h"
#include "options/NodeCreation.h"
#include "scanfiles/ScannerScan.h"
#include "services/FileLocator.h"
#include "support/DialogDriver.h"
#include "support/ShownFileDialog.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace nodecommandsguitest {

namespace {

// A file that cannot be opened reads as empty bytes, so a comparison with the expected content
// fails instead of passing unnoticed.
QByteArray nodeCommandsBytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Creates missing folders first. Binary mode keeps each "\n" a single byte on every platform,
// which the byte comparisons need, and the temporary stream is closed before the function returns.
void nodeCommandsWriteText(const std::string& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    std::ofstream(path, std::ios::binary) << text;
}

// A plain CSV reader (quotes doubled inside quoted fields), as another tool
// reads the files back.
std::vector<std::vector<std::string>> nodeCommandsParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Tells an empty line from a row whose last field is empty: "\n" alone gives a row without
    // fields, while "a,\n" gives "a" and an empty field.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: the first is kept and the second
            // skipped. This test must come before the one for the closing quote, or the field
            // would end in the middle. Commas and line breaks in quotes fall through to the last
            // branch and stay in the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            // A quoted empty field adds no character, so the quote itself has to mark the row as
            // begun.
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n') {
            if (any || !field.empty())
                row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // A row is stored only at its line break, so text after the last one is dropped. Files under
    // test must end with a newline to be read in full.
    return rows;
}

// A failed open is only recorded and the scan is returned all the same, because the fatal ASSERT
// macros cannot be used in a function that returns a value.
std::unique_ptr<ScannerScan> nodeCommandsReopen(const std::string& path)
{
    auto scan = std::make_unique<ScannerScan>();
    EXPECT_EQ(scan->openScanWithoutBoxes(path, true, 24.0f), ScanFileReadOk) << path;
    return scan;
}

// The tolerance applies to each axis by itself and not to the distance; 0 asks for exact equality.
// The label names the case when a check in a loop fails.
void nodeCommandsExpectNear(const Vector3d& got, const Vector3d& want, double tolerance, const std::string& label)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << label;
    EXPECT_NEAR(got.y, want.y, tolerance) << label;
    EXPECT_NEAR(got.z, want.z, tolerance) << label;
}

class NodeCommandsTest : public ScanNodeTest {
protected:
    // The base class goes first, since its scene and browser are used right after. The first
    // viewpoint of the scene is the one that takes surveys, and it is given the matching browser
    // item.
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        surveyViewpoint = scene->viewpoints.front();
        surveyViewpoint->setTreeObject(browser.newItem(SurveyViewpointItem));
    }

    // A scan whose header stores a pose.
    std::string writePosedScan(const std::string& relative, const Vector3d& position, const Vector3d& orientation)
    {
        // An ordinary scan is written first, then opened and saved back to the same path with the
        // pose in its header.
        const std::string path = writeScan(relative);
        ScannerScan scan;
        EXPECT_EQ(scan.openScanWithoutBoxes(path, false, 24.0f), ScanFileReadOk);
        scan.setPoseAndSave(path, position, orientation);
        return path;
    }

    // The survey of the three targets every test scan carries, placed as a
    // scan at (10, 0, 0) sees them.
    std::string writeSurvey(const std::string& name = "survey.crd")
    {
        // Taking 10 off each x gives the positions in the scan's own frame: alpha (1, 2, 3), bravo
        // (4, 5, 6) and charlie (7, 8, 9).
        const std::string path = home.file(name);
        nodeCommandsWriteText(path, "alpha,11,2,3\nbravo,14,5,6\ncharlie,17,8,9\n");
        return path;
    }

    // The reply is arranged first because addNode opens the file dialog itself. On this viewpoint
    // addNode asks for a survey file, on an ordinary one it adds the active scan. The result is
    // null when the survey is refused.
    RotVkNode* loadSurvey(const std::string& path)
    {
        answerNextFileDialog(QString::fromStdString(path));
        return surveyViewpoint->addNode(true);
    }

    RotVkNode* surveyViewpoint = nullptr;
};

} // namespace

TEST(SortScanFiles, ByTheirNumberWhenEveryNumberDiffers)
{
    // One tie is enough to drop the number order for the whole list. In the third case zeta and
    // alpha both count as 0, so s2 lands between them by name; sorting by number with names only
    // for ties would have put s2 last.
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"/d/scan10.qjc", "/d/scan9.qjc", "/d/scan100.qjc"}, {"/d/scan9.qjc", "/d/scan10.qjc", "/d/scan100.qjc"}},
        // Equal numbers keep the alphabetical order.
        {{"/d/b1.qjc", "/d/a1.qjc"}, {"/d/a1.qjc", "/d/b1.qjc"}},
        // No digits count as 0: two such names tie.
        {{"/d/zeta.qjc", "/d/alpha.qjc", "/d/s2.qjc"}, {"/d/alpha.qjc", "/d/s2.qjc", "/d/zeta.qjc"}},
        {{"c:\\x\\s2.qjc", "c:\\x\\s1.qjc"}, {"c:\\x\\s1.qjc", "c:\\x\\s2.qjc"}},
    };
    for (const auto& c : cases) {
        // Sorting works in place, and the table is const, so each case sorts a copy.
        std::vector<std::string> files = c.files;
        sortScanFilesByNumber(files);
        EXPECT_EQ(files, c.sorted);
    }
}

TEST_F(NodeCommandsTest, ImportedScansAreNamedByFolderAndPlacedByTheirStoredPose)
{
    // The offset is taken off a stored position on import: (5, 6, 7) less (1, 2, 3) gives the (4,
    // 4, 4) expected below. A scan without a stored pose stays at the origin and is not shifted.
    viewHooks.document.setOriginOffset(Vector3d(1, 2, 3));
    const std::string posed = writePosedScan("scansA/site12/s1.qjc", Vector3d(5, 6, 7), Vector3d(0, 0, 0.5));
    const std::string plain = writeScan("scansA/site12/scan2.qjc");
    // Same file name as the first scan but in another folder. The viewpoint must get a new name,
    // s1-1, while the scan node is already distinct through its folder.
    const std::string again = writeScan("scansB/other/s1.qjc");
    const int before = scene->world->getNumChildren();

    scene->world->importScanFiles({posed, plain, again}, nullptr);

    ASSERT_EQ(scene->world->getNumChildren(), before + 3);
    const struct {
        const char* viewpoint;
        const char* scanNode;
        Vector3d rotation;
        Vector3d translation;
    } expected[] = {
        {"s1", "site12\\s1.qjc", {0, 0, 0.5}, {4, 4, 4}},
        {"scan2", "site12\\scan2.qjc", {0, 0, 0}, {0, 0, 0}},
        {"s1-1", "other\\s1.qjc", {0, 0, 0}, {0, 0, 0}},
    };
    for (int k = 0; k < 3; ++k) {
        // New viewpoints are appended in the order of the files passed in, so the k-th file is
        // found k places after the earlier children.
        RotVkNode* made = scene->world->getChildNode(before + k);
        EXPECT_EQ(made->getNameString(), expected[k].viewpoint);
        ASSERT_EQ(made->getNumChildren(), 1);
        auto* node = dynamic_cast<ImageNode*>(made->getChildNode(0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getNameString(), expected[k].scanNode);
        EXPECT_FALSE(node->hasScan()) << "the import leaves the scans unloaded";
        EXPECT_TRUE(node->getScanFileFound());
        nodeCommandsExpectNear(made->getRotation(), expected[k].rotation, 1e-6, expected[k].viewpoint);
        nodeCommandsExpectNear(made->getTranslation(), expected[k].translation, 1e-6, expected[k].viewpoint);
        EXPECT_EQ(browser.types[FakeWindowHooks::itemNumber(made->getTreeObject())], RegisteredViewpointItem);
        // The scan's targets are mirrored for the browser and the registration.
        EXPECT_EQ(node->getTargetMap().size(), 3u);
    }
}

TEST_F(NodeCommandsTest, ASurveyIsLoadedOnceAndRefusedAgainOrWhenDamaged)
{
    const std::string survey = writeSurvey();
    const int before = surveyViewpoint->getNumChildren();

    RotVkNode* node = loadSurvey(survey);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getNameString(), "survey.crd");
    EXPECT_EQ(browser.types[FakeWindowHooks::itemNumber(node->getTreeObject())], SurveyDataItem);
    ASSERT_EQ(node->getTargetMap().size(), 3u);
    const Target* bravo = node->getTargetMap().findTarget("bravo");
    ASSERT_NE(bravo, nullptr);
    EXPECT_EQ(bravo->targetType, 150);
    // The value is the x from the file as it stands. The check allows for float rounding.
    EXPECT_FLOAT_EQ(bravo->position.x, 14.0f);
    int points = 0;
    // The survey's points are counted by type, so other kinds of object in the list would not
    // disturb the count: one point for each line of the file.
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        points += dynamic_cast<PointObject*>(n->item) ? 1 : 0;
    EXPECT_EQ(points, 3);

    // The same survey again changes nothing.
    QuestionLog::asked.clear();
    EXPECT_EQ(loadSurvey(survey), nullptr);
    // The one extra child is the node of the first load; the refused second load must leave no
    // empty node behind.
    EXPECT_EQ(surveyViewpoint->getNumChildren(), before + 1);
    EXPECT_EQ(node->getTargetMap().size(), 3u);
    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.back(), "Survey file contains duplicate points.  See measurement log area for details.");

    // A damaged file names its bad line and adds nothing.
    const std::string bad = home.file("bad.crd");
    nodeCommandsWriteText(bad, "delta,1,2,3\necho,1,2\n");
    QuestionLog::asked.clear();
    EXPECT_EQ(loadSurvey(bad), nullptr);
    EXPECT_EQ(surveyViewpoint->getNumChildren(), before + 1);
    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.back(), "CRD file contains bad data at line 2");
}

TEST_F(NodeCommandsTest, ErrorsToSurveyAreMeasuredInTheWorldFrame)
{
    writeScan("scansA/site/a.qjc");
    ImageNode* node = addScanNode(viewpoint, "site\\a.qjc");
    const std::string survey = writeSurvey();
    // Taken before the comparison, which reads a survey but must not leave a node for it in the
    // tree.
    const int children = node->getNumChildren();

    // Registered: the scan sits 10 m along x, where the survey sees it.
    viewpoint->setRT(0, 0, 0, 10, 0, 0);
    // The matrices have to be rebuilt after setRT, or the new pose would not reach them.
    viewpoint->rebuildMatrices();
    answerNextFileDialog(QString::fromStdString(survey));
    // alpha at (1, 2, 3) moves to (11, 2, 3), exactly where the survey has it; the other two match
    // in the same way.
    EXPECT_NEAR(node->calculateErrorsToSurvey(), 0.0, 1e-5);

    // Not registered: every target is 10 m off.
    viewpoint->setRT(0, 0, 0, 0, 0, 0);
    viewpoint->rebuildMatrices();
    // Each call asks for the survey file again, so the dialog needs a new reply.
    answerNextFileDialog(QString::fromStdString(survey));
    // The result is a sum and not a mean: three targets at 10 m each make 30.
    EXPECT_NEAR(node->calculateErrorsToSurvey(), 30.0, 1e-5);

    EXPECT_EQ(node->getNumChildren(), children) << "no node is made for the comparison";
    EXPECT_FALSE(node->hasScan());
}

TEST_F(NodeCommandsTest, TransformsAreWrittenIntoTheScansAndAFailureIsNamed)
{
    // Writing is the reverse of importing: the offset is added, so the viewpoint at (10, 20, 30)
    // is stored as (110, 20, 30). The rotation is stored unchanged.
    viewHooks.document.setOriginOffset(Vector3d(100, 0, 0));
    const std::string good = writeScan("scansA/site/a.qjc");
    addScanNode(viewpoint, "site\\a.qjc");
    viewpoint->setRT(0, 0, 0.25, 10, 20, 30);
    viewpoint->rebuildMatrices();
    // A second station whose file is no scan: its header cannot be written.
    RotVkNode* second = scene->addViewpoint("second");
    const std::string broken = home.file("scansA/site/b.qjc");
    nodeCommandsWriteText(broken, "not a scan file");
    // The file was written behind the locator's back, so its remembered results are dropped before
    // the node looks for it.
    clearFileLocatorCaches();
    addScanNode(second, "site\\b.qjc");
    // And one that is not a working scan at all is left alone.
    addScanNode(second, "site\\c.xyz");

    QuestionLog::asked.clear();
    // Only the scan that was really written counts, so three scan nodes give 1.
    EXPECT_EQ(scene->world->applyTransformsToScans(), 1);

    auto reread = nodeCommandsReopen(good);
    ASSERT_TRUE(reread->hasScannerPose());
    Vector3d position;
    Vector3d orientation;
    reread->getScannerPosition(position);
    reread->getScannerOrientation(orientation);
    nodeCommandsExpectNear(position, Vector3d(110, 20, 30), 1e-4, "position");
    nodeCommandsExpectNear(orientation, Vector3d(0, 0, 0.25), 1e-6, "orientation");
    // A failed write must not have touched the file, not even in part.
    EXPECT_EQ(nodeCommandsBytesOf(broken), QByteArray("not a scan file"));
    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_NE(QuestionLog::asked.back().find("could not be written"), std::string::npos);
    EXPECT_NE(QuestionLog::asked.back().find("site\\b.qjc"), std::string::npos);

    // Declined: nothing is written.
    viewpoint->setRT(0, 0, 0, 1, 1, 1);
    viewpoint->rebuildMatrices();
    // The single 0 refuses the question asked before writing. The pose was changed just before, so
    // a write that happened anyway would show in the position read back.
    QuestionLog::answers = {0};
    EXPECT_EQ(scene->world->applyTransformsToScans(), 0);
    nodeCommandsReopen(good)->getScannerPosition(position);
    nodeCommandsExpectNear(position, Vector3d(110, 20, 30), 1e-4, "unchanged");
}

TEST_F(NodeCommandsTest, TheNodeListReadsBackWithQuotedNames)
{
    viewpoint->setRT(0, 0, 0, 10, 0, 0);
    viewpoint->rebuildMatrices();
    addScanNode(viewpoint, "site\\a.qjc");
    // The name holds both characters that force quoting, a comma and a quote. The folder part
    // before the backslash does not appear in the list.
    ImageNode* commaNode = addScanNode(viewpoint, "site\\b,\"c\".qjc");
    addScanNode(viewpoint, "site\\upper.QJC");
    auto* point = new PointObject(Vector3d(1, 2, 3));
    point->setName("T,1");
    scene->world->addObject(point);
    scene->world->getObjectList().addTail(point);

    // A null selection means the whole tree. Reading the text back through the parser checks that
    // the quoting survives a round trip and not just how it looks.
    const auto rows = nodeCommandsParseCsv(scene->world->nodeListText(true, nullptr));
    const std::vector<std::vector<std::string>> expected = {
        {"Offset", "0.00000000", "0.00000000", "0.00000000"},
        {"Target", "1.00000000", "2.00000000", "3.00000000", "T,1"},
        {"ScanSite", "10.00000000", "0.00000000", "0.00000000", "a.qjc"},
        {"ScanSite", "10.00000000", "0.00000000", "0.00000000", "b,\"c\".qjc"},
    };
    // The node ending in .QJC has no row: the extension is matched with its case.
    EXPECT_EQ(rows, expected);

    // A selection with nothing in it keeps the offset line only; a selected
    // scan node brings its own site, without targets when not asked.
    const std::set<const RotVkNode*> none;
    // An empty selection is not the same as a null one: it selects nothing, while null selects
    // everything.
    EXPECT_EQ(scene->world->nodeListText(false, &none), "Offset,0.00000000,0.00000000,0.00000000\n");
    const std::set<const RotVkNode*> one = {commaNode};
    const auto selectedRows = nodeCommandsParseCsv(scene->world->nodeListText(false, &one));
    // The offset line and the selected node's site; the point on the world view is left out
    // because targets were not asked for.
    ASSERT_EQ(selectedRows.size(), 2u);
    EXPECT_EQ(selectedRows[1].back(), "b,\"c\".qjc");
}

TEST(ReportText, CsvKeepsTrailingSeparatorsAndQuotesAwkwardFields)
{
    // The first word of a Literal or Description line steers the formatting and is not printed. A
    // comma after a backslash belongs to the field, so "plant\,north" is one field and needs
    // quotes in the CSV.
    const std::string text = "Literal,Survey,plant\\,north\n"
                             "Description,Target Name,Position X\n"
                             "T1,1.0000\n"
                             "say \"hi\",2.0000\n"
                             "\n";
    const std::string csv = formatReportText(text, true);
    EXPECT_EQ(csv, "Survey,\"plant,north\",\n"
                   "Target Name,Position X,\n"
                   "T1,1.0000,\n"
                   "\"say \"\"hi\"\"\",2.0000,\n"
                   "\n");
    const auto rows = nodeCommandsParseCsv(csv);
    // The blank line counts as a row without fields. Each other row ends in a comma and so reads
    // back with one empty field more than it has values.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][1], "plant,north");
    EXPECT_EQ(rows[3][0], "say \"hi\"");
}

TEST(ReportText, PlainTextAlignsRowsUnderTheirHeaders)
{
    const struct {
        const char* row;
        const char* line;
    } cases[] = {
        // Header widths 4 and 1: a field reaches its header's width plus four.
        {"ab,x", "ab      x    "},
        {"abcd,xy", "abcd    xy   "},
        // Three or more longer than the header: one blank.
        {"abcdefg,x", "abcdefg x    "},
        {"abcdefgh,x", "abcdefgh x    "},
        // Past the last column: one blank.
        {"a,b,c", "a       b    c "},
    };
    for (const auto& c : cases) {
        // The header is padded by the same rule as the rows: "Name" fills 4 + 4 = 8 places and "X"
        // 1 + 4 = 5. So "ab" gets six blanks and "abcd" four, and the next field starts at place 8
        // in both.
        const std::string out = formatReportText(std::string("Description,Name,X\n") + c.row + "\n", false);
        EXPECT_EQ(out, std::string("Name    X    \n") + c.line + "\n") << c.row;
    }
    // Before any header, one blank after each field.
    EXPECT_EQ(formatReportText("a,b\n", false), "a b \n");
}

TEST(ReportText, LongLinesAreWrittenWhole)
{
    // Far longer than a usual line buffer, so a fixed-size one would cut the name or split the
    // line.
    const std::string longName(5000, 'n');
    const std::string out = formatReportText("Literal,Scan Name," + longName + "\n", true);
    EXPECT_EQ(out, "Scan Name," + longName + ",\n");
}

TEST_F(NodeCommandsTest, TheTargetReportComparesRegisteredScansWithTheSurvey)
{
    writeScan("scansA/site/a.qjc");
    addScanNode(viewpoint, "site\\a.qjc");
    viewpoint->setRT(0, 0, 0, 10, 0, 0);
    viewpoint->rebuildMatrices();
    ASSERT_NE(loadSurvey(writeSurvey()), nullptr);

    const auto rows = nodeCommandsParseCsv(formatReportText(scene->world->targetReportText(false), true));
    // Gives the index of the first row that starts with the text, or rows.size() when there is
    // none. Below the size therefore means found, and equal to it means absent. The start index
    // limits a search to the sections from that row on.
    auto find = [&rows](const std::string& first, std::size_t from = 0) {
        for (std::size_t i = from; i < rows.size(); ++i)
            if (!rows[i].empty() && rows[i][0] == first)
                return i;
        return rows.size();
    };
    const std::size_t surveyHeader = find("Survey");
    ASSERT_LT(surveyHeader, rows.size());
    EXPECT_EQ(rows[surveyHeader][1], "survey.crd");
    const std::size_t differences = find("Differences from Survey:");
    ASSERT_LT(differences, rows.size());
    // Searched from the heading on, since the name may also stand in the survey's own section
    // above.
    const std::size_t alpha = find("alpha", differences);
    ASSERT_LT(alpha, rows.size());
    // alpha at (1, 2, 3) in the scan, (11, 2, 3) in the world, no difference.
    EXPECT_EQ(rows[alpha][1], "11.0000");
    // Column 7 is the distance: the header row checked further down has the X, Y and Z differences
    // in columns 4 to 6 and the distance after them.
    EXPECT_EQ(rows[alpha][7], "0.0000");
    const std::size_t mean = find("Mean error from survey");
    ASSERT_LT(mean, rows.size());
    EXPECT_EQ(rows[mean][1], "0.00000000");
    EXPECT_LT(find("Differences from Bundle:"), rows.size());
    // Deviations say their unit; a mean error is given only over targets
    // that were compared, and no target has a bundle position here.
    EXPECT_EQ(rows[mean][2], "m");
    const std::size_t header = find("Target Name", differences);
    ASSERT_LT(header, rows.size());
    EXPECT_EQ(std::vector<std::string>(rows[header].begin() + 4, rows[header].begin() + 8),
        (std::vector<std::string> { "Difference X (m)", "Difference Y (m)", "Difference Z (m)",
            "Difference Distance (m)" }));
    EXPECT_EQ(find("Mean error from bundle"), rows.size());
    // If the bundle heading were missing, the inner search would give rows.size(), the outer one
    // would start there and find nothing, and the check would fail as it should.
    EXPECT_LT(find("No scan target was compared with the bundle", find("Differences from Bundle:")), rows.size());
}

TEST_F(NodeCommandsTest, TheTargetReportGivesEachScansDateOrSaysItHasNone)
{
    writeScan("scansA/site/a.qjc");
    // b was taken at 09:30:05 on 15-06-21 and records it.
    const std::string dated = writeScan("scansA/site/b.qjc");
    {
        ScannerScan scan;
        ASSERT_EQ(scan.openScanWithoutBoxes(dated, true, 24.0f), ScanFileReadOk);
        // The first three values make the date 15-06-21 and the last three the time 09:30:05.
        // One-digit values are stored as plain numbers, and the report pads them with a zero.
        const std::pair<int, int> when[]
            = { { 11304, 15 }, { 11305, 6 }, { 11306, 21 }, { 11300, 9 }, { 11301, 30 }, { 11302, 5 } };
        for (const auto& [id, value] : when)
            ASSERT_TRUE(scan.setParamInt(id, value)) << id;
        // The scan was read in before this point. Truncating empties the file on disk, so the
        // order cannot be turned round.
        QFile file(QString::fromStdString(dated));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QDataStream stream(&file);
        ASSERT_TRUE(scan.writeQJC(stream, {}, 2));
    }
    clearFileLocatorCaches();
    addScanNode(viewpoint, "site\\a.qjc");
    addScanNode(viewpoint, "site\\b.qjc");
    ASSERT_NE(loadSurvey(writeSurvey()), nullptr);

    const auto rows = nodeCommandsParseCsv(formatReportText(scene->world->targetReportText(false), true));
    std::vector<std::string> dates;
    for (const auto& row : rows)
        if (row.size() >= 2 && row[0] == "Date and Time of scan")
            dates.push_back(row[1]);
    // Each scan once against the survey, once against the bundle.
    EXPECT_EQ(dates,
        (std::vector<std::string> {
            "not recorded in the scan", "15-06-21 09:30:05", "not recorded in the scan", "15-06-21 09:30:05" }));
}

TEST_F(NodeCommandsTest, ExportAsCrdLeavesAnExistingFileAsItWas)
{
    ImageNode* node = addScanNode(viewpoint, "site\\a.qjc");
    const std::string path = home.file("old.crd");
    nodeCommandsWriteText(path, "kept,1,2,3\n");
    QuestionLog::asked.clear();
    answerNextFileDialog(QString::fromStdString(path));
    node->exportCrd();
    // Compared byte for byte, so a line appended to the old content would fail as well as an
    // overwrite.
    EXPECT_EQ(nodeCommandsBytesOf(path), QByteArray("kept,1,2,3\n"));
    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_NE(QuestionLog::asked.back().find("Nothing was written"), std::string::npos);
}

TEST_F(NodeCommandsTest, AddActiveScanAddsTheSingleViewsScanToTheViewpoint)
{
    // Without a single-scan view there is nothing to add.
    QuestionLog::asked.clear();
    EXPECT_EQ(viewpoint->addNode(true), nullptr);
    ASSERT_FALSE(QuestionLog::asked.empty());
    EXPECT_EQ(QuestionLog::asked.back(), "No active Scan! Please select an active Scan.");
    EXPECT_EQ(viewpoint->getNumChildren(), 0);

    const std::string path = writeScan("scansA/site/active.qjc");
    ScannerScan active;
    ASSERT_EQ(active.openScanWithoutBoxes(path, false, 24.0f), ScanFileReadOk);
    viewHooks.singleScan = true;
    // The view lends its scan by pointer, so the local scan has to stay in scope while addNode
    // uses it.
    viewHooks.ownScan = &active;
    RotVkNode* added = viewpoint->addNode(true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getParentNode(), viewpoint);
    // Named by folder and file, just as an imported scan is.
    EXPECT_EQ(added->getNameString(), "site\\active.qjc");
    // The viewpoint keeps its own pose: the scan joins it.
    nodeCommandsExpectNear(viewpoint->getTranslation(), Vector3d(), 0, "viewpoint");
}

TEST_F(NodeCommandsTest, NewEmptyViewpointsAreNumberedPastTakenNames)
{
    scene->addViewpoint("Viewpoint-1");
    const int before = scene->world->getNumChildren();
    // The steps are handed over before the command, because the dialog is opened inside
    // addToTheseNodes and holds it until the button is clicked.
    dialogdriver::Driver<NodeCreation>::run({ [](NodeCreation* dialog) {
        dialog->spinBox1->setValue(2);
        dialog->buttonOk->click();
    } });
    scene->world->addToTheseNodes(true);
    ASSERT_EQ(scene->world->getNumChildren(), before + 2);
    // Viewpoint-1 is taken, so the two new ones get 2 and 3. They are appended, which makes the
    // old child count the index of the first.
    EXPECT_EQ(scene->world->getChildNode(before)->getNameString(), "Viewpoint-2");
    EXPECT_EQ(scene->world->getChildNode(before + 1)->getNameString(), "Viewpoint-3");
}

} // namespace nodecommandsguitest
