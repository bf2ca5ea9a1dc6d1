// The annotation store with its annotations in a database, against a real
// SQLite file and a real MariaDB server: two stores stand for two users of
// the same model, each with a connection of its own.

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace {

// A label that must come back byte for byte: quotes of both kinds,
// statement separators, a comment, backslashes and text outside ASCII.
const std::string awkwardLabel = "O'Brien's \"valve\"; DROP TABLE db_fonts; -- \\x\\ Ventil ü 配管 ✓";
const std::string awkwardScan = "C:\\scans\\north 'A'.qjc";

class Backend {
public:
    virtual ~Backend() = default;
    // A new connection of its own, with the model's database selected.
    virtual SqlConnection connect(const std::string& connectionName) = 0;
    virtual void dropDatabase() { }
    std::string databaseName = "ORV_testModel";
};

class SqliteBackend : public Backend {
public:
    SqlConnection connect(const std::string& name) override
    {
        std::string error;
        SqlConnection c = openSqliteConnection(name, folder.filePath("ORV_testModel.sqlite").toStdString(), &error);
        EXPECT_FALSE(c.isNull()) << error;
        return c;
    }
    QTemporaryDir folder;
};

class MariaDbBackend : public Backend {
public:
    MariaDbBackend()
    {
        static int counter = 0;
        databaseName = "ORV_test" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    }
    SqlConnection connect(const std::string& name) override
    {
        SqlServerLogin login = PrivateMariaDb::instance().rootLogin();
        login.driver = "QMYSQL3"; // as older option files store it
        std::string error;
        SqlConnection c = openSqlConnection(name, login, &error);
        EXPECT_FALSE(c.isNull()) << error;
        if (c.isNull())
            return c;
        EXPECT_EQ(created ? useDatabase(databaseName, c) : createDatabase(databaseName, c), 0);
        created = true;
        admin = name;
        return c;
    }
    void dropDatabase() override
    {
        if (!created)
            return;
        SqlConnection c = openSqlConnection("orv_test_admin", PrivateMariaDb::instance().rootLogin());
        if (!c.isNull()) {
            QSqlQuery drop(c.database());
            drop.exec(QString::fromStdString("DROP DATABASE " + databaseName));
        }
        removeSqlConnection(QStringLiteral("orv_test_admin"));
    }
    bool created = false;
    std::string admin;
};

int rowCount(const SqlConnection& c, const char* table)
{
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

AnnotationScan* makeAnnotation(AnnotationStore& store, int type, const std::string& label,
                               const std::vector<std::string>& furtherScans = {})
{
    auto* a = new AnnotationScan();
    a->setStore(&store);
    a->type = type;
    a->label = label;
    a->category = "Pumps";
    a->placement1.scanName = awkwardScan;
    a->placement1.pixelX = 120;
    a->placement1.pixelY = 45;
    a->placement1.textX = 130;
    a->placement1.textY = 40;
    // Digits that a "%f" or a 4-byte REAL would lose.
    a->placement1.point = Vector3d(1234567.123456789, -0.000123456789012, 3.0000000000000004);
    a->placement1.fontName = "Courier";
    a->placement1.fontSize = 12;
    a->placement1.fontWeight = 75;
    a->placement1.fontItalic = true;
    a->placement1.fontColour = 0xff0000;
    a->placement2.scanName = "south.qjc";
    a->placement2.pixelX = 7;
    a->placement2.pixelY = 8;
    a->placement2.textX = 9;
    a->placement2.textY = 10;
    a->placement2.point = Vector3d(-5.5, 6.25, 1e-9);
    a->placement2.fontName = "Courier";
    a->placement2.fontSize = 12;
    a->placement2.fontWeight = 75;
    a->placement2.fontItalic = true;
    for (const std::string& scan : furtherScans) {
        auto* entry = new AnnotationScanEntry(scan, a, nullptr);
        entry->textX = 11;
        entry->textY = 12;
        entry->fontColour = 0x00ff00;
        a->addScan(scan, scan.size() % 2 == 0, entry);
    }
    return a;
}

std::vector<std::string>* annotationDbShown = nullptr;

int recordAnnotationDbMessage(const char* text, int)
{
    if (annotationDbShown)
        annotationDbShown->push_back(text ? text : "");
    return 1;
}

const AnnotationScan* findLabel(const AnnotationStore& store, const std::string& label)
{
    for (const AnnotationScan* a : store.list())
        if (a->label == label)
            return a;
    return nullptr;
}

class AnnotationDatabase : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        // The SQL log goes to the private folder under TEMP.
        qputenv("TEMP", home->path().toUtf8());
        gv = new GlobalVariables;
        gv->annotationsInDatabase = 1;
    }
    static void TearDownTestSuite()
    {
        delete gv;
        gv = nullptr;
        PrivateMariaDb::instance().stop();
        home.reset();
    }

    void SetUp() override
    {
        if (GetParam() == "MariaDB") {
            std::string problem;
            ASSERT_TRUE(PrivateMariaDb::instance().start(&problem)) << "MariaDB tests need a server: " << problem;
            backend = std::make_unique<MariaDbBackend>();
        } else {
            backend = std::make_unique<SqliteBackend>();
        }
        first = std::make_unique<AnnotationStore>(nullptr);
        second = std::make_unique<AnnotationStore>(nullptr);
        const SqlConnection a = backend->connect("orv_test_first");
        ASSERT_TRUE(a.isOpen());
        ASSERT_EQ(createAnnotationTables(a), 0);
        first->setName(backend->databaseName);
        first->setConnection(a);
        const SqlConnection b = backend->connect("orv_test_second");
        ASSERT_TRUE(b.isOpen());
        second->setName(backend->databaseName);
        second->setConnection(b);
        ASSERT_TRUE(second->connectAndUse(backend->databaseName));
        ASSERT_TRUE(first->loadFromDatabase());
        ASSERT_TRUE(second->loadFromDatabase());
    }
    void TearDown() override
    {
        // The stores remove their connections.
        first.reset();
        second.reset();
        if (backend)
            backend->dropDatabase();
    }

    // Adds through the first store as a user does: refresh, change, save.
    AnnotationScan* add(AnnotationScan* a)
    {
        bool changed = false;
        first->refresh(&changed);
        first->append(a);
        EXPECT_EQ(a->insertIntoDatabase(), 0);
        first->save();
        return a;
    }
    // What the database holds, as a store that reads it now lists it
    // (contentOf).
    std::vector<std::string> databaseContent();
    bool refreshSecond()
    {
        bool changed = false;
        EXPECT_EQ(second->refresh(&changed), 7);
        return changed;
    }

    static std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<AnnotationStore> first;
    std::unique_ptr<AnnotationStore> second;
};

std::unique_ptr<QTemporaryDir> AnnotationDatabase::home;

