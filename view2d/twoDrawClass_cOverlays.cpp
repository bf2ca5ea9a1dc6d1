// What a 2D window paints over its image: the targets of a scanner scan as
// labelled crosses, the marks of the target finder, and the annotations of
// a multi-scan view's store as labelled diamonds with their labels kept
// apart.

#include "view2d/twoDrawClass_c.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "services/LengthUnits.h"
#include "view2d/LabelLayout.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/TwoDScanWindows.h"

#include <cmath>
#include <list>
#include <memory>
#include <vector>

namespace {

// A placement's label box in scan pixels; the store keeps "no position yet"
// as (0, 0).
struct PlacedLabel {
    // Points into the annotation held by the store, so copies of this struct still write back to
    // the same placement.
    AnnotationPlacement* placement;
    LabelBox box;
};

// Turns the store's (0, 0) into the (-1, -1) that giveLabelBox tests for. Both coordinates must be
// zero to count as unplaced: a text position of (0, 40) is kept as it stands.
void takeLabelBox(PlacedLabel& label)
{
    const AnnotationPlacement& p = *label.placement;
    const bool none = p.textX == 0 && p.textY == 0;
    label.box.column = none ? -1 : p.textX;
    label.box.row = none ? -1 : p.textY;
    label.box.width = p.labelWidth;
    label.box.height = p.labelHeight;
}

void giveLabelBox(const PlacedLabel& label)
{
    AnnotationPlacement& p = *label.placement;
    // A box still without a position leaves the placement untouched, its label size included, so
    // the stored (0, 0) is not overwritten with -1.
    if (label.box.column == -1 || label.box.row == -1)
        return;
    p.textX = label.box.column;
    p.textY = label.box.row;
    p.labelWidth = label.box.width;
    p.labelHeight = label.box.height;
}

} // namespace

void twoDrawClass_c::drawCrosses()
{
    for (const auto& mark : resultMarks)
        drawResult(mark.first, mark.second);
    if (!qjcScan)
        return;
    std::list<Target*> targets;
    qjcScan->copyTargets(targets);
    for (Target* t : targets)
        drawCrossMark(static_cast<int>(t->pixelX), static_cast<int>(t->pixelY), t->name.c_str(), t->mark, 0);
    // The extra targets are drawn after the ordinary ones and differ in the last argument, 1
    // instead of 0.
    std::list<Target*> extra;
    qjcScan->copyExtraTargets(extra);
    for (Target* t : extra)
        drawCrossMark(static_cast<int>(t->pixelX), static_cast<int>(t->pixelY), t->name.c_str(), t->mark, 1);
}

