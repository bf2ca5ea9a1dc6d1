/*
 * Checks how points are written as text and read back from three layouts: free text lines, fixed
 * binary records and gridded files with a transform. The first tests cover the shared pieces,
 * which are the line writer, the tokenizer and the number parser. The export tests then write a
 * small image whose coordinates reveal the pixel index, and compare the whole file. The import
 * tests write a file to a temporary folder, load it into an XYZim and inspect its layers, limits
 * and status. Messages and questions go through a callback, which MessageCapture records and
 * answers, so the answer given decides whether an export goes on.
 */
#include "scanimage/AsciiPoints.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"

#include "scanimage/ScanFileTestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace scanfiletest;

namespace {

// Returns a single output line as a string, so that format and transform can be compared without a
// file.
std::string line(const Vector3f& p, const double* m, bool withValue, unsigned value)
{
    std::ostringstream out;
    writeAsciiPointLine(out, p, m, withValue, value);
    return out.str();
}

TEST(AsciiPoints, LineFormatAndTransform)
{
    EXPECT_EQ(line(Vector3f(1.25f, -0.3f, 4.0f), nullptr, false, 0), "1.2500 -0.3000 4.0000 \n");
    EXPECT_EQ(line(Vector3f(0, 0, 0), nullptr, true, 65535), "0.0000 0.0000 0.0000 65535\n");
    // Column vectors through a row-major matrix: the translation is the last
    // column.
    const double m[16] = { 0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1 };
    // Worked out: x = -2 + 10 = 8, y = 1 + 20 = 21, z = 3 + 30 = 33. A transposed matrix would
    // lose the translation.
    EXPECT_EQ(line(Vector3f(1, 2, 3), m, true, 7), "8.0000 21.0000 33.0000 7\n");
    // A signed zero goes through the (identity) transform as a sum and comes
    // out as a plain zero, with or without a matrix.
    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    EXPECT_EQ(line(Vector3f(-0.0f, -2, -0.0f), nullptr, false, 0), "0.0000 -2.0000 0.0000 \n");
    EXPECT_EQ(line(Vector3f(-0.0f, -2, -0.0f), identity, false, 0), "0.0000 -2.0000 0.0000 \n");

    std::vector<std::string> fields;
    // Blank and comma both separate, and a run of them makes no empty field. The second call, on
    // an empty text, also shows that fields left from an earlier call are removed.
    tokenize(fields, ",,1, 2 ,,3.5,", " ,");
    EXPECT_EQ(fields, (std::vector<std::string> { "1", "2", "3.5" }));
    tokenize(fields, "", " ,");
    EXPECT_TRUE(fields.empty());
}

TEST(AsciiPoints, NumbersIgnoreTheUsersLocale)
{
    // Where a German locale is installed it would turn "." into ","; the
    // writer and the parser must not follow it.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale() returns null and changes nothing where this locale is not installed; the checks
    // then run in the current one. The old name was copied into a string because a later
    // setlocale() call may overwrite the returned buffer.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(line(Vector3f(1.5f, 0, 0), nullptr, false, 0), "1.5000 0.0000 0.0000 \n");
    const char* text = "2.75x";
    const char* end = nullptr;
    EXPECT_EQ(parseDouble(text, &end), 2.75);
    EXPECT_EQ(end, text + 4);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(parseDouble("+1e2", &end), 100.0);
    // Text without a number gives 0 and leaves end at the start, which is how a caller can tell it
    // from a real 0.
    EXPECT_EQ(parseDouble("Easting", &end), 0.0);
    EXPECT_STREQ(end, "Easting");
}

TEST(AsciiPoints, NumbersAreReadAsStrtodReadsThem)
{
    // The C library's strtod in the C locale: exponents that overflow give
    // infinity, those that underflow zero, and hexadecimal and infinity
    // texts are numbers too.
    const double inf = std::numeric_limits<double>::infinity();
    // The field used counts the characters consumed, leading blanks included: "  -2.5e+1," gives 2
    // + 7 = 9. Where no number can be formed, as in "e5" or "+-1", it is 0.
    const struct {
        const char* text;
        double value;
        int used;
    } cases[] = {
        { "1e400 2", inf, 5 },
        { "-1e400", -inf, 6 },
        { "1e-400x", 0.0, 6 },
        { "0x10 3", 16.0, 4 },
        { "  -2.5e+1,", -25.0, 9 },
        { "inf", inf, 3 },
        { ".5.", 0.5, 2 },
        { "e5", 0.0, 0 },
        { "+-1", 0.0, 0 },
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(parseDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
}

// Provides a 5 x 3 image in which pixel i = row * 5 + column holds the point (i, i / 2, -i) and
// the intensity 10 * i, so every exported line tells which pixel it came from.
class AsciiExport : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.allocateImage(5, 3, true, false, true));
        for (int i = 0; i < 15; ++i) {
            image.xyzLayer()[i] = Vector3f(i, i * 0.5f, -i);
            image.intensityLayer()[i] = static_cast<uint16_t>(i * 10);
        }
        path = dir.filePath("out.asc").toStdString();
    }
    std::string contents() const { return readAll(path).toStdString(); }

