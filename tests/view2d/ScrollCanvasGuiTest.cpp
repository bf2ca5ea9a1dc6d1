// The image canvas on its own: scales, contrast levels, the maps between
// window positions and source pixels against what is drawn, rotation, boxes
// and zoom windows.
#include "CanvasFixture.h"

#include "view2d/PartialBox.h"
#include "view2d/scroll_c.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A canvas that paints every pixel in the colour of its source index, so
// that a test reads back which source pixel was drawn where.
class IndexCanvas : public scroll_c {
public:
    // Without a top window the canvas is a top window itself; with one it is a zoom window of it.
    IndexCanvas(QWidget* parent = nullptr, scroll_c* top = nullptr)
        : scroll_c(parent, top)
    {
    }
    // A colour has 24 bits, so the index comes back intact below 16777216; the largest source
    // painted this way has 20000 pixels.
    int pixelColour(int index, int, int) override { return index & 0xffffff; }
};

// The mask drops the alpha byte, which QImage::pixel returns along with the colour.
int drawnIndex(const scroll_c& canvas, int X, int Y)
{
    return static_cast<int>(canvas.getImage().pixel(X, Y) & 0xffffff);
}

// Values count up along the rows and start again at 60000, so they fit 16 bits for a source of any
// size. The count is taken in size_t, so a large one does not overflow int.
std::vector<unsigned short> ramp(int columns, int rows)
{
    std::vector<unsigned short> values(static_cast<size_t>(columns) * rows);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<unsigned short>(i % 60000);
    return values;
}

// A source read through value functions that records the pixels asked for.
struct RecordedSource {
    // columns and rows come first because the tests fill them in with a braced list. The extremes
    // start at the far ends, so the first pixel read sets all four.
    int columns = 0;
    int rows = 0;
    int maxColumn = INT_MIN;
    int maxRow = INT_MIN;
    int minColumn = INT_MAX;
    int minRow = INT_MAX;
};

// Called by the canvas for a source pixel; data is the RecordedSource handed to attachImage. The
// value stays below 4000 and so inside recordedLimits: pixel (305, 125) gives 2135 + 375 = 2510.
int recordedValue(void* data, void*, int column, int row)
{
    auto* source = static_cast<RecordedSource*>(data);
    source->maxColumn = std::max(source->maxColumn, column);
    source->maxRow = std::max(source->maxRow, row);
    source->minColumn = std::min(source->minColumn, column);
    source->minRow = std::min(source->minRow, row);
    return (column * 7 + row * 3) % 4000;
}

// Which 0 asks for the low limit, any other number for the high one.
unsigned short recordedLimits(void*, int which) { return which == 0 ? 0 : 4000; }

} // namespace

// The scale is halved until the layer fits: 2000 columns go to 1000 and then 500. A size that does
// not divide evenly is cut off, so 631 columns at half scale show 315.
TEST(ScrollCanvas, A16BitLayerOpensWithinTheDefaultWindowSize)
{
    struct Case {
        int columns, rows;
        double scale;
        int width, height;
    } cases[] = {{100, 60, 1.0, 100, 60}, {2000, 600, 0.25, 500, 150}, {631, 10, 0.5, 315, 5}};
    for (const Case& c : cases) {
        std::vector<unsigned short> values = ramp(c.columns, c.rows);
        scroll_c canvas(nullptr, nullptr);
        canvas.setImageType(0);
        canvas.attachImage(values.data(), nullptr, c.columns, c.rows);
        EXPECT_DOUBLE_EQ(canvas.scale, c.scale) << c.columns;
        EXPECT_EQ(canvas.imageWidth, c.width);
        EXPECT_EQ(canvas.imageHeight, c.height);
        EXPECT_EQ(canvas.getImage().size(), QSize(c.width, c.height));
    }
}

