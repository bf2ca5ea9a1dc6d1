/*
 * Carries the behaviour shared by the model's entities: links to parent, children, host node and
 * browser row, plus local transform, visibility, colour, deletion and copying. An entity becomes
 * live when setHostNode, in the classes that run idItemCommon there, stores the node and makes the
 * row; parents must get theirs before children. Branch operations hand small callbacks or lambdas
 * to the tree walks of RotVkNode, which call back into virtual methods. Windows, browser and view
 * are reached through hook objects that may be null, so most steps test for them first. A single
 * serial counter identifies entities and anchors unread report elements.
 */
#include "model/entities/ThreeDEntity.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CopyNotes.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/Messages.h"
#include "targets/BrowserEntryHooks.h"

#include <algorithm>
#include <cstring>
#include <iostream>

// Null until the first entity is built, unless setEntityTraceCallback has installed a function
// before that.
EntityTraceCallback entityTraceCallback = nullptr;

namespace {
// Shared by entities and unread anchors, and only ever counted up, so a number is not reused after
// its entity is gone. Counting starts at 1, which leaves 0 unassigned.
unsigned long long nextEntitySerial = 1;

// Adds one to a run of decimal digits ("" counts as 0, "009" as 9).
std::string incrementDigits(const std::string& digits)
{
    // For a run of zeros find_first_not_of answers npos; min turns that into the full length, so
    // substr yields an empty string instead of throwing.
    std::string number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    int i = static_cast<int>(number.size()) - 1;
    // Carries from the right: "199" becomes "100" with i left on the 1, which then goes up to give
    // "200". For "99" and for "" i ends at -1 and a 1 is put in front, giving "100" and "1".
    for (; i >= 0 && number[i] == '9'; --i)
        number[i] = '0';
    if (i < 0)
        number.insert(number.begin(), '1');
    else
        ++number[i];
    return number;
}

// Compares whole names, case included. Unnamed entities match nothing.
bool nameTaken(const List<ThreeDEntity>& list, const std::string& name)
{
    for (ListNode<ThreeDEntity>* n = list.head; n; n = n->next) {
        const char* other = n->item->getName();
        if (other && name == other)
            return true;
    }
    return false;
}

void trace(const char* where)
{
    if (modelEntityDebug)
        logStream() << where << std::endl;
}
} // namespace

int defaultEntityTrace(const char* text, int level)
{
    if (modelEntityDebug)
        logStream() << level << " " << (text ? text : "") << std::endl;
    return 1;
}

// Passing null is not final: the constructor of the next entity puts defaultEntityTrace back.
void setEntityTraceCallback(EntityTraceCallback callback) { entityTraceCallback = callback; }

// From the objects' serials, so that neither ever meets the other.
std::uint64_t newUnreadAnchor() { return nextEntitySerial++; }

ThreeDEntity::ThreeDEntity()
    : serial(nextEntitySerial++)
{
    // Fills the callback only while it is empty, so one set earlier by the program is kept.
    if (!entityTraceCallback)
        entityTraceCallback = defaultEntityTrace;
    // Runs for each new entity, but the tables are built just once.
    initialiseModCntrlMenus();
}

ThreeDEntity::~ThreeDEntity()
{
    entityName.reset();
    // Must come before children.clear(): the walk inside reaches the sub-tree through the children
    // list, and those entities have to forget rows that vanish with this one.
    removeListItem();
    // The placement window must let go before the memory does, or it would go on showing a
    // destroyed object.
    releasePlacementWindow("ThreeDEntity::~ThreeDEntity");
    // Children outlive their parent until their owner deletes them; they must
    // not keep a pointer to it.
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        if (n->item->treeObjectParent == this)
            n->item->treeObjectParent = nullptr;
    children.clear();
}

