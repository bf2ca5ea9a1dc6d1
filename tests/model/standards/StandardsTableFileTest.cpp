// The ".sta" file: our writer read back by our reader, and malformed files
// refused with the reader's error, the table left as it was.
#include "StandardsTablesFixture.h"

#include "model/standards/StandardsTableFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// An empty target for the reader, with a category that no case here uses. The tests take the
// category that was read from the separate output argument, not from this table.
StandardsTableData emptyTable()
{
    return StandardsTableData(1, std::string(), std::string(), "/t/Read.sta", "Read", std::string(), {});
}

// Compares what the file carries apart from the category, which the caller checks by itself. The
// object name and file name are left out because the table read into keeps its own.
void expectSameTable(const StandardsTableData& a, const StandardsTableData& b)
{
    EXPECT_EQ(a.getDisciplineName(), b.getDisciplineName());
    EXPECT_EQ(a.getStandardName(), b.getStandardName());
    EXPECT_EQ(a.getComponentName(), b.getComponentName());
    EXPECT_EQ(a.getColumnNames(), b.getColumnNames());
    EXPECT_EQ(a.getRows(), b.getRows());
}

const char* const goodHeader = "orvNT standards table 1\n"
                               "discipline\tPiping\n"
                               "standard\tS\n"
                               "category\t7\n"
                               "component\t\n";

} // namespace

TEST(StandardsTableFile, WrittenTablesReadBackEqual)
{
    struct Case {
        const char* what;
        StandardsTableData table;
        std::string component;
    };
    std::vector<Case> cases;
    cases.push_back({ "a pipe table",
        makeStandardsTable(7, { "NPS", "OD (mm)" },
            { { { "1/2", "da=0.021336;dn=15" }, { "21.3", "da=0.021336" } },
                { { "1 1/2", "da=0.04826;dn=40" }, { "48.3", "" } } }),
        "" });
    // Tabs part the fields and line ends part the lines, so both must be escaped inside a text,
    // and so must the backslash that does the escaping. The "#" is harmless here because it does
    // not start a line.
    cases.push_back({ "texts that need escapes",
        makeStandardsTable(31, { "tab\there", "back\\slash" },
            { { { "line\nbreak", "cr\r;x=\\t" }, { "# not a comment", "" } } }, "Struc\ttural", "EN\\10365"),
        "\\component\n" });
    cases.push_back({ "no rows", makeStandardsTable(33, { "Size" }, {}), "UPN" });
    // Two rows without cells are still two rows, so the row count must survive even though there
    // is nothing to write in them.
    cases.push_back({ "no columns", makeStandardsTable(34, {}, { {}, {} }), "" });
    cases.push_back({ "UTF-8 texts", makeStandardsTable(5, { "Ø (mm)" }, { { { "½", "da=0.5;m_ü=ö" } } }), "" });
    for (Case& c : cases) {
        StandardsTableData& table = c.table;
        // The component is not among the arguments given to makeStandardsTable, so it is put in
        // here, with everything else handed back unchanged.
        table.setContents(table.getDisciplineName(), table.getStandardName(), c.component, table.getColumnNames(),
            table.getRows());
        const std::string text = writeStandardsTable(table);
        StandardsTableData read = emptyTable();
        int category = 0;
        const StandardsFileResult result = readStandardsTable(text, read, &category);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.text();
        EXPECT_EQ(table.getCategory(), category) << c.what;
        expectSameTable(table, read);
        // Written again, the table gives the same text.
        StandardsTableData again(category, "", "", "", "", "", {});
        // The category went in through the constructor, since setContents does not take one.
        // Without it the two texts would differ in their category line.
        again.setContents(read.getDisciplineName(), read.getStandardName(), read.getComponentName(),
            read.getColumnNames(), read.getRows());
        EXPECT_EQ(text, writeStandardsTable(again)) << c.what;
        // The parameters come back with the cells.
        if (read.getRowCount() > 0 && read.getColumnCount() > 0) {
            EXPECT_EQ(table.getCellDataString(0, 0), read.getCellDataString(0, 0)) << c.what;
        }
    }
}

