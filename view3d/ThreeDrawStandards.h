#pragma once
// The 3D view's side of the standards tables: what the standards dialog asks
// of the current view, the standard element chosen for a section, and the
// constrained re-fit of a picked pipe to a standard size. Start-up installs
// them (StandardsViewHooks, threeDrawClass_c::setStandardsTablesChooser,
// setConstrainedFitter).
//
// GUI thread only.

#include <string>

class StandardsViewHooks;
class ThreeDEntity;

// Answers the standards dialog from currentThreeDraw.
StandardsViewHooks& threeDrawStandardsHooks();

// The element the user chooses from the tables of the category, preselected
// at the row closest to (a, b): 0 and its text in name; -1 when the dialog
// cannot be made or the user cancels.
int chooseStandardFromTables(int category, double a, double b, std::string& name);

// Re-fits a picked object to a standard (mode 1): a pipe takes the diameter
// the user chooses from the pipe tables, keeping its axis (1 done, -1
// cancelled); any other type is no suitable object (0). Re-fitting with a
// reference orientation (mode 0) and spheres say they are not available
// (-1).
int refitToChosenStandard(ThreeDEntity* object, int mode);
