/*
 * Keeps a regular sample of a scan's pixels as points and grey bytes, and draws, picks, queries
 * and saves them. allocate sets up the grid and has to come before the fills, which read the scan
 * cell by cell; cell (i, j) lies at i + j * nCols. The members that write cells or grey bytes
 * raise contentVersion, and draw compares it with the number kept beside its gathered vertices to
 * see whether they still hold. Where the GL state or memory rules out vertex arrays, the same
 * points go out one by one.
 */
#include "scanimage/CartImage.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "platform/LargeBuffer.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanObject.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>
#include <ostream>

namespace {
// Shared by all images. saveAscii tests each pointer before it calls through it, so null simply
// leaves that step out.
CloudProgressStart cartStart = nullptr;
CloudProgressUpdate cartUpdate = nullptr;
CloudProgressKill cartKill = nullptr;
CloudProgressStep cartStep = nullptr;

} // namespace

// Like the three setters below, hands back the callback it replaces, so that a caller can put the
// old one back afterwards.
CloudProgressStart setCartStartCallback(CloudProgressStart callback)
{
    CloudProgressStart old = cartStart;
    cartStart = callback;
    return old;
}
CloudProgressUpdate setCartUpdateCallback(CloudProgressUpdate callback)
{
    CloudProgressUpdate old = cartUpdate;
    cartUpdate = callback;
    return old;
}
CloudProgressKill setCartKillCallback(CloudProgressKill callback)
{
    CloudProgressKill old = cartKill;
    cartKill = callback;
    return old;
}
CloudProgressStep setCartStepCallback(CloudProgressStep callback)
{
    CloudProgressStep old = cartStep;
    cartStep = callback;
    return old;
}

CartImage::CartImage() { std::memcpy(transform, kIdentity4x4, sizeof transform); }

CartImage::~CartImage()
{
    // clear leaves auxiliary alone, so that array outlives repeated allocate calls and has to be
    // freed here.
    clear();
    delete[] auxiliary.data;
    auxiliary.data = nullptr;
}

