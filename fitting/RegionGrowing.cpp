/*
 * Grows a plane or cylinder region in a scan image from a line between two pixels, or extends an
 * existing region. growRegionFromLine and regrowRegion check their input and hand over to a
 * Grower, which keeps its progress in two scratch maps: state says how a pixel has been handled,
 * work whether it belongs to the region. A new region spreads in 2D until it meets an edge or
 * another region, is fitted, spreads over pixels that match the fit, is fitted again and spreads
 * once more across edges. The shared id map is written after the last fit.
 */
#include "fitting/RegionGrowing.h"

#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "scanimage/ScanImage.h"
#include "services/MessageKind.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <vector>

// Entries are (row step, column step), and the neighbour functions below fill out[k] from entry k.
const int regionNeighbourOffsets[8][2]
    = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 } };

void neighbourBytes8(const std::uint8_t* image, int width, int height, int row, int column, int out[8])
{
    for (int k = 0; k < 8; ++k) {
        const int r = row + regionNeighbourOffsets[k][0];
        const int c = column + regionNeighbourOffsets[k][1];
        // Image bytes lie in 0 to 255, so -1 marks a place outside the image without ambiguity.
        out[k] = (r < 0 || c < 0 || r >= height || c >= width) ? -1 : image[r * width + c];
    }
}

void neighbourInts8(const int* image, int width, int height, int row, int column, int out[8])
{
    for (int k = 0; k < 8; ++k) {
        const int r = row + regionNeighbourOffsets[k][0];
        const int c = column + regionNeighbourOffsets[k][1];
        // The value for outside, -1, differs from WorkUntouched. When run and regrow look for
        // region pixels with untouched neighbours, the image border therefore does not count as
        // open ground.
        out[k] = (r < 0 || c < 0 || r >= height || c >= width) ? -1 : image[r * width + c];
    }
}

// Integer line stepping: e decides when the shorter axis advances. From (0, 0) to (3, 1) e starts
// at 2 * 1 - 3 = -1 and the queue receives (0, 0), (1, 0), (2, 1), (3, 1). The end point is pushed
// after the loop, so a line of length zero yields exactly one pixel.
void rasterLine(int x0, int y0, int x1, int y1, PointQueue& queue)
{
    int dx = std::abs(x1 - x0);
    int dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const bool steep = dy > dx;
    const int longer = steep ? dy : dx;
    const int shorter = steep ? dx : dy;
    int x = x0, y = y0;
    int e = 2 * shorter - longer;
    for (int i = 0; i < longer; ++i) {
        queue.push(PixelPos { x, y });
        while (e >= 0) {
            if (steep)
                x += sx;
            else
                y += sy;
            e -= 2 * longer;
        }
        if (steep)
            y += sy;
        else
            x += sx;
        e += 2 * shorter;
    }
    queue.push(PixelPos { x1, y1 });
}

double distanceToSegment(const Vector3d& start, const Vector3d& end, const Vector3d& p)
{
    const Vector3d d = end - start;
    // A segment this short is treated as a point, which also keeps dot(d, d) from being zero in
    // the division below.
    if (std::fabs(d.x) < 2e-7 && std::fabs(d.y) < 2e-7 && std::fabs(d.z) < 2e-7)
        return length(p - start);
    const double t = dot(p - start, d) / dot(d, d);
    // Beyond either end the nearer end point counts, not the infinite line. For a segment from (0,
    // 0, 0) to (0, 0, 2) and p = (3, 0, 6), t is 12 / 4 = 3 and the result is the distance to the
    // end, 5.
    if (t < 0.0 || t > 1.0) {
        const double toStart = length(p - start);
        const double toEnd = length(p - end);
        return toEnd < toStart ? toEnd : toStart;
    }
    return length(p - (start + d * t));
}

double vectorAngle(const Vector3d& a, const Vector3d& b)
{
    const double la = length(a), lb = length(b);
    if (la == 0.0 || lb == 0.0)
        return 0.0;
    const double c = dot(a, b) / (la * lb);
    // Rounding can push the cosine of nearly parallel vectors just past 1 or -1, where acos
    // returns NaN.
    if (c > 0.9999999999)
        return 0.0;
    if (c < -0.9999999999)
        return M_PI;
    return std::acos(c);
}

