#pragma once
// Segmentation of a 2D window's scan into smooth surface regions: pixels on
// breaks of the surface normal leave the scan's mixed-pixel mask, the edge
// and region extractor labels the regions, and the region under a line the
// user draws is fitted with a plane or a cylinder and reported. One per
// window, made and destroyed with it.

#include "scanimage/EdgeExtraction.h"

class PrincipalAxes;
class twoDrawClass_c;
struct Vector3d;

class Segmentation {
public:
    explicit Segmentation(twoDrawClass_c* owner)
        : window(owner)
    {
    }
    Segmentation(const Segmentation&) = delete;
    Segmentation& operator=(const Segmentation&) = delete;

    // A region selection has run.
    bool selecting = false;
    // Boundaries have been extracted.
    bool active = false;
    twoDrawClass_c* window = nullptr;
    EdgeExtractor extractor;
};

// Finds the region boundaries of the window's scan; the extraction's result.
bool findBoundaries(twoDrawClass_c* window);
// Clears the mixed-pixel mask bit of every pixel whose surface normal (of
// its n x n neighbourhood; an even n is raised by one) turns by more than
// 0.6 rad against a normal of its neighbourhood. False for n below 2 or a
// window without a scan.
bool markNormalBreaks(twoDrawClass_c* window, int n);
// The eigenvector of the symmetric 3 x 3 matrix c (row-major) for its
// smallest eigenvalue (not normalised), in closed form; axes does the Jacobi
// decomposition where two eigenvalues coincide.
Vector3d leastSpreadDirection(const double* c, PrincipalAxes& axes);
