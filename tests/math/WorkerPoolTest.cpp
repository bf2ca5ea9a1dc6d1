/*
 * Checks that parallelBlocks cuts a range into fixed blocks, runs each item once, and gives
 * results that do not depend on the number of threads. The tests set the thread count, run a loop
 * whose blocks write to atomics or to a slot of their own, and assert on the calling thread once
 * the loop has returned. The thread count is state of the whole process, so the fixture resets it
 * after each test.
 */
#include "math/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class WorkerPoolTest : public ::testing::Test {
protected:
    // Zero gives up the fixed count, so a number set by one test does not carry over into the
    // next.
    void TearDown() override { setWorkerThreadCount(0); }
};

// A sum kept per block and added in block order, of terms whose rounding
// depends on the order they are added in.
double blockwiseSum(std::int64_t count, std::int64_t blockSize)
{
    std::vector<double> partial(static_cast<size_t>(blockCount(count, blockSize)), 0.0);
    parallelBlocks(count, blockSize, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        double s = 0.0;
        for (std::int64_t i = begin; i < end; ++i)
            s += 1.0 / (1.0 + static_cast<double>(i) * 0.37) * (i % 2 ? -1e8 : 1e8);
        // Each block writes its own slot, so no lock is needed and the order in which blocks
        // finish leaves no trace.
        partial[static_cast<size_t>(block)] = s;
    });
    double sum = 0.0;
    for (double s : partial)
        sum += s;
    return sum;
}

} // namespace

TEST_F(WorkerPoolTest, EveryItemOnceInItsBlock)
{
    for (int threads : { 1, 3, 8 }) {
        setWorkerThreadCount(threads);
        // The counts sit around the block size: no block, one short block, one full block, a
        // second block holding a single item, and a last block of 457.
        for (std::int64_t count : { 0, 1, 999, 1000, 1001, 123457 }) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " items");
            std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
            std::atomic<bool> boundsRight { true };
            parallelBlocks(count, 1000, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
                // The last block is cut at count: with 1001 items, block 1 runs from 1000 to 1001.
                if (begin != block * 1000 || end != std::min<std::int64_t>(count, begin + 1000))
                    boundsRight = false;
                for (std::int64_t i = begin; i < end; ++i)
                    ++seen[static_cast<size_t>(i)];
            });
            EXPECT_TRUE(boundsRight);
            // Counting the misses gives one failure instead of one for every wrong item.
            int wrong = 0;
            for (auto& s : seen)
                wrong += s != 1;
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(WorkerPoolTest, BlockSumsDoNotDependOnTheThreadCount)
{
    setWorkerThreadCount(1);
    // 1000003 items make 244 full blocks and one of 579. The sums are compared for equality, so
    // any change in the order of addition may show.
    const double alone = blockwiseSum(1000003, 4096);
    for (int threads : { 2, 5, 8, 16 }) {
        setWorkerThreadCount(threads);
        EXPECT_EQ(blockwiseSum(1000003, 4096), alone) << threads << " threads";
    }
}

TEST_F(WorkerPoolTest, ExceptionOfABlockReachesTheCaller)
{
    for (int threads : { 1, 4 }) {
        setWorkerThreadCount(threads);
        std::atomic<int> started { 0 };
        EXPECT_THROW(parallelBlocks(1000, 1,
                         [&](std::int64_t block, std::int64_t, std::int64_t) {
                             ++started;
                             if (block == 3)
                                 throw std::runtime_error("block 3");
                             // Blocks that take a little while, as real ones do: empty
                             // blocks could all be claimed by the other threads in the
                             // moment between the throw and the pool hearing of it.
                             std::this_thread::sleep_for(std::chrono::microseconds(200));
                         }),
            std::runtime_error);
        EXPECT_LT(started.load(), 1000) << "blocks after the failure are not started";
        // The pool is usable afterwards.
        std::atomic<int> done { 0 };
        // A failure left over from the loop before would surface here as a missing block or a
        // second throw.
        parallelBlocks(100, 1, [&](std::int64_t, std::int64_t, std::int64_t) { ++done; });
        EXPECT_EQ(done.load(), 100);
    }
}

TEST_F(WorkerPoolTest, LoopInsideABlockRunsToTheEnd)
{
    setWorkerThreadCount(4);
    std::vector<std::int64_t> inner(64, 0);
    // The outer blocks can occupy every thread while each starts a loop of its own; a pool that
    // merely waited for a free thread would hang here.
    parallelBlocks(64, 1, [&](std::int64_t block, std::int64_t, std::int64_t) {
        // Atomic because inner blocks may add from several threads at once; 0 + 1 + ... + 99 is
        // 4950.
        std::atomic<std::int64_t> sum { 0 };
        parallelBlocks(100, 7, [&](std::int64_t, std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i)
                sum += i;
        });
        inner[static_cast<size_t>(block)] = sum;
    });
    for (std::int64_t s : inner)
        EXPECT_EQ(s, 4950);
}

TEST_F(WorkerPoolTest, ThreadCountSetting)
{
    setWorkerThreadCount(3);
    EXPECT_EQ(workerThreadCount(), 3);
    setWorkerThreadCount(0);
    EXPECT_GE(workerThreadCount(), 1);
    EXPECT_EQ(blockCount(0, 10), 0);
    EXPECT_EQ(blockCount(10, 10), 1);
    // A started block counts as a whole one: 11 items in tens make 2.
    EXPECT_EQ(blockCount(11, 10), 2);
}
