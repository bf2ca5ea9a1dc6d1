// The rotation vector read back from a rotation matrix, from the smallest
// turns to a half turn, and the pose adjustment on a chain that one pass at
// a time would take long to straighten.
#include "model/scenetree/PoseAdjustment.h"

#include "math/MatFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNearVector(const Vector3d& a, const Vector3d& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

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
            expectNearVector(back, -r, 1e-6);
        else
            expectNearVector(back, r, std::max(1e-12, 1e-7 * length(r)));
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
        expectNearVector(a.viewpoints[size_t(v)].translation, Vector3d(10.0 * v + 5.0, 0.0, 1.5), 1e-6);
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
        expectNearVector(a.viewpoints[v].translation, before.viewpoints[v].translation, 0.0);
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
        expectNearVector(a.viewpoints[v].translation, before.viewpoints[v].translation, 0.0);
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
    expectNearVector(a.viewpoints[0].translation, Vector3d(1, 2, 3), 0.0);
}
