#include "fitting/OutlinedObject.h"

#include "math/Numerical.h"
#include "math/PrincipalAxes.h"
#include "math/Strings.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <unordered_map>

using namespace cloudsurfaces;

namespace outlinedobject {

namespace {

// Where the middle meets a surface: the points within this many point
// spacings of its ray...
constexpr double besideInSpacings = 1.0;
// ... and, of a surface swept sparsely, those within this many of its own
// spacings, up to this many of the points' spacing.
constexpr double surroundInSpacings = 3.0;
constexpr double widestGapAround = 2.0 * M_PI / 3.0;
constexpr double widestBesideInSpacings = 12.0;
// Before what the search about the ray found, a surface swept more sparsely
// than the points about it (by a far station, while near ones swept what
// lies behind it densely) is looked for as far as this across the ray, and
// is met where at least so many of its points ring the ray within a few of
// its own spacings, as the search asks of the points about the ray at
// theirs: the surface met first is judged by where its points lie, not by
// how many there are. It is sparser where its spacing is at least this
// many times theirs.
constexpr double widestSparseAcross = 0.3;
constexpr int fewestSparseAround = 5;
constexpr double sparserBy = 1.5;
constexpr std::size_t mostSparseLookedAt = 20000;
// A sparse front's patch: of the points in each cell of the eye's picture
// (so many of its spacings across at the front), those no deeper than the
// nearest there by so many of its spacings (and the fits' band).
constexpr double firstCellInSpacings = 2.0;
constexpr double firstLayerInSpacings = 1.5;
// The widest spacing nearestDistances tells.
constexpr double widestToldSpacing = 0.05;
// The patch grown from where the middle meets the surface starts this many
// spacings across, and widens by this factor a round up to the reach, its
// band three times its scatter about the quadric that fits it (from the
// tolerance up to twice it).
constexpr double firstPatchInSpacings = 4.0;
constexpr double patchWidening = 1.6;
constexpr int mostPatchRounds = 12;
constexpr int flatPatchRounds = 2;
constexpr double firstPlaneShare = 2.0 / 3.0;
// The quadric is fitted to a patch of at least so many points: fitted to a
// few, it bends anywhere beyond them.
constexpr int leastQuadricPoints = 30;
constexpr double bandInScatters = 3.0;
constexpr double widestBandInTolerances = 2.0;
// The outline shows something about its middle within this many of the
// eye's picture cells of it.
constexpr double aboutMiddleCells = 3.0;
// A patch of fewer points shows too little to tell what it is.
constexpr int fewestPatchPoints = 12;
// A point faces as a fitted surface does where the plane of its
// neighbourhood (of at least so many points) lies within this angle of the
// surface there: beyond the tilt that a neighbourhood reaching half a
// radius round a curve gives at a silhouette, where it lies on one side,
// and beyond that which a scanner's noise gives.
constexpr int fewestNeighbours = 8;
const double facingWithin = std::cos(25.0 * M_PI / 180.0);
// Points that scatter about the surface by more than this share of the
// reach (a scanner's noise deep for their spacing) fix no plane about each
// to say so: all are kept. Their scatter is reckoned from the median
// distance, which the few of another surface do not move.
constexpr double scatterShareOfReach = 0.2;
constexpr double medianToDeviation = 1.4826;

// A patch is flat when a plane holds it as closely as the quadric, give or
// take this share of the quadric's scatter and a tenth of a millimetre: it
// shows no bend beyond the points' own scatter.
constexpr double flatScatterShare = 1.35;
// A surface is the one grown from where the middle meets it where the
// patch's points scatter about it no more than this many times as far as
// about the quadric they grew by.
constexpr double patchScatters = 2.0;
constexpr double leastScatter = 0.0001;
// ... and either the quadric's terms of the second order lower the sum of
// squares by less than this many times what their scatter gives three
// more unknowns (an F test, far out in its tail), or the quadric's radius
// of curvature is more than this many times the patch's extent.
constexpr double bendBeyondScatter = 10.0;
constexpr double flatBeyondExtents = 10.0;
// Curved alike every way (a ball) where the lesser curvature is at least
// this share of the greater, one way (a pipe) where it is at most this.
constexpr double ballCurvatureShare = 0.35;
// Points that spread across the ray at least this many spacings the
// narrowest way lie on more than a scan line or two.
constexpr double leastSpreadInSpacings = 2.0;
constexpr double pipeCurvatureShare = 0.2;
// A surface seen from the eye more obliquely than this (its normal where
// the middle meets it, from this many points nearest there) is read in the
// frame of its own plane: its depth along the ray changes across a scan
// line by far more than it lies off the plane, and hides how it bends.
const double obliqueFrom = std::cos(60.0 * M_PI / 180.0);
constexpr int obliqueSampled = 64;
// Its scan lines lie one over the cosine of its incidence apart, in its
// points' spacings along them; the link's three spacings already bridge
// this share of it, and a scan holds surfaces to 87 degrees.
constexpr double stretchFrom = 1.5;
// The patch of such a surface reaches across at least this many of its
// scan lines.
constexpr double linesInReach = 6.0;
// ... and is read from there as a flat face only where it spans at least
// this many of them.
constexpr double linesAcross = 3.0;
const double steepestIncidence = std::cos(87.0 * M_PI / 180.0);

// The half width of the points as the eye saw them, at distance away: the
// smaller of their two extents across the picture, where a lasso round a
// pipe is as narrow as it is drawn.
double halfWidthSeen(const std::vector<Vector3d>& points, const EyePicture& picture, double away)
{
    const Vector3d right = perpendicular(picture.middle);
    const Vector3d up = cross(picture.middle, right);
    std::vector<double> xs, ys;
    for (const Vector3d& p : points) {
        const Vector3d w = p - picture.eye;
        const double depth = dot(w, picture.middle);
        if (!(depth > 0.0))
            continue;
        xs.push_back(dot(w, right) / depth);
        ys.push_back(dot(w, up) / depth);
    }
    if (xs.empty())
        return 0.0;
    double halves[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double>& v = k == 0 ? xs : ys;
        const double low = quantile(v, 0.0), high = quantile(v, 1.0);
        halves[k] = 0.5 * (high - low);
    }
    return std::min(halves[0], halves[1]) * away;
}

// A quadric seen from the eye: the depth h = a x^2 + b xy + c y^2 + d x +
// e y + f of a point along the middle's ray against where it lies across
// it (x, y), about where the middle meets the surface.
struct DepthQuadric {
    double k[6] = {};
    double depth(double x, double y) const { return k[0] * x * x + k[1] * x * y + k[2] * y * y + k[3] * x + k[4] * y + k[5]; }
};

struct SeenPoint {
    double x, y, h;
};

// How far the points spread across the ray the narrowest way (the root of
// the lesser principal variance of where they lie across it).
double narrowestSpread(const std::vector<SeenPoint>& points)
{
    if (points.empty())
        return 0.0;
    double mx = 0.0, my = 0.0;
    for (const SeenPoint& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double a = 0.0, b = 0.0, c = 0.0;
    for (const SeenPoint& p : points) {
        a += (p.x - mx) * (p.x - mx);
        b += (p.x - mx) * (p.y - my);
        c += (p.y - my) * (p.y - my);
    }
    a /= double(points.size());
    b /= double(points.size());
    c /= double(points.size());
    const double lesser = 0.5 * (a + c) - std::sqrt(0.25 * (a - c) * (a - c) + b * b);
    return std::sqrt(std::max(0.0, lesser));
}

// The quadric that fits the points best, by least squares; with flat, the
// plane (its terms of the second order none).
bool quadricOf(const std::vector<SeenPoint>& points, DepthQuadric& q, bool flat)
{
    const int first = flat ? 3 : 0;
    const int n = 6 - first;
    if (int(points.size()) < n)
        return false;
    double m[36] = {}, b[6] = {};
    for (const SeenPoint& p : points) {
        const double terms[6] = { p.x * p.x, p.x * p.y, p.y * p.y, p.x, p.y, 1.0 };
        const double* row = terms + first;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i)
                m[j * n + i] += row[j] * row[i];
            b[j] += row[j] * p.h;
        }
    }
    double inverse[36];
    if (!minv(n, m, inverse))
        return false;
    q = DepthQuadric();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            q.k[first + j] += inverse[j * n + i] * b[i];
    return std::all_of(std::begin(q.k), std::end(q.k), [](double v) { return std::isfinite(v); });
}

// The principal curvatures of the quadric's surface where the middle meets
// it, the greater first (in size).
void curvaturesOf(const DepthQuadric& q, double& greater, double& lesser)
{
    const double hx = q.k[3], hy = q.k[4], hxx = 2.0 * q.k[0], hxy = q.k[1], hyy = 2.0 * q.k[2];
    const double e = 1.0 + hx * hx, f = hx * hy, g = 1.0 + hy * hy;
    const double w = std::sqrt(1.0 + hx * hx + hy * hy);
    const double l = hxx / w, m = hxy / w, n = hyy / w;
    const double area = e * g - f * f;
    const double mean = (e * n - 2.0 * f * m + g * l) / (2.0 * area);
    const double gauss = (l * n - m * m) / area;
    const double root = std::sqrt(std::max(0.0, mean * mean - gauss));
    const double a = mean + root, b = mean - root;
    greater = std::fabs(a) >= std::fabs(b) ? a : b;
    lesser = std::fabs(a) >= std::fabs(b) ? b : a;
}

// Each point (as its place) in the cell of size about p and in the cells
// round it.
template <class Visit>
void inCellsAbout(const Cells& cells, const Vector3d& p, double size, Visit&& visit)
{
    const std::int64_t cx = cellIndex(p.x, size), cy = cellIndex(p.y, size), cz = cellIndex(p.z, size);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto cell = cells.find(cellKey(cx + dx, cy + dy, cz + dz));
                if (cell != cells.end())
                    for (int j : cell->second)
                        visit(j);
            }
}

