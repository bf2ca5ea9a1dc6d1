/*
 * Holds a scan's picture wrapped around a sphere: an intensity code per pixel, a coarser grid of
 * ranges and a flag per column, with conversions between pixels and directions. Several images can
 * use the same arrays through share, with one owner and a flat list of sharers; release hands the
 * data to the first sharer or frees it when nobody is left. share copies pointers and values as
 * they stand, so the owner should be filled before. The conversions rest on the angular fields,
 * and pointToPixel may adjust those before using them.
 */
#include "bubble/BubbleImage.h"

#include "math/Strings.h"
#include "platform/MappedFile.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

BubbleMessageFunction bubbleMessage = nullptr;

// A null text prints an empty line, and the result is 1 in either case.
int bubbleMessageToConsole(const char* text, int)
{
    std::cout << (text ? text : "") << std::endl;
    return 1;
}

namespace {

constexpr double kDegrees = 180.0 / M_PI;

void installDefaultMessage()
{
    // A function set before the first image is constructed is kept.
    if (!bubbleMessage)
        bubbleMessage = bubbleMessageToConsole;
}

// The unit direction of an azimuth (from +y towards +x) and an elevation,
// both in radians.
void directionOf(double azimuth, double elevation, double* out)
{
    const double c = std::cos(elevation);
    out[0] = c * std::sin(azimuth);
    out[1] = c * std::cos(azimuth);
    out[2] = std::sin(elevation);
}

} // namespace

BubbleImage::BubbleImage()
{
    installDefaultMessage();
}

BubbleImage::BubbleImage(const std::string& cachePath) : path(cachePath)
{
    installDefaultMessage();
}

BubbleImage::~BubbleImage()
{
    release();
}

// ---- sharing ----

BubbleImage* BubbleImage::share()
{
    // Sharing a sharer registers with its owner, so a master is never itself a sharer and release
    // has one level to repair.
    BubbleImage* owner = master ? master : this;
    auto* image = new BubbleImage();
    image->master = owner;
    owner->sharers.push_back(image);
    // The arrays are shared but the plain fields are snapshots: a later change of the owner's
    // fields does not reach this image. The cache file is not copied, since it has one holder and
    // moves only in release.
    image->headerBlock = owner->headerBlock;
    image->intensityArray = owner->intensityArray;
    image->rangeArray = owner->rangeArray;
    image->filledArray = owner->filledArray;
    image->fileSize = owner->fileSize;
    image->mappedExisting = owner->mappedExisting;
    image->path = owner->path;
    image->fileVersion = owner->fileVersion;
    image->width = owner->width;
    image->height = owner->height;
    image->tilesAcross = owner->tilesAcross;
    image->hStart = owner->hStart;
    image->hEnd = owner->hEnd;
    image->vStart = owner->vStart;
    image->vEnd = owner->vEnd;
    image->pixelsPerDegreeH = owner->pixelsPerDegreeH;
    image->pixelsPerDegreeV = owner->pixelsPerDegreeV;
    image->columnsPerTurn = owner->columnsPerTurn;
    image->rowsPerTurn = owner->rowsPerTurn;
    image->doubled = owner->doubled;
    image->columnOffset = owner->columnOffset;
    image->tileSize = owner->tileSize;
    image->convertedVersion = owner->convertedVersion;
    image->rangeScale = owner->rangeScale;
    image->colourMode = owner->colourMode;
    std::copy(std::begin(owner->palette), std::end(owner->palette), std::begin(image->palette));
    std::copy(std::begin(owner->reservedValues), std::end(owner->reservedValues), std::begin(image->reservedValues));
    image->hasLineGeometry = owner->hasLineGeometry;
    return image;
}

void BubbleImage::release()
{
    if (master) {
        auto& list = master->sharers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        master = nullptr;
    } else if (!sharers.empty()) {
        // The first sharer takes the data over, with the file it lives in.
        BubbleImage* heir = sharers.front();
        // The heir already has the array pointers from share, so only the role changes: it loses
        // its master, takes the remaining sharers and becomes their master.
        heir->master = nullptr;
        heir->sharers.assign(sharers.begin() + 1, sharers.end());
        for (BubbleImage* s : heir->sharers)
            s->master = heir;
        // The arrays may lie inside the mapped file, so the file must move along with them; left
        // here, it would close with this image and the heir's pointers would dangle.
        heir->cacheFile = std::move(cacheFile);
        heir->mappedThroughRegistry = mappedThroughRegistry;
        heir->settlePath = settlePath;
        heir->noFile = noFile;
        heir->headerSize = headerSize;
        sharers.clear();
    } else {
        freeData();
    }
    // In all three cases the arrays are now freed or belong to someone else, so this image must
    // let go of them.
    headerBlock = nullptr;
    intensityArray = nullptr;
    rangeArray = nullptr;
    filledArray = nullptr;
    mappedThroughRegistry = false;
    settlePath.clear();
}

