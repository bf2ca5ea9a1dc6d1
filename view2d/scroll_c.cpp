/*
 * Shows a scan image in a scrollable window by turning 16-bit values into coloured pixels, at a
 * scale set by zooming and in one of four quarter-turn positions. Values come from an array
 * (compileImage) or from two callbacks giving a value and the ends of the grey ramp
 * (compileImage2). Attaching a source sets size, scale and mask codes; compileInto then fills
 * image, and finishPicture makes from it the pixmap whose address drawingArea holds. Zooming,
 * turning and refreshing such a source repeat that step, so source and mask codes must be ready
 * before it. A ready-made picture is instead scaled as a whole.
 */
#include "view2d/scroll_c.h"

#include "targets/Target.h"
#include "scanfiles/LineStore.h"
#include "scanfiles/ScanUtilities.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "view2d/QDrawingArea.h"
#include "view2d/QuarterTurns.h"

#include <QBitmap>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <iostream>
#include <new>
#include <vector>

// While this is null, canvasMessage writes to standard output instead.
ScrollMessageFunction scrollMsg = nullptr;
int scrollInstanceCount = 0;
// True while a parent window deletes its children, so that their destructors leave the parent's
// list alone. It is shared by all windows.
bool deletingChildren = false;
bool ctrlKeyHeld = false;
bool shiftKeyHeld = false;
int highlightedMenuEntry = 0;

void scrollSetMsgFunction(ScrollMessageFunction f) { scrollMsg = f; }
ScrollMessageFunction scrollMsgFunction() { return scrollMsg; }

namespace {

// Largest side of an image read through value functions when it is opened.
constexpr int valueSourceSideLimit = 800;
// Largest number of pixels a zoom window may display.
constexpr long long zoomWindowPixelLimit = 4000000;

void canvasMessage(const char* text, int kind)
{
    if (scrollMsg)
        scrollMsg(text, kind);
    else
        std::cout << text << std::endl;
}

unsigned int rgb(int r, int g, int b) { return (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b); }

// A 32 x 32 cursor picture: a small cross-hair centred on (6, 5) over an
// icon of the target kind.
QPixmap targetCursorPicture(int kind)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QRect icon(12, 12, 16, 16);
    switch (kind) {
    case 4: // half black (left), half white
    case 5: // the same mirrored
        p.fillRect(icon, Qt::white);
        p.fillRect(kind == 4 ? QRect(12, 12, 8, 16) : QRect(20, 12, 8, 16), Qt::black);
        p.setPen(Qt::black);
        // An outline drawn with a pen reaches one pixel beyond the rectangle's width and height,
        // so the rectangle is shrunk by one to keep the frame inside the 16 x 16 icon (pixels 12
        // to 27).
        p.drawRect(icon.adjusted(0, 0, -1, -1));
        break;
    case 6: // circular target
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawEllipse(icon.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::black);
        p.drawEllipse(icon.adjusted(4, 4, -5, -5));
        break;
    case 7: { // black and white bow tie
        p.fillRect(icon, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPoint left[] = {QPoint(12, 12), QPoint(20, 20), QPoint(12, 28)};
        const QPoint right[] = {QPoint(28, 12), QPoint(20, 20), QPoint(28, 28)};
        p.drawPolygon(left, 3);
        p.drawPolygon(right, 3);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(icon.adjusted(0, 0, -1, -1));
        break;
    }
    case 8: // white square with a red centre line
        p.fillRect(icon, Qt::white);
        p.setPen(Qt::red);
        p.drawLine(20, 12, 20, 27);
        p.setPen(Qt::black);
        p.drawRect(icon.adjusted(0, 0, -1, -1));
        break;
    default:
        break;
    }
    // The cross-hair, white under black so that it shows on any image.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(1, 5, 11, 5);
    p.drawLine(6, 0, 6, 10);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(1, 5, 11, 5);
    p.drawLine(6, 0, 6, 10);
    return picture;
}

} // namespace

// ---- value functions of scanner scans ----

int lineStoreValue(void* data, void* buffer, int column, int row)
{
    if (!data)
        return 0;
    return rangeScaledIntensity(*static_cast<const LineStore*>(data), column, row,
                                static_cast<const LineStore*>(buffer));
}

