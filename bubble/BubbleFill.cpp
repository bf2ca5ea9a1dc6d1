/*
 * Opens the panorama image of a scan, mapped from a complete cache or newly made, and computes its
 * pixels from the scan in blocks of columns. Preparing an image settles its size, angles and tiles
 * and reports how far it still needs filling; the fill follows, and the header is saved after it.
 * One pixel loop serves both the scan's own thread and another one, because it reads masks and the
 * grey table through a source that either points into the scan or holds copies. The progress
 * functions share one box and one counter, so a start has to come before steps and the end.
 */
#include "bubble/BubbleFill.h"

#include "bubble/BubbleImage.h"
#include "math/Strings.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

// Null until the setters below run; each call through one of them is guarded by a test, so a
// program that installs none shows no box.
OwnProgressBeginFunction progressStart = nullptr;
OwnProgressStepFunction progressStep = nullptr;
OwnProgressTextFunction progressText = nullptr;
OwnProgressEndFunction progressEnd = nullptr;

// The start function writes the box here through the pointer it is given. There is one for the
// whole program, so one fill's progress has to end before the next one starts.
ProgressBox* fillProgressBox = nullptr;
unsigned fillProgressCounter = 0;


// Scanner model codes of the scan files.
constexpr int vistar7130 = 0;
constexpr int vistar7160 = 1;

// Columns computed together, row by row: the panorama is stored row by row
// and the scan column by column, so a block of columns keeps both in cache.
constexpr int columnBlock = 64;

// Angles are in radians and lines are scan columns; the default span is half a turn, 0 to pi.
struct LineGeometry {
    float start = 0.0f;
    float end = static_cast<float>(M_PI);
    int startLine = 0;
    int stopLine = 0;
    int endLine = 0;
};

// With a scan of 10001 columns that reports only its start line, endLine is 10001 / 2 = 5000, and
// the panorama made from it is 2 * 5000 = 10000 columns wide.
LineGeometry lineGeometry(ScannerScan* scan, bool lineFlag)
{
    LineGeometry g;
    // A scan without line geometry reports only the start line; the rest
    // keeps these values (half the columns, half a turn).
    g.endLine = scan->getWidth() / 2;
    g.stopLine = g.endLine;
    // Writes its results by reference, so the defaults have to be in place before this call.
    scan->getAngularExtent(lineFlag, g.start, g.end, g.startLine, g.stopLine, g.endLine);
    return g;
}

} // namespace

// Without a scan the source stays empty, and the fills return at once because getScan() is null.
// Hand a snapshot on by reference: a copied object would still point into the buffers of the first
// one.
BubbleFillSource::BubbleFillSource(ScannerScan* scan_, bool snapshot)
    : scan(scan_)
{
    if (!scan)
        return;
    // Lets isPartial and isClipped answer false without looking at a bit.
    noMasks = scan->masks.count == 0;
    combined = snapshot ? own(scan->combinedMask) : bitsOf(scan->combinedMask);
    for (ListNode<ImageMask>* node = scan->masks.head; node; node = node->next) {
        const ImageMask* mask = node->item;
        if (!mask)
            continue;
        // A mask of another type enters neither list, so a pixel that is invalid for some other
        // reason still gets a grey code, though no range.
        if (mask->getType() == PartialMask)
            partials.push_back(snapshot ? own(*mask) : bitsOf(*mask));
        else if (mask->getType() == ClipMask)
            clips.push_back(snapshot ? own(*mask) : bitsOf(*mask));
    }
    grey = scan->lookupBuffer;
    if (snapshot && grey) {
        // A negative size counts as empty. The highest index is 65535 / 64 = 1023, so 1024 entries
        // cover every lookup.
        greyCopy.assign(grey, grey + std::max<std::int32_t>(scan->lookupBufferSize, 0));
        // The fill looks up intensity / 64 of a 16-bit value.
        if (greyCopy.size() < 1024)
            greyCopy.resize(1024, 0);
        // Taken only after the resize, which may move the copy's storage.
        grey = greyCopy.data();
    }
}

// Borrows the words: they stay with the mask and are good only as long as the mask keeps that
// buffer.
BubbleFillSource::Bits BubbleFillSource::bitsOf(const ImageMask& mask)
{
    Bits bits;
    bits.width = mask.getWidth();
    bits.height = mask.getHeight();
    bits.words = mask.getBits();
    return bits;
}

