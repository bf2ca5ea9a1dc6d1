/*
 * Ties a scan node of the scene tree to the viewer that shows its bubble image. Opening makes a
 * viewer and wraps it in an entry handed out as a ScanNodeWindow; the entry forwards frame,
 * centring and zoom calls and deletes the viewer when it is itself deleted. Entries put themselves
 * in a shared list on construction and leave it on destruction, which is how a viewer is traced
 * back to its entry. The entry's QPointer turns null when the viewer goes, and calls then do
 * nothing or return defaults.
 */
#include "bubble/BubbleScanWindows.h"

#include "bubble/BubbleViewer.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/ThreeDrawClass.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

class BubbleNodeWindow;

// The entries alive, so that a dismissed viewer finds the entry its node
// holds.
std::vector<BubbleNodeWindow*>& bubbleNodeWindows()
{
    static std::vector<BubbleNodeWindow*> windows;
    return windows;
}

class BubbleNodeWindow : public ScanNodeWindow {
public:
    explicit BubbleNodeWindow(BubbleViewer* shown)
        : viewer(shown)
    {
        bubbleNodeWindows().push_back(this);
    }
    ~BubbleNodeWindow() override
    {
        auto& windows = bubbleNodeWindows();
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
        // Both links are cut before the delete, after the entry has left the list, so a search by
        // viewer during the teardown no longer finds this entry.
        if (BubbleViewer* shown = viewer.data()) {
            viewer = nullptr;
            shown->setScanNode(nullptr);
            delete shown;
        }
    }

    void getFrameGeometry(int& x, int& y, int& width, int& height) const override
    {
        const BackingFrame* frame = viewer ? viewer->getFrame() : nullptr;
        x = frame ? frame->x() : 0;
        y = frame ? frame->y() : 0;
        width = frame ? frame->width() : 0;
        height = frame ? frame->height() : 0;
    }
    void showRestored() override
    {
        if (BackingFrame* frame = viewer ? viewer->getFrame() : nullptr)
            frame->showRestored();
    }
    void moveFrame(int x, int y) override
    {
        if (BackingFrame* frame = viewer ? viewer->getFrame() : nullptr)
            frame->move(x, y);
    }
    void raiseFrame() override
    {
        if (BackingFrame* frame = viewer ? viewer->getFrame() : nullptr)
            frame->raise();
    }
    void centreOn(const Vector3d& position, int column, int row) override
    {
        ModellerBubbleView* view = viewer ? viewer->getView() : nullptr;
        if (!view)
            return;
        // Column 0 with row 0 counts as no pixel given and the scan point is used instead; column
        // 0 with row 5 still centres by pixel.
        if (column || row)
            view->centreOn(column, row);
        else
            view->centreOnScanPoint(Vector3f(float(position.x), float(position.y), float(position.z)));
    }
    void setScanTransform(const double* matrix) override
    {
        if (viewer && matrix)
            viewer->setScanTransform(matrix);
    }
    float getZoom() const override
    {
        const ModellerBubbleView* view = viewer ? viewer->getView() : nullptr;
        return view ? float(view->getZoom()) : 1.0f;
    }
    void repaintViews() override
    {
        if (viewer)
            viewer->repaintViews();
    }

    QPointer<BubbleViewer> viewer;
};

// The pixel text of a bubble pick goes to the 3D view's fit results.
void reportBubblePick(threeDrawClass_c* view, const std::string& text)
{
    if (view)
        reportFitResultToView(view, text);
}

} // namespace

ScanNodeWindow* openScanNodeBubbleWindow(const BubbleWindowRequest& request)
{
    auto* scan = dynamic_cast<ScannerScan*>(request.scan);
    if (!scan)
        return nullptr;
    BubbleViewer* bubbleWindow = nullptr;
    BubbleViewer* imageWindow = nullptr;
    // The linked window is the counterpart of the one asked for: an image-style request passes it
    // on as the bubble window, a bubble request as the image window, and the other argument stays
    // null.
    BubbleViewer* linked = bubbleViewerOf(request.linkedTo);
    (request.imageStyle ? bubbleWindow : imageWindow) = linked;
    BubbleViewer* viewer = openNodeBubbleViewer(
        request.node, scan, request.filePath, request.imageStyle, bubbleWindow, imageWindow, reportBubblePick);
    if (!viewer)
        return nullptr;
    viewer->setViewSettings(reportBubblePick, request.view);
    return new BubbleNodeWindow(viewer);
}

bool releaseScanNodeBubbleViewer(RotVkNode* node, BubbleViewer* viewer)
{
    auto* imageNode = dynamic_cast<ImageNode*>(node);
    if (!imageNode || !viewer)
        return false;
    // Releasing deletes the entry, and its destructor erases it from the very list being walked,
    // so the loop has to return at once after the call.
    for (BubbleNodeWindow* window : bubbleNodeWindows()) {
        if (window->viewer == viewer) {
            imageNode->releaseBubbleViewer(window);
            return true;
        }
    }
    return false;
}

BubbleViewer* bubbleViewerOf(const ScanNodeWindow* window)
{
    auto* entry = dynamic_cast<const BubbleNodeWindow*>(window);
    return entry ? entry->viewer.data() : nullptr;
}
