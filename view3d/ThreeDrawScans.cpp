// The 3D view's services on the scans of its model: finding a scan by name
// and acting on it, the mask commands over every visible scan, the points of
// the active clouds, the tie-in objects, the modelling control, undo, and the
// question asked before a modified model's view goes.
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawSceneHooks.h"

#include "view3d/ScanNodeWalk.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/report/ReportFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ImageMask.h"
#include "scanimage/XYZim.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "targets/Target.h"

#include <QFileInfo>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace {

// The visitor returns true at the first exact match to end the walk, so with duplicate names the
// first node visited wins; null when there is none.
ImageNode* firstScanNodeNamed(RotVkNode* root, const std::string& name)
{
    ImageNode* found = nullptr;
    visitScanNodes(root, [&](RotVkNode*, ImageNode* node) {
        if (node->getNameString() != name)
            return false;
        found = node;
        return true;
    });
    return found;
}

// Every scan node under every child of the root whose name contains text.
template <class F> void forScanNodesContaining(RotVkNode* root, const std::string& text, F f)
{
    if (!root)
        return;
    // Looks exactly two levels down, at the children of the root's children. The match is a
    // case-sensitive substring test, so "scan1" also takes "scan10", and an empty text takes every
    // scan node found there.
    for (int c = 0; c < root->getNumChildren(); ++c) {
        RotVkNode* child = root->getChildNode(c);
        for (int i = 0; i < child->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(child->getChildNode(i)))
                if (node->getNameString().find(text) != std::string::npos)
                    f(node);
    }
}

const char* const tieInObjectPrefix = "Tie-In_";

// Both the type and the name prefix must fit, so a cone with another name, or another kind of
// object named like a tie-in, is left alone by the functions that delete tie-ins.
bool isTieInObject(const ThreeDEntity* object)
{
    const char* name = object->getName();
    return name && dynamic_cast<const ConeObject*>(object)
        && std::strncmp(name, tieInObjectPrefix, std::strlen(tieInObjectPrefix)) == 0;
}

} // namespace

// ---- scans by name ----

ScanNodeWindow* threeDrawClass_c::findScanWindow(const std::string& name)
{
    ImageNode* node = firstScanNodeNamed(baseNode, name);
    return node ? node->getTwoDImage() : nullptr;
}

// Null stands for two cases: no node has the name, or the node's image is absent or not a scanner
// scan.
ScannerScan* threeDrawClass_c::findScannerScanByName(const std::string& name)
{
    ImageNode* node = firstScanNodeNamed(baseNode, name);
    return node ? dynamic_cast<ScannerScan*>(node->getImageInterface()) : nullptr;
}

bool threeDrawClass_c::getScanPosition(const std::string& name, Vector3d& out)
{
    ImageNode* node = firstScanNodeNamed(baseNode, name);
    if (!node)
        return false;
    // The scan's position is its local origin carried out of the node's own coordinates. When no
    // node matches, out keeps the caller's value.
    baseNode->transformPointToNode(out, node, Vector3d(0, 0, 0), -2);
    return true;
}

