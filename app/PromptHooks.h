#pragma once
// The small prompts that lower parts of the program ask through their hooks:
// the typed position of a new point and the mixed-pixel parameters (the 3D
// views), the segmentation tolerance (the edge extraction of a scan image).

#include "view3d/ThreeDrawHooks.h"

// The 3D views' prompts. The program's 3D view hooks derive from it.
class PromptThreeDrawHooks : public ThreeDrawHooks {
public:
    bool hasMixedPixelPrompt() override { return true; }
    // The mixed-pixel dialog on the caller's values: 0 with both written
    // back, -1 when cancelled.
    int mixedPixelPrompt(float& rejectionAngle, int& neighbours) override;
    // The point placement dialog: 0 with the typed world position, -1 when
    // cancelled, -2 when the dialog could not be made.
    int pointPlacementPrompt(Vector3d& position) override;
};

// Installs the prompts that are not 3D view hooks; removePromptHooks takes
// out those still installed.
void installPromptHooks();
void removePromptHooks();