    QTemporaryDir dir;
    XYZim image;
    std::string path;
};

TEST_F(AsciiExport, StepWritesEveryOtherRowAndColumnOfValidPixels)
{
    MessageCapture capture;
    // Row 2, column 4 is pixel 14. Step 2 visits rows 0 and 2 and columns 0, 2 and 4, so without
    // the deletion a sixth line for pixel 14 would follow.
    image.deletePixel(2, 4);
    image.syncMasks();
    ASSERT_EQ(image.exportAscii(path, true, 2), ScanWriteOk);
    EXPECT_EQ(contents(),
        "0.0000 0.0000 0.0000 0\n"
        "2.0000 1.0000 -2.0000 20\n"
        "4.0000 2.0000 -4.0000 40\n"
        "10.0000 5.0000 -10.0000 100\n"
        "12.0000 6.0000 -12.0000 120\n");
    EXPECT_EQ(recorded().front().kind, 3);
    EXPECT_EQ(recorded().front().text,
        "There Are No Active Clouds\nThe Whole Image/ any partial area selected will be exported as ascii");

    // The partial area restricts the export.
    image.addPartial(1, 1, 3, 2);
    answer() = 1;
    ASSERT_EQ(image.exportAscii(path, false, 1), ScanWriteOk);
    // Only pixels 6 and 7 remain, row 1 with columns 1 and 2: the right and bottom edges given to
    // addPartial(), 3 and 2, are exclusive. The lines end after the coordinates because values
    // were not asked for.
    EXPECT_EQ(contents(), "6.0000 3.0000 -6.0000 \n7.0000 3.5000 -7.0000 \n");
}

TEST_F(AsciiExport, VisibleCloudsReplaceTheImage)
{
    MessageCapture capture;
    List<CloudMask> clouds;
    // The first four numbers are left, top, width and height, followed by the image size. add()
    // takes row before column, so the two pixels added below are 1 and 1 * 5 + 3 = 8.
    auto* shown = new CloudMask(1, 0, 3, 2, 5, 3);
    shown->clear();
    shown->add(0, 1);
    shown->add(1, 3);
    auto* hidden = new CloudMask(0, 2, 5, 1, 5, 3);
    hidden->clear();
    hidden->add(2, 0);
    hidden->setVisible(false);
    clouds.addTail(shown);
    clouds.addTail(hidden);
    // The step does not thin out clouds: with step 2 the image export would pass over pixel 1 in
    // column 1 and pixel 8 in row 1, yet both are written.
    ASSERT_EQ(image.exportAscii(path, true, 2, &clouds), ScanWriteOk);
    EXPECT_EQ(recorded().front().text, "There Are Active Clouds\nThese will be exported as ascii");
    EXPECT_EQ(contents(), "1.0000 0.5000 -1.0000 10\n8.0000 4.0000 -8.0000 80\n");

    // Through a stream with a placement: only the clouds, moved.
    const double shift[16] = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    std::ostringstream out;
    image.writeAsciiPoints(out, shift, true, false, 1, &clouds);
    EXPECT_EQ(out.str(), "101.0000 0.5000 -1.0000 \n108.0000 4.0000 -8.0000 \n");
    clouds.deleteAll(true);

    // Without clouds the same call writes nothing.
    std::ostringstream none;
    // Here writeAsciiPoints() differs from exportAscii(), which falls back to the image when there
    // are no clouds.
    image.writeAsciiPoints(none, nullptr, true, false, 1);
    EXPECT_TRUE(none.str().empty());
}

