/*
 * Shows a scan's panorama in a widget, either as an image painted by a child drawing area or
 * through an OpenGL sphere view created on first use. Changes to mode, centre, zoom or grid
 * corners update the members and, where the projection changes, set gridDirty; renderImage then
 * works from that state. The drawing area holds a pointer to the view's image, paints it and calls
 * back for overlays. Many operations here are neutral defaults that a derived view replaces, such
 * as ModellerBubbleView with its pixel readout.
 */
#include "bubble/UkBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "services/CursorStack.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"

#include <QPainter>

#include <algorithm>
#include <iostream>

// Shared by all bubble views, so the destructor must clear it when it points to the view being
// destroyed.
UkBubbleView* UkBubbleView::currentRenderView = nullptr;
// The button, key and drag state is static too: one set serves every view.
bool UkBubbleView::leftButtonDown = false;
bool UkBubbleView::rightButtonDown = false;
bool UkBubbleView::midButtonDown = false;
bool UkBubbleView::buttonPressed = false;
bool UkBubbleView::ctrlDown = false;
int UkBubbleView::dragRemainderX = 0;
int UkBubbleView::dragRemainderY = 0;

namespace {

// The viewer of a main view; null for an inset view (whose owner is the main
// view) and for a view made without one.
BubbleViewer* owningViewer(QWidget* viewer, bool isInsetView)
{
    return isInsetView ? nullptr : dynamic_cast<BubbleViewer*>(viewer);
}

} // namespace

UkBubbleView::UkBubbleView(QWidget* viewerWidget, RotVkNode* node, BubbleImage* image_, bool inset, int)
    : QWidget(viewerWidget), isInsetView(inset), viewer(viewerWidget), bubbleImage(image_), scanNode(node)
{
    setObjectName(QStringLiteral("UkBubbleView"));
    // Tells Qt that the contents stay anchored at the top left, so growing the widget repaints
    // only the newly exposed part.
    setAttribute(Qt::WA_StaticContents);
    if (bubbleImage) {
        imageWidth = bubbleImage->getWidth();
        imageHeight = bubbleImage->getHeight();
    }
    // The first view is centred a quarter of the way across and halfway down: an 8000 by 3000
    // image starts at column 2000, row 1500.
    centreColumn = imageWidth / 4;
    centreRow = imageHeight / 2;
    drawingArea = new BubbleDrawingArea(this);
    drawingArea->parentBubble = this;
    // The area reads the image through this pointer at paint time, so a new render needs no
    // handing over.
    drawingArea->image = &image;
    drawingArea->setMouseTracking(true);
    // A child hidden explicitly stays hidden when its parent is shown; switchToSphereView(true)
    // shows it.
    drawingArea->hide();
    setMouseTracking(true);
    drawingArea->setMouseTracking(true);
    update();
    buildColourTables(contrastSlopeLow, contrastSlopeMid);
}

UkBubbleView::~UkBubbleView()
{
    if (currentRenderView == this)
        currentRenderView = nullptr;
    dropGrid();
    // Deleted here, while this view's members still exist, rather than later by the QWidget
    // destructor.
    delete sphereView;
    sphereView = nullptr;
    // switchToSphereView sets glView to the sphere view, so it must not outlive it.
    glView = nullptr;
}

// ---- base behaviour of the virtual operations ----

void UkBubbleView::drawOverlays(QPainter*) { }

// The result is the direction pixelToDirection gives for the pixel, not a measured point; without
// an image it is the zero vector.
Vector3f UkBubbleView::viewPixelToScanPoint(int x, int y)
{
    const Vector3i pixel = viewToImagePixel(Vector3i(x, y, 0));
    Vector3f direction(0, 0, 0);
    if (bubbleImage)
        bubbleImage->pixelToDirection(pixel.x, pixel.y, direction);
    return direction;
}

Vector3f UkBubbleView::viewPixelToWorldPoint(int x, int y)
{
    return Vector3f(scanToWorldPoint(Vector3d(viewPixelToScanPoint(x, y))));
}

int UkBubbleView::adjustColumn(int column) { return column; }
void UkBubbleView::zoomChanged() { }
// Null means no cursor handling, so callers test the result before using it.
CursorStack* UkBubbleView::cursorStack() { return nullptr; }
void UkBubbleView::resetZoom() { zoom = 1.0; }

// The flags lie row by row: with 1000 columns, column 5 of row 2 is entry 2005. An empty table
// means that no pixel is flagged, and the row is widened before multiplying so that large images
// do not overflow an int.
bool UkBubbleView::isPixelFlagged(int column, int row)
{
    if (pixelFlags.empty() || column < 0 || row < 0 || column >= imageWidth || row >= imageHeight)
        return false;
    return pixelFlags[static_cast<size_t>(row) * imageWidth + column] != 0;
}

int UkBubbleView::overlayColourIndex(int, int) { return 0; }
void UkBubbleView::setUpControls() { }
bool UkBubbleView::allowsZoomBelowOne() { return false; }