TEST(ScrollCanvas, ContrastLevelsFollowTheValues)
{
    // All equal: levels v and v + 1.
    std::vector<unsigned short> flat(50 * 20, 700);
    scroll_c canvas(nullptr, nullptr);
    canvas.attachImage(flat.data(), nullptr, 50, 20);
    // The two levels have to differ, or the grey ramp between them would have no width.
    EXPECT_EQ(canvas.levelLow, 700);
    EXPECT_EQ(canvas.levelHigh, 701);

    // Two values far apart: the levels are the mean less two and plus three
    // deviations, bounded by the extremes; the ramp runs a tenth wider.
    std::vector<unsigned short> values(1000, 1000);
    for (size_t i = 0; i < values.size(); i += 2)
        values[i] = 1600;
    scroll_c second(nullptr, nullptr);
    // The mean is 1300 and the deviation 300, so the levels would be 700 and 2200; the extremes
    // bound them to 1000 and 1600.
    second.attachImage(values.data(), nullptr, 100, 10);
    EXPECT_EQ(second.levelLow, 1000);
    EXPECT_EQ(second.levelHigh, 1600);
    // The top is widened first, by a tenth of 600. The bottom then goes down by a tenth of the
    // widened span, 660 / 10 = 66, which gives 934 and not 940.
    EXPECT_EQ(second.rampHigh, 1660);
    EXPECT_EQ(second.rampLow, 934);
}

TEST(ScrollCanvas, MaskedPixelsShowInTheMaskColour)
{
    std::vector<unsigned short> values = ramp(40, 8);
    // One bit a pixel, set where the pixel is kept, rounded up to whole words: 320 pixels take 10.
    std::vector<unsigned int> bits((40 * 8 + 31) / 32, 0xffffffffu);
    // The first pixel is the highest bit of its word, so index 5 is five places down from the top.
    bits[0] &= ~(0x80000000u >> 5); // pixel index 5 masked
    scroll_c canvas(nullptr, nullptr);
    canvas.setImageType(0);
    canvas.attachImage(values.data(), bits.data(), 40, 8);
    EXPECT_EQ(canvas.getImage().pixel(5, 0) & 0xffffff, canvas.maskColour1);
    // The neighbour shows that one pixel was masked and not a whole word.
    EXPECT_NE(canvas.getImage().pixel(6, 0) & 0xffffff, canvas.maskColour1);
}

// Every window pixel maps to the source pixel drawn there, at every zoom and
// quarter turn, and source pixels map back to a window pixel of their own.
TEST(ScrollCanvas, WindowPositionsMapToTheSourcePixelDrawnThere)
{
    // Both sizes divide by 4, so a quarter scale shows exactly 16 x 12 pixels and no cut-off edge
    // disturbs the comparison.
    constexpr int columns = 64;
    constexpr int rows = 48;
    std::vector<unsigned short> values = ramp(columns, rows);
    for (double zoom : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        for (int turns = 0; turns < 4; ++turns) {
            IndexCanvas canvas;
            canvas.setImageType(0);
            canvas.attachImage(values.data(), nullptr, columns, rows);
            ASSERT_DOUBLE_EQ(canvas.scale, 1.0);
            // One of these two loops does the work, depending on the side of 1 the zoom lies on;
            // at 1 neither runs.
            for (double s = 1.0; s < zoom; s *= 2.0)
                canvas.resizeImage(2.0);
            for (double s = 1.0; s > zoom; s /= 2.0)
                canvas.resizeImage(0.5);
            for (int t = 0; t < turns; ++t)
                canvas.rotateImage(0);
            ASSERT_DOUBLE_EQ(canvas.scale, zoom);
            ASSERT_EQ(canvas.rotation, turns);
            const QImage& image = canvas.getImage();
            ASSERT_EQ(image.width(), canvas.imageWidth);
            SCOPED_TRACE("zoom " + std::to_string(zoom) + " turns " + std::to_string(turns));
            for (int Y = 0; Y < image.height(); ++Y)
                for (int X = 0; X < image.width(); ++X) {
                    // Set to the wrong answer beforehand, so the check also proves that get3Dpixel
                    // wrote it.
                    bool clamped = true;
                    const Vector3i pixel = canvas.get3Dpixel(X, Y, &clamped);
                    ASSERT_FALSE(clamped);
                    // The colour drawn is the source index, column + 64 * row, so one comparison
                    // checks both coordinates.
                    ASSERT_EQ(pixel.x + columns * pixel.y, drawnIndex(canvas, X, Y)) << X << "," << Y;
                }
            // Below full scale one pixel out of step x step is drawn. At a quarter the source
            // pixel (7, 5) maps to the window pixel that shows (4, 4), and that is what comes
            // back.
            const int step = zoom < 1.0 ? static_cast<int>(1.0 / zoom) : 1;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    bool outside = true;
                    const Vector3i at = canvas.get2Dpixel(c, r, &outside);
                    ASSERT_FALSE(outside);
                    const Vector3i back = canvas.get3Dpixel(at.x, at.y, nullptr);
                    ASSERT_EQ(back.x, c - c % step);
                    ASSERT_EQ(back.y, r - r % step);
                }
        }
    }
}

