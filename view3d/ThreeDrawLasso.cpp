// The lasso of the 3D view and what is selected with it: the modal lasso
// entry, the selection of scan points inside the lasso (by a GL selection
// pass, or by projecting the same points on the CPU, which is what the
// interactive selections use), clouds made from the selected points or
// cells, clouds cut down to the lasso and clouds made from a perimeter
// drawn on a scan image.
#include "view3d/ThreeDrawClass.h"

#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/Modal3DLassoObject.h"
#include "view3d/OglClassP.h"
#include "view3d/PointLoop.h"
#include "view3d/ScanNodeWalk.h"
#include "view3d/SelectionBuffer.h"
#include "view3d/ViewState.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/ScanPointReader.h"
#include "math/MatFunctions.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/XYZim.h"
#include "services/Messages.h"
#include "services/QtKeyCodes.h"

#include <QApplication>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

// The name pair the selection passes give every scan point after its slot.
constexpr GLuint scanPointName = 8;

// The buttons waitForClick reports.
using QtKeyCodes::leftButton;
using QtKeyCodes::middleButton;

const char* tooFewVertices = "At least three vertices are required to pick a cloud.\nClick 'OK to pick further "
                             "vertices.\nClick 'Cancel' to abort cloud picking.";

// The selection buckets of the scanSlots go into the scans; the nodes of the
// scans with points are gathered for their common ancestor.
RotVkNode* storeBuckets(const VisibleScanSlots& scanSlots, std::vector<std::vector<int>>& buckets)
{
    std::vector<const RotVkNode*> hitNodes;
    for (int i = 0; i < scanSlots.count(); ++i) {
        XYZim* image = scanSlots.xyzims[std::size_t(i)];
        if (!image)
            continue;
        std::vector<int>& bucket = buckets[std::size_t(i)];
        image->selection.free();
        if (bucket.empty())
            continue;
        // A pixel drawn twice (as a scan point and as a point of a cloud over
        // it) is selected once.
        std::sort(bucket.begin(), bucket.end());
        bucket.erase(std::unique(bucket.begin(), bucket.end()), bucket.end());
        if (!image->selection.resize(int(bucket.size())))
            continue;
        std::copy(bucket.begin(), bucket.end(), image->selection.indices);
        image->selection.count = int(bucket.size());
        hitNodes.push_back(scanSlots.nodes[std::size_t(i)]);
    }
    if (hitNodes.empty())
        return nullptr;
    return const_cast<RotVkNode*>(commonAncestorOfNodes(hitNodes.data(), int(hitNodes.size())));
}

