/*
 * Keeps a one-bit-per-pixel mask in a single block of 32-bit words, and builds, edits, crops and
 * combines such masks. Size checks go through imageMaskWordCount and storage through
 * allocateMaskWords, so a null block means a failed allocation or a cleared mask. Operations that
 * replace the block fill the new one before freeing the old, and on failure they keep the old
 * block and set allocated to false. Pixel access depends on width, height, wordCount and bits
 * changing together.
 */
#include "scanimage/ImageMask.h"

#include "platform/LargeBuffer.h"
#include "scanimage/MaskWords.h"
#include "scanimage/ScanCallbacks.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

const char imageMaskTypeNames[imageMaskTypeCount][32] = {
    "UnspecifiedMask", "NullMask",    "DrawMask",      "DeletionMask",  "MixedPixelMask", "ThinPointsMask",
    "CombinedOredMask", "ClipMask",   "VolumeClipMask", "PartialMask",  "LoadSectorMask", "TooNearMask",
    "TooFarMask",      "TooLowMask", "TooHighMask",   "LongRangeMask",
};

int (*imageMaskMessageCallback)(const char* text, int kind) = nullptr;
int imageMaskCounter = 0;

namespace {

const char unknownScanName[] = "(XYZim unknown/non-existant.)";

void reportMaskProblem(const char* text)
{
    // Installed on first use, so a callback set earlier by other code is kept.
    if (!imageMaskMessageCallback)
        imageMaskMessageCallback = defaultScanMessage;
    imageMaskMessageCallback(text, MessageError);
}

} // namespace

uint32_t* allocateMaskWords(long long count)
{
    // An empty mask still gets one word, so null can only mean failure.
    const long long words = count > 0 ? count : 1;
    if (static_cast<unsigned long long>(words) > static_cast<size_t>(-1) / sizeof(uint32_t))
        return nullptr;
    return static_cast<uint32_t*>(orv::platform::allocateLarge(static_cast<size_t>(words) * sizeof(uint32_t)));
}

void freeMaskWords(uint32_t* words) { orv::platform::freeLarge(words); }

namespace {

uint32_t* newWords(int count, uint32_t fillValue)
{
    uint32_t* w = allocateMaskWords(count);
    if (w) {
        for (int i = 0; i < count; ++i)
            w[i] = fillValue;
    }
    return w;
}

// Bit 0 is the most significant: n = 35 gives 0x80000000 >> 3 = 0x10000000, to be used in word 35
// >> 5 = 1.
inline uint32_t bitMask(long long n)
{
    return 0x80000000u >> (n & 31);
}

// Copies count bits from bit from of src (srcWords words) to bit to of dst,
// whose bits there are still 0; most significant bit first, 32 at a time.
void copyBits(const uint32_t* src, int srcWords, long long from, uint32_t* dst, long long to, long long count)
{
    while (count > 0) {
        const long long word = from >> 5;
        const int shift = static_cast<int>(from & 31);
        uint32_t v = src[word] << shift;
        // With from = 40, the value is word 1 shifted left by 8, completed by the top 8 bits of
        // word 2. Shift 0 is excluded because shifting a 32-bit value by 32 is undefined, and the
        // word check stops a read past the source.
        if (shift != 0 && word + 1 < srcWords)
            v |= src[word + 1] >> (32 - shift);
        const int take = count < 32 ? static_cast<int>(count) : 32;
        // On the last piece, drops source bits beyond the range; the OR below would otherwise set
        // pixels that belong to whatever is copied next.
        if (take < 32)
            v &= ~(0xffffffffu >> take);
        const long long out = to >> 5;
        const int outShift = static_cast<int>(to & 31);
        dst[out] |= v >> outShift;
        // With outShift = 20 and take = 32, 12 bits go into this word and 20 into the next. When
        // nothing spills over, the next word is not touched, as it may lie beyond the block.
        if (outShift != 0 && outShift + take > 32)
            dst[out + 1] |= v << (32 - outShift);
        from += take;
        to += take;
        count -= take;
    }
}

} // namespace

const char* imageMaskTypeName(int type)
{
    if (type < 0 || type >= imageMaskTypeCount)
        return "(unknown)";
    return imageMaskTypeNames[type];
}

