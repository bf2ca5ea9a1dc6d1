/*
 * Builds small scene trees and the fakes that model code talks to while a test runs. A FakeView is
 * passed around disguised as the real view pointer: asView casts it one way, the hooks cast it
 * back and read or change its fields. Window calls are noted as numbered items, call names and
 * last values. ModelTest installs the hooks, and SiteModelTest adds a scene and a trace log on
 * top. A scene must be destroyed while its hooks are still installed. The pose functions at the
 * end compute expected values without using the model's own code.
 */
#include "model/SceneFixture.h"

#include "model/scenetree/SceneTreeState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// ---- TestEntity ----

TestEntity::TestEntity(int type, const char* name, int kind)
{
    objectType = type;
    entityKind = kind;
    // A null name leaves entityName unset, the state that setName(nullptr) returns to; an empty
    // string counts as a name.
    if (name)
        entityName = name;
}

void TestEntity::setName(const char* text)
{
    if (text)
        entityName = text;
    else
        entityName.reset();
}

ThreeDEntity* TestEntity::clone(RotVkNode* node, ThreeDEntity* parent, int)
{
    // Only type, name and kind are carried over; the copy starts without the frame and the
    // children. Its parent is set, but unlike adopt this does not append it to the parent's
    // children list.
    auto* copy = new TestEntity(objectType, getName(), entityKind);
    copy->setParent(parent);
    copy->hostNode = node;
    return copy;
}

void TestEntity::endTraversal()
{
    // The traversal globals change as the walk goes on, so they are captured here for the test to
    // check later.
    endDepth = traverseDepth;
    endGroup = traverseGroup;
}

int TestEntity::getTransform(double* out, int mode)
{
    // Without a frame the result is 0 and the output is left untouched.
    if (!hasFrame)
        return 0;
    std::memcpy(out, frame, sizeof frame);
    // Mode 1 clears the translation and keeps the rest: a frame with 5, 6, 7 in elements 12 to 14
    // comes back with zeros there. The stored frame does not change.
    if (mode == 1)
        out[12] = out[13] = out[14] = 0.0;
    return 1;
}

TestEntity* TestEntity::adopt(TestEntity* child)
{
    // Both directions of the link are made here, the child's parent and the list entry. The child
    // is returned so that creation and adoption fit in one expression.
    child->setParent(this);
    children.addTail(child);
    return child;
}

void TestEntity::setGroupFrame(const double* transform16)
{
    hasFrame = true;
    // Reads 16 doubles, and from now on getTransform succeeds.
    std::memcpy(frame, transform16, sizeof frame);
}

// ---- FakeViewHooks ----

threeDrawClass_c* asView(FakeView& view) { return reinterpret_cast<threeDrawClass_c*>(&view); }

namespace {
// The inverse of asView. It is valid only for pointers that asView made, and there is no null
// check, so the hooks need their view set before these methods are called.
FakeView& fake(threeDrawClass_c* view) { return *reinterpret_cast<FakeView*>(view); }
} // namespace

RotVkNode* FakeViewHooks::getBaseNode() const { return fake(view).baseNode; }
RotVkNode* FakeViewHooks::getActiveNode() const { return fake(view).activeNode; }
void FakeViewHooks::setActiveNode(RotVkNode* node) { fake(view).activeNode = node; }
void FakeViewHooks::redraw() { ++fake(view).redraws; }

bool FakeViewHooks::getCameraMatrices(double* rotation, double* translation)
{
    FakeView& v = fake(view);
    // Until a camera has been set, the caller's matrices are left as they were.
    if (!v.hasCamera)
        return false;
    std::memcpy(rotation, v.cameraRotation, sizeof v.cameraRotation);
    std::memcpy(translation, v.cameraTranslation, sizeof v.cameraTranslation);
    return true;
}

ThreeDEntity* FakeViewHooks::getStandard(int kind) const
{
    // Kinds 0 to 4 index the slots; anything else gives null instead of reading past the array.
    return (kind >= 0 && kind < 5) ? fake(view).standards[kind] : nullptr;
}

void FakeViewHooks::drawHiLite() { fake(view).calls.push_back("drawHiLite"); }
void FakeViewHooks::drawFrontBuffer() { fake(view).calls.push_back("drawFrontBuffer"); }

