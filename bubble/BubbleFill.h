#pragma once
// Filling a bubble image from its scan, column by column and only where the
// views need it: a new image first gets every sixteenth column, and the
// views then ask for the columns they show at the step they show them. Each
// computed column is flagged, so no column is computed twice, and a cache
// file is complete once every flag is set.
//
// Column c of the panorama is computed from column c of the scan, row r from
// row r; the last two scan rows are never computed and keep code 0.

#include "services/Progress.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class BubbleImage;
class ImageMask;
class ScannerScan;

// What a fill reads of a scan besides its layers' values: the pixels its
// masks keep, the partial and clip masks that name a removed pixel, and the
// grey table. Made on the thread that owns the scan; a snapshot holds copies
// of all of it (as they stand when it is made), so that a fill on another
// thread never reads masks the scan's own thread may change meanwhile.
class BubbleFillSource {
public:
    // Reads the scan's masks and table where they lie (a fill on the scan's
    // own thread); snapshot: copies them.
    BubbleFillSource(ScannerScan* scan, bool snapshot);
    ScannerScan* getScan() const { return scan; }
    bool isValid(int row, int column) const { return test(combined, row, column); }
    // A pixel the masks remove: a partial mask removes it, a clip mask
    // removes it (what classifyPartialPixel and clipFlag answer).
    bool isPartial(int row, int column) const;
    bool isClipped(int row, int column) const;
    const unsigned char* greyTable() const { return grey; }

private:
    struct Bits {
        int width = 0, height = 0;
        const std::uint32_t* words = nullptr;
    };
    static Bits bitsOf(const ImageMask& mask);
    static bool test(const Bits& bits, int row, int column);
    Bits own(const ImageMask& mask);

    ScannerScan* scan = nullptr;
    bool noMasks = true;
    Bits combined;
    std::vector<Bits> partials;
    std::vector<Bits> clips;
    const unsigned char* grey = nullptr;
    // The copies of a snapshot.
    std::vector<std::vector<std::uint32_t>> words;
    std::vector<unsigned char> greyCopy;
};

// Called once per column a fill visits (the viewer's progress step).
using BubbleStepFunction = void (*)();

// The progress functions of the bubble module, installed once by main; each
// may be null (nothing is shown then).
void setBubbleProgressStart(OwnProgressBeginFunction function);
void setBubbleProgressStep(OwnProgressStepFunction function);
void setBubbleProgressText(OwnProgressTextFunction function);
void setBubbleProgressEnd(OwnProgressEndFunction function);
// Whether all four progress functions are installed.
bool bubbleProgressInstalled();

// A new image of the scan: its cache at cachePath (with the extension
// ".int"; empty: in memory), mapped when a complete one exists, else built
// with every columnStep-th column. replaceExisting builds a new cache that
// replaces an unusable ".int" once complete. Null without a scan or when no
// codes can be had.
BubbleImage* buildBubbleImage(ScannerScan* scan, const std::string& cachePath, BubbleStepFunction step,
                              int columnStep, bool lineFlag, bool replaceExisting = false);

// The first part of buildBubbleImage, on the scan's own thread: the image
// opened (its cache mapped or created), its angles set; fillEnd is the end
// of the fill it still needs (0: none, a complete cache was mapped). Null
// without a scan or when no codes can be had.
BubbleImage* prepareBubbleImage(ScannerScan* scan, const std::string& cachePath, bool lineFlag, bool replaceExisting,
                                int* fillEnd);

// The first part of openBubbleImageOfScan: the complete cache mapped again
// (fillEnd 0), else a new image prepared by prepareBubbleImage that needs
// its columns filled at step 16 up to fillEnd, then its header saved.
BubbleImage* prepareBubbleImageOfScan(ScannerScan* scan, const std::string& cachePath, int* fillEnd);

// The column step at which a new image of a bubble window is first filled.
constexpr int bubbleFirstColumnStep = 16;

// The image of a scan as a bubble window opens it: the complete cache at
// cachePath mapped again, else a new image built at column step 16 (into a
// new cache that replaces an unusable one once complete, or in memory);
// built tells which. Null when no codes can be had.
BubbleImage* openBubbleImageOfScan(ScannerScan* scan, const std::string& cachePath, bool* built);

// The width and height of the image buildBubbleImage makes for the scan
// (twice the columns of the scan's first half-turn, the scan's rows).
void bubbleImageSize(ScannerScan* scan, int& columns, int& rows);

// fillBubbleColumns after moving an end beyond the first half by the
// image's column offset. False when the image or the scan is null.
bool fillBubbleRange(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                     int end);

// Computes every columnStep-th column from the multiple of the step at or
// below first, up to end (exclusive) and the image's width. Columns computed
// before are skipped; columns past the scan's width (the second half of the
// panorama of a scan of one revolution) stay empty and count as computed.
void fillBubbleColumns(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                       int end);
// As above, reading the masks and table from source. Safe on another thread
// than the scan's while the scan's layers hold their values plain and the
// scan's thread changes no layer; stops between blocks of columns once stop
// is set (the image then lacks columns); done counts the columns visited.
void fillBubbleColumns(BubbleImage* image, const BubbleFillSource& source, int columnStep, int first, int end,
                       const std::atomic<bool>* stop, std::atomic<int>* done);

// ---- the progress box of the fill under way (for BubbleViewer) ----
// Starts a box titled title with steps steps when a start function is
// installed; false otherwise.
bool startBubbleProgress(const std::string& title, int steps);
// Advances the box of the fill under way by one; nothing without a box.
void stepBubbleProgress();
// Ends and forgets the box, through the end function when installed.
void endBubbleProgress();
