#pragma once
// The keyed header table at the head of a bubble cache file: a sequence of
// 16-byte records (the record form of the scanner files' parameter blocks)
// starting 8 bytes into the header area, ended by a record whose id is -1.
// The table reads the records of an attached area and writes keys back into
// it, in place when the key is there already, else after the last record.
//
// Layout of one record (little-endian):
//   0  int16  id (FF FF: end record)
//   2  uint8  length: 4 int32, 8 float64, 9 two int32, else string length
//   3  uint8  string flag
//   4  value (int32, float64 or two int32)

#include "scanimage/ScanParameter.h"

#include <cstdint>
#include <map>

class BubbleHeader {
public:
    BubbleHeader() = default;
    BubbleHeader(const BubbleHeader&) = delete;
    BubbleHeader& operator=(const BubbleHeader&) = delete;

    // Attaches the area of byteCount bytes (not owned) and reads its records.
    // Records are read from byte 8, at most byteCount / 16 of them, and never
    // past the end of the area. When no end record is found the record count
    // stays as it was.
    void parse(unsigned char* block, int byteCount);

    // The key's value, or the default when it is absent. getInt of a key that
    // holds a float64 answers its first four value bytes as an int32.
    std::int32_t getInt(int id, std::int32_t fallback) const;
    double getDouble(int id, double fallback) const;
    // The key's record inside the attached area, or null.
    unsigned char* findRecord(int id) const;

    // Write a key; false (nothing changed) when the area has no room for a
    // new record or no area is attached.
    bool setInt(int id, std::int32_t value);
    bool setDouble(int id, double value);

    int getRecordCount() const { return recordCount; }
    int getByteCount() const { return byteCount; }
    bool isModified() const { return modified; }
    bool hasKey(int id) const { return entries.count(static_cast<std::uint16_t>(id)) != 0; }

private:
    bool setValue(int id, int length, const unsigned char* valueBytes);

    std::map<std::uint16_t, ScanParameter> entries;
    int byteCount = 0;
    int recordCount = 0;
    unsigned char* headerBlock = nullptr;
    bool modified = true;
};
