#pragma once
// ThreeDEntity: the abstract base of every model object (groups, fitted
// geometric objects, clouds, placeholder objects).
//
// An entity is hosted by one scene-tree node (RotVkNode), sits in a tree of
// entities under that node (parent, children), is shown by at most one
// browser item and is drawn in the node's 3D view. The node owns its
// top-level entities; a parent's children list only links them, and
// whoever deletes a tree deletes the children (groups do it themselves).
// An entity is a MyNode: destroying it takes it out of every List that
// holds it (its parent's children, the node's objects, the undo history).
//
// Items, the Modelling Control, the Object Info page and the placement
// dialog are reached through ModelWindowHooks; the view through
// SceneViewHooks. Without them those steps do nothing.

#include "math/List.h"
#include "math/Vector3.h"
#include "model/entities/MenuState.h"
#include "model/report/UnreadElement.h"
#include "model/report/UnreadMarkup.h"

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class EntityListViewItem;
class PopFunction;
class RotVkNode;
class TargetMap;
class threeDrawClass_c;

// The copies multipleClone makes: count copies, copy i offset from the
// original by basePoint + direction * (i * spacing), put under node and
// parent (null: directly under the node).
struct CloneRequest {
    Vector3d basePoint;
    Vector3d direction;
    int count = 0;
    double spacing = 0.0;
    RotVkNode* node = nullptr;
    class ThreeDEntity* parent = nullptr;
};

class ThreeDEntity : public MyNode {
public:
    // Status bits of statusBits.
    enum StatusBit { StatusConnected = 1 << 0, StatusReference = 1 << 1, StatusThird = 1 << 3 };

    ThreeDEntity();
    ~ThreeDEntity() override;

    ThreeDEntity(const ThreeDEntity&) = delete;
    ThreeDEntity& operator=(const ThreeDEntity&) = delete;

    // ---- virtual operations (defaults as every class that does not
    // override them answers) ----

