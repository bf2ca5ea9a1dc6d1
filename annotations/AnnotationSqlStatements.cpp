#include "annotations/AnnotationSqlStatements.h"

// Column lists shared by the dialects' texts.
#define ORV_INSERT_COLUMNS                                                                                             \
    "createdDate, createdBy, modifiedBy, annotationType, label, category, scan1, scan1x, scan1y, scan1TextX, "         \
    "scan1TextY, scan1TextFontId, scan1TextColour, point1x, point1y, point1z, scan2, scan2x, scan2y, scan2TextX, "     \
    "scan2TextY, scan2TextFontId, scan2TextColour, point2x, point2y, point2z"
#define ORV_INSERT_VALUES "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
// The time an annotation was made is read as the text of its fields
// (createdDate as text, where the driver would make a time of this
// machine's zone of it: an hour that zone skips, when its clocks go
// forward, would be no time at all). Oracle's rows are read as they are.
#define ORV_MADE_TEXT_MYSQL "CAST(createdDate AS CHAR(19))"
#define ORV_MADE_TEXT_SQLSERVER "CONVERT(varchar(19), createdDate, 120)"
#define ORV_SELECT_COLUMNS(made)                                                                                       \
    "annotationType, label, category, scan1, scan1x, scan1y, scan1TextX, scan1TextY, scan1TextFontId, "                \
    "scan1TextColour, point1x, point1y, point1z, scan2, scan2x, scan2y, scan2TextX, scan2TextY, scan2TextFontId, "     \
    "scan2TextColour, point2x, point2y, point2z, createdBy, " made ", %1"
#define ORV_TEXT_POSITIONS                                                                                             \
    "UPDATE db_annotations SET scan1TextX = ?, scan1TextY = ?, scan1TextFontId = ?, scan1TextColour = ?, "             \
    "scan2TextX = ?, scan2TextY = ?, scan2TextFontId = ?, scan2TextColour = ? WHERE "

// All four dialects alike.
#define ORV_SAME(text)                                                                                                 \
    {                                                                                                                  \
        text, text, text, text                                                                                         \
    }

const SqlStatementTable sqlSelectAnnotationIds = {{"SELECT id FROM db_annotations", "SELECT idd FROM db_annotations",
                                                   "SELECT idd FROM db_annotations", "SELECT idd FROM db_annotations"}};

// The creation time is the time the annotation was made, which with its
// maker (createdBy) tells it from every other: an annotation written after
// the database was away for a while keeps the time it was made.
const SqlStatementTable sqlInsertAnnotation = {{
    "INSERT INTO db_annotations (" ORV_INSERT_COLUMNS ") VALUES(?, " ORV_INSERT_VALUES ")",
    "INSERT INTO db_annotations (" ORV_INSERT_COLUMNS ") VALUES(?, " ORV_INSERT_VALUES ")",
    "INSERT INTO db_annotations (" ORV_INSERT_COLUMNS ") VALUES(?, " ORV_INSERT_VALUES ") RETURNING idd INTO ?",
    "INSERT INTO db_annotations (" ORV_INSERT_COLUMNS ") VALUES(?, " ORV_INSERT_VALUES ")",
}};

// The rows that are this annotation or take its label: of its kind, of its
// label and category, made by its maker at its time, or of its id.
#define ORV_SAME_COLUMNS(made)                                                                                         \
    " label, category, createdBy, " made ", point1x, point1y, point1z, point2x, point2y, point2z, %1 FROM "           \
    "db_annotations WHERE annotationType = ? AND ((label = ? AND category = ?) OR (createdBy = ? AND createdDate = "   \
    "?) OR %1 = ?)"
const SqlStatementTable sqlSelectSameAnnotations = {{
    "SELECT id," ORV_SAME_COLUMNS(ORV_MADE_TEXT_MYSQL),
    "SELECT idd," ORV_SAME_COLUMNS(ORV_MADE_TEXT_SQLSERVER),
    "SELECT idd," ORV_SAME_COLUMNS("createdDate"),
    "SELECT idd," ORV_SAME_COLUMNS("createdDate"),
}};
#undef ORV_SAME_COLUMNS

