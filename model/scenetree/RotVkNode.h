#pragma once
// RotVkNode: a node of the scene tree of a 3D view.
//
// Level 0 is the world view (the root, kind name "baseNode"), level 1 a
// viewpoint, level 2 a scan node (the ImageNode subclass). A node holds its
// pose relative to its parent, its display name, its top-level model objects
// (owned), its targets, its browser item and its Modelling Control layer, and
// points to the view that owns its tree.
//
// Pose: a rotation vector r (axis times angle in radians) and a translation
// t, so that a point p of the node is R(r) p + t in its parent. The node also
// keeps the pose pair built from them (math/MatFunctions.h buildTransformPair):
// a rotation matrix and a translation matrix, 16 doubles each, row-major,
// translation in the last row, for row vectors:
//     (p, 1) x translationMatrix x rotationMatrix = (R(r) p + t, 1).
// getTransfToLevel answers in that row-vector convention; getCombinedRT
// answers a Matrix in the column convention (translation in the last column).
// The view's system translation is part of no node's pose.
//
// World-view children: the fixed children come first and carry the skip
// flag (multi-model views: 0 "CloudBasket", 1 "Clipboard"; single-scan views:
// 0 "CloudBasket"); the viewpoints follow. In a multi-model view the first
// viewpoint is the Survey viewpoint. getViewpoints finds them for both kinds.
//
// Children are not destroyed by the destructor: clearNode destroys them.

#include "math/Vector3.h"
#include "model/entities/ModelUndoHistory.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/GraphNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "scanfiles/ScanFileTypes.h"
#include "targets/TargetMap.h"

#include <array>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class EntityListViewItem;
class GenListView;
class Matrix;
class ScanObject;
struct RegisteredViewpoint;
class ThreeDEntity;
class threeDrawClass_c;

// Which viewpoints of a world view getViewpoints gives.
enum class ViewpointSet {
    All, // every viewpoint (the Survey viewpoint of a multi-model view included)
    Scan // the viewpoints that hold scans (the Survey viewpoint left out)
};

class ModelDocument;
class RotVkNode : public GraphNode {
public:
    // The level is 0 without a parent, else the parent's plus 1. A new
    // viewpoint is named "_1" (or the next free "_<n>") until its maker
    // names it.
    RotVkNode(threeDrawClass_c* view, RotVkNode* parent, const char* kindName);
    ~RotVkNode() override;

    RotVkNode(const RotVkNode&) = delete;
    // Makes this node a copy of other without its children: name (made
    // unique among viewpoints), pose, clones of other's top-level objects,
    // placement, visibility, level and registration-reference flag; the copy
    // gets its Modelling Control layer and browser item where it stands.
    RotVkNode& operator=(const RotVkNode& other);

    // ---- virtual operations; scan nodes give the behaviour where the base
    // has none ----
    virtual void moveBubbleToTarget(const Vector3d& /*position*/) { }
    virtual void raiseBubbleWindows() { }
    // Loads the node's scan (scan nodes); the column ranges of a scanner
    // scan to load, empty for the whole scan.
    virtual void loadImage(bool /*quiet*/, std::list<LoadBox> /*columnRanges*/) { }
    virtual void loadImage2() { }
    virtual void unloadImage() { }
    virtual void takeActiveScan() { }
    virtual void saveHeader() { }
    virtual void displayImage();
    virtual void displayBubble(bool imageStyle);
    // Forwards to every child in order.
    virtual void updateBubbleMatrices();
    virtual void removeTarget(const std::string& /*name*/) { }
    virtual void updateTarget(const std::string& /*oldName*/, const std::string& /*newName*/) { }
    // "Find AutoTargets in all Scans" on the world view: every scan of the
    // scan viewpoints finds its targets, and one message says how many it
    // found in which scan. Nothing on other nodes.
    virtual void findAutoTargets();
    virtual void showThinnedPoints(bool /*show*/) { }
    // 6 for the world view, 7 for other levels (scan nodes: 8).
    virtual int getPopUpMenuCode() const { return niveau == 0 ? 6 : 7; }
    virtual bool setTargetUsed(const std::string& /*name*/, bool /*used*/) { return true; }
    // The scan the node holds; null here, scan nodes answer theirs while it
    // is loaded.
    virtual ScanObject* getImageInterface() const { return nullptr; }
    // Scan nodes redraw their 2D window when it is open on their image.
    virtual void redrawImageWindow() { }

