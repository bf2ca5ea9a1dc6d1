#include "fitting/ConeLeastSquares.h"

#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitSpread.h"
#include "fitting/PolishInliers.h"
#include "math/Numerical.h"

#include <algorithm>
#include <cmath>
#include <limits>

double coneEstimateDistance(const Vector3d& p, const ConeEstimate& cone)
{
    const Vector3d e = p - cone.point;
    const double h = dot(e, cone.direction);
    const double t = length(e - cone.direction * h);
    return (t - cone.radius - cone.slope * h) / std::sqrt(1.0 + cone.slope * cone.slope);
}

ConeNormals coneNormals(const std::vector<Vector3d>& points, const ConeEstimate& cone, double* squaresMoments)
{
    ConeNormals n;
    n.at = cone;
    if (points.empty())
        return n;
    const Vector3d d = cone.direction;
    double along = 0.0;
    for (const Vector3d& p : points)
        along += dot(p - cone.point, d);
    along /= double(points.size());
    n.at.point = cone.point + d * along;
    n.at.radius = cone.radius + cone.slope * along;
    Vector3d u1, u2;
    cylinderCrossDirections(d, u1, u2);
    const double scale = 1.0 / std::sqrt(1.0 + cone.slope * cone.slope);
    for (const Vector3d& p : points) {
        const Vector3d e = p - n.at.point;
        const double u = dot(e, u1), v = dot(e, u2), h = dot(e, d);
        const double t = std::sqrt(u * u + v * v);
        if (!(t > 0.0))
            continue;
        const double cu = u / t, cv = v / t;
        const double lean = h / t + cone.slope;
        // The distance's derivatives by the six unknowns (the normal's
        // scale held: it moves with the slope only by what the distance
        // times the slope gives, nothing at the fit).
        const double g[6] = { -u * lean * scale, -v * lean * scale, -scale, -cu * scale, -cv * scale, -h * scale };
        const double r = (t - n.at.radius - cone.slope * h) * scale;
        for (int j = 0; j < 6; ++j) {
            for (int k = j; k < 6; ++k)
                n.matrix[j * 6 + k] += g[j] * g[k];
            n.rhs[j] -= g[j] * r;
        }
        if (squaresMoments)
            for (int j = 0; j < 6; ++j)
                for (int k = j; k < 6; ++k)
                    squaresMoments[j * 6 + k] += g[j] * g[k] * r * r;
        n.sumOfSquares += r * r;
        ++n.count;
    }
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < j; ++k) {
            n.matrix[j * 6 + k] = n.matrix[k * 6 + j];
            if (squaresMoments)
                squaresMoments[j * 6 + k] = squaresMoments[k * 6 + j];
        }
    return n;
}

ConeEstimate stepCone(const ConeNormals& normals, const double step[6])
{
    const ConeEstimate& at = normals.at;
    Vector3d u1, u2;
    cylinderCrossDirections(at.direction, u1, u2);
    ConeEstimate moved;
    moved.direction = unit(at.direction + u1 * step[0] + u2 * step[1]);
    moved.radius = at.radius + step[2];
    moved.point = at.point + u1 * step[3] + u2 * step[4];
    moved.slope = at.slope + step[5];
    return moved;
}

namespace conefit {

// The sum of the points' squared distances from a surface.
template <class Distance>
double squaresOf(const std::vector<Vector3d>& points, const Distance& distance)
{
    double sum = 0.0;
    for (const Vector3d& p : points) {
        const double r = distance(p);
        sum += r * r;
    }
    return sum;
}

double sumOfSquares(const std::vector<Vector3d>& points, const ConeEstimate& cone)
{
    return squaresOf(points, [&](const Vector3d& p) { return coneEstimateDistance(p, cone); });
}

// The cone's part in the polish the searches share.
struct ConeShape {
    using Model = ConeEstimate;
    static constexpr int unknowns = 6;
    static constexpr int sizeUnknown = 2;
    static std::vector<int> inliersOf(
        const std::vector<Vector3d>& points, const std::vector<int>& list, const ConeEstimate& cone, double band)
    {
        std::vector<int> in;
        for (int i : list)
            if (std::fabs(coneEstimateDistance(points[std::size_t(i)], cone)) <= band)
                in.push_back(i);
        return in;
    }
    static double sumOfSquares(const std::vector<Vector3d>& points, const ConeEstimate& cone)
    {
        return conefit::sumOfSquares(points, cone);
    }
    static ConeNormals normalsOf(const std::vector<Vector3d>& points, const ConeEstimate& cone)
    {
        return coneNormals(points, cone);
    }
    static bool solve(const ConeNormals& normals, double delta[6])
    {
        return polishing::solveNormals<6>(normals, delta);
    }
    static ConeEstimate stepped(const ConeNormals& normals, const ConeEstimate&, const double delta[6])
    {
        return stepCone(normals, delta);
    }
    static bool usable(const ConeEstimate& cone)
    {
        return std::isfinite(cone.radius) && std::isfinite(cone.slope) && cone.radius > 0.0
            && std::isfinite(cone.point.x + cone.point.y + cone.point.z);
    }
};

} // namespace conefit

