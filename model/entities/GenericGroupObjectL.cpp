/*
 * Implements a group in the model's entity tree, whose operations mostly run down the child list,
 * while transforms are gathered up the parent chain. The group's kind is not stored: getGroupKind
 * works it out on each call from the properties and, failing those, from the children. That answer
 * decides which drops reparent accepts, under which kind the view keeps the group as current, and
 * what the info page shows. Cloning asks the user for a name until no object in the model has it.
 */
#include "model/entities/GenericGroupObjectL.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityExportState.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/Messages.h"

#include <QApplication>

#include <GL/gl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <vector>

namespace {
void beep()
{
    // Only a GUI application has a bell to ring.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

// m = m x a, with the translation of a left out when withoutTranslation.
void appendTransform(double* m, const double* a, bool withoutTranslation)
{
    // Works on a copy, so clearing the translation leaves the caller's matrix as it was.
    double t[16];
    matCopy(16, a, t);
    // Elements 12 to 14 hold the translation, the same layout glMultMatrixd reads in drawTree.
    if (withoutTranslation)
        t[12] = t[13] = t[14] = 0.0;
    // The product needs its own buffer, because m is still being read while the result is written.
    double product[16];
    matMul(4, 4, 4, m, t, product);
    matCopy(16, product, m);
}
} // namespace

GenericGroupObjectL::GenericGroupObjectL(RotVkNode* host, ThreeDEntity* parent, int flags)
    : groupFlags(flags)
{
    // Only the links upwards are set here; the constructor does not enter the group in parent's
    // child list.
    hostNode = host;
    treeObjectParent = parent;
    entityKind = EntityKindGroup;
    hasLocalTransform = 0;
}

GenericGroupObjectL::~GenericGroupObjectL()
{
    threeDrawClass_c* view = getParentNodeView();
    if (SceneViewHooks* hooks = sceneViewHooks(view); view && hooks)
        hooks->forgetStandard(this);
    // The head is read anew each round, so the loop relies on a child's destructor taking the
    // child off this list. Stepping with next would read a node that may already be gone.
    while (children.head)
        delete children.head->item;
}

// The pointer looks into entityName, so it goes stale when setName changes or resets the name.
const char* GenericGroupObjectL::getName() const { return entityName ? entityName->c_str() : nullptr; }

void GenericGroupObjectL::setName(const char* text)
{
    if (text)
        entityName = text;
    else
        entityName.reset();
    if (listItem)
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->setItemText(listItem, 0, text ? text : "");
}

int GenericGroupObjectL::getPopUpMenuCode()
{
    const int type = getObjectType();
    if (type == ArCOMPOSITE_GROUP)
        return 24;
    if (type == ArPIPE_FLOW_GROUP)
        return 25;
    std::cout << " GenericGroupObjectL::getPopUpMenuCode ==> !!!!UNEXPECTED ENTRY INTO THIS FUNCTION!!!!!!!"
              << std::endl;
    return -1;
}

void GenericGroupObjectL::setPopUpMenuFlags(MenuState& state)
{
    state[MenuClonePlane] = 1;
    const bool current = isCurrentStandard() != 0;
    state[MenuGroupActivate] = current ? 1 : 0;
    state[MenuGroupDeactivate] = current ? 0 : 1;
}

void GenericGroupObjectL::endTraversal()
{
    // The last test lets a group at or above its own traverse depth through: with traverseDepth 2,
    // an export depth of 2 writes END and a depth of 3 does not.
    const EntityExportState& exporting = entityExportState();
    if (exporting.running && exporting.output && exporting.stream && exporting.depth < traverseDepth + 1)
        *exporting.stream << "END" << std::endl;
}

int GenericGroupObjectL::draw3D() { return (isVisible() && !erased && passesViewFilter(viewMask)) ? 1 : 0; }

void GenericGroupObjectL::drawTree()
{
    if (!isVisible())
        return;
    // The push and pop must stay paired, so the early return for a hidden group comes before them.
    // Children draw inside the pair, so nested groups multiply their matrices onto this one, and a
    // hidden group hides its whole subtree.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(localMatrix());
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        n->item->drawTree();
    glPopMatrix();
}

bool GenericGroupObjectL::hasName(const char* text)
{
    const char* own = getName();
    return std::strcmp(own ? own : "", text ? text : "") == 0;
}

void GenericGroupObjectL::reparent(RotVkNode* node, ThreeDEntity* target, int /*flag*/)
{
    if (!target)
        return;
    // The diameters are compared as text: "100" and "150" are refused, and so are "100" and
    // "100.0". Two groups without a PipeD pass, while one with and one without give the first
    // reason.
    const std::string ownDiameter = getProperty("PipeD");
    const std::string targetDiameter = target->getProperty("PipeD");
    const bool ontoCollection = target->getGroupKind() == KindCollection;
    const char* reason = nullptr;
    if (!ontoCollection) {
        if (ownDiameter.empty() != targetDiameter.empty())
            reason = "cannot drop a pipework group onto a non-pipework group (or vice versa)";
        else if (ownDiameter != targetDiameter)
            reason = "different pipework diameters";
    }
    if (reason) {
        const std::string text = std::string("Cannot reparent this group onto that one: ") + reason;
        if (entityTraceCallback)
            entityTraceCallback(text.c_str(), 0);
        return;
    }
    if (ontoCollection)
        return; // the caller moves the whole group
    // Only answer 1 goes on to move the children; any other leaves them where they are.
    const int answer = showMessageButtons("Reparenting a group: transfer component objects or whole group",
        "Transfer Objects", "Reparent Group", "Cancel", MessageQuestion);
    if (answer != 1)
        return;
    // The children move one by one; their items are made again under the
    // new node.
    std::vector<ThreeDEntity*> snapshot;
    // Reparenting a child can change the child list, so the loop below walks a copy of it.
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        snapshot.push_back(n->item);
    for (ThreeDEntity* child : snapshot) {
        child->removeListItem();
        child->reparent(node, target, 0);
        // The child may have a subtree of its own, so the new host node is handed to everything in
        // it.
        RotVkNode::traverseObjectTreeWithArg(child, callSetHostNode, node);
    }
}

void GenericGroupObjectL::addToFrom3D()
{
    std::cout << "GenericGroupObjectL::addToFrom3D()" << std::endl;
    ModelWindowHooks* windows = modelWindowHooks();
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    // Without an active Modelling Control for the host, a list item and a view, nothing happens,
    // not even making the group current.
    if (!windows || !hostNode || !windows->modCntrlActive(hostNode) || !listItem || !view || !hooks)
        return;
    hooks->setStandard(getGroupKind(), this);
    hooks->drawHiLite();
    // An item's type code is its object's type.
    const int itemType = getObjectType();
    if (itemType == ArCOMPOSITE_GROUP || itemType == ArPIPE_FLOW_GROUP) {
        const bool flow = itemType == ArPIPE_FLOW_GROUP;
        showStatusMessage("Select Objects from the 3D Model Window. Press 'Escape' when finished.");
        // Only a null pick ends the loop; after a refused object or a failed copy the user simply
        // goes on picking.
        while (ThreeDEntity* picked = hooks->pickObjectOfType(0)) {
            picked->setHiLite(true);
            hooks->drawFrontBuffer();
            const int type = picked->getObjectType();
            if (flow && type != ArPIPE && type != ArBEND) {
                showStatusMessage("Cannot add this object to a pipe-flow!");
                beep();
                continue;
            }
            if (!windows->copyEntityToModCntrl(picked->getHostNode(), hostNode, picked, this, 1, 1)) {
                showStatusMessage(flow ? "Failed to add object to pipe-flow!" : "Failed to add object to composite!");
                beep();
            }
        }
    }
    hooks->drawHiLite();
}

int GenericGroupObjectL::attachHostNode(RotVkNode* node, int)
{
    hostNode = node;
    return 0;
}

int GenericGroupObjectL::getGroupKind() const
{
    // The order is the precedence: a group with both PipeD and Equipment is pipework. A discipline
    // property also outweighs whatever the children are.
    if (!getProperty("PipeD").empty())
        return KindPipework;
    if (!getProperty("Equipment").empty())
        return KindEquipment;
    if (!getProperty("Structure").empty())
        return KindStructure;
    // One child that is not a composite group is enough for KindNone, and a pipe-flow group counts
    // as such a child. A group without children skips the loop and is a collection.
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        if (n->item->getObjectType() != ArCOMPOSITE_GROUP)
            return KindNone;
    return KindCollection;
}

int GenericGroupObjectL::applyVisibilityByType(const int* flagsByType)
{
    // The type indexes the array, so flagsByType must reach as far as this group's type. A null
    // array or a negative type hides the group.
    const int type = getObjectType();
    if (flagsByType && type >= 0 && flagsByType[type])
        showObject();
    else
        hideObject();
    return 0;
}

void GenericGroupObjectL::setColourTree(const Vector3d& c) { applyColourToSubTree(c); }

int GenericGroupObjectL::applyColour(const Vector3d& c)
{
    setColour(c);
    return 0;
}

void GenericGroupObjectL::setColour(const Vector3d& c) { storeColour(c); }

void GenericGroupObjectL::resetColourTree() { resetColourOfSubTree(); }

void GenericGroupObjectL::resetColour() { colour[0] = colour[1] = colour[2] = 0.5f; }

void GenericGroupObjectL::moveBy(const Vector3d& /*origin*/, Vector3d& offset) { normalise(offset); }

void GenericGroupObjectL::setHiLite(bool on) { setHiLiteOfSubTree(on); }

int GenericGroupObjectL::setHiLiteFlag(bool on)
{
    hiLiteFlag = on ? 1 : 0;
    return 0;
}

bool GenericGroupObjectL::nameTakenInModel(const std::string& name) const
{
    // Without a host node or a world view there is nothing to compare with, and every name counts
    // as free.
    RotVkNode* world = hostNode ? hostNode->getWorldView() : nullptr;
    if (!world)
        return false;
    // The outer traversal visits the entities of the tree nodes, the inner one each entity's own
    // object tree; one match is enough to make the sum positive.
    return world->traverseTreeSum(
               [&name](ThreeDEntity* e) {
                   return RotVkNode::traverseObjectTreeAny(
                       e, [&name](ThreeDEntity* o) { return o->hasName(name.c_str()) ? 1 : 0; });
               },
               1)
        > 0;
}

ThreeDEntity* GenericGroupObjectL::clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren)
{
    const char* own = getName();
    std::string name = own ? own : "";
    // The original still has its name while this runs, so a named group found in the model leads
    // to at least one prompt. An empty name is turned away before the model is searched.
    while (name.empty() || nameTakenInModel(name)) {
        ModelWindowHooks* windows = modelWindowHooks();
        if (!windows
            || windows->renameObjectPrompt(name, "Please enter a new name for the copied group", "New Name") != 0)
            return nullptr;
    }
    // The group id is not passed on here; the copy starts with id 0.
    auto* copy = new GenericGroupObjectL(node ? node : hostNode, parent, groupFlags);
    // The copy takes the name the user gave and the group's type; a group
    // has no "Name" property to copy.
    copy->entityName = name;
    copy->groupType = groupType;
    copy->groupProperties = groupProperties;
    if (copyChildren)
        cloneChildrenInto(copy, node);
    else
        copyUnreadInto(*copy);
    return copy;
}

