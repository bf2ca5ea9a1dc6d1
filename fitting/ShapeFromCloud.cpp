#include "fitting/ShapeFromCloud.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/CloudSurfaces.h"
#include "fitting/ConeLeastSquares.h"
#include "fitting/CylinderLeastSquares.h"
#include "fitting/CylinderSupport.h"
#include "fitting/FitDrivers.h"
#include "fitting/FitSpread.h"
#include "fitting/ModelFit.h"
#include "fitting/OutlinedObject.h"
#include "fitting/PerforatedPlane.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/PlaneCore.h"
#include "fitting/ScanPointReader.h"
#include "math/PrincipalAxes.h"
#include "math/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

// The helpers are named apart from those of the library's other files,
// which a unity build compiles with this one.
namespace shapefit {

constexpr double pi = 3.14159265358979323846;

// A cone wider than this many times the extent of the points
// on it is what a robust fit finds on a flat stretch: the points show
// nothing of its curve.
constexpr double widestForItsPoints = 5.0;
// A point further from the middle of a cloud than strayReach times the
// distance within which nine in ten of its points lie, and strayFloor
// metres more, lies far astray (a reflection, a pixel of the sky, a point
// scanned through a window): it is set aside before a fit, for no robust
// fit's first estimates survive a point a kilometre away. Clouds of fewer
// points are fitted whole.
constexpr double strayReach = 10.0;
constexpr double strayFloor = 1.0;
constexpr std::size_t fewestForStrays = 10;
// Points spread across their line by no more than this many times the
// tolerance (one standard deviation) lie along it.
constexpr double narrowestInTolerances = 1.0;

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
    int step = 1;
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
    out.step = static_cast<int>(step);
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
    out.cloudPointsFitted = c.count;
    out.thinStep = c.step;
    out.tolerance = settings.tolerance;
    return out;
}

// The points fitted lie along a line: a refusal that says so, with what
// it was of.
ShapeFromCloud refusedAlongALine(ShapeFromCloud out, const std::string& why)
{
    out.status = ModelFitOk;
    out.outcome = ShapeFromCloud::Outcome::Refused;
    out.why = why;
    return out;
}

void takeStatistics(const ModelFit& fit, ShapeFromCloud& out)
{
    out.status = fit.status;
    out.inlierCount = fit.inlierCount;
    out.support = fit.inlierRatio;
    out.scatter = fit.rms;
}

