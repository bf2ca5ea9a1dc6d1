/*
 * Turns a point set into starting parameters for a circle, plane, sphere, cylinder or cone. solve
 * rejects point sets without enough shape, then hands over to the solver of the kind, which gets
 * polynomial coefficients from fitCoefficients and converts them to geometry. fitCoefficients sums
 * the moments of the points in blocks, and coefficientsFromMoments builds two small matrices from
 * them and solves their generalised eigenproblem. The solvers read coefficients by position, so
 * the design functions, setKind, designOf and the solvers must agree on the order of the
 * monomials. Failures travel up as result codes, and params may be partly written when one is
 * returned.
 */
#include "fitting/AlgebraicFit.h"

#include "fitting/Qz.h"
#include "math/Matrix.h"
#include "math/Numerical.h"
#include "math/PrincipalAxes.h"
#include "math/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

// ---- design functions ----

void circleDesign(const Vector3d& p, Matrix& w, Matrix& g)
{
    double* wd = w.data;
    double* gd = g.data; // 4 x 2
    wd[0] = p.x * p.x + p.y * p.y;
    wd[1] = p.x;
    wd[2] = p.y;
    wd[3] = 1.0;
    // The gradient matrix is stored by rows, so monomial i by axis k sits at i * 2 + k: gd[2] is x
    // by x and gd[5] is y by y. Only nonzero entries are written below, so the fill must come
    // first; the row of the constant stays zero.
    g.fill(0.0);
    gd[0] = 2.0 * p.x;
    gd[1] = 2.0 * p.y;
    gd[2] = 1.0;
    gd[5] = 1.0;
}

void planeDesign(const Vector3d& p, Matrix& w, Matrix& g)
{
    double* wd = w.data;
    double* gd = g.data; // 4 x 3
    wd[0] = p.x;
    wd[1] = p.y;
    wd[2] = p.z;
    wd[3] = 1.0;
    // Each of x, y and z depends on its own axis alone, which puts ones at 0, 4 and 8 of the
    // three-column matrix and leaves the constant's row zero.
    g.fill(0.0);
    gd[0] = 1.0;
    gd[4] = 1.0;
    gd[8] = 1.0;
}

void planeDistanceDesign(const Vector3d& p, Matrix& w, Matrix& g)
{
    // The point is already multiplied by the known normal, so the first
    // monomial is the normal's dot product with the point.
    double* wd = w.data;
    double* gd = g.data; // 2 x 3
    wd[0] = p.x + p.y + p.z;
    wd[1] = 1.0;
    g.fill(0.0);
    // The derivatives are taken by the already multiplied components, not by the original
    // coordinates, so all three are one.
    gd[0] = 1.0;
    gd[1] = 1.0;
    gd[2] = 1.0;
}

// The factor 2 on the mixed and linear monomials makes the polynomial p^T Q p + 2 g.p + c.
// Coefficients 3 to 5 are then the off-diagonal entries of Q and 6 to 8 are g, without halving,
// which quadricParts relies on.
void quadricDesign(const Vector3d& p, Matrix& w, Matrix& g)
{
    double* wd = w.data;
    double* gd = g.data; // 10 x 3
    const double x = p.x, y = p.y, z = p.z;
    wd[0] = x * x;
    wd[1] = y * y;
    wd[2] = z * z;
    wd[3] = 2.0 * x * y;
    wd[4] = 2.0 * x * z;
    wd[5] = 2.0 * y * z;
    wd[6] = 2.0 * x;
    wd[7] = 2.0 * y;
    wd[8] = 2.0 * z;
    wd[9] = 1.0;
    g.fill(0.0);
    gd[0 * 3 + 0] = 2.0 * x;
    gd[1 * 3 + 1] = 2.0 * y;
    gd[2 * 3 + 2] = 2.0 * z;
    gd[3 * 3 + 0] = 2.0 * y;
    gd[3 * 3 + 1] = 2.0 * x;
    gd[4 * 3 + 0] = 2.0 * z;
    gd[4 * 3 + 2] = 2.0 * x;
    gd[5 * 3 + 1] = 2.0 * z;
    gd[5 * 3 + 2] = 2.0 * y;
    gd[6 * 3 + 0] = 2.0;
    gd[7 * 3 + 1] = 2.0;
    gd[8 * 3 + 2] = 2.0;
}

