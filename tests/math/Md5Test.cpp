/*
 * Compares hex texts of MD5 digests with known values and with each other. Input goes in through
 * update, in one or more pieces, or through a constructor that takes a stream. finalize has to
 * come before raw_digest, which hands out 16 bytes in an array the caller frees with delete[].
 * digestOf runs this whole path in one call and serves as the reference for the tests on pieces
 * and streams.
 */
#include "math/libs/MD5/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char* digest)
{
    std::string out;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        // Two digits for each byte, so 0x0a gives "0a"; the third char of the buffer holds the
        // terminator.
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        out += two;
    }
    return out;
}

std::string digestOf(const std::string& text)
{
    MD5 md5;
    md5.update(text.data(), text.size());
    md5.finalize();
    unsigned char* raw = md5.raw_digest();
    const std::string h = hex(raw);
    delete[] raw;
    return h;
}

// Byte i is (31 i + 7) mod 256: 7, 38, 69 and so on, repeating after 256 bytes, so neighbouring
// 64-byte blocks differ.
std::string testBytes(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return s;
}

} // namespace

TEST(Md5Test, Rfc1321TestSuite)
{
    const std::pair<const char*, const char*> suite[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& [text, expected] : suite)
        EXPECT_EQ(digestOf(text), expected) << '"' << text << '"';
}

TEST(Md5Test, PiecesGiveTheSameDigestAsTheWhole)
{
    const std::string data = testBytes(1000);
    const std::string whole = digestOf(data);
    // One byte at a time, then just below, at and above the 64-byte block of MD5; with 65 the last
    // piece has 1000 - 15 * 65 = 25 bytes.
    for (std::size_t piece : { 1u, 63u, 64u, 65u }) {
        MD5 md5;
        for (std::size_t pos = 0; pos < data.size(); pos += piece)
            md5.update(data.data() + pos, std::min(piece, data.size() - pos));
        md5.finalize();
        unsigned char* raw = md5.raw_digest();
        EXPECT_EQ(hex(raw), whole) << "pieces of " << piece;
        delete[] raw;
    }
}

TEST(Md5Test, StreamsOfExactlyAndJustOverTheReadPiece)
{
    // 5000 is 4 * 1024 + 904, so full reads are followed by a short one.
    for (std::size_t n : { 0u, 1024u, 1025u, 5000u }) {
        const std::string data = testBytes(n);
        std::istringstream in(data);
        MD5 md5(in);
        unsigned char* raw = md5.raw_digest();
        EXPECT_EQ(hex(raw), digestOf(data)) << n << " bytes";
        delete[] raw;
    }
}

TEST(Md5Test, MisuseIsReportedAndIgnored)
{
    MD5 md5;
    md5.update("abc", 3);
    testing::internal::CaptureStderr();
    unsigned char* early = md5.raw_digest();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n");
    // The early call still returns an array, 16 zero bytes, which is freed like a digest.
    EXPECT_EQ(hex(early), std::string(32, '0'));
    delete[] early;

    md5.finalize();
    testing::internal::CaptureStderr();
    // Neither call may disturb the finished sum: the digest read below is still that of "abc".
    md5.finalize();
    md5.update("more", 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "MD5::finalize:  Already finalized this digest!\nMD5::update:  Can't update a finalized digest!\n");
    unsigned char* raw = md5.raw_digest();
    EXPECT_EQ(hex(raw), "900150983cd24fb0d6963f7d28e17f72");
    delete[] raw;
}
