// Drawing the scene tree under the node poses and placing the view's camera
// at nodes and targets.
#include "model/scenetree/RotVkNode.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/scenetree/NodeCamera.h"
#include "model/scenetree/SceneViewHooks.h"

#include <GL/gl.h>

void RotVkNode::drawNode(int highlight)
{
    if (!view || !isVisible)
        return;
    if (niveau != 0 && getCurrentNode() == this)
        highlight = 1;
    if (niveau != 0 && dynamicPlacement == 0)
        refreshVectorsFromMatrices();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(rotationMatrix);
    glMultMatrixd(translationMatrix);
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->drawNode(highlight);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void RotVkNode::drawScanPosition(int highlight)
{
    if (!isVisible)
        return;
    if (niveau != 0 && getCurrentNode() == this)
        highlight = 1;
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->drawScanPosition(highlight);
}

int RotVkNode::viewFromNode(const Vector3d& rotationOffset, const Vector3d& positionOffset)
{
    Vector3d r;
    Vector3d t;
    decomposeTransform(rotationMatrix, translationMatrix, r, t);
    double rotation3[9];
    expToMat3(r, rotation3);
    return placeCameraAtPose(view, rotation3, t, rotationOffset, positionOffset);
}

void RotVkNode::moveToTarget(const Target* target)
{
    SceneViewHooks* hooks = sceneViewHooks();
    if (!view)
        return;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::moveToTarget ==> this = " << static_cast<const void*>(this) << std::endl;
    if (!target)
        return;
    makeCurrent();
    Vector3d t;
    Vector3d o;
    pointToLevel(t, target->position.x, target->position.y, target->position.z, 0, false);
    pointToLevel(o, 0.0, 0.0, 0.0, 0, false);
    const Vector3d d = unit(t - o);
    const Vector3d side = unit(cross(d, Vector3d(0.0, 0.0, 1.0)));
    const Vector3d up = unit(cross(side, d));
    if (hooks) {
        hooks->setGlobalEyePosn(view, o);
        hooks->lookAt(view, d, up);
        hooks->setViewCentre(view, t);
    }
    redrawView();
}
