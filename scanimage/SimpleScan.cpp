/*
 * Keeps a scan as one 16-bit value and three floats per pixel, with optional grey bytes and 32-bit
 * extra entries, and moves it to and from a little-endian file. After the header come all values,
 * all points, the extra entries and then four bytes of grey per pixel; the writer, the readers and
 * the length check each compute positions from this order, so they must change together. A
 * header-only read fills in the sizes and offsets, after which readPixels and readColumn can fetch
 * parts from a device the caller has opened. Access to the arrays in memory depends on valid
 * instead.
 */
#include "scanimage/SimpleScan.h"
#include "services/FileNames.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// With at most 2^40 pixels, byte counts such as 18 * n stay far inside 64 bits.
constexpr long long maxPixels = 1LL << 40;

void identity(double* m)
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Works at unaligned addresses, which the header needs: its doubles start at byte 12.
template <class T> void putLE(char* at, T value) { qToLittleEndian(value, at); }

template <class T> T getLE(const char* at) { return qFromLittleEndian<T>(at); }

// Writes count values of T in little-endian order. On a little-endian
// machine the array goes out as it is; otherwise through a small buffer.
template <class T> bool writeLE(QIODevice& out, const T* data, long long count)
{
    if (count <= 0)
        return true;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const long long bytes = count * static_cast<long long>(sizeof(T));
    return out.write(reinterpret_cast<const char*>(data), bytes) == bytes;
#else
    constexpr long long chunk = 1 << 14;
    char buffer[chunk * sizeof(T)];
    for (long long done = 0; done < count; done += chunk) {
        const long long now = std::min(chunk, count - done);
        for (long long i = 0; i < now; ++i)
            qToLittleEndian(data[done + i], buffer + i * sizeof(T));
        if (out.write(buffer, now * sizeof(T)) != static_cast<qint64>(now * sizeof(T)))
            return false;
    }
    return true;
#endif
}

// A device may deliver fewer bytes than asked, so reading goes on until the count is met. End of
// file and an error both fail, with the target partly filled.
bool readExactly(QIODevice& in, void* target, long long bytes)
{
    char* p = static_cast<char*>(target);
    while (bytes > 0) {
        const qint64 got = in.read(p, bytes);
        if (got <= 0)
            return false;
        p += got;
        bytes -= got;
    }
    return true;
}

// A count of 0 succeeds without touching data, so a null array is fine then.
template <class T> bool readLE(QIODevice& in, T* data, long long count)
{
    if (count <= 0)
        return true;
    if (!readExactly(in, data, count * static_cast<long long>(sizeof(T))))
        return false;
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    for (long long i = 0; i < count; ++i)
        data[i] = qFromLittleEndian(data[i]);
#endif
    return true;
}

float greyOutput(float scale, uint8_t greyByte)
{
    // Scale 0.5 and byte 7 give 3.5, cut to 3. The clamp must precede the cast, because converting
    // a float outside 0 to 255 to a byte is undefined.
    const float v = std::trunc(scale * static_cast<float>(greyByte));
    return static_cast<float>(static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)));
}

} // namespace

SimpleScan::SimpleScan() { identity(transform); }

// Failure shows through valid, which is set here only once both arrays exist.
SimpleScan::SimpleScan(int w, int h, bool byColumns)
    : width(w)
    , height(h)
    , columnMajor(byColumns ? 1 : 0)
{
    identity(transform);
    const long long n = static_cast<long long>(w) * h;
    if (w < 0 || h < 0 || n > maxPixels)
        return;
    // The parentheses zero the arrays. An empty scan gets one element in each, so it becomes valid
    // as well.
    values = new (std::nothrow) uint16_t[n > 0 ? n : 1]();
    points = new (std::nothrow) float[n > 0 ? 3 * n : 1]();
    valid = values && points;
}

SimpleScan::~SimpleScan() { freeArrays(); }

// Resetting the pointers lets this run repeatedly: read calls it at its start and on failure, and
// the destructor once more.
void SimpleScan::freeArrays()
{
    delete[] values;
    delete[] points;
    delete[] grey;
    delete[] extra;
    values = nullptr;
    points = nullptr;
    grey = nullptr;
    extra = nullptr;
}

