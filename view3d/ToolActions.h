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

void setFlyingActionOn(int code);
void releaseToolsAction(int code);
