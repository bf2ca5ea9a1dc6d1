// The database back end of the annotation store: one database per model
// with the tables db_annotations, db_annotation_scans and db_fonts. Other
// users' changes are seen through a digest of the two annotation tables.

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlErrors.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"
#include "services/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

bool hasTable(const QSqlDatabase& db, const char* name)
{
    // Oracle lists its tables in capitals.
    return db.tables().contains(QString::fromLatin1(name), Qt::CaseInsensitive);
}

// Runs a creation statement: 0, 35 when the table was there after all, or
// another status.
int create(const SqlConnection& connection, const SqlStatementTable& table, const QVariantList& values = {})
{
    QSqlQuery query(connection.database());
    if (runStatement(query, table, connection.dialect(), values))
        return 0;
    const int status = sqlErrorToStatus(query, connection.dialect());
    return status == 0 ? 27 : status;
}

void appendValue(QByteArray& buffer, const QVariant& value)
{
    // Each value is framed by its length, and a null is told from an empty
    // text, so that no two different contents run together into one text.
    if (value.isNull()) {
        buffer.append('N');
        return;
    }
    const QByteArray bytes = value.toString().toUtf8();
    buffer.append(QByteArray::number(bytes.size()));
    buffer.append(':');
    buffer.append(bytes);
}

// How many characters a database column counts in a text of the program
// (UTF-8): MySQL and MariaDB count characters, SQL Server's nvarchar and
// Oracle's NVARCHAR2 UTF-16 code units.
int columnCharacters(const std::string& text, SqlDialect dialect)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<int>(dialect == DialectMySql ? decoded.toUcs4().size() : decoded.size());
}

// Shows why a load failed ("annotations": the list, "annotation": one's
// rows); always false.
bool reportLoadFailure(const QSqlQuery& query, SqlDialect dialect, const char* what)
{
    const int status = sqlErrorToStatus(query, dialect);
    const std::string text = std::string("Failed to load ") + what + " from database.\n"
        + (status == 28 ? std::string("Access denied, check permissions.") : sqlStatusText(status) + ".");
    annotationMessage(text.c_str(), MessageError);
    return false;
}

} // namespace

bool AnnotationStore::inDatabaseMode() { return gv && gv->annotationsInDatabase != 0; }

int createAnnotationDatabase(std::string& name, SqlConnection* connection)
{
    SqlDialect dialect = DialectNone;
    *connection = openDatabaseConnection(name, &dialect, std::string());
    if (connection->isNull())
        return 31;
    // A database of the model's own: one that another model of the same
    // name (or a model of the model database) holds is never taken over.
    int status = freeDatabaseName(makeDatabaseName(name), *connection, &name);
    if (status != 0)
        return status;
    status = selectModelDatabase(name, *connection, true);
    if (status != 0 && status != 25)
        return status;
    return createAnnotationTables(*connection);
}

int createAnnotationTables(const SqlConnection& connection)
{
    const QSqlDatabase db = connection.database();
    bool annotationsExisted = false;
    bool scansExisted = false;
    if (!hasTable(db, "db_annotations")) {
        const int status = create(connection, sqlCreateAnnotationsTable);
        if (status == 35) {
            annotationsExisted = true;
        } else if (status != 0) {
            removeSqlConnection(connection.name());
            return status;
        }
    }
    if (!hasTable(db, "db_annotation_scans")) {
        const int status = create(connection, sqlCreateAnnotationScansTable);
        if (status == 35) {
            scansExisted = true;
        } else if (status != 0) {
            removeSqlConnection(connection.name());
            return status;
        }
    }
    if (annotationsExisted != scansExisted)
        return 36;

    const std::vector<std::string> int4(4, "INT");
    const std::vector<std::string> int8(8, "INT");
    int status = addMissingColumns(connection, "db_annotations",
                                   {"scan1TextX", "scan1TextY", "scan1TextFontId", "scan1TextColour", "scan2TextX",
                                    "scan2TextY", "scan2TextFontId", "scan2TextColour"},
                                   int8);
    if (status != 0)
        return status;
    status = addMissingColumns(connection, "db_annotation_scans", {"textx", "texty", "textFontId", "textFontColour"},
                               int4);
    if (status != 0)
        return status;

    if (!hasTable(db, "db_fonts")) {
        status = create(connection, sqlCreateFontsTable);
        if (status != 0 && status != 35) {
            removeSqlConnection(connection.name());
            return status;
        }
        status = create(connection, sqlInsertDefaultFont, {QStringLiteral("Sans Serif")});
        if (status != 0 && status != 35) {
            removeSqlConnection(connection.name());
            return status;
        }
    }
    return 0;
}

