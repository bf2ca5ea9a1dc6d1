// Drawing and picking sampled clouds and cloud masks in an off-screen GL
// context: the name a GL_SELECT pick returns is the cell or pixel under the
// cursor, and the colours follow the grey bytes.

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "tests/scanimage/CloudScan.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr int Size = 64;

// A 8 x 6 scan whose pixel (c, r) lies at (c, r, 0): with the orthographic
// view below each pixel's point is drawn at window pixel (4 + 8c, 4 + 8r).
struct GridScan : CloudTestScan {
    GridScan()
        : CloudTestScan(8, 6)
    {
        setPoints([](int c, int r) { return Vector3f(float(c), float(r), 0); });
        setIntensities([](int c, int r) { return uint16_t(64 * (8 * r + c)); });
    }
};

class CloudDrawing : public OffscreenGlTest {
protected:
    CloudDrawing()
        : OffscreenGlTest(Size)
    {
    }
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (HasFatalFailure())
            return;
        glPointSize(1);
        setProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // World x from -0.5 to 7.5 and y from -0.5 to 7.5 over the window.
    static void setProjection()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.5, 7.5, -0.5, 7.5, -1, 1);
    }

    // Names of the hits of a 3 x 3 pick window centred on window pixel (x, y).
    template <class Draw> std::vector<GLuint> pick(int x, int y, Draw draw)
    {
        return pickNames(
            x, y, [] { glOrtho(-0.5, 7.5, -0.5, 7.5, -1, 1); }, [] { setProjection(); }, draw);
    }

    std::array<int, 3> pixel(int x, int y)
    {
        const auto rgba = rgbaAt(x, y);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

struct QuietCout {
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~QuietCout() { std::cout.rdbuf(old); }
};

} // namespace