bool threeDrawClass_c::projectPointIntoScan(
    const std::string& name, const Vector3d& world, int& column, int& row, double& difference)
{
    ImageNode* found = nullptr;
    // Walks by itself instead of using firstScanNodeNamed, because a node of that name without an
    // image must be passed over for a later one that has it.
    visitScanNodes(baseNode, [&](RotVkNode*, ImageNode* node) {
        if (node->getNameString() != name || !node->getImageInterface())
            return false;
        found = node;
        return true;
    });
    auto* scan = found ? dynamic_cast<ScannerScan*>(found->getImageInterface()) : nullptr;
    if (!scan)
        return false;
    // Row vectors: (p, 1) x M is the world point of p.
    double toWorld[16];
    double fromWorld[16];
    found->getTransfToLevel(toWorld, 0, false);
    // A transform that cannot be inverted ends the call before column, row or difference is
    // written.
    if (!minv(4, toWorld, fromWorld))
        return false;
    const double w[4] = { world.x, world.y, world.z, 1.0 };
    double p[4];
    matMul(1, 4, 4, w, fromWorld, p);
    // The world point, now in the scan's own coordinates, is divided by its fourth component and
    // wrapped in a temporary target, so that locateTarget can work out the pixel.
    Target target("projection", Vector3d(p[0] / p[3], p[1] / p[3], p[2] / p[3]), Vector3d(0, 0, 0), false);
    scan->locateTarget(target);
    // The conversion cuts the fraction off and does not round: 10.9 becomes column 10.
    column = int(target.pixelX);
    row = int(target.pixelY);
    const double o[4] = { 0, 0, 0, 1 };
    double origin[4];
    // Multiplying (0, 0, 0, 1) by the matrix picks out its last row, which is the scan's origin in
    // world coordinates.
    matMul(1, 4, 4, o, toWorld, origin);
    const double d = length(world - Vector3d(origin[0], origin[1], origin[2]));
    // Compares the range measured at that pixel with the distance from the origin to the point. A
    // measured 10.2 against a distance of 10.0 gives 0.2; a small value means that the point lies
    // near the scanned surface.
    difference = std::fabs(scan->getRange(column, row) - d);
    return true;
}

std::pair<ScanNodeWindow*, ScanNodeWindow*> threeDrawClass_c::findScanBubbleWindows(const std::string& name)
{
    std::pair<ScanNodeWindow*, ScanNodeWindow*> windows(nullptr, nullptr);
    visitScanNodes(baseNode, [&](RotVkNode*, ImageNode* node) {
        if (node->getNameString() == name)
            windows = { node->getImageBubbleViewer(), node->getBubbleViewer() };
        // Returning false keeps the walk going, so among several nodes of the same name the last
        // one visited supplies both windows, unlike in the searches that stop at the first.
        return false;
    });
    return windows;
}

void threeDrawClass_c::unloadScan(const std::string& name)
{
    std::printf("Unloading %s\n", name.c_str());
    forScanNodesContaining(baseNode, name, [](ImageNode* node) { node->unloadImage(); });
}

void threeDrawClass_c::showScan(const std::string& name, bool bubble)
{
    std::printf("Showing %s\n", name.c_str());
    forScanNodesContaining(baseNode, name, [bubble](ImageNode* node) {
        if (bubble)
            node->displayBubble(false);
        else
            node->displayImage();
    });
}

void threeDrawClass_c::loadScan(const std::string& name)
{
    std::printf("Loading %s\n", name.c_str());
    forScanNodesContaining(baseNode, name, [](ImageNode* node) { node->loadImage(false, {}); });
}

void threeDrawClass_c::nameEntityInNode(ThreeDEntity* entity, RotVkNode* node, const std::string& name)
{
    if (!node || !entity)
        return;
    // An empty name leaves the entity the name it already has. The name is set before the entity
    // is added, so the node receives it under its final name.
    if (!name.empty())
        entity->setName(name.c_str());
    node->addObject(entity);
    node->getObjectList().addTail(entity);
}

// ---- modelling control, undo ----

// What the Modelling Control's panel commands do to the view
// (ModellingControlViewHooks).
void threeDrawClass_c::undo() { undoLastOperation(); }

void threeDrawClass_c::moveCloudsToCloudBasket(bool unusedOnly)
{
    RotVkNode* base = getBaseNode();
    if (!base)
        return;
    // The flag picks which member function is applied over the tree; the result of the traversal
    // is the number of clouds told to the user.
    const int moved = unusedOnly ? base->traverseTreeWithArg(&ThreeDEntity::moveUnusedToCloudBasket, 0, 1)
                                 : base->traverseTreeWithArg(&ThreeDEntity::moveToCloudBasket, 0, 1);
    refreshAfterOperation();
    if (moved == 0)
        showStatus("No clouds to move to the Cloud Basket.");
    else
        showStatus(std::to_string(moved) + " clouds moved to the Cloud Basket.");
}

