#pragma once
// The modal pick loop of the bubble windows and what runs in it: the module
// state one loop at a time uses, the pick callbacks that turn a pick into a
// 3D point, the element kinds the wheel steps through, the pipe measured at
// a pick, and the six commands that start a loop on the active viewer.
//
// The loop works on the pick list of the scan's 3D view (PickList), whose
// fields carry these meanings here: mode the loop's state (PickListStart,
// PickListPicking, PickListEnded), finished its end, groupType the kind of
// the next group, groupFlag "the next pick starts a new group", pickWindow the
// viewer of the last readout, markColumn/markRow the hover pixel,
// pickColumn/pickRow the widget position of the last pick, lockPlanPosition
// Alt held (only the height may differ), lockHeight Shift held, pickValid
// the last readout's pixel holds a scan point, inputSeen a readout is
// pending.
//
// Implementation by concern: BubblePickLoop.cpp (loop, routing, keys,
// drawing), BubbleReadouts.cpp (readouts, callbacks, pixel conversions),
// BubbleMeasurePoints.cpp (pick handlers, active measurements),
// BubbleMeasurePipe.cpp (the pipe at a pick, gap and clash),
// BubbleCommands.cpp (the commands), BubblePipeFit.cpp (pipes from picks).

#include "math/Vector3.h"
#include "services/ModalCapture.h"

#include <QPointer>

#include <string>

class BubbleViewer;
class PickList;
class QObject;

// Turns the pick at widget position at (x, y, 0) of the viewer's active
// view into a 3D point written to result; a zero result means no point.
using BubblePickCallback = Vector3d* (*)(Vector3d& result, BubbleViewer* viewer, const Vector3i& at);

// ---- what the loop measures, and the pick states of a viewer in it ----
// The loop's mode; the numbers are those the commands have always used.
enum BubblePickMode : int {
    BubbleModeMeasurePoints = 0,
    BubbleModeOnePipe = 1,
    BubbleModeTwoPipes = 2,
    BubbleModeAnnotation = 3,
    BubbleModePipeRun = 5,
    BubbleModeStructure = 6,
};

// A viewer's pick state (BubbleViewer::pickState): the kind of element the
// next picks make, in the modes that have kinds (see the element kinds
// below; each is named after its group type). The wheel turns through
// 0..2 in a pipe run, 10..17 for structural elements and 20..21 when
// measuring points; the pick handlers move on within the same range.
enum BubblePickState : int {
    BubbleStateRunUnknown = 0,
    BubbleStateRunStandardPipe = 1,
    BubbleStateRunElbow = 2,
    BubbleStateUnknownStructural = 10,
    BubbleStateIBeam2 = 11, // an I-beam, sub-kind 2
    BubbleStateIBeam1 = 12, // an I-beam, sub-kind 1
    BubbleStateCBeam2 = 13,
    BubbleStateCBeam1 = 14,
    BubbleStateBox = 15,
    BubbleStateAngle = 16,
    BubbleStateUnnamedKind = 17, // group type 9
    BubbleStatePoint = 20,
    BubbleStatePlane = 21,
};

