// The inset of a bubble window's main view: a 200 x 200 magnified piece of
// the panorama at the pointer (while Control is held, or beside the pointer
// in target navigation), with arrow, zoom and "Next" buttons in navigation.
// "Next" flies the main view to the nearest expected target of the scan not
// yet visited; a click in the inset names the target there, locates it in
// the scan and registers the viewpoint from it; the residual classes of the
// identified targets come from the distances between them against the
// survey's.

#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleTargetIdentification.h"
#include "bubble/BubbleViewer.h"
#include "model/scenetree/ImageNode.h"
#include "options/RenameObjectPopUp.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "services/CursorStack.h"
#include "services/GlobalVariables.h"
#include "services/ModalCapture.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawClass.h"
#include "view2d/TwoDScanWindows.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>

namespace {

// The offsets of 100 and 300 in insetGeometry, the middle (100, 100) in insetPosition and the
// button positions all assume this size and have to change with it.
constexpr int insetSide = 200;

enum class InsetGlyph { Up, Down, Left, Right, Plus, Minus, Next, Skip };

// The 10 x 10 pictures of the buttons on a clear ground.
QPixmap insetGlyph(InsetGlyph glyph)
{
    QPixmap pixmap(glyph == InsetGlyph::Next ? 16 : 10, glyph == InsetGlyph::Next ? 16 : 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    switch (glyph) {
    case InsetGlyph::Up:
        p.drawPolygon(QPolygon({ QPoint(5, 1), QPoint(9, 8), QPoint(1, 8) }));
        break;
    case InsetGlyph::Down:
        p.drawPolygon(QPolygon({ QPoint(1, 1), QPoint(9, 1), QPoint(5, 8) }));
        break;
    case InsetGlyph::Left:
        p.drawPolygon(QPolygon({ QPoint(1, 5), QPoint(8, 1), QPoint(8, 9) }));
        break;
    case InsetGlyph::Right:
        p.drawPolygon(QPolygon({ QPoint(1, 1), QPoint(8, 5), QPoint(1, 9) }));
        break;
    case InsetGlyph::Plus:
        p.drawRect(4, 1, 1, 7);
        p.drawRect(1, 4, 7, 1);
        break;
    case InsetGlyph::Minus:
        p.drawRect(1, 4, 7, 1);
        break;
    case InsetGlyph::Next:
        p.setPen(QPen(Qt::darkGreen, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 2, 10, 10);
        p.drawLine(7, 0, 7, 14);
        p.drawLine(0, 7, 14, 7);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(10, 10, 15, 15);
        break;
    case InsetGlyph::Skip:
        p.setPen(QPen(Qt::darkGreen, 1));
        p.drawLine(5, 0, 5, 9);
        p.drawLine(0, 5, 9, 5);
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(1, 1, 8, 8);
        p.drawLine(8, 1, 1, 8);
        break;
    }
    return pixmap;
}

// The target of the scan's lists nearest to a pixel within the radius, or
// of the name; null for none.
Target* findScanTargetNear(ScannerScan* scan, int column, int row, double radius, const std::string& name)
{
    // Without a scan the answer is null, which lets callers pass their scan unchecked and test
    // only the result.
    if (!scan)
        return nullptr;
    Target* best = nullptr;
    // Starting from the radius makes it the limit, and the comparison below includes it: with
    // radius 20 a target exactly 20 pixels away is found. Of two equally near targets the later
    // one wins.
    double bestDistance = radius;
    for (TargetMap* map : { &scan->targets, &scan->secondTargets, &scan->extraTargets })
        for (auto& entry : *map) {
            // A reference into the scan's own map, so the pointer returned is the scan's record
            // and not a copy; changes through it change the scan.
            Target& t = entry.second;
            // A matching name wins at any distance, even over a nearer target met earlier. An
            // empty name switches this off and leaves the search to distance alone.
            if (!name.empty() && t.name == name)
                return &t;
            // Plain distance in image pixels, without wrapping round the panorama's edge: columns
            // 2 and 998 of an image 1000 wide are 996 apart.
            const double d = std::hypot(t.pixelX - column, t.pixelY - row);
            if (d <= bestDistance) {
                bestDistance = d;
                best = &t;
            }
        }
    return best;
}

} // namespace

QRect ModellerBubbleView::insetGeometry(int width, int height, int pointerX, int pointerY, bool navigation)
{
    const int w = width < insetSide ? width : insetSide;
    const int h = height < insetSide ? height : insetSide;
    // Outside navigation the inset is centred on the pointer. In navigation it stands 100 pixels
    // to the side with more room, leaving the target uncovered: in a view 1000 wide, pointer 300
    // gives 400 to 600 and pointer 700 also gives 400 to 600.
    int x = pointerX - 100;
    if (navigation)
        x = pointerX < width / 2 ? pointerX + 100 : pointerX - 300;
    int y = pointerY - 100;
    // The lower bounds come first, then the upper ones. As w and h never exceed the view, the
    // second step cannot push the corner below 0 again. Pointer 950 in a view 1000 wide gives 850,
    // which is moved back to 800.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x + w > width)
        x = width - w;
    if (y + h > height)
        y = height - h;
    return QRect(x, y, w, h);
}

void ModellerBubbleView::showInsetView()
{
    // The inset has no inset of its own, so a request that reaches it just makes it visible.
    if (isInsetView) {
        show();
        return;
    }
    insetShown = true;
    const QRect geometry = insetGeometry(width(), height(), lastMouseX, lastMouseY, navigationMode);
    // This creates the inset on first use, so insetView may be null before it and is tested only
    // afterwards.
    placeInsetView(lastMouseX, lastMouseY);
    if (!insetView)
        return;
    // While an operation filters the events, the inset has to be on its list of allowed widgets.
    // The drawing area is a widget of its own and is added separately.
    if (OperationEventFilter* filter = OperationEventFilter::current()) {
        filter->addAllowedWidget(insetView);
        filter->addAllowedWidget(insetView->drawingArea);
    }
    insetView->setGeometry(geometry);
    insetView->switchToSphereView(true);
    insetView->show();
    insetView->startPickReadout();
    insetView->insetShown = true;
    // From here keys go to the inset, which is why the handlers of Esc and Control in this class
    // act on the main view when they run in the inset.
    insetView->setFocus();
    insetView->setMouseTracking(true);
    insetView->raise();
}

void ModellerBubbleView::makeInsetButtons()
{
    struct InsetButton {
        const char* name;
        int size, x, y;
        InsetGlyph glyph;
        bool repeat;
        bool arrowCursor;
    };
    // The rows run parallel to the actions below and to insetButtons; an index means the same
    // button in all three. Index 7, the skip button, is left out by number wherever the buttons
    // are made visible.
    const InsetButton buttonLooks[8] = {
        { "Up", 13, 20, 136, InsetGlyph::Up, true, true },
        { "Down", 13, 20, 166, InsetGlyph::Down, true, true },
        { "Left", 13, 4, 151, InsetGlyph::Left, true, true },
        { "Right", 13, 36, 151, InsetGlyph::Right, true, true },
        { "In", 13, 20, 151, InsetGlyph::Plus, false, true },
        { "Out", 13, 20, 181, InsetGlyph::Minus, false, true },
        { "Next", 20, 165, 165, InsetGlyph::Next, false, false },
        { "Next", 13, 182, 181, InsetGlyph::Skip, false, false },
    };
    // The buttons act on the inset, while this is the main view, so the lambdas capture the
    // inset's pointer by value.
    ModellerBubbleView* inset = insetView;
    const std::function<void()> actions[8] = {
        [inset] { inset->scrollVertically(-1); },
        [inset] { inset->scrollVertically(1); },
        [inset] { inset->scrollHorizontally(-1); },
        [inset] { inset->scrollHorizontally(1); },
        [inset] { inset->zoomIn(); },
        [inset] { inset->zoomOut(); },
        [inset] { inset->flyToNextTarget(); },
        [inset] { inset->skipTarget(); },
    };
    for (int i = 0; i < 8; ++i) {
        const InsetButton& look = buttonLooks[i];
        // The inset is the Qt parent and deletes the button with itself.
        auto* button = new QPushButton(inset);
        button->setObjectName(QString::fromLatin1(look.name));
        button->setGeometry(look.x, look.y, look.size, look.size);
        button->setIcon(QIcon(insetGlyph(look.glyph)));
        // A held arrow button keeps sending clicked and so keeps scrolling; zoom, next and skip
        // act once per press.
        button->setAutoRepeat(look.repeat);
        if (look.arrowCursor)
            button->setCursor(Qt::ArrowCursor);
        // Naming the inset as context ends the connection when the inset is destroyed, so no
        // action runs on a dead pointer.
        QObject::connect(button, &QPushButton::clicked, inset, actions[i]);
        inset->insetButtons[static_cast<size_t>(i)] = button;
    }
}

void ModellerBubbleView::placeInsetView(int x, int y)
{
    if (isInsetView)
        return;
    // The inset is built once, on first need, and then reused; later calls only move its centre
    // and change its mode and zoom.
    if (!insetView) {
        insetView = new ModellerBubbleView(this, scanNode, scan, bubbleImage, 0, true, -1, -1, -1, -1);
        if (scanToWorld)
            insetView->setScanTransform(scanToWorld->data());
        insetView->hide();
        // makeInsetButtons reads insetView, so it can run only after the assignment above.
        makeInsetButtons();
        const QRect geometry = insetGeometry(width(), height(), x, y, navigationMode);
        insetView->resize(geometry.size());
    }
    for (size_t i = 0; i < insetView->insetButtons.size(); ++i)
        insetView->insetButtons[i]->setVisible(navigationMode && i != 7);
    Vector3i pixel = viewToImagePixel(Vector3i(x, y, 0));
    int column = pixel.x, row = pixel.y;
    // Navigation forces mode 1; otherwise the inset follows the main view. The mode has to be set
    // before the zoom, which is chosen by it.
    insetView->setViewMode(navigationMode ? 1 : viewMode);
    if (insetView->viewMode == 0)
        insetView->zoom = 32.0;
    else if (navigationMode)
        insetView->zoom = zoomForTargetSize(column, row);
    else
        insetView->zoom = zoom > 1.0 ? 1.0 : 0.125;
    if (insetView->viewMode == 1) {
        const bool byZoom = navigationMode && insetView->zoom != 1.0;
        // Half the inset's side in image pixels: at zoom 0.25 its 100 view pixels cover 25 of the
        // image.
        const int m = byZoom ? static_cast<int>(100 * insetView->zoom) : 100;
        // Keeps the inset's whole square within the panorama: with m = 25 and an image 4000 wide,
        // column 10 becomes 25 and 3990 becomes 3974. The inner max keeps the upper bound from
        // falling below the lower one in a small image, which std::clamp does not allow.
        column = std::clamp(column, m, std::max(m, imageWidth - m - 1));
        row = std::clamp(row, m, std::max(m, imageHeight - m - 1));
    } else if (column > imageWidth / 2) {
        column -= getColumnOffset();
    }
    insetView->centreColumn = column;
    insetView->centreRow = row;
    if (BubbleViewer* owner = getViewer()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Asks for the columns up to 100 either side of the centre before the picture is made:
        // column 500 gives 400 to 600, column 40 gives 0 to 100.
        owner->fillColumns(1, column < 100 ? 0 : column - 100, column < 100 ? 100 : column + 100, true);
        QApplication::restoreOverrideCursor();
    }
    // The centre and zoom have changed, so the grid is marked stale before the rendering.
    insetView->gridDirty = true;
    insetView->renderImage();
    insetView->drawingArea->repaint();
}

void ModellerBubbleView::startTargetNavigation()
{
    // A second start would push another cross cursor and clear the list of visited targets.
    if (navigationMode)
        return;
    // Set before showInsetView, which takes the inset's position, zoom and button visibility from
    // this flag.
    navigationMode = true;
    if (CursorStack* stack = cursorStack())
        stack->pushCrossCursor();
    showInsetView();
    setCursorForTargetType();
    if (insetView) {
        // The inset handles its own mouse events and tests its own flag, so both views have to
        // carry it.
        insetView->navigationMode = true;
        // The visited names are kept in the inset, where the next and skip buttons run, and begin
        // empty with each navigation.
        insetView->visitedTargets.clear();
        for (size_t i = 0; i < insetView->insetButtons.size(); ++i)
            insetView->insetButtons[i]->setVisible(i != 7);
    }
}

Vector3i ModellerBubbleView::insetPosition()
{
    if (viewMode == 1)
        return Vector3i(centreColumn, centreRow, 0);
    // Outside mode 1 the centre is found by converting the middle of the 200 x 200 inset to an
    // image pixel.
    return viewToImagePixel(Vector3i(100, 100, 0));
}

void ModellerBubbleView::flyToNextTarget()
{
    const Vector3i here = insetPosition();
    // The target being left is looked for within 141 image pixels, about the half diagonal of a
    // 200 x 200 square: hypot(100, 100) = 141.4.
    if (Target* at = findScanTargetNear(scan, here.x, here.y, 141, std::string())) {
        const std::string name = at->name;
        // Erasing returns how many entries went, so a name joins the visited list only if it was
        // still predicted, and not twice for one prediction.
        if (scan->predictedTargets.erase(name) > 0)
            visitedTargets.push_back(name);
    }
    if (!scan)
        return;
    double maxRange = scan->getParamDouble(50, 50000);
    if (maxRange < 0.0001)
        maxRange = scan->getParamInt(50, 50000);
    // The limit serves as the first best value, so a target at or beyond it is never chosen. A
    // parameter of 50000 gives a limit of 50.
    double best = maxRange * 0.001;
    const Target* chosen = nullptr;
    std::list<Target*> candidates;
    scan->copyExtraTargets(candidates);
    for (const Target* t : candidates) {
        if (std::find(visitedTargets.begin(), visitedTargets.end(), t->name) != visitedTargets.end())
            continue;
        if (static_cast<int>(t->pixelX) == centreColumn || static_cast<int>(t->pixelY) == centreRow)
            continue;
        // The range is measured from the origin of the target positions, not from the present
        // view, so the flight goes to the smallest range among those left.
        const double range = length(Vector3d(t->position));
        if (range < best) {
            best = range;
            chosen = t;
        }
    }
    // Only the inset has a main view to fly; called on any other view the method stops here.
    auto* main = isInsetView ? dynamic_cast<ModellerBubbleView*>(viewer) : nullptr;
    if (!chosen || !main)
        return;
    int column = static_cast<int>(chosen->pixelX);
    const int row = static_cast<int>(chosen->pixelY);
    if (viewMode == 0 && column >= imageWidth / 2)
        column -= getColumnOffset();
    main->centreOn(column, row);
    // Taken after centreOn, as the target's place in the view depends on the new centre.
    const Vector3i at = main->imageToViewPixel(column, row);
    if (at.x > 0 && at.y > 0) {
        // showInsetView places the inset by the last mouse position, so the target's position is
        // put there in place of the pointer's.
        main->lastMouseX = at.x;
        main->lastMouseY = at.y;
        main->showInsetView();
    }
}

void ModellerBubbleView::skipTarget()
{
    const Vector3i here = insetPosition();
    // Skipping needs a target within 20 pixels of the inset's centre; with none, nothing is marked
    // and the view stays where it is.
    Target* at = findScanTargetNear(scan, here.x, here.y, 20, std::string());
    if (!at)
        return;
    const std::string name = at->name;
    if (scan->predictedTargets.erase(name) > 0)
        visitedTargets.push_back(name);
    flyToNextTarget();
}

DocumentEntry* ModellerBubbleView::getViewerDocument() const
{
    BubbleViewer* owner = getViewer();
    return owner ? owner->getDocument() : nullptr;
}

QTreeWidget* ModellerBubbleView::documentTargetList() const
{
    // A null result tells the callers that there is no document list and that the targets are
    // shown under the scan node instead.
    DocumentEntry* document = getViewerDocument();
    if (!document)
        return nullptr;
    BubbleViewerHooks* hooks = bubbleViewerHooks();
    if (!hooks) {
        reportNotAvailable("BubbleViewerHooks::documentListView");
        return nullptr;
    }
    return hooks->documentListView(document);
}

Target ModellerBubbleView::locateTargetAtPick(Target& pick, int option)
{
    // The bubble view's target types are those of the scene's target
    // location (a sphere 2, a flat target 4), not the 2D windows' own.
    Target located;
    BubbleViewerHooks* hooks = bubbleViewerHooks();
    if (scan && !hooks)
        reportNotAvailable("BubbleViewerHooks::locateTarget");
    Target* kept = scan && hooks ? hooks->locateTarget(pick, option != 0, scan, bubbleTargetType) : nullptr;
    if (kept) {
        // The caller gets a copy; the list entries below are made for the kept record itself. If
        // nothing was located, the copy stays a default Target.
        located = *kept;
        scan->setModified(true);
        // A scan opened on its own lists its targets in its document's list
        // (its single-scan view's node is no scene's); a scene's scan under
        // its scan node.
        if (QTreeWidget* list = documentTargetList()) {
            kept->setParentListView(list);
            kept->idItem();
        } else if (auto* node = dynamic_cast<ImageNode*>(scanNode); node && !getViewerDocument()) {
            node->reloadTargets();
        }
    }
    drawingArea->repaint();
    return located;
}

bool ModellerBubbleView::identifyTarget(Target* target, bool nameKnown)
{
    if (!target)
        return false;
    // Starts as accepted, so a known name that is not empty passes without the prompt. The prompt
    // writes the chosen name straight into the target.
    int answer = promptAccepted;
    if (!nameKnown || target->name.empty())
        answer = renameObjectPromptBox(&target->name, "Name Target", "Identify Target", false);
    setFocus();
    if (answer != promptAccepted)
        return false;
    const Target located = locateTargetAtPick(*target, 0);
    // Bit 0 of the flags decides whether the survey and the other scans are brought in. Without it
    // the name is only struck from the predictions, and the call still counts as handled.
    if (!(located.flags & 1)) {
        if (scan)
            scan->predictedTargets.erase(target->name);
        return true;
    }
    update();
    auto* node = dynamic_cast<ImageNode*>(scanNode);
    // The loaded scans of the scene the scan belongs to (for a scan opened
    // on its own, the scene of its single-scan view: that scan alone).
    std::vector<ImageNode*> scanNodes;
    if (node)
        collectLoadedScanNodes(node->getWorldView(), scanNodes);
    // The view's own node is added if the scene did not supply it, and the search keeps it from
    // being listed twice.
    if (node && std::find(scanNodes.begin(), scanNodes.end(), node) == scanNodes.end())
        scanNodes.push_back(node);
    TargetMap survey;
    const bool surveyFound = collectSurveyTargets(survey);
    // The scans are handled even without a survey, which is then passed as null; only the residual
    // classes need one.
    const bool repaint =
        identifyTargetInScans(scanNodes, located, surveyFound ? &survey : nullptr, node, documentTargetList());
    if (!surveyFound)
        return false;
    // The classes are set before the redraw and the reload of the node, so both can show the new
    // ones.
    classifyTargetResiduals(survey);
    auto* main = isInsetView ? dynamic_cast<ModellerBubbleView*>(viewer) : this;
    if (repaint && main)
        main->drawingArea->update();
    if (node)
        node->reloadTargets();
    return true;
}

void ModellerBubbleView::identifyTargetAtClick(const QPoint& at, bool rightClick)
{
    if (!scan)
        return;
    Target record;
    // Unless the option is on, any name given by the default constructor is dropped, so that it
    // neither matches a target below nor avoids the prompt.
    if (!gv || !gv->nameUnnamedTargets)
        record.name.clear();
    const Vector3i pixel = viewToImagePixel(Vector3i(at.x(), at.y(), 0));
    record.pixelX = static_cast<float>(pixel.x);
    record.pixelY = static_cast<float>(pixel.y);
    if (allowsZoomBelowOne())
        if (auto* node = dynamic_cast<ImageNode*>(scanNode))
            if (BubbleViewer* first = bubbleViewerOf(node->getBubbleViewer()))
                if (ModellerBubbleView* firstView = first->getView()) {
                    // The name waiting in the first view is used once: it is cleared as it is
                    // taken, so the next click does not inherit it.
                    record.name = firstView->pendingTargetName;
                    firstView->pendingTargetName.clear();
                }
    // A pending name finds its target at any distance; otherwise, or if no target bears that name,
    // the nearest within 20 pixels is taken.
    if (const Target* near = findScanTargetNear(scan, pixel.x, pixel.y, 20, record.name)) {
        record = *near;
        // The copied record keeps the target's name and other data but takes the clicked pixel, so
        // the location starts from the click and not from the old position.
        record.pixelX = static_cast<float>(pixel.x);
        record.pixelY = static_cast<float>(pixel.y);
    }
    identifyTarget(&record, rightClick);
}

void ModellerBubbleView::updateTargetResiduals()
{
    TargetMap survey;
    // Without a survey the classes stay as they were.
    if (collectSurveyTargets(survey))
        classifyTargetResiduals(survey);
}

void ModellerBubbleView::classifyTargetResiduals(const TargetMap& reference)
{
    if (!scan)
        return;
    threeDrawClass_c* view3d = getScanView();
    bool set = false;
    // The tolerance of the classes. With no scan view it is 0, and as a mean deviation is never
    // negative, each paired target then gets class 2.
    const double t = view3d ? view3d->getStoredScalar(set) : 0.0;
    struct Pair {
        Target* scanTarget;
        Vector3d referencePosition;
    };
    std::vector<Pair> pairs;
    for (auto& entry : scan->targets)
        if (const Target* r = reference.findTarget(entry.first))
            pairs.push_back({ &entry.second, Vector3d(r->position) });
    const size_t n = pairs.size();
    // A single target has no distance to compare, and n - 1 would make the mean below divide by
    // zero.
    if (n <= 1)
        return;
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            // Distances between targets do not change when a whole set is turned or shifted, so
            // scan and reference can be compared without aligning them first.
            const double inReference = length(pairs[i].referencePosition - pairs[j].referencePosition);
            const double inScan = length(Vector3d(pairs[i].scanTarget->position) - Vector3d(pairs[j].scanTarget->position));
            sum += std::fabs(inReference - inScan);
        }
        // The mean deviation against the n - 1 others. With three targets and deviations of 0.002
        // and 0.006 it is 0.004; at a tolerance of 0.003 that lies between 0.003 and 0.006 and
        // gives class 1. A value equal to a limit falls in the higher class.
        const double r = sum / static_cast<double>(n - 1);
        pairs[i].scanTarget->trafficLight1 = r < t ? 0 : r < 2 * t ? 1 : 2;
    }
}
