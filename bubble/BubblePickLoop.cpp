// The modal pick loop of a bubble viewer: the filter on the application and
// the nested event loop, the routing of events across the window family and
// the viewers of other scans, the keys of the start and picking states, the
// wheel's element kinds and the lines between the picks.

#include "bubble/BubbleViewer.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleScanWindows.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "services/CursorStack.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"
#include "view2d/PickList.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <iostream>
#include <utility>

// Runs a picking session as a nested event loop. runPickLoop resets the pick list, installs a
// filter over the widgets of this viewer, its relatives and the other scans' viewers, then blocks.
// Filtered events come in through bubblePickEventCallback to handlePickEvent, which finds the
// viewer owning the widget, feeds the view or the pick list, and dispatches by the list's mode. A
// handler ends the session through endPickOperation, whose finished flag travels back as the
// filter's result. The static state returned here is shared by all viewers, so a command sets its
// mode before it calls runPickLoop.
BubblePickLoopState& bubblePickLoop()
{
    static BubblePickLoopState state;
    return state;
}

// Can be called twice for one loop, by forgetPickLoopViewer and again as runPickLoop unwinds:
// deleting a null pointer does nothing.
void BubblePickLoopState::dropFilter()
{
    delete filter.data();
    filter = nullptr;
}

namespace {

constexpr int keyShift = 4128, keyControl = 4129, keyAlt = 4131;

// The columns are state, mode, cursor, group kind, sub-kind and pick limit, where -1 keeps the
// limit the loop was started with. Rows are found by state, so their order is free. wheelPickState
// steps by arithmetic on the state numbers and does not read this table, so a new kind also needs
// its modulus there changed.
const BubblePickKind pickKinds[] = {
    { BubbleStateRunUnknown, BubbleModePipeRun, 5, PickUnknown, 0, 100 },
    { BubbleStateRunStandardPipe, BubbleModePipeRun, 6, PickStandardPipe, 0, 100 },
    { BubbleStateRunElbow, BubbleModePipeRun, 7, PickElbow, 0, 100 },
    { BubbleStateUnknownStructural, BubbleModeStructure, 9, PickUnknownStructural, 0, 100 },
    { BubbleStateIBeam2, BubbleModeStructure, 10, PickIBeam, 2, 100 },
    { BubbleStateIBeam1, BubbleModeStructure, 11, PickIBeam, 1, 100 },
    { BubbleStateCBeam2, BubbleModeStructure, 12, PickCBeam, 2, 100 },
    { BubbleStateCBeam1, BubbleModeStructure, 13, PickCBeam, 1, 100 },
    { BubbleStateBox, BubbleModeStructure, 14, PickBox, 0, 100 },
    { BubbleStateAngle, BubbleModeStructure, 15, PickAngle, 0, 100 },
    { BubbleStateUnnamedKind, BubbleModeStructure, 16, 9, 0, 100 },
    { BubbleStatePoint, BubbleModeMeasurePoints, 17, PickPoint3D, 0, -1 },
    { BubbleStatePlane, BubbleModeMeasurePoints, 18, PickPlane, 0, -1 },
};

// Every scan node under the model's viewpoints.
std::vector<ImageNode*> modelScanNodes(threeDrawClass_c* view)
{
    std::vector<ImageNode*> nodes;
    RotVkNode* world = view ? view->getBaseNode() : nullptr;
    if (!world)
        return nodes;
    // Only direct children of a viewpoint are looked at; the cast gives null for those that are
    // not image nodes, and they are skipped.
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                nodes.push_back(node);
    return nodes;
}

// Accepts null, so callers can pass a parentViewer that may not be set. repaint() paints at once,
// where update() would wait for the event loop.
void repaintViewOf(BubbleViewer* viewer)
{
    if (viewer && viewer->getView() && viewer->getView()->drawingArea)
        viewer->getView()->drawingArea->repaint();
}

} // namespace

int getBubblePickMode() { return bubblePickLoop().mode; }

