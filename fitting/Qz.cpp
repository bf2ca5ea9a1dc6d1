/*
 * Solves the real generalized eigenproblem A x = lambda B x for matrices indexed from 1. The steps
 * run in the order qzReduce, qzIterate, qzEigenvalues, qzEigenvectors on the same a, b and z. A
 * becomes Hessenberg and then nearly triangular while B is kept upper triangular; row operations
 * go to both matrices and are then dropped, column operations are also gathered in z. Eigenvalue j
 * comes out as (alfr[j] + i alfi[j]) / beta[j], and the vectors end up in the columns of z. The
 * tolerance for B travels between the last three steps in b(n, 1), so that element must survive
 * between the calls.
 */
#include "fitting/Qz.h"

#include <cmath>

// The four steps follow the published EISPACK routines qzhes, qzit, qzval and
// qzvec (right-hand transformations always accumulated), written with
// structured control flow. Every transformation is a Householder reflector of
// two or three components in the scaled form those routines use.

double transferSign(double a, double b)
{
    // Gives the size of a with the sign of b, where b = 0 counts as positive: (-3, 0) gives 3. The
    // reflectors use it to give a root the sign of their pivot, so that adding the two cannot
    // cancel.
    const double m = std::fabs(a);
    return b >= 0.0 ? m : -m;
}

namespace {

// Reflector that zeroes the second of two components.
struct Reflector2 {
    // The reflector adds v times (first + u2 * second) to a pair. For (3, 4), s = 7 and r = 5/7
    // give v1 = -1.6, v2 = -0.8, u2 = 0.5; applied to the same pair, t = 3 + 0.5 * 4 = 5 leaves 3
    // - 8 = -5 and 4 - 4 = 0.
    double u2 = 0.0, v1 = 0.0, v2 = 0.0;

    // False when both components are zero (nothing to do).
    bool make(double x1, double x2)
    {
        // Dividing by the sum of the magnitudes first keeps the squares below from overflowing or
        // vanishing; the reflector depends only on the direction of the pair.
        const double s = std::fabs(x1) + std::fabs(x2);
        if (s == 0.0)
            return false;
        const double u1 = x1 / s;
        const double w2 = x2 / s;
        const double r = transferSign(std::sqrt(u1 * u1 + w2 * w2), u1);
        // Since r has the sign of u1, v1 lies between -2 and -1, so the division by it for u2
        // cannot fail.
        v1 = -(u1 + r) / r;
        v2 = -w2 / r;
        u2 = v2 / v1;
        return true;
    }
    // Rows p and q of m, columns from..to.
    void rows(QzArray& m, int p, int q, int from, int to) const
    {
        for (int j = from; j <= to; ++j) {
            // t has to be formed from both old entries before either row is changed.
            const double t = m(p, j) + u2 * m(q, j);
            m(p, j) += t * v1;
            m(q, j) += t * v2;
        }
    }
    // Columns p and q of m, rows from..to.
    void cols(QzArray& m, int p, int q, int from, int to) const
    {
        for (int i = from; i <= to; ++i) {
            const double t = m(i, p) + u2 * m(i, q);
            m(i, p) += t * v1;
            m(i, q) += t * v2;
        }
    }
};

// Reflector that zeroes the second and third of three components.
struct Reflector3 {
    double u2 = 0.0, u3 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;

    // Follows the two-component scheme. When x2 and x3 are already zero the result is not the
    // identity: v1 is -2 and the pivot row or column changes sign.
    bool make(double x1, double x2, double x3)
    {
        const double s = std::fabs(x1) + std::fabs(x2) + std::fabs(x3);
        if (s == 0.0)
            return false;
        const double u1 = x1 / s;
        const double w2 = x2 / s;
        const double w3 = x3 / s;
        const double r = transferSign(std::sqrt(u1 * u1 + w2 * w2 + w3 * w3), u1);
        v1 = -(u1 + r) / r;
        v2 = -w2 / r;
        v3 = -w3 / r;
        u2 = v2 / v1;
        u3 = v3 / v1;
        return true;
    }
    void rows(QzArray& m, int p, int q, int o, int from, int to) const
    {
        for (int j = from; j <= to; ++j) {
            const double t = m(p, j) + u2 * m(q, j) + u3 * m(o, j);
            m(p, j) += t * v1;
            m(q, j) += t * v2;
            m(o, j) += t * v3;
        }
    }
    // p is the pivot column, the one that keeps the combined value. To clear the left part of a
    // row of B, callers pass the rightmost column as p.
    void cols(QzArray& m, int p, int q, int o, int from, int to) const
    {
        for (int i = from; i <= to; ++i) {
            const double t = m(i, p) + u2 * m(i, q) + u3 * m(i, o);
            m(i, p) += t * v1;
            m(i, q) += t * v2;
            m(i, o) += t * v3;
        }
    }
};

} // namespace

