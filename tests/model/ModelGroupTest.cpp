// Model groups: kinds, menus, drop rules, copies, frames and boxes, and the
// attribute exports.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/EntityExportState.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"

#include <sstream>

namespace {
// A group with attribute values, as a pipework or equipment group would carry.
class AttributedGroup : public GenericGroupObjectL {
public:
    // Passes a null second argument and flags 0 to the base, so groups built here differ from one
    // another only in their attribute map and in the children a test adds.
    AttributedGroup(RotVkNode* host, std::map<std::string, std::string> values)
        : GenericGroupObjectL(host, nullptr, 0)
        , properties(std::move(values))
    {
    }
    // Hands back the map given at construction, by value. Overriding this one method is enough to
    // steer getGroupKind, reparent and the attribute exports in the tests below.
    std::map<std::string, std::string> getProperties() const override { return properties; }
    std::map<std::string, std::string> properties;
};

using ModelGroupTest = SiteModelTest;

// Fills all 16 elements of m, which the caller must provide; the angle is in radians. The result
// suits setLocalTransform.
void rotationAboutZ(double* m, double angle, const Vector3d& t)
{
    // Row vectors: p' = p R + t, so R holds the turned axes in its rows.
    matIdentity(4, 4, m);
    // Only the upper left 2 by 2 block changes, so z keeps the identity's row. With angle pi/2 the
    // first row becomes (0, 1, 0), up to rounding: the x axis turns onto y.
    m[0] = std::cos(angle);
    m[1] = std::sin(angle);
    m[4] = -std::sin(angle);
    m[5] = std::cos(angle);
    // With row vectors the translation sits in the fourth row, elements 12 to 14, and not in the
    // last column.
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}
} // namespace

TEST_F(ModelGroupTest, AGroupKeepsItsNameAndTypeAndGetsTheMenuOfItsType)
{
    // The third constructor argument is the group flags, read back as 7 two lines on.
    auto* group = addTop(new GenericGroupObjectL(site, nullptr, 7));
    EXPECT_EQ(group->getEntityKind(), EntityKindGroup);
    EXPECT_EQ(group->getGroupFlags(), 7);
    // Before it is given a type and a name it answers none of either.
    EXPECT_EQ(group->getName(), nullptr);
    EXPECT_EQ(group->getObjectType(), 0);
    EXPECT_EQ(group->getPopUpMenuCode(), -1);
    // A group with no name matches both the empty string and null, so callers need not tell the
    // two apart.
    EXPECT_TRUE(group->hasName(""));
    EXPECT_TRUE(group->hasName(nullptr));
    EXPECT_FALSE(group->hasName("g"));

    group->setName("g");
    group->setObjectType(ArCOMPOSITE_GROUP);
    EXPECT_STREQ(group->getName(), "g");
    EXPECT_EQ(group->getObjectType(), ArCOMPOSITE_GROUP);
    EXPECT_EQ(group->getTypeName(), "GROUP");
    // The menu code follows the object type, not the group's contents: 24 for a composite group,
    // 25 for a pipe flow group, and -1 while the type is still 0.
    EXPECT_EQ(group->getPopUpMenuCode(), 24);
    EXPECT_TRUE(group->hasName("g"));
    EXPECT_FALSE(group->hasName(""));
    group->setObjectType(ArPIPE_FLOW_GROUP);
    EXPECT_EQ(group->getPopUpMenuCode(), 25);
    // Setting null takes the name away again, after which the group matches the empty name as it
    // did at the start.
    group->setName(nullptr);
    EXPECT_TRUE(group->hasName(""));
    // The group id starts at 0, so a search for 0 finds the group itself until an id is set;
    // afterwards only the new id does.
    EXPECT_EQ(group->findById(0), group);
    group->setGroupId(12);
    EXPECT_EQ(group->findById(12), group);
    EXPECT_EQ(group->findById(0), nullptr);

    // moveBy changes its second argument in place to a unit vector: (3, 0, 4) has length 5 and
    // becomes (0.6, 0, 0.8).
    Vector3d offset(3, 0, 4);
    group->moveBy(Vector3d(), offset);
    expectNear(offset, Vector3d(0.6, 0, 0.8));
    // A zero offset has no direction and must come back as exactly zero. The tolerance of 0 would
    // also catch a NaN from dividing by its length.
    Vector3d zero;
    group->moveBy(Vector3d(), zero);
    expectNear(zero, Vector3d(), 0);
}