bool CartImage::allocate(int width_, int height_, int originCol_, int originRow_, int nCols_, int nRows_,
                         int colStep_, int rowStep_, ScanObject* scan_)
{
    clear();
    // Cell numbers are ints, so the product is taken in 64 bits and refused above 2147483647:
    // 50000 x 50000 gives 2500000000 and returns false instead of wrapping.
    const long long n = static_cast<long long>(nCols_) * nRows_;
    if (nCols_ < 0 || nRows_ < 0 || n > 0x7fffffffLL)
        return false;
    try {
        // Stored in the member before grey is allocated: if the second allocation throws, clear in
        // the handler finds and frees the first.
        cells = new Vector3f[static_cast<size_t>(n)]; // value-initialised: zero points
        grey = new uint8_t[static_cast<size_t>(n)];
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    // Set only once both arrays exist. After a failure nCols and nRows are still the zeros left by
    // clear, so loops over the cells do nothing.
    width = width_;
    height = height_;
    originCol = originCol_;
    originRow = originRow_;
    nCols = nCols_;
    nRows = nRows_;
    // cellOfPixel divides by the steps, so they must never be below 1.
    colStep = colStep_ < 1 ? 1 : colStep_;
    rowStep = rowStep_ < 1 ? 1 : rowStep_;
    scan = scan_;
    flagB = 0;
    intensityLow = 0;
    intensityHigh = 65553;
    ++contentVersion;
    return true;
}

// The pointers are nulled as soon as they are freed, so this may run on an empty image or twice in
// a row, as it does when allocate fails. width, height and the origin keep their values.
void CartImage::clear()
{
    delete[] cells;
    delete[] grey;
    delete[] selection;
    cells = nullptr;
    grey = nullptr;
    selection = nullptr;
    nCols = nRows = 0;
    colStep = rowStep = 1;
    flagB = 0;
    scan = nullptr;
    drawn.reset();
    ++contentVersion;
}

// A pixel between two samples belongs to the cell whose sample lies before it. With width 1000,
// origin (10, 20), both steps 4 and nCols 100, index 25017 is row 25, column 17; dc = 7 and dr = 5
// give i = 1, j = 1 and cell 101.
int CartImage::cellOfPixel(int pixelIndex) const
{
    if (width <= 0 || pixelIndex < 0 || !cells)
        return -1;
    const int row = pixelIndex / width;
    const int column = pixelIndex % width;
    const int dc = column - originCol;
    const int dr = row - originRow;
    // Tested before dividing: integer division rounds towards zero, so a dc of -1 with step 4
    // would otherwise land in column 0.
    if (dc < 0 || dr < 0)
        return -1;
    const int i = dc / colStep;
    const int j = dr / rowStep;
    if (i >= nCols || j >= nRows)
        return -1;
    return j * nCols + i;
}

Vector3f& CartImage::getPointAtPixel(Vector3f& out, int pixelIndex) const
{
    const int cell = cellOfPixel(pixelIndex);
    out = cell < 0 ? Vector3f() : cells[cell];
    return out;
}

uint8_t CartImage::getGreyAtPixel(int pixelIndex) const
{
    const int cell = cellOfPixel(pixelIndex);
    return cell < 0 ? 0 : grey[cell];
}

// Walks the grid column by column. The ScanObject calls here take the column first, whereas
// isPixelValid takes the row first, so mind the order when copying a call.
void CartImage::fill(const uint8_t greyTable[1024], int, bool useLimits)
{
    if (!scan || !cells)
        return;
    const double span = double(intensityHigh) - double(intensityLow);
    for (int i = 0; i < nCols; ++i) {
        const int c = pixelColumn(i);
        for (int j = 0; j < nRows; ++j) {
            const int r = pixelRow(j);
            const int cell = i + j * nCols;
            const unsigned intensity = scan->getSecondIntensity(c, r);
            if (useLimits) {
                scan->computePoint(c, r, cells[cell]);
                double x;
                if (int(intensity) < intensityLow)
                    x = 0;
                else if (int(intensity) > intensityHigh)
                    x = 1;
                else
                    x = span > 0 ? (intensity - intensityLow) / span : 0;
                // The cast drops the fraction: limits 1000 and 3000 put intensity 2000 at x = 0.5,
                // and 127.5 becomes 127.
                grey[cell] = static_cast<uint8_t>(static_cast<int>(255 * x));
            } else {
                Vector3f p;
                // An invalid pixel leaves its cell as it was, so a refill without limits can keep
                // points of an earlier fill.
                if (scan->getValidPoint(c, r, p))
                    cells[cell] = p;
                // 65535 / 64 is 1023, the last entry of the table, so 16-bit intensities stay
                // inside it.
                grey[cell] = greyTable[intensity / 64];
            }
        }
    }
    filled = 1;
    ++contentVersion;
}

// The range test decides about the point alone. A cell that fails it keeps its previous point, yet
// its grey byte is still renewed.
void CartImage::fillInRange(double nearRange, double farRange, const uint8_t greyTable[1024], int, bool allPoints)
{
    if (!scan || !cells)
        return;
    for (int i = 0; i < nCols; ++i) {
        const int c = pixelColumn(i);
        for (int j = 0; j < nRows; ++j) {
            const int r = pixelRow(j);
            const int cell = i + j * nCols;
            if (allPoints) {
                scan->computePoint(c, r, cells[cell]);
            } else {
                Vector3f p;
                if (scan->getPointWithinRange(c, r, nearRange, farRange, p))
                    cells[cell] = p;
            }
            grey[cell] = greyTable[scan->getSecondIntensity(c, r) / 64];
        }
    }
    filled = 1;
    ++contentVersion;
}

// Touches the grey bytes only. Raising contentVersion makes the next draw gather again, since the
// colours are stored in its vertices.
void CartImage::refillGrey(const uint8_t greyTable[1024], int)
{
    if (!scan || !grey)
        return;
    for (int i = 0; i < nCols; ++i)
        for (int j = 0; j < nRows; ++j)
            grey[i + j * nCols] = greyTable[scan->getSecondIntensity(pixelColumn(i), pixelRow(j)) / 64];
    ++contentVersion;
}

void CartImage::setIntensityLimits(int low, int high, const uint8_t greyTable[1024], int unused)
{
    if (low == intensityLow && high == intensityHigh)
        return;
    intensityLow = low;
    intensityHigh = high;
    // Before a first fill there are no grey values to renew, so only the limits are stored.
    if (filled)
        refillGrey(greyTable, unused);
}

// contentVersion stays as it is, because the gathered vertices hold the cells' own coordinates,
// without this matrix.
void CartImage::setTransform(const double m[16]) { std::memcpy(transform, m, sizeof transform); }

// Reads scan and cells unchecked: draw has made sure of both. Its point order and colours are the
// pattern that gatherDrawnPoints must reproduce.
void CartImage::drawPointByPoint(int mode, const float* fixedColour) const
{
    if (fixedColour)
        glColor3fv(fixedColour);
    glBegin(GL_POINTS);
    for (int i = 0; i < nCols; ++i) {
        for (int j = 0; j < nRows; ++j) {
            if (!scan->isPixelValid(pixelRow(j), pixelColumn(i)))
                continue;
            const int cell = i + j * nCols;
            // The factor is 1/256, so grey 128 gives 0.5 and grey 255 stays just below 1.
            const float x = grey[cell] * 0.00390625f;
            if (!fixedColour)
                glColor3f(x, x, mode == 1 ? 0.0f : x);
            glVertex3fv(&cells[cell].x);
        }
    }
    glEnd();
}

namespace {

// Points are handed over from arrays only where nothing else would be read
// along with them: no buffer object, no program, no other array enabled.
bool cartArraysUsable()
{
    // With a buffer object bound, GL would take the pointers that draw passes as offsets into that
    // buffer.
    GLint value = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    if (value != 0)
        return false;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    if (value != 0)
        return false;
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_INDEX_ARRAY,
                         GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY})
        if (glIsEnabled(array))
            return false;
    return true;
}

} // namespace