TEST_F(AsciiExport, ValueColumnFallsBackToNothing)
{
    MessageCapture capture;
    XYZim bare;
    ASSERT_TRUE(bare.allocateImage(1, 1, false, false, true));
    bare.xyzLayer()[0] = Vector3f(1, 2, 3);
    // Values are requested, but the image has no layer to take them from, so the export still
    // succeeds and writes coordinates alone.
    ASSERT_EQ(bare.exportAscii(path, true, 1), ScanWriteOk);
    EXPECT_EQ(contents(), "1.0000 2.0000 3.0000 \n");
}

TEST_F(AsciiExport, FailuresLeaveNoFile)
{
    {
        MessageCapture capture;
        const std::string text = dir.filePath("out.txt").toStdString();
        EXPECT_EQ(image.exportAscii(text, true, 1), ScanBadWriteExtension);
        // The one message is the refusal itself; the extension is checked before the user is asked
        // about clouds.
        ASSERT_EQ(recorded().size(), 1u); // no question before the refusal
        EXPECT_FALSE(QFile::exists(QString::fromStdString(text)));
    }
    {
        // The capture answers 0, which declines the first question. The export then returns -1 and
        // has not yet created the file.
        MessageCapture declined(0);
        EXPECT_EQ(image.exportAscii(path, true, 1), -1);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    {
        MessageCapture capture;
        XYZim noPoints;
        ASSERT_TRUE(noPoints.allocateImage(3, 3, true, true, false));
        EXPECT_EQ(noPoints.exportAscii(path, true, 1), ScanNothingToWrite);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

        const std::string nowhere = dir.filePath("no/dir/x.asc").toStdString();
        EXPECT_EQ(image.exportAscii(nowhere, true, 1), ScanNoWritePermission);
        EXPECT_EQ(capture.count("The folder does not exist\n" + dir.filePath("no/dir").toStdString()), 1);
    }
    {
        MessageCapture capture;
        // This export leaves a file in place, so that the next one has something to overwrite.
        ASSERT_EQ(image.exportAscii(path, true, 1), ScanWriteOk);
    }
    const QByteArray before = readAll(path);
    // Yes to the clouds question, no to the overwrite.
    int questions = 0;
    // The callback is a plain function pointer, and a lambda converts to one only if it captures
    // nothing. A static pointer can be used without a capture and gives it access to the local
    // counter.
    static int* counter;
    counter = &questions;
    setXYZimMessageCallback([](const char*, int) { return (*counter)++ == 0 ? 1 : 0; });
    // Step 3 without values would produce a different text, so the unchanged bytes below prove
    // that the old file was not rewritten.
    EXPECT_EQ(image.exportAscii(path, false, 3), ScanFileExists);
    // The callback must go before the test ends, because counter points to a local variable.
    setXYZimMessageCallback(nullptr);
    EXPECT_EQ(readAll(path), before);
}

// The head of a gridded file: its size, the scanner's position and axes
// (read and dropped) and the 4 x 4 transform F.
QByteArray gridFile(const char* size, const char* transform)
{
    // Four lines of three numbers stand between the size and the transform: one for the position
    // and three for the axes.
    return QByteArray(size) + "0 0 0\n1 0 0\n0 1 0\n0 0 1\n" + transform;
}

// Writes the test's bytes to a temporary file and returns the path for the importers. The capture
// is a member, so messages are recorded during the whole test and not shown.
class PointImport : public testing::Test {
protected:
    std::string write(const std::string& name, const QByteArray& bytes)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(writeAll(path, bytes));
        return path;
    }
    QTemporaryDir dir;
    XYZim image;
    MessageCapture capture;
};

