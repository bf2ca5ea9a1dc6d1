// Two annotations are never one: each new annotation has an id of its own,
// so that two programs of one login that make annotations in one second at
// one point (or by clocks an hour apart that read the same) write two rows,
// and a rename or deletion of one reaches its own row only. Rows and blocks
// written before ids were kept read as they did, and are never taken for a
// new annotation.

#include "AnnotationIdentityFixture.h"
#include "annotations/AnnotationSqlStatements.h"

namespace {

std::string idsIn(Keeping& keeping, std::vector<std::string>* ids)
{
    if (keeping.kind == Kind::File) {
        QFile file(QString::fromStdString(keeping.annotationFile()));
        if (!file.open(QIODevice::ReadOnly))
            return "the annotation file cannot be read";
        std::istringstream in(file.readAll().toStdString());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Id,", 0) == 0)
                ids->push_back(line.substr(3));
        return std::string();
    }
    SqlConnection c = keeping.connect("twin_ids");
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT annotationUid FROM db_annotations")))
        return q.lastError().text().toStdString();
    while (q.next())
        ids->push_back(q.value(0).isNull() ? std::string("(none)") : q.value(0).toString().toStdString());
    return std::string();
}

// The labels a store opened afresh lists.
std::vector<std::string> labelsReadAfresh(Keeping& keeping)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "twin_fresh");
    return labelsOf(*store);
}

struct TwinCase {
    const char* name;
    // The first tie-in is made by another program (a process of its own),
    // else by another store of this one.
    bool otherProcess;
    // Made-times by each program's clock, and the points' x (plant
    // coordinates of five integer digits: 3 cm apart are one point to six
    // significant digits).
    const char* firstMadeAt;
    const char* secondMadeAt;
    double firstX;
    double secondX;
};

const TwinCase twinCases[] = {
    { "OneSecondTwoStores", false, "2026-03-12 10:15:42", "2026-03-12 10:15:42", 12345.61, 12345.64 },
    { "OneSecondTwoProcesses", true, "2026-03-12 10:15:42", "2026-03-12 10:15:42", 12345.61, 12345.61 },
    // The second program's clock an hour behind, its tie-in made an hour
    // later: the same wall time (also what a restart in the repeated hour
    // of a daylight-saving change gives).
    { "ClocksAnHourApart", true, "2026-10-25 02:30:07", "2026-10-25 02:30:07", 12345.61, 12345.62 },
};

class AnnotationTwins : public ::testing::TestWithParam<std::tuple<Kind, TwinCase>> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }
    Kind kind() const { return std::get<0>(GetParam()); }
    const TwinCase& twin() const { return std::get<1>(GetParam()); }

    IdentityCase env { std::get<0>(GetParam()) };
    Keeping keeping { std::get<0>(GetParam()) };
};

} // namespace