    // Writes the entity's address and name, each on a line, to standard output.
    void print() override;
    virtual int getPopUpMenuCode() { return 0; }
    virtual void setPopUpMenuFlags(MenuState& /*state*/) { }
    virtual void itemOpened() { }
    virtual bool compileDisplayList(int /*facets*/) { return true; }
    // Called by RotVkNode::traverseObjectTree after the entity's children.
    virtual void endTraversal() { }
    virtual void setParent(ThreeDEntity* parent) { treeObjectParent = parent; }
    virtual ThreeDEntity* getParent() const { return treeObjectParent; }
    virtual void visit() { }
    virtual int draw3D() { return 1; }
    virtual void drawDisplayList(int /*mode*/) { }
    // drawTree of every child in order.
    virtual void drawTree();
    virtual int getEntityKind() const { return entityKind; }
    // Stores selectable objects at array[count] (count then grows); 1 when
    // the entity is selectable.
    virtual int collectSelectable(int /*type*/, ThreeDEntity** /*array*/, int& /*count*/) { return 0; }
    virtual int auxiliaryQuery(int a, int b) = 0;
    virtual bool hasName(const char* /*text*/) { return false; }
    // Moves the entity under another node and parent entity.
    virtual void reparent(RotVkNode* node, ThreeDEntity* parent, int flag) = 0;
    // Attaches the entity to node (and makes its item); the answer of
    // idItemCommon where the class runs it.
    virtual int setHostNode(RotVkNode* node) = 0;
    virtual void addToFrom3D() = 0;
    virtual int attachHostNode(RotVkNode* node, int flag) = 0;
    virtual int checkEntity(RotVkNode* node) = 0;
    virtual int moveUnusedToCloudBasket(int /*arg*/) { return 0; }
    virtual int moveToCloudBasket(int /*arg*/) { return 0; }
    virtual void setName(const char* text) = 0;
    virtual void setProperties(const std::map<std::string, std::string>& /*properties*/) { }
    virtual std::map<std::string, std::string> getProperties() const { return {}; }
    virtual const char* getName() const = 0;
    // The name the object is listed and described by: its name, empty
    // without one.
    virtual std::string listedName() const;
    // The name after a leading ':', or null when the name has none.
    virtual const char* getTag() const;
    // Names the entity ":" + tag.
    virtual void setTag(const char* tag);
    virtual void setObjectType(int /*type*/) { }
    virtual int getObjectType() const { return 0; }
    virtual int getGroupKind() const { return 0; }
    virtual std::string getTypeName() const { return std::string(); }
    // This entity when its property key equals value; null otherwise or for a
    // null argument.
    virtual ThreeDEntity* findByProperty(const char* key, const char* value);
    virtual void showObject() { }
    virtual void hideObject() { }
    virtual bool isEnabled() const { return true; }
    virtual bool isVisible() const { return visible != 0; }
    // Makes the entity visible (unless it is disabled) and refreshes its icon.
    virtual void show();
    // Makes the entity invisible and refreshes its icon.
    virtual void hide();
    virtual int applyVisibilityByType(const int* /*flagsByType*/) { return 0; }
    virtual void setFitParameter(int /*index*/, double /*value*/) { }
    virtual int hasOwnColour() const { return 0; }
    virtual bool getOwnColour(Vector3d& /*colour*/) const { return false; }
    virtual void setColourTree(const Vector3d& /*colour*/) { }
    virtual int applyColour(const Vector3d& /*colour*/) { return 0; }
    virtual void setColour(const Vector3d& /*colour*/) { }
    virtual void resetColourTree() { }
    virtual void resetColour() { }
    // Groups turn offset into a unit vector in place.
    virtual void moveBy(const Vector3d& /*origin*/, Vector3d& /*offset*/) { }
    // The object's information as HTML; empty for none.
    virtual std::string getObjectInfoHtml(bool /*show*/) { return std::string(); }
    // Writes the object's rows to the Object Info page; 0.
    virtual int writeObjectInfo(bool showPage);
    // writeObjectInfo, with the page told which object its rows describe,
    // so that they go when the object is deleted or taken back.
    int showObjectInformation(bool showPage);
    // Object Info, while it describes this object, describes it anew (its
    // name or placement changed).
    void refreshObjectInformation();
    virtual void placementApplied() { }
    virtual int addDefaultConnectors() { return 0; }
    virtual bool isGroundPlane() const { return false; }
    virtual int gatherTargets(TargetMap* /*map*/, int /*flag*/) { return 1; }
    virtual void setHiLite(bool /*on*/) { }
    virtual int setHiLiteFlag(bool /*on*/) { return 0; }
    // A copy made for node under parent.
    virtual ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int arg) = 0;
    virtual void updateConnectionStatus() { }
    virtual void updateReferenceStatus() { }
    // False for a point object, else the connected bit.
    virtual bool isConnected() const;
    virtual bool hasThirdStatus() const { return (statusBits & StatusThird) != 0; }
    virtual bool isReferenceObject() const { return (statusBits & StatusReference) != 0; }
    virtual bool statusQuery() const { return false; }
    virtual Vector3d getPosition() const { return Vector3d(); }
    // What registration by objects pairs, in the object's own frame: a
    // point's position or a sphere's centre (point); a pipe's axis (a point
    // on it and the unit axis) or a plane's unit normal and a point on it
    // (point and direction). False for an object that keeps no geometry.
    virtual bool registrationGeometry(Vector3d& /*point*/, Vector3d& /*direction*/) const { return false; }
    virtual bool pairTest(ThreeDEntity* /*other*/, int /*mode*/) { return false; }
    virtual int pairTestAsInt(ThreeDEntity* other, int mode) { return pairTest(other, mode) ? 1 : 0; }
    virtual bool isSuppressed() const { return false; }
    virtual int getBoundingBox(Vector3d& /*upper*/, Vector3d& /*lower*/, int /*mode*/) { return 0; }
    // The transform of the entity's group frame (16 doubles, translation in
    // the last row) into out; non-zero when there is one.
    virtual int getTransform(double* /*out*/, int /*mode*/) { return 0; }
    virtual std::string getProperty(const std::string& /*key*/) const { return std::string(); }
    virtual bool exportRating(std::map<std::string, std::string>& /*pairs*/) { return false; }
    virtual double exportInsThick() { return 0.0; }
    virtual double exportGasket() { return 0.0; }
    virtual void initialiseProperties() { }

    // ---- members ----

    List<ThreeDEntity>& getChildList() { return children; }
    const List<ThreeDEntity>& getChildList() const { return children; }
    // The objects below this one that a model report held but that could
    // not be read, kept as the report has them and saved back in their
    // places among the children.
    std::vector<UnreadElement>& unreadChildren() { return unreadChildElements; }
    const std::vector<UnreadElement>& unreadChildren() const { return unreadChildElements; }
    // What else its element in the report held that the program does not
    // read (UnreadMarkup.h); null for none.
    UnreadMarkup* unreadMarkup() const { return kept.get(); }
    void setUnreadMarkup(std::unique_ptr<UnreadMarkup> markup) { kept = std::move(markup); }
    // Gives copy what this entity keeps unread: its kept markup, and, when
    // its children were copied (copied: the serials of each child and of
    // its copy), its unread children, each in its place among the copy's
    // children. Without them what it keeps among its children is named to
    // the copy notes (CopyNotes.h). For the clone operations.
    void copyUnreadInto(ThreeDEntity& copy,
        const std::vector<std::pair<unsigned long long, unsigned long long>>* copied = nullptr) const;
    // The local transform, made the identity at the first ask when the
    // object holds none.
    double* getLocalTransform();
    bool usesLocalTransform() const { return hasLocalTransform != 0; }
    // Copies the 16 doubles (translation in the last row) and uses them.
    void setLocalTransform(const double* transform16);
    void clearLocalTransform() { hasLocalTransform = 0; }
    EntityListViewItem* getListItem() const { return listItem; }
    // Forgets the item without deleting it.
    void clearListItem() { listItem = nullptr; }
    int isErased() const { return erased; }
    void setErased(int value) { erased = value; }
    // The deleted mark of the model operations and their undo: a deleted
    // object is not drawn, picked or listed; its Modelling Control item goes
    // with the mark and comes back when it is cleared. Nor is it described:
    // the Object Info rows and the Object Placement window that show it let
    // it go with the mark.
    void setDeleted(int flag);
    int isDeleted() const { return erased; }
    int setDisplayListDirty(int value) { return displayListDirty = value; }
    int isDisplayListDirty() const { return displayListDirty; }
    int getDisplayList() const { return displayListId; }
    RotVkNode* getHostNode() const { return hostNode; }
    int getViewMask() const { return viewMask; }
    const float* getColour() const { return colour; }
    bool isMisplaced() const { return misplaced != 0; }
    // A number no other entity of this run has; the undo history tells
    // objects apart by it.
    unsigned long long getSerial() const { return serial; }

    // The view of the host node; null without a host node.
    threeDrawClass_c* getParentNodeView() const;
    // The 4x4 transform (row vectors, translation in the last row) from the
    // entity's frame to world coordinates: its group transform (getTransform)
    // followed by the pose of node (null: the host node) and its ancestors.
    // Mode 1 leaves every translation out. Without a node only the group
    // transform. Fills out and returns it.
    double* getTransfToWorld(RotVkNode* node, int mode, double* out);

    // Highlights the entity (on) or takes the highlight off in its view.
    void hiLiteIn3Draw(bool on);
    // The object's placement command: highlights it, shows its information
    // and opens the Object Placement dialog on it.
    void changeTransformCallback();
    // Makes the entity (clear: no entity) the current object of the
    // Modelling Control of the host node's view.
    void setCurrentEntity(bool clear);
    // Attaches the entity to node and makes its browser item; 1 when an item
    // was made.
    int idItemCommon(RotVkNode* node);
    // Deletes the item and forgets the items of the whole sub-tree.
    void removeListItem();
    // removeListItem, then setHostNode(node).
    int detachFromBrowser(RotVkNode* node);

    // ---- branch operations (the entity and its whole sub-tree) ----
    void showBranch();
    void hideBranch();
    void enableBranch();
    void disableBranch();
    int moveUnusedTreeToCloudBasket(int arg);
    int moveTreeToCloudBasket(int arg);
    void visitTree();
    // gatherTargets on every entity; 1.
    int visitTreeWithTwoArgs(TargetMap* map, int flag);

    // ---- tree queries ----
    // ancestor is met walking up from the parent (the entity itself does
    // not count).
    bool isDescendantOf(const ThreeDEntity* ancestor) const;
    bool isSame(const ThreeDEntity* other) const { return other == this; }
    // Exactly one entity of the sub-tree (this one included) is other.
    bool containsEntity(const ThreeDEntity* other);

    // 1 when the view of the host node has this entity as its current group
    // of the entity's group kind.
    int isCurrentStandard() const;

    // ---- entity menus (EntityMenuTables.h) ----
    // Builds the master entries, the submenus and the menu tables once.
    static void initialiseModCntrlMenus();
    // The entries of a menu table (IDs 0..33 and 36), building the menus
    // first; null for any other ID.
    static const std::list<PopFunction>* getMenuTable(int tableId);
    // Clears masterEntryCount chars of flags and sets those of the table's
    // master entries ("Constrained Fit" and "Fit" never).
    static void setMenuPopulationFlags(char* flags, int tableId);
    // Runs a master entry on the entity; out takes the command's result
    // (1 unless the command answers one). 1.
    int linkCallModCtrl(int masterIndex, int* out, int submenuIndex);
    // The submenus of the entity menus, each 1; see EntityMenuDispatch.cpp.
    int displaySubmenu(int submenuIndex, int* out);
    int viewlistDisplaySubmenu(int submenuIndex, int* out);
    int viewlistCloudsSubmenu(int submenuIndex, int* out);
    int viewlistCreateNewSubmenu(int submenuIndex, int* out);

    // ---- state flags (the view mask: one bit per bubble view) ----
    void clearViewMask() { viewMask = 0; }
    void setStateFlags(int bits) { viewMask |= bits; }
    // Clears the bits in every child's sub-tree, then in this entity.
    void clearStateFlagsRecursive(int bits);

    // Makes name unique among the children of parent (null: the top-level
    // objects of the host node): while a sibling has the name, its trailing
    // number goes up by one ("pipe" -> "pipe1", "pipe9" -> "pipe10").
    void makeUniqueEntityName(std::string& name, const ThreeDEntity* parent) const;
    // Makes request.count copies, in a new group when there are more than
    // one. 42; 0 (nothing made) when neither a node nor a parent is given.
    int multipleClone(const CloneRequest& request);

