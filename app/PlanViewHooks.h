#pragma once
// The plan-view images' link to the program: the current 3D view's scans and
// plane pick, the picture documents, and the message and progress boxes.

// Installs (on) or takes out (off) every plan-view hook.
void connectPlanViewHooks(bool on);