int addMissingColumns(const SqlConnection& connection, const std::string& table,
                      const std::vector<std::string>& names, const std::vector<std::string>& types)
{
    const QSqlDatabase db = connection.database();
    const QSqlRecord record = db.record(QString::fromStdString(table));
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < names.size() && i < types.size(); ++i)
        if (record.indexOf(QString::fromStdString(names[i])) < 0)
            missing.push_back(names[i] + " " + types[i]);
    if (missing.empty())
        return 0;

    // The table and column names are this program's own, never user text.
    std::vector<std::string> statements;
    if (connection.dialect() == DialectSqlite) {
        for (const std::string& column : missing)
            statements.push_back("alter table " + table + " add column " + column);
    } else {
        std::string joined;
        for (const std::string& column : missing)
            joined += (joined.empty() ? "" : ",") + column;
        // SQL Server adds a list bare; MySQL and Oracle want it in brackets.
        if (connection.dialect() == DialectSqlServer)
            statements.push_back("ALTER TABLE " + table + " ADD " + joined);
        else
            statements.push_back("ALTER TABLE " + table + " ADD (" + joined + ")");
    }
    for (const std::string& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromStdString(statement))) {
            const int status = sqlErrorToStatus(query, connection.dialect());
            return status == 0 ? 27 : status;
        }
    }
    return 0;
}

void AnnotationStore::setName(const std::string& name)
{
    databaseName = name;
    if (owner)
        owner->setAnnotationDatabaseName(name);
}

bool AnnotationStore::openDatabase(const std::string& reportFileName, bool opening)
{
    std::string name = getName();
    if (name.empty()) {
        // The question says what each answer does; the report is not
        // touched: the model keeps the new name, and Save writes it.
        const std::string question = "The model report " + reportFileName
            + " names no annotation database, and the options keep annotations in databases.\nYes makes a new "
              "annotation database for this model, named after it (\""
            + makeDatabaseName(reportFileName)
            + "\", or the first such name no database has yet); the model keeps its name when you save it.\n"
            + (opening ? "No leaves the model unopened: to open it with its annotations in a text file, choose "
                         "\"Text File\" for \"Store Annotations in\" in the Global Options."
                       : "No gives the model no annotation database: annotations made in it are kept in the model "
                         "only.");
        if (annotationMessage(question.c_str(), MessageQuestion) != 1)
            return false;
        name = reportFileName;
        SqlConnection made;
        const int status = createAnnotationDatabase(name, &made);
        // The dialog given up: no database is made, and a model being opened
        // opens without one, as the user is told.
        if (status == 31)
            return opening && openWithoutDatabase(reportFileName);
        if (status != 0) {
            const std::string text = "Failed to create database, check access permissions.\nIf necessary, get your "
                                     "DBA to create the annotations database \""
                + getBaseName(name) + "\"\n(" + sqlStatusText(status) + ")";
            annotationMessage(text.c_str(), MessageError);
            return false;
        }
        setName(name);
        database = made;
        madeAtOpening = opening ? name : std::string();
        showStatusMessage(("The annotation database \"" + name + "\" was made for this model in "
                           + sqlConnectionPlace(database) + ": save the model to keep its name in the model report.")
                              .c_str());
    }
    if (!connectAndUse(name)) {
        // A connection the user gave up is no fault to report: a model
        // being opened opens without the annotations of its database.
        if (database.isNull())
            return opening && openWithoutDatabase(reportFileName);
        const std::string text = "The annotation database \"" + name
            + "\" that the model names cannot be used: " + unreachable + ".\nThe model is not opened.";
        annotationMessage(text.c_str(), MessageError);
        if (!madeAtOpening.empty())
            dropDatabaseMadeAtOpening();
        return false;
    }
    loadFromDatabase();
    return true;
}

