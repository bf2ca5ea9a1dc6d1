/*
 * Draws small wireframe and filled aids in immediate mode: circles, discs, arcs, an axes glyph and
 * boxes. The circle and the disc share one vertex loop, which places a flat circle in space
 * through a rotation built from the normal, and both boxes share one edge routine that is given
 * the vertex call to use. Arcs are stepped by rotating the start direction about the axis. The
 * functions keep no state of their own and change the current GL colour or polygon mode in places;
 * only the display-list pair remembers anything between calls.
 */
#include "view3d/DrawingAids.h"

#include "math/MatFunctions.h"
#include "view3d/ViewState.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double tenDegrees = twoPi / 36.0;

// The 3x3 rotation (row-major) that turns the xy plane normal to n.
void planeRotation(const Vector3d& n, double m[9])
{
    // The turn about y brings n into the yz plane and the turn about x then brings it onto z; the
    // transpose of their product is the inverse, which takes z onto n. For n = (1, 0, 0), a is -90
    // degrees and e is 0, so the circle's axes become (0, 0, -1) and (0, 1, 0). The length of n
    // does not matter.
    const double a = -std::atan2(n.x, n.z);
    const double e = -std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
    const double ry[9] = { std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a) };
    const double rx[9] = { 1, 0, 0, 0, std::cos(e), std::sin(e), 0, -std::sin(e), std::cos(e) };
    double product[9];
    matMul(3, 3, 3, rx, ry, product);
    matTranspose(3, 3, product, m);
}

void circleVertices(const Vector3d& c, double r, const Vector3d& n)
{
    double m[9];
    planeRotation(n, m);
    // Every 10 degrees while below a full turn: 36 vertices.
    for (int k = 0; k < 36; ++k) {
        const double theta = k * tenDegrees;
        const double u = r * std::cos(theta);
        const double v = r * std::sin(theta);
        // Just the first two columns of m are needed, as the circle has no extent along its
        // normal.
        glVertex3d(c.x + m[0] * u + m[1] * v, c.y + m[3] * u + m[4] * v, c.z + m[6] * u + m[7] * v);
    }
}

Vector3d rotateAbout(const double r[9], const Vector3d& v)
{
    return Vector3d(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
        r[6] * v.x + r[7] * v.y + r[8] * v.z);
}

template <class V, class Vertex> void boxEdges(V lo, V hi, Vertex vertex)
{
    // Red: the four edges of the faces at the lower and the upper y.
    glColor3f(1, 0, 0);
    for (const auto y : { lo.y, hi.y }) {
        glBegin(GL_LINE_LOOP);
        vertex(lo.x, y, lo.z);
        vertex(hi.x, y, lo.z);
        vertex(hi.x, y, hi.z);
        vertex(lo.x, y, hi.z);
        glEnd();
    }
    // Green: along y at the four corners.
    glColor3f(0, 1, 0);
    glBegin(GL_LINES);
    for (const auto& corner : { std::make_pair(lo.x, lo.z), std::make_pair(lo.x, hi.z), std::make_pair(hi.x, hi.z),
             std::make_pair(hi.x, lo.z) }) {
        vertex(corner.first, lo.y, corner.second);
        vertex(corner.first, hi.y, corner.second);
    }
    glEnd();
}

} // namespace

// Each name is tested on its own, so a missing list is made without replacing the one that exists.
bool DisplayListPair::acquireLists(int& first, int& second)
{
    bool made = false;
    if (firstList == 0) {
        firstList = oglGenLists(1);
        made = true;
    }
    if (secondList == 0) {
        secondList = oglGenLists(1);
        made = true;
    }
    first = firstList;
    second = secondList;
    return made;
}

void DisplayListPair::releaseLists()
{
    for (int* list : { &firstList, &secondList }) {
        if (*list > 0)
            oglDeleteLists(*list, 1);
        *list = 0;
    }
}

void drawCircle(const Vector3d& centre, double radius, const Vector3d& normal)
{
    glBegin(GL_LINE_LOOP);
    circleVertices(centre, radius, normal);
    glEnd();
}

void drawDisc(const Vector3d& centre, double radius, const Vector3d& normal)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_POLYGON);
    circleVertices(centre, radius, normal);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

// A quarter turn gives 9 segments and 95 degrees gives 9.5, rounded up to 10. The minimum of 1
// keeps the division in drawArc valid when start and end point the same way.
int arcSegments(double angle)
{
    // A little below a whole number of 10-degree steps still counts as that
    // number: the angle comes from an arc cosine.
    return std::max(1, int(std::ceil(angle / twoPi * 36.0 - 1e-9)));
}

void drawArc(const Vector3d& centre, const Vector3d& axis, const Vector3d& start, const Vector3d& end)
{
    const Vector3d p = start - centre;
    const Vector3d q = end - centre;
    const double radius = length(p);
    // A start or end on the centre has no direction, so no arc is drawn.
    if (radius == 0.0 || length(q) == 0.0)
        return;
    const Vector3d up = unit(p);
    // The arc cosine lies between 0 and pi: the shorter way round, without a sign. The sign is
    // found below.
    const double angle = std::acos(dot(up, unit(q), true));
    const int n = arcSegments(angle);
    double step = angle / n;
    const Vector3d a = unit(axis);
    double r[9];
    expToMat3(a * angle, r);
    // The start is turned by the full angle about the axis; if it misses the end direction by more
    // than about 0.8 degrees (cosine 0.9999), the arc must run the other way.
    if (dot(unit(rotateAbout(r, p)), unit(q), true) < 0.9999)
        step = -step;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= n; ++i) {
        // Each vertex is rotated from the start afresh, so rounding does not build up along the
        // arc.
        expToMat3(a * (i * step), r);
        const Vector3d v = centre + rotateAbout(r, radius * up);
        glVertex3d(v.x, v.y, v.z);
    }
    glEnd();
}

void drawAxesGlyph(bool longAxis)
{
    glBegin(GL_LINES);
    if (longAxis) {
        glColor3f(1, 1, 0);
        glVertex3d(0, 0, 0);
        glVertex3d(-1.5, 0, 0);
    } else {
        glColor3f(1, 1, 1);
        glVertex3d(0, 0, 0);
        glVertex3d(-0.5, 0, 0);
    }
    glColor3f(0, 0, 1);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, 0.5);
    glColor3f(0, 1, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0.5, 0);
    glColor3f(1, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0.5, 0, 0);
    glEnd();
}

void drawVolumeBox(const Vector3f& a, const Vector3f& b)
{
    const Vector3f lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    boxEdges(lo, hi, [](float x, float y, float z) { glVertex3f(x, y, z); });
}

void drawTransformedBox(const Vector3d& a, const Vector3d& b, const double* transform)
{
    const Vector3d lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3d hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    // OpenGL reads the array column by column: the transpose of a row-major
    // matrix, which is what it takes.
    double columnMajor[16];
    // The translation moves from entries 3, 7 and 11 to entries 12, 13 and 14.
    matTranspose(4, 4, transform, columnMajor);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(columnMajor);
    boxEdges(lo, hi, [](double x, double y, double z) { glVertex3d(x, y, z); });
    // The caller's modelview matrix comes back here, but the matrix mode stays GL_MODELVIEW.
    glPopMatrix();
}
