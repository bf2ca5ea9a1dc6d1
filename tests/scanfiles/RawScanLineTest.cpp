/*
 * Checks the decoding of raw scan line pixels from 5 to 8 bytes, the line buffer that holds them,
 * the inflating of compressed lines and the reordering of byte planes into pixels. The byte
 * streams come from the qjstest helpers, which pack values the way the decoders expect, so the
 * tests are round trips or comparisons with known fields. The pixel size alone selects the
 * decoding rule, so the same field can follow different rules at different sizes.
 */
#include "QjsWriter.h"
#include "scanfiles/RawScanLine.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace qjstest;

namespace {

// The pixel only points into the vector, which therefore has to outlive it. Passing a temporary
// works as long as the value is read in the same expression, as the calls below do.
RawPixel at(const std::vector<unsigned char>& bytes)
{
    return RawPixel {static_cast<int>(bytes.size()), bytes.data()};
}

} // namespace

// Ranges of 6 bytes and more are packed in tenths of a millimetre and rounded, so 15 gives 2 and
// 14 gives 1. Sync values are signed: a byte of 200 reads as -56.
TEST(RawPixel, DecodersBySize)
{
    const auto p5 = pixel5(200, 4321, 777);
    EXPECT_EQ(at(p5).range(), 4321);
    EXPECT_EQ(at(p5).intensity(), 777);
    EXPECT_EQ(at(p5).sync(), 200 - 256);
    EXPECT_EQ(at(p5).rangeWrap(), 0);

    // 6-byte pixels round tenths of a millimetre half up.
    EXPECT_EQ(at(pixel6(15, 1, 0)).range(), 2);
    EXPECT_EQ(at(pixel6(14, 1, 0)).range(), 1);
    // Odd intensity words are the intensity, even ones give byte 4.
    EXPECT_EQ(at(pixel6(10, 0x1235, 0)).intensity(), 0x1235);
    EXPECT_EQ(at(pixel6(10, 0x1234, 0)).intensity(), 0x12);
    EXPECT_EQ(at(pixel6(10, 1, 5)).sync(), 5);
    EXPECT_EQ(at(pixel6(10, 1, 129)).sync(), 129 - 256);

    // 70 m: stored as 70000 - 65536 mm with the wrap flag.
    const auto far7 = pixel7(700000, 3, 9, 0x80);
    EXPECT_EQ(at(far7).range(), 4464);
    EXPECT_EQ(at(far7).rangeWrap(), 1);
    EXPECT_EQ(at(far7).sync(), 0x8009 - 65536);
    // The wrap is decided after rounding. 65534.9 mm rounds to 65535 and still fits in 16 bits,
    // while 65535.5 mm rounds to 65536 and wraps.
    EXPECT_EQ(at(pixel7(655349, 3, 0, 0)).rangeWrap(), 0); // 65535 mm
    EXPECT_EQ(at(pixel7(655355, 3, 0, 0)).rangeWrap(), 1); // rounds to 65536 mm

    // 8-byte pixels: bit 17 gives 2 whatever bit 16 holds.
    EXPECT_EQ(at(pixel8((3u << 16) * 10, 1, 0, 0)).rangeWrap(), 2);
    EXPECT_EQ(at(pixel8((2u << 16) * 10, 1, 0, 0)).rangeWrap(), 2);
    EXPECT_EQ(at(pixel8((1u << 16) * 10, 1, 0, 0)).rangeWrap(), 1);
    // For 8-byte pixels an odd word loses its lowest bit, 0x0301 giving 0x0300, where a 6-byte
    // pixel keeps it. An even word gives its high byte in both.
    EXPECT_EQ(at(pixel8(123, 0x0301, 0, 0)).intensity(), 0x0300);
    EXPECT_EQ(at(pixel8(123, 0x0302, 0, 0)).intensity(), 0x03);
    EXPECT_EQ(at(pixel8(123, 1, 0, 0)).sync(), 0);
}

// A new line of 4 pixels of 5 bytes is all zeros, so no pixel has a sync value and the index is
// -1. Once pixel 2 holds sync 3, it is the first one found. The copy must own its bytes and
// header, since writing to the original afterwards may not change it.
TEST(RawScanLine, AllocationCopyAndFirstSync)
{
    RawScanLine line(4, 5);
    EXPECT_EQ(line.byteCount(), 20);
    for (int v : line.header)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(line.firstSyncIndex(), -1);
    const auto p = pixel5(3, 10, 20);
    std::copy(p.begin(), p.end(), line.pixelBytes(2));
    line.header[4] = 9;
    EXPECT_EQ(line.firstSyncIndex(), 2);

    RawScanLine copy = line;
    line.pixelBytes(2)[1] = 99;
    EXPECT_EQ(copy.pixel(2).range(), 10);
    EXPECT_EQ(copy.header[4], 9);
}

