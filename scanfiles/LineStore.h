#pragma once
// One image layer of a scanner scan (intensity, range, encoder or fine range)
// as an array of zlib-compressed lines, one per scan column. A line is
// inflated when a pixel of it is first read and then stays plain.
//
// Line block, the stream form inside a QJC file (QDataStream, int32):
//   lineCount, lineLength, offsetCount (== lineCount),
//   offsetCount absolute stream positions of the line records,
//   lineCount line records (see ScanLine).

#include "scanfiles/ScanFileTypes.h"

#include <QDataStream>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class ImageMask;
class ScanImage;
class ScanLine;

class LineStore {
public:
    // Called with the owner and the column when a line is inflated for writing.
    using DecompressNotice = void (*)(ScanImage* owner, int line);

    // Largest line or offset count a block may declare.
    static constexpr std::int32_t MaxLineCount = 0x3ffffffe;
    // The largest stream position a line block can record: its offsets are
    // 32-bit. Tests lower it to stand for a file past 2 GB.
    static qint64 positionLimit;
    // A whole block is read from a file in pieces of this many bytes (16 MB;
    // tests lower it to make records cross the ends of the pieces).
    static qint64 readPieceBytes;
    // writeBlock's answer when a line record would start beyond it.
    static constexpr int BlockTooLarge = -1;

    LineStore();
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // lineCount empty lines of lineLength values; lineCount 0 gives a usable
    // store without lines. Failure (memory, or an impossible count) releases
    // everything and leaves storeStatus 0.
    void create(std::int32_t lineCount, std::int32_t lineLength, std::int32_t unused, std::int32_t storageBase);
    // As create, with every line plain (zeroed values). False on failure.
    bool createRaw(std::int32_t lineCount, std::int32_t lineLength, std::int32_t storageBase);
    // Drops every line; sizes 0.
    void release();
    void setOwner(ScanImage* owner, DecompressNotice notice);

    ScanLine* getLine(int i) const;
    // Whether line i exists and holds samples (plain or compressed).
    bool hasData(int i) const;
    // Copies lineLength values into line i when the line holds plain values;
    // an empty or only-compressed line is left.
    void setLine(int i, const std::uint16_t* values);
    void lineStatistics(int i);

    // The value of a pixel; 0 outside the store or on an empty line.
    std::uint16_t get(int column, int row) const;
    // get(column, row) of rows 0 .. rows - 1 into out, the column's line
    // looked up once.
    void getColumn(int column, int rows, std::uint16_t* out) const;
    // The values getColumn(column, rows, room) gives, without the copy where
    // the column's line holds them plain: its own samples then, else room
    // filled by getColumn.
    const std::uint16_t* columnValues(int column, int rows, std::uint16_t* room) const;
    // Inflates the compressed lines first to end - 1 (clamped to the store)
    // on all cores, each into its own values, leaving every line as reading
    // a pixel of it would; lines in any other state are left as they are.
    // For callers about to read every line. Answers how many lines could
    // not be inflated (damaged data, or no memory); those stay compressed.
    int inflateLines(int first, int end);
    std::uint16_t getByIndex(int index) const;

    void setPacking(int imageWidth, int imageHeight);
    // Display range of the layer from every columnStep-th column and fourth
    // row; answers high.
    int computeStatistics(int& low, int& high, int columnStep);
    // The intensity compensated for distance (this store is the intensity
    // store, rangeStore the range layer in millimetres).
    std::uint16_t rangeScaledIntensity(int column, int row, const LineStore& rangeStore, bool longRange) const;
    std::uint16_t rangeScaledIntensityByIndex(int index, const LineStore& rangeStore) const;

    void compressAll();
    // Clamps each box to the store. Always true.
    bool clampBoxes(std::list<LoadBox>& boxes) const;
    // Keeps every factor-th line of each half and every factor-th value of
    // each kept line. False (store unchanged) when memory runs out.
    bool halve(int factor);
    // Packs columnsPerCell x rowsPerCell pixels into one stored value.
    void pack(int columnsPerCell, int rowsPerCell);
    void printStatus() const;

    // Writes the line block. With partials, only the columns inside a
    // rectangle carry data and pixels outside the mask are written as 0.
    // 1 on success, 0 on a device error, BlockTooLarge (nothing more
    // written) when a record would start beyond positionLimit.
    int writeBlock(QDataStream& stream, const std::list<PartialRect>& partials, ImageMask* mask, bool keepMaskedPixels);
    // Reads a whole line block. 1 on success; 0 with storeStatus 0 when the
    // block is damaged or memory runs out.
    int readBlock(QDataStream& stream);
    // Reads only the lines that hold the image columns of the boxes (see the
    // source for the rules of a first and a later load). A store of fewer
    // lines than imageWidth columns (the packed fine range) holds
    // imageWidth / lineCount columns to a line; imageWidth 0 means a column
    // to a line. The boxes are clamped to the store on every load; the
    // caller's list is left as it is. 1 on success. A first load that fails
    // gives 0 with storeStatus 0 and no lines; a later one gives 0 and keeps
    // every line loaded before.
    int readBlockBoxes(QDataStream& stream, const std::list<LoadBox>& boxes, int imageWidth = 0);
    // The version-1 block: lineCount, lineLength, storageBase, then (only when
    // the file's byte order is the host's) lineLength row records. A block
    // without rows is made empty; it may hold no more than maxValues values
    // (the image's, a line counting as 32 values at least), as nothing in
    // the file bounds it.
    bool readLegacyBlock(QDataStream& stream, int fileByteOrder, qint64 maxValues);

    bool hasLines() const { return !lines.empty(); }

    std::int32_t storeStatus = 1;
    std::int32_t lineCount = 0;
    std::int32_t lineLength = 0;
    std::int32_t columnsPerCell = 1;
    std::int32_t rowsPerCell = 1;
    std::int32_t bitsPerPixel = 16;
    bool statisticsValid = false;
    std::int32_t highValue = 0;
    std::int32_t lowValue = 0;
    std::vector<std::unique_ptr<ScanLine>> lines;
    qint64 blockPosition = 0;
    std::vector<std::int32_t> lineOffsets;
    std::int32_t storageBase = 0;
    ScanImage* owner = nullptr;
    DecompressNotice decompressNotice = nullptr;
    // The scanner model code in the intensity store; selects formulas.
    std::int32_t encoding = 0;
    // The last failed read or creation ran out of memory (rather than
    // meeting damaged data).
    bool outOfMemory = false;

private:
    bool isPacked() const { return columnsPerCell * rowsPerCell > 1; }
    void fail(bool memory = false);
    bool makeLines(std::int32_t count, std::int32_t length, bool plain);
    bool readRecord(QDataStream& stream, int line);
    // Reads the records of lines next onwards in large pieces and hands them
    // to their lines on all cores; see the source. False when memory ran out.
    bool readRecordsInBulk(QDataStream& stream, int& next);
    // The boxes of image columns as boxes of this store's lines, clamped.
    std::list<LoadBox> linesOfColumns(const std::list<LoadBox>& boxes, int imageWidth) const;
};

// The display range of a layer for the views: computes the statistics with
// column step 4 when they are not current; the low 16 bits of high or low.
std::uint16_t getDisplayValue(LineStore& store, bool wantHigh);
// The intensity of a pixel, compensated for distance when a range store is
// given.
std::uint16_t rangeScaledIntensity(const LineStore& intensity, int column, int row, const LineStore* rangeStore);
