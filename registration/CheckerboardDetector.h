#pragma once
// Finds the centre of a checkerboard target (four quadrants, alternately
// bright and dark) in a small patch of a scan's intensity image. The patch is
// correlated with a +1/-1 kernel of the same quadrant pattern; the
// correlation is stretched to 0..255, weighted by its own equalised histogram
// so that the strongest responses stand out, and the best pixel is refined to
// a fraction of a pixel by a Gaussian fit through it and its neighbours.
//
// Images are 32-bit integers, rows x columns, row-major; every step works in
// place and the caller's image is used as working storage. The correlation
// window of pixel (r, c) covers rows r - n/2 to r + n/2 - 1 and columns
// c - n/2 to c + n/2 - 1, so a peak at (a, b) means the quadrants meet
// between rows a - 1 and a and between columns b - 1 and b.

#include <cstdint>

struct CheckerboardPeak {
    std::int32_t score = 0; // the score image at the peak; 0 when nothing was found
    std::int32_t row = 0;
    std::int32_t column = 0;
    float refinedRow = 0.0f;
    float refinedColumn = 0.0f;
};

// Runs every step below with a kernel of even size n. With polarity clear the
// top-left and bottom-right quadrants are the bright ones; with it set the
// other two. The image ends as the score image with every value below 2
// raised to 2. The all-zero peak comes back when working storage cannot be
// had, and for a patch without contrast (its correlation is flat), which
// leaves the image as the flat correlation.
CheckerboardPeak detectCheckerboardTarget(std::int32_t* image, int rows, int columns, int n, bool polarity);

// The n x n kernel of +1 and -1, row-major.
void buildCheckerboardKernel(std::int32_t* kernel, int n, bool polarity);
// Replaces the image by its correlation with the kernel; pixels whose window
// is not wholly inside the image get 0. False (image unchanged) when the
// working image cannot be had.
bool correlateWithKernel(std::int32_t* image, const std::int32_t* kernel, int rows, int columns, int n);
// Stretches the values linearly to 0..255. False, image unchanged, when all
// values are equal.
bool rescaleTo255(std::int32_t* image, int rows, int columns);
// Histogram equalisation of values in 0..255 (values outside count as the
// nearest end).
void equaliseHistogram(std::int32_t* image, int rows, int columns);
// The first largest value above 0 in row order; the centre with score 0 when
// there is none.
void findPeak(const std::int32_t* image, int rows, int columns, CheckerboardPeak& peak);
// Refines each peak: the column from its left and right neighbours, then the
// row from those above and below. A coordinate whose test fails (a neighbour
// or the peak not above 0, a flat log-parabola, a peak on the outermost
// column or row) keeps its integer value, and so does the row after a failed
// column.
void refinePeakSubPixel(const std::int32_t* image, int rows, int columns, CheckerboardPeak* peaks, int count);
