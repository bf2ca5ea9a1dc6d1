#pragma once

// Whether the points a cylinder was fitted to show that cylinder. The robust
// fit accepts any cylinder on which enough points lie within its tolerance,
// and a lasso drawn in a 3D view takes everything behind the object too: two
// parallel strips of points (a pipe's front and the wall behind it, a floor
// and a ceiling) lie on a whole family of cylinders, and a narrow strip down
// the middle of a pipe lies as well on a plane as on any cylinder. The fit
// then comes out healthy, with a small residual and a size the points do not
// hold. Judged here from the geometry of the points the fit used, seen
// across the fitted axis, against their own scatter about the cylinder.

#include "fitting/CylinderLeastSquares.h"
#include "math/Vector3.h"

#include <vector>

// How points lie about a cylinder, seen along its axis: the figures by which
// both a fit from a cloud (below) and a pipe measured about a pick
// (PickedPipeCheck) are judged.
struct CylinderCrossSection {
    // The root mean square distance of the points from the cylinder's
    // surface (their scatter about it).
    double scatter = 0.0;
    // The root mean square distance of the points from the straight line
    // that fits them best across the axis (the plane along the axis that
    // fits them best), and how far they bend away from it, peak to peak.
    double straightness = 0.0;
    double bend = 0.0;
    // The arc around the axis that the points span, and the largest empty
    // stretch inside it, in degrees.
    double spannedArc = 0.0;
    double largestGap = 0.0;
};

// The cross-section figures are those of the points the fit used.
struct CylinderSupport : CylinderCrossSection {
    enum class Verdict {
        Supported,
        // The used points lie about as close to a straight line across the
        // axis (a flat surface along it) as to the cylinder: they do not show
        // the surface's curve beyond their own scatter, so nothing fixes the
        // radius.
        Flat,
        // The used points lie in separate strips around the axis, more of
        // the arc between them empty than covered, and further apart than
        // the points' spacing.
        SeparateStrips,
        // Too few points for a cylinder (fewer than its five unknowns).
        TooFewPoints,
        // The points hold the cylinder, but everything drawn round it spans
        // less than half its radius across the axis: its size is carried out
        // from a small part of its circle, and may be something else's
        // (floors, walls and pipes side by side can lie on a wide arc).
        Doubtful
    };

    Verdict verdict = Verdict::TooFewPoints;
    int pointCount = 0; // the cloud's points
    int usedCount = 0; // those the fit used
    // One standard deviation of the radius as the used points and their
    // scatter determine it (0 when they do not), and the largest of the
    // axis's place across it at either end of the points' span along it.
    double radiusUncertainty = 0.0;
    double axisUncertainty = 0.0;
    // The largest extent across the axis of all the points, used or not.
    double cloudWidth = 0.0;

    bool supported() const { return verdict == Verdict::Supported; }
};

// The cross-section of points (at least one) about the cylinder of radius
// whose axis runs from start along the unit axis.
CylinderCrossSection cylinderCrossSection(
    const std::vector<Vector3d>& points, const Vector3d& start, const Vector3d& axis, double radius);

// The support of a cylinder of radius with the axis from start to end by
// points (inlier flags: non-zero for a point the fit used), fitted with the
// inlier tolerance given. spacing is the distance across which the points
// are taken for one surface: an empty stretch of the arc no longer than
// that is the gap between a scan's neighbouring lines, not one between
// separate strips (0: any stretch as long as the rest counts).
CylinderSupport assessCylinderSupport(const std::vector<Vector3d>& points, const std::vector<char>& inliers,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, double spacing = 0.0);

// One standard deviation of the radius of the cylinder (axis through point
// along direction) fitted to the points, from their scatter about it (the
// least-squares covariance over its five unknowns); 0 with fewer than six
// points or when they do not determine it.
double cylinderRadiusUncertainty(
    const std::vector<Vector3d>& points, const Vector3d& point, const Vector3d& direction, double radius);

// The same for the radius and for the axis's place across it: the
// standard deviation of where the axis passes (of its distance, in both
// directions across it) at the end of the points' span along it where it
// is the larger (a tilt of the axis moves its ends apart from a shift).
// Both 0 as above.
struct CylinderUncertainty {
    double radius = 0.0;
    double axis = 0.0;
};
CylinderUncertainty cylinderUncertainty(
    const std::vector<Vector3d>& points, const Vector3d& point, const Vector3d& direction, double radius);

// Whether two fits of one set of points agree on its radius: within four
// times their uncertainty (sigma, of either fit), or within half a percent.
bool radiiAgree(double first, double second, double sigma);
// The spread of a cylinder fitted by least squares to points a scanner
// measured (stations: the scanners' places, when known; else eye, standing
// for one; else neither), and the cylinder with the bias that the
// scanner's range noise gives such a fit taken out (FitSpread.h).
struct CylinderSpread {
    CylinderEstimate cylinder;
    // How far the radius and the axis's place across it at either end of
    // the points' span may be off, each holding with the other 19 times in
    // 20 (FitSpread.h), with what may remain of the bias after its
    // correction; infinite where the points do not fix the cylinder.
    double radius = 0.0;
    double axis = 0.0;
    // The same from the points' scatter and number alone.
    double formalRadius = 0.0;
    double formalAxis = 0.0;
    // The correction of the radius, and the largest bias of the radius
    // reckoned as a share of it; whether it is past reckoning.
    double radiusCorrection = 0.0;
    double biasShare = 0.0;
    bool pastReckoning = false;
};
CylinderSpread cylinderSpread(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder,
    const std::vector<Vector3d>& stations, const Vector3d* eye);
