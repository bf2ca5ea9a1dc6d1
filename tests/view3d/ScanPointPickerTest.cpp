// The rules that choose a scan point among the points projected near the
// cursor: the nearest cell of the cartesian-image picks and the growing
// windows of whole-scan picks, with their tie and depth rules.
#include "view3d/ScanPointPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// With the identity as clip matrix and a 200 x 200 viewport, a point lands
// where its coordinates say: window x = (px + 1) * 100, y from the top =
// 200 - (py + 1) * 100, depth = (pz + 1) / 2.
constexpr int viewport[4] = { 0, 0, 200, 200 };
constexpr double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

struct Placed {
    double x; // window position, y from the top
    double y;
    double depth;
};

Vector3f at(const Placed& p)
{
    return Vector3f(float(p.x / 100.0 - 1.0), float((200.0 - p.y) / 100.0 - 1.0), float(2.0 * p.depth - 1.0));
}

ScanPointPicker pickerWith(const std::vector<Placed>& points, double x, double y, int window)
{
    ScanPointPicker picker(viewport, x, y, window);
    picker.addPoints(0, identity, int(points.size()), [&](int i, Vector3f& out) {
        out = at(points[std::size_t(i)]);
        return true;
    });
    return picker;
}

} // namespace

TEST(ScanPointPicker, GrowingWindowsRunFrom3To51)
{
    EXPECT_EQ(ScanPointPicker::growingWindows(), (std::vector<int> { 3, 9, 15, 21, 27, 33, 39, 45, 51 }));
}

