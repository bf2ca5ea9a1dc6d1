#pragma once
// Linear algebra on plain row-major arrays of doubles: element (r, c) of a
// rows x cols matrix is at index r * cols + c. Sizes are passed as arguments and
// never checked; callers pass arrays that match.
//
// Temporaries come from one scratch stack: every function whose output
// argument (always the last one) is null takes its output from the stack with
// mtmp and returns it. Callers that chain many calls take a mark with
// matGetTop and give everything back with matSetTop.
//
// 4x4 transforms come in two conventions:
//  - pose pair (scene-tree nodes and what is placed under them): a rotation
//    matrix (3x3 rotation in the upper left, last row and column 0 0 0 1) and a
//    translation matrix (identity with the translation in the last ROW,
//    elements 12, 13, 14);
//  - column convention (makeTransform, splitTransform, transformPoint,
//    frameFromAxes, the Matrix class): one [R t; 0 0 0 1] with the translation
//    in the last COLUMN (elements 3, 7, 11), mapping column vectors (x, y, z, 1).
// A pose is turned into the column convention by transposing it (see the
// tests of this file for the worked example).
//
// Rotation vectors: a 3-vector whose direction is the axis and whose length is
// the angle in radians.
//
// Every thread has a scratch stack of its own (and its own marks), so the
// functions may run on several threads at once; memory taken from the stack
// must be used and given back on the thread that took it.

#include "math/Vector3.h"

#include <cstdio>

// ---- scratch stack ----

constexpr int matScratchSize = 10000;

// The first 10,000 doubles of the calling thread's stack, and its top
// (doubles in use).
extern thread_local double matScratch[matScratchSize];
extern thread_local int matScratchTop;

// The next n doubles of the stack; the top moves up by n. When the fixed
// 10,000 doubles are used up the stack grows (writing "mat mtmp(): stack
// overflow" to standard error once per new block), so a block handed out earlier
// is never overwritten by a later request. Only when far more than that is held
// without being given back (a caller that never releases) does it start again at
// the bottom.
double* mtmp(int n);
// The current top, to be given back to matSetTop.
int matGetTop();
// Releases everything taken since the mark.
void matSetTop(int mark);

// ---- element-wise and block functions ----
// matFill, matCopy, matAdd, matSub and matScale accept an output that is one of
// their inputs; matExtract, matInsert, matTranspose and matMul need an output
// distinct from their inputs.

double* matFill(int n, double* out, double value);
double* matIdentity(int rows, int cols, double* out);
// The 4x4 identity, for copying into a transform.
inline constexpr double kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
double* matCopy(int n, const double* src, double* dst);
// The rows x cols block of the srcCols-wide src starting at (row0, col0).
// srcRows is not used.
double* matExtract(int srcRows, int srcCols, int row0, int col0, int rows, int cols, const double* src, double* dst);
// Writes the rows x cols src into the dstCols-wide dst at (row0, col0); only
// that block is written (a null dst takes dstRows * dstCols doubles that are
// not initialised).
double* matInsert(int rows, int cols, int dstRows, int dstCols, int row0, int col0, const double* src, double* dst);
double* matAdd(int n, const double* a, const double* b, double* out);
double* matSub(int n, const double* a, const double* b, double* out);
double* matScale(int n, double s, const double* a, double* out);
// sqrt of the sum of squares of n doubles.
double matNorm(int n, const double* a);
// The cols x rows transpose.
double* matTranspose(int rows, int cols, const double* src, double* dst);
// Transposes the n x n a in place; returns a.
double* matTransposeInPlace(int n, double* a);
// out (rows x cols) = A (rows x inner) * B (inner x cols).
double* matMul(int rows, int inner, int cols, const double* a, const double* b, double* out);
// Every element with the printf format, a line end after each row.
void matPrintTo(std::FILE* stream, const char* format, int rows, int cols, const double* a);
// matPrintTo standard output with " %12.5e".
void matPrint(int rows, int cols, const double* a);

