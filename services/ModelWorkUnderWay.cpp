#include "services/ModelWorkUnderWay.h"

namespace {

// How many saves, openings and other long work on a model are under way,
// nested in one another; changed only by ModelWorkUnderWay itself.
int running = 0;
ModelWorkEndedHook endedHook = nullptr;

} // namespace

ModelWorkUnderWay::ModelWorkUnderWay() { ++running; }

ModelWorkUnderWay::~ModelWorkUnderWay()
{
    if (--running == 0 && endedHook)
        endedHook();
}

bool modelWorkRunning() { return running > 0; }

void setModelWorkEndedHook(ModelWorkEndedHook hook) { endedHook = hook; }

ModelWorkEndedHook modelWorkEndedHook() { return endedHook; }