// One writer of a database's annotations at a time, between programs: a
// lock of the server's held by the session (MySQL; its name and the seconds
// to wait are bound values), or the table held for the transaction (SQL
// Server, Oracle). SQLite's writer's transaction is its lock.
const SqlStatementTable sqlLockAnnotationWriters = {{
    "SELECT GET_LOCK(?, ?)",
    "SELECT COUNT(*) FROM db_annotations WITH (TABLOCKX, HOLDLOCK)",
    "LOCK TABLE db_annotations IN EXCLUSIVE MODE",
    nullptr,
}};
const SqlStatementTable sqlUnlockAnnotationWriters = {{"SELECT RELEASE_LOCK(?)", nullptr, nullptr, nullptr}};
// The session that holds the writers' lock (MySQL) while it has been idle
// ("Sleep") at least the seconds bound: a program stopped, or a connection gone
// silent, holding it.
const SqlStatementTable sqlSelectStuckWritersHolder = { { "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = "
                                                          "IS_USED_LOCK(?) AND COMMAND = ? AND TIME >= ?",
    nullptr, nullptr, nullptr } };

// The longest wait of the session's statements for another client's lock
// (seconds, for the tables and for rows). SQLite's driver bounds its own
// wait for a locked file.
const SqlStatementTable sqlBoundLockWaits
    = { { "SET SESSION lock_wait_timeout = ?, innodb_lock_wait_timeout = ?", nullptr, nullptr, nullptr } };

// The annotation store's Oracle inserts hand their key back themselves
// (RETURNING idd INTO); the model database asks with the MySQL text.
const SqlStatementTable sqlLastInsertId = {
    {"SELECT LAST_INSERT_ID()", "SELECT @@IDENTITY", "SELECT LAST_INSERT_ID()", "SELECT last_insert_rowid()"}};

const SqlStatementTable sqlInsertAnnotationScan = {
    ORV_SAME("INSERT INTO db_annotation_scans (annotationId, scanName, verified, textx, texty, textFontId, "
             "textFontColour) VALUES(?, ?, ?, ?, ?, ?, ?)")};

const SqlStatementTable sqlSelectAnnotation = {{
    "SELECT " ORV_SELECT_COLUMNS(ORV_MADE_TEXT_MYSQL) " FROM db_annotations WHERE id = ?",
    "SELECT " ORV_SELECT_COLUMNS(ORV_MADE_TEXT_SQLSERVER) " FROM db_annotations WHERE idd = ?",
    "SELECT " ORV_SELECT_COLUMNS("createdDate") " FROM db_annotations WHERE idd = ?",
    "SELECT " ORV_SELECT_COLUMNS("createdDate") " FROM db_annotations WHERE idd = ?",
}};

// Who made the row of a key and when: what tells whether the row is still
// the annotation's own.
const SqlStatementTable sqlSelectAnnotationMaker = {{
    "SELECT createdBy, " ORV_MADE_TEXT_MYSQL ", %1 FROM db_annotations WHERE id = ?",
    "SELECT createdBy, " ORV_MADE_TEXT_SQLSERVER ", %1 FROM db_annotations WHERE idd = ?",
    "SELECT createdBy, createdDate, %1 FROM db_annotations WHERE idd = ?",
    "SELECT createdBy, createdDate, %1 FROM db_annotations WHERE idd = ?",
}};

// The id of a new row, given in the same transaction as its insert.
const SqlStatementTable sqlSetAnnotationUid = {{
    "UPDATE db_annotations SET annotationUid = ? WHERE id = ?",
    "UPDATE db_annotations SET annotationUid = ? WHERE idd = ?",
    "UPDATE db_annotations SET annotationUid = ? WHERE idd = ?",
    "UPDATE db_annotations SET annotationUid = ? WHERE idd = ?",
}};

// The label and id (%1) of the row of a key.
const SqlStatementTable sqlSelectAnnotationLabel = {{
    "SELECT label, %1 FROM db_annotations WHERE id = ?",
    "SELECT label, %1 FROM db_annotations WHERE idd = ?",
    "SELECT label, %1 FROM db_annotations WHERE idd = ?",
    "SELECT label, %1 FROM db_annotations WHERE idd = ?",
}};

// The key of the row of an id.
const SqlStatementTable sqlSelectAnnotationIdOfUid = {{
    "SELECT id FROM db_annotations WHERE annotationUid = ?",
    "SELECT idd FROM db_annotations WHERE annotationUid = ?",
    "SELECT idd FROM db_annotations WHERE annotationUid = ?",
    "SELECT idd FROM db_annotations WHERE annotationUid = ?",
}};

