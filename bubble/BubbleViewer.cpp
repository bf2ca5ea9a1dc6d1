/*
 * Ties one scan's panorama view to its tool frame, to the window lists and to the scan's own
 * settings. A constructor enters the viewer in its list, builds frame, image and view, and then
 * runs finishSetUp, but only if a view came about; most methods therefore test view and frame
 * before they use them. Option changes enter through optionsChanged and reach either the mask
 * slots that maskCodeAt reads or the clipping limits stored in the scan. The position in the list
 * is the window number under which geometry is saved, so the destructor renumbers the viewers that
 * remain.
 */
#include "bubble/BubbleViewer.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleSphereView.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "options/Options2DPopUp.h"
#include "model/scenetree/SceneViewHooks.h"
#include "platform/Paths.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/Messages.h"
#include "view2d/PickList.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawClass.h"

#include <QMenu>

#include <algorithm>
#include <iostream>

BubbleViewer* activeBubbleViewer = nullptr;
// Both lists hold plain pointers and own nothing: the constructors append, the destructor removes.
std::vector<BubbleViewer*> bubbleWindows;
std::vector<BubbleViewer*> imageWindows;

namespace {

// Null until setBubbleViewerHooks is called, so each use in this code tests it first.
BubbleViewerHooks* installedHooks = nullptr;

// data must be the BubbleViewer pointer that setGeometry registers. The class has several bases,
// so a pointer to one of them passed through void* would be cast back to a wrong address.
void frameGeometryChanged(void* data, int x, int y, int width, int height)
{
    static_cast<BubbleViewer*>(data)->saveWindowGeometry(x, y, width, height);
}

// Mask kinds drawn over the panorama, in the order their slots are filled.
constexpr int shownMaskKinds[] = {CombinedOredMask, DeletionMask, MixedPixelMask, ClipMask,   PartialMask,
                                  TooNearMask,      TooFarMask,   TooLowMask,     TooHighMask};

// The order in which the shown masks are tested, with the code each draws.
struct MaskCode {
    // The kind is also the index into maskSlots, which has 16 entries.
    int kind;
    int code;
};
// The order decides when several masks remove the same pixel: one taken out by both PartialMask
// and DeletionMask gives 252, not 247. Codes are not unique, since TooNearMask and TooLowMask
// share 242 and TooFarMask and TooHighMask share 254, so a code cannot be turned back into a kind.
constexpr MaskCode maskCodes[] = {
    {PartialMask, 252}, {MixedPixelMask, 245}, {TooNearMask, 242}, {TooFarMask, 254},   {TooLowMask, 242},
    {TooHighMask, 254}, {CombinedOredMask, 249}, {DeletionMask, 247}, {ClipMask, 246},
};

// Mask kinds of the scan that the options window lists.
bool listedMaskKind(int kind)
{
    // This set is not the one in shownMaskKinds: it names VolumeClipMask and leaves out
    // CombinedOredMask and ClipMask. A new kind has to be considered for each of the two
    // separately.
    switch (kind) {
    case DeletionMask:
    case MixedPixelMask:
    case VolumeClipMask:
    case PartialMask:
    case TooNearMask:
    case TooFarMask:
    case TooLowMask:
    case TooHighMask:
        return true;
    default:
        return false;
    }
}

// Membership is looked up, as the viewer keeps no flag for it. A viewer found in neither list also
// gets imageWindows, so the caller still has to search the result.
std::vector<BubbleViewer*>& listOf(BubbleViewer* viewer)
{
    if (std::find(bubbleWindows.begin(), bubbleWindows.end(), viewer) != bubbleWindows.end())
        return bubbleWindows;
    return imageWindows;
}

} // namespace

void setBubbleViewerHooks(BubbleViewerHooks* hooks) { installedHooks = hooks; }
BubbleViewerHooks* bubbleViewerHooks() { return installedHooks; }

// ---- construction ----

BubbleViewer::BubbleViewer(QWidget* parent, RotVkNode* node, ScannerScan* scan_, const std::string& scanPath,
                           bool bubbleWindow)
    : QWidget(nullptr), scanNode(node)
{
    auto& list = bubbleWindow ? bubbleWindows : imageWindows;
    list.push_back(this);
    viewerIndex = static_cast<int>(list.size()) - 1;
    setDefaults();
    frame = new BackingFrame(parent, 0, 0, 0);
    initialise(scan_, node, scanPath, frame->centreArea());
    // Has to follow initialise, which sets the scan whose masks are read. The other constructor
    // sets the scan in its initialiser list and can load them earlier.
    loadMasksFromScan();
    setTitle(scanPath);
    if (view)
        finishSetUp(frame->centreArea());
}

