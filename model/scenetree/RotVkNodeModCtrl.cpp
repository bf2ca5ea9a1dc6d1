// RotVkNode: the node's side of its Modelling Control layer, and the moves
// and visibility changes that keep the layers in step with the tree.

#include "model/scenetree/RotVkNode.h"

#include "math/PrincipalAxes.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"

#include <vector>

namespace {
// Keeps a node's layer in the Modelling Control in step with the scene tree: layers are made on
// set-up, detached and reattached around a move, and removed with the node. The node's level
// niveau picks the path: 0 is the world view, 1 a viewpoint, 2 a scan node held by its viewpoint's
// layer. A move has a fixed order: detachLayerFor runs while the node still has its old view, then
// the view is changed, and layerAndItemAfterMove attaches or rebuilds the layer last. The layer
// methods look the control up afresh with ModellingControl::activeFor and do nothing when there is
// none.
constexpr int setupLimit = 20;

void traceLevel(const char* where, int level)
{
    if (rotVkNodeDebug)
        writeTrace(where, "niveau = " + std::to_string(level));
}

// The layer that holds the world view's list, or null.
GenListView* worldLayerOf(const RotVkNode* node)
{
    const RotVkNode* world = node->getWorldView();
    return world ? world->getModCtrlLayer() : nullptr;
}

// Before a move to destination: the node's layer is detached (true) when
// destination's view shows a panel to take it, else removed (false).
bool detachLayerFor(RotVkNode* node, const RotVkNode* destination)
{
    // The control is asked for by destination, not by node: a layer is worth keeping only when
    // there is a panel to put it in afterwards.
    if (ModellingControl::activeFor(destination)) {
        node->idItemModCtrlSecede();
        return true;
    }
    node->removeFromModCntrl();
    return false;
}

// After a move: the detached layer is attached where the node now is, or
// (setUp) a new one is made and the objects listed in it; then the item.
void layerAndItemAfterMove(RotVkNode* node, bool reattach, bool setUp)
{
    if (reattach) {
        node->idItemModCtrlReparent();
    } else if (setUp && node->modCntrlActive()) {
        node->setupModCntrlCallback();
        node->reparent3DObjectList(node->getObjectList());
    }
    node->idItem();
}

// Sets up a node before its children, so that a viewpoint's layer is there when its scan nodes
// look for their holder.
void guardedSetup(RotVkNode* node, ModellingControl* control)
{
    // A node left out of traversals takes its whole subtree out of the set-up too.
    if (node->getSkipTraversal())
        return;
    // The test lets a count of 20 pass: that node is set up and the count becomes 21, which
    // refuses the next one.
    if (control->setupCount > setupLimit)
        return; // the node and its subtree are left out
    // A negative count is left as it is, so it never grows to the limit; rebuildModCntrl uses this
    // to switch the guard off.
    if (control->setupCount >= 0)
        ++control->setupCount;
    node->setupModCntrlCallback();
    for (int i = 0; i < node->getNumChildren(); ++i)
        guardedSetup(node->getChildNode(i), control);
}
} // namespace

bool RotVkNode::modCntrlActive() const { return ModellingControl::activeFor(this) != nullptr; }

