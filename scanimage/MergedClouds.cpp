/*
 * Merges the visible masks of a list into bit boxes and draws each selected pixel as a green
 * point. draw and mergesEveryVisible both start with update, which lists the masks that can be
 * drawn and returns early when that list equals the one kept in sources. Otherwise it groups the
 * masks by image, steps and grid origin, finds the box each group spans inside the image, and sets
 * one bit per selected cell. draw then walks the set bits and looks up each pixel's grey and point
 * in the image.
 */
#include "scanimage/MergedClouds.h"

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// a / b rounded down, and up, for a positive b.
long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Negating twice turns rounding down into rounding up: ceilDiv(10, 4) is -floorDiv(-10, 4) = 3.
long long ceilDiv(long long a, long long b) { return -floorDiv(-a, b); }

// Where a mask's grid lies among the cells of the grid of its steps that
// starts at (rowOrigin, columnOrigin) of the image: its first cell's row
// and column there.
struct MaskPlace {
    long long row = 0;
    long long column = 0;
};

} // namespace

void MergedClouds::update(List<CloudMask>& clouds)
{
    std::vector<Source> now;
    now.reserve(static_cast<std::size_t>(std::max(clouds.count, 0)));
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next) {
        CloudMask* mask = node->item;
        if (!mask || !mask->visible || !mask->scannerScan)
            continue;
        const CartImage* image = mask->scannerScan->getCartImage(*mask);
        if (!image || image->isEmpty())
            continue;
        now.push_back({ mask, mask->stamp(), mask->inverted, image });
    }
    const auto same = [](const Source& a, const Source& b) {
        return a.mask == b.mask && a.stamp == b.stamp && a.inverted == b.inverted && a.image == b.image;
    };
    // The order of the list counts too: the same masks in another order are merged again. Only
    // stored values are compared, so a kept pointer to a mask that has since gone is not followed
    // here.
    if (now.size() == sources.size() && std::equal(now.begin(), now.end(), sources.begin(), same))
        return;
    sources = std::move(now);
    merged.clear();

    // One merging an image and grid: the steps and where they start.
    using GridKey = std::tuple<const CartImage*, int, int, int, int>;
    std::map<GridKey, std::vector<const CloudMask*>> grids;
    for (const Source& source : sources) {
        const CloudMask& m = *source.mask;
        if (m.gridColumns() <= 0 || m.gridRowCount() <= 0)
            continue;
        // The origin is the first grid column at or right of pixel 0, so it lies in
        // 0..columnStep-1: with step 4, column0 10 gives 2 and column0 -3 gives 1. Masks of equal
        // steps and origin have their cells on the same pixels, which lets them share one set of
        // bits.
        const long long columnOrigin = m.column0 - floorDiv(m.column0, m.columnStep) * m.columnStep;
        const long long rowOrigin = m.row0 - floorDiv(m.row0, m.rowStep) * m.rowStep;
        grids[GridKey(source.image, m.columnStep, m.rowStep, int(columnOrigin), int(rowOrigin))].push_back(&m);
    }
    for (const auto& [key, masks] : grids) {
        const CloudMask& first = *masks.front();
        const int columnStep = std::get<1>(key);
        const int rowStep = std::get<2>(key);
        const long long columnOrigin = std::get<3>(key);
        const long long rowOrigin = std::get<4>(key);
        // The cells of the grid inside the image, and the box of them the
        // masks span.
        const long long imageColumns = ceilDiv(first.imageWidth - columnOrigin, columnStep);
        // Cells whose pixel is inside the image: height 10, origin 2 and step 4 leave rows 2 and
        // 6, so ceilDiv(8, 4) = 2.
        const long long imageRows = ceilDiv(first.imageHeight - rowOrigin, rowStep);
        // The divisions are exact, as the origin differs from row0 and column0 by whole steps. The
        // place is negative for a mask that starts before the image.
        const auto placeOf = [&](const CloudMask& m) {
            return MaskPlace { (m.row0 - rowOrigin) / rowStep, (m.column0 - columnOrigin) / columnStep };
        };
        // The box starts inside out, so that the first mask sets both ends. Each mask's span is
        // cut to the image; a group that does not reach it leaves an empty box and is skipped
        // below.
        long long column0 = imageColumns;
        long long row0 = imageRows;
        long long column1 = 0;
        long long row1 = 0;
        for (const CloudMask* m : masks) {
            const MaskPlace at = placeOf(*m);
            column0 = std::min(column0, std::max(0LL, at.column));
            row0 = std::min(row0, std::max(0LL, at.row));
            column1 = std::max(column1, std::min(imageColumns, at.column + m->gridColumns()));
            row1 = std::max(row1, std::min(imageRows, at.row + m->gridRowCount()));
        }
        if (column1 <= column0 || row1 <= row0)
            continue;
        Merged out;
        out.image = const_cast<CartImage*>(std::get<0>(key));
        out.imageWidth = first.imageWidth;
        out.imageHeight = first.imageHeight;
        out.columnStep = columnStep;
        out.rowStep = rowStep;
        out.column0 = columnOrigin + column0 * columnStep;
        out.row0 = rowOrigin + row0 * rowStep;
        out.columns = column1 - column0;
        out.rows = row1 - row0;
        // Rounded up to whole 32-bit words: 70 cells take 3. All bits start cleared, since the
        // masks only ever set them.
        out.bits.assign(static_cast<std::size_t>((out.columns * out.rows + 31) / 32), 0u);
        for (const CloudMask* m : masks) {
            const MaskPlace at = placeOf(*m);
            const long long gridColumns = m->gridColumns();
            const long long gridCells = gridColumns * m->gridRowCount();
            const long long top = at.row - row0;
            const long long left = at.column - column0;
            // A mask whose rows are whole rows of the box sets its runs as
            // they are; any other, row by row, inside the box.
            const bool wholeRows
                = left == 0 && gridColumns == out.columns && top >= 0 && top + m->gridRowCount() <= out.rows;
            // Takes a run counted in the mask's own grid, row after row, and sets its bits in the
            // box. With 10 grid columns, a run of 5 from cell 8 splits into columns 8 to 9 of one
            // row and 0 to 2 of the next, because a box of another width does not keep those
            // pieces adjacent.
            const auto take = [&](long long cell, long long count) {
                if (wholeRows) {
                    setBitRun(out.bits.data(), top * out.columns + cell, count);
                    return;
                }
                while (count > 0) {
                    const long long row = cell / gridColumns;
                    const long long column = cell % gridColumns;
                    const long long length = std::min(count, gridColumns - column);
                    const long long boxRow = top + row;
                    // The piece is cut to the box, as a mask may reach past the image; an uncut
                    // piece would set bits of a neighbouring row or write outside the array.
                    const long long from = std::max(left + column, 0LL);
                    const long long to = std::min(left + column + length, out.columns);
                    if (boxRow >= 0 && boxRow < out.rows && from < to)
                        setBitRun(out.bits.data(), boxRow * out.columns + from, to - from);
                    cell += length;
                    count -= length;
                }
            };
            if (!m->inverted) {
                m->forEachRun(take);
                continue;
            }
            // An inverted mask selects the cells between its runs.
            long long next = 0;
            // Needs the runs in ascending order. With 10 cells and runs 2..4 and 7..7, the gaps
            // taken are 0..1, 5..6 and, after the loop, 8..9. A mask without runs gives its whole
            // grid.
            m->forEachRun([&](long long cell, long long count) {
                if (cell > next)
                    take(next, cell - next);
                next = cell + count;
            });
            if (next < gridCells)
                take(next, gridCells - next);
        }
        merged.push_back(std::move(out));
    }
}

// False when some visible mask has no scan or no image with points, since update leaves such a
// mask out of sources. True for a list with nothing visible.
bool MergedClouds::mergesEveryVisible(List<CloudMask>& clouds)
{
    update(clouds);
    std::size_t visible = 0;
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next)
        if (node->item && node->item->visible)
            ++visible;
    return visible == sources.size();
}

void MergedClouds::draw(List<CloudMask>& clouds)
{
    update(clouds);
    Vector3f p;
    for (const Merged& m : merged) {
        CartImage* image = m.image;
        if (image->isEmpty())
            continue;
        glBegin(GL_POINTS);
        forEachCell(m, [&](int row, int column) {
            // Linear pixel index, row by row; forEachCell passes only pixels inside the image, so
            // it stays below imageWidth * imageHeight.
            const int i = row * m.imageWidth + column;
            glColor3f(0, image->getGreyAtPixel(i) / 256.0f, 0);
            image->getPointAtPixel(p, i);
            glVertex3fv(&p.x);
        });
        glEnd();
    }
}
