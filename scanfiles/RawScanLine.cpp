/*
 * Turns stored line records into pixels and decodes them. A record is inflated with zlib, its byte
 * planes are interleaved into pixels of 5 to 8 bytes, and RawPixel then reads range, wrap count,
 * intensity and sync straight from a pixel's bytes, choosing the layout by the size. RawScanLine
 * owns the bytes, so a RawPixel taken from it is a view that ends when the line is allocated again
 * or released. The unpack helpers are given no buffer lengths, so the caller must size both
 * buffers.
 */
#include "scanfiles/RawScanLine.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t u16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t u24(const unsigned char* p)
{
    return u16(p) | (static_cast<std::uint32_t>(p[2]) << 16);
}

} // namespace

std::uint32_t RawPixel::roundedTenths(std::uint32_t v)
{
    // Halves round up: 1234 gives 123, while 1235 gives 1245 / 10 = 124.
    return v % 10 >= 5 ? (v + 10) / 10 : v / 10;
}

std::uint32_t RawPixel::fullRange() const
{
    if (!bytes)
        return 0;
    // The 5-byte pixel already holds millimetres; the other sizes hold tenths, so 12345 becomes
    // 1235 mm.
    if (size == 5)
        return u16(bytes + 1);
    return roundedTenths(u24(bytes));
}

std::uint16_t RawPixel::intensity() const
{
    if (!bytes)
        return 0;
    const std::uint32_t w = u16(bytes + 3);
    if (size == 5)
        return static_cast<std::uint16_t>(w);
    // Bit 0 tells two forms apart: an odd 0x1235 is taken whole (0x1234 in an 8-byte pixel), while
    // an even 0x1234 gives just its high byte, 0x12.
    if (w & 1u)
        return static_cast<std::uint16_t>(size == 8 ? (w & ~1u) : w);
    return bytes[4];
}

int RawPixel::rangeWrap() const
{
    if (!bytes || size == 5)
        return 0;
    const std::uint32_t r = fullRange();
    // Bit 17 is tested first, so 200000 mm, which has bits 16 and 17 set, gives 2 and not 1.
    if (size == 8)
        return (r & (1u << 17)) ? 2 : ((r & (1u << 16)) ? 1 : 0);
    if (size == 7)
        return r >= 65536u ? 1 : 0;
    return (r >> 16) != 0 ? 1 : 0;
}

int RawPixel::sync() const
{
    if (!bytes)
        return 0;
    switch (size) {
    case 5:
        // Bytes above 128 stand for negative values: 255 gives -1.
        return bytes[0] > 128 ? bytes[0] - 256 : bytes[0];
    case 6:
        return bytes[5] > 128 ? bytes[5] - 256 : bytes[5];
    case 7: {
        const int v = static_cast<int>(u16(bytes + 5));
        return v > 32768 ? v - 65536 : v;
    }
    default:
        return 0;
    }
}

void RawScanLine::allocate(int count, int size)
{
    // Emptied first, so the header is zeroed and, should the assign below throw, both counts stay
    // 0 and agree with the empty data.
    release();
    // One negative argument makes the whole line empty.
    if (count < 0 || size < 0)
        count = size = 0;
    data.assign(static_cast<size_t>(count) * static_cast<size_t>(size), 0);
    pixelCount = count;
    pixelSize = size;
}

void RawScanLine::release()
{
    data.clear();
    data.shrink_to_fit();
    pixelCount = 0;
    pixelSize = 0;
    std::fill(std::begin(header), std::end(header), 0);
}

// A line of 8-byte pixels gives -1, since their sync reads as 0.
int RawScanLine::firstSyncIndex() const
{
    for (int i = 0; i < pixelCount; ++i)
        if (pixel(i).sync() > 0)
            return i;
    return -1;
}

