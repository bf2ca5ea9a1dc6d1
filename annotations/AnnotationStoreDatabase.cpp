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

// How long the question before a model's changes are given up waits for
// the database server to answer before it says what is kept without it.
constexpr int questionAnswerSeconds = 5;

// How long a statement waits for a lock another client of the server holds
// (the tables locked, a backup's global read lock, rows of an open
// transaction) before it fails as a database that cannot be written now:
// the change is then kept in the model, and the user told, where the
// program would otherwise hang, and the question before its changes are
// given up with it, until the lock goes.
constexpr int lockWaitSeconds = 5;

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

// Shows why a load failed ("annotations": the list, "annotation": one's
// rows); always false.
bool reportLoadFailure(const QSqlQuery& query, SqlDialect dialect, const char* what)
{
    const int status = sqlErrorToStatus(query, dialect);
    // A server gone away is said by whoever asked for the load.
    if (sqlReachIsPassing(lastSqlFailure().reach))
        return false;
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
    // Each annotation's id (AnnotationIdentity), in a column other
    // programs' statements, which name their columns, pass over.
    status = addMissingColumns(connection, "db_annotations", { "annotationUid" }, { "varchar(36)" });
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
        takeConnection(made);
        madeAtOpening = opening ? name : std::string();
        showStatusMessage(("The annotation database \"" + name + "\" was made for this model in "
                           + sqlConnectionPlace(database) + ": save the model to keep its name in the model report.")
                              .c_str());
    }
    // A server that went away as the model was being opened (stopped,
    // restarted, its connection lost) is a server away, not a database
    // that cannot be used: connected to once more, else the model opens
    // without its annotations, which are read, and what is made meanwhile
    // written, once it is back.
    const auto away = [this] {
        const SqlReach reach = lastSqlFailure().reach;
        return !database.isNull() && sqlReachIsPassing(reach);
    };
    noteSqlFailure(0, std::string(), SqlReach::Answered);
    bool used = connectAndUse(name);
    if (!used && away())
        used = reachDatabase();
    if (!used) {
        // A connection the user gave up is no fault to report: a model
        // being opened opens without the annotations of its database.
        if (database.isNull())
            return opening && openWithoutDatabase(reportFileName);
        if (away())
            return openWhileAway(reportFileName);
        const std::string text = "The annotation database \"" + name
            + "\" that the model names cannot be used: " + unreachable + ".\nThe model is not opened.";
        annotationMessage(text.c_str(), MessageError);
        if (!madeAtOpening.empty())
            dropDatabaseMadeAtOpening();
        return false;
    }
    if (!loadFromDatabase() && away() && !(reachDatabase() && loadFromDatabase())) {
        unreachable = whyNotDone();
        return openWhileAway(reportFileName);
    }
    return true;
}

bool AnnotationStore::openWhileAway(const std::string& reportFileName)
{
    const std::string text = "The model " + reportFileName + " is opened without the annotations of its annotation "
        + "database \"" + getName() + "\": " + unreachable
        + ".\nAnnotations made in it are kept in the model, and written to that database once it can be reached "
          "again: at the next change of the model's annotations, when the model is saved, or at Refresh, which "
          "also shows the database's annotations then.";
    annotationMessage(text.c_str(), MessageWarningOk);
    logStream() << "AnnotationStore::openDatabase ==> " << reportFileName << " opened while its annotation database "
                << "is away: " << unreachable << std::endl;
    listRead = false;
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
        + (name.empty() ? std::string("\nAnnotations made in it are kept in the model, and saved with it, until it "
                                      "is opened with an annotation database.")
                        : std::string("\nAnnotations made in it are kept in the model, and written to that database "
                                      "once a connection to it is made: the connection is asked for again at the "
                                      "next change of the model's annotations, when the model is saved, and at "
                                      "Refresh."));
    // Asked for again, as the box says.
    mayAskForConnection = !name.empty();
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
        takeConnection(SqlConnection());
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
        takeConnection(openDatabaseConnection(name, &dialect, std::string()));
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
            takeUidColumn();
            unreachable.clear();
            return true;
        }
    }
    // A database that cannot be selected leaves the connection on whichever
    // one it had: its tables are not this model's annotations.
    if (const int status = selectModelDatabase(name, database); status != 0) {
        unreachable = sqlReachIsPassing(lastSqlFailure().reach) ? whyNotDone()
            : status == 30 ? sqlConnectionPlace(database) + " holds no database of that name"
                           : sqlConnectionPlace(database) + " refused it: " + sqlStatusText(status);
        return false;
    }
    // Bounded before the tables are first touched: another client holding
    // them would otherwise hold up the opening itself without end.
    boundLockWaits();
    // A probe that fails because the server went away, or because another
    // client kept the tables locked past the wait, says nothing of them.
    if (const int status = probeTextColumns(); status != 0) {
        unreachable = sqlReachIsPassing(lastSqlFailure().reach)
            ? whyNotDone()
            : "its tables are no annotation tables (" + sqlStatusText(status) + ")";
        return false;
    }
    readLabelColumnSizes();
    takeUidColumn();
    unreachable.clear();
    return true;
}

