// The drop rules between the Modelling Control's layers and the copy or
// move of a dropped object.

#include "model/entities/CopyNotes.h"
#include "model/entities/MeshObject.h"
#include "model/scenetree/ModellingControlHooks.h"

#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/Messages.h"

#include <QApplication>

#include <algorithm>
#include <iostream>

// The refusal codes that firewallDropsModCntrl sets, with the message the user sees. A new code
// there needs a row here, and the array size has to grow with it.
const ModCntrlStatusRow modCntrlStatusTable[12] = {
    { 0, "Modelling control status OK." },
    { 28, "Only clouds may be added to the Cloud Basket!" },
    { 30, "Cannot add an entity onto itself!" },
    { 31, "Cannot drag/drop between different models!" },
    { 32, "Cannot drop a cloud onto a cloud!" },
    { 33, "Cannot drop a cloud onto an entity that has already been fitted!" },
    { 34, "Cannot drop a cloud onto a composite!" },
    { 35, "Cannot drop a cloud onto a flow!" },
    { 36, "Illegal drag/drop action!" },
    { 37, "Cannot drop an object or group onto an image" },
    { 38, "Cannot drop an object or group onto viewpoint" },
    { 39, "Cannot move the active group" },
};

const char* modCntrlStatusText(int code)
{
    for (const ModCntrlStatusRow& row : modCntrlStatusTable)
        if (row.code == code)
            return row.text;
    // A code without a row, 29 for example, gets the text of the first row, so the row for 0 has
    // to stay at the top.
    return modCntrlStatusTable[0].text;
}

namespace {
// Whether inner is outer or lies in outer's sub-tree.
bool liesWithin(const ThreeDEntity* inner, const ThreeDEntity* outer)
{
    // Climbs from inner through its parents. The walk starts at inner itself, so an entity lies
    // within itself; a null inner or outer gives false.
    for (const ThreeDEntity* e = inner; e; e = e->getParent())
        if (e == outer)
            return true;
    return false;
}

// The view's active group: its first current standard group.
ThreeDEntity* activeGroupOf(RotVkNode* node)
{
    SceneViewHooks* hooks = sceneViewHooks(node->getView());
    if (!node || !node->getView() || !hooks)
        return nullptr;
    // The kinds are tried in rising order and the first one with a group wins, even if later kinds
    // have one too.
    for (int kind = 0; kind <= 4; ++kind)
        if (ThreeDEntity* group = hooks->getStandard(kind))
            return group;
    return nullptr;
}

bool allowedTarget(std::initializer_list<int> allowed, int t)
{
    return std::find(allowed.begin(), allowed.end(), t) != allowed.end();
}

// The rows of the drop table: 0 no rule (refused silently), 1 dished ends and
// flanges, 2 axial parts, 3 the rest that only go into composites.
int dropRow(int s, bool geometric)
{
    switch (s) {
    case ArDISHED_END:
    case ArFLANGE:
        return 1;
    case ArCONE:
    case ArBEND:
    case ArPIPE:
    case ArROUND_SECTION:
        return 2;
    case 4:
    case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 20: case 21: case 24: case 25:
    case 31: case 32: case 33: case 34:
        return 3;
    // For these types the entity kind decides: a geometric one falls under row 3, any other has no
    // rule and is refused.
    case 1:
    case 8:
    case 27:
        return geometric ? 3 : 0;
    default:
        return 0;
    }
}

// Puts entity into the list it belongs to under targetNode and target (null:
// the node's top level), when its own reparent left it where it was.
void relink(ThreeDEntity* entity, RotVkNode* targetNode, ThreeDEntity* target)
{
    // The list the entity should end up in. If it is there already, nothing is touched, so calling
    // this after a reparent that did the whole job is harmless.
    List<ThreeDEntity>& to = target ? target->getChildList() : targetNode->getObjectList();
    if (to.getNodeOf(entity))
        return;
    // The old list is found through the old parent, or through the host node for a top-level
    // object. That is why the parent is changed last: set earlier, it would lead to the wrong list
    // and leave the entity in two.
    if (ThreeDEntity* parent = entity->getParent())
        parent->getChildList().removeItem(entity);
    else if (RotVkNode* host = entity->getHostNode())
        host->getObjectList().removeItem(entity);
    to.addTail(entity);
    entity->setParent(target);
}

} // namespace

