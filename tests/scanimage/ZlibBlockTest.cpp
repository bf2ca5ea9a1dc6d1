#include "scanimage/ZlibBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

// A block inflates into exactly the size it was made from; what it would
// write beyond a size that no block of ours can have is never written.
TEST(ZlibBlock, InflatesOnlyIntoTheRoomItWasGiven)
{
    std::vector<std::uint32_t> words(300);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    unsigned char* packed = nullptr;
    int packedLength = 0;
    ASSERT_TRUE(deflateFullFlush(words.data(), 4 * words.size(), &packed, &packedLength));

    std::vector<std::uint32_t> back(words.size() + 4, 0xa5a5a5a5u);
    EXPECT_TRUE(inflateExact(packed, static_cast<size_t>(packedLength), back.data(), 4 * words.size()));
    EXPECT_TRUE(std::equal(words.begin(), words.end(), back.begin()));
    EXPECT_EQ(back[words.size()], 0xa5a5a5a5u);

    // Room for less than the block holds: only that room is written.
    std::vector<std::uint32_t> guard(8, 0xa5a5a5a5u);
    inflateExact(packed, static_cast<size_t>(packedLength), guard.data(), 4);
    EXPECT_EQ(guard[0], words[0]);
    for (size_t i = 1; i < guard.size(); ++i)
        EXPECT_EQ(guard[i], 0xa5a5a5a5u) << i;

    // A count of -1 words turned into a byte size, and sizes past an int:
    // miscounted, refused before zlib writes anything.
    const size_t miscounted[] = {4 * static_cast<size_t>(-1), static_cast<size_t>(INT_MAX) + 1};
    for (size_t size : miscounted) {
        SCOPED_TRACE(size);
        std::vector<std::uint32_t> room(4, 0xa5a5a5a5u);
        EXPECT_FALSE(inflateExact(packed, static_cast<size_t>(packedLength), room.data(), size));
        for (std::uint32_t w : room)
            EXPECT_EQ(w, 0xa5a5a5a5u);
    }
    delete[] packed;
}
