/*
 * Gives geometric entities their shared behaviour: menu choice, cloning, drawing, naming, colour,
 * and the frames and boxes used to place them. Matrices are row-major and points are row vectors,
 * so frames multiply from left to right: local pose, then group, then node to world. Drawing
 * replays display lists, while a colour change only stores the colour and marks the list dirty.
 * The result of draw3D steers drawTree, where zero cuts off the whole subtree.
 */
#include "model/entities/Global3DEntity.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QOpenGLContext>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {
struct MenuTableOfType {
    int type;
    int table;
};

// Several types may share a menu: ArIBEAM, ArUNIVERSAL_BEAM and ArUNIVERSAL_COLUMN all give 9. The
// first matching row wins, and a type without a row ends in -1.
const MenuTableOfType menuTables[] = {
    { ArPLANE, 1 },
    { ArPIPE, 2 },
    { ArCONE, 3 },
    { ArSPHERE, 4 },
    { ArPOINT, 5 },
    { ArFLANGE, 6 },
    { ArBEND, 7 },
    { ArDISHED_END, 8 },
    { ArIBEAM, 9 },
    { ArUNIVERSAL_BEAM, 9 },
    { ArUNIVERSAL_COLUMN, 9 },
    { ArCBEAM, 10 },
    { ArCHANNEL, 10 },
    { ArLBEAM, 11 },
    { ArANGLE, 11 },
    { ArTBEAM, 12 },
    { ArSQUARE_SECTION, 13 },
    { ArUSER_DEFINED_PROFILE, 14 },
    { ArMESH, 15 },
    { ArDMESH, 15 },
    { ArUNKNOWN, 16 },
    { ArROUND_SECTION, 17 },
};

// (x, y, z, 1) times the row-major m, divided by the fourth component.
Vector3d applyRowMatrix(const double* m, const Vector3d& p)
{
    // With an identity matrix whose m[12] is 10, the point (1, 2, 3) becomes (11, 2, 3). The
    // fourth component must not be zero; it is 1 when the last column is 0, 0, 0, 1.
    double q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
    return Vector3d(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
}

bool isIdentity(const double* m)
{
    // Indices 0, 5, 10 and 15 are the diagonal. The comparison is exact, so a matrix that differs
    // from identity by rounding alone counts as a real transform.
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0 : 0.0))
            return false;
    return true;
}
} // namespace

Global3DEntity::Global3DEntity(RotVkNode* /*host*/) { entityKind = EntityKindGeometric; }

Global3DEntity::Global3DEntity(RotVkNode* host, ThreeDEntity* parent)
{
    entityKind = EntityKindGeometric;
    // Only the two pointers are stored; the constructor does not enter the object in the parent's
    // child list.
    hostNode = host;
    treeObjectParent = parent;
}

Global3DEntity::~Global3DEntity()
{
    // The loop relies on each deleted child unlinking itself from this list, which moves head on
    // to the next one.
    while (children.head)
        delete children.head->item;
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->forgetObjectInfoRows(this);
    // The lists the object compiled go with it. A negative drawn list is
    // "not compiled yet", not a name.
    threeDrawClass_c* view = getParentNodeView();
    // Both fields may hold the same list name, and the comparison keeps it from being released
    // twice.
    if (drawnDisplayList > 0 && drawnDisplayList != displayListId)
        releaseDisplayList(view, drawnDisplayList);
    releaseDisplayList(view, displayListId);
}

int Global3DEntity::getPopUpMenuCode()
{
    for (const MenuTableOfType& m : menuTables)
        if (m.type == objectType)
            return m.table;
    std::cout << " Global3DEntity::getPopUpMenuCode ==> !!!!UNEXPECTED ENTRY INTO THIS FUNCTION!!!!!!!" << std::endl;
    return -1;
}

void Global3DEntity::setPopUpMenuFlags(MenuState& state)
{
    state[MenuClonePlane] = 1;
    if (objectType != ArPLANE)
        return;
    // A ground plane can be attached to but not relocated or detached; for other planes it is the
    // reverse.
    if (isGroundPlane()) {
        state[MenuAttachActivePlan] = 1;
    } else {
        state[MenuRelocatePlan] = 1;
        state[MenuDetachPlan] = 1;
    }
    RotVkNode* node = hostNode;
    // A host at level 2 is replaced by its parent, so the name is tested one level up.
    if (node && node->getLevel() == 2)
        node = node->getParentNode();
    // Planes of the Survey viewpoint cannot be cloned.
    if (node && node->getNameString() == "Survey")
        state[MenuClonePlane] = 0;
}

