#include "fitting/PipeFromCloud.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/CylinderCore.h"
#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitDrivers.h"
#include "fitting/FitSpread.h"
#include "fitting/ModelFit.h"
#include "fitting/OutlinedObject.h"
#include "fitting/PolishInliers.h"
#include "fitting/ScanPointReader.h"
#include "fitting/ShapeFromCloud.h"
#include "math/Numerical.h"
#include "math/PrincipalAxes.h"
#include "math/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

using namespace cloudsurfaces;

namespace {

// The generator's seed for every search: the same points, the same fits.
constexpr unsigned searchSeed = 1;

// A surface needs this many points to be searched for a pipe: a cylinder
// has five unknowns, and a handful of points more decides little.
constexpr int fewestSurfacePoints = 24;
// The fits one search may make: a few for each floor, wall and ceiling in
// the outline, one for each pipe and one for each strip of a fit that
// joins them.
constexpr int mostFits = 40;
// Strips of a fit's points fitted again on their own.
constexpr int mostStrips = 2;
// The empty stretch of an arc that two of the scan's lines across a pipe
// leave between them, in the points' spacings (one along each line).
constexpr double lineGapInSpacings = 2.0;
// A fit whose points fix its radius to better than this share of it (one
// standard deviation) is held firmly enough to be named among the other
// pipes an outline holds.
constexpr double namedRadiusShare = 0.025;
// The largest empty stretch of a pipe's arc that every point of the scans
// about it may leave, as a share of the arc they span.
constexpr double grownGapShare = 0.2;
// Points before a pipe that lie on no fit the points hold hide it when
// there are at least this many within this many of the picture's cells of
// the middle of the outline as seen.
constexpr int fewestHidingPoints = 3;
constexpr double middleCellsNear = 3.0;
// ... and they are seen over more than this many times the cells the
// pipe's own points are seen in.
constexpr int hidingCellsShare = 2;
// Other pipes are named when their points run along them for longer than
// this many diameters.
constexpr double shortestOtherInDiameters = 1.0;
// Points along a pipe's axis at which it is seen from the eye.
constexpr int axisSamples = 32;
// Two fits are of one pipe when their axes lie within 5 degrees and their
// radii within a fifth.
constexpr double sameAxisCosine = 0.99619469809174553; // cos 5 degrees
constexpr double samePipeRadiusShare = 0.2;
// Clouds of more points are searched through an even share of this many.
constexpr std::size_t mostSearchedPoints = 100000;

// The search fits accept a cylinder that a tenth of a surface's points lie
// on when none has the share the settings ask: the support checks, not the
// share, judge it; a pipe's points may be few beside the floor it stands
// on.
constexpr double searchSupport = 0.1;

// The polish's widest band, in tolerances: points within it of a surface
// are on it.
using polishing::widestBand;

// ---- fitting ----

double distanceFromSurface(const Vector3d& q, const CylinderEstimate& c)
{
    const Vector3d e = q - c.point;
    return length(e - c.direction * dot(e, c.direction)) - c.radius;
}

bool usable(const CylinderEstimate& c)
{
    return std::isfinite(c.radius) && c.radius > 0.0 && std::isfinite(c.point.x) && std::isfinite(c.point.y)
        && std::isfinite(c.point.z) && length(c.direction) > 0.5;
}

// The step between the points of the even share that a search of count
// points runs on: 1 (or 0 for none) where it runs on them all.
std::size_t searchStride(std::size_t count)
{
    return (count + mostSearchedPoints - 1) / mostSearchedPoints;
}

// Every stride-th of the points, from the first.
std::vector<Vector3d> evenShare(const std::vector<Vector3d>& points, std::size_t stride)
{
    std::vector<Vector3d> share;
    for (std::size_t i = 0; i < points.size(); i += stride)
        share.push_back(points[i]);
    return share;
}

// The robust fit of the engine to the listed points.
bool robustCylinder(
    const std::vector<Vector3d>& points, const std::vector<int>& list, const ModelFit& settings, CylinderEstimate& out)
{
    if (int(list.size()) < fewestSurfacePoints)
        return false;
    Vector3d middle;
    std::vector<double> xyz = aboutTheirMiddle(points, list, middle);
    // The share the settings ask first: below it the engine goes on to
    // random samples, which find a pipe among clutter far better than a
    // first estimate over all the points. Only when no cylinder has that
    // share is a smaller one taken.
    CylinderCore* core = nullptr;
    for (const double support : { settings.minSupport, searchSupport }) {
        ModelFit fit(xyz.data(), int(list.size()), &settings, 1);
        fit.setMinSupport(support);
        // The search's fits are not the fit the user sees.
        fit.reportContext = nullptr;
        core = fitCylinder(fit);
        if (core || support <= searchSupport)
            break;
    }
    if (!core)
        return false;
    out.point = core->getAxisStart() + middle;
    out.direction = unit(core->getAxisEnd() - core->getAxisStart());
    out.radius = core->getRadius();
    delete core;
    return usable(out);
}

std::vector<int> inliersOf(
    const std::vector<Vector3d>& points, const std::vector<int>& list, const CylinderEstimate& c, double tolerance)
{
    std::vector<int> inliers;
    for (int i : list)
        if (std::fabs(distanceFromSurface(points[std::size_t(i)], c)) < tolerance)
            inliers.push_back(i);
    return inliers;
}

double sumOfSquares(const std::vector<Vector3d>& points, const CylinderEstimate& c)
{
    double sum = 0.0;
    for (const Vector3d& q : points) {
        const double r = distanceFromSurface(q, c);
        sum += r * r;
    }
    return sum;
}

// The cylinder's part in the polish the searches share: five unknowns in
// the cylinder's own frame (see CylinderLeastSquares.h), the radius third.
struct CylinderShape {
    using Model = CylinderEstimate;
    static constexpr int unknowns = 5;
    static constexpr int sizeUnknown = 2;
    static std::vector<int> inliersOf(
        const std::vector<Vector3d>& points, const std::vector<int>& list, const CylinderEstimate& c, double band)
    {
        return ::inliersOf(points, list, c, band);
    }
    static double sumOfSquares(const std::vector<Vector3d>& points, const CylinderEstimate& c)
    {
        return ::sumOfSquares(points, c);
    }
    static CylinderNormals normalsOf(const std::vector<Vector3d>& points, const CylinderEstimate& c)
    {
        return cylinderNormals(points, c);
    }
    static bool solve(const CylinderNormals& normals, double delta[5]) { return solveCylinderNormals(normals, delta); }
    static CylinderEstimate stepped(const CylinderNormals& normals, const CylinderEstimate&, const double delta[5])
    {
        return stepCylinder(normals.at, delta);
    }
    static bool usable(const CylinderEstimate& c) { return ::usable(c); }
};

// Least squares over the inliers among the listed points, and the inliers
// again, until they stay the same: the engine stops its refinement while
// the radius and the axis can still slide together along their valley,
// which on a wide pipe seen from one side leaves millimetres between two
// fits of the same points.
std::vector<int> polish(
    const std::vector<Vector3d>& points, const std::vector<int>& list, CylinderEstimate& c, double tolerance)
{
    return polishing::polishInliers<CylinderShape>(points, list, c, tolerance);
}

// ---- candidates ----

struct Candidate {
    CylinderEstimate cylinder;
    // The points the engine's fit ran on, and those its inliers were
    // taken from: a second fit repeats both.
    std::vector<int> fitted;
    std::vector<int> domain;
    std::vector<int> used;
    CylinderSupport support;
    Vector3d start;
    Vector3d end;
    // The cells of the eye's picture where its points are the front
    // surface (without an eye, its point count).
    int frontCells = 0;
};

// The candidate's axis segment over the points it used, and its support by
// them among all the points (lineGap: the empty stretch of arc that the
// scan's neighbouring lines leave across a pipe).
void judgeCylinder(const std::vector<Vector3d>& points, Candidate& c, double tolerance, double lineGap)
{
    std::vector<char> flags(points.size(), 0);
    double low = 0.0, high = 0.0;
    for (std::size_t k = 0; k < c.used.size(); ++k) {
        const Vector3d& q = points[std::size_t(c.used[k])];
        flags[std::size_t(c.used[k])] = 1;
        const double t = dot(q - c.cylinder.point, c.cylinder.direction);
        if (k == 0 || t < low)
            low = t;
        if (k == 0 || t > high)
            high = t;
    }
    c.start = c.cylinder.point + c.cylinder.direction * low;
    c.end = c.cylinder.point + c.cylinder.direction * high;
    // A cylinder whose points span no length still has a direction.
    const Vector3d end = high > low ? c.end : c.start + c.cylinder.direction;
    c.support = assessCylinderSupport(points, flags, c.start, end, c.cylinder.radius, tolerance, lineGap);
}

class Search {
public:
    Search(const std::vector<Vector3d>& cloud, const ModelFit& fitSettings)
        : points(cloud)
        , settings(fitSettings)
        , tolerance(fitSettings.tolerance)
    {
    }