const SqlStatementTable sqlSelectAnnotationScans = {ORV_SAME(
    "SELECT scanName, verified, textx, texty, textFontId, textFontColour FROM db_annotation_scans WHERE annotationId = ?")};

const SqlStatementTable sqlSelectAnnotationId = {{
    "SELECT id FROM db_annotations WHERE annotationType = ? AND label = ? AND category = ?",
    "SELECT idd FROM db_annotations WHERE annotationType = ? AND label = ? AND category = ?",
    "SELECT idd FROM db_annotations WHERE annotationType = ? AND label = ? AND category = ?",
    "SELECT idd FROM db_annotations WHERE annotationType = ? AND label = ? AND category = ?",
}};

const SqlStatementTable sqlDeleteAnnotationScans = {ORV_SAME("DELETE FROM db_annotation_scans WHERE annotationId = ?")};

const SqlStatementTable sqlDeleteAnnotation = {{"DELETE FROM db_annotations WHERE id = ?",
                                                "DELETE FROM db_annotations WHERE idd = ?",
                                                "DELETE FROM db_annotations WHERE idd = ?",
                                                "DELETE FROM db_annotations WHERE idd = ?"}};

const SqlStatementTable sqlDeleteAnnotationScan = {
    ORV_SAME("DELETE FROM db_annotation_scans WHERE annotationId = ? AND scanName = ?")};

const SqlStatementTable sqlUpdateAnnotationLabel = {{
    "UPDATE db_annotations SET label = ?, modifiedTime = NOW(), modifiedBy = ? WHERE id = ?",
    "UPDATE db_annotations SET label = ?, modifiedTime = getDate(), modifiedBy = ? WHERE idd = ?",
    "UPDATE db_annotations SET label = ?, modifiedTime = SYSDATE, modifiedBy = ? WHERE idd = ?",
    "UPDATE db_annotations SET label = ?, modifiedTime = datetime('now'), modifiedBy = ? WHERE idd = ?",
}};

const SqlStatementTable sqlUpdateScanVerified = {
    ORV_SAME("UPDATE db_annotation_scans SET verified = ? WHERE annotationId = ? AND scanName = ?")};

const SqlStatementTable sqlUpdateTextPositions = {{
    ORV_TEXT_POSITIONS "id = ?",
    ORV_TEXT_POSITIONS "idd = ?",
    ORV_TEXT_POSITIONS "idd = ?",
    ORV_TEXT_POSITIONS "idd = ?",
}};

const SqlStatementTable sqlUpdateScanText = {
    ORV_SAME("UPDATE db_annotation_scans SET textx = ?, texty = ?, textFontId = ?, textFontColour = ? WHERE "
             "annotationId = ? AND scanName = ?")};

// SIZE is a reserved word in Oracle: its column is named in quotes there.
const SqlStatementTable sqlInsertFont = {{
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, ?, ?, ?)",
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, ?, ?, ?)",
    "INSERT INTO db_fonts (name, \"SIZE\", weight, italic) VALUES(?, ?, ?, ?) RETURNING idd INTO ?",
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, ?, ?, ?)",
}};

const SqlStatementTable sqlSelectFontId = {{
    "SELECT idd FROM db_fonts WHERE name = ? AND size = ? AND weight = ? AND italic = ?",
    "SELECT idd FROM db_fonts WHERE name = ? AND size = ? AND weight = ? AND italic = ?",
    "SELECT idd FROM db_fonts WHERE name = ? AND \"SIZE\" = ? AND weight = ? AND italic = ?",
    "SELECT idd FROM db_fonts WHERE name = ? AND size = ? AND weight = ? AND italic = ?",
}};

const SqlStatementTable sqlSelectFont = {{
    "SELECT name, size, weight, italic FROM db_fonts WHERE idd = ?",
    "SELECT name, size, weight, italic FROM db_fonts WHERE idd = ?",
    "SELECT name, \"SIZE\", weight, italic FROM db_fonts WHERE idd = ?",
    "SELECT name, size, weight, italic FROM db_fonts WHERE idd = ?",
}};

const SqlStatementTable sqlSelectAllFrom = {ORV_SAME("SELECT * FROM %1")};
const SqlStatementTable sqlSelectNoRowsFrom = { ORV_SAME("SELECT * FROM %1 WHERE 1 = 0") };

