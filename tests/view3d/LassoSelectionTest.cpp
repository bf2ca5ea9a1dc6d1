// The even-odd lasso test, the CPU projection the selections use, cloud
// names and the tables of the modelling commands.
#include "view3d/LassoSelection.h"
#include "view3d/PipeFitting.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <random>

namespace {

// Numbers the vertices from 0 in the order given and frees them when it goes out of scope.
struct Polygon {
    List<IndexedPoint> list;
    explicit Polygon(std::initializer_list<std::pair<double, double>> vertices)
    {
        int k = 0;
        for (const auto& [x, y] : vertices)
            list.addTail(new IndexedPoint(Vector3d(x, y, 0), k++));
    }
    ~Polygon() { list.deleteAll(true); }
};

} // namespace

TEST(LassoSelection, EvenOddRuleOnEdgesAndInsideAConcaveOutline)
{
    Polygon square({ { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 } });
    // Edges at the smaller x or y belong to the square and those at the larger do not. With a
    // second square starting at x = 20, a point on the shared edge would thus be in exactly one of
    // the two.
    struct Case {
        double x, y;
        int inside;
    } cases[] = {
        { 15, 15, 1 }, // middle
        { 10, 15, 1 }, // edge at the smaller x
        { 15, 10, 1 }, // edge at the smaller y
        { 20, 15, 0 }, // edge at the larger x
        { 15, 20, 0 }, // edge at the larger y
        { 9.999, 15, 0 },
        { 25, 15, 0 },
        { 15, 5, 0 },
    };
    for (const Case& c : cases) {
        // The z of 99 differs from the outline's 0 to show that depth plays no part.
        EXPECT_EQ(c.inside, pointInPolygon(square.list, Vector3d(c.x, c.y, 99))) << c.x << "," << c.y;
        EXPECT_EQ(c.inside != 0, LassoOutline(square.list).contains(c.x, c.y)) << c.x << "," << c.y;
    }
    Polygon none({});
    EXPECT_EQ(0, pointInPolygon(none.list, Vector3d(0, 0, 0)));
    EXPECT_FALSE(LassoOutline(none.list).contains(0, 0));

    // A concave outline (a U): the fast outline agrees with the list rule
    // everywhere, including the notch.
    Polygon u({ { 0, 0 }, { 30, 0 }, { 30, 30 }, { 20, 30 }, { 20, 10 }, { 10, 10 }, { 10, 30 }, { 0, 30 } });
    // A line from (15, 20) towards larger x crosses the walls at 20 and 30, an even number, so the
    // notch is outside. From (5, 20) it crosses those at 10, 20 and 30, an odd number, so the arm
    // is inside.
    EXPECT_EQ(0, pointInPolygon(u.list, Vector3d(15, 20, 0)));
    EXPECT_EQ(1, pointInPolygon(u.list, Vector3d(5, 20, 0)));
    const LassoOutline outline(u.list);
    // The fixed seed repeats the same sequence on each run, and the range reaches 5 beyond the
    // outline on every side so that outside points are tried too.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-5.0, 35.0);
    for (int i = 0; i < 5000; ++i) {
        const double x = coordinate(random);
        const double y = coordinate(random);
        ASSERT_EQ(pointInPolygon(u.list, Vector3d(x, y, 0)) != 0, outline.contains(x, y)) << x << "," << y;
    }
    EXPECT_EQ(0, isPerimeterSelfIntersecting(u.list, 0));
}

