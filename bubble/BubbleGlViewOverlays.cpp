// The overlays of a bubble GL view: the polyline of picked points and the
// rubber bands (lines from an anchor, the two legs of a corner, the arc of a
// bend between two legs). Rubber bands are kept as figures combined with
// the picture by exclusive or: each operation toggles what it erases and
// what it draws, and the paint shows what is left.

#include "bubble/BubbleGlView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

const Vector3d glOverlayXorColour(0.9, 0.7, 0.3);

QPointF glOverlayPoint(const Vector3d& p) { return QPointF(p.x, p.y); }

} // namespace

void BubbleGlView::beginOverlay2D()
{
    // Both matrix stacks are overwritten here and nothing is pushed, so a caller that needs the
    // view's matrices must read them out first and load them back at the end, as drawXorFigures
    // and drawPickPolyline do.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The orthographic transform goes onto the modelview stack while the projection stays
    // identity. One unit is then one pixel with y counted up from the bottom edge, which is why
    // the drawing code turns widget positions into h - y.
    gluOrtho2D(0, viewport[2], 0, viewport[3]);
    glDisable(GL_DEPTH_TEST);
    glColor3d(0.9, 0.0, 0.0);
}

void BubbleGlView::beginXorOverlay2D()
{
    beginOverlay2D();
    // The logic operation stays on after this call; loadViewMatrices is what ends it. Without
    // that, later drawing would also be XORed into the picture.
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glColor3d(glOverlayXorColour.x, glOverlayXorColour.y, glOverlayXorColour.z);
}

// Only the points decide whether a figure is already there; the colour takes no part, and the same
// points in reverse order count as another figure. An erasing call must therefore rebuild the very
// same sequence, or it adds a second figure instead of removing the first.
void BubbleGlView::toggleXorFigure(const std::vector<QPointF>& points, const Vector3d& colour)
{
    for (auto it = xorFigures.begin(); it != xorFigures.end(); ++it) {
        if (it->points == points) {
            // The erase invalidates the iterator, so the loop must be left at once.
            xorFigures.erase(it);
            swapBuffers();
            return;
        }
    }
    xorFigures.push_back({ points, colour });
    swapBuffers();
}

void BubbleGlView::drawXorFigures()
{
    if (xorFigures.empty())
        return;
    double modelView[16], projection[16];
    // The matrices are saved before beginXorOverlay2D replaces them, and are handed to
    // loadViewMatrices once the last strip is ended.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glDisable(GL_LIGHTING);
    beginXorOverlay2D();
    const double h = viewport[3];
    for (const XorFigure& figure : xorFigures) {
        glColor3d(figure.colour.x, figure.colour.y, figure.colour.z);
        glBegin(GL_LINE_STRIP);
        for (const QPointF& p : figure.points)
            glVertex2d(p.x(), h - p.y());
        glEnd();
    }
    loadViewMatrices(modelView, projection);
}

const std::vector<QPointF> BubbleGlView::pickedPolyline() const
{
    // Only x and y are taken over, so pickPoints must already hold widget coordinates. Whatever
    // overrides this method also changes the ends that the legs and bends start from.
    std::vector<QPointF> points;
    for (const Vector3d& p : pickPoints)
        points.push_back(glOverlayPoint(p));
    return points;
}

void BubbleGlView::paintOverlays() { drawPickPolyline(); }

void BubbleGlView::drawPickPolyline()
{
    const std::vector<QPointF> points = pickedPolyline();
    if (points.size() < 2)
        return;
    double modelView[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    beginOverlay2D();
    glDisable(GL_LIGHTING);
    glColor3d(0, 0, 1);
    const double h = viewport[3];
    glBegin(GL_LINES);
    // Each pass emits one separate segment, so n points give n - 1 segments and the path is not
    // closed. Writing the test as i + 1 < size avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        glVertex2d(points[i].x(), h - points[i].y());
        glVertex2d(points[i + 1].x(), h - points[i + 1].y());
    }
    glEnd();
    loadViewMatrices(modelView, projection);
}

// Calling this twice with the same position and the same picks restores the earlier state, which
// is how the callers erase. With a single picked point both legs are the same figure, so the
// second toggle takes the first one off again.
void BubbleGlView::toggleLegs(int x, int y)
{
    const std::vector<QPointF> picked = pickedPolyline();
    if (picked.empty())
        return;
    const QPointF to(x, y);
    toggleXorFigure({ picked.front(), to }, glOverlayXorColour);
    toggleXorFigure({ picked.back(), to }, glOverlayXorColour);
}

void BubbleGlView::drawRubberCornerLines(int oldX, int oldY, int newX, int newY)
{
    if (pickedPolyline().empty())
        return;
    // What has to be erased depends on what the last call left: legs when no arc is up, else the
    // arc. The new legs are drawn afterwards in both cases.
    if (!xorArcDrawn) {
        if (oldX != -1) {
            toggleLegs(oldX, oldY);
            xorLinesDrawn = false;
        }
    } else {
        Vector3d centre, t1, t2;
        const std::vector<QPointF> picked = pickedPolyline();
        const Vector3d first(picked.front().x(), picked.front().y(), 0);
        const Vector3d last(picked.back().x(), picked.back().y(), 0);
        // The arc is not stored; it is computed again from the old cursor. This finds the figure
        // only while bendCorner and the picked ends are the same as when it was drawn. The check
        // is off because only the points are needed here.
        computeBendArc(Vector3d(oldX, oldY, 0), first, bendCorner, last, false, &centre, &t1, &t2);
        toggleXorFigure(bendArcPoints(centre, t1, t2), glOverlayXorColour);
        xorArcDrawn = false;
    }
    toggleLegs(newX, newY);
    xorLinesDrawn = true;
}