// The valid points as draw last handed them over, kept while nothing they
// were made of has changed: the cells and grey bytes (contentVersion), the
// mode, and the validity mask's bits under the sampled rows.
struct CartImage::DrawnPoints {
    // Colour and position lie side by side, so both GL pointers use the size of this struct as
    // their stride.
    struct Vertex {
        GLfloat colour[3];
        GLfloat position[3];
    };
    orv::platform::LargeBuffer<Vertex> vertices;
    std::size_t count = 0;
    GLfloat lastColour[3] = {0, 0, 0};
    unsigned long long version = 0;
    int mode = -1;
    const ImageMask* mask = nullptr;
    int maskWidth = 0;
    int maskHeight = 0;
    long long firstWord = 0;
    std::vector<uint32_t> maskWords;

    // The words of the mask that the sampled rows lie in.
    static void maskRange(const CartImage& image, const ImageMask& mask, long long& first, long long& end)
    {
        const long long w = mask.getWidth();
        const int row0 = std::max(0, image.originRow);
        const int row1 = std::min(mask.getHeight() - 1, image.originRow + (image.nRows - 1) * image.rowStep);
        if (!mask.getBits() || w <= 0 || row1 < row0) {
            first = end = 0;
            return;
        }
        // Rounded outwards to whole words: with w = 100 and rows 2 to 3, bits 200 to 399 lie in
        // words 6 to 12, so first is 6 and end is 13.
        first = (row0 * w) >> 5;
        end = std::min<long long>(((row1 + 1) * w + 31) >> 5, mask.getWordCount());
        if (end < first)
            end = first;
    }

