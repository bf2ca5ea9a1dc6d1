#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "scanfiles/ScannerScan.h"
#include "services/GlobalVariables.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

int truncateToInt(double v) { return static_cast<int>(v); }

} // namespace

ModellerBubbleView::ModellerBubbleView(QWidget* viewerWidget, RotVkNode* node, ScannerScan* scan_,
                                       BubbleImage* image_, int, bool inset, int firstColumn, int lastColumn,
                                       int firstRow, int lastRow)
    : UkBubbleView(viewerWidget, node, image_, inset), scan(scan_), regionFirstColumn(firstColumn),
      regionLastColumn(lastColumn), regionFirstRow(firstRow), regionLastRow(lastRow)
{
    setObjectName(QStringLiteral("ModellerBubbleView"));
    if (scan) {
        float start = 0, end = 0;
        int columns = 0;
        scanFirstColumn = scanLastColumn = 0;
        scan->getAngularExtent(getColumnOffset() != 0, start, end, scanFirstColumn, scanLastColumn, columns);
        scanWidth = scan->getWidth();
    }
    resetZoom();
    setFocusPolicy(Qt::StrongFocus);
}

BubbleViewer* ModellerBubbleView::getViewer() const
{
    if (isInsetView) {
        auto* main = dynamic_cast<ModellerBubbleView*>(viewer);
        return main ? main->getViewer() : nullptr;
    }
    return dynamic_cast<BubbleViewer*>(viewer);
}

Vector3f ModellerBubbleView::viewPixelToScanPoint(int x, int y)
{
    const Vector3i pixel = viewToImagePixel(Vector3i(x, y, 0));
    Vector3f point(0, 0, 0);
    // The scan's point whether the pixel holds a valid one or not: the
    // caller decides what to make of it.
    if (scan)
        scan->getPoint(pixel.x, pixel.y, point);
    return point;
}

Vector3f ModellerBubbleView::viewPixelToWorldPoint(int x, int y)
{
    return Vector3f(scanToWorldPoint(Vector3d(viewPixelToScanPoint(x, y))));
}

void ModellerBubbleView::resetZoom()
{
    if (regionFirstColumn != -1 && regionLastColumn != -1)
        viewWidth = regionLastColumn - regionFirstColumn;
    if (regionFirstRow != -1 && regionLastRow != -1)
        viewHeight = regionLastRow - regionFirstRow;
    // At most 600 pixels wide.
    double s = 1.0;
    if (viewWidth >= 1 && viewWidth < 10000) {
        const double r = viewWidth / 600.0;
        s = 1.0 / r;
        if (r <= 0 || s > 1.0)
            s = 1.0;
    }
    int width = truncateToInt(viewWidth * s);
    int height = truncateToInt(viewHeight * s);
    if (gv) {
        const bool flat = viewMode == 1;
        width = std::min(width, flat ? gv->default2DWindowSizeX : gv->defaultBubbleSizeX);
        height = std::min(height, flat ? gv->default2DWindowSizeY : gv->defaultBubbleSizeY);
    }
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->resizeFrame(width, height);
    zoom = 1.0 / s;
}

int ModellerBubbleView::overlayColourIndex(int column, int row)
{
    BubbleViewer* owner = getViewer();
    return owner ? owner->maskCodeAt(column, row) : 0;
}

bool ModellerBubbleView::allowsZoomBelowOne()
{
    if (isInsetView)
        return true;
    BubbleViewer* owner = getViewer();
    return owner && owner->isChildViewer();
}

void ModellerBubbleView::buildFlatGrid()
{
    if (viewWidth == 0 || viewHeight == 0)
        return;
    const int z = wholeZoom();
    gridOriginColumn = (imageWidth / 4) / z * z;
    gridOriginRow = (imageHeight / 2) / z * z;
    if (viewMode == 1) {
        zoom = snapFlatZoom(zoom, allowsZoomBelowOne());
        fitFlatViewToImage();
    }
    zoomChanged();

    // Below half an image pixel per widget pixel the grid is shifted by a
    // cells up and left, so that the image pixels sit centred on the view.
    const int a = zoom < 0.5 ? truncateToInt(0.5 / zoom) - 1 : 0;
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x) {
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * gridWidth;
            if (rotation == 2 || a == 0) {
                flatGridValue(x, y, gridColumn[cell], gridRow[cell]);
            } else if (x >= gridWidth - a || y >= gridHeight - a) {
                gridColumn[cell] = static_cast<short>(gridOriginColumn);
                gridRow[cell] = static_cast<short>(gridOriginRow);
            } else {
                flatGridValue(x + a, y + a, gridColumn[cell], gridRow[cell]);
            }
        }
}

void ModellerBubbleView::getMarkedRectangle(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow)
{
    *firstColumn = regionFirstColumn;
    *lastColumn = regionLastColumn;
    *firstRow = regionFirstRow;
    *lastRow = regionLastRow;
}

void ModellerBubbleView::enforcePanLimits()
{
    if (viewMode != 1)
        return;
    if (regionFirstColumn == -1) {
        const int c = centreColumn;
        const double h = (viewWidth / 2) * zoom;
        if (c - h < 0)
            centreColumn = truncateToInt(h);
        if (imageWidth <= h + c)
            centreColumn = imageWidth - truncateToInt(h);
        return;
    }
    const int w = truncateToInt((regionLastColumn - regionFirstColumn) / zoom);
    const int hgt = truncateToInt((regionLastRow - regionFirstRow) / zoom);
    if (w >= viewWidth && hgt >= viewHeight) {
        const double hh = zoom * (viewHeight / 2);
        if (regionFirstRow > centreRow - hh)
            centreRow = truncateToInt(hh) + regionFirstRow;
        if (regionLastRow <= hh + centreRow)
            centreRow = regionLastRow - truncateToInt(hh);
        const double hw = zoom * (viewWidth / 2);
        if (regionFirstColumn > centreColumn - hw)
            centreColumn = truncateToInt(hw) + regionFirstColumn;
        if (regionLastColumn <= hw + centreColumn)
            centreColumn = regionLastColumn - truncateToInt(hw);
        return;
    }
    // The region is smaller than the view: the view shrinks to it.
    resizing = true;
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->resizeFrame(w, hgt);
    dropGrid();
    gridDirty = true;
    drawingArea->resize(w, hgt);
    image = QImage(std::max(w, 1), std::max(hgt, 1), QImage::Format_RGB32);
    viewWidth = w;
    viewHeight = hgt;
    std::cout << "enforcePanLimits to sizeX: " << w << " sizeY: " << hgt << std::endl;
    centreColumn = (regionFirstColumn + regionLastColumn) / 2;
    centreRow = (regionFirstRow + regionLastRow) / 2;
    resizing = false;
}

void ModellerBubbleView::requestColumns(int factor, int first, int last)
{
    const int W = imageWidth;
    if (first < 0)
        first += W;
    if (last > W)
        last -= W;
    if (isInsetView)
        return;
    BubbleViewer* owner = getViewer();
    if (!owner)
        return;
    if (last < first) {
        owner->fillColumns(factor, first, W, false);
        owner->fillColumns(factor, 0, last, false);
    } else {
        owner->fillColumns(factor, first, last, false);
    }
}
