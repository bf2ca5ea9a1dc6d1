/*
 * Writes small scans with known contents to a temporary folder and checks that each way of reading
 * them gives the same pixels back. writeScan and pointOf derive a pixel's value, point and range
 * from its column and row, so a test can recompute what it expects instead of storing it. Whole,
 * column and block reads of SimpleScan are compared with one another, and the same files are then
 * read through XYZim, whose two reading roads are chosen by static limits that the fixture changes
 * and puts back. Damaged input comes from header(), which lays the fields out by byte offset
 * without using the writer under test.
 */
#include "scanimage/SimpleScan.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"

#include "scanimage/ScanFileTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace scanfiletest;

namespace {

// Column alone sets x and row alone sets y, so swapped indices or a transposed image show at once.
// Pixel (4, 3) gives (4.5, -6, 13). Such small halves and integers are exact in float, which is
// why the tests compare points with EXPECT_EQ and no tolerance.
Vector3f pointOf(int column, int row) { return Vector3f(column + 0.5f, -row * 2.0f, column * row + 1.0f); }

// A width x height SimpleScan with a grey section, its ranges crossing the
// largest grey byte; pixel (1, 0) is left empty.
std::string writeScan(const QTemporaryDir& dir, int width, int height, bool columnMajor)
{
    SimpleScan scan(width, height, columnMajor);
    // The scale has to be set before the points, because setPoint turns each range into a byte
    // counted in steps of this scale.
    scan.setGreyScale(0.1f);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which does not
    // compile in a function that returns a string.
    EXPECT_TRUE(scan.isValid());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // The readers are expected to give value 0, point (0, 0, 0) and grey 0 for this pixel.
            if (c == 1 && r == 0)
                continue;
            // The value spells out its pixel, (3, 2) giving 303, and the added 1 keeps it from
            // being 0, the value an empty pixel reads back as.
            scan.setPoint(c, r, pointOf(c, r), static_cast<uint16_t>(100 * c + r + 1), 3.0f * (c + r) + 0.25f);
        }
    // Laid out row by row, so the translation (4, -2, 0.5) sits at indices 3, 7 and 11. The XYZim
    // tests find the same three numbers in the header's position.
    double m[16] = { 1, 0, 0, 4, 0, 1, 0, -2, 0, 0, 1, 0.5, 0, 0, 0, 1 };
    scan.setTransform(m);
    // Set by hand to leave out the skipped pixel: 5 x 4 gives 19, 6 x 1 gives 5.
    scan.pointCount = width * height - 1;
    // The name depends on the pixel order alone, so a second call with the same order in the same
    // folder replaces the first file.
    const std::string path = dir.filePath(columnMajor ? "cm.img" : "rm.img").toStdString();
    EXPECT_TRUE(scan.write(path));
    return path;
}

// The parameter is the columnMajor flag given to writeScan.
class SimpleScanRoundTrip : public testing::TestWithParam<bool> { };

