/*
 * Checks that memory blocks hold what is written to them, through the typed LargeBuffer and
 * through allocateLarge and freeLarge called directly. Values are written and read back, over the
 * whole buffer or at a block's two end bytes. Empty, impossible and null requests are covered as
 * well.
 */
#include "platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using orv::platform::LargeBuffer;

TEST(LargeBuffer, HoldsWhatIsWrittenSmallAndLarge)
{
    for (std::size_t count : {std::size_t(1), std::size_t(1000), std::size_t(3) << 20}) {
        LargeBuffer<std::uint64_t> buffer(count);
        ASSERT_NE(buffer.data(), nullptr);
        ASSERT_EQ(buffer.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = i * 7;
        // Counting mismatches gives one result instead of a failure message for each of up to
        // 3,145,728 elements.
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
    // A quarter of the largest size_t, at eight bytes an element, needs about twice what size_t
    // can count.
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
        // Blocks from 4 MiB up must start on a 2 MiB boundary; the 100-byte one is exempt.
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
