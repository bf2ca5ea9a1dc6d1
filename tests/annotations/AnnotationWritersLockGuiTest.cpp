// Another program holds the writers' lock of the annotation database: the
// program waits for it on its event loop (it paints and answers; a 100 ms
// timer keeps ticking), with a box the user can cancel, at most 5 s; then
// the change is kept in the model and said. A holder that is stuck (its
// program stopped, its connection silent) is ended by the server and its
// lock taken over. Against the test's own MariaDB server.

#include "AnnotationIdentityFixture.h"
#include "services/ModelWorkUnderWay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// A program that holds the lock while it works: its session runs a
// statement all along (seconds), on a thread of its own.
class BusyHolder {
public:
    BusyHolder(const Keeping& keeping, int seconds)
    {
        const SqlServerLogin login = Keeping::server().userLogin();
        const std::string lock = "orvNT annotations " + keeping.name;
        const std::string database = keeping.name;
        thread = std::thread([this, login, lock, database, seconds] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("busy_holder"));
                db.setHostName(QString::fromStdString(login.host));
                db.setPort(login.port);
                db.setUserName(QString::fromStdString(login.user));
                db.setPassword(QString::fromStdString(login.password));
                db.setDatabaseName(QString::fromStdString(database));
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QString::fromStdString("SELECT GET_LOCK('" + lock + "', 0)")) && q.next()
                        && q.value(0).toInt() == 1) {
                        holds = true;
                        q.exec(QStringLiteral("SELECT SLEEP(%1)").arg(seconds));
                    }
                }
                failed = !holds;
            }
            QSqlDatabase::removeDatabase(QStringLiteral("busy_holder"));
            done = true;
        });
    }
    ~BusyHolder() { thread.join(); }
    std::atomic<bool> holds { false };
    std::atomic<bool> failed { false };
    std::atomic<bool> done { false };

private:
    std::thread thread;
};

enum class Holder { Busy, BusyAndCancelled, Stuck };

struct LockCase {
    const char* name;
    Holder holder;
    AnnotationStored stored;
    // A part of what the user was told; "" for nothing.
    const char* said;
    // Bounds of the wait, in ms.
    int atLeast;
    int atMost;
};

const LockCase lockCases[] = {
    { "BusyHolder", Holder::Busy, AnnotationStored::KeptInModel,
        "another program kept writing the annotation database for", 4500, 8000 },
    { "Cancelled", Holder::BusyAndCancelled, AnnotationStored::KeptInModel,
        "the wait for another program that was writing it was cancelled", 0, 3000 },
    { "StuckHolder", Holder::Stuck, AnnotationStored::Stored, "", 2500, 5500 },
};

class AnnotationWritersLock : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { Kind::MariaDb };
    Keeping keeping { Kind::MariaDb };
};

} // namespace

