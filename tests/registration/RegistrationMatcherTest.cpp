// The matcher on objects of known poses: it must find where site2 belongs
// from points, pipes, planes and spheres, refuse lists that do not pair up,
// and say when the pairs fix no pose.

#include "RegistrationScene.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/RegistrationMatcher.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The two lists are kept in step: entry i of one is paired with entry i of the other. Cases that
// need a broken pairing push to a list directly instead of calling add.
struct MatcherSides {
    std::vector<ThreeDEntity*> reference;
    std::vector<ThreeDEntity*> moving;
    template <class A, class B> void add(const std::pair<A, B>& pair)
    {
        reference.push_back(pair.first);
        moving.push_back(pair.second);
    }
};

// Reference objects are taken relative to the world node and moving ones relative to site2's own
// node, so the pose found leads from site2's frame to the world. That is the same mapping as
// trueRotation and trueTranslation, which lets expectTruePose compare the two directly.
int runMatcher(RegistrationScene& scene, const MatcherSides& sides, RegistrationMatcher& matcher)
{
    std::vector<MatchObject> reference;
    std::vector<MatchObject> moving;
    for (ThreeDEntity* e : sides.reference)
        reference.push_back(matchObjectOf(e, *e, scene.world.get()));
    for (ThreeDEntity* e : sides.moving)
        moving.push_back(matchObjectOf(e, *e, scene.moving));
    return matcher.run(reference, moving);
}

// The found pose carries site2's frame where the true pose does.
void expectTruePose(const RegistrationScene& scene, const RegistrationMatcher& matcher, double tolerance = 1e-9)
{
    // Three points that are not in one line are enough: two rigid poses that agree on them agree
    // everywhere. Comparing moved points also avoids comparing rotation vectors, where different
    // numbers can stand for the same turn.
    for (const Vector3d& p : { Vector3d(0, 0, 0), Vector3d(3, -1, 2), Vector3d(-4, 5, 1) }) {
        const Vector3d found = regRotate(matcher.rotation, p) + matcher.translation;
        const Vector3d expected = regRotate(scene.trueRotation, p) + scene.trueTranslation;
        EXPECT_NEAR(found.x, expected.x, tolerance);
        EXPECT_NEAR(found.y, expected.y, tolerance);
        EXPECT_NEAR(found.z, expected.z, tolerance);
    }
}

struct MatcherPoseCase {
    const char* name;
    std::function<void(RegistrationScene&, MatcherSides&)> build;
    // Clouds keep their points in single precision.
    double tolerance = 1e-9;
};

} // namespace

TEST(RegistrationMatcher, RecoversThePoseFromEachKindOfPair)
{
    const MatcherPoseCase cases[] = {
        { "three points",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addPoints({ 4, -1, 1 }));
                m.add(s.addPoints({ -2, 3, 2.5 }));
            } },
        { "two pipes and a point",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPipes({ 0, 0, 0 }, { 3, 0, 0 }));
                // Site2's copy has its ends swapped, so the pose must not depend on which end of a
                // pipe comes first.
                m.add(s.addPipes({ 1, 1, 2 }, { 1, 1, 5 }, true));
                // The pipes alone leave open a half turn about the line x = 1, z = 0, which sends
                // (x, y, z) to (2 - x, y, -z) and keeps both axes in place. It would send this
                // point to (0, -3, -1), so the point decides between the two poses.
                m.add(s.addPoints({ 2, -3, 1 }));
            } },
        { "points and a sphere",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                // A sphere contributes its centre and no direction, so it serves here as the third
                // point.
                m.add(s.addSpheres({ -3, 1, 1.5 }));
                m.add(s.addPoints({ 2, -4, 0.5 }));
            } },
        { "three planes and a point, one normal turned round",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPlanes({ 0, 0, 0 }, { 0, 0, 1 }));
                m.add(s.addPlanes({ 2, 0, 0 }, { 1, 0, 0 }, true));
                m.add(s.addPlanes({ 0, 3, 0 }, { 0, 1, 0 }));
                // The planes meet at (2, 3, 0), and with normals that may point either way a half
                // turn about any edge of that corner maps them onto themselves. The half turn
                // about the vertical edge would send this point to (0, 1, 1), so the point rules
                // it out.
                m.add(s.addPoints({ 4, 5, 1 }));
            } },
        { "a sphere fitted from its cloud and points",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addFittedSpheres({ -3, 1, 1.5 }, 0.4));
                m.add(s.addPoints({ 2, -4, 0.5 }));
            },
            1e-5 },
        { "three planes fitted from their clouds and a point",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addFittedPlanes({ 0, 0, 0 }, { 0, 0, 1 }));
                // The normals of the second and third plane are tilted a little, so the three
                // planes are not all at right angles to each other.
                m.add(s.addFittedPlanes({ 2, 0, 0 }, { 1, 0.2, 0 }));
                m.add(s.addFittedPlanes({ 0, 3, 0 }, { 0, 1, 0.1 }));
                m.add(s.addPoints({ 4, 5, 1 }));
            },
            1e-5 },
        { "a fitted sphere whose cloud cannot fix a centre is left out",
            [](RegistrationScene& s, MatcherSides& m) {
                // Two points fix no sphere. Both clouds also have the same coordinates in their
                // own node's frame, which contradicts the true pose, so the pair would spoil the
                // result if it counted. The three points after it fix the pose by themselves.
                m.add(std::make_pair(s.addPlaceholder(s.reference, ArSPHERE, { { 0, 0, 0.5 }, { 1, 0, 0.5 } }),
                    s.addPlaceholder(s.moving, ArSPHERE, { { 0, 0, 0.5 }, { 1, 0, 0.5 } })));
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addPoints({ 4, -1, 1 }));
                m.add(s.addPoints({ -2, 3, 2.5 }));
            },
            1e-5 },
        { "a placeholder pair is left out",
            [](RegistrationScene& s, MatcherSides& m) {
                auto spheres = s.addSpheres({ 9, 9, 9 });
                // Only the reference sphere loses its geometry; its counterpart keeps it. One side
                // without geometry must be enough to drop the pair.
                spheres.first->hasGeometry = false;
                m.add(spheres);
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addPoints({ 4, -1, 1 }));
                m.add(s.addPoints({ -2, 3, 2.5 }));
            } },
    };
    for (const MatcherPoseCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrationScene scene;
        MatcherSides sides;
        c.build(scene, sides);
        RegistrationMatcher matcher(0.003);
        // This has to be an ASSERT: after a failed run there is no pose worth comparing. It also
        // ends the test at the first failing case, which the trace names.
        ASSERT_EQ(runMatcher(scene, sides, matcher), MatchSucceeded);
        expectTruePose(scene, matcher, c.tolerance);
        // These pairs fix the pose without help, so the matcher must not have added points to the
        // nodes.
        EXPECT_TRUE(matcher.pseudoPoints.empty());
    }
}