    std::vector<Candidate> candidates;
    int fitsLeft = mostFits;
    double link = longestLink;
    // An empty stretch of a pipe's arc no longer than this lies between two
    // of the scan's lines across it: a few times the points' spacing.
    double lineGap = 0.0;

    // Every surface is searched, the largest first, until the fits run
    // out: a fit's points (a floor, a wall, a pipe) are set aside and what
    // is left of its surface falls apart into the surfaces it held (the
    // drain standing on the floor comes free of it once the floor is set
    // aside), which join the others to be searched in turn. So every pipe
    // in the outline is found, whatever lies around it, not only the
    // first one held.
    void searchAll(std::vector<std::vector<int>> surfaces)
    {
        queue.clear();
        for (std::vector<int>& surface : surfaces)
            if (int(surface.size()) >= fewestSurfacePoints) {
                std::sort(surface.begin(), surface.end());
                queue.push_back(std::move(surface));
            }
        while (fitsLeft > 0 && !queue.empty()) {
            const std::size_t next = nextSurface();
            std::vector<int> surface = std::move(queue[next]);
            queue.erase(queue.begin() + std::ptrdiff_t(next));
            searchSurface(surface);
        }
    }

    // The surface to search next: with the middle of the outline known, the
    // one there (the front one first), else the one nearest it; without,
    // the largest.
    std::size_t nextSurface() const
    {
        std::size_t best = 0;
        if (picture.seen && picture.middleSlack == 0.0) {
            std::pair<int, double> bestPlace = picture.placeOf(points, queue.front());
            for (std::size_t k = 1; k < queue.size(); ++k) {
                const std::pair<int, double> place = picture.placeOf(points, queue[k]);
                if (place < bestPlace) {
                    best = k;
                    bestPlace = place;
                }
            }
            return best;
        }
        for (std::size_t k = 1; k < queue.size(); ++k)
            if (queue[k].size() > queue[best].size())
                best = k;
        return best;
    }

    // One fit of a surface (and of the strips it joined, when its points
    // do not hold it); what is left of the surface goes back to be
    // searched.
    void searchSurface(const std::vector<int>& surface)
    {
        --fitsLeft;
        const std::size_t first = candidates.size();
        if (!fitCandidate(surface, surface))
            return;
        // What the fit took: the points it used, and all the others within
        // the tolerance of its cylinder (of a pipe the points hold, within
        // twice that: its outer points too, lest they make a pipe again).
        std::vector<int> taken = takenBy(candidates[first], surface);
        if (!candidates[first].support.supported()) {
            // A fit that joins separate strips (a pipe and the wall behind
            // it): each strip fitted on its own, its inliers from the
            // surface.
            const std::vector<std::vector<int>> strips = surfacesOf(points, taken, link);
            if (strips.size() > 1)
                for (std::size_t s = 0; s < strips.size() && s < std::size_t(mostStrips) && fitsLeft > 0; ++s) {
                    if (int(strips[s].size()) < fewestSurfacePoints)
                        break;
                    --fitsLeft;
                    std::vector<int> strip = strips[s];
                    std::sort(strip.begin(), strip.end());
                    if (fitCandidate(strip, surface) && candidates.back().support.supported())
                        taken = unionOf(taken, takenBy(candidates.back(), surface));
                }
        }
        std::vector<int> rest;
        std::set_difference(surface.begin(), surface.end(), taken.begin(), taken.end(), std::back_inserter(rest));
        if (rest.size() == surface.size())
            return;
        for (std::vector<int>& piece : surfacesOf(points, rest, link))
            if (int(piece.size()) >= fewestSurfacePoints) {
                std::sort(piece.begin(), piece.end());
                queue.push_back(std::move(piece));
            }
    }

    std::vector<int> takenBy(const Candidate& c, const std::vector<int>& surface) const
    {
        const double band = c.support.supported() ? widestBand * tolerance : tolerance;
        return unionOf(inliersOf(points, surface, c.cylinder, band), c.used);
    }

    static std::vector<int> unionOf(const std::vector<int>& a, const std::vector<int>& b)
    {
        std::vector<int> both;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        return both;
    }

    // The engine's fit of fitted, polished over domain and kept to its
    // largest strip there; false when no cylinder came out, or one that
    // too few points lie on.
    bool fitCylinderOf(const std::vector<int>& fitted, const std::vector<int>& domain, CylinderEstimate& cylinder,
        std::vector<int>& used)
    {
        if (!robustCylinder(points, fitted, settings, cylinder))
            return false;
        used = polish(points, domain, cylinder, tolerance);
        if (int(used.size()) < fewestSurfacePoints)
            return false;
        const std::vector<std::vector<int>> strips = surfacesOf(points, used, link);
        if (strips.size() > 1) {
            const std::vector<int> largest = strips.front();
            std::vector<int> sorted = largest;
            std::sort(sorted.begin(), sorted.end());
            CylinderEstimate kept = cylinder;
            std::vector<int> keptUsed = polish(points, sorted, kept, tolerance);
            if (int(keptUsed.size()) >= fewestSurfacePoints) {
                cylinder = kept;
                used.swap(keptUsed);
            }
        }
        return true;
    }

    bool fitCandidate(const std::vector<int>& fitted, const std::vector<int>& domain)
    {
        Candidate c;
        if (!fitCylinderOf(fitted, domain, c.cylinder, c.used))
            return false;
        c.fitted = fitted;
        c.domain = domain;
        judge(c);
        candidates.push_back(std::move(c));
        return true;
    }

    void judge(Candidate& c) const
    {
        judgeCylinder(points, c, tolerance, lineGap);
        c.frontCells = picture.frontCellsOf(c.used);
    }

    // The pipe outlined, of the fits the points hold (firmly or not, or
    // doubtfully). With the middle of the outline known: the one nearest
    // it as the eye saw it (the angle from the middle to its sides), and of
    // those that cover it the one whose surface the middle meets first, so
    // that a pipe in front of another is the one outlined. With the middle
    // estimated from the points: of the fits with the verdict and
    // firmness, the nearest within the picture's slack, the nearer the eye
    // among equals. Without an eye: the one that is the front surface over
    // most of the points (more points among equals). Null when none is
    // held.
    const Candidate* chosen() const
    {
        if (picture.seen && picture.middleSlack == 0.0) {
            const Candidate* best = nullptr;
            double bestOff = 0.0, bestAway = 0.0;
            for (const Candidate& c : candidates) {
                if (!held(c))
                    continue;
                double off = 0.0, away = 0.0;
                seenFromMiddle(c, off, away);
                if (!best || off < bestOff || (off == bestOff && away < bestAway)) {
                    best = &c;
                    bestOff = off;
                    bestAway = away;
                }
            }
            return best;
        }
        for (const CylinderSupport::Verdict verdict :
            { CylinderSupport::Verdict::Supported, CylinderSupport::Verdict::Doubtful })
            for (const bool firm : { true, false })
                if (const Candidate* c = chosen(verdict, firm))
                    return c;
        return nullptr;
    }

    const Candidate* chosen(CylinderSupport::Verdict verdict, bool firm) const
    {
        const Candidate* best = nullptr;
        double bestOff = 0.0, bestAway = 0.0;
        for (const Candidate& c : candidates) {
            if (c.support.verdict != verdict || int(c.used.size()) < fewestSurfacePoints || isNamed(c) != firm)
                continue;
            double off = 0.0, away = 0.0;
            if (picture.seen)
                seenFromMiddle(c, off, away);
            bool better = !best;
            if (best && picture.seen) {
                const bool even = std::fabs(off - bestOff) <= picture.middleSlack;
                better = even ? away < bestAway : off < bestOff;
            } else if (best)
                better = c.frontCells > best->frontCells
                    || (c.frontCells == best->frontCells && c.used.size() > best->used.size());
            if (better) {
                best = &c;
                bestOff = off;
                bestAway = away;
            }
        }
        return best;
    }