// Gives the ends of the grey ramp: 0 asks for the lower, 1 for the upper. Without data the answer
// is the full 16-bit range, 0 to 65535.
unsigned short lineStoreLimits(void* data, int which)
{
    if (!data)
        return which == 0 ? 0 : 65535;
    return getDisplayValue(*static_cast<LineStore*>(data), which == 1);
}

// ---- construction and destruction ----

scroll_c::scroll_c(QWidget* parent, scroll_c* scrollParent_)
    : QAbstractScrollArea(parent)
    , scrollParent(scrollParent_)
{
    // The parent keeps a plain pointer to this window, which the destructor has to take out again.
    if (scrollParent)
        scrollParent->children.push_back(this);
    currentBox = new PartialBox;
    ++scrollInstanceCount;

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    drawingArea = new QDrawingArea(viewport());
    drawingArea->move(0, 0);
    drawingArea->setParentScroll(this);
    rubberBand = new QRubberBand(QRubberBand::Rectangle, drawingArea);
    rubberBand->hide();

    initialiseCursors();
    initialiseColours();
    // Without tracking, Qt sends move events only while a button is down. The viewport is a widget
    // of its own and needs the setting too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

scroll_c::~scroll_c()
{
    --scrollInstanceCount;
    releaseImages();
    delete currentBox;
    currentBox = nullptr;
    partials.deleteAll(true);
    if (!scrollParent) {
        // The list is copied and emptied first because each child's destructor runs while this one
        // is still going. With the flag set no child edits the list, and the sibling loop below
        // finds nothing to visit. The parent's members are still alive then, as they are destroyed
        // only after this body ends.
        deletingChildren = true;
        const std::list<scroll_c*> family = children;
        children.clear();
        for (scroll_c* child : family)
            delete child;
        deletingChildren = false;
    } else {
        if (!deletingChildren)
            scrollParent->children.remove(this);
        // No window of the family may keep pointing at this one: a child
        // window can hold a full-scale window of its own.
        auto forget = [this](scroll_c* w) {
            if (w->fullScaleWindow == this)
                w->fullScaleWindow = nullptr;
            if (w->childWindow == this)
                w->childWindow = nullptr;
        };
        forget(scrollParent);
        for (scroll_c* sibling : scrollParent->children)
            forget(sibling);
    }
    // An overview from renderMaskOverview is not owned here; only one made by replaceOwnOverview
    // may be deleted.
    if (ownsOverview)
        delete[] overviewData;
    overviewData = nullptr;
}

void scroll_c::initialiseCursors()
{
    openHandCursor = QCursor(Qt::OpenHandCursor);
    closedHandCursor = QCursor(Qt::ClosedHandCursor);
    cursorTable[0] = QCursor(Qt::ArrowCursor);
    for (int k = 4; k <= 8; ++k)
        cursorTable[k] = QCursor(targetCursorPicture(k), 6, 5);
    // Entries 2 and 3 are copies, so entry 5 and openHandCursor must be set before them.
    cursorTable[2] = cursorTable[5];
    cursorTable[1] = QCursor(Qt::CrossCursor);
    cursorTable[3] = openHandCursor;
}

void scroll_c::initialiseColours()
{
    tooHighColour = rgb(255, 165, 0); // orange
    tooLowColour = rgb(39, 64, 139);
    maskColour1 = rgb(0, 255, 0); // green
    maskColour3 = rgb(255, 0, 0); // red
    maskColour2 = rgb(255, 255, 0); // yellow
    maskColour4 = rgb(160, 32, 240); // purple
    maskColour5 = rgb(70, 130, 180); // steelblue
}

// Drops the picture and reports whether there was anything to drop. The source array belongs to
// the caller and is merely forgotten, while the overlay is owned and deleted. Since this clears
// srcImageUShort, a new source has to be stored after the call.
bool scroll_c::releaseImages()
{
    bool released = !pixmap.isNull() || srcImageUShort || overlayData || !image.isNull();
    pixmap = QPixmap();
    srcImageUShort = nullptr;
    delete[] overlayData;
    overlayData = nullptr;
    image = QImage();
    return released;
}

// ---- default virtual operations ----

bool scroll_c::findDuplicateTargetName(std::string& name)
{
    name.clear();
    return false;
}

int scroll_c::getIntensity(int index)
{
    // The product is formed in 64 bits so that a large image cannot overflow int. A result of 0
    // can mean a real zero, an index outside the image or a window fed by callbacks.
    if (!srcImageUShort || index < 0 || static_cast<long long>(index) >= static_cast<long long>(srcWidth) * srcHeight)
        return 0;
    return srcImageUShort[index];
}

Target scroll_c::locateTargetAtPick(Target&, int, double) { return Target(); }

Target scroll_c::locateTargetCentre(Target&) { return Target(); }

void scroll_c::setTitle(const char* text) { setWindowTitle(QString::fromLocal8Bit(text ? text : "")); }

void scroll_c::setCanvasMaximumSize(int w, int h) { QWidget::setMaximumSize(w, h); }

// Deletion waits until control is back in the event loop, so a handler of this window may call
// this and still finish. The window must have been created with new.
void scroll_c::closeWindow() { deleteLater(); }

// Stores the mask code of one source pixel: its grey level 0 to 63 when kept, or 64 when masked.
// As grey levels stop at 63, pixelColour can take 64 as the mark of a masked pixel.
void scroll_c::markOverviewCell(int index, bool kept)
{
    if (!overlayData)
        return;
    overlayData[index] = kept ? static_cast<unsigned char>(overviewGreyLevel(index, levelLow, levelHigh)) : 64;
}

// Maps a value to 0..63 between low and high, clamping what lies outside. With 1000 and 2000, a
// value of 1500 gives 500 * 63 / 1000 = 31. If low is above high the scale runs backwards, so
// smaller values become brighter; equal limits give 0 and avoid a division by zero.
int scroll_c::overviewGreyLevel(int index, int low, int high)
{
    if (!srcImageUShort || low == high)
        return 0;
    const int v = srcImageUShort[index];
    int g = low < high ? (v - low) * 63 / (high - low) : (low - v) * 63 / (low - high);
    return std::clamp(g, 0, 63);
}

// A masked pixel gets its colour whatever its value. Others are coloured by value, not by code:
// outside the ramp they get the too-low or too-high colour, inside it a grey. With a ramp of 890
// to 2100, the value 1495 gives 605 * 255 / 1210 = 127.
int scroll_c::pixelColour(int, int code, int value)
{
    if (code == 64)
        return static_cast<int>(maskColour1);
    const int v = static_cast<unsigned short>(value);
    if (v < rampLow)
        return static_cast<int>(tooLowColour);
    if (v > rampHigh)
        return static_cast<int>(tooHighColour);
    const int g = rampHigh == rampLow ? 0 : (v - rampLow) * 255 / (rampHigh - rampLow);
    return static_cast<int>(rgb(g, g, g));
}

void scroll_c::rowColours(const int* index, const int* code, const int* value, int n, QRgb* out)
{
    for (int k = 0; k < n; ++k)
        out[k] = 0xff000000u | static_cast<unsigned>(pixelColour(index[k], code[k], value[k]));
}

// Gathers one displayed row and passes it to rowColours in pieces of up to 256 pixels, so that
// fixed stack arrays do for any width: 600 pixels go as 256, 256 and 88. The overlay is read
// without a null check, so the caller must have one.
void scroll_c::sourceRowColours(const unsigned short* source, const unsigned char* overlay, int rowStart,
                                const int* column, int n, QRgb* out)
{
    constexpr int chunk = 256;
    int indices[chunk], codes[chunk], values[chunk];
    for (int start = 0; start < n; start += chunk) {
        const int count = std::min(chunk, n - start);
        for (int k = 0; k < count; ++k) {
            const int index = rowStart + column[start + k];
            indices[k] = index;
            values[k] = source[index];
            codes[k] = overlay[index];
        }
        rowColours(indices, codes, values, count, out + start);
    }
}

// ---- sources ----

int scroll_c::attachImage(const unsigned short* source, const unsigned int* maskBits_, int width, int height)
{
    drawingArea->setPixmap(&pixmap);
    releaseImages();
    childImageOffsetX = childImageOffsetY = 0;
    srcWidth = regionWidth = std::max(0, width);
    srcHeight = regionHeight = std::max(0, height);
    const int limitX = std::max(1, gv ? gv->default2DWindowSizeX : 630);
    const int limitY = std::max(1, gv ? gv->default2DWindowSizeY : 270);
    // Halving until both sides fit keeps the scale a power of two, which compileInto relies on.
    // With limits of 630 x 270, a 2000 x 1000 source ends at 0.25 and shows as 500 x 250.
    scale = 1.0;
    while (srcHeight * scale > limitY || srcWidth * scale > limitX)
        scale *= 0.5;
    imageWidth = static_cast<int>(scale * srcWidth);
    imageHeight = static_cast<int>(scale * srcHeight);
    maskBits = maskBits_;
    srcImageUShort = source;
    // The levels need the source just stored, and the overlay filled further down needs the levels
    // for its grey codes.
    setImageSlideLevels();
    image = QImage();
    if (!overlayData) {
        const size_t cells = static_cast<size_t>(regionWidth) * static_cast<size_t>(regionHeight);
        // Zeroed, so each pixel starts unmasked. An empty image still gets one cell; if memory
        // runs out the pointer stays null and compileInto takes its general loop.
        overlayData = new (std::nothrow) unsigned char[cells > 0 ? cells : 1]();
    }
    if (source)
        setMaskToOverlay(maskBits);
    compileImage();
    setCanvasMaximumSize(imageWidth + 4, imageHeight + 4);
    return 1;
}

// Attaches a source read through callbacks. The box is used only in a window with a parent and
// only when both its sides are positive; otherwise the whole source is shown.
int scroll_c::attachImage(ScrollValueFunction valueFunction_, ScrollLimitFunction limitFunction_, void* data,
                          void* buffer, int width, int height, int boxWidth, int boxHeight, int boxX, int boxY,
                          bool fullScale)
{
    drawingArea->setPixmap(&pixmap);
    releaseImages();
    srcWidth = std::max(0, width);
    srcHeight = std::max(0, height);
    if (scrollParent && boxWidth > 0 && boxHeight > 0) {
        // The region stays inside the source: a box that would run past the
        // right or bottom edge is moved back (and cut to a smaller source).
        regionWidth = std::min(boxWidth, srcWidth);
        regionHeight = std::min(boxHeight, srcHeight);
        childImageOffsetX = std::clamp(boxX, 0, srcWidth - regionWidth);
        childImageOffsetY = std::clamp(boxY, 0, srcHeight - regionHeight);
    } else {
        regionWidth = srcWidth;
        regionHeight = srcHeight;
        childImageOffsetX = childImageOffsetY = 0;
    }
    fullScaleRegion = scrollParent && fullScale;
    scale = 1.0;
    if (!fullScale)
        while ((regionHeight * scale > valueSourceSideLimit || regionWidth * scale > valueSourceSideLimit)
               && regionWidth * scale > 200)
            scale *= 0.5;
    imageWidth = static_cast<int>(scale * regionWidth);
    imageHeight = static_cast<int>(scale * regionHeight);
    fillZoom();
    showZoomFactor();
    valueFunction = valueFunction_;
    valueBuffer = buffer;
    limitFunction = limitFunction_;
    valueData = data;
    maskBits = nullptr;
    srcImageUShort = nullptr;
    if (!scrollParent)
        setImageSlideLevels();
    image = QImage();
    if (scrollParent) {
        replaceOwnOverview(static_cast<long long>(imageWidth) * imageHeight);
    } else {
        if (ownsOverview)
            delete[] overviewData;
        ownsOverview = false;
        // The argument is the number of source pixels per displayed pixel, 4 at a scale of 0.25.
        overviewData = renderMaskOverview(static_cast<int>(1.0 / scale));
    }
    compileImage2();
    setCanvasMaximumSize(imageWidth + 4, imageHeight + 4);
    return 1;
}

// Replaces the overview with a zeroed one owned by this window, so no pixel is marked as masked.
// One that was not owned is dropped without deleting it. If the allocation fails, the pointer is
// null and ownership is cleared, so nothing is deleted later.
void scroll_c::replaceOwnOverview(long long cells)
{
    if (ownsOverview)
        delete[] overviewData;
    overviewData = new (std::nothrow) unsigned char[static_cast<size_t>(std::max(1LL, cells))]();
    ownsOverview = overviewData != nullptr;
}

// Swaps the array but keeps size, scale and overlay, so the new source and its mask must cover the
// same srcWidth x srcHeight pixels.
int scroll_c::setImageSource(const unsigned short* source, const unsigned int* maskBits_)
{
    srcImageUShort = source;
    maskBits = maskBits_;
    setImageSlideLevels();
    refreshImage();
    return 1;
}

int scroll_c::setValueSource(ScrollValueFunction valueFunction_, ScrollLimitFunction limitFunction_, void* data,
                             void* buffer)
{
    valueFunction = valueFunction_;
    limitFunction = limitFunction_;
    valueData = data;
    valueBuffer = buffer;
    maskBits = nullptr;
    // refreshImage takes the callback path only if data is not null.
    refreshImage();
    return 1;
}

// Shows the picture already held in image, which must be filled beforehand. Type 2 is set first
// because zoom, called through resizeImage, compiles types 0 and 1 from values instead of scaling
// the picture.
int scroll_c::showPicture()
{
    imageType = 2;
    drawingArea->setPixmap(&pixmap);
    QPalette pal = drawingArea->palette();
    pal.setColor(QPalette::Window, Qt::blue);
    drawingArea->setPalette(pal);
    drawingArea->setAutoFillBackground(true);
    srcWidth = regionWidth = image.width();
    srcHeight = regionHeight = image.height();
    childImageOffsetX = childImageOffsetY = 0;
    scale = 1.0;
    while (srcWidth * scale > valueSourceSideLimit || srcHeight * scale > valueSourceSideLimit)
        scale *= 0.5;
    fillZoom();
    resizeImage(1.0);
    drawingArea->update();
    return 1;
}

// ---- contrast and masks ----

void scroll_c::setImageSlideLevels()
{
    const long long n = static_cast<long long>(srcWidth) * srcHeight;
    double mean = 0.0;
    double sd = 0.0;
    if (srcImageUShort && n > 0) {
        const auto range = std::minmax_element(srcImageUShort, srcImageUShort + n);
        rampLow = std::min(rampLow, static_cast<int>(*range.first));
        rampHigh = std::max(rampHigh, static_cast<int>(*range.second));
    }
    if (rampHigh == rampLow)
        rampHigh = rampLow + 1;
    if (srcImageUShort && n >= 2 && n <= INT_MAX)
        sd = ushortRms(srcImageUShort, static_cast<int>(n), &mean);
    int low = rampLow;
    int high = rampHigh;
    if (mean - 2 * sd > low)
        low = static_cast<int>(mean - 2 * sd);
    if (mean + 3 * sd < high)
        high = static_cast<int>(mean + 3 * sd);
    if (low == high)
        high = low + 1;
    levelLow = low;
    levelHigh = high;
    // The grey ramp runs a tenth wider than the levels on either side.
    rampHigh = static_cast<int>(std::min<unsigned>(65535u, unsigned(high) + unsigned(high - low) / 10u));
    // The lower margin is a tenth of the span up to the ramp end just widened. Levels of 1000 and
    // 2000 give 2100 at the top, then a drop of 1100 / 10 = 110 and 890 at the bottom. The test
    // keeps the unsigned drop from taking the ramp below 0.
    const unsigned drop = unsigned(rampHigh - low) / 10u;
    rampLow = drop > unsigned(std::max(low, 0)) ? 0 : low - static_cast<int>(drop);
}

int scroll_c::setMaskToOverlay(const unsigned int* bits)
{
    const long long cells = static_cast<long long>(regionWidth) * regionHeight;
    if (bits) {
        for (long long n = 0; n < cells; ++n) {
            // Cells are packed 32 to a word, highest bit first: cell 0 is bit 31 of word 0 and
            // cell 33 is bit 30 of word 1. A set bit means the pixel is kept.
            const bool kept = (bits[n / 32] >> (31 - n % 32)) & 1u;
            markOverviewCell(static_cast<int>(n), kept);
        }
    } else if (!overviewData && overlayData && srcImageUShort) {
        for (long long n = 0; n < cells; ++n)
            overlayData[n] = static_cast<unsigned char>(srcImageUShort[n] & 0xff);
    }
    if (overlayData)
        overlayFilled(overlayData);
    else if (overviewData)
        overlayFilled(overviewData);
    return 1;
}

// ---- compiling ----

void scroll_c::computeImageSize()
{
    const int w = static_cast<int>(scale * regionWidth);
    const int h = static_cast<int>(scale * regionHeight);
    if (rotation == 0 || rotation == 2) {
        imageWidth = w;
        imageHeight = h;
    } else {
        imageWidth = h;
        imageHeight = w;
    }
}

void scroll_c::compileImage() { compileInto(false); }

void scroll_c::compileImage2() { compileInto(true); }

// Builds the displayed picture pixel by pixel from the array or the callbacks. Each displayed
// pixel takes one source pixel, without averaging.
void scroll_c::compileInto(bool fromFunctions)
{
    computeImageSize();
    if (image.width() != imageWidth || image.height() != imageHeight)
        image = QImage(imageWidth, imageHeight, QImage::Format_RGB32);
    if (fromFunctions) {
        if (!valueFunction || !limitFunction)
            return;
        rampLow = limitFunction(valueData, 0);
        rampHigh = limitFunction(valueData, 1);
    } else if (!srcImageUShort) {
        std::cout << "scroll_c::compileImage ==> Should be a Picture, but srcImageUChar is NULL !!" << std::endl;
        return;
    }
    if (imageWidth > 0 && imageHeight > 0 && image.isNull())
        return; // no memory for the picture: the old one stays on screen

    // Source column of every unrotated displayed column, and row of every
    // row: scales are powers of two, so this is a truncated division.
    const int unrotatedW = unrotatedWidth();
    const int unrotatedH = unrotatedHeight();
    std::vector<int> columnOf(static_cast<size_t>(std::max(unrotatedW, 0)));
    std::vector<int> rowOf(static_cast<size_t>(std::max(unrotatedH, 0)));
    for (int x = 0; x < unrotatedW; ++x)
        columnOf[size_t(x)] = childImageOffsetX + static_cast<int>(x / scale);
    for (int y = 0; y < unrotatedH; ++y)
        rowOf[size_t(y)] = childImageOffsetY + static_cast<int>(y / scale);

    // The pixmap shares the picture's pixels: let it go first, or writing the
    // first line would copy the whole picture only to overwrite it. Nothing
    // paints before it is made again below.
    pixmap = QPixmap();

    const unsigned short* source = srcImageUShort;
    const unsigned char* overlay = overlayData;
    const unsigned char* overview = overviewData;
    if (rotation == 0 && !fromFunctions && overlay) {
        // The common picture: unturned rows of the source image with its
        // overlay, the same pixels as the general loop below.
        for (int j = 0; j < imageHeight; ++j)
            sourceRowColours(source, overlay, rowOf[size_t(j)] * srcWidth, columnOf.data(), imageWidth,
                             reinterpret_cast<QRgb*>(image.scanLine(j)));
        finishPicture();
        return;
    }

    // Each row's source indices, codes and values are gathered first and
    // coloured together.
    const size_t rowLength = static_cast<size_t>(std::max(imageWidth, 0));
    std::vector<int> indices(rowLength), codes(rowLength), values(rowLength);
    for (int j = 0; j < imageHeight; ++j) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        for (int i = 0; i < imageWidth; ++i) {
            int x;
            int y;
            // Turns the displayed position back into the unrotated one, in which both tables and
            // the overview are laid out.
            undoQuarterTurn(rotation, i, j, imageWidth, imageHeight, x, y);
            const int column = columnOf[size_t(x)];
            const int row = rowOf[size_t(y)];
            const int index = row * srcWidth + column;
            indices[size_t(i)] = index;
            values[size_t(i)] = fromFunctions ? valueFunction(valueData, valueBuffer, column, row) : source[index];
            int code = 0;
            // The two code buffers are indexed differently: the overlay has a cell per source
            // pixel, the overview one per displayed pixel before rotation. That is why a zoom has
            // to renew the overview but can keep the overlay.
            if (overlay)
                code = overlay[index];
            else if (overview)
                code = overview[static_cast<size_t>(y) * size_t(unrotatedW) + size_t(x)];
            codes[size_t(i)] = code;
        }
        rowColours(indices.data(), codes.data(), values.data(), imageWidth, line);
    }
    finishPicture();
}

