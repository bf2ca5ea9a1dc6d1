/*
 * Checks the scan helpers on small arrays with results that can be worked out by hand: byte
 * swapping, the equalisation table and the deviation of 16-bit values. Output buffers and the mean
 * start with values that differ from the expected ones, so a result that was not written shows up.
 * Empty, single-value and unsupported input is covered as well.
 */
#include "scanfiles/ScanUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

TEST(ScanUtilities, HostByteOrderWordIsOne)
{
    EXPECT_EQ(getHostByteOrder(), 1);
}

TEST(ScanUtilities, SwapReversesOnlyKnownSizes)
{
    struct Case {
        int size;
        int result;
        std::array<char, 8> expected;
    };
    // A supported size is returned and only that many leading bytes are reversed; any other size
    // returns 0 and leaves the bytes alone.
    const Case cases[] = {
        {2, 2, {2, 1, 3, 4, 5, 6, 7, 8}},
        {4, 4, {4, 3, 2, 1, 5, 6, 7, 8}},
        {8, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
        {1, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        // The swap works in place, so each case needs a fresh array.
        std::array<char, 8> bytes {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(swapByteOrder(c.size, bytes.data()), c.result) << c.size;
        EXPECT_EQ(bytes, c.expected) << c.size;
    }
}

TEST(ScanUtilities, EqualisationSpreadsEvenHistogramLinearly)
{
    // Values 1..1000, each twice: every value is a cut point, so the level
    // rises by 239 / 1000 per value and saturates after the last one.
    std::vector<std::uint16_t> values;
    for (int v = 1; v <= 1000; ++v) {
        values.push_back(static_cast<std::uint16_t>(v));
        values.push_back(static_cast<std::uint16_t>(v));
    }
    values.push_back(0); // zeros are not counted
    std::vector<std::uint8_t> table(1024, 0xff);
    ASSERT_TRUE(buildEqualisationTable(values.data(), static_cast<int>(values.size()), table.data(), 1024));

    // A 1024 table samples the level table every 64 values.
    EXPECT_EQ(table[0], 0);
    // Entry 15 stands for value 960, and 960 * 0.239 = 229.44 is cut to 229. Entry 16 stands for
    // 1024, past the last value, and holds the full 239.
    for (int e = 1; e <= 15; ++e)
        EXPECT_EQ(table[e], static_cast<int>(e * 64 * 0.239)) << e;
    for (int e = 16; e < 1024; ++e)
        ASSERT_EQ(table[e], 239) << e;
}

TEST(ScanUtilities, EqualisationOfNothingGivesZeros)
{
    std::vector<std::uint16_t> zeros(100, 0);
    std::vector<std::uint8_t> table(256, 0xff);
    EXPECT_TRUE(buildEqualisationTable(zeros.data(), 100, table.data(), 256));
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 256);

    std::fill(table.begin(), table.end(), 0xff);
    // A null pointer is accepted with a count of 0, and the table is still filled.
    EXPECT_TRUE(buildEqualisationTable(nullptr, 0, table.data(), 256));
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 256);
}

TEST(ScanUtilities, UshortRmsIsTheSampleDeviation)
{
    const std::uint16_t values[] = {1, 2, 3, 4};
    double mean = -1;
    // The squared distances from 2.5 add up to 5 and are divided by n - 1 = 3.
    EXPECT_NEAR(ushortRms(values, 4, &mean), std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_DOUBLE_EQ(mean, 2.5);
    mean = -1;
    // One value has no sample deviation; the mean is then set to 0 too, not to the value itself.
    EXPECT_EQ(ushortRms(values, 1, &mean), 0.0);
    EXPECT_EQ(mean, 0.0);
    const std::uint16_t flat[] = {65535, 65535, 65535};
    EXPECT_EQ(ushortRms(flat, 3, &mean), 0.0);
    EXPECT_DOUBLE_EQ(mean, 65535.0);
}
