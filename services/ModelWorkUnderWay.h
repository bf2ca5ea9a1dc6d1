#pragma once
// A save or an opening under way, which the CAD link waits for; and any
// other long work on a model (a scan loaded, scans added, a fit, an export),
// which it waits for alike. Such work runs the event loop (its progress box
// with Cancel, its questions) while a model is half written, half read or
// half changed; a request from outside the program that comes in meanwhile
// (a CAD command) must not reach the model then, and waits until the last
// such work has ended. The work holds a ModelWorkUnderWay for as long as it
// runs; they nest. The one rule: every progress meter holds one while it
// runs (ProgressMeter), so whatever shows progress holds; a save and an
// opening hold one from their first step to their last as well. GUI thread
// only.

class ModelWorkUnderWay {
public:
    ModelWorkUnderWay();
    // The last one ending calls the installed ended hook.
    ~ModelWorkUnderWay();
    ModelWorkUnderWay(const ModelWorkUnderWay&) = delete;
    ModelWorkUnderWay& operator=(const ModelWorkUnderWay&) = delete;
};

// Whether long work on a model is under way.
bool modelWorkRunning();

// Called once the last such work under way has ended, so that what
// waited for it may run. Installed by the composition root (the CAD link's
// waiting lines); unset, nothing waits to be told.
using ModelWorkEndedHook = void (*)();
void setModelWorkEndedHook(ModelWorkEndedHook hook);
ModelWorkEndedHook modelWorkEndedHook();
