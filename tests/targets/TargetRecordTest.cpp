// The 164-byte target record, the 512-slot block and the ".tgt" list layout.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <cstring>

#include "targets/Target.h"
#include "targets/TargetMap.h"

namespace {

// Pins down the target record by writing targets with the stream operators and comparing the
// bytes, or by reading bytes back and comparing the fields. Records come from two sources:
// recordOf() uses the real writer, while rawRecord() lays the bytes out by hand, so that the
// reader can be given words the writer would not produce. readRecord() takes either and hands back
// the target together with the stream's status. The block and list tests then build on the same
// record, checking counts, order, padding and total size.
QByteArray recordOf(const Target& t, QDataStream::ByteOrder order = QDataStream::BigEndian)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    out.setByteOrder(order);
    out << t;
    return bytes;
}

// The tests rely on the constructor to leave hasOrientation true here. The flags word then adds up
// to 0x00010303: 0x01 from flags, 0x02 for not used, 3 << 8 for the type and 0x10000 for the
// orientation. The floats are exact in binary, so they can be compared with EXPECT_EQ.
Target sampleTarget()
{
    Target t("T1", Vector3d(1.0, -2.0, 0.5), Vector3d(0, 0, 1), false);
    t.flags = 0x101; // the low byte is written, bit 0 alone is read back
    t.useForRegistration = false;
    t.targetType = 3;
    t.pixelX = 1.5f;
    t.pixelY = 2.25f;
    t.elevation = -0.5f;
    t.azimuth = 3.0f;
    return t;
}

// A record with the given name field bytes and flags word, big-endian.
QByteArray rawRecord(
    quint32 lengthWord, const QByteArray& nameField, quint32 flags, float pixelX = 0.0f, float pixelY = 0.0f)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << lengthWord;
    // Cutting to 128 first keeps the padding length below from going negative. "A" gets 127 zero
    // bytes; a name of 128 bytes gets none, which gives a field without a terminator.
    QByteArray field = nameField.left(128);
    field.append(QByteArray(128 - field.size(), '\0'));
    // Raw, because streaming the QByteArray would put a second length word in front of the field.
    out.writeRawData(field.constData(), 128);
    out << flags;
    // At the current stream version floats go out as doubles by default: seven of them would take
    // 56 bytes instead of 28 and make the record 192 bytes long, not 164.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // In order: pixel x and y, elevation, azimuth, then the position 1, 2, 3.
    out << pixelX << pixelY << 0.0f << 0.0f << 1.0f << 2.0f << 3.0f;
    return bytes;
}

// start is a copy that the record is read into, so a caller can preset fields and see which ones
// the read changed, or that a failed read changed none.
Target readRecord(const QByteArray& bytes, QDataStream::Status* status = nullptr, Target start = Target())
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    in >> start;
    if (status)
        *status = in.status();
    return start;
}

} // namespace

TEST(TargetRecord, GoldenBytesBigEndian)
{
    const QByteArray bytes = recordOf(sampleTarget());
    ASSERT_EQ(bytes.size(), Target::RecordSize);

    // The length word holds the size of the whole field, 0x80 = 128, not the two characters of the
    // name.
    QByteArray expected = QByteArray::fromHex("00000080");
    QByteArray name("T1");
    name.append(QByteArray(126, '\0'));
    expected += name;
    // bit 0 of flags, bit 1 (not used), type 3 in bits 8-15, bit 16 (orientation)
    expected += QByteArray::fromHex("00010303");
    expected += QByteArray::fromHex("3fc00000"
                                    "40100000"
                                    "bf000000"
                                    "40400000" // pixel, ele, azi
                                    "3f800000"
                                    "c0000000"
                                    "3f000000"); // position
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(bytes.toHex().toStdString(), expected.toHex().toStdString());
}

TEST(TargetRecord, FloatsStayFourBytesWhateverTheStreamPrecision)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly); // current version: doubles by default
    out << sampleTarget();
    EXPECT_EQ(bytes.size(), Target::RecordSize);
    // The same bytes as under the Qt 3.3 version, so the operator must not depend on the precision
    // the caller's stream happens to have.
    EXPECT_EQ(bytes, recordOf(sampleTarget()));
}