// (store, who made the first, clocks) → two rows of two ids; the second
// renamed and then deleted → its row only, nothing said.
TEST_P(AnnotationTwins, TwoTieInsOfOneLoginAtOnePointAreTwoAndEachChangeReachesItsOwn)
{
    ModelDocument mine;
    std::unique_ptr<AnnotationStore> store = keeping.open(mine, "twin_mine");
    // Opened before the first is made: the second is made on a list that
    // does not hold it yet, as it is by a program already running.
    const std::string first = std::string("Twin-A1,") + twin().firstMadeAt + "," + std::to_string(twin().firstX);
    if (twin().otherProcess) {
        OtherProgram other(keeping, "addTwin", first);
        ASSERT_TRUE(other.ends()) << other.output.constData();
        EXPECT_TRUE(other.output.contains("stored 0")) << other.output.constData();
    } else {
        ModelDocument theirs;
        std::unique_ptr<AnnotationStore> otherStore = keeping.open(theirs, "twin_theirs");
        bool changed = false;
        ASSERT_EQ(otherStore->refresh(&changed), 7);
        AnnotationScan* a = made(otherStore.get(), 111, "Twin-A1", twin().firstX);
        a->createdBy = annotationUserName();
        a->createdAt = twin().firstMadeAt;
        otherStore->append(a);
        ASSERT_EQ(otherStore->storeNewAnnotation(a), AnnotationStored::Stored);
        ASSERT_EQ(otherStore->save(), 8);
    }

    // As the program adds one: the lock taken (the list read), the tie-in
    // made, stored and saved.
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    AnnotationScan* b = made(store.get(), 111, "Twin-B1", twin().secondX);
    b->createdBy = annotationUserName();
    b->createdAt = twin().secondMadeAt;
    store->append(b);
    ASSERT_EQ(store->storeNewAnnotation(b), AnnotationStored::Stored);
    ASSERT_EQ(store->save(), 8);
    EXPECT_EQ(env.log.str().find("already"), std::string::npos) << env.log.str();

    EXPECT_EQ(keeping.rows(), 2);
    std::vector<std::string> ids;
    ASSERT_EQ(idsIn(keeping, &ids), "");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    for (const std::string& id : ids)
        EXPECT_TRUE(isAnnotationUid(id)) << id;
    EXPECT_EQ(labelsReadAfresh(keeping), sorted({ "Twin-A1", "Twin-B1" }));
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_EQ(labelsOf(*store), sorted({ "Twin-A1", "Twin-B1" }));
    ASSERT_TRUE(store->contains(b));
    EXPECT_EQ(b->label, "Twin-B1");

    ASSERT_EQ(store->relabelStored(b, "Twin-B2"), AnnotationStore::Relabelled::Done);
    ASSERT_EQ(store->save(), 8);
    EXPECT_EQ(labelsReadAfresh(keeping), sorted({ "Twin-A1", "Twin-B2" }));

    ASSERT_EQ(store->refresh(&changed), 7);
    ASSERT_TRUE(store->remove(b));
    ASSERT_EQ(store->save(), 8);
    EXPECT_EQ(labelsReadAfresh(keeping), std::vector<std::string> { "Twin-A1" });
    EXPECT_EQ(keeping.rows(), 1);
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();
}

