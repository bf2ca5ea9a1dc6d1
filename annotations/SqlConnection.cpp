#include "annotations/SqlConnection.h"

#include "math/Strings.h"

#include <QCoreApplication>

#include <QHash>
#include <QSqlQuery>
#include <QSqlError>

#include <cstdlib>

namespace {

struct DriverName {
    const char* stored;
    const char* qt;
    SqlDialect dialect;
};

// Older option files and model databases name the Qt 3 drivers.
constexpr DriverName driverNames[] = {
    {"QMYSQL3", "QMYSQL", DialectMySql},      {"QMYSQL", "QMYSQL", DialectMySql},
    {"QMARIADB", "QMARIADB", DialectMySql},   {"QODBC3", "QODBC", DialectSqlServer},
    {"QODBC", "QODBC", DialectSqlServer},     {"QOCI8", "QOCI", DialectOracle},
    {"QOCI", "QOCI", DialectOracle},          {"QSQLITE3", "QSQLITE", DialectSqlite},
    {"QSQLITE", "QSQLITE", DialectSqlite},
};

DatabaseConnectionPrompt connectionPrompt = nullptr;

// Connections with a transaction of ours running, each with how many parts
// of it (savepoints) run in it now, which numbers the next.
QHash<QString, int>& transactionsRunning()
{
    static QHash<QString, int> names;
    return names;
}

} // namespace

QString qtDriverName(const std::string& storedName)
{
    for (const DriverName& d : driverNames)
        if (storedName == d.stored)
            return QString::fromLatin1(d.qt);
    return QString::fromStdString(storedName);
}

SqlDialect dialectOfDriver(const std::string& driverName)
{
    for (const DriverName& d : driverNames)
        if (driverName == d.stored)
            return d.dialect;
    return DialectNone;
}

QSqlDatabase SqlConnection::database() const
{
    if (connectionName.isEmpty())
        return QSqlDatabase();
    return QSqlDatabase::database(connectionName, false);
}

bool SqlConnection::isOpen() const
{
    if (sqlDialect < DialectMySql || sqlDialect > DialectSqlite)
        return false;
    const QSqlDatabase db = database();
    return db.isValid() && db.isOpen();
}

void removeSqlConnection(const QString& name)
{
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return;
    transactionsRunning().remove(name);
    QSqlDatabase::removeDatabase(name);
}

SqlConnection openSqlConnection(const std::string& name, const SqlServerLogin& login, std::string* error,
                                int* errorNumber)
{
    if (errorNumber)
        *errorNumber = -1;
    const QString driver = qtDriverName(login.driver);
    const QString connectionName = QString::fromStdString(name);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (error)
            *error = "The SQL driver " + driver.toStdString() + " is not available";
        return {};
    }
    removeSqlConnection(connectionName);
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
        if (!login.database.empty())
            db.setDatabaseName(QString::fromStdString(login.database));
        db.setUserName(QString::fromStdString(login.user));
        db.setPassword(QString::fromStdString(login.password));
        db.setHostName(QString::fromStdString(login.host));
        db.setPort(login.port);
        opened = db.open();
        if (!opened) {
            const QSqlError e = db.lastError();
            if (error)
                *error = e.text().toStdString();
            if (errorNumber) {
                bool ok = false;
                const int number = e.nativeErrorCode().toInt(&ok);
                *errorNumber = ok ? number : -1;
            }
        }
    }
    if (!opened) {
        removeSqlConnection(connectionName);
        return {};
    }
    return SqlConnection(connectionName, dialectOfDriver(login.driver));
}

SqlConnection openSqliteConnection(const std::string& name, const std::string& fileName, std::string* error)
{
    SqlServerLogin login;
    login.driver = "QSQLITE";
    login.database = fileName;
    return openSqlConnection(name, login, error);
}

void setDatabaseConnectionPrompt(DatabaseConnectionPrompt prompt) { connectionPrompt = prompt; }
DatabaseConnectionPrompt databaseConnectionPrompt() { return connectionPrompt; }

