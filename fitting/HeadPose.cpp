/*
 * Derives a levelling rotation from three recorded head inclinations and offers small rotation
 * solvers beside it. The parameter lookup feeds three angle triples, each becomes a matrix, and
 * the turns between successive matrices each yield an axis through the eigenvector solver. The
 * mean of the two axes is then turned upright, and that turn becomes the pose. The remaining
 * functions keep no state and work on plain vectors and row-major matrices.
 */
#include "fitting/HeadPose.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/ScanParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double degreesToRadians = M_PI / 180.0;

Vector3d vec(const double* v) { return Vector3d(v[0], v[1], v[2]); }

void toArray(const Vector3d& v, double* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Rows r0, r1, r2 into a row-major 3 x 3.
void rowsToMatrix(const Vector3d& r0, const Vector3d& r1, const Vector3d& r2, double* m)
{
    toArray(r0, m);
    toArray(r1, m + 3);
    toArray(r2, m + 6);
}

} // namespace

void eulerToMatrix(double a, double b, double c, double* out)
{
    if (!out)
        return;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    // The matrix acts on column vectors: with a = b = 0 and c at 90 degrees, out[3] is 1 and
    // out[1] is -1, so x goes to y.
    out[0] = cb * cc;
    out[1] = sa * sb * cc - ca * sc;
    out[2] = sa * sc + ca * sb * cc;
    out[3] = cb * sc;
    out[4] = sa * sb * sc + ca * cc;
    out[5] = ca * sb * sc - sa * cc;
    out[6] = -sb;
    out[7] = sa * cb;
    out[8] = ca * cb;
}

// Jacobi's method: plane rotations clear one off-diagonal pair at a time, and sweeps repeat under
// a falling threshold so that the large elements go first. Both m and vectors need a row stride of
// 4 even for n = 3.
int jacobiEigen4(double* m, double* vectors, int n, bool withVectors)
{
    if (n > 4)
        return -1;
    if (n <= 0)
        return 0;
    // Work on a full symmetric copy of the upper triangle.
    double a[4][4] = {};
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k)
            a[j][k] = a[k][j] = m[j * 4 + k];
    double v[4][4] = {};
    for (int j = 0; j < n; ++j)
        v[j][j] = 1.0;

    // Only the upper triangle of m is replaced; the elements below the diagonal keep what the
    // caller had there.
    auto writeBack = [&]() {
        for (int j = 0; j < n; ++j)
            for (int k = j; k < n; ++k)
                m[j * 4 + k] = a[j][k];
        if (withVectors && vectors)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    vectors[j * 4 + k] = v[j][k];
    };

    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k)
            sum += a[j][k] * a[j][k];
    // For n = 1 there is nothing off the diagonal, so it ends here; further down, dividing the
    // threshold by 1 would never lower it.
    if (sum == 0.0) {
        writeBack();
        return 0;
    }
    // The root of the sum over both triangles, an upper bound for each off-diagonal element and
    // the scale for the final threshold.
    const double off = std::sqrt(2.0 * sum);
    double d = off;
    do {
        d /= n;
        // A rotation sets its element to zero up to rounding, so the sweeps
        // end; the cap only guards against rounding that keeps one alive.
        for (int sweep = 0; sweep < 100; ++sweep) {
            bool rotated = false;
            for (int j = 0; j < n - 1; ++j) {
                for (int k = j + 1; k < n; ++k) {
                    const double ajk = a[j][k];
                    if (ajk == 0.0 || std::fabs(ajk) < d)
                        continue;
                    const double h = (a[j][j] - a[k][k]) * 0.5;
                    double g = ajk / std::hypot(ajk, h);
                    if (h >= 0.0)
                        g = -g;
                    // Here g is the sine of twice the rotation angle and s the sine of the angle
                    // itself, at most 45 degrees. With both diagonal elements 2 and ajk = 1, h is
                    // 0, g is -1, s is -0.707 and c is 0.707, which gives the diagonal 3 and 1.
                    const double s = g / std::sqrt(2.0 * (1.0 + std::sqrt(std::max(0.0, 1.0 - g * g))));
                    const double c = std::sqrt(std::max(0.0, 1.0 - s * s));
                    // A' = R A R^T with rows j' = c j - s k, k' = s j + c k.
                    for (int i = 0; i < n; ++i) {
                        const double x = a[j][i], y = a[k][i];
                        a[j][i] = c * x - s * y;
                        a[k][i] = s * x + c * y;
                    }
                    // The columns must be turned after the rows, with the same c and s, to keep
                    // the matrix symmetric and its eigenvalues unchanged.
                    for (int i = 0; i < n; ++i) {
                        const double x = a[i][j], y = a[i][k];
                        a[i][j] = c * x - s * y;
                        a[i][k] = s * x + c * y;
                    }
                    a[j][k] = a[k][j] = 0.0;
                    // Applying each rotation to the rows of v as well gathers their product, whose
                    // rows end as the eigenvectors.
                    for (int i = 0; i < n; ++i) {
                        const double x = v[j][i], y = v[k][i];
                        v[j][i] = c * x - s * y;
                        v[k][i] = s * x + c * y;
                    }
                    rotated = true;
                }
            }
            if (!rotated)
                break;
        }
    } while (d > off * 1e-12 / n);

    // Eigenvalues in decreasing order, the vector rows carried along.
    for (int i = 0; i < n - 1; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (a[j][j] > a[best][best])
                best = j;
        if (best != i) {
            std::swap(a[i][i], a[best][best]);
            for (int k = 0; k < n; ++k)
                std::swap(v[i][k], v[best][k]);
        }
    }
    writeBack();
    return 0;
}

