/*
 * Holds inflateExact() and inflatePrefix() to zlib's behaviour, in the bytes they write and in the
 * answers they give. The first test puts guard words behind the room it passes, to catch a write
 * past the end. The second builds sound and damaged streams, runs each through zlib's inflate for
 * several sizes of room and expects the same outcome from both functions. Output buffers start as
 * 0xa5 bytes, so that untouched bytes can be told from written ones.
 */
#include "scanimage/ZlibBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// A block inflates into exactly the size it was made from; what it would
// write beyond a size that no block of ours can have is never written.
TEST(ZlibBlock, InflatesOnlyIntoTheRoomItWasGiven)
{
    std::vector<std::uint32_t> words(300);
    // The multiplier is odd, so the 300 words all differ. Word 0 is 0, unlike the 0xa5 fill, which
    // lets guard[0] below show that it was written.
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
        // The room is really 16 bytes, so a size that got through would write far beyond it.
        std::vector<std::uint32_t> room(4, 0xa5a5a5a5u);
        EXPECT_FALSE(inflateExact(packed, static_cast<size_t>(packedLength), room.data(), size));
        for (std::uint32_t w : room)
            EXPECT_EQ(w, 0xa5a5a5a5u);
    }
    // deflateFullFlush() allocates the block, and the caller frees it with delete[].
    delete[] packed;
}

