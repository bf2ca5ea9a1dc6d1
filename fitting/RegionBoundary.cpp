/*
 * Walks around the pixels of one region in an id map, simplifies the walk into a polygon and
 * places that polygon on the region's plane. extract runs the steps in order: trace fills
 * pixelOutline, then optimise swaps in the polygon and calls projectToPlane, which derives the
 * frame and planeOutline from whatever pixelOutline holds at that moment. The walk uses two
 * direction cycles that turn opposite ways, one to choose the next pixel and the other to choose
 * the pixel corner to record.
 */
#include "fitting/RegionBoundary.h"

#include "fitting/ContourOptimiser.h"
#include "fitting/ModelFit.h"
#include "fitting/SegmentedRegion.h"
#include "scanimage/ScanImage.h"
#include "services/MessageKind.h"

#include <cmath>
#include <new>

namespace {

// Counter-clockwise cycle of stepBoundaryDirection.
const int ccwCycle[8][2] = { { -1, 1 }, { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
// Clockwise cycle of the corner direction.
const int cwCycle[8][2] = { { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 } };

// A direction that is not in the cycle, such as (0, 0), is left unchanged.
void nextIn(const int cycle[8][2], int& dr, int& dc)
{
    for (int i = 0; i < 8; ++i) {
        if (cycle[i][0] == dr && cycle[i][1] == dc) {
            dr = cycle[(i + 1) % 8][0];
            dc = cycle[(i + 1) % 8][1];
            return;
        }
    }
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

void stepBoundaryDirection(int& dr, int& dc, int r, int c, int h, int w)
{
    nextIn(ccwCycle, dr, dc);
    // The order matters because one correction can cause the next. At pixel (0, 0) the step (0, 1)
    // turns into (-1, 1), which leaves at the top and becomes (0, -1), which leaves at the left
    // and becomes (1, 0). The top is tested again at the end because the right border turns the
    // step upwards, which fails in row 0.
    if (r + dr < 0) {
        dr = 0;
        dc = -1;
    }
    if (c + dc < 0) {
        dr = 1;
        dc = 0;
    }
    if (r + dr >= h) {
        dr = 0;
        dc = 1;
    }
    if (c + dc >= w) {
        dr = -1;
        dc = 0;
    }
    if (r + dr < 0) {
        dr = 0;
        dc = -1;
    }
}

void RegionBoundary::clear()
{
    planeOutline.clear();
    pixelOutline.clear();
}

void RegionBoundary::extract(const int* regionIdMap, const SegmentedRegion& region, int regionId, ScanImage* scan,
    const Vector3d& normal, double d)
{
    try {
        trace(regionIdMap, region.minRow, region.minColumn, region.maxRow, region.maxColumn, regionId, scan);
        optimise(scan, normal, d, 0, 4);
    } catch (const std::bad_alloc&) {
        clear();
        if (modelFitMessageCallback)
            modelFitMessageCallback("Not enough memory to trace the region's outline.", MessageError);
    }
}

void RegionBoundary::trace(
    const int* map, int minRow, int minColumn, int maxRow, int maxColumn, int regionId, ScanImage* scan)
{
    clear();
    if (!map || !scan)
        return;
    const int w = scan->getWidth(), h = scan->getHeight();
    if (w < 2 || h < 2)
        return;
    minRow = clampInt(minRow, 0, h - 1);
    maxRow = clampInt(maxRow, 0, h - 1);
    minColumn = clampInt(minColumn, 0, w - 1);
    maxColumn = clampInt(maxColumn, 0, w - 1);
    auto carries = [&](int r, int c) { return r >= 0 && c >= 0 && r < h && c < w && map[r * w + c] == regionId; };

    int startRow = -1, startColumn = -1, startDr = 0, startDc = 0;
    for (int r = minRow; r <= maxRow && startRow < 0; ++r) {
        for (int c = minColumn; c <= maxColumn && startRow < 0; ++c) {
            if (!carries(r, c))
                continue;
            // A pixel without a neighbour of the same id is passed over, so the walk has a first
            // move to make.
            int dr = 0, dc = -1;
            for (int k = 0; k < 8; ++k) {
                stepBoundaryDirection(dr, dc, r, c, h, w);
                if (carries(r + dr, c + dc)) {
                    startRow = r;
                    startColumn = c;
                    startDr = dr;
                    startDc = dc;
                    break;
                }
            }
        }
    }
    if (startRow < 0)
        return;

    // Every boundary pixel is left at most once per direction; the bound only
    // guards against a walk that never comes back.
    const long long limit = 8LL * (long long)w * h + 8;
    int r = startRow, c = startColumn, dr = startDr, dc = startDc;
    for (long long n = 0; n < limit; ++n) {
        // The recorded point is the corner or side midpoint on the outer side of the move. A move
        // right, (0, 1), gives (1, 1) and so the corner (r + 1, c + 1); a diagonal move (1, 1)
        // gives (1, 0) and so the midpoint (r + 1, c + 0.5).
        int er = dr, ec = dc;
        nextIn(cwCycle, er, ec);
        pixelOutline.emplace_back(r + (er + 1) * 0.5, c + (ec + 1) * 0.5);
        r += dr;
        c += dc;
        // Pointing back at the pixel just left makes the search resume next to it, which keeps the
        // walk on the outside of the region.
        dr = -dr;
        dc = -dc;
        bool found = false;
        for (int k = 0; k < 8; ++k) {
            stepBoundaryDirection(dr, dc, r, c, h, w);
            if (carries(r + dr, c + dc)) {
                found = true;
                break;
            }
        }
        // The start pixel alone does not end the walk, since a narrow part is passed more than
        // once; the outgoing direction must match too.
        if (!found || (r == startRow && c == startColumn && dr == startDr && dc == startDc))
            break;
    }
}

void RegionBoundary::projectToPlane(ScanImage* scan, const Vector3d& n, double d)
{
    origin = n * (-d);
    Vector3d aux;
    if (n.x != 0.0 || n.y != 0.0) {
        aux = Vector3d(n.y, n.x, n.z);
        if (n.z == 0.0 && (n.y == n.x || n.y == -n.x))
            aux.z = 1.0;
    } else {
        aux = Vector3d(0.0, n.z, 0.0);
    }
    uAxis = cross(aux, n);
    if (length(uAxis) < 1e-9 * (length(n) + 1e-300)) {
        // The swapped normal is parallel to the normal itself when its x and y
        // are equal: take the coordinate axis the normal leans on least.
        const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        aux = (ax <= ay && ax <= az) ? Vector3d(1, 0, 0) : (ay <= az ? Vector3d(0, 1, 0) : Vector3d(0, 0, 1));
        uAxis = cross(aux, n);
    }
    uAxis = unit(uAxis);
    vAxis = unit(cross(n, uAxis));

    planeOutline.clear();
    if (!scan)
        return;
    const int w = scan->getWidth(), h = scan->getHeight();
    if (w < 1 || h < 1)
        return;
    for (const auto& q : pixelOutline) {
        // Corners on the lower or right border have row h or column w, one past the last pixel.
        const int row = clampInt(static_cast<int>(q.first), 0, h - 1);
        const int column = clampInt(static_cast<int>(q.second), 0, w - 1);
        Vector3d p;
        scan->getPoint(column, row, p);
        p = unit(p);
        double g = dot(n, p);
        if (g == 0.0)
            g = 1.0;
        // Scaling the ray by -d / g gives n . x = -d, which is the plane equation.
        const Vector3d x = p * (-d / g);
        planeOutline.emplace_back(dot(x - origin, uAxis), dot(x - origin, vAxis));
    }
}

void RegionBoundary::optimise(ScanImage* scan, const Vector3d& normal, double d, int level, int stages)
{
    if (pixelOutline.size() < 2)
        return;
    std::vector<std::pair<double, double>> polygon;
    // Returning here also skips the projection, so after trace planeOutline is still empty.
    if (!optimiseContour(pixelOutline, level, stages, polygon))
        return;
    pixelOutline.swap(polygon);
    projectToPlane(scan, normal, d);
}
