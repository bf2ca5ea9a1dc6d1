#include "view3d/Vec3Array.h"

#include <gtest/gtest.h>

namespace {
bool same(const Vector3d& a, const Vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
} // namespace

TEST(Vec3Array, GrowsKeepsAndReleasesItsStorage)
{
    Vec3Array a;
    const Vector3d source[] = { { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 4, 4 }, { 5, 5, 5 }, { 6, 6, 6 } };
    // From nothing: the new elements read from the source by the stride.
    ASSERT_TRUE(a.resize(3, source, 2, false));
    EXPECT_EQ(3, a.size());
    EXPECT_EQ(3, a.capacity());
    EXPECT_TRUE(same(Vector3d(1, 1, 1), a[0]));
    EXPECT_TRUE(same(Vector3d(3, 3, 3), a[1]));
    EXPECT_TRUE(same(Vector3d(5, 5, 5), a[2]));
    // Smaller without shrink: the storage stays.
    ASSERT_TRUE(a.resize(1, nullptr, 1, false));
    EXPECT_EQ(1, a.size());
    EXPECT_EQ(3, a.capacity());
    // Larger: the kept element, then the source.
    ASSERT_TRUE(a.resize(4, source + 3, 1, false));
    EXPECT_EQ(4, a.capacity());
    EXPECT_TRUE(same(Vector3d(1, 1, 1), a[0]));
    EXPECT_TRUE(same(Vector3d(4, 4, 4), a[1]));
    EXPECT_TRUE(same(Vector3d(6, 6, 6), a[3]));
    // Smaller with shrink: new storage of exactly n.
    ASSERT_TRUE(a.resize(2, nullptr, 1, true));
    EXPECT_EQ(2, a.capacity());
    EXPECT_TRUE(same(Vector3d(4, 4, 4), a[1]));
    // 0 keeps the storage unless asked to release it.
    ASSERT_TRUE(a.resize(0, nullptr, 1, false));
    EXPECT_EQ(2, a.capacity());
    ASSERT_TRUE(a.resize(0, nullptr, 1, true));
    EXPECT_EQ(0, a.capacity());
    EXPECT_EQ(nullptr, a.data());
}