void ThreeDEntity::setLocalTransform(const double* transform16)
{
    // The buffer is allocated once and then overwritten, so a pointer obtained earlier from
    // getLocalTransform stays valid and shows the new numbers.
    if (!localTransform)
        localTransform.reset(new double[16]);
    std::copy(transform16, transform16 + 16, localTransform.get());
    hasLocalTransform = 1;
}

// Asking for the matrix does not switch it on: hasLocalTransform stays as it was, so
// usesLocalTransform can still answer false after a caller has written through the pointer.
double* ThreeDEntity::getLocalTransform()
{
    if (!localTransform) {
        localTransform.reset(new double[16]);
        matIdentity(4, 4, localTransform.get());
    }
    return localTransform.get();
}

// Reads without allocating, which keeps entities without a transform small. It goes by the buffer
// and not by hasLocalTransform, so after clearLocalTransform it still answers the stored numbers.
const double* ThreeDEntity::localMatrix() const
{
    static constexpr double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    return localTransform ? localTransform.get() : identity;
}

void ThreeDEntity::print()
{
    const char* name = getName();
    std::cout << static_cast<const void*>(this) << "\n" << (name ? name : "") << "\n" << std::flush;
}

void ThreeDEntity::drawTree()
{
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        n->item->drawTree();
}

// The answer points into the string getName returned and lives no longer than that. For ":A1" it
// is "A1"; for a lone ":" it is an empty string, not null.
const char* ThreeDEntity::getTag() const
{
    const char* name = getName();
    return (name && name[0] == ':') ? name + 1 : nullptr;
}

void ThreeDEntity::setTag(const char* tag) { setName((std::string(":") + (tag ? tag : "")).c_str()); }

// Tests this entity alone; children are not searched here.
ThreeDEntity* ThreeDEntity::findByProperty(const char* key, const char* value)
{
    if (!key || !value)
        return nullptr;
    return getProperty(key) == value ? this : nullptr;
}

void ThreeDEntity::refreshIcon(int visibleState, int groundPlane)
{
    if (!listItem)
        return;
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows)
        return;
    ItemIconState state;
    state.enabled = isEnabled() ? 1 : 0;
    // A misplaced entity ignores both arguments and its own group kind. Only the enabled state
    // still follows the entity.
    if (misplaced) {
        state.on = 1;
        state.misplaced = 1;
        state.groupKind = 1;
    } else {
        state.on = visibleState;
        state.alternate = groundPlane;
        state.groupKind = getGroupKind();
    }
    windows->setItemIcon(listItem, state);
}

void ThreeDEntity::applyColourToSubTree(const Vector3d& c)
{
    RotVkNode::traverseObjectTreeSum(this, [&c](ThreeDEntity* e) { return e->applyColour(c); });
}

void ThreeDEntity::resetColourOfSubTree()
{
    RotVkNode::traverseObjectTreeSum(this, [](ThreeDEntity* e) {
        e->resetColour();
        return 0;
    });
}

void ThreeDEntity::setHiLiteOfSubTree(bool on)
{
    RotVkNode::traverseObjectTreeSum(this, [on](ThreeDEntity* e) { return e->setHiLiteFlag(on); });
}

void ThreeDEntity::storeColour(const Vector3d& c)
{
    colour[0] = float(c.x);
    colour[1] = float(c.y);
    colour[2] = float(c.z);
    colour[3] = 1.0f;
}

// Relies on clone not linking the new child itself, since the child is appended here. The serial
// pairs collected on the way let copyUnreadInto re-anchor unread elements, so that call has to
// come after the loop.
void ThreeDEntity::cloneChildrenInto(ThreeDEntity* copy, RotVkNode* node)
{
    std::vector<std::pair<unsigned long long, unsigned long long>> copied;
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next) {
        if (ThreeDEntity* child = n->item->clone(node, copy, 1)) {
            copy->children.addTail(child);
            copied.emplace_back(n->item->getSerial(), child->getSerial());
        } else {
            CopyNotes::objectLeftOut(*n->item);
        }
    }
    copyUnreadInto(*copy, &copied);
}

