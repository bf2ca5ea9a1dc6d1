// Which scans take part in a plan-view image, and which window of each scan
// can see the slab around the plane.
#include "plans/PlanViewImageGenerator.h"

#include "plans/PlanViewHost.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Plane.h"
#include "math/VoxelGrid.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/Frustum.h"
#include "scanimage/ScanBox.h"
#include "scanimage/ScanObject.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Applies a 4 x 4 matrix in the column convention, translation included; a pose in row form must
// be transposed before it comes here.
Vector3d planViewWindowApply(const double* m, const Vector3d& p)
{
    Vector3d out;
    return matApplyAffine(m, p, out);
}

// The node's pose to the world (row convention, translation in the last
// row) turned into the column convention, and its inverse.
bool planViewScanPose(RotVkNode* node, double* scanToWorld, double* worldToScan)
{
    double rowForm[16];
    node->getTransfToLevel(rowForm, 0, false);
    matTranspose(4, 4, rowForm, scanToWorld);
    // A pose without an inverse answers false, and both collecting methods then pass over the
    // scan.
    return minv(4, scanToWorld, worldToScan) != nullptr;
}

} // namespace

bool isPlanViewScanName(const std::string& name)
{
    // A scanner scan by its extension, in any letter case.
    return QString::fromStdString(name).contains(QLatin1String(".qjc"), Qt::CaseInsensitive);
}

// Changes the ends in place, each side on its own. With a width of 2000, a first column of 499
// becomes 0 and 500 stays; an end column of 1500 stays and 1501 becomes 2000.
void widenPlanViewPartial(int& firstColumn, int& firstRow, int& endColumn, int& endRow, int width, int height)
{
    // A partial near an edge of the scan is widened to that edge; the
    // differences are unsigned, so a scan under 500 pixels keeps its ends.
    if (firstColumn < 500)
        firstColumn = 0;
    if (firstRow < 500)
        firstRow = 0;
    // For a width of 400 the subtraction wraps round to a number above four thousand million,
    // which no end column inside the scan exceeds.
    if (unsigned(endColumn) > unsigned(width) - 500u)
        endColumn = width;
    if (unsigned(endRow) > unsigned(height) - 500u)
        endRow = height;
}

// Puts a box around the outline, thickened to both sides of the plane. The extents are taken in
// the frame of worldToFrame, where x runs across the plane and y and z lie in it; the corners are
// then carried back to the world.
void PlanViewImageGenerator::buildFrustum(const std::list<IndexedPoint>& outline, Frustum& frustum)
{
    // The Fx pair holds the frame's y and the Fy pair its z.
    double minFx = 1e32, minFy = 1e32, maxFx = -1e32, maxFy = -1e32;
    double a = 0;
    for (const IndexedPoint& v : outline) {
        const Vector3d f = planViewWindowApply(worldToFrame, v.position);
        minFx = std::min(minFx, f.y);
        maxFx = std::max(maxFx, f.y);
        minFy = std::min(minFy, f.z);
        maxFy = std::max(maxFy, f.z);
        // The vertices lie in one plane and so share this x; the last one read stands for them
        // all.
        a = f.x;
    }
    VoxelGrid box;
    // With the plane at x = 10, a forward depth of 2 and a backward depth of 3, the box runs from
    // 8 to 13.
    box.lower = Vector3f(float(a - parameters.depthForward), float(minFx), float(minFy));
    box.upper = Vector3f(float(a + parameters.depthBackward), float(maxFx), float(maxFy));
    setBoxCorners(frustum, box);
    double frameToWorld[16];
    if (!minv(4, worldToFrame, frameToWorld))
        return;
    for (Vector3d& corner : frustum.corners)
        corner = planViewWindowApply(frameToWorld, corner);
    computeFacePlanes(frustum);
}

