// The stroke font's glyphs drawn from their display lists: each stays
// inside its cell, and a text of every character draws each in turn.

#include "DxfReadFixture.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>

using namespace dxftest;

namespace {

// Side of the square framebuffer in pixels. A margin of 16 plus the font's height of 122 reaches
// 138, so a whole cell fits with room to spare above it.
constexpr int Size = 160;

class DxfFont : public OffscreenGlTest, public DxfReading {
protected:
    DxfFont()
        : OffscreenGlTest(Size)
    {
    }
};

} // namespace

TEST_F(DxfFont, EveryGlyphDrawsInsideItsCell)
{
    DXFCharsSet& font = *reader.getCharsSet();
    // Parsing has to come first: the vertical extent, the widths and the list ids read below are
    // all results of it.
    ASSERT_EQ(font.parseCharsSet(), 0);
    const int minY = font.getMinY(), maxY = font.getMaxY();
    // One font unit a pixel: the cell [0, width - 1] x [minY, maxY] lies at
    // pixels [16, 16 + width - 1] x [16, 16 + 122].
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view spans Size units over Size pixels and starts 16 units left of and below the cell,
    // so strokes that stray over those edges are seen and counted instead of being clipped away.
    glOrtho(-16, Size - 16, minY - 16, minY - 16 + Size, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    for (int g = 0; g < font.getCount(); ++g) {
        SCOPED_TRACE(std::string("glyph ") + font.getCharacters()[g]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glCallList(GLuint(font.getListIds()[g]));
        glFinish();
        const QImage image = fbo->toImage();
        const int width = font.getWidths()[g];
        int inside = 0, outside = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                // QImage counts rows from the top and OpenGL from the bottom, hence the flipped
                // row. Drawing is white on black, so the red channel alone tells a lit pixel.
                if (qRed(image.pixel(x, Size - 1 - y)) == 0)
                    continue;
                // One pixel of slack on every side allows for rasterising: a glyph 62 wide may
                // light columns 15 to 78.
                const bool in = x >= 16 - 1 && x <= 16 + width && y >= 16 - 1 && y <= 16 + (maxY - minY) + 1;
                ++(in ? inside : outside);
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(DxfFont, ATextOfEveryCharacterAndTheBoxOfAMissingOne)
{
    std::string all;
    for (char c = '$'; c <= '~'; ++c)
        all += c;
    DxfText t;
    // The 91 characters fill three rows of 23 and a last one of 22, at heights 150, 130, 110 and
    // 90.
    for (int row = 0; row < 4; ++row)
        t.pair(0, "TEXT").pair(8, "0").pair(10, 2.0).pair(20, 150.0 - 20 * row).pair(30, 0.0).pair(40, 10.0)
            .pair(1, all.substr(row * 23, 23));
    t.pair(0, "TEXT").pair(8, "0").pair(10, 2.0).pair(20, 60.0).pair(30, 0.0).pair(40, 10.0).pair(1, "# #");
    ASSERT_TRUE(writeFile(path("font.dxf"), drawingWithEntities(t.str())));
    drawing = std::make_unique<DXFDrawing>(path("font.dxf"), 1.0f);
    ASSERT_EQ(readDxfPlan(reader, viewer, *drawing, false), 0);
    // A window of 160 by 160 units on 160 pixels makes a drawing unit one pixel, so the checks
    // below use drawing coordinates directly.
    drawing->setWindowMinEdgeCorner(Vector3f(0, 0, 0));
    drawing->setWindowMaxEdgeCorner(Vector3f(160, 160, 0));
    drawing->plotFromGLList(false);
    glFinish();
    const QImage image = fbo->toImage();
    if (const char* dirName = std::getenv("ORV_PLOT_DIR"))
        image.convertToFormat(QImage::Format_RGB32).save(QDir(dirName).filePath("font.png"));
    const auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += qRed(image.pixel(x, Size - 1 - y)) != 0;
        return n;
    };
    for (int row = 0; row < 4; ++row)
        EXPECT_GT(lit(2, 150 - 20 * row, 158, 159 - 20 * row), 100) << row;
    // "#" has no glyph: an outline box one cell wide (53 / 122 of the
    // height) and nothing inside it; the space only advances.
    const int cell = int(10.0 * 53 / 122);
    // The cell comes to int(4.34) = 4 pixels, so more than 2 must be lit along the bottom edge,
    // and the inside check covers the single column x = 4.
    EXPECT_GT(lit(2, 59, 2 + cell, 61), cell - 2) << "the box's bottom";
    EXPECT_EQ(lit(4, 62, cell, 68), 0) << "an empty box";
}
