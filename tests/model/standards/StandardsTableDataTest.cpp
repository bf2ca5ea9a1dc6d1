// Closest rows, size texts, column constraints, cell parameters and the
// lookups of a standards table.
#include "StandardsTablesFixture.h"

#include "model/standards/StandardsTableData.h"
#include "services/GlobalVariables.h"
#include "services/ProgramInfo.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A pipe table whose column-0 cells carry the given "da" values.
StandardsTableData pipesWithDiameters(const std::vector<std::string>& diameters, int category = 7)
{
    // Each diameter becomes one row, in the order given, so an index into the list is also the row
    // number expected from a search. The text is not checked: "abc" gives the data string
    // "da=abc", and an empty list gives a table without rows.
    std::vector<std::vector<StandardsCell>> rows;
    for (const std::string& da : diameters)
        rows.push_back({ { "1", "da=" + da } });
    return makeStandardsTable(category, { "NPS" }, rows);
}

} // namespace

TEST(StandardsCategories, NamesAndCodesAnswerEachOther)
{
    // Goes from code to name and back, so two codes sharing one name would fail here. The name of
    // a catalogue entry has to agree with the name of its code.
    for (int code : { 2, 5, 7, 13, 14, 26, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 43, 44 }) {
        const std::string name = StandardsTableData::getCategoryName(code);
        EXPECT_NE("ArUNKNOWN", name) << code;
        EXPECT_EQ(code, StandardsTableData::getCategoryCode(name)) << name;
        EXPECT_EQ(name, StandardsTableData::getEntryCategoryName(StandardsCatalogueEntry { code }));
    }
    EXPECT_EQ("TBeam", StandardsTableData::getCategoryName(13));
    // Codes without a name, zero and negative ones among them, all give the same fallback name.
    // That name cannot be turned back into the code it came from.
    for (int code : { 4, 1, 42, 0, -3 })
        EXPECT_EQ("ArUNKNOWN", StandardsTableData::getCategoryName(code)) << code;
    // A name has to fit exactly, in case and in length. Whatever is not known gives 1, a code that
    // itself has no name of its own, as the loop above checks.
    for (const char* other : { "ArUNKNOWN", "All", "", "pipe", "Pipes" })
        EXPECT_EQ(1, StandardsTableData::getCategoryCode(other)) << other;
}

TEST(StandardsClosestRows, PicksTheNearestDiameter)
{
    struct Case {
        const char* what;
        std::vector<std::string> diameters;
        double value;
        int row;
    };
    // In "nearest", 0.0610 is 0.0007 away from row 1 and much further from the others. In the tie,
    // 0.5 is 0.25 away from both rows and row 0 stays. In the last case "abc" stands at 0, which
    // is 0.1 away, while 0.5 is 0.4 away, so the unreadable row wins.
    const Case cases[] = {
        { "empty table", {}, 0.05, 0 },
        { "nearest", { "0.0213", "0.0603", "0.1143" }, 0.0610, 1 },
        { "tie keeps the first", { "0.25", "0.75" }, 0.5, 0 },
        { "last row", { "0.0213", "0.0603", "0.1143" }, 0.2, 2 },
        { "every row far away", { "1", "2" }, 20000000.0, 0 },
        { "a row without a number counts as 0", { "abc", "0.5" }, 0.1, 0 },
    };
    for (const Case& c : cases) {
        const StandardsTableData table = pipesWithDiameters(c.diameters);
        // Starts at a row no table here has, so an untouched value would show. The empty table
        // also answers 0 and sets row 0, so a caller must check the row count before using the
        // row.
        int row = 99;
        EXPECT_EQ(0, table.getClosestPipeRow(row, static_cast<float>(c.value))) << c.what;
        EXPECT_EQ(c.row, row) << c.what;
    }
}

TEST(StandardsClosestRows, AnotherCategoryIsRefusedAndTheRowKept)
{
    const StandardsTableData flanges = pipesWithDiameters({ "0.1" }, 5);
    // A value that no search would give for this table of one row, to show that a refused call
    // leaves the caller's row alone.
    int row = 7;
    EXPECT_EQ(-2, flanges.getClosestPipeRow(row, 0.1f));
    EXPECT_EQ(-2, flanges.getClosestSphereRow(row, 0.1f));
    // The structure search returns a distance instead of a status. A distance is not negative, so
    // -2.0 cannot be mistaken for one.
    EXPECT_EQ(-2.0, flanges.getClosestStructureRow(31, 1, row, 0.2, 0.1));
    EXPECT_EQ(7, row);
}