std::vector<int> polishCone(
    const std::vector<Vector3d>& points, const std::vector<int>& list, ConeEstimate& cone, double tolerance)
{
    return polishing::polishInliers<conefit::ConeShape>(points, list, cone, tolerance);
}

namespace conefit {

// Where the points' span along the cone's axis ends, from its point.
void spanAlong(const std::vector<Vector3d>& points, const ConeEstimate& cone, double& low, double& high)
{
    low = high = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double h = dot(points[i] - cone.point, cone.direction);
        low = i == 0 ? h : std::min(low, h);
        high = i == 0 ? h : std::max(high, h);
    }
}

// From the points' own distances, the spread of the diameter and of the
// axis's place at either end of the span low..high about the cone's
// point; false where they do not fix the cone.
bool formalSpread(const std::vector<Vector3d>& points, const ConeEstimate& cone, double low, double high,
    double& diameter, double& axis)
{
    if (points.size() <= 6)
        return false;
    double middle[36] = {};
    const ConeNormals normals = coneNormals(points, cone, middle);
    double inverse[36];
    if (normals.count <= 6 || !minv(6, normals.matrix, inverse))
        return false;
    double c[36];
    fitspread::sandwichCovariance(inverse, middle, 6, normals.count, c);
    // The span about the point the normals were taken at.
    const double shift = dot(normals.at.point - cone.point, cone.direction);
    double radius = 0.0, place = 0.0;
    for (const double end : { low - shift, high - shift }) {
        radius = std::max(radius, c[2 * 6 + 2] + end * end * c[5 * 6 + 5] + 2.0 * end * c[2 * 6 + 5]);
        double across = 0.0;
        for (int k = 0; k < 2; ++k)
            across += c[(3 + k) * 6 + 3 + k] + end * end * c[k * 6 + k] + 2.0 * end * c[k * 6 + 3 + k];
        place = std::max(place, across);
    }
    diameter = 2.0 * fitspread::spreadDeviations * std::sqrt(std::max(0.0, radius));
    axis = fitspread::spreadDeviations * std::sqrt(std::max(0.0, place));
    return std::isfinite(diameter) && std::isfinite(axis);
}

// The cone's outward unit normal at p.
Vector3d outwardAt(const Vector3d& p, const ConeEstimate& cone)
{
    const Vector3d e = p - cone.point;
    const Vector3d across = e - cone.direction * dot(e, cone.direction);
    const double off = length(across);
    if (!(off > 0.0))
        return Vector3d();
    return unit(across / off - cone.direction * cone.slope);
}

// The points whose beams meet the cone nearer square than sine says (of
// the angle from its normal, as seen across its axis).
std::vector<Vector3d> awayFromTheSilhouette(
    const std::vector<Vector3d>& points, const ConeEstimate& cone, const fitspread::Guess& beams, double sine)
{
    std::vector<Vector3d> inner;
    for (const Vector3d& p : points) {
        const Vector3d outward = outwardAt(p, cone);
        if (!(length(outward) > 0.0))
            continue;
        const Vector3d beam = fitspread::beamTo(beams, p, outward);
        const Vector3d acrossBeam = beam - cone.direction * dot(beam, cone.direction);
        const Vector3d acrossNormal = outward - cone.direction * dot(outward, cone.direction);
        const double sideways = length(acrossBeam), normalAcross = length(acrossNormal);
        if (!(sideways > 0.0) || !(normalAcross > 0.0))
            continue;
        const double facing = -dot(acrossBeam, acrossNormal) / (sideways * normalAcross);
        if (facing > 0.0 && std::sqrt(std::max(0.0, 1.0 - facing * facing)) < sine)
            inner.push_back(p);
    }
    return inner;
}

// The cone fitted by least squares to the points from a cone near it.
bool refitCone(const std::vector<Vector3d>& points, ConeEstimate& cone)
{
    for (int iteration = 0; iteration < 10; ++iteration) {
        const ConeNormals normals = coneNormals(points, cone);
        double step[6] = {};
        if (!ConeShape::solve(normals, step) || !std::isfinite(step[2]) || !std::isfinite(step[5]))
            return false;
        cone = stepCone(normals, step);
        if (std::fabs(step[2]) + std::fabs(step[3]) + std::fabs(step[4]) < 1e-9 * (1.0 + cone.radius))
            break;
    }
    return ConeShape::usable(cone);
}

