/*
 * Checks LineStore, a store of 16-bit scan lines, mostly by writing a store to a byte block,
 * reading it back and comparing samples, line states and stream position. Helpers near the top
 * fill a store from a pattern, write it with an end marker and open streams on the result; later
 * helpers build mixed blocks and compare stores line by line. Three process-wide settings steer
 * the results: lineStatisticsPresent, the worker thread count and LineStore::readPieceBytes. The
 * flag must have the same value when a block is written and when it is read, so tests set these
 * values first and put them back afterwards.
 */
#include "scanfiles/LineStore.h"

#include "math/WorkerPool.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanLine.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

// Stream settings of the scan files.
void prepare(QDataStream& stream)
{
    // Writer and reader streams both pass through here, so their settings agree. The tests that
    // patch or spoil header words byte by byte also count on the high byte coming first.
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setVersion(QDataStream::Qt_3_3);
}

using Pattern = std::function<std::uint16_t(int column, int row)>;

// A store of plain lines filled from the pattern, then compressed as the
// readers leave it.
void fill(LineStore& store, int columns, int rows, const Pattern& pattern)
{
    // A failed ASSERT returns from this helper only, not from the test that called it; the macro
    // also requires the function to return void.
    ASSERT_TRUE(store.createRaw(columns, rows, 0));
    std::vector<std::uint16_t> values(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            values[static_cast<size_t>(r)] = pattern(c, r);
        // One buffer serves all columns, which works only as long as setLine takes the values over
        // before it returns.
        store.setLine(c, values.data());
    }
    store.compressAll();
}

// Returns the block followed by a four-byte marker, so a reader that stops at the right place
// finds the marker next. The returned size includes those four bytes: cutting 7 bytes off the end
// removes the marker and 3 bytes of the last record. The checks are EXPECT because ASSERT cannot
// be used in a function that returns a value.
QByteArray writeBlock(LineStore& store, const std::list<PartialRect>& partials = {}, ImageMask* mask = nullptr,
                      bool keep = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    prepare(out);
    EXPECT_EQ(store.writeBlock(out, partials, mask, keep), 1);
    out << static_cast<qint32>(0x5a5a5a5a); // marks the end of the block
    return bytes;
}

// A stream over a written block, set up as the readers set theirs up.
struct BlockStream {
    // The device is opened before the stream is attached, so the stream can be read as soon as the
    // object exists.
    explicit BlockStream(const QByteArray& data)
        : bytes(data)
        , buffer(&bytes)
    {
        buffer.open(QIODevice::ReadOnly);
        in.setDevice(&buffer);
        prepare(in);
    }
    // The buffer holds the address of this array, so the array has to be declared before it and
    // outlive it. Members are built in the order of declaration.
    QByteArray bytes;
    QBuffer buffer;
    QDataStream in;
};

// Where the records of a written block start, from its offset table.
std::vector<qint32> recordOffsets(const QByteArray& block)
{
    QDataStream at(block);
    prepare(at);
    qint32 count = 0, length = 0, offsets = 0;
    // The header is three words: the line count, the line length and the number of offsets that
    // follow. That number sizes the vector unchecked, so this is for undamaged blocks. The offsets
    // count from the start of the block, so a caller can use them directly as indices into its
    // bytes.
    at >> count >> length >> offsets;
    std::vector<qint32> offset(static_cast<size_t>(offsets));
    for (qint32& o : offset)
        at >> o;
    return offset;
}

// The block of a store of columns x rows filled from the pattern.
QByteArray patternBlock(int columns, int rows, const Pattern& pattern)
{
    // The result ends with the marker from writeBlock, and its records carry statistics or not
    // according to lineStatisticsPresent at the time of the call.
    LineStore store;
    fill(store, columns, rows, pattern);
    return writeBlock(store);
}

// The flag is global and decides whether a record has 16 bytes of statistics ahead of its length.
// It is cleared after each test so that tests outside the fixture do not inherit it.
struct LineStoreFixture : ::testing::Test {
    void SetUp() override { lineStatisticsPresent = true; }
    void TearDown() override { lineStatisticsPresent = false; }
};

// One kind of sample data for the round trip. With packed set, the test packs the store two by two
// before writing, so the pattern must stay within 4 bits.
struct Layer {
    const char* name;
    Pattern pattern;
    bool packed;
};

// The patterns differ in how they vary: the first wraps around 16 bits (column 1, row 1 gives
// 112648, stored as 47112), the second has an all-zero column 5, the third puts a counter in the
// high byte (column 3, row 4 gives 256 + 7 = 263), and the last is masked to 0 to 15 so that it
// survives packing.
const Layer layers[] = {
    {"intensity", [](int c, int r) { return static_cast<std::uint16_t>((c * 7919 + r * 104729) & 0xffff); }, false},
    {"range", [](int c, int r) { return static_cast<std::uint16_t>(c == 5 ? 0 : 2000 + 3 * r + c); }, false},
    {"encoder", [](int c, int r) { return static_cast<std::uint16_t>(((r % 3) << 8) | ((c + r) & 0xff)); }, false},
    {"fine range", [](int c, int r) { return static_cast<std::uint16_t>((c * 3 + r * 5) & 0xf); }, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of raw bytes. It has to stay in the namespace of Layer to be found.
void PrintTo(const Layer& layer, std::ostream* os)
{
    *os << layer.name;
}

// Joins the fixture to the parameter, so the statistics flag is set and cleared around each layer.
class LineStoreLayers : public LineStoreFixture, public ::testing::WithParamInterface<Layer> {};

} // namespace

// Fills, optionally packs, writes and reads back a 16 x 24 store, then compares pixel by pixel.
// Packing turns it into 8 lines of 12 cells, but get is still asked with image columns and rows.
TEST_P(LineStoreLayers, BlockRoundTripKeepsEverySample)
{
    const Layer& layer = GetParam();
    const int columns = 16;
    const int rows = 24;
    LineStore store;
    fill(store, columns, rows, layer.pattern);
    if (layer.packed)
        store.pack(2, 2);
    const QByteArray bytes = writeBlock(store);

    // QBuffer takes a non-const array; opening it read-only means the cast never leads to a change
    // of the bytes.
    QBuffer buffer(const_cast<QByteArray*>(&bytes));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    prepare(in);
    LineStore back;
    ASSERT_EQ(back.readBlock(in), 1);
    EXPECT_EQ(back.storeStatus, 1);
    qint32 marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 0x5a5a5a5a) << "the stream stands after the block";
    if (layer.packed) {
        // The header names only stored lines and their length, so the size of the unpacked image
        // has to be given before get can find a pixel inside a cell.
        back.setPacking(columns, rows);
        EXPECT_EQ(back.lineCount, columns / 2);
    } else {
        EXPECT_EQ(back.lineCount, columns);
    }
    // The writing store holds the offsets it wrote, so equality shows that the table was read back
    // as it went out.
    EXPECT_EQ(back.lineOffsets, store.lineOffsets);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(back.get(c, r), layer.pattern(c, r)) << layer.name << " " << c << "," << r;
}