void ThreeDEntity::copyUnreadInto(
    ThreeDEntity& copy, const std::vector<std::pair<unsigned long long, unsigned long long>>* copied) const
{
    // What lay beside a child lies beside its copy.
    const auto moved = [copied](UnreadPlace& place) {
        // With children 5 and 8 copied as 20 and 21, a place after 5 and before 8 becomes after 20
        // and before 21. The loop may run on after a replacement because a copy's serial is newer
        // than, and so different from, that of every original in the list.
        for (const auto& [from, to] : *copied) {
            if (place.after == from)
                place.after = to;
            if (place.before == from)
                place.before = to;
        }
    };
    // Both entities own their markup through a unique_ptr, so the copy needs an object of its own;
    // the original is left unchanged.
    copy.kept = copyOf(kept);
    if (!copied) {
        // The copy takes no members: what lay among them stays behind.
        if (copy.kept)
            copy.kept->comments.clear();
        for (const UnreadElement& element : unreadChildElements)
            CopyNotes::unreadLeftOut(*this, element);
        // The lambda above dereferences copied, so it may be used only past this return.
        return;
    }
    copy.unreadChildElements = unreadChildElements;
    for (UnreadElement& element : copy.unreadChildElements)
        moved(element.place);
    if (copy.kept)
        for (std::vector<UnreadElement>* list : { &copy.kept->elements, &copy.kept->comments })
            for (UnreadElement& element : *list)
                moved(element.place);
}

// A disabled entity stays as it was, while hide works whether it is enabled or not. The icon is
// set from isVisible() rather than from the field because subclasses may answer differently.
void ThreeDEntity::show()
{
    if (!isEnabled())
        return;
    visible = 1;
    refreshIcon(isVisible() ? 1 : 0, isGroundPlane() ? 1 : 0);
}

void ThreeDEntity::hide()
{
    visible = 0;
    refreshIcon(isVisible() ? 1 : 0, 0);
}

std::string ThreeDEntity::listedName() const
{
    const char* name = getName();
    return name ? name : "";
}

int ThreeDEntity::writeObjectInfo(bool showPage)
{
    showInfoRows(*this, "Object Info," + std::to_string(130) + ",Not implemented", showPage);
    return 0;
}

// A point answers false even when its connected bit is set.
bool ThreeDEntity::isConnected() const
{
    if (getObjectType() == ArPOINT)
        return false;
    return (statusBits & StatusConnected) != 0;
}

threeDrawClass_c* ThreeDEntity::getParentNodeView() const { return hostNode ? hostNode->getView() : nullptr; }

// Order matters with row vectors. Take a group that shifts by (1,0,0) and a node that turns x into
// y and then shifts by (0,0,5): the group origin goes to (1,0,0), then to (0,1,5). Multiplied the
// other way round it would land at (1,0,5).
double* ThreeDEntity::getTransfToWorld(RotVkNode* node, int mode, double* out)
{
    if (modelEntityDebug)
        writeTrace("ThreeDEntity::getTransfToWorld", "mode " + std::to_string(mode));
    double group[16];
    // When getTransform answers 0 its output is not relied on; the identity takes its place.
    if (!getTransform(group, mode))
        matIdentity(4, 4, group);
    RotVkNode* frame = node ? node : hostNode;
    if (!frame) {
        matCopy(16, group, out);
        return out;
    }
    double toWorld[16];
    frame->getTransfToLevel(toWorld, 0, mode == 1);
    // Row vectors: the group frame first, then the node chain.
    matMul(4, 4, 4, group, toWorld, out);
    return out;
}

void ThreeDEntity::hiLiteIn3Draw(bool on)
{
    trace("ThreeDEntity::hiLiteIn3Draw");
    if (!getParentNodeView()) {
        writeTrace("ThreeDEntity::hiLiteIn3Draw", "ERROR !! no threeDrawClass_c !!");
        return;
    }
    highlightInView(on, false);
}

