/*
 * Keeps a tree of layers in step with the scene tree of one 3D view and passes each change on to
 * the panel. ModellingControl holds the viewpoint layers plus the cloud basket and clipboard
 * layers; each ModControlViewpoint holds the GenListView layers of its scan nodes. Layers can
 * exist without a panel, so their page and list pointers may be null and are tested before most
 * uses. Moving a layer takes two calls, secede on the old holder and then reparent on the new one,
 * and between them no list holds the layer. Commands that concern the view go out through its
 * hooks, while those on objects work on the nodes directly.
 */
#include "model/scenetree/ModellingControl.h"

#include "math/Trace.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QTabWidget>

#include <map>
#include <sstream>

namespace {
// The registry behind ofView. As a static inside the function it is built on first use, so a
// control can register itself whatever the order in which other statics are set up.
std::map<const threeDrawClass_c*, ModellingControl*>& controlsByView()
{
    static std::map<const threeDrawClass_c*, ModellingControl*> controls;
    return controls;
}

// What the panel commands do to the view, answered by the view itself.
ModellingControlViewHooks* commandsOf(threeDrawClass_c* view)
{
    // The hooks are looked up afresh for each command and not kept, so nothing here has to be told
    // when they change. A null at either step turns the command into a no-op.
    SceneViewHooks* answers = sceneViewHooks(view);
    return answers ? answers->getModellingControlHooks() : nullptr;
}

// Lets callers hand on an optional parent layer: both no layer and a layer that has no panel list
// come out as null.
GenericListView* listOf(const GenListView* layer) { return layer ? layer->listView : nullptr; }
} // namespace

// The flag is tested here, after the caller has built the text. Joining strings and calling
// addressText therefore cost time even with tracing off, which matters if a trace is put into a
// busy loop.
void traceModellingControl(const char* where, const std::string& text)
{
    if (modellingControlDebug)
        writeTrace(where, text);
}

std::string addressText(const void* pointer)
{
    std::ostringstream s;
    s << pointer;
    return s.str();
}

// ---- GenListView ----

GenListView::GenListView(
    ModellingControl* owner, ModControlViewpoint* holder, const std::string& layerName, RotVkNode* layerNode)
    : name(layerName)
    , node(layerNode)
    , control(owner)
    , viewpointLayer(holder)
{
    // The link runs both ways: the layer keeps the node, and the node is told its layer here. A
    // node that had another layer now points to this one.
    if (node)
        node->setModCtrlLayer(this);
    // The last value is the list pointer. It is written as a constant null because whoever makes
    // the layer sets listView only after this constructor has returned.
    if (modellingControlDebug)
        logStream() << "GenListView::GenListView " << static_cast<const void*>(this) << " : members = " << name
                    << " " << static_cast<const void*>(node) << " " << static_cast<const void*>(control) << " "
                    << static_cast<const void*>(viewpointLayer) << " " << static_cast<const void*>(nullptr)
                    << std::endl;
}

GenListView::~GenListView()
{
    traceModellingControl("GenListView::~GenListView", addressText(this));
    // The node may have been given a newer layer in the meantime, so the link is cleared only if
    // it still names this one. A node that goes first has to call forgetNode, or this line would
    // read a deleted object.
    if (node && node->getModCtrlLayer() == this)
        node->setModCtrlLayer(nullptr);
}

// ---- ModControlViewpoint ----

ModControlViewpoint::ModControlViewpoint(ModellingControl* owner, RotVkNode* node, bool withList)
    : control(owner)
{
    traceModellingControl("ModControlViewpoint::ModControlViewpoint", "");
    // The list layer becomes the node's layer through the GenListView constructor. Without a list
    // the node is not linked to anything here, and viewpointList stays null.
    if (withList)
        viewpointList = new GenListView(control, this, "viewpoint", node);
}

ModControlViewpoint::~ModControlViewpoint()
{
    delete viewpointList;
    // The loop takes the head again each time and so relies on a layer leaving the list as it is
    // deleted. Stepping with next instead would read a node that has gone.
    while (imageNodeLayers.head)
        delete imageNodeLayers.head->item;
}

