/*
 * Draws checkerboard corners at known sub-pixel centres and checks that the detector finds them
 * again, then checks correlation, peak search and refinement on their own with small images whose
 * results can be worked out by hand. Images are row-major arrays of 32-bit integers. Correlation
 * replaces the image with its scores, and the peak search and the refinement read such a score
 * image. Refinement starts from the whole-pixel row and column already set in the peak.
 */
#include "registration/CheckerboardDetector.h"

#include "registration/TargetScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The board with its quadrants meeting at (x0, y0) in edge coordinates
// (pixel i covers [i, i + 1)), rounded to integers as the 2D windows copy
// intensities. With polarity clear the top-left and bottom-right quadrants
// are bright.
std::vector<std::int32_t> renderBoard(
    int rows, int columns, double x0, double y0, double turn, bool polarity, double noise = 0.0, double half = 9.0)
{
    // The renderer takes columns before rows and counts from pixel centres, hence the half pixel
    // taken off: edge coordinate 19.0, the line between pixels 18 and 19, becomes 18.5.
    const std::vector<double> values
        = renderCheckerboard(columns, rows, x0 - 0.5, y0 - 0.5, turn, polarity, noise, half);
    std::vector<std::int32_t> image(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        image[i] = static_cast<std::int32_t>(std::lround(values[i]));
    return image;
}

struct BoardCase {
    const char* name;
    double x0, y0, turnDegrees;
    bool polarity;
    double noise;
    int kernel;
    double tolerance; // of the refined position, pixels
};

class CheckerboardDetectorTable : public ::testing::TestWithParam<BoardCase> { };

TEST_P(CheckerboardDetectorTable, FindsTheCentreToAFractionOfAPixel)
{
    const BoardCase& t = GetParam();
    const int rows = 34, columns = 38;
    std::vector<std::int32_t> image
        = renderBoard(rows, columns, t.x0, t.y0, t.turnDegrees * M_PI / 180.0, t.polarity, t.noise);
    const CheckerboardPeak peak = detectCheckerboardTarget(image.data(), rows, columns, t.kernel, t.polarity);
    EXPECT_GT(peak.score, 0);
    // A whole-pixel peak can't be closer than half a pixel for a centre such as 20.5, where both
    // 20 and 21 are right answers, so one pixel is allowed here and the tight limit is put on the
    // refined position.
    EXPECT_LE(std::abs(peak.row - t.y0), 1.0);
    EXPECT_LE(std::abs(peak.column - t.x0), 1.0);
    EXPECT_NEAR(peak.refinedRow, t.y0, t.tolerance);
    EXPECT_NEAR(peak.refinedColumn, t.x0, t.tolerance);
    // Correlation puts zeros along the border, so values of at least 2 after the call also show
    // that the caller's image does not come back as scores.
    for (std::int32_t v : image)
        ASSERT_GE(v, 2);
}

// The centre on the grid has to be met to 0.05 pixel. Centres off the grid, turned boards and
// noise get 0.3 to 0.4, which is still less than the half pixel that rounding alone could cost.
INSTANTIATE_TEST_SUITE_P(Boards, CheckerboardDetectorTable,
    ::testing::Values(BoardCase { "OnTheGrid", 19.0, 17.0, 0.0, false, 0.0, 12, 0.05 },
        BoardCase { "QuarterPixel", 18.25, 16.75, 0.0, false, 0.0, 12, 0.3 },
        BoardCase { "HalfPixel", 20.5, 15.5, 0.0, true, 0.0, 10, 0.35 },
        BoardCase { "Turned", 18.6, 17.3, 12.0, false, 0.0, 12, 0.4 },
        BoardCase { "Noisy", 19.4, 16.2, 0.0, true, 2000.0, 8, 0.4 },
        BoardCase { "SmallKernel", 17.7, 18.1, 5.0, false, 500.0, 4, 0.4 }),
    [](const ::testing::TestParamInfo<BoardCase>& info) { return std::string(info.param.name); });

TEST(CheckerboardDetector, TheWrongPolarityDoesNotPeakAtTheCentre)
{
    const int rows = 34, columns = 38;
    std::vector<std::int32_t> image = renderBoard(rows, columns, 19.0, 17.0, 0.0, false, 0.0, 9.0);
    // The board is drawn with one polarity and searched with the other, which swaps the bright and
    // dark quadrants. Only the true centre is ruled out; a weaker match elsewhere is allowed.
    const CheckerboardPeak peak = detectCheckerboardTarget(image.data(), rows, columns, 12, true);
    EXPECT_FALSE(peak.row == 17 && peak.column == 19);
}

TEST(CheckerboardDetector, APatchWithoutContrastGivesTheEmptyPeak)
{
    // In the flat 30 x 30 patch a kernel of 12 fits but finds no contrast, and in the 5 x 5 patch
    // it does not fit. Both give row and column 0, not the middle of the patch that findPeak falls
    // back to.
    for (const auto& size : { std::pair<int, int> { 30, 30 }, std::pair<int, int> { 5, 5 } }) {
        std::vector<std::int32_t> image(static_cast<std::size_t>(size.first) * size.second, 1234);
        const CheckerboardPeak peak = detectCheckerboardTarget(image.data(), size.first, size.second, 12, false);
        EXPECT_EQ(peak.score, 0);
        EXPECT_EQ(peak.row, 0);
        EXPECT_EQ(peak.column, 0);
        EXPECT_EQ(peak.refinedRow, 0.0f);
        EXPECT_EQ(peak.refinedColumn, 0.0f);
    }
}

TEST(CheckerboardDetector, CorrelationIsZeroWhereTheWindowLeavesTheImage)
{
    const int rows = 15, columns = 17, n = 6, h = n / 2;
    std::vector<std::int32_t> image(static_cast<std::size_t>(rows) * columns);
    std::mt19937 random(3);
    // Values from 1 to 1000, so a zero in the result can't come from an empty pixel; the fixed
    // seed makes each run the same.
    for (auto& v : image)
        v = static_cast<std::int32_t>(random() % 1000) + 1;
    std::vector<std::int32_t> kernel(n * n);
    buildCheckerboardKernel(kernel.data(), n, false);
    // Kept because the correlation overwrites image, and the expected sums need the pixels from
    // before.
    const std::vector<std::int32_t> original = image;
    ASSERT_TRUE(correlateWithKernel(image.data(), kernel.data(), rows, columns, n));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // An even kernel has no middle pixel: with n = 6 the window covers r - 3 to r + 2. It
            // fits for rows 3 to 12 of 15 and columns 3 to 14 of 17.
            const bool inside = r >= h && c >= h && rows - 1 - r >= h - 1 && columns - 1 - c >= h - 1;
            // Summed in 64 bits, so an overflow in the 32-bit result would show as a difference.
            std::int64_t expected = 0;
            if (inside)
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        expected += std::int64_t(original[(r - h + i) * columns + (c - h + j)]) * kernel[i * n + j];
            EXPECT_EQ(image[r * columns + c], expected) << r << "," << c;
        }
}

