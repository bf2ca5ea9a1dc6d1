// Labels of a 2D window pushed apart: half the overlap each way, alternately
// across and down, clamped into the image, and at most 100 passes.
#include "view2d/LabelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One layout to run: the boxes before and after it, and the answer expected from layoutLabels.
struct LayoutCase {
    const char* what;
    std::vector<LabelBox> before;
    int width, height;
    // True when labels were pushed apart. Being clamped back into the image does not count, as the
    // two single-box cases show.
    bool moved;
    std::vector<LabelBox> after;
};

// Works on its own copy of the boxes, which layoutLabels moves through the pointers. The vector
// must not grow once the pointers are taken. Their order matters, since it decides which label
// goes which way.
std::vector<LabelBox> laidOut(std::vector<LabelBox> boxes, int width, int height, bool* moved)
{
    std::vector<LabelBox*> pointers;
    for (LabelBox& box : boxes)
        pointers.push_back(&box);
    *moved = layoutLabels(pointers, width, height);
    return boxes;
}

} // namespace

TEST(LabelLayout, BoxesMoveApartAndStayInTheImage)
{
    // A box is column, row, width, height. In the first case the overlap of 30 moves the boxes by
    // 15, to 115 and 85; in the last, half of 5 is rounded up to 3, giving 47 and 58.
    const LayoutCase cases[] = {
        {"the same place: the later one goes left, the earlier right",
         {{100, 50, 30, 10}, {100, 50, 30, 10}}, 1000, 1000, true, {{115, 50, 30, 10}, {85, 50, 30, 10}}},
        {"apart already", {{0, 0, 10, 10}, {20, 0, 10, 10}}, 100, 100, false, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"touching edges do not overlap", {{0, 0, 10, 10}, {10, 0, 10, 10}}, 100, 100, false,
         {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"a label never drawn takes no part", {{5, 5, 10, 10}, {-1, 5, 10, 10}}, 100, 100, false,
         {{5, 5, 10, 10}, {-1, 5, 10, 10}}},
        {"pushed past the right edge it comes back", {{95, 0, 10, 10}}, 100, 100, false, {{90, 0, 10, 10}}},
        {"and past the top", {{10, -4, 10, 10}}, 100, 100, false, {{10, 0, 10, 10}}},
        {"an overlap of 5 moves each by 3", {{50, 0, 10, 10}, {55, 0, 10, 10}}, 100, 100, true,
         {{47, 0, 10, 10}, {58, 0, 10, 10}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool moved = false;
        const std::vector<LabelBox> after = laidOut(c.before, c.width, c.height, &moved);
        EXPECT_EQ(moved, c.moved);
        ASSERT_EQ(after.size(), c.after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].column, c.after[i].column) << i;
            EXPECT_EQ(after[i].row, c.after[i].row) << i;
        }
    }
}

// Labels that cannot all fit keep pushing each other: the layout gives up
// after 100 passes.
TEST(LabelLayout, StopsAfterAHundredPasses)
{
    // A 10 x 10 box fits a 10 x 10 image at (0, 0) alone, so clamping undoes the pushes and the
    // overlap stays.
    std::vector<LabelBox> boxes(3, LabelBox {0, 0, 10, 10});
    bool moved = false;
    const std::vector<LabelBox> after = laidOut(boxes, 10, 10, &moved);
    EXPECT_TRUE(moved);
    // Even when the passes run out, the boxes must end inside the image.
    for (const LabelBox& box : after) {
        EXPECT_EQ(box.column, 0);
        EXPECT_EQ(box.row, 0);
    }
}
