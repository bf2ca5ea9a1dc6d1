/*
 * Intersects lines and planes, projects points and measures distances with dot products along
 * normals and directions, keeping no state between calls.
 */
#include "math/Plane.h"

Vector3d intersectLinePlane(const Vector3d& p1, const Vector3d& p2, const Vector3d& n, double d)
{
    const Vector3d u = unit(p2 - p1);
    const double nu = dot(n, u);
    // The negated comparison also sends a NaN nu to the zero vector.
    if (!(std::fabs(nu) > 0.0))
        return Vector3d(0, 0, 0);
    const double t = dot(n, d * n - p2) / nu;
    return p2 + t * u;
}

Vector3d intersectRayPlane(const Vector3d& r, const Vector3d& p, const Vector3d& n, double d)
{
    const double t = dot(n, d * n - p) / dot(n, r);
    return p + t * r;
}

Vector3d projectOntoPlane(const Vector3d& p, const Vector3d& n, double d)
{
    const double s = d - dot(n, p);
    return p + s * n;
}

Vector3d projectOntoPlane(const Vector3d& p, const Vector3d& n, double d, double& distance)
{
    distance = d - dot(n, p);
    return p + distance * n;
}

double planeDistance(const Vector3d& p, const Vector3d& n, double d) { return d - dot(n, p); }

double pointLineDistance(const Vector3d& r, const Vector3d& a, const Vector3d& p)
{
    const Vector3d u = unit(r);
    const double c = dot(u, p - a);
    return length(p - (a + c * u));
}

Vector3d intersectLines2D(const Vector3d& p1, const Vector3d& p2, const Vector3d& q1, const Vector3d& q2)
{
    const Vector3d u = unit(p2 - p1);
    const Vector3d v = unit(q2 - q1);
    const double b = u.y * v.x - v.y * u.x;
    if (b == 0.0)
        return Vector3d(0, 0, 0);
    // For p1 (0, 0), p2 (1, 0), q1 (2, 3) and q2 (2, 4), b is -1 and t is -3, so the result is (2,
    // 0).
    const double t = (u.x * (q1.y - p1.y) + u.y * (p1.x - q1.x)) / b;
    return q1 + t * v;
}
