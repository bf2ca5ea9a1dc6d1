// The pipe under a pick of a bubble window: a region of scan pixels grown
// about the pick within a window of 0.5, 1.0 or 2.0 m, a cylinder fitted to
// their points, the axis cut to a segment centred on the pick and entered
// into the model, the diameter and ends logged; for a second pipe the
// distance between the centre lines and the gap, or "CLASHING".

#include "bubble/BubbleViewer.h"

#include "fitting/FitDrivers.h"
#include "fitting/GrowingWindow.h"
#include "fitting/CylinderCore.h"
#include "fitting/ModelFit.h"
#include "math/Strings.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// The remembered first pipe of a two-pipe measurement.
struct FirstPipe {
    Vector3d origin;
    Vector3d start;
    Vector3d end;
    double offset = 0.0;
    double radius = 0.0;
};
FirstPipe firstPipe;

// The busy cursor for the whole measurement, whichever way it ends.
struct PipeMeasureBusyCursor {
    PipeMeasureBusyCursor() { setBusyCursor(); }
    ~PipeMeasureBusyCursor() { QApplication::restoreOverrideCursor(); }
};

Vector3d* noPipe(Vector3d& result)
{
    result = Vector3d();
    showStatusMessage("no pipe found at the pick");
    return &result;
}

struct PixelWindow {
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    bool holds(int c, int r) const { return c >= firstColumn && c < endColumn && r >= firstRow && r < endRow; }
};

PixelWindow windowAround(int c, int r, int w, int H, double h, double r0, double rowStep, double columnWidth)
{
    int rh = static_cast<int>(std::atan(h / (2.0 * r0)) / rowStep);
    const int ch = static_cast<int>(h / (2.0 * columnWidth));
    PixelWindow win;
    win.firstColumn = std::max(0, c - ch);
    win.endColumn = c + ch > w - 1 ? w : c + ch;
    if (r - rh - 5 < 0)
        rh = r - 5;
    win.firstRow = r - rh;
    win.endRow = r + rh > H - 1 ? H : r + rh;
    return win;
}

// The pixels of the window connected to the pick through valid pixels, grown
// ring by ring; false when a ring leaves the rows of the scan.
bool growRegion(ScannerScan& scan, int c, int r, const PixelWindow& win, std::vector<char>& bits)
{
    const int ww = win.endColumn - win.firstColumn;
    const int wh = win.endRow - win.firstRow;
    const int H = scan.getHeight();
    bits.assign(static_cast<size_t>(ww) * wh, 0);
    auto bit = [&](int column, int row) -> char& {
        return bits[static_cast<size_t>(row - win.firstRow) * ww + (column - win.firstColumn)];
    };
    bit(c, r) = 1;
    GrowingWindow grower(1.0f, 1.0f, 1.0f);
    grower.grow();
    grower.clearLevels();
    grower.grow();
    std::vector<std::pair<int, int>> neighbours;
    for (const auto& cell : grower.getCells()) {
        Vector3f centre;
        cell->getCentre(centre, false);
        neighbours.emplace_back(static_cast<int>(centre.x), static_cast<int>(centre.y));
    }
    while (!(grower.isTopLocked() && grower.isBottomLocked() && grower.isLeftLocked() && grower.isRightLocked())) {
        int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
        bool first = true;
        for (const auto& cell : grower.getCells()) {
            Vector3f centre;
            cell->getCentre(centre, false);
            const int dx = static_cast<int>(centre.x);
            const int dy = static_cast<int>(centre.y);
            if (first || dx < minDx)
                minDx = dx;
            if (first || dx > maxDx)
                maxDx = dx;
            if (first || dy < minDy)
                minDy = dy;
            if (first || dy > maxDy)
                maxDy = dy;
            first = false;
            const int column = c + dx;
            const int row = r + dy;
            if (row < 0 || row > H)
                return false;
            if (!win.holds(column, row) || !scan.isPixelValid(row, column))
                continue;
            for (const auto& [ox, oy] : neighbours)
                if (win.holds(column + ox, row + oy) && bit(column + ox, row + oy)) {
                    bit(column, row) = 1;
                    break;
                }
        }
        grower.clearLevels();
        grower.grow();
        if (minDy + r < win.firstRow)
            grower.setTopLocked(true);
        if (maxDy + r > win.endRow)
            grower.setBottomLocked(true);
        if (minDx + c < win.firstColumn)
            grower.setLeftLocked(true);
        if (maxDx + c > win.endColumn)
            grower.setRightLocked(true);
    }
    return true;
}

void logLine(const std::string& text) { logMeasurement(text.c_str()); }

} // namespace

