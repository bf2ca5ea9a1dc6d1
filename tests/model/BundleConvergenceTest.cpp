// When a bundle adjustment stops: the last five deviations have settled.
#include "model/scenetree/BundleConvergence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The answers for a series of deviations, one per pass.
std::vector<bool> answers(const std::vector<double>& deviations)
{
    BundleConvergence convergence;
    std::vector<bool> out;
    for (double d : deviations)
        out.push_back(convergence.converged(d));
    return out;
}

} // namespace

TEST(BundleConvergence, SettlesOnlyOnceFiveDeviationsChangeLittle)
{
    struct Case {
        const char* what;
        std::vector<double> deviations;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        { "a standing deviation settles with the fifth pass", { 0.002, 0.002, 0.002, 0.002, 0.002, 0.002 },
            { false, false, false, false, true, true } },
        { "zero in every pass settles too", { 0, 0, 0, 0, 0 }, { false, false, false, false, true } },
        { "falling by a millimetre a pass goes on", { 0.010, 0.009, 0.008, 0.007, 0.006, 0.005 },
            { false, false, false, false, false, false } },
        { "rising by a millimetre a pass goes on", { 0.005, 0.006, 0.007, 0.008, 0.009 },
            { false, false, false, false, false } },
        { "falling by a micrometre a pass settles", { 0.003, 0.002999, 0.002998, 0.002997, 0.002996 },
            { false, false, false, false, true } },
        { "a large early change drops out of the window",
            { 0.050, 0.0020, 0.0020, 0.0020, 0.0020, 0.0020, 0.0020 },
            { false, false, false, false, false, true, true } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answers(c.deviations), c.expected) << c.what;
}

TEST(BundleConvergence, ResetForgetsEarlierPasses)
{
    BundleConvergence convergence;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(convergence.converged(0.001));
    convergence.reset();
    EXPECT_FALSE(convergence.converged(0.001));
}
