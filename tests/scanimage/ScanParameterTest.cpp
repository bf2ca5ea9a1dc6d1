/*
 * Checks the decoding and editing of parameter blocks, byte buffers with an 8-byte prefix followed
 * by records in 16-byte units. Each test lays records into a Block by hand, then lets
 * walkParameterBlock fill a map from id to ScanParameter or calls parse on a single record. The
 * walk returns the number of units before the end record, or -1 if it meets none. The set
 * functions need that count together with the same block and map, since it tells them where the
 * end record stands. Map entries point into the block, so the block must outlive them.
 */
#include "scanimage/ScanParameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A block of `units` whole units after the 8-byte container prefix, filled
// with a byte that no record uses.
struct Block {
    explicit Block(int bytes) : data(bytes, 0xcc) {}
    unsigned char* unit(int n) { return data.data() + 8 + 16 * n; }
    void intRecord(int n, int id, int32_t v)
    {
        // A record starts with the id, low byte first, then a kind or length byte and a byte that
        // is 1 for text. A number follows directly at offset 4.
        unsigned char* r = unit(n);
        r[0] = id & 0xff;
        r[1] = (id >> 8) & 0xff;
        r[2] = 4;
        r[3] = 0;
        std::memcpy(r + 4, &v, 4); // the tests run on little-endian hosts
    }
    void textRecord(int n, int id, const std::string& text)
    {
        // The characters start in the next unit, at offset 16, and are copied with their zero
        // byte. The length byte does not count that zero.
        unsigned char* r = unit(n);
        r[0] = id & 0xff;
        r[1] = (id >> 8) & 0xff;
        r[2] = static_cast<unsigned char>(text.size());
        r[3] = 1;
        std::memcpy(r + 16, text.c_str(), text.size() + 1);
    }
    void endRecord(int n)
    {
        // The end record is id 0xffff and takes only four bytes, so it can stand where a whole
        // unit no longer fits.
        unsigned char* r = unit(n);
        r[0] = r[1] = 0xff;
        r[2] = 4;
        r[3] = 0;
    }
    int size() const { return static_cast<int>(data.size()); }
    std::vector<unsigned char> data;
};

} // namespace

TEST(ScanParameter, EndRecordFirstGivesEmptyMap)
{
    Block b(64);
    b.endRecord(0);
    ScanParameterMap map;
    EXPECT_EQ(walkParameterBlock(b.data.data(), b.size(), map), 0);
    EXPECT_TRUE(map.empty());
}

TEST(ScanParameter, TextRecordsTakeWholeUnits)
{
    struct Case {
        int length, units;
    };
    // One unit for the header plus enough for the text and its zero byte: 15 characters need 16
    // bytes, so 1 + 1 = 2 units, while 16 need 17 bytes, so 1 + 2 = 3. Empty text has no character
    // unit at all.
    for (Case c : {Case{0, 1}, Case{15, 2}, Case{16, 3}, Case{31, 3}, Case{32, 4}}) {
        SCOPED_TRACE(c.length);
        Block b(16 * 8);
        std::string text(c.length, 'a');
        b.textRecord(0, 77, text);
        ScanParameter p;
        int used = p.parse(b.unit(0), b.data.data() + b.size());
        EXPECT_EQ(used, c.units);
        if (c.length == 0) {
            EXPECT_EQ(p.kind, ScanParameter::NoValue);
            EXPECT_EQ(p.text, nullptr);
            EXPECT_EQ(p.record, nullptr);
        } else {
            EXPECT_EQ(p.kind, ScanParameter::Text);
            EXPECT_EQ(std::string(p.text), text);
        }
    }
}

