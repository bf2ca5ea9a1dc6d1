// Frame changes of scene-tree nodes, checked against poses applied by hand
// (R(r) p + t, Rodrigues written out in the fixture), in both conventions: the
// row-vector pose pair of getTransfToLevel and the column Matrix of
// getCombinedRT. Every pose has a translation, so a transpose in the wrong
// place shows.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "math/Matrix.h"

#include <cmath>
#include <functional>

namespace {
// r is a rotation vector: its direction is the axis and its length the angle in radians. A point
// is turned by r first and then shifted by t.
struct Pose {
    Vector3d r;
    Vector3d t;
};

// The poses turn about different axes by less than half a turn. This makes a wrong order of
// factors visible, and a rotation vector read back from its matrix can only be the one put in.
const Pose worldPose { { 0.1, -0.2, 0.3 }, { 10, -5, 2 } };
const Pose viewpoint1Pose { { 0.3, 0.5, -0.2 }, { 1, 2, 3 } };
const Pose scanAPose { { -0.4, 0.1, 0.7 }, { -2, 0.5, 1.5 } };
const Pose scanBPose { { 0.2, -0.6, 0.1 }, { 3, -1, 0.25 } };
const Pose viewpoint2Pose { { 0, 0, 1.2 }, { -4, 6, -1 } };
const Pose scanCPose { { 0.5, 0.5, 0.5 }, { 0.3, 0.3, -2 } };
const Pose cameraPose { { -0.3, 0.2, 0.9 }, { 0.5, -7, 20 } };

// With withoutTranslation only the turn is applied, which is how a direction changes frame.
// Chained calls must then drop the translation at each step, not just at the last one.
Vector3d apply(const Pose& pose, const Vector3d& p, bool withoutTranslation = false)
{
    return withoutTranslation ? rotate(pose.r, p) : poseApply(pose.r, pose.t, p);
}

// Undoes q = R p + t in reverse order: the shift is taken off first, then the turn is undone with
// the negated rotation vector.
Vector3d applyInverse(const Pose& pose, const Vector3d& q) { return rotate(-pose.r, q - pose.t); }

void place(RotVkNode* node, const Pose& pose)
{
    // setRT changes only the stored vectors. Without rebuildMatrices the node would keep mapping
    // points with its former matrices, as VectorsAndMatricesGiveEachOtherBack shows.
    node->setRT(pose.r.x, pose.r.y, pose.r.z, pose.t.x, pose.t.y, pose.t.z);
    node->rebuildMatrices();
}

// (p, 1) x m for a row-major 4x4 m, divided by w.
Vector3d rowTimes(const double* m, const Vector3d& p)
{
    double q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
    // A rigid pose in row form has w = 1, so the division changes nothing. A matrix with its
    // translation in the last column would give another w and spoil the result, so a mixed-up
    // convention shows.
    return Vector3d(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
}

// m x (p, 1) for a 4x4 Matrix.
Vector3d columnTimes(const Matrix& m, const Vector3d& p)
{
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.cols, 4);
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = m.get(r, 0) * p.x + m.get(r, 1) * p.y + m.get(r, 2) * p.z + m.get(r, 3);
    return Vector3d(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
}

// A tree with the world at level 0, two viewpoints at level 1 and three scans at level 2, each
// with its own pose. The camera counts as the step below level 0. Scans A and B share a viewpoint
// and C hangs under the other, so both near and distant pairs can be tested.
class TransformsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        scene = makeMultiModelScene();
        place(scene->world.get(), worldPose);
        viewpoint1 = scene->addViewpoint("site1");
        viewpoint2 = scene->addViewpoint("site2");
        scanA = scene->addScanNode(viewpoint1, "site1\\a.qjc");
        scanB = scene->addScanNode(viewpoint1, "site1\\b.qjc");
        scanC = scene->addScanNode(viewpoint2, "site2\\c.qjc");
        place(viewpoint1, viewpoint1Pose);
        place(viewpoint2, viewpoint2Pose);
        place(scanA, scanAPose);
        place(scanB, scanBPose);
        place(scanC, scanCPose);
        // The fake view reports a camera only while hasCamera is set. The matrix pair alone is not
        // enough, as WithoutACameraTheEyeIsTheWorld relies on.
        scene->view.hasCamera = true;
        buildTransformPair(cameraPose.r, cameraPose.t, scene->view.cameraRotation, scene->view.cameraTranslation);
    }
    void TearDown() override
    {
        // The scene goes before the base fixture is torn down, the reverse of SetUp. Left to the
        // member's destructor, it would go only after TearDown had returned.
        scene.reset();
        ModelTest::TearDown();
    }

