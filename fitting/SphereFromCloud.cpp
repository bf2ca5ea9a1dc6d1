// The sphere in a cloud of points the user outlined (fitSphereToCloud): the
// cloud split into its surfaces, each searched for spheres, the one nearest
// the middle of the outline as the eye saw it taken, its figures from every
// point of the scans about it, and judged by them. See CloudSurfaces.h.

#include "fitting/ShapeFromCloud.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitDrivers.h"
#include "fitting/FitSpread.h"
#include "fitting/ModelFit.h"
#include "fitting/OutlinedObject.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/PolishInliers.h"
#include "fitting/ScanPointReader.h"
#include "fitting/SphereCore.h"
#include "math/Numerical.h"
#include "math/Random.h"
#include "math/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

using namespace cloudsurfaces;

// The helpers are named apart from those of the library's other files,
// which a unity build compiles with this one.
namespace spheresearch {

// The generator's seed for every search: the same points, the same fits.
constexpr unsigned searchSeed = 1;
// A surface needs this many points to be searched for a sphere: it has four
// unknowns, and a handful of points more decides little.
constexpr int fewestSpherePoints = 12;
// Whether a point lies on the sphere as one surface with it is told from
// its neighbours within this many point spacings of it, and no further
// than this share of the radius, where the sphere still lies nearly flat.
constexpr double reachInSpacings = 3.0;
constexpr double reachInRadii = 0.5;
// The fits one search may make: a few for each floor and wall in the
// outline, one for each ball.
constexpr int mostFits = 24;
// The search fits accept a sphere that a tenth of a surface's points lie on
// when none has the share the settings ask: the checks, not the share,
// judge it.
constexpr double searchSupport = 0.1;
// The polish's widest band, in tolerances: points within it of a surface
// are on it.
using polishing::widestBand;
// Points on a flat surface lie as close to their best plane as to any
// sphere through them, give or take their scatter; those of a ball lie
// clearly further from it (as a cylinder's from their best line across
// its axis, CylinderSupport). A scatter below a tenth of a millimetre
// counts as that much.
constexpr double curvedStraightnessInScatters = 1.35;
constexpr double leastScatter = 0.0001;
// A sphere wider than this many times the extent of the points on it is
// what a robust fit finds on a flat stretch: the points show nothing of its
// curve.
constexpr double widestForItsPoints = 5.0;
// The points a sphere is held by are one surface: at least this share of
// them linked together.
constexpr double oneSurfaceShare = 0.9;
// Points over a cap of a sphere lie this share of its depth from their best
// plane (root mean square; the depths of points spread evenly over a cap
// spread evenly); those of a patch of it, at least this share of that.
constexpr double capStraightnessShare = 0.29;
constexpr double leastCapShare = 0.25;
// Points before a sphere that lie on no sphere the points hold hide it
// when there are at least this many within this many of the picture's cells
// of the middle of the outline as seen.
constexpr int fewestHidingPoints = 3;
constexpr double middleCellsNear = 3.0;
// Two fits of the same points that differ by less than four standard
// deviations, or by less than half a percent, are one measurement.
constexpr double agreeingDeviations = 4.0;
constexpr double agreeingShare = 0.005;

struct Sphere {
    Vector3d centre;
    double radius = 0.0;
};

double offSphere(const Vector3d& p, const Sphere& s) { return length(p - s.centre) - s.radius; }

bool usable(const Sphere& s)
{
    return std::isfinite(s.radius) && s.radius > 0.0 && std::isfinite(s.centre.x) && std::isfinite(s.centre.y)
        && std::isfinite(s.centre.z);
}

// The robust fit of the engine to the listed points; its status in status.
bool robustSphere(const std::vector<Vector3d>& points, const std::vector<int>& list, const ModelFit& settings,
    Sphere& out, int* status = nullptr)
{
    if (int(list.size()) < fewestSpherePoints)
        return false;
    Vector3d middle;
    std::vector<double> xyz = aboutTheirMiddle(points, list, middle);
    SphereCore* core = nullptr;
    for (const double support : { settings.minSupport, searchSupport }) {
        ModelFit fit(xyz.data(), int(list.size()), &settings, 1);
        fit.setMinSupport(support);
        fit.reportContext = nullptr;
        core = fitSphere(fit);
        if (status)
            *status = fit.status;
        if (core || support <= searchSupport)
            break;
    }
    if (!core)
        return false;
    out.centre = core->centre + middle;
    out.radius = std::fabs(core->radius);
    delete core;
    return usable(out);
}

std::vector<int> inliersOf(
    const std::vector<Vector3d>& points, const std::vector<int>& list, const Sphere& s, double band)
{
    std::vector<int> inliers;
    for (int i : list)
        if (std::fabs(offSphere(points[std::size_t(i)], s)) < band)
            inliers.push_back(i);
    return inliers;
}

// The normal equations of the points' distances from the sphere's surface
// over its four unknowns (the centre's three coordinates, the radius).
struct SphereNormals {
    double matrix[16] = {};
    double rhs[4] = {};
    double sumOfSquares = 0.0;
    int count = 0;
};

// With squaresMoments (four by four, zeroed by the caller), the sum of
// g g' r^2 over the points as well: what each point's own distance gives
// the unknowns' covariance (FitSpread.h).
SphereNormals sphereNormals(const std::vector<Vector3d>& points, const Sphere& s, double* squaresMoments = nullptr)
{
    SphereNormals n;
    for (const Vector3d& p : points) {
        const Vector3d d = p - s.centre;
        const double t = length(d);
        if (!(t > 0.0))
            continue;
        const double g[4] = { -d.x / t, -d.y / t, -d.z / t, -1.0 };
        const double r = t - s.radius;
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k)
                n.matrix[j * 4 + k] += g[j] * g[k];
            n.rhs[j] -= g[j] * r;
        }
        if (squaresMoments)
            for (int j = 0; j < 16; ++j)
                squaresMoments[j] += g[j / 4] * g[j % 4] * r * r;
        n.sumOfSquares += r * r;
        ++n.count;
    }
    return n;
}

double sumOfSquares(const std::vector<Vector3d>& points, const Sphere& s)
{
    double sum = 0.0;
    for (const Vector3d& p : points) {
        const double r = offSphere(p, s);
        sum += r * r;
    }
    return sum;
}

