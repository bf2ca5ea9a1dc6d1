// The mouse modes of a window family and their cursors, the mouse, wheel and
// key handling, and the canvas menu.

#include "view2d/scroll_c.h"

#include "targets/Target.h"
#include "view2d/QDrawingArea.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

#include <iostream>

// ---- the canvas menu ----

namespace {

// The values are row numbers in the table of getScrollMenu, so the two must change together. Rows
// 3, 11 and 15 are separators without a name here, which is why the numbering jumps from 2 to 4,
// 10 to 12 and 14 to 16.
enum CanvasMenuEntry {
    MenuSelectPartial = 0,
    MenuCreateChild = 1,
    MenuResetPartials = 2,
    MenuOptimiseContrast = 4,
    MenuSeparatorAfterContrast = 5,
    MenuRotateClockwise = 6,
    MenuRotateAnticlockwise = 7,
    MenuSeparatorAfterRotation = 8,
    MenuPrintLocal = 9,
    MenuPrintWorld = 10,
    MenuFindTarget = 12,
    MenuIdentifyManual = 13,
    MenuIdentifyAuto = 14,
    MenuShowIntensity = 16,
    MenuShowRange = 17,
    MenuEntryCount = 18,
};

// Gives the code kept in buttonState. The codes are separate bits (1, 2, 4), and a button outside
// these three gives 0, the same value as no button held.
int mouseButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// One table serves all canvases and is built on the first call. The row order is the contract:
// popUpCanvasMenu stores the row number in each action, and linkCallScrollWindow switches on that
// number. The key names are only label text; keyPressEvent handles the keys themselves.
const std::vector<PopFunction>& getScrollMenu()
{
    static const std::vector<PopFunction> table = {
        PopFunction("Select &Partial\t\t\tCtrl P", nullptr, nullptr),
        PopFunction("Create &Child Window\t\t\tCtrl C", nullptr, nullptr),
        PopFunction("&Reset Partials\t\t\tCtrl R", nullptr, nullptr),
        PopFunction("", nullptr, nullptr),
        PopFunction("Optimise Contrast \t\t\tCtrl X", nullptr, nullptr),
        PopFunction("", nullptr, nullptr),
        PopFunction("Rotate Clockwise\t\t\tCtrl ->", nullptr, nullptr),
        PopFunction("Rotate Anticlockwise\t\t\tCtrl <-", nullptr, nullptr),
        PopFunction("", nullptr, nullptr),
        PopFunction("Print &Local Coordinates\t\t\tCtrl L", nullptr, nullptr),
        PopFunction("Print &World Coordinates\t\t\tCtrl W", nullptr, nullptr),
        PopFunction("", nullptr, nullptr),
        PopFunction("&Find Target\t\t\tCtrl F", nullptr, nullptr),
        PopFunction("Identify &Targets (Man.)\t\t\tCtrl T", nullptr, nullptr),
        PopFunction("Identify Tar&gets (Auto)\t\t\tCtrl R", nullptr, nullptr),
        PopFunction("", nullptr, nullptr),
        PopFunction("Show Intensity &Image\t\t\tCtrl I", nullptr, nullptr),
        PopFunction("Show Range &Image\t\t\tCtrl I", nullptr, nullptr),
    };
    return table;
}

// The entry goes into a global shared by all canvases, so the owner is not needed. protFunc reads
// it back, which is why this must run first.
void protFuncHiLite(scroll_c*, int entry) { highlightedMenuEntry = entry; }

// Acts on the entry last stored by protFuncHiLite, not on one passed in. A null owner is reported
// on the console and nothing is run.
void protFunc(scroll_c* owner)
{
    if (!owner) {
        std::cout << "linkCallScrollWindow ==> imge is NULL !!" << std::endl;
        return;
    }
    owner->linkCallScrollWindow(highlightedMenuEntry, -1);
}

// Works as protFunc does; the submenu number is handed on, but linkCallScrollWindow leaves its
// second parameter unnamed and unused.
void protFuncSubmenu(scroll_c* owner, int submenu)
{
    if (!owner) {
        std::cout << "linkCallScrollWindow ==> imge is NULL !!" << std::endl;
        return;
    }
    owner->linkCallScrollWindow(highlightedMenuEntry, submenu);
}

// Turns a menu row into the same calls the keys make. The result is 1 in every case, also for a
// separator or an unknown entry, so it does not tell whether anything was done.
int scroll_c::linkCallScrollWindow(int entry, int)
{
    switch (entry) {
    case MenuSelectPartial:
        enterBoxMode(false);
        break;
    case MenuCreateChild:
        enterBoxMode(true);
        break;
    case MenuResetPartials:
        resetPartials();
        break;
    case MenuOptimiseContrast:
        resetImageLevels();
        break;
    case MenuRotateClockwise:
        rotateClockwise();
        break;
    case MenuRotateAnticlockwise:
        rotateAnticlockwise();
        break;
    case MenuPrintLocal:
        enterPrintLocalMode();
        break;
    case MenuPrintWorld:
        enterPrintWorldMode();
        break;
    case MenuFindTarget:
        findTarget();
        break;
    case MenuIdentifyManual:
        identifyTargetsManual();
        break;
    case MenuIdentifyAuto:
        identifyTargetsAuto();
        break;
    // Both rows make the same call, because menuFilter hides the row matching the current
    // imageType (0 or 1) and the one left over is then a plain switch.
    case MenuShowIntensity:
    case MenuShowRange:
        switchImageType();
        break;
    // The separators that have no enumerator; choosing one is harmless and must not reach the
    // error message below.
    case 3:
    case 11:
    case 15:
    case MenuSeparatorAfterContrast:
    case MenuSeparatorAfterRotation:
        break;
    default:
        std::cout << "scroll_c::linkCallScrollWindow ==> ERROR! menuIndex = " << entry << std::endl;
        break;
    }
    return 1;
}

// Returns the rows to hide, not the rows to show. For example, a zoom window of a Qjc scan with a
// scanner pose, no partial boxes, imageType 1 and autoTargetsAllowed false gives 1, 2, 4, 5, 6, 7,
// 8, 14 and 17.
std::vector<int> scroll_c::menuFilter()
{
    std::vector<int> filtered;
    // An empty list hides nothing, but mousePressEvent does not open the menu for such a window.
    if (!isQjcScan() && !isXyzimScan())
        return filtered;
    // Hiding all rows makes popUpCanvasMenu find nothing to show, so no menu appears at all.
    if (fullScaleRegion || isXyzFile()) {
        for (int i = 0; i < MenuEntryCount; ++i)
            filtered.push_back(i);
        return filtered;
    }
    const bool xyzim = isXyzimScan();
    const bool zoom = isChild();
    if (xyzim || zoom)
        filtered.push_back(MenuCreateChild);
    if (partials.count == 0)
        filtered.push_back(MenuResetPartials);
    // A separator is hidden together with the group above it, so that two separators do not end up
    // next to each other.
    if (xyzim || zoom) {
        filtered.push_back(MenuOptimiseContrast);
        filtered.push_back(MenuSeparatorAfterContrast);
    }
    // Only the menu rows go away in a zoom window. The rotation keys still work there, since
    // rotateClockwise and rotateAnticlockwise start from the top window and turn the whole family.
    if (zoom) {
        filtered.push_back(MenuRotateClockwise);
        filtered.push_back(MenuRotateAnticlockwise);
        filtered.push_back(MenuSeparatorAfterRotation);
    }
    if (!hasScannerPose())
        filtered.push_back(MenuPrintWorld);
    if (xyzim)
        filtered.push_back(MenuIdentifyManual);
    if (xyzim || !autoTargetsAllowed)
        filtered.push_back(MenuIdentifyAuto);
    // An imageType other than 0 or 1 leaves both rows visible.
    if (imageType == 0)
        filtered.push_back(MenuShowIntensity);
    if (imageType == 1)
        filtered.push_back(MenuShowRange);
    return filtered;
}

void scroll_c::popUpCanvasMenu(const QPoint& globalPosition)
{
    // The actions are made once per canvas and belong to the menu, which Qt deletes with this
    // widget. What changes between two openings is only their visibility, set below on each call.
    if (!canvasMenu) {
        canvasMenu = new QMenu(this);
        canvasMenu->setObjectName(QStringLiteral("canvasMenu"));
        const std::vector<PopFunction>& table = getScrollMenu();
        for (int i = 0; i < int(table.size()); ++i) {
            QAction* action = table[size_t(i)].separator
                ? canvasMenu->addSeparator()
                : canvasMenu->addAction(QString::fromStdString(table[size_t(i)].label));
            // The row number travels with the action, separators included, so that the filter can
            // be matched against it later.
            action->setData(i);
            connect(action, &QAction::hovered, this, [this, i] { protFuncHiLite(this, i); });
            connect(action, &QAction::triggered, this, [this, i] {
                // The row is stored again on triggering, since protFunc acts on the global entry
                // and that may hold another row if this action was not the last one hovered.
                protFuncHiLite(this, i);
                protFunc(this);
            });
        }
    }
    const std::vector<int> filtered = menuFilter();
    bool anyShown = false;
    for (QAction* action : canvasMenu->actions()) {
        const int i = action->data().toInt();
        const bool hidden = std::find(filtered.begin(), filtered.end(), i) != filtered.end();
        action->setVisible(!hidden);
        // Separators do not count: a menu with nothing else left is not opened.
        anyShown = anyShown || (!hidden && !action->isSeparator());
    }
    if (anyShown)
        canvasMenu->exec(globalPosition);
}

// ---- modes ----

void scroll_c::clearModes()
{
    // Clears the modes of this window alone. The cursor, hasPreviousPoint and the committed boxes
    // stay as they are, so a caller sets those itself, and it must set its own mode flag after
    // this call, not before.
    boxMode = false;
    childFromBox = false;
    targetMode = false;
    boxCommitted = false;
    printMode = false;
    printWorld = false;
    cloudPickMode = false;
    magnifierOpen = false;
    partialIsDrawn = false;
    segmentationActive = false;
    regionSelecting = false;
    rubberBand->hide();
}

void scroll_c::enterPrintLocalMode()
{
    // The call goes through topWindow because updateParentAndChildren does nothing on a zoom
    // window. Starting from the top puts the whole family in the same mode, whichever window had
    // the focus.
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        w->clearModes();
        w->printMode = true;
        w->printWorld = false;
        // clearModes does not touch this flag, so it is reset here.
        w->hasPreviousPoint = false;
        w->setViewportCursor(w->cursorTable[1]);
    });
}

