#pragma once
// A box, possibly rotated, as six inward-facing planes with its eight
// corners and twelve edges.

#include "math/Vector3.h"

#include <cstdint>
#include <vector>

struct FrustumFace {
    Vector3d normal; // unit length, pointing into the box
    double d = 0; // normal . c for a corner c of the face
    std::vector<Vector3d*> cornerRefs; // four corners in order around the face
};

// Corner Pi takes the upper x when bit 0 of i is set, the upper y for bit 1,
// the upper z for bit 2. Faces: 0 x upper, 1 x lower, 2 y lower, 3 y upper,
// 4 z upper, 5 z lower.
class Frustum {
public:
    // Every corner, normal, plane constant, reference and flag zero, the face
    // lists empty.
    Frustum();
    ~Frustum();
    Frustum(const Frustum&) = delete;
    Frustum& operator=(const Frustum&) = delete;

    FrustumFace faces[6];
    Vector3d corners[8];
    Vector3d* cornerRef[8];
    Vector3d* edgeStart[12];
    Vector3d* edgeEnd[12];
    uint8_t edgeCrossesStart[12];
};
