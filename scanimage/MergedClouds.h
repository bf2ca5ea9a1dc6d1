#pragma once
// The clouds of one scan drawn as one: however many of its masks select a
// pixel, the pixel is drawn once, so that a frame of many masks (a model
// whose clouds were cut over and over from one scan) costs what the scan
// shows rather than masks times pixels. What the visible masks select
// together is worked out again only when one of them has changed (taken,
// dropped, shown, hidden, inverted, its cells set or cleared, drawn from
// another image); frames in between draw what was kept. It is kept as one
// bit a cell of each grid the masks are drawn over, never more than the
// scan's own pixels.

#include "math/List.h"

#include <cstdint>
#include <vector>

class CartImage;
class CloudMask;

class MergedClouds {
public:
    // Draws every pixel the visible masks of the list select once, from
    // the image of the scan's points each is drawn from (its host's
    // getCartImage): one GL_POINTS block each image, green by the grey,
    // as a mask draws itself.
    void draw(List<CloudMask>& clouds);

    // Calls f(image, row, column) for every pixel the visible masks of the
    // list select, once each, image by image, row after row: the pixels
    // draw draws.
    template <class F> void forEachPixel(List<CloudMask>& clouds, F&& f);

private:
    // What the merging was made from, mask by mask.
    struct Source {
        const CloudMask* mask = nullptr;
        std::uint64_t stamp = 0;
        bool inverted = false;
        const CartImage* image = nullptr;
    };
    // The cells selected over one grid of one image: bit k of the box of
    // the grid's cells that the masks span, rows of columns cells.
    struct Merged {
        CartImage* image = nullptr;
        int imageWidth = 0;
        int imageHeight = 0;
        int columnStep = 1;
        int rowStep = 1;
        long long column0 = 0; // the pixel of the box's first cell
        long long row0 = 0;
        long long columns = 0;
        long long rows = 0;
        std::vector<std::uint32_t> bits;
    };

    // Brings the merging up to date with the list; nothing when no mask
    // has changed since.
    void update(List<CloudMask>& clouds);
    // f(row, column) for every selected pixel of one merging inside its
    // image, row after row.
    template <class F> static void forEachCell(const Merged& m, F&& f);
    std::vector<Source> sources;
    std::vector<Merged> merged;
};

template <class F> void MergedClouds::forEachCell(const Merged& m, F&& f)
{
    const long long cells = m.columns * m.rows;
    for (long long w = 0; w * 32 < cells; ++w) {
        std::uint32_t word = m.bits[static_cast<std::size_t>(w)];
        while (word) {
            const int b = __builtin_clz(word);
            word &= ~(0x80000000u >> b);
            const long long k = w * 32 + b;
            if (k >= cells)
                break;
            const long long row = m.row0 + (k / m.columns) * m.rowStep;
            const long long column = m.column0 + (k % m.columns) * m.columnStep;
            if (row >= 0 && column >= 0 && row < m.imageHeight && column < m.imageWidth)
                f(static_cast<int>(row), static_cast<int>(column));
        }
    }
}

template <class F> void MergedClouds::forEachPixel(List<CloudMask>& clouds, F&& f)
{
    update(clouds);
    for (const Merged& m : merged)
        forEachCell(m, [&](int row, int column) { f(m.image, row, column); });
}
