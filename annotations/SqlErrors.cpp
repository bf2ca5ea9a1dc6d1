/*
 * Turns what a database driver reports into a status code, a reach (whether the database could be
 * got at and written to) and words for the user, and creates and selects databases by checked
 * names. A QSqlError goes through sqlErrorToStatus, which decodes it by dialect and keeps the
 * result in one shared record. The connection probes, and failures without a driver error, write
 * the same record through noteSqlFailure. sqlStatusText reads it back, so a status has to be put
 * into words before the next failure overwrites its cause.
 */
#include "annotations/SqlErrors.h"

#include "annotations/AnnotationSqlStatements.h"
#include "annotations/SqlStatements.h"
#include "math/Strings.h"
#include "services/Messages.h"

#include <algorithm>
#include <cstring>
#include <iostream>

// The order of the characters does not matter, as allowed() only searches the string. The extern
// declaration in the header is what gives this const object external linkage, so the include has
// to stay above it.
const char* const dbNameAllowedChars = "abcedfghijklmnopqrstuvwxyzABCEDFGHIJKLMNOPQRSTUVWXYZ0123456789_";

namespace {

struct ErrorNumber {
    int number;
    int status;
};

// Each server numbers its errors its own way.
constexpr ErrorNumber mySqlErrors[] = {
    {1054, 32}, {1146, 34}, {1044, 28}, {1142, 28}, {1049, 30}, {1007, 25}, {1050, 35}, {1060, 37},
};
constexpr ErrorNumber sqlServerErrors[] = {
    {207, 32}, {208, 34}, {229, 28}, {916, 28}, {3704, 28}, {911, 30}, {1801, 25}, {2714, 35}, {2705, 37},
};
// Keys stand without Oracle's leading zeros, because errorNumber turns "ORA-00942" into 942 before
// the lookup.
constexpr ErrorNumber oracleErrors[] = {
    {904, 32}, {942, 34}, {1031, 28}, {1918, 30}, {1920, 25}, {955, 35}, {1430, 37},
};

// Linear search in which the first match wins. A number the table does not hold becomes 27, so a
// new server error needs an entry only when callers must tell it apart.
template <std::size_t N>
int lookUp(const ErrorNumber (&table)[N], int number)
{
    for (const ErrorNumber& e : table)
        if (e.number == number)
            return e.status;
    return 27;
}

// The driver's number; Oracle's come as "ORA-00942". -1 when there is none.
int errorNumber(const QString& code)
{
    QString digits = code.trimmed();
    if (digits.startsWith(QLatin1String("ORA-"), Qt::CaseInsensitive))
        digits = digits.mid(4);
    bool ok = false;
    // toInt reads base 10 whatever the leading zeros, and fails on an empty code or one with
    // letters left in it, which gives -1.
    const int number = digits.toInt(&ok);
    return ok ? number : -1;
}

// strchr also finds the terminating zero of the list, so without the first test a zero byte inside
// a std::string would pass as allowed.
bool allowed(char c) { return c != '\0' && std::strchr(dbNameAllowedChars, c) != nullptr; }

int decodeError(const QSqlError& error, int number, const std::string& text, SqlDialect dialect)
{
    // Without a number no table can help, so the error's type decides, for every dialect: a failed
    // statement becomes 30, a failed connection or anything else 27.
    if (number == -1)
        return error.type() == QSqlError::StatementError ? 30 : 27;
    if (dialect == DialectSqlite) {
        // SQLite reports missing columns, duplicate columns and existing tables under the same
        // general error number, so past this point only the message text tells them apart.
        if (number == 0)
            return 0;
        if (text.find("no such column") != std::string::npos)
            return 32;
        if (text.find("duplicate column") != std::string::npos)
            return 37;
        if (text.find("already exists") != std::string::npos)
            return 35;
        return 27;
    }
    switch (dialect) {
    case DialectMySql:
        return lookUp(mySqlErrors, number);
    case DialectSqlServer:
        return lookUp(sqlServerErrors, number);
    case DialectOracle:
        return lookUp(oracleErrors, number);
    default:
        return 27;
    }
}

// The last failure decoded, kept for the message that reports it (database
// work runs on the GUI thread only).
SqlFailure& failureRecord()
{
    // One record for the whole program, made on first use. Callers of lastSqlFailure hold a
    // reference to it and see it change with the next failure, so a cause that must outlive
    // further database work has to be copied.
    static SqlFailure failure;
    return failure;
}

} // namespace

