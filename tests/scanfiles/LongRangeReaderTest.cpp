/*
 * Builds small long-range QJS files in a temporary directory, reads them back with
 * ScanFile::readQJS and compares the result with values worked out from the formulas that made the
 * pixels. A test takes a header, appends one record per scan line in line order, writes the file
 * and reads it into a fresh ScanFile. The pixel formulas depend on both line and sample number, so
 * a value from the wrong column or row shows up as a mismatch. The later tests give the reader
 * headers and records it must refuse, and one damaged record it must still accept. Reader messages
 * arrive through a callback in a list shared by the tests, which the fixture clears before each
 * one.
 */
#include "QjsWriter.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qjstest;

namespace {

// Kept at file scope because the reader's callback is a plain function pointer and cannot carry a
// fixture with it.
std::vector<std::string> messages;

int recordMessage(const char* text, int)
{
    messages.emplace_back(text ? text : "");
    return 1;
}

constexpr int kSamples = 40;
constexpr int kLines = 4;
constexpr int kHeader = 24;           // the line header of longRangeHeader
constexpr double kRangeBase = 2.8; // parameter 425 of longRangeHeader, millimetres

// Raw range of one sample in tenths of a millimetre. Neighbouring samples differ by 37, more than
// the 32 units of one step of the coarse range layer, so two neighbours never share a coarse
// value.
std::uint32_t rawTenths(int line, int j)
{
    return static_cast<std::uint32_t>(20000 + 1000 * line + 37 * j);
}
int intensityWord(int line, int j)
{
    return 2 * (50 * line + j) + 1;
}
// Must stay below 256, because the expected encoder word holds it in the low byte under the
// increment. The largest here is 139; sample 19 gives (3 << 8) | 119 = 887.
int azimuthWord(int j)
{
    return 100 + j;
}
constexpr int kIncrement = 3;

std::vector<unsigned char> linePixels(int line)
{
    std::vector<unsigned char> pixels;
    for (int j = 0; j < kSamples; ++j) {
        const auto p = pixel8(rawTenths(line, j), intensityWord(line, j), kIncrement, azimuthWord(j));
        pixels.insert(pixels.end(), p.begin(), p.end());
    }
    return pixels;
}

struct RecordForm {
    const char* name;
    int kind;   // parameter 13
    int layout; // parameter 12
};

// Builds one line record in the byte order its form asks for; correction goes into the line
// header, in hundredths of a millimetre. The header and the pixels must agree with the kind and
// layout given to longRangeHeader, so callers pass the same form to both.
std::vector<unsigned char> record(const RecordForm& form, int line, int correction)
{
    const std::int32_t h[5] = {line, 1000 * line, 5000 + 20 * line, 0, 0};
    const std::vector<unsigned char> header = lineHeader(h, correction, kHeader);
    // Layouts 1 and 2 both store the pixels as eight planes; they differ in whether the line
    // header is compressed too.
    const std::vector<unsigned char> pixels = form.layout >= 1 ? toEightPlanes(linePixels(line)) : linePixels(line);
    std::vector<unsigned char> out;
    // Plain records carry no length prefix, so their size must follow from the file header alone.
    if (form.kind == 0) {
        out = header;
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    if (form.layout == 2) {
        const auto z = deflateBytes(pixels);
        // The length counts the uncompressed header as well as the stream behind it, but not its
        // own four bytes.
        appendLE32(out, static_cast<std::int32_t>(header.size() + z.size()));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), z.begin(), z.end());
        return out;
    }
    // In the other compressed layouts the header and pixels form a single stream, and the length
    // is that of the stream alone.
    std::vector<unsigned char> all = header;
    all.insert(all.end(), pixels.begin(), pixels.end());
    const auto z = deflateBytes(all);
    appendLE32(out, static_cast<std::int32_t>(z.size()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

class LongRangeReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The previous callback is kept so that TearDown can put it back; otherwise later tests in
        // the same program would go on writing into this list.
        oldCallback = ScanFile::setScanFileMessageCallback(recordMessage);
        messages.clear();
    }
    void TearDown() override { ScanFile::setScanFileMessageCallback(oldCallback); }
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // A full-turn long-range header; values set in f first replace the
    // defaults (the first record of an id wins).
    static QjsFile header(const RecordForm& form, int lineCount, bool fixedShift, QjsFile f = QjsFile())
    {
        return longRangeHeader(kSamples, lineCount, form.kind, form.layout, fixedShift, f);
    }

    QTemporaryDir dir;
    ScanFileMessageCallback oldCallback = nullptr;
};

} // namespace