GenListView* ModControlViewpoint::addImageNodeLayer(
    const std::string& name, int, RotVkNode* node, GenListView* worldLayer)
{
    traceModellingControl("ModControlViewpoint::addImageNodeLayer",
        "add ImageNode = " + name + " to parent WorldView " + addressText(worldLayer));
    // The layer is made and listed whether or not there is a panel. Without a panel or a page it
    // is returned with a null listView, which the other methods test for.
    auto* layer = new GenListView(control, this, name, node);
    imageNodeLayers.addTail(layer);
    ModellingControlPopUp* panel = control ? control->getPanel() : nullptr;
    if (panel && page) {
        layer->listView = panel->addImageNodeLayer(name, node, page, listOf(worldLayer));
        traceModellingControl("ModControlViewpoint::addImageNodeLayer",
            "newImageNode " + addressText(layer) + " has glv = " + addressText(layer->listView));
        // The new list is brought to the front, so adding several scan nodes in a row leaves the
        // last one showing.
        panel->showImageNodePage(page, layer->listView);
        if (node) {
            const EntityListViewItem* item = node->getListItem(false);
            // A node without a list item counts as type 0, which matches none of the types tested
            // below.
            const int type = item ? item->getItemType() : 0;
            // Survey scan nodes and the Bundle show their page at once.
            if ((type == 140 || type == 141 || type == 142) && page->tabWidget)
                page->tabWidget->show();
        }
    }
    return layer;
}

void ModControlViewpoint::secedeImageNodeLayer(GenListView* layer)
{
    traceModellingControl("ModControlViewpoint::secedeImageNodeLayer", addressText(layer));
    if (!layer) {
        logStream() << "ModControlViewpoint::secedeImageNodeLayer ==> imageNode is NULL!" << std::endl;
        return;
    }
    // The viewpoint's own list layer is not a member of imageNodeLayers and stays with this
    // object, which deletes it in its destructor.
    if (layer == viewpointList) {
        logStream() << "ModControlViewpoint::secedeImageNodeLayer ==> cannot remove Viewpoint's list view!"
                    << std::endl;
        return;
    }
    // Takes the layer off the list without deleting it. Until reparentImageNodeLayer adds it
    // elsewhere, no viewpoint layer would delete it, and its control and viewpointLayer still name
    // the old holders.
    imageNodeLayers.removeItem(layer);
    traceModellingControl("ModControlViewpoint::secedeImageNodeLayer",
        "OLD viewpoint now has " + std::to_string(imageNodeLayers.count) + " nodes");
    ModellingControlPopUp* panel = control ? control->getPanel() : nullptr;
    if (panel && layer->listView)
        panel->secedeImageNodeLayer(page, layer->listView->getImagePage());
}

void ModControlViewpoint::reparentImageNodeLayer(GenListView* layer, GenListView* worldLayer)
{
    traceModellingControl("ModControlViewpoint::reparentImageNodeLayer",
        "reparent ImageNode " + addressText(layer) + " to parent WorldView " + addressText(worldLayer));
    if (!layer) {
        logStream() << "ModControlViewpoint::reparentImageNodeLayer ==> imageNode is NULL!" << std::endl;
        return;
    }
    // Refused before anything is changed, so a layer that has already seceded remains outside
    // every viewpoint layer after this return.
    if (!control || !control->isMultiModel()) {
        logStream() << "ModControlViewpoint::reparentImageNodeLayer ==> invalid: adding to singleThreeDraw_c!!"
                    << std::endl;
        return;
    }
    // The back pointers are switched before the panel is called, so the layer already names its
    // new viewpoint and control while its image page is being moved.
    layer->viewpointLayer = this;
    layer->control = control;
    imageNodeLayers.addTail(layer);
    if (ModellingControlPopUp* panel = control->getPanel(); panel && layer->listView) {
        panel->reparentImageNodeLayer(page, layer->listView->getImagePage(), listOf(worldLayer));
        panel->showImageNodePage(page, layer->listView);
    }
}

void ModControlViewpoint::removeImageNodeLayer(GenListView* layer)
{
    if (!layer)
        return;
    // The panel is fetched before the delete because it is needed again afterwards. It belongs to
    // the control and outlives the layer.
    ModellingControlPopUp* panel = control ? control->getPanel() : nullptr;
    if (panel && layer->listView)
        panel->removeImageNodeLayer(page, layer->listView);
    // The panel needed the list pointer to find the image page, so it is cleared only after that
    // call. The layer then goes without pointing at a list that has been removed.
    layer->listView = nullptr;
    delete layer;
    if (!panel)
        return;
    // Deleting the layer has already taken it off the list, so count is what remains. With two
    // scan nodes, removing one leaves 1 and the panel is asked for an image page with no list
    // named; removing the other leaves 0 and the viewpoint's own page is shown.
    if (imageNodeLayers.count > 0) {
        panel->showImageNodePage(page, nullptr);
    } else {
        traceModellingControl("ModellingControl::setCurrentViewpoint(ModControlViewpoint *currentViewpoint)", "");
        panel->setCurrentViewpoint(page);
    }
}