TEST_F(CloudDrawing, CartImagePickReturnsTheCellUnderTheCursor)
{
    GridScan scan;
    scan.invalidate(1, 1);
    CartImage cart;
    ASSERT_TRUE(cart.allocate(8, 6, 0, 0, 8, 6, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, true);
    QuietCout quiet;
    for (const auto& cr : std::vector<std::array<int, 2>>{{3, 2}, {0, 0}, {7, 5}}) {
        const std::vector<GLuint> names = pick(4 + 8 * cr[0], 4 + 8 * cr[1], [&] { cart.drawForPicking(0, 1); });
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(int(names[0]), cr[0] + 8 * cr[1]);
        cart.pickedCell = int(names[0]);
        int column, row;
        cart.getPickedPixel(column, row);
        EXPECT_EQ(column, cr[0]);
        EXPECT_EQ(row, cr[1]);
    }
    // The invalid pixel is not drawn, so nothing is hit there.
    EXPECT_TRUE(pick(4 + 8, 4 + 8, [&] { cart.drawForPicking(0, 1); }).empty());
    EXPECT_EQ(quiet.sink.str(), "1 47\n1 47\n1 47\n1 47\n");
}

TEST_F(CloudDrawing, CartImageDrawsGreyOrYellowGrey)
{
    GridScan scan;
    CartImage cart;
    ASSERT_TRUE(cart.allocate(8, 6, 0, 0, 8, 6, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, true);
    cart.grey[2 + 8 * 3] = 128;
    cart.draw(0);
    EXPECT_EQ(pixel(4 + 16, 4 + 24), (std::array<int, 3>{128, 128, 128}));
    glClear(GL_COLOR_BUFFER_BIT);
    cart.draw(1);
    EXPECT_EQ(pixel(4 + 16, 4 + 24), (std::array<int, 3>{128, 128, 0}));
}

TEST_F(CloudDrawing, CloudPickReturnsThePixelUnderTheCursor)
{
    GridScan scan;
    CartImage cart;
    ASSERT_TRUE(cart.allocate(8, 6, 0, 0, 8, 6, 1, 1, &scan));
    uint8_t table[1024] = {};
    cart.fill(table, 0, true);
    scan.cart = &cart;
    // A cloud over columns 2..6, rows 1..4 (a size not a multiple of its
    // steps 2 and 2).
    CloudMask cloud(2, 1, 5, 4, 8, 6, 2, 2);
    cloud.clear();
    cloud.add(1, 6);
    cloud.add(3, 4);
    cloud.attachToScannerScan(&scan);
    const std::vector<GLuint> hit = pick(4 + 8 * 6, 4 + 8 * 1, [&] { cloud.drawForPicking(); });
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(int(hit[0]), 1 * 8 + 6);
    const std::vector<GLuint> other = pick(4 + 8 * 4, 4 + 8 * 3, [&] { cloud.drawForPicking(); });
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(int(other[0]), 3 * 8 + 4);
    EXPECT_TRUE(pick(4 + 8 * 2, 4 + 8 * 1, [&] { cloud.drawForPicking(); }).empty());

    cart.grey[1 * 8 + 6] = 128;
    cloud.draw();
    EXPECT_EQ(pixel(4 + 48, 4 + 8), (std::array<int, 3>{0, 128, 0}));
    cloud.setVisible(false);
    EXPECT_TRUE(pick(4 + 8 * 6, 4 + 8 * 1, [&] { cloud.drawForPicking(); }).empty());
}

namespace {

// A scan whose valid pixels are exactly the bits of a mask narrower than
// the image (so the columns beyond it are never valid), answered through
// the mask the drawing may read directly.
struct MaskedScan : CloudTestScan {
    MaskedScan(int w, int h)
        : CloudTestScan(w, h)
        , valid("valid", 0, w - 3, h)
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w - 3; ++c)
                if ((c * 7 + r * 3) % 11 == 0)
                    valid.clearBit(r, c);
    }
    bool isPixelValid(int row, int column) const override { return valid.testBit(row, column) != 0; }
    const ImageMask* getValidityMask() const override { return &valid; }
    ImageMask valid;
};

std::vector<unsigned char> framePixels(int size)
{
    glFinish();
    std::vector<unsigned char> rgba(std::size_t(size) * std::size_t(size) * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// What each valid cell of cart would be drawn as, one glVertex at a time,
// column by column.
void drawCartOneByOne(const CartImage& cart, ScanImage& scan, int mode)
{
    glBegin(GL_POINTS);
    for (int i = 0; i < cart.nCols; ++i)
        for (int j = 0; j < cart.nRows; ++j) {
            if (!scan.isPixelValid(cart.originRow + j * cart.rowStep, cart.originCol + i * cart.colStep))
                continue;
            const int cell = i + j * cart.nCols;
            const float x = cart.grey[cell] * 0.00390625f;
            glColor3f(x, x, mode == 1 ? 0.0f : x);
            glVertex3fv(&cart.cells[cell].x);
        }
    glEnd();
}

} // namespace

TEST_F(CloudDrawing, CartImageDrawsTheSamePixelsAsPointByPoint)
{
    // Far more cells than the window has pixels, many at the same pixel
    // and depth with other greys, where the order of drawing decides; and
    // enough rows that the cells are handed over in several runs.
    constexpr int w = 460, h = 400;
    MaskedScan scan(w, h);
    CartImage cart;
    // Every second column from column 1, every row from row 2.
    const int nCols = (w - 1) / 2, nRows = h - 2;
    ASSERT_TRUE(cart.allocate(w, h, 1, 2, nCols, nRows, 2, 1, &scan));
    for (int j = 0; j < nRows; ++j)
        for (int i = 0; i < nCols; ++i) {
            const int cell = i + j * nCols;
            cart.cells[cell] = Vector3f(float((i * 5 + j * 3) % 64) / 8.0f - 0.45f,
                                        float((i + j * 7) % 64) / 8.0f - 0.45f, float((i + j) % 3) * 0.25f);
            cart.grey[cell] = uint8_t((i * 37 + j * 11) % 256);
        }
    for (bool depth : {false, true})
        for (int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "depth test " << depth << ", mode " << mode);
            if (depth) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawCartOneByOne(cart, scan, mode);
            GLfloat expectedColour[4], colour[4];
            glGetFloatv(GL_CURRENT_COLOR, expectedColour);
            const auto expected = framePixels(Size);
            glColor3f(0.5f, 0.25f, 0.125f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            cart.draw(mode);
            EXPECT_TRUE(framePixels(Size) == expected);
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_TRUE(std::equal(colour, colour + 4, expectedColour));
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        }
    glDisable(GL_DEPTH_TEST);
}

TEST_F(CloudDrawing, CartImageRedrawsWhatChangedSinceItsLastFrame)
{
    // Each pixel (c, r) of a 16 x 12 scan lies at (c, r, 0), four window
    // pixels from its neighbours, so that every change below shows.
    constexpr int w = 16, h = 12;
    MaskedScan scan(w, h);
    scan.setPoints([](int c, int r) { return Vector3f(float(c), float(r), 0); });
    scan.setIntensities([](int c, int r) { return uint16_t(64 * (4 * (c + w * r) % 1024)); });
    uint8_t ramp[1024];
    uint8_t inverted[1024];
    for (int i = 0; i < 1024; ++i) {
        ramp[i] = uint8_t(i / 4);
        inverted[i] = uint8_t(255 - i / 4);
    }
    CartImage cart;
    ASSERT_TRUE(cart.allocate(w, h, 0, 0, w, h, 1, 1, &scan));
    cart.fill(ramp, 0, false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, 15.5, -0.5, 15.5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    int mode = 0;
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"a kept pixel masked out", [&] { scan.valid.clearBit(5, 6); }},
        {"a masked pixel kept again", [&] { scan.valid.setBit(5, 6); }},
        {"the first and the last pixel masked out", [&] {
             scan.valid.clearBit(0, 0);
             scan.valid.clearBit(h - 1, w - 4);
         }},
        {"grey bytes refilled", [&] { cart.refillGrey(inverted, 0); }},
        {"new intensity limits", [&] { cart.setIntensityLimits(100, 30000, ramp, 0); }},
        {"points filled anew", [&] {
             scan.setPoints([](int c, int r) { return Vector3f(float(c), float(r + 2), 0); });
             cart.fill(ramp, 0, false);
         }},
        {"a cell written directly and announced", [&] {
             cart.cells[3 + 2 * cart.nCols] = Vector3f(12, 1, 0);
             cart.grey[3 + 2 * cart.nCols] = 200;
             cart.contentChanged();
         }},
        {"highlighted", [&] { mode = 1; }},
        {"sampled anew every second column and row", [&] {
             ASSERT_TRUE(cart.allocate(w, h, 1, 0, (w - 1) / 2, h / 2, 2, 2, &scan));
             cart.fill(ramp, 0, false);
         }},
        {"sampled anew over fewer rows", [&] {
             ASSERT_TRUE(cart.allocate(w, h, 0, 3, w, 4, 1, 1, &scan));
             cart.fill(ramp, 0, false);
             mode = 0;
         }},
    };
    auto frame = [&](bool oneByOne) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (oneByOne)
            drawCartOneByOne(cart, scan, mode);
        else
            cart.draw(mode);
        return framePixels(Size);
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto before = frame(false);
        EXPECT_TRUE(before == frame(true));
        EXPECT_TRUE(frame(false) == before); // drawn again unchanged
        change.apply();
        const auto expected = frame(true);
        EXPECT_FALSE(expected == before);
        EXPECT_TRUE(frame(false) == expected);
    }
    setProjection();
}