void threeDrawClass_c::deactivateAllClouds()
{
    // The selected clouds are copied out first, because switching a cloud off may change the list
    // that is being walked.
    std::vector<CloudObject*> active;
    for (ListNode<CloudObject>* n = getSelectedClouds().head; n; n = n->next)
        active.push_back(n->item);
    for (CloudObject* cloud : active)
        setCloudActive(cloud, false);
    refreshAfterOperation();
}

void threeDrawClass_c::upgradeObjects() { refreshAfterOperation(); }

void threeDrawClass_c::showStatus(const std::string& text) { showStatusMessageColour(text.c_str(), "black"); }

// Replaces a control the view already has. No panel is made here; that waits for
// showModellingControl.
void threeDrawClass_c::createModellingControl(int multi)
{
    modellingControl = std::make_unique<ModellingControl>(multi, this);
}

void threeDrawClass_c::deleteModellingControl()
{
    // Reset first: the control's teardown must find the view without one.
    std::unique_ptr<ModellingControl> going = std::move(modellingControl);
    going.reset();
}

// A panel that exists is only shown again, and moveIntoView matters just for that case. Otherwise
// the panel is created and filled from the scene tree; a nonzero result of the creation ends the
// call.
void threeDrawClass_c::showModellingControl(int moveIntoView)
{
    if (!modellingControl) {
        if (threeDrawDebug)
            writeTrace("threeDrawClass_c::showModellingControl", "no modelling control");
        return;
    }
    if (modellingControl->getPanel()) {
        modellingControl->showPanel(moveIntoView);
        return;
    }
    if (createModellingControlPanel(modellingControl.get(), shownModelName(), getBorderColour()) != 0)
        return;
    if (baseNode) {
        baseNode->rebuildModCntrl();
        // Objects made while the panel was closed get their items now.
        baseNode->reparentAllObjects();
    }
}

// Only a panel created by this call is placed beside the view. One already in sight is left where
// the user put it, and a hidden or minimised one is shown again without being placed here.
void threeDrawClass_c::showModellingControlBesideView()
{
    if (!modellingControl)
        return;
    if (ModellingControlPopUp* panel = modellingControl->getPanel()) {
        BackingFrame* panelFrame = panel->getFrame();
        if (panelFrame && panelFrame->isVisible() && !panelFrame->isMinimised())
            return;
        modellingControl->showPanel(0);
        return;
    }
    showModellingControl(0);
    // Asked for again, since creating the panel may have failed.
    ModellingControlPopUp* panel = modellingControl->getPanel();
    BackingFrame* panelFrame = panel ? panel->getFrame() : nullptr;
    BackingFrame* viewFrame = getFrame();
    QWidget* workspace = panelFrame ? panelFrame->parentWidget() : nullptr;
    // The two frames' positions can be compared only when both are children of the same workspace
    // widget.
    if (!panelFrame || !viewFrame || !workspace || viewFrame->parentWidget() != workspace)
        return;
    // Right of the view, else left of it, else below it: where most of it
    // is in sight, all of it when it fits. A quarter of it in sight shows
    // its title and its menus, and the user can pull it further in; when no
    // place beside the view shows that much (a view over the whole
    // workspace), the places are moved just far enough into sight for all
    // of it to be seen, and the one that covers least of the view is taken.
    const QRect view = viewFrame->geometry();
    const QSize size = panelFrame->size();
    const WorkspaceAccess* access = getWorkspace();
    // The room is the part of the workspace scrolled into sight, in contents coordinates; without
    // workspace access the whole widget counts as visible.
    const QRect room = access
        ? QRect(access->contentsX(), access->contentsY(), access->visibleWidth(), access->visibleHeight())
        : QRect(QPoint(0, 0), workspace->size());
    const auto area = [](const QRect& r) { return r.isEmpty() ? 0LL : (long long)r.width() * r.height(); };
    // QRect::right() is the last column inside the rectangle, hence the + 1: a view at x = 0 and
    // 800 wide has right() 799, and the panel starts at 800. The same holds for bottom().
    const QPoint besides[] = { QPoint(view.right() + 1, view.top()), QPoint(view.left() - size.width(), view.top()),
        QPoint(view.left(), view.bottom() + 1) };
    QPoint best = panelFrame->pos();
    long long mostSeen = -1;
    for (const QPoint& place : besides) {
        // Places that start at negative coordinates are passed over: a view at x = 200 leaves no
        // place on its left for a panel 300 wide, which would start at -100.
        if (place.x() < 0 || place.y() < 0)
            continue;
        const long long seen = area(room.intersected(QRect(place, size)));
        // Starting from -1 lets a place with nothing in sight still count, and the strict
        // comparison lets the earlier place win a tie, which gives the order right, left, below.
        if (seen > mostSeen) {
            best = place;
            mostSeen = seen;
        }
    }
    // A panel of 300 by 400 covers 120000, so less than 30000 of it in sight leads to the second
    // search. That also happens when every place was passed over, as mostSeen is then still -1.
    if (4 * mostSeen < area(QRect(QPoint(0, 0), size))) {
        long long leastCovered = -1;
        for (const QPoint& beside : besides) {
            // With a room from 0 to 999 and a panel 300 wide, a left edge at 1000 is pulled back
            // to 700. The outer max is applied last, so a panel larger than the room keeps its
            // left and top edges in sight.
            const QPoint place(std::max(room.left(), std::min(beside.x(), room.right() + 1 - size.width())),
                std::max(room.top(), std::min(beside.y(), room.bottom() + 1 - size.height())));
            const long long covered = area(view.intersected(QRect(place, size)));
            if (leastCovered < 0 || covered < leastCovered) {
                best = place;
                leastCovered = covered;
            }
        }
    }
    panelFrame->move(best);
}