void scroll_c::enterPrintWorldMode()
{
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        w->clearModes();
        w->printMode = true;
        // mousePressEvent prints world coordinates instead of local ones when this is set;
        // otherwise the two print modes are the same.
        w->printWorld = true;
        w->hasPreviousPoint = false;
        w->setViewportCursor(w->cursorTable[1]);
    });
}

void scroll_c::enterTargetMode()
{
    scroll_c* top = topWindow();
    // Must come before the loop below: it loads slot 2 of the cursor table, and the loop then
    // shows each window's slot 2.
    top->setCursorType(top->getTargetType());
    top->updateParentAndChildren([](scroll_c* w) {
        w->clearModes();
        w->targetMode = true;
        w->setViewportCursor(w->cursorTable[2]);
    });
}

void scroll_c::enterBoxMode(bool makeChild)
{
    if (scrollParent) {
        // The top window switches the whole family, this window included, and clears its
        // childFromBox on the way. The wish to make a child is therefore recorded only after the
        // call.
        scrollParent->enterBoxMode(false);
        childFromBox = makeChild;
        return;
    }
    // With Shift held the committed boxes survive, so that further boxes add to them; without it
    // each entry into box mode starts from none.
    const bool keepBoxes = shiftKeyHeld;
    updateParentAndChildren([keepBoxes](scroll_c* w) {
        w->clearModes();
        w->boxMode = true;
        if (!keepBoxes)
            w->deletePartials();
        w->setViewportCursor(w->cursorTable[0]);
    });
    // Set after the loop, because clearModes has just reset it. Only the window that was asked
    // remembers it; the release handler reads it there.
    childFromBox = makeChild;
}

