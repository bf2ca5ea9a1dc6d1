#include "services/DocumentWork.h"

namespace {

// How many saves and openings are under way, nested in one another; changed
// only by DocumentWork itself.
int running = 0;
DocumentWorkEndedHook endedHook = nullptr;

} // namespace

DocumentWork::DocumentWork() { ++running; }

DocumentWork::~DocumentWork()
{
    if (--running == 0 && endedHook)
        endedHook();
}

bool documentWorkRunning() { return running > 0; }

void setDocumentWorkEndedHook(DocumentWorkEndedHook hook) { endedHook = hook; }

DocumentWorkEndedHook documentWorkEndedHook() { return endedHook; }
