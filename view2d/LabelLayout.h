#pragma once
// Pushing the labels of a 2D window apart so that they do not overlap.

#include <vector>

// One label's box in scan pixels; a column or row of -1 means the label has
// not been drawn yet, and such a box takes no part.
struct LabelBox {
    int column = -1;
    int row = -1;
    int width = 0;
    int height = 0;
};

// Up to 100 passes, alternately horizontal (first) and vertical: every pair
// of overlapping boxes moves apart by half their overlap each, then every
// box is clamped into the image of width x height. Stops after a pass that
// moved and clamped nothing. True when any overlap was resolved.
bool layoutLabels(std::vector<LabelBox*> boxes, int imageWidth, int imageHeight);