TEST_P(SimpleScanRoundTrip, WholeReadAndColumnReadGiveWhatWasWritten)
{
    QTemporaryDir dir;
    const int width = 5, height = 4;
    const std::string path = writeScan(dir, width, height, GetParam());
    SimpleScan back;
    ASSERT_TRUE(back.read(path, false));
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(back.columnMajor, GetParam() ? 1 : 0);
    EXPECT_EQ(back.pointCount, 19);
    EXPECT_FLOAT_EQ(back.greyScale, 0.1f);
    EXPECT_EQ(back.getTransform()[3], 4.0);
    EXPECT_EQ(back.getTransform()[7], -2.0);

    // readColumn takes an open file from its caller, so the test opens one of its own beside the
    // whole read already held in back.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // values and points are passed as bare pointers, so the caller must size them for a full
    // column: height values and three floats a pixel. greys goes in as an empty vector and comes
    // back holding one entry a row.
    std::vector<uint16_t> values(height);
    std::vector<float> points(3 * height);
    std::vector<float> greys;
    for (int c = 0; c < width; ++c) {
        ASSERT_TRUE(back.readColumn(c, file, values.data(), points.data(), greys));
        for (int r = 0; r < height; ++r) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            Vector3f p;
            uint16_t v = 0;
            // Starts at a number no grey can read back as, so a getPoint that left it unset would
            // fail the comparison below.
            float g = -1;
            // getPoint succeeds for the empty pixel too; emptiness shows in the zeros it returns,
            // not in its result.
            ASSERT_TRUE(back.getPoint(c, r, p, v, g));
            const bool empty = c == 1 && r == 0;
            const Vector3f expected = empty ? Vector3f(0, 0, 0) : pointOf(c, r);
            EXPECT_EQ(p.x, expected.x);
            EXPECT_EQ(p.y, expected.y);
            EXPECT_EQ(p.z, expected.z);
            EXPECT_EQ(v, empty ? 0 : 100 * c + r + 1);
            // The grey byte is ceil(range / 0.1) held to 255; read back as
            // trunc(0.1 * byte).
            const double range = 3.0 * (c + r) + 0.25;
            // The division stays in float to round as the writer does. Pixel (0, 0) has range
            // 0.25, which is 2.5 steps and so byte 3; pixel (4, 3) has 21.25, which is 212.5 steps
            // and so byte 213.
            const int byte = empty ? 0 : std::min(255, static_cast<int>(std::ceil(static_cast<float>(range) / 0.1f)));
            // Reading back loses the fraction: byte 213 stands for about 21.3 and is returned as
            // 21, byte 3 for about 0.3 and is returned as 0.
            EXPECT_EQ(g, static_cast<float>(static_cast<int>(0.1f * byte)));
            // The column reader agrees with the whole-file reader.
            EXPECT_EQ(values[r], v);
            EXPECT_EQ(points[3 * r], p.x);
            EXPECT_EQ(points[3 * r + 2], p.z);
            EXPECT_EQ(greys[r], g);
        }
    }
    // Columns run from 0 to width - 1, so width itself is the first index to be refused.
    EXPECT_FALSE(back.readColumn(width, file, values.data(), points.data(), greys));
}

INSTANTIATE_TEST_SUITE_P(Orders, SimpleScanRoundTrip, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "ColumnMajor" : "RowMajor"); });

TEST(SimpleScan, PixelIndexAndGreyBytes)
{
    SimpleScan rows(3, 2, false);
    // Row-major order counts row * width + column: 1 * 3 + 2 = 5.
    EXPECT_EQ(rows.index(2, 1), 5);
    SimpleScan columns(3, 2, true);
    EXPECT_EQ(columns.index(2, 1), 5);
    // Column-major order counts column * height + row: 1 * 2 + 1 = 3, where row-major order would
    // give 4. The last pixel, checked above, is 5 in both orders and could not tell them apart.
    EXPECT_EQ(columns.index(1, 1), 3);

    rows.setGreyScale(0.1f);
    rows.setPoint(0, 0, Vector3f(1, 2, 3), 7, 3.25f);
    // 3.25 is 32.5 steps of 0.1, and a begun step counts as a whole one.
    EXPECT_EQ(rows.grey[0], 33);
    // 30 m is 300 steps of 0.1 m: the byte keeps its largest value rather
    // than wrapping round to 44.
    rows.setPoint(1, 0, Vector3f(1, 2, 3), 7, 30.0f);
    EXPECT_EQ(rows.grey[1], 255);
    rows.setPoint(2, 0, Vector3f(1, 2, 3), 7, -1.0f);
    // A negative range is held at 0, the lower end of the byte, instead of wrapping round to a
    // large value.
    EXPECT_EQ(rows.grey[2], 0);

    // The steps are counted in float, as the range and the scale are: 0.3 m
    // is 3 steps of 0.1 m (in double the float 0.3 would make 4).
    const std::pair<float, int> steps[] = { { 0.3f, 3 }, { 0.6f, 6 }, { 1.2f, 12 }, { 2.7f, 27 } };
    for (const auto& s : steps) {
        // Pixel (0, 1) of the row-major 3 x 2 scan has index 1 * 3 + 0 = 3, hence grey[3]. Each
        // pass overwrites the byte of the one before.
        rows.setPoint(0, 1, Vector3f(1, 2, 3), 7, s.first);
        EXPECT_EQ(rows.grey[3], s.second) << s.first;
    }
}

