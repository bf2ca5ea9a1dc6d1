// What a bubble viewer tells the user while the mouse moves: the position,
// pixel, range and intensity under the cursor, or the change from the
// previous pick with its constraint, and the bubble ray and point marker in
// the model's 3D view. Also the small conversions the picks use.

#include "bubble/BubbleViewer.h"

#include "bubble/BubbleImage.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "scanfiles/ScannerScan.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/PickList.h"
#include "view3d/ThreeDrawClass.h"

#include <cmath>
#include <exception>

namespace {

// A failure of the readout is told, never swallowed: the status line and
// the log say what failed, and the loop goes on.
void reportReadoutFailure(const std::string& text)
{
    showStatusMessageColour(text.c_str(), "red");
    logStream() << "BubbleViewer::showPositionInfo ==> " << text << std::endl;
}

} // namespace

Vector3d BubbleViewer::scanToModel(const Vector3d& p) const
{
    // Without a view the point comes back unchanged, still in the scan's coordinates.
    return view ? view->scanToWorldPoint(p) : p;
}

std::string BubbleViewer::positionText(const Vector3d& p, int flags)
{
    // The 3D view formats the position according to flags. Without one the text is three plain
    // decimals and flags has no effect.
    if (threeDrawClass_c* threeDraw = getThreeDraw())
        return threeDraw->formatPosition(p, std::string(), flags);
    return formatMessage("%.3f, %.3f, %.3f", p.x, p.y, p.z);
}

void BubbleViewer::clearThreeDMarks() const
{
    if (threeDrawClass_c* threeDraw = getThreeDraw()) {
        // The marks are cleared through the drawing calls themselves: a line whose two ends
        // coincide and a marker at a default point.
        threeDraw->drawDistanceLine(Vector3d(), Vector3d());
        threeDraw->drawPointMarker(Vector3d());
    }
}

// With fromView set this is a plain readout: the pick list, the last mouse position and the drawn
// picks stay untouched. Without it the same readout also feeds the pick loop. The 3D marker is
// still moved when the text could not be made, and the empty result then tells the caller to show
// nothing.
std::optional<std::string> BubbleViewer::showPositionInfo(int, int x, int y, bool fromView)
{
    if (lastButton != 0)
        movedAfterPress = true;
    PickList* list = pickList();
    if (!fromView) {
        list->inputSeen = true;
        list->pickWindow.setBubbleViewer(this);
    }
    UkBubbleView* v = activeView ? activeView : view;
    if (!v)
        return std::nullopt;
    const Vector3i pixel = v->viewToImagePixel(Vector3i(x, y, 0));
    const int column = pixel.x;
    const int row = pixel.y;
    if (row < 1)
        return std::nullopt;
    Vector3d p;
    std::optional<std::string> text;
    try {
        // Read before the scan is tested, so the marker drawn further down has its position even
        // if the rest of the readout fails.
        p = Vector3d(v->viewPixelToWorldPoint(x, y));
        if (!scan)
            throw std::runtime_error("no scan");
        const int intensity = scan->getIntensity(column, row);
        const double range = scan->getRange(column, row);
        text = formatMessage("Position: [%s]. Image Coords: [%d, %d], Range: %s, Intensity: %d",
                             positionText(p, 9).c_str(), column, row, formatLengthString(range, true).c_str(),
                             intensity);
        if (!fromView) {
            list->pickValid = scan->isPixelValid(row, column) ? 1 : 0;
            view->lastMouseX = x;
            view->lastMouseY = y;
        }
    } catch (const std::exception& e) {
        reportReadoutFailure(std::string("Print Out failed: ") + e.what());
        text.reset();
    } catch (...) {
        reportReadoutFailure("Print Out failed");
        text.reset();
    }
    if (movedAfterPress && !fromView) {
        list->markColumn = column;
        list->markRow = row;
        drawPicks(list, false);
    }
    threeDrawClass_c* threeDraw = getThreeDraw();
    if (scanNode) {
        Vector3d origin;
        // Counts the stages begun, so that the message can tell which one failed: an exception
        // while drawing the ray reports 2, one while drawing the marker reports 3.
        int step = 0;
        try {
            ++step;
            origin = scanToModel(Vector3d());
            ++step;
            const bool valid = scan && scan->isPixelValid(row, column);
            ++step;
            // A plain readout draws the ray only over a valid pixel; during picking it follows the
            // cursor everywhere.
            if (threeDraw && (!fromView || valid))
                threeDraw->drawDistanceLine(p, origin);
            ++step;
            if (threeDraw)
                threeDraw->drawPointMarker(p);
        } catch (...) {
            reportReadoutFailure(formatMessage("Graphics Driver Bug has been caught, Please consider changing your "
                                               "graphics driver %f %f %f, %f %f %f %d",
                                               p.x, p.y, p.z, origin.x, origin.y, origin.z, step - 1));
        }
    } else if (threeDraw) {
        threeDraw->drawPointMarker(p);
    }
    return text;
}

