#include "registration/WindowQuadratic.h"

#include <cmath>

namespace {

constexpr int LargestWindow = 11;

// The constant factors of the closed-form least-squares fit of a window of
// half size h: with s2 = sum of t^2 and m = the mean of t^2 over t = -h .. h,
// kx = sum(x f) / (n s2), kxy = sum(x y f) / s2^2,
// kxx = sum((x^2 - m) f) / (n sum((t^2 - m)^2)), k0 = mean(f) - m (kxx + kyy).
struct WindowWeights {
    double linear; // 1 / (n s2)
    double cross; // 1 / s2^2
    double square; // 1 / (n sum((t^2 - m)^2))
    double mean; // 1 / n^2
    double m;
};

WindowWeights weightsFor(int n)
{
    const int h = n / 2;
    const double s2 = h * (h + 1.0) * (2.0 * h + 1.0) / 3.0;
    const double m = h * (h + 1.0) / 3.0;
    double spread = 0.0;
    for (int t = -h; t <= h; ++t)
        spread += (t * t - m) * (t * t - m);
    return { 1.0 / (n * s2), 1.0 / (s2 * s2), 1.0 / (n * spread), 1.0 / (double(n) * n), m };
}

const WindowWeights& weights(int n)
{
    static const WindowWeights table[] = { weightsFor(3), weightsFor(5), weightsFor(7), weightsFor(9), weightsFor(11) };
    return table[(n - 3) / 2];
}

} // namespace

int fitWindowQuadratic(int row, int column, const double* image, int width, int height, int n, WindowQuadratic& out)
{
    if (n < 3 || n % 2 == 0 || !image)
        return 1;
    const int h = n / 2;
    if (row - h < 0 || row + h > height - 1 || column - h < 0 || column + h > width - 1)
        return 1;
    out = WindowQuadratic();
    if (n > LargestWindow)
        return 1;

    const WindowWeights& w = weights(n);
    double columnSums[LargestWindow] = {};
    double rowSums[LargestWindow] = {};
    double sumXY = 0.0;
    double total = 0.0;
    for (int y = -h; y <= h; ++y) {
        const double* line = image + static_cast<long long>(row + y) * width + column;
        double rowSum = 0.0;
        double rowMoment = 0.0;
        for (int x = -h; x <= h; ++x) {
            const double f = line[x];
            rowSum += f;
            rowMoment += x * f;
            columnSums[x + h] += f;
        }
        rowSums[y + h] = rowSum;
        sumXY += y * rowMoment;
        total += rowSum;
    }
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumYY = 0.0;
    for (int t = -h; t <= h; ++t) {
        const double centred = t * t - w.m;
        sumX += t * columnSums[t + h];
        sumY += t * rowSums[t + h];
        sumXX += centred * columnSums[t + h];
        sumYY += centred * rowSums[t + h];
    }
    out.kx = sumX * w.linear;
    out.ky = sumY * w.linear;
    out.kxy = sumXY * w.cross;
    out.kxx = sumXX * w.square;
    out.kyy = sumYY * w.square;
    out.k0 = total * w.mean - w.m * (out.kxx + out.kyy);
    const bool fitted
        = out.k0 != 0.0 || out.kx != 0.0 || out.ky != 0.0 || out.kxx != 0.0 || out.kyy != 0.0 || out.kxy != 0.0;
    return fitted ? 0 : 1;
}

