#pragma once
// Solvers and statistics: LU decomposition and back-substitution, the matrix
// inverse, the singular value decomposition, the Jacobi eigen-decomposition
// (math/PrincipalAxes.h), the mixed-pixel test record (math/DeviationTest.h)
// and normal-distribution functions.
//
// Matrices for ludcmp and svdcmp are arrays of row pointers with 0-based
// indices. Failures show only in the result code or a null result; the error
// texts go to nullMessageCallback, which discards them.
//
// minv and jacobiEigen use the calling thread's mat scratch stack.

#include "math/DeviationTest.h"
#include "math/PrincipalAxes.h"

// Takes a text and a value, does nothing with them and returns 42.
int nullMessageCallback(const char* text, int flag);

// An array (malloc; the caller frees it with free) of rows pointers into the
// row-major data; null when malloc fails.
double** matRowPointers(int rows, int cols, double* data);

// Crout LU decomposition with implicit partial pivoting of the n x n a (in
// place), the row permutation in index[n], the parity of the exchanges in d.
// Returns 0; 4 when a row's largest absolute element is <= 1e-12 (singular);
// 1 when the scale array cannot be allocated.
int ludcmp(int n, double** a, int* index, double& d);
// Solves with the LU of ludcmp; b (n doubles) is replaced by the solution.
void luBackSubstitute(int n, double** a, const int* index, double* b);

// The inverse of the n x n row-major src (not changed) into out (n * n
// doubles, or null to take them from the mat scratch stack). Returns out, or
// null (out untouched) when src is singular (a zero row, or an LU pivot within
// 1e-12 of the largest element of src) or memory runs out.
double* minv(int n, const double* src, double* out);

// Singular value decomposition a = U diag(w) V^T of the m x n a (row pointers,
// replaced by U), w n values (not sorted), v row pointers of n x n (replaced by
// V). Returns 0; 2 when m < n (nothing changed); 1 when the work vector cannot
// be allocated; 3 when a singular value does not converge in 30 iterations.
int svdcmp(double** a, int m, int n, double* w, double** v);

// Phi(x) for x <= 0, the standard normal distribution function (0 below -6).
double normalLowerTail(double x);
// Phi(a) Phi(b) for a, b <= 0, by Drezner's quadrature with correlation 0.
double bivariateNormalNegative(double a, double b);
// P(X <= a, Y <= b) of two independent standard normals, for any a and b;
// -99.9 when a or b is not a number.
double bivariateNormal(double a, double b);