// Searching backwards from position 0 can match only at the very start, so this is a prefix test
// and a text already wrapped is not wrapped twice. An empty text stays empty instead of becoming a
// pair of bare tags.
std::string richStatusText(const std::string& text)
{
    // The readouts are HTML fragments (coloured coordinates); the status
    // line shows a text as rich text only when it opens with <qt>.
    if (text.empty() || text.rfind("<qt>", 0) == 0)
        return text;
    return "<qt>" + text + "</qt>";
}

// Does nothing when no loop runs. The viewer pointer must still be usable here, since its view and
// inset are read to take their widgets out of the filter.
void forgetPickLoopViewer(BubbleViewer* viewer)
{
    BubblePickLoopState& loop = bubblePickLoop();
    if (!loop.owner || !viewer)
        return;
    // Picks refer to their viewer by plain pointer. Nulling it here keeps work done after the
    // loop, such as fitting pipes, from following a pointer to a viewer that has gone.
    if (loop.list)
        for (ListNode<PickPoint>* n = loop.list->picks.head; n; n = n->next)
            if (n->item->frame == viewer)
                n->item->frame = nullptr;
    if (viewer == loop.owner) {
        // The filter calls the viewer: it goes first, then the loop ends.
        loop.dropFilter();
        loop.owner = nullptr;
        loop.list = nullptr;
        // Makes enterLoop return inside runPickLoop, which finds through its own guard pointer
        // that the viewer has gone and leaves without touching it.
        NestedLoop::exitLoop();
        return;
    }
    auto& others = loop.owner->viewerList2;
    others.erase(std::remove(others.begin(), others.end(), viewer), others.end());
    if (loop.filter && viewer->getView()) {
        loop.filter->removeWidget(viewer->getView()->drawingArea);
        if (viewer->getView()->insetView)
            loop.filter->removeWidget(viewer->getView()->insetView->drawingArea);
    }
}

// data is the viewer that runPickLoop gave the filter, whichever window the event came from. The
// result is true once the pick list is finished; a null viewer gives false.
bool bubblePickEventCallback(void* data, QObject* widget, int eventType, int code, int x, int y)
{
    auto* viewer = static_cast<BubbleViewer*>(data);
    return viewer ? viewer->handlePickEvent(widget, eventType, code, x, y) : false;
}

const BubblePickKind* bubblePickKindOf(int pickState)
{
    for (const BubblePickKind& kind : pickKinds)
        if (kind.state == pickState)
            return &kind;
    return nullptr;
}

// Stepping back adds one less than the number of states, which keeps the remainder from going
// negative. In a pipe run, state 0 backwards gives (0 + 2) % 3 = 2. For structure, state 17
// forwards has i = 7 and (7 + 1) % 8 = 0, so it wraps to 10, and state 10 backwards gives 10 + 7 =
// 17.
int wheelPickState(int mode, int state, int delta)
{
    // A delta of 0 counts as backwards.
    const bool forwards = delta >= 1;
    if (mode == BubbleModePipeRun)
        return forwards ? (state + 1) % 3 : (state + 2) % 3;
    if (mode == BubbleModeStructure) {
        const int i = state - BubbleStateUnknownStructural;
        return BubbleStateUnknownStructural + (forwards ? (i + 1) % 8 : (i + 7) % 8);
    }
    // With two states both directions lead to the same one, so delta is not looked at.
    if (mode == BubbleModeMeasurePoints)
        return state == BubbleStatePoint ? BubbleStatePlane : BubbleStatePoint;
    return state;
}

// Prefers the list of the 3D view, so viewers with the same 3D view work on one list and a pick
// begun in one window can go on in another. The viewer's own list is made on first need and is
// used only while there is no shared one. The caller does not own the result.
PickList* BubbleViewer::pickList()
{
    if (PickList* list = getModelMeasurementState(getThreeDraw()))
        return list;
    if (!ownPickList)
        ownPickList = std::make_unique<PickList>();
    return ownPickList.get();
}

