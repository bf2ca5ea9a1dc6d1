// The flat panorama widget: its view state, lookup grid, zoom and scroll,
// colour tables, rendering read back as pixels, 3D mapping and events.

#include "BubbleFixture.h"
#include "RoomViewFixture.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/UkBubbleView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// An image of the example's size with its angular description and no data.
void describeExampleImage(BubbleImage& image, float hEnd = 180.0f)
{
    // With this size a fresh view centres on column 2525 (10100 / 4) and row 2167 (4334 / 2). The
    // tests' literal numbers depend on these two values, so changing them means recomputing the
    // expectations.
    image.width = 10100;
    image.height = 4334;
    // The default end of 180 degrees counts as a complete sweep when a perspective view scrolls;
    // the scroll test passes 120 to get a partial one.
    image.setAngles(0.0f, hEnd, 0.0f, 156.0f);
}

// A view that records the columns it is asked to fill.
class RecordingView : public UkBubbleView {
public:
    using UkBubbleView::UkBubbleView;
    // Stores the request and does not call the base, so no columns are filled. A call made from
    // the base constructor would not arrive here, because virtual dispatch does not reach a
    // derived class that early.
    void requestColumns(int factor, int first, int last) override
    {
        requests.push_back({factor, first, last});
    }
    struct Request {
        int factor, first, last;
    };
    // Grows over the whole life of the view, in call order. A test that wants the first request of
    // one call clears it beforehand and reads front(); back() gives the latest.
    std::vector<Request> requests;
};

// The members are destroyed in reverse order, so the view goes first, while the image it was given
// by pointer and its owner widget still exist. Keep view declared last.
struct ViewOfExample {
    explicit ViewOfExample(bool inset = false, float hEnd = 180.0f)
    {
        describeExampleImage(image, hEnd);
        view = std::make_unique<RecordingView>(&owner, nullptr, &image, inset);
    }
    // A size applied as a shown view would have it, without rendering.
    void size(int w, int h)
    {
        // Sets the fields directly, so no resize timer starts and no grid is built. A test that
        // needs the grid sets gridDirty and calls updateGrid itself. The new QImage has
        // uninitialised pixels until something is rendered.
        view->viewWidth = w;
        view->viewHeight = h;
        view->image = QImage(w, h, QImage::Format_RGB32);
    }
    QWidget owner;
    BubbleImage image;
    std::unique_ptr<RecordingView> view;
};

// 65793 is 0x010101, so the product repeats v in the red, green and blue bytes and leaves alpha 0:
// 106 gives 0x6A6A6A. It holds for v from 0 to 255; larger values would spill into the next byte.
unsigned int greyOf(int v) { return static_cast<unsigned int>(v) * 65793u; }

using RoomView = bubbletest::RoomViewOf<UkBubbleView>;

} // namespace

TEST(UkBubbleViewState, ANewViewStartsCentredFlatAtZoomOne)
{
    ViewOfExample v;
    EXPECT_EQ(v.view->centreColumn, 2525);
    EXPECT_EQ(v.view->centreRow, 2167);
    EXPECT_EQ(v.view->zoom, 1.0);
    EXPECT_TRUE(v.view->isFlatMode());
    EXPECT_TRUE(v.view->image.isNull());
    int a, b, c, d;
    v.view->getMarkedRectangle(&a, &b, &c, &d);
    // With nothing marked the four outputs add up to -4, as four values of -1 do.
    EXPECT_EQ(a + b + c + d, -4);
    EXPECT_FALSE(v.view->isPixelFlagged(0, 0));
}

