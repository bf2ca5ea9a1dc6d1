// Cursor tracking and measuring in a 2D window: the lineEvent mode with its
// event handler, the picks it shows in the 3D view, the Ctrl magnifier, the
// measuring routines, the plane about a pixel, the line pick of the
// segmentation and the zoom selector's choices.

#include "view2d/twoDrawClass_c.h"

#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeAtPixel.h"
#include "fitting/PlaneCore.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ImageMask.h"
#include "services/BackingFrame.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"
#include "view2d/PickList.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/TwoDWindowHooks.h"

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// The running mode: one at a time, as its loop is modal. lineEvent sets it
// up for the length of its loop and clears it; the window that runs the
// mode ends it as it goes (endMeasuringOnClose). GUI thread only.
struct MeasuringMode {
    // A child of the running window's drawing area: null once it goes.
    QPointer<MeasuringLineEventWidget> capture;
    // Set only while lineEvent's loop runs, so a non-null value means a mode is active. lineEvent
    // tests it to refuse a second mode, and endMeasuringOnClose compares it with the closing
    // window to decide whether the loop is its own to end.
    QPointer<twoDrawClass_c> window;
    // The mode's routine, pick count and picks measured so far, whichever
    // window the picks come from.
    twoDrawClass_c::MeasureRoutine routine = nullptr;
    int pickCount = 0;
    // Shared by the running window and the linked ones, so a distance or a pipe gap can be taken
    // between picks made in two different scans. measureAt empties it once the pick count is
    // reached, and lineEvent empties it before and after the loop.
    std::vector<TwoDMeasurement> picks;
};

MeasuringMode& measuringMode()
{
    static MeasuringMode mode;
    return mode;
}

// The measurement state of windows that have no 3D view.
PickList viewlessPickList;

// lineEventKey compares against these two numbers, which are not the values of Qt::Key_Escape and
// Qt::Key_Control. A key has to arrive in this numbering; a Qt key passed on unconverted would
// match neither, and Escape would not end the mode.
constexpr int escapeKeyCode = 4096;
constexpr int controlKeyCode = 4129;

// The state is looked up by the window's 3D view and not by the window itself. Windows without a
// view, or whose view has no state, fall back to one common list, so callers can use the result
// without a null test.
PickList* measurementStateOf(twoDrawClass_c* window)
{
    PickList* state = getModelMeasurementState(window->getThreeDraw());
    return state ? state : &viewlessPickList;
}

// The capture holds the window as a plain void pointer, which is why the capture has to be deleted
// before that window goes. The returned value is the handler's answer, where true ends the mode.
bool lineEventCallback(void* data, QObject* widget, int eventType, int key, int x, int y)
{
    auto* window = static_cast<twoDrawClass_c*>(data);
    if (!window)
        return false;
    return window->lineEventHandler(qobject_cast<QWidget*>(widget), eventType, key, x, y);
}

void showMeasuringLine(threeDrawClass_c* view, const Vector3d& from, const Vector3d& to)
{
    if (SceneViewHooks* answers = sceneViewHooks(view))
        answers->drawMeasuringLine(from, to);
}

void showPointMarker(threeDrawClass_c* view, const Vector3d& point)
{
    if (SceneViewHooks* answers = sceneViewHooks(view))
        answers->drawPointMarker(point);
}

// Watches a window's drawing area during the mode, with mouse tracking.
void watchDrawingArea(scroll_c* window)
{
    // Accepts null because lineEvent passes its child, parent and full-scale windows unchecked. It
    // does nothing until the capture exists, so the capture has to be created before the first
    // call.
    MeasuringLineEventWidget* capture = measuringMode().capture;
    if (!window || !window->getDrawingArea() || !capture)
        return;
    capture->addWidget(window->getDrawingArea());
    window->getDrawingArea()->setMouseTracking(true);
}

