// The SQL layer without a server: statement texts per dialect, the log form
// of a statement, error decoding, database names, driver names, connection
// replacement and transactions (on SQLite files).

#include "annotations/AnnotationSqlStatements.h"
#include "annotations/SqlConnection.h"
#include "annotations/SqlErrors.h"
#include "annotations/SqlStatements.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <string>

namespace {

// Pairs a statement table with the name of its variable, since a failed check could otherwise not
// say which table it met. The pointer refers to a global table, so nothing is copied or owned
// here.
struct NamedTable {
    const char* name;
    const SqlStatementTable* table;
};

// Kept by hand: the dialect test below walks this list alone, so a new statement table is checked
// there only once it has a line here.
const NamedTable allTables[] = {
    {"sqlSelectAnnotationIds", &sqlSelectAnnotationIds},
    {"sqlInsertAnnotation", &sqlInsertAnnotation},
    {"sqlLastInsertId", &sqlLastInsertId},
    {"sqlInsertAnnotationScan", &sqlInsertAnnotationScan},
    {"sqlSelectAnnotation", &sqlSelectAnnotation},
    {"sqlSelectAnnotationScans", &sqlSelectAnnotationScans},
    {"sqlSelectAnnotationId", &sqlSelectAnnotationId},
    {"sqlDeleteAnnotationScans", &sqlDeleteAnnotationScans},
    {"sqlDeleteAnnotation", &sqlDeleteAnnotation},
    {"sqlDeleteAnnotationScan", &sqlDeleteAnnotationScan},
    {"sqlUpdateAnnotationLabel", &sqlUpdateAnnotationLabel},
    {"sqlUpdateScanVerified", &sqlUpdateScanVerified},
    {"sqlUpdateTextPositions", &sqlUpdateTextPositions},
    {"sqlUpdateScanText", &sqlUpdateScanText},
    {"sqlInsertFont", &sqlInsertFont},
    {"sqlSelectFontId", &sqlSelectFontId},
    {"sqlSelectFont", &sqlSelectFont},
    {"sqlSelectAllFrom", &sqlSelectAllFrom},
    {"sqlUpdateAnnotationColumn", &sqlUpdateAnnotationColumn},
    {"sqlRenameScanRows", &sqlRenameScanRows},
    {"sqlProbeTextColumns", &sqlProbeTextColumns},
    {"sqlSelectNoRowsFrom", &sqlSelectNoRowsFrom},
    {"sqlSelectAnnotationMaker", &sqlSelectAnnotationMaker},
    {"sqlSetAnnotationUid", &sqlSetAnnotationUid},
    {"sqlSelectAnnotationIdOfUid", &sqlSelectAnnotationIdOfUid},
    {"sqlSelectStuckWritersHolder", &sqlSelectStuckWritersHolder},
    {"sqlBoundLockWaits", &sqlBoundLockWaits},
    {"sqlSelectTableSums", &sqlSelectTableSums},
    {"sqlSelectAnnotationRowSums", &sqlSelectAnnotationRowSums},
    {"sqlSelectScanRowSums", &sqlSelectScanRowSums},
    {"sqlSelectAnnotationRow", &sqlSelectAnnotationRow},
    {"sqlSelectScanRowsOf", &sqlSelectScanRowsOf},
    {"sqlCreateDatabase", &sqlCreateDatabase},
    {"sqlUseDatabase", &sqlUseDatabase},
    {"sqlCreateAnnotationsTable", &sqlCreateAnnotationsTable},
    {"sqlCreateAnnotationScansTable", &sqlCreateAnnotationScansTable},
    {"sqlCreateFontsTable", &sqlCreateFontsTable},
    {"sqlInsertDefaultFont", &sqlInsertDefaultFont},
};

// Counts each '?' of a statement, which is the number of values it takes. A null text gives 0, as
// the loop tests the pointer before it reads through it. For "VALUES(?, ?, ?, ?) RETURNING idd
// INTO ?" the result is 5.
int placeholders(const char* text)
{
    int n = 0;
    for (const char* c = text; c && *c; ++c)
        n += *c == '?';
    return n;
}

// The callers bind one list of values whatever the dialect, so the texts of a table have to agree
// on how many values they take. A dialect may have no text at all for a statement; it is then
// passed over.
TEST(SqlStatementTables, DialectsTakeTheSameValuesAndHoldNoLiteralsOrMySqlOperators)
{
    for (const NamedTable& t : allTables) {
        SCOPED_TRACE(t.name);
        // The MySQL text is the measure for the other three. If it is null the count is 0, and the
        // other texts may then take no values either.
        const int mysql = placeholders((*t.table)[DialectMySql]);
        for (SqlDialect d : {DialectSqlServer, DialectOracle, DialectSqlite}) {
            const char* text = (*t.table)[d];
            if (!text)
                continue;
            const std::string s = text;
            // Oracle inserts hand the new key back through one more value.
            const int extra = d == DialectOracle && s.find("RETURNING idd INTO ?") != std::string::npos ? 1 : 0;
            // For sqlInsertFont the Oracle text has four values and the returned key, 5 in all,
            // which must equal the 4 of MySQL plus 1.
            EXPECT_EQ(placeholders(text), mysql + extra) << s;
            // MySQL reads && as a logical AND, which the other dialects do not, so the conditions
            // have to be joined with the word AND.
            EXPECT_EQ(s.find("&&"), std::string::npos) << s;
            // No string literals: SQLite's clock is the only quoted text.
            std::string unquoted = s;
            // 15 is the length of datetime('now') with its quotes and brackets. Only the first one
            // is cut out, so a second clock in the same text would fail the quote check that
            // follows.
            if (const auto at = unquoted.find("datetime('now')"); at != std::string::npos)
                unquoted.erase(at, 15);
            EXPECT_EQ(unquoted.find('\''), std::string::npos) << s;
            // Only db_annotations of MySQL databases has a key named id.
            EXPECT_EQ(s.find(" id "), std::string::npos) << s;
            // The blank in front and the blank or comma behind make these two searches match id as
            // a whole word, so the column idd does not trip them.
            EXPECT_EQ(s.find(" id,"), std::string::npos) << s;
            // Coordinates are stored as doubles everywhere.
            EXPECT_EQ(s.find(" REAL"), std::string::npos) << s;
        }
        // Values never travel as text: no printf fields are left.
        for (SqlDialect d : {DialectMySql, DialectSqlServer, DialectOracle, DialectSqlite})
            if (const char* text = (*t.table)[d]) {
                // Only %s is looked for. The %1 in texts such as "USE %1" may stay, because a
                // database name cannot be bound as a value and has to be put into the text.
                EXPECT_EQ(std::string(text).find("%s"), std::string::npos) << text;
            }
    }
    // Indexing a table with something other than its four dialects has to give null and not read
    // past the end. 4 is the first index behind the four texts.
    EXPECT_EQ(sqlLastInsertId[DialectNone], nullptr);
    EXPECT_EQ(sqlLastInsertId[4], nullptr);
}

// One statement in one dialect with the exact text it must have, blanks and brackets included.
struct ExpectedText {
    const SqlStatementTable* table;
    SqlDialect dialect;
    const char* text;
};

// A sample of texts where the dialects differ: the key is id in MySQL and idd elsewhere, the clock
// is getDate() or SYSDATE, and SIZE stands in quotes for Oracle because it is a reserved word
// there. An intended change to one of these statements has to be made here too.
const ExpectedText expectedTexts[] = {
    {&sqlSelectAnnotationIds, DialectSqlServer, "SELECT idd FROM db_annotations"},
    {&sqlSelectAnnotationIds, DialectOracle, "SELECT idd FROM db_annotations"},
    {&sqlSelectAnnotationIds, DialectMySql, "SELECT id FROM db_annotations"},
    {&sqlRenameScanRows, DialectSqlServer,
     "UPDATE db_annotation_scans SET scanName = ? WHERE annotationId = ? AND scanName = ?"},
    {&sqlUpdateAnnotationLabel, DialectSqlServer,
     "UPDATE db_annotations SET label = ?, modifiedTime = getDate(), modifiedBy = ? WHERE idd = ?"},
    {&sqlUpdateAnnotationLabel, DialectOracle,
     "UPDATE db_annotations SET label = ?, modifiedTime = SYSDATE, modifiedBy = ? WHERE idd = ?"},
    {&sqlSelectAnnotationId, DialectOracle,
     "SELECT idd FROM db_annotations WHERE annotationType = ? AND label = ? AND category = ?"},
    {&sqlDeleteAnnotation, DialectSqlServer, "DELETE FROM db_annotations WHERE idd = ?"},
    {&sqlLastInsertId, DialectSqlServer, "SELECT @@IDENTITY"},
    {&sqlSelectFontId, DialectOracle,
     "SELECT idd FROM db_fonts WHERE name = ? AND \"SIZE\" = ? AND weight = ? AND italic = ?"},
    {&sqlInsertFont, DialectOracle,
     "INSERT INTO db_fonts (name, \"SIZE\", weight, italic) VALUES(?, ?, ?, ?) RETURNING idd INTO ?"},
    {&sqlUseDatabase, DialectOracle, "ALTER SESSION SET CURRENT_SCHEMA = %1"},
    {&sqlUseDatabase, DialectSqlServer, "USE %1"},
    {&sqlCreateFontsTable, DialectSqlServer,
     "CREATE table db_fonts(idd INT IDENTITY(1,1) primary key CLUSTERED, name nvarchar(255) NOT NULL, size INT NOT "
     "NULL, weight INT NOT NULL, italic INT NOT NULL )"},
    {&sqlCreateAnnotationScansTable, DialectOracle,
     "CREATE TABLE db_annotation_scans(idd NUMBER(10) GENERATED BY DEFAULT ON NULL AS IDENTITY PRIMARY KEY, "
     "annotationId NUMBER(10) NOT NULL, scanName NVARCHAR2(255) NOT NULL, verified NUMBER(1))"},
};

TEST(SqlStatementTables, ServerAndOracleTextsReadAsExpected)
{
    // Compares the characters and not the pointers. A dialect without a text fails here as null
    // against a string.
    for (const ExpectedText& e : expectedTexts)
        EXPECT_STREQ((*e.table)[e.dialect], e.text);
    // The creation time is the annotation's own, bound as a value.
    const std::string sqlServerInsert = sqlInsertAnnotation[DialectSqlServer];
    // The first four columns line up with the first four placeholders, so createdDate takes a
    // bound value and not the clock of the server.
    EXPECT_NE(sqlServerInsert.find("(createdDate, createdBy, modifiedBy, annotationType, "), std::string::npos);
    EXPECT_NE(sqlServerInsert.find("VALUES(?, ?, ?, ?"), std::string::npos);
    const std::string oracleCreate = sqlCreateAnnotationsTable[DialectOracle];
    // The create texts are long, so only the telling pieces are searched for. BINARY_DOUBLE is
    // Oracle's 64-bit type, and FLOAT without a length is the 64-bit one of SQL Server.
    EXPECT_NE(oracleCreate.find("point1x BINARY_DOUBLE"), std::string::npos);
    // AUTO_INCREMENT is MySQL's word; Oracle numbers its rows with an identity column.
    EXPECT_EQ(oracleCreate.find("AUTO_INCREMENT"), std::string::npos);
    EXPECT_NE(std::string(sqlCreateAnnotationsTable[DialectSqlServer]).find("point2z FLOAT)"), std::string::npos);
}

// Every text column of the annotation tables holds any character, whatever
// character set the database was made with: MySQL tables say utf8mb4, SQL
// Server and Oracle use their national character types.
TEST(SqlStatementTables, TextColumnsHoldEveryCharacterInEveryDialect)
{
    for (const SqlStatementTable* table : {&sqlCreateAnnotationsTable, &sqlCreateAnnotationScansTable,
                                           &sqlCreateFontsTable}) {
        const std::string mysql = (*table)[DialectMySql];
        // The closing bracket is part of the search: it shows that the character set follows the
        // column list and so holds for the table as a whole.
        EXPECT_NE(mysql.find(") DEFAULT CHARACTER SET utf8mb4"), std::string::npos) << mysql;
        for (SqlDialect d : {DialectSqlServer, DialectOracle}) {
            const std::string text = (*table)[d];
            const std::string national = d == DialectSqlServer ? "nvarchar(255)" : "NVARCHAR2(255)";
            // The leading blank matters. "nvarchar(" contains "varchar(", so without the blank
            // each correct national column would be taken for a narrow one.
            const std::string narrow = d == DialectSqlServer ? " varchar(" : " VARCHAR2(";
            EXPECT_EQ(text.find(narrow), std::string::npos) << text;
            EXPECT_NE(text.find(national), std::string::npos) << text;
        }
    }
    // The loop above is content with a single national column per table. Here the columns are
    // checked one by one, each name directly followed by its type.
    const std::string server = sqlCreateAnnotationsTable[DialectSqlServer];
    for (const char* column : {"label", "category", "scan1", "scan2", "createdBy"})
        EXPECT_NE(server.find(std::string(column) + " nvarchar(255)"), std::string::npos) << column;
    const std::string oracle = sqlCreateAnnotationsTable[DialectOracle];
    for (const char* column : {"label", "category", "scan1", "scan2", "createdBy"})
        EXPECT_NE(oracle.find(std::string(column) + " NVARCHAR2(255)"), std::string::npos) << column;
}

TEST(SqlStatementTables, LogShowsTheSqlServerFormWithItsValues)
{
    // Numbers are written bare and strings in quotes, with a quote inside a string doubled, so
    // it's becomes 'it''s' and the logged line is still valid SQL.
    EXPECT_EQ(loggedStatement(sqlSelectAnnotationId, {112, QString("it's"), QString("Pumps")}),
              "SELECT idd FROM db_annotations WHERE annotationType = 112 AND label = 'it''s' AND category = 'Pumps'");
    // The '?' inside the value must not count as the next placeholder, or the 4 would land within
    // 'a?b'. The column name scan2 goes in as it is, without quotes.
    EXPECT_EQ(loggedStatement(sqlUpdateAnnotationColumn, {QString("a?b"), 4}, "scan2"),
              "UPDATE db_annotations SET scan2 = 'a?b' WHERE idd = 4");
    // SQL Server's form is the default: size has no quotes and there is no RETURNING part, unlike
    // the Oracle text of the same table.
    const std::string insert = loggedStatement(sqlInsertFont, {QString("Sans"), 10, 50, 0});
    EXPECT_EQ(insert, "INSERT INTO db_fonts (name, size, weight, italic) VALUES('Sans', 10, 50, 0)");
    QVariantList many;
    for (int i = 0; i < 26; ++i)
        many << QVariant(0.1 + i);
    // 17 significant digits are enough to read the same double back, which is why 0.1 shows up as
    // 0.10000000000000001.
    EXPECT_NE(loggedStatement(sqlInsertAnnotation, many).find("VALUES(0.10000000000000001, 1.1000000000000001"),
              std::string::npos);
}

// The log writes numbers in full as Qt's own formatting does: 17
// significant digits, the same exponents, signs and words.
TEST(SqlStatementTables, LoggedNumbersAreQtsFullForm)
{
    // The statement is a lone placeholder in all four dialects, so the logged text is the
    // formatted value and nothing else.
    const SqlStatementTable one = {{"?", "?", "?", "?"}};
    // Chosen around the edges of the format. With 17 digits, 1e16 is still written out while 1e17
    // turns to an exponent, and 0.000123 stays plain while 1e-5 does not. 5e-324 is the smallest
    // double above zero, and the last ones have words in place of digits.
    const double values[] = {0.0, -0.0, 0.1, -2.5, 1.0 / 3.0, 1e300, -1e-300, 5e-324, 1e-5, 123456789012345678.0,
                             1e17, 1e16, 0.000123, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values)
        EXPECT_EQ(loggedStatement(one, {v}), QString::number(v, 'g', 17).toStdString()) << v;
    // 1.5 is exact as a float, so widening it to double adds no stray digits.
    EXPECT_EQ(loggedStatement(one, {QVariant(1.5f)}), "1.5");
    // An empty variant becomes the bare word NULL, not an empty string in quotes.
    EXPECT_EQ(loggedStatement(one, {QVariant()}), "NULL");
    // The three quotes at the end are the doubled one of the value and the closing one. The letter
    // outside ASCII has to come through as it is.
    EXPECT_EQ(loggedStatement(one, {QString("süd 'a'")}), "'süd ''a'''");
}

// What a driver reports, as number, type and text, and the status it must be turned into on a
// connection of the given dialect.
struct ErrorCase {
    SqlDialect dialect;
    const char* number;
    QSqlError::ErrorType type;
    const char* text;
    int status;
};

// Equal conditions share a status across servers: 1054 of MySQL and 207 of SQL Server both give
// 32. A number the dialect does not know gives 27. Oracle's may come with the ORA- prefix and
// leading zeros or as plain digits. With an empty number the type decides, as the two MySQL rows
// show: 30 for a statement, 27 for a connection.
const ErrorCase errorCases[] = {
    {DialectMySql, "1054", QSqlError::StatementError, "", 32},
    {DialectSqlServer, "207", QSqlError::StatementError, "", 32},
    {DialectMySql, "1146", QSqlError::StatementError, "", 34},
    {DialectSqlServer, "208", QSqlError::StatementError, "", 34},
    {DialectMySql, "1044", QSqlError::ConnectionError, "", 28},
    {DialectMySql, "1142", QSqlError::StatementError, "", 28},
    {DialectSqlServer, "229", QSqlError::StatementError, "", 28},
    {DialectSqlServer, "916", QSqlError::StatementError, "", 28},
    {DialectSqlServer, "3704", QSqlError::StatementError, "", 28},
    {DialectMySql, "1049", QSqlError::ConnectionError, "", 30},
    {DialectSqlServer, "911", QSqlError::StatementError, "", 30},
    {DialectMySql, "1007", QSqlError::StatementError, "", 25},
    {DialectSqlServer, "1801", QSqlError::StatementError, "", 25},
    {DialectMySql, "1050", QSqlError::StatementError, "", 35},
    {DialectSqlServer, "2714", QSqlError::StatementError, "", 35},
    {DialectMySql, "1060", QSqlError::StatementError, "", 37},
    {DialectSqlServer, "2705", QSqlError::StatementError, "", 37},
    {DialectOracle, "ORA-00942", QSqlError::StatementError, "", 34},
    {DialectOracle, "955", QSqlError::StatementError, "", 35},
    {DialectOracle, "1031", QSqlError::StatementError, "", 28},
    // A number means what the connection's own server means by it.
    {DialectMySql, "207", QSqlError::StatementError, "", 27},
    {DialectSqlServer, "1054", QSqlError::StatementError, "", 27},
    {DialectMySql, "0", QSqlError::StatementError, "", 27},
    {DialectMySql, "", QSqlError::StatementError, "", 30},
    {DialectMySql, "", QSqlError::ConnectionError, "", 27},
    // SQLite by its text; a server number on an SQLite connection means
    // nothing.
    {DialectSqlite, "1054", QSqlError::StatementError, "no such table: x", 27},
    {DialectSqlite, "1", QSqlError::StatementError, "no such column: x", 32},
    {DialectSqlite, "1", QSqlError::StatementError, "duplicate column name: x", 37},
    {DialectSqlite, "1", QSqlError::StatementError, "table x already exists", 35},
    {DialectSqlite, "0", QSqlError::StatementError, "not an error", 0},
};

TEST(SqlErrors, NumbersAreMappedForTheirDialect)
{
    for (const ErrorCase& c : errorCases) {
        // The row's text goes in as the database text, the second argument; the driver text stays
        // null. The number is passed as a string, the form in which Qt holds native error codes.
        const QSqlError error(QString(), QString::fromLatin1(c.text), c.type, QString::fromLatin1(c.number));
        EXPECT_EQ(sqlErrorToStatus(error, c.dialect), c.status) << c.dialect << " " << c.number << " " << c.text;
    }
}

TEST(SqlErrors, DatabaseNamesKeepOnlyTheirLettersDigitsAndUnderscores)
{
    // The folder and the last extension go first, then the characters that are not allowed, and
    // ORV_ is put in front. "D:\\models\\Plant 1.ovr" leaves "Plant 1", which ends as ORV_Plant1.
    // In site-A.rev2.ovr only .ovr is an extension; the inner dot is merely stripped. Both kinds
    // of slash end a folder on any platform, and an empty path leaves the bare prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\models\\Plant 1.ovr", "ORV_Plant1"},
        {"site-A.rev2.ovr", "ORV_siteArev2"},
        {"/home/u/plant-a.ovr", "ORV_planta"},
        {"", "ORV_"},
        {"a;DROP DATABASE x--.ovr", "ORV_aDROPDATABASEx"},
        {"Ünïcode.ovr", "ORV_ncode"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(makeDatabaseName(in), out) << in;
    std::string name = "ok_1";
    // The string is changed in place, and the result says whether something was removed: false for
    // ok_1, true for "no way".
    EXPECT_FALSE(stripInvalidNameChars(name));
    name = "no way";
    EXPECT_TRUE(stripInvalidNameChars(name));
    EXPECT_EQ(name, "noway");
    EXPECT_TRUE(isValidDatabaseName("ORV_plant_2"));
    // Validation refuses a name where stripping would repair it. An empty name is refused as well.
    for (const char* bad : {"", "ORV x", "ORV;DROP", "ORV`x", "a.b", "ORV_ü"})
        EXPECT_FALSE(isValidDatabaseName(bad)) << bad;
}

TEST(SqlErrors, NamesOutsideTheAllowedCharactersAreRefusedBeforeAnythingRuns)
{
    QTemporaryDir folder;
    // This changes the environment of the whole process and outlives the folder, which is deleted
    // at the end of the test. A later test that needs a temporary folder has to set its own.
    qputenv("TEMP", folder.path().toUtf8());
    // A connection object can be made for a name that Qt has no database for, so the refusal can
    // be tested without a server.
    const SqlConnection server(QStringLiteral("orv_not_registered"), DialectMySql);
    // The two calls report a refused name differently: 30 when switching to a database, 27 when
    // creating one.
    EXPECT_EQ(useDatabase("x; DROP DATABASE y", server), 30);
    EXPECT_EQ(createDatabase("x; DROP DATABASE y", server), 27);
    // Nothing reached the log, so nothing ran.
    const std::string log = sqlLogFileName();
    // Having no log file is as good as a log without the statement, so the text is searched only
    // where a file can be opened.
    if (!log.empty()) {
        QFile file(QString::fromStdString(log));
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("DROP DATABASE y"));
        }
    }
    // An SQLite file is itself the database, so there is nothing to select or create. Both calls
    // return 0 even though no connection of this name exists.
    const SqlConnection sqlite(QStringLiteral("orv_not_registered"), DialectSqlite);
    EXPECT_EQ(useDatabase("ORV_x", sqlite), 0);
    EXPECT_EQ(createDatabase("ORV_x", sqlite), 0);
}