// ---- accessors and small queries ----

std::string BubbleImage::getScanFileName() const
{
    return changeExtension(path, ".qjc");
}

void BubbleImage::clearFilled()
{
    // Missing flags are created only for an image mapped from an existing file with a known width.
    // A failed allocation leaves the pointer null, which allColumnsFilled answers with false.
    if (!filledArray) {
        if (!mappedExisting || width <= 0)
            return;
        filledArray = new (std::nothrow) unsigned char[static_cast<size_t>(width)];
        if (!filledArray)
            return;
    }
    std::fill_n(filledArray, width, 0);
}

bool BubbleImage::allocateArrays(int columns, int rows, int across, int down)
{
    const size_t pixels = static_cast<size_t>(std::max(columns, 0)) * static_cast<size_t>(std::max(rows, 0));
    const size_t tiles = static_cast<size_t>(std::max(across, 0)) * static_cast<size_t>(std::max(down, 0));
    // Each allocation is tried only when the one before succeeded, so testing flags alone covers
    // all three. At least one element is requested even for empty sizes. The members are set only
    // after full success, and what they held before is not freed here.
    auto* codes = new (std::nothrow) unsigned char[pixels ? pixels : 1]();
    auto* ranges = codes ? new (std::nothrow) std::uint16_t[tiles ? tiles : 1] : nullptr;
    auto* flags = ranges ? new (std::nothrow) unsigned char[columns > 0 ? columns : 1]() : nullptr;
    if (!flags) {
        delete[] ranges;
        delete[] codes;
        return false;
    }
    // The ranges are not zeroed by their allocation as the other two arrays are. Both bytes of
    // this value are equal, so it reads the same in either byte order.
    std::fill_n(ranges, tiles ? tiles : 1, std::uint16_t(0xFFFF));
    intensityArray = codes;
    rangeArray = ranges;
    filledArray = flags;
    return true;
}

bool BubbleImage::allColumnsFilled() const
{
    if (!filledArray)
        return false;
    // A width of zero counts as filled, because no column fails the test.
    return std::all_of(filledArray, filledArray + width, [](unsigned char f) { return f != 0; });
}

std::uint16_t BubbleImage::rangeTile(int index) const
{
    // Tiles are read and written byte by byte as little-endian, so the array can be file content
    // on a machine of either byte order.
    return qFromLittleEndian<std::uint16_t>(reinterpret_cast<const unsigned char*>(rangeArray) + 2 * size_t(index));
}

void BubbleImage::setRangeTile(int index, std::uint16_t value)
{
    qToLittleEndian<std::uint16_t>(value, reinterpret_cast<unsigned char*>(rangeArray) + 2 * size_t(index));
}

float BubbleImage::rangeAt(int column, int row) const
{
    if (!rangeArray || tileSize <= 0 || column < 0 || row < 0 || column >= width || row >= height)
        return 0.0f;
    // All pixels of a tile share one value. With tiles of 8 pixels and 100 tiles across, column 20
    // and row 9 give 1 * 100 + 2 = tile 102. A stored 0 gives the same answer as a pixel outside
    // the image.
    const std::uint16_t v = rangeTile((row / tileSize) * tilesAcross + column / tileSize);
    if (v == 0)
        return 0.0f;
    return static_cast<float>(v * rangeScale * 0.001);
}

// ---- conversions ----

bool BubbleImage::pixelToDirection(int column, int row, double* out) const
{
    // Only the upper bounds are tested, so column and row must not be negative.
    if (column >= width || row >= height)
        return false;
    // Without an angular description every direction would be a division by
    // zero.
    if (pixelsPerDegreeH <= 0.0f || rowsPerTurn < 2)
        return false;
    const int H = columnsPerTurn / 2;
    int e;
    // When the image is wider than one turn, the right half starts at columnOffset + H, not at H.
    // With width 4000, columnsPerTurn 3600 and columnOffset 200, that is column 2000.
    if (columnsPerTurn < width)
        e = column < columnOffset + H ? column : column - columnOffset - H;
    else
        e = column < width / 2 ? column : column - width / 2;
    const double azimuth = (e / static_cast<double>(pixelsPerDegreeH) + hStart) / kDegrees;
    const int Rh = rowsPerTurn / 2;
    // The angle runs on over the zenith. With rowsPerTurn 3600, row 899 of the left half gives v
    // 900 and elevation 0; row 900 of the right half gives v 2700 and 180 degrees. The cosine is
    // then negative and turns the direction to the opposite side, so 180 degrees must not be added
    // to the azimuth.
    const int v = column < columnOffset + H ? Rh - 1 - row : row + Rh;
    const double elevation = static_cast<double>(v) / Rh * M_PI - M_PI / 2;
    directionOf(azimuth, elevation, out);
    return true;
}