Vector3d triangleNormal(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    return unit(cross(p2 - p1, p3 - p2));
}

bool fitsRegionModel(const Vector3d& p, bool usePlane, bool useCylinder, const Vector3d& n, double d,
    const CylinderAxis& cylinder, double tolerance)
{
    // Matching one enabled model is enough. With a cylinder radius of 0.10 and a tolerance of
    // 0.01, a point 0.108 from the axis matches and one at 0.12 does not.
    if (usePlane && std::fabs(dot(n, p) + d) <= tolerance)
        return true;
    return useCylinder && std::fabs(cylinder.radius - distanceToSegment(cylinder.start, cylinder.end, p)) <= tolerance;
}

namespace {

// Seed pixels wait to be expanded by dilate and Candidate pixels form its next wave. Front marks
// pixels from which the 3D growth continues, and Absorbed marks pixels that joined the region in a
// flood without being on its rim.
enum PixelState : std::uint8_t { Untouched = 0, Seed = 1, Visited = 2, Candidate = 3, Absorbed = 4, Front = 5 };

// Values of the work map besides the region id. Both are negative, and the entry functions refuse
// negative ids, so an id can never be confused with them.
constexpr int WorkUntouched = -2;
constexpr int WorkDilated = -1;

class StageTimer {
public:
    StageTimer()
        : start(std::clock())
    {
    }
    double seconds() const { return double(std::clock() - start) / CLOCKS_PER_SEC; }
    void print(const char* stage) const { std::cout << stage << " ==> CPU Seconds: " << seconds() << "\n"; }

private:
    std::clock_t start;
};

// The fits of one stage and the choice between them.
struct StageFit {
    bool planeOk = false;
    Vector3d normal;
    double offset = 0.0; // n . x + offset = 0
    double planeRms = 0.0;
    bool cylinderOk = false;
    CylinderAxis cylinder;
    double cylinderRms = 0.0;

    // 0 none, 1 plane, 2 cylinder: a cylinder only when its rms is smaller
    // and its radius below 0.8 m.
    int choice() const
    {
        // With both fits good, plane rms 0.004 and cylinder rms 0.003 choose the cylinder at
        // radius 0.5 but the plane at radius 0.9. The radius limit is not applied when the
        // cylinder is the only good fit.
        if (planeOk && cylinderOk)
            return (cylinderRms < planeRms && cylinder.radius < 0.8) ? 2 : 1;
        if (planeOk)
            return 1;
        return cylinderOk ? 2 : 0;
    }
};

// Holds the work of a single run or regrow call. It keeps pointers and references to the caller's
// scan, maps, region and settings, so these must outlive it. edges may be null for regrow, whose
// path never calls blocked or growFirst, the methods that read it.
class Grower {
public:
    Grower(ScanImage* scan, const std::uint8_t* edgeMap, int* regionIdMap, int regionId, SegmentedRegion& region,
        const char* flags, const ModelFit& settings)
        : scan(scan)
        , edges(edgeMap)
        , ids(regionIdMap)
        , id(regionId)
        , region(region)
        , usePlane(flags[0] != 0)
        , useCylinder(flags[1] != 0)
        , settings(settings)
        , tolerance(settings.getTolerance())
        , w(scan->getWidth())
        , h(scan->getHeight())
    {
    }

    int run(int row0, int column0, int row1, int column1);
    int regrow();

private:
    // Row 0 and column 0 are excluded as well as everything outside, so growth never enters them;
    // pixels of the starting line itself are not subject to this test.
    bool inDomain(int r, int c) const { return r > 0 && r < h && c > 0 && c < w; }
    bool valid(const PixelPos& p) const { return scan->isPixelValid(p.row, p.column); }
    Vector3d point(int column, int row) const
    {
        Vector3d p;
        scan->getPoint(column, row, p);
        return p;
    }
    int index(int r, int c) const { return r * w + c; }
    // In the id map -1 means that no region owns the pixel.
    bool blocked(int r, int c) const { return edges[index(r, c)] != 0 || ids[index(r, c)] != -1; }

