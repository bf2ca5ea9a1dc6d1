#pragma once
// Component-wise comparison of points and directions in the tests.

#include "math/Vector3.h"

#include <gtest/gtest.h>

inline void expectNear(const Vector3d& actual, const Vector3d& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