TEST(SqlErrors, TheLogShowsTheStatementsAsTheyRan)
{
    QTemporaryDir folder;
    qputenv("TEMP", folder.path().toUtf8());
    // Temporary folders are found through TEMP on Windows and TMPDIR on Unix, so both are set.
    qputenv("TMPDIR", folder.path().toUtf8());
    // Has to come before the statement runs, since the log is read back below. Nothing in this
    // test switches it off again.
    setSqlLogEnabled(true);
    const SqlConnection c = openSqliteConnection("orv_logged", folder.filePath("log.sqlite").toStdString());
    ASSERT_TRUE(c.isOpen());
    {
        // The queries live in a block of their own, so that they are gone before the connection is
        // removed at the end; Qt requires that no query is still using a connection when it is
        // removed.
        QSqlQuery make(c.database());
        ASSERT_TRUE(make.exec("CREATE TABLE db_annotations(idd INT, label TEXT, modifiedTime TEXT, modifiedBy TEXT)"));
        QSqlQuery update(c.database());
        // The table is empty, so the update matches no row. That still counts as success: the
        // result tells whether the statement ran, not whether it changed something.
        EXPECT_TRUE(
            runStatement(update, sqlUpdateAnnotationLabel, DialectSqlite, { QString("P-1"), QString("ann"), 3 }));
    }
    const std::string log = sqlLogFileName();
    ASSERT_FALSE(log.empty());
    QFile file(QString::fromStdString(log));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("UPDATE db_annotations SET label = 'P-1', modifiedTime = datetime('now'), modifiedBy = "
                              "'ann' WHERE idd = 3"))
        << text.constData();
    // getDate() belongs to the SQL Server form, the default of loggedStatement. Finding it would
    // mean that the log shows another text than the one SQLite was given.
    EXPECT_FALSE(text.contains("getDate()")) << text.constData();
    // Asked for by dialect, the text is that dialect's.
    EXPECT_NE(loggedStatement(sqlUpdateAnnotationLabel, { QString("a"), QString("b"), 1 }, QString(), DialectMySql)
                  .find("NOW()"),
        std::string::npos);
    removeSqlConnection(c.name());
}