BubbleViewer::BubbleViewer(QWidget* parent, RotVkNode* node, ScannerScan* scan_, const std::string& scanPath,
                           BubbleImage* sharedImage, int firstColumn, int lastColumn, int firstRow, int lastRow,
                           BubbleViewer* parent_, bool bubbleWindow)
    : QWidget(nullptr), scan(scan_), bubbleImage(sharedImage), parentViewer(parent_), scanNode(node)
{
    auto& list = bubbleWindow ? bubbleWindows : imageWindows;
    list.push_back(this);
    viewerIndex = static_cast<int>(list.size()) - 1;
    setDefaults();
    loadMasksFromScan();
    frame = new BackingFrame(parent, 0, 0, 0);
    intFileName = changeExtension(scanPath, ".int");
    if (parentViewer)
        parentViewer->childViewers.push_back(this);
    if (bubbleImage) {
        view = new ModellerBubbleView(this, node, scan, bubbleImage, 0, false, firstColumn, lastColumn, firstRow,
                                      lastRow);
        activeView = view;
        view->switchToSphereView(true);
    }
    setTitle(scanPath);
    if (view)
        finishSetUp(frame->centreArea());
}

// On failure the view stays null, which is how the constructor knows to leave out finishSetUp and
// how the creator sees that the viewer is of no use.
void BubbleViewer::initialise(ScannerScan* scan_, RotVkNode* node, const std::string& path, QWidget*)
{
    scan = scan_;
    intFileName = changeExtension(path, ".int");
    if (!openBubbleImage()) {
        showMessage("Operation cancelled: Unable to allocate enough memory", MessageError);
        return;
    }
    view = new ModellerBubbleView(this, node, scan, bubbleImage, 0, false, -1, -1, -1, -1);
    activeView = view;
}

void BubbleViewer::finishSetUp(QWidget* content)
{
    // The slots start empty and applyOptions2D fills them from the masks on view. For a child
    // viewer that call returns at once, so its slots stay empty and maskCodeAt answers 0.
    maskSlots.fill(nullptr);
    applyOptions2D(true);
    view->setParent(content);
    view->move(0, 0);
    // The proxies form a chain from frame to content to view, so keyboard focus given to the frame
    // ends up in the panorama.
    frame->setFocusProxy(content);
    content->setFocusProxy(view);
    frame->setParent(static_cast<ParentFunctions*>(this));
    frame->show();
    becomeActive();
    pickState = BubbleStateRunUnknown;
    movedAfterPress = false;
    lastButton = 0;
}

BubbleViewer::~BubbleViewer()
{
    forgetPickLoopViewer(this);
    // Leave the list; the viewers behind take their new window numbers.
    auto& list = listOf(this);
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        // The viewer is erased before the others are renumbered. With windows 0, 1 and 2, closing
        // 1 turns 2 into 1, and setIndexAndSave records its geometry again under the new number.
        const size_t index = static_cast<size_t>(it - list.begin());
        list.erase(it);
        for (size_t i = index; i < list.size(); ++i)
            list[i]->setIndexAndSave(static_cast<int>(i));
    }
    // Done while the frame still exists, because setActivated also changes the frame's button.
    if (activeBubbleViewer == this) {
        setActivated(false);
        activeBubbleViewer = nullptr;
    }
    if (parentViewer) {
        if (!parentViewer->closingChildren)
            parentViewer->childViewers.remove(this);
    } else {
        // Each child's destructor would take itself out of childViewers and invalidate the
        // iterator of this loop; the flag tells it not to.
        closingChildren = true;
        for (BubbleViewer* child : childViewers)
            delete child;
        childViewers.clear();
        closingChildren = false;
    }
    // finishSetUp made the view a child of the frame's content. Deleting it here takes it out of
    // that widget's children, so the frame's later destruction does not delete it a second time.
    delete view;
    view = nullptr;
    if (frame) {
        // The frame must not call a viewer that is gone; it goes with the
        // next pass of the event loop (this may run inside its own slot).
        frame->nullParent();
        frame->hide();
        frame->deleteLater();
    }
    delete bubbleImage;
    bubbleImage = nullptr;
}

// ---- set-up ----

