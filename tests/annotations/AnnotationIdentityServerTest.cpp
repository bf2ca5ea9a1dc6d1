// One annotation is one row across outages of the server, other clients'
// locks and programs that open the model at once: against the test's own
// MariaDB server with a password, stopped, killed and started again, with
// other programs as processes of their own.

#include "AnnotationIdentityFixture.h"
#include "AnnotationFixture.h"
#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "model/scenetree/ModelDocument.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"
#include "support/WaitFor.h"
#include "support/WriteBarriers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// The model's database on the test's MariaDB server with a password,
// which the test stops and starts again.
class AnnotationIdentityServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }
    void TearDown() override { ASSERT_EQ(Keeping::server().resume(), ""); }

    IdentityCase env { Kind::MariaDb };
    Keeping keeping { Kind::MariaDb };
};

// A report's text that keeps one annotation of that label (and type), made
// now, in a file of the case's folder: its name, or empty when it cannot be written.
std::string keptReport(const Keeping& keeping, const std::string& label, double x, int type = 112)
{
    auto* kept = made(nullptr, type, label, x);
    kept->markMade();
    const std::string report = blockOf(*kept);
    delete kept;
    QFile text(keeping.folder.filePath("kept.txt"));
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || text.write(report.data(), static_cast<qint64>(report.size())) != static_cast<qint64>(report.size()))
        return std::string();
    text.close();
    return text.fileName().toStdString();
}

} // namespace

// One label made by two programs while one of them could not reach the
// database: once it can, both annotations are there, the later one under a
// label of its own, as its user is told; the database holds two rows of two
// labels, and every program reads them so.
TEST_F(AnnotationIdentityServer, OneLabelMadeByTwoProgramsWhileOneIsAwayGivesTwoAnnotations)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_away");
    Keeping::server().pause();
    bool changed = false;
    EXPECT_EQ(store->refresh(&changed), 27);
    AnnotationScan* mine = made(store.get(), 111, "T1", 1.0);
    store->append(mine);
    ASSERT_EQ(store->storeNewAnnotation(mine), AnnotationStored::KeptInModel);
    ASSERT_EQ(Keeping::server().resume(), "");

    OtherProgram other(keeping, "add", "T1");
    ASSERT_TRUE(other.ends()) << other.output.constData();
    EXPECT_TRUE(other.output.contains("stored 0")) << other.output.constData();

    env.shown.clear();
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_EQ(labelsOf(*store), sorted({ "T1", "T1 (2)" }));
    EXPECT_EQ(mine->label, "T1 (2)");
    EXPECT_FALSE(mine->keptInModel);
    EXPECT_TRUE(anyContains(env.shown, "\"T1\" is now \"T1 (2)\"")) << env.log.str();
    EXPECT_EQ(keeping.rows(), 2);

    // Read by another program, and written no more at the next change.
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_EQ(keeping.rows(), 2);
    ModelDocument reader;
    EXPECT_EQ(labelsOf(*keeping.open(reader, "ident_reader")), sorted({ "T1", "T1 (2)" }));
}

// A report keeps an annotation its database could not take. Programs that
// open it read-only show it and write nothing; programs that open it to
// change it, two at once while another client of the server holds the
// tables, write it once between them.
TEST_F(AnnotationIdentityServer, AKeptAnnotationIsWrittenOnceHoweverManyProgramsOpenTheModel)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string keptFile = keptReport(keeping, "Valve " + std::to_string(round), round, 111);
        ASSERT_FALSE(keptFile.empty());
        const int before = keeping.rows();

        // Read-only: shown, not written.
        {
            OtherProgram reader(keeping, "takeReadOnly", keptFile);
            ASSERT_TRUE(reader.says("loaded")) << reader.output.constData();
            reader.go();
            ASSERT_TRUE(reader.ends()) << reader.output.constData();
            EXPECT_TRUE(reader.output.contains("taken 1\n")) << reader.output.constData();
            EXPECT_EQ(keeping.rows(), before);
        }

        // Two programs to change it, while another client holds the tables.
        OtherProgram first(keeping, "take", keptFile);
        OtherProgram second(keeping, "take", keptFile);
        ASSERT_TRUE(first.says("loaded")) << first.output.constData();
        ASSERT_TRUE(second.says("loaded")) << second.output.constData();
        SqlConnection admin = keeping.connect("ident_tables");
        QSqlQuery hold(admin.database());
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLES db_annotations WRITE, db_annotation_scans WRITE, "
                                             "db_fonts WRITE")));
        first.go();
        second.go();
        // Both wait: one for the tables, the other for the writers' lock.
        const bool bothWait = orvtest::waitFor([&] {
            QSqlQuery waiting(admin.database());
            return waiting.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> "
                                               "CONNECTION_ID() AND STATE LIKE '%lock%'"))
                && waiting.next() && waiting.value(0).toInt() >= 2;
        });
        EXPECT_TRUE(bothWait);
        ASSERT_TRUE(hold.exec(QStringLiteral("UNLOCK TABLES")));
        hold.finish();
        ASSERT_TRUE(first.ends()) << first.output.constData();
        ASSERT_TRUE(second.ends()) << second.output.constData();
        EXPECT_TRUE(first.output.contains("taken 0\n")) << first.output.constData();
        EXPECT_TRUE(second.output.contains("taken 0\n")) << second.output.constData();
        EXPECT_EQ(keeping.rows(), before + 1);
    }
}

