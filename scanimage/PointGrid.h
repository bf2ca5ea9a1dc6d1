#pragma once
// Scan-side operations on a clash-detection box: clipping the pixels whose
// points lie outside it, gathering points into a growing array, and binning
// tunnel profiles.
//
// Transforms are 16 doubles, row-major, applied to column vectors
// (translation in elements 3, 7, 11); callers pass the transpose of a scan
// node's transform.

#include "math/Vector3.h"
#include "math/VoxelGrid.h"

#include <iosfwd>
#include <map>
#include <vector>

class ScanImage;

// Arrays grow by this many elements when a store runs past their end.
constexpr unsigned pointArrayGrowth = 500000;

// Clips the pixel (volumeClipPixel) when it is invalid or its point, carried
// by T, has a cell index below 0 or above the extent (ex, ey, ez) in cells.
void clipPixelToGrid(int column, int row, const VoxelGrid& grid, ScanImage& scan, const double* T, float ex,
                     float ey, float ez);
// Every step-th column and row: valid pixels whose points lie outside the
// grid are clipped; invalid pixels are left alone.
void clipScanToGrid(const VoxelGrid& grid, ScanImage& scan, const double* T, int step);
// Clips every pixel outside the grid's box, computing points only inside the
// scan window that sees the box. The corners play no part in the result.
void clipScanToBox(const VoxelGrid& grid, ScanImage& scan, const double* T, const Vector3f& cornerA,
                   const Vector3f& cornerB);

// Appends the valid points of the whole image, carried by T1, x set to 0,
// then carried by T2, at index count (raised by one per point).
void gatherScanPoints(std::vector<Vector3f>& points, unsigned& count, ScanImage& scan, const double* T1,
                      const double* T2);
// Appends one profile record (slice, radius, angle, intensity) per valid
// pixel of every step-th row and column; the point is carried by T1 and T2.
void gatherProfilePoints(std::vector<Point4f>& profile, unsigned& count, int scale, ScanImage& scan,
                         const double* T1, const double* T2, int step);
// The profile text grid: 5000 / divisor angle bins per slice, one line per
// bin with bin, position along the axis, radius and intensity. An angle of
// exactly +pi falls into the last bin of its slice.
void writeProfileGrid(const std::vector<Point4f>& profile, int count, float length, int slices, std::ostream& out,
                      int divisor);

// The clash cells of a scan: every valid pixel whose point, carried by T,
// lies inside the box [lower, upper] counts into its cell of the grid
// (index x + nx * (y + ny * z)); every other pixel is clipped with
// volumeClipPixel. The number of points counted.
long long markScanCells(std::map<long long, int>& cells, const VoxelGrid& grid, ScanImage& scan, const double* T,
                        const Vector3f& lower, const Vector3f& upper);
