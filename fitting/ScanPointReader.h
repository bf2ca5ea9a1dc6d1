#pragma once
// Every point of the scans about an outline, as a fit takes them
// (CloudOutline::scanPoints), with the points the scanner mixed set aside.
//
// Where a beam's spot straddles an edge (a pipe's silhouette with the wall a
// few centimetres behind it) the scanner returns one range between the two
// surfaces: a point floating beside the object, just off its surface where
// the beam grazed it. A fit takes such points on the object's outline as
// its own and comes out too large, however many other points it has. They
// are set aside where they lie at a silhouette: their steps to their
// neighbours in the scan run along their beam, as those of a point between
// two surfaces do (the direction test of the mixed-pixel filters,
// DeviationTest::pointIsMixed), and along a row or a column of the scan a
// pixel beside them lies nearer or farther by a jump (besideAJump). That
// also sets aside the last points of a surface where it turns away from the
// beam at its silhouette (a pipe's flank), which a beam straddling the
// silhouette mixes and a beam's direction noise throws off the object. A
// surface seen obliquely (a floor at a grazing angle, a wall or a pipe run
// seen along its length) steps along the beam too, but evenly, with no jump:
// it keeps its points at every incidence.

#include "fitting/CloudSurfaces.h"
#include "fitting/ScanAreaPixels.h"
#include "math/Vector3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The direction test: a step to a neighbour within this angle of the beam
// fails, and more than this many failures of the eight mark the point. A
// few mixed points across an edge make steps of a few centimetres each over
// the beams' spacing, within a quarter of a right angle of the beam at the
// spacings of a plant scan; a point between two surfaces fails on both
// sides, while one beside a single edge fails on one (three neighbours).
constexpr double mixedPixelGrazingDegrees = 25.0;
constexpr int mixedPixelFailures = 3;

// The jump that makes a silhouette: along a scan line, a pixel within two
// of the point lies nearer or farther than it by more than mixedPixelRise
// times what the line's usual step makes over four steps (the median of
// its steps up to mixedPixelReach pixels out, but the point's own two: a
// surface seen obliquely steps evenly on, however long its steps), and by
// more than mixedPixelLeastJump (a floor seen at a grazing angle steps
// long and short by a centimetre or two from beam to beam by its noise,
// while a scanner mixes surfaces a few centimetres apart and more).
constexpr int mixedPixelReach = 6;
constexpr double mixedPixelRise = 2.5;
constexpr double mixedPixelLeastJump = 0.024;
// A point within a jump: its range between a pixel up to this many before it
// and one up to this many after it, apart by the jump (the few pixels a spot
// mixes in a row; a surface seen obliquely steps less over them than the
// jump's rise above its usual step), more than this share of the jump from
// either.
constexpr int mixedPixelAcross = 3;
constexpr double mixedPixelWithin = 0.1;
// Each end of such a jump stands on a surface: the pixel beyond it lies
// less than this share of the jump from it towards the point, or farther
// out.
constexpr double mixedPixelSide = 0.3;
// And the jump is more than this many times the usual step along the scan
// line across this one (what a surface seen obliquely that way makes from
// pixel to pixel, and mixes within a spot).
constexpr double mixedPixelAcrossRise = 2.0;

// The ranges along one scan line about a point, ranges[reach] the point's
// own (0 where a pixel has none), and where given the ranges along the scan
// line across it (as many, the point's own in the middle): whether the
// point stands beside a jump or within one.
bool besideAJump(const float* ranges, int reach, const float* across = nullptr);

// The pixels of one scan to read, and where the scan stands: a pixel's
// point p in the scanner's own frame (the scanner at its origin) is
// at + x p.x + y p.y + z p.z in the frame of the fit.
struct ScanArea {
    // The point of the pixel in the scanner's frame; false where it has
    // none.
    std::function<bool(int column, int row, Vector3d& p)> pointAt;
    // Where set, the points of rows of one column at once, each as pointAt
    // gives it (has: whether it gives one), for rows inside the scan.
    std::function<void(int column, const int* rows, int count, Vector3d* points, char* has)> columnAt;
    int width = 0, height = 0; // the scan's
    Vector3d at, x, y, z;
    // The pixels to read: columns and rows from the first to before the
    // end.
    int column0 = 0, row0 = 0, column1 = 0, row1 = 0;
};

// Per point of a cloud that a lasso took (in the frame of the outline's
// scans): non-zero for those the outline's scans set aside as mixed (the
// same points, as the view drew them). All zero where the outline knows
// none.
std::vector<char> pointsTheScannerMixed(const std::vector<Vector3d>& points, const CloudOutline& outline);

// The points of a cloud a lasso took less those the outline's scans set
// aside as mixed (pointsTheScannerMixed, its flags in mixed): what every fit
// from an outline is made of, for the points the scanner mixed at an edge
// are no object's. False, kept left empty, where none were set aside.
bool pointsLessTheMixed(const std::vector<Vector3d>& points, const CloudOutline& outline, std::vector<Vector3d>& kept,
    std::vector<char>& mixed);

class ScanPointReader {
public:
    explicit ScanPointReader(std::vector<ScanArea> areas);

    // The points of the areas within the box from low to high, the mixed
    // ones set aside. The areas are read in blocks: a block whose middle
    // lies further outside the box than its corners lie from its middle
    // holds no point in it and is passed over; each block is read once and
    // kept, for the fit asks for the points of several boxes about the same
    // place.
    std::vector<Vector3d> operator()(const Vector3d& low, const Vector3d& high);

    // The points of the areas within the box that were set aside.
    std::vector<Vector3d> mixedIn(const Vector3d& low, const Vector3d& high);

    // The points set aside so far, of the blocks read.
    int setAside() const { return mixedCount; }

    // The outline's scanPoints and mixedPoints, read by one reader of the
    // areas.
    static void install(std::vector<ScanArea> areas, CloudOutline& outline);

private:
    struct Block {
        bool summarised = false, hasMiddle = false, whole = false, read = false;
        Vector3d middle;
        double reach = 0.0;
        std::vector<Vector3d> points;
        std::vector<Vector3d> mixed;
    };
    // Each block of the areas that may hold points in the box, read.
    template <class Take> void visit(const Vector3d& low, const Vector3d& high, Take&& take);
    void summarise(const ScanArea& area, const scanareapixels::BlockPixels& pixels, Block& b) const;
    void read(const ScanArea& area, int c0, int r0, int c1, int r1, Block& b);
    // The points of the kept list of each block within the box.
    std::vector<Vector3d> inBox(const Vector3d& low, const Vector3d& high, std::vector<Vector3d> Block::*kept);

    std::vector<ScanArea> areas;
    // Each area's blocks by block column, then block row, summarised when
    // the area is first visited.
    std::vector<std::vector<Block>> blocks;
    int mixedCount = 0;
};
