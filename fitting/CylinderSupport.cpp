#include "fitting/CylinderSupport.h"

#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitSpread.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A cylinder has five unknowns (two for the axis direction, two for its
// place, one for the radius): fewer points cannot fix it.
constexpr int cylinderUnknowns = 5;

// Points on a flat surface lie as close to their best straight line across
// the axis as to any cylinder through them, give or take their scatter;
// the points of a curved surface lie clearly further from that line than
// from the cylinder. A third further is clearly: a curve of depth s adds
// about 0.3 s to the distance from the line (in quadrature with the
// scatter), so that a pipe whose points bend by three times their scatter
// is not flat, while a fit that bends flat points by itself lies further
// from them than their line does.
constexpr double curvedStraightnessInScatters = 1.35;
// A scatter below a tenth of a millimetre, under any scanner's resolution,
// counts as that much: points that lie exactly on a plane are flat, whatever
// cylinder they are fitted with.
constexpr double leastScatter = 0.0001;

// The used points must lie along one arc. When the largest empty stretch
// inside the arc they span is as long as all of the covered rest, they
// fall apart into separate strips, which cylinders of any size can join.
constexpr double largestGapShare = 0.5;

// Points that span less than half the radius across the axis cover under a
// twelfth of the circle (a chord of half a radius subtends 29 degrees): the
// diameter is then carried out far beyond anything drawn round.
constexpr double minWidthInRadii = 0.5;

// The width of the points across the axis is taken as their largest extent
// over this many directions in the plane across it: within 1 - cos(5
// degrees), under half a percent, of the true width.
constexpr int widthDirections = 36;

constexpr double degreesPerRadian = 180.0 / M_PI;

} // namespace

CylinderCrossSection cylinderCrossSection(
    const std::vector<Vector3d>& points, const Vector3d& start, const Vector3d& axis, double radius)
{
    CylinderCrossSection section;
    if (points.empty())
        return section;
    const Vector3d across = perpendicular(axis);
    const Vector3d third = cross(axis, across);
    // The points seen along the axis: positions in the plane across it,
    // their angles around it, and their scatter about the surface.
    const std::size_t count = points.size();
    std::vector<double> u, v, angles;
    u.reserve(count);
    v.reserve(count);
    angles.reserve(count);
    double sumSquares = 0.0;
    for (const Vector3d& p : points) {
        const Vector3d d = p - start;
        const double pu = dot(d, across), pv = dot(d, third);
        u.push_back(pu);
        v.push_back(pv);
        angles.push_back(std::atan2(pv, pu) * degreesPerRadian);
        const double off = std::sqrt(pu * pu + pv * pv) - radius;
        sumSquares += off * off;
    }
    const double n = static_cast<double>(count);
    section.scatter = std::sqrt(sumSquares / n);

    // The straight line that fits the points best across the axis, and
    // their spread about it.
    double mu = 0.0, mv = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        mu += u[i];
        mv += v[i];
    }
    mu /= n;
    mv /= n;
    double suu = 0.0, svv = 0.0, suv = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        suu += (u[i] - mu) * (u[i] - mu);
        svv += (v[i] - mv) * (v[i] - mv);
        suv += (u[i] - mu) * (v[i] - mv);
    }
    // The line runs along the larger principal direction; the bend is
    // measured along the smaller one.
    const double lineAngle = 0.5 * std::atan2(2.0 * suv, suu - svv);
    const double nu = -std::sin(lineAngle), nv = std::cos(lineAngle);
    double below = 0.0, above = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double off = (u[i] - mu) * nu + (v[i] - mv) * nv;
        if (i == 0 || off < below)
            below = off;
        if (i == 0 || off > above)
            above = off;
        squares += off * off;
    }
    section.bend = above - below;
    section.straightness = std::sqrt(squares / n);

    // The arc spanned: all round but the largest gap between neighbouring
    // angles; the largest gap inside it is the next one.
    std::sort(angles.begin(), angles.end());
    double largest = 0.0, inner = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double gap = i + 1 < count ? angles[i + 1] - angles[i] : angles.front() + 360.0 - angles.back();
        if (gap > largest) {
            inner = largest;
            largest = gap;
        } else if (gap > inner) {
            inner = gap;
        }
    }
    section.spannedArc = 360.0 - largest;
    section.largestGap = inner;
    return section;
}

