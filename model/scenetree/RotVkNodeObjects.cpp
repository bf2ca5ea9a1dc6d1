// The model objects of scene-tree nodes: default names, registration with a
// node, counts, and the walks over node trees and object trees.
#include "model/scenetree/RotVkNode.h"

#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/report/UnreadReservations.h"
#include "model/scenetree/SceneTreeState.h"
#include "scanimage/ScanObject.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <unordered_set>

namespace {
// Gives model objects unique names, registers them with nodes, and walks node trees and the object
// trees below them. A default name is a prefix from the type and a number counted up until no
// object of the whole model holds it. The names are collected once and kept in the topmost node
// for one turn of the event loop, so whoever names an object within that turn must report it
// through noteObjectName, as addObject and adoptObjectTree do. The node walks hand over only the
// top objects of each list; the object-tree walks go down from there, and refacetTree combines the
// two.
struct DefaultName {
    int type;
    const char* prefix; // followed by the number of the node's objects
};

// A type without an entry, such as 16, yields an empty default name, and addObject then leaves the
// object unnamed. Types 24 and 25 share a prefix, as do 33 and 34; their numbers still cannot
// clash, because it is the full name that is checked.
const DefaultName defaultNames[] = {
    { 1, "unknown" },
    { 2, "dished-end" },
    { 3, "cone" },
    { 4, "sphere" },
    { 5, "flange" },
    { 6, "bend" },
    { 7, "pipe" },
    { 8, "point" },
    { 9, "plane" },
    { 10, "C-beam" },
    { 11, "I-beam" },
    { 12, "L-beam" },
    { 13, "T-beam" },
    { 14, "square_section" },
    { 15, "userProfile" },
    { 20, "composite" },
    { 21, "flow" },
    { 24, "mesh" },
    { 25, "mesh" },
    { 26, "valve" },
    { 31, "beam" },
    { 32, "column" },
    { 33, "channel" },
    { 34, "channel" },
    { 35, "round_section" },
    { 36, "actuator" },
};

// An object without a name matches nothing, not even a null name.
bool sameName(const ThreeDEntity* e, const char* name)
{
    const char* own = e->getName();
    return own && name && std::strcmp(own, name) == 0;
}

// Looks at the list's own objects only, not at their children; with duplicates the first in list
// order wins.
ThreeDEntity* firstNamed(const List<ThreeDEntity>& list, const char* name)
{
    for (ListNode<ThreeDEntity>* n = list.head; n; n = n->next)
        if (sameName(n->item, name))
            return n->item;
    return nullptr;
}

// Goes into nodes marked skipTraversal too, unlike traverseTreeSum. Only the top objects of each
// list are updated by this walk.
void refreshObjectStatus(RotVkNode* node)
{
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        n->item->updateConnectionStatus();
        n->item->updateReferenceStatus();
        n = next;
    }
    for (int i = 0; i < node->getNumChildren(); ++i)
        refreshObjectStatus(node->getChildNode(i));
}

void doNothing(ThreeDEntity*) { }

// The names of the object tree that begin with prefix.
void collectNamesStartingWith(const ThreeDEntity* object, const std::string& prefix, std::unordered_set<std::string>& out)
{
    // An empty prefix matches every name that is not empty; that is how the full set for the whole
    // model is collected.
    std::string name = object->listedName();
    if (!name.empty() && name.compare(0, prefix.size(), prefix) == 0)
        out.insert(std::move(name));
    for (const ListNode<ThreeDEntity>* n = object->getChildList().head; n; n = n->next)
        collectNamesStartingWith(n->item, prefix, out);
}

