// The scan's targets and the model's annotations drawn over the panorama
// (measurements, tie-ins, labelled annotations and the measurement the
// window is placing), the labels they leave on the view, and the label
// commands: move, larger and smaller text, font and colour.
//
// The labels of the last paint are kept by what names their annotation,
// never by pointer: a refresh of the store may reload the annotations
// between a paint and the click that looks for a label.

#include "bubble/ModellerBubbleView.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "model/scenetree/RotVkNode.h"
#include "platform/Paths.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "services/FontChooser.h"
#include "services/LengthUnits.h"
#include "view3d/ThreeDrawClass.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <list>
#include <optional>

namespace {

// The older weight scale against Qt's: light, normal, demi-bold, bold,
// black.
constexpr int overlayStoredWeights[] = { 25, 50, 63, 75, 87 };
// Both tables have five ascending entries that belong together by position. They must keep equal
// length and strict order, since interpolateWeight divides by the difference of neighbours.
constexpr int overlayQtWeights[] = { 300, 400, 600, 700, 900 };

// Finds the pair of neighbours around the value and goes between them in a straight line; values
// outside the table take its end. With whole numbers, stored 57 lies between 50 and 63 and gives
// 400 + 7 * 200 / 13 = 507. Going back, 507 gives 50 + 107 * 13 / 200 = 56, so table values
// survive the round trip exactly while others may lose one.
int interpolateWeight(int value, const int* from, const int* to)
{
    if (value <= from[0])
        return to[0];
    for (int i = 1; i < 5; ++i)
        if (value <= from[i])
            return to[i - 1] + (value - from[i - 1]) * (to[i] - to[i - 1]) / (from[i] - from[i - 1]);
    return to[4];
}

// The text under which a tie-in keeps this scan's label in its entry.
struct OverlayScanPlacement {
    // The text position 0, 0 means not placed, and weight 50 is normal on the stored scale.
    int textX = 0, textY = 0, fontSize = 10, fontColour = 0, fontWeight = 50;
    std::string fontName;
    bool fontItalic = false;
    bool found = false;
};

// Returns a copy, so a change to it has no effect until storeScanPlacement writes it back. Without
// an entry for the scan, found stays false and callers use the annotation's own placement.
OverlayScanPlacement scanPlacementOf(const AnnotationScan& tieIn, const std::string& key)
{
    OverlayScanPlacement out;
    const AnnotationScanEntry* entry = tieIn.findScanEntry(key);
    if (!entry)
        return out;
    out.found = true;
    out.textX = entry->textX;
    out.textY = entry->textY;
    out.fontSize = entry->fontSize;
    out.fontName = entry->fontName;
    out.fontColour = entry->fontColour;
    out.fontWeight = entry->fontWeight;
    out.fontItalic = entry->fontItalic;
    return out;
}

// The found flag is not written. Callers check it first, so that a label command changes an entry
// that exists and does not make a new one.
void storeScanPlacement(AnnotationScan& tieIn, const std::string& key, const OverlayScanPlacement& p)
{
    tieIn.setScanTextPlacement(key, p.textX, p.textY, p.fontSize, p.fontName, p.fontColour, p.fontWeight,
        p.fontItalic);
}

} // namespace

// Turns the stored font values into a QFont. A size of zero or less, which QFont does not accept,
// becomes 10 points.
QFont annotationLabelFont(const std::string& family, int pointSize, int storedWeight, bool italic)
{
    QFont font(QString::fromStdString(family), pointSize > 0 ? pointSize : 10);
    font.setWeight(static_cast<QFont::Weight>(interpolateWeight(storedWeight, overlayStoredWeights, overlayQtWeights)));
    font.setItalic(italic);
    return font;
}

// The way back from Qt's weight to the stored scale: the same interpolation with the two tables
// changed over.
int storedFontWeight(int qtWeight) { return interpolateWeight(qtWeight, overlayQtWeights, overlayStoredWeights); }