// setViewMode(0) is refused without line geometry and leaves both mode and zoom alone. Once
// accepted, it sets zoom 2 and asks for the whole image at factor 1.
TEST(UkBubbleViewState, PerspectiveModeNeedsLineGeometry)
{
    ViewOfExample v;
    v.image.hasLineGeometry = false;
    v.view->setViewMode(0);
    EXPECT_TRUE(v.view->isFlatMode());
    EXPECT_EQ(v.view->zoom, 1.0);
    v.image.hasLineGeometry = true;
    // Drops what was recorded so far, so that front() below is the first request of the accepted
    // mode change.
    v.view->requests.clear();
    v.view->setViewMode(0);
    EXPECT_EQ(v.view->getViewMode(), 0);
    EXPECT_EQ(v.view->zoom, 2.0);
    ASSERT_FALSE(v.view->requests.empty());
    EXPECT_EQ(v.view->requests.front().factor, 1);
    EXPECT_EQ(v.view->requests.front().first, 0);
    // The last value is the image width, one more than the highest column index, 10099.
    EXPECT_EQ(v.view->requests.front().last, 10100);
}

TEST(UkBubbleViewState, CentresWrapByTheFullTurn)
{
    ViewOfExample v;
    // Set by hand to half the image width, which shows that wrapping goes by the turn and not by
    // the width. -10 becomes -10 + 5050 = 5040, and 12000 loses two turns to become 1900, so a
    // single correction would not be enough.
    v.image.columnsPerTurn = 5050;
    v.view->setCentre(-10, 5);
    EXPECT_EQ(v.view->centreColumn, 5040);
    EXPECT_EQ(v.view->centreRow, 5);
    v.view->setCentre(12000, 5);
    EXPECT_EQ(v.view->centreColumn, 12000 - 2 * 5050);
}

TEST(UkBubbleViewGeometry, TheInsetFlatGridSnapsToPowersOfTwo)
{
    // The zoom is rounded down to a power of two, not to the nearest one: 3 becomes 2 although 4
    // is just as close, and 40 becomes 32.
    for (auto [asked, snapped] : {std::pair{3.0, 2.0}, {40.0, 32.0}, {1.5, 1.0}, {9.0, 8.0}}) {
        ViewOfExample v(true);
        v.size(100, 100);
        v.view->zoom = asked;
        // The zoom was written straight into the field, so the grid has to be marked stale by hand
        // before updateGrid.
        v.view->gridDirty = true;
        v.view->updateGrid();
        EXPECT_EQ(v.view->zoom, snapped) << asked;
        EXPECT_EQ(v.view->gridWidth, 100);
        // The grid's centre cell holds the origin.
        const size_t centre = 50 + 50 * size_t(v.view->gridWidth);
        EXPECT_EQ(v.view->gridColumn[centre], v.view->gridOriginColumn);
        EXPECT_EQ(v.view->gridRow[centre], v.view->gridOriginRow);
    }
}

TEST(UkBubbleViewGeometry, AFlatViewNeverShowsPastTheImagesSides)
{
    ViewOfExample v;
    v.size(600, 400);
    // At zoom 1 a 600 pixel wide view reaches 300 columns to either side of its centre. The centre
    // is therefore held between 300 and 10100 - 300 = 9800, and 5000 passes unchanged.
    for (auto [asked, kept] : {std::pair{50, 300}, {10000, 9800}, {5000, 5000}}) {
        v.view->centreColumn = asked;
        v.view->requestVisibleColumns();
        EXPECT_EQ(v.view->centreColumn, kept) << asked;
        ASSERT_FALSE(v.view->requests.empty());
        // The request starts at the left edge of the corrected centre, for example 9800 - 300 =
        // 9500. back() is used because the requests of earlier rounds are still in the list.
        EXPECT_EQ(v.view->requests.back().first, kept - 300);
    }
}

