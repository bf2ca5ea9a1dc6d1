#pragma once

// The QZ algorithm of Moler and Stewart for the real generalised eigenproblem
// A x = lambda B x, in four steps: reduction to Hessenberg-triangular form,
// QZ iterations to quasi-triangular form, extraction of the eigenvalues as
// triples (alphaR + i alphaI) / beta, and back substitution for the
// eigenvectors. The algebraic initial fit uses it to find the eigenvector of
// the smallest generalised eigenvalue of two scatter matrices, where B is
// singular (the constant monomial has no gradient), so the infinite
// eigenvalues must come out as beta = 0 rather than as overflow.

#include <algorithm>
#include <vector>

// A square matrix whose rows and columns are numbered 1 to n, the way the
// published steps index them. Element (0, x) and (x, 0) exist but are unused.
class QzArray {
public:
    QzArray() = default;
    explicit QzArray(int n) { resize(n); }

    void resize(int n)
    {
        size = n > 0 ? n : 0;
        data.assign(static_cast<size_t>(size + 1) * static_cast<size_t>(size + 1), 0.0);
    }
    int order() const { return size; }
    void setIdentity()
    {
        std::fill(data.begin(), data.end(), 0.0);
        for (int i = 1; i <= size; ++i)
            (*this)(i, i) = 1.0;
    }
    double& operator()(int row, int col) { return data[static_cast<size_t>(row) * (size + 1) + col]; }
    double operator()(int row, int col) const { return data[static_cast<size_t>(row) * (size + 1) + col]; }

private:
    int size = 0;
    std::vector<double> data;
};

// |a| with the sign of b; b = 0 counts as positive.
double transferSign(double a, double b);

// Reduces b to upper triangular form with Householder reflections and a to
// upper Hessenberg form with plane rotations; z starts as the identity and
// accumulates the right-hand transformations.
void qzReduce(int n, QzArray& a, QzArray& b, QzArray& z);

// QZ iterations that bring a to quasi-triangular form while b stays
// triangular. An element is negligible below precision times the norm of its
// matrix (precision <= 0 means 1e-15). Returns 0, or the index of the
// eigenvalue being sought when the limit of 30 n iterations ran out.
// Stores precision times the norm of b in b(n, 1) for the following steps.
int qzIterate(int n, QzArray& a, QzArray& b, double precision, QzArray& z);

// Splits the remaining 2 x 2 blocks of a that hold real eigenvalues and returns
// every eigenvalue as (alphaR[j] + i alphaI[j]) / beta[j], beta >= 0
// (arrays indexed 1 to n, so they need n + 1 elements).
void qzEigenvalues(int n, QzArray& a, QzArray& b, std::vector<double>& alphaR, std::vector<double>& alphaI,
    std::vector<double>& beta, QzArray& z);

// Eigenvectors in the columns of z (a complex pair in two neighbouring columns,
// real part first), each scaled so that its component of largest modulus is 1.
// b is destroyed.
void qzEigenvectors(int n, QzArray& a, QzArray& b, const std::vector<double>& alphaR, const std::vector<double>& alphaI,
    const std::vector<double>& beta, QzArray& z);
