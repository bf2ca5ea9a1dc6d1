// A scanner scan opened from a QJC file and limited as a scan node loads it
// gives the same layers, line states, masks, header values and status as it
// did before the load was made faster. The digests below were recorded with
// that earlier load; the fixtures hold several line lengths, lines whose
// zlib data is odd or damaged in the ways a file can hold, and files cut
// short. Each is loaded on one thread and on all of them: the threads must
// not change the result.
#include "QjcFixture.h"

#include "math/WorkerPool.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::uint16_t loadDigestIntensity(int c, int r) { return static_cast<std::uint16_t>((c * 37 + r * 101) % 700); }
std::uint16_t loadDigestRange(int c, int r) { return static_cast<std::uint16_t>((c * 997 + r * 1301) % 40000); }

std::vector<std::uint16_t> loadDigestColumn(int c, int rows, bool rangeLayer)
{
    std::vector<std::uint16_t> values(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        values[static_cast<size_t>(r)] = rangeLayer ? loadDigestRange(c, r) : loadDigestIntensity(c, r);
    return values;
}

std::vector<unsigned char> loadDigestBytes(const std::vector<std::uint16_t>& values)
{
    std::vector<unsigned char> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(values[i] & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(values[i] >> 8);
    }
    return bytes;
}

// A whole zlib stream: final block and check value.
std::vector<unsigned char> loadDigestFinishedStream(const std::vector<unsigned char>& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 5);
    out.resize(size);
    return out;
}

// The stream a line stores: ended by a full flush, no final block.
std::vector<unsigned char> loadDigestFlushedStream(const std::vector<unsigned char>& raw, int flush = Z_FULL_FLUSH)
{
    z_stream z {};
    deflateInit(&z, 5);
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<unsigned char*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The two header bytes given, with the check bits made right.
void loadDigestHeader(std::vector<unsigned char>& stream, unsigned char cmf, unsigned char flagBits)
{
    stream[0] = cmf;
    const unsigned flg = flagBits & 0xe0u;
    stream[1] = static_cast<unsigned char>(flg + (31 - (cmf * 256u + flg) % 31) % 31);
}

enum class OddLines { None, Some };

// columns x rows, intensity and range, scanner type 14, column records.
void loadDigestBuild(ScanFile& scan, int columns, int rows, OddLines odd)
{
    scan.width = columns;
    scan.height = rows;
    scan.hasIntensityFlag = 1;
    scan.hasRangeFlag = 1;
    qjctest::setParameters(scan, qjctest::parameterBlock({ { 1, 14 }, { 4, columns / 2 } }));
    for (LineStore* store : { &scan.intensity, &scan.range }) {
        ASSERT_TRUE(store->createRaw(columns, rows, 0));
        const bool rangeLayer = store == &scan.range;
        for (int c = 0; c < columns; ++c)
            store->setLine(c, loadDigestColumn(c, rows, rangeLayer).data());
        store->compressAll();
    }
    scan.lineInfo.assign(static_cast<size_t>(columns), LineInfo());
    for (int c = 0; c < columns; ++c)
        scan.lineInfo[static_cast<size_t>(c)].value[3] = 1000 + 7 * c;
    // An empty line in each layer.
    scan.intensity.getLine(columns / 2)->clear();
    scan.range.getLine(columns - 1)->clear();
    if (odd == OddLines::None)
        return;

    std::vector<std::vector<unsigned char>> streams;
    auto raw = [&](int c) { return loadDigestBytes(loadDigestColumn(c, rows, c % 2 == 1)); };
    // A whole stream whose check value is right, one where it is wrong.
    streams.push_back(loadDigestFinishedStream(raw(0)));
    streams.push_back(loadDigestFinishedStream(raw(1)));
    streams.back().back() ^= 0x5a;
    // A preset dictionary asked for; a header whose check bits are wrong; a
    // window larger than zlib allows; a small window; another method.
    streams.push_back(loadDigestFlushedStream(raw(2)));
    loadDigestHeader(streams.back(), 0x78, 0x20);
    streams.push_back(loadDigestFlushedStream(raw(3)));
    streams.back()[1] ^= 0x01;
    streams.push_back(loadDigestFlushedStream(raw(4)));
    loadDigestHeader(streams.back(), 0x88, 0x80);
    streams.push_back(loadDigestFlushedStream(raw(5)));
    loadDigestHeader(streams.back(), 0x28, 0x80);
    streams.push_back(loadDigestFlushedStream(raw(6)));
    loadDigestHeader(streams.back(), 0x77, 0x80);
    // Cut short; damaged in its middle; a row too short and one too long.
    streams.push_back(loadDigestFlushedStream(raw(7)));
    streams.back().resize(streams.back().size() / 2);
    streams.push_back(loadDigestFlushedStream(raw(8)));
    for (size_t i = streams.back().size() / 3; i < streams.back().size() / 3 + 6; ++i)
        streams.back()[i] ^= 0xa5;
    {
        std::vector<unsigned char> shortRow = raw(9);
        shortRow.resize(shortRow.size() - 4);
        streams.push_back(loadDigestFlushedStream(shortRow));
        std::vector<unsigned char> longRow = raw(10);
        longRow.insert(longRow.end(), 40, 0x11);
        streams.push_back(loadDigestFlushedStream(longRow));
    }
    // A finished stream without its check value; one ended by a sync flush
    // followed by a final empty block and the check; data after a finished
    // stream; only the two header bytes; three bytes.
    streams.push_back(loadDigestFinishedStream(raw(11)));
    streams.back().resize(streams.back().size() - 4);
    {
        std::vector<unsigned char> bytes = raw(12);
        z_stream z {};
        deflateInit(&z, 5);
        std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64);
        z.next_in = bytes.data();
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_SYNC_FLUSH);
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        streams.push_back(out);
    }
    streams.push_back(loadDigestFinishedStream(raw(13)));
    streams.back().insert(streams.back().end(), { 1, 2, 3, 4, 5 });
    streams.push_back({ 0x78, 0x5e });
    streams.push_back({ 0x78, 0x5e, 0x00 });
    // Raw deflate data with no zlib header at all.
    {
        std::vector<unsigned char> bytes = raw(14);
        z_stream z {};
        deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64);
        z.next_in = bytes.data();
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.resize(z.total_out);
        deflateEnd(&z);
        streams.push_back(out);
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        const int c = static_cast<int>(i) % columns;
        LineStore& store = i % 2 == 0 ? scan.range : scan.intensity;
        store.getLine(c)->setRecord(streams[i].data(), static_cast<int>(streams[i].size()));
    }
}

