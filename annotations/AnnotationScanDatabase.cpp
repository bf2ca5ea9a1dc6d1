// The rows of one annotation in the annotation database: db_annotations,
// one db_annotation_scans row per further scan, and the db_fonts rows of its
// label fonts.

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/SqlErrors.h"
#include "platform/SystemInfo.h"
#include "services/MessageKind.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <QVariant>

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
std::string text(const QVariant& value) { return value.toString().toStdString(); }

// The id column as the store's database has it (AnnotationStore::uidColumn).
QString uidColumnOf(const AnnotationStore* store)
{
    return store ? store->uidColumn() : QStringLiteral("NULL");
}

// A failed statement's status, decoded for the connection it ran on.
int failure(const QSqlQuery& query, const SqlConnection& connection)
{
    const int status = sqlErrorToStatus(query, connection.dialect());
    // A driver that reports no error for a failed statement still failed.
    return status == 0 ? 27 : status;
}

// Runs an insert and gives the key of the new row: 0, 29 or a status.
// Oracle hands the key back through the statement's trailing out value; the
// other servers answer sqlLastInsertId on the same connection.
int insertRowWithKey(const SqlConnection& connection, const SqlStatementTable& table, const QVariantList& values,
                     int* key)
{
    const QSqlDatabase db = connection.database();
    QSqlQuery query(db);
    if (connection.dialect() == DialectOracle) {
        bool ok = query.prepare(table.textFor(DialectOracle));
        if (ok) {
            for (const QVariant& value : values)
                query.addBindValue(value);
            query.addBindValue(0, QSql::Out);
            ok = query.exec();
        }
        appendSqlLog(loggedStatement(table, values, QString(), DialectOracle));
        if (!ok)
            return failure(query, connection);
        *key = query.boundValue(static_cast<int>(values.size())).toInt();
        return 0;
    }
    if (!runStatement(query, table, connection.dialect(), values))
        return failure(query, connection);
    QSqlQuery last(db);
    if (!runStatement(last, sqlLastInsertId, connection.dialect(), {}, QString(), false))
        return failure(last, connection);
    if (!last.next())
        return 29;
    *key = last.value(0).toInt();
    return 0;
}

template <class Source>
int findOrInsertFontOf(const SqlConnection& connection, const Source& source, int* fontId)
{
    const QVariantList font{text(source.fontName), source.fontSize, source.fontWeight, source.fontItalic ? 1 : 0};
    QSqlQuery query(connection.database());
    if (!runStatement(query, sqlSelectFontId, connection.dialect(), font))
        return failure(query, connection);
    if (query.next()) {
        *fontId = query.value(0).toInt();
        return 7;
    }
    const int status = insertRowWithKey(connection, sqlInsertFont, font, fontId);
    return status == 0 ? 7 : status;
}

template <class Target>
int readFontOf(const SqlConnection& connection, Target& target, int fontId)
{
    QSqlQuery query(connection.database());
    if (!runStatement(query, sqlSelectFont, connection.dialect(), {fontId}))
        return failure(query, connection);
    if (!query.next())
        return 29;
    target.fontName = text(query.value(0));
    target.fontSize = query.value(1).toInt();
    target.fontWeight = query.value(2).toInt();
    target.fontItalic = query.value(3).toInt() != 0;
    return 7;
}

template <class Target>
void takeFont(Target& target, const AnnotationFont& font)
{
    target.fontName = font.fontName;
    target.fontSize = font.fontSize;
    target.fontWeight = font.fontWeight;
    target.fontItalic = font.fontItalic;
}

// The font keys of both placements: 7 or the first failure's status.
int placementFonts(const SqlConnection& connection, const AnnotationPlacement& first,
                   const AnnotationPlacement& second, int* font1, int* font2)
{
    if (const int status = findOrInsertFontOf(connection, first, font1); status != 7)
        return status;
    return findOrInsertFontOf(connection, second, font2);
}

// Runs a statement that returns no rows: 7 or its status.
int change(const SqlConnection& connection, const SqlStatementTable& table, const QVariantList& values,
           const QString& name = QString())
{
    QSqlQuery query(connection.database());
    if (!runStatement(query, table, connection.dialect(), values, name))
        return failure(query, connection);
    return 7;
}

} // namespace