std::string ModellerBubbleView::scanKey() const
{
    // A model's scan is known by its node's name, as its other windows
    // name it in annotations.
    if (scanNode)
        return scanNode->getNameString();
    // The viewer's cache name rather than the image's, which is a
    // temporary name while the image is being made.
    BubbleViewer* owner = getViewer();
    std::string path = owner ? orv::platform::changeExtension(owner->getCacheFileName(), ".qjc") : std::string();
    if (path.empty() && bubbleImage)
        path = bubbleImage->getScanFileName();
    // Folder and file name in one fixed form of separator, so that the key can be matched with the
    // scan names kept in annotations and tie-in entries.
    return orv::platform::toBackslashes(orv::platform::folderAndFileName(path));
}

// Null for a view without a scan node, without a scan view, or in a single scan's view. Callers
// take null to mean that there are no stored annotations to draw, find or save.
AnnotationStore* ModellerBubbleView::annotationStore() const
{
    if (!scanNode)
        return nullptr;
    threeDrawClass_c* view3d = getScanView();
    if (!view3d || view3d->isSingleScanView())
        return nullptr;
    return view3d->getAnnotationStore();
}

// ---- targets ----

void ModellerBubbleView::forEachTarget(const std::function<void(const Target& target, int kind)>& visit)
{
    if (!scan)
        return;
    // Kind 0 is the scan's targets and kind 1 its extra ones, always in that order. The local list
    // holds pointers, and targetCentreAt keeps the address of a visited target after the walk, so
    // the targets must outlive it.
    for (int kind = 0; kind < 2; ++kind) {
        std::list<Target*> targets;
        if (kind == 0)
            scan->copyTargets(targets);
        else
            scan->copyExtraTargets(targets);
        for (const Target* t : targets)
            if (t)
                visit(*t, kind);
    }
}

void ModellerBubbleView::drawTargets(QPainter* p)
{
    // Without a painter there is drawing only in sphere mode, which goes through OpenGL.
    if (!scan || (!p && !sphereMode))
        return;
    const QFont targetFont;
    forEachTarget([&](const Target& target, int kind) {
        const Target* t = &target;
        // The flat view places a cross by its pixel alone. The bubble view also needs the pixel's
        // direction from the scanner, and a target whose pixel yields none is left out.
        if (viewMode == 1) {
            if (sphereMode)
                drawTargetCrossGl(t->pixelX, t->pixelY, t->name.c_str(), &targetFont, t->mark, kind);
            else
                drawTargetCross(p, t->pixelX, t->pixelY, t->name.c_str(), t->mark, kind);
            return;
        }
        // floor of the value plus 0.5 rounds to the nearest whole number below zero as well: -0.6
        // becomes -1, where cutting off the decimals of -0.1 would give 0.
        const int c = static_cast<int>(std::floor(t->pixelX + 0.5));
        const int r = static_cast<int>(std::floor(t->pixelY + 0.5));
        Vector3f direction;
        if (bubbleImage
            && bubbleImage->pixelToDirection(static_cast<int>(t->pixelX), static_cast<int>(t->pixelY), direction)) {
            if (sphereMode)
                drawTargetCrossAtGl(c, r, direction, t->name.c_str(), &targetFont, t->mark, kind);
            else
                drawTargetCrossAt(p, c, r, direction, t->name.c_str(), t->mark, kind);
        }
    });
}

