// One annotation is one row: every annotation keeps who made it and when,
// in its database row and its file block, so that a store tells an
// annotation it holds already (written by this program before, or by
// another that took it from the model's report) from another annotation
// that took the same label. Against a real SQLite file and a real MariaDB
// server with a password (stopped and started again for outages), with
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


// Who made an annotation and when: kept in its row and in its file block
// ("Created," a line other programs' readers pass over), read back the
// same, and never the same for two annotations this program makes, however
// quickly. A line of another form gives no maker and spoils nothing else.
TEST(AnnotationIdentityText, TheMakerAndTimeComeBackAndAMalformedLineIsPassedOver)
{
    auto* first = made(nullptr, 112, "Valve 1", 1.0);
    auto* second = made(nullptr, 112, "Valve 1", 1.0);
    first->markMade();
    second->markMade();
    EXPECT_FALSE(first->createdBy.empty());
    EXPECT_EQ(first->createdAt.size(), 19u);
    EXPECT_NE(first->createdAt, second->createdAt) << "two annotations made at once are two";
    EXPECT_FALSE(first->isSameAnnotation(*second));

    const std::string block = blockOf(*first);
    EXPECT_NE(block.find("\nCreated," + first->createdAt + "," + first->createdBy + "\n"), std::string::npos) << block;
    {
        std::istringstream in(block.substr(block.find('\n') + 1));
        AnnotationScan back;
        ASSERT_EQ(back.readFromStream(in), 7);
        EXPECT_EQ(back.createdBy, first->createdBy);
        EXPECT_EQ(back.createdAt, first->createdAt);
        EXPECT_TRUE(back.isSameAnnotation(*first));
        // Renamed since, it is still the same annotation.
        back.label = "Valve 1 (2)";
        EXPECT_TRUE(back.isSameAnnotation(*first));
    }
    for (const std::string& line : { std::string("Created,"), std::string("Created,2024-13-01"),
             std::string("Created,2024-01-02 03:04:05"), std::string("Created,2024-01-02 03:04:05,"),
             std::string("Created,2024/01/02 03:04:05,ann") }) {
        SCOPED_TRACE(line);
        std::string damaged = block;
        const std::size_t at = damaged.find("Created,");
        damaged.replace(at, damaged.find('\n', at) - at, line);
        std::istringstream in(damaged.substr(damaged.find('\n') + 1));
        AnnotationScan back;
        ASSERT_EQ(back.readFromStream(in), 7);
        EXPECT_EQ(back.label, "Valve 1");
        EXPECT_EQ(back.placement1.pixelX, 100);
        EXPECT_TRUE(back.createdAt.empty());
        EXPECT_TRUE(back.createdBy.empty());
    }
    // Without a maker (a file of another program), the label and the points
    // as the file keeps them tell it.
    AnnotationScan other;
    other.type = 112;
    other.label = "Valve 1";
    other.category = "Pumps";
    other.placement1.point = Vector3d(1.0000001, 2.5, 1.25);
    other.placement2.point = Vector3d(0, 0, 1);
    EXPECT_TRUE(other.isSameAnnotation(*first));
    other.placement1.point.x = 1.0001;
    EXPECT_FALSE(other.isSameAnnotation(*first));
    delete first;
    delete second;
}