// skipTraversal is deliberately not asked here: names held in nodes that other walks pass over
// must count as taken too.
void collectNamesStartingWith(const RotVkNode* node, const std::string& prefix, std::unordered_set<std::string>& out)
{
    for (const ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        collectNamesStartingWith(n->item, prefix, out);
    // The names held by what is kept unread, wherever it lies (deleted
    // objects' too), and any other text of it, which may name an object:
    // they are the model's own, and no new object takes them.
    const auto take = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (!name.empty() && name.compare(0, prefix.size(), prefix) == 0)
                out.insert(name);
    };
    // The cast is needed because the walk takes a node it could change; the two callbacks only
    // read the names.
    forEachUnreadOfNode(
        const_cast<RotVkNode&>(*node), true,
        [&take](const UnreadElement& element) {
            take(element.names);
            take(element.mentions);
        },
        [&take](const UnreadMarkup& kept) { take(kept.mentions); });
    // A deleted object that Undo can bring back keeps its name.
    for (const ListNode<ThreeDEntity>* n = node->getDeletedObjects().head; n; n = n->next)
        collectNamesStartingWith(n->item, prefix, out);
    for (int i = 0; i < node->getNumChildren(); ++i)
        collectNamesStartingWith(node->getChildNode(i), prefix, out);
}

// The model is the whole tree: objects in groups, under other nodes, in the
// cloud basket, on the clipboard or deleted and waiting for Undo all hold
// their names.
const RotVkNode* modelOf(const RotVkNode* node)
{
    while (const RotVkNode* up = node->getParentNode())
        node = up;
    return node;
}

std::string firstFreeName(
    const std::string& prefix, long long from, const std::unordered_set<std::string>& taken, long long* number)
{
    // With prefix "pipe", from 2 and pipe2 and pipe3 taken, this gives pipe4 and sets number to 4.
    // Gaps below from are not filled.
    long long n = from;
    std::string name = prefix + std::to_string(n);
    while (taken.count(name))
        name = prefix + std::to_string(++n);
    if (number)
        *number = n;
    return name;
}

// Turns of the event loop, counted by a zero timer posted when names are
// collected; written only here.
unsigned long long namingTurn = 1;
// True while a timer is waiting. It keeps a second one from being posted in the same turn, and
// tells noteObjectName that the current turn has not ended.
bool namingTurnTimerPosted = false;

// The present turn, 0 without an event loop (the names are then never kept).
unsigned long long presentNamingTurn()
{
    // The counter and its flag have no lock, so only the application's own thread may use them;
    // any other thread gets 0 and collects the names afresh.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return 0;
    // The first call returns 1 and posts the timer, and every call before the event loop runs
    // again also gets 1. When the timer fires the turn becomes 2, which makes the names kept under
    // 1 stale.
    if (!namingTurnTimerPosted) {
        namingTurnTimerPosted = true;
        QTimer::singleShot(0, application, [] {
            ++namingTurn;
            namingTurnTimerPosted = false;
        });
    }
    return namingTurn;
}

const char* defaultNamePrefix(int type)
{
    for (const DefaultName& d : defaultNames)
        if (d.type == type)
            return d.prefix;
    return nullptr;
}
} // namespace

std::string RotVkNode::defaultObjectName(int type) const
{
    const char* prefix = defaultNamePrefix(type);
    if (!prefix)
        return std::string();
    // Numbering starts at the count of the node's own top objects: a node with three objects tries
    // pipe3 first, an empty one pipe0.
    return freeObjectName(prefix, objects.count);
}

// For naming many objects in a row: the model is not searched, so taken must already hold its
// names, as collectObjectNames supplies them. Each new name is added to the set, so the next call
// cannot return it again.
std::string RotVkNode::defaultObjectName(int type, std::unordered_set<std::string>& taken) const
{
    const char* prefix = defaultNamePrefix(type);
    if (!prefix)
        return std::string();
    std::string name = firstFreeName(prefix, objects.count, taken, nullptr);
    taken.insert(name);
    return name;
}

// The name is found but not reserved: until an object carries it or noteObjectName is told, a
// second call with the same arguments returns the same one. The kept set holds names of every
// prefix; without an event loop only those with this prefix are collected, for this one call.
std::string RotVkNode::freeObjectName(const std::string& prefix, long long from, long long* number) const
{
    if (const std::unordered_set<std::string>* kept = modelOf(this)->objectNamesThisTurn())
        return firstFreeName(prefix, from, *kept, number);
    std::unordered_set<std::string> taken;
    collectNamesStartingWith(modelOf(this), prefix, taken);
    return firstFreeName(prefix, from, taken, number);
}

