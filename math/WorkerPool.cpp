#include "math/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> requestedThreads { 0 };
thread_local bool insideBlock = false;

int machineThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 64u));
}

// One loop handed to the pool: blocks are taken in turn by whichever thread
// is free, the caller's included.
struct Job {
    const std::function<void(std::int64_t, std::int64_t, std::int64_t)>* body = nullptr;
    std::int64_t count = 0;
    std::int64_t blockSize = 1;
    std::int64_t blocks = 0;
    std::atomic<std::int64_t> next { 0 };
    std::atomic<bool> failed { false };
    std::exception_ptr error;
    std::mutex errorLock;

    // Runs blocks until none is left.
    void work()
    {
        insideBlock = true;
        for (;;) {
            const std::int64_t k = next.fetch_add(1);
            if (k >= blocks || failed.load())
                break;
            const std::int64_t begin = k * blockSize;
            const std::int64_t end = std::min(count, begin + blockSize);
            try {
                (*body)(k, begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
        insideBlock = false;
    }
};

class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    // The pool is held by one loop at a time; a second caller gets false and
    // runs its loop alone.
    bool tryAcquire() { return owner.try_lock(); }
    void release() { owner.unlock(); }

    // Runs the job on the caller and up to helpers more threads (started
    // when missing), and waits until every block is done.
    void run(Job& job, int helpers)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            while (static_cast<int>(threads.size()) < helpers)
                threads.emplace_back([this] { serve(); });
            current = &job;
            wanted = helpers;
            ++generation;
        }
        wake.notify_all();
        job.work();
        // Every block is taken: helpers that have not woken yet need not.
        std::unique_lock<std::mutex> hold(lock);
        wanted = 0;
        finished.wait(hold, [&] { return active == 0; });
        current = nullptr;
    }

private:
    void serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stopping || (generation != seen && wanted > 0); });
            if (stopping)
                return;
            seen = generation;
            --wanted;
            ++active;
            Job* job = current;
            hold.unlock();
            job->work();
            hold.lock();
            if (--active == 0)
                finished.notify_all();
        }
    }

    std::mutex owner;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    Job* current = nullptr;
    std::uint64_t generation = 0;
    int wanted = 0; // helpers still to join the current job
    int active = 0; // helpers working on it
    bool stopping = false;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

} // namespace

int workerThreadCount()
{
    const int n = requestedThreads.load();
    return n > 0 ? n : machineThreads();
}

void setWorkerThreadCount(int n) { requestedThreads = n > 0 ? n : 0; }

void parallelBlocks(std::int64_t count, std::int64_t blockSize,
    const std::function<void(std::int64_t, std::int64_t, std::int64_t)>& body)
{
    if (count <= 0)
        return;
    if (blockSize < 1)
        blockSize = 1;
    Job job;
    job.body = &body;
    job.count = count;
    job.blockSize = blockSize;
    job.blocks = blockCount(count, blockSize);
    const int helpers = static_cast<int>(std::min<std::int64_t>(workerThreadCount(), job.blocks)) - 1;
    if (helpers <= 0 || insideBlock || !pool().tryAcquire()) {
        // Alone: on this thread, in block order.
        const bool outer = insideBlock;
        job.work();
        insideBlock = outer;
    } else {
        pool().run(job, helpers);
        pool().release();
    }
    if (job.error)
        std::rethrow_exception(job.error);
}
