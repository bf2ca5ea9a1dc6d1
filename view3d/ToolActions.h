#pragma once
// The flying-mode and tool toggle actions live in the main window, which is
// built above the views. The views switch them through these two functions;
// the main window installs the real switches at start-up. Until then (and in
// tests) switching an action does nothing.
//
// Codes of setFlyingActionOn: 1 rotation, 2 translation, 4 viewpoint
// rotation. Codes of releaseToolsAction: 1 rotation, 2 translation, 3 select
// rotation centre, 4 viewpoint rotation, 5 and 6 the two cloud captures,
// 8 to 14 the data-point tools, 16 both cloud captures.

using ToolActionFunction = void (*)(int code);

void setToolActionHooks(ToolActionFunction flyingActionOn, ToolActionFunction toolsActionRelease);
bool toolActionHooksInstalled();

void setFlyingActionOn(int code);
void releaseToolsAction(int code);

// The other toggle groups of the view commands: fit object, fit standard,
// plane, point, section and delete operations. The main window installs
// one function that switches the action (group, code) off.
enum class ActionGroup { FitObject, FitStandard, PlaneOperation, PointOperation, SectionOperation, Delete };
using ActionReleaseFunction = void (*)(ActionGroup group, int code);
void setActionReleaseHook(ActionReleaseFunction release);
ActionReleaseFunction actionReleaseHookInstalled();

void releaseFitObjectAction(int code);
void releaseFitStandardAction(int code);
void releasePlaneOperationAction(int code);
void releasePointOperationAction(int code);
void releaseSectionOperationAction(int code);
void releaseDeleteAction(int code);
