// The marks a panorama view draws over its image: target crosses,
// annotation diamonds and ellipses with their label boxes, lines and
// rectangles between image pixels. They are drawn with the painter of the
// paint under way, so whatever a caller shows is part of the overlay state
// it draws at every paint.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleImage.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace {

int truncMarker(double v) { return static_cast<int>(v); }

// 2321: left, top, word break, no clipping.
constexpr int wrappedLabelFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip;
// 17: left and top.
constexpr int plainLabelFlags = Qt::AlignLeft | Qt::AlignTop;

// The pen of the marks that know only "highlighted" and two kinds.
void setKindPen(QPainter* p, bool highlighted, int kind)
{
    if (highlighted)
        p->setPen(QColor("yellow"));
    else if (kind == 0)
        p->setPen(QColor("red"));
    else if (kind == 1)
        p->setPen(QColor("green"));
}

} // namespace

// Maps an image pixel to the widget for the flat view, with zoom as image pixels per widget pixel.
// With zoom and wholeZoom() at 2, centreColumn 101 and a widget 800 wide, c0 is 100 and column 140
// lands at (140 - 100 + 800) / 2 = 420. Nothing is clipped, so callers test the result against the
// widget.
void UkBubbleView::flatPosition(double column, double row, double* x, double* y) const
{
    const int z = wholeZoom();
    const int c0 = centreColumn / z * z;
    const int r0 = centreRow / z * z;
    const double u = zoom < 0.00001 ? 1.0 : zoom;
    const int w2 = viewWidth / 2;
    const int h2 = viewHeight / 2;
    // Rotation 2 mirrors both axes about the centre: the column of that example lands at (100 +
    // 800 - 140) / 2 = 380.
    if (rotation == 2) {
        *x = (c0 + truncMarker(u * w2) - column) / u;
        *y = (r0 + truncMarker(u * h2) - row) / u;
    } else {
        *x = (column - c0 + truncMarker(u * w2)) / u;
        *y = (row - r0 + truncMarker(u * h2)) / u;
    }
}

// Precedence runs from highlight through kinds 0 to 2 to the given colour, so a colour counts for
// other kinds alone. A colour of 0 means none and leaves the pen as it was.
void UkBubbleView::setMarkerPen(QPainter* p, bool highlighted, int kind, unsigned int colour)
{
    if (!p)
        return;
    if (highlighted)
        p->setPen(Qt::yellow);
    else if (kind == 0)
        p->setPen(Qt::red);
    else if (kind == 1)
        p->setPen(Qt::green);
    else if (kind == 2)
        p->setPen(Qt::blue);
    else if (colour != 0)
        p->setPen(QColor::fromRgb(colour));
}

void UkBubbleView::drawTargetCross(QPainter* p, float column, float row, const char* name, bool highlighted, int kind)
{
    if (!p)
        return;
    double x = 0, y = 0;
    flatPosition(column, row, &x, &y);
    setKindPen(p, highlighted, kind);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int X = truncMarker(x + 0.5);
    // The cross needs its full arm of 10 pixels inside: in a widget 800 wide, X may run from 11 to
    // 789. A cross nearer the edge is left out rather than clipped.
    if (!(10 < X && X < viewWidth - 10 && 10 < y && y < viewHeight - 10))
        return;
    const int Y = truncMarker(y + 0.5);
    p->drawLine(X, Y - 10, X, Y + 10);
    p->drawLine(X - 10, Y, X + 10, Y);
    if (name)
        p->drawText(X + 15, Y, QString::fromUtf8(name));
}

// The direction gives a first widget position through the view's corners, which findViewPixel then
// receives together with the image pixel and may correct. Without a lookup grid nothing is drawn.
void UkBubbleView::drawTargetCrossAt(
    QPainter* p, int column, int row, const Vector3f& direction, const char* name, bool highlighted, int kind)
{
    if (!p || gridColumn.empty())
        return;
    int x = -1, y = -1;
    get3DLocationInBubble(&x, &y, direction);
    // Both at -1 is how get3DLocationInBubble reports a point behind the viewer or otherwise
    // without a place on the image plane; starting from -1 also covers its early return for an
    // empty widget.
    if (x == -1 && y == -1)
        return;
    Vector3i position(x, y, 0);
    findViewPixel(column, row, &position);
    setKindPen(p, highlighted, kind);
    const int X = position.x, Y = position.y;
    if (!(10 < X && X < viewWidth - 10 && 10 < Y && Y < viewHeight - 10))
        return;
    p->drawLine(X, Y - 10, X, Y + 10);
    p->drawLine(X - 10, Y, X + 10, Y);
    if (name)
        p->drawText(X + 15, Y, QString::fromUtf8(name));
}

