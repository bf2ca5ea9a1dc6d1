// The bubble view's cursors (pictures of our own, one per pick or target
// mode) and the marks it draws over the panorama at every paint: the
// partial boxes of its window family, the rubber band of a box selection,
// the measured point pairs and the inset view's frame.

#include "bubble/ModellerBubbleView.h"

#include "annotations/AnnotationScan.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "services/CursorStack.h"
#include "view2d/PickList.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

#include <iostream>

namespace {

// The picture of each cursor type; types 5 and 9 share one.
constexpr int cursorPicture[ModellerBubbleView::cursorCount]
    = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
// Both the drawn lines and the QCursor hot spot use these two values, so the pixel a click reports
// stays the one where the lines cross.
constexpr int hotX = 6, hotY = 5;

// A 32 x 32 cursor: a cross-hair whose centre is the hot spot, with the
// picture's number beside it so that the modes tell apart at a glance.
QCursor makeBubbleCursor(int picture)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block because it has to be finished with the pixmap before
        // the cursor is made from it.
        QPainter p(&pixmap);
        // White goes first and 3 pixels wide, black after it and 1 pixel wide, so the black line
        // keeps a white edge and shows on dark and light parts of the panorama alike. In the other
        // order the white would cover the black.
        for (const auto& [colour, width] : { std::pair<Qt::GlobalColor, int> { Qt::white, 3 }, { Qt::black, 1 } }) {
            p.setPen(QPen(colour, width));
            p.drawLine(hotX, 0, hotX, 12);
            p.drawLine(0, hotY, 13, hotY);
        }
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        const QRect box(12, 12, 20, 20);
        p.setPen(Qt::white);
        p.drawText(box.translated(1, 1), Qt::AlignCenter, QString::number(picture));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, QString::number(picture));
    }
    return QCursor(pixmap, hotX, hotY);
}

} // namespace

// Fills the cursor table in ascending order, which the sharing below depends on: type 9 has
// picture 5, 5 is less than 9, and so it copies cursors[5], which is already made. A shared
// picture must therefore be numbered after the lowest type that uses it.
void ModellerBubbleView::setUpControls()
{
    for (int type = 0; type < cursorCount; ++type) {
        const int picture = cursorPicture[type];
        // A type that shares an earlier type's picture shares its cursor.
        cursors[static_cast<size_t>(type)]
            = picture < type ? cursors[static_cast<size_t>(picture)] : makeBubbleCursor(picture);
    }
    viewCursor = cursors[1];
}

const QCursor& ModellerBubbleView::cursorOfType(int type) const
{
    // A static inside the function is built at the first call, when the Qt application exists, and
    // lives on, so the returned reference stays valid. Types outside 0 to cursorCount - 1 get this
    // arrow instead of reading past the table.
    static const QCursor arrow(Qt::ArrowCursor);
    return type >= 0 && type < cursorCount ? cursors[static_cast<size_t>(type)] : arrow;
}

void ModellerBubbleView::setCursorType(int type)
{
    // The member is set before the stack is told, because the stack is handed the member's address
    // and must find the new cursor there. Without a stack just the member changes.
    viewCursor = cursorOfType(type);
    if (CursorStack* stack = cursorStack())
        stack->replaceTop(&viewCursor);
}

void ModellerBubbleView::setCursorForTargetType()
{
    // The target type is one variable for the whole program, and its numbers do not run parallel
    // to the cursor types: 2 gives cursor 4, 3 gives 2 and 4 gives 3. A value without a case, such
    // as the starting value 1, gets cursor 0.
    switch (bubbleTargetType) {
    case 0:
        setCursorType(1);
        break;
    case 2:
        setCursorType(4);
        break;
    case 3:
        setCursorType(2);
        break;
    case 4:
        setCursorType(3);
        break;
    case 5:
        setCursorType(19);
        break;
    default:
        setCursorType(0);
        break;
    }
}

// ---- overlays ----