TEST_P(AnnotationWritersLock, TheWaitIsBoundedShownAndTheProgramAnswers)
{
    const LockCase& c = GetParam();
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "lock_store");
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);

    std::unique_ptr<BusyHolder> busy;
    SqlConnection stuck;
    if (c.holder == Holder::Stuck) {
        stuck = keeping.connect("lock_stuck");
        QSqlQuery hold(stuck.database());
        ASSERT_TRUE(hold.exec(QString::fromStdString("SELECT GET_LOCK('orvNT annotations " + keeping.name + "', 0)"))
            && hold.next() && hold.value(0).toInt() == 1);
    } else {
        busy = std::make_unique<BusyHolder>(keeping, 6);
        ASSERT_TRUE(orvtest::waitFor([&] { return busy->holds || busy->failed; }));
        ASSERT_TRUE(busy->holds);
    }

    // The program's own event loop: a timer's ticks, and the box as the
    // user sees it.
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    QString boxText;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible()) {
                boxText = box->labelText();
                if (c.holder == Holder::BusyAndCancelled)
                    emit box->canceled();
            }
    });
    watch.start(50);

    AnnotationScan* a = made(store.get(), 111, "Twin-B1", 12345.61);
    store->append(a);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(store->storeNewAnnotation(a), c.stored);
    const qint64 ms = took.elapsed();
    clock.stop();
    watch.stop();

    EXPECT_GE(ms, c.atLeast);
    EXPECT_LE(ms, c.atMost);
    EXPECT_TRUE(boxText.contains(QStringLiteral("Waiting for it"))) << boxText.toStdString();
    // The loop ran all along: about ten ticks a second (a busy machine
    // may drop some).
    EXPECT_GE(ticks, static_cast<int>(ms / 100 / 3)) << ticks << " ticks in " << ms << " ms";
    EXPECT_TRUE(store->contains(a)) << "never dropped";
    if (std::string(c.said).empty()) {
        EXPECT_TRUE(env.shown.empty()) << env.shown.front();
        EXPECT_EQ(keeping.rows(), 1);
        EXPECT_NE(env.log.str().find("its session was ended and the lock taken over"), std::string::npos);
    } else {
        ASSERT_EQ(env.shown.size(), 1u);
        EXPECT_NE(env.shown[0].find("\"Twin-B1\" is kept in the model"), std::string::npos) << env.shown[0];
        EXPECT_NE(env.shown[0].find(c.said), std::string::npos) << env.shown[0];
        EXPECT_TRUE(a->keptInModel);
        EXPECT_TRUE(document.isModified());
        EXPECT_EQ(keeping.rows(), 0);
        // The holder done, the next change writes it.
        ASSERT_TRUE(orvtest::waitFor([&] { return busy->done.load(); }, 20000));
        ASSERT_EQ(store->refresh(&changed), 7);
        EXPECT_FALSE(a->keptInModel);
        EXPECT_EQ(keeping.rows(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, AnnotationWritersLock, ::testing::ValuesIn(lockCases),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// SQLite: another client holds the file's write lock. The same bounded,
// shown wait on the event loop; then the change is kept and said, and the
// next change once the file is free writes it.
TEST(AnnotationSqliteWriter, AnotherWritersLockIsWaitedForOnTheEventLoopThenTheChangeIsKept)
{
    IdentityCase env { Kind::Sqlite };
    Keeping keeping { Kind::Sqlite };
    ASSERT_EQ(keeping.prepare(), "");
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "writer_store");
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    SqlConnection holder = keeping.connect("writer_holder");
    QSqlQuery hold(holder.database());
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));

    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    QString boxText;
    // While it waits, nothing else reaches the model: the box keeps the
    // user from the model's windows (closing the model or the program
    // under the change), and a CAD command waits until the wait has ended.
    bool userKeptOut = false;
    bool commandsWait = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible()) {
                boxText = box->labelText();
                userKeptOut = QApplication::activeModalWidget() == box;
                commandsWait = modelWorkRunning();
            }
    });
    watch.start(50);
    AnnotationScan* a = made(store.get(), 111, "Twin-B1", 12345.61);
    store->append(a);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(store->storeNewAnnotation(a), AnnotationStored::KeptInModel);
    const qint64 ms = took.elapsed();
    clock.stop();
    watch.stop();
    EXPECT_GE(ms, 4500);
    EXPECT_LE(ms, 8000);
    EXPECT_GE(ticks, static_cast<int>(ms / 100 / 3)) << ticks << " ticks in " << ms << " ms";
    EXPECT_TRUE(boxText.contains(QStringLiteral("Waiting for it"))) << boxText.toStdString();
    EXPECT_TRUE(userKeptOut);
    EXPECT_TRUE(commandsWait);
    EXPECT_FALSE(modelWorkRunning());
    ASSERT_EQ(env.shown.size(), 1u);
    EXPECT_NE(env.shown[0].find("\"Twin-B1\" is kept in the model"), std::string::npos) << env.shown[0];
    EXPECT_TRUE(a->keptInModel);
    EXPECT_TRUE(store->contains(a));

    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    ASSERT_EQ(store->refresh(&changed), 7);
    EXPECT_FALSE(a->keptInModel);
    EXPECT_EQ(keeping.rows(), 1);
}