void scroll_c::finishPicture()
{
    pixmap = QPixmap::fromImage(image);
    drawingArea->resize(imageWidth, imageHeight);
    setCanvasMaximumSize(imageWidth + 4, imageHeight + 4);
    updateScrollGeometry();
    drawingArea->update();
}

// ---- zoom ----

void scroll_c::resizeImage(double factor) { zoom(factor, false); }

void scroll_c::resizeImage2(double factor) { zoom(factor, true); }

void scroll_c::zoom(double factor, bool fromFunctions)
{
    // Keeps the picture point at (hoverX, hoverY) in place in the window. With hoverX 300,
    // contents at 100 and a factor of 2, the new position is 600 + 100 - 300 = 400, so the point
    // is still 200 pixels from the left edge. This is worked out before compiling, which may
    // change the scroll positions.
    const int newX = static_cast<int>(hoverX * factor) + contentsX() - hoverX;
    const int newY = static_cast<int>(factor * hoverY) + contentsY() - hoverY;
    const double s = factor * scale;
    if (!scrollParent) {
        if (isXyzimScan() || isQjcScan()) {
            if (s > 1.0) {
                canvasMessage("Image is already at maximum resolution.", MessageInformation);
                return;
            }
            if (s < 1.0 / 32.0) {
                canvasMessage("Image is already at minimum resolution.", MessageInformation);
                return;
            }
        }
        if (!fromFunctions && isPicture()) {
            if (s > 1.0 / maxScaleDivisor) {
                canvasMessage("Image is already at maximum resolution.", MessageInformation);
                return;
            }
            if (s < 1.0 / minScaleDivisor) {
                canvasMessage("Image is already at minimum resolution.", MessageInformation);
                return;
            }
        }
    } else if (static_cast<long long>(s * regionWidth) * static_cast<long long>(s * regionHeight)
               > zoomWindowPixelLimit) {
        canvasMessage(
            "Image would be too large.  Select a smaller child window to magnify further", MessageInformation);
        return;
    }
    scale = s;
    imageWidth = static_cast<int>(s * regionWidth);
    imageHeight = static_cast<int>(s * regionHeight);
    showZoomFactor();
    if (imageType != 0 && imageType != 1 && isPicture()) {
        pictureMatrix = QTransform::fromScale(scale, scale);
        // Scaled afresh from the unscaled image each time, so repeated zooming does not add up
        // losses.
        pixmap = QPixmap::fromImage(image.transformed(pictureMatrix));
        drawingArea->resize(imageWidth, imageHeight);
        drawingArea->setMinimumSize(imageWidth, imageHeight);
        drawingArea->setMaximumSize(imageWidth, imageHeight);
        setCanvasMaximumSize(imageWidth + 4, imageHeight + 4);
        updateScrollGeometry();
    }
    if (imageType == 0 || imageType == 1) {
        scalePartialBoxes(factor);
        if (!overlayData) {
            if (scrollParent) {
                computeImageSize();
                replaceOwnOverview(static_cast<long long>(imageWidth) * imageHeight);
            } else {
                if (ownsOverview)
                    delete[] overviewData;
                ownsOverview = false;
                overviewData = fromFunctions ? renderMaskOverview(static_cast<int>(1.0 / scale)) : nullptr;
            }
        } else if (srcImageUShort) {
            setMaskToOverlay(maskBits);
        }
        if (fromFunctions)
            compileImage2();
        else
            compileImage();
    }
    resizeWindow(visibleWidth() + 4, visibleHeight() + 4);
    // Scroll bars clamp to their range, so the position can be set only after the ranges fit the
    // new size.
    setContentsPos(newX, newY);
    // The hover point is scaled along with the picture, so the next zoom holds the same spot.
    hoverX = static_cast<int>(hoverX * factor);
    hoverY = static_cast<int>(hoverY * factor);
}

