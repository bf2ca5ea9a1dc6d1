/*
 * Factorises and inverts dense matrices, finds singular values and eigenvectors, summarises point
 * sets, and evaluates threshold tests and normal probabilities. minv has ludcmp factorise a copy
 * of its input, checks the pivots, then calls luBackSubstitute once per column. For points,
 * computeCovariance has to run before axes, which sends a copy of the stored matrix through
 * jacobiEigen and sortEigen and transposes the result. Those two write into the arrays owned by
 * the PrincipalAxes they receive, so each decomposition replaces the one before.
 */
#include "math/Numerical.h"

#include "math/MatFunctions.h"
#include "math/Matrix.h"

#include <cmath>
#include <vector>
#include <cstdlib>
#include <limits>
#include <new>

int nullMessageCallback(const char*, int) { return 42; }

// The pointers refer into data, not to a copy, so data has to outlive the array. One pointer is
// allocated even for rows 0, so null means failure only.
double** matRowPointers(int rows, int cols, double* data)
{
    double** p = static_cast<double**>(std::malloc(sizeof(double*) * static_cast<std::size_t>(rows > 0 ? rows : 1)));
    if (!p)
        return nullptr;
    for (int r = 0; r < rows; ++r)
        p[r] = data + static_cast<std::ptrdiff_t>(r) * cols;
    return p;
}

// ---- LU ----

int ludcmp(int n, double** a, int* index, double& d)
{
    double* scale = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1)));
    if (!scale) {
        nullMessageCallback("allocation failure in ludcmp", 0);
        return 1;
    }
    d = 1.0;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::fmax(big, std::fabs(a[i][j]));
        // Nothing has been eliminated yet, so a is unchanged when 4 is returned. The limit is
        // absolute: a row whose largest element is 1e-13 is refused even if the matrix is
        // invertible.
        if (big <= 1e-12) {
            std::free(scale);
            return 4;
        }
        scale[i] = 1.0 / big;
    }
    // Finishes column j in one pass: entries above the diagonal become U, the pivot stays on it,
    // and entries below become the multipliers of L, whose diagonal of ones is not stored.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double merit = scale[i] * std::fabs(sum);
            // With rows {10, 1000} and {1, 1} the scales are 0.001 and 1, so the merits are 0.01
            // and 1 and the second row becomes pivot although 10 is larger. The lower row wins a
            // tie.
            if (merit >= big) {
                big = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k) {
                const double t = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = t;
            }
            d = -d;
            scale[pivot] = scale[j];
        }
        // index is a list of exchanges to replay in order, not a finished permutation: {2, 2, 2}
        // means swap rows 0 and 2, then 1 and 2, then nothing.
        index[j] = pivot;
        // For {{1, 2}, {2, 4}} the merits tie at 0.5, the rows swap, and the last pivot is 2 - 0.5
        // * 4 = 0. The result code is still 0, so a caller has to inspect the diagonal itself, as
        // minv does.
        if (a[j][j] == 0.0)
            a[j][j] = 1e-20;
        if (j != n - 1) {
            const double r = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] *= r;
        }
    }
    std::free(scale);
    return 0;
}