std::string FakeViewHooks::formatPosition(const Vector3d& p, const std::string& label, int mode)
{
    if (mode != 3)
        return std::string();
    // std::to_string prints six decimals, so label "A" at (1, 2, 3) gives
    // ",A,1.000000,2.000000,3.000000". Other modes give an empty string.
    return "," + label + "," + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
}

bool FakeViewHooks::projectToScreen(const Vector3d& w, Vector3d& screen)
{
    // The pretend eye sits at z = 10 and looks down the z axis. Points level with it or behind it
    // are refused, which also keeps the depth from being zero in the division below.
    if (!fake(view).projects || w.z >= 10.0)
        return false;
    const double depth = 10.0 - w.z;
    // The screen centre is (100, 100) with y pointing down. For (1, 2, 5) the depth is 5, so the
    // result is (120, 60, 5).
    screen = Vector3d(100.0 + 100.0 * w.x / depth, 100.0 - 100.0 * w.y / depth, depth);
    return true;
}

bool FakeViewHooks::unprojectScreenPoint(const Vector3d& s, Vector3d& world)
{
    if (!fake(view).projects)
        return false;
    // The point is placed on the plane z = 9, where the depth is 1 and 100 pixels make one unit;
    // s.z is ignored. Screen (150, 50) gives (0.5, 0.5, 9), which projectToScreen maps back to
    // (150, 50).
    world = Vector3d((s.x - 100.0) / 100.0, (100.0 - s.y) / 100.0, 9.0);
    return true;
}

void FakeViewHooks::setStandard(int kind, ThreeDEntity* group)
{
    FakeView& v = fake(view);
    // All slots are emptied first, so at most one standard is set at a time. A kind outside 0 to 4
    // therefore just clears them.
    for (ThreeDEntity*& standard : v.standards)
        standard = nullptr;
    if (kind >= 0 && kind < 5)
        v.standards[kind] = group;
}

void FakeViewHooks::forgetStandard(const ThreeDEntity* entity)
{
    // Compares pointers only, so the entity is not accessed. Every slot that holds it is cleared,
    // which leaves no stale pointer for getStandard to return.
    for (ThreeDEntity*& standard : fake(view).standards)
        if (standard == entity)
            standard = nullptr;
}

void FakeViewHooks::setCloudActive(CloudObject* cloud, bool active)
{
    std::vector<CloudObject*>& clouds = fake(view).activeClouds;
    // Removing the cloud before adding it keeps the list free of duplicates; activating an active
    // cloud moves it to the end.
    clouds.erase(std::remove(clouds.begin(), clouds.end(), cloud), clouds.end());
    if (active)
        clouds.push_back(cloud);
}

void FakeViewHooks::setCameraMatrices(const double* rotation, const double* translation)
{
    FakeView& v = fake(view);
    // From here on getCameraMatrices succeeds. Both arguments must be as long as the arrays in
    // FakeView, whose sizes set the number of bytes copied.
    v.hasCamera = true;
    std::memcpy(v.cameraRotation, rotation, sizeof v.cameraRotation);
    std::memcpy(v.cameraTranslation, translation, sizeof v.cameraTranslation);
}

int FakeViewHooks::getCameraMode() { return fake(view).cameraMode; }
// Both names the recordings go by see the one stored eye point.
void FakeViewHooks::setGlobalEyePosn(const Vector3d& eye) { fake(view).eyePoint = fake(view).globalEye = eye; }

int FakeViewHooks::lookAt(const Vector3d& direction, const Vector3d& up)
{
    FakeView& v = fake(view);
    v.lookDirection = direction;
    v.lookUp = up;
    ++v.lookAts;
    return 1;
}

void FakeViewHooks::setViewCentre(const Vector3d& centre) { fake(view).viewCentre = centre; }
void FakeViewHooks::prepareOperation() { ++fake(view).prepared; }
void FakeViewHooks::refreshAfterOperation() { ++fake(view).refreshes; }

void FakeViewHooks::setNodeCamera(const Vector3d& eyeInNode, const double* orientation)
{
    FakeView& v = fake(view);
    v.nodeEye = eyeInNode;
    // The byte count comes from the FakeView array, so the orientation passed in must be at least
    // that long.
    std::memcpy(v.nodeOrientation, orientation, sizeof v.nodeOrientation);
    ++v.nodeCameraUpdates;
}

// ---- FakeWindowHooks ----

long FakeWindowHooks::itemNumber(const EntityListViewItem* item)
{
    // A null item gives 0, which is how the item records express "no parent" and "no predecessor".
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(item));
}