TEST(TargetRecord, RoundTripInBothByteOrders)
{
    for (auto order : { QDataStream::BigEndian, QDataStream::LittleEndian }) {
        SCOPED_TRACE(order == QDataStream::BigEndian ? "big-endian" : "little-endian");
        const Target original = sampleTarget();
        const QByteArray bytes = recordOf(original, order);
        Target back;
        // Preset to values that show what the read does: entityType must be replaced by the one
        // for type 3, while mark and trafficLight1 must survive.
        back.entityType = 1;
        back.mark = true;
        back.trafficLight1 = 2;
        QDataStream in(bytes);
        // The order is not stored in the record, so the reader has to be told. Read the wrong way
        // round, the length word 128 would become 0x80000000.
        in.setByteOrder(order);
        in >> back;
        ASSERT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(back.name, "T1");
        // Written from 0x101: the 0x100 bit does not come back.
        EXPECT_EQ(back.flags, 1);
        EXPECT_FALSE(back.useForRegistration);
        EXPECT_EQ(back.targetType, 3);
        EXPECT_EQ(back.entityType, 120);
        EXPECT_TRUE(back.hasOrientation);
        EXPECT_EQ(back.pixelX, 1.5f);
        EXPECT_EQ(back.pixelY, 2.25f);
        EXPECT_EQ(back.elevation, -0.5f);
        EXPECT_EQ(back.azimuth, 3.0f);
        EXPECT_EQ(back.position.x, 1.0f);
        EXPECT_EQ(back.position.y, -2.0f);
        EXPECT_EQ(back.position.z, 0.5f);
        // Not part of the record: kept as they were.
        EXPECT_TRUE(back.mark);
        EXPECT_EQ(back.trafficLight1, 2);
        EXPECT_EQ(back.orientation.x, 0.0f);
    }
}

TEST(TargetRecord, TargetTypeGivesEntityType)
{
    const struct {
        int type;
        qint32 entity;
    } table[] = { { 0, 115 }, { 1, 114 }, { 2, 116 }, { 3, 120 }, { 4, 126 }, { 5, 120 }, { 7, 999 }, { 255, 999 } };
    for (const auto& row : table) {
        SCOPED_TRACE(row.type);
        Target start;
        // 999 stands for "not touched": types 7 and 255 have no entity type of their own and must
        // leave the old value, while 0 to 5 replace it.
        start.entityType = 999;
        const Target back = readRecord(rawRecord(128, "A", quint32(row.type) << 8), nullptr, start);
        EXPECT_EQ(back.targetType, row.type);
        EXPECT_EQ(back.entityType, row.entity);
    }
}

TEST(TargetRecord, FlagsWordDecoding)
{
    // Any of bits 16-23 means an orientation; only bit 0 of the low byte is
    // kept; bit 1 clears the use flag.
    Target back = readRecord(rawRecord(128, "A", 0x00100000u));
    EXPECT_TRUE(back.hasOrientation);
    EXPECT_TRUE(back.useForRegistration);
    // Bit 24 lies just outside the orientation bits, and the low byte 0xfe has bit 1 set and bit 0
    // clear, so the target is unused and its flags read as 0.
    back = readRecord(rawRecord(128, "A", 0x010000feu));
    EXPECT_FALSE(back.hasOrientation);
    EXPECT_FALSE(back.useForRegistration);
    EXPECT_EQ(back.flags, 0);
    back = readRecord(rawRecord(128, "A", 0x00000001u));
    EXPECT_EQ(back.flags, 1);
    EXPECT_TRUE(back.useForRegistration);

    // The same through the real writer: the "not used" bit is in the word, yet it must not show up
    // in flags.
    Target unused("U", Vector3d(0, 0, 0), Vector3d(0, 0, 0), false);
    unused.hasOrientation = false;
    unused.useForRegistration = false;
    back = readRecord(recordOf(unused));
    EXPECT_FALSE(back.useForRegistration);
    EXPECT_EQ(back.flags, 0);
    EXPECT_FALSE(back.hasOrientation);
}

TEST(TargetRecord, PixelPositionsAreClampedFromAbove)
{
    // Only the upper limit of 1000000 applies; a negative position passes through unchanged.
    const Target back = readRecord(rawRecord(128, "A", 0, 2000000.0f, -5.0f));
    EXPECT_EQ(back.pixelX, 1000000.0f);
    EXPECT_EQ(back.pixelY, -5.0f);
}