TEST_P(AnnotationDatabase, CreateChangeRenameDeleteSeenByASecondConnection)
{
    AnnotationScan* pump = add(makeAnnotation(*first, 112, "Pump 1", {"east.qjc", "west1.qjc"}));
    ASSERT_NE(pump->databaseKey(), 0);
    refreshSecond();
    ASSERT_EQ(second->size(), 1u);

    // Everything comes back as it went in, coordinates to the last bit.
    const AnnotationScan* seen = second->list().front();
    EXPECT_EQ(seen->type, 112);
    EXPECT_EQ(seen->label, "Pump 1");
    EXPECT_EQ(seen->category, "Pumps");
    EXPECT_EQ(seen->placement1.scanName, awkwardScan);
    EXPECT_EQ(seen->placement1.point.x, 1234567.123456789);
    EXPECT_EQ(seen->placement1.point.y, -0.000123456789012);
    EXPECT_EQ(seen->placement1.point.z, 3.0000000000000004);
    EXPECT_EQ(seen->placement2.point.z, 1e-9);
    EXPECT_EQ(seen->placement1.pixelX, 120);
    EXPECT_EQ(seen->placement1.textY, 40);
    EXPECT_EQ(seen->placement1.fontSize, 12);
    EXPECT_EQ(seen->placement1.fontWeight, 75);
    EXPECT_TRUE(seen->placement1.fontItalic);
    EXPECT_EQ(seen->placement1.fontColour, 0xff0000);
    ASSERT_EQ(seen->extraScanCount(), 2);
    bool verified = true;
    ASSERT_TRUE(seen->findScanVerified("east.qjc", &verified));
    EXPECT_TRUE(verified);
    ASSERT_TRUE(seen->findScanVerified("west1.qjc", &verified));
    EXPECT_FALSE(verified);
    EXPECT_EQ(seen->extraScanEntry(0)->textX, 11);
    EXPECT_EQ(seen->extraScanEntry(0)->fontColour, 0x00ff00);

    // Both placements share one font: one new db_fonts row beside the
    // default, and a second annotation with it adds none.
    const int fonts = rowCount(first->getConnection(), "db_fonts");
    EXPECT_GE(fonts, 2);
    add(makeAnnotation(*first, 111, "Pump 1"));
    EXPECT_EQ(rowCount(first->getConnection(), "db_fonts"), fonts);
    EXPECT_TRUE(refreshSecond());
    EXPECT_EQ(second->size(), 2u);
    // The store's own change does not count as another user's.
    bool changed = true;
    first->refresh(&changed);
    EXPECT_FALSE(changed);

    // A new label renames this annotation's row only, not the tie-in that
    // shares its label and category.
    first->refresh(&changed);
    pump->updateLabelInDatabase("Pump 2");
    pump->label = "Pump 2";
    first->save();
    EXPECT_TRUE(refreshSecond());
    EXPECT_NE(findLabel(*second, "Pump 2"), nullptr);
    ASSERT_NE(findLabel(*second, "Pump 1"), nullptr);
    EXPECT_EQ(findLabel(*second, "Pump 1")->type, 111);

    // A verified flag and a scan renamed everywhere.
    first->refresh(&changed);
    pump->extraScanEntry(1)->setVerified(true, pump);
    first->save();
    first->renameScan("east.qjc", "east-renamed.qjc");
    EXPECT_TRUE(refreshSecond());
    seen = findLabel(*second, "Pump 2");
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->findScanVerified("west1.qjc", &verified));
    EXPECT_TRUE(verified);
    EXPECT_TRUE(seen->findScanVerified("east-renamed.qjc", &verified));
    EXPECT_FALSE(seen->findScanVerified("east.qjc", &verified));

    // A further scan taken off goes from the database too.
    first->refresh(&changed);
    pump->removeScan("west1.qjc");
    first->save();
    EXPECT_TRUE(refreshSecond());
    EXPECT_FALSE(findLabel(*second, "Pump 2")->findScanVerified("west1.qjc", &verified));
    EXPECT_EQ(findLabel(*second, "Pump 2")->extraScanCount(), 1);

    // Label positions moved in one store reach the other.
    first->refresh(&changed);
    pump->placement2.textX = 333;
    pump->placement2.fontName = "Helvetica";
    EXPECT_EQ(pump->updateTextPositionsInDatabase(), 0);
    first->save();
    EXPECT_TRUE(refreshSecond());
    EXPECT_EQ(findLabel(*second, "Pump 2")->placement2.textX, 333);
    EXPECT_EQ(findLabel(*second, "Pump 2")->placement2.fontName, "Helvetica");

    // Deleting goes by the row's key: the tie-in of the same label and
    // category stays.
    first->refresh(&changed);
    first->remove(pump);
    first->save();
    EXPECT_TRUE(refreshSecond());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->list().front()->type, 111);
    EXPECT_EQ(rowCount(first->getConnection(), "db_annotation_scans"), 0);
}

TEST_P(AnnotationDatabase, QuotesSeparatorsAndNonAsciiTextComeBackUnchanged)
{
    AnnotationScan* a = makeAnnotation(*first, 112, awkwardLabel, {awkwardScan, "x;y"});
    a->category = "Cat \"2\"; 'q'";
    a->placement1.fontName = "Font 'Ä'";
    add(a);
    refreshSecond();
    ASSERT_EQ(second->size(), 1u);
    const AnnotationScan* seen = second->list().front();
    EXPECT_EQ(seen->label, awkwardLabel);
    EXPECT_EQ(seen->category, "Cat \"2\"; 'q'");
    EXPECT_EQ(seen->placement1.scanName, awkwardScan);
    EXPECT_EQ(seen->placement1.fontName, "Font 'Ä'");
    EXPECT_NE(seen->findScanEntry(awkwardScan), nullptr);
    EXPECT_NE(seen->findScanEntry("x;y"), nullptr);

    // The same text finds its row again.
    AnnotationScan copy;
    copy.setStore(first.get());
    copy.type = 112;
    copy.label = awkwardLabel;
    copy.category = "Cat \"2\"; 'q'";
    int id = 0;
    EXPECT_EQ(copy.findDatabaseId(&id), 7);
    EXPECT_EQ(id, a->databaseKey());
}

// Labels, categories and scan names in Latin-1 letters, with the euro sign,
// in CJK, with markup and past the basic plane come back equal through a
// second connection.
const std::vector<std::string> everyKindOfText
    = { "Valve V-101 Grüe", "Ventil €12", "配管", "<ä&> &amp; &#252; \"x\"", "Pipe 😀 𠀀" };

TEST_P(AnnotationDatabase, EveryCharacterOfTheTextsComesBack)
{
    for (const std::string& text : everyKindOfText) {
        AnnotationScan* a = makeAnnotation(*first, 111, text, { text + ".qjc" });
        a->category = text;
        a->placement2.scanName = text;
        add(a);
    }
    refreshSecond();
    ASSERT_EQ(second->size(), everyKindOfText.size());
    for (const std::string& text : everyKindOfText) {
        SCOPED_TRACE(text);
        const AnnotationScan* seen = findLabel(*second, text);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->category, text);
        EXPECT_EQ(seen->placement2.scanName, text);
        EXPECT_NE(seen->findScanEntry(text + ".qjc"), nullptr);
    }
}

// A server database made by someone else in a character set of one byte a
// letter (a DBA's latin1): the tables the program makes in it still hold
// every character.
TEST_P(AnnotationDatabase, TablesMadeInALatin1DatabaseHoldEveryCharacter)
{
    if (GetParam() != "MariaDB")
        GTEST_SKIP() << "an SQLite file has one encoding, UTF-8";
    const std::string name = backend->databaseName + "_latin1";
    const SqlConnection c = first->getConnection();
    QSqlQuery make(c.database());
    ASSERT_TRUE(make.exec(QString::fromStdString("CREATE DATABASE " + name + " CHARACTER SET latin1")));
    ASSERT_EQ(useDatabase(name, c), 0);
    ASSERT_EQ(createAnnotationTables(c), 0);
    AnnotationStore reader(nullptr);
    reader.setName(name);
    {
        for (const std::string& text : everyKindOfText) {
            AnnotationScan* a = makeAnnotation(*first, 112, text, { text });
            a->category = text;
            add(a);
        }
        const SqlConnection b = backend->connect("orv_test_third");
        ASSERT_EQ(useDatabase(name, b), 0);
        reader.setConnection(b);
        ASSERT_TRUE(reader.loadFromDatabase());
        EXPECT_EQ(reader.size(), everyKindOfText.size());
        for (const std::string& text : everyKindOfText) {
            SCOPED_TRACE(text);
            const AnnotationScan* seen = findLabel(reader, text);
            ASSERT_NE(seen, nullptr);
            EXPECT_EQ(seen->category, text);
            EXPECT_NE(seen->findScanEntry(text), nullptr);
        }
    }
    QSqlQuery drop(c.database());
    EXPECT_TRUE(drop.exec(QString::fromStdString("DROP DATABASE " + name)));
}