TEST_F(PointImport, TextLinesWithAndWithoutValues)
{
    const std::string path = write("p.txt",
        "1.5 2.5 3.5 1200\r\n"
        "Easting Northing Height\n"
        "4 5 6\n"
        "7 8\n"
        "-1e1,+2,3.25 value=77\n");
    // Five lines give four points. The heading has three fields that each parse as 0, so it
    // becomes a point at the origin, while "7 8" has too few fields and is dropped. The factor
    // 0.001 scales coordinates but not values.
    ASSERT_EQ(image.importAsciiPoints(path, 0.001), ScanAsciiReadOk);
    EXPECT_EQ(image.getStatus(), ScanReadOk);
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_EQ(image.getHeight(), 1);
    const Vector3f* p = image.xyzLayer();
    EXPECT_FLOAT_EQ(p[0].x, 0.0015f);
    EXPECT_FLOAT_EQ(p[0].z, 0.0035f);
    EXPECT_EQ(p[1].x, 0.0f);
    EXPECT_EQ(p[1].z, 0.0f);
    EXPECT_FLOAT_EQ(p[2].y, 0.005f);
    EXPECT_FLOAT_EQ(p[3].x, -0.01f);
    EXPECT_FLOAT_EQ(p[3].z, 0.00325f);
    // Values read from text go to the extra layer, which is why the header below reports no
    // intensity.
    ASSERT_NE(image.extraLayer(), nullptr);
    EXPECT_EQ(image.extraLayer()[0], 1200);
    EXPECT_EQ(image.extraLayer()[3], 77);

    const XYZimHeader& h = image.getHeader();
    EXPECT_STREQ(h.title, "(XYZim created from an ascii file.)");
    EXPECT_EQ(h.version, 3);
    EXPECT_EQ(h.byteOrder, 0);
    EXPECT_TRUE(h.hasXYZ && !h.hasIntensity && !h.hasRange);
    EXPECT_EQ(h.direction[2], 1.0);
    ASSERT_EQ(image.getMasks().count, 1);
    EXPECT_EQ(image.getMasks().head->item->getType(), DeletionMask);
    EXPECT_TRUE(image.isPixelValid(0, 3));
    // The sum is divided by 4, so the heading's point at the origin counts in the centroid.
    EXPECT_FLOAT_EQ(static_cast<float>(image.centroid().x), (0.0015f + 0.004f - 0.01f) / 4);

    const std::string plain = write("q.txt", "1 2 3\n4 5 6\n");
    ASSERT_EQ(image.importAsciiPoints(plain, 1.0), ScanAsciiReadOk);
    EXPECT_EQ(image.getWidth(), 2);
    // The second import replaces the first completely: with no value in the file, the earlier
    // extra layer is gone.
    EXPECT_EQ(image.extraLayer(), nullptr);
}

TEST_F(PointImport, ValueLimitsFromMeanAndDeviation)
{
    QByteArray text;
    for (int i = 0; i < 99; ++i)
        text += "1 1 1 1000\n";
    text += "1 1 1 60000\n";
    ASSERT_EQ(image.importAsciiPoints(write("v.txt", text), 1.0), ScanAsciiReadOk);
    EXPECT_EQ(image.intensityLow, 1000);
    // The mean is (99 * 1000 + 60000) / 100 = 1590 and the deviation, taken with n - 1 = 99, is
    // 5900, so the upper limit is 1590 + 3 * 5900 = 19290. The lower one would be negative and
    // stays at the minimum, 1000. extraLimits holds the upper limit first.
    EXPECT_EQ(image.intensityHigh, 19290);
    EXPECT_EQ(image.extraLimits[0], 19290);
    EXPECT_EQ(image.extraLimits[1], 1000);
}

