/*
 * Finds which scan points fall inside a lasso or a pick window by projecting them on the CPU. A
 * caller builds a clip matrix, from it a WindowProjector, and from the vertex list a LassoOutline;
 * selectPickPixelsInLasso then tests pixels against both and collects their indices. Cells of
 * cartesian images go through forEachCartCellInView, which does the same projection itself and
 * reports hits through a callback. The cloud counter is shared by the whole program and moves on
 * with each name taken.
 */
#include "view3d/LassoSelection.h"

#include "math/MatFunctions.h"
#include "math/WorkerPool.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ScanBox.h"
#include "scanimage/ScanObject.h"
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/XYZim.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<Vector3d> lastSelectedPoints;
int cloudNameCounter = 0;

int pointInPolygon(const List<IndexedPoint>& list, const Vector3d& point) { return pointInPolygonXY(list, point); }

int isPerimeterSelfIntersecting(const List<IndexedPoint>&, int) { return 0; }

std::string takeCloudName(const char* prefix, const RotVkNode* model)
{
    // Built as a string of whatever length the counter needs: a fixed
    // buffer would overflow once the counter passes four digits.
    const std::string word = prefix ? prefix : "";
    long long number = cloudNameCounter;
    std::string name = model ? model->freeObjectName(word, number, &number) : word + std::to_string(number);
    // At the largest int the counter stays where it is instead of overflowing. Without a model,
    // the prefix "Cut" and a counter of 7 give "Cut7" and leave the counter at 8.
    cloudNameCounter = number < std::numeric_limits<int>::max() ? int(number + 1) : std::numeric_limits<int>::max();
    return name;
}

void nodeClipMatrix(RotVkNode* node, const double camera[16], const double projection[16], double clip[16])
{
    double toWorld[16];
    node->getTransfToLevel(toWorld, 0, false);
    double modelView[16];
    // Column by column, a x b is the row-major product b x a.
    matMul(4, 4, 4, toWorld, camera, modelView);
    // Read column by column this is projection x camera x toWorld, so a point passes from the
    // node's frame to the world, the eye and then clip space.
    matMul(4, 4, 4, modelView, projection, clip);
}

LassoOutline::LassoOutline(const List<IndexedPoint>& vertices)
{
    int k = 0;
    for (const ListNode<IndexedPoint>* n = vertices.head; n && k < vertices.count; n = n->next, ++k) {
        xs.push_back(n->item->position.x);
        ys.push_back(n->item->position.y);
    }
    // An empty range has no smallest element to read. The bounds stay 0, and contains answers
    // false on the empty list before it looks at them.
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
    // project adds 1 to the normalised coordinate and scales by these halves. With the viewport
    // {0, 0, 800, 600}, normalised (0.5, 0.5) lands at x = 1.5 * 400 = 600 and y = 600 - 1.5 * 300
    // = 150.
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
    step = std::max(step, 1);
    if (cloudsOnly != 1 && scan.getPartials().count == 0) {
        // The whole image, as the selection pass draws it, in blocks of rows
        // on the worker pool; the blocks are joined in row order.
        const int width = scan.getWidth();
        // Rounded up so that a last partial step counts: a height of 1000 at step 3 gives 334
        // rows, the last being image row 999.
        const int rows = (scan.getHeight() + step - 1) / step;
        constexpr int rowsPerBlock = 16;
        std::vector<std::vector<int>> blocks(std::size_t(blockCount(rows, rowsPerBlock)));
        parallelBlocks(rows, rowsPerBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
            // Each block fills its own vector, so the workers need no lock.
            std::vector<int>& found = blocks[std::size_t(block)];
            for (std::int64_t k = begin; k < end; ++k) {
                const int row = int(k) * step;
                for (int column = 0; column < width; column += step) {
                    double x = 0.0, y = 0.0;
                    const int index = row * width + column;
                    if (scan.isPixelValid(row, column) && projector.project(xyz[index], x, y)
                        && lasso.contains(x, y))
                        found.push_back(index);
                }
            }
        });
        for (const std::vector<int>& found : blocks)
            out.insert(out.end(), found.begin(), found.end());
        // The image's own pixels are done; the pass below then adds just those of the clouds.
        cloudsOnly = 1;
    }
    forEachPickPixel(scan, &scan.cloudMasks, cloudsOnly, step, [&](int index) {
        double x = 0.0, y = 0.0;
        if (projector.project(xyz[index], x, y) && lasso.contains(x, y))
            out.push_back(index);
    });
}

int forEachCartCellInView(const CartImage& image, const double clip[16], const int viewport[4],
    const CartPickWindow* window, CartCellVisit visit, void* context)
{
    if (!image.cells || !image.scan)
        return 0;
    const double* m = clip;
    const double halfWidth = 0.5 * viewport[2];
    const double halfHeight = 0.5 * viewport[3];
    const double top = viewport[3] - double(viewport[1]);
    int drawn = 0;
    for (int i = 0; i < image.nCols; ++i)
        for (int j = 0; j < image.nRows; ++j) {
            if (!image.scan->isPixelValid(image.originRow + j * image.rowStep, image.originCol + i * image.colStep))
                continue;
            // Counted before the clipping, so the result includes valid cells that are not
            // visited.
            ++drawn;
            const int cell = i + j * image.nCols;
            const Vector3f& p = image.cells[cell];
            // A point is kept by the clipping of the pass: -w <= x, y, z <= w,
            // x and y taken after the pick window's matrix when there is one.
            const double cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
            const double cz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
            // The test of cw is written as a negation so that a NaN is rejected as well.
            if (!(cw > 0.0) || cz < -cw || cz > cw)
                continue;
            const double cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
            const double cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
            const double x = viewport[0] + (cx / cw + 1.0) * halfWidth;
            const double y = top - (cy / cw + 1.0) * halfHeight;
            if (window) {
                // A window 5 wide centred on x = 100 keeps 97.5 to 102.5, edges included.
                if (std::fabs(x - window->x) > 0.5 * window->width || std::fabs(y - window->y) > 0.5 * window->height)
                    continue;
            } else if (cx < -cw || cx > cw || cy < -cw || cy > cw) {
                continue;
            }
            visit(context, cell, x, y);
        }
    return drawn;
}

const unsigned char* cartGreyTable(ScannerScan& scan)
{
    if (scan.lookupBuffer)
        return scan.lookupBuffer;
    // Spreads 1024 intensities over a byte: 0 to 3 give 0, 1023 gives 255. The table is built on
    // the first call and lives until the program ends, so the returned pointer stays valid.
    static const std::vector<unsigned char> ramp = [] {
        std::vector<unsigned char> table(1024);
        for (int i = 0; i < 1024; ++i)
            table[std::size_t(i)] = static_cast<unsigned char>(i / 4);
        return table;
    }();
    return ramp.data();
}