void qzReduce(int n, QzArray& a, QzArray& b, QzArray& z)
{
    // Set before the early return, so z is valid for n <= 1 as well.
    z.setIdentity();
    if (n <= 1)
        return;

    // B to upper triangular form, one Householder reflection per column.
    for (int l = 1; l <= n - 1; ++l) {
        // Only the entries below the diagonal are summed at first: if they are all zero the column
        // is already triangular and no reflection is made.
        double s = 0.0;
        for (int i = l + 1; i <= n; ++i)
            s += std::fabs(b(i, l));
        if (s == 0.0)
            continue;
        s += std::fabs(b(l, l));
        double r = 0.0;
        for (int i = l; i <= n; ++i) {
            b(i, l) /= s;
            r += b(i, l) * b(i, l);
        }
        r = transferSign(std::sqrt(r), b(l, l));
        // Column l now holds the reflection vector v itself. rho is half the squared length of v,
        // so -(v . column) / rho is the factor by which v is added to a column to reflect it.
        b(l, l) += r;
        const double rho = r * b(l, l);
        for (int j = l + 1; j <= n; ++j) {
            double t = 0.0;
            for (int i = l; i <= n; ++i)
                t += b(i, l) * b(i, j);
            t = -t / rho;
            for (int i = l; i <= n; ++i)
                b(i, j) += t * b(i, l);
        }
        // A takes the same row reflection, which leaves the eigenvalues of the pair unchanged.
        // This has to happen before column l of B is cleared, because v is still stored there.
        for (int j = 1; j <= n; ++j) {
            double t = 0.0;
            for (int i = l; i <= n; ++i)
                t += b(i, l) * a(i, j);
            t = -t / rho;
            for (int i = l; i <= n; ++i)
                a(i, j) += t * b(i, l);
        }
        // Undoes the scaling by s: for a column (3, 4), s = 7 and r = 5/7, so the new diagonal
        // element is -5.
        b(l, l) = -s * r;
        for (int i = l + 1; i <= n; ++i)
            b(i, l) = 0.0;
    }

    // A to upper Hessenberg form with rotations from the bottom up, each
    // followed by a column rotation that restores the triangle of B.
    if (n == 2)
        return;
    // Column k of A is cleared from the bottom row up to row k + 2. With n = 4 and k = 1 that is
    // first a(4, 1), then a(3, 1).
    for (int k = 1; k <= n - 2; ++k) {
        for (int l = n - 1; l >= k + 1; --l) {
            const int l1 = l + 1;
            Reflector2 h;
            // If both entries are zero, no rows are mixed, B keeps its triangle and the column
            // rotation is not needed either.
            if (!h.make(a(l, k), a(l1, k)))
                continue;
            h.rows(a, l, l1, k, n);
            a(l1, k) = 0.0;
            // Mixing rows l and l1 of B brings b(l1, l) into play, a single element below the
            // diagonal, which the column rotation g removes again.
            h.rows(b, l, l1, l, n);

            Reflector2 g;
            if (!g.make(b(l1, l1), b(l1, l)))
                continue;
            g.cols(b, l1, l, 1, l1);
            b(l1, l) = 0.0;
            // Columns l and l1 both lie to the right of k, so this does not disturb the zero just
            // made in column k of A.
            g.cols(a, l1, l, 1, n);
            g.cols(z, l1, l, 1, n);
        }
    }
}

