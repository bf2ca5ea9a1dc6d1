#include "model/entities/AxialSurface.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

void axialPlacement(const Vector3d& start, const Vector3d& end, bool mirrored, double* m, double& length)
{
    const Vector3d along = start - end;
    length = ::length(along);
    const Vector3d x = unit(along);
    const Vector3d y = perpendicular(x);
    const Vector3d z = mirrored ? cross(y, x) : cross(x, y);
    const Vector3d axes[3] = { x, y, z };
    for (int c = 0; c < 3; ++c) {
        m[4 * c] = axes[c].x;
        m[4 * c + 1] = axes[c].y;
        m[4 * c + 2] = axes[c].z;
        m[4 * c + 3] = 0.0;
    }
    m[12] = end.x;
    m[13] = end.y;
    m[14] = end.z;
    m[15] = 1.0;
}

double facetShade(int i, int n) { return std::cos(i * 4.0 * M_PI / n) * 0.15 + 0.65; }

namespace {
void shade(const SurfaceColour& surface, double s)
{
    if (surface.given)
        glColor3d(surface.colour.x * s, surface.colour.y * s, surface.colour.z * s);
}

struct Ring {
    std::vector<Vector3d> points;
    Ring(int n, double x, double radius)
    {
        points.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const double a = i * 2.0 * M_PI / n;
            points.emplace_back(x, -radius * std::sin(a), radius * std::cos(a));
        }
    }
    void vertex(int i) const
    {
        const Vector3d& p = points[std::size_t(i)];
        glVertex3d(p.x, p.y, p.z);
    }
};

// One four-sided facet; the caller has begun GL_QUADS.
void facet(const Ring& a, const Ring& b, int i, int j, double si, double sj, const SurfaceColour& colour)
{
    shade(colour, si);
    a.vertex(i);
    b.vertex(i);
    shade(colour, sj);
    b.vertex(j);
    a.vertex(j);
}

// An end of the surface as a fan of four-sided pieces of the ring's
// polygon (the last a triangle when the corners do not pair up), in the
// batch of the facets: each primitive a display list holds on its own,
// apart from the facets, cost the driver a store of its own, which took
// three quarters of what a pipe costs.
void cap(const Ring& ring)
{
    const int n = int(ring.points.size());
    for (int i = 1; i + 1 < n; i += 2) {
        ring.vertex(0);
        ring.vertex(i);
        ring.vertex(i + 1);
        ring.vertex(i + 2 < n ? i + 2 : i + 1);
    }
}
} // namespace

void drawAxialSurface(double length, double endRadius, double startRadius, int n, const SurfaceColour& colour)
{
    if (n < 3)
        return;
    const Ring a(n, 0.0, endRadius);
    const Ring b(n, length, startRadius);
    // The facets are four-sided polygons: drawn as quads in one batch, the
    // two ends with them.
    glBegin(GL_QUADS);
    for (int i = 0; i + 1 < n; ++i)
        facet(a, b, i, i + 1, facetShade(i, n), facetShade(i + 1, n), colour);
    facet(a, b, 0, n - 1, facetShade(0, n), facetShade(n - 1, n), colour);
    shade(colour, 1.0);
    cap(a);
    cap(b);
    glEnd();
}

void drawPlacedAxialSurface(const Vector3d& start, const Vector3d& end, bool mirrored, double startRadius,
    double endRadius, int facets, const SurfaceColour& colour)
{
    double placement[16];
    double length = 0.0;
    axialPlacement(start, end, mirrored, placement, length);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(placement);
    drawAxialSurface(length, endRadius, startRadius, facets, colour);
    glPopMatrix();
}

void drawScaledUnitSurface(const Vector3d& start, const Vector3d& end, double radius, int unitList)
{
    double placement[16];
    double length = 0.0;
    axialPlacement(start, end, false, placement, length);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(placement);
    glScaled(length, radius, radius);
    glCallList(GLuint(unitList));
    glPopMatrix();
}
