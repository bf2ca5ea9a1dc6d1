#include "scanimage/PointThinning.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/WorkerPool.h"
#include "platform/LargeBuffer.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanObject.h"
#include "scanimage/XYZim.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {
CloudProgressStart thinStart = nullptr;
CloudProgressUpdate thinUpdate = nullptr;
CloudProgressText thinText = nullptr;
CloudProgressKill thinKill = nullptr;

using orv::platform::LargeBuffer;

// Points per block of the parallel passes over the points.
constexpr int64_t pointsPerBlock = 65536;

// The bounding box of some points.
struct Bounds {
    bool empty = true;
    Vector3d min, max;
};

// The box of the points of a source, on all cores, as growing it point by
// point from the first with std::min and std::max gives: a coordinate that is
// not a number never moves the box, unless the very first point has it,
// which then sticks. Each block keeps its first point and the box of its
// numbers, so the blocks together give what one walk in order gives.
template <class Source> Bounds boundsOf(const Source& source, int64_t n)
{
    struct Part {
        bool any = false;
        double first[3] = {0, 0, 0};
        double lo[3], hi[3];
    };
    std::vector<Part> parts(static_cast<size_t>(blockCount(n, pointsPerBlock)));
    parallelBlocks(n, pointsPerBlock, [&](int64_t block, int64_t begin, int64_t end) {
        Part part;
        for (int a = 0; a < 3; ++a) {
            part.lo[a] = std::numeric_limits<double>::infinity();
            part.hi[a] = -std::numeric_limits<double>::infinity();
        }
        source.forEach(begin, end, [&](int64_t, const Vector3d& p) {
            const double c[3] = {p.x, p.y, p.z};
            if (!part.any) {
                part.any = true;
                std::copy(c, c + 3, part.first);
            }
            for (int a = 0; a < 3; ++a) {
                if (c[a] < part.lo[a])
                    part.lo[a] = c[a];
                if (c[a] > part.hi[a])
                    part.hi[a] = c[a];
            }
        });
        parts[static_cast<size_t>(block)] = part;
    });
    Bounds bounds;
    double first[3] = {0, 0, 0}, lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::numeric_limits<double>::infinity();
        hi[a] = -std::numeric_limits<double>::infinity();
    }
    for (const Part& part : parts) {
        if (!part.any)
            continue;
        if (bounds.empty)
            std::copy(part.first, part.first + 3, first);
        bounds.empty = false;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], part.lo[a]);
            hi[a] = std::max(hi[a], part.hi[a]);
        }
    }
    double low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::isnan(first[a]) ? first[a] : lo[a];
        high[a] = std::isnan(first[a]) ? first[a] : hi[a];
    }
    bounds.min = Vector3d(low[0], low[1], low[2]);
    bounds.max = Vector3d(high[0], high[1], high[2]);
    return bounds;
}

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
            uz = static_cast<uint64_t>(nz);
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
            || static_cast<uint64_t>(c.z) >= uz)
            return none;
        return (static_cast<uint64_t>(c.z) * uy + static_cast<uint64_t>(c.y)) * ux + static_cast<uint64_t>(c.x);
    }
    // Every packed key is below this.
    uint64_t keyCount() const { return ux * uy * uz; }

    // No packed key is this large.
    static constexpr uint64_t none = UINT64_MAX;

private:
    CellGrid grid;
    bool packed = false;
    uint64_t ux = 0, uy = 0, uz = 0;
};

// A point's cell as found by the bucket pass: the key's bits below its
// bucket, and the point's position.
template <class Low> struct CellEntry {
    Low low;
    uint32_t position;
};

