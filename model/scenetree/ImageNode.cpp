/*
 * Runs a scan node: the scan it owns or has on loan, the windows that show it, its cursor stack
 * and the unread parts kept for its targets. The windows depend on the scan, so each way of
 * letting a scan go closes them first. Scan windows, the scene view and the browser are reached
 * through hooks that may not be installed, and are tested before use. Copying builds a new node
 * under a viewpoint and fills it from the source, scan first and target map last.
 */
#include "model/scenetree/ImageNode.h"

#include "scanimage/CartImage.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/CursorStack.h"
#include "services/FileLocator.h"
#include "services/MessageKind.h"
#include "targets/BrowserEntryHooks.h"

#include <algorithm>
#include <cmath>

bool loadScanReady = true;
bool imageTypeShownInBubble = true;

namespace {
ScanWindowHooks* installedScanWindowHooks = nullptr;

// What the targets of the registration core need of the scan nodes that hold
// them; installed by the first scan node.
class ImageNodeTargetHooks : public ScanNodeHooks {
public:
    bool hasLoadedScan(ImageNode* node) override { return nodeHasScan(node); }
    void renameScanTarget(ImageNode* node, const std::string& oldName, const std::string& newName) override
    {
        renameScanNodeTarget(node, oldName, newName);
    }
    void setTargetUse(ImageNode* node, const std::string& name, bool use) override
    {
        setScanNodeTargetUse(node, name, use);
    }
};
ImageNodeTargetHooks imageNodeTargetHooks;

void traceNode(const char* where, const ImageNode* node)
{
    if (rotVkNodeDebug)
        logStream() << where << static_cast<const void*>(node) << std::endl;
}
} // namespace

void setScanWindowHooks(ScanWindowHooks* hooks) { installedScanWindowHooks = hooks; }
ScanWindowHooks* scanWindowHooks() { return installedScanWindowHooks; }

// ---- construction and destruction ----

ImageNode::ImageNode(threeDrawClass_c* view_, RotVkNode* parent, const char* kindName)
    : RotVkNode(view_, parent, kindName)
{
    traceNode("ImageNode::ImageNode ", this);
    initialiseScanNode();
}

ImageNode::ImageNode(threeDrawClass_c* view_, RotVkNode* parent, const std::string& fileName)
    : RotVkNode(view_, parent, fileName.c_str())
{
    traceNode("ImageNode::ImageNode ", this);
    initialiseScanNode();
    // A scene read back names many scans at once: nobody is asked about the
    // missing ones here, the browser marks them instead.
    const bool ignoreAll = isIgnoreAllMissingFiles();
    // Must be set before the search for the file. The earlier setting is put back right after it,
    // so a caller that had already switched the questions off keeps them off.
    setIgnoreAllMissingFiles(true);
    scanFileFound = fileExistsInPath(fileName);
    setIgnoreAllMissingFiles(ignoreAll);
    setName(fileName.c_str());
}

ScanNodeHooks& scanNodeTargetHooks() { return imageNodeTargetHooks; }

void ImageNode::initialiseScanNode()
{
    createCustomCursors();
    // The active stack is the node's own until shareCursorStack points it at another node's. Only
    // ownCursorStack is owned; activeCursorStack is a plain pointer and must not be deleted.
    ownCursorStack = std::make_unique<CursorStack>();
    activeCursorStack = ownCursorStack.get();
}