void scroll_c::resetPartials()
{
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        w->clearModes();
        w->deletePartials();
        // Comes after the deletion, so that the scan is updated from an empty set of boxes.
        w->addPartialsToScan();
        w->setViewportCursor(w->openHandCursor);
    });
}

void scroll_c::endModes()
{
    // Puts the whole family back to plain dragging. It wipes each mode flag, so a caller that
    // still needs one must copy it first, as handleEscape does.
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        w->clearModes();
        w->drawingArea->update();
        w->setViewportCursor(w->openHandCursor);
    });
}

void scroll_c::identifyTargetsManual()
{
    // At a scale other than 1 a full-scale window is opened first, about position (0, 0). Target
    // mode is entered afterwards so that the new window can be taken in with the family.
    if (scale != 1.0)
        createChildForTargetID(0, 0);
    enterTargetMode();
}

void scroll_c::findTarget() { topWindow()->findTargetOnPartial(); }

void scroll_c::rotateClockwise()
{
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        // A source read through value functions has valueData set and needs the second form; a
        // raster in memory takes the first. The choice is made per window, and the argument 0
        // means clockwise.
        if (w->valueData)
            w->rotateImage2(0);
        else
            w->rotateImage(0);
    });
}

void scroll_c::rotateAnticlockwise()
{
    topWindow()->updateParentAndChildren([](scroll_c* w) {
        if (w->valueData)
            w->rotateImage2(1);
        else
            w->rotateImage(1);
    });
}