namespace {

void eigenvalues(const WindowQuadratic& q, QuadraticAxes& axes)
{
    const double a = 2.0 * q.kxx, b = 2.0 * q.kyy, c = q.kxy;
    const double d = std::sqrt((a - b) * (a - b) + 4.0 * c * c);
    const double lower = (a + b - d) / 2.0;
    const double upper = (a + b + d) / 2.0;
    if (std::fabs(upper) > std::fabs(lower)) {
        axes.lambda1 = upper;
        axes.lambda2 = lower;
    } else {
        axes.lambda1 = lower;
        axes.lambda2 = upper;
    }
}

// The unit eigenvector of lambda for a non-zero cross term c, taken from the
// better conditioned of the two rows of (H - lambda) so that a tiny c does
// not blow up; turned to point to positive x (or positive y on the y axis).
void stableDirection(double a, double b, double c, double lambda, double& ux, double& uy)
{
    double vx = c, vy = lambda - a;
    const double wx = lambda - b, wy = c;
    if (std::hypot(wx, wy) > std::hypot(vx, vy)) {
        vx = wx;
        vy = wy;
    }
    const double norm = std::hypot(vx, vy);
    if (vx < 0.0 || (vx == 0.0 && vy < 0.0))
        vx = -vx, vy = -vy;
    ux = vx / norm;
    uy = vy / norm;
}

// The same straight from the first row: (1, (lambda - a) / c), normalised.
void rawDirection(double a, double c, double lambda, double& ux, double& uy)
{
    const double g = (lambda - a) / c;
    const double norm = std::sqrt(1.0 + g * g);
    ux = 1.0 / norm;
    uy = g / norm;
}

// t of the vertex of f along t u, with the curvature q along u.
double stepAlong(const WindowQuadratic& k, double ux, double uy, bool exactZeroOnly)
{
    const auto f = [&k](double x, double y) {
        return k.k0 + k.kx * x + k.ky * y + k.kxx * x * x + k.kyy * y * y + k.kxy * x * y;
    };
    const double forward = f(ux, uy);
    const double backward = f(-ux, -uy);
    const double slope = 0.5 * (forward - backward);
    const double curvature = 0.5 * (forward + backward) - k.k0;
    if (exactZeroOnly ? curvature == 0.0 : std::fabs(curvature) < 1e-7)
        return 0.0;
    return -slope / (2.0 * curvature);
}

void offsetAlongAxes(const WindowQuadratic& q, const QuadraticAxes& axes, bool exactZeroOnly, double& dx, double& dy)
{
    const double t1 = stepAlong(q, axes.u1x, axes.u1y, exactZeroOnly);
    const double t2 = stepAlong(q, axes.u2x, axes.u2y, exactZeroOnly);
    dx = t1 * axes.u1x + t2 * axes.u2x;
    dy = t1 * axes.u1y + t2 * axes.u2y;
}

} // namespace

QuadraticAxes principalAxes(const WindowQuadratic& q)
{
    QuadraticAxes axes;
    eigenvalues(q, axes);
    if (std::fabs(q.kxy) > 0.0) {
        const double a = 2.0 * q.kxx, b = 2.0 * q.kyy;
        stableDirection(a, b, q.kxy, axes.lambda1, axes.u1x, axes.u1y);
        // The Hessian is symmetric: the second axis is square to the first.
        axes.u2x = -axes.u1y;
        axes.u2y = axes.u1x;
        if (axes.u2x < 0.0 || (axes.u2x == 0.0 && axes.u2y < 0.0))
            axes.u2x = -axes.u2x, axes.u2y = -axes.u2y;
        return axes;
    }
    // A diagonal Hessian: its eigenvectors are the coordinate axes, the x
    // axis belonging to 2 kxx.
    const double a = 2.0 * q.kxx, b = 2.0 * q.kyy;
    const bool firstIsX = std::fabs(axes.lambda1 - a) <= std::fabs(axes.lambda1 - b);
    axes.u1x = firstIsX ? 1.0 : 0.0;
    axes.u1y = firstIsX ? 0.0 : 1.0;
    axes.u2x = firstIsX ? 0.0 : 1.0;
    axes.u2y = firstIsX ? 1.0 : 0.0;
    return axes;
}

bool principalAxesRaw(const WindowQuadratic& q, QuadraticAxes& out)
{
    if (q.kxy == 0.0) {
        out = principalAxes(q);
        return false;
    }
    eigenvalues(q, out);
    const double a = 2.0 * q.kxx;
    rawDirection(a, q.kxy, out.lambda1, out.u1x, out.u1y);
    rawDirection(a, q.kxy, out.lambda2, out.u2x, out.u2y);
    return true;
}

void stationaryOffset(const WindowQuadratic& q, double& dx, double& dy)
{
    offsetAlongAxes(q, principalAxes(q), false, dx, dy);
}

bool stationaryOffsetRaw(const WindowQuadratic& q, double& dx, double& dy)
{
    QuadraticAxes axes;
    if (!principalAxesRaw(q, axes)) {
        dx = 0.0;
        dy = 0.0;
        return false;
    }
    offsetAlongAxes(q, axes, true, dx, dy);
    return true;
}
