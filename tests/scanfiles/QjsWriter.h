#pragma once
// Builds raw QJS scanner files for the reader tests: the 8-byte signature
// header with the parameter records, then the line records in any of the
// stored forms (plain interleaved, compressed or stored planar, and the
// long-range layouts). Only the tests write this format.

#include <cstdint>
#include <string>
#include <vector>

namespace qjstest {

// One raw pixel's bytes.
std::vector<unsigned char> pixel5(int sync, int rangeMm, int intensity);
// 6-byte pixel: range given in tenths of a millimetre; the intensity is
// stored as is (odd values decode to themselves).
std::vector<unsigned char> pixel6(std::uint32_t tenths, int intensity, int sync);
// 7-byte pixel: byte 5 the elevation increment, byte 6 the low encoder byte.
std::vector<unsigned char> pixel7(std::uint32_t tenths, int intensity, int increment, int encoderLow);
// 8-byte long-range pixel: raw range in tenths, intensity, increment, azimuth word.
std::vector<unsigned char> pixel8(std::uint32_t tenths, int intensity, int increment, int azimuth);

// Interleaved raw pixels (size bytes each) to the byte planes of a planar
// width (4..7), the inverse of the reader's unpacking.
std::vector<unsigned char> toPlanes(const std::vector<unsigned char>& pixels, int planarWidth);
// 8-byte pixels to eight byte planes.
std::vector<unsigned char> toEightPlanes(const std::vector<unsigned char>& pixels);
// 8-byte pixels (D A B) of two windows to their A, B, D planes.
std::vector<unsigned char> toTwoWindowPlanes(const std::vector<unsigned char>& pixels, int count1);

std::vector<unsigned char> deflateBytes(const std::vector<unsigned char>& data);
void appendLE32(std::vector<unsigned char>& out, std::int32_t v);

// A line header of `length` bytes: five int32 values, then the range
// correction in the low 16 bits of the sixth, zero-padded.
std::vector<unsigned char> lineHeader(const std::int32_t values[5], int correction, int length);

class QjsFile {
public:
    void setInt(int id, std::int32_t value);
    void setDouble(int id, double value);
    void setText(int id, const std::string& text);
    // The signature (QJS unless changed) and the header block.
    std::vector<unsigned char> headerBytes() const;
    // Appends raw bytes of line records.
    void append(const std::vector<unsigned char>& bytes) { body.insert(body.end(), bytes.begin(), bytes.end()); }
    bool write(const std::string& path) const;

    std::string signature = "QJS";
    std::vector<unsigned char> body;

private:
    struct Param {
        int id;
        int kind; // 4, 8 or 1 (text)
        std::int32_t intValue;
        double doubleValue;
        std::string text;
    };
    std::vector<Param> params;
};

// The header of a full-turn raw scan of `samples` samples a line and
// `countsPerTurn` elevation counts a turn. The first record of an id wins:
// values set in f before the call stay.
QjsFile fullTurnHeader(std::uint32_t formatWord, int planarWidth, int samples, int lines, int countsPerTurn,
                       QjsFile f = QjsFile());

// An uncompressed line record: three header ints, for pixel sizes 6..8 three
// more that the reader skips, then the interleaved pixels.
std::vector<unsigned char> plainLineRecord(const std::int32_t header[3], const std::vector<unsigned char>& pixels,
                                           int pixelSize);
// A compressed (kind 1) record: int32 byte count and the zlib stream of
// lineHeader + planes.
std::vector<unsigned char> compressedLineRecord(const std::vector<unsigned char>& header,
                                                const std::vector<unsigned char>& planes);

// The header of a long-range (format 215) full-turn scan of `samples`
// samples a line and 500 elevation counts a sample, with line records of
// the given compression kind (parameter 13) and layout (parameter 12), a
// 24-byte line header and a range offset base (parameter 425) of 2.8 mm;
// fixedShift names the fixed column shift. Values set in f before the call
// stay (the first record of an id wins).
QjsFile longRangeHeader(int samples, int lines, int kind, int layout, bool fixedShift, QjsFile f = QjsFile());

// A small raw scan of format 14 (plain 5-byte pixels), 114 (compressed
// 6-byte), 115 (compressed 7-byte, with encoder values) or 215 (the
// long-range layout, compressed 8-byte) that reads without fault. seed
// changes the scanner's serial number, mirror speed, line count and every
// sample, so that two files of one format differ throughout.
QjsFile sampleScan(int format, int seed);

} // namespace qjstest
