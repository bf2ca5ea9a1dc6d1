#include "view3d/ToolActions.h"

namespace {
ToolActionFunction flyingActionOnHook = nullptr;
ToolActionFunction toolsActionReleaseHook = nullptr;
} // namespace

void setToolActionHooks(ToolActionFunction flyingActionOn, ToolActionFunction toolsActionRelease)
{
    flyingActionOnHook = flyingActionOn;
    toolsActionReleaseHook = toolsActionRelease;
}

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