namespace {

int writersLockWaits = 0;
bool countWritersLockWait(int)
{
    ++writersLockWaits;
    return false;
}

} // namespace

// A model opened read-only holds back the annotations its report kept: they
// are the other program's to write. They hold up neither what its own user
// makes (written at once, as in any model) nor its refreshes, which take no
// writers' lock for them: with several such models open, other programs
// would otherwise wait for the lock at every refresh of each.
TEST_F(AnnotationIdentityServer, WhatAReadOnlyModelHoldsBackHoldsUpNeitherItsOwnAnnotationsNorTheWriters)
{
    auto* kept = made(nullptr, 112, "Valve 1", 1.0);
    kept->markMade();
    const std::string report = blockOf(*kept);
    delete kept;
    ModelDocument viewed;
    viewed.setReadOnly(true);
    std::unique_ptr<AnnotationStore> viewer = keeping.open(viewed, "ident_viewer");
    EXPECT_EQ(viewer->takeKeptAnnotations(report), 1);
    AnnotationScan* mine = made(viewer.get(), 112, "Gauge", 5.0);
    viewer->append(mine);
    EXPECT_EQ(viewer->storeNewAnnotation(mine), AnnotationStored::Stored);
    EXPECT_FALSE(mine->keptInModel);
    EXPECT_EQ(keeping.rows(), 1);

    // Another program writes meanwhile: the viewer's refresh does not wait
    // for it.
    SqlConnection writer = keeping.connect("ident_writer");
    QSqlQuery lock(writer.database());
    ASSERT_TRUE(lock.exec(QString::fromStdString("SELECT GET_LOCK('orvNT annotations " + keeping.name + "', 0)")));
    writersLockWaits = 0;
    setAnnotationLockWaitFunction(countWritersLockWait);
    bool changed = false;
    EXPECT_EQ(viewer->refresh(&changed), 7);
    EXPECT_EQ(writersLockWaits, 0);
    EXPECT_EQ(viewer->keptAnnotationCount(), 1);
    // A model that is to write what it keeps does wait.
    ModelDocument owned;
    std::unique_ptr<AnnotationStore> owner = keeping.open(owned, "ident_owner");
    EXPECT_EQ(owner->takeKeptAnnotations(report), 1);
    EXPECT_GT(writersLockWaits, 0);
    setAnnotationLockWaitFunction(nullptr);
    ASSERT_TRUE(lock.exec(QString::fromStdString("SELECT RELEASE_LOCK('orvNT annotations " + keeping.name + "')")));
    ASSERT_EQ(owner->refresh(&changed), 7);
    EXPECT_EQ(keeping.rows(), 2);
}

// A deletion or a rename the database cannot take (its server stopped) is
// not made, and the user is told so at once: nothing comes back unsaid at
// the next reading. Once the server is back both go through, and an
// annotation kept in the model only is deleted or renamed in the model.
TEST_F(AnnotationIdentityServer, ADeletionOrRenameTheDatabaseCannotTakeIsSaidAndNotMade)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_changes");
    AnnotationScan* first = nullptr;
    AnnotationScan* second = nullptr;
    ASSERT_TRUE(storeTwoValves(*store, &first, &second));
    Keeping::server().pause();
    bool changed = false;
    EXPECT_EQ(store->refresh(&changed), 27);
    env.shown.clear();
    EXPECT_FALSE(store->remove(first));
    EXPECT_EQ(store->relabelStored(second, "Valve 9"), AnnotationStore::Relabelled::NotStored);
    EXPECT_EQ(labelsOf(*store), sorted({ "Valve 1", "Valve 2" }));
    ASSERT_EQ(env.shown.size(), 2u);
    EXPECT_EQ(env.shown[0].rfind("The annotation \"Valve 1\" was not deleted: the annotation database \""
                      + keeping.name + "\" did not take the deletion, because ",
                  0),
        0u)
        << env.shown[0];
    EXPECT_NE(env.shown[1].find("The annotation \"Valve 2\" keeps its label: "), std::string::npos) << env.shown[1];
    // One made meanwhile is the model's only: deleted or renamed there.
    AnnotationScan* kept = made(store.get(), 112, "Valve 3", 3.0);
    store->append(kept);
    ASSERT_EQ(store->storeNewAnnotation(kept), AnnotationStored::KeptInModel);
    EXPECT_EQ(store->relabelStored(kept, "Valve 4"), AnnotationStore::Relabelled::Done);
    EXPECT_EQ(kept->label, "Valve 4");
    AnnotationScan* gone = made(store.get(), 112, "Valve 5", 5.0);
    store->append(gone);
    ASSERT_EQ(store->storeNewAnnotation(gone), AnnotationStored::KeptInModel);
    document.setModified(false);
    EXPECT_TRUE(store->remove(gone));
    EXPECT_TRUE(document.isModified()) << "what the model keeps changed";
    EXPECT_EQ(store->keptAnnotationsText().find("Valve 5"), std::string::npos);

    ASSERT_EQ(Keeping::server().resume(), "");
    EXPECT_TRUE(store->remove(first));
    EXPECT_EQ(store->relabelStored(second, "Valve 9"), AnnotationStore::Relabelled::Done);
    ASSERT_EQ(store->refresh(&changed), 7);
    ModelDocument reader;
    EXPECT_EQ(labelsOf(*keeping.open(reader, "ident_changes_reader")), sorted({ "Valve 4", "Valve 9" }));
}