// Takes the part along the axis out of both vectors and compares what is left. It assumes that a
// and b make the same angle with the axis, as a rotation about it requires. With the axis z, b
// along x and a along y, c and s are 0 and the angle is pi / 2.
double rotationAngleAbout(const double* a, const double* b, const double* axis)
{
    const double c = axis[0] * b[0] + axis[1] * b[1] + axis[2] * b[2];
    const double s = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    double x = (s - c * c) / (1.0 - c * c);
    if (std::isnan(x)) // b along the axis: no turn about it
        x = 1.0;
    // Rounding can push the cosine just past 1, where acos gives NaN. The NaN test has to come
    // first, because NaN fails both comparisons here and would pass through.
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return std::acos(x);
}

int rotationFromVectorFrames(const double* p, const double* q, const double* r, const double* s, double* out)
{
    // Each pair becomes an orthonormal frame: the first vector, the normal of the pair, and the
    // cross product of those two. The second vector only fixes the plane, so the pairs may enclose
    // different angles, but neither pair may be parallel.
    const Vector3d ph = unit(vec(p)), qh = unit(vec(q)), rh = unit(vec(r)), sh = unit(vec(s));
    const Vector3d u1 = unit(cross(ph, rh)), f1 = unit(cross(ph, u1));
    const Vector3d u2 = unit(cross(qh, sh)), f2 = unit(cross(qh, u2));
    double h[9], mm[9], mt[9], t[9];
    rowsToMatrix(ph, u1, f1, h);
    rowsToMatrix(qh, u2, f2, mm);
    matTranspose(3, 3, mm, mt);
    // The frame of p and r takes p to the first unit vector, and the transposed frame of q and s
    // takes that on to q.
    matMul(3, 3, 3, mt, h, t);
    matToExp3(t, out);
    return 1;
}

// Mind the parameter order: a and b form the first frame, c and d the second, though they are
// passed alternately.
void rotationVectorOfFramePair(
    const Vector3d* a, const Vector3d* c, const Vector3d* b, const Vector3d* d, Vector3d* out)
{
    if (!a || !b || !c || !d || !out)
        return;
    const Vector3d u1 = unit(cross(*a, *b)), u2 = unit(cross(*c, *d));
    double f1[9], f2[9], product[9], r[3];
    // The vectors go in as they are, so each pair should be of unit length and perpendicular. With
    // the normal in the middle row each matrix then has determinant -1, and the product of the two
    // is a proper rotation again.
    rowsToMatrix(*a, u1, *b, f1);
    rowsToMatrix(*c, u2, *d, f2);
    matMul(3, 3, 3, f1, f2, product);
    matToExp3(product, r);
    *out = Vector3d(-r[0], -r[1], -r[2]);
}

HeaderPose::HeaderPose()
{
    for (int i = 0; i < 16; ++i)
        pose[i] = (i % 5 == 0) ? 1.0 : 0.0;
    std::memset(angles, 0, sizeof(angles));
}

HeaderPose::~HeaderPose() = default;

bool HeaderPose::compute(ScanFile* scan, double /*height*/, int /*mode*/)
{
    if (!scan)
        return false;
    // Integer parameters are widened to double; any other kind counts as absent, so the fallback
    // value applies.
    return computeFromParameters([scan](int key, double& value) {
        switch (scan->getParamKind(key)) {
        case ScanParameter::Double:
            value = scan->getParamDouble(key, 0.0);
            return true;
        case ScanParameter::Int:
        case ScanParameter::IntPair:
            value = scan->getParamInt(key, 0);
            return true;
        default:
            return false;
        }
    });
}

