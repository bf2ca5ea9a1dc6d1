#pragma once
// Clouds: selections of the pixels of one scan image, kept as one bit per
// pixel of a (possibly thinned) rectangle of the image.

#include "math/List.h"
#include "math/Vector3.h"
#include "scanimage/XYZim.h"

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

class CartImage;
class CloudMask;
class ImageMask;
class PixelIndexList;
class ScanImage;

// What a scan object that holds clouds offers the cloud code. The scan
// objects of the scan-file subsystem (scanner scans and XYZim scans)
// implement it; the cloud keeps a non-owning pointer to its host.
class CloudHost {
public:
    virtual ~CloudHost();
    // The scan's list of attached clouds.
    virtual List<CloudMask>& getCloudList() = 0;
    // The image whose pixels the clouds index.
    virtual ScanImage* getCloudScan() = 0;
    // Scanner scans: the overview CartImage the cloud is drawn from (rebuilt
    // when its geometry does not match), null when there is none.
    virtual CartImage* getCartImage(CloudMask& cloud);
    // Scanner scans: rebuild the mask overview image after the DeletionMask
    // changed (factor -1 keeps the current sub-sampling).
    virtual void renderMaskOverview(int factor);
};

// The mask of the type without creating it: null when the scan has none.
ImageMask* findMaskWithoutCreating(ScanImage& scan, int type);

// Sets count bits of words from bit first on (bit 0 the highest of the
// first word, as a mask's cells are kept), a word at a time.
void setBitRun(std::uint32_t* words, long long first, long long count);

class CloudMask : public MyNode {
public:
    // The set cells of a grid as runs: the first cell and the count of each,
    // sorted and apart.
    using CellRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    CloudMask(int column0, int row0, int width, int height, int imageWidth, int imageHeight);
    CloudMask(int column0, int row0, int width, int height, int imageWidth, int imageHeight, int columnStep,
              int rowStep);
    // A mask whose set cells are runs (sorted, apart and inside the grid, as
    // a model report holds them), kept as those runs, with no bit of its
    // grid made, until its cells are changed (a scan that takes it draws it
    // from its runs): what it costs until then is what its runs are. The
    // count is the runs'.
    CloudMask(int column0, int row0, int width, int height, int imageWidth, int imageHeight, int columnStep,
              int rowStep, CellRuns runs);
    ~CloudMask() override;
    CloudMask(const CloudMask&) = delete;
    CloudMask& operator=(const CloudMask&) = delete;

    bool contains(int row, int column) const;
    // Sets the pixel's bit and counts it; -1 (no change) outside the
    // rectangle.
    int add(int row, int column);
    // Sets the bits of count cells from the cell first on (bit numbers of
    // gridIndex), a word at a time; false, and nothing set, for a run that
    // does not lie inside the grid. The count is not updated (recount).
    bool setCells(long long first, long long count);
    void clear();
    void recount();
    // Whether the mask is kept as runs, its bits not made yet.
    bool keptAsRuns() const { return bits == nullptr; }
    // A number no other mask had and this one takes anew whenever its
    // cells change (add, setCells, clear, fillWith...): what is made from
    // its cells (the merged drawing of a scan's clouds) knows by it when to
    // make it again. A change made through bits directly takes a new one
    // with touch(). A change only marks the mask: the number is taken when
    // it is asked for, so that a cut adding a scan's cells one by one costs
    // no more than the cells.
    std::uint64_t stamp() const;
    void touch() { changeStamp = 0; }
    // Makes the bits of a mask kept as runs; nothing for one that has them.
    void makeBits();
    // Calls f(first, count) for every run of set cells of the grid, in
    // order, whether the mask is kept as runs or as bits.
    template <class F> void forEachRun(F&& f) const;

