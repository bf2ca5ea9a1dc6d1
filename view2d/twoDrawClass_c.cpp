/*
 * Puts the scroll_c image viewer into a movable frame, keeps frame and image sizes in step, and
 * opens zoom windows that take over the parent's scan, view and pick callback. One window at a
 * time is held in activeTwoD; activating another first switches the old one off, and the
 * destructor clears the pointer. Closing is queued by closeWindow and then decided by dismiss,
 * which finds out whether a document, a parent window or an image node holds the window. Zoom
 * windows pass target type and options calls up to their parent.
 */
#include "view2d/twoDrawClass_c.h"

#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/MessageKind.h"
#include "view2d/Segmentation.h"
#include "view2d/TwoDWindowHooks.h"

#include <QMenu>

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>

// The window whose actions are enabled, or null. It does not own the window; the destructor resets
// it so that it cannot dangle.
twoDrawClass_c* activeTwoD = nullptr;

void deactivateActiveTwoD()
{
    if (activeTwoD) {
        activeTwoD->deActivateButton();
        activeTwoD = nullptr;
    }
}

// ---- construction and destruction ----

twoDrawClass_c::twoDrawClass_c(QWidget* parent, const char*, scroll_c* parentWindow)
    : scroll_c(parent, parentWindow)
{
    if (twoDrawDebug)
        logStream() << static_cast<const void*>(this) << " twoDrawClass_c::twoDrawClass_c" << std::endl;
    setDefaults();
    frame = new BackingFrame(parent, 0, 0, 0);
    // The frame sits in the caller's parent and this widget sits inside the frame, so placing the
    // window on screen means moving the frame, as moveWrapperTo does.
    QWidget::setParent(frame->centreArea());
    move(0, 0);
    hide();
    frame->setFocusProxy(this);
    frame->setParent(static_cast<ParentFunctions*>(this));
    frame->resizable = true;
    resize(frame->contentWidth(), frame->contentHeight());
    if (parent)
        frame->show();
    // The record's defaults are the window's current clipping.
    rangeClipNear = defaultRangeClipNear;
    rangeClipFar = defaultRangeClipFar;
    intClipLow = defaultIntClipLow;
    intClipHigh = defaultIntClipHigh;
    rangeClipOn = intClipOn = true;
    imageType = 3;
    segmentation = std::make_unique<Segmentation>(this);
}

twoDrawClass_c::~twoDrawClass_c()
{
    if (twoDrawDebug)
        logStream() << " twoDrawClass_c::~twoDrawClass_c TOP" << std::endl;
    endMeasuringOnClose();
    if (frame)
        frame->hide();
    // This has to happen while the frame still exists, since deActivateButton also switches off
    // the frame's button.
    if (activeTwoD == this) {
        deActivateButton();
        activeTwoD = nullptr;
    }
    if (documentEntry) {
        // The link is cut before the document is told, so a call coming back from it finds no
        // document to notify again.
        TwoDDocument* document = documentEntry;
        documentEntry = nullptr;
        document->forgetTwoDWindow(this);
    }
    if (frame) {
        // The frame outlives this object until the event loop runs again, so its pointer back to
        // this window must be cleared first.
        frame->nullParent();
        // The frame may be inside its own close handler: it goes once that
        // has returned.
        frame->deleteLater();
        frame = nullptr;
    }
    linkedWindows.clear();
}

// ---- frame ----

void twoDrawClass_c::moveWrapperTo(int x, int y)
{
    if (twoDrawDebug)
        logStream() << "twoDrawClass_c::moveWrapperTo ==> base = " << static_cast<const void*>(frame) << std::endl;
    if (frame)
        frame->move(x, y);
}

void twoDrawClass_c::getFrameLocation(int* x, int* y)
{
    if (twoDrawDebug)
        logStream() << "twoDrawClass_c::getFrameLocation ==> base = " << static_cast<const void*>(frame) << std::endl;
    // Without a frame, x and y are left as they were; callers therefore set them to 0 beforehand.
    if (frame)
        frame->getPosition(x, y);
}

void twoDrawClass_c::getFrameDimensions(int* w, int* h)
{
    if (twoDrawDebug)
        logStream() << "twoDrawClass_c::getFrameDimensions ==> base = " << static_cast<const void*>(frame)
                    << std::endl;
    if (frame)
        frame->getSize(w, h);
}