    // Compares the cheap numbers first and the mask words last. The words cover whole rows, so a
    // changed bit between two sampled columns also causes a new gathering, which costs time but
    // gives the same points.
    bool matches(const CartImage& image, const ImageMask& m, int drawMode) const
    {
        if (version != image.contentVersion || mode != drawMode || mask != &m || maskWidth != m.getWidth()
            || maskHeight != m.getHeight())
            return false;
        long long first = 0, end = 0;
        maskRange(image, m, first, end);
        return first == firstWord && std::size_t(end - first) == maskWords.size()
            && (maskWords.empty() || std::memcmp(maskWords.data(), m.getBits() + first, maskWords.size() * 4) == 0);
    }
};

void CartImage::draw(int mode, const float* fixedColour) const
{
    if (!scan || !cells)
        return;
    const ImageMask* mask = scan->getValidityMask();
    // An empty grid has to turn off here as well, since gatherDrawnPoints divides by nRows.
    if (!mask || nCols <= 0 || nRows <= 0 || !cartArraysUsable()) {
        drawPointByPoint(mode, fixedColour);
        return;
    }
    // A fixed colour takes the places of the points as they are kept,
    // whichever mode gathered them.
    const int gatherMode = fixedColour && drawn ? drawn->mode : mode;
    if (!drawn || !drawn->matches(*this, *mask, gatherMode)) {
        try {
            // On a failed allocation the half-made store is dropped and the frame is still drawn,
            // only more slowly.
            gatherDrawnPoints(*mask, mode);
        } catch (const std::bad_alloc&) {
            drawn.reset();
            drawPointByPoint(mode, fixedColour);
            return;
        }
    }
    if (fixedColour)
        glColor3fv(fixedColour);
    if (drawn->count == 0)
        return;
    // Saves the client array state, so the enables and pointers set below are undone by the
    // matching pop.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    const DrawnPoints::Vertex* vertices = drawn->vertices.data();
    if (!fixedColour) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, sizeof(DrawnPoints::Vertex), vertices[0].colour);
    }
    glVertexPointer(3, GL_FLOAT, sizeof(DrawnPoints::Vertex), vertices[0].position);
    glDrawArrays(GL_POINTS, 0, GLsizei(drawn->count));
    glPopClientAttrib();
    // The colour of the last point stays current, as it would after glBegin.
    glColor3fv(fixedColour ? fixedColour : drawn->lastColour);
}

