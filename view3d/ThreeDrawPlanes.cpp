// The interactive operations of the view on fitted planes: intersections,
// vertex edits, polygon outlines and holes, and the ground plane. They guide
// the user through the picks, check them and highlight the planes; the
// ground plane is the one they remember.
#include "view3d/ThreeDrawClass.h"

#include "view3d/OglClassP.h"

#include "model/entities/ArObjectType.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "view3d/PointLoop.h"

#include <QApplication>

#include <memory>

namespace {

// Runs the interactive commands on fitted planes: ask for planes one pick at a time, turn down
// unsuitable picks, highlight the accepted ones and report on the status line. Most commands first
// search the tree under baseNode for a pickable plane, and hold an input object in a local while
// the picks run. No plane geometry is changed here; what changes is highlighting, the display and
// groundPlaneSerial. That serial is set by the ground plane command and read back by the outline
// commands, which refuse the plane it names. A result of 1 means the picks were completed, 0 that
// the command ended without effect.
int planesMessage(const char* text, int kind)
{
    // The handler is looked up at each call and may be unset; the text is then dropped and the
    // answer is 0. The commands here ignore the answer, so they run the same way without a
    // handler.
    threeDrawClass_c::MessageFunction function = threeDrawClass_c::getThreeDrawMessageFunction();
    return function ? function(text, kind) : 0;
}

// Depth-first search that stops at the first hit. An erased entity is not asked for itself, but
// its children are still searched.
bool treeHasPickablePlane(ThreeDEntity* entity)
{
    // One slot is enough, because the question is whether there is a plane, not how many.
    ThreeDEntity* slot[1] = { nullptr };
    int count = 0;
    if (!entity->isErased() && entity->collectSelectable(ArPLANE, slot, count) && count == 1)
        return true;
    for (ListNode<ThreeDEntity>* n = entity->getChildList().head; n; n = n->next)
        if (treeHasPickablePlane(n->item))
            return true;
    return false;
}

// Checks the node's own objects before descending into child nodes. A null node counts as having
// no plane, so callers can pass baseNode without testing it.
bool nodeHasPickablePlane(RotVkNode* node)
{
    if (!node)
        return false;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (treeHasPickablePlane(n->item))
            return true;
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (nodeHasPickablePlane(node->getChildNode(i)))
            return true;
    return false;
}

// Tests the entity before its children and returns the first match. Erased state is not looked at,
// so this can find a plane that treeHasPickablePlane passes over.
ThreeDEntity* findBySerial(ThreeDEntity* entity, unsigned long long serial)
{
    if (entity->getSerial() == serial)
        return entity;
    for (ListNode<ThreeDEntity>* n = entity->getChildList().head; n; n = n->next)
        if (ThreeDEntity* found = findBySerial(n->item, serial))
            return found;
    return nullptr;
}

// Same walk as nodeHasPickablePlane, but returning the entity. Null means the serial is nowhere
// below this node, which getGroundPlane passes on as "no ground plane".
ThreeDEntity* findInNodeBySerial(RotVkNode* node, unsigned long long serial)
{
    if (!node)
        return nullptr;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (ThreeDEntity* found = findBySerial(n->item, serial))
            return found;
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (ThreeDEntity* found = findInNodeBySerial(node->getChildNode(i), serial))
            return found;
    return nullptr;
}

// Sets the flag before drawing, so that the front buffer pass can already see it. The flag stays
// set on return; nothing here takes it back.
void highlightPlane(threeDrawClass_c& view, ThreeDEntity* plane)
{
    plane->setHiLiteFlag(true);
    view.drawFrontBuffer();
}

// The caller must keep the result in a local for as long as it picks. Ownership by unique_ptr ends
// the hold on every return path, early cancels included.
std::unique_ptr<ModalEventObject> holdPlaneInput(threeDrawClass_c& view)
{
    return std::make_unique<ModalEventObject>(qApp, view.getWidget());
}

} // namespace