int imageMaskWordCount(long long w, long long h)
{
    if (w < 0 || h < 0)
        return -1;
    long long n = w * h;
    if (w != 0 && n / w != h)
        return -1;
    // Rounds up: 100 x 50 pixels are 5000 bits, which need 157 words and leave 24 bits unused.
    long long words = (n + 31) / 32;
    // The byte count of the words must fit a 32-bit length too.
    if (words > INT_MAX / 4)
        return -1;
    return static_cast<int>(words);
}

ImageMask::ImageMask()
{
    id = ++imageMaskCounter;
    setName(nullptr, "(none)");
    buildDescription();
}

ImageMask::ImageMask(const char* name, int t, int w, int h, bool a, bool s)
{
    id = ++imageMaskCounter;
    type = t;
    applied = a;
    shown = s;
    setName(name, unknownScanName);
    int count = imageMaskWordCount(w, h);
    if (count >= 0)
        bits = newWords(count, 0xffffffffu);
    // Reached for an invalid size as well as for failed memory. clear also turns the type back to
    // NullMask, but the scan name stays.
    if (!bits) {
        clear();
        allocated = false;
        return;
    }
    width = w;
    height = h;
    wordCount = count;
    buildDescription();
}

ImageMask::ImageMask(const char* name, int t, int w, int h, const uint32_t* words, bool a, bool s)
{
    id = ++imageMaskCounter;
    type = t;
    applied = a;
    shown = s;
    setName(name, "(none)");
    int count = imageMaskWordCount(w, h);
    if (count >= 0)
        bits = newWords(count, 0xffffffffu);
    if (!bits) {
        clear();
        allocated = false;
        return;
    }
    // The caller's array must hold count words in this mask's bit layout; with null, every pixel
    // stays kept.
    if (words)
        std::memcpy(bits, words, sizeof(uint32_t) * count);
    width = w;
    height = h;
    wordCount = count;
    buildDescription();
}

// The base is default-constructed, not copied. The description is rebuilt instead of copied
// because it contains the id.
ImageMask::ImageMask(const ImageMask& other)
    : MyNode()
{
    id = ++imageMaskCounter;
    type = other.type;
    std::memcpy(scanName, other.scanName, sizeof scanName);
    applied = other.applied;
    shown = other.shown;
    allocated = other.allocated;
    if (other.bits) {
        bits = newWords(other.wordCount, 0);
        if (!bits) {
            clear();
            allocated = false;
            return;
        }
        std::memcpy(bits, other.bits, sizeof(uint32_t) * other.wordCount);
        width = other.width;
        height = other.height;
        wordCount = other.wordCount;
    }
    buildDescription();
}

ImageMask::~ImageMask()
{
    clear();
    // Only the newest id is given back. Lowering the counter for an older mask would let the next
    // one take an id still in use.
    if (id == imageMaskCounter)
        --imageMaskCounter;
}

void ImageMask::setName(const char* name, const char* fallback)
{
    // Longer names are cut so that the buffer always ends with a zero byte.
    std::snprintf(scanName, sizeof scanName, "%s", name ? name : fallback);
}

// Joins type name, id and the file part of the scan name: type 4, id 7 and "scans/room.XYZim" give
// "MixedPixelMask ; 7 ; room.XYZim". It must run again after the type or the name changes.
void ImageMask::buildDescription(const char* nameOverride)
{
    const char* shortName = scanName;
    for (const char* p = scanName; *p; ++p) {
        if (*p == '/' || *p == '\\')
            shortName = p + 1;
    }
    // This placeholder contains a slash, so the loop above would have cut it to "non-existant.)".
    if (std::strcmp(scanName, unknownScanName) == 0)
        shortName = "(XYZim unknown.)";
    if (nameOverride)
        shortName = nameOverride;
    std::snprintf(description, sizeof description, "%s ; %i ; %s", imageMaskTypeName(type), id, shortName);
}

void ImageMask::setType(int t)
{
    type = t;
    buildDescription();
}

