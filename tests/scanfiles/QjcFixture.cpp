/*
 * Builds a scan with known contents, moves it through the QJC writer and reader as a file or as
 * bytes in memory, and checks that what comes back matches. buildFullScan fills the layers, column
 * records, masks and targets, and its header values go through parameterBlock, which encodes them,
 * and setParameters, which installs and parses them. writeFile and readFile make the round trip on
 * disk, and expectSameScan compares the two scans, leaving pixels to expectSameColumns. The
 * byte-level helpers let a test alter a stored file between writing and reading.
 */
#include "QjcFixture.h"

#include "targets/Target.h"

#include <QDataStream>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace qjctest {

// Ints come first, then doubles, each in the caller's order. The size is 8 + 16 * (values + 1)
// bytes, so six ints and one double give 136, and empty lists still give 24.
std::vector<unsigned char> parameterBlock(
    const std::vector<std::pair<int, int>>& ints, const std::vector<std::pair<int, double>>& doubles)
{
    std::vector<unsigned char> block(8, 0);
    // Bytes 0-1 hold the id, low byte first, byte 2 the kind and bytes 4-11 the value; the rest
    // stay zero. Id 15011 (0x3AA3) is stored as A3 3A.
    auto record = [&block](int id, int kind, const unsigned char* value) {
        unsigned char r[16] = {};
        r[0] = static_cast<unsigned char>(id & 0xff);
        r[1] = static_cast<unsigned char>((id >> 8) & 0xff);
        r[2] = static_cast<unsigned char>(kind);
        if (value)
            std::memcpy(r + 4, value, 8);
        block.insert(block.end(), r, r + 16);
    };
    for (const auto& p : ints) {
        unsigned char v[8] = {};
        // Going through unsigned keeps the shifts well defined for negative values: -2 becomes FE
        // FF FF FF. The upper four value bytes stay zero.
        const auto u = static_cast<std::uint32_t>(p.second);
        for (int i = 0; i < 4; ++i)
            v[i] = static_cast<unsigned char>(u >> (8 * i));
        record(p.first, 4, v);
    }
    for (const auto& p : doubles) {
        unsigned char v[8];
        // Shifting the copied bit pattern stores the low byte first whatever the host's byte
        // order.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &p.second, 8);
        for (int i = 0; i < 8; ++i)
            v[i] = static_cast<unsigned char>(bits >> (8 * i));
        record(p.first, 8, v);
    }
    // The end record's id -1 is stored as FF FF, followed by zeros.
    record(-1, 0, nullptr);
    return block;
}

void setParameters(ScanFile& scan, const std::vector<unsigned char>& block)
{
    scan.parameters.clear();
    // The scan owns this buffer and it is released with delete[], so the replacement has to come
    // from new[]. The parse runs last because it reads the new buffer and its size.
    delete[] scan.parameterBlock;
    scan.parameterBlock = new unsigned char[block.size()];
    std::memcpy(scan.parameterBlock, block.data(), block.size());
    scan.parameterBlockSize = static_cast<std::int32_t>(block.size());
    scan.parameterEndIndex = walkParameterBlock(scan.parameterBlock, scan.parameterBlockSize, scan.parameters);
}

// Needs at least 3 rows and 4 columns, since fixed mask bits are set below.
void buildFullScan(SyntheticScan& scan, int columns, int rows)
{
    scan.build(columns, rows, SyntheticGeometry { "full", false, 1, true, 7 }, 1000);
    scan.hasFineRange = 1;
    scan.fineRange.createRaw(columns, rows, 0);
    std::vector<std::uint16_t> values(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        // Column and row have different weights, so swapped indices show up: column 2, row 3 gives
        // 41, while column 3, row 2 gives 49.
        for (int r = 0; r < rows; ++r)
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>((c * 13 + r * 5) & 0xffff);
        scan.fineRange.setLine(c, values.data());
        scan.lineInfo[static_cast<size_t>(c)].value[1] = 100 + c;
    }
    scan.fineRange.compressAll();
    scan.encoder.compressAll();
    setParameters(scan,
        parameterBlock({ { 1, 14 }, { 4, columns / 2 }, { 61, 1 }, { 62, 2 }, { 63, columns - 2 }, { 64, rows - 3 } },
            { { 15011, 0.5 } }));
    scan.scannerID = 4711;
    scan.convertedWith = 3960006;
    scan.scannerPosition[0] = 1.5f;
    scan.scannerOrientation[2] = 0.25f;
    scan.elevationVelocity = 12.5f;
    scan.titleString = "scan A";

    scan.masks.deleteAll(true);
    auto* deletion = new ImageMask("scan A", DeletionMask, columns, rows, true, true);
    // Clears one bit in every third column. The row comes first and wraps to stay in range: with 8
    // rows, column 9 clears row 1.
    for (int i = 0; i < columns; i += 3)
        deletion->clearBit(i % rows, i);
    scan.masks.addTail(deletion);
    auto* clip = new ImageMask("scan A", VolumeClipMask, columns, rows, false, true);
    clip->clearBit(1, 1);
    scan.masks.addTail(clip);
    auto* wrap = new ImageMask("scan A", LongRangeMask, columns, rows, false, false);
    wrap->fill(false);
    wrap->setBit(2, 3);
    scan.masks.addTail(wrap);

    Target a("alpha", Vector3d(1, 2, 3), Vector3d(0.1, 0.2, 0.3), false);
    Target b("bravo", Vector3d(4, 5, 6), Vector3d(0, 0, 0), false);
    // With the flag off, expectSameScan skips this target's orientation, so both branches of that
    // check are exercised.
    b.hasOrientation = false;
    Target c("charlie", Vector3d(7, 8, 9), Vector3d(0.7, 0.8, 0.9), false);
    a.pixelX = 3.5f;
    c.pixelY = 2.25f;
    scan.targets.insert(a);
    scan.targets.insert(b);
    scan.targets.insert(c);
}