// The listed points linked to the seeds (positions in points) through
// points closer than link, among those allowed.
std::vector<int> linkedFrom(const std::vector<Vector3d>& points, const std::vector<int>& seeds, double link,
    const std::function<bool(int)>& allowed)
{
    std::vector<int> allowedPoints;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (allowed(int(i)))
            allowedPoints.push_back(int(i));
    const Cells cells = cellsOf(points, allowedPoints, link, true);
    std::vector<char> taken(points.size(), 0);
    std::deque<int> queue;
    for (int s : seeds)
        if (allowed(s) && !taken[std::size_t(s)]) {
            taken[std::size_t(s)] = 1;
            queue.push_back(s);
        }
    std::vector<int> found;
    const double squared = link * link;
    while (!queue.empty()) {
        const int i = queue.front();
        queue.pop_front();
        found.push_back(i);
        const Vector3d& p = points[std::size_t(i)];
        inCellsAbout(cells, p, link, [&](int j) {
            if (taken[std::size_t(j)])
                return;
            const Vector3d d = points[std::size_t(j)] - p;
            if (dot(d, d) < squared) {
                taken[std::size_t(j)] = 1;
                queue.push_back(j);
            }
        });
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

double middleReach(double halfWidth, double spacing)
{
    return std::clamp(reachInWidths * halfWidth, leastReachInSpacings * spacing, mostReachInSpacings * spacing);
}

bool sphereThrough(const std::vector<Vector3d>& points, Vector3d& centre, double& radius, double& scatter)
{
    if (points.size() < 5)
        return false;
    const Vector3d origin = points.front();
    double m[16] = {}, b[4] = {};
    for (const Vector3d& p : points) {
        const Vector3d q = p - origin;
        const double row[4] = { q.x, q.y, q.z, 1.0 };
        const double rhs = -dot(q, q);
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k)
                m[j * 4 + k] += row[j] * row[k];
            b[j] += row[j] * rhs;
        }
    }
    double inverse[16];
    if (!minv(4, m, inverse))
        return false;
    double x[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            x[j] += inverse[j * 4 + k] * b[k];
    const Vector3d c(-0.5 * x[0], -0.5 * x[1], -0.5 * x[2]);
    const double squared = dot(c, c) - x[3];
    if (!(squared > 0.0))
        return false;
    centre = c + origin;
    radius = std::sqrt(squared);
    double sum = 0.0;
    for (const Vector3d& p : points) {
        const double r = length(p - centre) - radius;
        sum += r * r;
    }
    scatter = std::sqrt(sum / double(points.size()));
    return true;
}

std::vector<int> facingAlike(const std::vector<Vector3d>& points, const std::vector<int>& list, double reach,
    const std::function<Vector3d(const Vector3d&)>& normalAt, const std::function<double(const Vector3d&)>& distance)
{
    std::vector<double> off;
    for (int i : list)
        off.push_back(std::fabs(distance(points[std::size_t(i)])));
    if (off.empty() || !(reach > 0.0) || medianToDeviation * quantile(off, 0.5) > scatterShareOfReach * reach)
        return list;
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    const Cells cells = cellsOf(points, all, reach);
    std::vector<int> kept;
    std::vector<Vector3d> near;
    for (int i : list) {
        const Vector3d& p = points[std::size_t(i)];
        near.clear();
        inCellsAbout(cells, p, reach, [&](int j) {
            if (length(points[std::size_t(j)] - p) <= reach)
                near.push_back(points[std::size_t(j)]);
        });
        Vector3d normal;
        if (int(near.size()) < fewestNeighbours) {
            kept.push_back(i);
            continue;
        }
        planeScatter(near, &normal);
        const Vector3d surface = normalAt(p);
        if (!(length(normal) > 0.0) || !(length(surface) > 0.0)
            || std::fabs(dot(normal, unit(surface))) >= facingWithin)
            kept.push_back(i);
    }
    return kept;
}

double linesStretch(const Vector3d& normal, const Vector3d& at, const std::vector<Vector3d>& stations)
{
    double squarest = 0.0;
    for (const Vector3d& s : stations)
        if (const Vector3d w = at - s; length(w) > 0.0)
            squarest = std::max(squarest, std::fabs(dot(normal, unit(w))));
    if (!(squarest > 0.0))
        return 1.0;
    return std::clamp(1.0 / (stretchFrom * std::max(squarest, steepestIncidence)), 1.0,
        1.0 / (stretchFrom * steepestIncidence));
}

double planeScatter(const std::vector<Vector3d>& points, Vector3d* normal, double* offset)
{
    if (points.size() < 3)
        return 0.0;
    Vector3d mean;
    for (const Vector3d& p : points)
        mean = mean + p;
    mean = mean / double(points.size());
    double m[9] = {};
    for (const Vector3d& p : points) {
        const Vector3d d = p - mean;
        const double v[3] = { d.x, d.y, d.z };
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m[r * 3 + k] += v[r] * v[k];
    }
    PrincipalAxes axes;
    double rows[9] = {};
    axes.eigen3(m, rows);
    // The last row: the direction of least spread, the plane's normal.
    Vector3d n(rows[6], rows[7], rows[8]);
    if (!(length(n) > 0.0))
        return 0.0;
    n = unit(n);
    if (normal)
        *normal = n;
    if (offset)
        *offset = dot(n, mean);
    double squares = 0.0;
    for (const Vector3d& p : points) {
        const double d = dot(p - mean, n);
        squares += d * d;
    }
    return std::sqrt(squares / double(points.size()));
}

} // namespace outlinedobject


