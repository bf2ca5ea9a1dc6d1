#include "fitting/ShapeFromCloud.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/CloudSurfaces.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/OutlinedObject.h"
#include "fitting/PlaneCore.h"
#include "fitting/ScanPointReader.h"
#include "math/Strings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

// The helpers are named apart from those of the library's other files,
// which a unity build compiles with this one.
namespace shapefit {

constexpr double pi = 3.14159265358979323846;

// A cone wider than this many times the extent of the points
// on it is what a robust fit finds on a flat stretch: the points show
// nothing of its curve.
constexpr double widestForItsPoints = 5.0;
// A cone narrower than this is a cylinder (a pipe), one wider a plane: the
// points fix neither its apex nor its angle.
constexpr double leastHalfAngle = 1.0 * pi / 180.0;
constexpr double mostHalfAngle = 80.0 * pi / 180.0;

double degrees(double radians) { return radians * 180.0 / pi; }

// The distance of p from the cone's surface (apex, unit axis, half-angle).
double coneDistance(const Vector3d& p, const Vector3d& apex, const Vector3d& axis, double halfAngle)
{
    const Vector3d w = p - apex;
    const double along = dot(w, axis);
    const double across = length(w - axis * along);
    return across * std::cos(halfAngle) - along * std::sin(halfAngle);
}

// The points about their centroid, every step-th of them, as the engine's
// triples; the centroid is the origin of the fit.
struct Centred {
    Vector3d origin;
    std::vector<double> xyz;
    int count = 0;
};

Centred centred(const std::vector<Vector3d>& points)
{
    Centred out;
    if (points.empty())
        return out;
    Vector3d sum;
    for (const Vector3d& p : points)
        sum += p;
    out.origin = sum / static_cast<double>(points.size());
    const std::size_t step = std::max<std::size_t>(1,
        (points.size() + shapeFromCloudMostPoints - 1) / static_cast<std::size_t>(shapeFromCloudMostPoints));
    for (std::size_t i = 0; i < points.size(); i += step) {
        const Vector3d p = points[i] - out.origin;
        out.xyz.push_back(p.x);
        out.xyz.push_back(p.y);
        out.xyz.push_back(p.z);
        ++out.count;
    }
    return out;
}

ShapeFromCloud started(const std::vector<Vector3d>& points, const Centred& c, const ModelFit& settings)
{
    ShapeFromCloud out;
    out.pointCount = static_cast<int>(points.size());
    out.fittedCount = c.count;
    out.tolerance = settings.tolerance;
    return out;
}

void takeStatistics(const ModelFit& fit, ShapeFromCloud& out)
{
    out.status = fit.status;
    out.inlierCount = fit.inlierCount;
    out.support = fit.inlierRatio;
    out.scatter = fit.rms;
}

// The diagonal of the box round the inliers.
double inlierExtent(const ModelFit& fit)
{
    std::vector<Vector3d> inliers;
    fit.getInlierPoints(inliers);
    if (inliers.empty())
        return 0.0;
    Vector3d low = inliers.front(), high = inliers.front();
    for (const Vector3d& p : inliers) {
        low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    return length(high - low);
}

// The least-squares plane is grown over the object's points this many
// times: each time the points within three times its scatter of it (from
// the tolerance up to twice it) that link to where the middle meets it.
constexpr int planeGrowings = 4;
constexpr double planeBandInScatters = 3.0;
constexpr double widestPlaneBandInTolerances = 2.0;

// The outlined object's points (OutlinedObject.h), with the cloud's
// nearest distances and link: the object is seen where the outline's
// middle is known.
struct Outlined {
    std::vector<std::pair<int, double>> nearest;
    OutlinedObject object;
};

Outlined outlined(const std::vector<Vector3d>& points, const CloudOutline& outline, double tolerance)
{
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<std::pair<int, double>> nearest = cloudsurfaces::nearestDistances(points, all);
    const double link = cloudsurfaces::linkDistance(nearest);
    OutlinedObject object(points, outline, tolerance, nearest, link);
    return { std::move(nearest), std::move(object) };
}

// Why the cone found is not the surface the eye met first along the
// outline's middle (a flat face, a ball, another surface): what that is;
// none where it is, or where the middle is not known.
std::optional<std::string> notTheObject(
    const std::vector<Vector3d>& points, const CloudOutline* outline, const ShapeFromCloud& cone);

// Why the outline's middle shows no object of the kind: what it is.
std::string notOfTheKind(const OutlinedObject& object, const char* kind)
{
    return formatMessage("The middle of the outline shows %s, no %s.", object.named().c_str(), kind);
}

// The plane of the surface the eye met first along the middle of the
// outline: fitted to the patch grown from where the middle meets it, then
// grown over the cloud's points on it as one surface. Refused where that
// surface is not flat.
ShapeFromCloud planeOfTheObject(const std::vector<Vector3d>& points, const OutlinedObject& object, ShapeFromCloud out)
{
    out.status = ModelFitOk;
    out.outcome = ShapeFromCloud::Outcome::Refused;
    if (object.kind() != OutlinedObject::Kind::Flat) {
        out.why = notOfTheKind(object, "flat face");
        return out;
    }
    Vector3d normal;
    double offset = 0.0;
    double scatter = outlinedobject::planeScatter(object.patch(), &normal, &offset);
    std::vector<Vector3d> on = object.patch();
    for (int k = 0; k < planeGrowings; ++k) {
        const double band
            = std::clamp(planeBandInScatters * scatter, out.tolerance, widestPlaneBandInTolerances * out.tolerance);
        const std::vector<int> grown
            = object.grownOn([&](const Vector3d& p) { return dot(normal, p) - offset; }, band);
        // The cloud's points on it, with those of the patch about the
        // middle (every point of the scans there, where the view drew few).
        on = object.patch();
        for (int i : grown)
            on.push_back(points[std::size_t(i)]);
        scatter = outlinedobject::planeScatter(on, &normal, &offset);
        out.fittedCount = out.pointCount;
    }
    if (on.size() < 3 || !object.shows([&](const Vector3d& p) { return dot(normal, p) - offset; },
                             std::clamp(planeBandInScatters * scatter, out.tolerance,
                                 widestPlaneBandInTolerances * out.tolerance))) {
        out.why = notOfTheKind(object, "flat face");
        return out;
    }
    out.normal = normal;
    out.offset = offset;
    out.inlierCount = int(on.size());
    out.support = out.fittedCount > 0 ? double(out.inlierCount) / out.fittedCount : 0.0;
    out.scatter = scatter;
    out.outcome = ShapeFromCloud::Outcome::Fitted;
    return out;
}

std::optional<std::string> notTheObject(
    const std::vector<Vector3d>& points, const CloudOutline* outline, const ShapeFromCloud& cone)
{
    if (!outline || !outline->hasMiddle)
        return std::nullopt;
    const Outlined seen = outlined(points, *outline, cone.tolerance);
    const OutlinedObject& object = seen.object;
    if (!object.seen())
        return std::nullopt;
    const OutlinedObject::Kind kind = object.kind();
    if (kind == OutlinedObject::Kind::Flat || kind == OutlinedObject::Kind::Ball
        || !object.shows(
            [&](const Vector3d& p) { return coneDistance(p, cone.apex, cone.axis, cone.halfAngle); },
            widestPlaneBandInTolerances * cone.tolerance))
        return notOfTheKind(object, "cone");
    return std::nullopt;
}

} // namespace shapefit

using namespace shapefit;

ShapeFromCloud fitLessTheMixed(const std::vector<Vector3d>& points, const CloudOutline* outline,
    const std::function<ShapeFromCloud(const std::vector<Vector3d>& kept)>& fit)
{
    std::vector<Vector3d> kept;
    std::vector<char> mixed;
    if (!outline || !pointsLessTheMixed(points, *outline, kept, mixed))
        return fit(points);
    ShapeFromCloud out = fit(kept);
    out.pointCount = int(points.size());
    return out;
}

namespace shapefit {

ShapeFromCloud planeOfTheCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    const ModelFitMessagesHeld quiet;
    const Centred c = centred(points);
    ShapeFromCloud out = started(points, c, settings);
    if (c.count < 3) {
        out.status = ModelFitCloudTooSmall;
        return out;
    }
    if (outline && outline->hasMiddle) {
        const Outlined seen = outlined(points, *outline, settings.tolerance);
        if (seen.object.seen())
            return planeOfTheObject(points, seen.object, out);
    }
    ModelFit fit(c.xyz.data(), c.count, &settings, 1);
    const std::unique_ptr<PlaneCore> plane(fitPlane(fit, true));
    takeStatistics(fit, out);
    if (!plane)
        return out;
    out.normal = plane->normal;
    out.offset = plane->distance + dot(plane->normal, c.origin);
    out.outcome = ShapeFromCloud::Outcome::Fitted;
    return out;
}

ShapeFromCloud coneOfTheCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    const ModelFitMessagesHeld quiet;
    const Centred c = centred(points);
    ShapeFromCloud out = started(points, c, settings);
    if (c.count < 9) {
        out.status = ModelFitCloudTooSmall;
        return out;
    }
    ModelFit fit(c.xyz.data(), c.count, &settings, 1);
    fit.setParameterCount(6);
    fit.setSampleSize(6);
    const bool ok = fit.status == ModelFitOk && fit.fit(FitKindCone, coneResidual);
    takeStatistics(fit, out);
    if (!ok)
        return out;
    Vector3d axis = unit(anglesToDirection(fit.params[0], fit.params[1]));
    double halfAngle = fit.params[2];
    // The residual is the same for the half-angle's negative with the axis
    // turned round.
    if (halfAngle < 0.0) {
        halfAngle = -halfAngle;
        axis = axis * -1.0;
    }
    const Vector3d apex(fit.params[3], fit.params[4], fit.params[5]);
    std::vector<Vector3d> inliers;
    fit.getInlierPoints(inliers);
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < inliers.size(); ++i) {
        const double t = dot(inliers[i] - apex, axis);
        low = i == 0 ? t : std::min(low, t);
        high = i == 0 ? t : std::max(high, t);
    }
    out.apex = apex + c.origin;
    out.axis = axis;
    out.halfAngle = halfAngle;
    out.start = apex + axis * low + c.origin;
    out.end = apex + axis * high + c.origin;
    out.startRadius = low * std::tan(halfAngle);
    out.endRadius = high * std::tan(halfAngle);
    const double extent = inlierExtent(fit);
    const double widest = std::max(std::fabs(out.startRadius), std::fabs(out.endRadius));
    out.outcome = ShapeFromCloud::Outcome::Refused;
    if (!(halfAngle >= leastHalfAngle)) {
        out.why = formatMessage("The cone fitted narrows by %.3f degrees, its apex %.1f m away: its points lie on "
                                "a cylinder, which fixes neither an apex nor an angle.",
            degrees(halfAngle), length(out.apex - (out.start + out.end) * 0.5));
    } else if (!(halfAngle <= mostHalfAngle)) {
        out.why = formatMessage("The cone fitted opens by %.1f degrees: the %d points on it lie %.4f m from it "
                                "(root mean square) on a flat surface, which fixes neither an apex nor an angle.",
            degrees(halfAngle), out.inlierCount, out.scatter);
    } else if (!(low >= 0.0) || !(high > low) || !(widest <= widestForItsPoints * extent)) {
        out.why = formatMessage("The cone fitted (diameters %.4f m and %.4f m) is more than %.0f times as wide as "
                                "the %.4f m its points span: they show nothing of its curve, as a flat surface does "
                                "not.",
            2.0 * out.startRadius, 2.0 * out.endRadius, widestForItsPoints, extent);
    } else if (const std::optional<std::string> why = notTheObject(points, outline, out)) {
        out.why = *why;
    } else {
        out.outcome = ShapeFromCloud::Outcome::Fitted;
    }
    return out;
}

} // namespace shapefit

ShapeFromCloud fitPlaneToCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    return fitLessTheMixed(
        points, outline, [&](const std::vector<Vector3d>& kept) { return planeOfTheCloud(kept, settings, outline); });
}

ShapeFromCloud fitConeToCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    return fitLessTheMixed(
        points, outline, [&](const std::vector<Vector3d>& kept) { return coneOfTheCloud(kept, settings, outline); });
}