bool AnnotationStore::openWithoutDatabase(const std::string& reportFileName)
{
    const std::string name = getName();
    const std::string text = "The model " + reportFileName
        + (name.empty() ? std::string(" is opened without an annotation database: none was made, as no connection "
                                      "to a database server was made.")
                        : " is opened without the annotations of its annotation database \"" + name
                    + "\": no connection to the database was made.")
        + "\nAnnotations made in it are kept in the model, and saved with it, until it is opened with "
        + (name.empty() ? "an annotation database." : "its annotation database.");
    annotationMessage(text.c_str(), MessageWarningOk);
    logStream() << "AnnotationStore::openDatabase ==> " << reportFileName << " opened without its annotation database"
                << std::endl;
    return true;
}

std::string AnnotationStore::dropDatabaseMadeAtOpening()
{
    const std::string name = madeAtOpening;
    madeAtOpening.clear();
    if (name.empty() || name != getName() || !database.isOpen())
        return std::string();
    // Only while it holds nothing: an annotation in it is someone's work.
    {
        QSqlQuery rows(database.database());
        if (!rows.exec(QStringLiteral("SELECT COUNT(*) FROM db_annotations")) || !rows.next()
            || rows.value(0).toLongLong() != 0) {
            logStream() << "AnnotationStore::dropDatabaseMadeAtOpening ==> \"" << name << "\" is kept" << std::endl;
            return "The annotation database \"" + name + "\" made for it stays in " + sqlConnectionPlace(database)
                + ".";
        }
    }
    const std::string place = sqlConnectionPlace(database);
    bool dropped = false;
    if (database.dialect() == DialectSqlite) {
        // Its own file, and the connection on it goes first.
        const QString file = database.database().databaseName();
        const bool ownFile = QFileInfo(file).fileName() == QString::fromStdString(name) + QStringLiteral(".sqlite");
        removeSqlConnection(database.name());
        database = SqlConnection();
        dropped = ownFile && QFile::remove(file);
    } else if (isValidDatabaseName(name)) {
        QSqlQuery drop(database.database());
        dropped = runStatement(drop, sqlDropDatabase, database.dialect(), {}, QString::fromStdString(name));
        if (!dropped)
            sqlErrorToStatus(drop, database.dialect());
    }
    logStream() << "AnnotationStore::dropDatabaseMadeAtOpening ==> \"" << name << "\" "
                << (dropped ? "removed" : "could not be removed") << " from " << place << std::endl;
    return dropped ? "The annotation database \"" + name + "\" made for it was removed again: it held nothing."
                   : "The annotation database \"" + name + "\" made for it stays, empty, in " + place + ".";
}

bool AnnotationStore::connectAndUse(const std::string& name)
{
    if (database.isNull()) {
        SqlDialect dialect = DialectNone;
        database = openDatabaseConnection(name, &dialect, std::string());
        if (database.isNull())
            return false;
    }
    return useOwnDatabase(name);
}

bool AnnotationStore::useOwnDatabase(const std::string& name)
{
    // SQLite keeps each database in a file of its own beside the file the
    // connection was opened on; an earlier program kept the annotations in
    // that very file, which is used as it is while no file of the name is
    // there. A file that is itself a database's own ("<name>.sqlite") holds
    // that database only, never another model's annotations.
    if (database.dialect() == DialectSqlite) {
        const QFileInfo current(database.database().databaseName());
        const bool ownFileOfADatabase = current.suffix() == QLatin1String("sqlite")
            && isValidDatabaseName(current.completeBaseName().toStdString());
        bool exists = false;
        if (!ownFileOfADatabase && databaseExists(name, database, &exists) == 0 && !exists
            && probeTextColumns() == 0) {
            logStream() << "AnnotationStore::useOwnDatabase ==> the annotations of \"" << name << "\" are kept in "
                        << sqlConnectionPlace(database) << std::endl;
            unreachable.clear();
            return true;
        }
    }
    // A database that cannot be selected leaves the connection on whichever
    // one it had: its tables are not this model's annotations.
    if (const int status = selectModelDatabase(name, database); status != 0) {
        unreachable = status == 30 ? sqlConnectionPlace(database) + " holds no database of that name"
                                   : sqlConnectionPlace(database) + " refused it: " + sqlStatusText(status);
        return false;
    }
    if (const int status = probeTextColumns(); status != 0) {
        unreachable = "its tables are no annotation tables (" + sqlStatusText(status) + ")";
        return false;
    }
    readLabelColumnSizes();
    unreachable.clear();
    return true;
}