CylinderSupport assessCylinderSupport(const std::vector<Vector3d>& points, const std::vector<char>& inliers,
    const Vector3d& start, const Vector3d& end, double radius, double /*tolerance*/, double spacing)
{
    CylinderSupport support;
    support.pointCount = static_cast<int>(points.size());
    const Vector3d axis = unit(end - start);
    const Vector3d across = perpendicular(axis);
    const Vector3d third = cross(axis, across);
    // The width of all the points across the axis, and the points used.
    std::vector<Vector3d> used;
    // Every point goes through each direction: kept free of branches, the
    // loop over the directions runs several at a time.
    double low[widthDirections], high[widthDirections], cosines[widthDirections], sines[widthDirections];
    for (int k = 0; k < widthDirections; ++k) {
        cosines[k] = std::cos(M_PI * k / widthDirections);
        sines[k] = std::sin(M_PI * k / widthDirections);
        low[k] = std::numeric_limits<double>::infinity();
        high[k] = -std::numeric_limits<double>::infinity();
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d d = points[i] - start;
        const double pu = dot(d, across), pv = dot(d, third);
        for (int k = 0; k < widthDirections; ++k) {
            const double along = pu * cosines[k] + pv * sines[k];
            low[k] = std::min(low[k], along);
            high[k] = std::max(high[k], along);
        }
        if (i < inliers.size() && inliers[i])
            used.push_back(points[i]);
    }
    for (int k = 0; k < widthDirections && !points.empty(); ++k)
        support.cloudWidth = std::max(support.cloudWidth, high[k] - low[k]);
    support.usedCount = static_cast<int>(used.size());
    if (support.usedCount < cylinderUnknowns || !(length(end - start) > 0.0))
        return support;

    static_cast<CylinderCrossSection&>(support) = cylinderCrossSection(used, start, axis, radius);
    const CylinderUncertainty uncertainty = cylinderUncertainty(used, start, axis, radius);
    support.radiusUncertainty = uncertainty.radius;
    support.axisUncertainty = uncertainty.axis;

    if (!(support.straightness > curvedStraightnessInScatters * std::max(support.scatter, leastScatter)))
        support.verdict = CylinderSupport::Verdict::Flat;
    else if (support.largestGap >= largestGapShare * support.spannedArc
        && radius * support.largestGap / degreesPerRadian > spacing)
        support.verdict = CylinderSupport::Verdict::SeparateStrips;
    else if (support.cloudWidth < minWidthInRadii * radius)
        support.verdict = CylinderSupport::Verdict::Doubtful;
    else
        support.verdict = CylinderSupport::Verdict::Supported;
    return support;
}

double cylinderRadiusUncertainty(
    const std::vector<Vector3d>& points, const Vector3d& point, const Vector3d& direction, double radius)
{
    return cylinderUncertainty(points, point, direction, radius).radius;
}

namespace {

// The standard deviation of the axis's place across it (the root mean
// square of its distance from where it lies, in both directions across
// it) at the end of the points' span along it where that is the larger
// (low and high from the unknowns' axis point), from the unknowns'
// covariance: an end moves in direction k by the shift (unknown 3 + k) and
// the tilt (unknown k) times its distance along the axis.
double axisDeviation(const double covariance[25], double low, double high)
{
    double worst = 0.0;
    for (double h : { low, high }) {
        double variance = 0.0;
        for (int k = 0; k < 2; ++k) {
            const double tilt = covariance[k * 5 + k], shift = covariance[(3 + k) * 5 + 3 + k],
                         both = covariance[k * 5 + 3 + k];
            variance += shift + h * h * tilt + 2.0 * h * both;
        }
        worst = std::max(worst, variance);
    }
    return std::sqrt(worst);
}

// Where the points' span along the axis ends, from the axis point at.
void spanAlong(const std::vector<Vector3d>& points, const CylinderEstimate& at, double& low, double& high)
{
    low = high = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double h = dot(points[i] - at.point, at.direction);
        low = i == 0 ? h : std::min(low, h);
        high = i == 0 ? h : std::max(high, h);
    }
}

} // namespace

