// Raw QJS files whose header promises lines far larger, or far more lines,
// than the file holds: the reader refuses them as damaged before allocating
// their buffers.

#include "QjsWriter.h"

#include "scanfiles/ScanFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace qjstest;

TEST(MalformedQjs, LinesBeyondTheFileAreCorrupted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toUtf8());
    // Samples a line, lines and samples a mirror turn (twice the image
    // height): each promises more than the file's 256 bytes of lines hold
    // (four lines of eight samples would fit).
    const struct {
        int samples;
        int lines;
        int turn;
    } cases[] = {{1 << 20, 2, 40}, {0x7fffffff, 2, 40}, {8, 1 << 20, 40}, {8, 0x54000004, 40}, {8, 4, 1 << 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " x " << c.lines << " of " << c.turn);
        QjsFile f;
        f.setInt(1, 14);
        f.setInt(2, c.samples);
        f.setInt(3, 5);
        f.setInt(4, c.lines);
        f.setInt(7, 24);
        f.setInt(13, 1);
        f.setInt(21, c.turn);
        f.setDouble(40, 0.01);
        f.setDouble(44, 9.0);
        f.setInt(62, 19500);
        f.setInt(65, 500);
        f.setInt(66, 1);
        f.setInt(73, 20000);
        f.append(std::vector<unsigned char>(256, 0));
        const std::string path = dir.filePath("huge.qjs").toStdString();
        ASSERT_TRUE(f.write(path));
        ScanFile scan;
        EXPECT_EQ(scan.readQJS(path.c_str(), 24.0, 0), ScanQjsCorrupted);
    }
    qputenv("HOME", oldHome);
}

// A compressed line whose header length is negative once made the reader
// unpack from before its buffer.
TEST(MalformedQjs, NegativeLineHeaderLengthIsCorrupted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toUtf8());
    const int samples = 40;
    QjsFile f;
    f.setInt(1, static_cast<std::int32_t>(0x80000000u | 114u));
    f.setInt(2, samples);
    f.setInt(3, 6);
    f.setInt(4, 4);
    f.setInt(7, -12);
    f.setInt(8, 0);
    f.setInt(13, 1);
    f.setInt(21, samples);
    f.setDouble(40, 0.01);
    f.setDouble(44, 360.0 / samples);
    f.setInt(62, 20000 - 500);
    f.setInt(65, 500);
    f.setInt(66, 1);
    f.setInt(73, 20000);
    for (int line = 0; line < 4; ++line) {
        std::vector<unsigned char> pixels;
        for (int j = 0; j < samples; ++j) {
            const auto p = pixel6(10000u + 10u * j, 200 + j, 0);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        const std::int32_t h[5] = {line, 500, 2000 + 10 * line, 7, 8};
        f.append(compressedLineRecord(lineHeader(h, 0, 24), toPlanes(pixels, 6)));
    }
    const std::string path = dir.filePath("negative.qjs").toStdString();
    ASSERT_TRUE(f.write(path));
    ScanFile scan;
    EXPECT_EQ(scan.readQJS(path.c_str(), 24.0, 0), ScanQjsCorrupted);
    qputenv("HOME", oldHome);
}