TEST(SimpleScan, GreyUnitsPastTheLastPixelAreZero)
{
    QTemporaryDir dir;
    SimpleScan scan(2, 1, false);
    scan.setGreyScale(0.1f);
    scan.setPoint(0, 0, Vector3f(1, 1, 1), 1, 1.0f);
    scan.setPoint(1, 0, Vector3f(1, 1, 1), 1, 2.0f);
    const std::string path = dir.filePath("g.img").toStdString();
    ASSERT_TRUE(scan.write(path));
    const QByteArray bytes = readAll(path);
    // The header takes 1024 bytes, each pixel 14 (a two-byte value and three floats) and each grey
    // unit 4, so two pixels make 1024 + 28 + 8 = 1060.
    ASSERT_EQ(bytes.size(), 1024 + 2 * 14 + 2 * 4);
    const char* units = bytes.constData() + 1024 + 28;
    // A unit starts with its own pixel's byte and runs on into the pixels after it. The first unit
    // therefore holds 10, 20 and then 0, and the second, which starts at byte 4, holds 20 followed
    // by zeros because no pixel follows.
    EXPECT_EQ(units[0], 10);
    EXPECT_EQ(units[1], 20);
    EXPECT_EQ(units[2], 0);
    EXPECT_EQ(units[4], 20);
    EXPECT_EQ(units[5], 0);
    EXPECT_EQ(units[7], 0);
}

// A header built field by field, little-endian.
QByteArray header(int version, int width, int height, int extraCount, int a, int b, float grey = 0)
{
    // Starting from zeros means that bytes not set below, such as the four at 144, have a known
    // value.
    QByteArray bytes(1024, '\0');
    char* h = bytes.data();
    // The doubles start at byte 12 and so are not aligned to 8. qToLittleEndian copies into raw
    // memory, which makes that harmless and gives the same bytes on a machine of either byte
    // order.
    qToLittleEndian<int32_t>(version, h);
    qToLittleEndian<int32_t>(width, h + 4);
    qToLittleEndian<int32_t>(height, h + 8);
    for (int i = 0; i < 16; ++i)
        qToLittleEndian<double>(i % 5 == 0 ? 1.0 : 0.0, h + 12 + 8 * i);
    qToLittleEndian<int32_t>(extraCount, h + 140);
    // The cases below vary a as the offset at which the data starts; 1024 puts it straight after
    // the header.
    qToLittleEndian<int32_t>(a, h + 148);
    qToLittleEndian<int32_t>(b, h + 152);
    qToLittleEndian<float>(grey, h + 156);
    return bytes;
}

