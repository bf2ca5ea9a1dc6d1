#pragma once
// The 3D view's side of the standards tables: what the standards dialog asks
// of the current view, the standard element chosen for a section, and the
// user's choice of a standard pipe or sphere. Start-up installs
// them (StandardsViewHooks, threeDrawClass_c::setStandardsTablesChooser);
// the constrained re-fits go through the view's fit-from-cloud commands
// (FitFromCloudCommands.h).
//
// GUI thread only.

#include <string>

class StandardsViewHooks;

// Answers the standards dialog from currentThreeDraw.
StandardsViewHooks& threeDrawStandardsHooks();

// The element the user chooses from the tables of the category, preselected
// at the row closest to (a, b): 0 and its text in name; -1 when the dialog
// cannot be made or the user cancels.
int chooseStandardFromTables(int category, double a, double b, std::string& name);
