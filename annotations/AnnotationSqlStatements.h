#pragma once
// The statements of the annotation database, one text per dialect (MySQL,
// SQL Server, Oracle, SQLite; see SqlStatements.h for how they run).
//
// Every value is a bound '?'. The statements that read an annotation's id
// name its column as "%1": "annotationUid", or "NULL" in a database whose
// table has no such column (made before ids were kept, and not to be
// altered by this login). The key column of db_annotations is "id" in
// MySQL databases and "idd" in the others, as the creation statements make
// them. Oracle inserts hand the new key back through a trailing
// "RETURNING idd INTO ?", so sqlLastInsertId has no Oracle text.

#include "annotations/SqlStatements.h"

// ---- rows ----
extern const SqlStatementTable sqlSelectAnnotationIds;
extern const SqlStatementTable sqlInsertAnnotation;
extern const SqlStatementTable sqlLastInsertId;
extern const SqlStatementTable sqlInsertAnnotationScan;
extern const SqlStatementTable sqlSelectAnnotation;
extern const SqlStatementTable sqlSelectAnnotationScans;
// The maker (createdBy), the time it was made (as its text) and the id of
// the row of a key.
extern const SqlStatementTable sqlSelectAnnotationMaker;
// Gives a row (by its key) its annotation's id; the key of the row of an id.
extern const SqlStatementTable sqlSetAnnotationUid;
extern const SqlStatementTable sqlSelectAnnotationIdOfUid;
// The label and id of the row of a key.
extern const SqlStatementTable sqlSelectAnnotationLabel;
extern const SqlStatementTable sqlSelectAnnotationId;
extern const SqlStatementTable sqlDeleteAnnotationScans;
extern const SqlStatementTable sqlDeleteAnnotation;
extern const SqlStatementTable sqlDeleteAnnotationScan;
extern const SqlStatementTable sqlUpdateAnnotationLabel;
extern const SqlStatementTable sqlUpdateScanVerified;
extern const SqlStatementTable sqlUpdateTextPositions;
extern const SqlStatementTable sqlUpdateScanText;
extern const SqlStatementTable sqlInsertFont;
extern const SqlStatementTable sqlSelectFontId;
extern const SqlStatementTable sqlSelectFont;
// %1: "db_annotations" or "db_annotation_scans".
extern const SqlStatementTable sqlSelectAllFrom;
// The columns of such a table, and no row.
extern const SqlStatementTable sqlSelectNoRowsFrom;
// %1: "scan1" or "scan2".
extern const SqlStatementTable sqlUpdateAnnotationColumn;
extern const SqlStatementTable sqlRenameScanRows;
extern const SqlStatementTable sqlProbeTextColumns;
// A whole store at once: the key and the columns of sqlSelectAnnotation;
// annotationId and the columns of sqlSelectAnnotationScans; every font.
extern const SqlStatementTable sqlSelectAllAnnotations;
extern const SqlStatementTable sqlSelectAllAnnotationScans;
extern const SqlStatementTable sqlSelectAllFonts;
// The key, label, category, maker, creation time, points and id of the
// rows of one kind that take a label and category, were made by one maker
// at one time, or have an id.
extern const SqlStatementTable sqlSelectSameAnnotations;
// The writers' lock of a database's annotations: MySQL takes a named lock
// of the session (name and seconds to wait bound; 1 taken), released by
// sqlUnlockAnnotationWriters; SQL Server and Oracle hold the table within
// the running transaction; SQLite has no text (its writer's transaction
// is the lock).
extern const SqlStatementTable sqlLockAnnotationWriters;
extern const SqlStatementTable sqlUnlockAnnotationWriters;
// MySQL: the session holding the writers' lock of a name, when it has been
// idle at least the seconds bound.
extern const SqlStatementTable sqlSelectStuckWritersHolder;
// MySQL: the session's statements wait for another client's lock of tables
// or rows at most the seconds bound (twice: tables, rows).
extern const SqlStatementTable sqlBoundLockWaits;

// The rows and the sum of the rows' hashes of each table (first column 0
// for db_annotations, 1 for db_annotation_scans), and the same of the rows of
// one annotation's key: MySQL only, whose server hashes every column the
// tables are made with (annotationTableColumns, scanTableColumns).
extern const SqlStatementTable sqlSelectTableSums;
extern const SqlStatementTable sqlSelectAnnotationRowSums;
extern const SqlStatementTable sqlSelectScanRowSums;
// Every column of the db_annotations row of a key, and of the
// db_annotation_scans rows of an annotation's key.
extern const SqlStatementTable sqlSelectAnnotationRow;
extern const SqlStatementTable sqlSelectScanRowsOf;

// ---- schema ----
// %1: a database name of dbNameAllowedChars only.
extern const SqlStatementTable sqlCreateDatabase;
extern const SqlStatementTable sqlUseDatabase;
extern const SqlStatementTable sqlDropDatabase;
extern const SqlStatementTable sqlCreateAnnotationsTable;
extern const SqlStatementTable sqlCreateAnnotationScansTable;
extern const SqlStatementTable sqlCreateFontsTable;
extern const SqlStatementTable sqlInsertDefaultFont;
