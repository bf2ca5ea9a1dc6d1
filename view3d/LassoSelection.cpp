#include "view3d/LassoSelection.h"

#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanBox.h"
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/XYZim.h"

#include <algorithm>

std::vector<Vector3d> lastSelectedPoints;
int cloudNameCounter = 0;

int pointInPolygon(const List<IndexedPoint>& list, const Vector3d& point) { return pointInPolygonXY(list, point); }

int isPerimeterSelfIntersecting(const List<IndexedPoint>&, int) { return 0; }

std::string takeCloudName(const char* prefix)
{
    // Built as a string of whatever length the counter needs: a fixed
    // buffer would overflow once the counter passes four digits.
    std::string name = std::string(prefix ? prefix : "") + std::to_string(cloudNameCounter);
    ++cloudNameCounter;
    return name;
}

LassoOutline::LassoOutline(const List<IndexedPoint>& vertices)
{
    int k = 0;
    for (const ListNode<IndexedPoint>* n = vertices.head; n && k < vertices.count; n = n->next, ++k) {
        xs.push_back(n->item->position.x);
        ys.push_back(n->item->position.y);
    }
    if (xs.empty())
        return;
    minX = *std::min_element(xs.begin(), xs.end());
    maxX = *std::max_element(xs.begin(), xs.end());
    minY = *std::min_element(ys.begin(), ys.end());
    maxY = *std::max_element(ys.begin(), ys.end());
}

WindowProjector::WindowProjector(const double clip[16], const int viewport[4])
{
    std::copy(clip, clip + 16, m);
    viewX = viewport[0];
    halfWidth = 0.5 * viewport[2];
    halfHeight = 0.5 * viewport[3];
    // The window y of GL is viewport[1] + (ndc + 1) * halfHeight, counted
    // from the bottom; the selections flip it against the viewport height.
    viewTop = viewport[3] - double(viewport[1]);
}

void selectPickPixelsInLasso(XYZim& scan, int cloudsOnly, int step, const WindowProjector& projector,
    const LassoOutline& lasso, std::vector<int>& out)
{
    const Vector3f* xyz = scan.xyzLayer();
    if (!xyz || lasso.isEmpty())
        return;
    forEachPickPixel(scan, &scan.cloudMasks, cloudsOnly, step, [&](int index) {
        double x = 0.0, y = 0.0;
        if (projector.project(xyz[index], x, y) && lasso.contains(x, y))
            out.push_back(index);
    });
}

const unsigned char* cartGreyTable(ScannerScan& scan)
{
    if (scan.lookupBuffer)
        return scan.lookupBuffer;
    static const std::vector<unsigned char> ramp = [] {
        std::vector<unsigned char> table(1024);
        for (int i = 0; i < 1024; ++i)
            table[std::size_t(i)] = static_cast<unsigned char>(i / 4);
        return table;
    }();
    return ramp.data();
}