// Decides whether a drop may happen and leaves code alone unless a rule with a message refuses it.
// Source must not be null; a null target means the top level of targetNode. The checks run from
// general to specific and the first refusal wins.
bool firewallDropsModCntrl(int& code, ThreeDEntity* source, ThreeDEntity* target, RotVkNode* sourceNode,
    RotVkNode* targetNode, int kind, int move)
{
    if (move) {
        ThreeDEntity* active = activeGroupOf(sourceNode);
        // Refuses moving the active group or anything that contains it. An object inside the
        // active group may still be moved, and copies are not held back by this rule.
        if (active && liesWithin(active, source)) {
            code = 39;
            return false;
        }
    }
    if (modellingControlDebug)
        writeTrace("firewallDropsModCntrl", "");
    if (source == target) {
        code = 30;
        return false;
    }
    if (!sourceNode || !targetNode || sourceNode->getView() != targetNode->getView()) {
        code = 31;
        return false;
    }
    const int s = source->getObjectType();
    // -1 stands for the top level, so that the lists of allowed targets below can name it like a
    // type.
    const int t = target ? target->getObjectType() : -1;
    const bool sourceGeometric = source->getEntityKind() == EntityKindGeometric;
    const bool targetGeometric = target && target->getEntityKind() == EntityKindGeometric;

    switch (kind) {
    case 2:
        code = 37;
        return false;
    case 1:
        // Of the nodes of this kind only the world view's own node takes drops; it then goes on to
        // the type rules below.
        if (targetNode != targetNode->getWorldView()) {
            code = 38;
            return false;
        }
        break;
    case 5:
        // The cloud basket is settled here without the type table: a cloud may go anywhere in it
        // except onto another cloud, and anything else gets 28.
        if (s == ArCLOUD) {
            if (t == ArCLOUD) {
                code = 32;
                return false;
            }
            return true;
        }
        code = 28;
        return false;
    case 6:
        return false;
    case 0:
    case 3:
    case 4:
        break;
    default:
        return true;
    }

    // Clouds have their own rules and do not reach the table. With no target, t is -1 and none of
    // the refusals match, so a drop on the top level is allowed.
    if (s == ArCLOUD) {
        if (targetGeometric)
            code = 33;
        else if (t == ArCLOUD)
            code = 32;
        else if (t == ArCOMPOSITE_GROUP)
            code = 34;
        else if (t == ArPIPE_FLOW_GROUP)
            code = 35;
        else
            return true;
        return false;
    }

    bool allowed = false;
    // The row gives the targets the source may go to. A flange is row 1 and may go onto a pipe; a
    // pipe is row 2, whose targets lack ArPIPE, so a pipe dropped on a pipe is refused with 36.
    switch (dropRow(s, sourceGeometric)) {
    case 1:
        allowed = allowedTarget({ ArPIPE_FLOW_GROUP, ArCOMPOSITE_GROUP, ArPIPE, -1 }, t);
        break;
    case 2:
        allowed = allowedTarget({ ArPIPE_FLOW_GROUP, ArCOMPOSITE_GROUP, -1 }, t);
        break;
    case 3:
        // The sub-tree test keeps a group from being dropped into a composite of its own, which
        // would make it its own ancestor.
        allowed = t == -1 || (t == ArCOMPOSITE_GROUP && !liesWithin(target, source));
        break;
    default:
        if (modellingControlDebug)
            logStream() << (sourceGeometric ? "firewallDropsModCntrl ==> unknown srceEntityType (A) = "
                                            : "firewallDropsModCntrl ==> unknown srceEntityType (B) = ")
                        << s << std::endl;
        return false;
    }
    if (!allowed) {
        code = 36;
        return false;
    }
    return true;
}