INSTANTIATE_TEST_SUITE_P(EveryLayer, LineStoreLayers, ::testing::ValuesIn(layers),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "fine range" becomes "fine_range".
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

// Reads two column ranges of a block and checks that the other columns stay zero, apart from the
// last line.
TEST_F(LineStoreFixture, ColumnBoxReadsExactlyTheStoredSamples)
{
    // The added 1 keeps each sample above zero, so a zero from get can only mean that the column
    // was not loaded.
    const Pattern pattern = [](int c, int r) { return static_cast<std::uint16_t>(1 + c * 100 + r); };
    LineStore store;
    fill(store, 20, 9, pattern);
    const QByteArray bytes = writeBlock(store);

    QBuffer buffer(const_cast<QByteArray*>(&bytes));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    prepare(in);
    LineStore part;
    // The first two numbers are a half-open column range: these boxes ask for columns 3 to 6 and
    // 12 to 13.
    std::list<LoadBox> boxes {{3, 7, false, 0, 0}, {12, 14, false, 0, 0}};
    ASSERT_EQ(part.readBlockBoxes(in, boxes), 1);
    qint32 marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 0x5a5a5a5a);
    for (int c = 0; c < 20; ++c) {
        const bool inBox = (c >= 3 && c < 7) || (c >= 12 && c < 14) || c == 19; // the last line is read to end the block
        for (int r = 0; r < 9; ++r)
            ASSERT_EQ(part.get(c, r), inBox ? pattern(c, r) : 0) << c << "," << r;
    }

    // A later load of the same file reads further columns with the table of
    // the first load.
    buffer.seek(0);
    std::list<LoadBox> more {{0, 2, false, 0, 0}};
    ASSERT_EQ(part.readBlockBoxes(in, more), 1);
    EXPECT_EQ(part.get(1, 4), pattern(1, 4));
    // Column 9 is in none of the boxes of either load, so the second load must not have brought it
    // in.
    EXPECT_EQ(part.get(9, 4), 0);
}

TEST_F(LineStoreFixture, InflatingLinesOnAllCoresLeavesWhatReadingEveryPixelLeaves)
{
    // A block read from a file, one line of it damaged, inflated whole on
    // one and on several threads, and read pixel by pixel: every line ends
    // in the same state with the same values, and the damaged one stays
    // compressed and is counted.
    const int columns = 300, rows = 500, damaged = 123;
    const Pattern pattern = [](int c, int r) { return static_cast<std::uint16_t>((c * 7919 + r * r) & 0xffff); };
    LineStore source;
    fill(source, columns, rows, pattern);
    QByteArray bytes = writeBlock(source);
    {
        // The record of the damaged line: past the table, its statistics
        // and its length come the deflated bytes; spoil some of them.
        const int data = recordOffsets(bytes)[damaged] + 16 + 4;
        // Only bytes 8 to 39 of the deflated data change; the offsets and the length word stay
        // intact. The block therefore still reads with result 1, and the damage shows only when
        // the line is inflated.
        for (int k = 8; k < 40; ++k)
            bytes[data + k] = static_cast<char>(bytes[data + k] ^ 0x5b);
    }
    const auto read = [&](LineStore& store) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        prepare(in);
        ASSERT_EQ(store.readBlock(in), 1);
    };
    // The reference is inflated through get alone, one pixel after another, which gives the state
    // the common inflating has to match.
    LineStore reference;
    read(reference);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            reference.get(c, r);
    ASSERT_EQ(reference.getLine(damaged)->getStatus(), ScanLineCompressed);

    for (int threads : {1, 5}) {
        SCOPED_TRACE(threads);
        setWorkerThreadCount(threads);
        LineStore store;
        read(store);
        // A range first, then the rest, as callers may ask.
        EXPECT_EQ(store.inflateLines(10, 50), 0);
        EXPECT_EQ(store.getLine(9)->getStatus(), ScanLineCompressed);
        EXPECT_EQ(store.inflateLines(-5, columns + 5), 1);
        EXPECT_EQ(store.inflateLines(0, columns), 1) << "the damaged line is tried again, the others are done";
        for (int c = 0; c < columns; ++c) {
            const ScanLine* mine = store.getLine(c);
            const ScanLine* theirs = reference.getLine(c);
            ASSERT_EQ(mine->getStatus(), theirs->getStatus()) << c;
            // The damaged line is still compressed and has no plain samples to compare.
            if (c == damaged)
                continue;
            ASSERT_EQ(std::vector<std::uint16_t>(mine->getSamples(), mine->getSamples() + rows),
                      std::vector<std::uint16_t>(theirs->getSamples(), theirs->getSamples() + rows))
                << c;
        }
    }
    // The thread count is process-wide and would otherwise carry over into the tests that follow.
    setWorkerThreadCount(0);
}

