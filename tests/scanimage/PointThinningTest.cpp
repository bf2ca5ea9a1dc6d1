// Thinning keeps exactly the first valid point of every occupied cell, also
// for scans placed far from the world origin.

#include "scanimage/PointThinning.h"
#include "math/Random.h"
#include "math/WorkerPool.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Cell = std::tuple<long long, long long, long long>;

// Node transform with the translation in the last row.
std::vector<double> nodeTranslation(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

struct Placed {
    CloudTestScan* scan;
    Vector3d offset;
};

// Checks the result against the rule stated independently: cells of the
// given spacing counted from the lower corner of the world points' box grown
// by one cell; in each occupied cell the first valid pixel (scans in order,
// rows outer) and only it keeps its ThinPointsMask bit.
void expectOnePerCell(const std::vector<Placed>& scans, float spacingF)
{
    const double spacing = spacingF;
    Vector3d lo(1e300, 1e300, 1e300);
    for (const Placed& s : scans)
        for (int r = 0; r < s.scan->getHeight(); ++r)
            for (int c = 0; c < s.scan->getWidth(); ++c)
                if (s.scan->isPixelValid(r, c) || findMaskWithoutCreating(*s.scan, DeletionMask)->testBit(r, c)) {
                    const Vector3d p = Vector3d(s.scan->xyzLayer()[r * s.scan->getWidth() + c]) + s.offset;
                    lo = Vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                }
    lo = lo - Vector3d(spacing, spacing, spacing);
    std::map<Cell, int> kept;
    std::map<Cell, bool> firstSeen;
    for (const Placed& s : scans) {
        ImageMask* thin = findMaskWithoutCreating(*s.scan, ThinPointsMask);
        ASSERT_NE(thin, nullptr);
        ImageMask* deletion = findMaskWithoutCreating(*s.scan, DeletionMask);
        for (int r = 0; r < s.scan->getHeight(); ++r)
            for (int c = 0; c < s.scan->getWidth(); ++c) {
                if (deletion && !deletion->testBit(r, c)) {
                    EXPECT_FALSE(thin->testBit(r, c)) << "invalid pixel kept";
                    continue;
                }
                const Vector3d p = Vector3d(s.scan->xyzLayer()[r * s.scan->getWidth() + c]) + s.offset;
                const Cell cell{(long long)std::floor((p.x - lo.x) / spacing),
                                (long long)std::floor((p.y - lo.y) / spacing),
                                (long long)std::floor((p.z - lo.z) / spacing)};
                const bool first = firstSeen.emplace(cell, true).second;
                const bool bit = thin->testBit(r, c) != 0;
                EXPECT_EQ(bit, first) << "pixel " << r << "," << c;
                kept[cell] += bit;
            }
    }
    for (const auto& entry : kept)
        EXPECT_EQ(entry.second, 1);
}

void randomPoints(CloudTestScan& scan, unsigned seed, float extent)
{
    orvSrand(seed);
    scan.setPoints([&](int, int) {
        const float x = extent * float(orvRand()) / ORV_RAND_MAX;
        const float y = extent * float(orvRand()) / ORV_RAND_MAX;
        const float z = extent * float(orvRand()) / ORV_RAND_MAX;
        return Vector3f(x, y, z);
    });
}

// The text the written form should give, found the plain way: cells from
// the lower corner of the points' box grown by one cell, the first point of
// each, in z, then y, then x order, as a stream writes them with four
// decimals.
std::string expectedText(const std::vector<Vector3f>& points, float spacing)
{
    Vector3d lo(1e300, 1e300, 1e300);
    for (const Vector3f& p : points)
        lo = Vector3d(std::min(lo.x, double(p.x)), std::min(lo.y, double(p.y)), std::min(lo.z, double(p.z)));
    const double s = spacing;
    lo = lo - Vector3d(s, s, s);
    std::map<Cell, int> first;
    for (int i = 0; i < int(points.size()); ++i) {
        const Vector3d p(points[size_t(i)]);
        first.emplace(Cell{(long long)((p.z - lo.z) / s), (long long)((p.y - lo.y) / s), (long long)((p.x - lo.x) / s)},
                      i);
    }
    std::ostringstream expected;
    expected.setf(std::ios::fixed);
    expected.precision(4);
    for (const auto& entry : first) {
        const Vector3f& p = points[size_t(entry.second)];
        expected << double(p.x) << ' ' << double(p.y) << ' ' << double(p.z) << '\n';
    }
    return expected.str();
}

} // namespace