void threeDrawClass_c::redo() { }

// False when the view has no modelling control or its panel has not been created yet. Otherwise
// the name is passed to each list view at any depth below the panel.
bool threeDrawClass_c::showDisciplineTab(const std::string& name)
{
    ModellingControlPopUp* panel = modellingControl ? modellingControl->getPanel() : nullptr;
    if (!panel)
        return false;
    for (GenericListView* list : panel->findChildren<GenericListView*>())
        list->setCompositeButtons(name);
    return true;
}

void showDisciplineInAllViews(const std::string& name)
{
    // A view without a panel is passed over, so that the views after it
    // switch all the same.
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        view->showDisciplineTab(name);
}

void showTargetLightsInAllViews()
{
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        if (RotVkNode* world = view->getBaseNode())
            world->updateLightsOfHeldTargets();
}

void threeDrawClass_c::undoLastOperation()
{
    // A view without a root node counts as having nothing to undo, but is still refreshed and gets
    // the message.
    const bool undone = baseNode && baseNode->getObjectConnections().undo();
    refreshAfterOperation();
    // The status line follows: what the undone command said is past.
    showStatusOutcome(undone ? "The last model operation was undone." : "There is no model operation to undo.");
}

// ---- tie-ins ----

void threeDrawClass_c::addTieInObject(const TieInRecord& record)
{
    if (!baseNode)
        return;
    auto* cone = new ConeObject(record.position, record.direction, 0.0, record.value);
    // The label "pt3" gives the name "Tie-In_pt3". This name is the only link between the
    // annotation and its cone: finding, renaming and removing a tie-in all rebuild it from the
    // label.
    cone->setName((tieInObjectPrefix + record.label).c_str());
    baseNode->addObject(cone);
    baseNode->getObjectList().addTail(cone);
    cone->setColour(Vector3d(1.0, 0.0, 0.0));
    setModified(true);
}

void threeDrawClass_c::removeTieInObject(const std::string& label)
{
    if (!baseNode)
        return;
    // A tie-in is one object, found by its name: every copy of it goes. An
    // object leaves every list (the node's and the history's) as it goes.
    const std::string name = tieInObjectPrefix + label;
    // Collected first and deleted afterwards, since each deletion takes the object out of the very
    // list the loop walks.
    std::vector<ThreeDEntity*> copies;
    for (ListNode<ThreeDEntity>* n = baseNode->getObjectList().head; n; n = n->next)
        if (isTieInObject(n->item) && name == n->item->getName())
            copies.push_back(n->item);
    for (ThreeDEntity* copy : copies)
        delete copy;
}