TEST(CheckerboardDetector, FirstOfEqualMaximaWinsAndNoPositiveValueKeepsTheCentre)
{
    std::vector<std::int32_t> image(5 * 6, 0);
    CheckerboardPeak peak;
    // Nothing is above 0, so the peak stays at the middle, 5 / 2 = 2 and 6 / 2 = 3.
    findPeak(image.data(), 5, 6, peak);
    EXPECT_EQ(peak.score, 0);
    EXPECT_EQ(peak.row, 2);
    EXPECT_EQ(peak.column, 3);
    // Three equal maxima at (3, 1), (1, 4) and (1, 5). The scan goes row by row and a later equal
    // value does not replace the first, so (1, 4) wins although (3, 1) is set first.
    image[3 * 6 + 1] = 9;
    image[1 * 6 + 4] = 9;
    image[1 * 6 + 5] = 9;
    findPeak(image.data(), 5, 6, peak);
    EXPECT_EQ(peak.score, 9);
    EXPECT_EQ(peak.row, 1);
    EXPECT_EQ(peak.column, 4);
}

TEST(CheckerboardDetector, RefinementFollowsTheLogParabolaAndStopsAtTheFirstFailure)
{
    struct Case {
        std::int32_t left, right, above, below;
        double column, row; // expected refined offsets from (2, 2)
    };
    // Vertex of the parabola through the logarithms of 50, 100 and 80 at -1, 0 and 1: about 0.256,
    // towards the larger neighbour.
    const double logOffset = [] {
        const double l = std::log(50.0), p = std::log(100.0), r = std::log(80.0);
        return (l - r) / (2.0 * (l - 2.0 * p + r));
    }();
    // The column is refined before the row, so a failure along the row leaves both unrefined,
    // while a failure in the second step keeps the new column. In the last case 25 * 400 = 100 *
    // 100, so the three logarithms lie on a line, which has no vertex.
    const Case cases[] = {
        { 50, 50, 50, 50, 0.0, 0.0 }, // symmetric: no shift
        { 50, 80, 80, 50, logOffset, -logOffset }, // Gaussian vertex either way
        { 60, 100, 50, 100, 0.5, 0.5 }, // a neighbour equal to the peak: half a pixel towards it
        { 0, 80, 50, 80, 0.0, 0.0 }, // a neighbour at 0 stops both
        { 50, 80, 0, 80, logOffset, 0.0 }, // the row test fails, the column is kept
        { 25, 400, 50, 50, 0.0, 0.0 }, // d = 0 along the row: neither is refined
    };
    for (const Case& t : cases) {
        std::vector<std::int32_t> image(25, 1);
        // Index 12 is (2, 2) of the 5 x 5 image; 11 and 13 lie left and right of it, 7 and 17
        // above and below.
        image[12] = 100;
        image[11] = t.left;
        image[13] = t.right;
        image[7] = t.above;
        image[17] = t.below;
        CheckerboardPeak peak;
        peak.row = 2;
        peak.column = 2;
        refinePeakSubPixel(image.data(), 5, 5, &peak, 1);
        EXPECT_NEAR(peak.refinedColumn, 2.0 + t.column, 1e-6) << t.left << " " << t.right;
        EXPECT_NEAR(peak.refinedRow, 2.0 + t.row, 1e-6) << t.above << " " << t.below;
    }
}

TEST(CheckerboardDetector, APeakOnTheBorderIsNotRefinedBeyondTheImage)
{
    std::vector<std::int32_t> image(4 * 4, 10);
    CheckerboardPeak peaks[2];
    // In a row-major image the value after (2, 3) is (3, 0), so without a border check the next
    // row would pass for the right neighbour.
    peaks[0].row = 2;
    peaks[0].column = 3; // last column: nothing to its right
    peaks[1].row = 0;
    peaks[1].column = 1; // first row: the column is refined, the row is not
    // With 10 to the left and 15 to the right of 20, the column moves to about 1.21.
    image[0 * 4 + 1] = 20;
    image[0 * 4 + 2] = 15;
    refinePeakSubPixel(image.data(), 4, 4, peaks, 2);
    EXPECT_EQ(peaks[0].refinedColumn, 3.0f);
    EXPECT_EQ(peaks[0].refinedRow, 2.0f);
    EXPECT_GT(peaks[1].refinedColumn, 1.0f);
    EXPECT_EQ(peaks[1].refinedRow, 0.0f);
}

} // namespace
