#pragma once
// Picks the scan point under a window position by projecting the points on
// the CPU. A GL selection pass over a whole scan draws millions of points
// through Mesa's software feedback path, which takes seconds; projecting
// them here gives the same hits (the points inside the square pick window,
// in drawing order, with their window depth) at the cost of one
// matrix-vector product each.
//
// The caller adds the point sets in the order it would draw them, each with
// the matrix that takes its points to clip coordinates (projection times
// model-view, column by column as OpenGL keeps them). Only points inside
// the largest window asked for, and between the near and far planes, are
// kept as hits; the two rules of the view's picks then choose among them.
//
// Window positions have y downwards from the top of the viewport.

#include "math/Vector3.h"

#include <cmath>
#include <optional>
#include <vector>

class ScanPointPicker {
public:
    struct Hit {
        int set = 0; // the set's number, as given to addPoints
        int index = 0; // the point's index within its set
        double dx = 0.0; // window offset from the cursor, pixels
        double dy = 0.0;
        double depth = 0.0; // window depth, 0 at the near plane, 1 at the far
        double distance() const { return std::sqrt(dx * dx + dy * dy); }
    };

    // Hits are kept within a square of maxWindow pixels centred on (x, y).
    ScanPointPicker(const int viewport[4], double x, double y, int maxWindow);

    // Projects count points; point(i, out) gives point i and answers false
    // for a point that is not drawn.
    template <class PointAt> void addPoints(int set, const double clip[16], int count, PointAt point)
    {
        Vector3f p;
        for (int i = 0; i < count; ++i)
            if (point(i, p))
                addPoint(set, i, clip, p);
    }
    // The same for one point.
    void addPoint(int set, int index, const double clip[16], const Vector3f& p)
    {
        Hit hit;
        if (project(set, index, clip, p, hit))
            hitList.push_back(hit);
    }
    // The hit point p would give, without keeping it: false when it gives
    // none. For callers that visit points in another order than they draw
    // them and then add the hits in drawing order.
    [[gnu::always_inline]] bool project(int set, int index, const double clip[16], const Vector3f& p, Hit& out) const
    {
        // A point is out as soon as one test fails, so the cheap ones go
        // first; every point that passes them all is judged exactly.
        const double cw = clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15];
        if (!(cw > 0.0))
            return false;
        // Most points lie far outside the window: a bound with a margin,
        // without a division, sends them away before the exact test.
        const bool bounded = cw > 1e-200;
        const double cx = clip[0] * p.x + clip[4] * p.y + clip[8] * p.z + clip[12];
        if (bounded && (cx < xLow * cw || cx > xHigh * cw))
            return false;
        const double cy = clip[1] * p.x + clip[5] * p.y + clip[9] * p.z + clip[13];
        if (bounded && (cy < yLow * cw || cy > yHigh * cw))
            return false;
        const double cz = clip[2] * p.x + clip[6] * p.y + clip[10] * p.z + clip[14];
        if (cz < -cw || cz > cw)
            return false;
        const double dx = viewX + (cx / cw + 1.0) * halfWidth - cursorX;
        const double dy = cursorY - (viewY + (cy / cw + 1.0) * halfHeight);
        if (std::fabs(dx) > reach || std::fabs(dy) > reach)
            return false;
        out = Hit { set, index, dx, dy, 0.5 * (cz / cw + 1.0) };
        return true;
    }
    void addHit(const Hit& hit) { hitList.push_back(hit); }

    const std::vector<Hit>& hits() const { return hitList; }

    // The picks of cartesian images: among the hits inside a square window
    // of size pixels, the first one strictly nearer to the cursor than every
    // earlier one and than limit.
    std::optional<Hit> nearestInWindow(int size, double limit) const;
    // The picks of whole scans: windows of 3, 9, ... 51 pixels in turn; in
    // each, a hit replaces the best so far (distance 1000 to begin with)
    // when it is nearer to the cursor and either more than 1.5 pixels away
    // or nearer to the eye. The first window with a winner decides.
    std::optional<Hit> nearestGrowing() const;

    // The sizes of the growing windows, smallest first.
    static std::vector<int> growingWindows();

private:
    static bool inWindow(const Hit& hit, int size);

    double cursorX;
    double cursorY; // from the bottom, as the viewport counts
    double viewX;
    double viewY;
    double halfWidth;
    double halfHeight;
    double reach;
    // x / w and y / w of the points within reach lie inside these bounds,
    // which are a little wider (infinite for a viewport without size).
    double xLow;
    double xHigh;
    double yLow;
    double yHigh;
    std::vector<Hit> hitList;
};
