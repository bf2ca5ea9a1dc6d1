// The lookup grid of a panorama view and the mapping between widget pixels
// and image pixels, zoom and scrolling.
//
// A grid cell holds an image column and row relative to the grid origin; it
// is read against the current centre (image pixel = cell - origin + centre),
// so scrolling a flat view, or a perspective view of a full sweep
// horizontally, needs no new grid.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"

#include <algorithm>
#include <cmath>

namespace {

int truncToInt(double v) { return static_cast<int>(v); }

} // namespace

int UkBubbleView::wholeZoom() const
{
    const int z = truncToInt(zoom);
    return z == 0 ? 1 : z;
}

int UkBubbleView::wrapPeriod() const
{
    return bubbleImage ? bubbleImage->getDisplayColumns() : 0;
}

void UkBubbleView::dropGrid()
{
    gridColumn.clear();
    gridColumn.shrink_to_fit();
    gridRow.clear();
    gridRow.shrink_to_fit();
    gridWidth = gridHeight = 0;
}

void UkBubbleView::updateGrid()
{
    if (!gridDirty)
        return;
    if (viewMode == 0 && !image.isNull())
        updateCorners();
    gridDirty = false;
    const size_t cells = static_cast<size_t>(std::max(viewWidth, 0)) * static_cast<size_t>(std::max(viewHeight, 0));
    gridColumn.assign(cells, 0);
    gridRow.assign(cells, 0);
    gridWidth = viewWidth;
    gridHeight = viewHeight;
    if (viewMode == 0)
        buildPerspectiveGrid();
    else
        buildFlatGrid();
    if (viewMode == 0 && !fullResolution)
        interpolateGrid();
    fullResolution = false;
}

void UkBubbleView::buildFlatGrid()
{
    if (!isInsetView) {
        buildPerspectiveGrid();
        return;
    }
    const int z = wholeZoom();
    gridOriginColumn = (imageWidth / 4) / z * z;
    gridOriginRow = (imageHeight / 2) / z * z;
    zoom = snapFlatZoom(zoom, false);
    fitFlatViewToImage();
    zoomChanged();
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x) {
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
            flatGridValue(x, y, gridColumn[cell], gridRow[cell]);
        }
}

double UkBubbleView::snapFlatZoom(double z, bool belowOne)
{
    // The largest power of two not above z, within the limits.
    const double lowest = belowOne ? 0.0625 : 1.0;
    double snapped = 32.0;
    while (snapped > lowest && snapped > z)
        snapped *= 0.5;
    return snapped;
}

void UkBubbleView::fitFlatViewToImage()
{
    // From the window's size, not the last fitted one: at a lower factor the
    // picture takes the whole window again.
    int w = roomWidth > 0 ? roomWidth : viewWidth;
    int h = roomHeight > 0 ? roomHeight : viewHeight;
    const int columns = flatColumnCount();
    if (columns + 1 <= w * zoom)
        w = truncToInt(columns / zoom);
    if (imageHeight <= h * zoom)
        h = truncToInt(imageHeight / zoom);
    if (w == viewWidth && h == viewHeight)
        return;
    resizing = true;
    if (!gridColumn.empty()) {
        gridColumn.assign(static_cast<size_t>(w) * h, 0);
        gridRow.assign(static_cast<size_t>(w) * h, 0);
        gridWidth = w;
        gridHeight = h;
    }
    drawingArea->resize(w, h);
    image = QImage(w, h, QImage::Format_RGB32);
    viewWidth = w;
    viewHeight = h;
    resizing = false;
    const int c = truncToInt((gridWidth / 2) * zoom);
    requestColumns(truncToInt(zoom), centreColumn - c, centreColumn + c);
}

void UkBubbleView::flatGridValue(int x, int y, short& column, short& row) const
{
    const int w2 = gridWidth / 2;
    const int h2 = gridHeight / 2;
    // The sums are 16-bit, as the grid holds them.
    if (rotation == 2) {
        column = static_cast<short>(gridOriginColumn + truncToInt(w2 * zoom) - truncToInt(x * zoom));
        row = static_cast<short>(gridOriginRow + truncToInt(h2 * zoom) - truncToInt(y * zoom));
    } else {
        column = static_cast<short>(gridOriginColumn + truncToInt(x * zoom) - truncToInt(w2 * zoom));
        row = static_cast<short>(gridOriginRow + truncToInt(y * zoom) - truncToInt(h2 * zoom));
    }
    const int columns = flatColumnCount();
    if (column < 0)
        column = static_cast<short>(column + columns);
    else if (column > columns - 1)
        column = static_cast<short>(column - columns);
    if (row < 0 || row > imageHeight - 1)
        row = 0;
}