TEST_F(PointImport, EqualValuesKeepTheirLimits)
{
    // Without spread there is nothing to narrow: the limits stay at the
    // values' own minimum and maximum.
    ASSERT_EQ(image.importAsciiPoints(write("e.txt", "1 1 1 1000\n2 2 2 1000\n3 3 3 1000\n"), 1.0), ScanAsciiReadOk);
    EXPECT_EQ(image.intensityHigh, 1000);
    EXPECT_EQ(image.intensityLow, 1000);
    EXPECT_EQ(image.extraLimits[0], 1000);
    EXPECT_EQ(image.extraLimits[1], 1000);
}

TEST_F(PointImport, LongLinesAreReadInPieces)
{
    // 300 characters: the first 255 are one piece, the rest another.
    QByteArray text = "1 2 3 " + QByteArray(249, ' ') + "4 5 6 7\n";
    ASSERT_EQ(image.importAsciiPoints(write("l.txt", text), 1.0), ScanAsciiReadOk);
    // "1 2 3 " and 249 blanks fill exactly 255 characters, so "4 5 6 7" starts the next piece and
    // becomes a point of its own instead of extra fields of the first.
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.xyzLayer()[1].x, 4.0f);
}

TEST_F(PointImport, BinaryRecordsSkipPointsWithAZero)
{
    // A record takes 20 bytes: three floats, four bytes left at zero here, and the value at offset
    // 16. The 7 bytes after the third record are too few for another one and add no point.
    QByteArray bytes(3 * 20 + 7, '\0');
    auto put = [&](int record, float x, float y, float z, int32_t value) {
        char* r = bytes.data() + 20 * record;
        qToLittleEndian(x, r);
        qToLittleEndian(y, r + 4);
        qToLittleEndian(z, r + 8);
        qToLittleEndian(value, r + 16);
    };
    put(0, 1, 2, 3, 0x12345);
    put(1, 1, 2, 0, 9);
    put(2, -4, 5, 6, 300);
    ASSERT_EQ(image.importPointRecords(write("r.bin", bytes)), ScanAsciiReadOk);
    ASSERT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.xyzLayer()[1].x, -4.0f);
    // Only the low 16 bits of the value are kept, so 0x12345 becomes 0x2345.
    EXPECT_EQ(image.extraLayer()[0], 0x2345);
    EXPECT_EQ(image.extraLayer()[1], 300);
}

TEST_F(PointImport, GriddedFileWithItsTransform)
{
    // Two columns of three rows, the layout scanners export: size, scanner
    // position and axes, then the 4 x 4 transform, then one line per point.
    const QByteArray text = gridFile("2\n3\n", "0 1 0 0\n-1 0 0 0\n0 0 1 0\n10 20 30 1\n")
                            + "1 2 3 0.5\n"
                            "1, 0, 0, 1.0\n"
                            "0 0 0\n"
                            "\n"
                            "2 2 2 0.25\r\n"
                            "0,0,1,0.75,255,255,255\n";
    ASSERT_EQ(image.importAsciiGrid(write("g.ptx", text)), ScanAsciiReadOk);
    ASSERT_EQ(image.getWidth(), 6);
    const Vector3f* p = image.xyzLayer();
    // (x, y, z, 1) as a row vector times F.
    EXPECT_EQ(p[0].x, 10.0f - 2.0f);
    EXPECT_EQ(p[0].y, 20.0f + 1.0f);
    EXPECT_EQ(p[0].z, 33.0f);
    EXPECT_EQ(p[1].y, 21.0f);
    // A line of zeros stands for a missing point and is not transformed; otherwise it would land
    // on the translation (10, 20, 30). The blank line after it is treated the same way.
    EXPECT_EQ(p[2].x, 0.0f);
    EXPECT_EQ(p[3].z, 0.0f);
    EXPECT_EQ(p[5].z, 31.0f);
    const uint16_t* v = image.extraLayer();
    // The fourth field is multiplied by 32000, so 0.5 gives 16000 and 0.25 gives 8000. The two
    // lines without a value get 16000, and the colour fields of the last line are ignored.
    EXPECT_EQ(std::vector<uint16_t>(v, v + 6), (std::vector<uint16_t> { 16000, 32000, 16000, 16000, 8000, 24000 }));
    EXPECT_EQ(image.extraLimits[0], 32000);
    EXPECT_EQ(image.extraLimits[1], 8000);
}

