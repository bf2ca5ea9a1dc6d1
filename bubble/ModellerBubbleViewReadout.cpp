// What a picked panorama pixel tells the user: its point, range and
// intensities in the measurement log; a double click turns the 3D view to
// look from the scanner towards the point. Also the view modes chosen from
// the menu and the zoom shown in the window's frame.

#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "math/Strings.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"

#include <QMouseEvent>

#include <cmath>
#include <sstream>

namespace {

// The point of the last readout of any bubble view.
Vector3f readoutPreviousPoint(0, 0, 0);

} // namespace

// Reads the pixel's data straight from the scan, so outside the image or without a scan the text
// is built from zeros. Every pick is logged and handed to reportFunction when one is set.
void ModellerBubbleView::pixelPicked(Vector3i pixel)
{
    const int column = pixel.x;
    const int row = pixel.y;
    Vector3f point(0, 0, 0);
    bool valid = false;
    int adjusted = 0, intensity = 0;
    double range = 0.0;
    // The bounds test comes first because all four reads below index the scan by column and row.
    if (scan && column >= 0 && row >= 0 && column < scan->getWidth() && row < scan->getHeight()) {
        valid = scan->getPoint(column, row, point);
        adjusted = scan->getSecondIntensity(column, row);
        intensity = scan->getIntensity(column, row);
        range = scan->getRange(column, row);
    }
    // Converted before the text is built, so the logged position, the distance and the reported
    // point share one frame.
    if (pickInWorld)
        point = Vector3f(scanToWorldPoint(Vector3d(point)));
    const std::string rangeText = formatLengthString(range, true);
    threeDrawClass_c* view3d = getScanView();
    std::string text;
    if (valid) {
        const char* label = pickInWorld ? "World" : "Local";
        // In brackets, with the unit after them, as the 3D view's readouts.
        const std::string position = withLengthUnit(
            "[" + (view3d ? view3d->formatPosition(Vector3d(point), std::string(), 9) : std::string()) + "]");
        // startPickReadout clears hasPreviousPick, so the first pick of a readout shows no
        // distance. A pick at (1, 0, 0) followed by one at (4, 4, 0) gives a distance of 5.
        if (hasPreviousPick)
            text = formatMessage("%s Pos'n: %s. Range: %s. Raw Intensity: %d, Range-adjusted Intensity: %d. "
                                 "Image Coords: [%d, %d]\nDist. from previous pos'n: %s.",
                label, position.c_str(), rangeText.c_str(), intensity, adjusted, column, row,
                formatLengthString(length(point - readoutPreviousPoint), true).c_str());
        else
            text = formatMessage("%s Position: %s. Range: %s. Raw Intensity: %d, Range-adjusted Intensity: %d. "
                                 "Image Coords: [%d, %d]",
                label, position.c_str(), rangeText.c_str(), intensity, adjusted, column, row);
    } else {
        text = formatMessage(
            "Range: %s. Intensity: %d. Image Coords: [%d, %d]", rangeText.c_str(), adjusted, column, row);
    }
    logMeasurement(text.c_str());
    readoutPreviousPoint = point;
    hasPreviousPick = true;
    // The report carries bare numbers: the point with six decimals and no unit formatting, then
    // the range-adjusted intensity.
    if (reportFunction)
        reportFunction(reportView, formatMessage("%f %f %f %d", point.x, point.y, point.z, adjusted));
}

void ModellerBubbleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const Vector3i pixel = viewToImagePixel(Vector3i(at.x(), at.y(), 0));
    Vector3f point(0, 0, 0);
    // A pixel without a scan point gives no place to fly to.
    if (!scan || pixel.x < 0 || pixel.y < 0 || pixel.x >= scan->getWidth() || pixel.y >= scan->getHeight()
        || !scan->getPoint(pixel.x, pixel.y, point)) {
        showStatusMessage("No scan point at this pixel.");
    } else {
        // flyToPoint works in world coordinates, so the point is converted here whatever
        // pickInWorld says.
        flyToPoint(Vector3f(scanToWorldPoint(Vector3d(point))));
    }
    UkBubbleView::mouseDoubleClickEvent(event);
}