    // scan A's point p carried up through every node whose level is at least
    // minLevel (minLevel < 0: and then into the eye).
    Vector3d chainA(const Vector3d& p, int minLevel, bool withoutTranslation = false) const
    {
        // Poses are applied from the scan outwards, and each test lets in one more ancestor. For
        // minLevel 1 the point passes through scan A and viewpoint 1; for 3 no test holds and p
        // comes back unchanged.
        Vector3d q = p;
        if (minLevel <= 2)
            q = apply(scanAPose, q, withoutTranslation);
        if (minLevel <= 1)
            q = apply(viewpoint1Pose, q, withoutTranslation);
        if (minLevel <= 0)
            q = apply(worldPose, q, withoutTranslation);
        if (minLevel < 0)
            q = apply(cameraPose, q, withoutTranslation);
        return q;
    }

    std::unique_ptr<Scene> scene;
    // Plain pointers into the scene's tree. The fixture does not delete them, and they must not be
    // used after scene.reset().
    RotVkNode* viewpoint1 = nullptr;
    RotVkNode* viewpoint2 = nullptr;
    RotVkNode* scanA = nullptr;
    RotVkNode* scanB = nullptr;
    RotVkNode* scanC = nullptr;
    // Three different non-zero coordinates, so swapped axes or a lost sign change the result.
    const Vector3d p { 0.7, -1.3, 2.9 };
};
} // namespace

TEST_F(TransformsTest, BothConventionsAtEveryLevel)
{
    // getTransfToLevel(L) includes the ancestor at level L; getCombinedRT(L)
    // stops below it. Below 0 both run through the camera.
    for (bool withoutTranslation : { false, true }) {
        // Level 3 is deeper than scan A itself, so no pose applies and the mapping must be the
        // identity. Level -1 runs through the whole chain and the camera.
        for (int level : { 3, 2, 1, 0, -1 }) {
            SCOPED_TRACE("level " + std::to_string(level) + (withoutTranslation ? " rotation only" : ""));
            double rowForm[16];
            scanA->getTransfToLevel(rowForm, level, withoutTranslation);
            expectNear(rowTimes(rowForm, p), chainA(p, level, withoutTranslation));

            Matrix columnForm;
            scanA->getCombinedRT(columnForm, level, withoutTranslation);
            // Translates the exclusive level into chainA's inclusive one: level 1 becomes 2, so
            // only the scan's own pose remains. Level -1 must stay as it is, since -1 + 1 = 0
            // would leave the camera out.
            const int firstIncluded = level < 0 ? level : level + 1;
            expectNear(columnTimes(columnForm, p), chainA(p, firstIncluded, withoutTranslation));

            Vector3d mapped;
            scanA->pointToLevel(mapped, p.x, p.y, p.z, level, withoutTranslation);
            expectNear(mapped, chainA(p, level, withoutTranslation));
            Vector3d back;
            // The way back needs the same level and the same flag as the way there; only then do
            // the two cancel and give p.
            scanA->pointFromLevel(back, mapped.x, mapped.y, mapped.z, level, withoutTranslation);
            expectNear(back, p);
        }
    }
}

TEST_F(TransformsTest, RowFormTransposedIsTheColumnFormOneLevelLower)
{
    // Level -1 is left out because the one-level shift does not hold there: both functions then
    // include the camera.
    for (int level : { 0, 1 }) {
        double rowForm[16];
        scanA->getTransfToLevel(rowForm, level + 1, false);
        Matrix columnForm;
        scanA->getCombinedRT(columnForm, level, false);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(columnForm.get(r, c), rowForm[c * 4 + r], 1e-12);
        // Guards against a trivial pass: if both forms had lost their translation, the loop above
        // would still agree.
        EXPECT_NE(columnForm.get(0, 3), 0.0); // the translation sits in the last column
    }
}

