/*
 * Fits a cylinder to points by Gauss-Newton steps: each point's distance from the surface is
 * linearised in five unknowns, the normal equations are summed and solved, and the solution is
 * applied as a step. The axis point is first slid along the axis, so a step belongs to the
 * returned at, not to the cylinder passed in. stepCylinderBy repeats this a fixed number of times,
 * with no test for convergence.
 */
#include "fitting/CylinderLeastSquares.h"

#include "math/Numerical.h"

#include <cmath>

void cylinderCrossDirections(const Vector3d& direction, Vector3d& first, Vector3d& second)
{
    first = perpendicular(direction);
    // The derivatives and the step both take their directions from here; were they to differ, a
    // solution would be applied along other directions than it was solved for.
    second = cross(direction, first);
}

CylinderNormals cylinderNormals(const std::vector<Vector3d>& points, const CylinderEstimate& cylinder,
    const std::vector<double>* weights, double* squaresMoments)
{
    CylinderNormals n;
    n.at = cylinder;
    const auto weightOf = [weights](std::size_t i) { return weights ? (*weights)[i] : 1.0; };
    const Vector3d d = cylinder.direction;
    // The tilts turn the axis about its point: taken at the points' middle
    // along it, they do not move the axis there.
    double along = 0.0, weightSum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        along += weightOf(i) * dot(points[i] - cylinder.point, d);
        weightSum += weightOf(i);
    }
    // Negated so that a NaN sum also returns here, with a count of zero that the solver refuses.
    if (!(weightSum > 0.0))
        return n;
    n.at.point = cylinder.point + d * (along / weightSum);
    Vector3d u1, u2;
    cylinderCrossDirections(d, u1, u2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double w = weightOf(i);
        const Vector3d e = points[i] - n.at.point;
        const double u = dot(e, u1), v = dot(e, u2), h = dot(e, d);
        const double t = std::sqrt(u * u + v * v);
        // A point on the axis has no outward direction, and u / t would divide by zero.
        if (!(t > 0.0) || !(w > 0.0))
            continue;
        const double cu = u / t, cv = v / t;
        // The distance's derivatives by the five unknowns.
        const double g[5] = { -h * cu, -h * cv, -1.0, -cu, -cv };
        // Positive outside the surface. Points spread evenly round and along, all 0.01 outside,
        // have r = 0.01 and g[2] = -1, which solves to a radius step of +0.01.
        const double r = t - cylinder.radius;
        if (weights) {
            for (int j = 0; j < 5; ++j) {
                for (int k = 0; k < 5; ++k)
                    n.matrix[j * 5 + k] += w * g[j] * g[k];
                n.rhs[j] -= w * g[j] * r;
            }
            if (squaresMoments)
                for (int j = 0; j < 25; ++j)
                    squaresMoments[j] += w * g[j / 5] * g[j % 5] * r * r;
        } else {
            // Unweighted, both matrices are symmetric term by term: their
            // upper halves are summed, the lower ones copied after.
            for (int j = 0; j < 5; ++j) {
                for (int k = j; k < 5; ++k)
                    n.matrix[j * 5 + k] += g[j] * g[k];
                n.rhs[j] -= g[j] * r;
            }
            if (squaresMoments)
                for (int j = 0; j < 5; ++j)
                    for (int k = j; k < 5; ++k)
                        squaresMoments[j * 5 + k] += g[j] * g[k] * r * r;
        }
        n.sumOfSquares += w * r * r;
        ++n.count;
    }
    if (!weights)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < j; ++k) {
                n.matrix[j * 5 + k] = n.matrix[k * 5 + j];
                if (squaresMoments)
                    squaresMoments[j * 5 + k] = squaresMoments[k * 5 + j];
            }
    return n;
}

bool solveCylinderNormals(const CylinderNormals& normals, double solution[5])
{
    double inverse[25];
    if (!cylinderNormalsInverse(normals, inverse))
        return false;
    for (int j = 0; j < 5; ++j) {
        solution[j] = 0.0;
        for (int k = 0; k < 5; ++k)
            solution[j] += inverse[j * 5 + k] * normals.rhs[k];
    }
    return true;
}

bool cylinderNormalsInverse(const CylinderNormals& normals, double inverse[25])
{
    // Fewer than five contributing points cannot fix five unknowns; the count leaves out points
    // skipped above.
    return normals.count >= 5 && minv(5, normals.matrix, inverse);
}

CylinderEstimate stepCylinder(const CylinderEstimate& cylinder, const double step[5])
{
    Vector3d u1, u2;
    cylinderCrossDirections(cylinder.direction, u1, u2);
    CylinderEstimate moved;
    // A tilt lengthens the vector: 0.1 along one direction gives sqrt(1.01), about 1.005.
    moved.direction = unit(cylinder.direction + u1 * step[0] + u2 * step[1]);
    moved.radius = cylinder.radius + step[2];
    moved.point = cylinder.point + u1 * step[3] + u2 * step[4];
    return moved;
}

bool stepCylinderBy(const std::vector<Vector3d>& points, CylinderEstimate& cylinder, int steps, CylinderNormals& last)
{
    for (int k = 0; k < steps; ++k) {
        const CylinderNormals normals = cylinderNormals(points, cylinder);
        double step[5];
        // On failure the cylinder keeps the steps already made and last is not written.
        if (!solveCylinderNormals(normals, step) || !std::isfinite(step[0]) || !std::isfinite(step[1])
            || !std::isfinite(step[2]))
            return false;
        cylinder = stepCylinder(normals.at, step);
        cylinder.direction = unit(cylinder.direction);
    }
    // The last step moved the cylinder, so the equations are summed anew; with steps at 0 this is
    // the only evaluation.
    last = cylinderNormals(points, cylinder);
    return true;
}
