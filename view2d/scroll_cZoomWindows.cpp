// Zoom windows (the child window of a box and the full-scale window about a
// point), the partial boxes with their rubber band, and the Control-key
// magnifier.

#include "view2d/scroll_c.h"

#include "math/Matrix.h"
#include "view2d/QDrawingArea.h"

#include <QPainter>
#include <QRubberBand>

#include <cmath>
#include <iostream>
#include <new>

namespace {

// How far the rubber band has scrolled the view past its edge, per axis:
// one pair for the window's own drag, one for a drag mirrored from a zoom
// window.
double excessX = 0.0;
double excessY = 0.0;
double excessXd = 0.0;
double excessYd = 0.0;

// The size is truncated from the difference, not from the corners: 10.6 to 20.4 starts at 10 and
// is 9 wide. normalized is needed because turnPartialBoxes can leave the first corner below the
// second.
QRect boxRect(const PartialBox& box)
{
    return QRect(static_cast<int>(box.tlhcX), static_cast<int>(box.tlhcY),
                 static_cast<int>(box.brhcX - box.tlhcX), static_cast<int>(box.brhcY - box.tlhcY))
        .normalized();
}

} // namespace

// ---- zoom windows ----

void scroll_c::createChildFromBox()
{
    if (scrollParent || !valueFunction || !limitFunction)
        return;
    scroll_c* child = new (std::nothrow) scroll_c(this, this);
    if (!child) {
        std::cout << "scroll_c::createChildFromBox ==> out of memory!" << std::endl;
        return;
    }
    attachChildFromBox(child);
}

void scroll_c::createChildForTargetID(int x, int y)
{
    if (fullScaleRegion || !valueFunction || !limitFunction)
        return;
    scroll_c* top = topWindow();
    scroll_c* child = new (std::nothrow) scroll_c(top, top);
    if (!child) {
        std::cout << "scroll_c::createChildForTargetID ==> out of memory!" << std::endl;
        return;
    }
    attachChildForTarget(child, x, y);
}

void scroll_c::attachChildFromBox(scroll_c* child)
{
    if (!child)
        return;
    child->imageType = imageType;
    // The integer corners are in pixels of the scaled, unrotated image, so dividing by the scale
    // gives source pixels: left 50 and right 150 at scale 0.5 become x = 100 and w = 200.
    // computeIntBoxDble or computeIntBox must have filled them in before.
    const int x = static_cast<int>(currentBox->left / scale);
    const int y = static_cast<int>(currentBox->top / scale);
    const int w = static_cast<int>((currentBox->right - currentBox->left) / scale);
    const int h = static_cast<int>((currentBox->bottom - currentBox->top) / scale);
    child->attachImage(valueFunction, limitFunction, valueData, valueBuffer, srcWidth, srcHeight, w, h, x, y, false);
    // The old window has to go before the new one is stored: its destructor clears childWindow and
    // would otherwise wipe out the new pointer.
    if (childWindow && childWindow != child)
        delete childWindow; // its destructor clears childWindow
    childWindow = child;
}

void scroll_c::attachChildForTarget(scroll_c* child, int x, int y)
{
    if (!child)
        return;
    child->imageType = imageType;
    const Vector3i pixel = get3Dpixel(x, y, nullptr);
    // The part shown is 200 by 200 source pixels with the picked pixel in the middle, held at the
    // top and left edges: a pick at 250, 60 starts at 150, 0.
    child->attachImage(valueFunction, limitFunction, valueData, valueBuffer, srcWidth, srcHeight, 200, 200,
                       std::max(0, pixel.x - 100), std::max(0, pixel.y - 100), true);
    if (fullScaleWindow && fullScaleWindow != child)
        delete fullScaleWindow; // its destructor clears fullScaleWindow
    fullScaleWindow = child;
}

// ---- the magnifier ----

void scroll_c::openMagnifier()
{
    magnifierOpen = true;
    openMagnifierAt(drawingArea->lastX(), drawingArea->lastY());
}

void scroll_c::openMagnifierAt(int mx, int my)
{
    createChildForTargetID(mx, my);
    scroll_c* magnifier = fullScaleWindow;
    // createChildForTargetID returns nothing and may decline to open a window, so success is read
    // from fullScaleWindow.
    if (!magnifier)
        return;
    const int cx = contentsX();
    const int cy = contentsY();
    const int vw = visibleWidth();
    const int vh = visibleHeight();
    const int w = std::min(vw, 200);
    const int h = std::min(vh, 200);
    magnifier->resizeWindow(w, h);
    // Centred on the pointer, then pushed back into the visible part. With 500 visible, no
    // scrolling and the pointer at 450, x starts at 350 and is moved to 300. As w is at most the
    // visible width, the second push cannot undo the first.
    int x = std::max(mx - 100, cx);
    int y = std::max(my - 100, cy);
    if (x + w > cx + vw)
        x = cx + vw - w;
    if (y + h > cy + vh)
        y = cy + vh - h;
    // Inside the drawing area, x and y are positions in the scrolled contents. Qt hides a widget
    // when its parent changes, so show must come after this.
    magnifier->setParent(drawingArea);
    magnifier->resize(w, h);
    magnifier->move(x, y);
    magnifier->show();
    magnifier->hideWrapper();
    magnifier->printMode = true;
    magnifier->magnifierOpen = true;
}

