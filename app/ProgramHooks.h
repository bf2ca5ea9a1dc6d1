#pragma once
// The hooks through which the views and windows reach the parts of the
// program built above them: the document entries of scans opened on their
// own, the current 3D view, the program's message box and title. Start-up
// installs them once; tests install them around the windows they open.

// Installs the hooks; the hook objects live until removeProgramHooks.
void installProgramHooks();
void removeProgramHooks();

#include "app/OrvFunctionality.h"

// The file action handler start-up installs: scans open in their loaders,
// saves and exports go to the current 3D view. 0 when the action was done,
// 1 when nothing was opened or written (the user has been told why).
int runFileAction(OrvFunctionality& commands, FileAction action, const std::string& name);
