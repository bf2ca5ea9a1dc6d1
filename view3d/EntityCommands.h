#pragma once
// The commands behind the entries of the entity menus (colour, fit,
// diameter, delete, information, rename, placement, clone, mesh and cloud
// commands, exports, group activation), installed into the model's command
// slots with the entity factory.
//
// GUI thread only.

#include "services/Messages.h"

#include <string>

class CloudObject;
class ThreeDEntity;
class threeDrawClass_c;

// Installs (on) or removes every entity command and the entity factory.
void connectEntityCommands(bool on);

// The message function of the entity commands (questions and messages they
// show); unset, they show nothing and every question is answered 0.
void setEntityMessageHook(MessageFunction function);
MessageFunction entityMessageHook();

// Deletes entity (with what it holds) from its model, as every delete of the
// user does: in a step of its model's undo history, so that Undo brings it
// back in its place, a group with its members (ModelUndoHistory). An object
// the history cannot bring back is deleted only when the user agrees.
// Whether it was deleted; view is redrawn.
bool deleteFromModel(ThreeDEntity& entity, threeDrawClass_c* view);

// ---- the commands, each on the entity its menu was opened on ----
int chooseColour(ThreeDEntity& entity, int);
int changePipeDiameter(ThreeDEntity& entity, int);
// Refused (with a message) for the view's active group or one containing
// it; groups ask first. Through deleteFromModel.
int deleteGroup(ThreeDEntity& entity, int);
int showObjectInformation(ThreeDEntity& entity, int);
// Objects take the new name (type 27: the tag); groups are asked again
// until the name is one no object of the model has, or the user cancels.
int renameEntity(ThreeDEntity& entity, int);
int clonePlane(ThreeDEntity& entity, int);
int saveMeshFile(ThreeDEntity& entity, int);
int loadMeshFile(ThreeDEntity& entity, int);
int activateClouds(ThreeDEntity& entity, int);
int deactivateClouds(ThreeDEntity& entity, int);
int promptThinningOptions(ThreeDEntity& entity, int);
// argument 1 activates the group as its view's current group of its kind,
// 0 de-activates it.
int activateGroup(ThreeDEntity& entity, int argument);

// The file name the mesh save dialog's chosen filter gives a name: its
// extension replaced by the filter's (".wrl", ".smf"; unchanged for another
// filter).
std::string meshFileNameForFilter(const std::string& fileName, const std::string& filter);