// How far apart two cones' radii and axes lie at the ends of a span along
// the first's axis (about its point).
void conesApart(const ConeEstimate& first, const ConeEstimate& second, double low, double high, double& radii,
    double& axes)
{
    radii = axes = 0.0;
    for (const double h : { low, high }) {
        const Vector3d p = first.point + first.direction * h;
        const Vector3d w = p - second.point;
        const double along = dot(w, second.direction);
        axes = std::max(axes, length(w - second.direction * along));
        radii = std::max(radii, std::fabs((first.radius + first.slope * h) - (second.radius + second.slope * along)));
    }
}

} // namespace conefit

ConeSpread coneSpread(const std::vector<Vector3d>& points, const ConeEstimate& cone,
    const std::vector<Vector3d>& stations, const Vector3d* eye)
{
    using namespace conefit;
    ConeSpread whole;
    whole.cone = cone;
    double low = 0.0, high = 0.0;
    spanAlong(points, cone, low, high);
    if (!formalSpread(points, cone, low, high, whole.diameter, whole.axis)) {
        whole.diameter = whole.axis = std::numeric_limits<double>::infinity();
        return whole;
    }
    if (stations.empty() && !eye)
        return whole;
    const std::vector<fitspread::Guess> guesses
        = fitspread::guessesFor(stations, eye, [] { return std::vector<Vector3d>(); });
    if (guesses.empty() || guesses.back().empty())
        return whole;
    // As for a pipe (CylinderSupport.cpp): the inner fits are set against
    // the whole's; the inner points are of the whole, so the two differ by
    // chance by about the spread the inner fit adds to the whole's.
    const auto beyondChance = [](double apart, double innerSpread, double wholeSpread, double deviations) {
        const double chance = std::sqrt(std::max(innerSpread * innerSpread - wholeSpread * wholeSpread,
                                  0.25 * innerSpread * innerSpread))
            / fitspread::spreadDeviations;
        return apart > deviations * chance;
    };
    ConeEstimate base = cone;
    double baseDiameter = whole.diameter, baseAxis = whole.axis;
    bool pulled = false;
    for (const double sine : fitspread::silhouetteSines) {
        std::vector<Vector3d> inner;
        ConeEstimate fitted = base;
        bool fits = true;
        for (int round = 0; fits && round < fitspread::silhouetteRounds; ++round) {
            std::vector<Vector3d> again = awayFromTheSilhouette(points, fitted, guesses.back(), sine);
            fits = again.size() >= fitspread::fewestAwayFromTheSilhouette && again.size() < points.size();
            const bool same = again.size() == inner.size();
            inner.swap(again);
            fits = fits && refitCone(inner, fitted);
            if (same)
                break;
        }
        double diameter = 0.0, axis = 0.0;
        if (!fits || !formalSpread(inner, fitted, low - dot(fitted.point - cone.point, cone.direction),
                high - dot(fitted.point - cone.point, cone.direction), diameter, axis))
            break;
        double radii = 0.0, axes = 0.0;
        conesApart(base, fitted, low - dot(base.point - cone.point, cone.direction),
            high - dot(base.point - cone.point, cone.direction), radii, axes);
        if (!beyondChance(2.0 * radii, diameter, baseDiameter, fitspread::silhouetteChance)
            && !beyondChance(axes, axis, baseAxis, fitspread::silhouetteChance))
            break;
        pulled = true;
        base = fitted;
        baseDiameter = diameter;
        baseAxis = axis;
    }
    if (!pulled)
        return whole;
    // What remains of the pull is in doubt: up to as much as the inner
    // points shed, twice.
    ConeSpread out;
    out.cone = base;
    out.pulled = true;
    double radii = 0.0, axes = 0.0;
    conesApart(cone, base, low, high, radii, axes);
    out.diameter = baseDiameter + fitspread::silhouetteDoubt * 2.0 * radii;
    out.axis = baseAxis + fitspread::silhouetteDoubt * axes;
    return out;
}

Vector3d EccentricCone::line() const { return unit(direction - flat * slope); }

double EccentricCone::slopeAlongLine() const { return slope / std::sqrt(1.0 + slope * slope); }

double eccentricDistance(const Vector3d& p, const EccentricCone& c)
{
    const Vector3d e = p - c.point;
    const double h = dot(e, c.direction);
    const double t = length(e - (c.direction - c.flat * c.slope) * h);
    return (t - c.radius - c.slope * h) / std::sqrt(1.0 + c.slope * c.slope);
}

