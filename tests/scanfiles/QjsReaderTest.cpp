#include "QjsWriter.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"

#include "scanimage/ScanCallbacks.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qjsreadertest {

using namespace qjstest;

namespace {

std::vector<std::string> messages;
int progressBegins = 0;
int progressEnds = 0;

int recordMessage(const char* text, int)
{
    messages.emplace_back(text ? text : "");
    return 1;
}

int ownBegin(const std::string&, int, bool)
{
    ++progressBegins;
    return 0; // the reader owns the display
}

bool countEnd()
{
    ++progressEnds;
    return true;
}

constexpr int kSamples = 40; // samples per line = samples per turn
constexpr int kLines = 4;

// The test pattern: range in millimetres and an odd intensity per sample.
int rangeOf(int line, int j)
{
    return 1000 + 100 * line + j;
}
int intensityOf(int line, int j)
{
    return 2 * (50 * line + j) + 1;
}

class QjsReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", dir.path().toUtf8()); // no calibration files there
        oldCallback = ScanFile::setScanFileMessageCallback(recordMessage);
        messages.clear();
        progressBegins = progressEnds = 0;
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        ScanFile::setScanFileMessageCallback(oldCallback);
        setScanProgressBeginCallback(nullptr);
        setScanProgressEndCallback(nullptr);
    }
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // The header of a full-turn scan of kSamples samples and lineCount lines.
    static QjsFile header(int format, bool compressed, int planarWidth, int lineCount = kLines + 2,
                          int countsPerTurn = 20000, QjsFile f = QjsFile())
    {
        // The first record of an id wins: values set in f before the call
        // replace the defaults.
        const std::uint32_t word = static_cast<std::uint32_t>(format) | (compressed ? 0x80000000u : 0u);
        f = fullTurnHeader(word, planarWidth, kSamples, lineCount, countsPerTurn, f);
        f.setInt(11003, 4321);
        return f;
    }

    QTemporaryDir dir;
    QByteArray oldHome;
    ScanFileMessageCallback oldCallback = nullptr;
};

// Front column c row r holds sample split-1-r of line c, back column c+L row
// r sample split+r; rows that no sample reaches are 0.
void expectColumns(ScanFile& scan, int split, int K, int lastFrontRow, int lastBackRow)
{
    for (int line = 0; line < kLines; ++line) {
        SCOPED_TRACE(line);
        for (int r = 0; r < scan.height; ++r) {
            const int jf = split - 1 - r;
            const bool frontSet = r < K && r <= lastFrontRow && jf >= 0;
            EXPECT_EQ(scan.range.get(line, r), frontSet ? rangeOf(line, jf) : 0) << "front row " << r;
            EXPECT_EQ(scan.intensity.get(line, r), frontSet ? intensityOf(line, jf) : 0) << "front row " << r;
            const int jb = split + r;
            const bool backSet = r < K && r <= lastBackRow && jb < kSamples;
            EXPECT_EQ(scan.range.get(line + kLines, r), backSet ? rangeOf(line, jb) : 0) << "back row " << r;
            EXPECT_EQ(scan.intensity.get(line + kLines, r), backSet ? intensityOf(line, jb) : 0)
                << "back row " << r;
        }
    }
}

} // namespace