// A report keeps an annotation its store could not take; the store holds
// another annotation of the same label by then. At the opening both are
// kept, the one from the report under a label of its own, as the user is
// told; opened again (the same report), nothing is added twice, though the
// one written now has another label than the report says; and a block of an
// earlier program (no maker) of what the store holds adds nothing.
TEST_P(KeptAnnotations, AKeptAnnotationWhoseLabelIsTakenIsKeptUnderItsOwnAndTakenOnce)
{

    std::string report;
    {
        auto* kept = made(nullptr, 112, "Valve 1", 1.0);
        kept->markMade();
        auto* gauge = made(nullptr, 112, "Gauge", 3.0);
        gauge->markMade();
        AnnotationScan earlier;
        earlier.type = 112;
        earlier.label = "Valve 1";
        earlier.category = "Pumps";
        earlier.placement1.point = Vector3d(9.0, 9.0, 9.0);
        earlier.placement2.point = Vector3d(0, 0, 1);
        report = blockOf(*kept) + blockOf(*gauge) + blockOf(earlier);
        delete kept;
        delete gauge;
    }
    ModelDocument document;
    {
        std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_writer");
        bool changed = false;
        ASSERT_EQ(store->refresh(&changed), 7);
        AnnotationScan* other = made(store.get(), 112, "Valve 1", 9.0);
        other->placement1.point = Vector3d(9.0, 9.0, 9.0);
        store->append(other);
        ASSERT_EQ(store->storeNewAnnotation(other), AnnotationStored::Stored);
        store->save();
        ASSERT_EQ(keeping.rows(), 1);

        env.shown.clear();
        EXPECT_EQ(store->takeKeptAnnotations(report), 0);
        EXPECT_EQ(labelsOf(*store), sorted({ "Gauge", "Valve 1", "Valve 1 (2)" }));
        ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
        EXPECT_NE(env.shown[0].find("\"Valve 1\" is now \"Valve 1 (2)\": "), std::string::npos) << env.shown[0];
        EXPECT_NE(env.shown[0].find("holds another annotation labelled \"Valve 1\"."), std::string::npos)
            << env.shown[0];
        EXPECT_EQ(keeping.rows(), 3);
    }
    // Another program opens the same report.
    ModelDocument again;
    std::unique_ptr<AnnotationStore> store = keeping.open(again, "ident_again");
    env.shown.clear();
    EXPECT_EQ(store->takeKeptAnnotations(report), 0);
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();
    EXPECT_EQ(labelsOf(*store), sorted({ "Gauge", "Valve 1", "Valve 1 (2)" }));
    EXPECT_EQ(keeping.rows(), 3);
}

// A report keeps a tie-in that points straight down (its direction the
// negation of (0, 0, 1): zeros with a sign) and a label at a point whose x
// is such a zero. The databases keep no sign of a zero, yet the rows written
// are the annotations the report keeps: a second program that takes the
// report adds nothing, whether the blocks name their maker or not.
TEST_P(KeptAnnotations, AKeptAnnotationWithSignedZerosIsTakenOnce)
{
    for (const bool maker : { true, false }) {
        SCOPED_TRACE(maker ? "blocks that name their maker" : "blocks of an earlier program");
        const std::string suffix = maker ? " A" : " B";
        std::string report;
        {
            auto* down = made(nullptr, 111, "Down" + suffix, maker ? 1.0 : 2.0);
            down->placement2.point = -Vector3d(0, 0, 1);
            auto* origin = made(nullptr, 112, "Origin" + suffix, maker ? 3.0 : 4.0);
            origin->placement1.point = Vector3d(-0.0, maker ? 3.0 : 4.0, 1.25);
            if (maker) {
                down->markMade();
                origin->markMade();
            }
            report = blockOf(*down) + blockOf(*origin);
            delete down;
            delete origin;
        }
        const int before = keeping.rows();
        for (int program = 0; program < 2; ++program) {
            SCOPED_TRACE("program " + std::to_string(program));
            ModelDocument document;
            std::unique_ptr<AnnotationStore> store
                = keeping.open(document, "ident_zeros" + std::to_string(program) + suffix.substr(1));
            env.shown.clear();
            EXPECT_EQ(store->takeKeptAnnotations(report), 0);
            EXPECT_TRUE(env.shown.empty()) << env.shown.front();
            EXPECT_EQ(keeping.rows(), before + 2);
            const std::vector<std::string> labels = labelsOf(*store);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), "Down" + suffix), 1);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), "Origin" + suffix), 1);
            EXPECT_EQ(store->keptAnnotationCount(), 0);
        }
    }
}

