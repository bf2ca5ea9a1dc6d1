#pragma once
// The scanner head's levelling pose from the inclination angles the scanner
// records in its scan header, and small rotation solvers for the views and
// model objects. The two-pair solve rotationFromVectorPairs and the viewing
// frame frameFromAxes live in math/MatFunctions.h.
//
// Vectors are three doubles; rotation vectors have the axis as direction and
// the angle in radians as length.

#include "math/Vector3.h"

#include <functional>

class ScanFile;

class HeaderPose {
public:
    HeaderPose();
    virtual ~HeaderPose();

    // 4 x 4 row-major; the levelling rotation in the upper-left 3 x 3.
    double pose[16];
    // Mean rotation axis of the two inclination changes (not normalised).
    Vector3d levellingAxis;
    // Column k holds triple k as (a_k, b_k, c_k), radians: angles[row][k].
    double angles[3][3];

    // Reads the inclination triples from the scan header (keys 22020..22222,
    // axis angle 22960, third-angle offset 22961, in degrees). False, pose
    // unchanged, when scan is null or the header has no inclination data.
    // Callers pass mode 2; height does not change the result.
    bool compute(ScanFile* scan, double height, int mode);
    // The same from a parameter lookup: true and the value in degrees when
    // the key is present.
    bool computeFromParameters(const std::function<bool(int key, double& value)>& lookup);
};

// Row-major Rz(c) Ry(b) Rx(a) into out[9]; nothing for a null out.
void eulerToMatrix(double a, double b, double c, double* out);
// Eigen-decomposition of the symmetric n x n m stored with row stride 4 (only
// its upper triangle is used): the eigenvalues end on the diagonal in
// decreasing order and row i of vectors is the eigenvector of eigenvalue i.
// A matrix that is already diagonal is left unsorted with identity vectors.
// Returns -1 when n > 4, else 0.
int jacobiEigen4(double* m, double* vectors, int n, bool withVectors);
// Angle (0 to pi) of the rotation about the unit axis that carries the unit
// vector b onto a; the sense is not returned.
double rotationAngleAbout(const double* a, const double* b, const double* axis);
// The rotation vector of the rotation carrying p onto q and the frame of
// (p, r) onto that of (q, s) (p x r onto q x s). Returns 1.
int rotationFromVectorFrames(const double* p, const double* q, const double* r, const double* s, double* out);
// -(rotation vector of F1 F2), F1 the matrix with rows a, unit(a x b), b and
// F2 the one with rows c, unit(c x d), d.
void rotationVectorOfFramePair(
    const Vector3d* a, const Vector3d* c, const Vector3d* b, const Vector3d* d, Vector3d* out);