int threeDrawClass_c::mergeDuplicateTieInObjects()
{
    if (!baseNode)
        return 0;
    // The first object of each name stays; the annotations' own tie-ins
    // replace it when they are read.
    std::set<std::string> names;
    std::vector<ThreeDEntity*> copies;
    // insert reports false for a name it already holds, so for objects named A, B, A only the
    // third is collected and the function returns 1.
    for (ListNode<ThreeDEntity>* n = baseNode->getObjectList().head; n; n = n->next)
        if (isTieInObject(n->item) && !names.insert(n->item->getName()).second)
            copies.push_back(n->item);
    for (ThreeDEntity* copy : copies)
        delete copy;
    return static_cast<int>(copies.size());
}

// Deletes the tie-in cones whose label no annotation holds any longer, and returns how many went.
int threeDrawClass_c::removeTieInObjectsWithoutTieIn()
{
    AnnotationStore* store = getAnnotationStore();
    // A missing store must not be taken for an empty one, or every tie-in object would count as an
    // orphan and be deleted.
    if (!baseNode || !store)
        return 0;
    // Holds full object names with the prefix, so that they compare directly with getName(). Only
    // annotations of type 111 count as holders.
    std::set<std::string> held;
    for (const AnnotationScan* annotation : store->list())
        if (annotation->type == 111)
            held.insert(tieInObjectPrefix + annotation->label);
    std::vector<ThreeDEntity*> orphans;
    for (ListNode<ThreeDEntity>* n = baseNode->getObjectList().head; n; n = n->next)
        if (isTieInObject(n->item) && held.count(n->item->getName()) == 0)
            orphans.push_back(n->item);
    for (ThreeDEntity* orphan : orphans) {
        logStream() << "threeDrawClass_c::removeTieInObjectsWithoutTieIn ==> " << orphan->getName()
                    << ": no tie-in of the annotations kept now" << std::endl;
        delete orphan;
    }
    return static_cast<int>(orphans.size());
}

// Both labels are given without the prefix, which is added here. Nothing happens when no object
// has the old name.
void threeDrawClass_c::renameTieInObject(const std::string& oldLabel, const std::string& newLabel)
{
    if (!baseNode)
        return;
    if (ThreeDEntity* object = baseNode->findObjectByName((tieInObjectPrefix + oldLabel).c_str()))
        object->setName((tieInObjectPrefix + newLabel).c_str());
}

// ---- the points of the active clouds ----

namespace {

// Shared by the counting and the gathering pass of collectActiveCloudPoints, so that both select
// the same clouds.
bool isActiveCloud(const CloudMask* cloud) { return cloud && cloud->visible && cloud->pointCount != 0; }

// R(r) p + t.
Vector3d applyPose(const Vector3d& r, const Vector3d& t, const Vector3d& p)
{
    double m[9];
    expToMat3(r, m);
    // m is stored row by row. A zero rotation vector gives the identity, so p = (1,2,3) with t =
    // (10,0,0) becomes (11,2,3).
    return Vector3d(m[0] * p.x + m[1] * p.y + m[2] * p.z + t.x, m[3] * p.x + m[4] * p.y + m[5] * p.z + t.y,
        m[6] * p.x + m[7] * p.y + m[8] * p.z + t.z);
}

} // namespace