void AnnotationStore::readLabelColumnSizes()
{
    // Our tables hold 255 characters; a database another program made may
    // hold more, and a label it holds is no label to refuse. The driver
    // gives a column's size in bytes: the server is asked for characters.
    labelColumnSize = categoryColumnSize = 255;
    if (database.dialect() != DialectMySql)
        return;
    QSqlQuery sizes(database.database());
    if (!sizes.exec(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
                                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'db_annotations' AND "
                                   "COLUMN_NAME IN ('label', 'category')")))
        return;
    while (sizes.next()) {
        bool ok = false;
        const long long size = sizes.value(1).toLongLong(&ok);
        if (!ok || size <= 0)
            continue;
        const int held = static_cast<int>(std::min<long long>(size, std::numeric_limits<int>::max()));
        (sizes.value(0).toString().compare(QLatin1String("label"), Qt::CaseInsensitive) == 0 ? labelColumnSize
                                                                                             : categoryColumnSize)
            = held;
    }
}

int AnnotationStore::probeTextColumns()
{
    QSqlQuery query(database.database());
    if (runStatement(query, sqlProbeTextColumns, database.dialect()))
        return 0;
    const int status = sqlErrorToStatus(query, database.dialect());
    return status == 0 ? 27 : status;
}

bool AnnotationStore::loadFromDatabase()
{
    if (database.isNull())
        return false;
    useOwnDatabase(getName());
    const QSqlDatabase db = database.database();
    const SqlDialect dialect = database.dialect();

    // Three statements for the whole store, not four per annotation: a
    // store of thousands loads in one pass over each table.
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!runStatement(rows, sqlSelectAllAnnotations, dialect))
        return reportLoadFailure(rows, dialect, "annotations");
    std::unordered_map<int, AnnotationFont> fontTable;
    {
        QSqlQuery fonts(db);
        fonts.setForwardOnly(true);
        if (runStatement(fonts, sqlSelectAllFonts, dialect)) {
            while (fonts.next()) {
                AnnotationFont& font = fontTable[fonts.value(0).toInt()];
                font.fontName = fonts.value(1).toString().toStdString();
                font.fontSize = fonts.value(2).toInt();
                font.fontWeight = fonts.value(3).toInt();
                font.fontItalic = fonts.value(4).toInt() != 0;
            }
        }
    }
    const AnnotationFontLookup lookUp = [&fontTable](int fontId, AnnotationFont* font) {
        const auto found = fontTable.find(fontId);
        if (found == fontTable.end())
            return false;
        *font = found->second;
        return true;
    };

    std::vector<std::unique_ptr<AnnotationScan>> read;
    std::unordered_map<int, AnnotationScan*> byKey;
    while (rows.next()) {
        auto annotation = std::make_unique<AnnotationScan>();
        annotation->setView(view);
        annotation->setStore(this);
        const int key = rows.value(0).toInt();
        annotation->takeDatabaseRow(rows, 1, key, lookUp);
        byKey.emplace(key, annotation.get());
        read.push_back(std::move(annotation));
    }
    rows.finish();

    QSqlQuery scans(db);
    scans.setForwardOnly(true);
    if (!runStatement(scans, sqlSelectAllAnnotationScans, dialect))
        return reportLoadFailure(scans, dialect, "annotation");
    while (scans.next()) {
        const auto owner = byKey.find(scans.value(0).toInt());
        if (owner != byKey.end())
            owner->second->takeDatabaseScanRow(scans, 1, lookUp);
    }
    scans.finish();

    // A tie-in shows as its object, as one read from a file does.
    for (auto& annotation : read)
        attachRead(annotation.release());
    storeTablesDigest();
    listRead = true;
    return true;
}