    // Turns the line into the first seeds and returns false, with the scratch maps still
    // untouched, when an end or an interior pixel is blocked.
    bool seed(int row0, int column0, int row1, int column1);
    void dilate();
    void flood(const PixelPos& from);
    void sample(std::vector<double>& xyz, bool onlyValid, bool onlyFree) const;
    StageFit fitSample(const std::vector<double>& xyz) const;
    bool planePassesTriangleTest(const Vector3d& normal) const;
    void growFirst(const StageFit& fit);
    void storeModel(const StageFit& fit, int choice);
    void growFinal();

    ScanImage* scan;
    const std::uint8_t* edges;
    int* ids;
    int id;
    SegmentedRegion& region;
    bool usePlane;
    bool useCylinder;
    const ModelFit& settings;
    double tolerance;
    int w;
    int h;

    std::vector<std::uint8_t> state;
    std::vector<int> work;
    std::vector<PixelPos> seeds;
    std::vector<PixelPos> regionPixels;
    std::vector<PixelPos> candidates;
    std::vector<PixelPos> front;
};

bool Grower::seed(int row0, int column0, int row1, int column1)
{
    if (blocked(row0, column0) || blocked(row1, column1))
        return false;
    PointQueue line;
    rasterLine(column0, row0, column1, row1, line);
    // Pixels that share a row or a column with an end pixel are not tested:
    // the line may slip along an edge there.
    auto interior = [&](const PixelPos& p) {
        // In a horizontal or vertical line every pixel shares a row or column with the ends, so
        // none is interior: just the ends are tested and no neighbours are added below.
        return p.column != column0 && p.column != column1 && p.row != row0 && p.row != row1;
    };
    std::vector<PixelPos> pixels;
    pixels.reserve(line.count());
    PixelPos p;
    while (line.pop(p))
        pixels.push_back(p);
    for (const PixelPos& q : pixels)
        if (interior(q) && blocked(q.row, q.column))
            return false;
    for (const PixelPos& q : pixels) {
        state[index(q.row, q.column)] = Seed;
        seeds.push_back(q);
        if (!interior(q))
            continue;
        for (const auto& o : regionNeighbourOffsets) {
            const int r = q.row + o[0], c = q.column + o[1];
            // Adding the neighbours widens the line to a band. A line pixel may be listed here
            // first and again on its own turn; dilate skips the second entry.
            if (inDomain(r, c) && state[index(r, c)] == Untouched) {
                state[index(r, c)] = Seed;
                seeds.push_back(PixelPos { c, r });
            }
        }
    }
    return true;
}

// Spreads from a pixel that has just joined the region over all connected WorkDilated pixels and
// gives them the region id. Changing work before the push ensures that each pixel is queued and
// listed once. Pixels still waiting to be expanded become Front, which takes them out of the 2D
// dilation and makes them the start of growFirst.
void Grower::flood(const PixelPos& from)
{
    PointQueue queue;
    queue.push(from);
    PixelPos p;
    while (queue.pop(p)) {
        for (const auto& o : regionNeighbourOffsets) {
            const int r = p.row + o[0], c = p.column + o[1];
            if (!inDomain(r, c))
                continue;
            const int i = index(r, c);
            if (work[i] != WorkDilated)
                continue;
            work[i] = id;
            regionPixels.push_back(PixelPos { c, r });
            if (state[i] == Candidate || state[i] == Seed) {
                state[i] = Front;
                front.push_back(PixelPos { c, r });
            } else {
                state[i] = Absorbed;
            }
            queue.push(PixelPos { c, r });
        }
    }
}

// Expands the seeds in waves, one ring of free neighbours at a time. Nothing joins the region
// until a seed touches a blocked pixel; without any such contact regionPixels stays empty and run
// ends with RegionGrowNoModel, as there is nothing to fit.
void Grower::dilate()
{
    for (;;) {
        int processed = 0;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            const PixelPos q = seeds[s];
            const int i = index(q.row, q.column);
            // Skips duplicate entries and seeds that a flood earlier in this wave has already
            // moved into the region.
            if (state[i] != Seed)
                continue;
            ++processed;
            state[i] = Visited;
            work[i] = WorkDilated;
            for (const auto& o : regionNeighbourOffsets) {
                const int r = q.row + o[0], c = q.column + o[1];
                if (!inDomain(r, c) || state[index(r, c)] != Untouched)
                    continue;
                if (!blocked(r, c)) {
                    state[index(r, c)] = Candidate;
                    work[index(r, c)] = WorkDilated;
                    candidates.push_back(PixelPos { c, r });
                    continue;
                }
                // First contact with an edge or a region: everything dilated
                // so far that is connected to this seed joins the region.
                work[i] = id;
                regionPixels.push_back(q);
                flood(q);
                break;
            }
        }
        seeds.swap(candidates);
        candidates.clear();
        // A candidate that was flooded during the wave is now Front. It keeps that state, so the
        // next wave passes over it.
        for (const PixelPos& q : seeds)
            if (state[index(q.row, q.column)] == Candidate)
                state[index(q.row, q.column)] = Seed;
        if (processed == 0)
            break;
    }
}

