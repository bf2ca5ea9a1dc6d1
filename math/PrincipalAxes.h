#pragma once
// Principal-axis analysis of a point set: mean, bounding-box centre, covariance
// and its Jacobi eigen-decomposition, eigenvalues ordered by decreasing
// absolute value. Also decomposes any symmetric n x n matrix.

#include "math/Vector3.h"

class Matrix;

class PrincipalAxes {
public:
    Vector3d mean;
    Vector3d unused1;
    Vector3d boxCentre;
    Vector3d unused2;
    Vector3d unused3;
    double covariance[9]; // 3 x 3 row-major
    double* eigenvalues; // dimension entries (owned)
    double* eigenvectors; // dimension x dimension row-major, one eigenvector per COLUMN (owned)
    int rotationCount; // Jacobi rotations of the last decomposition
    int pointCount;
    int dimension;
    int pointsBorrowed; // 1: points belong to the caller
    Vector3d* points;

    // Empty: no arrays, dimension 0, no points.
    PrincipalAxes();
    // Dimension 3 with eigen arrays; the n points are borrowed when borrowed
    // is 1 (what every caller passes), else copied into an owned array.
    PrincipalAxes(int n, Vector3d* points, int borrowed);
    // Copies the points (none for n < 1); dimension 0, no eigen arrays.
    PrincipalAxes(int n, const Vector3d* points);
    ~PrincipalAxes();
    PrincipalAxes(const PrincipalAxes&) = delete;
    PrincipalAxes& operator=(const PrincipalAxes&) = delete;

    // Mean, box centre and covariance (divided by n - 1; n must be at least 2)
    // of the points; the covariance is also copied to out (9 doubles).
    void computeCovariance(double* out);
    // Eigen-decomposition of the object's covariance: out (9 doubles, or null
    // to take them from the mat scratch stack) gets one eigenvector per ROW,
    // largest absolute eigenvalue first (so the last row is the direction of
    // least spread). Returns out.
    double* axes(double* out);
    // The same for a given 3 x 3 symmetric matrix (not changed).
    double* eigen3(const double* m, double* out);
    // The same for dimension n; the object's arrays are replaced.
    double* eigenN(int n, const double* m, double* out);
    // eigenN, then the eigenvector rows into vectors (n x n) and the eigenvalues
    // into values (n elements); either is resized when its size does not fit.
    void eigenToMatrices(int n, const double* m, Matrix& vectors, Matrix& values);
    Vector3d getMean() const { return mean; }
    // A new array (delete[] by the caller) with a copy of the eigenvalues;
    // returns their count, or 0 without allocating when the dimension is below 1.
    int getEigenvalues(double*& out) const;

    // Other names under which callers know these operations.
    double* principalAxes(double* out) { return axes(out); }
    void eigenDecompose(int n, const double* m, Matrix& vectors, Matrix& values)
    {
        eigenToMatrices(n, m, vectors, values);
    }

private:
    void allocateEigen(int n);
};

// Cyclic Jacobi with threshold on the n x n symmetric a (n = pa.dimension;
// the elements above a's diagonal are destroyed): fills pa's eigenvalues,
// eigenvectors (columns) and rotation count. At most 50 sweeps.
void jacobiEigen(PrincipalAxes& pa, double* a);
// Eigenvalues into decreasing order of absolute value, eigenvector columns
// moved along.
void sortEigen(PrincipalAxes& pa);