void sphereDesign(const Vector3d& p, Matrix& w, Matrix& g)
{
    double* wd = w.data;
    double* gd = g.data; // 5 x 3
    wd[0] = p.x * p.x + p.y * p.y + p.z * p.z;
    // With the factor 2 the sphere reads a |p|^2 + 2 b.p + e = 0, so solveSphere finds the centre
    // as -b / a with no further factor.
    wd[1] = 2.0 * p.x;
    wd[2] = 2.0 * p.y;
    wd[3] = 2.0 * p.z;
    wd[4] = 1.0;
    g.fill(0.0);
    gd[0] = 2.0 * p.x;
    gd[1] = 2.0 * p.y;
    gd[2] = 2.0 * p.z;
    gd[3] = 2.0;
    gd[7] = 2.0;
    gd[11] = 2.0;
}

// ---- helpers ----

void directionToAngles(const Vector3d& d, double& theta, double& phi)
{
    // Only ratios matter to atan2, so d need not have unit length. The root is not negative, which
    // keeps phi within a quarter turn either way. For d = (0, 1, 0) theta is 0 and phi is -pi/2,
    // and anglesToDirection leads back to the same direction.
    theta = std::atan2(d.x, d.z);
    phi = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

Vector3d anglesToDirection(double theta, double phi)
{
    return Vector3d(std::cos(phi) * std::sin(theta), -std::sin(phi), std::cos(phi) * std::cos(theta));
}

namespace {

// Eigenvalues (decreasing absolute value) and eigenvectors (rows) of a
// symmetric 3 x 3 matrix.
bool symmetricEigen3(const double* m, double values[3], Vector3d vectors[3])
{
    Matrix vecs(3, 3, 0.0);
    Matrix vals(3, 1, 0.0);
    PrincipalAxes pa;
    pa.eigenDecompose(3, m, vecs, vals);
    if (!vecs.data || !vals.data)
        return false;
    for (int i = 0; i < 3; ++i) {
        values[i] = vals.data[i];
        vectors[i] = Vector3d(vecs.data[3 * i], vecs.data[3 * i + 1], vecs.data[3 * i + 2]);
    }
    return true;
}

// Catches the infinities and NaNs that a division by a nearly zero leading coefficient can leave,
// so that they come out as NoSolution and not as parameters.
bool allFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

bool pointsAreDegenerate(const Vector3d* points, int count, bool planarOnly)
{
    // Also keeps a count of zero away from the divisions by count below.
    if (count < 2)
        return true;
    // Sums per block of points, added in block order.
    constexpr std::int64_t pointsPerBlock = 16384;
    const std::int64_t blocks = blockCount(count, pointsPerBlock);
    std::vector<double> partial(static_cast<size_t>(blocks) * 4, 0.0);
    // Each block writes only its own four slots of partial, so the workers need no lock, and the
    // ordered sum afterwards gives the same rounding however the blocks were scheduled.
    parallelBlocks(count, pointsPerBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        double sx = 0.0, sy = 0.0, sz = 0.0, largest = 0.0;
        for (std::int64_t i = begin; i < end; ++i) {
            const Vector3d& p = points[i];
            // A planar test drops z from both the spread and the largest coordinate, so height
            // differences cannot make collinear x-y points look well spread.
            const double z = planarOnly ? 0.0 : p.z;
            sx += p.x;
            sy += p.y;
            sz += z;
            largest = std::max(largest, std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(z))));
        }
        double* out = &partial[static_cast<size_t>(block) * 4];
        out[0] = sx;
        out[1] = sy;
        out[2] = sz;
        out[3] = largest;
    });
    Vector3d mean;
    double largest = 0.0;
    for (std::int64_t b = 0; b < blocks; ++b) {
        const double* in = &partial[static_cast<size_t>(b) * 4];
        mean += Vector3d(in[0], in[1], in[2]);
        largest = std::max(largest, in[3]);
    }
    mean = mean / count;
    // The second pass needs the finished mean. Subtracting it before squaring keeps the small
    // spread of a cloud far from the origin from being lost in large squares. The buffer is reused
    // with six sums per block.
    partial.assign(static_cast<size_t>(blocks) * 6, 0.0);
    parallelBlocks(count, pointsPerBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
        for (std::int64_t i = begin; i < end; ++i) {
            const double x = points[i].x - mean.x, y = points[i].y - mean.y;
            const double z = planarOnly ? 0.0 : points[i].z - mean.z;
            xx += x * x;
            xy += x * y;
            xz += x * z;
            yy += y * y;
            yz += y * z;
            zz += z * z;
        }
        double* out = &partial[static_cast<size_t>(block) * 6];
        out[0] = xx;
        out[1] = xy;
        out[2] = xz;
        out[3] = yy;
        out[4] = yz;
        out[5] = zz;
    });
    double u[6] = { 0, 0, 0, 0, 0, 0 };
    for (std::int64_t b = 0; b < blocks; ++b)
        for (int k = 0; k < 6; ++k)
            u[k] += partial[static_cast<size_t>(b) * 6 + k];
    // u holds xx, xy, xz, yy, yz, zz; this spreads them over the full symmetric matrix.
    double c[9] = { u[0], u[1], u[2], u[1], u[3], u[4], u[2], u[4], u[5] };
    for (double& x : c)
        x /= count;
    double values[3];
    Vector3d vectors[3];
    if (!symmetricEigen3(c, values, vectors))
        return true;
    // The eigenvalues come in decreasing absolute value, so the first two are the spread along the
    // best line and the widest spread across it. The third is not needed, as a flat cloud is still
    // a usable one.
    return spreadIsDegenerate(values[0], values[1], largest);
}