// setHiLite has to run between the two hook calls, which draw the highlight and then the front
// buffer around the change. Without a view the flag still changes and the information is still
// written, and that also holds when the highlight is being taken off.
void ThreeDEntity::highlightInView(bool on, bool showPage)
{
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = view ? sceneViewHooks(view) : nullptr;
    if (hooks)
        hooks->drawHiLite();
    setHiLite(on);
    if (hooks)
        hooks->drawFrontBuffer();
    showObjectInformation(showPage);
}

void ThreeDEntity::changeTransformCallback()
{
    trace("ThreeDEntity::changeTransformCallback");
    highlightInView(true, true);
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows)
        return;
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    const int borderColour = (view && hooks) ? hooks->getBorderColour() : 0;
    // The name pointer comes from a temporary string and is good for this call only. A failure is
    // reported, but the dialog is still asked to show.
    if (windows->populateObjectPlacement(*this, listedName().c_str(), borderColour) != 0)
        std::cout << "ThreeDEntity::changeTransformCallback ==> Error populating Object Placement pop-up dialogue !!"
                  << std::endl;
    if (windows->showObjectPlacement() != 0)
        std::cout << "ThreeDEntity::changeTransformCallback ==> Error showing Object Placement pop-up dialogue !!"
                  << std::endl;
}

void ThreeDEntity::setCurrentEntity(bool clear)
{
    trace("ThreeDEntity::setCurrentEntity");
    // Only objects shown in a view have a Modelling Control to be current in.
    threeDrawClass_c* view = getParentNodeView();
    ModelWindowHooks* windows = modelWindowHooks();
    if (view && windows)
        windows->setCurrentEntity(view, clear ? nullptr : this);
}

// Makes the browser row if the entity may have one. A suppressed entity returns before the node is
// stored and so keeps its old host; an erased one does store it, which lets setDeleted(0) attach
// it again later.
int ThreeDEntity::idItemCommon(RotVkNode* node)
{
    if (isSuppressed())
        return 0;
    trace("ThreeDEntity::idItemCommon");
    hostNode = node;
    if (erased)
        return 0;
    ModelWindowHooks* windows = modelWindowHooks();
    // An entity that already has a row gets no second one, so attaching twice to the same node is
    // harmless for the browser.
    if (!node || !windows || !windows->modCntrlActive(node) || listItem)
        return 0;

    // Finds the row this one should follow. Among children A, B and C, C follows the row of B; for
    // A, or when B has no row, after stays null.
    EntityListViewItem* after = nullptr;
    if (treeObjectParent) {
        ListNode<ThreeDEntity>* previous = nullptr;
        for (ListNode<ThreeDEntity>* n = treeObjectParent->children.head; n; previous = n, n = n->next) {
            if (n->item == this) {
                after = previous ? previous->item->listItem : nullptr;
                break;
            }
        }
    }

    if (!treeObjectParent) {
        listItem = windows->createTopItem(*this, *node);
    } else {
        // A child cannot be listed before its parent, so a tree has to be attached from the top
        // down.
        if (!treeObjectParent->listItem) {
            writeTrace("ThreeDEntity::idItemCommon", "treeObjectParent is NULL !!");
            return 0;
        }
        listItem = windows->createChildItem(*this, treeObjectParent->listItem, after);
    }
    if (!listItem) {
        reportOutOfMemory();
        writeTrace("ThreeDEntity::idItemCommon", "out of memory!");
        return 0;
    }
    // hideObject comes before the icon is set, so that the icon is drawn from the state it leaves.
    if (misplaced)
        hideObject();
    refreshIcon(isVisible() ? 1 : 0, 0);
    return 1;
}