// Replays the exchanges on b while solving with L, then solves with U from the last row upwards.
// For {{0, 1}, {2, 0}} ludcmp leaves {{2, 0}, {0, 1}} and index {1, 1}; b = {3, 4} is reordered to
// {4, 3}, and dividing by the pivots gives {2, 3}.
void luBackSubstitute(int n, double** a, const int* index, double* b)
{
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

// src is last read before out is first written, so out may be the same array as src. Scratch space
// for a null out is taken only after the last failure exit.
double* minv(int n, const double* src, double* out)
{
    if (n < 1 || !src)
        return nullptr;
    const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    double* copy = static_cast<double*>(std::malloc(sizeof(double) * nn));
    if (!copy) {
        nullMessageCallback("memory allocation 1 failed in minv", 0);
        return nullptr;
    }
    for (std::size_t i = 0; i < nn; ++i)
        copy[i] = src[i];
    double** rows = matRowPointers(n, n, copy);
    if (!rows) {
        nullMessageCallback("memory allocation 2 failed in minv", 0);
        std::free(copy);
        return nullptr;
    }
    int* index = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(n)));
    if (!index) {
        nullMessageCallback("memory allocation 3 failed in minv", 0);
        std::free(rows);
        std::free(copy);
        return nullptr;
    }
    double* column = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n)));
    if (!column) {
        nullMessageCallback("memory allocation 4 failed in minv", 0);
        std::free(index);
        std::free(rows);
        std::free(copy);
        return nullptr;
    }
    const auto release = [&] {
        std::free(column);
        std::free(index);
        std::free(rows);
        std::free(copy);
    };
    double d;
    if (ludcmp(n, rows, index, d) != 0) {
        release();
        return nullptr;
    }
    // ludcmp carries on past a zero pivot (it puts 1e-20 there), which would
    // hand back an "inverse" of huge meaningless numbers. A pivot is judged
    // against the largest element of the source row it came from: one that
    // is zero next to its own row means the rows depend on each other, while
    // a matrix whose rows merely differ in scale (diag(1e8, 1e-5)) is fine.
    // The row exchanges of ludcmp are replayed to know which row that is.
    std::vector<int> sourceRow(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        sourceRow[static_cast<std::size_t>(i)] = i;
    for (int j = 0; j < n; ++j)
        std::swap(sourceRow[static_cast<std::size_t>(j)], sourceRow[static_cast<std::size_t>(index[j])]);
    for (int j = 0; j < n; ++j) {
        const double* row = src + static_cast<std::size_t>(sourceRow[static_cast<std::size_t>(j)]) * n;
        double rowScale = 0.0;
        for (int k = 0; k < n; ++k)
            rowScale = std::fmax(rowScale, std::fabs(row[k]));
        if (std::fabs(rows[j][j]) <= 1e-12 * rowScale) {
            nullMessageCallback("singular matrix in minv", 0);
            release();
            return nullptr;
        }
    }
    if (!out)
        out = mtmp(n * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            column[i] = 0.0;
        column[j] = 1.0;
        luBackSubstitute(n, rows, index, column);
        for (int i = 0; i < n; ++i)
            out[i * n + j] = column[i];
    }
    release();
    return out;
}

// ---- SVD (Golub-Reinsch) ----

static double hypotenuse(double a, double b)
{
    // Dividing by the larger side keeps the squares in range: for 3e200 and 4e200 the ratio is
    // 0.75, the root 1.25 and the result 5e200, while 4e200 squared would overflow.
    const double absA = std::fabs(a);
    const double absB = std::fabs(b);
    if (absA > absB) {
        const double r = absB / absA;
        return absA * std::sqrt(1.0 + r * r);
    }
    if (absB == 0.0)
        return 0.0;
    const double r = absA / absB;
    return absB * std::sqrt(1.0 + r * r);
}