bool spreadIsDegenerate(double firstEigenvalue, double secondEigenvalue, double largestCoordinate)
{
    // The coordinates are kept in single precision: spreads below a few
    // float steps of the largest coordinate carry no shape.
    const double spread1 = std::sqrt(std::fabs(firstEigenvalue));
    const double spread2 = std::sqrt(std::fabs(secondEigenvalue));
    const double resolution = 1e-6 * largestCoordinate;
    // The comparison includes equality so that points all at the origin, with spread and
    // resolution both 0, count as coincident. For a largest coordinate of 1000 the resolution is
    // 0.001; with a first spread of 5, a second spread up to 0.001005 is still a line.
    if (spread1 <= resolution)
        return true; // all points coincide
    return spread2 <= resolution + 1e-6 * spread1; // all points on one line
}

// ---- AlgebraicFit ----

void AlgebraicFit::setKind(int k)
{
    // An unknown kind is stored too, but it gets a null design, which is what solve and
    // fitCoefficients test. The coefficient count must match the n of designOf, or fitCoefficients
    // returns BadKind.
    kind = k;
    switch (k) {
    case 0:
        coefficientCount = 4;
        dimension = 2;
        design = circleDesign;
        break;
    case 1:
        coefficientCount = 4;
        dimension = 3;
        design = planeDesign;
        break;
    case 2:
        coefficientCount = 2;
        dimension = 3;
        design = planeDistanceDesign;
        break;
    // Cylinder and cone share the general quadric and differ only in how solveCylinder and
    // solveCone read its coefficients.
    case 3:
    case 5:
        coefficientCount = 10;
        dimension = 3;
        design = quadricDesign;
        break;
    case 4:
        coefficientCount = 5;
        dimension = 3;
        design = sphereDesign;
        break;
    default:
        coefficientCount = 0;
        dimension = 0;
        design = nullptr;
        break;
    }
}

