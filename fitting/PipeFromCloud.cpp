#include "fitting/PipeFromCloud.h"

#include "fitting/CylinderCore.h"
#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "math/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <utility>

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
// standard deviation) is firm; one they fix more loosely is put to the
// user, and chosen only where no firm one is held.
constexpr double firmRadiusShare = 0.025;
// Pipes that cover the middle of the outline as seen, or miss it by less
// than this share of the outline's half size, are equally near it: the one
// nearer the eye is the one outlined.
constexpr double middleSlackShare = 0.15;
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

// Points are linked into one surface across gaps of this many times the
// spacing of the sparser points (the nine-tenths quantile of the distances
// to the nearest point), within these bounds: a missing point or two does
// not break a surface, while a pipe stands clear of a wall half a metre
// behind it and of the next pipe a quarter of a metre away.
constexpr double linkInSpacings = 3.0;
constexpr double shortestLink = 0.02;
constexpr double longestLink = 0.15;
// The nearest neighbours are looked for within one cell of this size.
constexpr double spacingCell = 0.05;
constexpr int spacingSamples = 2000;

// The search fits accept a cylinder that a tenth of a surface's points lie
// on when none has the share the settings ask: the support checks, not the
// share, judge it; a pipe's points may be few beside the floor it stands
// on.
constexpr double searchSupport = 0.1;

// The least-squares polish: passes of classification and Gauss-Newton
// steps, until the inliers stay the same.
constexpr int polishPasses = 8;
constexpr int newtonSteps = 12;
constexpr double widenedBand = 3.0; // in scatters
constexpr double widestBand = 2.0; // in tolerances

// ---- points in cells ----

using Cells = std::unordered_map<std::uint64_t, std::vector<int>>;

std::int64_t cellIndex(double value, double size) { return static_cast<std::int64_t>(std::floor(value / size)); }

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::uint64_t mask = (1u << 21) - 1;
    return (static_cast<std::uint64_t>(x) & mask) << 42 | (static_cast<std::uint64_t>(y) & mask) << 21
        | (static_cast<std::uint64_t>(z) & mask);
}

std::uint64_t keyOf(const Vector3d& p, double size)
{
    return cellKey(cellIndex(p.x, size), cellIndex(p.y, size), cellIndex(p.z, size));
}

// The points of the list (as positions in it) by cell.
Cells cellsOf(const std::vector<Vector3d>& points, const std::vector<int>& list, double size)
{
    Cells cells;
    cells.reserve(list.size() / 4 + 1);
    for (std::size_t k = 0; k < list.size(); ++k)
        cells[keyOf(points[std::size_t(list[k])], size)].push_back(int(k));
    return cells;
}

// The distance from each of up to spacingSamples of the listed points
// (evenly taken) to its nearest neighbour, at most spacingCell; with the
// point each is of.
std::vector<std::pair<int, double>> nearestDistances(const std::vector<Vector3d>& points, const std::vector<int>& list)
{
    std::vector<std::pair<int, double>> nearest;
    if (list.size() < 2)
        return nearest;
    const Cells cells = cellsOf(points, list, spacingCell);
    const std::size_t step = std::max<std::size_t>(1, list.size() / spacingSamples);
    for (std::size_t k = 0; k < list.size(); k += step) {
        const Vector3d& p = points[std::size_t(list[k])];
        const std::int64_t cx = cellIndex(p.x, spacingCell), cy = cellIndex(p.y, spacingCell),
                           cz = cellIndex(p.z, spacingCell);
        double best = spacingCell * spacingCell;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = cells.find(cellKey(cx + dx, cy + dy, cz + dz));
                    if (found == cells.end())
                        continue;
                    for (int other : found->second) {
                        const Vector3d d = points[std::size_t(list[std::size_t(other)])] - p;
                        const double squared = dot(d, d);
                        if (squared > 0.0 && squared < best)
                            best = squared;
                    }
                }
        nearest.emplace_back(list[k], std::sqrt(best));
    }
    return nearest;
}

// The value below which the share of values lies (they are reordered).
double quantile(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0.0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(double(values.size()) * share));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

// The distance at which the points' nearest neighbours lie, typically.
double medianSpacing(const std::vector<std::pair<int, double>>& nearest)
{
    std::vector<double> distances;
    for (const auto& [point, distance] : nearest)
        distances.push_back(distance);
    return quantile(distances, 0.5);
}

