#include "fitting/PickedPipeCheck.h"

#include "math/Numerical.h"
#include "services/LengthUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fewer points than this do not make a diameter a measurement, whatever
// they fit: a cylinder has five unknowns and the patch must be seen round
// its curve, not at a few pixels.
constexpr int minimumUsedPoints = 12;

// The used points must lie on the cylinder more than this many times more
// closely than on their best plane: a pipe's front half bends away from the
// plane by a third of its radius on average, tens of times the scatter of a
// scan, while on a flat surface the two come out about equal. (A pipe seen
// across so few pixels that its curve hardly shows is judged by how well
// its points fix the diameter instead.)
constexpr double curvedBeyondScatter = 2.0;

// The used points must cover the arc they span: an empty stretch inside it
// as long as half of it parts them into strips.
constexpr double stripsGapShare = 0.5;

constexpr double degreesPerTurnRadian = 180.0 / M_PI;

// The picked point may lie off the fitted surface by twice the tolerance
// the fit classified its points with: beyond that, the pick is not on it.
constexpr double pickInTolerances = 2.0;

double distanceFromSurface(const Vector3d& p, const Vector3d& start, const Vector3d& axis, double radius)
{
    return std::fabs(length(cross(p - start, axis)) - radius);
}

// The root mean square distance of the points from the plane through their
// centroid across their smallest spread.
double planeScatterOf(const std::vector<Vector3d>& points)
{
    Vector3d centroid;
    for (const Vector3d& p : points)
        centroid = centroid + p;
    centroid = centroid / static_cast<double>(points.size());
    double m[9] = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (const Vector3d& p : points) {
        const Vector3d d = p - centroid;
        const double v[3] = { d.x, d.y, d.z };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[3 * i + j] += v[i] * v[j];
    }
    // The smallest eigenvalue of the scatter matrix is the sum of squared
    // distances from the best plane: the closed form of a symmetric 3 x 3.
    const double q = (m[0] + m[4] + m[8]) / 3.0;
    const double offDiagonal = m[1] * m[1] + m[2] * m[2] + m[5] * m[5];
    const double p2 = (m[0] - q) * (m[0] - q) + (m[4] - q) * (m[4] - q) + (m[8] - q) * (m[8] - q) + 2.0 * offDiagonal;
    double smallest = q;
    if (p2 > 0.0) {
        const double p = std::sqrt(p2 / 6.0);
        double b[9];
        for (int i = 0; i < 9; ++i)
            b[i] = (m[i] - (i % 4 == 0 ? q : 0.0)) / p;
        const double determinant = b[0] * (b[4] * b[8] - b[5] * b[7]) - b[1] * (b[3] * b[8] - b[5] * b[6])
            + b[2] * (b[3] * b[7] - b[4] * b[6]);
        const double phi = std::acos(std::clamp(determinant / 2.0, -1.0, 1.0)) / 3.0;
        smallest = q + 2.0 * p * std::cos(phi + 2.0 * M_PI / 3.0);
    }
    return std::sqrt(std::max(0.0, smallest) / static_cast<double>(points.size()));
}

// The standard error of the radius of a cylinder fitted by least squares to
// the points with the scatter given: from the normal equations of the
// distances from the surface in five unknowns (the radius, two shifts of
// the axis across itself and two turns of it about its middle).
double radiusError(const std::vector<Vector3d>& points, const Vector3d& start, const Vector3d& axis, double scatter)
{
    const Vector3d e1 = perpendicular(axis);
    const Vector3d e2 = cross(axis, e1);
    double middle = 0.0;
    for (const Vector3d& p : points)
        middle += dot(p - start, axis);
    middle /= static_cast<double>(points.size());
    const Vector3d centre = start + axis * middle;
    double n[5][5] = {};
    for (const Vector3d& p : points) {
        const Vector3d d = p - centre;
        const double t = dot(d, axis);
        const Vector3d radial = unit(d - axis * t);
        const double row[5] = { -1.0, -dot(radial, e1), -dot(radial, e2), -t * dot(radial, cross(e1, axis)),
            -t * dot(radial, cross(e2, axis)) };
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                n[i][j] += row[i] * row[j];
    }
    // The radius's entry of the inverse of the normal equations.
    double inverse[25];
    if (!minv(5, &n[0][0], inverse))
        return std::numeric_limits<double>::infinity();
    const double variance = inverse[0];
    return variance > 0.0 ? scatter * std::sqrt(variance) : std::numeric_limits<double>::infinity();
}

