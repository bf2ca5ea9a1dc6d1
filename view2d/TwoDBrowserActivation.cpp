// What selecting a target or an annotation in the components browser does
// to the 2D windows: the target becomes the marked one of its scan's window,
// the annotation the highlighted one of its windows and its view.

#include "view2d/TwoDToolCallbacks.h"

#include "annotations/AnnotationScan.h"
#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"

#include <QApplication>
#include <QWidget>

#include <ostream>
#include <string>

namespace {

void traceActivation(const char* text)
{
    if (twoDrawDebug)
        logStream() << text << std::endl;
}

void redrawActivatedView(threeDrawClass_c* view)
{
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->redraw();
}

// The marks must be on screen before the browser goes on: each paint
// handler runs at once, twice (the labels laid out by the first paint are
// drawn at their new places by the second).
void repaintAtOnce(scroll_c* window)
{
    if (!window || !window->getDrawingArea())
        return;
    for (int pass = 0; pass < 2; ++pass)
        window->getDrawingArea()->repaint();
}

void repaintWithZoomWindows(scroll_c* window)
{
    if (!window)
        return;
    repaintAtOnce(window);
    repaintAtOnce(window->fullScaleWindow);
    repaintAtOnce(window->childWindow);
}

// The open window of a stand-alone document whose scanner scan owns the
// map; null when none is open.
twoDrawClass_c* documentWindowOfMap(const TargetMap* map)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* window = dynamic_cast<twoDrawClass_c*>(widget);
        if (window && window->documentEntry && window->getQjcScan()
            && window->getQjcScan()->getTargetMap() == map)
            return window;
    }
    return nullptr;
}

void repaintScanWindow(threeDrawClass_c* view, const std::string& scanName)
{
    if (view && !scanName.empty())
        repaintWithZoomWindows(findScanTwoDWindow(view, scanName));
}

} // namespace

void activateInScroll(Target* target)
{
    traceActivation("activateInScroll");
    if (!target)
        return;
    TargetMap* map = target->ownerMap;
    const std::string name = target->name;
    target->clearMarksInSet();
    target->mark = true;

    if (target->attachMode() == BrowserEntryBase::AttachToParentEntry) {
        twoDrawClass_c* window = documentWindowOfMap(map);
        // A rename re-keys the target, which moves it: only the map and the
        // name are used from here on.
        if (target->rekeyRenamedTarget()) {
            if (window && window->getQjcScan())
                window->getQjcScan()->setModified(true);
            // The moved copy starts unmarked.
            if (Target* moved = map ? map->findTarget(name) : nullptr)
                moved->mark = true;
        }
        if (!window)
            return;
        repaintWithZoomWindows(window);
        redrawActivatedView(window->getThreeDraw());
        return;
    }

    ImageNode* node = target->parentNode();
    if (!node)
        return;
    target->rekeyRenamedTarget();
    Target* current = map ? map->findTarget(name) : nullptr;
    if (RotVkNode* world = node->getWorldView(); world && current) {
        TargetMap survey;
        TargetMap bundle;
        world->gatherReferenceTargets(survey, bundle);
        Vector3f delta;
        node->getRegistrationDelta(survey, delta, *current);
    }
    if (RotVkNode* child = node->getNumChildren() > 0 ? node->getChildNode(0) : nullptr)
        child->makeCurrent();
    if (current)
        current->mark = true;
    repaintWithZoomWindows(twoDWindowOf(node->getTwoDImage()));
    node->redrawView();
}

void activateAnnotation(AnnotationScan* annotation)
{
    traceActivation("activateAnnotation");
    if (!annotation)
        return;
    annotation->unhighlightAll();
    annotation->highlighted = true;
    threeDrawClass_c* view = annotation->getView();
    if (!view)
        return;
    repaintScanWindow(view, annotation->placement1.scanName);
    repaintScanWindow(view, annotation->placement2.scanName);
    for (int i = 0; i < annotation->extraScanCount(); ++i)
        repaintScanWindow(view, annotation->extraScanName(i));
    redrawActivatedView(view);
}

void activateAnnotationScan(AnnotationScanEntry* entry)
{
    traceActivation("activateAnnotationScan");
    if (!entry)
        return;
    entry->unhighlightAll();
    entry->highlighted = true;
    redrawActivatedView(entry->view);
}