TEST_F(LineStoreFixture, FirstLoadClampsBoxesToTheStore)
{
    LineStore store;
    fill(store, 10, 4, [](int c, int r) { return static_cast<std::uint16_t>(c + r + 1); });
    const QByteArray bytes = writeBlock(store);
    struct Case {
        LoadBox box;
        int first, end;
    };
    // Each case gives the requested box and the half-open range of columns expected to be loaded
    // from a store of 10 lines.
    const Case cases[] = {
        {{210, 310, false, 0, 0}, 0, 10}, // wholly beyond: the whole store
        {{4, 15, false, 0, 0}, 4, 10},
        {{10, 12, false, 0, 0}, 10, 10}, // starts at the end: reads nothing
        {{6, 2, false, 0, 0}, 6, 6},
        {{-1, 3, false, 0, 0}, 0, 3}, // a negative start counts as beyond
    };
    for (const Case& c : cases) {
        QBuffer buffer(const_cast<QByteArray*>(&bytes));
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        prepare(in);
        LineStore part;
        const std::list<LoadBox> boxes {c.box};
        ASSERT_EQ(part.readBlockBoxes(in, boxes), 1) << c.box.firstColumn;
        // The caller's request is left as it was.
        EXPECT_EQ(boxes.front().firstColumn, c.box.firstColumn);
        EXPECT_EQ(boxes.front().endColumn, c.box.endColumn);
        // Column 9 is left out because the last line is read whatever the box asks for, even when
        // the box itself is empty.
        for (int col = 0; col < 9; ++col)
            EXPECT_EQ(part.get(col, 0) != 0, col >= c.first && col < c.end) << c.box.firstColumn << " col " << col;
    }
}

TEST_F(LineStoreFixture, DamagedBlocksGiveAFailedStoreInsteadOfReadingOn)
{
    LineStore store;
    fill(store, 6, 5, [](int c, int r) { return static_cast<std::uint16_t>(c * 10 + r + 1); });
    // With 6 lines the table takes bytes 12 to 35, so the first record cannot start before byte
    // 36. The cases below break that layout one word at a time.
    const QByteArray good = writeBlock(store);

    // Word positions in the block: 0 lineCount, 4 lineLength, 8 offsetCount,
    // 12 + 4 i offset i.
    const auto patched = [&](int position, qint32 value) {
        // Works on a copy and stores the value high byte first, as the stream does: 5 becomes 00
        // 00 00 05 and -8 becomes ff ff ff f8.
        QByteArray bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[position + k] = static_cast<char>((value >> (24 - 8 * k)) & 0xff);
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole; // readBlock, else readBlockBoxes of every column
    };
    // An offset of 4 points into the header and table, which end at byte 36. A count of 0x3fffffff
    // offsets would need 4294967292 bytes of table, more than an int can hold. Cutting 20 bytes
    // removes the marker and 16 bytes of the last record.
    const Case cases[] = {
        {"offset past the end", patched(12 + 4 * 2, good.size() + 100), false},
        {"offset inside the table", patched(12 + 4 * 1, 4), false},
        {"negative offset", patched(12, -8), false},
        {"offset count at the limit", patched(8, 0x3fffffff), true},
        {"offset count at the limit (boxes)", patched(8, 0x3fffffff), false},
        {"offset count differs from lines", patched(8, 5), true},
        {"line count beyond the data", patched(0, 100000), true},
        {"negative line count", patched(0, -3), false},
        {"cut short", good.left(good.size() - 20), true},
    };
    for (const Case& c : cases) {
        QBuffer buffer(const_cast<QByteArray*>(&c.bytes));
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        prepare(in);
        LineStore back;
        std::list<LoadBox> boxes {{0, 6, false, 0, 0}};
        // The box covers all 6 columns, so both ways of reading have to meet the damaged word.
        const int result = c.whole ? back.readBlock(in) : back.readBlockBoxes(in, boxes);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(back.storeStatus, 0) << c.what;
        EXPECT_EQ(back.lineCount, 0) << c.what;
        // In the undamaged block this sample is 1, so a zero shows that nothing of the failed read
        // is left in the store.
        EXPECT_EQ(back.get(0, 0), 0) << c.what;
    }
}

TEST_F(LineStoreFixture, LaterLoadsAreClampedAndAFailedOneKeepsTheLoadedLines)
{
    const Pattern pattern = [](int c, int r) { return static_cast<std::uint16_t>(c * 10 + r + 1); };
    BlockStream block(patternBlock(6, 5, pattern));
    LineStore part;
    ASSERT_EQ(part.readBlockBoxes(block.in, {{0, 2, false, 0, 0}}), 1);
    // A box running past the store reads the columns there are.
    block.buffer.seek(0);
    ASSERT_EQ(part.readBlockBoxes(block.in, {{3, 9, false, 0, 0}}), 1);
    // Columns 0 and 1 come from the first load, 3 to 5 from the second: the later load adds lines
    // and does not drop those already there.
    for (int c : {0, 1, 3, 4, 5})
        EXPECT_EQ(part.get(c, 2), pattern(c, 2)) << c;
    EXPECT_EQ(part.get(2, 2), 0);

    // The block cut short: the later load fails, and what it had loaded
    // before stays, the last line too.
    BlockStream cut(block.bytes.left(block.bytes.size() - 8));
    EXPECT_EQ(part.readBlockBoxes(cut.in, {{2, 3, false, 0, 0}}), 0);
    EXPECT_EQ(part.storeStatus, 1);
    for (int c : {0, 1, 3, 4, 5})
        EXPECT_EQ(part.get(c, 2), pattern(c, 2)) << c;
}

