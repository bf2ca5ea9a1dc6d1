#include "platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using orv::platform::LargeBuffer;

TEST(LargeBuffer, HoldsWhatIsWrittenSmallAndLarge)
{
    for (std::size_t count : {std::size_t(1), std::size_t(1000), std::size_t(3) << 20}) {
        LargeBuffer<std::uint64_t> buffer(count);
        ASSERT_NE(buffer.data(), nullptr);
        ASSERT_EQ(buffer.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = i * 7;
        std::uint64_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i)
            wrong += buffer[i] != i * 7;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(LargeBuffer, EmptyAndImpossibleSizes)
{
    LargeBuffer<double> none(0);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);
    LargeBuffer<double> buffer(10);
    EXPECT_THROW(buffer.reset(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
    EXPECT_EQ(buffer.size(), 0u) << "a failed reset leaves no memory behind";
}

TEST(LargeBuffer, LargeBuffersStartOnHugePagesAndGoInAnyOrder)
{
    // Sizes around the huge page, held at once and given back out of order,
    // with small ones among them.
    const std::size_t sizes[] = {(std::size_t(4) << 20) + 1, std::size_t(6) << 20, (std::size_t(9) << 20) - 3, 100,
        std::size_t(5) << 20};
    void* held[5] = {};
    for (int k = 0; k < 5; ++k) {
        held[k] = orv::platform::allocateLarge(sizes[k]);
        ASSERT_NE(held[k], nullptr);
        if (sizes[k] >= (std::size_t(4) << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held[k]) % (std::size_t(2) << 20), 0u) << k;
        }
        auto* bytes = static_cast<unsigned char*>(held[k]);
        bytes[0] = static_cast<unsigned char>(k + 1);
        bytes[sizes[k] - 1] = static_cast<unsigned char>(k + 11);
    }
    for (int k : {3, 1, 4, 0, 2}) {
        const auto* bytes = static_cast<const unsigned char*>(held[k]);
        EXPECT_EQ(bytes[0], k + 1);
        EXPECT_EQ(bytes[sizes[k] - 1], k + 11);
        orv::platform::freeLarge(held[k]);
    }
    orv::platform::freeLarge(nullptr);
}

// A large block given back to be kept is what the next scratch block of the
// same size is made of; a plain allocation, a block of another size, or one
// past the bound on kept bytes gets memory of its own.
TEST(LargeBuffer, KeptBlocksServeScratchBlocksOfTheirSizeOnly)
{
    const std::size_t size = (std::size_t(6) << 20) + 100;
    void* first = orv::platform::allocateLargeScratch(size);
    ASSERT_NE(first, nullptr);
    static_cast<unsigned char*>(first)[size - 1] = 7;
    orv::platform::freeLargeKept(first);

    // Another size, and the plain allocation, leave the kept block alone.
    void* other = orv::platform::allocateLargeScratch(std::size_t(12) << 20);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    void* plain = orv::platform::allocateLarge(size);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, first);
    orv::platform::freeLarge(plain);
    orv::platform::freeLarge(other);

    void* again = orv::platform::allocateLargeScratch(size);
    EXPECT_EQ(again, first);
    static_cast<unsigned char*>(again)[0] = 1;
    static_cast<unsigned char*>(again)[size - 1] = 2;
    // Taken once, the block is no longer kept.
    void* next = orv::platform::allocateLargeScratch(size);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, again);
    orv::platform::freeLargeKept(next);
    orv::platform::freeLarge(again);

#if defined(__linux__)
    // Blocks past the bound are given back to the system: of three blocks of
    // 40 % of the bound each, only two stay mapped and are taken again
    // (address space only; the pages are never touched).
    const std::size_t big = orv::platform::largeKeptLimit / 5 * 2;
    void* blocks[3];
    for (void*& b : blocks) {
        b = orv::platform::allocateLargeScratch(big);
        ASSERT_NE(b, nullptr);
    }
    for (void* b : blocks)
        orv::platform::freeLargeKept(b);
    const auto mapped = [](void* at) {
        unsigned char resident = 0;
        return mincore(at, 4096, &resident) == 0;
    };
    EXPECT_TRUE(mapped(blocks[0]));
    EXPECT_TRUE(mapped(blocks[1]));
    EXPECT_FALSE(mapped(blocks[2]));
    void* taken[2];
    for (void*& t : taken) {
        t = orv::platform::allocateLargeScratch(big);
        EXPECT_TRUE(t == blocks[0] || t == blocks[1]);
    }
    EXPECT_NE(taken[0], taken[1]);
    for (void* t : taken)
        orv::platform::freeLarge(t);
    EXPECT_FALSE(mapped(blocks[0]));
#endif

    // Small blocks come from malloc and go back to it either way.
    void* small = orv::platform::allocateLargeScratch(100);
    ASSERT_NE(small, nullptr);
    orv::platform::freeLargeKept(small);
    orv::platform::freeLargeKept(nullptr);
}
