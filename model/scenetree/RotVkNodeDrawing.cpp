// Drawing the scene tree into its 3D view and placing the view's camera at
// nodes and targets.
#include "model/scenetree/RotVkNode.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QElapsedTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The facets every object is compiled with when the node drawing finds its
// list dirty.
constexpr int nodeDrawingFacets = 20;

// How long one frame may spend compiling display lists before it leaves the
// rest to the frames after it; a frame compiles at least so many objects
// whatever the time, so that a model of a few objects is always drawn whole
// in one frame, however busy the machine.
constexpr qint64 frameCompileMilliseconds = 100;
constexpr int frameCompileAtLeast = 2000;

// The objects the node drawing draws: geometric, not erased, shown.
bool drawnObject(ThreeDEntity* entity)
{
    if (entity->getEntityKind() != EntityKindGeometric || entity->isErased())
        return false;
    auto* object = static_cast<Global3DEntity*>(entity);
    return object->isVisible() && passesViewFilter(object->getViewMask());
}

bool isIdentity(const double* m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0 : 0.0))
            return false;
    return true;
}

void logVector(const char* label, const double* v, int n)
{
    logStream() << label;
    for (int i = 0; i < n; ++i)
        logStream() << (i ? ", " : " ") << v[i];
    logStream() << std::endl;
}
} // namespace

RotVkNode* RotVkNode::getCameraNode() const
{
    RotVkNode* world = getWorldView();
    RotVkNode* active = getCurrentNode();
    if (!active || active->dynamicPlacement)
        return world;
    return active;
}

void RotVkNode::drawNode(int highlight)
{
    if (!view || !isVisible)
        return;
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (niveau != 0 && getCurrentNode() == this)
        highlight = 1;

    if (getCameraNode() == this && hooks) {
        double m[16];
        if (niveau == 0)
            getTransfToLevel(m, -1, true); // world to eye, rotation only
        else
            matIdentity(4, 4, m);
        Vector3d eyeInNode;
        transformPointToNode(eyeInNode, getWorldView(), hooks->getEyePosition(), -2);
        const double orientation[9] = { m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10] };
        hooks->setNodeCamera(eyeInNode, orientation);
        if (rotVkNodeDebug) {
            const double eye[3] = { eyeInNode.x, eyeInNode.y, eyeInNode.z };
            logVector("RotVkNode::drawNode ==> eye in node =", eye, 3);
            logVector("RotVkNode::drawNode ==> orientation =", orientation, 9);
        }
    }

    if (niveau != 0 && dynamicPlacement == 0) {
        refreshVectorsFromMatrices();
        if (ModelWindowHooks* windows = modelWindowHooks(); windows && windows->viewpointPlacementShows(this))
            windows->refreshViewpointPlacement();
    }

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(rotationMatrix);
    glMultMatrixd(translationMatrix);
    if (hooks)
        hooks->drawNodeAxes(highlight);
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->drawNode(highlight);
    if (!hooks || hooks->drawsUndoObjects())
        drawUndoObjects();
    if (niveau == 0 && hooks && hooks->hasOverlay() && !hooks->bubbleRendersModel()) {
        glEnable(GL_POLYGON_STIPPLE);
        if (hooks->isNormalRender())
            hooks->drawOverlay();
        glDisable(GL_POLYGON_STIPPLE);
    }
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