    // How far the points reach: the diagonal of the box round them (0
    // without points).
    double pointsReach() const
    {
        if (points.empty())
            return 0.0;
        Vector3d low = points.front(), high = points.front();
        for (const Vector3d& p : points) {
            low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        return length(high - low);
    }

    // The fit whose surface the middle of the outline meets first as the
    // eye saw it, where its own points lie, whether they hold it or not (a
    // narrow strip of a pipe, or a few of its points, may hold no size that
    // all its points round it do), of those no wider than the points reach.
    // Null when the middle meets none, or without an eye.
    const Candidate* atMiddle() const
    {
        if (!picture.seen || points.empty())
            return nullptr;
        const double reach = pointsReach();
        const Candidate* best = nullptr;
        double bestAway = 0.0;
        for (const Candidate& c : candidates) {
            if (!(c.cylinder.radius <= reach) || int(c.used.size()) < fewestSurfacePoints)
                continue;
            const double away = hitDistance(c, picture.middle, true);
            if (away > 0.0 && (!best || away < bestAway)) {
                best = &c;
                bestAway = away;
            }
        }
        return best;
    }

    // How far from the eye a ray along direction first meets the
    // candidate's surface between the ends of its points (and, with
    // nearItsPoints, within a link or half a radius of one of them); 0 when
    // it meets none.
    double hitDistance(const Candidate& c, const Vector3d& direction, bool nearItsPoints) const
    {
        return hitDistance(c, direction, nearItsPoints, points);
    }
    // The same for a candidate of other points (a pipe grown in the scans).
    double hitDistance(const Candidate& c, const Vector3d& direction, bool nearItsPoints,
        const std::vector<Vector3d>& pointsOfC) const
    {
        const Vector3d w = picture.eye - c.cylinder.point;
        const Vector3d d = c.cylinder.direction;
        const Vector3d m = direction - d * dot(direction, d);
        const Vector3d q = w - d * dot(w, d);
        const double a = dot(m, m), b = 2.0 * dot(m, q), e = dot(q, q) - c.cylinder.radius * c.cylinder.radius;
        const double disc = b * b - 4.0 * a * e;
        if (!(a > 0.0) || disc < 0.0)
            return 0.0;
        const double from = dot(c.start - c.cylinder.point, d), to = dot(c.end - c.cylinder.point, d);
        for (const double sign : { -1.0, 1.0 }) {
            const double t = (-b + sign * std::sqrt(disc)) / (2.0 * a);
            if (!(t > 0.0))
                continue;
            const Vector3d hit = picture.eye + direction * t;
            const double along = dot(hit - c.cylinder.point, d);
            if (along < std::min(from, to) - link || along > std::max(from, to) + link)
                continue;
            if (!nearItsPoints)
                return t;
            const double near = std::max(link, 0.5 * c.cylinder.radius);
            for (int i : c.used)
                if (length(pointsOfC[std::size_t(i)] - hit) <= near)
                    return t;
        }
        return 0.0;
    }

    // Whether points before the pipe hide it from the eye at the middle of
    // the outline: a few of the points about the middle (within a few of
    // the picture's cells of it), that lie on no fit the points hold, are
    // nearer the eye than the pipe's surface behind them by more than a
    // link, so that the outline shows something there that the search
    // found no pipe in, before it: a curved surface (a pipe too thin or too
    // sparsely drawn to be fitted), or a flat one (a board, a wall) that
    // covers most of the pipe as the outline shows it (more than twice the
    // picture's cells that the pipe itself is seen in). Something before
    // the pipe elsewhere in the outline, as the small line before the rack,
    // hides only what it covers; a board whose corner stands before a pipe
    // outlined leaves the pipe what the outline shows. The distance of the
    // nearest of them about the middle is given in front.
    bool hidden(const Candidate& c, double& front) const
    {
        front = 0.0;
        if (!picture.seen)
            return false;
        const double nearMiddle = middleCellsNear * picture.cell;
        const double band = widestBand * tolerance;
        int before = 0;
        std::vector<int> hiding, onPipe, aboutMiddle;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3d w = points[i] - picture.eye;
            const double away = length(w);
            if (!(away > 0.0))
                continue;
            const double surface = hitDistance(c, w / away, false);
            if (std::fabs(distanceFromSurface(points[i], c.cylinder)) < band) {
                // On its side towards the eye.
                if (surface > 0.0 && away < surface + link)
                    onPipe.push_back(int(i));
                continue;
            }
            if (!(surface > away + link))
                continue;
            bool explained = false;
            for (const Candidate& other : candidates)
                if (&other != &c && held(other)
                    && std::fabs(distanceFromSurface(points[i], other.cylinder)) < band) {
                    explained = true;
                    break;
                }
            if (explained)
                continue;
            hiding.push_back(int(i));
            if (std::acos(std::clamp(dot(w, picture.middle) / away, -1.0, 1.0)) > nearMiddle)
                continue;
            front = before == 0 ? away : std::min(front, away);
            ++before;
            aboutMiddle.push_back(int(i));
        }
        if (before < fewestHidingPoints)
            return false;
        std::vector<Vector3d> hidingMiddle;
        for (int i : aboutMiddle)
            hidingMiddle.push_back(points[std::size_t(i)]);
        const bool flat = outlinedobject::planeScatter(hidingMiddle) < tolerance;
        return !flat || picture.frontCellsOf(hiding) > hidingCellsShare * picture.frontCellsOf(onPipe);
    }

    // The angle between the middle of the outline and the nearest side of
    // the candidate's pipe as seen (0 where the pipe covers the middle),
    // and how far the middle runs from the eye to the pipe's surface (to
    // its axis where it passes beside it).
    void seenFromMiddle(const Candidate& c, double& off, double& away) const
    {
        off = M_PI;
        away = 0.0;
        const Vector3d eye = picture.eye, middle = picture.middle;
        const Vector3d along = c.end - c.start;
        for (int k = 0; k <= axisSamples; ++k) {
            const Vector3d p = c.start + along * (double(k) / axisSamples);
            const Vector3d w = p - eye;
            const double distance = length(w);
            if (!(distance > c.cylinder.radius))
                continue;
            const double angle = std::acos(std::clamp(dot(w, middle) / distance, -1.0, 1.0));
            const double gap = std::max(0.0, angle - std::asin(c.cylinder.radius / distance));
            if (gap < off) {
                off = gap;
                away = distance;
            }
        }
        // The middle's ray against the cylinder.
        const Vector3d w = eye - c.cylinder.point;
        const Vector3d d = c.cylinder.direction;
        const Vector3d m = middle - d * dot(middle, d);
        const Vector3d q = w - d * dot(w, d);
        const double a = dot(m, m), b = 2.0 * dot(m, q), e = dot(q, q) - c.cylinder.radius * c.cylinder.radius;
        const double disc = b * b - 4.0 * a * e;
        if (off == 0.0 && a > 0.0 && disc >= 0.0) {
            const double t = (-b - std::sqrt(disc)) / (2.0 * a);
            if (t > 0.0)
                away = t;
        }
    }

    // The other pipes the points hold, each once: not the one given back,
    // nor a second fit of one listed; firm ones that run along their axis
    // for more than their diameter (a ball, a flange or a pipe's end ring
    // lies on short cylinders).
    std::vector<const Candidate*> othersThan(const Candidate* pipe) const
    {
        std::vector<const Candidate*> found;
        for (const Candidate& c : candidates) {
            if (&c == pipe || !c.support.supported() || int(c.used.size()) < fewestSurfacePoints || !isNamed(c)
                || length(c.end - c.start) < shortestOtherInDiameters * 2.0 * c.cylinder.radius || samePipe(c, *pipe))
                continue;
            bool listed = false;
            for (const Candidate*& other : found)
                if (samePipe(c, *other)) {
                    listed = true;
                    if (c.used.size() > other->used.size())
                        other = &c;
                }
            if (!listed)
                found.push_back(&c);
        }
        return found;
    }

    static bool held(const Candidate& c)
    {
        return (c.support.verdict == CylinderSupport::Verdict::Supported
                   || c.support.verdict == CylinderSupport::Verdict::Doubtful)
            && int(c.used.size()) >= fewestSurfacePoints;
    }

    static bool isNamed(const Candidate& c)
    {
        return c.support.radiusUncertainty <= namedRadiusShare * c.cylinder.radius;
    }

