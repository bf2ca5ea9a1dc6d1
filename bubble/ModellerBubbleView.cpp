/*
 * Sets up the panorama widget and keeps its zoom, centre and pixel grid consistent with the image,
 * the scan and the region it shows. Zoom counts image pixels per widget pixel, so a larger value
 * shows more of the image. A change of zoom or rotation marks the grid dirty, renders and then
 * repaints, or goes through centreOn. Missing columns are requested from the owning viewer, whose
 * fillColumns does the work. An inset view has the main view as its viewer, so it reaches the
 * window and the cursor stack through that view.
 */
#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "scanfiles/ScannerScan.h"
#include "model/entities/GenericContextMenu.h"
#include "model/scenetree/ImageNode.h"
#include "services/ActiveDiscipline.h"
#include "services/BackingFrame.h"
#include "services/CursorStack.h"
#include "services/GlobalVariables.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

int truncateToInt(double v) { return static_cast<int>(v); }

// An id of 0 means no timer is running; resetting it makes a second call harmless.
void killHoldTimer(ModellerBubbleView& view)
{
    if (view.holdTimerId != 0)
        view.killTimer(view.holdTimerId);
    view.holdTimerId = 0;
}

} // namespace

// The region members are set before the body runs because setUpZoomChoices and resetZoom read
// them. Without a scan, scanWidth stays 0 and the flat view counts every image column.
ModellerBubbleView::ModellerBubbleView(QWidget* viewerWidget, RotVkNode* node, ScannerScan* scan_,
                                       BubbleImage* image_, int, bool inset, int firstColumn, int lastColumn,
                                       int firstRow, int lastRow)
    : UkBubbleView(viewerWidget, node, image_, inset), scan(scan_), regionFirstColumn(firstColumn),
      regionLastColumn(lastColumn), regionFirstRow(firstRow), regionLastRow(lastRow)
{
    setObjectName(QStringLiteral("ModellerBubbleView"));
    boxStart = boxEnd = Vector3i(0, 0, 0);
    bubbleTargetType = 1;
    if (scan) {
        float start = 0, end = 0;
        int columns = 0;
        scanFirstColumn = scanLastColumn = 0;
        scan->getAngularExtent(getColumnOffset() != 0, start, end, scanFirstColumn, scanLastColumn, columns);
        scanWidth = scan->getWidth();
    }
    if (!bubbleMenusBuilt)
        buildBubbleMenus();
    // The order matters: the main menu lands at index 0 and the label menu at 1, the numbers of
    // the menu kinds. Both menus point at the shared tables, which are therefore built first.
    for (const std::list<PopFunction>* table : {&bubbleMenuTable, &bubbleLabelMenuTable}) {
        auto* menu = new GenericContextMenu(this, table, nullptr);
        menu->regenerate(true);
        contextMenus.push_back(menu);
    }
    setUpZoomChoices();
    resetZoom();
    setUpControls();
    if (CursorStack* stack = cursorStack()) {
        stack->addWidget(this);
        stack->reapplyTop();
    }
    setFocusPolicy(Qt::StrongFocus);
    annotationsShown = true;
    targetsShown = getActiveDisciplineName() == registrationDisciplineName;
}

ModellerBubbleView::~ModellerBubbleView()
{
    killHoldTimer(*this);
    // Deleted while this view is still whole: the inset's destructor may call cursorStack(), which
    // casts its viewer to ModellerBubbleView, and in a base destructor that cast would give null.
    delete insetView;
    insetView = nullptr;
    if (navigationMode)
        if (CursorStack* stack = cursorStack())
            stack->pop();
    // The stack keeps its widgets as guarded pointers: this view drops out
    // of it by itself.
    partials.deleteAll(true);
}

// An inset asks its main view, so both give the same viewer; null when the cast fails.
BubbleViewer* ModellerBubbleView::getViewer() const
{
    if (isInsetView) {
        auto* main = dynamic_cast<ModellerBubbleView*>(viewer);
        return main ? main->getViewer() : nullptr;
    }
    return dynamic_cast<BubbleViewer*>(viewer);
}

threeDrawClass_c* ModellerBubbleView::getScanView() const
{
    if (scanNode)
        return scanNode->getView();
    // An inset without a scan node gets null here; only a main view falls back to its viewer's 3D
    // view.
    if (isInsetView)
        return nullptr;
    BubbleViewer* owner = getViewer();
    return owner ? owner->getThreeDraw() : nullptr;
}

CursorStack* ModellerBubbleView::cursorStack()
{
    if (isInsetView) {
        auto* main = dynamic_cast<ModellerBubbleView*>(viewer);
        return main ? main->cursorStack() : nullptr;
    }
    BubbleViewer* owner = getViewer();
    // When there is a viewer, its scan node decides, even if it is null; the view's own node
    // serves only without a viewer.
    auto* node = dynamic_cast<ImageNode*>(owner ? owner->getScanNode() : scanNode);
    return node ? node->getActiveCursorStack() : nullptr;
}

