#pragma once
// Data-parallel loops for the heavy passes over points, pixels and lines:
// a range is cut into blocks whose bounds depend only on the range and the
// block size, and the blocks are spread over a small pool of threads. A
// reduction kept per block and summed in block order therefore gives the
// same bits whatever the number of threads, so results never depend on the
// machine or on setWorkerThreadCount.
//
// The pool is started on first use. A loop started from inside a block, or
// while another thread's loop holds the pool, runs its blocks on the calling
// thread alone. The body must not touch state that other blocks write.

#include <cstdint>
#include <functional>

// Threads a loop may use, the caller's included: the machine's core count
// unless set; 1 runs every loop on the caller's thread.
int workerThreadCount();
// n < 1 goes back to the machine's core count. Takes effect at the next loop.
void setWorkerThreadCount(int n);

// Calls body(block, begin, end) for every block of [0, count): block k covers
// [k * blockSize, min(count, (k + 1) * blockSize)). Returns when every block
// is done. An exception thrown by a block is rethrown here once all blocks
// have finished or been skipped (the remaining blocks are not started).
void parallelBlocks(std::int64_t count, std::int64_t blockSize,
    const std::function<void(std::int64_t block, std::int64_t begin, std::int64_t end)>& body);

// Number of blocks parallelBlocks makes of count items.
inline std::int64_t blockCount(std::int64_t count, std::int64_t blockSize)
{
    return count <= 0 || blockSize <= 0 ? 0 : (count + blockSize - 1) / blockSize;
}
