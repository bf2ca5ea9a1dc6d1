#pragma once
// The panorama of one scan as the bubble views show it: one display code per
// pixel, a coarse grid of range tiles for measuring, one filled flag per
// column, and the angular description that maps pixels to viewing
// directions from the scanner and back.
//
// The panorama holds the scanner's two half-turns side by side: the left half
// of the columns the first side of every mirror profile, the right half the
// other side, each starting again at the horizontal start angle (the right
// half shifted by columnOffset columns).
//
// Storage: an image either maps its cache file (header, codes and tiles in
// place, see BubbleImageCache.cpp) or holds heap arrays. Images of one scan
// can share one set of data (share); the owner is the image whose master is
// null, and the last image of a group to be released frees the data and
// settles the cache file.
//
// Implementation by concern: BubbleImage.cpp (lifetime, sharing, accessors,
// conversions), BubbleImageHeader.cpp (the header keys), BubbleImageCache.cpp
// (the ".int" cache file).

#include "bubble/BubbleHeader.h"
#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::platform {
class MappedFile;
}

// The bubble image module's message function (text, kind) -> answer. The
// image constructors install bubbleMessageToConsole when none is set.
using BubbleMessageFunction = int (*)(const char* text, int kind);
extern BubbleMessageFunction bubbleMessage;
// Writes the text and a line end to standard output; answers 1.
int bubbleMessageToConsole(const char* text, int kind);

// Header keys of versions 2 to 4.
enum BubbleHeaderKey {
    BubbleKeyWidth = 20000,
    BubbleKeyHeight = 20001,
    BubbleKeyHStart = 20002,
    BubbleKeyHEnd = 20003,
    BubbleKeyVStart = 20004,
    BubbleKeyVEnd = 20005,
    BubbleKeyColumnOffset = 20006,
    BubbleKeyTileSize = 20007,
    BubbleKeyConvertedVersion = 20008,
    BubbleKeyRangeScale = 20010,
    BubbleKeyReservedFirst = 15002, // to 15011
    BubbleKeyColourMode = 15012,
    BubbleKeyPaletteFirst = 30000 // to 30255
};

// Size of the header area of the cache files this program writes.
constexpr int bubbleHeaderSize = 8192;

// The scanner model number of a "Vistar 7200" scan, whose narrow halves are
// laid out differently.
constexpr int vistar7200 = 2;

class BubbleImage {
public:
    BubbleImage();
    explicit BubbleImage(const std::string& cachePath);
    ~BubbleImage();
    BubbleImage(const BubbleImage&) = delete;
    BubbleImage& operator=(const BubbleImage&) = delete;

    // ---- sharing ----
    // A new image over the same data; a share of a sharer shares its master.
    BubbleImage* share();
    // Leaves the sharing group, or frees the data and settles the cache file
    // when this is the last image of its group. Called by the destructor;
    // the pointers are null afterwards.
    void release();
    bool isSharedFrom(const BubbleImage* image) const { return image && master == image; }

    // ---- cache file (BubbleImageCache.cpp) ----
    // The display codes: unchanged when the image has them already;
    // otherwise the image takes path and size, maps or creates its cache
    // file (or falls back to memory) and answers the codes, or null when an
    // existing file cannot be used.
    unsigned char* open(const std::string& cachePath, int columns, int rows);
    void createOrMap();
    // The next open ignores an existing ".int" of this path and builds a new
    // cache that replaces it once complete (for a file found unusable).
    void setReplaceExisting(bool on) { replaceExisting = on; }

    // ---- header (BubbleImageHeader.cpp) ----
    bool readHeader();
    void writeHeader();
    bool saveHeader();
    void setAngles(float horizontalStart, float horizontalEnd, float verticalStart, float verticalEnd);

    // ---- accessors ----
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getColumnOffset() const { return columnOffset; }
    void setColumnOffset(int offset) { columnOffset = offset; }
    int getTileSize() const { return tileSize; }
    void setTileSize(int size) { tileSize = size; }
    int getTilesAcross() const { return tilesAcross; }
    int getTilesDown() const { return tileSize > 0 ? (height + tileSize - 1) / tileSize : 0; }
    std::uint16_t* getRangeTiles() const { return rangeArray; }
    unsigned char* getFilled() const { return filledArray; }
    unsigned char* getCodes() const { return intensityArray; }
    int getFileVersion() const { return fileVersion; }
    void setVersionToWrite(int version) { versionToWrite = version; }
    int getVersionToWrite() const { return versionToWrite; }
    int getColourMode() const { return colourMode; }
    std::int32_t getPaletteEntry(int index) const { return palette[index & 255]; }
    int getRowsPerTurn() const { return rowsPerTurn; }
    int getColumnsPerTurn() const { return columnsPerTurn; }
    float getRangeScale() const { return rangeScale; }
    void setRangeScale(float scale) { rangeScale = scale; }
    void setDoubled(bool on) { doubled = on; }
    bool isDoubled() const { return doubled; }
    void getHorizontalRange(float& start, float& end) const
    {
        start = hStart;
        end = hEnd;
    }
    bool hasHeaderBlock() const { return headerBlock != nullptr; }
    const std::string& getPath() const { return path; }