PipeGap comparePipes(const Vector3d& firstStart, const Vector3d& firstEnd, double firstRadius,
                     const Vector3d& secondStart, const Vector3d& secondEnd, double secondRadius)
{
    // Relative to the first pipe's end, as the measurement remembers it.
    const Vector3d origin = firstEnd;
    const Vector3d s1 = firstStart - origin;
    Vector3d u1 = (firstEnd - origin) - s1;
    normalise(u1);
    const double offset = dot(s1, u1);
    const Vector3d s2 = secondStart - origin;
    Vector3d u2 = (secondEnd - origin) - s2;
    normalise(u2);
    // A fitted axis may point either way: taken the first pipe's way, so
    // that the plane below passes through the first pipe's start whichever
    // way the second pipe's fit came out.
    if (dot(u2, u1) < 0.0)
        u2 = u2 * -1.0;
    PipeGap out;
    const Vector3d p = s2 + u2 * (offset - dot(s2, u2));
    out.secondAxisPoint = p + origin;
    out.centres = s1 - p;
    out.centreDistance = length(out.centres);
    const double radii = firstRadius + secondRadius;
    out.gap = out.centreDistance - radii;
    Vector3d unit = out.centres;
    if (out.centreDistance > 0.0)
        normalise(unit);
    out.gapVector = out.centres - unit * radii;
    return out;
}

PipeObject* addBubblePipe(threeDrawClass_c* view, RotVkNode* node, ThreeDEntity* group, const Vector3d& start,
                          const Vector3d& end, double radius)
{
    if (!view || !node)
        return nullptr;
    auto* pipe = new PipeObject(start, end, radius, node, group);
    if (group) {
        group->getChildList().addTail(pipe);
        node->addObject(pipe);
    } else {
        view->nameEntityInNode(pipe, node, "");
    }
    if (RotVkNode* root = view->getBaseNode()) {
        ObjectConnections& connections = root->getObjectConnections();
        connections.newEntry();
        connections.addConnection(pipe, 1);
    }
    BubbleViewer::markVisibleInSphereViews(pipe);
    view->setDisplayToggle1(1);
    view->setModified(true);
    view->refreshAfterOperation();
    return pipe;
}