const SqlFailure& lastSqlFailure() { return failureRecord(); }

void noteSqlFailure(int status, const std::string& cause, SqlReach reach)
{
    SqlFailure& failure = failureRecord();
    failure.status = status;
    // With -1 here sqlStatusText adds no "(error N)" to the cause.
    failure.number = -1;
    failure.text = cause;
    failure.reach = reach;
}

std::string sqlStatusText(int status)
{
    // The range test keeps a status outside 0 to 39 from indexing the message table.
    const std::string named = status >= 0 && status < 40 ? statusMessageTable[status].text : "Unknown error";
    const SqlFailure& failure = lastSqlFailure();
    // Success does not clear the record, so the equal status is what ties the cause to this call.
    // The test for empty text covers the fresh record, whose status 0 would otherwise match a
    // success.
    if (failure.status != status || failure.text.empty())
        return named;
    const std::string cause
        = failure.text + (failure.number >= 0 ? " (error " + std::to_string(failure.number) + ")" : std::string());
    return status == 27 ? cause : named + ": " + cause;
}

int sqlErrorToStatus(const QSqlQuery& query, SqlDialect dialect)
{
    return sqlErrorToStatus(query.lastError(), dialect);
}

int sqlErrorToStatus(const QSqlError& error, SqlDialect dialect)
{
    // The number is taken from the native code, while decodeError also gets the full text for
    // SQLite. All four fields of the record are then replaced together, so they describe the same
    // error.
    const int number = errorNumber(error.nativeErrorCode());
    const std::string text = error.text().toStdString();
    std::cout << number << ' ' << text << std::endl;
    const int status = decodeError(error, number, text, dialect);
    // The server's own words, without what the driver adds to them.
    const QString words
        = error.databaseText().trimmed().isEmpty() ? error.text().trimmed() : error.databaseText().trimmed();
    SqlFailure& failure = failureRecord();
    failure.status = status;
    failure.number = number;
    failure.text = words.toStdString();
    // Reach is decoded apart from the status, and the two can say different things: MySQL's 1045
    // is not in mySqlErrors and gives status 27, but its reach is LoginRefused.
    failure.reach = sqlReachOf(error, dialect);
    return status;
}

int useDatabase(const std::string& name, const SqlConnection& connection)
{
    if (connection.dialect() == DialectSqlite)
        return 0;
    // The check comes before any query is made, so a name such as "a;b" never reaches the server.
    // SQLite has returned by then, and its name is not looked at.
    if (!isValidDatabaseName(name)) {
        std::cout << "useDatabase ==> refused database name \"" << name << '"' << std::endl;
        return 30;
    }
    QSqlQuery query(connection.database());
    if (runStatement(query, sqlUseDatabase, connection.dialect(), {}, QString::fromStdString(name)))
        return 0;
    return sqlErrorToStatus(query, connection.dialect());
}

int createDatabase(const std::string& name, const SqlConnection& connection)
{
    if (connection.dialect() == DialectSqlite)
        return 0;
    if (!isValidDatabaseName(name)) {
        std::cout << "createDatabase ==> refused database name \"" << name << '"' << std::endl;
        return 27;
    }
    QSqlQuery query(connection.database());
    if (!runStatement(query, sqlCreateDatabase, connection.dialect(), {}, QString::fromStdString(name))) {
        const int status = sqlErrorToStatus(query, connection.dialect());
        // 25 means the database is there already, which is good enough here: the function goes on
        // to select it. The failed attempt still stays in the failure record, even when the call
        // as a whole returns 0.
        if (status != 0 && status != 25)
            return status;
    }
    return useDatabase(name, connection);
}

