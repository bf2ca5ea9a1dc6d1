#pragma once
// The undo history of a world view: the list of every model object added to
// the view's nodes, and a stack of undo steps.
//
// An operation that replaces objects begins a step, records the objects it
// hides (selector 0) and the objects it creates (selector 1), and marks the
// replaced ones erased. Undo of a step shows again what was shown when it was
// recorded and erases what the step created. Nothing is ever deleted: objects
// are only marked erased or not.
//
// A deletion also takes the object out of the model's lists (into its host
// node's deleted objects), so that nothing walking the model meets it; undo
// puts it back where it was.
//
// An entry names its object by the display-list name it had when it was
// recorded and by the object's serial. Display-list names alone do not tell
// objects apart (point objects share the view's marker list, objects not yet
// compiled all have 0), and an object may change its name when it is first
// drawn (a point takes the marker list), so undo acts on the recorded object
// itself while it is still in the history's list. Undo shows and deletes
// objects through ThreeDEntity::setDeleted, so that their Modelling Control
// items go and come back with them.

#include "math/List.h"

#include <list>

class ThreeDEntity;

class UndoEntry {
public:
    UndoEntry(int listId, bool shown, unsigned long long serial_)
        : displayListId(listId)
        , wasShown(shown)
        , serial(serial_)
    {
    }
    virtual ~UndoEntry() = default;
    UndoEntry(const UndoEntry&) = default;
    UndoEntry& operator=(const UndoEntry&) = default;

    int displayListId; // the object's display-list name when recorded
    bool wasShown; // the object was not erased when recorded
    unsigned long long serial; // ThreeDEntity::getSerial of the object
    // A deleted object was also taken out of its list: the place it had
    // there, counted from 1 (-1: it stayed), under the parent of this serial
    // (0: at the top of its host node).
    int listPosition = -1;
    unsigned long long parentSerial = 0;
};

class UndoStep {
public:
    UndoStep() = default;
    virtual ~UndoStep() = default;
    UndoStep(const UndoStep&) = default;
    UndoStep& operator=(const UndoStep&) = default;

    std::list<UndoEntry> removedEntries; // selector 0
    std::list<UndoEntry> addedEntries; // selector 1
};

class ModelUndoHistory {
public:
    ModelUndoHistory() = default;
    virtual ~ModelUndoHistory();
    ModelUndoHistory(const ModelUndoHistory&) = delete;
    ModelUndoHistory& operator=(const ModelUndoHistory&) = delete;

    // Puts a new empty step in front; true.
    bool beginStep();
    // Records object in the newest step (a step is begun first when there is
    // none): selector 0 as removed, 1 as added, any other selector nothing.
    // An object that is not in the object list records nothing.
    void recordChange(ThreeDEntity* object, int selector);
    // Takes the newest step back (nothing when there is none).
    void undoLastStep();
    // Deletes object, as the user's deletions do, in a step of its own:
    // the object and every entity below it are recorded as removed and
    // erased (a shown cloud is hidden first), and the object leaves its
    // parent's or host node's list for the host node's deleted objects.
    // Undo puts it back in its place, the members of a group in it. False,
    // with nothing changed, for an object whose host node is not in this
    // history's world view.
    bool deleteObject(ThreeDEntity* object);
    // The first object whose display-list name is listId: not erased when
    // flag is 1, erased otherwise, and its display list marked dirty. True
    // when there was such an object.
    bool restoreErasedState(int listId, int flag);

    List<ThreeDEntity>& getObjects() { return objects; }
    const std::list<UndoStep>& getSteps() const { return steps; }
    int stepCount() const { return static_cast<int>(steps.size()); }

private:
    // The recorded object of entry while it is still listed, else null.
    ThreeDEntity* findRecorded(const UndoEntry& entry) const;
    // A deleted object back from its host node's deleted objects into the
    // place entry recorded.
    static void putBack(ThreeDEntity& object, const UndoEntry& entry);

    std::list<UndoStep> steps; // newest first
    List<ThreeDEntity> objects; // not owned
};

// The undo records of a model root, as the model operations write them: an
// entry per operation, each object it hid noted as removed (0) and each it
// made as added (1). Undo takes the newest entry back: what it removed is
// shown again and what it added is deleted, in the view and in the lists of
// the Modelling Control alike.
class ObjectConnections {
public:
    explicit ObjectConnections(ModelUndoHistory& history_)
        : history(history_)
    {
    }
    virtual ~ObjectConnections() = default;
    ObjectConnections(const ObjectConnections&) = delete;
    ObjectConnections& operator=(const ObjectConnections&) = delete;

    void newEntry() { history.beginStep(); }
    // Notes object in the newest entry: 0 removed, 1 added.
    void addConnection(ThreeDEntity* object, int added) { history.recordChange(object, added); }
    // Takes the newest entry back; false when there is none.
    bool undo();
    // ModelUndoHistory::deleteObject.
    bool deleteObject(ThreeDEntity* object) { return history.deleteObject(object); }
    int entryCount() const { return history.stepCount(); }

private:
    ModelUndoHistory& history;
};