TEST_P(AnnotationDatabase, FailureMidChangeLeavesNoRowsAndARetryNoDuplicates)
{
    const SqlConnection c = first->getConnection();
    QSqlQuery trigger(c.database());
    const bool sqlite = c.dialect() == DialectSqlite;
    ASSERT_TRUE(trigger.exec(
        sqlite ? "CREATE TRIGGER refuse BEFORE INSERT ON db_annotation_scans WHEN NEW.scanName = 'refused.qjc' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"
               : "CREATE TRIGGER refuse BEFORE INSERT ON db_annotation_scans FOR EACH ROW BEGIN IF NEW.scanName = "
                 "'refused.qjc' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"))
        << trigger.lastError().text().toStdString();
    const int fontsBefore = rowCount(c, "db_fonts");

    AnnotationScan* a = makeAnnotation(*first, 112, "Valve", {"fine.qjc", "refused.qjc"});
    a->placement2.fontName = "Brand new font";
    bool changed = false;
    first->refresh(&changed);
    first->append(a);
    EXPECT_NE(a->insertIntoDatabase(), 0);
    first->save();
    EXPECT_EQ(a->databaseKey(), 0);
    EXPECT_EQ(rowCount(c, "db_annotations"), 0);
    EXPECT_EQ(rowCount(c, "db_annotation_scans"), 0);
    EXPECT_EQ(rowCount(c, "db_fonts"), fontsBefore);

    ASSERT_TRUE(trigger.exec("DROP TRIGGER refuse"));
    EXPECT_EQ(a->insertIntoDatabase(), 0);
    EXPECT_EQ(rowCount(c, "db_annotations"), 1);
    EXPECT_EQ(rowCount(c, "db_annotation_scans"), 2);
    // Every font once, however many tries it took.
    QSqlQuery distinct(c.database());
    ASSERT_TRUE(distinct.exec("SELECT COUNT(*) FROM (SELECT DISTINCT name, size, weight, italic FROM db_fonts) f")
                && distinct.next());
    EXPECT_EQ(distinct.value(0).toInt(), rowCount(c, "db_fonts"));
    EXPECT_GT(rowCount(c, "db_fonts"), fontsBefore);
}

TEST_P(AnnotationDatabase, TablesAreMadeOnceWithOneDefaultFontAndMissingColumnsAdded)
{
    const SqlConnection c = first->getConnection();
    EXPECT_EQ(createAnnotationTables(c), 0);
    EXPECT_EQ(rowCount(c, "db_fonts"), 1);
    QSqlQuery font(c.database());
    ASSERT_TRUE(font.exec("SELECT name, size, weight, italic FROM db_fonts") && font.next());
    EXPECT_EQ(font.value(0).toString(), "Sans Serif");
    EXPECT_EQ(font.value(1).toInt(), 10);
    font.finish();

    // A database of an older version: db_annotation_scans without the label
    // columns is brought up to date.
    QSqlQuery old(c.database());
    ASSERT_TRUE(old.exec("DROP TABLE db_annotation_scans"));
    ASSERT_TRUE(old.exec(c.dialect() == DialectSqlite
                             ? "CREATE TABLE db_annotation_scans(idd INTEGER PRIMARY KEY AUTOINCREMENT, annotationId "
                               "INT, scanName varchar(255) NOT NULL, verified boolean)"
                             : "CREATE TABLE db_annotation_scans(id INT UNSIGNED NOT NULL AUTO_INCREMENT, annotationId "
                               "INT UNSIGNED NOT NULL, scanName varchar(255) NOT NULL, verified boolean, primary "
                               "key(id))"));
    EXPECT_EQ(createAnnotationTables(c), 0);
    const QSqlRecord record = c.database().record("db_annotation_scans");
    for (const char* column : {"textx", "texty", "textFontId", "textFontColour"})
        EXPECT_GE(record.indexOf(column), 0) << column;
    // Adding them again finds nothing to add.
    EXPECT_EQ(addMissingColumns(c, "db_annotation_scans", {"textx"}, {"INT"}), 0);
}

TEST_P(AnnotationDatabase, ServerErrorsAreDecodedForTheConnectionTheyCameFrom)
{
    const SqlConnection c = first->getConnection();
    QSqlQuery missing(c.database());
    EXPECT_FALSE(missing.exec("SELECT * FROM no_such_table"));
    QSqlQuery twice(c.database());
    EXPECT_FALSE(twice.exec("CREATE TABLE db_fonts(x INT)"));
    QSqlQuery column(c.database());
    EXPECT_FALSE(column.exec("SELECT no_such_column FROM db_fonts"));
    if (c.dialect() == DialectSqlite) {
        EXPECT_EQ(sqlErrorToStatus(missing, c.dialect()), 27);
        EXPECT_EQ(sqlErrorToStatus(twice, c.dialect()), 35);
        EXPECT_EQ(sqlErrorToStatus(column, c.dialect()), 32);
    } else {
        EXPECT_EQ(sqlErrorToStatus(missing, c.dialect()), 34);
        EXPECT_EQ(sqlErrorToStatus(twice, c.dialect()), 35);
        EXPECT_EQ(sqlErrorToStatus(column, c.dialect()), 32);
    }
}

TEST_P(AnnotationDatabase, ADatabaseWithoutTheLabelColumnsIsRefused)
{
    QSqlQuery drop(first->getConnection().database());
    ASSERT_TRUE(drop.exec("DROP TABLE db_annotations"));
    EXPECT_NE(second->probeTextColumns(), 0);
    EXPECT_FALSE(second->connectAndUse(backend->databaseName));
}

TEST_P(AnnotationDatabase, ADatabaseThatCannotBeSelectedIsRefused)
{
    // The connection still has the model's database selected, with tables
    // that would pass the probe: they are not the named database's. (SQLite
    // keeps a file per database, in the folder of the connection's file.)
    for (const std::string& name : { backend->databaseName + "_missing", std::string("ORV_bad name") }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(second->connectAndUse(name));
    }
    EXPECT_TRUE(second->connectAndUse(backend->databaseName));
}

TEST_P(AnnotationDatabase, WithoutAConnectionAnInsertFailsInsteadOfPretending)
{
    AnnotationStore orphan(nullptr);
    AnnotationScan* a = makeAnnotation(orphan, 112, "Nowhere");
    orphan.append(a);
    EXPECT_NE(a->insertIntoDatabase(), 0);
    gv->annotationsInDatabase = 0;
    EXPECT_EQ(a->insertIntoDatabase(), 0);
    gv->annotationsInDatabase = 1;
}

// Another user's change is said on the status line, not in a box that would
// take the user's next click, and a store caught up holds it: what the user
// is told the store holds is what the database holds.
TEST_P(AnnotationDatabase, AnotherUsersChangeIsSaidOnTheStatusLineAndCaughtUpWith)
{
    add(makeAnnotation(*first, 112, "Pump 1"));
    add(makeAnnotation(*first, 110, "Gap 2"));
    std::vector<std::string> shown;
    annotationDbShown = &shown;
    setAnnotationMessageFunction(recordAnnotationDbMessage);
    std::ostringstream log;
    setLogStream(&log);
    second->catchUp();
    setLogStream(nullptr);
    setAnnotationMessageFunction(nullptr);
    annotationDbShown = nullptr;
    EXPECT_EQ(second->size(), 2u);
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_NE(log.str().find("showStatusMessage ==> The database has changed, refreshing"), std::string::npos)
        << log.str();
}