int AnnotationStore::tablesDigest(AnnotationDigest* out)
{
    QByteArray buffer;
    for (const char* table : {"db_annotations", "db_annotation_scans"}) {
        QSqlQuery query(database.database());
        query.setForwardOnly(true);
        // Tables that cannot be read are no change of another user's: the
        // digest is not made of what could be read.
        if (!runStatement(query, sqlSelectAllFrom, database.dialect(), {}, QString::fromLatin1(table), false)) {
            const int status = sqlErrorToStatus(query, database.dialect());
            return status == 0 ? 27 : status;
        }
        buffer.append(table);
        const int columns = query.record().count();
        while (query.next()) {
            buffer.append('[');
            for (int c = 0; c < columns; ++c)
                appendValue(buffer, query.value(c));
            buffer.append(']');
        }
    }
    *out = digestOf(buffer);
    return 7;
}

int AnnotationStore::refreshDatabase(bool* changed)
{
    // A database out of reach has not changed: the list stays as it is,
    // and what is made meanwhile is kept in the model.
    if (!reachDatabase()) {
        logStream() << "AnnotationStore::refresh ==> the annotation database \"" << getName()
                    << "\" was not reached: " << unreachable << std::endl;
        return 27;
    }
    AnnotationDigest current;
    if (const int status = tablesDigest(&current); status != 7)
        return status;
    // Another user's change is told from the tables as they were before
    // the annotations kept in the model are written: those are no one
    // else's.
    const bool othersChanged = current != digest();
    const bool kept = keptAnnotationCount() > 0;
    if (kept)
        writeKeptAnnotations();
    if (othersChanged) {
        // On the status line: a box here would take the click of the very
        // pick or command that asked for the refresh.
        showStatusMessage("The database has changed, refreshing");
        reload(true);
        *changed = true;
    } else if (kept) {
        storeTablesDigest();
    }
    return 7;
}

bool AnnotationStore::reachDatabase()
{
    if (database.isNull()) {
        unreachable = "the model has no connection to it";
        return false;
    }
    bool again = false;
    if (!reachSqlConnection(database, &unreachable, &again))
        return false;
    // A new connection has no database selected yet.
    if (again) {
        if (!useOwnDatabase(getName()))
            return false;
        logStream() << "AnnotationStore::reachDatabase ==> connected again to " << sqlConnectionPlace(database)
                    << std::endl;
    }
    unreachable.clear();
    return true;
}

int AnnotationStore::keptAnnotationCount() const
{
    return static_cast<int>(
        std::count_if(annotations.begin(), annotations.end(), [](const AnnotationScan* a) { return a->keptInModel; }));
}

int AnnotationStore::writeKeptAnnotations()
{
    // In the order they were made; after one that could not be written the
    // rest wait with it.
    int written = 0;
    int left = 0;
    for (AnnotationScan* annotation : annotations) {
        if (!annotation->keptInModel)
            continue;
        if (left == 0 && annotation->insertIntoDatabase() == 0) {
            annotation->keptInModel = false;
            ++written;
            continue;
        }
        ++left;
    }
    if (written > 0) {
        const std::string text = std::to_string(written) + (written == 1 ? " annotation" : " annotations")
            + " kept in the model while the annotation database could not be reached "
            + (written == 1 ? "is" : "are") + " now written to \"" + getName() + "\".";
        logStream() << "AnnotationStore::writeKeptAnnotations ==> " << text << std::endl;
        showStatusMessage(text.c_str());
    }
    return left;
}

void AnnotationStore::tellKept(const AnnotationScan& annotation) const
{
    const std::string text = "The annotation \"" + annotation.label
        + "\" is kept in the model: it could not be written to the annotation database \"" + getName()
        + "\", because " + unreachable
        + ".\nIt is written there when the database can be reached again: at the next change of the model's "
          "annotations, or when the model is saved. Until then the model has changes to save.";
    annotationMessage(text.c_str(), MessageWarningOk);
}

int AnnotationStore::labelLimit(bool category) const
{
    if (!inDatabaseMode())
        return 0;
    switch (database.dialect()) {
    case DialectMySql:
    case DialectSqlServer:
    case DialectOracle:
        return category ? categoryColumnSize : labelColumnSize;
    default:
        return 0; // SQLite keeps a text of any length
    }
}