ImageNode::~ImageNode()
{
    if (rotVkNodeDebug)
        logStream() << "ImageNode::~ImageNode " << static_cast<const void*>(this) << "; imageInterface ==> "
                    << static_cast<const void*>(imageInterface) << "; twoDImage = "
                    << static_cast<const void*>(twoDImage) << std::endl;
    targets.clear();
    if (theTreeObject) {
        if (BrowserEntryHooks* browser = browserEntryHooks())
            browser->destroyRow(theTreeObject);
        // Cleared even without a browser installed, so nothing later in the destruction takes the
        // row for a living one.
        theTreeObject = nullptr;
    }
    if (targetsChanged && imageInterface)
        offerToSaveTargets("Targets in this scan have changed. Do you want to save the changes before closing?");
    targetsChanged = false;
    // Closes the windows as well. The call after it then finds null pointers and does nothing.
    deleteScan();
    deleteWindows();
    // Another node's stack may still pass its cursors on to this one.
    if (activeCursorStack && activeCursorStack != ownCursorStack.get())
        activeCursorStack->unlinkStack(ownCursorStack.get());
    // Cleared before the node's own stack is destroyed, as it may point at that very stack.
    activeCursorStack = nullptr;
    ownCursorStack.reset();
}

void ImageNode::offerToSaveTargets(const char* question)
{
    // Only the answer 1 writes. The prompts are off during the write, so it asks nothing more, and
    // get their earlier value back afterwards.
    if (rotVkMsg && rotVkMsg(question, MessageQuestion) == 1) {
        const bool prompts = scanFilePromptsEnabled;
        scanFilePromptsEnabled = false;
        writeScanRegistration(false);
        scanFilePromptsEnabled = prompts;
    }
    // Cleared whatever the answer, so the same changes are not asked about twice.
    targetsChanged = false;
}

// Ends with no scan attached, whether it was owned, lent or never there, so it can be called again
// at no cost. An owned scan is deleted, a lent one only let go. The parent's count of loaded scans
// is not touched here; leaveLoadedCount does that.
void ImageNode::deleteScan()
{
    // Windows exist only while their scan does.
    deleteWindows();
    // Dropped along with the scan, and before the early return, so that no points outlive the scan
    // they belong to.
    wholeScanPoints.reset();
    if (!imageInterface)
        return;
    if (scanLent) {
        // Not ours to delete: its owner keeps it, and keeps it listed.
        imageInterface = nullptr;
        scanLent = false;
        return;
    }
    // The view's loaded-scan list must not keep a scan that is gone.
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->forgetLoadedScan(imageInterface);
    // The view has to drop the scan from its list before this, while the pointer is still valid.
    delete imageInterface;
    imageInterface = nullptr;
}

// The node uses the scan but does not own it: deleteScan will let go of it without deleting it. A
// null scan changes nothing, and the present one stays.
void ImageNode::lendScan(ScanObject* scan)
{
    if (!scan)
        return;
    // Lending the scan the node already holds must not go through deleteScan, which would delete
    // an owned one and leave the pointer below dangling.
    if (imageInterface != scan)
        deleteScan();
    imageInterface = scan;
    scanLent = true;
}

// Gives the lent scan back to the caller and leaves the node empty. A scan the node owns stays
// where it is and the answer is null, but wholeScanPoints is dropped in both cases.
ScanObject* ImageNode::takeBackLentScan()
{
    wholeScanPoints.reset();
    if (!scanLent)
        return nullptr;
    ScanObject* scan = imageInterface;
    // The windows are closed while the scan is still attached, as they show it.
    deleteWindows();
    imageInterface = nullptr;
    scanLent = false;
    return scan;
}

namespace {
// The pointer is cleared before the window goes, so that a window that tells
// its node on the way out finds nothing left to release.
void closeWindow(ScanNodeWindow*& window)
{
    ScanNodeWindow* closing = window;
    window = nullptr;
    delete closing;
}
} // namespace

// Deleting a null pointer does nothing, so windows that are not open need no test and repeated
// calls do no harm.
void ImageNode::deleteWindows()
{
    closeWindow(twoDImage);
    closeWindow(bubbleViewer);
    closeWindow(imageBubbleViewer);
}

// ---- small operations ----

bool ImageNode::isXyzScan() const
{
    // Takes what follows the last dot, and case counts: "a.xyz" passes, while "a.XYZ", "a.xyz.gz"
    // and a name without a dot do not.
    const std::string n = getNameString();
    const size_t dot = n.rfind('.');
    return dot != std::string::npos && n.compare(dot + 1, std::string::npos, "xyz") == 0;
}

