// The keyed header table of the bubble cache and the header keys of the
// image: defaults, derived values, rewriting in place, a full record area,
// duplicated ids and the version-1 block.

#include "bubble/BubbleHeader.h"
#include "bubble/BubbleImage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Two leading 32-bit words and then records of 16 bytes: (8192 - 8) / 16 gives 511 whole records,
// with 8 bytes left over that still hold an end mark.
constexpr int kHeader = 8192;

// A header area of the given version whose records are only the end record.
std::vector<unsigned char> emptyHeader(int version)
{
    std::vector<unsigned char> block(kHeader, 0);
    qToLittleEndian<std::int32_t>(version, block.data());
    qToLittleEndian<std::int32_t>(kHeader, block.data() + 4);
    // Bytes 8 and 9 together are the 16-bit id -1, which ends the record list; byte 10 is the
    // length of the value.
    block[8] = 0xFF;
    block[9] = 0xFF;
    block[10] = 4;
    return block;
}

// An image reading the block as its mapped cache file.
struct HeaderReader {
    // Borrows the block instead of copying it, so the vector must outlive the reader and must not
    // be resized while the reader exists.
    explicit HeaderReader(std::vector<unsigned char>& block)
    {
        image.headerBlock = block.data();
        image.fileSize = static_cast<long long>(block.size());
    }
    // The vector owns the bytes. The body runs before the image member is destroyed, so the image
    // no longer points at them by then.
    ~HeaderReader() { image.headerBlock = nullptr; }
    BubbleImage image;
};

// Steps through the raw bytes without the table's help, 16 at a time up to the end mark. The bytes
// of a string value would be taken for ids, so it suits only blocks of single records.
int recordsWithId(const std::vector<unsigned char>& block, int id)
{
    int n = 0;
    for (size_t at = 8; at + 2 <= block.size(); at += 16) {
        const int recordId = qFromLittleEndian<std::int16_t>(block.data() + at);
        if (recordId == -1)
            break;
        n += recordId == id;
    }
    return n;
}

} // namespace

// The derived values follow from the defaults: 10100 columns over twice the 180 degree sweep give
// 28.0556 per degree, and 4334 rows over 156 degrees give 27.7821. A turn of 360 degrees then has
// 10001.5 rows, cut to 10001.
TEST(BubbleHeader, VersionFourWithoutKeysTakesEveryDefault)
{
    auto block = emptyHeader(4);
    HeaderReader reader(block);
    BubbleImage& image = reader.image;
    ASSERT_TRUE(image.readHeader());
    EXPECT_EQ(image.getFileVersion(), 4);
    EXPECT_EQ(image.getWidth(), 10100);
    EXPECT_EQ(image.getHeight(), 4334);
    EXPECT_FLOAT_EQ(image.hStart, 0.0f);
    EXPECT_FLOAT_EQ(image.hEnd, 180.0f);
    EXPECT_FLOAT_EQ(image.vStart, 0.0f);
    EXPECT_FLOAT_EQ(image.vEnd, 156.0f);
    EXPECT_EQ(image.getColumnOffset(), 25);
    EXPECT_EQ(image.getTileSize(), 0);
    EXPECT_FLOAT_EQ(image.getRangeScale(), 1.0f);
    EXPECT_EQ(image.getColourMode(), 0);
    EXPECT_NEAR(image.pixelsPerDegreeH, 28.0556, 1e-4);
    EXPECT_EQ(image.getColumnsPerTurn(), 10100);
    EXPECT_NEAR(image.pixelsPerDegreeV, 27.7821, 1e-4);
    EXPECT_EQ(image.getRowsPerTurn(), 10001);
    EXPECT_DOUBLE_EQ(image.reservedValues[0], -1.0);
    EXPECT_EQ(image.header.getRecordCount(), 0);
}

