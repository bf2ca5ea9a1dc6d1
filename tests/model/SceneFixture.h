#pragma once
// What the model tests share: a concrete entity, stand-ins for the
// view and the windows that install themselves through the model's hooks,
// and builders of world views of both view kinds.

#include "math/Vector3.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "support/VectorChecks.h"
#include "targets/BrowserEntryHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A model object with a name, a type and a kind, and a group frame of its
// own when one is given.
class CloudObject;

class TestEntity : public ThreeDEntity {
public:
    explicit TestEntity(int type = ArPIPE, const char* name = nullptr, int kind = EntityKindPlain);

    int auxiliaryQuery(int, int) override { return 0; }
    void reparent(RotVkNode*, ThreeDEntity*, int) override { }
    int setHostNode(RotVkNode* node) override { return idItemCommon(node); }
    void addToFrom3D() override { }
    int attachHostNode(RotVkNode*, int) override { return 0; }
    int checkEntity(RotVkNode*) override { return 0; }
    void setName(const char* text) override;
    const char* getName() const override { return entityName ? entityName->c_str() : nullptr; }
    int getObjectType() const override { return objectType; }
    bool isEnabled() const override { return enabled; }
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int arg) override;
    void moveBy(const Vector3d&, Vector3d& offset) override { movedBy = offset; }
    void endTraversal() override;
    int getTransform(double* out, int mode) override;
    void setHiLite(bool on) override { hiLiteFlag = on ? 1 : 0; }
    void showObject() override { show(); }
    void hideObject() override { hide(); }

    // Links child under this entity (parent pointer and children list).
    TestEntity* adopt(TestEntity* child);
    void setListId(int id) { displayListId = id; }
    void setMisplaced(bool on) { misplaced = on ? 1 : 0; }
    void setGroupFrame(const double* transform16);
    void setVisibleFlag(int v) { visible = v; }
    void setStatusBits(unsigned char bits) { statusBits = bits; }
    unsigned char hiLite() const { return hiLiteFlag; }

    bool enabled = true;
    Vector3d movedBy;
    int endDepth = -1; // traverseDepth seen by endTraversal
    ThreeDEntity* endGroup = nullptr; // traverseGroup seen by endTraversal
    bool hasFrame = false;
    double frame[16];
};

// What a 3D view answers through SceneViewHooks: the state of one fake view.
struct FakeView {
    RotVkNode* baseNode = nullptr;
    RotVkNode* activeNode = nullptr;
    bool hasCamera = false;
    double cameraRotation[16];
    double cameraTranslation[16];
    ThreeDEntity* standards[5] = {};
    int redraws = 0;
    std::vector<std::string> calls;
    std::vector<CloudObject*> activeClouds;
    // The pinhole camera of projectToScreen and unprojectScreenPoint: the eye
    // at (0, 0, 10) looking down -z, the near plane at z = 9, a window of
    // 200 x 200 with 100 pixels to one unit of the near plane.
    bool projects = true;
    // Camera placement as the view was told it.
    int cameraMode = 0;
    Vector3d eyePoint;
    Vector3d globalEye;
    Vector3d viewCentre;
    Vector3d lookDirection;
    Vector3d lookUp;
    int lookAts = 0;
    int refreshes = 0;
    int prepared = 0;
    Vector3d nodeEye;
    double nodeOrientation[9] = {};
    int nodeCameraUpdates = 0;
};
threeDrawClass_c* asView(FakeView& view);

// The annotation store of a fake view's model: records what the model asks
// of it in the counters given (each may be null).
class RecordingAnnotationStore : public ModelAnnotationStore {
public:
    void appendTieInLines(std::string&, bool) const override { }
    bool saveToOwnFile() override
    {
        if (saves)
            ++*saves;
        return !saveAnswer || *saveAnswer;
    }
    void clearAnnotationMarks() override
    {
        if (clears)
            ++*clears;
    }
    void renameAnnotationScans(const std::string& from, const std::string& to) override
    {
        if (renames)
            renames->push_back(from + " -> " + to);
    }
    std::string annotationFile() const override { return std::string(); }
    bool keptInDatabase() const override { return false; }
    int saveAnnotationsWith(const std::string&, const std::function<bool(const std::string&)>& put) override
    {
        return put(std::string()) ? 8 : 3;
    }

    int* saves = nullptr;
    const bool* saveAnswer = nullptr;
    int* clears = nullptr;
    std::vector<std::string>* renames = nullptr;
};

// The fake views: installed as the view layer, it maps every fake view
// handle (asView) to itself and answers with the state of the FakeView the
// handle converted last names.
class FakeViewHooks : public SceneViewHooks, public SceneViewLayer {
public:
    SceneViewHooks* viewOf(threeDrawClass_c* handle) override
    {
        view = handle;
        return this;
    }
    // Both interfaces delete lists; without GL there are none.
    void releaseDisplayList(int) override { }
    RotVkNode* getBaseNode() const override;
    RotVkNode* getActiveNode() const override;
    void setActiveNode(RotVkNode* node) override;
    void redraw() override;
    bool getCameraMatrices(double* rotation, double* translation) override;
    ThreeDEntity* getStandard(int kind) const override;
    void drawHiLite() override;
    void drawFrontBuffer() override;
    // ",<label>,<x>,<y>,<z>" with mode 3.
    std::string formatPosition(const Vector3d& p, const std::string& label, int mode) override;
    bool projectToScreen(const Vector3d& world, Vector3d& screen) override;
    bool unprojectScreenPoint(const Vector3d& screen, Vector3d& world) override;
    Vector3d getEyePosition() override { return Vector3d(0, 0, 10); }
    void setStandard(int kind, ThreeDEntity* group) override;
    void forgetStandard(const ThreeDEntity* entity) override;
    void setCloudActive(CloudObject* cloud, bool active) override;
    void setCameraMatrices(const double* rotation, const double* translation) override;
    int getCameraMode() override;
    void setGlobalEyePosn(const Vector3d& eye) override;
    int lookAt(const Vector3d& direction, const Vector3d& up) override;
    void setViewCentre(const Vector3d& centre) override;
    void prepareOperation() override;
    void refreshAfterOperation() override;
    void setNodeCamera(const Vector3d& eyeInNode, const double* orientation) override;

protected:
    threeDrawClass_c* view = nullptr; // the handle converted last
};

