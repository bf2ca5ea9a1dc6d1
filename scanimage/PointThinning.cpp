#include "scanimage/PointThinning.h"

#include "math/Strings.h"
#include "math/WorkerPool.h"
#include "platform/LargeBuffer.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanObject.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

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

// The cells of a grid numbered z, then y, then x in one 64-bit key, which
// orders as the triples do. A grid with too many cells for that has no
// packed keys (packs() false) and is thinned by sorting the triples.
class PackedGrid {
public:
    PackedGrid(const Bounds& b, double spacing)
        : grid(b, spacing)
    {
        const double nx = std::ceil((b.max.x - b.min.x) / spacing) + 3;
        const double ny = std::ceil((b.max.y - b.min.y) / spacing) + 3;
        const double nz = std::ceil((b.max.z - b.min.z) / spacing) + 3;
        packed = nx * ny * nz < 4.0e18;
        if (packed) {
            ux = static_cast<uint64_t>(nx);
            uy = static_cast<uint64_t>(ny);
        }
    }
    bool packs() const { return packed; }
    CellKey cell(const Vector3d& p) const { return grid.key(p); }
    // The packed key of p's cell, or none when the cell lies outside the
    // grid (a coordinate that is not a number, or beyond the box).
    uint64_t key(const Vector3d& p) const
    {
        const CellKey c = grid.key(p);
        if (c.x < 0 || c.y < 0 || c.z < 0 || static_cast<uint64_t>(c.x) >= ux || static_cast<uint64_t>(c.y) >= uy
            || c.x == INT64_MAX || c.y == INT64_MAX || c.z == INT64_MAX)
            return none;
        return (static_cast<uint64_t>(c.z) * uy + static_cast<uint64_t>(c.y)) * ux + static_cast<uint64_t>(c.x);
    }
    CellKey unpack(uint64_t key) const
    {
        return {static_cast<int64_t>(key % ux), static_cast<int64_t>((key / ux) % uy), static_cast<int64_t>(key / ux / uy)};
    }

    // No packed key is this large.
    static constexpr uint64_t none = UINT64_MAX;

private:
    CellGrid grid;
    bool packed = false;
    uint64_t ux = 0, uy = 0;
};