void GenericGroupObjectL::updateConnectionStatus()
{
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next) {
        // The child updates first, so that a nested group has gathered its own children's state
        // before it is asked.
        n->item->updateConnectionStatus();
        if (n->item->isConnected())
            statusBits |= StatusConnected;
    }
}

void GenericGroupObjectL::updateReferenceStatus()
{
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next) {
        n->item->updateReferenceStatus();
        if (n->item->isReferenceObject())
            statusBits |= StatusReference;
    }
}

int GenericGroupObjectL::getBoundingBox(Vector3d& upper, Vector3d& lower, int /*mode*/)
{
    // The empty box must be one that min and max ignore. A group without children hands it back
    // unchanged.
    setEmptyBox(upper, lower);
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next) {
        // A child without a box of its own leaves the empty one.
        Vector3d childUpper;
        Vector3d childLower;
        setEmptyBox(childUpper, childLower);
        n->item->getBoundingBox(childUpper, childLower, 1);
        lower = Vector3d(
            std::min(lower.x, childLower.x), std::min(lower.y, childLower.y), std::min(lower.z, childLower.z));
        upper = Vector3d(
            std::max(upper.x, childUpper.x), std::max(upper.y, childUpper.y), std::max(upper.z, childUpper.z));
    }
    return 0;
}

