/*
 * Turns a statement table and a list of values into a running query and keeps a readable text log
 * of what was run. runStatement picks the dialect's text and executes it, directly or through
 * runPrepared, then passes a second rendering from loggedStatement to appendSqlLog. The two
 * renderings stay apart: the server gets bound values, the log gets literals written into the
 * text. The log's path, open file and on/off switch are shared by the whole process, and the file
 * is opened when the first line is written.
 */
#include "annotations/SqlStatements.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QSqlDatabase>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

bool logEnabled = true;

// The path is worked out once, and tried records that even when it came out empty. The file stays
// null until an open succeeds, so a failed open is tried again at the next line.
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

// A value as the log shows it: numbers in full (17 significant digits),
// text quoted with its quotes doubled.
void appendLiteral(std::string& out, const QVariant& value)
{
    // Tested before the type, since a null integer would otherwise show as 0 and a null text as
    // ''.
    if (value.isNull()) {
        out += "NULL";
        return;
    }
    // Room for the longest form, such as -1.2345678901234567e-308 with its 24 characters. to_chars
    // adds no terminator, so the text is appended up to the pointer it returns.
    char number[32];
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        out += std::to_string(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (v == 0.0)
            out += '0'; // -0 too, as Qt writes it
        else if (std::isnan(v))
            out += "nan";
        else if (std::isinf(v))
            out += v < 0 ? "-inf" : "inf";
        else
            out.append(number, std::to_chars(number, number + sizeof number, v, std::chars_format::general, 17).ptr);
        return;
    }
    default: {
        const std::string text = value.toString().toStdString();
        out += '\'';
        for (char c : text) {
            out += c;
            if (c == '\'')
                out += '\'';
        }
        out += '\'';
    }
    }
}

} // namespace

// An empty result stands for a dialect without a text, and runStatement refuses to run on it.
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
    // A dialect without a text of its own is refused before it runs: the log
    // names the statement in its SQL Server form.
    const char* raw = table[dialect] ? table[dialect] : table[DialectSqlServer];
    if (!raw)
        return std::string();
    const std::string tableName = name.toStdString();
    std::string out;
    out.reserve(std::strlen(raw) + 24 * std::size_t(values.size()));
    // Only the raw text is scanned, so a '?' or "%1" inside an inserted value is not replaced
    // again. With the values 5 and O'Brien, "a = ? AND b = ?" becomes "a = 5 AND b = 'O''Brien'".
    // A '?' beyond the last value is copied as it stands.
    int next = 0;
    for (const char* c = raw; *c; ++c) {
        if (*c == '?' && next < values.size())
            appendLiteral(out, values[next++]);
        else if (c[0] == '%' && c[1] == '1' && !tableName.empty()) {
            out += tableName;
            ++c;
        } else
            out += *c;
    }
    return out;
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
    // Positions count from 0. Binding replaces the values of the run before, so one prepared query
    // can serve many rows.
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

void appendSqlLog(const std::string& text, bool flush)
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
    if (flush)
        log.file->flush();
}

void flushSqlLog()
{
    SqlLogFile& log = logFile();
    if (log.file)
        log.file->flush();
}