CylinderUncertainty cylinderUncertainty(
    const std::vector<Vector3d>& points, const Vector3d& point, const Vector3d& direction, double radius)
{
    CylinderUncertainty out;
    if (points.size() <= 5)
        return out;
    CylinderEstimate cylinder;
    cylinder.point = point;
    cylinder.direction = unit(direction);
    cylinder.radius = radius;
    const CylinderNormals normals = cylinderNormals(points, cylinder);
    double inverse[25];
    if (normals.count <= 5 || !cylinderNormalsInverse(normals, inverse) || !(inverse[2 * 5 + 2] > 0.0))
        return out;
    // The variance of one distance from its scatter over the points, less
    // the five unknowns fitted to them.
    const double variance = normals.sumOfSquares / (normals.count - 5);
    double covariance[25];
    for (int j = 0; j < 25; ++j)
        covariance[j] = variance * inverse[j];
    out.radius = std::sqrt(covariance[2 * 5 + 2]);
    double low = 0.0, high = 0.0;
    spanAlong(points, normals.at, low, high);
    out.axis = axisDeviation(covariance, low, high);
    return out;
}

namespace {

// Two fits of the same points that differ by less than four standard
// deviations, or by less than half a percent, are one measurement.
constexpr double agreeingDeviations = 4.0;
constexpr double agreeingShare = 0.005;

} // namespace

bool radiiAgree(double first, double second, double sigma)
{
    const double apart = std::fabs(first - second);
    return apart <= agreeingDeviations * sigma || apart <= agreeingShare * std::max(first, second);
}

