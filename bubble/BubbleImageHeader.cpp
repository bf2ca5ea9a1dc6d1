#include "bubble/BubbleImage.h"

#include "services/MessageKind.h"
#include "services/ProgramInfo.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace {

std::int32_t wordAt(const unsigned char* block, int offset)
{
    return qFromLittleEndian<std::int32_t>(block + offset);
}

float floatAt(const unsigned char* block, int offset)
{
    const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(block + offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

constexpr int versionOneSize = 28; // seven 32-bit words

// What a cache file may describe: a panorama of at most this many columns
// and rows (a full turn at the finest step the scanners take is about 40,000
// columns), tiles of at most this side, a column offset within the width
// either way, finite angles within two turns either way.
// A header beyond these is no header this program wrote: the image is then
// built anew, as for an unknown version.
constexpr int maxBubbleSide = 1 << 20;
constexpr int maxBubbleTileSize = 1 << 16;
constexpr double maxBubbleAngle = 720.0;

bool usableHeaderValues(std::int64_t width, std::int64_t height, std::int64_t tileSize, std::int64_t columnOffset,
    const double (&angles)[4])
{
    bool usable = width >= 0 && height >= 0 && width <= maxBubbleSide && height <= maxBubbleSide && tileSize >= 0
        && tileSize <= maxBubbleTileSize && columnOffset >= -width && columnOffset <= width;
    for (double a : angles)
        usable = usable && std::isfinite(a) && std::fabs(a) <= maxBubbleAngle;
    return usable;
}

} // namespace

void BubbleImage::computeDerived()
{
    const float hSpan = hEnd - hStart;
    const double vSpan = static_cast<double>(vEnd) - vStart;
    if (!(hSpan > 0.0f) || !(vSpan > 0.0))
        return;
    const double q = (width / 2) / static_cast<double>(hSpan);
    const double perDegreeV = height / vSpan;
    // Spans so small that a turn would take more columns or rows than an int
    // counts describe no panorama: the derived values stay as they were.
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    if (!(q * 360.0 < limit) || !(static_cast<double>(static_cast<float>(perDegreeV)) * 360.0 < limit))
        return;
    pixelsPerDegreeH = static_cast<float>(q);
    columnsPerTurn = static_cast<int>(q * 360.0);
    pixelsPerDegreeV = static_cast<float>(perDegreeV);
    rowsPerTurn = static_cast<int>(static_cast<double>(pixelsPerDegreeV) * 360.0);
}

void BubbleImage::setAngles(float horizontalStart, float horizontalEnd, float verticalStart, float verticalEnd)
{
    hStart = horizontalStart;
    hEnd = horizontalEnd;
    vStart = verticalStart;
    vEnd = verticalEnd;
    computeDerived();
}

bool BubbleImage::readHeader()
{
    if (!headerBlock)
        return false;
    // The words read below must lie inside the mapped file.
    if (fileSize < 8) {
        fileVersion = 0;
        return false;
    }
    fileVersion = wordAt(headerBlock, 0);
    if (fileVersion == 1) {
        if (fileSize < versionOneSize) {
            fileVersion = 0;
            return false;
        }
        const double angles[4] = { floatAt(headerBlock, 12), floatAt(headerBlock, 16), floatAt(headerBlock, 20),
            floatAt(headerBlock, 24) };
        if (!usableHeaderValues(wordAt(headerBlock, 4), wordAt(headerBlock, 8), 0, 0, angles)) {
            fileVersion = 0;
            return false;
        }
        bubbleMessage("This is a version 1 bubble file and may not display correctly.\n"
                      "Measurement and other functions disabled.\n"
                      "For full functionality and correct display, convert and use new bubble files.",
            MessageWarningOk);
        headerSize = bubbleHeaderSize;
        width = wordAt(headerBlock, 4);
        height = wordAt(headerBlock, 8);
        hStart = static_cast<float>(angles[0]);
        hEnd = static_cast<float>(angles[1]);
        vStart = static_cast<float>(angles[2]);
        vEnd = static_cast<float>(angles[3]);
        columnOffset = 0;
        tileSize = 0;
        tilesAcross = 0;
        std::cout << "\n" << hStart << " " << hEnd << "\n" << std::endl;
        computeDerived();
        return true;
    }
    if (fileVersion < 2 || fileVersion > 4) {
        fileVersion = 0;
        return false;
    }

    const std::int32_t byteCount = wordAt(headerBlock, 4);
    // A header area that does not even hold its own two words, or that
    // reaches past the file, cannot be read; nor can sizes that are negative.
    if (byteCount < 8 || byteCount > fileSize) {
        fileVersion = 0;
        return false;
    }
    header.parse(headerBlock, byteCount);
    // The values are checked before any of them is taken: an unusable
    // header leaves the image as it was.
    const std::int32_t newWidth = header.getInt(BubbleKeyWidth, 10100);
    const std::int32_t newHeight = header.getInt(BubbleKeyHeight, 4334);
    const std::int32_t newTileSize = header.getInt(BubbleKeyTileSize, 0);
    const std::int32_t newColumnOffset = header.getInt(BubbleKeyColumnOffset, 25);
    const double angles[4] = { header.getDouble(BubbleKeyHStart, 0.0), header.getDouble(BubbleKeyHEnd, 180.0),
        header.getDouble(BubbleKeyVStart, 0.0), header.getDouble(BubbleKeyVEnd, 156.0) };
    if (!usableHeaderValues(newWidth, newHeight, newTileSize, newColumnOffset, angles)) {
        fileVersion = 0;
        return false;
    }
    headerSize = byteCount;
    width = newWidth;
    height = newHeight;
    hStart = static_cast<float>(angles[0]);
    hEnd = static_cast<float>(angles[1]);
    vStart = static_cast<float>(angles[2]);
    vEnd = static_cast<float>(angles[3]);
    columnOffset = newColumnOffset;
    tileSize = newTileSize;
    convertedVersion = header.getInt(BubbleKeyConvertedVersion, 0);
    if (fileVersion == 4)
        rangeScale = static_cast<float>(header.getDouble(BubbleKeyRangeScale, 1.0));
    for (int i = 0; i < 10; ++i)
        reservedValues[i] = header.getDouble(BubbleKeyReservedFirst + i, i == 0 ? -1.0 : 0.0);
    if (tileSize > 0)
        tilesAcross = (width + tileSize - 1) / tileSize;
    computeDerived();
    if (hStart > 180.0f) {
        hStart -= 360.0f;
        hEnd -= 360.0f;
    }
    colourMode = header.getInt(BubbleKeyColourMode, 0);
    if (colourMode == 2) {
        for (int i = 0; i < 256; ++i)
            palette[i] = header.getInt(BubbleKeyPaletteFirst + i, 0);
        if (fileVersion != 4)
            dumpPalette();
    }
    return true;
}

void BubbleImage::dumpPalette() const
{
    for (int i = 0; i < 256; ++i)
        std::cout << "headerColour[" << i << "] " << reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                         static_cast<std::uint32_t>(palette[i])))
                  << std::endl;
    // No picture of it is left in the temporary folder: one a file at
    // every open of an older cache, kept by no one.
}

