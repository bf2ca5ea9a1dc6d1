// The flat cost queue against an ordered map of (cost, order of queueing):
// the same front, the same size and the same entries after every step.

#include "fitting/MeshCostQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// What the queue must behave like: one ordered entry per queued edge, the
// entries of retired edges included until they reach the front.
struct Model {
    std::map<std::pair<float, std::uint64_t>, int> entries;
    std::map<int, std::pair<float, std::uint64_t>> keyOf;
    std::set<int> retired;
    std::uint64_t order = 0;

    void push(float cost, int slot)
    {
        const auto key = std::make_pair(cost, order++);
        entries[key] = slot;
        keyOf[slot] = key;
    }
    void remove(int slot)
    {
        entries.erase(keyOf[slot]);
        keyOf.erase(slot);
        retired.erase(slot);
    }
    // The front edge in play; retired entries before it are dropped.
    int front()
    {
        while (!entries.empty() && retired.count(entries.begin()->second))
            remove(entries.begin()->second);
        return entries.empty() ? -1 : entries.begin()->second;
    }
};

} // namespace

// Run with the full range of queueing orders and with one small enough that
// the orders are renumbered many times on the way; each with a heap large
// enough to hold every entry, and with one of a few entries, so that the
// heap is refilled from the array, and split back into it, all the time.
class MeshCostQueueOrders : public ::testing::TestWithParam<std::pair<std::uint32_t, std::size_t>>
{
};

TEST_P(MeshCostQueueOrders, BehavesAsAnOrderedQueueOfEntries)
{
    std::mt19937 gen(7);
    MeshCostQueue q(GetParam().first, GetParam().second);
    Model m;
    std::set<int> queued;
    int nextSlot = 1;
    // Few distinct costs, so that ties are common and their order counts.
    std::uniform_int_distribution<int> cost(0, 20), action(0, 9);
    for (int step = 0; step < 20000; ++step) {
        const int a = action(gen);
        if (a < 4 || queued.empty()) {
            const int slot = nextSlot++;
            const float c = float(cost(gen));
            const MeshCostQueue::Handle h = q.push(c, slot);
            m.push(c, slot);
            queued.insert(slot);
            ASSERT_EQ(h->second, slot);
            ASSERT_EQ(h->first, c);
        } else {
            auto it = queued.begin();
            std::advance(it, std::uniform_int_distribution<int>(0, int(queued.size()) - 1)(gen));
            const int slot = *it;
            if (a < 6) {
                const float c = float(cost(gen));
                q.update(slot, c);
                m.remove(slot);
                m.push(c, slot);
            } else if (a < 7) {
                q.remove(slot);
                m.remove(slot);
                queued.erase(slot);
            } else if (a < 9) {
                q.retire(slot);
                m.retired.insert(slot);
            } else {
                // Take the front as the decimation does.
                q.passRetired();
                const int expected = m.front();
                for (int s : std::set<int>(queued))
                    if (!m.keyOf.count(s))
                        queued.erase(s);
                ASSERT_EQ(q.noneInPlay(), expected < 0);
                if (expected >= 0) {
                    ASSERT_EQ(q.front(), expected);
                    ASSERT_EQ(q.begin()->second, expected);
                    ASSERT_EQ(q.begin()->first, m.keyOf.at(expected).first);
                    q.remove(expected);
                    m.remove(expected);
                    queued.erase(expected);
                }
            }
        }
        ASSERT_EQ(q.size(), m.entries.size()) << "step " << step;
    }
    // The entries in play, walked as the tests of the mesh walk them.
    std::size_t inPlay = 0;
    for (const auto& [c, slot] : q) {
        ASSERT_FALSE(m.retired.count(slot));
        ASSERT_EQ(m.keyOf.at(slot).first, c);
        ++inPlay;
    }
    EXPECT_EQ(inPlay + m.retired.size(), q.size());
    q.clear();
    EXPECT_TRUE(q.empty());
}

INSTANTIATE_TEST_SUITE_P(MeshCostQueue, MeshCostQueueOrders,
                         ::testing::Values(std::make_pair(~std::uint32_t(0), std::size_t(32768)),
                                           std::make_pair(2000u, std::size_t(32768)),
                                           std::make_pair(~std::uint32_t(0), std::size_t(1)),
                                           std::make_pair(~std::uint32_t(0), std::size_t(5)),
                                           std::make_pair(2000u, std::size_t(5)),
                                           std::make_pair(~std::uint32_t(0), std::size_t(64))));

TEST(MeshCostQueue, NegativeZeroAndNegativeCostsKeepTheirPlaces)
{
    // -0 ties with 0 (the order queued decides); negatives come first, the
    // most negative first; infinity last.
    MeshCostQueue q;
    const float costs[] = {0.0f, std::numeric_limits<float>::infinity(), -0.0f, -1e-30f, 3.5f, -2.0f, 1e-30f, 0.0f};
    for (int slot = 0; slot < 8; ++slot)
        q.push(costs[slot], slot);
    std::vector<int> out;
    while (!q.noneInPlay()) {
        out.push_back(q.front());
        EXPECT_EQ(MeshCostQueue::Handle(&q, out.back())->first, costs[out.back()]);
        q.remove(out.back());
    }
    EXPECT_EQ(out, (std::vector<int> {5, 3, 0, 2, 7, 6, 4, 1}));
}

