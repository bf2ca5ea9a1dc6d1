#pragma once
// What the lasso and area selections of the 3D views share: the even-odd
// test of a window position against the lasso, the projection of scan
// points into the window on the CPU, the points the last selection left for
// the pipe fitting, and the numbering of new clouds.
//
// Selections over whole scans project the points here rather than through
// a GL selection pass: on Mesa a selection pass over millions of points goes
// through the software feedback path and takes seconds, while projecting
// them costs one matrix-vector product each and gives the same points (those
// between the near and far planes whose window position lies inside the
// lasso).
//
// Window positions have y downwards from the top of the viewport, as the
// lasso vertices are kept.

#include "math/IndexedPoint.h"
#include "math/List.h"
#include "math/Vector3.h"

class CartImage;
class RotVkNode;
class ScannerScan;
class XYZim;

#include <string>
#include <type_traits>
#include <vector>

// 1 when the point's x and y lie inside the closed polygon of the list
// (even-odd rule; the last vertex joins the first), else 0; z is ignored.
// An empty list answers 0.
int pointInPolygon(const List<IndexedPoint>& list, const Vector3d& point);
// Any perimeter is accepted as drawn: 0.
int isPerimeterSelfIntersecting(const List<IndexedPoint>& list, int flag);

// The points of the last area selection or lasso cut, in model coordinates;
// the pipe fitted from selected points reads them.
extern std::vector<Vector3d> lastSelectedPoints;
// The number the next new cloud is named with; 0 at start.
extern int cloudNameCounter;
// prefix followed by the counter in decimal, the counter stepped on past
// every name that an object of model's tree already has; the counter moves
// on past the name taken.
std::string takeCloudName(const char* prefix, const RotVkNode* model = nullptr);

// The lasso as a flat polygon for many tests: the same rule as
// pointInPolygon, with a bounding box that rejects far points at once.
class LassoOutline {
public:
    explicit LassoOutline(const List<IndexedPoint>& vertices);
    bool isEmpty() const { return xs.empty(); }
    bool contains(double x, double y) const
    {
        if (xs.empty() || y < minY || y >= maxY || x < minX || x >= maxX)
            return false;
        bool inside = false;
        const std::size_t n = xs.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double ux = xs[j], uy = ys[j], vx = xs[i], vy = ys[i];
            if (((uy <= y && y < vy) || (vy <= y && y < uy)) && ux + (vx - ux) * (y - uy) / (vy - uy) > x)
                inside = !inside;
        }
        return inside;
    }

private:
    std::vector<double> xs;
    std::vector<double> ys;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

// The matrix that takes points of a node's frame to clip coordinates, with
// the camera and projection as OpenGL keeps them (column by column).
void nodeClipMatrix(RotVkNode* node, const double camera[16], const double projection[16], double clip[16]);

// Takes points of a frame to window positions: clip is projection times
// model-view of the frame, column by column as OpenGL keeps it.
class WindowProjector {
public:
    WindowProjector(const double clip[16], const int viewport[4]);
    // False for a point outside the depth range or behind the eye.
    bool project(const Vector3f& p, double& x, double& y) const
    {
        const double cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (!(cw > 0.0))
            return false;
        const double cz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        if (cz < -cw || cz > cw)
            return false;
        const double cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const double cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        x = viewX + (cx / cw + 1.0) * halfWidth;
        y = viewTop - (cy / cw + 1.0) * halfHeight;
        return true;
    }

private:
    double m[16];
    double viewX;
    double viewTop;
    double halfWidth;
    double halfHeight;
};

// Appends to out the pixels of the scan that a selection pass draws (as
// drawForPicking does: its valid pixels every step-th row and column unless
// cloudsOnly is 1, then the pixels of its visible clouds) whose points the
// projector puts inside the lasso.
void selectPickPixelsInLasso(XYZim& scan, int cloudsOnly, int step, const WindowProjector& projector,
    const LassoOutline& lasso, std::vector<int>& out);

// The pick window of a selection pass: width x height pixels centred on
// (x, y), y downwards from the top of the viewport.
struct CartPickWindow {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};
// The cells of a cartesian image that a GL selection pass drawing it for a
// pick reports, found by projecting them: its valid cells, in the order the
// image draws them (column by column), whose point lies between the near
// and far planes and inside the pick window, or without one inside the
// viewport. clip is projection times the image's model-view, column by
// column. Each is given to visit(context, cell, window x, window y), y
// downwards. The number of cells drawn (the valid ones).
using CartCellVisit = void (*)(void* context, int cell, double x, double y);
int forEachCartCellInView(const CartImage& image, const double clip[16], const int viewport[4],
    const CartPickWindow* window, CartCellVisit visit, void* context);
template <class F>
int forEachCartCellInView(
    const CartImage& image, const double clip[16], const int viewport[4], const CartPickWindow* window, F&& f)
{
    using Visitor = std::remove_reference_t<F>;
    return forEachCartCellInView(
        image, clip, viewport, window,
        [](void* context, int cell, double x, double y) { (*static_cast<Visitor*>(context))(cell, x, y); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// The row and column step of a volume partial that spans this many scan
// columns: the power of two from 1 to 32 that keeps it near 300 cells wide.
int volumeSubsampleFactor(int span);

// The grey bytes the cartesian images of a scanner scan are filled with:
// the scan's lookup table, or intensity / 4 without one.
const unsigned char* cartGreyTable(ScannerScan& scan);