namespace {

// A monomial of the design row as a short sum of terms c x^a y^b z^c, so
// that the scatter matrices can be put together from the moments of the
// points: every entry of M = sum w w^T and of N = sum G G^T is a combination
// of sums of x^a y^b z^c with a + b + c at most twice the degree.
struct Term {
    // c is the factor and e holds the exponents of x, y and z.
    double c;
    int e[3];
};
struct Monomial {
    int termCount;
    Term terms[3];
};

constexpr int maxCoefficients = 10;
// Moments of degree 4 at most: exponents 0 to 4 on each axis.
constexpr int powerCount = 5;

// n monomials over d axes. Only the first n rows, and the first termCount terms in each, carry
// meaning; d decides how many axes the gradient products run over.
struct Design {
    int n = 0;
    int d = 0;
    Monomial row[maxCoefficients];
};

// Describes as exponents what the design functions compute as values. A monomial changed or moved
// here must change there and in the solver of the kind as well.
bool designOf(int kind, Design& out)
{
    auto t = [](double c, int a, int b, int cc) { return Term { c, { a, b, cc } }; };
    auto one = [&](double c, int a, int b, int cc) { return Monomial { 1, { t(c, a, b, cc), {}, {} } }; };
    switch (kind) {
    case 0: // x^2 + y^2, x, y, 1
        out = { 4, 2,
            { Monomial { 2, { t(1, 2, 0, 0), t(1, 0, 2, 0), {} } }, one(1, 1, 0, 0), one(1, 0, 1, 0),
                one(1, 0, 0, 0) } };
        return true;
    case 1: // x, y, z, 1
        out = { 4, 3, { one(1, 1, 0, 0), one(1, 0, 1, 0), one(1, 0, 0, 1), one(1, 0, 0, 0) } };
        return true;
    case 2: // x + y + z (the points come multiplied by the normal), 1
        out = { 2, 3, { Monomial { 3, { t(1, 1, 0, 0), t(1, 0, 1, 0), t(1, 0, 0, 1) } }, one(1, 0, 0, 0) } };
        return true;
    case 3:
    case 5: // x^2, y^2, z^2, 2xy, 2xz, 2yz, 2x, 2y, 2z, 1
        out = { 10, 3,
            { one(1, 2, 0, 0), one(1, 0, 2, 0), one(1, 0, 0, 2), one(2, 1, 1, 0), one(2, 1, 0, 1), one(2, 0, 1, 1),
                one(2, 1, 0, 0), one(2, 0, 1, 0), one(2, 0, 0, 1), one(1, 0, 0, 0) } };
        return true;
    case 4: // x^2 + y^2 + z^2, 2x, 2y, 2z, 1
        out = { 5, 3,
            { Monomial { 3, { t(1, 2, 0, 0), t(1, 0, 2, 0), t(1, 0, 0, 2) } }, one(2, 1, 0, 0), one(2, 0, 1, 0),
                one(2, 0, 0, 1), one(1, 0, 0, 0) } };
        return true;
    default:
        return false;
    }
}

// Packs three exponents, each 0 to 4, into one index of a 125-entry table: (1, 0, 2) gives (1 * 5
// + 0) * 5 + 2 = 27.
inline int momentIndex(int a, int b, int c) { return (a * powerCount + b) * powerCount + c; }

// The highest degree of a moment a design needs: twice its highest monomial.
int momentDegree(const Design& design)
{
    int degree = 0;
    for (int i = 0; i < design.n; ++i)
        for (int s = 0; s < design.row[i].termCount; ++s) {
            const int* e = design.row[i].terms[s].e;
            // Products of two monomials have at most twice the highest degree, so planes need
            // degree 2 and circles, spheres and quadrics degree 4. The gradient products are two
            // degrees lower and need nothing extra.
            degree = std::max(degree, 2 * (e[0] + e[1] + e[2]));
        }
    return degree;
}

// Number of the moments x^a y^b z^c with a + b + c <= D.
constexpr int momentsUpTo(int d) { return (d + 1) * (d + 2) * (d + 3) / 6; }

// Adds the moments of degree D at most of the points to sums, in the order
// a, then b, then c, each counting up.
template <int D>
void addMoments(const Vector3d* points, std::int64_t begin, std::int64_t end, bool planar, double* sums)
{
    // Degree 2 has 10 moments and degree 4 has 35. Summing in a local array means the shared
    // buffer is written just once, at the end of the block.
    double acc[momentsUpTo(D)] = {};
    double px[D + 1], py[D + 1], pz[D + 1];
    px[0] = py[0] = pz[0] = 1.0;
    for (std::int64_t i = begin; i < end; ++i) {
        const Vector3d& q = points[i];
        // pz[0] stays 1 for a planar design, so the moments without z are unaffected while those
        // with z come out as 0.
        const double z = planar ? 0.0 : q.z;
#pragma GCC unroll 4
        for (int k = 1; k <= D; ++k) {
            px[k] = px[k - 1] * q.x;
            py[k] = py[k - 1] * q.y;
            pz[k] = pz[k - 1] * z;
        }
        // The loops are unrolled whole: every index below is then known
        // when compiling, and acc stays in registers.
        int m = 0;
#pragma GCC unroll 5
        for (int a = 0; a <= D; ++a)
#pragma GCC unroll 5
            for (int b = 0; b <= D - a; ++b) {
                const double xy = px[a] * py[b];
#pragma GCC unroll 5
                for (int c = 0; c <= D - a - b; ++c)
                    acc[m++] += xy * pz[c];
            }
    }
    // The slice is overwritten, so every block needs one of its own.
    for (int m = 0; m < momentsUpTo(D); ++m)
        sums[m] = acc[m];
}

} // namespace

namespace {
// The Taubin step on the moments of the points (momentIndex order, each the
// mean over the points): the coefficients of the smallest generalised
// eigenvalue's eigenvector.
int coefficientsFromMoments(int kind, const Design& layout, const double* moment, double* coefficients);
} // namespace