ThreeDEntity* Global3DEntity::finishClone(
    Global3DEntity* copy, RotVkNode* node, ThreeDEntity* parent, int copyChildren)
{
    if (const char* own = getName())
        copy->setName(own);
    // The flag travels with the colour, so the copy of an entity that has been drawn does not go
    // through the first colour step of draw3D again.
    std::copy(std::begin(colour), std::end(colour), std::begin(copy->colour));
    copy->colourIndex = colourIndex;
    copy->colourInitialised = colourInitialised;
    if (hasLocalTransform)
        copy->setLocalTransform(localMatrix());
    copy->visible = visible;
    copy->setParent(parent);
    if (copyChildren)
        cloneChildrenInto(copy, node);
    else
        copyUnreadInto(*copy);
    return copy;
}

int Global3DEntity::draw3D()
{
    if (!isVisible() || erased == 1)
        return 0;
    if (!passesViewFilter(viewMask))
        return 0;
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = view ? sceneViewHooks(view) : nullptr;
    if (hooks) {
        if (hooks->isHighlightPass() && !hiLiteFlag)
            return 1; // skipped, but its children are still visited
        // The flag is dropped before the colour is set further down, so the entity already appears
        // in its normal colour in this pass.
        if (hooks->isClearHighlightPass() && hiLiteFlag)
            hiLiteFlag = 0;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // Read once, so that the push here and the pop at the end stay paired whatever happens to the
    // flag in between.
    const bool pushed = hasLocalTransform != 0;
    if (pushed) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixd(localMatrix());
    }
    if (hooks) {
        Vector3d own;
        const bool ownColour = getOwnColour(own);
        if (!colourInitialised) {
            if (ownColour) {
                colour[0] = float(own.x);
                colour[1] = float(own.y);
                colour[2] = float(own.z);
            }
            colourInitialised = 1;
        }
        hooks->setEntityDrawColour(hiLiteFlag != 0, colour, ownColour, colourIndex);
    }
    // Zero is distinct from the -1 of a list not yet compiled, and only zero leads to hiding.
    // Visibility was tested above, so this call still runs on and returns 1.
    if (drawnDisplayList == 0 && listItem && misplaced)
        hideObject();
    // The list starts with lighting off and is lit only if it switches lighting on itself.
    glDisable(GL_LIGHTING);
    // A list that was never compiled (-1) is not called.
    if (drawnDisplayList > 0)
        glCallList(GLuint(drawnDisplayList));
    glDisable(GL_COLOR_MATERIAL);
    if (pushed)
        glPopMatrix();
    return 1;
}