ThreeDEntity* threeDrawClass_c::getGroundPlane()
{
    // Kept by serial number: a plane deleted meanwhile is simply not found.
    return groundPlaneSerial ? findInNodeBySerial(baseNode, groundPlaneSerial) : nullptr;
}

// Serial 0 stands for no ground plane, so passing null clears the choice and getGroundPlane then
// skips the search.
void threeDrawClass_c::setGroundPlane(ThreeDEntity* plane) { groundPlaneSerial = plane ? plane->getSerial() : 0; }

// Called before the first pick. On false the user has been told and the status line already shows
// cancelMessage, so the caller just returns 0.
bool threeDrawClass_c::planesCanBePicked(const char* cancelMessage)
{
    if (nodeHasPickablePlane(baseNode))
        return true;
    // Said once: a pick would ask for a plane for ever, and a repeated
    // command would start again.
    planesMessage("No plane of this model can be picked: fitted planes are kept as placeholders, which are not "
                  "drawn.",
        MessageError);
    showStatusMessage(cancelMessage);
    modalStopPressed = true;
    return false;
}

int threeDrawClass_c::intersectTwoPlanes()
{
    refreshAfterOperation();
    auto filter = holdPlaneInput(*this);
    showStatusMessage("Select the plane whose vertices will change.");
    if (!planesCanBePicked("Plane intersection cancelled."))
        return 0;
    ThreeDEntity* first = pickObjectOfType(ArPLANE, nullptr);
    if (!first) {
        showStatusMessage("Plane intersection cancelled.");
        return 0;
    }
    highlightPlane(*this, first);
    showStatusMessage("Select the reference plane that the first one will intersect with.");
    ThreeDEntity* reference = pickObjectOfType(ArPLANE, nullptr);
    // first is not null here, so a cancelled pick, which gives null, leaves the loop and is
    // handled below.
    while (reference == first) {
        planesMessage("Cannot intersect a plane with itself!\nSelect a different reference plane or hit Esc key to "
                      "cancel.",
            MessageError);
        reference = pickObjectOfType(ArPLANE, nullptr);
    }
    // The first plane is already highlighted at this point, so this cancel refreshes the view,
    // unlike one at the first pick.
    if (!reference) {
        showStatusMessage("No reference plane selected! Plane intersection cancelled.");
        refreshAfterOperation();
        return 0;
    }
    highlightPlane(*this, reference);
    redrawHiLite();
    showStatusMessage("Planes picked: placeholder planes keep no vertices, so nothing was changed.");
    return 1;
}

// Picks three different planes. The caller shows the prompt for the first pick and highlights the
// last plane, since only the first two are highlighted here. *third is written only when 1 is
// returned. refreshOnCancel matters from the second pick on; a cancel at the first has highlighted
// nothing.
int threeDrawClass_c::pickThreePlanes(bool refreshOnCancel, ThreeDEntity** third)
{
    const char* const again = "Can't intersect plane with itself.\nSelect different plane or press Escape to quit";
    const char* const cancelled = "Plane intersection cancelled.";
    auto cancel = [this, refreshOnCancel, cancelled] {
        showStatusMessage(cancelled);
        if (refreshOnCancel)
            refreshAfterOperation();
        return 0;
    };
    ThreeDEntity* first = pickObjectOfType(ArPLANE, nullptr);
    if (!first) {
        showStatusMessage(cancelled);
        return 0;
    }
    highlightPlane(*this, first);
    showStatusMessage("Select second plane.");
    ThreeDEntity* second = pickObjectOfType(ArPLANE, nullptr);
    while (second && second == first) {
        planesMessage(again, MessageError);
        second = pickObjectOfType(ArPLANE, nullptr);
    }
    if (!second)
        return cancel();
    highlightPlane(*this, second);
    showStatusMessage("Select third plane.");
    ThreeDEntity* last = pickObjectOfType(ArPLANE, nullptr);
    // The last plane must differ from both earlier ones. With picks A, A, B, A, C the second A and
    // the third A are refused, B becomes the second plane and C is returned through third.
    while (last && (last == first || last == second)) {
        planesMessage(again, MessageError);
        last = pickObjectOfType(ArPLANE, nullptr);
    }
    if (!last)
        return cancel();
    *third = last;
    return 1;
}