// Both angles drop by 360, so 200 to 380 becomes -160 to 20 and the sweep stays 180 degrees wide.
TEST(BubbleHeader, StartAngleBeyondHalfATurnIsLoweredByATurn)
{
    std::vector<unsigned char> block(kHeader, 0);
    qToLittleEndian<std::int32_t>(3, block.data());
    qToLittleEndian<std::int32_t>(kHeader, block.data() + 4);
    BubbleHeader table;
    // The table works on the block itself, so the keys set below are already in the bytes the
    // reader gets.
    table.parse(block.data(), kHeader);
    ASSERT_TRUE(table.setDouble(BubbleKeyHStart, 200.0));
    ASSERT_TRUE(table.setDouble(BubbleKeyHEnd, 380.0));
    ASSERT_TRUE(table.setDouble(BubbleKeyRangeScale, 3.2));

    HeaderReader reader(block);
    ASSERT_TRUE(reader.image.readHeader());
    EXPECT_FLOAT_EQ(reader.image.hStart, -160.0f);
    EXPECT_FLOAT_EQ(reader.image.hEnd, 20.0f);
    // Version 3 leaves the range scale as it was.
    EXPECT_FLOAT_EQ(reader.image.getRangeScale(), 1.0f);
}

// A start equal to the end would make the sweep a divisor of zero. The rows per turn stay 0 as
// well, although the default vertical angles alone would give a usable value.
TEST(BubbleHeader, EmptySweepLeavesTheDerivedValuesAlone)
{
    auto block = emptyHeader(4);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    ASSERT_TRUE(table.setDouble(BubbleKeyHStart, 30.0));
    ASSERT_TRUE(table.setDouble(BubbleKeyHEnd, 30.0));
    HeaderReader reader(block);
    ASSERT_TRUE(reader.image.readHeader());
    EXPECT_EQ(reader.image.pixelsPerDegreeH, 0.0f);
    EXPECT_EQ(reader.image.getColumnsPerTurn(), 0);
    EXPECT_EQ(reader.image.getRowsPerTurn(), 0);
}

TEST(BubbleHeader, RewritingAKeyKeepsOneRecordAndNewKeysMoveTheEndRecord)
{
    auto block = emptyHeader(4);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    ASSERT_TRUE(table.setInt(BubbleKeyWidth, 100));
    EXPECT_EQ(table.getRecordCount(), 1);
    // Record n starts at byte 8 + 16 * n, so after one key the end mark must stand in the second
    // slot, and after two keys in the third.
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(block.data() + 8 + 16), -1);
    ASSERT_TRUE(table.setInt(BubbleKeyWidth, 200));
    EXPECT_EQ(table.getRecordCount(), 1);
    ASSERT_TRUE(table.setDouble(BubbleKeyHEnd, 90.0));
    EXPECT_EQ(table.getRecordCount(), 2);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(block.data() + 8 + 32), -1);
    EXPECT_EQ(recordsWithId(block, BubbleKeyWidth), 1);

    // A second table parsed from the same bytes shows that the values are in the block and not
    // just remembered by the first table.
    BubbleHeader reread;
    reread.parse(block.data(), kHeader);
    EXPECT_EQ(reread.getInt(BubbleKeyWidth, 0), 200);
    EXPECT_DOUBLE_EQ(reread.getDouble(BubbleKeyHEnd, 0.0), 90.0);
    EXPECT_EQ(reread.getRecordCount(), 2);
    // A float64 read as an int gives its first four value bytes.
    double ninety = 90.0;
    std::int32_t low;
    std::memcpy(&low, &ninety, 4);
    // The first four bytes of 90.0 are zero on a little-endian machine, so the default of 7 tells
    // a value that was read from a key that was not found.
    EXPECT_EQ(reread.getInt(BubbleKeyHEnd, 7), low);
    EXPECT_EQ(reread.getInt(12345, 7), 7);
    // The record is returned as a pointer into the block, not as a copy.
    EXPECT_EQ(reread.findRecord(BubbleKeyWidth), block.data() + 8);
    EXPECT_EQ(reread.findRecord(12345), nullptr);
}