TEST(SimpleScan, OlderVersionsAndDamagedHeaders)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("h.img").toStdString();

    // Version 0 with o = 1024 and f = 1: column-major, no grey section.
    QByteArray v0 = header(0, 2, 3, 0, 1024, 1, 5.0f);
    // Six pixels of 14 bytes make 84. The header carries 5.0 as its grey scale, yet the read must
    // succeed without a grey section and report a scale of 0, so version 0 has to ignore that
    // field.
    v0.append(QByteArray(6 * 14, '\1'));
    ASSERT_TRUE(writeAll(path, v0));
    SimpleScan old;
    ASSERT_TRUE(old.read(path, false));
    EXPECT_EQ(old.columnMajor, 1);
    EXPECT_EQ(old.greyScale, 0.0f);
    EXPECT_EQ(old.grey, nullptr);

    // headerOnly is handed to read(): faults that show in the header must be found without asking
    // for the data, while the length faults are tried with a full read.
    struct Case {
        const char* name;
        QByteArray contents;
        bool headerOnly;
        SimpleScan::ReadFailure failure;
    };
    const QByteArray body(6 * 14, '\0');
    // The file for 65537 extras really holds their bytes, so it is the count that gets refused.
    // The huge size has 65536 * 65536 pixels, which is 0 in 32 bits, so a length worked out in int
    // would let it pass. The cut body has 80 of its 84 bytes, and the missing grey section would
    // need 24 more.
    const std::vector<Case> cases = {
        { "empty", QByteArray(), true, SimpleScan::ReadBadHeader },
        { "zero size", header(2, 0, 0, 0, 1024, 0), true, SimpleScan::ReadZeroSize },
        { "negative width", header(2, -3, 2, 0, 1024, 0), true, SimpleScan::ReadZeroSize },
        { "extra 65537", header(2, 2, 3, 65537, 1024, 0) + body + QByteArray(4 * 65537, '\0'), false,
            SimpleScan::ReadTooShort },
        { "negative extra", header(2, 2, 3, -4, 1024, 0) + body, false, SimpleScan::ReadTooShort },
        { "data cut short", header(2, 2, 3, 0, 1024, 0) + body.left(80), false, SimpleScan::ReadTooShort },
        { "grey section missing", header(2, 2, 3, 0, 1024, 0, 0.1f) + body, false, SimpleScan::ReadTooShort },
        { "huge size", header(2, 0x10000, 0x10000, 0, 1024, 0) + body, false, SimpleScan::ReadTooShort },
        { "offset beyond the file", header(2, 2, 3, 0, 1 << 30, 0) + body, false, SimpleScan::ReadTooShort },
        { "offset inside the header", header(2, 2, 3, 0, 8, 0) + body, false, SimpleScan::ReadTooShort },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(path, c.contents));
        SimpleScan scan;
        EXPECT_FALSE(scan.read(path, c.headerOnly));
        EXPECT_EQ(scan.readFailure, c.failure);
        EXPECT_FALSE(scan.isValid());
        // A refused read must leave no pixel array behind, whatever stage it failed at.
        EXPECT_EQ(scan.values, nullptr);
    }
    SimpleScan missing;
    EXPECT_FALSE(missing.read(dir.filePath("none.img").toStdString(), true));
    EXPECT_EQ(missing.readFailure, SimpleScan::ReadCannotOpen);
}

// Reading into an XYZim image: grids fill the intensity layer, single lines
// the extra layer, by either reading road.
class SimpleScanImage : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // For false the limits are left alone and the small test files take the whole-file road;
        // for true both are lowered so that a 20-pixel file already counts as large.
        if (GetParam()) {
            XYZim::simpleScanWholeReadLimit = 1; // the road of large files
            XYZim::simpleScanBlockPixels = 3; // blocks that end mid-row
        }
    }
    void TearDown() override
    {
        // These limits are static, so they outlive the test and would send later tests in this
        // process down the block road. They are put back as literal numbers, not as values saved
        // in SetUp.
        XYZim::simpleScanWholeReadLimit = 25000001;
        XYZim::simpleScanBlockPixels = 1 << 18;
    }
};