// The link distance of points whose nearest neighbours lie as given: a few
// times the spacing of the sparser points.
double linkDistance(const std::vector<std::pair<int, double>>& nearest)
{
    if (nearest.empty())
        return longestLink;
    std::vector<double> distances;
    for (const auto& [point, distance] : nearest)
        distances.push_back(distance);
    return std::clamp(linkInSpacings * quantile(distances, 0.9), shortestLink, longestLink);
}

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

void join(std::vector<int>& parent, int a, int b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[std::size_t(std::max(a, b))] = std::min(a, b);
}

// The listed points split into surfaces: points closer than link are on
// one. Largest first (the earlier first point first among equals), each a
// list of point indices in the order of the list given.
std::vector<std::vector<int>> surfacesOf(const std::vector<Vector3d>& points, const std::vector<int>& list, double link)
{
    // Cells of half the link: the points of one cell are closer than the
    // link, and linked points lie at most two cells apart.
    const double size = 0.5 * link;
    const Cells cells = cellsOf(points, list, size);
    std::vector<int> parent(list.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& [key, members] : cells)
        for (int k : members)
            join(parent, members.front(), k);
    const double linkSquared = link * link;
    for (const auto& [key, members] : cells) {
        const Vector3d& first = points[std::size_t(list[std::size_t(members.front())])];
        const std::int64_t cx = cellIndex(first.x, size), cy = cellIndex(first.y, size), cz = cellIndex(first.z, size);
        for (std::int64_t dx = 0; dx <= 2; ++dx)
            for (std::int64_t dy = -2; dy <= 2; ++dy)
                for (std::int64_t dz = -2; dz <= 2; ++dz) {
                    // Each pair of cells once.
                    if (dx == 0 && (dy < 0 || (dy == 0 && dz <= 0)))
                        continue;
                    const auto found = cells.find(cellKey(cx + dx, cy + dy, cz + dz));
                    if (found == cells.end()
                        || findRoot(parent, members.front()) == findRoot(parent, found->second.front()))
                        continue;
                    bool linked = false;
                    for (int a : members) {
                        const Vector3d& p = points[std::size_t(list[std::size_t(a)])];
                        for (int b : found->second) {
                            const Vector3d d = points[std::size_t(list[std::size_t(b)])] - p;
                            if (dot(d, d) < linkSquared) {
                                linked = true;
                                break;
                            }
                        }
                        if (linked)
                            break;
                    }
                    if (linked)
                        join(parent, members.front(), found->second.front());
                }
    }
    std::unordered_map<int, std::size_t> byRoot;
    std::vector<std::vector<int>> surfaces;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int root = findRoot(parent, int(k));
        const auto [at, added] = byRoot.emplace(root, surfaces.size());
        if (added)
            surfaces.emplace_back();
        surfaces[at->second].push_back(list[k]);
    }
    std::stable_sort(surfaces.begin(), surfaces.end(),
        [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
    return surfaces;
}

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

// The robust fit of the engine to the listed points.
bool robustCylinder(
    const std::vector<Vector3d>& points, const std::vector<int>& list, const ModelFit& settings, CylinderEstimate& out)
{
    if (int(list.size()) < fewestSurfacePoints)
        return false;
    // The engine keeps its points as floats: about their middle.
    Vector3d middle;
    for (int i : list)
        middle += points[std::size_t(i)];
    middle = middle / static_cast<double>(list.size());
    std::vector<double> xyz;
    xyz.reserve(list.size() * 3);
    for (int i : list) {
        const Vector3d p = points[std::size_t(i)] - middle;
        xyz.push_back(p.x);
        xyz.push_back(p.y);
        xyz.push_back(p.z);
    }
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

// Least squares over the inliers among the listed points, and the inliers
// again, until they stay the same: the engine stops its refinement while
// the radius and the axis can still slide together along their valley,
// which on a wide pipe seen from one side leaves millimetres between two
// fits of the same points.
std::vector<int> polish(
    const std::vector<Vector3d>& points, const std::vector<int>& list, CylinderEstimate& c, double tolerance)
{
    double band = tolerance;
    std::vector<int> inliers = inliersOf(points, list, c, band);
    for (int pass = 0; pass<polishPasses&& int(inliers.size())> 5; ++pass) {
        std::vector<Vector3d> used;
        used.reserve(inliers.size());
        for (int i : inliers)
            used.push_back(points[std::size_t(i)]);
        for (int step = 0; step < newtonSteps; ++step) {
            const CylinderNormals normals = cylinderNormals(used, c);
            double delta[5];
            if (!solveCylinderNormals(normals, delta))
                break;
            // Halve a step that does not lower the sum of squares.
            bool lowered = false;
            for (int halving = 0; halving < 6 && !lowered; ++halving) {
                const CylinderEstimate moved = stepCylinder(normals.at, delta);
                if (usable(moved) && sumOfSquares(used, moved) < normals.sumOfSquares) {
                    c = moved;
                    lowered = true;
                }
                for (double& d : delta)
                    d *= 0.5;
            }
            if (!lowered || std::fabs(delta[2]) < 1e-9)
                break;
        }
        // Points that scatter nearly as widely as the tolerance lose their
        // outer ones to it, on the side the fit leans to: the band widens
        // to three times their scatter, up to twice the tolerance.
        band = std::clamp(
            widenedBand * std::sqrt(sumOfSquares(used, c) / double(used.size())), tolerance, widestBand * tolerance);
        std::vector<int> again = inliersOf(points, list, c, band);
        if (again == inliers)
            break;
        inliers.swap(again);
    }
    return inliers;
}

// A scanner's noise lies along its beams, and a fit across the surface
// takes part of it for curvature: points that scatter by a sizable part of
// the radius come out on a smaller pipe than they were scanned from, by
// several percent on a thin pipe seen over a narrow arc (about ten times
// the square of the scatter over the radius within 75 degrees of arc).
// Such a size is put to the user: over less than 100 degrees from a
// scatter of a fiftieth of the radius, over any arc from a twelfth.
constexpr double narrowArc = 100.0;
constexpr double narrowArcScatter = 0.02; // in radii
constexpr double anyArcScatter = 0.08; // in radii

bool scatterSwampsCurve(const CylinderSupport& support, double radius)
{
    return support.scatter > anyArcScatter * radius
        || (support.scatter > narrowArcScatter * radius && support.spannedArc < narrowArc);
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

constexpr std::uint64_t noCell = ~std::uint64_t(0);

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

// The points of the list within link of one of the near points.
std::vector<int> pointsNear(const std::vector<Vector3d>& points, const std::vector<Vector3d>& near, double link)
{
    std::unordered_map<std::uint64_t, char> marked;
    for (const Vector3d& q : near)
        marked.emplace(keyOf(q, link), 1);
    std::vector<int> found;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d& p = points[i];
        const std::int64_t cx = cellIndex(p.x, link), cy = cellIndex(p.y, link), cz = cellIndex(p.z, link);
        bool close = false;
        for (std::int64_t dx = -1; dx <= 1 && !close; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !close; ++dy)
                for (std::int64_t dz = -1; dz <= 1 && !close; ++dz)
                    close = marked.count(cellKey(cx + dx, cy + dy, cz + dz)) > 0;
        if (close)
            found.push_back(int(i));
    }
    return found;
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
            std::size_t largest = 0;
            for (std::size_t k = 1; k < queue.size(); ++k)
                if (queue[k].size() > queue[largest].size())
                    largest = k;
            std::vector<int> surface = std::move(queue[largest]);
            queue.erase(queue.begin() + std::ptrdiff_t(largest));
            searchSurface(surface);
        }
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
        if (frontCell.empty()) {
            c.frontCells = int(c.used.size());
            return;
        }
        std::vector<std::uint64_t> cells;
        for (int i : c.used)
            if (frontCell[std::size_t(i)] != noCell)
                cells.push_back(frontCell[std::size_t(i)]);
        std::sort(cells.begin(), cells.end());
        c.frontCells = int(std::unique(cells.begin(), cells.end()) - cells.begin());
    }

    // The picture the eye sees of the points: cells about twice the points'
    // spacing as seen from it, and in each the points no further from the
    // eye than the nearest one there by more than a link. Behind the pipe
    // outlined lie the wall and what other scans see past it; around it
    // may lie other pipes; the one outlined is the front surface over most
    // of the outline.
    void seeFromEye(const Vector3d& eyePoint, const std::vector<std::pair<int, double>>& nearest)
    {
        Vector3d sum;
        for (const Vector3d& p : points)
            sum += unit(p - eyePoint);
        const Vector3d forward = unit(sum);
        if (!(length(forward) > 0.0))
            return;
        const Vector3d right = perpendicular(forward);
        const Vector3d up = cross(forward, right);
        std::vector<double> angles;
        for (const auto& [point, distance] : nearest)
            if (const double away = length(points[std::size_t(point)] - eyePoint); away > 0.0)
                angles.push_back(distance / away);
        const double cell = 2.0 * quantile(angles, 0.5);
        if (!(cell > 0.0))
            return;
        std::vector<std::uint64_t> keys(points.size(), noCell);
        std::vector<double> away(points.size(), 0.0);
        std::unordered_map<std::uint64_t, double> nearestAway;
        double left = 0.0, rightmost = 0.0, low = 0.0, high = 0.0;
        bool seen = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3d w = points[i] - eyePoint;
            const double depth = dot(w, forward);
            if (!(depth > 0.0))
                continue;
            const double x = dot(w, right) / depth, y = dot(w, up) / depth;
            left = seen ? std::min(left, x) : x;
            rightmost = seen ? std::max(rightmost, x) : x;
            low = seen ? std::min(low, y) : y;
            high = seen ? std::max(high, y) : y;
            seen = true;
            keys[i] = cellKey(cellIndex(x, cell), cellIndex(y, cell), 0);
            away[i] = length(w);
            const auto [at, added] = nearestAway.emplace(keys[i], away[i]);
            if (!added)
                at->second = std::min(at->second, away[i]);
        }
        frontCell.assign(points.size(), noCell);
        for (std::size_t i = 0; i < points.size(); ++i)
            if (keys[i] != noCell && away[i] <= nearestAway[keys[i]] + link)
                frontCell[i] = keys[i];
        // The points fill the outline: the middle of what they span as seen
        // is the middle of the outline.
        if (seen) {
            eye = eyePoint;
            middle = unit(forward + right * (0.5 * (left + rightmost)) + up * (0.5 * (low + high)));
            middleSlack = middleSlackShare * 0.5 * std::min(rightmost - left, high - low);
            hasEye = true;
        }
    }

    // The pipe outlined: of the fits with the verdict, the one nearest the
    // middle of the outline as the eye sees it (the angle from the middle
    // to its sides); of those it covers, the one whose surface the middle
    // meets first, so that a pipe in front of another is the one outlined.
    // Without an eye, the one that is the front surface over most of the
    // points (more points among equals). Null when none has the verdict.
    const Candidate* chosen(CylinderSupport::Verdict verdict, bool firm) const
    {
        const Candidate* best = nullptr;
        double bestOff = 0.0, bestAway = 0.0;
        for (const Candidate& c : candidates) {
            if (c.support.verdict != verdict || int(c.used.size()) < fewestSurfacePoints || isFirm(c) != firm)
                continue;
            double off = 0.0, away = 0.0;
            if (hasEye)
                seenFromMiddle(c, off, away);
            bool better = !best;
            if (best && hasEye) {
                const bool even = std::fabs(off - bestOff) <= middleSlack;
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

    // The angle between the middle of the outline and the nearest side of
    // the candidate's pipe as seen (0 where the pipe covers the middle),
    // and how far the middle runs from the eye to the pipe's surface (to
    // its axis where it passes beside it).
    void seenFromMiddle(const Candidate& c, double& off, double& away) const
    {
        off = M_PI;
        away = 0.0;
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
            if (&c == pipe || !c.support.supported() || int(c.used.size()) < fewestSurfacePoints || !isFirm(c)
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

    static bool isFirm(const Candidate& c)
    {
        return c.support.radiusUncertainty <= firmRadiusShare * c.cylinder.radius;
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

    const Candidate* mostPoints() const
    {
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates)
            if (!best || c.used.size() > best->used.size())
                best = &c;
        return best;
    }

    const std::vector<Vector3d>& points;

private:
    const ModelFit& settings;
    double tolerance;
    // Per point: its cell of the eye's picture where it is the front
    // surface, else noCell; empty without an eye.
    std::vector<std::uint64_t> frontCell;
    // Surfaces still to be searched.
    std::vector<std::vector<int>> queue;
    // The eye and the middle of the outline as it sees it (a unit vector).
    bool hasEye = false;
    Vector3d eye;
    Vector3d middle;
    double middleSlack = 0.0;
};

} // namespace

PipeFromCloud fitPipeFromCloud(const std::vector<Vector3d>& points, const Vector3d* eye, const ModelFit& settings)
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
    const std::size_t stride = (points.size() + mostSearchedPoints - 1) / mostSearchedPoints;
    std::vector<Vector3d> thinned;
    if (stride > 1)
        for (std::size_t i = 0; i < points.size(); i += stride)
            thinned.push_back(points[i]);
    const std::vector<Vector3d>& searchedPoints = stride > 1 ? thinned : points;

    Search search(searchedPoints, settings);
    std::vector<int> all(searchedPoints.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<int, double>> nearest = nearestDistances(searchedPoints, all);
    search.link = linkDistance(nearest);
    result.spacing = medianSpacing(nearest);
    search.lineGap = lineGapInSpacings * result.spacing;
    if (eye)
        search.seeFromEye(*eye, nearest);
    std::vector<std::vector<int>> surfaces = surfacesOf(searchedPoints, all, search.link);
    for (const std::vector<int>& surface : surfaces)
        result.surfaceCount += int(surface.size()) >= fewestSurfacePoints ? 1 : 0;
    // Points too sparse to link into surfaces are searched as one.
    if (result.surfaceCount == 0)
        surfaces.assign(1, all);
    search.searchAll(std::move(surfaces));

    const Candidate* chosen = nullptr;
    for (const CylinderSupport::Verdict verdict :
        { CylinderSupport::Verdict::Supported, CylinderSupport::Verdict::Doubtful })
        for (const bool firm : { true, false })
            if (!chosen)
                chosen = search.chosen(verdict, firm);
    const bool held = chosen != nullptr;
    if (!chosen)
        chosen = search.mostPoints();
    if (!chosen)
        return result;
    Candidate whole;
    const Candidate* pipe = chosen;
    if (stride > 1) {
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
        } else {
            whole = *chosen;
            for (int& i : whole.used)
                i *= int(stride);
            pipe = &whole;
        }
    }

    // The figures of the fit made, over the whole cloud.
    if (settings.report && settings.reportContext)
        settings.report(settings.reportContext, int(points.size()), int(pipe->used.size()),
            100.0 * double(pipe->used.size()) / double(points.size()), pipe->support.scatter);
    result.start = pipe->start;
    result.end = pipe->end;
    result.radius = pipe->cylinder.radius;
    result.support = pipe->support;
    result.surfacePoints = int(pipe->domain.size());
    for (int i : pipe->used)
        result.used[std::size_t(i)] = 1;
    if (held)
        for (const Candidate* other : search.othersThan(chosen))
            result.others.push_back({ other->start, other->end, other->cylinder.radius });
    if (!held) {
        result.outcome = PipeFromCloud::Outcome::Refused;
        return result;
    }
    // The second fit: the points searched, from another random start.
    CylinderEstimate again;
    std::vector<int> usedAgain;
    result.refitted = search.fitCylinderOf(chosen->fitted, chosen->domain, again, usedAgain)
        && int(usedAgain.size()) >= fewestSurfacePoints;
    result.refitRadius = result.refitted ? again.radius : 0.0;
    std::vector<Vector3d> usedPoints;
    for (int i : usedAgain)
        usedPoints.push_back(searchedPoints[std::size_t(i)]);
    const double sigma = std::max(chosen->support.radiusUncertainty,
        result.refitted ? cylinderRadiusUncertainty(usedPoints, again.point, again.direction, again.radius) : 0.0);
    const bool steady = result.refitted && radiiAgree(chosen->cylinder.radius, again.radius, sigma);
    if (pipe->support.verdict == CylinderSupport::Verdict::Doubtful)
        result.outcome = PipeFromCloud::Outcome::Doubtful;
    else if (scatterSwampsCurve(pipe->support, result.radius))
        result.outcome = PipeFromCloud::Outcome::Noisy;
    else if (!(pipe->support.radiusUncertainty <= firmRadiusShare * result.radius))
        result.outcome = PipeFromCloud::Outcome::Loose;
    else if (!steady)
        result.outcome = PipeFromCloud::Outcome::Unsteady;
    else
        result.outcome = PipeFromCloud::Outcome::Made;
    return result;
}
