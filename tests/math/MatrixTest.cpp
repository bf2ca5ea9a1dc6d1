/*
 * Checks the Matrix class from element access and arithmetic to inverse, homogeneous transforms
 * and singular value decomposition, with much weight on how failures are reported. A failing
 * operation stores a row number of the MatrixStatus table in matrixStatus and passes that row's
 * text to matrixMessageHandler, then carries on with zeros, an empty matrix or an unchanged
 * target. The first code sticks until matrixStatus is set to 0, so the tests reset it between
 * provoked failures. The status belongs to a thread, while the handler is shared.
 */
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects every report instead of printing it.
std::vector<std::pair<std::string, int>> reports;

// Stores the text as a std::string, so an entry does not depend on the pointer afterwards. The
// vector has no lock: two threads must not report at the same time.
int recordingHandler(const char* text, int value)
{
    reports.emplace_back(text, value);
    return 1;
}

// Swaps the process-wide handler for the recorder and puts the former one back afterwards; without
// that, later tests would go on recording instead of printing. The status is cleared at both ends
// because a code left behind would hide the next one.
class MatrixStatusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = matrixMessageHandler;
        matrixMessageHandler = recordingHandler;
        reports.clear();
        matrixStatus = 0;
    }
    void TearDown() override
    {
        matrixMessageHandler = saved;
        matrixStatus = 0;
    }
    MatrixMessageHandler saved = nullptr;
};

void expectElements(const Matrix& m, const std::vector<double>& expected, double tol = 1e-12)
{
    // Stops before the loop could index past either array. It compares the element count and not
    // the shape, so 2 x 3 and 3 x 2 look alike here and tests check rows and cols themselves.
    ASSERT_EQ(m.size, static_cast<int>(expected.size()));
    for (int i = 0; i < m.size; ++i)
        EXPECT_NEAR(m.data[i], expected[static_cast<std::size_t>(i)], tol) << "element " << i;
}

} // namespace

TEST(MatrixTest, DefaultConstructionInstallsTheDefaultHandler)
{
    // With no handler set, constructing even an empty matrix must install the default one.
    matrixMessageHandler = nullptr;
    const Matrix m;
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.cols, 0);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.width, 7);
    EXPECT_EQ(m.precision, 2);
    EXPECT_EQ(matrixMessageHandler, &matrixDefaultMessageHandler);
}

TEST(MatrixTest, DefaultHandlerWritesTextBlankAndValue)
{
    matrixMessageHandler = nullptr;
    matrixStatus = 0;
    Matrix m(2, 2, 1.0);
    testing::internal::CaptureStdout();
    // Valid indices of a 2 x 2 matrix are 0 to 3, so 4 is the first one out of range.
    const double v = m[4];
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, 0.0);
    // The last 0 is the value handed to the handler, printed after the text and a blank; it is not
    // the status, which is 22.
    EXPECT_EQ(out, "Matrix::operator[] index out of bond. 0 value returned 0\n");
    EXPECT_EQ(matrixStatus, 22);
    // This test does not use the fixture, so it has to clear the sticky code itself.
    matrixStatus = 0;
}

TEST(MatrixTest, StatusTableRows)
{
    EXPECT_STREQ(MatrixStatus[0].text, "Matrix::status is ok");
    // The code column is separate from the row number: matrixStatus holds row numbers such as 22,
    // while row 27 carries the code -1.
    EXPECT_EQ(MatrixStatus[27].code, -1);
    EXPECT_EQ(MatrixStatus[44].code, 100);
    EXPECT_STREQ(MatrixStatus[31].text, "Matrix::Matrix array allocation failure");
}

TEST_F(MatrixStatusFixture, OutOfRangeElementGivesAFreshZeroEachTime)
{
    Matrix m(2, 2, 5.0);
    m[-1] = 42.0; // lands in the dummy element
    // The 42 written to the dummy must not come back: the dummy is zeroed again for each bad
    // access.
    EXPECT_EQ(m[4], 0.0);
    const Matrix& cm = m;
    EXPECT_EQ(cm[7], 0.0);
    // Every bad access reaches the handler, for indices -1, 4 and 7, even though the status was
    // already set by the first.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].first, MatrixStatus[22].text);
    expectElements(m, { 5, 5, 5, 5 });
}

