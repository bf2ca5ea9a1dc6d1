// Volumes of interest: the part of every visible scanner scan that sees a
// box becomes a partial of the scan, and optionally the points inside the
// box a new cloud; the zoom to a picked point that makes one around it.
#include "view3d/ThreeDrawClass.h"

#include "view3d/LassoSelection.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/VoxelGrid.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/Frustum.h"
#include "scanimage/ScanBox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

// Picks the smallest power of two that keeps span / factor at 300 or less, capped at 32: a span of
// 700 gives q = 3 and so factor 4, and anything above 4800 gives 32. A zero or negative span gives
// 1, so callers can divide by the result.
int volumeSubsampleFactor(int span)
{
    const int q = int(std::ceil(span / 300.0));
    for (int factor : { 1, 2, 4, 8, 16 })
        if (q <= factor)
            return factor;
    return 32;
}

// Works scan by scan: the box is carried into the scanner's frame, turned into a window of columns
// and rows, and stored as one or two partials whose overview pictures are then the input for the
// cloud. Without makePartials the columns are still loaded, but newImages stays empty and no cloud
// is made either.
void threeDrawClass_c::selectVolume(
    const Vector3d& centre, double sizeX, double sizeY, double sizeZ, bool makeCloud, bool makePartials)
{
    // The view is set to identity while the box is processed, so that world axes and view axes
    // coincide. The function has no early return after this point; one added later would have to
    // restore both matrices first.
    double savedRotation[16];
    double savedTranslation[16];
    getRotationMatrix(savedRotation);
    getTranslationMatrix(savedTranslation);
    double identity[16];
    matIdentity(4, 4, identity);
    setRotationMatrix(identity);
    setTranslationMatrix(identity);

    const double sizes[3] = { sizeX, sizeY, sizeZ };
    const double middle[3] = { centre.x, centre.y, centre.z };
    double lower[3];
    double upper[3];
    for (int k = 0; k < 3; ++k) {
        lower[k] = middle[k] - sizes[k] * 0.5;
        upper[k] = middle[k] + sizes[k] * 0.5;
        // A negative size would turn the bounds round, so they are put back in order here.
        if (lower[k] > upper[k])
            std::swap(lower[k], upper[k]);
    }
    // The z bounds are negated and exchanged because an identity view looks down the negative z
    // axis: a box from z = 4 to 6 becomes -6 to -4.
    if (makeCloud)
        setOrtho(upper[1], lower[1], lower[0], upper[0], -upper[2], -lower[2]);

    VoxelGrid box;
    box.lower = Vector3f(float(lower[0]), float(lower[1]), float(lower[2]));
    box.upper = Vector3f(float(upper[0]), float(upper[1]), float(upper[2]));

    std::vector<CartTarget> newImages;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScannerScan* scan = scanSlots.scannerScans[std::size_t(i)];
        RotVkNode* node = scanSlots.nodes[std::size_t(i)];
        if (!scan || !node || scan->getWidth() < 2 || scan->getHeight() < 2)
            continue;
        // World to scanner, column convention: the node's pose to the world
        // (row convention) transposed and inverted.
        double toWorld[16];
        double columnForm[16];
        double toScanner[16];
        node->getTransfToLevel(toWorld, 0, false);
        matTranspose(4, 4, toWorld, columnForm);
        if (!minv(4, columnForm, toScanner))
            continue;
        Frustum frustum;
        setBoxCorners(frustum, box);
        ScanWindow window;
        // Near starts above far, an empty interval, until the window calculation sets them. The
        // results later limit the picture to the box's distances, since the window alone restricts
        // only directions.
        double nearRange = 100000.0;
        double farRange = 0.0;
        getScanWindowOfBox(frustum, toScanner, scan, window, nearRange, farRange);
        const int width = scan->getWidth();
        // With the scanner inside the box the full width is taken, so a crossing of the start line
        // no longer matters. Otherwise a crossing means that the columns run from first to the
        // scan's end and on from 0 to last.
        const bool wraps = window.crossesStartLine && !window.originWithinVolume;
        int first = window.partialMinX;
        int last = window.partialMaxX;
        if (window.originWithinVolume) {
            first = 0;
            last = width - 1;
        }
        if (auto* scanNode = dynamic_cast<ImageNode*>(node);
            scanNode && !scanNode->hasLentScan() && dynamic_cast<ScannerScan*>(scanNode->getImageInterface()) == scan) {
            // A scan loaded in sectors reads the columns that see the box
            // (the loader skips those it holds already); the load ranges end
            // one past the last column, so that the box's last column is read.
            scanNode->addPendingColumns(first, last + 1, window.originWithinVolume, wraps, width);
            scanNode->loadImage2();
            scan->syncMasks();
            scanNode->redrawImageWindow();
        }
        // Adding the width undoes the wrap: first 3500, last 200 and width 4000 give a span of 700
        // and factor 4. Both halves of a wrapped window share this factor.
        const int span = last - first + (wraps ? width : 0);
        const int factor = volumeSubsampleFactor(span);
        if (!makePartials)
            continue;
        const int firstRow = window.partialMinY;
        const int lastRow = window.partialMaxY;
        // The partial is added to the scan even if its picture turns out empty or cannot be
        // allocated; only a filled picture enters newImages. Those entries point into the
        // partials, which must therefore outlive the cloud step below.
        auto addVolumePartial = [&](int c0, int c1, int columns, int rows) {
            ScanPartial* partial = scan->addPartial(c0, firstRow, c1, lastRow);
            partial->volume = true;
            CartImage& cart = partial->overview;
            if (columns > 0 && rows > 0
                && cart.allocate(width, scan->getHeight(), c0, firstRow, columns, rows, factor, factor, scan)) {
                const unsigned char* table = cartGreyTable(*scan);
                cart.setIntensityLimits(scan->intensityLow, scan->intensityHigh, table, 64);
                cart.fillInRange(nearRange, farRange, table, 64, false);
                newImages.push_back(CartTarget { &cart, node });
            }
        };
        if (!wraps) {
            addVolumePartial(first, last, (last - first) / factor + 1, (lastRow - firstRow) / factor + 1);
        } else {
            // A window across the start line is split in two, because the columns of one partial
            // run upward from c0 to c1.
            addVolumePartial(0, last, last / factor, (lastRow - firstRow) / factor);
            addVolumePartial(first, width, (width - first) / factor, (lastRow - firstRow) / factor);
        }
    }

    if (makeCloud && !newImages.empty()) {
        // The view looks at exactly the box: the cells it shows are those
        // inside the box.
        if (makeCurrent()) {
            double camera[16];
            loadScreenProjection(camera);
            for (const CartTarget& target : newImages) {
                double toWorld[16];
                double modelView[16];
                target.node->getTransfToLevel(toWorld, 0, false);
                // In the row convention the left factor applies first: scanner to world, then
                // world to screen.
                matMul(4, 4, 4, toWorld, camera, modelView);
                target.image->setTransform(modelView);
            }
        }
        markAllVisibleCartCells(started, newImages);
        createCloudFromArea(newImages);
    }

    // The projection was changed only for a cloud, so only then is perspective set again, while
    // the rotation and translation are restored in either case.
    setRotationMatrix(savedRotation);
    setTranslationMatrix(savedTranslation);
    if (makeCloud)
        setPerspective();
    redraw();
}