TEST_P(SimpleScanImage, GridsAndSingleLinesReadIntoTheirLayers)
{
    MessageCapture capture;
    QTemporaryDir dir;
    for (bool columnMajor : { false, true }) {
        SCOPED_TRACE(columnMajor ? "column-major" : "row-major");
        const std::string path = writeScan(dir, 5, 4, columnMajor);
        XYZim im;
        // false asks for the pixels as well as the header.
        ASSERT_EQ(im.readSimpleScanFile(path, false), ScanReadOk);
        EXPECT_EQ(im.getWidth(), 5);
        EXPECT_TRUE(im.hasIntensity());
        EXPECT_TRUE(im.hasXYZ());
        EXPECT_EQ(im.extraLayer(), nullptr);
        // getIntensity and getPoint take column then row, while isPixelValid takes row then
        // column. Here (3, 2) is column 3, row 2, written as 303.
        EXPECT_EQ(im.getIntensity(3, 2), 303);
        Vector3f p;
        ASSERT_TRUE(im.getPoint(4, 3, p));
        EXPECT_EQ(p.x, pointOf(4, 3).x);
        EXPECT_EQ(p.z, pointOf(4, 3).z);
        // The empty pixel is masked out, every other kept.
        EXPECT_FALSE(im.isPixelValid(0, 1));
        EXPECT_TRUE(im.isPixelValid(0, 0));
        EXPECT_EQ(im.getHeader().position[0], 4.0);
        EXPECT_EQ(im.getHeader().position[1], -2.0);
        EXPECT_EQ(im.getHeader().posePresent, 0);
    }

    // Replaces the row-major grid written in the loop above, as both are named rm.img.
    const std::string line = writeScan(dir, 6, 1, false);
    XYZim im;
    ASSERT_EQ(im.readSimpleScanFile(line, false), ScanReadOk);
    EXPECT_FALSE(im.hasIntensity());
    EXPECT_EQ(im.intensityLayer(), nullptr);
    ASSERT_NE(im.extraLayer(), nullptr);
    // Column 5 of row 0 was written as 100 * 5 + 0 + 1.
    EXPECT_EQ(im.extraLayer()[5], 501);
    EXPECT_FALSE(im.isPixelValid(0, 1));

    XYZim headerOnly;
    // A header-only read reports success through its return value and must leave the image's own
    // status alone, so a status that such a read would not set is put there first.
    headerOnly.setStatus(ScanUnoccupied);
    EXPECT_EQ(headerOnly.readSimpleScanFile(line, true), ScanFileReadOk);
    EXPECT_EQ(headerOnly.getStatus(), ScanUnoccupied);
    EXPECT_EQ(headerOnly.getWidth(), 6);
    // Reading just the header marks the pose as present, whereas the full reads of the grids above
    // leave the mark at 0.
    EXPECT_EQ(headerOnly.getHeader().posePresent, 1);
    EXPECT_EQ(headerOnly.getHeader().position[2], 0.5);
}

TEST_P(SimpleScanImage, DamagedFilesGiveAStatus)
{
    MessageCapture capture;
    QTemporaryDir dir;
    const std::string good = writeScan(dir, 5, 4, false);
    const QByteArray bytes = readAll(good);
    const std::string path = dir.filePath("bad.img").toStdString();
    // The grey section lies last and takes 4 * 20 = 80 bytes, so the cut falls inside it. Values
    // and points are still complete, and the file must be refused all the same.
    ASSERT_TRUE(writeAll(path, bytes.left(bytes.size() - 10)));
    XYZim im;
    EXPECT_EQ(im.readSimpleScanFile(path, false), ScanLengthMismatch);
    EXPECT_EQ(im.xyzLayer(), nullptr);
    ASSERT_TRUE(writeAll(path, header(2, 0, 5, 0, 1024, 0)));
    // The same image is read into again after a failure, so each call has to give the status of
    // its own file.
    EXPECT_EQ(im.readSimpleScanFile(path, false), ScanZeroSize);
    EXPECT_EQ(im.readSimpleScanFile(dir.filePath("none.img").toStdString(), false), ScanCannotOpen);
}

INSTANTIATE_TEST_SUITE_P(Roads, SimpleScanImage, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "InBlocks" : "Whole"); });

// A file that counts the seeks and reads made on it.
class CountingFile : public QFile {
public:
    using QFile::QFile;
    // QFile::seek is virtual, so calls made through a QFile or QIODevice reference are counted
    // here as well, and the position still moves as usual.
    bool seek(qint64 pos) override
    {
        ++seeks;
        return QFile::seek(pos);
    }
    int seeks = 0;
};