QString AnnotationStore::uidColumn() const
{
    return uidColumnThere ? QStringLiteral("annotationUid") : QStringLiteral("NULL");
}

void AnnotationStore::takeUidColumn()
{
    const QString column = QStringLiteral("annotationUid");
    uidColumnThere = database.database().record(QStringLiteral("db_annotations")).indexOf(column) >= 0;
    if (uidColumnThere)
        return;
    // Another program may add it at the same moment: whether it is there
    // afterwards is what counts.
    const int status = addMissingColumns(database, "db_annotations", { "annotationUid" }, { "varchar(36)" });
    uidColumnThere = database.database().record(QStringLiteral("db_annotations")).indexOf(column) >= 0;
    if (!uidColumnThere)
        logStream() << "AnnotationStore::takeUidColumn ==> the annotation database \"" << getName()
                    << "\" keeps no annotation ids (" << sqlStatusText(status)
                    << "): its annotations are told apart by maker, time, label and points" << std::endl;
}

void AnnotationStore::boundLockWaits()
{
    if (!sqlBoundLockWaits[database.dialect()])
        return;
    QSqlQuery bound(database.database());
    if (!runStatement(bound, sqlBoundLockWaits, database.dialect(), { lockWaitSeconds, lockWaitSeconds }, QString(),
            false))
        sqlErrorToStatus(bound, database.dialect());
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
    // Tables read although they are not the model's own database's (the
    // file the connection was opened on) are written as well: they keep
    // ids too.
    if (!uidColumnThere && database.isOpen() && probeTextColumns() == 0)
        takeUidColumn();
    const QSqlDatabase db = database.database();
    const SqlDialect dialect = database.dialect();
    // SQLite's count of other connections' commits, asked before anything
    // is read: one that came after is not in what is read, and a count
    // that leaves it out makes the next refresh look.
    const long long dataVersion = sqliteDataVersionOf(database);
    // The rows and the sums that say what they were are read as one: a row
    // committed between the two would otherwise count as read, and never
    // be listed.
    SqlTransaction snapshot(database);

    // Three statements for the whole store, not four per annotation: a
    // store of thousands loads in one pass over each table.
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!runStatement(rows, sqlSelectAllAnnotations, dialect, {}, uidColumn()))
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

    AnnotationTableSums tables;
    const bool sumsRead = readTableSums(&tables) == 7;
    snapshot.commit();
    // A tie-in shows as its object, as one read from a file does.
    for (auto& annotation : read)
        attachRead(annotation.release());
    if (sumsRead)
        noteInStep(tables, dataVersion);
    else
        forgetTablesState();
    listRead = true;
    return true;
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
    // SQLite says so when no other connection has committed since the list
    // last held what the tables hold; else the tables' sums are read (on
    // SQLite after its count of commits, so that a commit between the two
    // makes the next refresh look again).
    bool inStep = sqliteSaysInStep();
    if (!inStep) {
        const long long dataVersion = sqliteDataVersionOf(database);
        AnnotationTableSums current;
        // Tables that cannot be read now (another client holds them) leave
        // the list as it is, and what is kept in the model says why.
        if (const int status = readTableSums(&current); status != 7) {
            unreachable = whyNotDone();
            return status;
        }
        inStep = sumsKnown && current == storedSums;
        if (inStep)
            noteInStep(current, dataVersion);
    }
    // What others changed is read first: the annotations kept in the model
    // are then written only where the database does not hold them yet.
    if (!inStep) {
        // On the status line: a box here would take the click of the very
        // pick or command that asked for the refresh.
        showStatusMessage(listRead ? "The database has changed, refreshing"
                                   : ("The annotation database \"" + getName() + "\" is reached: its annotations "
                                         "are read now.")
                                         .c_str());
        reload(true);
        *changed = true;
    }
    writeKeptAnnotations();
    return 7;
}