int threeDrawClass_c::intersectThreePlanes(int /*kind*/)
{
    refreshAfterOperation();
    auto filter = holdPlaneInput(*this);
    showStatusMessage("Select first plane.");
    if (!planesCanBePicked("Plane intersection cancelled."))
        return 0;
    ThreeDEntity* third = nullptr;
    if (!pickThreePlanes(true, &third))
        return 0;
    third->setHiLiteFlag(true);
    drawHiLite();
    showStatusMessage("Planes picked: placeholder planes keep no vertices, so nothing was changed.");
    return 1;
}

// The plane asked for as ground is simply the first of the three picks; the remembered ground
// plane is neither read nor changed.
int threeDrawClass_c::intersectPlanesWithGround()
{
    showStatusMessage("Select Ground plane.");
    refreshAfterOperation();
    auto filter = holdPlaneInput(*this);
    if (!planesCanBePicked("Plane intersection cancelled."))
        return 0;
    ThreeDEntity* third = nullptr;
    if (!pickThreePlanes(false, &third))
        return 0;
    highlightPlane(*this, third);
    showStatusMessage("Planes picked: no point was made at their intersection; the model is unchanged.");
    refreshAfterOperation();
    return 1;
}

// Shared body of redefinePlaneVertices and cutHoleInPlane; hole selects the wording alone, and the
// steps are the same for both.
int threeDrawClass_c::outlinePlane(bool hole)
{
    const char* const cancelled = hole ? "Hole cutting cancelled." : "Vertex change cancelled.";
    refreshAfterOperation();
    auto filter = holdPlaneInput(*this);
    showStatusMessage(hole ? "Select the plane that you wish to cut a hole out of."
                           : "Select the plane whose vertices you want to change.");
    if (!planesCanBePicked(cancelled))
        return 0;
    ThreeDEntity* plane = pickObjectOfType(ArPLANE, nullptr);
    if (!plane) {
        showStatusMessage(cancelled);
        return 0;
    }
    // Only the ground plane itself is kept out of these edits.
    if (plane == getGroundPlane()) {
        planesMessage("The plane selected is too close\nor equal to the ground floor!\n", MessageError);
        showStatusMessage(cancelled);
        return 0;
    }
    highlightPlane(*this, plane);
    showStatusMessage(hole ? "Select the vertices of the hole with LMB and finish with RMB."
                           : "Select the vertices with LMB and finish with RMB.");
    std::unique_ptr<PointLoop> loop = readLassoPolygon();
    refreshAfterOperation();
    // A missing loop, or one whose first is below 3, goes to the cancel path: 2 cancels, 3 is
    // accepted. The view was refreshed beforehand, so both outcomes start from the same display.
    if (loop && loop->first >= 3) {
        redraw();
        repaintBubbleWindows();
        loop->clear();
        loop.reset();
        showStatusMessage("Plane picked: placeholder planes keep no vertices, so nothing was changed.");
        return 1;
    }
    showStatusMessage(cancelled);
    clearLassoVertices();
    redraw();
    repaintBubbleWindows();
    return 0;
}

int threeDrawClass_c::redefinePlaneVertices() { return outlinePlane(false); }

int threeDrawClass_c::cutHoleInPlane() { return outlinePlane(true); }

// Common start of the move, add and delete commands. filterFirst decides whether input is held
// before or after the refresh; either way it is held before the prompt and the pick. The hold ends
// when this returns, and the picked point is not passed on, so callers learn just whether a plane
// was picked.
int threeDrawClass_c::pickPlaneVertex(const char* text, const char* cancelled, bool filterFirst)
{
    std::unique_ptr<ModalEventObject> filter;
    if (filterFirst)
        filter = holdPlaneInput(*this);
    refreshAfterOperation();
    if (!filter)
        filter = holdPlaneInput(*this);
    showStatusMessage(text);
    if (!planesCanBePicked(cancelled))
        return 0;
    Vector3d point;
    ThreeDEntity* plane = pickObjectOfType(ArPLANE, &point);
    if (!plane) {
        showStatusMessage(cancelled);
        return 0;
    }
    highlightPlane(*this, plane);
    return 1;
}

