/*
 * Owns a plain array of pixel indices and finds the rectangle around them. resize always drops the
 * old contents, and the caller then fills indices and sets count.
 */
#include "scanimage/PixelIndexList.h"

#include <algorithm>
#include <new>

void PixelIndexList::free()
{
    delete[] indices;
    indices = nullptr;
    count = 0;
    // With everything reset, a second call, such as the destructor's, does nothing.
    allocated = 0;
}

bool PixelIndexList::resize(int n)
{
    free();
    if (n <= 0)
        return true;
    indices = new (std::nothrow) int[static_cast<size_t>(n)];
    if (!indices)
        return false;
    allocated = n;
    return true;
}

void PixelIndexList::boundingBox(int imageWidth, int& column0, int& row0, int& width, int& height) const
{
    column0 = row0 = width = height = 0;
    // count is set from outside, so it is held to the allocated size.
    const int n = std::min(count, allocated);
    if (n <= 0 || imageWidth < 1 || !indices)
        return;
    // In an image 10 wide, indices 23 and 41 are (column 3, row 2) and (1, 4): the box starts at
    // 1, 2 and is 3 by 3.
    int minC = indices[0] % imageWidth, maxC = minC;
    int minR = indices[0] / imageWidth, maxR = minR;
    for (int k = 1; k < n; ++k) {
        const int c = indices[k] % imageWidth;
        const int r = indices[k] / imageWidth;
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
    }
    column0 = minC;
    row0 = minR;
    width = maxC - minC + 1;
    height = maxR - minR + 1;
}