void Global3DEntity::drawInLocalFrame(const std::function<void()>& draw)
{
    if (!hasLocalTransform) {
        draw();
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(localMatrix());
    // The callback must leave GL_MODELVIEW current and its stack balanced, since the pop below
    // acts on the matrix mode then in force.
    draw();
    glPopMatrix();
}

void Global3DEntity::drawDisplayList(int /*mode*/)
{
    // A list that was never compiled (-1) is not called.
    if (drawnDisplayList > 0)
        drawInLocalFrame([this] { glCallList(GLuint(drawnDisplayList)); });
}

void Global3DEntity::callDisplayList()
{
    // Calls the object's own list without the local transform; a caller that needs the pose has to
    // set it first, for example through drawInLocalFrame.
    if (displayListId > 0)
        glCallList(GLuint(displayListId));
}

void Global3DEntity::drawTree()
{
    if (!draw3D())
        return;
    // draw3D has popped its matrix by now, so a child's local transform is not stacked on that of
    // its parent.
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        n->item->drawTree();
}

int Global3DEntity::collectSelectable(int type, ThreeDEntity** array, int& count)
{
    // Type 0 matches every type.
    if ((type != 0 && type != objectType) || !isVisible() || !isEnabled())
        return 0;
    // Without an array the call only answers 1 and leaves count alone. With one, it writes at
    // count and advances it, so the caller must provide enough room.
    if (array)
        array[count++] = this;
    return 1;
}

void Global3DEntity::reparent(RotVkNode* node, ThreeDEntity* /*parent*/, int /*flag*/)
{
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    RotVkNode* world = (view && hooks) ? hooks->getBaseNode() : nullptr;
    RotVkNode* clipboard = world ? world->getChildNode(1) : nullptr;
    if (!clipboard || clipboard->getNameString() != "Clipboard")
        clipboard = nullptr;
    if (clipboard && node == clipboard)
        return;
    if (clipboard && hostNode == clipboard)
        std::cout << "reconnecting" << std::endl;
}

int Global3DEntity::setHostNode(RotVkNode* node)
{
    const int made = idItemCommon(node);
    if (made == 1) {
        if (isGroundPlane())
            refreshIcon(isVisible() ? 1 : 0, 1);
        updateConnectionStatus();
    }
    return made;
}

int Global3DEntity::checkEntity(RotVkNode* /*node*/)
{
    const char* name = getName();
    // Streaming a null char pointer is undefined, hence the replacement for an unnamed entity.
    logStream() << "Checking entity " << (name ? name : "") << std::endl;
    return 0;
}

void Global3DEntity::setName(const char* text)
{
    // Null removes the name, after which getName returns null; an empty text is kept as a name.
    if (text)
        entityName = text;
    else
        entityName.reset();
    if (listItem)
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->setItemText(listItem, 0, text ? text : "");
}

// The pointer refers to the stored text and is good only until the name next changes.
const char* Global3DEntity::getName() const { return entityName ? entityName->c_str() : nullptr; }

int Global3DEntity::applyVisibilityByType(const int* flagsByType)
{
    // A missing table or a negative type hides the object. The upper end is not tested, so the
    // table must reach up to objectType.
    if (flagsByType && objectType >= 0 && flagsByType[objectType])
        showObject();
    else
        hideObject();
    return 0;
}

void Global3DEntity::setColourTree(const Vector3d& c) { applyColourToSubTree(c); }

int Global3DEntity::applyColour(const Vector3d& c)
{
    setColour(c);
    return 0;
}

void Global3DEntity::setColour(const Vector3d& c)
{
    storeColour(c);
    // Surfaces are compiled in their colour.
    displayListDirty = 1;
}

int Global3DEntity::hasOwnColour() const
{
    // Mid grey stands for "no colour of its own": (0.5, 0.5, 0.5) gives 0 and (0.5, 0.5, 0.6)
    // gives 1. The exact comparison works because 0.5 has an exact float value. Setting precisely
    // this grey therefore brings back the kind colour in drawnColour.
    return (colour[0] != 0.5f || colour[1] != 0.5f || colour[2] != 0.5f) ? 1 : 0;
}

bool Global3DEntity::getOwnColour(Vector3d& c) const
{
    if (!hasOwnColour())
        return false;
    c = Vector3d(colour[0], colour[1], colour[2]);
    return true;
}

Vector3d Global3DEntity::drawnColour() const
{
    Vector3d own;
    return getOwnColour(own) ? own : kindColour();
}

void Global3DEntity::resetColourTree() { resetColourOfSubTree(); }

void Global3DEntity::setHiLite(bool on) { setHiLiteOfSubTree(on); }

int Global3DEntity::setHiLiteFlag(bool on)
{
    hiLiteFlag = on ? 1 : 0;
    return 0;
}

int Global3DEntity::getBoundingBox(Vector3d& upper, Vector3d& lower, int /*mode*/)
{
    setEmptyBox(upper, lower);
    return 1;
}

int Global3DEntity::getTransform(double* out, int mode)
{
    matIdentity(4, 4, out);
    ThreeDEntity* up = treeObjectParent;
    // Climbs past geometric parents to the first ancestor of another kind; only a group can supply
    // a transform. The entity's own local transform is not part of the result.
    while (up && up->getEntityKind() == EntityKindGeometric)
        up = up->getParent();
    if (!up)
        return 0;
    if (up->getEntityKind() == EntityKindGroup && up->getTransform(out, mode))
        return 1;
    // The group may have written to the matrix before answering no, so it is made identity again.
    // Callers may use it even when the result is 0.
    matIdentity(4, 4, out);
    return 0;
}

void Global3DEntity::initialiseProperties()
{
    ThreeDEntity::initialiseProperties();
    // Runs up the chain of parents, each one passing the call on after its own part.
    if (treeObjectParent)
        treeObjectParent->initialiseProperties();
}

Vector3d Global3DEntity::nearestPointOnAxis(const Vector3d& /*point*/, int& found)
{
    // There is no axis at this level; the returned point means nothing while found is 0.
    found = 0;
    return Vector3d();
}

void Global3DEntity::getEndFlags(bool& first, bool& second)
{
    first = true;
    second = true;
}

Vector3d Global3DEntity::toGroupFrame(const Vector3d& point, int mode)
{
    double group[16];
    if (!getTransform(group, mode))
        return point;
    // The row-vector transform maps the group frame out; its inverse maps
    // into it.
    double inverse[16];
    // A matrix that cannot be inverted leaves the point unchanged, just like a missing group. For
    // a group shifted by 10 along x, (12, 0, 0) becomes (2, 0, 0), and fromGroupFrame leads back.
    if (!minv(4, group, inverse))
        return point;
    return applyRowMatrix(inverse, point);
}

Vector3d Global3DEntity::fromGroupFrame(const Vector3d& point, int mode)
{
    double group[16];
    if (!getTransform(group, mode))
        return point;
    return applyRowMatrix(group, point);
}

bool Global3DEntity::getFrameInNode(double* out)
{
    double group[16];
    // The result can be ignored, because the matrix is identity when no group is found.
    getTransform(group, 0);
    if (hasLocalTransform)
        matMul(4, 4, 4, localMatrix(), group, out);
    else
        matCopy(16, group, out);
    // The frame is written in either case; the answer only tells whether it changes anything.
    return !isIdentity(out);
}

void Global3DEntity::getFrameInWorld(double* out)
{
    double frame[16];
    getFrameInNode(frame);
    // Without a host node, the frame in the node is taken as the frame in the world.
    if (!hostNode) {
        matCopy(16, frame, out);
        return;
    }
    double toWorld[16];
    hostNode->getTransfToLevel(toWorld, 0, false);
    matMul(4, 4, 4, frame, toWorld, out);
}

int Global3DEntity::listNameForCompile()
{
    if (displayListId <= 0)
        displayListId = newDisplayListId();
    // glGenLists needs a current context, so it is only a fallback. The result can still be zero
    // or less, and callers must test it before compiling.
    if (displayListId <= 0 && QOpenGLContext::currentContext())
        displayListId = int(glGenLists(1));
    return displayListId;
}

void Global3DEntity::boxInMode(
    const Vector3d& objectLower, const Vector3d& objectUpper, int mode, Vector3d& upper, Vector3d& lower)
{
    setEmptyBox(upper, lower);
    double frame[16];
    if (mode == 1)
        getFrameInWorld(frame);
    // The three bits choose the side per axis: corner 5 takes upper x, lower y and upper z. Under
    // a rotation any corner can become the extreme one, so all eight are moved.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3d p((corner & 1) ? objectUpper.x : objectLower.x, (corner & 2) ? objectUpper.y : objectLower.y,
            (corner & 4) ? objectUpper.z : objectLower.z);
        widenBox(upper, lower, mode == 1 ? applyRowMatrix(frame, p) : p);
    }
}