// Finds the drawn cross nearest to a view position and returns that target's centre in world
// coordinates, or nothing if no cross is near enough or the crosses are not shown. It has to place
// the crosses as drawTargets does, or clicks would miss them.
std::optional<Vector3d> ModellerBubbleView::targetCentreAt(int x, int y)
{
    // The arms of a drawn cross reach this far from its centre.
    constexpr int crossArm = 10;
    if (!scan || !targetsShown || sphereMode)
        return std::nullopt;
    const Target* nearest = nullptr;
    // One more than the arm's length, so that a distance of exactly 10 is still accepted by the
    // strict comparison below.
    int nearestDistance = crossArm + 1;
    forEachTarget([&](const Target& t, int) {
        // Where drawTargets puts the cross.
        int cx = 0, cy = 0;
        if (viewMode == 1) {
            double fx = 0, fy = 0;
            flatPosition(t.pixelX, t.pixelY, &fx, &fy);
            cx = static_cast<int>(fx + 0.5);
            cy = static_cast<int>(fy + 0.5);
        } else if (!markerPosition(static_cast<int>(std::floor(t.pixelX + 0.5)),
                       static_cast<int>(std::floor(t.pixelY + 0.5)), true, &cx, &cy)) {
            return;
        }
        // The larger of the two offsets, which makes the catching area a square. For a click at
        // 100, 100 a cross at 104, 109 has distance 9 and one at 93, 98 has distance 7, so the
        // second wins. At equal distance the one visited first stays.
        const int distance = std::max(std::abs(cx - x), std::abs(cy - y));
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &t;
        }
    });
    if (!nearest)
        return std::nullopt;
    return scanToWorldPoint(Vector3d(nearest->position));
}

// ---- annotations ----

void ModellerBubbleView::drawPlacementLabel(QPainter* p, AnnotationPlacement& placement, const BubbleLabelKey& key,
    const std::string& text, bool highlighted, unsigned int colour)
{
    // Draws one end's marker and label and records the label for later clicks. The placement is
    // changed on the way: the drawing fills in its label width and height, which
    // findLabelRecordAtPress uses for the box it tests.
    const QFont font = annotationLabelFont(placement.fontName, placement.fontSize, placement.fontWeight,
        placement.fontItalic);
    if (p)
        p->setFont(font);
    // The label box where its text position shows now; at its marker while
    // it has none. The overlays are drawn anew over the panorama at every
    // paint, so only the label being dragged keeps the pixels under it,
    // for the drag to put back where it leaves.
    QPoint corner(-1, -1);
    if (movingLabel && *movingLabel == key && p)
        placement.grabBackground(p, this, text, true, &corner);
    else if (placement.textX != 0 || placement.textY != 0)
        corner = labelCanvasPosition(placement.textX, placement.textY);
    const int column = adjustColumn(placement.pixelX);
    // The value -1, -1 says that no corner was found, so the label is put 3 pixels right of and
    // below its marker.
    if (corner.x() == -1 && corner.y() == -1) {
        const Vector3i marker = imageToViewPixel(column, placement.pixelY);
        corner = QPoint(marker.x + 3, marker.y + 3);
    }
    // These go in as the wanted corner and may come back changed by the drawing, so the record
    // below takes them afterwards.
    int labelX = corner.x(), labelY = corner.y();
    const bool drawn = sphereMode
        ? drawAnnotationMarkerGl(column, placement.pixelY, &labelX, &labelY, &placement.labelWidth,
              &placement.labelHeight, text.c_str(), highlighted, 0, colour, &font)
        : key.placement == 2 && placement.isFlatScan()
        ? drawEllipseMarker(p, column, placement.pixelY, &labelX, &labelY, &placement.labelWidth,
              &placement.labelHeight, text.c_str(), highlighted, 0, colour)
        : drawAnnotationMarker(p, column, placement.pixelY, &labelX, &labelY, &placement.labelWidth,
              &placement.labelHeight, text.c_str(), highlighted, 0, colour);
    // Only a label that was really drawn is recorded, so a label that is not in the view cannot be
    // clicked.
    if (drawn)
        labelRects.push_back({ key, QPoint(labelX, labelY) });
}