// The first of each key: the positions (into keys, at most 2^32 of them) of
// the entries whose key no earlier entry has, left at the front of firsts;
// answers how many. Ascending by key when byKey is set, else in an order of
// their own. The keys are shared out by ranges of their value into buckets
// (stable, so each bucket keeps the entries' order), and each bucket finds
// its firsts in a small table of its own, all buckets at once. Which entries
// come out does not depend on the thread count, nor does their order. All
// large arrays are taken in huge pages: fresh memory in small pages costs a
// fault every 4 KB, which on some machines takes longer than the thinning.
size_t firstOfEachKey(const uint64_t* keys, int64_t n, bool byKey, orv::platform::LargeBuffer<uint32_t>& firsts)
{
    firsts.reset(0);
    if (n == 0)
        return 0;
    constexpr int64_t pointsPerBlock = 65536;
    const int64_t blocks = blockCount(n, pointsPerBlock);

    // Buckets by the key's high bits.
    uint64_t largest = 0;
    {
        std::vector<uint64_t> partial(static_cast<size_t>(blocks), 0);
        parallelBlocks(n, pointsPerBlock, [&](int64_t block, int64_t begin, int64_t end) {
            uint64_t m = 0;
            for (int64_t i = begin; i < end; ++i)
                m = std::max(m, keys[i]);
            partial[static_cast<size_t>(block)] = m;
        });
        for (uint64_t m : partial)
            largest = std::max(largest, m);
    }
    int bucketBits = 1;
    while (bucketBits < 12 && (int64_t(1) << bucketBits) * 2048 < n)
        ++bucketBits;
    int shift = 0;
    while ((largest >> shift) >= (uint64_t(1) << bucketBits))
        ++shift;
    const int64_t buckets = int64_t(1) << bucketBits;
    const auto bucketOf = [&](uint64_t key) { return static_cast<int64_t>(key >> shift); };

    // Counting sort of the positions into the buckets, block by block.
    orv::platform::LargeBuffer<int64_t> start(static_cast<size_t>(blocks * buckets));
    parallelBlocks(n, pointsPerBlock, [&](int64_t block, int64_t begin, int64_t end) {
        int64_t* count = &start[static_cast<size_t>(block * buckets)];
        std::fill(count, count + buckets, int64_t(0));
        for (int64_t i = begin; i < end; ++i)
            ++count[bucketOf(keys[i])];
    });
    // Offsets bucket-major: bucket b of every block, then bucket b + 1. Each
    // count is replaced by its block's offset in its bucket.
    std::vector<int64_t> bucketStart(static_cast<size_t>(buckets + 1), 0);
    int64_t at = 0;
    for (int64_t b = 0; b < buckets; ++b) {
        bucketStart[static_cast<size_t>(b)] = at;
        for (int64_t k = 0; k < blocks; ++k) {
            int64_t& slot = start[static_cast<size_t>(k * buckets + b)];
            const int64_t count = slot;
            slot = at;
            at += count;
        }
    }
    bucketStart[static_cast<size_t>(buckets)] = at;
    // Every element is written below: no need to clear it first.
    firsts.reset(static_cast<size_t>(n));
    uint32_t* order = firsts.data();
    parallelBlocks(n, pointsPerBlock, [&](int64_t block, int64_t begin, int64_t end) {
        int64_t* next = &start[static_cast<size_t>(block * buckets)];
        for (int64_t i = begin; i < end; ++i)
            order[next[bucketOf(keys[i])]++] = static_cast<uint32_t>(i);
    });

    // Each bucket: the first entry of each key in an open-addressed table
    // that grows with the keys found, not with the entries (a coarse grid
    // has many entries to a cell), then its firsts by key. The firsts take
    // the front of the bucket's own part of order, which is read ahead of
    // them.
    std::vector<int64_t> found(static_cast<size_t>(buckets), 0);
    parallelBlocks(buckets, 1, [&](int64_t b, int64_t, int64_t) {
        const int64_t from = bucketStart[static_cast<size_t>(b)], to = bucketStart[static_cast<size_t>(b + 1)];
        if (from == to)
            return;
        thread_local std::vector<uint64_t> table;
        // Sized for every entry being a first, up to a table that still
        // sits in a core's cache; beyond that it grows with the firsts.
        size_t size = 256;
        while (size < 65536 && size < 2 * static_cast<size_t>(to - from))
            size *= 2;
        table.assign(size, PackedGrid::none);
        uint32_t* mine = order + from;
        size_t count = 0;
        const auto slotOf = [&](uint64_t key) {
            size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & (size - 1);
            while (table[slot] != PackedGrid::none && table[slot] != key)
                slot = (slot + 1) & (size - 1);
            return slot;
        };
        for (int64_t j = from; j < to; ++j) {
            const uint32_t i = order[j];
            const uint64_t key = keys[i];
            const size_t slot = slotOf(key);
            if (table[slot] != PackedGrid::none)
                continue;
            table[slot] = key;
            mine[count++] = i;
            if (2 * count > size) {
                size *= 4;
                table.assign(size, PackedGrid::none);
                for (size_t k = 0; k < count; ++k)
                    table[slotOf(keys[mine[k]])] = keys[mine[k]];
            }
        }
        if (byKey)
            std::sort(mine, mine + count, [&](uint32_t x, uint32_t y) { return keys[x] < keys[y]; });
        found[static_cast<size_t>(b)] = static_cast<int64_t>(count);
    });
    // The buckets' firsts closed up, in bucket order.
    size_t total = 0;
    for (int64_t b = 0; b < buckets; ++b) {
        const size_t count = static_cast<size_t>(found[static_cast<size_t>(b)]);
        if (count > 0 && total != static_cast<size_t>(bucketStart[static_cast<size_t>(b)]))
            std::memmove(order + total, order + bucketStart[static_cast<size_t>(b)], count * sizeof(uint32_t));
        total += count;
    }
    return total;
}

