// The slot list of a vertex against a std::vector: the same values after
// every step, on either side of the inline room and across copies and moves.

#include "fitting/MeshSlotList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

void expectSame(const MeshSlotList& list, const std::vector<int>& model)
{
    ASSERT_EQ(list.size(), model.size());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), model.begin()));
}

} // namespace

TEST(MeshSlotList, FollowsAVectorThroughEveryOperation)
{
    std::mt19937 gen(11);
    MeshSlotList list;
    std::vector<int> model;
    for (int step = 0; step < 5000; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 9)(gen);
        const int value = std::uniform_int_distribution<int>(0, 30)(gen);
        if (action < 4) {
            list.push_back(value);
            model.push_back(value);
        } else if (action < 6 && !model.empty()) {
            // Take out every copy of one value, as the collapse does.
            list.erase(std::remove(list.begin(), list.end(), value), list.end());
            model.erase(std::remove(model.begin(), model.end(), value), model.end());
        } else if (action == 6) {
            const std::vector<int> more(std::size_t(value % 12), value);
            list.append(more.data(), more.data() + more.size());
            model.insert(model.end(), more.begin(), more.end());
        } else if (action == 7) {
            std::sort(list.begin(), list.end());
            std::sort(model.begin(), model.end());
        } else if (action == 8) {
            // Copies and moves of a list, inline or spilled, keep it whole and
            // leave the source usable.
            MeshSlotList copy(list);
            expectSame(copy, model);
            MeshSlotList moved(std::move(copy));
            expectSame(moved, model);
            EXPECT_TRUE(copy.empty());
            copy.push_back(1);
            copy = moved;
            expectSame(copy, model);
            list = std::move(moved);
        } else if (value < 3) {
            list.clear();
            model.clear();
        }
        expectSame(list, model);
        if (HasFailure())
            FAIL() << "step " << step;
    }
}

TEST(MeshSlotList, AssignShrinksAndGrowsAcrossTheInlineRoom)
{
    const std::vector<int> big = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2};
    MeshSlotList list {1, 2, 3};
    list.assign(big.data(), big.data() + big.size());
    expectSame(list, big);
    list.assign(big.data(), big.data() + 2);
    expectSame(list, {9, 8});
    MeshSlotList other {4};
    other = list;
    expectSame(other, {9, 8});
    EXPECT_EQ(other[1], 8);
}