OutlinedObject::OutlinedObject(const std::vector<Vector3d>& points, const CloudOutline& outline, double fitTolerance,
    const std::vector<std::pair<int, double>>& nearest, double pointLink)
    : cloud(&points)
    , tolerance(fitTolerance)
    , link(pointLink)
    , spacing(medianSpacing(nearest))
{
    if (!outline.hasEye || points.empty())
        return;
    stations = outline.stations.empty() ? std::vector<Vector3d> { outline.eye } : outline.stations;
    eyePicture.see(points, outline.eye, outline.hasMiddle ? &outline.middle : nullptr, nearest, link);
    if (!outline.hasMiddle || !eyePicture.seen)
        return;
    lookAtTheMiddle(outline);
}

OutlinedObject OutlinedObject::atPick(
    const std::vector<Vector3d>& points, const Vector3d& station, const Vector3d& pick, double fitTolerance)
{
    OutlinedObject object;
    object.cloud = &points;
    object.tolerance = fitTolerance;
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(points, all);
    object.link = linkDistance(nearest);
    object.spacing = medianSpacing(nearest);
    const Vector3d w = pick - station;
    if (points.empty() || !(length(w) > 0.0))
        return object;
    object.eyePicture.eye = station;
    object.stations = { station };
    object.eyePicture.middle = unit(w);
    object.looking = unit(w);
    object.middleReach = outlinedobject::mostReachInSpacings * object.spacing;
    object.findTheFront(points, outlinedobject::besideInSpacings * object.spacing);
    return object;
}

void OutlinedObject::lookAtTheMiddle(const CloudOutline& outline)
{
    looking = eyePicture.middle;
    const std::vector<Vector3d>& points = *cloud;
    // What the cloud's points show at the middle: the surface they surround
    // the middle's ray with, else those the picture shows about it.
    findTheFront(points, outlinedobject::besideInSpacings * spacing);
    if (!hasFront) {
        for (int i : eyePicture.frontAtMiddle)
            front.push_back(points[std::size_t(i)]);
        frontIndex = eyePicture.frontAtMiddle;
        frontInAbout = false;
        away = eyePicture.frontAway;
        meets = eyePicture.eye + looking * away;
        hasFront = !front.empty();
        // Those nearest points show where the ray meets a surface only if
        // one surface rings the ray about them, or the ray grazes one;
        // else it passes through a gap between objects, or a hole in one
        // surface's points too wide to tell from one here (a shadow).
        between = hasFront && !ringedByOneSurface(points, frontIndex);
    }
    if (!hasFront || !outline.scanPoints)
        return;
    // The scans' points about the middle as the eye saw it, from the eye to
    // a reach beyond what it saw there: whatever stands before it too,
    // though the view drew none of its points. They lie in a cone from the
    // eye, as the outline does, a reach across where the eye saw
    // something.
    middleReach = outlinedobject::middleReach(outlinedobject::halfWidthSeen(points, eyePicture, away), spacing);
    // As deep as the outline shows anything about the middle: the view
    // draws no point hidden behind another, so that the cloud's front may
    // lie before a surface the middle meets beside what hides the rest of
    // it (a board seen just under a beam).
    double farthest = away;
    for (const Vector3d& p : points) {
        const Vector3d w = p - eyePicture.eye;
        const double along = dot(w, looking);
        if (along > farthest && length(w - looking * along) <= outlinedobject::aboutMiddleCells * eyePicture.cell * along)
            farthest = along;
    }
    const double deepest = farthest + middleReach;
    const Vector3d eye = eyePicture.eye;
    const Vector3d from = eye, to = eye + looking * deepest;
    const double wide = middleReach;
    const Vector3d corner(wide, wide, wide);
    const Vector3d low(std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z));
    const Vector3d high(std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z));
    const double leastAcross = outlinedobject::leastReachInSpacings * spacing;
    for (const Vector3d& p : outline.scanPoints(low - corner, high + corner)) {
        const Vector3d w = p - eye;
        const double along = dot(w, looking);
        if (along > outline.nearest && along <= deepest
            && length(w - looking * along) <= std::max(middleReach * std::min(along / away, 1.0), leastAcross))
            about.push_back(p);
    }
    if (about.size() < 2)
        return;
    std::vector<int> all(about.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(about, all);
    aboutPointSpacing = medianSpacing(nearest);
    aboutPointLink = linkDistance(nearest);
    // The reach in the scans' own spacings: an outline drawn over a share
    // of the points (every sixteenth) reaches no further into all of them.
    if (const double most = outlinedobject::mostReachInSpacings * aboutPointSpacing; middleReach > most) {
        middleReach = most;
        const double leastScans = outlinedobject::leastReachInSpacings * aboutPointSpacing;
        std::vector<Vector3d> within;
        for (const Vector3d& p : about) {
            const Vector3d w = p - eye;
            const double along = dot(w, looking);
            if (along <= farthest + middleReach
                && length(w - looking * along) <= std::max(middleReach * std::min(along / away, 1.0), leastScans))
                within.push_back(p);
        }
        about.swap(within);
    }
    // Where the middle meets a surface among every point of the scans, where
    // they show one there.
    const std::vector<Vector3d> cloudFront = std::move(front);
    const std::vector<int> cloudFrontIndex = std::move(frontIndex);
    const double cloudAway = away;
    const double cloudSpacing = frontSpacing, cloudLink = frontLink, cloudDepth = frontDepth;
    findTheFront(about, outlinedobject::besideInSpacings * aboutPointSpacing);
    if (hasFront) {
        fromScans = true;
        between = false;
        return;
    }
    front = cloudFront;
    frontIndex = cloudFrontIndex;
    frontInAbout = false;
    away = cloudAway;
    frontSpacing = cloudSpacing;
    frontLink = cloudLink;
    frontDepth = cloudDepth;
    meets = eyePicture.eye + looking * away;
    hasFront = !front.empty();
}