TEST(BubbleHeader, AFullRecordAreaRefusesTheNextKeyAndChangesNothing)
{
    auto block = emptyHeader(4);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    // These 511 records fill bytes 8 to 8183. One more would need bytes 8184 to 8199, past the end
    // of the 8192 byte area.
    for (int i = 0; i < 511; ++i)
        ASSERT_TRUE(table.setInt(1000 + i, i)) << "record " << i + 1;
    // The whole block is kept for comparison, so that even a moved end mark or a half-written
    // record would show after the refusal.
    const auto before = block;
    EXPECT_FALSE(table.setInt(5000, 1));
    EXPECT_EQ(block, before);
    EXPECT_EQ(table.getRecordCount(), 511);
    // Keys already there are still rewritten in place.
    EXPECT_TRUE(table.setInt(1000, 42));

    BubbleHeader reread;
    reread.parse(block.data(), kHeader);
    EXPECT_EQ(reread.getRecordCount(), 511);
    // Id 1510 is the last one written, 1000 + 510, so the record next to the end of the area is
    // read as well.
    EXPECT_EQ(reread.getInt(1510, -1), 510);
    EXPECT_EQ(reread.getInt(1000, -1), 42);
}

// Setting a key twice rewrites its record, so a duplicate can't be made through the table; the
// test changes an id in the bytes instead. The second record still holds 480, which tells the two
// widths apart, and its height id is gone.
TEST(BubbleHeader, TheFirstOfTwoRecordsWithOneIdWins)
{
    auto block = emptyHeader(4);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    ASSERT_TRUE(table.setInt(BubbleKeyWidth, 640));
    ASSERT_TRUE(table.setInt(BubbleKeyHeight, 480));
    // Make the second record a second width.
    qToLittleEndian<std::int16_t>(BubbleKeyWidth, block.data() + 8 + 16);
    BubbleHeader reread;
    reread.parse(block.data(), kHeader);
    EXPECT_EQ(reread.getInt(BubbleKeyWidth, 0), 640);
    EXPECT_FALSE(reread.hasKey(BubbleKeyHeight));
}

TEST(BubbleHeader, AStringRecordIsSkippedWholeAndNotOverwritten)
{
    auto block = emptyHeader(4);
    // A string of 20 bytes under id 7 takes 20 / 16 + 2 = 3 records.
    block[8] = 7;
    // Clears the 0xFF left by the empty header, so that the two id bytes read as 7 and not as a
    // negative number.
    block[9] = 0;
    block[10] = 20;
    block[11] = 1;
    std::memcpy(block.data() + 24, "twenty characters...", 20);
    // The three records take 48 bytes, the first for the id and length and the text from byte 24
    // on, so the end mark belongs at byte 56.
    block[8 + 48] = 0xFF;
    block[8 + 49] = 0xFF;
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    EXPECT_EQ(table.getRecordCount(), 3);
    // Id 7 exists but holds a string, so an int is refused rather than written over the text.
    EXPECT_FALSE(table.setInt(7, 1));
    ASSERT_TRUE(table.setInt(BubbleKeyWidth, 9));
    // The new key takes the place of the old end mark, behind the whole string and not inside it.
    EXPECT_EQ(table.findRecord(BubbleKeyWidth), block.data() + 8 + 48);
}

TEST(BubbleHeader, VersionOneUsesTheFixedBlock)
{
    // The filler is not zero, so a field wrongly read from beyond the fixed block would show up as
    // an odd value instead of a plausible 0.
    std::vector<unsigned char> block(kHeader, 0xAB);
    qToLittleEndian<std::int32_t>(1, block.data());
    qToLittleEndian<std::int32_t>(720, block.data() + 4);
    qToLittleEndian<std::int32_t>(300, block.data() + 8);
    // The angles follow the version, width and height words, from byte 12 to byte 27, the second
    // being the horizontal end.
    const float angles[4] = {10.0f, 190.0f, 0.0f, 150.0f};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &angles[i], 4);
        qToLittleEndian<std::uint32_t>(bits, block.data() + 12 + 4 * i);
    }
    // A lambda without captures is needed for the plain function pointer, so it can reach the list
    // only if that is static. A static list outlives the test, hence the clearing for repeated
    // runs.
    static std::vector<std::string> messages;
    messages.clear();
    const BubbleMessageFunction saved = bubbleMessage;
    bubbleMessage = [](const char* text, int kind) {
        messages.push_back(std::to_string(kind) + ":" + text);
        return 1;
    };
    HeaderReader reader(block);
    const bool read = reader.image.readHeader();
    // The hook is global and a failed ASSERT leaves the test at once, so the hook is put back
    // before the result is checked.
    bubbleMessage = saved;
    ASSERT_TRUE(read);
    EXPECT_EQ(reader.image.getWidth(), 720);
    EXPECT_EQ(reader.image.getHeight(), 300);
    EXPECT_FLOAT_EQ(reader.image.hEnd, 190.0f);
    EXPECT_EQ(reader.image.getColumnOffset(), 0);
    EXPECT_EQ(reader.image.getTileSize(), 0);
    // This version has no byte count, since its second word is the width, yet the header size must
    // still come out as 8192.
    EXPECT_EQ(reader.image.headerSize, kHeader);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("7:This is a version 1 bubble file", 0), 0u);
}