void ImageNode::setBitMap()
{
    if (rotVkNodeDebug)
        logStream() << "ImageNode::setBitMap: " << getName() << " ; theTreeObject = "
                    << static_cast<const void*>(theTreeObject) << std::endl;
    if (theTreeObject)
        setVisibility(isVisible);
}

void ImageNode::releaseTwoDImage() { closeWindow(twoDImage); }

// Closes and deletes whichever bubble window is passed in, so the caller's pointer is dead
// afterwards. A window that is neither of the two is left alone.
void ImageNode::releaseBubbleViewer(ScanNodeWindow* window)
{
    if (!window)
        return;
    if (window == imageBubbleViewer)
        closeWindow(imageBubbleViewer);
    else if (window == bubbleViewer)
        closeWindow(bubbleViewer);
}

// Also null when the window given is one of the pair but the other is not open.
ScanNodeWindow* ImageNode::otherBubbleViewer(const ScanNodeWindow* window) const
{
    if (!window)
        return nullptr;
    if (window == bubbleViewer)
        return imageBubbleViewer;
    if (window == imageBubbleViewer)
        return bubbleViewer;
    return nullptr;
}

void ImageNode::repaintBubbleViewers() const
{
    for (ScanNodeWindow* window : { bubbleViewer, imageBubbleViewer })
        if (window)
            window->repaintViews();
}

void ImageNode::refreshTwoDImage()
{
    if (twoDImage)
        twoDImage->refreshImage();
}

// Null when no scan is attached or it is of another kind, so the result doubles as a test of the
// kind; copyNode uses xyzimScan that way.
ScannerScan* ImageNode::scannerScan() const { return dynamic_cast<ScannerScan*>(imageInterface); }

XYZimScan* ImageNode::xyzimScan() const { return dynamic_cast<XYZimScan*>(imageInterface); }

void ImageNode::addReportTarget(const Target& target) { reportTargets.push_back(std::make_unique<Target>(target)); }

// Gives targets back the unread parts kept for them, in two passes: by anchor to learn the present
// names, then by name for targets without an anchor. Say anchor 7 is held under "A" and its target
// is now "B": the held name becomes "B". In a later map without anchors, "B" takes anchor 7 again
// and a new "A" does not.
void ImageNode::attachUnreadTargets(TargetMap& map)
{
    if (targetsUnread.empty())
        return;
    // What is held follows its target's name first, so that a target of a
    // renamed target's old name does not take it.
    for (auto& entry : map)
        if (entry.second.anchor)
            for (TargetUnread& kept : targetsUnread)
                if (kept.anchor == entry.second.anchor)
                    kept.name = entry.second.name;
    for (auto& entry : map) {
        Target& target = entry.second;
        if (target.anchor)
            continue;
        for (const TargetUnread& kept : targetsUnread) {
            if (kept.name != target.name)
                continue;
            // An anchor must belong to one target only. The whole map is searched, including
            // targets given their anchor earlier in this loop, so a second target of the same name
            // gets nothing.
            const bool held = std::any_of(map.begin(), map.end(),
                [&kept](const auto& other) { return other.second.anchor == kept.anchor; });
            if (!held) {
                target.anchor = kept.anchor;
                target.kept = kept.kept;
            }
            // Only the first entry held under the name is considered, even when its anchor is
            // already in use.
            break;
        }
    }
}

// False for a null node and for a node that is not a scan node, since the cast gives null for
// both.
bool nodeHasScan(const RotVkNode* node)
{
    const auto* scanNode = dynamic_cast<const ImageNode*>(node);
    return scanNode && scanNode->hasScan();
}

void collectLoadedScanNodes(RotVkNode* world, std::vector<ImageNode*>& nodes)
{
    if (!world)
        return;
    // Looks at the direct children of each viewpoint and goes no deeper. The nodes found are added
    // to whatever the vector already holds.
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)); node && node->hasScan())
                nodes.push_back(node);
}

