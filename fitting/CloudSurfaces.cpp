#include "fitting/CloudSurfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace cloudsurfaces {

namespace {

// The nearest neighbours are looked for within one cell of this size.
constexpr double spacingCell = 0.05;
constexpr int spacingSamples = 2000;
// Points are linked across this many times the spacing of the sparser
// points (the nine-tenths quantile of the distances to the nearest point).
constexpr double linkInSpacings = 3.0;
// The points about the middle of the outline: those within this many of the
// picture's cells of it, and at least this many nearest to it.
constexpr double middleCells = 1.5;
constexpr int middlePoints = 3;
// Objects that cover the middle of an outline estimated from the points,
// or miss it by less than this share of the outline's half size, are
// equally near it.
constexpr double middleSlackShare = 0.15;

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

} // namespace

// A whole number for any coordinate, with room for the cells about it:
// those beyond +-2^62 (and infinite ones) take those ends, one that is not
// a number the lower.
std::int64_t cellIndex(double value, double size)
{
    constexpr std::int64_t most = std::int64_t(1) << 62;
    const double at = std::floor(value / size);
    if (std::isnan(at) || at <= -double(most))
        return -most;
    if (at >= double(most))
        return most;
    return static_cast<std::int64_t>(at);
}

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

namespace {

std::size_t slotOf(std::uint64_t key, std::size_t mask)
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

const Cells::Cell* Cells::find(std::uint64_t key) const
{
    if (table.empty())
        return end();
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = slotOf(key, mask);; at = (at + 1) & mask) {
        const std::uint32_t held = table[at];
        if (held == 0)
            return end();
        if (cells[held - 1].first == key)
            return &cells[held - 1];
    }
}

// The points of the list by cell: each cell's points counted, then laid
// out one after another in the order of the list.
Cells cellsOf(const std::vector<Vector3d>& points, const std::vector<int>& list, double size, bool pointIndices)
{
    Cells made;
    if (list.empty())
        return made;
    std::size_t tableSize = 16;
    while (tableSize < 2 * list.size())
        tableSize *= 2;
    made.table.assign(tableSize, 0);
    const std::size_t mask = tableSize - 1;
    std::vector<std::uint32_t> cellOf(list.size());
    std::vector<std::uint32_t> counts;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::uint64_t key = keyOf(points[std::size_t(list[k])], size);
        std::size_t at = slotOf(key, mask);
        while (made.table[at] != 0 && made.cells[made.table[at] - 1].first != key)
            at = (at + 1) & mask;
        if (made.table[at] == 0) {
            made.cells.push_back({ key, {} });
            counts.push_back(0);
            made.table[at] = std::uint32_t(made.cells.size());
        }
        cellOf[k] = made.table[at] - 1;
        ++counts[cellOf[k]];
    }
    std::vector<std::uint32_t> next(counts.size());
    std::uint32_t start = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        next[c] = start;
        start += counts[c];
    }
    made.members.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k)
        made.members[next[cellOf[k]]++] = pointIndices ? list[k] : int(k);
    const int* base = made.members.data();
    for (std::size_t c = 0; c < made.cells.size(); ++c)
        made.cells[c].second = { base + (next[c] - counts[c]), base + next[c] };
    return made;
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