namespace {

// What a store holds, as its annotation file would hold it, in an order of
// its own: two stores that list the same annotations give the same.
std::vector<std::string> contentOf(const AnnotationStore& store)
{
    std::vector<std::string> blocks;
    for (const AnnotationScan* a : store.list()) {
        std::string block;
        a->appendToText(block);
        blocks.push_back(block);
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// A change another client of the database makes with statements of its own:
// ":a" binds the label of one annotation of the case, ":b" that of another,
// ":key" the key of the first; "%1" is the key column of db_annotations.
struct ForeignChange {
    const char* what;
    std::vector<const char*> statements;
};

const ForeignChange foreignChanges[] = {
    { "a label", { "UPDATE db_annotations SET label = 'Renamed elsewhere' WHERE label = :a" } },
    { "a text position by one", { "UPDATE db_annotations SET scan1TextX = scan1TextX + 1 WHERE label = :a" } },
    { "a point by its last bit", { "UPDATE db_annotations SET point1z = 3.0000000000000009 WHERE label = :a" } },
    { "a time of change", { "UPDATE db_annotations SET modifiedTime = '2024-01-02 03:04:05' WHERE label = :a" } },
    { "text moved from the label to the category",
        { "UPDATE db_annotations SET label = SUBSTR(label, 1, 1), category = CONCAT(SUBSTR(label, 2), category) "
          "WHERE label = :a" } },
    { "one up and one down that a sum of the column would hide",
        { "UPDATE db_annotations SET scan1TextY = scan1TextY + 1 WHERE label = :a",
            "UPDATE db_annotations SET scan1TextY = scan1TextY - 1 WHERE label = :b" } },
    { "a verified flag", { "UPDATE db_annotation_scans SET verified = 1 - verified WHERE annotationId = :key "
                           "AND scanName = 'east.qjc'" } },
    { "a further scan's name", { "UPDATE db_annotation_scans SET scanName = 'east2.qjc' WHERE annotationId = :key "
                                 "AND scanName = 'east.qjc'" } },
    { "a further scan's label moved", { "UPDATE db_annotation_scans SET texty = texty + 1 WHERE annotationId = :key "
                                        "AND scanName = 'east.qjc'" } },
    { "a further scan added", { "INSERT INTO db_annotation_scans (annotationId, scanName, verified) VALUES "
                                "(:key, 'added.qjc', 0)" } },
    { "a row deleted", { "DELETE FROM db_annotation_scans WHERE annotationId = :key",
                           "DELETE FROM db_annotations WHERE label = :a" } },
    { "a row added", { "INSERT INTO db_annotations (createdDate, createdBy, modifiedBy, annotationType, label, "
                       "category, scan1, scan2) VALUES ('2024-01-02 03:04:05', 'elsewhere', '', 112, 'Added "
                       "elsewhere', 'Pumps', '', '')" } },
};

} // namespace

std::vector<std::string> AnnotationDatabase::databaseContent()
{
    AnnotationStore reader(nullptr);
    reader.setName(backend->databaseName);
    reader.setConnection(backend->connect("orv_test_reader"));
    EXPECT_TRUE(reader.loadFromDatabase());
    return contentOf(reader);
}

namespace {

// One db_annotations row as a case writes it (a null QVariant is NULL), and
// the verified flag of its one further scan.
struct SumsRow {
    int key;
    const char* label;
    const char* category;
    QVariant scan1x, scan1y, textX, textY, point1x;
    int verified;
};

struct SumsCase {
    const char* what;
    std::vector<SumsRow> one;
    std::vector<SumsRow> other;
};

const QVariant null;

const SumsCase sumsCases[] = {
    { "text moved from the label to the category", { { 1, "ab", "c", 1, 2, 3, 4, 1.5, 0 } },
        { { 1, "a", "bc", 1, 2, 3, 4, 1.5, 0 } } },
    { "a null and a zero", { { 1, "a", "c", null, 2, 3, 4, 1.5, 0 } }, { { 1, "a", "c", 0, 2, 3, 4, 1.5, 0 } } },
    { "a value moved to the next column", { { 1, "a", "c", 1, null, 3, 4, 1.5, 0 } },
        { { 1, "a", "c", null, 1, 3, 4, 1.5, 0 } } },
    { "a point changed in its last bit", { { 1, "a", "c", 1, 2, 3, 4, 1.0, 0 } },
        { { 1, "a", "c", 1, 2, 3, 4, 1.0000000000000002, 0 } } },
    { "two rows that swap a value", { { 1, "a", "c", 1, 2, 5, 4, 1.5, 0 }, { 2, "b", "c", 1, 2, 6, 4, 1.5, 0 } },
        { { 1, "a", "c", 1, 2, 6, 4, 1.5, 0 }, { 2, "b", "c", 1, 2, 5, 4, 1.5, 0 } } },
    { "one up and one down", { { 1, "a", "c", 1, 2, 3, 10, 1.5, 0 }, { 2, "b", "c", 1, 2, 3, 20, 1.5, 0 } },
        { { 1, "a", "c", 1, 2, 3, 11, 1.5, 0 }, { 2, "b", "c", 1, 2, 3, 19, 1.5, 0 } } },
    { "two rows that swap their keys", { { 1, "a", "c", 1, 2, 3, 4, 1.5, 0 }, { 2, "b", "c", 1, 2, 3, 4, 1.5, 1 } },
        { { 2, "a", "c", 1, 2, 3, 4, 1.5, 0 }, { 1, "b", "c", 1, 2, 3, 4, 1.5, 1 } } },
    { "a verified flag", { { 1, "a", "c", 1, 2, 3, 4, 1.5, 0 } }, { { 1, "a", "c", 1, 2, 3, 4, 1.5, 1 } } },
};

} // namespace

// The sums a store compares to see another client's change tell apart rows
// that a careless hash of the tables would run together or let cancel out;
// a MySQL server works them out itself.
TEST_P(AnnotationDatabase, TheTablesSumsTellApartRowsThatRunTogetherOrCancelOut)
{
    const SqlConnection c = first->getConnection();
    const QString key = c.dialect() == DialectMySql ? QStringLiteral("id") : QStringLiteral("idd");
    const auto write = [&](const std::vector<SumsRow>& rows) {
        QSqlQuery query(c.database());
        EXPECT_TRUE(query.exec("DELETE FROM db_annotation_scans"));
        EXPECT_TRUE(query.exec("DELETE FROM db_annotations"));
        for (const SumsRow& row : rows) {
            ASSERT_TRUE(query.prepare("INSERT INTO db_annotations (" + key
                + ", createdDate, createdBy, modifiedBy, annotationType, label, category, scan1, scan2, scan1x, "
                  "scan1y, scan1TextX, scan1TextY, point1x) VALUES (?, '2024-01-02 03:04:05', 'u', '', 112, ?, ?, "
                  "'', '', ?, ?, ?, ?, ?)"));
            for (const QVariant& value : { QVariant(row.key), QVariant(row.label), QVariant(row.category), row.scan1x,
                     row.scan1y, row.textX, row.textY, row.point1x })
                query.addBindValue(value.isNull() ? QVariant(QMetaType::fromType<int>()) : value);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            ASSERT_TRUE(query.prepare("INSERT INTO db_annotation_scans (" + key
                + ", annotationId, scanName, verified) VALUES (?, ?, 'east.qjc', ?)"));
            query.addBindValue(row.key);
            query.addBindValue(row.key);
            query.addBindValue(row.verified);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
    };
    for (const SumsCase& k : sumsCases) {
        SCOPED_TRACE(k.what);
        AnnotationTableSums sums[2];
        for (int i = 0; i < 2; ++i) {
            write(i == 0 ? k.one : k.other);
            ASSERT_EQ(first->readTableSums(&sums[i]), 7);
            EXPECT_EQ(sums[i].byServer, c.dialect() == DialectMySql);
            EXPECT_EQ(sums[i].rows[0], (i == 0 ? k.one : k.other).size());
        }
        EXPECT_NE(sums[0], sums[1]);
        // The same rows again give the same sums.
        write(k.one);
        AnnotationTableSums again;
        ASSERT_EQ(first->readTableSums(&again), 7);
        EXPECT_EQ(again, sums[0]);
    }
}

// Every kind of change another client of the database commits is seen at the
// store's next refresh, whether it came before the refresh or between the
// refresh and a change of the store's own (which then does not take it for
// its own): the store lists what the database holds.
TEST_P(AnnotationDatabase, EveryChangeOfAnotherClientIsSeenAtTheNextRefresh)
{
    SqlConnection other = backend->connect("orv_test_other");
    const bool sqlite = other.dialect() == DialectSqlite;
    int n = 0;
    for (const bool meanwhile : { false, true }) {
        for (const ForeignChange& change : foreignChanges) {
            SCOPED_TRACE(std::string(change.what) + (meanwhile ? ", between a refresh and a change" : ""));
            const std::string a = "Pump " + std::to_string(++n);
            const std::string b = "Gauge " + std::to_string(n);
            AnnotationScan* pump = add(makeAnnotation(*first, 112, a, { "east.qjc", "west1.qjc" }));
            add(makeAnnotation(*first, 112, b));
            bool changed = true;
            ASSERT_EQ(first->refresh(&changed), 7);
            EXPECT_FALSE(changed) << "the store's own change";
            for (const char* text : change.statements) {
                QString statement = QString::fromLatin1(text).arg(sqlite ? "idd" : "id");
                if (sqlite)
                    statement.replace("CONCAT(SUBSTR(label, 2), category)", "SUBSTR(label, 2) || category");
                QSqlQuery query(other.database());
                ASSERT_TRUE(query.prepare(statement)) << query.lastError().text().toStdString();
                if (statement.contains(":a"))
                    query.bindValue(":a", QString::fromStdString(a));
                if (statement.contains(":b"))
                    query.bindValue(":b", QString::fromStdString(b));
                if (statement.contains(":key"))
                    query.bindValue(":key", pump->databaseKey());
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
                ASSERT_GT(query.numRowsAffected(), 0);
            }
            if (meanwhile) {
                AnnotationScan* mine = makeAnnotation(*first, 110, "Gap " + std::to_string(n));
                first->append(mine);
                ASSERT_EQ(first->storeNewAnnotation(mine), AnnotationStored::Stored);
                first->save();
            }
            ASSERT_EQ(first->refresh(&changed), 7);
            EXPECT_TRUE(changed);
            first->save();
            EXPECT_EQ(contentOf(*first), databaseContent());
        }
    }
}

// Every kind of change the store makes itself is not taken for another
// client's at its next refresh, and reaches a second store at its own.
TEST_P(AnnotationDatabase, NoChangeOfTheStoresOwnIsTakenForAnothers)
{
    AnnotationScan* pump = add(makeAnnotation(*first, 112, "Pump 1", { "east.qjc", "west1.qjc" }));
    AnnotationScan* gauge = add(makeAnnotation(*first, 112, "Gauge 2", { "north.qjc" }));
    refreshSecond();
    struct OwnChange {
        const char* what;
        std::function<void()> make;
    };
    const OwnChange changes[] = {
        { "an annotation added",
            [&] {
                AnnotationScan* a = makeAnnotation(*first, 111, "Tie 3", { "south.qjc" });
                first->append(a);
                EXPECT_EQ(first->storeNewAnnotation(a), AnnotationStored::Stored);
            } },
        { "a label", [&] { EXPECT_EQ(first->relabelStored(pump, "Pump 9"), AnnotationStore::Relabelled::Done); } },
        { "labels moved",
            [&] {
                pump->placement1.textX += 7;
                pump->extraScanEntry(0)->textY += 3;
                EXPECT_EQ(pump->updateTextPositionsInDatabase(), 0);
            } },
        { "a verified flag",
            [&] {
                pump->setScanVerified(1, true);
                pump->extraScanEntry(1)->setVerified(true, pump);
            } },
        { "a further scan taken off", [&] { gauge->removeScan("north.qjc"); } },
        { "a scan renamed everywhere", [&] { EXPECT_EQ(first->renameScan("east.qjc", "east-renamed.qjc"), 7); } },
        { "an annotation deleted", [&] { EXPECT_TRUE(first->remove(gauge)); } },
    };
    SqlConnection other = backend->connect("orv_test_other");
    for (const OwnChange& change : changes) {
        SCOPED_TRACE(change.what);
        bool changed = true;
        ASSERT_EQ(first->refresh(&changed), 7);
        change.make();
        first->save();
        // A commit of another client's that leaves the annotation tables as
        // they were (a font of its own) is no change of theirs.
        QSqlQuery font(other.database());
        ASSERT_TRUE(font.exec("INSERT INTO db_fonts (name, size, weight, italic) VALUES ('Other', 9, 50, 0)"));
        ASSERT_EQ(first->refresh(&changed), 7);
        EXPECT_FALSE(changed);
        first->save();
        EXPECT_TRUE(refreshSecond());
        EXPECT_EQ(contentOf(*second), contentOf(*first));
    }
}

// A change that touches the rows of more annotations than the store reads
// one by one (a scan renamed in every tie-in that has it) is followed from
// the tables as they were and are: not taken for another client's, while a
// change another client made between the refresh and it is seen.
TEST_P(AnnotationDatabase, AChangeOfManyAnnotationsIsFollowedAsOne)
{
    for (int i = 0; i < 24; ++i)
        add(makeAnnotation(*first, 111, "Tie " + std::to_string(i), { "many.qjc", "other.qjc" }));
    SqlConnection other = backend->connect("orv_test_other");
    for (const bool meanwhile : { false, true }) {
        SCOPED_TRACE(meanwhile ? "another client's change between the refresh and it" : "alone");
        bool changed = true;
        ASSERT_EQ(first->refresh(&changed), 7);
        EXPECT_FALSE(changed);
        if (meanwhile) {
            QSqlQuery query(other.database());
            ASSERT_TRUE(query.exec("UPDATE db_annotations SET scan1TextX = scan1TextX + 1 WHERE label = 'Tie 3'"));
        }
        const std::string from = meanwhile ? "many2.qjc" : "many.qjc";
        const std::string to = meanwhile ? "many3.qjc" : "many2.qjc";
        // The change as a rename of a scan makes it, after its refresh.
        ASSERT_EQ(first->changeDatabase([&] {
            for (AnnotationScan* a : first->list())
                if (const int status = a->renameScan(from, to); status != 0)
                    return status;
            return 0;
        }),
            0);
        first->save();
        // A commit of another client's that leaves the annotation tables as
        // they were (a font of its own) is no change of theirs.
        QSqlQuery font(other.database());
        ASSERT_TRUE(font.exec("INSERT INTO db_fonts (name, size, weight, italic) VALUES ('Other', 9, 50, 0)"));
        ASSERT_EQ(first->refresh(&changed), 7);
        EXPECT_EQ(changed, meanwhile);
        first->save();
        EXPECT_EQ(contentOf(*first), databaseContent());
    }
}

// A label the database's column cannot hold is refused before anything is
// written or kept, with its length and the limit named; one of exactly the
// limit, counted in characters however many bytes they take, is kept whole.
// SQLite keeps a text of any length. A row the server refuses for a cause of
// its own names the annotation and the server's words.
TEST_P(AnnotationDatabase, ALabelIsRefusedOnlyWhenTheDatabaseCannotHoldItAndTheCauseIsNamed)
{
    const SqlConnection c = first->getConnection();
    const bool sqlite = c.dialect() == DialectSqlite;
    std::vector<std::string> shown;
    annotationDbShown = &shown;
    setAnnotationMessageFunction(recordAnnotationDbMessage);

    std::string fits;
    for (int i = 0; fits.size() < 3 * 255; ++i)
        fits += "\xE9\x85\x8D"; // 255 characters of three bytes each
    struct Case {
        std::string label;
        bool refusedByAServer;
    };
    const Case cases[] = {
        { fits, false },
        { fits + "x", true },
        { std::string(100000, 'p'), true },
    };
    int stored = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.label.size()) + " bytes");
        shown.clear();
        const bool refused = k.refusedByAServer && !sqlite;
        EXPECT_EQ(first->labelLimit(), sqlite ? 0 : 255);
        EXPECT_EQ(first->labelRefusal(k.label, "Pumps").empty(), !refused);
        AnnotationScan* a = makeAnnotation(*first, 112, k.label);
        a->category = "Pumps";
        bool changed = false;
        first->refresh(&changed);
        const AnnotationStored result = first->storeNewAnnotation(a);
        if (refused) {
            EXPECT_EQ(result, AnnotationStored::Refused);
            EXPECT_FALSE(a->keptInModel);
            ASSERT_EQ(shown.size(), 1u);
            const std::string count = k.label.size() == 100000 ? "100,000" : "256";
            EXPECT_NE(shown[0].find("\" has " + count + " characters: the annotation database \""
                          + backend->databaseName + "\" keeps labels of at most 255 characters."),
                std::string::npos)
                << shown[0];
            EXPECT_LT(shown[0].size(), 500u) << "the label is quoted by its beginning";
            delete a;
        } else {
            EXPECT_EQ(result, AnnotationStored::Stored);
            EXPECT_TRUE(shown.empty()) << shown.front();
            first->append(a);
            ++stored;
        }
        first->save();
        EXPECT_EQ(rowCount(c, "db_annotations"), stored);
    }
    // What was kept comes back whole.
    refreshSecond();
    ASSERT_NE(findLabel(*second, fits), nullptr);
    EXPECT_EQ(findLabel(*second, std::string(100000, 'p')) != nullptr, sqlite);

