// The three stored forms of a mask: raw (inside .XYZim files), plain and
// compressed (inside QJC files).

#include "scanimage/ImageMask.h"
#include "scanimage/MaskWords.h"

#include "scanimage/ByteBlock.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/ZlibBlock.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int32_t swap32(int32_t v)
{
    return static_cast<int32_t>(qbswap(static_cast<quint32>(v)));
}

// The stream forms keep the words little-endian whatever the host, so that
// files move between machines; on a little-endian host this is the memory
// image of the words.
void wordsToLittleEndian(const uint32_t* in, uint32_t* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = qToLittleEndian(in[i]);
}

void wordsFromLittleEndian(uint32_t* words, int count)
{
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    for (int i = 0; i < count; ++i)
        words[i] = qFromLittleEndian(words[i]);
#else
    (void)words;
    (void)count;
#endif
}

// The status of a stream record that could not be read: a stream that
// still reads well failed for memory, anything else is damaged data.
int readFailure(const QDataStream& stream)
{
    return stream.status() == QDataStream::Ok ? ScanOutOfMemory : ScanFileDamaged;
}

} // namespace

bool ImageMask::writeRaw(QIODevice& device) const
{
    char header[rawHeaderSize];
    std::memcpy(header, scanName, 256);
    int32_t fields[3] = {type, width, height};
    std::memcpy(header + 256, fields, 12);
    header[268] = applied ? 1 : 0;
    int32_t count = wordCount;
    std::memcpy(header + 269, &count, 4);
    if (device.write(header, rawHeaderSize) != rawHeaderSize)
        return false;
    qint64 bytes = 4LL * wordCount;
    if (bytes == 0)
        return true;
    return device.write(reinterpret_cast<const char*>(bits), bytes) == bytes;
}

bool ImageMask::readRaw(QIODevice& device, bool swap)
{
    char header[rawHeaderSize];
    if (device.read(header, rawHeaderSize) != rawHeaderSize) {
        clear();
        return false;
    }
    int32_t t, w, h, count;
    std::memcpy(&t, header + 256, 4);
    std::memcpy(&w, header + 260, 4);
    std::memcpy(&h, header + 264, 4);
    std::memcpy(&count, header + 269, 4);
    if (swap) {
        t = swap32(t);
        w = swap32(w);
        h = swap32(h);
        count = swap32(count);
    }
    // The word count must describe exactly width x height pixels and the
    // words must be there before anything is allocated for them.
    int expected = imageMaskWordCount(w, h);
    if (expected < 0 || count != expected
        || (!device.isSequential() && 4LL * count > device.bytesAvailable())) {
        clear();
        return false;
    }
    uint32_t* newBits = bits;
    if (count != wordCount || !bits) {
        newBits = allocateMaskWords(count);
        if (!newBits) {
            clear();
            allocated = false;
            return false;
        }
    }
    qint64 bytes = 4LL * count;
    if (bytes > 0 && device.read(reinterpret_cast<char*>(newBits), bytes) != bytes) {
        if (newBits != bits)
            freeMaskWords(newBits);
        clear();
        return false;
    }
    if (newBits != bits)
        freeMaskWords(bits);
    bits = newBits;
    if (swap) {
        for (int i = 0; i < count; ++i)
            bits[i] = qbswap(bits[i]);
    }
    header[255] = 0;
    std::memcpy(scanName, header, 256);
    type = t;
    width = w;
    height = h;
    wordCount = count;
    applied = header[268] != 0;
    allocated = true;
    buildDescription();
    return true;
}

void ImageMask::writeTo(QDataStream& stream) const
{
    writeByteBlock(stream, scanName, 256);
    stream << qint32(width) << qint32(height) << qint32((applied ? 1 : 0) | (shown ? 2 : 0)) << qint32(type)
           << qint32(wordCount);
    uint32_t* le = new (std::nothrow) uint32_t[wordCount > 0 ? wordCount : 1];
    if (!le) {
        stream.setStatus(QDataStream::WriteFailed);
        return;
    }
    if (bits)
        wordsToLittleEndian(bits, le, wordCount);
    else
        std::memset(le, 0xff, sizeof(uint32_t) * (wordCount > 0 ? wordCount : 1));
    writeByteBlock(stream, reinterpret_cast<const char*>(le), 4 * wordCount);
    delete[] le;
}

void ImageMask::failRead()
{
    clear();
    allocated = false;
}