TEST_F(QjsReader, Format14PlainLinesBecomeFrontAndBackColumns)
{
    QjsFile f = header(14, false, 5);
    for (int line = 0; line < kLines + 2; ++line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < kSamples; ++j) {
            const auto p = pixel5(j == 7 ? 1 : 0, rangeOf(line, j), intensityOf(line, j));
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[3] = {10 + line, 999, 3000 + 90 * line};
        f.append(plainLineRecord(h, pixels, 5));
    }
    ASSERT_TRUE(f.write(path("scan14.qjs")));

    setScanProgressBeginCallback(ownBegin);
    setScanProgressEndCallback(countEnd);
    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("scan14.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_EQ(progressBegins, 1);
    EXPECT_EQ(progressEnds, 1);

    // 40 samples, blind angle 24: half 20, blind 2, 17 rows per column.
    EXPECT_EQ(scan.width, 2 * kLines);
    EXPECT_EQ(scan.height, 17);
    EXPECT_EQ(rawscan::paramInt(scan, 15903), 2); // six lines, four read
    EXPECT_EQ(scan.getFilePath(), path("scan14.qjc"));
    expectColumns(scan, 20, 17, 16, 16);

    // One record per column, the back column's equal to its front's; header
    // value 1 became the first sync index.
    ASSERT_EQ(scan.lineInfo.size(), 2u * kLines);
    for (int c = 0; c < kLines; ++c) {
        EXPECT_EQ(scan.lineInfo[c].value[0], kSamples);
        EXPECT_EQ(scan.lineInfo[c].value[1], 10 + c);
        EXPECT_EQ(scan.lineInfo[c].value[2], 7);
        EXPECT_EQ(scan.lineInfo[c].value[3], 3000 + 90 * c);
        EXPECT_EQ(scan.lineInfo[c + kLines].value[3], scan.lineInfo[c].value[3]);
    }
    EXPECT_FLOAT_EQ(scan.azimuthCountsPerColumn, 90.0f); // records 0 and 3 of 8

    // No offset table: the offset message is shown, reading goes on; the
    // missing calibration file is reported too.
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No offset found in for this Scan. Will try .ini file");
    // Limit and deletion masks sized as the image, all pixels kept.
    EXPECT_EQ(scan.masks.count, 5);
    ImageMask* deletion = scan.findImageMask(DeletionMask);
    ASSERT_NE(deletion, nullptr);
    EXPECT_NE(deletion->testBit(16, 7), 0u);
    EXPECT_EQ(scan.findImageMask(LongRangeMask), nullptr);
    EXPECT_TRUE(scan.fileRead);
}

TEST_F(QjsReader, Format114CompressedLinesWithRangeWrap)
{
    QjsFile f = header(114, true, 6);
    for (int line = 0; line < kLines + 2; ++line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < kSamples; ++j) {
            const bool far = line == 1 && j == 25;
            const std::uint32_t tenths = far ? 700000u : static_cast<std::uint32_t>(rangeOf(line, j) * 10);
            const auto p = pixel6(tenths, intensityOf(line, j), 0);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[5] = {line, 500, 2000 + 10 * line, 7, 8};
        f.append(compressedLineRecord(lineHeader(h, 250 + line, 24), toPlanes(pixels, 6)));
    }
    ASSERT_TRUE(f.write(path("scan114.qjs")));

    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("scan114.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_EQ(scan.width, 2 * kLines);
    EXPECT_EQ(scan.height, 17);
    // The crossing search fixed the shift; the columns are cut at it.
    ASSERT_TRUE(rawscan::has(scan, 15902));
    const int s = rawscan::paramInt(scan, 15902);
    const int split = 20 - s;

    // The 70 m pixel is stored as 4464 mm and marked in the LongRange mask.
    ImageMask* longRange = scan.findImageMask(LongRangeMask);
    ASSERT_NE(longRange, nullptr);
    ASSERT_EQ(scan.rangeWrapMasks.size(), 1u);
    EXPECT_EQ(scan.rangeWrapMasks[0], longRange);
    const bool inBack = 25 >= split;
    const int column = inBack ? 1 + kLines : 1;
    const int row = inBack ? 25 - split : split - 1 - 25;
    ASSERT_LT(row, 17);
    EXPECT_EQ(scan.range.get(column, row), 4464);
    EXPECT_NE(longRange->testBit(row, column), 0u);
    int setBits = 0;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 2 * kLines; ++c)
            setBits += longRange->testBit(r, c) ? 1 : 0;
    EXPECT_EQ(setBits, 1);

    // Every other pixel as the cut says.
    for (int line = 0; line < kLines; ++line)
        for (int r = 0; r < 17; ++r) {
            const int jf = split - 1 - r;
            if (!(line == 1 && jf == 25)) {
                EXPECT_EQ(scan.range.get(line, r), jf >= 0 ? rangeOf(line, jf) : 0);
            }
            const int jb = split + r;
            if (!(line == 1 && jb == 25)) {
                EXPECT_EQ(scan.range.get(line + kLines, r), jb < kSamples ? rangeOf(line, jb) : 0);
            }
        }

    // Records: the front list then the back list, header values 3 and 4
    // kept, value 2 cleared.
    ASSERT_EQ(scan.lineInfo.size(), 2u * kLines);
    EXPECT_EQ(scan.lineInfo[2].value[3], 2020);
    EXPECT_EQ(scan.lineInfo[2].value[2], 0);
    EXPECT_EQ(scan.lineInfo[2 + kLines].value[4], 7);
    EXPECT_EQ(scan.lineInfo[2 + kLines].value[5], 8);
    // Mean range correction: (250 + 251 + 252 + 253) / 4 hundredths of a mm.
    EXPECT_NEAR(rawscan::paramDouble(scan, 410), 2.515, 1e-9);
}

TEST_F(QjsReader, Format115FillsTheEncoderLayer)
{
    // 4000 counts per turn, 100 per sample: every sample advances the
    // elevation count by one sample, so the first back sample puts the
    // shift at 0.
    QjsFile f = header(115, true, 7, kLines, 4000);
    for (int line = 0; line < kLines; ++line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < kSamples; ++j) {
            const std::uint32_t tenths = line == 2 && j == 30 ? 700000u : static_cast<std::uint32_t>(rangeOf(line, j) * 10);
            const auto p = pixel7(tenths, intensityOf(line, j), 100, j);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[5] = {line, 0, 5000 + line, 0, 0};
        f.append(compressedLineRecord(lineHeader(h, 0, 24), toPlanes(pixels, 7)));
    }
    ASSERT_TRUE(f.write(path("scan115.qjs")));

    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("scan115.qjs").c_str(), 24.0, 0), ScanOperationOk);
    ASSERT_EQ(scan.width, 2 * kLines);
    ASSERT_EQ(scan.height, 17);
    EXPECT_EQ(scan.hasEncoder, 1);
    for (int line = 0; line < kLines; ++line) {
        SCOPED_TRACE(line);
        // Front: samples 3 .. 18 fill rows 15 .. 0 downwards; the last
        // front samples stay on row 0.
        for (int r = 1; r <= 15; ++r)
            EXPECT_EQ(scan.range.get(line, r), rangeOf(line, 18 - r));
        EXPECT_EQ(scan.range.get(line, 0), rangeOf(line, 20));
        EXPECT_EQ(scan.range.get(line, 16), 0);
        // Back: samples 21 .. 36 on rows 0 .. 15, with their encoder values.
        for (int r = 0; r <= 15; ++r) {
            const int j = 21 + r;
            if (!(line == 2 && j == 30)) {
                EXPECT_EQ(scan.range.get(line + kLines, r), rangeOf(line, j));
            }
            EXPECT_EQ(scan.intensity.get(line + kLines, r), intensityOf(line, j));
            EXPECT_EQ(scan.encoder.get(line + kLines, r), 100 * 256 + j);
        }
        // Records: front value 2 = rs - d, back value 2 = d (d = 100).
        EXPECT_EQ(scan.lineInfo[static_cast<size_t>(line)].value[2], 0);
        EXPECT_EQ(scan.lineInfo[static_cast<size_t>(line + kLines)].value[2], 100);
    }
    // The second pass rebuilt the masks: the range-wrap list holds only the
    // live LongRange mask.
    ImageMask* longRange = scan.findImageMask(LongRangeMask);
    ASSERT_NE(longRange, nullptr);
    ASSERT_EQ(scan.rangeWrapMasks.size(), 1u);
    EXPECT_EQ(scan.rangeWrapMasks[0], longRange);
    EXPECT_NE(longRange->testBit(30 - 21, 2 + kLines), 0u);
    EXPECT_EQ(scan.range.get(2 + kLines, 9), 4464);
}