// Copies the mask's words and points the result at the copy. When the outer vector grows it moves
// the inner ones, whose buffers stay where they are, so pointers handed out earlier remain valid.
BubbleFillSource::Bits BubbleFillSource::own(const ImageMask& mask)
{
    Bits bits = bitsOf(mask);
    if (!bits.words)
        return bits;
    words.emplace_back(bits.words, bits.words + mask.getWordCount());
    bits.words = words.back().data();
    return bits;
}

// As ImageMask::testBit: nonzero when the pixel is kept; 0 outside.
bool BubbleFillSource::test(const Bits& bits, int row, int column)
{
    if (!bits.words || row < 0 || column < 0 || row >= bits.height || column >= bits.width)
        return false;
    // Bits run row after row without padding, highest bit first. For width 100, row 1, column 5, n
    // is 105: word 105 / 32 = 3, bit 105 & 31 = 9, mask 0x00400000. The 64-bit product keeps large
    // images from overflowing an int.
    const long long n = static_cast<long long>(row) * bits.width + column;
    return (bits.words[n >> 5] & (0x80000000u >> (n & 31))) != 0;
}

bool BubbleFillSource::isPartial(int row, int column) const
{
    if (noMasks || isValid(row, column))
        return false;
    // One partial mask without the pixel's bit is enough; masks that keep the pixel do not
    // outweigh it.
    for (const Bits& mask : partials)
        if (!test(mask, row, column))
            return true;
    return false;
}

bool BubbleFillSource::isClipped(int row, int column) const
{
    if (noMasks || isValid(row, column))
        return false;
    for (const Bits& mask : clips)
        if (!test(mask, row, column))
            return true;
    return false;
}

void setBubbleProgressStart(OwnProgressBeginFunction function) { progressStart = function; }
void setBubbleProgressStep(OwnProgressStepFunction function) { progressStep = function; }
void setBubbleProgressText(OwnProgressTextFunction function) { progressText = function; }
void setBubbleProgressEnd(OwnProgressEndFunction function) { progressEnd = function; }
bool bubbleProgressInstalled() { return progressStart && progressStep && progressText && progressEnd; }

bool startBubbleProgress(const std::string& title, int steps)
{
    if (!progressStart)
        return false;
    // Cleared first, so that a start function that supplies no box leaves none from an earlier
    // fill.
    fillProgressBox = nullptr;
    progressStart(title, steps, true, &fillProgressBox, false);
    fillProgressCounter = 0;
    return true;
}

void stepBubbleProgress()
{
    if (!fillProgressBox || !progressStep)
        return;
    // The count goes out before it is raised: a fill of 10 steps reports 0 to 9.
    progressStep(fillProgressBox, fillProgressCounter, 0, false);
    ++fillProgressCounter;
}

void endBubbleProgress()
{
    if (fillProgressBox && progressEnd)
        progressEnd(fillProgressBox);
    // Forgotten even when no end function is installed, so later steps do nothing.
    fillProgressBox = nullptr;
}

void bubbleImageSize(ScannerScan* scan, int& columns, int& rows)
{
    columns = rows = 0;
    if (!scan)
        return;
    // Uses the line flag true, as prepareBubbleImageOfScan does for its build; the two have to
    // agree, or a cache just built would fail the size check on the next opening.
    columns = 2 * lineGeometry(scan, true).endLine;
    rows = scan->getHeight();
}

BubbleImage* prepareBubbleImage(ScannerScan* scan, const std::string& cachePath, bool lineFlag, bool replaceExisting,
                                int* fillEnd)
{
    if (fillEnd)
        *fillEnd = 0;
    if (!scan)
        return nullptr;
    auto* image = new BubbleImage();
    const LineGeometry g = lineGeometry(scan, lineFlag);
    const float overlap = scan->backHalfColumnOffset();
    if (g.startLine == -999999)
        image->hasLineGeometry = false;
    // Has to come before the fill, whose source reads the scan's masks as it is made.
    scan->syncMasks();

    std::cout << "Start angle: " << g.start << "\n"
              << "End angle:   " << g.end << "\n"
              << "startLine, stopLine, endLine " << g.startLine << " " << g.stopLine << " " << g.endLine << "\n"
              << "QJC Overlap: " << overlap << "\n"
              << "endLine - stopLine: " << (g.endLine - g.stopLine) << std::endl;

    float start = g.start;
    float end = g.end;
    image->setDoubled(true);
    // The end is held to one turn: from 0 to 7 becomes 0 to about 6.283. A span below 1.5 * pi
    // (about 4.712), such as half a turn, makes the image single; anything between stays doubled.
    if (end > start + 2 * M_PI)
        end = static_cast<float>(start + 2 * M_PI);
    else if (end - start < 1.5 * M_PI)
        image->setDoubled(false);

    // An overlap of 12.7 is cut to 12 columns. A negative one gives way to the line geometry:
    // endLine 5000 and stopLine 4990 make 10.
    image->setColumnOffset(overlap >= 0.0f ? static_cast<int>(overlap) : g.endLine - g.stopLine);
    image->setTileSize(4);
    image->setReplaceExisting(replaceExisting);

    std::string path = cachePath;
    if (!path.empty())
        path = changeExtension(path, ".int");
    if (!image->open(path, 2 * g.endLine, scan->getHeight())) {
        delete image;
        return nullptr;
    }
    // Version 0 marks an image still to be built, which gets its angles and a fill end here. A
    // mapped cache is left as it is, and fillEnd stays 0.
    if (image->getFileVersion() == 0) {
        const float vEnd = static_cast<float>(scan->getAngularSpan() * scan->getHeight());
        image->setAngles(static_cast<float>(start * 180.0 / M_PI), static_cast<float>(end * 180.0 / M_PI), 0.0f, vEnd);
        if (fillEnd)
            *fillEnd = 2 * g.endLine;
    }
    return image;
}