std::string positionText(const Vector3d& p)
{
    return formatMessage("[%.3f, %.3f, %.3f]", p.x, p.y, p.z);
}

// The shortest distance between two lines (point and direction each).
double distanceBetweenAxes(const Vector3d& p1, const Vector3d& d1, const Vector3d& p2, const Vector3d& d2)
{
    const Vector3d across = cross(d1, d2);
    // This is the sine of the angle multiplied by both direction lengths, since the directions
    // need not be unit vectors. The same factor is in the dot product at the end and cancels
    // there.
    const double sine = length(across);
    const Vector3d between = p2 - p1;
    // Parallel axes have no usable common perpendicular, and dividing by a value near zero would
    // blow up, so the distance of p2 from the first line is taken instead. With p1 at the origin,
    // d1 = (2,0,0) and p2 = (5,0,3), the cross product has length 6, and 6 / 2 gives 3. A zero d1
    // leaves just the distance between the two points.
    if (sine < 1e-9 * std::max(1.0, length(d1) * length(d2))) {
        const double l = length(d1);
        return l > 0.0 ? length(cross(between, d1)) / l : length(between);
    }
    // Projects the vector between the two points onto the common perpendicular. For p1 at the
    // origin, d1 = (1,0,0), p2 = (0,0,3) and d2 = (0,2,0), across is (0,0,2), so the result is 6 /
    // 2 = 3.
    return std::fabs(dot(between, across)) / sine;
}

// What the picks measured, once the mode's pick count is reached; the text
// of a single pick before that.
std::string measurementReport(const std::vector<TwoDMeasurement>& picks, int count)
{
    // Needs at least one pick; measureAt appends the new one before it asks for the report. The
    // kind of the last pick decides between the point and the pipe wording.
    const TwoDMeasurement& last = picks.back();
    const int n = static_cast<int>(picks.size());
    if (!last.isPipe) {
        if (n < count)
            return "Point " + std::to_string(n) + ": " + positionText(last.point);
        if (count < 2)
            return "Point: " + positionText(last.point);
        // The last two picks are compared. Here n has reached count and count is at least 2, so
        // the second-last element exists.
        const TwoDMeasurement& first = picks[picks.size() - 2];
        return "Distance: " + formatLengthString(length(last.point - first.point), true);
    }
    const std::string diameter = formatLengthString(2.0 * last.radius, true);
    if (n < count)
        return "Pipe " + std::to_string(n) + " diameter: " + diameter;
    if (count < 2)
        return "Pipe diameter: " + diameter;
    const TwoDMeasurement& first = picks[picks.size() - 2];
    // The gap runs from surface to surface: axes 0.5 apart with radii 0.1 and 0.15 leave 0.25. It
    // is negative when the pipes, taken as endlessly long, would overlap.
    const double gap = distanceBetweenAxes(first.point, first.axis, last.point, last.axis) - first.radius - last.radius;
    return "Pipe " + std::to_string(n) + " diameter: " + diameter + "\nGap between pipes: " + formatLengthString(gap, true);
}

} // namespace

// ---- the mode ----