// Call this before setPoint: a nonzero scale replaces the grey array with zeros, since stored
// bytes count steps of the scale. If the allocation fails the whole scan becomes invalid.
void SimpleScan::setGreyScale(float scale)
{
    greyScale = scale;
    if (scale == 0.0f)
        return;
    delete[] grey;
    const long long n = static_cast<long long>(width) * height;
    grey = new (std::nothrow) uint8_t[n > 0 ? n : 1]();
    if (!grey)
        valid = false;
}

// The matrix must supply all 16 doubles.
void SimpleScan::setTransform(const double* matrix) { std::memcpy(transform, matrix, sizeof transform); }

// In a scan 4 wide and 3 high, column 2 of row 1 is index 6 by rows and 7 by columns.
int SimpleScan::index(int column, int row) const { return columnMajor ? row + column * height : column + row * width; }

// Positions outside the scan are silently ignored. The range is used only for the grey byte, and
// pointCount is not changed.
void SimpleScan::setPoint(int column, int row, const Vector3f& point, uint16_t value, float range)
{
    if (!valid || column < 0 || row < 0 || column >= width || row >= height)
        return;
    const long long i = index(column, row);
    points[i * 3] = point.x;
    points[i * 3 + 1] = point.y;
    points[i * 3 + 2] = point.z;
    values[i] = value;
    if (grey && greyScale > 0.0f) {
        // In float, as the range and the scale are: in double the float 0.3
        // would make 4 steps of 0.1 instead of 3.
        const float steps = std::ceil(range / greyScale);
        // The byte counts steps of greyScale, rounded up and capped: at scale 0.1 a range of 30
        // would be 300 steps and is stored as 255.
        grey[i] = static_cast<uint8_t>(std::clamp(steps, 0.0f, 255.0f));
    }
}