TEST(StandardsClosestRows, StructuresCompareHeightAndWidth)
{
    // Rows 1 and 3 have the same height and differ only in width, so the width has to decide
    // between them. Row 2 has no sizes and must not be picked.
    const StandardsTableData beams = makeStandardsTable(31, { "Size" },
        { { { "100x55", "IPE 100;h=0.1;w=0.055" } }, { { "200x100", "IPE 200;h=0.2;w=0.1" } },
            { { "undescribed", "no sizes here" } }, { { "200x120", "h=0.2;w=0.12" } } });
    struct Case {
        double first, second;
        int row;
        double distance;
    };
    // For 0.21 by 0.115, row 3 is off by 0.01 and 0.005, about 0.0112 together, while row 1 is off
    // by 0.01 and 0.015, about 0.018. With -1 for one size only the other is compared: 0.11
    // against the height 0.1 of row 0 leaves 0.01.
    const Case cases[] = {
        { 0.2, 0.1, 1, 0.0 },
        { 0.21, 0.115, 3, std::hypot(0.01, 0.005) },
        { 0.11, -1.0, 0, 0.01 }, // the width not given
        { -1.0, 0.06, 0, 0.005 }, // the height not given
    };
    for (const Case& c : cases) {
        int row = -1;
        EXPECT_NEAR(c.distance, beams.getClosestStructureRow(31, 1, row, c.first, c.second), 1e-6);
        EXPECT_EQ(c.row, row) << c.first << " " << c.second;
    }
    const StandardsTableData plain = makeStandardsTable(31, { "Size" }, { { { "x", "nothing" } } });
    int row = 5;
    // With no sizes in any row the distance stays at this large value and the row is set to 0. Row
    // 0 is then no match, so a caller has to look at the distance as well.
    EXPECT_EQ(10000000.0, plain.getClosestStructureRow(31, 1, row, 0.2, 0.1));
    EXPECT_EQ(0, row);
}

TEST(StandardsSizeTexts, RowsMatchRequestedValues)
{
    struct Case {
        const char* text;
        double first, second;
        bool matches;
    };
    // The order of the two values does not matter. A second value of -1 accepts whatever the other
    // piece is, while 0 is compared like a number: "2x3" takes 3 with -1 but refuses 2 with 0. Of
    // three pieces the outer two form the pair, so "50x40x5" takes 50 with 5 but not 50 with 40.
    // Fractions are added to the whole number before them, so "1 1/2" is 1.5.
    const Case cases[] = {
        { "2x3", 3, 2, true },
        { "2x3", 3, -1, true },
        { "2x3", 2, 3, true },
        { "2x3", 4, 2, false },
        { "2x3", 2, 0, false },
        { "50x40x5", 50, 0, true },
        { "50x40x5", 40, 0, false }, // the middle piece only for any second value
        { "50x40x5", 40, -1, true },
        { "50x40x5", 50, 5, true },
        { "50x40x5", 5, 50, true },
        { "50x40x5", 50, 40, false },
        { "1 1/2", 1.5, 0, true },
        { "1 1/2", 1.25, 0, false },
        { "2x1 1/2", 1.5, -1, true },
        { "1x2x3x4", 4, 0, true },
        { "1x2x3x4", 5, -1, false },
        { "2xabc", 0, 2, true }, // a piece that is no number counts as 0
        { "200 x 100", 200, 100, true },
        { "3/4", 0.75, 0, true },
    };
    for (const Case& c : cases) {
        const StandardsTableData table = makeStandardsTable(7, { "Size" }, { { { c.text, "" } } });
        // rowMatchesValues always gets two values. The arguments after them are the row and the
        // range of columns to look through, here the single column of the table.
        const double values[2] = { c.first, c.second };
        EXPECT_EQ(c.matches, table.rowMatchesValues(values, 0, 0, 1)) << c.text << " " << c.first << " " << c.second;
    }
}