int ModellerBubbleView::drawAnnotations(QPainter* p)
{
    // The records belong to one paint. They are emptied before the early return too, so without a
    // store no label of an earlier paint stays clickable.
    labelRects.clear();
    AnnotationStore* store = annotationStore();
    if ((!p && !sphereMode) || !store) {
        labelsMoved = false;
        return 0;
    }
    const std::string key = scanKey();
    // A placement is drawn only in the view of the scan it was made in; its pixel has no meaning
    // in another scan's image.
    auto here = [&key](const AnnotationPlacement& placement) {
        return orv::platform::samePath(placement.scanName, key);
    };
    auto lengthText = [](const AnnotationScan& a) {
        return formatLengthString(length(a.placement1.point - a.placement2.point), true);
    };
    const QFont kept = p ? p->font() : QFont();
    // The line between the two ends of a measurement, with its length.
    auto drawMeasureLine = [&](const AnnotationScan& a, bool highlighted) {
        const int c1 = adjustColumn(a.placement1.pixelX), r1 = a.placement1.pixelY;
        const int c2 = adjustColumn(a.placement2.pixelX), r2 = a.placement2.pixelY;
        if (sphereMode) {
            const QFont font = annotationLabelFont(a.placement1.fontName, a.placement1.fontSize,
                a.placement1.fontWeight, a.placement1.fontItalic);
            drawPixelLineGl(c1, r1, c2, r2, lengthText(a), &font, highlighted, 0);
        } else {
            drawPixelLine(p, c1, r1, c2, r2, lengthText(a), highlighted, 0, false);
        }
    };
    // The store itself keeps the place of this walk, so nothing called inside the loop may start
    // another walk with firstAnnotation.
    for (AnnotationScan* a = store->firstAnnotation(); a; a = store->nextAnnotation()) {
        // The parent is looked at as an annotation entry; if it is one and is hidden, its children
        // are hidden with it. Where the cast gives null, the annotation's own flag decides.
        const auto* folder = dynamic_cast<const AnnotationScan*>(a->parentEntry());
        if (!a->shown || (folder && !folder->shown))
            continue;
        // Names the annotation by type, label and category, then the end as 1 or 2, and last
        // whether it is the measurement still being placed.
        const BubbleLabelKey first { a->type, a->label, a->category, 1, false };
        BubbleLabelKey second = first;
        second.placement = 2;
        const auto colour1 = static_cast<unsigned int>(a->placement1.fontColour);
        // Type 110 is a measurement with two ends, each drawn if it lies in this scan. The line
        // between them needs both ends here, so a measurement across two scans shows a marker in
        // each and no line.
        if (a->type == 110) {
            const bool firstHere = here(a->placement1);
            const bool secondHere = here(a->placement2);
            if (firstHere)
                drawPlacementLabel(p, a->placement1, first,
                    a->label + " start" + (a->highlighted ? "\n" + a->placement1.pointText() : std::string()),
                    a->highlighted, colour1);
            if (secondHere)
                drawPlacementLabel(p, a->placement2, second,
                    a->label + " end" + (a->highlighted ? "\n" + a->placement2.pointText() : std::string()),
                    a->highlighted, static_cast<unsigned int>(a->placement2.fontColour));
            if (firstHere && secondHere)
                drawMeasureLine(*a, a->highlighted);
        } else if (a->type == 112) {
            if (here(a->placement1))
                drawPlacementLabel(p, a->placement1, first,
                    a->category + ": " + a->label + (a->highlighted ? " \n" + a->placement1.pointText() : std::string()),
                    a->highlighted, colour1);
        } else if (a->type == 111) {
            bool verified = false;
            // A tie-in is drawn only in scans it has an entry for, and that entry also says
            // whether it is verified in this scan.
            if (!a->findScanVerified(key, &verified))
                continue;
            AnnotationPlacement& placement = a->placement1;
            OverlayScanPlacement inScan = scanPlacementOf(*a, key);
            // The entry's text position and size are copied into the shared placement, which thus
            // holds the values of the scan painted last. What belongs to this scan must be read
            // from the entry.
            if (inScan.found) {
                placement.textX = inScan.textX;
                placement.textY = inScan.textY;
                placement.fontSize = inScan.fontSize;
            }
            // Tested after the entry's position has been taken over, so it tells whether the label
            // was ever placed in this scan.
            const bool neverPlaced = placement.textX == 0 && placement.textY == 0;
            const std::string text
                = a->label + (a->highlighted ? " \n" + placement.pointText() : std::string());
            const QFont font = annotationLabelFont(inScan.found ? inScan.fontName : placement.fontName,
                placement.fontSize, inScan.found ? inScan.fontWeight : placement.fontWeight,
                inScan.found ? inScan.fontItalic : placement.fontItalic);
            if (p)
                p->setFont(font);
            QPoint corner(0, 0);
            // The sphere drawing carries even a never-placed (0, 0) to the
            // widget; the flat drawing puts such a label at its marker.
            if (!neverPlaced || sphereMode)
                corner = labelCanvasPosition(placement.textX, placement.textY);
            int labelX = corner.x(), labelY = corner.y();
            const auto colour = static_cast<unsigned int>(inScan.found ? inScan.fontColour : placement.fontColour);
            // A tie-in is placed by its point in the world, not by a stored pixel, because it can
            // show in several scans. Verified gives 0 and not verified 1, which the flat drawing
            // turns into red and green when the label has no colour of its own and is not
            // highlighted.
            const bool drawn = sphereMode
                ? drawSphereAnnotationMarker(placement.point, &labelX, &labelY, text.c_str(), a->highlighted,
                    verified ? 0 : 1, colour, font)
                : drawAnnotationAtPoint(p, placement.point, &labelX, &labelY, &placement.labelWidth,
                    &placement.labelHeight, text.c_str(), a->highlighted, verified ? 0 : 1, colour);
            if (drawn)
                labelRects.push_back({ first, QPoint(labelX, labelY) });
            // The position just drawn is turned into image pixels and kept for this scan, on first
            // drawing or once after a drag. From then on the label follows the image when the view
            // is zoomed or moved.
            if (drawn && inScan.found && (neverPlaced || labelsMoved)) {
                const Vector3i pixel = viewToImagePixel(Vector3i(labelX, labelY, 0));
                inScan.textX = placement.textX = pixel.x;
                inScan.textY = placement.textY = pixel.y;
                storeScanPlacement(*a, key, inScan);
            }
        }
    }
    // The measurement the window is placing, over all others.
    BubbleViewer* owner = isInsetView ? nullptr : getViewer();
    if (AnnotationScan* current = owner ? owner->currentAnnotation : nullptr) {
        current->highlighted = true;
        const bool firstHere = here(current->placement1);
        const bool secondHere = here(current->placement2);
        // The last value marks the key as pending, which makes placementOfKey look in the viewer
        // instead of the store.
        const BubbleLabelKey first { current->type, current->label, current->category, 1, true };
        BubbleLabelKey second = first;
        second.placement = 2;
        if (firstHere)
            drawPlacementLabel(p, current->placement1, first,
                current->label + " start\n" + current->placement1.pointText(), true,
                static_cast<unsigned int>(current->placement1.fontColour));
        if (secondHere)
            drawPlacementLabel(p, current->placement2, second,
                current->label + " end\n" + current->placement2.pointText(), true,
                static_cast<unsigned int>(current->placement2.fontColour));
        if (firstHere && secondHere)
            drawMeasureLine(*current, true);
    }
    // The labels set their own fonts on the painter, so the font it came with is put back for what
    // is drawn after them.
    if (p)
        p->setFont(kept);
    // Cleared at the end of the paint, so that one finished drag makes the tie-in positions be
    // written back once and not at every paint.
    labelsMoved = false;
    return 0;
}

