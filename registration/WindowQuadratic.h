#pragma once
// Least-squares quadratic surfaces over small square windows of an image,
// the principal axes of such a surface and the offset of its stationary
// point. The target centre fit describes the intensity round every pixel
// this way and finds a target's centre as a saddle of the surface.
//
// Images are doubles, width columns by height rows, row-major. Window
// offsets x run along the columns (right positive) and y along the rows
// (down positive), from -n/2 to n/2 for an odd window size n.

// f(x, y) = k0 + kx x + ky y + kxx x^2 + kyy y^2 + kxy x y
struct WindowQuadratic {
    double k0 = 0.0;
    double kx = 0.0;
    double ky = 0.0;
    double kxx = 0.0;
    double kyy = 0.0;
    double kxy = 0.0;
};

// The eigenvalues of the Hessian [[2 kxx, kxy], [kxy, 2 kyy]], the one of
// larger magnitude first, and their unit directions.
struct QuadraticAxes {
    double lambda1 = 0.0;
    double lambda2 = 0.0;
    double u1x = 1.0, u1y = 0.0;
    double u2x = 1.0, u2y = 0.0;
};

// Fits the window of size n centred on (row, column). 0 on success; 1 when n
// is below 3 or even or the window is not wholly inside the image (out
// untouched), and when every coefficient comes out 0 (a window of zeros, or
// a size above 11, for which no weights exist). Sizes 3 to 11 are fitted.
int fitWindowQuadratic(int row, int column, const double* image, int width, int height, int n, WindowQuadratic& out);

// The axes of the surface. Without a cross term the Hessian is diagonal and
// the axes are the coordinate directions.
QuadraticAxes principalAxes(const WindowQuadratic& q);
// The same eigenvalues with the directions taken straight from the cross
// term. False when the cross term is exactly 0: the directions are then
// undefined and those of principalAxes are given.
bool principalAxesRaw(const WindowQuadratic& q, QuadraticAxes& out);

// The offset (dx, dy) from the window centre to the stationary point,
// reached along each principal axis in turn; along an axis whose curvature is
// below 1e-7 in magnitude no step is taken.
void stationaryOffset(const WindowQuadratic& q, double& dx, double& dy);
// The same on principalAxesRaw, taking no step only where the curvature is
// exactly 0. False, with (0, 0), when the axes are undefined.
bool stationaryOffsetRaw(const WindowQuadratic& q, double& dx, double& dy);