// A scan removed from a tie-in while the server is stopped: the removal is
// not made, and the user is told so at once (its row would bring the scan
// back with the next reading of the database). With the server back it
// goes, from the database too; from one kept in the model only it goes at
// once, and the model has a change to save.
TEST_F(AnnotationIdentityServer, AScanRemovedFromATieInWhileTheServerIsStoppedIsSaidAndNotRemoved)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_scans");
    const auto withScans = [&store](const std::string& label, double x) {
        AnnotationScan* tieIn = made(store.get(), 111, label, x);
        for (const char* scan : { "south.qjc", "east.qjc" })
            tieIn->addScan(scan, false, new AnnotationScanEntry(scan, tieIn, nullptr));
        store->append(tieIn);
        return tieIn;
    };
    AnnotationScan* stored = withScans("T1", 1.0);
    ASSERT_EQ(store->storeNewAnnotation(stored), AnnotationStored::Stored);
    Keeping::server().pause();
    AnnotationScan* kept = withScans("T2", 2.0);
    ASSERT_EQ(store->storeNewAnnotation(kept), AnnotationStored::KeptInModel);

    env.shown.clear();
    stored->removeScan("south.qjc");
    EXPECT_EQ(stored->extraScanCount(), 2);
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("The scan \"south.qjc\" was not removed from the tie-in \"T1\": the annotation "
                                 "database \""
                      + keeping.name + "\" did not take the removal, because ",
                  0),
        0u)
        << env.shown[0];
    document.setModified(false);
    kept->removeScan("south.qjc");
    EXPECT_EQ(kept->extraScanCount(), 1);
    EXPECT_TRUE(document.isModified()) << "what the model keeps changed";

    ASSERT_EQ(Keeping::server().resume(), "");
    stored->removeScan("south.qjc");
    EXPECT_EQ(stored->extraScanCount(), 1);
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    ModelDocument reader;
    std::unique_ptr<AnnotationStore> read = keeping.open(reader, "ident_scans_reader");
    ASSERT_EQ(read->size(), 2u);
    for (const AnnotationScan* a : read->list()) {
        ASSERT_EQ(a->extraScanCount(), 1) << a->label;
        EXPECT_EQ(a->extraScanName(0), "east.qjc") << a->label;
    }
}

namespace {

// The connection dialog as the user meets it: the server answers or not.
int promptsAsked = 0;
SqlConnection promptServer(const std::string& name)
{
    ++promptsAsked;
    return openSqlConnection(name, Keeping::server().userLogin());
}

// The server is lost as soon as the connection is made: stopped, or
// restarted.
bool restartAfterConnecting = false;
SqlConnection promptThenLoseServer(const std::string& name)
{
    ++promptsAsked;
    SqlConnection c = openSqlConnection(name, Keeping::server().userLogin());
    Keeping::server().pause();
    if (restartAfterConnecting)
        Keeping::server().resume();
    return c;
}

// The user gives up the first connection dialog and connects in every
// later one.
SqlConnection promptServerAfterCancel(const std::string& name)
{
    return ++promptsAsked == 1 ? SqlConnection() : openSqlConnection(name, Keeping::server().userLogin());
}

} // namespace

// Opened without a connection (the dialog given up), the model asks for one
// at its next change; the user connects to a server that holds no database
// of the model's name (another server, or the database not there yet). That
// connection is not kept: the annotation is kept in the model, as the box
// says with the cause, and the connection is asked for again at Save, which
// writes the annotation once the database is there.
TEST_F(AnnotationIdentityServer, AConnectionToAServerWithoutTheModelsDatabaseIsNotKept)
{
    const std::string name = keeping.name + "_later";
    struct Dropped {
        std::string name;
        ~Dropped()
        {
            SqlConnection admin = openSqlConnection("ident_later_drop", Keeping::server().userLogin());
            QSqlQuery drop(admin.database());
            drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS " + name));
            drop.finish();
            removeSqlConnection(admin.name());
        }
    } dropped { name };
    ModelDocument document;
    document.setAnnotationDatabaseName(name);
    setDatabaseConnectionPrompt(promptServerAfterCancel);
    promptsAsked = 0;
    AnnotationStore store(nullptr);
    store.setDocument(&document);
    ASSERT_TRUE(store.openDatabase(keeping.folder.filePath("pipe-room.ovr").toStdString()));
    ASSERT_EQ(promptsAsked, 1);

    env.shown.clear();
    AnnotationScan* first = made(&store, 112, "Valve 1", 1.0);
    store.append(first);
    EXPECT_EQ(store.storeNewAnnotation(first), AnnotationStored::KeptInModel);
    EXPECT_EQ(promptsAsked, 2);
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_NE(env.shown[0].find("holds no database of that name"), std::string::npos) << env.shown[0];
    AnnotationScan* second = made(&store, 112, "Valve 2", 2.0);
    store.append(second);
    EXPECT_EQ(store.storeNewAnnotation(second), AnnotationStored::KeptInModel);
    EXPECT_EQ(promptsAsked, 2) << "given up at a change, not asked at every change";

    // The database is made; Save asks again and writes both.
    {
        SqlConnection admin = openSqlConnection("ident_later_make", Keeping::server().userLogin());
        ASSERT_EQ(createDatabase(name, admin), 0);
        ASSERT_EQ(createAnnotationTables(admin), 0);
        removeSqlConnection(admin.name());
    }
    EXPECT_EQ(store.writeAnnotationsKeptInModel(), "");
    EXPECT_EQ(promptsAsked, 3);
    EXPECT_EQ(store.keptAnnotationCount(), 0);
    EXPECT_EQ(labelsOf(store), sorted({ "Valve 1", "Valve 2" }));
}