bool BubbleImage::pixelToDirection(int column, int row, Vector3f& out) const
{
    double d[3];
    if (!pixelToDirection(column, row, d))
        return false;
    out = Vector3f(static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]));
    return true;
}

bool BubbleImage::pixelToRays(int column, int row, Vector3f& first, Vector3f& second, bool up) const
{
    // Columns are counted here within columnsPerTurn, without columnOffset.
    if (column >= columnsPerTurn || row >= height)
        return false;
    if (pixelsPerDegreeH <= 0.0f || rowsPerTurn < 2)
        return false;
    const int H = columnsPerTurn / 2;
    const int e = column < H ? column : column - H;
    const double azimuth = (e / static_cast<double>(pixelsPerDegreeH) + hStart) / kDegrees;
    const double R = rowsPerTurn;
    const int Rh = rowsPerTurn / 2;
    int m, n;
    if (column < H) {
        // n lies a quarter turn from m, so the two rays are perpendicular. Beyond the zenith a
        // smaller angle points higher, which is why up adds the quarter in the left half and
        // subtracts it in the right one.
        m = static_cast<int>(R / 2 - 1 - row);
        n = static_cast<int>((up ? 0.75 * R : 0.25 * R) - 1 - row);
    } else {
        m = static_cast<int>(R / 2 + row);
        n = static_cast<int>(row + (up ? 0.25 * R : 0.75 * R));
    }
    double a[3], b[3];
    directionOf(azimuth, static_cast<double>(m) / Rh * M_PI - M_PI / 2, a);
    directionOf(azimuth, static_cast<double>(n) / Rh * M_PI - M_PI / 2, b);
    first = Vector3f(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
    second = Vector3f(static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]));
    return true;
}

void BubbleImage::settleHalves()
{
    // Both ends move by a full turn, so the span is kept: 200 to 380 becomes -160 to 20.
    // pointToPixel relies on this, as it adds 360 only once.
    if (hStart > 180.0f) {
        hStart -= 360.0f;
        hEnd -= 360.0f;
    }
    if (columnOffset == 0 && static_cast<double>(hEnd) - hStart > 180.0)
        columnOffset = width / 2 - columnsPerTurn / 2;
}

bool BubbleImage::pointToPixel(const Vector3d& point, int& column, int& row, bool addOffset)
{
    const double len = length(point);
    // Too short a vector has no usable direction, and this is the only case answered with false. A
    // direction outside the scan returns true with pixel (0,0).
    if (len < 0.0001)
        return false;
    const Vector3d p = point / len;
    // Rows count down from the zenith. Rounding can carry p.z slightly past 1, where acos has no
    // value.
    const double rowF = std::acos(clampUnit(p.z)) * kDegrees * pixelsPerDegreeV;
    // This must come before the azimuth is taken, since it may shift hStart.
    settleHalves();
    double az = std::atan2(p.x, p.y) * kDegrees - hStart;
    if (az < 0.0)
        az += 360.0;
    const double span = static_cast<double>(hEnd) - hStart;
    const int half = width / 2 - columnOffset;
    const double spanC = std::min(span, 180.0);
    const bool full = span > 179.999 && span - hStart < 180.001;
    if (spanC <= 0.0) {
        column = row = 0;
    } else if (0.0 <= az && az < spanC) {
        // At 10 pixels per degree a horizontal direction has rowF 900 and lands in row 899 here
        // but in row 900 in the right half, the rows that pixelToDirection maps back to the
        // horizon.
        row = static_cast<int>(std::floor(rowF - 0.5));
        column = static_cast<int>(std::ceil(az * half / spanC + 0.5));
    } else if (full || (az >= 180.0 && az < 180.0 + span)) {
        // A direction exactly at the start of either half belongs to it: the
        // view's centre column lies there.
        row = static_cast<int>(std::floor(rowF + 0.5));
        // m is the angle past the start of the right half. With half 1800 and spanC 180, az 225
        // gives m 45 and column floor(1.25 * 1800 - 0.5) = 2249.
        const double m = az > 0.0 ? az - 180.0 : az + 180.0;
        column = static_cast<int>(std::floor((m / spanC + 1.0) * half - 0.5));
    } else {
        row = column = 0;
    }
    // half leaves columnOffset out, so without addOffset the column is counted as pixelToRays
    // expects it.
    if (addOffset && column > width / 2)
        column += columnOffset;
    return true;
}
