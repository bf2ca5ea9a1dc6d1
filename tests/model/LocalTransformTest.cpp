// An object's local transform is held only once it is set or asked for
// (most objects of a plant have none): until then it is the identity
// wherever it is used, and a transform set, cleared or carried by a copy
// is the one the object uses.
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Row convention: a rotation of a quarter turn about z, then (5, 6, 7).
constexpr double placed[16] = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1 };

void expectPoint(const Vector3d& got, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(got.x, x);
    EXPECT_DOUBLE_EQ(got.y, y);
    EXPECT_DOUBLE_EQ(got.z, z);
}

TEST(LocalTransform, TheIdentityUntilSetAndTheOneSetAfter)
{
    PipeObject pipe(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1);
    EXPECT_FALSE(pipe.usesLocalTransform());
    expectPoint(pipe.placedPoint(Vector3d(1, 2, 3)), 1, 2, 3);

    pipe.setLocalTransform(placed);
    EXPECT_TRUE(pipe.usesLocalTransform());
    expectPoint(pipe.placedPoint(Vector3d(1, 2, 3)), 5 - 2, 6 + 1, 7 + 3);
    // A copy carries it.
    std::unique_ptr<ThreeDEntity> copy(pipe.clone(nullptr, nullptr, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->usesLocalTransform());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy->getLocalTransform()[i], placed[i]) << i;

    // Cleared, it is no longer used, and its numbers stay for what opened
    // the object's placement with them.
    pipe.clearLocalTransform();
    expectPoint(pipe.placedPoint(Vector3d(1, 2, 3)), 1, 2, 3);
    EXPECT_EQ(pipe.getLocalTransform()[12], 5.0);
}

TEST(LocalTransform, AGroupTakesTheTransformsOfTheGroupsAboveIt)
{
    GenericGroupObjectL outer(nullptr, nullptr);
    GenericGroupObjectL inner(nullptr, &outer);
    double out[16];
    EXPECT_EQ(inner.getTransform(out, 0), 0) << "no group above it is placed";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    outer.setLocalTransform(placed);
    EXPECT_NE(inner.getTransform(out, 0), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], placed[i]) << i;
}

} // namespace
