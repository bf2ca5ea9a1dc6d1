#pragma once
// The lines the CAD link has received and not yet run, of every
// connection, in the order they came. One line runs at a time, to its end
// (reply included), before the next: the lines that come while a command
// runs the event loop (a message box, a redraw, the opening of a scan)
// wait, whichever connection they came on. So do the lines that come while
// long work on a model is under way (ModelWorkUnderWay: a save, an
// opening, and whatever shows progress, a scan loaded or scans added among
// them): a command must not reach a model while it is half written, read
// or changed.
// They run, in order, once it has ended (resumeCadLines).

#include "cadlink/CadCommands.h"

#include <cstddef>
#include <memory>
#include <string>

// What the lines of one connection share while they wait and run; it
// outlives the connection while lines of it wait.
struct CadConnectionLines {
    explicit CadConnectionLines(std::string connection)
        : refusals(std::move(connection))
    {
    }
    CadRefusals refusals;
    // The bytes of its lines that wait to run.
    long long waitingBytes = 0;
    // The connection was dropped for flooding: its lines that wait are not
    // run.
    bool dropped = false;
};

// Queues a complete line of the connection, its newline included.
void queueCadLine(const std::shared_ptr<CadConnectionLines>& from, std::string line);
// Queues, in its place among the lines, the refusal of a line longer than
// maxCadLineLength (start: its first bytes).
void queueOverlongCadLine(const std::shared_ptr<CadConnectionLines>& from, std::string start);

// Whether a line that comes now has to wait: a line runs already, or long
// work on a model is under way.
bool cadLinesWait();
// Runs the next line that waits; false, with nothing run, when none waits
// or cadLinesWait.
bool runNextCadLine();
// Runs the lines that wait, in order, as long as runNextCadLine can.
void runWaitingCadLines();
// A save or an opening has ended: the lines that waited for it run once
// control is back in the event loop (the composition root installs it as
// the document work's ended hook).
void resumeCadLines();
// How many lines wait.
std::size_t waitingCadLineCount();
// Forgets the lines that wait (the program's end: their connections are
// gone, and what their counts say goes to the run log while it is open).
void forgetWaitingCadLines();