int twoDrawClass_c::lineEvent(MeasureRoutine routine, int pickCount)
{
    if (!routine)
        return 0;
    MeasuringMode& running = measuringMode();
    if (running.window) {
        // A mode started while one runs (its command reached other than by
        // a button, which ends the running mode first) would leave the
        // running one behind it with nothing to end it: both end.
        if (running.capture)
            running.capture->sendEscape();
        showStatusMessage("The measurement that was waiting has ended: choose the command again.");
        return 0;
    }
    running.routine = routine;
    running.pickCount = pickCount;
    running.picks.clear();
    // The state may still hold the end of an earlier mode, as Escape leaves it at PickListEnded
    // with finished set. Without this restart the handler would ignore moves and clicks and report
    // the end at the first event.
    PickList* state = measurementStateOf(this);
    state->mode = PickListStart;
    state->reset();
    state->finished = false;
    if (!running.capture && drawingArea) {
        running.capture = new MeasuringLineEventWidget(qApp, drawingArea, "lineEvent", lineEventCallback, this);
        watchDrawingArea(childWindow);
        watchDrawingArea(scrollParent);
        watchDrawingArea(fullScaleWindow);
        // The list keeps its entries after a mode has ended, because the repaint after the loop
        // still needs them. It is therefore emptied here, before the windows of the current world
        // are collected.
        linkedWindows.clear();
        SceneViewHooks* scene = sceneViewHooks(threeDraw);
        RotVkNode* world = scene && threeDraw ? scene->getBaseNode() : nullptr;
        if (world) {
            // Walks the viewpoints of the 3D view's world and takes each scan node among their
            // children that has an open 2D window. The running window is skipped, since its own
            // drawing area was given to the capture when that was created.
            for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All)) {
                for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
                    auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
                    twoDrawClass_c* other = node ? twoDWindowOf(node->getTwoDImage()) : nullptr;
                    if (!other || other == this)
                        continue;
                    watchDrawingArea(other);
                    linkedWindows.push_back(other);
                    if (other->childWindow && other->childWindow != childWindow)
                        watchDrawingArea(other->childWindow);
                }
            }
        }
    }
    if (drawingArea) {
        drawingArea->setMouseTracking(true);
        setViewportCursor(cursorTable[1]);
    }
    showMeasuringLine(threeDraw, Vector3d(), Vector3d());
    showPointMarker(threeDraw, Vector3d());
    // The loop ends when a handler answers the end, or when this window goes.
    const QPointer<twoDrawClass_c> alive(this);
    // Null at this point, because a running mode was turned away above. Putting it back after the
    // loop marks the mode as ended, so that a later lineEvent is accepted again.
    const QPointer<twoDrawClass_c> outer = running.window;
    running.window = this;
    NestedLoop::enterLoop();
    running.window = outer;
    // The capture may already be gone, either through endMeasuringOnClose or together with the
    // drawing area. The QPointer is then null and the delete does nothing.
    delete running.capture.data();
    running.capture = nullptr;
    running.routine = nullptr;
    running.pickCount = 0;
    running.picks.clear();
    // The window can be destroyed while the loop runs. From here on members are used, so this test
    // has to come before any of them is touched; the shared mode above was cleared without needing
    // the window.
    if (!alive)
        return 1;
    setViewportCursor(openHandCursor);
    if (scrollParent && scrollParent->getDrawingArea())
        scrollParent->getDrawingArea()->repaint();
    for (twoDrawClass_c* other : linkedWindows)
        if (other && other->getDrawingArea())
            other->getDrawingArea()->repaint();
    if (drawingArea)
        drawingArea->repaint();
    return 1;
}

void twoDrawClass_c::endMeasuringOnClose()
{
    MeasuringMode& running = measuringMode();
    if (running.window != this)
        return;
    // The capture calls this window: it goes first, then the loop ends.
    delete running.capture.data();
    running.capture = nullptr;
    running.window = nullptr;
    NestedLoop::exitLoop();
}