// Opened while its server is stopped: the model opens without its
// database's annotations, as the box says; the connection is asked for
// again at the next change (given up there, not at every change) and at a
// save, which then reads the database and writes what was made meanwhile.
TEST_F(AnnotationIdentityServer, AModelOpenedWhileItsServerIsStoppedReachesItWhenItIsBack)
{
    ModelDocument document;
    document.setAnnotationDatabaseName(keeping.name);
    {
        std::unique_ptr<AnnotationStore> before = keeping.open(document, "ident_before");
        AnnotationScan* a = made(before.get(), 112, "Valve 1", 1.0);
        before->append(a);
        ASSERT_EQ(before->storeNewAnnotation(a), AnnotationStored::Stored);
    }
    setDatabaseConnectionPrompt(promptServer);
    promptsAsked = 0;
    Keeping::server().pause();
    AnnotationStore store(nullptr);
    store.setDocument(&document);
    ASSERT_TRUE(store.openDatabase(keeping.folder.filePath("pipe-room.ovr").toStdString()));
    EXPECT_EQ(promptsAsked, 1);
    ASSERT_EQ(env.shown.size(), 1u);
    EXPECT_NE(env.shown[0].find("the connection is asked for again at the next change of the model's annotations, "
                                "when the model is saved, and at Refresh."),
        std::string::npos)
        << env.shown[0];

    AnnotationScan* mine = made(&store, 112, "Valve 2", 2.0);
    store.append(mine);
    EXPECT_EQ(store.storeNewAnnotation(mine), AnnotationStored::KeptInModel);
    EXPECT_EQ(promptsAsked, 2);
    bool changed = false;
    EXPECT_EQ(store.refresh(&changed), 27);
    EXPECT_EQ(promptsAsked, 2) << "given up at a change, not asked at every change";

    ASSERT_EQ(Keeping::server().resume(), "");
    EXPECT_EQ(store.writeAnnotationsKeptInModel(), "");
    EXPECT_EQ(promptsAsked, 3);
    EXPECT_EQ(labelsOf(store), sorted({ "Valve 1", "Valve 2" }));
    EXPECT_EQ(keeping.rows(), 2);

    // Back before the first change: that change connects and writes.
    ModelDocument later;
    later.setAnnotationDatabaseName(keeping.name);
    Keeping::server().pause();
    AnnotationStore second(nullptr);
    second.setDocument(&later);
    ASSERT_TRUE(second.openDatabase(keeping.folder.filePath("pipe-room.ovr").toStdString()));
    ASSERT_EQ(Keeping::server().resume(), "");
    AnnotationScan* third = made(&second, 112, "Valve 3", 3.0);
    second.append(third);
    EXPECT_EQ(second.storeNewAnnotation(third), AnnotationStored::Stored);
    ASSERT_EQ(second.refresh(&changed), 7);
    EXPECT_EQ(labelsOf(second), sorted({ "Valve 1", "Valve 2", "Valve 3" }));
    EXPECT_EQ(keeping.rows(), 3);
}