void OutlinedObject::findTheFront(const std::vector<Vector3d>& points, double beside)
{
    front.clear();
    frontIndex.clear();
    hasFront = false;
    frontInAbout = &points == &about;
    frontSpacing = frontLink = frontDepth = 0.0;
    const Vector3d eye = eyePicture.eye;
    const Vector3d right = perpendicular(looking), up = cross(looking, right);
    // The points about the ray, as the eye sees them: across it (x, y) and
    // along it.
    struct AboutRay {
        double along, x, y;
        int index;
    };
    const double widest = outlinedobject::widestBesideInSpacings * beside;
    std::vector<AboutRay> nearRay;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d w = points[i] - eye;
        const double along = dot(w, looking);
        const double x = dot(w, right), y = dot(w, up);
        if (along > 0.0 && std::hypot(x, y) <= widest)
            nearRay.push_back({ along, x, y, int(i) });
    }
    std::sort(nearRay.begin(), nearRay.end(), [](const AboutRay& a, const AboutRay& b) { return a.along < b.along; });
    // The surfaces along the ray, nearest first: runs of the points no
    // further apart along it than a link. The ray meets the first whose
    // points surround it as the eye sees them, within a few of their own
    // spacings (no side empty over a third of a turn): a surface the ray
    // passes beside (a pipe's silhouette, a shadow's edge, a line of points
    // a scanner left along one), or a lone point a scanner caught grazing
    // one, leaves a side empty however densely or sparsely it was swept.
    const double depth = std::max(link, aboutPointLink);
    for (std::size_t first = 0; first < nearRay.size();) {
        std::size_t next = first + 1;
        while (next < nearRay.size() && nearRay[next].along - nearRay[next - 1].along <= depth)
            ++next;
        std::vector<Vector3d> run;
        std::vector<int> runList;
        for (std::size_t k = first; k < next; ++k) {
            run.push_back(points[std::size_t(nearRay[k].index)]);
            runList.push_back(int(k - first));
        }
        const double runSpacing = run.size() > 1 ? medianSpacing(nearestDistances(run, runList)) : 0.0;
        const double least = std::min(widest, std::max(beside, outlinedobject::surroundInSpacings * runSpacing));
        // The run's points about the ray, by the surfaces they link into
        // (a pipe's silhouette is one, the pipe behind it beside another),
        // the nearest first; each looked at within a few of the run's
        // spacings of the ray, then twice and four times as far, so that
        // where a scanner left a hole at the middle (another object's
        // shadow) the surface round it still meets the ray.
        for (double within = least; within <= widest; within *= 2.0) {
            std::vector<Vector3d> inside;
            std::vector<std::size_t> insideAt;
            for (std::size_t k = first; k < next; ++k)
                if (std::hypot(nearRay[k].x, nearRay[k].y) <= within) {
                    inside.push_back(points[std::size_t(nearRay[k].index)]);
                    insideAt.push_back(k);
                }
            std::vector<int> insideList(inside.size());
            std::iota(insideList.begin(), insideList.end(), 0);
            std::vector<std::vector<int>> parts = surfacesOf(inside, insideList, depth);
            const auto nearestOf = [&](const std::vector<int>& part) {
                double least = std::numeric_limits<double>::infinity();
                for (int j : part)
                    least = std::min(least, nearRay[insideAt[std::size_t(j)]].along);
                return least;
            };
            std::sort(parts.begin(), parts.end(),
                [&](const std::vector<int>& a, const std::vector<int>& b) { return nearestOf(a) < nearestOf(b); });
            for (const std::vector<int>& part : parts) {
                std::vector<double> angles;
                for (int j : part) {
                    const AboutRay& r = nearRay[insideAt[std::size_t(j)]];
                    angles.push_back(std::atan2(r.y, r.x));
                }
                if (angles.size() < 3)
                    continue;
                std::sort(angles.begin(), angles.end());
                double gap = angles.front() + 2.0 * M_PI - angles.back();
                for (std::size_t k = 1; k < angles.size(); ++k)
                    gap = std::max(gap, angles[k] - angles[k - 1]);
                if (!(gap < outlinedobject::widestGapAround))
                    continue;
                // Where the ray meets it: its points about the ray, no
                // deeper than the nearest by more than a few of their
                // spacings and the fits' band.
                const double nearest = nearestOf(part);
                const double deepest = nearest + outlinedobject::surroundInSpacings * runSpacing
                    + outlinedobject::widestBandInTolerances * tolerance;
                for (int j : part) {
                    const AboutRay& r = nearRay[insideAt[std::size_t(j)]];
                    if (r.along <= deepest) {
                        front.push_back(points[std::size_t(r.index)]);
                        frontIndex.push_back(r.index);
                    }
                }
                away = nearest;
                meets = eye + looking * away;
                hasFront = true;
                patchGrown = false;
                // A surface swept more sparsely than the points about it
                // grows by its own spacing.
                std::vector<Vector3d> own;
                for (int j : part)
                    own.push_back(inside[std::size_t(j)]);
                std::vector<int> ownList(own.size());
                std::iota(ownList.begin(), ownList.end(), 0);
                const std::vector<std::pair<int, double>> ownNearest = nearestDistances(own, ownList);
                if (const double ownSpacing = medianSpacing(ownNearest);
                    ownSpacing >= outlinedobject::sparserBy * beside) {
                    frontSpacing = ownSpacing;
                    frontLink = linkDistance(ownNearest);
                    frontDepth = deepest - nearest;
                }
                sparserBefore(points, widest);
                return;
            }
        }
        first = next;
    }
    sparserBefore(points, widest);
}

