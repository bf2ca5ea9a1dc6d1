#pragma once
// A rectangle the user drew over a 2D image: the partial boxes of a window
// (handed to its scan as partials, used by target finding and segmentation),
// the rubber band being drawn, and the boxes of the bubble views.

#include "math/List.h"

class PartialBox : public MyNode {
public:
    PartialBox() = default;
    // A list item of its own: copying never copies list memberships.
    PartialBox(const PartialBox& other) = default;
    PartialBox& operator=(const PartialBox& other) = default;
    ~PartialBox() override = default;
    void print() override { }

    // Copies the eight values of source into this box and answers a further,
    // newly allocated copy (the caller owns it).
    PartialBox* copy(const PartialBox& source);

    // Corners in the window's displayed image (rotated and scaled pixels).
    // They are ordered except after an anticlockwise turn, which leaves
    // tlhcY above brhcY in value; drawing uses the rectangle's absolute size.
    double tlhcX = 0.0;
    double tlhcY = 0.0;
    double brhcX = 0.0;
    double brhcY = 0.0;
    // The box in the unrotated displayed image, left <= right, top <= bottom.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