// Mouse events are handled by the window whose drawing area they came from. The running window
// receives everything from the capture, finds the owner among its zoom windows and the linked
// windows, and passes the event on; the owner sees its own drawing area and handles it directly.
// Key events stay with the running window whatever widget they came from. Without a scanner scan
// the answer is true, which ends the mode.
bool twoDrawClass_c::lineEventHandler(QWidget* widget, int eventType, int key, int x, int y)
{
    if (!qjcScan)
        return true;
    const bool keyEvent = eventType == PickEventKeyPress || eventType == PickEventKeyRelease;
    if (widget != drawingArea && !keyEvent) {
        std::vector<scroll_c*> candidates = {childWindow, scrollParent, fullScaleWindow};
        for (twoDrawClass_c* other : linkedWindows)
            if (other)
                candidates.push_back(other);
        twoDrawClass_c* owner = nullptr;
        // A candidate counts only if it is also a twoDrawClass_c, since the handler belongs to
        // that class and not to the canvas base. An event from a widget with no such owner is
        // dropped with false, so the mode goes on.
        for (scroll_c* candidate : candidates)
            if (candidate && candidate->getDrawingArea() == widget) {
                owner = dynamic_cast<twoDrawClass_c*>(candidate);
                if (owner)
                    break;
            }
        if (!owner) {
            std::cout << "throwing away event " << eventType << " for " << static_cast<void*>(widget) << std::endl;
            return false;
        }
        return owner->lineEventHandler(widget, eventType, key, x, y);
    }
    PickList* state = measurementStateOf(this);
    // Set before the event is dispatched: a mouse move then replaces pickValid with the real
    // validity of the pixel under the cursor. For a press, key carries the mouse button, which is
    // why it is compared with Qt::LeftButton below.
    state->inputSeen = true;
    state->pickValid = 1;
    if (state->mode == PickListStart) {
        if (eventType == PickEventMove)
            pickAt(x, y, false);
        else if (eventType == PickEventKeyPress)
            lineEventKey(key);
        else if (eventType == PickEventKeyRelease)
            lineEventRelease();
        else if (eventType == PickEventPress && key == Qt::LeftButton)
            measureAt(x, y);
    } else if (state->mode == PickListPicking && eventType == PickEventKeyRelease) {
        lineEventRelease();
    }
    // Becomes true through Escape, where lineEventKey sets finished; a completed measurement does
    // not set it, so the user can go on measuring until Escape or until the window closes.
    return measurementStateOf(this)->finished;
}

void twoDrawClass_c::measureAt(int x, int y)
{
    MeasuringMode& running = measuringMode();
    if (!running.routine)
        return;
    // Turns the drawing-area position into the scan's column and row, which is what the routine
    // expects. The routine gets this window and not the one running the mode, so world points come
    // from the scan that was clicked.
    const Vector3i pixel = get3Dpixel(x, y, nullptr);
    const TwoDMeasurement measured = running.routine(this, pixel.x, pixel.y);
    // A failed pick is reported but not stored, so earlier picks stay: after a good first point
    // and a miss, the next good click still completes the distance.
    if (!measured.ok) {
        measurementText = !measured.why.empty() ? measured.why
            : measured.isPipe                   ? "No pipe could be fitted at this pixel."
                                                : "Nothing to measure at this pixel.";
        showStatusMessageColour(measurementText.c_str(), "red");
        return;
    }
    running.picks.push_back(measured);
    measurementText = measurementReport(running.picks, running.pickCount);
    // An invalid pixel still counts as a pick if the routine gave a result; the red text only
    // tells the user that the pixel itself is invalid.
    if (measured.validPixel)
        showStatusMessage(measurementText.c_str());
    else
        showStatusMessageColour(measurementText.c_str(), "red");
    // With a pick count of 2, the first click reports "Point 1", the second the distance, and the
    // third starts again at "Point 1". A count of 0 or less behaves like 1.
    if (static_cast<int>(running.picks.size()) >= std::max(1, running.pickCount))
        running.picks.clear();
}