bool OutlinedObject::sparserBefore(const std::vector<Vector3d>& points, double widest)
{
    const Vector3d eye = eyePicture.eye;
    const Vector3d right = perpendicular(looking), up = cross(looking, right);
    const double across = std::max(widest, outlinedobject::widestSparseAcross);
    // Before the front by more than the fits' band: its own points lie no
    // nearer than where it meets the ray.
    const double limit = hasFront ? away - 2.0 * outlinedobject::widestBandInTolerances * tolerance
                                  : std::numeric_limits<double>::infinity();
    // The points before the front about the ray, as the eye sees them.
    std::vector<Vector3d> nearer;
    std::vector<int> nearerIndex;
    std::vector<double> alongs, xs, ys;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d w = points[i] - eye;
        const double along = dot(w, looking);
        const double x = dot(w, right), y = dot(w, up);
        if (along > 0.0 && along < limit && std::hypot(x, y) <= across) {
            nearer.push_back(points[i]);
            nearerIndex.push_back(int(i));
            alongs.push_back(along);
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    if (int(nearer.size()) < outlinedobject::fewestSparseAround)
        return false;
    // Of very many, the nearest along the ray: a surface met first lies
    // among them, however densely what lies behind it was swept.
    if (nearer.size() > outlinedobject::mostSparseLookedAt) {
        std::vector<std::size_t> order(nearer.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(outlinedobject::mostSparseLookedAt), order.end(),
            [&](std::size_t a, std::size_t b) { return alongs[a] < alongs[b]; });
        order.resize(outlinedobject::mostSparseLookedAt);
        std::sort(order.begin(), order.end());
        std::vector<Vector3d> keptPoints;
        std::vector<int> keptIndex;
        std::vector<double> keptAlongs, keptXs, keptYs;
        for (std::size_t k : order) {
            keptPoints.push_back(nearer[k]);
            keptIndex.push_back(nearerIndex[k]);
            keptAlongs.push_back(alongs[k]);
            keptXs.push_back(xs[k]);
            keptYs.push_back(ys[k]);
        }
        nearer.swap(keptPoints);
        nearerIndex.swap(keptIndex);
        alongs.swap(keptAlongs);
        xs.swap(keptXs);
        ys.swap(keptYs);
    }
    const auto nearestOf = [&](const std::vector<int>& part) {
        double least = std::numeric_limits<double>::infinity();
        for (int j : part)
            least = std::min(least, alongs[std::size_t(j)]);
        return least;
    };
    // The spacing of the points about the ray, which the search went by.
    const double beside = widest / outlinedobject::widestBesideInSpacings;
    const double nearestAlong = *std::min_element(alongs.begin(), alongs.end());
    // Of them, what the eye meets first, cell by cell of its picture: in
    // each cell the points no deeper than the nearest there by a layer. A
    // dense surface seen obliquely behind a sparse one lies partly before
    // the front too, and deeper than the sparse one in every cell a few of
    // the sparse one's spacings across. That spacing is not known: cells
    // from twice the spacing of the points about the ray up to twice the
    // widest spacing told are tried in turn.
    for (double cell = 2.0 * beside; cell > 0.0; cell *= 2.0) {
        const bool widestCell = cell >= 2.0 * outlinedobject::widestToldSpacing;
        const double cellAngle = cell / nearestAlong;
        const double layerDepth = std::max(
            outlinedobject::firstLayerInSpacings * 0.5 * cell, outlinedobject::widestBandInTolerances * tolerance);
        std::unordered_map<std::uint64_t, double> nearestIn;
        std::vector<std::uint64_t> cellOf(nearer.size());
        for (std::size_t i = 0; i < nearer.size(); ++i) {
            cellOf[i] = cellKey(cellIndex(xs[i] / alongs[i], cellAngle), cellIndex(ys[i] / alongs[i], cellAngle), 0);
            const auto [at, added] = nearestIn.emplace(cellOf[i], alongs[i]);
            if (!added)
                at->second = std::min(at->second, alongs[i]);
        }
        std::vector<int> list;
        for (std::size_t i = 0; i < nearer.size(); ++i)
            if (alongs[i] <= nearestIn[cellOf[i]] + layerDepth)
                list.push_back(int(i));
        if (int(list.size()) < outlinedobject::fewestSparseAround) {
            if (widestCell)
                break;
            continue;
        }
        // Each surface split by a link of the spacing of its own points: the
        // sparse one's points lie further apart than the dense ones' link.
        const double nearerLink = linkDistance(nearestDistances(nearer, list));
        std::vector<std::vector<int>> parts
            = surfacesOfSparse(nearer, list, nearerLink, outlinedobject::fewestSparseAround);
        std::sort(parts.begin(), parts.end(),
            [&](const std::vector<int>& a, const std::vector<int>& b) { return nearestOf(a) < nearestOf(b); });
        if (metInParts(parts, nearer, nearerIndex, alongs, xs, ys, beside, across))
            return true;
        if (widestCell)
            break;
    }
    return false;
}

bool OutlinedObject::metInParts(const std::vector<std::vector<int>>& parts, const std::vector<Vector3d>& nearer,
    const std::vector<int>& nearerIndex, const std::vector<double>& alongs, const std::vector<double>& xs,
    const std::vector<double>& ys, double beside, double across)
{
    const Vector3d eye = eyePicture.eye;
    for (const std::vector<int>& part : parts) {
        if (int(part.size()) < outlinedobject::fewestSparseAround)
            continue;
        const auto spacingOf = [&](const std::vector<int>& list, std::vector<std::pair<int, double>>& nearestOfList) {
            std::vector<Vector3d> own;
            for (int j : list)
                own.push_back(nearer[std::size_t(j)]);
            std::vector<int> ownList(own.size());
            std::iota(ownList.begin(), ownList.end(), 0);
            nearestOfList = nearestDistances(own, ownList);
            return medianSpacing(nearestOfList);
        };
        // The part may hold the sparse surface and, linked to it across its
        // wide link, the dense one behind (seen obliquely, some of it lies
        // before the front): its nearest layer about the ray is judged.
        std::vector<std::pair<int, double>> partNearest;
        const double partSpacing = spacingOf(part, partNearest);
        // A gap along the ray wider than this parts the nearest layer of the
        // points from what lies behind it (the other face of a partition,
        // which another station saw).
        const double layerGap = std::max(
            outlinedobject::firstLayerInSpacings * partSpacing, outlinedobject::widestBandInTolerances * tolerance);
        const double least = outlinedobject::surroundInSpacings * std::max(partSpacing, beside);
        for (double within = least; within <= across; within *= 2.0) {
            std::vector<std::pair<double, int>> byDepth;
            for (int j : part)
                if (std::hypot(xs[std::size_t(j)], ys[std::size_t(j)]) <= within)
                    byDepth.emplace_back(alongs[std::size_t(j)], j);
            std::sort(byDepth.begin(), byDepth.end());
            std::vector<int> layer;
            for (std::size_t k = 0; k < byDepth.size(); ++k) {
                if (k > 0 && byDepth[k].first - byDepth[k - 1].first > layerGap)
                    break;
                layer.push_back(byDepth[k].second);
            }
            if (int(layer.size()) < outlinedobject::fewestSparseAround)
                continue;
            // A layer no sparser than the points about the ray was the
            // search's to find; one that rings the ray only far beyond a few
            // of its own spacings is no surface met there.
            std::vector<std::pair<int, double>> ownNearest;
            const double ownSpacing = spacingOf(layer, ownNearest);
            if (!(ownSpacing >= outlinedobject::sparserBy * beside))
                break;
            if (within > 4.0 * outlinedobject::surroundInSpacings * ownSpacing)
                break;
            std::vector<double> angles;
            for (int j : layer)
                angles.push_back(std::atan2(ys[std::size_t(j)], xs[std::size_t(j)]));
            std::sort(angles.begin(), angles.end());
            double gap = angles.front() + 2.0 * M_PI - angles.back();
            for (std::size_t k = 1; k < angles.size(); ++k)
                gap = std::max(gap, angles[k] - angles[k - 1]);
            if (!(gap < outlinedobject::widestGapAround))
                continue;
            const double nearest = byDepth.front().first;
            front.clear();
            frontIndex.clear();
            for (int j : layer) {
                front.push_back(nearer[std::size_t(j)]);
                frontIndex.push_back(nearerIndex[std::size_t(j)]);
            }
            away = nearest;
            meets = eye + looking * away;
            hasFront = true;
            patchGrown = false;
            frontSpacing = ownSpacing;
            frontLink = linkDistance(ownNearest);
            frontDepth = alongs[std::size_t(layer.back())] - nearest + tolerance;
            return true;
        }
    }
    return false;
}

bool OutlinedObject::ringedByOneSurface(const std::vector<Vector3d>& points, const std::vector<int>& nearest) const
{
    const Vector3d eye = eyePicture.eye;
    const Vector3d right = perpendicular(looking), up = cross(looking, right);
    const auto across = [&](const Vector3d& p) {
        const Vector3d w = p - eye;
        return std::hypot(dot(w, right), dot(w, up));
    };
    // The nearest point to the ray, and how far from it: a hole is ringed
    // within about twice that, a surface's own points all round it.
    int closest = -1;
    double off = std::numeric_limits<double>::infinity();
    for (int i : nearest)
        if (const double d = across(points[std::size_t(i)]); d < off) {
            off = d;
            closest = i;
        }
    if (closest < 0)
        return false;
    // Within about the points' own spacing of the ray (twice it: the
    // sampling leaves no narrower gap), the ray grazes that surface's edge
    // (a pipe's silhouette): it meets it.
    if (off <= 2.0 * spacing)
        return true;
    const double reach = 2.0 * off + outlinedobject::surroundInSpacings * spacing;
    // At about the range of the nearest point: a surface tilted as much as
    // 45 degrees to the ray still rings it within that depth.
    const double at = dot(points[std::size_t(closest)] - eye, looking);
    const double depth = reach + link;
    std::vector<Vector3d> ring;
    std::vector<double> angles;
    int closestInRing = -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d w = points[i] - eye;
        const double along = dot(w, looking);
        if (!(along > 0.0) || std::fabs(along - at) > depth || across(points[i]) > reach)
            continue;
        if (int(i) == closest)
            closestInRing = int(ring.size());
        ring.push_back(points[i]);
        angles.push_back(std::atan2(dot(w, up), dot(w, right)));
    }
    if (closestInRing < 0)
        return false;
    std::vector<int> list(ring.size());
    std::iota(list.begin(), list.end(), 0);
    for (const std::vector<int>& part : surfacesOf(ring, list, link)) {
        if (std::find(part.begin(), part.end(), closestInRing) == part.end())
            continue;
        if (part.size() < 3)
            return false;
        std::vector<double> round;
        for (int j : part)
            round.push_back(angles[std::size_t(j)]);
        std::sort(round.begin(), round.end());
        double gap = round.front() + 2.0 * M_PI - round.back();
        for (std::size_t k = 1; k < round.size(); ++k)
            gap = std::max(gap, round[k] - round[k - 1]);
        return gap < outlinedobject::widestGapAround;
    }
    return false;
}