// Sorts entries by their low key, of the given number of bits: by digits,
// lowest first, when there are enough entries for the digits' counts to
// pay, else by comparison.
template <class Low> void sortByLow(CellEntry<Low>* e, size_t count, int bits)
{
    if (count < 512 || bits > 32) {
        std::sort(e, e + count, [](const CellEntry<Low>& x, const CellEntry<Low>& y) { return x.low < y.low; });
        return;
    }
    const int passes = (bits + 10) / 11;
    const int digit = (bits + passes - 1) / passes;
    const uint32_t digitMask = (uint32_t(1) << digit) - 1;
    thread_local std::vector<CellEntry<Low>> scratch;
    thread_local std::vector<size_t> next;
    scratch.resize(count);
    CellEntry<Low>* from = e;
    CellEntry<Low>* to = scratch.data();
    for (int pass = 0; pass < passes; ++pass) {
        const int at = pass * digit;
        next.assign(size_t(digitMask) + 1, 0);
        for (size_t i = 0; i < count; ++i)
            ++next[static_cast<size_t>((from[i].low >> at) & digitMask)];
        size_t sum = 0;
        for (size_t& slot : next) {
            const size_t c = slot;
            slot = sum;
            sum += c;
        }
        for (size_t i = 0; i < count; ++i)
            to[next[static_cast<size_t>((from[i].low >> at) & digitMask)]++] = from[i];
        std::swap(from, to);
    }
    if (from != e)
        std::copy(from, from + count, e);
}