void scroll_c::zoomBy(double factor)
{
    if (isQjcScan())
        resizeImage2(factor);
    else
        resizeImage(factor);
    drawingArea->update();
}

// Redraws at the current scale: a factor of 1.0 makes zoom rebuild everything without changing
// size. With callback data the full-scale and child windows are redrawn too, through
// refreshImageSize, which does not pass the call on.
void scroll_c::refreshImage()
{
    if (valueData) {
        refreshImageSize();
        if (fullScaleWindow)
            fullScaleWindow->refreshImageSize();
        if (childWindow)
            childWindow->refreshImageSize();
        return;
    }
    syncScanMasks();
    if (srcImageUShort)
        setMaskToOverlay(maskBits);
    resizeImage(1.0);
}

void scroll_c::refreshImageSize()
{
    syncScanMasks();
    if (srcImageUShort)
        setMaskToOverlay(maskBits);
    resizeImage2(1.0);
}

// ---- rotation ----

void scroll_c::rotateImage(int direction) { rotate(direction, false); }

void scroll_c::rotateImage2(int direction) { rotate(direction, true); }

void scroll_c::rotate(int direction, bool fromFunctions)
{
    if (direction == 0)
        rotation = (rotation + 1) % 4;
    else if (direction == 1)
        rotation = (rotation + 3) % 4;
    computeImageSize();
    image = QImage();
    if (imageType == 0 || imageType == 1) {
        // Position and size are read before compiling, which replaces the pixmap and resets the
        // scroll ranges.
        const int cx0 = contentsX();
        const int cy0 = contentsY();
        const int vw = visibleWidth();
        const int vh = visibleHeight();
        const int w0 = pixmap.width();
        const int h0 = pixmap.height();
        if (srcImageUShort)
            setMaskToOverlay(maskBits);
        if (fromFunctions)
            compileImage2();
        else
            compileImage();
        const int cx = cx0 + vw / 2;
        const int cy = cy0 + vh / 2;
        // The point in the middle of the view is carried through the turn. In a 500 x 250 picture
        // the point (100, 50) moves to (200, 100) for direction 0 and to (50, 400) for direction
        // 1.
        if (direction == 0)
            center(h0 - cy, cx);
        else if (direction == 1)
            center(cy, w0 - cx);
        else
            center(0, 0);
    }
    turnPartialBoxes(direction);
    repaintAll();
}

