#pragma once

#include "math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

// A compact binary image of a scan: for every pixel of a width x height grid
// one 16-bit value, one float point and optionally a grey byte (the range in
// steps of greyScale metres), behind a little-endian header that carries the
// scan's placement. Pixel index: column + row * width, or row + column *
// height when columnMajor.
class SimpleScan {
public:
    static constexpr int headerSize = 168; // fields read by version-2 readers
    static constexpr int defaultDataOffset = 1024;
    static constexpr int maxExtraCount = 65536;

    // An empty image for reading: version 2, data offset 1024, identity
    // transform, no arrays, not valid.
    SimpleScan();
    // An image for writing with zeroed values and points; valid when both
    // could be allocated.
    SimpleScan(int width, int height, bool columnMajor);
    ~SimpleScan();
    SimpleScan(const SimpleScan&) = delete;
    SimpleScan& operator=(const SimpleScan&) = delete;

    // A non-zero scale adds a grey byte per pixel (allocation failure clears
    // valid, and nothing makes it valid again).
    void setGreyScale(float scale);
    void setTransform(const double* matrix);
    const double* getTransform() const { return transform; }

    // Stores the point and value of a pixel; with a grey section also the
    // range as ceil(range / greyScale), held to 0 .. 255 so that ranges
    // beyond 255 steps keep the largest grey instead of wrapping round.
    void setPoint(int column, int row, const Vector3f& point, uint16_t value, float range);
    // The point and value of a pixel and, with a grey section, the grey
    // output trunc(greyScale * grey byte) taken as a byte. False when the
    // image is not valid or the pixel lies outside it.
    bool getPoint(int column, int row, Vector3f& point, uint16_t& value, float& grey) const;

    // Writes the whole file through a temporary file that replaces the old
    // one only when complete. False (nothing replaced) when the image is not
    // valid or the file cannot be written.
    // False when the file could not be written, the system's account of the
    // failure then in failure (when given).
    bool write(const std::string& path, std::string* failure = nullptr);
    // Reads the header and, unless headerOnly, the data. Sizes, counts and
    // the data offset are checked against the file's length before anything
    // is allocated; false on any failure.
    bool read(const std::string& path, bool headerOnly);
    // Reads one column of an open file: height values, points and (with a
    // grey section) grey outputs as getPoint gives them. False when the
    // device failed or the column lies outside the image.
    bool readColumn(int column, QIODevice& device, uint16_t* values, float* points, std::vector<float>& grey) const;
    // Reads count pixels of an open file that follow each other in the file
    // from pixel index first on (the file's own order): their values and
    // points, with one seek each. False when the device failed or the range
    // lies outside the image.
    bool readPixels(QIODevice& device, long long first, long long count, uint16_t* values, float* points) const;

    int index(int column, int row) const;
    bool isValid() const { return valid; }
    // True when the data the header declares lies inside a file of that
    // length.
    bool fitsFileLength(long long fileLength) const;

    // Why the last read failed.
    enum ReadFailure { ReadOk = 0, ReadCannotOpen, ReadBadHeader, ReadZeroSize, ReadTooShort, ReadNoMemory };
    ReadFailure readFailure = ReadOk;

    int version = 2;
    int width = 0;
    int height = 0;
    double transform[16];
    int extraCount = 0;
    int pointCount = 0;
    int dataOffset = defaultDataOffset;
    int columnMajor = 0;
    float greyScale = 0.0f;

    uint16_t* values = nullptr;
    float* points = nullptr;
    uint8_t* grey = nullptr;
    int32_t* extra = nullptr;

private:
    void freeArrays();
    bool valid = false;
};
