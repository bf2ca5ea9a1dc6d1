// The walk over a standards folder, and the tables shipped in standards/.
#include "StandardsTablesFixture.h"

#include "model/standards/StandardsFolder.h"
#include "model/standards/StandardsTableFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes the bytes exactly as given, using the string's own length. The ASSERT returns from this
// helper only: a file that cannot be opened marks the test as failed, but the caller goes on to
// its next line.
void writeFile(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Builds a table of one column and one row and runs it through the real writer, so the walk reads
// files in the current format. Category, discipline and standard are the only parts that differ
// between the tables made here.
std::string tableText(int category, const std::string& discipline, const std::string& standard)
{
    return writeStandardsTable(
        makeStandardsTable(category, { "Size" }, { { { "1", "da=0.1" } } }, discipline, standard));
}

} // namespace

TEST(StandardsFolder, WalksTheTablesOneLevelDownAndPassesOverBrokenOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One call makes both Structural and Structural/older. Opening a file for writing does not
    // create its folder, so this has to come before the writeFile calls.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Structural/older"));
    // The files are made out of alphabetical order, so the order expected below cannot come from
    // the order of creation. The upper-case suffix of the next one checks that .STA is taken as
    // well.
    writeFile(dir.filePath("b_pipes.sta"), tableText(7, "Piping", "P2"));
    writeFile(dir.filePath("a_pipes.STA"), tableText(7, "Piping", "P1"));
    writeFile(dir.filePath("Structural/beams.sta"), tableText(31, "Structural", "EN 10365"));
    // Carries the same category and standard as a_pipes.STA, so that the map of standard names
    // further down has a duplicate to fold.
    writeFile(dir.filePath("more_pipes.sta"), tableText(7, "Piping", "P1"));
    writeFile(dir.filePath("broken.sta"), "orvNT standards table 1\nrows\tmany\n");
    writeFile(dir.filePath("notes.txt"), "not a table");
    // Two levels down is too deep.
    writeFile(dir.filePath("Structural/older/old_beams.sta"), tableText(31, "Structural", "Old"));

    StandardsFolderWalk walk(dir.path().toStdString());
    std::vector<std::string> names;
    // A null table ends the walk. A broken file does not end it: it is noted in skipped(), which
    // is therefore looked at only after the loop.
    while (std::unique_ptr<StandardsTableData> table = walk.next()) {
        names.push_back(table->getObjectName());
        EXPECT_EQ(table->getObjectName() == "beams" ? 31 : 7, table->getCategory());
        EXPECT_EQ(1, table->getRowCount());
        EXPECT_EQ(dir.path().toStdString(), table->getFullFileName().substr(0, dir.path().size()));
    }
    // The table of the subfolder comes first, then those of the folder itself by name. The names
    // are the file names without folder and suffix.
    EXPECT_EQ((std::vector<std::string> { "beams", "a_pipes", "b_pipes", "more_pipes" }), names);
    // Only broken.sta counts as skipped. notes.txt has another suffix and is passed over without a
    // note.
    ASSERT_EQ(1u, walk.skipped().size());
    EXPECT_NE(std::string::npos, walk.skipped().front().find("broken.sta: line 2: a number cannot be read"));

    const std::map<int, std::vector<std::string>> standards = standardNamesByCategory(dir.path().toStdString());
    // P1 is held by two files but listed once, and P2 follows it. "Old" is missing because its
    // file lies two levels down.
    EXPECT_EQ((std::map<int, std::vector<std::string>> { { 7, { "P1", "P2" } }, { 31, { "EN 10365" } } }), standards);
    // A folder that does not exist and an empty path both give an empty map, not an error.
    EXPECT_TRUE(standardNamesByCategory(dir.filePath("nowhere").toStdString()).empty());
    EXPECT_TRUE(standardNamesByCategory("").empty());
}

TEST(StandardsFolder, TheShippedTablesReadAndHoldWhatTheySay)
{
    StandardsFolderWalk walk(ORV_STANDARDS_DIR);
    std::set<int> categories;
    std::set<std::string> disciplines;
    int tables = 0;
    while (std::unique_ptr<StandardsTableData> table = walk.next()) {
        ++tables;
        categories.insert(table->getCategory());
        disciplines.insert(table->getDisciplineName());
        EXPECT_GT(table->getRowCount(), 0) << table->getObjectName();
        EXPECT_GT(table->getColumnCount(), 0) << table->getObjectName();
        // Every row can be sized: a diameter or a section height.
        for (int row = 0; row < table->getRowCount(); ++row) {
            float value = 0.0f;
            bool found = false;
            // The height is asked for only when "da" is missing or is no number. A failed first
            // call may leave 0 in value, but the second one then decides the result.
            const bool sized = table->getParametersFromDataString(row, 0, "da", value, found)
                || table->getParametersFromDataString(row, 0, "h", value, found);
            EXPECT_TRUE(sized && value > 0.0f) << table->getObjectName() << " row " << row;
        }
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(walk.skipped().empty()) << walk.skipped().front();
    // The number of tables is a lower bound, so more can be added freely. The two sets below are
    // exact: a table with a new category or discipline needs them extended.
    EXPECT_GE(tables, 6);
    EXPECT_EQ((std::set<int> { 4, 5, 7, 31, 32, 33, 34 }), categories);
    EXPECT_EQ((std::set<std::string> { "Equipment", "Piping", "Structural" }), disciplines);

    // Spot checks against the inch values of the pipe standard.
    std::string why;
    std::unique_ptr<StandardsTableData> pipes =
        readStandardsTableOfFile(std::string(ORV_STANDARDS_DIR) + "/Piping/Pipe_Outside_Diameters.sta", why);
    ASSERT_TRUE(pipes) << why;
    int row = -1;
    // The value is an outside diameter in metres: 60.3 mm is the pipe of nominal size 2 inches, or
    // 50 in the metric column. The ASSERT keeps row from being used while it is still -1.
    ASSERT_EQ(0, pipes->getClosestPipeRow(row, 0.0603f));
    EXPECT_EQ("2", pipes->getCellText(row, 0));
    EXPECT_EQ("50", pipes->getCellText(row, 1));
    const double nps[2] = { 1.5, 0.0 };
    int matching = 0;
    // Goes through all the rows instead of stopping at the first match, so that a second row
    // wrongly taken for 1.5 inches would show in the count.
    for (int r = 0; r < pipes->getRowCount(); ++r)
        if (pipes->rowMatchesValues(nps, r, 0, pipes->getColumnCount())) {
            ++matching;
            EXPECT_EQ("1 1/2", pipes->getCellText(r, 0));
        }
    EXPECT_EQ(1, matching);
}