void ModellerBubbleView::drawOverlays(QPainter* p)
{
    // In sphere mode the marks have OpenGL drawing that needs no painter, so a null painter ends
    // the paint just outside that mode. The calls below therefore have to cope with a null p
    // themselves.
    if (!sphereMode && !p)
        return;
    // The order is the stacking order: what is drawn later lies over what was drawn before. When
    // annotations are off, their label records are emptied too, so that a click cannot find a
    // label that is no longer on the screen.
    if (targetsShown)
        drawTargets(p);
    if (annotationsShown)
        drawAnnotations(p);
    else
        labelRects.clear();
    drawPartialBoxes(p);
    drawSelectionBox(p);
    if (isInsetView)
        drawFrame();
    if (viewMode == 0)
        drawMeasuredPairs(p);
    // The picks of a running pick loop with the rubber band to the pointer.
    if (bubblePickLoop().filter && p && !isInsetView)
        if (BubbleViewer* owner = getViewer())
            if (PickList* list = owner->pickList(); list && list->isOverlayDrawn())
                drawPickList(p, list, std::string(), false, 0, true, false);
}

void ModellerBubbleView::drawPartialBoxes(QPainter* p)
{
    // The list is rebuilt from the viewer at every paint, so changes made to it here would not
    // last. An inset view copies nothing and is left with an empty list. The menu's check of
    // partials.count reads this same list.
    partials.deleteAll(true);
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->copyBoxesTo(partials);
    for (ListNode<PartialBox>* n = partials.head; n; n = n->next)
        drawPixelRectangle(p, static_cast<int>(n->item->tlhcX), static_cast<int>(n->item->tlhcY),
            static_cast<int>(n->item->brhcX), static_cast<int>(n->item->brhcY));
}

void ModellerBubbleView::drawSelectionBox(QPainter* p)
{
    // The corners come in view pixels and are turned into image pixels, because drawPixelRectangle
    // takes image positions. Without a painter, or with no selection to show, nothing is drawn.
    QPoint topLeft, bottomRight;
    if (!p || !selectionCorners(&topLeft, &bottomRight))
        return;
    const Vector3i a = viewToImagePixel(Vector3i(topLeft.x(), topLeft.y(), 0));
    const Vector3i b = viewToImagePixel(Vector3i(bottomRight.x(), bottomRight.y(), 0));
    const int last = imageWidth - 1;
    // The panorama closes on itself, so a box can run over the image's side edge and must then be
    // drawn in two parts. Unturned, with an image 1000 wide, a.x = 950 and b.x = 40 give the
    // columns 950 to 999 and 0 to 40. With rotation 2 the columns run the other way on the screen,
    // so there a.x greater than b.x is the ordinary case.
    if ((rotation == 0 && a.x < b.x) || (rotation == 2 && a.x > b.x)) {
        drawPixelRectangle(p, a.x, a.y, b.x, b.y);
    } else if (rotation == 0) {
        drawPixelRectangle(p, a.x, a.y, last, b.y);
        drawPixelRectangle(p, 0, a.y, b.x, b.y);
    } else {
        drawPixelRectangle(p, b.x, a.y, last, b.y);
        drawPixelRectangle(p, 0, a.y, a.x, b.y);
    }
}

// Draws with the member painter rather than a parameter, so whoever calls drawOverlays for an
// inset view must have set that member first, as writeViewPicture does.
void ModellerBubbleView::drawFrame()
{
    if (!painter)
        return;
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, 2));
    painter->drawRect(0, 0, width() - 1, height() - 1);
    painter->setPen(QPen(Qt::black, 2));
    // The black frame lies just inside the white one. In a view 200 wide the white lines run at 0
    // and 199 and the black ones at 2 and 197, since 2 + 200 - 5 is 197.
    painter->drawRect(2, 2, width() - 5, height() - 5);
}

void ModellerBubbleView::drawMeasuredPairs(QPainter* p)
{
    if (!showMeasuredLines)
        return;
    const QFont font;
    for (size_t i = 0; i + 1 < measuredPoints.size(); i += 2)
        if (sphereMode)
            drawPixelLineGl(static_cast<int>(measuredPoints[i].x), static_cast<int>(measuredPoints[i].y),
                static_cast<int>(measuredPoints[i + 1].x), static_cast<int>(measuredPoints[i + 1].y), std::string(),
                &font, false, 0);
        else
            drawPixelLine(p, static_cast<int>(measuredPoints[i].x), static_cast<int>(measuredPoints[i].y),
            static_cast<int>(measuredPoints[i + 1].x), static_cast<int>(measuredPoints[i + 1].y), std::string(), false,
            0, false);
}

// ---- annotation marks ----