    // Two fits of one pipe: their axes parallel and within half a radius of
    // each other, their radii within a fifth.
    static bool samePipe(const Candidate& a, const Candidate& b)
    {
        const double larger = std::max(a.cylinder.radius, b.cylinder.radius);
        if (std::fabs(dot(a.cylinder.direction, b.cylinder.direction)) < sameAxisCosine
            || std::fabs(a.cylinder.radius - b.cylinder.radius) > samePipeRadiusShare * larger)
            return false;
        const Vector3d w = b.cylinder.point - a.cylinder.point;
        return length(w - a.cylinder.direction * dot(w, a.cylinder.direction)) < 0.5 * larger;
    }

    // Whether the candidate is narrower than the band of its inliers: a
    // line of points lies on such a sliver wherever it runs, and a narrow
    // strip down a pipe as well as on the pipe.
    bool isSliver(const Candidate& c) const { return c.cylinder.radius < widestBand * tolerance; }

    // How many of the listed points lie on the cylinder (within the
    // polish's widest band).
    int onCylinder(const CylinderEstimate& cylinder, const std::vector<int>& list) const
    {
        int on = 0;
        for (int i : list)
            on += std::fabs(distanceFromSurface(points[std::size_t(i)], cylinder)) < widestBand * tolerance ? 1 : 0;
        return on;
    }

