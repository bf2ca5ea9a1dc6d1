// The sequences in which the scene tree and the file loader make and set up
// bubble viewers.

#include "bubble/BubbleViewer.h"

#include "bubble/BubbleImage.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/GlobalVariables.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"

namespace {


// Sizes the viewer's frame and answers where it is: the place the workspace
// opened it at for its size.
void sizeInItsPlace(BubbleViewer* viewer, int width, int height, int& x, int& y)
{
    viewer->resizeFrame(width, height);
    const BackingFrame* frame = viewer->getFrame();
    x = frame ? frame->x() : 0;
    y = frame ? frame->y() : 0;
}

struct WindowOptions {
    int bubbleX = 400, bubbleY = 400, bubbleZoom = 1;
    int imageX = 630, imageY = 270, imageZoom = 16;
};

WindowOptions windowOptions()
{
    WindowOptions o;
    if (gv) {
        o.bubbleX = gv->defaultBubbleSizeX;
        o.bubbleY = gv->defaultBubbleSizeY;
        o.bubbleZoom = gv->defaultBubbleZoom;
        o.imageX = gv->default2DWindowSizeX;
        o.imageY = gv->default2DWindowSizeY;
        o.imageZoom = gv->default2DWindowZoom;
    }
    return o;
}

// The zoom of a viewer that stands in for a 2D image window: the whole scan
// width across the window. (The 2D windows' own zoom option counts in other
// units and would shrink the panorama to a sliver.)
float imageWindowZoom(ScannerScan* scan, const WindowOptions& o)
{
    const int zoom = o.imageX > 0 ? scan->getWidth() / o.imageX : 1;
    return static_cast<float>(zoom > 0 ? zoom : 1);
}

} // namespace

BubbleViewer* openNodeBubbleViewer(RotVkNode* node, ScannerScan* scan, const std::string& scanPath,
                                   bool asImageWindow, BubbleViewer*& bubbleWindow, BubbleViewer*& imageWindow,
                                   BubbleReportFunction report)
{
    if (!scan)
        return nullptr;
    bool second = asImageWindow;
    if (!second) {
        // The perspective view needs the scan's line geometry and a first
        // half-turn of a quarter turn or more.
        float start = 0, end = 0;
        int startLine = 0, stopLine = 0, endLine = 0;
        scan->getAngularExtent(true, start, end, startLine, stopLine, endLine);
        if (startLine == -999999 || (scan->getScannerModel() == vistar7200 && scan->isNarrowHalf()))
            second = true;
    }
    BubbleViewer*& slot = second ? imageWindow : bubbleWindow;
    BubbleViewer* other = second ? bubbleWindow : imageWindow;
    if (slot)
        return nullptr;

    QWidget* parent = getWorkspaceBackground();
    BubbleViewer* viewer;
    if (other && other->getBubbleImage())
        viewer = new BubbleViewer(parent, node, scan, scanPath, other->getBubbleImage()->share(), -1, -1, -1, -1,
                                  nullptr, !second);
    else
        viewer = new BubbleViewer(parent, node, scan, scanPath, !second);
    if (!viewer->getView()) {
        delete viewer;
        return nullptr;
    }

    const WindowOptions o = windowOptions();
    int x, y;
    viewer->setDocument(nullptr);
    viewer->setScanTransformFromNode(node);
    viewer->setViewSettings(report, node ? node->getView() : nullptr);
    if (second) {
        sizeInItsPlace(viewer, o.imageX, o.imageY, x, y);
        viewer->setGeometry(x, y, o.imageX, o.imageY, imageWindowZoom(scan, o));
    } else {
        sizeInItsPlace(viewer, o.bubbleX, o.bubbleY, x, y);
        viewer->setGeometry(x, y, o.bubbleX, o.bubbleY, static_cast<float>(o.bubbleZoom));
        viewer->setZoomMode(0);
        viewer->resizeFrame(o.bubbleX, o.bubbleY);
    }
    viewer->getView()->switchToSphereView(true);
    viewer->show();
    slot = viewer;
    return viewer;
}

BubbleViewer* openDocumentBubbleViewer(ScannerScan* scan, const std::string& scanPath, DocumentEntry* document,
                                       BubbleReportFunction report, threeDrawClass_c* singleScanView)
{
    if (!scan)
        return nullptr;
    auto* viewer = new BubbleViewer(getWorkspaceBackground(), nullptr, scan, scanPath, false);
    if (!viewer->getView()) {
        delete viewer;
        return nullptr;
    }
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    viewer->setScanTransform(identity);
    viewer->setViewSettings(report, singleScanView);
    viewer->getView()->switchToSphereView(true);
    const WindowOptions o = windowOptions();
    int x, y;
    sizeInItsPlace(viewer, o.imageX, o.imageY, x, y);
    viewer->setGeometry(x, y, o.imageX, o.imageY, imageWindowZoom(scan, o));
    viewer->show();
    viewer->setDocument(document);
    return viewer;
}

void attachDocumentViewer(BubbleViewer* viewer, RotVkNode* node, DocumentEntry* document,
                          BubbleReportFunction report, threeDrawClass_c* singleScanView)
{
    if (!viewer)
        return;
    viewer->setScanNode(node);
    viewer->setScanTransformFromNode(node);
    viewer->setDocument(document);
    viewer->setViewSettings(report, singleScanView);
    viewer->activateViewer();
    viewer->show();
}