// The sphere's part in the polish the searches share: four unknowns, the
// centre's three coordinates and the radius.
struct SphereShape {
    using Model = Sphere;
    static constexpr int unknowns = 4;
    static constexpr int sizeUnknown = 3;
    static std::vector<int> inliersOf(
        const std::vector<Vector3d>& points, const std::vector<int>& list, const Sphere& s, double band)
    {
        return spheresearch::inliersOf(points, list, s, band);
    }
    static double sumOfSquares(const std::vector<Vector3d>& points, const Sphere& s)
    {
        return spheresearch::sumOfSquares(points, s);
    }
    static SphereNormals normalsOf(const std::vector<Vector3d>& points, const Sphere& s)
    {
        return sphereNormals(points, s);
    }
    static bool solve(const SphereNormals& normals, double delta[4])
    {
        return polishing::solveNormals<4>(normals, delta);
    }
    static Sphere stepped(const SphereNormals&, const Sphere& s, const double delta[4])
    {
        Sphere moved;
        moved.centre = s.centre + Vector3d(delta[0], delta[1], delta[2]);
        moved.radius = s.radius + delta[3];
        return moved;
    }
    static bool usable(const Sphere& s) { return spheresearch::usable(s); }
};

// Least squares over the inliers among the listed points, and the inliers
// again, until they stay the same.
std::vector<int> polish(const std::vector<Vector3d>& points, const std::vector<int>& list, Sphere& s, double tolerance)
{
    return polishing::polishInliers<SphereShape>(points, list, s, tolerance);
}

// The smallest eigenvalue of the symmetric 3 x 3 matrix (row by row).
double smallestEigenvalue(const double m[9])
{
    const double p1 = m[1] * m[1] + m[2] * m[2] + m[5] * m[5];
    const double q = (m[0] + m[4] + m[8]) / 3.0;
    const double p2 = (m[0] - q) * (m[0] - q) + (m[4] - q) * (m[4] - q) + (m[8] - q) * (m[8] - q) + 2.0 * p1;
    const double p = std::sqrt(p2 / 6.0);
    if (!(p > 0.0))
        return q;
    double b[9];
    for (int i = 0; i < 9; ++i)
        b[i] = (m[i] - (i % 4 == 0 ? q : 0.0)) / p;
    const double det = b[0] * (b[4] * b[8] - b[5] * b[7]) - b[1] * (b[3] * b[8] - b[5] * b[6])
        + b[2] * (b[3] * b[7] - b[4] * b[6]);
    const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
    return q + 2.0 * p * std::cos(phi + 2.0 * M_PI / 3.0);
}

// The root mean square distance of the points from their best plane.
double straightnessOf(const std::vector<Vector3d>& on)
{
    if (on.size() < 3)
        return 0.0;
    const double n = double(on.size());
    Vector3d mean;
    for (const Vector3d& p : on)
        mean += p;
    mean = mean / n;
    double covariance[9] = {};
    for (const Vector3d& p : on) {
        const double d[3] = { p.x - mean.x, p.y - mean.y, p.z - mean.z };
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                covariance[j * 3 + k] += d[j] * d[k] / n;
    }
    return std::sqrt(std::max(0.0, smallestEigenvalue(covariance)));
}

// How the points a sphere used lie about it.
struct SphereSupport {
    enum class Verdict {
        Supported,
        // The points lie about as close to their best plane as to the
        // sphere: they do not show its curve.
        Flat,
        // The sphere is far wider than the points on it span.
        Wide,
        // The points lie on separate surfaces, which spheres of many sizes
        // can join.
        SeparateSurfaces,
        // The points lie along a curve on the sphere, not over a patch of it:
        // where another surface (a pipe, a tank) cuts through it.
        Curve,
        // A cylinder holds the points as well, and closer: a stretch of a
        // pipe or a tank lies within the tolerance of a sphere.
        Cylinder,
        TooFewPoints
    };
    Verdict verdict = Verdict::TooFewPoints;
    int usedCount = 0;
    double scatter = 0.0; // root mean square distance from the sphere
    double straightness = 0.0; // root mean square distance from their best plane
    double extent = 0.0; // the diagonal of the box round them
    double radiusUncertainty = 0.0; // one standard deviation
    double centreUncertainty = 0.0; // the largest of the centre's three
    // Cylinder: the radius of the cylinder that holds the points, and their
    // scatter about it.
    double cylinderRadius = 0.0;
    double cylinderScatter = 0.0;

    bool held() const { return verdict == Verdict::Supported; }
};