// A model opened read-only shows the annotations its report kept and writes
// none of them: the program that has the report open writes them. A
// deletion or a rename of one of them there would be undone, unsaid, once
// that program writes it; it is not made, and the user is told so at once.
TEST_P(KeptAnnotations, AReadOnlyModelNeitherDeletesNorRenamesWhatItsReportKept)
{
    std::string report;
    for (const char* label : { "Valve 1", "Valve 2" }) {
        auto* kept = made(nullptr, 112, label, label[6] - '0');
        kept->markMade();
        report += blockOf(*kept);
        delete kept;
    }
    ModelDocument viewed;
    viewed.setReadOnly(true);
    std::unique_ptr<AnnotationStore> viewer = keeping.open(viewed, "ident_viewer");
    EXPECT_EQ(viewer->takeKeptAnnotations(report), 2);
    ASSERT_EQ(labelsOf(*viewer), sorted({ "Valve 1", "Valve 2" }));
    AnnotationScan* first = viewer->list().front()->label == "Valve 1" ? viewer->list().front() : viewer->list().back();
    AnnotationScan* second = first == viewer->list().front() ? viewer->list().back() : viewer->list().front();

    env.shown.clear();
    EXPECT_FALSE(viewer->remove(first));
    EXPECT_EQ(viewer->relabelStored(second, "Valve 9"), AnnotationStore::Relabelled::NotStored);
    EXPECT_EQ(labelsOf(*viewer), sorted({ "Valve 1", "Valve 2" }));
    ASSERT_EQ(env.shown.size(), 2u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("The annotation \"Valve 1\" was not deleted: ", 0), 0u) << env.shown[0];
    EXPECT_EQ(env.shown[1].rfind("The annotation \"Valve 2\" keeps its label: ", 0), 0u) << env.shown[1];
    for (const std::string& text : env.shown)
        EXPECT_NE(text.find("the program that has the model's report open"), std::string::npos) << text;

    // The program that has the report open writes them; the viewer then
    // lists them as they are, and may change them.
    ModelDocument owned;
    std::unique_ptr<AnnotationStore> owner = keeping.open(owned, "ident_owner");
    EXPECT_EQ(owner->takeKeptAnnotations(report), 0);
    EXPECT_EQ(keeping.rows(), 2);
    bool changed = false;
    ASSERT_EQ(viewer->refresh(&changed), 7);
    viewer->save();
    EXPECT_EQ(labelsOf(*viewer), sorted({ "Valve 1", "Valve 2" }));
    EXPECT_EQ(viewer->keptAnnotationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptAnnotations, ::testing::Values(Kind::File, Kind::Sqlite, Kind::MariaDb),
    paramName);

namespace {

// The options, boxes and log of a case, and the file or database of the
// kind the case is run on, made ready.
class AnnotationIdentityDatabase : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { GetParam() };
    Keeping keeping { GetParam() };
};

} // namespace

// Another program adds between this store's refresh and its save: the next
// refresh lists it, as it lists every row committed before it; and two
// programs adding at once each list all the other's rows after one refresh.
TEST_P(AnnotationIdentityDatabase, ARefreshListsEveryRowCommittedBeforeIt)
{
    ModelDocument mine;
    ModelDocument theirs;
    std::unique_ptr<AnnotationStore> store = keeping.open(mine, "ident_mine");
    std::unique_ptr<AnnotationStore> other = keeping.open(theirs, "ident_theirs");

    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    AnnotationScan* x = made(store.get(), 112, "X", 1.0);
    store->append(x);
    ASSERT_EQ(store->storeNewAnnotation(x), AnnotationStored::Stored);
    // Committed after this store's row, before its save.
    ASSERT_EQ(other->refresh(&changed), 7);
    AnnotationScan* y = made(other.get(), 112, "Y", 2.0);
    other->append(y);
    ASSERT_EQ(other->storeNewAnnotation(y), AnnotationStored::Stored);
    other->save();
    store->save();
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_EQ(labelsOf(*store), sorted({ "X", "Y" }));

    // A program of its own adds while this one does.
    OtherProgram adding(keeping, "addMany", "C");
    ASSERT_TRUE(adding.process.waitForStarted(20000));
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(store->refresh(&changed), 7);
        AnnotationScan* a = made(store.get(), 112, "P" + std::to_string(i), 10.0 + i);
        store->append(a);
        ASSERT_EQ(store->storeNewAnnotation(a), AnnotationStored::Stored);
        store->save();
    }
    ASSERT_TRUE(adding.ends()) << adding.output.constData();
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_EQ(store->size(), 32u);
    ASSERT_EQ(other->refresh(&changed), 7);
    EXPECT_EQ(other->size(), 32u);
    EXPECT_EQ(keeping.rows(), 32);
}

