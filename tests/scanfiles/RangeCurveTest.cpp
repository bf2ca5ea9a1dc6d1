#include "scanfiles/RangeCurve.h"

#include <gtest/gtest.h>

TEST(RangeCurve, FlatCurveFillsTableUpToLastControlPoint)
{
    const double points[] = {0, 1, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0};
    RangeCurve curve;
    ASSERT_TRUE(curve.build(points, 4, 400));
    ASSERT_EQ(curve.tableSize(), 400);
    for (int i = 0; i < 300; ++i)
        ASSERT_DOUBLE_EQ(curve.valueAt(i), 1.0) << i;
    // No sample lies beyond x = 3.0.
    for (int i = 300; i < 400; ++i)
        ASSERT_EQ(curve.valueAt(i), 0.0) << i;
    EXPECT_EQ(curve.valueAt(400), 0.0);
    EXPECT_EQ(curve.valueAt(-1), 0.0);
}

TEST(RangeCurve, SamplesFollowTheClampedCubicSpline)
{
    // Clamped cubic through four points is the Bezier curve of those points:
    // it starts and ends on them and its middle is (P0 + 3 P1 + 3 P2 + P3) / 8.
    const double points[] = {0, 0, 0, 1, 2, 0, 2, 2, 0, 4, 0, 0};
    RangeCurve curve;
    ASSERT_TRUE(curve.build(points, 4, 3));
    ASSERT_EQ(curve.sampleCount(), 3);
    EXPECT_DOUBLE_EQ(curve.sample(0)[0], 0.0);
    EXPECT_DOUBLE_EQ(curve.sample(0)[1], 0.0);
    EXPECT_DOUBLE_EQ(curve.sample(1)[0], (0 + 3 * 1 + 3 * 2 + 4) / 8.0);
    EXPECT_DOUBLE_EQ(curve.sample(1)[1], (0 + 3 * 2 + 3 * 2 + 0) / 8.0);
    EXPECT_DOUBLE_EQ(curve.sample(2)[0], 4.0);
    EXPECT_DOUBLE_EQ(curve.sample(2)[1], 0.0);

    // A curve with more control points interpolates its ends.
    const double six[] = {0, 5, 0, 1, 7, 0, 2, 3, 0, 3, 9, 0, 4, 1, 0, 5, 2, 0};
    ASSERT_TRUE(curve.build(six, 6, 101));
    EXPECT_DOUBLE_EQ(curve.sample(0)[1], 5.0);
    EXPECT_DOUBLE_EQ(curve.sample(100)[1], 2.0);
    for (int s = 1; s < 101; ++s)
        EXPECT_GE(curve.sample(s)[0], curve.sample(s - 1)[0]) << s;
}

TEST(RangeCurve, RejectsNullPointsAndKeepsScaleAndBase)
{
    RangeCurve curve;
    EXPECT_EQ(curve.scale, 1.0);
    EXPECT_EQ(curve.base, 0.0);
    EXPECT_FALSE(curve.build(nullptr, 4, 10));
    EXPECT_EQ(curve.valueAt(0), 0.0);
}