namespace {

// A private HOME for one test: no calibration file of the user's is read.
struct PrivateHome {
    QTemporaryDir dir;
    QByteArray old = qgetenv("HOME");
    PrivateHome() { qputenv("HOME", dir.path().toUtf8()); }
    ~PrivateHome() { qputenv("HOME", old); }
};

// A line record of one format holding `pixels` pixels, the rest of the
// line the header promises left out.
std::vector<unsigned char> shortRecord(int format, int line, int pixels)
{
    const std::int32_t h[5] = {line, 500, 2000 + 10 * line, 0, 0};
    std::vector<unsigned char> bytes;
    for (int j = 0; j < pixels; ++j) {
        const auto p = format == 215 ? pixel8(20000u + j, 301, 3, 100) : pixel6(10000u + 10u * j, 201, 0);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    if (format == 215) {
        std::vector<unsigned char> all = lineHeader(h, 0, 24);
        all.insert(all.end(), bytes.begin(), bytes.end());
        const auto z = deflateBytes(all);
        std::vector<unsigned char> out;
        appendLE32(out, static_cast<std::int32_t>(z.size()));
        out.insert(out.end(), z.begin(), z.end());
        return out;
    }
    return compressedLineRecord(lineHeader(h, 0, 24), toPlanes(bytes, 6));
}

} // namespace

// Headers whose image the line records cannot fill: a full turn of far more
// samples than the lines hold (refused from the header and the file's size),
// and lines that promise thousands of samples but hold one each (refused
// once the first columns show it, long before the image is made). Both once
// took gigabytes from files of a few hundred kilobytes and read as good
// scans; so did records without a single sample.
TEST(MalformedQjs, ImageTheRecordsCannotFillIsCorrupted)
{
    PrivateHome home;
    ASSERT_TRUE(home.dir.isValid());
    struct Case {
        const char* name;
        int format;
        int samples; // a line, and a full turn unless turn is set
        int turn;
        int lines;
        int pixelsHeld; // by each record
    };
    const Case cases[] = {
        {"plain lines of a wide turn", 14, 8, 4000, 800, 8},
        {"one-pixel lines", 114, 8000, 0, 400, 1},
        {"one-pixel long-range lines", 215, 8000, 0, 400, 1},
        {"lines without pixels", 114, 40, 0, 4, 0},
        {"long-range lines without pixels", 215, 40, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int countsPerTurn = 10 * c.samples;
        QjsFile f;
        if (c.turn)
            f.setInt(21, c.turn);
        if (c.format == 215) {
            f.setInt(12, 0);
            f.setText(500, "fixed");
        }
        const std::uint32_t word = static_cast<std::uint32_t>(c.format) | (c.format == 14 ? 0u : 0x80000000u);
        f = fullTurnHeader(word, c.format == 14 ? 5 : c.format == 215 ? 8 : 6, c.samples, c.lines, countsPerTurn, f);
        for (int line = 0; line < c.lines; ++line) {
            if (c.format == 14) {
                std::vector<unsigned char> pixels;
                for (int j = 0; j < c.pixelsHeld; ++j) {
                    const auto p = pixel5(0, 1000 + j, 2 * j + 1);
                    pixels.insert(pixels.end(), p.begin(), p.end());
                }
                const std::int32_t h[3] = {line, 0, 100 * line};
                f.append(plainLineRecord(h, pixels, 5));
            } else {
                f.append(shortRecord(c.format, line, c.pixelsHeld));
            }
        }
        const std::string path = home.dir.filePath("unfilled.qjs").toStdString();
        ASSERT_TRUE(f.write(path));
        ScanFile scan;
        EXPECT_EQ(scan.readQJS(path.c_str(), 24.0, 0), ScanQjsCorrupted);
        EXPECT_EQ(scan.status, ScanQjsCorrupted);
    }
}

// The inputs the fuzzer once broke the reader with (kept for the fuzz runs
// as well): the damaged ones are refused with a status.
TEST(MalformedQjs, SavedFuzzInputsAreRefused)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString folder = QStringLiteral(ORV_TEST_DATA_DIR "/../../fuzz/corpus/fuzz_qjs");
    const QStringList names = QDir(folder).entryList(QDir::Files);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A copy, so that the saved input is never touched by the reader.
        const QString path = home.filePath("input.qjs");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(folder + "/" + name, path));
        ScanFile scan;
        const int status = scan.readQJS(path.toLocal8Bit().constData(), 24.0, 0);
        // Whole lines with wild encoder counts: the file reads, and the
        // counts a column come out as a number.
        const QStringList readWhole = {"azimuth-count-overflow", "long-range-counts-per-turn-overflow",
                                       "long-range-elevation-count-overflow"};
        if (readWhole.contains(name)) {
            EXPECT_EQ(status, ScanOperationOk);
            EXPECT_TRUE(std::isfinite(scan.azimuthCountsPerColumn));
        } else {
            EXPECT_NE(status, ScanOperationOk);
        }
    }
    qputenv("HOME", oldHome);
}