// Returns 0 when every block has split down to one or two rows, otherwise the index en of the last
// row of the block on which the sweeps ran out.
int qzIterate(int n, QzArray& a, QzArray& b, double precision, QzArray& z)
{
    int result = 0;
    double anorm = 0.0;
    double bnorm = 0.0;
    // The norms are the largest row sums. Row i of A starts at its subdiagonal element and row i
    // of B at the diagonal, as everything further left is zero after qzReduce.
    for (int i = 1; i <= n; ++i) {
        double ani = i != 1 ? std::fabs(a(i, i - 1)) : 0.0;
        double bni = 0.0;
        for (int j = i; j <= n; ++j) {
            ani += std::fabs(a(i, j));
            bni += std::fabs(b(i, j));
        }
        anorm = std::max(anorm, ani);
        bnorm = std::max(bnorm, bni);
    }
    if (anorm == 0.0)
        anorm = 1.0;
    // A zero norm would make epsb zero, and epsb later stands in for tiny divisors taken from the
    // diagonal of B.
    if (bnorm == 0.0)
        bnorm = 1.0;
    const double ep = precision > 0.0 ? precision : 1e-15;
    const double epsa = ep * anorm;
    const double epsb = ep * bnorm;

    // Right-hand transformations are always accumulated, so every rotation
    // acts on whole rows (to n) and whole columns (from 1).
    const int enorn = n;
    const int lor1 = 1;
    int en = n;
    // The budget of 30 sweeps per row is shared by the whole matrix, while its counts the sweeps
    // since the last block was split off.
    int itn = 30 * n;

    // The published step is a web of jumps; the labels keep its flow.
    enum Step {
        BeginStep,
        CheckSplit,
        Isolated,
        SmallTopB,
        TestB,
        Shift,
        SingleShift,
        DoubleShift,
        AdHoc,
        Sweep,
        Done
    };
    Step step = BeginStep;
    // The active block runs from row l to row en, with na = en - 1 and enm2 = en - 2. ld remembers
    // the top of the block when a sweep starts lower, and ish is 2 for a double shift and 1 for a
    // single one.
    int its = 0, na = 0, enm2 = 0, ish = 2, l = 1, lm1 = 0, ld = 1, l1 = 2;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, a11 = 0.0, a21 = 0.0, sh = 0.0;
    double b22 = 0.0, a33 = 0.0, a34 = 0.0, a43 = 0.0, a44 = 0.0, b34 = 0.0;

    while (step != Done) {
        switch (step) {
        case BeginStep:
            // A leading block of two rows needs no more sweeps, since qzEigenvalues solves it
            // directly.
            if (en <= 2) {
                step = Done;
                break;
            }
            its = 0;
            na = en - 1;
            enm2 = na - 1;
            step = CheckSplit;
            break;

        case CheckSplit: {
            // Look for a negligible subdiagonal element of A from the bottom.
            ish = 2;
            bool split = false;
            for (int ll = 1; ll <= en; ++ll) {
                // The last round has l = 1 and lm1 = 0 and must leave before a(1, 0) is read.
                lm1 = en - ll;
                l = lm1 + 1;
                if (l == 1)
                    break;
                if (std::fabs(a(l, lm1)) <= epsa) {
                    split = true;
                    break;
                }
            }
            step = split ? Isolated : SmallTopB;
            if (!split)
                ld = l;
            break;
        }

        case Isolated:
            a(l, lm1) = 0.0;
            // A block of three or more rows goes on iterating. With en = 5, l = 3 continues, while
            // l = 4 (two rows) and l = 5 (one row) are finished and en drops to l - 1.
            if (l < na) {
                ld = l;
                step = TestB;
            } else {
                // A 1 x 1 or 2 x 2 block is isolated.
                en = lm1;
                step = BeginStep;
            }
            break;

        case SmallTopB:
            ld = l;
            step = TestB;
            break;

        case TestB: {
            l1 = l + 1;
            const double b11 = b(l, l);
            if (std::fabs(b11) <= epsb) {
                // A zero at the top of B: rotate it away and split off.
                b(l, l) = 0.0;
                // Column l of B is zero in both rows by now, so the rotation that clears a(l1, l)
                // keeps B triangular. If make fails, that element of A was already zero.
                Reflector2 h;
                if (h.make(a(l, l), a(l1, l))) {
                    h.rows(a, l, l1, l, enorn);
                    h.rows(b, l, l1, l, enorn);
                }
                if (l != 1)
                    a(l, lm1) = -a(l, lm1);
                lm1 = l;
                // Moving l down by one lets Isolated write the exact zero at a(l1, l) and decide
                // whether the remaining block still needs sweeps.
                l = l1;
                step = Isolated;
                break;
            }
            a11 = a(l, l) / b11;
            a21 = a(l1, l) / b11;
            // ish is already 1 when Shift has chosen a shift and sent control back with a lower l.
            // That visit only refreshes a11 and a21 for the new row.
            step = ish == 1 ? SingleShift : Shift;
            break;
        }

        case Shift: {
            // Gives up with the matrices only partly reduced, which the nonzero result tells the
            // caller.
            if (itn == 0) {
                result = en;
                step = Done;
                break;
            }
            if (its == 10) {
                step = AdHoc;
                break;
            }
            b22 = b(l1, l1);
            if (std::fabs(b22) < epsb)
                b22 = epsb;
            double b33 = b(na, na);
            if (std::fabs(b33) < epsb)
                b33 = epsb;
            double b44 = b(en, en);
            if (std::fabs(b44) < epsb)
                b44 = epsb;
            a33 = a(na, na) / b33;
            a34 = a(na, en) / b44;
            a43 = a(en, na) / b33;
            a44 = a(en, en) / b44;
            b34 = b(na, en) / b44;
            // -2t is the trace and a33 * a44 - a34 * a43 the determinant of the trailing 2 x 2
            // block of A times the inverse of B, so r < 0 means a complex pair. With B the
            // identity and rows (1, 2) and (2, 4): t = -2.5, r = 6.25, roots 5 and 0, and 5 is
            // taken as nearer to a44 = 4.
            double t = 0.5 * (a43 * b34 - a33 - a44);
            double r = t * t + a34 * a43 - a33 * a44;
            if (r < 0.0) {
                step = DoubleShift;
                break;
            }
            // Single shift: the eigenvalue of the trailing block nearer a44.
            ish = 1;
            r = std::sqrt(r);
            sh = -t + r;
            const double s = -t - r;
            if (std::fabs(s - a44) < std::fabs(sh - a44))
                sh = s;
            // Two consecutive small subdiagonal elements let the sweep start lower.
            bool restart = false;
            for (int ll = ld; ll <= enm2; ++ll) {
                // l walks up from en - 2 to ld. If it arrives at ld, the sweep starts at the top
                // and the a11 and a21 from TestB still apply; any higher l needs them again, hence
                // the return to TestB.
                l = enm2 + ld - ll;
                if (l == ld)
                    break;
                lm1 = l - 1;
                l1 = l + 1;
                t = a(l, l);
                if (std::fabs(b(l, l)) > epsb)
                    t -= sh * b(l, l);
                if (std::fabs(a(l, lm1)) <= std::fabs(t / a(l1, l)) * epsa) {
                    restart = true;
                    break;
                }
            }
            step = restart ? TestB : SingleShift;
            break;
        }

        case SingleShift:
            a1 = a11 - sh;
            a2 = a21;
            // The sweep changes row l only from column l on, so the entry left of it is handled
            // here. It is small by the test in Shift, and a change of sign stands in for its exact
            // factor.
            if (l != ld)
                a(l, lm1) = -a(l, lm1);
            step = Sweep;
            break;

        case DoubleShift: {
            const double a12 = a(l, l1) / b22;
            const double a22 = a(l1, l1) / b22;
            const double b12 = b(l, l1) / b22;
            // a1, a2 and a3 are the first column of the product of both shifted matrices, divided
            // by a21. A common factor does not matter, since only the direction enters the
            // reflector, and taking the two complex shifts together keeps the arithmetic real.
            a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
            a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
            a3 = a(l1 + 1, l1) / b22;
            step = Sweep;
            break;
        }

        case AdHoc:
            // A block that has not split after ten iterations gets one
            // exceptional shift.
            a1 = 0.0;
            // ish is still 2 here, so the sweep uses all three values.
            a2 = 1.0;
            a3 = 1.1605;
            step = Sweep;
            break;

        case Sweep: {
            ++its;
            --itn;
            // Set before the loop, so that leaving it early also leads back to the search for a
            // split.
            step = CheckSplit;
            for (int k = l; k <= na; ++k) {
                // A double shift moves three rows at a time until k = na, where only two rows
                // remain; a single shift uses two rows throughout.
                const bool notLast = k != na && ish == 2;
                const int k1 = k + 1;
                const int k2 = k + 2;
                // For k = l there is no column to the left inside the block, so the reflector
                // comes from the shift in a1 to a3. Later rounds read these from column k - 1,
                // where the previous round left entries below the subdiagonal.
                const int km1 = std::max(k - 1, l);
                // Last row in which the mixed columns of A can be nonzero: with ish = 2, k = 3 and
                // en = 10 it is row 6. Going further would only mix zeros.
                const int ll = std::min(en, k1 + ish);
                if (!notLast) {
                    // Zero a(k+1, k-1).
                    if (k != l) {
                        a1 = a(k, km1);
                        a2 = a(k1, km1);
                    }
                    Reflector2 h;
                    if (!h.make(a1, a2))
                        break; // back to the convergence test
                    h.rows(a, k, k1, km1, enorn);
                    h.rows(b, k, k1, km1, enorn);
                    if (k != l)
                        a(k1, km1) = 0.0;
                } else {
                    // Zero a(k+1, k-1) and a(k+2, k-1).
                    if (k != l) {
                        a1 = a(k, km1);
                        a2 = a(k1, km1);
                        a3 = a(k2, km1);
                    }
                    Reflector3 h;
                    if (!h.make(a1, a2, a3))
                        continue;
                    h.rows(a, k, k1, k2, km1, enorn);
                    h.rows(b, k, k1, k2, km1, enorn);
                    if (k != l) {
                        a(k1, km1) = 0.0;
                        a(k2, km1) = 0.0;
                    }
                    // Zero b(k+2, k+1) and b(k+2, k).
                    Reflector3 g;
                    // Row k + 2 of B is cleared first. The two-column rotation that follows then
                    // mixes two zeros in that row and cannot refill it.
                    if (g.make(b(k2, k2), b(k2, k1), b(k2, k))) {
                        g.cols(a, k2, k1, k, lor1, ll);
                        g.cols(b, k2, k1, k, lor1, ll);
                        b(k2, k) = 0.0;
                        b(k2, k1) = 0.0;
                        g.cols(z, k2, k1, k, 1, n);
                    }
                }
                // Zero b(k+1, k).
                Reflector2 g;
                if (!g.make(b(k1, k1), b(k1, k)))
                    continue;
                g.cols(a, k1, k, lor1, ll);
                g.cols(b, k1, k, lor1, ll);
                b(k1, k) = 0.0;
                g.cols(z, k1, k, 1, n);
            }
            break;
        }

        case Done:
            break;
        }
    }

    // Done last, because the element lies below the diagonal of B and the sweeps would mix it in.
    // For n = 1 it would be the diagonal itself.
    if (n > 1)
        b(n, 1) = epsb;
    return result;
}