// Works byte by byte, so a UTF-8 letter outside ASCII loses all its bytes. The name may end up
// empty, which isValidDatabaseName then refuses.
bool stripInvalidNameChars(std::string& name)
{
    const std::size_t before = name.size();
    std::string kept;
    kept.reserve(name.size());
    for (char c : name)
        if (allowed(c))
            kept += c;
    name.swap(kept);
    // Characters are only dropped, never replaced, so an equal length means an unchanged name.
    return name.size() != before;
}

bool isValidDatabaseName(const std::string& name)
{
    // The loop below would accept an empty name, having nothing to refuse.
    if (name.empty())
        return false;
    for (char c : name)
        if (!allowed(c))
            return false;
    return true;
}

// A base name "line-2" gives "ORV_line2", the same as "line2" does. The prefix consists of allowed
// characters, so the result is never empty and passes isValidDatabaseName.
std::string makeDatabaseName(const std::string& name)
{
    std::string result = "ORV_" + getBaseName(name);
    stripInvalidNameChars(result);
    return result;
}

namespace {

struct ReachNumber {
    int number;
    SqlReach reach;
};

// The client and server numbers that say the database was not reached.
constexpr ReachNumber mySqlReach[] = {
    {2002, SqlReach::NoServer},       {2003, SqlReach::NoServer},       {2004, SqlReach::NoServer},
    {2005, SqlReach::NoServer},       {2006, SqlReach::ConnectionLost}, {2013, SqlReach::ConnectionLost},
    {2055, SqlReach::ConnectionLost}, {1053, SqlReach::ConnectionLost}, {1927, SqlReach::ConnectionLost},
    {4031, SqlReach::ConnectionLost}, {1045, SqlReach::LoginRefused},   {1698, SqlReach::LoginRefused},
    // A server started read-only, a read-only table, a full disk or table,
    // and tables another client kept locked past the wait.
    {1290, SqlReach::NotWritable},    {1036, SqlReach::NotWritable},    {1021, SqlReach::NotWritable},
    {1114, SqlReach::NotWritable},    {1205, SqlReach::NotWritable},    {1213, SqlReach::NotWritable},
    {3, SqlReach::NotWritable},
};
constexpr ReachNumber sqlServerReach[] = {
    {2, SqlReach::NoServer},         {53, SqlReach::NoServer},         {11001, SqlReach::NoServer},
    {232, SqlReach::ConnectionLost}, {233, SqlReach::ConnectionLost}, {10054, SqlReach::ConnectionLost},
    {18456, SqlReach::LoginRefused}, {3906, SqlReach::NotWritable},  {1105, SqlReach::NotWritable},
    {1205, SqlReach::NotWritable},    {1222, SqlReach::NotWritable},
};
constexpr ReachNumber oracleReach[] = {
    {12170, SqlReach::NoServer},      {12514, SqlReach::NoServer},      {12541, SqlReach::NoServer},
    {12545, SqlReach::NoServer},      {3113, SqlReach::ConnectionLost}, {3114, SqlReach::ConnectionLost},
    {3135, SqlReach::ConnectionLost}, {1017, SqlReach::LoginRefused},   {28000, SqlReach::LoginRefused},
    {16000, SqlReach::NotWritable},   {1653, SqlReach::NotWritable},    {1654, SqlReach::NotWritable},
    {60, SqlReach::NotWritable},
};

// A number not listed, including the -1 of an error without one, counts as Answered. By
// sqlReachIsPassing such a failure is not waited out, so listing a number here changes whether a
// write is kept for later.
template <std::size_t N>
SqlReach reachOf(const ReachNumber (&table)[N], int number)
{
    for (const ReachNumber& r : table)
        if (r.number == number)
            return r.reach;
    return SqlReach::Answered;
}

} // namespace

