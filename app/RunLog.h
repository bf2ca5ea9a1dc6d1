#pragma once
// The run log: one of five files "ORVRunA.log" to "ORVRunE.log", reused in
// turn, in the user's private temporary folder; the start banner and the
// run-environment lines written into it; the program version, the user and
// computer names, and the address-space diagnostic.

#include <iosfwd>
#include <string>

// The folder the run logs are kept in, with a trailing "/"; set by
// selectLogFile. Empty when no private folder could be made.
extern std::string tempDirectory;

// Chooses the log file of this run in the user's private temporary folder
// and sets tempDirectory. False (name empty) when the folder cannot be made
// safe; the reason is written to standard error.
bool selectLogFile(std::string& name);

// Of folder + "ORVRunA.log" ... folder + "ORVRunE.log": a missing one first
// (the earliest letter), else the one modified longest ago (ties to the
// earlier letter).
std::string chooseLogFile(const std::string& folder);

// Opens the chosen file for writing (emptied, readable by the user only) and
// makes it the program's log stream. False when it cannot be opened: trace
// lines then go to standard error.
bool openRunLog(const std::string& name);
// Puts the log stream back to standard error and closes the file.
void closeRunLog();

// The version of this build, "a.b.c.d", from the project version.
std::string buildVersionText();
// a*1000000 + b*10000 + c*100 + d; missing parts count 0, so "" gives 0 and
// "3.96" the same as "3.96.0.0".
int versionNumber(const std::string& text);

// Reads the login and machine names into userName and computerName and
// writes each that could be read to standard output.
void printUserAndComputer();

// The text and a line end to the log stream.
void logLine(const char* text);

// The banner written right after the log is opened: title and version
// label, program path, version text, time of the run, the debug flags,
// the scan library version and "No Forge".
void writeStartBanner(std::ostream& out);

// One line describing the operating system (nothing when it is unknown).
void logSystemVersion();
// The lines written just before the event loop: the time in UTC, the
// operating system, and the OpenGL renderer and version.
void logRunEnvironment();

// The address-space diagnostic written when a scan file cannot be mapped:
// the label, then the process's mapped regions, to standard output.
void printAddressSpaceMap(const char* label);