TEST(ScanParameter, NumericKindsAndUnalignedDouble)
{
    Block b(16 * 6);
    b.intRecord(0, 21, -123456);
    unsigned char* d = b.unit(1);
    d[0] = 44;
    d[1] = 0;
    d[2] = 8;
    d[3] = 0;
    const double v = 0.018;
    // The value starts at byte 8 + 16 + 4 = 28 of the block, which is no multiple of 8, so it must
    // be copied and not read through a double pointer.
    std::memcpy(d + 4, &v, 8);
    unsigned char* pair = b.unit(2);
    pair[0] = 0x3e;
    pair[1] = 0x3a; // id 14910
    // Here the byte is a kind and not a size: 9 marks two 32-bit integers, which take 8 bytes.
    pair[2] = 9;
    pair[3] = 0;
    const int32_t two[2] = {7, -9};
    std::memcpy(pair + 4, two, 8);
    unsigned char* odd = b.unit(3);
    odd[0] = 5;
    odd[1] = 0;
    odd[2] = 6; // not a value kind
    odd[3] = 0;
    b.endRecord(4);

    ScanParameterMap map;
    ASSERT_EQ(walkParameterBlock(b.data.data(), b.size(), map), 4);
    EXPECT_EQ(map.at(21).getInt(), -123456);
    EXPECT_DOUBLE_EQ(map.at(44).getDouble(), 0.018);
    EXPECT_EQ(map.at(14910).getIntPair(0), 7);
    EXPECT_EQ(map.at(14910).getIntPair(1), -9);
    // An unknown kind still takes its unit and enters the map, but it reads as 0. The walk goes on
    // to the records after it.
    EXPECT_EQ(map.at(5).kind, 6);
    EXPECT_EQ(map.at(5).getInt(), 0);
    EXPECT_EQ(map.at(21).record, b.unit(0));
}

TEST(ScanParameter, FirstEntryWinsWhenAnIdRepeats)
{
    Block b(16 * 4);
    b.intRecord(0, 9, 1);
    b.intRecord(1, 9, 2);
    b.endRecord(2);
    ScanParameterMap map;
    // The repeated record still counts, so the result is 2 although the map holds one entry. Using
    // the map's size to find the end record would go wrong here.
    EXPECT_EQ(walkParameterBlock(b.data.data(), b.size(), map), 2);
    EXPECT_EQ(map.at(9).getInt(), 1);
}

TEST(ScanParameter, CopyDuplicatesTextOnly)
{
    Block b(16 * 4);
    b.textRecord(0, 3, "scanner");
    ScanParameter p;
    ASSERT_EQ(p.parse(b.unit(0), b.data.data() + b.size()), 2);
    ScanParameter copy(p);
    ASSERT_NE(copy.text, p.text);
    EXPECT_STREQ(copy.text, "scanner");
    // Both copies point at the same record in the block; only the text is duplicated, which is why
    // it survives the clear below.
    EXPECT_EQ(copy.record, p.record);
    p.clear();
    EXPECT_EQ(p.text, nullptr);
    EXPECT_STREQ(copy.text, "scanner");
}

TEST(ScanParameter, RecordsNeverReadPastTheBlock)
{
    // A text record whose characters would run past the block end is cut
    // there and still ends with a zero byte.
    Block b(16 * 3);
    b.textRecord(0, 3, "");
    // The record now claims 200 characters, but only 48 - 24 = 24 bytes remain after its header
    // unit.
    b.unit(0)[2] = 200;
    std::memset(b.unit(1), 'x', b.size() - (8 + 16));
    ScanParameter p;
    p.parse(b.unit(0), b.data.data() + b.size());
    ASSERT_NE(p.text, nullptr);
    EXPECT_EQ(std::strlen(p.text), static_cast<size_t>(b.size() - 24));

    // A record that does not fit in the block is not decoded.
    ScanParameter q;
    EXPECT_EQ(q.parse(b.data.data() + b.size() - 8, b.data.data() + b.size()), -1);

    // Without an end record the walk stops at the block end and says so.
    Block full(16 * 3);
    full.intRecord(0, 1, 1);
    full.intRecord(1, 2, 2);
    ScanParameterMap map;
    EXPECT_EQ(walkParameterBlock(full.data.data(), full.size(), map), -1);
    // The records met before the block ran out are still in the map, so a result of -1 does not
    // mean an empty one.
    EXPECT_EQ(map.size(), 2u);
}