void ModControlViewpoint::renameLayer(const std::string& newName)
{
    if (ModellingControlPopUp* panel = control ? control->getPanel() : nullptr)
        panel->renameLayer(page, newName);
}

// ---- ModellingControl ----

ModellingControl::ModellingControl(int multi, threeDrawClass_c* owner)
    : multiModel(multi)
    , view(owner)
{
    // If a second control is made for the same view, it takes over the entry. A control without a
    // view is not registered, so ofView cannot find it.
    if (view)
        controlsByView()[view] = this;
}

ModellingControl::~ModellingControl()
{
    auto& controls = controlsByView();
    // The entry is erased only while it still names this control; otherwise a late delete of an
    // old control would unregister the newer one for the same view.
    if (auto it = controls.find(view); it != controls.end() && it->second == this)
        controls.erase(it);
    // The layers go before the panel because their listView pointers refer to widgets the panel
    // owns. In this order no layer is left holding a pointer into a deleted panel.
    delete cloudBasketLayer;
    cloudBasketLayer = nullptr;
    delete clipboardLayer;
    clipboardLayer = nullptr;
    deleteViewpointLayers();
    delete panel;
    panel = nullptr;
}

ModellingControl* ModellingControl::ofView(const threeDrawClass_c* view)
{
    if (!view)
        return nullptr;
    auto& controls = controlsByView();
    auto it = controls.find(view);
    return it == controls.end() ? nullptr : it->second;
}

ModellingControl* ModellingControl::activeFor(const RotVkNode* node)
{
    ModellingControl* control = node ? ofView(node->getView()) : nullptr;
    // Callers can use the result without testing the panel again: a control whose panel has not
    // been set is reported as null, just like a node without a view.
    return control && control->panel ? control : nullptr;
}

void ModellingControl::setPanel(ModellingControlPopUp* newPanel) { panel = newPanel; }

void ModellingControl::deleteViewpointLayers()
{
    while (viewpointLayers.head)
        delete viewpointLayers.head->item;
}

void ModellingControl::initialise(RotVkNode* root)
{
    // The control can be bound again, so the old viewpoint layers are dropped even when root is
    // null. In that case nothing new is made.
    baseNode = root;
    setupCount = 0;
    // A second binding starts the panel afresh: pages of layers that go
    // would otherwise stay behind with nothing to show.
    if (panel)
        for (ListNode<ModControlViewpoint>* n = viewpointLayers.head; n; n = n->next)
            if (n->item->page && panel->removeViewpointLayer(n->item->page, true))
                n->item->page = nullptr;
    deleteViewpointLayers();
    if (!root)
        return;
    // Child 1 is looked up only in multi-scan views, as a single-scan control has no clipboard
    // layer. A missing child is logged and the set-up goes on with the cloud basket.
    if (multiModel) {
        clipboardNode = root->getChildNode(1);
        if (clipboardNode)
            addClipboard(clipboardNode);
        else
            logStream() << "ModellingControl::initialise ==> Error! No clipboardNode!" << std::endl;
    }
    cloudBasketNode = root->getChildNode(0);
    if (cloudBasketNode)
        addCloudbasket(cloudBasketNode);
    else
        logStream() << "ModellingControl::initialise ==> Error! No cloudbasketNode!" << std::endl;
}

GenListView* ModellingControl::addCloudbasket(RotVkNode* node)
{
    traceModellingControl("ModellingControl::addCloudbasket", "");
    // A second binding replaces the layer (and the panel's list) rather than
    // leaving the old pair behind.
    delete cloudBasketLayer;
    // The basket sits outside any viewpoint, hence the null holder. The constructor links the node
    // to the new layer, replacing the link that the delete above cleared.
    cloudBasketLayer = new GenListView(this, nullptr, "Cloud Basket", node);
    if (panel)
        cloudBasketLayer->listView = panel->addCloudbasket(node);
    return cloudBasketLayer;
}

