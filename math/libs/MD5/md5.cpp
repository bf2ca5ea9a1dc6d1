#include "math/libs/MD5/md5.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

// Per-step additive constants: the integer part of 2^32 |sin(i + 1)|.
struct SineTable {
    std::uint32_t k[64];
    SineTable()
    {
        for (int i = 0; i < 64; ++i)
            k[i] = static_cast<std::uint32_t>(
                std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
    }
};

const SineTable sineTable;

const int shifts[64] = {
    7,
    12,
    17,
    22,
    7,
    12,
    17,
    22,
    7,
    12,
    17,
    22,
    7,
    12,
    17,
    22,
    5,
    9,
    14,
    20,
    5,
    9,
    14,
    20,
    5,
    9,
    14,
    20,
    5,
    9,
    14,
    20,
    4,
    11,
    16,
    23,
    4,
    11,
    16,
    23,
    4,
    11,
    16,
    23,
    4,
    11,
    16,
    23,
    6,
    10,
    15,
    21,
    6,
    10,
    15,
    21,
    6,
    10,
    15,
    21,
    6,
    10,
    15,
    21,
};

inline std::uint32_t rotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void encodeLittleEndian(std::uint8_t* out, const std::uint32_t* in, int words)
{
    for (int i = 0; i < words; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(in[i] & 0xff);
        out[4 * i + 1] = static_cast<std::uint8_t>((in[i] >> 8) & 0xff);
        out[4 * i + 2] = static_cast<std::uint8_t>((in[i] >> 16) & 0xff);
        out[4 * i + 3] = static_cast<std::uint8_t>((in[i] >> 24) & 0xff);
    }
}

} // namespace

MD5::MD5()
    : state { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u }
    , count { 0, 0 }
    , buffer {}
    , digest {}
    , finalized(0)
{
}

MD5::MD5(std::istream& stream)
    : MD5()
{
    update(stream);
    finalize();
}

void MD5::transform(const std::uint8_t block[64])
{
    const std::uint32_t* k = sineTable.k;
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8)
            | (static_cast<std::uint32_t>(block[4 * i + 2]) << 16)
            | (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The four rounds differ in their mixing function and in the order the
    // sixteen words are taken.
    const auto step = [&](std::uint32_t f, int i, int g) {
        const std::uint32_t sum = a + f + k[i] + x[g];
        a = d;
        d = c;
        c = b;
        b = b + rotateLeft(sum, shifts[i]);
    };
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i);
    for (int i = 16; i < 32; ++i)
        step((b & d) | (c & ~d), i, (5 * i + 1) % 16);
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) % 16);
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) % 16);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::update(const unsigned char* input, std::size_t length)
{
    if (finalized) {
        std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    if (length == 0 || !input)
        return;
    std::size_t index = (count[0] >> 3) & 0x3f;
    const std::uint64_t bits
        = ((static_cast<std::uint64_t>(count[1]) << 32) | count[0]) + (static_cast<std::uint64_t>(length) << 3);
    count[0] = static_cast<std::uint32_t>(bits);
    count[1] = static_cast<std::uint32_t>(bits >> 32);

    const std::size_t partLength = 64 - index;
    std::size_t i = 0;
    if (length >= partLength) {
        std::memcpy(buffer + index, input, partLength);
        transform(buffer);
        for (i = partLength; i + 63 < length; i += 64)
            transform(input + i);
        index = 0;
    }
    std::memcpy(buffer + index, input + i, length - i);
}

void MD5::update(std::istream& stream)
{
    char piece[1024];
    while (stream.good()) {
        stream.read(piece, sizeof(piece));
        update(piece, static_cast<std::size_t>(stream.gcount()));
    }
}

void MD5::finalize()
{
    if (finalized) {
        std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    static const std::uint8_t padding[64] = { 0x80 };
    std::uint8_t bits[8];
    encodeLittleEndian(bits, count, 2);
    const std::size_t index = (count[0] >> 3) & 0x3f;
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    update(bits, 8);
    encodeLittleEndian(digest, state, 4);
    std::memset(buffer, 0, sizeof(buffer));
    finalized = 1;
}

unsigned char* MD5::raw_digest() const
{
    unsigned char* out = new unsigned char[16];
    if (!finalized) {
        std::cerr << "MD5::raw_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        std::memset(out, 0, 16);
        return out;
    }
    std::memcpy(out, digest, 16);
    return out;
}