TEST(PointThinning, OnePointPerOccupiedCellAcrossScansNearAndFar)
{
    struct Case {
        double x, y, z;
        double spacing;
    };
    // Local, and georeferenced far from the world origin where a box that
    // reached back to the origin would need ~10^19 cells.
    const Case cases[] = {{0, 0, 0, 0.3}, {2.5, -1, 0.25, 0.1}, {512345.0, 6789012.0, 85.0, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CloudTestScan a(20, 15), b(10, 10);
        randomPoints(a, 7, 2.0f);
        randomPoints(b, 11, 1.0f);
        ASSERT_NE(a.getImageMask(DeletionMask, true), nullptr);
        ASSERT_NE(b.getImageMask(DeletionMask, true), nullptr);
        a.invalidate(3, 4);
        b.invalidate(0, 0);
        ScanImage* scans[3] = {&a, nullptr, &b};
        std::vector<double> transforms = nodeTranslation(c.x, c.y, c.z);
        const std::vector<double> second = nodeTranslation(c.x + 0.5, c.y, c.z);
        transforms.insert(transforms.end(), 16, 0.0);
        transforms.insert(transforms.end(), second.begin(), second.end());
        thinPoints(scans, transforms.data(), 3, float(c.spacing), true);
        expectOnePerCell({{&a, Vector3d(c.x, c.y, c.z)}, {&b, Vector3d(c.x + 0.5, c.y, c.z)}}, float(c.spacing));
        EXPECT_TRUE(findMaskWithoutCreating(a, ThinPointsMask)->isShown());
    }
}

TEST(PointThinning, SpacingLargerThanTheCloudKeepsTheFirstValidPixel)
{
    CloudTestScan scan(4, 3);
    randomPoints(scan, 3, 1.0f);
    ASSERT_NE(scan.getImageMask(DeletionMask, true), nullptr);
    scan.invalidate(0, 0);
    ScanImage* scans[1] = {&scan};
    thinPoints(scans, nullptr, 1, 100.0f, false);
    ImageMask* thin = findMaskWithoutCreating(scan, ThinPointsMask);
    int keptCount = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            keptCount += thin->testBit(r, c) != 0;
    EXPECT_EQ(keptCount, 1);
    EXPECT_TRUE(thin->testBit(0, 1));
    EXPECT_FALSE(thin->isShown());
    EXPECT_TRUE(scan.isPixelValid(0, 1));
    EXPECT_FALSE(scan.isPixelValid(2, 3));
}

TEST(PointThinning, VisibleScanFormTakesScannerScansOnlyAndWritesNoFile)
{
    CloudTestScan scanner(3, 3), image(3, 3);
    scanner.scanType = 1;
    scanner.setPoints([](int c, int) { return Vector3f(c < 2 ? 0.01f : 5.0f, 0, 0); });
    image.setPoints([](int, int) { return Vector3f(0, 0, 0); });
    ScanImage* scans[3] = {nullptr, &scanner, &image};
    const std::vector<double> t = nodeTranslation(1, 2, 3);
    const double* transforms[3] = {nullptr, t.data(), t.data()};
    thinVisibleScanPoints(scans, transforms, 3, 1.0f, true);
    EXPECT_FALSE(QFile::exists("debug.asc"));
    ImageMask* thin = findMaskWithoutCreating(scanner, ThinPointsMask);
    ASSERT_NE(thin, nullptr);
    // Columns outer: (row 0, column 0) wins the near cell, (0, 2) the far one.
    EXPECT_TRUE(thin->testBit(0, 0));
    EXPECT_FALSE(thin->testBit(1, 0));
    EXPECT_FALSE(thin->testBit(0, 1));
    EXPECT_TRUE(thin->testBit(0, 2));
    EXPECT_EQ(findMaskWithoutCreating(image, ThinPointsMask), nullptr);
}

TEST(PointThinning, CartImageFormThinsTheSampledCells)
{
    CloudTestScan scan(4, 2);
    scan.setPoints([](int c, int) { return Vector3f(float(c / 2), 0, 0); });
    CartImage cart;
    ASSERT_TRUE(cart.allocate(4, 2, 0, 0, 4, 2, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, false);
    CartImage empty;
    thinCartImagePoints({&cart, &empty}, 0.5f, true);
    ImageMask* thin = findMaskWithoutCreating(scan, ThinPointsMask);
    ASSERT_NE(thin, nullptr);
    EXPECT_TRUE(thin->testBit(0, 0));
    EXPECT_FALSE(thin->testBit(1, 0));
    EXPECT_FALSE(thin->testBit(0, 1));
    EXPECT_TRUE(thin->testBit(0, 2));
}

namespace {
struct ThinProgressLog {
    static inline int answer = 0;
    static inline int kills = 0;
    static inline std::vector<std::pair<int, int>> updates;
    static int start(const std::string&, int, bool) { return answer; }
    static int update(unsigned step, int steps, bool) { updates.emplace_back(int(step), steps); return 0; }
    static void text(const std::string&) {}
    static bool kill() { ++kills; return true; }
};
} // namespace

TEST(PointThinning, ProgressBoxIsEndedOnlyByItsOwner)
{
    setCloudStartCallback(ThinProgressLog::start);
    setCloudUpdateCallback(ThinProgressLog::update);
    setCloudTextCallback(ThinProgressLog::text);
    setCloudKillCallback(ThinProgressLog::kill);
    CloudTestScan scan(40, 30);
    randomPoints(scan, 5, 1.0f);
    ScanImage* scans[1] = {&scan};
    for (int answer : {0, 1}) {
        ThinProgressLog::answer = answer;
        ThinProgressLog::kills = 0;
        ThinProgressLog::updates.clear();
        thinPoints(scans, nullptr, 1, 0.1f, true);
        EXPECT_EQ(ThinProgressLog::kills, answer == 0 ? 1 : 0);
        if (answer == 1) {
            ASSERT_FALSE(ThinProgressLog::updates.empty());
            EXPECT_EQ(ThinProgressLog::updates.front(), std::make_pair(0, 2400));
        }
        EXPECT_EQ(ThinProgressLog::updates.back().first, 2000);
    }
    setCloudStartCallback(nullptr);
    setCloudUpdateCallback(nullptr);
    setCloudTextCallback(nullptr);
    setCloudKillCallback(nullptr);
}

TEST(PointThinning, WrittenPointsOnePerCell)
{
    const Vector3f two[2] = {Vector3f(1, 1, 1), Vector3f(1.25f, 1, 1)};
    std::ostringstream out;
    writeThinnedPoints(two, 2, 0.5f, out);
    EXPECT_EQ(out.str(), "1.0000 1.0000 1.0000\n");

    // Far from the origin, 1 cm cells: one line per distinct cell.
    std::vector<Vector3f> points;
    for (int i = 0; i < 50; ++i)
        points.emplace_back(1000.0f + 0.004f * float(i), 2000.0f, -30.0f);
    std::ostringstream far;
    writeThinnedPoints(points.data(), int(points.size()), 0.01f, far);
    std::map<long long, int> cells;
    for (const Vector3f& p : points)
        cells[(long long)std::floor((double(p.x) - (1000.0 - double(0.01f))) / double(0.01f))]++;
    int lines = 0;
    for (char ch : far.str())
        lines += ch == '\n';
    EXPECT_EQ(lines, int(cells.size()));
    EXPECT_EQ(far.str().substr(0, 28), "1000.0000 2000.0000 -30.0000");

    // A box far too large for one packed key: cells are still told apart
    // and written in z, y, x order.
    const Vector3f spread[3] = {Vector3f(1e7f, 1e7f, 1e7f), Vector3f(0, 0, 0), Vector3f(0.0004f, 0, 0)};
    std::ostringstream wide;
    writeThinnedPoints(spread, 3, 0.001f, wide);
    EXPECT_EQ(wide.str(), "0.0000 0.0000 0.0000\n10000000.0000 10000000.0000 10000000.0000\n");

    std::ostringstream none;
    writeThinnedPoints(points.data(), 0, 0.01f, none);
    writeThinnedPoints(points.data(), 5, 0.0f, none);
    EXPECT_EQ(none.str(), "");
}

TEST(PointThinning, LargeCloudsThinAsTheRuleSaysOnAnyThreadCount)
{
    // Enough points for many blocks and buckets of the parallel search for
    // the first point of each cell, with crowded and empty cells, far from
    // the origin and near it.
    std::vector<Vector3f> points;
    orvSrand(3);
    for (int i = 0; i < 80000; ++i) {
        // Half in a dense patch, half spread out, interleaved.
        const float spread = i % 2 ? 4.0f : 0.2f;
        points.emplace_back(700.0f + spread * float(orvRand()) / ORV_RAND_MAX,
                            -250.0f + spread * float(orvRand()) / ORV_RAND_MAX,
                            3.0f + 0.5f * spread * float(orvRand()) / ORV_RAND_MAX);
    }
    for (float spacing : {0.01f, 0.05f}) {
        SCOPED_TRACE(spacing);
        // The rule: cells from the lower corner of the box grown by one cell,
        // the first point of each, written in z, then y, then x order.
        const std::string expected = expectedText(points, spacing);
        for (int threads : {1, 5}) {
            setWorkerThreadCount(threads);
            std::ostringstream out;
            writeThinnedPoints(points.data(), int(points.size()), spacing, out);
            EXPECT_TRUE(out.str() == expected) << threads << " threads";
        }
        setWorkerThreadCount(0);
    }

    // The scan form over a scan of the same size: the same masks on one
    // thread and on several, and each the rule's.
    std::vector<uint32_t> bits[2];
    for (int run = 0; run < 2; ++run) {
        setWorkerThreadCount(run == 0 ? 1 : 5);
        CloudTestScan scan(300, 250);
        randomPoints(scan, 9, 3.0f);
        ASSERT_NE(scan.getImageMask(DeletionMask, true), nullptr);
        scan.invalidate(10, 20);
        ScanImage* scans[1] = {&scan};
        const std::vector<double> t = nodeTranslation(-40.0, 12.0, 5.0);
        thinPoints(scans, t.data(), 1, 0.02f, false);
        expectOnePerCell({{&scan, Vector3d(-40.0, 12.0, 5.0)}}, 0.02f);
        const ImageMask* thin = findMaskWithoutCreating(scan, ThinPointsMask);
        ASSERT_NE(thin, nullptr);
        bits[run].assign(thin->getBits(), thin->getBits() + thin->getWordCount());
    }
    setWorkerThreadCount(0);
    EXPECT_TRUE(bits[0] == bits[1]);
}

namespace {
// A scan taking part in a thinning, with its node transform (translation in
// the last row).
struct Listed {
    CloudTestScan* scan;
    std::vector<double> node;
};

// The ThinPointsMask words each scan should end with, found the plain way:
// the world points of the valid pixels of the active regions in visiting
// order, cells from the lower corner of their box grown by one cell, the
// first point of a cell keeping its bit; every other valid pixel of a region
// cleared, the rest of the mask a copy of the combined mask. Scans listed
// twice share their mask.
std::map<CloudTestScan*, std::vector<uint32_t>> expectedMasks(const std::vector<Listed>& listed, double spacing)
{
    struct Point {
        CloudTestScan* scan;
        int row, column;
        Vector3d p;
    };
    std::vector<Point> points;
    std::map<CloudTestScan*, ImageMask> masks;
    for (const Listed& l : listed) {
        masks.emplace(l.scan, l.scan->getCombinedMask());
        int c0, r0, c1, r1;
        l.scan->getActiveRegion(c0, r0, c1, r1);
        const double* m = l.node.data();
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                if (l.scan->isPixelValid(r, c)) {
                    const Vector3d q(l.scan->xyzLayer()[r * l.scan->XYZim::getWidth() + c]);
                    points.push_back({l.scan, r, c,
                                      Vector3d(m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12],
                                               m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13],
                                               m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14])});
                }
    }
    Vector3d lo = points.front().p;
    for (const Point& p : points)
        lo = Vector3d(std::min(lo.x, p.p.x), std::min(lo.y, p.p.y), std::min(lo.z, p.p.z));
    lo = lo - Vector3d(spacing, spacing, spacing);
    for (const Point& p : points)
        masks.at(p.scan).clearBit(p.row, p.column);
    std::map<Cell, bool> seen;
    for (const Point& p : points) {
        const Cell cell{(long long)((p.p.x - lo.x) / spacing), (long long)((p.p.y - lo.y) / spacing),
                        (long long)((p.p.z - lo.z) / spacing)};
        if (seen.emplace(cell, true).second)
            masks.at(p.scan).setBit(p.row, p.column);
    }
    std::map<CloudTestScan*, std::vector<uint32_t>> words;
    for (const auto& entry : masks)
        words[entry.first].assign(entry.second.getBits(), entry.second.getBits() + entry.second.getWordCount());
    return words;
}