TEST(UkBubbleViewGeometry, PixelsOutsideTheGridHaveNoImagePixel)
{
    ViewOfExample v(true);
    v.size(50, 40);
    v.view->gridDirty = true;
    v.view->updateGrid();
    // Column 0 and row 0 count as outside, just like x = 50 and y = 40 beyond the far edges. Loops
    // over view pixels have to start at 1 or check the result.
    for (Vector3i p : {Vector3i(0, 10, 0), Vector3i(10, 0, 0), Vector3i(50, 10, 0), Vector3i(10, 40, 0)}) {
        const Vector3i pixel = v.view->viewToImagePixel(p);
        // z tells whether there is an image pixel: 0 for a hit, -1 for none. x is 0 on a miss,
        // which is also a real column, so it cannot serve as the test.
        EXPECT_EQ(pixel.z, -1) << p.x << "," << p.y;
        EXPECT_EQ(pixel.x, 0);
    }
    EXPECT_EQ(v.view->viewToImagePixel(Vector3i(10, 10, 0)).z, 0);
}

TEST(UkBubbleViewGeometry, OnlyAPartialSweepRebuildsItsGridOnAHorizontalScroll)
{
    for (auto [hEnd, rebuilt] : {std::pair{180.0f, false}, {120.0f, true}}) {
        ViewOfExample v(false, hEnd);
        // The flag must be set before setViewMode(0), which would otherwise leave the view flat.
        v.image.hasLineGeometry = true;
        v.view->setViewMode(0);
        v.size(64, 48);
        v.view->gridDirty = true;
        v.view->updateGrid();
        // A mark in the grid that only a rebuild removes.
        v.view->gridRow[0] = 1234;
        v.view->scrollHorizontally(1);
        // Cell 0 still holding 1234 after the scroll means the grid was kept. The 180 degree sweep
        // keeps it, the 120 degree sweep builds it again.
        EXPECT_EQ(v.view->gridRow[0] != 1234, rebuilt) << hEnd;
    }
}

// In a flat view zoom counts image pixels per widget pixel, so zoomOut raises it. In perspective
// mode a larger zoom narrows the field of view, so zoomOut lowers it. The limits differ as well: 1
// to 32 here for the flat main view, 0.5 to 32 for perspective steps.
TEST(UkBubbleViewGeometry, ZoomStepsStayWithinTheirLimits)
{
    ViewOfExample flat;
    flat.size(600, 400);
    flat.view->zoom = 32;
    flat.view->zoomOut();
    EXPECT_EQ(flat.view->zoom, 32);
    flat.view->zoom = 16;
    flat.view->requests.clear();
    flat.view->zoomOut();
    EXPECT_EQ(flat.view->zoom, 32);
    ASSERT_FALSE(flat.view->requests.empty());
    // The columns are requested at the new zoom's factor, 32, not at the 16 that was in force
    // before the step.
    EXPECT_EQ(flat.view->requests.front().factor, 32);
    // A main view does not zoom below one image pixel per widget pixel.
    flat.view->zoom = 1;
    flat.view->zoomIn();
    EXPECT_EQ(flat.view->zoom, 1);

    ViewOfExample perspective;
    perspective.image.hasLineGeometry = true;
    perspective.view->setViewMode(0);
    perspective.size(64, 48);
    perspective.view->zoom = 32;
    perspective.view->zoomIn();
    EXPECT_EQ(perspective.view->zoom, 32);
    perspective.view->zoom = 2.0;
    perspective.view->zoomOut();
    // A single step from 2.0 already lands on the lower limit of 0.5, and the next one stays
    // there.
    EXPECT_EQ(perspective.view->zoom, 0.5);
    perspective.view->zoomOut();
    EXPECT_EQ(perspective.view->zoom, 0.5);
    perspective.view->zoomBy(100.0f);
    EXPECT_EQ(perspective.view->zoom, 32);
    perspective.view->zoomBy(-100.0f);
    // zoomBy has a higher floor than zoomOut: it stops at 1, not at 0.5.
    EXPECT_EQ(perspective.view->zoom, 1);
}