// A sign of 0 counts as positive, so the result is zero only when magnitude is. svdcmp needs this
// to build a reflection whose leading element is 0.
static double withSignOf(double magnitude, double sign)
{
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Householder reflections reduce a to a bidiagonal matrix with diagonal w and superdiagonal rv1,
// the reflections are multiplied out into v and a, and QR sweeps then shrink rv1 to zero while
// rotating v and a along.
int svdcmp(double** a, int m, int n, double* w, double** v)
{
    if (m < n) {
        nullMessageCallback("SVDCMP: You must augment A with extra zero rows", 0);
        return 2;
    }
    double* rv1 = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1)));
    if (!rv1) {
        nullMessageCallback("allocation failure in allocVector()", 0);
        return 1;
    }

    double g = 0.0, scale = 0.0, anorm = 0.0;
    double f, h, s;
    int l = 0;

    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // Stores what the row step of the previous pass produced, the element linking columns i -
        // 1 and i. rv1[0] is 0 because scale and g start at 0; the split search below depends on
        // that.
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k)
                scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                f = a[i][i];
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
                // For a column (3, 4) scale is 7, f is 3/7, s is 25/49 and g is -5/7, so w[i]
                // becomes -5, the column length up to sign.
                g = -withSignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = i; k < m; ++k)
                        s += a[k][i] * a[k][j];
                    f = s / h;
                    for (int k = i; k < m; ++k)
                        a[k][j] += f * a[k][i];
                }
                for (int k = i; k < m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -withSignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k < n; ++k)
                    rv1[k] = a[i][k] / h;
                for (int j = l; j < m; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += a[j][k] * a[i][k];
                    for (int k = l; k < n; ++k)
                        a[j][k] += s * rv1[k];
                }
                for (int k = l; k < n; ++k)
                    a[i][k] *= scale;
            }
        }
        anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (g != 0.0) {
                for (int j = l; j < n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g; // two divisions avoid an underflow
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += a[i][k] * v[k][j];
                    for (int k = l; k < n; ++k)
                        v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j < n; ++j)
                v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        l = i + 1;
        // Turns the vectors stored in a into columns of U, last one first. Where w[i] is zero the
        // column is cleared, and the 1.0 added at the end leaves a unit vector.
        g = w[i];
        for (int j = l; j < n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                s = 0.0;
                for (int k = l; k < m; ++k)
                    s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int k = i; k < m; ++k)
                    a[k][j] += f * a[k][i];
            }
            for (int j = i; j < m; ++j)
                a[j][i] *= g;
        } else {
            for (int j = i; j < m; ++j)
                a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    for (int k = n - 1; k >= 0; --k) {
        // The convergence test comes before the check for its == 30, so a singular value gets at
        // most 29 sweeps. When 3 is returned, a, w and v hold an unfinished iteration.
        for (int its = 1; its <= 30; ++its) {
            bool split = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // A value is negligible when adding it does not change anorm: with anorm 1, 1e-17
                // is and 1e-15 is not. For finite input the zero in rv1[0] ends the search at l =
                // 0, before w[nm] is read at -1.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    split = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            // w[l - 1] is negligible here, so rotating column nm of a against columns l to k
            // removes the link rv1[l]. Only the U side changes; v stays as it is.
            if (split) {
                // Cancellation of rv1[l] when l > 0.
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    h = hypotenuse(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == 30) {
                nullMessageCallback("no convergence in 30 svdcmp iterations", 0);
                std::free(rv1);
                return 3;
            }
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            // The shift comes from the lower end of the block and speeds up convergence. (y - z) *
            // (y + z) replaces a difference of squares, which would lose digits.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = hypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            // Each step makes two rotations: the first, applied to v, creates an element off the
            // bidiagonal, and the second, applied to a, pushes it further down until it leaves the
            // block.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = hypotenuse(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = hypotenuse(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    std::free(rv1);
    return 0;
}

// ---- Jacobi eigen-decomposition ----

static inline void rotatePair(double* m, int n, int i, int j, int k, int l, double s, double tau)
{
    // Both elements are read before either is written. With tau = s / (1 + c), the first result
    // equals c * g - s * h, but as a correction to g it gathers less rounding error.
    const double g = m[i * n + j];
    const double h = m[k * n + l];
    m[i * n + j] = g - s * (h + g * tau);
    m[k * n + l] = h + s * (g - h * tau);
}

// Rotates away one off-diagonal element after another, which leaves the eigenvalues in d. {{2, 1},
// {1, 2}} needs one rotation: h and theta are 0, t is 1 and d becomes {1, 3}, which sortEigen
// later turns into {3, 1}.
void jacobiEigen(PrincipalAxes& pa, double* a)
{
    const int n = pa.dimension;
    double* v = pa.eigenvectors;
    double* d = pa.eigenvalues;
    pa.rotationCount = 0;
    if (n < 1 || !v || !d || !a)
        return;
    const int mark = matGetTop();
    double* b = mtmp(n);
    double* z = mtmp(n);
    matIdentity(n, n, v);
    for (int p = 0; p < n; ++p) {
        // b keeps the diagonal from the start of a sweep and z sums its changes. Rebuilding d from
        // them after each sweep stops rounding errors from piling up.
        b[p] = d[p] = a[p * n + p];
        z[p] = 0.0;
    }
    for (int sweep = 1; n >= 2 && sweep <= 50; ++sweep) {
        double sm = 0.0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q)
                sm += std::fabs(a[p * n + q]);
        if (sm == 0.0)
            break;
        // The first three sweeps leave small elements for later: with n = 3 and sm = 9 only those
        // above 0.2 are rotated. From the fourth sweep on the limit is zero.
        const double threshold = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                double& apq = a[p * n + q];
                const double g = 100.0 * std::fabs(apq);
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
                    apq = 0.0;
                } else if (std::fabs(apq) > threshold) {
                    double h = d[q] - d[p];
                    double t;
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = apq / h;
                    } else {
                        const double theta = 0.5 * h / apq;
                        // Takes the smaller root of t * t + 2 * theta * t - 1 = 0, so the rotation
                        // is at most 45 degrees and disturbs the other elements least.
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0)
                            t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1.0 + t * t);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * apq;
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    apq = 0.0;
                    // The three loops cover j before p, between p and q, and after q, so only
                    // elements above the diagonal of a are touched.
                    for (int j = 0; j < p; ++j)
                        rotatePair(a, n, j, p, j, q, s, tau);
                    for (int j = p + 1; j < q; ++j)
                        rotatePair(a, n, p, j, j, q, s, tau);
                    for (int j = q + 1; j < n; ++j)
                        rotatePair(a, n, p, j, q, j, s, tau);
                    for (int j = 0; j < n; ++j)
                        rotatePair(v, n, j, p, j, q, s, tau);
                    ++pa.rotationCount;
                }
            }
        }
        for (int p = 0; p < n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    matSetTop(mark);
}