bool copyEntityToModCntrl(RotVkNode* sourceNode, RotVkNode* targetNode, ThreeDEntity* source,
    ThreeDEntity* target, int move, int kind)
{
    if (modellingControlDebug)
        logStream() << "copyEntityToModCntrl ==> sourceList, targetList, sourceEntity, targetEntity = "
                    << static_cast<const void*>(sourceNode) << ", " << static_cast<const void*>(targetNode) << ", "
                    << static_cast<const void*>(source) << ", " << static_cast<const void*>(target) << std::endl;
    // Tested before the rules are asked, as they read the source without a test of their own.
    if (!sourceNode || !targetNode || !source) {
        logStream() << "copyEntityToModCntrl ==> NULL node or entity: srceNode, destNode, srceEntity = "
                    << static_cast<const void*>(sourceNode) << ", " << static_cast<const void*>(targetNode) << ", "
                    << static_cast<const void*>(source) << std::endl;
        return false;
    }
    int code = 0;
    const bool allowed = firewallDropsModCntrl(code, source, target, sourceNode, targetNode, kind, move);
    if (modellingControlDebug)
        writeTrace("copyEntityToModCntrl", "firewallDropsModCntrl status = " + std::to_string(allowed ? 1 : 0));
    if (!allowed) {
        // Dropping an object on itself, code 30, only beeps and brings up no message.
        if (code != 30)
            showMessage(modCntrlStatusText(code), MessageError);
        QApplication::beep();
        return false;
    }

    ThreeDEntity* moved = source;
    if (move) {
        // The list item is removed before the object changes place, while the object still belongs
        // to its old node.
        source->removeListItem();
        source->reparent(targetNode, target, 0);
        // Groups move their own way onto another group; onto a layer or a
        // collection they move whole, like every other object.
        if (source->getEntityKind() != EntityKindGroup || !target
            || target->getGroupKind() == GenericGroupObjectL::KindCollection)
            relink(source, targetNode, target);
    } else {
        // The copy goes to the target; the source stays as it was. What it
        // leaves out (a mesh, which is not copied) is said.
        CopyNotes notes;
        // From here on, moved is the copy, so the colour and visibility steps below leave the
        // source alone.
        moved = source->clone(targetNode, target, 1);
        if (!moved) {
            // A group whose copy the user did not name was not to be copied.
            if (dynamic_cast<MeshObject*>(source))
                CopyNotes::objectLeftOut(*source);
            return false;
        }
        List<ThreeDEntity>& to = target ? target->getChildList() : targetNode->getObjectList();
        moved->setParent(target);
        // The copy is added only if it is not in the list yet; a second entry would make it show
        // up twice.
        if (!to.getNodeOf(moved))
            to.addTail(moved);
        targetNode->adoptObjectTree(moved);
    }
    // Comes after relink, which uses the host node to find the old top-level list. The whole
    // sub-tree is visited because each object has its own host; a copy was dealt with by
    // adoptObjectTree.
    if (move)
        RotVkNode::traverseObjectTreeWithArg(moved, callSetHostNode, targetNode);

    // An object dropped onto another takes over its state: enabled or not, and, if enabled, shown
    // or hidden. Clouds and objects dropped on the top level keep their own.
    if (moved->getObjectType() != ArCLOUD && target) {
        if (target->isEnabled()) {
            moved->enableBranch();
            if (target->isVisible())
                moved->showBranch();
            else
                moved->hideBranch();
        } else {
            moved->disableBranch();
        }
        Vector3d colour;
        // The colour is passed on only if the target has one of its own; otherwise the dropped
        // tree keeps its colours.
        if (target->hasOwnColour() && target->getOwnColour(colour))
            moved->setColourTree(colour);
    }
    // Both ends are marked and redrawn, since a move changes the source node as well. The
    // comparison avoids doing it twice when the object stays within one node.
    targetNode->markModelModified();
    if (sourceNode != targetNode)
        sourceNode->markModelModified();
    targetNode->redrawView();
    if (sourceNode != targetNode)
        sourceNode->redrawView();
    return true;
}