GenListView* ModellingControl::addClipboard(RotVkNode* node)
{
    traceModellingControl("ModellingControl::addClipboard", "");
    delete clipboardLayer;
    clipboardLayer = new GenListView(this, nullptr, "Clipboard", node);
    if (panel)
        clipboardLayer->listView = panel->addClipboard(node);
    return clipboardLayer;
}

ModControlViewpoint* ModellingControl::addViewpointLayer(
    const std::string& name, int, RotVkNode* node, GenListView* worldLayer)
{
    traceModellingControl("ModellingControl::addViewpointLayer",
        "add Viewpoint " + name + " for RotVkNode " + addressText(node) + " and parent WorldView " + addressText(worldLayer));
    // A single-scan control passes false, so its viewpoint layer has no list layer of its own and
    // node is not linked to it.
    auto* layer = new ModControlViewpoint(this, node, multiModel != 0);
    viewpointLayers.addTail(layer);
    if (panel) {
        GenericListView* list = nullptr;
        // The call yields two things: the page as its result, and the page's object list through
        // the last argument. The list is stored only if there is a list layer to hold it.
        layer->page = panel->addViewpointLayer(name, node, listOf(worldLayer), &list);
        if (multiModel && layer->viewpointList)
            layer->viewpointList->listView = list;
    }
    traceModellingControl("ModellingControl::addViewpointLayer",
        "newViewpoint " + addressText(layer) + " has mcv = " + addressText(layer->page) + "; it's viewpointListView is = "
            + addressText(layer->viewpointList));
    return layer;
}

void ModellingControl::secedeViewpointLayer(ModControlViewpoint* layer)
{
    traceModellingControl("ModellingControl::secedeViewpointLayer", addressText(layer));
    if (!layer) {
        logStream() << "ModellingControl::secedeViewpointLayer ==> viewpoint is NULL!" << std::endl;
        return;
    }
    // As with scan nodes, the layer is only unlinked. It keeps its page and its scan-node layers,
    // and still names this control until reparentViewpointLayer is called on the target.
    viewpointLayers.removeItem(layer);
    traceModellingControl("ModellingControl::secedeViewpointLayer",
        "OLD modelling Control now has " + std::to_string(viewpointLayers.count) + " nodes");
    if (panel)
        panel->secedeViewpointLayer(layer->page);
}

void ModellingControl::reparentViewpointLayer(
    ModControlViewpoint* layer, const std::string& name, GenListView* worldLayer)
{
    traceModellingControl("ModellingControl::reparentViewpointLayer",
        "reparenting Viewpoint " + addressText(layer) + " for parent WorldView " + addressText(worldLayer));
    if (!layer) {
        logStream() << "ModellingControl::reparentViewpointLayer ==> viewpoint is NULL!" << std::endl;
        return;
    }
    if (!multiModel) {
        logStream() << "ModellingControl::reparentViewpointLayer ==> invalid: adding to singleThreeDraw_c!!"
                    << std::endl;
        return;
    }
    // Every layer below has its own control pointer, used to reach the panel. All of them must
    // change together, or part of the sub-tree would go on talking to the old model's panel.
    layer->control = this;
    if (layer->viewpointList)
        layer->viewpointList->control = this;
    for (ListNode<GenListView>* n = layer->imageNodeLayers.head; n; n = n->next)
        n->item->control = this;
    viewpointLayers.addTail(layer);
    // The page is handed to the new panel before it is made current, since it has to belong to
    // that panel to be shown there.
    if (panel && layer->page) {
        panel->reparentViewpointLayer(layer->page, name, listOf(worldLayer));
        traceModellingControl("ModellingControl::setCurrentViewpoint(ModControlViewpoint *currentViewpoint)", "");
        panel->setCurrentViewpoint(layer->page);
    }
}

void ModellingControl::removeViewpointLayer(ModControlViewpoint* layer)
{
    traceModellingControl("ModellingControl::removeViewpointLayer", addressText(layer));
    if (!layer)
        return;
    if (panel && layer->page)
        panel->removeViewpointLayer(layer->page, true);
    // The page went with the panel call above, so the pointer is dropped before the layer is
    // deleted.
    layer->page = nullptr;
    delete layer;
    // Count is read after the delete, which has unlinked the layer. Removing the first of two
    // leaves 1 and shows the other; removing the last leaves 0 and no page is chosen.
    if (viewpointLayers.count > 0)
        setCurrentViewpoint(viewpointLayers.head->item);
}