bool ImageMask::create(const char* name, int t, int w, int h, bool a, bool s)
{
    int count = imageMaskWordCount(w, h);
    uint32_t* newBits = count >= 0 ? newWords(count, 0xffffffffu) : nullptr;
    if (!newBits) {
        allocated = false;
        return false;
    }
    freeMaskWords(bits);
    bits = newBits;
    allocated = true;
    type = t;
    width = w;
    height = h;
    wordCount = count;
    applied = a;
    shown = s;
    setName(name, "(none)");
    buildDescription(name ? nullptr : "(none.)");
    return true;
}

// Leaves allocated alone, so callers that failed for memory set it to false themselves afterwards.
// Nulling bits makes the pixel methods do nothing until a new block is set.
void ImageMask::clear()
{
    type = NullMask;
    width = height = wordCount = 0;
    freeMaskWords(bits);
    bits = nullptr;
    buildDescription();
}

uint32_t ImageMask::testBit(int row, int column) const
{
    // Row and column are checked separately, since a column past the width would otherwise address
    // a pixel of the next row.
    if (!bits || row < 0 || column < 0 || row >= height || column >= width)
        return 0;
    // Computed in 64 bits because the product can exceed an int, as with 50000 x 50000 pixels.
    long long n = static_cast<long long>(row) * width + column;
    return bits[n >> 5] & bitMask(n);
}

void ImageMask::setBit(int row, int column)
{
    if (!bits || row < 0 || column < 0 || row >= height || column >= width)
        return;
    long long n = static_cast<long long>(row) * width + column;
    bits[n >> 5] |= bitMask(n);
}

void ImageMask::setBits(int row, int column0, int column1)
{
    column0 = std::max(column0, 0);
    column1 = std::min(column1, width);
    if (!bits || row < 0 || row >= height || column0 >= column1)
        return;
    // With width 100, row 1 and columns 10 to 70, the bits are 110 to 169: head 0x0003FFFF goes
    // into word 3, word 4 is filled, and tail 0xFFC00000 goes into word 5.
    const long long first = static_cast<long long>(row) * width + column0;
    const long long end = first + (column1 - column0);
    long long word = first >> 5;
    const long long lastWord = (end - 1) >> 5;
    // Bits from the most significant down: the head word keeps its bits
    // before the range, the tail word those after it.
    const uint32_t head = 0xFFFFFFFFu >> (first & 31);
    const uint32_t tail = 0xFFFFFFFFu << (31 - ((end - 1) & 31));
    // When the range starts and ends in one word, both limits must apply at once, so the two masks
    // are intersected.
    if (word == lastWord) {
        bits[word] |= head & tail;
        return;
    }
    bits[word++] |= head;
    for (; word < lastWord; ++word)
        bits[word] = 0xFFFFFFFFu;
    bits[lastWord] |= tail;
}

void ImageMask::clearBit(int row, int column)
{
    if (!bits || row < 0 || column < 0 || row >= height || column >= width)
        return;
    long long n = static_cast<long long>(row) * width + column;
    bits[n >> 5] &= ~bitMask(n);
}

// The index is row * width + column, as in clearBit, but passed as an int.
void ImageMask::clearBitAt(int index)
{
    if (!bits || index < 0 || static_cast<long long>(index) >= static_cast<long long>(width) * height)
        return;
    bits[index >> 5] &= ~bitMask(index);
}

void ImageMask::fill(bool keep)
{
    if (!bits)
        return;
    // Works on whole words, so the unused bits after the last pixel change too.
    std::memset(bits, keep ? 0xff : 0, sizeof(uint32_t) * wordCount);
}

ImageMask& ImageMask::operator=(const ImageMask& other)
{
    if (this == &other)
        return *this;
    uint32_t* newBits = newWords(other.wordCount, 0);
    if (!newBits) {
        allocated = false;
        return *this;
    }
    // A source without bits has size 0, leaving this mask with an empty block.
    if (other.bits)
        std::memcpy(newBits, other.bits, sizeof(uint32_t) * other.wordCount);
    freeMaskWords(bits);
    bits = newBits;
    width = other.width;
    height = other.height;
    wordCount = other.wordCount;
    allocated = true;
    return *this;
}

