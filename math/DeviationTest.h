#pragma once
// The small test record of the mixed-pixel filters: decides whether a
// neighbouring range sample, or the step to a neighbouring point, deviates too
// much from the ray to a point.

#include "math/Vector3.h"

class DeviationTest {
public:
    int mode; // 2 at construction; not read here
    float deviation; // 5.0 at construction, then the last computed deviation
    float cosSin[3][2]; // (cosine, sine) of three neighbour steps: column, row, diagonal
    float rangeA;
    float rangeB;
    float tolerance; // not set by the constructor: every caller sets it

    DeviationTest();

    // With (c, s) = cosSin[k]: 0 when rangeA or rangeB is 0; otherwise the
    // deviation (rangeB - c rangeA) / (s rangeA) when rangeA < rangeB, the
    // mirror image when rangeB < rangeA, 0 when equal; 1 when |deviation| >
    // tolerance, else 0.
    int rangeExceeds(int k);
    // 1 when |dot(unit(p), unit(p - q))| > tolerance, else 0.
    int exceeds(const Vector3f& p, const Vector3f& q) const;

    // Another name callers know rangeExceeds by.
    int rangeStepExceeds(int k) { return rangeExceeds(k); }
};
