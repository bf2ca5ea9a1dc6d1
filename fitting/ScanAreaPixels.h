#pragma once
// The pixels of a scan area (ScanPointReader.h) read many at a time into
// flat arrays: a run of one column's rows at a time, through the area's
// columnAt where it has one, so that what the reader summarises and reads
// of an area costs no call per pixel.

#include "math/Vector3.h"

#include <vector>

struct ScanArea;

namespace scanareapixels {

// The points of the pixels (column, rows[k]) in the scanner's frame, and
// whether each has one (has[k]): none outside the scan; points[k] is zero
// where it has none.
void columnPoints(const ScanArea& area, int column, const int* rows, int count, Vector3d* points, char* has);

// The pixels a block of pixels from (c0, r0) to before (c1, r1) is summarised
// by: its middle ((c0 + c1) / 2, (r0 + r1) / 2) and its corners (c0, r0),
// (c1 - 1, r0), (c0, r1 - 1) and (c1 - 1, r1 - 1), in that order.
struct BlockPixels {
    Vector3d middle;
    Vector3d corners[4];
    bool hasMiddle = false;
    bool hasCorner[4] = { false, false, false, false };
};

// Those of each block of the column of blocks from column c0 to before c1,
// blocks of side rows from the area's row0 to before its row1, in order.
void blockColumnPixels(const ScanArea& area, int c0, int c1, int side, std::vector<BlockPixels>& blocks);

} // namespace scanareapixels
