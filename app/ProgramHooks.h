#pragma once
// The program's answers to the hooks through which the views and windows
// reach the parts of the program built above them: the document entries of
// scans opened on their own, the current 3D view and its model report, the
// windows of scene-tree scan nodes, the workspace layout, the program's
// message box and title. The composition root (installModuleServices)
// installs them with every other hook and takes them out at shut-down.

#include <functional>
#include <string>

class threeDrawClass_c;

// Installs (on) or removes the program's answers: the composition root's
// group of the program's commands calls it, and nothing else.
void connectProgramHooks(bool on);

// The annotation file of a model report: the report's name with the
// extension of the "Annotations" file type (made with "ano" when missing).
std::string annotationFileOfReport(const std::string& reportPath);

// "Store Annotations in" changes (AnnotationStoreSwitch): each open model
// whose annotations are kept where they are kept now is asked about (Move,
// Leave, Cancel: false, nothing changed); flip changes the option; each
// model then takes its annotations from the store now in force, with those
// it held moved there when asked.
bool switchAnnotationStoresOfOpenModels(bool toDatabase, const std::function<void()>& flip);

#include "app/OrvFunctionality.h"

// The file action handler start-up installs: scans open in their loaders,
// saves and exports go to the current 3D view. 0 when the action was done,
// 1 when nothing was opened or written (the user has been told why).
int runFileAction(OrvFunctionality& commands, FileAction action, const std::string& name);
