#pragma once

#include <cstdint>
#include <map>
#include <string>

// Scanner files carry their header values as a block of 16-byte keyed
// records (little-endian):
//   bytes 0-1   signed id; -1 marks the end record
//   byte  2     numeric kind (4 int32, 8 double, 9 two int32) or, for a text
//               record, the number of characters
//   byte  3     nonzero for a text record
//   bytes 4-11  the value
// A text record is followed by its characters and a zero byte from the next
// unit on, padded to whole units. A block's first 8 bytes belong to its
// container; unit n starts at byte 8 + 16 n.

constexpr int scanParameterUnit = 16;
constexpr int scanParameterBlockStart = 8;

// One decoded parameter. Owns its text.
class ScanParameter {
public:
    enum Kind : uint8_t { NoValue = 0, Text = 1, Int = 4, Double = 8, IntPair = 9 };

    ScanParameter();
    ScanParameter(const ScanParameter& other);
    ScanParameter& operator=(const ScanParameter& other);
    ~ScanParameter();

    void clear();

    // Decodes the record at `record`; `blockEnd` is one past the last byte of
    // the block, and nothing at or beyond it is read. Returns the number of
    // units the record takes, 0 at the end record, or -1 when the record does
    // not fit in the block. Text running past the block end is cut there;
    // the text always ends with a zero byte. Clear the parameter first.
    int parse(unsigned char* record, const unsigned char* blockEnd);

    int16_t id = 0;
    uint8_t kind = NoValue;
    union {
        int32_t intValue;
        double doubleValue;
        int32_t intPair[2];
        unsigned char bytes[8];
    } value;
    char* text = nullptr;              // kind Text only
    unsigned char* record = nullptr;   // the record in its block, not owned
    int auxInt[2] = {0, 0};
    std::string auxText[4];

    int getInt() const { return value.intValue; }
    double getDouble() const { return value.doubleValue; }
    int getIntPair(int i) const { return value.intPair[i & 1]; }
    const char* getText() const { return text; }
};

using ScanParameterMap = std::map<int, ScanParameter>;

// Walks a block of `size` bytes and inserts every parameter into `map` (the
// first entry wins when an id repeats). Returns the unit of the end record
// (the record count), or -1 when the block has no end record within its size.
int walkParameterBlock(unsigned char* block, int size, ScanParameterMap& map);

// Updates or adds a numeric parameter (kind Int or Double) and rewrites its
// record in place. `count` is the record count from walkParameterBlock. A new
// id is written at unit `count` and the end record moves one unit on; the
// addition is refused (false, nothing written) when the block is full or has
// no end record (count < 0). An existing id whose record cannot be rewritten
// in place (a text record or one without a record) is refused as well, so no
// record is ever written over another.
bool setNumericParameter(unsigned char* block, int size, ScanParameterMap& map, int& count,
                         int id, int kind, int intValue, double doubleValue);
inline bool setIntParameter(unsigned char* block, int size, ScanParameterMap& map, int& count, int id, int v)
{
    return setNumericParameter(block, size, map, count, id, ScanParameter::Int, v, 0.0);
}
inline bool setDoubleParameter(unsigned char* block, int size, ScanParameterMap& map, int& count, int id, double v)
{
    return setNumericParameter(block, size, map, count, id, ScanParameter::Double, 0, v);
}