void Grower::sample(std::vector<double>& xyz, bool onlyValid, bool onlyFree) const
{
    xyz.clear();
    // Thinning keeps the fit affordable for large regions: 100 pixels are all considered, while
    // 101 pixels leave 25. The counter runs before the validity and ownership tests, so rejected
    // pixels use up their turn and the sample can be smaller still.
    const bool thin = regionPixels.size() > 100;
    int counter = 0;
    for (const PixelPos& p : regionPixels) {
        if (thin) {
            // One pixel in four: the 4th, 8th, 12th ...
            if (counter != 3) {
                ++counter;
                continue;
            }
            counter = 0;
        }
        if (onlyValid && !valid(p))
            continue;
        if (onlyFree && ids[index(p.row, p.column)] != -1)
            continue;
        const Vector3d v = point(p.column, p.row);
        xyz.push_back(v.x);
        xyz.push_back(v.y);
        xyz.push_back(v.z);
    }
}

StageFit Grower::fitSample(const std::vector<double>& xyz) const
{
    StageFit fit;
    const int count = static_cast<int>(xyz.size() / 3);
    // An empty sample returns with both fits marked as failed, which makes choice return 0.
    if (count == 0)
        return fit;
    std::vector<char> flags(count);
    double ratio = 0.0;
    if (usePlane)
        fit.planeOk = fitPlaneToPoints(
            xyz.data(), flags.data(), count, &settings, &fit.normal, &fit.offset, &ratio, &fit.planeRms);
    if (useCylinder)
        fit.cylinderOk = fitCylinderToPoints(xyz.data(), flags.data(), count, &settings, &fit.cylinder.start,
            &fit.cylinder.end, &fit.cylinder.radius, &ratio, &fit.cylinderRms);
    return fit;
}

// Compares the fitted normal with the summed normals of small triangles, each made of a pixel, its
// right neighbour and the one below. A normal may point to either side of the plane, so 20 and 165
// degrees both pass while 90 fails. Without any usable triangle the sum is zero, vectorAngle
// returns 0 and the plane passes.
bool Grower::planePassesTriangleTest(const Vector3d& normal) const
{
    Vector3d sum;
    for (const PixelPos& p : regionPixels) {
        const int r = p.row, c = p.column;
        if (r >= h - 1 || c >= w - 1)
            continue;
        if (work[index(r, c)] != id || work[index(r, c + 1)] != id || work[index(r + 1, c)] != id)
            continue;
        if (!scan->isPixelValid(r, c) || !scan->isPixelValid(r, c + 1) || !scan->isPixelValid(r + 1, c))
            continue;
        sum += triangleNormal(point(c, r), point(c + 1, r), point(c, r + 1));
    }
    const double degrees = vectorAngle(normal, sum) / M_PI * 180.0;
    return !(degrees > 50.0 && degrees < 130.0);
}