std::string AnnotationStore::labelRefusal(const std::string& label, const std::string& category) const
{
    struct Text {
        const char* what;
        const char* whats;
        const std::string* text;
        int limit;
    };
    const Text texts[]
        = { { "label", "labels", &label, labelLimit() }, { "category", "categories", &category, labelLimit(true) } };
    for (const Text& t : texts) {
        if (t.limit <= 0)
            continue;
        const int count = columnCharacters(*t.text, database.dialect());
        if (count > t.limit)
            return std::string("The ") + t.what + " \"" + textBeginning(*t.text) + "\" has "
                + countWithCommas(static_cast<unsigned long long>(count)) + " characters: the annotation database \""
                + getName() + "\" keeps " + t.whats + " of at most " + std::to_string(t.limit) + " characters.";
    }
    return std::string();
}

bool AnnotationStore::keepsLabel(const std::string& label, const std::string& category) const
{
    const std::string why = labelRefusal(label, category);
    if (why.empty())
        return true;
    annotationMessage((why + "\nGive a shorter one.").c_str(), MessageError);
    return false;
}

void AnnotationStore::tellRefused(const std::string& why)
{
    if (refusedDuringMove)
        refusedDuringMove->push_back(why);
    else
        annotationMessage(why.c_str(), MessageError);
}

AnnotationStored AnnotationStore::storeNewAnnotation(AnnotationScan* annotation)
{
    if (!annotation || !inDatabaseMode())
        return AnnotationStored::Stored;
    if (!annotation->getStore())
        annotation->setStore(this);
    // A label the database cannot hold is refused before anything is
    // written or kept, with the limit named: the server would refuse it at
    // whatever later time it was written.
    if (const std::string why = labelRefusal(annotation->label, annotation->category); !why.empty()) {
        tellRefused(why);
        return AnnotationStored::Refused;
    }
    // The annotations kept before it go first, so that they keep their
    // order.
    if (reachDatabase() && writeKeptAnnotations() == 0) {
        const int status = annotation->insertIntoDatabase();
        if (status == 0)
            return AnnotationStored::Stored;
        // The database answered, and refused the rows: that is no reach of
        // it to wait for. The box names the annotation and the server's
        // cause.
        if (reachDatabase()) {
            tellRefused(std::string("Failed to add annotation to database.\n")
                + (status == 28 ? "Access denied, check permissions."
                                : "The annotation \"" + textBeginning(annotation->label)
                            + "\" was refused by the annotation database \"" + getName()
                            + "\": " + sqlStatusText(status) + "."));
            return AnnotationStored::Refused;
        }
    } else if (unreachable.empty()) {
        unreachable = "the annotations kept in the model before it could not be written";
    }
    annotation->keptInModel = true;
    if (owner)
        owner->markModified();
    tellKept(*annotation);
    return AnnotationStored::KeptInModel;
}

std::string AnnotationStore::writeAnnotationsKeptInModel()
{
    if (!inDatabaseMode()) {
        // What the annotation file could not take is written now when it
        // can be, under its lock.
        if (!fileIsBehind())
            return std::string();
        bool changed = false;
        if (refresh(&changed) != 15)
            writeFile();
        if (!fileIsBehind())
            return std::string();
        const int left = keptAnnotationCount();
        std::string text = left == 0 ? std::string("changes to ") + std::to_string(changedOutsideFile)
                + (changedOutsideFile == 1 ? " annotation are" : " annotations are")
                                     : std::to_string(left) + (left == 1 ? " annotation is" : " annotations are");
        return text + " kept in the model only: the annotation file " + dataFileName + " could not be written ("
            + unwrittenCause() + ").";
    }
    if (keptAnnotationCount() == 0)
        return std::string();
    bool changed = false;
    refresh(&changed);
    const int left = keptAnnotationCount();
    if (left == 0)
        return std::string();
    return std::to_string(left) + (left == 1 ? " annotation is" : " annotations are")
        + " kept in the model only: the annotation database \"" + getName() + "\" could not be reached ("
        + (unreachable.empty() ? std::string("they were refused") : unreachable) + ").";
}

std::string AnnotationStore::keptAnnotationsText() const
{
    std::string text;
    for (const AnnotationScan* annotation : annotations)
        if (annotation->keptInModel)
            annotation->appendToText(text);
    return text;
}

