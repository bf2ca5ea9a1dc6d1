/*
 * Reads and edits a block of parameter records laid out in units of scanParameterUnit bytes,
 * little-endian whatever the host. walkParameterBlock steps through the block with parse and
 * collects the records in a map, up to the end record with id -1. Its result, the number of units
 * before that end record, is the position at which setNumericParameter appends. Map entries point
 * back into the block through record, so the block must stay in place while they are used for
 * edits.
 */
#include "scanimage/ScanParameter.h"

#include <cstring>

namespace {

int32_t readInt32LE(const unsigned char* p)
{
    // Built byte by byte, so p needs no alignment; the bytes FE FF FF FF give -2.
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    int32_t r;
    std::memcpy(&r, &v, 4);
    return r;
}

void writeInt32LE(unsigned char* p, int32_t value)
{
    uint32_t v;
    std::memcpy(&v, &value, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

double readDoubleLE(const unsigned char* p)
{
    uint64_t v = 0;
    // Starts at the highest byte, so that p[0] ends up in the low eight bits.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void writeDoubleLE(unsigned char* p, double value)
{
    uint64_t v;
    std::memcpy(&v, &value, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

char* duplicateText(const char* text)
{
    if (!text)
        return nullptr;
    std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

ScanParameter::ScanParameter()
{
    std::memset(value.bytes, 0, sizeof value.bytes);
}

// text is owned and therefore duplicated, whereas record is copied as a plain pointer into the
// same block.
ScanParameter::ScanParameter(const ScanParameter& other)
    : id(other.id), kind(other.kind), value(other.value), record(other.record)
{
    text = kind == Text ? duplicateText(other.text) : nullptr;
    auxInt[0] = other.auxInt[0];
    auxInt[1] = other.auxInt[1];
    for (int i = 0; i < 4; ++i)
        auxText[i] = other.auxText[i];
}

ScanParameter& ScanParameter::operator=(const ScanParameter& other)
{
    if (this == &other)
        return *this;
    // Duplicated before the old text is deleted, so this object is unchanged if the allocation
    // throws.
    char* newText = other.kind == Text ? duplicateText(other.text) : nullptr;
    delete[] text;
    text = newText;
    id = other.id;
    kind = other.kind;
    value = other.value;
    record = other.record;
    auxInt[0] = other.auxInt[0];
    auxInt[1] = other.auxInt[1];
    for (int i = 0; i < 4; ++i)
        auxText[i] = other.auxText[i];
    return *this;
}

ScanParameter::~ScanParameter()
{
    delete[] text;
}

void ScanParameter::clear()
{
    id = 0;
    kind = NoValue;
    std::memset(value.bytes, 0, sizeof value.bytes);
    delete[] text;
    text = nullptr;
    record = nullptr;
    auxInt[0] = auxInt[1] = 0;
    for (auto& t : auxText)
        t.clear();
}

// Returns the units used, 0 at the end record, or -1 when too few bytes are left. Bytes 0 and 1
// are the id, low byte first, byte 2 is the length, byte 3 the text flag, and numbers start at
// byte 4.
int ScanParameter::parse(unsigned char* rec, const unsigned char* blockEnd)
{
    if (!rec || blockEnd - rec < 2)
        return -1;
    int16_t newId = static_cast<int16_t>(rec[0] | (rec[1] << 8));
    if (newId == -1)
        return 0;
    // A record other than the end record takes a whole unit.
    if (blockEnd - rec < scanParameterUnit)
        return -1;
    id = newId;
    uint8_t length = rec[2];
    bool isText = rec[3] != 0;
    kind = length;
    // After clear, such a parameter has its id but a null record, so setNumericParameter refuses
    // to rewrite it.
    if (length == 0)
        return 1;
    record = rec;
    if (isText) {
        const unsigned char* chars = rec + scanParameterUnit;
        std::ptrdiff_t available = blockEnd - chars;
        // Text cut off by the block's end is taken as far as it goes: length 20 with 12 bytes left
        // copies 12, and the zeroed rest ends the string.
        int n = available < 0 ? 0 : (available < length ? static_cast<int>(available) : length);
        delete[] text;
        text = new char[length + 1];
        std::memset(text, 0, length + 1);
        std::memcpy(text, chars, n);
        kind = Text;
        // One unit for the record itself plus those for the characters: a text shorter than a unit
        // takes 2, one exactly a unit long takes 3.
        return length / scanParameterUnit + 2;
    }
    switch (length) {
    case Int:
        value.intValue = readInt32LE(rec + 4);
        break;
    case Double:
        value.doubleValue = readDoubleLE(rec + 4);
        break;
    case IntPair:
        value.intPair[0] = readInt32LE(rec + 4);
        value.intPair[1] = readInt32LE(rec + 8);
        break;
    default:
        break;
    }
    return 1;
}

int walkParameterBlock(unsigned char* block, int size, ScanParameterMap& map)
{
    if (!block || size < scanParameterBlockStart)
        return -1;
    const unsigned char* end = block + size;
    const int maxUnits = size / scanParameterUnit;
    ScanParameter parameter;
    int unit = 0;
    while (unit < maxUnits) {
        // Without this, values of the previous record would show through where parse leaves a
        // field alone.
        parameter.clear();
        int used = parameter.parse(block + scanParameterBlockStart + scanParameterUnit * unit, end);
        if (used == 0)
            return unit;
        if (used < 0)
            break;
        map.emplace(parameter.id, parameter);
        unit += used;
    }
    // No end record was reached; the records found so far stay in the map.
    return -1;
}

namespace {

void writeNumericRecord(unsigned char* rec, int id, int kind, int intValue, double doubleValue)
{
    rec[0] = static_cast<unsigned char>(id & 0xff);
    rec[1] = static_cast<unsigned char>((id >> 8) & 0xff);
    rec[2] = static_cast<unsigned char>(kind);
    rec[3] = 0;
    if (kind == ScanParameter::Double)
        writeDoubleLE(rec + 4, doubleValue);
    else
        writeInt32LE(rec + 4, intValue);
}

} // namespace

bool setNumericParameter(unsigned char* block, int size, ScanParameterMap& map, int& count, int id,
                         int kind, int intValue, double doubleValue)
{
    if (!block || (kind != ScanParameter::Int && kind != ScanParameter::Double))
        return false;
    auto it = map.find(id);
    if (it != map.end()) {
        ScanParameter& p = it->second;
        unsigned char* rec = p.record;
        // Only a numeric record of one unit can be rewritten in place; a text
        // record spans further units that would then be read as records.
        if (!rec || p.kind == ScanParameter::Text || rec < block || rec + scanParameterUnit > block + size)
            return false;
        // The kind is rewritten along with the value, so an Int may become a Double here.
        writeNumericRecord(rec, id, kind, intValue, doubleValue);
        p.kind = static_cast<uint8_t>(kind);
        if (kind == ScanParameter::Double)
            p.value.doubleValue = doubleValue;
        else
            p.value.intValue = intValue;
        return true;
    }
    // A negative count, such as walkParameterBlock returns when it finds no end record, rules out
    // appending. With a size of 10 units count may be at most 8: unit 8 takes the new record and
    // unit 9 the end record.
    if (count < 0 || count > size / scanParameterUnit - 2)
        return false;
    // This is the place of the old end record, which is why a new one is written right behind it.
    unsigned char* rec = block + scanParameterBlockStart + scanParameterUnit * count;
    writeNumericRecord(rec, id, kind, intValue, doubleValue);
    unsigned char* endRec = rec + scanParameterUnit;
    endRec[0] = 0xff;
    endRec[1] = 0xff;
    endRec[2] = 4;
    endRec[3] = 0;
    ScanParameter p;
    p.id = static_cast<int16_t>(id);
    p.kind = static_cast<uint8_t>(kind);
    if (kind == ScanParameter::Double)
        p.value.doubleValue = doubleValue;
    else
        p.value.intValue = intValue;
    p.record = rec;
    map.emplace(id, p);
    ++count;
    return true;
}