QVariant annotationTimeValue(const std::string& madeAt, SqlDialect dialect)
{
    const QString value = QString::fromStdString(madeAt);
    if (dialect == DialectSqlite)
        return value;
    // Oracle's driver binds a time with its zone, which the server turns
    // into its session's: a time of this machine's zone, read back as such.
    if (dialect == DialectOracle)
        return QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Its fields as they stand, in no zone: the MySQL and ODBC drivers bind
    // a time's date and time, and a time of this machine's zone would be
    // none in an hour that zone skips.
    return QDateTime(QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd")),
        QTime::fromString(value.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
}

std::string annotationUserName()
{
    const std::string name = orv::platform::loginName();
    return name.empty() ? std::string("noUser") : name;
}

int findOrInsertFont(const SqlConnection& connection, const AnnotationPlacement& source, int* fontId)
{
    return findOrInsertFontOf(connection, source, fontId);
}

int findOrInsertFont(const SqlConnection& connection, const AnnotationScanEntry& source, int* fontId)
{
    return findOrInsertFontOf(connection, source, fontId);
}

int readFont(const SqlConnection& connection, AnnotationPlacement& target, int fontId)
{
    return readFontOf(connection, target, fontId);
}

int readFont(const SqlConnection& connection, AnnotationScanEntry& target, int fontId)
{
    return readFontOf(connection, target, fontId);
}

// ---- AnnotationScan ---------------------------------------------------------

SqlConnection AnnotationScan::databaseConnection() const
{
    if (!AnnotationStore::inDatabaseMode())
        return {};
    AnnotationStore* owner = store;
    if (!owner && view)
        if (AnnotationViewHooks* hooks = annotationViewHooks())
            owner = hooks->annotationStore(view);
    if (!owner || !owner->getConnection().isOpen())
        return {};
    return owner->getConnection();
}

int AnnotationScan::insertIntoDatabase()
{
    if (!AnnotationStore::inDatabaseMode())
        return 0;
    const SqlConnection connection = databaseConnection();
    if (connection.isNull()) {
        noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
        return 27;
    }
    return inOneChange([this, &connection] { return insertRows(connection); });
}

int AnnotationScan::insertRows(const SqlConnection& connection)
{
    // Its id, maker and time tell it from every other annotation: one that
    // has none yet (read from a file of another program) is made now. One
    // that has a maker and no id (kept by a report written before ids) is
    // written as it is, so that every program that takes that report finds
    // its row as before.
    if (createdBy.empty() || createdAt.empty())
        markMade();
    SqlTransaction transaction(connection);
    if (!transaction.begun())
        return sqlTransactionStatus(transaction, connection);
    int font1 = 0;
    int font2 = 0;
    if (const int status = placementFonts(connection, placement1, placement2, &font1, &font2); status != 7)
        return status;

    const AnnotationPlacement& p1 = placement1;
    const AnnotationPlacement& p2 = placement2;
    // Coordinates go in as doubles: a text form would round them.
    const QVariantList values{
        annotationTimeValue(createdAt, connection.dialect()), text(createdBy), QString(""), type, text(label),
        text(category),
        text(p1.scanName), p1.pixelX, p1.pixelY, p1.textX, p1.textY, font1, p1.fontColour,
        p1.point.x, p1.point.y, p1.point.z,
        text(p2.scanName), p2.pixelX, p2.pixelY, p2.textX, p2.textY, font2, p2.fontColour,
        p2.point.x, p2.point.y, p2.point.z,
    };
    int id = 0;
    if (const int status = insertRowWithKey(connection, sqlInsertAnnotation, values, &id); status != 0)
        return status;
    noteRowsChanging(id, true, !extraScanNames.empty(), true);
    if (store && store->keepsUids() && !uid.empty())
        if (const int status = change(connection, sqlSetAnnotationUid, { text(uid), id }); status != 7)
            return status;

    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        const AnnotationScanEntry* entry = extraScanEntries[i].get();
        AnnotationScanEntry fallback;
        if (!entry)
            entry = &fallback;
        int fontId = 0;
        if (const int status = findOrInsertFont(connection, *entry, &fontId); status != 7)
            return status;
        const int status = change(connection, sqlInsertAnnotationScan,
                                  {id, text(extraScanNames[i]), extraScanVerified[i] ? 1 : 0, entry->textX,
                                   entry->textY, fontId, entry->fontColour});
        if (status != 7)
            return status;
    }
    if (!transaction.commit())
        return sqlTransactionStatus(transaction, connection);
    databaseId = id;
    return 0;
}

int AnnotationScan::deleteFromDatabase()
{
    const SqlConnection connection = databaseConnection();
    // Only the annotation's own row goes: an annotation never stored has
    // none, whatever other rows share its label.
    if (databaseId == 0 || !AnnotationStore::inDatabaseMode())
        return 0;
    if (connection.isNull()) {
        noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
        return 27;
    }
    return inOneChange([this, &connection] { return deleteRows(connection); });
}

int AnnotationScan::deleteRows(const SqlConnection& connection)
{
    SqlTransaction transaction(connection);
    if (!transaction.begun())
        return sqlTransactionStatus(transaction, connection);
    // Gone already, or its key another annotation's now: nothing of it is
    // left to delete.
    if (const int own = ownRowStatus(connection); own != 0)
        return own == 29 ? forgetRows() : own;
    noteRowsChanging(databaseId, true, true);
    if (const int status = change(connection, sqlDeleteAnnotationScans, {databaseId}); status != 7)
        return status;
    if (const int status = change(connection, sqlDeleteAnnotation, {databaseId}); status != 7)
        return status;
    if (!transaction.commit())
        return sqlTransactionStatus(transaction, connection);
    return forgetRows();
}

int AnnotationScan::deleteScanRow(const std::string& scanName)
{
    // One never stored, or kept in the model only, has no rows.
    if (databaseId == 0 || !AnnotationStore::inDatabaseMode())
        return 0;
    return inOneChange([&] {
        // Within the change the connection is made again where it was lost.
        const SqlConnection connection = databaseConnection();
        if (connection.isNull()) {
            noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
            return 27;
        }
        // Its rows are gone, or its key another annotation's now.
        if (const int own = ownRowStatus(connection); own != 0)
            return own == 29 ? 0 : own;
        noteRowsChanging(databaseId, false, true);
        const int status = change(connection, sqlDeleteAnnotationScan, { databaseId, text(scanName) });
        return status == 7 ? 0 : status;
    });
}

int AnnotationScan::ownRowStatus(const SqlConnection& connection) const
{
    if (databaseId == 0)
        return 29;
    QSqlQuery row(connection.database());
    if (!runStatement(row, sqlSelectAnnotationMaker, connection.dialect(), { databaseId }, uidColumnOf(store)))
        return failure(row, connection);
    if (!row.next())
        return 29;
    // Its id, where both have one, says it alone; a row of another id, or
    // of none for an annotation that has one, is another annotation's.
    const std::string rowUid = text(row.value(2));
    if (!uid.empty() && store && store->keepsUids())
        return rowUid == uid ? 0 : 29;
    if (createdBy.empty() && createdAt.empty())
        return 0;
    return text(row.value(0)) == createdBy && annotationTimeText(row.value(1)) == createdAt ? 0 : 29;
}

int AnnotationScan::forgetRows()
{
    const int gone = databaseId;
    databaseId = 0;
    if (store)
        store->undoUnlessStored([this, gone] { databaseId = gone; });
    return 0;
}

int AnnotationScan::findDatabaseId(int* id)
{
    const SqlConnection connection = databaseConnection();
    if (connection.isNull())
        return 7;
    if (databaseId != 0) {
        *id = databaseId;
        return 7;
    }
    // One kept in the model has no row yet; the row of its label is
    // another annotation's.
    if (keptInModel)
        return 29;
    QSqlQuery query(connection.database());
    if (!runStatement(query, sqlSelectAnnotationId, connection.dialect(), {type, text(label), text(category)}))
        return failure(query, connection);
    if (!query.next())
        return 29;
    databaseId = *id = query.value(0).toInt();
    return 7;
}

int AnnotationScan::updateLabelInDatabase(const std::string& newLabel)
{
    if (databaseId == 0 || !AnnotationStore::inDatabaseMode())
        return 0;
    const SqlConnection connection = databaseConnection();
    if (connection.isNull()) {
        noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
        return 27;
    }
    return inOneChange([&] {
        if (const int own = ownRowStatus(connection); own != 0)
            return own;
        noteRowsChanging(databaseId, true, false);
        const int status
            = change(connection, sqlUpdateAnnotationLabel, { text(newLabel), text(annotationUserName()), databaseId });
        return status == 7 ? 0 : status;
    });
}

int AnnotationScan::inOneChange(const std::function<int()>& work)
{
    return store ? store->changeDatabase(work) : work();
}

void AnnotationScan::noteRowsChanging(int id, bool annotationRow, bool scanRows, bool annotationRowIsNew)
{
    if (store)
        store->noteRowsChanging(id, annotationRow, scanRows, annotationRowIsNew);
}

int AnnotationScan::updateScanNameColumn(int id, const std::string& scanName, bool first)
{
    const SqlConnection connection = databaseConnection();
    if (connection.isNull())
        return 7;
    return change(connection, sqlUpdateAnnotationColumn, {text(scanName), id},
                  QString::fromLatin1(first ? "scan1" : "scan2"));
}

int AnnotationScan::renameScanRow(int id, const std::string& oldName, const std::string& newName)
{
    const SqlConnection connection = databaseConnection();
    if (connection.isNull())
        return 7;
    return change(connection, sqlRenameScanRows, {text(newName), id, text(oldName)});
}

void AnnotationScan::takeDatabaseRow(const QSqlQuery& row, int column, int id, const AnnotationFontLookup& fonts)
{
    databaseId = id;
    type = row.value(column).toInt();
    label = text(row.value(column + 1));
    category = text(row.value(column + 2));
    column += 3;
    for (AnnotationPlacement* placement : {&placement1, &placement2}) {
        placement->owner = this;
        placement->scanName = text(row.value(column));
        replacePlacementEntry(*placement, placement->scanName);
        placement->pixelX = row.value(column + 1).toInt();
        placement->pixelY = row.value(column + 2).toInt();
        placement->textX = row.value(column + 3).toInt();
        placement->textY = row.value(column + 4).toInt();
        AnnotationFont font;
        if (fonts(row.value(column + 5).toInt(), &font))
            takeFont(*placement, font);
        placement->fontColour = row.value(column + 6).toInt();
        placement->point = Vector3d(row.value(column + 7).toDouble(), row.value(column + 8).toDouble(),
                                    row.value(column + 9).toDouble());
        // A label never moved stands at its pixel.
        if (placement->textX == 0)
            placement->textX = placement->pixelX;
        if (placement->textY == 0)
            placement->textY = placement->pixelY;
        column += 10;
    }
    createdBy = text(row.value(column));
    createdAt = annotationTimeText(row.value(column + 1));
    const std::string rowUid = row.value(column + 2).isNull() ? std::string() : text(row.value(column + 2));
    uid = isAnnotationUid(rowUid) ? rowUid : std::string();
}

void AnnotationScan::takeDatabaseScanRow(const QSqlQuery& row, int column, const AnnotationFontLookup& fonts)
{
    const std::string scanName = text(row.value(column));
    const bool verified = row.value(column + 1).toInt() != 0;
    auto* entry = new AnnotationScanEntry(scanName, this, view);
    entry->markVerified(verified);
    entry->textX = row.value(column + 2).toInt();
    entry->textY = row.value(column + 3).toInt();
    AnnotationFont font;
    if (fonts(row.value(column + 4).toInt(), &font))
        takeFont(*entry, font);
    entry->fontColour = row.value(column + 5).toInt();
    addScan(scanName, verified, entry);
}

int AnnotationScan::loadFromDatabase(const SqlConnection& connection, int id)
{
    const AnnotationFontLookup fonts = [&connection](int fontId, AnnotationFont* font) {
        return readFontOf(connection, *font, fontId) == 7;
    };
    QSqlQuery row(connection.database());
    if (!runStatement(row, sqlSelectAnnotation, connection.dialect(), { id }, uidColumnOf(store)))
        return failure(row, connection);
    if (!row.next())
        return 29;
    takeDatabaseRow(row, 0, id, fonts);

    QSqlQuery scans(connection.database());
    if (!runStatement(scans, sqlSelectAnnotationScans, connection.dialect(), {id}))
        return failure(scans, connection);
    while (scans.next())
        takeDatabaseScanRow(scans, 0, fonts);
    return 0;
}

int AnnotationScan::updateTextPositionsInDatabase()
{
    if (!AnnotationStore::inDatabaseMode())
        return 0;
    // Through the store's change: a connection it lost is made again first,
    // and a database it cannot reach now says so rather than taking nothing
    // unsaid.
    if (store)
        return store->changeDatabase([this] {
            const SqlConnection connection = databaseConnection();
            if (connection.isNull()) {
                noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
                return 27;
            }
            return writeTextPositions(connection);
        });
    const SqlConnection connection = databaseConnection();
    if (connection.isNull())
        return 0;
    return writeTextPositions(connection);
}

AnnotationLabels AnnotationScan::labels() const
{
    AnnotationLabels labels;
    copyLabel(labels.placements[0], placement1);
    copyLabel(labels.placements[1], placement2);
    for (std::size_t i = 0; i < extraScanNames.size(); ++i)
        if (const AnnotationScanEntry* entry = extraScanEntries[i].get()) {
            labels.entries.emplace_back(extraScanNames[i], AnnotationLabels::Label());
            copyLabel(labels.entries.back().second, *entry);
        }
    return labels;
}

void AnnotationScan::restoreLabels(const AnnotationLabels& labels)
{
    copyLabel(placement1, labels.placements[0]);
    copyLabel(placement2, labels.placements[1]);
    for (const auto& [name, label] : labels.entries)
        for (std::size_t i = 0; i < extraScanNames.size(); ++i)
            if (extraScanNames[i] == name && extraScanEntries[i])
                copyLabel(*extraScanEntries[i], label);
}

bool AnnotationScan::storeLabels(const AnnotationLabels& before)
{
    if (!AnnotationStore::inDatabaseMode())
        return true;
    // In the model only: its labels go with it when it is written, and the
    // model saves them meanwhile.
    if (keptInModel) {
        if (store && store->getDocument())
            store->getDocument()->markModified();
        return true;
    }
    const int status = updateTextPositionsInDatabase();
    if (status == 0)
        return true;
    // Not taken: the labels stand as the database keeps them, and the user
    // knows the change was not made.
    restoreLabels(before);
    const std::string where = store ? " \"" + store->getName() + "\"" : std::string();
    const std::string text = status == 29
        ? "This annotation no longer exists: another user deleted the " + annotationKindName(type) + " \""
            + textBeginning(label) + "\" from the annotation database" + where
            + " after it was listed, so its label was not changed."
        : "The label of the " + annotationKindName(type) + " \"" + textBeginning(label)
            + "\" was not changed: the annotation database" + where + " did not take the change, because "
            + (store ? store->whyNotDone() : sqlStatusText(status))
            + ".\nIt stays as it was: change it again once the database can be written.";
    annotationMessage(text.c_str(), MessageError);
    return false;
}

int AnnotationScan::writeTextPositions(const SqlConnection& connection)
{
    int id = 0;
    const int found = findDatabaseId(&id);
    appendSqlLog("In AnnotationScan::updateTextPositionsInDatabase");

    SqlTransaction transaction(connection);
    if (!transaction.begun())
        return sqlTransactionStatus(transaction, connection);
    // Gone, or its key another annotation's now.
    if (found != 7)
        return found;
    if (const int own = ownRowStatus(connection); own != 0)
        return own;
    int font1 = 0;
    int font2 = 0;
    if (const int status = placementFonts(connection, placement1, placement2, &font1, &font2); status != 7)
        return status;
    noteRowsChanging(id, true, !extraScanNames.empty());
    int status = change(connection, sqlUpdateTextPositions,
                        {placement1.textX, placement1.textY, font1, placement1.fontColour, placement2.textX,
                         placement2.textY, font2, placement2.fontColour, id});
    if (status != 7)
        return status;
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        const AnnotationScanEntry* entry = extraScanEntries[i].get();
        if (!entry)
            continue;
        int fontId = 0;
        if (status = findOrInsertFont(connection, *entry, &fontId); status != 7)
            return status;
        status = change(connection, sqlUpdateScanText,
                        {entry->textX, entry->textY, fontId, entry->fontColour, id, text(extraScanNames[i])});
        if (status != 7)
            return status;
    }
    return transaction.commit() ? 0 : sqlTransactionStatus(transaction, connection);
}