// ---- finding labels ----

AnnotationPlacement* ModellerBubbleView::placementOfKey(const BubbleLabelKey& key) const
{
    // Finds the annotation again by type, label and category. If two agree in all three, the first
    // in the list is taken. The pointer returned holds until the store is refreshed, after which
    // the key has to be looked up again.
    auto pick = [&key](AnnotationScan* a) -> AnnotationPlacement* {
        if (!a || a->type != key.type || a->label != key.label || a->category != key.category)
            return nullptr;
        return key.placement == 2 ? &a->placement2 : &a->placement1;
    };
    if (key.pending) {
        BubbleViewer* owner = getViewer();
        return owner ? pick(owner->currentAnnotation) : nullptr;
    }
    AnnotationStore* store = annotationStore();
    if (!store)
        return nullptr;
    for (AnnotationScan* a : store->list())
        if (AnnotationPlacement* found = pick(a))
            return found;
    return nullptr;
}

const BubbleLabelRecord* ModellerBubbleView::findLabelRecordAtPress() const
{
    // Goes through the labels in the order they were drawn and takes the first whose box holds the
    // press position. Records whose annotation has gone are passed over. The pointer returned lies
    // in labelRects and becomes invalid when the next paint empties it.
    const std::string key = scanKey();
    for (const BubbleLabelRecord& record : labelRects) {
        AnnotationPlacement* placement = placementOfKey(record.key);
        if (!placement)
            continue;
        int textX = placement->textX, textY = placement->textY;
        // A tie-in keeps a text position for each scan, and the shared placement may hold that of
        // another scan, so the entry is preferred.
        if (record.key.type == 111 && placement->owner) {
            const OverlayScanPlacement inScan = scanPlacementOf(*placement->owner, key);
            if (inScan.found) {
                textX = inScan.textX;
                textY = inScan.textY;
            }
        }
        // The box where the label's text position shows now, so that a
        // zoom or a pan since the paint does not lose it.
        const Vector3i at = const_cast<ModellerBubbleView*>(this)->imageToViewPixel(textX, textY);
        const QRect box(at.x, at.y, placement->labelWidth, placement->labelHeight);
        if (box.contains(pressPosition))
            return &record;
    }
    return nullptr;
}

