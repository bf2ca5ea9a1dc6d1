#pragma once

#include <cstddef>

// The zlib form of compressed scan lines and masks: one zlib stream (header,
// deflate data at level 5) ended by a full flush, with no final block and no
// Adler-32 trailer. Both the mask stream forms and the line store use it.

constexpr int scanDeflateLevel = 5;

// Deflate shrinks data at most about 1032 to 1 (long runs of one byte): a
// block of n bytes never inflates to more than this, so a size beyond it,
// read from a file, is no reason to make room before inflating.
constexpr std::size_t deflateMaxRatio = 1032;
inline std::size_t inflatedSizeLimit(std::size_t n)
{
    return deflateMaxRatio * (n + 1);
}

// Deflates n bytes. On success *out holds a new[] array of exactly *outLength
// bytes (the caller frees it) and the result is true. The output room grows
// as needed, so data that does not compress is stored whole.
bool deflateFullFlush(const void* in, std::size_t n, unsigned char** out, int* outLength);

// Inflates a block made by deflateFullFlush into exactly outSize bytes, and
// never writes more than that: a size past INT_MAX (which no block of ours
// has) is refused as a miscounted size before anything is written.
// False when zlib reports an error or the data yields fewer bytes than
// outSize (a truncated or corrupt block); out is then partly written.
bool inflateExact(const void* in, std::size_t n, void* out, std::size_t outSize);

// Inflates as much of a block as it holds, at most outSize bytes, and
// answers the number of bytes written: a block that is cut short or damaged
// part way gives what zlib decoded before the end or the damage, one that is
// no deflate data at all gives 0.
std::size_t inflatePrefix(const void* in, std::size_t n, void* out, std::size_t outSize);