// Works in two passes: the first counts the points and notes the scans with active clouds, the
// second transforms the points into the frame of these scans' common ancestor, returned in node. A
// result of 0 from an early return leaves points empty and node null.
int threeDrawClass_c::collectActiveCloudPoints(std::vector<Vector3d>& points, RotVkNode*& node)
{
    points.clear();
    node = nullptr;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    long long total = 0;
    std::vector<const RotVkNode*> gathered;
    for (int i = 0; i < scanSlots.count(); ++i) {
        XYZim* scan = scanSlots.xyzims[static_cast<size_t>(i)];
        if (!scan || !scanSlots.nodes[static_cast<size_t>(i)])
            continue;
        int active = 0;
        for (ListNode<CloudMask>* n = scan->cloudMasks.head; n; n = n->next)
            if (isActiveCloud(n->item)) {
                total += n->item->pointCount;
                ++active;
            }
        // Each scan slot adds its node at most once, however many of its clouds are active.
        if (active > 0)
            gathered.push_back(scanSlots.nodes[static_cast<size_t>(i)]);
    }
    if (gathered.empty())
        return 0;
    const RotVkNode* common = commonAncestorOfNodes(gathered.data(), static_cast<int>(gathered.size()));
    const int level = common ? common->getLevel() : 2;
    try {
        // Reserving the summed counts at once brings a shortage of memory out here, before any
        // point is computed, where it can be reported.
        points.reserve(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        getThreeDrawMessageFunction()("Out of memory!", MessageError);
        return 0;
    }
    const Vector3d eye = getGlobalEyePosn();
    for (int i = 0; i < scanSlots.count(); ++i) {
        XYZim* scan = scanSlots.xyzims[static_cast<size_t>(i)];
        RotVkNode* scanNode = scanSlots.nodes[static_cast<size_t>(i)];
        if (!scan || !scanNode || !scan->xyzLayer())
            continue;
        Vector3d orientation;
        Vector3d position;
        scan->getScannerOrientation(orientation);
        scan->getScannerPosition(position);
        // The eye position is taken off the scanner position, so points lifted by the scanner pose
        // are relative to it.
        const Vector3d scanShift = position - eye;
        RotVkNode* viewpoint = scanNode->getParentNode();
        const int width = scan->getWidth();
        for (ListNode<CloudMask>* n = scan->cloudMasks.head; n; n = n->next) {
            const CloudMask* cloud = n->item;
            if (!isActiveCloud(cloud))
                continue;
            // The cloud's rectangle is cut to the image so that the pixel index stays inside the
            // layer: column0 = 90 with width 20 in a scan 100 wide visits columns 90 to 99.
            const int column1 = std::min(cloud->column0 + cloud->width, width);
            const int row1 = std::min(cloud->row0 + cloud->height, scan->getHeight());
            for (int row = std::max(cloud->row0, 0); row < row1; ++row)
                for (int column = std::max(cloud->column0, 0); column < column1; ++column) {
                    if (!cloud->contains(row, column))
                        continue;
                    // Pixels lie row by row: in a scan 100 wide, row 2 and column 5 give index
                    // 205.
                    const Vector3f& f = scan->xyzLayer()[row * width + column];
                    Vector3d p(f.x, f.y, f.z);
                    // The closer the common ancestor is to the root, the more poses apply: none at
                    // level 2 or deeper, the scanner's at level 1, and at level 0 the viewpoint's
                    // as well. The scanner pose must come first, because the viewpoint's pose acts
                    // on its result.
                    if (level <= 1)
                        p = applyPose(orientation, scanShift, p);
                    if (level <= 0 && viewpoint)
                        p = applyPose(viewpoint->getRotation(), viewpoint->getTranslation(), p);
                    points.push_back(p);
                }
        }
    }
    // Set only after the gathering, so that the failure paths above leave the caller a null node.
    node = const_cast<RotVkNode*>(common);
    return static_cast<int>(points.size());
}

// ---- mask commands ----

namespace {

// Mask types 9 to 15 keep their content through an undelete, which refills types 0 to 8.
bool untouchedByUndelete(int type) { return type >= 9 && type <= 15; }

// The masks of the scan changed: the combined mask follows, and a scanner
// scan's clouds take the points that became valid.
void masksChanged(ScanImage* scan)
{
    scan->syncMasks();
    if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
        scanner->refreshPointClouds();
}

} // namespace

void threeDrawClass_c::undeleteVisibleScans()
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (ScanImage* scan : scanSlots.images) {
        if (!scan)
            continue;
        for (int type = 0; type < 16; ++type)
            if (!untouchedByUndelete(type))
                if (ImageMask* mask = scan->findImageMask(type))
                    mask->fill(true);
        // Done once for each scan, after all its masks are filled, so that the combined mask and
        // the clouds are not rebuilt for every type.
        masksChanged(scan);
    }
    refreshScanWindows();
    redraw();
    showStatusMessage("Done.");
}