// ---- the state of the running loop ----
// The loop is modal, so one loop runs at a time and there is one state,
// bubblePickLoop(). Each field says who may change it. GUI thread only.
struct BubblePickLoopState {
    // What the loop measures (BubblePickMode): set by the command that
    // starts the loop, just before runPickLoop.
    int mode = BubbleModeMeasurePoints;
    // Space held: the views pan and zoom instead of picking. Changed only
    // by the loop's event handling.
    bool spaceHeld = false;
    // The pick callback and pick limit of the loop: set by runPickLoop; the
    // callback is cleared as the loop ends, and the one-pipe press handler
    // may switch it to pointAtPickCallback for a dragged pick.
    BubblePickCallback callback = nullptr;
    int limit = 2;
    // The filter of the running loop: made by runPickLoop, deleted as the
    // loop ends or its viewer goes (forgetPickLoopViewer); a child of the
    // viewer's drawing area, so null once that goes. Null outside a loop.
    QPointer<MeasuringLineEventWidget> filter;
    // The viewer whose loop runs, and the pick list it works on: set by
    // runPickLoop for the length of the loop, cleared by it and by
    // forgetPickLoopViewer.
    QPointer<BubbleViewer> owner;
    PickList* list = nullptr;
    // The image pixel of the last pick a pipe measurement refused for
    // holding no scan point, so that its press and its release say so once;
    // -1 when none. Reset by runPickLoop.
    int refusedColumn = -1;
    int refusedRow = -1;
    // The last press was a pick a pipe measurement did not take: its
    // release ends the same click, and measures nothing again. Set by the
    // press, cleared by the next press or release.
    bool pressRefused = false;
    // Whether the pipe measurement of the loop has written its heading to
    // the Log Window: set by its first pick, taken or not, so that picks it
    // does not take add no heading of their own. Reset by runPickLoop and
    // by a measurement that ends.
    bool pipeHeadingLogged = false;

    // Deletes the filter (it calls the viewer, so it goes first).
    void dropFilter();
};
BubblePickLoopState& bubblePickLoop();

int getBubblePickMode();
// A readout's HTML fragment as the status line shows rich text.
std::string richStatusText(const std::string& text);
// A viewer that goes while a loop runs: the loop no longer routes to it nor
// fits its picks, and a loop it runs ends.
void forgetPickLoopViewer(BubbleViewer* viewer);
// The filter's callback: the viewer (data) handles the event.
bool bubblePickEventCallback(void* viewer, QObject* widget, int eventType, int code, int x, int y);

// ---- element kinds ----
// What a pick state selects: the main view's cursor, the kind of the next
// group, its sub-kind and the pick limit (-1: unchanged).
struct BubblePickKind {
    int state;
    int mode;
    int cursor;
    int kind;
    int subKind;
    int limit;
};
// The row of the state; null for a state without one.
const BubblePickKind* bubblePickKindOf(int pickState);
// The state the wheel turns to from state in mode (delta >= 1 forwards);
// the state itself in modes without kinds.
int wheelPickState(int mode, int state, int delta);

// ---- pick callbacks ----
Vector3d* pointAtPickCallback(Vector3d& result, BubbleViewer* viewer, const Vector3i& at);
Vector3d* measurePipeAtPick(Vector3d& result, BubbleViewer* viewer, const Vector3i& at);
// Why a pick of a pipe measurement measured no pipe: "No pipe was measured
// at this pick: " and why, in the Log Window, where the measurement writes,
// and on the status line.
void reportPipePickNotTaken(const std::string& why);

// ---- the pipe measurement's comparison of a second pipe with the first ----
// Both pipes as reported (start and end of each centre segment, radius).
struct PipeGap {
    Vector3d secondAxisPoint; // the point of the second axis opposite the first pipe's start
    Vector3d centres; // first start minus that point
    double centreDistance = 0.0;
    double gap = 0.0; // negative when the pipes overlap
    Vector3d gapVector;
    bool clashing() const { return gap < 0.0; }
};
PipeGap comparePipes(const Vector3d& firstStart, const Vector3d& firstEnd, double firstRadius,
                     const Vector3d& secondStart, const Vector3d& secondEnd, double secondRadius);

// ---- commands on the active bubble viewer ----
void bubbleMeasurePoints();
void bubbleMeasureOnePipe();
void bubbleMeasureTwoPipes();
void bubbleAddAnnotation();
// 0 when it stops before the loop, else the loop's result.
int bubbleFitPipeRun();
void bubbleFitStructure();

// ---- model pipes made from bubble picks ----
class PipeObject;
class RotVkNode;
class ThreeDEntity;
class threeDrawClass_c;
// A pipe of the model (model coordinates) in node, under group when given;
// shown in the bubble windows' sphere views, recorded for undo, the view
// marked modified and redrawn.
PipeObject* addBubblePipe(threeDrawClass_c* view, RotVkNode* node, ThreeDEntity* group, const Vector3d& start,
                          const Vector3d& end, double radius);