    // all set: an empty cloud plus the scan's selection. Otherwise the cloud
    // stands for every kept pixel of the rectangle (and everything outside
    // it), less the selection.
    void fillWithImage(bool all, XYZim& scan, const PixelIndexList& selection);
    // The same with the scan's own selection.
    void fillWithImage(bool all, XYZim& scan) { fillWithImage(all, scan, scan.selection); }
    void fillWithIndexList(bool fill, const PixelIndexList& list);
    void setVisible(bool flag) { visible = flag; }
    // Copies of the partials; with none, one record over the whole attached
    // XYZim scan.
    void setRegions(const List<XYZimPartial>* partials);
    void attachToXYZimScan(CloudHost* scan);
    void attachToScannerScan(CloudHost* scan);

    // Calls f(row, column) for every pixel of the rectangle (inside the
    // image) the cloud contains, as a grid cell stands for it, row after
    // row: a word of the grid at a time, so that a drawing costs what the
    // cloud holds rather than what its rectangle spans.
    template <class F> void forEachContainedPixel(F&& f) const;

    // GL drawing of a visible cloud of a scanner scan from the scan's
    // CartImage: one GL_POINTS block, green by the grey byte.
    void draw();
    // Each contained pixel as its own named GL_POINTS block (the name is the
    // linear pixel index).
    void drawForPicking();
    // Clear (delete) or set (restore) the contained pixels in the scanner
    // scan's DeletionMask. Nothing when the scan has no DeletionMask.
    void deletePoints(bool shown);
    void restorePoints();
    // "x y z grey" lines of the contained pixels from the CartImage, each
    // point carried by the row-major 4 x 4 matrix; always 1.
    int writeAscii(std::ostream& stream, const double* matrix, bool withGrey);

    // The most cells a grid may have: every bit number fits an int. A
    // rectangle whose grid would have more (or whose size is none) gets an
    // empty grid and holds nothing.
    static constexpr long long maxGridCells = 0x7fffffffLL;
    // Cells of the thinned rectangle per row and per column: the last cell
    // of a row or column may cover fewer pixels than the step.
    int gridColumns() const { return gridCols; }
    int gridRowCount() const { return gridRows; }
    // Bit number of a pixel inside the rectangle.
    int gridIndex(int row, int column) const
    {
        return ((row - row0) / rowStep) * gridCols + (column - column0) / columnStep;
    }

    int imageWidth;
    int imageHeight;
    int column0;
    int row0;
    int width;
    int height;
    int columnStep = 1;
    int rowStep = 1;
    int pointCount = 0;
    int wordCount = 0;
    uint32_t* bits = nullptr;
    bool inverted = false;
    bool visible = true;
    bool changed = true;
    List<XYZimPartial> regions;
    CloudHost* xyzimScan = nullptr;
    CloudHost* scannerScan = nullptr;

    // Filled and read by the 3D views only.
    Vector3d viewPointA;
    Vector3d viewPointB;
    int viewCountA = 0;
    int viewCountB = 0;
    int viewCountC = 0;
    float* viewArrayA = nullptr;
    float* viewArrayB = nullptr;
    int* viewArrayC = nullptr;

private:
    void init(int columnStep, int rowStep, bool withBits = true);
    void setBit(int k) { bits[k >> 5] |= 0x80000000u >> (k & 31); }
    void clearBit(int k) { bits[k >> 5] &= ~(0x80000000u >> (k & 31)); }
    bool testBit(int k) const { return (bits[k >> 5] & (0x80000000u >> (k & 31))) != 0; }
    void emptyRegions();
    void attach(CloudHost*& slot, CloudHost* scan);
    void editDeletionMask(bool restore);

    bool testCell(long long k) const;
    // Ends of the rectangle inside the image, so that a rectangle reaching
    // past the image never turns into the pixels of the next row.
    int rowEnd() const
    {
        return static_cast<int>(std::min<long long>(static_cast<long long>(row0) + height, imageHeight));
    }
    int columnEnd() const
    {
        return static_cast<int>(std::min<long long>(static_cast<long long>(column0) + width, imageWidth));
    }
    int gridCols = 0;
    int gridRows = 0;
    // The set cells while the mask is kept as runs (bits null).
    CellRuns runs;
    // The stamp; 0 once changed, until it is asked for.
    mutable std::uint64_t changeStamp = 0;
};