SphereSupport judgeSphere(const std::vector<Vector3d>& points, const std::vector<int>& used, const Sphere& s, double link)
{
    SphereSupport support;
    support.usedCount = int(used.size());
    if (support.usedCount < fewestSpherePoints)
        return support;
    std::vector<Vector3d> on;
    on.reserve(used.size());
    Vector3d low = points[std::size_t(used.front())], high = low;
    for (int i : used) {
        const Vector3d& p = points[std::size_t(i)];
        on.push_back(p);
        low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const double n = double(on.size());
    support.extent = length(high - low);
    support.scatter = std::sqrt(sumOfSquares(on, s) / n);
    support.straightness = straightnessOf(on);
    const SphereNormals normals = sphereNormals(on, s);
    double inverse[16];
    if (normals.count > 4 && minv(4, normals.matrix, inverse)) {
        const double variance = normals.sumOfSquares / (normals.count - 4);
        support.radiusUncertainty = std::sqrt(variance * std::max(0.0, inverse[15]));
        support.centreUncertainty
            = std::sqrt(variance * std::max({ inverse[0], inverse[5], inverse[10], 0.0 }));
    }
    // The points of a sphere are one surface, or patches of it each of
    // which shows its curve (a ball that two scanners saw from opposite
    // sides); a sphere that joins flat surfaces is neither.
    bool oneSurface = true;
    const std::vector<std::vector<int>> patches = surfacesOf(points, used, link);
    if (!patches.empty() && double(patches.front().size()) < oneSurfaceShare * n)
        for (const std::vector<int>& patch : patches) {
            if (int(patch.size()) < fewestSpherePoints) {
                oneSurface = oneSurface && double(patch.size()) < (1.0 - oneSurfaceShare) * n;
                continue;
            }
            std::vector<Vector3d> part;
            for (int i : patch)
                part.push_back(points[std::size_t(i)]);
            oneSurface = oneSurface
                && straightnessOf(part) > curvedStraightnessInScatters * std::max(support.scatter, leastScatter);
        }
    // The points over a patch of the sphere bend away from their best plane
    // as the patch does: those in a cap of half-angle a lie about 0.29 r (1
    // - cos a) from it (root mean square); points along a curve on it (the
    // edge where another surface cuts it) lie far closer.
    Vector3d towards;
    for (const Vector3d& p : on)
        towards += unit(p - s.centre);
    towards = unit(towards);
    double widest = 1.0;
    for (const Vector3d& p : on)
        widest = std::min(widest, dot(unit(p - s.centre), towards));
    const double capStraightness = capStraightnessShare * s.radius * (1.0 - widest);
    if (!(support.straightness > curvedStraightnessInScatters * std::max(support.scatter, leastScatter)))
        support.verdict = SphereSupport::Verdict::Flat;
    else if (!(s.radius <= widestForItsPoints * support.extent))
        support.verdict = SphereSupport::Verdict::Wide;
    else if (!oneSurface)
        support.verdict = SphereSupport::Verdict::SeparateSurfaces;
    else if (support.straightness < leastCapShare * capStraightness)
        support.verdict = SphereSupport::Verdict::Curve;
    else
        support.verdict = SphereSupport::Verdict::Supported;
    return support;
}

// The sphere's spread and its figures with the bias that a scanner's range
// noise gives its fit taken out (FitSpread.h).
struct SphereSpread {
    Sphere sphere;
    // How far the diameter and the centre (a distance in every direction)
    // may be off, each holding with the other 19 times in 20, with what may
    // remain of the bias; infinite where the points do not fix the sphere.
    double diameter = 0.0;
    double centre = 0.0;
    double biasShare = 0.0;
    bool pastReckoning = false;
    // The same from the points' scatter and number alone.
    double formalDiameter = 0.0;
    double formalCentre = 0.0;
};

// The biases of the sphere's four unknowns that a scanner's noise along
// and across the beams of the guess gives a fit to the points: as for a
// cylinder (CylinderSupport), an error e along the unit direction b moves a
// point's distance from the surface by e bn + e^2 |bt|^2 / 2r and its
// derivatives (-n, -1) by (-e bt / r, 0), bn and bt the direction's parts
// along the outward normal n and across it. None when they cannot be
// reckoned.
std::vector<fitspread::Bias> sphereNoiseBiases(const std::vector<Vector3d>& on, const Sphere& s,
    const double inverse[16], const fitspread::Guess& guess)
{
    // Per point, along its beam or across it.
    const auto visit = [&](fitspread::NoiseSums& sums, bool across) {
        for (const Vector3d& p : on) {
            const Vector3d d = p - s.centre;
            if (!(length(d) > 0.0))
                continue;
            const Vector3d n = unit(d);
            const double g[4] = { -n.x, -n.y, -n.z, -1.0 };
            const auto term = [&](const Vector3d& b, double* out) {
                const double bn = dot(b, n);
                const Vector3d bt = b - n * bn;
                const double lateral = dot(bt, bt) / (2.0 * s.radius);
                const double g1[4] = { -bt.x / s.radius, -bt.y / s.radius, -bt.z / s.radius, 0.0 };
                for (int j = 0; j < 4; ++j)
                    out[j] += lateral * g[j] + bn * g1[j];
            };
            double rangeSquared = 1.0;
            const Vector3d beam = fitspread::beamTo(guess, p, n, &rangeSquared);
            double terms[4] = {};
            if (across) {
                const Vector3d first = perpendicular(beam), second = cross(beam, first);
                term(first, terms);
                term(second, terms);
                sums.addAcross(terms, rangeSquared);
            } else {
                term(beam, terms);
                sums.add(terms, dot(beam, n), rangeSquared, length(d) - s.radius);
            }
        }
    };
    fitspread::NoiseSums sums(4);
    visit(sums, false);
    return fitspread::biasesOf(sums, inverse, [&](fitspread::NoiseSums& more) { visit(more, true); });
}

// The covariance of the sphere's four unknowns from the fit's own
// residuals, by blocks of the points over the patch they cover (a grid
// across the middle of their directions from the centre); false where it
// cannot be had.
bool sphereResampledCovariance(const std::vector<Vector3d>& on, const Sphere& s, double covariance[16])
{
    // Each point's direction from the centre and distance from it, once:
    // the grid needs the patch's ends before a point can be put in a block.
    struct Seen {
        Vector3d n;
        double distance;
    };
    std::vector<Seen> seen;
    seen.reserve(on.size());
    Vector3d towards;
    for (const Vector3d& p : on) {
        const double distance = length(p - s.centre);
        if (distance > 0.0) {
            seen.push_back({ unit(p - s.centre), distance });
            towards += seen.back().n;
        }
    }
    if (!(length(towards) > 0.0))
        return false;
    towards = unit(towards);
    const Vector3d first = perpendicular(towards), second = cross(towards, first);
    std::vector<double> across(2 * seen.size());
    double low[2] = { 0.0, 0.0 }, high[2] = { 0.0, 0.0 };
    for (std::size_t i = 0; i < seen.size(); ++i)
        for (int k = 0; k < 2; ++k) {
            const double c = dot(seen[i].n, k == 0 ? first : second);
            across[2 * i + std::size_t(k)] = c;
            low[k] = std::min(low[k], c);
            high[k] = std::max(high[k], c);
        }
    fitspread::BlockResampling blocks(4);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Vector3d& n = seen[i].n;
        const double g[4] = { -n.x, -n.y, -n.z, -1.0 };
        blocks.add(fitspread::blockOf(across[2 * i], low[0], high[0], 3, across[2 * i + 1], low[1], high[1], 3), g,
            seen[i].distance - s.radius);
    }
    return blocks.covariance(covariance);
}

