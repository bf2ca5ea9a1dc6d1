// Annotation database benchmark, next to its floor:
//   - refreshing a store of 10,000 annotations that another user changed
//     (every annotation loaded again and merged), from SQLite and from
//     MariaDB;
//   - a refresh that finds nothing changed (SQLite's count of commits; the
//     sums MariaDB works out of its two tables);
//   - an annotation added and deleted again as a user does it: two changes,
//     each with its refresh and the sums of the rows it touched before and
//     after, what a change costs however large the store;
//   - the floor: one bare SELECT of the same rows, every value read.
// Model database benchmark, next to its floor:
//   - saving a model of 1,000 scans with 30 targets each into its model
//     database (the second save of a model: every row found and updated),
//     and reading it back, on SQLite and on MariaDB;
//   - the floor: the same scan and target rows inserted by one prepared
//     statement each in one transaction.
// MariaDB runs as a private server in a temporary folder, as in the tests.
//
//   bench_database --benchmark_min_time=1
//
// ORV_BENCH_ANNOTATIONS sets the annotations of the store (10,000 unless
// set), for a plant-sized store: ORV_BENCH_ANNOTATIONS=100000.

#include "BenchMain.h"
#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlModelDatabase.h"
#include "annotations/SqlErrors.h"
#include "annotations/SqlStatements.h"
#include "services/GlobalVariables.h"
#include "tests/support/PrivateMariaDb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const int kAnnotations = qEnvironmentVariableIntValue("ORV_BENCH_ANNOTATIONS") > 0
    ? qEnvironmentVariableIntValue("ORV_BENCH_ANNOTATIONS")
    : 10000;

struct Fixture {
    explicit Fixture(bool mariaDb)
    {
        SqlConnection c;
        if (mariaDb) {
            std::string problem;
            if (!PrivateMariaDb::instance().start(&problem)) {
                error = problem;
                return;
            }
            c = openSqlConnection("bench_mariadb", PrivateMariaDb::instance().rootLogin(), &error);
            if (c.isNull() || createDatabase("ORV_bench", c) != 0) {
                error = "cannot make the benchmark database " + error;
                return;
            }
        } else {
            c = openSqliteConnection("bench_sqlite", dir.filePath("ORV_bench.sqlite").toStdString(), &error);
            if (c.isNull())
                return;
        }
        if (createAnnotationTables(c) != 0) {
            error = "cannot make the annotation tables";
            return;
        }
        store = std::make_unique<AnnotationStore>(nullptr);
        store->setName("ORV_bench");
        store->setConnection(c);
        // One change of the database for all of them.
        store->changeDatabase([&] {
            for (int i = 0; i < kAnnotations; ++i) {
                auto* a = new AnnotationScan();
                a->setStore(store.get());
                a->type = 112;
                a->label = "annotation " + std::to_string(i);
                a->category = "Pumps";
                a->placement1.scanName = "scan.qjc";
                a->placement1.point = Vector3d(1.25 + i, 2.5, 3.75);
                a->addScan("further.qjc", true, new AnnotationScanEntry("further.qjc", a, nullptr));
                store->append(a);
                if (a->insertIntoDatabase() != 0) {
                    error = "cannot insert the benchmark annotations";
                    return 27;
                }
            }
            return 0;
        });
        store->save();
        // Read back as a model opens it: the store is in step with its
        // tables, as a user's store is between changes.
        store->reload(false);
    }
    QTemporaryDir dir;
    std::unique_ptr<AnnotationStore> store;
    std::string error;
};

Fixture& fixture(bool mariaDb)
{
    static Fixture sqlite(false);
    if (!mariaDb)
        return sqlite;
    static Fixture server(true);
    return server;
}

void BM_RefreshChangedStore(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    if (!f.store) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        // What refresh does when the tables' sums tell of another user's change.
        f.store->reload(true);
        benchmark::DoNotOptimize(f.store->size());
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
}
BENCHMARK(BM_RefreshChangedStore)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

void BM_RefreshUnchangedStore(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    if (!f.store) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        bool changed = false;
        f.store->refresh(&changed);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
}
BENCHMARK(BM_RefreshUnchangedStore)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

void BM_AddAndDeleteOneAnnotation(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    if (!f.store) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Two changes as a user makes them: each under the writers' lock,
        // looked up first, with the sums of the rows it touches before and
        // after.
        bool changed = false;
        f.store->refresh(&changed);
        auto* a = new AnnotationScan();
        a->setStore(f.store.get());
        a->type = 112;
        a->label = "added " + std::to_string(++n);
        a->category = "Pumps";
        a->placement1.point = Vector3d(-1.0 - n, 2.5, 3.75);
        f.store->append(a);
        if (f.store->storeNewAnnotation(a) != AnnotationStored::Stored) {
            state.SkipWithError("the annotation was not stored");
            return;
        }
        f.store->save();
        f.store->refresh(&changed);
        f.store->remove(a);
        f.store->save();
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
}
BENCHMARK(BM_AddAndDeleteOneAnnotation)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

