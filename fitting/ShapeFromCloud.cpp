#include "fitting/ShapeFromCloud.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "math/Strings.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

} // namespace shapefit

using namespace shapefit;

ShapeFromCloud fitPlaneToCloud(const std::vector<Vector3d>& points, const ModelFit& settings)
{
    const ModelFitMessagesHeld quiet;
    const Centred c = centred(points);
    ShapeFromCloud out = started(points, c, settings);
    if (c.count < 3) {
        out.status = ModelFitCloudTooSmall;
        return out;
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

ShapeFromCloud fitConeToCloud(const std::vector<Vector3d>& points, const ModelFit& settings)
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
    } else {
        out.outcome = ShapeFromCloud::Outcome::Fitted;
    }
    return out;
}
