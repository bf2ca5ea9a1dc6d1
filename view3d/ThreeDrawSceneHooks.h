#pragma once
// The 3D views answer what the scene tree and the model objects ask of the
// view that holds them (SceneViewHooks of the scene tree). The program's
// start-up installs these answers; a view never installs them itself.

class ModellingControlViewHooks;
class SceneViewHooks;

// The views' answers, one object for the whole program.
SceneViewHooks& threeDrawSceneHooks();

// What the Modelling Control's panel commands do to the view (undo, redo,
// clouds to the basket...), one object for the whole program, installed by
// the program's start-up.
ModellingControlViewHooks& threeDrawModellingControlHooks();