void RotVkNode::drawUndoObjects()
{
    List<ThreeDEntity>& objects = undoHistory.getObjects();
    if (objects.isEmpty())
        return;
    // Objects are kept in the frames of their host nodes (and groups); this
    // node's pose is already on the matrix stack, so each object is drawn
    // under the map from its host node's frame into this node's. Objects of
    // one host usually follow each other: the host's map is put on the stack
    // once for the run.
    double worldToHere[16];
    double hereToWorld[16];
    getTransfToLevel(hereToWorld, 0, false);
    if (!minv(4, hereToWorld, worldToHere))
        matIdentity(4, 4, worldToHere);
    const RotVkNode* currentHost = nullptr;
    bool hostKnown = false;
    bool hostShown = true;
    bool hostPushed = false;
    glMatrixMode(GL_MODELVIEW);
    // A survey pass with a filter learns where level-0 points land in its
    // clip coordinates: projection x this node's place x world to here.
    const bool filtered = visibilitySurveyActive && surveyObjectFilter;
    double levelToClip[16];
    if (filtered) {
        double projection[16];
        double levelToEye[16];
        glPushMatrix();
        glMultMatrixd(worldToHere);
        glGetDoublev(GL_MODELVIEW_MATRIX, levelToEye);
        glPopMatrix();
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        // Column-major projection x levelToEye is, read row-major, the
        // transposes multiplied the other way round.
        matMul(4, 4, 4, levelToEye, projection, levelToClip);
    }

    // A frame of the view as the user sees it compiles for a limited time;
    // picking and the surveys of what scans see draw everything.
    SceneViewHooks* hooks = sceneViewHooks(view);
    const bool budgeted = hooks && hooks->isNormalRender() && !visibilitySurveyActive;
    const bool compiles = !hooks || hooks->compilesListsInFrame();
    QElapsedTimer compiling;
    compiling.start();
    int compiledInFrame = 0;
    bool leftOut = false;

    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next) {
        ThreeDEntity* entity = n->item;
        if (!drawnObject(entity))
            continue;
        auto* object = static_cast<Global3DEntity*>(entity);
        if (filtered && !surveyObjectFilter(object, levelToClip))
            continue;
        const RotVkNode* host = object->getHostNode();
        if (!hostKnown || host != currentHost) {
            hostKnown = true;
            currentHost = host;
            if (hostPushed)
                glPopMatrix();
            hostPushed = false;
            // Objects of a hidden node are hidden with it.
            hostShown = true;
            for (const RotVkNode* up = host; up && up != this; up = up->getParentNode())
                hostShown = hostShown && up->getVisibility();
            if (host && host != this && hostShown) {
                double hostToWorld[16];
                double hostToHere[16];
                host->getTransfToLevel(hostToWorld, 0, false);
                matMul(4, 4, 4, hostToWorld, worldToHere, hostToHere);
                if (!isIdentity(hostToHere)) {
                    glPushMatrix();
                    glMultMatrixd(hostToHere);
                    hostPushed = true;
                }
            }
        }
        if (!hostShown)
            continue;
        if (object->isDisplayListDirty()) {
            if (!compiles)
                continue;
            if (budgeted && compiledInFrame >= frameCompileAtLeast && compiling.elapsed() > frameCompileMilliseconds) {
                leftOut = true;
                continue;
            }
            object->compileDisplayList(nodeDrawingFacets);
            ++compiledInFrame;
        }
        double objectFrame[16];
        const bool framed = object->getFrameInNode(objectFrame);
        const bool point = object->getObjectType() == ArPOINT;
        if (framed || point) {
            glPushMatrix();
            if (framed)
                glMultMatrixd(objectFrame);
            if (point) {
                const Vector3d p = static_cast<PointObject*>(object)->getPointPosition();
                glTranslatef(float(p.x), float(p.y), float(p.z));
            }
        }
        // A survey of what a scan sees learns the objects it hit by name.
        if (visibilitySurveyActive)
            glPushName(surveyNameOf(object));
        object->callDisplayList();
        if (visibilitySurveyActive)
            glPopName();
        if (framed || point)
            glPopMatrix();
    }
    if (hostPushed)
        glPopMatrix();
    if (leftOut)
        hooks->drawRestLater();
}

bool RotVkNode::compileObjectLists(const std::function<bool(long long compiled, long long total)>& progress)
{
    List<ThreeDEntity>& objects = undoHistory.getObjects();
    std::vector<Global3DEntity*> waiting;
    int listed = -1;
    const auto collect = [&] {
        waiting.clear();
        for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
            if (drawnObject(n->item) && static_cast<Global3DEntity*>(n->item)->isDisplayListDirty())
                waiting.push_back(static_cast<Global3DEntity*>(n->item));
        listed = objects.count;
    };
    collect();
    const long long total = static_cast<long long>(waiting.size());
    // A batch is about a two-hundredth of the work, and never longer than a
    // tenth of a second, so that Cancel is seen at once.
    const long long batch = std::max<long long>(1, total / 200);
    long long compiled = 0;
    QElapsedTimer sinceStep;
    sinceStep.start();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i]->isDisplayListDirty())
            waiting[i]->compileDisplayList(nodeDrawingFacets);
        ++compiled;
        if (progress && (compiled % batch == 0 || sinceStep.elapsed() > frameCompileMilliseconds)) {
            if (!progress(std::min(compiled, total), total))
                return false;
            sinceStep.restart();
            // The events the progress let through may have taken objects
            // away (or added some): what is left is looked for again.
            if (objects.count != listed) {
                collect();
                i = std::size_t(-1);
            }
        }
    }
    return !progress || progress(total, total);
}