bool ModellerBubbleView::annotationPointPosition(const Vector3d& worldPoint, int* x, int* y)
{
    // Turns a world point into a view position by one of two ways: in the flat view through the
    // image pixel it falls on, otherwise through its direction from the scanner. False means the
    // point has no place in the view, and callers then draw nothing.
    const Vector3d point = worldToScanPoint(worldPoint);
    if (viewMode == 1) {
        int column = 0, row = 0;
        if (!bubbleImage || !bubbleImage->pointToPixel(point, column, row, false))
            return false;
        // The sum is made in image pixels and divided by the zoom at the end. With viewWidth 800,
        // zoom 2, z 2, centreColumn 1001 and column 1101 it is 800 + 1 + 1101 - 1001 = 901, which
        // gives the view position 450.
        column = adjustColumn(column);
        const int z = wholeZoom();
        // The upright position: the rotation is not applied.
        *x = static_cast<int>(
            (static_cast<int>(zoom * (viewWidth / 2)) + centreColumn % z + column - centreColumn) * (1.0 / zoom));
        *y = static_cast<int>(
            (static_cast<int>(zoom * (viewHeight / 2)) + centreRow % z + row - centreRow) * (1.0 / zoom));
        return true;
    }
    // A position of -1, -1 stands for a point that does not show; one coordinate alone at -1 still
    // counts as a position.
    get3DLocationInBubble(x, y, Vector3f(point));
    return !(*x == -1 && *y == -1);
}

bool ModellerBubbleView::drawSphereAnnotationMarker(const Vector3d& worldPoint, int* labelX, int* labelY,
    const char* text, bool highlighted, int notVerified, unsigned int colour, const QFont& font)
{
    int x = -1, y = -1;
    if (!annotationPointPosition(worldPoint, &x, &y))
        return false;
    // A label at 0, 0 has not been placed yet and starts at its marker. The position is handed
    // back through the pointers even if the marker then proves to be outside the view, so a caller
    // should use it just when the result is true.
    if (*labelX == 0 && *labelY == 0) {
        *labelX = x;
        *labelY = y;
    }
    if (!isInsideView(x, y))
        return false;
    return drawDiamondGl(x, y, *labelX, *labelY, text, highlighted, notVerified, colour, &font);
}

bool ModellerBubbleView::drawAnnotationAtPoint(QPainter* p, const Vector3d& worldPoint, int* labelX, int* labelY,
    int* labelWidth, int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour)
{
    if (!p)
        return false;
    // A colour of the label's own goes before the highlight, and the highlight before the kind.
    // Zero means no colour was chosen. For a kind other than 0 or 1 the painter keeps the pen it
    // had.
    if (colour != 0)
        p->setPen(QColor::fromRgb(colour));
    else if (highlighted)
        p->setPen(QColor("yellow"));
    else if (kind == 0)
        p->setPen(QColor("red"));
    else if (kind == 1)
        p->setPen(QColor("green"));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    int x = -1, y = -1;
    if (!annotationPointPosition(worldPoint, &x, &y))
        return false;
    // The same rule as in the sphere drawing: 0, 0 means not placed, so the label starts at the
    // marker, and the caller learns the position through the pointers.
    if (*labelX == 0 && *labelY == 0) {
        *labelX = x;
        *labelY = y;
    }
    return drawDiamondWithLabel(p, x, y, labelX, labelY, labelWidth, labelHeight, text);
}

bool ModellerBubbleView::annotationLabelText(
    const AnnotationPlacement* placement, std::string& text, bool* notHighlighted)
{
    // Fails on a missing placement or owner and on an unknown type, and leaves the text alone
    // then. The flag is set as soon as the owner is known, so with an unknown type it is already
    // filled in.
    if (!placement) {
        std::cout << "NULL point" << std::endl;
        return false;
    }
    const AnnotationScan* note = placement->owner;
    if (!note) {
        std::cout << "NULL note" << std::endl;
        return false;
    }
    *notHighlighted = !note->highlighted;
    // A highlighted label ends in a line break because the point's coordinates are added after it,
    // on lines of their own.
    const char* lineEnd = note->highlighted ? "\n" : "";
    switch (note->type) {
    // A measurement has two placements in one annotation, and the address of the placement tells
    // which end is meant. The caller must therefore pass the annotation's own placement, not a
    // copy.
    case 110:
        if (placement == &note->placement1)
            text = note->label + " start" + lineEnd;
        // The end wins when one placement is both.
        if (placement == &note->placement2)
            text = note->label + " end" + lineEnd;
        return true;
    case 111:
        text = note->label + lineEnd;
        return true;
    case 112:
        text = note->category + ": " + note->label + lineEnd;
        return true;
    default:
        std::cout << "default" << std::endl;
        return false;
    }
}