void twoDrawClass_c::setBorderColor(int colour)
{
    if (twoDrawDebug)
        logStream() << "twoDrawClass_c::setBorderColor ==> base = " << static_cast<const void*>(frame) << std::endl;
    if (frame)
        frame->setBorderColour(colour);
}

void twoDrawClass_c::setUpMenus()
{
    if (frame && frame->getMenu())
        frame->getMenu()->addAction(QStringLiteral("&Options"), frame, &BackingFrame::f1);
}

void twoDrawClass_c::resizeFrame(int w, int h) { resize(w, h); }

void twoDrawClass_c::resizeWindow(int w, int h)
{
    resize(w, h);
    if (frame)
        frame->setBorder(w + 8, h + 28, false, -1, -1);
}

void twoDrawClass_c::setCanvasMaximumSize(int w, int h)
{
    QWidget::setMaximumSize(w, h);
    if (!frame)
        return;
    frame->setMaximumSize(w, h);
    // The frame takes the image's size when the first image arrives; after
    // that it keeps the size the user sees, never larger than the image nor
    // smaller than it was fitted when the image allows.
    if (!frameFitted) {
        frameFitted = true;
        fittedWidth = w;
        fittedHeight = h;
    }
    // With a first image of 800 by 600 the frame is fitted to 800 wide. Zooming to 1600 keeps 800,
    // a later image 500 wide shrinks it to 500, and a return to 1600 brings back the fitted 800.
    const int width = std::min(w, std::max(frame->contentWidth(), fittedWidth));
    const int height = std::min(h, std::max(frame->contentHeight(), fittedHeight));
    frame->setBorder(width + 8, height + 28, false, -1, -1);
}

void twoDrawClass_c::hideWrapper()
{
    if (frame)
        frame->hide();
}

void twoDrawClass_c::showZoomFactor()
{
    if (!frame)
        return;
    std::ostringstream text;
    // Shows source pixels per window pixel, so scale 0.25 reads as 4; a scale of 0 reads as 1
    // instead of dividing by zero.
    text << (scale == 0.0 ? 1.0f : static_cast<float>(1.0 / scale));
    frame->setTopIcon(text.str());
}

void twoDrawClass_c::setTitle(const char* text)
{
    std::string name = text ? text : "";
    // The last path component; for a path ending in a separator, the one
    // before it.
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    const size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    // strncpy adds no terminator when the name fills the array, so the last byte is set by hand;
    // longer names are cut.
    std::strncpy(title, name.c_str(), sizeof(title) - 1);
    title[sizeof(title) - 1] = '\0';
    if (frame)
        frame->setTitle(title);
}

// ---- links ----

void twoDrawClass_c::setThreeDraw(threeDrawClass_c* view)
{
    threeDraw = view;
    SceneViewHooks* hooks = sceneViewHooks(view);
    // Without a view or its hooks the window counts as not belonging to a single scan view.
    const bool single = view && hooks && hooks->isSingleScanView();
    notSingleScanView = single ? 0 : 1;
}

void twoDrawClass_c::setXyzimScan(XYZimScan* scan)
{
    xyzimScan = scan;
    scanObject = scan;
}

void twoDrawClass_c::setQjcScan(ScannerScan* scan)
{
    qjcScan = scan;
    scanObject = scan;
}

void twoDrawClass_c::setScanObject(ScanObject* scan)
{
    scanObject = scan;
    if (!scan)
        return;
    // The typed pointer is set only if the reported type and the real class agree; the generic
    // scanObject is set in any case.
    if (scan->getScanType() == 1) {
        if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
            qjcScan = scanner;
    } else if (scan->getScanType() == 2) {
        if (auto* xyzim = dynamic_cast<XYZimScan*>(scan))
            xyzimScan = xyzim;
    }
}

void twoDrawClass_c::setImageNode(ImageNode* node) { imageNode = node; }

twoDrawClass_c* twoDrawClass_c::parentTwoD() const { return dynamic_cast<twoDrawClass_c*>(scrollParent); }

// ---- activation ----