TEST(StandardsSizeTexts, AnUnreadableSingleTextMatchesAndIsReported)
{
    // A text of one piece that is no number is treated differently from such a piece beside a
    // number: "2xabc" counts its second piece as 0, while "IPE" alone matches whatever is asked
    // for, here 123.
    const StandardsTableData table = makeStandardsTable(7, { "Size" }, { { { "IPE", "" } } });
    const double values[2] = { 123.0, 0.0 };
    // The capture has to start before the call that prints and is ended by GetCapturedStdout.
    // GoogleTest allows only one capture of stdout at a time.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(table.rowMatchesValues(values, 0, 0, 1));
    EXPECT_EQ("IPE not decoded\n", testing::internal::GetCapturedStdout());
}

TEST(StandardsSizeTexts, DashesAndIncompatibleColumnsArePassedOver)
{
    // Row 0 can be read only in column 1 and row 1 in no column, so the results below depend on
    // which columns are looked at. The table is not const because testing the constraints stores a
    // flag for the column.
    StandardsTableData table = makeStandardsTable(7, { "Sch 10", "Sch 40" },
        { { { "-", "" }, { "2", "m_schedule=40" } }, { { "-", "" }, { "-", "" } } });
    const double two[2] = { 2.0, 0.0 };
    EXPECT_TRUE(table.rowMatchesValues(two, 0, 0, 2));
    EXPECT_FALSE(table.rowMatchesValues(two, 1, 0, 2)); // every cell "-"
    EXPECT_FALSE(table.rowMatchesValues(two, 5, 0, 2)); // no such row
    // Once column 1 is incompatible the first row has nothing left to read.
    EXPECT_FALSE(table.columnMatchesConstraints({ { "m_schedule", "80" } }, 1));
    // The same call matched above. Nothing in the cells has changed: the constraint test marked
    // column 1 as incompatible, and rowMatchesValues passes over such columns, leaving only the
    // "-" of column 0.
    EXPECT_FALSE(table.rowMatchesValues(two, 0, 0, 2));
}

TEST(StandardsConstraints, ColumnsAreTestedOnTheirMarkedParameters)
{
    struct Case {
        const char* what;
        StandardsParameters constraints;
        bool satisfied;
    };
    // A constraint fails only on a parameter the column has; one it lacks is satisfied, negated or
    // not. The prefix "not_" goes before the full name, marker included. Values that are numbers
    // are compared as numbers: 150.00005 is 0.00005 away from 150 and counts as equal, 300 does
    // not.
    const Case cases[] = {
        { "equal text", { { "m_material", "steel" } }, true },
        { "different text", { { "m_material", "copper" } }, false },
        { "negated different text", { { "not_m_material", "copper" } }, true },
        { "negated equal text", { { "not_m_material", "steel" } }, false },
        { "missing parameter", { { "m_colour", "red" } }, true },
        { "a name without its marker is another parameter", { { "material", "copper" } }, true },
        { "number within 0.0001", { { "m_rating", "150.00005" } }, true },
        { "number outside", { { "m_rating", "300" } }, false },
        { "negated different number", { { "not_m_rating", "300" } }, true },
        { "negated equal number", { { "not_m_rating", "150" } }, false },
        { "negated, on a parameter the column lacks", { { "not_", "x" } }, true },
        { "every constraint counts", { { "m_material", "steel" }, { "m_rating", "300" } }, false },
    };
    // Each case gets a new table, since the flag stored by one constraint test would otherwise
    // still be there in the next case.
    for (const Case& c : cases) {
        // Row 0 carries no marked parameters: the first row that has some counts.
        StandardsTableData table = makeStandardsTable(5, { "Class 150" },
            { { { "1", "da=0.0334" } }, { { "2", "m_material=steel;m_rating=150" } } });
        // Has to come before the check of isColumnCompatible: this call both answers and stores
        // the answer as the column's flag.
        EXPECT_EQ(c.satisfied, table.columnMatchesConstraints(c.constraints, 0)) << c.what;
        EXPECT_EQ(c.satisfied, table.isColumnCompatible(0)) << c.what;
    }
}

