/*
 * Finds four candidate saddles in a patch of intensities and refines them below the pixel. Both
 * fits write a score image while they feed a sorted list of four candidates, and fit again round
 * the candidates once that image is complete. They differ in score formula, border handling and in
 * what a failed refinement gives back. No state outlives a call.
 */
#include "registration/TargetCentreFit.h"

#include "registration/WindowQuadratic.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double StartScore = 10000.0;
// A refinement that moves this far along both axes has left the saddle.
constexpr double LargestRefinement = 3.0;

// Gives the list four entries from the start: the centre and three corners that lie just past the
// last column or row. A pixel has to score below StartScore to replace one.
void startCandidates(SaddleCandidate candidates[4], int width, int height)
{
    candidates[0] = { width / 2.0, height / 2.0, StartScore };
    candidates[1] = { double(width), 0.0, StartScore };
    candidates[2] = { 0.0, double(height), StartScore };
    candidates[3] = { double(width), double(height), StartScore };
}

void sortCandidates(SaddleCandidate candidates[4])
{
    // Stable, so that of two equal scores the one already ahead stays ahead.
    std::stable_sort(candidates, candidates + 4,
        [](const SaddleCandidate& a, const SaddleCandidate& b) { return a.score < b.score; });
}

// The median filter, or a plain copy when the size is not one it knows.
std::vector<double> filtered(const double* image, int width, int height, int medianSize)
{
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<double> out(count);
    if (medianFilter(image, width, height, medianSize, out.data()) != 0)
        std::copy(image, image + count, out.begin());
    return out;
}

// Both axes must exceed the limit: (4, 5) becomes (0, 0), while (10, 1) stays. A NaN fails the
// comparison and passes through.
void discardLongSteps(double& dx, double& dy)
{
    if (std::fabs(dx) > LargestRefinement && std::fabs(dy) > LargestRefinement) {
        dx = 0.0;
        dy = 0.0;
    }
}

} // namespace

void updateSaddleCandidates(SaddleCandidate candidates[4], double x, double y, double score, double mergeRadius)
{
    // The last entry is the worst, so one test settles whether the pixel can enter. The negation
    // turns a NaN score away too.
    if (!(score < candidates[3].score))
        return;
    const double r2 = mergeRadius * mergeRadius;
    for (int i = 0; i < 4; ++i) {
        const double ex = x - candidates[i].x, ey = y - candidates[i].y;
        // Strict: with a radius of 5, an offset of (3, 4) gives 25 and counts as apart. The first
        // near entry, from the best down, ends the search whether it is replaced or not.
        if (ex * ex + ey * ey < r2) {
            if (candidates[i].score > score) {
                candidates[i] = { x, y, score };
                sortCandidates(candidates);
            }
            return;
        }
    }
    candidates[3] = { x, y, score };
    sortCandidates(candidates);
}

int medianFilter(const double* image, int width, int height, int size, double* out)
{
    if (size < 1 || size > 3)
        return 1;
    if (width <= 0 || height <= 0)
        return 0;
    // The neighbourhood of (x, y) runs from -(size - 1) / 2 to size / 2.
    const int before = (size - 1) / 2, after = size / 2;
    // Counted from zero, this is entry 1 of 4 for size 2 and entry 4 of 9 for size 3.
    const int middle = (size * size - 1) / 2;
    double values[9];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (y - before < 0 || x - before < 0 || y + after >= height || x + after >= width) {
                out[i] = image[i];
                continue;
            }
            int k = 0;
            for (int v = -before; v <= after; ++v)
                for (int u = -before; u <= after; ++u)
                    values[k++] = image[static_cast<std::size_t>(y + v) * width + (x + u)];
            std::nth_element(values, values + middle, values + k);
            out[i] = values[middle];
        }
    return 0;
}