    // ---- drawing and view placement ----
    // Draws the node and its subtree under its pose; highlight 1 marks the
    // active node's scan positions.
    virtual void drawNode(int highlight);
    // Passes the scan positions of the subtree down (scan nodes draw them).
    virtual void drawScanPosition(int highlight);
    // Calls the display list of every object of the node's undo history that
    // is shown, compiling dirty lists first, each in its own frame. A frame
    // compiles lists for a limited time only: the objects whose lists are
    // still to compile are drawn by the frames that follow, which the view is
    // asked for (SceneViewHooks::drawRestLater), so that a model of hundreds
    // of thousands of objects never holds the program in one paint.
    void drawUndoObjects();
    // Compiles the display lists that the node drawing would compile (those
    // of the shown objects of the world view's undo history that need it),
    // in batches: after each batch progress(compiled, total) is called, and
    // an answer of false stops it (answers false then). The view's GL
    // context must be current. Answers true when every list is compiled.
    bool compileObjectLists(const std::function<bool(long long compiled, long long total)>& progress);
    // Puts the view's camera at the node, turned by the rotation offset and
    // moved by the position offset; the camera mode, or in mode 1 the answer
    // of the view's lookAt.
    virtual int viewFromNode(const Vector3d& rotationOffset, const Vector3d& positionOffset);
    // Makes the node active and looks from its origin at the target.
    virtual void moveToTarget(const Target* target);
    // Makes the node active and looks from it as its scanner did.
    virtual void moveToViewpoint();
    // The node that carries the view's camera: the world view while the
    // active node places the camera dynamically (or there is none), else
    // the active node.
    RotVkNode* getCameraNode() const;

    // ---- scan files of the subtree (RotVkNodeScans.cpp) ----
    // Renames the node (a viewpoint only to a name no other viewpoint has):
    // name, browser item, Modelling Control page and placement dialog. False
    // when refused.
    bool renameNode(const char* newName);
    // The node's placement command: makes the node active and opens the
    // Viewpoint Placement dialog on it.
    void placement();
    // On a world view: every "qjc" scan node of the scan viewpoints whose
    // name starts with the first path component (the stub) of oldPath as a
    // whole component gets the stub of newPath in its place.
    void renameScanFiles(const std::string& oldPath, const std::string& newPath);
    // On a world view: records for every scan node whether its scan file is
    // found along the search path and marks the missing ones; the number of
    // children.
    int checkScanFiles();
    // The count of loaded scans of a viewpoint; the item shows loaded while
    // it is positive.
    void incrementLoaded();
    void decrementLoaded();
    int getLoadedCount() const { return loadedCount; }
    // The icon of the node and its ancestors (up to the world view or the
    // first node without an item) with the missing-scan mark.
    void markMissingScan(bool missing);

    // ---- registration (RotVkNodeRegistration.cpp) ----
    // Rebuilds the node's own target map from its children (each child's
    // targets under the child's pose) and copies it into out. Scan nodes
    // give their scan's targets.
    virtual TargetMap& collectTargets(TargetMap& out);
    // Registers the node's collected targets against the survey and bundle
    // sets (world-view frame). A valid pose goes to receiver; batch defers
    // the messages to registrationWarnings. True when the pose was valid;
    // the pose outputs are zero otherwise.
    // matchCount (when given) receives the number of matched targets.
    bool reRegistration(TargetMap& survey, TargetMap& bundle, Vector3d& rotationOut, Vector3d& translationOut,
        RotVkNode* receiver, bool batch, int* matchCount = nullptr);
    void registerInPlace(TargetMap& survey, TargetMap& bundle);
    // On a world view: registers every scan viewpoint once, those sharing
    // the most names with the survey first. registered (when given)
    // receives the viewpoints whose pose was valid, with their matches.
    void registerPass(TargetMap& survey, TargetMap& bundle, bool showProgress,
        std::vector<RegisteredViewpoint>* registered = nullptr);
    // On a world view: up to passes Register passes, the bundle rebuilt
    // after each from the viewpoints registered with three or more matches;
    // stops early once the poses have settled. Gives the number of passes
    // run; unregistered (when given) receives the scan viewpoints that the
    // last pass could not register.
    int bundleAdjust(TargetMap& survey, TargetMap& bundle, int passes, std::vector<RotVkNode*>* unregistered = nullptr);
    // On a world view: 0 register all scans (or the locked bundle to the
    // survey), 1 register and bundle adjust, 2 bundle adjust. A failure
    // leaves every pose and scan header as it was; false then, and when the
    // user declines.
    bool registerModel(int mode);
    // On a viewpoint: registers it with its targets, its messages shown.
    void registerWithTargets();
    // Gives the survey targets matched by this node's used targets the
    // node's target orientations, turned into the world frame.
    void transferTargetOrientations(TargetMap& survey);
    // Moves the node's pose into its children and makes its own the
    // identity. fromMenu moves every child; otherwise the Survey viewpoint
    // keeps its pose.
    void propagate(bool fromMenu);
    // On a viewpoint: makes it the only registration reference of its world.
    void makeRegistrationReference();
    // The bundle node, made as "Bundle" under the Survey viewpoint when there
    // is none (force clear: only in the "Miscellaneous" discipline). Null
    // without a Survey viewpoint.
    RotVkNode* ensureBundleNode(bool force);
    // On a world view: writes every scan viewpoint's pose into its scans'
    // "qjc" headers. silent only probes whether the first scan file found
    // can be written, without writing anything.
    bool updateScanHeaders(bool silent);
    // On a world view: the first viewpoint or scan node whose browser item
    // has the type (viewpoints in order, each followed by its scan nodes),
    // and all of them.
    RotVkNode* findNodeByItemType(int type) const;
    std::vector<RotVkNode*> findNodesWithItemType(int type) const;
    // The type code of the node's browser item; 0 without one.
    int getItemType() const;

