// The maps between window positions and source pixels, the printing of the
// pixel under the mouse, the marks drawn at source pixels and the naming of
// targets.

#include "view2d/scroll_c.h"

#include "math/Matrix.h"
#include "math/Strings.h"
#include "model/entities/ModelWindowHooks.h"
#include "targets/Target.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/QDrawingArea.h"
#include "view2d/QuarterTurns.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <string>

namespace {

// The points printed last, in any window: a print measures its distance from
// them.
Vector3f previousLocalPoint(0.0f, 0.0f, 0.0f);
// A distance makes sense only between points of one coordinate system, so world and local points
// are remembered apart.
Vector3f previousWorldPoint(0.0f, 0.0f, 0.0f);

Matrix pair(double a, double b)
{
    const double values[2] = {a, b};
    return Matrix(2, 1, values);
}

// The flag is raised here but not lowered, so one flag can gather several clamps and the caller
// must start it at false. The callers pass max(0, size - 1) as the upper end, which gives an empty
// image the range 0 to 0 instead of one ending at -1.
template <class T> T clampTo(T value, T low, T high, bool& changed)
{
    const T clamped = std::max(low, std::min(value, high));
    if (clamped != value)
        changed = true;
    return clamped;
}

// Highlighting wins over the colour index. An index other than 0 or 1 leaves the pen that the
// painter already has.
void setMarkPen(QPainter* painter, bool highlighted, int colourIndex)
{
    if (highlighted)
        painter->setPen(Qt::yellow);
    else if (colourIndex == 0)
        painter->setPen(Qt::red);
    else if (colourIndex == 1)
        painter->setPen(Qt::green);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void drawCross(QPainter* painter, int X, int Y)
{
    painter->drawLine(X, Y - 10, X, Y + 10);
    painter->drawLine(X - 10, Y, X + 10, Y);
}

// Text in the 500 x 500 box at (x, y), at point size 10, the font restored.
QRect drawLabel(QPainter* painter, int x, int y, const char* text)
{
    const QFont saved = painter->font();
    QFont small = saved;
    small.setPointSize(10);
    painter->setFont(small);
    QRect bounds;
    // TextDontClip lets long text run past the box, and bounds receives the rectangle really
    // taken, which drawDiamondMark turns into the stored label size.
    painter->drawText(QRect(x, y, 500, 500), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                      QString::fromLocal8Bit(text ? text : ""), &bounds);
    painter->setFont(saved);
    return bounds;
}

} // namespace

// ---- maps ----

Matrix scroll_c::windowToUnrotated(int X, int Y, bool* clamped)
{
    bool changed = false;
    // The limits are those of the turned image as the window shows it, so the clamp has to come
    // before the turn is undone; after that, width and height could belong to the other axis.
    X = clampTo(X, 0, std::max(0, imageWidth - 1), changed);
    Y = clampTo(Y, 0, std::max(0, imageHeight - 1), changed);
    if (clamped)
        *clamped = changed;
    int u = 0;
    int v = 0;
    undoQuarterTurn(rotation, X, Y, imageWidth, imageHeight, u, v);
    return pair(u, v);
}

// Keeps the fraction of the position. The upper end is still size - 1, so in an image 100 wide a
// position of 99.5 is pulled back to 99.0 and counts as clamped.
Matrix scroll_c::windowToUnrotatedDble(double X, double Y, bool* clamped)
{
    bool changed = false;
    X = clampTo(X, 0.0, std::max(0.0, imageWidth - 1.0), changed);
    Y = clampTo(Y, 0.0, std::max(0.0, imageHeight - 1.0), changed);
    if (clamped)
        *clamped = changed;
    double u = 0.0;
    double v = 0.0;
    undoQuarterTurn<double>(rotation, X, Y, imageWidth, imageHeight, u, v);
    return pair(u, v);
}

// The result is not clamped: get2Dpixel has to see a position outside the image to be able to
// report it.
Matrix scroll_c::unrotatedToWindow(int u, int v)
{
    int X = 0;
    int Y = 0;
    applyQuarterTurn(rotation, u, v, imageWidth, imageHeight, X, Y);
    return pair(X, Y);
}

Matrix scroll_c::unrotatedToWindowDble(double u, double v)
{
    double X = 0.0;
    double Y = 0.0;
    applyQuarterTurn<double>(rotation, u, v, imageWidth, imageHeight, X, Y);
    return pair(X, Y);
}

// Undoes the turn, divides by the scale, adds the offset of this window's part of the source and
// clamps to the source. With scale 0.5 and a column offset of 100, an unrotated u of 30 becomes 60
// and then column 160.
Vector3i scroll_c::get3Dpixel(int X, int Y, bool* clamped)
{
    // A position outside the image counts as clamped as well as a pixel
    // outside the source: either way the caller did not get what it pointed at.
    bool changed = false;
    const Matrix uv = windowToUnrotated(X, Y, &changed);
    int column = childImageOffsetX + static_cast<int>((1.0 / scale) * static_cast<int>(uv[0]));
    int row = childImageOffsetY + static_cast<int>((1.0 / scale) * static_cast<int>(uv[1]));
    column = clampTo(column, 0, std::max(0, srcWidth - 1), changed);
    row = clampTo(row, 0, std::max(0, srcHeight - 1), changed);
    if (clamped)
        *clamped = changed;
    return Vector3i(column, row, 0);
}

// X and Y count from the corner of the visible part; adding the scroll position makes them
// positions in the whole image, as get3Dpixel expects.
Vector3i scroll_c::get3DpixelFromViewport(int X, int Y, bool* clamped)
{
    return get3Dpixel(X + contentsX(), Y + contentsY(), clamped);
}

Vector3i scroll_c::get3DpixelDble(double X, double Y, bool* clamped)
{
    bool changed = false;
    const Matrix uv = windowToUnrotatedDble(X, Y, &changed);
    // The fraction is kept until after the division: u = 3.5 at scale 0.5 gives 7, where
    // get3Dpixel would take 3 and give 6.
    int column = childImageOffsetX + static_cast<int>(uv[0] / scale);
    int row = childImageOffsetY + static_cast<int>(uv[1] / scale);
    column = clampTo(column, 0, std::max(0, srcWidth - 1), changed);
    row = clampTo(row, 0, std::max(0, srcHeight - 1), changed);
    if (clamped)
        *clamped = changed;
    return Vector3i(column, row, 0);
}

// The way back from get3Dpixel: take off the offset, scale, turn, then clamp to the image. The
// clamped flag tells the caller that the source pixel lies outside what this window shows; the
// mark drawing relies on it to leave such marks out.
Vector3i scroll_c::get2Dpixel(int column, int row, bool* clamped)
{
    const int u = static_cast<int>((column - childImageOffsetX) * scale);
    const int v = static_cast<int>(scale * (row - childImageOffsetY));
    const Matrix xy = unrotatedToWindow(u, v);
    bool changed = false;
    const int X = clampTo(static_cast<int>(xy[0]), 0, std::max(0, imageWidth - 1), changed);
    const int Y = clampTo(static_cast<int>(xy[1]), 0, std::max(0, imageHeight - 1), changed);
    if (clamped)
        *clamped = changed;
    return Vector3i(X, Y, 0);
}

Vector3d scroll_c::get2DpixelDble(int column, int row, bool* clamped)
{
    // Without truncation, neighbouring source columns stay apart at small scales: with offset 100
    // and scale 0.5, columns 160 and 161 give 30 and 30.5, while the integer form gives 30 for
    // both.
    const double u = (column - childImageOffsetX) * scale;
    const double v = scale * (row - childImageOffsetY);
    const Matrix xy = unrotatedToWindowDble(u, v);
    bool changed = false;
    const double X = clampTo(xy[0], 0.0, std::max(0.0, imageWidth - 1.0), changed);
    const double Y = clampTo(xy[1], 0.0, std::max(0.0, imageHeight - 1.0), changed);
    if (clamped)
        *clamped = changed;
    return Vector3d(X, Y, 0.0);
}

void scroll_c::getPosInParent(const QPoint& p, int* xy)
{
    if (!scrollParent || !xy)
        return;
    // The source pixel is the common ground of the two windows: this window's map leads to it and
    // the parent's map leads on from it. A pointer outside the image is moved to its edge without
    // notice, as no flag is passed.
    const Vector3i pixel = get3Dpixel(p.x() + contentsX(), p.y() + contentsY(), nullptr);
    const Vector3i inParent = scrollParent->get2Dpixel(pixel.x, pixel.y, nullptr);
    xy[0] = inParent.x;
    xy[1] = inParent.y;
}

void scroll_c::getPosInParent(const QPoint& p, double& x, double& y)
{
    if (!scrollParent)
        return;
    const Vector3i pixel = get3Dpixel(p.x() + contentsX(), p.y() + contentsY(), nullptr);
    const Vector3d inParent = scrollParent->get2DpixelDble(pixel.x, pixel.y, nullptr);
    x = inParent.x;
    y = inParent.y;
}

// ---- printing ----

void scroll_c::setPickCallback(ScrollPickCallback f, void* object)
{
    pickCallback = f;
    pickCallbackObject = object;
}

namespace {

// The texts of a printed point, local or world. The position, the range
// and the distance are lengths in the units the user chose, with their
// unit, as every readout gives them.
struct PrintTexts {
    // The order and types of the placeholders must match the arguments printPoint passes. next
    // ends with one more %s, for the distance.
    const char* first;
    const char* next;
};
constexpr PrintTexts localTexts = {
    "Local Pos'n: %s. Range: %s. Intensity: %d. Image Coords: [%d, %d]",
    "Local Pos'n: %s. Range: %s. Intensity: %d. Image Coords: [%d, %d]\nDist. from prev. pos'n: %s",
};
constexpr PrintTexts worldTexts = {
    "World Position: %s. Range: %s. Intensity: %d. Image Coords: [%d, %d]",
    "World Pos'n: %s. Range: %s. Intensity: %d. Image Coords: [%d, %d]\nDist. from previous pos'n: %s.",
};

} // namespace

void scroll_c::printPoint(int X, int Y, bool world)
{
    const Vector3i pixel = get3Dpixel(X, Y, nullptr);
    // Pixels are numbered row by row: in a source 1000 wide, column 20 of row 3 has index 3020.
    const int index = pixel.x + srcWidth * pixel.y;
    bool valid = false;
    const Vector3f point = world ? getWorldPoint(index, &valid) : getLocalPoint(index, &valid);
    const std::string position = formatPositionString(point.x, point.y, point.z);
    const std::string range = formatLengthString(getRangeMm(index) / 1000.0, true);
    const int intensity = getIntensity(index);
    const PrintTexts& texts = world ? worldTexts : localTexts;
    // A reference, so that the assignment at the end reaches the remembered point. That assignment
    // must follow the building of the text, or the distance would be taken from the point to
    // itself and come out as zero.
    Vector3f& previous = world ? previousWorldPoint : previousLocalPoint;
    std::string text;
    if (!valid)
        text = formatMessage(
            "Range: %s. Intensity: %d. Image Coords: [%d, %d]", range.c_str(), intensity, pixel.x, pixel.y);
    else if (hasPreviousPoint)
        text = formatMessage(texts.next, position.c_str(), range.c_str(), intensity, pixel.x, pixel.y,
            formatLengthString(length(point - previous), true).c_str());
    else
        text = formatMessage(texts.first, position.c_str(), range.c_str(), intensity, pixel.x, pixel.y);
    showStatusMessage(text.c_str());
    if (pickCallback) {
        // The callback gets bare numbers separated by spaces, without the user's units. The string
        // dies at the end of this block, so a receiver that wants to keep it must copy it.
        const std::string pick = formatMessage("%f %f %f %d", point.x, point.y, point.z, intensity);
        pickCallback(pickCallbackObject, pick.c_str());
    }
    previous = point;
    hasPreviousPoint = true;
}

void scroll_c::printOut(int X, int Y) { printPoint(X, Y, false); }

void scroll_c::printOutWorldCoords(int X, int Y)
{
    if (isQjcScan())
        printPoint(X, Y, true);
}

// ---- marks (during a paint of the drawing area) ----

void scroll_c::drawResult(int column, int row)
{
    if (!painter)
        return;
    bool outside = false;
    const Vector3i at = get2Dpixel(column, row, &outside);
    // The clamped position would put the cross on the image's edge, over a pixel it does not
    // belong to.
    if (outside)
        return;
    painter->setPen(Qt::red);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawCross(painter, at.x, at.y);
}

void scroll_c::drawCrossMark(int column, int row, const char* text, bool highlighted, int colourIndex)
{
    if (!painter)
        return;
    bool outside = false;
    const Vector3i at = get2Dpixel(column, row, &outside);
    if (outside)
        return;
    setMarkPen(painter, highlighted, colourIndex);
    drawCross(painter, at.x, at.y);
    painter->drawText(at.x + 15, at.y, QString::fromLocal8Bit(text ? text : ""));
}

void scroll_c::drawPixelLine(int column1, int row1, int column2, int row2, std::string text, bool highlighted,
                             int colourIndex)
{
    if (!painter)
        return;
    bool outside1 = false;
    bool outside2 = false;
    const Vector3i a = get2Dpixel(column1, row1, &outside1);
    const Vector3i b = get2Dpixel(column2, row2, &outside2);
    // Joining clamped ends would draw the line in a false direction, so it is dropped whole if
    // either end is outside.
    if (outside1 || outside2)
        return;
    setMarkPen(painter, highlighted, colourIndex);
    painter->drawLine(a.x, a.y, b.x, b.y);
    if (!text.empty())
        drawLabel(painter, (a.x + b.x) / 2, (a.y + b.y) / 2, text.c_str());
}

// In a top window the caller keeps the label's place in source pixels, so it follows the image
// through zooming and turning; a column of -1 means that none is stored yet. Such a label is drawn
// at 0, 0 and measured, and a place 15 to the right of the mark is stored for the next paint.
void scroll_c::drawDiamondMark(int column, int row, int* labelColumn, int* labelRow, int* labelWidth,
                               int* labelHeight, const char* text, bool highlighted, int colourIndex)
{
    if (!painter)
        return;
    bool outside = false;
    const Vector3i at = get2Dpixel(column, row, &outside);
    if (outside)
        return;
    setMarkPen(painter, highlighted, colourIndex);
    const int X = at.x;
    const int Y = at.y;
    painter->drawLine(X - 10, Y, X, Y + 10);
    painter->drawLine(X, Y + 10, X + 10, Y);
    painter->drawLine(X + 10, Y, X, Y - 10);
    painter->drawLine(X, Y - 10, X - 10, Y);
    painter->drawPoint(X, Y);
    if (scrollParent) {
        drawLabel(painter, X + 15, Y + 15, text);
        return;
    }
    const bool placed = labelColumn && *labelColumn != -1;
    int labelX = 0;
    int labelY = 0;
    if (placed) {
        bool labelOutside = false;
        const Vector3i label = get2Dpixel(*labelColumn, labelRow ? *labelRow : 0, &labelOutside);
        if (labelOutside)
            return;
        labelX = label.x;
        labelY = label.y;
    }
    const QRect bounds = drawLabel(painter, labelX, labelY, text);
    if (!placed && labelColumn && labelRow) {
        const Vector3i label = get3Dpixel(X + 15, Y, nullptr);
        *labelColumn = label.x;
        *labelRow = label.y;
        // Both corners go through the same map, so the offset cancels and the difference is a size
        // in source pixels: a label 60 wide at scale 0.5 is stored as 120 in an unturned image.
        const Vector3i origin = get3Dpixel(0, 0, nullptr);
        const Vector3i extent = get3Dpixel(bounds.width(), bounds.height(), nullptr);
        if (labelWidth)
            *labelWidth = extent.x - origin.x;
        if (labelHeight)
            *labelHeight = extent.y - origin.y;
    }
}

// ---- targets ----

bool scroll_c::idTarget(Target& target, int flag)
{
    if (scrollParent)
        return false;
    std::string text = target.name;
    int answer = -1;
    if (ModelWindowHooks* hooks = modelWindowHooks())
        answer = hooks->renameObjectPrompt(text, "Identify Target", "Name Target");
    target.name = text;
    setFocus();
    bool result = false;
    if (answer == 0) {
        // The search runs only after an answer of 0; a returned target with no flags set counts as
        // not found.
        const Target located = locateTargetAtPick(target, flag, 0.17);
        result = located.flags != 0;
    }
    repaintAll();
    std::string name;
    if (!autoTargetsAllowed && findDuplicateTargetName(name) && hasCalibrationTargets())
        autoTargetsAllowed = true;
    return result;
}

void scroll_c::identifyTargetsAuto()
{
    if (scrollParent || !autoTargetsAllowed)
        return;
    std::string name;
    if (findDuplicateTargetName(name)) {
        // findDuplicateTargetName has filled in name; for a name of T the finder is given T.1 and
        // T.2.
        automaticTargetFinder(name + ".1", name + ".2");
        setFocus();
        repaintAll();
    }
}

// Finds the largest even size from 12 down to 4 that leaves 6 spare both ways. A width of 15 with
// ample height rejects 12 and 10 and stops at 8, since 8 + 6 fits; anything under 10 in either
// direction takes s below 4 and gives -1.
int scroll_c::fitWindowSize(int width, int height)
{
    int s = 12;
    while (width < s + 6)
        s -= 2;
    while (height < s + 6)
        s -= 2;
    return s > 3 ? s : -1;
}
