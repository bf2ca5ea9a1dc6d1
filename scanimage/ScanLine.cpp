/*
 * Holds one row of 16-bit samples as deflated data, as a sample buffer, or as both. The status
 * field says which buffers exist; code that calls the free helpers must set a status to match.
 * read and setRecord store deflated data without inflating it, decompress and makeRaw turn it into
 * samples, and compress goes back. In the Raw state the samples are the sole copy, so compress
 * deflates them before they are freed. Each buffer is either the line's own block or shared memory
 * kept alive by a holder, and freeSamples and freeCompressed tell the two apart.
 */
#include "scanimage/ScanLine.h"

#include "scanimage/ZlibBlock.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <iostream>
#include <new>

// Must match the stream before read is called: if it is false for records that do carry
// statistics, the first four bytes of the mean are taken as the length word.
bool lineStatisticsPresent = false;
bool lineSubsampleFromStepEnd = false;

namespace {

// At least one element is allocated even for a count of 0, so a null result means that memory ran
// out.
uint16_t* newSamples(int count)
{
    uint16_t* p = new (std::nothrow) uint16_t[count > 0 ? count : 1];
    if (p)
        std::memset(p, 0, sizeof(uint16_t) * (count > 0 ? count : 1));
    return p;
}

// The deflated form holds the samples as little-endian words whatever the
// host; on a little-endian host that is the memory image itself.
bool deflateWords(const uint16_t* words, int count, unsigned char** out, int* outLength)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The buffer passed back in out becomes compressedData, which freeCompressed releases with
    // delete[].
    return deflateFullFlush(words, sizeof(uint16_t) * count, out, outLength);
#else
    uint16_t* le = new (std::nothrow) uint16_t[count > 0 ? count : 1];
    if (!le)
        return false;
    for (int i = 0; i < count; ++i)
        le[i] = qToLittleEndian(words[i]);
    bool ok = deflateFullFlush(le, sizeof(uint16_t) * count, out, outLength);
    delete[] le;
    return ok;
#endif
}

// After a failure the contents of words must not be used.
bool inflateWords(const unsigned char* data, int length, uint16_t* words, int count)
{
    if (!inflateExact(data, length, words, sizeof(uint16_t) * count))
        return false;
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    for (int i = 0; i < count; ++i)
        words[i] = qFromLittleEndian(words[i]);
#endif
    return true;
}

} // namespace

ScanLine::ScanLine() = default;

ScanLine::ScanLine(int width, int offset, int t, ScanImage* o)
    : sampleCount(width > 0 ? width : 0), rawOffset(offset), owner(o), tag(t)
{
}

// A status other than Raw is not taken over: without deflated data the line can be nothing but
// Empty.
ScanLine::ScanLine(int width, int offset, ScanLineStatus initial, int t, ScanImage* o)
    : sampleCount(width > 0 ? width : 0), rawOffset(offset), owner(o), tag(t)
{
    if (initial == ScanLineRaw) {
        samples = newSamples(sampleCount);
        if (samples)
            status = ScanLineRaw;
    }
}

ScanLine::~ScanLine()
{
    freeSamples();
    freeCompressed();
}

// Leaves status as it is, so the caller must set one that fits a line without samples. Shared
// samples are released by dropping the holder, because the line did not allocate them and must not
// delete them.
void ScanLine::freeSamples()
{
    if (samplesHolder)
        samplesHolder.reset();
    else
        delete[] samples;
    samples = nullptr;
}

void ScanLine::freeCompressed()
{
    if (compressedHolder)
        compressedHolder.reset();
    else
        delete[] compressedData;
    compressedData = nullptr;
    compressedLength = 0;
    // The note belongs to the bytes just freed; data stored next gets a fresh try at inflating.
    inflateFailed = false;
}

void ScanLine::clear()
{
    freeSamples();
    freeCompressed();
    mean = 0.0;
    variance = 0.0;
    status = ScanLineEmpty;
}