// Four times -1 stands for no marked rectangle.
void UkBubbleView::getMarkedRectangle(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow)
{
    *firstColumn = *lastColumn = *firstRow = *lastRow = -1;
}

void UkBubbleView::enforcePanLimits() { }
void UkBubbleView::requestColumns(int, int, int) { }

void UkBubbleView::pixelPicked(Vector3i pixel)
{
    const QString text = QString::asprintf("%d %d", pixel.x, pixel.y);
    showStatusMessage(text.toUtf8().constData());
}

bool UkBubbleView::pixelQuery(int, int) { return false; }

// ---- modes and set-up ----

void UkBubbleView::setViewMode(int mode)
{
    // Mode 0 is accepted only for an image with line geometry. A refused mode leaves viewMode as
    // it was, and the rest runs for the mode in force.
    if (mode == 1)
        viewMode = 1;
    else if (mode == 0 && bubbleImage && bubbleImage->hasLineGeometry)
        viewMode = 0;
    BubbleViewer* owner = owningViewer(viewer, isInsetView);
    // Tests viewMode rather than the requested mode, which may have been refused.
    if (viewMode == 0) {
        if (owner)
            owner->setMaximumSize(0, 0, false);
        requestColumns(1, 0, imageWidth);
        zoom = 2.0;
    } else if (owner) {
        // The flat image has a fixed extent, so the window is limited to it; mode 0 lifts that
        // limit.
        owner->setMaximumSize(flatColumnCount(), imageHeight, true);
    }
    // Called after the zoom may have been set to 2.0, so that derived views see the new value.
    zoomChanged();
    gridDirty = true;
    renderImage();
    repaint();
}

void UkBubbleView::setScanTransform(const double* matrix)
{
    // Keeps its own copy of the 16 values, so the caller's array need not live on; it must hold at
    // least 16.
    scanToWorld = std::make_unique<std::array<double, 16>>();
    std::copy(matrix, matrix + 16, scanToWorld->begin());
}

void UkBubbleView::setViewParameters(int, int, int originColumn, int originRow, const Vector3f& centre,
                                     const Vector3f& topLeft, const Vector3f& bottomLeft, const Vector3f& topRight,
                                     const Vector3f& bottomRight)
{
    gridOriginColumn = originColumn;
    gridOriginRow = originRow;
    centreDirection = centre;
    topLeftDirection = topLeft;
    bottomLeftDirection = bottomLeft;
    topRightDirection = topRight;
    bottomRightDirection = bottomRight;
    // The old grid belongs to the old corner directions. Nothing is drawn here; the next render
    // works with the new ones.
    gridDirty = true;
    dropGrid();
}

// Brings the column into the range from 0 to period - 1 and stores the row as given. With a period
// of 8000, column -100 becomes 7900 and 8200 becomes 200.
void UkBubbleView::setCentre(int column, int row)
{
    const int period = wrapPeriod();
    if (column < 0)
        column += period;
    centreColumn = column;
    centreRow = row;
    // A period of 0 means no wrapping; adding or subtracting it would never end the loops.
    if (period != 0) {
        while (centreColumn < 0)
            centreColumn += period;
        while (centreColumn >= period)
            centreColumn -= period;
    }
}

int UkBubbleView::getMaxWindowSize()
{
    // The viewer's limit refreshes the stored one; an inset view or one without a viewer returns
    // the value it already has.
    if (BubbleViewer* owner = owningViewer(viewer, isInsetView))
        maxWindowSize = owner->maxPixels;
    std::cout << "UkBubbleView::getMaxWindowSize()" << std::endl;
    return maxWindowSize;
}

void UkBubbleView::startPickReadout()
{
    pickReadout = true;
    pickInWorld = false;
    // A new readout starts without a reference point for distances.
    hasPreviousPick = false;
    if (CursorStack* stack = cursorStack())
        stack->pushCrossCursor();
}

void UkBubbleView::startWorldPickReadout()
{
    startPickReadout();
    // Must follow startPickReadout, which resets pickInWorld to false.
    pickInWorld = true;
}

void UkBubbleView::stopPickReadout()
{
    pickReadout = false;
    pickInWorld = false;
    if (CursorStack* stack = cursorStack())
        stack->reset();
    drawingArea->repaint();
}

// The base view has no stored settings: it hands out fixed defaults and reports success, and
// saveContrast accepts values without keeping them.
bool UkBubbleView::loadContrast(int* mode, double* slopeLow, double* slopeMid)
{
    *mode = 0;
    *slopeLow = 1.0625;
    *slopeMid = 1.0625;
    return true;
}

bool UkBubbleView::saveContrast(int, double, double) { return true; }