void CartImage::gatherDrawnPoints(const ImageMask& mask, int mode) const
{
    if (!drawn)
        drawn = std::make_unique<DrawnPoints>();
    DrawnPoints& d = *drawn;
    d.version = ~0ull; // not valid until made whole
    // The same points in the same order (column by column) with the same
    // colours as drawPointByPoint: which cells are valid is read row by row
    // from the mask, then the cells are gathered a few columns at a time,
    // read row by row, each column's valid points into its own stretch.
    const uint32_t* bits = mask.getBits();
    const int maskWidth = mask.getWidth();
    const int maskHeight = mask.getHeight();
    // Bits run from the top of each word: row 1, column 5 of a mask 100 wide is n = 105, word 3,
    // ninth bit below the top. Pixels outside the mask count as invalid.
    auto valid = [&](int row, int column) {
        if (!bits || row < 0 || column < 0 || row >= maskHeight || column >= maskWidth)
            return false;
        const long long n = static_cast<long long>(row) * maskWidth + column;
        return (bits[n >> 5] & (0x80000000u >> (n & 31))) != 0;
    };
    const std::size_t cellTotal = std::size_t(nCols) * std::size_t(nRows);
    std::vector<unsigned char> validCells(cellTotal);
    // Entry i + 1 first counts the valid cells of column i; the shift by one lets the running sum
    // turn counts into starting places.
    std::vector<std::size_t> next(std::size_t(nCols) + 1, 0);
    for (int j = 0; j < nRows; ++j) {
        const int row = pixelRow(j);
        unsigned char* flags = &validCells[std::size_t(j) * std::size_t(nCols)];
        for (int i = 0; i < nCols; ++i) {
            flags[i] = valid(row, pixelColumn(i)) ? 1 : 0;
            next[std::size_t(i) + 1] += flags[i];
        }
    }
    // Counts of 3, 0 and 2 become 0, 3, 3, 5: column 2 starts at vertex 3, and the last entry is
    // the total.
    for (int i = 0; i < nCols; ++i)
        next[std::size_t(i) + 1] += next[std::size_t(i)];
    const std::size_t count = next[std::size_t(nCols)];
    // The buffer is kept while it is large enough and at most twice too large, so small changes of
    // the mask do not allocate each time.
    if (d.vertices.size() < count || d.vertices.size() > 2 * count)
        d.vertices.reset(count);
    d.count = count;
    DrawnPoints::Vertex* vertices = d.vertices.data();
    // A block holds about 65536 cells: 1000 rows give 65 columns at a time. Beyond 65536 rows the
    // quotient is 0, so at least one column is forced.
    const int blockColumns = std::max(1, std::min(nCols, 65536 / nRows));
    // Rows of a block lie a whole cell row apart: the next ones are asked
    // for a few rows ahead.
    constexpr int rowsAhead = 8;
    const GLfloat blue = mode == 1 ? 0.0f : 1.0f;
    for (int i0 = 0; i0 < nCols; i0 += blockColumns) {
        const int columns = std::min(blockColumns, nCols - i0);
        // Points at the write positions of this block's columns. They move on with each vertex
        // stored, so next no longer holds the starts afterwards.
        std::size_t* at = &next[std::size_t(i0)];
        for (int j = 0; j < nRows; ++j) {
            const unsigned char* flags = &validCells[std::size_t(j) * std::size_t(nCols) + std::size_t(i0)];
            const int rowCell = j * nCols + i0;
            if (j + rowsAhead < nRows) {
                const int ahead = rowCell + rowsAhead * nCols;
                // Five points of three floats take 60 bytes, so this stride asks for roughly one
                // cache line at a time.
                for (int b = 0; b < columns; b += 5)
                    __builtin_prefetch(&cells[ahead + b]);
                __builtin_prefetch(&grey[ahead]);
            }
            for (int b = 0; b < columns; ++b) {
                if (!flags[b])
                    continue;
                const int cell = rowCell + b;
                const GLfloat x = grey[cell] * 0.00390625f;
                DrawnPoints::Vertex& v = vertices[at[b]++];
                v.colour[0] = x;
                v.colour[1] = x;
                v.colour[2] = x * blue;
                v.position[0] = cells[cell].x;
                v.position[1] = cells[cell].y;
                v.position[2] = cells[cell].z;
            }
        }
    }
    // draw needs this to set the current colour, which GL leaves undefined after drawing with a
    // colour array.
    if (count > 0)
        std::copy(vertices[count - 1].colour, vertices[count - 1].colour + 3, d.lastColour);
    d.mode = mode;
    d.mask = &mask;
    d.maskWidth = maskWidth;
    d.maskHeight = maskHeight;
    long long first = 0, end = 0;
    DrawnPoints::maskRange(*this, mask, first, end);
    d.firstWord = first;
    // A copy of the bits rather than a pointer, because the mask may be edited in place and
    // matches must notice it.
    d.maskWords.assign(bits + first, bits + end);
    // Written last: until here the store carries a version that marks it unfinished.
    d.version = contentVersion;
}

