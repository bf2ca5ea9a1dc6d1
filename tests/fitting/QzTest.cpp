/*
 * Runs the QZ routines as one chain on dense pencils A x = lambda B x and checks the outcome
 * against Eigen's solver and against the defining equation itself. Each test builds Eigen
 * matrices, which runQz copies into 1-based arrays and passes through reduction, iteration,
 * eigenvalue extraction and eigenvector computation, in that order, because each stage works on
 * what the former one left in a and b. Eigenvalues stay as alpha and beta, so an infinite one is
 * simply beta near zero and the residual check needs no division.
 */
#include "fitting/Qz.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

// Eigen serves only as an independent oracle here.

namespace {

// Eigenvalue j is (ar[j] + i ai[j]) / beta[j], with j counted from 1 in the vectors as well as in
// the columns of z.
struct QzResult {
    std::vector<double> ar, ai, beta;
    QzArray z;
    int iterateResult = 0;
};

QzResult runQz(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B)
{
    const int n = static_cast<int>(A.rows());
    QzArray a(n), b(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // QzArray counts from 1 and Eigen from 0, hence the shift. The copies also leave A and
            // B untouched, so the tests can form residuals with them afterwards.
            a(i, j) = A(i - 1, j - 1);
            b(i, j) = B(i - 1, j - 1);
        }
    QzResult r;
    r.z.resize(n);
    qzReduce(n, a, b, r.z);
    // The tests require 0 here before they trust the eigenvalues, so the code is kept rather than
    // checked inside this helper.
    r.iterateResult = qzIterate(n, a, b, 1e-15, r.z);
    qzEigenvalues(n, a, b, r.ar, r.ai, r.beta, r.z);
    qzEigenvectors(n, a, b, r.ar, r.ai, r.beta, r.z);
    return r;
}

// The finite eigenvalues of the pencil, sorted, by an independent solver.
std::vector<std::complex<double>> oracleEigenvalues(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B)
{
    // The last argument turns off eigenvector computation; only alphas and betas are read.
    Eigen::GeneralizedEigenSolver<Eigen::MatrixXd> ges(A, B, false);
    std::vector<std::complex<double>> out;
    for (int i = 0; i < A.rows(); ++i) {
        // Alpha 3 with beta 2 yields 1.5, while a beta of 0 marks an infinite eigenvalue and is
        // dropped. qzFinite uses the same cut-off, so that the two lists can be compared by size.
        const double be = ges.betas()(i);
        if (std::fabs(be) > 1e-10)
            out.push_back(ges.alphas()(i) / be);
    }
    // std::complex has no ordering, so the sort compares real parts first and imaginary parts on
    // ties.
    auto key = [](const std::complex<double>& c) { return std::make_pair(c.real(), c.imag()); };
    std::sort(out.begin(), out.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
    return out;
}

std::vector<std::complex<double>> qzFinite(const QzResult& r, int n)
{
    // Reads slots 1 to n but returns an ordinary 0-based vector.
    std::vector<std::complex<double>> out;
    for (int j = 1; j <= n; ++j)
        if (std::fabs(r.beta[j]) > 1e-10)
            out.push_back(std::complex<double>(r.ar[j], r.ai[j]) / r.beta[j]);
    auto key = [](const std::complex<double>& c) { return std::make_pair(c.real(), c.imag()); };
    std::sort(out.begin(), out.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
    return out;
}

// Checks A z = lambda B z for every eigenpair, real and complex, and the
// scaling of each vector to a largest modulus of 1.
void expectEigenpairs(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B, const QzResult& r, double tol)
{
    const int n = static_cast<int>(A.rows());
    using CV = Eigen::VectorXcd;
    for (int j = 1; j <= n; ++j) {
        CV v(n);
        if (r.ai[j] == 0.0) {
            for (int i = 0; i < n; ++i)
                v(i) = r.z(i + 1, j);
        } else if (r.ai[j] > 0.0) {
            // A complex pair shares two columns: real parts in the first, imaginary parts in the
            // second, with the positive imaginary eigenvalue first. For a pair at 2 and 3, j = 2
            // reads columns 2 and 3 as they are, and j = 3 reads the same two and negates the
            // imaginary part.
            for (int i = 0; i < n; ++i)
                v(i) = std::complex<double>(r.z(i + 1, j), r.z(i + 1, j + 1));
        } else {
            for (int i = 0; i < n; ++i)
                v(i) = std::complex<double>(r.z(i + 1, j - 1), -r.z(i + 1, j));
        }
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
            largest = std::max(largest, std::abs(v(i)));
        EXPECT_NEAR(largest, 1.0, 1e-12) << "column " << j;
        // beta A v = alpha B v holds for finite and infinite eigenvalues alike.
        const std::complex<double> alpha(r.ar[j], r.ai[j]);
        const CV res = r.beta[j] * (A.cast<std::complex<double>>() * v) - alpha * (B.cast<std::complex<double>>() * v);
        // Dividing by the size of both terms makes tol independent of how the matrices or alpha
        // and beta are scaled. The tiny addend keeps the division defined if both terms vanish.
        const double scale = A.norm() * std::abs(r.beta[j]) + B.norm() * std::abs(alpha) + 1e-300;
        EXPECT_LT(res.norm() / scale, tol) << "column " << j;
    }
}

} // namespace

TEST(Qz, TransferSign)
{
    EXPECT_EQ(transferSign(3.0, -1.0), -3.0);
    EXPECT_EQ(transferSign(-3.0, 2.0), 3.0);
    EXPECT_EQ(transferSign(-3.0, 0.0), 3.0); // zero counts as positive
    EXPECT_EQ(transferSign(0.0, -1.0), -0.0);
}

TEST(Qz, RandomPencilsMatchOracle)
{
    std::mt19937 gen(12345);
    std::normal_distribution<double> nd(0.0, 1.0);
    for (int n : { 1, 2, 3, 5, 10 }) {
        for (int trial = 0; trial < 20; ++trial) {
            Eigen::MatrixXd A(n, n), B(n, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    A(i, j) = nd(gen);
                    B(i, j) = nd(gen);
                }
            const QzResult r = runQz(A, B);
            ASSERT_EQ(r.iterateResult, 0);
            const auto ours = qzFinite(r, n);
            const auto ref = oracleEigenvalues(A, B);
            ASSERT_EQ(ours.size(), ref.size()) << "n=" << n << " trial " << trial;
            // Match each eigenvalue to its nearest (conjugate pairs sort
            // unstably when their real parts differ in the last bit).
            for (const auto& ev : ours) {
                // Starts above any real distance, so the first reference value replaces it.
                double nearest = 1e300;
                for (const auto& rv : ref)
                    nearest = std::min(nearest, std::abs(ev - rv));
                // The tolerance is absolute for small eigenvalues and relative for large ones:
                // 1e-7 at 0, about 1e-5 at modulus 99.
                EXPECT_LT(nearest, 1e-7 * (1.0 + std::abs(ev)));
            }
            expectEigenpairs(A, B, r, 1e-9);
        }
    }
}

// The Taubin pencil: symmetric A, positive semi-definite B with a zero row and
// column (the constant monomial has no gradient) gives infinite eigenvalues
// with beta = 0 and real finite ones.
TEST(Qz, SingularSymmetricPencil)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> nd(0.0, 1.0);
    const int n = 5;
    Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n, n), N = Eigen::MatrixXd::Zero(n, n);
    for (int p = 0; p < 50; ++p) {
        const double x = nd(gen), y = nd(gen), zc = nd(gen);
        Eigen::VectorXd w(n);
        // The entries of w are the monomials, and row k of G is the gradient of entry k in x, y
        // and zc. Entry 4 is the constant 1, so row 4 of G stays zero and so do the last row and
        // column of N.
        w << x * x + y * y + zc * zc, 2 * x, 2 * y, 2 * zc, 1.0;
        Eigen::MatrixXd G = Eigen::MatrixXd::Zero(n, 3);
        G.row(0) << 2 * x, 2 * y, 2 * zc;
        G(1, 0) = 2;
        G(2, 1) = 2;
        G(3, 2) = 2;
        M += w * w.transpose();
        N += G * G.transpose();
    }
    const QzResult r = runQz(M, N);
    ASSERT_EQ(r.iterateResult, 0);
    int infinite = 0;
    for (int j = 1; j <= n; ++j) {
        EXPECT_EQ(r.ai[j], 0.0);
        EXPECT_GE(r.beta[j], 0.0);
        // N is a sum over 50 samples, so the cut-off is scaled by its norm.
        if (r.beta[j] < 1e-10 * N.norm())
            ++infinite;
    }
    EXPECT_EQ(infinite, 1);
    const auto ours = qzFinite(r, n);
    const auto ref = oracleEigenvalues(M, N);
    ASSERT_EQ(ours.size(), ref.size());
    // With real eigenvalues only, the sorted lists can be compared slot by slot, without the
    // nearest match that conjugate pairs need.
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_NEAR(ours[k].real(), ref[k].real(), 1e-8 * (1.0 + std::abs(ref[k])));
    expectEigenpairs(M, N, r, 1e-10);
}

// A pencil with a known complex pair: rotation against the identity.
TEST(Qz, ComplexPairOfRotation)
{
    Eigen::MatrixXd A(3, 3), B = Eigen::MatrixXd::Identity(3, 3);
    // The upper 2 x 2 block has eigenvalues +2i and -2i and the last diagonal entry is 5. With B
    // the identity these are the pencil's eigenvalues too, and none is infinite, so the division
    // by beta below needs no cut-off.
    A << 0, -2, 0, 2, 0, 0, 0, 0, 5;
    const QzResult r = runQz(A, B);
    std::vector<std::complex<double>> ev;
    for (int j = 1; j <= 3; ++j)
        ev.push_back(std::complex<double>(r.ar[j], r.ai[j]) / r.beta[j]);
    // Ordering by imaginary part fixes the slots: -2i, then 5, then +2i.
    std::sort(ev.begin(), ev.end(), [](auto& x, auto& y) { return x.imag() < y.imag(); });
    EXPECT_NEAR(ev[0].imag(), -2.0, 1e-12);
    EXPECT_NEAR(ev[1].real(), 5.0, 1e-12);
    EXPECT_NEAR(ev[2].imag(), 2.0, 1e-12);
    expectEigenpairs(A, B, r, 1e-12);
}