TEST(StandardsTableFile, CommentsBlankLinesAndCarriageReturnsAreRead)
{
    // The header lines stand in another order than in goodHeader, with the rows counted before the
    // columns, and comments and blank lines stand between them. All but one of the lines end with
    // a carriage return, which must not end up in a value: "7\r" would be no number and "NPS\r"
    // another name.
    const std::string text = "orvNT standards table 1\r\n"
                             "# pipes\r\n"
                             "\r\n"
                             "rows\t1\r\n"
                             "columns\t1\r\n"
                             "standard\tASME B36.10M\r\n"
                             "discipline\tPiping\r\n"
                             "category\t7\r\n"
                             "column\tNPS\r\n"
                             "# the only row\n"
                             "row\t2\tda=0.060325\r\n";
    StandardsTableData table = emptyTable();
    int category = 0;
    ASSERT_TRUE(readStandardsTable(text, table, &category).ok());
    EXPECT_EQ(7, category);
    EXPECT_EQ("ASME B36.10M", table.getStandardName());
    EXPECT_EQ("", table.getComponentName()); // the component line may be left out
    EXPECT_EQ("2", table.getCellText(0, 0));
    float da = 0.0f;
    bool found = false;
    EXPECT_TRUE(table.getParametersFromDataString(0, 0, "da", da, found));
    EXPECT_FLOAT_EQ(0.060325f, da);
}

TEST(StandardsTableFile, MalformedFilesGiveTheReadersError)
{
    const std::string counts = "columns\t1\nrows\t2\n";
    struct Case {
        const char* what;
        std::string text;
        StandardsFileError error;
        int line;
    };
    const std::vector<Case> cases = {
        { "empty", "", StandardsFileError::NotATable, 0 },
        { "another file", "<?xml version=\"1.0\"?>\n", StandardsFileError::NotATable, 1 },
        { "another version", "orvNT standards table 2\n", StandardsFileError::UnknownVersion, 1 },
        { "cut short in the rows", goodHeader + counts + "column\tA\nrow\t1\t\n", StandardsFileError::CutShort, 0 },
        { "cut short in the header", std::string(goodHeader) + "columns\t1\n", StandardsFileError::MissingHeader,
            0 },
        { "cut short in a line", goodHeader + counts + "column\tA\nrow\t1\t\nrow\t2", StandardsFileError::WrongFieldCount,
            10 },
        { "huge row count", goodHeader + std::string("columns\t1\nrows\t99999999999999999999\n"),
            StandardsFileError::BadNumber, 7 },
        { "rows above the limit", goodHeader + std::string("columns\t1\nrows\t100001\n"),
            StandardsFileError::CountOutOfRange, 7 },
        { "columns above the limit", goodHeader + std::string("columns\t257\nrows\t0\n"),
            StandardsFileError::CountOutOfRange, 6 },
        { "negative count", goodHeader + std::string("columns\t-1\nrows\t0\n"), StandardsFileError::CountOutOfRange,
            6 },
        { "category that is no number", "orvNT standards table 1\ncategory\t7x\n", StandardsFileError::BadNumber, 2 },
        { "category out of range", "orvNT standards table 1\ncategory\t0\n", StandardsFileError::CountOutOfRange,
            2 },
        { "empty count", "orvNT standards table 1\nrows\t\n", StandardsFileError::BadNumber, 2 },
        { "count with blanks", "orvNT standards table 1\nrows\t 1\n", StandardsFileError::BadNumber, 2 },
        { "a row short of a data string", goodHeader + counts + "column\tA\nrow\t1\n",
            StandardsFileError::WrongFieldCount, 9 },
        { "a row with a cell too many", goodHeader + counts + "column\tA\nrow\t1\t\t2\t\n",
            StandardsFileError::WrongFieldCount, 9 },
        { "more rows than counted", goodHeader + counts + "column\tA\nrow\t1\t\nrow\t2\t\nrow\t3\t\n",
            StandardsFileError::ExtraLines, 11 },
        { "more columns than counted", goodHeader + counts + "column\tA\ncolumn\tB\n", StandardsFileError::ExtraLines,
            9 },
        { "a row before the columns", goodHeader + std::string("columns\t2\nrows\t1\ncolumn\tA\nrow\t1\t\n"),
            StandardsFileError::OutOfOrder, 9 },
        { "a column after a row", goodHeader + std::string("columns\t0\nrows\t1\nrow\ncolumn\tA\n"),
            StandardsFileError::OutOfOrder, 9 },
        { "a header after the columns", goodHeader + counts + "column\tA\nstandard\tT\n",
            StandardsFileError::RepeatedHeader, 9 },
        { "a header given twice", "orvNT standards table 1\ndiscipline\tA\ndiscipline\tB\n",
            StandardsFileError::RepeatedHeader, 3 },
        { "a column before the header is complete", "orvNT standards table 1\ncolumn\tA\n",
            StandardsFileError::MissingHeader, 2 },
        { "an unknown line", goodHeader + std::string("colour\tred\n"), StandardsFileError::UnknownLine, 6 },
        { "a header with two fields", "orvNT standards table 1\nstandard\tA\tB\n",
            StandardsFileError::WrongFieldCount, 2 },
        { "an unknown escape", goodHeader + counts + "column\tA\\q\n", StandardsFileError::BadEscape, 8 },
        { "a backslash at the end", "orvNT standards table 1\nstandard\tA\\\n", StandardsFileError::BadEscape, 2 },
    };
    for (const Case& c : cases) {
        // The table starts with contents and the category with a value no file could give, so that
        // anything written before the error was found would show. The reader may touch its outputs
        // only after the whole text has passed.
        StandardsTableData table = makeStandardsTable(5, { "Kept" }, { { { "k", "da=1" } } });
        int category = -7;
        const StandardsFileResult result = readStandardsTable(c.text, table, &category);
        EXPECT_EQ(c.error, result.error) << c.what << ": " << result.text();
        EXPECT_EQ(c.line, result.line) << c.what;
        // The error has to come with a message for the user whatever its kind, including those
        // without a line number.
        EXPECT_FALSE(result.text().empty());
        // Nothing of a refused file is kept.
        EXPECT_EQ(-7, category) << c.what;
        EXPECT_EQ(std::vector<std::string> { "Kept" }, table.getColumnNames()) << c.what;
        EXPECT_EQ("k", table.getCellText(0, 0)) << c.what;
    }
}