Vector3i ModellerBubbleView::viewToImagePixelAt(int x, int y) { return viewToImagePixel(Vector3i(x, y, 0)); }

void ModellerBubbleView::setUpZoomChoices()
{
    zoomChoices.clear();
    BubbleViewer* owner = isInsetView ? nullptr : getViewer();
    if (owner && owner->isChildViewer()) {
        const int dx = regionLastColumn - regionFirstColumn;
        const int dy = regionLastRow - regionFirstRow;
        double b = 1.0;
        // Doubles the enlargement until the region would exceed 4,000,000 pixels; the product is
        // taken in 64 bits so it cannot overflow an int. A region of 500 x 400 stops at b = 8, and
        // the loop below then lists 0.25 and 0.5. A region already above the limit gets no
        // fractions.
        while (static_cast<long long>(truncateToInt(dx * b)) * truncateToInt(dy * b) <= 4000000LL)
            b *= 2.0;
        while (b > 2.0) {
            b *= 0.5;
            std::ostringstream text;
            text << 1.0 / b;
            zoomChoices.push_back(text.str());
        }
    }
    for (const char* whole : {"1", "2", "4", "8", "16", "32"})
        zoomChoices.emplace_back(whole);
    if (isInsetView || !owner || !owner->getFrame())
        return;
    // The frame hands this pointer back as the data argument of setZoomText, which casts it to the
    // view.
    owner->getFrame()->setChoices(zoomChoices, &ModellerBubbleView::setZoomText, this, "Zoom image");
}

void ModellerBubbleView::setZoomText(void* data, std::string text)
{
    auto* view = static_cast<ModellerBubbleView*>(data);
    if (!view)
        return;
    // atof gives 0 for text that is not a number, so such text is ignored like a plain 0.
    const double value = std::atof(text.c_str());
    if (value == 0.0)
        return;
    view->zoom = value;
    // If the last press lies inside the view, the pixel there becomes the centre; otherwise only
    // the zoom changes.
    if (view->isInsideView(view->pressX, view->pressY)) {
        const Vector3i pixel = view->viewToImagePixel(Vector3i(view->pressX, view->pressY, 0));
        view->centreOn(pixel.x, pixel.y);
        return;
    }
    view->gridDirty = true;
    view->renderImage();
    view->drawingArea->repaint();
}

void ModellerBubbleView::rotate()
{
    // Swaps 0 with 2 and 1 with 3; the mask brings a negative result back into 0 to 3.
    rotation = (rotation - 2) & 3;
    gridDirty = true;
    renderImage();
    drawingArea->repaint();
}

void ModellerBubbleView::wheelEvent(QWheelEvent* event)
{
    const int d = event->angleDelta().y();
    if (isInsetView) {
        if (!navigationMode)
            return;
        // Wheel down steps 1, 2, 5, 4 and back to 1, wheel up the reverse; any other value enters
        // the ring at 5 or 2.
        int& t = bubbleTargetType;
        if (d < 1)
            t = t == 1 ? 2 : t == 2 ? 5 : t == 5 ? 4 : t == 4 ? 1 : 5;
        else
            t = t == 1 ? 4 : t == 4 ? 5 : t == 5 ? 2 : t == 2 ? 1 : 2;
        setCursorForTargetType();
        return;
    }
    event->accept();
    if (viewMode == 0) {
        zoomBy(d < 2 ? -0.3f : 0.3f);
    } else if (d > 0) {
        zoomBy(static_cast<float>(-zoom * 0.5));
    } else if (viewWidth < flatColumnCount() / (zoom * 2)) {
        // Zooms out only if the view would still be narrower than the image at twice the zoom:
        // with 4000 columns at zoom 2 the limit is 1000, so a view 800 wide passes and one 1200
        // wide does not.
        zoomBy(static_cast<float>(zoom));
    }
    restartRefreshTimer();
}

void ModellerBubbleView::showScanPoint(const Vector3f& point, int, int)
{
    if (!scan)
        return;
    int column = -1, row = -1;
    if (!scan->directionToPixel(Vector3d(point), column, row) || column == -1)
        return;
    if (viewMode == 0 && column >= imageWidth / 2)
        column -= getColumnOffset();
    centreOn(column, row);
    if (navigationMode && insetView) {
        if (viewMode == 1) {
            insetView->zoom = std::min(zoomForTargetSize(column, row), 1.0);
            // Filled at step 1 before the inset moves there, because requestColumns does nothing
            // for an inset.
            if (BubbleViewer* owner = getViewer())
                owner->fillColumns(1, column - 100, column + 100, false);
        }
        insetView->showScanPoint(point, 0, 0);
    }
}