TEST_F(LineStoreFixture, PackedStoreReadsTheLinesOfTheImageColumns)
{
    // Two image columns to a stored line: image columns [5, 9) are in
    // lines 2, 3 and 4.
    BlockStream block(patternBlock(6, 4, [](int c, int r) { return static_cast<std::uint16_t>(c * 10 + r + 1); }));
    LineStore part;
    ASSERT_EQ(part.readBlockBoxes(block.in, {{5, 9, false, 0, 0}}, 12), 1);
    for (int line = 0; line < 6; ++line)
        EXPECT_EQ(part.getLine(line)->getStatus() != ScanLineEmpty, line >= 2) << line; // 5: the last line
    block.buffer.seek(0);
    ASSERT_EQ(part.readBlockBoxes(block.in, {{0, 1, false, 0, 0}}, 12), 1);
    EXPECT_NE(part.getLine(0)->getStatus(), ScanLineEmpty);
    EXPECT_EQ(part.getLine(1)->getStatus(), ScanLineEmpty);
}

TEST_F(LineStoreFixture, PartialWriteKeepsOnlyRectanglesAndMaskedPixels)
{
    const Pattern pattern = [](int c, int r) { return static_cast<std::uint16_t>(100 + c * 10 + r); };
    LineStore store;
    fill(store, 8, 6, pattern);
    ImageMask mask("scan", PartialMask, 8, 6);
    mask.fill(false);
    // The row comes first in setBit and testBit, the column second, so this marks row 0 of column
    // 3.
    mask.setBit(0, 3); // kept already outside the rectangle's rows
    // The order is first column, first row, end column, end row, with both ends left out.
    const std::list<PartialRect> partials {{2, 1, 5, 4}}; // columns 2..4, rows 1..3
    const QByteArray bytes = writeBlock(store, partials, &mask, false);

    QBuffer buffer(const_cast<QByteArray*>(&bytes));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    prepare(in);
    LineStore back;
    ASSERT_EQ(back.readBlock(in), 1);
    ASSERT_EQ(back.lineOffsets.size(), 8u);
    for (int c = 0; c < 8; ++c) {
        // A column with nothing to keep still gets a record and an offset that is not zero; it
        // comes back as an empty line.
        ASSERT_NE(back.lineOffsets[static_cast<size_t>(c)], 0) << c;
        const bool columnKept = c >= 2 && c < 5;
        EXPECT_EQ(back.getLine(c)->getStatus() == ScanLineEmpty, !columnKept) << c;
        for (int r = 0; r < 6; ++r) {
            // Pixel (3, 0) lies above the rectangle and survives only through its mask bit. All
            // other pixels outside the rectangle read zero, which no value of the pattern does, as
            // it starts at 100.
            const bool kept = columnKept && ((r >= 1 && r < 4) || (c == 3 && r == 0));
            ASSERT_EQ(back.get(c, r), kept ? pattern(c, r) : 0) << c << "," << r;
        }
    }
    // The writer marks the rectangle in the mask.
    EXPECT_NE(mask.testBit(2, 4), 0u);
    // Row 5 is below the rectangle, so its bit must stay clear.
    EXPECT_EQ(mask.testBit(5, 4), 0u);
    // The store itself is unchanged.
    EXPECT_EQ(store.get(0, 0), pattern(0, 0));
}

TEST_F(LineStoreFixture, LegacyBlockReadsRowRecords)
{
    // Version-1 block: count, length, base, then one record per row holding
    // that row of every line.
    const int columns = 5;
    const int rows = 3;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        prepare(out);
        out << qint32(columns) << qint32(rows) << qint32(0);
        for (int r = 0; r < rows; ++r) {
            // A scan line is borrowed to hold one row across all columns, since in this layout a
            // record runs across the image and the reader has to turn rows into lines.
            ScanLine row(columns, 0, ScanLineRaw, 0, nullptr);
            for (int c = 0; c < columns; ++c)
                row.setSample(c, static_cast<std::uint16_t>(r * 10 + c + 1));
            ASSERT_TRUE(row.write(out));
        }
    }
    for (int order : {1, 999}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        prepare(in);
        LineStore store;
        // The limit counts a line as at least 32 values. These lines have 3 rows, so 5 * 32 = 160
        // has to be allowed although only 15 samples exist.
        ASSERT_TRUE(store.readLegacyBlock(in, order, columns * std::max(rows, 32)));
        EXPECT_EQ(store.lineCount, columns);
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                EXPECT_EQ(store.get(c, r), order == 1 ? r * 10 + c + 1 : 0) << order;
    }
}

// A block whose rows are not in the file is made empty at the size it
// names; a size beyond the image's pixels (a line counting as 32 values at
// least) is damage, not an allocation.
TEST_F(LineStoreFixture, LegacyBlockWithoutRowsIsBoundByTheImage)
{
    // The limit passed below is 200. 5 lines of 40 use it up exactly and 6 of 40 need 240. Lengths
    // 0 and 3 both count as 32, so 6 lines need 192 and pass while 7 need 224 and fail. The huge
    // counts and lengths give products beyond an int and must be refused all the same.
    const struct {
        qint32 count;
        qint32 length;
        bool accepted;
    } cases[] = {{5, 40, true},  {6, 40, false}, {0x7fffffff, 40, false}, {3, 0x7fffffff, false},
                 {6, 0, true},   {7, 0, false},  {6, 3, true},            {0x7fffffff, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.length);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QDataStream out(&buffer);
            prepare(out);
            out << c.count << c.length << qint32(0);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        prepare(in);
        LineStore store;
        EXPECT_EQ(store.readLegacyBlock(in, 999, 200), c.accepted);
        EXPECT_EQ(store.storeStatus != 0, c.accepted);
        EXPECT_EQ(store.lineCount, c.accepted ? c.count : 0);
    }
}