std::vector<double> rotatedAbout(double degrees, double x, double y, double z)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
} // namespace

// Scans that are XYZims are read straight from their layers, other scans
// through their own operations; both, in one thinning, with active regions,
// deleted pixels, rotations and a scan listed twice, keep what the rule keeps
// on any thread count.
TEST(PointThinning, ScansReadInPlaceOrThroughTheirOperationsThinAlike)
{
    struct Case {
        const char* name;
        bool secondThroughOperations; // the second scan not read in place
        bool firstListedTwice;
        double spacing;
    };
    const Case cases[] = {
        {"in place and not, 5 cm", true, false, 0.05},
        {"both in place, 30 cm", false, false, 0.3},
        {"a scan listed twice, 2 cm", false, true, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int threads : {1, 5}) {
            SCOPED_TRACE(threads);
            setWorkerThreadCount(threads);
            CloudTestScan a(90, 70), b(64, 40);
            randomPoints(a, 21, 1.5f);
            randomPoints(b, 22, 1.0f);
            ASSERT_NE(a.getImageMask(DeletionMask, true), nullptr);
            ASSERT_NE(b.getImageMask(DeletionMask, true), nullptr);
            for (int k = 0; k < 300; ++k) {
                a.deletePixel((k * 37) % 70, (k * 53) % 90);
                b.deletePixel((k * 11) % 40, (k * 29) % 64);
            }
            a.syncMasks();
            b.syncMasks();
            // A region that starts and ends inside mask words.
            a.addPartial(7, 3, 83, 61);
            if (c.secondThroughOperations)
                b.fakeWidth = b.XYZim::getWidth() + 1;
            std::vector<Listed> listed = {{&a, rotatedAbout(30, 4.0, -2.0, 1.0)},
                                          {&b, rotatedAbout(-75, 4.5, -1.0, 0.5)}};
            if (c.firstListedTwice)
                listed.push_back({&a, rotatedAbout(10, 4.2, -2.0, 1.2)});
            const auto expected = expectedMasks(listed, double(float(c.spacing)));
            std::vector<ScanImage*> scans;
            std::vector<double> transforms;
            for (const Listed& l : listed) {
                scans.push_back(l.scan);
                transforms.insert(transforms.end(), l.node.begin(), l.node.end());
            }
            thinPoints(scans.data(), transforms.data(), int(scans.size()), float(c.spacing), false);
            for (const auto& entry : expected) {
                const ImageMask* thin = findMaskWithoutCreating(*entry.first, ThinPointsMask);
                ASSERT_NE(thin, nullptr);
                const std::vector<uint32_t> got(thin->getBits(), thin->getBits() + thin->getWordCount());
                EXPECT_TRUE(got == entry.second) << (entry.first == &a ? "first scan" : "second scan");
            }
        }
    }
    setWorkerThreadCount(0);
}

