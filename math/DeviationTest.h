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

    // The eight neighbours of a pixel (column and row offsets) in the
    // order the direction test tries them.
    static constexpr int neighbourOffsets[8][2]
        = { { 1, 0 }, { -1, 0 }, { 0, -1 }, { 0, 1 }, { -1, 1 }, { 1, -1 }, { -1, -1 }, { 1, 1 } };

    // The direction test of a pixel whose point is p (in the scanner's
    // frame): whether more than maxFailures of its neighbours fail exceeds,
    // trying them in order and stopping as soon as they do. neighbour(dc,
    // dr) gives the point of the pixel at that offset, (0, 0, 0) where it
    // has none (which fails). The mixed-pixel filters mark a pixel by it,
    // and a fit sets aside the points the scanner mixed by it.
    template <class Neighbour>
    bool pointIsMixed(const Vector3f& p, Neighbour&& neighbour, int maxFailures) const
    {
        int failures = 0;
        for (const auto& o : neighbourOffsets)
            if (exceeds(p, neighbour(o[0], o[1])) && ++failures > maxFailures)
                return true;
        return false;
    }
};
