#include "fitting/ScanPointReader.h"

#include "fitting/ScanAreaPixels.h"

#include "math/DeviationTest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Pixels are read in square blocks of this many a side.
constexpr int blockSide = 8;

// How far q lies outside the box from low to high (0 inside).
double outside(const Vector3d& q, const Vector3d& low, const Vector3d& high)
{
    const double dx = std::max({ low.x - q.x, q.x - high.x, 0.0 });
    const double dy = std::max({ low.y - q.y, q.y - high.y, 0.0 });
    const double dz = std::max({ low.z - q.z, q.z - high.z, 0.0 });
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether q lies in the box: between its faces, or no distance outside
// them as outside() reckons it.
bool within(const Vector3d& q, const Vector3d& low, const Vector3d& high)
{
    if (q.x >= low.x && q.x <= high.x && q.y >= low.y && q.y <= high.y && q.z >= low.z && q.z <= high.z)
        return true;
    return outside(q, low, high) == 0.0;
}

bool pointOf(const ScanArea& area, int column, int row, Vector3d& p)
{
    return column >= 0 && row >= 0 && column < area.width && row < area.height && area.pointAt(column, row, p);
}

Vector3d placed(const ScanArea& area, const Vector3d& p) { return area.at + area.x * p.x + area.y * p.y + area.z * p.z; }

} // namespace

ScanPointReader::ScanPointReader(std::vector<ScanArea> given)
    : areas(std::move(given))
{
}

void ScanPointReader::summarise(const ScanArea& area, const scanareapixels::BlockPixels& pixels, Block& b) const
{
    b.summarised = true;
    b.hasMiddle = pixels.hasMiddle;
    if (b.hasMiddle)
        b.middle = placed(area, pixels.middle);
    b.whole = true;
    for (int k = 0; k < 4; ++k) {
        if (b.hasMiddle && pixels.hasCorner[k])
            b.reach = std::max(b.reach, length(placed(area, pixels.corners[k]) - b.middle));
        else
            b.whole = false;
    }
}

namespace {

// The usual step along a scan line about a point (ranges[reach] its own):
// the median of its steps, but the point's own two.
double usualStepAlong(const float* ranges, int reach)
{
    std::array<double, 2 * mixedPixelReach> steps {};
    int count = 0;
    for (int k = -reach; k < reach; ++k) {
        const double from = ranges[reach + k], to = ranges[reach + k + 1];
        if (k != -1 && k != 0 && from > 0.0 && to > 0.0 && count < int(steps.size()))
            steps[std::size_t(count++)] = std::fabs(to - from);
    }
    if (count == 0)
        return 0.0;
    std::nth_element(steps.begin(), steps.begin() + count / 2, steps.begin() + count);
    return steps[std::size_t(count / 2)];
}

} // namespace

bool besideAJump(const float* ranges, int reach, const float* across)
{
    const double r = ranges[reach];
    if (!(r > 0.0))
        return false;
    const double usualStep = usualStepAlong(ranges, reach);
    const double jump = std::max(mixedPixelLeastJump, mixedPixelRise * 4.0 * usualStep);
    for (int k : { -2, -1, 1, 2 })
        if (ranges[reach + k] > 0.0f && std::fabs(ranges[reach + k] - r) > jump)
            return true;
    // Or within a jump: a spot wider than the beams' spacing mixes the
    // surfaces on a few pixels in a row, each a step of the jump, none of
    // them a jump from its neighbours; the point's range lies between a
    // nearer and a farther pixel on either side of it, well inside the jump
    // (a surface's last points before a jump far behind it lie at its near
    // end).
    // The jump over i + j steps, sized as the one over two above (what the
    // usual step makes over twice as many), and beyond the least jump by
    // what the usual step makes over them: a floor or a wall seen at a
    // grazing angle steps unevenly by its noise and the spot's, and a few
    // of its longer steps in a row add up to the jump of two.
    const auto jumpOver = [&](int steps) {
        return std::max(mixedPixelLeastJump + steps * usualStep, mixedPixelRise * 2.0 * steps * usualStep);
    };
    const int most = std::min(reach - 1, mixedPixelAcross);
    double acrossStep = -1.0;
    for (int i = 1; i <= most; ++i)
        for (int j = 1; j <= most; ++j) {
            const double before = ranges[reach - i], after = ranges[reach + j];
            const double rise = std::fabs(after - before);
            if (!(before > 0.0 && after > 0.0 && rise > jumpOver(i + j)))
                continue;
            const auto share = [&](double range) { return (range - before) / (after - before); };
            if (!(share(r) > mixedPixelWithin && share(r) < 1.0 - mixedPixelWithin))
                continue;
            // Each end of the jump stands on a surface: the pixel beyond it
            // lies on its side of the jump, as a surface's next point does.
            // Where either lies back towards the point, the steps go up and
            // down on one surface (a chequer plate's ridges and their
            // shadows seen at a grazing angle), not across a ramp between
            // two.
            const double beyondBefore = ranges[reach - i - 1], beyondAfter = ranges[reach + j + 1];
            if (!(beyondBefore > 0.0 && beyondAfter > 0.0 && share(beyondBefore) < mixedPixelSide
                    && share(beyondAfter) > 1.0 - mixedPixelSide))
                continue;
            // And the jump is more than the surface makes along the line
            // across this one: a spot on a surface seen obliquely that way
            // spans ranges as far apart as that line's steps, and the
            // surface's relief mixes within them, up and down from pixel to
            // pixel along this line.
            if (across && acrossStep < 0.0)
                acrossStep = usualStepAlong(across, reach);
            if (across && !(rise > mixedPixelAcrossRise * acrossStep))
                continue;
            return true;
        }
    return false;
}