std::vector<std::vector<int>> surfacesOfSparse(
    const std::vector<Vector3d>& points, const std::vector<int>& list, double link, int fewest)
{
    std::vector<std::vector<int>> surfaces = surfacesOf(points, list, link);
    std::vector<int> left;
    while (!surfaces.empty() && int(surfaces.back().size()) < fewest) {
        left.insert(left.end(), surfaces.back().begin(), surfaces.back().end());
        surfaces.pop_back();
    }
    if (int(left.size()) < fewest)
        return surfaces;
    std::sort(left.begin(), left.end());
    const double sparser = linkDistance(nearestDistances(points, left));
    if (!(sparser > link))
        return surfaces;
    for (std::vector<int>& piece : surfacesOf(points, left, sparser))
        surfaces.push_back(std::move(piece));
    std::stable_sort(surfaces.begin(), surfaces.end(),
        [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
    return surfaces;
}

// The points of the list within link of one of the near points.
std::vector<double> aboutTheirMiddle(const std::vector<Vector3d>& points, const std::vector<int>& list, Vector3d& middle)
{
    middle = Vector3d();
    std::vector<double> xyz;
    if (list.empty())
        return xyz;
    for (int i : list)
        middle += points[std::size_t(i)];
    middle = middle / static_cast<double>(list.size());
    xyz.reserve(list.size() * 3);
    for (int i : list) {
        const Vector3d p = points[std::size_t(i)] - middle;
        xyz.push_back(p.x);
        xyz.push_back(p.y);
        xyz.push_back(p.z);
    }
    return xyz;
}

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

bool EyePicture::see(const std::vector<Vector3d>& points, const Vector3d& eyePoint, const Vector3d* outlineMiddle,
    const std::vector<std::pair<int, double>>& nearest, double link)
{
    seen = false;
    frontCell.clear();
    frontAtMiddle.clear();
    Vector3d sum;
    for (const Vector3d& p : points)
        sum += unit(p - eyePoint);
    const Vector3d forward = outlineMiddle ? unit(*outlineMiddle) : unit(sum);
    if (!(length(forward) > 0.0))
        return false;
    const Vector3d right = perpendicular(forward);
    const Vector3d up = cross(forward, right);
    std::vector<double> angles;
    for (const auto& [point, distance] : nearest)
        if (const double away = length(points[std::size_t(point)] - eyePoint); away > 0.0)
            angles.push_back(distance / away);
    cell = 2.0 * quantile(angles, 0.5);
    if (!(cell > 0.0))
        return false;
    // Each point as seen: its place in the picture (x, y) and its distance.
    std::vector<std::uint64_t> keys(points.size(), noCell);
    std::vector<double> xs(points.size(), 0.0), ys(points.size(), 0.0), away(points.size(), 0.0);
    std::unordered_map<std::uint64_t, double> nearestAway;
    double left = 0.0, rightmost = 0.0, low = 0.0, high = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d w = points[i] - eyePoint;
        const double depth = dot(w, forward);
        if (!(depth > 0.0))
            continue;
        const double x = dot(w, right) / depth, y = dot(w, up) / depth;
        left = any ? std::min(left, x) : x;
        rightmost = any ? std::max(rightmost, x) : x;
        low = any ? std::min(low, y) : y;
        high = any ? std::max(high, y) : y;
        any = true;
        keys[i] = cellKey(cellIndex(x, cell), cellIndex(y, cell), 0);
        xs[i] = x;
        ys[i] = y;
        away[i] = length(w);
        const auto [at, added] = nearestAway.emplace(keys[i], away[i]);
        if (!added)
            at->second = std::min(at->second, away[i]);
    }
    if (!any)
        return false;
    frontCell.assign(points.size(), noCell);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keys[i] != noCell && away[i] <= nearestAway[keys[i]] + link)
            frontCell[i] = keys[i];
    eye = eyePoint;
    // The middle of the outline: given, or the middle of what the points
    // span as seen, which they fill.
    double midX = 0.0, midY = 0.0;
    if (outlineMiddle) {
        middle = forward;
        middleSlack = 0.0;
    } else {
        midX = 0.5 * (left + rightmost);
        midY = 0.5 * (low + high);
        middle = unit(forward + right * midX + up * midY);
        middleSlack = middleSlackShare * 0.5 * std::min(rightmost - left, high - low);
    }
    // The points about the middle: those within a cell and a half of it as
    // seen, at least the few nearest it.
    std::vector<std::pair<double, int>> byMiddle;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keys[i] != noCell) {
            const double dx = xs[i] - midX, dy = ys[i] - midY;
            byMiddle.emplace_back(dx * dx + dy * dy, int(i));
        }
    std::sort(byMiddle.begin(), byMiddle.end());
    const double nearMiddle = middleCells * cell;
    std::size_t taken = 0;
    while (taken < byMiddle.size()
        && (taken < std::size_t(middlePoints) || byMiddle[taken].first <= nearMiddle * nearMiddle))
        ++taken;
    // The front ones: no further than the nearest of them by more than a
    // link.
    frontAway = 0.0;
    for (std::size_t k = 0; k < taken; ++k) {
        const double d = away[std::size_t(byMiddle[k].second)];
        frontAway = k == 0 ? d : std::min(frontAway, d);
    }
    for (std::size_t k = 0; k < taken; ++k)
        if (away[std::size_t(byMiddle[k].second)] <= frontAway + link)
            frontAtMiddle.push_back(byMiddle[k].second);
    std::sort(frontAtMiddle.begin(), frontAtMiddle.end());
    seen = true;
    return true;
}

std::pair<int, double> EyePicture::placeOf(const std::vector<Vector3d>& points, const std::vector<int>& list) const
{
    double off = M_PI, front = 0.0;
    bool reaches = false;
    for (int i : list) {
        const Vector3d w = points[std::size_t(i)] - eye;
        const double away = length(w);
        if (!(away > 0.0))
            continue;
        const double angle = std::acos(std::clamp(dot(w, middle) / away, -1.0, 1.0));
        off = std::min(off, angle);
        if (angle <= middleCells * cell) {
            front = reaches ? std::min(front, away) : away;
            reaches = true;
        }
    }
    return reaches ? std::pair(0, front) : std::pair(1, off);
}

int EyePicture::frontCellsOf(const std::vector<int>& list) const
{
    if (frontCell.empty())
        return int(list.size());
    std::vector<std::uint64_t> cells;
    for (int i : list)
        if (frontCell[std::size_t(i)] != noCell)
            cells.push_back(frontCell[std::size_t(i)]);
    std::sort(cells.begin(), cells.end());
    return int(std::unique(cells.begin(), cells.end()) - cells.begin());
}

} // namespace cloudsurfaces