TEST(StandardsConstraints, UnmarkedColumnsStayCompatibleAndFlagsReset)
{
    // Only column B has a marked parameter. The same constraint is tried on both columns, so A
    // shows what happens when there is nothing to compare.
    StandardsTableData table = makeStandardsTable(5, { "A", "B" }, { { { "1", "da=1" }, { "1", "m_x=1" } } });
    EXPECT_EQ(0, table.markAllColumnsCompatible()); // no flags yet
    EXPECT_TRUE(table.columnMatchesConstraints({ { "m_x", "2" } }, 0));
    EXPECT_FALSE(table.columnMatchesConstraints({ { "m_x", "2" } }, 1));
    EXPECT_FALSE(table.isColumnCompatible(1));
    // The result counts the columns that were reset, not those that changed: only column 1 had
    // been refused, yet both are counted. Before the first constraint test there were no flags and
    // the answer was 0.
    EXPECT_EQ(2, table.markAllColumnsCompatible());
    EXPECT_TRUE(table.isColumnCompatible(1));
    // An empty set of constraints does not help a column outside the table: the column number is
    // checked as well.
    EXPECT_FALSE(table.columnMatchesConstraints({}, 7)); // no such column
}

TEST(StandardsParametersOfCells, TextAndNumberForms)
{
    // The first cell holds the awkward forms of a data string: a leading description without "=",
    // a value with commas, a value that contains "=" itself, and a piece with an empty key. The
    // second cell has a "da" that is no number.
    const StandardsTableData table = makeStandardsTable(7, { "NPS", "OD" },
        { { { "2", "Pipe 2;da=0.0603;ct=1,2,3;m_sch=40;note=see=below;=empty key" }, { "60.3", "da=wide" } } });
    std::string text = "unchanged";
    bool found = true;
    EXPECT_TRUE(table.getParametersFromDataString(0, 0, "ct", text, found));
    EXPECT_TRUE(found);
    EXPECT_EQ("1,2,3", text);
    // A piece is split at its first "=", so the rest, with its own "=", belongs to the value.
    EXPECT_TRUE(table.getParametersFromDataString(0, 0, "note", text, found));
    EXPECT_EQ("see=below", text);
    // Set again so that the failed look-up below can be seen to leave the caller's text as it was.
    // Only the found flag is written in that case.
    text = "unchanged";
    EXPECT_FALSE(table.getParametersFromDataString(0, 0, "h", text, found));
    EXPECT_FALSE(found);
    EXPECT_EQ("unchanged", text);
    // An empty name finds nothing, although the data string has a piece with an empty key.
    EXPECT_FALSE(table.getParametersFromDataString(0, 0, "", text, found));

    float number = -1.0f;
    EXPECT_TRUE(table.getParametersFromDataString(0, 0, "da", number, found));
    EXPECT_FLOAT_EQ(0.0603f, number);
    // Present but no number: found, value 0, false.
    EXPECT_FALSE(table.getParametersFromDataString(0, 1, "da", number, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(0.0f, number);
    // One past the end and one before the start, for the row and for the column. The table has row
    // 0 and columns 0 and 1.
    const int outside[][2] = { { 1, 0 }, { 0, 2 }, { -1, 0 }, { 0, -1 } };
    for (const auto& at : outside) {
        const int row = at[0];
        const int column = at[1];
        EXPECT_FALSE(table.getParametersFromDataString(row, column, "da", number, found));
        EXPECT_FALSE(found);
        // A cell outside the table gives empty texts, the same as a cell that is really empty.
        // Callers that need to tell the two apart have to compare with the row and column counts.
        EXPECT_EQ("", table.getCellDataString(row, column));
        EXPECT_EQ("", table.getCellText(row, column));
    }
    EXPECT_EQ("60.3", table.getCellText(0, 1));
    EXPECT_EQ("da=wide", table.getCellDataString(0, 1));

    StandardsParameters marked { { "m_sch", "80" } };
    EXPECT_FALSE(table.collectMarkedParameters(0, 0, marked)); // a key out already has keeps its value
    EXPECT_EQ("80", marked["m_sch"]);
    // Starting from an empty map, only "m_sch" is taken: "da", "ct" and "note" have no marker. The
    // result is true here because something was added, while the call above added nothing and gave
    // false.
    StandardsParameters fresh;
    EXPECT_TRUE(table.collectMarkedParameters(0, 0, fresh));
    EXPECT_EQ((StandardsParameters { { "m_sch", "40" } }), fresh);
    EXPECT_FALSE(table.collectMarkedParameters(3, 0, fresh));
}

TEST(StandardsParametersOfCells, DataStringsAndTheirLookUp)
{
    // The first "da" wins over the later one, "h" is kept with an empty value, and pieces without
    // "=" are dropped, the description and the empty ones at the end among them.
    EXPECT_EQ((StandardsParameters { { "da", "1" }, { "h", "" } }), parseStandardsDataString("IPE 100;da=1;h=;da=2;;"));
    EXPECT_TRUE(parseStandardsDataString("").empty());

    struct Case {
        StandardsParameters parameters;
        const char* name;
        bool found;
        const char* value;
        bool prefixed;
    };
    const Case cases[] = {
        { { { "da", "0.1" } }, "da", true, "0.1", false },
        { { { "m_da", "0.2" } }, "da", true, "0.2", true },
        { { { "da", "0.1" }, { "m_da", "0.2" } }, "da", true, "0.1", false }, // the exact key wins
        { { { "h", "0.1" } }, "da", false, "", false },
    };
    for (const Case& c : cases) {
        // Both outputs start with values that are wrong for the case of nothing found, where they
        // have to be cleared to an empty text and false. This differs from
        // getParametersFromDataString, which leaves the text alone.
        std::string value = "old";
        bool prefixed = true;
        EXPECT_EQ(c.found, findStandardsValue(c.parameters, c.name, value, prefixed));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.prefixed, prefixed);
    }
}

TEST(StandardsTableHeader, MadeFromAFileName)
{
    // createStandardsTableData hands over a plain pointer that the caller owns. The header comes
    // from the path and the category alone, so the table has a name but no contents until
    // setContents succeeds.
    std::unique_ptr<StandardsTableData> table(createStandardsTableData("/data/tables/Class_150_Flanges.sta", 5));
    ASSERT_TRUE(table);
    EXPECT_EQ(5, table->getCategory());
    EXPECT_EQ("Class_150_Flanges", table->getObjectName());
    EXPECT_EQ("/data/tables/Class_150_Flanges.sta", table->getFullFileName());
    EXPECT_EQ("", table->getDisciplineName());
    EXPECT_EQ(0, table->getRowCount());
    EXPECT_EQ(0, table->getColumnCount());
    EXPECT_FALSE(table->isPopulated());
    // A row that does not hold two texts per column is refused.
    EXPECT_FALSE(table->setContents("Piping", "S", "", { "A", "B" }, { { "1", "", "2" } }));
    // Two columns need four texts in each row and the refused row had three. The column names were
    // not taken over either, so the table is as empty as before.
    EXPECT_EQ(0, table->getColumnCount());
    EXPECT_TRUE(table->setContents("Piping", "S", "", { "A" }, { { "1", "da=1" } }));
    EXPECT_TRUE(table->isPopulated());
}

TEST(StandardsDirectory, BesideTheProgramThenTheUserThenTheOptions)
{
    TempHome home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept separately for restoring it at the end.
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // Without this variable the user's data folder is .local/share under the home folder, which is
    // where the test makes its tables folder further down.
    qunsetenv("XDG_DATA_HOME");
    const std::string savedProgram = programDirectory;
    // gv and programDirectory are globals that getStandardsDirectory reads. Both are put back at
    // the end, with gv deleted and set to null again, so that later tests do not see the values of
    // this one.
    gv = new GlobalVariables;
    gv->defaultStandardDir = home.file("from-options/");

    QDir root(QString::fromStdString(home.path()));
    ASSERT_TRUE(root.mkpath("install/bin"));
    // The program's folder is install/bin/, and the tables are looked for next to bin, not inside
    // it: the last check expects install/standards/.
    programDirectory = home.file("install/bin/");
    // Nothing there yet: the options' path, whether it exists or not.
    EXPECT_EQ(home.file("from-options/"), StandardsTableData::getStandardsDirectory());
    ASSERT_TRUE(root.mkpath(".local/share/orvNT/standards"));
    EXPECT_EQ(home.file(".local/share/orvNT/standards/"), StandardsTableData::getStandardsDirectory());
    // The folders are made from the lowest rank to the highest, so each new one has to take over
    // from the one before. Made the other way round, the first would hide the rest.
    ASSERT_TRUE(root.mkpath("install/standards"));
    EXPECT_EQ(home.file("install/standards/"), StandardsTableData::getStandardsDirectory());

    programDirectory = savedProgram;
    delete gv;
    gv = nullptr;
    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);
}