// The first of each cell by buckets of key ranges (see firstOfEachCell).
// Answers how many; unnamed is set, and nothing found, when some point has
// no packed key.
template <class Low, class Source>
size_t firstsByBuckets(const Source& source, int64_t n, const PackedGrid& grid, int bucketBits, int shift, bool byKey,
                       LargeBuffer<uint32_t>& firsts, bool& unnamed)
{
    const int64_t buckets = int64_t(1) << bucketBits;
    const uint64_t lowMask = shift >= 64 ? ~uint64_t(0) : (uint64_t(1) << shift) - 1;
    // Chunks of points, as many whatever the thread count, each counted and
    // then shared out into the buckets in its own order.
    const int64_t chunkSize = std::max<int64_t>(pointsPerBlock, (n + 63) / 64);
    const int64_t chunks = blockCount(n, chunkSize);

    // Counts per chunk and bucket. A point in the cell of the point before
    // it in its chunk is not the first of its cell and is left out at once:
    // scans hold runs of such points when the cells are coarse.
    std::atomic<bool> bad{false};
    LargeBuffer<int64_t> start(static_cast<size_t>(chunks * buckets));
    parallelBlocks(n, chunkSize, [&](int64_t chunk, int64_t begin, int64_t end) {
        int64_t* count = &start[static_cast<size_t>(chunk * buckets)];
        std::fill(count, count + buckets, int64_t(0));
        uint64_t previous = PackedGrid::none;
        bool mine = false;
        source.forEach(begin, end, [&](int64_t, const Vector3d& p) {
            const uint64_t key = grid.key(p);
            if (key == previous)
                return;
            if (key == PackedGrid::none) {
                mine = true;
                return;
            }
            previous = key;
            ++count[key >> shift];
        });
        if (mine)
            bad = true;
    });
    if (bad) {
        unnamed = true;
        return 0;
    }
    // Offsets bucket-major: bucket b of every chunk, then bucket b + 1. Each
    // count is replaced by its chunk's offset in its bucket.
    std::vector<int64_t> bucketStart(static_cast<size_t>(buckets + 1), 0);
    int64_t at = 0;
    for (int64_t b = 0; b < buckets; ++b) {
        bucketStart[static_cast<size_t>(b)] = at;
        for (int64_t k = 0; k < chunks; ++k) {
            int64_t& slot = start[static_cast<size_t>(k * buckets + b)];
            const int64_t count = slot;
            slot = at;
            at += count;
        }
    }
    bucketStart[static_cast<size_t>(buckets)] = at;
    LargeBuffer<CellEntry<Low>> entries(static_cast<size_t>(std::max<int64_t>(at, 1)));
    parallelBlocks(n, chunkSize, [&](int64_t chunk, int64_t begin, int64_t end) {
        int64_t* next = &start[static_cast<size_t>(chunk * buckets)];
        uint64_t previous = PackedGrid::none;
        source.forEach(begin, end, [&](int64_t position, const Vector3d& p) {
            const uint64_t key = grid.key(p);
            if (key == previous)
                return;
            previous = key;
            entries[static_cast<size_t>(next[key >> shift]++)] = {static_cast<Low>(key & lowMask),
                                                                  static_cast<uint32_t>(position)};
        });
    });

    // Each bucket holds its points in their order, so the first entry of a
    // key is the first point of the cell. The firsts take the front of the
    // bucket's own entries, which are read ahead of them.
    std::vector<int64_t> found(static_cast<size_t>(buckets), 0);
    const uint64_t cellsPerBucket = lowMask == ~uint64_t(0) ? lowMask : lowMask + 1;
    parallelBlocks(buckets, 1, [&](int64_t b, int64_t, int64_t) {
        const int64_t from = bucketStart[static_cast<size_t>(b)], to = bucketStart[static_cast<size_t>(b + 1)];
        if (from == to)
            return;
        CellEntry<Low>* e = &entries[static_cast<size_t>(from)];
        const size_t count = static_cast<size_t>(to - from);
        size_t kept = 0;
        if (cellsPerBucket <= 4 * static_cast<uint64_t>(count)) {
            // Few cells for the entries (coarse cells): a slot per cell of
            // the bucket, read out in key order.
            thread_local std::vector<uint32_t> first;
            first.assign(static_cast<size_t>(cellsPerBucket), UINT32_MAX);
            for (size_t j = 0; j < count; ++j) {
                uint32_t& slot = first[static_cast<size_t>(e[j].low)];
                if (slot == UINT32_MAX)
                    slot = e[j].position;
            }
            for (size_t low = 0; low < first.size(); ++low)
                if (first[low] != UINT32_MAX)
                    e[kept++] = {static_cast<Low>(low), first[low]};
            return void(found[static_cast<size_t>(b)] = static_cast<int64_t>(kept));
        }
        // Otherwise an open-addressed table of the keys seen, sized for
        // every entry being a first up to a table that still sits in a
        // core's cache; beyond that it grows with the firsts, so that many
        // points in few cells cost no large table.
        thread_local std::vector<uint64_t> table;
        int bits = 4;
        while (bits < 16 && (size_t(1) << bits) < 2 * count)
            ++bits;
        table.assign(size_t(1) << bits, PackedGrid::none);
        const auto slotOf = [&](uint64_t low) {
            const size_t mask = (size_t(1) << bits) - 1;
            size_t slot = static_cast<size_t>((low * 0x9E3779B97F4A7C15ull) >> (64 - bits));
            while (table[slot] != PackedGrid::none && table[slot] != low)
                slot = (slot + 1) & mask;
            return slot;
        };
        for (size_t j = 0; j < count; ++j) {
            const uint64_t low = e[j].low;
            const size_t slot = slotOf(low);
            if (table[slot] != PackedGrid::none)
                continue;
            table[slot] = low;
            e[kept++] = e[j];
            if (2 * kept > table.size()) {
                bits += 2;
                table.assign(size_t(1) << bits, PackedGrid::none);
                for (size_t k = 0; k < kept; ++k)
                    table[slotOf(e[k].low)] = e[k].low;
            }
        }
        if (byKey)
            sortByLow(e, kept, shift);
        found[static_cast<size_t>(b)] = static_cast<int64_t>(kept);
    });

    // The buckets' firsts closed up, in bucket order.
    std::vector<int64_t> outStart(static_cast<size_t>(buckets + 1), 0);
    for (int64_t b = 0; b < buckets; ++b)
        outStart[static_cast<size_t>(b + 1)] = outStart[static_cast<size_t>(b)] + found[static_cast<size_t>(b)];
    const size_t total = static_cast<size_t>(outStart[static_cast<size_t>(buckets)]);
    firsts.reset(total);
    if (total == 0)
        return 0;
    uint32_t* out = firsts.data();
    parallelBlocks(buckets, 64, [&](int64_t, int64_t begin, int64_t end) {
        for (int64_t b = begin; b < end; ++b) {
            const CellEntry<Low>* e = &entries[static_cast<size_t>(bucketStart[static_cast<size_t>(b)])];
            uint32_t* to = out + outStart[static_cast<size_t>(b)];
            for (int64_t k = 0; k < found[static_cast<size_t>(b)]; ++k)
                to[k] = e[k].position;
        }
    });
    return total;
}