void Global3DEntity::axialBoxInMode(
    const Vector3d& a, const Vector3d& b, double ra, double rb, int mode, Vector3d& upper, Vector3d& lower)
{
    setEmptyBox(upper, lower);
    Vector3d ends[2] = { a, b };
    if (mode == 1) {
        // Poses and group frames are rigid: the ends move, the radii stay.
        double frame[16];
        getFrameInWorld(frame);
        ends[0] = applyRowMatrix(frame, a);
        ends[1] = applyRowMatrix(frame, b);
    }
    // A disc of radius r square to the unit axis d reaches r * sqrt(1 - d_k^2)
    // along axis k.
    const Vector3d d = unit(ends[1] - ends[0]);
    // Rounding can push a unit component slightly above 1, and the max keeps the root from turning
    // into NaN. An axis along z has reach (1, 1, 0).
    const double reach[3] = { std::sqrt(std::max(0.0, 1.0 - d.x * d.x)), std::sqrt(std::max(0.0, 1.0 - d.y * d.y)),
        std::sqrt(std::max(0.0, 1.0 - d.z * d.z)) };
    const double radii[2] = { std::fabs(ra), std::fabs(rb) };
    for (int e = 0; e < 2; ++e) {
        // With radius 2 on both ends and the axis from (0, 0, 0) to (0, 0, 5), the box runs from
        // (-2, -2, 0) to (2, 2, 5). Adding and subtracting the span is enough, as widenBox treats
        // each axis on its own.
        const Vector3d span(radii[e] * reach[0], radii[e] * reach[1], radii[e] * reach[2]);
        widenBox(upper, lower, ends[e] + span);
        widenBox(upper, lower, ends[e] - span);
    }
}

void boundingBoxOfTwo(Vector3f& a, Vector3f& b)
{
    // Afterwards a holds the larger and b the smaller value on each axis: (1, 5, 2) and (3, 4, 2)
    // become (3, 5, 2) and (1, 4, 2).
    if (a.x < b.x)
        std::swap(a.x, b.x);
    if (a.y < b.y)
        std::swap(a.y, b.y);
    if (a.z < b.z)
        std::swap(a.z, b.z);
}

void setEmptyBox(Vector3d& upper, Vector3d& lower)
{
    // The box starts inside out, so the first point given to widenBox becomes both corners. This
    // presumes coordinates within 1e10 of zero.
    lower = Vector3d(1e10, 1e10, 1e10);
    upper = Vector3d(-1e10, -1e10, -1e10);
}

void widenBox(Vector3d& upper, Vector3d& lower, const Vector3d& p)
{
    lower = Vector3d(std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z));
    upper = Vector3d(std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z));
}

Vector3d Global3DEntity::placedPoint(const Vector3d& p) const
{
    if (!hasLocalTransform)
        return p;
    // Row vector times matrix: the translation is the last row.
    const double* m = localMatrix();
    // Unlike applyRowMatrix this does not divide by a fourth component, so the local matrix must
    // have 0, 0, 0, 1 as its last column. Group and node frames are not applied.
    return Vector3d(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