TEST(ScanPointPicker, WholeScanRules)
{
    const struct {
        const char* what;
        std::vector<Placed> points;
        int expected; // index of the winner, -1 for none
    } cases[] = {
        { "close hit behind the best keeps the best", { { 101, 100, 0.5 }, { 100.5, 100, 0.7 } }, 0 },
        { "close hit nearer to eye and cursor wins", { { 101, 100, 0.5 }, { 100.5, 100, 0.3 } }, 1 },
        { "hit past 1.5 pixels wins by distance alone", { { 102, 100, 0.2 }, { 101.8, 100, 0.9 } }, 1 },
        { "farther hit never wins", { { 100.5, 100, 0.5 }, { 101, 100, 0.1 } }, 0 },
        { "the smallest window with a hit decides", { { 104, 100, 0.5 }, { 110, 100, 0.1 } }, 0 },
        { "nothing within the largest window", { { 130, 100, 0.5 } }, -1 },
        { "points beyond the far plane are not drawn", { { 100, 100, 1.5 } }, -1 },
    };
    for (const auto& c : cases) {
        const ScanPointPicker picker = pickerWith(c.points, 100, 100, 51);
        const std::optional<ScanPointPicker::Hit> best = picker.nearestGrowing();
        if (c.expected < 0) {
            EXPECT_FALSE(best.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(best.has_value()) << c.what;
        EXPECT_EQ(best->index, c.expected) << c.what;
    }
}

TEST(ScanPointPicker, CartesianImageRules)
{
    // Two cells at the same distance: the first drawn wins; one outside the
    // 6-pixel window or past the limit is no candidate.
    const ScanPointPicker picker = pickerWith({ { 98.4375, 100, 0.9 }, { 101.5625, 100, 0.1 }, { 104, 100, 0.1 } }, 100, 100, 6);
    const std::optional<ScanPointPicker::Hit> best = picker.nearestInWindow(6, 100.0);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->index, 0);
    EXPECT_DOUBLE_EQ(best->distance(), 1.5625);
    EXPECT_EQ(picker.hits().size(), 2u);
    EXPECT_FALSE(picker.nearestInWindow(6, 1.5).has_value());
}

TEST(ScanPointPicker, PointsBehindTheEyeAreNotHit)
{
    // A perspective matrix (w = -z): a point behind the eye has w <= 0.
    const double perspective[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.2, -1, 0, 0, -2.2, 0 };
    ScanPointPicker picker(viewport, 100, 100, 51);
    picker.addPoint(0, 0, perspective, Vector3f(0, 0, 5));
    picker.addPoint(0, 1, perspective, Vector3f(0, 0, -5));
    ASSERT_EQ(picker.hits().size(), 1u);
    EXPECT_EQ(picker.hits()[0].index, 1);
}

TEST(ScanPointPicker, QuickBoundKeepsEveryHitTheExactTestKeeps)
{
    // The hits as the exact test alone gives them, for points right at the
    // window's edges and odd ones (huge, tiny, not a number).
    const auto exactHit = [](const int port[4], double x, double y, int window, const double* clip,
                              const Vector3f& p, ScanPointPicker::Hit& out) {
        const double cx = clip[0] * p.x + clip[4] * p.y + clip[8] * p.z + clip[12];
        const double cy = clip[1] * p.x + clip[5] * p.y + clip[9] * p.z + clip[13];
        const double cz = clip[2] * p.x + clip[6] * p.y + clip[10] * p.z + clip[14];
        const double cw = clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15];
        if (!(cw > 0.0) || cz < -cw || cz > cw)
            return false;
        const double reach = 0.5 * std::max(window, 1);
        const double dx = port[0] + (cx / cw + 1.0) * (0.5 * port[2]) - x;
        const double dy = (port[3] - y) - (port[1] + (cy / cw + 1.0) * (0.5 * port[3]));
        if (std::fabs(dx) > reach || std::fabs(dy) > reach)
            return false;
        out = ScanPointPicker::Hit { 0, 0, dx, dy, 0.5 * (cz / cw + 1.0) };
        return true;
    };
    const double perspective[16] = { 1.7, 0, 0, 0, 0, 2.1, 0, 0, 0.3, -0.2, -1.02, -1, 0, 0, -0.202, 0 };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double scaled[16] = { 1e-250, 0, 0, 0, 0, 1e-250, 0, 0, 0, 0, 1e-250, 0, 0, 0, 0, 1e-250 };
    const double broken[16] = { nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const int ports[][4] = { { 0, 0, 200, 200 }, { 10, 20, 640, 480 }, { 0, 0, 0, 0 } };
    int kept = 0;
    for (const auto& port : ports)
        for (const double* clip : { identity, perspective, scaled, broken })
            for (const int window : { 1, 6, 51 }) {
                const double cx = 0.5 * port[2] + 0.25, cy = 0.5 * port[3] - 0.75;
                ScanPointPicker picker(port, cx, cy, window);
                std::vector<ScanPointPicker::Hit> expected;
                // A lattice through the window, steps a little off the pixel
                // grid so that some points fall right on its edges.
                for (int i = -60; i <= 60; ++i)
                    for (int j = -60; j <= 60; ++j)
                        for (const float z : { -3.0f, -0.5f, 0.0f, 0.999f }) {
                            const Vector3f p(float(i) * 0.0043f + (port[2] == 640 ? 0.0f : 0.0025f),
                                             float(j) * 0.0043f - 0.0075f, z);
                            ScanPointPicker::Hit hit;
                            if (exactHit(port, cx, cy, window, clip, p, hit))
                                expected.push_back(hit);
                            picker.addPoint(0, 0, clip, p);
                        }
                ASSERT_EQ(picker.hits().size(), expected.size());
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    const ScanPointPicker::Hit& a = picker.hits()[k];
                    const ScanPointPicker::Hit& b = expected[k];
                    EXPECT_TRUE((a.dx == b.dx || (std::isnan(a.dx) && std::isnan(b.dx)))
                        && (a.dy == b.dy || (std::isnan(a.dy) && std::isnan(b.dy))) && a.depth == b.depth);
                }
                kept += int(expected.size());
            }
    EXPECT_GT(kept, 1000);
}
