// The rotation vector read back from a rotation matrix, from the smallest
// turns to a half turn, and the pose adjustment on a chain that one pass at
// a time would take long to straighten; poses that their targets do not
// determine (shared targets on a line, a group tied to nothing) are held
// and say why, and those around them are adjusted as ever.
#include "model/scenetree/PoseAdjustment.h"

#include "math/MatFunctions.h"
#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

TEST(PoseAdjustment, ReadsTheRotationVectorBackFromTinyTurnsToAHalfTurn)
{
    const double pi = 3.14159265358979323846;
    const Vector3d cases[] = { Vector3d(1e-8, -2e-8, 3e-8), Vector3d(3e-5, 0, 0), Vector3d(0.1, -0.2, 0.3),
        Vector3d(0, 0, -3.0), Vector3d(0, 0, pi - 1e-7), unit(Vector3d(1, 2, -0.5)) * (pi - 1e-4), Vector3d(0, pi, 0) };
    for (const Vector3d& r : cases) {
        double m[9];
        expToMat3(r, m);
        const Vector3d back = rotationVectorOf(m);
        // A half turn about a and about -a are the same rotation.
        if (length(r) > pi - 1e-6 && dot(back, r) < 0)
            expectNear(back, -r, 1e-6);
        else
            expectNear(back, r, std::max(1e-12, 1e-7 * length(r)));
    }
}

namespace {

// Ten viewpoints along a line, each sharing four targets with the next;
// surveyed targets at the two ends only; noise-free observations. Every
// pose starts a turn of `turn` about z and `shift` off its true pose.
PoseAdjustment chainHeldAtBothEnds(double turn, const Vector3d& shift)
{
    PoseAdjustment a;
    const int count = 10;
    for (int i = 0; i <= count + 1; ++i)
        for (int side = 0; side < 2; ++side) {
            PoseAdjustment::TargetPoint t;
            t.position = Vector3d(10.0 * i, side ? 2.0 : -2.0, 1.0 + 0.3 * side + 0.1 * i);
            t.surveyed = i == 0 || i == count + 1;
            a.targets.push_back(t);
        }
    std::vector<Vector3d> truth;
    for (size_t j = 0; j < a.targets.size(); ++j)
        truth.push_back(a.targets[j].position);
    for (int v = 0; v < count; ++v) {
        PoseAdjustment::Viewpoint p;
        const Vector3d r(0.01, -0.02, 0.3 * v);
        const Vector3d t(10.0 * v + 5.0, 0.0, 1.5);
        double m[9];
        expToMat3(r, m);
        for (int k = 2 * v; k < 2 * v + 6; ++k) {
            const Vector3d d = truth[size_t(k)] - t;
            // local = R^T (X - t)
            p.seen.push_back({ k,
                Vector3d(m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
                    m[2] * d.x + m[5] * d.y + m[8] * d.z) });
        }
        expToMat3(r + Vector3d(0, 0, turn), m);
        std::copy(m, m + 9, p.rotation.begin());
        p.translation = t + shift;
        a.viewpoints.push_back(p);
    }
    return a;
}

} // namespace

TEST(PoseAdjustment, StraightensAChainHeldAtBothEnds)
{
    // Every pose starts half a metre and a turn off; the adjustment brings
    // the noise-free chain home.
    PoseAdjustment a = chainHeldAtBothEnds(0.2, Vector3d(0.5, -0.3, 0.2));
    const int count = int(a.viewpoints.size());
    EXPECT_GT(a.rms(), 0.1);
    int steps = 0;
    ASSERT_TRUE(a.adjust(50, &steps));
    EXPECT_GT(steps, 0);
    EXPECT_LT(a.rms(), 1e-7);
    for (int v = 0; v < count; ++v)
        expectNear(a.viewpoints[size_t(v)].translation, Vector3d(10.0 * v + 5.0, 0.0, 1.5), 1e-6);
}

TEST(PoseAdjustment, TakesNoStepThatWouldMoveNothing)
{
    // At its true poses the noise-free chain is at the optimum: a step
    // there would move nothing but rounding, and none is taken or counted.
    PoseAdjustment a = chainHeldAtBothEnds(0.0, Vector3d(0, 0, 0));
    const PoseAdjustment before = a;
    int steps = -1;
    EXPECT_FALSE(a.adjust(50, &steps));
    EXPECT_EQ(steps, 0);
    for (size_t v = 0; v < a.viewpoints.size(); ++v) {
        EXPECT_EQ(a.viewpoints[v].rotation, before.viewpoints[v].rotation);
        expectNear(a.viewpoints[v].translation, before.viewpoints[v].translation, 0.0);
    }
}