int fitTargetCentre(const double* image, int width, int height, int medianSize, int /*scoreMode*/, int n,
    int separation, double columnOffset, double rowOffset, TargetCentreResult results[4])
{
    SaddleCandidate candidates[4];
    startCandidates(candidates, width, height);
    // Done before the early return, so that a call without an image hands back failures and not
    // old values.
    for (int i = 0; i < 4; ++i)
        results[i] = TargetCentreResult();
    if (!image || width <= 0 || height <= 0)
        return 1;

    const std::vector<double> smooth = filtered(image, width, height, medianSize);
    std::vector<double> scores(smooth.size(), 0.0);
    const int s = separation;
    WindowQuadratic q;
    for (int y = 0; y <= height - 2; ++y)
        for (int x = 0; x < width; ++x) {
            if (fitWindowQuadratic(y, x, smooth.data(), width, height, n, q) != 0)
                continue;
            const double k = q.kxx * q.kyy - q.kxy * q.kxy;
            // The score image keeps the real score in the border too, where the list gets 0,
            // because refinement windows can reach into it. Pixels whose fit failed stay 0.
            scores[static_cast<std::size_t>(y) * width + x] = k;
            // With a separation of 5 on a 20 by 20 patch, this holds for x from 5 to 14 and y from
            // 5 to 13.
            const bool inside = s <= y && y <= height - 2 - s && s <= x && x <= width - 1 - s;
            // A border pixel's 0 beats a start entry but loses to the negative score of a saddle.
            updateSaddleCandidates(candidates, x, y, inside ? k : 0.0, s);
        }

    for (int i = 0; i < 4; ++i) {
        const SaddleCandidate& c = candidates[i];
        if (fitWindowQuadratic(static_cast<int>(c.y), static_cast<int>(c.x), scores.data(), width, height, s, q) != 0)
            continue;
        double dx = 0.0, dy = 0.0;
        stationaryOffset(q, dx, dy);
        discardLongSteps(dx, dy);
        // discardLongSteps lets a NaN pass, so it is caught here and the result keeps its failure
        // values.
        if (std::isnan(dx) || std::isnan(dy))
            continue;
        results[i] = { c.x + dx + columnOffset, c.y + dy + rowOffset, c.score };
    }
    return 1;
}

void fitTargetCentreHessian(
    const double* image, int width, int height, int medianSize, int n, int m, TargetCentreResult results[4])
{
    SaddleCandidate candidates[4];
    startCandidates(candidates, width, height);
    if (image && width > 0 && height > 0) {
        const std::vector<double> smooth = filtered(image, width, height, medianSize);
        std::vector<double> scores(smooth.size(), 0.0);
        WindowQuadratic q;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (fitWindowQuadratic(y, x, smooth.data(), width, height, n, q) != 0)
                    continue;
                const double k = 4.0 * q.kxx * q.kyy - q.kxy * q.kxy;
                scores[static_cast<std::size_t>(y) * width + x] = k;
                updateSaddleCandidates(candidates, x, y, k, m + 1.0);
            }
        for (int i = 0; i < 4; ++i) {
            SaddleCandidate& c = candidates[i];
            // The order of the condition below counts: the raw offset reads q just when the fit
            // has succeeded.
            double dx = 0.0, dy = 0.0;
            // A failed fit, and a surface without cross term (whose raw axes
            // are undefined), leave the candidate where it is.
            if (fitWindowQuadratic(static_cast<int>(c.y), static_cast<int>(c.x), scores.data(), width, height, m, q)
                    != 0
                || !stationaryOffsetRaw(q, dx, dy)) {
                dx = dy = 0.0;
            }
            discardLongSteps(dx, dy);
            results[i] = { c.x + dx, c.y + dy, c.score };
        }
        return;
    }
    // Without an image the start positions come back with StartScore, which no examined pixel in
    // the list can have.
    for (int i = 0; i < 4; ++i)
        results[i] = { candidates[i].x, candidates[i].y, candidates[i].score };
}