void scroll_c::repaintAll()
{
    topWindow()->updateParentAndChildren([](scroll_c* w) { w->drawingArea->update(); });
}

// ---- cursors ----

void scroll_c::setCursorType(int type)
{
    // The top window holds the pointers to the zoom windows, so the change is made from there and
    // passed down.
    if (scrollParent) {
        scrollParent->setCursorType(type);
        return;
    }
    // Maps a target type to its cursor slot: type 1 takes slot 5, type 4 takes slot 6. A type
    // outside 0 to 4, such as the -1 of the base getTargetType, gives the default arrow.
    static const int entryOfType[] = {4, 5, 7, 8, 6};
    cursorTable[2] = (type >= 0 && type <= 4) ? cursorTable[entryOfType[type]] : QCursor();
    for (scroll_c* w : {fullScaleWindow, childWindow})
        if (w)
            w->cursorTable[2] = cursorTable[2];
    // In target mode the new cursor must show at once. Otherwise it waits in slot 2 until
    // enterTargetMode shows it.
    if (targetMode)
        for (scroll_c* w : {static_cast<scroll_c*>(this), fullScaleWindow, childWindow})
            if (w)
                w->setViewportCursor(w->cursorTable[2]);
}

void scroll_c::setViewportCursor(const QCursor& c)
{
    // Slot 3 keeps the cursor last shown. Both widgets get it, because the viewport can be visible
    // beside a drawing area smaller than itself.
    cursorTable[3] = c;
    drawingArea->setCursor(c);
    viewport()->setCursor(c);
}

// ---- mouse ----

