/*
 * Turns a test scan described by parameters and samples into the bytes of a scanner file. Pixel
 * builders encode single samples, the plane functions regroup them, and the line record functions
 * add a line header and, for compressed forms, a zlib stream behind its byte count. QjsFile keeps
 * the parameters and the line bytes apart until write, which builds the header block afresh and
 * puts it before the body. Parameters and lines may thus be added in either order, but each kind
 * is stored in the order it was added.
 */
#include "QjsWriter.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace qjstest {

// The conversion to unsigned keeps the shifts free of sign bits, and shifting gives the same bytes
// on a host of any byte order. 600000 is 0x000927C0 and is stored as C0 27 09 00.
void appendLE32(std::vector<unsigned char>& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xff));
}

// The sync byte leads here, whereas pixel6 puts it last. The range gets only 16 bits, so anything
// above 65535 mm loses its high part; 1007 mm (0x03EF) becomes EF 03.
std::vector<unsigned char> pixel5(int sync, int rangeMm, int intensity)
{
    return {static_cast<unsigned char>(sync & 0xff), static_cast<unsigned char>(rangeMm & 0xff),
            static_cast<unsigned char>((rangeMm >> 8) & 0xff), static_cast<unsigned char>(intensity & 0xff),
            static_cast<unsigned char>((intensity >> 8) & 0xff)};
}

// Three bytes hold the range, so values beyond 16 bits survive: 700000 tenths (0x0AAE60) becomes
// 60 AE 0A.
std::vector<unsigned char> pixel6(std::uint32_t tenths, int intensity, int sync)
{
    return {static_cast<unsigned char>(tenths & 0xff),          static_cast<unsigned char>((tenths >> 8) & 0xff),
            static_cast<unsigned char>((tenths >> 16) & 0xff),  static_cast<unsigned char>(intensity & 0xff),
            static_cast<unsigned char>((intensity >> 8) & 0xff), static_cast<unsigned char>(sync & 0xff)};
}

// The first five bytes match those of pixel6. Increment and encoder value are cut to one byte
// each, so both must stay within 0..255.
std::vector<unsigned char> pixel7(std::uint32_t tenths, int intensity, int increment, int encoderLow)
{
    return {static_cast<unsigned char>(tenths & 0xff),          static_cast<unsigned char>((tenths >> 8) & 0xff),
            static_cast<unsigned char>((tenths >> 16) & 0xff),  static_cast<unsigned char>(intensity & 0xff),
            static_cast<unsigned char>((intensity >> 8) & 0xff), static_cast<unsigned char>(increment & 0xff),
            static_cast<unsigned char>(encoderLow & 0xff)};
}

std::vector<unsigned char> pixel8(std::uint32_t tenths, int intensity, int increment, int azimuth)
{
    return {static_cast<unsigned char>(tenths & 0xff),          static_cast<unsigned char>((tenths >> 8) & 0xff),
            static_cast<unsigned char>((tenths >> 16) & 0xff),  static_cast<unsigned char>(intensity & 0xff),
            static_cast<unsigned char>((intensity >> 8) & 0xff), static_cast<unsigned char>(increment & 0xff),
            static_cast<unsigned char>(azimuth & 0xff),          static_cast<unsigned char>((azimuth >> 8) & 0xff)};
}