// The server lost as the model opens (stopped right after the connection
// was made) is a server away: the model opens, the box names the lost
// connection, and once it is back a refresh reads the database and writes
// what was made meanwhile. Restarted instead, it is connected to again and
// the model opens with its annotations.
TEST_F(AnnotationIdentityServer, AServerLostAsTheModelOpensIsAServerAway)
{
    ModelDocument document;
    {
        std::unique_ptr<AnnotationStore> before = keeping.open(document, "ident_lost_before");
        AnnotationScan* a = made(before.get(), 112, "Valve 1", 1.0);
        before->append(a);
        ASSERT_EQ(before->storeNewAnnotation(a), AnnotationStored::Stored);
    }
    setDatabaseConnectionPrompt(promptThenLoseServer);
    for (const bool restarted : { false, true }) {
        SCOPED_TRACE(restarted ? "restarted" : "stopped");
        restartAfterConnecting = restarted;
        env.shown.clear();
        AnnotationStore store(nullptr);
        store.setDocument(&document);
        ASSERT_TRUE(store.openDatabase(keeping.folder.filePath("pipe-room.ovr").toStdString())) << env.log.str();
        if (restarted) {
            EXPECT_TRUE(env.shown.empty()) << env.shown.front();
            // With what the first opening kept and wrote.
            EXPECT_EQ(labelsOf(store), sorted({ "Valve 1", "Valve 2" }));
            continue;
        }
        ASSERT_EQ(env.shown.size(), 1u);
        EXPECT_EQ(env.shown[0].find("no annotation tables"), std::string::npos) << env.shown[0];
        EXPECT_NE(env.shown[0].find("is opened without the annotations of its annotation database \"" + keeping.name
                      + "\": the database server \"127.0.0.1\" (port " + std::to_string(Keeping::server().port())
                      + ") does not answer"),
            std::string::npos)
            << env.shown[0];
        AnnotationScan* mine = made(&store, 112, "Valve 2", 2.0);
        store.append(mine);
        EXPECT_EQ(store.storeNewAnnotation(mine), AnnotationStored::KeptInModel);
        ASSERT_EQ(Keeping::server().resume(), "");
        bool changed = false;
        ASSERT_EQ(store.refresh(&changed), 7);
        EXPECT_EQ(labelsOf(store), sorted({ "Valve 1", "Valve 2" }));
        EXPECT_EQ(keeping.rows(), 2);
    }
}

// What a question says of the kept annotations is what stands now: with the
// server still away it names them and the cause; back, they are written
// before the question is put, and it names nothing.
TEST_F(AnnotationIdentityServer, TheQuestionNamesWhatIsKeptAndWhyAsItStandsNow)
{
    ModelDocument document;
    document.setKeepsAnnotations(true);
    document.setAnnotationDatabaseName(keeping.name);
    auto* store = new AnnotationStore(nullptr);
    store->setDocument(&document);
    document.setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(store));
    store->setConnection(keeping.connect("ident_question"));
    ASSERT_TRUE(store->loadFromDatabase());
    Keeping::server().pause();
    AnnotationScan* a = made(store, 112, "Valve 7", 7.0);
    store->append(a);
    ASSERT_EQ(store->storeNewAnnotation(a), AnnotationStored::KeptInModel);
    const std::string away = document.keptAnnotationsQuestionNow();
    EXPECT_EQ(away.rfind("1 annotation is kept in this model only, not saved yet: \"Valve 7\". Its annotation database "
                         "\""
                  + keeping.name + "\" could not be reached (the database server \"127.0.0.1\"",
                  0),
        0u)
        << away;

    ASSERT_EQ(Keeping::server().resume(), "");
    EXPECT_EQ(document.keptAnnotationsQuestionNow(), "");
    EXPECT_EQ(store->keptAnnotationCount(), 0);
    EXPECT_EQ(keeping.rows(), 1);
    document.dropAnnotationStore();
}

// An annotation kept in the model while the database was away goes along
// when the store is changed to a file, though the file holds another
// annotation of its label: both are kept.
TEST_F(AnnotationIdentityServer, AChangeOfStoreTakesAKeptAnnotationAlongUnderItsOwnLabel)
{
    const std::string file = keeping.annotationFile();
    {
        gv->annotationsInDatabase = 0;
        AnnotationStore writer(nullptr);
        ASSERT_EQ(writer.openFile(file), 7);
        bool changed = false;
        ASSERT_EQ(writer.refresh(&changed), 7);
        writer.append(made(&writer, 112, "Valve 2", 9.0));
        ASSERT_EQ(writer.save(), 8);
        gv->annotationsInDatabase = 1;
    }
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_switch");
    Keeping::server().pause();
    AnnotationScan* kept = made(store.get(), 112, "Valve 2", 2.0);
    store->append(kept);
    ASSERT_EQ(store->storeNewAnnotation(kept), AnnotationStored::KeptInModel);

    env.shown.clear();
    gv->annotationsInDatabase = 0;
    ASSERT_TRUE(store->changeStore(keeping.folder.filePath("pipe-room.ovr").toStdString(), file, false));
    EXPECT_EQ(labelsOf(*store), sorted({ "Valve 2", "Valve 2 (2)" }));
    EXPECT_TRUE(anyContains(env.shown, "\"Valve 2\" is now \"Valve 2 (2)\""));
    AnnotationStore reader(nullptr);
    ASSERT_EQ(reader.openFile(file), 7);
    EXPECT_EQ(labelsOf(reader), sorted({ "Valve 2", "Valve 2 (2)" }));
}

