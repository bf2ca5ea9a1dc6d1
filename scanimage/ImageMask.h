#pragma once

#include "math/List.h"

#include <QDataStream>

#include <cstdint>

class QIODevice;

// Kinds of mask; the names are kept in imageMaskTypeNames in this order.
enum ImageMaskType : int {
    UnspecifiedMask = 0,
    NullMask = 1,
    DrawMask = 2,
    DeletionMask = 3,
    MixedPixelMask = 4,
    ThinPointsMask = 5,
    CombinedOredMask = 6,
    ClipMask = 7,
    VolumeClipMask = 8,
    PartialMask = 9,
    LoadSectorMask = 10,
    TooNearMask = 11,
    TooFarMask = 12,
    TooLowMask = 13,
    TooHighMask = 14,
    LongRangeMask = 15,
};

constexpr int imageMaskTypeCount = 16;
extern const char imageMaskTypeNames[imageMaskTypeCount][32];

// The name of a type, or "(unknown)" outside the table.
const char* imageMaskTypeName(int type);

// Receives the module's error texts (size mismatches, bad rectangles). The
// default ignores the text and answers 1, so these texts are not shown.
extern int (*imageMaskMessageCallback)(const char* text, int kind);

// The id of the newest mask; constructors add 1, and the destructor of the
// newest mask gives its id back.
extern int imageMaskCounter;

// One bit per pixel of a scan image: 1 keeps the pixel, 0 masks it out.
// Pixel (row, column) is bit n = row * width + column, in word n / 32 at
// 0x80000000 >> (n % 32); rows follow each other without padding.
class ImageMask : public MyNode {
public:
    // A NullMask without bits, named "(none)".
    ImageMask();
    // A mask of the size with every pixel kept. A null name gives
    // "(XYZim unknown/non-existant.)".
    ImageMask(const char* name, int type, int width, int height, bool applied = true, bool shown = true);
    // As above with the bits copied from words; a null name gives "(none)".
    ImageMask(const char* name, int type, int width, int height, const uint32_t* words, bool applied,
              bool shown);
    // Copies everything but the id, which is new.
    ImageMask(const ImageMask& other);
    ~ImageMask() override;

    // Re-initialises this mask (keeping its id) with every pixel kept. False,
    // and the mask unchanged, when the bits cannot be allocated.
    bool create(const char* name, int type, int width, int height, bool applied = true, bool shown = true);
    // Makes the mask a NullMask of size 0 without bits.
    void clear();

    int getId() const { return id; }
    int getType() const { return type; }
    void setType(int t);
    const char* getMaskTypeName() const { return imageMaskTypeName(type); }
    const char* getScanName() const { return scanName; }
    const char* getDescription() const { return description; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getWordCount() const { return wordCount; }
    bool isAllocated() const { return allocated; }
    bool isApplied() const { return applied; }
    void setApplied(bool a) { applied = a; }
    bool toggleApplied() { applied = !applied; return applied; }
    bool isShown() const { return shown; }
    void setShown(bool s) { shown = s; }
    bool toggleShown() { shown = !shown; return shown; }
    uint32_t* getBits() { return bits; }
    const uint32_t* getBits() const { return bits; }

    // Nonzero when the pixel is kept; 0 outside the mask.
    uint32_t testBit(int row, int column) const;
    void setBit(int row, int column);
    // Keeps the pixels column0 .. column1 - 1 of the row, clipped to the
    // mask; whole words at a time.
    void setBits(int row, int column0, int column1);
    void clearBit(int row, int column);
    void clearBitAt(int index);
    void fill(bool keep);

    // Copies the size and the bits; type, names, id and flags stay. On an
    // allocation failure the old bits stay and allocated becomes false.
    ImageMask& operator=(const ImageMask& other);

    // Sub-samples in place: height / factor rows, (width / factor / 2) * 2
    // columns; new pixel (r, c) is old pixel (r * factor, c * factor).
    void shrink(int factor);

    // Makes this mask the rectangle columns column0 .. column1 - 1, rows
    // row0 .. row1 - 1 of source. The unused low bits of the last word are 1
    // when padKept is set, else 0. A rectangle outside the source is reported
    // and leaves this mask unchanged (false).
    bool getPartial(const ImageMask& source, int column0, int row0, int column1, int row1, bool padKept);

    // this |= other: a pixel kept in either stays kept. Sizes must match.
    bool realBitwiseOr(const ImageMask& other);
    // this &= other: the masked-out pixels of both are united. Sizes must match.
    ImageMask& operator|=(const ImageMask& other);

    // Raw form inside .XYZim files, in the writer's byte order:
    // scanName[256], type, width, height, applied (1 byte), wordCount, words.
    static constexpr int rawHeaderSize = 273;
    bool writeRaw(QIODevice& device) const;
    // swap reverses the bytes of every multi-byte field. False on a short,
    // inconsistent or oversized record (wordCount must be ceil(width * height
    // / 32) and fit in the data left), or when memory runs out; the mask is
    // then cleared.
    bool readRaw(QIODevice& device, bool swap);

    // Plain data-stream form: name block, width, height, flags (bit 0 applied,
    // bit 1 shown), type, wordCount, block of the words (little-endian).
    void writeTo(QDataStream& stream) const;
    // 0 on success; the damaged-file status (41) when the record is cut
    // short or inconsistent, 29 when memory runs out (the mask is then
    // cleared in both cases).
    int readFrom(QDataStream& stream);

    // Compressed form: as the plain form with the words deflated (zlib, level
    // 5, full flush). False when the words cannot be deflated; nothing is
    // written then.
    bool writeCompressed(QDataStream& stream);
    // 0 on success, also when the words do not inflate to their size: the
    // words that did not inflate keep every pixel. The damaged-file status
    // (41) when the record is cut short or inconsistent, 29 when memory runs
    // out (the mask is then cleared and allocated is false).
    int readCompressed(QDataStream& stream);

private:
    void setName(const char* name, const char* fallback);
    void buildDescription(const char* nameOverride = nullptr);
    bool readHeaderFields(QDataStream& stream, qint32& w, qint32& h, qint32& flags, qint32& t,
                          qint32& count);
    void failRead();

    int id = 0;
    int type = NullMask;
    char scanName[256] = {};
    char description[300] = {};
    int width = 0;
    int height = 0;
    bool applied = true;
    bool shown = true;
    int wordCount = 0;
    uint32_t* bits = nullptr;
    bool allocated = true;
};

// A new CombinedOredMask named "(Created with bitwise-or |.)" whose words are
// a & b. Masks of different sizes are reported and give an empty NullMask.
ImageMask operator|(const ImageMask& a, const ImageMask& b);

// Number of 32-bit words of a width x height mask; -1 when the size is
// negative or too large.
int imageMaskWordCount(long long width, long long height);
