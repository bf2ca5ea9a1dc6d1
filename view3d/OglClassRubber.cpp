// Rubber lines, fillet arcs and the lasso outline of OglClass.
//
// They used to be drawn straight onto the screen with exclusive or and
// wiped by drawing them again. Here each one is kept as a window polyline
// while it is "on the screen" and the frame draws the lot with exclusive or
// at its end, so the picture looks the same: a path drawn twice cancels, a
// path erased is gone, and a new frame (redraw) starts without any. Erasing
// a path that a new frame has already wiped does nothing, where the screen
// version would have brought it back as a stray line.

#include "view3d/OglClass.h"

#include "view3d/OglClassP.h"
#include "view3d/ViewState.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {


bool samePath(const std::vector<QPointF>& a, const std::vector<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    if (std::equal(a.begin(), a.end(), b.begin()))
        return true;
    // A line is the same line from either end.
    return a.size() == 2 && a[0] == b[1] && a[1] == b[0];
}

Vector3d windowPoint(double x, double y) { return Vector3d(x, y, 0); }

} // namespace

void OglClass::xorDraw(std::vector<QPointF> path)
{
    rubberPaths.push_back(std::move(path));
    overlayRequested();
}

void OglClass::xorErase(const std::vector<QPointF>& path)
{
    for (auto it = rubberPaths.begin(); it != rubberPaths.end(); ++it) {
        if (samePath(*it, path)) {
            rubberPaths.erase(it);
            overlayRequested();
            return;
        }
    }
}

void OglClass::xorLine(bool drawIt, double x0, double y0, double x1, double y1)
{
    std::vector<QPointF> path { QPointF(x0, y0), QPointF(x1, y1) };
    if (drawIt)
        xorDraw(std::move(path));
    else
        xorErase(path);
}

void OglClass::xorClosure(bool drawIt, int x, int y)
{
    if (lassoVertices.count == 0)
        return;
    const Vector3d& first = lassoVertices.head->item->position;
    const Vector3d& last = lassoVertices.tail->item->position;
    xorLine(drawIt, first.x, first.y, x, y);
    xorLine(drawIt, last.x, last.y, x, y);
}

void OglClass::drawRubberLineToCursor(int, int)
{
    if (!widget)
        return;
    if (lineDrawn) {
        xorLine(false, lastPressX, lastPressY, widget->previousX, widget->previousY);
        lineDrawn = false;
    }
    if (lassoVertices.count > 0) {
        xorLine(true, lastPressX, lastPressY, widget->currentX, widget->currentY);
        lineDrawn = true;
    }
}

void OglClass::drawRubberLine(int oldX, int oldY, int newX, int newY)
{
    if (oldX != -1) {
        xorLine(false, lastPressX, lastPressY, oldX, oldY);
        lineDrawn = false;
    }
    if (lassoVertices.count > 0) {
        xorLine(true, lastPressX, lastPressY, newX, newY);
        lineDrawn = true;
    }
}

void OglClass::drawRubberClosureToCursor(int x, int y)
{
    if (lassoVertices.count == 0 || !widget)
        return;
    if (lineDrawn)
        xorClosure(false, widget->previousX, widget->previousY);
    xorClosure(true, x, y);
    lineDrawn = true;
}

void OglClass::drawRubberClosure(int oldX, int oldY, int newX, int newY)
{
    if (lassoVertices.count == 0)
        return;
    if (!arcDrawn) {
        if (oldX != -1) {
            xorClosure(false, oldX, oldY);
            lineDrawn = false;
        }
    } else {
        std::vector<QPointF> path;
        Vector3d centre;
        if (filletArc(oldX, oldY, path, centre))
            xorErase(path);
        arcDrawn = false;
    }
    xorClosure(true, newX, newY);
    lineDrawn = true;
}

