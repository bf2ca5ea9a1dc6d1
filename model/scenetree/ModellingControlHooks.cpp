#include "model/scenetree/ModellingControlHooks.h"

#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"

bool ModellingControlHooks::modCntrlActive(RotVkNode* node) { return node && node->modCntrlActive(); }

namespace {

// The scan node of a single-scan view's world view: the first node at scan
// level under it.
RotVkNode* singleViewScanNode(RotVkNode& world)
{
    for (int i = 0; i < world.getNumChildren(); ++i) {
        RotVkNode* child = world.getChildNode(i);
        for (int j = 0; child && j < child->getNumChildren(); ++j)
            if (RotVkNode* scanNode = child->getChildNode(j); scanNode && scanNode->getLevel() == 2)
                return scanNode;
    }
    return nullptr;
}

} // namespace

EntityListViewItem* ModellingControlHooks::createTopItem(ThreeDEntity& entity, RotVkNode& node)
{
    RotVkNode* listed = &node;
    // A single-scan view's Modelling Control has one page, its scan node's:
    // the objects of its world view (fitted pipes, points) are listed there
    // too, so that their menus can be reached.
    if (node.getLevel() == 0) {
        ModellingControl* control = ModellingControl::activeFor(&node);
        if (control && !control->isMultiModel())
            if (RotVkNode* scanNode = singleViewScanNode(node))
                listed = scanNode;
    }
    if (!listed->getModCtrlLayer())
        listed->idItemModCtrlSetup(true);
    GenListView* layer = listed->getModCtrlLayer();
    return layer && layer->listView ? makeTopEntityItem(entity, layer->listView) : nullptr;
}

void ModellingControlHooks::setCurrentEntity(threeDrawClass_c* view, ThreeDEntity* entity)
{
    if (ModellingControl* control = ModellingControl::ofView(view))
        control->setCurrentEntity(entity);
}

void ModellingControlHooks::removeNodeLayer(RotVkNode& node)
{
    GenListView* layer = node.getModCtrlLayer();
    if (!layer)
        return;
    // A dying node takes its own layer (and page) with it, never the whole
    // control: the view deletes that itself.
    ModControlViewpoint* holder = layer->viewpointLayer;
    ModellingControl* control = layer->control;
    if (holder && node.getLevel() == 1 && holder->viewpointList == layer && control)
        control->removeViewpointLayer(holder);
    else if (holder && node.getLevel() == 2)
        holder->removeImageNodeLayer(layer);
    if (GenListView* left = node.getModCtrlLayer()) {
        left->forgetNode();
        node.setModCtrlLayer(nullptr);
    }
}

void ModellingControlHooks::refreshModellingLists(threeDrawClass_c* view)
{
    ModellingControl* control = ModellingControl::ofView(view);
    if (control && control->getPanel())
        control->getPanel()->refreshLists();
}

bool ModellingControlHooks::copyEntityToModCntrl(RotVkNode* sourceNode, RotVkNode* targetNode, ThreeDEntity* entity,
    ThreeDEntity* target, int move, int kind)
{
    return ::copyEntityToModCntrl(sourceNode, targetNode, entity, target, move, kind);
}

void ModellingControlHooks::renameNodeLayer(RotVkNode& node)
{
    GenListView* layer = node.getModCtrlLayer();
    if (layer && layer->viewpointLayer)
        layer->viewpointLayer->renameLayer(node.getShownName());
}

ModellingControlHooks& installModellingControlHooks()
{
    static ModellingControlHooks hooks;
    setModelWindowHooks(&hooks);
    return hooks;
}