// The row is destroyed while the pointer is still known; only then are the pointers of the
// sub-tree cleared. That second step also runs when this entity has no row or there is no browser.
void ThreeDEntity::removeListItem()
{
    if (listItem) {
        if (BrowserEntryHooks* browser = browserEntryHooks())
            browser->destroyRow(listItem);
    }
    // The browser deletes the items of the sub-tree with this one.
    RotVkNode::traverseObjectTreeSum(this, [](ThreeDEntity* e) {
        e->listItem = nullptr;
        return 0;
    });
}

// Marks this entity alone; children lose their rows with it but keep their own erased value.
void ThreeDEntity::setDeleted(int flag)
{
    // Must be set before the walk below: idItemCommon makes no row while the mark is on, so
    // clearing it later would leave a restored object unlisted.
    erased = flag ? 1 : 0;
    displayListDirty = 1;
    if (erased) {
        removeListItem();
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->forgetObjectInfoRows(this);
        releasePlacementWindow("ThreeDEntity::setDeleted");
    } else if (hostNode) {
        RotVkNode::traverseObjectTreeWithArg(this, callSetHostNode, hostNode);
    }
}

// Does nothing while the window shows another object. Hiding is tried even when clearing has
// failed.
void ThreeDEntity::releasePlacementWindow(const char* caller)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows || !windows->objectPlacementShows(this))
        return;
    if (windows->clearObjectPlacement() != 0)
        writeTrace(caller, "Error clearing Object Placement pop-up dialogue !!");
    if (windows->hideObjectPlacement() != 0)
        writeTrace(caller, "Error hiding Object Placement pop-up dialogue !!");
}

// Rows written between the two describeObjectInfoOf calls are credited to this object. The closing
// null keeps later rows from being credited to it as well.
int ThreeDEntity::showObjectInformation(bool showPage)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (windows)
        windows->describeObjectInfoOf(this);
    const int answer = writeObjectInfo(showPage);
    if (windows)
        windows->describeObjectInfoOf(nullptr);
    return answer;
}

void ThreeDEntity::refreshObjectInformation()
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (windows && windows->objectInfoDescribes(this))
        showObjectInformation(false);
}

// The old row goes first because idItemCommon refuses to make one for an entity that still has a
// row.
int ThreeDEntity::detachFromBrowser(RotVkNode* node)
{
    removeListItem();
    return setHostNode(node);
}

// ---- branch operations ----

void ThreeDEntity::showBranch()
{
    if (getEntityKind() == EntityKindGroup && isSuppressed())
        return;
    RotVkNode::traverseObjectTreeSum(this, [](ThreeDEntity* e) {
        e->show();
        return 0;
    });
    // Ancestors are shown one by one, without their other children, since a shown branch under a
    // hidden parent would be inconsistent. hideBranch has no such step and leaves the ancestors
    // alone.
    for (ThreeDEntity* up = getParent(); up; up = up->getParent())
        up->show();
}

void ThreeDEntity::hideBranch()
{
    RotVkNode::traverseObjectTreeSum(this, [](ThreeDEntity* e) {
        e->hide();
        return 0;
    });
}

// The whole sub-tree is enabled, but the node is told of one target only, by the name of the
// entity the call was made on.
void ThreeDEntity::enableBranch()
{
    RotVkNode::traverseObjectTreeWithArg(this, callShowObject);
    if (hostNode) {
        const char* name = getName();
        hostNode->setTargetUsed(name ? name : "", true);
    }
}

void ThreeDEntity::disableBranch()
{
    RotVkNode::traverseObjectTreeWithArg(this, callHideObject);
    if (hostNode) {
        const char* name = getName();
        hostNode->setTargetUsed(name ? name : "", false);
    }
}

int ThreeDEntity::moveUnusedTreeToCloudBasket(int arg)
{
    return RotVkNode::traverseObjectTreeWithArg(this, callMoveUnusedToCloudBasket, arg);
}

int ThreeDEntity::moveTreeToCloudBasket(int arg)
{
    return RotVkNode::traverseObjectTreeWithArg(this, callMoveToCloudBasket, arg);
}