void BubbleImage::writeHeader()
{
    // Only the header of a cache file this image created is writable.
    if (!headerBlock || !cacheFile)
        return;
    qToLittleEndian<std::int32_t>(versionToWrite, headerBlock);
    qToLittleEndian<std::int32_t>(headerSize, headerBlock + 4);
    header.parse(headerBlock, headerSize);
    // A refused write (a full record area) leaves that key out; the reader
    // then takes its default.
    header.setInt(BubbleKeyWidth, width);
    header.setInt(BubbleKeyHeight, height);
    header.setDouble(BubbleKeyHStart, hStart);
    header.setDouble(BubbleKeyHEnd, hEnd);
    header.setDouble(BubbleKeyVStart, vStart);
    header.setDouble(BubbleKeyVEnd, vEnd);
    header.setInt(BubbleKeyColumnOffset, columnOffset);
    header.setInt(BubbleKeyTileSize, tileSize);
    header.setInt(BubbleKeyConvertedVersion, programVersionNumber);
    header.setDouble(BubbleKeyRangeScale, rangeScale);
    for (int i = 0; i < 10; ++i)
        header.setDouble(BubbleKeyReservedFirst + i, reservedValues[i]);
    header.setInt(BubbleKeyColourMode, colourMode);
    if (colourMode == 2)
        for (int i = 0; i < 256; ++i)
            header.setInt(BubbleKeyPaletteFirst + i, palette[i]);
}

bool BubbleImage::saveHeader()
{
    if (!headerBlock)
        return false;
    writeHeader();
    return true;
}