TEST(ScrollCanvas, PositionsOutsideTheImageAreClampedNotRefused)
{
    std::vector<unsigned short> values = ramp(200, 100);
    IndexCanvas canvas;
    canvas.setImageType(0);
    canvas.attachImage(values.data(), nullptr, 200, 100);
    bool clamped = false;
    // Row 500 lies below the 100 rows of the image, so the answer is the last row, with the flag
    // set to say so.
    EXPECT_EQ(canvas.get3Dpixel(10, 500, &clamped).y, 99);
    EXPECT_TRUE(clamped);
    canvas.resizeImage(0.5);
    EXPECT_EQ(canvas.get3Dpixel(-5, 10, &clamped).x, 0);
    EXPECT_TRUE(clamped);
    // At half scale the last displayed row shows source row 98.
    EXPECT_EQ(canvas.get3Dpixel(10, 500, &clamped).y, 98);
    EXPECT_TRUE(clamped);
    // Inside the image the half scale doubles a position, (51, 26) to (102, 52), and the flag goes
    // back to false.
    const Vector3i inside = canvas.get3Dpixel(51, 26, &clamped);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(inside.x, 102);
    EXPECT_EQ(inside.y, 52);
    const Vector3i back = canvas.get2Dpixel(102, 52, &clamped);
    EXPECT_EQ(back.x, 51);
    EXPECT_EQ(back.y, 26);
    EXPECT_FALSE(clamped);
}

TEST(ScrollCanvas, RotationTurnsTheImageAndFourTurnsBringItBack)
{
    std::vector<unsigned short> values = ramp(200, 100);
    IndexCanvas canvas;
    canvas.setImageType(0);
    canvas.attachImage(values.data(), nullptr, 200, 100);
    // A deep copy, so turning the canvas cannot change the image it is compared with.
    const QImage first = canvas.getImage().copy();
    // Direction 0 turns one way and 1 the other. The sides change places, 200 x 100 to 100 x 200.
    canvas.rotateImage(0);
    ASSERT_EQ(canvas.imageWidth, 100);
    ASSERT_EQ(canvas.imageHeight, 200);
    // The top row shows the first column read from the bottom up.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(drawnIndex(canvas, i, 0), (99 - i) * 200);
    // A turn the other way undoes the first one exactly.
    canvas.rotateImage(1);
    EXPECT_EQ(canvas.getImage(), first);
    for (int t = 0; t < 4; ++t)
        canvas.rotateImage(1);
    // The count of turns wraps round to 0 instead of going on to 4 or below zero.
    EXPECT_EQ(canvas.rotation, 0);
    EXPECT_EQ(canvas.getImage(), first);
}