void ThreeDEntity::visitTree() { RotVkNode::traverseObjectTreeWithArg(this, callVisitHook); }

int ThreeDEntity::visitTreeWithTwoArgs(TargetMap* map, int flag)
{
    RotVkNode::traverseObjectTreeWithTwoArgs(this, callVisitHookTwoArgs, map, flag);
    return 1;
}

// ---- queries ----

bool ThreeDEntity::isDescendantOf(const ThreeDEntity* ancestor) const
{
    if (!ancestor)
        return false;
    // Climbs through the virtual getParent, so a class that overrides it decides which ancestors
    // count.
    for (const ThreeDEntity* up = getParent(); up; up = up->getParent())
        if (up == ancestor)
            return true;
    return false;
}

bool ThreeDEntity::containsEntity(const ThreeDEntity* other)
{
    // Each match adds 1 to the sum of the walk, and the result must be exactly 1.
    return RotVkNode::traverseObjectTreeSum(this, [other](ThreeDEntity* e) { return e == other ? 1 : 0; }) == 1;
}

int ThreeDEntity::isCurrentStandard() const
{
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks)
        return 0;
    return hooks->getStandard(getGroupKind()) == this ? 1 : 0;
}

// Only the given bits go: a mask of 7 with bits 2 becomes 5.
void ThreeDEntity::clearStateFlagsRecursive(int bits)
{
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        n->item->clearStateFlagsRecursive(bits);
    viewMask &= ~bits;
}

// Without a parent or a host node there is no list to check against, and name is left as it came.
// This entity's own name counts as taken when it stands in that list.
void ThreeDEntity::makeUniqueEntityName(std::string& name, const ThreeDEntity* parent) const
{
    const List<ThreeDEntity>* list = parent ? &parent->children : (hostNode ? &hostNode->getObjectList() : nullptr);
    if (!list)
        return;
    while (nameTaken(*list, name)) {
        // With "pipe9" and "pipe10" taken, "pipe9" splits into "pipe" and "9", becomes "pipe10"
        // and on the next pass "pipe11". For a name made of digits alone npos + 1 wraps to 0, so
        // the whole name is the number. The loop ends because the number keeps growing while the
        // list is finite.
        const std::size_t stem = name.find_last_not_of("0123456789") + 1;
        name = name.substr(0, stem) + incrementDigits(name.substr(stem));
    }
}

int ThreeDEntity::multipleClone(const CloneRequest& request)
{
    RotVkNode* node = request.node;
    ThreeDEntity* target = request.parent;
    if (!node && !target)
        return 0; // nowhere to put the copies
    const char* ownName = getName();
    const std::string baseName = ownName ? ownName : "";
    // What the copies leave out is said once they are made.
    CopyNotes notes;

    // From here on target is the new group, so the copies are named, linked and hosted inside it.
    // A count of 1 puts the copy straight under the given parent or node.
    if (request.count > 1) {
        ThreeDEntity* group = new GenericGroupObjectL(node, target, 0);
        if (target)
            target->children.addTail(group);
        else if (node)
            node->getObjectList().addTail(group);
        target = group;
    }

    List<ThreeDEntity>* list = target ? &target->children : (node ? &node->getObjectList() : nullptr);
    for (int i = 1; i <= request.count && list; ++i) {
        // With base (1,0,0), direction (0,1,0) and spacing 2, copy 1 is offset by (1,2,0) and copy
        // 3 by (1,6,0). The vector is made afresh for each copy because moveBy may change it in
        // place.
        Vector3d offset = request.basePoint + request.direction * (i * request.spacing);
        std::string copyName = baseName + std::to_string(i);
        // Copy 1 of "pipe" starts as "pipe1" and moves on to "pipe2" if a sibling has that name.
        // Each copy is linked before the next is named, so copies also avoid one another.
        makeUniqueEntityName(copyName, target);
        ThreeDEntity* copy = clone(node, target, 0);
        if (!copy) {
            CopyNotes::objectLeftOut(*this);
            continue;
        }
        copy->setName(copyName.c_str());
        list->addTail(copy);
        copy->moveBy(Vector3d(), offset);
    }

    if (target) {
        // Hosting waits until the copies are named and linked: idItemCommon looks for an entity's
        // place among its parent's children.
        RotVkNode::traverseObjectTreeWithArg(target, callSetHostNode, node);
    } else if (node) {
        for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n;) {
            // The next link is read first so that the loop survives if setHostNode takes the item
            // out of this list.
            ListNode<ThreeDEntity>* next = n->next;
            callSetHostNode(n->item, node);
            n = next;
        }
    }
    if (hostNode)
        hostNode->redrawView();
    return 42;
}

