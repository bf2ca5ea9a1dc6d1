/*
 * Checks the least-squares quadratic over a square window and the quantities derived from it: its
 * principal axes and its stationary point. Images are sampled from known coefficients, so the fit
 * can be compared with exact values instead of stored results. Both derived quantities also have a
 * raw variant that signals by its return value when the cross term is zero, and the tests compare
 * it with the variant that handles this case.
 */
#include "registration/WindowQuadratic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

double evaluate(const WindowQuadratic& k, double x, double y)
{
    // The squared terms carry no factor of one half, so the second derivatives are 2 kxx and 2 kyy
    // but plain kxy. The tests below depend on this.
    return k.k0 + k.kx * x + k.ky * y + k.kxx * x * x + k.kyy * y * y + k.kxy * x * y;
}

// An image holding the quadratic k centred on (row, column).
std::vector<double> sampled(const WindowQuadratic& k, int width, int height, int row, int column)
{
    std::vector<double> image(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image[static_cast<std::size_t>(r) * width + c] = evaluate(k, c - column, r - row);
    return image;
}

void expectCoefficients(const WindowQuadratic& got, const WindowQuadratic& want, double tolerance)
{
    EXPECT_NEAR(got.k0, want.k0, tolerance);
    EXPECT_NEAR(got.kx, want.kx, tolerance);
    EXPECT_NEAR(got.ky, want.ky, tolerance);
    EXPECT_NEAR(got.kxx, want.kxx, tolerance);
    EXPECT_NEAR(got.kyy, want.kyy, tolerance);
    EXPECT_NEAR(got.kxy, want.kxy, tolerance);
}

TEST(WindowQuadratic, RecoversAQuadraticForEveryWindowSize)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coefficient(-5.0, 5.0);
    // The largest window, 11, reaches five pixels each way: rows 1 to 11 and columns 2 to 12,
    // still inside the 15 x 13 image.
    for (int n : { 3, 5, 7, 9, 11 }) {
        for (int trial = 0; trial < 5; ++trial) {
            const WindowQuadratic want { coefficient(random), coefficient(random), coefficient(random),
                coefficient(random), coefficient(random), coefficient(random) };
            const std::vector<double> image = sampled(want, 15, 13, 6, 7);
            WindowQuadratic got;
            // The centre is passed row first, but the image size width first.
            ASSERT_EQ(fitWindowQuadratic(6, 7, image.data(), 15, 13, n, got), 0) << n;
            expectCoefficients(got, want, 1e-9);
        }
    }
}

TEST(WindowQuadratic, CrossTermAloneAndConstantWindows)
{
    WindowQuadratic cross;
    cross.kxy = 1.0;
    std::vector<double> image = sampled(cross, 5, 5, 2, 2);
    WindowQuadratic got;
    ASSERT_EQ(fitWindowQuadratic(2, 2, image.data(), 5, 5, 5, got), 0);
    expectCoefficients(got, cross, 1e-12);

    std::vector<double> flat(25, 3.5);
    ASSERT_EQ(fitWindowQuadratic(2, 2, flat.data(), 5, 5, 5, got), 0);
    WindowQuadratic constant;
    constant.k0 = 3.5;
    expectCoefficients(got, constant, 1e-12);

    std::vector<double> zeros(25, 0.0);
    // A window of zeros is refused with 1, although the constant 3.5 above is fitted normally.
    EXPECT_EQ(fitWindowQuadratic(2, 2, zeros.data(), 5, 5, 5, got), 1);
}

TEST(WindowQuadratic, RefusedWindowsLeaveTheResultAlone)
{
    std::vector<double> image(20 * 20, 1.0);
    // Six different values, so a partial write or a swapped coefficient in a refused window shows
    // up.
    const WindowQuadratic marker { 1, 2, 3, 4, 5, 6 };
    struct Case {
        int row, column, n;
        bool fitted, untouched;
    };
    // Size 5 needs two pixels on each side: row 2 uses rows 0 to 4 and row 17 uses 15 to 19, while
    // rows 1 and 18 would leave the image. Size 13 fits inside the image but is refused later,
    // with the result already zeroed.
    const Case cases[] = {
        { 2, 10, 5, true, false }, // touching the top edge
        { 1, 10, 5, false, true }, // one row beyond it
        { 17, 17, 5, true, false }, // touching the bottom right
        { 18, 10, 5, false, true }, { 10, 10, 4, false, true }, // even size
        { 10, 10, 1, false, true }, { 10, 10, 13, false, false }, // no weights: all zero
    };
    for (const Case& t : cases) {
        WindowQuadratic out = marker;
        EXPECT_EQ(fitWindowQuadratic(t.row, t.column, image.data(), 20, 20, t.n, out), t.fitted ? 0 : 1)
            << t.row << " " << t.column << " " << t.n;
        if (t.untouched)
            expectCoefficients(out, marker, 0.0);
        else if (!t.fitted)
            expectCoefficients(out, WindowQuadratic(), 0.0);
    }
}

