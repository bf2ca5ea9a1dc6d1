/*
 * Keeps the picks of an interactive measurement, newest first, and gathers the clicked ones into
 * groups. The newest pick follows the pointer while it is unclicked: addPick overwrites it until a
 * click fixes it, and the next call then starts a new one. unclickLast steps back by one click.
 * The list owns picks and groups, while groups and the current pointers only refer to them. One
 * list per 3D view is held in a static map and is destroyed when the view goes.
 */
#include "view2d/PickList.h"

#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawClass.h"

#include <iostream>
#include <map>
#include <memory>

namespace {

// Indexed by the PickGroupType code, so the order must stay in step with that enum.
const char* const groupTypeNames[] = {
    "Unknown", "Pipe", "StandardPipe", "Elbow", "Flange", "Unknown Structural", "IBeam",
    "CBeam", "Box", "", "Angle", "Point", "Plane",
};

std::map<threeDrawClass_c*, std::unique_ptr<PickList>>& measurementStates()
{
    static std::map<threeDrawClass_c*, std::unique_ptr<PickList>> states;
    return states;
}

} // namespace

const char* pickGroupTypeName(int type)
{
    if (type < 0 || type >= int(sizeof(groupTypeNames) / sizeof(groupTypeNames[0])))
        return "";
    return groupTypeNames[type];
}

// ---- PickGroup ----

int PickGroup::nextSerial = 1000;

PickGroup::PickGroup(int type_)
    : type(type_)
    , serial(nextSerial++)
{
}

PickGroup::~PickGroup() { picks.clear(); }

void PickGroup::addPick(PickPoint* pick)
{
    if (pick)
        picks.addTail(pick);
}

void PickGroup::print()
{
    std::cout << "Group " << serial << " " << pickGroupTypeName(type) << std::endl;
    ListNode<PickPoint>* node = picks.head;
    for (int i = 0; i < picks.count && node; ++i, node = node->getNext())
        node->item->print();
}

// ---- PickWindow ----

void PickWindow::setTwoDWindow(twoDrawClass_c* twoD)
{
    window = twoD;
    kind = twoD ? Kind::TwoD : Kind::None;
}

twoDrawClass_c* PickWindow::twoDWindow() const
{
    // The kind stays TwoD after the window is destroyed, but the QPointer is null by then, so the
    // cast gives null.
    return kind == Kind::TwoD ? static_cast<twoDrawClass_c*>(window.data()) : nullptr;
}

// ---- PickList ----

PickList::PickList() = default;

PickList::~PickList()
{
    reset();
}

void PickList::destroyPicksAndGroups()
{
    // Both point at objects the lists own, which are destroyed below.
    currentGroup = nullptr;
    currentPick = nullptr;
    // Groups first: a pick that goes leaves its group's list on its own, but
    // there is no need to walk them twice.
    groups.deleteAll(true);
    picks.deleteAll(true);
}

// PickGroup::nextSerial is left alone, so group serials run on across resets.
void PickList::reset()
{
    destroyPicksAndGroups();
    subKinds.clear();
    mode = PickListStart;
    finished = false;
    pickColumn = -1;
    pickRow = -1;
    groupType = 0;
    groupFlag = true;
    subKind = 0;
    pickLimit = -1;
    pickWindow = nullptr;
    markColumn = -1;
    markRow = -1;
    lockPlanPosition = false;
    lockHeight = false;
    erasing = false;
    pickValid = 1;
    inputSeen = true;
    overlayDrawn = false;
}

bool PickList::selectItem(unsigned int i)
{
    currentPick = nullptr;
    // For i = 0 the unsigned subtraction wraps to the largest value, so one comparison rejects
    // both 0 and numbers beyond the count.
    if (i - 1u >= static_cast<unsigned int>(picks.count))
        return false;
    ListNode<PickPoint>* node = picks.getNode(static_cast<int>(i));
    if (!node)
        return false;
    currentPick = node->item;
    // False can also mean an existing pick that is not clicked; currentPick is then set, which
    // addPick relies on.
    return currentPick->isClicked();
}

bool PickList::addPick(const PickPoint& p)
{
    // A first pick is stored without a group, even when it is already clicked; the group made for
    // a later click collects it.
    if (picks.count == 0) {
        picks.addHead(new PickPoint(p));
        return true;
    }
    if (selectItem(1)) {
        picks.addHead(new PickPoint(p));
        return true;
    }
    PickPoint* newest = currentPick;
    *newest = p;
    if (!p.isClicked())
        return false;
    if (!currentGroup) {
        currentGroup = new PickGroup(groupType);
        // Example: A arrives clicked in an empty list, B arrives unclicked, then B is overwritten
        // by a click. The group is made only now and takes A first, then B.
        if (picks.count >= 2) {
            PickPoint* second = picks.getNode(2)->item;
            if (second->isClicked())
                currentGroup->addPick(second);
        }
        groups.addHead(currentGroup);
    }
    currentGroup->addPick(newest);
    return false;
}

void PickList::unclickLast()
{
    if (picks.count == 1) {
        picks.head->item->setClicked(false);
    } else if (picks.count > 1) {
        PickPoint* newest = picks.head->item;
        if (!newest->isClicked()) {
            if (currentPick == newest)
                currentPick = nullptr;
            delete newest; // leaves the pick list and any group
        }
        // With the tracking pick gone, the head is the pick clicked before it; if nothing was
        // dropped, it is the newest pick itself.
        picks.head->item->setClicked(false);
    }
    ListNode<PickGroup>* node = groups.head;
    const int n = groups.count;
    for (int i = 0; i < n && node;) {
        // Deleting a group takes its node out of the list, so the successor is read first and the
        // count was saved before the loop.
        ListNode<PickGroup>* next = node->next;
        PickGroup* group = node->item;
        if (group->picks.count == 0) {
            if (currentGroup == group)
                currentGroup = nullptr;
            delete group;
        }
        node = next;
        ++i;
    }
}

// ---- the measurement state of the views ----

PickList* getModelMeasurementState(threeDrawClass_c* view)
{
    if (!view)
        return nullptr;
    // The states are keyed by the view's address: a view's state must go
    // with it, or a later view made at that address would take it over.
    static const bool releasedWithTheirViews = (addThreeDrawGoneFunction(&releaseModelMeasurementState), true);
    (void)releasedWithTheirViews;
    // Indexing inserts an empty entry for a new view. The map holds the list by pointer, so the
    // address returned stays the same until the view is released.
    std::unique_ptr<PickList>& state = measurementStates()[view];
    if (!state)
        state = std::make_unique<PickList>();
    return state.get();
}

// Pointers obtained earlier from getModelMeasurementState for this view dangle after this call.
void releaseModelMeasurementState(threeDrawClass_c* view)
{
    measurementStates().erase(view);
}
