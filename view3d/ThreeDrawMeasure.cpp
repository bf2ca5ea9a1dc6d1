// Measuring in 3D and point creation: points picked on scans or objects,
// their read-out in the measurement log, point objects at clicked or typed
// positions, and the marks of the scans that see a picked point.
#include "view3d/ThreeDrawClass.h"

#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ScanPointPicker.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanimage/CartImage.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/XYZim.h"
#include "scanimage/CloudMask.h"
#include "scanimage/MergedClouds.h"
#include "scanfiles/ScannerScan.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/QtKeyCodes.h"

#include <QApplication>
#include <QTreeWidget>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Installs the modal event filter for the life of an operation.
std::unique_ptr<ModalEventObject> installModalFilter(threeDrawClass_c& view)
{
    return std::make_unique<ModalEventObject>(qApp, view.getWidget());
}

void setInRangeMark(RotVkNode* node, bool on)
{
    EntityListViewItem* item = node ? node->getListItem(false) : nullptr;
    if (!item)
        return;
    item->setMarked(on);
    if (QTreeWidget* tree = item->treeWidget())
        tree->viewport()->update();
}

// Whether one walk over the merged cells of the scan's visible masks visits
// the pixels a walk over each visible mask's rectangle, every pixel of it,
// visits: each mask's cell is one pixel of an image of the scan's size,
// its rectangle lies inside the image, and the merging takes every one. A
// mask of coarser cells stands for pixels the merged walk would not visit.
bool mergedWalkPicksAsMasks(ScannerScan& scanner, List<CloudMask>& clouds, int width, int height)
{
    for (ListNode<CloudMask>* n = clouds.head; n; n = n->next) {
        const CloudMask* cloud = n->item;
        if (!cloud || !cloud->visible)
            continue;
        if (cloud->columnStep != 1 || cloud->rowStep != 1 || cloud->imageWidth != width
            || cloud->imageHeight != height || cloud->column0 < 0 || cloud->row0 < 0
            || static_cast<long long>(cloud->column0) + cloud->width > width
            || static_cast<long long>(cloud->row0) + cloud->height > height)
            return false;
    }
    return scanner.getMergedClouds().mergesEveryVisible(clouds);
}

// The points some visible mask holds, from one walk over the masks merged,
// added as a walk over each mask in turn adds them: the picker's choice
// between points within a pixel and a half of the cursor follows the order
// of its hits, so each hit takes the place of its pixel in the first
// visible mask whose rectangle holds it, row after row there. Only the hits
// inside the pick window are placed so: those against the masks, not every
// pixel of every mask.
void addMergedMaskPickPoints(ScanPointPicker& picker, int set, const double clip[16], ScanImage& image,
    List<CloudMask>& clouds, MergedClouds& merged)
{
    const int width = std::max(image.getWidth(), 1);
    std::vector<ScanPointPicker::Hit> found;
    merged.forEachPixel(clouds, [&](CartImage*, int row, int column) {
        Vector3f p;
        ScanPointPicker::Hit hit;
        if (image.isPixelValid(row, column) && image.getPoint(column, row, p)
            && picker.project(set, row * width + column, clip, p, hit))
            found.push_back(hit);
    });
    std::vector<int> firstMask(found.size(), 0);
    std::vector<std::size_t> unplaced(found.size());
    std::iota(unplaced.begin(), unplaced.end(), std::size_t(0));
    int k = 0;
    for (ListNode<CloudMask>* n = clouds.head; n && !unplaced.empty(); n = n->next, ++k) {
        const CloudMask* cloud = n->item;
        if (!cloud || !cloud->visible)
            continue;
        std::size_t kept = 0;
        for (const std::size_t h : unplaced) {
            const int row = found[h].index / width;
            const int column = found[h].index % width;
            const bool inside = row >= cloud->row0 && row - cloud->row0 < cloud->height && column >= cloud->column0
                && column - cloud->column0 < cloud->width;
            if (inside && cloud->contains(row, column))
                firstMask[h] = k;
            else
                unplaced[kept++] = h;
        }
        unplaced.resize(kept);
    }
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return firstMask[a] != firstMask[b] ? firstMask[a] < firstMask[b] : found[a].index < found[b].index;
    });
    for (const std::size_t h : order)
        picker.addHit(found[h]);
}

} // namespace