const SqlStatementTable sqlUpdateAnnotationColumn = {{
    "UPDATE db_annotations SET %1 = ? WHERE id = ?",
    "UPDATE db_annotations SET %1 = ? WHERE idd = ?",
    "UPDATE db_annotations SET %1 = ? WHERE idd = ?",
    "UPDATE db_annotations SET %1 = ? WHERE idd = ?",
}};

const SqlStatementTable sqlRenameScanRows = {
    ORV_SAME("UPDATE db_annotation_scans SET scanName = ? WHERE annotationId = ? AND scanName = ?")};

const SqlStatementTable sqlProbeTextColumns = {ORV_SAME("SELECT scan1TextX FROM db_annotations")};

const SqlStatementTable sqlSelectAllAnnotations = {{
    "SELECT id, " ORV_SELECT_COLUMNS(ORV_MADE_TEXT_MYSQL) " FROM db_annotations",
    "SELECT idd, " ORV_SELECT_COLUMNS(ORV_MADE_TEXT_SQLSERVER) " FROM db_annotations",
    "SELECT idd, " ORV_SELECT_COLUMNS("createdDate") " FROM db_annotations",
    "SELECT idd, " ORV_SELECT_COLUMNS("createdDate") " FROM db_annotations",
}};

const SqlStatementTable sqlSelectAllAnnotationScans = {ORV_SAME(
    "SELECT annotationId, scanName, verified, textx, texty, textFontId, textFontColour FROM db_annotation_scans")};

const SqlStatementTable sqlSelectAllFonts = {{
    "SELECT idd, name, size, weight, italic FROM db_fonts",
    "SELECT idd, name, size, weight, italic FROM db_fonts",
    "SELECT idd, name, \"SIZE\", weight, italic FROM db_fonts",
    "SELECT idd, name, size, weight, italic FROM db_fonts",
}};

// What the annotation store keeps of its two tables to see another client's
// change without reading them whole (AnnotationTableSums): per table its
// rows and the sum of a 64-bit hash of each row, modulo 2^64. A MySQL server
// works them out itself, over every column of a row, each quoted so that no
// two rows run together into one text; the first column is which table.
// Other servers' rows are read and hashed by the program
// (sqlSelectAnnotationRow, sqlSelectScanRowsOf).
#define ORV_ANNOTATION_ROW_MYSQL                                                                                       \
    "QUOTE(id), QUOTE(createdDate), QUOTE(modifiedTime), QUOTE(createdBy), QUOTE(modifiedBy), "                       \
    "QUOTE(annotationType), QUOTE(label), QUOTE(category), QUOTE(scan1), QUOTE(scan1x), QUOTE(scan1y), "              \
    "QUOTE(point1x), QUOTE(point1y), QUOTE(point1z), QUOTE(scan2), QUOTE(scan2x), QUOTE(scan2y), QUOTE(point2x), "    \
    "QUOTE(point2y), QUOTE(point2z), QUOTE(scan1TextX), QUOTE(scan1TextY), QUOTE(scan1TextFontId), "                  \
    "QUOTE(scan1TextColour), QUOTE(scan2TextX), QUOTE(scan2TextY), QUOTE(scan2TextFontId), QUOTE(scan2TextColour), " \
    "QUOTE(annotationUid)"
#define ORV_SCAN_ROW_MYSQL                                                                                             \
    "QUOTE(id), QUOTE(annotationId), QUOTE(scanName), QUOTE(verified), QUOTE(textx), QUOTE(texty), "                 \
    "QUOTE(textFontId), QUOTE(textFontColour)"
#define ORV_ROW_SUMS(row)                                                                                              \
    "COUNT(*), CAST(COALESCE(SUM(CAST(CONV(LEFT(MD5(CONCAT_WS(',', " row ")), 16), 16, 10) AS UNSIGNED)), 0) "       \
    "% 18446744073709551616 AS UNSIGNED)"
const SqlStatementTable sqlSelectTableSums = { { "SELECT 0, " ORV_ROW_SUMS(ORV_ANNOTATION_ROW_MYSQL)
    " FROM db_annotations UNION ALL SELECT 1, " ORV_ROW_SUMS(ORV_SCAN_ROW_MYSQL) " FROM db_annotation_scans",
    nullptr, nullptr, nullptr } };