    // ---- traffic lights (RotVkNodeLights.cpp) ----
    // The lights of every target of the node's own map against two reference
    // sets (world-view frame); results (when given) receives the consistency
    // value of each match. True.
    bool computeTargetLights(const TargetMap& first, const TargetMap& second,
        std::vector<std::pair<double, std::string>>* results = nullptr);
    // computeTargetLights against the sets this node is judged by.
    void computeNodeLights();
    // World view: every child's lights; viewpoint: its children's and its
    // own; scan node: nothing. True.
    bool updateTrafficLight();
    // Every scan node and viewpoint of the world view, scans loaded for it
    // when they are not. True.
    bool updateTrafficLights();
    // The lights of every target the tree holds as it stands (scans loaded,
    // survey data, the bundle), each viewpoint's and its children's; no
    // scan is loaded for it (the Registration task chosen shows them).
    void updateLightsOfHeldTargets();
    // The survey set (every survey data node) and the bundle set (the bundle
    // node), in the world-view frame.
    void gatherReferenceTargets(TargetMap& survey, TargetMap& bundle) const;
    // Updates the node's traffic light and repaints the list that shows its
    // item; the item (null for a null node or one without an item).
    static EntityListViewItem* refreshStatusItem(RotVkNode* node);

    // ---- progress run by this node ----
    // cancellable gives the progress box a Cancel button.
    void startNodeProgress(int total, const std::string& title, bool cancellable = false);
    void stepNodeProgress();
    // Closes the progress when this node opened it.
    void endNodeProgress();
    // Whether the user has cancelled the progress this node opened (the
    // box is given the chance to take the click first). Once true it stays
    // true until the node opens a progress again.
    bool nodeProgressCancelled();

    // ---- Modelling Control layers (RotVkNodeModCtrl.cpp) ----
    // Whether the node's view has its Modelling Control panel.
    bool modCntrlActive() const;
    // Gives the node its layer in the view's Modelling Control (a scan node
    // of a multi-model view only when it has objects, is the Bundle or
    // force is set); the new layer, or null. Nothing without a panel.
    GenListView* idItemModCtrlSetup(bool force);
    // idItemModCtrlSetup without force, as a tree callback.
    void setupModCntrlCallback();
    // Layer set-up over the subtree, at most 21 nodes until the view's
    // first full rebuild (rebuildModCntrl) turns the limit off.
    void setupModCntrlTree();
    // Before and after a viewpoint or scan node moves to another model or
    // viewpoint: the layer is detached, then attached where the node now is.
    void idItemModCtrlSecede();
    void idItemModCtrlReparent();
    // The node's layer leaves the Modelling Control (the world view's, or a
    // single-scan view's scan node's, takes the whole control with it).
    void removeFromModCntrl();
    // Shows the node's layer in the panel (made first when it has none).
    void setCurrentInModCntrl();
    // Hosts every object of list and its sub-objects at this node, which
    // puts their items into the node's layer.
    void reparent3DObjectList(List<ThreeDEntity>& list);
    void reparentObjectsCallback();
    void reparentAllObjects();
    // Makes every layer of the subtree and shows the world view's page.
    void rebuildModCntrl();

    // ---- node moves and state (RotVkNodeModCtrl.cpp) ----
    // A viewpoint moved into the world view target (graph already relinked).
    void moveNode(RotVkNode* target);
    // The scan node's own move under the viewpoint newParent (graph already
    // relinked): keep carries its Modelling Control layer along, else the
    // layer stays where the viewpoint's page puts it.
    void moveScanNode(RotVkNode* newParent, int keep);
    // A viewpoint moved under a world view or a scan node under a viewpoint,
    // with its whole subtree (graph already relinked).
    void moveSubGraph(RotVkNode* newParent, int scanFlag);
    void setDynamic(int value);
    void show();
    void hide();
    // False when the node's used targets (three or more) lie nearly on one
    // line (second principal spread below 0.5); true otherwise.
    bool checkTargetGeometry();

    // ---- node commands (NodeCommands.cpp, RotVkNodeCopy.cpp) ----
    // Runs entry index of the node menu menu (0 world view, 1 viewpoint, 2
    // scan node); 1.
    int executeNodeMenuItem(int menu, int index);
    // Pastes the node clipboard onto this node: cut nodes move here, copied
    // ones are copied here with their subtrees.
    void pasteNode();
    // A copy of this node and its subtree under destination (a viewpoint
    // onto a world view, a scan node onto a viewpoint); null otherwise.
    RotVkNode* copySubGraph(RotVkNode* destination);
    // A copy of this viewpoint (children left out) under the world view
    // destination; null for any other pair. Scan nodes copy their scan.
    virtual RotVkNode* copyNode(RotVkNode* destination);
    // The rename command: asks for a name until one is taken or the user
    // cancels.
    void rename();
    // On a viewpoint: opens the shared Viewpoint Registration dialog on it.
    void registerWithObjects();
    // Repaints the bubble windows of the scan nodes two levels below.
    void repaintBubbleWindows();