// The first of each cell of triples, by sorting: for grids too large for
// packed keys.
template <class Key> size_t firstOfEachTriple(const std::vector<Key>& keys, orv::platform::LargeBuffer<uint32_t>& out)
{
    std::vector<uint32_t> index(keys.size());
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<uint32_t>(i);
    std::stable_sort(index.begin(), index.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> firsts;
    for (size_t k = 0; k < index.size(); ++k)
        if (k == 0 || keys[index[k - 1]] < keys[index[k]])
            firsts.push_back(index[k]);
    out.reset(firsts.size());
    std::copy(firsts.begin(), firsts.end(), out.data());
    return firsts.size();
}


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
        ++counter;
        if (--untilStep == 0) {
            untilStep = 1000;
            if (thinUpdate)
                thinUpdate(static_cast<unsigned>(counter), 0, false);
        }
    }
    // As many visits as count, in one go.
    void skip(long long count)
    {
        if (thinUpdate)
            for (long long next = counter + untilStep; next <= counter + count; next += 1000)
                thinUpdate(static_cast<unsigned>(next), 0, false);
        counter += count;
        untilStep = 1000 - counter % 1000;
    }
    void finish()
    {
        if (owner && thinKill)
            thinKill();
    }

private:
    bool owner = false;
    long long counter = 0;
    long long untilStep = 1000; // visits to the next multiple of 1000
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
    // One walk over the pixels instead of two: the box of the points needs
    // every point before any cell is known, so each valid pixel is kept with
    // its world point and the cells are found afterwards, on all cores. The
    // progress box counts the two passes the thinning is made of all the
    // same. Which pixels are visited and cleared, and in which order, is
    // what the two passes did.
    ThinProgress progress(2 * pixelsPerPass);
    struct Pixel {
        uint32_t member;
        int column;
        int row;
    };
    orv::platform::LargeBuffer<Pixel> pixels(static_cast<size_t>(pixelsPerPass));
    orv::platform::LargeBuffer<Vector3d> world(static_cast<size_t>(pixelsPerPass));
    size_t valid = 0;
    Bounds bounds;
    long long visited = 0;
    for (Member& m : members) {
        const uint32_t member = static_cast<uint32_t>(&m - members.data());
        visitPixels(m, [&](int column, int row, bool isValid, const Vector3d& p) {
            if (isValid && valid < pixels.size()) {
                const Vector3d q = applyColumn(m.T, p);
                bounds.add(q);
                pixels[valid] = {member, column, row};
                world[valid] = q;
                ++valid;
            }
            if (isValid || clearInvalid)
                m.mask->clearBit(row, column);
            progress.visit();
            ++visited;
        });
    }
    progress.skip(visited);
    progress.finish();

    // The first valid pixel of each cell, in visiting order, keeps its bit.
    orv::platform::LargeBuffer<uint32_t> firsts;
    size_t kept = 0;
    if (!bounds.empty && spacing > 0 && valid > 0) {
        const PackedGrid grid(bounds, spacing);
        const int64_t n = static_cast<int64_t>(valid);
        std::atomic<bool> unnamed{!grid.packs()};
        if (grid.packs()) {
            orv::platform::LargeBuffer<uint64_t> keys(valid);
            parallelBlocks(n, 65536, [&](int64_t, int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i)
                    if ((keys[static_cast<size_t>(i)] = grid.key(world[static_cast<size_t>(i)])) == PackedGrid::none)
                        unnamed = true;
            });
            if (!unnamed)
                kept = firstOfEachKey(keys.data(), n, false, firsts);
        }
        if (unnamed) {
            // Cells the packed keys cannot name: sort the triples instead.
            std::vector<CellKey> triples(valid);
            for (size_t i = 0; i < valid; ++i)
                triples[i] = grid.cell(world[i]);
            kept = firstOfEachTriple(triples, firsts);
        }
    }
    for (size_t k = 0; k < kept; ++k) {
        const Pixel& p = pixels[firsts[k]];
        members[p.member].mask->setBit(p.row, p.column);
    }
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
// A line of three coordinates in fixed notation with four decimals: a float
// has at most 39 digits before the point.
constexpr size_t longestLine = 3 * (1 + 39 + 1 + 4) + 3;