// ---- picking a point on scans or objects ----

std::unique_ptr<Vector3d> threeDrawClass_c::pickScanPoint(int x, int y, RotVkNode** node)
{
    lastPickedImage = nullptr;
    std::vector<CartTarget> targets;
    collectCartTargets(targets, nullptr);
    if (!targets.empty()) {
        Vector3d p;
        RotVkNode* picked = nullptr;
        if (!pickCartPoint(targets, x, y, 6, 6, &p, &picked))
            return nullptr;
        if (node)
            *node = picked;
        return std::make_unique<Vector3d>(p);
    }

    // Whole scans, every subDraw-th row and column of their valid pixels.
    if (!makeCurrent())
        return nullptr;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    const int step = subDraw > 0 ? subDraw : 1;

    const VisibleScanSlots scanSlots = collectVisibleScans();
    ScanPointPicker picker(window, x, y, ScanPointPicker::growingWindows().back());
    addWholeScanPickPoints(picker, scanSlots, camera, step);
    const std::optional<ScanPointPicker::Hit> best = picker.nearestGrowing();
    if (!best)
        return nullptr;
    // Hits are named by their pixel index, as the selection pass names them.
    ScanImage* image = scanSlots.images[std::size_t(best->set)];
    const int width = std::max(image->getWidth(), 1);
    Vector3f p;
    image->getPoint(best->index % width, best->index / width, p);
    if (node)
        *node = scanSlots.nodes[std::size_t(best->set)];
    return std::make_unique<Vector3d>(p.x, p.y, p.z);
}

void threeDrawClass_c::addWholeScanPickPoints(
    ScanPointPicker& picker, const VisibleScanSlots& scanSlots, const double camera[16], int step)
{
    // Each scan's points as its drawing for selection gives them: the valid
    // pixels at every step-th row and column, or with the sub-sampling
    // variant set only the pixels of its visible clouds.
    const int cloudsOnly = subsampleVariant ? 1 : 0;
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScanImage* image = scanSlots.images[std::size_t(i)];
        RotVkNode* scanNode = scanSlots.nodes[std::size_t(i)];
        if (!image || !scanNode)
            continue;
        double clip[16];
        nodeClipMatrix(scanNode, camera, projectionMatrix, clip);
        if (XYZim* xyzim = scanSlots.xyzims[std::size_t(i)]) {
            const Vector3f* xyz = xyzim->xyzLayer();
            forEachPickPixel(*xyzim, &xyzim->cloudMasks, cloudsOnly, step,
                [&](int index) { picker.addPoint(i, index, clip, xyz[index]); });
            continue;
        }
        const int width = image->getWidth();
        auto addPixel = [&](int row, int column) {
            Vector3f p;
            if (image->getPoint(column, row, p))
                picker.addPoint(i, row * width + column, clip, p);
        };
        if (!cloudsOnly) {
            for (int row = 0; row < image->getHeight(); row += step)
                for (int column = 0; column < width; column += step)
                    if (image->isPixelValid(row, column))
                        addPixel(row, column);
            continue;
        }
        ScannerScan* scanner = scanSlots.scannerScans[std::size_t(i)];
        if (!scanner)
            continue;
        List<CloudMask>& clouds = scanner->getClouds();
        // At every pixel, the pixels some visible mask holds are the cells
        // of the masks merged, as the frame draws them: one walk over the
        // merged bits, however many masks there are, instead of a walk
        // over every mask's rectangle (thousands of a report's masks, each
        // over the whole scan, made a pick take seconds).
        if (step == 1 && mergedWalkPicksAsMasks(*scanner, clouds, width, image->getHeight())) {
            addMergedMaskPickPoints(picker, i, clip, *image, clouds, scanner->getMergedClouds());
            continue;
        }
        for (ListNode<CloudMask>* n = clouds.head; n; n = n->next) {
            const CloudMask* cloud = n->item;
            if (!cloud || !cloud->visible)
                continue;
            const int rowEnd = std::min(cloud->row0 + cloud->height, image->getHeight());
            const int columnEnd = std::min(cloud->column0 + cloud->width, width);
            for (int row = std::max(cloud->row0, 0); row < rowEnd; row += step)
                for (int column = std::max(cloud->column0, 0); column < columnEnd; column += step)
                    if (cloud->contains(row, column) && image->isPixelValid(row, column))
                        addPixel(row, column);
        }
    }
}

