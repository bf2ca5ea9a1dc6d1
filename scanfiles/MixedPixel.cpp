// Mixed pixels: where the laser spot straddles an edge the scanner returns a
// range between the two surfaces. Two tests mark such pixels in the
// MixedPixelMask (bit clear = mixed): an incidence-angle test on the ranges
// of neighbouring pixels, and a direction test on their points for scans
// that carry points of their own (headerFlagD). Also the sampling of the
// intensities for the display lookup table.
#include "scanfiles/ScanFile.h"

#include "math/DeviationTest.h"
#include "scanfiles/ScanUtilities.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {


bool lineHoldsData(const LineStore& store, int column)
{
    const ScanLine* line = store.getLine(column);
    return line && line->getStatus() != ScanLineEmpty;
}

// Clears the border pixels whose intensity is too weak to judge: the two
// outermost rows and columns on each side.
void clearWeakBorders(ScanFile& scan, ImageMask& mask)
{
    const int w = scan.width, h = scan.height;
    const auto clearIfWeak = [&](int column, int row) {
        if (column < 0 || row < 0 || column >= w || row >= h)
            return;
        if (scan.getIntensity(column, row) < 200)
            mask.clearBit(row, column);
    };
    for (int j = 0; j < w; ++j)
        for (int row : {0, 1, h - 2, h - 1})
            clearIfWeak(j, row);
    for (int j = 0; j < h; ++j)
        for (int column : {0, 1, w - 2, w - 1})
            clearIfWeak(column, j);
}

} // namespace

void ScanFile::applyMixedPixelFilter(float angleDegrees, int maxCount, bool shown)
{
    if (headerFlagD == 0) {
        maskMixedPixelsByAngle(1, 1, width - 1, height - 1, angleDegrees, maxCount, shown);
        return; // it finishes with syncMasks
    }

    ImageMask* mask = getImageMask(MixedPixelMask, false);
    if (mask) {
        DeviationTest test;
        test.tolerance = static_cast<float>(std::fabs(std::cos(angleDegrees * M_PI / 180.0)));
        // Every interior pixel is tested; its eight neighbours exist.
        for (int u = 1; u < width - 1; ++u) {
            for (int v = 1; v < height - 1; ++v) {
                Vector3f p;
                getPoint(u, v, p);
                const auto neighbour = [&](int dc, int dr) {
                    Vector3f q;
                    getPoint(u + dc, v + dr, q);
                    return q;
                };
                if (test.pointIsMixed(p, neighbour, maxCount))
                    mask->clearBit(v, u);
                else
                    mask->setBit(v, u);
            }
        }
        for (int u = 0; u < width; ++u) {
            mask->clearBit(0, u);
            if (height > 0)
                mask->clearBit(height - 1, u);
        }
        for (int v = 0; v < height; ++v) {
            mask->clearBit(v, 0);
            if (width > 0)
                mask->clearBit(v, width - 1);
        }
    }
    syncMasks();
}

void ScanFile::maskMixedPixelsByAngle(int firstColumn, int firstRow, int endColumn, int endRow, float angleDeg,
                                      int maxFailures, bool shown)
{
    if (headerFlagD != 0) {
        syncMasks();
        return;
    }
    ImageMask* mask = getImageMask(MixedPixelMask, false);
    if (!mask) {
        syncMasks();
        return;
    }
    mask->fill(true);
    if (mask->isShown() != shown)
        mask->toggleShown();

    DeviationTest test;
    test.tolerance = static_cast<float>(std::fabs(std::tan((90.0 - angleDeg) * M_PI / 180.0)));
    const double E = elevationCountsPerTurn, A = azimuthCountsPerTurn;
    const double rowStep = E != 0.0 ? rowSubsample * M_PI / (E / 2.0) : 0.0;
    const double columnStep = A != 0.0 ? azimuthCountsPerColumn * M_PI / (A / 2.0) : 0.0;
    const double diagonalStep = std::sqrt(rowStep * rowStep + columnStep * columnStep);
    const double steps[3] = {columnStep, rowStep, diagonalStep};
    for (int k = 0; k < 3; ++k) {
        test.cosSin[k][0] = static_cast<float>(std::cos(steps[k]));
        test.cosSin[k][1] = static_cast<float>(std::sin(steps[k]));
    }

    // The box interior, kept inside the image so that every neighbour exists.
    const int x0 = std::max(firstColumn + 1, 1);
    const int x1 = std::min(endColumn - 1, width - 1);
    const int y0 = std::max(firstRow + 1, 1);
    const int y1 = std::min(endRow - 1, height - 1);

    scanProgressStep(0, 20, true);
    int busyColumns = 0;
    for (int x = x0; x < x1; ++x)
        if (lineHoldsData(intensity, x))
            ++busyColumns;
    const int every = std::max(busyColumns / 20, 1);

    // Neighbours in test order with the kind of step to each.
    static const int neighbours[8][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 1}, {0, 1, 1},
                                         {1, -1, 2}, {-1, 1, 2}, {-1, -1, 2}, {1, 1, 2}};
    int seen = 0;
    for (int x = x0; x < x1; ++x) {
        if (!lineHoldsData(intensity, x))
            continue;
        if (++seen % every == 0)
            scanProgressStep(static_cast<unsigned>(std::min(scanProgressQuery() + 1, 19)));
        for (int y = y0; y < y1; ++y) {
            test.rangeA = static_cast<float>(getRange(x, y) * 1000.0);
            int failures = 0;
            for (const auto& n : neighbours) {
                test.rangeB = static_cast<float>(getRange(x + n[0], y + n[1]) * 1000.0);
                failures += test.rangeStepExceeds(n[2]);
                if (failures > maxFailures) {
                    mask->clearBit(y, x);
                    break;
                }
            }
        }
    }
    clearWeakBorders(*this, *mask);
    syncMasks();
}

void ScanFile::buildIntensityLookup()
{
    if (!lookupBuffer || width <= 0 || height <= 0)
        return;
    constexpr long long wanted = 16384;
    std::vector<std::uint16_t> samples;
    // The samples depend only on the grid step and the sample limit; passes
    // that repeat both (at step 1 that is every later pass) keep them
    // instead of scanning the whole image again.
    int lastStep = 0;
    long long lastLimit = -1;
    for (int k = 1;; ++k) {
        int s = 32;
        const auto nodes = [&](int step) {
            const int g = std::max(step / k, 1);
            return (static_cast<long long>(width) / g + 1) * (static_cast<long long>(height) / g + 1);
        };
        while (s > 1 && nodes(s) < wanted)
            s /= 2;
        const int step = std::max(s / k, 1);
        const long long limit = nodes(s);
        if (step != lastStep || limit != lastLimit) {
            lastStep = step;
            lastLimit = limit;
            samples.clear();
            for (int column = 0; column < width && static_cast<long long>(samples.size()) < limit; column += step)
                for (int row = 0; row < height && static_cast<long long>(samples.size()) < limit; row += step)
                    if (isPixelValid(row, column))
                        samples.push_back(getSecondIntensity(column, row));
        }
        if (static_cast<long long>(samples.size()) >= wanted || k >= s)
            break;
    }
    buildEqualisationTable(samples.data(), static_cast<int>(samples.size()), lookupBuffer,
                           std::min(lookupBufferSize, 1024));
}
