/*
 * Tests numerical routines on small matrices, point sets and single values: LU decomposition,
 * inversion, singular values, eigenvectors, principal axes, a deviation test and normal
 * distributions. Matrices are flat arrays in row order, and RowMatrix adds the row pointers that
 * ludcmp and svdcmp take. Where the sign or order of a result is free, the tests check a property
 * instead, such as the factors multiplying back to the input. Random matrices come from the
 * program's own generator, seeded for each matrix, so the input does not change from run to run.
 */
#include "math/Numerical.h"
#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Holds a matrix both as a flat array and as row pointers into that array. The pointers are set
// once in the constructor, so data must not be resized afterwards, and a copy of the struct would
// still point into the data of its source. values must hold r * c numbers.
struct RowMatrix {
    int rows, cols;
    std::vector<double> data;
    std::vector<double*> ptr;
    RowMatrix(int r, int c, std::vector<double> values)
        : rows(r)
        , cols(c)
        , data(std::move(values))
        , ptr(static_cast<std::size_t>(r))
    {
        // Uses the member data, not the parameter values, which has been moved from by now.
        for (int i = 0; i < r; ++i)
            ptr[static_cast<std::size_t>(i)] = data.data() + i * c;
    }
    double** p() { return ptr.data(); }
};

// Product of a rows x inner and an inner x cols matrix, both in row order, as a new rows x cols
// matrix.
std::vector<double> multiply(int rows, int inner, int cols, const double* a, const double* b)
{
    std::vector<double> out(static_cast<std::size_t>(rows * cols));
    matMul(rows, inner, cols, a, b, out.data());
    return out;
}

// Elements lie between -1 and 1: a draw of 0 gives -1 and a draw of ORV_RAND_MAX gives 1. Seeding
// restarts the program's shared sequence, so the same seed gives the same matrix whatever was
// drawn before.
std::vector<double> randomMatrix(int rows, int cols, unsigned seed)
{
    orvSrand(seed);
    std::vector<double> m(static_cast<std::size_t>(rows * cols));
    for (double& v : m)
        v = orvRand() / static_cast<double>(ORV_RAND_MAX) * 2.0 - 1.0;
    return m;
}

// Checks a = U diag(w) V^T and that U and V have orthonormal columns.
void expectValidSvd(int m, int n, const std::vector<double>& a, const std::vector<double>& u,
    const std::vector<double>& w, const std::vector<double>& v, double tol)
{
    // All arrays are in row order with n columns, so column k of U belongs to w[k] and to column k
    // of V. The sum does not depend on the order of the singular values, and none is asked for
    // here.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += u[static_cast<std::size_t>(i * n + k)] * w[static_cast<std::size_t>(k)]
                    * v[static_cast<std::size_t>(j * n + k)];
            EXPECT_NEAR(sum, a[static_cast<std::size_t>(i * n + j)], tol) << i << "," << j;
        }
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q) {
            double vv = 0.0;
            for (int k = 0; k < n; ++k)
                vv += v[static_cast<std::size_t>(k * n + p)] * v[static_cast<std::size_t>(k * n + q)];
            // V is checked for all pairs of columns, also those that belong to a zero value; only
            // the check of U below leaves them out.
            EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, tol);
            if (w[static_cast<std::size_t>(p)] == 0.0 || w[static_cast<std::size_t>(q)] == 0.0)
                continue; // a column of U for a zero value is zero
            double uu = 0.0;
            for (int k = 0; k < m; ++k)
                uu += u[static_cast<std::size_t>(k * n + p)] * u[static_cast<std::size_t>(k * n + q)];
            EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, tol);
        }
    for (double value : w)
        EXPECT_GE(value, 0.0);
}

} // namespace

// The answer depends neither on the text nor on the number, and a null text is accepted.
TEST(NumericalTest, NullMessageCallbackAnswers42)
{
    EXPECT_EQ(nullMessageCallback("anything", 7), 42);
    EXPECT_EQ(nullMessageCallback(nullptr, 0), 42);
}