bool OutlinedObject::before(double along) const
{
    return hasFront && along > 0.0 && along < away - std::max(link, aboutPointLink);
}

bool OutlinedObject::shows(const std::function<double(const Vector3d&)>& distance, double band) const
{
    if (!hasFront)
        return false;
    int on = 0;
    for (const Vector3d& p : front)
        on += std::fabs(distance(p)) < band ? 1 : 0;
    if (2 * on < int(front.size()))
        return false;
    return holdsThePatch(distance, band);
}

bool OutlinedObject::holdsThePatch(const std::function<double(const Vector3d&)>& distance, double band) const
{
    if (!hasFront)
        return false;
    // The surface grown from there lies on it too, most of it: a cylinder
    // round a ball's belt, or a sphere on a pipe, holds where the middle
    // meets it and little beyond.
    const std::vector<Vector3d>& grown = patch();
    if (int(grown.size()) < outlinedobject::fewestPatchPoints || kind() == Kind::Unclear)
        return true;
    // Their scatter is reckoned over the points it holds: a few the
    // quadric took in off the surface (where a pipe stands on the floor)
    // lie far off the true cylinder too, and would outweigh the rest.
    int held = 0;
    double squares = 0.0;
    for (const Vector3d& p : grown) {
        const double d = distance(p);
        if (std::fabs(d) < band) {
            ++held;
            squares += d * d;
        }
    }
    // ... and as closely as its points scatter about the quadric they grew
    // by: a cylinder that joins a conduit to the wall behind it runs within
    // the band over the conduit's front, and off its sides.
    return 2 * held >= int(grown.size())
        && std::sqrt(squares / double(held))
        <= outlinedobject::patchScatters * std::max(patchScatter, outlinedobject::leastScatter);
}

std::vector<int> OutlinedObject::grownOn(const std::function<double(const Vector3d&)>& distance, double band) const
{
    if (!hasFront || !cloud)
        return {};
    // Linked across the scan's lines on a surface seen obliquely.
    growThePatch();
    const double link = this->link * patchStretch;
    const std::vector<Vector3d>& points = *cloud;
    std::vector<char> on(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        on[i] = std::fabs(distance(points[i])) < band ? 1 : 0;
    // The seeds: the cloud's points on the surface nearest where the middle
    // meets it (within a link of it, or the nearest one).
    std::vector<int> seeds;
    int nearestOn = -1;
    double nearestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!on[i])
            continue;
        const double d = length(points[i] - meets);
        if (d <= link)
            seeds.push_back(int(i));
        if (nearestOn < 0 || d < nearestDistance) {
            nearestOn = int(i);
            nearestDistance = d;
        }
    }
    if (seeds.empty() && nearestOn >= 0 && nearestDistance <= 2.0 * middleReach + link)
        seeds.push_back(nearestOn);
    return outlinedobject::linkedFrom(points, seeds, link, [&on](int i) { return on[std::size_t(i)] != 0; });
}

const std::vector<Vector3d>& OutlinedObject::patch() const
{
    growThePatch();
    return patchPoints;
}

OutlinedObject::Kind OutlinedObject::kind() const
{
    growThePatch();
    return patchKind;
}

double OutlinedObject::sizeAcross() const
{
    growThePatch();
    return patchSize;
}