TEST_F(LongRangeReader, RecordFormsGiveTheSameLayers)
{
    // The same samples in five packings must give identical layers, so one set of expected values
    // serves them all.
    const RecordForm forms[] = {{"plain interleaved", 0, 0},
                                {"plain planar", 0, 1},
                                {"compressed interleaved", 1, 0},
                                {"compressed planar", 1, 1},
                                {"compressed, plain header", 1, 2}};
    for (const RecordForm& form : forms) {
        SCOPED_TRACE(form.name);
        // Three lines more than kLines go in, matching the 3 expected in parameter 15903. The
        // seven lines are expected to give four front and four back columns.
        QjsFile f = header(form, kLines + 3, true);
        for (int line = 0; line < kLines + 3; ++line)
            f.append(record(form, line, 0));
        ASSERT_TRUE(f.write(path("lr.qjs")));

        ScanFile scan;
        ASSERT_EQ(scan.readQJS(path("lr.qjs").c_str(), 24.0, 0), ScanOperationOk);
        // 40 samples, blind angle 21: 17 rows per column, split at sample 20.
        ASSERT_EQ(scan.width, 2 * kLines);
        ASSERT_EQ(scan.height, 17);
        EXPECT_EQ(rawscan::paramInt(scan, 15903), 3);
        EXPECT_EQ(scan.intensity.encoding, 2);
        EXPECT_EQ(scan.hasFineRange, 1);

        // The base of 2.8 mm is turned into tenths of a millimetre and negated, about -28, so
        // subtracting T adds the base to the raw range.
        const std::int64_t T = static_cast<std::int64_t>(std::trunc(-10000.0 * (kRangeBase * 0.001)));
        for (int line = 0; line < kLines; ++line) {
            SCOPED_TRACE(line);
            for (int r = 0; r < 17; ++r) {
                // The front column runs backwards from the split, from sample 19 in row 0 to
                // sample 3 in row 16. The back column runs forwards from sample 20 to 36, so
                // samples 0 to 2 and 37 to 39 reach no row.
                const int jf = 19 - r;
                const std::uint32_t vf = static_cast<std::uint32_t>(rawTenths(line, jf) - T);
                EXPECT_EQ(scan.range.get(line, r), (vf >> 5) & 0xffff);
                // The fine layer is packed 2 x 2: the odd last row has no cell.
                const bool packedRow = r < 16;
                EXPECT_EQ(scan.fineRange.get(line, r), packedRow ? (vf >> 1) & 15 : 0u);
                EXPECT_EQ(scan.intensity.get(line, r), intensityWord(line, jf) - 1);
                EXPECT_EQ(scan.encoder.get(line, r), (kIncrement << 8) | azimuthWord(jf));

                const int jb = 20 + r;
                const std::uint32_t vb = static_cast<std::uint32_t>(rawTenths(line, jb) - T);
                EXPECT_EQ(scan.range.get(line + kLines, r), (vb >> 5) & 0xffff);
                EXPECT_EQ(scan.fineRange.get(line + kLines, r), packedRow ? (vb >> 1) & 15 : 0u);
                // The back's increments sit one row up.
                EXPECT_EQ(scan.encoder.get(line + kLines, r), (r < 16 ? kIncrement << 8 : 0) | azimuthWord(jb));
            }
        }
        // Records: front then back; value 2 the elevation count at the split.
        ASSERT_EQ(scan.lineInfo.size(), 2u * kLines);
        EXPECT_EQ(scan.lineInfo[1].value[0], kSamples);
        EXPECT_EQ(scan.lineInfo[1].value[2], 1000 + 20 * kIncrement);
        EXPECT_EQ(scan.lineInfo[1].value[3], 5020);
        EXPECT_EQ(scan.lineInfo[1 + kLines].value[2], 1000 + 21 * kIncrement);
        EXPECT_EQ(scan.masks.count, 5);
        EXPECT_TRUE(scan.limitMasksCreated);
        EXPECT_TRUE(scan.fileRead);
    }
}