// Works in two passes: marks are drawn with the label positions the store holds, then the
// collected boxes are spread apart and written back. The spread positions therefore show at the
// next painting, not in this one.
void twoDrawClass_c::drawDiamonds()
{
    SceneViewHooks* view = sceneViewHooks(threeDraw);
    if (!threeDraw || !view || !view->isMultiModelView() || !imageNode)
        return;
    AnnotationStore* store = annotationStoreOfView(threeDraw);
    if (!store)
        return;
    const std::string scanName = imageNode->getNameString();
    std::vector<PlacedLabel> labels;
    // The mark gets the addresses of the box fields, so what it fills in is stored at once and the
    // copy kept for the layout already holds it.
    auto draw = [&](AnnotationPlacement& p, int column, int row, const std::string& text, bool highlighted,
                    int colour, bool joinsLayout) {
        PlacedLabel label{&p, LabelBox()};
        takeLabelBox(label);
        drawDiamondMark(column, row, &label.box.column, &label.box.row, &label.box.width, &label.box.height,
                        text.c_str(), highlighted, colour);
        giveLabelBox(label);
        if (joinsLayout)
            labels.push_back(label);
    };
    // The store itself keeps the place in this walk, so nothing inside the loop may start another
    // walk over it.
    for (AnnotationScan* a = store->firstAnnotation(); a; a = store->nextAnnotation()) {
        if (!a->shown)
            continue;
        AnnotationPlacement& first = a->placement1;
        AnnotationPlacement& second = a->placement2;
        const std::string extra = a->highlighted ? "\n" + first.pointText() : std::string();
        // Type 110 has two ends that may lie in different scans. Each end is drawn where its scan
        // name matches this window's node.
        if (a->type == 110) {
            const bool firstHere = first.scanName == scanName;
            const bool secondHere = second.scanName == scanName;
            if (firstHere)
                draw(first, first.pixelX, first.pixelY, a->label + " start" + extra, a->highlighted, 0, true);
            if (secondHere)
                draw(second, second.pixelX, second.pixelY,
                     a->label + " end" + (a->highlighted ? "\n" + second.pointText() : std::string()),
                     a->highlighted, 0, true);
            // The line needs both ends in this scan. Its text is the distance between the 3D
            // points, not the length in pixels.
            if (firstHere && secondHere)
                drawPixelLine(first.pixelX, first.pixelY, second.pixelX, second.pixelY,
                              formatLengthString(length(first.point - second.point), true), a->highlighted, 0);
        } else if (a->type == 111) {
            // Type 111 is drawn in scans that findScanVerified knows; its pixel is computed here
            // from the 3D point. Colour 0 stands for verified, 1 for not yet verified.
            bool verified = false;
            if (!a->findScanVerified(scanName, &verified))
                continue;
            // Preset because projectToScan returns without writing when the window has no scanner
            // scan.
            int column = 0;
            int row = 0;
            double difference = 0.0;
            projectToScan(first.point, &column, &row, &difference);
            draw(first, column, row, a->label + (a->highlighted ? " \n" + first.pointText() : std::string()),
                 a->highlighted, verified ? 0 : 1, true);
        } else if (a->type == 112) {
            if (first.scanName == scanName)
                draw(first, first.pixelX, first.pixelY,
                     a->category + ": " + a->label + (a->highlighted ? " \n" + first.pointText() : std::string()),
                     a->highlighted, 0, true);
        }
    }
    // The pointers are taken once the vector is complete, since a later push_back could move its
    // elements and leave them dangling.
    std::vector<LabelBox*> boxes;
    for (PlacedLabel& label : labels)
        boxes.push_back(&label.box);
    layoutLabels(boxes, getWidth(), getHeight());
    for (const PlacedLabel& label : labels)
        giveLabelBox(label);
}

// Finds the pixel where the scan would see a world point, and how far the range measured there
// differs from the true distance to that point.
void twoDrawClass_c::projectToScan(const Vector3d& worldPoint, int* column, int* row, double* rangeDifference)
{
    if (!qjcScan || !imageNode)
        return;
    // The node's transform to the world (row-vector form) turned into the
    // column form and inverted maps the world into the scan's frame.
    double toWorld[16];
    // With a pure shift of 5 along x, the row form holds the 5 in element 12 and the transpose
    // moves it to element 3. The inverse holds -5 there, so world x = 7 becomes local x = 2.
    imageNode->getTransfToLevel(toWorld, 0, false);
    double columnForm[16];
    matTranspose(4, 4, toWorld, columnForm);
    double fromWorld[16];
    minv(4, columnForm, fromWorld);
    const double w[4] = {worldPoint.x, worldPoint.y, worldPoint.z, 1.0};
    double local[3];
    for (int i = 0; i < 3; ++i)
        local[i] = fromWorld[4 * i] * w[0] + fromWorld[4 * i + 1] * w[1] + fromWorld[4 * i + 2] * w[2]
            + fromWorld[4 * i + 3] * w[3];
    // A temporary target carries the local position in and the pixel out, so the scan's own target
    // lists stay as they are.
    Target probe;
    probe.position = Vector3f(static_cast<float>(local[0]), static_cast<float>(local[1]), static_cast<float>(local[2]));
    qjcScan->locateTarget(probe);
    const int c = static_cast<int>(probe.pixelX);
    const int r = static_cast<int>(probe.pixelY);
    if (column)
        *column = c;
    if (row)
        *row = r;
    // Without the pose a single scan view would get the origin as scanner position, and the
    // distance below would be wrong for a scan placed elsewhere.
    const bool usePose = true;
    const Vector3d scanner(getScannerWorldPosition(&usePose));
    // A measured range of 10.0 against a distance of 12.5 gives 2.5: the surface seen at that
    // pixel is not the point asked for.
    if (rangeDifference)
        *rangeDifference = std::fabs(qjcScan->getRange(c, r) - length(worldPoint - scanner));
}
