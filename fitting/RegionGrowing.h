#pragma once
// Region-growing segmentation of a scan image from a line the user drew.
//
// growRegionFromLine seeds a region with the line's pixels, dilates it in
// image space until it meets an edge pixel or another region, fits the
// requested models, grows it further in 3D with the fitted model as the
// acceptance test, refits, and finally labels the region's pixels in the
// region-id map and stores the model in the region record. Every stage prints
// its processor time on standard output.
//
// Maps are row-major (index row * width + column) and have width x height
// entries for the scan passed in: the edge map one byte per pixel (nonzero =
// edge), the region-id map one int per pixel (-1 = free, else a region id).
// Row 0 and column 0 never join a region by growth (only as line pixels).

#include "fitting/SegmentedRegion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <deque>

class ModelFit;
class ScanImage;

// Results of growRegionFromLine.
enum RegionGrowResult {
    RegionGrowFailed = -2, // bad arguments or memory exhausted; nothing written
    RegionGrowLineRejected = -1, // the line meets an edge or another region
    RegionGrowNoModel = 0,
    RegionGrowMade = 1
};

// FIFO of (column, row) pairs.
class PointQueue {
public:
    void init() { items.clear(); }
    void push(const PixelPos& p) { items.push_back(p); }
    bool pop(PixelPos& out)
    {
        if (items.empty())
            return false;
        out = items.front();
        items.pop_front();
        return true;
    }
    int count() const { return static_cast<int>(items.size()); }

private:
    std::deque<PixelPos> items;
};

// An axis segment and a radius, as the cylinder fit returns them.
struct CylinderAxis {
    Vector3d start;
    Vector3d end;
    double radius = 0.0;
};

// The eight neighbours as (row offset, column offset), in the order every
// stage visits them.
extern const int regionNeighbourOffsets[8][2];

// The values of the eight neighbours of (row, column), -1 outside the image.
void neighbourBytes8(const std::uint8_t* image, int width, int height, int row, int column, int out[8]);
void neighbourInts8(const int* image, int width, int height, int row, int column, int out[8]);

// Bresenham's line from (column0, row0) to (column1, row1), both ends
// included, pushed onto the queue in order.
void rasterLine(int column0, int row0, int column1, int row1, PointQueue& queue);

// Distance from point to the segment start-end (to start when the segment is
// shorter than 2e-7 in every coordinate).
double distanceToSegment(const Vector3d& start, const Vector3d& end, const Vector3d& point);
// Angle between a and b in radians; 0 when either has length 0.
double vectorAngle(const Vector3d& a, const Vector3d& b);
// unit((p2 - p1) x (p3 - p2)).
Vector3d triangleNormal(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);

// True when point lies within tolerance of the plane n . x + d = 0 (usePlane)
// or of the cylinder surface (useCylinder).
bool fitsRegionModel(const Vector3d& point, bool usePlane, bool useCylinder, const Vector3d& planeNormal,
    double planeOffset, const CylinderAxis& cylinder, double tolerance);

// Grows the region of regionId from the line (column0, row0)-(column1, row1).
// modelFlags[0] asks for a plane, modelFlags[1] for a cylinder. fitSettings is
// the template of the fits; its tolerance is the 3D acceptance distance.
// Returns a RegionGrowResult. On entry the record's kind becomes 0 and its
// pixel list is emptied; the region-id map is written only when the result
// is 1 and the final fit succeeded. Memory exhaustion is reported through the
// fitting engine's message function and answered with RegionGrowFailed.
int growRegionFromLine(ScanImage* scan, const std::uint8_t* edgeMap, int* regionIdMap, int row0, int column0, int row1,
    int column1, int regionId, SegmentedRegion& region, const char* modelFlags, const ModelFit& fitSettings);

// The final grow-and-fit stage again for a region that is already labelled in
// the region-id map: grows from its pixels with its model (the edge map is not
// consulted), refits, and labels and appends the pixels it gained. Returns
// RegionGrowMade, or RegionGrowFailed (nothing changed) for bad arguments or
// when memory runs out.
int regrowRegion(ScanImage* scan, int* regionIdMap, int regionId, SegmentedRegion& region, const ModelFit& fitSettings);