// Spreads from the front left by flood, wave by wave, over valid, free, non-edge pixels that match
// the first fit. If both models were fitted, a match with either is enough, since the choice
// between them comes later. Each accepted pixel leaves WorkUntouched at once, so it is added a
// single time and the loop must end.
void Grower::growFirst(const StageFit& fit)
{
    candidates.clear();
    for (;;) {
        bool anyValid = false;
        for (const PixelPos& q : front) {
            if (!valid(q))
                continue;
            anyValid = true;
            const int i = index(q.row, q.column);
            state[i] = Visited;
            if (work[i] == WorkUntouched)
                continue;
            for (const auto& o : regionNeighbourOffsets) {
                const int r = q.row + o[0], c = q.column + o[1];
                if (!inDomain(r, c))
                    continue;
                const int j = index(r, c);
                if (work[j] != WorkUntouched || edges[j] != 0 || !scan->isPixelValid(r, c) || ids[j] != -1)
                    continue;
                if (!fitsRegionModel(
                        point(c, r), fit.planeOk, fit.cylinderOk, fit.normal, fit.offset, fit.cylinder, tolerance))
                    continue;
                state[j] = Front;
                work[j] = work[i];
                regionPixels.push_back(PixelPos { c, r });
                candidates.push_back(PixelPos { c, r });
            }
        }
        // An empty front also ends the loop here, as it contains no valid pixel.
        if (!anyValid)
            break;
        front.swap(candidates);
        candidates.clear();
    }
}

// A choice of 0 changes nothing, so the region keeps the model it had.
void Grower::storeModel(const StageFit& fit, int choice)
{
    if (choice == 1) {
        region.kind = SegmentedRegion::KindPlane;
        region.setPlane(fit.normal, fit.offset);
    } else if (choice == 2) {
        region.kind = SegmentedRegion::KindCylinder;
        region.setCylinder(fit.cylinder.start, fit.cylinder.end, fit.cylinder.radius);
    }
}

// Spreads from seeds using the single model stored in region, so storeModel must have run for this
// region before. The model is not refitted while the waves advance, and new pixels are appended to
// regionPixels, an order regrow relies on.
void Grower::growFinal()
{
    const bool plane = region.kind == SegmentedRegion::KindPlane;
    const bool cylinder = region.kind == SegmentedRegion::KindCylinder;
    const Vector3d normal = region.plane.normal;
    const double offset = region.planeOffset();
    CylinderAxis axis;
    axis.start = region.cylinder.axisStart;
    axis.end = region.cylinder.axisEnd;
    axis.radius = region.cylinder.radius;

    std::vector<PixelPos> next;
    for (;;) {
        bool anyValid = false;
        next.clear();
        for (const PixelPos& q : seeds) {
            if (!valid(q))
                continue;
            anyValid = true;
            const int i = index(q.row, q.column);
            state[i] = Visited;
            if (work[i] != id)
                continue;
            // Edge pixels no longer stop the growth here, only other regions
            // and invalid pixels.
            for (const auto& o : regionNeighbourOffsets) {
                const int r = q.row + o[0], c = q.column + o[1];
                if (!inDomain(r, c))
                    continue;
                const int j = index(r, c);
                if (work[j] != WorkUntouched || !scan->isPixelValid(r, c) || ids[j] != -1)
                    continue;
                if (!fitsRegionModel(point(c, r), plane, cylinder, normal, offset, axis, tolerance))
                    continue;
                state[j] = Front;
                work[j] = id;
                regionPixels.push_back(PixelPos { c, r });
                next.push_back(PixelPos { c, r });
            }
        }
        if (!anyValid)
            break;
        seeds.swap(next);
    }
}