// Collects from this node downwards, so it has to be called on the topmost node, as freeObjectName
// does through modelOf; on a lower node, names held elsewhere would be missed.
std::unordered_set<std::string>* RotVkNode::objectNamesThisTurn() const
{
    const unsigned long long turn = presentNamingTurn();
    if (turn == 0)
        return nullptr;
    // A set from an earlier turn is thrown away whole, as objects may have been renamed or removed
    // since without any notice.
    if (!objectNames || objectNamesTurn != turn) {
        objectNames = std::make_unique<std::unordered_set<std::string>>();
        collectNamesStartingWith(this, std::string(), *objectNames);
        objectNamesTurn = turn;
    }
    return objectNames.get();
}

void RotVkNode::noteObjectName(const std::string& name) const
{
    const RotVkNode* model = modelOf(this);
    // Only a set that is still valid is added to. If there is none, nothing is lost: the next
    // collection reads the names from the tree.
    if (!name.empty() && model->objectNames && model->objectNamesTurn == namingTurn && namingTurnTimerPosted)
        model->objectNames->insert(name);
}

void RotVkNode::collectObjectNames(std::unordered_set<std::string>& out) const
{
    collectNamesStartingWith(modelOf(this), std::string(), out);
}

void RotVkNode::addObject(ThreeDEntity* object)
{
    if (!object)
        return;
    const RotVkNode* parent = getParentNode();
    // Points placed in a node directly below the one named "Survey" have their view mask cleared.
    if (object->getObjectType() == ArPOINT && parent && parent->getNameString() == "Survey")
        object->clearViewMask();
    // Only a missing name is filled in; a name the object brings along is kept, even if another
    // object already has it.
    if (!object->getName()) {
        const std::string defaultName = defaultObjectName(object->getObjectType());
        if (!defaultName.empty())
            object->setName(defaultName.c_str());
    }
    // Reported before the next object is named, or a second object added in the same turn could be
    // given this name again.
    noteObjectName(object->listedName());
    if (RotVkNode* world = getWorldView()) {
        List<ThreeDEntity>& history = world->undoHistory.getObjects();
        // The undo history belongs to the world view and lists an object once, so adding it again
        // or moving it between nodes makes no second entry.
        if (!history.getNodeOf(object))
            history.addTail(object);
    }
    object->setHostNode(this);
}

// For an object that arrives with children: the whole tree is given this node as host, but only
// its root enters the undo history. Unlike addObject it makes up no default names.
void RotVkNode::adoptObjectTree(ThreeDEntity* object)
{
    if (!object)
        return;
    if (RotVkNode* world = getWorldView()) {
        List<ThreeDEntity>& history = world->undoHistory.getObjects();
        if (!history.getNodeOf(object))
            history.addTail(object);
    }
    traverseObjectTreeWithArg(
        object,
        [](ThreeDEntity* e, RotVkNode* node) {
            node->noteObjectName(e->listedName());
            return e->setHostNode(node);
        },
        this);
}

// Counts nested objects as well, whereas objects.count covers only the top ones: a group with two
// members adds 3 here and 1 there.
int RotVkNode::countObjectsHere() const
{
    int count = 0;
    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
        count += countObjectTree(n->item);
    return count;
}

int RotVkNode::countObjects() const
{
    int count = countObjectsHere();
    for (int i = 0; i < getNumChildren(); ++i)
        count += getChildNode(i)->countObjects();
    return count;
}

void RotVkNode::clearObjectsStateFlags(int bits)
{
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->clearObjectsStateFlags(bits);
    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
        n->item->clearStateFlagsRecursive(bits);
}

void RotVkNode::refreshAllObjectItems()
{
    refreshObjectStatus(this);
    if (ModelWindowHooks* windows = modelWindowHooks(); windows && view)
        windows->refreshModellingLists(view);
}

int RotVkNode::clearTargetsAndObjects()
{
    // Read before the list is emptied. The result tells whether there were objects; targets that
    // were cleared do not show in it.
    const int hadObjects = objects.count > 0 ? 1 : 0;
    objects.deleteAll(true);
    targets.clear();
    return hadObjects;
}

