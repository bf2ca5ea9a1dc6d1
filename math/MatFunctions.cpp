/*
 * Supplies a per-thread scratch stack of doubles and, on top of it, row-major matrix arithmetic,
 * rotation vector conversions and 4x4 rigid transforms. Many functions take scratch room when
 * their output pointer is null, so a caller notes matGetTop, computes, and hands the mark to
 * matSetTop once the results are no longer needed. The transforms use two layouts that must not be
 * mixed: the pose pair keeps translation in elements 12 to 14, makeTransform and splitTransform in
 * 3, 7 and 11.
 */
#include "math/MatFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// ---- scratch stack ----

thread_local double matScratch[matScratchSize];
thread_local int matScratchTop = 0;

namespace {

// The stack is a chain of blocks. Positions (the top and the marks) are one
// running count over the chain; block k serves positions base .. base +
// capacity. Block 0 is matScratch. A request that does not fit the current
// block goes to the next one (allocated on first need), so nothing handed out
// earlier is ever given out again while it is held.
struct ScratchBlock {
    double* data;
    int capacity;
    int base;
    std::unique_ptr<double[]> owned;
};

std::vector<ScratchBlock>& scratchBlocks()
{
    thread_local std::vector<ScratchBlock> blocks = [] {
        std::vector<ScratchBlock> b;
        b.push_back(ScratchBlock { matScratch, matScratchSize, 0, nullptr });
        return b;
    }();
    return blocks;
}

thread_local std::size_t currentBlock = 0;

// Beyond this many doubles held at once the caller is not giving its
// temporaries back; rather than grow without end the stack starts again at
// the bottom, as the fixed stack always did.
constexpr long long scratchHoldLimit = 4000000;

// Steps back to the block that serves a lowered top. With block 1 at base 900, a top of 500
// returns to block 0, while exactly 900 stays in block 1. Blocks left behind keep their memory for
// later requests.
void syncCurrentBlock(std::vector<ScratchBlock>& blocks)
{
    if (currentBlock >= blocks.size())
        currentBlock = blocks.size() - 1;
    while (currentBlock > 0 && blocks[currentBlock].base > matScratchTop)
        --currentBlock;
}

} // namespace

double* mtmp(int n)
{
    if (n < 0)
        n = 0;
    std::vector<ScratchBlock>& blocks = scratchBlocks();
    if (matScratchTop < 0)
        matScratchTop = 0;
    syncCurrentBlock(blocks);

    ScratchBlock* block = &blocks[currentBlock];
    // The fit is judged by the offset inside the block, in long long so that a huge n cannot
    // overflow. With base 900, capacity 1000, top 1500 and n 400, the offset is 600 and the
    // request just fits.
    if (static_cast<long long>(matScratchTop) - block->base + n <= block->capacity) {
        double* p = block->data + (matScratchTop - block->base);
        matScratchTop += n;
        return p;
    }

    if (static_cast<long long>(matScratchTop) + n > scratchHoldLimit) {
        std::fputs("mat mtmp(): stack overflow\n", stderr);
        currentBlock = 0;
        matScratchTop = 0;
        if (n <= matScratchSize) {
            matScratchTop = n;
            return matScratch;
        }
    }

    const std::size_t next = currentBlock + 1;
    // Nothing in block next counts as held at this point, so one that is too small can be
    // replaced. Growing the vector moves only the block records, not their arrays, so pointers
    // handed out earlier stay valid.
    if (next >= blocks.size() || blocks[next].capacity < n) {
        std::fputs("mat mtmp(): stack overflow\n", stderr);
        const int capacity = n > matScratchSize ? n : matScratchSize;
        ScratchBlock fresh { nullptr, capacity, 0, std::unique_ptr<double[]>(new double[capacity]) };
        fresh.data = fresh.owned.get();
        if (next >= blocks.size())
            blocks.push_back(std::move(fresh));
        else
            blocks[next] = std::move(fresh);
    }
    currentBlock = next;
    // Positions run on from the current top, and the unused tail of the previous block is skipped.
    // With capacity 1000, top 900 and n 200, the next block gets base 900 and the top becomes
    // 1100.
    blocks[next].base = matScratchTop;
    matScratchTop += n;
    return blocks[next].data;
}

int matGetTop() { return matScratchTop; }

void matSetTop(int mark)
{
    matScratchTop = mark < 0 ? 0 : mark;
    syncCurrentBlock(scratchBlocks());
}

// ---- element-wise and block functions ----

double* matFill(int n, double* out, double value)
{
    if (!out)
        out = mtmp(n);
    for (int i = 0; i < n; ++i)
        out[i] = value;
    return out;
}