std::vector<unsigned char> toPlanes(const std::vector<unsigned char>& pixels, int planarWidth)
{
    // For each planar width: pixel size and, per pixel byte, (plane, byte in
    // the plane's entry); plane -1 marks a byte that is not stored.
    struct Map {
        int pixelSize;
        // Bytes one pixel takes in each plane. The three add up to the planar width, which is why
        // the output can be sized from the width alone.
        int planeBytes[3];
        // Rows for pixels of fewer than seven bytes are zero-filled at the end; the loop stops at
        // pixelSize and does not read that tail.
        int source[7][2];
    };
    // The rows stand in order of planar width, starting at 4, because the lookup below is by
    // position. The first row takes 5-byte pixels but stores four bytes of each.
    static const Map maps[] = {
        {5, {2, 2, 0}, {{-1, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {5, {2, 2, 1}, {{2, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {6, {3, 2, 1}, {{2, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {7, {3, 2, 2}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
    };
    // planarWidth must be 4..7; nothing else has a row in the table.
    const Map& m = maps[planarWidth - 4];
    const size_t n = pixels.size() / static_cast<size_t>(m.pixelSize);
    std::vector<unsigned char> out(n * static_cast<size_t>(planarWidth), 0);
    // Each plane begins where the one before it ends. For 40 pixels of width 7 the planes start at
    // 0, 120 and 200, and the output is 280 bytes long.
    size_t planeStart[3];
    planeStart[0] = 0;
    planeStart[1] = n * static_cast<size_t>(m.planeBytes[0]);
    planeStart[2] = planeStart[1] + n * static_cast<size_t>(m.planeBytes[1]);
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < m.pixelSize; ++b) {
            const int plane = m.source[b][0];
            if (plane < 0)
                continue;
            // Plane start, plus the entry of pixel i, plus the byte within that entry. With 40
            // pixels of width 7, byte 4 of pixel 2 goes to plane 1, byte 1: 120 + 2 * 2 + 1 = 125.
            out[planeStart[plane] + i * static_cast<size_t>(m.planeBytes[plane]) + static_cast<size_t>(m.source[b][1])] =
                pixels[i * static_cast<size_t>(m.pixelSize) + static_cast<size_t>(b)];
        }
    return out;
}

// Byte k of pixel i goes to k * n + i, so with 40 pixels byte 5 of pixel 2 lands at 202.
std::vector<unsigned char> toEightPlanes(const std::vector<unsigned char>& pixels)
{
    const size_t n = pixels.size() / 8;
    std::vector<unsigned char> out(pixels.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 8; ++k)
            out[k * n + i] = pixels[i * 8 + k];
    return out;
}

// The windows follow one another, each with its own three planes, instead of sharing planes across
// the line. With 40 pixels and count1 = 15 the first window fills bytes 0..119 (30 + 30 + 60) and
// the second starts at 120. count1 must lie between 0 and the pixel count, since the second count
// is an unsigned difference.
std::vector<unsigned char> toTwoWindowPlanes(const std::vector<unsigned char>& pixels, int count1)
{
    std::vector<unsigned char> out;
    const size_t n = pixels.size() / 8;
    const size_t counts[2] = {static_cast<size_t>(count1), n - static_cast<size_t>(count1)};
    size_t first = 0;
    for (size_t count : counts) {
        for (size_t i = 0; i < count; ++i) // A: bytes 4-5
            out.insert(out.end(), pixels.begin() + static_cast<long>((first + i) * 8 + 4),
                       pixels.begin() + static_cast<long>((first + i) * 8 + 6));
        for (size_t i = 0; i < count; ++i) // B: bytes 6-7
            out.insert(out.end(), pixels.begin() + static_cast<long>((first + i) * 8 + 6),
                       pixels.begin() + static_cast<long>((first + i) * 8 + 8));
        for (size_t i = 0; i < count; ++i) // D: bytes 0-3
            out.insert(out.end(), pixels.begin() + static_cast<long>((first + i) * 8),
                       pixels.begin() + static_cast<long>((first + i) * 8 + 4));
        first += count;
    }
    return out;
}

std::vector<unsigned char> deflateBytes(const std::vector<unsigned char>& data)
{
    // The worst-case size for this input, so the output buffer can hold even data that does not
    // shrink.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<unsigned char> out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    // compress has replaced size with the real stream length. Without this cut the unused tail
    // would be counted in the record length, and a test that alters the last byte would hit
    // padding instead of the zlib check value.
    out.resize(size);
    return out;
}

std::vector<unsigned char> lineHeader(const std::int32_t values[5], int correction, int length)
{
    std::vector<unsigned char> out;
    for (int k = 0; k < 5; ++k)
        appendLE32(out, values[k]);
    // The mask leaves the upper half of the sixth value zero even for a negative correction: -1 is
    // stored as FF FF 00 00.
    appendLE32(out, correction & 0xffff);
    // The six values take 24 bytes, so a length of 24 adds no padding and a smaller one would cut
    // into them.
    out.resize(static_cast<size_t>(length), 0);
    return out;
}

// Setters append without looking for an earlier record of the id, so setting an id twice writes
// both records and the order of calls decides which comes first.
void QjsFile::setInt(int id, std::int32_t value)
{
    params.push_back({id, 4, value, 0.0, {}});
}

void QjsFile::setDouble(int id, double value)
{
    params.push_back({id, 8, 0, value, {}});
}

void QjsFile::setText(int id, const std::string& text)
{
    params.push_back({id, 1, 0, 0.0, text});
}

std::vector<unsigned char> QjsFile::headerBytes() const
{
    std::vector<unsigned char> block(8, 0);
    for (size_t k = 0; k < 3 && k < signature.size(); ++k)
        block[k] = static_cast<unsigned char>(signature[k]);
    for (const Param& p : params) {
        // Zeroed for each parameter, so bytes a kind does not use are written as 0.
        unsigned char rec[16] = {};
        rec[0] = static_cast<unsigned char>(p.id & 0xff);
        rec[1] = static_cast<unsigned char>((p.id >> 8) & 0xff);
        if (p.kind == 1) {
            rec[2] = static_cast<unsigned char>(p.text.size());
            // Marks a text. Byte 2 alone cannot tell, since a text of four characters has the same
            // 4 there as an integer; numeric records leave this byte 0. As the length has one
            // byte, texts must stay within 255 characters.
            rec[3] = 1;
            block.insert(block.end(), rec, rec + 16);
            std::vector<unsigned char> chars(p.text.begin(), p.text.end());
            chars.push_back(0);
            // Rounds up to whole 16-byte blocks with room for the closing zero: "fixed" takes 16
            // bytes, while a text of exactly 16 characters takes 32.
            chars.resize((p.text.size() / 16 + 1) * 16, 0);
            block.insert(block.end(), chars.begin(), chars.end());
            continue;
        }
        rec[2] = static_cast<unsigned char>(p.kind);
        if (p.kind == 4) {
            std::vector<unsigned char> v;
            appendLE32(v, p.intValue);
            std::memcpy(rec + 4, v.data(), 4);
        } else {
            std::memcpy(rec + 4, &p.doubleValue, 8); // little-endian host
        }
        block.insert(block.end(), rec, rec + 16);
    }
    // The id 0xffff closes the parameter list, so no parameter may use it.
    unsigned char end[16] = {0xff, 0xff};
    block.insert(block.end(), end, end + 16);
    // Taken once everything is in the block, so it covers the 8-byte prefix and the closing record
    // too. One integer parameter gives 8 + 16 + 16 = 40. Only 16 bits are stored, which limits the
    // header to 65535 bytes.
    const size_t H = block.size();
    block[5] = static_cast<unsigned char>(H & 0xff);
    block[6] = static_cast<unsigned char>((H >> 8) & 0xff);
    return block;
}

bool QjsFile::write(const std::string& path) const
{
    // Truncating lets a test write the same path repeatedly without bytes of a longer earlier file
    // remaining.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::vector<unsigned char> head = headerBytes();
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    return static_cast<bool>(out);
}

std::vector<unsigned char> plainLineRecord(const std::int32_t header[3], const std::vector<unsigned char>& pixels,
                                           int pixelSize)
{
    std::vector<unsigned char> out;
    for (int k = 0; k < 3; ++k)
        appendLE32(out, header[k]);
    // With the extra values the pixels start at byte 24 instead of 12.
    if (pixelSize >= 6)
        for (int k = 0; k < 3; ++k)
            appendLE32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<unsigned char> compressedLineRecord(const std::vector<unsigned char>& header,
                                                const std::vector<unsigned char>& planes)
{
    std::vector<unsigned char> plain = header;
    plain.insert(plain.end(), planes.begin(), planes.end());
    const std::vector<unsigned char> z = deflateBytes(plain);
    std::vector<unsigned char> out;
    // The count covers the zlib stream only, not its own four bytes.
    appendLE32(out, static_cast<std::int32_t>(z.size()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

QjsFile fullTurnHeader(std::uint32_t formatWord, int planarWidth, int samples, int lines, int countsPerTurn, QjsFile f)
{
    f.setInt(1, static_cast<std::int32_t>(formatWord));
    f.setInt(2, samples);
    f.setInt(3, planarWidth);
    f.setInt(4, lines);
    f.setInt(7, 24);
    f.setInt(8, 0);
    f.setInt(13, 1);
    // Parameter 2 holds the same number by default, but a partial-turn test presets that one to 20
    // while this stays at 40.
    f.setInt(21, samples);
    f.setDouble(40, 0.01);
    f.setDouble(44, 360.0 / samples);
    f.setInt(61, 0);
    // The count at which the last sample starts, one step short of the turn: 20000 counts and 40
    // samples give 20000 - 500 = 19500. countsPerTurn should be a multiple of samples, as the step
    // is an integer division.
    f.setInt(62, countsPerTurn - countsPerTurn / samples);
    f.setInt(63, 0);
    f.setInt(64, 0);
    f.setInt(65, countsPerTurn / samples);
    f.setInt(66, 1);
    f.setInt(73, countsPerTurn);
    return f;
}

QjsFile longRangeHeader(int samples, int lines, int kind, int layout, bool fixedShift, QjsFile f)
{
    f.setInt(1, 215);
    f.setInt(2, samples);
    f.setInt(3, 8);
    f.setInt(4, lines);
    f.setInt(7, 24);
    f.setInt(8, 0);
    f.setInt(12, layout);
    f.setInt(13, kind);
    f.setInt(21, samples);
    f.setDouble(44, 360.0 / samples);
    f.setInt(61, 0);
    f.setInt(62, 20000 - 500);
    f.setInt(63, 0);
    f.setInt(64, 0);
    f.setInt(65, 500);
    f.setInt(66, 1);
    f.setDouble(425, 2.8);
    if (fixedShift)
        f.setText(500, "fixed");
    return f;
}

QjsFile sampleScan(int format, int seed)
{
    constexpr int samples = 40;
    // Four lines for an even seed, eight for an odd one. The seed must not be negative: -1 would
    // give no lines.
    const int lines = 4 * (1 + seed % 2);
    QjsFile f;
    f.setInt(11003, 4321 + seed);
    f.setDouble(70, 12.5 * (1 + seed % 2));
    f.setInt(15100, 0);
    auto rangeMm = [seed](int line, int j) { return 1000 + 100 * line + j + 7 * seed; };
    auto intensity = [seed](int line, int j) { return 2 * (50 * line + j + seed) + 1; };
    std::vector<unsigned char> pixels;
    if (format == 215) {
        // Passing f through keeps the seed-dependent records set above ahead of the defaults.
        f = longRangeHeader(samples, lines, 1, 0, true, f);
        for (int line = 0; line < lines; ++line) {
            pixels.clear();
            for (int j = 0; j < samples; ++j) {
                const auto p = pixel8(static_cast<std::uint32_t>(rangeMm(line, j) * 20), intensity(line, j), 3,
                                      100 + j);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
            const std::int32_t h[5] = {line, 1000 * line, 5000 + 20 * line, 0, 0};
            // With layout 0 the pixels go into the stream interleaved, so there is no plane step
            // here.
            std::vector<unsigned char> plain = lineHeader(h, 10 * line, 24);
            plain.insert(plain.end(), pixels.begin(), pixels.end());
            const auto z = deflateBytes(plain);
            appendLE32(f.body, static_cast<std::int32_t>(z.size()));
            f.append(z);
        }
        return f;
    }
    const bool compressed = format != 14;
    const int planarWidth = format == 14 ? 5 : format == 114 ? 6 : 7;
    // For format 115 this makes 4000 / 40 = 100 counts per sample, equal to the increment given to
    // pixel7 below; the two must change together.
    const int countsPerTurn = format == 115 ? 4000 : 20000;
    f = fullTurnHeader(static_cast<std::uint32_t>(format) | (compressed ? 0x80000000u : 0u), planarWidth, samples,
                       lines, countsPerTurn, f);
    for (int line = 0; line < lines; ++line) {
        // The buffer is shared by all lines; without clearing it each record would also carry the
        // pixels of the lines before.
        pixels.clear();
        for (int j = 0; j < samples; ++j) {
            const auto tenths = static_cast<std::uint32_t>(rangeMm(line, j) * 10);
            const auto p = format == 14 ? pixel5(j == 7 ? 1 : 0, rangeMm(line, j), intensity(line, j))
                : format == 114         ? pixel6(tenths, intensity(line, j), 0)
                                        : pixel7(tenths, intensity(line, j), 100, j);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        if (format == 14) {
            const std::int32_t h[3] = {10 + line, 999, 3000 + 90 * line + seed};
            f.append(plainLineRecord(h, pixels, 5));
        } else {
            const std::int32_t h[5] = {line, 500, 2000 + 10 * line + seed, 7, 8};
            f.append(compressedLineRecord(lineHeader(h, 250 + line, 24), toPlanes(pixels, planarWidth)));
        }
    }
    return f;
}

} // namespace qjstest
