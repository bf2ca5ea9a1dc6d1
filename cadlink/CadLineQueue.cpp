#include "cadlink/CadLineQueue.h"

#include "services/ModelWorkUnderWay.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

struct WaitingLine {
    std::shared_ptr<CadConnectionLines> from;
    // The line, newline included; of an over-long line, its start.
    std::string text;
    bool overlong = false;
};

// The lines that wait, of every connection, in the order they came;
// changed only by the functions below.
std::deque<WaitingLine> waiting;
// Whether a line runs now; set only by runNextCadLine.
bool lineRunning = false;
// Whether a run of the waiting lines is posted to the event loop.
bool resumePosted = false;

void queue(const std::shared_ptr<CadConnectionLines>& from, std::string text, bool overlong)
{
    from->waitingBytes += static_cast<long long>(text.size());
    waiting.push_back(WaitingLine { from, std::move(text), overlong });
}

} // namespace

void queueCadLine(const std::shared_ptr<CadConnectionLines>& from, std::string line)
{
    queue(from, std::move(line), false);
}

void queueOverlongCadLine(const std::shared_ptr<CadConnectionLines>& from, std::string start)
{
    queue(from, std::move(start), true);
}

bool cadLinesWait() { return lineRunning || modelWorkRunning(); }

bool runNextCadLine()
{
    if (cadLinesWait())
        return false;
    while (!waiting.empty() && waiting.front().from->dropped)
        waiting.pop_front();
    if (waiting.empty())
        return false;
    // Taken out first: the line may run the event loop, in which others
    // are queued behind it.
    const WaitingLine next = std::move(waiting.front());
    waiting.pop_front();
    next.from->waitingBytes -= static_cast<long long>(next.text.size());
    struct Running {
        Running() { lineRunning = true; }
        ~Running() { lineRunning = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } const running;
    if (next.overlong)
        refuseOverlongCadLine(next.text, next.from->refusals);
    else
        runCadLine(cadCommands, next.text, next.from->refusals);
    return true;
}

void runWaitingCadLines()
{
    while (runNextCadLine()) { }
}

void resumeCadLines()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (resumePosted || waiting.empty() || !application)
        return;
    resumePosted = true;
    QTimer::singleShot(0, application, [] {
        resumePosted = false;
        runWaitingCadLines();
    });
}

std::size_t waitingCadLineCount() { return waiting.size(); }

void forgetWaitingCadLines() { waiting.clear(); }