namespace {

// A point as the fit sees it about the axis (at the points' middle along
// it): its place along the axis, its distance from it and the unit
// directions out from it, across it (u, v in the two directions u1, u2 the
// unknowns take) and in space; false for a point on the axis.
struct AboutTheAxis {
    double h, t, u, v;
    Vector3d outward;
};

bool aboutTheAxis(
    const Vector3d& p, const CylinderEstimate& at, const Vector3d& u1, const Vector3d& u2, AboutTheAxis& a)
{
    const Vector3d e = p - at.point;
    const double u = dot(e, u1), v = dot(e, u2);
    a.t = std::sqrt(u * u + v * v);
    if (!(a.t > 0.0))
        return false;
    a.h = dot(e, at.direction);
    a.u = u / a.t;
    a.v = v / a.t;
    a.outward = u1 * a.u + u2 * a.v;
    return true;
}

// The biases of the cylinder's five unknowns (at normals.at) that a
// scanner's noise along and across the beams of the guess gives a fit to
// the points (see FitSpread.h); none when they cannot be reckoned.
std::vector<fitspread::Bias> cylinderNoiseBiases(const std::vector<Vector3d>& points, const CylinderNormals& normals,
    const double inverse[25], const fitspread::Guess& guess)
{
    const CylinderEstimate& at = normals.at;
    const double radius = at.radius;
    Vector3d u1, u2;
    cylinderCrossDirections(at.direction, u1, u2);
    // Per point, along its beam or across it.
    const auto visit = [&](fitspread::NoiseSums& sums, bool across) {
        AboutTheAxis a;
        for (const Vector3d& p : points) {
            if (!aboutTheAxis(p, at, u1, u2, a))
                continue;
            // Round the axis, (-v, u) in the directions across it.
            const double tu = -a.v, tv = a.u;
            const Vector3d round = cross(at.direction, a.outward);
            const double g[5] = { -a.h * a.u, -a.h * a.v, -1.0, -a.u, -a.v };
            // A point's error e along the unit direction b moves its
            // distance from the surface by e bn + e^2 bt^2 / 2r (bn, bt the
            // direction's parts along the outward normal and round the
            // axis) and its derivatives g by e g1: the unknowns' bias is
            // -N^-1 sum (bt^2 / 2r g + bn g1) times the variance of e.
            const auto term = [&](const Vector3d& b, double* out) {
                const double ba = dot(b, at.direction), bn = dot(b, a.outward), bt = dot(b, round);
                const double g1[5] = { -(ba * a.u + a.h * bt * tu / radius), -(ba * a.v + a.h * bt * tv / radius),
                    0.0, -bt * tu / radius, -bt * tv / radius };
                for (int j = 0; j < 5; ++j)
                    out[j] += bt * bt / (2.0 * radius) * g[j] + bn * g1[j];
            };
            double rangeSquared = 1.0;
            const Vector3d beam = fitspread::beamTo(guess, p, a.outward, &rangeSquared);
            double terms[5] = {};
            if (across) {
                Vector3d first, second;
                cylinderCrossDirections(beam, first, second);
                term(first, terms);
                term(second, terms);
                sums.addAcross(terms, rangeSquared);
            } else {
                term(beam, terms);
                sums.add(terms, dot(beam, a.outward), rangeSquared, a.t - radius);
            }
        }
    };
    fitspread::NoiseSums sums(5);
    visit(sums, false);
    return fitspread::biasesOf(sums, inverse, [&](fitspread::NoiseSums& more) { visit(more, true); });
}

// The blocks the points of a cylinder are resampled in: the arc they span
// round the axis in this many, their span along it in this many.
constexpr int blocksRound = 4;
constexpr int blocksAlong = 3;

// A monotonic stand-in for the angle of (x, y) from the x axis, from -2 to
// 2: blocks of the arc need its order, not its degrees.
double pseudoAngle(double x, double y)
{
    const double sum = std::fabs(x) + std::fabs(y);
    if (!(sum > 0.0))
        return 0.0;
    const double p = y / sum;
    return x >= 0.0 ? p : (y >= 0.0 ? 2.0 - p : -2.0 - p);
}

// The covariance of the five unknowns (at normals.at) from the fit's own
// residuals, by blocks of the points round and along the axis; false where
// it cannot be had. Of many points an even share is resampled (the spread of
// all of them is that of the share, scaled by their numbers).
bool cylinderResampledCovariance(const std::vector<Vector3d>& points, const CylinderEstimate& at, double low,
    double high, double covariance[25])
{
    Vector3d u1, u2;
    cylinderCrossDirections(at.direction, u1, u2);
    const std::size_t stride = (points.size() + fitspread::BlockResampling::mostPoints - 1)
        / fitspread::BlockResampling::mostPoints;
    // Each point about the axis once: the blocks need the arc's ends before
    // a point can be put in one.
    std::vector<AboutTheAxis> about;
    about.reserve(points.size() / stride + 1);
    // The angle round the axis from the middle of the points' outward
    // directions, so that the arc they span does not wrap.
    Vector3d middle;
    AboutTheAxis a;
    for (std::size_t i = 0; i < points.size(); i += stride)
        if (aboutTheAxis(points[i], at, u1, u2, a)) {
            middle += a.outward;
            about.push_back(a);
        }
    if (!(length(middle) > 0.0))
        return false;
    middle = unit(middle);
    const Vector3d side = cross(at.direction, middle);
    std::vector<double> angles(about.size());
    double lowest = 0.0, highest = 0.0;
    for (std::size_t i = 0; i < about.size(); ++i) {
        const double angle = pseudoAngle(dot(about[i].outward, middle), dot(about[i].outward, side));
        angles[i] = angle;
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
    }
    fitspread::BlockResampling blocks(5);
    for (std::size_t i = 0; i < about.size(); ++i) {
        const AboutTheAxis& p = about[i];
        const double g[5] = { -p.h * p.u, -p.h * p.v, -1.0, -p.u, -p.v };
        blocks.add(fitspread::blockOf(angles[i], lowest, highest, blocksRound, p.h, low, high, blocksAlong), g,
            p.t - at.radius);
    }
    if (!blocks.covariance(covariance))
        return false;
    for (int j = 0; j < 25; ++j)
        covariance[j] /= double(stride);
    return true;
}

} // namespace