TEST(UkBubbleViewGeometry, ADragBelowOnePixelMovesOnceEnoughHasGathered)
{
    // A region window's view zooms below one; the base grid would snap it
    // back to one.
    struct RegionView : RecordingView {
        using RecordingView::RecordingView;
        void buildFlatGrid() override { }
    };
    QWidget owner;
    BubbleImage image;
    describeExampleImage(image);
    // Stands in for ViewOfExample, whose constructor makes a plain RecordingView. It is declared
    // after owner and image, so its view is destroyed before them.
    struct {
        BubbleImage& image;
        std::unique_ptr<RecordingView> view;
        void size(int w, int h)
        {
            view->viewWidth = w;
            view->viewHeight = h;
        }
    } v {image, std::make_unique<RegionView>(&owner, nullptr, &image, true)};
    v.size(100, 100);
    v.view->zoom = 0.25;
    // The remainders are static and shared by all views, so a drag in another test could leave a
    // value here that shifts the counts below.
    UkBubbleView::dragRemainderX = UkBubbleView::dragRemainderY = 0;
    const int start = v.view->centreColumn;
    // At zoom 0.25 one image column takes four widget pixels. 3 + 1 = 4 gathered pixels do not
    // move the view yet; the fifth takes the sum past four, which moves the centre by one column
    // and leaves 1 as remainder.
    v.view->dragView(3, 0);
    v.view->dragView(1, 0);
    EXPECT_EQ(v.view->centreColumn, start);
    v.view->dragView(1, 0);
    EXPECT_EQ(v.view->centreColumn, start + 1);
    EXPECT_EQ(UkBubbleView::dragRemainderX, 1);
    v.view->rotation = 2;
    // With rotation 2 the vertical direction is reversed, so -9 raises the row. 9 * 0.25 = 2.25,
    // of which the whole part, 2, is applied.
    v.view->dragView(0, -9);
    EXPECT_EQ(v.view->centreRow, 2167 + 2);
}

TEST(UkBubbleViewColours, GreyRampsFollowTheTwoSlopes)
{
    ViewOfExample v;
    // A reference to the view's own table, so the checks after each buildColourTables call see the
    // new contents without fetching it again.
    const auto& table = v.view->getColourTable();
    // The default ramp matches a slope of 1.0625 with the fraction cut off: 100 gives 106.25, so
    // 106, and 239 gives 253.9, so 253.
    EXPECT_EQ(table[100], greyOf(106));
    EXPECT_EQ(table[239], greyOf(253));
    v.view->buildColourTables(2.0, 1.0);
    // The first slope runs up to code 80 and the second continues from there: 80 * 2 = 160, then
    // 160 + (160 - 80) * 1 = 240. Code 239 would reach 319 and is held at 254.
    EXPECT_EQ(table[79], greyOf(158));
    EXPECT_EQ(table[80], greyOf(160));
    EXPECT_EQ(table[160], greyOf(240));
    EXPECT_EQ(table[239], greyOf(254));
    // Marker codes in fixed colours, alpha 0; the GL table is a copy.
    EXPECT_EQ(table[240], 0xFF0000u);
    EXPECT_EQ(table[252], 0x66CDAAu);
    EXPECT_EQ(table[255], 0xFF1493u);
    EXPECT_EQ(v.view->getGlColourTable(), table);
    // Built in sphere mode the marker colours have red and blue exchanged.
    v.view->sphereMode = true;
    // The tables are rebuilt because changing sphereMode alone leaves the existing entries as they
    // are.
    v.view->buildColourTables(1.0625, 1.0625);
    EXPECT_EQ(table[240], 0x0000FFu);
    EXPECT_EQ(table[255], 0x9314FFu);
    // Greys look the same in both orders, since their red and blue bytes are equal.
    EXPECT_EQ(table[100], greyOf(106));
}

