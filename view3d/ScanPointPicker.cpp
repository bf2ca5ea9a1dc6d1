/*
 * Turns a cursor position into bounds on projected points, then chooses among the hits kept within
 * them. The constructor fixes cursor, viewport and reach, and both searches only read the hit
 * list. Points must therefore be added before a search, in drawing order, because the earlier of
 * two equally near hits wins.
 */
#include "view3d/ScanPointPicker.h"

#include <algorithm>
#include <limits>

ScanPointPicker::ScanPointPicker(const int viewport[4], double x, double y, int maxWindow)
    : cursorX(x)
    , cursorY(viewport[3] - y)
    , viewX(viewport[0])
    , viewY(viewport[1])
    , halfWidth(0.5 * viewport[2])
    , halfHeight(0.5 * viewport[3])
    , reach(0.5 * std::max(maxWindow, 1))
{
    // Two pixels more than the reach: far beyond what rounding could move a
    // point by.
    const double loose = reach + 2.0;
    const double infinity = std::numeric_limits<double>::infinity();
    // With a viewport 800 wide starting at 0, the cursor at 400 and maxWindow 51, loose is 27.5
    // and the bounds are -0.06875 and 0.06875.
    xLow = halfWidth > 0 ? (cursorX - viewX - loose) / halfWidth - 1.0 : -infinity;
    xHigh = halfWidth > 0 ? (cursorX - viewX + loose) / halfWidth - 1.0 : infinity;
    yLow = halfHeight > 0 ? (cursorY - viewY - loose) / halfHeight - 1.0 : -infinity;
    yHigh = halfHeight > 0 ? (cursorY - viewY + loose) / halfHeight - 1.0 : infinity;
}

bool ScanPointPicker::inWindow(const Hit& hit, int size)
{
    const double half = 0.5 * size;
    return std::fabs(hit.dx) <= half && std::fabs(hit.dy) <= half;
}

std::optional<ScanPointPicker::Hit> ScanPointPicker::nearestInWindow(int size, double limit) const
{
    std::optional<Hit> best;
    double bestDistance = limit;
    for (const Hit& hit : hitList) {
        if (!inWindow(hit, size))
            continue;
        const double d = hit.distance();
        if (d < bestDistance) {
            bestDistance = d;
            best = hit;
        }
    }
    return best;
}

std::vector<int> ScanPointPicker::growingWindows()
{
    // A counter from -3 that must be below 50 before each step of 6.
    std::vector<int> sizes;
    for (int counter = -3; counter < 50;) {
        // The test comes before the step, so 45 still leads to 51.
        counter += 6;
        sizes.push_back(counter);
    }
    return sizes;
}

std::optional<ScanPointPicker::Hit> ScanPointPicker::nearestGrowing() const
{
    for (int size : growingWindows()) {
        std::optional<Hit> best;
        double bestDistance = 1000.0;
        double bestDepth = std::numeric_limits<double>::infinity();
        for (const Hit& hit : hitList) {
            if (!inWindow(hit, size))
                continue;
            const double d = hit.distance();
            // A hit 0.5 pixels away at depth 0.6 does not replace one 1.2 pixels away at depth
            // 0.4: this close to the cursor, the point in front holds.
            if (d < bestDistance && (d > 1.5 || hit.depth < bestDepth)) {
                bestDistance = d;
                bestDepth = hit.depth;
                best = hit;
            }
        }
        if (best)
            return best;
    }
    return std::nullopt;
}