// Deletes the partials that selectVolume flagged as volume, in the visible scans only; other
// partials stay.
void threeDrawClass_c::clearVolumePartials()
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScannerScan* scan = scanSlots.scannerScans[std::size_t(i)];
        if (!scan)
            continue;
        List<ScanPartial>& partials = scan->getPartials();
        for (ListNode<ScanPartial>* n = partials.head; n;) {
            // The successor is read before the delete, so the walk does not depend on n surviving
            // it.
            ListNode<ScanPartial>* next = n->next;
            if (n->item && n->item->volume)
                delete n->item;
            n = next;
        }
    }
    redraw();
}

// Moves the eye to 4 units before the picked point on the old line of sight. From an eye at the
// origin and a point at (10, 0, 0), the new eye is (6, 0, 0) with up (0, 0, 1). Without a hit the
// view stays as it is; the result is 1 either way.
int threeDrawClass_c::flyToPickedPoint()
{
    const Vector3d eye = getGlobalEyePosn();
    Vector3d point;
    int status = pickNothing;
    pickPoint3D(&point, &status);
    if (status == pickNothing)
        return 1;
    std::cout << "New point " << point.x << " " << point.y << " " << point.z << '\n';
    const Vector3d direction = unit(point - eye);
    Vector3d horizontal = cross(direction, Vector3d(0, 0, 1));
    // Looking straight up or down makes the cross product zero, which cannot be normalised. It is
    // left at zero, up then becomes zero as well, and the y axis takes its place below.
    if (length(horizontal) > 0.0)
        horizontal = unit(horizontal);
    std::cout << "hzDir " << horizontal.x << " " << horizontal.y << " " << horizontal.z << '\n';
    Vector3d up = cross(horizontal, direction);
    if (!(length(up) > 0.0))
        up = Vector3d(0, 1, 0);
    const Vector3d from = point - 4.0 * direction;
    setGlobalEyePosn(from.x, from.y, from.z);
    lookAt(direction, unit(up));
    // The new view has to be in place before this call, since selectVolume saves and restores
    // whatever view it finds.
    if (status == pickSnapped)
        selectVolume(point, 1.0, 1.0, 1.0, false, true);
    redraw();
    return 1;
}
