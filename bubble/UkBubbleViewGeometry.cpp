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
    settleTurn(true);
    settlePerspectiveCentre();
    // The grid is made for the present centre and read against it: a full
    // sweep scrolled sideways is read from the same grid until the next one
    // (the refresh after a second's rest) is made where it looks. The turn
    // of the image's columns need not be a whole turn of directions, so a
    // grid made at another heading could read a column off past the place
    // where the turn starts again.
    gridOriginColumn = centreColumn;
    // The cells hold zenith rows; the origin row is the centre's, so that a
    // cell reads its own zenith row until the centre moves.
    gridOriginRow = centreRow;

    Vector3f centre, topLeft, bottomLeft, topRight, bottomRight;
    getCurrentCorners(&centre, &topLeft, &bottomLeft, &topRight, &bottomRight, viewWidth, viewHeight);

    const int step = fullResolution ? 1 : 4;
    const Vector3f across = topRight - topLeft;
    const Vector3f down = bottomLeft - topLeft;
    const int quickWidth = (gridWidth + 3) / 4;
    quickCells.clear();
    if (step == 4)
        quickCells.assign(static_cast<size_t>(quickWidth) * ((gridHeight + 3) / 4) * 2, std::nanf(""));
    for (int x = 0; x < gridWidth; x += step) {
        for (int y = 0; y < gridHeight; y += step) {
            const Vector3f direction = topLeft + across * static_cast<float>(x) / gridWidth
                + down * static_cast<float>(y) / gridHeight;
            int column = 0, zenithRow = 0;
            double exactColumn = 0.0, exactRow = 0.0;
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
            const bool shown = directionToTurnPixel(Vector3d(direction), &column, &zenithRow, &exactColumn, &exactRow);
            const int row = shown ? imageRowOf(column, zenithRow) : -1;
            if (row < 0 || row > imageHeight - 1) {
                gridColumn[cell] = 0;
                gridRow[cell] = 0;
                continue;
            }
            gridColumn[cell] = static_cast<short>(column);
            gridRow[cell] = static_cast<short>(zenithRow);
            if (step == 4) {
                const size_t quick = 2 * (static_cast<size_t>(x / 4) + static_cast<size_t>(y / 4) * quickWidth);
                quickCells[quick] = static_cast<float>(exactColumn);
                quickCells[quick + 1] = static_cast<float>(exactRow);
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
    const auto nearTurn = [period](double column, double reference) {
        if (period <= 0)
            return column;
        if (column - reference > period / 2)
            return column - period;
        if (reference - column > period / 2)
            return column + period;
        return column;
    };
    // Bilinear between the four computed corners, from where between the
    // pixels their directions lie (the grid build keeps that), to the
    // nearest column and row: a cell reads the pixel its own direction
    // would, within the curvature of the mapping over four widget pixels.
    // A block with a corner that shows no pixel takes its nearest corner's.
    const int quickWidth = (gridWidth + 3) / 4;
    const bool exact = quickCells.size() == static_cast<size_t>(quickWidth) * ((gridHeight + 3) / 4) * 2;
    const auto corner = [&](int x, int y, int part) {
        if (exact)
            return static_cast<double>(
                quickCells[2 * (static_cast<size_t>(x / 4) + static_cast<size_t>(y / 4) * quickWidth) + part]);
        return static_cast<double>(part == 0 ? gridColumn[at(x, y)] : gridRow[at(x, y)]);
    };
    const auto between = [](double q00, double q10, double q01, double q11, int n, int m) {
        const double v = (q00 * (4 - n) * (4 - m) + q10 * n * (4 - m) + q01 * (4 - n) * m + q11 * n * m) / 16.0;
        return static_cast<short>(std::lround(v));
    };
    for (int r0 = 0; r0 < gridHeight - 4; r0 += 4) {
        for (int c0 = 0; c0 < gridWidth - 4; c0 += 4) {
            const size_t q00 = at(c0, r0), q10 = at(c0 + 4, r0), q01 = at(c0, r0 + 4), q11 = at(c0 + 4, r0 + 4);
            const double a = corner(c0, r0, 0);
            const double b = nearTurn(corner(c0 + 4, r0, 0), a), c = nearTurn(corner(c0, r0 + 4, 0), a),
                         d = nearTurn(corner(c0 + 4, r0 + 4, 0), a);
            const double ra = corner(c0, r0, 1), rb = corner(c0 + 4, r0, 1), rc = corner(c0, r0 + 4, 1),
                         rd = corner(c0 + 4, r0 + 4, 1);
            const bool whole = std::isfinite(a + b + c + d + ra + rb + rc + rd);
            for (int m = 0; m < 4; ++m) {
                if (r0 + m >= gridHeight)
                    continue;
                for (int n = 0; n < 4; ++n) {
                    if (c0 + n >= gridWidth || (n == 0 && m == 0))
                        continue;
                    const size_t cell = at(c0 + n, r0 + m);
                    if (whole) {
                        gridColumn[cell] = between(a, b, c, d, n, m);
                        gridRow[cell] = between(ra, rb, rc, rd, n, m);
                    } else {
                        const size_t nearest = n < 2 ? (m < 2 ? q00 : q01) : (m < 2 ? q10 : q11);
                        gridColumn[cell] = gridColumn[nearest];
                        gridRow[cell] = gridRow[nearest];
                    }
                }
            }
        }
    }
    quickCells.clear();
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
    const int period = imageWidth - 2 * getColumnOffset();
    return period > 0 ? period : imageWidth;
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

int UkBubbleView::perspectiveTurnColumn(int imageColumn) const
{
    int column = imageColumn >= imageWidth / 2 ? imageColumn - getColumnOffset() : imageColumn;
    const int period = perspectiveColumnPeriod();
    if (period > 0) {
        column %= period;
        if (column < 0)
            column += period;
    }
    return column;
}

// ---- the perspective view's turn ----

namespace {

constexpr double kRadiansPerDegree = M_PI / 180.0;

// An angle in degrees brought into -180 .. 180.
double turnAngleDifference(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0)
        degrees -= 360.0;
    else if (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}

} // namespace

bool UkBubbleView::settleTurn(bool rebuild)
{
    if (!bubbleImage)
        return false;
    bubbleImage->settleHalves();
    const int period = perspectiveColumnPeriod();
    const int rows = bubbleImage->getRowsPerTurn() / 2;
    if (!rebuild && rows == rowsPerHalfTurn && static_cast<int>(turnAzimuth.size()) == period && period > 0)
        return true;
    turnAzimuth.clear();
    turnFirstRow.clear();
    rowsPerHalfTurn = 0;
    if (period <= 0 || rows < 1 || imageHeight < 1)
        return false;
    // A level row for the azimuth; row 0 for where the column's rows start.
    const int level = std::clamp(rows / 2 - 1, 0, imageHeight - 1);
    std::vector<double> azimuths(static_cast<size_t>(period));
    std::vector<signed char> firstRows(static_cast<size_t>(period));
    for (int turn = 0; turn < period; ++turn) {
        const int column = perspectiveImageColumn(turn);
        double across[3], top[3];
        if (column < 0 || column >= imageWidth || !bubbleImage->pixelToDirection(column, level, across)
            || !bubbleImage->pixelToDirection(column, 0, top))
            return false;
        azimuths[static_cast<size_t>(turn)] = std::atan2(across[0], across[1]) / kRadiansPerDegree;
        const double zenith = std::acos(std::clamp(top[2], -1.0, 1.0));
        firstRows[static_cast<size_t>(turn)] = static_cast<signed char>(std::lround(zenith * rows / M_PI));
    }
    turnAzimuth = std::move(azimuths);
    turnFirstRow = std::move(firstRows);
    rowsPerHalfTurn = rows;
    return true;
}

int UkBubbleView::turnFirstRowOf(int turnColumn) const
{
    const int period = static_cast<int>(turnFirstRow.size());
    if (period == 0)
        return 0;
    turnColumn %= period;
    if (turnColumn < 0)
        turnColumn += period;
    return turnFirstRow[static_cast<size_t>(turnColumn)];
}

int UkBubbleView::zenithRowOf(int turnColumn, int imageRow) const { return imageRow + turnFirstRowOf(turnColumn); }

int UkBubbleView::imageRowOf(int turnColumn, int zenithRow) const { return zenithRow - turnFirstRowOf(turnColumn); }

bool UkBubbleView::directionToTurnPixel(const Vector3d& direction, int* turnColumn, int* zenithRow,
                                        double* exactColumn, double* exactRow)
{
    if (!settleTurn(false))
        return false;
    const double len = length(direction);
    if (!(len > 1e-12) || !std::isfinite(len))
        return false;
    const double perDegree = bubbleImage->pixelsPerDegreeH;
    if (!(perDegree > 0.0f))
        return false;
    const int period = static_cast<int>(turnAzimuth.size());
    const double azimuth = std::atan2(direction.x, direction.y) / kRadiansPerDegree;
    // Where each half of the panorama would put the direction, counted from
    // the half's first turn column; the nearest of those and their
    // neighbours by the image's own directions is the pixel.
    int estimates[2] = { 0, -1 };
    for (int turn = 1; turn < period; ++turn)
        if (turnFirstRow[static_cast<size_t>(turn)] != turnFirstRow[0]) {
            estimates[1] = turn;
            break;
        }
    int best = -1;
    double bestOff = 0.0;
    for (const int start : estimates) {
        if (start < 0)
            continue;
        double along = turnAngleDifference(azimuth - turnAzimuth[static_cast<size_t>(start)]);
        if (along < 0.0)
            along += 360.0;
        const int estimate = start + static_cast<int>(std::lround(along * perDegree));
        for (int turn = estimate - 1; turn <= estimate + 1; ++turn) {
            int t = turn % period;
            if (t < 0)
                t += period;
            const double off = std::fabs(turnAngleDifference(azimuth - turnAzimuth[static_cast<size_t>(t)]));
            if (best < 0 || off < bestOff) {
                best = t;
                bestOff = off;
            }
        }
    }
    // Farther than a column and a half from every column: a direction the
    // sweep does not cover.
    if (best < 0 || bestOff * perDegree > 1.5)
        return false;
    const double zenith = std::acos(std::clamp(direction.z / len, -1.0, 1.0));
    *turnColumn = best;
    *zenithRow = static_cast<int>(std::lround(zenith * rowsPerHalfTurn / M_PI));
    if (exactColumn) {
        // Between the pixel and its neighbour on the direction's side, by
        // their own azimuths: where the turn's columns lie unevenly (the
        // place where it starts again) the position still runs on evenly.
        const double off = turnAngleDifference(azimuth - turnAzimuth[static_cast<size_t>(best)]);
        const int side = off < 0.0 ? -1 : 1;
        const int neighbour = ((best + side) % period + period) % period;
        const double spacing = std::fabs(
            turnAngleDifference(turnAzimuth[static_cast<size_t>(neighbour)] - turnAzimuth[static_cast<size_t>(best)]));
        *exactColumn = best + (spacing > 0.0 ? off / spacing : off * perDegree);
    }
    if (exactRow)
        *exactRow = zenith * rowsPerHalfTurn / M_PI;
    return true;
}

bool UkBubbleView::turnDirection(int turnColumn, double zenithRow, Vector3d* direction, Vector3d* towardsRows)
{
    if (!settleTurn(false))
        return false;
    const int period = static_cast<int>(turnAzimuth.size());
    turnColumn %= period;
    if (turnColumn < 0)
        turnColumn += period;
    const double a = turnAzimuth[static_cast<size_t>(turnColumn)] * kRadiansPerDegree;
    const double z = zenithRow * M_PI / rowsPerHalfTurn;
    const Vector3d level(std::sin(a), std::cos(a), 0.0);
    *direction = level * std::sin(z) + Vector3d(0, 0, std::cos(z));
    *towardsRows = level * std::cos(z) - Vector3d(0, 0, std::sin(z));
    return true;
}

// ---- reading the grid ----

UkBubbleView::GridReading UkBubbleView::gridReading(bool settleCentre)
{
    GridReading reading;
    reading.height = imageHeight;
    if (viewMode == 0) {
        reading.flat = false;
        settleTurn(false);
        reading.columnShift = centreColumn - gridOriginColumn;
        reading.rowShift = centreRow - gridOriginRow;
        return reading;
    }
    const int z = wholeZoom();
    const int c0 = centreColumn / z * z;
    int r0 = centreRow / z * z;
    // Kept inside the image vertically, at a multiple of the zoom, so that
    // the row kept reads the same at the next reading.
    const double u = zoom < 0.00001 ? 1.0 : zoom;
    const double h = (viewHeight / 2) * u;
    const int oldRow = r0;
    if (r0 - h < 0)
        r0 = (truncToInt(h) + z - 1) / z * z;
    if (imageHeight <= r0 + h)
        r0 = std::max(imageHeight - truncToInt(h) - 1, 0) / z * z;
    if (settleCentre && r0 != oldRow)
        centreRow = r0;
    reading.columnShift = c0 - gridOriginColumn;
    reading.rowShift = r0 - gridOriginRow;
    reading.span = std::clamp(flatColumnCount(), 1, std::max(imageWidth, 1));
    if (z > 1)
        reading.mask = z == 2 ? -2 : z == 4 ? -4 : z == 8 ? -8 : -16;
    return reading;
}

Vector3i UkBubbleView::readGridCell(const GridReading& reading, size_t cell) const
{
    int column = gridColumn[cell] + reading.columnShift;
    int row = gridRow[cell] + reading.rowShift;
    int span = reading.span;
    if (reading.flat) {
        if (reading.height > 0)
            row = std::clamp(row, 0, reading.height - 1);
        if (column < 0)
            column += span;
        else if (column >= span)
            column -= span;
        if (reading.mask != -1) {
            column &= reading.mask;
            row &= reading.mask;
        }
    } else {
        const int turn = column;
        column = perspectiveImageColumn(turn);
        row = imageRowOf(turn, row);
        if (reading.height > 0)
            row = std::clamp(row, 0, reading.height - 1);
        span = std::max(imageWidth, 1);
    }
    // A centre far outside the image (one wrap is not enough) must still
    // read inside it.
    if (column < 0 || column >= span) {
        column %= span;
        if (column < 0)
            column += span;
    }
    return Vector3i(column, row, 0);
}

Vector3i UkBubbleView::viewToImagePixel(Vector3i position)
{
    const int x = position.x;
    const int y = position.y;
    if (x < 1 || y < 1 || y >= gridHeight || x >= gridWidth)
        return Vector3i(0, 0, -1);
    const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
    if (cell >= gridColumn.size())
        return Vector3i(0, 0, -1);
    // The pixel drawn there: a pick reads what the user sees.
    return readGridCell(gridReading(false), cell);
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
        centreOn(viewMode == 0 ? perspectiveTurnColumn(pixel.x) : pixel.x, pixel.y);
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
        centreOn(viewMode == 0 ? perspectiveTurnColumn(pixel.x) : pixel.x, pixel.y);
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