TEST(LassoSelection, ProjectsLikeGluProjectWithTheWindowYFromTheTop)
{
    const double modelView[16] = { 0.9, 0.1, -0.2, 0, -0.1, 0.95, 0.3, 0, 0.25, -0.3, 0.9, 0, 0.4, -0.2, -6, 1 };
    double projection[16];
    // The cotangent of half the vertical field of view, here 40 degrees; the factor 0.75 below is
    // the viewport's 240 / 320.
    const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
    const double n = 0.5, fa = 50.0;
    const double proj[16] = { f * 0.75, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0 };
    std::copy(proj, proj + 16, projection);
    const int viewport[4] = { 0, 0, 320, 240 };
    double clip[16];
    // Column by column, projection x model-view.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += projection[k * 4 + r] * modelView[c * 4 + k];
            clip[c * 4 + r] = s;
        }
    const WindowProjector projector(clip, viewport);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    // The model-view puts these points between 3.2 and 8.8 in front of the eye, within the near
    // and far planes at 0.5 and 50. Only depth decides whether a point is kept, not whether it
    // falls inside the window.
    for (int i = 0; i < 200; ++i) {
        const Vector3f p(coordinate(random), coordinate(random), coordinate(random));
        double wx = 0, wy = 0, wz = 0;
        ASSERT_EQ(GL_TRUE, gluProject(p.x, p.y, p.z, modelView, projection, viewport, &wx, &wy, &wz));
        double x = 0, y = 0;
        const bool kept = projector.project(p, x, y);
        EXPECT_EQ(wz >= 0 && wz <= 1, kept);
        if (kept) {
            EXPECT_NEAR(wx, x, 1e-6);
            // GLU counts y from the bottom: a wy of 200 in this window of height 240 is 40 from
            // the top.
            EXPECT_NEAR(viewport[3] - wy, y, 1e-6);
        }
    }
    // Behind the eye: never kept.
    double x = 0, y = 0;
    // Its eye-space z is 0.9 * 10 - 6 = 3, and the camera looks along negative z.
    EXPECT_FALSE(projector.project(Vector3f(0, 0, 10), x, y));
}

TEST(LassoSelection, CloudNamesHoldCountersOfAnyLength)
{
    // The counter is global, so it is put back at the end for whatever runs later in the same
    // program.
    const int saved = cloudNameCounter;
    cloudNameCounter = 9999;
    // Both prefixes draw on one counter, which goes up by one with each name: 9999, 10000, 10001,
    // leaving 10002.
    EXPECT_EQ("cloudNo9999", takeCloudName("cloudNo"));
    EXPECT_EQ("Cloud10000", takeCloudName("Cloud"));
    EXPECT_EQ("cloudNo10001", takeCloudName("cloudNo"));
    EXPECT_EQ(10002, cloudNameCounter);
    cloudNameCounter = 2147483000;
    EXPECT_EQ("Cloud2147483000", takeCloudName("Cloud"));
    cloudNameCounter = saved;
}

TEST(LassoSelection, VolumePartialsKeepAboutThreeHundredColumns)
{
    // The factor doubles until the span is at most 300 times it, and stops at 32. A span of 900
    // exceeds 2 * 300 and gets 4; 4801 just exceeds 16 * 300 and gets 32, as does 100000 although
    // far more than 300 columns remain.
    const std::pair<int, int> cases[] = {
        { 0, 1 }, { 300, 1 }, { 301, 2 }, { 600, 2 }, { 900, 4 }, { 1200, 4 }, { 2400, 8 }, { 4800, 16 },
        { 4801, 32 }, { 100000, 32 },
    };
    for (const auto& [span, factor] : cases)
        EXPECT_EQ(factor, volumeSubsampleFactor(span)) << span;
}

TEST(PipeFitting, DefaultStandardsByCategory)
{
    const std::map<int, std::string> table = buildDefaultStandards();
    EXPECT_EQ(18u, table.size());
    const std::pair<int, const char*> expected[] = {
        { 2, "ANSIB16.9" }, { 5, "ANSI16.5" }, { 7, "ANSIB36.1019" }, { 14, "AS-1163" }, { 31, "ASNZ-3679-1" },
        { 41, "ANSIB36.1019" }, { 43, "ASME B16.48" },
    };
    for (const auto& [code, name] : expected)
        EXPECT_EQ(name, table.at(code)) << code;
    // Not every code has a default: code 1 must be absent from the table, not present with an
    // empty name.
    EXPECT_EQ(0u, table.count(1));
    EXPECT_EQ("No standard set", noStandardSet);
}