TEST_F(LongRangeReader, RangeCorrectionAndIntensityGain)
{
    const RecordForm form {"compressed", 1, 0};
    struct Case {
        double gain;
        int factor;
    };
    // The expected factors fit the gain divided by 500000 with the fraction dropped: 1.2 gives 1,
    // 0.8 gives 0 and 2.2 gives 2. The checked intensity of 132 thus becomes 132, 0 or 264.
    for (const Case c : {Case {600000.0, 1}, Case {400000.0, 0}, Case {1100000.0, 2}}) {
        SCOPED_TRACE(c.gain);
        QjsFile g;
        g.setDouble(429, c.gain);
        QjsFile f = header(form, kLines, true, g);
        for (int line = 0; line < kLines; ++line)
            f.append(record(form, line, 100 * line));
        ASSERT_TRUE(f.write(path("gain.qjs")));
        ScanFile scan;
        ASSERT_EQ(scan.readQJS(path("gain.qjs").c_str(), 24.0, 0), ScanOperationOk);
        // Row 3 of a front column is sample 19 - 3 = 16.
        EXPECT_EQ(scan.intensity.get(1, 3), c.factor * (intensityWord(1, 16) - 1));
        // Mean correction (0 + 100 + 200 + 300) / 4 hundredths of a millimetre.
        EXPECT_NEAR(scan.rangeOffsetZero, 1.5, 1e-6);
        // Each line's range is shifted by its own correction.
        const std::int64_t T = static_cast<std::int64_t>(std::trunc(-10000.0 * ((kRangeBase - 3.0) * 0.001)));
        EXPECT_EQ(scan.range.get(3, 0), ((rawTenths(3, 19) - T) >> 5) & 0xffff);
    }
}