// Finds the scanner's position by carrying the scan's own origin into the world. The result is (0,
// 0, 0) when there is no 3D view, no scan with ranges or no usable node.
Vector3f ModellerBubbleView::scanOriginInWorld(bool* inWorld)
{
    threeDrawClass_c* view3d = getScanView();
    if (!view3d || !scan || !scan->hasRange())
        return Vector3f(0, 0, 0);
    // inWorld is only read; a null pointer or a false value selects the way through the scene
    // tree.
    if (view3d->isSingleScanView() && inWorld && *inWorld) {
        double m[16];
        if (!scan->getScanToWorld(m))
            return Vector3f(0, 0, 0);
        // The matrix is stored row by row, so the translation stands at the end of the first three
        // rows, at indices 3, 7 and 11.
        return Vector3f(static_cast<float>(m[3]), static_cast<float>(m[7]), static_cast<float>(m[11]));
    }
    // The view's own node takes precedence; the viewer's node is the fallback.
    RotVkNode* node = scanNode;
    if (!node) {
        BubbleViewer* owner = getViewer();
        node = owner ? owner->getScanNode() : nullptr;
    }
    RotVkNode* world = node ? node->getWorldView() : nullptr;
    if (!world)
        return Vector3f(0, 0, 0);
    Vector3d origin;
    world->transformPointToNode(origin, node, Vector3d(0, 0, 0), -2);
    return Vector3f(origin);
}

// Places the eye behind the scanner on the line to the target. With the scanner at (0, 0, 2) and
// the target at (10, 0, 2), dir is (1, 0, 0), right (0, -1, 0), up (0, 0, 1) and the eye goes to
// (-4, 0, 2).
void ModellerBubbleView::flyToPoint(Vector3f target)
{
    threeDrawClass_c* view3d = getScanView();
    if (!view3d)
        return;
    bool inWorld = true;
    const Vector3d eye(scanOriginInWorld(&inWorld));
    const Vector3d toTarget = Vector3d(target) - eye;
    // A target at the scanner itself has no direction to normalise.
    if (length(toTarget) < 1e-9)
        return;
    const Vector3d dir = unit(toTarget);
    Vector3d side = cross(dir, Vector3d(0, 0, 1));
    // Straight up or down: the view's right axis gives the up vector.
    if (length(side) < 1e-9)
        side = cross(dir, view3d->getEyeAxis(1));
    // Reached when dir is vertical and parallel to that eye axis as well; the y axis then cannot
    // be parallel to dir.
    if (length(side) < 1e-9)
        side = cross(dir, Vector3d(0, 1, 0));
    const Vector3d right = unit(side);
    const Vector3d up = unit(cross(right, dir));
    const Vector3d from = eye - 4.0 * dir;
    view3d->OglClass::setGlobalEyePosn(from.x, from.y, from.z);
    view3d->lookAt(dir, up);
    view3d->setViewCentre(Vector3d(target));
    view3d->redraw();
}

void ModellerBubbleView::zoomChanged()
{
    std::ostringstream text;
    text << zoom;
    // An inset view leaves the frame's text alone, but its sphere view still follows the zoom
    // below.
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            if (BackingFrame* frame = owner->getFrame())
                frame->setTopIcon(text.str());
    updateSphereFieldOfView();
}

void ModellerBubbleView::setViewModeFromMenu(bool perspective)
{
    // With a null owner the window limits and frame size stay untouched for an inset view.
    BubbleViewer* owner = isInsetView ? nullptr : getViewer();
    if (perspective) {
        if (owner)
            owner->setMaximumSize(0, 0, false);
        viewMode = 0;
        rotation = 0;
        if (owner)
            owner->resizeFrame(viewWidth, viewHeight);
    } else {
        if (owner && bubbleImage)
            owner->setMaximumSize(flatColumnCount(), bubbleImage->getHeight(), true);
        // True selects the flat drawing area and hides the sphere widget. This call already
        // renders once, before viewMode changes, so the grid is marked dirty and rendered again
        // below.
        switchToSphereView(true);
        viewMode = 1;
    }
    requestColumns(1, 0, bubbleImage ? bubbleImage->getWidth() : 0);
    gridDirty = true;
    fullResolution = true;
    renderImage();
    repaint();
}
