/*
 * Tests RandomStream, a generator whose sequence is fixed by a seed and a piece number. The tests
 * ask for repeatable streams, for distinct starts and for the same range as orvRand, whose shared
 * state the streams must not touch.
 */
#include "math/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The stream is taken by value, so a caller's own stream does not advance.
std::vector<int> draws(RandomStream stream, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(stream.next());
    return out;
}

} // namespace

TEST(RandomStream, SameSeedAndPieceSameNumbers)
{
    EXPECT_EQ(draws(RandomStream(7, 3), 50), draws(RandomStream(7, 3), 50));
    // Neighbouring pieces and seeds start far apart, not one step apart.
    std::set<std::vector<int>> starts;
    for (unsigned seed : { 7u, 8u })
        for (unsigned piece = 0; piece < 100; ++piece)
            starts.insert(draws(RandomStream(seed, piece), 4));
    // 2 seeds times 100 pieces: the set drops duplicates, so 200 entries mean that no two streams
    // share their first four numbers.
    EXPECT_EQ(starts.size(), 200u);
}

TEST(RandomStream, RangeOfTheProgramsGenerator)
{
    RandomStream stream(12345, 1);
    int lowest = ORV_RAND_MAX, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = stream.next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, ORV_RAND_MAX);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, ORV_RAND_MAX);
    // Streams leave the program's own sequence alone.
    orvSrand(5);
    const int expected = orvRand();
    orvSrand(5);
    // The result is dropped; the draws only serve to show that orvRand still gives the number it
    // gave right after seeding.
    draws(RandomStream(5, 0), 10);
    EXPECT_EQ(orvRand(), expected);
}