// Makes the layer that fits the node's level and returns its list, or null when the node gets
// none. With force a scan node gets a page even when it holds no objects; setCurrentInModCntrl
// needs that to show an empty node.
GenListView* RotVkNode::idItemModCtrlSetup(bool force)
{
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::idItemModCtrlSetup", "niveau = " + std::to_string(niveau));
    ModellingControl* control = ModellingControl::activeFor(this);
    // The cloud basket and the clipboard get their layers when the control
    // is bound to the world view, never as viewpoints.
    if (!control || skipTraversal)
        return nullptr;

    if (!control->isMultiModel()) {
        // A single-scan view shows its one scan node in one page.
        if (niveau != 2)
            return nullptr;
        // The control is initialised with the world view although the node itself is a scan node;
        // the viewpoint made next stands only as the holder of the one page, so it has no node or
        // world list.
        control->initialise(getWorldView());
        ModControlViewpoint* page = control->addViewpointLayer("Viewpoint", 1, nullptr, nullptr);
        return page->addImageNodeLayer(getShownName(), 0, this, nullptr);
    }

    if (niveau == 0) {
        control->initialise(this);
        ModControlViewpoint* page = control->addViewpointLayer("Worldview", 0, this, nullptr);
        return page->viewpointList;
    }
    GenListView* worldLayer = worldLayerOf(this);
    if (niveau == 1) {
        // A missing world list is only traced here: the viewpoint layer is still added, with a
        // null list. A scan node further down gets its page on the same terms.
        if (!worldLayer)
            writeTrace("RotVkNode::idItemModCtrlSetup",
                "worldView NULL when adding viewpoint to 3DrawMulti Modelling Control !!");
        ModControlViewpoint* page = control->addViewpointLayer(getShownName(), 1, this, worldLayer);
        return page->viewpointList;
    }

    RotVkNode* parent = getParentNode();
    if (!parent)
        return nullptr;
    // A scan node may be set up before its viewpoint has a layer, so the viewpoint's is added
    // first.
    if (!parent->modCtrlLayer)
        control->addViewpointLayer(parent->getShownName(), 1, parent, worldLayer);
    if (!parent->modCtrlLayer || !worldLayer)
        writeTrace("RotVkNode::idItemModCtrlSetup",
            "worldView NULL when adding imageNode to 3DrawMulti Modelling Control !!");
    // The parent's layer is read again after the add above; if there is still none, the scan node
    // has no holder and gets no page.
    ModControlViewpoint* holder = parent->modCtrlLayer ? parent->modCtrlLayer->viewpointLayer : nullptr;
    if (!holder)
        return nullptr;
    const EntityListViewItem* item = getListItem(false);
    ModelWindowHooks* windows = modelWindowHooks();
    const bool bundle = item && windows && windows->getItemType(item) == 141;
    // A scan node without objects is left out to keep empty pages away, unless it is forced or its
    // list item has type 141.
    if (!bundle && objects.count == 0 && !force)
        return nullptr;
    return holder->addImageNodeLayer(getShownName(), 0, this, worldLayer);
}

void RotVkNode::setupModCntrlCallback() { idItemModCtrlSetup(false); }

void RotVkNode::setupModCntrlTree()
{
    if (ModellingControl* control = ModellingControl::activeFor(this))
        guardedSetup(this, control);
}

// First half of a layer move, to be followed by idItemModCtrlReparent once the node has its new
// view. Only multi-model controls take part, and a world view's layer is never detached.
void RotVkNode::idItemModCtrlSecede()
{
    traceLevel("RotVkNode::idItemModCtrlSecede", niveau);
    ModellingControl* control = ModellingControl::activeFor(this);
    if (!control || !control->isMultiModel() || !modCtrlLayer || !modCtrlLayer->viewpointLayer)
        return;
    ModControlViewpoint* holder = modCtrlLayer->viewpointLayer;
    if (niveau == 1)
        holder->control->secedeViewpointLayer(holder);
    else if (niveau == 2)
        holder->secedeImageNodeLayer(modCtrlLayer);
}

// Second half of a layer move. It must run after the node's view has changed, since both the
// control and the world list are looked up from the node as it now stands.
void RotVkNode::idItemModCtrlReparent()
{
    traceLevel("RotVkNode::idItemModCtrlReparent", niveau);
    ModellingControl* control = ModellingControl::activeFor(this);
    if (!control || !control->isMultiModel() || !modCtrlLayer || !modCtrlLayer->viewpointLayer)
        return;
    GenListView* worldLayer = worldLayerOf(this);
    if (niveau == 1) {
        if (!worldLayer)
            writeTrace("RotVkNode::idItemModCtrlReparent",
                "worldView NULL when reparenting viewpoint within Modelling Control !!");
        control->reparentViewpointLayer(modCtrlLayer->viewpointLayer, getNameString(), worldLayer);
    } else if (niveau == 2) {
        RotVkNode* parent = getParentNode();
        GenListView* parentLayer = parent ? parent->modCtrlLayer : nullptr;
        // A scan node's layer can only go into a viewpoint's layer. Without one it is not
        // attached, whereas a missing world list is traced and passed on as null.
        if (!parentLayer || !parentLayer->viewpointLayer) {
            writeTrace("RotVkNode::idItemModCtrlReparent",
                "genListTemp NULL when reparenting imageNode within Modelling Control !!");
            return;
        }
        if (!worldLayer)
            writeTrace("RotVkNode::idItemModCtrlReparent",
                "worldView NULL when reparenting imageNode within Modelling Control !!");
        parentLayer->viewpointLayer->reparentImageNodeLayer(modCtrlLayer, worldLayer);
    }
}