int inflateRawLineKeeping(int capacity, unsigned char* out, const unsigned char* in, int inLength, bool& intact)
{
    // Set before the checks, so that each early return reports the line as not intact.
    intact = false;
    if (!out || !in || capacity <= 0 || inLength <= 0)
        return -1;
    z_stream zs;
    // inflateInit reads the allocator and input fields, so they must be set before it; null
    // allocators select zlib's own.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return -1;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inLength);
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(capacity);
    const int rc = inflate(&zs, Z_FINISH);
    // avail_out counts the bytes still free: with a capacity of 1000 and 200 left, 800 were
    // produced.
    const int produced = capacity - static_cast<int>(zs.avail_out);
    inflateEnd(&zs);
    // A full buffer with more stream to come is a line longer than the
    // buffer: the caller keeps what fits. Anything else but the stream's
    // end (a damaged stream, a wrong check value, or input that ends before
    // the stream does) is a damaged record.
    intact = rc == Z_STREAM_END || ((rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_out == 0);
    return produced;
}

int inflateRawLine(int capacity, unsigned char* out, const unsigned char* in, int inLength)
{
    bool intact = false;
    // When the result is -1, out may already hold part of the line.
    const int produced = inflateRawLineKeeping(capacity, out, in, inLength, intact);
    return intact ? produced : -1;
}

int planarPixelSize(int planarWidth)
{
    switch (planarWidth) {
    case 4:
    case 5:
        return 5;
    case 6:
        return 6;
    case 7:
        return 7;
    default:
        return 0;
    }
}

bool unpackPlanarPixels(const unsigned char* planes, int n, int planarWidth, unsigned char* out)
{
    const int ps = planarPixelSize(planarWidth);
    if (ps == 0 || n < 0)
        return false;
    const size_t count = static_cast<size_t>(n);
    // The planes follow each other without gaps, so each starts where the sizes before it end. For
    // width 7 and 10 pixels they start at bytes 0, 30 and 50, and the input ends at 70.
    switch (planarWidth) {
    case 4: {
        const unsigned char* p1 = planes;
        const unsigned char* p2 = p1 + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            unsigned char* o = out + i * 5;
            // Width 4 stores no plane for byte 0, so the sync of these pixels reads as 0.
            o[0] = 0;
            o[1] = p1[2 * i];
            o[2] = p1[2 * i + 1];
            o[3] = p2[2 * i];
            o[4] = p2[2 * i + 1];
        }
        break;
    }
    case 5: {
        const unsigned char* p1 = planes;
        const unsigned char* p2 = p1 + 2 * count;
        const unsigned char* p3 = p2 + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            unsigned char* o = out + i * 5;
            o[0] = p3[i];
            o[1] = p1[2 * i];
            o[2] = p1[2 * i + 1];
            o[3] = p2[2 * i];
            o[4] = p2[2 * i + 1];
        }
        break;
    }
    case 6: {
        const unsigned char* p1 = planes;
        const unsigned char* p2 = p1 + 3 * count;
        const unsigned char* p3 = p2 + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            unsigned char* o = out + i * 6;
            o[0] = p3[i];
            o[1] = p1[3 * i];
            o[2] = p1[3 * i + 1];
            o[3] = p1[3 * i + 2];
            o[4] = p2[2 * i];
            o[5] = p2[2 * i + 1];
        }
        break;
    }
    case 7: {
        const unsigned char* p1 = planes;
        const unsigned char* p2 = p1 + 3 * count;
        const unsigned char* p3 = p2 + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            unsigned char* o = out + i * 7;
            o[0] = p1[3 * i];
            o[1] = p1[3 * i + 1];
            o[2] = p1[3 * i + 2];
            o[3] = p2[2 * i];
            o[4] = p2[2 * i + 1];
            o[5] = p3[2 * i];
            o[6] = p3[2 * i + 1];
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

void unpackTwoWindowPixels(const unsigned char* planes, int count1, int count2, unsigned char* out)
{
    const int counts[2] = {count1, count2};
    for (int w = 0; w < 2; ++w) {
        // A negative count is taken as an empty window.
        const size_t n = static_cast<size_t>(std::max(0, counts[w]));
        const unsigned char* a = planes;
        const unsigned char* b = a + 2 * n;
        const unsigned char* d = b + 2 * n;
        for (size_t i = 0; i < n; ++i) {
            unsigned char* o = out + i * 8;
            std::memcpy(o, d + 4 * i, 4);
            std::memcpy(o + 4, a + 2 * i, 2);
            std::memcpy(o + 6, b + 2 * i, 2);
        }
        // A window takes 8 bytes per pixel on both sides: with count1 at 10, the second starts at
        // byte 80 of planes and of out.
        planes += 8 * n;
        out += 8 * n;
    }
}

void unpackEightPlanes(const unsigned char* planes, int pixelCount, unsigned char* out)
{
    const size_t n = static_cast<size_t>(std::max(0, pixelCount));
    // Byte k of pixel i lies at k * n + i: with 100 pixels, byte 2 of pixel 3 goes from
    // planes[203] to out[26].
    for (size_t k = 0; k < 8; ++k)
        for (size_t i = 0; i < n; ++i)
            out[i * 8 + k] = planes[k * n + i];
}
