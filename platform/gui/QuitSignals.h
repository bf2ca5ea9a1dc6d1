#pragma once
// A request to quit from outside the program (SIGTERM from the session or
// from kill, SIGINT from the terminal, SIGHUP when the terminal goes) ends
// the program the way closing it would, from the event loop, instead of
// killing it in the middle of whatever it is doing.

class QObject;

namespace orv::platform {

using QuitFunction = void (*)();

// How long the program has to end after a later quit signal, in seconds.
constexpr int defaultQuitGraceSeconds = 10;

// From now on the first of the three signals makes the event loop call
// onQuit, which asks the program to end and to keep its work.
//
// Later signals come in twos from a terminal that closes (the shell passes
// one on, the kernel sends one when the shell goes) and from a user who
// presses Ctrl+C again: none of them ends the process before the program has
// kept its work. A later signal gives the program graceSeconds more to end
// on its own; the time stops while the program keeps its work
// (setQuitWorkRunning) and starts again, whole, once that is done. When it
// runs out (an operation that does not give up), the process ends as the
// signal itself would end it. The watcher is a child of parent. False when
// the signals could not be watched.
bool watchQuitSignals(QObject* parent, QuitFunction onQuit, int graceSeconds = defaultQuitGraceSeconds);

// The program is keeping its work on a quit (writing its recovery copies):
// while running, no quit signal ends the process.
void setQuitWorkRunning(bool running);

} // namespace orv::platform