void scroll_c::closeMagnifier()
{
    magnifierOpen = false;
    if (fullScaleWindow) {
        scroll_c* magnifier = fullScaleWindow;
        // Cleared before the delete, so that code running during the destruction cannot reach the
        // dying window through it.
        fullScaleWindow = nullptr;
        delete magnifier;
    }
}

// ---- the rubber band ----

void scroll_c::followPointer(double& x, double& y, bool doubleForm)
{
    // Scrolls by the change in how far the pointer is past the edge, not by the whole distance.
    // With 500 visible, a pointer at 510 gives e = -10 and scrolls by 10; if it rests there the
    // next call scrolls by 0, and at 515 by 5 more. The position handed back is held at the edge,
    // less the margin.
    const double margin = doubleForm ? 2.0 : 0.0;
    double& previousX = doubleForm ? excessXd : excessX;
    double& previousY = doubleForm ? excessYd : excessY;
    auto step = [doubleForm](double d) { return doubleForm ? static_cast<int>(std::trunc(d)) : static_cast<int>(d); };

    const int vw = visibleWidth();
    const int cx = contentsX();
    if (x - cx > vw - margin) {
        const double e = vw - (x - cx);
        scrollBy(step(previousX - e), 0);
        previousX = e;
        x = cx + vw - margin;
    } else if (x - cx < margin) {
        const double e = x - cx;
        scrollBy(step(e - previousX), 0);
        previousX = e;
        x = cx + margin;
    }
    const int vh = visibleHeight();
    const int cy = contentsY();
    if (y - cy > vh - margin) {
        const double e = vh - (y - cy);
        scrollBy(0, step(previousY - e));
        previousY = e;
        y = cy + vh - margin;
    } else if (y - cy < margin) {
        const double e = y - cy;
        scrollBy(0, step(e - previousY));
        previousY = e;
        y = cy + margin;
    }
}

namespace {

// One side of a box from the anchor and the pointer; a pointer on the anchor
// makes the box one pixel wide (or high).
void orderSide(double anchor, double pointer, double& low, double& high)
{
    if (pointer < anchor) {
        low = pointer;
        high = anchor;
    } else if (pointer > anchor) {
        low = anchor;
        high = pointer;
    } else {
        low = anchor;
        high = anchor + 1;
    }
}

// The anchor stays put while the pointer may cross it, so the corners are ordered afresh per axis:
// anchor 40 and pointer 25 give 25 to 40.
void setCorners(PartialBox& box, double anchorX, double anchorY, double x, double y)
{
    orderSide(anchorX, x, box.tlhcX, box.brhcX);
    orderSide(anchorY, y, box.tlhcY, box.brhcY);
}

} // namespace

void scroll_c::drawBoundingBox(QPoint p, bool draw)
{
    double x = p.x();
    double y = p.y();
    if (draw)
        followPointer(x, y, false);
    // The first call of a drag finds the flag down and fixes the anchor; later calls move the
    // other corner. The flag also tells setPartialBoxDble that there is a box to take.
    if (!partialIsDrawn) {
        excessX = excessY = 0.0;
        boxStartX = static_cast<int>(x);
        boxStartY = static_cast<int>(y);
    }
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    setCorners(*currentBox, boxStartX, boxStartY, static_cast<int>(x), static_cast<int>(y));
    if (draw)
        drawPartialBoxes(false, currentBox);
    partialIsDrawn = true;
}

void scroll_c::drawBoundingBoxDble(double x, double y, bool draw)
{
    if (draw)
        followPointer(x, y, true);
    if (!partialIsDrawn) {
        excessXd = excessYd = 0.0;
        boxStartXd = x;
        boxStartYd = y;
        boxStartX = static_cast<int>(x);
        boxStartY = static_cast<int>(y);
    }
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    setCorners(*currentBox, boxStartXd, boxStartYd, x, y);
    if (draw)
        drawPartialBoxes(false, currentBox);
    partialIsDrawn = true;
}

void scroll_c::drawPartialBoxes(bool all, PartialBox* box)
{
    if (all || !box) {
        drawingArea->update();
        return;
    }
    // The box being dragged is a rubber band widget over the image, so moving it needs no
    // redrawing of the committed boxes.
    rubberBand->setGeometry(boxRect(*box));
    rubberBand->show();
}

void scroll_c::drawBoxDble()
{
    if (!painter)
        return;
    // Pen, brush and composition mode are put back afterwards, so later drawing in the same paint
    // is not affected.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setPen(QPen(Qt::red, 1, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    ListNode<PartialBox>* node = partials.head;
    for (int i = 0; i < partials.count && node; ++i, node = node->next)
        painter->drawRect(boxRect(*node->item));
    painter->restore();
}

