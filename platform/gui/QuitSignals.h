#pragma once
// A request to quit from outside the program (SIGTERM from the session or
// from kill, SIGINT from the terminal, SIGHUP when the terminal goes) ends
// the program the way closing it would, from the event loop, instead of
// killing it in the middle of whatever it is doing.

class QObject;

namespace orv::platform {

using QuitFunction = void (*)();

// From now on each of the three signals makes the event loop call onQuit
// (once per signal). The watcher is a child of parent. False when the
// signals could not be watched.
bool watchQuitSignals(QObject* parent, QuitFunction onQuit);

} // namespace orv::platform
