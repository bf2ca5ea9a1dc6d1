/*
 * Keeps a map from 16-bit ids to decoded records in step with the bytes of a header area that
 * belongs to the caller. parse attaches the area and fills the map; the getters then read the map
 * alone, while the setters pass through setValue, which changes bytes and map together. parse has
 * to run first, since setValue takes the area and the append position from it. The map entries
 * point into the area, so it must stay in place as long as the table is used.
 */
#include "bubble/BubbleHeader.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int recordSize = scanParameterUnit;  // 16
constexpr int firstRecord = scanParameterBlockStart; // 8

} // namespace

void BubbleHeader::parse(unsigned char* block, int count)
{
    headerBlock = block;
    byteCount = count;
    entries.clear();
    // The area stays attached even when it is too short to read. setValue then refuses new records
    // by its room check.
    if (!block || count < firstRecord)
        return;
    const unsigned char* end = block + count;
    const int maxRecords = count / recordSize;
    int index = 0;
    ScanParameter parameter;
    while (index < maxRecords) {
        unsigned char* record = block + firstRecord + recordSize * index;
        // Two bytes are enough to test for the end mark; a whole record is not required yet.
        if (end - record < 2)
            break;
        // The end record may sit in the last 8 bytes of the area, where a
        // whole record no longer fits: its id alone marks it.
        if (record[0] == 0xFF && record[1] == 0xFF) {
            // The index counts 16-byte slots, not keys, so a record that spans several slots is
            // counted in full and a new record lands behind it.
            recordCount = index;
            return;
        }
        parameter.clear();
        const int used = parameter.parse(record, end);
        if (used < 0)
            break;
        parameter.record = record;
        // emplace does not replace an existing key, so of two records with one id the earlier
        // stays in the map.
        entries.emplace(static_cast<std::uint16_t>(parameter.id), parameter);
        index += used;
    }
}

std::int32_t BubbleHeader::getInt(int id, std::int32_t fallback) const
{
    // The id is cut to 16 bits as it is when stored, so -1 and 65535 name the same key.
    auto it = entries.find(static_cast<std::uint16_t>(id));
    if (it == entries.end())
        return fallback;
    return it->second.getInt();
}

double BubbleHeader::getDouble(int id, double fallback) const
{
    auto it = entries.find(static_cast<std::uint16_t>(id));
    if (it == entries.end())
        return fallback;
    return it->second.getDouble();
}

unsigned char* BubbleHeader::findRecord(int id) const
{
    auto it = entries.find(static_cast<std::uint16_t>(id));
    return it == entries.end() ? nullptr : it->second.record;
}

bool BubbleHeader::setInt(int id, std::int32_t value)
{
    unsigned char bytes[4];
    qToLittleEndian<std::int32_t>(value, bytes);
    return setValue(id, ScanParameter::Int, bytes);
}

bool BubbleHeader::setDouble(int id, double value)
{
    unsigned char bytes[8];
    std::uint64_t bits;
    // The double's bits are copied into an integer so that its byte order can be set like that of
    // any other integer.
    std::memcpy(&bits, &value, 8);
    qToLittleEndian<std::uint64_t>(bits, bytes);
    return setValue(id, ScanParameter::Double, bytes);
}

bool BubbleHeader::setValue(int id, int length, const unsigned char* valueBytes)
{
    if (!headerBlock)
        return false;
    const int valueSize = length == ScanParameter::Double ? 8 : 4;
    auto writeRecord = [&](unsigned char* record) {
        qToLittleEndian<std::int16_t>(static_cast<std::int16_t>(id), record);
        record[2] = static_cast<unsigned char>(length);
        record[3] = 0;
        std::memcpy(record + 4, valueBytes, static_cast<size_t>(valueSize));
    };
    auto store = [&](ScanParameter& entry, unsigned char* record) {
        entry.id = static_cast<std::int16_t>(id);
        entry.kind = static_cast<std::uint8_t>(length);
        // Clearing the whole value first keeps bytes of an earlier, longer value from remaining
        // behind a 4-byte integer.
        std::memset(entry.value.bytes, 0, sizeof entry.value.bytes);
        if (length == ScanParameter::Double) {
            std::uint64_t bits = qFromLittleEndian<std::uint64_t>(valueBytes);
            std::memcpy(&entry.value.doubleValue, &bits, 8);
        } else {
            entry.value.intValue = qFromLittleEndian<std::int32_t>(valueBytes);
        }
        entry.record = record;
    };

    auto it = entries.find(static_cast<std::uint16_t>(id));
    if (it != entries.end()) {
        // A string record spans further records, which a number written over
        // its head would leave to be read as records of their own; and a
        // second record of the id would never be read (the first one wins).
        unsigned char* record = it->second.record;
        if (!record || it->second.kind == ScanParameter::Text || record < headerBlock
            || record + recordSize > headerBlock + byteCount)
            return false;
        // The kind may change here, say from integer to double, because either value fits into the
        // same 16-byte slot.
        writeRecord(record);
        store(it->second, record);
        modified = true;
        return true;
    }

    // At most byteCount / 16 - 1 records, so that the end record still fits
    // behind the last one.
    if (recordCount > byteCount / recordSize - 2)
        return false;
    // With a byteCount of 160 up to 8 existing slots pass the test. The new record then starts at
    // 8 + 16 * 8 = 136 and ends at 152, which leaves room for the 4-byte end mark.
    unsigned char* record = headerBlock + firstRecord + recordSize * recordCount;
    writeRecord(record);
    ++recordCount;
    // The new record has overwritten the old end mark, so another is written behind it; otherwise
    // the next parse would read on into leftover bytes.
    unsigned char* next = record + recordSize;
    if (next + 4 <= headerBlock + byteCount) {
        next[0] = 0xFF;
        next[1] = 0xFF;
        next[2] = 4;
        next[3] = 0;
    }
    ScanParameter entry;
    store(entry, record);
    entries[static_cast<std::uint16_t>(id)] = entry;
    modified = true;
    return true;
}