void BM_Floor_BareSelect(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    if (!f.store) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const QSqlDatabase db = f.store->getConnection().database();
    for (auto _ : state) {
        for (const char* table : {"db_annotations", "db_annotation_scans"}) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
            const int columns = q.record().count();
            while (q.next())
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
}
BENCHMARK(BM_Floor_BareSelect)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

// ---- the model database ----

constexpr int kScans = 1000;
constexpr int kTargetsPerScan = 30;

ModelDbContent benchModelContent()
{
    ModelDbContent content;
    content.systemTranslation = Vector3d(1000.0, 2000.0, 30.0);
    ModelDbViewpoint station;
    station.name = "Station";
    station.matrix = modelDbMatrixOfPose(Vector3d(0.0, 0.0, 0.5), Vector3d(1.0, 2.0, 3.0));
    for (int i = 0; i < kScans; ++i) {
        ModelDbImage scan;
        scan.name = "scan " + std::to_string(i) + ".qjc";
        scan.matrix = modelDbMatrixOfPose(Vector3d(0.0, 0.0, 0.001 * i), Vector3d(i, 0.5 * i, 0.0));
        for (int t = 0; t < kTargetsPerScan; ++t)
            scan.targets.push_back({"T" + std::to_string(t), Vector3d(t, i, 1.0), Vector3f(float(t), 1.0f, 2.0f),
                                    Vector3f(0.001f, 0.002f, 0.003f)});
        station.images.push_back(std::move(scan));
    }
    content.viewpoints.push_back(std::move(station));
    return content;
}

struct ModelFixture {
    explicit ModelFixture(bool mariaDb)
        : content(benchModelContent())
    {
        if (mariaDb) {
            std::string problem;
            if (!PrivateMariaDb::instance().start(&problem)) {
                error = problem;
                return;
            }
            connection = openSqlConnection("bench_model_mariadb", PrivateMariaDb::instance().rootLogin(), &error);
        } else {
            connection = openSqliteConnection("bench_model_sqlite", dir.filePath("ORV_MODELS.sqlite").toStdString(),
                                              &error);
        }
        if (connection.isNull())
            return;
        setModelDatabase(connection);
        if (!sqlModelDatabase().saveModel(nullptr, "benchModel", content)) {
            error = "cannot save the benchmark model";
            connection = SqlConnection();
        }
    }
    QTemporaryDir dir;
    SqlConnection connection;
    ModelDbContent content;
    std::string error;
};

ModelFixture& modelFixture(bool mariaDb)
{
    static ModelFixture sqlite(false);
    if (!mariaDb)
        return sqlite;
    static ModelFixture server(true);
    return server;
}

void BM_ModelSave(benchmark::State& state)
{
    ModelFixture& f = modelFixture(state.range(0) != 0);
    if (f.connection.isNull()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    setModelDatabase(f.connection);
    for (auto _ : state)
        if (!sqlModelDatabase().saveModel(nullptr, "benchModel", f.content))
            state.SkipWithError("the save failed");
    state.SetItemsProcessed(state.iterations() * kScans * (kTargetsPerScan + 1));
}
BENCHMARK(BM_ModelSave)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

// The same save as the user's program runs it, every statement written to
// the SQL log.
void BM_ModelSaveLogged(benchmark::State& state)
{
    setSqlLogEnabled(true);
    BM_ModelSave(state);
    setSqlLogEnabled(false);
}
BENCHMARK(BM_ModelSaveLogged)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

void BM_ModelRead(benchmark::State& state)
{
    ModelFixture& f = modelFixture(state.range(0) != 0);
    if (f.connection.isNull()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    setModelDatabase(f.connection);
    for (auto _ : state) {
        ModelDbContent read;
        if (!sqlModelDatabase().readModel(nullptr, "benchModel", read))
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(read.viewpoints.size());
    }
    state.SetItemsProcessed(state.iterations() * kScans);
}
BENCHMARK(BM_ModelRead)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

void BM_Floor_BulkInsert(benchmark::State& state)
{
    ModelFixture& f = modelFixture(state.range(0) != 0);
    if (f.connection.isNull()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const QSqlDatabase db = f.connection.database();
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery clear(db);
        clear.exec(QStringLiteral("DELETE FROM db_targets WHERE imageId < 0"));
        clear.exec(QStringLiteral("DELETE FROM db_images WHERE viewpointId < 0"));
        state.ResumeTiming();
        SqlTransaction all(f.connection);
        QSqlQuery scans(db);
        scans.prepare(QStringLiteral("INSERT INTO db_images(name, viewpointId, matrixId) VALUES (?, ?, ?)"));
        QSqlQuery targets(db);
        targets.prepare(QStringLiteral(
            "INSERT INTO db_targets(name, imageId, posX, posY, posZ, posLocalX, posLocalY, posLocalZ, discrepancyX, "
            "discrepancyY, discrepancyZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kScans; ++i) {
            const ModelDbImage& scan = f.content.viewpoints[0].images[i];
            scans.addBindValue(QString::fromStdString(scan.name));
            scans.addBindValue(-1);
            scans.addBindValue(1);
            scans.exec();
            for (const ModelDbTarget& t : scan.targets) {
                targets.addBindValue(QString::fromStdString(t.name));
                targets.addBindValue(-1 - i);
                for (double v : {t.position.x, t.position.y, t.position.z, double(t.localPosition.x),
                                 double(t.localPosition.y), double(t.localPosition.z), double(t.discrepancy.x),
                                 double(t.discrepancy.y), double(t.discrepancy.z)})
                    targets.addBindValue(v);
                targets.exec();
            }
        }
        all.commit();
    }
    state.SetItemsProcessed(state.iterations() * kScans * (kTargetsPerScan + 1));
}
BENCHMARK(BM_Floor_BulkInsert)->Arg(0)->Arg(1)->ArgName("mariadb")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!benchmain::start(argc, argv))
        return 1;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    gv = new GlobalVariables;
    gv->annotationsInDatabase = 1;
    // The log would measure the disk, not the database.
    setSqlLogEnabled(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture(false).store.reset();
    fixture(true).store.reset();
    forgetModelDatabase();
    PrivateMariaDb::instance().stop();
    delete gv;
    gv = nullptr;
    return 0;
}