void OutlinedObject::growThePatch() const
{
    if (patchGrown)
        return;
    patchGrown = true;
    patchKind = Kind::Unseen;
    patchStretch = 1.0;
    if (!hasFront || !cloud)
        return;
    patchKind = Kind::Unclear;
    const bool scans = !about.empty();
    const std::vector<Vector3d>& points = scans ? about : *cloud;
    // A front swept sparsely grows by its own spacing and link.
    const double pointSpacing = std::max(scans ? aboutPointSpacing : spacing, frontSpacing);
    const double nearLink = std::max(scans ? aboutPointLink : link, frontLink);
    if (!(pointSpacing > 0.0) || !(nearLink > 0.0))
        return;
    // The patch is read along the middle's ray. Where that shows too little
    // to tell (a scan line or two) and the surface there is seen
    // obliquely, it is read again along the normal of its plane: its depth
    // along the ray hides how it bends, and its scan lines lie further
    // apart on it than its points along them (a floor from a tripod, a
    // wall seen along its length), so that it is linked across them.
    growThePatchAlong(looking, 1.0);
    const Vector3d right = perpendicular(looking), up = cross(looking, right);
    std::vector<outlinedobject::SeenPoint> eyeSaw;
    for (const Vector3d& p : patchPoints)
        eyeSaw.push_back({ dot(p - meets, right), dot(p - meets, up), 0.0 });
    if (patchKind != Kind::Unclear
        && outlinedobject::narrowestSpread(eyeSaw) >= outlinedobject::leastSpreadInSpacings * pointSpacing)
        return;
    const Kind eyeKind = patchKind;
    const double eyeSize = patchSize;
    std::vector<std::pair<double, int>> byDistance;
    for (std::size_t i = 0; i < points.size(); ++i)
        byDistance.emplace_back(length(points[i] - meets), int(i));
    const std::size_t sampled = std::min<std::size_t>(byDistance.size(), outlinedobject::obliqueSampled);
    std::partial_sort(byDistance.begin(), byDistance.begin() + std::ptrdiff_t(sampled), byDistance.end());
    std::vector<Vector3d> nearest;
    for (std::size_t k = 0; k < sampled; ++k)
        nearest.push_back(points[std::size_t(byDistance[k].second)]);
    Vector3d normal;
    outlinedobject::planeScatter(nearest, &normal);
    const double seenAt = std::fabs(dot(normal, looking));
    if (!(length(normal) > 0.0) || !(seenAt < outlinedobject::obliqueFrom))
        return;
    const std::vector<Vector3d> eyePatch = std::move(patchPoints);
    const double eyeScatter = patchScatter;
    growThePatchAlong(
        dot(normal, looking) < 0.0 ? normal * -1.0 : normal, outlinedobject::linesStretch(normal, meets, stations));
    // Read so, it is a flat face (a floor, a wall) where its points reach
    // across a few of its scan lines: fewer (the few lines of a narrow face
    // seen edge on) tell neither how it bends nor how it tilts.
    if (patchKind == Kind::Flat) {
        const Vector3d along = looking - normal * dot(looking, normal);
        double least = 0.0, most = 0.0;
        if (length(along) > 0.0)
            for (const Vector3d& p : patchPoints) {
                const double t = dot(p - meets, unit(along));
                least = std::min(least, t);
                most = std::max(most, t);
            }
        if (most - least < outlinedobject::linesAcross * outlinedobject::stretchFrom * patchStretch * pointSpacing)
            patchKind = Kind::Unclear;
    } else {
        patchKind = Kind::Unclear;
    }
    if (patchKind == Kind::Unclear) {
        patchKind = eyeKind;
        patchSize = eyeSize;
        patchPoints = eyePatch;
        patchScatter = eyeScatter;
        patchStretch = 1.0;
    }
}

