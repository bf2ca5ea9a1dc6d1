// What selecting an annotation, a target or a survey point in the
// components browser does to the bubble windows: a report of what it is and
// where it lies on the status line (and in the fit results of the scan's 3D
// view), the item marked, and the windows that show it drawn again.

#include "bubble/BubbleViewer.h"

#include "annotations/AnnotationScan.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"

#include <QString>

#include <string>

namespace {

// Without a view the result is an empty string, since the view does the formatting. Callers can
// still build their report, which then shows an empty position.
std::string browserPositionText(threeDrawClass_c* view, const Vector3f& p)
{
    return view ? view->formatPosition(Vector3d(p), std::string(), 9) : std::string();
}

std::string browserLength(double metres) { return formatLength(metres, false); }

// A name as it shows inside rich text.
std::string browserName(const std::string& name)
{
    // Only the name is escaped, not the finished report, because the positions bring their own
    // font tags, which must survive. An unescaped angle bracket or ampersand in a name would be
    // read as markup.
    return QString::fromStdString(name).toHtmlEscaped().toStdString();
}

// The report as the status line's rich text: the positions are coloured
// (<font> tags), the lines broken.
std::string browserRichText(const std::string& text)
{
    // The opening tag makes Qt treat the string as rich text, where a plain newline counts as mere
    // white space. That is why the loop turns each newline into a break tag.
    std::string rich = "<qt>";
    for (char c : text)
        rich += c == '\n' ? std::string("<br>") : std::string(1, c);
    return rich + "</qt>";
}

// The status line and the fit results of the view, which redraws.
void reportToView(threeDrawClass_c* view, const std::string& text)
{
    // The status line gets the rich form and the view the plain text with its newlines. The
    // message appears even when there is no view to report to.
    showStatusMessage(browserRichText(text).c_str());
    if (view) {
        view->reportFitResult(text.c_str());
        view->redraw();
    }
}

// The viewer whose scan holds the map of a stand-alone document's target.
BubbleViewer* viewerOfTargetMap(const TargetMap* map)
{
    // This guard also prevents a false match: a null map would otherwise equal the null map of a
    // viewer whose scan has none.
    if (!map)
        return nullptr;
    // Bubble windows are searched before image windows, and the first match wins. A viewer
    // returned from here is certain to have a scan, which onTargetEdited relies on.
    for (auto* list : { &bubbleWindows, &imageWindows })
        for (BubbleViewer* viewer : *list)
            if (viewer->getScan() && viewer->getScan()->getTargetMap() == map)
                return viewer;
    return nullptr;
}

} // namespace

void BubbleViewer::showTieInInfo(AnnotationScan* entry)
{
    BubbleViewer* active = activeBubbleViewer;
    threeDrawClass_c* view = active ? active->getThreeDraw() : nullptr;
    // The check comes before any highlight changes, so without an active viewer that has a 3D view
    // the call leaves everything as it was.
    if (!entry || !view)
        return;
    // The clearing call has to come first, or it could undo the flag set on this entry.
    entry->unhighlightAll();
    entry->highlighted = true;
    active->repaintViews();
    // Entries of other types are highlighted and repainted like this one, but get no report.
    if (entry->type != 111)
        return;
    const std::string text = formatMessage("Tie-In: %s\nPosition: %s.", browserName(entry->label).c_str(),
        withLengthUnit("[" + view->formatPosition(entry->placement1.point, std::string(), 9) + "]").c_str());
    showStatusMessage(browserRichText(text).c_str());
}