TEST(SqlConnections, OldDriverNamesMapToQtSixAndTheirDialects)
{
    // Stored names with a version digit lose it. QMARIADB keeps its own driver name but shares the
    // MySQL dialect. An unknown or empty name passes through unchanged and has no dialect.
    const std::tuple<const char*, const char*, SqlDialect> cases[] = {
        {"QMYSQL3", "QMYSQL", DialectMySql},   {"QODBC3", "QODBC", DialectSqlServer},
        {"QOCI8", "QOCI", DialectOracle},      {"QSQLITE3", "QSQLITE", DialectSqlite},
        {"QMYSQL", "QMYSQL", DialectMySql},    {"QMARIADB", "QMARIADB", DialectMySql},
        {"QPSQL", "QPSQL", DialectNone},       {"", "", DialectNone},
    };
    for (const auto& [stored, qt, dialect] : cases) {
        EXPECT_EQ(qtDriverName(stored).toStdString(), qt);
        // The dialect is asked for with the stored name, so a caller need not translate it first.
        EXPECT_EQ(dialectOfDriver(stored), dialect) << stored;
    }
}

TEST(SqlConnections, AMissingDriverIsReportedAsSuch)
{
    SqlServerLogin login;
    login.driver = "QNOSUCHDRIVER";
    std::string error;
    EXPECT_TRUE(openSqlConnection("orv_missing", login, &error).isNull());
    EXPECT_NE(error.find("not available"), std::string::npos) << error;
    // A failed open must not leave its name registered with Qt.
    EXPECT_FALSE(QSqlDatabase::contains("orv_missing"));
}

