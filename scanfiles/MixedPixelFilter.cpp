// The mixed-pixel filter of a scanner scan. A beam that grazes an edge
// returns a range between the near and the far surface; such pixels show a
// surface seen at a grazing angle against their neighbours and are removed
// by clearing their bits in the scan's MixedPixelMask. Ordinary scans use a
// test on the raw ranges and the scanner's angular steps; scans whose points
// come from elsewhere (headerFlagD) use a test on the 3D points.
#include "scanfiles/ScannerScan.h"

#include "math/DeviationTest.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The neighbours of the range test: offset and angular step (0 column,
// 1 row, 2 diagonal), in the order they are tried.
struct Neighbour {
    int dc;
    int dr;
    // Index into the cosine and sine pairs that maskMixedPixelsInBox prepares, so the order
    // column, row, diagonal must match its steps array.
    int step;
};
constexpr Neighbour rangeNeighbours[8] = {
    {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, {1, -1, 2}, {-1, 1, 2}, {-1, -1, 2}, {1, 1, 2},
};

} // namespace

// Rebuilds a range too large for 16 bits. Each mask in rangeWrapMasks whose bit is set adds 65536,
// and the first null or clear one ends the count, so the masks work as consecutive levels. A
// stored 1000 with the first two bits set gives 1000 + 131072 = 132072.
std::uint32_t ScannerScan::wrappedRawRange(int column, int row) const
{
    std::uint32_t value = range.get(column, row);
    for (const ImageMask* wrap : rangeWrapMasks) {
        if (!wrap || !wrap->testBit(row, column))
            break;
        value += 65536u;
    }
    return value;
}