TEST(TargetRecord, LongNamesAreCutToFitTheField)
{
    Target t;
    t.name = std::string(200, 'n');
    const QByteArray bytes = recordOf(t);
    ASSERT_EQ(bytes.size(), Target::RecordSize);
    // The last byte of the name field, after the 4-byte length word, must stay zero: the reader
    // refuses a name without its end.
    EXPECT_EQ(bytes.at(4 + 127), '\0');
    EXPECT_EQ(readRecord(bytes).name, std::string(127, 'n'));

    // The longest name that still fits whole, 127 characters and the terminator.
    t.name = std::string(127, 'm');
    EXPECT_EQ(readRecord(recordOf(t)).name, t.name);
}

TEST(TargetRecord, CorruptRecordsAreRefusedAndLeaveTheTargetAlone)
{
    Target start("keep", Vector3d(7, 8, 9), Vector3d(0, 0, 0), false);
    // The length words are wrong in both directions, and 0xffffffff is how QDataStream marks a
    // null byte array. The record cut to 100 bytes ends inside the name field, which runs to byte
    // 132, so it counts as past the end rather than corrupt.
    const struct {
        const char* what;
        QByteArray bytes;
        QDataStream::Status status;
    } cases[] = {
        { "huge length word", rawRecord(0xfffffff0u, "A", 0), QDataStream::ReadCorruptData },
        { "short length word", rawRecord(4, "A", 0), QDataStream::ReadCorruptData },
        { "null length word", rawRecord(0xffffffffu, "A", 0), QDataStream::ReadCorruptData },
        { "name without its end", rawRecord(128, QByteArray(128, 'x'), 0), QDataStream::ReadCorruptData },
        { "truncated record", rawRecord(128, "A", 0).left(100), QDataStream::ReadPastEnd },
        { "empty stream", QByteArray(), QDataStream::ReadPastEnd },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDataStream::Status status = QDataStream::Ok;
        const Target back = readRecord(c.bytes, &status, start);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(back.name, "keep");
        EXPECT_EQ(back.position.x, 7.0f);
    }
}

TEST(TargetRecord, FullBlockRoundTrip)
{
    TargetMap map;
    // The cycles of 3, 6 and 4 mix orientation, type and use flag across the slots, and the
    // quarter and half steps stay exact as floats.
    for (int i = 0; i < 40; ++i) {
        Target t("B" + std::to_string(1000 + i), Vector3d(i, -i, 0.25 * i), Vector3d(0, 0, 0), false);
        t.hasOrientation = (i % 3) == 0;
        t.targetType = i % 6;
        t.useForRegistration = (i % 4) != 0;
        t.pixelX = 10.0f * i;
        t.pixelY = 0.5f * i;
        map.insert(t);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    // Returns the targets taken from the map, not the 512 slots written.
    EXPECT_EQ(writeTargetBlock(out, map), 40);
    ASSERT_EQ(bytes.size(), Target::BlockSize);
    // 512 slots of 164 bytes.
    ASSERT_EQ(Target::BlockSize, 83968);

    QDataStream in(bytes);
    // Walks the map in step with the slots, so the block must hold the targets in map order.
    auto it = map.begin();
    for (int slot = 0; slot < Target::BlockSlots; ++slot) {
        Target back;
        in >> back;
        ASSERT_EQ(in.status(), QDataStream::Ok) << "slot " << slot;
        if (slot < 40) {
            const Target& t = it->second;
            EXPECT_EQ(back.name, t.name);
            EXPECT_EQ(back.hasOrientation, t.hasOrientation);
            EXPECT_EQ(back.targetType, t.targetType);
            EXPECT_EQ(back.useForRegistration, t.useForRegistration);
            EXPECT_EQ(back.pixelX, t.pixelX);
            EXPECT_EQ(back.pixelY, t.pixelY);
            EXPECT_EQ(back.position.x, t.position.x);
            EXPECT_EQ(back.position.y, t.position.y);
            EXPECT_EQ(back.position.z, t.position.z);
            ++it;
        } else {
            // Padding slots hold default targets.
            EXPECT_EQ(back.name.rfind("unnamed_", 0), 0u) << back.name;
            EXPECT_TRUE(back.useForRegistration);
            EXPECT_EQ(back.position.x, 0.0f);
        }
    }
    // Reading 512 records must use up the block exactly, with nothing after the last slot.
    EXPECT_TRUE(in.atEnd());
}

TEST(TargetRecord, BlockKeepsOnlyItsSlots)
{
    TargetMap map;
    for (int i = 0; i < Target::BlockSlots + 3; ++i)
        map.insert(Target("N" + std::to_string(10000 + i), Vector3d(0, 0, 0), Vector3d(0, 0, 0), false));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Of 515 targets 512 are written and counted; the block does not grow for the other three.
    EXPECT_EQ(writeTargetBlock(out, map), Target::BlockSlots);
    EXPECT_EQ(bytes.size(), Target::BlockSize);
}

// The filler slots hold one default record: the names of default targets
// made in the program run on by one a block, not by the slots filled.
TEST(TargetRecord, FillerSlotsShareOneDefaultRecord)
{
    // Relies on default names being "unnamed_" and a number; std::stoi throws if no number
    // follows.
    auto numberOf = [](const Target& t) { return std::stoi(t.name.substr(std::strlen("unnamed_"))); };
    TargetMap map;
    map.insert(sampleTarget());
    const int before = numberOf(Target());
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        for (int save = 0; save < 3; ++save)
            EXPECT_EQ(writeTargetBlock(out, map), 1);
    }
    // Three saves take one number each and the Target() made here takes the fourth. A default
    // target for each of the 511 filler slots would add 1533 instead.
    EXPECT_LE(numberOf(Target()) - before, 4);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    Target first;
    in >> first;
    Target filler;
    in >> filler;
    EXPECT_EQ(filler.name.rfind("unnamed_", 0), 0u);
    // Slot 0 holds the sample and slot 1 is the filler to compare with, so the check starts at 2
    // and stays within the first of the three blocks.
    for (int slot = 2; slot < Target::BlockSlots; ++slot) {
        Target back;
        in >> back;
        ASSERT_EQ(back.name, filler.name) << slot;
        EXPECT_EQ(recordOf(back), recordOf(filler)) << slot;
    }
}

