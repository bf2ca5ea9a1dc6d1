#pragma once
// The model's window hooks of the running program: the Modelling Control's
// answers (with the components browser's half) and the placement windows,
// and the name prompt behind the browser's and the scene tree's renames.

#include "dialogs/PlacementPromptBox.h"
#include "model/scenetree/ModellingControlHooks.h"

class ModelDialogHooks : public ModellingControlHooks {
public:
    int populateObjectPlacement(ThreeDEntity& entity, const char* title, int borderColour) override;
    int showObjectPlacement() override;
    bool objectPlacementShows(const ThreeDEntity* entity) override;
    int clearObjectPlacement() override;
    int hideObjectPlacement() override;
    int populateViewpointPlacement(RotVkNode& node, const char* title, int borderColour) override;
    int showViewpointPlacement() override;
    bool viewpointPlacementShows(const RotVkNode* node) override;
    int clearViewpointPlacement() override;
    int hideViewpointPlacement() override;
    void refreshViewpointPlacement() override;
    int updateViewpointPlacement(RotVkNode& node) override;

private:
    PlacementWindowHooks placement;
};

// Installs the program's instance as the model window hooks (once) and the
// name prompt as the rename dialog.
ModelDialogHooks& installModelDialogHooks();