void RotVkNode::removeFromModCntrl()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::removeFromModCntrl ==> niveau = " << niveau << "; nodeName = " << getNameString()
                    << std::endl;
    ModellingControl* control = ModellingControl::activeFor(this);
    if (!view || !control || !modCtrlLayer)
        return;
    // Read before anything is removed: the single-scan path below still needs the holder after the
    // page that points to it has gone.
    ModControlViewpoint* holder = modCtrlLayer->viewpointLayer;
    SceneViewHooks* answers = sceneViewHooks(view);
    ModellingControlViewHooks* viewHooks = answers ? answers->getModellingControlHooks() : nullptr;
    if (control->isMultiModel()) {
        if (rotVkNodeDebug)
            logStream() << "**** RotVkNode::removeFromModCntrl ==> REMOVING FROM 3D MULTI MODELLING CONTROL: niveau = "
                        << niveau << std::endl;
        // The world view's layer is not removed by itself: the view drops the whole Modelling
        // Control.
        if (niveau == 0) {
            if (viewHooks)
                viewHooks->deleteModellingControl();
        } else if (niveau == 1) {
            control->removeViewpointLayer(holder);
        } else if (holder) {
            holder->removeImageNodeLayer(modCtrlLayer);
        }
        return;
    }
    if (rotVkNodeDebug)
        logStream() << "**** RotVkNode::removeFromModCntrl ==> REMOVING FROM 3D SINGLE MODELLING CONTROL: niveau = "
                    << niveau << std::endl;
    if (niveau != 2 || !holder)
        return;
    // From the inside out: the page, then the viewpoint that holds it, then the control itself, as
    // a single-scan view has nothing else to show in it.
    holder->removeImageNodeLayer(modCtrlLayer);
    control->removeViewpointLayer(holder);
    if (viewHooks)
        viewHooks->deleteModellingControl();
}

void RotVkNode::setCurrentInModCntrl()
{
    ModellingControl* control = ModellingControl::activeFor(this);
    if (!control)
        return;
    // The layer is made on demand. The objects are listed only after that, because
    // reparent3DObjectList returns at once while the node has no layer.
    if (!modCtrlLayer) {
        idItemModCtrlSetup(true);
        reparent3DObjectList(objects);
    }
    // World view and viewpoints are selected by node, a scan node by its layer. That layer is
    // tested again because even a forced set-up can end without one, for instance when the node is
    // skipped in traversals.
    if (niveau < 2)
        control->setCurrentViewpoint(this);
    else if (modCtrlLayer)
        control->setCurrentImageNodeLayer(modCtrlLayer->viewpointLayer, modCtrlLayer);
}

void RotVkNode::reparent3DObjectList(List<ThreeDEntity>& list)
{
    if (!modCntrlActive() || !modCtrlLayer)
        return;
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::reparent3DObjectList", "listLength = " + std::to_string(list.count));
    for (ListNode<ThreeDEntity>* n = list.head; n; n = n->next)
        traverseObjectTreeWithArg(n->item, callSetHostNode, this);
}