// The server hangs (its machine stops answering: connections are taken and
// nothing answers on them) while a model keeps an annotation for it. The
// question before the model's changes are given up still comes, within
// seconds, and names the annotation kept and why: the try it makes first
// does not wait for a server that does not answer. The model is another
// program, which a hang would not let answer at all.
TEST_F(AnnotationIdentityServer, TheQuestionComesWhileTheServerHangs)
{
    const std::string report = keptReport(keeping, "Valve 7", 7.0);
    ASSERT_FALSE(report.empty());

    OtherProgram model(keeping, "questionWhileHanging", report);
    ASSERT_TRUE(model.says("loaded")) << model.output.constData();
    Keeping::server().pause();
    model.go();
    ASSERT_TRUE(model.says("taken 1\n")) << model.output.constData();
    ASSERT_EQ(Keeping::server().resume(), "");
    struct Thawed {
        ~Thawed() { Keeping::server().thaw(); }
    } thawed;
    ASSERT_TRUE(Keeping::server().freeze());
    model.go();
    EXPECT_TRUE(model.says("question: ", 60000)) << model.output.constData();
    Keeping::server().thaw();
    ASSERT_TRUE(model.ends()) << model.output.constData();
    EXPECT_TRUE(model.output.contains("1 annotation is kept in this model only, not saved yet: \"Valve 7\"."))
        << model.output.constData();
    EXPECT_TRUE(model.output.contains("does not answer")) << model.output.constData();
    EXPECT_EQ(keeping.rows(), 0);
}

// The check of the tie-ins (as a scan is loaded) finds that a scan sees a
// tie-in while the server is stopped: the database cannot take the scan's
// verified mark, which the next reading of it would take back unsaid. The
// mark is not made, the user is told at once, and the check ends; on a
// tie-in kept in the model only it is made, and the model has a change to
// save. With the server back the check marks the scan, in the database too.
TEST_F(AnnotationIdentityServer, AScanVerifiedWhileTheServerIsStoppedIsSaidAndNotMarked)
{
    StoreInView viewed(keeping, "ident_verify");
    ASSERT_TRUE(viewed.read);
    AnnotationStore& store = viewed.store;
    ModelDocument& document = viewed.document;
    AnnotationScan* stored = viewed.tieIn("T1", 1.0, { "near.qjc" });
    ASSERT_EQ(store.storeNewAnnotation(stored), AnnotationStored::Stored);
    viewed.fake.ranges["near.qjc"] = 0.01;

    Keeping::server().pause();
    AnnotationScan* kept = viewed.tieIn("T2", 2.0, { "near.qjc" });
    ASSERT_EQ(store.storeNewAnnotation(kept), AnnotationStored::KeptInModel);
    env.shown.clear();
    EXPECT_FALSE(stored->verifyTieIn());
    EXPECT_FALSE(stored->extraScanIsVerified(0));
    EXPECT_FALSE(stored->extraScanEntry(0)->verified);
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("The scan \"near.qjc\" sees the tie-in \"T1\", but it was not marked verified: the "
                                 "annotation database \""
                      + keeping.name + "\" did not take the mark, because ",
                  0),
        0u)
        << env.shown[0];
    document.setModified(false);
    EXPECT_TRUE(kept->verifyTieIn());
    EXPECT_TRUE(kept->extraScanIsVerified(0));
    EXPECT_TRUE(document.isModified()) << "what the model keeps changed";

    ASSERT_EQ(Keeping::server().resume(), "");
    env.shown.clear();
    EXPECT_TRUE(stored->verifyTieIn());
    EXPECT_TRUE(stored->extraScanIsVerified(0));
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();
    ModelDocument reader;
    std::unique_ptr<AnnotationStore> read = keeping.open(reader, "ident_verify_reader");
    ASSERT_EQ(read->size(), 1u);
    EXPECT_TRUE(read->list().front()->extraScanIsVerified(0));
}

// Labels moved or restyled (a placement's and a further scan's) while the
// server is stopped: the database cannot take them, and the next reading of
// it would put them back unsaid. They go back to where they stood, and the
// user is told at once; on an annotation kept in the model only they stay,
// and the model has a change to save. With the server back they are stored.
TEST_F(AnnotationIdentityServer, LabelsChangedWhileTheServerIsStoppedAreSaidAndPutBack)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_labels");
    const auto withScan = [&store](const std::string& label, double x) {
        AnnotationScan* a = made(store.get(), 111, label, x);
        // Placed labels (a label never placed reads back at its pixel).
        a->placement1.textX = 110;
        a->placement1.textY = 60;
        a->addScan("near.qjc", false, new AnnotationScanEntry("near.qjc", a, nullptr));
        store->append(a);
        return a;
    };
    const auto change = [](AnnotationScan* a) {
        a->placement1.textX += 40;
        a->placement1.fontName = "Courier";
        a->extraScanEntry(0)->textY += 7;
        a->extraScanEntry(0)->fontColour = 0x00ff00;
    };
    AnnotationScan* stored = withScan("T1", 1.0);
    ASSERT_EQ(store->storeNewAnnotation(stored), AnnotationStored::Stored);

    Keeping::server().pause();
    AnnotationScan* kept = withScan("T2", 2.0);
    ASSERT_EQ(store->storeNewAnnotation(kept), AnnotationStored::KeptInModel);
    const std::string standing = blockOf(*stored);
    AnnotationLabels before = stored->labels();
    change(stored);
    env.shown.clear();
    EXPECT_FALSE(stored->storeLabels(before));
    EXPECT_EQ(blockOf(*stored), standing) << "the labels stand as before";
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("The label of the tie-in \"T1\" was not changed: the annotation database \""
                      + keeping.name + "\" did not take the change, because ",
                  0),
        0u)
        << env.shown[0];
    document.setModified(false);
    before = kept->labels();
    change(kept);
    const std::string changed = blockOf(*kept);
    EXPECT_TRUE(kept->storeLabels(before));
    EXPECT_EQ(blockOf(*kept), changed);
    EXPECT_TRUE(document.isModified()) << "what the model keeps changed";

    ASSERT_EQ(Keeping::server().resume(), "");
    env.shown.clear();
    before = stored->labels();
    change(stored);
    EXPECT_TRUE(stored->storeLabels(before));
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();
    bool refreshed = false;
    ASSERT_EQ(store->refresh(&refreshed), 7);
    ModelDocument reader;
    std::unique_ptr<AnnotationStore> read = keeping.open(reader, "ident_labels_reader");
    std::vector<std::string> blocks;
    for (const AnnotationScan* a : read->list())
        blocks.push_back(blockOf(*a));
    EXPECT_EQ(sorted(blocks), sorted({ blockOf(*stored), blockOf(*kept) }));
}

