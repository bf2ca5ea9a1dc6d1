#include "annotations/SqlConnection.h"

#include "math/Strings.h"

#include <QCoreApplication>

#include <QSet>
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

// Connections with a transaction of ours running.
QSet<QString>& transactionsRunning()
{
    static QSet<QString> names;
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

SqlTransaction::SqlTransaction(const SqlConnection& connection)
    : name(connection.name())
{
    if (name.isEmpty())
        return;
    if (transactionsRunning().contains(name)) {
        nested = true;
        return;
    }
    QSqlDatabase db = connection.database();
    if (db.isValid() && db.isOpen() && db.transaction()) {
        owner = true;
        transactionsRunning().insert(name);
    }
}

SqlTransaction::~SqlTransaction()
{
    if (!owner || done)
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid())
        db.rollback();
    transactionsRunning().remove(name);
}

bool SqlTransaction::commit()
{
    // Inside another transaction the work is that one's to commit; without
    // a transaction of its own (no connection, or the database refused to
    // begin one) nothing was committed.
    if (nested)
        return true;
    if (!owner)
        return false;
    if (done)
        return committed;
    done = true;
    transactionsRunning().remove(name);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    committed = db.isValid() && db.commit();
    if (!committed && db.isValid())
        db.rollback();
    return committed;
}