// Line offsets are ints: a store whose last line would start past one is
// refused instead of wrapping; one that just fits keeps exact offsets.
TEST(LineStore, StoresWhoseOffsetsPassAnIntAreRefused)
{
    // The last line starts at base + (count - 1) * length * 2. With 2 lines of 0x3fffffff that is
    // 0x7ffffffe: a base of 1 reaches the largest int and is held, a base of 2 passes it. A
    // negative base gains room, as with 4 lines of 100. The smallest int is written as a
    // difference because 0x80000000 would be an unsigned literal.
    const struct {
        qint32 count;
        qint32 length;
        qint32 base;
        bool held;
    } cases[] = {{2, 0x3fffffff, 0, true},         {3, 0x3fffffff, 0, false},
                 {2, 0x3fffffff, 1, true},         {2, 0x3fffffff, 2, false},
                 {0x10000, 0x10000, 0, false},     {4, 100, -0x7fffffff - 1, true},
                 {0x20000, 0x10000, -0x7fffffff - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.length << " from " << c.base);
        LineStore store;
        store.create(c.count, c.length, 16, c.base);
        EXPECT_EQ(store.storeStatus != 0, c.held);
        if (c.held) {
            // The product is formed in 64 bits and narrowed only after the base is added, so the
            // expected value cannot overflow on the way.
            EXPECT_EQ(store.getLine(c.count - 1)->getRawOffset(),
                      static_cast<int>(c.base + qint64(c.count - 1) * c.length * 2));
        }
    }
}

// Follows get from a store without lines, over empty lines, to a compressed line that the first
// access turns into a plain one.
TEST(LineStore, GetAnswersZeroOutsideAndInflatesOnFirstTouch)
{
    LineStore store;
    EXPECT_EQ(store.get(0, 0), 0);
    store.create(4, 3, 0, 0);
    EXPECT_EQ(store.get(1, 1), 0) << "empty line";
    ASSERT_TRUE(store.createRaw(4, 3, 0));
    const std::uint16_t values[3] = {7, 8, 9};
    store.setLine(2, values);
    store.compressAll();
    // The state is checked before and after the read: get inflates the line and leaves it plain,
    // so later reads of the same line need no inflating.
    EXPECT_EQ(store.getLine(2)->getStatus(), ScanLineCompressed);
    EXPECT_EQ(store.get(2, 1), 8);
    EXPECT_EQ(store.getLine(2)->getStatus(), ScanLineRaw);
    EXPECT_EQ(store.get(4, 0), 0) << "column == lineCount";
    EXPECT_EQ(store.get(-1, 0), 0);
    EXPECT_EQ(store.get(2, 3), 0);
    // The index counts along a row first, column + lineCount * row: 2 + 4 * 2 is column 2, row 2,
    // which holds 9.
    EXPECT_EQ(store.getByIndex(2 + 4 * 2), 9);
}

// Halves an 8 x 6 store to 4 x 3 and checks which lines and which samples of them remain.
TEST(LineStore, HalveKeepsEveryOtherLineOfEachHalf)
{
    LineStore store;
    ASSERT_TRUE(store.createRaw(8, 6, 0));
    for (int c = 0; c < 8; ++c) {
        std::uint16_t values[6];
        for (int r = 0; r < 6; ++r)
            values[r] = static_cast<std::uint16_t>(c * 10 + r + 1);
        store.setLine(c, values);
    }
    ASSERT_TRUE(store.halve(2));
    EXPECT_EQ(store.lineCount, 4);
    EXPECT_EQ(store.lineLength, 3);
    const int keptLines[4] = {0, 2, 4, 6};
    for (int i = 0; i < 4; ++i) {
        // Front-half lines keep values 1, 3, 5; back-half lines 0, 2, 4.
        const int startValue = i < 2 ? 1 : 0;
        EXPECT_EQ(store.getLine(i)->getSampleCount(), 3);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(store.get(i, j), keptLines[i] * 10 + startValue + 2 * j + 1) << i << "," << j;
    }
}

// The 16 pixels take the values 0 to 15 once each, so a pixel read from the wrong cell or the
// wrong place in its cell is noticed.
TEST(LineStore, PackedCellsHoldFourPixels)
{
    LineStore store;
    ASSERT_TRUE(store.createRaw(4, 4, 0));
    for (int c = 0; c < 4; ++c) {
        std::uint16_t values[4];
        for (int r = 0; r < 4; ++r)
            values[r] = static_cast<std::uint16_t>((c * 4 + r) & 0xf);
        store.setLine(c, values);
    }
    store.pack(2, 2);
    // Four pixels of 4 bits share one 16-bit cell, so both the line count and the line length
    // halve while get keeps taking image coordinates.
    EXPECT_EQ(store.lineCount, 2);
    EXPECT_EQ(store.lineLength, 2);
    EXPECT_EQ(store.bitsPerPixel, 4);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(store.get(c, r), (c * 4 + r) & 0xf) << c << "," << r;
}

TEST(LineStore, PackedCellsOfEmptyLinesHoldZeros)
{
    // Lines 2 and 3 empty (one cell column wholly), line 4 empty beside a
    // line with samples: only the empty lines' pixels read zero.
    LineStore store;
    ASSERT_TRUE(store.createRaw(6, 4, 0));
    for (int c = 0; c < 6; ++c) {
        std::uint16_t values[4];
        for (int r = 0; r < 4; ++r)
            values[r] = static_cast<std::uint16_t>(1 + ((c * 4 + r) % 15));
        // The values run from 1 to 15: they fit 4 bits and are never zero, so a zero can come only
        // from a cleared line.
        store.setLine(c, values);
    }
    for (int c : {2, 3, 4})
        store.getLine(c)->clear();
    store.pack(2, 2);
    ASSERT_EQ(store.lineCount, 3);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(store.get(c, r), c >= 2 && c <= 4 ? 0 : 1 + ((c * 4 + r) % 15)) << c << "," << r;
}