std::unique_ptr<Vector3d> threeDrawClass_c::pickPointOrObjectAt(
    int x, int y, RotVkNode*& reference, ThreeDEntity** object, bool forceObject)
{
    std::unique_ptr<Vector3d> position;
    RotVkNode* picked = nullptr;
    ThreeDEntity* hit = nullptr;
    if (subsampleEnabled && !forceObject) {
        position = pickScanPoint(x, y, &picked);
    } else {
        Vector3d p;
        hit = pickObjectAt(x, y, 0, &p);
        if (!hit) {
            if (object)
                *object = nullptr;
            return nullptr;
        }
        position = std::make_unique<Vector3d>(p);
        picked = hit->getHostNode();
    }
    if (!position)
        return nullptr;
    if (!reference) {
        reference = picked;
    } else if (picked && picked != reference) {
        Vector3d p = *position;
        auto* geometric = hit && hit->getEntityKind() == EntityKindGeometric ? static_cast<Global3DEntity*>(hit) : nullptr;
        if (geometric)
            p = geometric->fromGroupFrame(p, 0);
        Vector3d world;
        picked->pointToLevel(world, p.x, p.y, p.z, 0, false);
        reference->pointFromLevel(p, world.x, world.y, world.z, 0, false);
        if (geometric)
            p = geometric->toGroupFrame(p, 0);
        *position = p;
    }
    if (object)
        *object = hit;
    return position;
}

std::unique_ptr<Vector3d> threeDrawClass_c::pickPointOrObject(RotVkNode*& reference, ThreeDEntity** object)
{
    const std::optional<Vector3d> click = waitForPointClick();
    if (!click)
        return nullptr;
    std::unique_ptr<Vector3d> position = pickPointOrObjectAt(int(click->x), int(click->y), reference, object, false);
    if (!position)
        sayNothingSelected();
    return position;
}

std::optional<Vector3d> threeDrawClass_c::pointMarkerCentreAt(int x, int y)
{
    Vector3d onMarker;
    ThreeDEntity* object = colourPick(x, y, ArPOINT, &onMarker);
    if (!object || object->getObjectType() != ArPOINT)
        return std::nullopt;
    // A marker of a hidden node is not drawn.
    for (const RotVkNode* node = object->getHostNode(); node; node = node->getParentNode())
        if (!node->getVisibility())
            return std::nullopt;
    const Vector3d centre = objectPointToModel(object, static_cast<PointObject*>(object)->getPointPosition());
    // The colour pass draws the markers alone: whatever the scene draws
    // nearer the eye than the marker's nearest corner hides it.
    const Vector3d front = OglClass::pick(x, y, false);
    const bool hit = front.x != 0.0 || front.y != 0.0 || front.z != 0.0;
    const Vector3d eye = getEyePosition();
    const double reach = std::sqrt(3.0) * PointObject::markerHalfSize;
    if (hit && length(front - eye) < length(centre - eye) - reach)
        return std::nullopt;
    return centre;
}

// ---- measuring ----

void threeDrawClass_c::sayNothingSelected()
{
    showStatusMessage("Nothing selected!\nPick a point or object to continue, or hit 'Esc' key to cancel.");
    ringBell();
}

std::unique_ptr<Vector3d> threeDrawClass_c::pickMeasuredPoint(RotVkNode*& reference)
{
    const std::optional<Vector3d> click = waitForPointClick();
    if (!click)
        return nullptr;
    const int x = int(click->x);
    const int y = int(click->y);
    if (const std::optional<Vector3d> centre = pointMarkerCentreAt(x, y)) {
        // In the reference node's frame, as every measured point is; no
        // scan pixel was picked.
        lastPickedImage = nullptr;
        auto position = std::make_unique<Vector3d>(*centre);
        if (reference)
            reference->pointFromLevel(*position, centre->x, centre->y, centre->z, 0, false);
        return position;
    }
    std::unique_ptr<Vector3d> position = pickPointOrObjectAt(x, y, reference, nullptr, false);
    if (!position)
        sayNothingSelected();
    return position;
}