void UkBubbleView::buildPerspectiveGrid()
{
    if (viewWidth == 0 || viewHeight == 0 || !bubbleImage)
        return;
    settlePerspectiveCentre();
    gridOriginColumn = bubbleImage->isPartialSweep() ? centreColumn : imageWidth / 4;
    gridOriginRow = centreRow;

    Vector3f centre, topLeft, bottomLeft, topRight, bottomRight;
    perspectiveCorners(&centre, &topLeft, &bottomLeft, &topRight, &bottomRight, viewWidth, viewHeight);

    const int step = fullResolution ? 1 : 4;
    const Vector3f across = topRight - topLeft;
    const Vector3f down = bottomLeft - topLeft;
    for (int x = 0; x < gridWidth; x += step) {
        for (int y = 0; y < gridHeight; y += step) {
            const Vector3f direction = topLeft + across * static_cast<float>(x) / gridWidth
                + down * static_cast<float>(y) / gridHeight;
            int column = -1, row = -1;
            bubbleImage->pointToPixel(Vector3d(direction), column, row, false);
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
            if (row < 0 || row > imageHeight - 1 || column < 0 || column > imageWidth - 1) {
                gridColumn[cell] = 0;
                gridRow[cell] = 0;
            } else {
                gridColumn[cell] = static_cast<short>(column);
                gridRow[cell] = static_cast<short>(row);
            }
        }
    }
}

void UkBubbleView::interpolateGrid()
{
    auto at = [this](int x, int y) { return static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth; };
    // A block across the place where the turn starts again has columns from
    // both ends of the panorama: each corner is taken in the turn nearest
    // the first corner, or the cells between would read the columns of the
    // whole turn in between. The reading wraps them back.
    const int period = perspectiveColumnPeriod();
    const auto nearTurn = [period](int column, int reference) {
        if (period <= 0)
            return column;
        if (column - reference > period / 2)
            return column - period;
        if (reference - column > period / 2)
            return column + period;
        return column;
    };
    for (int r0 = 0; r0 < gridHeight - 4; r0 += 4) {
        for (int c0 = 0; c0 < gridWidth - 4; c0 += 4) {
            const size_t q00 = at(c0, r0), q10 = at(c0 + 4, r0), q01 = at(c0, r0 + 4), q11 = at(c0 + 4, r0 + 4);
            const int a = gridColumn[q00];
            const int b = nearTurn(gridColumn[q10], a), c = nearTurn(gridColumn[q01], a),
                      d = nearTurn(gridColumn[q11], a);
            for (int m = 0; m < 4; ++m) {
                const int left = a + m * ((c - a) / 4);
                const int right = b + m * ((d - b) / 4);
                const int span = right - left;
                const int row = gridRow[q00] + (m * (gridRow[q01] - gridRow[q00])) / 4;
                if (r0 + m >= gridHeight)
                    continue;
                for (int n = 0; n < 4; ++n) {
                    if (c0 + n >= gridWidth)
                        continue;
                    const size_t cell = at(c0 + n, r0 + m);
                    gridColumn[cell] = static_cast<short>(left + (n * span) / 4);
                    gridRow[cell] = static_cast<short>(row);
                }
            }
        }
    }
    // The cells past the last whole block, at the right and bottom edges,
    // take their nearest filled neighbour rather than keeping the cleared
    // (0, 0): that pixel would show, and pick, the top of the panorama.
    const int blockEndX = gridWidth > 4 ? (gridWidth - 5) / 4 * 4 + 4 : 0;
    const int blockEndY = gridHeight > 4 ? (gridHeight - 5) / 4 * 4 + 4 : 0;
    if (blockEndX == 0 || blockEndY == 0)
        return;
    const auto computed = [](int x, int y) { return x % 4 == 0 && y % 4 == 0; };
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x) {
            if ((x < blockEndX && y < blockEndY) || computed(x, y))
                continue;
            const size_t from = at(x < blockEndX ? x : blockEndX - 1, y < blockEndY ? y : blockEndY - 1);
            gridColumn[at(x, y)] = gridColumn[from];
            gridRow[at(x, y)] = gridRow[from];
        }
}

