#pragma once

// The one nested event loop of the program. Synchronous interactive
// operations (picks, prompts, the missing-file question) call enterLoop()
// and wait there while the GUI stays alive; whatever decides the answer
// (a filter that saw the pick, a pop-up's button) calls exitLoop(), which
// ends the innermost loop. Loops nest: each exitLoop() ends one level.

namespace NestedLoop {

// Runs a nested event loop until exitLoop() ends it; returns the code
// given to exitLoop().
int enterLoop();

// Ends the innermost running nested loop with the given code. Returns false,
// and does nothing, when no nested loop is running.
bool exitLoop(int code = 0);

// Number of nested loops running now (0 outside any).
int loopLevel();

// How many loops have returned because the application left its event loop
// (a quit signal, the last window closed) rather than through exitLoop().
// From then on every loop returns at once until the application's own loop
// is back, so whatever waits in loops again and again compares this count
// before and after a wait and stops when it grew.
unsigned long loopsEndedByQuit();

} // namespace NestedLoop
