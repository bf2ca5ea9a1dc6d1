/*
 * Creates the 2D image windows for scans, gives each its scan, layer and title, and finds such a
 * window again from a scene-tree entry or a scan name. A window opened for a scan node is wrapped
 * in an entry that the caller owns; one opened from a file is returned bare and carries its
 * document instead. The scan is set before its layer is attached. openScannerScanWindow leaves
 * activating and showing to linkTwoDWindowToView; the other two openers do both themselves.
 */
#include "view2d/TwoDScanWindows.h"

#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/MessageKind.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawClass.h"

#include <QPointer>

#include <new>

namespace {

// A scan node's 2D window as the node holds it. Deleting the entry deletes
// the window; a window that went some other way (its frame destroyed with
// the workspace) is not deleted twice.
class TwoDNodeWindow : public ScanNodeWindow {
public:
    explicit TwoDNodeWindow(twoDrawClass_c* w)
        : window(w)
    {
        // The window holds this address from now on. A copy of the entry would not be registered,
        // yet its destruction would close the window, hence the deleted copy operations.
        w->setNodeWindow(this);
    }
    ~TwoDNodeWindow() override
    {
        if (twoDrawClass_c* w = window.data()) {
            // The back pointer is cleared first, so the window's own destruction cannot reach an
            // entry that is already being destroyed.
            w->setNodeWindow(nullptr);
            delete w;
        }
    }
    TwoDNodeWindow(const TwoDNodeWindow&) = delete;
    TwoDNodeWindow& operator=(const TwoDNodeWindow&) = delete;

    void getFrameGeometry(int& x, int& y, int& width, int& height) const override
    {
        x = y = width = height = 0;
        if (window) {
            window->getFrameLocation(&x, &y);
            window->getFrameDimensions(&width, &height);
        }
    }
    void showRestored() override
    {
        if (window && window->getFrame())
            window->getFrame()->showRestored();
    }
    void moveFrame(int x, int y) override
    {
        if (window)
            window->moveWrapperTo(x, y);
    }
    void raiseFrame() override
    {
        if (window && window->getFrame())
            window->getFrame()->raise();
    }
    void activate() override
    {
        if (window) {
            window->activate();
            window->onReshow(0);
        }
    }
    void refreshImage() override
    {
        if (window)
            window->refreshImage();
    }

    // Turns null by itself when the widget is destroyed elsewhere, so the methods test it before
    // each use.
    QPointer<twoDrawClass_c> window;
};

// A point a 2D window prints goes to its 3D view's fit results.
void reportPickToView(void* view, const char* text)
{
    if (view && text)
        reportFitResultToView(static_cast<threeDrawClass_c*>(view), text);
}

void installPickFunction(twoDrawClass_c* window, threeDrawClass_c* view)
{
    // Without a view the callback is set to null, so the window does not go on reporting picks to
    // an earlier view.
    window->setPickCallback(view ? reportPickToView : nullptr, view);
}

} // namespace

bool twoDWorkspaceGeometry(WorkspaceGeometry& out)
{
    WorkspaceAccess* workspace = getWorkspace();
    if (!workspace)
        return false;
    out.contentsX = workspace->contentsX();
    out.contentsY = workspace->contentsY();
    out.visibleWidth = workspace->visibleWidth();
    out.visibleHeight = workspace->visibleHeight();
    const QWidget* background = workspace->background();
    out.contentsWidth = background ? background->width() : 0;
    out.contentsHeight = background ? background->height() : 0;
    return true;
}

twoDrawClass_c* twoDWindowOf(ScanNodeWindow* window)
{
    // The cast gives null for a null entry or another kind of ScanNodeWindow; an entry whose
    // window is already destroyed gives null through its QPointer.
    auto* entry = dynamic_cast<TwoDNodeWindow*>(window);
    return entry ? entry->window.data() : nullptr;
}

twoDrawClass_c* findScanTwoDWindow(threeDrawClass_c* view, const std::string& scanName)
{
    return view ? twoDWindowOf(view->findScanWindow(scanName)) : nullptr;
}

AnnotationStore* annotationStoreOfView(threeDrawClass_c* view)
{
    return view && view->isMultiModelView() ? view->getAnnotationStore() : nullptr;
}

