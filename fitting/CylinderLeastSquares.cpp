#include "fitting/CylinderLeastSquares.h"

#include <algorithm>
#include <cmath>
#include <utility>

void cylinderCrossDirections(const Vector3d& direction, Vector3d& first, Vector3d& second)
{
    first = perpendicular(direction);
    second = cross(direction, first);
}

CylinderNormals cylinderNormals(const std::vector<Vector3d>& points, const CylinderAxis& cylinder)
{
    CylinderNormals n;
    n.at = cylinder;
    if (points.empty())
        return n;
    const Vector3d d = cylinder.direction;
    // The tilts turn the axis about its point: taken at the points' middle
    // along it, they do not move the axis there.
    double along = 0.0;
    for (const Vector3d& q : points)
        along += dot(q - cylinder.point, d);
    n.at.point = cylinder.point + d * (along / static_cast<double>(points.size()));
    Vector3d u1, u2;
    cylinderCrossDirections(d, u1, u2);
    for (const Vector3d& q : points) {
        const Vector3d e = q - n.at.point;
        const double u = dot(e, u1), v = dot(e, u2), h = dot(e, d);
        const double t = std::sqrt(u * u + v * v);
        if (!(t > 0.0))
            continue;
        const double cu = u / t, cv = v / t;
        // The distance's derivatives by the five unknowns.
        const double g[5] = { -h * cu, -h * cv, -1.0, -cu, -cv };
        const double r = t - cylinder.radius;
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 5; ++k)
                n.matrix[j * 5 + k] += g[j] * g[k];
            n.rhs[j] -= g[j] * r;
        }
        n.sumOfSquares += r * r;
        ++n.count;
    }
    return n;
}

namespace {

// Gauss-Jordan with partial pivoting on a copy: the inverse of the matrix
// applied to the columns given (five values each). False when singular.
bool invertApply(const double matrix[25], double* columns, int columnCount)
{
    double m[25];
    std::copy(matrix, matrix + 25, m);
    double scale = 0.0;
    for (int j = 0; j < 5; ++j)
        scale = std::max(scale, std::fabs(m[j * 5 + j]));
    if (!(scale > 0.0))
        return false;
    for (int c = 0; c < 5; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::fabs(m[r * 5 + c]) > std::fabs(m[pivot * 5 + c]))
                pivot = r;
        if (!(std::fabs(m[pivot * 5 + c]) > 1e-12 * scale))
            return false;
        if (pivot != c) {
            for (int k = 0; k < 5; ++k)
                std::swap(m[c * 5 + k], m[pivot * 5 + k]);
            for (int k = 0; k < columnCount; ++k)
                std::swap(columns[k * 5 + c], columns[k * 5 + pivot]);
        }
        const double inv = 1.0 / m[c * 5 + c];
        for (int k = 0; k < 5; ++k)
            m[c * 5 + k] *= inv;
        for (int k = 0; k < columnCount; ++k)
            columns[k * 5 + c] *= inv;
        for (int r = 0; r < 5; ++r) {
            if (r == c)
                continue;
            const double f = m[r * 5 + c];
            if (f == 0.0)
                continue;
            for (int k = 0; k < 5; ++k)
                m[r * 5 + k] -= f * m[c * 5 + k];
            for (int k = 0; k < columnCount; ++k)
                columns[k * 5 + r] -= f * columns[k * 5 + c];
        }
    }
    return true;
}

} // namespace

bool solveCylinderNormals(const CylinderNormals& normals, double solution[5])
{
    std::copy(normals.rhs, normals.rhs + 5, solution);
    return normals.count >= 5 && invertApply(normals.matrix, solution, 1);
}

double cylinderRadiusVarianceFactor(const CylinderNormals& normals)
{
    double unitColumn[5] = { 0.0, 0.0, 1.0, 0.0, 0.0 };
    if (normals.count < 5 || !invertApply(normals.matrix, unitColumn, 1))
        return -1.0;
    return unitColumn[2];
}

CylinderAxis stepCylinder(const CylinderAxis& cylinder, const double step[5])
{
    Vector3d u1, u2;
    cylinderCrossDirections(cylinder.direction, u1, u2);
    CylinderAxis moved;
    moved.direction = unit(cylinder.direction + u1 * step[0] + u2 * step[1]);
    moved.radius = cylinder.radius + step[2];
    moved.point = cylinder.point + u1 * step[3] + u2 * step[4];
    return moved;
}
