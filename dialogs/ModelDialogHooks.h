#pragma once
// The model's window hooks of the running program: the Modelling Control's
// answers (with the components browser's half) and the placement windows,
// and the name prompt behind the browser's and the scene tree's renames.

#include "dialogs/PlacementPromptBox.h"
#include "model/scenetree/ModellingControlHooks.h"

using ModelDialogHooks = PlacementHooksOn<ModellingControlHooks>;

// Installs the program's instance as the model window hooks (once) and the
// name prompt as the rename dialog.
ModelDialogHooks& installModelDialogHooks();