TEST_F(PointImport, GriddedValuesKeepTheirLowBitsAndMissingLinesAreEmptyPoints)
{
    // The scaled fourth field keeps its low 16 bits (40000 * 32000 =
    // 1,280,000,000 = 0x4C4B4000 gives 0x4000); only what an int cannot hold
    // is held to the int's range first. The file ends two point lines early:
    // those points are (0, 0, 0) with the value 16000, as unreadable lines.
    const QByteArray text = gridFile("3 2\n", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n")
                            + "1 2 3 40000\n"
                            "1 2 3 -1\n"
                            "1 2 3 1e12\n"
                            "4 5 6 -1e12\n";
    // The size stands on one line here and on two in the test before; both forms are accepted.
    ASSERT_EQ(image.importAsciiGrid(write("h.ptx", text)), ScanAsciiReadOk);
    ASSERT_EQ(image.getWidth(), 6);
    // -32000 keeps its low bits; 1e12 and -1e12 are held to the largest and
    // the smallest int first.
    const uint16_t* v = image.extraLayer();
    EXPECT_EQ(std::vector<uint16_t>(v, v + 6),
        (std::vector<uint16_t> { 16384, static_cast<uint16_t>(-32000), 0xffff, 0, 16000, 16000 }));
    const Vector3f* p = image.xyzLayer();
    EXPECT_EQ(p[3].x, 4.0f);
    EXPECT_EQ(p[4].x, 0.0f);
    EXPECT_EQ(p[5].z, 0.0f);
}

TEST_F(PointImport, BadFilesGiveTheirStatus)
{
    const std::string missing = dir.filePath("none.txt").toStdString();
    EXPECT_EQ(image.importAsciiPoints(missing, 1.0), ScanAsciiCannotOpen);
    // The count is checked before the other two importers run on the same path, so only the first
    // message is expected.
    EXPECT_EQ(capture.count("Could not open ASCII Scan file '" + missing + "'!"), 1);
    EXPECT_EQ(image.importPointRecords(missing), ScanAsciiCannotOpen);
    EXPECT_EQ(image.importAsciiGrid(missing), ScanAsciiCannotOpen);

    struct Case {
        const char* name;
        QByteArray text;
        int status;
    };
    // In the overflowing case each side is 2 to the power 32, which cut to 32 bits would be 0 and
    // look like the zero case. The expected length mismatch shows that the size is judged before
    // any such loss.
    const std::vector<Case> cases = {
        { "empty", "", ScanLengthMismatch },
        { "words", "columns rows\n", ScanLengthMismatch },
        { "negative", "-2 3\n", ScanLengthMismatch },
        { "larger than the file", "100000 100000\n1 2 3\n", ScanLengthMismatch },
        { "overflowing", "4294967296 4294967296\n", ScanLengthMismatch },
        { "zero", "0 5\n", ScanZeroSize },
        { "transform cut short", "1 1\n0 0 0\n1 0 0\n", ScanLengthMismatch },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.importAsciiGrid(write("bad.ptx", c.text)), c.status);
        // A refused file leaves no point layer behind, even where the header claims 100000 x
        // 100000 points.
        EXPECT_EQ(image.xyzLayer(), nullptr);
    }
    // Too few point lines: the rest stay at the origin.
    const QByteArray shortGrid = "1 3\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"
                                 "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                 "5 5 5 1\n";
    ASSERT_EQ(image.importAsciiGrid(write("short.ptx", shortGrid)), ScanAsciiReadOk);
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.xyzLayer()[0].x, 5.0f);
    EXPECT_EQ(image.xyzLayer()[2].x, 0.0f);

    // An empty text file is an image of no points, not a failure.
    EXPECT_EQ(image.importAsciiPoints(write("e.txt", ""), 1.0), ScanAsciiReadOk);
    // An empty gridded file fails because its size is missing, but free text needs no header. The
    // centroid of no points is 0, not the result of a division by zero.
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.centroid().x, 0.0);
}

} // namespace