void scroll_c::mousePressEvent(QMouseEvent* e)
{
    setMouseTracking(true);
    const QPoint position = e->position().toPoint();
    lastMouseX = position.x();
    lastMouseY = position.y();
    // lastMouseX and lastMouseY stay in viewport coordinates, while p is a position in the
    // displayed image. A press at (30, 40) with the view scrolled by (100, 200) gives p = (130,
    // 240).
    const QPoint p(position.x() + contentsX(), position.y() + contentsY());
    buttonState = mouseButtonCode(e->button());
    if (e->button() == Qt::LeftButton) {
        setFocus();
        // A photo has no picking modes here: the left button only drags it, so the rest is
        // skipped.
        if (isPicture()) {
            setViewportCursor(closedHandCursor);
            return;
        }
        if (!boxMode && !printMode && !cloudPickMode && !targetMode)
            setViewportCursor(closedHandCursor);
        // The rubber band starts where the button went down, so that a click
        // without a drag still makes a box of one pixel.
        if (boxMode)
            startBoxAt(position);
        if (printMode) {
            if (printWorld)
                printOutWorldCoords(p.x(), p.y());
            else
                printOut(p.x(), p.y());
        }
        if (targetMode && isQjcScan())
            pressTargetMode(p);
    } else if (e->button() == Qt::MiddleButton) {
        // The middle button draws a box just as the left one does; the difference comes at the
        // release, where a top window also opens a child window from it.
        if (boxMode && isQjcScan())
            startBoxAt(position);
    } else if (e->button() == Qt::RightButton) {
        setFocus();
        if (isQjcScan() || isXyzimScan()) {
            // Cleared before the menu opens, since the menu runs its own event loop and the
            // button's release may go to it instead of this canvas.
            buttonState = 0;
            popUpCanvasMenu(viewport()->mapToGlobal(QPoint(lastMouseX, lastMouseY)));
        }
    }
}

void scroll_c::startBoxAt(const QPoint& viewportPosition)
{
    // The band needs a position in the displayed image, while getPosInParent expects one in the
    // viewport, so the scroll offset is added only here. The mirrored position is a double because
    // a pixel of a zoom window can fall between two pixels of its top window.
    drawBoundingBox(QPoint(viewportPosition.x() + contentsX(), viewportPosition.y() + contentsY()), true);
    if (scrollParent) {
        double px = 0.0;
        double py = 0.0;
        getPosInParent(viewportPosition, px, py);
        scrollParent->drawBoundingBoxDble(px, py, false);
    }
}

void scroll_c::pressTargetMode(const QPoint& p)
{
    // The pick names the source pixel drawn under the pointer, whatever the
    // window's rotation.
    Target target;
    target.name.clear();
    // In a full-scale window the click names the target, and the top window is the one to identify
    // it. The source pixel is the same in both, so no further mapping is needed.
    if (scrollParent && fullScaleRegion) {
        const Vector3i pixel = get3Dpixel(p.x(), p.y(), nullptr);
        target.pixelX = static_cast<float>(pixel.x);
        target.pixelY = static_cast<float>(pixel.y);
        scrollParent->idTarget(target, 0);
    } else if (scrollParent || scale != 1.0) {
        // In any other zoom window, or a top window not at scale 1, the click only opens a
        // full-scale window about the point. Target mode is entered again after that, and the
        // target is picked by a further click there.
        createChildForTargetID(p.x(), p.y());
        enterTargetMode();
    } else {
        const Vector3i pixel = get3Dpixel(p.x(), p.y(), nullptr);
        target.pixelX = static_cast<float>(pixel.x);
        target.pixelY = static_cast<float>(pixel.y);
        idTarget(target, 0);
    }
}