// Grids of so many cells that a key's bits below its bucket need more than
// 32 bits are thinned as the others.
TEST(PointThinning, WrittenPointsOfAVeryLargeGrid)
{
    // Two tight clusters 30 m apart in each axis: 1 mm cells over a box of
    // some 3 * 10^13 cells.
    std::vector<Vector3f> clusters;
    orvSrand(17);
    for (int i = 0; i < 20000; ++i) {
        const float base = i % 2 ? 30.0f : 0.0f;
        clusters.emplace_back(base + 0.02f * float(orvRand()) / ORV_RAND_MAX,
                              base + 0.02f * float(orvRand()) / ORV_RAND_MAX,
                              base + 0.02f * float(orvRand()) / ORV_RAND_MAX);
    }
    // A floor of 50,000 places visited 80,000 times in a shuffled order,
    // and one point high above: every floor point falls into one bucket of
    // cells, which finds tens of thousands of firsts among points seen
    // before.
    std::vector<Vector3f> places;
    for (int i = 0; i < 50000; ++i)
        places.emplace_back(10.0f * float(orvRand()) / ORV_RAND_MAX, 10.0f * float(orvRand()) / ORV_RAND_MAX, 0.0f);
    std::vector<Vector3f> floor;
    for (int i = 0; i < 80000; ++i)
        floor.push_back(places[size_t((i < 50000 ? i * 7919 : orvRand() * 7 + orvRand()) % 50000)]);
    floor.emplace_back(5.0f, 5.0f, 1000.0f);

    for (const std::vector<Vector3f>* points : {&clusters, &floor}) {
        const float spacing = 0.001f;
        const std::string expected = expectedText(*points, spacing);
        // Some cells hold several points.
        ASSERT_LT(std::count(expected.begin(), expected.end(), '\n'), long(points->size()));
        std::ostringstream out;
        writeThinnedPoints(points->data(), int(points->size()), spacing, out);
        EXPECT_TRUE(out.str() == expected) << (points == &floor ? "floor" : "clusters");
    }
}

