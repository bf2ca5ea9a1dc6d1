#include "fitting/PickedPipeCheck.h"

#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitSpread.h"
#include "fitting/OutlinedObject.h"
#include "fitting/PolishInliers.h"
#include "math/Strings.h"
#include "services/LengthUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// Gauss-Newton steps of the least-squares fit to the used points, from
// the fit given (which lies near it), at most.
constexpr int leastSquaresSteps = 10;

double distanceFromSurface(const Vector3d& p, const Vector3d& start, const Vector3d& axis, double radius)
{
    return std::fabs(length(cross(p - start, axis)) - radius);
}

// The cylinder fitted by least squares to the points, from the one given
// (the given one where the steps fail).
CylinderEstimate leastSquaresOf(const std::vector<Vector3d>& points, const CylinderEstimate& given)
{
    CylinderEstimate fitted = given;
    for (int step = 0; step < leastSquaresSteps; ++step) {
        const CylinderNormals normals = cylinderNormals(points, fitted);
        double delta[5];
        if (!solveCylinderNormals(normals, delta))
            return given;
        fitted = stepCylinder(normals.at, delta);
        if (!(fitted.radius > 0.0) || !std::isfinite(fitted.radius) || !(length(fitted.direction) > 0.5))
            return given;
        if (std::fabs(delta[2]) + std::fabs(delta[3]) + std::fabs(delta[4]) < 1e-9)
            break;
    }
    return fitted;
}

double offTheSurface(const Vector3d& p, const CylinderEstimate& c)
{
    return distanceFromSurface(p, c.point, c.direction, c.radius);
}

// The pipe as measured: the cylinder fitted by least squares to the points
// on it, and those points, from the fit given and the points it used. The
// spread describes a least-squares fit: one that weighs the points
// otherwise (the robust fit, the polish that weighs those near its band
// less) lies apart from it where the points fix the pipe loosely, by more
// than the spread allows. And points that scatter nearly as widely as the
// band the fit kept lose their outer ones to it, on the side it leans to,
// which the spread knows nothing of: the band widens to three times their
// scatter, from the tolerance up to twice it, over all the points given,
// until the points in it stay as many.
struct Measured {
    CylinderEstimate cylinder;
    std::vector<Vector3d> on;
};

Measured measuredPipe(const std::vector<Vector3d>& points, std::vector<Vector3d> used, const CylinderEstimate& given,
    double tolerance)
{
    Measured out { leastSquaresOf(used, given), std::move(used) };
    // The band widens as the searches' polish widens theirs, over as many
    // passes at the most.
    for (int pass = 0; pass < polishing::polishPasses; ++pass) {
        double squares = 0.0;
        for (const Vector3d& p : out.on) {
            const double off = offTheSurface(p, out.cylinder);
            squares += off * off;
        }
        const double band = polishing::widenedBandOf(squares, out.on.size(), tolerance);
        std::vector<Vector3d> within;
        for (const Vector3d& p : points)
            if (offTheSurface(p, out.cylinder) < band)
                within.push_back(p);
        if (within.size() <= minimumUsedPoints || within.size() == out.on.size())
            break;
        out.on = std::move(within);
        out.cylinder = leastSquaresOf(out.on, out.cylinder);
    }
    return out;
}

} // namespace