    // Whether the middle of the outline as the eye saw it meets the pipe's
    // surface where its points are (of pointsOfC, the points it was fitted
    // to).
    bool meetsMiddle(const Candidate& c, const std::vector<Vector3d>& pointsOfC) const
    {
        return picture.seen && hitDistance(c, picture.middle, true, pointsOfC) > 0.0;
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
    EyePicture picture;

private:
    const ModelFit& settings;
    double tolerance;
    // Surfaces still to be searched.
    std::vector<std::vector<int>> queue;
};

// A strip of a pipe's points that shows a curve on its own holds the pipe
// when a fit of its points alone gives its radius and its axis within four
// of their own standard deviations, or within this share of the radius.
constexpr double stripDeviations = 4.0;
constexpr double stripRadiusShare = 0.02;

// Whether the pipe's points on either side of the largest empty stretch of
// its arc hold the pipe: those of every side that shows a curve on its own
// (a sliver at the edge of a scan's view of it may not) hold a pipe on
// their own, the same pipe, and at least one side does. So a pipe seen by
// two scans with a shadow across it holds, and a cylinder joining two
// surfaces (a pipe and the wall behind, two pipes) does not: the pipe's
// own strip gives its own size, the wall's no curve.
bool stripsHoldThePipe(const std::vector<Vector3d>& points, const Candidate& pipe, double tolerance, double lineGap)
{
    const CylinderEstimate& c = pipe.cylinder;
    const Vector3d across = perpendicular(c.direction);
    const Vector3d third = cross(c.direction, across);
    std::vector<std::pair<double, int>> byAngle;
    for (int i : pipe.used) {
        const Vector3d d = points[std::size_t(i)] - c.point;
        byAngle.emplace_back(std::atan2(dot(d, third), dot(d, across)), i);
    }
    if (byAngle.size() < 2)
        return false;
    std::sort(byAngle.begin(), byAngle.end());
    // The arc spanned starts after the largest gap all round; the gap
    // between the strips is the largest inside it.
    const std::size_t n = byAngle.size();
    std::size_t after = 0;
    double largest = byAngle.front().first + 2.0 * M_PI - byAngle.back().first;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (byAngle[k + 1].first - byAngle[k].first > largest) {
            largest = byAngle[k + 1].first - byAngle[k].first;
            after = k + 1;
        }
    std::size_t split = 0;
    double inner = -1.0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double a = byAngle[(after + k) % n].first, b = byAngle[(after + k + 1) % n].first;
        const double gap = b >= a ? b - a : b + 2.0 * M_PI - a;
        if (gap > inner) {
            inner = gap;
            split = k + 1;
        }
    }
    int curved = 0;
    for (int side = 0; side < 2; ++side) {
        std::vector<int> strip;
        for (std::size_t k = side == 0 ? 0 : split; k < (side == 0 ? split : n); ++k)
            strip.push_back(byAngle[(after + k) % n].second);
        std::sort(strip.begin(), strip.end());
        if (int(strip.size()) < fewestSurfacePoints)
            continue;
        Candidate alone;
        alone.cylinder = c;
        alone.used = polish(points, strip, alone.cylinder, tolerance);
        if (int(alone.used.size()) < fewestSurfacePoints)
            continue;
        judgeCylinder(points, alone, tolerance, lineGap);
        if (alone.support.verdict == CylinderSupport::Verdict::Flat
            || alone.support.verdict == CylinderSupport::Verdict::TooFewPoints)
            continue;
        if (!alone.support.supported())
            return false;
        const Vector3d middle = 0.5 * (pipe.start + pipe.end) - alone.cylinder.point;
        const double apart = length(middle - alone.cylinder.direction * dot(middle, alone.cylinder.direction));
        if (std::fabs(alone.cylinder.radius - c.radius)
                > std::max(stripDeviations * alone.support.radiusUncertainty, stripRadiusShare * c.radius)
            || apart > std::max(stripDeviations * alone.support.axisUncertainty, stripRadiusShare * c.radius))
            return false;
        ++curved;
    }
    return curved > 0;
}

// The pipe's figures from every point of the scans about it: the scans'
// points along its axis between the ends of the points it used (of the
// cloud's points), about its surface, polished and judged. The grown points
// and the pipe on them are given in grown; false when the scans are not at
// hand, give too few, hold another pipe than the fit's own points do, or
// one wider than widest.
struct Grown {
    std::vector<Vector3d> points;
    Candidate pipe;
    double spacing = 0.0;
};

// The scans' points about the cylinder between the ends given (on its
// axis or beside it): those within half its radius and half again plus a
// link of its axis, so that a size the outline's points fixed loosely comes
// to the points all round as the polish moves it.
std::vector<Vector3d> scanPointsAbout(const CylinderEstimate& cylinder, const Vector3d& start, const Vector3d& end,
    const CloudOutline& outline, double reachBeyond)
{
    const double reach = 1.5 * cylinder.radius + reachBeyond;
    const double from = dot(start - cylinder.point, cylinder.direction);
    const double to = dot(end - cylinder.point, cylinder.direction);
    const Vector3d a = cylinder.point + cylinder.direction * from, b = cylinder.point + cylinder.direction * to;
    const Vector3d low(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::min(a.z, b.z) - reach);
    const Vector3d high(std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, std::max(a.z, b.z) + reach);
    std::vector<Vector3d> about;
    for (const Vector3d& p : outline.scanPoints(low, high)) {
        const Vector3d w = p - cylinder.point;
        const double t = dot(w, cylinder.direction);
        const double across = length(w - cylinder.direction * t);
        if (t >= std::min(from, to) && t <= std::max(from, to) && across > 0.5 * cylinder.radius && across < reach)
            about.push_back(p);
    }
    return about;
}

bool growIntoScans(const Candidate& c, const std::vector<Vector3d>& cloud, const CloudOutline& outline,
    const ModelFit& settings, double link, double widest, Grown& grown)
{
    if (!outline.scanPoints)
        return false;
    const double tolerance = settings.tolerance;
    const double beyond = std::max(widestBand * tolerance, link);
    const auto holdsTheFit = [&](const CylinderEstimate& fit) {
        int kept = 0;
        for (int i : c.used)
            kept += std::fabs(distanceFromSurface(cloud[std::size_t(i)], fit)) < widestBand * tolerance;
        return 2 * kept >= int(c.used.size());
    };
    // A start: the fit's own cylinder, polished over the scans' points about
    // it, where that holds them and the fit's own points; else (a size the
    // outline's few points fixed loosely may lie far from the points all
    // round) the engine's fit of the scans' points next to the fit's own.
    std::vector<Vector3d> about = scanPointsAbout(c.cylinder, c.start, c.end, outline, beyond);
    if (int(about.size()) < fewestSurfacePoints)
        return false;
    std::vector<int> all(about.size());
    std::iota(all.begin(), all.end(), 0);
    Candidate start;
    start.cylinder = c.cylinder;
    start.used = polish(about, all, start.cylinder, tolerance);
    bool good = int(start.used.size()) >= fewestSurfacePoints && holdsTheFit(start.cylinder);
    if (good) {
        judgeCylinder(about, start, tolerance, lineGapInSpacings * medianSpacing(nearestDistances(about, start.used)));
        good = start.support.supported();
    }
    if (!good) {
        std::vector<Vector3d> own;
        for (int i : c.used)
            own.push_back(cloud[std::size_t(i)]);
        const std::vector<int> next = pointsNear(about, own, link);
        start.cylinder = CylinderEstimate();
        good = robustCylinder(about, next, settings, start.cylinder)
            && int(polish(about, next, start.cylinder, tolerance).size()) >= fewestSurfacePoints
            && holdsTheFit(start.cylinder);
    }
    // A start wider than everything outlined reaches into all the scans
    // hold, and holds none of it.
    if (!good || !(start.cylinder.radius <= widest))
        return false;
    // The pipe: polished over the scans' points about the start, between the
    // ends of the fit's own points.
    grown.points = scanPointsAbout(start.cylinder, c.start, c.end, outline, beyond);
    if (int(grown.points.size()) < fewestSurfacePoints)
        return false;
    all.resize(grown.points.size());
    std::iota(all.begin(), all.end(), 0);
    Candidate& pipe = grown.pipe;
    pipe.cylinder = start.cylinder;
    pipe.used = polish(grown.points, all, pipe.cylinder, tolerance);
    if (int(pipe.used.size()) < fewestSurfacePoints || !holdsTheFit(pipe.cylinder))
        return false;
    pipe.domain = all;
    pipe.fitted = pipe.used;
    grown.spacing = medianSpacing(nearestDistances(grown.points, pipe.used));
    judgeCylinder(grown.points, pipe, tolerance, lineGapInSpacings * grown.spacing);
    // Every point of the scans about a pipe leaves no wide empty stretch of
    // its arc, but where something stood between it and a scanner: a
    // cylinder that joins strips of other surfaces (a floor, a wall, two
    // pipes) across one does. The strips of a pipe in another's shadow each
    // lie on the pipe alone; those of a joining cylinder do not.
    if (pipe.support.verdict == CylinderSupport::Verdict::Supported
        && pipe.support.largestGap > grownGapShare * pipe.support.spannedArc
        && pipe.cylinder.radius * pipe.support.largestGap * M_PI / 180.0 > lineGapInSpacings * grown.spacing
        && !stripsHoldThePipe(grown.points, pipe, tolerance, lineGapInSpacings * grown.spacing))
        pipe.support.verdict = CylinderSupport::Verdict::SeparateStrips;
    return true;
}

// The cloud's points on a pipe found so that say where along it the
// outline runs.
constexpr int fewestStripPoints = 3;

// The pipe the eye saw at the middle of the outline, looked for in every
// point of the scans about what it saw there (OutlinedObject): a search of
// those points as of a cloud, from the same eye and middle, of whose pipes
// the one the middle meets first. It is given as a candidate of the
// cloud's own search, on the cloud's points that lie on it (the strip of
// them nearest the middle); false when the scans are not at hand or show
// no such pipe, or the cloud too few of its points.
bool pipeAtMiddleInScans(
    const Search& search, const OutlinedObject& object, const ModelFit& settings, Candidate& found)
{
    const EyePicture& picture = search.picture;
    std::vector<Vector3d> about = object.aboutMiddle();
    if (int(about.size()) < fewestSurfacePoints)
        return false;
    // A very dense patch is searched through an even share of its points.
    if (const std::size_t stride = searchStride(about.size()); stride > 1)
        about = evenShare(about, stride);
    Search there(about, settings);
    std::vector<int> all(about.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(about, all);
    there.link = linkDistance(nearest);
    there.lineGap = lineGapInSpacings * medianSpacing(nearest);
    there.picture.see(about, picture.eye, &picture.middle, nearest, there.link);
    there.searchAll(surfacesOfSparse(about, all, there.link, fewestSurfacePoints));
    // Of the pipes those points hold, the one whose surface the middle of
    // the outline meets first, where its points are; and how far along the
    // middle the nearest of all those points lies (within a few of their
    // spacings of it), what the eye saw there.
    const Candidate* best = nullptr;
    double bestAway = 0.0;
    for (const Candidate& c : there.candidates) {
        // Of the pipes held, none narrower than the band its points lie in
        // (a line of points lies on such a sliver anywhere), nor wider than
        // the points about the middle reach across (a cylinder joining a
        // pipe and the wall).
        if (!Search::held(c) || there.isSliver(c) || !(c.cylinder.radius <= 2.0 * object.reach()))
            continue;
        const double away = there.hitDistance(c, picture.middle, true);
        if (away > 0.0 && (!best || away < bestAway)) {
            best = &c;
            bestAway = away;
        }
    }
    if (!best)
        return false;
    // The cloud's points on it: of those within the polish's widest band,
    // the strip that comes nearest the middle of the outline as seen.
    std::vector<int> cloud(search.points.size());
    std::iota(cloud.begin(), cloud.end(), 0);
    const std::vector<int> on = inliersOf(search.points, cloud, best->cylinder, widestBand * settings.tolerance);
    std::vector<int> strip;
    double stripOff = M_PI;
    // Linked as their own spacing links them: a pipe only a far station
    // saw lies among the cloud's points more sparsely than the rest.
    const double onLink = std::max(search.link, linkDistance(nearestDistances(search.points, on)));
    for (std::vector<int>& piece : surfacesOf(search.points, on, onLink)) {
        double off = M_PI;
        for (int i : piece) {
            const Vector3d w = search.points[std::size_t(i)] - picture.eye;
            off = std::min(off, std::acos(std::clamp(dot(unit(w), picture.middle), -1.0, 1.0)));
        }
        if (off < stripOff) {
            stripOff = off;
            strip = std::move(piece);
        }
    }
    // Too few of the cloud's points to say where along it the outline
    // runs.
    if (int(strip.size()) < fewestStripPoints)
        return false;
    std::sort(strip.begin(), strip.end());
    found = Candidate();
    found.cylinder = best->cylinder;
    found.used = strip;
    found.fitted = strip;
    found.domain = strip;
    search.judge(found);
    return true;
}

// Points that close in round a short pipe's axis beyond each of its ends
// are at least this many, and this share of the points it used.
constexpr int fewestClosingPoints = 5;
constexpr int closingShareDivisor = 20;
// A ball: the pipe's points and those closing in lie on one sphere, its
// radius within this share of the pipe's, their scatter about it within
// this many times theirs about the pipe, and a little more.
constexpr double ballRadiusShare = 0.25;
constexpr double ballScatters = 1.5;
constexpr double ballScatterSlack = 0.0005;

// Whether the pipe is the belt of a ball that lies on a cylinder: it spans
// less than its diameter along its axis, past its ends the surface it was
// fitted to carries on inside its radius (by more than band; past one end,
// where nothing goes on past the other), and its points and those lie on
// one sphere of about its radius. A pipe's points carry on along it, or
// end; a round cap closes it past one end, though on a sphere with it
// where the outline falls short of the cap, while past the other the pipe
// goes on. The points are the scans' about it where they are at hand, else
// those given.
bool isTheBeltOfABall(const Candidate& pipe, const std::vector<Vector3d>& cloud, const CloudOutline& outline,
    double band)
{
    const CylinderEstimate& c = pipe.cylinder;
    const double r = c.radius;
    const double a = dot(pipe.start - c.point, c.direction), b = dot(pipe.end - c.point, c.direction);
    const double from = std::min(a, b), to = std::max(a, b);
    if (!(to - from < 2.0 * r))
        return false;
    std::vector<Vector3d> about;
    if (outline.scanPoints) {
        const Vector3d p = c.point + c.direction * (from - r), q = c.point + c.direction * (to + r);
        const Vector3d corner(r, r, r);
        about = outline.scanPoints(Vector3d(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)) - corner,
            Vector3d(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)) + corner);
    }
    const std::vector<Vector3d>& seen = outline.scanPoints ? about : cloud;
    std::vector<Vector3d> onPipe, closing;
    int closingBefore = 0, goingOnBefore = 0, goingOnAfter = 0;
    double squares = 0.0;
    for (const Vector3d& p : seen) {
        const Vector3d w = p - c.point;
        const double t = dot(w, c.direction);
        const double off = length(w - c.direction * t) - r;
        const bool past = (t < from && t > from - r) || (t > to && t < to + r);
        if (t >= from && t <= to && std::fabs(off) < band) {
            onPipe.push_back(p);
            squares += off * off;
        } else if (off < -band && past) {
            closing.push_back(p);
            closingBefore += t < from ? 1 : 0;
        } else if (std::fabs(off) < band && past) {
            (t < from ? goingOnBefore : goingOnAfter) += 1;
        }
    }
    const int fewest = std::max(fewestClosingPoints, int(onPipe.size()) / closingShareDivisor);
    const int closingAfter = int(closing.size()) - closingBefore;
    // Closed past each end, or past one where the other goes on as nothing
    // (the side of a ball no scanner saw); a pipe goes on past the end its
    // cap does not close.
    const bool closedBefore = closingBefore >= fewest, closedAfter = closingAfter >= fewest;
    const bool closed = (closedBefore && closedAfter) || (closedBefore && goingOnAfter < fewest)
        || (closedAfter && goingOnBefore < fewest);
    if (!closed || onPipe.empty())
        return false;
    const double pipeScatter = std::sqrt(squares / double(onPipe.size()));
    std::vector<Vector3d> both = onPipe;
    both.insert(both.end(), closing.begin(), closing.end());
    Vector3d centre;
    double radius = 0.0, scatter = 0.0;
    return outlinedobject::sphereThrough(both, centre, radius, scatter) && std::fabs(radius - r) <= ballRadiusShare * r
        && scatter <= ballScatters * pipeScatter + ballScatterSlack;
}