// Coordinates are written as a stream writes them with four decimals: the
// exact value rounded, ties to even, the sign kept on values that round to
// zero, and values beyond what a scaled integer holds.
TEST(PointThinning, WrittenCoordinatesRoundAsAStreamDoes)
{
    std::vector<float> values = {0.0f, -0.0f, -0.00001f, 0.00004999f, 9999.99995f, -9999.99995f, 1e11f, -3e12f,
                                 -1e15f, 123456.78f};
    // Exact ties at the fifth decimal.
    for (int k = -80; k <= 80; ++k)
        values.push_back(float(k) / 32.0f + float(k % 7) * 1000.0f);
    orvSrand(23);
    for (int i = 0; i < 2000; ++i) {
        // Any sign, mantissa and magnitude up to about 10^13.
        const uint32_t bits = (uint32_t(orvRand()) << 17) ^ (uint32_t(orvRand()) << 2) ^ uint32_t(orvRand());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v) && std::fabs(v) < 1e13f)
            values.push_back(v);
    }
    // One point per value, each in a cell of its own along x.
    std::vector<Vector3f> points;
    for (size_t i = 0; i < values.size(); ++i)
        points.emplace_back(float(i), values[i], values[values.size() - 1 - i]);
    std::ostringstream out;
    writeThinnedPoints(points.data(), int(points.size()), 0.5f, out);
    EXPECT_TRUE(out.str() == expectedText(points, 0.5f));
    EXPECT_NE(out.str().find("0.0000 -0.0000 "), std::string::npos);
}