TEST_F(ModelGroupTest, GroupKinds)
{
    // With no attributes the children decide: an empty group counts as a collection, and one
    // holding a pipe has no kind.
    auto* empty = addTop(new GenericGroupObjectL(site, nullptr));
    EXPECT_EQ(empty->getGroupKind(), GenericGroupObjectL::KindCollection);
    auto* filled = addTop(new GenericGroupObjectL(site, nullptr));
    addChild(filled, new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1));
    EXPECT_EQ(filled->getGroupKind(), GenericGroupObjectL::KindNone);
    // A group under a group: child groups answer type 0, not 20.
    addChild(empty, new GenericGroupObjectL(site, nullptr));
    EXPECT_EQ(empty->getGroupKind(), GenericGroupObjectL::KindNone);

    // The value "x" is not a number, so here it is the key being there that gives the kind.
    const struct {
        const char* key;
        int kind;
    } cases[] = { { "PipeD", 1 }, { "Equipment", 2 }, { "Structure", 3 } };
    for (const auto& c : cases) {
        AttributedGroup group(site, { { c.key, "x" } });
        EXPECT_EQ(group.getGroupKind(), c.kind) << c.key;
    }
}

TEST_F(ModelGroupTest, MenuFlagsFollowTheCurrentGroup)
{
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    MenuState state {};
    group->setPopUpMenuFlags(state);
    // Entries 38 and 39 are opposites: 39 is set while the group is not the current one of its
    // kind, 38 once it is. Entry 12 is checked only for the first case.
    EXPECT_EQ(state[12], 1);
    EXPECT_EQ(state[38], 0);
    EXPECT_EQ(state[39], 1);

    // The view keeps one current group for each kind, indexed by that kind. This group is empty,
    // hence the collection slot.
    scene->view.standards[GenericGroupObjectL::KindCollection] = group;
    // Cleared so that the 1 left in entry 39 by the first call can't be mistaken for a result of
    // the second.
    state.fill(0);
    group->setPopUpMenuFlags(state);
    EXPECT_EQ(state[38], 1);
    EXPECT_EQ(state[39], 0);

    // A deleted group is no current group of its view any longer.
    site->getObjectList().removeItem(group);
    // The group leaves the node's list before it is deleted, or the list would keep a pointer to
    // freed memory.
    delete group;
    EXPECT_EQ(scene->view.standards[GenericGroupObjectL::KindCollection], nullptr);
}

TEST_F(ModelGroupTest, DropRules)
{
    // Each row gives the attributes of the dragged group, those of the target and the exact
    // message expected. The second row's dragged group has no attributes but gets a pipe below, so
    // it is of no kind rather than a collection.
    const struct {
        const char* what;
        std::map<std::string, std::string> own;
        std::map<std::string, std::string> target;
        const char* refusal; // null: allowed
    } cases[] = {
        { "pipework onto non-pipework", { { "PipeD", "0.1" } }, { { "Equipment", "pump" } },
            "0:Cannot reparent this group onto that one: cannot drop a pipework group onto a non-pipework group (or "
            "vice versa)" },
        { "non-pipework onto pipework", {}, { { "PipeD", "0.1" } },
            "0:Cannot reparent this group onto that one: cannot drop a pipework group onto a non-pipework group (or "
            "vice versa)" },
        { "different diameters", { { "PipeD", "0.1" } }, { { "PipeD", "0.2" } },
            "0:Cannot reparent this group onto that one: different pipework diameters" },
        { "onto a collection", { { "PipeD", "0.1" } }, {}, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up across cases, so they are cleared for the count of one to hold for
        // each.
        traces.clear();
        AttributedGroup own(site, c.own);
        AttributedGroup target(site, c.target);
        auto* child = addChild(&own, new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1));
        own.reparent(site, &target, 0);
        if (c.refusal) {
            // An ASSERT, because the next line reads the first message and must not run on an
            // empty list.
            ASSERT_EQ(traces.size(), 1u);
            EXPECT_EQ(traces[0], c.refusal);
        } else {
            EXPECT_TRUE(traces.empty());
        }
        // Neither a refusal nor a drop onto a collection moves anything here.
        EXPECT_EQ(child->getParent(), &own);
        EXPECT_EQ(own.getChildList().count, 1);
    }
    // Without a target nothing happens at all.
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    traces.clear();
    group->reparent(site, nullptr, 0);
    EXPECT_TRUE(traces.empty());
}

