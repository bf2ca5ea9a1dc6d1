#pragma once
// The annotation database: creating it and its tables, and the font rows
// that annotations share. The annotation rows themselves are written by
// AnnotationScan, the loading and change detection are AnnotationStore's.

#include "annotations/SqlConnection.h"

#include <QVariant>

#include <string>
#include <vector>

class AnnotationPlacement;
class AnnotationScanEntry;

// One db_fonts row.
struct AnnotationFont {
    std::string fontName;
    int fontSize = 10;
    int fontWeight = 50;
    bool fontItalic = false;
};

// The user name written as createdBy and modifiedBy: the login name, or
// "noUser" when the system gives none.
std::string annotationUserName();

// An annotation's made-time (annotationTimeText) as a value bound for the
// createdDate column: the text itself in SQLite, which keeps times as text
// of that form, a date and time for the servers' DATETIME columns.
QVariant annotationTimeValue(const std::string& madeAt, SqlDialect dialect);

// Asks for a server connection (the connection dialog) under the report
// file's name, then creates the database makeDatabaseName(name) with its
// tables. name goes in as the report file name and comes out as the
// database name. 0, 31 when the user cancelled, or a status.
int createAnnotationDatabase(std::string& name, SqlConnection* connection);
// Creates the missing tables, adds missing label columns and gives a new
// db_fonts its default row: 0 or a status (36 when exactly one of
// db_annotations and db_annotation_scans existed after all).
int createAnnotationTables(const SqlConnection& connection);
// Adds the listed columns that the table lacks: 0 or a status.
int addMissingColumns(const SqlConnection& connection, const std::string& table,
                      const std::vector<std::string>& names, const std::vector<std::string>& types);

// The key of the db_fonts row of the source's font, inserting a row for a
// new font: 7, 29 or a status.
int findOrInsertFont(const SqlConnection& connection, const AnnotationPlacement& source, int* fontId);
int findOrInsertFont(const SqlConnection& connection, const AnnotationScanEntry& source, int* fontId);
// Sets the target's font from row fontId: 7, 29 or a status.
int readFont(const SqlConnection& connection, AnnotationPlacement& target, int fontId);
int readFont(const SqlConnection& connection, AnnotationScanEntry& target, int fontId);

// SQLite's count of the commits of other connections that this connection
// has seen (its data_version): unchanged while no other connection, of this
// program or another, has committed. -1 on other servers or when it cannot
// be asked.
long long sqliteDataVersionOf(const SqlConnection& connection);
