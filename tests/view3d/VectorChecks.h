#pragma once
// Component-wise comparison of points and directions in the view tests.

#include "math/Vector3.h"

#include <gtest/gtest.h>

inline void expectNear(const Vector3d& expected, const Vector3d& actual, double tolerance = 1e-9)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
