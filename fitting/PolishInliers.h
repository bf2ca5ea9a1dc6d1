#pragma once

// The least-squares polish the pipe and the sphere searches share: over the
// inliers of a surface among the listed points, Gauss-Newton steps (a step
// that does not lower the sum of squares is halved), then the inliers again
// in a band of three times their scatter (from the tolerance up to twice
// it), until the inliers stay the same.
//
// Shape describes one kind of surface:
//   Model                          the surface's figures
//   unknowns                       the number of unknowns of a step
//   sizeUnknown                    the unknown of the size (the radius): a
//                                  step that no longer changes it ends the
//                                  steps
//   inliersOf(points, list, m, band)  the listed points within band of m
//   sumOfSquares(used, m)          the squared distances from m's surface
//   normalsOf(used, m)             the normal equations at m, with their
//                                  sumOfSquares
//   solve(normals, delta)          the step; false when it cannot be had
//   stepped(normals, m, delta)     m moved by the step
//   usable(m)                      false for a degenerate surface

#include "math/Numerical.h"
#include "math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace polishing {

constexpr int polishPasses = 8;
constexpr int newtonSteps = 12;
constexpr double widenedBand = 3.0; // in scatters
constexpr double widestBand = 2.0; // in tolerances

// The band of the inliers about a surface from the sum of their squared
// distances from it: points that scatter nearly as widely as the tolerance
// lose their outer ones to it, on the side the fit leans to, so the band
// widens to three times their scatter, up to twice the tolerance.
inline double widenedBandOf(double sumOfSquares, std::size_t count, double tolerance)
{
    return std::clamp(widenedBand * std::sqrt(sumOfSquares / double(count)), tolerance, widestBand * tolerance);
}

// The step from normal equations of unknowns unknowns (their matrix, rhs
// and count of points), added to delta; false where fewer points than
// unknowns or a singular matrix give none.
template <int unknowns, class Normals> bool solveNormals(const Normals& normals, double delta[unknowns])
{
    double inverse[unknowns * unknowns];
    if (normals.count < unknowns || !minv(unknowns, normals.matrix, inverse))
        return false;
    for (int j = 0; j < unknowns; ++j)
        for (int k = 0; k < unknowns; ++k)
            delta[j] += inverse[j * unknowns + k] * normals.rhs[k];
    return true;
}

template <class Shape>
std::vector<int> polishInliers(const std::vector<Vector3d>& points, const std::vector<int>& list,
    typename Shape::Model& model, double tolerance)
{
    double band = tolerance;
    std::vector<int> inliers = Shape::inliersOf(points, list, model, band);
    for (int pass = 0; pass < polishPasses && int(inliers.size()) > Shape::unknowns; ++pass) {
        std::vector<Vector3d> used;
        used.reserve(inliers.size());
        for (int i : inliers)
            used.push_back(points[std::size_t(i)]);
        for (int step = 0; step < newtonSteps; ++step) {
            const auto normals = Shape::normalsOf(used, model);
            double delta[Shape::unknowns] = {};
            if (!Shape::solve(normals, delta))
                break;
            // Halve a step that does not lower the sum of squares.
            bool lowered = false;
            for (int halving = 0; halving < 6 && !lowered; ++halving) {
                const typename Shape::Model moved = Shape::stepped(normals, model, delta);
                if (Shape::usable(moved) && Shape::sumOfSquares(used, moved) < normals.sumOfSquares) {
                    model = moved;
                    lowered = true;
                }
                for (double& d : delta)
                    d *= 0.5;
            }
            if (!lowered || std::fabs(delta[Shape::sizeUnknown]) < 1e-9)
                break;
        }
        band = widenedBandOf(Shape::sumOfSquares(used, model), used.size(), tolerance);
        std::vector<int> again = Shape::inliersOf(points, list, model, band);
        if (again == inliers)
            break;
        inliers.swap(again);
    }
    return inliers;
}

} // namespace polishing
