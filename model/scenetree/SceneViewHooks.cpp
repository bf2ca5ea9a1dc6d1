#include "model/scenetree/SceneViewHooks.h"

namespace {
// Set by the composition root at start-up and by test fixtures; read on the
// GUI thread only.
SceneViewLayer* installedViewLayer = nullptr;
} // namespace

void setSceneViewLayer(SceneViewLayer* layer) { installedViewLayer = layer; }
SceneViewLayer* sceneViewLayer() { return installedViewLayer; }

SceneViewHooks* sceneViewHooks(threeDrawClass_c* view)
{
    return view && installedViewLayer ? installedViewLayer->viewOf(view) : nullptr;
}

ModelDocument* modelDocumentOf(threeDrawClass_c* view)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    return hooks ? hooks->getModelDocument() : nullptr;
}

threeDrawClass_c* currentSceneView() { return installedViewLayer ? installedViewLayer->getCurrentView() : nullptr; }

int countSingleModelTargets() { return installedViewLayer ? installedViewLayer->countSingleModelTargets() : -1; }