TEST(RegistrationMatcher, RefusesListsThatDoNotPairUp)
{
    struct RefusalCase {
        const char* name;
        std::function<void(RegistrationScene&, MatcherSides&)> build;
        int code;
    };
    const RefusalCase cases[] = {
        { "a point against a pipe",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addPoints({ 4, -1, 1 }));
                // The pipe's own counterpart is left out and a point takes its place. Both lists
                // then hold three objects, so the refusal comes from the differing kinds and not
                // from the lengths.
                auto pipes = s.addPipes({ 0, 0, 0 }, { 3, 0, 0 });
                m.reference.push_back(pipes.first);
                m.moving.push_back(s.addPoints({ 2, 2, 2 }).second);
            },
            MatchNoFit },
        { "lists of different lengths",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                m.reference.push_back(s.addPoints({ 4, -1, 1 }).first);
            },
            MatchNoFit },
        { "a single sphere",
            [](RegistrationScene& s, MatcherSides& m) {
                // A lone point pair succeeds in the test below with the help of pseudo-points; a
                // lone sphere pair gets no such help.
                m.add(s.addSpheres({ 1, 1, 1 }));
            },
            MatchTooFewObjects },
        { "two parallel planes fix nothing",
            [](RegistrationScene& s, MatcherSides& m) {
                // Both normals are along z, so sliding in x and y and turning about z all stay
                // open.
                m.add(s.addPlanes({ 0, 0, 0 }, { 0, 0, 1 }));
                m.add(s.addPlanes({ 0, 0, 2 }, { 0, 0, 1 }));
            },
            MatchNotEnoughInformation },
        // Both can be turned half round their common perpendicular.
        { "two crossing pipes alone",
            [](RegistrationScene& s, MatcherSides& m) {
                // The common perpendicular is the vertical line x = 1, y = 0. The half turn about
                // it sends (0, 0, 0) to (2, 0, 0), still on the first axis, and swaps the ends of
                // the second pipe.
                m.add(s.addPipes({ 0, 0, 0 }, { 3, 0, 0 }, true));
                m.add(s.addPipes({ 1, -2, 2 }, { 1, 2, 2 }));
            },
            MatchNotEnoughInformation },
        { "three planes of a corner alone",
            [](RegistrationScene& s, MatcherSides& m) {
                // This is the corner of the pose case above without its point: the pose itself and
                // the half turns about the three edges fit equally well.
                m.add(s.addPlanes({ 0, 0, 0 }, { 0, 0, 1 }));
                m.add(s.addPlanes({ 2, 0, 0 }, { 1, 0, 0 }));
                m.add(s.addPlanes({ 0, 3, 0 }, { 0, 1, 0 }));
            },
            MatchNotEnoughInformation },
        { "points placed differently on the two sides",
            [](RegistrationScene& s, MatcherSides& m) {
                m.add(s.addPoints({ 1, 2, 0 }));
                m.add(s.addPoints({ 4, -1, 1 }));
                auto third = s.addPoints({ -2, 3, 2.5 });
                m.reference.push_back(third.first);
                // The counterpart is made from y = 3.5 instead of 3. The distance from the first
                // point to the third is then about 4.18 in site2 against 4.03 in site1, and no
                // rigid pose can make up for that.
                m.moving.push_back(s.addPoints({ -2, 3.5, 2.5 }).second);
            },
            MatchNoFit },
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrationScene scene;
        MatcherSides sides;
        c.build(scene, sides);
        RegistrationMatcher matcher(0.003);
        EXPECT_EQ(runMatcher(scene, sides, matcher), c.code);
    }
}