double* matIdentity(int rows, int cols, double* out)
{
    if (!out)
        out = mtmp(rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out[r * cols + c] = r == c ? 1.0 : 0.0;
    return out;
}

double* matCopy(int n, const double* src, double* dst)
{
    if (!dst)
        dst = mtmp(n);
    if (dst != src && n > 0)
        std::memmove(dst, src, sizeof(double) * static_cast<std::size_t>(n));
    return dst;
}

double* matExtract(int, int srcCols, int row0, int col0, int rows, int cols, const double* src, double* dst)
{
    if (!dst)
        dst = mtmp(rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            dst[r * cols + c] = src[(row0 + r) * srcCols + col0 + c];
    return dst;
}

double* matInsert(int rows, int cols, int dstRows, int dstCols, int row0, int col0, const double* src, double* dst)
{
    if (!dst)
        dst = mtmp(dstRows * dstCols);
    // Writes just the block; the rest of dst keeps its contents, which is why the 4x4 builders
    // below lay down an identity first.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            dst[(row0 + r) * dstCols + col0 + c] = src[r * cols + c];
    return dst;
}

double* matAdd(int n, const double* a, const double* b, double* out)
{
    if (!out)
        out = mtmp(n);
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
    return out;
}

double* matSub(int n, const double* a, const double* b, double* out)
{
    if (!out)
        out = mtmp(n);
    for (int i = 0; i < n; ++i)
        out[i] = a[i] - b[i];
    return out;
}

double* matScale(int n, double s, const double* a, double* out)
{
    if (!out)
        out = mtmp(n);
    for (int i = 0; i < n; ++i)
        out[i] = s * a[i];
    return out;
}

double matNorm(int n, const double* a)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * a[i];
    return std::sqrt(sum);
}

double* matTranspose(int rows, int cols, const double* src, double* dst)
{
    if (!dst)
        dst = mtmp(rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            dst[c * rows + r] = src[r * cols + c];
    return dst;
}

double* matTransposeInPlace(int n, double* a)
{
    for (int r = 0; r < n; ++r)
        for (int c = r + 1; c < n; ++c) {
            const double t = a[r * n + c];
            a[r * n + c] = a[c * n + r];
            a[c * n + r] = t;
        }
    return a;
}

double* matMul(int rows, int inner, int cols, const double* a, const double* b, double* out)
{
    if (!out)
        out = mtmp(rows * cols);
    // Elements of a and b are read again after the first results are written, so out must not
    // overlap either input.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double sum = 0.0;
            for (int k = 0; k < inner; ++k)
                sum += a[r * inner + k] * b[k * cols + c];
            out[r * cols + c] = sum;
        }
    return out;
}

void matPrintTo(std::FILE* stream, const char* format, int rows, int cols, const double* a)
{
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            std::fprintf(stream, format, a[r * cols + c]);
        std::fputc('\n', stream);
    }
}

void matPrint(int rows, int cols, const double* a) { matPrintTo(stdout, " %12.5e", rows, cols, a); }

// ---- rotation vectors ----

static double clampOne(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

double* expToMat3(const double* r, double* out)
{
    const double a = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!out)
        out = mtmp(9);
    if (a < 1e-9) {
        matIdentity(3, 3, out);
    } else {
        // k is the cross-product matrix of r, and the result is Rodrigues' formula: identity plus
        // s times k plus h times k squared. For r = (0, 0, pi/2), s * k[3] is 1 and h * kk[0] is
        // -1, so out[0] is 0 and out[3] is 1: the x axis turns onto the y axis.
        const double k[9] = { 0.0, -r[2], r[1], r[2], 0.0, -r[0], -r[1], r[0], 0.0 };
        double kk[9];
        matMul(3, 3, 3, k, k, kk);
        const double s = std::sin(a) / a;
        const double h = (1.0 - std::cos(a)) / (a * a);
        for (int i = 0; i < 9; ++i)
            out[i] = (i % 4 == 0 ? 1.0 : 0.0) + s * k[i] + h * kk[i];
    }
    for (int i = 0; i < 9; ++i)
        out[i] = clampOne(out[i]);
    return out;
}

double* expToMat3(const Vector3d& r, double* out)
{
    const double v[3] = { r.x, r.y, r.z };
    return expToMat3(v, out);
}

void rotationVectorToMatrix(const Vector3d& r, double* out)
{
    const double x = r.x, y = r.y, z = r.z;
    const double theta = std::sqrt(x * x + y * y + z * z);
    // The formula is that of expToMat3 written out, but the cut-off is larger: an angle of
    // 0.000005 gives the identity here and a tiny rotation there.
    if (theta < 0.00001) {
        matIdentity(3, 3, out);
        return;
    }
    const double s = std::sin(theta) / theta;
    const double l = (1.0 - std::cos(theta)) / (theta * theta);
    out[0] = 1.0 - l * (y * y + z * z);
    out[1] = l * x * y - s * z;
    out[2] = s * y + l * x * z;
    out[3] = l * x * y + s * z;
    out[4] = 1.0 - l * (x * x + z * z);
    out[5] = l * y * z - s * x;
    out[6] = l * x * z - s * y;
    out[7] = l * y * z + s * x;
    out[8] = 1.0 - l * (x * x + y * y);
    for (int i = 0; i < 9; ++i)
        out[i] = clampOne(out[i]);
}