bool BubbleViewer::ownsPickWidget(const QObject* widget) const
{
    if (!widget || !view)
        return false;
    if (widget == view->drawingArea)
        return true;
    if (view->insetView && widget == view->insetView->drawingArea)
        return true;
    QWidget* sphere = view->sphereGlWidget();
    return sphere && widget == sphere;
}

// Needs the loop's filter to exist already, otherwise it returns without watching anything. Mouse
// tracking is turned on because Qt otherwise sends moves only while a button is down, and the
// hover readout needs them all the time.
void BubbleViewer::watchViewerWidgets(BubbleViewer* other)
{
    BubblePickLoopState& loop = bubblePickLoop();
    if (!other || !other->view || !loop.filter)
        return;
    auto watch = [&loop](QWidget* w) {
        if (!w || !loop.filter)
            return;
        loop.filter->addWidget(w);
        w->setMouseTracking(true);
    };
    watch(other->view->drawingArea);
    watch(other->view->sphereGlWidget());
    if (other->view->insetView)
        watch(other->view->insetView->drawingArea);
}

// Returns 0 when no loop was started and 1 when one ran to its end. A result of 1 is also given
// when the viewer was deleted during the loop, so a caller must not assume that the viewer still
// exists.
int BubbleViewer::runPickLoop(BubblePickCallback callback, int limit)
{
    if (!callback || !view)
        return 0;
    BubblePickLoopState& loop = bubblePickLoop();
    // Checked before any loop field is written here, so the waiting loop keeps its callback, limit
    // and list until it has unwound.
    if (loop.owner) {
        // A loop started while one waits (its command reached other than
        // by a button, which ends the waiting loop first) would leave the
        // waiting one behind it with nothing to end it: both end.
        if (loop.filter)
            loop.filter->sendEscape();
        showStatusMessage("The pick that was waiting has ended: choose the command again.");
        return 0;
    }
    loop.callback = callback;
    view->setShowMeasuredLines(limit == 1);
    loop.limit = limit;
    loop.refusedColumn = loop.refusedRow = -1;
    loop.pipeHeadingLogged = false;
    PickList* list = pickList();
    list->reset();
    list->setPickLimit(limit);
    // Has to come before the watchViewerWidgets calls below, which add widgets to this filter.
    if (!loop.filter)
        loop.filter
            = new MeasuringLineEventWidget(qApp, view->drawingArea, "lineEvent", &bubblePickEventCallback, this);
    view->drawingArea->setMouseTracking(true);
    CursorStack* stack = view->cursorStack();
    // The matching pop is in endPickOperation, not at the end of this function.
    if (stack)
        stack->pushCrossCursor();
    watchViewerWidgets(this);
    if (parentViewer)
        watchViewerWidgets(parentViewer);
    for (BubbleViewer* child : childViewers)
        watchViewerWidgets(child);

    // Each mode starts at the first of its kinds. The last branch also takes the modes without
    // kinds, where the wheel leaves the state alone.
    if (loop.mode == BubbleModeStructure) {
        pickState = BubbleStateUnknownStructural;
    } else if (loop.mode == BubbleModeMeasurePoints) {
        pickState = BubbleStatePoint;
        view->setCursorType(17);
    } else {
        pickState = BubbleStateRunUnknown;
    }

    // Collects the viewers of other scans, and their children, to which handlePickEvent may pass
    // events. This viewer's own children are not put in, as they are reached through childViewers.
    // The pointers are plain ones; forgetPickLoopViewer takes out a viewer that goes while the
    // loop runs.
    viewerList2.clear();
    threeDrawClass_c* threeDraw = getThreeDraw();
    auto* ownNode = dynamic_cast<ImageNode*>(scanNode);
    for (ImageNode* node : modelScanNodes(threeDraw)) {
        for (ScanNodeWindow* window : {node->getBubbleViewer(), node->getImageBubbleViewer()}) {
            BubbleViewer* other = bubbleViewerOf(window);
            if (!other || other == this)
                continue;
            // Lends this scan's cursor stack to the other scans for the length of the loop; the
            // unshare calls after the loop take it back.
            if (ownNode && node != ownNode)
                node->shareCursorStack(ownNode->getActiveCursorStack());
            watchViewerWidgets(other);
            viewerList2.push_back(other);
            for (BubbleViewer* child : other->childViewers) {
                watchViewerWidgets(child);
                viewerList2.push_back(child);
            }
        }
    }
    if (stack)
        stack->reapplyTop();
    clearThreeDMarks();

    // The loop ends when a handler leaves the list's end flag set, or when
    // this viewer goes (forgetPickLoopViewer).
    QPointer<QWidget> alive(this);
    // Set only just before the loop is entered and cleared right after it, so a non-null owner
    // means that a loop is running. The test at the top of this function relies on that.
    loop.owner = this;
    loop.list = list;
    NestedLoop::enterLoop();
    loop.owner = nullptr;
    loop.list = nullptr;

    loop.dropFilter();
    // The viewer is deleted at this point, so no member may be touched: only locals and the static
    // loop state are used.
    if (!alive) {
        loop.callback = nullptr;
        return 1;
    }
    // Escape in the start state resets the list, while Escape during picking keeps the picks, and
    // those are what is fitted here.
    if (loop.mode != BubbleModeStructure)
        fitPipesFromPicks(list);

    // The nodes are gathered afresh, because scans may have been opened or closed while the loop
    // ran.
    for (ImageNode* node : modelScanNodes(getThreeDraw()))
        node->unshareCursorStack();
    repaintViewOf(this);
    if (view->insetView)
        view->hideInsetView();
    repaintViewOf(parentViewer);
    for (BubbleViewer* child : childViewers)
        repaintViewOf(child);
    for (BubbleViewer* other : viewerList2)
        repaintViewOf(other);
    viewerList2.clear();
    loop.callback = nullptr;
    return 1;
}