AnnotationPlacement* ModellerBubbleView::findLabelAtPress() const
{
    const BubbleLabelRecord* record = findLabelRecordAtPress();
    return record ? placementOfKey(record->key) : nullptr;
}

AnnotationPlacement* ModellerBubbleView::grabLabel(bool force)
{
    const BubbleLabelRecord* record = findLabelRecordAtPress();
    if (!record)
        return nullptr;
    // Without force only the measurement being placed can be picked up, so an ordinary press does
    // not move a stored label. The Move Label command passes true.
    if (!force && !record->key.pending)
        return nullptr;
    // The key is copied, since the record itself does not survive the next paint.
    movingLabel = record->key;
    AnnotationPlacement* placement = placementOfKey(record->key);
    // How the labels stood, for a move the store does not take.
    labelsBeforeMove.reset();
    // Taken before the first movement; finishLabelDrag hands these labels to the store as the
    // state before the change.
    if (placement && placement->owner)
        labelsBeforeMove = placement->owner->labels();
    return placement;
}

void ModellerBubbleView::moveLabel() { grabLabel(true); }

// ---- dragging ----

void ModellerBubbleView::dragLabelTo(const QPoint& position)
{
    AnnotationPlacement* placement = movingLabel ? placementOfKey(*movingLabel) : nullptr;
    // The annotation can disappear during the drag, for instance by a reload. The drag then ends
    // instead of going on with nothing to move.
    if (!placement) {
        movingLabel.reset();
        return;
    }
    // The label leaves its place: the pixels kept under it go back (outside
    // a paint, by painting that part of the view again).
    std::string text;
    bool notHighlighted = true;
    if (annotationLabelText(placement, text, &notHighlighted))
        placement->restoreBackground(painter, this, text, true);
    if (!painter)
        std::cout << "Paint is null" << std::endl;
    // The position is kept in image pixels and held inside the image. With a width of 4000, column
    // 4010 becomes 3995, while 3999 is still inside and stays.
    Vector3i pixel = viewToImagePixel(Vector3i(position.x(), position.y(), 0));
    pixel.x = std::max(pixel.x, 0);
    pixel.y = std::max(pixel.y, 0);
    if (pixel.x > imageWidth - 1)
        pixel.x = imageWidth - 5;
    if (pixel.y > imageHeight - 1)
        pixel.y = imageHeight - 5;
    // For a tie-in the scan's entry must move along, because drawAnnotations takes the position
    // from there and would otherwise put the label back.
    if (movingLabel->type == 111 && placement->owner) {
        OverlayScanPlacement inScan = scanPlacementOf(*placement->owner, scanKey());
        if (inScan.found) {
            inScan.textX = pixel.x;
            inScan.textY = pixel.y;
            storeScanPlacement(*placement->owner, scanKey(), inScan);
        }
    }
    placement->setTextPosition(pixel.x, pixel.y);
    // The labels are drawn at every paint from their text positions.
    drawingArea->update();
}