void twoDrawClass_c::activate()
{
    TwoDWindowHooks* hooks = twoDWindowHooks();
    if (hooks)
        hooks->deactivateActiveBubbleView();
    // The old window must be switched off before this one is switched on: deActivateButton
    // disables the image window actions that activateButton enables, and the reverse order would
    // leave them disabled. This holds too when the active window is activated again.
    deactivateActiveTwoD();
    if (SceneViewHooks* view = sceneViewHooks(threeDraw))
        view->activateThreeDrawClass();
    activeTwoD = this;
    activateButton();
}

void twoDrawClass_c::activateAndReveal()
{
    if (TwoDWindowHooks* hooks = twoDWindowHooks())
        hooks->deactivateActiveBubbleView();
    deactivateActiveTwoD();
    activeTwoD = this;
    activateButton();
    WorkspaceAccess* workspace = getWorkspace();
    if (!frame || !workspace)
        return;
    int x = 0;
    int y = 0;
    frame->getPosition(&x, &y);
    // The frame is moved only when its corner lies past the right or bottom of the visible
    // workspace.
    if (x > workspace->contentsX() + workspace->visibleWidth() || y > workspace->contentsY() + workspace->visibleHeight())
        frame->moveIntoView();
}

void twoDrawClass_c::activateButton()
{
    if (twoDrawDebug)
        logStream() << " twoDrawClass_c::activateButton --> base = " << static_cast<const void*>(frame) << std::endl;
    if (frame)
        frame->activateButton();
    TwoDWindowHooks* hooks = twoDWindowHooks();
    if (!hooks)
        return;
    hooks->enableImageWindowActions(true, notSingleScanView == 1);
    if (documentEntry) {
        hooks->enableSaveScanAction(true);
    } else {
        hooks->enableScanImageActions(false, false);
        hooks->enableSaveScanAction(false);
    }
}

void twoDrawClass_c::deActivateButton()
{
    if (twoDrawDebug)
        logStream() << " twoDrawClass_c::deActivateButton --> base = " << static_cast<const void*>(frame)
                    << std::endl;
    if (frame)
        frame->deActivateButton();
    if (TwoDWindowHooks* hooks = twoDWindowHooks())
        hooks->enableImageWindowActions(false, notSingleScanView == 1);
}

// ---- closing ----

void twoDrawClass_c::dismiss()
{
    if (documentEntry) {
        // A user who keeps the document keeps this window too.
        if (!documentEntry->mayDestroyDocument())
            return;
        // The document closes the scan's other windows and forgets this one,
        // which then goes too: nothing is left pointing at it.
        TwoDDocument* document = documentEntry;
        // Order matters: clearing the link keeps the destructor from notifying the document again,
        // and forgetting this window first keeps destroyDocument from reaching it. No member may
        // be touched after the delete.
        documentEntry = nullptr;
        document->forgetTwoDWindow(this);
        document->destroyDocument();
        delete this;
        return;
    }
    if (scrollParent) {
        if (scrollParent->childWindow == this)
            scrollParent->childWindow = nullptr;
        delete this;
        return;
    }
    // The node holds this window, so the node has to delete it; a direct delete would leave the
    // node with a dead pointer.
    if (imageNode && nodeWindow && imageNode->getTwoDImage() == nodeWindow) {
        imageNode->releaseTwoDImage(); // deletes this window
        return;
    }
}

void twoDrawClass_c::closeWindow()
{
    // Called from the window's own key handler: the window may only go once
    // the handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Evaluated when the queued call runs, so it sees the links as they are then; Qt drops
            // the call if the window is gone by that time. The test must cover the same cases as
            // dismiss, which does nothing for a window without an owner; such a window is deleted
            // here.
            const bool owned = documentEntry || scrollParent
                || (imageNode && nodeWindow && imageNode->getTwoDImage() == nodeWindow);
            if (owned)
                dismiss();
            else
                delete this;
        },
        Qt::QueuedConnection);
}

// ---- zoom windows ----

