// The image of a bubble viewer: a complete cache mapped again, or an image
// built from the scan; the viewer's fills with their progress box; and the
// refresh from the window's controls.

#include "bubble/BubbleViewer.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubblePanoramaBuild.h"
#include "math/Trace.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "services/GuiUtilities.h"

#include <QApplication>

#include <iostream>

namespace {

// The busy cursor for the length of a scope.
class BusyCursor {
public:
    BusyCursor() { setBusyCursor(); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is barred because a second destructor would restore a cursor that was set only once.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Returns true with bubbleImage set, or false when no image could be had. Only a freshly built
// image resets the fill state; a mapped one leaves subSample and the range as they were.
bool BubbleViewer::openBubbleImage()
{
    bool built = false;
    if (BubblePanoramaBuild* pending = pendingBubblePanorama(scan, intFileName)) {
        // Built in the background: waited for, never built a second time.
        bubbleImage = pending->take(&built);
    } else {
        BusyCursor busy;
        bubbleImage = openBubbleImageOfScan(scan, intFileName, &built);
    }
    if (!bubbleImage)
        return false;
    if (!built) {
        const int fileVersion = bubbleImage->convertedVersion;
        const int scanVersion = scan ? static_cast<int>(scan->convertedWith) : 0;
        // A mismatch is only logged, and the image is used all the same. Versions 0 and 0 log
        // nothing, while file version 3 without a scan, which counts as 0, is logged.
        if ((fileVersion > 0 || scanVersion != 0) && fileVersion != scanVersion)
            logStream() << intFileName << ": Mismatch between int file convertedVersion: " << fileVersion
                        << " and scan convertedVersion: " << scanVersion << std::endl;
        return true;
    }
    // Records the whole width at step 16 as the current fill, so an unforced fillColumns(16, 0,
    // width) returns at once while a finer step still runs.
    subSample = 16;
    fillStart = 0;
    fillEnd = bubbleImage->getWidth();
    return true;
}

void BubbleViewer::fillColumns(int columnStep, int first, int end, bool force)
{
    // A step below 1 counts as 1, which also keeps the division for the progress length valid:
    // 8000 columns at step 4 give 2000. Only the latest request is remembered, so going back to an
    // earlier range runs the fill again.
    const int k = std::max(columnStep, 1);
    if (!force && k == subSample && first == fillStart && end == fillEnd)
        return;
    subSample = k;
    fillStart = first;
    fillEnd = end;
    BusyCursor busy;
    if (showProgress && scan)
        startBubbleProgress("Initialising Bubble View", scan->getWidth() / k);
    fillBubbleRange(bubbleImage, scan, stepBubbleProgress, k, first, end);
    if (showProgress)
        endBubbleProgress();
}

void BubbleViewer::refreshBubble()
{
    if (!bubbleImage || !scan)
        return;
    scan->computeImageStatistics(0);
    // With a header block only the contrast slopes and colour tables change; no columns are filled
    // again.
    if (bubbleImage->hasHeaderBlock()) {
        // The contrast steps on: 0 -> 1 -> 2 -> 0.
        if (view) {
            switch (view->contrastMode) {
            case 0:
                view->contrastMode = 1;
                view->contrastSlopeLow = 1.7;
                view->contrastSlopeMid = 0.5875;
                break;
            case 1:
                view->contrastMode = 2;
                view->contrastSlopeLow = 2.5;
                view->contrastSlopeMid = 0.5875;
                break;
            default:
                view->contrastMode = 0;
                view->contrastSlopeLow = 1.0625;
                view->contrastSlopeMid = 1.0625;
                break;
            }
            view->buildColourTables(view->contrastSlopeLow, view->contrastSlopeMid);
        }
        repaintViews();
    } else {
        bubbleImage->clearFilled();
        bool hit = false;
        if (!view || view->isFlatMode())
            for (BubbleViewer* other : bubbleWindows)
                if (other->bubbleImage && other->bubbleImage->intensityArray == bubbleImage->intensityArray) {
                    std::cout << "bubbleExistsForThisImage" << std::endl;
                    hit = true;
                    break;
                }
        // View mode 0 or a match above asks for step 1 over the whole width, with the progress
        // box; otherwise the last step and range are repeated.
        if ((view && view->getViewMode() == 0) || hit) {
            subSample = 1;
            fillStart = 0;
            fillEnd = bubbleImage->getWidth();
            showProgress = true;
        }
        // Forced, because an unchanged step and range would otherwise return early, right after
        // clearFilled.
        fillColumns(subSample, fillStart, fillEnd, true);
        showProgress = false;
        repaintViews();
    }
    if (scanNode && scanNode->getView())
        if (SceneViewHooks* hooks = sceneViewHooks(scanNode->getView()))
            hooks->redraw();
}