bool HeaderPose::computeFromParameters(const std::function<bool(int key, double& value)>& lookup)
{
    auto read = [&](int key, double fallback) {
        double value = 0.0;
        return lookup(key, value) ? value : fallback;
    };
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
        // The triples start at keys 22020, 22120 and 22220. Signs are reversed on reading, so a
        // recorded 2 degrees becomes about -0.0349 radians, and a missing angle counts as 0.
        const int base = 22020 + 100 * k;
        a[k] = -read(base, 0.0) * degreesToRadians;
        b[k] = -read(base + 1, 0.0) * degreesToRadians;
        c[k] = -read(base + 2, 0.0) * degreesToRadians;
    }
    double unused = 0.0;
    // Key 22220 alone decides whether there is a third triple. Without it the head is taken as
    // back at its first position, so the second turn undoes the first about the same axis.
    if (!lookup(22220, unused)) {
        a[2] = a[0];
        b[2] = b[0];
        c[2] = c[0];
    }
    // This must be tested before the offset is added, which would hide missing angles. It is the
    // last way to fail, so angles and levellingAxis are also untouched on false.
    if (c[0] == 0.0 && c[1] == 0.0)
        return false;

    const double offset = read(22961, 0.0) * degreesToRadians;
    const double alpha = read(22960, 90.0) * degreesToRadians;
    for (int k = 0; k < 3; ++k) {
        c[k] += offset;
        // Converts b for an inclination axis that is not at right angles to the first. At 90
        // degrees b stays the same up to rounding; at 45 degrees, a = 0.01 and b = 0.02 give
        // 0.0283 - 0.01 = 0.0183. Near 0 or 180 degrees the divisions would blow up, so b is kept.
        if (std::fabs(std::sin(alpha)) > 0.0001 && std::fabs(std::tan(alpha)) > 0.0001)
            b[k] = b[k] / std::sin(alpha) - a[k] / std::tan(alpha);
        angles[0][k] = a[k];
        angles[1][k] = b[k];
        angles[2][k] = c[k];
    }

    double r[3][9];
    for (int k = 0; k < 3; ++k)
        eulerToMatrix(a[k], b[k], c[k], r[k]);
    double inverse[9], e[2][9];
    for (int i = 0; i < 2; ++i) {
        if (!minv(3, r[i], inverse)) // a rotation always has an inverse
            matTranspose(3, 3, r[i], inverse);
        // The turn that leads from position i to position i + 1, free of the orientation both have
        // in common.
        matMul(3, 3, 3, r[i + 1], inverse, e[i]);
    }
    Vector3d axes[2];
    for (int i = 0; i < 2; ++i) {
        // The rotation axis is the eigenvector of eigenvalue 1 of the
        // symmetric part (E + E^T) / 2; the upper triangle of E alone carries
        // the skew part too and tips the axis by about the tilt itself.
        double m4[16] = {}, v4[16] = {};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m4[j * 4 + k] = 0.5 * (e[i][j * 3 + k] + e[i][k * 3 + j]);
        jacobiEigen4(m4, v4, 3, true);
        axes[i] = Vector3d(v4[0], v4[1], v4[2]);
        // An eigenvector has no sign of its own: point both upwards so that
        // their mean cannot cancel.
        if (axes[i].z < 0.0)
            axes[i] = -axes[i];
    }
    // The mean of two unit vectors is shorter than 1 when they differ, so its z lies a little
    // below the cosine of the tilt.
    levellingAxis = (axes[0] + axes[1]) * 0.5;

    const double z = levellingAxis.z;
    const double theta = -std::acos(z < -1.0 ? -1.0 : (z > 1.0 ? 1.0 : z));
    // Crossing z with p keeps only p's horizontal part, so g is the horizontal line at right
    // angles to the tilt. A levelling axis of (0.1, 0, 0.995) gives g = (0, -1, 0) and an angle of
    // about 0.1 radians.
    const Vector3d p = unit(Vector3d(-1000.0 * levellingAxis.x, -1000.0 * levellingAxis.y, 1000.0 * (1.0 - z)));
    const Vector3d g = unit(cross(Vector3d(0, 0, 1), p));
    double rotation[9];
    // Since theta is zero or negative, the minus sign makes the angle about g positive, which
    // brings the levelling axis upright.
    rotationVectorToMatrix(g * (-theta), rotation);
    // Starting from the identity leaves the fourth row and column without translation, also when
    // the object is computed again.
    for (int i = 0; i < 16; ++i)
        pose[i] = (i % 5 == 0) ? 1.0 : 0.0;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            pose[j * 4 + k] = rotation[j * 3 + k];
    return true;
}
