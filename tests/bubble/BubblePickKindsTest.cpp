// The element kinds of the bubble pick loop that the wheel steps through, and
// the comparison of a second measured pipe with the first (centre distance,
// gap, "CLASHING").
#include "bubble/BubblePickLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

TEST(BubblePickKinds, TheWheelCyclesEachModesKindsBothWays)
{
    struct Case {
        int mode;
        int delta;
        std::vector<int> states; // from the first, turning the wheel each step
    } cases[] = {
        {5, 120, {0, 1, 2, 0}},
        {5, -120, {0, 2, 1, 0}},
        {6, 120, {10, 11, 12, 13, 14, 15, 16, 17, 10}},
        {6, -120, {10, 17, 16, 15, 14, 13, 12, 11, 10}},
        {0, 120, {20, 21, 20}},
        {0, -120, {20, 21, 20}},
        // Modes without kinds keep their state.
        {1, 120, {0, 0}},
        {3, -120, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " delta " << c.delta);
        for (size_t i = 0; i + 1 < c.states.size(); ++i)
            EXPECT_EQ(wheelPickState(c.mode, c.states[i], c.delta), c.states[i + 1]) << "from " << c.states[i];
    }
}

TEST(BubblePickKinds, EachStateSelectsItsCursorKindSubKindAndLimit)
{
    struct Row {
        int state, cursor, kind, subKind, limit;
    } rows[] = {
        {0, 5, 0, 0, 100},   {1, 6, 2, 0, 100},   {2, 7, 3, 0, 100},   {10, 9, 5, 0, 100},  {11, 10, 6, 2, 100},
        {12, 11, 6, 1, 100}, {13, 12, 7, 2, 100}, {14, 13, 7, 1, 100}, {15, 14, 8, 0, 100}, {16, 15, 10, 0, 100},
        {17, 16, 9, 0, 100}, {20, 17, 11, 0, -1}, {21, 18, 12, 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        const BubblePickKind* kind = bubblePickKindOf(r.state);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->cursor, r.cursor);
        EXPECT_EQ(kind->kind, r.kind);
        EXPECT_EQ(kind->subKind, r.subKind);
        EXPECT_EQ(kind->limit, r.limit);
    }
    EXPECT_EQ(bubblePickKindOf(3), nullptr);
}

TEST(BubblePipeGap, ParallelPipesGiveTheirCentreDistanceAndGapOrClash)
{
    // Two horizontal pipes along x, the second above the first.
    struct Case {
        const char* name;
        double secondHeight;
        double firstRadius, secondRadius;
        double distance, gap;
        bool clashing;
    } cases[] = {
        {"apart", 0.5, 0.125, 0.125, 0.5, 0.25, false},
        {"touching", 0.5, 0.25, 0.25, 0.5, 0.0, false},
        {"overlapping", 0.25, 0.25, 0.25, 0.25, -0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3d s1(1, 4, 1), e1(1.5, 4, 1);
        // The second pipe measured at another place along its axis, its
        // fitted axis pointing either way (a fit may give either).
        const Vector3d a(2.5, 4, 1 + c.secondHeight), b(2.0, 4, 1 + c.secondHeight);
        for (const auto& [s2, e2] : {std::pair(a, b), std::pair(b, a)}) {
            const PipeGap g = comparePipes(s1, e1, c.firstRadius, s2, e2, c.secondRadius);
            EXPECT_NEAR(g.centreDistance, c.distance, 1e-12);
            EXPECT_NEAR(g.gap, c.gap, 1e-12);
            EXPECT_EQ(g.clashing(), c.clashing);
            // The second axis' point lies opposite the first pipe's start.
            EXPECT_NEAR(g.secondAxisPoint.x, 1.0, 1e-12);
            EXPECT_NEAR(g.secondAxisPoint.z, 1 + c.secondHeight, 1e-12);
            // The gap vector runs from surface to surface along the centres' line.
            EXPECT_NEAR(length(g.gapVector), std::fabs(c.gap), 1e-12);
        }
    }
}
