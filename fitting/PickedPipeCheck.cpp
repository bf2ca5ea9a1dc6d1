#include "fitting/PickedPipeCheck.h"

#include "fitting/CylinderLeastSquares.h"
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

// The picked point may lie off the fitted surface by twice the tolerance
// the fit classified its points with: beyond that, the pick is not on it.
constexpr double pickInTolerances = 2.0;

double distanceFromSurface(const Vector3d& p, const Vector3d& start, const Vector3d& axis, double radius)
{
    return std::fabs(length(cross(p - start, axis)) - radius);
}

// The standard error of the radius of a cylinder fitted by least squares to
// the points with the scatter given: from the normal equations of the
// distances from the surface in its five unknowns.
double radiusError(
    const std::vector<Vector3d>& points, const Vector3d& start, const Vector3d& axis, double radius, double scatter)
{
    CylinderEstimate cylinder;
    cylinder.point = start;
    cylinder.direction = axis;
    cylinder.radius = radius;
    const double variance = cylinderRadiusVarianceFactor(cylinderNormals(points, cylinder));
    return variance > 0.0 ? scatter * std::sqrt(variance) : std::numeric_limits<double>::infinity();
}

} // namespace

PickedPipeCheck checkPickedPipe(const std::vector<Vector3d>& points, const std::vector<char>& used,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, const Vector3d* pick)
{
    PickedPipeCheck check;
    check.pointCount = static_cast<int>(points.size());
    const Vector3d axis = unit(end - start);
    std::vector<Vector3d> kept;
    for (std::size_t i = 0; i < points.size() && i < used.size(); ++i)
        if (used[i])
            kept.push_back(points[i]);
    check.usedCount = static_cast<int>(kept.size());
    if (pick)
        check.pickOffset = distanceFromSurface(*pick, start, axis, radius);
    if (check.usedCount < minimumUsedPoints || !(length(end - start) > 0.0) || !(radius > 0.0)) {
        check.verdict = PickedPipeCheck::Verdict::TooFewPoints;
        return check;
    }
    static_cast<CylinderCrossSection&>(check) = cylinderCrossSection(kept, start, axis, radius);
    check.diameterError = 2.0 * radiusError(kept, start, axis, radius, check.scatter);
    if (!(check.straightness > curvedBeyondScatter * check.scatter))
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
        return pipe + " is held no better than by a plane: " + used + " lie " + metres(check.straightness, 4)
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