void BubbleViewer::setScanTransform(const double* scanToWorld)
{
    // Without a view nothing is kept, so the call has to come after the view was made.
    if (!view || !scanToWorld)
        return;
    scanTransform = std::make_unique<std::array<double, 16>>();
    std::copy(scanToWorld, scanToWorld + 16, scanTransform->begin());
    view->setScanTransform(scanToWorld);
}

void BubbleViewer::setScanTransformFromNode(RotVkNode* node)
{
    if (!node)
        return;
    // The node answers for row vectors (translation in the last row); the
    // view maps column vectors.
    double rowForm[16];
    double columnForm[16];
    node->getTransfToLevel(rowForm, 0, false);
    // The translation moves from elements 12, 13 and 14 of the row form to 3, 7 and 11 of the
    // column form.
    matTranspose(4, 4, rowForm, columnForm);
    setScanTransform(columnForm);
}

void BubbleViewer::setViewSettings(BubbleReportFunction report, threeDrawClass_c* reportView)
{
    if (!view)
        return;
    view->reportFunction = report;
    view->reportView = reportView;
}

void BubbleViewer::setZoomMode(int mode)
{
    if (!view)
        return;
    // Progress is shown only while the switch to mode 0 runs; the flag is down again once
    // setViewMode returns.
    if (mode == 0)
        showProgress = true;
    view->setViewMode(mode);
    if (mode == 0)
        showProgress = false;
}

void BubbleViewer::setGeometry(int x, int y, int width, int height, float zoom)
{
    // On the first call the frame is sized and moved before the callback is registered, so these
    // opening values are not reported back as a change by the user.
    resizeFrame(width, height);
    if (frame) {
        frame->move(x, y);
        frame->setGeometryCallback(this, frameGeometryChanged);
    }
    if (view)
        view->setZoom(zoom);
}

void BubbleViewer::setScanNode(RotVkNode* node)
{
    scanNode = node;
    if (view)
        view->setScanNode(node);
}

// ---- other operations ----

void BubbleViewer::repaintViews()
{
    if (view)
        view->renderAndRepaint();
    for (BubbleViewer* child : childViewers)
        if (child->view)
            child->view->renderAndRepaint();
}

void BubbleViewer::resizeFrame(int width, int height)
{
    // setBorder below can lead the frame to call this method again. The flag sends that inner call
    // to the view, where it would otherwise size the frame again without end.
    if (!frame || sizingFrame) {
        // The frame reports the content size it settled on.
        if (view)
            view->resize(width, height);
        return;
    }
    sizingFrame = true;
    // The added 8 and 28 pixels are the frame's borders: a content of 640 x 480 asks for a frame
    // of 648 x 508.
    frame->setBorder(width + 8, height + 28, false, -1, -1);
    sizingFrame = false;
}

void BubbleViewer::setMaximumSize(int width, int height, bool use)
{
    if (frame)
        frame->setMaximumSize(use ? width : 1024, use ? height : 768);
}

void BubbleViewer::setTitle(const std::string& path)
{
    std::string name = orv::platform::lastComponent(path);
    // Names of up to 50 characters stay whole. A longer one keeps its last 47 behind three dots,
    // so a name of 60 loses its first 13 and the title again has 50.
    if (name.size() >= 51)
        name = "..." + name.substr(name.size() - 47);
    if (frame)
        frame->setTitle(name.c_str());
}

threeDrawClass_c* BubbleViewer::getThreeDraw() const
{
    // A scan node settles the answer even when its view is null; the document is asked only for a
    // viewer without a node.
    if (scanNode)
        return scanNode->getView();
    if (document && installedHooks)
        return installedHooks->documentView(document);
    return nullptr;
}

Vector3i BubbleViewer::viewToImagePixel(int x, int y)
{
    return activeView ? activeView->viewToImagePixel(Vector3i(x, y, 0)) : Vector3i(0, 0, -1);
}

Vector3f BubbleViewer::viewPixelToWorldPoint(int x, int y)
{
    return activeView ? activeView->viewPixelToWorldPoint(x, y) : Vector3f(0, 0, 0);
}

int BubbleViewer::maskCodeAt(int column, int row) const
{
    if (shownMaskCount == 0)
        return 0;
    for (const MaskCode& entry : maskCodes) {
        const ImageMask* mask = maskSlots[static_cast<size_t>(entry.kind)];
        // A set bit keeps the pixel and a clear one removes it. Pixels outside a mask's size are
        // not removed by it, and testBit takes the row first.
        if (mask && column >= 0 && row >= 0 && column < mask->getWidth() && row < mask->getHeight()
            && !mask->testBit(row, column))
            return entry.code;
    }
    return 0;
}

