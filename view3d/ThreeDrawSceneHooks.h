#pragma once
// The 3D views answer what the scene tree and the model objects ask of the
// view that holds them (SceneViewHooks of the scene tree). The first view
// made installs the answers when nothing else is installed; the program may
// install them earlier.

class ModellingControlViewHooks;
class SceneViewHooks;

// The views' answers, one object for the whole program.
SceneViewHooks& threeDrawSceneHooks();
// Installs them unless other hooks are installed.
void installThreeDrawSceneHooks();

// What the Modelling Control's panel commands do to the view (undo, redo,
// clouds to the basket...), one object for the whole program. The first
// Modelling Control made installs it when nothing else is installed.
ModellingControlViewHooks& threeDrawModellingControlHooks();