    // ---- adding nodes, scan import and surveys (NodeImport.cpp) ----
    // On a world view: a new viewpoint. On the Survey viewpoint: a survey
    // data node read from a file the user chooses (null when none is chosen
    // or it cannot be read). On another viewpoint with fromMenu set: a scan
    // node for the scan of the current single-scan view; with it clear: a
    // new empty scan node. Null on a scan node.
    RotVkNode* addNode(bool fromMenu);
    // Viewpoint entry "&Add Active Scan" ("Load Survey" on the Survey
    // viewpoint).
    void addToThisNode();
    // World-view entries: empty set asks for names and a number of empty
    // viewpoints; clear asks for scan files, one viewpoint each.
    void addToTheseNodes(bool empty);
    // On a world view: a scan node per file (names with '/' or '\'); with
    // viewpoint null each file gets a viewpoint of its own, placed by the
    // pose its scan stores, else all go under viewpoint.
    void importScanFiles(const std::vector<std::string>& files, RotVkNode* viewpoint);
    // Scan-node entry: the distances between this node's targets and the
    // same names in a survey file the user chooses, summed in the world frame
    // into the measurement log. The sum, or -1 when nothing was compared.
    double calculateErrorsToSurvey();
    // Thins the visible scans below this node and those of the view to the
    // spacing (metres); -1 only reports the cancel.
    void thinScanPoints(double spacing);
    // On a world view: writes every scan viewpoint's pose into its "qjc"
    // scans, after asking; the scans whose header could not be written are
    // named at the end. The number of scans written.
    int applyTransformsToScans();

    // ---- node and target exports (NodeExports.cpp) ----
    // The node list (".ovo") of this node's world view, to a file the user
    // chooses.
    void exportNodes();
    // The node-list text: the offset line, tie-ins (through the view; only
    // the selected ones with a selection), the targets when asked, and the
    // scan sites: all without a selection, else those of the scan nodes
    // that are selected or whose viewpoint is.
    std::string nodeListText(bool withTargets, const std::set<const RotVkNode*>* selected);
    // The name and world position of every point object of the world view's
    // object list, in list order.
    std::vector<std::pair<std::string, Vector3d>>& collectPointObjects(
        std::vector<std::pair<std::string, Vector3d>>& out);
    // On a world view: the target report (CSV, aligned text or crd form by
    // the extension) to fileName; an empty name asks for one.
    void writeTargetReport(std::string fileName);
    // The report before conversion (lines of comma-separated fields).
    std::string targetReportText(bool crd);
    // One scan node's block of the report against the survey or the bundle.
    void writeScanTargetDifferences(std::multimap<std::string, std::pair<std::string, Vector3d>>& statistics,
        std::string& out, bool crd, double& errorSum, int& errorCount, bool bundle);
    void writeBundleStatistics(
        const std::multimap<std::string, std::pair<std::string, Vector3d>>& statistics, std::string& out);
    // Scan-node entry "Export as CRD": what a line holds is not settled, so
    // nothing is written and the user is told.
    void exportCrd();

    // ---- model report (ModelReportWriter.cpp, ModelReportReader.cpp) ----
    // On a world view: writes the model report to fileName, asking before it
    // replaces a file. toFile false writes the model into its model database
    // instead (fileName unused), through the installed ModelDatabaseHooks.
    void exportModelReport(std::string& fileName, bool toFile);
    // On a world view of a new model view: adds what the report holds. False
    // (with the error shown and nothing added) for a file that cannot be
    // read or is damaged.
    bool readModelReport(const std::string& fileName);
    // On a world view of a new model view: adds the model of that name read
    // from the model database. False, with nothing added, when it cannot be
    // read whole.
    bool readModelDatabase(const std::string& modelName);
    // On a world view: writes the report targets read for every scan node
    // into its scan file, after asking.
    void writeModelReportTargetsToImages();

    // ---- browser items (RotVkNodeItems.cpp) ----
    // The node's browser item, made when the node has a view and no item
    // yet: the world view's at the top of its view's node list, a
    // viewpoint's (125; 124 for the Survey viewpoint) and a scan node's (102
    // with a scan, 103 without; under the Survey viewpoint 141 for "Bundle",
    // 140 for the others) under the parent's item. Null when it cannot be
    // made.
    EntityListViewItem* idItem();
    // -1 for a node that is not a viewpoint; else the viewpoint's item type,
    // which with apply also goes to its existing item.
    int setViewpointItemType(bool apply);
    // 125 for a viewpoint; else 124 for a node named "Survey", 125 for the
    // world view, and from the parent's child 2: 122 when its item is a
    // Survey item, else 125; -1 when that child has no item and is another
    // node.
    int getItemTypeCode() const;
    // With preferViewItem in a single-scan view: the item of the view's
    // scan document; otherwise the node's own item.
    EntityListViewItem* getListItem(bool preferViewItem) const;
    // Forget the item without deleting it (the browser deletes child items
    // with their parent).
    void clearListItem() { theTreeObject = nullptr; }
    void clearItemPointer() { theTreeObject = nullptr; }
    // Deletes the node's item and forgets the items of the whole subtree.
    void destroyListItems();
    // The last viewpoint of the world view that is the registration
    // reference, or null.
    RotVkNode* getReferenceViewpoint() const;
    // A viewpoint whose first child holds a scan.
    bool firstScanLoaded() const;
    // The scan nodes named "*.qjc*" of the viewpoints from child 3 on; 0
    // with fewer than four children.
    int countQjcScans() const;

