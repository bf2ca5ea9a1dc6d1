/*
 * Reads scan pixels a column at a time and reduces blocks of them to a middle and four corners.
 * columnPoints does all the reading, in bulk where the area offers columnAt and pixel by pixel
 * otherwise. blockColumnPixels calls it three times for a whole column of blocks, then deals the
 * results out to the blocks.
 */
#include "fitting/ScanAreaPixels.h"

#include "fitting/ScanPointReader.h"

#include <algorithm>

namespace scanareapixels {

void columnPoints(const ScanArea& area, int column, const int* rows, int count, Vector3d* points, char* has)
{
    // Cleared first, so every early return below leaves its unread pixels marked as having no
    // point.
    std::fill(points, points + count, Vector3d());
    std::fill(has, has + count, 0);
    if (column < 0 || column >= area.width)
        return;
    if (area.columnAt && std::all_of(rows, rows + count, [&area](int r) { return r >= 0 && r < area.height; })) {
        area.columnAt(column, rows, count, points, has);
        // Zeroed again because columnAt wrote straight into the caller's array, and a pixel
        // without a point must read as zero.
        for (int k = 0; k < count; ++k)
            if (!has[k])
                points[k] = Vector3d();
        return;
    }
    // The rows inside the scan, read together; the rest have none.
    std::vector<int> inside, at;
    inside.reserve(std::size_t(count));
    at.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k)
        if (rows[k] >= 0 && rows[k] < area.height) {
            inside.push_back(rows[k]);
            // Remembers the caller's slot: rows -1, 0, 1 give inside 0, 1 and at 1, 2, so the
            // point of row 0 lands in points[1].
            at.push_back(k);
        }
    if (inside.empty())
        return;
    if (!area.columnAt) {
        for (std::size_t n = 0; n < inside.size(); ++n) {
            Vector3d p;
            if (area.pointAt(column, inside[n], p)) {
                points[at[n]] = p;
                has[at[n]] = 1;
            }
        }
        return;
    }
    std::vector<Vector3d> read(inside.size());
    std::vector<char> readHas(inside.size(), 0);
    area.columnAt(column, inside.data(), int(inside.size()), read.data(), readHas.data());
    for (std::size_t n = 0; n < inside.size(); ++n)
        if (readHas[n]) {
            points[at[n]] = read[n];
            has[at[n]] = 1;
        }
}

void blockColumnPixels(const ScanArea& area, int c0, int c1, int side, std::vector<BlockPixels>& blocks)
{
    blocks.clear();
    std::vector<int> middles, edges;
    for (int r0 = area.row0; r0 < area.row1; r0 += side) {
        // The last block may be short: rows 0 to before 20 with side 8 give middles 4, 12, 18 and
        // edges 0, 7, 8, 15, 16, 19.
        const int r1 = std::min(r0 + side, area.row1);
        middles.push_back((r0 + r1) / 2);
        edges.push_back(r0);
        edges.push_back(r1 - 1);
    }
    blocks.resize(middles.size());
    std::vector<Vector3d> points(edges.size());
    std::vector<char> has(edges.size());
    columnPoints(area, (c0 + c1) / 2, middles.data(), int(middles.size()), points.data(), has.data());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        blocks[b].middle = points[b];
        blocks[b].hasMiddle = has[b] != 0;
    }
    // The corners of the first column, then of the last: two rows a block.
    for (const int side01 : { 0, 1 }) {
        columnPoints(area, side01 == 0 ? c0 : c1 - 1, edges.data(), int(edges.size()), points.data(), has.data());
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (const int top01 : { 0, 1 }) {
                // Column side counts 1 and row side 2, giving the corner order of BlockPixels. In
                // the example above, block 1 takes its last row, 15, from points[3] into corners 2
                // and 3.
                const int corner = side01 + 2 * top01;
                blocks[b].corners[corner] = points[2 * b + std::size_t(top01)];
                blocks[b].hasCorner[corner] = has[2 * b + std::size_t(top01)] != 0;
            }
    }
}

} // namespace scanareapixels
