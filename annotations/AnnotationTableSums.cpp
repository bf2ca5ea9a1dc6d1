// How the annotation store sees another client's change of its tables
// without reading them whole at every change of its own.
//
// What it keeps of the tables are their sums (AnnotationTableSums): per
// table the rows and the sum of a hash of each row. A refresh compares the
// sums the tables have now with those the list holds; a MySQL server works
// them out itself, in one statement, so that nothing but two numbers per
// table crosses the network. A change of the store's own does not read the
// tables whole: the sums of the rows it touches are taken before and after,
// and the difference added in. On SQLite a refresh reads nothing at all
// while the connection says no other connection has committed since the
// list last held what the tables hold (its data_version).

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlErrors.h"
#include "math/libs/MD5/md5.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>

namespace {

// A change that touches the rows of more annotations than this (a scan
// renamed in every tie-in, every flag of a check of the tie-ins) has the
// tables' sums worked out whole, twice, rather than each annotation's
// rows read before and after: a db_annotation_scans row is found by its
// annotation's key only by reading the table.
constexpr std::size_t changingRowsReadOneByOne = 16;

// The columns the tables are made with (and given by createAnnotationTables),
// which a MySQL server's hash of a row takes: a table with a column more
// (another program's) is hashed by the program, which takes every column.
const char* const annotationTableColumns[] = { "id", "createdDate", "modifiedTime", "createdBy", "modifiedBy",
    "annotationType", "label", "category", "scan1", "scan1x", "scan1y", "point1x", "point1y", "point1z", "scan2",
    "scan2x", "scan2y", "point2x", "point2y", "point2z", "scan1TextX", "scan1TextY", "scan1TextFontId",
    "scan1TextColour", "scan2TextX", "scan2TextY", "scan2TextFontId", "scan2TextColour", "annotationUid" };
const char* const scanTableColumns[]
    = { "id", "annotationId", "scanName", "verified", "textx", "texty", "textFontId", "textFontColour" };

// Whether the table has exactly the columns: 7 and *exactly set, or the
// status of a table that cannot be read.
template <std::size_t N>
int holdsExactly(const SqlConnection& connection, const char* table, const char* const (&columns)[N], bool* exactly)
{
    QSqlQuery query(connection.database());
    if (!runStatement(query, sqlSelectNoRowsFrom, connection.dialect(), {}, QString::fromLatin1(table), false)) {
        const int status = sqlErrorToStatus(query, connection.dialect());
        return status == 0 ? 27 : status;
    }
    const QSqlRecord record = query.record();
    *exactly = record.count() == static_cast<int>(N);
    for (const char* column : columns)
        *exactly = *exactly && record.indexOf(QString::fromLatin1(column)) >= 0;
    return 7;
}

void appendValue(QByteArray& buffer, const QVariant& value)
{
    // Each value is framed by its kind and length, and a null is told from
    // an empty text, so that no two different rows run together into one
    // text. Numbers go in as their bytes: a coordinate changed in its last
    // bit is a change.
    if (value.isNull()) {
        buffer.append('N');
        return;
    }
    const auto number = [&buffer](char kind, const auto& n) {
        buffer.append(kind);
        buffer.append(reinterpret_cast<const char*>(&n), static_cast<qsizetype>(sizeof n));
    };
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number('i', value.toLongLong());
        return;
    case QMetaType::Double:
        number('d', value.toDouble());
        return;
    default:
        break;
    }
    const QByteArray bytes = value.toString().toUtf8();
    buffer.append(QByteArray::number(bytes.size()));
    buffer.append(':');
    buffer.append(bytes);
}

// The program's hash of the row a query stands on: the first 8 bytes of
// the MD5 digest of its framed values.
std::uint64_t rowHash(const QSqlQuery& query, int columns, QByteArray& buffer)
{
    buffer.clear();
    for (int c = 0; c < columns; ++c)
        appendValue(buffer, query.value(c));
    MD5 md5;
    md5.update(buffer.constData(), static_cast<std::size_t>(buffer.size()));
    md5.finalize();
    std::uint64_t hash = 0;
    for (int i = 0; i < 8; ++i)
        hash = (hash << 8) | md5.digest[i];
    return hash;
}