bool collectSurveyTargets(TargetMap& survey)
{
    // The loop keeps the first multi-model view and gives up at a second. One model view beside
    // three single-scan views is accepted; two model views return false. The targets are gathered
    // only afterwards, so a false result leaves survey untouched.
    threeDrawClass_c* model = nullptr;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews()) {
        if (!view->isMultiModelView())
            continue;
        if (model)
            return false;
        model = view;
    }
    if (!model || !model->getBaseNode())
        return false;
    TargetMap bundle;
    model->getBaseNode()->gatherReferenceTargets(survey, bundle);
    return true;
}

ScanNodeWindow* openScanNodeTwoDWindow(const TwoDWindowRequest& request)
{
    if (!request.scan)
        return nullptr;
    auto* window = new (std::nothrow)
        twoDrawClass_c(getWorkspaceBackground(), request.windowName.c_str(), nullptr);
    if (!window)
        return nullptr;
    window->setScanObject(request.scan);
    request.scan->syncMasks();
    window->attachScanLayer(request.scan->hasIntensity() ? 0 : 1);
    window->setTitle(request.title.c_str());
    window->setThreeDraw(request.view);
    installPickFunction(window, request.view);
    window->imageNode = request.node;
    window->moveWrapperTo(request.x, request.y);
    window->activate();
    // saveScanCB refuses a window without a document entry, so the window of a scan node cannot be
    // saved from there.
    window->documentEntry = nullptr;
    window->setBorderColor(request.borderColour);
    if (ScannerScan* scanner = window->getQjcScan()) {
        std::map<int, std::array<std::string, 4>> table;
        scanner->showParameters(table);
        for (const auto& [id, texts] : table)
            window->headerInfo[id] = MaskMapEntry(texts);
    }
    window->show();
    // The entry registers itself with the window; from here on, deleting the entry closes the
    // window.
    return new TwoDNodeWindow(window);
}

twoDrawClass_c* openXyzimScanWindow(XYZimScan* scan, const std::string& fileName, TwoDDocument* document)
{
    if (!scan || (!scan->hasIntensity() && !scan->hasRange()))
        return nullptr;
    auto* window = new (std::nothrow) twoDrawClass_c(getWorkspaceBackground(), "twoDImage", nullptr);
    if (!window)
        return nullptr;
    window->setXyzimScan(scan);
    // Intensity wins when the scan has both layers. The same flag picks the layer and the title
    // suffix, so the two agree.
    const bool intensity = scan->hasIntensity();
    window->attachScanLayer(intensity ? 0 : 1);
    // The window stays where the workspace opened it.
    window->setTitle((fileName + (intensity ? " [intensity]" : " [range]")).c_str());
    window->documentEntry = document;
    window->activate();
    window->show();
    return window;
}

twoDrawClass_c* openScannerScanWindow(ScannerScan* scan, const std::string& fileName, TwoDDocument* document)
{
    if (!scan || useBubbleViews)
        return nullptr;
    auto* window = new (std::nothrow) twoDrawClass_c(getWorkspaceBackground(), "mainTwoDraw", nullptr);
    if (!window) {
        twoDrawMessage("CANT_ALLOCATE_MEMORY\n", MessageError);
        return nullptr;
    }
    window->setQjcScan(scan);
    // The kind of record 15050 decides for both 15050 and 15051, as 15052 does for 15053 below.
    // The range pair is passed as near, far, but the intensity pair as high, low.
    if (scan->getParamKind(15050) != 0)
        window->setRangeClipping(scan->getParamInt(15050, window->rangeClipNear),
                                 scan->getParamInt(15051, window->rangeClipFar));
    if (scan->getParamKind(15052) != 0)
        window->setIntensityClipping(scan->getParamInt(15052, window->intClipHigh),
                                     scan->getParamInt(15053, window->intClipLow));
    const bool intensity = scan->hasIntensity();
    window->attachScanLayer(intensity ? 0 : 1);
    // The window stays where the workspace opened it.
    window->setTitle((fileName + (intensity ? " [intensity]" : " [range]")).c_str());
    // The window's settings win over the scan's: a mask the scan has takes the window's shown
    // state, and mask types it lacks are skipped.
    for (const MaskOnViewEntry& entry : window->masksOnView)
        if (ImageMask* mask = scan->findImageMask(entry.maskType))
            mask->setShown(entry.shown);
    window->documentEntry = document;
    return window;
}

void linkTwoDWindowToView(twoDrawClass_c* window, threeDrawClass_c* view, ImageNode* node)
{
    if (!window)
        return;
    // Node, view and pick function go in before activate and show, so the window has its links
    // when it becomes active.
    window->setImageNode(node);
    window->setThreeDraw(view);
    installPickFunction(window, view);
    window->activate();
    window->show();
}