TEST_F(QjsReader, PartialRevolutionIsSpreadOverTheTurn)
{
    // Samples 10 .. 29 of a 40-sample turn were recorded (one region).
    QjsFile window;
    window.setInt(2, 20);
    window.setInt(61, 10 * 500);
    window.setInt(62, 30 * 500);
    QjsFile f = header(14, false, 5, kLines, 20000, window);
    for (int line = 0; line < kLines; ++line) {
        std::vector<unsigned char> pixels;
        for (int k = 0; k < 20; ++k) {
            const auto p = pixel5(0, rangeOf(line, k + 10), intensityOf(line, k + 10));
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[3] = {line, 0, 100 * line};
        f.append(plainLineRecord(h, pixels, 5));
    }
    ASSERT_TRUE(f.write(path("window.qjs")));

    ScanFile scan;
    ASSERT_EQ(scan.readQJS(path("window.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_EQ(scan.fullWidth, kSamples);
    ASSERT_EQ(scan.width, 2 * kLines);
    ASSERT_EQ(scan.height, 17);
    ImageMask* scratch = scan.findImageMask(PartialMask);
    ASSERT_NE(scratch, nullptr);
    for (int line = 0; line < kLines; ++line)
        for (int r = 0; r < 17; ++r) {
            const int jf = 19 - r;
            const bool frontRecorded = jf >= 10 && jf <= 29;
            EXPECT_EQ(scan.range.get(line, r), frontRecorded ? rangeOf(line, jf) : 0);
            EXPECT_EQ(scratch->testBit(r, line) != 0, frontRecorded) << line << " " << r;
            const int jb = 20 + r;
            const bool backRecorded = jb <= 29;
            EXPECT_EQ(scan.range.get(line + kLines, r), backRecorded ? rangeOf(line, jb) : 0);
            EXPECT_EQ(scratch->testBit(r, line + kLines) != 0, backRecorded) << line << " " << r;
        }
}

TEST_F(QjsReader, HeaderValuesBecomeScanMembers)
{
    QjsFile values;
    values.setDouble(11001, 2.0);
    values.setDouble(11005, 129.0);
    values.setInt(11014, 777);
    values.setDouble(70, 25.0005);
    values.setDouble(11015, 7.9);
    // Offset table: the speed matches both entries, the rate code only the second.
    values.setInt(15100, 6);
    values.setDouble(15101, 25.0);
    values.setInt(15102, 5);
    values.setDouble(15103, 0.01);
    values.setDouble(15104, 25.0);
    values.setDouble(15105, 7.0);
    values.setDouble(15106, 0.02);
    values.setInt(15001, 1005);
    for (int id = 15500; id <= 15519; ++id)
        values.setDouble(id, id - 15000.0);
    values.setDouble(323, 5.0); // translation x of the pose
    values.setDouble(320, 1.0);
    values.setInt(510, 2);
    values.setText(511, "first");
    values.setText(512, "second");
    values.setDouble(450, 3.7);
    QjsFile f = header(14, false, 5, kLines, 20000, values);
    for (int line = 0; line < kLines; ++line) {
        const std::int32_t h[3] = {0, 0, 0};
        f.append(plainLineRecord(h, std::vector<unsigned char>(kSamples * 5, 0), 5));
    }
    ASSERT_TRUE(f.write(path("header.qjs")));

    ScanFile scan;
    messages.clear();
    ASSERT_EQ(scan.readQJS(path("header.qjs").c_str(), 24.0, 0), ScanOperationOk);
    EXPECT_FLOAT_EQ(scan.ambiguityInterval, static_cast<float>(2.0 * 32768 * 0.001 * 2));
    EXPECT_EQ(scan.scannerID, 777);
    EXPECT_EQ(scan.filterBank, 7);
    EXPECT_EQ(scan.elevationCountsPerTurn, 20000);
    EXPECT_EQ(scan.azimuthCountsPerTurn, 36000);
    EXPECT_FLOAT_EQ(scan.elevationOffset, static_cast<float>(0.02 * 180.0 / 3.14159265358979323846));
    EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("No offset found") != std::string::npos;
    }));
    // Model 1005 coefficients in their slots; untouched slots stay 0.
    EXPECT_EQ(scan.sensorModel, 1005);
    EXPECT_TRUE(scan.calibrationValid);
    const int slotIds[][2] = {{0, 500}, {2, 518}, {3, 519}, {4, 502}, {10, 514}, {15, 517}, {23, 513}};
    for (const auto& slot : slotIds)
        EXPECT_DOUBLE_EQ(scan.calibration[slot[0]], slot[1]) << slot[0];
    EXPECT_DOUBLE_EQ(scan.calibration[6], 0.0);
    EXPECT_DOUBLE_EQ(scan.calibration[24], 0.0);
    // Pose, carried texts and values.
    EXPECT_EQ(scan.hasScannerPoseFlag, 1);
    EXPECT_FLOAT_EQ(scan.scannerPosition[0], 5.0f);
    ASSERT_EQ(scan.stringParameters.size(), 2u);
    EXPECT_EQ(scan.stringParameters.back().text, "second");
    EXPECT_EQ(scan.rawParam450, 3);
}

TEST_F(QjsReader, RefusedFilesGiveTheirStatus)
{
    ScanFile missing;
    EXPECT_EQ(missing.readQJS(path("none.qjs").c_str(), 24.0, 0), ScanCannotOpen);
    EXPECT_EQ(missing.status, ScanCannotOpen);

    struct Case {
        const char* name;
        const char* signature;
        int format;
    };
    for (const Case c : {Case {"qjc.qjs", "QJC", 14}, Case {"f214.qjs", "QJS", 214}, Case {"f216.qjs", "QJS", 216},
                         Case {"f7.qjs", "QJS", 7}}) {
        SCOPED_TRACE(c.name);
        QjsFile f = header(c.format, false, 5);
        f.signature = c.signature;
        ASSERT_TRUE(f.write(path(c.name)));
        ScanFile scan;
        messages.clear();
        EXPECT_EQ(scan.readQJS(path(c.name).c_str(), 24.0, 0), ScanNotReallyQjs);
        EXPECT_EQ(scan.status, ScanNotReallyQjs);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Signature indicates the file is NOT really a QJS");
    }

    // An old-style clip window (end beyond a second start of 11 or more) is
    // refused for format 114 and taken for format 14.
    QjsFile window;
    window.setInt(61, 1000);
    window.setInt(62, 9000);
    window.setInt(63, 500);
    ASSERT_TRUE(header(114, true, 6, kLines, 20000, window).write(path("old.qjs")));
    ScanFile scan;
    EXPECT_EQ(scan.readQJS(path("old.qjs").c_str(), 24.0, 0), ScanNotReallyQjs);
    EXPECT_EQ(scan.clipWindow[1], (kSamples - 1) * 500 + 1000);
    EXPECT_EQ(scan.clipWindow[2], 0);
}

TEST_F(QjsReader, HeaderOnlyStopsAfterTheFormat)
{
    for (int format : {14, 215}) {
        QjsFile f = header(format, true, format == 215 ? 8 : 5);
        ASSERT_TRUE(f.write(path("head.qjs")));
        ScanFile scan;
        scan.headerOnly = true;
        EXPECT_EQ(scan.readQJS(path("head.qjs").c_str(), 24.0, 0), ScanFileReadOk);
        EXPECT_EQ(scan.width, 0);
        EXPECT_FALSE(scan.fileRead);
    }
}

TEST_F(QjsReader, DamagedRecordsEndTheReadWithCorruption)
{
    std::vector<unsigned char> pixels;
    for (int j = 0; j < kSamples; ++j) {
        const auto p = pixel6(static_cast<std::uint32_t>(rangeOf(0, j) * 10), intensityOf(0, j), 0);
        pixels.insert(pixels.end(), p.begin(), p.end());
    }
    const std::int32_t h[5] = {0, 0, 0, 0, 0};
    const auto good = compressedLineRecord(lineHeader(h, 0, 24), toPlanes(pixels, 6));

    auto damaged = good;
    damaged[6] ^= 0xff; // inside the zlib stream
    auto truncated = good;
    truncated.resize(good.size() - 10);
    std::vector<unsigned char> zeroCount;
    appendLE32(zeroCount, 0);
    std::vector<unsigned char> hugeCount;
    appendLE32(hugeCount, 600000);
    hugeCount.resize(hugeCount.size() + 64, 0);
    // A stream that decodes to less than its line header.
    std::vector<unsigned char> shortLine;
    {
        const auto z = deflateBytes(std::vector<unsigned char>(10, 1));
        appendLE32(shortLine, static_cast<std::int32_t>(z.size()));
        shortLine.insert(shortLine.end(), z.begin(), z.end());
    }

    struct Case {
        const char* name;
        std::vector<unsigned char> second;
    };
    const Case cases[] = {{"damaged", damaged}, {"truncated", truncated}, {"zero", zeroCount},
                          {"huge", hugeCount},   {"short", shortLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QjsFile f = header(114, true, 6);
        f.append(good);
        f.append(c.second);
        for (int k = 0; k < 4; ++k)
            f.append(good);
        ASSERT_TRUE(f.write(path("bad.qjs")));
        setScanProgressBeginCallback(ownBegin);
        setScanProgressEndCallback(countEnd);
        progressBegins = progressEnds = 0;
        ScanFile scan;
        EXPECT_EQ(scan.readQJS(path("bad.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
        EXPECT_EQ(scan.status, ScanQjsCorrupted);
        EXPECT_FALSE(scan.fileRead);
        EXPECT_EQ(progressBegins, progressEnds); // the progress display is ended
    }

    // An uncompressed file that ends inside a line.
    QjsFile f = header(14, false, 5);
    const std::int32_t h3[3] = {0, 0, 0};
    f.append(plainLineRecord(h3, std::vector<unsigned char>(kSamples * 5, 1), 5));
    f.append(std::vector<unsigned char>(30, 1));
    ASSERT_TRUE(f.write(path("cut.qjs")));
    ScanFile scan;
    EXPECT_EQ(scan.readQJS(path("cut.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
}

TEST_F(QjsReader, HeaderWithoutRowStepIsRefused)
{
    QjsFile g; // no parameter 65
    g.setInt(1, 14);
    g.setInt(2, kSamples);
    g.setInt(4, 4);
    g.setInt(21, kSamples);
    ASSERT_TRUE(g.write(path("nors.qjs")));
    ScanFile scan;
    EXPECT_EQ(scan.readQJS(path("nors.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
}

TEST_F(QjsReader, Format14LinesCarryNoRangeCorrection)
{
    // Only the line headers of formats 114 and 115 hold a range correction;
    // whatever a format-14 line carries there does not move its ranges.
    ScanFile scans[2];
    for (int withCorrection : {0, 1}) {
        QjsFile f = header(14, true, 5);
        for (int line = 0; line < kLines + 2; ++line) {
            std::vector<unsigned char> pixels;
            for (int j = 0; j < kSamples; ++j) {
                const auto p = pixel5(j == 7 ? 1 : 0, rangeOf(line, j), intensityOf(line, j));
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
            const std::int32_t h[5] = {10 + line, 999, 3000 + 90 * line, 0, 0};
            f.append(compressedLineRecord(lineHeader(h, withCorrection ? 2500 + line : 0, 24), toPlanes(pixels, 5)));
        }
        ASSERT_TRUE(f.write(path("c14.qjs")));
        ScanFile& scan = scans[withCorrection];
        ASSERT_EQ(scan.readQJS(path("c14.qjs").c_str(), 24.0, 0), ScanOperationOk);
        EXPECT_EQ(rawscan::paramDouble(scan, 410), 0.0);
        EXPECT_EQ(scan.rangeOffsetZero, 0.0f);
    }
    ASSERT_EQ(scans[0].width, scans[1].width);
    for (int c = 0; c < scans[0].width; ++c)
        for (int r = 0; r < scans[0].height; ++r)
            ASSERT_EQ(scans[0].getRange(c, r), scans[1].getRange(c, r)) << c << "," << r;
    EXPECT_GT(scans[1].getRange(1, 3), 1.0);
}

TEST_F(QjsReader, LineWhoseStreamEndsWithoutAValidCheckKeepsItsPixels)
{
    // The second line inflates whole, but its zlib check value is wrong:
    // its pixels are kept, the read succeeds and a trace names the line. A
    // line that stops short of its length stays a damaged file.
    const auto pixelsOf = [](int line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < kSamples; ++j) {
            const auto p = pixel6(static_cast<std::uint32_t>(rangeOf(line, j) * 10), intensityOf(line, j), 0);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        return pixels;
    };
    const auto recordOf = [&](int line) {
        const std::int32_t h[5] = {line, 500, 2000 + 10 * line, 7, 8};
        return compressedLineRecord(lineHeader(h, 250, 24), toPlanes(pixelsOf(line), 6));
    };
    ScanFile scans[2];
    for (int damaged : {0, 1}) {
        QjsFile f = header(114, true, 6);
        for (int line = 0; line < kLines + 2; ++line) {
            std::vector<unsigned char> record = recordOf(line);
            if (damaged && line == 1)
                record.back() ^= 0x55; // inside the Adler-32 trailer
            f.append(record);
        }
        ASSERT_TRUE(f.write(path("check.qjs")));
        testing::internal::CaptureStdout();
        EXPECT_EQ(scans[damaged].readQJS(path("check.qjs").c_str(), 24.0, 0), ScanOperationOk);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("raw line 1 ") != std::string::npos, damaged == 1) << out;
    }
    for (int c = 0; c < scans[0].width; ++c)
        for (int r = 0; r < scans[0].height; ++r) {
            ASSERT_EQ(scans[1].range.get(c, r), scans[0].range.get(c, r)) << c << "," << r;
            ASSERT_EQ(scans[1].intensity.get(c, r), scans[0].intensity.get(c, r)) << c << "," << r;
        }

    // A stream with a bad check value that also stops short of the line.
    std::vector<unsigned char> plain = lineHeader(std::vector<std::int32_t>(5, 0).data(), 0, 24);
    const std::vector<unsigned char> planes = toPlanes(pixelsOf(0), 6);
    plain.insert(plain.end(), planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(planes.size() / 2));
    std::vector<unsigned char> z = deflateBytes(plain);
    z.back() ^= 0x55;
    std::vector<unsigned char> shortRecord;
    appendLE32(shortRecord, static_cast<std::int32_t>(z.size()));
    shortRecord.insert(shortRecord.end(), z.begin(), z.end());
    QjsFile f = header(114, true, 6);
    f.append(recordOf(0));
    f.append(shortRecord);
    for (int line = 2; line < kLines + 2; ++line)
        f.append(recordOf(line));
    ASSERT_TRUE(f.write(path("short.qjs")));
    ScanFile scan;
    EXPECT_EQ(scan.readQJS(path("short.qjs").c_str(), 24.0, 0), ScanQjsCorrupted);
}

} // namespace qjsreadertest