// ---- free forms ----

int menuCodeOf(ThreeDEntity* e) { return e ? e->getPopUpMenuCode() : -1; }

void hiLiteEntity(ThreeDEntity* e, bool on)
{
    if (e)
        e->hiLiteIn3Draw(on);
}

void setCurrentEntityOf(ThreeDEntity* e, bool clear)
{
    if (e)
        e->setCurrentEntity(clear);
}

void itemOpenedOf(ThreeDEntity* e)
{
    if (e)
        e->itemOpened();
}

bool isConnectedOf(const ThreeDEntity* e) { return e && e->isConnected(); }
bool statusBit3Of(const ThreeDEntity* e) { return e && e->hasThirdStatus(); }
bool isReferenceObjectOf(const ThreeDEntity* e) { return e && e->isReferenceObject(); }
bool statusQueryOf(const ThreeDEntity* e) { return e && e->statusQuery(); }

// Looks through all five kinds, whereas isCurrentStandard asks only for the slot of the entity's
// own group kind.
bool isStandardOfView(RotVkNode* node, const ThreeDEntity* e)
{
    SceneViewHooks* hooks = node ? sceneViewHooks(node->getView()) : nullptr;
    if (!node || !e || !node->getView() || !hooks)
        return false;
    for (int kind = 0; kind <= 4; ++kind)
        if (hooks->getStandard(kind) == e)
            return true;
    return false;
}

// The 0 given without a layer is a value releaseDisplayList ignores, so callers may hand it back
// untested.
int newDisplayListId()
{
    SceneViewLayer* layer = sceneViewLayer();
    return layer ? layer->newDisplayListId() : 0;
}

void releaseDisplayList(threeDrawClass_c* view, int list)
{
    SceneViewLayer* layer = sceneViewLayer();
    if (!layer || list <= 0)
        return;
    // The view's own hooks take the list when there are some; otherwise the layer deletes it
    // directly.
    if (SceneViewHooks* answers = sceneViewHooks(view))
        answers->releaseDisplayList(list);
    else
        layer->releaseDisplayList(list);
}

// These adapters give the tree walks plain functions to call while the virtual method still picks
// the class's behaviour. They expect a non-null entity. Those around void methods answer 0; the
// others pass the method's answer on to the walk.
int callShowObject(ThreeDEntity* e)
{
    e->showObject();
    return 0;
}

int callHideObject(ThreeDEntity* e)
{
    e->hideObject();
    return 0;
}

int callVisitHook(ThreeDEntity* e)
{
    e->visit();
    return 0;
}

int callMoveUnusedToCloudBasket(ThreeDEntity* e, int arg) { return e->moveUnusedToCloudBasket(arg); }
int callMoveToCloudBasket(ThreeDEntity* e, int arg) { return e->moveToCloudBasket(arg); }
int callVisitHookTwoArgs(ThreeDEntity* e, TargetMap* map, int flag) { return e->gatherTargets(map, flag); }
int callSetHostNode(ThreeDEntity* e, RotVkNode* node) { return e->setHostNode(node); }