bool ImageMask::readHeaderFields(QDataStream& stream, qint32& w, qint32& h, qint32& flags, qint32& t,
                                 qint32& count)
{
    char* name = nullptr;
    int nameLength = 0;
    if (!readByteBlock(stream, name, nameLength))
        return false;
    // The name is cut to the buffer and always ends with a zero byte.
    std::memset(scanName, 0, sizeof scanName);
    std::memcpy(scanName, name, std::min<int>(nameLength, sizeof scanName - 1));
    delete[] name;
    stream >> w >> h >> flags >> t >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    // A size without a word count (negative, or too large) is refused here,
    // before a word is allocated: its answer of -1 must not pass for a count.
    const int expected = imageMaskWordCount(w, h);
    if (expected < 0 || expected != count) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

int ImageMask::readFrom(QDataStream& stream)
{
    qint32 w, h, flags, t, count;
    if (!readHeaderFields(stream, w, h, flags, t, count)) {
        failRead();
        return readFailure(stream);
    }
    char* data = nullptr;
    int length = 0;
    if (!readByteBlock(stream, data, length)) {
        failRead();
        return readFailure(stream);
    }
    if (length != 4 * count) {
        delete[] data;
        stream.setStatus(QDataStream::ReadCorruptData);
        failRead();
        return ScanFileDamaged;
    }
    applied = flags != 0;
    if (t >= 0 && t <= LoadSectorMask)
        type = t;
    uint32_t* newBits = allocateMaskWords(count);
    if (!newBits) {
        delete[] data;
        failRead();
        return ScanOutOfMemory;
    }
    std::memcpy(newBits, data, 4 * static_cast<size_t>(count));
    delete[] data;
    wordsFromLittleEndian(newBits, count);
    freeMaskWords(bits);
    bits = newBits;
    width = w;
    height = h;
    wordCount = count;
    allocated = true;
    buildDescription();
    return 0;
}

bool ImageMask::writeCompressed(QDataStream& stream)
{
    unsigned char* packed = nullptr;
    int packedLength = 0;
    uint32_t* le = new (std::nothrow) uint32_t[wordCount > 0 ? wordCount : 1];
    if (!le)
        return false;
    if (bits)
        wordsToLittleEndian(bits, le, wordCount);
    else
        std::memset(le, 0xff, sizeof(uint32_t) * (wordCount > 0 ? wordCount : 1));
    bool ok = deflateFullFlush(le, 4 * static_cast<size_t>(wordCount), &packed, &packedLength);
    delete[] le;
    if (!ok)
        return false;
    writeByteBlock(stream, scanName, 256);
    stream << qint32(width) << qint32(height) << qint32((applied ? 1 : 0) | (shown ? 2 : 0)) << qint32(type)
           << qint32(wordCount);
    writeByteBlock(stream, reinterpret_cast<const char*>(packed), packedLength);
    delete[] packed;
    return stream.status() == QDataStream::Ok;
}

int ImageMask::readCompressed(QDataStream& stream)
{
    qint32 w, h, flags, t, count;
    if (!readHeaderFields(stream, w, h, flags, t, count)) {
        failRead();
        return readFailure(stream);
    }
    char* packed = nullptr;
    int packedLength = 0;
    if (!readByteBlock(stream, packed, packedLength)) {
        failRead();
        return readFailure(stream);
    }
    applied = (flags & 1) != 0;
    if (t >= 0 && t < imageMaskTypeCount)
        type = t;
    switch (type) {
    case PartialMask:
        shown = true;
        break;
    case TooFarMask:
    case TooLowMask:
    case TooHighMask:
    case LongRangeMask:
        shown = false;
        break;
    default:
        shown = (flags & 2) != 0;
        break;
    }
    // Deflated words too short to hold the mask are corrupt: no room is made
    // for a mask the record cannot fill.
    if (4 * static_cast<size_t>(count) > inflatedSizeLimit(static_cast<size_t>(packedLength))) {
        delete[] packed;
        stream.setStatus(QDataStream::ReadCorruptData);
        failRead();
        return ScanFileDamaged;
    }
    uint32_t* newBits = allocateMaskWords(count);
    if (!newBits) {
        delete[] packed;
        failRead();
        return ScanOutOfMemory;
    }
    // Words that do not inflate are damaged, not the record: the mask is
    // read with what inflated and keeps every pixel beyond it, so that a
    // damaged mask hides nothing and the masks after it are read as usual.
    std::memset(newBits, 0xff, sizeof(uint32_t) * (count > 0 ? count : 1));
    inflateExact(packed, packedLength, newBits, 4 * static_cast<size_t>(count));
    delete[] packed;
    wordsFromLittleEndian(newBits, count);
    freeMaskWords(bits);
    bits = newBits;
    width = w;
    height = h;
    wordCount = count;
    allocated = true;
    buildDescription();
    return 0;
}