namespace {
// The handle carries only its number and must not be dereferenced; itemNumber gets the number
// back.
EntityListViewItem* fakeItem(long number) { return reinterpret_cast<EntityListViewItem*>(std::uintptr_t(number)); }
} // namespace

EntityListViewItem* FakeWindowHooks::createTopItem(ThreeDEntity& entity, RotVkNode&)
{
    // A refused item uses up no number, so later numbers do not depend on failures.
    if (failItems)
        return nullptr;
    const long n = nextItem++;
    items[n] = { &entity, 0, 0 };
    return fakeItem(n);
}

EntityListViewItem* FakeWindowHooks::createChildItem(
    ThreeDEntity& entity, EntityListViewItem* parentItem, EntityListViewItem* after)
{
    if (failItems)
        return nullptr;
    const long n = nextItem++;
    // The parent and the preceding sibling are stored as numbers, so a test can check the order of
    // the tree without real widgets.
    items[n] = { &entity, itemNumber(parentItem), itemNumber(after) };
    return fakeItem(n);
}

void FakeWindowHooks::setCurrentEntity(threeDrawClass_c*, ThreeDEntity* entity)
{
    // The entity is kept for inspection while the call name joins a shared list, which shows the
    // order relative to other window calls.
    current = entity;
    calls.push_back("setCurrentEntity");
}

void FakeWindowHooks::removeNodeLayer(RotVkNode&) { calls.push_back("removeNodeLayer"); }

void FakeWindowHooks::setItemIcon(EntityListViewItem* item, const ItemIconState& state)
{
    icons[itemNumber(item)] = state;
}

void FakeWindowHooks::showObjectInfoRows(const std::string& rows, bool) { infoRows = rows; }

int FakeWindowHooks::clearObjectPlacement()
{
    calls.push_back("clearObjectPlacement");
    // clearViewpointPlacement returns the same field, so one setting steers both clear calls;
    // hideResult does this for the two hide calls.
    return clearResult;
}

int FakeWindowHooks::hideObjectPlacement()
{
    calls.push_back("hideObjectPlacement");
    return hideResult;
}

int FakeWindowHooks::clearViewpointPlacement()
{
    calls.push_back("clearViewpointPlacement");
    return clearResult;
}

int FakeWindowHooks::hideViewpointPlacement()
{
    calls.push_back("hideViewpointPlacement");
    return hideResult;
}

void FakeWindowHooks::registrationForgetNode(RotVkNode*) { calls.push_back("registrationForgetNode"); }

// The row is only noted. Its text in itemTexts stays, so a test can still look it up.
void FakeWindowHooks::destroyRow(EntityListViewItem* row) { destroyed.push_back(itemNumber(row)); }

void FakeWindowHooks::setItemText(EntityListViewItem* item, int column, const std::string& text)
{
    if (column == 0)
        itemTexts[itemNumber(item)] = text;
}

int FakeWindowHooks::renameObjectPrompt(std::string& name, const char*, const char*)
{
    // Each prompt is counted, whatever the answer. The name is replaced only when the answer is 0;
    // with another answer the caller's text stays.
    ++renamePrompts;
    if (renameAnswer == 0)
        name = renameTo;
    return renameAnswer;
}

// ---- ModelTest ----

void ModelTest::SetUp()
{
    setSceneViewLayer(&viewHooks);
    setModelWindowHooks(&windowHooks);
    setBrowserEntryHooks(&windowHooks);
    // These globals survive from test to test, so they are reset here in case an earlier one left
    // a traversal or the copy mode behind.
    nodeNamingCopyMode = false;
    traverseDepth = 0;
    traverseGroup = nullptr;
}

void ModelTest::TearDown()
{
    setSceneViewLayer(nullptr);
    setModelWindowHooks(nullptr);
    setBrowserEntryHooks(nullptr);
    // The clipboard and the selection are global as well and could otherwise carry nodes of this
    // test into the next one.
    nodeClipboard().nodes.clear();
    multiNodeSelection().clear();
    nodeNamingCopyMode = false;
}

// ---- SiteModelTest ----

std::vector<std::string> SiteModelTest::traces;

namespace {
int recordTrace(const char* text, int level)
{
    // The level goes in front of the text, so "moved" at level 2 is stored as "2:moved". The list
    // is static because a plain function serves as the callback.
    SiteModelTest::traces.push_back(std::to_string(level) + ":" + (text ? text : ""));
    return 1;
}
} // namespace