TEST(ScrollCanvas, BoxesFollowTheRubberBandZoomAndRotation)
{
    std::vector<unsigned short> values = ramp(200, 100);
    scroll_c canvas(nullptr, nullptr);
    canvas.setImageType(0);
    canvas.attachImage(values.data(), nullptr, 200, 100);
    // Larger than the 200 x 100 image, so all of it has room in the window.
    canvas.resize(260, 160);

    canvas.drawBoundingBox(QPoint(50, 40), false);
    // The first call sets the corner at (50, 40) and this one drags to the left and down. The
    // corners are sorted, so the left edge is 10 and the right edge 50, wherever the drag began.
    canvas.drawBoundingBox(QPoint(10, 90), false);
    EXPECT_DOUBLE_EQ(canvas.currentBox->tlhcX, 10);
    EXPECT_DOUBLE_EQ(canvas.currentBox->brhcX, 50);
    EXPECT_DOUBLE_EQ(canvas.currentBox->tlhcY, 40);
    EXPECT_DOUBLE_EQ(canvas.currentBox->brhcY, 90);
    // This puts the drawn box into the list of partials. clearModes follows, so the next
    // drawBoundingBox starts a box instead of stretching this one.
    canvas.setPartialBoxDble(true);
    ASSERT_EQ(canvas.getNumPartials(), 1);
    canvas.clearModes();

    // A click without movement makes a box of one pixel.
    canvas.drawBoundingBox(QPoint(70, 20), false);
    EXPECT_DOUBLE_EQ(canvas.currentBox->brhcX - canvas.currentBox->tlhcX, 1.0);
    EXPECT_DOUBLE_EQ(canvas.currentBox->brhcY - canvas.currentBox->tlhcY, 1.0);
    canvas.setPartialBoxDble(true);
    canvas.clearModes();
    ASSERT_EQ(canvas.getNumPartials(), 2);

    // Collects the corners of all boxes in list order at the time of the call, so the whole list
    // can be compared before and after the turns.
    auto corners = [&canvas] {
        std::vector<double> all;
        ListNode<PartialBox>* node = canvas.partials.head;
        for (int i = 0; i < canvas.partials.count; ++i, node = node->next)
            all.insert(all.end(), {node->item->tlhcX, node->item->tlhcY, node->item->brhcX, node->item->brhcY});
        return all;
    };
    const std::vector<double> start = corners();
    canvas.rotateImage(0);
    // The first box, 10..50 across and 40..90 down. After the turn its old bottom edge is on the
    // left, at 100 - 1 - 90 = 9, its old top edge on the right at 59, and its columns have become
    // rows.
    const PartialBox& turned = *canvas.partials.head->item;
    EXPECT_DOUBLE_EQ(turned.tlhcX, 100 - 1 - 90);
    EXPECT_DOUBLE_EQ(turned.tlhcY, 10);
    EXPECT_DOUBLE_EQ(turned.brhcX, 100 - 1 - 40);
    EXPECT_DOUBLE_EQ(turned.brhcY, 50);
    // With the turn above these make four. The corners are whole numbers, so they come back
    // without rounding and can be compared exactly.
    for (int t = 0; t < 3; ++t)
        canvas.rotateImage(0);
    EXPECT_EQ(corners(), start);

    // Boxes are kept in window coordinates, so a zoom has to scale them: 10..50 and 40..90 become
    // 20..100 and 80..180.
    canvas.resizeImage(2.0);
    const PartialBox& doubled = *canvas.partials.head->item;
    EXPECT_DOUBLE_EQ(doubled.tlhcX, 20);
    EXPECT_DOUBLE_EQ(doubled.brhcY, 180);
    // The integer edges must follow the double corners.
    EXPECT_EQ(doubled.left, 20);
    EXPECT_EQ(doubled.bottom, 180);
}

TEST(ScrollCanvas, AChildWindowShowsTheBoxOfTheSourceAtItsOwnScale)
{
    RecordedSource source{2000, 1000};
    scroll_c top(nullptr, nullptr);
    top.setImageType(0);
    // The four zeros are the size and the corner of the region; a size of zero stands for the
    // whole source.
    top.attachImage(recordedValue, recordedLimits, &source, nullptr, 2000, 1000, 0, 0, 0, 0, false);
    ASSERT_DOUBLE_EQ(top.scale, 0.25);
    // The box is set by hand in window coordinates of the top window, which shows a quarter of the
    // source size. computeIntBoxDble is called afterwards, before the box is used.
    top.currentBox->tlhcX = 8;
    top.currentBox->tlhcY = 4;
    top.currentBox->brhcX = 48;
    top.currentBox->brhcY = 24;
    top.computeIntBoxDble(top.currentBox);
    top.createChildFromBox();
    ASSERT_NE(top.childWindow, nullptr);
    scroll_c& child = *top.childWindow;
    // Divided by the scale 0.25, the corner (8, 4) is source pixel (32, 16), and the size 40 x 20
    // becomes 160 x 80.
    EXPECT_EQ(child.childImageOffsetX, 32);
    EXPECT_EQ(child.childImageOffsetY, 16);
    EXPECT_EQ(child.regionWidth, 160);
    EXPECT_EQ(child.regionHeight, 80);
    EXPECT_DOUBLE_EQ(child.scale, 1.0);
    EXPECT_EQ(top.children.size(), 1u);

    // A second child replaces the first; a child makes no children.
    top.createChildFromBox();
    EXPECT_EQ(top.children.size(), 1u);
    ASSERT_NE(top.childWindow, nullptr);
    // The child asks for a window of its own; the count of the top window must stay at 1.
    top.childWindow->createChildFromBox();
    EXPECT_EQ(top.children.size(), 1u);

    // A window of a 16-bit layer makes no zoom windows.
    std::vector<unsigned short> values = ramp(100, 50);
    scroll_c layer(nullptr, nullptr);
    // This layer is attached as an array of values, not through value functions, and both ways of
    // making a zoom window leave it without children.
    layer.attachImage(values.data(), nullptr, 100, 50);
    layer.createChildFromBox();
    layer.createChildForTargetID(10, 10);
    EXPECT_TRUE(layer.children.empty());
}

