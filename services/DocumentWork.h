#pragma once
// Long work on a model under way: a save, an opening, a scan loaded, scans
// added, a fit, an export. Such work runs the event loop (its progress box
// with Cancel, its questions) while a model is half written, half read or
// half changed; a request from outside the program that comes in meanwhile
// (a CAD command) must not reach the model then, and waits until the last
// such work has ended. The work holds a DocumentWork for as long as it
// runs; they nest. The one rule: every progress meter holds one while it
// runs (ProgressMeter), so whatever shows progress holds; a save and an
// opening hold one from their first step to their last as well. GUI thread
// only.

class DocumentWork {
public:
    DocumentWork();
    // The last one ending calls the installed ended hook.
    ~DocumentWork();
    DocumentWork(const DocumentWork&) = delete;
    DocumentWork& operator=(const DocumentWork&) = delete;
};

// Whether long work on a model is under way.
bool documentWorkRunning();

// Called once the last such work under way has ended, so that what
// waited for it may run. Installed by the composition root (the CAD link's
// waiting lines); unset, nothing waits to be told.
using DocumentWorkEndedHook = void (*)();
void setDocumentWorkEndedHook(DocumentWorkEndedHook hook);
DocumentWorkEndedHook documentWorkEndedHook();