INSTANTIATE_TEST_SUITE_P(Stores, AnnotationTwins,
    ::testing::Combine(::testing::Values(Kind::File, Kind::Sqlite, Kind::MariaDb), ::testing::ValuesIn(twinCases)),
    [](const ::testing::TestParamInfo<std::tuple<Kind, TwinCase>>& info) {
        return kindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// The id in the file block: an "Id," line that reads back; a line of any
// other form is no id and spoils nothing else. A block without one reads
// as before, and is never taken for an annotation that has one.
TEST(AnnotationUidText, TheIdComesBackAndAnOlderBlockIsNeverANewAnnotation)
{
    auto* fresh = made(nullptr, 111, "Twin-A1", 12345.61);
    auto* other = made(nullptr, 111, "Twin-B1", 12345.61);
    fresh->markMade();
    other->createdBy = fresh->createdBy;
    other->createdAt = fresh->createdAt;
    other->markMade();
    ASSERT_TRUE(isAnnotationUid(fresh->uid)) << fresh->uid;
    EXPECT_NE(fresh->uid, other->uid);
    EXPECT_FALSE(fresh->isSameAnnotation(*other)) << "one login, one second, one point: still two";

    const std::string block = blockOf(*fresh);
    ASSERT_NE(block.find("\nId," + fresh->uid + "\n"), std::string::npos) << block;
    const auto readBack = [](const std::string& text, AnnotationScan& into) {
        std::istringstream in(text.substr(text.find('\n') + 1));
        return into.readFromStream(in);
    };
    {
        AnnotationScan back;
        ASSERT_EQ(readBack(block, back), 7);
        EXPECT_EQ(back.uid, fresh->uid);
        back.label = "Renamed";
        EXPECT_TRUE(back.isSameAnnotation(*fresh));
    }
    struct Damaged {
        const char* line;
    };
    for (const Damaged& d : { Damaged { "Id," }, Damaged { "Id,not-an-id" }, Damaged { "Id,{0f1e2d3c-0000-4000-8000-000000000000}" },
             Damaged { "Id,0F1E2D3C-0000-4000-8000-000000000000" } }) {
        SCOPED_TRACE(d.line);
        std::string damaged = block;
        const std::size_t at = damaged.find("\nId,") + 1;
        damaged.replace(at, damaged.find('\n', at) - at, d.line);
        AnnotationScan back;
        ASSERT_EQ(readBack(damaged, back), 7);
        EXPECT_TRUE(back.uid.empty());
        EXPECT_EQ(back.label, "Twin-A1");
        EXPECT_EQ(back.createdAt, fresh->createdAt);
    }
    // Written before ids: the same maker, time and point as a new one.
    std::string older = block;
    const std::size_t at = older.find("\nId,") + 1;
    older.erase(at, older.find('\n', at) + 1 - at);
    AnnotationScan old1;
    AnnotationScan old2;
    ASSERT_EQ(readBack(older, old1), 7);
    ASSERT_EQ(readBack(older, old2), 7);
    EXPECT_TRUE(old1.uid.empty());
    EXPECT_TRUE(old1.isSameAnnotation(old2)) << "two blocks without ids read as before";
    EXPECT_FALSE(old1.isSameAnnotation(*other)) << "a new annotation is never an older block";
    EXPECT_TRUE(sameAnnotationAsWritten(old1.identity(), fresh->identity()))
        << "a block an older program rewrote is still the annotation written before";
    delete fresh;
    delete other;
}

namespace {

class AnnotationUidDatabase : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { GetParam() };
    Keeping keeping { GetParam() };
};

} // namespace

// A database made before ids were kept: the column is added as the model
// opens; its older row reads as before (no id) and can be renamed; a new
// annotation of the same maker, time and point is a row of its own.
TEST_P(AnnotationUidDatabase, AnOlderRowKeepsItsReadingAndIsNeverANewAnnotation)
{
    {
        SqlConnection c = keeping.connect("twin_old");
        QSqlQuery q(c.database());
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE db_annotations DROP COLUMN annotationUid")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QString::fromStdString(
            "INSERT INTO db_annotations (createdDate, createdBy, modifiedBy, annotationType, label, category, scan1, "
            "scan1x, scan1y, point1x, point1y, point1z, scan2, scan2x, scan2y, point2x, point2y, point2z) VALUES "
            "('2026-03-12 10:15:42', '"
            + annotationUserName()
            + "', '', 111, 'Old-1', 'Pumps', 'north.qjc', 100, 50, 12345.61, 2.5, 1.25, '', 0, 0, 0, 0, 1)")))
            << q.lastError().text().toStdString();
    }
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "twin_store");
    EXPECT_TRUE(store->keepsUids()) << env.log.str();
    ASSERT_EQ(store->size(), 1u);
    AnnotationScan* old = store->list().front();
    EXPECT_TRUE(old->uid.empty());
    EXPECT_EQ(old->createdAt, "2026-03-12 10:15:42");

    AnnotationScan* b = made(store.get(), 111, "Twin-B1", 12345.62);
    b->createdBy = annotationUserName();
    b->createdAt = "2026-03-12 10:15:42";
    store->append(b);
    ASSERT_EQ(store->storeNewAnnotation(b), AnnotationStored::Stored);
    EXPECT_EQ(keeping.rows(), 2);
    EXPECT_NE(b->databaseKey(), old->databaseKey());

    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    ASSERT_EQ(store->relabelStored(old, "Old-2"), AnnotationStore::Relabelled::Done);
    ASSERT_EQ(store->relabelStored(b, "Twin-B2"), AnnotationStore::Relabelled::Done);
    EXPECT_EQ(labelsReadAfresh(keeping), sorted({ "Old-2", "Twin-B2" }));
    std::vector<std::string> ids;
    ASSERT_EQ(idsIn(keeping, &ids), "");
    EXPECT_EQ(sorted(ids), sorted({ "(none)", b->uid }));
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();
}

INSTANTIATE_TEST_SUITE_P(Databases, AnnotationUidDatabase, ::testing::Values(Kind::Sqlite, Kind::MariaDb), paramName);

