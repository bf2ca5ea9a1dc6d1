/*
 * Turns an intensity patch into a score image and picks the target's centre from it.
 * detectCheckerboardTarget drives the other functions in a fixed order, and correlation, stretch
 * and weighting each overwrite the caller's image, so a step relies on the range the one before it
 * left. No state is kept between calls; a step that cannot go on returns false, and the run then
 * ends with the all-zero peak.
 */
#include "registration/CheckerboardDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

bool validSize(int rows, int columns) { return rows > 0 && columns > 0; }

std::size_t pixelCount(int rows, int columns)
{
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

// The vertex offset of the parabola through ln a, ln p, ln b (a before the
// peak, b after it); false when any value is not above 0 or the parabola is
// flat.
bool gaussianVertex(double a, double p, double b, double& offset)
{
    if (!(p > 0.0 && a > 0.0 && b > 0.0))
        return false;
    const double ba = std::log(b / a);
    // With A, P and B the logarithms of a, p and b, d is 2P - A - B, the curvature of the parabola
    // with its sign turned, so it is positive at a true peak. For a = 1, p = 4, b = 2, ba is 0.693
    // and d is 2.079, which puts the vertex 0.167 of a pixel towards b.
    const double d = ba - 2.0 * std::log(b / p);
    if (d == 0.0)
        return false;
    offset = ba / (2.0 * d);
    return true;
}

} // namespace

void buildCheckerboardKernel(std::int32_t* kernel, int n, bool polarity)
{
    const int h = n / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // For n = 4 without polarity the upper two rows are 1 1 -1 -1 and the lower two -1 -1
            // 1 1. With an even n the signs cancel, so evenly lit ground correlates to 0 whatever
            // its brightness.
            const bool sameSide = (i < h) == (j < h);
            const std::int32_t sign = sameSide ? 1 : -1;
            kernel[i * n + j] = polarity ? -sign : sign;
        }
}

