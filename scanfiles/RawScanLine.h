#pragma once
// One raw scanner line as the raw-scan readers hold it while they cut it into
// image columns, the decoders of its pixels, and the zlib and byte-plane
// helpers that turn a stored line record into interleaved pixels.

#include <cstdint>
#include <vector>

// One raw pixel: `size` bytes of a line's data. The decoders by size:
//   5: range = uint16 of bytes 1-2 (mm), intensity = uint16 of bytes 3-4,
//      sync = byte 0 (signed), no range wrap;
//   6: range = uint24 of bytes 0-2 in tenths of a mm, rounded to mm,
//      intensity = bytes 3-4 when odd, else byte 4; sync = byte 5 (signed);
//   7: as 6; sync = int16 of bytes 5-6; byte 5 is the elevation increment;
//   8: as 6, the odd intensity with bit 0 cleared; no sync value.
// All values little-endian.
struct RawPixel {
    int size = 0;
    const unsigned char* bytes = nullptr;

    // Range in millimetres, low 16 bits.
    std::uint16_t range() const { return static_cast<std::uint16_t>(fullRange() & 0xffff); }
    // Range in millimetres before the 16-bit cut.
    std::uint32_t fullRange() const;
    std::uint16_t intensity() const;
    // 1 (or 2 for 8-byte pixels past 131.072 m) when the range passed 65.536 m.
    int rangeWrap() const;
    // The sync value; 0 for 8-byte pixels, which have none.
    int sync() const;

    static std::uint32_t roundedTenths(std::uint32_t tenths);
};

class RawScanLine {
public:
    RawScanLine() = default;
    // A line of pixelCount zeroed pixels of pixelSize bytes; header zeroed.
    // Throws std::bad_alloc when memory runs out.
    RawScanLine(int pixelCount, int pixelSize) { allocate(pixelCount, pixelSize); }

    void allocate(int pixelCount, int pixelSize);
    void release();

    RawPixel pixel(int i) const { return RawPixel {pixelSize, data.data() + static_cast<size_t>(i) * pixelSize}; }
    unsigned char* pixelBytes(int i) { return data.data() + static_cast<size_t>(i) * pixelSize; }
    // Index of the first pixel whose sync value is positive; -1 when none.
    int firstSyncIndex() const;
    int byteCount() const { return static_cast<int>(data.size()); }

    int pixelCount = 0;
    int pixelSize = 0;
    std::vector<unsigned char> data;
    std::int32_t header[5] = {0, 0, 0, 0, 0};
};

// Inflates one complete zlib stream into out (at most capacity bytes) with a
// fresh stream. Returns the bytes produced: capacity when the line is longer
// than the buffer (the rest of the stream is left unread), or -1 when the
// stream is damaged or ends before its end marker.
int inflateRawLine(int capacity, unsigned char* out, const unsigned char* in, int inLength);
// As inflateRawLine, but a damaged stream gives what it inflated as well:
// the bytes produced (-1 only for arguments that give nothing to inflate),
// and intact false when the stream was damaged or ended early (a wrong check
// value after whole data among them). The readers keep a line whose data
// came whole.
int inflateRawLineKeeping(int capacity, unsigned char* out, const unsigned char* in, int inLength, bool& intact);

// The raw pixel size that a planar width of the compressed records gives
// (4 and 5: 5 bytes, 6: 6, 7: 7); 0 for any other width.
int planarPixelSize(int planarWidth);

// Interleaves pixelCount pixels stored as byte planes (the planar width
// decides the planes and their order) into raw pixels at out, which holds
// pixelCount x planarPixelSize(planarWidth) bytes. False for an unknown width.
bool unpackPlanarPixels(const unsigned char* planes, int pixelCount, int planarWidth, unsigned char* out);

// Interleaves two windows of 8-byte pixels, each stored as a plane of 2-byte
// values A, a plane of 2-byte values B and a plane of 4-byte values D, into
// pixels D, A, B (window 1 first).
void unpackTwoWindowPixels(const unsigned char* planes, int count1, int count2, unsigned char* out);

// The eight byte planes of 8-byte pixels interleaved.
void unpackEightPlanes(const unsigned char* planes, int pixelCount, unsigned char* out);

inline std::int32_t readLE32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                                     | (static_cast<std::uint32_t>(p[2]) << 16)
                                     | (static_cast<std::uint32_t>(p[3]) << 24));
}