void BubbleViewer::showPositionAt(int x, int y)
{
    // Without a text the status line is left alone, so a failure reported by showPositionInfo
    // remains readable.
    if (std::optional<std::string> text = showPositionInfo(0, x, y, true))
        showStatusMessage(richStatusText(*text).c_str());
}

std::optional<std::string> BubbleViewer::showChangeFromPrevious(int, int x, int y)
{
    if (lastButton != 0)
        movedAfterPress = true;
    PickList* list = pickList();
    list->inputSeen = true;
    list->pickWindow.setBubbleViewer(this);
    UkBubbleView* v = activeView ? activeView : view;
    if (!v)
        return std::nullopt;
    const Vector3i pixel = v->viewToImagePixel(Vector3i(x, y, 0));
    const int column = pixel.x;
    const int row = pixel.y;
    // The pick keeps the position in the view, while markColumn and markRow below take the pixel
    // of the image; the two must not be exchanged.
    list->pickColumn = x;
    list->pickRow = y;
    const Vector3f pf = v->viewPixelToWorldPoint(x, y);
    Vector3f p = pf;
    view->lastMouseX = x;
    view->lastMouseY = y;
    Vector3f delta(0, 0, 0);
    double distance = 0.0;
    std::string constraint;
    // currentPick is read after the selection. If there is no previous pick, delta and distance
    // stay zero and the text still shows the position.
    const bool previousClicked = list->selectItem(2);
    PickPoint* previous = list->currentPick;
    if (previousClicked && previous) {
        const Vector3f q(previous->point);
        // The plan lock wins if both locks are set. With the previous pick at (1, 2, 3) and the
        // cursor at (4, 6, 5) it gives the point (1, 2, 5), a delta of (0, 0, -2) and a distance
        // of 2.
        if (list->lockPlanPosition) {
            p.x = q.x;
            p.y = q.y;
            constraint = "(Constrained in x and y). ";
        } else if (list->lockHeight) {
            p.z = q.z;
            constraint = "(Constrained in z). ";
        }
        // Previous less current, as the measurement's own line gives the
        // deltas of the pair.
        delta = q - p;
        distance = std::sqrt(double(delta.x) * delta.x + double(delta.y) * delta.y + double(delta.z) * delta.z);
    }
    const std::string text = formatMessage(
        "Position: [%s]. Image Coords: [%d, %d]<br>%sChange from previous position: [%s] (distance: %s).",
        positionText(Vector3d(p), 9).c_str(), column, row, constraint.c_str(), positionText(Vector3d(delta), 8).c_str(),
        formatLengthString(distance, true).c_str());
    list->pickValid = scan && row > 0 && row < scan->getHeight() && scan->isPixelValid(row, column) ? 1 : 0;
    list->markColumn = column;
    list->markRow = row;
    drawPicks(list, false);
    if (list->currentPick)
        if (threeDrawClass_c* threeDraw = getThreeDraw())
            threeDraw->drawDistanceLine(Vector3d(p), list->currentPick->point);
    return text;
}

// The return value is the address of result, which is reset first; without a viewer or a view the
// caller gets a default point and not an old one.
Vector3d* pointAtPickCallback(Vector3d& result, BubbleViewer* viewer, const Vector3i& at)
{
    result = Vector3d();
    if (!viewer)
        return &result;
    UkBubbleView* v = viewer->getActiveView() ? viewer->getActiveView() : viewer->getView();
    if (!v)
        return &result;
    // A point measured on a target's cross is the target's centre.
    auto* shown = dynamic_cast<ModellerBubbleView*>(v);
    // Only the measuring mode snaps to a target's centre. Elsewhere, or away from a target, the
    // point under the cursor is used.
    if (shown && bubblePickLoop().mode == BubbleModeMeasurePoints)
        if (const std::optional<Vector3d> centre = shown->targetCentreAt(at.x, at.y)) {
            result = *centre;
            return &result;
        }
    result = Vector3d(v->viewPixelToWorldPoint(at.x, at.y));
    return &result;
}

bool BubbleViewer::pointToPixel(const Vector3d& point, int& column, int& row)
{
    // Without an image the result is false and column and row are left as they were, so callers
    // should give them a value beforehand.
    return bubbleImage && bubbleImage->pointToPixel(point, column, row, true);
}
