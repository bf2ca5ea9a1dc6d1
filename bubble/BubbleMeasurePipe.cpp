// The pipe under a pick of a bubble window (findPipeAtPixel: a region of
// scan pixels grown about the pick within a window of 0.5, 1.0 or 2.0 m, a
// cylinder fitted to their points and judged against them), the axis
// spanning the points it holds entered into the model, the diameter and
// ends logged; for a second pipe the distance between the centre lines and
// the gap, or "CLASHING". A pick that measures no pipe says why.

#include "bubble/BubbleViewer.h"

#include "fitting/PipeAtPixel.h"
#include "math/Strings.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>

#include <string>

namespace {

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

Vector3d* noPipe(Vector3d& result, const std::string& why)
{
    result = Vector3d();
    reportPipePickNotTaken(why);
    return &result;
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

void reportPipePickNotTaken(const std::string& why)
{
    const std::string text = "No pipe was measured at this pick: " + why;
    logMeasurement(text.c_str());
    // The measurement waits for another pick: the status line says so.
    const char* next = !firstPipePendingBubble ? " Click on the second pipe in the scan's window; Esc ends."
        : measureSinglePipe                     ? " Click on the pipe again in the scan's window; Esc ends."
                                                : " Click on the first pipe again in the scan's window; Esc ends.";
    showStatusMessageColour((text + next).c_str(), "red");
}

Vector3d* measurePipeAtPick(Vector3d& result, BubbleViewer* viewer, const Vector3i& at)
{
    result = Vector3d();
    PipeMeasureBusyCursor busy;
    ScannerScan* scan = viewer ? viewer->getScan() : nullptr;
    UkBubbleView* view = viewer ? (viewer->getActiveView() ? viewer->getActiveView() : viewer->getView()) : nullptr;
    if (!scan || !view)
        return noPipe(result, "the window shows no scan.");
    const Vector3i pixel = view->viewToImagePixel(Vector3i(at.x, at.y, 0));
    // The measurement's heading goes to the Log Window once, before its
    // first pick, however many picks are not taken.
    BubblePickLoopState& loop = bubblePickLoop();
    if (firstPipePendingBubble && !loop.pipeHeadingLogged) {
        logLine("<qt><hr></qt>");
        logLine(measureSinglePipe ? "<qt><b><u>Measure pipe</u></b></qt>"
                                  : "<qt><b><u>Measure between two pipes</u></b></qt>");
        loop.pipeHeadingLogged = true;
    }
    const PipeAtPixel found = findPipeAtPixel(*scan, pixel.x, pixel.y);
    // The 3D view turns to the pick once the region about it is known.
    if (found.found() || found.outcome == PipeAtPixel::Outcome::NoFit
        || found.outcome == PipeAtPixel::Outcome::NotAPipe)
        if (ModellerBubbleView* main = viewer->getView())
            main->flyToPoint(main->viewPixelToWorldPoint(at.x, at.y));
    if (!found.found())
        return noPipe(result, pipeAtPixelRefusal(found));
    // The pipe spans the points it was measured on, not the window they
    // were looked for in (which reaches past a tank's top and below the
    // floor it stands on).
    const double rho = found.radius;
    const Vector3d ps = found.axisEnd;
    const Vector3d pe = found.axisStart;
    const Vector3d qs = viewer->scanToModel(ps);
    const Vector3d qe = viewer->scanToModel(pe);
    const bool world = !gv || gv->objectInfoInWorldCoords;
    const Vector3d start = world ? qs : ps;
    const Vector3d end = world ? qe : pe;

    threeDrawClass_c* threeDraw = viewer->getThreeDraw();
    RotVkNode* root = threeDraw ? threeDraw->getBaseNode() : nullptr;
    ThreeDEntity* group = threeDraw ? threeDraw->getStandard(2) : nullptr;
    addBubblePipe(threeDraw, root, group, qs, qe, rho);

    const std::string diameter = formatLengthString(2.0 * rho, true);
    if (firstPipePendingBubble) {
        firstPipe.radius = rho;
        logLine(formatMessage("<qt>      <i>Centre Point Start: = </i> [%s]</qt>", viewer->positionText(start, 9).c_str()));
        logLine(formatMessage("<qt>      <i>Centre Point End: = </i> [%s]</qt>", viewer->positionText(end, 9).c_str()));
        logLine(formatMessage(measureSinglePipe ? "<qt><b><i>Pipe Diameter: = </i></b>%s</qt>"
                                                : "<qt><b><i>First Pipe Diameter: = </i></b>%s</qt>",
                              diameter.c_str()));
        firstPipe.origin = end;
        firstPipe.start = start;
        firstPipe.end = end;
        firstPipePendingBubble = false;
        firstPipePending2D = false;
        showStatusMessage(measureSinglePipe
                ? ("Measure a pipe: diameter " + diameter
                      + " (in the Log Window). Single Pipe Diameter has ended: choose it again to measure another pipe.")
                      .c_str()
                : ("Measure two pipes: the first pipe's diameter is " + diameter
                      + ". Click on the second pipe in the scan's window; Esc ends.")
                      .c_str());
        result = start;
        return &result;
    }
    logLine(formatMessage("<qt><i>      Centre Point Start: = </i> [%s]</qt>", viewer->positionText(start, 9).c_str()));
    logLine(formatMessage("<qt><i>      Centre Point End: = </i> [%s]</qt>", viewer->positionText(end, 9).c_str()));
    logLine(formatMessage("<qt><b><i>Second Pipe Diameter: = </i></b>%s</qt>", diameter.c_str()));
    const PipeGap gap = comparePipes(firstPipe.start, firstPipe.end, firstPipe.radius, start, end, rho);
    logLine(formatMessage("<qt><b><i>Distance between Centres</i></b>: = %s [%s]</qt>",
                          formatLengthString(gap.centreDistance, true).c_str(),
                          viewer->positionText(gap.centres, 8).c_str()));
    if (gap.clashing())
        logLine(formatMessage("<qt>%s<b><i>Gap between pipes</i></b>: = <b><font color =\"red\">CLASHING</font> "
                              "</b></qt>%s",
                              "<blockquote>", "</blockquote>"));
    else
        logLine(formatMessage("<qt>%s<b><i>Gap between pipes</i></b>: = %s [%s]%s</qt>", "<blockquote>",
                              formatLengthString(gap.gap, true).c_str(),
                              viewer->positionText(gap.gapVector, 8).c_str(), "</blockquote>"));
    showStatusMessage(("Measure two pipes: the second pipe's diameter is " + diameter
        + ", the distance between their centres " + formatLengthString(gap.centreDistance, true)
        + " (in the Log Window). Two Pipe Diameter has ended: choose it again to measure two more.")
                          .c_str());
    loop.pipeHeadingLogged = false;
    result = gap.secondAxisPoint;
    return &result;
}