// Differs from reparent3DObjectList in that an active control is enough: the node needs no layer
// of its own.
void RotVkNode::reparentObjectsCallback()
{
    if (!modCntrlActive())
        return;
    for (ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
        traverseObjectTreeWithArg(n->item, callSetHostNode, this);
}

void RotVkNode::reparentAllObjects()
{
    applyToTree([](RotVkNode* node) { node->reparentObjectsCallback(); }, 1);
}

// Runs through applyToTree and not guardedSetup, so setupLimit does not apply. Nodes skipped in
// traversals stay out here as well.
void RotVkNode::rebuildModCntrl()
{
    ModellingControl* control = ModellingControl::activeFor(this);
    if (!control)
        return;
    // A full rebuild makes every layer: the guard against runaway set-ups
    // must not cut a large model short.
    applyToTree([](RotVkNode* node) { node->setupModCntrlCallback(); }, 1);
    control->setCurrentViewpoint(getWorldView());
    // Here only the sign matters: with a negative count guardedSetup neither counts nor stops, so
    // later calls of setupModCntrlTree are not cut short either.
    control->setupCount = -500;
}

// ---- moves ----

void RotVkNode::moveNode(RotVkNode* target)
{
    if (niveau != 1 || !target || target->getLevel() != 0) {
        logStream() << "RotVkNode::moveNode ==> invalid move!" << std::endl;
        return;
    }
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::moveNode", "moving viewpoint to worldview");
    // Must come before setView below, as the layer has to be taken out of the control of the view
    // the node is leaving.
    const bool reattach = modCtrlLayer && detachLayerFor(this, target);
    destroyListItems();
    // The whole subtree gets the new view before the layer and the list item are made, since both
    // depend on it.
    applyToTree([target](RotVkNode* node) { node->setView(target->getView()); }, 1);
    // The layer is tested again after the steps in between; if it is not reattached, a new one is
    // made where the new view has an active control.
    layerAndItemAfterMove(this, reattach && modCtrlLayer, true);
}

// A non-zero keep takes the node's layer along, or makes a new one and lists the objects in it.
// With keep 0 a node that has a parent gets only its view and list item renewed. A node without a
// parent has no layer to detach and is set up whatever keep says.
void RotVkNode::moveScanNode(RotVkNode* newParent, int keep)
{
    if (niveau != 2 || !newParent || newParent->getLevel() != 1) {
        logStream() << "ImageNode::moveNode ==> invalid move!" << std::endl;
        return;
    }
    if (rotVkNodeDebug)
        writeTrace("ImageNode::moveNode", "moving imagenode to viewpoint.");
    const bool hadParent = getParentNode() != nullptr;
    const bool seceded = hadParent && keep && modCtrlLayer && detachLayerFor(this, newParent);
    destroyListItems();
    view = newParent->getView();
    layerAndItemAfterMove(this, seceded, !hadParent || keep);
}

void RotVkNode::moveSubGraph(RotVkNode* newParent, int scanFlag)
{
    if (!newParent) {
        logStream() << "RotVkNode::moveSubGraph ==> invalid move!" << std::endl;
        return;
    }
    const int parentLevel = newParent->getLevel();
    // These are the hooks of the view being left; they are fetched now because view changes during
    // the move.
    SceneViewHooks* hooks = sceneViewHooks(view);
    // Has to run before the move: afterwards view is the new one while hooks still belongs to the
    // old one, which would keep a node it no longer shows as its active node.
    auto stopBeingActive = [this, hooks] {
        if (view && hooks && hooks->getActiveNode() == this)
            hooks->setActiveNode(nullptr);
    };
    if (niveau == 1 && parentLevel == 0) {
        if (rotVkNodeDebug)
            writeTrace("RotVkNode::moveSubGraph", "moving Viewpoint");
        stopBeingActive();
        moveNode(newParent);
    } else if (niveau == 2 && parentLevel == 1) {
        if (rotVkNodeDebug)
            writeTrace("RotVkNode::moveSubGraph", "moving ImageNode");
        stopBeingActive();
        moveScanNode(newParent, scanFlag);
    } else {
        logStream() << "RotVkNode::moveSubGraph ==> invalid move!" << std::endl;
        return;
    }
    dynamicPlacement = 1;
    // By now view is the destination's, so it is the selection there that is renewed.
    reselectActiveNode(view);
    relinkObjectsInTree(objects);
    for (int i = 0; i < getNumChildren(); ++i) {
        if (rotVkNodeDebug)
            writeTrace("RotVkNode::moveSubGraph", "moving child " + std::to_string(i));
        // The children of a moved viewpoint are scan nodes at level 2 under level 1, so they take
        // the second branch, and the flag 0 renews just their view and list item. A child of a
        // scan node would fit neither branch and be refused.
        getChildNode(i)->moveSubGraph(this, 0);
    }
}

void RotVkNode::setDynamic(int value)
{
    dynamicPlacement = value;
    reselectActiveNode(view);
}

void reselectActiveNode(threeDrawClass_c* view)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks)
        return;
    // Setting the same node again repeats what the view does on a selection. The active node is
    // then read anew, and its layer is made if it has none.
    hooks->setActiveNode(hooks->getActiveNode());
    if (RotVkNode* active = hooks->getActiveNode())
        active->setCurrentInModCntrl();
}

void RotVkNode::show()
{
    setVisibility(true);
    redrawView();
}

void RotVkNode::hide()
{
    setVisibility(false);
    redrawView();
}

// Tells whether the used targets are spread widely enough. Targets close to one line leave the
// rotation about that line undetermined, however many there are.
bool RotVkNode::checkTargetGeometry()
{
    std::vector<Vector3d> positions;
    for (const auto& entry : targets) {
        const Target& target = entry.second;
        if (target.isUsedForRegistration())
            positions.emplace_back(target.position.x, target.position.y, target.position.z);
    }
    // Up to two targets are not judged and count as acceptable, so true does not mean that there
    // are enough of them.
    if (positions.size() <= 2)
        return true;
    PrincipalAxes axes(static_cast<int>(positions.size()), positions.data(), 1);
    double covariance[9];
    // Neither covariance nor rows is read here; the verdict rests on the second eigenvalue, which
    // is read after both calculations.
    axes.computeCovariance(covariance);
    double rows[9];
    axes.axes(rows);
    return axes.eigenvalues[1] >= 0.5;
}
