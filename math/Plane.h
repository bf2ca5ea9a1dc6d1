#pragma once
// Planes and lines on Vector3d. A plane is passed as a normal n and a distance
// d: the points p with n.p = d. Nothing here normalises n; with a unit n, d is
// the signed distance of the plane from the origin.
//
// Degenerate cases have fixed answers: a line parallel to the plane, or two
// parallel lines, intersect in the zero vector.

#include "math/Vector3.h"

// Intersection of the line through p1 and p2 with the plane (n, d); the zero
// vector when the line is parallel to the plane (|n . unit(p2 - p1)| is 0).
Vector3d intersectLinePlane(const Vector3d& p1, const Vector3d& p2, const Vector3d& n, double d);

// Intersection of the ray from p along direction r with the plane (n, d):
// p + t r with t = n.(d n - p) / (n.r). The caller makes sure r is not parallel
// to the plane.
Vector3d intersectRayPlane(const Vector3d& r, const Vector3d& p, const Vector3d& n, double d);

// Projection of p onto the plane: p + s n with s = d - n.p.
Vector3d projectOntoPlane(const Vector3d& p, const Vector3d& n, double d);
// The same, also writing s to distance.
Vector3d projectOntoPlane(const Vector3d& p, const Vector3d& n, double d, double& distance);

// Signed distance d - n.p (positive when n.p < d).
double planeDistance(const Vector3d& p, const Vector3d& n, double d);

// Distance of p from the line through a with direction r.
double pointLineDistance(const Vector3d& r, const Vector3d& a, const Vector3d& p);

// Intersection in the x-y plane of the line p1-p2 with the line q1-q2. The
// result lies on the second line (and keeps its z); the zero vector when the
// lines are parallel in x-y.
Vector3d intersectLines2D(const Vector3d& p1, const Vector3d& p2, const Vector3d& q1, const Vector3d& q2);
