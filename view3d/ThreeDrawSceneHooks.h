#pragma once
// The 3D views answer what the scene tree and the model objects ask of the
// view that holds them: threeDrawClass_c implements SceneViewHooks (and the
// Modelling Control's ModellingControlViewHooks) itself. The view layer below
// turns the scene tree's view handles into those answers and answers what is
// asked of no view in particular. The program's start-up installs it; a view
// never installs it itself.

class SceneViewLayer;

// The views' layer, one object for the whole program.
SceneViewLayer& threeDrawViewLayer();