TEST_F(ModelGroupTest, AttributeExports)
{
    // A gasket of 0.75 is exported as 0.5, while 0.25 stays as it is; text that is no number gives
    // 0. Insulation turns "Yes" into 1 and anything else here, a missing value included, into 0.
    const struct {
        std::map<std::string, std::string> values;
        double gasket;
        double insulation;
        const char* rating; // null: nothing exported
    } cases[] = {
        { { { "Gasket", "0.75" }, { "InsThick", "Yes" }, { "Rating", "PN16" } }, 0.5, 1.0, "PN16" },
        { { { "Gasket", "0.25" }, { "InsThick", "No" }, { "Rating", "Unspecified" } }, 0.25, 0.0, nullptr },
        { { { "Gasket", "abc" }, { "Rating", "" } }, 0.0, 0.0, nullptr },
        { {}, 0.0, 0.0, nullptr },
    };
    for (const auto& c : cases) {
        AttributedGroup group(site, c.values);
        EXPECT_DOUBLE_EQ(group.exportGasket(), c.gasket);
        EXPECT_DOUBLE_EQ(group.exportInsThick(), c.insulation);
        std::map<std::string, std::string> pairs;
        // The result is true even when no rating is written, so only the map tells whether there
        // was one. "Unspecified", an empty value and a missing one all leave it empty.
        EXPECT_TRUE(group.exportRating(pairs));
        if (c.rating)
            EXPECT_EQ(pairs["m_rt"], c.rating);
        else
            EXPECT_TRUE(pairs.empty());
    }
}

TEST_F(ModelGroupTest, TransformsChainUpTheGroups)
{
    auto* outer = addTop(new GenericGroupObjectL(site, nullptr));
    auto* middle = addChild(outer, new GenericGroupObjectL(site, nullptr));
    auto* inner = addChild(middle, new GenericGroupObjectL(site, nullptr));
    double m[16];
    // The result says whether any transform was found on the way up. With none it is 0, and m is
    // still filled, with the identity.
    EXPECT_EQ(inner->getTransform(m, 0), 0);
    double identity[16];
    matIdentity(4, 4, identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]);

    double a[16];
    double b[16];
    // Only inner and outer get a transform. The middle group stays without one, to show that the
    // chain passes through it.
    rotationAboutZ(a, M_PI / 2, Vector3d(1, 0, 0));
    rotationAboutZ(b, 0.0, Vector3d(0, 0, 5));
    inner->setLocalTransform(a);
    outer->setLocalTransform(b);
    ASSERT_EQ(inner->getTransform(m, 0), 1);
    // (1, 0, 0) turns to (0, 1, 0), moves by (1, 0, 0), then by (0, 0, 5).
    const Vector3d p(1 * m[0] + m[12], 1 * m[1] + m[13], 1 * m[2] + m[14]);
    expectNear(p, Vector3d(1, 1, 5));
    // A second argument of 1 leaves the translation out and keeps the rotation, as is wanted for
    // directions rather than points.
    ASSERT_EQ(inner->getTransform(m, 1), 1);
    expectNear(Vector3d(m[12], m[13], m[14]), Vector3d(), 0);
    expectNear(Vector3d(m[0], m[1], m[2]), Vector3d(0, 1, 0), 1e-12);
    // A group answers for its ancestors even without its own.
    EXPECT_EQ(middle->getTransform(m, 0), 1);
    // Only the outer group's (0, 0, 5) shows here: the transform of inner, a child of middle,
    // plays no part.
    expectNear(Vector3d(m[12], m[13], m[14]), Vector3d(0, 0, 5));
}

