/*
 * The assignment and the allocation each duplicate source, giving two independent boxes.
 */
#include "view2d/PartialBox.h"

PartialBox* PartialBox::copy(const PartialBox& source)
{
    *this = source;
    return new PartialBox(source);
}
