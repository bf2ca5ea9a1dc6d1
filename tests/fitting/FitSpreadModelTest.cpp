// The parts of a fit's spread that come from its own residuals and from the
// scanner's two kinds of noise (FitSpread.h), on small made-up sums.
#include "FitShapes.h"

#include "fitting/FitSpread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A straight line y = a + b x through 240 points from x = -1 to 1 with
// errors of up to noise, in twelve blocks along x; the points of the block
// numbered shifted (if any) moved by shift: a fault no model of the noise
// knows. The covariance of (a, b) resampled by the blocks, and the one of
// least squares from the points' scatter.
struct LineSpread {
    double resampled[4] = {};
    double formal[4] = {};
    bool resampledOk = false;
};

LineSpread lineSpread(double noise, int shifted, double shift)
{
    fittest::RangeNoise error(91);
    fitspread::BlockResampling blocks(2);
    double n = 0.0, sx = 0.0, sxx = 0.0, sr = 0.0;
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 240; ++i) {
        const double x = -1.0 + 2.0 * (i + 0.5) / 240.0;
        const int block = fitspread::blockOf(x, -1.0, 1.0, 12, 0.0, 0.0, 0.0, 1);
        points.emplace_back(x, noise * error.next() + (block == shifted ? shift : 0.0));
    }
    // The fit of all the points: y = a + b x by least squares.
    double sy = 0.0, sxy = 0.0;
    for (const auto& [x, y] : points) {
        n += 1.0;
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
    }
    const double det = n * sxx - sx * sx;
    const double a = (sxx * sy - sx * sxy) / det, b = (n * sxy - sx * sy) / det;
    for (const auto& [x, y] : points) {
        // The residual's derivatives by (a, b), and the residual.
        const double g[2] = { -1.0, -x };
        const double r = y - a - b * x;
        sr += r * r;
        blocks.add(fitspread::blockOf(x, -1.0, 1.0, 12, 0.0, 0.0, 0.0, 1), g, r);
    }
    LineSpread out;
    out.resampledOk = blocks.covariance(out.resampled);
    const double variance = sr / (n - 2.0);
    out.formal[0] = variance * sxx / det;
    out.formal[3] = variance * n / det;
    return out;
}

} // namespace

// Points whose errors are independent: the spread resampled by blocks is
// about the one of their scatter. A block of them moved together widens it
// by far more than chance does.
TEST(FitSpreadModel, ResamplingByBlocksWidensTheSpreadWhereTheErrorsAreNotIndependent)
{
    const LineSpread plain = lineSpread(0.002, -1, 0.0);
    ASSERT_TRUE(plain.resampledOk);
    for (const int k : { 0, 3 }) {
        EXPECT_GT(plain.resampled[k], 0.4 * plain.formal[k]) << k;
        EXPECT_LT(plain.resampled[k], 2.5 * plain.formal[k]) << k;
    }
    const LineSpread shifted = lineSpread(0.002, 11, 0.004);
    ASSERT_TRUE(shifted.resampledOk);
    const double beyond = fitspread::BlockResampling::beyondChance;
    EXPECT_GT(shifted.resampled[3], beyond * beyond * shifted.formal[3]);
    // Too few blocks say nothing.
    fitspread::BlockResampling few(2);
    const double g[2] = { -1.0, 0.5 };
    for (int block = 0; block < fitspread::BlockResampling::fewestBlocks - 1; ++block)
        few.add(block, g, 0.001);
    double covariance[4];
    EXPECT_FALSE(few.covariance(covariance));
}

// The two noises are told apart by where the points scatter: those seen
// square on by the range's error, those at the outline and far away by the
// beam's direction. Where the points show the beams' directions scatter
// them more than the ranges' errors, the spread is widened by what that
// would bend the fit by, without correcting it; where they show none, the
// fit is reckoned as for range noise alone.
TEST(FitSpreadModel, BeamDirectionNoiseWidensTheSpreadOnlyWhereThePointsShowIt)
{
    // One unknown whose bias per point is 1 for each unit variance along
    // the beam and 3 across it; N^-1 = 1.
    const double inverse[1] = { 1.0 };
    const double alongTerm[1] = { 1.0 }, acrossTerm[1] = { 3.0 };
    const struct {
        const char* what;
        double rangeNoise, angleNoise, range;
        std::size_t biases;
    } cases[] = {
        { "range noise alone", 0.002, 0.0, 10.0, 1 },
        { "beam noise below the range noise", 0.002, 0.00005, 10.0, 1 },
        { "beam noise above it", 0.0005, 0.0002, 25.0, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fittest::RangeNoise error(5);
        fitspread::NoiseSums sums(1);
        for (int i = 0; i < 2000; ++i) {
            const double cosine = 0.05 + 0.95 * (i % 100) / 99.0;
            const double sine = std::sqrt(1.0 - cosine * cosine);
            // A uniform error of up to sqrt(3) standard deviations.
            const double d = std::sqrt(3.0)
                * (c.rangeNoise * cosine * error.next() + c.angleNoise * c.range * sine * error.next());
            sums.add(alongTerm, cosine, c.range * c.range, d);
        }
        const std::vector<fitspread::Bias> biases = fitspread::biasesOf(sums, inverse, [&](fitspread::NoiseSums& more) {
            for (int i = 0; i < 2000; ++i)
                more.addAcross(acrossTerm, c.range * c.range);
        });
        ASSERT_EQ(biases.size(), c.biases);
        EXPECT_FALSE(biases.front().widensOnly);
        for (std::size_t k = 1; k < biases.size(); ++k)
            EXPECT_TRUE(biases[k].widensOnly);
        if (c.angleNoise == 0.0) {
            EXPECT_NEAR(biases.front().noise, c.rangeNoise, 0.15 * c.rangeNoise);
        }
        // The bias of range noise alone holds the whole scatter: the fit is
        // corrected by no more than that.
        EXPECT_LT(biases.front().unknowns[0], 0.0);
    }
}