// The stages depend on each other in this order: the first fit needs the pixels gathered by
// dilate, growFirst needs that fit, and growFinal needs the model stored after the second fit. A
// return between stages leaves the id map unchanged.
int Grower::run(int row0, int column0, int row1, int column1)
{
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    state.assign(n, Untouched);
    work.assign(n, WorkUntouched);

    if (!seed(row0, column0, row1, column1))
        return RegionGrowLineRejected;

    {
        StageTimer timer;
        dilate();
        timer.print("2D dilation");
    }

    std::vector<double> xyz;
    StageFit first;
    {
        StageTimer timer;
        // Invalid pixels can be in the region, because the 2D dilation looks at edges and ids but
        // not at validity; they are left out of this fit.
        sample(xyz, true, false);
        first = fitSample(xyz);
        if (!first.planeOk && !first.cylinderOk)
            return RegionGrowNoModel;
        timer.print("First fitting");
    }

    {
        StageTimer timer;
        // A plane that fails the test ends the run even if a cylinder was fitted too.
        if (first.planeOk && !planePassesTriangleTest(first.normal))
            return RegionGrowNoModel;
        timer.print("In case of plane fitting, test if the obtained one is valid");
    }

    {
        StageTimer timer;
        growFirst(first);
        timer.print("First 3D growing stage");
    }

    {
        StageTimer timer;
        // Pixels owned by another region are left out here, so they do not influence the model
        // that steers the final growth.
        sample(xyz, true, true);
        StageTimer fitTimer;
        const StageFit second = fitSample(xyz);
        const int choice = second.choice();
        if (choice == 0)
            return RegionGrowNoModel;
        storeModel(second, choice);
        std::cout << "Fitted points: " << xyz.size() / 3 << "\n";
        fitTimer.print("Fitting with THIRD of the points");
        const Vector3d shown = second.planeOk ? second.normal : Vector3d();
        std::cout << "normal.x: " << shown.x << ", normal.y: " << shown.y << ", normal.z: " << shown.z << "\n";
        std::cout << "distance: " << (second.planeOk ? second.offset : 0.0) << "\n\n";
        timer.print("Second Fitting after the 3D growing stage");
    }

    {
        StageTimer timer;
        seeds.clear();
        int values[8];
        for (const PixelPos& p : regionPixels) {
            if (!valid(p))
                continue;
            neighbourInts8(work.data(), w, h, p.row, p.column, values);
            for (int v : values) {
                // Growth can continue just from pixels with an untouched neighbour. Edge pixels
                // that were never absorbed are still untouched, so the rim along an edge is
                // included and growFinal can cross it.
                if (v == WorkUntouched) {
                    seeds.push_back(p);
                    state[index(p.row, p.column)] = Front;
                    break;
                }
            }
        }
        timer.print("Initialize variables");
    }

    {
        StageTimer timer;
        growFinal();
        timer.print("Final 3D growing stage");
    }

    {
        StageTimer timer;
        sample(xyz, false, false);
        const StageFit last = fitSample(xyz);
        const int choice = last.choice();
        if (choice != 0) {
            storeModel(last, choice);
            // Nothing below allocates, so the shared map is written only
            // once nothing can fail any more.
            int minRow = h, minColumn = w, maxRow = 0, maxColumn = 0;
            for (const PixelPos& p : regionPixels) {
                ids[index(p.row, p.column)] = id;
                if (p.row < minRow)
                    minRow = p.row;
                if (p.column < minColumn)
                    minColumn = p.column;
                if (p.row > maxRow)
                    maxRow = p.row;
                if (p.column > maxColumn)
                    maxColumn = p.column;
            }
            region.pixels.swap(regionPixels);
            region.minRow = minRow;
            region.minColumn = minColumn;
            region.maxRow = maxRow;
            region.maxColumn = maxColumn;
        }
        timer.print("Final fitting stage");
    }
    return region.kind != SegmentedRegion::KindNone ? RegionGrowMade : RegionGrowNoModel;
}

