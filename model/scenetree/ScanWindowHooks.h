#pragma once
// What a scan node needs of the windows that show its scan: its 2D image
// window, its two bubble windows (the panorama and the image-style one) and
// the workspace they sit on. Those windows are built in libraries above this
// one, which install one ScanWindowHooks at start-up; until then
// scanWindowHooks() is null and a scan node opens no window.
//
// A window made through the hooks is owned by the scan node: deleting the
// ScanNodeWindow closes the window. A window the user dismisses hands the
// request to its node (ImageNode::releaseTwoDImage or
// ImageNode::releaseBubbleViewer), which deletes it, so the node never keeps
// a pointer to a window that is gone.

#include "math/Vector3.h"
#include "services/NotAvailable.h"

#include <string>

class ImageNode;
class ScanObject;
class threeDrawClass_c;

class ScanNodeWindow {
public:
    virtual ~ScanNodeWindow() = default;

    // ---- the frame on the workspace ----
    // Position and size in workspace pixels.
    virtual void getFrameGeometry(int& x, int& y, int& width, int& height) const = 0;
    // Restores a minimised frame and shows it.
    virtual void showRestored() = 0;
    virtual void moveFrame(int x, int y) = 0;
    virtual void raiseFrame() = 0;

    // ---- 2D image windows ----
    // Raises the frame and colours its title as the active window.
    virtual void activate() { raiseFrame(); }
    // Recompiles and repaints the image.
    virtual void refreshImage() { }

    // ---- bubble windows ----
    // Turns the view to a 3D position of the scan (its pixel column and
    // row when known, else 0 and 0).
    virtual void centreOn(const Vector3d& /*position*/, int /*column*/, int /*row*/) { }
    virtual void setCurrentTarget(const std::string& /*name*/) { }
    // The scan-to-world matrix, 16 doubles as the bubble view takes them.
    virtual void setScanTransform(const double* /*matrix*/) { }
    virtual float getZoom() const { return 1.0f; }
    // Repaints the window and its child windows.
    virtual void repaintViews() { }
};

// Where the workspace shows its contents: the scrolled-to corner, the
// visible size and the size of the whole contents, in pixels.
struct WorkspaceGeometry {
    int contentsX = 0;
    int contentsY = 0;
    int visibleWidth = 0;
    int visibleHeight = 0;
    int contentsWidth = 0;
    int contentsHeight = 0;
};

// A 2D image window for a scan node's scan. The window links itself to the
// scan, the node and the view (with the view's 2D pick function), shows the
// range image, fills its parameter table from a scanner scan's header, takes
// the title, moves to (x, y), takes the border colour, activates and shows.
struct TwoDWindowRequest {
    ImageNode* node = nullptr;
    ScanObject* scan = nullptr;
    threeDrawClass_c* view = nullptr;
    std::string windowName;
    std::string title;
    int x = 0;
    int y = 0;
    int borderColour = 0;
};

// A bubble window for a scan node's scan. The window takes the scan-to-world
// matrix, the view's pick function, its geometry and zoom (the panorama
// window also zoom mode 0 and a resize to width x height), shows its flat
// panorama and a scanner scan's header in its parameter table, and shows.
struct BubbleWindowRequest {
    ImageNode* node = nullptr;
    ScanObject* scan = nullptr;
    threeDrawClass_c* view = nullptr;
    std::string filePath;
    bool imageStyle = false;
    // The other bubble window of the node, whose zoom the new one takes
    // (the linked form); null for the plain form.
    const ScanNodeWindow* linkedTo = nullptr;
    double scanToWorld[16] = {};
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float zoom = 1.0f;
};

class ScanWindowHooks {
public:
    virtual ~ScanWindowHooks() = default;

    // False without a workspace.
    virtual bool getWorkspaceGeometry(WorkspaceGeometry& /*out*/) { return false; }
    // Registers the frame name of a new bubble window of the view.
    virtual void registerBubbleFrameName(threeDrawClass_c* /*view*/) { }
    // The new window, or null when none could be made (a bubble viewer
    // without its bubble view is discarded by the hook).
    virtual ScanNodeWindow* openTwoDWindow(const TwoDWindowRequest& /*request*/)
    {
        reportNotAvailable("ScanWindowHooks::openTwoDWindow");
        return nullptr;
    }
    virtual ScanNodeWindow* openBubbleWindow(const BubbleWindowRequest& /*request*/)
    {
        reportNotAvailable("ScanWindowHooks::openBubbleWindow");
        return nullptr;
    }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setScanWindowHooks(ScanWindowHooks* hooks);
ScanWindowHooks* scanWindowHooks();