TEST(LineStore, StatisticsAndRangeScaling)
{
    LineStore even;
    ASSERT_TRUE(even.createRaw(4, 8, 0));
    std::uint16_t evens[8] = {2, 4, 6, 8, 10, 12, 14, 16};
    for (int c = 0; c < 4; ++c)
        even.setLine(c, evens);
    // Both start at a value that is not expected back, so a call that left them unset would fail
    // the checks.
    int low = -5;
    int high = -5;
    EXPECT_EQ(even.computeStatistics(low, high, 1), 2);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    EXPECT_TRUE(even.statisticsValid);

    LineStore intensityStore;
    LineStore rangeStore;
    ASSERT_TRUE(intensityStore.createRaw(1, 1, 0));
    ASSERT_TRUE(rangeStore.createRaw(1, 1, 0));
    const std::uint16_t forty = 40000;
    intensityStore.setLine(0, &forty);
    // One intensity of 40000 is scaled by a range in millimetres, under the two encodings.
    struct Case {
        int encoding;
        std::uint16_t rangeMm;
        int expected;
    };
    // At 2 m the near scaling gives 40000 * 3 / 2 = 60000; at 1 m it would give 120000 and is held
    // at 65535. With encoding 0 the exponent is 0.1082215 per metre beyond 5 m: one such metre at
    // 6 m gives about 44571, five at 10 m give 0.541 and pass the 16-bit limit.
    const Case cases[] = {
        {1, 1000, 65535},  // below 3 m: scaled by 3 / d
        {1, 2000, 60000},
        {0, 2000, 40000},  // encoding 0 leaves near values
        {0, 10000, 65535}, // 40000 exp(0.541) saturates
        {0, 6000, static_cast<int>(40000 * std::exp(0.1082215))},
        {1, 10000, 40000}, // encoding 1 is not raised beyond 5 m
    };
    for (const Case& c : cases) {
        intensityStore.encoding = c.encoding;
        rangeStore.setLine(0, &c.rangeMm);
        EXPECT_EQ(intensityStore.rangeScaledIntensity(0, 0, rangeStore, false), c.expected)
            << c.encoding << " " << c.rangeMm;
    }
}