void ModellerBubbleView::finishLabelDrag()
{
    if (!movingLabel)
        return;
    // The key is copied before the member is cleared, as the rest still needs it. With the member
    // empty, the next paint treats the label like the others and keeps no background for it.
    const BubbleLabelKey key = *movingLabel;
    movingLabel.reset();
    labelsMoved = true;
    // The measurement being placed is not in the store yet, so there is nothing to refresh or
    // save.
    if (key.pending)
        return;
    AnnotationStore* store = annotationStore();
    if (!store)
        return;
    // Where the label was left, before a reload by the refresh can put the
    // annotation back as the file has it.
    AnnotationPlacement* before = placementOfKey(key);
    if (!before)
        return;
    // The values are copied out because the refresh may replace the annotations, after which the
    // pointer must not be used.
    const int textX = before->textX, textY = before->textY;
    OverlayScanPlacement inScan;
    if (key.type == 111 && before->owner)
        inScan = scanPlacementOf(*before->owner, scanKey());
    bool changed = false;
    store->refresh(&changed);
    // Looked up again by key after the refresh. If the annotation is no longer there, its new
    // position is dropped and the store is saved without it.
    if (AnnotationPlacement* placement = placementOfKey(key)) {
        // Read again, the labels stand as the store keeps them; else as
        // they stood when the move began.
        const std::optional<AnnotationLabels> before
            = changed || !placement->owner ? std::optional<AnnotationLabels>() : labelsBeforeMove;
        // The earlier labels must be gathered before the new position is set, or they would
        // already contain it.
        const AnnotationLabels standing
            = before ? *before : placement->owner ? placement->owner->labels() : AnnotationLabels();
        placement->setTextPosition(textX, textY);
        if (inScan.found && placement->owner)
            storeScanPlacement(*placement->owner, scanKey(), inScan);
        if (placement->owner)
            placement->owner->storeLabels(standing);
    }
    labelsBeforeMove.reset();
    store->save();
    drawingArea->update();
}

// ---- the label commands ----

bool ModellerBubbleView::changeLabelUnderPress(
    const std::function<void(AnnotationPlacement&, AnnotationScan&)>& change)
{
    // The common path of the size, font and colour commands: find the label at the press, refresh
    // the store, look the annotation up again, apply the change, then store and save. The result
    // says whether a label lay there, not whether anything was changed.
    const BubbleLabelRecord* record = findLabelRecordAtPress();
    if (!record)
        return false;
    // Copied because the record may be gone after a paint, and the annotation behind it may be
    // replaced by the refresh. A pending measurement gets no store, so its change stays in the
    // window.
    const BubbleLabelKey key = record->key;
    AnnotationStore* store = key.pending ? nullptr : annotationStore();
    // The change goes through the store's cycle, so that another user's
    // change since our last read is taken in rather than written over.
    bool changed = false;
    if (store)
        store->refresh(&changed);
    AnnotationPlacement* placement = placementOfKey(key);
    if (placement && placement->owner) {
        // Taken after the refresh and before the change, so that these are the labels as the store
        // has them.
        const AnnotationLabels before = placement->owner->labels();
        change(*placement, *placement->owner);
        // A change the store does not take puts the labels back, as the
        // user is told.
        if (store)
            placement->owner->storeLabels(before);
    }
    if (store)
        store->save();
    return true;
}