BubbleImage* buildBubbleImage(ScannerScan* scan, const std::string& cachePath, BubbleStepFunction step,
                              int columnStep, bool lineFlag, bool replaceExisting)
{
    int fillEnd = 0;
    BubbleImage* image = prepareBubbleImage(scan, cachePath, lineFlag, replaceExisting, &fillEnd);
    if (image && fillEnd > 0) {
        fillBubbleColumns(image, scan, step, columnStep, 0, fillEnd);
        image->saveHeader();
    }
    return image;
}

BubbleImage* prepareBubbleImageOfScan(ScannerScan* scan, const std::string& cachePath, int* fillEnd)
{
    if (fillEnd)
        *fillEnd = 0;
    // The cache is checked against the size the build makes (twice the
    // columns of the scan's first half-turn), so that a cache of a scan
    // whose width differs from that is found again on the next opening.
    int columns = 0, rows = 0;
    bubbleImageSize(scan, columns, rows);
    auto* image = new BubbleImage(cachePath);
    // An open that succeeds is not enough: version 0 means the image has no content yet, so it is
    // dropped below and prepared anew with its angles.
    if (image->open(cachePath, columns, rows) && image->getFileVersion() > 0)
        return image;
    // A cache of another size, or shorter than its header promises, is
    // rebuilt into a new file that replaces it once complete; a cache with an
    // unknown header is deleted with the throw-away image.
    const bool unusableCache = image->noFile || (image->mappedExisting && !image->intensityArray);
    // The flag above is read from the image before it goes, and the image goes before the cache
    // path is opened again.
    delete image;
    return prepareBubbleImage(scan, cachePath, true, unusableCache, fillEnd);
}

BubbleImage* openBubbleImageOfScan(ScannerScan* scan, const std::string& cachePath, bool* built)
{
    if (built)
        *built = false;
    int fillEnd = 0;
    BubbleImage* image = prepareBubbleImageOfScan(scan, cachePath, &fillEnd);
    if (image && fillEnd > 0) {
        fillBubbleColumns(image, scan, nullptr, bubbleFirstColumnStep, 0, fillEnd);
        image->saveHeader();
        if (built)
            *built = true;
    }
    return image;
}

bool fillBubbleRange(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                     int end)
{
    if (!image || !scan)
        return false;
    // For a width of 10000 and an offset of 12, an end of 6000 becomes 6012 while 5000 stays. Only
    // the end moves, so the range grows, and the fill still stops at the image's width.
    if (end > image->getWidth() / 2)
        end += image->getColumnOffset();
    scan->syncMasks();
    fillBubbleColumns(image, scan, step, columnStep, first, end);
    return true;
}