int threeDrawClass_c::measurePoints3D()
{
    makeCurrent();
    const bool resume = getWidget() && getWidget()->getPendingKey() == QtKeyCodes::oldKeyControl;
    if (resume) {
        showStatusMessage("Resume points measurement. Hit 'Esc' key when finished.");
        setFlyingMode(FlyingModes::rotation);
        setFlyingActionOn(1);
        releaseToolsAction(2);
    } else {
        measuredPoints.deleteAll(true);
        redraw();
        showStatusMessage("Select any number of points to measure. Hit 'Esc' key when finished.");
    }
    if (getWidget())
        getWidget()->setPendingKey(0);

    double summed = 0.0;
    // A position (flags 9) or its deltas (flags 8) in brackets, with the
    // unit after them.
    const auto positionText
        = [this](const Vector3d& p, int flags) { return withLengthUnit("[" + formatPosition(p, "", flags) + "]"); };
    const auto deltasOf = [](const Vector3d& a, const Vector3d& b) {
        return Vector3d(std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z));
    };

    auto filter = installModalFilter(*this);
    if (subsampleEnabled) {
        if (getWidget())
            getWidget()->setFocus();
        for (;;) {
            RotVkNode* reference = baseNode;
            std::unique_ptr<Vector3d> position = pickMeasuredPoint(reference);
            if (!position)
                break;
            measuredPoints.addTail(new PointItem(*position));
            const int n = measuredPoints.count;
            const std::string label = "P" + std::to_string(n);
            const Vector3d& cur = *position;
            std::string text;
            int column = 0;
            int row = 0;
            CartImage* image = lastPickedImage;
            if (image)
                image->getPickedPixel(column, row);
            if (n == 1) {
                text = "<b><u>Measure Points in 3D</u></b>";
                if (image)
                    text += formatMessage("\n<b><i>%s</i></b> %s. [X,Y] %d, %d", label.c_str(),
                        positionText(cur, 9).c_str(), column, row);
                else
                    text += formatMessage("\n<b><i>%s</i></b> %s. ", label.c_str(), positionText(cur, 9).c_str());
            } else {
                const Vector3d prev = measuredPoints.tail->prev->item->point;
                const double separation = length(cur - prev);
                summed += separation;
                const std::string previousLabel = "P" + std::to_string(n - 1);
                const std::string separationText = formatLengthString(separation, true);
                const std::string summedText = formatLengthString(summed, true);
                const std::string deltas = positionText(deltasOf(cur, prev), 8);
                if (image)
                    text = formatMessage("   <b><i>%s</i></b> %s. [X,Y] %d, %d\n   <b><i>Distance from %s</i></b> = "
                                         "%s.\n      Deltas %s.\n      Summed distance = %s.",
                        label.c_str(), positionText(cur, 9).c_str(), column, row, previousLabel.c_str(),
                        separationText.c_str(), deltas.c_str(), summedText.c_str());
                else
                    text = formatMessage("   <b><i>%s:</i></b> %s.\n   <b><i>Distance from %s</i></b> = %s.\n"
                                         "      Deltas %s.\n      Summed distance = %s.",
                        label.c_str(), positionText(cur, 9).c_str(), previousLabel.c_str(), separationText.c_str(),
                        deltas.c_str(), summedText.c_str());
            }
            logMeasurement(text.c_str());
            redraw();
        }
    } else {
        setEndPointPickMode(1);
        for (;;) {
            Vector3d cur;
            int status = pickNothing;
            if (const std::optional<Vector3d> click = waitForPointClick()) {
                if (const std::optional<Vector3d> centre = pointMarkerCentreAt(int(click->x), int(click->y))) {
                    cur = *centre;
                    status = pickPoint;
                } else {
                    status = resolvePoint3D(int(click->x), int(click->y), cur);
                }
            }
            if (status == pickNothing)
                break;
            measuredPoints.addTail(new PointItem(cur));
            const int n = measuredPoints.count;
            std::string text;
            if (n == 1) {
                text = formatMessage("Selected position: %s", positionText(cur, 9).c_str());
            } else {
                const Vector3d prev = measuredPoints.tail->prev->item->point;
                const double separation = length(cur - prev);
                summed += separation;
                text = formatMessage("Previous position: %s. Selected position: %s.\nSeparation = %s. "
                                     "(Deltas %s.) Summed distance = %s.",
                    positionText(prev, 9).c_str(), positionText(cur, 9).c_str(),
                    formatLengthString(separation, true).c_str(), positionText(deltasOf(cur, prev), 8).c_str(),
                    formatLengthString(summed, true).c_str());
            }
            logMeasurement(text.c_str());
            showMeasurementStatus(text.c_str());
            clearEndPointPickState();
            redraw();
        }
    }
    filter.reset();
    setEndPointPickMode(0);
    clearEndPointPickState();
    return 1;
}

