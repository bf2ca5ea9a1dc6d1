#pragma once
// Recovery copies of the open models: written when the program is told to
// stop, offered when the same model is opened again, removed once the model
// has been saved (or, older than the model's last save, when the user
// agrees).

#include <string>
#include <vector>

class threeDrawClass_c;
struct ReportRecoveryOrigin;

// The 3D views whose model has changes not saved: the registered models and
// the models of scans opened on its own.
std::vector<threeDrawClass_c*> modifiedModelViews();

// Writes each modified model to a recovery copy that names it, asking
// nothing, and names every file written (or why none could be) in the run
// log.
void writeRecoveryCopies();

// The recovery copy to read for the model of origin instead of its own
// file: the newest copy of that model that is newer than the model's last
// save (lastSaved, milliseconds since the epoch; 0 when unknown) or whose
// model had read the report as it is now, when the user takes it; else "".
// A copy older than that save (made by a program that did not take it) is
// offered to be opened, saying it may hold changes the report does not, and
// declined, to be removed.
std::string recoveryCopyToOpen(const ReportRecoveryOrigin& origin, long long lastSaved);

// Where the files of a model that has no file of its own go (ModelOpening).
std::string localFileOfUnsavedModel(const std::string& modelName);