// Does not test for degenerate points; solve does that before it gets here.
int AlgebraicFit::fitCoefficients(const Vector3d* points, int count, double* coefficients) const
{
    const int n = coefficientCount;
    Design layout;
    if (!design || n <= 0 || !designOf(kind, layout) || layout.n != n)
        return BadKind;
    if (count <= 0)
        return NoSolution;

    // The moments of the points, summed per block of points and the blocks
    // added in order, so that the sums do not depend on how the blocks were
    // shared out between threads.
    const int degree = momentDegree(layout);
    // This is the stride between blocks in partial and must equal the number of sums addMoments
    // writes for the degree chosen below.
    const int momentCount = momentsUpTo(degree);
    const bool planar = layout.d == 2;
    constexpr std::int64_t pointsPerBlock = 16384;
    std::vector<double> partial;
    try {
        partial.assign(static_cast<size_t>(blockCount(count, pointsPerBlock) * momentCount), 0.0);
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    parallelBlocks(count, pointsPerBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        double* sums = partial.data() + block * momentCount;
        if (degree <= 2)
            addMoments<2>(points, begin, end, planar, sums);
        else
            addMoments<4>(points, begin, end, planar, sums);
    });
    double moment[powerCount * powerCount * powerCount] = {};
    // m must run through the exponents in the same order as addMoments. For degree 2 that is
    // (0,0,0), (0,0,1), (0,0,2), (0,1,0), (0,1,1), (0,2,0), (1,0,0) and so on up to m = 9.
    int m = 0;
    for (int a = 0; a <= degree; ++a)
        for (int b = 0; a + b <= degree; ++b)
            for (int c = 0; a + b + c <= degree; ++c, ++m) {
                double sum = 0.0;
                for (std::int64_t k = 0; k < blockCount(count, pointsPerBlock); ++k)
                    sum += partial[static_cast<size_t>(k * momentCount + m)];
                // Dividing by the count scales both matrices alike, which leaves the eigenvectors
                // as they are and matches the means that planeCoefficientsFromMoments supplies.
                moment[momentIndex(a, b, c)] = sum / count;
            }
    return coefficientsFromMoments(kind, layout, moment, coefficients);
}

int AlgebraicFit::planeCoefficientsFromMoments(const Vector3d& mean, const double* products, double* coefficients) const
{
    Design layout;
    if (kind != 1 || !designOf(kind, layout))
        return BadKind;
    double moment[powerCount * powerCount * powerCount] = {};
    // The moment of degree 0 is the mean of 1. The products must be plain means, not centred on
    // the mean point, because the constant monomial already accounts for the offset.
    moment[momentIndex(0, 0, 0)] = 1.0;
    moment[momentIndex(1, 0, 0)] = mean.x;
    moment[momentIndex(0, 1, 0)] = mean.y;
    moment[momentIndex(0, 0, 1)] = mean.z;
    moment[momentIndex(2, 0, 0)] = products[0];
    moment[momentIndex(1, 1, 0)] = products[1];
    moment[momentIndex(1, 0, 1)] = products[2];
    moment[momentIndex(0, 2, 0)] = products[3];
    moment[momentIndex(0, 1, 1)] = products[4];
    moment[momentIndex(0, 0, 2)] = products[5];
    return coefficientsFromMoments(kind, layout, moment, coefficients);
}

namespace {

int coefficientsFromMoments(int kind, const Design& layout, const double* moment, double* coefficients)
{
    const int n = layout.n;
    double md[maxCoefficients * maxCoefficients] = {};
    double nd[maxCoefficients * maxCoefficients] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int s = 0; s < layout.row[i].termCount; ++s)
                for (int u = 0; u < layout.row[j].termCount; ++u) {
                    const Term& a = layout.row[i].terms[s];
                    const Term& b = layout.row[j].terms[u];
                    const double c = a.c * b.c;
                    // Entry (i, j) is the mean of monomial i times monomial j. For the circle's
                    // first monomial with itself, (x^2 + y^2)^2 becomes the moments (4,0,0) + 2
                    // (2,2,0) + (0,4,0).
                    md[i * n + j] += c * moment[momentIndex(a.e[0] + b.e[0], a.e[1] + b.e[1], a.e[2] + b.e[2])];
                    // Gradients: d/dk of both terms, one exponent lower on axis k.
                    for (int k = 0; k < layout.d; ++k) {
                        // A term without axis k has no derivative along it, and skipping it also
                        // keeps the exponent below from going negative. For the circle's first
                        // monomial with itself, what remains is 4 times the mean of x^2 plus 4
                        // times that of y^2.
                        if (a.e[k] == 0 || b.e[k] == 0)
                            continue;
                        int e[3] = { a.e[0] + b.e[0], a.e[1] + b.e[1], a.e[2] + b.e[2] };
                        e[k] -= 2;
                        nd[i * n + j] += c * a.e[k] * b.e[k] * moment[momentIndex(e[0], e[1], e[2])];
                    }
                }