void scroll_c::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint position = e->position().toPoint();
    const int x = position.x();
    const int y = position.y();
    const QPoint inArea(x + contentsX(), y + contentsY());
    if (e->buttons() == Qt::NoButton) {
        if (isQjcScan() || isXyzimScan())
            showPixelInThreeD(x, y);
    } else if (e->buttons() & Qt::LeftButton) {
        if (!boxMode) {
            // The difference is old minus new, so the picture follows the pointer: a move from x =
            // 100 to x = 90 scrolls the view 10 pixels to the right. This also applies in the
            // print and target modes.
            scrollBy(lastMouseX - x, lastMouseY - y);
            drawingArea->update();
        } else if (!isPicture()) {
            drawBoundingBox(inArea, true);
            if (scrollParent) {
                double px = 0.0;
                double py = 0.0;
                getPosInParent(position, px, py);
                scrollParent->drawBoundingBoxDble(px, py, false);
            }
        }
    } else if (e->buttons() & Qt::MiddleButton) {
        setMouseTracking(true);
        if (boxMode && isQjcScan()) {
            drawBoundingBox(inArea, true);
            if (scrollParent) {
                int xy[2] = {0, 0};
                getPosInParent(position, xy);
                scrollParent->drawBoundingBox(QPoint(xy[0], xy[1]), false);
            }
        }
    }
    // Stored on each move, so that the next drag step is measured from here and not from the
    // press.
    lastMouseX = x;
    lastMouseY = y;
}

void scroll_c::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint position = e->position().toPoint();
    lastMouseX = position.x();
    lastMouseY = position.y();
    if (e->button() == Qt::LeftButton) {
        if (isPicture()) {
            setViewportCursor(openHandCursor);
        } else {
            if (targetMode)
                setFocus();
            if (!boxMode && !printMode && !cloudPickMode && !targetMode)
                setViewportCursor(openHandCursor);
            if (boxMode) {
                // In a zoom window the box that counts is the mirrored one, which the drag has
                // kept up to date in the top window. It is committed there, and childFromBox is
                // not looked at.
                if (scrollParent && isQjcScan()) {
                    scrollParent->setPartialBoxDble(true);
                } else {
                    // A box drawn to open a child window is not committed to the partial boxes;
                    // one drawn as a partial is.
                    setPartialBoxDble(!childFromBox);
                    if (childFromBox) {
                        createChildFromBox();
                        childFromBox = false;
                    }
                }
                // Has to come last: it clears boxMode and childFromBox, which the steps above
                // still read.
                endModes();
            }
        }
    } else if (e->button() == Qt::MiddleButton) {
        if (boxMode && isQjcScan()) {
            if (scrollParent) {
                scrollParent->setPartialBoxDble(true);
            } else {
                // Unlike the left button, the middle one does both in a top window: the box is
                // committed and also opens a child window.
                setPartialBoxDble(true);
                createChildFromBox();
                childFromBox = false;
            }
            endModes();
        }
    }
    repaintAll();
    buttonState = 0;
}

void scroll_c::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint position = e->position().toPoint();
    lastMouseX = position.x();
    lastMouseY = position.y();
    buttonState = mouseButtonCode(e->button());
    const Vector3i pixel = get3DpixelFromViewport(position.x(), position.y(), nullptr);
    // Row-major index of the source pixel: with srcWidth 1000, column 12 and row 3 give 3012.
    const int index = pixel.x + srcWidth * pixel.y;
    // Stays false where the window has no point to give, as with the base getWorldPoint, and the
    // 3D view is then left alone.
    bool valid = false;
    const Vector3f point = getWorldPoint(index, &valid);
    if (valid)
        lookAtPoint(point);
    setFocus();
}

void scroll_c::wheelEvent(QWheelEvent*)
{
    // Each wheel event is one step through the target types, whatever its direction. Outside
    // target mode the wheel does nothing.
    if (targetMode)
        cycleTargetType();
}

// ---- keys ----

bool scroll_c::ctrlActive(const QKeyEvent* e) const
{
    // The shared flag is set only when a canvas received the key press. The event's own modifiers
    // also cover a Control key that went down while another widget had the focus.
    const bool control = ctrlKeyHeld || (e->modifiers() & Qt::ControlModifier);
    return control && imageType != 2 && !const_cast<scroll_c*>(this)->isXyzFile();
}