// Returns whether the diamond was drawn. The caller gives the label's corner in labelX and labelY
// and gets the drawn text size back; on false the size is left unwritten.
bool UkBubbleView::drawAnnotationMarker(QPainter* p, int column, int row, int* labelX, int* labelY, int* labelWidth,
    int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour)
{
    if (!p)
        return false;
    // A given colour wins over highlight and kind here, the reverse of setMarkerPen.
    if (colour != 0)
        p->setPen(QColor::fromRgb(colour));
    else
        setKindPen(p, highlighted, kind);
    int x = 0, y = 0;
    if (viewMode == 1) {
        double fx = 0, fy = 0;
        flatPosition(column, row, &fx, &fy);
        x = truncMarker(fx);
        y = truncMarker(fy);
    } else {
        Vector3f direction;
        if (!bubbleImage || !bubbleImage->pixelToDirection(column, row, direction))
            return false;
        get3DLocationInBubble(&x, &y, direction);
        if (x == -1 && y == -1)
            return false;
        Vector3i position(x, y, 0);
        findViewPixel(column, row, &position);
        x = position.x;
        y = position.y;
    }
    return drawDiamondWithLabel(p, x, y, labelX, labelY, labelWidth, labelHeight, text);
}

bool UkBubbleView::drawDiamondWithLabel(
    QPainter* p, int x, int y, int* labelX, int* labelY, int* labelWidth, int* labelHeight, const char* text)
{
    // The centre must lie inside the widget, while the 10 pixel arms and the label may run past
    // its edge.
    if (!p || !(x > 0 && y > 0 && x < viewWidth - 1 && y <= viewHeight - 1))
        return false;
    p->drawLine(x - 10, y, x, y + 10);
    p->drawLine(x, y + 10, x + 10, y);
    p->drawLine(x + 10, y, x, y - 10);
    p->drawLine(x, y - 10, x - 10, y);
    p->drawPoint(x, y);
    QRect drawn;
    p->drawText(QRect(*labelX, *labelY, 500, 500), wrappedLabelFlags, QString::fromUtf8(text ? text : ""), &drawn);
    *labelWidth = drawn.width();
    *labelHeight = drawn.height();
    return true;
}

bool UkBubbleView::drawEllipseMarker(QPainter* p, int column, int row, int* labelX, int* labelY, int* labelWidth,
    int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour)
{
    if (!p)
        return false;
    setMarkerPen(p, highlighted, kind, colour);
    int x = 0, y = 0;
    if (viewMode == 1) {
        const int z = wholeZoom();
        const int c0 = centreColumn / z * z;
        const int r0 = centreRow / z * z;
        const int iw2 = image.width() / 2;
        const int ih2 = image.height() / 2;
        x = truncMarker((column - c0 + truncMarker(zoom * iw2)) * (1.0 / zoom));
        y = truncMarker((row - r0 + truncMarker(zoom * ih2)) * (1.0 / zoom));
    } else {
        Vector3f direction;
        if (!bubbleImage || !bubbleImage->pixelToDirection(column, row, direction))
            return false;
        get3DLocationInBubble(&x, &y, direction);
        if (x == -1 && y == -1)
            return false;
    }
    if (!(x >= 1 && y >= 1 && x < viewWidth - 1 && y <= viewHeight - 1))
        return false;
    // The shifted origin must not outlast the ellipse, since the point and label below use widget
    // coordinates.
    p->save();
    p->translate(x, y);
    p->drawEllipse(-10, -5, 20, 10);
    p->restore();
    p->drawPoint(x, y);
    // A null text asks for the mark alone and leaves the label fields untouched; an empty one
    // still goes through label placement.
    if (!text)
        return true;
    return drawLabelBox(p, x, y, labelX, labelY, labelWidth, labelHeight, text);
}