std::string AnnotationStore::keptAnnotationsNote() const
{
    std::vector<std::string> labels;
    for (const AnnotationScan* annotation : annotations)
        if (annotation->keptInModel)
            labels.push_back("\"" + textBeginning(annotation->label) + "\"");
    // The changes an annotation file could not take that are no annotations
    // to keep (deletions, renames, labels moved) are given up by a close
    // that gives up the model's changes: said so.
    std::string changes;
    if (!inDatabaseMode() && changedOutsideFile > 0)
        changes = " Changes to " + std::to_string(changedOutsideFile)
            + (changedOutsideFile == 1 ? " annotation of its file (deleted, renamed or changed) are"
                                       : " annotations of its file (deleted, renamed or changed) are")
            + (labels.empty() ? " in this model only, not saved yet: Update or Save As writes them with the model; "
                                "Ignore gives them up."
                              : " in this model only too; Ignore gives those up.");
    if (labels.empty() && changes.empty())
        return std::string();
    const std::string why = inDatabaseMode()
        ? std::string()
        : "Its annotation file " + dataFileName + " could not be written (" + unwrittenCause() + ").";
    if (labels.empty())
        return why + changes;
    // A question names the first few; the count says how many.
    constexpr std::size_t named = 5;
    std::string list;
    for (std::size_t i = 0; i < labels.size() && i < named; ++i)
        list += (i == 0 ? "" : ", ") + labels[i];
    if (labels.size() > named)
        list += " and " + std::to_string(labels.size() - named) + " more";
    const std::string kept = std::to_string(labels.size())
        + (labels.size() == 1 ? " annotation is" : " annotations are") + " kept in this model only, not saved yet: "
        + list + ". ";
    if (!inDatabaseMode())
        return kept + why + changes;
    const std::string where
        = getName().empty() ? std::string("Its annotation database") : "Its annotation database \"" + getName() + "\"";
    return kept + where + " could not be reached (" + (unreachable.empty() ? std::string("it refused them") : unreachable)
        + ").";
}

int AnnotationStore::takeKeptAnnotations(const std::string& text)
{
    if (text.empty())
        return keptAnnotationCount();
    // In a file the lock is taken first, so that what is added goes into
    // the file as it is now.
    bool changed = false;
    const bool fileLocked = !inDatabaseMode() && refresh(&changed) == 7;
    // Only whole blocks, each from its start to its end line, and each with
    // a label: a report damaged mid-block gives no half annotation.
    std::vector<std::string> blocks;
    {
        std::istringstream stream(text);
        std::string line;
        std::string block;
        bool inBlock = false;
        while (std::getline(stream, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "StartAnnotation" || line == "StartAnnotation,") {
                inBlock = true;
                block.clear();
            } else if (inBlock && (line == "EndAnnotation" || line == "EndAnnotation,")) {
                blocks.push_back(block + "EndAnnotation\n");
                inBlock = false;
            } else if (inBlock) {
                block += line + "\n";
            }
        }
    }
    int added = 0;
    for (const std::string& block : blocks) {
        std::istringstream stream(block);
        auto annotation = std::make_unique<AnnotationScan>();
        annotation->setView(view);
        annotation->setStore(this);
        // One the store holds already was written after all.
        if (annotation->readFromStream(stream) != 7 || annotation->label.empty() || !isUnique(annotation.get()))
            continue;
        annotation->keptInModel = true;
        // Its tie-in object is the model's: the report holds it.
        attachRead(annotation.release(), false);
        ++added;
    }
    if (added > 0)
        logStream() << "AnnotationStore::takeKeptAnnotations ==> " << added
                    << (added == 1 ? " annotation" : " annotations") << " kept in the model taken back" << std::endl;
    if (inDatabaseMode()) {
        // Written now when the database answers; else kept until it does.
        if (added > 0 && reachDatabase()) {
            writeKeptAnnotations();
            storeTablesDigest();
        }
    } else if (added > 0 && (fileLocked || lockUnavailable)) {
        // writeFile clears what it wrote of them, and lets the lock go; a
        // file that cannot take them leaves them kept in the model.
        writeFile();
    } else if (fileLocked) {
        releaseLock();
    }
    return keptAnnotationCount();
}

