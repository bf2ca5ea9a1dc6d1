/*
 * Checks the search for a target's centre, the saddle point of a checkerboard patch, from its
 * parts up to the whole fit. The median filter and the candidate list are tested alone on small
 * hand-made data; then patches rendered with a known centre go through both fits, and the results
 * are compared with that centre. Images are row-major arrays of doubles, x being the column and y
 * the row. A lower score is better, the best result comes first, and a column and row of -1 mean
 * that fitTargetCentre found nothing.
 */
#include "registration/TargetCentreFit.h"

#include "registration/TargetScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fills in the arguments these tests share. The turn is in radians, so the table's degrees are
// converted by the caller.
std::vector<double> renderSaddle(
    int width, int height, double x0, double y0, double turn = 0.0, double noise = 0.0, double half = 8.0)
{
    return renderCheckerboard(width, height, x0, y0, turn, false, noise, half);
}

TEST(TargetCentreFit, MedianFilterTakesTheFifthOfNineAndCopiesTheBorder)
{
    const int w = 5, h = 4;
    std::vector<double> image(w * h);
    // Steps of 7 modulo 11 jumble the values: the first row is 0, 7, 3, 10, 6. A filter that
    // picked a fixed position instead of the median would be caught.
    for (int i = 0; i < w * h; ++i)
        image[i] = (i * 7) % 11;
    // The image holds values from 0 to 10, so a pixel left at -1 was not written.
    std::vector<double> out(w * h, -1.0);
    ASSERT_EQ(medianFilter(image.data(), w, h, 3, out.data()), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double got = out[r * w + c];
            // A 3 by 3 window does not fit around a border pixel, so its value is copied.
            if (r == 0 || c == 0 || r == h - 1 || c == w - 1) {
                EXPECT_EQ(got, image[r * w + c]);
                continue;
            }
            std::vector<double> n;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    n.push_back(image[(r + i) * w + c + j]);
            std::sort(n.begin(), n.end());
            EXPECT_EQ(got, n[4]);
        }
    std::vector<double> untouched(w * h, -1.0);
    // An even size and a size of zero are refused with 1, and the output is left untouched. A size
    // of 1 is valid and returns the image itself, as each window holds one pixel.
    EXPECT_EQ(medianFilter(image.data(), w, h, 4, untouched.data()), 1);
    EXPECT_EQ(medianFilter(image.data(), w, h, 0, untouched.data()), 1);
    EXPECT_EQ(untouched, std::vector<double>(w * h, -1.0));
    ASSERT_EQ(medianFilter(image.data(), w, h, 1, out.data()), 0);
    EXPECT_EQ(out, image);
}

TEST(TargetCentreFit, CandidatesMergeWithinTheRadius)
{
    // The list is kept in order of rising score, so the entries at 10000 are the first to give
    // way.
    SaddleCandidate list[4] = { { 5, 5, -50 }, { 20, 20, -10 }, { 0, 9, 10000 }, { 9, 9, 10000 } };
    updateSaddleCandidates(list, 6, 5, -40, 3); // near a better one: nothing
    EXPECT_EQ(list[0].x, 5);
    EXPECT_EQ(list[1].x, 20);
    // It lies 1 from (20, 20) and its -60 beats that entry's -10. It also beats the -50 ahead of
    // it, so the two change places.
    updateSaddleCandidates(list, 21, 20, -60, 3); // near a worse one: replaces it and moves up
    EXPECT_EQ(list[0].x, 21);
    EXPECT_EQ(list[0].score, -60);
    EXPECT_EQ(list[1].x, 5);
    updateSaddleCandidates(list, 40, 40, -5, 3); // near none: the worst goes
    EXPECT_EQ(list[2].x, 40);
    EXPECT_EQ(list[3].score, 10000);
    updateSaddleCandidates(list, 60, 60, 20000, 3); // no better than the worst
    EXPECT_EQ(list[3].score, 10000);
    // The first near candidate ends the walk even when a later one is worse.
    SaddleCandidate pair[4] = { { 0, 0, -30 }, { 1, 0, -20 }, { 50, 50, 1 }, { 60, 60, 2 } };
    // The point is 0.5 from both of the first two. The walk meets -30 first, which is better than
    // -25, and stops there, so the -20 stays although -25 would beat it.
    updateSaddleCandidates(pair, 0.5, 0, -25, 3);
    EXPECT_EQ(pair[1].x, 1);
    EXPECT_EQ(pair[1].score, -20);
}

// A rendered patch and how far, in pixels, the fitted centre may lie from x0 and y0.
struct SaddleCase {
    const char* name;
    double x0, y0, turnDegrees, noise, tolerance;
};

