/*
 * Checks a per-thread scratch stack of doubles, array-level matrix routines, and rotations and
 * rigid transforms built on them. Several routines accept nullptr as output and then take the
 * result from the stack, so the tests save matGetTop() as a mark and hand the space back with
 * matSetTop(mark). Rotations go from vector to matrix through expToMat3 and back through
 * matToExp3. Transforms are checked in two layouts, translation in the last row and translation in
 * the last column, mostly by round trips. Matrices are flat row-major arrays, and a tolerance of 0
 * demands exact values.
 */
#include "math/MatFunctions.h"
#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// The length comes from expected, so actual must point to at least that many doubles; anything
// behind them is not looked at.
void expectMatNear(const double* actual, const std::vector<double>& expected, double tol)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "element " << i;
}

// Puts the top at 0 on both sides of a test, so absolute values such as 12000 can be expected and
// blocks left taken do not carry over to the next test on this thread.
class ScratchStack : public ::testing::Test {
protected:
    void SetUp() override { matSetTop(0); }
    void TearDown() override { matSetTop(0); }
};

} // namespace

TEST_F(ScratchStack, BlocksHandedOutBeyondTheFixedStackStayValid)
{
    double* a = mtmp(6000);
    // Distinct values make a shifted or overwritten element show up; integers of this size are
    // exact in a double, so the later comparison can be exact.
    for (int i = 0; i < 6000; ++i)
        a[i] = i;
    double* b = mtmp(6000);
    // The second block must not overlap the first one.
    EXPECT_TRUE(b + 6000 <= a || b >= a + 6000);
    // Writes a value that the first block never holds, so shared memory would show when a is read
    // back.
    for (int i = 0; i < 6000; ++i)
        b[i] = -1.0;
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(a[i], i);
    // The top counts doubles handed out in total, wherever the blocks lie: 6000 + 6000.
    EXPECT_EQ(matGetTop(), 12000);

    // After giving everything back, the bottom is served again.
    matSetTop(0);
    EXPECT_EQ(mtmp(10), matScratch);
}

// Boundary case: a request of exactly matScratchSize doubles still fits, so it must start at
// matScratch and write nothing to stderr.
TEST_F(ScratchStack, FullFixedStackIsServedFromTheBottom)
{
    testing::internal::CaptureStderr();
    double* p = mtmp(matScratchSize);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, matScratch);
    EXPECT_EQ(matGetTop(), matScratchSize);
    EXPECT_EQ(err, "");
}

TEST_F(ScratchStack, MarkAndReleaseAcrossBlocks)
{
    // These 100 doubles lie below the mark and stay taken to the end of the test, so mark is 100.
    mtmp(100);
    const int mark = matGetTop();
    double r[3] = { 0.1, 0.2, 0.3 };
    // Nothing is released inside the loop, so the top climbs to 100 + 3000 * 9 = 27100.
    for (int i = 0; i < 3000; ++i)
        expToMat3(r, nullptr); // 9 doubles each, some on grown blocks
    EXPECT_GT(matGetTop(), matScratchSize);
    matSetTop(mark);
    EXPECT_EQ(matGetTop(), mark);
    // Releasing to a mark from before the growth must also return to the fixed stack: the next
    // double directly follows the 100 still held.
    EXPECT_EQ(mtmp(1), matScratch + 100);
}