TEST(ScrollCanvas, AFullScaleWindowAtAnyEdgeStaysInsideTheSource)
{
    RecordedSource source{1000, 600};
    scroll_c top(nullptr, nullptr);
    top.setImageType(0);
    top.attachImage(recordedValue, recordedLimits, &source, nullptr, 1000, 600, 0, 0, 0, 0, false);
    ASSERT_DOUBLE_EQ(top.scale, 0.5);
    // A click and the region corner it should give. The region is 200 x 200 around the source
    // pixel and is pushed back inside. Window (15, 250) at half scale is source (30, 500): 30 -
    // 100 is below 0 and becomes 0, while 500 - 100 = 400 just fits, as 400 + 200 = 600. Window
    // (499, 0) gives 998 - 100 = 898, held at 1000 - 200 = 800.
    struct Case {
        int x, y; // window position in the top window
        int offsetX, offsetY; // expected region corner
    } cases[] = {
        {15, 250, 0, 400}, // source (30, 500): left edge, near the bottom
        {0, 0, 0, 0},
        {499, 0, 800, 0},
        {0, 299, 0, 400},
        {499, 299, 800, 400},
        {250, 150, 400, 200},
        {480, 10, 800, 0},
    };
    for (const Case& c : cases) {
        // The record starts afresh for a case, so that the reads checked below are those made
        // since this click.
        source.maxColumn = source.maxRow = INT_MIN;
        source.minColumn = source.minRow = INT_MAX;
        top.createChildForTargetID(c.x, c.y);
        ASSERT_NE(top.fullScaleWindow, nullptr);
        // Taken again in a round, because a new click may replace the window that the last
        // reference named.
        scroll_c& full = *top.fullScaleWindow;
        EXPECT_TRUE(full.isFullScaleWindow());
        EXPECT_EQ(full.childImageOffsetX, c.offsetX) << c.x << "," << c.y;
        EXPECT_EQ(full.childImageOffsetY, c.offsetY) << c.x << "," << c.y;
        EXPECT_EQ(full.regionWidth, 200);
        EXPECT_EQ(full.regionHeight, 200);
        EXPECT_DOUBLE_EQ(full.scale, 1.0);
        // The offsets alone do not show what was read; these four bounds catch a read past any
        // edge of the source.
        EXPECT_GE(source.minColumn, 0);
        EXPECT_GE(source.minRow, 0);
        EXPECT_LT(source.maxColumn, 1000);
        EXPECT_LT(source.maxRow, 600);
        // The full-scale window makes no other.
        full.createChildForTargetID(5, 5);
        EXPECT_EQ(top.fullScaleWindow, &full);
        // Still one child after repeated clicks: the full-scale window is reused or replaced and
        // they do not pile up.
        EXPECT_EQ(top.children.size(), 1u);
    }

    // A source smaller than the window is shown whole.
    RecordedSource small{120, 90};
    scroll_c little(nullptr, nullptr);
    little.setImageType(0);
    little.attachImage(recordedValue, recordedLimits, &small, nullptr, 120, 90, 0, 0, 0, 0, false);
    // The last pixel of a source of 120 x 90. The region cannot reach 200 and is cut to the
    // source, so its corner must not go below zero either.
    little.createChildForTargetID(119, 89);
    ASSERT_NE(little.fullScaleWindow, nullptr);
    EXPECT_EQ(little.fullScaleWindow->regionWidth, 120);
    EXPECT_EQ(little.fullScaleWindow->regionHeight, 90);
    EXPECT_LT(small.maxColumn, 120);
    EXPECT_LT(small.maxRow, 90);
}

