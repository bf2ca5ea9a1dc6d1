#include "platform/LargeBuffer.h"

#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#if defined(__linux__)
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>
#endif

namespace orv::platform {

namespace {
    // Below this a buffer is an ordinary allocation.
    constexpr std::size_t hugeFrom = std::size_t(4) << 20;
    constexpr std::size_t hugePage = std::size_t(2) << 20;

#if defined(__linux__)
    // Large buffers are mapped here rather than taken from malloc: malloc
    // serves a large request from its heap once it has given back a mapping
    // of that size, and heap memory neither lines up with huge pages nor is
    // returned when the buffer goes. The lengths of the live mappings, by
    // address, for the unmapping.
    // Never destroyed: buffers held by objects that outlive the end of main
    // are still given back through it.
    std::mutex mappedLock;
    std::unordered_map<void*, std::size_t>& mappedLengths()
    {
        static auto* lengths = new std::unordered_map<void*, std::size_t>();
        return *lengths;
    }
#endif
} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < hugeFrom)
        return std::malloc(bytes == 0 ? 1 : bytes);
#if defined(__linux__)
    const std::size_t length = (bytes + hugePage - 1) / hugePage * hugePage;
    if (length < bytes || length + hugePage < length)
        return nullptr;
    // One huge page more than needed, so that a start on a huge-page
    // boundary can be cut out of it; the ends are given back.
    void* raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(raw) + hugePage - 1) / hugePage * hugePage;
    const std::size_t before = start - reinterpret_cast<std::uintptr_t>(raw);
    if (before > 0)
        munmap(raw, before);
    if (hugePage - before > 0)
        munmap(reinterpret_cast<void*>(start + length), hugePage - before);
    void* memory = reinterpret_cast<void*>(start);
#if defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are not to be had, small ones serve.
    madvise(memory, length, MADV_HUGEPAGE);
#endif
    try {
        std::lock_guard<std::mutex> hold(mappedLock);
        mappedLengths().emplace(memory, length);
    } catch (...) {
        munmap(memory, length);
        return nullptr;
    }
    return memory;
#else
    void* memory = nullptr;
    if (posix_memalign(&memory, hugePage, bytes) != 0)
        return nullptr;
    return memory;
#endif
}

void freeLarge(void* memory)
{
    if (!memory)
        return;
#if defined(__linux__)
    {
        std::lock_guard<std::mutex> hold(mappedLock);
        auto& lengths = mappedLengths();
        const auto found = lengths.find(memory);
        if (found != lengths.end()) {
            const std::size_t length = found->second;
            lengths.erase(found);
            munmap(memory, length);
            return;
        }
    }
#endif
    std::free(memory);
}

void adviseLargePages(void* memory, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!memory || bytes < hugeFrom)
        return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(memory) + hugePage - 1) / hugePage * hugePage;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(memory) + bytes) / hugePage * hugePage;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

long long readFileAt(int fd, long long offset, void* into, long long bytes)
{
    if (fd < 0 || offset < 0 || bytes < 0)
        return -1;
    char* out = static_cast<char*>(into);
    long long done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, out + done, static_cast<size_t>(bytes - done), static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break; // end of file
        done += got;
    }
    return done;
}

} // namespace orv::platform