bool OglClass::filletArc(int x, int y, std::vector<QPointF>& path, Vector3d& centre) const
{
    if (lassoVertices.count == 0)
        return false;
    const Vector3d k = windowPoint(arcCorner.position.x, arcCorner.position.y);
    const Vector3d f = windowPoint(lassoVertices.head->item->position.x, lassoVertices.head->item->position.y);
    const Vector3d l = windowPoint(lassoVertices.tail->item->position.x, lassoVertices.tail->item->position.y);
    const Vector3d p = windowPoint(x, y);
    Vector3d u = f - k;
    Vector3d v = l - k;
    if (length(u) == 0 || length(v) == 0)
        return false;
    normalise(u);
    normalise(v);
    Vector3d b = u + v;
    // Edges pointing opposite ways have no bisector to put a centre on.
    if (length(b) < 1e-12)
        return false;
    normalise(b);
    const Vector3d m = k + dot(p - k, b) * b;
    const Vector3d t1 = k + dot(m - k, u) * u;
    const Vector3d t2 = k + dot(m - k, v) * v;
    // Each tangent point must lie on its edge.
    if (std::fabs(length(t1 - f) + length(t1 - k) - length(k - f)) > 0.0001)
        return false;
    if (std::fabs(length(t2 - l) + length(t2 - k) - length(k - l)) > 0.0001)
        return false;

    const double radius = length(t1 - m);
    const double a1 = std::atan2(t1.y - m.y, t1.x - m.x);
    const double a2 = std::atan2(t2.y - m.y, t2.x - m.x);
    double sweep = a2 - a1;
    while (sweep > (2 * M_PI) / 2)
        sweep -= (2 * M_PI);
    while (sweep < -(2 * M_PI) / 2)
        sweep += (2 * M_PI);
    const int steps = std::max(1, int(std::ceil(36.0 * std::fabs(sweep) / (2 * M_PI))));
    path.clear();
    for (int i = 0; i <= steps; ++i) {
        const double a = a1 + sweep * i / steps;
        path.emplace_back(m.x + radius * std::cos(a), m.y + radius * std::sin(a));
    }
    centre = m;
    return true;
}

void OglClass::drawRubberArc(int oldX, int oldY, int newX, int newY)
{
    if (lassoVertices.count == 0)
        return;
    if (lineDrawn) {
        xorClosure(false, oldX, oldY);
        lineDrawn = false;
    }
    if (arcDrawn) {
        std::vector<QPointF> old;
        Vector3d oldCentre;
        if (filletArc(oldX, oldY, old, oldCentre))
            xorErase(old);
        arcDrawn = false;
    }
    std::vector<QPointF> path;
    Vector3d centre;
    if (filletArc(newX, newY, path, centre)) {
        xorDraw(std::move(path));
        arcDrawn = true;
        arcCentre.position = centre;
        arcCorner.index = 1;
        arcCentre.index = 1;
        arcValid = true;
    } else {
        xorClosure(true, newX, newY);
        lineDrawn = true;
        arcCorner.index = 0;
        arcCentre.index = 0;
        arcValid = false;
    }
}

void OglClass::drawLassoOutline(int, int)
{
    if (closeLassoPending && lassoVertices.count >= 2) {
        lassoClosureShown = true;
        closeLassoPending = 0;
    }
    overlayRequested();
}

void OglClass::addLassoVertex(const Vector3d& point)
{
    auto* vertex = new IndexedPoint(Vector3d(point.x, point.y, 0), 0);
    if (!lassoVertices.addTail(vertex))
        delete vertex;
    overlayRequested();
}

void OglClass::removeLastLassoVertex()
{
    if (lassoVertices.count < 2)
        return;
    // The vertex leaves the list as it goes.
    delete lassoVertices.tail->item;
    const Vector3d& last = lassoVertices.tail->item->position;
    lastPressX = int(last.x);
    lastPressY = int(last.y);
    overlayRequested();
}

void OglClass::clearLassoVertices()
{
    lassoVertices.deleteAll(true);
    overlayRequested();
}

void OglClass::drawOverlays()
{
    const bool outline = lassoVertices.count >= 2;
    if (rubberPaths.empty() && !outline)
        return;
    const double w = viewport[2] > 0 ? viewport[2] : widgetWidth();
    const double h = viewport[3] > 0 ? viewport[3] : widgetHeight();
    // Window positions count y downwards from the top; a position names the
    // pixel whose centre is half a pixel further in.
    auto vertex = [h](double x, double y) { glVertex2d(x + 0.5, h - y - 0.5); };

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, w, 0, h);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.0f);

    if (!rubberPaths.empty()) {
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_XOR);
        glColor3d(0.9, 0.7, 0.3);
        for (const auto& path : rubberPaths) {
            glBegin(GL_LINE_STRIP);
            for (const QPointF& p : path)
                vertex(p.x(), p.y());
            glEnd();
        }
        glDisable(GL_COLOR_LOGIC_OP);
    }

    if (outline) {
        glColor3d(0, 0, 1);
        glBegin(GL_LINE_STRIP);
        ListNode<IndexedPoint>* node = lassoVertices.head;
        for (int i = 0; i < lassoVertices.count; ++i, node = node->next)
            vertex(node->item->position.x, node->item->position.y);
        if (lassoClosureShown)
            vertex(lassoVertices.head->item->position.x, lassoVertices.head->item->position.y);
        glEnd();
    }

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glFlush();
}