// The points of the scans about a span of a cylinder's axis, reaching
// reach past it every way; those given where the scans are not at hand.
std::vector<Vector3d> pointsAbout(const CylinderEstimate& c, double from, double to, double reach,
    const std::vector<Vector3d>& cloud, const CloudOutline& outline)
{
    if (!outline.scanPoints)
        return cloud;
    const Vector3d p = c.point + c.direction * from, q = c.point + c.direction * to;
    const Vector3d corner(reach, reach, reach);
    return outline.scanPoints(Vector3d(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)) - corner,
        Vector3d(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)) + corner);
}

// Whether a pipe's points are a ring on a narrower pipe (a flange pair, a
// band): they span along its axis less than its radius, and past both its
// ends the points lie on a narrower round about the same axis, where a
// pipe's would carry on at its own size. The radius of the narrower one
// in narrower.
bool isARingOnANarrowerPipe(const Candidate& pipe, const std::vector<Vector3d>& cloud, const CloudOutline& outline,
    double band, double& narrower)
{
    const CylinderEstimate& c = pipe.cylinder;
    const double r = c.radius;
    const double a = dot(pipe.start - c.point, c.direction), b = dot(pipe.end - c.point, c.direction);
    const double from = std::min(a, b), to = std::max(a, b);
    if (!(to - from < r))
        return false;
    const std::vector<Vector3d> seen = pointsAbout(c, from - r, to + r, r, cloud, outline);
    std::vector<double> before, after;
    int goingOn = 0;
    for (const Vector3d& p : seen) {
        const Vector3d w = p - c.point;
        const double t = dot(w, c.direction);
        const bool isBefore = t < from - band && t > from - r, isAfter = t > to + band && t < to + r;
        if (!isBefore && !isAfter)
            continue;
        const double across = length(w - c.direction * t);
        if (std::fabs(across - r) < band)
            ++goingOn;
        else if (across > 0.3 * r && across < r - 3.0 * band)
            (isBefore ? before : after).push_back(across);
    }
    const std::size_t fewest = std::size_t(std::max(fewestClosingPoints, int(pipe.used.size()) / closingShareDivisor));
    if (before.size() < fewest || after.size() < fewest || int(before.size() + after.size()) < 2 * goingOn)
        return false;
    // The narrower round is one size either side.
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double first = median(before), second = median(after);
    narrower = 0.5 * (first + second);
    return std::fabs(first - second) < 0.1 * narrower;
}

} // namespace

PipeFromCloud fitPipeFromCloud(const std::vector<Vector3d>& points, const Vector3d* eye, const ModelFit& settings)
{
    CloudOutline outline;
    if (eye) {
        outline.hasEye = true;
        outline.eye = *eye;
    }
    return fitPipeFromCloud(points, outline, settings);
}

namespace {
PipeFromCloud fitPipeToPointsKept(
    const std::vector<Vector3d>& points, const CloudOutline& outline, const ModelFit& settings);
} // namespace

PipeFromCloud fitPipeFromCloud(const std::vector<Vector3d>& points, const CloudOutline& outline, const ModelFit& settings)
{
    // The points the scanner mixed at an edge are no object's, nor are
    // points far astray of the rest (a reflection, a point through a
    // window): the pipe is fitted to the others.
    std::vector<Vector3d> kept;
    std::vector<char> mixed;
    const bool someMixed = pointsLessTheMixed(points, outline, kept, mixed);
    const std::vector<Vector3d>& lessMixed = someMixed ? kept : points;
    int strays = 0;
    const std::vector<char> astray = pointsFarAstray(lessMixed, strays);
    if (!someMixed && strays == 0)
        return fitPipeToPointsKept(points, outline, settings);
    std::vector<char> aside(points.size(), 0);
    std::vector<Vector3d> near;
    near.reserve(lessMixed.size() - std::size_t(strays));
    for (std::size_t i = 0, k = 0; i < points.size(); ++i) {
        if (someMixed && mixed[i]) {
            aside[i] = 1;
            continue;
        }
        if (astray[k++])
            aside[i] = 1;
        else
            near.push_back(points[i]);
    }
    CloudOutline without = outline;
    without.mixedPoints = nullptr;
    PipeFromCloud fit = fitPipeToPointsKept(near, without, settings);
    std::vector<char> used(points.size(), 0);
    for (std::size_t i = 0, k = 0; i < points.size() && k < fit.used.size(); ++i)
        if (!aside[i])
            used[i] = fit.used[k++];
    fit.used.swap(used);
    // A pipe grown into the scans is judged by their points, and its
    // support counts them; else by the cloud's, those set aside among them.
    if (!fit.grown)
        fit.support.pointCount = int(points.size());
    return fit;
}