// Switches between the flat image and the sphere view. The sphere view is created once and
// afterwards only hidden and shown, so returning to it keeps its looking direction and renews just
// the field of view and size.
void UkBubbleView::switchToSphereView(bool toFlat)
{
    if (toFlat) {
        sphereMode = false;
        buildColourTables(contrastSlopeLow, contrastSlopeMid);
        drawingArea->show();
        if (sphereView)
            sphereView->glWidget->hide();
        renderImage();
        return;
    }
    // The sphere view draws the model of the 3D view active at its first
    // switch; without one there is no model to draw it with.
    if (!sphereView && !currentThreeDraw) {
        showStatusMessage("No 3D view is active: the modelled objects cannot be shown.");
        std::cout << "UkBubbleView::switchToSphereView ==> no active 3D view" << std::endl;
        return;
    }
    sphereMode = true;
    buildColourTables(contrastSlopeLow, contrastSlopeMid);
    drawingArea->hide();
    if (sphereView) {
        sphereView->setFieldOfView(getFieldOfView());
        sphereView->glWidget->show();
        sphereView->resizeView(viewWidth, viewHeight);
    } else {
        sphereView = new BubbleSphereView(this, this, currentThreeDraw);
        sphereView->glWidget->setFocusPolicy(Qt::StrongFocus);
        sphereView->glWidget->setMouseTracking(true);
        // OpenGL calls act on the current context, so it is made current before the projection is
        // set up.
        makeViewCurrent(sphereView);
        sphereView->projectionSetUp();
        glView = sphereView;
        sphereView->setFieldOfView(getFieldOfView());
        // The new sphere view starts out looking at what the flat view had at its centre.
        sphereView->lookInDirection(centrePixelDirection());
        sphereView->resizeView(viewWidth, viewHeight);
        sphereView->glWidget->show();
    }
    sphereView->sizeChanged = true;
    sphereView->surveyVisibleObjects(true);
    sphereView->redraw(true);
    restartRefreshTimer();
}

QWidget* UkBubbleView::sphereGlWidget() const { return sphereView ? sphereView->glWidget : nullptr; }

// Gives a unit vector in every case, with the x axis as the fallback when there is no image or no
// direction for the pixel.
Vector3d UkBubbleView::centrePixelDirection() const
{
    int column = centreColumn;
    // Columns in the right half are shifted by the column offset and wrapped. With a width of 8000
    // and an offset of 1000, column 7500 becomes 8500 and then 500, while column 3000 stays.
    if (column > imageWidth / 2) {
        column += getColumnOffset();
        if (column > imageWidth)
            column -= imageWidth;
    }
    double d[3] = { 1, 0, 0 };
    if (bubbleImage && !bubbleImage->pixelToDirection(column, centreRow, d))
        d[0] = 1, d[1] = d[2] = 0;
    Vector3d direction(d[0], d[1], d[2]);
    // A vector this short cannot be normalised reliably.
    if (length(direction) < 1e-12)
        return Vector3d(1, 0, 0);
    return unit(direction);
}

void UkBubbleView::updateSphereFieldOfView()
{
    // Nothing is lost by skipping this in flat mode, as switchToSphereView sets the field of view
    // again on the way back.
    if (!sphereMode || !sphereView)
        return;
    sphereView->setFieldOfView(getFieldOfView());
    sphereView->sizeChanged = true;
}

// ---- pass-throughs ----

int UkBubbleView::getColumnOffset() const { return bubbleImage ? bubbleImage->getColumnOffset() : 0; }

void UkBubbleView::getFullTurnSize(int* columns, int* rows) const
{
    *columns = bubbleImage ? bubbleImage->getColumnsPerTurn() : 0;
    *rows = bubbleImage ? bubbleImage->getRowsPerTurn() : 0;
}

double UkBubbleView::getStartAngle() const { return bubbleImage ? bubbleImage->hStart : 0.0; }
int UkBubbleView::getTileSize() const { return bubbleImage ? bubbleImage->getTileSize() : 0; }
int UkBubbleView::getTilesAcross() const { return bubbleImage ? bubbleImage->getTilesAcross() : 0; }

// Null without an image, where the numeric getters above give 0.
unsigned short* UkBubbleView::getRangeTiles() const
{
    return bubbleImage ? bubbleImage->getRangeTiles() : nullptr;
}

// ---- the drawing area ----

BubbleDrawingArea::BubbleDrawingArea(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

BubbleDrawingArea::~BubbleDrawingArea() = default;

void BubbleDrawingArea::enterEvent(QEnterEvent*) { }
void BubbleDrawingArea::resizeEvent(QResizeEvent*) { }

void BubbleDrawingArea::paintEvent(QPaintEvent*)
{
    // Nothing has been rendered yet, so there is nothing to copy.
    if (!image || image->isNull())
        return;
    if (!parentBubble) {
        std::cout << "BubbleDrawingArea::paintEvent ==> parentBubble is NULL!" << std::endl;
        return;
    }
    // Overlays draw with this painter only for the length of the paint:
    // nothing paints on a widget outside its paint event.
    QPainter p(this);
    painter = &p;
    // Overlay code can reach the painter through the view as well as through the argument.
    parentBubble->painter = &p;
    // The image goes first and unscaled from the top left corner, so the overlays lie on top of
    // it.
    p.drawImage(0, 0, *image);
    parentBubble->drawOverlays(&p);
    // The painter is a local object, so both pointers are cleared before it goes out of scope.
    parentBubble->painter = nullptr;
    painter = nullptr;
}