namespace conefit {

constexpr int eccentricUnknowns = 7;

// The cone moved by a step of its seven unknowns: two tilts of the
// direction, the radius, two shifts of the point across, the slope, a turn
// of the flat about the direction.
EccentricCone stepEccentric(const EccentricCone& c, const double* step)
{
    Vector3d u1, u2;
    cylinderCrossDirections(c.direction, u1, u2);
    EccentricCone moved;
    moved.direction = unit(c.direction + u1 * step[0] + u2 * step[1]);
    moved.radius = c.radius + step[2];
    moved.point = c.point + u1 * step[3] + u2 * step[4];
    moved.slope = c.slope + step[5];
    const Vector3d flat = c.flat + cross(c.direction, c.flat) * step[6];
    moved.flat = unit(flat - moved.direction * dot(flat, moved.direction));
    return moved;
}

struct EccentricNormals {
    double matrix[eccentricUnknowns * eccentricUnknowns] = {};
    double rhs[eccentricUnknowns] = {};
    double middle[eccentricUnknowns * eccentricUnknowns] = {};
    double sumOfSquares = 0.0;
    int count = 0;
};

// The normal equations by numerical derivatives, with the sum of g g' r^2.
EccentricNormals eccentricNormals(const std::vector<Vector3d>& points, const EccentricCone& c)
{
    constexpr int m = eccentricUnknowns;
    EccentricNormals n;
    constexpr double delta = 1e-7;
    EccentricCone moved[m];
    for (int j = 0; j < m; ++j) {
        double step[m] = {};
        step[j] = delta;
        moved[j] = stepEccentric(c, step);
    }
    for (const Vector3d& p : points) {
        const double r = eccentricDistance(p, c);
        double g[m];
        for (int j = 0; j < m; ++j)
            g[j] = (eccentricDistance(p, moved[j]) - r) / delta;
        for (int j = 0; j < m; ++j) {
            for (int k = j; k < m; ++k) {
                n.matrix[j * m + k] += g[j] * g[k];
                n.middle[j * m + k] += g[j] * g[k] * r * r;
            }
            n.rhs[j] -= g[j] * r;
        }
        n.sumOfSquares += r * r;
        ++n.count;
    }
    for (int j = 0; j < m; ++j)
        for (int k = 0; k < j; ++k) {
            n.matrix[j * m + k] = n.matrix[k * m + j];
            n.middle[j * m + k] = n.middle[k * m + j];
        }
    return n;
}

double eccentricSumOfSquares(const std::vector<Vector3d>& points, const EccentricCone& c)
{
    return squaresOf(points, [&](const Vector3d& p) { return eccentricDistance(p, c); });
}

// Levenberg-Marquardt steps from c; its sum of squares.
double refineEccentric(const std::vector<Vector3d>& points, EccentricCone& c, int iterations)
{
    constexpr int m = eccentricUnknowns;
    double damping = 1e-3;
    double squares = eccentricSumOfSquares(points, c);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const EccentricNormals n = eccentricNormals(points, c);
        bool lowered = false;
        double size = 0.0;
        for (int attempt = 0; attempt < 8 && !lowered; ++attempt) {
            double damped[m * m], inverse[m * m];
            std::copy(n.matrix, n.matrix + m * m, damped);
            for (int j = 0; j < m; ++j)
                damped[j * m + j] *= 1.0 + damping;
            if (!minv(m, damped, inverse))
                return squares;
            double step[m] = {};
            for (int j = 0; j < m; ++j)
                for (int k = 0; k < m; ++k)
                    step[j] += inverse[j * m + k] * n.rhs[k];
            const EccentricCone moved = stepEccentric(c, step);
            const double again = eccentricSumOfSquares(points, moved);
            if (moved.radius > 0.0 && std::isfinite(again) && again < squares) {
                c = moved;
                size = std::fabs(squares - again);
                squares = again;
                lowered = true;
                damping = std::max(1e-9, damping * 0.1);
            } else {
                damping *= 10.0;
            }
        }
        if (!lowered || size < 1e-12 * squares)
            break;
    }
    return squares;
}

} // namespace conefit