// Adds the rows of a query to the sums of table t, hashing them here.
void addRows(QSqlQuery& query, int t, AnnotationTableSums* sums)
{
    const int columns = query.record().count();
    QByteArray buffer;
    while (query.next()) {
        ++sums->rows[t];
        sums->sums[t] += rowHash(query, columns, buffer);
    }
}

// A server's count or sum as the unsigned 64-bit number it is.
bool serverNumber(const QVariant& value, std::uint64_t* out)
{
    bool ok = false;
    *out = value.toString().toULongLong(&ok);
    return ok;
}

int failed(const QSqlQuery& query, SqlDialect dialect)
{
    const int status = sqlErrorToStatus(query, dialect);
    return status == 0 ? 27 : status;
}

} // namespace

long long sqliteDataVersionOf(const SqlConnection& connection)
{
    if (connection.dialect() != DialectSqlite)
        return -1;
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    bool ok = false;
    const long long version = query.value(0).toLongLong(&ok);
    return ok ? version : -1;
}

namespace {

// Which connection of the driver it is: a count of commits is that
// connection's own.
const void* sqliteHandle(const SqlConnection& connection)
{
    const QSqlDatabase db = connection.database();
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || !handle.constData())
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

} // namespace

void AnnotationTableSums::add(const AnnotationTableSums& other)
{
    for (int t = 0; t < 2; ++t) {
        rows[t] += other.rows[t];
        sums[t] += other.sums[t];
    }
}

void AnnotationTableSums::subtract(const AnnotationTableSums& other)
{
    for (int t = 0; t < 2; ++t) {
        rows[t] -= other.rows[t];
        sums[t] -= other.sums[t];
    }
}

int AnnotationStore::readTableSums(AnnotationTableSums* out)
{
    const QSqlDatabase db = database.database();
    const SqlDialect dialect = database.dialect();
    AnnotationTableSums sums;
    if (dialect == DialectMySql) {
        bool annotationsExactly = false;
        bool scansExactly = false;
        if (const int status = holdsExactly(database, "db_annotations", annotationTableColumns, &annotationsExactly);
            status != 7)
            return status;
        if (const int status = holdsExactly(database, "db_annotation_scans", scanTableColumns, &scansExactly);
            status != 7)
            return status;
        sums.byServer = annotationsExactly && scansExactly;
    }
    if (sums.byServer) {
        QSqlQuery query(db);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!runStatement(query, sqlSelectTableSums, dialect, {}, QString(), false))
            return failed(query, dialect);
        bool read[2] = { false, false };
        while (query.next()) {
            const int t = query.value(0).toInt();
            if (t < 0 || t > 1 || !serverNumber(query.value(1), &sums.rows[t])
                || !serverNumber(query.value(2), &sums.sums[t])) {
                noteSqlFailure(27, "the server gave no sums of its annotation tables");
                return 27;
            }
            read[t] = true;
        }
        if (!read[0] || !read[1]) {
            noteSqlFailure(27, "the server gave no sums of its annotation tables");
            return 27;
        }
        *out = sums;
        return 7;
    }
    // Read as one, so that a commit between the two tables is not half in
    // them.
    SqlTransaction snapshot(database);
    int t = 0;
    for (const char* table : { "db_annotations", "db_annotation_scans" }) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // Tables that cannot be read are no change of another user's: the
        // sums are not made of what could be read.
        if (!runStatement(query, sqlSelectAllFrom, dialect, {}, QString::fromLatin1(table), false))
            return failed(query, dialect);
        addRows(query, t++, &sums);
    }
    snapshot.commit();
    *out = sums;
    return 7;
}

int AnnotationStore::readRowSums(int key, bool annotationRow, bool scanRows, AnnotationTableSums* out)
{
    const QSqlDatabase db = database.database();
    const SqlDialect dialect = database.dialect();
    AnnotationTableSums sums;
    sums.byServer = storedSums.byServer;
    const struct {
        bool wanted;
        const SqlStatementTable& byServer;
        const SqlStatementTable& rows;
    } tables[2] = { { annotationRow, sqlSelectAnnotationRowSums, sqlSelectAnnotationRow },
        { scanRows, sqlSelectScanRowSums, sqlSelectScanRowsOf } };
    for (int t = 0; t < 2; ++t) {
        if (!tables[t].wanted)
            continue;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (sums.byServer) {
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!runStatement(query, tables[t].byServer, dialect, { key }, QString(), false))
                return failed(query, dialect);
            if (!query.next() || !serverNumber(query.value(0), &sums.rows[t])
                || !serverNumber(query.value(1), &sums.sums[t])) {
                noteSqlFailure(27, "the server gave no sums of its annotation rows");
                return 27;
            }
        } else {
            if (!runStatement(query, tables[t].rows, dialect, { key }, QString(), false))
                return failed(query, dialect);
            addRows(query, t, &sums);
        }
    }
    *out = sums;
    return 7;
}

