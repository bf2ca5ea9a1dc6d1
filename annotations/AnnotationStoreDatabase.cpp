// The database back end of the annotation store: one database per model
// with the tables db_annotations, db_annotation_scans and db_fonts. Other
// users' changes are seen through a digest of the two annotation tables.

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/SqlErrors.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/scenetree/ModelReport.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <memory>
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

// Shows why a load failed ("annotations": the list, "annotation": one's
// rows); always false.
bool reportLoadFailure(const QSqlQuery& query, SqlDialect dialect, const char* what)
{
    const int status = sqlErrorToStatus(query, dialect);
    const std::string text = std::string("Failed to load ") + what + " from database.\n"
        + (status == 28 ? "Access denied, check permissions." : "Unknown error.");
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
    name = makeDatabaseName(name);
    const int status = createDatabase(name, *connection);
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

bool AnnotationStore::openDatabase(const std::string& reportFileName)
{
    std::string name = databaseName;
    if (name.empty()) {
        const int answer = annotationMessage(
            "No annotations database specified in report file.\nAre you sure you want to continue opening the "
            "file?\nPress \"Yes\" to create an empty schema for future use.\nPress \"No\" to stop and change the "
            "global options to use an annotations text file.",
            MessageQuestion);
        if (answer != 1)
            return false;
        name = reportFileName;
        SqlConnection made;
        const int status = createAnnotationDatabase(name, &made);
        if (status == 31)
            return false;
        if (status != 0) {
            const std::string text = "Failed to create database, check access permissions.\nIf necessary, get your "
                                     "DBA to create the annotations database \""
                + getBaseName(name) + "\"";
            annotationMessage(text.c_str(), MessageError);
            return false;
        }
        databaseName = name;
        writeSchemaToReport(reportFileName);
        database = made;
    }
    if (!connectAndUse(name))
        return false;
    loadFromDatabase();
    return true;
}

bool AnnotationStore::connectAndUse(const std::string& name)
{
    if (database.isNull()) {
        SqlDialect dialect = DialectNone;
        database = openDatabaseConnection(name, &dialect, std::string());
        if (database.isNull())
            return false;
    }
    // A database that cannot be selected leaves the connection on whichever
    // one it had: its tables are not this model's annotations.
    if (useDatabase(name, database) != 0)
        return false;
    return probeTextColumns() == 0;
}

int AnnotationStore::probeTextColumns()
{
    QSqlQuery query(database.database());
    if (runStatement(query, sqlProbeTextColumns, database.dialect()))
        return 0;
    const int status = sqlErrorToStatus(query, database.dialect());
    return status == 0 ? 27 : status;
}

namespace {

// The report's text in the encoding its declaration names (original is the
// report as it was read): a report is ISO-8859-1, and a character that encoding lacks goes in as a character
// reference, which every XML reader turns back into the character.
QByteArray reportBytesInDeclaredEncoding(const QDomDocument& document, const QByteArray& original)
{
    QString text = document.toString();
    // The declaration goes back as the report had it.
    if (original.startsWith("<?xml") && text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype oldEnd = original.indexOf("?>");
        const qsizetype newEnd = text.indexOf(QLatin1String("?>"));
        if (oldEnd > 0 && newEnd > 0)
            text.replace(0, newEnd + 2, QString::fromLatin1(original.left(oldEnd + 2)));
    }
    const QDomNode first = document.firstChild();
    const bool latin1 = first.isProcessingInstruction()
        && first.toProcessingInstruction().data().contains(QLatin1String("8859-1"), Qt::CaseInsensitive);
    if (!latin1)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x100)
            bytes.append(static_cast<char>(c));
        else
            bytes.append("&#" + QByteArray::number(static_cast<uint>(c)) + ';');
    }
    return bytes;
}

} // namespace

bool AnnotationStore::writeSchemaToReport(const std::string& reportFileName)
{
    const QString reportName = QString::fromStdString(reportFileName);
    QDomDocument document(QStringLiteral("mydocument"));
    // The report is read as a report is opened: only a regular file within
    // a report's size, and given to the document model only once the
    // report's own reader found it within a report's bounds (the document
    // model would expand entities and check attributes without bound).
    QByteArray original;
    std::string whyNot;
    if (!readModelReportBytes(reportFileName, original, &whyNot) || !isReportXmlWithinBounds(original, &whyNot)) {
        writeTrace("AnnotationStore::writeSchemaToReport", reportFileName + ": " + whyNot);
        return false;
    }
    if (!document.setContent(original))
        return false;
    QDomElement root = document.documentElement();
    const QString name = QString::fromStdString(databaseName);
    bool found = false;
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.toElement().tagName() != QLatin1String("schema"))
            continue;
        const QDomText text = document.createTextNode(name);
        if (child.firstChild().isNull())
            child.appendChild(text);
        else
            child.replaceChild(text, child.firstChild());
        found = true;
        break;
    }
    if (!found) {
        QDomElement schema = document.createElement(QStringLiteral("schema"));
        schema.appendChild(document.createTextNode(name));
        root.appendChild(schema);
    }

    // The previous report stays as the back-up; the new one replaces the
    // report only once it is completely written.
    const QString backup = QString::fromStdString(changeExtension(reportFileName, "OldOVR.bak"));
    QFile::remove(backup);
    if (!QFile::copy(reportName, backup))
        return false;
    QSaveFile out(reportName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = reportBytesInDeclaredEncoding(document, original);
    return out.write(bytes) == bytes.size() && commitSaveFile(out);
}

bool AnnotationStore::loadFromDatabase()
{
    if (database.isNull())
        return false;
    useDatabase(databaseName, database);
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

    for (auto& annotation : read)
        attachRead(annotation.release(), false);
    storeTablesDigest();
    return true;
}

int AnnotationStore::tablesDigest(AnnotationDigest* out)
{
    QByteArray buffer;
    for (const char* table : {"db_annotations", "db_annotation_scans"}) {
        QSqlQuery query(database.database());
        query.setForwardOnly(true);
        if (!runStatement(query, sqlSelectAllFrom, database.dialect(), {}, QString::fromLatin1(table), false))
            continue;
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
    AnnotationDigest current;
    if (const int status = tablesDigest(&current); status != 7)
        return status;
    if (current != digest()) {
        annotationMessage("The database has changed, refreshing", MessageInformation);
        reload(true);
        *changed = true;
    }
    return 7;
}

void AnnotationStore::reloadFromDatabase()
{
    if (database.isNull())
        return;
    reloadWith([this] { return loadFromDatabase(); }, false);
}