const SqlStatementTable sqlSelectAnnotationRowSums
    = { { "SELECT " ORV_ROW_SUMS(ORV_ANNOTATION_ROW_MYSQL) " FROM db_annotations WHERE id = ?", nullptr, nullptr,
        nullptr } };
const SqlStatementTable sqlSelectScanRowSums
    = { { "SELECT " ORV_ROW_SUMS(ORV_SCAN_ROW_MYSQL) " FROM db_annotation_scans WHERE annotationId = ?", nullptr,
        nullptr, nullptr } };
#undef ORV_ROW_SUMS
#undef ORV_SCAN_ROW_MYSQL
#undef ORV_ANNOTATION_ROW_MYSQL
const SqlStatementTable sqlSelectAnnotationRow = { {
    "SELECT * FROM db_annotations WHERE id = ?",
    "SELECT * FROM db_annotations WHERE idd = ?",
    "SELECT * FROM db_annotations WHERE idd = ?",
    "SELECT * FROM db_annotations WHERE idd = ?",
} };
const SqlStatementTable sqlSelectScanRowsOf = { ORV_SAME(
    "SELECT * FROM db_annotation_scans WHERE annotationId = ?") };

// An SQLite file is its own database: neither statement has an SQLite text.
// Oracle keeps each database as a schema of its own user.
const SqlStatementTable sqlCreateDatabase = {
    {"CREATE DATABASE %1 CHARACTER SET utf8mb4", "CREATE DATABASE %1", "CREATE USER %1 IDENTIFIED EXTERNALLY", nullptr}};

const SqlStatementTable sqlUseDatabase = {
    {"USE %1", "USE %1", "ALTER SESSION SET CURRENT_SCHEMA = %1", nullptr}};

// A database this program made a moment ago for a model whose opening was
// then given up, while it holds nothing; SQLite's file is removed instead.
const SqlStatementTable sqlDropDatabase
    = { { "DROP DATABASE %1", "DROP DATABASE %1", "DROP USER %1 CASCADE", nullptr } };

// The text columns hold every character whatever the database's own
// character set: utf8mb4 tables in MySQL, national character types in SQL
// Server and Oracle. SQLite keeps its texts in UTF-8.
const SqlStatementTable sqlCreateAnnotationsTable = {{
    "CREATE table db_annotations(\t\tid INT UNSIGNED NOT NULL AUTO_INCREMENT,\t\tcreatedDate DATETIME NOT "
    "NULL,\t\tmodifiedTime DATETIME,\t\tcreatedBy varchar(255) NOT NULL,\t\tmodifiedBy varchar(255) NOT "
    "NULL,\t\tannotationType INT NOT NULL,\t\tlabel varchar(255) NOT NULL,\t\tcategory varchar(255) NOT "
    "NULL,\t\tscan1 varchar(255) NOT NULL,\t\tscan1x INT,\t\tscan1y INT,\t\tpoint1x DOUBLE,\t\tpoint1y "
    "DOUBLE,\t\tpoint1z DOUBLE,\t\tscan2 varchar(255) NOT NULL,\t\tscan2x INT,\t\tscan2y INT,\t\tpoint2x "
    "DOUBLE,\t\tpoint2y DOUBLE,\t\tpoint2z DOUBLE,\t\tprimary key(id) ) DEFAULT CHARACTER SET utf8mb4",

    "CREATE table db_annotations(idd INT IDENTITY(1,1) primary key CLUSTERED,createdDate DATETIME NOT "
    "NULL,modifiedTime DATETIME,createdBy nvarchar(255) NOT NULL,modifiedBy nvarchar(255),annotationType INT NOT "
    "NULL,label nvarchar(255) NOT NULL,category nvarchar(255) NOT NULL,scan1 nvarchar(255) NOT NULL,scan1x INT,"
    "scan1y INT,point1x FLOAT,point1y FLOAT,point1z FLOAT,scan2 nvarchar(255) NOT NULL,scan2x INT,scan2y INT,"
    "point2x FLOAT,point2y FLOAT,point2z FLOAT)",

    // Oracle stores an empty string as NULL: the texts that may be empty
    // (scan names of tie-ins, the modifier of a row never renamed) allow it.
    "CREATE TABLE db_annotations(idd NUMBER(10) GENERATED BY DEFAULT ON NULL AS IDENTITY PRIMARY KEY, "
    "createdDate DATE NOT NULL, modifiedTime DATE, createdBy NVARCHAR2(255) NOT NULL, modifiedBy NVARCHAR2(255), "
    "annotationType NUMBER(10) NOT NULL, label NVARCHAR2(255) NOT NULL, category NVARCHAR2(255), "
    "scan1 NVARCHAR2(255), scan1x NUMBER(10), scan1y NUMBER(10), point1x BINARY_DOUBLE, point1y BINARY_DOUBLE, "
    "point1z BINARY_DOUBLE, scan2 NVARCHAR2(255), scan2x NUMBER(10), scan2y NUMBER(10), point2x BINARY_DOUBLE, "
    "point2y BINARY_DOUBLE, point2z BINARY_DOUBLE)",

    "CREATE table db_annotations(\t\tidd INTEGER PRIMARY KEY AUTOINCREMENT,\t\tcreatedDate DATETIME NOT "
    "NULL,\t\tmodifiedTime DATETIME,\t\tcreatedBy varchar(255) NOT NULL,\t\tmodifiedBy varchar(255) NOT "
    "NULL,\t\tannotationType INT NOT NULL,\t\tlabel varchar(255) NOT NULL,\t\tcategory varchar(255) NOT "
    "NULL,\t\tscan1 varchar(255) NOT NULL,\t\tscan1x INT,\t\tscan1y INT,\t\tpoint1x DOUBLE,\t\tpoint1y "
    "DOUBLE,\t\tpoint1z DOUBLE,\t\tscan2 varchar(255) NOT NULL,\t\tscan2x INT,\t\tscan2y INT,\t\tpoint2x "
    "DOUBLE,\t\tpoint2y DOUBLE,\t\tpoint2z DOUBLE\t\t )",
}};