int GenericGroupObjectL::getTransform(double* out, int mode)
{
    const bool withoutTranslation = mode == 1;
    bool any = false;
    matIdentity(4, 4, out);
    if (hasLocalTransform) {
        appendTransform(out, localMatrix(), withoutTranslation);
        any = true;
    }
    // Matrices are appended from the inside out: a local shift of 1 in x under a parent's shift of
    // 10 gives out[12] = 11. In mode 1 the same case leaves the identity, yet 1 is returned, since
    // transforms were found.
    for (ThreeDEntity* up = treeObjectParent; up; up = up->getParent()) {
        if (!up->usesLocalTransform())
            continue;
        appendTransform(out, up->getLocalTransform(), withoutTranslation);
        any = true;
    }
    return any ? 1 : 0;
}

std::string GenericGroupObjectL::getProperty(const std::string& key) const
{
    // A missing key and an empty value both come back as the empty string; getGroupKind and
    // reparent read either as not set.
    const std::map<std::string, std::string> properties = getProperties();
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

bool GenericGroupObjectL::exportRating(std::map<std::string, std::string>& pairs)
{
    const std::string rating = getProperty("Rating");
    if (!rating.empty() && rating != "Unspecified")
        pairs["m_rt"] = rating;
    return true;
}

double GenericGroupObjectL::exportInsThick() { return getProperty("InsThick") == "Yes" ? 1.0 : 0.0; }

double GenericGroupObjectL::exportGasket()
{
    const std::string text = getProperty("Gasket");
    double value = 0.0;
    // from_chars reads a leading number and ignores what follows, so "0.25 in" gives 0.25. Empty
    // text or a leading space is an error and gives 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc())
        return 0.0;
    // Values are capped from above only: "3" becomes 0.5, while a negative number passes
    // unchanged.
    return std::min(value, 0.5);
}

int GenericGroupObjectL::writeObjectInfo(bool showPage)
{
    // Indexed by GroupKind, so the order must follow the enum; the null entry for KindNone is
    // never read because of the kind > 0 test.
    static const char* const kindNames[] = { nullptr, "Pipework", "Equipment", "Structure", "Collection" };
    std::string rows = infoNameAndTypeRows(getName(), "GROUP");
    const int kind = getGroupKind();
    if (kind > 0 && kind <= KindCollection)
        rows += infoTextRow("Kind", kindNames[kind]);
    // Members are collected first because their count is written ahead of their rows, and erased
    // children must not count.
    std::vector<const ThreeDEntity*> members;
    for (const ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        if (!n->item->isErased())
            members.push_back(n->item);
    rows += infoTextRow("Members", std::to_string(members.size()));
    for (const ThreeDEntity* member : members)
        rows += infoTextRow("Member", infoMemberText(*member));
    showInfoRows(*this, rows, showPage);
    return 0;
}