void BubbleGlView::drawRubberCorner(int x, int y)
{
    if (xorLinesDrawn && glWidget) {
        // The old position comes from the widget, so previousMouseX and previousMouseY must still
        // be those the legs were last drawn with.
        toggleLegs(glWidget->previousMouseX, glWidget->previousMouseY);
        xorLinesDrawn = false;
    }
    toggleLegs(x, y);
    xorLinesDrawn = true;
}

void BubbleGlView::drawRubberLine(int oldX, int oldY, int newX, int newY)
{
    const QPointF anchor(anchorX, anchorY);
    if (oldX != -1) {
        toggleXorFigure({ anchor, QPointF(oldX, oldY) }, glOverlayXorColour);
        xorLinesDrawn = false;
    }
    // Erasing above does not depend on picks but drawing does, so once the picks are cleared a
    // call takes the old line off and puts no new one up.
    if (!pickedPolyline().empty()) {
        toggleXorFigure({ anchor, QPointF(newX, newY) }, glOverlayXorColour);
        xorLinesDrawn = true;
    }
}

void BubbleGlView::drawRubberLineToMouse()
{
    if (!glWidget)
        return;
    // With no line up, -1 tells drawRubberLine to skip the erasing step, which would otherwise add
    // a line to the previous position.
    const int oldX = xorLinesDrawn ? glWidget->previousMouseX : -1;
    drawRubberLine(oldX, glWidget->previousMouseY, glWidget->mouseX, glWidget->mouseY);
}

void BubbleGlView::drawRubberBend(int oldX, int oldY, int newX, int newY)
{
    const std::vector<QPointF> picked = pickedPolyline();
    if (picked.empty())
        return;
    const Vector3d first(picked.front().x(), picked.front().y(), 0);
    const Vector3d last(picked.back().x(), picked.back().y(), 0);
    // The old figure goes first, by whichever flag is set, and then exactly one of arc or legs is
    // drawn and flagged. Testing the new arc with check on makes the band fall back to legs when
    // the bend would not fit between the picked ends.
    if (xorLinesDrawn) {
        toggleLegs(oldX, oldY);
        xorLinesDrawn = false;
    }
    Vector3d centre, t1, t2;
    if (xorArcDrawn) {
        computeBendArc(Vector3d(oldX, oldY, 0), first, bendCorner, last, false, &centre, &t1, &t2);
        toggleXorFigure(bendArcPoints(centre, t1, t2), glOverlayXorColour);
        xorArcDrawn = false;
    }
    if (computeBendArc(Vector3d(newX, newY, 0), first, bendCorner, last, true, &centre, &t1, &t2)) {
        toggleXorFigure(bendArcPoints(centre, t1, t2), glOverlayXorColour);
        xorArcDrawn = true;
        lastArc = Vector3d(centre.x, centre.y, 1);
        lastArcValid = true;
    } else {
        toggleLegs(newX, newY);
        xorLinesDrawn = true;
        lastArcValid = false;
        lastArc.z = 0;
    }
}

bool computeBendArc(const Vector3d& p, const Vector3d& first, const Vector3d& corner, const Vector3d& last, bool check,
    Vector3d* centre, Vector3d* tangent1, Vector3d* tangent2)
{
    const Vector3d z(0, 0, 1);
    const Vector3d u1 = unit(first - corner);
    const Vector3d u2 = unit(last - corner);
    // With first (100,0), corner (0,0), last (0,100) and p (30,50), b is (1,1) and the bisector
    // runs at 45 degrees. Removing the part of p across the bisector gives centre (40,40).
    // Dropping it onto the legs gives tangent points (40,0) and (0,40), so the radius is 40.
    const Vector3d b = corner + u1 + u2;
    const Vector3d bisector = unit(b - corner);
    const Vector3d nb = unit(cross(bisector, z));
    const Vector3d c = p - nb * dot(p - b, nb);
    const Vector3d nf = unit(cross(u1, z));
    const Vector3d t1 = c - nf * dot(c - first, nf);
    const Vector3d nl = unit(cross(u2, z));
    const Vector3d t2 = c - nl * dot(c - last, nl);
    *centre = c;
    *tangent1 = t1;
    *tangent2 = t2;
    if (!check)
        return true;
    // A point on a leg splits it into two parts that add up to its length, so the excess is 0. In
    // the example 60 + 40 - 100 = 0 is accepted; a centre at (140,140) has its tangent point at
    // (140,0), and 40 + 140 - 100 = 80 is rejected.
    const double off1 = length(t1 - first) + length(t1 - corner) - length(corner - first);
    const double off2 = length(t2 - last) + length(t2 - corner) - length(corner - last);
    return std::fabs(off1) <= 0.0001 && std::fabs(off2) <= 0.0001;
}

std::vector<QPointF> bendArcPoints(const Vector3d& centre, const Vector3d& tangent1, const Vector3d& tangent2)
{
    const double a1 = std::atan2(tangent1.y - centre.y, tangent1.x - centre.x);
    const double a2 = std::atan2(tangent2.y - centre.y, tangent2.x - centre.x);
    // The difference is brought into the half-open range from -180 to 180 degrees so that the arc
    // takes the short way round. From 170 to -165 degrees it is -335, which becomes 25: three
    // steps and four points.
    double sweep = a2 - a1;
    while (sweep > M_PI)
        sweep -= 2 * M_PI;
    while (sweep <= -M_PI)
        sweep += 2 * M_PI;
    const double radius = length(tangent1 - centre);
    // At least one step is kept, because a sweep of zero would otherwise divide by zero below.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (10.0 * M_PI / 180.0))));
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        const double a = a1 + sweep * i / steps;
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return points;
}