// Writes v in fixed notation with four decimals, locale-independent, at to;
// answers the end.
char* putFixed4(char* to, double v)
{
    const auto r = std::to_chars(to, to + 48, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? r.ptr : to;
}

// Writes the points of the given positions, in that order, one line each.
// The lines are made in parallel in pieces, a round of pieces at a time
// into text memory the rounds share, and written in order.
void writeLines(const Vector3f* points, const uint32_t* which, size_t count, std::ostream& out)
{
    constexpr int64_t linesPerPiece = 32768;
    const int64_t n = static_cast<int64_t>(count);
    const int64_t pieces = blockCount(n, linesPerPiece);
    if (pieces == 0)
        return;
    // Rounds of many pieces: every round waits for its slowest piece, and on
    // a busy machine a thread may wait long for its turn.
    const int64_t perRound = std::min<int64_t>(pieces, std::max<int64_t>(64, 2 * workerThreadCount()));
    const size_t pieceBytes = static_cast<size_t>(linesPerPiece) * longestLine;
    orv::platform::LargeBuffer<char> text(static_cast<size_t>(perRound) * pieceBytes);
    std::vector<size_t> used(static_cast<size_t>(perRound), 0);
    for (int64_t round = 0; round < pieces; round += perRound) {
        const int64_t inRound = std::min(perRound, pieces - round);
        parallelBlocks(inRound, 1, [&](int64_t slot, int64_t, int64_t) {
            const int64_t begin = (round + slot) * linesPerPiece;
            const int64_t end = std::min(n, begin + linesPerPiece);
            char* const start = text.data() + static_cast<size_t>(slot) * pieceBytes;
            char* at = start;
            for (int64_t k = begin; k < end; ++k) {
                const Vector3f& p = points[which[k]];
                at = putFixed4(at, p.x);
                *at++ = ' ';
                at = putFixed4(at, p.y);
                *at++ = ' ';
                at = putFixed4(at, p.z);
                *at++ = '\n';
            }
            used[static_cast<size_t>(slot)] = static_cast<size_t>(at - start);
        });
        for (int64_t slot = 0; slot < inRound; ++slot)
            out.write(text.data() + static_cast<size_t>(slot) * pieceBytes,
                      static_cast<std::streamsize>(used[static_cast<size_t>(slot)]));
    }
}
} // namespace

void writeThinnedPoints(const Vector3f* points, int count, float spacing, std::ostream& out)
{
    if (!points || count <= 0 || !(spacing > 0))
        return;
    Bounds bounds;
    for (int k = 0; k < count; ++k)
        bounds.add(Vector3d(points[k]));
    const PackedGrid grid(bounds, spacing);
    if (grid.packs()) {
        orv::platform::LargeBuffer<uint64_t> keys(static_cast<size_t>(count));
        std::atomic<bool> unnamed{false};
        parallelBlocks(count, 65536, [&](int64_t, int64_t begin, int64_t end) {
            for (int64_t k = begin; k < end; ++k)
                if ((keys[static_cast<size_t>(k)] = grid.key(Vector3d(points[k]))) == PackedGrid::none)
                    unnamed = true;
        });
        if (!unnamed) {
            orv::platform::LargeBuffer<uint32_t> firsts;
            const size_t kept = firstOfEachKey(keys.data(), count, true, firsts);
            writeLines(points, firsts.data(), kept, out);
            return;
        }
    }
    std::vector<CellKey> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        keys[static_cast<size_t>(k)] = grid.cell(Vector3d(points[k]));
    orv::platform::LargeBuffer<uint32_t> firsts;
    const size_t kept = firstOfEachTriple(keys, firsts);
    writeLines(points, firsts.data(), kept, out);
}