std::string BubbleViewer::getInfoText() const
{
    if (!scanNode || !scan)
        return "Sorry No Info Available";
    return scan->getHeaderText(false) + scan->cumulativeDistanceText(false);
}

// ---- activation ----

void BubbleViewer::setActivated(bool on)
{
    // Changes only the button and the menu actions. Which viewer counts as active is up to the
    // callers, who set activeBubbleViewer themselves.
    if (frame) {
        if (on)
            frame->activateButton();
        else
            frame->deActivateButton();
    }
    threeDrawClass_c* threeDraw = getThreeDraw();
    // Only a multi-model view keeps annotations; a single-scan view has no
    // store.
    if (threeDraw && installedHooks)
        installedHooks->enableScanImageActions(on, threeDraw->isMultiModelView());
}

void BubbleViewer::becomeActive()
{
    deactivateActiveTwoD();
    // The former viewer is switched off before this one is switched on. Both calls set the scan
    // image actions, and in the reverse order the last word would be off.
    if (activeBubbleViewer && activeBubbleViewer != this)
        activeBubbleViewer->setActivated(false);
    activeBubbleViewer = this;
    setActivated(true);
}

void BubbleViewer::activate()
{
    becomeActive();
}

void BubbleViewer::activateViewer()
{
    // Clearing the pointer here keeps becomeActive from switching the same viewer off a second
    // time. The 3D view is activated first, so that the bubble window is the last to become
    // active.
    if (activeBubbleViewer) {
        activeBubbleViewer->setActivated(false);
        activeBubbleViewer = nullptr;
    }
    if (threeDrawClass_c* view3d = scanNode ? scanNode->getView() : nullptr)
        view3d->activateThreeDrawClass();
    becomeActive();
}

void BubbleViewer::deactivateActive()
{
    // The pointer is kept, so the viewer still counts as activeBubbleViewer although its button is
    // off.
    if (activeBubbleViewer)
        activeBubbleViewer->setActivated(false);
}

// ---- Options2D ----

void BubbleViewer::optionsChanged(int what)
{
    // The value 1 stands for a change of masks; other values lead to the clipping.
    applyOptions2D(what == 1);
}

void BubbleViewer::getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar)
{
    // Without a scan the four arguments keep the values the caller gave them.
    if (!scan)
        return;
    intensityLow = scan->getParamInt(15053, 0);
    intensityHigh = scan->getParamInt(15052, 0);
    rangeNear = scan->getParamInt(15050, 0);
    rangeFar = scan->getParamInt(15051, 0);
}

void BubbleViewer::applyOptions2D(bool masksChangedNow)
{
    // Options belong to the top viewer of a family; repaintViews carries the result to the
    // children.
    if (parentViewer)
        return;
    if (masksChangedNow) {
        if (masksChanged) {
            masksChanged = 0;
            shownMaskCount = 0;
            for (int kind : shownMaskKinds) {
                const bool onView = std::any_of(masksOnView.begin(), masksOnView.end(), [kind](const MaskOnViewEntry& e) {
                    return e.maskType == kind && e.shown;
                });
                maskSlots[static_cast<size_t>(kind)] = onView && scan ? scan->findImageMask(kind) : nullptr;
                // Counts the kinds switched on, even one for which the scan has no mask and whose
                // slot is therefore null.
                if (onView)
                    ++shownMaskCount;
            }
            repaintViews();
        }
    } else if (!applyClipping()) {
        // Unchanged limits end here, which spares the redraw of the 3D view.
        return;
    }
    if (scanNode && scanNode->getView())
        if (SceneViewHooks* hooks = sceneViewHooks(scanNode->getView()))
            hooks->redraw();
}