double ModellerBubbleView::zoomForTargetSize(int column, int row)
{
    int columns = 0, rows = 0;
    if (scan)
        scan->projectPixel(static_cast<float>(column), static_cast<float>(row), gv ? gv->flatTargetSize : 0.17,
                           columns, rows);
    const int m = std::max(columns, rows);
    // The inner division is in whole numbers, so a target 30 pixels across gives 0.5 and zoom 0.5,
    // while 31 gives 0.51 and zoom 1. Without a scan the size is 0 and the result 0.0625.
    const double x = ((10 * m) / 6) * 0.01;
    if (x > 0.5)
        return 1.0;
    if (x > 0.25)
        return 0.5;
    if (x > 0.125)
        return 0.25;
    if (x > 0.0625)
        return 0.125;
    return 0.0625;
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
    // Without a scan the zero point is transformed too, so a caller cannot count on (0, 0, 0) to
    // tell a missing point.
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
        // A view 1200 wide gives r = 2 and s = 0.5, hence a frame 600 wide at zoom 2. Narrower
        // views keep s = 1, as do widths outside 1 to 9999.
        const double r = viewWidth / 600.0;
        s = 1.0 / r;
        if (r <= 0 || s > 1.0)
            s = 1.0;
    }
    int width = truncateToInt(viewWidth * s);
    int height = truncateToInt(viewHeight * s);
    if (gv) {
        const bool flat = viewMode == 1;
        // These limits cut the frame but not the zoom, so a capped window shows less of the image
        // rather than a smaller picture.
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
    // Rounded down to a multiple of the whole zoom: for 10000 columns and z = 16, 2500 becomes
    // 2496.
    gridOriginColumn = (imageWidth / 4) / z * z;
    gridOriginRow = (imageHeight / 2) / z * z;
    if (viewMode == 1) {
        // The zoom is snapped before the view is fitted and zoomChanged is called, so both work
        // with the final value.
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
            // At zoom 0.125 the shift a is 3, so cell (0, 0) takes the value of (3, 3). The last
            // three columns and rows have no source cell and get the origin pixel instead. With
            // rotation 2 nothing is shifted.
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
        // Without a region only the column is limited. Both tests use the centre as it was on
        // entry, so the right edge wins when both apply. With 4000 columns and h = 800, centre 500
        // becomes 800 and 3500 becomes 3200.
        const int c = centreColumn;
        const double h = (viewWidth / 2) * zoom;
        if (c - h < 0)
            centreColumn = truncateToInt(h);
        if (flatColumnCount() <= h + c)
            centreColumn = flatColumnCount() - truncateToInt(h);
        return;
    }
    const int w = truncateToInt((regionLastColumn - regionFirstColumn) / zoom);
    const int hgt = truncateToInt((regionLastRow - regionFirstRow) / zoom);
    // The region must cover the view on both axes for plain clamping. If one side is short, the
    // view takes the region's size on both, so the other side may even grow.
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
    // The grid was made for the old size, so it goes before viewWidth and viewHeight change. The
    // picture is at least 1 x 1, since a QImage without area is null.
    dropGrid();
    gridDirty = true;
    drawingArea->resize(w, hgt);
    image = QImage(std::max(w, 1), std::max(hgt, 1), QImage::Format_RGB32);
    viewWidth = w;
    viewHeight = hgt;
    // The window itself is this size now.
    roomWidth = w;
    roomHeight = hgt;
    std::cout << "enforcePanLimits to sizeX: " << w << " sizeY: " << hgt << std::endl;
    centreColumn = (regionFirstColumn + regionLastColumn) / 2;
    centreRow = (regionFirstRow + regionLastRow) / 2;
    resizing = false;
}

int ModellerBubbleView::flatColumnCount() const
{
    // A scan of one revolution keeps its whole turn in its own columns, and
    // the panorama's columns past the scan's width stay empty.
    return scanWidth > 0 ? std::min(imageWidth, scanWidth) : imageWidth;
}

void ModellerBubbleView::requestColumns(int factor, int first, int last)
{
    const int W = imageWidth;
    // One correction per end, so the range may reach past the image by less than one turn.
    if (first < 0)
        first += W;
    if (last > W)
        last -= W;
    if (isInsetView)
        return;
    BubbleViewer* owner = getViewer();
    if (!owner)
        return;
    // After wrapping, a range across the seam has its end before its start: with 1000 columns, -50
    // to 200 becomes 950 to 200 and is filled as 950 to 1000 and 0 to 200. The viewer remembers
    // only the second part, so repeating the request fills both again.
    if (last < first) {
        owner->fillColumns(factor, first, W, false);
        owner->fillColumns(factor, 0, last, false);
    } else {
        owner->fillColumns(factor, first, last, false);
    }
}