// ---- contents geometry ----

int scroll_c::contentsX() const { return horizontalScrollBar()->value(); }
int scroll_c::contentsY() const { return verticalScrollBar()->value(); }
int scroll_c::visibleWidth() const { return std::max(0, contentsRect().width()); }
int scroll_c::visibleHeight() const { return std::max(0, contentsRect().height()); }

void scroll_c::updateScrollGeometry()
{
    const int vw = visibleWidth();
    const int vh = visibleHeight();
    // A 500 pixel wide picture in a 300 pixel view can scroll from 0 to 200. Changing the range
    // may alter the current value, so drawingArea is moved last.
    horizontalScrollBar()->setRange(0, std::max(0, imageWidth - vw));
    horizontalScrollBar()->setPageStep(std::max(1, vw));
    verticalScrollBar()->setRange(0, std::max(0, imageHeight - vh));
    verticalScrollBar()->setPageStep(std::max(1, vh));
    drawingArea->move(-contentsX(), -contentsY());
}

void scroll_c::setContentsPos(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    // Reads the positions back because the scroll bars may have clamped x and y.
    drawingArea->move(-contentsX(), -contentsY());
}

void scroll_c::scrollBy(int dx, int dy) { setContentsPos(contentsX() + dx, contentsY() + dy); }

void scroll_c::center(int x, int y) { setContentsPos(x - visibleWidth() / 2, y - visibleHeight() / 2); }

// Qt calls this when a scroll bar value changes. The bars are hidden but still hold the position,
// and scrolling means moving drawingArea inside the viewport.
void scroll_c::scrollContentsBy(int, int) { drawingArea->move(-contentsX(), -contentsY()); }

void scroll_c::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The scroll ranges depend on the visible size, so they are renewed after each resize.
    updateScrollGeometry();
}

void scroll_c::leaveEvent(QEvent*) { }

// Nothing is painted here, as the picture is given to drawingArea, a widget of its own.
void scroll_c::paintEvent(QPaintEvent*) { }