    // ---- node menus (NodeMenus.cpp) ----
    // Builds the world-view, viewpoint and scan-node menus once.
    static void initNodeMenus();
    // Sets flags[i] for every entry of the node's menu that its state and
    // the active discipline leave out; flags is as long as the menu.
    void getTopMenuFilter(std::vector<char>& flags) const;

    // ---- accessors ----
    int getLevel() const { return niveau; }
    threeDrawClass_c* getView() const { return view; }
    // The node's model has a change the user made (its view marks it
    // modified, so that closing asks before it is lost).
    void markModelModified() const;
    void setView(threeDrawClass_c* v) { view = v; }
    // The document of the node's model: the world node's (null while the
    // tree belongs to none). ModelDocument::setWorldNode sets it.
    ModelDocument* getDocument() const;
    void setDocument(ModelDocument* owner) { document = owner; }
    // The display name (never null).
    const char* getName() const;
    std::string getNameString() const;
    // The name as the user reads it in the browser, the Modelling Control
    // and messages: a scan's path with the system's separators (the name
    // itself keeps those the model's file gave it).
    std::string getShownName() const;
    RotVkNode* getParentNode() const;
    RotVkNode* getChildNode(int i) const;
    // The world view of the node's tree: the view's world view when the view
    // answers one, else the root of the node's own tree when that root is a
    // world view (a tree no view holds yet); null otherwise.
    RotVkNode* getWorldView() const;
    // The view's active node (null without a view).
    RotVkNode* getCurrentNode() const;
    int isCurrentNode() const;
    // Makes the node the view's active node unless it is already.
    void makeCurrent();
    void redrawView() const;

    List<ThreeDEntity>& getObjectList() { return objects; }
    const List<ThreeDEntity>& getObjectList() const { return objects; }
    // The objects deleted from this node that Undo can still bring back
    // (ModelUndoHistory::deleteObject); owned, out of every list of the
    // model.
    List<ThreeDEntity>& getDeletedObjects() { return deletedObjects; }
    const List<ThreeDEntity>& getDeletedObjects() const { return deletedObjects; }
    ModelUndoHistory& getUndoHistory() { return undoHistory; }
    ObjectConnections& getObjectConnections() { return connections; }
    TargetMap& getTargetMap() { return targets; }
    bool getTargetsGathered() const { return targetsGathered; }
    void setTargetsGathered(bool on) { targetsGathered = on; }
    bool isRegistrationReference() const { return registrationReference; }
    void setRegistrationReference(bool on) { registrationReference = on; }
    EntityListViewItem* getTreeObject() const { return theTreeObject; }
    void setTreeObject(EntityListViewItem* item) { theTreeObject = item; }
    GenListView* getModCtrlLayer() const { return modCtrlLayer; }
    void setModCtrlLayer(GenListView* layer) { modCtrlLayer = layer; }
    bool getVisibility() const { return isVisible; }
    // Shows (on) or hides the node and its subtree; a node's item (not the
    // world view's) shows the change.
    void setVisibility(bool on);
    int getDynamicPlacement() const { return dynamicPlacement; }
    void setDynamicPlacement(int value) { dynamicPlacement = value; }
    int getSkipTraversal() const { return skipTraversal; }
    // Fixed children are skipped by the traversals and tree walks.
    void setSkipTraversal(int value) { skipTraversal = value; }

    // ---- pose ----
    // Stores the two vectors only; rebuildMatrices makes the matrices follow.
    void setRT(double rx, double ry, double rz, double tx, double ty, double tz);
    void getRT(double& rx, double& ry, double& rz, double& tx, double& ty, double& tz) const;
    const Vector3d& getRotation() const { return rotation; }
    const Vector3d& getTranslation() const { return translation; }
    // The two matrices from the vectors (buildTransformPair); an open
    // Viewpoint Placement window of the node shows the pose.
    void rebuildMatrices();
    // The vectors from the two matrices (decomposeTransform).
    void refreshVectorsFromMatrices();
    double* getRotationMatrix() { return rotationMatrix; }
    double* getTranslationMatrix() { return translationMatrix; }
    const double* getRotationMatrix() const { return rotationMatrix; }
    const double* getTranslationMatrix() const { return translationMatrix; }

