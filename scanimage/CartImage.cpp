#include "scanimage/CartImage.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "scanimage/ScanObject.h"

#include <GL/gl.h>

#include <cstring>
#include <iostream>
#include <new>
#include <ostream>

namespace {
CloudProgressStart cartStart = nullptr;
CloudProgressUpdate cartUpdate = nullptr;
CloudProgressKill cartKill = nullptr;
CloudProgressStep cartStep = nullptr;

} // namespace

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
    clear();
    delete[] auxiliary.data;
    auxiliary.data = nullptr;
}

bool CartImage::allocate(int width_, int height_, int originCol_, int originRow_, int nCols_, int nRows_,
                         int colStep_, int rowStep_, ScanObject* scan_)
{
    clear();
    const long long n = static_cast<long long>(nCols_) * nRows_;
    if (nCols_ < 0 || nRows_ < 0 || n > 0x7fffffffLL)
        return false;
    try {
        cells = new Vector3f[static_cast<size_t>(n)]; // value-initialised: zero points
        grey = new uint8_t[static_cast<size_t>(n)];
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    width = width_;
    height = height_;
    originCol = originCol_;
    originRow = originRow_;
    nCols = nCols_;
    nRows = nRows_;
    colStep = colStep_ < 1 ? 1 : colStep_;
    rowStep = rowStep_ < 1 ? 1 : rowStep_;
    scan = scan_;
    flagB = 0;
    intensityLow = 0;
    intensityHigh = 65553;
    return true;
}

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
}

int CartImage::cellOfPixel(int pixelIndex) const
{
    if (width <= 0 || pixelIndex < 0 || !cells)
        return -1;
    const int row = pixelIndex / width;
    const int column = pixelIndex % width;
    const int dc = column - originCol;
    const int dr = row - originRow;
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
                grey[cell] = static_cast<uint8_t>(static_cast<int>(255 * x));
            } else {
                Vector3f p;
                if (scan->getValidPoint(c, r, p))
                    cells[cell] = p;
                grey[cell] = greyTable[intensity / 64];
            }
        }
    }
    filled = 1;
}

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
}

void CartImage::refillGrey(const uint8_t greyTable[1024], int)
{
    if (!scan || !grey)
        return;
    for (int i = 0; i < nCols; ++i)
        for (int j = 0; j < nRows; ++j)
            grey[i + j * nCols] = greyTable[scan->getSecondIntensity(pixelColumn(i), pixelRow(j)) / 64];
}

void CartImage::setIntensityLimits(int low, int high, const uint8_t greyTable[1024], int unused)
{
    if (low == intensityLow && high == intensityHigh)
        return;
    intensityLow = low;
    intensityHigh = high;
    if (filled)
        refillGrey(greyTable, unused);
}

void CartImage::setTransform(const double m[16]) { std::memcpy(transform, m, sizeof transform); }

void CartImage::draw(int mode) const
{
    if (!scan || !cells)
        return;
    glBegin(GL_POINTS);
    for (int i = 0; i < nCols; ++i) {
        for (int j = 0; j < nRows; ++j) {
            if (!scan->isPixelValid(pixelRow(j), pixelColumn(i)))
                continue;
            const int cell = i + j * nCols;
            const float x = grey[cell] * 0.00390625f;
            if (mode == 1)
                glColor3f(x, x, 0);
            else
                glColor3f(x, x, x);
            glVertex3fv(&cells[cell].x);
        }
    }
    glEnd();
}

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

void CartImage::getPickedPixel(int& column, int& row) const
{
    if (nCols <= 0) {
        column = originCol;
        row = originRow;
        return;
    }
    column = originCol + (pickedCell % nCols) * colStep;
    row = originRow + (pickedCell / nCols) * rowStep;
}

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