// ---- point creation ----

int threeDrawClass_c::createPoint(int typed)
{
    if (!typed) {
        showStatusMessage("Click the required position in the 3D Modelling Window.");
        auto filter = installModalFilter(*this);
        RotVkNode* node = nullptr;
        ThreeDEntity* object = nullptr;
        std::unique_ptr<Vector3d> position = pickPointOrObject(node, &object);
        if (!position || !node) {
            showStatusMessage("No position selected! Point creation cancelled.");
            return 0;
        }
        Vector3d p = *position;
        if (object && object->getEntityKind() == EntityKindGeometric)
            p = static_cast<Global3DEntity*>(object)->fromGroupFrame(p, 0);
        auto* point = new PointObject(p);
        node->addObject(point);
        node->getObjectList().addTail(point);
        showStatusMessage("Point creation: done.");
    } else {
        Vector3d position(0, 0, 0);
        ThreeDrawHooks* hooks = threeDrawHooks();
        if (!hooks || hooks->pointPlacementPrompt(position) != 0) {
            showStatusMessage("Point creation cancelled.");
            return 0;
        }
        RotVkNode* node = isSingleScanView() ? static_cast<RotVkNode*>(getOwnScanNode()) : activeNode;
        if (node) {
            // The prompt gives world coordinates; the point lives in its
            // node's frame.
            Vector3d inNode;
            node->pointFromLevel(inNode, position.x, position.y, position.z, 0, false);
            auto* point = new PointObject(inNode);
            node->addObject(point);
            node->getObjectList().addTail(point);
        }
        showStatusMessage("Point creation: done.");
    }
    setModified(true);
    redraw();
    repaintBubbleWindows();
    return 1;
}

// ---- scans that see a point ----

void threeDrawClass_c::markScansInRange(const Vector3d& centre, double sizeX, double sizeY, double sizeZ, double range)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return;
    double lower[3] = { centre.x - sizeX / 2, centre.y - sizeY / 2, centre.z - sizeZ / 2 };
    double upper[3] = { centre.x + sizeX / 2, centre.y + sizeY / 2, centre.z + sizeZ / 2 };
    for (int k = 0; k < 3; ++k)
        if (lower[k] > upper[k])
            std::swap(lower[k], upper[k]);
    Vector3d corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = Vector3d(c & 1 ? upper[0] : lower[0], c & 2 ? upper[1] : lower[1], c & 4 ? upper[2] : lower[2]);

    const VisibleScanSlots scanSlots = view->collectVisibleScans();
    for (int i = 0; i < scanSlots.count(); ++i) {
        RotVkNode* node = scanSlots.nodes[std::size_t(i)];
        if (!scanSlots.images[std::size_t(i)] || !node)
            continue;
        RotVkNode* viewpoint = node->getParentNode();
        if (!node->getVisibility() || !viewpoint || !viewpoint->getVisibility())
            continue;
        if (node->getNameString().find(".qjc") == std::string::npos)
            continue;
        bool inRange = false;
        for (const Vector3d& corner : corners) {
            Vector3d inScan;
            node->pointFromLevel(inScan, corner.x, corner.y, corner.z, 0, false);
            if (length(inScan) < range) {
                inRange = true;
                break;
            }
        }
        setInRangeMark(node, inRange);
        setInRangeMark(viewpoint, inRange);
    }
}