// ---- committed boxes ----

void scroll_c::setPartialBoxDble(bool commit)
{
    if (scrollParent)
        return;
    if (partialIsDrawn) {
        // The integer corners must be worked out before the copy is taken, so that the listed box
        // carries them. A copy is needed because the next drag writes over currentBox.
        computeIntBoxDble(currentBox);
        if (commit) {
            partials.addTail(new PartialBox(*currentBox));
            updateChildrenPartials();
            addPartialsToScan();
        }
    }
    boxCommitted = true;
    drawingArea->update();
}

namespace {

// The integer box from its two corners mapped into the unrotated image,
// ordered left to right and top to bottom.
void setIntBox(PartialBox& box, const Matrix& tl, const Matrix& br)
{
    box.right = static_cast<int>(br[0]);
    box.bottom = static_cast<int>(br[1]);
    box.left = static_cast<int>(tl[0]);
    box.top = static_cast<int>(tl[1]);
    if (box.right < box.left)
        std::swap(box.left, box.right);
    if (box.bottom < box.top)
        std::swap(box.top, box.bottom);
}

} // namespace

void scroll_c::computeIntBox(PartialBox* box)
{
    if (box)
        setIntBox(*box, windowToUnrotated(static_cast<int>(box->tlhcX), static_cast<int>(box->tlhcY), nullptr),
                  windowToUnrotated(static_cast<int>(box->brhcX), static_cast<int>(box->brhcY), nullptr));
}

void scroll_c::computeIntBoxDble(PartialBox* box)
{
    if (box)
        setIntBox(*box, windowToUnrotatedDble(box->tlhcX, box->tlhcY, nullptr),
                  windowToUnrotatedDble(box->brhcX, box->brhcY, nullptr));
}

void scroll_c::updateChildrenPartials()
{
    if (scrollParent)
        return;
    for (scroll_c* w : children) {
        // The child's list is rebuilt from nothing, so removed boxes vanish there too and repeated
        // calls add no duplicates.
        w->partials.deleteAll(true);
        ListNode<PartialBox>* node = partials.head;
        for (int i = 0; i < partials.count && node; ++i, node = node->next) {
            const PartialBox& box = *node->item;
            // The corners travel through source pixels, the one system both windows share. A
            // corner outside the part the child shows is clamped to the child's edge, so a box
            // reaching beyond it appears cut off.
            const Vector3i tl = get3DpixelDble(box.tlhcX, box.tlhcY, nullptr);
            const Vector3i br = get3DpixelDble(box.brhcX, box.brhcY, nullptr);
            const Vector3d tlInW = w->get2DpixelDble(tl.x, tl.y, nullptr);
            const Vector3d brInW = w->get2DpixelDble(br.x, br.y, nullptr);
            auto* copy = new PartialBox;
            copy->tlhcX = tlInW.x;
            copy->tlhcY = tlInW.y;
            copy->brhcX = brInW.x;
            copy->brhcY = brInW.y;
            w->partials.addTail(copy);
        }
        w->drawingArea->update();
    }
}

void scroll_c::deletePartials()
{
    partials.deleteAll(true);
    drawingArea->update();
}

// ---- boxes follow the image ----

void scroll_c::scalePartialBoxes(double factor)
{
    ListNode<PartialBox>* node = partials.head;
    for (int i = 0; i < partials.count && node; ++i, node = node->next) {
        PartialBox& box = *node->item;
        box.tlhcX *= factor;
        box.tlhcY *= factor;
        box.brhcX *= factor;
        box.brhcY *= factor;
        // The integer corners are derived from the scaled ones, and the map clamps to imageWidth
        // and imageHeight. Those must already hold the new size, or boxes of a growing image would
        // be cut at the old one.
        computeIntBox(&box);
    }
}

// W and H are the size after the turn. Direction 0 turns clockwise: with W = 300, the box 10, 20
// to 50, 80 becomes 219, 10 to 279, 50. Direction 1 turns the other way and leaves tlhcY larger
// than brhcY, which boxRect and setIntBox put in order. The integer corners need no change, as
// they belong to the unrotated image.
void scroll_c::turnPartialBoxes(int direction)
{
    if (direction != 0 && direction != 1)
        return;
    const double W = imageWidth;
    const double H = imageHeight;
    ListNode<PartialBox>* node = partials.head;
    for (int i = 0; i < partials.count && node; ++i, node = node->next) {
        PartialBox& b = *node->item;
        // The new corners mix x and y of both old ones, so they are read from a copy that the
        // assignments cannot overwrite.
        const PartialBox old = b;
        if (direction == 0) {
            b.tlhcX = W - 1 - old.brhcY;
            b.tlhcY = old.tlhcX;
            b.brhcX = W - 1 - old.tlhcY;
            b.brhcY = old.brhcX;
        } else {
            b.tlhcX = old.tlhcY;
            b.tlhcY = H - 1 - old.tlhcX;
            b.brhcX = old.brhcY;
            b.brhcY = H - 1 - old.brhcX;
        }
    }
}
