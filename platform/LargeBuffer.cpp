#include "platform/LargeBuffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orv::platform {

namespace {
    // Below this a buffer is an ordinary allocation.
    constexpr std::size_t hugeFrom = std::size_t(4) << 20;
    constexpr std::size_t hugePage = std::size_t(2) << 20;
} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < hugeFrom)
        return std::malloc(bytes == 0 ? 1 : bytes);
    void* memory = nullptr;
    if (posix_memalign(&memory, hugePage, bytes) != 0)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are not to be had, small ones serve.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

void freeLarge(void* memory) { std::free(memory); }

} // namespace orv::platform