void threeDrawClass_c::cancelVolumeClipping()
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (ScanImage* scan : scanSlots.images) {
        if (!scan)
            continue;
        // Only the volume clip mask is refilled; what the other masks hide stays hidden.
        if (ImageMask* mask = scan->findImageMask(VolumeClipMask))
            mask->fill(true);
        masksChanged(scan);
    }
    refreshScanWindows();
    redraw();
    showStatusMessage("Done.");
}

void threeDrawClass_c::maskMixedPixels(bool skipDialog)
{
    MixedPixelParameters& parameters = mixedPixelParameters();
    ThreeDrawHooks* hooks = threeDrawHooks();
    // The prompt comes only when it is wanted and a hook offers one; otherwise the held parameters
    // are used as they are. A negative answer leaves before a scan is changed.
    if (!skipDialog && hooks && hooks->hasMixedPixelPrompt()
        && hooks->mixedPixelPrompt(parameters.rejectionAngle, parameters.neighbourCount) < 0) {
        getThreeDrawMessageFunction()("Mixed pixel mask cancelled.", MessageInformation);
        return;
    }
    // Without global variables the new mask is shown.
    const bool shown = !gv || gv->isMaskOnViewWhenCreated(MixedPixelMask);
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (ScanImage* scan : scanSlots.images) {
        // The size value of a scan: its width.
        if (scan && scan->getWidth() > 2 * minimumSizeFactor()) {
            scan->applyMixedPixelFilter(parameters.rejectionAngle, parameters.neighbourCount, shown);
            masksChanged(scan);
        }
    }
    refreshScanWindows();
    redraw();
    showStatusMessage("Done.");
}

// ---- the modified model ----

bool threeDrawClass_c::offerToSaveModifiedModel()
{
    // closeAgreed lets a repeated close pass without a second question, until forgetCloseAnswer
    // clears it.
    if (!isModified() || closeAgreed)
        return true;
    const std::string modelPath = getModelFileName();
    // Named as its window is: with its folder beside a model of its file name.
    const std::string name = document().shownName();
    // The file Update writes: a scan's model goes to the report beside the
    // scan, which may hold another model (the registered model of the scan).
    const std::string writes = isMultiModelView() ? modelPath : modelReportPathOf(*this);
    std::string question = formatMessage(
        "Model '%s' has been modified.\nDo you wish to update the model file, or save under a different filename?\n%s",
        name.c_str(), writes.c_str());
    // The note about another model is wanted only when the file to be written is not the one this
    // view's model belongs to.
    if (!sameReport(writes, getOwnModelFile()))
        if (const std::string note = anotherModelNote(writes); !note.empty())
            question += "\n" + note + ".";
    // Ignore cannot take back what the annotation store has already written;
    // what it could not write yet is named, and never said to be saved.
    const std::string kept = document().keptAnnotationsQuestionNow();
    // Text about annotations not yet written takes the place of the sentences below, which say
    // that they are saved.
    if (!kept.empty())
        question += "\n" + kept;
    else if (isMultiModelView())
        question += "\nAnnotations and tie-ins are kept: they are saved as they are made.";
    else if (document().annotationStore())
        question += "\nAnnotations are kept: they are saved as they are made.";
    MessageFunction message = getThreeDrawMessageFunction();
    const int answer = message(question.c_str(), MessageUpdateSaveAsIgnoreCancel);
    // Tested before the other answers, because whatever is neither 1 nor 0 falls through to the
    // last branch and discards the changes.
    if (answer == messageCancelled)
        return false;
    if (answer == 1) {
        // updateModelFile refuses to work without a current view, so the view is activated first.
        activateThreeDrawClass();
        // No second question about updating, as the user has just chosen it; a file holding
        // another model can still lead to the save-as dialog inside updateModelFile.
        if (!updateModelFile(modelReportPathOf(*this), false))
            return false;
    } else if (answer == 0) {
        activateThreeDrawClass();
        if (!saveModelThroughSaveAs(this))
            return false;
    } else if (!keepAnnotationsOfDiscardedModel(name)) {
        return false;
    }
    // Reached only when the chosen save, or the rescue of the annotations, succeeded; after a
    // cancel or a failure the next close asks again.
    closeAgreed = true;
    return true;
}