// A database made before ids, opened while the id column cannot be added
// (another client reading the SQLite file then; a login that may not alter
// the table): the session writes rows without ids, and its own annotations
// stay one with their rows through a refresh, a rename, a deletion and an
// opening afresh.
TEST(AnnotationUidNotAdded, TheSessionsOwnAnnotationsStayOneWithTheirRows)
{
    IdentityCase env { Kind::Sqlite };
    Keeping keeping { Kind::Sqlite };
    ASSERT_EQ(keeping.prepare(), "");
    {
        SqlConnection c = keeping.connect("noid_old");
        QSqlQuery q(c.database());
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE db_annotations DROP COLUMN annotationUid")))
            << q.lastError().text().toStdString();
    }
    SqlConnection reader = keeping.connect("noid_reader");
    QSqlQuery read(reader.database());
    ASSERT_TRUE(read.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(read.exec(QStringLiteral("SELECT COUNT(*) FROM db_annotations")) && read.next());

    ModelDocument document;
    auto store = std::make_unique<AnnotationStore>(nullptr);
    store->setDocument(&document);
    document.setAnnotationDatabaseName(keeping.name);
    store->setConnection(keeping.connect("noid_store"));
    {
        QSqlQuery bound(QSqlDatabase::database(QStringLiteral("noid_store")));
        ASSERT_TRUE(bound.exec(QStringLiteral("PRAGMA busy_timeout = 200")));
    }
    ASSERT_TRUE(store->loadFromDatabase());
    read.finish();
    ASSERT_TRUE(read.exec(QStringLiteral("COMMIT")));
    ASSERT_FALSE(store->keepsUids()) << "the column could not be added";

    AnnotationScan* a = made(store.get(), 111, "Own-A1", 1.0);
    store->append(a);
    ASSERT_EQ(store->storeNewAnnotation(a), AnnotationStored::Stored);
    AnnotationScan* b = made(store.get(), 111, "Own-B1", 2.0);
    store->append(b);
    ASSERT_EQ(store->storeNewAnnotation(b), AnnotationStored::Stored);
    const int keyA = a->databaseKey();
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    ASSERT_EQ(store->size(), 2u);
    EXPECT_TRUE(store->contains(a));
    EXPECT_TRUE(store->contains(b));
    EXPECT_EQ(a->databaseKey(), keyA);
    EXPECT_FALSE(a->keptInModel);

    ASSERT_EQ(store->relabelStored(a, "Own-A2"), AnnotationStore::Relabelled::Done);
    EXPECT_TRUE(store->remove(b));
    ASSERT_EQ(store->refresh(&changed), 7);
    ASSERT_EQ(store->size(), 1u);
    EXPECT_TRUE(store->contains(a));
    EXPECT_EQ(keeping.rows(), 1);
    EXPECT_TRUE(env.shown.empty()) << env.shown.front();

    // Written while the table had no id column, its row has none: nor has
    // the annotation then, so that it is that row's whoever reads it later.
    // Kept in the model all the same (a COMMIT whose answer was lost and
    // could not be told), the next change, the column added or not, finds
    // its row by maker, time and points, and writes no second one.
    ASSERT_FALSE(store->keepsUids()) << "the column is added at the next reading only";
    AnnotationScan* c = made(store.get(), 111, "Own-C1", 3.0);
    store->append(c);
    ASSERT_EQ(store->storeNewAnnotation(c), AnnotationStored::Stored);
    EXPECT_TRUE(c->uid.empty()) << "its row keeps no id";
    c->keptInModel = true;
    c->setDatabaseKey(0);
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_FALSE(c->keptInModel);
    EXPECT_EQ(store->size(), 2u);
    EXPECT_TRUE(store->contains(c));
    EXPECT_EQ(keeping.rows(), 2) << "its row once";
    EXPECT_EQ(labelsReadAfresh(keeping), sorted({ "Own-A2", "Own-C1" }));
}

namespace {

// What another client of an SQLite file does while the store changes it.
enum class Disturbance { None, ReaderInRollbackJournal };
enum class Operation { Add, Rename, Delete };

struct DisturbedCase {
    const char* name;
    Disturbance disturbance;
    Operation operation;
    // The rows afterwards, labels as a store opened afresh lists them.
    std::vector<std::string> labels;
    // What the user was told (a part of the one box), "" for nothing.
    const char* said;
};

const DisturbedCase disturbedCases[] = {
    { "AddUndisturbed", Disturbance::None, Operation::Add, { "Old-1", "Twin-B1" }, "" },
    { "AddBesideAReader", Disturbance::ReaderInRollbackJournal, Operation::Add, { "Old-1" },
        "\"Twin-B1\" is kept in the model: it could not be written to the annotation database" },
    { "RenameBesideAReader", Disturbance::ReaderInRollbackJournal, Operation::Rename, { "Old-1" },
        "The tie-in \"Old-1\" keeps its label: the annotation database" },
    { "DeleteBesideAReader", Disturbance::ReaderInRollbackJournal, Operation::Delete, { "Old-1" },
        "The tie-in \"Old-1\" was not deleted: the annotation database" },
};

class AnnotationSqliteDisturbed : public ::testing::TestWithParam<DisturbedCase> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { Kind::Sqlite };
    Keeping keeping { Kind::Sqlite };
};

} // namespace

