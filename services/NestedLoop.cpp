#include "services/NestedLoop.h"

#include <QEventLoop>

#include <algorithm>
#include <vector>

namespace {

// Innermost loop last. The loops live on the stacks of their enterLoop()
// calls; an entry is removed before its loop object goes away.
std::vector<QEventLoop*>& runningLoops()
{
    static std::vector<QEventLoop*> loops;
    return loops;
}

unsigned long endedByQuit = 0;

} // namespace

namespace NestedLoop {

int enterLoop()
{
    QEventLoop loop;
    runningLoops().push_back(&loop);
    const int code = loop.exec();
    // exitLoop() takes its loop off the list before ending it: one still
    // listed was ended by the application leaving its event loop.
    auto& loops = runningLoops();
    const auto listed = std::find(loops.begin(), loops.end(), &loop);
    if (listed != loops.end()) {
        loops.erase(listed);
        ++endedByQuit;
    }
    return code;
}

bool exitLoop(int code)
{
    auto& loops = runningLoops();
    if (loops.empty())
        return false;
    QEventLoop* innermost = loops.back();
    // Removed at once, so that a second exitLoop() before the loop has
    // returned ends the next outer level, as a second exit request should.
    loops.pop_back();
    innermost->exit(code);
    return true;
}

int loopLevel()
{
    return static_cast<int>(runningLoops().size());
}

unsigned long loopsEndedByQuit() { return endedByQuit; }

} // namespace NestedLoop