// ---- AnnotationScanEntry ----------------------------------------------------

bool AnnotationScanEntry::setVerified(bool flag, AnnotationScan* annotation)
{
    const bool was = verified;
    markVerified(flag);
    if (!annotation || !AnnotationStore::inDatabaseMode())
        return true;
    AnnotationStore* store = annotation->getStore();
    // Rows of the database only: one kept in the model takes its flags
    // along when it is written, and the model saves them meanwhile.
    if (annotation->keptInModel) {
        if (store && store->getDocument() && was != flag)
            store->getDocument()->markModified();
        return true;
    }
    if (!store || annotation->databaseKey() == 0)
        return true;
    const int status = store->changeDatabase([&] {
        const SqlConnection connection = store->getConnection();
        if (!connection.isOpen()) {
            noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
            return 27;
        }
        // Gone, or its key another annotation's now: no flag to write.
        int id = 0;
        int own = annotation->findDatabaseId(&id);
        if (own == 7)
            own = annotation->ownRowStatus(connection);
        if (own != 0)
            return own == 29 ? 0 : own;
        store->noteRowsChanging(id, false, true);
        QSqlQuery query(connection.database());
        if (!runStatement(query, sqlUpdateScanVerified, connection.dialect(), {flag ? 1 : 0, id, text(scanName)})) {
            const int failed = sqlErrorToStatus(query, connection.dialect());
            return failed == 0 ? 27 : failed;
        }
        store->undoUnlessStored([this, was] { markVerified(was); });
        return 0;
    });
    if (status != 0)
        markVerified(was);
    return status == 0;
}