namespace {

// The same site moved whole: every pose and every surveyed target by the
// offset (what each viewpoint sees of its targets does not change).
PoseAdjustment movedBy(PoseAdjustment a, const Vector3d& offset)
{
    for (PoseAdjustment::Viewpoint& v : a.viewpoints)
        v.translation = v.translation + offset;
    for (PoseAdjustment::TargetPoint& t : a.targets)
        t.position = t.position + offset;
    return a;
}

} // namespace

TEST(PoseAdjustment, MakesTheSameSmallCorrectionWhereverTheSiteLies)
{
    // The chain 0.4 mm off its true poses, near its frame's origin and in
    // survey coordinates (500 km east, 6,700 km north): the correction is
    // the same, and made in both.
    const Vector3d survey(500000.0, 6700000.0, 120.0);
    for (const Vector3d& offset : { Vector3d(0, 0, 0), survey }) {
        SCOPED_TRACE(offset.y);
        PoseAdjustment a = movedBy(chainHeldAtBothEnds(0.0, Vector3d(0.0004, -0.0002, 0.0001)), offset);
        int steps = 0;
        ASSERT_TRUE(a.adjust(50, &steps));
        EXPECT_GT(steps, 0);
        EXPECT_LT(a.rms(), 1e-6);
        for (size_t v = 0; v < a.viewpoints.size(); ++v)
            expectNear(a.viewpoints[v].translation - offset, Vector3d(10.0 * double(v) + 5.0, 0.0, 1.5), 2e-6);
    }
}

TEST(PoseAdjustment, StopsWhenAskedAndLeavesThePosesAsTheyCame)
{
    PoseAdjustment a = chainHeldAtBothEnds(0.2, Vector3d(0.5, -0.3, 0.2));
    const PoseAdjustment before = a;
    a.stop = [] { return true; };
    int steps = -1;
    EXPECT_FALSE(a.adjust(50, &steps));
    EXPECT_EQ(steps, 0);
    for (size_t v = 0; v < a.viewpoints.size(); ++v)
        expectNear(a.viewpoints[v].translation, before.viewpoints[v].translation, 0.0);
}

TEST(PoseAdjustment, LeavesPosesThatNothingPlacesAlone)
{
    // One viewpoint whose targets nobody else sees and the survey lacks.
    PoseAdjustment a;
    a.targets.resize(3);
    PoseAdjustment::Viewpoint p;
    p.rotation = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    p.translation = Vector3d(1, 2, 3);
    for (int k = 0; k < 3; ++k)
        p.seen.push_back({ k, Vector3d(k, 1, 0) });
    a.viewpoints.push_back(p);
    EXPECT_FALSE(a.adjust());
    expectNear(a.viewpoints[0].translation, Vector3d(1, 2, 3), 0.0);
    EXPECT_EQ(a.viewpoints[0].held, PoseAdjustment::Held::Unplaced);
}

