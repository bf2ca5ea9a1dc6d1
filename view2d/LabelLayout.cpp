/*
 * Separates label boxes by repeated relaxation, changing the caller's boxes in place through the
 * pointers, none of which may be null. Each pass pushes overlapping pairs apart along one axis and
 * then clamps to the image, which can bring back an overlap for the next pass to work on along the
 * other axis.
 */
#include "view2d/LabelLayout.h"

#include <cmath>

namespace {

bool labelPlaced(const LabelBox& box) { return box.column != -1 && box.row != -1; }

bool labelsOverlap(const LabelBox& a, const LabelBox& b)
{
    // Strict comparisons let boxes touch: one at column 0 with width 10 does not overlap one at
    // column 10.
    return a.column < b.column + b.width && b.column < a.column + a.width && a.row < b.row + b.height
        && b.row < a.row + a.height;
}

} // namespace

bool layoutLabels(std::vector<LabelBox*> boxes, int imageWidth, int imageHeight)
{
    bool resolved = false;
    for (int pass = 0; pass < 100; ++pass) {
        const bool horizontal = pass % 2 == 0;
        bool changed = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                LabelBox& a = *boxes[i];
                LabelBox& b = *boxes[j];
                if (!labelPlaced(a) || !labelPlaced(b) || !labelsOverlap(a, b))
                    continue;
                int LabelBox::*position = horizontal ? &LabelBox::column : &LabelBox::row;
                int LabelBox::*extent = horizontal ? &LabelBox::width : &LabelBox::height;
                // The later box counts as the lower one when both start at
                // the same place.
                LabelBox& lower = a.*position < b.*position ? a : b;
                LabelBox& upper = &lower == &a ? b : a;
                // Rounding up keeps an odd overlap from leaving a pixel shared: columns 0 and 5
                // with width 10 overlap by 5, each moves 3, and they end at -3 and 8.
                const int shift
                    = static_cast<int>(std::ceil((lower.*position + lower.*extent - upper.*position) * 0.5));
                lower.*position -= shift;
                upper.*position += shift;
                changed = true;
                resolved = true;
            }
        for (LabelBox* box : boxes) {
            if (!labelPlaced(*box))
                continue;
            const LabelBox before = *box;
            if (box->column < 0)
                box->column = 0;
            if (box->row < 0)
                box->row = 0;
            // The right and bottom limits are applied last and win: a box 120 wide in an image 100
            // wide ends at column -20.
            if (box->column + box->width > imageWidth)
                box->column = imageWidth - box->width;
            if (box->row + box->height > imageHeight)
                box->row = imageHeight - box->height;
            // Comparing with the position before clamping lets such an oversized box settle, since
            // it returns to the same place in each pass.
            if (box->column != before.column || box->row != before.row)
                changed = true;
        }
        if (!changed)
            break;
    }
    return resolved;
}
