#include "model/entities/ModelUndoHistory.h"

#include "model/entities/ThreeDEntity.h"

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
        if (ThreeDEntity* object = findRecorded(entry))
            object->setDeleted(entry.wasShown ? 0 : 1);
    }
    for (const UndoEntry& entry : step.addedEntries) {
        if (ThreeDEntity* object = findRecorded(entry))
            object->setDeleted(1);
    }
    steps.pop_front();
}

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
    if (history.stepCount() == 0)
        return false;
    history.undoLastStep();
    return true;
}