SphereSpread spreadOfSphere(
    const std::vector<Vector3d>& points, const std::vector<int>& used, const Sphere& s, const CloudOutline& outline)
{
    SphereSpread out;
    out.sphere = s;
    // Points that do not fix the sphere fix nothing of it.
    out.diameter = out.centre = std::numeric_limits<double>::infinity();
    std::vector<Vector3d> on;
    on.reserve(used.size());
    for (int i : used)
        on.push_back(points[std::size_t(i)]);
    double middle[16] = {};
    const SphereNormals normals = sphereNormals(on, s, middle);
    double inverse[16];
    if (normals.count <= 4 || !minv(4, normals.matrix, inverse))
        return out;
    double covariance[16];
    fitspread::sandwichCovariance(inverse, middle, 4, normals.count, covariance);
    out.diameter = 2.0 * fitspread::spreadDeviations * std::sqrt(std::max(0.0, covariance[15]));
    out.centre = fitspread::spreadDeviations * std::sqrt(std::max(0.0, covariance[0] + covariance[5] + covariance[10]));
    out.formalDiameter = out.diameter;
    out.formalCentre = out.centre;
    const auto outward = [&] {
        std::vector<Vector3d> normalsOut;
        for (const Vector3d& p : on)
            if (length(p - s.centre) > 0.0)
                normalsOut.push_back(unit(p - s.centre));
        return normalsOut;
    };
    const fitspread::Correction correction = fitspread::correctionOf(
        fitspread::guessesFor(outline.stations, outline.hasEye ? &outline.eye : nullptr, outward),
        [&](const fitspread::Guess& guess) { return sphereNoiseBiases(on, s, inverse, guess); }, 4, 3, s.radius);
    if (!correction.reckoned)
        return out;
    out.sphere.centre = s.centre + Vector3d(correction.step[0], correction.step[1], correction.step[2]);
    out.sphere.radius = s.radius + correction.step[3];
    out.diameter += 2.0 * correction.doubt[3];
    out.centre += length(Vector3d(correction.doubt[0], correction.doubt[1], correction.doubt[2]));
    out.biasShare = correction.share;
    out.pastReckoning = correction.pastReckoning;
    double resampled[16];
    const bool isResampled = sphereResampledCovariance(on, s, resampled);
    // What the fit's own residuals say, where they say more than all of
    // that.
    if (isResampled) {
        const double beyond = fitspread::BlockResampling::beyondChance;
        const double diameter = 2.0 * fitspread::spreadDeviations * std::sqrt(std::max(0.0, resampled[15]));
        const double centre = fitspread::spreadDeviations
            * std::sqrt(std::max(0.0, resampled[0] + resampled[5] + resampled[10]));
        if (diameter > beyond * out.diameter)
            out.diameter = diameter;
        if (centre > beyond * out.centre)
            out.centre = centre;
    }
    return out;
}

// The listed points whose beams meet the sphere nearer square than sine
// says (of the angle from its normal), from the scanner facing each most
// squarely.
std::vector<int> awayFromTheSilhouette(const std::vector<Vector3d>& points, const std::vector<int>& used, const Sphere& s,
    const fitspread::Guess& beams, double sine)
{
    std::vector<int> inner;
    for (int i : used) {
        const Vector3d d = points[std::size_t(i)] - s.centre;
        if (!(length(d) > 0.0))
            continue;
        const Vector3d n = unit(d);
        const Vector3d beam = fitspread::beamTo(beams, points[std::size_t(i)], n);
        if (-dot(beam, n) > 0.0 && length(cross(beam, n)) < sine)
            inner.push_back(i);
    }
    return inner;
}

// The sphere fitted by least squares to the listed points from a fit near
// it.
bool refitSphere(const std::vector<Vector3d>& points, const std::vector<int>& list, Sphere& s)
{
    std::vector<Vector3d> on;
    on.reserve(list.size());
    for (int i : list)
        on.push_back(points[std::size_t(i)]);
    for (int iteration = 0; iteration < 8; ++iteration) {
        double delta[4] = {};
        if (!SphereShape::solve(sphereNormals(on, s), delta) || !std::isfinite(delta[3]))
            return false;
        s = SphereShape::stepped(SphereNormals(), s, delta);
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) + std::fabs(delta[3])
            < 1e-9 * (1.0 + s.radius))
            break;
    }
    return s.radius > 0.0 && std::isfinite(s.radius);
}

// As a pipe's (CylinderSupport): a beam's spot widening with the range
// stands points outside a ball's silhouette and lengthens its flanks'
// ranges, pulling the fit wide; the fit of the points the beams meet
// nearer square, apart from the whole beyond chance, is the fit, and the
// two's difference widens its spread.
SphereSpread sphereSpread(
    const std::vector<Vector3d>& points, const std::vector<int>& used, const Sphere& s, const CloudOutline& outline)
{
    const SphereSpread whole = spreadOfSphere(points, used, s, outline);
    if (!std::isfinite(whole.diameter) || !std::isfinite(whole.centre)
        || (outline.stations.empty() && !outline.hasEye))
        return whole;
    const std::vector<fitspread::Guess> guesses = fitspread::guessesFor(outline.stations,
        outline.hasEye ? &outline.eye : nullptr, [] { return std::vector<Vector3d>(); });
    if (guesses.empty() || guesses.back().empty())
        return whole;
    const auto beyondChance = [](double apart, double innerSpread, double wholeSpread, double deviations) {
        const double chance = std::sqrt(std::max(innerSpread * innerSpread - wholeSpread * wholeSpread,
                                  0.25 * innerSpread * innerSpread))
            / fitspread::spreadDeviations;
        return apart > deviations * chance;
    };
    // As a pipe's: the least trimmed inner fit apart from the whole beyond
    // chance, or one trimmed further apart from it as well.
    Sphere base = s, chosenRaw = s;
    SphereSpread baseSpread = whole, chosen = whole;
    bool pulled = false;
    for (const double sine : fitspread::silhouetteSines) {
        std::vector<int> inner;
        Sphere fitted = base;
        bool fits = true;
        for (int round = 0; fits && round < fitspread::silhouetteRounds; ++round) {
            std::vector<int> again = awayFromTheSilhouette(points, used, fitted, guesses.back(), sine);
            fits = again.size() >= fitspread::fewestAwayFromTheSilhouette && again.size() < used.size();
            const bool same = again.size() == inner.size();
            inner.swap(again);
            fits = fits && refitSphere(points, inner, fitted);
            if (same)
                break;
        }
        if (!fits)
            break;
        const SphereSpread away = spreadOfSphere(points, inner, fitted, outline);
        if (!std::isfinite(away.diameter) || !std::isfinite(away.centre) || away.pastReckoning)
            break;
        // As least squares made them, before the noise's correction.
        if (!beyondChance(2.0 * (base.radius - fitted.radius), away.formalDiameter, baseSpread.formalDiameter,
                fitspread::silhouetteNarrowerChance)
            && !beyondChance(2.0 * (fitted.radius - base.radius), away.formalDiameter, baseSpread.formalDiameter,
                fitspread::silhouetteChance)
            && !beyondChance(length(fitted.centre - base.centre), away.formalCentre, baseSpread.formalCentre,
                fitspread::silhouetteChance))
            break;
        pulled = true;
        chosen = away;
        chosenRaw = fitted;
        base = fitted;
        baseSpread = away;
    }
    if (!pulled)
        return whole;
    // The narrower of the two, as a spot only widens what it meets (the
    // inner fit's correction for the noise takes what the spot did for
    // noise, and may widen it).
    SphereSpread out = chosen.sphere.radius <= whole.sphere.radius ? chosen : whole;
    const double diameterDoubt = std::max(fitspread::silhouetteDoubt * 2.0 * std::fabs(chosenRaw.radius - s.radius),
        2.0 * std::fabs(chosen.sphere.radius - whole.sphere.radius));
    const double centreDoubt = std::max(fitspread::silhouetteDoubt * length(chosenRaw.centre - s.centre),
        length(chosen.sphere.centre - whole.sphere.centre));
    out.diameter += diameterDoubt;
    out.centre += centreDoubt;
    out.biasShare = std::max(out.biasShare, diameterDoubt / std::max(2.0 * out.sphere.radius, 1e-12));
    return out;
}