// A store that cannot write (another program keeps the tables, a file of a
// database that no write reaches) keeps a new annotation in the model, as a
// store of a file does, says why, and writes it at the next change once it
// can.
TEST_P(AnnotationIdentityDatabase, AnAnnotationTheDatabaseCannotTakeNowIsKeptAndWrittenLater)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_blocked");
    // A short wait for the writers' lock another program keeps.
    setAnnotationLockTimeout(1500);
    SqlConnection holder = keeping.connect("ident_holder");
    {
        QSqlQuery hold(holder.database());
        if (GetParam() == Kind::MariaDb)
            ASSERT_TRUE(hold.exec(QString::fromStdString("SELECT GET_LOCK('orvNT annotations " + keeping.name + "', 0)")));
        else
            ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    AnnotationScan* a = made(store.get(), 112, "Valve 1", 1.0);
    store->append(a);
    EXPECT_EQ(store->storeNewAnnotation(a), AnnotationStored::KeptInModel);
    EXPECT_TRUE(a->keptInModel);
    EXPECT_TRUE(document.isModified());
    ASSERT_EQ(env.shown.size(), 1u);
    EXPECT_NE(env.shown[0].find("The annotation \"Valve 1\" is kept in the model: it could not be written to the "
                                "annotation database \""
                  + keeping.name + "\", because "),
        std::string::npos)
        << env.shown[0];
    EXPECT_EQ(keeping.rows(), 0);
    {
        QSqlQuery release(holder.database());
        ASSERT_TRUE(release.exec(GetParam() == Kind::MariaDb
                ? QString::fromStdString("SELECT RELEASE_LOCK('orvNT annotations " + keeping.name + "')")
                : QStringLiteral("ROLLBACK")));
    }
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_FALSE(a->keptInModel);
    EXPECT_EQ(keeping.rows(), 1);
    setAnnotationLockTimeout(120000);
}

// One program renames an annotation that another program deleted after the
// list was read: the rename is not made, and its user is told at once that
// the annotation no longer exists (it neither comes back renamed nor goes
// unsaid at the next refresh). Deleting one that the other program renamed
// meanwhile deletes it: it is the same annotation.
TEST_P(AnnotationIdentityDatabase, ARenameOfAnAnnotationAnotherProgramDeletedIsSaidAndNotMade)
{
    ModelDocument mine;
    std::unique_ptr<AnnotationStore> store = keeping.open(mine, "ident_renamer");
    AnnotationScan* deleted = nullptr;
    AnnotationScan* renamed = nullptr;
    ASSERT_TRUE(storeTwoValves(*store, &deleted, &renamed));
    ModelDocument theirs;
    std::unique_ptr<AnnotationStore> other = keeping.open(theirs, "ident_deleter");
    ASSERT_EQ(labelsOf(*other), sorted({ "Valve 1", "Valve 2" }));
    for (AnnotationScan* a : std::vector<AnnotationScan*>(other->list().begin(), other->list().end())) {
        if (a->label == "Valve 1")
            EXPECT_TRUE(other->remove(a));
        else
            EXPECT_EQ(other->relabelStored(a, "Valve 8"), AnnotationStore::Relabelled::Done);
    }

    env.shown.clear();
    EXPECT_EQ(store->relabelStored(deleted, "Valve 9"), AnnotationStore::Relabelled::NotStored);
    EXPECT_EQ(deleted->label, "Valve 1");
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("This annotation no longer exists: ", 0), 0u) << env.shown[0];
    EXPECT_NE(env.shown[0].find("\"Valve 1\""), std::string::npos) << env.shown[0];
    EXPECT_TRUE(store->remove(renamed));
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_TRUE(labelsOf(*store).empty());
    EXPECT_EQ(keeping.rows(), 0);
}