class TargetCentreFitTable : public ::testing::TestWithParam<SaddleCase> { };

TEST_P(TargetCentreFitTable, TheBestCandidateIsTheSaddle)
{
    const SaddleCase& t = GetParam();
    // Width and height differ, so mixing up rows and columns would show.
    const int w = 31, h = 29;
    const std::vector<double> image = renderSaddle(w, h, t.x0, t.y0, t.turnDegrees * M_PI / 180.0, t.noise);
    TargetCentreResult results[4];
    EXPECT_EQ(fitTargetCentre(image.data(), w, h, 3, 0, 11, 5, 0.0, 0.0, results), 1);
    EXPECT_NEAR(results[0].column, t.x0, t.tolerance);
    EXPECT_NEAR(results[0].row, t.y0, t.tolerance);
    EXPECT_LT(results[0].score, 0.0);

    // The two offsets are added to the column and the row of the result; they differ, so a swap
    // would be noticed.
    TargetCentreResult offset[4];
    fitTargetCentre(image.data(), w, h, 3, 0, 11, 5, 100.0, 200.0, offset);
    EXPECT_DOUBLE_EQ(offset[0].column, results[0].column + 100.0);
    EXPECT_DOUBLE_EQ(offset[0].row, results[0].row + 200.0);

    // The second fit takes no offsets and must find the same centre within the same tolerance.
    TargetCentreResult hessian[4];
    fitTargetCentreHessian(image.data(), w, h, 3, 11, 5, hessian);
    EXPECT_NEAR(hessian[0].column, t.x0, t.tolerance);
    EXPECT_NEAR(hessian[0].row, t.y0, t.tolerance);
}

// The limit is tight for a centre on a pixel and wider for fractional, turned and noisy ones. The
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Saddles, TargetCentreFitTable,
    ::testing::Values(SaddleCase { "OnAPixel", 15.0, 14.0, 0.0, 0.0, 0.05 },
        SaddleCase { "Fractional", 14.3, 13.6, 0.0, 0.0, 0.25 }, SaddleCase { "Turned", 15.6, 14.2, 25.0, 0.0, 0.25 },
        SaddleCase { "Noisy", 14.8, 15.3, 10.0, 1500.0, 0.3 }),
    [](const ::testing::TestParamInfo<SaddleCase>& info) { return std::string(info.param.name); });

TEST(TargetCentreFit, ASaddleInTheBorderZoneScoresNothing)
{
    // One saddle three rows from the top, the real one inside.
    const int w = 40, h = 40;
    std::vector<double> image = renderSaddle(w, h, 22.0, 24.0, 0.0, 0.0, 6.0);
    const std::vector<double> edge = renderSaddle(w, h, 20.0, 3.0, 0.0, 0.0, 3.0);
    // Both images have the same width, so copying the first w * 6 values replaces exactly the top
    // six rows, with the saddle at row 3 among them.
    for (int i = 0; i < w * 6; ++i)
        image[i] = edge[i];
    TargetCentreResult results[4];
    fitTargetCentre(image.data(), w, h, 3, 0, 11, 5, 0.0, 0.0, results);
    EXPECT_NEAR(results[0].column, 22.0, 0.3);
    EXPECT_NEAR(results[0].row, 24.0, 0.3);
    // Not one of the four results may lie within a pixel of the border saddle, not just the best
    // one.
    for (const TargetCentreResult& r : results)
        EXPECT_FALSE(std::fabs(r.row - 3.0) < 1.0 && std::fabs(r.column - 20.0) < 1.0);
}

TEST(TargetCentreFit, AFlatPatchGivesNoCentre)
{
    const int w = 25, h = 25;
    const std::vector<double> flat(w * h, 12345.0);
    TargetCentreResult results[4];
    fitTargetCentre(flat.data(), w, h, 3, 0, 11, 5, 0.0, 0.0, results);
    for (const TargetCentreResult& r : results) {
        EXPECT_EQ(r.column, -1.0);
        EXPECT_EQ(r.row, -1.0);
    }
    // The window fit of the 2D windows keeps its starting pixels: the
    // centre and three corners, without a step.
    fitTargetCentreHessian(flat.data(), w, h, 3, 7, 5, results);
    // For a width of 25 the centre is 12.5 and a corner is a whole number, so another fraction
    // would mean that the fit had moved.
    for (const TargetCentreResult& r : results) {
        EXPECT_TRUE(std::isfinite(r.column));
        EXPECT_TRUE(std::isfinite(r.row));
        EXPECT_TRUE(r.column == 12.5 || r.column == 0.0 || r.column == 25.0 || std::fmod(r.column, 1.0) == 0.0);
    }
}

} // namespace
