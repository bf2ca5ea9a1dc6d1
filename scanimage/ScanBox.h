#pragma once
// The rows and columns of a scanner scan that can see a box in space.
//
// M is 16 doubles, row-major, applied to column vectors (translation in
// elements 3, 7, 11): it carries box coordinates into the scanner frame, so
// callers pass the inverse of the scan's pose in that convention.

#include "math/IndexedPoint.h"
#include "math/List.h"
#include "math/VoxelGrid.h"
#include "scanimage/Frustum.h"
#include "scanimage/RevolutionLayout.h"

class ScanImage;

// The number of azimuth records of a scanner scan file (one per image column
// of the full-resolution scan). The scan file implements it; a scan that does
// not is treated as having one record per image column.
class AzimuthRecordSource {
public:
    virtual ~AzimuthRecordSource();
    virtual int getAzimuthRecordCount() const = 0;
};

// 1 inside, 0 outside a closed polygon (the last vertex joins the first) by
// the even-odd crossing rule on x and y; an empty list answers 0.
int pointInPolygonXY(const List<IndexedPoint>& polygon, const Vector3d& point);

// Appends (so call once on a fresh Frustum) the corners of the grid's box,
// the face lists and the edges, and computes the face planes.
void setBoxCorners(Frustum& frustum, const VoxelGrid& grid);
void computeFacePlanes(Frustum& frustum);
// Strictly inside all six faces; a point on a face is outside.
bool isPointInsideFrustum(const FrustumFace faces[6], double x, double y, double z);
// Whether an edge, seen from above in the scanner frame, crosses the ray from
// the scanner along d0; flags the first such edge.
bool checkCrossesStartLine(Frustum& frustum, const double* M, const Vector3d& d0);
// Whether the scanner's vertical axis passes through a face, seen from above.
bool checkZPiercesFrustum(Frustum& frustum, const double* M);
void getDistanceRange(Frustum& frustum, const double* M, double& minDist, double& maxDist);

struct ScanWindow {
    int partialMinX = 0;
    int partialMaxX = 0;
    int partialMinY = 0;
    int partialMaxY = 0;
    bool originWithinVolume = false;
    bool crossesStartLine = false;
    bool zPiercesFrustum = false;
};

// The window of the scan that sees the box. With crossesStartLine the window
// is columns partialMinX .. W - 1 together with 0 .. partialMaxX. A null
// scan leaves every output untouched.
void getScanWindowOfBox(Frustum& frustum, const double* M, ScanImage* scan, int& partialMinX, int& partialMaxX,
                        int& partialMinY, int& partialMaxY, bool& originWithinVolume, bool& crossesStartLine,
                        bool& zPiercesFrustum, double& minDist, double& maxDist);
inline void getScanWindowOfBox(Frustum& frustum, const double* M, ScanImage* scan, ScanWindow& w, double& minDist,
                               double& maxDist)
{
    getScanWindowOfBox(frustum, M, scan, w.partialMinX, w.partialMaxX, w.partialMinY, w.partialMaxY,
                       w.originWithinVolume, w.crossesStartLine, w.zPiercesFrustum, minDist, maxDist);
}

// The corners along the twelve edges as one polyline, with a spike along the
// inward normal of each face unless plain is set.
void printFrustum(const Frustum& frustum, bool plain);