    // A database whose label column holds more (another program made it):
    // what it holds is no label to refuse.
    if (!sqlite) {
        QSqlQuery widen(c.database());
        ASSERT_TRUE(widen.exec("ALTER TABLE db_annotations MODIFY label varchar(300) NOT NULL"))
            << widen.lastError().text().toStdString();
        ASSERT_TRUE(second->connectAndUse(backend->databaseName));
        EXPECT_EQ(second->labelLimit(), 300);
        EXPECT_EQ(second->labelLimit(true), 255);
        EXPECT_EQ(second->labelRefusal(fits + "x", "Pumps"), "");
        EXPECT_NE(second->labelRefusal(std::string(301, 'q'), "Pumps").find("has 301 characters"), std::string::npos);
        EXPECT_NE(
            second->labelRefusal("Valve", std::string(256, 'c')).find("keeps categories of at most 255 characters."),
            std::string::npos);
    }

    // A refusal of the server's own: its words, not "Other database error".
    QSqlQuery trigger(c.database());
    ASSERT_TRUE(trigger.exec(sqlite
            ? "CREATE TRIGGER refuse BEFORE INSERT ON db_annotations WHEN NEW.label = 'Blocked' "
              "BEGIN SELECT RAISE(ABORT, 'refused by the site rules'); END"
            : "CREATE TRIGGER refuse BEFORE INSERT ON db_annotations FOR EACH ROW BEGIN IF NEW.label = "
              "'Blocked' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the site rules'; END IF; END"))
        << trigger.lastError().text().toStdString();
    shown.clear();
    AnnotationScan* blocked = makeAnnotation(*first, 112, "Blocked");
    EXPECT_EQ(first->storeNewAnnotation(blocked), AnnotationStored::Refused);
    delete blocked;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The annotation \"Blocked\" was refused by the annotation database \""
                  + backend->databaseName + "\": refused by the site rules (error "),
        std::string::npos)
        << shown[0];
    EXPECT_EQ(shown[0].find("Other database error"), std::string::npos) << shown[0];
    setAnnotationMessageFunction(nullptr);
    annotationDbShown = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Servers, AnnotationDatabase, ::testing::Values(std::string("SQLite"), std::string("MariaDB")),
                         [](const auto& info) { return info.param; });