bool correlateWithKernel(std::int32_t* image, const std::int32_t* kernel, int rows, int columns, int n)
{
    if (!validSize(rows, columns) || n <= 0)
        return true;
    // The sums go to a separate array because later windows still read pixels whose own result is
    // already known. Allocating it before anything is written also keeps the image unchanged on
    // failure.
    std::vector<std::int32_t> out;
    try {
        out.assign(pixelCount(rows, columns), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int h = n / 2;
    // Only windows wholly inside the image are summed: rows r - h .. r + h - 1.
    for (int r = h; r + h - 1 < rows; ++r) {
        for (int c = h; c + h - 1 < columns; ++c) {
            // Sixteen-bit intensities over a 12 x 12 kernel stay far inside
            // 32 bits; the wide sum only keeps odd input defined.
            std::int64_t sum = 0;
            for (int i = 0; i < n; ++i) {
                const std::int32_t* line = image + static_cast<std::size_t>(r - h + i) * columns + (c - h);
                const std::int32_t* k = kernel + i * n;
                for (int j = 0; j < n; ++j)
                    sum += static_cast<std::int64_t>(line[j]) * k[j];
            }
            sum = std::clamp<std::int64_t>(
                sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            out[static_cast<std::size_t>(r) * columns + c] = static_cast<std::int32_t>(sum);
        }
    }
    std::copy(out.begin(), out.end(), image);
    return true;
}

bool rescaleTo255(std::int32_t* image, int rows, int columns)
{
    if (!validSize(rows, columns))
        return false;
    const std::size_t count = pixelCount(rows, columns);
    const auto range = std::minmax_element(image, image + count);
    // Held in 64 bits because correlation values may lie anywhere in the 32-bit range, and the
    // difference of two such values need not fit in 32 bits.
    const std::int64_t m = *range.first;
    const std::int64_t M = *range.second;
    if (M == m)
        return false;
    const float f = static_cast<float>(255.0 / static_cast<double>(M - m));
    for (std::size_t i = 0; i < count; ++i) {
        // The cast drops the fraction: for values from -100 to 100, f is about 1.275 and a 0
        // becomes 127.
        const double v = static_cast<double>(image[i] - m) * f;
        image[i] = std::min(255, static_cast<int>(v));
    }
    return true;
}

void equaliseHistogram(std::int32_t* image, int rows, int columns)
{
    if (!validSize(rows, columns))
        return;
    const std::size_t count = pixelCount(rows, columns);
    const auto bin = [](std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 255); };
    std::int64_t histogram[256] = {};
    for (std::size_t i = 0; i < count; ++i)
        ++histogram[bin(image[i])];
    std::int64_t sums[256];
    std::int64_t running = 0;
    for (int v = 0; v < 256; ++v) {
        running += histogram[v];
        sums[v] = running;
    }
    // The lowest bin is taken off so that it maps to 0. When every value falls in that bin, d
    // would be 0; dividing by 1 instead gives a table of zeros. With two pixels at 0, one at 100
    // and one at 255, d is 2, so 100 maps to 127 and 255 to 255.
    std::int64_t d = sums[255] - sums[0];
    if (d == 0)
        d = 1;
    std::int32_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::int32_t>(255 * (sums[v] - sums[0]) / d);
    for (std::size_t i = 0; i < count; ++i)
        image[i] = table[bin(image[i])];
}

void findPeak(const std::int32_t* image, int rows, int columns, CheckerboardPeak& peak)
{
    peak = CheckerboardPeak();
    peak.row = rows / 2;
    peak.column = columns / 2;
    peak.refinedRow = static_cast<float>(peak.row);
    peak.refinedColumn = static_cast<float>(peak.column);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::int32_t v = image[static_cast<std::size_t>(r) * columns + c];
            // The score starts at 0 and the test is strict, so values of 0 or less never win and
            // the first of several equal maxima is kept.
            if (v > peak.score) {
                peak.score = v;
                peak.row = r;
                peak.column = c;
            }
        }
    peak.refinedRow = static_cast<float>(peak.row);
    peak.refinedColumn = static_cast<float>(peak.column);
}

void refinePeakSubPixel(const std::int32_t* image, int rows, int columns, CheckerboardPeak* peaks, int count)
{
    for (int k = 0; k < count; ++k) {
        CheckerboardPeak& peak = peaks[k];
        peak.refinedRow = static_cast<float>(peak.row);
        peak.refinedColumn = static_cast<float>(peak.column);
        const int r = peak.row, c = peak.column;
        if (r < 0 || r >= rows || c < 0 || c >= columns)
            continue;
        const auto at = [&](int row, int column) {
            return static_cast<double>(image[static_cast<std::size_t>(row) * columns + column]);
        };
        const double p = at(r, c);
        double offset = 0.0;
        // A peak on the outermost column or row has no neighbour there.
        if (c == 0 || c == columns - 1 || !gaussianVertex(at(r, c - 1), p, at(r, c + 1), offset))
            continue;
        peak.refinedColumn = static_cast<float>(c + offset);
        if (r == 0 || r == rows - 1 || !gaussianVertex(at(r - 1, c), p, at(r + 1, c), offset))
            continue;
        peak.refinedRow = static_cast<float>(r + offset);
    }
}

CheckerboardPeak detectCheckerboardTarget(std::int32_t* image, int rows, int columns, int n, bool polarity)
{
    CheckerboardPeak failed;
    if (!image || !validSize(rows, columns) || n <= 0)
        return failed;
    std::vector<std::int32_t> kernel;
    std::vector<std::int32_t> equalised;
    try {
        kernel.resize(static_cast<std::size_t>(n) * n);
    } catch (const std::bad_alloc&) {
        return failed;
    }
    buildCheckerboardKernel(kernel.data(), n, polarity);
    if (!correlateWithKernel(image, kernel.data(), rows, columns, n))
        return failed;
    // A patch without contrast correlates to the same value everywhere:
    // there is nothing to stretch and no peak to find.
    if (!rescaleTo255(image, rows, columns))
        return failed;

    const std::size_t count = pixelCount(rows, columns);
    try {
        // The equalised values are made on a copy because the weighting needs both them and the
        // linear stretch of the same pixel.
        equalised.assign(image, image + count);
    } catch (const std::bad_alloc&) {
        return failed;
    }
    equaliseHistogram(equalised.data(), rows, columns);
    // The factor is 1/256, which brings the product of two values in 0..255 back into that range:
    // 255 * 255 gives 254, and 100 * 128 gives 50. Weak responses sink further than strong ones.
    for (std::size_t i = 0; i < count; ++i)
        image[i] = static_cast<std::int32_t>(image[i] * equalised[i] * 0.00390625);

    CheckerboardPeak peak;
    findPeak(image, rows, columns, peak);
    refinePeakSubPixel(image, rows, columns, &peak, 1);
    // Raised only after the peak is found and refined. Done earlier, zeros beside the peak would
    // become 2 and pass gaussianVertex's test for values above 0, and a blank score image would
    // yield a peak of 2.
    for (std::size_t i = 0; i < count; ++i)
        if (image[i] < 2)
            image[i] = 2;
    return peak;
}