    QzArray a, b, z;
    std::vector<double> ar, ai, beta;
    try {
        a.resize(n);
        b.resize(n);
        z.resize(n);
    } catch (const std::bad_alloc&) {
        return AlgebraicFit::NoMemory;
    }
    // The QZ arrays count from 1, the local matrices from 0.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            a(i, j) = md[(i - 1) * n + (j - 1)];
            b(i, j) = nd[(i - 1) * n + (j - 1)];
        }

    try {
        // The four steps must run in this order, since each works on what the previous one left in
        // a, b and z. At the end the columns of z hold the eigenvectors.
        qzReduce(n, a, b, z);
        // Eigenvalues that did not converge would pick an arbitrary vector.
        if (qzIterate(n, a, b, 1e-15, z) != 0)
            return AlgebraicFit::NoSolution;
        qzEigenvalues(n, a, b, ar, ai, beta, z);
        qzEigenvectors(n, a, b, ar, ai, beta, z);
    } catch (const std::bad_alloc&) {
        return AlgebraicFit::NoMemory;
    }

    // The smallest finite eigenvalue, the first one on ties; a complex one
    // counts by its modulus but cannot be used.
    int chosen = 0;
    double smallest = 0.0;
    for (int j = 1; j <= n; ++j) {
        // The constant monomial has no gradient, so the second matrix is singular and some
        // eigenvalue is infinite, which shows as a beta near zero. The negated comparison also
        // skips a beta that is not a number.
        if (!(std::fabs(beta[j]) > 1e-13))
            continue;
        const double lambda
            = ai[j] == 0.0 ? ar[j] / beta[j] : std::sqrt((ar[j] * ar[j] + ai[j] * ai[j]) / (beta[j] * beta[j]));
        if (chosen == 0 || lambda < smallest) {
            chosen = j;
            smallest = lambda;
        }
    }
    // When the smallest one is complex the fit fails; it does not fall back to the next real
    // eigenvalue.
    if (chosen == 0 || ai[chosen] != 0.0)
        return AlgebraicFit::NoSolution;

    int zeros = 0;
    for (int i = 1; i <= n; ++i) {
        coefficients[i - 1] = z(i, chosen);
        if (z(i, chosen) == 0.0)
            ++zeros;
    }
    if (!allFinite(coefficients, n))
        return AlgebraicFit::NoSolution;
    // A plane through the origin such as x = 0 rightly has a single nonzero coefficient, so linear
    // kinds are refused only when all are zero. For the others a lone coefficient, say of x^2 +
    // y^2 or of the constant, describes no usable shape.
    const bool linear = kind == 1 || kind == 2;
    if ((!linear && zeros == n - 1) || (linear && zeros == n))
        return AlgebraicFit::NoSolution;
    return AlgebraicFit::Ok;
}

} // namespace

int AlgebraicFit::solve(const Vector3d* points, int count, double* params) const
{
    // Kind 2 skips the degeneracy test below because its only unknown is the offset, which even a
    // single point determines. The circle is tested in x and y only, as its fit ignores z.
    if (!design)
        return BadKind;
    // Coincident or collinear points leave the model undetermined; the
    // eigenvector would then be an arbitrary member of a whole family.
    if (kind != 2 && pointsAreDegenerate(points, count, kind == 0))
        return NoSolution;
    int result = NoSolution;
    switch (kind) {
    case 0:
        result = solveCircle(points, count, params);
        break;
    case 1:
        result = solvePlane(points, count, params);
        break;
    case 2:
        result = solvePlaneDistance(points, count, params);
        break;
    case 3:
        result = solveCylinder(points, count, params);
        break;
    case 4:
        result = solveSphere(points, count, params);
        break;
    case 5:
        result = solveCone(points, count, params);
        break;
    default:
        return BadKind;
    }
    return result;
}