// Extends a region with its stored model and then refits it. The work is done on a copy of the
// pixel list, so a failed allocation or a failed fit leaves the region and the id map as they
// were.
int Grower::regrow()
{
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    state.assign(n, Untouched);
    work.assign(n, WorkUntouched);
    regionPixels = region.pixels;
    for (const PixelPos& p : regionPixels)
        work[index(p.row, p.column)] = id;
    // growFinal appends, so entries from this index on are the new pixels; the loop at the end
    // labels these and widens the bounds for them alone.
    const std::size_t labelled = regionPixels.size();

    seeds.clear();
    int values[8];
    for (const PixelPos& p : regionPixels) {
        if (!valid(p))
            continue;
        neighbourInts8(work.data(), w, h, p.row, p.column, values);
        for (int v : values) {
            if (v == WorkUntouched) {
                seeds.push_back(p);
                state[index(p.row, p.column)] = Front;
                break;
            }
        }
    }
    growFinal();

    std::vector<double> xyz;
    sample(xyz, false, false);
    const StageFit last = fitSample(xyz);
    const int choice = last.choice();
    if (choice == 0)
        return region.kind;
    storeModel(last, choice);
    for (std::size_t i = labelled; i < regionPixels.size(); ++i) {
        const PixelPos& p = regionPixels[i];
        ids[index(p.row, p.column)] = id;
        if (p.row < region.minRow)
            region.minRow = p.row;
        if (p.column < region.minColumn)
            region.minColumn = p.column;
        if (p.row > region.maxRow)
            region.maxRow = p.row;
        if (p.column > region.maxColumn)
            region.maxColumn = p.column;
    }
    region.pixels.swap(regionPixels);
    return region.kind;
}

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

int growRegionFromLine(ScanImage* scan, const std::uint8_t* edgeMap, int* regionIdMap, int row0, int column0, int row1,
    int column1, int regionId, SegmentedRegion& region, const char* modelFlags, const ModelFit& fitSettings)
{
    // Clearing the result first means that every early return leaves a region without model or
    // pixels.
    region.kind = SegmentedRegion::KindNone;
    region.pixels.clear();
    // A negative id would collide with the -1 of unowned pixels and with the markers of the work
    // map.
    if (!scan || !edgeMap || !regionIdMap || !modelFlags || regionId < 0)
        return RegionGrowFailed;
    const int w = scan->getWidth(), h = scan->getHeight();
    if (w <= 0 || h <= 0)
        return RegionGrowFailed;
    // The line's ends index the maps directly: keep them inside the image.
    row0 = clampTo(row0, 0, h - 1);
    row1 = clampTo(row1, 0, h - 1);
    column0 = clampTo(column0, 0, w - 1);
    column1 = clampTo(column1, 0, w - 1);
    try {
        Grower grower(scan, edgeMap, regionIdMap, regionId, region, modelFlags, fitSettings);
        const int result = grower.run(row0, column0, row1, column1);
        // The second fit may already have stored a model before the failure, so the kind is reset.
        if (result != RegionGrowMade)
            region.kind = SegmentedRegion::KindNone;
        return result;
    } catch (const std::bad_alloc&) {
        region.kind = SegmentedRegion::KindNone;
        region.pixels.clear();
        region.pixels.shrink_to_fit();
        if (modelFitMessageCallback)
            modelFitMessageCallback("Not enough memory to grow the region.", MessageError);
        return RegionGrowFailed;
    }
}

int regrowRegion(ScanImage* scan, int* regionIdMap, int regionId, SegmentedRegion& region, const ModelFit& fitSettings)
{
    if (!scan || !regionIdMap || regionId < 0 || region.kind == SegmentedRegion::KindNone)
        return RegionGrowFailed;
    const int w = scan->getWidth(), h = scan->getHeight();
    if (w <= 0 || h <= 0)
        return RegionGrowFailed;
    // The pixel list is used to index the maps without further checks, so one position outside
    // this image rejects the whole call.
    for (const PixelPos& p : region.pixels)
        if (p.row < 0 || p.column < 0 || p.row >= h || p.column >= w)
            return RegionGrowFailed;
    // Enabling just the region's present kind means that the refit can change the parameters but
    // cannot turn a plane into a cylinder or the reverse.
    const char flags[2]
        = { char(region.kind == SegmentedRegion::KindPlane), char(region.kind == SegmentedRegion::KindCylinder) };
    try {
        Grower grower(scan, nullptr, regionIdMap, regionId, region, flags, fitSettings);
        grower.regrow();
        return RegionGrowMade;
    } catch (const std::bad_alloc&) {
        if (modelFitMessageCallback)
            modelFitMessageCallback("Not enough memory to grow the region.", MessageError);
        return RegionGrowFailed;
    }
}