TEST(NumericalTest, LudcmpSingularRowAndRowExchange)
{
    RowMatrix zeroRow(2, 2, { 1, 2, 0, 0 });
    int index[2];
    double d = 0;
    // A row of zeros offers no pivot; the decomposition reports this with 4, where 0 means
    // success.
    EXPECT_EQ(ludcmp(2, zeroRow.p(), index, d), 4);

    // The first pivot is 0, so the rows must change places. One exchange turns the sign d to -1,
    // and index[0] names row 1 as the source of the first pivot.
    RowMatrix swap(2, 2, { 0, 1, 1, 0 });
    EXPECT_EQ(ludcmp(2, swap.p(), index, d), 0);
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(index[0], 1);

    // Solve A x = b through the decomposition.
    RowMatrix a(3, 3, { 2, 1, -1, -3, -1, 2, -2, 1, 2 });
    int idx[3];
    ASSERT_EQ(ludcmp(3, a.p(), idx, d), 0);
    // luBackSubstitute overwrites the right side with the solution (2, 3, -1); the first equation
    // reads 2 * 2 + 3 + 1 = 8. It needs the index array that ludcmp filled, to follow the same row
    // exchanges.
    double b[3] = { 8, -11, -3 };
    luBackSubstitute(3, a.p(), idx, b);
    EXPECT_NEAR(b[0], 2.0, 1e-12);
    EXPECT_NEAR(b[1], 3.0, 1e-12);
    EXPECT_NEAR(b[2], -1.0, 1e-12);
}

TEST(NumericalTest, MinvRegularSingularAndNearSingular)
{
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is { 6, -7, -2, 4 } / 10.
    const double a[4] = { 4, 7, 2, 6 };
    double out[4];
    ASSERT_EQ(minv(2, a, out), out);
    EXPECT_NEAR(out[0], 0.6, 1e-12);
    EXPECT_NEAR(out[1], -0.7, 1e-12);
    EXPECT_NEAR(out[2], -0.2, 1e-12);
    EXPECT_NEAR(out[3], 0.4, 1e-12);

    struct Case {
        int n;
        std::vector<double> m;
    };
    const std::vector<Case> singular = {
        { 2, { 1, 2, 2, 4 } }, // dependent rows
        { 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 } }, // rank 2, pivot lost in rounding
        { 3, { 0, 0, 0, 1, 2, 3, 4, 5, 6 } }, // zero row
        { 2, { 1e-13, 0, 0, 1e-13 } }, // below the row threshold
    };
    for (const Case& c : singular) {
        // The sevens are a marker: any write to the output before the matrix is found singular
        // would show.
        std::vector<double> given(static_cast<std::size_t>(c.n * c.n), 7.0);
        EXPECT_EQ(minv(c.n, c.m.data(), given.data()), nullptr);
        for (double v : given)
            EXPECT_EQ(v, 7.0); // the output is left untouched
    }

    // A well-conditioned random matrix: A A^-1 = I; output from the stack.
    const std::vector<double> r = randomMatrix(6, 6, 11);
    std::vector<double> m = r;
    // In a 6 x 6 matrix in row order the diagonal elements lie 7 apart. Adding 4 lifts them to
    // between 3 and 5, while the others stay between -1 and 1.
    for (int i = 0; i < 6; ++i)
        m[static_cast<std::size_t>(i * 7)] += 4.0;
    // With a null output minv takes the room for its result from the matrix stack, here 6 * 6 = 36
    // elements. The result is used before matSetTop gives that room back.
    const int mark = matGetTop();
    double* inv = minv(6, m.data(), nullptr);
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(matGetTop(), mark + 36);
    const std::vector<double> id = multiply(6, 6, 6, m.data(), inv);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(id[static_cast<std::size_t>(i * 6 + j)], i == j ? 1.0 : 0.0, 1e-12);
    matSetTop(mark);
}