void ScanPointReader::read(const ScanArea& area, int c0, int r0, int c1, int r1, Block& b)
{
    b.read = true;
    // The block with a pixel of its neighbours all round, in the scanner's
    // frame: (0, 0, 0) where a pixel has no point.
    const int w = c1 - c0 + 2, h = r1 - r0 + 2;
    std::vector<Vector3f> grid(std::size_t(w) * std::size_t(h), Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<char> has(grid.size(), 0);
    const auto at
        = [h, c0, r0](int c, int r) { return std::size_t(c - c0 + 1) * std::size_t(h) + std::size_t(r - r0 + 1); };
    std::vector<int> rows(std::size_t(h), 0);
    for (int r = r0 - 1; r <= r1; ++r)
        rows[std::size_t(r - r0 + 1)] = r;
    std::vector<Vector3d> column(rows.size());
    for (int c = c0 - 1; c <= c1; ++c) {
        scanareapixels::columnPoints(area, c, rows.data(), h, column.data(), &has[at(c, r0 - 1)]);
        for (int r = r0 - 1; r <= r1; ++r) {
            const std::size_t k = at(c, r);
            if (!has[k])
                continue;
            const Vector3d& p = column[std::size_t(r - r0 + 1)];
            grid[k] = Vector3f(float(p.x), float(p.y), float(p.z));
        }
    }
    // The range of a pixel: from the block where it lies in it, else read
    // (the scan line of a point near the block's edge reaches beyond it).
    const auto rangeAt = [&](int c, int r) {
        if (c >= c0 - 1 && c <= c1 && r >= r0 - 1 && r <= r1) {
            const std::size_t k = at(c, r);
            const Vector3f& f = grid[k];
            return has[k] ? float(std::sqrt(double(f.x) * f.x + double(f.y) * f.y + double(f.z) * f.z)) : 0.0f;
        }
        Vector3d p;
        return pointOf(area, c, r, p) ? float(length(p)) : 0.0f;
    };
    constexpr int m = mixedPixelReach;
    std::array<float, 2 * m + 1> alongRow {}, alongColumn {};
    DeviationTest turning;
    turning.tolerance = float(std::fabs(std::cos(mixedPixelGrazingDegrees * M_PI / 180.0)));
    for (int c = c0; c < c1; ++c)
        for (int r = r0; r < r1; ++r) {
            const std::size_t k = at(c, r);
            if (!has[k])
                continue;
            const Vector3f& f = grid[k];
            const Vector3d p = placed(area, Vector3d(f.x, f.y, f.z));
            // Its steps run along its beam (the direction test of the
            // mixed-pixel filters), and it stands beside a jump along its
            // row or its column.
            const auto neighbour = [&](int dc, int dr) { return grid[at(c + dc, r + dr)]; };
            bool mixed = turning.pointIsMixed(f, neighbour, mixedPixelFailures);
            if (mixed) {
                for (int j = -m; j <= m; ++j) {
                    alongRow[std::size_t(j + m)] = rangeAt(c + j, r);
                    alongColumn[std::size_t(j + m)] = rangeAt(c, r + j);
                }
                mixed = besideAJump(alongRow.data(), m, alongColumn.data())
                    || besideAJump(alongColumn.data(), m, alongRow.data());
            }
            if (mixed) {
                ++mixedCount;
                b.mixed.push_back(p);
            } else {
                b.points.push_back(p);
            }
        }
}

template <class Take> void ScanPointReader::visit(const Vector3d& low, const Vector3d& high, Take&& take)
{
    if (blocks.size() < areas.size())
        blocks.resize(areas.size());
    std::vector<scanareapixels::BlockPixels> strip;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const ScanArea& area = areas[a];
        // Every block summarised at once, a column of blocks at a time.
        std::vector<Block>& kept = blocks[a];
        const std::size_t across = std::size_t(std::max(0, area.column1 - area.column0 + blockSide - 1) / blockSide);
        const std::size_t down = std::size_t(std::max(0, area.row1 - area.row0 + blockSide - 1) / blockSide);
        if (kept.empty() && across * down > 0) {
            kept.resize(across * down);
            for (std::size_t i = 0; i < across; ++i) {
                const int c0 = area.column0 + int(i) * blockSide;
                scanareapixels::blockColumnPixels(area, c0, std::min(c0 + blockSide, area.column1), blockSide, strip);
                for (std::size_t j = 0; j < down && j < strip.size(); ++j)
                    summarise(area, strip[j], kept[i * down + j]);
            }
        }
        for (int c0 = area.column0; c0 < area.column1; c0 += blockSide)
            for (int r0 = area.row0; r0 < area.row1; r0 += blockSide) {
                const int c1 = std::min(c0 + blockSide, area.column1), r1 = std::min(r0 + blockSide, area.row1);
                Block& b = kept[std::size_t((c0 - area.column0) / blockSide) * down
                    + std::size_t((r0 - area.row0) / blockSide)];
                if (b.hasMiddle && b.whole && outside(b.middle, low, high) > 2.0 * b.reach)
                    continue;
                if (!b.read)
                    read(area, c0, r0, c1, r1, b);
                take(b);
            }
    }
}