double* matToExp3(const double* m, double* out)
{
    if (!out)
        out = mtmp(3);
    // Rounding (products, SVD) can leave entries an ulp outside [-1, 1]:
    // the cosine and the squared axis components below are held to their
    // ranges so that neither the inverse cosine nor a square root sees a
    // value it cannot take.
    const double c = std::clamp((m[0] + m[4] + m[8] - 1.0) / 2.0, -1.0, 1.0);
    // The trace of a rotation is 1 + 2 cos(theta). This cut-off turns angles below about 0.000045
    // radians into the zero vector, so such a small rotation does not survive a round trip through
    // a matrix.
    if (c >= 0.999999999) {
        out[0] = out[1] = out[2] = 0.0;
        return out;
    }
    const double pi = 3.14159265358979323846;
    const double theta = c <= -0.999999999 ? pi : std::acos(c);
    if (theta < 1e-9) {
        out[0] = out[1] = out[2] = 0.0;
        return out;
    }
    double axis[3];
    if (pi - theta >= 1e-9) {
        // Mirrored off-diagonal elements differ by 2 sin(theta) times an axis component, which
        // gives the axis as long as the sine is not near zero.
        const double twoSin = 2.0 * std::sin(theta);
        axis[0] = (m[7] - m[5]) / twoSin;
        axis[1] = (m[2] - m[6]) / twoSin;
        axis[2] = (m[3] - m[1]) / twoSin;
    } else {
        // At a half turn the sine vanishes, so the squared axis components come from the diagonal
        // and the signs from the symmetric sums. For axis (0.6, 0, 0.8), m[0] = -0.28 gives 0.36,
        // m[8] = 0.28 gives 0.64, and m[2] + m[6] = 1.92 makes x positive. An axis and its
        // opposite describe the same half turn, so one component may be taken as positive.
        const double a = std::max(0.0, (m[0] + 1.0) / 2.0);
        const double b = std::max(0.0, (m[4] + 1.0) / 2.0);
        const double c2 = std::max(0.0, (m[8] + 1.0) / 2.0);
        if (c2 > 1e-9) {
            axis[0] = std::sqrt(a) * (m[6] + m[2] < 0.0 ? -1.0 : 1.0);
            axis[1] = std::sqrt(b) * (m[7] + m[5] < 0.0 ? -1.0 : 1.0);
            axis[2] = std::sqrt(c2);
        } else if (b > 1e-9) {
            axis[0] = std::sqrt(a) * (m[3] + m[1] < 0.0 ? -1.0 : 1.0);
            axis[1] = std::sqrt(b);
            axis[2] = 0.0;
        } else {
            axis[0] = 1.0;
            axis[1] = 0.0;
            axis[2] = 0.0;
        }
    }
    out[0] = theta * axis[0];
    out[1] = theta * axis[1];
    out[2] = theta * axis[2];
    return out;
}

// ---- 4x4 transforms, pose pair ----

void buildTransformPair(const Vector3d& r, const Vector3d& p, double* rotationOut, double* translationOut)
{
    double rot[9];
    // Negating r gives the transpose of its rotation matrix, as row vectors need. The stored
    // translation is that matrix times p: r = (0, 0, pi/2) and p = (1, 0, 0) put (0, -1, 0) in
    // elements 12 to 14.
    expToMat3(-r, rot);
    matIdentity(4, 4, rotationOut);
    matInsert(3, 3, 4, 4, 0, 0, rot, rotationOut);
    matIdentity(4, 4, translationOut);
    translationOut[12] = rot[0] * p.x + rot[1] * p.y + rot[2] * p.z;
    translationOut[13] = rot[3] * p.x + rot[4] * p.y + rot[5] * p.z;
    translationOut[14] = rot[6] * p.x + rot[7] * p.y + rot[8] * p.z;
}

void decomposeTransform(const double* rotation, const double* translation, Vector3d& rOut, Vector3d& pOut)
{
    double rot[9];
    matExtract(4, 4, 0, 0, 3, 3, rotation, rot);
    double v[3];
    matToExp3(rot, v);
    rOut = Vector3d(-v[0], -v[1], -v[2]);
    const double t[4] = { translation[12], translation[13], translation[14], 1.0 };
    double row[4];
    // Multiplying by the rotation undoes the product in buildTransformPair: the (0, -1, 0) of the
    // example there becomes (1, 0, 0) again.
    matMul(1, 4, 4, t, rotation, row);
    pOut = Vector3d(row[0], row[1], row[2]);
}

