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

int bubblePickMode = 0;
bool bubbleSpaceHeld = false;
BubblePickCallback bubblePickCallback = nullptr;
int bubblePickLimit = 2;
MeasuringLineEventWidget* bubblePickFilter = nullptr;

namespace {

// The viewer whose loop runs, and the pick list it works on.
BubbleViewer* pickLoopOwner = nullptr;
PickList* pickLoopList = nullptr;

constexpr int keyShift = 4128, keyControl = 4129, keyAlt = 4131;

const BubblePickKind pickKinds[] = {
    {0, 5, 5, 0, 0, 100},    {1, 5, 6, 2, 0, 100},    {2, 5, 7, 3, 0, 100},    {10, 6, 9, 5, 0, 100},
    {11, 6, 10, 6, 2, 100},  {12, 6, 11, 6, 1, 100},  {13, 6, 12, 7, 2, 100},  {14, 6, 13, 7, 1, 100},
    {15, 6, 14, 8, 0, 100},  {16, 6, 15, 10, 0, 100}, {17, 6, 16, 9, 0, 100},  {20, 0, 17, 11, 0, -1},
    {21, 0, 18, 12, 0, -1},
};

// Every scan node under the model's viewpoints.
std::vector<ImageNode*> modelScanNodes(threeDrawClass_c* view)
{
    std::vector<ImageNode*> nodes;
    RotVkNode* world = view ? view->getBaseNode() : nullptr;
    if (!world)
        return nodes;
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                nodes.push_back(node);
    return nodes;
}

void repaintViewOf(BubbleViewer* viewer)
{
    if (viewer && viewer->getView() && viewer->getView()->drawingArea)
        viewer->getView()->drawingArea->repaint();
}

} // namespace

int getBubblePickMode() { return bubblePickMode; }

std::string richStatusText(const std::string& text)
{
    // The readouts are HTML fragments (coloured coordinates); the status
    // line shows a text as rich text only when it opens with <qt>.
    if (text.empty() || text.rfind("<qt>", 0) == 0)
        return text;
    return "<qt>" + text + "</qt>";
}

void forgetPickLoopViewer(BubbleViewer* viewer)
{
    if (!pickLoopOwner || !viewer)
        return;
    if (pickLoopList)
        for (ListNode<PickPoint>* n = pickLoopList->picks.head; n; n = n->next)
            if (n->item->frame == viewer)
                n->item->frame = nullptr;
    if (viewer == pickLoopOwner) {
        // The filter calls the viewer: it goes first, then the loop ends.
        delete bubblePickFilter;
        bubblePickFilter = nullptr;
        pickLoopOwner = nullptr;
        pickLoopList = nullptr;
        NestedLoop::exitLoop();
        return;
    }
    auto& others = pickLoopOwner->viewerList2;
    others.erase(std::remove(others.begin(), others.end(), viewer), others.end());
    if (bubblePickFilter && viewer->getView()) {
        bubblePickFilter->removeWidget(viewer->getView()->drawingArea);
        if (viewer->getView()->insetView)
            bubblePickFilter->removeWidget(viewer->getView()->insetView->drawingArea);
    }
}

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

int wheelPickState(int mode, int state, int delta)
{
    const bool forwards = delta >= 1;
    if (mode == 5)
        return forwards ? (state + 1) % 3 : (state + 2) % 3;
    if (mode == 6) {
        const int i = state - 10;
        return 10 + (forwards ? (i + 1) % 8 : (i + 7) % 8);
    }
    if (mode == 0)
        return state == 20 ? 21 : 20;
    return state;
}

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

void BubbleViewer::watchViewerWidgets(BubbleViewer* other)
{
    if (!other || !other->view || !bubblePickFilter)
        return;
    auto watch = [](QWidget* w) {
        if (!w || !bubblePickFilter)
            return;
        bubblePickFilter->addWidget(w);
        w->setMouseTracking(true);
    };
    watch(other->view->drawingArea);
    watch(other->view->sphereGlWidget());
    if (other->view->insetView)
        watch(other->view->insetView->drawingArea);
}