    // ---- transforms ----
    // The row-major 4x4 that maps a row vector (x, y, z, 1) of this node to
    // the frame above the ancestor at level L (L = 0: world coordinates, the
    // world view's own pose included). L < 0 goes on into the view's eye
    // coordinates. withoutTranslation leaves every translation out. Fills
    // out (16 doubles) and returns it.
    double* getTransfToLevel(double* out, int level, bool withoutTranslation) const;
    // The same map as a column-convention Matrix (4x4), into the frame of the
    // ancestor at level L, that ancestor's own pose left out. L < 0 also
    // goes through the camera.
    Matrix& getCombinedRT(Matrix& out, int level, bool withoutTranslation) const;
    // point, given in other's frame, in this node's frame. level -2: through
    // the common ancestor (level 1 when there is none); -1: point in eye
    // coordinates of the view; otherwise through the ancestors at that level.
    Vector3d& transformPointToNode(Vector3d& out, const RotVkNode* other, const Vector3d& point, int level) const;
    // A point of this node in the frame given by L (as getTransfToLevel),
    // and back.
    Vector3d& pointToLevel(Vector3d& out, double x, double y, double z, int level, bool withoutTranslation) const;
    Vector3d& pointFromLevel(Vector3d& out, double x, double y, double z, int level, bool withoutTranslation) const;
    // The node's origin in world coordinates; (0,0,0) for a hidden node.
    Vector3d& getScanPosition(Vector3d& out) const;
    // The deepest node on both root paths; null when the roots differ.
    static const RotVkNode* commonAncestor(const RotVkNode* a, const RotVkNode* b);

    // ---- viewpoints of a world view ----
    // The viewpoints of this world view in order (empty on other levels).
    std::vector<RotVkNode*> getViewpoints(ViewpointSet set = ViewpointSet::All) const;
    int countViewpoints(ViewpointSet set = ViewpointSet::All) const;

    // ---- naming ----
    // Takes the text with every '/' turned into '\'; a viewpoint's name is
    // made unique among the world view's children ("A" -> "A_1", "A_2", ...,
    // or "A copy", "A copy2", ... in copy mode). A null text is ignored.
    void setName(const char* text);
    // -1 when the node is not a viewpoint; 0 when candidate is its own name;
    // 1 when a child of the world view is named candidate; else 0.
    int nameExists(const std::string& candidate) const;
    // The first scan node (viewpoints in order, then their scan nodes) named
    // text ('/' read as '\'); null when none is.
    RotVkNode* findNodeByName(const char* text) const;
    // The default name of a new object of a type: "pipe<N>" and the like,
    // N the number of objects of this node, stepped on past every number
    // whose name an object of the model already has. Empty for a type
    // without one.
    std::string defaultObjectName(int type) const;
    // The first of prefix + from, prefix + (from + 1), ... that no object of
    // this node's model (the whole tree the node belongs to, every object
    // with its sub-objects) is listed by; *number takes its number. Every
    // path that names a new object by a counter takes its name from here.
    std::string freeObjectName(const std::string& prefix, long long from, long long* number = nullptr) const;
    // As defaultObjectName, with the names the model holds taken from taken
    // (collected once for a run of new objects, such as a report's, rather
    // than by a walk of the model for each); the name given joins taken.
    std::string defaultObjectName(int type, std::unordered_set<std::string>& taken) const;
    // Every name that an object of this node's model is listed by.
    void collectObjectNames(std::unordered_set<std::string>& out) const;
    // A new object of the model is named name: for an object put into the
    // model without addObject (which notes the names itself).
    void noteObjectName(const std::string& name) const;

    // ---- objects ----
    // Registers a newly made object with this node: a point under the
    // "Survey" viewpoint leaves the bubble views, an unnamed object gets its
    // default name, the object joins the world view's undo history and its
    // host node becomes this node. The caller puts it into a list.
    void addObject(ThreeDEntity* object);
    // A copied object tree joins the world view's undo history (which draws
    // it) and is hosted here with all its sub-objects.
    void adoptObjectTree(ThreeDEntity* object);
    // Objects of the subtree, each with all its sub-objects.
    int countObjects() const;
    // Clears state bits of every object of the subtree (children first).
    void clearObjectsStateFlags(int bits);
    // Connection and reference status of every top-level object of the
    // subtree, then the Modelling Control's lists repaint.
    void refreshAllObjectItems();
    // Destroys the node's objects and empties its target map; 1 when there
    // were objects.
    int clearTargetsAndObjects();
    // On the undo history's list: names the first object called name newName.
    void renameUndoObjectByName(const char* name, const char* newName);
    // On the undo history's list: the entity menu's deletion of the first
    // object called name (it asks before a group goes); nothing when none.
    void deleteUndoObjectByName(const char* name);
    // The first top-level object named name, or null.
    ThreeDEntity* findObjectByName(const char* name) const;

    // ---- children ----
    // Destroys the node's children, the last first: a world view also the
    // children's children (fixed children included); a scan node nothing.
    void clearNode();