// (SQLite, another client's read transaction, operation) → (rows, what was
// said): the store keeps what it could not write, or leaves the annotation
// as it was, and says so; nothing is dropped. Once the reader is done the
// next change writes what was kept.
TEST_P(AnnotationSqliteDisturbed, WhatTheFileCannotTakeNowIsKeptOrLeftAndSaid)
{
    const DisturbedCase& c = GetParam();
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "disturbed_store");
    {
        // A short wait for the file, so that the case is quick.
        QSqlQuery bound(QSqlDatabase::database(QStringLiteral("disturbed_store")));
        ASSERT_TRUE(bound.exec(QStringLiteral("PRAGMA busy_timeout = 200")));
    }
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    AnnotationScan* old = made(store.get(), 111, "Old-1", 1.0);
    store->append(old);
    ASSERT_EQ(store->storeNewAnnotation(old), AnnotationStored::Stored);

    SqlConnection reader = keeping.connect("disturbed_reader");
    QSqlQuery read(reader.database());
    if (c.disturbance == Disturbance::ReaderInRollbackJournal) {
        ASSERT_TRUE(read.exec(QStringLiteral("PRAGMA journal_mode")) && read.next());
        ASSERT_EQ(read.value(0).toString(), QStringLiteral("delete"));
        read.finish();
        ASSERT_TRUE(read.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT COUNT(*) FROM db_annotations")) && read.next());
    }

    AnnotationScan* b = nullptr;
    switch (c.operation) {
    case Operation::Add: {
        b = made(store.get(), 111, "Twin-B1", 2.0);
        store->append(b);
        const AnnotationStored stored = store->storeNewAnnotation(b);
        EXPECT_EQ(stored,
            c.disturbance == Disturbance::None ? AnnotationStored::Stored : AnnotationStored::KeptInModel);
        EXPECT_TRUE(store->contains(b)) << "never dropped";
        EXPECT_EQ(b->keptInModel, c.disturbance != Disturbance::None);
        break;
    }
    case Operation::Rename:
        EXPECT_EQ(store->relabelStored(old, "Old-2"), AnnotationStore::Relabelled::NotStored);
        EXPECT_EQ(old->label, "Old-1");
        break;
    case Operation::Delete:
        EXPECT_FALSE(store->remove(old));
        EXPECT_TRUE(store->contains(old));
        break;
    }
    if (c.disturbance != Disturbance::None) {
        read.finish();
        ASSERT_TRUE(read.exec(QStringLiteral("COMMIT")));
    }
    EXPECT_EQ(labelsReadAfresh(keeping), sorted(c.labels));
    if (std::string(c.said).empty()) {
        EXPECT_TRUE(env.shown.empty()) << env.shown.front();
    } else {
        ASSERT_EQ(env.shown.size(), 1u);
        EXPECT_NE(env.shown[0].find(c.said), std::string::npos) << env.shown[0];
        EXPECT_TRUE(document.isModified() || c.operation != Operation::Add);
    }
    // The reader gone, the next change writes what was kept.
    if (b && b->keptInModel) {
        ASSERT_EQ(store->refresh(&changed), 7);
        EXPECT_FALSE(b->keptInModel);
        EXPECT_EQ(labelsReadAfresh(keeping), sorted({ "Old-1", "Twin-B1" }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationSqliteDisturbed, ::testing::ValuesIn(disturbedCases),
    [](const ::testing::TestParamInfo<DisturbedCase>& info) { return std::string(info.param.name); });