int AnnotationStore::tablesDigest(AnnotationDigest* out)
{
    AnnotationTableSums sums;
    if (const int status = readTableSums(&sums); status != 7)
        return status;
    QByteArray bytes;
    for (int t = 0; t < 2; ++t)
        for (const std::uint64_t n : { sums.rows[t], sums.sums[t] })
            bytes.append(reinterpret_cast<const char*>(&n), static_cast<qsizetype>(sizeof n));
    bytes.append(sums.byServer ? 's' : 'p');
    *out = digestOf(bytes);
    return 7;
}

void AnnotationStore::takeConnection(const SqlConnection& connection)
{
    database = connection;
    inStepVersion = -1;
    inStepHandle = nullptr;
}

void AnnotationStore::noteInStep(const AnnotationTableSums& sums, long long dataVersion)
{
    storedSums = sums;
    sumsKnown = true;
    inStepVersion = dataVersion;
    inStepHandle = dataVersion >= 0 ? sqliteHandle(database) : nullptr;
}

void AnnotationStore::forgetTablesState()
{
    sumsKnown = false;
    inStepVersion = -1;
    inStepHandle = nullptr;
}

bool AnnotationStore::sqliteSaysInStep()
{
    if (database.dialect() != DialectSqlite || inStepVersion < 0 || !inStepHandle)
        return false;
    // Another connection under the same name is another count.
    if (sqliteHandle(database) != inStepHandle)
        return false;
    return sqliteDataVersionOf(database) == inStepVersion;
}

void AnnotationStore::noteRowsChanging(int key, bool annotationRow, bool scanRows, bool annotationRowIsNew)
{
    // Followed only within a change whose sums before are known.
    if (!changing || !changeFollowed || changeTooLarge || key == 0)
        return;
    const auto noted = changingRows.find(key);
    const bool seen = noted != changingRows.end();
    const bool readAnnotationRow
        = annotationRow && !annotationRowIsNew && !(seen && noted->second.annotationRow);
    const bool readScanRows = scanRows && !(seen && noted->second.scanRows);
    if (!seen && changingRows.size() >= changingRowsReadOneByOne) {
        // Too many to read one by one: the sums of the tables as they were
        // when the change began are those as they are now with the rows
        // touched so far put back as they were.
        AnnotationTableSums began;
        bool known = readTableSums(&began) == 7 && began.byServer == storedSums.byServer;
        for (auto it = changingRows.begin(); known && it != changingRows.end(); ++it) {
            AnnotationTableSums now;
            known = readRowSums(it->first, it->second.annotationRow, it->second.scanRows, &now) == 7;
            began.subtract(now);
            began.add(it->second.before);
        }
        changingRows.clear();
        changeTooLarge = true;
        changeBegan = began;
        changeFollowed = known;
        return;
    }
    ChangingRows& rows = changingRows[key];
    if (readAnnotationRow || readScanRows) {
        AnnotationTableSums before;
        if (readRowSums(key, readAnnotationRow, readScanRows, &before) != 7) {
            changeFollowed = false;
            return;
        }
        rows.before.add(before);
    }
    rows.annotationRow = rows.annotationRow || annotationRow;
    rows.scanRows = rows.scanRows || scanRows;
}

bool AnnotationStore::sumsAfterChange(AnnotationTableSums* sums)
{
    if (!changeFollowed)
        return false;
    if (changeTooLarge) {
        AnnotationTableSums now;
        if (readTableSums(&now) != 7 || now.byServer != sums->byServer)
            return false;
        sums->subtract(changeBegan);
        sums->add(now);
        return true;
    }
    for (const auto& [key, rows] : changingRows) {
        AnnotationTableSums now;
        if (readRowSums(key, rows.annotationRow, rows.scanRows, &now) != 7)
            return false;
        sums->subtract(rows.before);
        sums->add(now);
    }
    return true;
}