void qzEigenvalues(int n, QzArray& a, QzArray& b, std::vector<double>& alfr, std::vector<double>& alfi,
    std::vector<double>& beta, QzArray& z)
{
    // The extra element lets the arrays use the same indices from 1 as the matrices; element 0
    // stays zero.
    alfr.assign(n + 1, 0.0);
    alfi.assign(n + 1, 0.0);
    beta.assign(n + 1, 0.0);
    if (n < 1)
        return;
    const double epsb = n > 1 ? b(n, 1) : 0.0;
    bool skipNext = false;

    // Blocks are taken from the bottom up. A nonzero a(en, na) marks a 2 x 2 block, which fills
    // both of its entries and makes the loop pass over the next row.
    for (int en = n; en >= 1; --en) {
        const int na = en - 1;
        if (skipNext) {
            // Second row of a 2 x 2 block handled with the first.
            skipNext = false;
            continue;
        }
        if (en == 1 || a(en, na) == 0.0) {
            // 1 x 1 block: one real root.
            alfr[en] = b(en, en) < 0.0 ? -a(en, en) : a(en, en);
            beta[en] = std::fabs(b(en, en));
            alfi[en] = 0.0;
            continue;
        }

        // 2 x 2 block.
        skipNext = true;
        double an = 0.0, bn = 0.0, e = 0.0;
        double a11 = 0.0, a12 = 0.0, a21 = 0.0, a22 = 0.0, b11 = 0.0, b12 = 0.0, b22 = 0.0;
        double a1 = 0.0, a2 = 0.0;
        bool leftFromA = false; // choose q from a rather than b
        bool twoReal = true;
        bool skipQ = false; // b is singular in the block: roots are ready
        double c = 0.0, d = 0.0;

        // With the upper diagonal element of B negligible, a row rotation that clears a(en, na) is
        // enough and no column rotation is made.
        if (std::fabs(b(na, na)) <= epsb) {
            leftFromA = true;
        } else {
            bool applyZ = true;
            if (std::fabs(b(en, en)) <= epsb) {
                a1 = a(en, en);
                a2 = a(en, na);
                // bn = 0 doubles as a flag: the bottom row of B is negligible, the column rotation
                // below clears a(en, na), and no row rotation has to follow.
                bn = 0.0;
            } else {
                an = std::fabs(a(na, na)) + std::fabs(a(na, en)) + std::fabs(a(en, na)) + std::fabs(a(en, en));
                bn = std::fabs(b(na, na)) + std::fabs(b(na, en)) + std::fabs(b(en, en));
                a11 = a(na, na) / an;
                a12 = a(na, en) / an;
                a21 = a(en, na) / an;
                a22 = a(en, en) / an;
                b11 = b(na, na) / bn;
                b12 = b(na, en) / bn;
                b22 = b(en, en) / bn;
                // The root is sought as a correction to the diagonal ratio of smaller size, and t
                // is the distance to the other one. c and d then give the corrections c + sqrt(d)
                // and c - sqrt(d).
                e = a11 / b11;
                double ei = a22 / b22;
                const double s = a21 / (b11 * b22);
                double t = (a22 - e * b22) / b22;
                if (std::fabs(e) > std::fabs(ei)) {
                    e = ei;
                    t = (a11 - e * b11) / b11;
                }
                c = 0.5 * (t - s * b12);
                d = c * c + s * (a12 - e * b12);
                if (d < 0.0) {
                    twoReal = false;
                    applyZ = false;
                } else {
                    // Two real roots: zero both a(en, na) and b(en, na).
                    e = e + (c + transferSign(std::sqrt(d), c));
                    a11 -= e * b11;
                    a12 -= e * b12;
                    a22 -= e * b22;
                    // A - e B is singular now, so its rows are parallel, and the larger one
                    // determines the column rotation more accurately.
                    if (std::fabs(a11) + std::fabs(a12) < std::fabs(a21) + std::fabs(a22)) {
                        a1 = a22;
                        a2 = a21;
                    } else {
                        a1 = a12;
                        a2 = a11;
                    }
                }
            }
            if (applyZ) {
                Reflector2 h;
                if (h.make(a1, a2)) {
                    h.cols(a, en, na, 1, en);
                    h.cols(b, en, na, 1, en);
                    h.cols(z, en, na, 1, n);
                }
                // After the column rotation the first columns of A and B in the block are
                // parallel. One row rotation, taken from either of them, therefore clears the
                // lower left element of both.
                if (bn == 0.0) {
                    skipQ = true;
                } else if (an < std::fabs(e) * bn) {
                    leftFromA = true;
                } else {
                    a1 = b(na, na);
                    a2 = b(en, na);
                }
            }
        }

        if (twoReal) {
            if (!skipQ) {
                if (leftFromA) {
                    a1 = a(na, na);
                    a2 = a(en, na);
                }
                Reflector2 h;
                if (h.make(a1, a2)) {
                    h.rows(a, na, en, na, n);
                    h.rows(b, na, en, na, n);
                }
            }
            // The zeros must be exact: qzEigenvectors recognizes 2 x 2 blocks by a nonzero element
            // below the diagonal of A.
            a(en, na) = 0.0;
            b(en, na) = 0.0;
            alfr[na] = b(na, na) < 0.0 ? -a(na, na) : a(na, na);
            alfr[en] = b(en, en) < 0.0 ? -a(en, en) : a(en, en);
            beta[na] = std::fabs(b(na, na));
            beta[en] = std::fabs(b(en, en));
            alfi[en] = 0.0;
            alfi[na] = 0.0;
            continue;
        }

        // Two complex roots.
        {
            // A real rotation cannot split a complex pair, so a and b keep this block unchanged.
            // Only the diagonal that complex rotations would give is worked out, with e + i ei as
            // the root.
            e = e + c;
            const double ei = std::sqrt(-d);
            const double a11r = a11 - e * b11;
            const double a11i = ei * b11;
            const double a12r = a12 - e * b12;
            const double a12i = ei * b12;
            const double a22r = a22 - e * b22;
            const double a22i = ei * b22;
            double a1i = 0.0, a2i = 0.0;
            if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i)
                < std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
                a1 = a22r;
                a1i = a22i;
                a2 = -a21;
                a2i = 0.0;
            } else {
                a1 = a12r;
                a1i = a12i;
                a2 = -a11r;
                a2i = -a11i;
            }
            // Complex z.
            double cz = std::sqrt(a1 * a1 + a1i * a1i);
            double szr = 1.0, szi = 0.0;
            // cz is real and the other component complex. If cz is zero, the starting values 0 and
            // 1 already describe the rotation, which exchanges the two columns.
            if (cz != 0.0) {
                szr = (a1 * a2 + a1i * a2i) / cz;
                szi = (a1 * a2i - a1i * a2) / cz;
                const double r = std::sqrt(cz * cz + szr * szr + szi * szi);
                cz /= r;
                szr /= r;
                szi /= r;
            }
            if (an < (std::fabs(e) + ei) * bn) {
                a1 = cz * a11 + szr * a12;
                a1i = szi * a12;
                a2 = cz * a21 + szr * a22;
                a2i = szi * a22;
            } else {
                a1 = cz * b11 + szr * b12;
                a1i = szi * b12;
                a2 = szr * b22;
                a2i = szi * b22;
            }
            // Complex q.
            double cq = std::sqrt(a1 * a1 + a1i * a1i);
            double sqr = 1.0, sqi = 0.0;
            if (cq != 0.0) {
                sqr = (a1 * a2 + a1i * a2i) / cq;
                sqi = (a1 * a2i - a1i * a2) / cq;
                const double r = std::sqrt(cq * cq + sqr * sqr + sqi * sqi);
                cq /= r;
                sqr /= r;
                sqi /= r;
            }
            // Diagonal elements that the transformations would produce.
            const double ssr = sqr * szr + sqi * szi;
            const double ssi = sqr * szi - sqi * szr;
            for (int pass = 1; pass <= 2; ++pass) {
                double tr, ti, dr, di;
                if (pass == 1) {
                    tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
                    ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
                    dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
                    di = cq * szi * b12 + ssi * b22;
                } else {
                    tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
                    ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
                    dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
                    di = -ssi * b11 - sqi * cz * b12;
                }
                // t has the sign of the imaginary part of the quotient. The root with the positive
                // part goes to na and its conjugate to en, an order qzEigenvectors depends on.
                const double t = ti * dr - tr * di;
                const int j = t < 0.0 ? en : na;
                const double r = std::sqrt(dr * dr + di * di);
                // The factors an and bn bring back the scaling of the block, so alfr / beta is the
                // real part for the unscaled matrices.
                beta[j] = bn * r;
                alfr[j] = an * (tr * dr + ti * di) / r;
                alfi[j] = an * t / r;
            }
        }
    }
    if (n > 1)
        b(n, 1) = epsb;
}