// The copy owns its buffers even where the other line uses shared memory. tag is not copied, and
// the damage note starts unset, so corrupt data is found out again at the first inflate. After a
// failure the line is Empty but already has the other line's width, offset and owner.
bool ScanLine::assign(const ScanLine& other)
{
    if (this == &other)
        return true;
    clear();
    owner = other.owner;
    sampleCount = other.sampleCount;
    rawOffset = other.rawOffset;
    if (other.compressedData) {
        compressedData = new (std::nothrow) unsigned char[other.compressedLength > 0 ? other.compressedLength : 1];
        if (!compressedData) {
            clear();
            return false;
        }
        std::memcpy(compressedData, other.compressedData, other.compressedLength);
        compressedLength = other.compressedLength;
    }
    if (other.samples) {
        samples = new (std::nothrow) uint16_t[sampleCount > 0 ? sampleCount : 1];
        if (!samples) {
            clear();
            return false;
        }
        std::memcpy(samples, other.samples, sizeof(uint16_t) * sampleCount);
    }
    status = other.status;
    mean = other.mean;
    variance = other.variance;
    return true;
}

// The data is stored as it comes, without inflating; damage shows up later, in canInflate or
// inflateTo.
bool ScanLine::read(QDataStream& stream)
{
    if (lineStatisticsPresent) {
        double m = 0.0, v = 0.0;
        stream >> m >> v;
        mean = m;
        variance = v;
    }
    qint32 n = 0;
    stream >> n;
    if (stream.status() != QDataStream::Ok) {
        clear();
        return false;
    }
    // A length of 1 can mark an empty line because zlib data starts with a two-byte header and so
    // is longer than one byte.
    if (n == 1) {
        // An empty line has no samples to describe: statistics stored with
        // it are dropped, so they are not written back either.
        char zero = 0;
        clear();
        if (stream.readRawData(&zero, 1) != 1) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        return true;
    }
    // A length the stream cannot hold is corrupt: refuse it before allocating.
    QIODevice* device = stream.device();
    // On a sequential device bytesAvailable tells just what has arrived so far, so the length is
    // not checked against it there.
    if (n < 0 || (device && !device->isSequential() && n > device->bytesAvailable())) {
        clear();
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    unsigned char* data = new (std::nothrow) unsigned char[n > 0 ? n : 1];
    if (!data) {
        clear();
        return false;
    }
    // clear zeroes the statistics, so the values read above, or set earlier through setStatistics,
    // are carried across it.
    double m = mean, v = variance;
    clear();
    mean = m;
    variance = v;
    if (n > 0 && stream.readRawData(reinterpret_cast<char*>(data), n) != n) {
        delete[] data;
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    compressedData = data;
    compressedLength = n;
    status = ScanLineCompressed;
    return true;
}

bool ScanLine::setRecord(const unsigned char* bytes, int n, std::shared_ptr<void> holder)
{
    if (n == 1) {
        clear();
        return true;
    }
    // With a holder the const is cast away to fit the member's type; the shared bytes are not
    // written to, and freeCompressed drops the holder instead of deleting them.
    unsigned char* data = holder ? const_cast<unsigned char*>(bytes) : new (std::nothrow) unsigned char[n > 0 ? n : 1];
    if (!data) {
        clear();
        return false;
    }
    const double m = mean, v = variance;
    // The new holder is still held by the parameter here, so the old one can be released even when
    // both refer to the same memory.
    clear();
    mean = m;
    variance = v;
    if (!holder && n > 0)
        std::memcpy(data, bytes, static_cast<size_t>(n));
    compressedHolder = std::move(holder);
    compressedData = data;
    compressedLength = n;
    status = ScanLineCompressed;
    return true;
}

// A Decompressed line is written from its deflated copy without deflating again. An Empty line
// takes 21 bytes at the stream's default precision: 8 + 8 for the statistics, 4 for the length and
// 1 for the byte '0'.
bool ScanLine::write(QDataStream& stream)
{
    if (status == ScanLineRaw && !compress()) {
        stream.setStatus(QDataStream::WriteFailed);
        return false;
    }
    stream << mean << variance;
    if (status == ScanLineEmpty || !compressedData) {
        stream << qint32(1);
        stream.writeRawData("0", 1);
        return true;
    }
    stream << qint32(compressedLength);
    stream.writeRawData(reinterpret_cast<const char*>(compressedData), compressedLength);
    return true;
}

// Deflates before freeing, so on failure the samples and any old deflated data are untouched.
// Changing the status is left to the caller.
bool ScanLine::deflateSamples()
{
    unsigned char* out = nullptr;
    int outLength = 0;
    if (!deflateWords(samples, sampleCount, &out, &outLength))
        return false;
    freeCompressed();
    compressedData = out;
    compressedLength = outLength;
    return true;
}

// A Decompressed line just frees its samples, since its deflated copy still matches them. Empty
// and Compressed lines need no work and report success. Pointers obtained earlier from getSamples
// are invalid once the samples are freed.
bool ScanLine::compress()
{
    if (status == ScanLineRaw) {
        if (!deflateSamples())
            return false;
        freeSamples();
        status = ScanLineCompressed;
    } else if (status == ScanLineDecompressed) {
        freeSamples();
        status = ScanLineCompressed;
    }
    return true;
}

// A row of 1000 samples needs 2000 bytes, so the line is refused when inflatedSizeLimit gives less
// than that for its compressed length. Once set, the flag makes further calls fail at once until
// freeCompressed resets it.
bool ScanLine::canInflate()
{
    // Deflated data too short to hold a whole row (the row's length comes
    // from the file) is corrupt: no room is made for its samples.
    if (inflateFailed
        || sizeof(uint16_t) * static_cast<size_t>(sampleCount) > inflatedSizeLimit(static_cast<size_t>(compressedLength)))
        inflateFailed = true;
    return !inflateFailed;
}

bool ScanLine::inflateTo(uint16_t* target)
{
    // A block that does not inflate to exactly one row is corrupt: the line
    // keeps its deflated data and holds no half-filled samples.
    if (!inflateWords(compressedData, compressedLength, target, sampleCount))
        inflateFailed = true;
    return !inflateFailed;
}

// Ownership of buffer passes on every path: it is kept as samples or deleted, so it must come from
// new[], and the caller must not touch it after a failure. A Raw line is deflated and inflated
// again, which moves its samples to another array.
bool ScanLine::decompress(uint16_t* buffer)
{
    if (status == ScanLineEmpty) {
        delete[] buffer;
        return false;
    }
    if (status == ScanLineDecompressed) {
        delete[] buffer;
        return true;
    }
    if (status == ScanLineRaw && !compress()) {
        delete[] buffer;
        return false;
    }
    if (!canInflate()) {
        delete[] buffer;
        return false;
    }
    // inflate fills every sample or the line is refused, so no zeroing here.
    uint16_t* target = buffer ? buffer : new (std::nothrow) uint16_t[sampleCount > 0 ? sampleCount : 1];
    if (!target)
        return false;
    if (!inflateTo(target)) {
        delete[] target;
        return false;
    }
    samples = target;
    status = ScanLineDecompressed;
    return true;
}

bool ScanLine::makeRaw()
{
    switch (status) {
    case ScanLineEmpty:
        samples = newSamples(sampleCount);
        if (!samples)
            return false;
        status = ScanLineRaw;
        return true;
    case ScanLineCompressed:
        if (!decompress())
            return false;
        // The line is now Decompressed, so what remains is to drop the deflated copy, which later
        // changes to the samples would make stale.
        [[fallthrough]];
    case ScanLineDecompressed:
        freeCompressed();
        status = ScanLineRaw;
        return true;
    case ScanLineRaw:
        return true;
    }
    return false;
}

bool ScanLine::makeRawIn(uint16_t* place, std::shared_ptr<void> holder)
{
    if (status != ScanLineCompressed)
        return false;
    // On failure place is not kept, and the line stays Compressed with the damage noted.
    if (!canInflate() || !inflateTo(place))
        return false;
    // A Compressed line holds neither samples nor a samplesHolder, so there is nothing to free
    // before place is taken.
    samples = place;
    samplesHolder = std::move(holder);
    freeCompressed();
    status = ScanLineRaw;
    return true;
}

// When the copy of shared samples cannot be allocated, null is returned too, but the line stays
// Decompressed and still holds them.
uint16_t* ScanLine::takeSamples()
{
    if (status != ScanLineDecompressed)
        return nullptr;
    uint16_t* out = samples;
    if (samplesHolder) {
        // The caller frees what it is given: shared memory is handed over
        // as a copy of its own.
        out = new (std::nothrow) uint16_t[sampleCount > 0 ? sampleCount : 1];
        if (!out)
            return nullptr;
        std::memcpy(out, samples, sizeof(uint16_t) * static_cast<size_t>(sampleCount));
        samplesHolder.reset();
    }
    samples = nullptr;
    status = ScanLineCompressed;
    return out;
}

// A Raw line is left alone because its samples exist nowhere else in the line.
void ScanLine::dropSamples()
{
    if (status != ScanLineDecompressed)
        return;
    freeSamples();
    status = ScanLineCompressed;
}

uint16_t ScanLine::getSample(int index) const
{
    if (!samples || index < 0 || index >= sampleCount)
        return 0;
    return samples[index];
}

bool ScanLine::setSample(int index, uint16_t v)
{
    if (!samples || index < 0 || index >= sampleCount)
        return false;
    // The deflated copy would no longer match, and compress on a line still marked Decompressed
    // would free the samples and lose the change.
    if (status == ScanLineDecompressed) {
        freeCompressed();
        status = ScanLineRaw;
    }
    samples[index] = v;
    return true;
}

// source must hold sampleCount values and must not overlap the line's own samples, as they are
// copied with memcpy.
bool ScanLine::setSamples(const uint16_t* source)
{
    if (!samples || !source)
        return false;
    if (status == ScanLineDecompressed) {
        freeCompressed();
        status = ScanLineRaw;
    }
    std::memcpy(samples, source, sizeof(uint16_t) * sampleCount);
    return true;
}

// Zero samples are left out of both passes, and the variance divides by count - 1. Samples 0, 2, 4
// give mean 6 / 2 = 3 and variance (1 + 1) / 1 = 2; a single non-zero sample gives variance 0. A
// line that is not Raw keeps its stored values.
void ScanLine::computeStatistics()
{
    if (status != ScanLineRaw || !samples)
        return;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < sampleCount; ++i) {
        if (samples[i] != 0) {
            sum += samples[i];
            ++count;
        }
    }
    mean = count > 0 ? sum / count : 0.0;
    variance = 0.0;
    if (count > 1) {
        double squares = 0.0;
        for (int i = 0; i < sampleCount; ++i) {
            if (samples[i] != 0) {
                double d = samples[i] - mean;
                squares += d * d;
            }
        }
        variance = squares / (count - 1);
    }
}

bool ScanLine::subsample(int step)
{
    if (step < 1)
        return false;
    if (status == ScanLineEmpty)
        return true;
    if (!decompress())
        return false;
    // With 10 samples and step 3, starting at 0 keeps samples 0, 3, 6 and 9, while starting at
    // step - 1 keeps 2, 5 and 8. A start beyond the row leaves a line of 0 samples.
    int start = lineSubsampleFromStepEnd ? step - 1 : 0;
    int kept = 0;
    // Compacting in place works because kept never exceeds j, so no sample is overwritten before
    // it is read.
    for (int j = start; j < sampleCount; j += step)
        samples[kept++] = samples[j];
    for (int j = kept; j < sampleCount; ++j)
        samples[j] = 0;
    freeCompressed();
    sampleCount = kept;
    // Raw makes compress deflate the kept samples; for a Decompressed line it would just free
    // them.
    status = ScanLineRaw;
    // When deflating fails the row stays usable: Raw with the kept samples.
    return compress();
}

// Each status requires its own buffers to be present and the others absent, so a buffer changed
// without its status shows up here. The damage note is not looked at.
bool ScanLine::checkConsistency(int width, bool verbose) const
{
    bool ok = true;
    switch (status) {
    case ScanLineEmpty:
        ok = !compressedData && compressedLength == 0 && !samples && sampleCount == width;
        break;
    case ScanLineCompressed:
        ok = compressedData && compressedLength > 0 && !samples && sampleCount == width;
        break;
    case ScanLineDecompressed:
        ok = compressedData && compressedLength > 0 && samples && sampleCount == width;
        break;
    case ScanLineRaw:
        ok = !compressedData && compressedLength == 0 && samples && sampleCount == width;
        break;
    }
    if (!ok && verbose)
        printStatus();
    return ok;
}

void ScanLine::printStatus() const
{
    std::cout << "Line Status: " << static_cast<int>(status) << "\n"
              << "   CompressedLineLength " << compressedLength << "\n"
              << "   CompressedLinePtr is non zero\n"
              << "   DecompressedLineLength " << sampleCount << "\n"
              << "   DecompressedLinePtr s non zero\n"
              << std::endl;
}