// A sphere whose points a cylinder holds most of, a good deal closer, is a
// stretch of a pipe or a tank: refused as such.
constexpr double cylinderShareOfPoints = 0.75;
constexpr double closerScatterShare = 0.7;

void judgeAgainstCylinder(
    const std::vector<Vector3d>& points, const std::vector<int>& used, const ModelFit& settings, SphereSupport& support)
{
    if (!support.held())
        return;
    std::vector<Vector3d> on;
    for (int i : used)
        on.push_back(points[std::size_t(i)]);
    CylinderEstimate cylinder;
    int onCylinder = 0;
    double scatter = 0.0;
    const bool any = cylinderOfPoints(on, settings, cylinder, onCylinder, scatter);
    if (any
        && onCylinder >= cylinderShareOfPoints * double(on.size()) && scatter < closerScatterShare * support.scatter) {
        support.verdict = SphereSupport::Verdict::Cylinder;
        support.cylinderRadius = cylinder.radius;
        support.cylinderScatter = scatter;
    }
}

struct Candidate {
    Sphere sphere;
    std::vector<int> used;
    SphereSupport support;
};

class Search {
public:
    Search(const std::vector<Vector3d>& cloud, const ModelFit& fitSettings)
        : points(cloud)
        , settings(fitSettings)
        , tolerance(fitSettings.tolerance)
    {
    }

    // Every surface is searched, the largest first, until the fits run
    // out: a fit's points (a floor, a wall, a ball) are set aside and what
    // is left of its surface falls apart into the surfaces it held, which
    // are searched in their turn.
    void searchAll(std::vector<std::vector<int>> surfaces)
    {
        std::vector<std::vector<int>> queue;
        for (std::vector<int>& surface : surfaces)
            if (int(surface.size()) >= fewestSpherePoints) {
                std::sort(surface.begin(), surface.end());
                queue.push_back(std::move(surface));
            }
        for (int fits = 0; fits < mostFits && !queue.empty(); ++fits) {
            std::size_t largest = 0;
            for (std::size_t k = 1; k < queue.size(); ++k)
                if (queue[k].size() > queue[largest].size())
                    largest = k;
            const std::vector<int> surface = std::move(queue[largest]);
            queue.erase(queue.begin() + std::ptrdiff_t(largest));
            Candidate c;
            if (!robustSphere(points, surface, settings, c.sphere, &engineStatus))
                continue;
            c.used = polish(points, surface, c.sphere, tolerance);
            c.support = judgeSphere(points, c.used, c.sphere, link);
            // What the fit took: its points and the others within the
            // tolerance (of a sphere the points hold, within twice that).
            const double band = c.support.held() ? widestBand * tolerance : tolerance;
            std::vector<int> taken = inliersOf(points, surface, c.sphere, band);
            std::vector<int> both;
            std::set_union(taken.begin(), taken.end(), c.used.begin(), c.used.end(), std::back_inserter(both));
            if (int(c.used.size()) >= fewestSpherePoints)
                candidates.push_back(std::move(c));
            std::vector<int> rest;
            std::set_difference(surface.begin(), surface.end(), both.begin(), both.end(), std::back_inserter(rest));
            if (rest.size() == surface.size())
                continue;
            for (std::vector<int>& piece : surfacesOf(points, rest, link))
                if (int(piece.size()) >= fewestSpherePoints) {
                    std::sort(piece.begin(), piece.end());
                    queue.push_back(std::move(piece));
                }
        }
    }

    // How far from the eye a ray along direction first meets the sphere
    // (with nearItsPoints, within a link or half a radius of one of its
    // points); 0 when it meets none.
    double hitDistance(const Candidate& c, const Vector3d& direction, bool nearItsPoints) const
    {
        return hitDistance(c, direction, nearItsPoints, points);
    }
    // The same for a candidate of other points (a sphere grown in the scans).
    double hitDistance(const Candidate& c, const Vector3d& direction, bool nearItsPoints,
        const std::vector<Vector3d>& pointsOfC) const
    {
        const Vector3d w = picture.eye - c.sphere.centre;
        const double b = dot(w, direction), e = dot(w, w) - c.sphere.radius * c.sphere.radius;
        const double disc = b * b - e;
        if (disc < 0.0)
            return 0.0;
        for (const double sign : { -1.0, 1.0 }) {
            const double t = -b + sign * std::sqrt(disc);
            if (!(t > 0.0))
                continue;
            if (!nearItsPoints)
                return t;
            const Vector3d hit = picture.eye + direction * t;
            const double near = std::max(link, 0.5 * c.sphere.radius);
            for (int i : c.used)
                if (length(pointsOfC[std::size_t(i)] - hit) <= near)
                    return t;
        }
        return 0.0;
    }