TEST(UkBubbleViewColours, APaletteImageGivesTheGlTableRedAndBlueExchanged)
{
    BubbleImage image;
    describeExampleImage(image);
    // The colour mode and palette must be in place before the view is constructed, as the tables
    // are read right afterwards with no rebuild in between.
    image.colourMode = 2;
    for (int i = 0; i < 256; ++i)
        image.palette[i] = static_cast<std::int32_t>(0xFF000000u | (unsigned(i) << 16) | (unsigned(255 - i)));
    QWidget owner;
    UkBubbleView view(&owner, nullptr, &image, false);
    // Entry 10 has red 10 (0x0A) and blue 245 (0xF5). The GL table swaps these two and keeps alpha
    // and green.
    EXPECT_EQ(view.getColourTable()[10], 0xFF0A00F5u);
    EXPECT_EQ(view.getGlColourTable()[10], 0xFFF5000Au);
}

TEST(UkBubbleViewRender, AFlatViewShowsTheColoursOfTheCodesItMapsTo)
{
    RoomView room(200, 120);
    UkBubbleView& view = *room.view;
    // The fixture has already applied the pending resize. With the timer still running, the image
    // would not have its final size yet.
    ASSERT_EQ(view.resizeTimerId, 0);
    ASSERT_EQ(view.image.size(), QSize(200, 120));
    const unsigned char* codes = room.image->getCodes();
    int checked = 0;
    // Starts at 1 because view row 0 and column 0 map to no image pixel, which would fail the z
    // check.
    for (int y = 1; y < 120; y += 7)
        for (int x = 1; x < 200; x += 5) {
            const Vector3i pixel = view.viewToImagePixel(Vector3i(x, y, 0));
            ASSERT_EQ(pixel.z, 0);
            const unsigned char code = codes[pixel.x + pixel.y * room.image->getWidth()];
            const unsigned int colour = view.getColourTable()[code];
            // Table colour 0 is drawn as dark red. Other entries only gain full alpha, because an
            // RGB32 image reads back as opaque while the grey and marker entries carry alpha 0.
            const QRgb expected = colour == 0 ? 0xFF400000u : (colour | 0xFF000000u);
            ASSERT_EQ(view.image.pixel(x, y), expected) << x << "," << y;
            ++checked;
        }
    // The loops visit 17 rows of 40 columns, 680 samples, so this guards against a loop that
    // hardly runs.
    EXPECT_GT(checked, 500);
    // What the drawing area paints is the rendered image.
    const QImage painted = view.drawingArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab() returns device pixels, so the sizes agree only at a device pixel ratio of 1.
    ASSERT_EQ(painted.size(), view.image.size());
    EXPECT_EQ(painted, view.image.convertToFormat(QImage::Format_RGB32));
}

TEST(UkBubbleViewRender, ColourZeroShowsDarkRedOnScreenAndStaysZeroInBuffers)
{
    BubbleImage image;
    image.setTileSize(4);
    // Only the size, angles and a range tile are set; no codes are written, so the rendered pixels
    // take colour 0.
    ASSERT_NE(image.open("", 64, 32), nullptr);
    image.setAngles(0.0f, 180.0f, 0.0f, 90.0f);
    image.setRangeTile(0, 1000);
    QWidget owner;
    UkBubbleView view(&owner, nullptr, &image, true);
    view.viewWidth = 16;
    view.viewHeight = 8;
    view.image = QImage(16, 8, QImage::Format_RGB32);
    view.gridDirty = true;
    view.renderImage();
    EXPECT_EQ(view.image.pixel(3, 3), 0xFF400000u);

    // Filled with -1 so that a 0 found later was really written by renderToBuffers and is not left
    // over from the allocation.
    std::vector<int> colours(16 * 8, -1);
    std::vector<float> ranges(16 * 8, -1.0f);
    view.sphereMode = true;
    view.renderToBuffers(colours.data(), ranges.data());
    EXPECT_EQ(colours[0], 0);
    // Rows go into the buffers from the bottom of the view up.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const Vector3i pixel = view.viewToImagePixel(Vector3i(x, y, 0));
            if (pixel.z != 0)
                continue;
            // The buffers receive the image's range plus 0.03, not the bare range.
            const float expected = image.rangeAt(pixel.x, pixel.y) + 0.03f;
            // View row y lands in buffer row 7 - y, so view pixel (3, 1) is at 3 + 6 * 16 = 99.
            EXPECT_FLOAT_EQ(ranges[size_t(x) + size_t(7 - y) * 16], expected) << x << "," << y;
        }
}

