/*
 * Checks that one IndexedPoint can be in two lists at once, and that copying or assigning carries
 * position and index but no list membership.
 */
#include "math/IndexedPoint.h"

#include <gtest/gtest.h>

TEST(IndexedPoint, CopiesBelongToNoListAndTheDeadLeaveTheirs)
{
    List<IndexedPoint> picks;
    List<IndexedPoint> polygon;
    auto* point = new IndexedPoint(Vector3d(1, 2, 3), 42);
    picks.addTail(point);
    polygon.addTail(point);

    IndexedPoint copy(*point);
    EXPECT_EQ(copy.index, 42);
    EXPECT_EQ(copy.position.y, 2.0);
    EXPECT_EQ(copy.roots, nullptr);
    EXPECT_EQ(picks.getNodeOf(&copy), nullptr);

    IndexedPoint other;
    EXPECT_EQ(other.index, 0);
    EXPECT_EQ(other.position.x, 0.0);
    const IndexedPoint result = other.assign(*point);
    EXPECT_EQ(result.index, 42);
    EXPECT_EQ(other.position.z, 3.0);
    EXPECT_EQ(other.assignAndCopy(Vector3d(7, 8, 9)).position.x, 7.0);
    // Assigning a bare vector replaces the position and keeps the index.
    EXPECT_EQ(other.index, 42);

    // Deleting the point also unlinks it from both lists.
    delete point;
    EXPECT_EQ(picks.count, 0);
    EXPECT_EQ(polygon.count, 0);
}