namespace {

// A small site through millimetre noise: Anchor sees six surveyed targets
// spread about the room and the four targets it shares with Subject, and
// Subject sees those four and three of its own that nobody else sees. Where
// the shared targets lie is the case's. Every pose starts a little off its
// true one, as passes leave them.
struct SharedTargets {
    const char* what;
    std::vector<Vector3d> shared;
    bool determined;
    // How near the truth a determined Subject comes: its own targets lie
    // metres from the shared ones, and a turn the noise leaves open
    // carries them.
    double tolerance;
};

const Vector3d anchorAt(2.0, 1.0, 1.5);
const Vector3d subjectAt(6.0, 9.0, 1.4);

Vector3d seenFrom(const double* rotation, const Vector3d& at, const Vector3d& point)
{
    const Vector3d d = point - at;
    // local = R^T (X - t)
    return Vector3d(rotation[0] * d.x + rotation[3] * d.y + rotation[6] * d.z,
        rotation[1] * d.x + rotation[4] * d.y + rotation[7] * d.z,
        rotation[2] * d.x + rotation[5] * d.y + rotation[8] * d.z);
}

// A viewpoint at its true pose (turn about z, position) that sees the
// targets, each observation off by noise; it starts off its pose by
// startTurn about x and startShift.
PoseAdjustment::Viewpoint viewpointSeeing(double heading, const Vector3d& at, const std::vector<int>& seen,
    const std::vector<Vector3d>& truth, std::mt19937& random, double startTurn, const Vector3d& startShift,
    PoseAdjustment::Viewpoint* truePose = nullptr)
{
    std::normal_distribution<double> noise(0.0, 0.001);
    PoseAdjustment::Viewpoint v;
    double m[9];
    expToMat3(Vector3d(0, 0, heading), m);
    if (truePose) {
        std::copy(m, m + 9, truePose->rotation.begin());
        truePose->translation = at;
    }
    for (int k : seen)
        v.seen.push_back(
            { k, seenFrom(m, at, truth[size_t(k)]) + Vector3d(noise(random), noise(random), noise(random)) });
    expToMat3(Vector3d(startTurn, 0, heading), m);
    std::copy(m, m + 9, v.rotation.begin());
    v.translation = at + startShift;
    return v;
}

struct SmallSite {
    PoseAdjustment adjustment;
    std::vector<Vector3d> truth;
    std::vector<int> subjectSees;
    std::vector<int> shared; // the targets Subject shares with Anchor
    std::vector<PoseAdjustment::Viewpoint> truePoses;
};

SmallSite siteSharing(const std::vector<Vector3d>& shared, unsigned seed)
{
    SmallSite site;
    std::mt19937 random(seed);
    PoseAdjustment& a = site.adjustment;
    const Vector3d surveyed[] = { Vector3d(-3, -2, 0.2), Vector3d(6, -3, 2.5), Vector3d(7, 4, 0.1),
        Vector3d(-2, 5, 2.8), Vector3d(1, -4, 1.2), Vector3d(4, 6, 0.5) };
    for (const Vector3d& p : surveyed) {
        PoseAdjustment::TargetPoint t;
        t.surveyed = true;
        t.position = p;
        a.targets.push_back(t);
        site.truth.push_back(p);
    }
    const Vector3d own[] = { Vector3d(9, 14, 0.3), Vector3d(2, 13, 2.6), Vector3d(10, 8, 1.9) };
    std::vector<int> anchorSees = { 0, 1, 2, 3, 4, 5 };
    for (const Vector3d& p : shared) {
        anchorSees.push_back(int(a.targets.size()));
        site.subjectSees.push_back(int(a.targets.size()));
        site.shared.push_back(int(a.targets.size()));
        a.targets.emplace_back();
        site.truth.push_back(p);
    }
    for (const Vector3d& p : own) {
        site.subjectSees.push_back(int(a.targets.size()));
        a.targets.emplace_back();
        site.truth.push_back(p);
    }
    site.truePoses.resize(2);
    a.viewpoints.push_back(viewpointSeeing(
        0.3, anchorAt, anchorSees, site.truth, random, 0.002, Vector3d(0.02, -0.01, 0), &site.truePoses[0]));
    a.viewpoints.push_back(viewpointSeeing(-1.1, subjectAt, site.subjectSees, site.truth, random, -0.001,
        Vector3d(-0.01, 0.015, 0.005), &site.truePoses[1]));
    return site;
}

Vector3d placedBy(const PoseAdjustment::Viewpoint& v, const Vector3d& local)
{
    const double* r = v.rotation.data();
    return Vector3d(r[0] * local.x + r[1] * local.y + r[2] * local.z, r[3] * local.x + r[4] * local.y + r[5] * local.z,
               r[6] * local.x + r[7] * local.y + r[8] * local.z)
        + v.translation;
}

// How far a viewpoint's pose is off its true one: the largest distance
// between where the two put a target that it sees (of these targets only,
// when given). The noise of the observations is no part of it.
double farthestFromTruth(const PoseAdjustment::Viewpoint& v, const PoseAdjustment::Viewpoint& truePose,
    const std::vector<Vector3d>& truth, const std::vector<int>& only = {})
{
    double largest = 0.0;
    for (const PoseAdjustment::Observation& o : v.seen)
        if (only.empty() || std::find(only.begin(), only.end(), o.target) != only.end()) {
            const Vector3d& x = truth[size_t(o.target)];
            const double* r = truePose.rotation.data();
            const Vector3d d = x - truePose.translation;
            // R^T (X - t): where the viewpoint sees the target, noise aside.
            const Vector3d local(r[0] * d.x + r[3] * d.y + r[6] * d.z, r[1] * d.x + r[4] * d.y + r[7] * d.z,
                r[2] * d.x + r[5] * d.y + r[8] * d.z);
            largest = std::max(largest, length(placedBy(v, local) - x));
        }
    return largest;
}

// The largest distance any target of a viewpoint moved between two poses.
double farthestMoved(const PoseAdjustment::Viewpoint& before, const PoseAdjustment::Viewpoint& after)
{
    double largest = 0.0;
    for (const PoseAdjustment::Observation& o : after.seen)
        largest = std::max(largest, length(placedBy(after, o.local) - placedBy(before, o.local)));
    return largest;
}

class SharedTargetLayouts : public ::testing::TestWithParam<SharedTargets> { };

} // namespace