template <class F> void CloudMask::forEachRun(F&& f) const
{
    if (!bits) {
        for (const auto& run : runs)
            f(static_cast<long long>(run.first), static_cast<long long>(run.second));
        return;
    }
    const long long cells = static_cast<long long>(gridCols) * gridRows;
    for (long long k = 0; k < cells;) {
        // Whole words of no set cell are passed over at once.
        if ((k & 31) == 0 && bits[k >> 5] == 0) {
            k += 32;
            continue;
        }
        if (!(bits[k >> 5] & (0x80000000u >> (k & 31)))) {
            ++k;
            continue;
        }
        const long long first = k;
        while (k < cells && (bits[k >> 5] & (0x80000000u >> (k & 31))))
            ++k;
        f(first, k - first);
    }
}

template <class F> void CloudMask::forEachContainedPixel(F&& f) const
{
    const long long cells = static_cast<long long>(gridCols) * gridRows;
    const long long rowLimit = rowEnd();
    const long long columnLimit = columnEnd();
    const auto pixelOf = [&](long long k) {
        const long long row = row0 + (k / gridCols) * rowStep;
        const long long column = column0 + (k % gridCols) * columnStep;
        if (row >= 0 && column >= 0 && row < rowLimit && column < columnLimit)
            f(static_cast<int>(row), static_cast<int>(column));
    };
    if (!bits) {
        // Kept as runs: the cells of the runs, or of the gaps between them.
        long long next = 0;
        for (const auto& run : runs) {
            const long long first = run.first;
            const long long end = first + run.second;
            if (inverted)
                for (long long k = next; k < first; ++k)
                    pixelOf(k);
            else
                for (long long k = first; k < end; ++k)
                    pixelOf(k);
            next = end;
        }
        if (inverted)
            for (long long k = next; k < cells; ++k)
                pixelOf(k);
        return;
    }
    for (int w = 0; w < wordCount; ++w) {
        // Bit 31 is the word's first cell.
        std::uint32_t word = inverted ? ~bits[w] : bits[w];
        while (word) {
            const int b = __builtin_clz(word);
            word &= ~(0x80000000u >> b);
            const long long k = static_cast<long long>(w) * 32 + b;
            if (k >= cells)
                break;
            const long long row = row0 + (k / gridCols) * rowStep;
            const long long column = column0 + (k % gridCols) * columnStep;
            if (row < 0 || column < 0 || row >= rowLimit || column >= columnLimit)
                continue;
            f(static_cast<int>(row), static_cast<int>(column));
        }
    }
}

// The DeletionMask the per-pixel delete and restore operations change; set at
// the start of every visit.
extern ImageMask* currentDeletionMask;

// The per-pixel operations applied to the pixels of an XYZim scan's visible
// clouds (index = row * width + column); CloudPixelOperation is their type.
// p becomes unit(p) * (|p| + ambiguity interval); the raw range grows by the
// interval in millimetres, stopping at 65535.
void extendPixelRange(XYZim& scan, int index);
// p becomes unit(p) * (|p| - 12.48); the raw range shrinks by 12480,
// stopping at 0.
void shortenPixelRange(XYZim& scan, int index);
void deletePixelByIndex(XYZim& scan, int index);
void restorePixelByIndex(XYZim& scan, int index);

// Calls the operation for every contained pixel of every visible cloud of the
// list (inverted clouds over their regions, and only valid pixels), then
// synchronises the scan's masks. Nothing without an XYZ layer.
void forEachCloudPixel(XYZim& scan, List<CloudMask>& clouds, CloudPixelOperation operation);