    // ---- tree walks (skip nodes with the skip flag and their subtrees) ----
    // Calls fn on every top-level object of the node, then (recursive) of
    // every child.
    void traverseTree(void (ThreeDEntity::*fn)(), int recursive);
    int traverseTreeWithArg(int (ThreeDEntity::*fn)(int), int arg, int recursive);
    // Calls fn on every top-level object of the subtree; sum of results.
    int traverseTreeSum(const std::function<int(ThreeDEntity*)>& fn, int recursive);
    template <class R, class A, class B, class X, class Y>
    int traverseTreeWithTwoArgs(R (ThreeDEntity::*fn)(A, B), X a, Y b, int recursive)
    {
        return traverseTreeSum([&](ThreeDEntity* e) { return static_cast<int>((e->*fn)(a, b)); }, recursive);
    }
    // Marks the display lists of the meshes of this node and every
    // descendant (sub-objects included) for recompiling, so that the next
    // frame draws them with the current facet settings; the number marked.
    int refacetTree();
    // fn on this node and (recursive) every descendant, pre-order.
    void applyToTree(const std::function<void(RotVkNode*)>& fn, int recursive);
    // Counts the visible scan nodes of the subtree whose scan is an XYZim
    // image; for each also appends the scan, its transform to level L and
    // the node to the vectors given. Gives the count.
    int collectVisibleScans(int& count, int level, std::vector<ScanObject*>* scans,
        std::vector<std::array<double, 16>>* matrices, std::vector<RotVkNode*>* nodes, int recursive);
    // The children of the node's parent that hold a scan, in order.
    std::vector<RotVkNode*> siblingScanNodes() const;

    // ---- object-tree walks: the object, then its sub-objects in order (the
    // next sub-object is taken before fn runs, so fn may unlink the current
    // one) ----
    // Sets traverseGroup and traverseDepth around the sub-objects and calls
    // endTraversal after them; gives the new traverseDepth.
    static int traverseObjectTree(ThreeDEntity* object, void (*fn)(ThreeDEntity*));
    // The first non-zero result, which stops the walk; 0 when none.
    static int traverseObjectTreeUntil(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn);
    // Sum of the results; 0 for a null object.
    static int traverseObjectTreeSum(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn);
    // Logical or of the results; 0 for a null object.
    static int traverseObjectTreeAny(ThreeDEntity* object, const std::function<int(ThreeDEntity*)>& fn);
    // traverseObjectTreeSum with fn(entity, args...).
    template <class F, class... A> static int traverseObjectTreeWithArg(ThreeDEntity* object, F fn, A... args)
    {
        return traverseObjectTreeSum(object, [&](ThreeDEntity* e) { return static_cast<int>(fn(e, args...)); });
    }
    template <class F, class A, class B>
    static int traverseObjectTreeWithTwoArgs(ThreeDEntity* object, F fn, A a, B b)
    {
        return traverseObjectTreeWithArg(object, fn, a, b);
    }
    template <class F, class A, class B, class C>
    static int traverseObjectTreeWithThreeArgs(ThreeDEntity* object, F fn, A a, B b, C c)
    {
        return traverseObjectTreeWithArg(object, fn, a, b, c);
    }
    static int countObjectTree(ThreeDEntity* object);
    // Runs traverseObjectTree with an empty function over every tree of the
    // list, so that each object's endTraversal runs.
    static void relinkObjectsInTree(List<ThreeDEntity>& list);
    // relinkObjectsInTree for this node's objects, then every child's.
    void relinkObjectsRecursive();

protected:
    int niveau;
    GenListView* modCtrlLayer = nullptr; // not owned
    int loadedCount = 0;
    std::optional<std::string> name; // none only while setName searches
    threeDrawClass_c* view;
    Vector3d rotation;
    Vector3d translation;
    double rotationMatrix[16];
    double translationMatrix[16];
    bool isVisible = true;
    bool thinnedPointsShown = false;
    int dynamicPlacement = 1;
    int skipTraversal = 0;
    List<ThreeDEntity> objects; // owned
    List<ThreeDEntity> deletedObjects; // owned
    ModelUndoHistory undoHistory;
    ObjectConnections connections { undoHistory };
    EntityListViewItem* theTreeObject = nullptr; // owned (deleted by the browser)
    int partialCount = 0;
    int progressTotal = 0;
    int progressStep = 0;
    bool progressOpen = false;
    bool progressCancelled = false;
    // The steps went to a progress another operation had opened.
    bool progressJoined = false;
    bool registrationReference = false;
    TargetMap targets;
    bool targetsGathered = false;
    // On a world view: the numbers behind default viewpoint and scan-node
    // names.
    int viewpointCounter = 0;
    int scanNodeCounter = 0;