TEST(SqlConnections, AFileConnectionIsSqliteAndAReplacedNameNeverDangles)
{
    QTemporaryDir folder;
    // 99 is no dialect, so finding DialectSqlite afterwards proves that the call has set the
    // value.
    SqlDialect dialect = 99;
    const SqlConnection first =
        openDatabaseConnection("orv_same", &dialect, folder.filePath("one.sqlite").toStdString());
    ASSERT_TRUE(first.isOpen());
    EXPECT_EQ(dialect, DialectSqlite);
    // Registering the name again replaces the connection: the old handle
    // finds the new one, never the destroyed one.
    const SqlConnection second =
        openDatabaseConnection("orv_same", &dialect, folder.filePath("two.sqlite").toStdString());
    ASSERT_TRUE(second.isOpen());
    // The handle looks its database up by name at each call. That is why first, opened on
    // one.sqlite, now reports two.sqlite.
    EXPECT_TRUE(first.database().databaseName().endsWith("two.sqlite"));
    removeSqlConnection(QStringLiteral("orv_same"));
    // With the name removed, the lookup finds nothing, and the handle answers as closed and
    // invalid instead of reaching a destroyed connection.
    EXPECT_FALSE(first.isOpen());
    EXPECT_FALSE(first.database().isValid());

    // A file that cannot be opened gives no connection at all.
    std::string error;
    // SQLite creates a missing file but not the folders above it, so this open has to fail.
    EXPECT_TRUE(openSqliteConnection("orv_bad", folder.filePath("no/such/folder/x.sqlite").toStdString(), &error)
                    .isNull());
    EXPECT_FALSE(error.empty());
    // No server prompt installed: like a cancelled dialog.
    EXPECT_TRUE(openDatabaseConnection("orv_server", &dialect, std::string()).isNull());
    // The variable still held DialectSqlite from the calls above, so a failed open has to reset it
    // too.
    EXPECT_EQ(dialect, DialectNone);
}