void RotVkNode::renameUndoObjectByName(const char* oldName, const char* newName)
{
    // Searches the history of this very node. addObject fills the world view's, so that is the
    // node to call this on.
    if (ThreeDEntity* e = firstNamed(undoHistory.getObjects(), oldName))
        e->setName(newName);
}

void RotVkNode::deleteUndoObjectByName(const char* name)
{
    if (ThreeDEntity* e = firstNamed(undoHistory.getObjects(), name))
        runEntityCommand(EntityCommand::Delete, *e);
}

ThreeDEntity* RotVkNode::findObjectByName(const char* objectName) const { return firstNamed(objects, objectName); }

// ---- node-tree walks ----

int RotVkNode::traverseTreeSum(const std::function<int(ThreeDEntity*)>& fn, int recursive)
{
    // A skipped node ends the walk for its whole subtree, not just for its own objects.
    if (skipTraversal)
        return 0;
    int sum = 0;
    for (ListNode<ThreeDEntity>* n = objects.head; n;) {
        // The next element is read first and the item is not touched after the call, so fn may
        // take the object out of the list or delete it.
        ListNode<ThreeDEntity>* next = n->next;
        sum += fn(n->item);
        n = next;
    }
    if (recursive)
        for (int i = 0; i < getNumChildren(); ++i)
            sum += getChildNode(i)->traverseTreeSum(fn, recursive);
    return sum;
}

// Marks the meshes at any depth of the object trees and returns how many were marked; other
// objects add 0.
int RotVkNode::refacetTree()
{
    const auto markMesh = [](ThreeDEntity* object) {
        if (!dynamic_cast<MeshObject*>(object))
            return 0;
        object->setDisplayListDirty(1);
        return 1;
    };
    return traverseTreeSum([&](ThreeDEntity* top) { return traverseObjectTreeSum(top, markMesh); }, 1);
}

void RotVkNode::traverseTree(void (ThreeDEntity::*fn)(), int recursive)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::traverseTree(void(ThreeDEntity::*func)(void),int) ==> "
                    << static_cast<const void*>(this) << std::endl;
    traverseTreeSum(
        [fn](ThreeDEntity* e) {
            (e->*fn)();
            return 0;
        },
        recursive);
}

int RotVkNode::traverseTreeWithArg(int (ThreeDEntity::*fn)(int), int arg, int recursive)
{
    return traverseTreeSum([fn, arg](ThreeDEntity* e) { return (e->*fn)(arg); }, recursive);
}

void RotVkNode::applyToTree(const std::function<void(RotVkNode*)>& fn, int recursive)
{
    if (skipTraversal)
        return;
    // The node comes before its children, whose number is read only afterwards, so children that
    // fn adds are visited too.
    fn(this);
    if (recursive)
        for (int i = 0; i < getNumChildren(); ++i)
            getChildNode(i)->applyToTree(fn, recursive);
}

// Appends to whichever outputs are given and adds to count without resetting it, so the caller
// must start it at a known value. Scan, matrix and node are pushed together: lists that start out
// empty match index by index.
int RotVkNode::collectVisibleScans(int& count, int level, std::vector<ScanObject*>* scans,
    std::vector<std::array<double, 16>>* matrices, std::vector<RotVkNode*>* nodes, int recursive)
{
    if (skipTraversal)
        return count;
    ScanObject* scan = getImageInterface();
    // An invisible node contributes no scan of its own, but its children are still visited; only
    // skipTraversal cuts off a subtree.
    if (isVisible && scan && scan->isXYZimScan()) {
        if (scans)
            scans->push_back(scan);
        if (matrices) {
            std::array<double, 16> m;
            getTransfToLevel(m.data(), level, false);
            matrices->push_back(m);
        }
        if (nodes)
            nodes->push_back(this);
        ++count;
    }
    if (recursive)
        for (int i = 0; i < getNumChildren(); ++i)
            getChildNode(i)->collectVisibleScans(count, level, scans, matrices, nodes, recursive);
    return count;
}