TEST(BubbleHeader, UnreadableHeadersAreRefusedWithoutReadingPastTheFile)
{
    struct Case {
        const char* name;
        int version;
        int byteCount;
        size_t fileSize;
    };
    const Case cases[] = {
        {"unknown version", 9, kHeader, kHeader},
        {"byte count beyond the file", 4, 1 << 30, 64},
        {"byte count below its own words", 4, 4, kHeader},
        {"file shorter than the two words", 4, kHeader, 6},
        {"version 1 cut short", 1, kHeader, 20},
    };
    for (const Case& c : cases) {
        // At least 8 bytes are needed to write both words; the block is then cut to the size of
        // the case, which for the 6 byte file cuts into the second word.
        std::vector<unsigned char> block(std::max<size_t>(c.fileSize, 8), 0);
        qToLittleEndian<std::int32_t>(c.version, block.data());
        qToLittleEndian<std::int32_t>(c.byteCount, block.data() + 4);
        block.resize(c.fileSize);
        // Asks for the spare capacity to be given up, so that a memory checker can notice a read
        // past the end.
        block.shrink_to_fit();
        HeaderReader reader(block);
        EXPECT_FALSE(reader.image.readHeader()) << c.name;
        EXPECT_EQ(reader.image.getFileVersion(), 0) << c.name;
    }
}