void ImageMask::shrink(int factor)
{
    if (factor < 1 || !bits)
        return;
    int newHeight = height / factor;
    // Rounds down to an even width: 101 columns with factor 4 give 25, then 24.
    int newWidth = (width / factor / 2) * 2;
    int count = imageMaskWordCount(newWidth, newHeight);
    uint32_t* newBits = newWords(count, 0);
    if (!newBits) {
        allocated = false;
        return;
    }
    long long n = 0;
    for (int r = 0; r < newHeight; ++r) {
        for (int c = 0; c < newWidth; ++c, ++n) {
            // Reads through the old width and height, which is why they are replaced only after
            // the loop.
            if (testBit(r * factor, c * factor))
                newBits[n >> 5] |= bitMask(n);
        }
    }
    freeMaskWords(bits);
    bits = newBits;
    width = newWidth;
    height = newHeight;
    wordCount = count;
}

bool ImageMask::getPartial(const ImageMask& source, int column0, int row0, int column1, int row1, bool padKept)
{
    long long w = static_cast<long long>(column1) - column0;
    long long h = static_cast<long long>(row1) - row0;
    // The rectangle must lie inside the source, not merely be no larger.
    bool valid = w >= 0 && h >= 0 && w <= source.width && h <= source.height && column0 >= 0 && row0 >= 0
        && column1 <= source.width && row1 <= source.height;
    if (!valid) {
        reportMaskProblem("ImageMask::getPartial() ==> Attempting to extract partial mask with invalid dimensions!!");
        return false;
    }
    int count = imageMaskWordCount(w, h);
    uint32_t* newBits = newWords(count, 0);
    if (!newBits) {
        allocated = false;
        return false;
    }
    // n runs on across rows without padding, so a row may start in the middle of a word; copyBits
    // relies on newBits being zero there.
    long long n = 0;
    for (int r = row0; r < row1; ++r) {
        copyBits(source.bits, source.wordCount, static_cast<long long>(r) * source.width + column0, newBits, n, w);
        n += w;
    }
    // With 40 pixels, word 1 gets 0x00FFFFFF. A multiple of 32 has no spare bits, and n >> 5 would
    // then point past the last word.
    if (padKept && (n & 31) != 0)
        newBits[n >> 5] |= 0xffffffffu >> (n & 31);
    // Freed only after copying, so source may be this same mask.
    freeMaskWords(bits);
    bits = newBits;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    wordCount = count;
    allocated = true;
    return true;
}

bool ImageMask::realBitwiseOr(const ImageMask& other)
{
    if (width != other.width || height != other.height) {
        reportMaskProblem("ImageMask::realBitwiseOr() ==> Attempting to real-bitwise-or two masks with different sizes!!");
        return false;
    }
    if (!bits || !other.bits)
        return false;
    for (int i = 0; i < wordCount; ++i)
        bits[i] |= other.bits[i];
    return true;
}

ImageMask& ImageMask::operator|=(const ImageMask& other)
{
    if (width != other.width || height != other.height) {
        reportMaskProblem("ImageMask::operator|=() ==> Attempting to bitwise-or two masks with different sizes!!");
        return *this;
    }
    if (!bits || !other.bits || this == &other)
        return *this;
    // A set bit means kept, so AND leaves a pixel only if both masks keep it: 1100 and 1010 give
    // 1000.
    for (int i = 0; i < wordCount; ++i)
        bits[i] &= other.bits[i];
    return *this;
}

ImageMask operator|(const ImageMask& a, const ImageMask& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        reportMaskProblem("imageMask ==> operator|() ==> Attempting to bitwise-or two masks with different sizes!!");
        return ImageMask();
    }
    ImageMask result("(Created with bitwise-or |.)", CombinedOredMask, a.getWidth(), a.getHeight(), true, true);
    uint32_t* out = result.getBits();
    // The result starts with every pixel kept; if its allocation failed, it is returned as a
    // cleared mask.
    if (out && a.getBits() && b.getBits()) {
        for (int i = 0; i < result.getWordCount(); ++i)
            out[i] = a.getBits()[i] & b.getBits()[i];
    }
    return result;
}