std::vector<Vector3d> ScanPointReader::inBox(
    const Vector3d& low, const Vector3d& high, std::vector<Vector3d> Block::*kept)
{
    // The blocks first, so that what they may give is held at once.
    std::vector<const Block*> taken;
    std::size_t most = 0;
    visit(low, high, [&](const Block& b) {
        taken.push_back(&b);
        most += (b.*kept).size();
    });
    std::vector<Vector3d> found;
    found.reserve(most);
    for (const Block* b : taken)
        for (const Vector3d& q : b->*kept)
            if (within(q, low, high))
                found.push_back(q);
    return found;
}

std::vector<Vector3d> ScanPointReader::operator()(const Vector3d& low, const Vector3d& high)
{
    return inBox(low, high, &Block::points);
}

std::vector<Vector3d> ScanPointReader::mixedIn(const Vector3d& low, const Vector3d& high)
{
    return inBox(low, high, &Block::mixed);
}

void ScanPointReader::install(std::vector<ScanArea> areas, CloudOutline& outline)
{
    auto reader = std::make_shared<ScanPointReader>(std::move(areas));
    outline.scanPoints = [reader](const Vector3d& low, const Vector3d& high) { return (*reader)(low, high); };
    outline.mixedPoints = [reader](const Vector3d& low, const Vector3d& high) { return reader->mixedIn(low, high); };
}

namespace {

// A point of the cloud is one the reader set aside where it lies within
// this of it: the same pixel's point, however the view placed it.
constexpr double samePoint = 1e-4;

} // namespace

std::vector<char> pointsTheScannerMixed(const std::vector<Vector3d>& points, const CloudOutline& outline)
{
    std::vector<char> mixed(points.size(), 0);
    if (!outline.mixedPoints || points.empty())
        return mixed;
    Vector3d low = points.front(), high = low;
    for (const Vector3d& p : points) {
        low = Vector3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const Vector3d margin(samePoint, samePoint, samePoint);
    const std::vector<Vector3d> setAside = outline.mixedPoints(low - margin, high + margin);
    if (setAside.empty())
        return mixed;
    std::vector<int> all(setAside.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    const cloudsurfaces::Cells cells = cloudsurfaces::cellsOf(setAside, all, samePoint);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d& p = points[i];
        const std::int64_t x = cloudsurfaces::cellIndex(p.x, samePoint), y = cloudsurfaces::cellIndex(p.y, samePoint),
                           z = cloudsurfaces::cellIndex(p.z, samePoint);
        for (std::int64_t dx = -1; dx <= 1 && !mixed[i]; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !mixed[i]; ++dy)
                for (std::int64_t dz = -1; dz <= 1 && !mixed[i]; ++dz) {
                    const auto it = cells.find(cloudsurfaces::cellKey(x + dx, y + dy, z + dz));
                    if (it == cells.end())
                        continue;
                    for (int k : it->second)
                        if (length(setAside[std::size_t(k)] - p) <= samePoint) {
                            mixed[i] = 1;
                            break;
                        }
                }
    }
    return mixed;
}

bool pointsLessTheMixed(const std::vector<Vector3d>& points, const CloudOutline& outline, std::vector<Vector3d>& kept,
    std::vector<char>& mixed)
{
    kept.clear();
    mixed = pointsTheScannerMixed(points, outline);
    if (std::find(mixed.begin(), mixed.end(), 1) == mixed.end())
        return false;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!mixed[i])
            kept.push_back(points[i]);
    return true;
}