bool BubbleViewer::applyClipping()
{
    if (!scan)
        return false;
    const LimitSetting intensityWanted {intClipOn, intClipLow, intClipHigh};
    const LimitSetting rangeWanted {rangeClipOn, rangeClipNear, rangeClipFar};
    auto differs = [](const LimitSetting& a, const LimitSetting& b) {
        return a.enabled != b.enabled || a.low != b.low || a.high != b.high;
    };
    // Both comparisons have to be made before the scan's limits are overwritten below. Raising
    // only the low intensity from 100 to 120 sets intensityChanged, writes parameter 15053 alone
    // and leaves rangeChanged false. Switching a limit on or off counts as a change too, but
    // writes no parameter here.
    const bool intensityChanged = differs(intensityWanted, scan->intensityLimit);
    const bool rangeChanged = differs(rangeWanted, scan->rangeLimit);
    // The scan keeps its limits with its header: intensity low and high in
    // 15053 and 15052, range near and far in 15050 and 15051.
    if (intensityWanted.low != scan->intensityLimit.low)
        scan->setParamInt(15053, intensityWanted.low);
    if (intensityWanted.high != scan->intensityLimit.high)
        scan->setParamInt(15052, intensityWanted.high);
    if (rangeWanted.low != scan->rangeLimit.low)
        scan->setParamInt(15050, rangeWanted.low);
    if (rangeWanted.high != scan->rangeLimit.high)
        scan->setParamInt(15051, rangeWanted.high);
    scan->intensityLimit = intensityWanted;
    scan->rangeLimit = rangeWanted;
    scan->applyRangeIntensityLimits(rangeChanged, intensityChanged, true);
    if (intensityChanged || rangeChanged)
        scan->syncMasks();
    return intensityChanged || rangeChanged;
}

void BubbleViewer::loadMasksFromScan()
{
    // Starts from an empty list, so that a repeated call does not enter a mask twice.
    clearMasksOnView();
    if (!scan)
        return;
    for (ListNode<ImageMask>* node = scan->masks.head; node; node = node->next)
        if (node->item && listedMaskKind(node->item->getType()))
            addMaskOnView(node->item->getType(), node->item->isShown());
}

// ---- ParentFunctions ----

void BubbleViewer::dismiss()
{
    // The owners are asked in turn: the document, then the scan node, and only when neither takes
    // the viewer over does it delete itself. The viewer may be gone after any of the three, so
    // nothing may use a member afterwards.
    if (document && installedHooks && installedHooks->deleteDocument(document))
        return;
    if (!parentViewer && scanNode && releaseScanNodeBubbleViewer(scanNode, this))
        return;
    delete this;
}

void BubbleViewer::hideFrame()
{
    if (view)
        view->hide();
}

void BubbleViewer::showFrame()
{
    if (view)
        view->show();
}

void BubbleViewer::setUpMenus()
{
    if (!frame || !frame->getMenu())
        return;
    // The frame is the receiver, so Qt drops the connection when the frame is destroyed.
    frame->getMenu()->addAction(QStringLiteral("&Options"), frame.data(), &BackingFrame::f1);
}

void BubbleViewer::f1()
{
    // A child has no options of its own to show, as applyOptions2D ignores child viewers.
    if (parentViewer) {
        parentViewer->f1();
        return;
    }
    if (!popUp && installedHooks && scan) {
        threeDrawClass_c* threeDraw = getThreeDraw();
        installedHooks->showOptions2D(this, scan->getFileName(), threeDraw ? getViewBorderColour(threeDraw) : 0);
        setPopUpText(getInfoText());
    }
    closePopUp();
}

void BubbleViewer::setVisible(bool visible)
{
    // The viewer itself is never a window on the screen: showing it shows
    // its view inside the frame.
    if (view)
        view->setVisible(visible);
}

// ---- workspace layout ----

void BubbleViewer::saveWindowGeometry(int x, int y, int width, int height)
{
    // Child windows are not part of the workspace layout, and neither is a viewer without a scan
    // node.
    if (parentViewer || !scanNode || !installedHooks)
        return;
    // A viewer without a view is recorded as not being a bubble, with a zoom of 1.
    const bool asBubble = view && view->getViewMode() == 0;
    const float zoom = view ? static_cast<float>(view->getZoom()) : 1.0f;
    if (!installedHooks->recordFrameGeometry(getThreeDraw(), asBubble, viewerIndex, x, y, width, height, zoom))
        std::cout << "Failed to save new size" << std::endl;
}

void BubbleViewer::setIndexAndSave(int index)
{
    // The number changes even without a frame; only the saving needs one.
    viewerIndex = index;
    if (!frame)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    frame->getPosition(&x, &y);
    frame->getSize(&width, &height);
    saveWindowGeometry(x, y, width, height);
}

void BubbleViewer::markVisibleInSphereViews(ThreeDEntity* object)
{
    if (!object)
        return;
    // Viewers in imageWindows are left out, as are bubble windows whose sphere view has not been
    // made.
    for (BubbleViewer* viewer : bubbleWindows)
        if (ModellerBubbleView* own = viewer ? viewer->view : nullptr)
            if (own->sphereView)
                object->setStateFlags(own->sphereView->getVisibilityMask());
}