const SqlStatementTable sqlCreateAnnotationScansTable = {{
    "CREATE table db_annotation_scans(id INT UNSIGNED NOT NULL AUTO_INCREMENT, annotationId INT UNSIGNED NOT NULL, "
    "scanName varchar(255) NOT NULL, verified boolean, primary key(id) ) DEFAULT CHARACTER SET utf8mb4",
    "CREATE table db_annotation_scans(idd INT IDENTITY(1,1) primary key CLUSTERED, annotationId INT  NOT NULL, "
    "scanName nvarchar(255) NOT NULL, verified bit )",
    "CREATE TABLE db_annotation_scans(idd NUMBER(10) GENERATED BY DEFAULT ON NULL AS IDENTITY PRIMARY KEY, "
    "annotationId NUMBER(10) NOT NULL, scanName NVARCHAR2(255) NOT NULL, verified NUMBER(1))",
    "CREATE table db_annotation_scans(idd INTEGER PRIMARY KEY AUTOINCREMENT , annotationId INT UNSIGNED NOT NULL, "
    "scanName varchar(255) NOT NULL, verified boolean )",
}};

const SqlStatementTable sqlCreateFontsTable = {{
    "CREATE table db_fonts(idd INT UNSIGNED NOT NULL AUTO_INCREMENT, name varchar(255) NOT NULL, size INT NOT NULL, "
    "weight INT NOT NULL, italic INT NOT NULL, primary key(idd) ) DEFAULT CHARACTER SET utf8mb4",
    "CREATE table db_fonts(idd INT IDENTITY(1,1) primary key CLUSTERED, name nvarchar(255) NOT NULL, size INT NOT "
    "NULL, weight INT NOT NULL, italic INT NOT NULL )",
    "CREATE TABLE db_fonts(idd NUMBER(10) GENERATED BY DEFAULT ON NULL AS IDENTITY PRIMARY KEY, name NVARCHAR2(255) "
    "NOT NULL, \"SIZE\" NUMBER(10) NOT NULL, weight NUMBER(10) NOT NULL, italic NUMBER(10) NOT NULL)",
    "CREATE table db_fonts(idd INTEGER PRIMARY KEY AUTOINCREMENT, name varchar(255) NOT NULL, size INT NOT NULL, "
    "weight INT NOT NULL, italic INT NOT NULL )",
}};

const SqlStatementTable sqlInsertDefaultFont = {{
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, 10, 50, 0)",
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, 10, 50, 0)",
    "INSERT INTO db_fonts (name, \"SIZE\", weight, italic) VALUES(?, 10, 50, 0)",
    "INSERT INTO db_fonts (name, size, weight, italic) VALUES(?, 10, 50, 0)",
}};