    ModelDocument* document = nullptr;

public:
    // On a world view: the folder of the model report the tree was read from
    // or last written to, from which the report's relative scan and plan
    // names resolve ("" while the model has no report).
    const std::string& getModelFolder() const { return modelFolder; }
    void setModelFolder(const std::string& folder) { modelFolder = folder; }
    // On a world view: tells the user, in one message, which scans of the
    // model were not found and which were found somewhere other than where
    // the model records them (after checkScanFiles).
    void tellScanLocations();
    // On a world view: the plans of its report whose files were not found,
    // as the report holds them (their names taken from their nameFolder);
    // the report keeps them.
    const std::vector<ReportPlanRecord>& getUnfoundPlans() const { return unfoundPlans; }
    // On a world view: what the parts of its report's elements (a pipe's
    // end, a viewpoint's name) held besides their values, as its opening
    // named it. No save writes it: a save over that report asks first, and
    // once a save of the model is done its report holds none of it.
    const std::vector<std::string>& partsNotKept() const { return notKeptParts; }
    void setPartsNotKept(std::vector<std::string> parts) { notKeptParts = std::move(parts); }
    // The objects of this node that its model report held but that could
    // not be read (a mesh whose file cannot be read, an object whose values
    // are faulty), kept as the report has them with the files they name and
    // saved back unchanged.
    std::vector<UnreadElement>& unreadObjects() { return unreadObjectElements; }
    const std::vector<UnreadElement>& unreadObjects() const { return unreadObjectElements; }
    // What else the node's element in the report held that the program does
    // not read (its attributes, its comments); null for none.
    UnreadMarkup* unreadMarkup() const { return kept.get(); }
    void setUnreadMarkup(std::unique_ptr<UnreadMarkup> markup) { kept = std::move(markup); }
    // A copy of other (operator=) takes what other keeps unread, each in its
    // place beside the copies of other's objects (copied: the serials of
    // each object and of its copy).
    void copyUnreadOf(
        const RotVkNode& other, const std::vector<std::pair<unsigned long long, unsigned long long>>& copied);
    // The node's own number among the serials of objects (newUnreadAnchor):
    // what its parent's element keeps beside it lies after or before it.
    std::uint64_t unreadAnchor() const { return anchor; }

private:
    std::string modelFolder;
    std::vector<UnreadElement> unreadObjectElements;
    const std::uint64_t anchor = newUnreadAnchor();
    std::unique_ptr<UnreadMarkup> kept;
    std::vector<ReportPlanRecord> unfoundPlans;
    std::vector<std::string> notKeptParts;
    // The index of the first viewpoint child of this world view.
    int firstViewpointIndex(ViewpointSet set) const;
    int countObjectsHere() const;
    // On the model's root: the names of the model's objects, collected once
    // for a turn of the event loop, so that a command making many objects
    // walks the model once rather than once an object (no one renames an
    // object while a command runs). Null without an event loop.
    std::unordered_set<std::string>* objectNamesThisTurn() const;
    mutable std::unique_ptr<std::unordered_set<std::string>> objectNames;
    mutable unsigned long long objectNamesTurn = 0;
};

// The view re-selects its active node, which becomes current in the
// Modelling Control; nothing without a view.
void reselectActiveNode(threeDrawClass_c* view);

// Destroys node with its children (the world view and null: nothing); a
// scan node that holds a scan is first taken off its viewpoint's loaded
// count.
void deleteNodeAndChildren(RotVkNode* node);

// Orders scan file names alphabetically, then by the number that ends each
// base name when those numbers all differ (scan9 before scan10).
void sortScanFilesByNumber(std::vector<std::string>& files);
// Loads the first scan node of that name in the current view's world view.
void loadScanNodeByName(const std::string& name);
// The target report's conversion: "Literal" lines as free text,
// "Description" lines as headers whose widths align the rows of plain text;
// CSV fields holding a comma or a quote are quoted.
std::string formatReportText(const std::string& text, bool csv);

// updateTrafficLight for a node that may be null (the browser asks when a
// scan node's item is expanded).
void refreshNodeTrafficLight(RotVkNode* node);
// Makes node its view's active node (unless it is) and redraws the view.
void activateNodeAndRedraw(RotVkNode* node);
// Prepares the view, moves it to the node's viewpoint and refreshes it; 0 for
// a null node, else 1.
int moveToViewpointAndRefresh(RotVkNode* node);

// Among the common ancestors of nodes[0] with each other node, the one of the
// lowest level (the first on ties); nodes[0] for one node, null for none or
// when the nodes lie in different trees.
const RotVkNode* commonAncestorOfNodes(const RotVkNode* const* nodes, int count);
// The same over each consecutive pair of the set.
const RotVkNode* lowestCommonAncestorOfSet(const std::set<RotVkNode*>& nodes);

// Copies the source objects, in order, onto the end of destination; with
// clone set each is first replaced by its clone for node.
void copyObjectList(List<ThreeDEntity>& destination, const List<ThreeDEntity>& source, RotVkNode* node,
    bool cloneObjects, int cloneArg);

// For the children of node (recursively), then, one level deeper, for every
// top-level object of node, the walk traverseObjectTreeSum of fn(object, arg);
// the last result.
template <class F, class A> int traverseAllObjects(RotVkNode* node, F fn, A arg)
{
    if (!node)
        return 0;
    int result = 0;
    for (int i = 0; i < node->getNumChildren(); ++i)
        result = traverseAllObjects(node->getChildNode(i), fn, arg);
    ++traverseDepth;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n;) {
        ListNode<ThreeDEntity>* next = n->next;
        result = RotVkNode::traverseObjectTreeWithArg(n->item, fn, arg);
        n = next;
    }
    --traverseDepth;
    return result;
}