TEST_F(LongRangeReader, CrossingSearchEndsWithASecondPass)
{
    const RecordForm form {"plain", 0, 0};
    // With no fixed shift in the header the reader has to search for the crossing itself. All four
    // lines still give columns here, unlike the first test, where seven lines gave four.
    QjsFile f = header(form, kLines, false);
    for (int line = 0; line < kLines; ++line)
        f.append(record(form, line, 0));
    ASSERT_TRUE(f.write(path("cross.qjs")));
    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("cross.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_EQ(scan.width, 2 * kLines);
    // One front and one back record a line, eight in all; records left over from the first pass
    // would raise the count.
    EXPECT_EQ(scan.lineInfo.size(), 2u * kLines); // the first pass's records are gone
}

TEST_F(LongRangeReader, NarrowWindowGivesOneColumnPerLine)
{
    // Ten samples recorded from elevation count 2000 on, in four lines: a
    // window narrower than half a turn.
    const RecordForm form {"plain", 0, 0};
    constexpr int kRecorded = 10;
    // Set before header() adds its defaults, so these win over the usual 40 samples. The end must
    // agree with the sample count: 2000 + 9 * 500 = 6500.
    QjsFile w;
    w.setInt(2, kRecorded);
    w.setInt(61, 2000);
    w.setInt(62, 2000 + (kRecorded - 1) * 500);
    QjsFile f = header(form, kLines, false, w);
    for (int line = 0; line < kLines; ++line) {
        const std::int32_t h[5] = {line, 2000, 7000 + line, 0, 0};
        // The record is put together by hand because record() always writes kSamples pixels, and
        // this window holds ten.
        std::vector<unsigned char> out = lineHeader(h, 0, kHeader);
        for (int j = 0; j < kRecorded; ++j) {
            const auto p = pixel8(rawTenths(line, j), intensityWord(line, j), kIncrement, azimuthWord(j));
            out.insert(out.end(), p.begin(), p.end());
        }
        f.append(out);
    }
    ASSERT_TRUE(f.write(path("narrow.qjs")));

    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("narrow.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_EQ(scan.width, kLines);
    EXPECT_EQ(scan.height, kRecorded);
    EXPECT_EQ(scan.singleRevolution, 1.0f);
    ImageMask* scratch = scan.findImageMask(PartialMask);
    ASSERT_NE(scratch, nullptr);
    const std::int64_t T = static_cast<std::int64_t>(std::trunc(-10000.0 * (kRangeBase * 0.001)));
    for (int line = 0; line < kLines; ++line)
        for (int r = 0; r < kRecorded; ++r) {
            const int j = kRecorded - 1 - r; // read backwards from the last sample
            EXPECT_EQ(scan.range.get(line, r), ((rawTenths(line, j) - T) >> 5) & 0xffff);
            EXPECT_EQ(scan.encoder.get(line, r), (kIncrement << 8) | azimuthWord(j));
            // testBit takes the row first and the column second, the reverse of the layers' get.
            EXPECT_NE(scratch->testBit(r, line), 0u);
        }
    // A narrow window has no back half, so each line leaves one record instead of two.
    EXPECT_EQ(scan.lineInfo.size(), static_cast<size_t>(kLines));
}

TEST_F(LongRangeReader, RefusedHeadersAndRecords)
{
    const RecordForm plain {"plain", 0, 0};
    // No lines, and fewer than four: corrupted, and the read ends.
    for (int lines : {0, 1, 3}) {
        SCOPED_TRACE(lines);
        QjsFile f = header(plain, lines, false);
        for (int line = 0; line < lines; ++line)
            f.append(record(plain, line, 0));
        ASSERT_TRUE(f.write(path("few.qjs")));
        ScanFile scan;
        EXPECT_EQ(scan.readQJS(path("few.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
        EXPECT_EQ(scan.status, ScanQjsCorrupted);
    }

    // An inconsistent window.
    {
        QjsFile w;
        // Forty samples at 500 counts each from 100 on end at 19600, not at the 4000 given here.
        // The checks below expect the reader to replace the end with 19600 and clear the other
        // pair, and still refuse the file.
        w.setInt(61, 100);
        w.setInt(62, 4000);
        w.setInt(63, 20);
        w.setInt(64, 0);
        ASSERT_TRUE(header(plain, kLines, true, w).write(path("window.qjs")));
        ScanFile scan;
        messages.clear();
        EXPECT_EQ(scan.readQJS(path("window.qjs").c_str(), 24.0, 0), ScanNotReallyQjs);
        EXPECT_EQ(scan.status, ScanNotReallyQjs);
        EXPECT_EQ(scan.clipWindow[0], 100);
        EXPECT_EQ(scan.clipWindow[1], 100 + (kSamples - 1) * 500);
        EXPECT_EQ(scan.clipWindow[2], 0);
        EXPECT_EQ(scan.clipWindow[3], 0);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Signature indicates the file is NOT really a QJS");
    }

    // A pixel size other than 8; headers promising more lines, wider lines
    // or a wider mirror turn than the file holds, or an elevation or range
    // offset or a gain no scan has: refused before anything is allocated.
    {
        const struct {
            const char* name;
            int id;
            // One double column serves both parameter types: a double holds each of these whole
            // numbers exactly, so the cast back to 32 bits loses nothing.
            double value;
        } headers[] = {{"pixel size", 3, 7}, {"lines", 4, 0x3ffffff0}, {"samples a line", 2, 0x7ffffff0},
                       {"samples a turn", 21, 1 << 24},  {"offset", 45, std::nan("")},
                       {"range offset", 425, -1.9e186}, {"intensity gain", 429, std::nan("")}};
        for (const auto& h : headers) {
            SCOPED_TRACE(h.name);
            QjsFile o;
            if (h.id == 45 || h.id == 425 || h.id == 429)
                o.setDouble(h.id, h.value);
            else
                o.setInt(h.id, static_cast<std::int32_t>(h.value));
            QjsFile f = header(plain, kLines, true, o);
            for (int line = 0; line < kLines; ++line)
                f.append(record(plain, line, 0));
            ASSERT_TRUE(f.write(path("wide.qjs")));
            ScanFile scan;
            EXPECT_EQ(scan.readQJS(path("wide.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
        }
    }

    // Damaged, empty, oversized and cut records of a compressed file.
    const RecordForm packed {"compressed", 1, 0};
    auto damaged = record(packed, 1, 0);
    // Byte 8 lies behind the four-byte length and the first four bytes of the stream, so the
    // length stays right and the compressed data is hit.
    damaged[8] ^= 0xff;
    std::vector<unsigned char> empty;
    appendLE32(empty, 0);
    std::vector<unsigned char> oversized;
    // Promises 1,200,000 bytes while the record holds 60 behind its length.
    appendLE32(oversized, 1200000);
    oversized.resize(64, 0);
    auto cut = record(packed, 1, 0);
    // The length still names the whole stream, so the reader runs on into the bytes of the next
    // record.
    cut.resize(cut.size() / 2);
    for (const auto& bad : {damaged, empty, oversized, cut}) {
        QjsFile f = header(packed, kLines, true);
        f.append(record(packed, 0, 0));
        // The bad record stands second, between good ones: one such line is expected to fail the
        // whole read, not just leave a blank column.
        f.append(bad);
        f.append(record(packed, 2, 0));
        f.append(record(packed, 3, 0));
        ASSERT_TRUE(f.write(path("bad.qjs")));
        ScanFile scan;
        EXPECT_EQ(scan.readQJS(path("bad.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
        EXPECT_EQ(scan.status, ScanQjsCorrupted);
        EXPECT_FALSE(scan.fileRead);
    }
}

TEST_F(LongRangeReader, LineWhoseStreamEndsWithoutAValidCheckKeepsItsPixels)
{
    const RecordForm forms[] = {{"compressed interleaved", 1, 0}, {"compressed, plain header", 1, 2}};
    for (const RecordForm& form : forms) {
        SCOPED_TRACE(form.name);
        // Element 0 is read from the intact file and element 1 from the one with the damaged line,
        // so the first serves as the reference for the second.
        ScanFile scans[2];
        for (int damaged : {0, 1}) {
            QjsFile f = header(form, kLines, true);
            for (int line = 0; line < kLines; ++line) {
                std::vector<unsigned char> r = record(form, line, 0);
                if (damaged && line == 2)
                    r.back() ^= 0x55; // inside the Adler-32 trailer
                f.append(r);
            }
            ASSERT_TRUE(f.write(path("check.qjs")));
            testing::internal::CaptureStdout();
            // An EXPECT and not an ASSERT, so that a failure does not leave the test before the
            // captured output is released.
            EXPECT_EQ(scans[damaged].readQJS(path("check.qjs").c_str(), 24.0, 0), ScanOperationOk);
            const std::string out = testing::internal::GetCapturedStdout();
            // The message must name the damaged line and appear for that file alone. The space
            // after the 2 keeps a number such as 20 from matching.
            EXPECT_EQ(out.find("raw line 2 ") != std::string::npos, damaged == 1) << out;
        }
        ASSERT_EQ(scans[0].width, scans[1].width);
        for (int c = 0; c < scans[0].width; ++c)
            for (int r = 0; r < scans[0].height; ++r)
                ASSERT_EQ(scans[1].range.get(c, r), scans[0].range.get(c, r)) << c << "," << r;
    }
}