TEST(NumericalTest, MinvInvertsBadlyScaledMatrices)
{
    // Invertible however far apart the scales of their rows lie; a pivot is
    // small only next to its own row.
    struct Case {
        int n;
        std::vector<double> m, inverse;
    };
    // For { 1e8, 1, 1, 1e-5 } the determinant is 1000 - 1 = 999, hence the divisor. In the 3 x 3
    // case the upper block has 1e3 - 6e3 = -5e3, which gives 1e-6 / -5e3 = -2e-10 as the first
    // element.
    const std::vector<Case> regular = {
        { 2, { 1e8, 0, 0, 1e-5 }, { 1e-8, 0, 0, 1e5 } },
        { 2, { 1e13, 0, 0, 1 }, { 1e-13, 0, 0, 1 } },
        { 2, { 1000, 0, 0, 1e-9 }, { 1e-3, 0, 0, 1e9 } },
        { 2, { 1e8, 1, 1, 1e-5 }, { 1e-5 / 999, -1.0 / 999, -1.0 / 999, 1e8 / 999 } },
        { 3, { 1e9, 2e9, 0, 3e-6, 1e-6, 0, 0, 0, 1 }, { -2e-10, 4e5, 0, 6e-10, -2e5, 0, 0, 0, 1 } },
    };
    for (const Case& c : regular) {
        std::vector<double> inv(c.m.size());
        ASSERT_EQ(minv(c.n, c.m.data(), inv.data()), inv.data()) << c.m[0] << " " << c.m.back();
        // The tolerance is relative, since elements of one inverse range from 1e-13 to 1. Where
        // the expected element is 0 only 1e-300 remains, so the result must be zero in practice.
        for (std::size_t i = 0; i < inv.size(); ++i)
            EXPECT_NEAR(inv[i], c.inverse[i], 1e-12 * std::fabs(c.inverse[i]) + 1e-300) << c.m[0] << " element " << i;
    }
    // Rows of very different scales that still depend on each other.
    const std::vector<Case> singular = {
        { 2, { 1e8, 2e8, 1e-5, 2e-5 }, {} },
        { 3, { 1e9, 2e9, 3e9, 1e-6, 2e-6, 3e-6, 1, 5, 7 }, {} },
    };
    for (const Case& c : singular) {
        std::vector<double> given(c.m.size(), 7.0);
        EXPECT_EQ(minv(c.n, c.m.data(), given.data()), nullptr) << c.m[0];
    }
}

