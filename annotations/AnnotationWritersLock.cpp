// The writers' lock of the annotation database: how it is asked for, how
// long another program's is waited for, and how a stuck holder's is taken
// over.

#include "annotations/AnnotationWritersLock.h"

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "services/ModelWorkUnderWay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The longest wait for another program's writers' lock: a change that
// cannot have it by then is kept in the model and said.
constexpr int writersLockWaitMs = 5000;
// How often the lock is asked for while another program holds it, and how
// long the server is let wait for it each time (MySQL): the program paints
// and answers between, and the lock is taken the moment it is let go.
constexpr int writersLockPollMs = 50;
constexpr double writersLockAskSeconds = 0.1;
// A holder whose session has been idle this long while it holds the lock is
// stuck (its program stopped, or its connection gone silent): every change
// runs its statements one after the other, and holds the lock for that
// change only.
constexpr int stuckHolderSeconds = 3;

} // namespace

AnnotationWritersLock::AnnotationWritersLock(const SqlConnection& connection, const std::string& databaseName, bool* waiting)
    : connection(connection)
{
    if (connection.dialect() != DialectMySql && connection.dialect() != DialectSqlite)
        return;
    // The server's lock names are at most 64 characters.
    name = QString::fromStdString(("orvNT annotations " + databaseName).substr(0, 64));
    if (tryTake(0) || status != 0)
        return;

    *waiting = true;
    // The event loop runs while the change waits: a request from outside
    // (a CAD command) waits until it has ended, and the box keeps the
    // user from the model meanwhile (closing it, or the program, under
    // the change).
    const ModelWorkUnderWay waitingWork;
    QElapsedTimer waited;
    waited.start();
    const int bound = std::max(1, std::min(annotationLockTimeout(), writersLockWaitMs));
    const AnnotationLockWaitFunction wait = annotationLockWaitFunction();
    int told = 0;
    bool cancelled = false;
    bool tookOver = false;
    QEventLoop loop;
    QTimer timer;
    std::unique_ptr<QProgressDialog> dialog;
    if (!wait && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Another program is changing the annotation database.\nWaiting for it (at most %1 s); "
                           "Cancel keeps the change in the model.")
                .arg(bound / 1000),
            QStringLiteral("Cancel"), 0, 0);
        dialog->setWindowTitle(QStringLiteral("Annotations"));
        dialog->setMinimumDuration(0);
        dialog->setWindowModality(Qt::ApplicationModal);
        QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&] {
            cancelled = true;
            loop.quit();
        });
        dialog->show();
    }
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (tryTake(writersLockAskSeconds) || status != 0) {
            loop.quit();
            return;
        }
        if (!tookOver && connection.dialect() == DialectMySql)
            tookOver = endStuckHolder();
        const int ms = static_cast<int>(waited.elapsed());
        // The wait function hears of it about once a second.
        if (wait && ms / 1000 > told) {
            told = ms / 1000;
            if (!wait(ms)) {
                cancelled = true;
                loop.quit();
                return;
            }
        }
        if (ms >= bound)
            loop.quit();
    });
    timer.start(writersLockPollMs);
    loop.exec();
    timer.stop();
    dialog.reset();
    *waiting = false;
    if (taken || status != 0)
        return;
    const int seconds = static_cast<int>((waited.elapsed() + 500) / 1000);
    noteSqlFailure(27,
        cancelled ? std::string("the wait for another program that was writing it was cancelled")
                  : "another program kept writing the annotation database for " + std::to_string(seconds) + " s",
        SqlReach::NotWritable);
    status = 27;
}

AnnotationWritersLock::~AnnotationWritersLock()
{
    if (!taken)
        return;
    QSqlQuery unlock(connection.database());
    runStatement(unlock, sqlUnlockAnnotationWriters, DialectMySql, {name}, QString(), false);
}

bool AnnotationWritersLock::tryTake(double seconds)
{
    if (connection.dialect() == DialectSqlite)
        return sqliteWriteLockFree();
    QSqlQuery lock(connection.database());
    if (!runStatement(lock, sqlLockAnnotationWriters, DialectMySql, { name, seconds }, QString(), false)) {
        status = sqlErrorToStatus(lock, DialectMySql);
        if (status == 0)
            status = 27;
        return false;
    }
    taken = lock.next() && lock.value(0).toInt() == 1;
    return taken;
}

bool AnnotationWritersLock::endStuckHolder()
{
    QSqlQuery holder(connection.database());
    if (!runStatement(holder, sqlSelectStuckWritersHolder, DialectMySql, { name, QStringLiteral("Sleep"), stuckHolderSeconds }, QString(),
            false)
        || !holder.next())
        return false;
    bool number = false;
    const qulonglong id = holder.value(0).toULongLong(&number);
    if (!number || id == 0)
        return false;
    // The session's number as the server gave it, never text of a user.
    QSqlQuery end(connection.database());
    if (!end.exec(QStringLiteral("KILL CONNECTION ") + QString::number(id)))
        return false;
    logStream() << "AnnotationStore ==> the program holding the writers' lock of the annotation database (session "
                << id << ") had been silent " << stuckHolderSeconds
                << " s or more: its session was ended and the lock taken over" << std::endl;
    return true;
}

bool AnnotationWritersLock::sqliteWriteLockFree()
{
    const QSqlDatabase db = connection.database();
    QSqlQuery ask(db);
    int before = -1;
    if (ask.exec(QStringLiteral("PRAGMA busy_timeout")) && ask.next())
        before = ask.value(0).toInt();
    ask.finish();
    if (before < 0 || !ask.exec(QStringLiteral("PRAGMA busy_timeout = 0")))
        return true;
    ask.finish();
    QSqlQuery begin(db);
    bool free = true;
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        QSqlQuery end(db);
        end.exec(QStringLiteral("ROLLBACK"));
    } else {
        const QString code = begin.lastError().nativeErrorCode();
        free = code != QLatin1String("5") && code != QLatin1String("6");
    }
    ask.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(before));
    return free;
}