// Leaves greyOut as it was when the scan has no grey, so the caller should set it beforehand.
bool SimpleScan::getPoint(int column, int row, Vector3f& point, uint16_t& value, float& greyOut) const
{
    if (!valid || column < 0 || row < 0 || column >= width || row >= height)
        return false;
    const long long i = index(column, row);
    point = Vector3f(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
    value = values[i];
    if (grey && greyScale > 0.0f)
        greyOut = greyOutput(greyScale, grey[i]);
    return true;
}

bool SimpleScan::fitsFileLength(long long fileLength) const
{
    const long long n = static_cast<long long>(width) * height;
    // The sizes are bounded before the sums below, which therefore cannot overflow.
    if (width <= 0 || height <= 0 || n > maxPixels || extraCount < 0 || extraCount > maxExtraCount)
        return false;
    if (dataOffset < 160 || dataOffset > fileLength)
        return false;
    // A pixel takes 2 bytes of value and 12 of point, plus 4 with grey. For 100 pixels at offset
    // 1024 without extra entries that is 2424 bytes, or 2824 with grey. A longer file passes too.
    long long needed = static_cast<long long>(dataOffset) + 14 * n + 4LL * extraCount;
    if (greyScale > 0.0f)
        needed += 4 * n;
    return needed <= fileLength;
}

bool SimpleScan::write(const std::string& path, std::string* failure)
{
    if (!valid)
        return false;
    // QSaveFile writes to a temporary file, so an existing file at the path survives a failed
    // write.
    QSaveFile file(toQtFileName(path));
    if (!file.open(QIODevice::WriteOnly)) {
        if (failure)
            *failure = file.errorString().toStdString();
        return false;
    }

    // Zeroed, so the bytes between the last field and the data are 0. Data is written at the
    // default offset even if the scan was read from a file with another one.
    char head[defaultDataOffset] = {};
    putLE<int32_t>(head + 0, 2);
    putLE<int32_t>(head + 4, width);
    putLE<int32_t>(head + 8, height);
    for (int i = 0; i < 16; ++i)
        putLE<double>(head + 12 + 8 * i, transform[i]);
    // The count follows the array: without one, 0 is stored, so a reader does not look for entries
    // that were not written.
    putLE<int32_t>(head + 140, extra ? extraCount : 0);
    putLE<int32_t>(head + 144, pointCount);
    putLE<int32_t>(head + 148, defaultDataOffset);
    putLE<int32_t>(head + 152, columnMajor ? 1 : 0);
    putLE<float>(head + 156, grey ? greyScale : 0.0f);
    bool ok = file.write(head, sizeof head) == static_cast<qint64>(sizeof head);

    const long long n = static_cast<long long>(width) * height;
    ok = ok && writeLE(file, values, n) && writeLE(file, points, 3 * n);
    if (extra)
        ok = ok && writeLE(file, extra, extraCount);
    if (ok && grey) {
        // Byte 0 of unit i is the grey of pixel i; bytes 1 to 3 repeat the
        // next three pixels' greys, and past the last pixel they are 0.
        constexpr long long chunk = 1 << 14;
        std::vector<char> units(chunk * 4);
        for (long long start = 0; ok && start < n; start += chunk) {
            const long long now = std::min(chunk, n - start);
            for (long long i = 0; i < now; ++i)
                for (int b = 0; b < 4; ++b) {
                    // Three pixels with greys 5, 6, 7 give the units 5 6 7 0, 6 7 0 0 and 7 0 0 0.
                    const long long p = start + i + b;
                    units[i * 4 + b] = static_cast<char>(p < n ? grey[p] : 0);
                }
            ok = file.write(units.data(), now * 4) == now * 4;
        }
    }
    if (!ok) {
        if (failure)
            *failure = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return commitSaveFile(file, failure);
}

bool SimpleScan::read(const std::string& path, bool headerOnly)
{
    // The old arrays go first, so even a file that cannot be opened leaves the object without
    // data. Header fields may have changed after a failed read; readFailure holds the reason.
    freeArrays();
    valid = false;
    readFailure = ReadOk;
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        readFailure = ReadCannotOpen;
        return false;
    }
    char head[headerSize] = {};
    const qint64 got = file.read(head, headerSize);
    // The fields up to byte 155 are common to all versions; the grey scale after them is needed
    // from version 2 on.
    if (got < 156) {
        readFailure = ReadBadHeader;
        return false;
    }
    version = getLE<int32_t>(head + 0);
    width = getLE<int32_t>(head + 4);
    height = getLE<int32_t>(head + 8);
    for (int i = 0; i < 16; ++i)
        transform[i] = getLE<double>(head + 12 + 8 * i);
    extraCount = getLE<int32_t>(head + 140);
    pointCount = getLE<int32_t>(head + 144);
    const int32_t a = getLE<int32_t>(head + 148);
    const int32_t b = getLE<int32_t>(head + 152);
    if (version < 1) {
        // For these versions the last two fields count only if they look right: 1024 with 1 means
        // column order, while any other offset, or an order besides 0 and 1, means row order.
        columnMajor = (a != 1024 || (b != 0 && b != 1)) ? 0 : (b != 0 ? 1 : 0);
        dataOffset = defaultDataOffset;
        greyScale = 0.0f;
    } else {
        dataOffset = a;
        columnMajor = b != 0 ? 1 : 0;
        greyScale = 0.0f;
        if (version >= 2) {
            if (got < headerSize) {
                readFailure = ReadBadHeader;
                return false;
            }
            greyScale = getLE<float>(head + 156);
        }
    }
    if (width <= 0 || height <= 0) {
        readFailure = ReadZeroSize;
        return false;
    }
    // Stops before the length check and the allocations with valid still false, so getPoint
    // refuses while readPixels and readColumn can work from the header fields.
    if (headerOnly)
        return true;
    // Checked before allocating, so sizes the file cannot hold do not lead to a huge memory
    // request.
    if (extraCount > maxExtraCount || !fitsFileLength(file.size())) {
        readFailure = ReadTooShort;
        return false;
    }
    const long long n = static_cast<long long>(width) * height;
    values = new (std::nothrow) uint16_t[n];
    points = new (std::nothrow) float[3 * n];
    if (greyScale > 0.0f)
        grey = new (std::nothrow) uint8_t[n];
    if (extraCount > 0)
        extra = new (std::nothrow) int32_t[extraCount];
    if (!values || !points || (greyScale > 0.0f && !grey) || (extraCount > 0 && !extra)) {
        freeArrays();
        readFailure = ReadNoMemory;
        return false;
    }
    bool ok = file.seek(dataOffset) && readLE(file, values, n) && readLE(file, points, 3 * n)
        && readLE(file, extra, extraCount);
    if (ok && grey) {
        constexpr long long chunk = 1 << 14;
        std::vector<char> units(chunk * 4);
        for (long long start = 0; ok && start < n; start += chunk) {
            const long long now = std::min(chunk, n - start);
            ok = readExactly(file, units.data(), now * 4);
            for (long long i = 0; ok && i < now; ++i)
                grey[start + i] = static_cast<uint8_t>(units[i * 4]);
        }
    }
    // A partly filled set of arrays is not kept.
    if (!ok) {
        freeArrays();
        readFailure = ReadTooShort;
        return false;
    }
    valid = true;
    return true;
}

// Here first counts pixels in the file's storage order, so in a column-ordered file a run goes
// down the columns. The device position is moved.
bool SimpleScan::readPixels(QIODevice& device, long long first, long long count, uint16_t* valuesOut,
                            float* pointsOut) const
{
    const long long n = static_cast<long long>(width) * height;
    if (first < 0 || count < 0 || first + count > n || !device.isOpen())
        return false;
    if (count == 0)
        return true;
    // With offset 1024, 100 pixels and first 10, values are read at 1044 and points at 1024 + 200
    // + 120 = 1344.
    return device.seek(dataOffset + 2 * first) && readLE(device, valuesOut, count)
        && device.seek(dataOffset + 2 * n + 12 * first) && readLE(device, pointsOut, 3 * count);
}

// The caller provides room for height values and 3 * height floats. greyOut is resized here, but
// left alone when the file has no grey.
bool SimpleScan::readColumn(
    int column, QIODevice& device, uint16_t* valuesOut, float* pointsOut, std::vector<float>& greyOut) const
{
    if (column < 0 || column >= width || height <= 0 || !device.isOpen())
        return false;
    const long long n = static_cast<long long>(width) * height;
    // In row order a column's pixels lie width apart: for width 4, column 2 has indices 2, 6, 10
    // and so on.
    const long long first = columnMajor ? static_cast<long long>(column) * height : column;
    const long long stride = columnMajor ? 1 : width;
    const long long valuesAt = dataOffset;
    const long long pointsAt = dataOffset + 2 * n;
    // The grey units follow the extra entries.
    const long long greyAt = dataOffset + 14 * n + 4LL * std::max(extraCount, 0);
    const bool withGrey = greyScale > 0.0f;
    if (withGrey)
        greyOut.resize(height);

    // In column order the column is one contiguous run, so each layer takes a single seek and
    // read.
    if (columnMajor) {
        if (!device.seek(valuesAt + 2 * first) || !readLE(device, valuesOut, height))
            return false;
        if (!device.seek(pointsAt + 12 * first) || !readLE(device, pointsOut, 3LL * height))
            return false;
        if (withGrey) {
            std::vector<char> units(static_cast<size_t>(height) * 4);
            if (!device.seek(greyAt + 4 * first) || !readExactly(device, units.data(), 4LL * height))
                return false;
            for (int k = 0; k < height; ++k)
                greyOut[k] = greyOutput(greyScale, static_cast<uint8_t>(units[k * 4]));
        }
        return true;
    }
    // Row order needs separate seeks for each pixel, so this path costs far more device calls.
    for (int k = 0; k < height; ++k) {
        const long long i = first + k * stride;
        if (!device.seek(valuesAt + 2 * i) || !readLE(device, valuesOut + k, 1))
            return false;
        if (!device.seek(pointsAt + 12 * i) || !readLE(device, pointsOut + 3LL * k, 3))
            return false;
        if (withGrey) {
            char unit[4];
            if (!device.seek(greyAt + 4 * i) || !readExactly(device, unit, 4))
                return false;
            greyOut[k] = greyOutput(greyScale, static_cast<uint8_t>(unit[0]));
        }
    }
    return true;
}