// With 2 rows and 3 columns svdcmp returns 2 and must leave its input and both outputs alone; the
// -1 values are markers for that.
TEST(NumericalTest, SvdcmpNeedsAtLeastAsManyRowsAsColumns)
{
    RowMatrix a(2, 3, { 1, 2, 3, 4, 5, 6 });
    RowMatrix v(3, 3, std::vector<double>(9, -1.0));
    double w[3] = { -1, -1, -1 };
    EXPECT_EQ(svdcmp(a.p(), 2, 3, w, v.p()), 2);
    EXPECT_EQ(a.data, (std::vector<double> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(w[0], -1.0);
    EXPECT_EQ(v.data[0], -1.0);
}

TEST(NumericalTest, SvdcmpKnownAndGeneralMatrices)
{
    // Singular values of [[3, 0], [4, 5]] are sqrt(45) and sqrt(5).
    {
        // The transpose times the matrix is [[25, 20], [20, 25]], whose eigenvalues 25 + 20 and 25
        // - 20 are the squares of the singular values.
        const std::vector<double> a0 = { 3, 0, 4, 5 };
        // svdcmp writes U over its input, so a0 is kept apart for the comparison.
        RowMatrix a(2, 2, a0);
        RowMatrix v(2, 2, std::vector<double>(4, 0.0));
        std::vector<double> w(2);
        ASSERT_EQ(svdcmp(a.p(), 2, 2, w.data(), v.p()), 0);
        // The order of the singular values is left open, so the larger one is picked out first.
        const double big = std::max(w[0], w[1]), small = std::min(w[0], w[1]);
        EXPECT_NEAR(big, std::sqrt(45.0), 1e-12);
        EXPECT_NEAR(small, std::sqrt(5.0), 1e-12);
        expectValidSvd(2, 2, a0, a.data, w, v.data, 1e-12);
    }
    // Tall random matrices, a rank-deficient one and a nearly singular one.
    struct Case {
        int m, n;
        std::vector<double> a;
        int zeroValues;
    };
    std::vector<Case> cases = {
        { 5, 3, randomMatrix(5, 3, 3), 0 },
        { 7, 7, randomMatrix(7, 7, 5), 0 },
        { 4, 3, { 1, 2, 3, 2, 4, 6, 1, 0, 1, 3, 4, 7 }, 1 }, // column 3 = column 1 + column 2
        { 3, 3, { 1, 1, 1, 1, 1 + 1e-10, 1, 1, 1, 1 - 1e-10 }, 0 },
    };
    for (const Case& c : cases) {
        RowMatrix a(c.m, c.n, c.a);
        RowMatrix v(c.n, c.n, std::vector<double>(static_cast<std::size_t>(c.n * c.n), 0.0));
        std::vector<double> w(static_cast<std::size_t>(c.n));
        ASSERT_EQ(svdcmp(a.p(), c.m, c.n, w.data(), v.p()), 0);
        expectValidSvd(c.m, c.n, c.a, a.data, w, v.data, 1e-10);
        int zeros = 0;
        // Zero is meant relative to the largest value. The nearly singular case has a largest
        // value near 3 and others of about 1e-10, well above the limit of 3e-12, so it counts no
        // zeros.
        const double largest = *std::max_element(w.begin(), w.end());
        for (double value : w)
            if (value < 1e-12 * largest)
                ++zeros;
        EXPECT_EQ(zeros, c.zeroValues);
    }
}

TEST(NumericalTest, JacobiAndSortOfDiagonalAndZero)
{
    // No points are needed here: jacobiEigen gets its matrix directly and only leaves its results
    // in pa.
    PrincipalAxes pa(0, static_cast<Vector3d*>(nullptr), 1);
    double a[9] = { 1, 0, 0, 0, -3, 0, 0, 0, 2 };
    jacobiEigen(pa, a);
    sortEigen(pa);
    // The order is by falling absolute value, so -3 comes before 2 and 1.
    EXPECT_EQ(pa.eigenvalues[0], -3.0);
    EXPECT_EQ(pa.eigenvalues[1], 2.0);
    EXPECT_EQ(pa.eigenvalues[2], 1.0);
    // Eigenvectors in columns: column 0 is the y axis, column 1 z, column 2 x.
    EXPECT_EQ(std::fabs(pa.eigenvectors[3]), 1.0);
    EXPECT_EQ(std::fabs(pa.eigenvectors[7]), 1.0);
    EXPECT_EQ(std::fabs(pa.eigenvectors[2]), 1.0);

    double zero[9] = { 0 };
    jacobiEigen(pa, zero);
    // A zero matrix has nothing to rotate away, and the count of the earlier call must not remain.
    EXPECT_EQ(pa.rotationCount, 0);
}

TEST(NumericalTest, EigenNReconstructsASymmetricMatrix)
{
    const int n = 5;
    // The sum of a matrix and its transpose is symmetric, which the decomposition requires.
    std::vector<double> r = randomMatrix(n, n, 9);
    std::vector<double> s(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s[static_cast<std::size_t>(i * n + j)]
                = r[static_cast<std::size_t>(i * n + j)] + r[static_cast<std::size_t>(j * n + i)];
    const std::vector<double> original = s;
    PrincipalAxes pa;
    std::vector<double> rowsOut(static_cast<std::size_t>(n * n));
    // Unlike jacobiEigen with its columns, eigenN delivers the eigenvectors as rows.
    pa.eigenN(n, s.data(), rowsOut.data());
    EXPECT_EQ(s, original); // the given matrix is not changed
    EXPECT_GT(pa.rotationCount, 0);
    for (int i = 0; i + 1 < n; ++i)
        EXPECT_GE(std::fabs(pa.eigenvalues[i]), std::fabs(pa.eigenvalues[i + 1]));
    // S = E^T diag(d) E with the eigenvectors as rows of E.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += rowsOut[static_cast<std::size_t>(k * n + i)] * pa.eigenvalues[k]
                    * rowsOut[static_cast<std::size_t>(k * n + j)];
            EXPECT_NEAR(sum, original[static_cast<std::size_t>(i * n + j)], 1e-10);
        }

    Matrix vectors, values;
    pa.eigenToMatrices(n, original.data(), vectors, values);
    ASSERT_EQ(vectors.size, n * n);
    ASSERT_EQ(values.size, n);
    for (int i = 0; i < n * n; ++i)
        EXPECT_NEAR(vectors.data[i], rowsOut[static_cast<std::size_t>(i)], 1e-12);
    // getEigenvalues allocates the array and returns its length; the caller frees it. Without a
    // decomposition it returns 0 and the pointer stays null.
    double* eig = nullptr;
    EXPECT_EQ(pa.getEigenvalues(eig), n);
    EXPECT_EQ(eig[0], values.data[0]);
    delete[] eig;

    PrincipalAxes empty;
    double* none = nullptr;
    EXPECT_EQ(empty.getEigenvalues(none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(NumericalTest, PrincipalAxesOfPointSets)
{
    Vector3d two[2] = { Vector3d(0, 0, 0), Vector3d(2, 0, 0) };
    PrincipalAxes pa(2, two, 1);
    double cov[9];
    pa.computeCovariance(cov);
    EXPECT_EQ(pa.getMean().x, 1.0);
    EXPECT_EQ(pa.boxCentre.x, 1.0);
    // The x values lie 1 to either side of the mean, so the squares add up to 2; a division by the
    // number of points would give 1.
    EXPECT_EQ(cov[0], 2.0);
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(cov[i], 0.0);

    // Points spread mostly along (1, 1, 0), a little along z, none along (1, -1, 0).
    std::vector<Vector3d> pts;
    // 33 points: x and y grow together with i, so x - y is 13 for each of them and the spread
    // along (1, -1, 0) is zero.
    for (int i = -5; i <= 5; ++i)
        for (int k = -1; k <= 1; ++k)
            pts.push_back(Vector3d(i + 10.0, i - 3.0, 0.2 * k + 1.0));
    PrincipalAxes plane(static_cast<int>(pts.size()), pts.data(), 1);
    // With a null argument the result is kept only in the covariance member, from which axes
    // works.
    plane.computeCovariance(nullptr);
    double axes[9];
    plane.axes(axes);
    // The axes are rows, from the largest spread to the smallest.
    const Vector3d first(axes[0], axes[1], axes[2]);
    const Vector3d last(axes[6], axes[7], axes[8]);
    EXPECT_NEAR(std::fabs(dot(first, unit(Vector3d(1, 1, 0)))), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(dot(last, unit(Vector3d(1, -1, 0)))), 1.0, 1e-12);
    // The stored covariance survives the decomposition.
    EXPECT_NEAR(plane.covariance[1], plane.covariance[3], 0);
    EXPECT_GT(plane.covariance[1], 0.0);

    // An owned copy of the points outlives the caller's array.
    std::vector<Vector3d> temp = { Vector3d(1, 1, 1), Vector3d(3, 3, 3) };
    // The cast to a const pointer selects the constructor that copies the points.
    PrincipalAxes owned(2, static_cast<const Vector3d*>(temp.data()));
    temp.clear();
    owned.computeCovariance(nullptr);
    EXPECT_EQ(owned.getMean().y, 2.0);
}

TEST(NumericalTest, DeviationTest)
{
    DeviationTest t;
    EXPECT_EQ(t.mode, 2);
    EXPECT_EQ(t.deviation, 5.0f);
    t.tolerance = 1.0f;
    // Cosine and sine of 60 degrees, in the entry that argument 0 selects.
    t.cosSin[0][0] = 0.5f;
    t.cosSin[0][1] = 0.8660254f;
    EXPECT_EQ(t.rangeExceeds(0), 0); // rangeA 0: no test, deviation unchanged
    EXPECT_EQ(t.deviation, 5.0f);
    // Equal ranges count as no deviation. The formula used below would give (3 - 1.5) / 0.866 =
    // 1.73 here, which is over the tolerance.
    t.rangeA = t.rangeB = 3.0f;
    EXPECT_EQ(t.rangeExceeds(0), 0);
    EXPECT_EQ(t.deviation, 0.0f);
    t.rangeA = 1.0f;
    t.rangeB = 2.0f;
    EXPECT_EQ(t.rangeExceeds(0), 1); // (2 - 0.5) / 0.866 = 1.73
    EXPECT_NEAR(t.deviation, 1.5f / 0.8660254f, 1e-5);
    // The same two ranges in falling order. The formula above would give (1 - 2 * 0.5) / 0.866 =
    // 0, yet rangeStepExceeds has to report this step too.
    t.rangeA = 2.0f;
    t.rangeB = 1.0f;
    EXPECT_EQ(t.rangeStepExceeds(0), 1);
    t.rangeA = 1.0f;
    t.rangeB = 1.2f;
    EXPECT_EQ(t.rangeExceeds(0), 0); // (1.2 - 0.5) / 0.866 = 0.81

    // exceeds compares the cosine between the ray and the step with the tolerance.
    t.tolerance = 0.5f;
    // Step along the ray: |cos| = 1; step across it: 0.
    EXPECT_EQ(t.exceeds(Vector3f(0, 0, 10), Vector3f(0, 0, 11)), 1);
    EXPECT_EQ(t.exceeds(Vector3f(0, 0, 10), Vector3f(0.1f, 0, 10)), 0);
}

TEST(NumericalTest, NormalDistribution)
{
    EXPECT_NEAR(normalLowerTail(0.0), 0.5, 1e-7);
    // Exactly zero, though the true tail at -6 is about 1e-9: the function cuts off there.
    EXPECT_EQ(normalLowerTail(-6.0), 0.0);
    EXPECT_NEAR(normalLowerTail(-1.0), 0.158655254, 1e-7);
    EXPECT_NEAR(normalLowerTail(-2.5), 0.00620966532, 1e-7);

    EXPECT_NEAR(bivariateNormal(0, 0), 0.25, 1e-6);
    // With correlation 0 the function is the product of the marginals.
    for (double a : { -2.0, -0.5, 0.7, 1.9 })
        for (double b : { -1.2, 0.3, 2.2 }) {
            // The lower tail of the standard normal distribution written with erfc, independent of
            // the functions under test.
            const double phiA = 0.5 * std::erfc(-a / std::sqrt(2.0));
            const double phiB = 0.5 * std::erfc(-b / std::sqrt(2.0));
            EXPECT_NEAR(bivariateNormal(a, b), phiA * phiB, 1e-5) << a << " " << b; // quadrature accuracy
        }
    // Continuous across a = 0 and b = 0.
    EXPECT_NEAR(bivariateNormal(-1e-9, 0.8), bivariateNormal(1e-9, 0.8), 1e-6);
    // Values on the two sides of zero must agree, so that a change of branch at a sign change
    // leaves no jump.
    EXPECT_NEAR(bivariateNormal(0.8, -1e-9), bivariateNormal(0.8, 1e-9), 1e-6);
    EXPECT_NEAR(bivariateNormal(1e-9, 1e-9), bivariateNormal(-1e-9, -1e-9), 1e-6);
    // -99.9 is the answer to a NaN in either argument; no probability can be negative, so it
    // cannot be mistaken for one.
    EXPECT_EQ(bivariateNormal(std::numeric_limits<double>::quiet_NaN(), 0), -99.9);
    EXPECT_EQ(bivariateNormal(0, std::numeric_limits<double>::quiet_NaN()), -99.9);
    EXPECT_NEAR(bivariateNormalNegative(0, 0), 0.25, 1e-6);
}