TEST(SqlConnections, AnInnerTransactionIsAPartOfTheOuterOne)
{
    QTemporaryDir folder;
    const SqlConnection c = openSqliteConnection("orv_tx", folder.filePath("tx.sqlite").toStdString());
    ASSERT_TRUE(c.isOpen());
    {
        QSqlQuery make(c.database());
        ASSERT_TRUE(make.exec("CREATE TABLE t(x INT)"));
    }
    // Gives -1 when the query fails, so a failure cannot pass for an empty table. The query ends
    // with the call and leaves no open statement behind.
    auto count = [&c] {
        QSqlQuery q(c.database());
        return q.exec("SELECT COUNT(*) FROM t") && q.next() ? q.value(0).toInt() : -1;
    };
    {
        SqlTransaction outer(c);
        {
            SqlTransaction inner(c);
            QSqlQuery insert(c.database());
            ASSERT_TRUE(insert.exec("INSERT INTO t VALUES(1)"));
            // The inner commit reports success although nothing is final yet: row 1 lasts only if
            // the outer transaction commits as well.
            EXPECT_TRUE(inner.commit());
        }
        // The outer one is dropped without commit: the inner work goes too.
    }
    EXPECT_EQ(count(), 0);
    {
        // An inner one dropped without commit takes back its own work only:
        // the outer one's stays and is committed.
        SqlTransaction outer(c);
        // Declared after the transaction and so destroyed before it, as locals go in reverse
        // order. No query is left over when the transaction ends.
        QSqlQuery before(c.database());
        ASSERT_TRUE(before.exec("INSERT INTO t VALUES(10)"));
        {
            SqlTransaction inner(c);
            // Makes sure that the inner transaction really began; otherwise row 11 would simply
            // belong to the outer one.
            ASSERT_TRUE(inner.begun());
            QSqlQuery insert(c.database());
            ASSERT_TRUE(insert.exec("INSERT INTO t VALUES(11)"));
        }
        QSqlQuery after(c.database());
        // Row 12 shows that the outer transaction is still open and usable after the inner one was
        // taken back.
        ASSERT_TRUE(after.exec("INSERT INTO t VALUES(12)"));
        EXPECT_TRUE(outer.commit());
    }
    {
        QSqlQuery kept(c.database());
        ASSERT_TRUE(kept.exec("SELECT x FROM t ORDER BY x"));
        std::vector<int> values;
        while (kept.next())
            values.push_back(kept.value(0).toInt());
        // 10 and 12 were written by the outer transaction; 11 went with the inner one.
        EXPECT_EQ(values, (std::vector<int> { 10, 12 }));
        // Empties the table, so that the single insert that follows makes the count exactly 1.
        ASSERT_TRUE(kept.exec("DELETE FROM t"));
    }
    {
        // A plain transaction on the same connection: the nested ones before it must have left it
        // able to begin and commit again.
        SqlTransaction once(c);
        QSqlQuery insert(c.database());
        ASSERT_TRUE(insert.exec("INSERT INTO t VALUES(2)"));
        EXPECT_TRUE(once.commit());
    }
    EXPECT_EQ(count(), 1);
    removeSqlConnection(c.name());
}

TEST(SqlConnections, ACommitWithoutABegunTransactionFails)
{
    // No connection at all.
    {
        // The braces are needed: with round brackets the line would declare a function named none
        // and create no transaction.
        SqlTransaction none { SqlConnection() };
        EXPECT_FALSE(none.commit());
    }
    // A connection that is closed cannot begin a transaction.
    QTemporaryDir folder;
    const SqlConnection c = openSqliteConnection("orv_tx_closed", folder.filePath("tx.sqlite").toStdString());
    ASSERT_TRUE(c.isOpen());
    // Closes the connection but leaves it registered. The object returned here shares the
    // connection with c, so c is closed too.
    c.database().close();
    {
        SqlTransaction closed(c);
        EXPECT_FALSE(closed.commit());
        // Asked a second time, the commit must still fail: the first failure may not leave a state
        // that looks like success.
        EXPECT_FALSE(closed.commit());
    }
    // A closed connection still holds its name, so it has to be removed like an open one.
    removeSqlConnection(c.name());
}

} // namespace