threeDrawClass_c* getCurrentThreeDraw() { return currentSceneView(); }

void reportToFittingTab(threeDrawClass_c* view, const std::string& text)
{
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->reportFitResult(text);
}

// ---- bubble windows ----

void ImageNode::bringIntoView(ScanNodeWindow* window)
{
    if (!window)
        return;
    WorkspaceGeometry space;
    ScanWindowHooks* hooks = scanWindowHooks();
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // Restored first, so that the geometry read next is that of the restored frame.
    window->showRestored();
    window->getFrameGeometry(x, y, w, h);
    // The sizes are divisors below, so a frame without width or height is not measured. It is then
    // only raised, as it is when there are no hooks.
    if (hooks && hooks->getWorkspaceGeometry(space) && w > 0 && h > 0) {
        // The cells of [0, contents size) inside both the window and the
        // visible part of the workspace, per axis.
        auto visibleCells = [](int position, int size, int contentsPosition, int visibleSize, int contentsSize) {
            // A frame at 900 that is 200 wide, in a workspace of 1000 that is wholly visible,
            // gives low 900 and high 1000, so 100 columns. When the two do not overlap, high falls
            // below low and the result is 0.
            const int low = std::max({0, position, contentsPosition});
            const int high = std::min({contentsSize, position + size, contentsPosition + visibleSize});
            return std::max(0, high - low);
        };
        const int columns = visibleCells(x, w, space.contentsX, space.visibleWidth, space.contentsWidth);
        const int rows = visibleCells(y, h, space.contentsY, space.visibleHeight, space.contentsHeight);
        // The two visible shares multiply: half the width at full height is 50 percent and stays
        // put, while half of each is 25 percent and is moved to just inside the visible corner.
        const double percent = (double(columns) / w) * (double(rows) / h) * 100.0;
        if (percent < 30.0)
            window->moveFrame(space.contentsX + 20, space.contentsY + 20);
    }
    window->raiseFrame();
}

void ImageNode::raiseBubbleWindows()
{
    if (!view)
        return;
    traceNode("ImageNode::moveToTarget ==> this = ", this);
    bringIntoView(imageBubbleViewer);
    bringIntoView(bubbleViewer);
}

void ImageNode::moveBubbleToTarget(const Vector3d& position)
{
    // A vector of almost no length gives no direction to turn to.
    if (length(position) < 0.001)
        return;
    if (bubbleViewer) {
        bubbleViewer->centreOn(position, 0, 0);
        bringIntoView(bubbleViewer);
    }
}

void ImageNode::bubbleScanTransform(double* out) const
{
    // Takes the transform to level 0 and swaps its rows and columns; with a translation in it,
    // that is not the inverse. The caller's array must hold 16 doubles.
    double toWorld[16];
    getTransfToLevel(toWorld, 0, false);
    matTranspose(4, 4, toWorld, out);
}

void ImageNode::updateBubbleMatrices()
{
    if (!bubbleViewer && !imageBubbleViewer)
        return;
    double matrix[16];
    bubbleScanTransform(matrix);
    // The lights are brought up to date before the windows get the matrix. With neither bubble
    // window open, the early return skips both.
    updateTrafficLight();
    if (bubbleViewer)
        bubbleViewer->setScanTransform(matrix);
    if (imageBubbleViewer)
        imageBubbleViewer->setScanTransform(matrix);
}

void ImageNode::refreshTargetLights(const TargetMap& first, const TargetMap& second)
{
    if (!bubbleViewer && !imageBubbleViewer)
        return;
    double matrix[16];
    bubbleScanTransform(matrix);
    // Differs from updateBubbleMatrices only in this step: the lights come from the two maps given
    // by the caller.
    computeTargetLights(first, second);
    if (bubbleViewer)
        bubbleViewer->setScanTransform(matrix);
    if (imageBubbleViewer)
        imageBubbleViewer->setScanTransform(matrix);
}

// ---- cursor stacks ----