// The selection is emptied even when there is nothing to draw. tag serves only to label the count
// printed at the end.
void CartImage::drawForPicking(int, int tag)
{
    clearSelection();
    if (!scan || !cells)
        return;
    int drawn = 0;
    for (int i = 0; i < nCols; ++i) {
        for (int j = 0; j < nRows; ++j) {
            if (!scan->isPixelValid(pixelRow(j), pixelColumn(i)))
                continue;
            const int cell = i + j * nCols;
            // GL does not allow the name stack to change between glBegin and glEnd, so each point
            // needs a block of its own.
            glPushName(GLuint(cell));
            glBegin(GL_POINTS);
            glVertex3fv(&cells[cell].x);
            glEnd();
            glPopName();
            ++drawn;
        }
    }
    std::cout << tag << ' ' << drawn << '\n';
}

// Reverses the cell numbering: with nCols 10, origin (100, 50) and both steps 2, pickedCell 23 is
// i = 3, j = 2 and gives column 106, row 54.
void CartImage::getPickedPixel(int& column, int& row) const
{
    // Without columns the division below is impossible, so the origin is the answer.
    if (nCols <= 0) {
        column = originCol;
        row = originRow;
        return;
    }
    column = originCol + (pickedCell % nCols) * colStep;
    row = originRow + (pickedCell / nCols) * rowStep;
}

// The trailing parentheses zero the words, so a new selection starts empty. Needs the grid of
// allocate, which fixes the word count.
bool CartImage::allocateSelection()
{
    delete[] selection;
    selection = nullptr;
    try {
        selection = new uint32_t[static_cast<size_t>(selectionWordCount())]();
    } catch (const std::bad_alloc&) {
        selection = nullptr;
        return false;
    }
    return true;
}

// Returns the number of words the grid needs, whether or not a selection array exists.
int CartImage::clearSelection()
{
    const int words = selectionWordCount();
    if (selection)
        std::memset(selection, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    selectedCount = 0;
    return words;
}

void CartImage::selectCell(int cell)
{
    if (!selection || cell < 0 || cell >= cellCount())
        return;
    // The highest bit stands for the first cell of a word: cell 33 sets 0x40000000 in word 1.
    // isCellSelected must use the same order.
    selection[cell / 32] |= 0x80000000u >> (cell % 32);
    ++selectedCount;
}

bool CartImage::isCellSelected(int cell) const
{
    if (!selection || cell < 0 || cell >= cellCount())
        return false;
    return (selection[cell / 32] & (0x80000000u >> (cell % 32))) != 0;
}

void CartImage::saveAscii(std::ostream& stream, const double M[16], bool withGrey) const
{
    // A start result of 0 makes this method close the meter at the end; with any other result, or
    // no start callback, it is left alone.
    const int opened = cartStart ? cartStart("Saving ASCII", nCols, false) : 1;
    const bool canUpdate = cartUpdate && cartStep;
    if (opened != 0 && canUpdate)
        cartUpdate(unsigned(cartStep()), nCols, false);
    if (scan && cells) {
        std::string line;
        for (int i = 0; i < nCols; ++i) {
            if (canUpdate)
                cartUpdate(unsigned(cartStep() + 1), 0, false);
            for (int j = 0; j < nRows; ++j) {
                if (!scan->isPixelValid(pixelRow(j), pixelColumn(i)))
                    continue;
                const int cell = i + j * nCols;
                const Vector3f& p = cells[cell];
                const double v[3] = {p.x, p.y, p.z};
                line.clear();
                for (int k = 0; k < 3; ++k) {
                    // Row k of M times (x, y, z, 1): the fourth entry of the row is the shift. The
                    // sum is taken in double, although the cells are floats.
                    const double t = M[4 * k] * v[0] + M[4 * k + 1] * v[1] + M[4 * k + 2] * v[2] + M[4 * k + 3];
                    line += formatFixed(t, 4);
                    line += ' ';
                }
                if (withGrey)
                    line += formatFixed(grey[cell], 4);
                line += '\n';
                stream << line;
            }
        }
    }
    if (opened == 0 && cartKill)
        cartKill();
}
