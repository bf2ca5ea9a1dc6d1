#pragma once
// SQL error mapping and database naming, shared by the annotation and model
// databases. Status codes index statusMessageTable: 0 success, 25 database
// already exists, 27 other database error, 28 access denied, 30 unknown
// database, 32 unknown column, 34 unknown table, 35 table already exists, 37
// column already exists.

#include "annotations/SqlConnection.h"

#include <QSqlError>
#include <QSqlQuery>

#include <string>

// The characters a database name may hold.
extern const char* const dbNameAllowedChars;

// The status of a failed query, decoded in the dialect of the connection the
// query ran on: SQLite errors by their text, the servers' by their number.
// Prints the error number and text on standard output, and keeps them as
// the last failure (lastSqlFailure).
int sqlErrorToStatus(const QSqlQuery& query, SqlDialect dialect);
int sqlErrorToStatus(const QSqlError& error, SqlDialect dialect);

// The cause of the last failure of a database operation, as the server (or
// the program, where nothing reached a server) gave it: the status it
// became, the server's number (-1 for none) and its words.
enum class SqlReach;
struct SqlFailure {
    int status = 0;
    int number = -1;
    std::string text;
    // What the failure says of the database's reach (sqlReachOf): a write
    // the database could not take now is kept for later, one it refused is
    // not.
    SqlReach reach {};
};
const SqlFailure& lastSqlFailure();
// A failure that no server's error tells of (no open connection, a name
// refused before anything ran), or a reach found out by a probe: its
// status, cause in words and reach.
void noteSqlFailure(int status, const std::string& cause, SqlReach reach);
inline void noteSqlFailure(int status, const std::string& cause) { noteSqlFailure(status, cause, SqlReach {}); }
// A status in words for the user: the status's text with the server's
// cause where the last failure gave that status. "Other database error"
// says nothing a user can act on: the cause stands in its place, e.g. "Data
// too long for column 'label' at row 1 (error 1406)".
std::string sqlStatusText(int status);

// Selects (useDatabase) or creates and selects (createDatabase) a database on
// a server connection. Nothing runs for SQLite, whose file is its database.
// A name with characters outside dbNameAllowedChars is refused without
// running anything: 30 for useDatabase, 27 for createDatabase.
int useDatabase(const std::string& name, const SqlConnection& connection);
int createDatabase(const std::string& name, const SqlConnection& connection);

// "ORV_" and the base name of a file or model name, stripped of every
// character a database name may not hold.
std::string makeDatabaseName(const std::string& name);
// Removes every character outside dbNameAllowedChars; true when one went.
bool stripInvalidNameChars(std::string& name);
// Not empty and only characters of dbNameAllowedChars.
bool isValidDatabaseName(const std::string& name);

// What a failed statement or connection says of the database's reach: its
// server does not answer (or an SQLite file cannot be opened), the
// connection to it was lost, the server refused the login, the database
// answered but cannot take a write now (a read-only file or server, a full
// disk, tables another program keeps locked), or the database answered with
// an error of its own.
enum class SqlReach { Answered, NoServer, ConnectionLost, LoginRefused, NotWritable };
// Whether a failure of that reach is one to wait out: the write is kept and
// made again once the database takes it.
inline bool sqlReachIsPassing(SqlReach reach) { return reach != SqlReach::Answered; }
SqlReach sqlReachOf(const QSqlError& error, SqlDialect dialect);
// The cause in words for the user, naming the server and its port (or the
// data source, or the file) of the connection, e.g. 'the database server
// "db1" (port 3307) does not answer'; for an error of the database's own,
// its words.
std::string sqlReachText(SqlReach reach, const QSqlError& error, const SqlConnection& connection);
// The same from the error's words (a failure kept as lastSqlFailure).
std::string sqlReachText(SqlReach reach, const std::string& words, const SqlConnection& connection);
// The status of a transaction that could not be begun or would not commit,
// from what the connection said (27 when it said nothing).
int sqlTransactionStatus(const SqlTransaction& transaction, const SqlConnection& connection);
// Whether the connection's database answers a probe. A connection that was
// lost, or whose server did not answer, is made once more with what it was
// made with; reconnected then says so (a server's selected database has to
// be selected again). False, with why in words (sqlReachText), when it
// still does not answer or answers the probe with an error of its own.
bool reachSqlConnection(const SqlConnection& connection, std::string* why, bool* reconnected = nullptr);
// Whether the server of a connection answers a new connection of the same
// login within seconds: a server whose machine hangs takes connections and
// answers nothing, and a statement on it waits without end. For what must
// come whatever the server does (the question before a model's changes are
// given up); true without a server to wait for (SQLite) or where no wait
// can be bounded (SQL Server, Oracle). False with why in words
// (sqlReachText).
bool sqlServerAnswersWithin(const SqlConnection& connection, int seconds, std::string* why);
// Where a connection leads, in words: 'the database server "db1" (port
// 3307)', 'the data source "Plant"', 'the database file /x/ORV_a.sqlite'.
std::string sqlConnectionPlace(const SqlConnection& connection);