void twoDrawClass_c::createChildFromBox()
{
    if (isChild() || !valueFunction || !limitFunction)
        return;
    auto* child = new (std::nothrow) twoDrawClass_c(getWorkspaceBackground(), "childTwoDraw", this);
    if (!child) {
        twoDrawMessage("CANT_ALLOCATE_MEMORY\n", MessageError);
        return;
    }
    child->setQjcScan(qjcScan);
    child->setThreeDraw(threeDraw);
    child->setPickCallback(pickCallback, pickCallbackObject);
    child->imageNode = imageNode;
    // Assigned after setQjcScan, which writes scanObject as well and would leave it null for a
    // scan of another kind.
    child->scanObject = scanObject;
    child->setTitle((std::string(title) + " [child]").c_str());
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    getFrameLocation(&x, &y);
    getFrameDimensions(&w, &h);
    // Placed beside this frame with a gap of 5: a frame at x = 100 and 400 wide puts the child at
    // 505.
    child->moveWrapperTo(x + w + 5, y);
    attachChildFromBox(child);
    child->show();
}

void twoDrawClass_c::createChildForTargetID(int x, int y)
{
    if (isFullScaleWindow() || !valueFunction || !limitFunction)
        return;
    // From a zoom window the new window is hung under the zoom window's parent, so windows do not
    // nest deeper; x and y are still read through this window's own map.
    twoDrawClass_c* source = isChild() && parentTwoD() ? parentTwoD() : this;
    auto* child = new (std::nothrow) twoDrawClass_c(getWorkspaceBackground(), "childTwoDraw", source);
    if (!child) {
        twoDrawMessage("CANT_ALLOCATE_MEMORY\n", MessageError);
        return;
    }
    child->setThreeDraw(source->threeDraw);
    child->setPickCallback(source->pickCallback, source->pickCallbackObject);
    child->imageNode = source->imageNode;
    child->scanObject = source->scanObject;
    child->setQjcScan(qjcScan);
    child->setTitle("[Full Scale]");
    int fx = 0;
    int fy = 0;
    // The new window takes the place of the previous one, which must be asked now because
    // attachChildForTarget deletes it.
    if (auto* previous = dynamic_cast<twoDrawClass_c*>(fullScaleWindow))
        previous->getFrameLocation(&fx, &fy);
    else
        getFrameLocation(&fx, &fy);
    child->moveWrapperTo(fx, fy);
    attachChildForTarget(child, x, y);
    child->show();
}

int twoDrawClass_c::getTargetType()
{
    // Parent and zoom windows share one setting, kept in the topmost window; cycling runs 0, 1, 2,
    // 3 and back to 0.
    if (twoDrawClass_c* parent = parentTwoD())
        return parent->getTargetType();
    return targetType;
}

void twoDrawClass_c::cycleTargetType()
{
    if (twoDrawClass_c* parent = parentTwoD()) {
        parent->cycleTargetType();
        return;
    }
    targetType = (targetType + 1) % 4;
}

void twoDrawClass_c::setTargetType(int t)
{
    if (twoDrawClass_c* parent = parentTwoD()) {
        parent->setTargetType(t);
        return;
    }
    targetType = t;
}

// ---- options ----

void twoDrawClass_c::f1()
{
    if (twoDrawClass_c* parent = parentTwoD()) {
        parent->f1();
        return;
    }
    // A second call closes the open pop-up, so the same command works as a toggle.
    if (!popUp.isNull()) {
        closePopUp();
        return;
    }
    if (!scanObject)
        return;
    SceneViewHooks* viewHooks = sceneViewHooks(threeDraw);
    const int colour = threeDraw && viewHooks ? viewHooks->getBorderColour() : 0;
    TwoDWindowHooks* hooks = twoDWindowHooks();
    if (!hooks || !hooks->openOptions2D(*this, scanObject->getFileName(), colour))
        return;
    setPopUpText(informationText());
}

std::string twoDrawClass_c::informationText()
{
    if (!scanObject)
        return "Sorry No Info Available";
    std::string text = scanObject->getHeaderText(false);
    if (qjcScan)
        text += qjcScan->cumulativeDistanceText(false);
    return text;
}

void twoDrawClass_c::optionsChanged(int what)
{
    if (what == 0) {
        applyClipping(false);
        return;
    }
    // The masks on view changed: the scan shows them as the record says.
    if (scanObject) {
        // Entries whose mask the scan does not have are skipped; the image is refreshed once,
        // after all masks are set.
        for (const MaskOnViewEntry& entry : masksOnView)
            if (ImageMask* mask = scanObject->findImageMask(entry.maskType))
                mask->setShown(entry.shown);
    }
    masksChanged = 0;
    refreshImage();
}