Vector3d* measurePipeAtPick(Vector3d& result, BubbleViewer* viewer, const Vector3i& at)
{
    result = Vector3d();
    PipeMeasureBusyCursor busy;
    ScannerScan* scan = viewer ? viewer->getScan() : nullptr;
    UkBubbleView* view = viewer ? (viewer->getActiveView() ? viewer->getActiveView() : viewer->getView()) : nullptr;
    if (!scan || !view)
        return noPipe(result);
    if (!scan->findImageMask(4))
        scan->applyMixedPixelFilter(5.0f, 2, false);
    const int w = scan->getWidth();
    const int H = scan->getHeight();
    const Vector3i pixel = view->viewToImagePixel(Vector3i(at.x, at.y, 0));
    const int c = pixel.x;
    const int r = pixel.y;
    if (r == 0 || c < 0 || c >= w - 1 || r < 0 || r >= H)
        return noPipe(result);
    const double r0 = scan->getRange(c, r);
    const double rowStep = scan->getAngularSpan() * pi / 180.0;
    const double columnWidth = r0 * std::tan((scan->getColumnAngle(c + 1) - scan->getColumnAngle(c)) * pi / 180.0);
    if (firstPipePendingBubble) {
        logLine("<qt><hr></qt>");
        logLine(measureSinglePipe ? "<qt><b><u>Measure pipe</u></b></qt>"
                                  : "<qt><b><u>Measure between two pipes</u></b></qt>");
    }
    Vector3d p0;
    scan->getPoint(c, r, p0);
    double h = 0.5;
    int retries = 0;
    std::unique_ptr<CylinderCore> cylinder;
    bool turnedTo3D = false;
    for (;;) {
        const PixelWindow win = windowAround(c, r, w, H, h, r0, std::fabs(rowStep), std::fabs(columnWidth));
        // A window that cannot hold the pick (rows near the top, or a
        // half-extent that comes to nothing at long range) finds no pipe.
        if (!win.holds(c, r) || !(r0 > 0.0))
            return noPipe(result);
        std::vector<char> bits;
        if (!growRegion(*scan, c, r, win, bits))
            return noPipe(result);
        const int ww = win.endColumn - win.firstColumn;
        std::vector<Vector3d> points;
        for (int row = win.firstRow; row < win.endRow; ++row)
            for (int column = win.firstColumn; column < win.endColumn; ++column) {
                if (!bits[static_cast<size_t>(row - win.firstRow) * ww + (column - win.firstColumn)])
                    continue;
                if (std::fabs(scan->getRange(column, row) - r0) >= h)
                    continue;
                Vector3d p;
                if (scan->getPoint(column, row, p))
                    points.push_back(p);
            }
        // The 3D view turns to the pick once; a wider window looks at the
        // same point.
        if (!turnedTo3D) {
            turnedTo3D = true;
            if (ModellerBubbleView* main = viewer->getView())
                main->flyToPoint(main->viewPixelToWorldPoint(at.x, at.y));
        }
        const size_t n = points.size();
        const size_t step = std::max<size_t>(1, n / 1000);
        std::vector<double> xyz;
        for (size_t i = 0; i < n; i += step) {
            xyz.push_back(points[i].x);
            xyz.push_back(points[i].y);
            xyz.push_back(points[i].z);
        }
        ModelFit settings;
        settings.setTolerance(r0 * 0.00028571428571428574 + 0.005);
        ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), &settings, 1);
        cylinder.reset(xyz.size() >= 3 * 6 ? fitCylinder(fit) : nullptr);
        if (!cylinder)
            return noPipe(result);
        bool retry = false;
        if (retries < 2) {
            if (2.0 * cylinder->getRadius() > h) {
                h *= 2.0;
                retry = true;
            }
            ++retries;
        }
        if (!retry)
            break;
    }
    const double rho = cylinder->getRadius();
    const Vector3d a0 = cylinder->getAxisStart();
    Vector3d u = cylinder->getAxisEnd() - a0;
    normalise(u);
    const Vector3d k = a0 + u * dot(p0 - a0, u);
    const Vector3d ps = k + u * (h / 2.0);
    const Vector3d pe = k - u * (h / 2.0);
    const Vector3d qs = viewer->scanToModel(ps);
    const Vector3d qe = viewer->scanToModel(pe);
    const bool world = !gv || gv->objectInfoInWorldCoords;
    const Vector3d start = world ? qs : ps;
    const Vector3d end = world ? qe : pe;

    threeDrawClass_c* threeDraw = viewer->getThreeDraw();
    RotVkNode* root = threeDraw ? threeDraw->getBaseNode() : nullptr;
    ThreeDEntity* group = threeDraw ? threeDraw->getStandard(2) : nullptr;
    addBubblePipe(threeDraw, root, group, qs, qe, rho);

    const std::string diameter = formatLengthString(2.0 * rho, false);
    if (firstPipePendingBubble) {
        firstPipe.radius = rho;
        logLine(formatMessage("<qt>      <i>Centre Point Start: = </i> [%s]</qt>", viewer->positionText(start, 9).c_str()));
        logLine(formatMessage("<qt>      <i>Centre Point End: = </i> [%s]</qt>", viewer->positionText(end, 9).c_str()));
        logLine(formatMessage(measureSinglePipe ? "<qt><b><i>Pipe Diameter: = </i></b>%s %s</qt>"
                                                : "<qt><b><i>First Pipe Diameter: = </i></b>%s %s</qt>",
                              diameter.c_str(), printUnits()));
        firstPipe.origin = end;
        firstPipe.start = start;
        firstPipe.end = end;
        firstPipePendingBubble = false;
        firstPipePending2D = false;
        result = start;
        return &result;
    }
    logLine(formatMessage("<qt><i>      Centre Point Start: = </i> [%s]</qt>", viewer->positionText(start, 9).c_str()));
    logLine(formatMessage("<qt><i>      Centre Point End: = </i> [%s]</qt>", viewer->positionText(end, 9).c_str()));
    logLine(formatMessage("<qt><b><i>Second Pipe Diameter: = </i></b>%s %s</qt>", diameter.c_str(), printUnits()));
    const PipeGap gap = comparePipes(firstPipe.start, firstPipe.end, firstPipe.radius, start, end, rho);
    logLine(formatMessage("<qt><b><i>Distance between Centres</i></b>: = %s%s [%s]</qt>",
                          formatLengthString(gap.centreDistance, false).c_str(), printUnits(),
                          viewer->positionText(gap.centres, 8).c_str()));
    if (gap.clashing())
        logLine(formatMessage("<qt>%s<b><i>Gap between pipes</i></b>: = <b><font color =\"red\">CLASHING</font> "
                              "</b></qt>%s",
                              "<blockquote>", "</blockquote>"));
    else
        logLine(formatMessage("<qt>%s<b><i>Gap between pipes</i></b>: = %s%s [%s]%s</qt>", "<blockquote>",
                              formatLengthString(gap.gap, false).c_str(), printUnits(),
                              viewer->positionText(gap.gapVector, 8).c_str(), "</blockquote>"));
    result = gap.secondAxisPoint;
    return &result;
}