void SiteModelTest::SetUp()
{
    // The base class installs the hooks, so it has to run before the scene is built.
    ModelTest::SetUp();
    scene = makeMultiModelScene();
    site = scene->addViewpoint("site1");
    // Cleared and connected after the scene is built, so the list starts with what the test itself
    // causes.
    traces.clear();
    setEntityTraceCallback(recordTrace);
}

void SiteModelTest::TearDown()
{
    // Disconnected before the scene goes, so its destruction adds no traces. The base TearDown
    // comes last because it removes the hooks that dying nodes may still call.
    setEntityTraceCallback(defaultEntityTrace);
    scene.reset();
    ModelTest::TearDown();
}

// ---- scenes ----

Scene::~Scene()
{
    // The nodes are cleared in the destructor body, while the view they point to is still alive;
    // members are destroyed only after it. A scene without a world is allowed.
    if (world)
        world->clearNode();
}

RotVkNode* Scene::addViewpoint(const char* name)
{
    auto* viewpoint = new RotVkNode(asView(view), world.get(), "ViewNode");
    viewpoint->setName(name);
    // Listed in creation order. In a multi-model scene "Survey" is viewpoints[0], so the first one
    // a test adds is viewpoints[1].
    viewpoints.push_back(viewpoint);
    return viewpoint;
}

RotVkNode* Scene::addScanNode(RotVkNode* parent, const char* name)
{
    // A plain RotVkNode that only carries the type name "ImageNode". Unlike viewpoints it is not
    // listed in the scene, so the caller should keep the pointer if it is needed.
    auto* node = new RotVkNode(asView(view), parent, "ImageNode");
    node->setName(name);
    return node;
}

namespace {
std::unique_ptr<Scene> makeScene(const std::vector<const char*>& fixedNames)
{
    auto scene = std::make_unique<Scene>();
    // The world comes first because the fixed children take it as their parent.
    scene->world = std::make_unique<RotVkNode>(asView(scene->view), nullptr, "baseNode");
    scene->view.baseNode = scene->world.get();
    for (const char* name : fixedNames) {
        auto* fixedChild = new RotVkNode(asView(scene->view), scene->world.get(), "ViewNode");
        fixedChild->setName(name);
        // The fixed children are hidden and skipped in traversals, and they go into fixedChildren,
        // so viewpoints holds only the ordinary ones.
        fixedChild->setVisibility(false);
        fixedChild->setSkipTraversal(1);
        scene->fixedChildren.push_back(fixedChild);
    }
    return scene;
}
} // namespace

std::unique_ptr<Scene> makeMultiModelScene()
{
    auto scene = makeScene({ "CloudBasket", "Clipboard" });
    scene->addViewpoint("Survey");
    return scene;
}

// Has the fixed children but no viewpoint, so the viewpoints list starts empty.
std::unique_ptr<Scene> makeEmptyMultiModelScene() { return makeScene({ "CloudBasket", "Clipboard" }); }

std::unique_ptr<Scene> makeSingleScanScene()
{
    // Unlike the multi-model scenes, this one has no "Clipboard" child.
    auto scene = makeScene({ "CloudBasket" });
    scene->addViewpoint("scan01");
    return scene;
}

// ---- independent pose arithmetic ----

Vector3d rotate(const Vector3d& r, const Vector3d& p)
{
    // The direction of r is the axis and its length the angle in radians, applied with Rodrigues'
    // formula. With r = (0, 0, pi/2), the point (1, 0, 0) turns to (0, 1, 0).
    const double angle = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // A zero vector has no axis, and dividing by its length would give NaN, so a tiny angle counts
    // as no rotation.
    if (angle < 1e-15)
        return p;
    const Vector3d k(r.x / angle, r.y / angle, r.z / angle);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double kp = k.x * p.x + k.y * p.y + k.z * p.z;
    const Vector3d kxp(k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x);
    return Vector3d(p.x * c + kxp.x * s + k.x * kp * (1 - c), p.y * c + kxp.y * s + k.y * kp * (1 - c),
        p.z * c + kxp.z * s + k.z * kp * (1 - c));
}

// The rotation comes first and the translation is not rotated: with r = (0, 0, pi/2) and t = (5,
// 0, 0), the point (1, 0, 0) ends at (5, 1, 0).
Vector3d poseApply(const Vector3d& r, const Vector3d& t, const Vector3d& p) { return rotate(r, p) + t; }