namespace {

// (tr + i ti) / (dr + i di).
void complexDivide(double tr, double ti, double dr, double di, double& t1, double& t2)
{
    // Dividing by the larger part of the divisor avoids squaring it. For (1 + 2i) / (3 + 4i), rr =
    // 0.75 and d = 6.25, so t1 = 2.75 / 6.25 = 0.44 and t2 = 0.5 / 6.25 = 0.08.
    if (std::fabs(di) > std::fabs(dr)) {
        const double rr = dr / di;
        const double d = dr * rr + di;
        t1 = (tr * rr + ti) / d;
        t2 = (ti * rr - tr) / d;
    } else {
        const double rr = di / dr;
        const double d = dr + di * rr;
        t1 = (tr + ti * rr) / d;
        t2 = (ti - tr * rr) / d;
    }
}

} // namespace

void qzEigenvectors(int n, QzArray& a, QzArray& b, const std::vector<double>& alfr, const std::vector<double>& alfi,
    const std::vector<double>& beta, QzArray& z)
{
    if (n < 1)
        return;
    // Read now, because the vectors overwrite b, this element included when n = 2.
    const double epsb = n > 1 ? b(n, 1) : 0.0;
    bool second = false; // isw == 2: inside a pair of rows/vectors

    // Back substitution in the triangular pair, one vector per eigenvalue,
    // stored in the columns of b.
    for (int en = n; en >= 1; --en) {
        const int na = en - 1;
        // second is set at the end of a complex pair to pass over its other row. Within one back
        // substitution the same flag marks a half-read 2 x 2 block, and it is false again once
        // that ends.
        if (second) {
            second = false;
            continue;
        }
        if (alfi[en] == 0.0) {
            // Real vector.
            int m = en;
            b(en, en) = 1.0;
            if (na == 0)
                continue;
            const double alfm = alfr[m];
            const double betm = beta[m];
            double zz = 0.0, s = 0.0;
            for (int i = en - 1; i >= 1; --i) {
                // Row i of (beta A - alpha B) x = 0 is solved for component i. With rows (1, 2)
                // and (0, 3) in A, B the identity and eigenvalue 3: w = -2 and r = 2, so the
                // component is 1 and the vector (1, 1).
                const double w = betm * a(i, i) - alfm * b(i, i);
                double r = 0.0;
                for (int j = m; j <= en; ++j)
                    r += (betm * a(i, j) - alfm * b(i, j)) * b(j, en);
                if (i != 1 && !second && betm * a(i, i - 1) != 0.0) {
                    // Top row of a 2 x 2 block comes next; keep this one.
                    zz = w;
                    s = r;
                    second = !second;
                    continue;
                }
                // m moves only when components are solved. While a 2 x 2 block is half read it
                // stays below the block, so the sum r leaves out both unknowns.
                m = i;
                if (second) {
                    const double x = betm * a(i, i + 1) - alfm * b(i, i + 1);
                    const double y = betm * a(i + 1, i);
                    // Cramer's rule for the two equations of the block gives component i.
                    // Component i + 1 then comes from the row with the larger coefficient, x or
                    // zz, to limit rounding errors.
                    const double q = w * zz - x * y;
                    const double t = (x * s - zz * r) / q;
                    b(i, en) = t;
                    if (std::fabs(x) > std::fabs(zz))
                        b(i + 1, en) = (-r - w * t) / x;
                    else
                        b(i + 1, en) = (-s - y * t) / zz;
                    second = !second;
                    continue;
                }
                // w is zero for a repeated eigenvalue; the tolerance replaces it so that the
                // division remains possible.
                const double t = w == 0.0 ? epsb : w;
                b(i, en) = -r / t;
            }
            continue;
        }

        // Complex vector: the pair (na, en); the last component is chosen
        // imaginary so that the eigenvector matrix is triangular.
        int m = na;
        const double almr = alfr[m];
        const double almi = alfi[m];
        const double betm = beta[m];
        {
            // Column na receives the real part and column en the imaginary part of the vector for
            // the eigenvalue with alfi[na]. y is not zero, as only a block with a nonzero a(en,
            // na) yields a complex pair, and b(en, en) has to be read before it becomes 1.
            const double y = betm * a(en, na);
            b(na, na) = -almi * b(en, en) / y;
            b(na, en) = (almr * b(en, en) - betm * a(en, en)) / y;
            b(en, na) = 0.0;
            b(en, en) = 1.0;
        }
        double zz = 0.0, z1 = 0.0, r = 0.0, s = 0.0;
        for (int i = na - 1; i >= 1; --i) {
            const double w = betm * a(i, i) - almr * b(i, i);
            const double w1 = -almi * b(i, i);
            double ra = 0.0, sa = 0.0;
            for (int j = m; j <= en; ++j) {
                const double x = betm * a(i, j) - almr * b(i, j);
                const double x1 = -almi * b(i, j);
                // ra and sa are the real and imaginary parts of the sum of (x + i x1) times the
                // components already found.
                ra += x * b(j, na) - x1 * b(j, en);
                sa += x * b(j, en) + x1 * b(j, na);
            }
            if (i != 1 && !second && betm * a(i, i - 1) != 0.0) {
                zz = w;
                z1 = w1;
                r = ra;
                s = sa;
                second = true;
                continue;
            }
            m = i;
            double t1 = 0.0, t2 = 0.0;
            if (second) {
                // Complex 2 x 2 block.
                const double x = betm * a(i, i + 1) - almr * b(i, i + 1);
                const double x1 = -almi * b(i, i + 1);
                const double y = betm * a(i + 1, i);
                const double tr = y * ra - w * r + w1 * s;
                const double ti = y * sa - w * s - w1 * r;
                double dr = w * zz - w1 * z1 - x * y;
                const double di = w * z1 + w1 * zz - x1 * y;
                if (dr == 0.0 && di == 0.0)
                    dr = epsb;
                complexDivide(tr, ti, dr, di, t1, t2);
                b(i + 1, na) = t1;
                b(i + 1, en) = t2;
                second = false;
                // Component i is taken from the lower row of the block when its coefficient y
                // outweighs w + i w1, otherwise from the upper row.
                if (std::fabs(y) > std::fabs(w) + std::fabs(w1)) {
                    t1 = (-r - zz * b(i + 1, na) + z1 * b(i + 1, en)) / y;
                    t2 = (-s - zz * b(i + 1, en) - z1 * b(i + 1, na)) / y;
                } else {
                    const double tr2 = -ra - x * b(i + 1, na) + x1 * b(i + 1, en);
                    const double ti2 = -sa - x * b(i + 1, en) - x1 * b(i + 1, na);
                    complexDivide(tr2, ti2, w, w1, t1, t2);
                }
            } else {
                // Complex 1 x 1 block.
                complexDivide(-ra, -sa, w, w1, t1, t2);
            }
            b(i, na) = t1;
            b(i, en) = t2;
        }
        second = true; // skip the partner row of the pair
    }

    // Back to the original coordinates: z = z * b (b upper triangular).
    for (int j = n; j >= 1; --j) {
        for (int i = 1; i <= n; ++i) {
            double zz = 0.0;
            for (int k = 1; k <= j; ++k)
                zz += z(i, k) * b(k, j);
            z(i, j) = zz;
        }
    }

    // Each vector scaled so that its component of largest modulus is 1.
    second = false;
    for (int j = 1; j <= n; ++j) {
        double d = 0.0;
        if (second) {
            for (int i = 1; i <= n; ++i) {
                // Modulus of a complex component, scaled so that the squares stay in range: for 3
                // and 4, r = 7 and 7 * sqrt(25 / 49) = 5.
                double r = std::fabs(z(i, j - 1)) + std::fabs(z(i, j));
                if (r != 0.0)
                    r *= std::sqrt((z(i, j - 1) / r) * (z(i, j - 1) / r) + (z(i, j) / r) * (z(i, j) / r));
                d = std::max(d, r);
            }
            if (d > 0.0) {
                for (int i = 1; i <= n; ++i) {
                    z(i, j - 1) /= d;
                    z(i, j) /= d;
                }
            }
            second = false;
            continue;
        }
        // The first column of a complex pair waits for the second, since both must be divided by
        // the same number; separate factors would change the vector's direction.
        if (alfi[j] != 0.0) {
            second = true;
            continue;
        }
        for (int i = 1; i <= n; ++i)
            d = std::max(d, std::fabs(z(i, j)));
        // A column of zeros is left as it is. Otherwise the largest component becomes 1 or -1, as
        // its sign is kept.
        if (d > 0.0) {
            for (int i = 1; i <= n; ++i)
                z(i, j) /= d;
        }
    }
}
