// Annotation database benchmark, next to its floor:
//   - refreshing a store of 10,000 annotations that another user changed
//     (the digest of both tables, then every annotation loaded again and
//     merged), from SQLite and from MariaDB;
//   - a refresh that finds nothing changed (the digest alone);
//   - the floor: one bare SELECT of the same rows, every value read.
// MariaDB runs as a private server in a temporary folder, as in the tests.
//
//   bench_database --benchmark_min_time=1

#include "BenchMain.h"
#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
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

constexpr int kAnnotations = 10000;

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
        {
            SqlTransaction all(c);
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
                    return;
                }
            }
            all.commit();
        }
        store->save();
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
        // What refresh does when the digest tells of another user's change.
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
    PrivateMariaDb::instance().stop();
    delete gv;
    gv = nullptr;
    return 0;
}
