#pragma once
// The measurement state of a 3D view: the picks an interactive measurement
// takes in the view's 2D image windows and bubble views, the clicked picks
// gathered in groups (one per measured object, each with an object type
// code), and the flags the event handlers of the running interaction share.
//
// One PickList belongs to each 3D view. getModelMeasurementState makes it on
// the first request and hands the same record to every window of the view;
// it goes with the view (releaseModelMeasurementState is called as the view
// is destroyed). GUI thread only.

#include "math/List.h"
#include "math/Vector3.h"
#include "view2d/PickPoint.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <list>

class BubbleViewer;
class threeDrawClass_c;
class twoDrawClass_c;

// Object type codes of pick groups.
enum PickGroupType {
    PickUnknown = 0,
    PickPipe = 1,
    PickStandardPipe = 2,
    PickElbow = 3,
    PickFlange = 4,
    PickUnknownStructural = 5,
    PickIBeam = 6,
    PickCBeam = 7,
    PickBox = 8,
    // 9 has no name.
    PickAngle = 10,
    PickPoint3D = 11,
    PickPlane = 12,
};

// The state of the interaction a pick list serves (PickList::mode): picks
// are taken from the start; the bubble views go on to picking once the
// first pick of an element is in; ended once the interaction is over.
enum PickListState : int {
    PickListStart = 0,
    PickListPicking = 1,
    PickListEnded = 2,
};

// The name of a group type code ("Pipe", "IBeam", ...); empty for 9 and for
// codes outside 0..12.
const char* pickGroupTypeName(int type);

// The clicked picks of one measured object. The group does not own them.
class PickGroup : public MyNode {
public:
    explicit PickGroup(int type);
    // Unlinks its picks (they stay in the pick list) and leaves its lists.
    ~PickGroup() override;
    PickGroup(const PickGroup&) = delete;
    PickGroup& operator=(const PickGroup&) = delete;

    void addPick(PickPoint* pick);
    // The group's picks in order (its type's name first).
    void print() override;

    int type;
    List<PickPoint> picks;
    int serial;

    // The serial number the next group takes; starts at 1000.
    static int nextSerial;
};

// A 3-vector of doubles in a list: the world points a 3D view gives for a
// list of window points.
class PointNode : public MyNode {
public:
    PointNode() = default;
    explicit PointNode(const Vector3d& p) : point(p) { }
    void print() override { }

    Vector3d point;
};

// The window of the last pick: a 2D image window (a magnifier is one too)
// or a bubble viewer. Not owned, and null once that window is gone. Each
// kind is read back only as itself, so that a 2D window is never taken for
// a bubble viewer or the other way round.
class PickWindow {
public:
    PickWindow& operator=(std::nullptr_t)
    {
        window.clear();
        kind = Kind::None;
        return *this;
    }
    void setTwoDWindow(twoDrawClass_c* twoD);
    // The bubble viewers live in a later library: their setter and getter
    // are templates, made where the viewer's class is known.
    template <class Viewer = BubbleViewer> void setBubbleViewer(Viewer* viewer)
    {
        window = viewer;
        kind = viewer ? Kind::Bubble : Kind::None;
    }
    // The window as a 2D window; null when it is none or has gone.
    twoDrawClass_c* twoDWindow() const;
    // The window as a bubble viewer; null when it is none or has gone.
    template <class Viewer = BubbleViewer> Viewer* bubbleViewer() const
    {
        return kind == Kind::Bubble ? static_cast<Viewer*>(window.data()) : nullptr;
    }
    QWidget* widget() const { return window.data(); }
    bool isNull() const { return window.isNull(); }

private:
    enum class Kind { None, TwoD, Bubble };
    QPointer<QWidget> window;
    Kind kind = Kind::None;
};

class PickList {
public:
    PickList();
    virtual ~PickList();
    PickList(const PickList&) = delete;
    PickList& operator=(const PickList&) = delete;

    // Destroys every pick and group and sets every field back to its start
    // value.
    void reset();
    // Makes pick i (1-based, newest first) current; false, with no current
    // pick, when there is no such pick, else the pick's clicked flag.
    bool selectItem(unsigned int i);
    // Adds a copy of p, or writes it over the tracking pick (see the source).
    // True when a new pick was added, false when the newest was overwritten.
    bool addPick(const PickPoint& p);
    // Takes the click back from the newest clicked pick, dropping a tracking
    // pick in front of it, and drops the groups that have no picks left.
    void unclickLast();
    int getCount() const { return picks.count; }

    void setGroupFlag(bool on) { groupFlag = on; }
    void setSubKind(int kind) { subKind = kind; }
    void pushSubKind() { subKinds.push_back(subKind); }
    void setPickLimit(int limit) { pickLimit = limit; }
    int getPickLimit() const { return pickLimit; }
    void setOverlayDrawn(bool on) { overlayDrawn = on; }
    bool isOverlayDrawn() const { return overlayDrawn; }

    // The interaction's state (PickListState).
    int mode = PickListStart;
    // What every event callback of the interaction answers; true ends the
    // nested event loop of the capture.
    bool finished = false;
    int pickColumn = -1;
    int pickRow = -1;
    // Type code of the next group.
    int groupType = 0;
    std::list<int> subKinds;
    bool groupFlag = true;
    int subKind = 0;
    List<PickGroup> groups; // newest first; owned
    PickGroup* currentGroup = nullptr;
    List<PickPoint> picks; // newest first; owned
    PickPoint* currentPick = nullptr;
    int pickLimit = -1;
    // The window of the last pick: set by the pick handlers of the 2D
    // windows and the bubble viewers, cleared by reset and by a 2D window as
    // it closes its magnifier.
    PickWindow pickWindow;
    int markColumn = -1;
    int markRow = -1;
    bool lockPlanPosition = false;
    bool lockHeight = false;
    bool erasing = false;
    int pickValid = 1;
    bool inputSeen = true;
    bool overlayDrawn = false;

private:
    void destroyPicksAndGroups();
};

// The view's measurement state, made on the first call; null for a null view.
PickList* getModelMeasurementState(threeDrawClass_c* view);
// Destroys the view's measurement state; called as the view goes. Nothing
// for a view without one.
void releaseModelMeasurementState(threeDrawClass_c* view);