// ---- digests and the report's schema element (SQLite only) -------------------

TEST(AnnotationDatabaseDigest, ValuesAreKeptApartInTheDigest)
{
    QTemporaryDir folder;
    AnnotationDigest digests[2];
    const char* rows[2][2] = {{"ab", "c"}, {"a", "bc"}};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "orv_digest_" + std::to_string(i);
        SqlConnection c = openSqliteConnection(name, folder.filePath(QString::number(i)).toStdString());
        ASSERT_EQ(createAnnotationTables(c), 0);
        QSqlQuery insert(c.database());
        insert.prepare("INSERT INTO db_annotations (idd, createdDate, createdBy, modifiedBy, annotationType, label, "
                       "category, scan1, scan2) VALUES(1, 'd', 'u', '', 112, ?, ?, '', '')");
        insert.addBindValue(QString::fromLatin1(rows[i][0]));
        insert.addBindValue(QString::fromLatin1(rows[i][1]));
        ASSERT_TRUE(insert.exec());
        AnnotationStore store(nullptr);
        store.setConnection(c);
        EXPECT_EQ(store.tablesDigest(&digests[i]), 7);
    }
    EXPECT_NE(digests[0], digests[1]);
}

} // namespace

namespace {

QTemporaryDir* promptFolder = nullptr;

SqlConnection sqlitePrompt(const std::string& connectionName)
{
    return openSqliteConnection(connectionName, promptFolder->filePath("picked.sqlite").toStdString());
}

SqlConnection cancelledPrompt(const std::string&) { return {}; }

} // namespace

TEST(AnnotationDatabaseOpen, AReportWithoutSchemaGetsANewDatabaseAfterAsking)
{
    QTemporaryDir folder;
    promptFolder = &folder;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    GlobalVariables options;
    gv = &options;
    gv->annotationsInDatabase = 1;
    const QString report = folder.filePath("plant-a.ovr");
    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<orvReport><node/></orvReport>");
    }

    // The user gives up in the connection dialog: nothing is made, and a
    // model being opened opens without the annotations of a database, as
    // the user is told; a store switched over holds none.
    setDatabaseConnectionPrompt(cancelledPrompt);
    setAnnotationMessageFunction(recordAnnotationDbMessage);
    for (const std::string link : { "", "ORV_named" }) {
        for (const bool opening : { true, false }) {
            SCOPED_TRACE((link.empty() ? "no link" : link) + (opening ? ", opening" : ", switching"));
            std::vector<std::string> shown;
            annotationDbShown = &shown;
            AnnotationStore store(nullptr);
            store.setName(link);
            EXPECT_EQ(store.openDatabase(report.toStdString(), opening), opening);
            EXPECT_EQ(store.getName(), link);
            EXPECT_TRUE(store.getConnection().isNull());
            EXPECT_FALSE(store.listIsRead());
            const std::string said = opening
                ? (link.empty() ? "is opened without an annotation database: none was made"
                                : "is opened without the annotations of its annotation database \"ORV_named\": no "
                                  "connection to the database was made.")
                : std::string("no such words");
            EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [&said](const std::string& box) { return box.find(said) != std::string::npos; }),
                opening ? 1 : 0);
        }
    }
    annotationDbShown = nullptr;
    setAnnotationMessageFunction(nullptr);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "plant-a.ovr" }));

    setDatabaseConnectionPrompt(sqlitePrompt);
    {
        // The model's document takes the name; the report is not touched,
        // and no copy of it is left beside it: Save writes the link.
        ModelDocument document;
        AnnotationStore store(nullptr);
        store.setDocument(&document);
        ASSERT_TRUE(store.openDatabase(report.toStdString()));
        EXPECT_EQ(store.getName(), "ORV_planta");
        EXPECT_EQ(document.annotationDatabaseName(), "ORV_planta");
        EXPECT_EQ(store.getConnection().dialect(), DialectSqlite);
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("<orvReport><node/></orvReport>"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"ORV_planta.sqlite", "picked.sqlite", "plant-a.ovr"}));
        EXPECT_EQ(store.size(), 0u);
    }
    // The store took its connection with it.
    EXPECT_FALSE(QSqlDatabase::contains(report));

    // Another model of that name, in another folder, gets a database of its
    // own: one of another model is never taken over.
    QTemporaryDir other;
    const QString otherReport = other.filePath("plant-a.ovr");
    ASSERT_TRUE(QFile::copy(report, otherReport));
    {
        AnnotationStore store(nullptr);
        ASSERT_TRUE(store.openDatabase(otherReport.toStdString()));
        EXPECT_EQ(store.getName(), "ORV_planta2");
        EXPECT_TRUE(QFile::exists(folder.filePath("ORV_planta2.sqlite")));
    }
    // A link that names a database that is not there is told, and the model
    // not opened.
    {
        std::vector<std::string> shown;
        AnnotationStore store(nullptr);
        store.setName("ORV_gone");
        annotationDbShown = &shown;
        setAnnotationMessageFunction(recordAnnotationDbMessage);
        EXPECT_FALSE(store.openDatabase(report.toStdString()));
        setAnnotationMessageFunction(nullptr);
        annotationDbShown = nullptr;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("The annotation database \"ORV_gone\" that the model names cannot be used: the "
                                 "database file ",
                                 0),
                  0u)
            << shown[0];
        EXPECT_NE(shown[0].find("holds no database of that name"), std::string::npos) << shown[0];
    }
    setDatabaseConnectionPrompt(nullptr);
    gv = nullptr;
    promptFolder = nullptr;
}

