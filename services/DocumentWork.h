#pragma once
// A save or an opening of a document under way. Such work runs the event
// loop (its progress box with Cancel, its questions) while a model is half
// written or half read; a request from outside the program that comes in
// meanwhile (a CAD command) must not reach the model then, and waits until
// the last such work has ended. The work holds a DocumentWork for as long
// as it runs; they nest. GUI thread only.

class DocumentWork {
public:
    DocumentWork();
    // The last one ending calls the installed ended hook.
    ~DocumentWork();
    DocumentWork(const DocumentWork&) = delete;
    DocumentWork& operator=(const DocumentWork&) = delete;
};

// Whether a save or an opening is under way.
bool documentWorkRunning();

// Called once the last save or opening under way has ended, so that what
// waited for it may run. Installed by the composition root (the CAD link's
// waiting lines); unset, nothing waits to be told.
using DocumentWorkEndedHook = void (*)();
void setDocumentWorkEndedHook(DocumentWorkEndedHook hook);
DocumentWorkEndedHook documentWorkEndedHook();
