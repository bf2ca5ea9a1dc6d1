#pragma once
// SQL connections of the annotation and model databases.
//
// Every connection lives in Qt's connection registry under a name; holders
// keep the name and the dialect, never a pointer into the registry, so a
// connection that is replaced by a new one of the same name, or removed, can
// never be used through a stale handle: the name then finds the new one or
// nothing.
//
// The dialect is the small int beside every connection that picks the text of
// each statement: 0 MySQL (also MariaDB), 1 SQL Server through ODBC, 2 Oracle,
// 3 SQLite, -1 none.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <string>

using SqlDialect = int;
constexpr SqlDialect DialectNone = -1;
constexpr SqlDialect DialectMySql = 0;
constexpr SqlDialect DialectSqlServer = 1;
constexpr SqlDialect DialectOracle = 2;
constexpr SqlDialect DialectSqlite = 3;

// The Qt driver for a driver name as options and older model files store it:
// "QMYSQL3", "QODBC3", "QOCI8" and "QSQLITE3" become "QMYSQL", "QODBC",
// "QOCI" and "QSQLITE"; any other name is returned as it stands.
QString qtDriverName(const std::string& storedName);
// The dialect of a driver name, old or new spelling ("QMARIADB" counts as
// MySQL); -1 for any other driver.
SqlDialect dialectOfDriver(const std::string& driverName);

class SqlConnection {
public:
    SqlConnection() = default;
    SqlConnection(const QString& name, SqlDialect dialect)
        : connectionName(name)
        , sqlDialect(dialect)
    {
    }

    const QString& name() const { return connectionName; }
    SqlDialect dialect() const { return sqlDialect; }
    // The registry's connection of that name; an invalid one when it has
    // been removed.
    QSqlDatabase database() const;
    // Registered, open and of a known dialect: statements may run.
    bool isOpen() const;
    bool isNull() const { return connectionName.isEmpty(); }

private:
    QString connectionName;
    SqlDialect sqlDialect = DialectNone;
};

// Registers a connection of the driver under name, replacing any connection
// of that name, and opens it. The password is handed to the driver only.
// On failure the connection is removed again and the result is null; error
// (and errorNumber, the driver's number or -1) say why: "The SQL driver ... is
// not available" for a driver this machine does not have.
struct SqlServerLogin {
    std::string driver;   // Qt 3 or Qt 6 name
    std::string database; // database name, ODBC data source or file
    std::string user;
    std::string password;
    std::string host;
    int port = -1;        // -1: the driver's default
};
SqlConnection openSqlConnection(const std::string& name, const SqlServerLogin& login, std::string* error = nullptr,
                                int* errorNumber = nullptr);
// An SQLite file under the connection name itself; the file is made when it
// does not exist. Null, with error set, when it cannot be opened.
SqlConnection openSqliteConnection(const std::string& name, const std::string& fileName,
                                   std::string* error = nullptr);
void removeSqlConnection(const QString& name);

// Asks for a server connection in place of the connection dialog (a test,
// or a program without widgets). Without one, a widget program shows the
// dialog and any other answers as if the user had cancelled.
using DatabaseConnectionPrompt = SqlConnection (*)(const std::string& connectionName);
void setDatabaseConnectionPrompt(DatabaseConnectionPrompt prompt);
DatabaseConnectionPrompt databaseConnectionPrompt();
// The connection dialog's own prompt (DatabaseConnectionsEditor.cpp).
SqlConnection promptDatabaseConnection(const std::string& connectionName);

// With a file name: the SQLite file, no questions asked. Without one: the
// connection the user makes in the connection dialog, under the base name of
// connectionName. The dialect is written on every path (-1 with a null
// result).
SqlConnection openDatabaseConnection(const std::string& connectionName, SqlDialect* dialect,
                                     const std::string& fileName);

// One transaction on a connection: everything between construction and
// commit() lands together or not at all. A transaction opened while another
// runs on the same connection is a part of the outer one (a savepoint): its
// commit leaves its work to the outer one to commit, and dropped without
// commit it takes back its own work only, so that one step of a larger change
// that fails leaves nothing half written while the steps before it stay.
//
// A writer's transaction takes the database's write lock at once where the
// database has one (SQLite's BEGIN IMMEDIATE), so that what it reads before
// it writes cannot change under it: a second writer waits for it.
class SqlTransaction {
public:
    enum Kind { Reader, Writer };
    explicit SqlTransaction(const SqlConnection& connection, Kind kind = Reader);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    // True when the work is committed (or left to the outer transaction);
    // false when no transaction could be begun or the commit failed.
    bool commit();
    // Whether a transaction (or a part of one) was begun.
    bool begun() const { return owner || nested; }
    // Why beginning or committing it failed: the connection's error
    // (invalid when it was begun and not refused, or when there was no
    // connection).
    const QSqlError& beginError() const { return failure; }

private:
    QString name;
    SqlDialect dialect = DialectNone;
    QString savepoint;
    bool owner = false;
    bool nested = false;
    bool done = false;
    bool committed = false;
    QSqlError failure;
};