namespace {

// Another client of the server holding the tables as the statement takes
// them, until released or gone.
class TablesHeld {
public:
    TablesHeld(Keeping& keeping, const char* take)
        : holder(keeping.connect("ident_lock_holder"))
        , hold(holder.database())
    {
        held = hold.exec(QString::fromLatin1(take));
        why = hold.lastError().text().toStdString();
    }
    ~TablesHeld() { release(); }
    bool release() { return hold.exec(QStringLiteral("UNLOCK TABLES")); }

    SqlConnection holder;
    QSqlQuery hold;
    bool held = false;
    std::string why;
};

const char* const tablesLocked = "LOCK TABLES db_annotations WRITE, db_annotation_scans WRITE, db_fonts WRITE";

// The first line of the question another program said: what it keeps
// and why.
QByteArray questionOf(const QByteArray& output)
{
    return output.mid(output.indexOf("question: ")).split('\n').front();
}

QByteArray keptOneSaid(const std::string& label)
{
    return QByteArray::fromStdString("1 annotation is kept in this model only, not saved yet: \"" + label + "\".");
}

} // namespace

// Another client of the server holds the annotation tables (LOCK TABLES), or
// every table as a backup does (a global read lock), while a model writes
// an annotation its report kept and then puts the question before its
// changes are given up. Neither waits for the lock to go: after a bounded
// wait the annotation is kept in the model, and the question names it and
// why. The model is another program, which a wait without end would hold.
TEST_F(AnnotationIdentityServer, ATableLockOfAnotherClientHoldsUpNeitherAChangeNorTheQuestion)
{
    struct Lock {
        const char* what;
        const char* take;
    };
    const Lock locks[] = {
        { "the tables locked", tablesLocked },
        { "a backup's global read lock", "FLUSH TABLES WITH READ LOCK" },
    };
    int n = 0;
    for (const Lock& lock : locks) {
        SCOPED_TRACE(lock.what);
        const std::string label = "Valve " + std::to_string(++n);
        const std::string report = keptReport(keeping, label, n);
        ASSERT_FALSE(report.empty());
        const int before = keeping.rows();

        OtherProgram model(keeping, "questionWhileHanging", report);
        ASSERT_TRUE(model.says("loaded")) << model.output.constData();
        TablesHeld tables(keeping, lock.take);
        ASSERT_TRUE(tables.held) << tables.why;
        model.go();
        EXPECT_TRUE(model.says("taken 1\n")) << model.output.constData();
        model.go();
        EXPECT_TRUE(model.says("question: ")) << model.output.constData();
        ASSERT_TRUE(tables.release());
        ASSERT_TRUE(model.ends()) << model.output.constData();
        const QByteArray question = questionOf(model.output);
        EXPECT_TRUE(question.contains(keptOneSaid(label))) << model.output.constData();
        EXPECT_TRUE(question.contains("cannot be written now (Lock wait timeout")) << model.output.constData();
        EXPECT_EQ(keeping.rows(), before);
    }
}

// A model opened while another client holds its annotation tables waits a
// bounded time, then opens without them, as with a server away: the
// annotation its report kept stays in the model and the question names it
// and the lock. Once the lock goes, a refresh reads the tables and writes
// the annotation, once.
TEST_F(AnnotationIdentityServer, AnOpeningWhileAnotherClientHoldsTheTablesWaitsABoundedTime)
{
    const std::string label = "Valve under lock";
    const std::string report = keptReport(keeping, label, 3.0);
    ASSERT_FALSE(report.empty());
    const int before = keeping.rows();
    TablesHeld tables(keeping, tablesLocked);
    ASSERT_TRUE(tables.held) << tables.why;

    OtherProgram model(keeping, "openWhileLocked", report);
    ASSERT_TRUE(model.says("loaded not read\n")) << model.output.constData();
    model.go();
    EXPECT_TRUE(model.says("taken 1\n")) << model.output.constData();
    model.go();
    EXPECT_TRUE(model.says("question: ")) << model.output.constData();
    ASSERT_TRUE(tables.release());
    model.go();
    EXPECT_TRUE(model.says("refreshed 7\n")) << model.output.constData();
    ASSERT_TRUE(model.ends()) << model.output.constData();
    const QByteArray question = questionOf(model.output);
    EXPECT_TRUE(question.contains(keptOneSaid(label))) << model.output.constData();
    EXPECT_TRUE(question.contains("cannot be written now (Lock wait timeout")) << model.output.constData();
    EXPECT_TRUE(model.output.contains("question after: \n")) << model.output.constData();
    EXPECT_EQ(keeping.rows(), before + 1);
}