// Shows the world point under a position as a line from the scanner and a marker in the 3D view.
// With reportOnly it reads just the one pixel and leaves the measurement state alone. Otherwise it
// records this window and the pixel in the state, where Ctrl and its release look them up, and
// shows a mean over the neighbourhood.
const char* twoDrawClass_c::pickAt(int x, int y, bool reportOnly)
{
    PickList* state = measurementStateOf(this);
    if (!reportOnly) {
        state->inputSeen = true;
        state->pickWindow.setTwoDWindow(this);
    }
    const Vector3i pixel = get3Dpixel(x, y, nullptr);
    bool valid = false;
    Vector3d point;
    if (reportOnly) {
        // World points are addressed by a row-major index: in a scan 2000 pixels wide, column 10
        // of row 3 is index 6010.
        point = Vector3d(getWorldPoint(pixel.x + srcWidth * pixel.y, &valid));
    } else {
        state->pickColumn = pixel.x;
        state->pickRow = pixel.y;
        Vector3d sum;
        int n = 0;
        // Averages the 5 x 5 pixels about the cursor, leaving out those beyond the image: 25 in
        // the interior, 9 at a corner. Whether the pick is valid is judged by the centre pixel
        // alone.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int c = pixel.x + dx;
                const int r = pixel.y + dy;
                if (c < 0 || r < 0 || c >= srcWidth || r >= srcHeight)
                    continue;
                sum += Vector3d(getWorldPoint(c + srcWidth * r, nullptr));
                ++n;
            }
        point = n > 0 ? sum / static_cast<double>(n) : Vector3d(getWorldPoint(pixel.x + srcWidth * pixel.y, nullptr));
        valid = scanObject && scanObject->isPixelValid(pixel.y, pixel.x);
        state->pickValid = valid ? 1 : 0;
    }
    const bool usePose = true;
    const Vector3d scanner(getScannerWorldPosition(&usePose));
    // While tracking, the line follows the cursor over invalid pixels as well; a reportOnly call
    // draws it only for a valid point. The marker below is moved in both cases.
    if (!reportOnly || valid)
        showMeasuringLine(threeDraw, scanner, point);
    if (threeDraw)
        showPointMarker(threeDraw, point);
    return nullptr;
}

const char* twoDrawClass_c::lineEventKey(int key)
{
    PickList* state = measurementStateOf(this);
    if (key == escapeKeyCode) {
        showMeasuringLine(threeDraw, Vector3d(), Vector3d());
        showPointMarker(threeDraw, Vector3d());
        if (fullScaleWindow) {
            // The member is cleared before the delete, so nothing that runs during the magnifier's
            // destruction can reach it through this window.
            scroll_c* magnifier = fullScaleWindow;
            fullScaleWindow = nullptr;
            delete magnifier;
        }
        state->reset();
        // Written after reset so that the end state stands. finished is what lineEventHandler
        // returns, and so what stops the loop.
        state->mode = PickListEnded;
        state->finished = true;
    } else if (key == controlKeyCode) {
        // Keys arrive at the window running the mode, while the cursor may be over another one.
        // pickWindow names the window of the last tracked move, so the magnifier opens there,
        // about that window's own pick.
        if (twoDrawClass_c* other = state->pickWindow.twoDWindow(); other && other != this) {
            other->lineEventKey(key);
            return nullptr;
        }
        if (scale == 1.0)
            return nullptr;
        enableModalMouseClicks();
        // The magnifier follows the displayed pixel of the last pick.
        const Vector3i at = get2Dpixel(state->pickColumn, state->pickRow, nullptr);
        openMagnifierAt(at.x, at.y);
        if (fullScaleWindow && fullScaleWindow->getDrawingArea())
            watchDrawingArea(fullScaleWindow);
        QApplication::processEvents();
        disableModalMouseClicks();
    }
    return nullptr;
}

// Closes the magnifier when Ctrl is let go. The release arrives at the running window, so the
// window that was last picked in is looked up through the state first, in the same way as for the
// key press.
const char* twoDrawClass_c::lineEventRelease()
{
    twoDrawClass_c* window = this;
    PickList* state = measurementStateOf(window);
    state->inputSeen = true;
    // A pick window is a live window of the mode: each clears itself from
    // the state when it closes its magnifier below.
    for (int guard = 0; guard < 64; ++guard) {
        twoDrawClass_c* other = state->pickWindow.twoDWindow();
        if (!other || other == window)
            break;
        window = other;
        state = measurementStateOf(window);
        state->inputSeen = true;
    }
    if (window->fullScaleWindow) {
        scroll_c* magnifier = window->fullScaleWindow;
        state->markColumn = -1;
        state->markRow = -1;
        // The state must not go on naming a window that is deleted a few lines below.
        if (state->pickWindow.widget() == magnifier)
            state->pickWindow = nullptr;
        window->fullScaleWindow = nullptr;
        window->magnifierOpen = false;
        delete magnifier;
    }
    state->lockPlanPosition = false;
    state->lockHeight = false;
    return nullptr;
}

