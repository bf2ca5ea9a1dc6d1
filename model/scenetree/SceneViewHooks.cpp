#include "model/scenetree/SceneViewHooks.h"

namespace {
SceneViewHooks* installedViewHooks = nullptr;
} // namespace

void setSceneViewHooks(SceneViewHooks* hooks) { installedViewHooks = hooks; }
SceneViewHooks* sceneViewHooks() { return installedViewHooks; }