TEST(SimpleScan, PixelsAreReadInBlocksWithTwoSeeks)
{
    // Large files are read a block of pixels at a time, in the file's own
    // order: two seeks a block (values, then points), never a few per pixel.
    QTemporaryDir dir;
    for (bool columnMajor : { false, true }) {
        SCOPED_TRACE(columnMajor ? "column-major" : "row-major");
        const int width = 5, height = 4;
        const std::string path = writeScan(dir, width, height, columnMajor);
        SimpleScan whole;
        ASSERT_TRUE(whole.read(path, false));
        // Holds the header but no pixels, as for a large file; readPixels takes the layout from it
        // and the data from the open file. Within this loop the name hides the header() function
        // above.
        SimpleScan header;
        ASSERT_TRUE(header.read(path, true));
        CountingFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // readPixels writes through bare pointers, so the buffers must hold the largest block: 7
        // values and 21 floats. Seven divides neither the width 5 nor the height 4, so blocks
        // straddle rows and columns.
        std::vector<uint16_t> values(7);
        std::vector<float> points(3 * 7);
        for (long long first = 0; first < width * height; first += 7) {
            // The 20 pixels are taken as 7, 7 and 6.
            const long long count = std::min<long long>(7, width * height - first);
            file.seeks = 0;
            ASSERT_TRUE(header.readPixels(file, first, count, values.data(), points.data()));
            EXPECT_LE(file.seeks, 2);
            for (long long k = 0; k < count; ++k) {
                // Both sides are in file order, so the same running index serves for row-major and
                // column-major files.
                EXPECT_EQ(values[k], whole.values[first + k]);
                EXPECT_EQ(points[3 * k + 1], whole.points[3 * (first + k) + 1]);
            }
        }
        // Past the end of the image, or of a short file, is a failure.
        EXPECT_FALSE(header.readPixels(file, 18, 3, values.data(), points.data()));
        // A negative start is refused even though the range would end within the image.
        EXPECT_FALSE(header.readPixels(file, -1, 2, values.data(), points.data()));
    }
}

TEST(SimpleScan, ImageExportRoundTrip)
{
    MessageCapture capture;
    QTemporaryDir dir;
    XYZim im;
    ASSERT_TRUE(im.allocateImage(4, 3, true, false, true));
    for (int i = 0; i < 12; ++i) {
        // x is 1 plus the pixel index, so a point read back names the pixel it came from. The
        // intensity below is at least 1, which keeps it apart from the 0 of a deleted pixel.
        im.xyzLayer()[i] = Vector3f(1.0f + i, 2.0f, -0.5f * i);
        im.intensityLayer()[i] = static_cast<uint16_t>(40 * i + 1);
    }
    // Row 1, column 2, which is index 6. The masks are synchronised before the export, which has
    // to leave this pixel out of the file.
    im.deletePixel(1, 2);
    im.syncMasks();
    const std::string path = dir.filePath("out.img").toStdString();
    ASSERT_EQ(im.exportSimpleScan(path), 1);

    SimpleScan file;
    ASSERT_TRUE(file.read(path, false));
    // Twelve pixels less the deleted one.
    EXPECT_EQ(file.pointCount, 11);
    EXPECT_EQ(file.columnMajor, 0);
    XYZim back;
    ASSERT_EQ(back.readSimpleScanFile(path, false), ScanReadOk);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool deleted = r == 1 && c == 2;
            EXPECT_EQ(back.isPixelValid(r, c), !deleted);
            EXPECT_EQ(back.getIntensity(c, r), deleted ? 0 : im.getIntensity(c, r));
        }
    Vector3f p;
    ASSERT_TRUE(back.getPoint(3, 2, p));
    // Column 3, row 2 is index 2 * 4 + 3 = 11, whose x was set to 12.
    EXPECT_EQ(p.x, 12.0f);

    // Declining the overwrite leaves the file; an unwritable place is a
    // failure with its message, not a success.
    const QByteArray before = readAll(path);
    // answer() is the reply that the export's overwrite question receives. It is set back to 1
    // below so that the refusal does not carry over.
    answer() = 0;
    EXPECT_EQ(im.exportSimpleScan(path), ScanFileExists);
    EXPECT_EQ(readAll(path), before);
    answer() = 1;
    const std::string nowhere = dir.filePath("no/such/dir/x.img").toStdString();
    EXPECT_EQ(im.exportSimpleScan(nowhere), ScanNoWritePermission);
    EXPECT_EQ(capture.count("The folder does not exist\n" + dir.filePath("no/such/dir").toStdString()), 1);
}

} // namespace