// Has three outcomes: a failed write reports the error and returns false, nothing to write returns
// true silently, and a written copy is logged, announced and remembered for forgetCloseAnswer.
bool threeDrawClass_c::keepAnnotationsOfDiscardedModel(const std::string& name)
{
    std::vector<std::string> written;
    std::string error;
    if (!document().keepAnnotationsOfDiscardedModel(written, &error)) {
        // Nothing typed goes unasked: the model stays open with them.
        const ModelAnnotationStore* store = document().annotationStore();
        const std::string once = store && !store->keptInDatabase() ? "its annotation file can be written"
                                                                   : "its annotation database can be reached";
        getThreeDrawMessageFunction()(("The model " + name
                                          + " was not closed: the annotations kept in it only could not be written "
                                            "to a recovery copy ("
                                          + error + ").\nSave the model, or close it once " + once + ".")
                                          .c_str(),
            MessageError);
        return false;
    }
    if (written.empty())
        return true;
    // The first file stands for the whole copy: forgetCloseAnswer passes just this path to
    // removeRecoveryCopy and logs each file that goes with it.
    copyOfClose = written.front();
    for (const std::string& file : written)
        logStream() << "threeDrawClass_c::offerToSaveModifiedModel ==> wrote " << file << std::endl;
    showStatusMessage(("The annotations kept in the model " + name + " only are in its recovery copy " + written.front()
        + ": the next opening of the model offers it.")
                          .c_str());
    return true;
}

void threeDrawClass_c::forgetCloseAnswer()
{
    // Cleared before the early return, since a close can be agreed without a recovery copy having
    // been written.
    closeAgreed = false;
    if (copyOfClose.empty())
        return;
    for (const std::string& file : removeRecoveryCopy(copyOfClose))
        logStream() << "threeDrawClass_c::forgetCloseAnswer ==> removed " << file
                    << ": the model stays open with what it keeps" << std::endl;
    // Emptied so that a second call does not try to remove the same copy again.
    copyOfClose.clear();
}

// With ownNameRefused the hook that saves elsewhere is used in place of the ordinary save-as.
// False means that the model was not saved and that the user has been told, by an error box or in
// the status line.
bool saveModelThroughSaveAs(threeDrawClass_c* view, bool ownNameRefused)
{
    ThreeDrawHooks* hooks = threeDrawHooks();
    if (!view || !hooks) {
        threeDrawClass_c::getThreeDrawMessageFunction()(
            formatMessage("Model '%s' was not saved.", view ? view->shownModelName().c_str() : ""), MessageError);
        return false;
    }
    if (!(ownNameRefused ? hooks->saveModelElsewhere(view) : hooks->saveModelAs(view))) {
        // The user cancelled the file dialog or declined to replace a file,
        // or the save said itself why it failed: no error box on top of
        // that, the status line says that the model stays as it is.
        showStatusMessage(
            formatMessage("Model '%s' was not saved: it stays open with its changes.", view->shownModelName().c_str()));
        return false;
    }
    return true;
}

// An empty path stands for the model's own report path. True comes only from a save that
// succeeded, here or through save-as.
bool threeDrawClass_c::updateModelFile(const std::string& givenPath, bool ask)
{
    MessageFunction message = getThreeDrawMessageFunction();
    if (!currentThreeDraw) {
        message("No active 3D Modelling Window selected!", MessageError);
        return false;
    }
    const std::string path = givenPath.empty() ? modelReportPathOf(*this) : givenPath;
    // The question is put only for a file whose extension is not the model report's; a report goes
    // straight to the check below.
    if (ask && getExtension(path) != modelReportExtension()) {
        if (message(("OK to update model file?\n" + path).c_str(), MessageQuestion) != 1)
            return false;
    }
    // A report of the same name that this view did not make (a registered
    // model beside the scan) is not written over without a yes.
    if (!mayReplaceModelFile(path))
        return saveModelThroughSaveAs(this, true);
    return document().save(path);
}