// The check of the tie-ins (as a scan is loaded) removes a scan that does
// not see the tie-in; the database refuses to let its row go. The scan
// stays, the user is told once, and the check ends instead of meeting the
// same scan again and again; once the database lets it go, it goes.
TEST_P(AnnotationIdentityDatabase, AScanTheDatabaseKeepsEndsTheCheckOfTheTieInsOnceSaid)
{
    StoreInView viewed(keeping, "ident_check");
    ASSERT_TRUE(viewed.read);
    AnnotationStore& store = viewed.store;
    AnnotationScan* tieIn = viewed.tieIn("T1", 1.0, { "far.qjc", "farther.qjc" });
    ASSERT_EQ(store.storeNewAnnotation(tieIn), AnnotationStored::Stored);
    viewed.fake.ranges["far.qjc"] = 5.0;
    viewed.fake.ranges["farther.qjc"] = 9.0;

    SqlConnection admin = keeping.connect("ident_check_admin");
    QSqlQuery trigger(admin.database());
    ASSERT_TRUE(trigger.exec(GetParam() == Kind::Sqlite
            ? QStringLiteral("CREATE TRIGGER keep_scans BEFORE DELETE ON db_annotation_scans BEGIN SELECT "
                             "RAISE(ABORT, 'the scans are kept'); END")
            : QStringLiteral("CREATE TRIGGER keep_scans BEFORE DELETE ON db_annotation_scans FOR EACH ROW SIGNAL "
                             "SQLSTATE '45000' SET MESSAGE_TEXT = 'the scans are kept'")))
        << trigger.lastError().text().toStdString();
    env.shown.clear();
    EXPECT_EQ(store.saveAll(), 7);
    EXPECT_EQ(tieIn->extraScanCount(), 2);
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_EQ(env.shown[0].rfind("The scan \"far.qjc\" was not removed from the tie-in \"T1\": ", 0), 0u)
        << env.shown[0];

    ASSERT_TRUE(trigger.exec(QStringLiteral("DROP TRIGGER keep_scans")));
    EXPECT_EQ(store.saveAll(), 7);
    EXPECT_EQ(tieIn->extraScanCount(), 0);
    ModelDocument reader;
    std::unique_ptr<AnnotationStore> read = keeping.open(reader, "ident_check_reader");
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->list().front()->extraScanCount(), 0);
}