// Selection sort by magnitude that keeps the signs: {1, -4, 3} becomes {-4, 3, 1}. Among equal
// magnitudes the later one is chosen.
void sortEigen(PrincipalAxes& pa)
{
    const int n = pa.dimension;
    double* d = pa.eigenvalues;
    double* v = pa.eigenvectors;
    if (!d || !v)
        return;
    for (int i = 0; i < n - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(p) <= std::fabs(d[j])) {
                k = j;
                p = d[j];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int j = 0; j < n; ++j) {
                const double t = v[j * n + i];
                v[j * n + i] = v[j * n + k];
                v[j * n + k] = t;
            }
        }
    }
}

// ---- PrincipalAxes ----

PrincipalAxes::PrincipalAxes()
    : mean(0, 0, 0)
    , unused1(0, 0, 0)
    , boxCentre(0, 0, 0)
    , unused2(0, 0, 0)
    , unused3(0, 0, 0)
    , covariance {}
    , eigenvalues(nullptr)
    , eigenvectors(nullptr)
    , rotationCount(0)
    , pointCount(0)
    , dimension(0)
    , pointsBorrowed(0)
    , points(nullptr)
{
}

// Only the value 1 borrows, and pts must then stay valid while the object uses it. A null pts
// still leaves n in pointCount, so loops over the points also test the pointer.
PrincipalAxes::PrincipalAxes(int n, Vector3d* pts, int borrowed)
    : PrincipalAxes()
{
    allocateEigen(3);
    pointCount = n;
    if (borrowed == 1) {
        pointsBorrowed = 1;
        points = pts;
    } else if (n > 0 && pts) {
        points = new Vector3d[static_cast<std::size_t>(n)];
        for (int i = 0; i < n; ++i)
            points[i] = pts[i];
    }
}

PrincipalAxes::PrincipalAxes(int n, const Vector3d* pts)
    : PrincipalAxes()
{
    pointCount = n > 0 ? n : 0;
    if (n > 0 && pts) {
        points = new Vector3d[static_cast<std::size_t>(n)];
        for (int i = 0; i < n; ++i)
            points[i] = pts[i];
    }
}