TEST_F(ScratchStack, EachThreadHasAStackOfItsOwn)
{
    // The caller holds a block while other threads push and pop many chains
    // of temporaries, past the fixed stack into grown blocks: nobody may see
    // another's doubles move or its top change.
    double* held = mtmp(100);
    for (int i = 0; i < 100; ++i)
        held[i] = 7.0;
    const double* mainBottom = matScratch;

    struct Seen {
        // The start values of -1 and nullptr differ from what a healthy thread stores, except for
        // wrong, which counts up from 0.
        int startTop = -1;
        const double* bottom = nullptr;
        int wrong = 0;
        int endTop = -1;
    };
    constexpr int threadCount = 4;
    // Each thread writes its own element and the main thread reads after the joins, so no lock is
    // needed.
    Seen seen[threadCount];
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t, &seen] {
            Seen& s = seen[t];
            s.startTop = matGetTop();
            s.bottom = matScratch;
            // The first component differs per thread (0.1, 0.2, 0.3, 0.4), so a matrix computed by
            // another thread would not match expected.
            const double r[3] = { 0.1 * (t + 1), -0.2, 0.3 };
            double expected[9];
            // The reference result goes into a local array, out of reach of whatever happens on
            // the stack later.
            expToMat3(r, expected);
            for (int round = 0; round < 50; ++round) {
                const int mark = matGetTop();
                double* own = mtmp(50);
                for (int i = 0; i < 50; ++i)
                    own[i] = t;
                // One round takes 50 + 1500 * 9 = 13550 doubles before the release, and 50 rounds
                // repeat the growing and shrinking.
                for (int k = 0; k < 1500; ++k) {
                    const double* m = expToMat3(r, nullptr);
                    // Exact comparison is right here: the same input through the same code gives
                    // the same bits. Mismatches are counted and asserted later on the main thread.
                    for (int i = 0; i < 9; ++i)
                        s.wrong += m[i] != expected[i];
                }
                // The block taken before the 1500 results must still hold this thread's number.
                for (int i = 0; i < 50; ++i)
                    s.wrong += own[i] != t;
                matSetTop(mark);
            }
            s.endTop = matGetTop();
        });
    for (std::thread& th : threads)
        th.join();

    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(seen[t].startTop, 0);
        // The main stack is still alive while the workers run, so a differing address means a
        // separate stack.
        EXPECT_NE(seen[t].bottom, mainBottom);
        EXPECT_EQ(seen[t].wrong, 0);
        EXPECT_EQ(seen[t].endTop, 0);
    }
    // Still the 100 doubles of held: the workers' pushes and releases did not move this thread's
    // top.
    EXPECT_EQ(matGetTop(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(held[i], 7.0);
}

TEST_F(ScratchStack, LargeSingleRequestIsServed)
{
    double* p = mtmp(25000);
    for (int i = 0; i < 25000; ++i)
        p[i] = 1.0;
    double* q = mtmp(5);
    // Blocks may lie in either order in memory, so both ways of not overlapping are accepted.
    EXPECT_TRUE(q >= p + 25000 || q + 5 <= p);
    EXPECT_EQ(matGetTop(), 25005);
}

TEST_F(ScratchStack, NullOutputsComeFromTheStack)
{
    const double a[4] = { 1, 2, 3, 4 };
    const double b[4] = { 5, 6, 7, 8 };
    const int mark = matGetTop();
    double* sum = matAdd(4, a, b, nullptr);
    expectMatNear(sum, { 6, 8, 10, 12 }, 0);
    double* prod = matMul(2, 2, 2, a, b, nullptr);
    expectMatNear(prod, { 19, 22, 43, 50 }, 0);
    // Four doubles for the sum and four for the product stay taken until the caller releases them.
    EXPECT_EQ(matGetTop(), mark + 8);
    matSetTop(mark);
    EXPECT_EQ(matGetTop(), mark);
}

TEST(MatFunctionsTest, ElementWiseAndBlockFunctions)
{
    double a[6] = { 1, 2, 3, 4, 5, 6 }; // 2 x 3
    double t[6];
    // Rows and columns come first, then source and target. Element (1, 0), the 4 at index 3, moves
    // to (0, 1), index 1.
    matTranspose(2, 3, a, t);
    expectMatNear(t, { 1, 4, 2, 5, 3, 6 }, 0);

    double sq[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    matTransposeInPlace(3, sq);
    expectMatNear(sq, { 1, 4, 7, 2, 5, 8, 3, 6, 9 }, 0);

    // In-place element-wise operations are allowed.
    double v[3] = { 1, 2, 3 };
    matScale(3, 2.0, v, v);
    expectMatNear(v, { 2, 4, 6 }, 0);
    // Both operands and the output are the same array, so each element must be read before it is
    // overwritten.
    matSub(3, v, v, v);
    expectMatNear(v, { 0, 0, 0 }, 0);
    // The count of 3 limits the norm to the first row of a: 1 + 4 + 9 = 14.
    EXPECT_DOUBLE_EQ(matNorm(3, a), std::sqrt(14.0));

    double block[4];
    // Source size, start row and column, then block size. sq is already transposed here, with rows
    // 1 4 7, 2 5 8, 3 6 9, so the block from (1, 1) is 5 8, 6 9.
    matExtract(3, 3, 1, 1, 2, 2, sq, block);
    expectMatNear(block, { 5, 8, 6, 9 }, 0);
    double big[16];
    matFill(16, big, -1.0);
    // Start row 2 and column 1 in a 4 x 4 target give index 2 * 4 + 1 = 9 for the first element;
    // the -1 fill shows that the surroundings are left alone.
    matInsert(2, 2, 4, 4, 2, 1, block, big);
    expectMatNear(big, { -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, 8, -1, -1, 6, 9, -1 }, 0);

    double id[6];
    matIdentity(2, 3, id);
    expectMatNear(id, { 1, 0, 0, 0, 1, 0 }, 0);

    // Three rows of rotation plus translation column. For (1, 2, 3): x = -2 + 10 = 8, y = 1 + 20 =
    // 21, z = 3 + 30 = 33.
    const double affine[12] = { 0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30 };
    Vector3d out;
    matApplyAffine(affine, Vector3d(1, 2, 3), out);
    expectNear(out, Vector3d(8, 21, 33), 0);
}

TEST(MatFunctionsTest, PrintWritesEveryRow)
{
    const double a[4] = { 1, 2, 3, 4 };
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    matPrintTo(f, "%g,", 2, 2, a);
    // The stream must be closed before text is read, since that is when the buffer and its size
    // are brought up to date; the buffer then belongs to the caller and needs free.
    std::fclose(f);
    EXPECT_STREQ(text, "1,2,\n3,4,\n");
    std::free(text);
}

TEST(RotationTest, ExpToMat3SmallAndQuarterTurn)
{
    const int mark = matGetTop();
    double m[9];
    // Small enough to be treated as no rotation: the result is the exact identity, without 5e-10
    // in the off-diagonal elements.
    const double tiny[3] = { 0, 0, 5e-10 };
    expectMatNear(expToMat3(tiny, m), { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 0);
    const double quarter[3] = { 0, 0, M_PI / 2 };
    expToMat3(quarter, m);
    expectMatNear(m, { 0, -1, 0, 1, 0, 0, 0, 0, 1 }, 1e-12);
    // No tolerance here: rounding may not push an entry past 1 in size, as that would be outside
    // the domain of acos and asin.
    for (double e : m) {
        EXPECT_LE(e, 1.0);
        EXPECT_GE(e, -1.0);
    }
    // Only the output stays taken from the stack.
    double* taken = expToMat3(quarter, nullptr);
    // Any scratch space used on the way must be released again, leaving the nine doubles of the
    // result.
    EXPECT_EQ(matGetTop(), mark + 9);
    expectMatNear(taken, { 0, -1, 0, 1, 0, 0, 0, 0, 1 }, 1e-12);
    matSetTop(mark);
}

TEST(RotationTest, RotationVectorToMatrixAgreesWithExpToMat3)
{
    double m[9];
    // An angle of 9e-6 also gives the exact identity, so this function drops angles of that size.
    rotationVectorToMatrix(Vector3d(0, 0, 0.000009), m);
    expectMatNear(m, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 0);
    rotationVectorToMatrix(Vector3d(0, 0, M_PI / 2), m);
    expectMatNear(m, { 0, -1, 0, 1, 0, 0, 0, 0, 1 }, 1e-12);
    const Vector3d r(0.3, -1.1, 0.7);
    double e[9];
    rotationVectorToMatrix(r, m);
    expToMat3(r, e);
    expectMatNear(m, std::vector<double>(e, e + 9), 1e-12);
}

TEST(RotationTest, MatToExp3SpecialAngles)
{
    double v[3];
    const double identity[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    expectMatNear(matToExp3(identity, v), { 0, 0, 0 }, 0);
    double m[9];
    // An angle of 1e-5 comes back as exact zeros, whereas the round trip below expects 1e-4 to
    // survive.
    const double small[3] = { 0, 0, 1e-5 };
    expToMat3(small, m);
    expectMatNear(matToExp3(m, v), { 0, 0, 0 }, 0);
    // At an angle of pi the matrix is symmetric, so the differences of opposite elements that
    // normally give the axis vanish and it has to be found another way.
    const double halfX[3] = { M_PI, 0, 0 };
    expToMat3(halfX, m);
    expectMatNear(matToExp3(m, v), { M_PI, 0, 0 }, 1e-9);
    // A half turn about a skew axis keeps the axis (up to sign handled by the
    // element tests).
    const Vector3d axis = unit(Vector3d(1, -2, 2));
    const double halfSkew[3] = { M_PI * axis.x, M_PI * axis.y, M_PI * axis.z };
    expToMat3(halfSkew, m);
    matToExp3(m, v);
    // r and -r describe the same half turn, so either may come back. halfSkew[2] is positive, so
    // the sign of v[2] tells which one did.
    const double sign = v[2] > 0 ? 1.0 : -1.0;
    expectMatNear(v, { sign * halfSkew[0], sign * halfSkew[1], sign * halfSkew[2] }, 1e-6);
}

TEST(RotationTest, MatToExp3OfHalfTurnsWithEntriesJustBelowMinusOne)
{
    // Products and SVD hand over half turns whose -1 entries lie an ulp below
    // -1: the angle is still pi and the axis a unit axis, never NaN.
    const double below = std::nextafter(-1.0, -2.0);
    const struct {
        double m[9];
        Vector3d axis;
    } cases[] = {
        { { 1, 0, 0, 0, below, 0, 0, 0, below }, Vector3d(1, 0, 0) },
        { { below, 0, 0, 0, 1, 0, 0, 0, below }, Vector3d(0, 1, 0) },
        { { below, 0, 0, 0, below, 0, 0, 0, 1 }, Vector3d(0, 0, 1) },
        { { below, 0, 0, 0, 1, 0, 0, 0, -1 }, Vector3d(0, 1, 0) },
    };
    for (const auto& c : cases) {
        double v[3];
        matToExp3(c.m, v);
        for (double x : v)
            ASSERT_TRUE(std::isfinite(x)) << c.axis;
        // Both signs of the axis are valid for a half turn, so the expected vector is flipped to
        // the side that was returned.
        const double sign = dot(Vector3d(v[0], v[1], v[2]), c.axis) < 0 ? -1.0 : 1.0;
        expectNear(Vector3d(v[0], v[1], v[2]), sign * M_PI * c.axis, 1e-7);
    }
}

TEST(RotationTest, RodriguesRoundTrip)
{
    // Angles stay below pi because a matrix cannot tell a longer turn from the shorter one about
    // the opposite axis: 3.5 would look like 2 pi - 3.5 = 2.78.
    for (double angle : { 1e-4, 0.01, 0.5, 1.0, 2.0, 3.0 }) {
        for (const Vector3d& axis : { Vector3d(0, 0, 1), Vector3d(1, 1, 0), Vector3d(-0.3, 0.2, 0.9) }) {
            const Vector3d r = angle * unit(axis);
            double m[9], back[3];
            expToMat3(r, m);
            matToExp3(m, back);
            expectNear(Vector3d(back[0], back[1], back[2]), r, 1e-9);
        }
    }
}

// ---- pose pairs (translation in the last row) ----

TEST(TransformTest, PosePairRoundTripWithTranslation)
{
    const Vector3d p(12.5, -3.25, 7.0);
    for (double angle : { 1e-4, 0.3, 1.5, 3.0 }) {
        const Vector3d r = angle * unit(Vector3d(0.2, -0.5, 0.8));
        double rot[16], trans[16];
        // Yields two 4 x 4 matrices, one for the rotation and one for the translation;
        // decomposeTransform takes the same pair back apart.
        buildTransformPair(r, p, rot, trans);
        // Translation in the last row, rotation block with a (0 0 0 1) border.
        EXPECT_EQ(trans[3], 0.0);
        EXPECT_EQ(trans[15], 1.0);
        EXPECT_EQ(rot[12], 0.0);
        EXPECT_EQ(rot[15], 1.0);
        Vector3d r2, p2;
        decomposeTransform(rot, trans, r2, p2);
        expectNear(r2, r, 1e-9);
        expectNear(p2, p, 1e-9);
    }
    // A rotation vector below the matToExp3 threshold comes back as zero.
    double rot[16], trans[16];
    buildTransformPair(Vector3d(0, 0, 1e-5), p, rot, trans);
    Vector3d r2, p2;
    decomposeTransform(rot, trans, r2, p2);
    expectNear(r2, Vector3d(0, 0, 0), 0);
    expectNear(p2, p, 1e-9);
}

TEST(TransformTest, PosePairMapsRowVectorsLikeTheColumnConvention)
{
    // A node pose (rotation R', translation row T) maps row vectors: x' = x R' + t.
    // Its transpose is the column-convention matrix [R'^T t^T]; check both agree
    // on a point, with a non-zero translation.
    const Vector3d r(0.4, -0.2, 1.1), p(5, -6, 7);
    double rot[16], trans[16], pose[16];
    buildTransformPair(r, p, rot, trans);
    // With row vectors the left factor acts first, so swapping rot and trans would rotate the
    // translation as well.
    matMul(4, 4, 4, rot, trans, pose); // row-vector pose: rotate, then translate
    const double x[4] = { 1.5, -2.0, 0.25, 1.0 };
    double rowResult[4];
    matMul(1, 4, 4, x, pose, rowResult);
    double column[16];
    matTranspose(4, 4, pose, column);
    // Transposing moves the x translation from row 3, column 0 (index 12) to row 0, column 3
    // (index 3), where transformPoint expects it.
    EXPECT_NEAR(column[3], pose[12], 0);
    const Vector3d colResult = transformPoint(Vector3d(x[0], x[1], x[2]), column);
    expectNear(colResult, Vector3d(rowResult[0], rowResult[1], rowResult[2]), 1e-12);
}

TEST(TransformTest, ComposeTransformsInPlace)
{
    const Vector3d r1(0.1, 0.2, 0.3), p1(1, 2, 3);
    const Vector3d r2(-0.4, 0.0, 0.9), p2(-7, 0.5, 2);
    double rot1[16], tr1[16], rot2[16], tr2[16];
    buildTransformPair(r1, p1, rot1, tr1);
    buildTransformPair(r2, p2, rot2, tr2);
    double idm[16];
    matIdentity(4, 4, idm);

    // Expected, with separate outputs: M = a3 a1 a4 a2.
    double expRot[16], expTr[16];
    // In the formula above a1 and a2 are rot1 and tr1, a3 and a4 are rot2 and tr2; the three
    // products below rebuild M step by step.
    composeTransforms(rot1, tr1, rot2, tr2, expRot, expTr);
    double m1[16], m2[16], m[16];
    matMul(4, 4, 4, rot2, rot1, m1);
    matMul(4, 4, 4, m1, tr2, m2);
    matMul(4, 4, 4, m2, tr1, m);
    // Stops before the last row: M has its translation there, while expRot has the border 0 0 0 1.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(expRot[i], m[i], 1e-12);
    EXPECT_EQ(expRot[15], 1.0);
    EXPECT_EQ(expRot[12], 0.0);
    // translation = R t with R the upper-left of M and t its last row
    for (int c = 0; c < 3; ++c) {
        const double rt = m[c * 4 + 0] * m[12] + m[c * 4 + 1] * m[13] + m[c * 4 + 2] * m[14];
        EXPECT_NEAR(expTr[12 + c], rt, 1e-12);
    }

    // Outputs aliasing the inputs give the same result.
    double rotA[16], trA[16];
    // Works on copies that serve as input and output at once, so composeTransforms must finish
    // reading its inputs before it overwrites them.
    matCopy(16, rot1, rotA);
    matCopy(16, tr1, trA);
    composeTransforms(rotA, trA, rot2, tr2, rotA, trA);
    expectMatNear(rotA, std::vector<double>(expRot, expRot + 16), 1e-15);
    expectMatNear(trA, std::vector<double>(expTr, expTr + 16), 1e-15);
}

// ---- column convention (translation in the last column) ----

TEST(TransformTest, MakeAndSplitTransformRoundTripWithTranslation)
{
    const Vector3d p(-4.5, 100.25, 0.125);
    for (double angle : { 1e-4, 0.3, 1.5, 3.0 }) {
        const Vector3d r = angle * unit(Vector3d(-0.7, 0.1, 0.4));
        double m[16];
        makeTransform(r, p, m);
        // The translation sits at the end of the first three rows, indices 3, 7 and 11, and is
        // stored unchanged, so it is compared exactly here and after the split.
        EXPECT_EQ(m[3], p.x);
        EXPECT_EQ(m[7], p.y);
        EXPECT_EQ(m[11], p.z);
        EXPECT_EQ(m[12], 0.0);
        EXPECT_EQ(m[15], 1.0);
        Vector3d r2, p2;
        splitTransform(m, r2, p2);
        expectNear(r2, r, 1e-9);
        expectNear(p2, p, 0);
    }
}

TEST(TransformTest, TransformPointRotatesThenTranslates)
{
    double m[16];
    makeTransform(Vector3d(0, 0, M_PI / 2), Vector3d(10, 20, 30), m);
    // The quarter turn about z takes (1, 0, 0) to (0, 1, 0), then the translation gives (10, 21,
    // 30). Translating first would give a different point.
    const Vector3f q = transformPoint(Vector3f(1, 0, 0), m);
    EXPECT_NEAR(q.x, 10.0f, 1e-5);
    EXPECT_NEAR(q.y, 21.0f, 1e-5);
    EXPECT_NEAR(q.z, 30.0f, 1e-5);
    // The same through the 3 x 4 affine part alone.
    double affine[12];
    // The first twelve doubles are the top three rows; the result may not depend on the fourth
    // row, which this array lacks.
    matCopy(12, m, affine);
    const Vector3f a = transformPoint(Vector3f(1, 0, 0), affine);
    EXPECT_EQ(a.x, q.x);
    EXPECT_EQ(a.y, q.y);
}

TEST(TransformTest, FrameFromAxesTakesViewingDirectionOntoX)
{
    const Vector3d d(1, 2, -0.5);
    const Vector3d ref(0, 0, 1);
    double m[16];
    frameFromAxes(d, ref, m);
    const Vector3d u = unit(d);
    // w is perpendicular to both the viewing direction and the reference. The frame takes it to
    // -y, which fixes the turn about the x axis.
    const Vector3d w = unit(cross(u, ref));
    expectNear(transformPoint(u, m), Vector3d(1, 0, 0), 1e-9);
    expectNear(transformPoint(w, m), Vector3d(0, -1, 0), 1e-9);
    EXPECT_EQ(m[3], 0.0);
    EXPECT_EQ(m[15], 1.0);

    // Degenerate reference (parallel to d): the solve fails, no rotation.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // cross(d, d) is zero, so no second axis exists. The two messages go to different streams,
    // hence both captures, and m must be overwritten with the full identity.
    frameFromAxes(d, d, m);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "r3solved Error\n");
    EXPECT_EQ(err, "initial conditions not met\n");
    expectMatNear(m, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, 0);
}

TEST(TransformTest, RotationFromVectorPairs)
{
    const Vector3d r0(0.3, -0.8, 1.9);
    double rm[9];
    expToMat3(r0, rm);
    const auto rotate = [&rm](const Vector3d& v) {
        return Vector3d(rm[0] * v.x + rm[1] * v.y + rm[2] * v.z, rm[3] * v.x + rm[4] * v.y + rm[5] * v.z,
            rm[6] * v.x + rm[7] * v.y + rm[8] * v.z);
    };
    const Vector3d p = unit(Vector3d(1, 0.2, 0)), r = unit(Vector3d(0.1, 1, 0.3));
    double out[3] = { 9, 9, 9 };
    // Each vector is followed by its rotated image. r0 has an angle of about 2.08, below pi, so
    // the same rotation vector must come back.
    EXPECT_EQ(rotationFromVectorPairs(p, rotate(p), r, rotate(r), out), 1);
    expectNear(Vector3d(out[0], out[1], out[2]), r0, 1e-9);

    EXPECT_EQ(rotationFromVectorPairs(p, rotate(p), r, rotate(r), nullptr), 0);
    testing::internal::CaptureStderr();
    // The 9s are markers: the three rejected calls below must return 0 without writing to the
    // output.
    double untouched[3] = { 9, 9, 9 };
    EXPECT_EQ(rotationFromVectorPairs(p, rotate(p), p, rotate(p), untouched), 0); // p equals r
    EXPECT_EQ(rotationFromVectorPairs(2.0 * p, rotate(p), r, rotate(r), untouched), 0); // not unit
    // p and r point in different directions but are given the same image; a rotation keeps angles,
    // so none can fit.
    EXPECT_EQ(rotationFromVectorPairs(p, rotate(p), r, rotate(p), untouched), 0); // angles differ
    testing::internal::GetCapturedStderr();
    expectMatNear(untouched, { 9, 9, 9 }, 0);
}
