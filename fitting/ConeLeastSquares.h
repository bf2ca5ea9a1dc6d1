#pragma once
// A cone's least squares about a point of its axis among its points: the
// axis through point along direction (unit), the radius there and the
// radius's change along the axis (the tangent of the half-angle, signed:
// negative where the cone narrows along direction). Taken about the
// points' middle, its six unknowns are as well fixed as a pipe's, where
// the apex and the half-angle of a reducer's cone are not (a cone 16
// degrees wide has its apex a few of its radii off, one of 2 degrees tens
// of them).

#include "math/Vector3.h"

#include <vector>

struct ConeEstimate {
    Vector3d point;
    Vector3d direction;
    double radius = 0.0;
    double slope = 0.0;
};

// The distance of p from the cone's surface, along the normal (positive
// outside).
double coneEstimateDistance(const Vector3d& p, const ConeEstimate& cone);

// The normal equations of the points' distances from the cone over its
// six unknowns (two tilts of the axis about its point, the radius, two
// shifts of the point across the axis, the slope), about the point moved
// along the axis to the points' middle; with squaresMoments (6 x 6, zeroed
// by the caller) the sum of g g' r^2 too.
struct ConeNormals {
    ConeEstimate at;
    double matrix[36] = {};
    double rhs[6] = {};
    double sumOfSquares = 0.0;
    int count = 0;
};
ConeNormals coneNormals(const std::vector<Vector3d>& points, const ConeEstimate& cone, double* squaresMoments = nullptr);
// The cone moved by a step of the six unknowns from where the normals were
// taken.
ConeEstimate stepCone(const ConeNormals& normals, const double step[6]);

// Least squares over the cone's inliers among the listed points, and the
// inliers again in a band of three times their scatter (PolishInliers.h),
// until they stay the same; the inliers.
std::vector<int> polishCone(
    const std::vector<Vector3d>& points, const std::vector<int>& list, ConeEstimate& cone, double tolerance);

// The spread of a cone fitted by least squares to points a scanner
// measured (stations: the scanners' places, when known; else eye,
// standing for one), as a pipe's (CylinderSupport.h): from the points'
// own distances (19 times in 20, FitSpread.h), and where the points the
// beams meet nearer square give a cone apart from the whole's beyond
// chance (a beam's spot at the silhouettes standing points outside, or
// mixing the surface with what lies behind), that cone, its spread widened
// by what the silhouettes pulled.
struct ConeSpread {
    ConeEstimate cone;
    // How far the diameter at either end of the points' span along the
    // axis may be off, and the axis's place there, the larger of the two
    // ends; infinite where the points do not fix the cone.
    double diameter = 0.0;
    double axis = 0.0;
    // Whether the points the beams meet nearer square gave the cone.
    bool pulled = false;
};
ConeSpread coneSpread(const std::vector<Vector3d>& points, const ConeEstimate& cone,
    const std::vector<Vector3d>& stations, const Vector3d* eye);

// An eccentric reducer: its sections square to direction are circles of
// radius radius + slope h (h along direction from point), their centres
// at point + (direction - flat slope) h (flat a unit vector square to
// direction), so that its side towards flat runs straight along direction
// (the flat of the reducer, on top of a line or beneath it). No right cone
// follows it: one fitted to it has its axis turned from the line of the
// centres and its ends square to that, so that its diameters and its ends
// come out a few hundredths off.
struct EccentricCone {
    Vector3d point;
    Vector3d direction;
    Vector3d flat;
    double radius = 0.0;
    double slope = 0.0;
    // The line of the centres' direction (unit), and the slope of the
    // radius along it.
    Vector3d line() const;
    double slopeAlongLine() const;
};
double eccentricDistance(const Vector3d& p, const EccentricCone& cone);

// The eccentric cone fitted by least squares to the points (from the right
// cone given, its flat tried all round), with its spread at the ends of
// the points' span along its direction (as ConeSpread's), and its sum of
// squares beside the right cone's over the same points. False where none
// can be fitted.
struct EccentricFit {
    EccentricCone cone;
    double diameter = 0.0;
    double axis = 0.0;
    double sumOfSquares = 0.0;
    double rightSumOfSquares = 0.0;
    int count = 0;
};
bool fitEccentricCone(const std::vector<Vector3d>& points, const ConeEstimate& right, EccentricFit& out);

// The eccentric cone refitted by least squares to the points from one near
// it, with its spread as fitEccentricCone's; false where it cannot be.
bool refitEccentricCone(const std::vector<Vector3d>& points, EccentricFit& fit);

// The points whose beams (from the stations, else the eye) meet the right
// cone nearer square than sine says, as ConeSpread takes them.
std::vector<Vector3d> coneAwayFromTheSilhouette(const std::vector<Vector3d>& points, const ConeEstimate& cone,
    const std::vector<Vector3d>& stations, const Vector3d* eye, double sine);
