#pragma once
// ModellingControl: the model side of a 3D view's Modelling Control. It
// mirrors the view's scene tree as layers, one per node, each tied to one
// list of the panel (ModellingControlPopUp) in which the node's objects show
// as items:
//
//   ModControlViewpoint  the layer of a world view or a viewpoint (not to be
//                        confused with ModellingControlViewpoint, the page
//                        of the panel that shows it);
//   GenListView          the layer of one node: a scan node, the cloud basket,
//                        the clipboard, or a viewpoint's own object list (not
//                        to be confused with GenericListView, the widget of
//                        the panel that shows its items).
//
// The scene tree decides when layers are made, detached, re-attached and
// removed (RotVkNode::idItemModCtrlSetup and its siblings); this class does
// what each of those means for the layers and the panel. Every panel call is
// skipped while the panel has not been made.

#include "math/List.h"
#include "services/NotAvailable.h"

#include <string>

class GenericListView;
class ModControlViewpoint;
class ModellingControl;
class ModellingControlPopUp;
class ModellingControlViewpoint;
class RotVkNode;
class ThreeDEntity;
class threeDrawClass_c;

// The layer of one node (see above).
class GenListView : public MyNode {
public:
    // Takes the node's side of the link: the node's layer becomes this one.
    GenListView(ModellingControl* control, ModControlViewpoint* viewpointLayer, const std::string& name,
        RotVkNode* node);
    // The node, when it still lives, forgets its layer; the panel list stays
    // with the panel.
    ~GenListView() override;
    GenListView(const GenListView&) = delete;
    GenListView& operator=(const GenListView&) = delete;

    // The node is going: the layer stays without one.
    void forgetNode() { node = nullptr; }

    std::string name;
    RotVkNode* node = nullptr;
    ModellingControl* control = nullptr;
    // The viewpoint layer that holds this one; null for the cloud basket and
    // the clipboard.
    ModControlViewpoint* viewpointLayer = nullptr;
    GenericListView* listView = nullptr; // owned by the panel
};

// The layer of a world view or a viewpoint (see above).
class ModControlViewpoint : public MyNode {
public:
    // withList: the layer gets its own list layer for the node (multi-scan
    // views; the single-scan view's one viewpoint layer has none).
    ModControlViewpoint(ModellingControl* control, RotVkNode* node, bool withList);
    // Deletes its own list layer and its scan-node layers; the panel removes
    // the page itself.
    ~ModControlViewpoint() override;
    ModControlViewpoint(const ModControlViewpoint&) = delete;
    ModControlViewpoint& operator=(const ModControlViewpoint&) = delete;

    // A layer for a scan node in this viewpoint, with its image page in the
    // panel. The kind number plays no part (callers pass 0).
    GenListView* addImageNodeLayer(const std::string& name, int kind, RotVkNode* node, GenListView* worldLayer);
    // Before a scan node moves to another viewpoint: the layer leaves this
    // one, its image page leaves the page; both survive for
    // reparentImageNodeLayer.
    void secedeImageNodeLayer(GenListView* layer);
    // After the move, on the new viewpoint's layer (multi-scan controls only).
    void reparentImageNodeLayer(GenListView* layer, GenListView* worldLayer);
    // Deletes a scan-node layer and its image page; the page stays showing.
    void removeImageNodeLayer(GenListView* layer);
    // The page takes the node's new name.
    void renameLayer(const std::string& newName);

    ModellingControl* control = nullptr;
    GenListView* viewpointList = nullptr; // owned
    List<GenListView> imageNodeLayers; // owned
    ModellingControlViewpoint* page = nullptr; // owned by the panel
};

class ModellingControl {
public:
    // multiModel: 1 in a multi-scan model view, 0 in a single-scan view.
    ModellingControl(int multiModel, threeDrawClass_c* view);
    // The two fixed layers, every viewpoint layer, then the panel.
    ~ModellingControl();
    ModellingControl(const ModellingControl&) = delete;
    ModellingControl& operator=(const ModellingControl&) = delete;

    // The control of a view, or null (controls register themselves with
    // their view while they live).
    static ModellingControl* ofView(const threeDrawClass_c* view);
    // The control of the node's view when that control has its panel.
    static ModellingControl* activeFor(const RotVkNode* node);

    // Binds the control to a world view: drops the viewpoint layers and
    // makes the cloud-basket (child 0) and, in multi-scan views, the
    // clipboard (child 1) layers.
    void initialise(RotVkNode* root);
    GenListView* addCloudbasket(RotVkNode* node);
    GenListView* addClipboard(RotVkNode* node);