namespace {

// This program's clock keeps the time of the zone named, until the object
// goes.
class TimeZoneOfProgram {
public:
    explicit TimeZoneOfProgram(const char* zone)
        : before(qgetenv("TZ"))
        , had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneOfProgram()
    {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneOfProgram(const TimeZoneOfProgram&) = delete;
    TimeZoneOfProgram& operator=(const TimeZoneOfProgram&) = delete;

private:
    QByteArray before;
    bool had;
};

} // namespace

// A report keeps an annotation made at half past two on the night this
// program's zone puts its clocks forward (an hour its clocks skip) by a user
// whose clock keeps another zone. The database takes it with the time it
// was made, and reads it back so: renamed since, it is still the annotation
// the report keeps, and a second program that takes the report adds
// nothing.
TEST_P(AnnotationIdentityDatabase, AnAnnotationMadeAtAnHourThisZoneSkipsKeepsItsTime)
{
    const TimeZoneOfProgram berlin("Europe/Berlin");
    std::string report;
    {
        auto* kept = made(nullptr, 112, "Valve 1", 1.0);
        kept->createdBy = "surveyor";
        kept->createdAt = "2026-03-29 02:30:00";
        report = blockOf(*kept);
        delete kept;
    }
    {
        ModelDocument document;
        std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_zone_first");
        EXPECT_EQ(store->takeKeptAnnotations(report), 0) << env.log.str();
        ASSERT_EQ(keeping.rows(), 1);
        ASSERT_EQ(store->size(), 1u);
        EXPECT_EQ(store->relabelStored(store->list().front(), "Valve 1 renamed"), AnnotationStore::Relabelled::Done);
    }
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_zone_second");
    ASSERT_EQ(store->size(), 1u);
    EXPECT_EQ(store->list().front()->createdAt, "2026-03-29 02:30:00");
    EXPECT_EQ(store->list().front()->createdBy, "surveyor");
    EXPECT_EQ(store->takeKeptAnnotations(report), 0);
    EXPECT_EQ(labelsOf(*store), std::vector<std::string> { "Valve 1 renamed" });
    EXPECT_EQ(keeping.rows(), 1);
}

// A server that counts its keys on from its highest row after a restart
// gives the key of an annotation deleted meanwhile to the next one made. A
// change of the deleted one by a program that still lists it reaches no row
// of the annotation that has its key now: its rename is said not made (it
// no longer exists), its deletion is done (it is gone already), and its
// labels, flags and scans write nothing there.
TEST_P(AnnotationIdentityDatabase, AChangeOfAnAnnotationWhoseKeyAnotherTookReachesNoRowOfThatOne)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_keys");
    SqlConnection other = keeping.connect("ident_keys_other");
    const QString key = GetParam() == Kind::MariaDb ? QStringLiteral("id") : QStringLiteral("idd");
    const auto run = [&other](const QString& statement, const QVariantList& values) {
        QSqlQuery query(other.database());
        EXPECT_TRUE(query.prepare(statement)) << query.lastError().text().toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        return query;
    };
    // What the rows of a key hold, as text.
    const auto rowsOf = [&](int k) {
        std::string text;
        for (const QString& statement : { "SELECT * FROM db_annotations WHERE " + key + " = ?",
                 QStringLiteral("SELECT * FROM db_annotation_scans WHERE annotationId = ?") }) {
            QSqlQuery query = run(statement, { k });
            while (query.next())
                for (int c = 0; c < query.record().count(); ++c)
                    text += query.value(c).toString().toStdString() + "|";
            text += "\n";
        }
        return text;
    };
    struct Change {
        const char* what;
        std::function<void(AnnotationScan*)> make;
        const char* said;
    };
    const Change changes[] = {
        { "a rename",
            [&](AnnotationScan* a) {
                EXPECT_EQ(store->relabelStored(a, a->label + " renamed"), AnnotationStore::Relabelled::NotStored);
            },
            "This annotation no longer exists: " },
        { "a deletion", [&](AnnotationScan* a) { EXPECT_TRUE(store->remove(a)); }, nullptr },
        { "labels moved",
            [&](AnnotationScan* a) {
                a->placement1.textX += 5;
                a->extraScanEntry(0)->textY += 5;
                EXPECT_NE(a->updateTextPositionsInDatabase(), 0);
            },
            nullptr },
        { "a verified flag",
            [&](AnnotationScan* a) {
                a->setScanVerified(0, true);
                a->extraScanEntry(0)->setVerified(true, a);
            },
            nullptr },
        { "a further scan taken off", [&](AnnotationScan* a) { a->removeScan("east.qjc"); }, nullptr },
        { "a scan renamed",
            [&](AnnotationScan* a) {
                EXPECT_EQ(store->changeDatabase([a] { return a->renameScan("east.qjc", "east2.qjc"); }), 0);
            },
            nullptr },
    };
    int n = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string label = "T" + std::to_string(++n);
        AnnotationScan* a = made(store.get(), 111, label, n);
        a->addScan("east.qjc", false, new AnnotationScanEntry("east.qjc", a, nullptr));
        store->append(a);
        ASSERT_EQ(store->storeNewAnnotation(a), AnnotationStored::Stored);
        const int k = a->databaseKey();
        // Elsewhere it is deleted, and its key given to another made since.
        run("DELETE FROM db_annotation_scans WHERE annotationId = ?", { k });
        run("DELETE FROM db_annotations WHERE " + key + " = ?", { k });
        run("INSERT INTO db_annotations (" + key
                + ", createdDate, createdBy, modifiedBy, annotationType, label, category, scan1, scan2, "
                  "scan1TextX) VALUES (?, '2024-01-02 03:04:05', 'elsewhere', '', 111, ?, 'Pumps', 'north.qjc', '', "
                  "77)",
            { k, QString::fromStdString("Gauge " + std::to_string(n)) });
        run("INSERT INTO db_annotation_scans (annotationId, scanName, verified, textx, texty) VALUES (?, "
            "'east.qjc', 0, 88, 99)",
            { k });
        const std::string theirs = rowsOf(k);

