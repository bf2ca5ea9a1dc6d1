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