namespace {

CylinderSpread spreadOfPoints(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder,
    const std::vector<Vector3d>& stations, const Vector3d* eye)
{
    CylinderSpread out;
    out.cylinder = cylinder;
    // Points that do not fix the cylinder fix nothing of it.
    out.radius = out.axis = out.formalRadius = out.formalAxis = std::numeric_limits<double>::infinity();
    if (points.size() <= 5)
        return out;
    CylinderEstimate unitAxis = cylinder;
    unitAxis.direction = unit(cylinder.direction);
    double middle[25] = {};
    const CylinderNormals normals = cylinderNormals(points, unitAxis, nullptr, middle);
    double inverse[25];
    if (!cylinderNormalsInverse(normals, inverse) || !(inverse[2 * 5 + 2] > 0.0))
        return out;
    const CylinderEstimate& at = normals.at;
    double covariance[25];
    fitspread::sandwichCovariance(inverse, middle, 5, normals.count, covariance);
    double low = 0.0, high = 0.0;
    spanAlong(points, at, low, high);
    out.formalRadius = fitspread::spreadDeviations * std::sqrt(std::max(0.0, covariance[2 * 5 + 2]));
    out.formalAxis = fitspread::spreadDeviations * axisDeviation(covariance, low, high);
    out.radius = out.formalRadius;
    out.axis = out.formalAxis;

    const auto outward = [&] {
        Vector3d u1, u2;
        cylinderCrossDirections(at.direction, u1, u2);
        std::vector<Vector3d> normalsOut;
        AboutTheAxis a;
        for (const Vector3d& p : points)
            if (aboutTheAxis(p, at, u1, u2, a))
                normalsOut.push_back(a.outward);
        return normalsOut;
    };
    // The scanners that saw the points: those some of the points face. A
    // station in the next room, behind a wall the pipe stands before, saw
    // none of them, and its beams say nothing of their noise.
    std::vector<Vector3d> seenFrom;
    {
        Vector3d u1, u2;
        cylinderCrossDirections(at.direction, u1, u2);
        AboutTheAxis a;
        for (const Vector3d& station : stations)
            for (const Vector3d& p : points)
                if (aboutTheAxis(p, at, u1, u2, a) && dot(a.outward, station - p) > 0.0) {
                    seenFrom.push_back(station);
                    break;
                }
    }
    const fitspread::Correction correction = fitspread::correctionOf(
        fitspread::guessesFor(seenFrom.empty() ? stations : seenFrom, eye, outward),
        [&](const fitspread::Guess& guess) { return cylinderNoiseBiases(points, normals, inverse, guess); }, 5, 2,
        cylinder.radius);
    if (!correction.reckoned)
        return out;
    out.biasShare = correction.share;
    out.pastReckoning = correction.pastReckoning;
    out.cylinder = stepCylinder(at, correction.step);
    out.radiusCorrection = correction.step[2];
    // What may remain of the bias adds to the spread as it stands: at
    // either end of the points' span, the shift across and the tilt times
    // the distance along.
    out.radius += correction.doubt[2];
    double axisDoubt = 0.0;
    for (const double h : { low, high })
        axisDoubt = std::max(axisDoubt,
            std::hypot(correction.doubt[3] + std::fabs(h) * correction.doubt[0],
                correction.doubt[4] + std::fabs(h) * correction.doubt[1]));
    out.axis += axisDoubt;
    double resampled[25];
    const bool isResampled = cylinderResampledCovariance(points, at, low, high, resampled);
    // What the fit's own residuals say, where they say more than all of
    // that.
    if (isResampled) {
        const double beyond = fitspread::BlockResampling::beyondChance;
        const double radius = fitspread::spreadDeviations * std::sqrt(std::max(0.0, resampled[2 * 5 + 2]));
        const double axis = fitspread::spreadDeviations * axisDeviation(resampled, low, high);
        if (radius > beyond * out.radius)
            out.radius = radius;
        if (axis > beyond * out.axis)
            out.axis = axis;
    }
    return out;
}

// The points whose beams meet the cylinder's surface nearer square than
// sine says (of the angle from its normal, as seen across its axis).
std::vector<Vector3d> awayFromTheSilhouette(
    const std::vector<Vector3d>& points, const CylinderEstimate& at, const fitspread::Guess& beams, double sine)
{
    std::vector<Vector3d> inner;
    Vector3d u1, u2;
    cylinderCrossDirections(at.direction, u1, u2);
    AboutTheAxis a;
    for (const Vector3d& p : points) {
        if (!aboutTheAxis(p, at, u1, u2, a))
            continue;
        const Vector3d beam = fitspread::beamTo(beams, p, a.outward);
        const Vector3d acrossBeam = beam - at.direction * dot(beam, at.direction);
        const double sideways = length(acrossBeam);
        if (!(sideways > 0.0))
            continue;
        const double facing = -dot(acrossBeam, a.outward) / sideways;
        if (facing > 0.0 && std::sqrt(std::max(0.0, 1.0 - facing * facing)) < sine)
            inner.push_back(p);
    }
    return inner;
}

// The cylinder fitted by least squares to points from a fit near it.
bool refitCylinder(const std::vector<Vector3d>& points, CylinderEstimate& cylinder)
{
    for (int iteration = 0; iteration < 8; ++iteration) {
        const CylinderNormals normals = cylinderNormals(points, cylinder);
        double step[5];
        if (!solveCylinderNormals(normals, step) || !std::isfinite(step[2]))
            return false;
        cylinder = stepCylinder(normals.at, step);
        cylinder.direction = unit(cylinder.direction);
        if (std::fabs(step[2]) + std::fabs(step[3]) + std::fabs(step[4]) < 1e-9 * (1.0 + cylinder.radius))
            break;
    }
    return cylinder.radius > 0.0 && std::isfinite(cylinder.radius);
}

// How far apart two axes lie at the ends of a span along the first.
double axesApart(const CylinderEstimate& first, const CylinderEstimate& second, double low, double high)
{
    double apart = 0.0;
    for (const double h : { low, high }) {
        const Vector3d p = first.point + first.direction * h;
        const Vector3d w = p - second.point;
        apart = std::max(apart, length(w - second.direction * dot(w, second.direction)));
    }
    return apart;
}

// From the points' scatter and number alone, the spread of the radius
// and of the axis's place of a cylinder fitted to them; false where they
// do not fix it.
bool formalSpread(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder, double& radius, double& axis)
{
    if (points.size() <= 5)
        return false;
    double middle[25] = {};
    const CylinderNormals normals = cylinderNormals(points, cylinder, nullptr, middle);
    double inverse[25];
    if (!cylinderNormalsInverse(normals, inverse) || !(inverse[2 * 5 + 2] > 0.0))
        return false;
    double covariance[25];
    fitspread::sandwichCovariance(inverse, middle, 5, normals.count, covariance);
    double low = 0.0, high = 0.0;
    spanAlong(points, normals.at, low, high);
    radius = fitspread::spreadDeviations * std::sqrt(std::max(0.0, covariance[2 * 5 + 2]));
    axis = fitspread::spreadDeviations * axisDeviation(covariance, low, high);
    return std::isfinite(radius) && std::isfinite(axis);
}

} // namespace