int AlgebraicFit::solveCircle(const Vector3d* points, int count, double* params) const
{
    double c[4];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    const double a = c[0], b = c[1], cc = c[2], e = c[3];
    // Without the quadratic term the polynomial is a straight line.
    if (a == 0.0)
        return NoSolution;
    // Completing the square in a (x^2 + y^2) + b x + cc y + e = 0 gives centre and radius.
    // Coefficients (1, -2, -4, 1) give the centre (1, 2), disc = 4 + 16 - 4 = 16 and the radius 4
    // / 2 = 2.
    params[0] = -b / (2.0 * a);
    params[1] = -cc / (2.0 * a);
    const double disc = b * b + cc * cc - 4.0 * e * a;
    if (disc < 0.0)
        return NoSolution;
    // An eigenvector has no fixed sign, so a may be negative; the absolute value keeps the radius
    // positive.
    params[2] = std::fabs(std::sqrt(disc) / (2.0 * a));
    return allFinite(params, 3) ? Ok : NoSolution;
}

int AlgebraicFit::solvePlane(const Vector3d* points, int count, double* params) const
{
    double c[4];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    // Scaling all four coefficients by the normal's length makes d a distance: (0, 0, 2, -6)
    // becomes (0, 0, 1, -3). Which way the normal points is left as the eigenvector had it.
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int i = 0; i < 4; ++i)
        params[i] = len != 0.0 ? c[i] / len : 0.0;
    return Ok;
}

int AlgebraicFit::solvePlaneDistance(const Vector3d* points, int count, double* params) const
{
    double c[2];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    // From c0 s + c1 = 0, where s is the normal's dot product with a point, the plane's d is c1 /
    // c0 = -s. Points at z = 3 with normal (0, 0, 1) give -3. The first three parameters are not
    // touched.
    params[3] = c[0] != 0.0 ? c[1] / c[0] : 0.0;
    return Ok;
}

int AlgebraicFit::solveSphere(const Vector3d* points, int count, double* params) const
{
    double c[5];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    const double a = c[0];
    if (a == 0.0)
        return NoSolution;
    const Vector3d centre(-c[1] / a, -c[2] / a, -c[3] / a);
    // Coefficients (1, -1, 0, 0, -3) give the centre (1, 0, 0) and r2 = 1 + 3 = 4, hence radius 2.
    // A negative r2 means that no real sphere satisfies the polynomial.
    const double r2 = dot(centre, centre) - c[4] / a;
    if (r2 < 0.0)
        return NoSolution;
    params[0] = std::sqrt(r2);
    params[1] = centre.x;
    params[2] = centre.y;
    params[3] = centre.z;
    return allFinite(params, 4) ? Ok : NoSolution;
}

namespace {

// Splits the quadric's coefficients into the symmetric matrix Q, by rows, and the linear part g.
void quadricParts(const double* c, double q[9], Vector3d& g)
{
    q[0] = c[0];
    q[1] = c[3];
    q[2] = c[4];
    q[3] = c[3];
    q[4] = c[1];
    q[5] = c[5];
    q[6] = c[4];
    q[7] = c[5];
    q[8] = c[2];
    g = Vector3d(c[6], c[7], c[8]);
}

} // namespace

int AlgebraicFit::solveCylinder(const Vector3d* points, int count, double* params) const
{
    double c[10];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    double q[9];
    Vector3d g;
    quadricParts(c, q, g);

    // The axis is the eigenvector whose eigenvalue is nearest zero.
    double values[3];
    Vector3d vectors[3];
    if (!symmetricEigen3(q, values, vectors))
        return NoMemory;
    // A cylinder does not curve along its axis: radius 2 about z is x^2 + y^2 - 4 = 0, with
    // eigenvalues 1, 1 and 0. Only the axis direction is taken from the quadric; radius and
    // position come from the circle below.
    int m = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(values[i]) < std::fabs(values[m]))
            m = i;
    const Vector3d axis = unit(vectors[m]);
    // The other two eigenvectors, picked by wrapping the index, span the cross-section.
    const Vector3d u = unit(vectors[(m + 1) % 3]);
    const Vector3d v = unit(vectors[(m + 2) % 3]);

    // A circle in the cross-section plane through the first point.
    const Vector3d q0 = points[0];
    std::vector<Vector3d> flat;
    try {
        flat.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    for (int i = 0; i < count; ++i) {
        const Vector3d e = points[i] - q0;
        flat[i] = Vector3d(dot(u, e), dot(v, e), 0.0);
    }
    AlgebraicFit circle(0);
    double circleParams[3];
    // Going through solve repeats the degeneracy test on the flattened points, so a cloud that
    // projects onto a line is refused here although it passed in space.
    const int cr = circle.solve(flat.data(), count, circleParams);
    if (cr != Ok)
        return cr;

    double theta, phi;
    directionToAngles(axis, theta, phi);
    // Carries the circle's centre back into space; it is the axis point in the cross-section plane
    // through q0.
    const Vector3d p = q0 + circleParams[0] * u + circleParams[1] * v;
    params[0] = theta;
    params[1] = phi;
    params[2] = circleParams[2];
    params[3] = p.x;
    params[4] = p.y;
    params[5] = p.z;
    return allFinite(params, 6) ? Ok : NoSolution;
}