void scroll_c::keyPressEvent(QKeyEvent* e)
{
    // Worked out once for all the shortcuts below. A key listed here is consumed even when its
    // condition fails; only the default branch passes the event on to the parent widget.
    const bool ctrl = ctrlActive(e);
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(2.0);
        return;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomBy(0.5);
        return;
    case Qt::Key_C:
        if (ctrl && !isXyzimScan())
            enterBoxMode(true);
        return;
    case Qt::Key_F:
        if (ctrl)
            findTarget();
        return;
    case Qt::Key_G:
        if (ctrl && !isXyzimScan())
            identifyTargetsAuto();
        return;
    case Qt::Key_I:
        if (ctrl)
            switchImageType();
        return;
    case Qt::Key_L:
        if (ctrl)
            enterPrintLocalMode();
        return;
    case Qt::Key_P:
        if (ctrl)
            enterBoxMode(false);
        return;
    case Qt::Key_R:
        if (ctrl)
            resetPartials();
        return;
    case Qt::Key_T:
        if (ctrl && !isXyzimScan())
            identifyTargetsManual();
        return;
    case Qt::Key_W:
        if (ctrl)
            enterPrintWorldMode();
        return;
    case Qt::Key_X:
        if (ctrl)
            resetImageLevels();
        return;
    case Qt::Key_Left:
        if (ctrl)
            rotateAnticlockwise();
        return;
    case Qt::Key_Right:
        if (ctrl)
            rotateClockwise();
        return;
    case Qt::Key_Up:
        // The keyboard form of the wheel step, which needs no Control key.
        if (targetMode)
            cycleTargetType();
        return;
    case Qt::Key_F12:
        pickCloudInThreeD();
        return;
    case Qt::Key_Escape:
        handleEscape();
        return;
    case Qt::Key_Shift:
        shiftKeyHeld = true;
        return;
    case Qt::Key_Control:
        // Holding the key repeats the press: one magnifier per press.
        if (e->isAutoRepeat())
            return;
        // Set for any canvas, with or without a magnifier, because ctrlActive reads it in all of
        // them.
        ctrlKeyHeld = true;
        // A full-scale window is excluded because the magnifier is itself one and must not open
        // another.
        if (isQjcScan() && !fullScaleRegion && !isPicture() && !isXyzFile())
            openMagnifier();
        return;
    default:
        e->ignore();
        return;
    }
}

void scroll_c::keyReleaseEvent(QKeyEvent* e)
{
    // On some platforms a held key arrives as repeated releases and presses. Without this check,
    // holding Control would close the magnifier at once.
    if (e->isAutoRepeat())
        return;
    if (e->key() == Qt::Key_Shift) {
        shiftKeyHeld = false;
    } else if (e->key() == Qt::Key_Control) {
        ctrlKeyHeld = false;
        if (magnifierOpen)
            closeMagnifier();
    } else {
        e->ignore();
    }
}

void scroll_c::handleEscape()
{
    // The flags as they were: ending a mode clears them all.
    const bool wasBox = boxMode;
    const bool wasPrint = printMode;
    const bool wasTarget = targetMode;
    const bool wasMagnifier = magnifierOpen;
    // The mode entry functions call clearModes first, so normally one of the three branches
    // applies. With no mode active, Escape does nothing.
    if (wasBox) {
        endModes();
        addPartialsToScan();
    }
    if (wasPrint) {
        endModes();
        addPartialsToScan();
        // The copied flag is needed because endModes has just cleared magnifierOpen. A window that
        // has a full-scale window closes that one; a zoom window without one closes itself.
        if (wasMagnifier) {
            magnifierOpen = false;
            if (fullScaleWindow) {
                closeMagnifier();
            } else if (scrollParent) {
                closeWindow();
                // This window is now closing, so nothing more may be done with it here.
                return;
            }
        }
    }
    if (wasTarget) {
        endModes();
        addPartialsToScan();
        // Leaving target mode saves the targets and then closes the window, a top window included.
        // Saving comes first, while the window is still in use.
        saveTargets("target.tgt");
        closeWindow();
    }
}