namespace {

PipeFromCloud fitPipeToPointsKept(
    const std::vector<Vector3d>& points, const CloudOutline& outline, const ModelFit& settings)
{
    PipeFromCloud result;
    result.used.assign(points.size(), 0);
    result.support.pointCount = int(points.size());
    if (points.empty())
        return result;
    orvSrand(searchSeed);
    // No message box while searching: the search fits many things that are
    // no pipe.
    const ModelFitMessagesHeld quiet;

    // A very large cloud is searched through an even share of its points;
    // the pipe found is then fitted to all of them near it.
    const std::size_t stride = searchStride(points.size());
    std::vector<Vector3d> thinned;
    if (stride > 1)
        thinned = evenShare(points, stride);
    const std::vector<Vector3d>& searchedPoints = stride > 1 ? thinned : points;

    Search search(searchedPoints, settings);
    std::vector<int> all(searchedPoints.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(searchedPoints, all);
    search.link = linkDistance(nearest);
    result.spacing = medianSpacing(nearest);
    search.lineGap = lineGapInSpacings * result.spacing;
    // What the outline shows at its middle, as the eye saw it: the object
    // (OutlinedObject.h).
    const OutlinedObject object(searchedPoints, outline, settings.tolerance, nearest, search.link);
    search.picture = object.picture();
    std::vector<std::vector<int>> surfaces = surfacesOfSparse(searchedPoints, all, search.link, fewestSurfacePoints);
    for (const std::vector<int>& surface : surfaces)
        result.surfaceCount += int(surface.size()) >= fewestSurfacePoints ? 1 : 0;
    // Points too sparse to link into surfaces are searched as one.
    if (result.surfaceCount == 0)
        surfaces.assign(1, all);
    search.searchAll(std::move(surfaces));

    const Candidate* chosen = search.chosen();
    // The pipe the outline shows: the fit whose surface its middle meets
    // first where the fit's points are (where the scans are at hand to give
    // its figures), else the one the points hold nearest the middle; none
    // where points before it, on no pipe, hide it.
    const Candidate* covering = outline.scanPoints ? search.atMiddle() : nullptr;
    if (covering)
        chosen = covering;
    // Its figures: from every point of the scans about it, where they are
    // at hand. Grown, the pipe may be another than its seed. A seed wider
    // than all the outline's points reach grows into nothing (but whatever
    // the scans hold about it, read at length).
    const double cloudReach = search.pointsReach();
    Grown grown;
    bool isGrown = false;
    const auto grow = [&](const Candidate* c) {
        isGrown = c && c->cylinder.radius <= cloudReach
            && growIntoScans(*c, search.points, outline, settings, search.link, cloudReach, grown);
    };
    // The pipe made is the one the eye saw at the middle of the outline, as
    // its figures come out of every point of the scans about it: the middle
    // meets its surface where its points are, and what the eye met first
    // there lies on it. Where the pipe chosen so far does not show so (a
    // small line before a larger one, a pipe behind one that stands beside
    // the middle, a narrow strip down a pipe that its points alone do not
    // hold or hold on a sliver, a fit joining two pipes that grows into the
    // one beside the middle or not at all, or into anything at all from a
    // size the cloud's points did not hold), the pipe the middle meets is
    // looked for in every point of the scans about what the eye saw there.
    // Where none shows it, the fit is refused below, naming what the middle
    // shows.
    const auto pipeOf = [&](const Candidate* c) { return isGrown ? &grown.pipe : c; };
    const auto pointsOf = [&]() -> const std::vector<Vector3d>& { return isGrown ? grown.points : search.points; };
    const double onBand = widestBand * settings.tolerance;
    const auto showsTheFront = [&](const Candidate& c) {
        return object.shows([&c](const Vector3d& p) { return distanceFromSurface(p, c.cylinder); }, onBand);
    };
    // The eye meets the pipe first where the middle's ray crosses its
    // surface, near its own points, before what the points show there (its
    // near side, which no scanner saw), else where what the points show
    // there lies on it.
    const auto metFirst = [&](const Candidate& c, const std::vector<Vector3d>& pointsOfC) {
        return object.before(search.hitDistance(c, search.picture.middle, true, pointsOfC));
    };
    const auto isTheObject = [&](const Candidate& c, const std::vector<Vector3d>& pointsOfC) {
        return metFirst(c, pointsOfC) || showsTheFront(c);
    };
    // Whether the middle of the outline meets another pipe the cloud's
    // points hold before the one chosen, near its points: where the scans
    // hold a gap at the middle on the nearer pipe (the points the scanner
    // mixed at its edge, set aside), the one behind shows through it.
    const auto anotherMetBefore = [&](const Candidate& c, const std::vector<Vector3d>& pointsOfC) {
        const double at = search.hitDistance(c, search.picture.middle, true, pointsOfC);
        if (!(at > 0.0))
            return false;
        for (const Candidate& other : search.candidates) {
            if (&other == chosen || !Search::held(other) || search.isSliver(other))
                continue;
            const double hit = search.hitDistance(other, search.picture.middle, true);
            if (hit > 0.0 && hit < at - search.link)
                return true;
        }
        return false;
    };
    Candidate atFront;
    double front = 0.0;
    bool hidden = false;
    if (object.seen()) {
        grow(chosen);
        const Candidate* pipe = pipeOf(chosen);
        if (outline.scanPoints
            && (!pipe || !isGrown || !Search::held(*chosen) || !Search::held(*pipe) || search.isSliver(*pipe)
                || !search.meetsMiddle(*pipe, pointsOf()) || !showsTheFront(*pipe)
                || anotherMetBefore(*pipe, pointsOf()))) {
            const Candidate* first = chosen;
            Grown firstGrown = grown;
            const bool firstIsGrown = isGrown;
            bool found = pipeAtMiddleInScans(search, object, settings, atFront);
            if (found) {
                grow(&atFront);
                pipe = pipeOf(&atFront);
                found = Search::held(*pipe) && search.meetsMiddle(*pipe, pointsOf()) && isTheObject(*pipe, pointsOf());
            }
            if (found) {
                chosen = covering = &atFront;
            } else {
                chosen = first;
                grown = std::move(firstGrown);
                isGrown = firstIsGrown;
            }
        }
    } else {
        // Without the middle of the outline, the pipe the points hold
        // nearest where they are seen is the one outlined unless points
        // before it, on no pipe, hide it.
        hidden = chosen && search.hidden(*chosen, front);
        if (!hidden)
            grow(chosen);
        // Points before the pipe grown hide it as well.
        if (isGrown && search.hidden(grown.pipe, front))
            hidden = true;
    }
    const bool held = isGrown ? Search::held(grown.pipe) : chosen && Search::held(*chosen);
    if (!chosen)
        chosen = search.mostPoints();
    if (!chosen)
        return result;

    Candidate whole;
    const Candidate* pipe = chosen;
    const std::vector<Vector3d>* pipePoints = &searchedPoints;
    if (isGrown) {
        pipe = &grown.pipe;
        pipePoints = &grown.points;
    } else if (stride > 1) {
        std::vector<Vector3d> near;
        for (int i : chosen->used)
            near.push_back(searchedPoints[std::size_t(i)]);
        whole.cylinder = chosen->cylinder;
        whole.domain = pointsNear(points, near, search.link);
        whole.used = polish(points, whole.domain, whole.cylinder, settings.tolerance);
        judgeCylinder(points, whole, settings.tolerance, search.lineGap);
        const bool wholeHeld = whole.support.verdict == CylinderSupport::Verdict::Supported
            || whole.support.verdict == CylinderSupport::Verdict::Doubtful;
        // Should all the points not bear it out, the fit of the share stands,
        // on the points of the share.
        if (!held || wholeHeld) {
            pipe = &whole;
            pipePoints = &points;
        } else {
            whole = *chosen;
            for (int& i : whole.used)
                i *= int(stride);
            pipe = &whole;
            pipePoints = &points;
        }
    }

    // The figures of the fit made.
    if (settings.report && settings.reportContext)
        settings.report(settings.reportContext, int(pipePoints->size()), int(pipe->used.size()),
            100.0 * double(pipe->used.size()) / double(pipePoints->size()), pipe->support.scatter);
    result.start = pipe->start;
    result.end = pipe->end;
    result.radius = pipe->cylinder.radius;
    result.support = pipe->support;
    result.surfacePoints = int(pipe->domain.size());
    result.grown = isGrown;
    if (isGrown) {
        // The cloud's points on the pipe made.
        CylinderEstimate made = pipe->cylinder;
        const double from = dot(pipe->start - made.point, made.direction);
        const double to = dot(pipe->end - made.point, made.direction);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double t = dot(points[i] - made.point, made.direction);
            result.used[i] = t >= from && t <= to
                && std::fabs(distanceFromSurface(points[i], made)) < widestBand * settings.tolerance;
        }
    } else {
        for (int i : pipe->used)
            result.used[std::size_t(i)] = 1;
    }
    // What else the outline holds, whatever becomes of the pipe.
    for (const Candidate* other : search.othersThan(chosen))
        result.others.push_back({ other->start, other->end, other->cylinder.radius });
    // The pipe is the surface the eye met first along the middle of the
    // outline, or none: a ball there is refused as one, and anything else
    // the middle shows (a flat face, the wall behind, something curved) is
    // named.
    if (object.seen()) {
        result.shown = object.named();
        result.frontAway = object.frontAway();
        // Met first, on a side no scanner saw, the pipe is the object
        // unless what the points show behind that side is a ball within
        // its depth: then it is the ball's belt.
        const double hit = search.hitDistance(*pipe, search.picture.middle, true, *pipePoints);
        const bool first = object.before(hit);
        const bool withinIt = first && object.frontAway() <= hit + 2.0 * pipe->cylinder.radius + search.link;
        if (object.kind() == OutlinedObject::Kind::Ball && (!first || withinIt)) {
            result.outcome = PipeFromCloud::Outcome::Ball;
            return result;
        }
        result.elsewhereHeld = held;
        // Where the middle's ray passes beside the points nearest it, the
        // pipe is the object only where the ray meets it (through a shadow
        // in a vessel's points); else the middle falls between objects.
        if (object.besideItsPoints() && !(search.hitDistance(*pipe, search.picture.middle, false, *pipePoints) > 0.0)) {
            result.shown = object.gapNamed();
            result.outcome = PipeFromCloud::Outcome::Elsewhere;
            return result;
        }
        if (!first && (object.kind() == OutlinedObject::Kind::Flat || !showsTheFront(*pipe))) {
            result.outcome = PipeFromCloud::Outcome::Elsewhere;
            return result;
        }
    }
    if (!held) {
        result.outcome = PipeFromCloud::Outcome::Refused;
        return result;
    }
    if (hidden) {
        result.outcome = PipeFromCloud::Outcome::Hidden;
        result.frontAway = front;
        return result;
    }
    if (isTheBeltOfABall(*pipe, *pipePoints, outline, widestBand * settings.tolerance)) {
        result.outcome = PipeFromCloud::Outcome::Ball;
        return result;
    }
    // A ring shorter than its radius on a narrower pipe is a flange pair or
    // a band, not a pipe.
    if (double narrower = 0.0;
        isARingOnANarrowerPipe(*pipe, *pipePoints, outline, widestBand * settings.tolerance, narrower)) {
        char named[160];
        std::snprintf(named, sizeof named, "a ring about %.2f m across and %.3f m long (a flange or a band) on a pipe about %.2f m across",
            2.0 * pipe->cylinder.radius, length(pipe->end - pipe->start), 2.0 * narrower);
        result.shown = named;
        result.elsewhereHeld = false;
        result.outcome = PipeFromCloud::Outcome::Elsewhere;
        return result;
    }
    // Its spread, and its figures with the bias that the scanner's range
    // noise gives a fit of a curved surface taken out.
    std::vector<Vector3d> onPipe;
    onPipe.reserve(pipe->used.size());
    for (int i : pipe->used)
        onPipe.push_back((*pipePoints)[std::size_t(i)]);
    // A pipe's axis runs straight: where the axes of its two ends turn
    // apart by more than their points can tell, the outline's middle lies
    // on a bend, which no pipe is.
    if (double turn = 0.0; object.seen() && axisBendsAlong(onPipe, pipe->cylinder, turn)) {
        char named[160];
        std::snprintf(named, sizeof named, "a bend in a pipe about %.2f m across, its axis turning by %.0f degrees",
            2.0 * pipe->cylinder.radius, turn * 180.0 / 3.14159265358979323846);
        result.shown = named;
        result.elsewhereHeld = false;
        result.outcome = PipeFromCloud::Outcome::Elsewhere;
        return result;
    }
    const CylinderSpread spread
        = cylinderSpread(onPipe, pipe->cylinder, outline.stations, outline.hasEye ? &outline.eye : nullptr);
    const CylinderEstimate& made = spread.cylinder;
    result.radius = made.radius;
    result.start = made.point + made.direction * dot(pipe->start - made.point, made.direction);
    result.end = made.point + made.direction * dot(pipe->end - made.point, made.direction);
    result.diameterSpread = 2.0 * spread.radius;
    result.axisSpread = spread.axis;
    result.diameterCorrection = 2.0 * spread.radiusCorrection;
    result.noiseBiasShare = spread.biasShare;

    // The second fit: the points the pipe was fitted to, from another
    // random start.
    CylinderEstimate again;
    std::vector<int> usedAgain;
    if (isGrown) {
        result.refitted = robustCylinder(grown.points, pipe->used, settings, again);
        if (result.refitted) {
            usedAgain = polish(grown.points, pipe->domain, again, settings.tolerance);
            result.refitted = int(usedAgain.size()) >= fewestSurfacePoints;
        }
    } else {
        result.refitted = search.fitCylinderOf(chosen->fitted, chosen->domain, again, usedAgain)
            && int(usedAgain.size()) >= fewestSurfacePoints;
    }
    // Fitted to the same points, it carries the same bias.
    result.refitRadius = result.refitted ? again.radius + spread.radiusCorrection : 0.0;
    std::vector<Vector3d> usedPoints;
    for (int i : usedAgain)
        usedPoints.push_back((*(isGrown ? &grown.points : &searchedPoints))[std::size_t(i)]);
    const double sigma = std::max(pipe->support.radiusUncertainty,
        result.refitted ? cylinderRadiusUncertainty(usedPoints, again.point, again.direction, again.radius) : 0.0);
    const bool steady = result.refitted && radiiAgree(pipe->cylinder.radius, again.radius, sigma);
    // Two fits of the same points that came out apart leave the size
    // anywhere between them.
    if (result.refitted && !steady)
        result.diameterSpread += 2.0 * std::fabs(again.radius - pipe->cylinder.radius);
    // Made without a question only where its points fix it firmly
    // (FitSpread.h); one they fix more loosely is put to the user.
    const auto firm = [&result](double diameterSpread, double axisSpread) {
        return fitspread::firm(diameterSpread, 2.0 * result.radius, axisSpread);
    };
    if (pipe->support.verdict == CylinderSupport::Verdict::Doubtful)
        result.outcome = PipeFromCloud::Outcome::Doubtful;
    else if (!pipe->support.supported() || !std::isfinite(spread.radius) || !std::isfinite(spread.axis))
        result.outcome = PipeFromCloud::Outcome::Refused;
    else if (spread.pastReckoning)
        result.outcome = PipeFromCloud::Outcome::Swamped;
    else if (!firm(2.0 * spread.formalRadius, spread.formalAxis))
        result.outcome = PipeFromCloud::Outcome::Loose;
    else if (!firm(2.0 * spread.radius, spread.axis))
        result.outcome = PipeFromCloud::Outcome::Noisy;
    else if (!steady)
        result.outcome = PipeFromCloud::Outcome::Unsteady;
    else
        result.outcome = PipeFromCloud::Outcome::Made;
    return result;
}

} // namespace

