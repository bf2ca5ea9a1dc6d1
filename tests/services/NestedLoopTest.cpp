#include "services/NestedLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <vector>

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

TEST(NestedLoop, LoopsEndedByTheApplicationQuittingAreCounted)
{
    // Inside the application's own loop, as in the program: two nested
    // levels are waiting when the application is told to quit.
    const unsigned long before = NestedLoop::loopsEndedByQuit();
    std::vector<unsigned long> seen;
    QTimer::singleShot(0, [&] {
        // An ordinary exit is not a quit.
        QTimer::singleShot(0, [] { NestedLoop::exitLoop(); });
        NestedLoop::enterLoop();
        seen.push_back(NestedLoop::loopsEndedByQuit() - before);
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            NestedLoop::enterLoop();
            seen.push_back(NestedLoop::loopsEndedByQuit() - before);
        });
        NestedLoop::enterLoop();
        seen.push_back(NestedLoop::loopsEndedByQuit() - before);
        // From now on a loop returns at once (the timer only ends a failing
        // wait).
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { NestedLoop::exitLoop(); });
        safety.start(5000);
        NestedLoop::enterLoop();
        seen.push_back(NestedLoop::loopsEndedByQuit() - before);
        seen.push_back(static_cast<unsigned long>(NestedLoop::loopLevel()));
    });
    QCoreApplication::exec();
    EXPECT_EQ(seen, (std::vector<unsigned long> { 0, 1, 2, 3, 0 }));
}