void ModellerBubbleView::drawAnnotationLabel(const AnnotationPlacement* placement)
{
    std::string text;
    bool notHighlighted = true;
    if (!painter || !annotationLabelText(placement, text, &notHighlighted))
        return;
    // The viewers keep no annotation of their own in the making yet, so no
    // label is the current one.
    const bool isCurrent = false;
    const bool withPoint = !notHighlighted || isCurrent;
    painter->setFont(
        annotationLabelFont(placement->fontName, placement->fontSize, placement->fontWeight, placement->fontItalic));
    // grabBackground hands back the label's corner through this variable. If both coordinates are
    // still negative afterwards, the label has no place in the view and is not drawn.
    QPoint corner(-1, -1);
    const_cast<AnnotationPlacement*>(placement)->grabBackground(painter, this, text, !withPoint, &corner);
    if (corner.x() < 0 && corner.y() < 0)
        return;
    if (placement->fontColour != 0)
        painter->setPen(QColor::fromRgb(static_cast<QRgb>(placement->fontColour)));
    else
        painter->setPen(QColor(!notHighlighted ? "yellow" : isCurrent ? "green" : "red"));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const std::string shown = withPoint ? text + placement->pointText() : text;
    painter->drawText(QRect(corner, QSize(500, 500)), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(shown));
}

// ---- pick lines ----

void ModellerBubbleView::drawPickList(
    QPainter* p, PickList* list, const std::string&, bool highlighted, int kind, bool xorMode, bool eraseOnly)
{
    if (!list)
        return;
    // Comes before the checks of the painter and the count, so that lines can be taken off outside
    // a paint and from a list of any length. drawOverlays asks for the flag and leaves the list
    // out at the next paint.
    if (eraseOnly) {
        // The lines are overlay state: taking them off is not drawing them
        // again, which the next paint shows.
        list->setOverlayDrawn(false);
        drawingArea->update();
        return;
    }
    if (!p || list->getCount() < 2)
        return;
    if (xorMode)
        p->setPen(Qt::white);
    else if (highlighted)
        p->setPen(QColor("yellow"));
    else if (kind == 0)
        p->setPen(QColor("red"));
    else if (kind == 1)
        p->setPen(QColor("green"));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    BubbleViewer* own = getViewer();
    // The picks in the order they were made (the list keeps the newest first).
    std::vector<PickPoint*> picks;
    // Inserting at the front turns the order round: a list kept as C, B, A becomes A, B, C, and
    // the lines run A-B and B-C.
    for (ListNode<PickPoint>* n = list->picks.head; n; n = n->next)
        picks.insert(picks.begin(), n->item);
    auto position = [this, own](const PickPoint* pick, QPoint* at) {
        int column = pick->x, row = pick->y;
        auto* other = pick->frame;
        // A pick made in another viewer has its pixel in that viewer's image, so it is first
        // mapped to this one. The local copies are changed and the pick itself keeps its own
        // pixel.
        if (other && own && other != own)
            other->mapPixelToViewer(own, column, row);
        if (viewMode == 1) {
            // The marks' flat position, which mirrors a turned view about
            // its centre (mirroring about the view's corner would put every
            // line of a turned view off the screen).
            double x = 0, y = 0;
            flatPosition(column, row, &x, &y);
            *at = QPoint(static_cast<int>(x), static_cast<int>(y));
            return true;
        }
        Vector3f direction;
        int x = -1, y = -1;
        if (bubbleImage && bubbleImage->pixelToDirection(column, row, direction))
            get3DLocationInBubble(&x, &y, direction);
        *at = QPoint(x, y);
        return !(x == -1 && y == -1);
    };
    for (size_t i = 1; i < picks.size(); ++i) {
        QPoint from, to;
        // A line needs both its ends. If one end does not show in the bubble view, the whole line
        // is left out, while the lines between the other picks still appear.
        if (position(picks[i - 1], &from) && position(picks[i], &to))
            p->drawLine(from, to);
    }
    // After the reversal the last element is the newest pick. The vector is not empty here, since
    // fewer than two picks returned above.
    list->currentPick = picks.back();
    list->setOverlayDrawn(true);
}