void composeTransforms(
    const double* a1, const double* a2, const double* a3, const double* a4, double* rotationOut, double* translationOut)
{
    double t1[16], t2[16], m[16], rot[16], rotT[16], mr[16];
    // If a1 and a3 are the rotation and translation of one pair, and a2 and a4 those of another, a
    // row vector passes through the first pair and then the second.
    matMul(4, 4, 4, a3, a1, t1);
    matMul(4, 4, 4, t1, a4, t2);
    matMul(4, 4, 4, t2, a2, m);
    matCopy(16, m, rot);
    rot[12] = rot[13] = rot[14] = 0.0;
    rot[15] = 1.0;
    matTranspose(4, 4, rot, rotT);
    // m is translation times rotation, so multiplying by the transposed rotation, its inverse,
    // leaves the bare translation in elements 12 to 14. This needs an orthonormal rotation part.
    matMul(4, 4, 4, m, rotT, mr);
    // Everything is in local storage: the outputs may alias the inputs.
    matCopy(16, rot, rotationOut);
    matIdentity(4, 4, translationOut);
    translationOut[12] = mr[12];
    translationOut[13] = mr[13];
    translationOut[14] = mr[14];
}

// ---- 4x4 transforms, column convention ----

void makeTransform(const Vector3d& r, const Vector3d& p, double* out)
{
    double rot[9], q[9];
    rotationVectorToMatrix(-r, rot);
    // Transposing the matrix of -r gives the rotation of r itself, so out times the column (x, 1)
    // is the rotated x plus p.
    matTranspose(3, 3, rot, q);
    matIdentity(4, 4, out);
    matInsert(3, 3, 4, 4, 0, 0, q, out);
    out[3] = p.x;
    out[7] = p.y;
    out[11] = p.z;
}

void splitTransform(const double* m, Vector3d& rOut, Vector3d& pOut)
{
    const double rt[9] = { m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10] };
    double v[3];
    matToExp3(rt, v);
    rOut = Vector3d(-v[0], -v[1], -v[2]);
    pOut = Vector3d(m[3], m[7], m[11]);
}

int rotationFromVectorPairs(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3d& s, double* out)
{
    if (!out)
        return 0;
    const auto nearUnit = [](const Vector3d& v) { return std::fabs(dot(v, v) - 1.0) <= 0.1; };
    // Both pairs must enclose nearly the same angle, or no rotation could match them, and p and r
    // must not be nearly parallel or opposite, because their cross product fixes the second axis.
    const bool ok = nearUnit(p) && nearUnit(q) && nearUnit(r) && nearUnit(s) && std::fabs(dot(q, s) - dot(p, r)) <= 0.1
        && length(p - r) >= 0.1 && length(p + r) >= 0.1;
    if (!ok) {
        std::fputs("initial conditions not met\n", stderr);
        return 0;
    }
    // Orthonormal frames built the same way from (p, r) and from (q, s); the
    // rotation takes one onto the other.
    const Vector3d a1 = unit(p);
    const Vector3d a2 = unit(cross(p, r));
    const Vector3d a3 = cross(a1, a2);
    const Vector3d b1 = unit(q);
    const Vector3d b2 = unit(cross(q, s));
    const Vector3d b3 = cross(b1, b2);
    const Vector3d a[3] = { a1, a2, a3 };
    const Vector3d b[3] = { b1, b2, b3 };
    double rot[9] = { 0 };
    // Adds up the outer products of matching axes, which gives the matrix taking each a[k] to
    // b[k]. The direction of p lands on that of q; when the enclosed angles differ slightly, r
    // meets s only approximately.
    for (int k = 0; k < 3; ++k) {
        const double bk[3] = { b[k].x, b[k].y, b[k].z };
        const double ak[3] = { a[k].x, a[k].y, a[k].z };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rot[i * 3 + j] += bk[i] * ak[j];
    }
    matToExp3(rot, out);
    return 1;
}

void frameFromAxes(const Vector3d& d, const Vector3d& reference, double* out)
{
    const Vector3d u = unit(d);
    const Vector3d w = unit(cross(u, reference));
    double q[3] = { 0.0, 0.0, 0.0 };
    // Sends w to -y and u to x, so d becomes the frame's x direction. For d = (1, 0, 0) and
    // reference = (0, 0, 1), w is already (0, -1, 0) and the result is the identity. A failure
    // leaves q at zero, which also yields the identity.
    if (!rotationFromVectorPairs(w, Vector3d(0, -1, 0), u, Vector3d(1, 0, 0), q))
        std::fputs("r3solved Error\n", stdout);
    double rot[9];
    expToMat3(q, rot);
    matIdentity(4, 4, out);
    matInsert(3, 3, 4, 4, 0, 0, rot, out);
}