void OutlinedObject::growThePatchAlong(const Vector3d& depthAlong, double stretch) const
{
    patchKind = Kind::Unclear;
    patchPoints.clear();
    patchSize = 0.0;
    patchStretch = stretch;
    const bool scans = !about.empty();
    const std::vector<Vector3d>& points = scans ? about : *cloud;
    // A front swept sparsely grows by its own spacing and link.
    const bool sparse = frontSpacing > 0.0;
    const double pointSpacing = std::max(scans ? aboutPointSpacing : spacing, frontSpacing);
    const double nearLink = std::max(scans ? aboutPointLink : link, frontLink);
    const double pointLink = nearLink * patchStretch;
    const Vector3d right = perpendicular(depthAlong);
    const Vector3d up = cross(depthAlong, right);
    std::vector<outlinedobject::SeenPoint> seen(points.size());
    // How deep along the middle's ray, beyond where it meets the front.
    std::vector<double> rayDepth(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d w = points[i] - meets;
        seen[i] = { dot(w, right), dot(w, up), dot(w, depthAlong) };
        rayDepth[i] = dot(w, looking);
    }
    // The seeds: the points where the middle meets the surface (of the
    // cloud's, those within a link of it where it was met among the
    // scans').
    std::vector<int> seeds;
    if (frontInAbout == scans) {
        seeds = frontIndex;
    } else {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (length(points[i] - meets) <= nearLink)
                seeds.push_back(int(i));
    }
    if (seeds.empty())
        return;
    // A sparse front's patch holds only what the eye meets first: in each
    // cell of the eye's picture a couple of the front's spacings across,
    // the points no deeper than the nearest there by more than its
    // spacing. The dense surface behind it (the other face of a partition,
    // which stations on its far side swept) lies deeper everywhere, and
    // would outweigh it in every fit of the patch.
    std::vector<char> first(points.size(), 1);
    if (sparse && away > 0.0) {
        const Vector3d eyeRight = perpendicular(looking), eyeUp = cross(looking, eyeRight);
        const double cellAngle = outlinedobject::firstCellInSpacings * frontSpacing / away;
        const double layer = std::max(
            outlinedobject::firstLayerInSpacings * frontSpacing, outlinedobject::widestBandInTolerances * tolerance);
        std::vector<std::uint64_t> cellOf(points.size(), noCell);
        std::vector<double> alongOf(points.size(), 0.0);
        std::unordered_map<std::uint64_t, double> nearestIn;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3d w = points[i] - eyePicture.eye;
            const double along = dot(w, looking);
            if (!(along > 0.0))
                continue;
            cellOf[i] = cellKey(
                cellIndex(dot(w, eyeRight) / along, cellAngle), cellIndex(dot(w, eyeUp) / along, cellAngle), 0);
            alongOf[i] = along;
            const auto [at, added] = nearestIn.emplace(cellOf[i], along);
            if (!added)
                at->second = std::min(at->second, along);
        }
        for (std::size_t i = 0; i < points.size(); ++i)
            first[i] = cellOf[i] != noCell && alongOf[i] <= nearestIn[cellOf[i]] + layer ? 1 : 0;
    }
    // Along a surface seen obliquely, at least a few of its scan lines.
    const double linesReach = patchStretch > 1.0
        ? outlinedobject::linesInReach * outlinedobject::stretchFrom * patchStretch * pointSpacing
        : 0.0;
    const double reachAcross
        = std::max({ middleReach > 0.0 ? middleReach : outlinedobject::mostReachInSpacings * pointSpacing, linesReach,
            sparse ? outlinedobject::leastReachInSpacings * frontSpacing : 0.0 });
    double across = outlinedobject::firstPatchInSpacings * pointSpacing * patchStretch;
    if (sparse)
        for (int i : seeds)
            across = std::max(across, std::hypot(seen[std::size_t(i)].x, seen[std::size_t(i)].y));
    outlinedobject::DepthQuadric quadric;
    bool fitted = false;
    double band = std::numeric_limits<double>::infinity();
    std::vector<int> members;
    for (int round = 0; round < outlinedobject::mostPatchRounds; ++round) {
        const double within = std::min(across, reachAcross);
        const std::vector<int> grown = outlinedobject::linkedFrom(points, seeds, pointLink, [&](int i) {
            const outlinedobject::SeenPoint& s = seen[std::size_t(i)];
            // Off a surface seen obliquely, along its normal, no further
            // than the spacing it would have squarely.
            if (!first[std::size_t(i)] || std::hypot(s.x, s.y) > within || std::fabs(s.h) > within / patchStretch)
                return false;
            // Before a plane holds it, a sparse front's patch reaches no
            // deeper along the ray than its own points about it: the dense
            // surface behind it lies within its link.
            if (sparse && !fitted && rayDepth[std::size_t(i)] > frontDepth)
                return false;
            return !fitted || std::fabs(s.h - quadric.depth(s.x, s.y)) <= band;
        });
        std::vector<outlinedobject::SeenPoint> used;
        for (int i : grown)
            used.push_back(seen[std::size_t(i)]);
        // A plane first, which stops where a face meets another at an edge,
        // then the quadric that the patch on one surface bends by.
        outlinedobject::DepthQuadric next;
        const bool flat
            = round < outlinedobject::flatPatchRounds || int(used.size()) < outlinedobject::leastQuadricPoints;
        if (!outlinedobject::quadricOf(used, next, flat))
            break;
        // The plane of the first rounds is fitted again to the two thirds of
        // the points nearest it: where the middle of the outline lies near
        // an edge, the face beyond it does not tilt it.
        if (flat && !fitted) {
            std::vector<double> offs;
            for (const outlinedobject::SeenPoint& s : used)
                offs.push_back(std::fabs(s.h - next.depth(s.x, s.y)));
            const double kept = quantile(offs, outlinedobject::firstPlaneShare);
            std::vector<outlinedobject::SeenPoint> nearer;
            for (const outlinedobject::SeenPoint& s : used)
                if (std::fabs(s.h - next.depth(s.x, s.y)) <= kept)
                    nearer.push_back(s);
            outlinedobject::DepthQuadric trimmed;
            if (outlinedobject::quadricOf(nearer, trimmed, true)) {
                next = trimmed;
                used.swap(nearer);
            }
        }
        double squares = 0.0;
        for (const outlinedobject::SeenPoint& s : used) {
            const double r = s.h - next.depth(s.x, s.y);
            squares += r * r;
        }
        const double scatter = std::sqrt(squares / double(used.size()));
        const bool same = grown == members;
        quadric = next;
        fitted = true;
        members = grown;
        patchScatter = scatter;
        band = std::clamp(outlinedobject::bandInScatters * scatter, tolerance, outlinedobject::widestBandInTolerances * tolerance);
        if (same && within >= reachAcross)
            break;
        across *= outlinedobject::patchWidening;
    }
    patchPoints.clear();
    for (int i : members)
        patchPoints.push_back(points[std::size_t(i)]);
    if (int(members.size()) < outlinedobject::fewestPatchPoints || !fitted)
        return;
    // The quadric's scatter and the plane's, both along the middle's ray.
    std::vector<outlinedobject::SeenPoint> memberPoints;
    for (int i : members)
        memberPoints.push_back(seen[std::size_t(i)]);
    outlinedobject::DepthQuadric plane;
    if (int(memberPoints.size()) < outlinedobject::leastQuadricPoints
        || !outlinedobject::quadricOf(memberPoints, plane, true)
        || !outlinedobject::quadricOf(memberPoints, quadric, false))
        return;
    double squares = 0.0, planeSquares = 0.0, extent = 0.0;
    for (const outlinedobject::SeenPoint& s : memberPoints) {
        const double r = s.h - quadric.depth(s.x, s.y), f = s.h - plane.depth(s.x, s.y);
        squares += r * r;
        planeSquares += f * f;
        extent = std::max(extent, std::hypot(s.x, s.y));
    }
    const int n = int(memberPoints.size());
    const double quadricScatter = std::sqrt(squares / n);
    const double flatScatter = std::sqrt(planeSquares / n);
    patchScatter = quadricScatter;
    // Points that scatter less than a scanner's noise lie on a scan line or
    // two that grazed the surface, where the noise along the beams stays
    // in their plane: any plane holds them, and they show nothing of how
    // the surface bends. Or on a surface measured with little noise: where
    // they spread both ways across the ray, a plane that holds them as
    // closely shows a flat face.
    if (quadricScatter < outlinedobject::leastScatter) {
        if (flatScatter < outlinedobject::leastScatter
            && outlinedobject::narrowestSpread(memberPoints) > outlinedobject::leastSpreadInSpacings * pointSpacing)
            patchKind = Kind::Flat;
        return;
    }
    patchKind = Kind::Curved;
    double greater = 0.0, lesser = 0.0;
    outlinedobject::curvaturesOf(quadric, greater, lesser);
    // Flat where a plane holds the patch about as closely as the quadric,
    // and the quadric's bend is either no more than its points' scatter can
    // give (a wall's points), or far wider than the patch: a pipe seen
    // through noise deep for its curve bends plainly, however little a
    // plane loses to it.
    const double bendTest = squares > 0.0 ? (planeSquares - squares) / 3.0 / (squares / (n - 6))
                                          : std::numeric_limits<double>::infinity();
    if (flatScatter <= outlinedobject::flatScatterShare * std::max(quadricScatter, outlinedobject::leastScatter)
        && (bendTest < outlinedobject::bendBeyondScatter
            || !(std::fabs(greater) * outlinedobject::flatBeyondExtents * extent > 1.0))) {
        patchKind = Kind::Flat;
        return;
    }
    if (!(std::fabs(greater) > 0.0))
        return;
    const double share = lesser / greater;
    if (share >= outlinedobject::ballCurvatureShare) {
        patchKind = Kind::Ball;
        patchSize = 4.0 / (std::fabs(greater) + std::fabs(lesser));
    } else if (std::fabs(share) <= outlinedobject::pipeCurvatureShare) {
        patchKind = Kind::Pipe;
        patchSize = 2.0 / std::fabs(greater);
    }
}

std::string OutlinedObject::named() const
{
    const std::string where = formatMessage("%.3f m from the eye", away);
    switch (kind()) {
    case Kind::Unseen:
        return "nothing";
    case Kind::Flat:
        return "a flat face " + where;
    case Kind::Pipe:
        return formatMessage("a pipe about %.2f m across ", sizeAcross()) + where;
    case Kind::Ball:
        return formatMessage("a ball about %.2f m across ", sizeAcross()) + where;
    case Kind::Unclear:
        return "a surface that shows too little of itself to tell what it is " + where;
    case Kind::Curved:
        break;
    }
    return "something curved that is neither a pipe nor a ball " + where;
}

std::string OutlinedObject::gapNamed() const
{
    // The nearest object is named, so that the user can outline it.
    return "a gap between objects, the nearest of them " + named();
}