// A z of -1 means that there is no image pixel at this position, and a missing view is reported
// the same way. The conversion uses activeView, which handlePickEvent sets to the inset or the
// main view before calling.
Vector3i BubbleViewer::pickPixel(int x, int y)
{
    UkBubbleView* v = activeView ? activeView : view;
    if (!v)
        return Vector3i(0, 0, -1);
    return v->viewToImagePixel(Vector3i(x, y, 0));
}

// A state without a row changes nothing. Pipe run and structure kinds set the limit to 100,
// whereas the point and plane rows hold -1 and so keep the limit given to runPickLoop.
void BubbleViewer::applyPickKind()
{
    const BubblePickKind* kind = bubblePickKindOf(pickState);
    if (!kind)
        return;
    PickList* list = pickList();
    if (view)
        view->setCursorType(kind->cursor);
    list->groupType = kind->kind;
    list->subKind = kind->subKind;
    if (kind->limit >= 0)
        list->setPickLimit(kind->limit);
}

// Returns true once the pick list is finished, which ends the loop. Key events are handled by the
// viewer they are given to, whatever the widget; pointer events go to the viewer that owns the
// widget. A forwarded event is not forwarded again, since the receiver owns the widget.
bool BubbleViewer::handlePickEvent(QObject* widget, int eventType, int code, int x, int y)
{
    const bool keyEvent = eventType == PickEventKeyPress || eventType == PickEventKeyRelease;
    if (!keyEvent && !ownsPickWidget(widget)) {
        auto ownsView = [widget](BubbleViewer* v) {
            return v && v->view
                && (widget == v->view->drawingArea || (v->view->insetView && widget == v->view->insetView->drawingArea));
        };
        if (parentViewer && ownsView(parentViewer))
            return parentViewer->handlePickEvent(widget, eventType, code, x, y);
        for (BubbleViewer* child : childViewers)
            if (ownsView(child))
                return child->handlePickEvent(widget, eventType, code, x, y);
        for (BubbleViewer* other : viewerList2)
            if (ownsView(other) || other->ownsPickWidget(widget))
                return other->handlePickEvent(widget, eventType, code, x, y);
        return false;
    }
    if (!view)
        return false;
    // Pixel conversion and the events sent on to the view both use activeView. Each return below
    // this point sets it back to the main view.
    activeView = view;
    if (view->insetView && widget == view->insetView->drawingArea)
        activeView = view->insetView;

    PickList* list = pickList();
    BubblePickLoopState& loop = bubblePickLoop();
    CursorStack* stack = view->cursorStack();
    bool toView = false;
    if (code == QtKeyCodes::oldKeySpace && keyEvent) {
        if (eventType == PickEventKeyPress) {
            if (stack) {
                stack->save(pendingPicks);
                stack->reset();
            }
            loop.spaceHeld = true;
            toView = true;
        } else {
            // toView stays false on release, so this event goes on below and reaches
            // handleKeyRelease like any other key.
            if (stack)
                stack->restore(pendingPicks);
            loop.spaceHeld = false;
        }
    } else if (eventType == PickEventWheel) {
        list->subKind = 0;
        // In a pipe run or structure the wheel changes the kind even with Space held, and the view
        // then gets the event as well. When measuring points, Space makes the wheel go to the view
        // alone. In the other modes a wheel without Space only clears the sub-kind.
        if (loop.mode == BubbleModePipeRun || loop.mode == BubbleModeStructure
            || (loop.mode == BubbleModeMeasurePoints && !loop.spaceHeld)) {
            clearActiveMeasurements();
            pickState = wheelPickState(loop.mode, pickState, code);
            // Unless the event goes to the view, the hover pick added further down uses up this
            // flag within the same event and so opens a group of the new kind.
            list->groupFlag = true;
            applyPickKind();
        } else if (loop.mode == BubbleModeMeasurePoints) {
            toView = true;
        }
        if (loop.spaceHeld)
            toView = true;
    } else if (loop.spaceHeld) {
        toView = true;
    }

    if (toView) {
        // Space held: the view pans and zooms as it would outside the loop.
        drawPicks(list, true);
        auto* target = static_cast<QWidget*>(activeView);
        const QPointF at(x, y);
        const QPointF global = target->mapToGlobal(at);
        if (eventType == PickEventPress || eventType == PickEventRelease) {
            const bool press = eventType == PickEventPress;
            // The event can live on the stack because sendEvent delivers it before returning and
            // does not take ownership, unlike postEvent.
            QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            if (code == 1)
                QApplication::sendEvent(target, &event);
        } else if (eventType == PickEventMove) {
            // A move carries no button of its own, so the held state is filled in from
            // leftButtonDown; the view can then tell a drag from a plain hover.
            QMouseEvent event(QEvent::MouseMove, at, global, Qt::NoButton,
                              UkBubbleView::leftButtonDown ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        } else if (eventType == PickEventWheel) {
            QWheelEvent event(at, global, QPoint(), QPoint(0, code), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        }
        activeView = view;
        return false;
    }

    Vector3i pixel(0, 0, 0);
    if (!keyEvent && eventType != PickEventLeave) {
        pixel = pickPixel(x, y);
        // A press or release off the image is dropped before it reaches the list. A move goes on,
        // so that its readout is still updated.
        if ((eventType == PickEventPress || eventType == PickEventRelease) && pixel.z == -1) {
            activeView = view;
            return false;
        }
    }
    // A leave has no position: it takes the hover pick away (handleLeave).
    if (eventType != PickEventLeave) {
        // Built as an unclicked pick, which is how handleLeave later tells it from one the user
        // made. Its frame is what forgetPickLoopViewer compares when a viewer goes.
        PickPoint hover(false);
        hover.frame = this;
        hover.x = pixel.x;
        hover.y = pixel.y;
        if (list->groupFlag) {
            list->currentGroup = nullptr;
            list->groupFlag = false;
        }
        list->addPick(hover);
    }
    // Assumed valid before the handlers run; one that finds no scan point clears it, and its text
    // is then shown in red.
    list->pickValid = 1;

    std::optional<std::string> text;
    if (list->mode == PickListStart) {
        switch (eventType) {
        case PickEventPress:
            loop.pressRefused = false;
            text = startStateHandlePress(code, x, y);
            break;
        case PickEventRelease:
            // Reads and clears the flag in one step, so one refused press swallows one release. No
            // text is set, which leaves the message about the refusal on the status line.
            if (std::exchange(loop.pressRefused, false))
                break;
            text = pickingStateHandleButton(code, x, y);
            break;
        case PickEventMove:
            text = showPositionInfo(code, x, y, false);
            break;
        case PickEventKeyPress:
            text = startStateHandleKeyPress(code);
            break;
        case PickEventKeyRelease:
            text = handleKeyRelease();
            break;
        default: break;
        }
    } else if (list->mode == PickListPicking) {
        switch (eventType) {
        case PickEventPress:
            list->pushSubKind();
            text = pickingStateHandleButton(code, x, y);
            break;
        case PickEventRelease:
            // A pipe can be measured by dragging in this mode, so the release counts too. In the
            // other modes the press has already done the work.
            if (loop.mode == BubbleModeOnePipe)
                text = pickingStateHandleButton(code, x, y);
            break;
        case PickEventMove:
            text = showChangeFromPrevious(code, x, y);
            break;
        case PickEventKeyPress:
            text = pickingStateHandleKeyPress(code);
            break;
        case PickEventKeyRelease:
            text = handleKeyRelease();
            break;
        case PickEventLeave:
            text = handleLeave();
            break;
        default: break;
        }
    }
    // An unset text leaves the status line as it is, while an empty string is still passed on to
    // it.
    if (text) {
        const std::string shown = richStatusText(*text);
        if (list->pickValid)
            showStatusMessage(shown.c_str());
        else
            showStatusMessageColour(shown.c_str(), "red");
    }
    activeView = view;
    return list->finished;
}

// The order matters: the lines are erased while the list still holds its picks, and the end marks
// are set after the reset so that it cannot undo them. The pop answers the cross cursor pushed by
// runPickLoop.
void BubbleViewer::endPickOperation(bool resetList)
{
    PickList* list = pickList();
    drawPicks(list, true);
    if (resetList)
        list->reset();
    list->mode = PickListEnded;
    list->finished = true;
    if (view)
        if (CursorStack* stack = view->cursorStack())
            stack->pop();
}

// Keys arrive at the viewer running the loop, while the pointer may be over another one. The
// viewer of the last readout is therefore asked to open the inset, so that it appears where the
// user is looking.
std::optional<std::string> BubbleViewer::controlKey()
{
    PickList* list = pickList();
    auto* owner = list->pickWindow.bubbleViewer();
    if (owner && owner != this)
        return owner->startStateHandleKeyPress(keyControl);
    if (!view)
        return std::nullopt;
    view->showInsetView();
    if (ModellerBubbleView* inset = view->insetView) {
        // The inset may not have existed when the loop began watching widgets, so it is added now;
        // handleKeyRelease takes it out again.
        if (MeasuringLineEventWidget* filter = bubblePickLoop().filter)
            filter->addWidget(inset->drawingArea);
        inset->drawingArea->setMouseTracking(true);
        inset->switchToSphereView(true);
        inset->show();
    }
    return std::nullopt;
}

std::optional<std::string> BubbleViewer::startStateHandleKeyPress(int key)
{
    std::cout << "BubbleViewer::startStateHandleKeyPress()" << std::endl;
    PickList* list = pickList();
    list->inputSeen = true;
    if (key == QtKeyCodes::oldKeyEscape) {
        clearThreeDMarks();
        endPickOperation(true);
        return std::nullopt;
    }
    if (key == keyControl)
        return controlKey();
    // Shift and Alt have no effect until the list is in the picking state.
    return std::nullopt;
}

std::optional<std::string> BubbleViewer::pickingStateHandleKeyPress(int key)
{
    PickList* list = pickList();
    list->inputSeen = true;
    if (key == QtKeyCodes::oldKeyEscape) {
        clearThreeDMarks();
        // The picks stay for the operation that started the loop.
        endPickOperation(false);
    } else if (key == keyShift) {
        // This lock and the Alt one hold until the next key release, which clears both.
        list->lockHeight = true;
    } else if (key == keyAlt) {
        list->lockPlanPosition = true;
    } else if (key == keyControl) {
        auto* owner = list->pickWindow.bubbleViewer();
        if (owner && owner != this)
            return owner->startStateHandleKeyPress(keyControl);
        return controlKey();
    }
    return std::nullopt;
}

// No key code comes in, so releasing any key drops both locks and hides the inset, whichever key
// had set them.
std::optional<std::string> BubbleViewer::handleKeyRelease()
{
    PickList* list = pickList();
    list->inputSeen = true;
    list->lockPlanPosition = false;
    list->lockHeight = false;
    BubbleViewer* viewer = this;
    // Owners point at live viewers of this loop; the guard only bounds a
    // chain that came back on itself.
    for (int guard = 0; guard < 64; ++guard) {
        // Follows the viewer of the last readout from list to list until one names itself or none.
        // If A's list names B, B's locks are cleared too; if B has no inset the work is done,
        // otherwise B's own list is looked at next, and when it names B the walk stops and B's
        // inset is hidden.
        auto* owner = viewer->pickList()->pickWindow.bubbleViewer();
        if (!owner || owner == viewer)
            break;
        viewer = owner;
        PickList* theirs = viewer->pickList();
        theirs->lockPlanPosition = false;
        theirs->lockHeight = false;
        if (!viewer->view || !viewer->view->insetView)
            return std::nullopt;
    }
    if (viewer->view && viewer->view->insetView) {
        ModellerBubbleView* inset = viewer->view->insetView;
        viewer->view->hideInsetView();
        if (MeasuringLineEventWidget* filter = bubblePickLoop().filter)
            filter->removeWidget(inset->drawingArea);
    }
    return std::nullopt;
}

std::optional<std::string> BubbleViewer::handleLeave()
{
    PickList* list = pickList();
    list->inputSeen = true;
    const bool previousClicked = list->selectItem(2);
    // A mark column of -1 means that a leave has already been dealt with, so a second one in a row
    // redraws nothing.
    if (previousClicked && list->markColumn != -1) {
        // The rubber band ends at the hover pick: without it the lines end
        // at the last pick.
        if (list->picks.head && !list->picks.head->item->isClicked()) {
            PickPoint* hover = list->picks.head->item;
            // Cleared before the delete, so that currentPick is not left pointing at freed memory.
            if (list->currentPick == hover)
                list->currentPick = nullptr;
            delete hover;
        }
        drawPicks(list, false);
    }
    list->markColumn = -1;
    list->markRow = -1;
    return std::nullopt;
}

// Does nothing while the inset is shown. Erasing acts on the view at once, whereas drawing only
// sets the overlay flag and asks for a repaint, so several calls before the next paint cost a
// single one.
void BubbleViewer::drawPicks(PickList* list, bool eraseOnly)
{
    if (!view || !list || view->isInsetShown())
        return;
    if (eraseOnly) {
        view->drawPickList(nullptr, list, std::string(), false, 0, true, true);
        return;
    }
    // The lines are overlay state: the next paint of the drawing area (or
    // of the sphere view's widget) draws them over the panorama.
    list->setOverlayDrawn(true);
    if (view->drawingArea)
        view->drawingArea->update();
    if (QWidget* sphere = view->sphereGlWidget(); sphere && view->sphereMode)
        sphere->update();
}
