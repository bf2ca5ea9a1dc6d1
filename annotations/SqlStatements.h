#pragma once
// Statement tables and the one way statements are run.
//
// A statement table holds the text of one statement in each dialect (MySQL,
// SQL Server, Oracle, SQLite). Values never become part of the text: each
// '?' is a bound value, given in the order of the placeholders. The only
// text filled in is "%1", and only with the fixed table and column names of
// this program.
//
// Every statement that runs is appended to the SQL log in its SQL Server
// form with the values shown in place (for reading only, never run), so the
// log reads alike whatever server the user works with.

#include "annotations/SqlConnection.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <string>

struct SqlStatementTable {
    const char* text[4];
    // The text of the dialect; null for a dialect the table has no text for.
    const char* operator[](SqlDialect dialect) const
    {
        return dialect >= DialectMySql && dialect <= DialectSqlite ? text[dialect] : nullptr;
    }
    // The dialect's text with "%1" replaced by name.
    QString textFor(SqlDialect dialect, const QString& name = QString()) const;
};

// Prepares the dialect's text on the connection, binds the values in order
// and runs it. True when the query is active; a dialect without a text is
// refused (false, no query run). With log, the statement as it ran (the
// dialect's text) goes to the SQL log whether it worked or not.
bool runStatement(QSqlQuery& query, const SqlStatementTable& table, SqlDialect dialect,
                  const QVariantList& values = {}, const QString& name = QString(), bool log = true);

// Runs a query prepared before (by runStatement or QSqlQuery::prepare) again
// with the values bound in order; true when it is active. Nothing is logged.
bool runPrepared(QSqlQuery& query, const QVariantList& values);

// The dialect's form of a statement (SQL Server's unless told) with its
// values written in, as the log shows it.
std::string loggedStatement(const SqlStatementTable& table, const QVariantList& values, const QString& name = QString(),
    SqlDialect dialect = DialectSqlServer);

// ---- the SQL log ----
// Appends the text and a line end to the user's SQL log ("sqlORV.log" in the
// user's private temporary folder), while logging is on (from start-up). A
// log that cannot be opened is skipped.
// Without flush the line may wait in the file's buffer until the next
// flushSqlLog or flushed line: for runs of many statements.
void appendSqlLog(const std::string& text, bool flush = true);
void flushSqlLog();
void setSqlLogEnabled(bool enabled);
bool sqlLogEnabled();
// Where the log is written; empty when there is no safe place for it.
std::string sqlLogFileName();
