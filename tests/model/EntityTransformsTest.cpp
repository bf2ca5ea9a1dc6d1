// A model object's local transform as a pose and back, in the row-vector
// convention of the scene tree and against the column convention.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/EntityTransforms.h"

TEST(EntityTransforms, PoseAndTransformAreOneMapInBothConventions)
{
    const struct {
        Vector3d r;
        Vector3d t;
    } poses[] = {
        { Vector3d(0.1, -0.2, 0.3), Vector3d(1.5, -2.0, 0.25) },
        { Vector3d(0.0, 0.0, 0.5), Vector3d(-40.0, 12.5, 3.0) },
        { Vector3d(0.0, 0.0, 0.0), Vector3d(7.0, 8.0, 9.0) },
        { Vector3d(2.0, -1.0, 0.5), Vector3d(0.0, 0.0, -1.0) },
    };
    const Vector3d p(0.3, -0.7, 1.1);
    for (const auto& pose : poses) {
        double m[16];
        poseToEntityTransform(pose.r, pose.t, m);
        // Row vectors: (p, 1) x m.
        const double row[4] = { p.x, p.y, p.z, 1.0 };
        double mapped[4];
        matMul(1, 4, 4, row, m, mapped);
        expectNear(Vector3d(mapped[0], mapped[1], mapped[2]), poseApply(pose.r, pose.t, p), 1e-12);
        EXPECT_EQ(mapped[3], 1.0);
        // The column convention holds the same map transposed.
        double column[16], transposed[16];
        makeTransform(pose.r, pose.t, column);
        matTranspose(4, 4, column, transposed);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], transposed[i], 1e-12) << i;

        Vector3d r, t;
        entityTransformToPose(m, r, t);
        expectNear(r, pose.r, 1e-12);
        EXPECT_EQ(t.x, pose.t.x);
        EXPECT_EQ(t.y, pose.t.y);
        EXPECT_EQ(t.z, pose.t.z);
    }
}

TEST(EntityTransforms, TheRotationOfATransformIsItsRotationVector)
{
    double m[16];
    poseToEntityTransform(Vector3d(0.0, 0.0, 0.5), Vector3d(), m);
    Vector3d r, t;
    entityTransformToPose(m, r, t);
    EXPECT_NEAR(r.z * 57.29577951308232, 28.64788975654116, 1e-12);
}