// Items are numbered fake pointers; everything asked is logged.
class FakeWindowHooks : public ModelWindowHooks, public BrowserEntryHooks {
public:
    // ModelWindowHooks
    bool modCntrlActive(RotVkNode*) override { return panelOpen; }
    EntityListViewItem* createTopItem(ThreeDEntity& entity, RotVkNode& node) override;
    EntityListViewItem* createChildItem(
        ThreeDEntity& entity, EntityListViewItem* parentItem, EntityListViewItem* after) override;
    void setCurrentEntity(threeDrawClass_c* view, ThreeDEntity* entity) override;
    void removeNodeLayer(RotVkNode& node) override;
    void setItemIcon(EntityListViewItem* item, const ItemIconState& state) override;
    void showObjectInfoRows(const std::string& rows, bool showPage) override;
    bool objectPlacementShows(const ThreeDEntity* entity) override { return entity && entity == placed; }
    int clearObjectPlacement() override;
    int hideObjectPlacement() override;
    bool viewpointPlacementShows(const RotVkNode* node) override { return node && node == placedNode; }
    int clearViewpointPlacement() override;
    int hideViewpointPlacement() override;
    void registrationForgetNode(RotVkNode* node) override;
    void setItemText(EntityListViewItem* item, int column, const std::string& text) override;
    void forgetObjectInfoRows(const ThreeDEntity* entity) override { forgotten.push_back(entity); }
    // Answers renameAnswer; when accepted the name becomes renameTo.
    int renameObjectPrompt(std::string& name, const char* text, const char* caption) override;

    // BrowserEntryHooks (only destroyRow matters here)
    EntityListViewItem* createRow(BrowserEntryBase&) override { return nullptr; }
    void destroyRow(EntityListViewItem* row) override;
    void repaintRowIcon(BrowserEntryBase&, int) override { }
    void refreshEntry(BrowserEntryBase&) override { }
    void deleteEntry(BrowserEntryBase&) override { }
    void renameEntry(BrowserEntryBase&) override { }
    void entryDestroyed(BrowserEntryBase*) override { }

    // The item number of a fake item (0 for null).
    static long itemNumber(const EntityListViewItem* item);

    bool panelOpen = true;
    bool failItems = false;
    long nextItem = 1;
    struct ItemRecord {
        ThreeDEntity* entity;
        long parent;
        long after;
    };
    std::map<long, ItemRecord> items;
    std::map<long, ItemIconState> icons;
    std::vector<long> destroyed;
    std::vector<std::string> calls;
    std::string infoRows;
    ThreeDEntity* current = nullptr;
    const ThreeDEntity* placed = nullptr;
    const RotVkNode* placedNode = nullptr;
    int clearResult = 0;
    int hideResult = 0;
    std::map<long, std::string> itemTexts;
    std::vector<const ThreeDEntity*> forgotten;
    int renameAnswer = -1;
    std::string renameTo;
    int renamePrompts = 0;
};

// Installs fresh view and window hooks for each test, removes them after.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeViewHooks viewHooks;
    FakeWindowHooks windowHooks;
};

struct Scene;

// A multi-model scene with one viewpoint "site1" for the objects, and the
// entity trace recorded.
class SiteModelTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A top-level object of the site, registered as the commands do.
    template <class T> T* addTop(T* e)
    {
        site->addObject(e);
        site->getObjectList().addTail(e);
        return e;
    }
    // A sub-object of parent in the site.
    template <class T> T* addChild(ThreeDEntity* parent, T* e)
    {
        e->setParent(parent);
        parent->getChildList().addTail(e);
        site->addObject(e);
        return e;
    }

    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;

public:
    // "<level>:<text>" of every entity trace since SetUp.
    static std::vector<std::string> traces;
};

// A world view with its fixed children and viewpoints, as a view makes it.
struct Scene {
    FakeView view;
    std::unique_ptr<RotVkNode> world;
    std::vector<RotVkNode*> fixedChildren; // CloudBasket (, Clipboard)
    std::vector<RotVkNode*> viewpoints; // in child order (Survey first in a multi-model view)

    ~Scene();
    // A viewpoint under the world view, named name.
    RotVkNode* addViewpoint(const char* name);
    // A scan node under parent, named name.
    RotVkNode* addScanNode(RotVkNode* parent, const char* name);
};
// Multi-model: CloudBasket, Clipboard, Survey. The world view is registered
// as the view's base node.
std::unique_ptr<Scene> makeMultiModelScene();
// Multi-model with no viewpoint yet (CloudBasket and Clipboard), as a view
// made to open a model report has it.
std::unique_ptr<Scene> makeEmptyMultiModelScene();
// Single-scan: CloudBasket and one viewpoint.
std::unique_ptr<Scene> makeSingleScanScene();

// Independent of the library: R(r) by Rodrigues' formula, and R(r) p + t.
Vector3d rotate(const Vector3d& r, const Vector3d& p);
Vector3d poseApply(const Vector3d& r, const Vector3d& t, const Vector3d& p);