    // The sphere the outline shows. With an eye: the one whose surface the
    // middle of the outline meets first where its points are (held or
    // not, no wider than the points reach), else the held one nearest the
    // middle as seen. Without: the held one with the most points. Null
    // when there is none; covering tells whether it covers the middle.
    const Candidate* chosen(bool& covering) const
    {
        covering = false;
        const Candidate* best = nullptr;
        if (picture.seen) {
            double bestAway = 0.0;
            for (const Candidate& c : candidates) {
                if (!(c.sphere.radius <= reach))
                    continue;
                const double away = hitDistance(c, picture.middle, true);
                if (away > 0.0 && (!best || away < bestAway)) {
                    best = &c;
                    bestAway = away;
                }
            }
            if (best) {
                covering = true;
                return best;
            }
            double bestOff = 0.0;
            for (const Candidate& c : candidates) {
                if (!c.support.held())
                    continue;
                const Vector3d w = c.sphere.centre - picture.eye;
                const double distance = length(w);
                if (!(distance > c.sphere.radius))
                    continue;
                const double angle = std::acos(std::clamp(dot(w, picture.middle) / distance, -1.0, 1.0));
                const double off = std::max(0.0, angle - std::asin(c.sphere.radius / distance));
                if (!best || off < bestOff) {
                    best = &c;
                    bestOff = off;
                }
            }
            return best;
        }
        for (const Candidate& c : candidates)
            if (c.support.held() && (!best || c.used.size() > best->used.size()))
                best = &c;
        return best;
    }

    // Whether points before the sphere, on no sphere the points hold, hide
    // it from the eye at the middle of the outline (as PipeFromCloud judges
    // a pipe); the distance of the nearest of them in front.
    bool hidden(const Candidate& c, double& front) const
    {
        front = 0.0;
        if (!picture.seen)
            return false;
        const double nearMiddle = middleCellsNear * picture.cell;
        const double band = widestBand * tolerance;
        int before = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3d w = points[i] - picture.eye;
            const double away = length(w);
            if (!(away > 0.0) || std::fabs(offSphere(points[i], c.sphere)) < band
                || std::acos(std::clamp(dot(w, picture.middle) / away, -1.0, 1.0)) > nearMiddle)
                continue;
            if (!(hitDistance(c, w / away, false) > away + link))
                continue;
            bool explained = false;
            for (const Candidate& other : candidates)
                if (&other != &c && other.support.held() && std::fabs(offSphere(points[i], other.sphere)) < band)
                    explained = true;
            if (explained)
                continue;
            front = before == 0 ? away : std::min(front, away);
            ++before;
        }
        return before >= fewestHidingPoints;
    }

    const Candidate* mostPoints() const
    {
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates)
            if (!best || c.used.size() > best->used.size())
                best = &c;
        return best;
    }

    const std::vector<Vector3d>& points;
    std::vector<Candidate> candidates;
    EyePicture picture;
    double link = longestLink;
    // How far the points reach (the diagonal of the box round them).
    double reach = 0.0;
    // The engine's status of its last fit.
    int engineStatus = ModelFitOk;

private:
    const ModelFit& settings;
    double tolerance;
};

// The sphere's figures from every point of the scans about it (as
// PipeFromCloud grows a pipe): the scans' points about its surface,
// polished from its own sphere or, where that is not held, fitted afresh
// among those next to the cloud's points on it; either must hold most of
// those. False when the scans are not at hand or hold no such sphere.
struct Grown {
    std::vector<Vector3d> points;
    Candidate sphere;
};

bool growIntoScans(const Candidate& c, const std::vector<Vector3d>& cloud, const CloudOutline& outline,
    const ModelFit& settings, double link, Grown& grown)
{
    if (!outline.scanPoints)
        return false;
    const double tolerance = settings.tolerance;
    const double reach = 1.5 * c.sphere.radius + std::max(widestBand * tolerance, link);
    const Vector3d corner(reach, reach, reach);
    for (const Vector3d& p : outline.scanPoints(c.sphere.centre - corner, c.sphere.centre + corner)) {
        const double away = length(p - c.sphere.centre);
        if (away > 0.5 * c.sphere.radius && away < reach)
            grown.points.push_back(p);
    }
    if (int(grown.points.size()) < fewestSpherePoints)
        return false;
    std::vector<int> all(grown.points.size());
    std::iota(all.begin(), all.end(), 0);
    const auto holdsTheFit = [&](const Sphere& fit) {
        int kept = 0;
        for (int i : c.used)
            kept += std::fabs(offSphere(cloud[std::size_t(i)], fit)) < widestBand * tolerance;
        return 2 * kept >= int(c.used.size());
    };
    Candidate& sphere = grown.sphere;
    sphere.sphere = c.sphere;
    sphere.used = polish(grown.points, all, sphere.sphere, tolerance);
    bool good = int(sphere.used.size()) >= fewestSpherePoints && holdsTheFit(sphere.sphere);
    if (good) {
        sphere.support = judgeSphere(grown.points, sphere.used, sphere.sphere, link);
        good = sphere.support.held();
    }
    if (!good) {
        std::vector<Vector3d> own;
        for (int i : c.used)
            own.push_back(cloud[std::size_t(i)]);
        const std::vector<int> next = pointsNear(grown.points, own, link);
        Candidate fresh;
        if (robustSphere(grown.points, next, settings, fresh.sphere)) {
            fresh.used = polish(grown.points, next, fresh.sphere, tolerance);
            if (int(fresh.used.size()) >= fewestSpherePoints && holdsTheFit(fresh.sphere)) {
                sphere = std::move(fresh);
                good = true;
            }
        }
    }
    if (!good)
        return false;
    sphere.support = judgeSphere(grown.points, sphere.used, sphere.sphere, link);
    judgeAgainstCylinder(grown.points, sphere.used, settings, sphere.support);
    return true;
}

