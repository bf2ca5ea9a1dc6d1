/*
 * Drives ScanLine, one row of 16-bit samples, through its states (Empty, Raw, Compressed,
 * Decompressed) and through its stream record. A record is mean and variance as two doubles, a
 * 32-bit length and then that many bytes of deflated samples; writing emits the statistics, while
 * reading expects them only when the global lineStatisticsPresent is set. Most tests fill a Raw
 * line, write or compress it, read the bytes into a second line and inflate that one. Damaged
 * input is caught in two places: read refuses impossible lengths, and decompress refuses data that
 * does not yield the full row.
 */
#include "scanimage/ScanLine.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The same seed gives the same row on every run. The generator's 32-bit output is cut to its low
// 16 bits, so the samples spread over the whole range and deflate finds nothing to shorten.
std::vector<uint16_t> randomRow(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint16_t> row(n);
    for (auto& v : row)
        v = static_cast<uint16_t>(gen());
    return row;
}

// A Raw line holding the row.
void fill(ScanLine& line, const std::vector<uint16_t>& row)
{
    // A failed ASSERT in a helper returns from the helper only, so the calling test would carry on
    // with an unfilled line.
    ASSERT_TRUE(line.makeRaw());
    ASSERT_TRUE(line.setSamples(row.data()));
}

// Writing changes the line as well: a Raw line is Compressed afterwards. The stream version must
// match the one in readRecord.
QByteArray writeRecord(ScanLine& line)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    EXPECT_TRUE(line.write(out));
    return bytes;
}

bool readRecord(ScanLine& line, const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    return line.read(in);
}

// Makes readRecord expect the 16 bytes of statistics while it lives. The destructor clears the
// flag instead of restoring an earlier value, so two of these should not be nested.
struct StatisticsFlag {
    explicit StatisticsFlag(bool on) { lineStatisticsPresent = on; }
    ~StatisticsFlag() { lineStatisticsPresent = false; }
};

} // namespace

TEST(ScanLine, IncompressibleRowsRoundTripThroughTheRecord)
{
    StatisticsFlag flag(true);
    for (int width : {1, 7, 1000, 10000}) {
        SCOPED_TRACE(width);
        std::vector<uint16_t> row = randomRow(width, width);
        ScanLine line(width, 0, ScanLineRaw, 0, nullptr);
        fill(line, row);
        line.computeStatistics();
        // Taken before the write, so that the values read back are compared with those computed
        // from the samples.
        const double mean = line.getMean(), variance = line.getVariance();
        QByteArray bytes = writeRecord(line);
        EXPECT_EQ(line.getStatus(), ScanLineCompressed);
        // Random samples do not shrink: the record must still hold them all.
        EXPECT_GT(line.getCompressedLength(), 2 * width);

        ScanLine back(width, 0, 0, nullptr);
        ASSERT_TRUE(readRecord(back, bytes));
        EXPECT_EQ(back.getStatus(), ScanLineCompressed);
        EXPECT_DOUBLE_EQ(back.getMean(), mean);
        EXPECT_DOUBLE_EQ(back.getVariance(), variance);
        ASSERT_EQ(back.getCompressedLength(), line.getCompressedLength());
        // Reading keeps the deflated bytes exactly as stored; nothing is inflated until decompress
        // is called.
        EXPECT_EQ(std::memcmp(back.getCompressedData(), line.getCompressedData(), line.getCompressedLength()), 0);
        ASSERT_TRUE(back.decompress());
        EXPECT_EQ(back.getStatus(), ScanLineDecompressed);
        EXPECT_TRUE(back.checkConsistency(width, false));
        for (int i = 0; i < width; ++i)
            ASSERT_EQ(back.getSample(i), row[i]) << i;
    }
}