int AlgebraicFit::solveCone(const Vector3d* points, int count, double* params) const
{
    double c[10];
    const int r = fitCoefficients(points, count, c);
    if (r != Ok)
        return r;
    double q[9];
    Vector3d g;
    quadricParts(c, q, g);

    // Apex: the centre of the quadric, -Q^-1 g.
    double inv[9];
    // The gradient 2 (Q p + g) vanishes at the apex, which needs an invertible Q; a cylinder's has
    // none. The failure is reported by the result, so matrixStatus is reset.
    if (!minv(3, q, inv)) {
        matrixStatus = 0;
        return NoSolution;
    }
    const Vector3d apex(-(inv[0] * g.x + inv[1] * g.y + inv[2] * g.z), -(inv[3] * g.x + inv[4] * g.y + inv[5] * g.z),
        -(inv[6] * g.x + inv[7] * g.y + inv[8] * g.z));

    double lambda[3];
    Vector3d vectors[3];
    if (!symmetricEigen3(q, lambda, vectors))
        return NoMemory;
    auto sign = [](double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); };
    const int s = sign(lambda[0]) + sign(lambda[1]) + sign(lambda[2]);
    int iMin = 0, iMax = 0;
    for (int i = 1; i < 3; ++i) {
        if (lambda[i] < lambda[iMin])
            iMin = i;
        if (lambda[i] > lambda[iMax])
            iMax = i;
    }
    int iMid = iMin;
    // The three indices add up to 3, so the remaining one follows by subtraction.
    if (iMin != iMax)
        iMid = 3 - iMin - iMax;

    // The axis belongs to the eigenvalue whose sign differs from the other two.
    int odd;
    // The indices were found before any sign change and still name the same eigenvectors after it.
    // Signs that are all alike describe no cone; cases 3 and -3 then take the eigenvalue of
    // largest size as the axis, so (-1, -2, -3) becomes (1, 2, -3). A sum of 0, 2 or -2 needs a
    // zero eigenvalue and is refused.
    switch (s) {
    case -1:
        for (double& l : lambda)
            l = -l;
        odd = iMax;
        break;
    case 1:
        odd = iMin;
        break;
    case 3:
        lambda[iMax] = -lambda[iMax];
        odd = iMax;
        break;
    case -3:
        lambda[iMax] = -lambda[iMax];
        lambda[iMid] = -lambda[iMid];
        odd = iMin;
        break;
    default:
        return NoSolution;
    }
    Vector3d axis = unit(vectors[odd]);
    // For a cone about z, x^2 + y^2 - t^2 z^2 = 0 with t the tangent of the half-angle, so
    // eigenvalues 1, 1 and -1/3 give 30 degrees. The two cross-section eigenvalues are averaged
    // because noisy points seldom make them equal.
    const double mean = (lambda[(odd + 1) % 3] + lambda[(odd + 2) % 3]) / 2.0;
    const double halfAngle = mean == 0.0 ? M_PI / 2.0 : std::atan(std::sqrt(std::fabs(lambda[odd] / mean)));

    // The axis points from the apex into the cloud.
    int ahead = 0, behind = 0;
    for (int i = 0; i < count; ++i) {
        const double t = dot(axis, points[i] - apex);
        if (t > 0.0)
            ++ahead;
        else if (t < 0.0)
            ++behind;
    }
    if (behind > ahead)
        axis = -axis;

    double theta, phi;
    directionToAngles(axis, theta, phi);
    params[0] = theta;
    params[1] = phi;
    params[2] = halfAngle;
    params[3] = apex.x;
    params[4] = apex.y;
    params[5] = apex.z;
    return allFinite(params, 6) ? Ok : NoSolution;
}