TEST_F(ModelGroupTest, BoundingBoxesUnderTransformedNodes)
{
    // The site is turned a quarter about z and moved by (10, 0, 0); the group
    // moves its objects by (0, 0, 2) inside it.
    site->setRT(0, 0, M_PI / 2, 10, 0, 0);
    // The matrices are rebuilt once the angles and offsets are set, before any box is asked for in
    // world coordinates.
    site->rebuildMatrices();
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    double m[16];
    rotationAboutZ(m, 0.0, Vector3d(0, 0, 2));
    group->setLocalTransform(m);

    Vector3d upper, lower;
    // An empty group gives an inverted box, lower at 1e10 and upper at -1e10, so that merging any
    // real box by minimum and maximum replaces it. The result is 0 here and with objects alike, so
    // it can't be used to detect an empty group.
    EXPECT_EQ(group->getBoundingBox(upper, lower, 0), 0);
    expectNear(lower, Vector3d(1e10, 1e10, 1e10), 0);
    expectNear(upper, Vector3d(-1e10, -1e10, -1e10), 0);

    // A pipe along x from 0 to 4, radius 0.5; a point at (0, 1, 0); a cone
    // along z.
    addChild(group, new PipeObject(Vector3d(0, 0, 0), Vector3d(4, 0, 0), 0.5));
    // A point has a box of 0.02 to each side. (0, 1, 0) lands at (9, 0, 2), which gives the lowest
    // x, 8.98.
    addChild(group, new PointObject(Vector3d(0, 1, 0)));
    // The axis runs from (10, -1, 2) to (10, -1, 5) in the world. The end radius 0.25 widens the
    // box in x and y, not along the axis.
    addChild(group, new ConeObject(Vector3d(-1, 0, 0), Vector3d(-1, 0, 3), 0.0, 0.25));
    EXPECT_EQ(group->getBoundingBox(upper, lower, 0), 0);
    // In world coordinates: x' = 10 - y, y' = x, z' = z + 2.
    const Vector3d pipeLow(10 - 0.5, 0, 2 - 0.5), pipeHigh(10 + 0.5, 4, 2 + 0.5);
    const Vector3d pointLow(9 - 0.02, -0.02, 2 - 0.02);
    const Vector3d coneLow(10 - 0.25, -1 - 0.25, 2), coneHigh(10 + 0.25, -1 + 0.25, 5);
    // Each bound comes from a different object: x 8.98 from the point, y -1.25 from the cone, z
    // 1.5 from the pipe.
    expectNear(lower, Vector3d(pointLow.x, coneLow.y, pipeLow.z), 1e-9);
    // The pipe gives x 10.5 and y 4, the cone z 5, above the pipe's 2.5.
    expectNear(upper, Vector3d(pipeHigh.x, pipeHigh.y, coneHigh.z), 1e-9);

    // A group of groups spans them all, and a child without a box of its own
    // adds nothing.
    auto* collection = addTop(new GenericGroupObjectL(site, nullptr));
    // Moving a group by hand takes three steps: into the new child list, out of the node's list,
    // and a new parent. Left in both lists it would hang in the tree twice.
    collection->getChildList().addTail(group);
    site->getObjectList().removeItem(group);
    group->setParent(collection);
    addChild(collection, new TestEntity(ArPLANE, "plane"));
    Vector3d outerUpper, outerLower;
    collection->getBoundingBox(outerUpper, outerLower, 0);
    expectNear(outerLower, lower, 1e-9);
    expectNear(outerUpper, upper, 1e-9);
}