SqlConnection openDatabaseConnection(const std::string& connectionName, SqlDialect* dialect,
                                     const std::string& fileName)
{
    SqlConnection connection;
    if (!fileName.empty())
        connection = openSqliteConnection(connectionName, fileName);
    else if (connectionPrompt)
        connection = connectionPrompt(connectionName);
    else if (QCoreApplication::instance() && QCoreApplication::instance()->inherits("QApplication"))
        connection = promptDatabaseConnection(connectionName);
    if (dialect)
        *dialect = connection.isNull() ? DialectNone : connection.dialect();
    return connection;
}

namespace {

// The savepoint statements of each dialect (SQL Server names them its own
// way and has no release).
QString savepointText(SqlDialect dialect, const char* what, const QString& name)
{
    const QString w = QString::fromLatin1(what);
    if (dialect == DialectSqlServer) {
        if (w == QLatin1String("set"))
            return QStringLiteral("SAVE TRANSACTION ") + name;
        if (w == QLatin1String("undo"))
            return QStringLiteral("ROLLBACK TRANSACTION ") + name;
        return QString();
    }
    if (w == QLatin1String("set"))
        return QStringLiteral("SAVEPOINT ") + name;
    if (w == QLatin1String("undo"))
        return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
    // Oracle releases its savepoints with the transaction.
    return dialect == DialectOracle ? QString() : QStringLiteral("RELEASE SAVEPOINT ") + name;
}

bool runPlain(QSqlDatabase& db, const QString& text)
{
    if (text.isEmpty())
        return true;
    QSqlQuery query(db);
    return query.exec(text);
}

} // namespace

SqlTransaction::SqlTransaction(const SqlConnection& connection, Kind kind)
    : name(connection.name())
    , dialect(connection.dialect())
{
    if (name.isEmpty())
        return;
    QSqlDatabase db = connection.database();
    if (!db.isValid() || !db.isOpen())
        return;
    if (transactionsRunning().contains(name)) {
        const int depth = ++transactionsRunning()[name];
        savepoint = QStringLiteral("orv_step") + QString::number(depth);
        if (runPlain(db, savepointText(dialect, "set", savepoint))) {
            nested = true;
        } else {
            failure = db.lastError();
            --transactionsRunning()[name];
        }
        return;
    }
    bool begun = false;
    if (kind == Writer && dialect == DialectSqlite) {
        // The driver's own BEGIN waits for the write lock only when the
        // first write comes, after what was read.
        QSqlQuery begin(db);
        begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!begun)
            failure = begin.lastError();
    } else {
        begun = db.transaction();
        if (!begun)
            failure = db.lastError();
    }
    if (begun) {
        owner = true;
        transactionsRunning().insert(name, 0);
    }
}

SqlTransaction::~SqlTransaction()
{
    if (done)
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (nested) {
        if (db.isValid())
            runPlain(db, savepointText(dialect, "undo", savepoint));
        if (transactionsRunning().contains(name))
            --transactionsRunning()[name];
        return;
    }
    if (!owner)
        return;
    if (db.isValid())
        db.rollback();
    transactionsRunning().remove(name);
}

bool SqlTransaction::commit()
{
    // A part of another transaction leaves its work to that one to commit;
    // without a transaction of its own (no connection, or the database
    // refused to begin one) nothing was committed.
    if (done)
        return committed;
    if (nested) {
        done = true;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        committed = db.isValid() && runPlain(db, savepointText(dialect, "release", savepoint));
        if (transactionsRunning().contains(name))
            --transactionsRunning()[name];
        return committed;
    }
    if (!owner)
        return false;
    done = true;
    transactionsRunning().remove(name);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (dialect == DialectSqlite && db.isValid()) {
        // The driver's own commit hands back SQLite's text without its
        // code: a file another client keeps (a reader's lock in a rollback
        // journal) would read as a refusal of the change itself.
        QSqlQuery end(db);
        committed = end.exec(QStringLiteral("COMMIT"));
        if (!committed) {
            failure = end.lastError();
            QSqlQuery undo(db);
            undo.exec(QStringLiteral("ROLLBACK"));
        }
        return committed;
    }
    committed = db.isValid() && db.commit();
    if (!committed && db.isValid()) {
        failure = db.lastError();
        db.rollback();
    }
    return committed;
}