// inflateRawLine returns the number of bytes written, or -1 for a bad stream. A full output buffer
// is not an error: 100 bytes of room simply yield 100.
TEST(InflateRawLine, WholeShortDamagedAndTruncatedStreams)
{
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    const auto z = deflateBytes(data);

    std::vector<unsigned char> out(2000);
    EXPECT_EQ(inflateRawLine(2000, out.data(), z.data(), static_cast<int>(z.size())), 1000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));

    // A buffer smaller than the line keeps what fits.
    EXPECT_EQ(inflateRawLine(100, out.data(), z.data(), static_cast<int>(z.size())), 100);

    // A stream cut short or damaged is an error, not a short line.
    EXPECT_EQ(inflateRawLine(2000, out.data(), z.data(), static_cast<int>(z.size()) / 2), -1);
    auto damaged = z;
    // The low four bits of a zlib stream's first byte name the method and must be 8; 0x12 makes
    // them 2, so inflating fails at the header.
    damaged[0] = 0x12;
    EXPECT_EQ(inflateRawLine(2000, out.data(), damaged.data(), static_cast<int>(damaged.size())), -1);
    EXPECT_EQ(inflateRawLine(2000, out.data(), z.data(), 0), -1);

    // The keeping form tells what inflated from a damaged stream: a wrong
    // check value comes after the whole line.
    auto badCheck = z;
    // A zlib stream ends with its checksum, so flipping a bit in the last byte spoils only the
    // check, after all 1000 bytes are out. intact starts as true and out is cleared, so neither
    // result can be left over from earlier calls.
    badCheck.back() ^= 0x01;
    bool intact = true;
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(inflateRawLineKeeping(2000, out.data(), badCheck.data(), static_cast<int>(badCheck.size()), intact),
              1000);
    EXPECT_FALSE(intact);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(inflateRawLine(2000, out.data(), badCheck.data(), static_cast<int>(badCheck.size())), -1);
    EXPECT_LT(inflateRawLineKeeping(2000, out.data(), z.data(), static_cast<int>(z.size()) / 2, intact), 1000);
    EXPECT_FALSE(intact);
    EXPECT_EQ(inflateRawLineKeeping(2000, out.data(), z.data(), static_cast<int>(z.size()), intact), 1000);
    EXPECT_TRUE(intact);
}

// Planes hold byte 0 of all pixels, then byte 1, and so on. The value i * 16 + b + 1 is different
// for each pixel and byte, for instance 36 for byte 3 of pixel 2, so a misplaced byte shows up.
// Width 4 unpacks to 5-byte pixels with a zero first byte.
TEST(PlanarPixels, UnpackInvertsTheStoredPlanes)
{
    struct Case {
        int planarWidth;
        int pixelSize;
    };
    for (const Case c : {Case {4, 5}, Case {5, 5}, Case {6, 6}, Case {7, 7}}) {
        SCOPED_TRACE(c.planarWidth);
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 9; ++i)
            for (int b = 0; b < c.pixelSize; ++b)
                pixels.push_back(static_cast<unsigned char>(i * 16 + b + 1));
        if (c.planarWidth == 4) // the first byte of a 4-wide pixel is not stored
            for (int i = 0; i < 9; ++i)
                pixels[static_cast<size_t>(i * 5)] = 0;
        const auto planes = toPlanes(pixels, c.planarWidth);
        ASSERT_EQ(planes.size(), static_cast<size_t>(9 * c.planarWidth));
        std::vector<unsigned char> out(pixels.size());
        ASSERT_TRUE(unpackPlanarPixels(planes.data(), 9, c.planarWidth, out.data()));
        EXPECT_EQ(out, pixels);
    }
    unsigned char dummy[8] = {};
    // Width 8 is refused here because eight planes have their own function, and an unknown width
    // has pixel size 0.
    EXPECT_FALSE(unpackPlanarPixels(dummy, 1, 8, dummy));
    EXPECT_EQ(planarPixelSize(3), 0);
}

TEST(PlanarPixels, EightPlanesAndTwoWindows)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 8; ++b)
            pixels.push_back(static_cast<unsigned char>(i * 10 + b));
    std::vector<unsigned char> out(pixels.size());
    unpackEightPlanes(toEightPlanes(pixels).data(), 5, out.data());
    EXPECT_EQ(out, pixels);

    // Clearing the buffer keeps the first result from satisfying the second check. The windows
    // hold 3 and 2 pixels, each with its own planes, and must come out as one run of 5.
    std::fill(out.begin(), out.end(), 0);
    unpackTwoWindowPixels(toTwoWindowPlanes(pixels, 3).data(), 3, 2, out.data());
    EXPECT_EQ(out, pixels);
}
