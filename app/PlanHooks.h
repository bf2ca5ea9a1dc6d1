#pragma once
// The program's answers to what the plan windows ask of the later parts:
// the picture windows of placed photos, the attach-picture prompt, the
// current model view's plan and the active stand-alone picture. The
// composition root installs them (connectProgramHooks) and removes them at
// shut-down.

#include <string>

class DXFPictureData;

void connectPlanHooks(bool on);

// What a picture window asks of its placed photo (the 2D window hooks pass
// these on): attach the active picture to the current plan, relocate and
// remove the placed photo, forget the window.
int attachActivePictureToCurrentPlan(std::string& modelName);
int relocatePlacedPicture(DXFPictureData* picture);
int removePlacedPicture(DXFPictureData* picture);
void placedPictureWindowGone(DXFPictureData* picture);
std::string placedPictureFileName(DXFPictureData* picture);