// The window area around the lasso: minimum and maximum of the vertices
// (from 10000 and 0), the centre by integer halving.
void lassoArea(const List<IndexedPoint>& lasso, double& centreX, double& centreY, double& width, double& height)
{
    int minX = 10000, minY = 10000, maxX = 0, maxY = 0;
    int k = 0;
    for (const ListNode<IndexedPoint>* n = lasso.head; n && k < lasso.count; n = n->next, ++k) {
        const int x = int(n->item->position.x);
        const int y = int(n->item->position.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int w = maxX - minX;
    const int h = maxY - minY;
    width = w;
    height = h;
    centreX = minX + w / 2;
    centreY = minY + h / 2;
}

// The lasso lifted onto the near plane, with the eye point, as a cloud's
// selection area.
CloudSelectionArea* areaOfLoop(const PointLoop* loop)
{
    auto* area = new CloudSelectionArea;
    if (!loop)
        return area;
    if (const List<IndexedPoint>* vertices = loop->vertices.get())
        for (const ListNode<IndexedPoint>* n = vertices->head; n; n = n->next)
            area->points.push_back(n->item->position);
    area->closingPoint = loop->point;
    return area;
}

// A new cloud with points joins the model under host (and parent) as the
// only active cloud; one without points is deleted with a message. Whether
// it was kept.
bool adoptNewCloud(threeDrawClass_c& view, CloudObject* cloud, RotVkNode* host, ThreeDEntity* parent,
    const PointLoop* loop)
{
    if (!host || cloud->sumPointCounts() <= 0) {
        delete cloud;
        threeDrawClass_c::getThreeDrawMessageFunction()("The cloud creation failed !", MessageInformation);
        return false;
    }
    view.showModellingControlBesideView();
    view.hideSelectedClouds();
    if (parent)
        parent->getChildList().addTail(cloud);
    else
        host->getObjectList().addTail(cloud);
    host->addObject(cloud);
    cloud->setHostNode(host);
    cloud->setVisible(1);
    if (loop)
        cloud->setSelectionArea(areaOfLoop(loop));
    view.setModified(true);
    return true;
}

} // namespace

// ---- the lasso entry ----

std::unique_ptr<PointLoop> threeDrawClass_c::readLassoPolygon()
{
    clearLassoVertices();
    OglClassP* glWidget = getWidget();
    auto filter = std::make_unique<Modal3DLassoObject>(this, qApp, glWidget);
    for (;;) {
        int button = 0;
        const std::optional<Vector3d> click = waitForClick(button);
        if (click && button == leftButton) {
            appendLassoVertex(int(click->x), int(click->y), 0);
            filter->setLastVertex(int(click->x), int(click->y));
            if (filter->finished) {
                filter->finished = false;
                const int done = finishLasso();
                closeLassoPending = 1;
                drawLassoOutline(0, 0);
                if (done)
                    break;
            }
            continue;
        }
        if (click && button == middleButton) {
            if (lassoVertices.count >= 2) {
                removeLastLassoVertex();
                const Vector3d& last = lassoVertices.tail->item->position;
                setLastPress(int(last.x), int(last.y));
                filter->setLastVertex(int(last.x), int(last.y));
                drawLassoOutline(0, 0);
                redraw();
            }
            continue;
        }
        if (click)
            continue;
        // Right button, Esc or the view gone.
        if (!getWidget())
            break;
        closeLassoPending = 1;
        drawLassoOutline(0, 0);
        if (lassoVertices.count < 3) {
            if (getThreeDrawMessageFunction()(tooFewVertices, MessageQuestion) == 1)
                continue;
            break;
        }
        if (isPerimeterSelfIntersecting(lassoVertices, 0)) {
            showStatusMessage("\n\aSelf-intersecting perimeter!");
            continue;
        }
        break;
    }
    std::unique_ptr<PointLoop> loop = liftPerimeter();
    clearLassoVertices();
    redraw();
    filter.reset();
    return loop;
}

int threeDrawClass_c::appendLassoVertex(int x, int y, int flag)
{
    addLassoVertex(Vector3d(x, y, 0));
    if (isPerimeterSelfIntersecting(lassoVertices, flag))
        return 0;
    setLastPress(x, y);
    drawLassoOutline(x, y);
    return 1;
}

int threeDrawClass_c::finishLasso()
{
    if (lassoVertices.count < 3)
        return getThreeDrawMessageFunction()(tooFewVertices, MessageQuestion) == 1 ? 0 : 1;
    if (isPerimeterSelfIntersecting(lassoVertices, 0)) {
        showStatusMessage("\n\aSelf-intersecting perimeter!");
        return 0;
    }
    return 1;
}

// ---- selection of the points inside the lasso ----

int threeDrawClass_c::pickVisiblePoints(int mode, double x, double y, double width, double height)
{
    selectionHits.clear();
    if (!makeCurrent())
        return 0;
    glPointSize(GLfloat(pointSize > 0 ? pointSize : 1));
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    glViewport(window[0], window[1], window[2], window[3]);

    // The primary buffer, the resizable one when an overflow sized it, or
    // a buffer of our own before start-up made them.
    std::vector<GLuint> ownBuffer;
    GLuint* entries = nullptr;
    int capacity = 0;
    if (largeSelectionBuffer && areaHitCount == -1 && largeSelectionBuffer->secondary.count() > 0) {
        entries = largeSelectionBuffer->secondary.entries();
        capacity = largeSelectionBuffer->secondary.count();
    } else if (largeSelectionBuffer && largeSelectionBuffer->capacity() > 0) {
        entries = largeSelectionBuffer->entries();
        capacity = largeSelectionBuffer->capacity();
    } else {
        ownBuffer.resize(1 << 20);
        entries = ownBuffer.data();
        capacity = int(ownBuffer.size());
    }

    const bool selecting = mode == GL_SELECT;
    if (selecting) {
        glSelectBuffer(capacity, entries);
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        GLint viewportNow[4] = { window[0], window[1], window[2], window[3] };
        gluPickMatrix(x, window[3] - y, width, height, viewportNow);
        setProjection(1, -1);
        glMatrixMode(GL_MODELVIEW);
        double camera[16];
        viewMatrixProduct(camera);
        const int step = subDraw > 0 ? subDraw : 1;
        const VisibleScanSlots scanSlots = collectVisibleScans();
        for (int i = 0; i < scanSlots.count(); ++i) {
            XYZim* image = scanSlots.xyzims[std::size_t(i)];
            RotVkNode* node = scanSlots.nodes[std::size_t(i)];
            if (!image || !node)
                continue;
            double toWorld[16];
            node->getTransfToLevel(toWorld, 0, false);
            glLoadMatrixd(camera);
            glMultMatrixd(toWorld);
            glPushName(GLuint(i));
            glPushName(scanPointName);
            drawForPicking(*image, &image->cloudMasks, subsampleVariant ? 1 : 0, step);
            glPopName();
            glPopName();
        }
        glFlush();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    const int hits = glRenderMode(GL_RENDER);
    areaHitCount = hits;
    if (hits > 0) {
        // Keep the records: the next pass reuses the buffer.
        int used = 0;
        for (int h = 0; h < hits && used < capacity; ++h)
            used += 3 + int(entries[used]);
        selectionHits.assign(entries, entries + std::min(used, capacity));
    }
    redraw();
    return hits;
}

int threeDrawClass_c::selectLassoPoints(const List<IndexedPoint>& lasso, int, RotVkNode** common)
{
    if (common)
        *common = nullptr;
    if (!makeCurrent())
        return 0;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    const VisibleScanSlots scanSlots = collectVisibleScans();
    const LassoOutline outline(lasso);
    std::vector<std::unique_ptr<WindowProjector>> projectors(std::size_t(scanSlots.count()));
    for (int i = 0; i < scanSlots.count(); ++i)
        if (scanSlots.xyzims[std::size_t(i)] && scanSlots.nodes[std::size_t(i)]) {
            double clip[16];
            nodeClipMatrix(scanSlots.nodes[std::size_t(i)], camera, projectionMatrix, clip);
            projectors[std::size_t(i)] = std::make_unique<WindowProjector>(clip, window);
        }

    std::vector<std::vector<int>> buckets(std::size_t(scanSlots.count()));
    const std::size_t size = selectionHits.size();
    for (std::size_t at = 0; at < size;) {
        const std::size_t names = selectionHits[at];
        const std::size_t next = at + 3 + names;
        if (names == 3 && next <= size && selectionHits[at + 4] == scanPointName) {
            const int slot = int(selectionHits[at + 3]);
            const int pixel = int(selectionHits[at + 5]);
            XYZim* image = slot < scanSlots.count() ? scanSlots.xyzims[std::size_t(slot)] : nullptr;
            Vector3f p;
            double x = 0.0, y = 0.0;
            if (image && projectors[std::size_t(slot)] && image->getPoint(pixel, p)
                && projectors[std::size_t(slot)]->project(p, x, y) && outline.contains(x, y))
                buckets[std::size_t(slot)].push_back(pixel);
        }
        at = next;
    }
    RotVkNode* ancestor = storeBuckets(scanSlots, buckets);
    if (common)
        *common = ancestor;
    return 0;
}

int threeDrawClass_c::selectLassoPointsOnCpu(const List<IndexedPoint>& lasso, RotVkNode** common)
{
    if (common)
        *common = nullptr;
    if (!makeCurrent())
        return 0;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    const int step = subDraw > 0 ? subDraw : 1;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    const LassoOutline outline(lasso);
    std::vector<std::vector<int>> buckets(std::size_t(scanSlots.count()));
    int selected = 0;
    for (int i = 0; i < scanSlots.count(); ++i) {
        XYZim* image = scanSlots.xyzims[std::size_t(i)];
        RotVkNode* node = scanSlots.nodes[std::size_t(i)];
        if (!image || !node || !image->xyzLayer())
            continue;
        double clip[16];
        nodeClipMatrix(node, camera, projectionMatrix, clip);
        const WindowProjector projector(clip, window);
        selectPickPixelsInLasso(
            *image, subsampleVariant ? 1 : 0, step, projector, outline, buckets[std::size_t(i)]);
    }
    RotVkNode* ancestor = storeBuckets(scanSlots, buckets);
    for (int i = 0; i < scanSlots.count(); ++i)
        if (scanSlots.xyzims[std::size_t(i)])
            selected += scanSlots.xyzims[std::size_t(i)]->selection.count;
    if (common)
        *common = ancestor;
    return selected;
}

// ---- cells of cartesian images ----

namespace {

// The time since start as whole seconds, a point and the milliseconds left
// (3.5 for 3 s and 5 ms).
std::string cartMarkElapsedText(std::chrono::steady_clock::time_point start)
{
    const long long ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000);
}

} // namespace

int threeDrawClass_c::markAllVisibleCartCells(
    std::chrono::steady_clock::time_point start, const std::vector<CartTarget>& images)
{
    if (!makeCurrent())
        return 0;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    int hits = 0;
    for (const CartTarget& target : images) {
        CartImage* image = target.image;
        std::cout << "Start cart " << cartMarkElapsedText(start) << std::endl;
        if (!image || !image->cells || !image->scan || (!image->selection && !image->allocateSelection()))
            continue;
        std::cout << "about to draw " << cartMarkElapsedText(start) << std::endl;
        image->clearSelection();
        double clip[16];
        matMul(4, 4, 4, image->transform, projectionMatrix, clip);
        std::vector<int> visible;
        const int drawn = forEachCartCellInView(
            *image, clip, window, nullptr, [&visible](int cell, double, double) { visible.push_back(cell); });
        std::cout << "0 " << drawn << '\n';
        std::cout << "draw done " << cartMarkElapsedText(start) << std::endl;
        hits += int(visible.size());
        std::cout << "about to mask " << cartMarkElapsedText(start) << std::endl;
        for (int cell : visible)
            image->selectCell(cell);
        std::cout << "mask done " << cartMarkElapsedText(start) << std::endl;
    }
    areaHitCount = hits;
    redraw();
    return 0;
}

// ---- clouds from the lasso ----

void threeDrawClass_c::selectCloudPoints(int mode)
{
    noteSelectionSight();
    if (selectAreaInPartials() != 0)
        return;
    lassoArea(lassoVertices, areaCentreX, areaCentreY, areaWidth, areaHeight);
    RotVkNode* common = nullptr;
    areaHitCount = selectLassoPointsOnCpu(lassoVertices, &common);

    const VisibleScanSlots scanSlots = collectVisibleScans();
    const std::string name = takeCloudName("cloudNo", baseNode);
    List<CloudRecord> records;
    lastSelectedPoints.clear();
    takeLastSelectedPoints();
    for (int i = 0; i < scanSlots.count(); ++i) {
        XYZim* image = scanSlots.xyzims[std::size_t(i)];
        RotVkNode* node = scanSlots.nodes[std::size_t(i)];
        if (!image || !node || image->selection.count <= 0)
            continue;
        int column0 = 0, row0 = 0, width = 0, height = 0;
        image->selection.boundingBox(image->getWidth(), column0, row0, width, height);
        auto* mask = new CloudMask(column0, row0, width, height, image->getWidth(), image->getHeight(), 1, 1);
        mask->fillWithImage(mode != 0, *image);
        mask->recount();
        mask->setRegions(&image->getPartials());
        if (mask->pointCount <= 0) {
            delete mask;
            continue;
        }
        if (auto* host = dynamic_cast<CloudHost*>(image))
            mask->attachToXYZimScan(host);
        records.addTail(new CloudRecord(mask));
        // The points go to the pipe fitting in model coordinates.
        const Vector3f* xyz = image->xyzLayer();
        const int imageWidth = image->getWidth();
        for (int row = 0; row < image->getHeight(); ++row)
            for (int column = 0; column < imageWidth; ++column)
                if (mask->contains(row, column) && image->isPixelValid(row, column)) {
                    const Vector3f& p = xyz[row * imageWidth + column];
                    lastSelectedPoints.push_back(nodePointToModel(Vector3d(p.x, p.y, p.z), node));
                }
    }

    if (!records.head) {
        // The last selection stays as it was, with its points; the lasso
        // took none.
        getThreeDrawMessageFunction()("Selected area is empty.\nNo cloud is created !", MessageInformation);
    } else {
        std::unique_ptr<PointLoop> loop = liftPerimeter();
        CloudObject* parent = nullptr;
        if (subsampleVariant && selectedClouds.count == 1 && selectedClouds.head->item->getHostNode() == common)
            parent = selectedClouds.head->item;
        auto* cloud = new CloudObject(records, common, parent, 1);
        cloud->setCloudName(name);
        if (adoptNewCloud(*this, cloud, common, parent, loop.get()))
            keepSelection(cloud);
        else
            lastSelectedPoints.clear(); // no cloud made of them
    }
    for (int i = 0; i < scanSlots.count(); ++i)
        if (XYZim* image = scanSlots.xyzims[std::size_t(i)])
            image->selection.free();
    clearLassoVertices();
}

int threeDrawClass_c::selectAreaInPartials()
{
    lassoArea(lassoVertices, areaCentreX, areaCentreY, areaWidth, areaHeight);
    areaHitCount = 0;
    std::vector<CartTarget> targets;
    collectCartTargets(targets, nullptr);
    if (targets.empty())
        return 0;
    // With the subsample variant the lasso cuts the active cloud to itself;
    // only that cloud's masks, never those of clouds hidden or made before
    // it. Without an active cloud the lasso makes a cloud as usual.
    CloudObject* active = subsampleVariant ? getFirstActiveCloud() : nullptr;
    std::vector<CloudMask*> clouds;
    if (active)
        for (ListNode<CloudRecord>* r = active->getClouds().head; r; r = r->next)
            if (CloudMask* mask = r->item->getMask(); mask && mask->scannerScan)
                clouds.push_back(mask);
    if (clouds.empty()) {
        // The clouds shown are hidden while the cells are picked, and
        // shown again if the lasso makes no cloud: the selection stays,
        // and stays in sight.
        std::vector<CloudMask*> hidden;
        hideAllCloudMasks(&hidden);
        // Every cell inside the lasso is marked selected: with the lasso
        // drawn, the cell pick over the area marks instead of picking. Its
        // window is centred on the lasso's bounds exactly: around the
        // area's centre, halved to whole pixels, a lasso of odd width or
        // height would lose the cells in its last half pixel.
        pickCartPoint(targets, areaCentreX + 0.5 * (int(areaWidth) % 2), areaCentreY + 0.5 * (int(areaHeight) % 2),
            areaWidth, areaHeight, nullptr, nullptr);
        createCloudFromArea(targets);
        if (lastSelectedPoints.empty())
            for (CloudMask* mask : hidden)
                mask->setVisible(true);
    } else if (cutCloudsToLasso(clouds, 0, areaCentreX, areaCentreY, areaWidth, areaHeight)) {
        keepSelection(active);
    } else {
        // The cloud keeps its points, and stays the selection.
        getThreeDrawMessageFunction()("Selected area is empty!\nThe cloud is left as it was.", MessageInformation);
    }
    clearLassoVertices();
    return int(targets.size());
}

void threeDrawClass_c::createCloudFromArea(const std::vector<CartTarget>& images)
{
    std::vector<const RotVkNode*> nodes;
    List<CloudRecord> records;
    lastSelectedPoints.clear();
    takeLastSelectedPoints();
    for (const CartTarget& target : images) {
        CartImage* image = target.image;
        if (!image || !image->cells || !image->selection || image->selectedCount <= 0 || !image->scan)
            continue;
        auto* scan = dynamic_cast<ScannerScan*>(image->scan);
        if (!scan)
            continue;
        if (std::find(nodes.begin(), nodes.end(), target.node) == nodes.end())
            nodes.push_back(target.node);
        const int scanWidth = image->width;
        auto* mask = new CloudMask(image->originCol, image->originRow, image->nCols * image->colStep,
            image->nRows * image->rowStep, scanWidth, image->height, image->colStep, image->rowStep);
        mask->clear();
        for (int j = 0; j < image->nRows; ++j)
            for (int i = 0; i < image->nCols; ++i) {
                const int cell = i + j * image->nCols;
                if (!image->isCellSelected(cell))
                    continue;
                const int row = image->originRow + j * image->rowStep;
                const int column = image->originCol + i * image->colStep;
                mask->add(row, column);
                Vector3f p;
                image->getPointAtPixel(p, row * scanWidth + column);
                lastSelectedPoints.push_back(nodePointToModel(Vector3d(p.x, p.y, p.z), target.node));
            }
        mask->recount();
        mask->attachToScannerScan(scan->getCloudHost());
        records.addTail(new CloudRecord(mask));
    }
    const std::string name = takeCloudName("cloudNo", baseNode);
    if (!records.head) {
        // The last selection stays as it was, with its points; the lasso
        // took none.
        getThreeDrawMessageFunction()("Selected area is empty!\nNo cloud is created.", MessageInformation);
        return;
    }
    std::unique_ptr<PointLoop> loop = liftPerimeter();
    auto* common = const_cast<RotVkNode*>(commonAncestorOfNodes(nodes.data(), int(nodes.size())));
    RotVkNode* host = common ? common->getWorldView() : nullptr;
    if (!host)
        host = common;
    auto* cloud = new CloudObject(records, host, nullptr, 1);
    cloud->setCloudName(name);
    if (adoptNewCloud(*this, cloud, host, nullptr, loop.get()))
        keepSelection(cloud);
    else
        lastSelectedPoints.clear(); // no cloud made of them
}

int threeDrawClass_c::cutCloudsToLasso(
    const std::vector<CloudMask*>& masks, int, double, double, double, double)
{
    lastSelectedPoints.clear();
    takeLastSelectedPoints();
    if (!makeCurrent())
        return 0;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    const LassoOutline outline(lassoVertices);
    // The pixels of each mask the lasso keeps; the masks are cut only
    // when it keeps some: a lasso that takes none of the cloud leaves it
    // whole.
    std::vector<std::pair<CloudMask*, std::vector<int>>> kept;
    for (CloudMask* mask : masks) {
        if (!mask || !mask->scannerScan)
            continue;
        CartImage* image = mask->scannerScan->getCartImage(*mask);
        if (!image || !image->cells)
            continue;
        RotVkNode* node = nullptr;
        if (auto* scan = dynamic_cast<ScanObject*>(mask->scannerScan->getCloudScan()))
            node = findScanNodeOfScan(scan);
        if (!node)
            continue;
        double clip[16];
        nodeClipMatrix(node, camera, projectionMatrix, clip);
        const WindowProjector projector(clip, window);
        std::vector<int>& pixels = kept.emplace_back(mask, std::vector<int>()).second;
        for (int row = mask->row0; row < std::min(mask->row0 + mask->height, mask->imageHeight); ++row)
            for (int column = mask->column0; column < std::min(mask->column0 + mask->width, mask->imageWidth);
                 ++column) {
                if (!mask->contains(row, column))
                    continue;
                const int pixel = row * mask->imageWidth + column;
                Vector3f p;
                image->getPointAtPixel(p, pixel);
                double x = 0.0, y = 0.0;
                if (image->cellOfPixel(pixel) >= 0 && projector.project(p, x, y) && outline.contains(x, y)) {
                    pixels.push_back(pixel);
                    lastSelectedPoints.push_back(nodePointToModel(Vector3d(p.x, p.y, p.z), node));
                }
            }
    }
    if (lastSelectedPoints.empty())
        return 0;
    for (auto& [mask, pixels] : kept) {
        mask->clear();
        for (int pixel : pixels)
            mask->add(pixel / mask->imageWidth, pixel % mask->imageWidth);
        mask->recount();
    }
    redraw();
    return 1;
}

// ---- perimeter clouds and active clouds ----

int threeDrawClass_c::createCloudFromPerimeter(const List<IndexedPoint>& perimeter, ScannerScan* scan)
{
    if (!scan)
        return 1;
    int minColumn = 100000, minRow = 100000, maxColumn = 0, maxRow = 0;
    int k = 0;
    for (const ListNode<IndexedPoint>* n = perimeter.head; n && k < perimeter.count; n = n->next, ++k) {
        minColumn = std::min(minColumn, int(n->item->position.x));
        maxColumn = std::max(maxColumn, int(n->item->position.x));
        minRow = std::min(minRow, int(n->item->position.y));
        maxRow = std::max(maxRow, int(n->item->position.y));
    }
    if (k == 0)
        return 1;
    ScanPartial* partial = scan->addPartial(minColumn, minRow, maxColumn, maxRow);
    if (!partial)
        return 1;
    const int width = scan->getWidth();
    const int height = scan->getHeight();
    CartImage& cart = partial->overview;
    if (cart.allocate(width, height, minColumn, minRow, maxColumn - minColumn + 1, maxRow - minRow + 1, 1, 1, scan))
        cart.fill(cartGreyTable(*scan), 64, false);

    auto* mask = new CloudMask(minColumn, minRow, maxColumn - minColumn + 1, maxRow - minRow + 1, width, height);
    mask->clear();
    mask->attachToScannerScan(scan->getCloudHost());

    // The loop of the perimeter's scan points, in perimeter order.
    auto loop = std::make_unique<PointLoop>();
    auto* vertices = new List<IndexedPoint>;
    int index = 0;
    for (const ListNode<IndexedPoint>* n = perimeter.head; n && index < perimeter.count; n = n->next, ++index) {
        Vector3d p;
        scan->getPoint(int(n->item->position.x), int(n->item->position.y), p);
        auto* vertex = new IndexedPoint(p, index);
        if (!vertices->addTail(vertex))
            delete vertex;
    }
    loop->setVertices(vertices);
    loop->first = index;

    // The box's last column and row are not tested.
    for (int column = minColumn; column < maxColumn; ++column)
        for (int row = minRow; row < maxRow; ++row)
            if (pointInPolygon(perimeter, Vector3d(column, row, 0)))
                mask->add(row, column);
    mask->recount();

    const std::string name = takeCloudName("Cloud", baseNode);
    RotVkNode* node = findScanNodeOfScan(scan);
    List<CloudRecord> records;
    auto* record = new CloudRecord(mask);
    if (const List<IndexedPoint>* points = loop->vertices.get())
        for (const ListNode<IndexedPoint>* n = points->head; n; n = n->next)
            record->polygon.push_back(n->item->position);
    record->polygon.push_back(Vector3d(0, 0, 0));
    record->polygonFlag = 7;
    records.addTail(record);
    auto* cloud = new CloudObject(records, node, nullptr, 1);
    cloud->setCloudName(name);
    // The user is told what was made, and where it is listed.
    const int points = cloud->sumPointCounts();
    if (adoptNewCloud(*this, cloud, node, nullptr, loop.get()))
        showStatusMessage(("Cloud " + name + " made of " + std::to_string(points) + " points of "
            + node->getNameString() + ": listed under its scan in the Modelling Control.")
                              .c_str());
    return 1;
}

RotVkNode* threeDrawClass_c::findScanNodeOfScan(const ScanObject* scan)
{
    RotVkNode* found = nullptr;
    if (!scan)
        return nullptr;
    visitScanNodes(baseNode, [&](RotVkNode*, ImageNode* node) {
        if (node->getImageInterface() == scan) {
            found = node;
            return true;
        }
        return false;
    });
    return found;
}

void threeDrawClass_c::noteSelectionSight()
{
    // The middle of the outline: the centre of the area it encloses, as
    // the window shows it.
    double area = 0.0, cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
    int count = 0;
    const ListNode<IndexedPoint>* first = lassoVertices.head;
    for (const ListNode<IndexedPoint>* n = first; n && count < lassoVertices.count; n = n->next, ++count) {
        const Vector3d& a = n->item->position;
        const Vector3d& b = n->next && count + 1 < lassoVertices.count ? n->next->item->position : first->item->position;
        const double cross = a.x * b.y - b.x * a.y;
        area += cross;
        cx += (a.x + b.x) * cross;
        cy += (a.y + b.y) * cross;
        sx += a.x;
        sy += a.y;
    }
    if (count == 0)
        return;
    const Vector3d middle = std::fabs(area) > 1e-9 ? Vector3d(cx / (3.0 * area), cy / (3.0 * area), 0.0)
                                                  : Vector3d(sx / count, sy / count, 0.0);
    const Vector3d onNearPlane = windowToNearPlane(middle);
    pendingEye = getEyePosition();
    if (!perspective) {
        // Parallel rays: an eye far back along them.
        const Vector3d forward = unit(getViewDirection());
        pendingEye = onNearPlane - forward * 1000.0;
    }
    pendingMiddle = unit(onNearPlane - pendingEye);
    pendingNear = length(onNearPlane - pendingEye);
}

void threeDrawClass_c::keepSelection(CloudObject* cloud)
{
    selectionCloud = cloud;
    selectionName = cloud ? cloud->getCloudName() : std::string();
    selectionPoints = lastSelectedPoints;
    selectionEye = pendingEye;
    selectionMiddle = pendingMiddle;
    selectionNear = pendingNear;
    takeLastSelectedPoints();
}

void threeDrawClass_c::takeLastSelectedPoints()
{
    for (threeDrawClass_c* other : allViews())
        if (other != this)
            other->holdsLastSelectedPoints = false;
    holdsLastSelectedPoints = true;
}

const std::vector<Vector3d>& threeDrawClass_c::selectionPointsInModel() const
{
    return holdsLastSelectedPoints && !lastSelectedPoints.empty() ? lastSelectedPoints : selectionPoints;
}

CloudOutline threeDrawClass_c::cloudOutline(CloudObject& cloud, const Vector3d& origin)
{
    CloudOutline outline;
    outline.hasEye = true;
    if (getSelectionCloud() == &cloud && length(selectionMiddle) > 0.0) {
        outline.eye = selectionEye - origin;
        outline.middle = selectionMiddle;
        outline.nearest = selectionNear;
        outline.hasMiddle = true;
    } else {
        outline.eye = getEyePosition() - origin;
    }
    // The scans' pixels about the cloud's: each mask's rectangle widened by
    // its own width and height on every side, where an object the outline
    // took part of lies whole. A scan's points come from its XYZ layer where
    // it has one (the points the view draws and the lasso took), else from
    // the scan; each node's frame is taken once, as where it puts its
    // node's origin and axes in the model (about origin). They are read
    // while the fit runs, which lets no event through: the view and its
    // scans stay.
    std::vector<ScanArea> areas;
    std::vector<const ScanImage*> read;
    // The point of a pixel of the scan, in its node's frame.
    const auto pixelPoints = [](ScanImage* image) {
        auto* layers = dynamic_cast<XYZim*>(image);
        const Vector3f* xyz = layers && layers->hasXYZ() ? layers->xyzLayer() : nullptr;
        const int width = image->getWidth();
        return [image, xyz, width](int column, int row, Vector3d& p) {
            if (!image->isPixelValid(row, column))
                return false;
            if (xyz) {
                const Vector3f& f = xyz[std::size_t(row) * std::size_t(width) + std::size_t(column)];
                p = Vector3d(f.x, f.y, f.z);
            } else if (!image->getPoint(column, row, p)) {
                return false;
            }
            return p.x != 0.0 || p.y != 0.0 || p.z != 0.0;
        };
    };
    // The scan's pixels from (column0, row0) to before (column1, row1),
    // within the scan.
    const auto readScan = [&](ScanImage* image, RotVkNode* node, int column0, int row0, int column1, int row1) {
        const Vector3d at = nodePointToModel(Vector3d(0, 0, 0), node);
        // The scanner stood at its scan's origin.
        const Vector3d station = at - origin;
        if (std::none_of(outline.stations.begin(), outline.stations.end(),
                [&station](const Vector3d& known) { return length(known - station) == 0.0; }))
            outline.stations.push_back(station);
        ScanArea area;
        const int width = image->getWidth();
        area.pointAt = pixelPoints(image);
        // A scanner's scan gives a column's points at once.
        auto* layers = dynamic_cast<XYZim*>(image);
        const bool xyz = layers && layers->hasXYZ();
        if (auto* file = xyz ? nullptr : dynamic_cast<ScanFile*>(image))
            area.columnAt = [file](int column, const int* rows, int count, Vector3d* points, char* has) {
                file->columnPoints(column, rows, count, points, has);
                for (int k = 0; k < count; ++k)
                    has[k] = has[k] && (points[k].x != 0.0 || points[k].y != 0.0 || points[k].z != 0.0);
            };
        area.width = width;
        area.height = image->getHeight();
        area.at = station;
        area.x = nodePointToModel(Vector3d(1, 0, 0), node) - at;
        area.y = nodePointToModel(Vector3d(0, 1, 0), node) - at;
        area.z = nodePointToModel(Vector3d(0, 0, 1), node) - at;
        area.column0 = std::max(0, column0);
        area.row0 = std::max(0, row0);
        area.column1 = std::min(width, column1);
        area.row1 = std::min(area.height, row1);
        areas.push_back(std::move(area));
        read.push_back(image);
    };
    for (ListNode<CloudRecord>* r = cloud.getClouds().head; r; r = r->next) {
        CloudMask* mask = r->item->getMask();
        CloudHost* host = mask ? (mask->scannerScan ? mask->scannerScan : mask->xyzimScan) : nullptr;
        ScanImage* image = host ? host->getCloudScan() : nullptr;
        auto* scan = dynamic_cast<ScanObject*>(image);
        RotVkNode* node = scan ? findScanNodeOfScan(scan) : nullptr;
        if (!node)
            continue;
        // The mask's rectangle widened by its own width and height on every
        // side.
        readScan(image, node, mask->column0 - mask->width, mask->row0 - mask->height, mask->column0 + 2 * mask->width,
            mask->row0 + 2 * mask->height);
    }
    // A scan shown that gave the cloud no point (the view draws every
    // n-th point of a scan, and a narrow lasso may take none of a sparse
    // scan's) is read where it sees the cloud's points (the pixels its
    // scanner would see them at), if points of it there lie in the lasso:
    // as the eye sees them, within the directions of the cloud's points
    // widened by half their spread and a tenth of a degree each way, and
    // not behind them (a scan beyond a wall the lasso took sees the room
    // behind it, which the eye does not).
    const std::vector<Vector3d> points = areas.empty() ? std::vector<Vector3d>() : cloudPointsInModel(*this, cloud);
    if (!points.empty()) {
        const std::size_t stride = std::max<std::size_t>(1, points.size() / 4096);
        const Vector3d eye = outline.eye + origin;
        Vector3d sight;
        for (std::size_t k = 0; k < points.size(); k += stride)
            sight = sight + unit(points[k] - eye);
        sight = unit(sight);
        const Vector3d side = unit(cross(sight, std::fabs(sight.z) < 0.9 ? Vector3d(0, 0, 1) : Vector3d(1, 0, 0)));
        const Vector3d up = cross(side, sight);
        // Where the eye sees p on a plane a unit along the sight; false
        // for a point behind the eye.
        const auto seen = [&](const Vector3d& p, double& a, double& b) {
            const Vector3d d = p - eye;
            const double along = dot(d, sight);
            if (!(along > 0.0))
                return false;
            a = dot(d, side) / along;
            b = dot(d, up) / along;
            return true;
        };
        double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
        for (std::size_t k = 0; k < points.size(); k += stride)
            if (double a = 0.0, b = 0.0; seen(points[k], a, b)) {
                a0 = std::min(a0, a);
                a1 = std::max(a1, a);
                b0 = std::min(b0, b);
                b1 = std::max(b1, b);
            }
        const double widenA = 0.5 * (a1 - a0) + 0.00175, widenB = 0.5 * (b1 - b0) + 0.00175;
        a0 -= widenA;
        a1 += widenA;
        b0 -= widenB;
        b1 += widenB;
        // The farthest of the cloud's points along the sight in each cell
        // of the widened lasso: a scan's point beyond the farthest about
        // its cell (and a little more, for range noise) lies behind the
        // surface the lasso took, which hid it from the eye.
        constexpr int cells = 16;
        constexpr double rangeNoise = 0.03, rangeNoisePerMetre = 0.001;
        std::vector<double> farthest(std::size_t(cells * cells), -1.0);
        const auto cellOf = [&](double a, double b, int& i, int& j) {
            i = std::clamp(int((a - a0) / (a1 - a0) * cells), 0, cells - 1);
            j = std::clamp(int((b - b0) / (b1 - b0) * cells), 0, cells - 1);
        };
        double farthestOfAll = -1.0;
        for (std::size_t k = 0; k < points.size(); k += stride)
            if (double a = 0.0, b = 0.0; seen(points[k], a, b)) {
                int i = 0, j = 0;
                cellOf(a, b, i, j);
                const double along = dot(points[k] - eye, sight);
                double& cell = farthest[std::size_t(j * cells + i)];
                cell = std::max(cell, along);
                farthestOfAll = std::max(farthestOfAll, along);
            }
        const auto notBehind = [&](const Vector3d& p, double a, double b) {
            int i = 0, j = 0;
            cellOf(a, b, i, j);
            double reach = -1.0;
            for (int v = std::max(0, j - 1); v <= std::min(cells - 1, j + 1); ++v)
                for (int u = std::max(0, i - 1); u <= std::min(cells - 1, i + 1); ++u)
                    reach = std::max(reach, farthest[std::size_t(v * cells + u)]);
            if (reach < 0.0)
                reach = farthestOfAll;
            return dot(p - eye, sight) <= reach + rangeNoise + rangeNoisePerMetre * reach;
        };
        const VisibleScanSlots shown = collectVisibleScans();
        for (int i = 0; i < shown.count(); ++i) {
            ScannerScan* scan = shown.scannerScans[std::size_t(i)];
            ScanImage* image = shown.images[std::size_t(i)];
            RotVkNode* node = shown.nodes[std::size_t(i)];
            if (!scan || !image || !node || std::find(read.begin(), read.end(), image) != read.end())
                continue;
            const Vector3d at = nodePointToModel(Vector3d(0, 0, 0), node);
            const Vector3d axes[3] = { nodePointToModel(Vector3d(1, 0, 0), node) - at,
                nodePointToModel(Vector3d(0, 1, 0), node) - at, nodePointToModel(Vector3d(0, 0, 1), node) - at };
            // Its columns go round the scanner: each taken nearest the
            // first point's, so that a cloud seen across the column where
            // they start again spans it.
            const int width = image->getWidth();
            int first = -1, column0 = 0, row0 = 0, column1 = -1, row1 = -1;
            for (std::size_t k = 0; k < points.size(); k += stride) {
                const Vector3d q = points[k] - at;
                int column = 0, row = 0;
                if (!scan->directionToPixel(Vector3d(dot(q, axes[0]), dot(q, axes[1]), dot(q, axes[2])), column, row))
                    continue;
                if (first < 0) {
                    first = column0 = column1 = column;
                    row0 = row1 = row;
                }
                column += column - first > width / 2 ? -width : column - first < -width / 2 ? width : 0;
                column0 = std::min(column0, column);
                column1 = std::max(column1, column);
                row0 = std::min(row0, row);
                row1 = std::max(row1, row);
            }
            if (first < 0 || 2 * (column1 - column0) > width)
                continue;
            const auto pointAt = pixelPoints(image);
            const int rows = row1 + 1 - row0, columns = column1 + 1 - column0;
            const int step = std::max(1, int(std::sqrt(double(rows) * double(columns) / 4096.0)));
            int inLasso = 0;
            for (int row = std::max(0, row0); row <= std::min(image->getHeight() - 1, row1) && inLasso < 3; row += step)
                for (int c = column0; c <= column1 && inLasso < 3; c += step) {
                    Vector3d p;
                    double a = 0.0, b = 0.0;
                    if (!pointAt((c + width) % width, row, p))
                        continue;
                    const Vector3d q = at + axes[0] * p.x + axes[1] * p.y + axes[2] * p.z;
                    if (seen(q, a, b) && a >= a0 && a <= a1 && b >= b0 && b <= b1 && notBehind(q, a, b))
                        ++inLasso;
                }
            if (inLasso < 3)
                continue;
            // Widened as a mask's; a part beyond either end of the columns
            // read at the other.
            const int across = column1 + 1 - column0, high = row1 + 1 - row0;
            const int from = column0 - across, to = column1 + 1 + across;
            readScan(image, node, std::max(0, from), row0 - high, std::min(width, to), row1 + 1 + high);
            if (from < 0)
                readScan(image, node, from + width, row0 - high, width, row1 + 1 + high);
            if (to > width)
                readScan(image, node, 0, row0 - high, to - width, row1 + 1 + high);
        }
    }
    if (areas.empty())
        return outline;
    ScanPointReader::install(std::move(areas), outline);
    return outline;
}

CloudObject* threeDrawClass_c::getFirstActiveCloud() { return selectedClouds.head ? selectedClouds.head->item : nullptr; }

CloudObject* threeDrawClass_c::getSelectionCloud()
{
    return selectionCloud && getFirstActiveCloud() == selectionCloud && selectionCloud->getCloudName() == selectionName
        ? selectionCloud
        : nullptr;
}

void threeDrawClass_c::hideSelectedClouds()
{
    // Hiding a cloud takes it out of the list; a cloud that stays (its view
    // is not this one) is taken out here so that the loop ends.
    while (selectedClouds.head) {
        CloudObject* cloud = selectedClouds.head->item;
        cloud->setVisible(0);
        if (selectedClouds.head && selectedClouds.head->item == cloud)
            selectedClouds.removeItem(cloud);
    }
}

int threeDrawClass_c::hideAllCloudMasks(std::vector<CloudMask*>* hidden)
{
    int viewpoints = 0;
    if (!baseNode)
        return 0;
    for (RotVkNode* viewpoint : baseNode->getViewpoints(ViewpointSet::All)) {
        ++viewpoints;
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            RotVkNode* node = viewpoint->getChildNode(i);
            if (!node->getVisibility() || !viewpoint->getVisibility())
                continue;
            if (auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface()))
                for (ListNode<CloudMask>* n = scan->getClouds().head; n; n = n->next) {
                    if (hidden && n->item->visible)
                        hidden->push_back(n->item);
                    n->item->setVisible(false);
                }
        }
    }
    return viewpoints;
}
