#include "scanfiles/RangeCurve.h"

namespace {

constexpr int kOrder = 4; // cubic

// Cox-de Boor recursion; a term over a zero-length knot span counts 0 and the
// spans are half-open, so the end of the parameter range belongs to no span
// (the caller puts the last control point there itself).
double basis(const std::vector<double>& knots, int i, int order, double t)
{
    if (order == 1)
        return (knots[i] <= t && t < knots[i + 1]) ? 1.0 : 0.0;
    double value = 0.0;
    const double left = knots[i + order - 1] - knots[i];
    if (left != 0.0)
        value += (t - knots[i]) / left * basis(knots, i, order - 1, t);
    const double right = knots[i + order] - knots[i + 1];
    if (right != 0.0)
        value += (knots[i + order] - t) / right * basis(knots, i + 1, order - 1, t);
    return value;
}

} // namespace

RangeCurve::RangeCurve() = default;

RangeCurve::~RangeCurve() = default;

bool RangeCurve::build(const double* points, int n, int sampleCount)
{
    if (!points)
        return false;
    controlPoints.clear();
    samples.clear();
    table.clear();
    if (n <= 0 || sampleCount <= 0)
        return true;

    controlPoints.assign(points, points + static_cast<size_t>(n) * 3);
    const int last = n - 1;

    // Clamped uniform knots: four zeros, then 1, 2, ... and the end knot
    // repeated.
    std::vector<double> knots(static_cast<size_t>(last) + kOrder + 1);
    for (int j = 0; j < static_cast<int>(knots.size()); ++j) {
        if (j < kOrder)
            knots[j] = 0.0;
        else if (j <= last)
            knots[j] = j - 3;
        else
            knots[j] = last - 2;
    }

    samples.assign(static_cast<size_t>(sampleCount) * 3, 0.0);
    const double step = sampleCount > 1 ? static_cast<double>(last - 2) / (sampleCount - 1) : 0.0;
    for (int s = 0; s < sampleCount - 1; ++s) {
        const double t = s * step;
        double* out = &samples[static_cast<size_t>(s) * 3];
        for (int i = 0; i <= last; ++i) {
            const double b = basis(knots, i, kOrder, t);
            if (b == 0.0)
                continue;
            for (int k = 0; k < 3; ++k)
                out[k] += b * controlPoints[static_cast<size_t>(i) * 3 + k];
        }
    }
    for (int k = 0; k < 3; ++k)
        samples[static_cast<size_t>(sampleCount - 1) * 3 + k] = controlPoints[static_cast<size_t>(last) * 3 + k];

    // The first sample beyond a threshold can only move forward as the
    // threshold grows, so one pass over the samples serves the whole table.
    table.assign(static_cast<size_t>(sampleCount), 0.0);
    int first = 0;
    for (int i = 0; i < sampleCount; ++i) {
        const double threshold = i * 0.01;
        while (first < sampleCount && !(samples[static_cast<size_t>(first) * 3] > threshold))
            ++first;
        table[i] = first < sampleCount ? samples[static_cast<size_t>(first) * 3 + 1] : 0.0;
    }
    return true;
}

double RangeCurve::valueAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(table.size()))
        return 0.0;
    return table[static_cast<size_t>(index)];
}