TEST_F(ModelGroupTest, CloneAsksForAFreeName)
{
    auto* group = addTop(new GenericGroupObjectL(site, nullptr, 5));
    auto* pipe = addChild(group, new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1));
    auto* sub = addChild(group, new GenericGroupObjectL(site, nullptr, 9));
    auto* cloud = addChild(sub, new CloudObject(site, nullptr, 3));
    (void)pipe;
    (void)cloud;

    // Cancelled: no copy.
    windowHooks.renameAnswer = -1;
    // The prompt was shown once and refused, and clone answers null, so callers must check the
    // result.
    EXPECT_EQ(group->clone(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(windowHooks.renamePrompts, 1);

    windowHooks.renameAnswer = 0;
    windowHooks.renameTo = "copy of group";
    RotVkNode* other = scene->addViewpoint("site2");
    // The caller owns the copy. The third argument 1 brings the children along; the call with 0 at
    // the end gives a group without any.
    std::unique_ptr<ThreeDEntity> copy(group->clone(other, nullptr, 1));
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<GenericGroupObjectL*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getGroupFlags(), 5);
    EXPECT_EQ(copied->getHostNode(), other);
    // The pipe, the sub-group and its cloud are all cloned, in order.
    ASSERT_EQ(copied->getChildList().count, 2);
    auto* copiedPipe = dynamic_cast<PipeObject*>(copied->getChildList().head->item);
    ASSERT_NE(copiedPipe, nullptr);
    // A different pointer shows that the pipe was copied, not shared between the two groups.
    EXPECT_NE(copiedPipe, pipe);
    EXPECT_EQ(copiedPipe->getParent(), copied);
    auto* copiedSub = dynamic_cast<GenericGroupObjectL*>(copied->getChildList().head->next->item);
    ASSERT_NE(copiedSub, nullptr);
    EXPECT_EQ(copiedSub->getGroupFlags(), 9);
    EXPECT_EQ(copiedSub->getParent(), copied);
    ASSERT_EQ(copiedSub->getChildList().count, 1);
    auto* copiedCloud = dynamic_cast<CloudObject*>(copiedSub->getChildList().head->item);
    ASSERT_NE(copiedCloud, nullptr);
    EXPECT_EQ(copiedCloud->getCloudId(), 3);

    // Without a node the copy stays with the group's host.
    std::unique_ptr<ThreeDEntity> local(group->clone(nullptr, nullptr, 0));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getHostNode(), site);
    EXPECT_EQ(local->getChildList().count, 0);
}

TEST_F(ModelGroupTest, StatusBitsGatherFromChildren)
{
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    auto* child = addChild(group, new TestEntity(ArPIPE, "p"));
    group->updateConnectionStatus();
    group->updateReferenceStatus();
    EXPECT_FALSE(group->isConnected());
    EXPECT_FALSE(group->isReferenceObject());
    // Changing the child alone doesn't reach the group; its bits follow only when the two update
    // methods run.
    child->setStatusBits(ThreeDEntity::StatusConnected | ThreeDEntity::StatusReference);
    group->updateConnectionStatus();
    group->updateReferenceStatus();
    EXPECT_TRUE(group->isConnected());
    EXPECT_TRUE(group->isReferenceObject());
    child->setStatusBits(0);
    group->updateConnectionStatus();
    EXPECT_TRUE(group->isConnected()); // never cleared here
}

TEST_F(ModelGroupTest, AddingFromTheViewMakesTheGroupCurrent)
{
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    // addTop must have put the group in the node's list, since what follows works with its list
    // item.
    ASSERT_NE(group->getListItem(), nullptr);
    group->addToFrom3D();
    EXPECT_EQ(scene->view.standards[GenericGroupObjectL::KindCollection], group);
    // The item of a group has type 0: no picking, two clear-highlight passes.
    EXPECT_EQ(std::count(scene->view.calls.begin(), scene->view.calls.end(), "drawHiLite"), 2);

    // Without the Modelling Control nothing happens.
    windowHooks.panelOpen = false;
    // Both records are emptied first, so anything found after the second call would have to come
    // from it.
    scene->view.calls.clear();
    scene->view.standards[GenericGroupObjectL::KindCollection] = nullptr;
    group->addToFrom3D();
    EXPECT_TRUE(scene->view.calls.empty());
    EXPECT_EQ(scene->view.standards[GenericGroupObjectL::KindCollection], nullptr);
}

TEST_F(ModelGroupTest, ExportTraversalEndsGroups)
{
    std::ostringstream out;
    // A reference to state shared with the traversal: what is set here steers the calls below and
    // outlasts the test unless reset.
    EntityExportState& state = entityExportState();
    auto* group = addTop(new GenericGroupObjectL(site, nullptr));
    addChild(group, new GenericGroupObjectL(site, nullptr));
    // The first pass runs with no stream set and must get through without one.
    RotVkNode::traverseObjectTree(group, [](ThreeDEntity*) {});
    state.stream = &out;
    RotVkNode::traverseObjectTree(group, [](ThreeDEntity*) {});
    EXPECT_EQ(out.str(), ""); // no export running
    state.running = true;
    state.depth = 0;
    RotVkNode::traverseObjectTree(group, [](ThreeDEntity*) {});
    // Reset before the check, so that the shared state keeps no pointer to the local stream once
    // the test ends.
    state = EntityExportState();
    // One END for each group, the inner one and then the outer. The callback does nothing, so the
    // text comes from the traversal itself.
    EXPECT_EQ(out.str(), "END\nEND\n");
}