// An earlier program kept a model's annotations in the SQLite file the
// dialog named: that file is used as long as no file of the database's own
// name is beside it.
TEST(AnnotationDatabaseOpen, AnSqliteFileOfAnEarlierProgramIsStillTheModelsDatabase)
{
    QTemporaryDir folder;
    GlobalVariables options;
    gv = &options;
    gv->annotationsInDatabase = 1;
    const std::string file = folder.filePath("anno.db").toStdString();
    {
        SqlConnection earlier = openSqliteConnection("earlier_program", file);
        ASSERT_EQ(createAnnotationTables(earlier), 0);
        QSqlQuery insert(earlier.database());
        ASSERT_TRUE(insert.exec("INSERT INTO db_annotations (createdDate, createdBy, modifiedBy, annotationType, "
                                "label, category, scan1, scan2) VALUES ('d', 'u', '', 112, 'Pump 3', 'Pumps', '', '')"));
        insert.finish();
        removeSqlConnection(earlier.name());
    }
    AnnotationStore store(nullptr);
    store.setName("ORV_planta");
    store.setConnection(openSqliteConnection("earlier_now", file));
    ASSERT_TRUE(store.connectAndUse("ORV_planta"));
    ASSERT_TRUE(store.loadFromDatabase());
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.list().front()->label, "Pump 3");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"anno.db"}));
    gv = nullptr;
}

// A user's own server (grant tables, a user with a password) with the
// model's annotation database made, the options keeping annotations in
// databases, and every box and log line the store gives recorded. The
// server is started for each test and stopped after it, as a test may
// stop it on the way.
class AnnotationDatabaseReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server of its own: " << problem;
        qputenv("HOME", home.path().toUtf8());
        qputenv("TEMP", home.path().toUtf8());
        gv = &options;
        gv->annotationsInDatabase = 1;
        annotationDbShown = &shown;
        setAnnotationMessageFunction(recordAnnotationDbMessage);
        setLogStream(&log);
        static int counter = 0;
        name = "ORV_reach" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        std::string error;
        connection = openSqlConnection("reach_user", server.userLogin(), &error);
        ASSERT_FALSE(connection.isNull()) << error;
        ASSERT_EQ(createDatabase(name, connection), 0);
        ASSERT_EQ(createAnnotationTables(connection), 0);
    }
    void TearDown() override
    {
        if (server.resume().empty()) {
            SqlConnection admin = openSqlConnection("reach_admin", server.userLogin());
            {
                QSqlQuery drop(admin.database());
                drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS " + name));
            }
            removeSqlConnection(admin.name());
        }
        removeSqlConnection(QStringLiteral("reach_user"));
        setLogStream(nullptr);
        setAnnotationMessageFunction(nullptr);
        annotationDbShown = nullptr;
        gv = nullptr;
        server.stop();
    }

    static std::vector<std::string> labelsOf(const AnnotationStore& store)
    {
        std::vector<std::string> labels;
        for (const AnnotationScan* a : store.list())
            labels.push_back(a->label);
        return labels;
    }

    PrivateMariaDb& server = PrivateMariaDb::withLogin();
    QTemporaryDir home;
    GlobalVariables options;
    std::vector<std::string> shown;
    std::ostringstream log;
    std::string name;
    SqlConnection connection;
};

// A user's own server (grant tables, a user with a password) stopped while
// the model is open: what is made meanwhile is kept in the model, the model
// is marked changed, the user is told the cause, and it is all written once
// the server is back, with no word of a change of someone else's.
TEST_F(AnnotationDatabaseReach, AnAnnotationMadeWhileTheServerIsStoppedIsKeptAndWrittenWhenItIsBack)
{
    std::string error;

    ModelDocument document;
    document.setAnnotationDatabaseName(name);
    {
        AnnotationStore store(nullptr);
        store.setDocument(&document);
        store.setConnection(connection);
        ASSERT_TRUE(store.loadFromDatabase());
        bool changed = false;

        AnnotationScan* first = makeAnnotation(store, 112, "Valve 1");
        EXPECT_EQ(store.storeNewAnnotation(first), AnnotationStored::Stored);
        store.append(first);
        store.save();
        EXPECT_FALSE(document.isModified());

        server.pause();
        // Typed while the server is away: kept, the model changed, the
        // cause named.
        EXPECT_EQ(store.refresh(&changed), 27);
        EXPECT_FALSE(changed);
        AnnotationScan* second = makeAnnotation(store, 112, "Valve 2 \xC3\xB8");
        EXPECT_EQ(store.storeNewAnnotation(second), AnnotationStored::KeptInModel);
        store.append(second);
        store.save();
        EXPECT_TRUE(second->keptInModel);
        EXPECT_TRUE(document.isModified());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("The annotation \"Valve 2 \xC3\xB8\" is kept in the model: it could not be written "
                                 "to the annotation database \"" + name + "\", because the database server \"127.0.0.1\" (port "
                                     + std::to_string(server.port()) + ") does not answer",
                                 0),
                  0u)
            << shown[0];
        // A second one waits behind it; a save cannot write them and says so.
        AnnotationScan* third = makeAnnotation(store, 110, "Gap 3");
        EXPECT_EQ(store.storeNewAnnotation(third), AnnotationStored::KeptInModel);
        store.append(third);
        EXPECT_EQ(store.keptAnnotationCount(), 2);
        const std::string unwritten = store.writeAnnotationsKeptInModel();
        EXPECT_EQ(unwritten.rfind("2 annotations are kept in the model only: the annotation database \"" + name
                                      + "\" could not be reached (the database server \"127.0.0.1\"",
                                  0),
                  0u)
            << unwritten;
        EXPECT_EQ(store.size(), 3u);

        // Back: the next change writes them, in the order they were made,
        // and nobody else's change is reported.
        ASSERT_EQ(server.resume(), "");
        shown.clear();
        EXPECT_EQ(store.refresh(&changed), 7);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_EQ(store.keptAnnotationCount(), 0);
        EXPECT_NE(log.str().find("2 annotations kept in the model while the annotation database could not be reached "
                                 "are now written to \"" + name + "\"."),
                  std::string::npos)
            << log.str();
        EXPECT_EQ(store.writeAnnotationsKeptInModel(), "");
        store.save();
        EXPECT_EQ(store.refresh(&changed), 7);
        EXPECT_FALSE(changed);
        store.save();
    }

    // Another program reads all three.
    SqlConnection other = openSqlConnection("kept_other", server.userLogin(), &error);
    ASSERT_FALSE(other.isNull()) << error;
    ASSERT_EQ(useDatabase(name, other), 0);
    {
        AnnotationStore reader(nullptr);
        reader.setName(name);
        reader.setConnection(other);
        ASSERT_TRUE(reader.loadFromDatabase());
        std::vector<std::string> labels;
        for (const AnnotationScan* a : reader.list())
            labels.push_back(a->label);
        EXPECT_EQ(labels, std::vector<std::string>({"Valve 1", "Valve 2 \xC3\xB8", "Gap 3"}));
    }

    // The causes a connection meets, each in words: a wrong password, and a
    // server that does not answer.
    SqlServerLogin wrong = server.userLogin();
    wrong.password = "wrong";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "kept_wrong");
        db.setHostName("127.0.0.1");
        db.setPort(server.port());
        db.setUserName(QString::fromStdString(wrong.user));
        db.setPassword(QString::fromStdString(wrong.password));
        EXPECT_FALSE(db.open());
        const SqlConnection refused(QStringLiteral("kept_wrong"), DialectMySql);
        EXPECT_EQ(sqlReachOf(db.lastError(), DialectMySql), SqlReach::LoginRefused);
        EXPECT_EQ(sqlReachText(SqlReach::LoginRefused, db.lastError(), refused),
                  "the database server \"127.0.0.1\" (port " + std::to_string(server.port())
                      + ") refused the login of the user \"orv_user\": check the user name and password");
    }
    QSqlDatabase::removeDatabase("kept_wrong");
    removeSqlConnection(other.name());
}