bool AnnotationStore::reachDatabase()
{
    if (database.isNull()) {
        // Opened while no connection was made: asked for as the opening's
        // box said, until the user gives it up at a change.
        if (!mayAskForConnection || getName().empty() || !inDatabaseMode()) {
            unreachable = "the model has no connection to it";
            return false;
        }
        // Never in the middle of a change of the database.
        const bool busy = changing || waitingForWriters;
        if (busy || !connectAndUse(getName())) {
            mayAskForConnection = false;
            if (unreachable.empty() || database.isNull())
                unreachable = "no connection to its database server was made";
            // A connection to a server that answered it holds no such
            // database (another server, or the database not made yet) leads
            // nowhere: it is not kept, so that the next save or refresh asks
            // for one again. A server that went away meanwhile is connected
            // to again as it comes back.
            if (!database.isNull() && !sqlReachIsPassing(lastSqlFailure().reach)) {
                removeSqlConnection(database.name());
                takeConnection(SqlConnection());
            }
            return false;
        }
        logStream() << "AnnotationStore::reachDatabase ==> connected to " << sqlConnectionPlace(database)
                    << std::endl;
        unreachable.clear();
        return true;
    }
    bool again = false;
    if (!reachSqlConnection(database, &unreachable, &again))
        return false;
    // A new connection has no database selected yet, and SQLite's count of
    // commits is that connection's own.
    if (again) {
        inStepVersion = -1;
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
    // A save asks for a connection the model has not got.
    mayAskForConnection = true;
    bool changed = false;
    refresh(&changed);
    const int left = keptAnnotationCount();
    if (left == 0)
        return std::string();
    return std::to_string(left) + (left == 1 ? " annotation is" : " annotations are")
        + " kept in the model only: the annotation database \"" + getName() + "\" could not be reached ("
        + (unreachable.empty() ? std::string("they were refused") : unreachable) + ").";
}

void AnnotationStore::writeKeptAnnotationsIfAble()
{
    if (inDatabaseMode()) {
        // Over the connection the model has; none is asked for here. The
        // question waits for this: a server that hangs is not waited for.
        if (keptAnnotationCount() == 0 || database.isNull())
            return;
        if (!sqlServerAnswersWithin(database, questionAnswerSeconds, &unreachable))
            return;
        bool changed = false;
        refresh(&changed);
        return;
    }
    if (fileIsBehind()) {
        bool changed = false;
        if (refresh(&changed) != 15)
            writeFile();
    }
}

std::string AnnotationStore::keptAnnotationsText() const
{
    std::string text;
    for (const AnnotationScan* annotation : annotations)
        if (annotation->keptInModel)
            annotation->appendToText(text);
    return text;
}

int AnnotationStore::takeKeptAnnotations(const std::string& text)
{
    if (text.empty())
        return keptAnnotationCount();
    // A model opened read-only shows them and writes none: the program
    // that has its report open writes them.
    const bool readOnly = owner && owner->isReadOnly();
    // In a file the lock is taken first, so that what is added goes into
    // the file as it is now.
    bool changed = false;
    const bool fileLocked = !inDatabaseMode() && !readOnly && refresh(&changed) == 7;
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
    std::vector<std::pair<std::string, std::string>> renamed;
    for (const std::string& block : blocks) {
        std::istringstream stream(block);
        auto annotation = std::make_unique<AnnotationScan>();
        annotation->setView(view);
        annotation->setStore(this);
        if (annotation->readFromStream(stream) != 7 || annotation->label.empty())
            continue;
        // One the store holds already was written after all, under
        // whatever label it has been given since.
        if (findSame(*annotation))
            continue;
        // Another annotation holds its label: both stay, this one under a
        // label of its own.
        bool relabelled = false;
        if (findLabelHolder(*annotation)) {
            const std::string label = freeLabel(*annotation);
            if (!label.empty()) {
                renamed.emplace_back(annotation->label, label);
                annotation->label = label;
                relabelled = true;
            }
        }
        annotation->keptInModel = true;
        annotation->takenFromReport = true;
        // Its tie-in object is the model's: the report holds it, unless the
        // label it had is another's, whose object that is.
        attachRead(annotation.release(), relabelled);
        ++added;
    }
    tellRenamed(renamed, inDatabaseMode() ? "the annotation database \"" + getName() + "\""
                                          : "the annotation file " + dataFileName);
    if (added > 0)
        logStream() << "AnnotationStore::takeKeptAnnotations ==> " << added
                    << (added == 1 ? " annotation" : " annotations") << " kept in the model taken back" << std::endl;
    if (readOnly) {
        if (added > 0)
            logStream() << "AnnotationStore::takeKeptAnnotations ==> the model is open read-only: the program that "
                           "has its report open writes them"
                        << std::endl;
    } else if (inDatabaseMode()) {
        // Written now when the database answers; else kept until it does.
        if (added > 0 && reachDatabase())
            writeKeptAnnotations();
    } else if (added > 0 && (fileLocked || lockUnavailable)) {
        // writeFile clears what it wrote of them, and lets the lock go; a
        // file that cannot take them leaves them kept in the model.
        writeFile();
    } else if (fileLocked) {
        releaseLock();
    }
    return keptAnnotationCount();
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
    // new store does not hold (isSameAnnotation) into it, each as store
    // takes it (false: refused, it stays held). One whose label the new
    // store holds for another annotation goes under a label of its own, as
    // the user is told: both are kept.
    std::vector<std::pair<std::string, std::string>> renamed;
    const auto moveHeld = [this, &held, &renamed, move](const std::function<bool(AnnotationScan*)>& store) {
        for (auto it = held.begin(); it != held.end();) {
            AnnotationScan* a = *it;
            const bool kept = a->keptInModel;
            if (!move && !kept) {
                ++it;
                continue;
            }
            a->setStore(this);
            // There already: the new store's copy stays, this one leaves
            // the model.
            if (findSame(*a)) {
                a->keptInModel = false;
                ++it;
                continue;
            }
            if (findLabelHolder(*a)) {
                if (const std::string label = freeLabel(*a); !label.empty()) {
                    renamed.emplace_back(a->label, label);
                    a->label = label;
                    a->setItemText(label.c_str());
                    if (a->type == 111 && view)
                        if (AnnotationViewHooks* hooks = annotationViewHooks())
                            hooks->addTieInObject(view, a->placement1.point,
                                a->placement1.point - 0.04 * a->placement2.point, 0.02, "Tie-In_" + label);
                }
            }
            a->keptInModel = false;
            if (!store(a)) {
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
            // A label the database cannot hold stays where it is; the rest
            // join the list as kept in the model and are written together,
            // in one change of the database.
            moveHeld([this](AnnotationScan* a) {
                if (const std::string why = labelRefusal(a->label, a->category); !why.empty()) {
                    tellRefused(why);
                    return false;
                }
                a->keptInModel = true;
                return true;
            });
            refusedDuringMove = nullptr;
            if (keptAnnotationCount() > 0 && reachDatabase())
                writeKeptAnnotations();
            if (const int left = keptAnnotationCount(); left > 0) {
                if (owner)
                    owner->markModified();
                const std::string text = std::to_string(left) + (left == 1 ? " annotation is" : " annotations are")
                    + " kept in the model: the annotation database \"" + getName() + "\" could not take "
                    + (left == 1 ? "it" : "them") + ", because " + (unreachable.empty() ? whyNotDone() : unreachable)
                    + (left == 1 ? ".\nIt is" : ".\nThey are")
                    + " written there when it can be reached again: at the next change of the model's annotations, "
                      "or when the model is saved. Until then the model has changes to save.";
                annotationMessage(text.c_str(), MessageWarningOk);
            }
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
    tellRenamed(renamed, inDatabaseMode() ? "the annotation database \"" + getName() + "\""
                                          : "the annotation file " + dataFileName);
    for (AnnotationScan* a : held) {
        // Kept in the model only: in no store to leave it in. It stays,
        // still to be written.
        if (a->keptInModel) {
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
