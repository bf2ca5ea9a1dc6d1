#pragma once
// The outline of a plane region of the segmentation: traced around the
// region's pixels in the region-id map, simplified into a polygon
// (ContourOptimiser.h) and expressed in a 2D frame on the fitted plane.
//
// Planes here are n . x + d = 0 with a unit normal n.

#include "math/Vector3.h"

#include <utility>
#include <vector>

class ScanImage;
class SegmentedRegion;

class RegionBoundary {
public:
    // (u, v) in the plane frame, metres.
    std::vector<std::pair<double, double>> planeOutline;
    // Point of the plane nearest the scanner origin: -d * n.
    Vector3d origin;
    Vector3d uAxis;
    Vector3d vAxis; // n x uAxis
    // (row, column) in pixel coordinates; pixel (r, c) covers [r, r+1] x [c, c+1].
    std::vector<std::pair<double, double>> pixelOutline;

    // Empties both outlines; the frame stays.
    void clear();

    // trace over the region's bounds, then optimise with level 0 and four
    // stages.
    void extract(const int* regionIdMap, const SegmentedRegion& region, int regionId, ScanImage* scan,
        const Vector3d& normal, double d);
    // Traces the outline of the pixels carrying regionId, searching the start
    // pixel within the bounds (inclusive). No outline for an image narrower or
    // lower than 2 pixels or a region without two touching pixels.
    void trace(
        const int* regionIdMap, int minRow, int minColumn, int maxRow, int maxColumn, int regionId, ScanImage* scan);
    // Fills the frame and the plane outline: each pixel-outline point is the
    // place where the ray from the scanner origin through its pixel meets the
    // plane.
    void projectToPlane(ScanImage* scan, const Vector3d& normal, double d);
    // Replaces the pixel outline by an optimised polygon and projects it onto
    // the plane; when the polygon comes out invalid the traced outline stays.
    // level: representation level 0..10; stages: 1..4.
    void optimise(ScanImage* scan, const Vector3d& normal, double d, int level, int stages);
};

// One step counter-clockwise on screen through the eight directions, forced
// inside the h x w image for the pixel (row, column). Directions are (row
// step, column step).
void stepBoundaryDirection(int& rowStep, int& columnStep, int row, int column, int height, int width);