// H u = lambda u for both axes, with the larger magnitude first.
void expectEigenPairs(const WindowQuadratic& q, const QuadraticAxes& axes)
{
    // The Hessian is [[a, c], [c, b]] with a = 2 kxx, b = 2 kyy and c = kxy.
    const double a = 2.0 * q.kxx, b = 2.0 * q.kyy, c = q.kxy;
    EXPECT_GE(std::fabs(axes.lambda1), std::fabs(axes.lambda2));
    const double pairs[2][3] = { { axes.lambda1, axes.u1x, axes.u1y }, { axes.lambda2, axes.u2x, axes.u2y } };
    for (const auto& p : pairs) {
        // Without the unit length check a zero vector would satisfy both equations below. The sign
        // of an axis is left open.
        EXPECT_NEAR(std::hypot(p[1], p[2]), 1.0, 1e-12);
        EXPECT_NEAR(a * p[1] + c * p[2], p[0] * p[1], 1e-9);
        EXPECT_NEAR(c * p[1] + b * p[2], p[0] * p[2], 1e-9);
    }
}

TEST(WindowQuadratic, PrincipalAxesAreTheEigenvectorsOfTheHessian)
{
    // The fifth entry has eigenvalues 1 and -4, so the y axis must come first. The last one has
    // equal curvatures, where dividing by the tiny cross term could go wrong.
    const WindowQuadratic cases[] = {
        { 0, 0, 0, 1.0, -2.0, 0.7 }, { 0, 0, 0, -3.0, 1.0, 0.1 }, { 0, 0, 0, 0.0, 0.0, 1.0 },
        { 0, 0, 0, 2.0, -0.5, 0.0 }, // diagonal: the coordinate axes
        { 0, 0, 0, 0.5, -2.0, 0.0 }, { 0, 0, 0, 1.0, 1.0, 1e-300 }, // a vanishing cross term
    };
    for (const WindowQuadratic& q : cases) {
        SCOPED_TRACE(q.kxy);
        const QuadraticAxes axes = principalAxes(q);
        expectEigenPairs(q, axes);
        QuadraticAxes raw;
        // The raw variant is compared only when it reports success, which excludes the entries
        // without a cross term.
        if (principalAxesRaw(q, raw)) {
            EXPECT_DOUBLE_EQ(raw.lambda1, axes.lambda1);
            EXPECT_DOUBLE_EQ(raw.lambda2, axes.lambda2);
        }
    }
    QuadraticAxes raw;
    // For this diagonal matrix the raw variant returns false but still fills in valid axes, with
    // eigenvalues 4 and -1.
    EXPECT_FALSE(principalAxesRaw(cases[3], raw));
    expectEigenPairs(cases[3], raw);
}

TEST(WindowQuadratic, StationaryOffsetFindsTheVertex)
{
    struct Case {
        double kxx, kyy, kxy, x0, y0;
    };
    const Case cases[] = {
        { -1.0, 1.0, 0.3, 0.4, -0.7 }, // a saddle
        { 2.0, 3.0, -1.0, -1.2, 0.25 }, // a valley
        { 1.5, -0.5, 0.0, 0.6, 1.1 }, // no cross term
        { 0.0, 0.0, 2.0, -0.3, 0.45 }, // the pure saddle x y
    };
    for (const Case& t : cases) {
        // f = kxx (x - x0)^2 + kyy (y - y0)^2 + kxy (x - x0)(y - y0) + 7
        WindowQuadratic q;
        q.kxx = t.kxx;
        q.kyy = t.kyy;
        q.kxy = t.kxy;
        // Linear terms from expanding f, which make the gradient vanish at (x0, y0). For the first
        // case kx = 0.8 + 0.21 = 1.01 and ky = 1.4 - 0.12 = 1.28.
        q.kx = -2.0 * t.kxx * t.x0 - t.kxy * t.y0;
        q.ky = -2.0 * t.kyy * t.y0 - t.kxy * t.x0;
        q.k0 = 7.0 + t.kxx * t.x0 * t.x0 + t.kyy * t.y0 * t.y0 + t.kxy * t.x0 * t.y0;
        // Starts at a value no case expects, so an output left unwritten fails the check.
        double dx = 9.0, dy = 9.0;
        stationaryOffset(q, dx, dy);
        EXPECT_NEAR(dx, t.x0, 1e-9) << t.kxy;
        EXPECT_NEAR(dy, t.y0, 1e-9) << t.kxy;
        dx = dy = 9.0;
        const bool defined = stationaryOffsetRaw(q, dx, dy);
        // Without a cross term the raw variant returns false and sets both offsets to zero, even
        // though the vertex exists.
        EXPECT_EQ(defined, t.kxy != 0.0);
        EXPECT_NEAR(dx, defined ? t.x0 : 0.0, 1e-9);
        EXPECT_NEAR(dy, defined ? t.y0 : 0.0, 1e-9);
    }
}

TEST(WindowQuadratic, NoStepAlongAFlatAxis)
{
    // A ridge: curved along x only, sloping along y.
    WindowQuadratic q;
    q.kxx = 1.0;
    q.kx = -1.0;
    q.ky = 0.5;
    double dx = 0.0, dy = 0.0;
    // Along x the vertex is at -kx / (2 kxx) = 0.5. Along y there is slope but no curvature, so no
    // finite step leads to a stationary point and dy must be exactly zero.
    stationaryOffset(q, dx, dy);
    EXPECT_NEAR(dx, 0.5, 1e-12);
    EXPECT_EQ(dy, 0.0);
}

} // namespace
