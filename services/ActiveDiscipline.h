#pragma once
// The discipline the user works in ("Pipework", "Structure", "Equipment",
// "Registration" or "Miscellaneous"). The main window chooses it and keeps
// the choice in the options (gv's active-discipline name); code below the
// main window asks for it here. The main window may install its own answer,
// which then brings its widgets into line as well.

#include <string>

using ActiveDisciplineSource = std::string (*)();

// Installs the main window's answer; null removes it.
void setActiveDisciplineSource(ActiveDisciplineSource source);
ActiveDisciplineSource activeDisciplineSource();

// The name of the active discipline: the installed answer, else the name the
// options keep; empty without either.
std::string getActiveDisciplineName();

// The name of the discipline in which viewpoints may be moved.
extern const char* const registrationDisciplineName; // "Registration"