int RotVkNode::viewFromNode(const Vector3d& rotationOffset, const Vector3d& positionOffset)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks)
        return 0;
    Vector3d r;
    Vector3d t;
    decomposeTransform(rotationMatrix, translationMatrix, r, t);
    double r0[9];
    double rn[9];
    expToMat3(rotationOffset, r0);
    expToMat3(r, rn);
    // K = R0 inverse(Rn); the inverse of a rotation is its transpose.
    double rnT[9];
    matTranspose(3, 3, rn, rnT);
    double k[9];
    matMul(3, 3, 3, r0, rnT, k);
    const Vector3d kt(k[0] * t.x + k[1] * t.y + k[2] * t.z, k[3] * t.x + k[4] * t.y + k[5] * t.z,
        k[6] * t.x + k[7] * t.y + k[8] * t.z);
    const Vector3d q = positionOffset - kt;
    double kVector[3];
    matToExp3(k, kVector);
    double cameraRotation[16];
    double cameraTranslation[16];
    buildTransformPair(Vector3d(kVector[0], kVector[1], kVector[2]), q, cameraRotation, cameraTranslation);
    hooks->setCameraMatrices(cameraRotation, cameraTranslation);
    const int mode = hooks->getCameraMode();
    if (mode != 1)
        return mode;
    hooks->setGlobalEyePosn(Vector3d(-cameraTranslation[12], -cameraTranslation[13], -cameraTranslation[14]));
    return hooks->lookAt(Vector3d(cameraRotation[0], cameraRotation[4], cameraRotation[8]), Vector3d(1.0, 0.0, 0.0));
}

void RotVkNode::moveToTarget(const Target* target)
{
    if (!view)
        return;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::moveToTarget ==> this = " << static_cast<const void*>(this) << std::endl;
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (target && hooks) {
        makeCurrent();
        Vector3d aim;
        pointToLevel(aim, target->position.x, target->position.y, target->position.z, 0, false);
        Vector3d origin;
        pointToLevel(origin, 0.0, 0.0, 0.0, 0, false);
        const Vector3d d = unit(aim - origin);
        const Vector3d side = unit(cross(d, Vector3d(0.0, 0.0, 1.0)));
        const Vector3d up = unit(cross(side, d));
        hooks->setGlobalEyePosn(origin);
        hooks->lookAt(d, up);
        hooks->setViewCentre(aim);
    }
    redrawView();
    if (hooks)
        hooks->refreshAfterOperation();
}

void RotVkNode::moveToViewpoint()
{
    if (!view)
        return;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::moveToViewpoint ==> this = " << static_cast<const void*>(this) << std::endl;
    makeCurrent();
    // The scanner's frame is z up, the view's y up.
    viewFromNode(Vector3d(-M_PI / 2.0, 0.0, 0.0), Vector3d(0.0, 0.0, 0.0));
    redrawView();
    if (SceneViewHooks* hooks = sceneViewHooks(view))
        hooks->refreshAfterOperation();
}

void activateNodeAndRedraw(RotVkNode* node)
{
    if (!node)
        return;
    node->makeCurrent();
    node->redrawView();
}

int moveToViewpointAndRefresh(RotVkNode* node)
{
    if (!node)
        return 0;
    threeDrawClass_c* view = node->getView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (view && hooks)
        hooks->prepareOperation();
    node->moveToViewpoint();
    if (view && hooks)
        hooks->refreshAfterOperation();
    return 1;
}
