#pragma once
// A request to quit from outside the program (SIGTERM from the session or
// from kill, SIGINT from the terminal, SIGHUP when the terminal goes) ends
// the program the way closing it would, from the event loop, instead of
// killing it in the middle of whatever it is doing.

class QObject;

namespace orv::platform {

using QuitFunction = void (*)();

// From now on the first of the three signals makes the event loop call
// onQuit, which asks the program to end; a second one, which comes when the
// program has not ended on the first (an operation that does not give up),
// ends the process at once, as the signal would without the watcher. The
// watcher is a child of parent. False when the signals could not be
// watched.
bool watchQuitSignals(QObject* parent, QuitFunction onQuit);

} // namespace orv::platform