// out = R v + t for the 3 x 4 row-major [R t] affine; returns out.
inline Vector3f& matApplyAffine(const double* m, const Vector3f& v, Vector3f& out)
{
    const double x = v.x, y = v.y, z = v.z;
    out = Vector3f(static_cast<float>(m[0] * x + m[1] * y + m[2] * z + m[3]),
        static_cast<float>(m[4] * x + m[5] * y + m[6] * z + m[7]),
        static_cast<float>(m[8] * x + m[9] * y + m[10] * z + m[11]));
    return out;
}
inline Vector3d& matApplyAffine(const double* m, const Vector3d& v, Vector3d& out)
{
    const double x = v.x, y = v.y, z = v.z;
    out = Vector3d(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
        m[8] * x + m[9] * y + m[10] * z + m[11]);
    return out;
}

// ---- rotation vectors ----

// Rodrigues' formula: the 3x3 rotation matrix of the rotation vector r (three
// doubles); identity below an angle of 1e-9; every element clamped to [-1, 1].
double* expToMat3(const double* r, double* out);
double* expToMat3(const Vector3d& r, double* out);
// The same rotation by the second form of the formula (identity below an angle
// of 0.00001), written to out[9].
void rotationVectorToMatrix(const Vector3d& r, double* out);
// The rotation vector of the 3x3 rotation m; zero for rotations below about
// 4.5e-5 rad.
double* matToExp3(const double* m, double* out);

// ---- 4x4 transforms, pose pair (translation in the last row) ----

// R = expToMat3(-r) into rotationOut; the identity with R p in its last row into
// translationOut.
void buildTransformPair(const Vector3d& r, const Vector3d& p, double* rotationOut, double* translationOut);
// The inverse of buildTransformPair.
void decomposeTransform(const double* rotation, const double* translation, Vector3d& rOut, Vector3d& pOut);
// M = a3 a1 a4 a2; rotationOut = M with its last row (0 0 0 1); translationOut
// = identity whose last row holds the first three elements of the last row of
// M (rotationOut)^T. Outputs may be the same arrays as inputs.
void composeTransforms(const double* a1, const double* a2, const double* a3, const double* a4, double* rotationOut,
    double* translationOut);

// ---- 4x4 transforms, column convention (translation in the last column) ----

// out = [Q p; 0 0 0 1], Q the rotation matrix of r (rotationVectorToMatrix).
void makeTransform(const Vector3d& r, const Vector3d& p, double* out);
// The rotation vector of M's rotation and the translation column (3, 7, 11).
void splitTransform(const double* m, Vector3d& rOut, Vector3d& pOut);
// The first three elements of M (x, y, z, 1). Only elements 0 to 11 are read,
// so the same call maps a point through a 3 x 4 row-major affine [R t].
inline Vector3f transformPoint(const Vector3f& v, const double* m)
{
    Vector3f out;
    return matApplyAffine(m, v, out);
}
inline Vector3d transformPoint(const Vector3d& v, const double* m)
{
    Vector3d out;
    return matApplyAffine(m, v, out);
}
// The rotation that takes the viewing direction d onto the x axis, with
// unit(unit(d) x reference) onto -y, as a 4x4 identity with it in the upper-left
// 3x3. When the two directions cannot be solved for, writes "r3solved Error"
// to standard output and uses no rotation.
void frameFromAxes(const Vector3d& d, const Vector3d& reference, double* out);

// The rotation vector of the rotation that takes p onto q and r onto s,
// written to out[3]; returns 1. Returns 0 and leaves out untouched when out is
// null, or (after "initial conditions not met" on standard error) when the
// vectors are not near unit length (squared length within 0.1 of 1), q.s and p.r
// differ by more than 0.1, or p is within 0.1 of r or of -r.
int rotationFromVectorPairs(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3d& s, double* out);