TEST(ScanLine, DeflatedDataIsALittleEndianZlibStreamWithoutTrailer)
{
    std::vector<uint16_t> row = {0x0102, 0xa0b0, 7, 0, 65535};
    ScanLine line(5, 0, ScanLineRaw, 0, nullptr);
    fill(line, row);
    ASSERT_TRUE(line.compress());
    const unsigned char* data = line.getCompressedData();
    const int n = line.getCompressedLength();
    ASSERT_GT(n, 4);
    // 0x78 is the usual first byte of a zlib stream: deflate with a 32 KiB window.
    EXPECT_EQ(data[0], 0x78);
    // These four bytes are the length fields of an empty stored block, which zlib emits on a sync
    // flush. The stream ends there, with no final block and no checksum.
    EXPECT_EQ(std::memcmp(data + n - 4, "\x00\x00\xff\xff", 4), 0);
    // Plain zlib inflates it to the samples as little-endian words.
    unsigned char out[10];
    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = n;
    zs.next_out = out;
    zs.avail_out = sizeof out;
    // Z_OK and not Z_STREAM_END, because the stream has no final block. A reader that waits for
    // the end of the stream would reject sound data.
    EXPECT_EQ(inflate(&zs, Z_NO_FLUSH), Z_OK);
    inflateEnd(&zs);
    // Low byte first: 0x0102 becomes 02 01 and 0xa0b0 becomes b0 a0.
    const unsigned char expected[10] = {0x02, 0x01, 0xb0, 0xa0, 7, 0, 0, 0, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
}

TEST(ScanLine, EmptyLineRecordIsTheSingleByteZero)
{
    ScanLine line(12, 0, 0, nullptr);
    QByteArray bytes = writeRecord(line);
    QByteArray expected;
    QDataStream e(&expected, QIODevice::WriteOnly);
    e.setVersion(QDataStream::Qt_3_3);
    // The length is 1 and the one data byte is the character '0' (0x30), not a zero byte. With the
    // two doubles the record takes 8 + 8 + 4 + 1 = 21 bytes.
    e << 0.0 << 0.0 << qint32(1);
    expected.append('0');
    EXPECT_EQ(bytes, expected);

    StatisticsFlag flag(true);
    // Starts as Raw, so the check shows that reading an empty record also resets a line that was
    // in use.
    ScanLine back(12, 0, ScanLineRaw, 0, nullptr);
    ASSERT_TRUE(readRecord(back, bytes));
    EXPECT_EQ(back.getStatus(), ScanLineEmpty);
    EXPECT_TRUE(back.checkConsistency(12, false));
    EXPECT_FALSE(back.decompress());

    // Statistics stored with an empty record describe no samples: reading
    // clears them, and a line written again carries zeros.
    QByteArray stale;
    QDataStream s(&stale, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_3_3);
    s << 1234.5 << 99.25 << qint32(1);
    stale.append('0');
    ScanLine emptied(12, 0, 0, nullptr);
    emptied.setStatistics(7.0, 8.0);
    ASSERT_TRUE(readRecord(emptied, stale));
    EXPECT_EQ(emptied.getStatus(), ScanLineEmpty);
    EXPECT_EQ(emptied.getMean(), 0.0);
    EXPECT_EQ(emptied.getVariance(), 0.0);
    EXPECT_EQ(writeRecord(emptied), expected);
}

TEST(ScanLine, RecordWithoutStatisticsIsReadWhenTheFlagIsClear)
{
    std::vector<uint16_t> row = randomRow(50, 3);
    ScanLine line(50, 0, ScanLineRaw, 0, nullptr);
    fill(line, row);
    // The record is written with its statistics whatever the flag says, so the first two doubles
    // are cut off here to get the shorter form.
    QByteArray bytes = writeRecord(line).mid(16); // drop mean and variance
    ScanLine back(50, 0, 0, nullptr);
    ASSERT_TRUE(readRecord(back, bytes));
    ASSERT_TRUE(back.decompress());
    EXPECT_EQ(back.getSample(49), row[49]);
}

TEST(ScanLine, CorruptOrShortDataNeverGivesSamples)
{
    std::vector<uint16_t> row = randomRow(300, 11);
    ScanLine good(300, 0, ScanLineRaw, 0, nullptr);
    fill(good, row);
    ASSERT_TRUE(good.compress());

    struct Case {
        const char* name;
        int width; // the width the damaged line claims
        int cut;   // bytes dropped from the end
        bool flipHeader;
    };
    // The good data inflates to 300 samples, 600 bytes. A width of 400 needs 800 bytes, so
    // inflation runs out early; a width of 1 << 28 would need 512 MiB, far beyond what deflate can
    // pack into a few hundred bytes.
    const Case cases[] = {
        {"truncated data", 300, 40, false},
        {"bad zlib header", 300, 0, true},
        {"row wider than its data", 400, 0, false},
        // No deflated data of that length holds so long a row: refused
        // before room is made for it.
        {"row wider than any inflation of its data", 1 << 28, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data(reinterpret_cast<const char*>(good.getCompressedData()), good.getCompressedLength() - c.cut);
        if (c.flipHeader)
            data[0] = static_cast<char>(0x12);
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        // Length and data only: lineStatisticsPresent is clear here, so read expects no statistics
        // in front.
        out << qint32(data.size());
        out.writeRawData(data.constData(), data.size());

        ScanLine line(c.width, 0, 0, nullptr);
        // Reading succeeds even for damaged data, since the length matches the bytes that follow.
        // The damage shows only on inflation.
        ASSERT_TRUE(readRecord(line, record));
        EXPECT_FALSE(line.decompress());
        EXPECT_EQ(line.getStatus(), ScanLineCompressed);
        EXPECT_EQ(line.getSamples(), nullptr);
        EXPECT_EQ(line.getSample(0), 0);
        // Both makeRaw and subsample need the samples, so they fail too and must leave the
        // deflated bytes in place.
        EXPECT_FALSE(line.makeRaw());
        EXPECT_EQ(line.getStatus(), ScanLineCompressed);
        EXPECT_FALSE(line.subsample(2));
        EXPECT_TRUE(line.checkConsistency(c.width, false));
        // The damaged data stays as read (it is written back unchanged), and
        // a sound record read into the line afterwards inflates.
        EXPECT_EQ(writeRecord(line).mid(16), record);
        ScanLine sound(300, 0, ScanLineRaw, 0, nullptr);
        fill(sound, row);
        ASSERT_TRUE(readRecord(line, writeRecord(sound).mid(16)));
        // The sound record holds 300 samples, so it can fill only a line that claims that width.
        if (c.width == 300) {
            ASSERT_TRUE(line.decompress());
            EXPECT_EQ(line.getSample(299), row[299]);
        }
    }
}

// Rows of one value deflate about a thousand to one, the most deflate does:
// the bound on what a block can hold keeps them readable.
TEST(ScanLine, RowsAtTheHighestCompressionStillInflate)
{
    // The widest row is 2 MiB of zeros, which deflates to roughly 2 KB. A bound set too tight
    // would refuse it.
    for (int width : {1, 5000, 1 << 20}) {
        SCOPED_TRACE(width);
        ScanLine line(width, 0, ScanLineRaw, 0, nullptr);
        fill(line, std::vector<uint16_t>(static_cast<size_t>(width), 0));
        ASSERT_TRUE(line.compress());
        ScanLine back(width, 0, 0, nullptr);
        ASSERT_TRUE(readRecord(back, writeRecord(line).mid(16)));
        ASSERT_TRUE(back.decompress());
        EXPECT_EQ(back.getSample(width - 1), 0);
    }
}

TEST(ScanLine, CutOrImpossibleRecordsAreRefused)
{
    std::vector<uint16_t> row = randomRow(64, 5);
    ScanLine line(64, 0, ScanLineRaw, 0, nullptr);
    fill(line, row);
    QByteArray bytes = writeRecord(line);
    StatisticsFlag flag(true);
    // Mean takes bytes 0-7, variance 8-15, the length 16-19 and data starts at 20. The cuts leave
    // nothing, the mean alone, one byte of the length, one byte of data, and all but the last
    // byte.
    for (int cut : {0, 8, 17, 21, int(bytes.size()) - 1}) {
        SCOPED_TRACE(cut);
        ScanLine back(64, 0, 0, nullptr);
        EXPECT_FALSE(readRecord(back, bytes.left(cut)));
        EXPECT_EQ(back.getStatus(), ScanLineEmpty);
    }
    // Lengths the stream cannot hold are refused before anything is allocated.
    for (qint32 length : {-5, 0x7fffffff}) {
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        out << 0.0 << 0.0 << length;
        ScanLine back(64, 0, 0, nullptr);
        EXPECT_FALSE(readRecord(back, record));
        EXPECT_EQ(back.getStatus(), ScanLineEmpty);
    }
}

TEST(ScanLine, StateTransitions)
{
    std::vector<uint16_t> row = randomRow(20, 9);
    ScanLine line(20, 40, 0, nullptr);
    EXPECT_EQ(line.getStatus(), ScanLineEmpty);
    EXPECT_EQ(line.getRawOffset(), 40);
    ASSERT_TRUE(line.makeRaw());
    EXPECT_EQ(line.getStatus(), ScanLineRaw);
    EXPECT_EQ(line.getSample(3), 0); // an emptied line starts zeroed
    ASSERT_TRUE(line.setSamples(row.data()));
    EXPECT_TRUE(line.checkConsistency(20, false));

    // Asking a Raw line to decompress is allowed and ends with both the samples and a deflated
    // copy in the line.
    ASSERT_TRUE(line.decompress()); // Raw: compressed and inflated again
    EXPECT_EQ(line.getStatus(), ScanLineDecompressed);
    EXPECT_TRUE(line.checkConsistency(20, false));

    // A change to a Decompressed line drops the stale deflated copy.
    ASSERT_TRUE(line.setSample(2, 1234));
    EXPECT_EQ(line.getStatus(), ScanLineRaw);
    ASSERT_TRUE(line.compress());
    ASSERT_TRUE(line.decompress());
    EXPECT_EQ(line.getSample(2), 1234);
    // Valid indexes run from 0 to 19. Outside them a write is refused and a read gives 0.
    EXPECT_FALSE(line.setSample(20, 1));
    EXPECT_EQ(line.getSample(20), 0);
    EXPECT_EQ(line.getSample(-1), 0);

    uint16_t* own = new uint16_t[20];
    EXPECT_TRUE(line.decompress(own)); // already Decompressed: frees the caller's buffer
    // The array now belongs to the caller, who must delete[] it. The line falls back to its
    // deflated copy, and a second take finds nothing.
    uint16_t* taken = line.takeSamples();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken[2], 1234);
    delete[] taken;
    EXPECT_EQ(line.getStatus(), ScanLineCompressed);
    EXPECT_EQ(line.takeSamples(), nullptr);

    uint16_t* buffer = new uint16_t[20];
    // The line inflates into the given buffer and keeps it as its own, so the test does not delete
    // it.
    ASSERT_TRUE(line.decompress(buffer));
    EXPECT_EQ(line.getSamples(), buffer);
    line.dropSamples();
    EXPECT_EQ(line.getStatus(), ScanLineCompressed);
    // The samples are inflated again and the deflated copy is dropped: sample 2 still reads 1234
    // in the copy below.
    ASSERT_TRUE(line.makeRaw());
    EXPECT_EQ(line.getStatus(), ScanLineRaw);
    EXPECT_EQ(line.getCompressedLength(), 0);

    // The copy has its own sample array, so either line can change or go away without the other.
    ScanLine copy;
    ASSERT_TRUE(copy.assign(line));
    EXPECT_EQ(copy.getStatus(), ScanLineRaw);
    EXPECT_EQ(copy.getSample(2), 1234);
    EXPECT_NE(copy.getSamples(), line.getSamples());

    // Clearing drops the samples but keeps the width.
    line.clear();
    EXPECT_EQ(line.getStatus(), ScanLineEmpty);
    EXPECT_EQ(line.getSampleCount(), 20);
}

TEST(ScanLine, StatisticsOfNonZeroSamples)
{
    struct Case {
        std::vector<uint16_t> row;
        double mean, variance;
    };
    // Zeros count as no measurement. For 2, 4, 6 the mean is 4 and the squared deviations sum to 4
    // + 0 + 4 = 8, divided by n - 1 = 2 gives 4. A single value has variance 0, and a row of zeros
    // gives 0 for both.
    const Case cases[] = {
        {{0, 0, 0}, 0.0, 0.0},
        {{0, 500, 0}, 500.0, 0.0},
        {{2, 0, 4, 6}, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        ScanLine line(static_cast<int>(c.row.size()), 0, ScanLineRaw, 0, nullptr);
        fill(line, c.row);
        line.computeStatistics();
        EXPECT_DOUBLE_EQ(line.getMean(), c.mean);
        EXPECT_DOUBLE_EQ(line.getVariance(), c.variance);
    }
}

TEST(ScanLine, SubsampleFromStartOrFromStepEnd)
{
    std::vector<uint16_t> row = {10, 11, 12, 13, 14};
    struct Case {
        bool fromEnd;
        std::vector<uint16_t> kept;
    };
    // With step 2, counting from the start keeps indexes 0, 2 and 4. Counting from the end of each
    // step keeps 1 and 3, and the lone last sample is lost because its step is incomplete.
    const Case cases[] = {{false, {10, 12, 14}}, {true, {11, 13}}};
    for (const Case& c : cases) {
        lineSubsampleFromStepEnd = c.fromEnd;
        ScanLine line(5, 0, ScanLineRaw, 0, nullptr);
        fill(line, row);
        ASSERT_TRUE(line.subsample(2));
        lineSubsampleFromStepEnd = false;
        EXPECT_EQ(line.getStatus(), ScanLineCompressed);
        ASSERT_EQ(line.getSampleCount(), static_cast<int>(c.kept.size()));
        ASSERT_TRUE(line.decompress());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(line.getSample(static_cast<int>(i)), c.kept[i]);
    }
    // An empty line has nothing to thin out, which counts as success; a step of 0 is an error.
    ScanLine empty(5, 0, 0, nullptr);
    EXPECT_TRUE(empty.subsample(2));
    EXPECT_EQ(empty.getStatus(), ScanLineEmpty);
    ScanLine line(5, 0, ScanLineRaw, 0, nullptr);
    EXPECT_FALSE(line.subsample(0));
}