PrincipalAxes::~PrincipalAxes()
{
    delete[] eigenvalues;
    delete[] eigenvectors;
    if (!pointsBorrowed)
        delete[] points;
}

// The pointers are nulled before new, which can throw, because the destructor would otherwise
// delete the old arrays again.
void PrincipalAxes::allocateEigen(int n)
{
    delete[] eigenvalues;
    delete[] eigenvectors;
    eigenvalues = nullptr;
    eigenvectors = nullptr;
    dimension = n > 0 ? n : 0;
    if (dimension > 0) {
        eigenvalues = new double[static_cast<std::size_t>(dimension)]();
        eigenvectors = new double[static_cast<std::size_t>(dimension) * static_cast<std::size_t>(dimension)]();
    }
}

// Makes two passes, since the deviations need the finished mean. For points (0, 0, 0) and (2, 0,
// 0) the mean is (1, 0, 0), c[0] is 1 + 1 = 2, r is 1 and covariance[0] is 2.
void PrincipalAxes::computeCovariance(double* out)
{
    const int n = pointCount;
    Vector3d sum(0, 0, 0);
    Vector3d lo(1e10, 1e10, 1e10);
    Vector3d hi(-1e10, -1e10, -1e10);
    for (int i = 0; i < n && points; ++i) {
        const Vector3d& p = points[i];
        sum += p;
        lo = Vector3d(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vector3d(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    mean = sum / static_cast<double>(n);
    boxCentre = (lo + hi) / 2.0;
    double c[6] = { 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < n && points; ++i) {
        const Vector3d e = points[i] - mean;
        c[0] += e.x * e.x;
        c[1] += e.y * e.x;
        c[2] += e.z * e.x;
        c[3] += e.y * e.y;
        c[4] += e.z * e.y;
        c[5] += e.z * e.z;
    }
    const double r = 1.0 / (n - 1);
    covariance[0] = c[0] * r;
    covariance[1] = covariance[3] = c[1] * r;
    covariance[2] = covariance[6] = c[2] * r;
    covariance[4] = c[3] * r;
    covariance[5] = covariance[7] = c[4] * r;
    covariance[8] = c[5] * r;
    if (out)
        matCopy(9, covariance, out);
}

double* PrincipalAxes::axes(double* out) { return eigen3(covariance, out); }

double* PrincipalAxes::eigen3(const double* m, double* out)
{
    if (dimension != 3 || !eigenvalues || !eigenvectors)
        allocateEigen(3);
    if (!out)
        out = mtmp(9);
    // The decomposition destroys the upper triangle of its matrix: work on a
    // copy, so the caller's matrix (and the stored covariance) stay intact.
    double work[9];
    matCopy(9, m, work);
    jacobiEigen(*this, work);
    sortEigen(*this);
    matTranspose(3, 3, eigenvectors, out);
    return out;
}

// allocateEigen frees the old arrays before m is read, so m must not point into this object's
// eigenvectors. For n < 1 out comes back as given, possibly null.
double* PrincipalAxes::eigenN(int n, const double* m, double* out)
{
    if (n < 1)
        return out;
    allocateEigen(n);
    const int mark = matGetTop();
    double* work = mtmp(n * n);
    matCopy(n * n, m, work);
    jacobiEigen(*this, work);
    sortEigen(*this);
    // The work matrix is released before out is taken, so an out from the scratch stack remains
    // valid for the caller.
    matSetTop(mark);
    if (!out)
        out = mtmp(n * n);
    matTranspose(n, n, eigenvectors, out);
    return out;
}

void PrincipalAxes::eigenToMatrices(int n, const double* m, Matrix& vectors, Matrix& values)
{
    if (n < 1)
        return;
    const int mark = matGetTop();
    double* out = eigenN(n, m, nullptr);
    if (vectors.size != n * n)
        vectors.resize(n, n, 0.0);
    vectors.setData(out);
    if (values.size != n)
        values.resize(n, 1, 0.0);
    values.setData(eigenvalues);
    // Restored last, because out lies on the scratch stack and setData still has to read it.
    matSetTop(mark);
}

int PrincipalAxes::getEigenvalues(double*& out) const
{
    if (dimension < 1)
        return 0;
    out = new double[static_cast<std::size_t>(dimension)];
    for (int i = 0; i < dimension; ++i)
        out[i] = eigenvalues ? eigenvalues[i] : 0.0;
    return dimension;
}

// ---- DeviationTest ----

DeviationTest::DeviationTest()
    : mode(2)
    , deviation(5.0f)
    , cosSin {}
    , rangeA(0.0f)
    , rangeB(0.0f)
    , tolerance(0.0f)
{
}

// If c and s are the cosine and sine of the angle between two rays of lengths rangeA and rangeB,
// deviation is the cotangent of the angle at the far end point. For c 0.8, s 0.6, rangeA 1 and
// rangeB 2 it is (2 - 0.8) / 0.6 = 2; equal ranges give 0. Row k of cosSin must be filled first,
// since the constructor zeroes it and s is a divisor.
int DeviationTest::rangeExceeds(int k)
{
    if (rangeA == 0.0f || rangeB == 0.0f)
        return 0;
    if (k < 0 || k > 2)
        return 0;
    const float c = cosSin[k][0];
    const float s = cosSin[k][1];
    deviation = 0.0f;
    if (rangeA < rangeB)
        deviation = (rangeB - c * rangeA) / (s * rangeA);
    else if (rangeB < rangeA)
        deviation = (rangeA - c * rangeB) / (s * rangeB);
    return std::fabs(deviation) > tolerance ? 1 : 0;
}

int DeviationTest::exceeds(const Vector3f& p, const Vector3f& q) const
{
    return std::fabs(dot(unit(p), unit(p - q))) > tolerance ? 1 : 0;
}

// ---- normal distribution ----

double normalLowerTail(double x)
{
    // x must not be positive: the denominator below falls to zero near x = 4.3. At x = 0, t is 1,
    // the polynomial sums to about 1.253314, and times 0.3989423 that gives 0.5.
    if (x <= -6.0)
        return 0.0;
    const double t = 1.0 / (1.0 - 0.2316419 * x);
    const double phi = 0.3989423 * std::exp(-x * x / 2.0);
    return phi * t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
}

// At a = b = 0 the exponentials are 1; the weights sum to about 0.886227, the double sum is its
// square 0.785398, and dividing by pi gives 0.25, which is 0.5 * 0.5.
double bivariateNormalNegative(double a, double b)
{
    static const double weights[4] = { 0.3253030, 0.4211071, 0.1334425, 0.006374323 };
    static const double nodes[4] = { 0.1337764, 0.6243247, 1.3425378, 2.2626645 };
    const double root2 = std::sqrt(2.0);
    const double a1 = a / root2;
    const double b1 = b / root2;
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            sum += weights[i] * weights[j] * std::exp(a1 * (2.0 * nodes[i] - a1))
                * std::exp(b1 * (2.0 * nodes[j] - b1));
    return sum / 3.14159265358979323846;
}

double bivariateNormal(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return -99.9;
    if (a <= 0.0 && b <= 0.0)
        return bivariateNormalNegative(a, b);
    // P(X <= a, Y <= b) is P(X <= a) minus P(X <= a, Y > b), and by symmetry the latter equals P(X
    // <= a, Y <= -b).
    if (a <= 0.0)
        return normalLowerTail(a) - bivariateNormalNegative(a, -b);
    if (b <= 0.0)
        return normalLowerTail(b) - bivariateNormalNegative(-a, b);
    // Takes both upper tails from 1 and adds back the corner subtracted twice. For a and b just
    // above 0 this is about 0.25 + 1 - (0.5 + 0.5) = 0.25.
    return bivariateNormalNegative(-a, -b) + 1.0 - (normalLowerTail(-a) + normalLowerTail(-b));
}
