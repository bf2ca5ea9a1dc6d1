// The grey ramp's multiplier gives the quotients of the plain division for
// every value of every span it takes, and the plain division beyond.
#include "view2d/GreyRamp.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

// The reference the ramp is checked against. Values outside the span are settled before the
// division, so for 0..65535 the value 32768 gives 32768 * 255 / 65535 = 127, rounded down.
int greyRampTestDivided(int low, int high, int value)
{
    if (value < low)
        return 0;
    if (value > high)
        return 255;
    // With equal levels just value == low gets here, and 0 is returned instead of dividing by
    // zero.
    return high == low ? 0 : (value - low) * 255 / (high - low);
}

TEST(GreyRamp, GivesThePlainDivisionsGreyForEveryValue)
{
    std::vector<std::pair<int, int>> ramps = {{0, 65535}, {0, 1}, {0, 2}, {5, 5}, {0, 0}, {100, 99}, {-3, 7},
        {1000, 1255}, {0, 65534}, {1, 65536}, {0, 32768}, {0, 4096}, {-20000, 45535}, {0, 65536}, {0, 100000},
        {-65535, 65535}, {30000, 30001}};
    // The fixed seed repeats the same ramps from run to run.
    std::mt19937 random(56);
    std::uniform_int_distribution<int> start(-70000, 70000), span(1, 65535);
    for (int i = 0; i < 300; ++i) {
        const int low = start(random);
        ramps.emplace_back(low, low + span(random));
    }
    for (const auto& [low, high] : ramps) {
        const GreyRamp ramp(low, high);
        // Two values past either end reach the clamped parts; min and max also serve the reversed
        // ramp 100..99.
        const int from = std::min(low, high) - 2, to = std::max(low, high) + 2;
        int wrong = 0;
        // All mismatches are counted, but the first two alone are printed.
        for (int v = from; v <= to; ++v)
            if (ramp.grey(v) != greyRampTestDivided(low, high, v) && ++wrong < 3)
                ADD_FAILURE() << "ramp " << low << ".." << high << " value " << v << ": " << ramp.grey(v);
        EXPECT_EQ(wrong, 0) << low << ".." << high;
    }
}

} // namespace