    // A layer for a world view (kind 0) or viewpoint (kind 1); node may be
    // null (the single-scan view's one layer). The kind plays no part.
    ModControlViewpoint* addViewpointLayer(
        const std::string& name, int kind, RotVkNode* node, GenListView* worldLayer);
    // Before the layer's viewpoint moves to another model: the layer leaves
    // this control and its page the panel; both survive.
    void secedeViewpointLayer(ModControlViewpoint* layer);
    // After the move, on the target model's control (multi-scan only).
    void reparentViewpointLayer(ModControlViewpoint* layer, const std::string& name, GenListView* worldLayer);
    // Deletes the layer and its page; the first layer left is shown.
    void removeViewpointLayer(ModControlViewpoint* layer);
    void setCurrentViewpoint(ModControlViewpoint* layer);
    // The layer whose own list layer is node's (multi-scan), or the first
    // layer (single-scan).
    void setCurrentViewpoint(RotVkNode* node);
    void setCurrentImageNodeLayer(ModControlViewpoint* viewpointLayer, GenListView* layer);

    void setCurrentEntity(ThreeDEntity* entity);
    void showPanel(int moveIntoView);
    void setTitle(const std::string& text);

    // The panel's commands.
    void undo();
    void redo();
    void moveUnusedCloudsToCloudBasket();
    void moveAllCloudsToCloudBasket();
    void deactivateAllClouds();
    void upgradeObjects();
    void emptyClipboard();
    void emptyCloudBasket();
    void saveSelectedGroups();
    void showAllObjects();
    void hideAllObjects();
    void enableAllObjects();
    void disableAllObjects();
    void displayObjectsOfType();

    // The panel is made by createModellingControlPanel, which hands it over.
    void setPanel(ModellingControlPopUp* newPanel);
    ModellingControlPopUp* getPanel() const { return panel; }
    int isMultiModel() const { return multiModel; }
    threeDrawClass_c* getView() const { return view; }
    RotVkNode* getBaseNode() const { return baseNode; }
    ThreeDEntity* getCurrentEntity() const { return currentEntity; }
    GenListView* getCloudBasketLayer() const { return cloudBasketLayer; }
    GenListView* getClipboardLayer() const { return clipboardLayer; }

    // Set-up counter of the scene tree's guarded layer set-ups: 0 at
    // construction and after initialise; negative turns the limit off.
    int setupCount = 0;
    List<ModControlViewpoint> viewpointLayers; // owned

private:
    void deleteViewpointLayers();
    // Deletes every object held by node (cloud basket, clipboard).
    void emptyNode(RotVkNode* node);

    int multiModel;
    ModellingControlPopUp* panel = nullptr; // owned
    GenListView* cloudBasketLayer = nullptr; // owned
    GenListView* clipboardLayer = nullptr; // owned
    ThreeDEntity* currentEntity = nullptr;
    threeDrawClass_c* view;
    RotVkNode* baseNode = nullptr;
    RotVkNode* clipboardNode = nullptr;
    RotVkNode* cloudBasketNode = nullptr;
};

// What the panel commands need of the 3D view, which lives in a library
// above this one. The view implements it and hands it out through
// SceneViewHooks::getModellingControlHooks; without a view the commands do
// nothing, and a view that leaves a command out says it is not available.
class ModellingControlViewHooks {
public:
    virtual ~ModellingControlViewHooks() = default;
    virtual void undo() { reportNotAvailable("ModellingControlViewHooks::undo"); }
    virtual void redo() { reportNotAvailable("ModellingControlViewHooks::redo"); }
    virtual void moveCloudsToCloudBasket(bool /*unusedOnly*/)
    {
        reportNotAvailable("ModellingControlViewHooks::moveCloudsToCloudBasket");
    }
    virtual void deactivateAllClouds() { reportNotAvailable("ModellingControlViewHooks::deactivateAllClouds"); }
    virtual void upgradeObjects() { reportNotAvailable("ModellingControlViewHooks::upgradeObjects"); }
    virtual void showStatus(const std::string& /*text*/) { }
    // The view deletes its Modelling Control (its world view's layer went).
    virtual void deleteModellingControl() { }
};

// Writes a trace line when modellingControlDebug is set.
void traceModellingControl(const char* where, const std::string& text);
// An object's address as the traces show it.
std::string addressText(const void* pointer);
