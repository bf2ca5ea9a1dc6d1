/*
 * Implements the matrix class on top of free functions for plain arrays: operations check the
 * shapes, then hand the row-major elements to matMul, matCopy, minv, svdcmp and the like. Elements
 * come from allocateElements, which can yield null, so a matrix may have sizes but no elements and
 * the arithmetic tests data before using it. Problems go through reportStatus, which calls the
 * program-wide handler and stores a code in the calling thread's matrixStatus. To learn whether a
 * run of operations succeeded, a caller sets matrixStatus to 0 first and reads it afterwards.
 */
#include "math/Matrix.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <new>

// reportStatus picks a row by its position and does not search the code column, so a row added in
// the middle would shift the text of every later code.
const MatrixStatusRow MatrixStatus[45] = {
    { 0, "Matrix::status is ok" },
    { 1, "Matrix::getRT needs a 4x4 homogeneous input matrix" },
    { 2, "Matrix::matToExp needs a 4x4 homogeneous or 3x3 rotation input matrix" },
    { 3, "Matrix::expToMat needs a 3x1 input matrix" },
    { 4, "Matrix::display needs a non empty matrix" },
    { 5, "Matrix::inverse needs a non singular matrix" },
    { 6, "Matrix::trace needs a square matrix" },
    { 7, "Matrix::extract a destination matrix smaller than the source" },
    { 8, "Matrix::insert a source matrix bigger than the destination" },
    { 9, "Matrix::setid needs a square matrix" },
    { 10, "Matrix::normalise needs a non zero matrix (null vector)" },
    { 11, "Matrix::normalise needs a vector matrix" },
    { 12, "Matrix::addOuterProduct cols and rows don't match" },
    { 13, "Matrix::rankdiag needs a column matrix" },
    { 14, "Matrix::invdiag needs a column matrix" },
    { 15, "Matrix::crossProduct needs 3x1 input matrices" },
    { 16, "Matrix::invHMatrix needs a 4x4 homogeneous input matrix" },
    { 17, "Matrix::operator= needs equal-sized matrices" },
    { 18, "Matrix::operator/= needs equal-sized matrices" },
    { 19, "Matrix::operator+ needs equal-sized matrices" },
    { 20, "Matrix::operator- needs equal-sized matrices" },
    { 21, "Matrix::operator* needs matching-sized matrices" },
    { 22, "Matrix::operator[] index out of bond. 0 value returned" },
    { 23, "Matrix::Equality needs to compare equal-sized matrices" },
    { 24, "Matrix::Different needs to compare equal-sized matrices" },
    { 25, "Matrix::ludInverse needs a square matrix" },
    { 26, "Matrix::ludInverse needs a non-sigular matrix" },
    { -1, "Matrix::svdInverse encounters an ill-conditioned matrix" },
    { 28, "Matrix::chdInverse needs a square matrix" },
    { 29, "Matrix::chdInverse needs a non singular matrix" },
    { 30, "Matrix::chdInverse needs a symmetric, positive definite matrix" },
    { 31, "Matrix::Matrix array allocation failure" },
    { 32, "Matrix::ludInverse encounters a singular close matrix" },
    { 33, "Matrix::svdInverse needs a square matrix" },
    { 34, "Matrix::genNRPtr allocation failure" },
    { 35, "Matrix::chdInverse allocation failure" },
    { 36, "Matrix::SVDecmp allocation failure" },
    { 37, "Matrix::svd allocation failure" },
    { 38, "Matrix::length needs a single column or row matrix" },
    { 39, "Matrix::matrixToVector needs a matrix with at most 3 elements" },
    { 40, "Matrix::dotProduct needs column matrices of same size" },
    { 41, "Matrix::" },
    { 42, "Matrix::" },
    { 43, "Matrix::" },
    { 100, "Matrix::" },
};

MatrixMessageHandler matrixMessageHandler = nullptr;
thread_local int matrixStatus = 0;

// Gives operator[] something writable to return for a bad index. Being per thread, stray writes
// made on two threads do not race.
static thread_local double dummyElement = 0.0;