SqlReach sqlReachOf(const QSqlError& error, SqlDialect dialect)
{
    if (error.type() == QSqlError::NoError)
        return SqlReach::Answered;
    const int number = errorNumber(error.nativeErrorCode());
    switch (dialect) {
    case DialectMySql:
        return reachOf(mySqlReach, number);
    case DialectSqlServer:
        return reachOf(sqlServerReach, number);
    case DialectOracle:
        return reachOf(oracleReach, number);
    case DialectSqlite:
        // SQLITE_CANTOPEN: the file (or its folder) is gone or not ours.
        if (number == 14 || error.text().contains(QLatin1String("unable to open"), Qt::CaseInsensitive))
            return SqlReach::NoServer;
        // SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_IOERR,
        // SQLITE_FULL: the file is there but takes no write now.
        if (number == 5 || number == 6 || number == 8 || number == 10 || number == 13)
            return SqlReach::NotWritable;
        return SqlReach::Answered;
    default:
        return SqlReach::Answered;
    }
}

bool reachSqlConnection(const SqlConnection& connection, std::string* why, bool* reconnected)
{
    if (reconnected)
        *reconnected = false;
    // Each failing path leaves through here, so that why, the failure record (status 27) and the
    // false result agree.
    const auto fail = [why](const std::string& text, SqlReach reach = SqlReach::NoServer) {
        if (why)
            *why = text;
        noteSqlFailure(27, text, reach);
        return false;
    };
    if (connection.isNull() || !connection.database().isValid())
        return fail("there is no connection to the database");
    // A QSqlDatabase is a shared handle: closing and opening this copy acts on the registered
    // connection itself, so other holders of the name get the renewed one.
    QSqlDatabase db = connection.database();
    if (db.isOpen()) {
        // An open handle proves little, since isOpen does not ask the server; only a statement
        // that runs shows that the connection still works.
        QSqlQuery probe(db);
        const QString text
            = connection.dialect() == DialectOracle ? QStringLiteral("SELECT 1 FROM DUAL") : QStringLiteral("SELECT 1");
        if (probe.exec(text))
            return true;
        const SqlReach reach = sqlReachOf(probe.lastError(), connection.dialect());
        // An answer, even one that says no write goes now, is no lost
        // connection to make again.
        if (reach == SqlReach::Answered || reach == SqlReach::NotWritable)
            return fail(sqlReachText(reach, probe.lastError(), connection), reach);
    }
    // Lost, or never there: one more connection, with what the first was
    // made with.
    db.close();
    if (!db.open()) {
        const QSqlError error = db.lastError();
        SqlReach reach = sqlReachOf(error, connection.dialect());
        // An open that failed with an unlisted number would read as Answered, an error not to wait
        // out. As no connection was made, it is reported as NoServer.
        if (reach == SqlReach::Answered)
            reach = SqlReach::NoServer;
        return fail(sqlReachText(reach, error, connection), reach);
    }
    if (reconnected)
        *reconnected = true;
    return true;
}

