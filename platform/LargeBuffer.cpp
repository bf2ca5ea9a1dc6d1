#include "platform/LargeBuffer.h"

#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#if defined(__linux__)
#include <map>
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
#if defined(MADV_FREE)
    // Mappings given back through freeLargeKept, by length, and their bytes
    // in all (under mappedLock). Their pages are marked free to the kernel,
    // which reclaims them only when it needs memory; until then a block taken
    // again is used as it is.
    std::multimap<std::size_t, void*>& keptMappings()
    {
        static auto* kept = new std::multimap<std::size_t, void*>();
        return *kept;
    }
    std::size_t keptBytes = 0;
#endif
    // The length of the mapping a large block of bytes gets; 0 when the
    // size is out of reach.
    std::size_t mappingLength(std::size_t bytes)
    {
        const std::size_t length = (bytes + hugePage - 1) / hugePage * hugePage;
        return length < bytes || length + hugePage < length ? 0 : length;
    }

    // False when memory is no mapping of ours (a small block from malloc).
    bool freeMapping(void* memory, bool keep)
    {
        std::lock_guard<std::mutex> hold(mappedLock);
        auto& lengths = mappedLengths();
        const auto found = lengths.find(memory);
        if (found == lengths.end())
            return false;
        const std::size_t length = found->second;
        lengths.erase(found);
#if defined(MADV_FREE)
        if (keep && keptBytes + length <= largeKeptLimit && madvise(memory, length, MADV_FREE) == 0) {
            try {
                keptMappings().emplace(length, memory);
                keptBytes += length;
                return true;
            } catch (...) {
            }
        }
#else
        (void)keep;
#endif
        munmap(memory, length);
        return true;
    }
#endif
} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < hugeFrom)
        return std::malloc(bytes == 0 ? 1 : bytes);
#if defined(__linux__)
    const std::size_t length = mappingLength(bytes);
    if (length == 0)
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

void* allocateLargeScratch(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_FREE)
    if (bytes >= hugeFrom) {
        const std::size_t length = mappingLength(bytes);
        std::lock_guard<std::mutex> hold(mappedLock);
        auto& kept = keptMappings();
        const auto found = length ? kept.find(length) : kept.end();
        if (found != kept.end()) {
            void* memory = found->second;
            try {
                mappedLengths().emplace(memory, length);
            } catch (...) {
                return nullptr;
            }
            kept.erase(found);
            keptBytes -= length;
            return memory;
        }
    }
#endif
    return allocateLarge(bytes);
}

void freeLarge(void* memory)
{
    if (!memory)
        return;
#if defined(__linux__)
    if (freeMapping(memory, false))
        return;
#endif
    std::free(memory);
}

void freeLargeKept(void* memory)
{
    if (!memory)
        return;
#if defined(__linux__)
    if (freeMapping(memory, true))
        return;
#endif
    std::free(memory);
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
