// The rules that choose a scan point among the points projected near the
// cursor: the nearest cell of the cartesian-image picks and the growing
// windows of whole-scan picks, with their tie and depth rules.
#include "view3d/ScanPointPicker.h"

#include <gtest/gtest.h>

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