void PlanViewImageGenerator::appendWindowsOfScan(RotVkNode* node, ScanImage* image, const double* worldToScan,
                                                 const double* scanToWorld, Frustum& frustum, int scanWidth,
                                                 int scanHeight)
{
    ScanWindow found;
    double nearest = 100000.0, farthest = 0.0;
    getScanWindowOfBox(frustum, worldToScan, image, found, nearest, farthest);
    std::cout << "partialMinX " << found.partialMinX << " partialMinY " << found.partialMinY << " partialMaxX "
              << found.partialMaxX << " partialMaxY " << found.partialMaxY << " originWithinVolume "
              << found.originWithinVolume << " crossesStartLine " << found.crossesStartLine << " zPiercesFrustum "
              << found.zPiercesFrustum << " min: " << nearest << " max: " << farthest << std::endl;
    // Each window gets its own copy of both matrices, since the caller's arrays last only for one
    // turn of its loop.
    auto add = [&](int c0, int r0, int c1, int r1) {
        auto w = std::make_unique<PlanViewScanWindow>();
        w->node = node;
        w->image = image;
        std::copy(worldToScan, worldToScan + 16, w->worldToScan);
        std::copy(scanToWorld, scanToWorld + 16, w->scanToWorld);
        w->firstColumn = c0;
        w->firstRow = r0;
        w->endColumn = c1;
        w->endRow = r1;
        windows.push_back(std::move(w));
    };
    // The scanner stands inside the slab and may see it in every direction, so the whole scan is
    // taken.
    if (found.zPiercesFrustum && found.originWithinVolume) {
        add(0, 0, scanWidth, scanHeight);
    } else if (found.zPiercesFrustum) {
        // The box lies all round the z axis and so takes in every column; only the rows are
        // limited.
        add(0, found.partialMinY, scanWidth, found.partialMaxY);
    } else if (found.crossesStartLine) {
        // The box lies across the column where the scan begins and ends, so its span is cut in
        // two. With a scan 1000 wide, partialMinX 900 and partialMaxX 80, the windows are columns
        // 0 to 80 and 900 to 1000.
        add(0, found.partialMinY, found.partialMaxX, found.partialMaxY);
        add(found.partialMinX, found.partialMinY, scanWidth, found.partialMaxY);
    } else {
        add(found.partialMinX, found.partialMinY, found.partialMaxX, found.partialMaxY);
    }
}

// A scan that fails a test is skipped and is no error, so the answer is true in every case.
// scanCount starts again from 0, but windows already held are kept and added to.
bool PlanViewImageGenerator::collectScanWindows()
{
    scanCount = 0;
    PlanViewHost* host = planViewHost();
    if (!host)
        return true;
    for (const PlanViewScanSlot& slot : host->visibleScans()) {
        RotVkNode* node = slot.node;
        if (parameters.useLoadedImages) {
            if (!slot.image || !node)
                continue;
        } else {
            RotVkNode* viewpoint = node ? node->getParentNode() : nullptr;
            if (!node || !node->getVisibility() || !viewpoint || !viewpoint->getVisibility())
                continue;
        }
        std::cout << node->getNameString() << std::endl;
        if (!isPlanViewScanName(node->getNameString()))
            continue;
        double scanToWorld[16], worldToScan[16];
        if (!planViewScanPose(node, scanToWorld, worldToScan))
            continue;
        std::list<IndexedPoint> outline;
        // What is seen too flat depends on where the scanner stands, so the outline is worked out
        // anew for each scan.
        if (parameters.shrinkPlane) {
            if (!shrinkOutline(worldToScan, scanToWorld, node, outline))
                continue;
        } else {
            outline = parameters.outline;
        }
        Frustum frustum;
        buildFrustum(outline, frustum);
        auto* imageNode = dynamic_cast<ImageNode*>(node);
        // These stay -1 when the node is no ImageNode, and the scan is then skipped; so imageNode
        // is not null where the image is loaded below.
        int scanWidth = -1, scanHeight = -1;
        if (imageNode)
            imageNode->getScanSize(scanWidth, scanHeight);
        if (scanWidth == -1 || scanHeight == -1)
            continue;
        // Counted before the image is fetched, so a scan whose image does not load is still in the
        // count.
        ++scanCount;
        ScanImage* image = slot.image;
        if (!image) {
            imageNode->loadImage(true, {});
            image = imageNode->getImageInterface();
        }
        if (!image)
            continue;
        appendWindowsOfScan(node, image, worldToScan, scanToWorld, frustum, scanWidth, scanHeight);
    }
    return true;
}