int UkBubbleView::perspectiveColumnPeriod() const
{
    // The grid holds the columns of the panorama's two halves without the
    // gap between them: a full turn of the grid's columns.
    return imageWidth - 2 * getColumnOffset();
}

int UkBubbleView::flatColumnCount() const { return imageWidth; }

int UkBubbleView::perspectiveImageColumn(int column) const
{
    const int period = perspectiveColumnPeriod();
    if (period > 0) {
        column %= period;
        if (column < 0)
            column += period;
    }
    if (column >= imageWidth / 2)
        column += getColumnOffset();
    return column;
}

Vector3i UkBubbleView::viewToImagePixel(Vector3i position)
{
    const int x = position.x;
    const int y = position.y;
    if (x < 1 || y < 1 || y >= gridHeight || x >= gridWidth)
        return Vector3i(0, 0, -1);
    const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
    int column = gridColumn[cell] - gridOriginColumn + centreColumn;
    int row = gridRow[cell] - gridOriginRow + centreRow;
    if (viewMode == 0) {
        // The pixel drawn there: a pick reads what the user sees.
        column = perspectiveImageColumn(column);
    } else {
        const int columns = flatColumnCount();
        if (column < 0)
            column += columns;
        else if (column >= columns)
            column -= columns;
    }
    if (imageHeight > 0) {
        row %= imageHeight;
        if (row < 0)
            row += imageHeight;
    }
    return Vector3i(column, row, 0);
}

Vector3i UkBubbleView::imageToViewPixel(int column, int row)
{
    int x = -1, y = -1;
    if (viewMode == 1) {
        const int z = wholeZoom();
        const int c0 = centreColumn / z * z;
        const int r0 = centreRow / z * z;
        int m = adjustColumn(column);
        int b;
        if (rotation == 2) {
            m = truncToInt((viewWidth / 2) * zoom) + c0 - m;
            b = truncToInt((viewHeight / 2) * zoom) + r0 - row;
        } else {
            m = m + truncToInt((viewWidth / 2) * zoom) - c0;
            b = row + truncToInt((viewHeight / 2) * zoom) - r0;
        }
        x = truncToInt((1.0 / zoom) * m);
        y = truncToInt((1.0 / zoom) * b);
        return Vector3i(x, y, 0);
    }
    Vector3f direction;
    if (bubbleImage && bubbleImage->pixelToDirection(column, row, direction))
        get3DLocationInBubble(&x, &y, direction);
    Vector3i position(x, y, 0);
    findViewPixel(column, row, &position);
    return position;
}

bool UkBubbleView::findViewPixel(int column, int row, Vector3i* position)
{
    for (int x = position->x - 20; x < position->x + 20; ++x)
        for (int y = position->y - 20; y < position->y + 20; ++y) {
            const Vector3i pixel = viewToImagePixel(Vector3i(x, y, 0));
            if (pixel.z == 0 && pixel.x == column && pixel.y == row) {
                position->x = x;
                position->y = y;
                return true;
            }
        }
    return false;
}

bool UkBubbleView::isInsideView(int x, int y) const
{
    return x >= 1 && x < viewWidth - 1 && y >= 1 && y <= viewHeight - 1;
}

void UkBubbleView::requestVisibleColumns()
{
    if (viewMode != 1)
        return;
    const int columns = flatColumnCount();
    if (centreColumn < 0)
        centreColumn += columns;
    else if (centreColumn >= columns)
        centreColumn -= columns;
    const double u = zoom < 0.00001 ? 1.0 : zoom;
    const double h = (viewWidth / 2) * u;
    if (centreColumn - h < 0)
        centreColumn = truncToInt(h);
    if (columns <= centreColumn + h)
        centreColumn = columns - truncToInt(h);
    const int c = truncToInt((viewWidth / 2) * zoom);
    int last = centreColumn + c;
    int first = centreColumn - c;
    if (last > imageWidth / 2)
        last += getColumnOffset();
    first = std::max(first, 0);
    last = std::min(last, columns - 1);
    requestColumns(truncToInt(zoom), first, last);
}

// ---- zoom ----

namespace {

bool mouseInside(const UkBubbleView& v)
{
    return v.lastMouseX > 0 && v.lastMouseY > 0 && v.lastMouseX < v.viewWidth - 1 && v.lastMouseY <= v.viewHeight - 1;
}

} // namespace