namespace {

// A pipe's axis turns along its points (a bend) where the axes of its ends
// lie further apart than this many standard deviations of their angle,
// and this angle (radians, a degree).
constexpr double bendDeviations = 4.0;
constexpr double bendFewestTurn = 0.0175;
// The radii of the two parts agree within this share of the larger.
constexpr double bendRadiiShare = 0.1;

// The cylinders fitted by least squares to the points of the first and the
// last two fifths along a pipe, from the pipe's, and the angle between
// their axes (radians) with its standard deviation from their points'
// scatter and number. False where either part has too few points to fix
// its axis.
bool axisTurnAlong(const std::vector<Vector3d>& onPipe, const CylinderEstimate& pipe, double& angle, double& sigma)
{
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vector3d& p : onPipe) {
        const double t = dot(p - pipe.point, pipe.direction);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    if (!(high > low))
        return false;
    std::vector<Vector3d> parts[2];
    for (const Vector3d& p : onPipe) {
        const double share = (dot(p - pipe.point, pipe.direction) - low) / (high - low);
        if (share < 0.4)
            parts[0].push_back(p);
        else if (share > 0.6)
            parts[1].push_back(p);
    }
    CylinderEstimate axes[2];
    double variance = 0.0;
    for (int k = 0; k < 2; ++k) {
        if (parts[k].size() < 30)
            return false;
        CylinderEstimate c = pipe;
        CylinderNormals normals;
        double inverse[25];
        if (!stepCylinderBy(parts[k], c, 6, normals) || normals.count <= 5 || !cylinderNormalsInverse(normals, inverse))
            return false;
        const double scatter = normals.sumOfSquares / double(normals.count - 5);
        variance += scatter * std::max(inverse[0], inverse[6]);
        axes[k] = c;
    }
    // A bend's section is the same all along it; parts of other sizes (a
    // reducer's) tell nothing of a turn.
    if (!(std::fabs(axes[0].radius - axes[1].radius) < bendRadiiShare * std::max(axes[0].radius, axes[1].radius)))
        return false;
    angle = std::acos(std::min(1.0, std::fabs(dot(axes[0].direction, axes[1].direction))));
    sigma = std::sqrt(variance);
    return std::isfinite(angle) && std::isfinite(sigma);
}

} // namespace

bool axisBendsAlong(const std::vector<Vector3d>& points, const CylinderEstimate& pipe, double& angle)
{
    double sigma = 0.0;
    return axisTurnAlong(points, pipe, angle, sigma) && angle > std::max(bendFewestTurn, bendDeviations * sigma);
}

bool cylinderOfPoints(const std::vector<Vector3d>& points, const ModelFit& settings, CylinderEstimate& cylinder,
    int& used, double& scatter)
{
    used = 0;
    scatter = 0.0;
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    if (!robustCylinder(points, all, settings, cylinder))
        return false;
    const std::vector<int> inliers = polish(points, all, cylinder, settings.tolerance);
    double sum = 0.0;
    for (int i : inliers) {
        const double r = distanceFromSurface(points[std::size_t(i)], cylinder);
        sum += r * r;
    }
    used = int(inliers.size());
    scatter = used > 0 ? std::sqrt(sum / used) : 0.0;
    return used > 0;
}