bool UkBubbleView::drawLabelBox(
    QPainter* p, int x, int y, int* labelX, int* labelY, int* labelWidth, int* labelHeight, const char* text)
{
    if (!p || !(x > 0 && y > 0 && x < viewWidth - 1 && y <= viewHeight - 1))
        return false;
    const QFont kept = p->font();
    QFont small = kept;
    small.setPointSize(10);
    p->setFont(small);
    // A labelX of -1 asks for placement: for a mark at (200, 100) the corner becomes (203, 103)
    // and is stored with the text size. Later calls draw at the stored corner even if the mark has
    // moved, until the caller sets -1 again.
    const bool place = *labelX == -1;
    const QPoint corner = place ? QPoint(x + 3, y + 3) : QPoint(*labelX, *labelY);
    QRect drawn;
    p->drawText(QRect(corner, QSize(500, 500)), plainLabelFlags, QString::fromUtf8(text ? text : ""), &drawn);
    if (place) {
        *labelX = corner.x();
        *labelY = corner.y();
        *labelWidth = drawn.width();
        *labelHeight = drawn.height();
    }
    p->setFont(kept);
    return true;
}

// Maps both ends to the widget and joins them with one straight line. In the perspective view
// nothing is drawn when either end has no position.
void UkBubbleView::drawPixelLine(QPainter* p, int column1, int row1, int column2, int row2, const std::string& label,
    bool highlighted, int kind, bool xorMode)
{
    if (!p)
        return;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (viewMode == 1) {
        double fx = 0, fy = 0;
        flatPosition(column1, row1, &fx, &fy);
        x1 = truncMarker(fx);
        y1 = truncMarker(fy);
        flatPosition(column2, row2, &fx, &fy);
        x2 = truncMarker(fx);
        y2 = truncMarker(fy);
    } else {
        Vector3i ends[2];
        const int columns[2] = { column1, column2 };
        const int rows[2] = { row1, row2 };
        for (int i = 0; i < 2; ++i) {
            Vector3f direction;
            int x = -1, y = -1;
            if (bubbleImage && bubbleImage->pixelToDirection(columns[i], rows[i], direction))
                get3DLocationInBubble(&x, &y, direction);
            if (x == -1 && y == -1)
                return;
            ends[i] = Vector3i(x, y, 0);
            findViewPixel(columns[i], rows[i], &ends[i]);
        }
        x1 = ends[0].x;
        y1 = ends[0].y;
        x2 = ends[1].x;
        y2 = ends[1].y;
    }
    if (xorMode)
        p->setPen(Qt::white);
    else
        setKindPen(p, highlighted, kind);
    p->drawLine(x1, y1, x2, y2);
    if (label.empty())
        return;
    const QFont kept = p->font();
    QFont smaller = kept;
    // A font sized in pixels reports a point size of -1, and setPointSize needs a positive value,
    // hence the lower limit of 1.
    smaller.setPointSize(std::max(1, kept.pointSize() - 1));
    p->setFont(smaller);
    p->drawText(QRect((x1 + x2) / 2, (y1 + y2) / 2, 500, 500), wrappedLabelFlags, QString::fromStdString(label));
    p->setFont(kept);
}

// Cuts the segment into ten pieces, because a straight run of image pixels is generally curved in
// the perspective view. There, drawPixelLine leaves out a piece with an unmapped end without
// losing the others.
void UkBubbleView::drawPixelSegment(QPainter* p, Vector3i from, Vector3i to)
{
    const float dx = static_cast<float>(to.x - from.x);
    const float dy = static_cast<float>(to.y - from.y);
    for (int i = 0; i < 10; ++i) {
        // Each end is computed from the start, so rounding does not build up and neighbours meet:
        // a dx of 25 gives 0, 2, 5, 7 and finally exactly 25.
        const int c0 = from.x + static_cast<int>(dx * i / 10.0f);
        const int r0 = from.y + static_cast<int>(dy * i / 10.0f);
        const int c1 = from.x + static_cast<int>(dx * (i + 1) / 10.0f);
        const int r1 = from.y + static_cast<int>(dy * (i + 1) / 10.0f);
        if (sphereMode) {
            const QFont font;
            drawPixelLineGl(c0, r0, c1, r1, std::string(), &font, false, 0);
        } else {
            drawPixelLine(p, c0, r0, c1, r1, std::string(), false, 0, false);
        }
    }
}

// The edges follow image rows and columns, so in perspective the shape need not look rectangular.
// The two corners may come in any order.
void UkBubbleView::drawPixelRectangle(QPainter* p, int c1, int r1, int c2, int r2)
{
    drawPixelSegment(p, Vector3i(c1, r1, 0), Vector3i(c2, r1, 0));
    drawPixelSegment(p, Vector3i(c1, r1, 0), Vector3i(c1, r2, 0));
    drawPixelSegment(p, Vector3i(c2, r1, 0), Vector3i(c2, r2, 0));
    drawPixelSegment(p, Vector3i(c1, r2, 0), Vector3i(c2, r2, 0));
}