TEST(UkBubbleViewRender, NothingIsPaintedBeforeTheFirstResize)
{
    struct CountingView : UkBubbleView {
        using UkBubbleView::UkBubbleView;
        void drawOverlays(QPainter* painter) override
        {
            ++overlayPaints;
            // Kept only to be compared with null afterwards. It must not be dereferenced once the
            // paint is over.
            painterDuringPaint = painter;
        }
        int overlayPaints = 0;
        QPainter* painterDuringPaint = nullptr;
    };
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan, 64, 32);
    std::unique_ptr<BubbleImage> image(buildBubbleImage(&scan, "", nullptr, 1, true));
    QWidget owner;
    CountingView view(&owner, nullptr, image.get(), true);
    view.switchToSphereView(true);
    // The view has an image and is in sphere view but has no applied size, so rendering leaves its
    // QImage null and the following paint skips the overlays.
    view.renderImage();
    view.drawingArea->grab();
    EXPECT_TRUE(view.image.isNull());
    EXPECT_EQ(view.overlayPaints, 0);

    view.resize(40, 20);
    owner.show();
    bubbletest::applyPendingResize(view);
    view.drawingArea->grab();
    // At least one, not exactly one, since showing the owner may cause paints besides the grab.
    EXPECT_GE(view.overlayPaints, 1);
    EXPECT_NE(view.painterDuringPaint, nullptr);
    // The painter lives only for the paint.
    EXPECT_EQ(view.painter, nullptr);
    EXPECT_EQ(view.drawingArea->painter, nullptr);
}

TEST(UkBubbleViewMapping, FieldOfViewFollowsTheZoom)
{
    ViewOfExample v;
    v.view->zoom = 1.0;
    // The angle is 2 * atan(1 / zoom): 90 degrees at zoom 1, and 2 * atan(0.5) = 53.13 degrees at
    // zoom 2.
    EXPECT_NEAR(v.view->getFieldOfView(), 90.0, 1e-3);
    v.view->zoom = 2.0;
    EXPECT_NEAR(v.view->getFieldOfView(), 53.1301, 1e-3);
}

TEST(UkBubbleViewMapping, PointsProjectIntoTheViewOrNowhere)
{
    ViewOfExample v;
    v.size(200, 100);
    Vector3f centre, tl, bl, tr, br;
    v.view->getCurrentCorners(&centre, &tl, &bl, &tr, &br, 200, 100);
    int x = -1, y = -1;
    // The factor 12 only moves the point along its ray; the projection depends on direction, not
    // on distance.
    v.view->get3DLocationInBubble(&x, &y, centre * 12.0f);
    EXPECT_EQ(x, static_cast<int>(std::floor(200 / 2 - 0.5)));
    EXPECT_EQ(y, static_cast<int>(std::floor(100 / 2 - 0.5)));
    // The corners land on the corners.
    v.view->get3DLocationInBubble(&x, &y, tl * 3.0f);
    // Positions are shifted by half a pixel and rounded down. The left edge is at -0.5 and gives
    // -1, the right edge at 199.5 gives 199.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    v.view->get3DLocationInBubble(&x, &y, br);
    EXPECT_EQ(x, 199);
    EXPECT_EQ(y, 99);
    // A point behind the viewer has no place in the view, and x is reported as -1.
    v.view->get3DLocationInBubble(&x, &y, centre * -4.0f);
    EXPECT_EQ(x, -1);
    // A view looking nearly straight down still gives finite positions.
    v.view->centreRow = static_cast<int>(4334 * 0.99);
    // -7 is a marker: if it is still there after the call, no position was written.
    x = y = -7;
    Vector3f downCentre, a, b, c, d;
    v.view->getCurrentCorners(&downCentre, &a, &b, &c, &d, 200, 100);
    v.view->get3DLocationInBubble(&x, &y, downCentre + b * 0.1f);
    EXPECT_NE(x, -7);
    EXPECT_LT(std::abs(x), 100000);
}