std::string sphereFigures(const Sphere& s, const Vector3d& origin)
{
    return formatMessage("centre [%.4f, %.4f, %.4f] m, radius %.4f m", s.centre.x + origin.x, s.centre.y + origin.y,
        s.centre.z + origin.z, s.radius);
}

// Why the points do not hold the sphere, by the verdict.
std::string unheldText(const Candidate& c, const Vector3d& origin)
{
    const std::string sphere = "The sphere fitted (" + sphereFigures(c.sphere, origin) + ")";
    switch (c.support.verdict) {
    case SphereSupport::Verdict::Flat:
        return formatMessage("%s is not held by its points: the %d it used lie about as close to a flat surface "
                             "(%.4f m) as to the sphere (%.4f m), so they do not show its curve.",
            sphere.c_str(), c.support.usedCount, c.support.straightness, c.support.scatter);
    case SphereSupport::Verdict::Wide:
        return formatMessage("%s is more than %.0f times as wide as the %.4f m its points span: they show nothing of "
                             "its curve, as a flat surface does not.",
            sphere.c_str(), widestForItsPoints, c.support.extent);
    case SphereSupport::Verdict::Cylinder:
        return formatMessage("%s is not held by its points: the %d it used lie closer to a cylinder (diameter %.4f "
                             "m) than to the sphere (%.4f m against %.4f m), as those of a pipe or a tank do.",
            sphere.c_str(), c.support.usedCount, 2.0 * c.support.cylinderRadius, c.support.cylinderScatter,
            c.support.scatter);
    case SphereSupport::Verdict::Curve:
        return formatMessage("%s is not held by its points: the %d it used lie along a curve across it (where "
                             "another surface cuts it), not over a patch of it.",
            sphere.c_str(), c.support.usedCount);
    case SphereSupport::Verdict::SeparateSurfaces:
        return formatMessage("%s is not held by its points: the %d it used lie on separate surfaces, which spheres "
                             "of many sizes can join.",
            sphere.c_str(), c.support.usedCount);
    default:
        return formatMessage("%s rests on too few points (%d).", sphere.c_str(), c.support.usedCount);
    }
}