TEST_F(TransformsTest, PointsBetweenNodes)
{
    // self is the node whose frame the result is in, other the node whose frame p is given in.
    struct Case {
        const char* what;
        RotVkNode* self;
        RotVkNode* other;
        int level;
        std::function<Vector3d(const Vector3d&)> expected;
    };
    // Scan C's point carried up through its viewpoint and the world into the eye, innermost pose
    // first.
    const Vector3d eyeOfC = apply(cameraPose, apply(worldPose, apply(viewpoint2Pose, apply(scanCPose, p))));
    const std::vector<Case> cases = {
        { "scan into its own viewpoint", viewpoint1, scanA, -2, [](const Vector3d& q) { return apply(scanAPose, q); } },
        { "scan into its sibling", scanB, scanA, -2,
            [](const Vector3d& q) { return applyInverse(scanBPose, apply(scanAPose, q)); } },
        { "scan into a scan of another viewpoint", scanC, scanA, -2,
            [](const Vector3d& q) {
                // The point climbs to the world's frame and descends on the other side. The
                // world's own pose is absent because applying and then undoing it would cancel;
                // for the same reason the siblings' case leaves out viewpoint 1.
                return applyInverse(
                    scanCPose, applyInverse(viewpoint2Pose, apply(viewpoint1Pose, apply(scanAPose, q))));
            } },
        { "through the world level given", scanB, scanA, 0,
            [](const Vector3d& q) { return applyInverse(scanBPose, apply(scanAPose, q)); } },
        { "a node into itself", scanA, scanA, -2, [](const Vector3d& q) { return q; } },
        { "into the eye", scanA, scanC, -1, [&](const Vector3d&) { return eyeOfC; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3d out;
        c.self->transformPointToNode(out, c.other, p, c.level);
        expectNear(out, c.expected(p));
    }
}

TEST_F(TransformsTest, ScanPositionIsTheOriginInWorld)
{
    Vector3d position;
    scanA->getScanPosition(position);
    expectNear(position, chainA(Vector3d(), 0));
    // position still holds the world point from the first call, so the zero expected next proves
    // that a hidden node overwrites the output and does not just leave it alone.
    scanA->setVisibility(false);
    scanA->getScanPosition(position);
    expectNear(position, Vector3d());
}

TEST_F(TransformsTest, WithoutACameraTheEyeIsTheWorld)
{
    // The camera matrices stay filled in, so the result shows that the flag decides whether they
    // are used.
    scene->view.hasCamera = false;
    Vector3d mapped;
    scanA->pointToLevel(mapped, p.x, p.y, p.z, -1, false);
    expectNear(mapped, chainA(p, 0));
}

TEST_F(TransformsTest, VectorsAndMatricesGiveEachOtherBack)
{
    double rx, ry, rz, tx, ty, tz;
    scanA->getRT(rx, ry, rz, tx, ty, tz);
    // Tolerance 0, since the numbers are handed back as stored. After the detour through the
    // matrices below, rounding has to be allowed for.
    expectNear(Vector3d(rx, ry, rz), scanAPose.r, 0);
    expectNear(Vector3d(tx, ty, tz), scanAPose.t, 0);
    scanA->setRT(0, 0, 0, 0, 0, 0); // the matrices stay the master copy
    scanA->refreshVectorsFromMatrices();
    expectNear(scanA->getRotation(), scanAPose.r, 1e-9);
    expectNear(scanA->getTranslation(), scanAPose.t, 1e-9);
}

TEST_F(TransformsTest, EntityTransformToWorldFollowsItsGroupFrame)
{
    // A group frame as a model object stores it: row vectors, translation in
    // the last row.
    const Pose groupPose { { 0.0, 0.8, -0.1 }, { 5, 6, 7 } };
    double frame[16];
    // Supplies the last column 0, 0, 0, 1, which the code below does not write.
    matIdentity(4, 4, frame);
    const Vector3d axes[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int i = 0; i < 3; ++i) {
        // The image of axis i is column i of the rotation, and it is stored as row i. A row vector
        // times the frame then sums p[i] times these images, which is the rotated point.
        const Vector3d column = rotate(groupPose.r, axes[i]);
        frame[i * 4 + 0] = column.x;
        frame[i * 4 + 1] = column.y;
        frame[i * 4 + 2] = column.z;
    }
    frame[12] = groupPose.t.x;
    frame[13] = groupPose.t.y;
    frame[14] = groupPose.t.z;

    TestEntity entity;
    entity.setHostNode(scanA);
    entity.setGroupFrame(frame);
    double toWorld[16];
    EXPECT_EQ(entity.getTransfToWorld(nullptr, 0, toWorld), toWorld);
    expectNear(rowTimes(toWorld, p), chainA(apply(groupPose, p), 0));
    // The flag drops the translation of the group frame as well as those of the nodes above it.
    entity.getTransfToWorld(nullptr, 1, toWorld);
    expectNear(rowTimes(toWorld, p), chainA(apply(groupPose, p, true), 0, true));
    // Another node may be given for the frame.
    entity.getTransfToWorld(viewpoint1, 0, toWorld);
    // Scan A is still the host, but its pose is missing from the expected chain: the node passed
    // in replaces it as the start of the climb.
    expectNear(rowTimes(toWorld, p), apply(worldPose, apply(viewpoint1Pose, apply(groupPose, p))));
}

TEST(RotVkNodeTransformTest, QuarterTurnViewpointUnderIdentityWorld)
{
    RotVkNode world(nullptr, nullptr, "baseNode");
    auto* viewpoint = new RotVkNode(nullptr, &world, "ViewNode");
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
    // Without the translation (0, 1, 0) remains.
    viewpoint->setRT(0, 0, M_PI / 2, 1, 2, 3);
    viewpoint->rebuildMatrices();
    Vector3d out;
    viewpoint->pointToLevel(out, 1, 0, 0, 0, false);
    expectNear(out, Vector3d(1, 3, 3));
    viewpoint->pointFromLevel(out, 1, 3, 3, 0, false);
    expectNear(out, Vector3d(1, 0, 0));
    viewpoint->pointToLevel(out, 1, 0, 0, 0, true);
    expectNear(out, Vector3d(0, 1, 0));
    // world lives on the stack but its child was made with new; clearNode destroys the child.
    world.clearNode();
}

TEST_F(TransformsTest, CommonAncestors)
{
    EXPECT_EQ(RotVkNode::commonAncestor(scanA, scanB), viewpoint1);
    EXPECT_EQ(RotVkNode::commonAncestor(scanA, scanC), scene->world.get());
    // A node counts as its own ancestor, so a scan and its viewpoint meet at the viewpoint.
    EXPECT_EQ(RotVkNode::commonAncestor(scanA, viewpoint1), viewpoint1);
    RotVkNode stranger(nullptr, nullptr, "baseNode");
    EXPECT_EQ(RotVkNode::commonAncestor(scanA, &stranger), nullptr);

    const RotVkNode* twoUnderOne[] = { scanA, scanB };
    const RotVkNode* acrossViewpoints[] = { scanA, scanB, scanC };
    const RotVkNode* acrossTrees[] = { scanA, &stranger };
    EXPECT_EQ(commonAncestorOfNodes(twoUnderOne, 2), viewpoint1);
    EXPECT_EQ(commonAncestorOfNodes(acrossViewpoints, 3), scene->world.get());
    // Only the first count entries are looked at: one entry is its own answer, and none gives
    // null.
    EXPECT_EQ(commonAncestorOfNodes(acrossViewpoints, 1), scanA);
    EXPECT_EQ(commonAncestorOfNodes(acrossViewpoints, 0), nullptr);
    EXPECT_EQ(commonAncestorOfNodes(acrossTrees, 2), nullptr);

    EXPECT_EQ(lowestCommonAncestorOfSet({}), nullptr);
    EXPECT_EQ(lowestCommonAncestorOfSet({ scanC }), scanC);
    EXPECT_EQ(lowestCommonAncestorOfSet({ scanA, scanB }), viewpoint1);
    EXPECT_EQ(lowestCommonAncestorOfSet({ scanA, scanB, scanC }), scene->world.get());
}