// Tests the interior of one box and then the weak image border. It only ever clears bits, so
// results of several boxes or runs add up, and a caller wanting a fresh result must set the bits
// first. The threshold is the tangent already worked out from the angle, not the angle itself.
void ScannerScan::maskMixedPixelsInBox(double threshold, ImageMask* mask, int maxFailures, int c0, int r0, int c1,
                                       int r1, bool progress)
{
    if (!mask)
        return;
    // Angle in radians between neighbouring columns: 10 counts per column at 36000 counts per turn
    // give 10 * pi / 18000, about 0.00175, or 0.1 degrees. The diagonal combines both steps by
    // Pythagoras, which is close enough for angles this small.
    const double columnStep = azimuthCountsPerColumn * M_PI / (azimuthCountsPerTurn * 0.5);
    const double rowStep = rowSubsample * M_PI / (elevationCountsPerTurn * 0.5);
    const double diagonalStep = std::sqrt(columnStep * columnStep + rowStep * rowStep);
    DeviationTest test;
    const double steps[3] = {columnStep, rowStep, diagonalStep};
    for (int k = 0; k < 3; ++k) {
        test.cosSin[k][0] = static_cast<float>(std::cos(steps[k]));
        test.cosSin[k][1] = static_cast<float>(std::sin(steps[k]));
    }
    test.tolerance = static_cast<float>(threshold);

    // The bounds are inclusive and leave room for the neighbours. A box over a whole image 100
    // columns wide tests columns 2 to 97; the two outermost on each side are left to the intensity
    // check at the end.
    const int firstColumn = c0 == 0 ? 2 : c0 + 1;
    const int lastColumn = std::min(width - 1, c1) - 2;
    const int firstRow = std::max(r0, 1) + 1;
    const int lastRow = std::min(height - 1, r1) - 2;
    const int tested = lastColumn >= firstColumn ? lastColumn - firstColumn + 1 : 0;
    const int every = std::max(1, tested / 20);
    if (progress && scanProgressCallbacks.step)
        scanProgressStep(0, 0, false);

    // Only with one sample per cell and no wrap masks is the array index the row and the stored
    // sample the full range.
    const bool fastPath = rangeWrapMasks.empty() && range.columnsPerCell == 1 && range.rowsPerCell == 1;
    auto plainSamples = [this](int column) -> const std::uint16_t* {
        if (column < 0 || column >= range.lineCount)
            return nullptr;
        // Has to come before getLine and the status check, otherwise a compressed line would be
        // turned down and its columns sent down the slower path.
        range.get(column, 0); // inflates a compressed line and keeps it plain
        const ScanLine* line = range.getLine(column);
        // Requiring at least height samples keeps the unchecked reads at j - 1 and j + 1 inside
        // the array.
        if (!line || line->getStatus() == ScanLineEmpty || line->getStatus() == ScanLineCompressed
            || line->getSampleCount() < height)
            return nullptr;
        return line->getSamples();
    };
    // The plain path reads nearly every range line of the box and keeps it
    // plain; inflating them side by side first saves the serial inflate.
    if (fastPath)
        range.inflateLines(firstColumn - 1, lastColumn + 2);
    for (int i = firstColumn; i <= lastColumn; ++i) {
        // Columns without intensity data keep their mask bits as they are.
        if (!intensity.hasData(i))
            continue;
        if (progress && i % every == 0 && scanProgressCallbacks.query) {
            const int s = scanProgressQuery();
            scanProgressStep(static_cast<unsigned>(s == 19 ? 19 : s + 1), 0, false);
        }
        // Plain columns are read through their sample arrays; packed
        // layers, wrapped ranges and missing lines take the general path.
        const std::uint16_t* left = fastPath ? plainSamples(i - 1) : nullptr;
        const std::uint16_t* centre = left ? plainSamples(i) : nullptr;
        // Each pointer is fetched only if the one before it was found, so a non-null right means
        // all three are usable. The loop below tests right alone for that reason.
        const std::uint16_t* right = centre ? plainSamples(i + 1) : nullptr;
        for (int j = firstRow; j <= lastRow; ++j) {
            const std::uint32_t a = right ? centre[j] : wrappedRawRange(i, j);
            // A zero range has nothing to compare, so the pixel is masked out without looking at
            // its neighbours.
            if (a == 0) {
                mask->clearBit(j, i);
                continue;
            }
            int failures = 0;
            for (const Neighbour& n : rangeNeighbours) {
                test.rangeA = static_cast<float>(a);
                std::uint32_t b;
                if (right) {
                    const std::uint16_t* line = n.dc < 0 ? left : (n.dc > 0 ? right : centre);
                    b = line[j + n.dr];
                } else {
                    b = wrappedRawRange(i + n.dc, j + n.dr);
                }
                test.rangeB = static_cast<float>(b);
                // The count must go above maxFailures, not just reach it: with 3, the fourth
                // failing neighbour marks the pixel and ends the search.
                if (test.rangeExceeds(n.step) && ++failures > maxFailures)
                    break;
            }
            if (failures > maxFailures)
                mask->clearBit(j, i);
        }
    }

    // Dark pixels of the two outermost rows and columns.
    auto clearDark = [&](int column, int row) {
        // Runs over the borders of the whole image, whatever box was given. The bounds check
        // matters for tiny images, where height - 2 can be negative or row 1 may not exist.
        if (column >= 0 && row >= 0 && column < width && row < height && getIntensity(column, row) < 200)
            mask->clearBit(row, column);
    };
    for (int x = 0; x < width; ++x)
        for (int y : {0, 1, height - 2, height - 1})
            clearDark(x, y);
    for (int y = 0; y < height; ++y)
        for (int x : {0, 1, width - 2, width - 1})
            clearDark(x, y);
}

ImageMask* ScannerScan::computeMixedPixelMask(float angleDeg, int maxFailures, int firstColumn, int firstRow,
                                              int endColumn, int endRow, bool show, bool progress)
{
    if (headerFlagD)
        return nullptr;
    // Must be asked before getImageMask, because only a mask that was not there yet is filled with
    // set bits. An existing one keeps what earlier calls cleared.
    const bool existed = hasImageMask(MixedPixelMask);
    ImageMask* mask = getImageMask(MixedPixelMask, false);
    if (!mask)
        return nullptr;
    if (!existed)
        mask->fill(true);
    if (mask->isShown() != show)
        mask->toggleShown();
    // A smaller angle gives a larger tolerance: 10 degrees becomes tan(80), about 5.67, while 80
    // degrees becomes about 0.18.
    maskMixedPixelsInBox(std::tan((90.0 - angleDeg) * M_PI / 180.0), mask, maxFailures, firstColumn, firstRow,
                         endColumn, endRow, progress);
    syncMasks();
    return mask;
}