int matrixDefaultMessageHandler(const char* text, int value)
{
    std::cout << (text ? text : "") << " " << value << std::endl;
    return 1;
}

// Matrices are made on worker threads too: the handler is read and, while
// null, installed atomically, so that two first constructions at once do not
// race. Returns the handler in force.
static MatrixMessageHandler installDefaultHandler()
{
    // The acquire load pairs with the release half of the exchange below, so a handler installed
    // by another thread is seen completely.
    MatrixMessageHandler current = __atomic_load_n(&matrixMessageHandler, __ATOMIC_ACQUIRE);
    if (!current) {
        MatrixMessageHandler wanted = matrixDefaultMessageHandler;
        // On failure the exchange writes the handler it found into current, so the loser of a race
        // returns the winner's handler. The strong form (false) matters: a spurious failure would
        // leave current null, and reportStatus calls the result without a test.
        if (__atomic_compare_exchange_n(
                &matrixMessageHandler, &current, wanted, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            current = wanted;
    }
    return current;
}

int Matrix::reportStatus(int code, int value)
{
    const MatrixMessageHandler handler = installDefaultHandler();
    // Codes outside 0 to 44, such as -1 or 100, use the last row.
    const int position = (code >= 0 && code < 45) ? code : 44;
    handler(MatrixStatus[position].text, value);
    // The first positive code sticks: 19 followed by 21 leaves 19. A stored value below 1,
    // including -1, gives way to the next code.
    if (matrixStatus < 1)
        matrixStatus = code;
    return 0;
}

// Allocates n elements (none for n <= 0); null with status 31 when the heap
// is exhausted or the size is nonsense.
static double* allocateElements(long long n)
{
    // An empty matrix is legitimate, so null is returned here without a report.
    if (n <= 0)
        return nullptr;
    // The limit is tested before allocating: 50000 x 50000 is 2,500,000,000 elements, above
    // 2,147,483,647, and ends as status 31. The elements are not initialised; the caller fills
    // them.
    double* p = (n > 0x7fffffffLL) ? nullptr : new (std::nothrow) double[static_cast<std::size_t>(n)];
    if (!p)
        Matrix::reportStatus(31);
    return p;
}

// rows * cols, or 0 when that is negative or does not fit an int (such a
// matrix cannot be allocated and keeps null data).
static int elementCount(int r, int c)
{
    // Widening before the multiplication avoids int overflow: 65536 * 65536 is 4,294,967,296,
    // which becomes size 0 here.
    const long long n = static_cast<long long>(r) * c;
    return (n < 0 || n > 0x7fffffffLL) ? 0 : static_cast<int>(n);
}

// ---- construction and storage ----

Matrix::Matrix()
    : cols(0)
    , rows(0)
    , size(0)
    , data(nullptr)
    , width(7)
    , precision(2)
{
    installDefaultHandler();
}

Matrix::Matrix(int n)
    : Matrix(n, n, 0.0)
{
}

Matrix::Matrix(int rows_, int cols_, double value)
    : cols(cols_)
    , rows(rows_)
    , size(elementCount(rows_, cols_))
    , data(nullptr)
    , width(7)
    , precision(2)
{
    installDefaultHandler();
    // The product is formed again in 64 bits because size is already 0 for an oversized request;
    // passing size would make the failure look like an empty matrix and go unreported.
    data = allocateElements(static_cast<long long>(rows_) * cols_);
    fill(value);
}

Matrix::Matrix(int rows_, int cols_, const double* values)
    : cols(cols_)
    , rows(rows_)
    , size(elementCount(rows_, cols_))
    , data(nullptr)
    , width(7)
    , precision(2)
{
    installDefaultHandler();
    data = allocateElements(static_cast<long long>(rows_) * cols_);
    // With values null the elements stay uninitialised, so they must be written before they are
    // read.
    if (data && values)
        setData(values);
}

Matrix::Matrix(const Matrix& other)
    : cols(other.cols)
    , rows(other.rows)
    , size(other.size)
    , data(nullptr)
    , width(7)
    , precision(2)
{
    installDefaultHandler();
    data = allocateElements(static_cast<long long>(other.rows) * other.cols);
    // A source that has sizes but no elements is copied as zeros when the allocation succeeds
    // here.
    if (data && other.data)
        matCopy(size, other.data, data);
    else
        fill(0.0);
}

Matrix::Matrix(const Vector3d& v)
    : cols(1)
    , rows(3)
    , size(3)
    , data(nullptr)
    , width(7)
    , precision(2)
{
    installDefaultHandler();
    data = allocateElements(3);
    if (data) {
        data[0] = v.x;
        data[1] = v.y;
        data[2] = v.z;
    }
}

Matrix::~Matrix() { delete[] data; }

// The old elements are released before the new ones are requested, so they are lost even if the
// allocation fails, and row pointers obtained from genNRPtr become invalid.
void Matrix::resize(int rows_, int cols_, double value)
{
    delete[] data;
    data = nullptr;
    rows = rows_;
    cols = cols_;
    size = elementCount(rows_, cols_);
    data = allocateElements(static_cast<long long>(rows_) * cols_);
    fill(value);
}

void Matrix::setData(const double* values)
{
    if (data && values)
        matCopy(size, values, data);
}

void Matrix::fill(double value)
{
    if (data)
        for (int i = 0; i < size; ++i)
            data[i] = value;
}

void Matrix::setid()
{
    if (rows != cols) {
        reportStatus(9);
        return;
    }
    if (data)
        matIdentity(rows, cols, data);
}

// ---- element access ----

double& Matrix::operator[](int i)
{
    if (data && i >= 0 && i <= size - 1)
        return data[i];
    reportStatus(22);
    // Cleared on each use because an earlier caller may have written through the reference.
    dummyElement = 0.0;
    return dummyElement;
}

double Matrix::operator[](int i) const
{
    if (data && i >= 0 && i <= size - 1)
        return data[i];
    reportStatus(22);
    return 0.0;
}

double** Matrix::genNRPtr() const
{
    // At least one entry is requested, so null means a failed allocation and not a matrix without
    // rows.
    double** p = new (std::nothrow) double*[rows > 0 ? rows : 1];
    if (!p) {
        reportStatus(34);
        return nullptr;
    }
    // The pointers alias the matrix: in a 3 x 4 matrix row 2 starts at data + 8, and writing
    // through it changes the matrix itself.
    for (int r = 0; r < rows; ++r)
        p[r] = data + static_cast<std::ptrdiff_t>(r) * cols;
    return p;
}

Vector3d Matrix::matrixToVector() const
{
    // Four elements are accepted, but the fourth is dropped without dividing by it: (2, 4, 6, 2)
    // gives (2, 4, 6).
    if ((rows == 1 || cols == 1) && size >= 1 && size <= 4 && data) {
        return Vector3d(data[0], size > 1 ? data[1] : 0.0, size > 2 ? data[2] : 0.0);
    }
    reportStatus(39);
    return Vector3d(0, 0, 0);
}

// ---- assignment and arithmetic ----

Matrix& Matrix::operator=(const Matrix& other)
{
    if (this == &other)
        return *this;
    // The existing array is reused, so row pointers into it stay valid. The width and precision of
    // the target are kept.
    if (rows == other.rows && cols == other.cols) {
        if (data && other.data)
            matCopy(size, other.data, data);
        return *this;
    }
    // A matrix whose allocation failed still has its sizes, so it does not count as empty here.
    if (rows == 0 && cols == 0 && size == 0 && !data) {
        double* p = allocateElements(static_cast<long long>(other.rows) * other.cols);
        // Null is a failure only if elements were wanted; a 0 x 5 source goes on and passes its
        // sizes over. After a real failure this matrix stays empty, with 31 already reported.
        if (!p && static_cast<long long>(other.rows) * other.cols > 0)
            return *this;
        data = p;
        rows = other.rows;
        cols = other.cols;
        size = other.size;
        if (data && other.data)
            matCopy(size, other.data, data);
        else
            fill(0.0);
        return *this;
    }
    reportStatus(17);
    return *this;
}

Matrix& Matrix::operator=(const Vector3d& v)
{
    if (rows == 0 && cols == 0 && size == 0 && !data) {
        double* p = allocateElements(3);
        if (!p)
            return *this;
        data = p;
        rows = 3;
        cols = 1;
        size = 3;
    }
    if (rows == 3 && cols == 1 && data) {
        data[0] = v.x;
        data[1] = v.y;
        data[2] = v.z;
    } else if (rows == 4 && cols == 1 && data) {
        data[0] = v.x;
        data[1] = v.y;
        data[2] = v.z;
        // The homogeneous 1 makes a 4 x 4 column-convention transform add its translation when
        // multiplied by this column.
        data[3] = 1.0;
    } else {
        reportStatus(17);
    }
    return *this;
}

Matrix Matrix::operator+(const Matrix& b) const
{
    Matrix result(rows, cols, 0.0);
    if (rows != b.rows || cols != b.cols) {
        reportStatus(19);
        return result;
    }
    if (result.data && data && b.data)
        matAdd(size, data, b.data, result.data);
    return result;
}

Matrix Matrix::operator-(const Matrix& b) const
{
    Matrix result(rows, cols, 0.0);
    if (rows != b.rows || cols != b.cols) {
        reportStatus(20);
        return result;
    }
    if (result.data && data && b.data)
        matSub(size, data, b.data, result.data);
    return result;
}

Matrix Matrix::operator*(const Matrix& b) const
{
    // Built before the size test so that a mismatch can return zeros of the expected shape. Its
    // separate array also meets matMul's need for a distinct output, so a * a and a = a * b work.
    Matrix result(rows, b.cols, 0.0);
    if (cols != b.rows) {
        reportStatus(21);
        return result;
    }
    if (result.data && data && b.data)
        matMul(rows, cols, b.cols, data, b.data, result.data);
    return result;
}

Matrix& Matrix::operator+=(const Matrix& b)
{
    // The sum has this matrix's size even after a mismatch, so the test below passes and the zeros
    // are copied in. If the sum has no elements, this matrix keeps its values.
    Matrix sum = *this + b;
    if (sum.rows == rows && sum.cols == cols && sum.data && data)
        matCopy(size, sum.data, data);
    return *this;
}

Matrix& Matrix::operator/=(double s)
{
    // A zero s makes r infinite and turns zero elements into NaN, so the caller must rule it out
    // first, as normalise does.
    const double r = 1.0 / s;
    if (data)
        for (int i = 0; i < size; ++i)
            data[i] *= r;
    return *this;
}

Matrix transpose(const Matrix& a)
{
    Matrix result(a.cols, a.rows, 0.0);
    if (result.data && a.data)
        matTranspose(a.rows, a.cols, a.data, result.data);
    return result;
}

Matrix Matrix::inverse(const Matrix& a)
{
    Matrix result(a.rows, a.cols, 0.0);
    // The tests run left to right, so minv sees only square input with both arrays present. A
    // non-square matrix also ends as status 5.
    if (a.rows != a.cols || !a.data || !result.data || !minv(a.rows, a.data, result.data)) {
        reportStatus(5);
        // Clears whatever minv may have written before it gave up.
        result.fill(0.0);
    }
    return result;
}

double Matrix::dotProduct(const Matrix& a, const Matrix& b, bool clamp)
{
    double d;
    if (a.cols == 1 && b.cols == 1) {
        // Row times column gives a 1 x 1 product: (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
        // With different lengths operator* reports 21 and returns a 1 x 1 zero, which becomes the
        // result.
        const Matrix p = transpose(a) * b;
        d = p.size == 1 && p.data ? p.data[0] : 0.0;
    } else if (a.rows == 1 && b.rows == 1) {
        const Matrix p = a * transpose(b);
        d = p.size == 1 && p.data ? p.data[0] : 0.0;
    } else {
        reportStatus(40);
        return 0.0;
    }
    // Rounding can push the product of two unit vectors just past 1, where acos is undefined.
    if (clamp)
        d = d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d);
    return d;
}

Matrix Matrix::normalise(const Matrix& v)
{
    if (v.cols != 1) {
        reportStatus(11);
        return Matrix();
    }
    double l = std::sqrt(dotProduct(v, v));
    if (l < 1e-9) {
        reportStatus(10);
        // Dividing by 1 hands a near-zero vector back unchanged. An ordinary one such as (3, 0, 4)
        // has length 5 and becomes (0.6, 0, 0.8).
        l = 1.0;
    }
    Matrix result(v);
    result /= l;
    return result;
}

int Matrix::extract(int row, int col, Matrix& dst, int nRows, int nCols) const
{
    if (nRows == 0 && nCols == 0) {
        nRows = dst.rows;
        nCols = dst.cols;
    }
    if (cols - col < dst.cols || rows - row < dst.rows || row < 0 || col < 0) {
        reportStatus(7);
        return 7;
    }
    if (!data || !dst.data)
        return 0;
    // matExtract takes its block from the scratch stack because its output is null, so the mark
    // must be taken before the call and given back after matInsert has read the block. The early
    // returns above come before the mark and have nothing to release.
    const int mark = matGetTop();
    const double* block = matExtract(rows, cols, row, col, nRows, nCols, data, nullptr);
    matInsert(nRows, nCols, dst.rows, dst.cols, 0, 0, block, dst.data);
    matSetTop(mark);
    return 0;
}

int Matrix::insert(int row, int col, Matrix& dst, int nRows, int nCols) const
{
    if (nRows == 0 && nCols == 0) {
        nRows = rows;
        nCols = cols;
    }
    // The room left is counted from the target position: in a 4 x 4 dst at column 3, 4 - 3 = 1
    // column fits.
    if (dst.cols - col < nCols || dst.rows - row < nRows || row < 0 || col < 0) {
        reportStatus(8);
        return 8;
    }
    if (!data || !dst.data)
        return 0;
    const int mark = matGetTop();
    // The block is packed nCols wide and copied out before dst is written, so dst may be this same
    // matrix.
    const double* block = matExtract(rows, cols, 0, 0, nRows, nCols, data, nullptr);
    matInsert(nRows, nCols, dst.rows, dst.cols, row, col, block, dst.data);
    matSetTop(mark);
    return 0;
}

void Matrix::setRT(const Matrix& r, const Matrix& t)
{
    if (rows != 4 || cols != 4 || !data)
        return; // the transform this fills is always 4 x 4
    if (r.rows == 3 && r.cols == 3)
        r.insert(0, 0, *this);
    // Column 3 of a 4-wide matrix, so the translation lands in elements 3, 7 and 11.
    if (t.rows == 3 && t.cols == 1)
        t.insert(0, 3, *this);
    data[12] = data[13] = data[14] = 0.0;
    data[15] = 1.0;
}

// Solves x' = R x + t for x, giving x = R^T x' - R^T t. This inverts the transform only if R is a
// pure rotation; scale or shear would not be undone.
Matrix Matrix::invHMatrix(const Matrix& a)
{
    Matrix result(4, 4, 0.0);
    if (a.rows != 4 || a.cols != 4 || !a.data) {
        reportStatus(16);
        return result;
    }
    if (!result.data)
        return result;
    const double* m = a.data;
    double* o = result.data;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o[i * 4 + j] = m[j * 4 + i];
    // Reads the transposed rotation from o, so the loop above must run first. For a quarter turn
    // about z with t = (1, 2, 3), R^T t is (2, -1, 3) and the new translation is (-2, 1, -3).
    for (int i = 0; i < 3; ++i)
        o[i * 4 + 3] = -(o[i * 4 + 0] * m[3] + o[i * 4 + 1] * m[7] + o[i * 4 + 2] * m[11]);
    o[15] = 1.0;
    return result;
}

Matrix Matrix::expToMat(const Matrix& v)
{
    Matrix result(3, 3, 0.0);
    // Only the element count is tested, so a 1 x 3 row is accepted as well as a column.
    if (v.size != 3 || !v.data) {
        reportStatus(3);
        return result;
    }
    if (result.data)
        expToMat3(v.data, result.data);
    return result;
}

void Matrix::SVDecmp(Matrix a, Matrix** u, Matrix** w, Matrix** v)
{
    const int kept = matrixStatus;
    // Cleared for a while so that a 31 from the constructions below shows up even if an earlier
    // code was held; reportStatus would not store over it.
    matrixStatus = 0;
    Matrix* workRows = new (std::nothrow) Matrix(a.rows, 1, 0.0);
    Matrix* workCols = new (std::nothrow) Matrix(a.cols, 1, 0.0);
    Matrix* W = new (std::nothrow) Matrix(a.cols, 1, 0.0);
    Matrix* U = new (std::nothrow) Matrix(a);
    Matrix* V = new (std::nothrow) Matrix(a.cols, a.cols, 0.0);
    *w = W;
    *u = U;
    *v = V;
    // Puts the caller's status back, frees everything and nulls the three results. Deleting a null
    // pointer does nothing, so it serves whichever allocation failed.
    const auto giveUp = [&](bool record36) {
        installDefaultHandler()(MatrixStatus[36].text, 0);
        matrixStatus = kept;
        if (record36 && matrixStatus < 1)
            matrixStatus = 36;
        delete workRows;
        delete workCols;
        delete W;
        delete U;
        delete V;
        *u = *w = *v = nullptr;
    };
    // Status 31 catches a Matrix object that was created but got no elements, which the pointer
    // tests alone would miss.
    if (matrixStatus == 31 || !workRows || !workCols || !W || !U || !V) {
        giveUp(false);
        return;
    }
    matrixStatus = kept;

    double** uRows = U->genNRPtr();
    double** vRows = uRows ? V->genNRPtr() : nullptr;
    // genNRPtr has reported 34 by now; giveUp restores the kept status, so 36 is stored instead
    // unless an earlier positive code was held.
    if (!uRows || !vRows) {
        delete[] uRows;
        giveUp(true);
        return;
    }
    // uRows points into U, which starts as a copy of a, so the decomposition works in place there
    // and the caller's matrix is untouched.
    if (U->data && W->data && V->data && a.rows > 0 && a.cols > 0)
        svdcmp(uRows, a.rows, a.cols, W->data, vRows);

    // Straight insertion into decreasing order; equal values keep their order.
    const int n = a.cols;
    const int m = a.rows;
    if (W->data && U->data && V->data) {
        std::unique_ptr<double[]> uColumn(new double[m > 0 ? m : 1]);
        std::unique_ptr<double[]> vColumn(new double[n > 0 ? n : 1]);
        for (int g = 1; g < n; ++g) {
            // Column g is saved, larger-valued places are kept, and smaller ones shift right. W =
            // (2, 5, 3) becomes (5, 2, 3), then (5, 3, 2), with columns 1, 2, 0 of U and V in the
            // same order; moving all three together keeps U diag(W) V^T unchanged.
            const double value = W->data[g];
            for (int i = 0; i < m; ++i)
                uColumn[i] = U->data[i * n + g];
            for (int i = 0; i < n; ++i)
                vColumn[i] = V->data[i * n + g];
            int h = g;
            while (h > 0 && W->data[h - 1] < value) {
                W->data[h] = W->data[h - 1];
                for (int i = 0; i < m; ++i)
                    U->data[i * n + h] = U->data[i * n + h - 1];
                for (int i = 0; i < n; ++i)
                    V->data[i * n + h] = V->data[i * n + h - 1];
                --h;
            }
            W->data[h] = value;
            for (int i = 0; i < m; ++i)
                U->data[i * n + h] = uColumn[i];
            for (int i = 0; i < n; ++i)
                V->data[i * n + h] = vColumn[i];
        }
    }
    // Frees only the row-pointer arrays; the elements belong to U and V, which pass to the caller.
    delete[] uRows;
    delete[] vRows;
    delete workRows;
    delete workCols;
}

// Unlike the width, the precision stays set on the stream afterwards. In the default float format
// 2 means significant digits, so 3.14159 prints as 3.1.
std::ostream& operator<<(std::ostream& out, const Matrix& m)
{
    // The width is set once, as a stream width goes: only the first value is
    // padded to it.
    out.precision(m.precision);
    out.width(m.width);
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c)
            out << (m.data ? m.data[r * m.cols + c] : 0.0) << " ";
        out << std::endl;
    }
    return out;
}