void UkBubbleView::zoomIn()
{
    if (viewMode == 1) {
        if (allowsZoomBelowOne() || isInsetView || zoom > 1)
            zoom *= 0.5;
    } else if (zoom < 32) {
        zoom += 1.5;
    }
    zoomChanged();
    if (mouseInside(*this)) {
        const Vector3i pixel = viewToImagePixel(Vector3i(lastMouseX, lastMouseY, 0));
        centreOn(pixel.x, pixel.y);
    } else {
        gridDirty = true;
        renderAndRepaint();
    }
}

void UkBubbleView::zoomOut()
{
    if (viewMode == 1) {
        if (zoom < 32)
            zoom *= 2;
        if (zoom > 32) {
            zoom *= 0.5;
            return;
        }
        const int c = truncToInt((viewWidth / 2) * zoom);
        requestColumns(truncToInt(zoom), centreColumn - c, centreColumn + c);
    } else if (zoom > 1) {
        zoom -= 1.5;
    }
    zoomChanged();
    if (mouseInside(*this)) {
        const Vector3i pixel = viewToImagePixel(Vector3i(lastMouseX, lastMouseY, 0));
        centreOn(pixel.x, pixel.y);
    } else {
        gridDirty = true;
        renderAndRepaint();
    }
}

void UkBubbleView::zoomBy(float delta)
{
    zoom = std::clamp(zoom + delta, 1.0, 32.0);
    zoomChanged();
    updateSphereFieldOfView();
    if (viewMode == 1 && mouseInside(*this)) {
        const Vector3i pixel = viewToImagePixel(Vector3i(lastMouseX, lastMouseY, 0));
        centreOn(pixel.x, pixel.y);
    } else {
        gridDirty = true;
        renderAndRepaint();
    }
}

// ---- scrolling and centring ----

namespace {

int scrollUnit(const UkBubbleView& v)
{
    return v.viewMode == 1 ? static_cast<int>(std::ceil(v.zoom)) : static_cast<int>(std::ceil(6.0 / v.zoom));
}

// Accumulates a drag below one image pixel per widget pixel; the whole
// steps taken are returned and the remainder kept.
int dragSteps(int& remainder, int delta, int perStep)
{
    remainder += delta;
    if (perStep <= 0 || (remainder <= perStep && remainder >= -perStep))
        return 0;
    const int steps = remainder / perStep;
    remainder -= steps * perStep;
    return steps;
}

} // namespace

void UkBubbleView::scrollHorizontally(int steps)
{
    const int move = truncToInt(static_cast<double>(steps) * scrollUnit(*this));
    centreColumn += rotation == 2 ? -move : move;
    if (sphereView)
        sphereView->lookInDirection(centrePixelDirection());
    if (viewMode == 0 && bubbleImage && bubbleImage->isPartialSweep())
        gridDirty = true;
    renderAndRepaint();
}

void UkBubbleView::scrollVertically(int steps)
{
    const int move = truncToInt(static_cast<double>(steps) * scrollUnit(*this));
    centreRow += rotation == 2 ? -move : move;
    if (sphereView)
        sphereView->lookInDirection(centrePixelDirection());
    if (viewMode == 0)
        gridDirty = true;
    renderAndRepaint();
}

void UkBubbleView::dragView(int dx, int dy)
{
    if (viewMode == 1 && zoom < 1) {
        const int perStep = truncToInt(1.0 / zoom);
        dx = dragSteps(dragRemainderX, dx, perStep);
        dy = dragSteps(dragRemainderY, dy, perStep);
    }
    const int unit = scrollUnit(*this);
    if (rotation == 2) {
        centreColumn -= dx * unit;
        centreRow -= dy * unit;
    } else {
        centreColumn += dx * unit;
        centreRow += dy * unit;
    }
    if (viewMode == 0)
        gridDirty = true;
    if (sphereView)
        sphereView->lookInDirection(centrePixelDirection());
    renderAndRepaint();
}

void UkBubbleView::centreOn(int column, int row)
{
    centreColumn = column;
    centreRow = row;
    gridDirty = true;
    if (sphereView) {
        sphereView->lookInDirection(centrePixelDirection());
        sphereView->sizeChanged = true;
    }
    restartRefreshTimer();
    renderAndRepaint();
}
