// A bubble window's family: the child windows it opens on regions of its
// panorama, the partial boxes marked in any member (shared by the family and
// the scan node's other bubble window, and turned into the scan's partial
// regions), and the commands the family runs together.

#include "bubble/BubbleViewer.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleImage.h"
#include "bubble/ModellerBubbleView.h"
#include "bubble/BubbleScanWindows.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/CursorStack.h"
#include "services/GuiUtilities.h"
#include "services/NotAvailable.h"
#include "view3d/ToolActions.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

namespace {

// Appends without clearing the destination, so a caller that wants a replacement must empty it
// first. Each box is copied into a new object, so deleting one list's boxes leaves the other list
// intact.
void copyBoxList(const List<PartialBox>& from, List<PartialBox>& to)
{
    for (const ListNode<PartialBox>* n = from.head; n; n = n->next)
        to.addTail(new PartialBox(*n->item));
}

// The scan node's bubble window that is not this viewer, or null.
BubbleViewer* otherNodeViewer(RotVkNode* node, const BubbleViewer* viewer)
{
    // The cast also handles a null node, as it then yields null.
    auto* scanNode = dynamic_cast<ImageNode*>(node);
    if (!scanNode)
        return nullptr;
    for (const ScanNodeWindow* window : { scanNode->getBubbleViewer(), scanNode->getImageBubbleViewer() })
        if (BubbleViewer* other = bubbleViewerOf(window); other && other != viewer)
            return other;
    return nullptr;
}

} // namespace

BubbleViewer* BubbleViewer::openChildViewer(int c0, int c1, int r0, int r1)
{
    // Only a top viewer opens children, so a family is never more than one level deep.
    if (parentViewer || !bubbleImage)
        return nullptr;
    // The corners may come in either order: columns 300 and 100 become 100 and 300.
    if (c1 < c0)
        std::swap(c0, c1);
    if (r1 < r0)
        std::swap(r0, r1);
    BubbleImage* shared = bubbleImage->share();
    const bool perspective = view && view->getViewMode() == 0;
    // The child puts itself in this viewer's list of children.
    auto* child = new BubbleViewer(
        getWorkspaceBackground(), scanNode, scan, intFileName, shared, c0, c1, r0, r1, this, perspective);
    if (scanTransform)
        child->setScanTransform(scanTransform->data());
    return child;
}

// On a child this does nothing and does not forward to the parent, so commands that may start in a
// child must climb to the parent first. The operation must not open or close child windows, as
// that would change the list while it is being walked.
void BubbleViewer::forEachViewer(const std::function<void(BubbleViewer&)>& operation)
{
    if (parentViewer)
        return;
    operation(*this);
    for (BubbleViewer* child : childViewers)
        operation(*child);
}

void BubbleViewer::copyBoxesTo(List<PartialBox>& list) const { copyBoxList(boxes, list); }

// The top viewer's list is the master. A box added in a child goes up to it, is copied from there
// to the other members, and then reaches the scan. With add false, nothing changes.
void BubbleViewer::addBox(bool add, const PartialBox& box)
{
    if (parentViewer) {
        parentViewer->addBox(add, box);
        return;
    }
    if (!add)
        return;
    boxes.addTail(new PartialBox(box));
    copyBoxesToFamily();
    applyBoxesToScan();
}

void BubbleViewer::copyBoxesToFamily()
{
    if (parentViewer)
        return;
    auto refill = [this](BubbleViewer& member) {
        // Without this test the viewer would delete its own boxes just before copying from them.
        if (&member == this)
            return;
        member.boxes.deleteAll(true);
        copyBoxList(boxes, member.boxes);
        if (member.view)
            member.view->drawingArea->update();
    };
    forEachViewer(refill);
    if (BubbleViewer* other = otherNodeViewer(scanNode, this))
        refill(*other);
    if (view)
        view->drawingArea->update();
}

void BubbleViewer::applyBoxesToScan()
{
    if (!scan)
        return;
    // The regions are rebuilt from the whole list each time; without clearing first, every added
    // box would enter the earlier ones again.
    scan->clearPartials();
    for (const ListNode<PartialBox>* n = boxes.head; n; n = n->next)
        scan->addPartial(static_cast<int>(n->item->tlhcX), static_cast<int>(n->item->tlhcY),
            static_cast<int>(n->item->brhcX), static_cast<int>(n->item->brhcY));
}