protected:
    // Sets the item's icon from the entity's state (misplaced entities show
    // one fixed state).
    void refreshIcon(int visibleState, int groundPlane);
    // The highlight change with the view's highlight drawings around it,
    // then the object's information (showPage: on the page brought forward).
    void highlightInView(bool on, bool showPage);

    // What the classes that colour and highlight whole sub-trees share:
    // applyColour, resetColour or setHiLiteFlag on the entity and every
    // entity below it, and the colour stored with an alpha of 1.
    void applyColourToSubTree(const Vector3d& colour);
    void resetColourOfSubTree();
    void setHiLiteOfSubTree(bool on);
    void storeColour(const Vector3d& colour);
    // Appends to copy's children the clones of this entity's children made
    // for node, with what this entity keeps unread (copyUnreadInto). A child
    // whose clone answers null (a mesh) is left out, named to the copy
    // notes that run (CopyNotes.h).
    void cloneChildrenInto(ThreeDEntity* copy, RotVkNode* node);

    ThreeDEntity* treeObjectParent = nullptr;
    RotVkNode* hostNode = nullptr;
    int objectType = -1;
    std::optional<std::string> entityName; // none: no name
    List<ThreeDEntity> children;
    std::vector<UnreadElement> unreadChildElements;
    std::unique_ptr<UnreadMarkup> kept;
    int displayListId = 0;
    int displayListDirty = 1;
    int erased = 0;
    int visible = 1;
    int hasLocalTransform = 0;
    // The local transform (translation in the last row), held once it is
    // set or asked for: most objects of a plant have none, and 16 numbers
    // each would be a fifth of a pipe's memory. Null stands for the
    // identity (localMatrix).
    std::unique_ptr<double[]> localTransform;
    const double* localMatrix() const;
    unsigned char statusBits = 0;
    int misplaced = 0;
    EntityListViewItem* listItem = nullptr; // owned
    int entityKind = 0;
    float colour[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
    int colourIndex = 0;
    int colourInitialised = 0;
    unsigned char hiLiteFlag = 0;
    int viewMask = 0;
    Vector3d referencePoint;

private:
    // The Object Placement window lets this entity go when it shows it;
    // caller names the trace of a failure.
    void releasePlacementWindow(const char* caller);

    unsigned long long serial;
};

