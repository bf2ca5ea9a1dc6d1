// The frame of the 3D view: the scene tree with its overlays (the marker
// box, the axes glyph, the view centre, the measured points with their
// labels), the measuring line and point marker kept over the frame, the
// redraws every operation uses, and the function-key toggles.
#include "view3d/ThreeDrawClass.h"

#include "view3d/OglClassP.h"
#include "view3d/ScanNodeWalk.h"
#include "view3d/ViewState.h"

#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "services/BackingFrame.h"
#include "services/LengthUnits.h"

#include <GL/gl.h>

#include <string>

// ---- the frame ----

void threeDrawClass_c::draw(int mode)
{
    // A new frame is a pass with a non-zero mode that neither picks nor draws to the front buffer.
    // Other passes leave the frame counter, the text labels, the pending lighting refresh and the
    // frame's icon as they are.
    const bool newFrame = mode != 0 && !frontBufferPass && !picking;
    if (newFrame) {
        ++frameNumber;
        textLabels.clear();
        // The request moves from pending to current, so it holds for this one call, which clears
        // it at its end. A request made meanwhile waits for the next new frame.
        if (lightingRefreshPending) {
            lightingRefresh = true;
            lightingRefreshPending = false;
        }
    }
    // OpenGL rejects a point size of zero or less, so such a value is drawn as 1.
    glPointSize(GLfloat(pointSize > 0 ? pointSize : 1));

    if (frame && newFrame) {
        // A factor of 4 shows as "4", and subsampling switched off as "0". The frame is told when
        // this text changes, not at each redraw.
        const std::string icon = subsampleEnabled ? std::to_string(subsampleFactor) : std::string("0");
        if (icon != topIcon) {
            topIcon = icon;
            frame->setTopIcon(icon);
        }
    }

    glDisable(GL_LIGHTING);
    drawClashVolume();
    for (int list : displayLists)
        oglCallList(list);
    if (axesMarkerShown)
        drawVolumeBox(markerBoxLower, markerBoxUpper);

    // Mode 2 leaves out the view centre and the measured points. Picking keeps just the polyline,
    // and a front buffer pass leaves out the labels, as it has not cleared textLabels above.
    if (mode != 2) {
        if (!picking) {
            drawAxisCross(viewCentre, 1, 1, 1);
            drawLine(viewCentre, Vector3d(0, 0, 0));
            if (!frontBufferPass)
                drawPolylineLabels(measuredPoints);
        }
        drawPolyline(measuredPoints);
    }
    if (mode != 0 && axesMarkerShown)
        drawAxesGlyph(false);

    glMatrixMode(GL_MODELVIEW);
    if (baseNode)
        baseNode->drawNode(0);
    if (mode != 0 && cadObjectsDrawer)
        cadObjectsDrawer();

    glEnable(GL_LIGHTING);
    glFlush();
    lightingRefresh = false;
}

void threeDrawClass_c::redraw()
{
    redrawHookedPlan();
    OglClass::redraw();
}

bool threeDrawClass_c::compileModelLists(const std::function<bool(long long compiled, long long total)>& progress)
{
    if (!baseNode)
        return true;
    if (!makeCurrent())
        return true; // no context yet: the frames compile them as they draw
    // The callback holds progress by reference, so it may be called only while this function runs.
    // An empty progress counts as leave to go on.
    return baseNode->compileObjectLists([this, &progress](long long compiled, long long total) {
        // The progress lets events through, and another view may take the
        // context: this view's is made current again for the next batch.
        const bool goOn = !progress || progress(compiled, total);
        makeCurrent();
        return goOn;
    });
}

void threeDrawClass_c::frameOverlaysDropped()
{
    distanceLine.reset();
    pointMarker.reset();
    overlayLabels.clear();
}

void threeDrawClass_c::repaintBubbleWindows()
{
    visitScanNodes(baseNode, [](RotVkNode*, ImageNode* node) {
        node->repaintBubbleViewers();
        return false;
    });
}

void threeDrawClass_c::refreshAfterOperation()
{
    redraw();
    repaintBubbleWindows();
}

void threeDrawClass_c::drawPickedObjects(int) { drawPolylineLabels(measuredPoints); }

void threeDrawClass_c::drawPolylineLabels(const List<PointItem>& points)
{
    // A list of n points gives n position labels and n - 1 lengths, each halfway along its
    // segment. From (0, 0, 0) to (3, 4, 0) the length 5 stands at (1.5, 2, 0).
    const ListNode<PointItem>* previous = nullptr;
    for (const ListNode<PointItem>* n = points.head; n; n = n->next) {
        const Vector3d& p = n->item->point;
        drawText3D(p.x, p.y, p.z, withLengthUnit("[" + formatPosition(p, "", 1) + "]"));
        if (previous) {
            const Vector3d& q = previous->item->point;
            const Vector3d middle = 0.5 * (q + p);
            drawText3D(middle.x, middle.y, middle.z, formatLengthString(length(q - p), true));
        }
        previous = n;
    }
}

