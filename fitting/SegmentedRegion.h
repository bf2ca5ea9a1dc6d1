#pragma once
// One region of the scan-image segmentation: its pixels, its bounds, the model
// fitted to it and, for a plane, its outline. The edge extraction creates one
// empty record per request and hands it to growRegionFromLine.
//
// Plane sign: the region growing and the outline work with the plane
// n . x + d = 0 (d = planeOffset()), while the stored PlaneCore keeps the
// fitting engine's form n . x = distance. setPlane and planeOffset are the
// only places that convert between the two.

#include "fitting/CylinderCore.h"
#include "fitting/PlaneCore.h"
#include "fitting/RegionBoundary.h"
#include "math/Vector3.h"

#include <vector>

// A pixel position: (column, row).
struct PixelPos {
    int column = 0;
    int row = 0;
};

// The value record of the segmentation-tolerance prompt; the region growing
// itself takes its distance tolerance from the fit settings.
struct RegionGrowParams {
    double tolerance = 0.02;
};

class SegmentedRegion {
public:
    enum Kind { KindNone = 0, KindPlane = 1, KindCylinder = 2 };

    // Bounds, zero when the record is made.
    int minRow = 0;
    int minColumn = 0;
    int maxRow = 0;
    int maxColumn = 0;
    std::vector<PixelPos> pixels;
    int kind = KindNone;
    RegionBoundary boundary;
    PlaneCore plane;
    CylinderCore cylinder;

    SegmentedRegion() = default;
    SegmentedRegion(const SegmentedRegion&) = delete;
    SegmentedRegion& operator=(const SegmentedRegion&) = delete;

    // The plane n . x + d = 0 with a unit normal.
    void setPlane(const Vector3d& unitNormal, double d);
    // d of n . x + d = 0 for the stored plane.
    double planeOffset() const { return -plane.distance; }
    void setCylinder(const Vector3d& axisStart, const Vector3d& axisEnd, double radius);

    PlaneCore& getPlane() { return plane; }
    CylinderCore& getCylinder() { return cylinder; }

    // Traces the outline of a plane region in the region-id map and replaces
    // it by its optimised polygon on the plane (nothing for other kinds).
    void extractBoundary(const int* regionIdMap, int regionId, ScanImage* scan);
};
