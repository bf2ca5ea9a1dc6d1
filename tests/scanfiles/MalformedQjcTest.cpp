// QJC files whose header words no valid file holds: the reader gives its
// status and leaves the file as it was.

#include "QjcFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qjctest;

namespace {

// The layer flag float follows the table word in a version-2 header.
constexpr int layerFlagOffset = 187;

QByteArray withLayerFlag(QByteArray bytes, float value)
{
    quint32 word = 0;
    std::memcpy(&word, &value, 4);
    qToBigEndian(word, bytes.data() + layerFlagOffset);
    return bytes;
}

} // namespace

// A layer flag far outside the int range (or not a number) once went through
// a float-to-int conversion with no defined result.
TEST(MalformedQjc, LayerFlagOutsideAnyIntReadsWithoutConversionFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SyntheticScan scan;
    buildFullScan(scan, 8, 6);
    const QByteArray good = writeBytes(scan);
    ASSERT_GT(good.size(), layerFlagOffset + 4);

    const float values[] = {2.14748365e9f, -3.0e9f, 1.0e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) {
        SCOPED_TRACE(v);
        const QString path = dir.filePath("bad.qjc");
        const QByteArray bad = withLayerFlag(good, v);
        putFileBytes(path, bad);
        ScanFile back;
        readFile(back, path);
        EXPECT_EQ(fileBytes(path), bad);
    }
}

// A header naming an image far larger than the file could hold is damaged:
// refused before any per-pixel mask is made, in either version.
TEST(MalformedQjc, ImageLargerThanTheFileIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        SyntheticScan scan;
        buildFullScan(scan, 8, 6);
        const QString path = dir.filePath("big.qjc");
        ASSERT_TRUE(writeFile(scan, path, {}, version));
        QByteArray bytes = fileBytes(path);
        // Width and height follow each other near the start of the header.
        const QByteArray sides = QByteArray::fromHex("0000000800000006");
        const int at = bytes.indexOf(sides);
        ASSERT_GE(at, 0);
        ASSERT_LT(at, 256);
        qToBigEndian(quint32(0x10000), bytes.data() + at);
        qToBigEndian(quint32(0x8000), bytes.data() + at + 4);
        putFileBytes(path, bytes);
        ScanFile back;
        EXPECT_EQ(readFile(back, path), ScanFileDamaged);
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

// The inputs the fuzzer once broke the reader with (kept for the fuzz runs
// as well): each reads without fault, the damaged headers are refused with a
// status, and every file stays as it was.
TEST(MalformedQjc, SavedFuzzInputsAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QStringLiteral(ORV_TEST_DATA_DIR "/../../fuzz/corpus/fuzz_qjc");
    const QStringList names = QDir(folder).entryList(QDir::Files);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The fuzz input's first byte picks whole file or a column box.
        const QByteArray input = fileBytes(folder + "/" + name);
        ASSERT_FALSE(input.isEmpty());
        const QByteArray saved = input.mid(1);
        std::list<LoadBox> boxes;
        if (input[0] & 1) {
            LoadBox box;
            box.firstColumn = static_cast<unsigned char>(input[0]) >> 4;
            box.endColumn = box.firstColumn + 4;
            boxes.push_back(box);
        }
        const QString path = dir.filePath("input.qjc");
        putFileBytes(path, saved);
        ScanFile scan;
        readFile(scan, path, boxes);
        // Damage inside a layer (a wild flag, lines that do not inflate or
        // claim rows their data cannot hold, a large image of hardly any
        // valid pixels) still reads; those lines stay blank.
        const QStringList readWhole = {"layer-flag-out-of-range", "corrupt-lines-inflated-again",
                                       "sparse-image-intensity-lookup", "line-longer-than-its-data"};
        if (!readWhole.contains(name)) {
            EXPECT_NE(scan.status, ScanFileReadOk);
        }
        EXPECT_EQ(fileBytes(path), saved);
    }
}

// A header naming a large image but no layer (or layers without lines) has
// nothing to fill it: refused before the whole-image masks are made. The
// saved input is a 4.2 MB file of header, parameters and zeros whose
// 46,000 x 46,000 image once took about 2 GB of masks and read as a scan;
// a small image without layers still reads.
TEST(MalformedQjc, LargeImageWithoutLayersIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("no-layers.qjc");

    const QByteArray head = fileBytes(QStringLiteral(ORV_TEST_DATA_DIR "/../../fuzz/corpus/fuzz_qjc/no-layers-2Gpx-box.head"));
    ASSERT_GT(head.size(), 1);
    QByteArray bytes = head.mid(1);
    bytes.append(QByteArray(4200000 - bytes.size(), '\0'));
    putFileBytes(path, bytes);
    LoadBox box;
    box.firstColumn = 0;
    box.endColumn = 4;
    for (const std::list<LoadBox>& boxes : {std::list<LoadBox>(), std::list<LoadBox>{box}}) {
        SCOPED_TRACE(boxes.size());
        ScanFile scan;
        EXPECT_EQ(readFile(scan, path, boxes), ScanFileDamaged);
        EXPECT_EQ(scan.masks.count, 0);
        EXPECT_EQ(fileBytes(path), bytes);
    }

    // Written by the writer itself, with room enough in the file for the
    // image were it a layer's.
    for (int side : {8, 2000}) {
        SCOPED_TRACE(side);
        ScanFile scan;
        scan.width = side;
        scan.height = side / 2;
        setParameters(scan, parameterBlock({{1, 14}}));
        ASSERT_TRUE(writeFile(scan, path));
        QByteArray written = fileBytes(path);
        written.append(QByteArray(8000, '\0'));
        putFileBytes(path, written);
        ScanFile back;
        EXPECT_EQ(readFile(back, path), side == 8 ? ScanFileReadOk : ScanFileDamaged);
    }
}
