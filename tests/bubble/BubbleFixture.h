#pragma once
// Test scans and helpers of the bubble view tests: a scanner scan of a
// room-like pattern built in memory, a scratch folder, and the timers of a
// panorama view fired at once.

#include "bubble/BubbleHooks.h"
#include "scanfiles/TestScannerScan.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

class UkBubbleView;

namespace bubbletest {

// columns x rows: intensities in blocks of 30 x 30 pixels with a vertical
// gradient, ranges growing across the scan. A first half-turn of about 183
// degrees (0.51 degrees per column) and a vertical span of 0.5 degrees per
// row, so that the panorama covers the whole sphere.
void buildRoomScan(TestScannerScan& scan, int columns = 720, int rows = 300);

// The intensity and range the room scan gives a pixel.
std::uint16_t roomIntensity(int column, int row);
std::uint16_t roomRange(int column, int row);

// A scratch folder removed with the object.
struct ScratchFolder {
    QTemporaryDir dir;
    std::string path(const std::string& name) const;
    bool exists(const std::string& name) const;
    long long size(const std::string& name) const;
};

// The bubble viewers' hooks with the scene's target location behind
// locateTarget, as start-up installs it; the types asked for are kept.
class LocatingBubbleHooks : public BubbleViewerHooks {
public:
    Target* locateTarget(Target& target, bool keepType, ScannerScan* scan, int type) override;
    std::vector<int> types;
};

// Applies a view's pending resize (its settle timer) now.
void applyPendingResize(UkBubbleView& view);

} // namespace bubbletest
