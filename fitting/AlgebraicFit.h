#pragma once

// Closed-form initial estimate of a model from a point set, with no starting
// values: the model is written as an implicit polynomial whose coefficient
// vector minimises the sum of squared algebraic residuals divided by the sum
// of squared gradient norms (Taubin's gradient-weighted fit). That vector is
// the eigenvector of the smallest generalised eigenvalue of two scatter
// matrices, found with the QZ algorithm. The coefficients are then turned
// into the geometric parameters of the kind (the layouts of ModelFit's
// params). Cylinders and cones go through a general quadric first.

#include "math/Vector3.h"

class Matrix;

// Fills the design row w (1 x n, the monomials at the point) and the gradient
// matrix g (n x d, row i = derivatives of monomial i by x, y (and z)).
using AlgebraicDesignFunction = void (*)(const Vector3d& point, Matrix& w, Matrix& g);

void circleDesign(const Vector3d& point, Matrix& w, Matrix& g);
void planeDesign(const Vector3d& point, Matrix& w, Matrix& g);
void planeDistanceDesign(const Vector3d& point, Matrix& w, Matrix& g);
void quadricDesign(const Vector3d& point, Matrix& w, Matrix& g);
void sphereDesign(const Vector3d& point, Matrix& w, Matrix& g);

class AlgebraicFit {
public:
    // Results of solve and fitCoefficients.
    enum Result { Ok = 0, NoSolution = 1, BadKind = 2, NoMemory = 3 };

    int coefficientCount = 0; // n
    int dimension = 0; // d
    AlgebraicDesignFunction design = nullptr;
    int kind = -1;

    AlgebraicFit() = default;
    explicit AlgebraicFit(int k) { setKind(k); }

    // 0 circle in the x-y plane, 1 plane, 2 plane of known normal (the points
    // arrive multiplied component-wise by the normal), 3 cylinder, 4 sphere,
    // 5 cone; anything else leaves an empty fit that solve rejects with 2.
    void setKind(int k);

    // The parameters of the kind into params: circle (centre x, centre y,
    // radius); plane (a, b, c, d), unit normal; known-normal plane params[3]
    // only; sphere (r, centre); cylinder (theta, phi, r, axis point); cone
    // (theta, phi, half-angle, apex). Points that are all coincident, or all
    // on one line, give 1: they do not determine the model.
    int solve(const Vector3d* points, int count, double* params) const;

    // The Taubin step: the n coefficients of the implicit polynomial.
    int fitCoefficients(const Vector3d* points, int count, double* coefficients) const;
    // The same step for a plane (kind 1) from the moments of its points: their
    // mean and the means of their products xx, xy, xz, yy, yz and zz, all
    // taken from the coordinates' origin. Other kinds give 2.
    int planeCoefficientsFromMoments(const Vector3d& mean, const double* products, double* coefficients) const;

private:
    int solveCircle(const Vector3d* points, int count, double* params) const;
    int solvePlane(const Vector3d* points, int count, double* params) const;
    int solvePlaneDistance(const Vector3d* points, int count, double* params) const;
    int solveSphere(const Vector3d* points, int count, double* params) const;
    int solveCylinder(const Vector3d* points, int count, double* params) const;
    int solveCone(const Vector3d* points, int count, double* params) const;
};

// Axis angles of a unit direction: theta = atan2(dx, dz),
// phi = atan2(-dy, sqrt(dx^2 + dz^2)); and back: D = (cos phi sin theta,
// -sin phi, cos phi cos theta).
void directionToAngles(const Vector3d& d, double& theta, double& phi);
Vector3d anglesToDirection(double theta, double phi);

// True when the points are all coincident or all on one line (within what
// single-precision storage of the coordinates can tell apart). With
// planarOnly, only x and y are looked at.
bool pointsAreDegenerate(const Vector3d* points, int count, bool planarOnly);
// The same test on the two largest eigenvalues of the points' covariance
// and the largest absolute coordinate among them.
bool spreadIsDegenerate(double firstEigenvalue, double secondEigenvalue, double largestCoordinate);