// Makes one window for each partial of a scan instead of working it out from the plane: outline,
// depths and scanCount play no part. Images are not loaded here; a slot without one is skipped.
bool PlanViewImageGenerator::collectSelectedPartials()
{
    PlanViewHost* host = planViewHost();
    if (!host)
        return true;
    for (const PlanViewScanSlot& slot : host->visibleScans()) {
        if (!slot.image || !slot.node || !slot.scannerScan)
            continue;
        double scanToWorld[16], worldToScan[16];
        if (!planViewScanPose(slot.node, scanToWorld, worldToScan))
            continue;
        for (ListNode<ScanPartial>* n = slot.scannerScan->getPartials().head; n; n = n->next) {
            const ScanPartial* partial = n->item;
            auto w = std::make_unique<PlanViewScanWindow>();
            w->node = slot.node;
            w->image = slot.image;
            std::copy(worldToScan, worldToScan + 16, w->worldToScan);
            std::copy(scanToWorld, scanToWorld + 16, w->scanToWorld);
            w->firstColumn = partial->firstColumn;
            w->firstRow = partial->firstRow;
            w->endColumn = partial->endColumn;
            w->endRow = partial->endRow;
            widenPlanViewPartial(w->firstColumn, w->firstRow, w->endColumn, w->endRow, slot.image->getWidth(),
                                 slot.image->getHeight());
            windows.push_back(std::move(w));
        }
    }
    return true;
}

// Copies the outline, drawing in each vertex that the scanner sees at too flat an angle. The
// number and order of the vertices stay, and each move is worked out from the original neighbours,
// not from moved ones. False tells the caller to leave the scan out.
bool PlanViewImageGenerator::shrinkOutline(const double* worldToScan, const double* scanToWorld, RotVkNode* node,
                                           std::list<IndexedPoint>& outline)
{
    (void)node;
    outline.clear();
    const Vector3d n(parameters.planeNormal.x, parameters.planeNormal.y, parameters.planeNormal.z);
    const Vector3d s = planViewWindowApply(scanToWorld, Vector3d(0, 0, 0));
    double depth = 0;
    const Vector3d foot = projectOntoPlane(s, n, parameters.planeDistance, depth);
    const double h = std::fabs(depth);
    const std::vector<IndexedPoint> vertices(parameters.outline.begin(), parameters.outline.end());
    const std::size_t count = vertices.size();
    bool allAcute = true;
    double nearest = 100000000;
    bool nearestMoved = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3d D = vertices[i].position;
        const Vector3d M = vertices[(i + count - 1) % count].position;
        const Vector3d P = vertices[(i + 1) % count].position;
        // In scan coordinates the scanner is the origin, so V is the angle between the
        // perpendicular to the plane and the line of sight to D. A quarter turn less V is the
        // angle at which that line meets the plane.
        const double V
            = angleBetween(planViewWindowApply(worldToScan, foot), planViewWindowApply(worldToScan, D));
        Vector3d moved = D;
        bool wasMoved = false;
        if (M_PI / 2 - V < grazingLimit) {
            // Seen too flat: move the vertex along the nearer of its two
            // edges to where the scanner sees the plane steeply enough.
            const double H = h / std::tan(0.35);
            // L lies on the line from foot to D, where the line of sight meets the plane at 0.35
            // radians; with h = 2, H is about 5.48.
            const Vector3d L = foot + (D - foot) * (H / length(D - foot));
            // O and S are L projected onto the two edges at D. With foot (0, 0), D (10, 0), M (0,
            // 10), P (10, -10) and H 5.48, O is about (7.74, 2.26) and S stays at D; O is nearer
            // to L and is taken.
            const Vector3d O = D + (M - D) / length(M - D) * (std::fabs(dot(L - D, M - D)) / length(M - D));
            const Vector3d S = D + (P - D) / length(P - D) * (std::fabs(dot(L - D, P - D)) / length(P - D));
            moved = length(O - L) > length(S - L) ? S : O;
            wasMoved = true;
        }
        outline.emplace_back(moved, 0);
        const double distance = length(D - s);
        if (distance < nearest) {
            nearest = distance;
            nearestMoved = wasMoved;
        }
        // An angle over 90 degrees means the scanner stands beyond this end of the edge. For a
        // rectangle none is found just when foot lies within it.
        if (angleBetween(s - D, M - D) > M_PI / 2 || angleBetween(s - D, P - D) > M_PI / 2)
            allAcute = false;
    }
    // The scan is left out when even the nearest vertex had to be moved and the scanner stands to
    // the side. One close above the middle of a rectangle is kept, though its vertices were moved.
    return !(nearestMoved && !allAcute);
}