        env.shown.clear();
        change.make(a);
        EXPECT_EQ(rowsOf(k), theirs);
        if (change.said) {
            ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
            EXPECT_EQ(env.shown[0].rfind(change.said, 0), 0u) << env.shown[0];
        } else {
            EXPECT_TRUE(env.shown.empty()) << env.shown.front();
        }
        bool changed = false;
        ASSERT_EQ(store->refresh(&changed), 7);
        const std::vector<std::string> labels = labelsOf(*store);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "Gauge " + std::to_string(n)), 1);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), label), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, AnnotationIdentityDatabase, ::testing::Values(Kind::Sqlite, Kind::MariaDb),
    paramName);

namespace {

// An SQLite database file that takes no write: a read-only file, or one on
// a full disk. Where the machine allows neither (no root for the immutable
// flag or a small file system of the test's own), the database itself is
// made to refuse writes (read-only, or no page more), which SQLite reports
// alike.
enum class Barrier { ReadOnly, FullDisk };

class SqliteThatCannotBeWritten : public ::testing::TestWithParam<Barrier> {
};

} // namespace

TEST_P(SqliteThatCannotBeWritten, KeepsTheAnnotationInTheModelAsAFileStoreDoes)
{
    IdentityCase env(Kind::Sqlite);
    Keeping keeping(Kind::Sqlite);
    std::unique_ptr<FullDisk> disk;
    if (GetParam() == Barrier::FullDisk)
        disk = std::make_unique<FullDisk>(keeping.folder.path(), false);
    ASSERT_EQ(keeping.prepare(), "");
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "ident_barrier");
    AnnotationScan* first = made(store.get(), 112, "Valve 1", 1.0);
    store->append(first);
    ASSERT_EQ(store->storeNewAnnotation(first), AnnotationStored::Stored);

    std::unique_ptr<WriteProtection> protection;
    bool injected = false;
    // Where the machine has no barrier of its own, the database refuses.
    const auto pragma = [&store](const char* text) {
        QSqlQuery query(store->getConnection().database());
        return query.exec(QString::fromLatin1(text));
    };
    if (GetParam() == Barrier::ReadOnly) {
        protection = std::make_unique<WriteProtection>(QString::fromStdString(keeping.sqliteFile()));
        if (protection->ready())
            store->setConnection(keeping.connect("ident_barrier")); // made now, it finds the file read-only
        else
            injected = pragma("PRAGMA query_only = 1");
    } else if (disk->mountedHere()) {
        disk->fill();
    } else {
        injected = pragma("PRAGMA max_page_count = 1");
    }
    ASSERT_TRUE(injected || (protection && protection->ready()) || (disk && disk->ready()));

    env.shown.clear();
    AnnotationScan* second = made(store.get(), 112, "Valve 2", 2.0);
    store->append(second);
    EXPECT_EQ(store->storeNewAnnotation(second), AnnotationStored::KeptInModel);
    EXPECT_TRUE(second->keptInModel);
    EXPECT_EQ(store->size(), 2u);
    EXPECT_TRUE(document.isModified());
    ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
    EXPECT_NE(env.shown[0].find("the database file " + keeping.sqliteFile() + " cannot be written now ("),
        std::string::npos)
        << env.shown[0];

    // Writable again: the next change writes it.
    const bool protectedFile = protection && protection->ready();
    protection.reset();
    if (disk)
        disk->release();
    if (injected)
        pragma(GetParam() == Barrier::ReadOnly ? "PRAGMA query_only = 0" : "PRAGMA max_page_count = 1073741823");
    if (protectedFile)
        store->setConnection(keeping.connect("ident_barrier"));
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_FALSE(second->keptInModel);
    EXPECT_EQ(store->keptAnnotationCount(), 0);
    store.reset();
    EXPECT_EQ(keeping.rows(), 2);
}

INSTANTIATE_TEST_SUITE_P(Barriers, SqliteThatCannotBeWritten, ::testing::Values(Barrier::ReadOnly, Barrier::FullDisk),
    [](const auto& info) { return std::string(info.param == Barrier::ReadOnly ? "ReadOnly" : "FullDisk"); });