int threeDrawClass_c::moveVertex()
{
    if (!pickPlaneVertex("Select the vertex that you want to change.", "Vertex change cancelled.", true))
        return 0;
    showStatusMessage("Plane picked: placeholder planes keep no vertices, so nothing was changed.");
    return 1;
}

int threeDrawClass_c::addVertex()
{
    if (!pickPlaneVertex("Select the plane near the edge you want to complete.", "Vertex add cancelled.", false))
        return 0;
    showStatusMessage("Plane picked: placeholder planes keep no vertices, so nothing was changed.");
    return 1;
}

int threeDrawClass_c::deleteVertex()
{
    if (!pickPlaneVertex("Select the vertex that you want to delete.", "Vertex removing cancelled.", false))
        return 0;
    // Refreshes after the successful pick, because the command ends as cancelled and returns 0
    // even then.
    refreshAfterOperation();
    // A placeholder plane keeps no vertices to remove.
    showStatusMessage("Vertex removing cancelled.");
    return 0;
}

int threeDrawClass_c::projectVertex()
{
    auto filter = holdPlaneInput(*this);
    showStatusMessage("Select the vertex that you want to project.");
    if (!planesCanBePicked("Vertex projection cancelled."))
        return 0;
    Vector3d point;
    ThreeDEntity* first = pickObjectOfType(ArPLANE, &point);
    if (!first) {
        showStatusMessage("Vertex projection cancelled.");
        return 0;
    }
    highlightPlane(*this, first);
    showStatusMessage("Select the plane on which you want to project the vertex.");
    ThreeDEntity* target = pickObjectOfType(ArPLANE, nullptr);
    // Asks again while the target is the plane picked first; null from a cancelled pick ends the
    // loop.
    while (target && target == first) {
        planesMessage("Can't project vertex on itself.\nSelect different plane or press Escape to quit", MessageError);
        target = pickObjectOfType(ArPLANE, nullptr);
    }
    if (!target) {
        showStatusMessage("Vertex projection cancelled.");
        return 0;
    }
    highlightPlane(*this, target);
    showStatusMessage("Plane picked: placeholder planes keep no vertices, so nothing was changed.");
    return 1;
}

// Three outcomes. A picked plane becomes the ground plane and gives 1. Without a pick, an existing
// ground plane is removed, also giving 1. With neither, the command is cancelled and gives 0.
int threeDrawClass_c::defineGroundPlane()
{
    showStatusMessage("Select the plane you wish to use as the ground plane.");
    auto filter = holdPlaneInput(*this);
    // planesCanBePicked is not used here, as it would end the command when nothing can be picked,
    // and a remembered ground plane could then not be removed.
    ThreeDEntity* plane = nodeHasPickablePlane(baseNode) ? pickObjectOfType(ArPLANE, nullptr) : nullptr;
    if (plane) {
        setGroundPlane(plane);
        redraw();
        repaintBubbleWindows();
        showStatusMessage("Done.");
        return 1;
    }
    if (!getGroundPlane()) {
        if (!nodeHasPickablePlane(baseNode))
            planesMessage("No plane of this model can be picked: fitted planes are kept as placeholders, which are "
                          "not drawn.",
                MessageError);
        // A serial may still be stored although its plane is no longer found; clearing it here
        // drops that leftover.
        setGroundPlane(nullptr);
        showStatusMessage("Ground plane definition cancelled.");
        return 0;
    }
    // The plane stays in the model; it is no longer the ground plane.
    setGroundPlane(nullptr);
    showStatusMessage("Ground plane removed.");
    redraw();
    repaintBubbleWindows();
    return 1;
}
