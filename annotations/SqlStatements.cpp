#include "annotations/SqlStatements.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QSqlDatabase>

#include <memory>

namespace {

bool logEnabled = true;

struct SqlLogFile {
    bool tried = false;
    std::string path;
    std::unique_ptr<QFile> file;
};

SqlLogFile& logFile()
{
    static SqlLogFile log;
    return log;
}

QString literal(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default: {
        QString text = value.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

} // namespace

QString SqlStatementTable::textFor(SqlDialect dialect, const QString& name) const
{
    const char* t = (*this)[dialect];
    if (!t)
        return QString();
    QString result = QString::fromLatin1(t);
    if (!name.isEmpty())
        result.replace(QLatin1String("%1"), name);
    return result;
}

std::string loggedStatement(
    const SqlStatementTable& table, const QVariantList& values, const QString& name, SqlDialect dialect)
{
    QString text = table.textFor(dialect, name);
    // A dialect without a text of its own is refused before it runs: the log
    // names the statement in its SQL Server form.
    if (text.isEmpty())
        text = table.textFor(DialectSqlServer, name);
    QString out;
    int next = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('?') && next < values.size())
            out += literal(values[next++]);
        else
            out += c;
    }
    return out.toStdString();
}

bool runStatement(QSqlQuery& query, const SqlStatementTable& table, SqlDialect dialect, const QVariantList& values,
                  const QString& name, bool log)
{
    const QString text = table.textFor(dialect, name);
    bool ok = false;
    if (!text.isEmpty()) {
        if (values.isEmpty()) {
            // Statements without values run unprepared: the MySQL protocol
            // cannot prepare some of them (USE, CREATE DATABASE).
            ok = query.exec(text);
        } else if (query.prepare(text)) {
            ok = runPrepared(query, values);
        }
        ok = ok && query.isActive();
    }
    if (log)
        appendSqlLog(loggedStatement(table, values, name, dialect));
    return ok;
}

bool runPrepared(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    return query.exec() && query.isActive();
}

void setSqlLogEnabled(bool enabled) { logEnabled = enabled; }
bool sqlLogEnabled() { return logEnabled; }

std::string sqlLogFileName()
{
    SqlLogFile& log = logFile();
    if (!log.tried) {
        log.tried = true;
        const std::string folder = orv::platform::privateTemporaryFolder();
        if (!folder.empty())
            log.path = folder + "sqlORV.log";
    }
    return log.path;
}

void appendSqlLog(const std::string& text)
{
    if (!logEnabled)
        return;
    SqlLogFile& log = logFile();
    if (!log.file) {
        const std::string path = sqlLogFileName();
        if (path.empty())
            return;
        auto file = std::make_unique<QFile>(QString::fromStdString(path));
        // Kept open: a refresh of a large store runs thousands of statements.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        log.file = std::move(file);
    }
    log.file->write(text.data(), static_cast<qint64>(text.size()));
    log.file->write("\n", 1);
    log.file->flush();
}
