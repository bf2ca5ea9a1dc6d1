#include "services/NestedLoop.h"

#include <QEventLoop>

#include <vector>

namespace {

// Innermost loop last. The loops live on the stacks of their enterLoop()
// calls; an entry is removed before its loop object goes away.
std::vector<QEventLoop*>& runningLoops()
{
    static std::vector<QEventLoop*> loops;
    return loops;
}

} // namespace

namespace NestedLoop {

int enterLoop()
{
    QEventLoop loop;
    runningLoops().push_back(&loop);
    const int code = loop.exec();
    auto& loops = runningLoops();
    // An inner loop always ends before an outer one, so ours is the last.
    if (!loops.empty() && loops.back() == &loop)
        loops.pop_back();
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

} // namespace NestedLoop