TEST(MeshCostQueue, EqualCostsLeaveInTheOrderQueued)
{
    MeshCostQueue q;
    for (int slot = 1; slot <= 50; ++slot)
        q.push(slot % 2 ? 1.0f : 0.5f, slot);
    q.update(2, 0.5f); // queued again: now behind the other halves
    std::vector<int> out;
    while (!q.noneInPlay()) {
        out.push_back(q.front());
        q.remove(out.back());
    }
    std::vector<int> expected;
    for (int slot = 4; slot <= 50; slot += 2)
        expected.push_back(slot);
    expected.push_back(2);
    for (int slot = 1; slot <= 49; slot += 2)
        expected.push_back(slot);
    EXPECT_EQ(out, expected);
}

TEST(MeshCostQueue, RetiredEntriesCountUntilTheFrontPassesThemAndCanBeQueuedAgain)
{
    // Retired entries leave the count only once a front after them has been
    // taken, whatever lies between; an edge whose entry has left that way is
    // queued anew by an update, and removing it then or before leaves the
    // others alone.
    MeshCostQueue q(~std::uint32_t(0), 2);
    for (int slot = 0; slot < 8; ++slot)
        q.push(float(slot), slot);
    q.retire(2);
    q.retire(6);
    q.retire(6); // twice is once
    EXPECT_EQ(q.size(), 8u);
    EXPECT_TRUE(q.holds(2));
    q.passRetired();
    ASSERT_EQ(q.front(), 0);
    q.remove(0);
    q.update(1, 10.0f); // dearer: the front moves past 2 but not past 6
    q.passRetired();
    ASSERT_EQ(q.front(), 3);
    EXPECT_FALSE(q.holds(2));
    EXPECT_TRUE(q.holds(6));
    EXPECT_EQ(q.size(), 6u); // 1, 3, 4, 5, 7 and the retired 6
    q.remove(2); // left already: nothing happens
    EXPECT_EQ(q.size(), 6u);
    q.update(2, 3.5f); // queued anew, behind 3
    EXPECT_TRUE(q.holds(2));
    EXPECT_EQ(q.size(), 7u);
    q.remove(6); // a retired entry still waiting leaves at once
    EXPECT_FALSE(q.holds(6));
    EXPECT_EQ(q.size(), 6u);
    std::vector<int> out;
    for (;;) {
        q.passRetired();
        if (q.noneInPlay())
            break;
        out.push_back(q.front());
        q.remove(out.back());
    }
    EXPECT_EQ(out, (std::vector<int> {3, 2, 4, 5, 7, 1}));
    EXPECT_TRUE(q.empty());

    // A retired entry brought back by an update is in play again; one left
    // waiting when none is in play is passed with the rest.
    q.push(1.0f, 20);
    q.push(2.0f, 21);
    q.retire(20);
    q.update(20, 3.0f);
    q.retire(21);
    q.passRetired();
    ASSERT_FALSE(q.noneInPlay());
    EXPECT_EQ(q.front(), 20);
    q.remove(20);
    q.passRetired();
    EXPECT_TRUE(q.noneInPlay());
    EXPECT_TRUE(q.empty());
}

// A queue filled at once and one pushed entry by entry give the same fronts,
// ties included, through takes and re-costings after the fill.
TEST(MeshCostQueue, FilledAtOnceLeavesAsPushedOneByOne)
{
    const struct {
        std::uint32_t orderLimit;
        std::size_t frontSize;
        int entries;
    } cases[] = {
        {~std::uint32_t(0), 65536, 3000}, // all in the heap
        {~std::uint32_t(0), 16, 3000}, // most among the dearer ones
        {~std::uint32_t(0), 1, 2},
        {1000u, 16, 3000}, // renumbered while filling
        {~std::uint32_t(0), 16, 0}, // nothing queued
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "order limit " << c.orderLimit << ", front " << c.frontSize);
        std::mt19937 gen(11);
        std::uniform_int_distribution<int> cost(0, 30);
        MeshCostQueue pushed(c.orderLimit, c.frontSize), filled(c.orderLimit, c.frontSize);
        for (int slot = 1; slot <= c.entries; ++slot) {
            const float k = cost(gen) == 30 ? std::numeric_limits<float>::infinity() : float(cost(gen));
            pushed.push(k, slot);
            filled.fill(k, slot);
        }
        filled.fillDone();
        ASSERT_EQ(filled.size(), pushed.size());
        for (int step = 0; !pushed.noneInPlay(); ++step) {
            ASSERT_FALSE(filled.noneInPlay());
            ASSERT_EQ(filled.front(), pushed.front()) << "step " << step;
            const int slot = pushed.front();
            if (step % 3 == 0 && step < 2 * c.entries) {
                const float k = float(cost(gen));
                pushed.update(slot, k);
                filled.update(slot, k);
            } else {
                pushed.remove(slot);
                filled.remove(slot);
            }
        }
        EXPECT_TRUE(filled.noneInPlay());
    }
}
