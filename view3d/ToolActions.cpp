/*
 * Passes switch requests on to functions held in three file-level pointers. The flying and tools
 * calls each have a pointer of their own, while the six group functions add their ActionGroup and
 * share the third through release(). The pointers are read at each call, so installing again
 * replaces the earlier function and installing null makes the calls do nothing.
 */
#include "view3d/ToolActions.h"

namespace {
ToolActionFunction flyingActionOnHook = nullptr;
ToolActionFunction toolsActionReleaseHook = nullptr;
ActionReleaseFunction actionReleaseHook = nullptr;

void release(ActionGroup group, int code)
{
    if (actionReleaseHook)
        actionReleaseHook(group, code);
}
} // namespace

void setToolActionHooks(ToolActionFunction flyingActionOn, ToolActionFunction toolsActionRelease)
{
    flyingActionOnHook = flyingActionOn;
    toolsActionReleaseHook = toolsActionRelease;
}
// True only with both hooks set; the group release hook is not considered.
bool toolActionHooksInstalled() { return flyingActionOnHook && toolsActionReleaseHook; }

void setFlyingActionOn(int code)
{
    if (flyingActionOnHook)
        flyingActionOnHook(code);
}

void releaseToolsAction(int code)
{
    if (toolsActionReleaseHook)
        toolsActionReleaseHook(code);
}

// The parameter hides the helper release() inside this body.
void setActionReleaseHook(ActionReleaseFunction release) { actionReleaseHook = release; }
ActionReleaseFunction actionReleaseHookInstalled() { return actionReleaseHook; }

void releaseFitObjectAction(int code) { release(ActionGroup::FitObject, code); }

void releaseFitStandardAction(int code) { release(ActionGroup::FitStandard, code); }

void releasePlaneOperationAction(int code) { release(ActionGroup::PlaneOperation, code); }

void releasePointOperationAction(int code) { release(ActionGroup::PointOperation, code); }

void releaseSectionOperationAction(int code) { release(ActionGroup::SectionOperation, code); }

void releaseDeleteAction(int code) { release(ActionGroup::Delete, code); }