void ModellingControl::setCurrentViewpoint(ModControlViewpoint* layer)
{
    traceModellingControl("ModellingControl::setCurrentViewpoint(ModControlViewpoint *currentViewpoint)", "");
    if (panel && layer && layer->page)
        panel->setCurrentViewpoint(layer->page);
}

void ModellingControl::setCurrentViewpoint(RotVkNode* node)
{
    // Single-scan layers have no list layer to compare a node with, so the argument is ignored and
    // the first layer is taken.
    if (!multiModel) {
        if (viewpointLayers.head)
            setCurrentViewpoint(viewpointLayers.head->item);
        return;
    }
    for (ListNode<ModControlViewpoint>* n = viewpointLayers.head; n; n = n->next) {
        // The search goes by the node of the layer's own list, so a scan node inside a viewpoint
        // finds nothing here and ends in the log line below.
        if (n->item->viewpointList && n->item->viewpointList->node == node) {
            setCurrentViewpoint(n->item);
            return;
        }
    }
    logStream() << "ModellingControl::setCurrentViewpoint ==> could not find ModControlViewpoint for viewpoint "
                << static_cast<const void*>(node) << std::endl;
}

void ModellingControl::setCurrentImageNodeLayer(ModControlViewpoint* viewpointLayer, GenListView* layer)
{
    if (panel && viewpointLayer)
        panel->showImageNodePage(viewpointLayer->page, listOf(layer));
}

void ModellingControl::setCurrentEntity(ThreeDEntity* entity)
{
    traceModellingControl("ModellingControl::setCurrentEntity", "newCurrentEntity = " + addressText(entity));
    // Remembered even without a panel, so getCurrentEntity answers either way. The pointer is not
    // owned.
    currentEntity = entity;
    if (panel)
        panel->setCurrentEntity(entity ? entity->getListItem() : nullptr);
}

void ModellingControl::showPanel(int moveIntoView)
{
    if (!panel)
        return;
    // The frame is shown first and its place is applied afterwards.
    panel->showFrame(moveIntoView);
    applyModellingControlPlace(panel);
}

void ModellingControl::setTitle(const std::string& text)
{
    if (panel)
        panel->setTitle(text);
}

// ---- panel commands ----

void ModellingControl::undo()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->undo();
}

void ModellingControl::redo()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->redo();
}

void ModellingControl::moveUnusedCloudsToCloudBasket()
{
    // This command and the next share one hook; true limits it to unused clouds, false takes them
    // all.
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->moveCloudsToCloudBasket(true);
}

void ModellingControl::moveAllCloudsToCloudBasket()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->moveCloudsToCloudBasket(false);
}

void ModellingControl::deactivateAllClouds()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->deactivateAllClouds();
}

void ModellingControl::upgradeObjects()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->upgradeObjects();
}

void ModellingControl::emptyNode(RotVkNode* node)
{
    if (!node)
        return;
    // An object leaves every list that holds it as it is deleted.
    while (node->getObjectList().head)
        delete node->getObjectList().head->item;
    // One redraw after the loop covers all the deletions, instead of one for each object.
    node->redrawView();
}

void ModellingControl::emptyClipboard() { emptyNode(clipboardNode); }

void ModellingControl::emptyCloudBasket() { emptyNode(cloudBasketNode); }

void ModellingControl::saveSelectedGroups() { }

void ModellingControl::showAllObjects()
{
    // The four commands from here on walk the whole tree below the bound world view, each with a
    // different member function of ThreeDEntity. Before initialise, or after it was given null,
    // they do nothing.
    if (baseNode)
        baseNode->traverseTree(&ThreeDEntity::showBranch, 1);
}

void ModellingControl::hideAllObjects()
{
    if (baseNode)
        baseNode->traverseTree(&ThreeDEntity::hideBranch, 1);
}

void ModellingControl::enableAllObjects()
{
    if (baseNode)
        baseNode->traverseTree(&ThreeDEntity::enableBranch, 1);
}

void ModellingControl::disableAllObjects()
{
    if (baseNode)
        baseNode->traverseTree(&ThreeDEntity::disableBranch, 1);
}

void ModellingControl::displayObjectsOfType()
{
    if (ModellingControlViewHooks* commands = commandsOf(view))
        commands->showStatus("(This action disabled in this version.)");
}