// Takes one of two routes. A target without a parent node is reported through the viewer whose
// scan holds its map; one with a node is compared with the survey or bundle targets gathered from
// the node's world view. Both routes look the name up in the owner map and take the position from
// the target found there.
void BubbleViewer::showTargetInfo(Target* target)
{
    if (!target)
        return;
    // The raw name is kept for the map lookups and the escaped one is for display only. A name
    // such as A&B would not be found in its escaped form.
    const std::string name = target->name;
    const std::string shownName = browserName(name);
    TargetMap* map = target->ownerMap;
    // The mark is moved before any of the early returns below, so the target ends up marked even
    // when nothing can be reported.
    target->clearMarksInSet();
    target->mark = true;
    ImageNode* node = target->parentNode();
    if (!node) {
        // A target of a scan opened on its own.
        BubbleViewer* viewer = viewerOfTargetMap(map);
        const Target* found = map ? map->findTarget(name) : nullptr;
        if (!viewer || !found)
            return;
        viewer->repaintViews();
        threeDrawClass_c* own = viewer->getThreeDraw();
        if (own)
            own->redraw();
        // One text, with the position as each view writes it.
        auto text = [&shownName, found](threeDrawClass_c* view) {
            return std::string(formatMessage("Target: %s\nTarget position: %s.", shownName.c_str(),
                withLengthUnit("[" + browserPositionText(view, found->position) + "]").c_str()));
        };
        // The text is built once per view: here with the stand-alone viewer's formatting, below
        // with that of the active viewer's scan node. If the viewer has no 3D view, the brackets
        // around the position stay empty.
        showStatusMessage(browserRichText(text(own)).c_str());
        BubbleViewer* active = activeBubbleViewer;
        threeDrawClass_c* activeView = active && active->getScanNode() ? active->getScanNode()->getView() : nullptr;
        if (activeView)
            activeView->reportFitResult(text(activeView).c_str());
        return;
    }
    Target* found = map ? map->findTarget(name) : nullptr;
    if (!found)
        return;
    threeDrawClass_c* view = node->getView();
    // Without a world view nothing is gathered into these two maps, so the lookups below find no
    // counterpart and the report says so.
    TargetMap survey;
    TargetMap bundle;
    if (RotVkNode* world = node->getWorldView())
        world->gatherReferenceTargets(survey, bundle);
    const std::string position = withLengthUnit(browserPositionText(view, found->position));
    std::string text;
    // The entry type decides the comparison: a control point (150) is looked up in the bundle, a
    // bundle point (151) in the survey, and other targets go through the node's registration
    // delta.
    switch (target->getEntryType()) {
    case 150: {
        const Target* other = bundle.findTarget(name);
        // The distance is the length of the difference of the two positions, so its sign is lost:
        // (1, 2, 3) against (1, 2, 3.5) gives 0.5.
        text = !other ? formatMessage("Survey Control Point: %s\nPosition: %s.   No Corresponding Bundle Point.",
                   shownName.c_str(), position.c_str())
                      : formatMessage("Survey Control Point: %s\nPosition: %s.   Distance from Corresponding "
                                      "Bundle Point: %s.",
                          shownName.c_str(), position.c_str(),
                          withLengthUnit("[" + browserLength(length(found->position - other->position)) + "]").c_str());
        break;
    }
    case 151: {
        const Target* other = survey.findTarget(name);
        // A missing control point must be ruled out before its flag is read. One that exists but
        // is excluded from registration is named as such, and no distance is given.
        if (!other)
            text = formatMessage("Survey Bundle Point: %s\nPosition: %s.   No Corresponding Control Point.",
                shownName.c_str(), position.c_str());
        else if (other->useForRegistration)
            text = formatMessage("Survey Bundle Point: %s\nPosition: %s.   Distance from Corresponding Control "
                                 "Point: %s.",
                shownName.c_str(), position.c_str(),
                withLengthUnit("[" + browserLength(length(found->position - other->position)) + "]").c_str());
        else
            text = formatMessage("Survey Bundle Point: %s\nPosition: %s.   Corresponding Control Point is marked "
                                 "'Do not use for registration'",
                shownName.c_str(), position.c_str());
        break;
    }
    default: {
        Vector3f d;
        const char* against = nullptr;
        // The survey has precedence; the bundle is asked only when the survey yields no delta. A
        // non-null format also tells that d was filled in. Both formats take name, distance and
        // components in the same order, because one call below serves them both: a d of (3, 0, 4)
        // reads as distance 5 with those components.
        if (node->getRegistrationDelta(survey, d, *found))
            against = "Target: %s\nDistance of target from corresponding survey point: %s. Components: %s.";
        else if (node->getRegistrationDelta(bundle, d, *found))
            against = "Target: %s\nDistance of target from corresponding bundle point: %s. Components: %s.";
        if (against)
            text = formatMessage(against, shownName.c_str(), withLengthUnit(browserLength(length(d))).c_str(),
                withLengthUnit("[" + browserPositionText(view, d) + "]").c_str());
        else
            text = formatMessage("Target: %s, position: %s,\nno correspondence exists with survey data or bundle.",
                shownName.c_str(), withLengthUnit("[" + browserPositionText(view, found->position) + "]").c_str());
        // The target found by name need not be the object that was selected, so the mark is set on
        // it as well before the node's bubble windows repaint.
        found->clearMarksInSet();
        found->mark = true;
        node->repaintBubbleViewers();
        break;
    }
    }
    reportToView(view, text);
}