TEST(LineStore, StatusReportCountsLinesByState)
{
    LineStore store;
    ASSERT_TRUE(store.createRaw(3, 4, 0));
    const std::uint16_t values[4] = {1, 2, 3, 4};
    for (int c = 0; c < 3; ++c)
        store.setLine(c, values);
    // All three lines are compressed here and the get below inflates one, which makes the expected
    // counts 2 compressed, 1 raw and 0 empty.
    store.compressAll();
    store.get(1, 0); // inflated and kept plain
    // The report goes to standard output. Each capture has to be collected before the next one
    // starts, since GoogleTest allows one at a time.
    testing::internal::CaptureStdout();
    store.printStatus();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Image Size [X,Y]: 3 4\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ImageStatus: Pass "), std::string::npos) << report;
    EXPECT_NE(report.find("   Compressed Lines: 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("   Raw Lines: 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("   Empty Lines: 0\n"), std::string::npos) << report;

    // A store that was never created also reports a pass, with no memory in use.
    LineStore empty;
    testing::internal::CaptureStdout();
    empty.printStatus();
    const std::string none = testing::internal::GetCapturedStdout();
    EXPECT_NE(none.find("ImageStatus: Pass "), std::string::npos);
    EXPECT_NE(none.find("   Memory usage: 0 bytes"), std::string::npos);
}

namespace {

// A device that can only be read front to back: a block on it is read record
// by record, as the readers always read blocks.
class SequentialBytes : public QIODevice {
public:
    explicit SequentialBytes(const QByteArray& data)
        : bytes(data)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    // Hands out what is left, at most the amount asked for, and moves its own position on. The
    // minimum keeps the copy inside the array and gives 0 once all bytes are read.
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, bytes.size() - at);
        std::memcpy(data, bytes.constData() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
    // Refuses writing; QIODevice requires the override.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 at = 0;
};

// A block with compressed lines of differing lengths and, every fifth line,
// an empty one.
QByteArray mixedBlock(int columns, int rows)
{
    LineStore store;
    // Lines start out empty here, so those skipped in the loop stay empty and are written as such.
    store.create(columns, rows, 0, 0);
    std::vector<std::uint16_t> values(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        if (c % 5 == 2)
            continue;
        // Every third line gets scattered values and the others one repeated value, which deflates
        // to far fewer bytes. Records of very different length make it likely that pieces end in
        // the middle of one.
        for (int r = 0; r < rows; ++r)
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(c % 3 == 0 ? (c * 7919 + r * r) & 0xffff : c);
        ScanLine* line = store.getLine(c);
        // A line made by create holds no samples yet, so it has to be made plain before values can
        // be set.
        EXPECT_TRUE(line->makeRaw());
        line->setSamples(values.data());
        line->computeStatistics();
    }
    store.compressAll();
    return writeBlock(store);
}

// The same block with records that carry no statistics (as files without
// line statistics have them).
QByteArray withoutStatistics(const QByteArray& block)
{
    // Rebuilds the block record by record, so the input must have been written with statistics,
    // and the old marker is not copied but written anew.
    QDataStream in(block);
    prepare(in);
    qint32 count = 0, length = 0, offsets = 0;
    in >> count >> length >> offsets;
    // The old offsets are of no use: each record loses 16 bytes, so all records after the first
    // move forward.
    for (qint32 i = 0; i < offsets; ++i) {
        qint32 skipped = 0;
        in >> skipped;
    }
    QByteArray records;
    std::vector<qint32> at;
    const qint32 start = 12 + 4 * offsets;
    for (qint32 i = 0; i < count; ++i) {
        double mean = 0, variance = 0;
        qint32 n = 0;
        in >> mean >> variance >> n;
        // The offset is noted before the record is appended. With 60 lines the table ends at 12 +
        // 4 * 60 = 252, where the first record starts.
        at.push_back(start + qint32(records.size()));
        QByteArray data(n, 0);
        in.readRawData(data.data(), n);
        QDataStream out(&records, QIODevice::Append);
        prepare(out);
        out << n;
        out.writeRawData(data.constData(), n);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    out << count << length << offsets;
    for (qint32 a : at)
        out << a;
    out.writeRawData(records.constData(), int(records.size()));
    out << static_cast<qint32>(0x5a5a5a5a);
    return bytes;
}

// Compares state, statistics and deflated bytes without inflating anything. The statistics must
// match exactly, since both stores take them from the same bytes and do not compute them afresh. A
// failed ASSERT ends only this helper.
void expectSameLines(const LineStore& a, const LineStore& b, const std::string& what)
{
    ASSERT_EQ(a.lineCount, b.lineCount) << what;
    for (int i = 0; i < a.lineCount; ++i) {
        const ScanLine* x = a.getLine(i);
        const ScanLine* y = b.getLine(i);
        ASSERT_EQ(x->getStatus(), y->getStatus()) << what << " line " << i;
        EXPECT_EQ(x->getMean(), y->getMean()) << what << " line " << i;
        EXPECT_EQ(x->getVariance(), y->getVariance()) << what << " line " << i;
        ASSERT_EQ(x->getCompressedLength(), y->getCompressedLength()) << what << " line " << i;
        // Lines without deflated data are left out because memcmp needs valid pointers even for a
        // length of zero.
        if (x->getCompressedLength() > 0) {
            EXPECT_EQ(std::memcmp(x->getCompressedData(), y->getCompressedData(), size_t(x->getCompressedLength())), 0)
                << what << " line " << i;
        }
    }
}

// Sets the piece size for the life of the object. The old value is saved by the member
// initializer, which runs before the constructor body overwrites it, and it comes back even when a
// failed ASSERT leaves the test early.
struct PieceSize {
    qint64 saved = LineStore::readPieceBytes;
    explicit PieceSize(qint64 bytes) { LineStore::readPieceBytes = bytes; }
    ~PieceSize() { LineStore::readPieceBytes = saved; }
};

} // namespace

TEST(LineStoreBulkRead, GivesEveryLineWhatTheRecordByRecordReadGives)
{
    // Read from a file-like device the block goes in pieces, each piece's
    // records to their lines on all cores; pieces from far smaller than a
    // record to larger than the block.
    for (bool statistics : {true, false}) {
        // The block is always written with statistics, as withoutStatistics needs them to strip.
        // The flag then changes to match the bytes that are read.
        lineStatisticsPresent = true;
        const QByteArray written = mixedBlock(60, 700);
        lineStatisticsPresent = statistics;
        const QByteArray bytes = statistics ? written : withoutStatistics(written);
        // The reference is read from a sequential device and so record by record; the bulk reads
        // below have to agree with it.
        LineStore serial;
        {
            SequentialBytes device(bytes);
            QDataStream in(&device);
            prepare(in);
            ASSERT_EQ(serial.readBlock(in), 1);
        }
        // The sizes run from a single byte to 16 MiB, so a piece may hold less than one record,
        // several records or the whole block.
        for (qint64 piece : {qint64(1), qint64(100), qint64(1500), qint64(4096), qint64(16) << 20}) {
            for (int threads : {1, 4}) {
                const std::string what = "statistics " + std::to_string(statistics) + ", piece "
                    + std::to_string(piece) + ", threads " + std::to_string(threads);
                PieceSize size(piece);
                setWorkerThreadCount(threads);
                BlockStream block(bytes);
                LineStore bulk;
                ASSERT_EQ(bulk.readBlock(block.in), 1) << what;
                qint32 marker = 0;
                block.in >> marker;
                EXPECT_EQ(marker, 0x5a5a5a5a) << what << ": the stream stands after the block";
                EXPECT_EQ(bulk.lineOffsets, serial.lineOffsets) << what;
                expectSameLines(bulk, serial, what);
            }
        }
        setWorkerThreadCount(0);
    }
    lineStatisticsPresent = false;
}

TEST(LineStoreBulkRead, ACutOrDamagedBlockFailsAsRecordByRecord)
{
    lineStatisticsPresent = true;
    const QByteArray good = mixedBlock(40, 300);
    QByteArray hugeLength = good;
    {
        // The length word of line 7 made larger than the file.
        const qint32 record = recordOffsets(good)[7];
        // The length word follows the 16 bytes of statistics. It becomes 0x10000000, that is
        // 268435456 bytes, far more than the block has.
        for (int k = 0; k < 4; ++k)
            hugeLength[record + 16 + k] = k == 0 ? char(0x10) : char(0);
    }
    PieceSize size(2000);
    // The first cut loses half of the block, the second only the marker and 3 bytes of the last
    // record.
    for (const QByteArray& bytes : {good.left(good.size() / 2), good.left(good.size() - 7), hugeLength}) {
        BlockStream block(bytes);
        LineStore back;
        EXPECT_EQ(back.readBlock(block.in), 0);
        EXPECT_EQ(back.storeStatus, 0);
        // A length beyond the data has to count as damage, not show up as a failed allocation.
        EXPECT_FALSE(back.outOfMemory);
        EXPECT_EQ(back.lineCount, 0);
    }
    lineStatisticsPresent = false;
}

TEST(LineStoreBulkRead, LinesInflatedTogetherHoldTheirValuesAndWriteBackTheSameBlock)
{
    lineStatisticsPresent = true;
    const int columns = 50, rows = 900;
    const QByteArray bytes = mixedBlock(columns, rows);
    PieceSize size(5000);
    BlockStream block(bytes);
    LineStore store;
    ASSERT_EQ(store.readBlock(block.in), 1);
    // A second store read from the same bytes is never inflated as a whole, only through get, and
    // so gives independent values to compare with.
    BlockStream again(bytes);
    LineStore reference;
    ASSERT_EQ(reference.readBlock(again.in), 1);

    // Empty lines are not failures: the result is 0 although every fifth line has nothing to
    // inflate.
    EXPECT_EQ(store.inflateLines(0, columns), 0);
    for (int c = 0; c < columns; ++c) {
        EXPECT_EQ(store.getLine(c)->getStatus(), c % 5 == 2 ? ScanLineEmpty : ScanLineRaw) << c;
        for (int r = 0; r < rows; r += 7)
            ASSERT_EQ(store.get(c, r), reference.get(c, r)) << c << " " << r;
    }
    // Written back, the lines give the block they came from.
    store.compressAll();
    // Holds only if deflating the same samples gives the same bytes again and the statistics
    // survive unchanged; the marker is part of both sides.
    EXPECT_EQ(writeBlock(store), bytes);

    // A line changed after the common inflating keeps its change alone.
    EXPECT_EQ(store.inflateLines(0, columns), 0);
    std::vector<std::uint16_t> values(static_cast<size_t>(rows), 4242);
    store.setLine(3, values.data());
    store.compressAll();
    for (int c = 0; c < columns; ++c)
        EXPECT_EQ(store.get(c, 11), c == 3 ? 4242 : reference.get(c, 11)) << c;
    lineStatisticsPresent = false;
}

TEST_F(LineStoreFixture, AFileReadsLikeTheSameBytesInMemoryOnAnyThreadCount)
{
    // A block of samples that hardly compress, some megabytes long, in a
    // file behind other bytes and before a marker: a plain file is read in
    // slices side by side, other devices as a stream. Either way the lines
    // hold the same samples and the stream stands at the marker, also with
    // pieces that end inside records and at the end of the file.
    const int columns = 320, rows = 5000;
    // Unsigned arithmetic wraps by definition, so the mixing gives the same values on every
    // platform, and they hardly deflate.
    const Pattern noise = [](int c, int r) {
        std::uint32_t x = static_cast<std::uint32_t>(c) * 2654435761u ^ static_cast<std::uint32_t>(r) * 40503u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return static_cast<std::uint16_t>(x);
    };
    QByteArray block = patternBlock(columns, rows, noise);
    // The plain samples take 320 * 5000 * 2 = 3200000 bytes and the bound is 3145728, so this
    // fails if the pattern ever compresses noticeably and the block gets too small for the test.
    ASSERT_GT(block.size(), 3 << 20);
    // The block does not start at byte 0 of the file, so a reader that took the offsets as file
    // positions would go wrong.
    const QByteArray lead("leading bytes of the file");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("block"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(lead + block), lead.size() + block.size());
    file.close();

    // Inflates the whole store, expects no failures and joins the lines into one vector, so two
    // stores can be compared at once.
    const auto samples = [&](LineStore& store) {
        std::vector<std::uint16_t> all;
        EXPECT_EQ(store.inflateLines(0, columns), 0);
        for (int c = 0; c < columns; ++c)
            all.insert(all.end(), store.getLine(c)->getSamples(), store.getLine(c)->getSamples() + rows);
        return all;
    };
    LineStore reference;
    {
        BlockStream memory(block);
        ASSERT_EQ(reference.readBlock(memory.in), 1);
        qint32 marker = 0;
        memory.in >> marker;
        ASSERT_EQ(marker, 0x5a5a5a5a);
    }
    const std::vector<std::uint16_t> expected = samples(reference);

    // The first piece is larger than the block; 2621440 and 2097152 bytes are smaller and cut it.
    for (const qint64 piece : {qint64(16) << 20, qint64(5) << 19, qint64(2) << 20}) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << ", threads " << threads);
            PieceSize size(piece);
            setWorkerThreadCount(threads);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QDataStream in(&file);
            prepare(in);
            // Reading the leading bytes from the file itself places the stream, which works on the
            // same device, at the start of the block.
            ASSERT_EQ(file.read(lead.size()), lead);
            LineStore store;
            ASSERT_EQ(store.readBlock(in), 1);
            qint32 marker = 0;
            in >> marker;
            EXPECT_EQ(marker, 0x5a5a5a5a);
            // The marker is the last thing in the file, so nothing may be left after it.
            EXPECT_TRUE(in.atEnd());
            file.close();
            EXPECT_EQ(samples(store), expected);
        }
    }
    setWorkerThreadCount(0);
}

