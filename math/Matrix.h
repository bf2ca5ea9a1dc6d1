#pragma once
// Dense row-major matrix of doubles with value semantics.
//
// Operations never throw and never stop the computation: bad sizes or an
// exhausted heap are reported through matrixMessageHandler with a status code,
// the first code since matrixStatus was last cleared stays in matrixStatus, and
// the operation returns a defined result (usually a zero matrix).
//
// Transforms held in a Matrix use the column convention (translation in the
// last column, see math/MatFunctions.h). The status and the dummy element
// belong to the calling thread, so a caller sees the codes of its own
// operations only; the handler is one for the whole program, set at start-up.

#include "math/Vector3.h"

#include <ostream>

// One row of the status table: the code and its text.
struct MatrixStatusRow {
    int code;
    const char* text;
};

// The 45 rows of status texts, indexed by position (the codes of positions 27
// and 44 are -1 and 100).
extern const MatrixStatusRow MatrixStatus[45];

// Receives (text, value) for every report. Every constructor installs the
// default (text, a blank, the value and a line end on standard output; returns
// 1) while this is null.
using MatrixMessageHandler = int (*)(const char* text, int value);
extern MatrixMessageHandler matrixMessageHandler;
int matrixDefaultMessageHandler(const char* text, int value);

// The first code reported on the calling thread since it was last set to 0
// there (stored only while < 1).
extern thread_local int matrixStatus;

class Matrix {
public:
    int cols;
    int rows;
    int size; // rows * cols
    double* data; // row-major, null for an empty matrix; owned
    int width; // stream field width, 7
    int precision; // stream precision, 2

    Matrix(); // 0 x 0, data null
    explicit Matrix(int n); // n x n zeros
    Matrix(int rows, int cols, double value); // filled with value
    Matrix(int rows, int cols, const double* values); // copied, row-major
    Matrix(const Matrix& other); // deep copy; width 7, precision 2
    Matrix(const Vector3d& v); // 3 x 1 (x, y, z)
    ~Matrix();

    // Frees the elements and allocates rows x cols filled with value (31 and
    // null data when that fails; the sizes stay as asked).
    void resize(int rows, int cols, double value);
    // Copies rows * cols row-major values into the existing elements.
    void setData(const double* values);
    void fill(double value);
    // A square matrix becomes the identity; otherwise status 9, no change.
    void setid();
    void setPrecision(int p) { precision = p; }
    void setWidth(int w) { width = w; }
    int getCols() const { return cols; }
    int getRows() const { return rows; }

    // Element i of the row-major array; out of range: status 22 and a
    // reference to a dummy element that holds 0 each time it is handed out.
    double& operator[](int i);
    double operator[](int i) const;
    // data[row * cols + col], no range check.
    double get(int row, int col) const { return data[row * cols + col]; }
    // A new array (delete[] by the caller) of row pointers into data; null
    // (status 34) when it cannot be allocated.
    double** genNRPtr() const;
    // One row or column of 1 to 4 elements: its first three as a vector
    // (missing ones 0); otherwise status 39 and the zero vector.
    Vector3d matrixToVector() const;

    // Same object: nothing. Same size: copies the elements. Empty matrix: takes
    // other's size and elements. Otherwise status 17 and no change.
    Matrix& operator=(const Matrix& other);
    // Empty becomes 3 x 1; 3 x 1 takes (x, y, z); 4 x 1 takes (x, y, z, 1);
    // other sizes: status 17 and no change.
    Matrix& operator=(const Vector3d& v);

    // Sizes differ: status 19 / 20 and a zero matrix of the left operand's size.
    Matrix operator+(const Matrix& b) const;
    Matrix operator-(const Matrix& b) const;
    // cols(a) != rows(b): status 21 and a zero rows(a) x cols(b) matrix.
    Matrix operator*(const Matrix& b) const;
    // this = this + other (different sizes: status 19, this becomes zeros).
    Matrix& operator+=(const Matrix& b);
    // Every element times 1/s (no zero test).
    Matrix& operator/=(double s);

    // Inverse of a square matrix (minv); singular: status 5 and a zero matrix.
    static Matrix inverse(const Matrix& a);
    // Two columns: a^T b; two rows: a b^T; other pairs: status 40 and 0;
    // different lengths: status 21 and 0. clamp limits the result to [-1, 1].
    static double dotProduct(const Matrix& a, const Matrix& b, bool clamp = false);
    // A column divided by its length (length < 1e-9: status 10 and a copy);
    // not a column: status 11 and an empty matrix.
    static Matrix normalise(const Matrix& v);
    // Copies the block of this matrix at (row, col) into dst's top left; rows =
    // cols = 0 means dst's size. dst not fitting: status 7, returns 7; else 0.
    int extract(int row, int col, Matrix& dst, int rows = 0, int cols = 0) const;
    // Copies this matrix's top-left rows x cols (0, 0 = all of it) into dst at
    // (row, col). Not fitting: status 8, returns 8; else 0.
    int insert(int row, int col, Matrix& dst, int rows = 0, int cols = 0) const;
    // On a 4 x 4: a 3 x 3 r goes to (0, 0), a 3 x 1 t to (0, 3); the last row
    // becomes (0, 0, 0, 1). Other shapes of r or t are skipped.
    void setRT(const Matrix& r, const Matrix& t);
    // [R t; 0 0 0 1] -> [R^T -R^T t; 0 0 0 1]; not 4 x 4: status 16, zero 4 x 4.
    static Matrix invHMatrix(const Matrix& a);
    // The 3 x 3 rotation of a 3-element rotation vector; otherwise status 3
    // and a zero 3 x 3.
    static Matrix expToMat(const Matrix& v);
    // Singular value decomposition a = U diag(W) V^T with W (cols x 1) sorted
    // into decreasing order, columns of U and V moved along. The three results
    // are new matrices owned by the caller; all null (status 36) when memory
    // runs out.
    static void SVDecmp(Matrix a, Matrix** u, Matrix** w, Matrix** v);

    // Calls the handler with the text at position code and value, keeps code
    // in matrixStatus when that is below 1; returns 0.
    static int reportStatus(int code, int value = 0);
};

// The cols x rows transpose.
Matrix transpose(const Matrix& a);

// Sets the stream's precision and field width from the matrix, then every
// element followed by a blank, a line end after each row.
std::ostream& operator<<(std::ostream& out, const Matrix& m);