void AnnotationStore::reloadFromDatabase()
{
    if (database.isNull())
        return;
    reloadWith([this] { return loadFromDatabase(); }, false);
}

bool AnnotationStore::changeStore(const std::string& reportFileName, const std::string& fileName, bool move)
{
    // What the store held, out of the list: the new store's annotations
    // come in, then those moved.
    std::list<AnnotationScan*> held;
    held.swap(annotations);
    cursor = annotations.end();
    listRead = false;
    // Annotations kept in the model while their database could not be
    // reached are in no store to leave them in: they go to the new one
    // whatever the answer.
    const bool anyKept = std::any_of(held.begin(), held.end(), [](const AnnotationScan* a) { return a->keptInModel; });
    // Moves the held annotations (all, or those kept in the model only) the
    // new store has none of the identity of into it, each as store takes it
    // (false: refused, it stays held).
    const auto moveHeld = [this, &held, move](const std::function<bool(AnnotationScan*)>& store) {
        for (auto it = held.begin(); it != held.end();) {
            AnnotationScan* a = *it;
            const bool kept = a->keptInModel;
            if (!move && !kept) {
                ++it;
                continue;
            }
            a->keptInModel = false;
            a->setStore(this);
            if (!isUnique(a) || !store(a)) {
                a->keptInModel = kept;
                ++it;
                continue;
            }
            annotations.push_back(a);
            it = held.erase(it);
        }
    };
    const std::string linkBefore = getName();
    const std::string fileBefore = dataFileName;
    bool opened = false;
    if (inDatabaseMode()) {
        dataFileName.clear();
        opened = openDatabase(reportFileName, false);
        if (opened && (move || anyKept)) {
            // What the database refuses is said once, naming each
            // annotation and why, and where it stays.
            std::vector<std::string> refused;
            refusedDuringMove = &refused;
            moveHeld([this](AnnotationScan* a) { return storeNewAnnotation(a) != AnnotationStored::Refused; });
            refusedDuringMove = nullptr;
            storeTablesDigest();
            if (!refused.empty()) {
                std::string text = std::to_string(refused.size())
                    + (refused.size() == 1 ? " annotation was" : " annotations were")
                    + " not moved to the annotation database \"" + getName() + "\""
                    + (fileBefore.empty() ? std::string(":")
                                          : "; " + std::string(refused.size() == 1 ? "it stays" : "they stay")
                                + " in the file " + fileBefore + ":");
                text += messageList(refused, text);
                annotationMessage(text.c_str(), MessageError);
            }
        }
    } else {
        const int status = openFile(fileName);
        opened = status == 7;
        if (!opened && status >= 0 && status < 40)
            annotationMessage((fileName + ": " + statusMessageTable[status].text).c_str(), MessageError);
        bool changed = false;
        if (opened && (move || anyKept) && !lockRefused(refresh(&changed))) {
            // A file keeps what it is given.
            moveHeld([](AnnotationScan*) { return true; });
            // A file that cannot take them leaves them kept in the model,
            // as the user is told: a store newly in force has told nothing.
            toldUnwritten.clear();
            if (const int written = writeFile(); written == 3 && fileIsBehind())
                tellUnwritten();
            else if (written != 8)
                annotationMessage((fileName + ": " + statusMessageTable[written].text).c_str(), MessageError);
        }
    }
    // A database made for the model now is a link its report keeps when
    // the model is saved.
    if (owner && getName() != linkBefore)
        owner->markModified();
    // What stays where it was leaves the model, with the tie-in objects no
    // annotation of the store draws now.
    // Those kept in the model only stay in it, still to be written, when the
    // new store could not take them.
    AnnotationViewHooks* hooks = annotationViewHooks();
    for (AnnotationScan* a : held) {
        if (a->keptInModel && isUnique(a)) {
            annotations.push_back(a);
            continue;
        }
        const bool drawn = std::any_of(annotations.begin(), annotations.end(), [a](const AnnotationScan* kept) {
            return kept->type == 111 && kept->label == a->label;
        });
        if (a->type == 111 && !drawn && hooks && view)
            hooks->removeTieInObject(view, "Tie-In_" + a->label);
        delete a;
    }
    return opened;
}
