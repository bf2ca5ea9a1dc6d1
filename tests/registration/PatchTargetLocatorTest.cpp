/*
 * Checks the angle functions, the grid of points and values, and the target locator that is given
 * such a grid. Azimuths run from the y axis towards the x axis, and polar angles are measured from
 * the z axis. Grids are stored column after column, so a cell's index is its row plus its column
 * times the number of rows. The locator needs setData before locate, and its status tells a search
 * that was not run from one that failed.
 */
#include "registration/PatchTargetLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


TEST(PatchData, AnglesOfDirections)
{
    struct Case {
        double x, y, azimuth;
    };
    const Case cases[] = {
        { 0.0, 1.0, 0.0 },
        { 1.0, 0.0, M_PI / 2 },
        { 0.0, -2.0, M_PI },
        { -1.0, 0.0, 1.5 * M_PI },
        { 1.0, 1.0, M_PI / 4 },
        { -1.0, 1.0, 1.75 * M_PI },
        { -1e-12, 1.0, 2.0 * M_PI - 1e-12 },
    };
    for (const Case& t : cases) {
        const double a = azimuthOf(t.x, t.y);
        EXPECT_NEAR(a, t.azimuth, 1e-12) << t.x << "," << t.y;
        // The upper end is open: x = -1e-12 has to give just under a full turn, not the full turn
        // itself.
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2.0 * M_PI);
    }
    // The null vector has no direction, with or without a reference.
    EXPECT_EQ(azimuthOf(0.0, 0.0), NoAngle);
    EXPECT_EQ(azimuthOf(0.0, 0.0, 1.0), NoAngle);
    EXPECT_EQ(polarOf(0.0, 0.0, 0.0), NoAngle);
    EXPECT_NEAR(polarOf(0.0, 0.0, 3.0), 0.0, 1e-12);
    EXPECT_NEAR(polarOf(1.0, 0.0, 0.0), M_PI / 2, 1e-12);
    EXPECT_NEAR(polarOf(0.0, 1.0, -1.0), 0.75 * M_PI, 1e-12);
}

TEST(PatchData, AzimuthsUnwrapRoundAReference)
{
    // Either side of the y axis, seen from a reference just left of it.
    const double reference = 2.0 * M_PI - 0.01;
    // With a reference the result is the equivalent angle within half a turn of it, so 0.01
    // becomes a full turn plus 0.01 and may lie outside 0 to 2 pi.
    EXPECT_NEAR(azimuthOf(0.01, 1.0, reference), 2.0 * M_PI + 0.01, 1e-4);
    EXPECT_NEAR(azimuthOf(-0.01, 1.0, reference), 2.0 * M_PI - 0.01, 1e-4);
    EXPECT_NEAR(azimuthOf(-0.01, 1.0, 0.0), -0.01, 1e-4);
    // Exactly half a turn away both signs would fit; the lower one is taken.
    EXPECT_NEAR(azimuthOf(0.0, -1.0, 0.0), -M_PI, 1e-12);
}

TEST(PatchData, AccessOutsideTheGridIsRefused)
{
    PatchData data(3, 2);
    data.points[1 + 2 * 2] = Vector3f(1.0f, 2.0f, 3.0f);
    data.values[1 + 2 * 2] = 9.0;
    EXPECT_EQ(data.getPoint(2, 1).z, 3.0f);
    EXPECT_EQ(data.getValue(2, 1), 9.0);
    // Access out of range prints a message and returns a null point or -1 instead of throwing, so
    // the output is captured to be checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(data.getPoint(3, 0).x, 0.0f);
    EXPECT_EQ(data.getValue(0, -1), -1.0);
    data.clear();
    EXPECT_EQ(data.getValue(0, 0), -1.0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("PatchData: can not access data at position (3,0) because it is out of range"), std::string::npos);
}

TEST(PatchTargetLocator, WithoutDataNothingIsRun)
{
    PatchTargetLocator locator;
    locator.setData(nullptr, nullptr, 5, 5, 0);
    // The sevens and ones show that a search that is not run leaves its outputs alone; a failed
    // one sets them to 0.
    double column = 7.0, row = 7.0;
    Vector3f position(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(locator.locate(column, row, position));
    EXPECT_EQ(locator.getStatus(), PatchTargetLocator::NotRun);
    EXPECT_EQ(column, 7.0);
    EXPECT_EQ(position.x, 1.0f);
}

// A flat patch of a wall 5 m away, 40 x 40 cells 0.09 degrees apart.
struct WallPatch {
    std::vector<Vector3f> points;
    std::vector<double> values;
    int columns = 40, rows = 40;

    explicit WallPatch(double azimuth0)
    {
        const double step = 0.09 * M_PI / 180.0;
        // Columns are the outer loop to match the storage order of the grid.
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                const double a = azimuth0 + c * step, p = M_PI / 2 - 0.03 + r * step;
                const Vector3d d(std::sin(p) * std::sin(a), std::sin(p) * std::cos(a), std::cos(p));
                // Stretches the direction until y is 5, which puts each point on the plane of the
                // wall. This needs d.y above 0, so azimuth0 has to stay near the y axis.
                points.push_back(Vector3f(d * (5.0 / d.y)));
                // The same value everywhere leaves no contrast in which a target could be found.
                values.push_back(20000.0);
            }
    }
};

TEST(PatchTargetLocator, APatchWithoutATargetFailsCleanly)
{
    for (int resample : { 0, 1 }) {
        WallPatch patch(0.2);
        PatchTargetLocator locator;
        locator.setData(patch.points.data(), patch.values.data(), patch.columns, patch.rows, resample);
        double column = 7.0, row = 7.0;
        Vector3f position(1.0f, 1.0f, 1.0f);
        EXPECT_FALSE(locator.locate(column, row, position)) << resample;
        EXPECT_EQ(locator.getStatus(), PatchTargetLocator::Failed);
        EXPECT_EQ(column, 0.0);
        EXPECT_EQ(row, 0.0);
        EXPECT_EQ(position.x, 0.0f);
        EXPECT_FALSE(locator.hasPosition());
    }
}

TEST(PatchTargetLocator, AnglesAcrossTheAzimuthWrapStayContinuous)
{
    // Columns from 359 degrees on over the y axis.
    WallPatch patch(2.0 * M_PI - 1.0 * M_PI / 180.0);
    PatchTargetLocator locator;
    locator.setData(patch.points.data(), patch.values.data(), patch.columns, patch.rows, 0);
    // The analysis can be read after setData, without a call to locate.
    const PatchAnalysis* analysis = locator.getAnalysis();
    ASSERT_NE(analysis, nullptr);
    // 40 columns have 39 gaps, so the patch spans 3.51 degrees, from 359 to 362.51.
    const double span = 39 * 0.09 * M_PI / 180.0;
    EXPECT_NEAR(analysis->data.azimuthSpan(), span, 1e-5);
    EXPECT_NEAR(analysis->azimuthStep, 0.09 * M_PI / 180.0, 1e-7);
    // Compared modulo a full turn, so a minimum given as -1 degree is as good as 359.
    EXPECT_NEAR(std::remainder(analysis->data.azimuthMin - (2.0 * M_PI - M_PI / 180.0), 2.0 * M_PI), 0.0, 1e-5);
    // The wall is flat, so ranges grow from 5 to about 5.007 towards the edges, within the
    // tolerance.
    EXPECT_NEAR(analysis->meanRange, 5.0, 0.01);
    EXPECT_EQ(analysis->data.valueMin, 20000.0);
    EXPECT_EQ(analysis->data.valueMax, 20000.0);
}

} // namespace
