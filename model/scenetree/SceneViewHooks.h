#pragma once
// What the scene tree and the model objects need of the 3D view that holds
// them. The view library sits above this one: it installs one SceneViewHooks
// at start-up. Until then sceneViewHooks() is null and callers take their
// "no view" path (nothing is redrawn, the camera is the identity, there is no
// active node and no current group).
//
// Every operation takes the view a node points to; view is never null when
// the scene tree calls. The defaults answer as a view with nothing set would,
// so an installer overrides only what it has.

class RotVkNode;
class ThreeDEntity;
class threeDrawClass_c;

class SceneViewHooks {
public:
    virtual ~SceneViewHooks() = default;

    // The view's world view (child 0 "CloudBasket", ...), or null.
    virtual RotVkNode* getBaseNode(threeDrawClass_c* /*view*/) { return nullptr; }
    // The node the view is centred on, or null for its root.
    virtual RotVkNode* getActiveNode(threeDrawClass_c* /*view*/) { return nullptr; }
    // Makes node (null: the root) the active node and centres the view on it.
    virtual void setActiveNode(threeDrawClass_c* /*view*/, RotVkNode* /*node*/) { }
    virtual void redraw(threeDrawClass_c* /*view*/) { }
    // The camera's rotation and translation matrices, 16 doubles each, stored
    // as node matrices are (translation in the last row). False: no camera.
    virtual bool getCameraMatrices(threeDrawClass_c* /*view*/, double* /*rotation*/, double* /*translation*/)
    {
        return false;
    }
    // The view's current group of a kind (0..4), or null.
    virtual ThreeDEntity* getStandard(threeDrawClass_c* /*view*/, int /*kind*/) { return nullptr; }
    // The highlight drawings around a change of an object's highlight flag.
    virtual void drawHiLite(threeDrawClass_c* /*view*/) { }
    virtual void drawFrontBuffer(threeDrawClass_c* /*view*/) { }
    // A new display-list name from the view layer; 0 when there is no GL.
    virtual int newDisplayListId() { return 0; }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setSceneViewHooks(SceneViewHooks* hooks);
SceneViewHooks* sceneViewHooks();