struct LoadDigestHash {
    std::uint64_t h = 1469598103934665603ULL;
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ULL;
        }
    }
    void number(long long v) { bytes(&v, sizeof v); }
    void mask(const ImageMask& m)
    {
        number(m.getType());
        number(m.getWidth());
        number(m.getHeight());
        number(m.isApplied());
        number(m.isShown());
        number(m.getWordCount());
        if (m.getBits())
            bytes(m.getBits(), sizeof(std::uint32_t) * static_cast<size_t>(m.getWordCount()));
        bytes(m.getScanName(), std::strlen(m.getScanName()));
    }
};

std::string loadDigestOf(ScannerScan& scan, int status)
{
    LoadDigestHash d;
    d.number(status);
    d.number(scan.width);
    d.number(scan.height);
    d.number(static_cast<long long>(scan.lineInfo.size()));
    for (int id : { 15050, 15051, 15052, 15053 })
        d.number(scan.getParamInt(id, -12345));
    d.number(scan.intensityLow);
    d.number(scan.intensityHigh);
    if (scan.lookupBuffer)
        d.bytes(scan.lookupBuffer, static_cast<size_t>(scan.lookupBufferSize));
    for (LineStore* store : { &scan.intensity, &scan.range }) {
        d.number(store->lineCount);
        d.number(store->lineLength);
        std::vector<std::uint16_t> column(static_cast<size_t>(std::max(scan.height, 0)));
        for (int c = 0; c < store->lineCount; ++c) {
            const ScanLine* line = store->getLine(c);
            d.number(line ? line->getStatus() : -1);
            d.number(line ? line->isDamaged() : -1);
            store->getColumn(c, scan.height, column.data());
            d.bytes(column.data(), column.size() * sizeof(std::uint16_t));
        }
    }
    for (ListNode<ImageMask>* node = scan.masks.head; node; node = node->next)
        if (node->item)
            d.mask(*node->item);
    d.mask(scan.combinedMask);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(d.h));
    return text;
}

struct LoadDigestCase {
    const char* name;
    int columns;
    int rows;
    OddLines odd;
    // Bytes cut off the end of the file (a percentage of its size).
    int cutPercent;
    int status;
    const char* digest;
};

// Test lists name a case by what it holds.
void PrintTo(const LoadDigestCase& c, std::ostream* out) { *out << c.name; }

class ScanLoadDigest : public ::testing::TestWithParam<LoadDigestCase> {
protected:
    void TearDown() override { setWorkerThreadCount(0); }
};

TEST_P(ScanLoadDigest, LoadedScanIsTheSameAsBefore)
{
    const LoadDigestCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("digest.qjc");
    {
        ScanFile source;
        loadDigestBuild(source, c.columns, c.rows, c.odd);
        ASSERT_TRUE(qjctest::writeFile(source, path));
    }
    if (c.cutPercent > 0) {
        QByteArray bytes = qjctest::fileBytes(path);
        bytes.chop(bytes.size() * c.cutPercent / 100);
        qjctest::putFileBytes(path, bytes);
    }
    const bool progress = scanFileProgressEnabled;
    scanFileProgressEnabled = false;
    for (int threads : { 1, 0 }) {
        setWorkerThreadCount(threads);
        ScannerScan scan;
        const int status = scan.openScanWithoutBoxes(path.toStdString(), false, 24.0f);
        if (status == ScanFileReadOk)
            scan.setLimits(100, 600, 5000, 35000, 0);
        EXPECT_EQ(status, c.status) << c.name << " threads " << threads;
        EXPECT_EQ(loadDigestOf(scan, status), c.digest) << c.name << " threads " << threads;
    }
    scanFileProgressEnabled = progress;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScanLoadDigest,
    ::testing::Values(LoadDigestCase { "short lines", 37, 7, OddLines::None, 0, ScanFileReadOk, "061bed0b288417db" },
        LoadDigestCase { "medium lines", 12, 300, OddLines::None, 0, ScanFileReadOk, "2481c38fccc843f0" },
        LoadDigestCase { "lines past the zlib window", 4, 20000, OddLines::None, 0, ScanFileReadOk, "60e7e85920bd971a" },
        LoadDigestCase { "odd and damaged line data", 20, 300, OddLines::Some, 0, ScanFileReadOk, "ebc14d430da9de06" },
        LoadDigestCase { "odd line data, short lines", 40, 9, OddLines::Some, 0, ScanFileReadOk, "9e79dcc6d6ea216b" },
        LoadDigestCase { "cut inside the range lines", 12, 300, OddLines::None, 25, ScanFileDamaged, "a6181efff288f22d" },
        LoadDigestCase { "cut inside the intensity lines", 12, 300, OddLines::None, 70, ScanFileDamaged, "a6181efff288f22d" }),
    [](const ::testing::TestParamInfo<LoadDigestCase>& info) { return std::to_string(info.index); });

} // namespace