void twoDrawClass_c::showPixelInThreeD(int x, int y)
{
    if (const char* text = pickAt(x, y, true))
        showStatusMessage(text);
}

void twoDrawClass_c::pickCloudInThreeD()
{
    if (activeTwoD != this || !threeDraw)
        return;
    cloudPickMode = true;
    setViewportCursor(cursorTable[0]);
    std::cout << "threeDrawClass_c::pickCloud : THIS FUNCTION COMMENTED OUT !!" << std::endl;
    setViewportCursor(openHandCursor);
    cloudPickMode = false;
}

bool twoDrawClass_c::pickLine(int rect[4])
{
    if (!drawingArea)
        return false;
    QPoint start;
    QPoint end;
    {
        // Both objects live only for this block: the line widget goes first, then the modal
        // object, before the cursor is changed back. The end points are copied out beforehand
        // because the line widget holds them.
        ModalEventObject modal(qApp, drawingArea, "pickLine");
        LineEventWidget line(drawingArea, "pickLine");
        setViewportCursor(cursorTable[1]);
        NestedLoop::enterLoop();
        start = line.startPoint();
        end = line.endPoint();
    }
    setViewportCursor(openHandCursor);
    // The ends are converted only now, from drawing-area positions to scan pixels, so rect does
    // not depend on the zoom in use.
    const Vector3i a = get3Dpixel(start.x(), start.y(), nullptr);
    const Vector3i b = get3Dpixel(end.x(), end.y(), nullptr);
    rect[0] = a.x;
    rect[1] = a.y;
    rect[2] = b.x;
    rect[3] = b.y;
    return true;
}

// ---- zoom choices ----

std::vector<std::string> twoDrawClass_c::zoomChoices()
{
    std::vector<std::string> choices;
    const char* const whole[] = {"1", "2", "4", "8", "16", "32"};
    if (isChild()) {
        double f = 1.0;
        // Finds how far a zoom window may be enlarged while the picture stays within 4,000,000
        // pixels. For a 500 x 400 region, f = 4 gives 3.2 million and f = 8 gives 12.8 million, so
        // the loop stops at 8.
        while (static_cast<long long>(regionWidth * f) * static_cast<long long>(regionHeight * f) <= 4000000LL)
            f *= 2.0;
        // Halving before the first use drops the factor that broke the limit. From f = 8 the texts
        // are "0.25" and "0.5", followed by the whole numbers; a region that stops at 2 or less
        // gets no fractions.
        while (f > 2.0) {
            f /= 2.0;
            std::ostringstream text;
            text << 1.0 / f;
            choices.push_back(text.str());
        }
    } else if (!xyzimScan && !qjcScan) {
        return choices;
    }
    choices.insert(choices.end(), std::begin(whole), std::end(whole));
    return choices;
}

void twoDrawClass_c::fillZoom()
{
    if (!frame)
        return;
    // The callback captures nothing and gets the window back through the data pointer, so the
    // frame must not call it once this window is gone.
    frame->setChoices(
        zoomChoices(),
        [](void* data, std::string choice) { static_cast<twoDrawClass_c*>(data)->zoomToChoice(choice); }, this,
        "Zoom image");
}