// The diagonal of the box round the points.
double extentOf(const std::vector<Vector3d>& inliers)
{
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
// A flat patch where the middle meets a surface with holes (the side of a
// grating's bar) turned further than this from the plane with holes is
// not the surface outlined.
constexpr double widestTurnFromItsPatch = 10.0 * pi / 180.0;
// Where the middle shows a pipe, a plane with holes is taken for the
// surface outlined only where the pipe is no wider than a grating's bar, or
// at least this share of the parts of the view holding the plane's points
// also show what lies behind it (through a grating's holes, its bars' sides
// under their tops): a big pipe's top, whose sides curve away behind a plane
// touching it only at the view's edges, is the pipe.
constexpr double widestPipeOfAPlateWithHoles = 0.1;
constexpr double leastSeenThrough = 0.4;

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
std::optional<std::string> notTheObject(const std::vector<Vector3d>& points, const CloudOutline* outline,
    const ShapeFromCloud& cone, const std::optional<EccentricCone>& eccentric = std::nullopt);

// Why the outline's middle shows no object of the kind: what it is.
std::string notOfTheKind(const OutlinedObject& object, const char* kind)
{
    return formatMessage("The middle of the outline shows %s, no %s.", object.named().c_str(), kind);
}

// Whether the plane with holes lies before the flat patch where the middle
// meets them by more than half the tolerance: the patch is a layer of a
// grating's sides, under its tops.
bool beforeItsPatch(const perforatedplane::Plane& holed, const Vector3d& normal, double offset,
    const OutlinedObject& object, double tolerance)
{
    const Vector3d eye = object.picture().eye, looking = object.picture().middle;
    const double facingHoled = dot(holed.normal, looking), facingPatch = dot(normal, looking);
    if (std::fabs(facingHoled) < 1e-6 || std::fabs(facingPatch) < 1e-6)
        return false;
    const double holedAt = (holed.offset - dot(holed.normal, eye)) / facingHoled;
    const double patchAt = (offset - dot(normal, eye)) / facingPatch;
    return (patchAt - holedAt) * std::fabs(facingHoled) > 0.5 * tolerance;
}

// Whether the middle's ray meets a flat face (normal, offset, its band)
// where its patch has points, having passed beside something standing on
// it: a cable or a bead on a floor seen at a grazing angle, whose points
// lie about the ray before the face where it is met. The face holds the
// patch grown from there, and the points about the ray off it lie before
// it, on the eye's side.
bool metBesideWhatStandsOnIt(const OutlinedObject& object, const Vector3d& normal, double offset, double band)
{
    const auto fromThePlane = [&](const Vector3d& p) { return dot(normal, p) - offset; };
    const Vector3d eye = object.picture().eye, looking = object.picture().middle;
    const double facing = dot(normal, looking);
    if (!(object.aboutLink() > 0.0) || std::fabs(facing) < 1e-6 || !object.holdsThePatch(fromThePlane, band))
        return false;
    const double at = (offset - dot(normal, eye)) / facing;
    if (!(at > object.frontAway()))
        return false;
    // The eye's side of the face is where normal points from it.
    // The ray passes beside what stands there, not through it: no point
    // off the face lies within a spacing of the ray (outlined on a cable
    // lying on a floor, the ray meets the cable; the floor is what the eye
    // sees behind it).
    const double eyeSide = fromThePlane(eye) > 0.0 ? 1.0 : -1.0;
    for (const Vector3d& p : object.frontPoints()) {
        if (eyeSide * fromThePlane(p) < -band)
            return false;
        const Vector3d w = p - eye;
        if (eyeSide * fromThePlane(p) > band && length(w - looking * dot(w, looking)) < object.aboutSpacing())
            return false;
    }
    const Vector3d meets = eye + looking * at;
    const std::vector<Vector3d>& patch = object.patch();
    return std::any_of(patch.begin(), patch.end(), [&](const Vector3d& p) {
        return std::fabs(fromThePlane(p)) < band && length(p - meets) <= object.aboutLink();
    });
}

// The plane of the surface the eye met first along the middle of the
// outline: fitted to the patch grown from where the middle meets it, then
// grown over the cloud's points on it as one surface. Refused where that
// surface is not flat.
ShapeFromCloud planeOfTheObject(const std::vector<Vector3d>& points, const OutlinedObject& object, ShapeFromCloud out)
{
    out.status = ModelFitOk;
    out.outcome = ShapeFromCloud::Outcome::Refused;
    // A grating or a perforated plate: the patch where the middle meets it
    // is a bar, the side of one, or the web between two holes; the plane
    // is the one before everything about the middle that holds points
    // across the whole view there.
    const bool flat = object.kind() == OutlinedObject::Kind::Flat;
    Vector3d normal;
    double offset = 0.0;
    double scatter = flat ? outlinedobject::planeScatter(object.patch(), &normal, &offset) : 0.0;
    perforatedplane::Plane holed;
    const bool withHoles = perforatedplane::planeWithHoles(
        points, object.picture().eye, object.picture().middle, object.frontAway(), out.tolerance, holed);
    if (withHoles && holed.roundAcross > 0.0) {
        // Round tops side by side: what the points show is pipes (or
        // cables), whose tops a plane only touches, however flat the patch
        // on one of them looks.
        out.why = formatMessage(
            "The middle of the outline shows the round tops of pipes about %.2f m across side by side, %.3f m "
            "from the eye, no flat face.",
            holed.roundAcross, object.frontAway());
        return out;
    }
    // A big pipe seen along it from afar: its top touches a plane over most
    // of a narrow outline, with nothing seen through it.
    const bool holesShown = object.kind() != OutlinedObject::Kind::Pipe
        || object.sizeAcross() <= widestPipeOfAPlateWithHoles || holed.seenThrough >= leastSeenThrough;
    if (withHoles
        && (!flat ? holesShown
                  : (std::fabs(dot(holed.normal, normal)) < std::cos(widestTurnFromItsPatch)
                      || beforeItsPatch(holed, normal, offset, object, out.tolerance)))) {
        out.normal = holed.normal;
        out.offset = holed.offset;
        out.cloudPointsFitted = out.pointCount;
        out.scanPointCount = 0;
        out.fittedCount = out.pointCount;
        out.thinStep = 1;
        out.inlierCount = int(holed.on.size());
        out.support = out.fittedCount > 0 ? double(out.inlierCount) / out.fittedCount : 0.0;
        out.scatter = holed.scatter;
        out.outcome = ShapeFromCloud::Outcome::Fitted;
        return out;
    }
    if (!flat) {
        out.why = notOfTheKind(object, "flat face");
        return out;
    }
    std::vector<Vector3d> on = object.patch();
    // Every point of the cloud is a candidate, with those of the scans
    // about the middle: the plane's points are of those.
    out.cloudPointsFitted = out.pointCount;
    out.scanPointCount = int(object.patch().size());
    out.fittedCount = out.cloudPointsFitted + out.scanPointCount;
    out.thinStep = 1;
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
    }
    const auto fromThePlane = [&](const Vector3d& p) { return dot(normal, p) - offset; };
    const double band
        = std::clamp(planeBandInScatters * scatter, out.tolerance, widestPlaneBandInTolerances * out.tolerance);
    if (on.size() < 3) {
        out.why = notOfTheKind(object, "flat face");
        return out;
    }
    if (!object.shows(fromThePlane, band) && !metBesideWhatStandsOnIt(object, normal, offset, band)) {
        // The patch about the middle reads flat, but the points where the
        // middle meets the cloud are not on the face grown from there.
        out.why = formatMessage("The points where the middle of the outline meets the cloud, %.3f m from the eye, lie "
                                "off the flat face about them: no one plane holds both.",
            object.frontAway());
        return out;
    }
    const std::string line = pointsAlongALine(on, out.tolerance, "plane");
    if (!line.empty()) {
        out.why = line;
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

std::optional<std::string> notTheObject(const std::vector<Vector3d>& points, const CloudOutline* outline,
    const ShapeFromCloud& cone, const std::optional<EccentricCone>& eccentric)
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
            [&](const Vector3d& p) {
                return eccentric ? eccentricDistance(p, *eccentric) : coneDistance(p, cone.apex, cone.axis, cone.halfAngle);
            },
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
    const bool someMixed = outline && pointsLessTheMixed(points, *outline, kept, mixed);
    const std::vector<Vector3d>& lessMixed = someMixed ? kept : points;
    int strays = 0;
    const std::vector<char> astray = pointsFarAstray(lessMixed, strays);
    std::vector<Vector3d> near;
    if (strays > 0) {
        near.reserve(lessMixed.size() - std::size_t(strays));
        for (std::size_t i = 0; i < lessMixed.size(); ++i)
            if (!astray[i])
                near.push_back(lessMixed[i]);
    }
    ShapeFromCloud out = fit(strays > 0 ? near : lessMixed);
    out.pointCount = int(points.size());
    out.mixedCount = someMixed ? int(points.size() - kept.size()) : 0;
    out.strayCount = strays;
    return out;
}

std::vector<char> pointsFarAstray(const std::vector<Vector3d>& points, int& count)
{
    count = 0;
    std::vector<char> astray(points.size(), 0);
    if (points.size() < shapefit::fewestForStrays)
        return astray;
    // The middle of the cloud: the median of each coordinate, which no few
    // points can move far.
    std::vector<double> values(points.size());
    Vector3d middle;
    for (int axis = 0; axis < 3; ++axis) {
        for (std::size_t i = 0; i < points.size(); ++i)
            values[i] = axis == 0 ? points[i].x : axis == 1 ? points[i].y : points[i].z;
        const auto half = values.begin() + long(values.size() / 2);
        std::nth_element(values.begin(), half, values.end());
        (axis == 0 ? middle.x : axis == 1 ? middle.y : middle.z) = *half;
    }
    std::vector<double> distances(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        distances[i] = length(points[i] - middle);
    values = distances;
    const auto body = values.begin() + long((values.size() * 9) / 10);
    std::nth_element(values.begin(), body, values.end());
    const double reach = shapefit::strayReach * *body + shapefit::strayFloor;
    for (std::size_t i = 0; i < points.size(); ++i)
        // A coordinate that is not a finite number lies nowhere.
        if (!(distances[i] <= reach)) {
            astray[i] = 1;
            ++count;
        }
    return astray;
}

std::string pointsAlongALine(const std::vector<Vector3d>& points, double tolerance, const char* kind)
{
    if (points.size() < 2)
        return {};
    Vector3d mean;
    for (const Vector3d& p : points)
        mean += p;
    mean = mean / double(points.size());
    double c[9] = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (const Vector3d& p : points) {
        const Vector3d d = p - mean;
        const double v[3] = { d.x, d.y, d.z };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c[3 * i + j] += v[i] * v[j];
    }
    for (double& x : c)
        x /= double(points.size());
    PrincipalAxes axes;
    double rows[9];
    axes.eigen3(c, rows);
    // The spread along the second axis: across the line the points follow.
    const auto spreadAlong = [&](int row) {
        const double* e = rows + 3 * row;
        double s = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s += e[i] * c[3 * i + j] * e[j];
        return std::sqrt(std::max(0.0, s));
    };
    const double along = spreadAlong(0), across = spreadAlong(1);
    if (!(across <= shapefit::narrowestInTolerances * tolerance) || !(along > across))
        return {};
    // A uniform spread of width w has a standard deviation of w / sqrt(12).
    const double twelve = std::sqrt(12.0);
    return formatMessage("The %d points fitted lie along a line (%.3f m long, %.4f m across): a line fixes no %s.",
        int(points.size()), twelve * along, twelve * across, kind);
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
    {
        const std::string line = pointsAlongALine(points, settings.tolerance, "plane");
        if (!line.empty())
            return refusedAlongALine(out, line);
    }
    ModelFit fit(c.xyz.data(), c.count, &settings, 1);
    const std::unique_ptr<PlaneCore> plane(fitPlane(fit, true));
    takeStatistics(fit, out);
    if (!plane)
        return out;
    {
        // A plane through a line of points among others is turned any way
        // about it.
        std::vector<Vector3d> inliers;
        fit.getInlierPoints(inliers);
        const std::string line = pointsAlongALine(inliers, settings.tolerance, "plane");
        if (!line.empty())
            return refusedAlongALine(out, line);
    }
    out.normal = plane->normal;
    out.offset = plane->distance + dot(plane->normal, c.origin);
    out.outcome = ShapeFromCloud::Outcome::Fitted;
    return out;
}

// The distance across which points are taken for one surface.
double linkOf(const std::vector<Vector3d>& points)
{
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    return cloudsurfaces::linkDistance(cloudsurfaces::nearestDistances(points, all));
}

// Why the cone's points (about the fit's origin) do not hold it, as a
// pipe's would not hold a cylinder (CylinderSupport.h): seen along its axis,
// each point moved across it by the cone's narrowing to where it would lie
// on the cylinder of the cone's middle radius, they lie as close to a flat
// surface as to it, or in separate strips round it (a reducer's front and
// the wall behind it lie on a cone twice its width); or they fix its
// diameters only to within more than a hundredth of them, or its axis to
// more than the place promised (together, 19 times in 20). None where they
// hold it.
std::optional<std::string> notHeldByItsPoints(const std::vector<Vector3d>& inliers, const Vector3d& apex,
    const Vector3d& axis, double halfAngle, double low, double high, double spacing, ShapeFromCloud& cone,
    const EccentricCone* eccentric)
{
    if (inliers.size() < 9 || !(high > low))
        return std::nullopt;
    const double tangent = std::tan(halfAngle);
    const double middle = 0.5 * (low + high) * tangent;
    std::vector<Vector3d> unrolled;
    unrolled.reserve(inliers.size());
    // An eccentric reducer is unrolled about its direction, each point
    // about the centre of its section.
    const Vector3d& along = eccentric ? eccentric->direction : axis;
    for (const Vector3d& p : inliers) {
        const Vector3d w = p - apex;
        const double h = dot(w, along);
        const Vector3d centre = eccentric ? eccentric->point
                + (eccentric->direction - eccentric->flat * eccentric->slope) * dot(p - eccentric->point, along)
                                          : apex + axis * h;
        const double radius = eccentric ? eccentric->radius + eccentric->slope * dot(p - eccentric->point, along)
                                        : h * tangent;
        const Vector3d across = p - centre;
        const double off = length(across);
        if (!(off > 0.0))
            continue;
        unrolled.push_back(apex + along * h + across * ((off + middle - radius) / off));
    }
    const Vector3d start = apex + along * (eccentric ? low / std::sqrt(1.0 + eccentric->slope * eccentric->slope) : low);
    const CylinderCrossSection section = cylinderCrossSection(unrolled, start, along, middle);
    constexpr double degreesPerRadian = 180.0 / pi;
    const double polishedDiameter = cone.diameterSpread, polishedAxis = cone.centreSpread;
    // A cone its points do not hold states no spread.
    cone.diameterSpread = cone.centreSpread = 0.0;
    if (!(section.straightness > 1.35 * std::max(section.scatter, 0.0001)))
        return formatMessage("The cone fitted (diameters %.4f m and %.4f m) is not held by its points: the %d it used "
                             "lie about as close to a flat surface (%.4f m) as to the cone (%.4f m), so they do "
                             "not show its curve.",
            2.0 * low * tangent, 2.0 * high * tangent, int(inliers.size()), section.straightness, section.scatter);
    if (section.largestGap >= 0.5 * section.spannedArc && middle * section.largestGap / degreesPerRadian > spacing)
        return formatMessage("The cone fitted (diameters %.4f m and %.4f m) is not held by its points: the %d it used "
                             "lie in separate strips around it (%.0f degrees empty within the %.0f degrees they "
                             "span), such as a reducer's front and a wall behind it, which cones of many sizes can "
                             "join.",
            2.0 * low * tangent, 2.0 * high * tangent, int(inliers.size()), section.largestGap, section.spannedArc);
    // A cone fixes its diameters no better than the cylinder of its middle
    // radius would by the same points, and its angle shares their
    // uncertainty at either end: twice that, 19 times in 20.
    const CylinderUncertainty uncertainty = cylinderUncertainty(unrolled, start, along, middle);
    const double diameterSpread = std::max(polishedDiameter, 2.0 * 2.0 * 1.96 * uncertainty.radius);
    const double axisSpread = std::max(polishedAxis, 2.0 * 1.96 * uncertainty.axis);
    cone.diameterSpread = diameterSpread;
    cone.centreSpread = axisSpread;
    if (!(diameterSpread <= 0.01 * 2.0 * std::min(low, high) * tangent) || !(axisSpread <= 0.0025))
        return formatMessage("The cone fitted (diameters %.4f m and %.4f m) rests on %d points that fix its diameters "
                             "only to within +/- %.4f m and its axis to within +/- %.4f m (together, 19 times in "
                             "20): too few of them lie round it, or they scatter too far for its curve.",
            2.0 * low * tangent, 2.0 * high * tangent, int(inliers.size()), diameterSpread, axisSpread);
    return std::nullopt;
}

// How far apart two reducers' sections lie over the points' span: the
// largest difference of their radii and of their centres, each section of
// the first taken where the second's meets its centre.
void sectionsApart(
    const std::vector<Vector3d>& points, const EccentricCone& first, const EccentricCone& second, double& radii, double& apart)
{
    radii = apart = 0.0;
    for (const Vector3d& p : points) {
        const double h = dot(p - first.point, first.direction);
        const Vector3d centre = first.point + (first.direction - first.flat * first.slope) * h;
        const double h2 = dot(centre - second.point, second.direction);
        const Vector3d centre2 = second.point + (second.direction - second.flat * second.slope) * h2;
        radii = std::max(radii, std::fabs((first.radius + first.slope * h) - (second.radius + second.slope * h2)));
        apart = std::max(apart, length(centre - centre2));
    }
}

// Whether an eccentric reducer holds the points better than the right
// cone beyond chance: its sum of squares lower by more than its own
// variance says one unknown more could lower it (an F-test at a
// thousandth, about 10.8 for one and many degrees of freedom), and by a
// good share of them: the artefacts at a concentric reducer's silhouettes
// lower them a little for any shape with more unknowns.
constexpr double eccentricSquaresRatio = 1.25;

bool eccentricBeyondChance(const EccentricFit& fit)
{
    const double freedom = double(fit.count - 7);
    return freedom > 0.0 && fit.sumOfSquares > 0.0
        && fit.rightSumOfSquares - fit.sumOfSquares > 10.8 * fit.sumOfSquares / freedom
        && fit.rightSumOfSquares > eccentricSquaresRatio * fit.sumOfSquares;
}

// The steepest a reducer's side runs (the tangent of 20 degrees; a short
// 4 by 1.5 inch one's is under 18): a steeper cone (a hopper's or a
// vessel's bottom) is no eccentric reducer, whose model a patch of it seen
// from one side can follow more closely than the right cone.
constexpr double steepestReducerSlope = 0.364;

// Whether the pipes at a reducer's ends, in the scans' points past them,
// run on one axis: a concentric reducer's do, an eccentric one's lie
// apart by the difference of its radii. The cone (about origin in the
// outline's frame) spans its points on along its direction. False where
// the scans are not at hand or either pipe is not seen well enough to
// tell.
bool pipesAtTheEndsOnOneAxis(const ConeEstimate& cone, const std::vector<Vector3d>& on, const CloudOutline& outline,
    const Vector3d& origin, double tolerance)
{
    if (!outline.scanPoints || on.empty())
        return false;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vector3d& p : on) {
        const double t = dot(p - cone.point, cone.direction);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    const double r0 = cone.radius + cone.slope * low, r1 = cone.radius + cone.slope * high;
    const double apartIfEccentric = std::fabs(r1 - r0);
    if (!(r0 > 0.0) || !(r1 > 0.0) || !(apartIfEccentric > 0.0))
        return false;
    CylinderEstimate pipes[2];
    for (int k = 0; k < 2; ++k) {
        const double end = k == 0 ? low : high, r = k == 0 ? r0 : r1, outwards = k == 0 ? -1.0 : 1.0;
        // From a little past the end (the weld) to two radii past it.
        const double from = end + outwards * 0.3 * r, to = end + outwards * 2.0 * r;
        const Vector3d a = origin + cone.point + cone.direction * from, b = origin + cone.point + cone.direction * to;
        const Vector3d reach(1.5 * r, 1.5 * r, 1.5 * r);
        std::vector<Vector3d> near = outline.scanPoints(
            Vector3d(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - reach,
            Vector3d(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + reach);
        std::vector<Vector3d> onPipe;
        for (const Vector3d& q : near) {
            const Vector3d w = q - origin - cone.point;
            const double t = dot(w, cone.direction);
            const double across = length(w - cone.direction * t);
            if ((t - from) * (t - to) <= 0.0 && std::fabs(across - r) < 0.3 * r)
                onPipe.push_back(q - origin);
        }
        if (onPipe.size() < 50)
            return false;
        CylinderEstimate c;
        c.point = cone.point + cone.direction * (0.5 * (from + to));
        c.direction = cone.direction;
        c.radius = r;
        CylinderNormals normals;
        // A pipe of the end's size, its points close about it.
        if (!stepCylinderBy(onPipe, c, 8, normals) || !(std::fabs(c.radius - r) < 0.1 * r)
            || !(normals.sumOfSquares <= double(normals.count) * tolerance * tolerance))
            return false;
        pipes[k] = c;
    }
    // How far the second pipe's axis lies from the first's across the
    // reducer's ends.
    double apart = 0.0;
    for (const double t : { low, high }) {
        const Vector3d p = cone.point + cone.direction * t;
        const Vector3d onFirst = pipes[0].point + pipes[0].direction * dot(p - pipes[0].point, pipes[0].direction);
        const Vector3d w = onFirst - pipes[1].point;
        apart = std::max(apart, length(w - pipes[1].direction * dot(w, pipes[1].direction)));
    }
    return apart < 0.25 * apartIfEccentric;
}

// The engine's cone polished by least squares over the points fitted
// (about their centroid) within a band of it, and its spread from them
// (ConeLeastSquares.h) in out's diameterSpread and centreSpread: where
// the beams' spots at the silhouettes pull it (on a reducer a few metres
// off, a hundredth of its diameters), the cone of the points the beams
// meet nearer square, its spread widened by the pull. Unchanged where the
// polish finds no cone.
void polishTheCone(const Centred& c, double tolerance, const CloudOutline* outline, Vector3d& apex, Vector3d& axis,
    double& halfAngle, std::vector<Vector3d>& inliers, ShapeFromCloud& out, std::optional<EccentricCone>& eccentricCone)
{
    if (inliers.size() < 9 || !(halfAngle > 0.0) || !(halfAngle < 0.5 * pi))
        return;
    std::vector<Vector3d> fitted;
    fitted.reserve(std::size_t(c.count));
    for (int i = 0; i < c.count; ++i)
        fitted.emplace_back(c.xyz[std::size_t(3 * i)], c.xyz[std::size_t(3 * i + 1)], c.xyz[std::size_t(3 * i + 2)]);
    double along = 0.0;
    for (const Vector3d& p : inliers)
        along += dot(p - apex, axis);
    along /= double(inliers.size());
    ConeEstimate cone;
    cone.direction = axis;
    cone.slope = std::tan(halfAngle);
    cone.point = apex + axis * along;
    cone.radius = along * cone.slope;
    // Of the points within the span of the engine's inliers along the
    // axis: beyond it the cone runs on and cuts what stands about it (the
    // wall behind a reducer).
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < inliers.size(); ++i) {
        const double t = dot(inliers[i] - cone.point, axis);
        low = i == 0 ? t : std::min(low, t);
        high = i == 0 ? t : std::max(high, t);
    }
    std::vector<int> within;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const double t = dot(fitted[i] - cone.point, axis);
        if (t >= low && t <= high)
            within.push_back(int(i));
    }
    const std::vector<int> on = polishCone(fitted, within, cone, tolerance);
    if (on.size() < 9 || !(std::fabs(cone.slope) > 0.0) || !std::isfinite(cone.slope))
        return;
    // A polish run off to a flat surface from an engine's cone that was
    // none (a steep cone's patch seen from one side, thinned) leaves the
    // engine's. (One run to a cylinder has found what the points are.)
    if (halfAngle <= mostHalfAngle && !(std::atan(std::fabs(cone.slope)) <= mostHalfAngle))
        return;
    std::vector<Vector3d> onPoints;
    onPoints.reserve(on.size());
    for (int i : on)
        onPoints.push_back(fitted[std::size_t(i)]);
    std::vector<Vector3d> stations;
    Vector3d eye;
    if (outline) {
        for (const Vector3d& s : outline->stations)
            stations.push_back(s - c.origin);
        eye = outline->eye - c.origin;
    }
    const ConeSpread spread = coneSpread(onPoints, cone, stations, outline && outline->hasEye ? &eye : nullptr);
    out.diameterSpread = spread.diameter;
    out.centreSpread = spread.axis;
    // An eccentric reducer: its ends' circles, their centres on the line
    // the cone is given along.
    EccentricFit eccentric;
    const bool eccentricFitted
        = std::fabs(cone.slope) <= steepestReducerSlope && fitEccentricCone(onPoints, cone, eccentric);
    if (eccentricFitted && eccentricBeyondChance(eccentric)) {
        // As for the right cone: the points the beams meet nearer square
        // refit it, and where they move it beyond chance, theirs is the
        // fit, its spread widened by what the silhouettes pulled.
        const std::vector<Vector3d> inner = coneAwayFromTheSilhouette(onPoints, cone, stations,
            outline && outline->hasEye ? &eye : nullptr, fitspread::silhouetteSines[0]);
        EccentricFit squarer = eccentric;
        if (inner.size() >= fitspread::fewestAwayFromTheSilhouette && inner.size() < onPoints.size()
            && refitEccentricCone(inner, squarer)) {
            double radii = 0.0, apart = 0.0;
            sectionsApart(onPoints, eccentric.cone, squarer.cone, radii, apart);
            const double chance = std::sqrt(std::max(squarer.diameter * squarer.diameter - eccentric.diameter * eccentric.diameter,
                                      0.25 * squarer.diameter * squarer.diameter))
                / fitspread::spreadDeviations;
            const double chanceAxis = std::sqrt(std::max(squarer.axis * squarer.axis - eccentric.axis * eccentric.axis,
                                          0.25 * squarer.axis * squarer.axis))
                / fitspread::spreadDeviations;
            if (2.0 * radii > fitspread::silhouetteChance * chance || apart > fitspread::silhouetteChance * chanceAxis) {
                squarer.diameter += fitspread::silhouetteDoubt * 2.0 * radii;
                squarer.axis += fitspread::silhouetteDoubt * apart;
                eccentric = squarer;
            }
        }
        EccentricCone e = eccentric.cone;
        // Its radius growing along its direction, as the cone's axis runs
        // from the apex into the points.
        if (e.slope < 0.0) {
            e.slope = -e.slope;
            e.direction = e.direction * -1.0;
        }
        eccentricCone = e;
        cone.direction = e.line();
        cone.point = e.point;
        cone.radius = e.radius;
        cone.slope = e.slopeAlongLine();
        out.diameterSpread = eccentric.diameter;
        out.centreSpread = eccentric.axis;
    } else {
        cone = spread.cone;
        // The points tell an eccentric reducer from a concentric one no
        // better than chance, where it holds them as closely: the spread
        // holds both.
        if (eccentricFitted && eccentric.sumOfSquares <= eccentric.rightSumOfSquares) {
            EccentricCone right;
            right.point = cone.point;
            right.direction = cone.direction;
            right.radius = cone.radius;
            right.slope = cone.slope;
            double radii = 0.0, apart = 0.0;
            sectionsApart(onPoints, right, eccentric.cone, radii, apart);
            // Unless the pipes at its ends tell it concentric (on one
            // axis), where the right cone's own spread fixes it firmly.
            double narrowest = std::numeric_limits<double>::infinity();
            for (const Vector3d& p : onPoints)
                narrowest = std::min(narrowest, cone.radius + cone.slope * dot(p - cone.point, cone.direction));
            const bool concentric = outline
                && fitspread::firm(out.diameterSpread, 2.0 * narrowest, out.centreSpread)
                && pipesAtTheEndsOnOneAxis(cone, onPoints, *outline, c.origin, tolerance);
            if (!concentric) {
                out.diameterSpread = std::max(out.diameterSpread, 2.0 * radii + eccentric.diameter);
                out.centreSpread = std::max(out.centreSpread, apart + eccentric.axis);
            }
        }
    }
    if (cone.slope < 0.0) {
        cone.slope = -cone.slope;
        cone.direction = cone.direction * -1.0;
    }
    axis = cone.direction;
    halfAngle = std::atan(cone.slope);
    apex = cone.point - axis * (cone.radius / cone.slope);
    inliers.clear();
    double sum = 0.0;
    for (int i : on) {
        inliers.push_back(fitted[std::size_t(i)]);
        const double r = eccentricCone ? eccentricDistance(fitted[std::size_t(i)], *eccentricCone)
                                       : coneEstimateDistance(fitted[std::size_t(i)], cone);
        sum += r * r;
    }
    out.inlierCount = int(on.size());
    out.support = double(out.inlierCount) / double(std::max(1, out.fittedCount));
    out.scatter = std::sqrt(sum / double(on.size()));
}

// The eccentric reducer (about the fit's origin) in the frame of the
// points given.
std::optional<EccentricCone> eccentricOf(const std::optional<EccentricCone>& eccentric, const Centred& c)
{
    if (!eccentric)
        return std::nullopt;
    EccentricCone moved = *eccentric;
    moved.point = moved.point + c.origin;
    return moved;
}

// Whether a cone's points lie on a bend (PipeFromCloud.h): a cone's run
// on one line. The angle the axis turns in turn.
bool bendsAlong(
    const std::vector<Vector3d>& points, const Vector3d& apex, const Vector3d& axis, double halfAngle, double& turn)
{
    if (points.empty())
        return false;
    double along = 0.0;
    for (const Vector3d& p : points)
        along += dot(p - apex, axis);
    along /= double(points.size());
    CylinderEstimate c;
    c.point = apex + axis * along;
    c.direction = axis;
    c.radius = along * std::tan(halfAngle);
    return c.radius > 0.0 && axisBendsAlong(points, c, turn);
}

ShapeFromCloud coneOfThePoints(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    const ModelFitMessagesHeld quiet;
    const Centred c = centred(points);
    ShapeFromCloud out = started(points, c, settings);
    if (c.count < 9) {
        out.status = ModelFitCloudTooSmall;
        return out;
    }
    {
        const std::string line = pointsAlongALine(points, settings.tolerance, "cone");
        if (!line.empty())
            return refusedAlongALine(out, line);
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
    Vector3d apex(fit.params[3], fit.params[4], fit.params[5]);
    std::vector<Vector3d> inliers;
    fit.getInlierPoints(inliers);
    std::optional<EccentricCone> eccentric;
    polishTheCone(c, settings.tolerance, outline, apex, axis, halfAngle, inliers, out, eccentric);
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < inliers.size(); ++i) {
        // An eccentric reducer's ends are square to its direction, their
        // centres on the cone's axis.
        const double t = eccentric
            ? (dot(inliers[i] - eccentric->point, eccentric->direction) + eccentric->radius / eccentric->slope)
                * std::sqrt(1.0 + eccentric->slope * eccentric->slope)
            : dot(inliers[i] - apex, axis);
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
    const double extent = extentOf(inliers);
    const double widest = std::max(std::fabs(out.startRadius), std::fabs(out.endRadius));
    out.outcome = ShapeFromCloud::Outcome::Refused;
    // The polish's spread stands only for a cone the points hold.
    const double polishedDiameter = out.diameterSpread, polishedAxis = out.centreSpread;
    out.diameterSpread = out.centreSpread = 0.0;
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
    } else if (double turn = 0.0;
               halfAngle <= std::atan(steepestReducerSlope) && bendsAlong(inliers, apex, axis, halfAngle, turn)) {
        out.why = formatMessage("The points lie on a bend in a pipe about %.2f m across, its axis turning by %.0f "
                                "degrees along them: no cone is there.",
            out.startRadius + out.endRadius, degrees(turn));
    } else if (const std::optional<std::string> why = (out.diameterSpread = polishedDiameter,
                   out.centreSpread = polishedAxis,
                   notHeldByItsPoints(inliers, apex, axis, halfAngle, low, high, linkOf(inliers), out,
                       eccentric ? &*eccentric : nullptr))) {
        out.why = *why;
        // A cone put to the user with its spread is the object's.
        if (out.diameterSpread > 0.0)
            if (const std::optional<std::string> other = notTheObject(points, outline, out, eccentricOf(eccentric, c))) {
                out.why = *other;
                out.diameterSpread = out.centreSpread = 0.0;
            }
    } else if (const std::optional<std::string> why
               = notTheObject(points, outline, out, eccentricOf(eccentric, c))) {
        out.why = *why;
    } else {
        out.outcome = ShapeFromCloud::Outcome::Fitted;
    }
    return out;
}

// A cone's points are one surface: a cone fitted to a reducer with the
// wall or floor beside it joins them, or is the wall's. So the cloud is
// split into its surfaces, and the largest few are fitted in turn, the
// first cone they hold given; the whole cloud's where none does (or the
// cloud is one surface).
constexpr std::size_t fewestConeSurfacePoints = 30;
constexpr int coneSurfacesTried = 4;

// Whether the cone was refused for its spread alone: its points hold it,
// but fix it more loosely than a cone is given without a question.
bool heldLoosely(const ShapeFromCloud& cone)
{
    return cone.outcome == ShapeFromCloud::Outcome::Refused && cone.diameterSpread > 0.0
        && std::isfinite(cone.diameterSpread) && std::isfinite(cone.centreSpread)
        && !fitspread::firm(cone.diameterSpread, 2.0 * std::min(cone.startRadius, cone.endRadius), cone.centreSpread);
}

ShapeFromCloud coneOfTheCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline)
{
    const ShapeFromCloud whole = coneOfThePoints(points, settings, outline);
    if (points.size() < 2 * fewestConeSurfacePoints)
        return whole;
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    const double link = cloudsurfaces::linkDistance(cloudsurfaces::nearestDistances(points, all));
    const std::vector<std::vector<int>> surfaces = cloudsurfaces::surfacesOf(points, all, link);
    if (surfaces.size() < 2)
        return whole;
    // The surface the eye meets first along the middle of the outline is
    // tried first: where no surface holds a cone, its refusal for the
    // spread it states is the answer, not the whole cloud's (a reducer and
    // the wall behind it joined, or the wall alone).
    std::size_t front = surfaces.size();
    if (outline && outline->hasMiddle) {
        const Outlined seen = outlined(points, *outline, settings.tolerance);
        if (seen.object.seen()) {
            const Vector3d at = seen.object.frontPoint();
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < points.size(); ++i)
                if (length(points[i] - at) < length(points[nearest] - at))
                    nearest = i;
            for (std::size_t k = 0; k < surfaces.size() && front == surfaces.size(); ++k)
                if (std::find(surfaces[k].begin(), surfaces[k].end(), int(nearest)) != surfaces[k].end())
                    front = k;
        }
    }
    std::vector<std::size_t> order;
    if (front < surfaces.size())
        order.push_back(front);
    for (std::size_t k = 0; k < surfaces.size(); ++k)
        if (k != front)
            order.push_back(k);
    std::optional<ShapeFromCloud> asked;
    int tried = 0;
    for (const std::size_t k : order) {
        const std::vector<int>& surface = surfaces[k];
        if (surface.size() < std::max(fewestConeSurfacePoints, points.size() / 20) || tried == coneSurfacesTried) {
            if (k == front)
                continue;
            break;
        }
        ++tried;
        // As thinned as the whole cloud was: the cone's points are among
        // those counted fitted.
        std::vector<Vector3d> on;
        for (std::size_t k = 0; k < surface.size(); k += std::size_t(std::max(1, whole.thinStep)))
            on.push_back(points[std::size_t(surface[k])]);
        ShapeFromCloud fit = coneOfThePoints(on, settings, outline);
        // Every point of the cloud was searched: the cone's are of those.
        fit.pointCount = whole.pointCount;
        fit.fittedCount = whole.fittedCount;
        fit.cloudPointsFitted = whole.cloudPointsFitted;
        fit.thinStep = whole.thinStep;
        fit.support = fit.fittedCount > 0 ? double(fit.inlierCount) / fit.fittedCount : 0.0;
        if (fit.fitted())
            return fit;
        if (k == front && heldLoosely(fit))
            asked = fit;
    }
    return asked ? *asked : whole;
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

namespace shapefit {

// "20 set aside: mixed at an edge", "3 set aside: 1 mixed at an edge, 2 far
// astray"; empty where none were.
std::string setAsideText(const ShapeFromCloud& fit)
{
    const int mixed = fit.mixedCount, strays = fit.strayCount;
    if (mixed + strays <= 0)
        return {};
    std::string text = std::to_string(mixed + strays) + " set aside: ";
    if (mixed > 0 && strays > 0)
        return text + std::to_string(mixed) + " mixed at an edge, " + std::to_string(strays) + " far astray";
    return text + (mixed > 0 ? "mixed at an edge" : "far astray");
}

std::string ordinal(int n)
{
    const int tens = n % 100;
    const char* suffix = tens >= 11 && tens <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

} // namespace shapefit

std::string shapeCloudCountText(const ShapeFromCloud& fit)
{
    const std::string aside = setAsideText(fit);
    return "the " + std::to_string(fit.pointCount) + " points of the cloud" + (aside.empty() ? "" : " (" + aside + ")");
}

std::string shapeFitCountsText(const ShapeFromCloud& fit)
{
    std::string text
        = "on " + std::to_string(fit.inlierCount) + " of the " + std::to_string(fit.fittedCount) + " points fitted";
    const std::string aside = setAsideText(fit);
    std::string cloud;
    if (fit.cloudPointsFitted > 0) {
        cloud = fit.thinStep > 1 ? "every " + ordinal(fit.thinStep) + " of the cloud's " : "the cloud's ";
        cloud += std::to_string(fit.pointCount) + " points";
        if (!aside.empty())
            cloud += " less " + std::to_string(fit.mixedCount + fit.strayCount) + " set aside ("
                + aside.substr(aside.find(':') + 2) + ")";
    }
    const std::string scans = std::to_string(fit.scanPointCount) + " points of the scans about the outline's middle";
    if (fit.cloudPointsFitted > 0 && fit.scanPointCount > 0)
        return text + ": " + cloud + ", and " + scans;
    if (fit.cloudPointsFitted > 0)
        return cloud == "the cloud's " + std::to_string(fit.pointCount) + " points" ? text : text + ": " + cloud;
    if (fit.scanPointCount > 0)
        return text + ": the " + scans + ", taken for " + shapeCloudCountText(fit);
    return text;
}