// The arc round the axis that the points span (all round but the largest
// gap between neighbouring angles) and the largest gap inside it, in
// degrees.
void arcOf(
    const std::vector<Vector3d>& points, const Vector3d& start, const Vector3d& axis, double& spanned, double& inner)
{
    const Vector3d e1 = perpendicular(axis);
    const Vector3d e2 = cross(axis, e1);
    std::vector<double> angles;
    angles.reserve(points.size());
    for (const Vector3d& p : points)
        angles.push_back(std::atan2(dot(p - start, e2), dot(p - start, e1)) * degreesPerTurnRadian);
    std::sort(angles.begin(), angles.end());
    double largest = 0.0;
    inner = 0.0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double gap = i + 1 < angles.size() ? angles[i + 1] - angles[i] : angles.front() + 360.0 - angles.back();
        if (gap > largest) {
            inner = largest;
            largest = gap;
        } else if (gap > inner) {
            inner = gap;
        }
    }
    spanned = 360.0 - largest;
}

} // namespace

PickedPipeCheck checkPickedPipe(const std::vector<Vector3d>& points, const std::vector<char>& used,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, const Vector3d* pick)
{
    PickedPipeCheck check;
    check.pointCount = static_cast<int>(points.size());
    const Vector3d axis = unit(end - start);
    std::vector<Vector3d> kept;
    double squares = 0.0;
    for (std::size_t i = 0; i < points.size() && i < used.size(); ++i) {
        if (!used[i])
            continue;
        kept.push_back(points[i]);
        const double d = distanceFromSurface(points[i], start, axis, radius);
        squares += d * d;
    }
    check.usedCount = static_cast<int>(kept.size());
    if (pick)
        check.pickOffset = distanceFromSurface(*pick, start, axis, radius);
    if (check.usedCount < minimumUsedPoints || !(length(end - start) > 0.0) || !(radius > 0.0)) {
        check.verdict = PickedPipeCheck::Verdict::TooFewPoints;
        return check;
    }
    check.scatter = std::sqrt(squares / check.usedCount);
    check.planeScatter = planeScatterOf(kept);
    check.diameterError = 2.0 * radiusError(kept, start, axis, check.scatter);
    arcOf(kept, start, axis, check.spannedArc, check.largestGap);
    if (!(check.planeScatter > curvedBeyondScatter * check.scatter))
        check.verdict = PickedPipeCheck::Verdict::Flat;
    else if (check.largestGap >= stripsGapShare * check.spannedArc)
        check.verdict = PickedPipeCheck::Verdict::SeparateStrips;
    else if (pick && check.pickOffset > pickInTolerances * tolerance)
        check.verdict = PickedPipeCheck::Verdict::OffThePick;
    else if (!(check.diameterError <= pickedPipeLoosestDiameter * 2.0 * radius))
        check.verdict = PickedPipeCheck::Verdict::Loose;
    else
        check.verdict = PickedPipeCheck::Verdict::Held;
    return check;
}

std::string pickedPipeRefusal(
    const PickedPipeCheck& check, double radius, double tolerance, const std::string& pipeName)
{
    const auto metres
        = [](double value, int decimals) { return formatLengthString(value, true, ioUnitsMetres, decimals); };
    const std::string pipe = pipeName + " (diameter " + metres(2.0 * radius, 4) + ")";
    const std::string used = "the " + std::to_string(check.usedCount) + " points it used";
    switch (check.verdict) {
    case PickedPipeCheck::Verdict::Held:
        return std::string();
    case PickedPipeCheck::Verdict::TooFewPoints:
        return pipe + " rests on " + std::to_string(check.usedCount) + " of the " + std::to_string(check.pointCount)
            + " points about it, too few to measure it.";
    case PickedPipeCheck::Verdict::Flat:
        return pipe + " is held no better than by a plane: " + used + " lie " + metres(check.planeScatter, 4)
            + " from the plane that fits them best (root mean square), against " + metres(check.scatter, 4)
            + " from the pipe, so the surface is flat and nothing fixes a diameter.";
    case PickedPipeCheck::Verdict::SeparateStrips: {
        const auto degrees = [](double angle) { return std::to_string(static_cast<int>(std::lround(angle))); };
        return pipe + " joins separate strips of points: " + used + " lie round it in strips ("
            + degrees(check.largestGap) + " degrees empty within the " + degrees(check.spannedArc)
            + " degrees they span), such as two walls meeting in a corner, which pipes of any size can join.";
    }
    case PickedPipeCheck::Verdict::OffThePick:
        return pipe + " does not pass through the picked point, which lies " + metres(check.pickOffset, 4)
            + " from its surface, beyond twice the fit's tolerance of " + metres(tolerance, 4)
            + ": it is another surface beside or behind the one picked.";
    case PickedPipeCheck::Verdict::Loose:
        return pipe + " is fixed only loosely: " + used + " fix its diameter to within " + metres(check.diameterError, 4)
            + " (one standard error), too loosely to measure it, as they see too little of its curve. A pick where "
            + "more of the pipe is seen across, or Fit Pipe to Cloud over a longer stretch of it, measures it.";
    }
    return std::string();
}