// The trace function of the entity code (text, level); the first entity
// installs defaultEntityTrace, which writes the level, a blank and the text
// to the log stream while modelEntityDebug is set, and answers 1.
using EntityTraceCallback = int (*)(const char* text, int level);
extern EntityTraceCallback entityTraceCallback;
int defaultEntityTrace(const char* text, int level);
void setEntityTraceCallback(EntityTraceCallback callback);

// ---- free forms for the list views; each is safe on a null entity ----
int menuCodeOf(ThreeDEntity* e); // -1 for null
void hiLiteEntity(ThreeDEntity* e, bool on);
void setCurrentEntityOf(ThreeDEntity* e, bool clear);
void itemOpenedOf(ThreeDEntity* e);
bool isConnectedOf(const ThreeDEntity* e);
bool statusBit3Of(const ThreeDEntity* e);
bool isReferenceObjectOf(const ThreeDEntity* e);
bool statusQueryOf(const ThreeDEntity* e);
// Whether e is one of the five current groups of the node's view.
bool isStandardOfView(RotVkNode* node, const ThreeDEntity* e);
// A new display-list name from the view layer; 0 without one.
int newDisplayListId();
// Gives a display list of an object of view back to the view layer, which
// deletes it; nothing for a name of 0 or less.
void releaseDisplayList(threeDrawClass_c* view, int list);

// ---- callbacks for the object-tree walks of RotVkNode ----
int callShowObject(ThreeDEntity* e);
int callHideObject(ThreeDEntity* e);
int callVisitHook(ThreeDEntity* e);
int callMoveUnusedToCloudBasket(ThreeDEntity* e, int arg);
int callMoveToCloudBasket(ThreeDEntity* e, int arg);
int callVisitHookTwoArgs(ThreeDEntity* e, TargetMap* map, int flag);
int callSetHostNode(ThreeDEntity* e, RotVkNode* node);