void twoDrawClass_c::zoomToChoice(const std::string& choice)
{
    const double value = std::atof(choice.c_str());
    // atof also gives 0 for text that is no number, so such a choice is ignored, and the division
    // below cannot be by zero.
    if (value == 0.0)
        return;
    // A choice counts scan pixels per screen pixel, the inverse of scale, and the resize functions
    // take a factor relative to the present scale. Choosing "4" at scale 0.5 gives 0.25 / 0.5 =
    // 0.5, which halves the picture.
    const double factor = (1.0 / value) / scale;
    if (valueFunction)
        resizeImage2(factor);
    else
        resizeImage(factor);
    if (drawingArea)
        drawingArea->repaint();
}

// ---- measuring routines ----

Vector3d twoDrawClass_c::scanPointToWorld(const Vector3d& p)
{
    // Three cases: a window marked notSingleScanView with a scene-tree node maps through that
    // node, another window with a scanner scan uses the scan's own matrix, and without a scanner
    // scan the point is returned unchanged.
    if (notSingleScanView && imageNode) {
        Vector3d world;
        imageNode->pointToLevel(world, p.x, p.y, p.z, 0, false);
        return world;
    }
    if (!qjcScan)
        return p;
    double m[16];
    qjcScan->getScanToWorld(m);
    // The matrix is stored row by row with the translation in elements 3, 7 and 11; the fourth row
    // is not used.
    return Vector3d(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

bool twoDrawClass_c::fitPlaneAtPixel(int column, int row, double* distance, Vector3d* normal)
{
    if (!qjcScan || !qjcScan->hasIntensity() || imageType != 0)
        return false;
    ScannerScan& scan = *qjcScan;
    // Clamps the window to the image. The loops below leave out c1 and r1, so an interior pixel
    // gets 6 x 6 pixels, from three before it to two after it. At column 1 the range is 0 to 4,
    // which leaves four columns. It collapses when the pixel lies far enough outside, such as
    // column -3, where both ends become 0.
    const int c0 = std::max(0, std::min(column - 3, scan.getWidth() - 1));
    const int c1 = std::max(0, std::min(column + 3, scan.getWidth() - 1));
    const int r0 = std::max(0, std::min(row - 3, scan.getHeight() - 1));
    const int r1 = std::max(0, std::min(row + 3, scan.getHeight() - 1));
    if (c1 <= c0 || r1 <= r0) {
        twoDrawMessage("Problem locating plane !\n(Probably too near edge of image.)", MessageInformation);
        return false;
    }
    // The mixed-pixel mask is computed just for this fit. Whether the scan already had one, and
    // whether it was shown, is noted first so that this can be restored once the points have been
    // gathered.
    ImageMask* before = scan.findImageMask(MixedPixelMask);
    const bool existed = before != nullptr;
    const bool wasShown = existed && before->isShown();
    ImageMask* mask = scan.computeMixedPixelMask(5.0f, 2, c0, r0, c1, r1, false, false);
    std::vector<double> points;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            if (!scan.isPixelValid(r, c))
                continue;
            Vector3d p;
            if (scan.getPoint(c, r, p)) {
                points.push_back(p.x);
                points.push_back(p.y);
                points.push_back(p.z);
            }
        }
    if (existed) {
        if (mask && mask->isShown() != wasShown)
            mask->setShown(wasShown);
    } else if (mask) {
        // The scan had no such mask before, so the temporary one is removed and the scan's masks
        // are synchronised. This has to wait until the points have been collected.
        delete mask;
        scan.syncMasks();
    }
    const ModelFit settings;
    // The points are passed as a flat run of x, y, z values, hence the division by 3. The vector
    // has to outlive the fit, which is given a bare pointer to it.
    ModelFit fit(points.data(), static_cast<int>(points.size() / 3), &settings, 1);
    PlaneCore* plane = fitPlane(fit, true);
    if (!plane) {
        if (fit.status == ModelFitNoMemory)
            twoDrawMessage("Sorry, we don't have enough memory to realize this operation", MessageError);
        return false;
    }
    // The point of the plane nearest the scan's origin. Mapping a point and the normal separately,
    // and then taking their dot product, gives the distance in world coordinates.
    const Vector3d foot = plane->normal * plane->distance;
    const Vector3d worldFoot = scanPointToWorld(foot);
    // Subtracting the mapped origin removes the translation, which must not act on a direction.
    // For the plane z = 5 and a shift of 2 along z, the foot becomes (0,0,7), the normal (0,0,3) -
    // (0,0,2) = (0,0,1), and the distance 7.
    Vector3d worldNormal = scanPointToWorld(plane->normal) - scanPointToWorld(Vector3d());
    delete plane;
    normalise(worldNormal);
    if (normal)
        *normal = worldNormal;
    if (distance)
        *distance = dot(worldFoot, worldNormal);
    return true;
}

Vector3d pointAtPick(twoDrawClass_c* window, int column, int row)
{
    const int width = window->getWidth();
    const int height = window->getHeight();
    double distance = 0.0;
    Vector3d normal;
    if (window->fitPlaneAtPixel(column, row, &distance, &normal)) {
        const Vector3d p(window->getWorldPoint(column + width * row, nullptr));
        // Moves the point along the normal onto the plane: with the plane z = 7, (1, 2, 7.1)
        // becomes (1, 2, 7). This damps the noise of the single pixel in depth and keeps its place
        // on the surface.
        return p - normal * (dot(p, normal) - distance);
    }
    // Reached whenever no plane could be fitted, which includes a window showing the range layer.
    // The mean of the neighbours inside the image then stands in for the plane.
    Vector3d sum;
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int c = column + dx;
            const int r = row + dy;
            if (c < 0 || r < 0 || c >= width || r >= height)
                continue;
            sum += Vector3d(window->getWorldPoint(c + width * r, nullptr));
            ++n;
        }
    if (n == 0)
        return Vector3d(window->getWorldPoint(column + width * row, nullptr));
    return sum / static_cast<double>(n);
}