CylinderSpread cylinderSpread(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder,
    const std::vector<Vector3d>& stations, const Vector3d* eye)
{
    CylinderSpread whole = spreadOfPoints(points, cylinder, stations, eye);
    // A beam has a width that grows with the range. Where its spot grazes a
    // pipe's flank its far part lies deeper than its middle, and where part
    // of it passes the silhouette the point stands along the beam's middle,
    // outside the pipe, at the range of the part that met it: the points at
    // the flanks pull the fit wide, by up to the spot's width, which no
    // noise model of single points foresees. The fits of the points the
    // beams meet nearer square tell (each point from the scanner facing it
    // most squarely; where no scanner's place is known, from the eye; else
    // nothing tells).
    if (!std::isfinite(whole.radius) || !std::isfinite(whole.axis) || (stations.empty() && !eye))
        return whole;
    const std::vector<fitspread::Guess> guesses
        = fitspread::guessesFor(stations, eye, [] { return std::vector<Vector3d>(); });
    if (guesses.empty() || guesses.back().empty())
        return whole;
    double low = 0.0, high = 0.0;
    spanAlong(points, whole.cylinder, low, high);
    CylinderEstimate raw = cylinder;
    raw.direction = unit(raw.direction);
    // The inner fits as least squares made them, before their correction
    // for the noise (which reckons the pull as noise), are set against the
    // whole's: the inner points are of the whole, so the two differ by
    // chance by about the spread the inner fit adds to the whole's.
    const auto beyondChance = [](double apart, double innerSpread, double wholeSpread, double deviations) {
        const double chance = std::sqrt(std::max(innerSpread * innerSpread - wholeSpread * wholeSpread,
                                  0.25 * innerSpread * innerSpread))
            / fitspread::spreadDeviations;
        return apart > deviations * chance;
    };
    // The least trimmed inner fit apart from the whole beyond chance shows
    // the pull and is the fit, unless one trimmed further is apart from it
    // beyond chance as well (the pull reaching further in). They are told
    // apart by their points' scatter and number alone; only the fit chosen
    // is reckoned in full.
    // Of many points an even share is tried (their spreads are those of
    // the share); the fit chosen is then made of all of them.
    const std::size_t stride = (points.size() + fitspread::silhouetteMostPoints - 1) / fitspread::silhouetteMostPoints;
    std::vector<Vector3d> share;
    if (stride > 1)
        for (std::size_t i = 0; i < points.size(); i += stride)
            share.push_back(points[i]);
    const std::vector<Vector3d>& tried = stride > 1 ? share : points;
    CylinderEstimate base = raw, chosenRaw = raw;
    double baseRadius = whole.formalRadius, baseAxis = whole.formalAxis;
    if (stride > 1 && !formalSpread(tried, raw, baseRadius, baseAxis))
        return whole;
    std::vector<Vector3d> chosenPoints;
    double chosenSine = 1.0;
    bool pulled = false;
    for (const double sine : fitspread::silhouetteSines) {
        // The flanks as the fit of the inner points has them: a fit pulled
        // wide puts its flanks beyond the real ones, so the inner points
        // are taken again about each fit of them until they stay the same.
        std::vector<Vector3d> inner;
        CylinderEstimate fitted = base;
        bool fits = true, trimsNothing = false;
        for (int round = 0; fits && round < fitspread::silhouetteRounds; ++round) {
            std::vector<Vector3d> again = awayFromTheSilhouette(tried, fitted, guesses.back(), sine);
            // Where the points reach no nearer the silhouette than this
            // (the flanks set aside as mixed, or never met), the next sine
            // in tells.
            trimsNothing = round == 0 && again.size() == tried.size();
            fits = again.size() >= fitspread::fewestAwayFromTheSilhouette && again.size() < tried.size();
            const bool same = again.size() == inner.size();
            inner.swap(again);
            fits = fits && refitCylinder(inner, fitted);
            if (same)
                break;
        }
        if (trimsNothing)
            continue;
        double radius = 0.0, axis = 0.0;
        if (!fits || !formalSpread(inner, fitted, radius, axis))
            break;
        if (!beyondChance(base.radius - fitted.radius, radius, baseRadius, fitspread::silhouetteNarrowerChance)
            && !beyondChance(fitted.radius - base.radius, radius, baseRadius, fitspread::silhouetteChance)
            && !beyondChance(axesApart(base, fitted, low, high), axis, baseAxis, fitspread::silhouetteChance))
            break;
        pulled = true;
        chosenRaw = base = fitted;
        baseRadius = radius;
        baseAxis = axis;
        chosenSine = sine;
        chosenPoints.swap(inner);
    }
    if (!pulled)
        return whole;
    if (stride > 1) {
        chosenPoints = awayFromTheSilhouette(points, chosenRaw, guesses.back(), chosenSine);
        if (!refitCylinder(chosenPoints, chosenRaw))
            return whole;
    }
    CylinderSpread chosen = spreadOfPoints(chosenPoints, chosenRaw, stations, eye);
    if (!std::isfinite(chosen.radius) || !std::isfinite(chosen.axis) || chosen.pastReckoning)
        chosen = whole;
    // The fit is the narrower of the two, as a spot only widens what it
    // meets (the inner fit's correction for the noise takes what the spot
    // did for noise, and may widen it). What remains of the pull is in
    // doubt: up to as much as the inner points shed (the fits' difference
    // as least squares made them, twice), or how far the two's corrections
    // took them apart.
    CylinderSpread out = chosen.cylinder.radius <= whole.cylinder.radius ? chosen : whole;
    const double radiusDoubt = std::max(fitspread::silhouetteDoubt * std::fabs(chosenRaw.radius - raw.radius),
        std::fabs(chosen.cylinder.radius - whole.cylinder.radius));
    const double axisDoubt = std::max(fitspread::silhouetteDoubt * axesApart(raw, chosenRaw, low, high),
        axesApart(whole.cylinder, chosen.cylinder, low, high));
    out.radius += radiusDoubt;
    out.axis += axisDoubt;
    out.biasShare = std::max(out.biasShare, radiusDoubt / std::max(out.cylinder.radius, 1e-12));
    return out;
}