void threeDrawClass_c::setMarkerBox(const Vector3f& lower, const Vector3f& upper)
{
    markerBoxLower = lower;
    markerBoxUpper = upper;
}

// ---- overlays over the frame ----

void threeDrawClass_c::drawDistanceLine(const Vector3d& a, const Vector3d& b)
{
    // The new line takes the place of the last one; an all-zero line only
    // takes the last one away.
    if (a.x == 0 && a.y == 0 && a.z == 0 && b.x == 0 && b.y == 0 && b.z == 0)
        distanceLine.reset();
    else
        distanceLine = std::make_pair(a, b);
    if (widget)
        widget->update();
}

void threeDrawClass_c::drawPointMarker(const Vector3d& p)
{
    // The flag is reset when a marker first appears, not when one already shown moves.
    if (!pointMarker)
        lineDrawn = false;
    pointMarker = p;
    if (widget)
        widget->update();
}

void threeDrawClass_c::drawViewOverlays()
{
    if (!distanceLine && !pointMarker)
        return;
    // These groups cover the switches, the colour and the logic operation changed below. The
    // matrix mode is not among them, and glPopMatrix relies on GL_MODELVIEW still being current
    // after loadViewMatrices.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    loadViewMatrices();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_COLOR_LOGIC_OP);
    // XOR keeps the lines visible on dark and light ground: the marker's cyan (0, 1, 1) stays cyan
    // over black and turns red (1, 0, 0) over white.
    glLogicOp(GL_XOR);
    glBegin(GL_LINES);
    if (distanceLine) {
        glColor3d(0.9, 0.7, 0.3);
        glVertex3d(distanceLine->first.x, distanceLine->first.y, distanceLine->first.z);
        glVertex3d(distanceLine->second.x, distanceLine->second.y, distanceLine->second.z);
    }
    if (pointMarker) {
        // Segments of 0.2 through the position along x, y and z.
        glColor3d(0, 1, 1);
        for (const Vector3d& half : { Vector3d(0.1, 0, 0), Vector3d(0, 0.1, 0), Vector3d(0, 0, 0.1) }) {
            const Vector3d a = *pointMarker - half;
            const Vector3d b = *pointMarker + half;
            glVertex3d(a.x, a.y, a.z);
            glVertex3d(b.x, b.y, b.z);
        }
    }
    glEnd();
    glDisable(GL_COLOR_LOGIC_OP);
    glPopMatrix();
    glPopAttrib();
}

// ---- keys and toggles ----

void threeDrawClass_c::escapePressed() { measuredPoints.deleteAll(true); }

int threeDrawClass_c::toggleSubsampleVariant()
{
    // Choosing a variant also switches subsampling on. From the off state, where toggleSubsampling
    // has left the variant at 0, the first call gives variant 1.
    if (!subsampleEnabled)
        subsampleEnabled = 1;
    subsampleVariant = subsampleVariant ? 0 : 1;
    return subsampleVariant;
}

void threeDrawClass_c::toggleSubsampling()
{
    const bool wasOn = subsampleEnabled != 0;
    subsampleEnabled = wasOn ? 0 : 1;
    if (wasOn)
        subsampleVariant = 0;
}

void threeDrawClass_c::toggleDisplay1() { displayToggle1 = displayToggle1 ? 0 : 1; }

void threeDrawClass_c::toggleDisplay2() { displayToggle2 = displayToggle2 ? 0 : 1; }

// The value is stored as given, while toggleDisplay1 stores 0 or 1. Any non-zero value counts as
// on, so toggling a stored 2 gives 0.
void threeDrawClass_c::setDisplayToggle1(int on) { displayToggle1 = on; }

void threeDrawClass_c::moveOriginBy(const Vector3d& offset)
{
    if (!baseNode)
        return;
    const Vector3d r = baseNode->getRotation();
    // The tree moves against the offset, so the origin lands where the offset pointed: a
    // translation of (5, 0, 0) and an offset of (2, 0, 0) give (3, 0, 0). The rotation is kept,
    // and the matrices are rebuilt before the redraw that uses them.
    const Vector3d t = baseNode->getTranslation() - offset;
    baseNode->setRT(r.x, r.y, r.z, t.x, t.y, t.z);
    baseNode->rebuildMatrices();
    redraw();
}