TwoDMeasurement measurePointAtPick(twoDrawClass_c* window, int column, int row)
{
    TwoDMeasurement out;
    if (!window || !window->getScanObject())
        return out;
    // An invalid pixel does not make the measurement fail, as the point comes from the plane or
    // the neighbourhood; measureAt only reports it in red.
    out.validPixel = window->getScanObject()->isPixelValid(row, column);
    out.point = pointAtPick(window, column, row);
    out.ok = true;
    return out;
}

TwoDMeasurement measurePipeAtPick(twoDrawClass_c* window, int column, int row)
{
    TwoDMeasurement out;
    // Set before the first return, so that measureAt words even an unexplained failure as one
    // about a pipe.
    out.isPipe = true;
    ScannerScan* scan = window ? window->getQjcScan() : nullptr;
    if (!scan)
        return out;
    out.validPixel = scan->isPixelValid(row, column);
    // The pipe the bubble windows measure at the same pick, judged alike.
    const PipeAtPixel found = findPipeAtPixel(*scan, column, row);
    if (!found.found()) {
        out.why = "No pipe was measured at this pixel: " + pipeAtPixelRefusal(found);
        return out;
    }
    // Both ends of the axis are mapped and the direction is taken from the mapped points, so the
    // translation drops out. The radius is passed on as found, which relies on the mapping not
    // changing lengths.
    const Vector3d a = window->scanPointToWorld(found.axisStart);
    const Vector3d b = window->scanPointToWorld(found.axisEnd);
    out.point = a;
    out.axis = b - a;
    out.radius = found.radius;
    // An axis of zero length has no direction to compare with another pipe, so it counts as not
    // measured.
    out.ok = length(out.axis) > 0.0;
    // The first pipe of the measurement has been measured.
    if (out.ok)
        firstPipePending2D = firstPipePendingBubble = false;
    return out;
}