int BubbleViewer::runPickLoop(BubblePickCallback callback, int limit)
{
    if (!callback || !view)
        return 0;
    bubblePickCallback = callback;
    view->setShowMeasuredLines(limit == 1);
    bubblePickLimit = limit;
    PickList* list = pickList();
    list->reset();
    list->setPickLimit(limit);
    if (!bubblePickFilter)
        bubblePickFilter
            = new MeasuringLineEventWidget(qApp, view->drawingArea, "lineEvent", &bubblePickEventCallback, this);
    view->drawingArea->setMouseTracking(true);
    CursorStack* stack = view->cursorStack();
    if (stack)
        stack->pushCrossCursor();
    watchViewerWidgets(this);
    if (parentViewer)
        watchViewerWidgets(parentViewer);
    for (BubbleViewer* child : childViewers)
        watchViewerWidgets(child);

    if (bubblePickMode == 6) {
        pickState = 10;
    } else if (bubblePickMode == 0) {
        pickState = 20;
        view->setCursorType(17);
    } else {
        pickState = 0;
    }

    viewerList2.clear();
    threeDrawClass_c* threeDraw = getThreeDraw();
    auto* ownNode = dynamic_cast<ImageNode*>(scanNode);
    for (ImageNode* node : modelScanNodes(threeDraw)) {
        for (ScanNodeWindow* window : {node->getBubbleViewer(), node->getImageBubbleViewer()}) {
            BubbleViewer* other = bubbleViewerOf(window);
            if (!other || other == this)
                continue;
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
    pickLoopOwner = this;
    pickLoopList = list;
    NestedLoop::enterLoop();
    pickLoopOwner = nullptr;
    pickLoopList = nullptr;

    delete bubblePickFilter;
    bubblePickFilter = nullptr;
    if (!alive) {
        bubblePickCallback = nullptr;
        return 1;
    }
    if (bubblePickMode != 6)
        fitPipesFromPicks(list);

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
    bubblePickCallback = nullptr;
    return 1;
}

Vector3i BubbleViewer::pickPixel(int x, int y)
{
    UkBubbleView* v = activeView ? activeView : view;
    if (!v)
        return Vector3i(0, 0, -1);
    return v->viewToImagePixel(Vector3i(x, y, 0));
}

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

bool BubbleViewer::handlePickEvent(QObject* widget, int eventType, int code, int x, int y)
{
    const bool keyEvent = eventType == 6 || eventType == 7;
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
    activeView = view;
    if (view->insetView && widget == view->insetView->drawingArea)
        activeView = view->insetView;

    PickList* list = pickList();
    CursorStack* stack = view->cursorStack();
    bool toView = false;
    if (code == QtKeyCodes::oldKeySpace && keyEvent) {
        if (eventType == 6) {
            if (stack) {
                stack->save(pendingPicks);
                stack->reset();
            }
            bubbleSpaceHeld = true;
            toView = true;
        } else {
            if (stack)
                stack->restore(pendingPicks);
            bubbleSpaceHeld = false;
        }
    } else if (eventType == 31) {
        list->subKind = 0;
        if (bubblePickMode == 5 || bubblePickMode == 6 || (bubblePickMode == 0 && !bubbleSpaceHeld)) {
            clearActiveMeasurements();
            pickState = wheelPickState(bubblePickMode, pickState, code);
            list->groupFlag = true;
            applyPickKind();
        } else if (bubblePickMode == 0) {
            toView = true;
        }
        if (bubbleSpaceHeld)
            toView = true;
    } else if (bubbleSpaceHeld) {
        toView = true;
    }

    if (toView) {
        // Space held: the view pans and zooms as it would outside the loop.
        drawPicks(list, true);
        auto* target = static_cast<QWidget*>(activeView);
        const QPointF at(x, y);
        const QPointF global = target->mapToGlobal(at);
        if (eventType == 2 || eventType == 3) {
            QMouseEvent event(eventType == 2 ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, global,
                              Qt::LeftButton, eventType == 2 ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            if (code == 1)
                QApplication::sendEvent(target, &event);
        } else if (eventType == 5) {
            QMouseEvent event(QEvent::MouseMove, at, global, Qt::NoButton,
                              UkBubbleView::leftButtonDown ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        } else if (eventType == 31) {
            QWheelEvent event(at, global, QPoint(), QPoint(0, code), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        }
        activeView = view;
        return false;
    }

    Vector3i pixel(0, 0, 0);
    if (!keyEvent && eventType != 11) {
        pixel = pickPixel(x, y);
        if ((eventType == 2 || eventType == 3) && pixel.z == -1) {
            activeView = view;
            return false;
        }
    }
    // A leave has no position: it takes the hover pick away (handleLeave).
    if (eventType != 11) {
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
    list->pickValid = 1;

    std::optional<std::string> text;
    if (list->mode == 0) {
        switch (eventType) {
        case 2: text = startStateHandlePress(code, x, y); break;
        case 3: text = pickingStateHandleButton(code, x, y); break;
        case 5: text = showPositionInfo(code, x, y, false); break;
        case 6: text = startStateHandleKeyPress(code); break;
        case 7: text = handleKeyRelease(); break;
        default: break;
        }
    } else if (list->mode == 1) {
        switch (eventType) {
        case 2:
            list->pushSubKind();
            text = pickingStateHandleButton(code, x, y);
            break;
        case 3:
            if (bubblePickMode == 1)
                text = pickingStateHandleButton(code, x, y);
            break;
        case 5: text = showChangeFromPrevious(code, x, y); break;
        case 6: text = pickingStateHandleKeyPress(code); break;
        case 7: text = handleKeyRelease(); break;
        case 11: text = handleLeave(); break;
        default: break;
        }
    }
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

void BubbleViewer::endPickOperation(bool resetList)
{
    PickList* list = pickList();
    drawPicks(list, true);
    if (resetList)
        list->reset();
    list->mode = 2;
    list->finished = true;
    if (view)
        if (CursorStack* stack = view->cursorStack())
            stack->pop();
}

std::optional<std::string> BubbleViewer::controlKey()
{
    PickList* list = pickList();
    auto* owner = dynamic_cast<BubbleViewer*>(list->pickWindow.data());
    if (owner && owner != this)
        return owner->startStateHandleKeyPress(keyControl);
    if (!view)
        return std::nullopt;
    view->showInsetView();
    if (ModellerBubbleView* inset = view->insetView) {
        if (bubblePickFilter)
            bubblePickFilter->addWidget(inset->drawingArea);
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
        list->lockHeight = true;
    } else if (key == keyAlt) {
        list->lockPlanPosition = true;
    } else if (key == keyControl) {
        auto* owner = dynamic_cast<BubbleViewer*>(list->pickWindow.data());
        if (owner && owner != this)
            return owner->startStateHandleKeyPress(keyControl);
        return controlKey();
    }
    return std::nullopt;
}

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
        auto* owner = dynamic_cast<BubbleViewer*>(viewer->pickList()->pickWindow.data());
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
        if (bubblePickFilter)
            bubblePickFilter->removeWidget(inset->drawingArea);
    }
    return std::nullopt;
}

std::optional<std::string> BubbleViewer::handleLeave()
{
    PickList* list = pickList();
    list->inputSeen = true;
    const bool previousClicked = list->selectItem(2);
    if (previousClicked && list->markColumn != -1) {
        // The rubber band ends at the hover pick: without it the lines end
        // at the last pick.
        if (list->picks.head && !list->picks.head->item->isClicked()) {
            PickPoint* hover = list->picks.head->item;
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