namespace {

// What one call of zlib's own inflate, with its zlib wrapper, makes of a
// block: the answers inflateExact and inflatePrefix give are read from it.
struct ZlibReferenceResult {
    bool exact;
    std::size_t prefix;
    std::vector<unsigned char> out;
};

ZlibReferenceResult zlibReferenceInflate(const std::vector<unsigned char>& in, std::size_t outSize)
{
    ZlibReferenceResult r { false, 0, std::vector<unsigned char>(outSize, 0xa5) };
    if (in.empty() || outSize == 0) {
        // Settled without zlib: empty input is exact just for a room of 0, and a room of 0 is
        // exact for any input.
        r.exact = in.empty() ? outSize == 0 : true;
        return r;
    }
    // Zeroed because inflateInit() reads zalloc, zfree and opaque, and takes null as a request for
    // its default allocators.
    z_stream z {};
    inflateInit(&z);
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = r.out.data();
    z.avail_out = static_cast<uInt>(outSize);
    const int rc = inflate(&z, Z_NO_FLUSH);
    r.prefix = std::min<std::size_t>(z.total_out, outSize);
    // Exact means the room was filled without an error, not that the block ended: a room of 1000
    // for 70000 bytes is exact. A wrong check value at room 70000 gives Z_DATA_ERROR once the
    // bytes are out, so exact is false while prefix stays 70000.
    r.exact = (rc == Z_OK || rc == Z_STREAM_END) && z.total_out == outSize;
    inflateEnd(&z);
    return r;
}

std::vector<unsigned char> zlibTestDeflate(const std::vector<unsigned char>& raw, int windowBits, int flush1,
    int flush2 = Z_NO_FLUSH)
{
    z_stream z {};
    deflateInit2(&z, 5, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() is meant for a single Z_FINISH call; the extra 64 bytes leave space for flush
    // markers.
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<unsigned char*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush1);
    if (flush2 != Z_NO_FLUSH)
        deflate(&z, flush2);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void zlibTestHeader(std::vector<unsigned char>& stream, unsigned char cmf, unsigned flagBits)
{
    const unsigned flg = flagBits & 0xe0u;
    stream[0] = cmf;
    // The low five bits make cmf * 256 + flags a multiple of 31. For 0x88 and 0x80, 34944 % 31 is
    // 7, so 24 is added and the byte becomes 0x98. For 0x78 and 0x20 the sum already divides, and
    // the outer % 31 turns 31 into 0.
    stream[1] = static_cast<unsigned char>(flg + (31 - (cmf * 256u + flg) % 31) % 31);
}

} // namespace

// Blocks of every form a file can hold, well made or not, give what zlib's
// own inflate of the whole wrapped stream gives: the same answer, the same
// count of bytes and the same bytes written.
TEST(ZlibBlock, AnswersAsZlibsOwnInflateForEveryFormOfBlock)
{
    // More than twice the 32768-byte window of windowBits 15, so the window has to slide.
    std::vector<unsigned char> raw(70000);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<unsigned char>((i * 7 + (i >> 9) * 13) ^ (i % 251 < 40 ? 0 : i >> 3));
    const std::vector<unsigned char> flushed = zlibTestDeflate(raw, 15, Z_FULL_FLUSH);
    const std::vector<unsigned char> finished = zlibTestDeflate(raw, 15, Z_FINISH);
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
    };
    std::vector<Case> cases;
    cases.push_back({ "full flush", flushed });
    cases.push_back({ "finished, check right", finished });
    cases.push_back({ "finished, check wrong", finished });
    cases.back().block.back() ^= 0x01;
    cases.push_back({ "finished, no check", finished });
    // Drops the 4-byte Adler-32 at the end. Inflate then just runs out of input and returns Z_OK,
    // so a room of 70000 is still exact.
    cases.back().block.resize(finished.size() - 4);
    cases.push_back({ "finished, half a check", finished });
    cases.back().block.resize(finished.size() - 2);
    cases.push_back({ "finished, bytes after", finished });
    cases.back().block.insert(cases.back().block.end(), { 9, 9, 9 });
    cases.push_back({ "sync flush then finish", zlibTestDeflate(raw, 15, Z_SYNC_FLUSH, Z_FINISH) });
    cases.push_back({ "dictionary asked for", flushed });
    // Bit 0x20 announces a preset dictionary; inflate stops with Z_NEED_DICT before it writes a
    // byte.
    zlibTestHeader(cases.back().block, 0x78, 0x20);
    cases.push_back({ "header check wrong", flushed });
    cases.back().block[1] ^= 0x01;
    cases.push_back({ "window too large", flushed });
    // The high four bits n declare a window of 2^(n + 8) bytes: 0x88 means 65536, above zlib's
    // limit of 32768. The 0x28 below declares 1024 for data made with 32768.
    zlibTestHeader(cases.back().block, 0x88, 0x80);
    cases.push_back({ "small window declared", flushed });
    zlibTestHeader(cases.back().block, 0x28, 0x80);
    cases.push_back({ "small window, made so", zlibTestDeflate(raw, 9, Z_FULL_FLUSH) });
    cases.push_back({ "another method", flushed });
    // The low four bits name the method. Deflate is 8, so 7 is refused.
    zlibTestHeader(cases.back().block, 0x77, 0x80);
    // Negative windowBits leave out header and check, so the first two bytes of data get read as a
    // header.
    cases.push_back({ "raw deflate", zlibTestDeflate(raw, -15, Z_FULL_FLUSH) });
    cases.push_back({ "cut short", flushed });
    cases.back().block.resize(flushed.size() / 2);
    cases.push_back({ "damaged inside", flushed });
    for (size_t i = flushed.size() / 3; i < flushed.size() / 3 + 8; ++i)
        cases.back().block[i] ^= 0x5a;
    cases.push_back({ "header only", { 0x78, 0x5e } });
    cases.push_back({ "one byte", { 0x78 } });
    cases.push_back({ "header and a byte", { 0x78, 0x5e, 0x03 } });
    // 0x03 0x00 is a final block with fixed codes and no data. The next case adds its check, which
    // is 1 for zero bytes.
    cases.push_back({ "empty final block", { 0x78, 0x5e, 0x03, 0x00 } });
    cases.push_back({ "empty final block, check", { 0x78, 0x5e, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 } });

    // Sizes on both sides of the true one: a sound block fills 69999 and 70000, but at 70001 it is
    // not exact and its prefix is 70000.
    const std::size_t sizes[] = { 0, 1, 1000, raw.size() - 1, raw.size(), raw.size() + 1, raw.size() + 5000 };
    for (const Case& c : cases) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::string(c.name) + ", room " + std::to_string(size));
            const ZlibReferenceResult want = zlibReferenceInflate(c.block, size);
            std::vector<unsigned char> out(size, 0xa5);
            EXPECT_EQ(inflateExact(c.block.data(), c.block.size(), out.data(), size), want.exact);
            // Bytes left behind by a call that is not exact are not compared; inflatePrefix() is
            // held to the bytes it counts.
            if (want.exact) {
                EXPECT_TRUE(out == want.out);
            }
            std::vector<unsigned char> prefix(size, 0xa5);
            EXPECT_EQ(inflatePrefix(c.block.data(), c.block.size(), prefix.data(), size), want.prefix);
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.begin() + static_cast<long>(want.prefix), want.out.begin()));
        }
    }
}
