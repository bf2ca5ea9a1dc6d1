/*
 * Estimates the covariance of a least-squares fit by leaving out one block of observations at a
 * time, the block jackknife. Observations are summed into normal equations per block, so a fit
 * without one block needs only a subtraction from the total and not a second pass over the data.
 * The scatter of those fits gives the covariance, and a two-way grid index supplies block numbers
 * for the observations.
 */
#include "fitting/FitSpread.h"

#include "math/Numerical.h"

#include <algorithm>
#include <cmath>

namespace fitspread {

BlockResampling::BlockResampling(int unknownCount)
    : unknowns(unknownCount)
{
}

void BlockResampling::add(int block, const double* g, double r)
{
    // With more unknowns than the fixed arrays in covariance() can hold nothing is stored, so its
    // loops never index past them.
    if (block < 0 || unknowns > mostUnknowns)
        return;
    if (std::size_t(block) >= blocks.size())
        blocks.resize(std::size_t(block) + 1);
    Sums& b = blocks[std::size_t(block)];
    // The matrix is symmetric: its upper half is summed, the lower filled
    // in from it where a fit without a block is made.
    for (int j = 0; j < unknowns; ++j) {
        for (int k = j; k < unknowns; ++k)
            b.matrix[j * unknowns + k] += g[j] * g[k];
        // The minus sign makes the solution the step that lowers the residuals: with one
        // observation, g = 2 and r = 4 give -8 / 4 = -2.
        b.rhs[j] -= g[j] * r;
    }
    ++b.count;
}

bool BlockResampling::covariance(double* out) const
{
    Sums all;
    int filled = 0;
    for (const Sums& b : blocks) {
        if (b.count == 0)
            continue;
        ++filled;
        for (int j = 0; j < unknowns * unknowns; ++j)
            all.matrix[j] += b.matrix[j];
        for (int j = 0; j < unknowns; ++j)
            all.rhs[j] += b.rhs[j];
        all.count += b.count;
    }
    // Numbers skipped by add() leave empty blocks, which must not count as resamples. Each false
    // return comes before out is first written.
    if (filled < fewestBlocks)
        return false;
    // The fit without each block: one step of the normal equations of the
    // others from the fit of all.
    std::vector<double> steps;
    double mean[mostUnknowns] = {};
    for (const Sums& b : blocks) {
        if (b.count == 0)
            continue;
        double matrix[mostUnknowns * mostUnknowns], inverse[mostUnknowns * mostUnknowns];
        for (int j = 0; j < unknowns; ++j)
            for (int k = j; k < unknowns; ++k)
                matrix[j * unknowns + k] = matrix[k * unknowns + j]
                    = all.matrix[j * unknowns + k] - b.matrix[j * unknowns + k];
        if (!minv(unknowns, matrix, inverse))
            return false;
        for (int j = 0; j < unknowns; ++j) {
            double step = 0.0;
            for (int k = 0; k < unknowns; ++k)
                step += inverse[j * unknowns + k] * (all.rhs[k] - b.rhs[k]);
            if (!std::isfinite(step))
                return false;
            steps.push_back(step);
            mean[j] += step / filled;
        }
    }
    // The fits share most of their data and so scatter too little; the jackknife sums their
    // squares with (n - 1) / n, 0.8 for five blocks, instead of dividing by n - 1.
    const double share = double(filled - 1) / double(filled);
    std::fill(out, out + unknowns * unknowns, 0.0);
    for (int b = 0; b < filled; ++b)
        for (int j = 0; j < unknowns; ++j)
            for (int k = 0; k < unknowns; ++k)
                out[j * unknowns + k] += share * (steps[std::size_t(b * unknowns + j)] - mean[j])
                    * (steps[std::size_t(b * unknowns + k)] - mean[k]);
    return true;
}

int blockOf(double first, double firstLow, double firstHigh, int firstSteps, double second, double secondLow,
    double secondHigh, int secondSteps)
{
    const auto step = [](double value, double low, double high, int steps) {
        if (!(high > low))
            return 0;
        // A value at the upper bound would land one past the end: with 0 to 10 in 4 steps, 10
        // gives 4 and is held at 3. The step count must be at least 1.
        return std::clamp(int(std::floor((value - low) / (high - low) * steps)), 0, steps - 1);
    };
    return step(first, firstLow, firstHigh, firstSteps) * secondSteps + step(second, secondLow, secondHigh, secondSteps);
}

} // namespace fitspread