// The first of each cell: the positions (at most 2^32 of them) of the points
// whose cell no earlier point has, in firsts; answers how many. Ascending by
// cell when byKey is set, else in an order of their own. source.forEach(begin,
// end, f) calls f(position, point) for the points among positions begin ..
// end - 1, in order; any thread may call it for any range.
//
// The points' cells are shared out by ranges of their packed key into
// buckets, each bucket keeping the points' order, and each bucket finds its
// firsts alone, all buckets at once; the keys are computed again rather than
// stored, as fresh memory costs more than the arithmetic. Which points come
// out does not depend on the thread count, nor does their order. Grids
// without packed keys for every point sort the cell triples instead.
template <class Source>
size_t firstOfEachCell(const Source& source, int64_t n, const PackedGrid& grid, bool byKey,
                       LargeBuffer<uint32_t>& firsts)
{
    firsts.reset(0);
    if (n <= 0)
        return 0;
    if (grid.packs()) {
        int bucketBits = 1;
        while (bucketBits < 12 && (int64_t(1) << bucketBits) * 2048 < n)
            ++bucketBits;
        const uint64_t largest = grid.keyCount() - 1;
        int shift = 0;
        while ((largest >> shift) >= (uint64_t(1) << bucketBits))
            ++shift;
        bool unnamed = false;
        const size_t kept = shift <= 32
            ? firstsByBuckets<uint32_t>(source, n, grid, bucketBits, shift, byKey, firsts, unnamed)
            : firstsByBuckets<uint64_t>(source, n, grid, bucketBits, shift, byKey, firsts, unnamed);
        if (!unnamed)
            return kept;
    }
    // Cells the packed keys cannot name: sort the triples.
    std::vector<CellKey> keys;
    std::vector<uint32_t> positions;
    source.forEach(0, n, [&](int64_t position, const Vector3d& p) {
        keys.push_back(grid.cell(p));
        positions.push_back(static_cast<uint32_t>(position));
    });
    std::vector<uint32_t> index(keys.size());
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<uint32_t>(i);
    std::stable_sort(index.begin(), index.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> kept;
    for (size_t k = 0; k < index.size(); ++k)
        if (k == 0 || keys[index[k - 1]] < keys[index[k]])
            kept.push_back(positions[index[k]]);
    firsts.reset(kept.size());
    std::copy(kept.begin(), kept.end(), firsts.data());
    return kept.size();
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

// The scan's thinned-points mask, made on its first thinning. A scanner
// scan's getImageMask with true appends a new mask of the kind: every
// thinning would leave one more behind, and the older ones would keep
// hiding what a later thinning brings back.
ImageMask* thinnedPointsMaskOf(ScanImage& scan) { return scan.getImageMask(ThinPointsMask, false); }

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

inline __attribute__((always_inline)) Vector3d applyColumn(const double* m, const Vector3d& p)
{
    return Vector3d(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}


inline uint32_t maskBit(int64_t n) { return 0x80000000u >> (n & 31); }

// Sets a pixel's bit as ImageMask::setBit does, safely beside other threads
// setting bits of the same mask.
void setBitShared(ImageMask* mask, int row, int column)
{
    uint32_t* bits = mask->getBits();
    if (!bits || row < 0 || column < 0 || row >= mask->getHeight() || column >= mask->getWidth())
        return;
    const int64_t n = static_cast<int64_t>(row) * mask->getWidth() + column;
    __atomic_fetch_or(&bits[n >> 5], maskBit(n), __ATOMIC_RELAXED);
}

// An XYZim read in place: the points of its XYZ layer over the active region
// (clipped to the image), valid where the combined mask keeps them, as
// XYZim::isPixelValid and XYZim::getPoint answer.
struct InPlace {
    const Vector3f* xyz = nullptr;
    const uint32_t* valid = nullptr;
    uint32_t* thin = nullptr; // the ThinPointsMask, of the image's size
    int width = 0;
    int column0 = 0, row0 = 0, columns = 0, rows = 0;
};

// One scan taking part: its mask, transform (column convention), how many
// pixels (or cells) its walk visits, and, when its points are read in place,
// where.
struct Member {
    ScanImage* scan = nullptr;
    ImageMask* mask = nullptr;
    double T[16];
    long long visits = 0;
    bool inPlace = false;
    InPlace image;
};

// The in-place reading of a scan when it is an XYZim whose layers and masks
// all have the image's size; false leaves the scan to its own operations.
bool readsInPlace(Member& m)
{
    XYZim* image = dynamic_cast<XYZim*>(m.scan);
    if (!image || !image->xyzLayer())
        return false;
    const int width = image->XYZim::getWidth(), height = image->XYZim::getHeight();
    const ImageMask& combined = image->getCombinedMask();
    if (width <= 0 || height <= 0 || m.scan->getWidth() != width || m.scan->getHeight() != height
        || !combined.getBits() || combined.getWidth() != width || combined.getHeight() != height
        || !m.mask->getBits() || m.mask->getWidth() != width || m.mask->getHeight() != height)
        return false;
    int c0, r0, c1, r1;
    m.scan->getActiveRegion(c0, r0, c1, r1);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, width);
    r1 = std::min(r1, height);
    m.image.xyz = image->xyzLayer();
    m.image.valid = combined.getBits();
    m.image.thin = m.mask->getBits();
    m.image.width = width;
    m.image.column0 = c0;
    m.image.row0 = r0;
    m.image.columns = std::max(0, c1 - c0);
    m.image.rows = std::max(0, r1 - r0);
    m.inPlace = true;
    return true;
}

// Clears, in the bits from .. to - 1 of thin, those that valid keeps.
void clearValidBits(uint32_t* thin, const uint32_t* valid, int64_t from, int64_t to)
{
    while (from < to) {
        const int64_t word = from >> 5;
        const int64_t wordEnd = std::min(to, (word + 1) << 5);
        // Bits from % 32 .. wordEnd - 1 (most significant first).
        const int head = static_cast<int>(from & 31), count = static_cast<int>(wordEnd - from);
        const uint32_t range = count == 32 ? ~0u : ((~0u << (32 - count)) >> head);
        thin[word] &= ~(valid[word] & range);
        from = wordEnd;
    }
}

// A pixel whose point was fetched through the scan's own operations.
struct Pixel {
    uint32_t member;
    int column;
    int row;
};

// The points of one thinning, numbered in visiting order: the members one
// after the other, each a stretch of positions, either the region pixels
// of a scan read in place (invalid pixels are positions without a point) or
// the valid pixels fetched beforehand.
class ScanPoints {
public:
    struct Stretch {
        int64_t begin = 0, end = 0;
        const Member* member = nullptr;
        int64_t fetched = 0; // first fetched pixel, for members not read in place
    };

    ScanPoints(const std::vector<Stretch>& s, const Pixel* p, const Vector3d* w)
        : stretches(s)
        , pixels(p)
        , world(w)
    {
    }

    template <class F> void forEach(int64_t begin, int64_t end, F&& f) const
    {
        for (const Stretch& s : stretches) {
            const int64_t from = std::max(begin, s.begin), to = std::min(end, s.end);
            if (from >= to)
                continue;
            if (!s.member->inPlace) {
                for (int64_t k = from; k < to; ++k)
                    f(k, world[static_cast<size_t>(s.fetched + (k - s.begin))]);
                continue;
            }
            const InPlace& im = s.member->image;
            const double* T = s.member->T;
            const int64_t first = from - s.begin;
            int64_t column = first % im.columns;
            int64_t pixel = (im.row0 + first / im.columns) * static_cast<int64_t>(im.width) + im.column0 + column;
            for (int64_t k = from; k < to; ++k) {
                if (im.valid[pixel >> 5] & maskBit(pixel))
                    f(k, applyColumn(T, Vector3d(im.xyz[pixel])));
                ++pixel;
                if (++column == im.columns) {
                    column = 0;
                    pixel += im.width - im.columns;
                }
            }
        }
    }

    // Keeps the pixel of a position: sets its bit in its member's mask.
    // Safe on any thread beside others.
    void keep(uint32_t position) const
    {
        const auto s = std::upper_bound(stretches.begin(), stretches.end(), int64_t(position),
                                         [](int64_t p, const Stretch& x) { return p < x.end; });
        if (s == stretches.end())
            return;
        const int64_t k = int64_t(position) - s->begin;
        if (s->member->inPlace) {
            const InPlace& im = s->member->image;
            const int64_t pixel = (im.row0 + k / im.columns) * static_cast<int64_t>(im.width) + im.column0
                + k % im.columns;
            __atomic_fetch_or(&im.thin[pixel >> 5], maskBit(pixel), __ATOMIC_RELAXED);
            return;
        }
        const Pixel& p = pixels[static_cast<size_t>(s->fetched + k)];
        setBitShared(s->member->mask, p.row, p.column);
    }

private:
    const std::vector<Stretch>& stretches;
    const Pixel* pixels;
    const Vector3d* world;
};

// visitPixels(m, f) calls f(column, row, valid, point) for the pixels of a
// member not read in place, in the form's order; point is only meaningful
// when valid.
template <class Visit>
void runThinning(std::vector<Member>& members, long long pixelsPerPass, double spacing, bool clearInvalid,
                 Visit visitPixels)
{
    // One walk over the pixels instead of two: the box of the points needs
    // every point before any cell is known. Scans read in place need no
    // walk of their own; of the others each valid pixel is kept with its
    // world point. The cells are then found on all cores. The progress box
    // counts the two passes the thinning is made of all the same. Which
    // pixels are visited and cleared, and which of them keep their bit, is
    // what the two passes did.
    ThinProgress progress(2 * pixelsPerPass);
    long long fetchedPixels = 0;
    for (const Member& m : members)
        if (!m.inPlace)
            fetchedPixels += m.visits;
    LargeBuffer<Pixel> pixels(static_cast<size_t>(fetchedPixels));
    LargeBuffer<Vector3d> world(static_cast<size_t>(fetchedPixels));
    std::vector<ScanPoints::Stretch> stretches;
    int64_t positions = 0;
    size_t fetched = 0;
    long long visited = 0;
    for (Member& m : members) {
        ScanPoints::Stretch s;
        s.begin = positions;
        s.member = &m;
        s.fetched = static_cast<int64_t>(fetched);
        if (m.inPlace) {
            // The walk would clear the bit of every valid pixel.
            const InPlace& im = m.image;
            for (int row = im.row0; row < im.row0 + im.rows; ++row) {
                const int64_t from = static_cast<int64_t>(row) * im.width + im.column0;
                clearValidBits(im.thin, im.valid, from, from + im.columns);
            }
            progress.skip(m.visits);
            visited += m.visits;
            positions += static_cast<int64_t>(im.columns) * im.rows;
        } else {
            const uint32_t member = static_cast<uint32_t>(&m - members.data());
            visitPixels(m, [&](int column, int row, bool isValid, const Vector3d& p) {
                if (isValid && fetched < pixels.size()) {
                    pixels[fetched] = {member, column, row};
                    world[fetched] = applyColumn(m.T, p);
                    ++fetched;
                }
                if (isValid || clearInvalid)
                    m.mask->clearBit(row, column);
                progress.visit();
                ++visited;
            });
            positions += static_cast<int64_t>(fetched) - s.fetched;
        }
        s.end = positions;
        stretches.push_back(s);
    }
    progress.skip(visited);
    progress.finish();

    // The first valid pixel of each cell, in visiting order, keeps its bit.
    const ScanPoints points(stretches, pixels.data(), world.data());
    const Bounds bounds = boundsOf(points, positions);
    if (!bounds.empty && spacing > 0) {
        LargeBuffer<uint32_t> firsts;
        const size_t kept = firstOfEachCell(points, positions, PackedGrid(bounds, spacing), false, firsts);
        parallelBlocks(static_cast<int64_t>(kept), pointsPerBlock, [&](int64_t, int64_t begin, int64_t end) {
            for (int64_t k = begin; k < end; ++k)
                points.keep(firsts[static_cast<size_t>(k)]);
        });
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
        m.mask = thinnedPointsMaskOf(*m.scan);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        if (ImageMask* draw = m.scan->getImageMask(DrawMask, true))
            *m.mask = *draw;
        if (transforms)
            transposed(transforms + 16 * k, m.T);
        else
            std::copy(kIdentity4x4, kIdentity4x4 + 16, m.T);
        int c0, r0, c1, r1;
        m.scan->getActiveRegion(c0, r0, c1, r1);
        m.visits = static_cast<long long>(std::max(0, c1 - c0)) * std::max(0, r1 - r0);
        pixels += m.visits;
        members.push_back(m);
    }
    // Only now that every mask has its copy (a scan may be listed twice),
    // so that the words found stay the mask's.
    for (Member& m : members)
        readsInPlace(m);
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
        m.mask = thinnedPointsMaskOf(*m.scan);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        transposed(cart->transform, m.T);
        m.visits = cart->cellCount();
        cells += m.visits;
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
        m.mask = thinnedPointsMaskOf(*m.scan);
        if (!m.mask)
            continue;
        fixShown(m.mask, showMask);
        if (transforms && transforms[k])
            transposed(transforms[k], m.T);
        else
            std::copy(kIdentity4x4, kIdentity4x4 + 16, m.T);
        m.visits = static_cast<long long>(m.scan->getWidth()) * m.scan->getHeight();
        pixels += m.visits;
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
// answers the end. The text is the float's exact value rounded to four
// decimals, ties to even: v * 10000 is exact in a double (24 bits of
// mantissa times 14), so below 10^11 the digits come from that integer.
char* putFixed4(char* to, float v)
{
    const double scaled = std::fabs(double(v) * 10000.0);
    if (!(scaled < 1e15)) {
        const auto r = std::to_chars(to, to + 48, double(v), std::chars_format::fixed, 4);
        return r.ec == std::errc() ? r.ptr : to;
    }
    uint64_t units = static_cast<uint64_t>(scaled);
    const double rest = scaled - static_cast<double>(units);
    if (rest > 0.5 || (rest == 0.5 && (units & 1)))
        ++units;
    if (std::signbit(v))
        *to++ = '-';
    to = std::to_chars(to, to + 24, units / 10000).ptr;
    const unsigned decimals = static_cast<unsigned>(units % 10000);
    to[0] = '.';
    to[1] = static_cast<char>('0' + decimals / 1000);
    to[2] = static_cast<char>('0' + decimals / 100 % 10);
    to[3] = static_cast<char>('0' + decimals / 10 % 10);
    to[4] = static_cast<char>('0' + decimals % 10);
    return to + 5;
}

// The longest line the points within bounds can give.
size_t longestLineWithin(const Bounds& b)
{
    size_t line = 3;
    const double extent[3] = {std::max(std::fabs(b.min.x), std::fabs(b.max.x)),
                              std::max(std::fabs(b.min.y), std::fabs(b.max.y)),
                              std::max(std::fabs(b.min.z), std::fabs(b.max.z))};
    for (double e : extent) {
        if (!(e < 1e11))
            return longestLine;
        // One more for a carry of the rounding into a new digit.
        char digits[24];
        line += 1 + static_cast<size_t>(std::to_chars(digits, digits + 24, static_cast<uint64_t>(e) + 1).ptr - digits)
            + 1 + 4;
    }
    return line;
}

// Writes the points of the given positions, in that order, one line each,
// none longer than lineBytes. The lines are made in parallel in pieces, a
// round of pieces at a time into text memory the rounds share, and written
// in order.
void writeLines(const Vector3f* points, const uint32_t* which, size_t count, size_t lineBytes, std::ostream& out)
{
    constexpr int64_t linesPerPiece = 32768;
    const int64_t n = static_cast<int64_t>(count);
    const int64_t pieces = blockCount(n, linesPerPiece);
    if (pieces == 0)
        return;
    // Rounds of many pieces: every round waits for its slowest piece, and on
    // a busy machine a thread may wait long for its turn.
    const int64_t perRound = std::min<int64_t>(pieces, std::max<int64_t>(64, 2 * workerThreadCount()));
    const size_t pieceBytes = static_cast<size_t>(linesPerPiece) * lineBytes;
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
                // The points are read in cell order, all over the array:
                // ask for them well ahead.
                if (k + 16 < end)
                    __builtin_prefetch(&points[which[k + 16]]);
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
// The points of an array, every one a point, in the array's order.
struct PointArray {
    const Vector3f* points;
    template <class F> void forEach(int64_t begin, int64_t end, F&& f) const
    {
        for (int64_t k = begin; k < end; ++k)
            f(k, Vector3d(points[k]));
    }
};
} // namespace

void writeThinnedPoints(const Vector3f* points, int count, float spacing, std::ostream& out)
{
    if (!points || count <= 0 || !(spacing > 0))
        return;
    const PointArray source{points};
    const Bounds bounds = boundsOf(source, count);
    LargeBuffer<uint32_t> firsts;
    const size_t kept = firstOfEachCell(source, count, PackedGrid(bounds, spacing), true, firsts);
    writeLines(points, firsts.data(), kept, longestLineWithin(bounds), out);
}