// Values no cache of ours holds: sizes past any panorama, tiles past any
// tile, a column offset beyond the width, angles that are no number or many
// turns: the header is refused as an unknown version is, and the image keeps
// what it had.
TEST(BubbleHeader, ValuesBeyondAnyPanoramaAreRefusedBeforeTheyAreTaken)
{
    struct Case {
        const char* name;
        void (*apply)(BubbleHeader& table);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Static because the table's plain function pointers allow no captures; the lambda reads the
    // value when it is applied.
    static double badAngle;
    const Case cases[] = {
        { "huge width", [](BubbleHeader& t) { t.setInt(BubbleKeyWidth, 2147483647); } },
        { "negative height", [](BubbleHeader& t) { t.setInt(BubbleKeyHeight, -1); } },
        { "huge tile", [](BubbleHeader& t) { t.setInt(BubbleKeyTileSize, 2147483647); } },
        { "column offset past the width", [](BubbleHeader& t) { t.setInt(BubbleKeyColumnOffset, 2147483647); } },
        { "column offset before the width", [](BubbleHeader& t) { t.setInt(BubbleKeyColumnOffset, -2147483647 - 1); } },
        { "start angle no number", [](BubbleHeader& t) { t.setDouble(BubbleKeyHStart, badAngle); } },
        { "end angle of many turns", [](BubbleHeader& t) { t.setDouble(BubbleKeyVEnd, 1e30); } },
    };
    for (const Case& c : cases) {
        badAngle = nan;
        std::vector<unsigned char> block = emptyHeader(4);
        BubbleHeader table;
        table.parse(block.data(), kHeader);
        c.apply(table);
        HeaderReader reader(block);
        // A marker width: if it is still 33 after the refusal, the header's values were checked
        // before one was stored.
        reader.image.width = 33;
        EXPECT_FALSE(reader.image.readHeader()) << c.name;
        EXPECT_EQ(reader.image.getFileVersion(), 0) << c.name;
        EXPECT_EQ(reader.image.getWidth(), 33) << c.name;
    }

    // Version 1: its fixed words likewise.
    std::vector<unsigned char> block(kHeader, 0);
    qToLittleEndian<std::int32_t>(1, block.data());
    qToLittleEndian<std::int32_t>(-5, block.data() + 4);
    HeaderReader reader(block);
    EXPECT_FALSE(reader.image.readHeader());
    EXPECT_EQ(reader.image.getFileVersion(), 0);
}

// A sweep of next to no angle would take more columns and rows a turn than
// an int counts: no derived values come of it, and the conversions that
// need them answer no pixel.
TEST(BubbleHeader, ASweepOfNextToNoAngleDerivesNothing)
{
    std::vector<unsigned char> block = emptyHeader(4);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    // About a millionth of a degree for 10100 columns means some 5 * 10^9 columns per degree, far
    // beyond the range of an int even before multiplying by 360.
    table.setDouble(BubbleKeyHStart, 10.0);
    table.setDouble(BubbleKeyHEnd, 10.000001);
    table.setDouble(BubbleKeyVStart, 20.0);
    table.setDouble(BubbleKeyVEnd, 20.00001);
    HeaderReader reader(block);
    // The header itself is accepted; just the values derived from the sweep are left at 0.
    ASSERT_TRUE(reader.image.readHeader());
    EXPECT_EQ(reader.image.getColumnsPerTurn(), 0);
    EXPECT_EQ(reader.image.getRowsPerTurn(), 0);
    double direction[3];
    EXPECT_FALSE(reader.image.pixelToDirection(10, 10, direction));
    int column = -7, row = -7;
    ASSERT_TRUE(reader.image.pointToPixel(Vector3d(0.3, -1, 0.2), column, row, true));
    EXPECT_EQ(row, 0);
}

TEST(BubbleHeader, WrittenKeysReadBack)
{
    // What a new cache writes, through the image's own writer, read back by
    // another image.
    auto block = std::vector<unsigned char>(kHeader, 0);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    // A record area of zeros counts as empty, so a new cache needs no end mark before its first
    // key.
    EXPECT_EQ(table.getRecordCount(), 0);
    const int keys[] = {BubbleKeyWidth, BubbleKeyHeight, BubbleKeyTileSize, BubbleKeyColourMode};
    const int values[] = {2000, 900, 4, 2};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(table.setInt(keys[i], values[i]));
    ASSERT_TRUE(table.setInt(BubbleKeyPaletteFirst + 5, static_cast<std::int32_t>(0xFF102030u)));
    // The two leading words can be written last, because the table is given the area's size
    // directly and keeps its records from byte 8 on.
    qToLittleEndian<std::int32_t>(4, block.data());
    qToLittleEndian<std::int32_t>(kHeader, block.data() + 4);
    HeaderReader reader(block);
    ASSERT_TRUE(reader.image.readHeader());
    EXPECT_EQ(reader.image.getWidth(), 2000);
    EXPECT_EQ(reader.image.getHeight(), 900);
    // The tile count is derived from the keys: 2000 columns in tiles of 4 make 500.
    EXPECT_EQ(reader.image.getTilesAcross(), 500);
    EXPECT_EQ(reader.image.getColourMode(), 2);
    EXPECT_EQ(static_cast<std::uint32_t>(reader.image.getPaletteEntry(5)), 0xFF102030u);
}

TEST(BubbleHeader, APaletteOfAnOlderVersionLeavesNoFileBehind)
{
    QTemporaryDir scratch;
    // A null array means the variable was not set, which differs from set but empty; the restoring
    // code below relies on that.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", scratch.path().toUtf8());
    auto block = emptyHeader(3);
    BubbleHeader table;
    table.parse(block.data(), kHeader);
    ASSERT_TRUE(table.setInt(BubbleKeyColourMode, 2));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(table.setInt(BubbleKeyPaletteFirst + i, static_cast<std::int32_t>(0xFF000000u | unsigned(i))));
    // Every open of an older cache, version 3 as version 4.
    for (int version : { 3, 3, 4 }) {
        qToLittleEndian<std::int32_t>(version, block.data());
        HeaderReader reader(block);
        ASSERT_TRUE(reader.image.readHeader());
        // Entry 200 was written as 0xFF000000 with 200, or C8 in hexadecimal, in its low byte.
        EXPECT_EQ(reader.image.getPaletteEntry(200), static_cast<std::int32_t>(0xFF0000C8u));
    }
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    // Hidden files are listed too, so a leftover whose name starts with a dot also fails the test.
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}