void BubbleViewer::resetAllBoxes()
{
    if (parentViewer) {
        parentViewer->resetAllBoxes();
        return;
    }
    forEachViewer([](BubbleViewer& member) {
        member.boxes.deleteAll(true);
        if (member.view)
            member.view->drawingArea->update();
    });
    // The own list is empty by now, so this call empties the node's other bubble window, which the
    // loop over the family does not reach.
    copyBoxesToFamily();
    if (scan)
        scan->clearPartials();
    applyBoxesToScan();
}

void BubbleViewer::startPickReadoutAll(bool world)
{
    if (parentViewer) {
        parentViewer->startPickReadoutAll(world);
        return;
    }
    forEachViewer([world](BubbleViewer& member) {
        if (!member.view)
            return;
        // The view's readout pushes the readout cursor on its stack.
        if (world)
            member.view->startWorldPickReadout();
        else
            member.view->startPickReadout();
    });
}

// Gives the largest even size up to 12 that leaves 6 pixels spare on both sides, or 0 if that
// would be below 4. A 15 by 11 box goes from 12 to 8 for its width and on to 4 for its height; a
// side under 10 gives 0.
int BubbleViewer::detectionWindow(int w, int h)
{
    int n = 12;
    while (w < n + 6)
        n -= 2;
    while (h < n + 6)
        n -= 2;
    return n <= 3 ? 0 : n;
}

void BubbleViewer::findTargetsAll()
{
    BubbleViewer* top = parentViewer ? parentViewer : this;
    top->forEachViewer([](BubbleViewer& member) {
        // Members without exactly one box, or without a scan, are passed over.
        if (member.boxes.count != 1 || !member.scan)
            return;
        const PartialBox& box = *member.boxes.head->item;
        // The right and bottom edges are exclusive: left 100 and right 120 give 20 columns, 100 to
        // 119.
        const int w = box.right - box.left;
        const int h = box.bottom - box.top;
        const int n = detectionWindow(w, h);
        // A non-zero size implies that both sides are at least 10, so the buffer size below cannot
        // come from a negative width or height.
        if (n == 0)
            return;
        std::vector<std::int32_t> intensities(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                intensities[static_cast<size_t>(row) * w + column]
                    = member.scan->getIntensity(box.left + column, box.top + row);
        // The peak found is not used further: the command changes nothing.
        if (BubbleViewerHooks* hooks = bubbleViewerHooks())
            hooks->detectCheckerboard(intensities.data(), h, w, n, bubbleTargetType != 0);
    });
}

int BubbleViewer::captureCloud()
{
    if (view)
        view->captureCloudInside();
    // The tool action is released even when there is no view to capture in.
    releaseToolsAction(5);
    return 1;
}

// Converts a pixel in place: from this scan's pixel to its 3D point, to world coordinates, into
// the other viewer's scan, and on to that viewer's pixel.
void BubbleViewer::mapPixelToViewer(BubbleViewer* other, int& column, int& row)
{
    if (!other || !bubbleImage || !other->bubbleImage || !scan || !view || !other->view)
        return;
    // Viewers that share one image also share its pixel coordinates, so column and row already
    // fit.
    if (bubbleImage->isSharedFrom(other->bubbleImage) || other->bubbleImage->isSharedFrom(bubbleImage)
        || bubbleImage == other->bubbleImage) {
        std::cout << "Doing nothing" << std::endl;
        return;
    }
    // A value of -1 means not set. Since pointToPixel writes both values, this is remembered and
    // restored afterwards: column 250 with row -1 returns a new column and row -1.
    const bool columnUnset = column == -1;
    const bool rowUnset = row == -1;
    Vector3f p(0, 0, 0);
    scan->computePoint(column, row, p);
    const Vector3d world = view->scanToWorldPoint(Vector3d(p));
    const Vector3d there = other->view->worldToScanPoint(world);
    other->bubbleImage->pointToPixel(there, column, row, true);
    if (columnUnset)
        column = -1;
    if (rowUnset)
        row = -1;
}

threeDrawClass_c* scanViewOfActiveBubble() { return activeBubbleViewer ? activeBubbleViewer->getThreeDraw() : nullptr; }

void captureInActiveBubble()
{
    if (activeBubbleViewer)
        activeBubbleViewer->captureCloud();
}