// The node itself is in the result when it has an image; a node without a parent gets an empty
// list.
std::vector<RotVkNode*> RotVkNode::siblingScanNodes() const
{
    std::vector<RotVkNode*> siblings;
    const RotVkNode* parent = getParentNode();
    if (!parent)
        return siblings;
    for (int i = 0; i < parent->getNumChildren(); ++i)
        if (parent->getChildNode(i)->getImageInterface())
            siblings.push_back(parent->getChildNode(i));
    return siblings;
}

// ---- object-tree walks ----

int RotVkNode::traverseObjectTree(ThreeDEntity* object, void (*fn)(ThreeDEntity*))
{
    if (!object)
        return traverseDepth;
    if (fn)
        fn(object);
    // Set after fn has run and before the children are entered, so for an object's first child fn
    // still finds that object here, or null if it is not geometric.
    traverseGroup = object->getEntityKind() == EntityKindGeometric ? object : nullptr;
    ++traverseDepth;
    for (ListNode<ThreeDEntity>* n = object->getChildList().head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        traverseObjectTree(n->item, fn);
        n = next;
    }
    // Comes after all the children, so an object's traversal ends only when its whole subtree is
    // done.
    object->endTraversal();
    // Takes back the increment made above. An outermost call that starts at depth 0 therefore
    // returns 0, and a null object leaves the depth as it was.
    return --traverseDepth;
}

// Parents come before their children, and the first non-zero answer ends the walk and is returned
// as it is; 0 means that no object answered.
int RotVkNode::traverseObjectTreeUntil(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn)
{
    if (!object)
        return 0;
    if (const int r = fn(object))
        return r;
    for (ListNode<ThreeDEntity>* n = object->getChildList().head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        if (const int r = traverseObjectTreeUntil(n->item, fn))
            return r;
        n = next;
    }
    return 0;
}

// The object's child list is read after fn has been called on it, so fn must leave the object
// itself alive, in contrast to traverseTreeSum.
int RotVkNode::traverseObjectTreeSum(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn)
{
    if (!object)
        return 0;
    int sum = fn(object);
    for (ListNode<ThreeDEntity>* n = object->getChildList().head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        sum += traverseObjectTreeSum(n->item, fn);
        n = next;
    }
    return sum;
}

int RotVkNode::traverseObjectTreeAny(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn)
{
    // Every object is visited: the functions act as well as answer.
    return traverseObjectTreeSum(object, [&fn](ThreeDEntity* e) { return fn(e) ? 1 : 0; }) > 0 ? 1 : 0;
}

int RotVkNode::countObjectTree(ThreeDEntity* object)
{
    return traverseObjectTreeSum(object, [](ThreeDEntity*) { return 1; });
}

// The walk is made for what traverseObjectTree does besides calling the function: it sets the
// group and ends the traversal of each object after its children.
void RotVkNode::relinkObjectsInTree(List<ThreeDEntity>& list)
{
    for (ListNode<ThreeDEntity>* n = list.head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        traverseObjectTree(n->item, doNothing);
        n = next;
    }
}

void RotVkNode::relinkObjectsRecursive()
{
    relinkObjectsInTree(objects);
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->relinkObjectsRecursive();
}

void copyObjectList(List<ThreeDEntity>& destination, const List<ThreeDEntity>& source, RotVkNode* node,
    bool cloneObjects, int cloneArg)
{
    // The count is taken first: destination may be the source itself.
    const int count = source.count;
    ListNode<ThreeDEntity>* n = source.head;
    // Bounded by the old count, so cloning a list of three into itself stops at six and does not
    // run on through its own copies.
    for (int i = 0; i < count && n; ++i, n = n->next) {
        ThreeDEntity* object = cloneObjects ? n->item->clone(node, nullptr, cloneArg) : n->item;
        // A clone that comes back null is left out, and so is an object the destination already
        // holds; copying a list onto itself without cloning thus changes nothing.
        if (object && !destination.getNodeOf(object))
            destination.addTail(object);
    }
}