void ImageNode::shareCursorStack(CursorStack* other)
{
    // A stack must not be linked to itself, so sharing a node's own stack is ignored.
    if (!ownCursorStack || !other || other == ownCursorStack.get())
        return;
    // The link runs one way: the other stack passes its cursors on to this node's, and this node
    // uses the other as its active one. unshareCursorStack and the destructor undo it through
    // activeCursorStack.
    other->linkStack(ownCursorStack.get());
    activeCursorStack = other;
}

void ImageNode::unshareCursorStack()
{
    if ((!bubbleViewer && !imageBubbleViewer) || !ownCursorStack)
        return;
    // The stack this node was linked to stops passing its cursors on, so
    // that it never reaches this node's stack once the node is gone.
    if (activeCursorStack && activeCursorStack != ownCursorStack.get())
        activeCursorStack->unlinkStack(ownCursorStack.get());
    activeCursorStack = ownCursorStack.get();
    // Cuts the links in the other direction, from this node's stack to those that joined it. The
    // top cursor is applied again last, when no link is left.
    ownCursorStack->clearLinkedStacks();
    ownCursorStack->reapplyTop();
}

// ---- copies ----

ImageNode* ImageNode::copyNode(RotVkNode* viewpoint)
{
    if (rotVkNodeDebug)
        logStream() << "ImageNode::copyNode ==> copying ImageNode " << static_cast<const void*>(this)
                    << " and pasting into RotVkNode parent " << static_cast<const void*>(viewpoint) << std::endl;
    // Only a node at level 2 can be copied, and only to a viewpoint, which is at level 1.
    if (niveau != 2 || !viewpoint || viewpoint->getLevel() != 1) {
        writeTrace("ImageNode::copyNode", "invalid copy!");
        return nullptr;
    }
    if (rotVkNodeDebug)
        writeTrace("ImageNode::copyNode", "copying Imagenode to Viewpoint");
    // Tested before the new node is made, so a refused copy leaves nothing behind under the
    // viewpoint.
    if (!xyzimScan())
        return nullptr;
    auto* copy = new ImageNode(viewpoint->getView(), viewpoint, "ImageNode");
    copy->copyFrom(*this);
    // The view can list the scan only after copyFrom has made it. deleteScan takes it off that
    // list again.
    if (SceneViewHooks* hooks = sceneViewHooks(copy->view); hooks && copy->view && copy->imageInterface)
        hooks->addLoadedScan(copy->imageInterface);
    return copy;
}

bool ImageNode::leaveLoadedCount()
{
    // The flag pairs each decrement with one earlier increment, so calling this twice lowers the
    // parent's count once. The scan is not tested, so the call also works once it is gone. True
    // means the node had been counted.
    if (!countedAsLoaded)
        return false;
    countedAsLoaded = false;
    if (RotVkNode* parent = getParentNode())
        parent->decrementLoaded();
    return true;
}

void ImageNode::enterLoadedCount()
{
    // Counts a node once however often it is called, and only while it has a scan.
    if (countedAsLoaded || !imageInterface)
        return;
    countedAsLoaded = true;
    if (RotVkNode* parent = getParentNode())
        parent->incrementLoaded();
}

void ImageNode::copyFrom(ImageNode& source)
{
    // The node's own scan goes before the source is read, so source must be another node.
    deleteScan();
    auto* scan = new XYZimScan();
    if (XYZimScan* from = source.xyzimScan()) {
        // With partials in the source, the scan is built by makeSubImage. Otherwise it is copied
        // whole and its partials are cleared afterwards, as the copy may have brought some along.
        // A source with no XYZimScan leaves the new scan as constructed.
        if (source.partialCount != 0) {
            scan->makeSubImage(*from);
        } else {
            scan->copyFrom(*from);
            scan->clearPartials();
        }
    }
    imageInterface = scan;

    RotVkNode::operator=(source);

    if (source.imageInterface && imageInterface)
        rebuildTargetMap();
}