TEST(ScrollCanvas, AZoomWindowMapsItsPositionsIntoItsTopWindow)
{
    RecordedSource source{1000, 600};
    scroll_c top(nullptr, nullptr);
    top.setImageType(0);
    top.attachImage(recordedValue, recordedLimits, &source, nullptr, 1000, 600, 0, 0, 0, 0, false);
    // Made directly instead of through createChildFromBox, to choose its region freely. It is
    // listed in the children of the top window until it is deleted below.
    auto* zoom = new scroll_c(&top, &top);
    zoom->setImageType(0);
    // The region is 100 x 50 pixels with its corner at source pixel (300, 120).
    zoom->attachImage(recordedValue, recordedLimits, &source, nullptr, 1000, 600, 100, 50, 300, 120, false);
    zoom->resizeImage2(2.0);
    ASSERT_DOUBLE_EQ(zoom->scale, 2.0);
    const Vector3i pixel = zoom->get3Dpixel(10, 10, nullptr);
    // Position 10 at scale 2 is 5 pixels into the region, so the source pixel is (300 + 5, 120 +
    // 5).
    EXPECT_EQ(pixel.x, 305);
    EXPECT_EQ(pixel.y, 125);
    int xy[2] = {-1, -1};
    // Goes from the zoom window to the top window in one call. It must agree with the two steps
    // through the source pixel (305, 125), which is what the comparison below checks.
    zoom->getPosInParent(QPoint(10, 10), xy);
    const Vector3i inTop = top.get2Dpixel(305, 125, nullptr);
    EXPECT_EQ(xy[0], inTop.x);
    EXPECT_EQ(xy[1], inTop.y);
    // A zoom window that would display too much refuses to grow.
    const double before = zoom->scale;
    // Six more doublings of 200 x 100 would give 12800 x 6400 pixels. Scale 16 shows 1600 x 800 =
    // 1280000, and scale 32 would show 5120000, over the bound of 4000000.
    for (int i = 0; i < 6; ++i)
        zoom->resizeImage2(2.0);
    // Multiplied as long long, so that a size that did run away could not overflow and pass the
    // check.
    EXPECT_LE(static_cast<long long>(zoom->imageWidth) * zoom->imageHeight, 4000000LL);
    EXPECT_GT(zoom->scale, before);
    // Deleting a window must take it out of the list of its top window, or the top would keep a
    // pointer to it. Qt also removes it from its parent, so it is not deleted twice.
    delete zoom;
    EXPECT_TRUE(top.children.empty());
}

TEST(ScrollCanvas, CommittedBoxesAreCopiedIntoEveryZoomWindow)
{
    RecordedSource source{1000, 600};
    scroll_c top(nullptr, nullptr);
    top.setImageType(0);
    top.attachImage(recordedValue, recordedLimits, &source, nullptr, 1000, 600, 0, 0, 0, 0, false);
    // Makes the full-scale window, the first of the two windows that should receive the box. At
    // half scale the click is source (200, 200), so its region starts at (100, 100).
    top.createChildForTargetID(100, 100);
    top.currentBox->tlhcX = 60;
    top.currentBox->tlhcY = 60;
    top.currentBox->brhcX = 120;
    top.currentBox->brhcY = 90;
    top.computeIntBoxDble(top.currentBox);
    // The second window is made from the box itself, 60..120 by 60..90 in the top window, which is
    // 120..240 by 120..180 in the source.
    top.createChildFromBox();
    ASSERT_EQ(top.children.size(), 2u);
    // The box was set by hand and no rubber band was drawn, so the flag is set here before the box
    // is committed.
    top.partialIsDrawn = true;
    top.setPartialBoxDble(true);
    for (scroll_c* w : top.children) {
        ASSERT_EQ(w->getNumPartials(), 1);
        const PartialBox& copy = *w->partials.head->item;
        // The copies differ in window coordinates: the box starts at (20, 20) in the full-scale
        // window and at (0, 0) in the window made from it. Mapped back to the source, both must
        // give the corner (120, 120).
        const Vector3i tl = w->get3DpixelDble(copy.tlhcX, copy.tlhcY, nullptr);
        EXPECT_EQ(tl.x, 120);
        EXPECT_EQ(tl.y, 120);
    }
}
