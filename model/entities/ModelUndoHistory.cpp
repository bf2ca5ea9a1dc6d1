/*
 * Keeps the undo steps of a world view as a stack and replays the newest one backwards. Entries
 * hold serials rather than pointers, and each undo looks its objects up again in the object list,
 * skipping those no longer there. A deletion builds a step from the object's whole sub-tree, then
 * moves only the top object to its host's deleted objects; undo reverses that move before showing
 * the object again.
 */
#include "model/entities/ModelUndoHistory.h"

#include "model/entities/CloudObject.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"

#include <vector>

ModelUndoHistory::~ModelUndoHistory() { objects.clear(); }

bool ModelUndoHistory::beginStep()
{
    steps.emplace_front();
    return true;
}

void ModelUndoHistory::recordChange(ThreeDEntity* object, int selector)
{
    if (!object || !objects.getNodeOf(object))
        return;
    if (selector != 0 && selector != 1)
        return;
    // Recording without a step would have nowhere to go: the change starts
    // its own step.
    if (steps.empty())
        beginStep();
    // The erased state is read now, so a caller must record an object before erasing it; recorded
    // afterwards, it would stay erased on undo.
    UndoEntry entry(object->getDisplayList(), object->isErased() == 0, object->getSerial());
    if (selector == 0)
        steps.front().removedEntries.push_back(entry);
    else
        steps.front().addedEntries.push_back(entry);
}

ThreeDEntity* ModelUndoHistory::findRecorded(const UndoEntry& entry) const
{
    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
        if (n->item->getSerial() == entry.serial)
            return n->item;
    return nullptr;
}

void ModelUndoHistory::undoLastStep()
{
    if (steps.empty())
        return;
    const UndoStep& step = steps.front();
    for (const UndoEntry& entry : step.removedEntries) {
        if (ThreeDEntity* object = findRecorded(entry)) {
            // Only the top object of a deletion has a position. It returns to its list before
            // setDeleted runs, so it is already part of the model when it is shown.
            if (entry.listPosition >= 0)
                putBack(*object, entry);
            // An object already erased when recorded stays erased, such as a group member deleted
            // before its group.
            object->setDeleted(entry.wasShown ? 0 : 1);
        }
    }
    for (const UndoEntry& entry : step.addedEntries) {
        if (ThreeDEntity* object = findRecorded(entry))
            object->setDeleted(1);
    }
    // The step is dropped last because the loops read it through a reference.
    steps.pop_front();
}

bool ModelUndoHistory::deleteObject(ThreeDEntity* object)
{
    RotVkNode* host = object ? object->getHostNode() : nullptr;
    RotVkNode* world = host ? host->getWorldView() : nullptr;
    // An object of another world view must be deleted through that view's own history.
    if (!world || &world->getUndoHistory() != this)
        return false;
    ThreeDEntity* parent = object->getParent();
    List<ThreeDEntity>& owner = parent ? parent->getChildList() : host->getObjectList();
    ListNode<ThreeDEntity>* place = owner.getNodeOf(object);
    // Every refusal comes before beginStep, so a failed deletion leaves no empty step to undo.
    if (!place)
        return false;
    // The whole sub-tree, parents before their children, so that undo makes
    // a group's row before its members'.
    std::vector<ThreeDEntity*> tree;
    RotVkNode::traverseObjectTreeSum(object, [&tree](ThreeDEntity* e) {
        tree.push_back(e);
        return 0;
    });
    beginStep();
    for (ThreeDEntity* e : tree) {
        // Every object of the model is drawn and found through this list;
        // a group the user made is not in it yet.
        if (!objects.getNodeOf(e))
            objects.addTail(e);
        recordChange(e, 0);
    }
    // The first entry is the deleted object itself, since the tree lists it first and each object
    // was put in the list before being recorded.
    UndoEntry& top = steps.front().removedEntries.front();
    // The position must be read before removeItem. For the third of four objects it is 3; on undo
    // three remain, and inserting before the present third restores the order.
    top.listPosition = owner.getNodeNumber(place);
    top.parentSerial = parent ? parent->getSerial() : 0;
    for (ThreeDEntity* e : tree) {
        if (auto* cloud = dynamic_cast<CloudObject*>(e); cloud && cloud->isVisible())
            cloud->setVisible(0);
        e->setDeleted(1);
    }
    // Descendants stay in the object's child list, so they leave and return with it.
    owner.removeItem(object);
    host->getDeletedObjects().addTail(object);
    return true;
}

void ModelUndoHistory::putBack(ThreeDEntity& object, const UndoEntry& entry)
{
    // An object no longer among the deleted ones is left where it is, so it cannot end up in two
    // lists.
    RotVkNode* host = object.getHostNode();
    if (!host || !host->getDeletedObjects().getNodeOf(&object))
        return;
    // The parent is looked for again: it may have gone since.
    ThreeDEntity* parent = nullptr;
    if (entry.parentSerial)
        host->traverseTreeSum(
            [&parent, &entry](ThreeDEntity* top) {
                return RotVkNode::traverseObjectTreeAny(top, [&parent, &entry](ThreeDEntity* e) {
                    if (e->getSerial() != entry.parentSerial)
                        return 0;
                    parent = e;
                    return 1;
                });
            },
            0);
    // If the recorded parent is not found, the object goes to the host's top level.
    List<ThreeDEntity>& owner = parent ? parent->getChildList() : host->getObjectList();
    host->getDeletedObjects().removeItem(&object);
    // A position past the end means the object was last, or the list has shrunk since; it is then
    // appended. The fourth of four finds a count of 3 and goes to the tail.
    if (ListNode<ThreeDEntity>* before = entry.listPosition <= owner.count ? owner.getNode(entry.listPosition) : nullptr)
        owner.insertBefore(before, &object);
    else
        owner.addTail(&object);
    object.setParent(parent);
}

// Works outside the undo steps. Where several objects share a display-list name, just the first in
// list order changes.
bool ModelUndoHistory::restoreErasedState(int listId, int flag)
{
    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next) {
        if (n->item->getDisplayList() == listId) {
            n->item->setDeleted(flag == 1 ? 0 : 1);
            return true;
        }
    }
    return false;
}

bool ObjectConnections::undo()
{
    // undoLastStep returns nothing, so the count is checked first to tell the caller whether a
    // step was taken back.
    if (history.stepCount() == 0)
        return false;
    history.undoLastStep();
    return true;
}