bool sqlServerAnswersWithin(const SqlConnection& connection, int seconds, std::string* why)
{
    // The time bounds below are options of the MySQL driver, so other dialects, and a connection
    // no longer registered, count as answering without a probe.
    if (connection.dialect() != DialectMySql || !connection.database().isValid())
        return true;
    // A connection of its own, so that the model's connection (its session,
    // its transactions) is not touched, with the driver's own bounds on
    // each wait.
    const QString name = connection.name() + QStringLiteral(" answer");
    bool answered = false;
    QSqlError error;
    {
        // The inner block ends the life of the probe and its query before removeDatabase runs; Qt
        // warns of a connection still in use when a handle to it is left.
        QSqlDatabase probe = QSqlDatabase::cloneDatabase(connection.database(), name);
        // The options the connection was made with (its encryption) stay.
        const QString bound = QString::number(std::max(1, seconds));
        QString options = probe.connectOptions();
        // The separator is added only after existing options: "A=1" becomes
        // "A=1;MYSQL_OPT_CONNECT_TIMEOUT=5" and so on, while empty options start with the timeout
        // itself. A bound of zero or less is raised to one second.
        if (!options.isEmpty())
            options += QLatin1Char(';');
        probe.setConnectOptions(options + QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=") + bound
            + QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=") + bound + QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=")
            + bound);
        if (probe.open()) {
            QSqlQuery query(probe);
            answered = query.exec(QStringLiteral("SELECT 1"));
            if (!answered)
                error = query.lastError();
            probe.close();
        } else {
            error = probe.lastError();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (answered)
        return true;
    const std::string text = sqlReachText(SqlReach::NoServer,
        "no answer within " + std::to_string(std::max(1, seconds)) + " s: " + error.text().trimmed().toStdString(),
        connection);
    if (why)
        *why = text;
    noteSqlFailure(27, text, SqlReach::NoServer);
    return false;
}

std::string sqlConnectionPlace(const SqlConnection& connection)
{
    const QSqlDatabase db = connection.database();
    if (connection.dialect() == DialectSqlite)
        return "the database file " + db.databaseName().toStdString();
    if (connection.dialect() == DialectSqlServer)
        return "the data source \"" + db.databaseName().toStdString() + "\"";
    const std::string host = db.hostName().isEmpty() ? std::string("localhost") : db.hostName().toStdString();
    // Qt gives -1 for a port that was never set, which is worded as the usual port instead of a
    // number.
    return "the database server \"" + host + "\" ("
        + (db.port() > 0 ? "port " + std::to_string(db.port()) : std::string("its usual port")) + ")";
}

std::string sqlReachText(SqlReach reach, const QSqlError& error, const SqlConnection& connection)
{
    return sqlReachText(reach, error.text().trimmed().toStdString(), connection);
}

// The words are the server's or the caller's own and are put in as they stand. Login refusals, and
// SQLite files that cannot be opened, leave them out. Answered breaks out of the switch to the
// last return, which also copes with empty words.
std::string sqlReachText(SqlReach reach, const std::string& words, const SqlConnection& connection)
{
    const std::string place = sqlConnectionPlace(connection);
    switch (reach) {
    case SqlReach::NoServer:
        return connection.dialect() == DialectSqlite ? place + " cannot be opened"
                                                       : place + " does not answer (" + words + ")";
    case SqlReach::ConnectionLost:
        return "the connection to " + place + " was lost (" + words + ")";
    case SqlReach::LoginRefused:
        return place + " refused the login of the user \""
            + connection.database().userName().toStdString() + "\": check the user name and password";
    case SqlReach::NotWritable:
        return place + " cannot be written now (" + words + ")";
    case SqlReach::Answered:
        break;
    }
    return words.empty() ? place + " refused it" : place + " answered: " + words;
}

int sqlTransactionStatus(const SqlTransaction& transaction, const SqlConnection& connection)
{
    const QSqlError& error = transaction.beginError();
    if (error.isValid() && error.type() != QSqlError::NoError) {
        const int status = sqlErrorToStatus(error, connection.dialect());
        // An SQLite error with number 0 decodes to 0, which a caller would take for success
        // although the transaction failed, so it becomes 27.
        return status == 0 ? 27 : status;
    }
    // With no driver error to decode, the state of the connection sets the reach: a closed one
    // counts as ConnectionLost, which sqlReachIsPassing treats as worth waiting out, an open one
    // as Answered, which it does not.
    noteSqlFailure(27, "the database did not take the change as one",
        connection.isOpen() ? SqlReach::Answered : SqlReach::ConnectionLost);
    return 27;
}