TEST(TargetList, RoundTripThroughAFile)
{
    TargetMap map;
    map.insert(sampleTarget());
    // Inserted second but sorts before "T1", so the order read back shows that the list follows
    // the map.
    Target second("A2", Vector3d(4, 5, 6), Vector3d(0, 0, 0), false);
    second.hasOrientation = false;
    map.insert(second);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_3_3);
    writeTargetList(out, map);
    // A 4-byte count and two records, with no padding slots: 332 bytes.
    EXPECT_EQ(buffer.size(), 4 + 2 * Target::RecordSize);

    buffer.seek(0);
    QDataStream in(&buffer);
    std::vector<Target> back;
    ASSERT_TRUE(readTargetList(in, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "A2"); // name order
    EXPECT_FALSE(back[0].hasOrientation);
    EXPECT_EQ(back[1].name, "T1");
    EXPECT_TRUE(back[1].hasOrientation);
    EXPECT_EQ(back[1].position.y, -2.0f);
}

TEST(TargetList, BadCountsAreRefusedBeforeAllocating)
{
    // 0x7fffffff records would need about 352 GB, so the count has to be held against the data
    // present before any room is made for it. Three records announced with two present is the near
    // miss, 328 bytes of 492.
    const struct {
        const char* what;
        qint32 count;
        int records;
        QDataStream::Status status;
    } cases[] = {
        { "negative count", -1, 0, QDataStream::ReadCorruptData },
        { "count beyond the data", 0x7fffffff, 1, QDataStream::ReadPastEnd },
        { "one record short", 3, 2, QDataStream::ReadPastEnd },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << c.count;
            for (int i = 0; i < c.records; ++i)
                out << Target();
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        // Starts with one target in it, so the check for empty shows that a refused read clears
        // the caller's vector.
        std::vector<Target> back { Target() };
        EXPECT_FALSE(readTargetList(in, back));
        EXPECT_EQ(in.status(), c.status);
        EXPECT_TRUE(back.empty());
    }

    // A corrupt record inside the list fails the whole read.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32(2);
        out << Target();
    }
    // The count of 2 matches the bytes present, so only the second record's length word of 1000
    // can cause the refusal. The good first record must not be handed over either.
    bytes += rawRecord(1000, "A", 0);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    std::vector<Target> back;
    EXPECT_FALSE(readTargetList(in, back));
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);
    EXPECT_TRUE(back.empty());
}