TEST(StandardsTableFile, FilesThatCannotBeReadOrAreTooLarge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StandardsTableData table = emptyTable();
    // The category argument is left out in these calls; it is optional.
    EXPECT_EQ(StandardsFileError::CannotOpen, readStandardsTableFile(dir.filePath("missing.sta").toStdString(), table).error);
    // A folder is refused in the same way as a missing file.
    EXPECT_EQ(StandardsFileError::CannotOpen, readStandardsTableFile(dir.path().toStdString(), table).error);

    QFile big(dir.filePath("big.sta"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file starts with a good header, so a refusal cannot be due to its first lines. Only the
    // size is wrong.
    big.write(goodHeader);
    // Grows the file to one byte above the limit without having to build the contents in memory.
    ASSERT_TRUE(big.resize(maxStandardsFileBytes + 1));
    big.close();
    EXPECT_EQ(StandardsFileError::TooLarge, readStandardsTableFile(big.fileName().toStdString(), table).error);
    // The text reader has the same limit and checks it before the contents: a text made of "#"
    // alone would otherwise be refused as no table instead of as too large.
    EXPECT_EQ(StandardsFileError::TooLarge, readStandardsTable(std::string(maxStandardsFileBytes + 1, '#'), table).error);

    QFile good(dir.filePath("good.sta"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(writeStandardsTable(makeStandardsTable(7, { "NPS" }, { { { "2", "da=0.06" } } })).c_str());
    // Closing flushes what QFile still buffers. Without it the reader, which opens the file by
    // name, could find it empty.
    good.close();
    int category = 0;
    // Reads into the table that the refused calls above were given, so it also shows that those
    // have not left it unusable.
    EXPECT_TRUE(readStandardsTableFile(good.fileName().toStdString(), table, &category).ok());
    EXPECT_EQ(7, category);
    EXPECT_EQ("2", table.getCellText(0, 0));
}