namespace {

void fillColumns(BubbleImage* image, const BubbleFillSource& source, BubbleStepFunction step, int columnStep,
                 int first, int end, const std::atomic<bool>* stop, std::atomic<int>* done)
{
    ScannerScan* scan = source.getScan();
    if (!image || !scan)
        return;
    // Other models leave the image's version and range scale as they are.
    switch (scan->getScannerModel()) {
    case vistar7130:
    case vistar7160:
        image->setVersionToWrite(3);
        image->setRangeScale(1.0f);
        break;
    case vistar7200:
        image->setVersionToWrite(4);
        image->setRangeScale(3.2f);
        break;
    default:
        break;
    }
    unsigned char* codes = image->intensityArray;
    unsigned char* filled = image->filledArray;
    const int tileSize = image->getTileSize();
    if (!codes || !filled || (tileSize >= 1 && !image->rangeArray))
        return;
    // A step of 0 or less becomes 1; otherwise the remainder below would divide by zero or the
    // loop would not advance.
    const int k = std::max(columnStep, 1);
    const int width = image->getWidth();
    // The panorama of a scan of one revolution is twice the scan's width:
    // its columns past the scan hold nothing to compute and stay empty
    // (code 0, no range), but count as computed, so that the cache can be
    // complete.
    const int limit = std::min(end, width);
    const int scanColumns = scan->getWidth();
    const int rows = std::min(scan->getHeight(), image->getHeight()) - 2;
    const int across = image->getTilesAcross();
    const unsigned char* grey = source.greyTable();

    std::vector<int> block;
    block.reserve(columnBlock);
    // Writes the pixels of the whole block first and flags its columns afterwards, because a
    // flagged column is never computed again. It then empties the block for the next columns.
    auto computeBlock = [&]() {
        for (int r = 0; r < rows; ++r) {
            unsigned char* codeRow = codes + static_cast<size_t>(r) * width;
            for (int c : block) {
                unsigned char code;
                bool hasRange = false;
                std::uint16_t range = 0;
                // Only a pixel the scan holds no point for can lie outside the
                // loaded part or be clipped away.
                const bool valid = source.isValid(r, c);
                // Partial is asked first, so a pixel removed by both kinds of mask gets 252 and
                // not 0.
                if (!valid && source.isPartial(r, c)) {
                    code = 252;
                } else if (!valid && source.isClipped(r, c)) {
                    code = 0;
                } else {
                    const std::uint16_t intensity = scan->getSecondIntensity(c, r);
                    // An intensity of 32768 reads table entry 512, or without a table gives 32768
                    // * 240 / 65536 = 120. The formula reaches 239 at most and so cannot collide
                    // with 252.
                    code = grey ? grey[intensity / 64] : static_cast<unsigned char>((intensity * 240) >> 16);
                    if (valid) {
                        range = scan->getRangeRaw(c, r);
                        hasRange = true;
                    }
                }
                codeRow[c] = code;
                if (hasRange && tileSize > 0) {
                    // With tiles of 4 and 2500 across, row 9, column 14 falls in tile 2 * 2500 + 3
                    // = 5003. A tile keeps its smallest range, so the order in which columns are
                    // filled does not matter.
                    const int tile = (r / tileSize) * across + c / tileSize;
                    if (range < image->rangeTile(tile))
                        image->setRangeTile(tile, range);
                }
            }
        }
        for (int c : block)
            filled[c] = 1;
        // Counts only columns computed here, not those skipped. Relaxed order suffices for a
        // count, but it does not tell a reader that the pixels are visible to it.
        if (done)
            done->fetch_add(static_cast<int>(block.size()), std::memory_order_relaxed);
        block.clear();
    };

    // Starts on a multiple of the step: first 35 at step 16 begins at 32. Fills at steps 16, 8 and
    // 4 thus meet on the same columns, and a finer one reuses the coarser one's work.
    for (int c = first - first % k; c < limit; c += k) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        if (c >= scanColumns && c >= 0) {
            filled[c] = 1;
            continue;
        }
        // Runs for columns already filled as well, but not for those past the scan.
        if (step)
            step();
        if (c < 0 || filled[c])
            continue;
        block.push_back(c);
        if (static_cast<int>(block.size()) == columnBlock)
            computeBlock();
    }
    // The last block is usually not full. After a stop it is dropped with its flags unset, so a
    // later fill computes those columns.
    if (!block.empty() && !(stop && stop->load(std::memory_order_relaxed)))
        computeBlock();
}

} // namespace

void fillBubbleColumns(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                       int end)
{
    if (!image || !scan)
        return;
    // The temporary source lives until the call returns, so reading the masks in place needs no
    // copy.
    fillColumns(image, BubbleFillSource(scan, false), step, columnStep, first, end, nullptr, nullptr);
}

void fillBubbleColumns(BubbleImage* image, const BubbleFillSource& source, int columnStep, int first, int end,
                       const std::atomic<bool>* stop, std::atomic<int>* done)
{
    // No step function is passed: the caller follows progress through done.
    fillColumns(image, source, nullptr, columnStep, first, end, stop, done);
}