void BubbleViewer::onTargetEdited(Target* target)
{
    if (!target)
        return;
    target->refreshEntry();
    ImageNode* node = target->parentNode();
    if (!node) {
        if (BubbleViewer* viewer = viewerOfTargetMap(target->ownerMap)) {
            // The scan needs no null check here, because viewerOfTargetMap returns only viewers
            // that have one.
            viewer->getScan()->setModified(true);
            viewer->repaintViews();
            if (threeDrawClass_c* own = viewer->getThreeDraw())
                own->redraw();
        }
        return;
    }
    for (auto* list : { &bubbleWindows, &imageWindows })
        for (BubbleViewer* viewer : *list) {
            // Child windows are skipped because forEachViewer, called on their parent, repaints
            // them too.
            if (viewer->getScanNode() != node || viewer->isChildViewer())
                continue;
            if (viewer->getScan())
                viewer->getScan()->setModified(true);
            viewer->forEachViewer([](BubbleViewer& each) { each.repaintViews(); });
        }
    if (threeDrawClass_c* view = node->getView())
        view->redraw();
}

void BubbleViewer::centreOnTarget(Target* target)
{
    if (!target)
        return;
    target->clearMarksInSet();
    target->mark = true;
    BubbleViewer* viewer = viewerOfTargetMap(target->ownerMap);
    const Target* found = target->ownerMap ? target->ownerMap->findTarget(target->name) : nullptr;
    if (!viewer || !found)
        return;
    // The view gets both the 3D position and the scan pixel. The casts drop any fraction, so a
    // pixel position of 120.7 becomes 120.
    if (ModellerBubbleView* view = viewer->getView())
        view->showScanPoint(found->position, static_cast<int>(found->pixelX), static_cast<int>(found->pixelY));
    viewer->repaintViews();
    if (threeDrawClass_c* own = viewer->getThreeDraw())
        own->redraw();
}

RotVkNode* BubbleViewer::getEntryOwner(BrowserEntryBase* entry, int kind)
{
    // Kind 0 accepts a target or a tree node. A target without a parent node gives null, and so
    // does a null entry, since a dynamic_cast of null is null.
    if (kind == 0) {
        auto* target = dynamic_cast<Target*>(entry);
        return target ? target->parentNode() : dynamic_cast<RotVkNode*>(entry);
    }
    // Kind 1 goes from the target through its map to the viewer and on to the scan node of that
    // viewer's 3D view. Any missing link ends in null.
    if (kind == 1) {
        auto* target = dynamic_cast<Target*>(entry);
        BubbleViewer* viewer = target ? viewerOfTargetMap(target->ownerMap) : nullptr;
        threeDrawClass_c* own = viewer ? viewer->getThreeDraw() : nullptr;
        return own ? own->getOwnScanNode() : nullptr;
    }
    return nullptr;
}