ShapeFromCloud searchCloud(const std::vector<Vector3d>& given, const ModelFit& settings, const CloudOutline* givenOutline)
{
    const ModelFitMessagesHeld quiet;
    ShapeFromCloud out;
    out.pointCount = int(given.size());
    out.fittedCount = out.pointCount;
    out.cloudPointsFitted = out.pointCount;
    out.tolerance = settings.tolerance;
    if (given.size() < 4) {
        out.status = ModelFitCloudTooSmall;
        return out;
    }
    const std::string line = pointsAlongALine(given, settings.tolerance, "sphere");
    if (!line.empty()) {
        out.status = ModelFitOk;
        out.outcome = ShapeFromCloud::Outcome::Refused;
        out.why = line;
        return out;
    }
    orvSrand(searchSeed);
    // About the first point, so that the fits keep their precision far from
    // the origin.
    const Vector3d origin = given.front();
    std::vector<Vector3d> points;
    points.reserve(given.size());
    for (const Vector3d& p : given)
        points.push_back(p - origin);
    CloudOutline outline;
    if (givenOutline) {
        outline = *givenOutline;
        outline.eye = outline.eye - origin;
        for (Vector3d& station : outline.stations)
            station = station - origin;
        if (givenOutline->scanPoints)
            outline.scanPoints = [givenOutline, origin](const Vector3d& low, const Vector3d& high) {
                std::vector<Vector3d> found = givenOutline->scanPoints(low + origin, high + origin);
                for (Vector3d& p : found)
                    p = p - origin;
                return found;
            };
    }

    Search search(points, settings);
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(points, all);
    search.link = linkDistance(nearest);
    Vector3d low = points.front(), high = points.front();
    for (const Vector3d& p : points) {
        low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    search.reach = length(high - low);
    // What the outline shows at its middle, as the eye saw it: the object
    // (OutlinedObject.h).
    const OutlinedObject object(points, outline, settings.tolerance, nearest, search.link);
    search.picture = object.picture();
    std::vector<std::vector<int>> surfaces = surfacesOfSparse(points, all, search.link, fewestSpherePoints);
    bool anySurface = false;
    for (const std::vector<int>& surface : surfaces)
        anySurface = anySurface || int(surface.size()) >= fewestSpherePoints;
    // Points too sparse to link into surfaces are searched as one.
    if (!anySurface)
        surfaces.assign(1, all);
    search.searchAll(std::move(surfaces));

    bool covering = false;
    const Candidate* chosen = search.chosen(covering);
    // Without the middle of the outline, the sphere nearest where the points
    // are seen is the one outlined unless points before it, on no sphere,
    // hide it; with it, the sphere is what the eye met first there (below).
    double front = 0.0;
    bool hidden = !object.seen() && chosen && search.hidden(*chosen, front);
    // Where no sphere the cloud's points hold lies on what the eye met first
    // at the middle (a round lasso with a share of the points drawn, few of
    // them on the ball), the sphere is looked for in the patch grown from
    // there (every point of the scans about it).
    const auto showsTheFront = [&](const Sphere& s) {
        return object.shows([&s](const Vector3d& p) { return offSphere(p, s); }, widestBand * settings.tolerance);
    };
    const std::vector<Vector3d>* chosenFrom = &points;
    std::optional<Search> there;
    if (object.seen() && !object.aboutMiddle().empty()
        && !(chosen && chosen->support.held() && showsTheFront(chosen->sphere))) {
        const std::vector<Vector3d>& patch = object.patch();
        there.emplace(patch, settings);
        std::vector<int> all(patch.size());
        std::iota(all.begin(), all.end(), 0);
        there->link = object.aboutLink();
        there->reach = search.reach;
        there->searchAll(surfacesOf(patch, all, there->link));
        for (const Candidate& c : there->candidates)
            if (c.support.held() && showsTheFront(c.sphere)
                && (chosenFrom == &points || c.used.size() > chosen->used.size())) {
                chosen = &c;
                chosenFrom = &patch;
            }
    }
    Grown grown;
    const bool isGrown
        = chosen && !hidden && growIntoScans(*chosen, *chosenFrom, outline, settings, search.link, grown);
    if (!object.seen() && isGrown && search.hidden(grown.sphere, front))
        hidden = true;
    const Candidate* sphere = isGrown ? &grown.sphere : chosen ? chosen : search.mostPoints();
    if (!sphere) {
        out.status = search.engineStatus == ModelFitOk ? ModelFitCloudTooSmall : search.engineStatus;
        return out;
    }
    out.status = ModelFitOk;
    out.centre = sphere->sphere.centre + origin;
    out.radius = sphere->sphere.radius;
    out.inlierCount = sphere->support.usedCount;
    out.fittedCount = isGrown ? int(grown.points.size()) : int(chosenFrom->size());
    // Grown or of the patch about the middle, the sphere's points are the
    // scans', not the cloud's.
    const bool ofTheCloud = !isGrown && chosenFrom == &points;
    out.cloudPointsFitted = ofTheCloud ? out.fittedCount : 0;
    out.scanPointCount = ofTheCloud ? 0 : out.fittedCount;
    out.support = out.fittedCount > 0 ? double(out.inlierCount) / out.fittedCount : 0.0;
    out.scatter = sphere->support.scatter;
    out.radiusUncertainty = sphere->support.radiusUncertainty;
    out.centreUncertainty = sphere->support.centreUncertainty;
    out.grown = isGrown;
    out.outcome = ShapeFromCloud::Outcome::Refused;
    // The sphere is the surface the eye met first along the middle of the
    // outline, or none: what the middle shows there else (a flat face, a
    // pipe, the wall behind) is named.
    const std::vector<Vector3d>& spherePoints = isGrown ? grown.points : *chosenFrom;
    if (object.seen() && !object.before(search.hitDistance(*sphere, search.picture.middle, true, spherePoints))
        && !object.shows([&](const Vector3d& p) { return offSphere(p, sphere->sphere); }, widestBand * settings.tolerance)) {
        out.why = formatMessage("The middle of the outline shows %s, which no sphere fitted to the outline lies on "
                                "(the nearest: %s).",
            object.named().c_str(), sphereFigures(sphere->sphere, origin).c_str());
        return out;
    }
    if (hidden) {
        out.why = formatMessage("The sphere nearest the middle of the outline (%s) lies behind what the middle of the "
                                "outline shows, %.3f m from the eye, whose points hold no sphere: the outline shows "
                                "something else.",
            sphereFigures(sphere->sphere, origin).c_str(), front);
        return out;
    }
    if (!sphere->support.held()) {
        out.why = unheldText(*sphere, origin);
        return out;
    }
    // Measured on the points that lie on it as one surface with it: where
    // it meets the floor (resting on it, or sunk in it), a ring of the
    // floor's points lies within its band and would widen it.
    const std::vector<Vector3d>& fitted = isGrown ? grown.points : *chosenFrom;
    Candidate onIt = *sphere;
    {
        const double reach = std::min(reachInSpacings * medianSpacing(nearestDistances(fitted, sphere->used)),
            reachInRadii * sphere->sphere.radius);
        const Sphere& s = sphere->sphere;
        const std::vector<int> alike = outlinedobject::facingAlike(
            fitted, sphere->used, reach, [&s](const Vector3d& p) { return p - s.centre; },
            [&s](const Vector3d& p) { return offSphere(p, s); });
        if (alike.size() < sphere->used.size() && int(alike.size()) >= fewestSpherePoints) {
            Sphere refitted = s;
            std::vector<int> used = polish(fitted, alike, refitted, settings.tolerance);
            if (int(used.size()) >= fewestSpherePoints) {
                onIt.sphere = refitted;
                onIt.used = std::move(used);
            }
        }
    }
    sphere = &onIt;
    // Its spread, and its figures with the bias of the scanner's range
    // noise taken out.
    const SphereSpread spread = sphereSpread(fitted, sphere->used, sphere->sphere, outline);
    out.centre = spread.sphere.centre + origin;
    out.radius = spread.sphere.radius;
    out.diameterSpread = spread.diameter;
    out.centreSpread = spread.centre;
    if (spread.pastReckoning) {
        out.why = formatMessage("The sphere fitted (%s) rests on %d points that scatter by %.4f m about it: a "
                                "scanner's noise along its beams bends a sphere fitted to such points by %.0f %% of "
                                "its radius, more than can be reckoned, so nothing fixes the diameter.",
            sphereFigures(spread.sphere, origin).c_str(), sphere->support.usedCount, sphere->support.scatter,
            100.0 * spread.biasShare);
        return out;
    }
    // Given only where its points fix it firmly (FitSpread.h).
    if (!fitspread::firm(spread.diameter, 2.0 * spread.sphere.radius, spread.centre)) {
        out.why = formatMessage("The sphere fitted (%s) rests on %d points that fix its diameter only to within +/- "
                                "%.4f m and its centre to within +/- %.4f m (together, 19 times in 20): too few of "
                                "them lie round it, or they scatter too far for their curve.",
            sphereFigures(spread.sphere, origin).c_str(), sphere->support.usedCount, spread.diameter, spread.centre);
        return out;
    }
    // A second fit of the same points from another random start must come
    // out the same.
    Sphere again;
    bool steady = robustSphere(fitted, sphere->used, settings, again);
    if (steady) {
        polish(fitted, sphere->used, again, settings.tolerance);
        const double apart = std::fabs(again.radius - sphere->sphere.radius);
        steady = apart <= agreeingDeviations * sphere->support.radiusUncertainty
            || apart <= agreeingShare * sphere->sphere.radius;
    }
    if (!steady) {
        const std::string second = again.radius > 0.0
            // Fitted to the same points, it carries the same bias.
            ? formatMessage("came out at radius %.4f m", again.radius + spread.sphere.radius - sphere->sphere.radius)
            : std::string("found no sphere");
        out.why = formatMessage("The sphere fitted (%s): a second fit of the same %d points from another start %s, "
                                "so the points do not fix its size.",
            sphereFigures(spread.sphere, origin).c_str(), sphere->support.usedCount, second.c_str());
        return out;
    }
    out.outcome = ShapeFromCloud::Outcome::Fitted;
    return out;
}

} // namespace spheresearch

ShapeFromCloud fitSphereToCloud(const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    return fitLessTheMixed(points, outline,
        [&](const std::vector<Vector3d>& kept) { return spheresearch::searchCloud(kept, settings, outline); });
}