PickedPipeCheck checkPickedPipe(const std::vector<Vector3d>& points, const std::vector<char>& used,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, const Vector3d& station,
    const Vector3d* pick)
{
    PickedPipeCheck check;
    check.pointCount = static_cast<int>(points.size());
    check.start = start;
    check.end = end;
    check.radius = radius;
    check.diameterSpread = check.axisSpread = std::numeric_limits<double>::infinity();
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
    // What the points show of the fit checked, with its figures.
    const bool flat = !(check.straightness > curvedBeyondScatter * check.scatter);
    const bool strips = check.largestGap >= stripsGapShare * check.spannedArc;
    if (flat || strips || (pick && check.pickOffset > pickInTolerances * tolerance)) {
        check.verdict = flat ? PickedPipeCheck::Verdict::Flat
            : strips         ? PickedPipeCheck::Verdict::SeparateStrips
                             : PickedPipeCheck::Verdict::OffThePick;
        return check;
    }
    // The pipe is the surface the scanner met at the pick, grown from there:
    // a ball there is none, and a cylinder that holds the picked point but
    // not the surface about it (a ball's belt, the edge of a board) is of
    // another surface.
    if (pick) {
        const OutlinedObject object = OutlinedObject::atPick(points, station, *pick, tolerance);
        if (object.seen()) {
            check.shown = object.named();
            const bool ball = object.kind() == OutlinedObject::Kind::Ball;
            if (ball
                || !object.shows([&](const Vector3d& p) { return distanceFromSurface(p, start, axis, radius); },
                    pickInTolerances * tolerance)) {
                check.verdict = ball ? PickedPipeCheck::Verdict::Ball : PickedPipeCheck::Verdict::OffThePick;
                return check;
            }
        }
    }
    // The pipe as measured, its spread, and its figures with the bias of
    // the scanner's range noise taken out: the scanner's place is known, so
    // its beams are.
    CylinderEstimate given;
    given.point = start;
    given.direction = axis;
    given.radius = radius;
    const Measured measured = measuredPipe(points, std::move(kept), given, tolerance);
    const CylinderSpread spread = cylinderSpread(measured.on, measured.cylinder, { station }, nullptr);
    check.measuredCount = static_cast<int>(measured.on.size());
    check.diameterSpread = 2.0 * spread.radius;
    check.axisSpread = spread.axis;
    check.noiseBiasShare = spread.biasShare;
    if (std::isfinite(spread.radius) && spread.cylinder.radius > 0.0) {
        const CylinderEstimate& pipe = spread.cylinder;
        const Vector3d direction = unit(pipe.direction);
        check.radius = pipe.radius;
        check.start = pipe.point + direction * dot(start - pipe.point, direction);
        check.end = pipe.point + direction * dot(end - pipe.point, direction);
    }
    if (spread.pastReckoning)
        check.verdict = PickedPipeCheck::Verdict::Swamped;
    else if (!(check.diameterSpread <= pickedPipeLoosestDiameter * 2.0 * check.radius))
        check.verdict = PickedPipeCheck::Verdict::Loose;
    else
        check.verdict = PickedPipeCheck::Verdict::Held;
    return check;
}

std::string pickedPipeRefusal(const PickedPipeCheck& check, double tolerance, const std::string& pipeName)
{
    const auto metres
        = [](double value, int decimals) { return formatLengthString(value, true, ioUnitsMetres, decimals); };
    const auto percent = [](double share) { return std::to_string(static_cast<int>(std::lround(100.0 * share))); };
    // To a tenth of a percent.
    const auto percentOf = [](double share) { return formatFixed(100.0 * share, 1); };
    const std::string pipe = pipeName + " (diameter " + metres(2.0 * check.radius, 4) + ")";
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
        if (check.pickOffset <= pickInTolerances * tolerance && !check.shown.empty())
            return pipe + " is not the surface the pick shows, " + check.shown
                + ": the points about the pick lie off it.";
        return pipe + " does not pass through the picked point, which lies " + metres(check.pickOffset, 4)
            + " from its surface, beyond twice the fit's tolerance of " + metres(tolerance, 4)
            + ": it is another surface beside or behind the one picked.";
    case PickedPipeCheck::Verdict::Ball:
        return pipe + " is not what the pick shows, " + check.shown + ", which is no pipe.";
    case PickedPipeCheck::Verdict::Loose:
        return pipe + " is fixed only loosely: the " + std::to_string(check.measuredCount)
            + " points it was measured on fix its diameter to within +/- " + metres(check.diameterSpread, 4) + " ("
            + percentOf(check.diameterSpread / (2.0 * check.radius)) + " % of it) and its axis to within +/- "
            + metres(check.axisSpread, 4)
            + " (both together, 19 times in 20, with what may remain of the bias that a scanner's noise along its "
              "beams gives such a fit once it is taken out): too loosely to measure it to "
            + percentOf(pickedPipeLoosestDiameter)
            + " % of its diameter, as they see too little of its curve for their scatter. A pick where more of the "
              "pipe is seen across, or Fit Pipe to Cloud over a longer stretch of it, measures it.";
    case PickedPipeCheck::Verdict::Swamped:
        return pipe + " rests on points that scatter too far for its curve: " + used + " scatter by "
            + metres(check.scatter, 4) + " about it (" + percent(check.scatter / check.radius)
            + " % of its radius), and a scanner's noise along its beams bends a pipe fitted to such points by "
            + percent(check.noiseBiasShare) + " % of its radius, more than can be reckoned, so nothing fixes the "
              "diameter.";
    }
    return std::string();
}
