// When a bundle adjustment stops: the moves of the last passes say the poses
// are within a fifth of a millimetre of where the passes lead.
#include "model/scenetree/BundleConvergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The answers for a series of moves, one per pass, in millimetres.
std::vector<bool> answers(const std::vector<double>& movesMm)
{
    BundleConvergence convergence;
    std::vector<bool> out;
    for (double m : movesMm)
        out.push_back(convergence.converged(m / 1000.0));
    return out;
}

// False before the pass of that index, true from it on; never with -1.
std::vector<bool> settlingFrom(int first, size_t count)
{
    std::vector<bool> out(count, false);
    for (size_t i = 0; first >= 0 && i < count; ++i)
        out[i] = int(i) >= first;
    return out;
}

} // namespace

TEST(BundleConvergence, SettlesOnlyWhenTheDistanceStillToGoIsSmall)
{
    struct Case {
        const char* what;
        std::vector<double> movesMm;
        int settlesAt; // the index of the first pass that ends the run, -1 none
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // Halving: a move of m leaves m still to go.
        { "halving moves settle once the last is below a fifth of a millimetre",
            { 80, 40, 20, 10, 5, 2.5, 1.25, 0.625, 0.3125, 0.15625, 0.078 }, 9 },
        // A hundredth less each pass: 0.1 mm a pass leaves about 10 mm to go.
        { "small moves that barely shrink go on", { 0.110, 0.109, 0.108, 0.107, 0.106, 0.105, 0.104, 0.103, 0.102 },
            -1 },
        { "moves that do not shrink go on", std::vector<double>(10, 0.05), -1 },
        { "growing moves go on", { 0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4, 12.8, 25.6 }, -1 },
        { "no move at all settles once the window is full", std::vector<double>(10, 0.0),
            BundleConvergence::Window - 1 },
        { "rounding-sized moves settle whatever their trend",
            { 0.001, 0.0015, 0.001, 0.0012, 0.0011, 0.0014, 0.0009, 0.0013 }, 7 },
        { "a large early move does not hide moves that stand still", { 300, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, -1 },
        { "nor does it count once the moves shrink", { 300, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078 },
            7 },
        { "a pass that happened to move little does not end the run",
            { 2, 1.9, 0.05, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1 }, -1 },
        { "a move that is not a number never settles while it is held", { 0, 0, nan, 0, 0, 0, 0, 0, 0, 0, 0 }, 10 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answers(c.movesMm), settlingFrom(c.settlesAt, c.movesMm.size())) << c.what;
}

TEST(BundleConvergence, EstimatesTheGeometricTail)
{
    // Moves shrinking by q = 0.8 a pass: m q / (1 - q) = 4 m.
    BundleConvergence convergence;
    double m = 0.010;
    for (int i = 0; i < BundleConvergence::Window; ++i, m *= 0.8)
        convergence.converged(m);
    EXPECT_NEAR(convergence.remaining(), 4.0 * 0.010 * std::pow(0.8, BundleConvergence::Window - 1), 1e-12);
}

TEST(BundleConvergence, ResetForgetsEarlierPasses)
{
    BundleConvergence convergence;
    for (int i = 0; i < BundleConvergence::Window - 1; ++i)
        EXPECT_FALSE(convergence.converged(0.0));
    convergence.reset();
    EXPECT_FALSE(convergence.converged(0.0));
    EXPECT_TRUE(std::isinf(convergence.remaining()));
}
