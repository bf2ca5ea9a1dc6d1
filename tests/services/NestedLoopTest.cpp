#include "services/NestedLoop.h"

#include <gtest/gtest.h>

#include <QTimer>

TEST(NestedLoop, ExitWithoutLoopIsRefused)
{
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
    EXPECT_FALSE(NestedLoop::exitLoop(3));
}

TEST(NestedLoop, ExitEndsTheLoopWithItsCode)
{
    int levelInside = -1;
    QTimer::singleShot(0, [&] {
        levelInside = NestedLoop::loopLevel();
        NestedLoop::exitLoop(7);
    });
    EXPECT_EQ(NestedLoop::enterLoop(), 7);
    EXPECT_EQ(levelInside, 1);
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
}

TEST(NestedLoop, ExitEndsOnlyTheInnermostLevel)
{
    std::vector<int> order;
    QTimer::singleShot(0, [&] {
        // Inside the outer loop: open an inner one and end it first.
        QTimer::singleShot(0, [&] {
            order.push_back(NestedLoop::loopLevel());
            NestedLoop::exitLoop(2);
        });
        order.push_back(NestedLoop::enterLoop());
        order.push_back(NestedLoop::loopLevel());
        NestedLoop::exitLoop(1);
    });
    const int outer = NestedLoop::enterLoop();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(order, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
}
