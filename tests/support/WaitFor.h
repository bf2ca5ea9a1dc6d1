#pragma once
// Waiting in a test for what it expects: the event loop runs until the
// condition holds or the deadline passes. The loop sleeps until the next
// event or a short tick, rather than asking again and again, so a waiting
// test leaves the processor to the other tests of a loaded run; the deadline
// is seconds, so that a machine whose every core is busy still gets there.
//
// A fixed wait (RunningProgram::settle) is only for a test that shows that
// something does not happen; it says so where it is used.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace orvtest {

// The deadline a test waits for the program by default.
constexpr int kWaitMilliseconds = 30000;

// Runs the event loop until done() holds (true) or the deadline has passed
// (false, after a last look). Deferred deletions are carried out on the way,
// as the program's own loop would.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = kWaitMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.setSingleShot(true);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        tick.start(static_cast<int>(std::min<qint64>(10, std::max<qint64>(0, deadline.remainingTime()))));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace orvtest