// Shared targets on a line (or too few of them) leave Subject free to turn
// about them: any step that way lowers the sum of squares by fitting the
// noise and carries Subject metres off. Subject keeps its turn as it came
// and says why, and is adjusted with Anchor as far as the shared targets
// fix it. Shared targets spread about the room determine Subject, which
// then comes home with Anchor.
TEST_P(SharedTargetLayouts, HoldWhatTheyDoNotDetermineAndAdjustTheRest)
{
    const SharedTargets& c = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SmallSite site = siteSharing(c.shared, seed);
        PoseAdjustment& a = site.adjustment;
        const PoseAdjustment::Viewpoint subjectBefore = a.viewpoints[1];
        int steps = 0;
        EXPECT_TRUE(a.adjust(50, &steps)) << c.what << ", seed " << seed;
        EXPECT_GT(steps, 0);
        EXPECT_EQ(a.viewpoints[0].held, PoseAdjustment::Held::No);
        EXPECT_LT(farthestFromTruth(a.viewpoints[0], site.truePoses[0], site.truth), 0.004)
            << c.what << ", seed " << seed;
        const PoseAdjustment::Viewpoint& subject = a.viewpoints[1];
        if (c.determined) {
            EXPECT_EQ(subject.held, PoseAdjustment::Held::No) << c.what << ", seed " << seed;
            EXPECT_LT(farthestFromTruth(subject, site.truePoses[1], site.truth), c.tolerance)
                << c.what << ", seed " << seed;
        } else {
            EXPECT_EQ(subject.held, PoseAdjustment::Held::Undetermined) << c.what << ", seed " << seed;
            // What the shared targets fix is adjusted with Anchor; what they
            // leave free stays: Subject's own targets, metres from them, go
            // no farther than the start was off.
            EXPECT_LT(farthestFromTruth(subject, site.truePoses[1], site.truth, site.shared), 0.006)
                << c.what << ", seed " << seed;
            EXPECT_LT(farthestMoved(subjectBefore, subject), 0.03) << c.what << ", seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SharedTargetLayouts,
    ::testing::Values(
        SharedTargets { "four on a line",
            { Vector3d(0, 6, 1.2), Vector3d(2.5, 6, 1.2), Vector3d(5, 6, 1.2), Vector3d(8, 6, 1.2) }, false, 0.0 },
        SharedTargets {
            "three on a sloping line", { Vector3d(0, 5, 0.5), Vector3d(3, 6, 1.0), Vector3d(9, 8, 2.0) }, false, 0.0 },
        SharedTargets { "two", { Vector3d(0, 6, 1.2), Vector3d(8, 6, 1.2) }, false, 0.0 },
        SharedTargets { "one", { Vector3d(4, 6, 1.2) }, false, 0.0 },
        SharedTargets { "four about the room",
            { Vector3d(0, 6, 1.2), Vector3d(3, 7, 2.6), Vector3d(5, 6, 0.2), Vector3d(8, 8, 1.2) }, true, 0.015 },
        SharedTargets { "three a metre off a line", { Vector3d(0, 6, 1.2), Vector3d(4, 7, 1.2), Vector3d(8, 6, 1.2) },
            true, 0.05 }),
    [](const ::testing::TestParamInfo<SharedTargets>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(PoseAdjustment, HoldsAGroupThatSharesTargetsOnlyWithItself)
{
    // Two more viewpoints share four targets with each other and none with
    // the survey or the others: the pair could go anywhere as one.
    SmallSite site
        = siteSharing({ Vector3d(0, 6, 1.2), Vector3d(3, 7, 2.6), Vector3d(5, 6, 0.2), Vector3d(8, 8, 1.2) }, 3);
    PoseAdjustment& a = site.adjustment;
    std::mt19937 random(5);
    std::vector<int> island;
    for (const Vector3d& p : { Vector3d(30, 0, 1), Vector3d(33, 2, 2.5), Vector3d(31, 5, 0.3), Vector3d(35, 4, 1.7) }) {
        island.push_back(int(a.targets.size()));
        a.targets.emplace_back();
        site.truth.push_back(p);
    }
    a.viewpoints.push_back(
        viewpointSeeing(0.5, Vector3d(29, 3, 1.5), island, site.truth, random, 0.0, Vector3d(0.3, 0, 0)));
    a.viewpoints.push_back(
        viewpointSeeing(2.0, Vector3d(36, 1, 1.5), island, site.truth, random, 0.01, Vector3d(0, 0.2, 0)));
    const PoseAdjustment before = a;

    EXPECT_TRUE(a.adjust());

    for (size_t v : { 2u, 3u }) {
        EXPECT_EQ(a.viewpoints[v].held, PoseAdjustment::Held::Island);
        EXPECT_EQ(a.viewpoints[v].rotation, before.viewpoints[v].rotation);
        expectNear(a.viewpoints[v].translation, before.viewpoints[v].translation, 0.0);
    }
    for (size_t v : { 0u, 1u }) {
        EXPECT_EQ(a.viewpoints[v].held, PoseAdjustment::Held::No);
        EXPECT_LT(farthestFromTruth(a.viewpoints[v], site.truePoses[v], site.truth), 0.01);
    }
}
