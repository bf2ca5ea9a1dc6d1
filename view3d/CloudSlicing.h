#pragma once
// The points of a slab, scan by scan: the core of the 3D views' slice
// command, without the view. Each scan's valid pixels that pass the
// request's range and intensity limits and lie in the slab become lines of
// "x y z" text (four decimals, the C locale), at most one a grain cell of the
// slab's frame over all scans added.

#include "math/Vector3.h"

#include <string>
#include <unordered_set>

class ScanImage;
struct CloudSlicerParameters;

class SliceCollector {
public:
    explicit SliceCollector(const CloudSlicerParameters& request);

    // Adds the scan's points; T carries the scan's points into the world
    // (16 doubles, column convention). The number of points added.
    long long addScan(ScanImage& scan, const double* T);

    const std::string& text() const { return lines; }
    long long count() const { return points; }

    // The slab's axes: x along the normal, z along the in-plane direction
    // made square to it, y completing a right-handed frame; turned a quarter
    // about the normal when the request says so.
    static void axes(const CloudSlicerParameters& request, Vector3d& x, Vector3d& y, Vector3d& z);

private:
    struct Cell {
        long long x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        size_t operator()(const Cell& c) const;
    };

    const CloudSlicerParameters& request;
    Vector3d ax, ay, az;
    double grain;
    std::unordered_set<Cell, CellHash> taken;
    std::string lines;
    long long points = 0;
};