void ModellerBubbleView::changeLabelSize(int delta)
{
    // The menu passes 2 or -2. Going down, 10 becomes 8, then 6, and stays there, while 7 still
    // becomes 5.
    const std::string key = scanKey();
    changeLabelUnderPress([&](AnnotationPlacement& placement, AnnotationScan& annotation) {
        // A label of 6 points or less is not made smaller.
        auto resized = [delta](int size) { return size > 6 || delta > 0 ? size + delta : size; };
        placement.fontSize = resized(placement.fontSize);
        if (annotation.type == 111) {
            OverlayScanPlacement inScan = scanPlacementOf(annotation, key);
            // The entry's size is changed from its own value, not copied from the placement,
            // because the two may differ. Drawing prefers the entry, so changing the placement
            // alone would not show.
            if (inScan.found) {
                inScan.fontSize = resized(inScan.fontSize);
                storeScanPlacement(annotation, key, inScan);
            }
        }
    });
}

void ModellerBubbleView::formatLabelFont()
{
    const std::string key = scanKey();
    const bool found = changeLabelUnderPress([&](AnnotationPlacement& placement, AnnotationScan& annotation) {
        const std::optional<QFont> picked = chooseFont(
            annotationLabelFont(placement.fontName, placement.fontSize, placement.fontWeight, placement.fontItalic),
            this, QStringLiteral("Label Font"));
        // Leaving the dialog without a choice changes nothing, yet the label counts as found.
        if (!picked)
            return;
        const QFont& chosen = *picked;
        placement.fontSize = chosen.pointSize();
        placement.fontName = chosen.family().toStdString();
        // Qt's weight is turned back into the stored scale, which annotationLabelFont expects when
        // the label is next drawn.
        placement.fontWeight = storedFontWeight(chosen.weight());
        placement.fontItalic = chosen.italic();
        if (annotation.type == 111) {
            OverlayScanPlacement inScan = scanPlacementOf(annotation, key);
            // Here the entry takes over the placement's new values in full, unlike a size change,
            // because the user chose one complete font.
            if (inScan.found) {
                inScan.fontName = placement.fontName;
                inScan.fontSize = placement.fontSize;
                inScan.fontWeight = placement.fontWeight;
                inScan.fontItalic = placement.fontItalic;
                storeScanPlacement(annotation, key, inScan);
            }
        }
    });
    if (!found)
        std::cout << "Nothing under " << labelRects.size() << std::endl;
}

void ModellerBubbleView::setLabelColour()
{
    const std::string key = scanKey();
    const bool found = changeLabelUnderPress([&](AnnotationPlacement& placement, AnnotationScan& annotation) {
        const std::optional<QColor> chosen
            = chooseColour(QColor::fromRgb(static_cast<QRgb>(placement.fontColour)), this, QStringLiteral("Label Colour"));
        if (!chosen)
            return;
        // QColor's rgb sets the alpha byte to 255, so chosen black is 0xff000000 and not 0. That
        // keeps it apart from 0, which means that no colour was chosen. Stored as an int the value
        // is negative, and drawing turns it back into an unsigned one.
        placement.fontColour = static_cast<int>(chosen->rgb());
        if (annotation.type == 111) {
            OverlayScanPlacement inScan = scanPlacementOf(annotation, key);
            // The tie-in's entry gets the colour as well, because drawAnnotations uses the entry's
            // colour whenever there is an entry for the scan.
            if (inScan.found) {
                inScan.fontColour = placement.fontColour;
                storeScanPlacement(annotation, key, inScan);
            }
        }
    });
    if (!found)
        std::cout << "Nothing under " << labelRects.size() << std::endl;
}
