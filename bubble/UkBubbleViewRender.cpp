// Rendering a panorama view: the colour tables and the walk over the widget
// pixels through the lookup grid, into the view's image or into the caller's
// colour and range buffers.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"

#include <algorithm>

namespace {

// Colours of the marker codes 240 to 255 (0xRRGGBB, alpha 0).
constexpr unsigned int codeColours[16] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x7F0000, 0x007F00,
    0x00007F, 0x007F7F, 0x7F00FF, 0x7F7F00, 0x66CDAA, 0x8B4513, 0xFF8C00, 0xFF1493,
};

// The same colour with its red and blue bytes exchanged (the byte order the
// GL buffers take).
unsigned int swapRedBlue(unsigned int c)
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

unsigned int grey(int v) { return static_cast<unsigned int>(v) * 65793u; }

} // namespace

void UkBubbleView::buildColourTables(double a, double b)
{
    colourTable.assign(256, 0);
    glColourTable.assign(256, 0);
    const int mode = bubbleImage ? bubbleImage->getColourMode() : 0;
    if (mode == 2) {
        for (int i = 0; i < 256; ++i) {
            colourTable[i] = static_cast<unsigned int>(bubbleImage->getPaletteEntry(i));
            glColourTable[i] = swapRedBlue(colourTable[i]);
        }
        return;
    }
    // Any other mode than the palette is shown as grey; a mode no writer
    // produces would otherwise show black.
    for (int i = 0; i < 240; ++i) {
        int v;
        if (i < 80)
            v = static_cast<int>(a * i);
        else if (i < 160)
            v = static_cast<int>(80 * a + b * (i - 80));
        else
            v = static_cast<int>((3.1875 - (a + b)) * (i - 160) + 80 * b + 80 * a);
        colourTable[i] = grey(std::clamp(v, 0, 255));
    }
    for (int i = 0; i < 16; ++i)
        colourTable[240 + i] = sphereMode ? swapRedBlue(codeColours[i]) : codeColours[i];
    glColourTable = colourTable;
}

namespace {

// The walk of every widget pixel, row by row, through the grid to the image
// pixel it shows and its colour; callback(x, y, colour, range). The pixel is
// the one a pick there answers (UkBubbleView::readGridCell).
template <class Callback> void renderPixels(UkBubbleView& v, BubbleImage* image, Callback&& callback)
{
    const unsigned char* codes = image ? image->getCodes() : nullptr;
    if (!codes || v.gridColumn.empty())
        return;
    const int width = v.imageWidth;
    const int height = v.imageHeight;
    if (width <= 0 || height <= 0)
        return;
    const UkBubbleView::GridReading reading = v.gridReading(true);
    const std::vector<unsigned int>& table = v.sphereMode ? v.getGlColourTable() : v.getColourTable();
    const std::vector<unsigned int>& overlay = v.getColourTable();
    const size_t cells = v.gridColumn.size();

    for (int y = 0; y < v.viewHeight; ++y) {
        for (int x = 0; x < v.viewWidth; ++x) {
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * v.viewWidth;
            if (cell >= cells)
                return;
            const Vector3i pixel = v.readGridCell(reading, cell);
            const int column = pixel.x;
            const int row = pixel.y;
            if (column < 0 || column >= width || row < 0 || row >= height)
                continue;
            const unsigned char value = codes[static_cast<size_t>(column) + static_cast<size_t>(width) * row];
            const int k = v.overlayColourIndex(column, row);
            const unsigned int colour = k >= 1 ? overlay[k & 255] : table[value];
            const float range = v.sphereMode ? image->rangeAt(column, row) : 0.0f;
            callback(x, y, colour, range);
        }
    }
}

} // namespace

void UkBubbleView::renderImage()
{
    if (resizeTimerId != 0 || sphereMode)
        return;
    enforcePanLimits();
    const int period = wrapPeriod();
    if (period > 0) {
        const int wrap = viewMode == 0 ? perspectiveColumnPeriod() : flatColumnCount();
        if (wrap > 0) {
            while (centreColumn < 0)
                centreColumn += wrap;
            while (centreColumn >= wrap && centreColumn > 0)
                centreColumn -= wrap;
        }
    }
    updateGrid();
    requestVisibleColumns();
    currentRenderView = this;
    if (!image.isNull() && image.depth() == 32) {
        const int w = image.width();
        const int h = image.height();
        renderPixels(*this, bubbleImage, [&](int x, int y, unsigned int colour, float) {
            if (x >= w || y >= h)
                return;
            // A colour of 0 would be indistinguishable from "no data drawn".
            const unsigned int shown = colour == 0 ? 0xFF400000u : (colour | 0xFF000000u);
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = shown;
        });
    }
    currentRenderView = nullptr;
}

void UkBubbleView::renderToBuffers(int* colours, float* ranges)
{
    if (resizeTimerId != 0)
        return;
    updateGrid();
    bufferColours = colours;
    bufferRanges = ranges;
    currentRenderView = this;
    renderPixels(*this, bubbleImage, [&](int x, int y, unsigned int colour, float range) {
        const size_t entry = static_cast<size_t>(x) + static_cast<size_t>(viewHeight - y - 1) * viewWidth;
        if (bufferColours)
            bufferColours[entry] = static_cast<int>(colour);
        if (bufferRanges)
            bufferRanges[entry] = range + 0.03f;
    });
    bufferColours = nullptr;
    bufferRanges = nullptr;
    currentRenderView = nullptr;
}

void UkBubbleView::renderAndRepaint()
{
    if (sphereMode && sphereView)
        sphereView->redraw(true);
    renderImage();
    drawingArea->update();
    update();
}

void UkBubbleView::paintEvent(QPaintEvent*)
{
    if (resizeTimerId != 0)
        return;
    // The drawing area is a child covering the view: Qt paints it with the
    // view, and it paints the image and the overlays.
}