TEST(UkBubbleViewMapping, ScanAndWorldPointsThroughATransformWithATranslation)
{
    ViewOfExample v;
    // A quarter turn about z, then (10, -4, 2.5), translation in the last
    // column.
    const double scanToWorld[16] = {0, -1, 0, 10, 1, 0, 0, -4, 0, 0, 1, 2.5, 0, 0, 0, 1};
    v.view->setScanTransform(scanToWorld);
    // The rotation takes (1, 2, 3) to (-2, 1, 3), and adding the translation gives (8, -3, 5.5).
    // Reading the matrix by columns would give a different result.
    const Vector3d world = v.view->scanToWorldPoint(Vector3d(1, 2, 3));
    EXPECT_NEAR(world.x, 8.0, 1e-12);
    EXPECT_NEAR(world.y, -3.0, 1e-12);
    EXPECT_NEAR(world.z, 5.5, 1e-12);
    const Vector3d back = v.view->worldToScanPoint(world);
    EXPECT_NEAR(back.x, 1.0, 1e-9);
    EXPECT_NEAR(back.y, 2.0, 1e-9);
    EXPECT_NEAR(back.z, 3.0, 1e-9);
    // Without setScanTransform the points pass through unchanged.
    ViewOfExample untransformed;
    EXPECT_EQ(untransformed.view->scanToWorldPoint(Vector3d(1, 2, 3)).x, 1.0);
}

TEST(UkBubbleViewMapping, FittingTwoPointsOnOneRowMovesTheCentreOnly)
{
    ViewOfExample v;
    v.size(200, 100);
    Vector3f a, b;
    v.image.pixelToDirection(1000, 2000, a);
    v.image.pixelToDirection(1200, 2000, b);
    v.view->zoom = 1.5;
    // The factor 5 shows that only the directions matter. Both points lie on row 2000, so the zoom
    // stays as it was and the centre goes to the middle column, (1000 + 1200) / 2 = 1100.
    v.view->fitViewToPoints(a * 5.0f, b * 5.0f);
    EXPECT_EQ(v.view->zoom, 1.5);
    EXPECT_NEAR(v.view->centreColumn, 1100, 2);
    // Now the points share column 1000 and lie 200 rows apart, which does make the view choose a
    // new zoom, at most 4.
    v.image.pixelToDirection(1000, 1800, b);
    v.view->fitViewToPoints(a, b);
    EXPECT_NE(v.view->zoom, 1.5);
    EXPECT_LE(v.view->zoom, 4.0);
}

TEST(UkBubbleViewEvents, ResizesSettleOnTheLastSize)
{
    ViewOfExample v;
    v.owner.show();
    // Sending the event directly does not itself resize the widget; the view takes the new size
    // from the event. The size is only noted and a timer started, so a quick series of resizes
    // leads to one new image.
    QResizeEvent first(QSize(300, 200), QSize(0, 0));
    QApplication::sendEvent(v.view.get(), &first);
    const int firstTimer = v.view->resizeTimerId;
    EXPECT_NE(firstTimer, 0);
    QResizeEvent second(QSize(320, 210), QSize(300, 200));
    QApplication::sendEvent(v.view.get(), &second);
    EXPECT_NE(v.view->resizeTimerId, 0);
    EXPECT_NE(v.view->image.size(), QSize(320, 210));
    bubbletest::applyPendingResize(*v.view);
    EXPECT_EQ(v.view->resizeTimerId, 0);
    EXPECT_EQ(v.view->image.size(), QSize(320, 210));
    // Applying the size also starts the refresh timer.
    EXPECT_NE(v.view->refreshTimerId, 0);
    // The same size again starts nothing.
    QResizeEvent same(QSize(320, 210), QSize(320, 210));
    QApplication::sendEvent(v.view.get(), &same);
    EXPECT_EQ(v.view->resizeTimerId, 0);
}

