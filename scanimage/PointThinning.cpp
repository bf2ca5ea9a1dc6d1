#include "scanimage/PointThinning.h"

#include "math/Strings.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>

namespace {
CloudProgressStart thinStart = nullptr;
CloudProgressUpdate thinUpdate = nullptr;
CloudProgressText thinText = nullptr;
CloudProgressKill thinKill = nullptr;

// The bounding box of the points seen so far, grown point by point.
struct Bounds {
    bool empty = true;
    Vector3d min, max;
    void add(const Vector3d& p)
    {
        if (empty) {
            min = max = p;
            empty = false;
            return;
        }
        min = Vector3d(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Vector3d(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
};

// A cell of the thinning grid: its index per axis, counted from the lower
// corner of the box grown by one cell. The three indices together are the
// key, so keys cannot wrap or alias however large the box is; comparing them
// z first, then y, then x gives the order of z * nx * ny + y * nx + x.
struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator<(const CellKey& o) const
    {
        if (z != o.z)
            return z < o.z;
        if (y != o.y)
            return y < o.y;
        return x < o.x;
    }
};

struct CellKeyHash {
    size_t operator()(const CellKey& k) const
    {
        uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

class CellGrid {
public:
    CellGrid(const Bounds& b, double spacing)
        : cell(spacing)
        , lower(b.min - Vector3d(spacing, spacing, spacing))
    {
    }
    CellKey key(const Vector3d& p) const { return {index(p.x - lower.x), index(p.y - lower.y), index(p.z - lower.z)}; }

private:
    int64_t index(double offset) const
    {
        const double i = offset / cell;
        if (!(i < 9e18)) // also NaN
            return INT64_MAX;
        return static_cast<int64_t>(i);
    }
    double cell;
    Vector3d lower;
};

struct Survivor {
    int column;
    int row;
    ImageMask* mask;
    ScanImage* scan;
};

// Progress of one thinning call: opens a box or joins the current one.
class ThinProgress {
public:
    explicit ThinProgress(long long total)
    {
        const int t = static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
        if (thinStart)
            owner = thinStart("Thinning points", t, false) == 0;
        if (!owner && thinUpdate && thinText)
            thinUpdate(0, t, true);
    }
    void visit()
    {
        if (++counter % 1000 == 0 && thinUpdate)
            thinUpdate(static_cast<unsigned>(counter), 0, false);
    }
    void finish()
    {
        if (owner && thinKill)
            thinKill();
    }

private:
    bool owner = false;
    long long counter = 0;
};

void fixShown(ImageMask* mask, bool showMask)
{
    if (mask && mask->isShown() != showMask)
        mask->toggleShown();
}

// Column convention of a scene-node transform (translation in the last row).
void transposed(const double* node, double out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = node[4 * c + r];
}

Vector3d applyColumn(const double* m, const Vector3d& p)
{
    return Vector3d(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

const double identity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One scan taking part: its mask, transform (column convention) and the
// visit of its pixels. visit(f) calls f(column, row, valid, point) in the
// form's order; point is only meaningful when valid.
struct Member {
    ScanImage* scan = nullptr;
    ImageMask* mask = nullptr;
    double T[16];
};

template <class Visit>
void runThinning(std::vector<Member>& members, long long pixelsPerPass, double spacing, bool clearInvalid,
                 Visit visitPixels)
{
    ThinProgress progress(2 * pixelsPerPass);
    Bounds bounds;
    for (Member& m : members)
        visitPixels(m, [&](int, int, bool valid, const Vector3d& p) {
            if (valid)
                bounds.add(applyColumn(m.T, p));
            progress.visit();
        });
    std::unordered_map<CellKey, Survivor, CellKeyHash> survivors;
    if (!bounds.empty && spacing > 0) {
        const CellGrid grid(bounds, spacing);
        for (Member& m : members)
            visitPixels(m, [&](int column, int row, bool valid, const Vector3d& p) {
                if (valid)
                    survivors.try_emplace(grid.key(applyColumn(m.T, p)), Survivor{column, row, m.mask, m.scan});
                if (valid || clearInvalid)
                    m.mask->clearBit(row, column);
                progress.visit();
            });
    } else {
        // Nothing valid to keep: the forms that clear every visited pixel
        // still do so.
        for (Member& m : members)
            visitPixels(m, [&](int column, int row, bool valid, const Vector3d&) {
                if (valid || clearInvalid)
                    m.mask->clearBit(row, column);
                progress.visit();
            });
    }
    progress.finish();
    for (const auto& entry : survivors)
        entry.second.mask->setBit(entry.second.row, entry.second.column);
    for (Member& m : members)
        m.scan->syncMasks();
}
} // namespace

CloudProgressStart setCloudStartCallback(CloudProgressStart callback)
{
    std::swap(thinStart, callback);
    return callback;
}
CloudProgressUpdate setCloudUpdateCallback(CloudProgressUpdate callback)
{
    std::swap(thinUpdate, callback);
    return callback;
}
CloudProgressText setCloudTextCallback(CloudProgressText callback)
{
    std::swap(thinText, callback);
    return callback;
}
CloudProgressKill setCloudKillCallback(CloudProgressKill callback)
{
    std::swap(thinKill, callback);
    return callback;
}

void thinPoints(ScanImage* const* scans, const double* transforms, int count, float spacing, bool showMask)
{
    std::vector<Member> members;
    long long pixels = 0;
    for (int k = 0; k < count; ++k) {
        if (!scans || !scans[k])
            continue;
        Member m;
        m.scan = scans[k];
        m.mask = m.scan->getImageMask(ThinPointsMask, true);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        if (ImageMask* draw = m.scan->getImageMask(DrawMask, true))
            *m.mask = *draw;
        if (transforms)
            transposed(transforms + 16 * k, m.T);
        else
            std::copy(identity16, identity16 + 16, m.T);
        int c0, r0, c1, r1;
        m.scan->getActiveRegion(c0, r0, c1, r1);
        pixels += static_cast<long long>(std::max(0, c1 - c0)) * std::max(0, r1 - r0);
        members.push_back(m);
    }
    runThinning(members, pixels, spacing, false, [](Member& m, auto&& f) {
        int c0, r0, c1, r1;
        m.scan->getActiveRegion(c0, r0, c1, r1);
        for (int row = r0; row < r1; ++row)
            for (int column = c0; column < c1; ++column) {
                Vector3d p;
                const bool valid = m.scan->isPixelValid(row, column) && m.scan->getPoint(column, row, p);
                f(column, row, valid, p);
            }
    });
}

void thinCartImagePoints(const std::vector<CartImage*>& images, float spacing, bool showMask)
{
    std::vector<Member> members;
    std::vector<CartImage*> carts;
    long long cells = 0;
    for (CartImage* cart : images) {
        if (!cart || cart->isEmpty() || !cart->scan)
            continue;
        Member m;
        m.scan = cart->scan;
        m.mask = m.scan->getImageMask(ThinPointsMask, true);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        transposed(cart->transform, m.T);
        cells += cart->cellCount();
        members.push_back(m);
        carts.push_back(cart);
    }
    // Members and CartImages line up one to one; find a member's CartImage
    // by its position.
    runThinning(members, cells, spacing, true, [&](Member& m, auto&& f) {
        const CartImage& cart = *carts[static_cast<size_t>(&m - members.data())];
        for (int i = 0; i < cart.nCols; ++i) {
            const int column = cart.originCol + i * cart.colStep;
            for (int j = 0; j < cart.nRows; ++j) {
                const int row = cart.originRow + j * cart.rowStep;
                f(column, row, m.scan->isPixelValid(row, column), Vector3d(cart.cells[i + j * cart.nCols]));
            }
        }
    });
}

void thinVisibleScanPoints(ScanImage* const* scans, const double* const* transforms, int count, float spacing,
                           bool showMask)
{
    std::vector<Member> members;
    long long pixels = 0;
    for (int k = 0; k < count; ++k) {
        if (!scans || !scans[k] || scans[k]->getScanType() != 1)
            continue;
        Member m;
        m.scan = scans[k];
        m.mask = m.scan->getImageMask(ThinPointsMask, true);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        if (transforms && transforms[k])
            transposed(transforms[k], m.T);
        else
            std::copy(identity16, identity16 + 16, m.T);
        pixels += static_cast<long long>(m.scan->getWidth()) * m.scan->getHeight();
        members.push_back(m);
    }
    runThinning(members, pixels, spacing, true, [](Member& m, auto&& f) {
        const int W = m.scan->getWidth(), H = m.scan->getHeight();
        for (int column = 0; column < W; ++column)
            for (int row = 0; row < H; ++row) {
                Vector3f p;
                const bool valid = m.scan->isPixelValid(row, column);
                if (valid)
                    m.scan->computePoint(column, row, p);
                f(column, row, valid, Vector3d(p));
            }
    });
}

namespace {
// Appends v in fixed notation with four decimals, locale-independent.
void appendFixed4(std::string& line, double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    if (r.ec == std::errc())
        line.append(buffer, r.ptr);
}

// Sorts (key, point index) pairs and writes the first point of each key.
template <class Key> void writeFirstOfEachCell(std::vector<std::pair<Key, int>>& keyed, const Vector3f* points,
                                               std::ostream& out)
{
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first < b.first)
            return true;
        if (b.first < a.first)
            return false;
        return a.second < b.second;
    });
    std::string text;
    for (size_t k = 0; k < keyed.size(); ++k) {
        if (k > 0 && !(keyed[k - 1].first < keyed[k].first))
            continue;
        const Vector3f& p = points[keyed[k].second];
        appendFixed4(text, p.x);
        text += ' ';
        appendFixed4(text, p.y);
        text += ' ';
        appendFixed4(text, p.z);
        text += '\n';
        if (text.size() > (1u << 16)) {
            out << text;
            text.clear();
        }
    }
    out << text;
}
} // namespace

void writeThinnedPoints(const Vector3f* points, int count, float spacing, std::ostream& out)
{
    if (!points || count <= 0 || !(spacing > 0))
        return;
    Bounds bounds;
    for (int k = 0; k < count; ++k)
        bounds.add(Vector3d(points[k]));
    const CellGrid grid(bounds, spacing);
    // Cells per axis of the box grown by one cell; when their product fits
    // in 62 bits the three indices pack into one key (z, then y, then x),
    // which sorts much faster than the triple.
    const double s = spacing;
    const double nx = std::ceil((bounds.max.x - bounds.min.x) / s) + 3;
    const double ny = std::ceil((bounds.max.y - bounds.min.y) / s) + 3;
    const double nz = std::ceil((bounds.max.z - bounds.min.z) / s) + 3;
    if (nx * ny * nz < 4.0e18) {
        const uint64_t ux = static_cast<uint64_t>(nx), uy = static_cast<uint64_t>(ny);
        std::vector<std::pair<uint64_t, int>> keyed(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const CellKey c = grid.key(Vector3d(points[k]));
            keyed[static_cast<size_t>(k)] = {(static_cast<uint64_t>(c.z) * uy + static_cast<uint64_t>(c.y)) * ux
                                                 + static_cast<uint64_t>(c.x),
                                             k};
        }
        writeFirstOfEachCell(keyed, points, out);
        return;
    }
    std::vector<std::pair<CellKey, int>> keyed(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        keyed[static_cast<size_t>(k)] = {grid.key(Vector3d(points[k])), k};
    writeFirstOfEachCell(keyed, points, out);
}