// A column read at once holds what reading its pixels one by one gives:
// plain, compressed, empty and packed lines, columns outside the store and
// rows beyond the line's length.
TEST(LineStore, AColumnReadsAsItsPixelsDo)
{
    const auto expectColumnsAsPixels = [](const LineStore& store, int columns, int rows, const char* what) {
        std::vector<std::uint16_t> column(static_cast<size_t>(rows));
        // Starts one column before the store and ends one past it, as columns outside must also
        // read like their pixels.
        for (int c = -1; c <= columns; ++c) {
            // The buffer is filled with a value that is not expected, so a row that getColumn
            // leaves unwritten is noticed.
            column.assign(column.size(), 0xabcd);
            // The column is read before its pixels: get inflates a compressed line, so in the
            // other order getColumn would never meet one.
            store.getColumn(c, rows, column.data());
            for (int r = 0; r < rows; ++r)
                ASSERT_EQ(column[size_t(r)], store.get(c, r)) << what << " column " << c << " row " << r;
        }
    };
    for (const bool packed : {false, true}) {
        LineStore store;
        ASSERT_TRUE(store.createRaw(6, 4, 0));
        for (int c = 0; c < 6; ++c) {
            std::uint16_t values[4];
            for (int r = 0; r < 4; ++r)
                values[r] = static_cast<std::uint16_t>(packed ? 1 + (c * 4 + r) % 15 : 1000 * c + r + 1);
            store.setLine(c, values);
        }
        store.getLine(3)->clear();
        if (packed) {
            store.pack(2, 2);
        } else {
            store.compressAll();
            ASSERT_EQ(store.getLine(1)->getStatus(), ScanLineCompressed);
        }
        // Asks for 6 rows of lines that have 4, so the last two lie beyond the line. The 6 columns
        // are image columns, also when packing has left 3 stored lines.
        expectColumnsAsPixels(store, 6, 6, packed ? "packed" : "compressed");
    }
    LineStore none;
    std::uint16_t column[3] = {1, 2, 3};
    none.getColumn(0, 3, column);
    // The samples are unsigned, so the sum is zero only if each of the three old values was
    // overwritten with zero.
    EXPECT_EQ(column[0] + column[1] + column[2], 0);
}
