/*
 * Keeps pairs of model objects in two parallel lists and turns them into a pose for one viewpoint.
 * Objects arrive by picking or by drops, are checked row by row, copied into working lists and
 * handed to the matcher, whose result is written to the node. Row position is the only link
 * between the two objects of a pair, so adding, moving or removing a row on one side changes the
 * pairing. The node, the saved previous pose and the pseudo-point list are shared state: register
 * fills them, unregister uses them up, and opening for another viewpoint resets the undo. The free
 * functions at the end route menu choices and drops from the list widgets back to the entries and
 * lists.
 */
#include "registration/RegistrationTable.h"
#include "model/scenetree/ModelDocument.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "registration/RegistrationMatcher.h"
#include "registration/RegistrationTablePopUp.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/PopFunction.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>

#include <memory>
#include <new>
#include <vector>

namespace {

// The index is the message code: 0 to 3 line up with RegistrationMatchCode, 4 to 6 are the
// refusals set by firewallDropsRegTable. Reordering the strings therefore changes what the user is
// told. Entry 3 holds a %d and has to go through formatMessage with an int.
const char* const regTableMessages[] = {
    "Lists do not contain enough objects!\nAdd further matches and try again.",
    "The objects in the lists do not match or are too noisy!\nCheck objects and try again.",
    "The given matches do not provide enough information!\nAdd further matches and try again.",
    "The registration was successful.\n%d matches were used to compute the transformation.",
    "Object must be from the Viewpoint you want to register!\nPlease correct and try again.",
    "Cannot register using clouds!\nSelect ordinary objects and try again.",
    "Cannot register using composites or flows!\nSelect ordinary objects and try again.",
};

// Returns the pointer itself by reference, so that ensureRegistrationTable can fill it and
// deleteRegistrationTable can reset it. It stays null until the first of these fills it.
std::unique_ptr<RegistrationTable>& programTable()
{
    static std::unique_ptr<RegistrationTable> table;
    return table;
}

// Whether entity's host node is node or lies below it.
bool hostedUnder(const ThreeDEntity* entity, const RotVkNode* node)
{
    // A missing entity, host or node answers false, so callers treat an object without a place in
    // the tree as not belonging to the viewpoint.
    const RotVkNode* host = entity ? entity->getHostNode() : nullptr;
    return host && node && host->isDescendantOf(node);
}

// Copies the entry pointers in row order, so that callers can index them. The walk is bounded by
// the count, and the pointers hold only while the entries stay in the list.
std::vector<RegistrationEntity*> entriesOf(List<RegistrationEntity>& list)
{
    std::vector<RegistrationEntity*> out;
    ListNode<RegistrationEntity>* n = list.head;
    for (int i = 0; i < list.count; ++i, n = n->getNext())
        out.push_back(n->item);
    return out;
}

// The working copy of an object: its clone, or the object itself for a kind
// that makes none.
struct WorkingCopy {
    std::unique_ptr<ThreeDEntity> clone;
    ThreeDEntity* original = nullptr;
    ThreeDEntity* object() const { return clone ? clone.get() : original; }
};

// Builds one copy for each entry that still has its object, in row order. The matcher pairs by
// order within a type, so this order must be kept.
std::vector<WorkingCopy> workingCopies(List<RegistrationEntity>& list)
{
    std::vector<WorkingCopy> copies;
    for (RegistrationEntity* entry : entriesOf(list)) {
        ThreeDEntity* entity = entry->getEntity();
        if (!entity)
            continue;
        WorkingCopy copy;
        copy.original = entity;
        // A null clone leaves the pointer empty, and object() then falls back to the original.
        copy.clone.reset(entity->clone(entity->getHostNode(), nullptr, 0));
        copies.push_back(std::move(copy));
    }
    return copies;
}

// The results point into the copies without owning them, so the vector of copies must outlive
// every use of the returned list. The geometry comes from the copy, but the frame from the
// original.
std::vector<MatchObject> matchList(std::vector<WorkingCopy>& copies, const RotVkNode* side)
{
    std::vector<MatchObject> out;
    for (WorkingCopy& c : copies)
        out.push_back(matchObjectOf(c.object(), *c.original, side));
    return out;
}

// Restores the override cursor however the registration ends.
struct BusyCursor {
    // The constructor and destructor form a pair; keep the object in a scope that ends before a
    // message is shown, as registerObjects does.
    BusyCursor() { setBusyCursor(); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The position of a label in its list is the menu index the handlers receive. Both handlers accept
// only 0, so a further label needs a matching case there.
struct RegTableMenus {
    std::list<PopFunction> listMenu;
    std::list<PopFunction> entryMenu;
    RegTableMenus()
    {
        appendMenuEntries(listMenu, { "&Remove All" });
        appendMenuEntries(entryMenu, { "&Remove" });
    }
};

} // namespace

const char* registrationMessage(int code)
{
    // Codes outside the table give an empty string instead of null: with seven entries, 6 is the
    // last valid code and 7 or -1 gives "".
    if (code < 0 || code >= int(std::size(regTableMessages)))
        return "";
    return regTableMessages[code];
}

// ---- RegistrationEntity ----

RegistrationEntity::RegistrationEntity(ThreeDEntity* entity)
{
    if (entity)
        watched.addTail(entity);
}

RegistrationEntity::~RegistrationEntity()
{
    // A row of a list widget that is gone went with it.
    if (item && listView && listView->getListWidget())
        delete item;
    item = nullptr;
    watched.clear();
}

// The list holds at most the one object given to the constructor. An empty list means that there
// was none or that it has since been destroyed, so callers must test for null.
ThreeDEntity* RegistrationEntity::getEntity() const { return watched.count ? watched.head->item : nullptr; }

bool RegistrationEntity::createItem()
{
    ThreeDEntity* entity = getEntity();
    GenericListView* widget = listView ? listView->getListWidget() : nullptr;
    if (!widget || !entity || item)
        return true;
    try {
        const char* name = entity->getName();
        // The item is assigned only if construction succeeds; after a bad_alloc it is still null
        // and a later call can try again.
        item = new EntityListViewItem(ItemObject(this), widget, false, name ? name : "", entity->getObjectType(),
            entity->getEntityKind(), entity->isEnabled(), entity->isVisible(), false, false, false,
            entity->getGroupKind());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return false;
    }
    // The fourth and fifth arguments are the match and mismatch flags that setIconMatch sets. Both
    // are false here, so a new row carries neither until it is checked.
    item->setIcon(entity->isEnabled(), entity->isVisible(), false, false, false, false, true, entity->getGroupKind());
    return true;
}

void RegistrationEntity::setIconMatch(bool match)
{
    if (!item) {
        logStream() << "RegistrationEntity::setIconMatch ==> theTreeObject is NULL!" << std::endl;
        return;
    }
    ThreeDEntity* entity = getEntity();
    // An entry whose object is gone can still be marked: it is drawn as enabled and visible with
    // group kind 0. checkMatchings relies on this to flag such rows as mismatches.
    const bool enabled = entity ? entity->isEnabled() : true;
    const bool visible = entity ? entity->isVisible() : true;
    item->setIcon(enabled, visible, false, match, !match, false, true, entity ? entity->getGroupKind() : 0);
}

int RegistrationEntity::linkCallReg(int menuIndex)
{
    if (menuIndex != 0) {
        logStream() << "RegistrationEntity::linkCallReg ==> ERROR! menuIndex = " << menuIndex << std::endl;
        return 1;
    }
    // The entry is gone after this line, so neither this method nor its caller may touch it again;
    // only the constant result is returned.
    delete this;
    return 1;
}

// ---- RegistrationListView ----

RegistrationListView::RegistrationListView(RegistrationTable* owner)
    : table(owner)
{
}

// The entries ask this list for its widget while they are destroyed, to decide whether to delete
// their rows. They are deleted here in the body because the widget pointer, declared last, would
// be the first member to go.
RegistrationListView::~RegistrationListView() { deleteAll(); }

GenericListView* RegistrationListView::getListWidget() const { return listWidget.data(); }

void RegistrationListView::setListWidget(GenericListView* widget) { listWidget = widget; }

RegistrationEntity* RegistrationListView::addObject(ThreeDEntity* entity)
{
    auto* entry = new RegistrationEntity(entity);
    // The list has to be set before createItem, which finds the widget through it; without it no
    // row would be made.
    entry->setListView(this);
    entries.addTail(entry);
    entry->createItem();
    return entry;
}

void RegistrationListView::moveObject(RegistrationEntity* entry, RegistrationEntity* target)
{
    // Moving an entry behind itself has to stop here: once taken out it could no longer be found
    // as its own target and would land at the end.
    if (!entry || entry == target || !entries.getNodeOf(entry))
        return;
    entries.removeItem(entry);
    // The target is looked up after the removal, so its next node is already the right neighbour.
    // With A B C D and A moved behind C, the list is first B C D, then A goes in before D, giving
    // B C A D. A null or unlisted target, or one that is last, sends the entry to the end.
    ListNode<RegistrationEntity>* after = target ? entries.getNodeOf(target) : nullptr;
    if (after && after->next)
        entries.insertBefore(after->next, entry);
    else
        entries.addTail(entry);
    if (entry->getItem())
        displaceItem(entry->getItem(), target ? target->getItem() : nullptr);
}

void RegistrationListView::deleteAll() { entries.deleteAll(true); }

int RegistrationListView::linkCallRegTable(int menuIndex)
{
    if (menuIndex != 0) {
        logStream() << "RegistrationListView::linkCallRegTable ==> ERROR! menuIndex = " << menuIndex << std::endl;
        return 1;
    }
    deleteAll();
    return 1;
}

const std::list<PopFunction>* RegistrationListView::registrationMenuTable(int which) { return getRegTableMenu(which); }

int RegistrationListView::linkCallRegTable(RegistrationEntity* entry, int tableIndex, int itemIndex)
{
    // The leading :: selects the free function, since the member overloads of the same name would
    // hide it. That function calls back into the entry or into the one-argument overload above.
    return ::linkCallRegTable(this, entry, tableIndex, itemIndex);
}

bool RegistrationListView::moveEntityWithinRegTable(RegistrationEntity* entry, RegistrationEntity* target)
{
    return ::moveEntityWithinRegTable(this, entry, target);
}

bool RegistrationListView::copyEntityToRegTable(RotVkNode* sourceNode, ThreeDEntity* entity)
{
    return ::copyEntityToRegTable(sourceNode, this, entity);
}

// ---- RegistrationTable ----

RegistrationTable::RegistrationTable() = default;

RegistrationTable::~RegistrationTable()
{
    // Only empties the table's own list; the points themselves stay in the model.
    // removePseudoPoints is the one that deletes them.
    pseudoPoints.clear();
    if (popup) {
        // The dialog is detached first, so that it holds no pointer to this table while it is
        // being deleted.
        popup->setTable(nullptr);
        // The frame owns the dialog.
        if (BackingFrame* frame = popup->getFrame())
            delete frame;
        else
            delete popup.data();
    }
    // The lists go after the dialog. Their widget pointers turn null when the widgets are
    // destroyed, and the entries then leave alone the rows that went with them.
    referenceList.reset();
    unregisteredList.reset();
}

void RegistrationTable::setPopup(RegistrationTablePopUp* dialog) { popup = dialog; }

// The dialog must be set before this call, or the lists get no widgets and their entries no rows.
// If memory runs out a list can remain null, which is why other methods test both pointers.
void RegistrationTable::createLists()
{
    try {
        referenceList = std::make_unique<RegistrationListView>(this);
        unregisteredList = std::make_unique<RegistrationListView>(this);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return;
    }
    if (popup) {
        referenceList->setListWidget(popup->addReferenceList(referenceList.get()));
        unregisteredList->setListWidget(popup->addUnregisteredList(unregisteredList.get()));
    }
}

void RegistrationTable::showPopup()
{
    if (popup)
        popup->showInFrame();
    popupHidden = false;
}

void RegistrationTable::hidePopup()
{
    if (popup)
        popup->dismiss();
    popupHidden = true;
}

void RegistrationTable::setCaption(const std::string& modelName)
{
    if (popup)
        popup->setCaption(modelName);
}

void RegistrationTable::setBorderColour(int colour)
{
    if (popup)
        popup->setBorderColour(colour);
}

void RegistrationTable::setViewpointName(const std::string& name)
{
    if (popup)
        popup->setViewpointName(name);
}

// Ends the possibility of undoing but leaves the viewpoint's pose and the pseudo-points as they
// are.
void RegistrationTable::deleteAll()
{
    if (referenceList)
        referenceList->deleteAll();
    if (unregisteredList)
        unregisteredList->deleteAll();
    haveRegistered = false;
}

// The pseudo-point list must be emptied before work starts on the new viewpoint. Otherwise its
// first Register would call removePseudoPoints and delete the points of the previous viewpoint
// from the model.
void RegistrationTable::openFor(RotVkNode& viewpoint, const std::string& modelName, int borderColour)
{
    setCaption(modelName);
    setBorderColour(borderColour);
    setViewpointName(viewpoint.getNameString());
    deleteAll();
    // The last viewpoint's pseudo-points stay with its registration.
    pseudoPoints.clear();
    node = &viewpoint;
    showPopup();
}

void RegistrationTable::forgetNode(const RotVkNode* gone)
{
    // Compares addresses only and reads nothing from the node, so the call also works while the
    // node is being destroyed. Other nodes are ignored, and the entries of both lists stay.
    if (!gone || node != gone)
        return;
    node = nullptr;
    haveRegistered = false;
}

// Collects pairs until a pick returns nothing. An object is added only once its partner has been
// picked too, so both lists grow together and new rows face each other.
bool RegistrationTable::addMatchings()
{
    if (!node) {
        logStream() << "RegistrationTable::addMatchings ==> parentNode is NULL!" << std::endl;
        return false;
    }
    threeDrawClass_c* view = node->getView();
    if (!view || !referenceList || !unregisteredList)
        return false;
    for (;;) {
        showStatusMessage("Pick an object from the Viewpoint that you want to register. Hit 'Esc' key when finished.");
        ThreeDEntity* first = view->pickObjectOfType(0, nullptr);
        if (!first) {
            showStatusMessage("Selecting registration correspondences: done.");
            return true;
        }
        if (!hostedUnder(first, node)) {
            showMessage("Object must be from the Viewpoint\nyou want to register!\nPlease try again.", MessageError);
            continue;
        }
        view->drawHiLite();
        first->setHiLiteFlag(true);
        view->drawFrontBuffer();

        ThreeDEntity* second = nullptr;
        // Repeats only the second pick: a wrong reference object does not cost the user the first
        // choice. Cancelling here drops the unfinished pair, clears the first object's highlight
        // and adds nothing.
        for (;;) {
            showStatusMessage(
                "Pick corresponding object from the reference Viewpoint/ImageNode. Hit 'Esc' key when finished.");
            second = view->pickObjectOfType(first->getObjectType(), nullptr);
            if (!second) {
                showStatusMessage("Done.");
                first->setHiLiteFlag(false);
                view->redraw();
                return true;
            }
            // The reverse of the test on the first object: the reference has to lie outside the
            // viewpoint, because an object that moves along with it cannot fix its pose.
            if (!hostedUnder(second, node))
                break;
            showMessage("The reference object must not be from\nthe Viewpoint being registered!\nPlease try again.",
                MessageError);
        }
        view->drawHiLite();
        second->setHiLiteFlag(true);
        view->drawFrontBuffer();
        unregisteredList->addObject(first);
        referenceList->addObject(second);
    }
}

// Compares row i of one list with row i of the other and stops at the first failure. With plane,
// pipe against plane, sphere, row 0 is marked as matching, row 1 as mismatched on both sides, and
// the result is false. Rows after the failing one keep the icon they had.
bool RegistrationTable::checkMatchings()
{
    if (!referenceList || referenceList->getEntries().isEmpty()) {
        showMessage("There are no objects to reference against!\nVerification failed.", MessageError);
        return false;
    }
    if (!unregisteredList || unregisteredList->getEntries().isEmpty()) {
        showMessage("There are no objects to register!\nVerification failed.", MessageError);
        return false;
    }
    const std::vector<RegistrationEntity*> reference = entriesOf(referenceList->getEntries());
    const std::vector<RegistrationEntity*> unregistered = entriesOf(unregisteredList->getEntries());
    if (reference.size() != unregistered.size()) {
        showMessage("There must be the same number of objects in each list!\nVerification failed.", MessageError);
        return false;
    }
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ThreeDEntity* a = reference[i]->getEntity();
        ThreeDEntity* b = unregistered[i]->getEntity();
        // An object deleted since it was listed matches nothing.
        if (!a || !b || a->getObjectType() != b->getObjectType()) {
            reference[i]->setIconMatch(false);
            unregistered[i]->setIconMatch(false);
            showMessage("One or more objects do not match!\nVerification failed.", MessageError);
            return false;
        }
        reference[i]->setIconMatch(true);
        unregistered[i]->setIconMatch(true);
        // This comes after the marking, so a pair of equal type shows as matching even when this
        // test rejects it. With no node set, hostedUnder is false and the check fails here.
        if (!hostedUnder(b, node)) {
            showMessage("Unregistered objects must be from\nthe Viewpoint you want to register!\nVerification failed.",
                MessageError);
            return false;
        }
    }
    return true;
}

void RegistrationTable::removePseudoPoints()
{
    // Nothing in the loop shortens the list explicitly; it ends because a destroyed point drops
    // out of this list as well. The view must forget the point before the deletion, or it could
    // keep a pointer to a dead object.
    while (pseudoPoints.count) {
        ThreeDEntity* point = pseudoPoints.head->item;
        threeDrawClass_c* view = point->getParentNodeView();
        if (view)
            view->forgetPickedEntity(point);
        // The point leaves its node's lists as it goes.
        delete point;
    }
}

// Serves both registering and undoing. The node must not be null, which both callers test
// beforehand. The matrices are rebuilt before the redraw so that the view shows the new pose.
void RegistrationTable::applyPose(const Vector3d& rotation, const Vector3d& translation)
{
    node->setRT(rotation.x, rotation.y, rotation.z, translation.x, translation.y, translation.z);
    node->rebuildMatrices();
    if (threeDrawClass_c* view = node->getView())
        view->redrawHiLite();
    node->setDynamic(1);
}

// True means that a solve was attempted, not that it succeeded; the user learns the outcome from
// the message. False means that the lists failed the check or there was no node.
bool RegistrationTable::registerObjects()
{
    if (!checkMatchings())
        return false;
    if (!node) {
        logStream() << "RegistrationTable::registerObjects ==> parentNode is NULL!" << std::endl;
        return false;
    }
    // The frame for the reference side, which is also the frame the resulting pose is expressed
    // in. The parent stands in when the node has no world view.
    RotVkNode* world = node->getWorldView();
    if (!world)
        world = node->getParentNode();
    // A second Register makes its pseudo-points afresh.
    removePseudoPoints();

    std::vector<WorkingCopy> reference = workingCopies(referenceList->getEntries());
    std::vector<WorkingCopy> unregistered = workingCopies(unregisteredList->getEntries());
    // In metres, so 3 mm; it applies only when the node has no document to supply its own
    // threshold.
    double threshold = 0.003;
    if (const ModelDocument* model = node->getDocument()) {
        bool angular = false;
        threshold = model->registrationThreshold(angular);
    }
    RegistrationMatcher matcher(threshold);
    int code = MatchNoFit;
    {
        // The inner block ends the busy cursor before any message box opens. The reference list is
        // placed in the world's frame and the other in the node's own, so the node's current pose
        // does not enter the second list.
        BusyCursor busy;
        code = matcher.run(matchList(reference, world), matchList(unregistered, node));
    }
    // Taken over whatever the result code is, so that points from a failed attempt can also be
    // removed later.
    for (ThreeDEntity* point : matcher.pseudoPoints)
        pseudoPoints.addTail(point);

    if (code == MatchSucceeded) {
        // The pose must be saved before applyPose overwrites it. Only one step is kept: if
        // Register takes pose A to B and a second Register takes B to C, the saved pose is B and
        // Unregister returns there, not to A.
        previousRotation = node->getRotation();
        previousTranslation = node->getTranslation();
        haveRegistered = true;
        applyPose(matcher.rotation, matcher.translation);
        showMessage(formatMessage(registrationMessage(MatchSucceeded), int(reference.size())), MessageInformation);
    } else {
        showMessage(registrationMessage(code), MessageError);
    }
    return true;
}

bool RegistrationTable::unregisterObjects()
{
    if (!node) {
        logStream() << "RegistrationTable::uregisterObjects ==> parentNode is NULL!" << std::endl;
        return false;
    }
    // Has to run before deleteAll, which clears the flag. Without a registration to undo, the pose
    // is left alone, but the pseudo-points and both lists are still cleared.
    if (haveRegistered)
        applyPose(previousRotation, previousTranslation);
    removePseudoPoints();
    deleteAll();
    return true;
}

// ---- the program's table ----

RegistrationTable* registrationTable() { return programTable().get(); }

RegistrationTable& ensureRegistrationTable()
{
    std::unique_ptr<RegistrationTable>& table = programTable();
    if (!table) {
        table = std::make_unique<RegistrationTable>();
        // The dialog is opened before createLists, which needs it for the widgets. A failure is
        // only logged: the table remains usable, with lists that have no rows on screen.
        if (openRegistrationTablePopUp(table.get()) != 0)
            logStream() << "RotVkNode::registerWithObjects ==> error popping-up 'Viewpoint Registration' dialogue!"
                        << std::endl;
        table->createLists();
    }
    return *table;
}

// Resetting a unique_ptr clears the stored pointer before the object is deleted, so
// registrationTable() already answers null while the table and its dialog are destroyed.
void deleteRegistrationTable() { programTable().reset(); }

// ---- what the list widgets call ----

int linkCallRegTable(RegistrationListView* list, RegistrationEntity* entry, int /*table*/, int item)
{
    // The entry takes precedence over the list. It may have deleted itself by the time this
    // returns.
    if (entry)
        return entry->linkCallReg(item);
    if (list)
        return list->linkCallRegTable(item);
    logStream() << "linkCallRegTable ==> both regEnt and rlv are NULL !!" << std::endl;
    return -1;
}

bool moveEntityWithinRegTable(RegistrationListView* list, RegistrationEntity* entry, RegistrationEntity* target)
{
    if (!registrationTable())
        return false;
    if (!entry || !list) {
        logStream() << "moveEntityWithinRegTable ==> NULL source entity or list: srceEntity, srceDestList = "
                    << static_cast<const void*>(entry) << ", " << static_cast<const void*>(list) << std::endl;
        return false;
    }
    // An entry that is not in this list is ignored by moveObject, so true means that the request
    // was passed on, not that a row moved.
    list->moveObject(entry, target);
    return true;
}

// True means that the drop is allowed, in spite of the name, and status is then left untouched.
// The type tests come first: a cloud from a different viewpoint dropped on the unregistered list
// gives 5, not 4.
bool firewallDropsRegTable(int& status, ThreeDEntity* entity, RotVkNode* sourceNode, RegistrationListView* list)
{
    const int type = entity ? entity->getObjectType() : 0;
    if (type == ArCOMPOSITE_GROUP || type == ArPIPE_FLOW_GROUP) {
        status = 6;
        return false;
    }
    if (type == ArCLOUD) {
        status = 5;
        return false;
    }
    RegistrationTable* table = list ? list->getTable() : nullptr;
    // Only the unregistered list requires the source node to be the viewpoint or lie below it.
    // With no source node or no viewpoint set, a drop there is refused with 4.
    if (table && list == table->getUnregisteredList()
        && !(sourceNode && table->getNode() && sourceNode->isDescendantOf(table->getNode()))) {
        status = 4;
        return false;
    }
    return true;
}

bool copyEntityToRegTable(RotVkNode* sourceNode, RegistrationListView* list, ThreeDEntity* entity)
{
    if (!registrationTable())
        return false;
    if (!sourceNode || !list || !entity) {
        logStream() << "copyEntityToRegTable ==> NULL node, list or entity: srceNode, destList, srceEntity = "
                    << static_cast<const void*>(sourceNode) << ", " << static_cast<const void*>(list) << ", "
                    << static_cast<const void*>(entity) << std::endl;
        return false;
    }
    int status = 0;
    if (!firewallDropsRegTable(status, entity, sourceNode, list)) {
        showMessage(registrationMessage(status), MessageError);
        return false;
    }
    list->addObject(entity);
    return true;
}

const std::list<PopFunction>* getRegTableMenu(int which)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned pointers. Any value other than 0 gives the entry menu.
    static const RegTableMenus menus;
    return which == 0 ? &menus.listMenu : &menus.entryMenu;
}
