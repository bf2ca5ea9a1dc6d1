#pragma once
// Facts about the running program that start-up fills in. Until main has
// set them they hold the values below, so code that runs earlier (the
// options object is built before the program directory is known) sees a
// defined state.

#include <string>

// The program's file version a.b.c.d as a*1000000 + b*10000 + c*100 + d;
// stamped into the options file as "savedBy".
extern int programVersionNumber;

// The same version as text "a.b.c.d"; message captions append it.
extern std::string versionText;

// The folder of the program file with its trailing separator; empty until
// main sets it.
extern std::string programDirectory;

// The lower-cased file name of the program; " " until main sets it.
extern const char* programName;