// False means either that the file could not be opened or that writeQJC reported failure.
bool writeFile(ScanFile& scan, const QString& path, const std::list<PartialRect>& partials, int version)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream stream(&file);
    return scan.writeQJC(stream, partials, version);
}

// Uses the same empty partial list and version 2 as writeFile's defaults. EXPECT is needed here
// because gtest's ASSERT macros only work in functions returning void.
QByteArray writeBytes(ScanFile& scan)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    EXPECT_TRUE(scan.writeQJC(stream, {}, 2));
    return bytes;
}

int readFile(ScanFile& scan, const QString& path, std::list<LoadBox> boxes)
{
    QFile file(path);
    // If the file can't be opened, -1 is returned and the scan is left untouched.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QDataStream stream(&file);
    scan.readQJC(stream, boxes);
    return scan.status;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void putFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for
    // fatal failures itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void expectSameColumns(ScanFile& expected, ScanFile& actual, int first, int end)
{
    LineStore* stores[][2] = { { &expected.intensity, &actual.intensity }, { &expected.range, &actual.range },
        { &expected.fineRange, &actual.fineRange }, { &expected.encoder, &actual.encoder } };
    // Same order as the stores above, since one index walks both. Presence is taken from the
    // expected scan alone.
    const bool present[] = { expected.hasIntensityFlag == 1, expected.hasRangeFlag == 1, expected.hasFineRange != 0,
        expected.hasEncoder != 0 };
    int layer = 0;
    for (auto& pair : stores) {
        // The index advances even for a skipped layer, which keeps flags and stores aligned.
        if (!present[layer++])
            continue;
        for (int c = first; c < end; ++c)
            for (int r = 0; r < expected.height; ++r)
                if (pair[0]->get(c, r) != pair[1]->get(c, r)) {
                    ADD_FAILURE() << "pixel " << c << "," << r << " differs: " << pair[0]->get(c, r) << " vs "
                                  << pair[1]->get(c, r);
                    // Stops at the first differing pixel, so a wholly wrong layer gives one
                    // message instead of one per pixel.
                    return;
                }
    }
}

int maskCountOfType(ScanFile& scan, int type)
{
    int n = 0;
    for (ListNode<ImageMask>* node = scan.masks.head; node; node = node->next)
        if (node->item && node->item->getType() == type)
            ++n;
    return n;
}

void expectSameScan(ScanFile& expected, ScanFile& actual)
{
    // Sizes are fatal checks because the pixel loops index the actual scan with the expected
    // scan's dimensions. The lineInfo size check below guards its loop in the same way.
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    EXPECT_EQ(expected.hasIntensityFlag, actual.hasIntensityFlag);
    EXPECT_EQ(expected.hasRangeFlag, actual.hasRangeFlag);
    EXPECT_EQ(expected.hasFineRange, actual.hasFineRange);
    EXPECT_EQ(expected.hasEncoder, actual.hasEncoder);
    expectSameColumns(expected, actual, 0, expected.width);

    ASSERT_EQ(expected.lineInfo.size(), actual.lineInfo.size());
    for (size_t i = 0; i < expected.lineInfo.size(); ++i)
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(expected.lineInfo[i].value[v], actual.lineInfo[i].value[v]) << "record " << i;

    ASSERT_EQ(expected.targets.size(), actual.targets.size());
    for (const auto& entry : expected.targets) {
        const Target* t = actual.targets.findTarget(entry.first);
        ASSERT_NE(t, nullptr) << entry.first;
        EXPECT_EQ(t->position.x, entry.second.position.x);
        EXPECT_EQ(t->position.z, entry.second.position.z);
        EXPECT_EQ(t->pixelX, entry.second.pixelX);
        EXPECT_EQ(t->pixelY, entry.second.pixelY);
        EXPECT_EQ(t->hasOrientation, entry.second.hasOrientation) << entry.first;
        if (entry.second.hasOrientation) {
            EXPECT_EQ(t->orientation.x, entry.second.orientation.x);
            EXPECT_EQ(t->orientation.z, entry.second.orientation.z);
        }
    }

    // Masks are paired by type, taking the first match in the actual list, so list order doesn't
    // matter. Further masks in the actual scan are accepted; maskCountOfType can count those.
    for (ListNode<ImageMask>* node = expected.masks.head; node; node = node->next) {
        const ImageMask* want = node->item;
        const ImageMask* got = nullptr;
        for (ListNode<ImageMask>* other = actual.masks.head; other && !got; other = other->next)
            if (other->item && other->item->getType() == want->getType())
                got = other->item;
        ASSERT_NE(got, nullptr) << want->getMaskTypeName();
        // Must be fatal: memcmp reads the expected number of 4-byte words from both masks.
        ASSERT_EQ(got->getWordCount(), want->getWordCount());
        EXPECT_EQ(0, std::memcmp(got->getBits(), want->getBits(), 4 * static_cast<size_t>(want->getWordCount())))
            << want->getMaskTypeName();
        EXPECT_EQ(got->isApplied(), want->isApplied());
    }
}

} // namespace qjctest
