#pragma once

// Where the GUI services of this folder write their diagnostics: trace lines
// and messages to the program's log stream, bells and message lines to
// standard output. One place, so that every file here writes the same way.

#include <string>

namespace ServicesTrace {

// One line to the log stream; the line end is added here.
void logLine(const std::string& text);

// Text to the log stream without a line end.
void logText(const std::string& text);

// One line to standard output (diagnostics of the number input).
void consoleLine(const std::string& text);

// The bell of a refused input.
void bell();

// The debug flags of the areas served here.
bool numberGuardTracing();
bool windowingTracing();
bool menuEntryTracing();

} // namespace ServicesTrace