TEST(ScanParameter, AdditionMovesTheEndRecordOrIsRefused)
{
    {
        Block b(64);
        b.intRecord(0, 1, 10);
        b.intRecord(1, 2, 20);
        b.endRecord(2);
        ScanParameterMap map;
        int count = walkParameterBlock(b.data.data(), b.size(), map);
        ASSERT_EQ(count, 2);
        // The count goes in as 2, the unit of the old end record, and comes back as 3.
        ASSERT_TRUE(setDoubleParameter(b.data.data(), b.size(), map, count, 300, 2.5));
        EXPECT_EQ(count, 3);
        // The new record at unit 2 (bytes 40-55), the end record at unit 3 (56-59).
        EXPECT_EQ(b.data[40], 300 & 0xff);
        EXPECT_EQ(b.data[41], 300 >> 8);
        EXPECT_EQ(b.data[42], 8);
        EXPECT_EQ(b.data[43], 0);
        double stored;
        std::memcpy(&stored, b.data.data() + 44, 8);
        EXPECT_DOUBLE_EQ(stored, 2.5);
        const unsigned char end[4] = {0xff, 0xff, 4, 0};
        EXPECT_EQ(std::memcmp(b.data.data() + 56, end, 4), 0);
        // Just the four bytes of the end record are written; the filler after it stays.
        EXPECT_EQ(b.data[60], 0xcc);
        ScanParameterMap again;
        EXPECT_EQ(walkParameterBlock(b.data.data(), b.size(), again), 3);
        EXPECT_DOUBLE_EQ(again.at(300).getDouble(), 2.5);
    }
    {
        Block b(64);
        b.intRecord(0, 1, 10);
        b.intRecord(1, 2, 20);
        b.intRecord(2, 3, 30);
        b.endRecord(3);
        ScanParameterMap map;
        int count = walkParameterBlock(b.data.data(), b.size(), map);
        ASSERT_EQ(count, 3);
        std::vector<unsigned char> before = b.data;
        // The end record already stands at byte 56. A new record there would need bytes 56-71 of a
        // 64-byte block, so the call fails and changes neither block nor count.
        EXPECT_FALSE(setIntParameter(b.data.data(), b.size(), map, count, 4, 40));
        EXPECT_EQ(b.data, before);
        EXPECT_EQ(count, 3);
    }
    {
        // No end record: nothing may be written over the records there.
        Block b(48);
        b.intRecord(0, 1, 10);
        ScanParameterMap map;
        int count = walkParameterBlock(b.data.data(), b.size(), map);
        ASSERT_EQ(count, -1);
        EXPECT_FALSE(setIntParameter(b.data.data(), b.size(), map, count, 4, 40));
    }
}

TEST(ScanParameter, UpdateRewritesNumericRecordInPlaceButNotText)
{
    Block b(16 * 6);
    b.intRecord(0, 7, 1);
    b.textRecord(1, 8, "name");
    b.endRecord(3);
    ScanParameterMap map;
    int count = walkParameterBlock(b.data.data(), b.size(), map);
    // Three units for two records: one for the integer and two for the text, its header and its
    // characters.
    ASSERT_EQ(count, 3);
    // An id that is already in the map is overwritten where it stands, in both the block and the
    // map, so the end record does not move.
    ASSERT_TRUE(setIntParameter(b.data.data(), b.size(), map, count, 7, 99));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(map.at(7).getInt(), 99);
    int32_t stored;
    std::memcpy(&stored, b.unit(0) + 4, 4);
    EXPECT_EQ(stored, 99);
    // Rewriting the text record as a number would leave its characters to be
    // read as records.
    std::vector<unsigned char> before = b.data;
    EXPECT_FALSE(setIntParameter(b.data.data(), b.size(), map, count, 8, 5));
    EXPECT_EQ(b.data, before);
}
