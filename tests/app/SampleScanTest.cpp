// The sample scan in samples/ opens, and its points are the room the sample
// program describes: walls, floor and ceiling at their places, pipes inside.
#include "scanfiles/ScanFile.h"

#include <gtest/gtest.h>

#include <cmath>

// Opens the sample scan whole, sorts a sparse grid of its points into five exclusive classes by
// coordinates, then checks the class sizes.
TEST(SampleScan, OpensAndShowsTheRoom)
{
    ScanFile scan;
    const int status = scan.openWhole(ORV_SAMPLE_SCAN, false, 24.0);
    ASSERT_TRUE(status == ScanFileReadOk || status == ScanOperationOk) << status;
    ASSERT_EQ(scan.getWidth(), 1000);
    ASSERT_EQ(scan.getHeight(), 500);
    EXPECT_TRUE(scan.hasRange());
    EXPECT_TRUE(scan.hasIntensity());

    int floor = 0, ceiling = 0, walls = 0, inside = 0, outside = 0;
    // Every third column and row: 334 by 167, so 55,778 points are classed.
    for (int c = 0; c < scan.getWidth(); c += 3)
        for (int r = 0; r < scan.getHeight(); r += 3) {
            Vector3d p;
            scan.getPoint(c, r, p);
            // Slack on both sides of each plane: x = 7.005 still counts as wall, x = 7.02 as
            // outside. The first match wins, so an edge point such as (-5, 0, -1.5) is floor, not
            // wall.
            const double tolerance = 0.01;
            if (p.x < -5 - tolerance || p.x > 7 + tolerance || p.y < -4 - tolerance || p.y > 5 + tolerance
                || p.z < -1.5 - tolerance || p.z > 2.5 + tolerance)
                ++outside;
            else if (std::fabs(p.z + 1.5) < tolerance)
                ++floor;
            else if (std::fabs(p.z - 2.5) < tolerance)
                ++ceiling;
            else if (std::fabs(p.x + 5) < tolerance || std::fabs(p.x - 7) < tolerance || std::fabs(p.y + 4) < tolerance
                || std::fabs(p.y - 5) < tolerance)
                ++walls;
            else
                ++inside; // pipes, riser, tank
        }
    EXPECT_EQ(outside, 0);
    // A lower bound only: 5000 is about 9% of the sampled points.
    EXPECT_GT(floor, 5000);
    EXPECT_GT(ceiling, 5000);
    EXPECT_GT(walls, 5000);
    EXPECT_GT(inside, 500);
}