TEST(UkBubbleViewEvents, APerspectiveDragKeepsToTheAxisItStartedOn)
{
    // The vertical move is 5 pixels in both cases. A tie of 5 to 5 locks the vertical axis; the
    // horizontal one needs a strictly larger distance, here 6.
    for (auto [dx, horizontal] : {std::pair{5, false}, {6, true}}) {
        ViewOfExample v;
        v.image.hasLineGeometry = true;
        v.view->setViewMode(0);
        v.size(64, 48);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &press);
        // Qt reports a move with no causing button and lists the held ones separately, hence
        // NoButton followed by LeftButton.
        QMouseEvent move(QEvent::MouseMove, QPointF(30 - dx, 25), QPointF(30 - dx, 25), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &move);
        EXPECT_EQ(v.view->dragLockedHorizontal, horizontal) << dx;
        EXPECT_EQ(v.view->dragLockedVertical, !horizontal) << dx;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &release);
        EXPECT_FALSE(v.view->dragLockedHorizontal || v.view->dragLockedVertical);
        // This flag is static, so one left set would carry over into other views and later tests.
        EXPECT_FALSE(UkBubbleView::leftButtonDown);
    }
}

TEST(UkBubbleViewEvents, ReleasingAKeyKeepsTheNextMoveFromJumping)
{
    ViewOfExample v;
    v.size(64, 48);
    v.view->lastMouseX = 10;
    v.view->lastMouseY = 10;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(v.view.get(), &release);
    EXPECT_TRUE(v.view->ignoreNextMove);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), QPointF(40, 40), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The first move after the key release is swallowed: it clears the flag but does not record
    // its position, so the old 10 remains. The same event sent again is handled normally.
    QApplication::sendEvent(v.view.get(), &move);
    EXPECT_EQ(v.view->lastMouseX, 10);
    EXPECT_FALSE(v.view->ignoreNextMove);
    QApplication::sendEvent(v.view.get(), &move);
    EXPECT_EQ(v.view->lastMouseX, 40);
}

TEST(UkBubbleViewEvents, ArrowKeysMoveAnInsetByOneUnitAndAMainViewByFifty)
{
    // The start centre is far from the image's sides compared with the 64 pixel view, so the side
    // limit does not cut the steps short.
    for (auto [inset, step] : {std::pair{true, 1}, {false, 50}}) {
        ViewOfExample v(inset);
        v.size(64, 48);
        const int column = v.view->centreColumn;
        const int row = v.view->centreRow;
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &right);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &down);
        EXPECT_EQ(v.view->centreColumn, column + step) << inset;
        EXPECT_EQ(v.view->centreRow, row + step) << inset;
    }
}

TEST(UkBubbleViewEvents, TheWheelZoomsAFlatViewOutUntilItShowsHalfTheImage)
{
    ViewOfExample v;
    v.size(600, 400);
    auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.view.get(), &wheel);
    };
    std::vector<double> zooms;
    for (int i = 0; i < 6; ++i) {
        // One wheel notch is a delta of 120; a negative delta zooms out.
        turn(-120);
        zooms.push_back(v.view->zoom);
    }
    // At zoom 8 the 600 pixel view spans 4800 columns, less than half of 10100, so another step is
    // allowed. At 16 it spans 9600 and the wheel stops, although zoomOut called directly goes on
    // to 32.
    EXPECT_EQ(zooms, (std::vector<double> {2, 4, 8, 16, 16, 16}));
    for (int i = 0; i < 6; ++i)
        turn(120);
    // Four notches lead from 16 back to 1, and the remaining two have no effect.
    EXPECT_EQ(v.view->zoom, 1.0);
}