// Returns 1 when the mask was processed and 0 when there was none to work on, which includes every
// scan with headerFlagD set.
int ScannerScan::applyRangeMixedPixelFilter(float angleDegrees, int maxCount, int column0, int row0, int column1,
                                            int row1, bool shown, int progress)
{
    return computeMixedPixelMask(angleDegrees, maxCount, column0, row0, column1, row1, shown, progress != 0) ? 1 : 0;
}

// Runs the filter over each active partial, by ranges or by points depending on headerFlagD, then
// refreshes what depends on the masks. Without a mask the loop is skipped, but the cleanup and the
// refresh still run.
void ScannerScan::applyMixedPixelFilter(float angleDeg, int maxFailures, bool show)
{
    // With no partials defined, one covering the whole image is added for the run and removed at
    // the end, so the scan is left without partials as before.
    const bool temporary = partials.count == 0;
    if (temporary)
        addPartial(0, 0, width, height);
    List<ScanPartial> boxes;
    copyActivePartialsOrWhole(boxes);
    const int boxCount = boxes.count;

    ImageMask* mask = getImageMask(MixedPixelMask, false);
    const bool pointBased = headerFlagD != 0;
    if (mask && !pointBased && mask->isShown() != show)
        mask->toggleShown();
    const double threshold = std::tan((90.0 - angleDeg) * M_PI / 180.0);
    DeviationTest pointTest;
    pointTest.tolerance = static_cast<float>(std::fabs(std::cos(angleDeg * M_PI / 180.0)));

    ListNode<ScanPartial>* node = boxes.head;
    for (int k = 0; mask && k < boxCount; ++k, node = node->getNext()) {
        const ScanPartial* box = node->item;
        // Stays 1 when there is no begin callback, so scanProgressEnd is called only after
        // scanProgressBegin returned 0. For any other result the loop just updates the text and
        // range of the progress display and leaves it open.
        int started = 1;
        if (scanProgressCallbacks.begin) {
            const std::string text = "Running mixed pixel on " + getFileName() + " partial " + std::to_string(k + 1)
                + " of " + std::to_string(boxCount);
            started = scanProgressBegin(text, 20, false);
            if (started != 0 && scanProgressCallbacks.step && scanProgressCallbacks.query) {
                scanProgressText(text);
                scanProgressStep(static_cast<unsigned>(scanProgressQuery()), 20, true);
            }
        }
        if (!pointBased) {
            maskMixedPixelsInBox(threshold, mask, maxFailures, box->firstColumn, box->firstRow, box->endColumn,
                                 box->endRow, true);
        } else {
            // Starting at 1 and stopping short of the last column keeps all eight neighbours
            // inside the image.
            const int firstColumn = std::max(box->firstColumn, 1);
            const int lastColumn = std::min(box->endColumn, width - 1) - 2;
            const int firstRow = std::max(box->firstRow, 1);
            const int lastRow = std::min(box->endRow, height - 1) - 2;
            const int every = std::max(1, (lastColumn - firstColumn) / 20);
            for (int i = firstColumn; i <= lastColumn; ++i) {
                if ((i - firstColumn) % every == 0) {
                    const int s = scanProgressQuery();
                    scanProgressStep(static_cast<unsigned>(s + 1), 0, false);
                }
                for (int j = firstRow; j <= lastRow; ++j) {
                    Vector3f p(0.0f, 0.0f, 0.0f);
                    getPoint(i, j, p);
                    const auto neighbour = [&](int dc, int dr) {
                        Vector3f q(0.0f, 0.0f, 0.0f);
                        getPoint(i + dc, j + dr, q);
                        return q;
                    };
                    // Unlike the range test, this writes every tested pixel both ways, so a
                    // repeated run replaces the earlier result inside the box.
                    if (pointTest.pointIsMixed(p, neighbour, maxFailures))
                        mask->clearBit(j, i);
                    else
                        mask->setBit(j, i);
                }
            }
        }
        if (started == 0)
            scanProgressEnd();
    }
    boxes.deleteAll(true);
    if (temporary)
        clearPartials();
    syncMasks();
    // Comes after syncMasks because buildIntensityLookup samples only pixels that isPixelValid
    // accepts.
    if (pointBased)
        computeImageStatistics(0);
    else
        buildIntensityLookup();
}