    // ---- small derived queries ----
    // The sweep covers less than half a turn.
    bool isPartialSweep() const { return hEnd - hStart < 179.999f; }
    // Columns of a full turn, doubled for a doubled image (the views' wrap
    // period).
    int getDisplayColumns() const { return doubled ? columnsPerTurn * 2 : columnsPerTurn; }
    // The cache path with the extension ".qjc".
    std::string getScanFileName() const;
    // Every column back to "not computed".
    void clearFilled();
    // Heap arrays of codes (zeroed), tiles (0xFFFF) and flags (zeroed);
    // false, with nothing kept, when one cannot be had.
    bool allocateArrays(int columns, int rows, int across, int down);
    // True when every column has been computed.
    bool allColumnsFilled() const;

    // Range tiles are little-endian 16-bit values, in the cache file at any
    // byte offset: read and written through these.
    std::uint16_t rangeTile(int index) const;
    void setRangeTile(int index, std::uint16_t value);
    // Metres of the tile under the pixel; 0.0 without tiles, for a tile
    // holding 0 and for a pixel outside the image.
    float rangeAt(int column, int row) const;

    // ---- conversions (scanner frame: z up, azimuth from +y towards +x) ----
    bool pixelToDirection(int column, int row, double* out) const;
    bool pixelToDirection(int column, int row, Vector3f& out) const;
    bool pixelToRays(int column, int row, Vector3f& first, Vector3f& second, bool up) const;
    // Moves hStart below 180 and settles a zero column offset on first use,
    // as the conversion has always done.
    bool pointToPixel(const Vector3d& point, int& column, int& row, bool addOffset);
    // What pointToPixel settles on its first use: hStart below 180, and the
    // column offset of a sweep over half a turn that has none (the halves'
    // layout pixelToDirection reads). The views settle it before they rely
    // on that layout.
    void settleHalves();

    // ---- fields, in the order of the cache's description ----
    BubbleHeader header;
    bool hasLineGeometry = true;
    int convertedVersion = 0;
    bool noFile = false;
    unsigned char* headerBlock = nullptr;
    unsigned char* intensityArray = nullptr;
    std::uint16_t* rangeArray = nullptr;
    std::string path;
    long long fileSize = 0;
    int headerSize = 0;
    unsigned char* filledArray = nullptr;
    bool mappedExisting = false;
    int versionToWrite = 4;
    int fileVersion = 0;
    bool doubled = false;
    int columnOffset = 0;
    int tileSize = 1;
    BubbleImage* master = nullptr;
    std::vector<BubbleImage*> sharers;
    int width = 0;
    int height = 0;
    int tilesAcross = 0;
    float hStart = 0, hEnd = 0;
    float vStart = 0, vEnd = 0;
    float pixelsPerDegreeH = 0, pixelsPerDegreeV = 0;
    int columnsPerTurn = 0, rowsPerTurn = 0;
    float rangeScale = 1.0f;
    int colourMode = 0;
    std::int32_t palette[256] = {};
    double reservedValues[10] = {};

private:
    void computeDerived();
    // The data and file of the owner, handed to a sharer or freed.
    void freeData();
    void settleCacheFile();
    // What createOrMap does for a path with no usable ".int".
    void createCacheFile();
    // The palette entries to standard output.
    void dumpPalette() const;

    // The open ".create.int" this image builds (holding its lock), or null.
    std::unique_ptr<orv::platform::MappedFile> cacheFile;
    // The existing ".int" is mapped through the shared view registry.
    bool mappedThroughRegistry = false;
    // The file this image answers for when it is released: the ".create.int"
    // it builds, or an unusable ".int" it replaced by memory. Empty when the
    // image must leave every file alone (in memory because another builder
    // holds the ".create.int", or mapping a good ".int").
    std::string settlePath;
    bool replaceExisting = false;
};