TEST(RegistrationMatcher, OneOrTwoPointPairsAddPseudoPointsBesideTheirPoints)
{
    for (int pairs : { 1, 2 }) {
        SCOPED_TRACE(pairs);
        RegistrationScene scene;
        // site2 is only shifted: the pseudo-points assume level viewpoints.
        scene.trueRotation = Vector3d(0, 0, 0);
        // The scene's constructor has already placed site1 with the old rotation, so changing the
        // field is not enough: the node needs the new pose too. Both must be done before
        // addPoints, which computes the objects' coordinates from these fields.
        scene.referenceRotation = Vector3d(0, 0, 0);
        scene.reference->setRT(
            0, 0, 0, scene.referenceTranslation.x, scene.referenceTranslation.y, scene.referenceTranslation.z);
        scene.reference->rebuildMatrices();
        MatcherSides sides;
        sides.add(scene.addPoints({ 1, 2, 0 }));
        if (pairs == 2)
            sides.add(scene.addPoints({ 4, -1, 1 }));
        // Counted after the real points are in, so that the increase checked below is the
        // pseudo-points alone.
        const int referenceObjects = scene.reference->getObjectList().count;
        const int movingObjects = scene.moving->getObjectList().count;
        RegistrationMatcher matcher(0.003);
        ASSERT_EQ(runMatcher(scene, sides, matcher), MatchSucceeded);
        expectTruePose(scene, matcher);
        // Each side ends up with three points: one real and two pseudo-points, or two real and
        // one.
        const int perSide = pairs == 1 ? 2 : 1;
        EXPECT_EQ(int(matcher.pseudoPoints.size()), 2 * perSide);
        EXPECT_EQ(scene.reference->getObjectList().count, referenceObjects + perSide);
        EXPECT_EQ(scene.moving->getObjectList().count, movingObjects + perSide);
        Vector3d p, unused;
        ASSERT_TRUE(matcher.pseudoPoints.front()->registrationGeometry(p, unused));
        Vector3d first;
        sides.reference.front()->registrationGeometry(first, unused);
        // The first pseudo-point lies one unit above the first reference point, in site1's frame.
        // That point is (1, 2, 0) - (5, -2, 0.5) = (-4, 4, -0.5) there, so the pseudo-point is at
        // (-4, 4, 0.5).
        EXPECT_NEAR(length(p - (first + Vector3d(0, 0, 1))), 0.0, 1e-12);
    }
}

TEST(RegistrationMatcher, FittedPlanesAndSpheresAnswerFromTheirCloudsAndTheirWorkingCopiesKeepIt)
{
    RegistrationScene scene;
    const auto spheres = scene.addFittedSpheres({ 1, 2, 3 }, 0.5);
    const auto planes = scene.addFittedPlanes({ 0, 0, 2 }, { 0, 0, 1 });
    // Just the site1 half of each pair is examined, so the expected values are the world ones
    // taken into site1's frame.
    const struct {
        const char* what;
        UnFit* object;
        Vector3d point;
        Vector3d direction;
    } cases[] = {
        { "sphere: its centre", spheres.first,
            regIntoPose(scene.referenceRotation, scene.referenceTranslation, { 1, 2, 3 }), Vector3d(0, 0, 0) },
        { "plane: the middle of its patch and its normal", planes.first,
            regIntoPose(scene.referenceRotation, scene.referenceTranslation, { 0, 0, 2 }),
            regRotate(scene.referenceRotation * -1.0, Vector3d(0, 0, 1)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The registration table works on copies made without the clouds.
        std::unique_ptr<ThreeDEntity> copy(c.object->clone(c.object->getHostNode(), nullptr, 0));
        // The original and its copy must pass the same checks, which shows that the geometry
        // survives the loss of the cloud.
        for (const ThreeDEntity* object :
            { static_cast<const ThreeDEntity*>(c.object), static_cast<const ThreeDEntity*>(copy.get()) }) {
            Vector3d point;
            Vector3d direction;
            ASSERT_TRUE(object->registrationGeometry(point, direction));
            EXPECT_LT(length(point - c.point), 1e-6);
            // A fit gives a normal either way round.
            EXPECT_LT(std::min(length(direction - c.direction), length(direction + c.direction)), 1e-6);
        }
    }
    // Other placeholder types keep no geometry, clouds or not.
    UnFit* flange = scene.addPlaceholder(scene.reference, ArFLANGE, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 } });
    Vector3d point;
    Vector3d direction;
    // The three points are not in one line and would do for a plane, so it is the type that
    // decides here.
    EXPECT_FALSE(flange->registrationGeometry(point, direction));
}
