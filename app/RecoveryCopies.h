#pragma once
// Recovery copies of the open models: written when the program is told to
// stop, offered when the model is opened again, removed once the model has
// been saved.

#include <string>
#include <vector>

class threeDrawClass_c;

// The 3D views whose model has changes not saved: the registered models and
// the models of scans opened on their own.
std::vector<threeDrawClass_c*> modifiedModelViews();

// Writes each modified model to its recovery report, asking nothing, and
// names every file written (or why none could be) in the run log.
void writeRecoveryCopies();

// The file to read for the model report at reportPath: its recovery report
// when one newer than it lies beside it and the user takes it, else
// reportPath itself.
std::string recoveryCopyToOpen(const std::string& reportPath);

// Where the files of a model that has no file of its own go (ModelOpening).
std::string localFileOfUnsavedModel(const std::string& modelName);