TEST_F(MatrixStatusFixture, StickyStatusKeepsTheFirstCode)
{
    Matrix m(2, 2, 0.0);
    // Evaluated just for its side effect: the bad index sets status 22.
    m[9];
    Matrix big(3, 3, 1.0);
    m = big; // 17
    // The failed assignment would be 17, but the earlier 22 stays. The handler is still called for
    // it, hence two reports.
    EXPECT_EQ(matrixStatus, 22);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].first, MatrixStatus[17].text);
}

TEST_F(MatrixStatusFixture, AssignmentRules)
{
    const double v[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const Matrix three(3, 3, v);
    Matrix two(2, 2, 7.0);
    // A matrix that already has elements is not resized by assignment: a different size is refused
    // and the target keeps its shape and values.
    two = three;
    EXPECT_EQ(matrixStatus, 17);
    EXPECT_EQ(two.rows, 2);
    expectElements(two, { 7, 7, 7, 7 });

    Matrix empty;
    // An empty matrix, in contrast, takes over the shape of the source.
    empty = three;
    EXPECT_EQ(empty.rows, 3);
    expectElements(empty, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    // Deep copy: changing the copy leaves the source alone.
    empty[0] = 100;
    EXPECT_EQ(three[0], 1.0);

    Matrix column;
    column = Vector3d(1, 2, 3);
    expectElements(column, { 1, 2, 3 });
    Matrix homogeneous(4, 1, 0.0);
    // A target of four rows gets a 1 as its fourth element, the homogeneous coordinate of a point.
    homogeneous = Vector3d(4, 5, 6);
    expectElements(homogeneous, { 4, 5, 6, 1 });
}

TEST_F(MatrixStatusFixture, ArithmeticWithMismatchedSizesGivesZeros)
{
    const Matrix a(2, 3, 1.0), b(2, 3, 2.0);
    // The inner sizes 3 and 2 do not match. The zero result still has the shape of a product: rows
    // of the left operand, columns of the right.
    const Matrix p = a * b;
    EXPECT_EQ(matrixStatus, 21);
    EXPECT_EQ(p.rows, 2);
    EXPECT_EQ(p.cols, 3);
    expectElements(p, std::vector<double>(6, 0.0));

    matrixStatus = 0;
    // Both operands have six elements, so comparing the element counts alone would not notice the
    // mismatch.
    const Matrix s = a + Matrix(3, 2, 1.0);
    EXPECT_EQ(matrixStatus, 19);
    expectElements(s, std::vector<double>(6, 0.0));
    matrixStatus = 0;
    // The zero result takes the shape of the left operand, here 2 x 2.
    const Matrix d = Matrix(2, 2, 1.0) - a;
    EXPECT_EQ(matrixStatus, 20);
    EXPECT_EQ(d.rows, 2);
    EXPECT_EQ(d.cols, 2);

    Matrix acc(2, 3, 4.0);
    matrixStatus = 0;
    // Unlike a refused assignment, a refused += does not keep the old values: the 4s become zeros.
    acc += Matrix(1, 1, 1.0);
    EXPECT_EQ(matrixStatus, 19);
    expectElements(acc, std::vector<double>(6, 0.0));
}

TEST_F(MatrixStatusFixture, ArithmeticAndTranspose)
{
    const double av[6] = { 1, 2, 3, 4, 5, 6 };
    const double bv[6] = { 7, 8, 9, 10, 11, 12 };
    const Matrix a(2, 3, av), b(3, 2, bv);
    // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
    expectElements(a * b, { 58, 64, 139, 154 });
    const Matrix t = transpose(a);
    EXPECT_EQ(t.rows, 3);
    expectElements(t, { 1, 4, 2, 5, 3, 6 });
    Matrix c(a);
    c += a;
    c /= 2.0;
    expectElements(c, { 1, 2, 3, 4, 5, 6 });
    expectElements(a - a, std::vector<double>(6, 0.0));
    EXPECT_EQ(matrixStatus, 0);
}

TEST_F(MatrixStatusFixture, InverseOfRegularAndSingular)
{
    const double v[4] = { 4, 7, 2, 6 };
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is 6 -7 / -2 4 divided by 10.
    expectElements(Matrix::inverse(Matrix(2, 2, v)), { 0.6, -0.7, -0.2, 0.4 });
    EXPECT_EQ(matrixStatus, 0);
    const double s[4] = { 1, 2, 2, 4 };
    // The second row is twice the first and the determinant is 0: the result is a zero matrix of
    // the same size, with status 5.
    const Matrix inv = Matrix::inverse(Matrix(2, 2, s));
    EXPECT_EQ(matrixStatus, 5);
    expectElements(inv, { 0, 0, 0, 0 });

    // A badly scaled matrix is no singular one.
    matrixStatus = 0;
    // The small diagonal element is 1e-13 times the large one, yet the determinant is 1000; a
    // singularity test must not mistake the difference in scale for a zero pivot.
    const double scaled[4] = { 1e8, 0, 0, 1e-5 };
    expectElements(Matrix::inverse(Matrix(2, 2, scaled)), { 1e-8, 0, 0, 1e5 }, 1e-6);
    EXPECT_EQ(matrixStatus, 0);
}

TEST_F(MatrixStatusFixture, NormaliseDotProductAndVectors)
{
    const Matrix zero(3, 1, 0.0);
    // A vector of length 0 has no direction; it comes back as zeros with status 10, not as NaN
    // from dividing by 0.
    expectElements(Matrix::normalise(zero), { 0, 0, 0 });
    EXPECT_EQ(matrixStatus, 10);
    matrixStatus = 0;
    const Matrix row(1, 3, 1.0);
    // Needs a column: a 1 x 3 row is refused with an empty result, although dotProduct below
    // accepts the same row.
    const Matrix n = Matrix::normalise(row);
    EXPECT_EQ(matrixStatus, 11);
    EXPECT_EQ(n.rows, 0);
    EXPECT_EQ(n.data, nullptr);

    matrixStatus = 0;
    expectElements(Matrix::normalise(Matrix(Vector3d(3, 0, 4))), { 0.6, 0, 0.8 });
    EXPECT_DOUBLE_EQ(Matrix::dotProduct(Matrix(Vector3d(1, 2, 3)), Matrix(Vector3d(4, 5, 6))), 32.0);
    // With the flag set the plain product of 32 comes back as 1. This is not the cosine of the
    // angle, which would be about 0.975.
    EXPECT_DOUBLE_EQ(Matrix::dotProduct(Matrix(Vector3d(1, 2, 3)), Matrix(Vector3d(4, 5, 6)), true), 1.0);
    EXPECT_DOUBLE_EQ(Matrix::dotProduct(row, row), 3.0);
    EXPECT_EQ(matrixStatus, 0);
    EXPECT_EQ(Matrix::dotProduct(Matrix(2, 2, 1.0), Matrix(2, 2, 1.0)), 0.0);
    EXPECT_EQ(matrixStatus, 40);
    matrixStatus = 0;
    // Two vectors of different lengths give code 21, the one also used for mismatched products,
    // while operands that are no vectors give 40.
    EXPECT_EQ(Matrix::dotProduct(Matrix(3, 1, 1.0), Matrix(4, 1, 1.0)), 0.0);
    EXPECT_EQ(matrixStatus, 21);

    matrixStatus = 0;
    const double h[4] = { 1, 2, 3, 1 };
    // Four elements with a 1 at the end are read as a homogeneous point, and the first three are
    // returned.
    const Vector3d v = Matrix(4, 1, h).matrixToVector();
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.z, 3.0);
    // Two elements are accepted as well: they fill x and y, and z is 0.
    const Vector3d two = Matrix(1, 2, h).matrixToVector();
    EXPECT_EQ(two.y, 2.0);
    EXPECT_EQ(two.z, 0.0);
    EXPECT_EQ(matrixStatus, 0);
    const Vector3d none = Matrix(2, 2, 1.0).matrixToVector();
    EXPECT_EQ(matrixStatus, 39);
    EXPECT_EQ(none.x, 0.0);
}

TEST_F(MatrixStatusFixture, ExtractInsertAndSetid)
{
    const double v[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    const Matrix m(4, 4, v);
    Matrix block(2, 2, 0.0);
    // The size of the target decides how much is copied: a 2 x 2 block from row 1, column 2 covers
    // 7 8 and 11 12.
    EXPECT_EQ(m.extract(1, 2, block), 0);
    expectElements(block, { 7, 8, 11, 12 });
    // From (3, 3) a 2 x 2 block would need row 4 of a 4 x 4 matrix. The code is returned and also
    // stored in matrixStatus.
    EXPECT_EQ(m.extract(3, 3, block), 7);
    EXPECT_EQ(matrixStatus, 7);

    matrixStatus = 0;
    Matrix target(3, 3, 0.0);
    // The object is the source here and the argument the target, so the first element lands at
    // index 1 * 3 + 1 = 4.
    EXPECT_EQ(block.insert(1, 1, target), 0);
    expectElements(target, { 0, 0, 0, 0, 7, 8, 0, 11, 12 });
    EXPECT_EQ(block.insert(2, 2, target), 8);
    EXPECT_EQ(matrixStatus, 8);
    // A partial block.
    matrixStatus = 0;
    Matrix t2(3, 3, 0.0);
    // The last two arguments limit the copy to one row and two columns; the whole 4 x 4 matrix
    // would not fit into t2.
    EXPECT_EQ(m.insert(0, 0, t2, 1, 2), 0);
    expectElements(t2, { 1, 2, 0, 0, 0, 0, 0, 0, 0 });

    Matrix rect(2, 3, 5.0);
    rect.setid();
    EXPECT_EQ(matrixStatus, 9);
    expectElements(rect, std::vector<double>(6, 5.0));
    Matrix sq(3, 3, 5.0);
    sq.setid();
    expectElements(sq, { 1, 0, 0, 0, 1, 0, 0, 0, 1 });
}

TEST_F(MatrixStatusFixture, HomogeneousTransforms)
{
    // Filled with 9 so that any element setRT failed to write, including the bottom row, would be
    // noticed.
    Matrix h(4, 4, 9.0);
    Matrix r(3, 3, 0.0);
    r.setid();
    h.setRT(r, Matrix(Vector3d(1, 2, 3)));
    expectElements(h, { 1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1 });
    expectElements(Matrix::invHMatrix(h), { 1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1 });

    // A rotation with a translation: the inverse times the matrix is I.
    const Matrix rot = Matrix::expToMat(Matrix(Vector3d(0.2, -0.4, 1.3)));
    Matrix g(4, 4, 0.0);
    g.setRT(rot, Matrix(Vector3d(5, -6, 7)));
    // The inverse of a rigid transform is R^T with translation -R^T t. The rotation is not trivial
    // here, so using -t alone would not give the identity.
    const Matrix product = Matrix::invHMatrix(g) * g;
    expectElements(product, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, 1e-12);
    EXPECT_EQ(matrixStatus, 0);

    // The failed result has the 4 x 4 size of a valid one, whatever the input size; expToMat
    // likewise gives 3 x 3 zeros.
    expectElements(Matrix::invHMatrix(Matrix(3, 3, 1.0)), std::vector<double>(16, 0.0));
    EXPECT_EQ(matrixStatus, 16);
    matrixStatus = 0;
    expectElements(Matrix::expToMat(Matrix(2, 1, 1.0)), std::vector<double>(9, 0.0));
    EXPECT_EQ(matrixStatus, 3);
}

TEST_F(MatrixStatusFixture, SvdSortsSingularValuesAndMovesColumns)
{
    const double v[6] = { 1, 0, 0, 3, 0, 0 }; // 3 x 2, singular values 1 and 3 in that column order
    const Matrix a(3, 2, v);
    Matrix *u = nullptr, *w = nullptr, *vm = nullptr;
    // Stores three new matrices through the pointers; the caller owns them and deletes them.
    Matrix::SVDecmp(a, &u, &w, &vm);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(vm, nullptr);
    // Singular values come in descending order, so 3 moves ahead of 1. The columns of U and V have
    // to move along, or the product below would not give a back.
    EXPECT_NEAR(w->data[0], 3.0, 1e-12);
    EXPECT_NEAR(w->data[1], 1.0, 1e-12);
    // a = U diag(W) V^T still holds after the sort.
    Matrix d(2, 2, 0.0);
    d[0] = w->data[0];
    d[3] = w->data[1];
    const Matrix back = (*u) * d * transpose(*vm);
    expectElements(back, { 1, 0, 0, 3, 0, 0 }, 1e-12);
    // The first column of V is the y axis (the direction of the value 3).
    EXPECT_NEAR(std::fabs(vm->data[2]), 1.0, 1e-12);
    delete u;
    delete w;
    delete vm;

    const double g[6] = { 2, 1, 1, 3, 0.5, -1 };
    // The same pointers are reused; the old matrices had to be deleted first, because the call
    // overwrites the pointers.
    Matrix::SVDecmp(Matrix(3, 2, g), &u, &w, &vm);
    EXPECT_GE(w->data[0], w->data[1]);
    Matrix d2(2, 2, 0.0);
    d2[0] = w->data[0];
    d2[3] = w->data[1];
    expectElements((*u) * d2 * transpose(*vm), { 2, 1, 1, 3, 0.5, -1 }, 1e-12);
    EXPECT_EQ(matrixStatus, 0);
    delete u;
    delete w;
    delete vm;
}

TEST(MatrixTest, StreamOutputPadsOnlyTheFirstValue)
{
    const double v[4] = { 1, 2.5, -3, 4 };
    Matrix m(2, 2, v);
    std::ostringstream out;
    out << m;
    // A stream's field width applies to one output and then drops back to 0, so the first value is
    // padded to 7 characters and the rest are not. A blank follows each value and a newline each
    // row.
    EXPECT_EQ(out.str(), "      1 2.5 \n-3 4 \n");
}

TEST_F(MatrixStatusFixture, AllocationFailureLeavesNullDataAndStatus31)
{
    // Far more elements than an int can count: the allocation cannot succeed.
    Matrix huge(100000, 100000, 1.0);
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_EQ(huge.rows, 100000);
    EXPECT_EQ(huge.cols, 100000);
    EXPECT_EQ(matrixStatus, 31);
    // Element access on it is safe.
    EXPECT_EQ(huge[0], 0.0);

    matrixStatus = 0;
    Matrix m(2, 2, 1.0);
    m.resize(200000, 200000, 0.0);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(matrixStatus, 31);
    // A failed resize is not final: a later one of workable size makes the matrix usable again.
    m.resize(2, 3, 4.0);
    expectElements(m, std::vector<double>(6, 4.0));

    // The decomposition of such a matrix gives three null results, reports the
    // text of 36 and leaves the status as it found it.
    matrixStatus = 0;
    reports.clear();
    Matrix *u = nullptr, *w = nullptr, *v = nullptr;
    Matrix::SVDecmp(Matrix(100000, 100000, 0.0), &u, &w, &v);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(v, nullptr);
    ASSERT_FALSE(reports.empty());
    // Building the huge argument reports a failure of its own first, so the decomposition's text
    // is looked for in the last entry.
    EXPECT_EQ(reports.back().first, MatrixStatus[36].text);
}

TEST_F(MatrixStatusFixture, StatusBelongsToTheCallingThread)
{
    // A report on another thread reaches the handler but not this thread's
    // status, and this thread's code is not seen there.
    Matrix a(2, 2, 1.0), b(3, 1, 0.0);
    a = b; // 17
    ASSERT_EQ(matrixStatus, 17);
    // Neither value is a status expected here, so a worker that stored nothing would be noticed.
    int startStatus = -99, workerStatus = -99;
    std::thread worker([&] {
        // Read before the worker causes an error of its own: it must see 0 and not the 17 of the
        // main thread.
        startStatus = matrixStatus;
        Matrix m(2, 2, 1.0);
        m[4]; // 22
        workerStatus = matrixStatus;
    });
    worker.join();
    EXPECT_EQ(startStatus, 0);
    EXPECT_EQ(workerStatus, 22);
    EXPECT_EQ(matrixStatus, 17);
    // One report from each thread in the shared vector; the join makes it valid to read here.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].second, 0);
}
