/*
 * Starts a box with null corner and edge pointers and cleared edge flags.
 */
#include "scanimage/Frustum.h"

Frustum::Frustum()
{
    for (int i = 0; i < 8; ++i)
        cornerRef[i] = nullptr;
    for (int i = 0; i < 12; ++i) {
        edgeStart[i] = nullptr;
        edgeEnd[i] = nullptr;
        edgeCrossesStart[i] = 0;
    }
}

Frustum::~Frustum() = default;
