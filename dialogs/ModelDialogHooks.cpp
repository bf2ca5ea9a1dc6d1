#include "dialogs/ModelDialogHooks.h"

#include "options/RenameObjectPopUp.h"

namespace {
int renamePrompt(std::string& name, const char* title, const char* caption)
{
    return renameObjectPromptBox(&name, title, caption, false);
}
} // namespace

int ModelDialogHooks::populateObjectPlacement(ThreeDEntity& entity, const char* title, int borderColour)
{
    return placement.populateObjectPlacement(entity, title, borderColour);
}

int ModelDialogHooks::showObjectPlacement() { return placement.showObjectPlacement(); }

bool ModelDialogHooks::objectPlacementShows(const ThreeDEntity* entity)
{
    return placement.objectPlacementShows(entity);
}

int ModelDialogHooks::clearObjectPlacement() { return placement.clearObjectPlacement(); }

int ModelDialogHooks::hideObjectPlacement() { return placement.hideObjectPlacement(); }

int ModelDialogHooks::populateViewpointPlacement(RotVkNode& node, const char* title, int borderColour)
{
    return placement.populateViewpointPlacement(node, title, borderColour);
}

int ModelDialogHooks::showViewpointPlacement() { return placement.showViewpointPlacement(); }

bool ModelDialogHooks::viewpointPlacementShows(const RotVkNode* node) { return placement.viewpointPlacementShows(node); }

int ModelDialogHooks::clearViewpointPlacement() { return placement.clearViewpointPlacement(); }

int ModelDialogHooks::hideViewpointPlacement() { return placement.hideViewpointPlacement(); }

void ModelDialogHooks::refreshViewpointPlacement() { placement.refreshViewpointPlacement(); }

int ModelDialogHooks::updateViewpointPlacement(RotVkNode& node) { return placement.updateViewpointPlacement(node); }

ModelDialogHooks& installModelDialogHooks()
{
    static ModelDialogHooks hooks;
    setModelWindowHooks(&hooks);
    setRenamePromptFunction(renamePrompt);
    return hooks;
}