// An annotation kept in the model while the server is away is in no store to
// leave it in: switching to text files, it goes to the model's file even
// when the database's own are left where they are.
TEST_F(AnnotationDatabaseReach, AnAnnotationKeptInTheModelGoesToTheFileWhenTheDatabasesAreLeft)
{
    const std::string file = home.filePath("pipe-room.ano").toStdString();

    ModelDocument document;
    document.setAnnotationDatabaseName(name);
    {
        AnnotationStore store(nullptr);
        store.setDocument(&document);
        store.setConnection(connection);
        ASSERT_TRUE(store.loadFromDatabase());
        AnnotationScan* stored = makeAnnotation(store, 112, "Valve 1");
        ASSERT_EQ(store.storeNewAnnotation(stored), AnnotationStored::Stored);
        store.append(stored);
        server.pause();
        AnnotationScan* kept = makeAnnotation(store, 112, "Valve 2");
        ASSERT_EQ(store.storeNewAnnotation(kept), AnnotationStored::KeptInModel);
        store.append(kept);

        gv->annotationsInDatabase = 0;
        ASSERT_TRUE(store.changeStore(home.filePath("pipe-room.ovr").toStdString(), file, false)) << log.str();
        EXPECT_EQ(labelsOf(store), std::vector<std::string>({"Valve 2"}));
        EXPECT_EQ(store.keptAnnotationCount(), 0);
    }
    {
        AnnotationStore reader(nullptr);
        ASSERT_EQ(reader.openFile(file), 7);
        EXPECT_EQ(labelsOf(reader), std::vector<std::string>({"Valve 2"}));
    }
}

// Annotations kept in the model while the server is away go into whatever
// the model writes (its report, a recovery copy), named as what a close
// would otherwise lose, and come back at its next opening: a store of the
// same database takes those it does not hold, keeps them in the model while
// the server is still away and writes them there once it answers, never
// twice; a store of a text file takes them into its file.
TEST_F(AnnotationDatabaseReach, AnnotationsKeptInTheModelComeBackFromWhatTheModelWrote)
{
    std::string error;

    std::string held;
    {
        ModelDocument document;
        document.setAnnotationDatabaseName(name);
        AnnotationStore* store = new AnnotationStore(nullptr);
        store->setDocument(&document);
        document.setKeepsAnnotations(true);
        document.setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(store));
        store->setConnection(connection);
        ASSERT_TRUE(store->loadFromDatabase());
        AnnotationScan* stored = makeAnnotation(*store, 112, "Valve 1");
        ASSERT_EQ(store->storeNewAnnotation(stored), AnnotationStored::Stored);
        store->append(stored);
        EXPECT_EQ(document.keptAnnotationsQuestion(), "");

        server.pause();
        for (AnnotationScan* kept :
            { makeAnnotation(*store, 112, "Valve 2 \xC3\xB8", { "east.qjc" }), makeAnnotation(*store, 110, "Gap 3") }) {
            ASSERT_EQ(store->storeNewAnnotation(kept), AnnotationStored::KeptInModel);
            store->append(kept);
        }
        held = document.keptAnnotationsText();
        EXPECT_EQ(held, store->keptAnnotationsText());
        EXPECT_EQ(held.find("Valve 1"), std::string::npos) << "the database holds it";
        // A question about closing names them, never says they are saved,
        // and says where they go.
        const std::string question = document.keptAnnotationsQuestion();
        EXPECT_EQ(question.rfind("2 annotations are kept in this model only, not saved yet: \"Valve 2 \xC3\xB8\", "
                                 "\"Gap 3\". Its annotation database \""
                          + name
                          + "\" could not be reached (the "
                            "database server \"127.0.0.1\" (port "
                          + std::to_string(server.port()) + ")",
                      0),
            0u)
            << question;
        EXPECT_NE(question.find("\nUpdate or Save As keeps them in the model report; Ignore keeps them in a "
                                "recovery copy"),
            std::string::npos)
            << question;
        EXPECT_EQ(question.find("saved as they are made"), std::string::npos) << question;
        document.dropAnnotationStore();
    }

    // Opened again while the server is still away: kept in the model. What
    // is no annotation (a damaged report) adds nothing.
    {
        AnnotationStore store(nullptr);
        store.setName(name);
        for (const std::string& damaged : { std::string("not an annotation\n"), held.substr(0, held.find("Label,")),
                 "StartAnnotation\nType,x\n" + std::string(64, '\0') + "\n" }) {
            EXPECT_EQ(store.takeKeptAnnotations(damaged), 0);
            EXPECT_EQ(store.size(), 0u);
        }
        EXPECT_EQ(store.takeKeptAnnotations(held), 2);
        EXPECT_EQ(labelsOf(store), std::vector<std::string>({ "Valve 2 \xC3\xB8", "Gap 3" }));
        EXPECT_EQ(store.keptAnnotationsText(), held);
    }

    // Opened once it answers: written there, the further scan too, and
    // taken again, nothing is doubled.
    ASSERT_EQ(server.resume(), "");
    SqlConnection again = openSqlConnection("back_again", server.userLogin(), &error);
    ASSERT_FALSE(again.isNull()) << error;
    ASSERT_EQ(useDatabase(name, again), 0);
    {
        AnnotationStore store(nullptr);
        store.setName(name);
        store.setConnection(again);
        ASSERT_TRUE(store.loadFromDatabase());
        EXPECT_EQ(store.takeKeptAnnotations(held), 0);
        EXPECT_EQ(store.takeKeptAnnotations(held), 0);
        EXPECT_EQ(store.keptAnnotationsText(), "");
        EXPECT_EQ(labelsOf(store), std::vector<std::string>({ "Valve 1", "Valve 2 \xC3\xB8", "Gap 3" }));
    }
    SqlConnection check = openSqlConnection("back_check", server.userLogin(), &error);
    ASSERT_EQ(useDatabase(name, check), 0);
    EXPECT_EQ(rowCount(check, "db_annotations"), 3);
    EXPECT_EQ(rowCount(check, "db_annotation_scans"), 1);

    // A store of a text file takes them into its file.
    gv->annotationsInDatabase = 0;
    const std::string file = home.filePath("pipe-room.ano").toStdString();
    {
        AnnotationStore store(nullptr);
        ASSERT_EQ(store.openFile(file), 7);
        EXPECT_EQ(store.takeKeptAnnotations(held), 0);
    }
    {
        AnnotationStore reader(nullptr);
        ASSERT_EQ(reader.openFile(file), 7);
        EXPECT_EQ(labelsOf(reader), std::vector<std::string>({ "Valve 2 \xC3\xB8", "Gap 3" }));
    }

    removeSqlConnection(check.name());
}

// Annotations moved to a database that cannot hold one of them: the one box
// names each left behind with why (its label and the limit) and where it
// stays; the others are moved, and the file still holds them all.
TEST_F(AnnotationDatabaseReach, AMoveToTheDatabaseNamesWhatItCannotHoldAndWhereItStays)
{
    gv->annotationsInDatabase = 0;
    std::string error;
    const std::string file = home.filePath("pipe-room.ano").toStdString();
    const std::string longLabel = std::string(300, 'p');

    ModelDocument document;
    document.setAnnotationDatabaseName(name);
    {
        AnnotationStore store(nullptr);
        store.setDocument(&document);
        ASSERT_EQ(store.openFile(file), 7);
        bool changed = false;
        ASSERT_EQ(store.refresh(&changed), 7);
        store.append(makeAnnotation(store, 112, "Valve 1"));
        store.append(makeAnnotation(store, 112, longLabel));
        ASSERT_EQ(store.save(), 8);

        gv->annotationsInDatabase = 1;
        store.setConnection(connection);
        ASSERT_TRUE(store.changeStore(home.filePath("pipe-room.ovr").toStdString(), file, true));
        EXPECT_EQ(labelsOf(store), std::vector<std::string>({"Valve 1"}));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "1 annotation was not moved to the annotation database \"" + name
                                + "\"; it stays in the file " + file + ":\nThe label \"" + std::string(40, 'p')
                                + "\xE2\x80\xA6\" has 300 characters: the annotation database \"" + name
                                + "\" keeps labels of at most 255 characters.");
    }
    gv->annotationsInDatabase = 0;
    {
        AnnotationStore reader(nullptr);
        ASSERT_EQ(reader.openFile(file), 7);
        EXPECT_EQ(labelsOf(reader), std::vector<std::string>({"Valve 1", longLabel}));
    }
    SqlConnection check = openSqlConnection("move_check", server.userLogin(), &error);
    ASSERT_EQ(useDatabase(name, check), 0);
    EXPECT_EQ(rowCount(check, "db_annotations"), 1);
    removeSqlConnection(check.name());
}