// The other program of the tests above; skipped when run on its own.
TEST(AnnotationIdentityChild, Run)
{
    const QByteArray mode = qgetenv("ORV_IDENTITY_MODE");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the other program of an identity test";
    const std::string kind = qgetenv("ORV_IDENTITY_KIND").toStdString();
    const std::string name = qgetenv("ORV_IDENTITY_NAME").toStdString();
    const std::string argument = qgetenv("ORV_IDENTITY_ARGUMENT").toStdString();
    GlobalVariables options;
    gv = &options;
    gv->annotationsInDatabase = kind == "File" ? 0 : 1;
    std::vector<std::string> shown;
    identityShown = &shown;
    setAnnotationMessageFunction(recordIdentityMessage);

    ModelDocument document;
    document.setReadOnly(mode == "takeReadOnly");
    document.setAnnotationDatabaseName(kind == "File" ? std::string() : name);
    document.setKeepsAnnotations(true);
    auto* own = new AnnotationStore(nullptr);
    document.setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(own));
    AnnotationStore& store = *own;
    store.setDocument(&document);
    bool read = true;
    if (kind == "File") {
        ASSERT_EQ(store.openFile(qgetenv("ORV_IDENTITY_FILE").toStdString()), 7);
    } else if (kind == "SQLite") {
        store.setConnection(openSqliteConnection("child", qgetenv("ORV_IDENTITY_FILE").toStdString()));
        ASSERT_TRUE(store.loadFromDatabase());
    } else {
        SqlServerLogin login;
        login.driver = "QMYSQL";
        login.user = PrivateMariaDb::userName;
        login.password = PrivateMariaDb::userPassword;
        login.host = "127.0.0.1";
        login.port = qgetenv("ORV_IDENTITY_PORT").toInt();
        const SqlConnection c = openSqlConnection("child", login);
        ASSERT_TRUE(c.isOpen());
        ASSERT_EQ(useDatabase(name, c), 0);
        store.setConnection(c);
        read = store.loadFromDatabase();
        if (mode != "openWhileLocked") {
            ASSERT_TRUE(read);
        }
    }
    std::cout << "loaded" << (read ? "" : " not read") << std::endl;
    bool changed = false;
    if (mode == "add") {
        ASSERT_EQ(store.refresh(&changed), 7);
        AnnotationScan* a = made(&store, 111, argument, 5.0);
        store.append(a);
        std::cout << "stored " << static_cast<int>(store.storeNewAnnotation(a)) << std::endl;
        store.save();
    } else if (mode == "addTwin") {
        // "label,made-time,x": a tie-in made at that time by this login's
        // clock (the test's, not the machine's), at that point.
        const std::size_t first = argument.find(',');
        const std::size_t second = argument.find(',', first + 1);
        ASSERT_EQ(store.refresh(&changed), 7);
        AnnotationScan* a = made(&store, 111, argument.substr(0, first), std::stod(argument.substr(second + 1)));
        a->createdBy = annotationUserName();
        a->createdAt = argument.substr(first + 1, second - first - 1);
        store.append(a);
        std::cout << "stored " << static_cast<int>(store.storeNewAnnotation(a)) << std::endl;
        ASSERT_EQ(store.save(), 8);
        std::cout << "id " << a->uid << std::endl;
    } else if (mode == "addMany") {
        for (int i = 0; i < 15; ++i) {
            ASSERT_EQ(store.refresh(&changed), 7);
            AnnotationScan* a = made(&store, 112, argument + std::to_string(i), 100.0 + i);
            store.append(a);
            ASSERT_EQ(store.storeNewAnnotation(a), AnnotationStored::Stored);
            store.save();
        }
        std::cout << "added" << std::endl;
    } else {
        // Takes the report's annotation once told to. With a question, puts
        // the question of a close once told to again (the server away or
        // the tables held by another client); opened while the tables were
        // held, refreshes and saves once told to after that.
        QFile text(QString::fromStdString(argument));
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const std::string kept = text.readAll().toStdString();
        std::string go;
        std::getline(std::cin, go);
        const int left = store.takeKeptAnnotations(kept);
        std::cout << "taken " << left << std::endl;
        if (mode == "questionWhileHanging" || mode == "openWhileLocked") {
            std::getline(std::cin, go);
            const std::string question = document.keptAnnotationsQuestionNow();
            std::cout << "question: " << question << std::endl;
        }
        if (mode == "openWhileLocked") {
            std::getline(std::cin, go);
            const int refreshed = store.refresh(&changed);
            std::cout << "refreshed " << refreshed << std::endl;
            store.save();
            const std::string after = document.keptAnnotationsQuestionNow();
            std::cout << "question after: " << after << std::endl;
        }
    }
    document.dropAnnotationStore();
    setAnnotationMessageFunction(nullptr);
    identityShown = nullptr;
    gv = nullptr;
}