bool fitEccentricCone(const std::vector<Vector3d>& points, const ConeEstimate& right, EccentricFit& out)
{
    using namespace conefit;
    constexpr int m = eccentricUnknowns;
    if (points.size() <= std::size_t(4 * m) || !(std::fabs(right.slope) > 0.0))
        return false;
    // The flat is tried all round the right cone, on an even share of the
    // points; the best taken on to all of them.
    const std::size_t stride = std::max<std::size_t>(1, points.size() / 3000);
    std::vector<Vector3d> share;
    for (std::size_t i = 0; i < points.size(); i += stride)
        share.push_back(points[i]);
    Vector3d u1, u2;
    cylinderCrossDirections(right.direction, u1, u2);
    EccentricCone best;
    double bestSquares = std::numeric_limits<double>::infinity();
    constexpr int turns = 8;
    for (int k = 0; k < turns; ++k) {
        const double angle = 2.0 * 3.14159265358979323846 * k / turns;
        EccentricCone c;
        c.flat = u1 * std::cos(angle) + u2 * std::sin(angle);
        // The right cone's axis runs midway between the flat and the side
        // across from it: its side towards the flat runs along the
        // eccentric's direction, whose radius changes as the right cone's.
        c.direction = unit(right.direction + c.flat * right.slope);
        c.point = right.point;
        c.radius = right.radius;
        c.slope = right.slope;
        const double squares = refineEccentric(share, c, 15);
        if (squares < bestSquares) {
            bestSquares = squares;
            best = c;
        }
    }
    if (!std::isfinite(bestSquares))
        return false;
    out.cone = best;
    if (!refitEccentricCone(points, out))
        return false;
    best = out.cone;
    // A fit that ran off from the right cone (its slope, and so its
    // distances' scale, run wild) is none.
    if (!(std::fabs(best.slope - right.slope) <= 0.5 * std::fabs(right.slope) + 0.02)
        || !(dot(best.line(), right.direction) >= std::cos(2.0 * std::atan(std::fabs(right.slope)) + 0.02)))
        return false;
    out.rightSumOfSquares = 0.0;
    for (const Vector3d& p : points) {
        const double r = coneEstimateDistance(p, right);
        out.rightSumOfSquares += r * r;
    }
    return true;
}

bool refitEccentricCone(const std::vector<Vector3d>& points, EccentricFit& out)
{
    using namespace conefit;
    constexpr int m = eccentricUnknowns;
    if (points.size() <= std::size_t(4 * m))
        return false;
    EccentricCone best = out.cone;
    out.sumOfSquares = refineEccentric(points, best, 20);
    const EccentricNormals n = eccentricNormals(points, best);
    double inverse[m * m];
    if (!minv(m, n.matrix, inverse))
        return false;
    double covariance[m * m];
    fitspread::sandwichCovariance(inverse, n.middle, m, n.count, covariance);
    out.cone = best;
    out.count = n.count;
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double h = dot(points[i] - best.point, best.direction);
        low = i == 0 ? h : std::min(low, h);
        high = i == 0 ? h : std::max(high, h);
    }
    // The radius at an end moves by the radius and the slope; its centre
    // across by the point's shifts and the tilts, and by the flat's turn
    // times the step across (h slope, square to the flat), together: on a
    // gentle taper the flat's turn and the tilts move the centre against
    // each other, each loosely fixed where the line of the centres is not.
    const double* C = covariance;
    Vector3d u1, u2;
    cylinderCrossDirections(best.direction, u1, u2);
    const Vector3d turned = cross(best.direction, best.flat);
    double radius = 0.0, place = 0.0;
    for (const double h : { low, high }) {
        radius = std::max(radius, C[2 * m + 2] + h * h * C[5 * m + 5] + 2.0 * h * C[2 * m + 5]);
        double across = 0.0;
        for (int k = 0; k < 2; ++k) {
            double J[m] = {};
            J[k] = h;
            J[3 + k] = 1.0;
            J[6] = -best.slope * h * dot(turned, k == 0 ? u1 : u2);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < m; ++j)
                    across += J[i] * C[i * m + j] * J[j];
        }
        place = std::max(place, across);
    }
    out.diameter = 2.0 * fitspread::spreadDeviations * std::sqrt(std::max(0.0, radius));
    out.axis = fitspread::spreadDeviations * std::sqrt(std::max(0.0, place));
    return std::isfinite(out.diameter) && std::isfinite(out.axis);
}

std::vector<Vector3d> coneAwayFromTheSilhouette(const std::vector<Vector3d>& points, const ConeEstimate& cone,
    const std::vector<Vector3d>& stations, const Vector3d* eye, double sine)
{
    const std::vector<fitspread::Guess> guesses
        = fitspread::guessesFor(stations, eye, [] { return std::vector<Vector3d>(); });
    if (guesses.empty() || guesses.back().empty())
        return {};
    return conefit::awayFromTheSilhouette(points, cone, guesses.back(), sine);
}
