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

#include <list>

class threeDrawClass_c;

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

    // 0 while picks are taken, 2 once the interaction has ended (the bubble
    // views also use 1).
    int mode = 0;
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
    // The window of the last pick (a 2D image window, its magnifier or a
    // bubble viewer); not owned, null once that window is gone.
    QPointer<QWidget> pickWindow;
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
