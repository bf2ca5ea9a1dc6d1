// Drawings compiled into display lists and plotted, read back as pixels:
// layer and entity colours, BYBLOCK colours through nested inserts, layers
// switched off, texts, the isometric set-up with its overlay call and the
// vertex counts of curves (the hooked plan: DXFHookedGlTest).

#include "DxfPeerHelpers.h"
#include "DxfReadFixture.h"

#include "plans/DXFViewer.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <array>
#include <cstdlib>

namespace dxfplotgltest {

using namespace dxftest;

namespace {

// The factor 2 is also written out in colourNear and count, and load sets the window's 100 units,
// so this size can't change alone.
constexpr int Size = 200; // the window 0..100 drawing units, 2 pixels a unit

using Rgb = std::array<int, 3>;
// Compared channel by channel for equality: a blended or dimmed pixel counts as none of these.
const Rgb Red{255, 0, 0}, Yellow{255, 255, 0}, Green{0, 255, 0}, Cyan{0, 255, 255}, Magenta{255, 0, 255},
    White{255, 255, 255}, Black{0, 0, 0};

// A test loads a drawing, plots it and then grabs. colourNear and count look only at image, which
// grab fills, so anything plotted after a grab stays unseen until the next one.
class DxfPlot : public OffscreenGlTest, public DxfReading {
protected:
    DxfPlot()
        : OffscreenGlTest(Size)
    {
    }

    // Reads and compiles the drawing as the plan views do.
    void load(const std::string& text, bool invert = false)
    {
        ASSERT_TRUE(writeFile(path("plan.dxf"), text));
        drawing = std::make_unique<DXFDrawing>(path("plan.dxf"), 1.0f);
        int status = 0;
        ASSERT_EQ(readDxfPlan(reader, viewer, *drawing, invert, &status), 0) << status;
        // These corners give the scale the pixel helpers rely on: 100 units across 200 pixels.
        drawing->setWindowMinEdgeCorner(Vector3f(0, 0, 0));
        drawing->setWindowMaxEdgeCorner(Vector3f(100, 100, 0));
    }

    void grab(const char* name)
    {
        // Lets the pending GL commands finish before the pixels are read.
        glFinish();
        image = fbo->toImage();
        // With ORV_PLOT_DIR set, each grabbed picture is also kept there as a PNG, without its
        // alpha channel. Unset, nothing is written.
        if (const char* dirName = std::getenv("ORV_PLOT_DIR"))
            image.convertToFormat(QImage::Format_RGB32).save(QDir(dirName).filePath(QString(name) + ".png"));
    }

    // True when a pixel within one pixel of drawing point (x, y) has the
    // colour.
    bool colourNear(double x, double y, const Rgb& c) const
    {
        // Image rows run down while drawing y runs up: point (50, 10) is column 100, row 199 - 20
        // = 179.
        const int px = int(x * 2), py = Size - 1 - int(y * 2);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Clamped because a point on the window's edge falls just outside the image: x =
                // 100 gives column 200, y = 100 gives row -1.
                const QRgb p = image.pixel(std::clamp(px + dx, 0, Size - 1), std::clamp(py + dy, 0, Size - 1));
                if (qRed(p) == c[0] && qGreen(p) == c[1] && qBlue(p) == c[2])
                    return true;
            }
        return false;
    }

    // Pixels of the colour inside the drawing-unit box.
    int count(double x0, double y0, double x1, double y1, const Rgb& c) const
    {
        int n = 0;
        // The upper edge y1 gives the smaller row, so the loop starts there. Both ends are
        // included: the box 12..88 by 19..21 covers columns 24 to 176 and rows 157 to 161. A box
        // reaching past the window would count edge pixels more than once, through the clamping.
        for (int py = Size - 1 - int(y1 * 2); py <= Size - 1 - int(y0 * 2); ++py)
            for (int px = int(x0 * 2); px <= int(x1 * 2); ++px) {
                const QRgb p = image.pixel(std::clamp(px, 0, Size - 1), std::clamp(py, 0, Size - 1));
                n += qRed(p) == c[0] && qGreen(p) == c[1] && qBlue(p) == c[2];
            }
        return n;
    }

    QImage image;
};

// Line segments of the GL commands `plot` emits, caught in feedback mode.
int segments(const std::function<void()>& plot)
{
    std::vector<GLfloat> buffer(1 << 16);
    // The buffer has to be set before feedback mode is entered. GL_3D stores x, y and z for each
    // vertex, so a line takes 1 + 2 * 3 = 7 values and a point 1 + 3 = 4, the steps of the loop
    // below.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    plot();
    // Leaving feedback mode returns the number of values stored, or a negative number if the
    // buffer overflowed. The loop then doesn't run and the result is 0.
    const GLint n = glRenderMode(GL_RENDER);
    int lines = 0;
    for (GLint i = 0; i < n;) {
        const GLfloat token = buffer[i];
        // GL marks a segment at which the stipple pattern restarts with the reset token; it is a
        // segment like the others.
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++lines;
            i += 7;
        } else if (token == GL_POINT_TOKEN) {
            i += 4;
        } else {
            // The length of another token's record isn't known here, so the walk can't go on past
            // it.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return lines;
}

struct OverlayProbe : DXFViewer {
    int printingCalls = 0;
    int screenCalls = 0;
    void drawExtraBits(bool printing) override { ++(printing ? printingCalls : screenCalls); }
};

} // namespace

TEST_F(DxfPlot, EveryKindInItsColour)
{
    load(everyKindDrawing());
    drawing->plotFromGLList(false);
    grab("every-kind");
    EXPECT_TRUE(colourNear(50, 10, Red)) << "the Walls layer's colour";
    EXPECT_TRUE(colourNear(50, 70, Red)) << "BYLAYER";
    // The box is 153 columns wide, so an unbroken line one pixel high would reach the upper limit
    // of 150.
    const int dashes = count(12, 19, 88, 21, Yellow);
    EXPECT_GT(dashes, 40);
    EXPECT_LT(dashes, 150) << "the DASHED layer's stipple leaves gaps";
    EXPECT_EQ(count(5, 93, 95, 97, White) + count(5, 93, 95, 97, Green), 0) << "a layer switched off draws nothing";
    EXPECT_TRUE(colourNear(25, 60, Cyan));
    // The point at 45 degrees on a radius of 10 about (75, 50): 10 * 0.7071 = 7.07 each way.
    EXPECT_TRUE(colourNear(75 + 7.07, 57.07, Magenta)) << "the arc from 0 to 90 degrees";
    EXPECT_FALSE(colourNear(65, 50, Magenta)) << "and nothing of it at 180";
    EXPECT_TRUE(colourNear(50, 58, Green)) << "the circle of block Pump";
    EXPECT_TRUE(colourNear(52, 50, Magenta)) << "Valve's BYBLOCK line in the colour of the outer insert";
    EXPECT_TRUE(colourNear(60, 30, Yellow)) << "the ellipse's major axis end";
    EXPECT_TRUE(colourNear(50, 35, Yellow)) << "its minor axis end";
    EXPECT_TRUE(colourNear(15, 35, White)) << "the closing side of the closed POLYLINE";
    EXPECT_TRUE(colourNear(85, 40, Red)) << "the closed LWPOLYLINE";
    EXPECT_GT(count(10, 80, 30, 85.5, White), 30) << "the text's strokes";
    EXPECT_EQ(count(10, 86, 30, 90, White), 0) << "nothing above the text's height";
}

TEST_F(DxfPlot, InvertedOnAWhiteBackground)
{
    load(everyKindDrawing(), true);
    drawing->plotFromGLList(true);
    grab("inverted");
    EXPECT_TRUE(colourNear(1, 1, White));
    EXPECT_GT(count(10, 80, 30, 85.5, Black), 30) << "white text turns black";
    EXPECT_TRUE(colourNear(50, 10, Red));
}

TEST_F(DxfPlot, IsometricSetUpCallsTheOwnersOverlays)
{
    load(everyKindDrawing());
    OverlayProbe probe;
    viewer.setOwner(&probe);
    viewer.setIsometricView(true);
    EXPECT_NE(drawing->getViewMatrix(false), nullptr);
    // Replaces the window set by load, so a pixel is now one unit and the helpers' coordinates are
    // no longer drawing units. colourNear(0.5, 0.5) below simply looks at the bottom left corner
    // of the image.
    drawing->setWindowMinEdgeCorner(Vector3f(-100, -100, 0));
    drawing->setWindowMaxEdgeCorner(Vector3f(100, 100, 0));
    drawing->plotFromGLList(true);
    grab("isometric");
    EXPECT_EQ(probe.printingCalls, 1);
    EXPECT_GT(litPixels(), 200);
    EXPECT_TRUE(colourNear(0.5, 0.5, Black) || colourNear(0.5, 0.5, Red)) << "always on black";
    // The viewer belongs to the fixture and outlives the local probe, so it must not keep the
    // pointer.
    viewer.setOwner(nullptr);
}

TEST_F(DxfPlot, WithoutAListNothingIsDrawn)
{
    DXFDrawing empty("", 1.0f);
    // Blue serves as a mark: a plot that cleared or drew over the picture would change the pixel
    // read below.
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    empty.plotFromGLList(false);
    EXPECT_EQ(rgbaAt(5, 5)[2], 255) << "not even cleared";
}

TEST_F(DxfPlot, CurvesHaveTheirVertexCounts)
{
    glMatrixMode(GL_PROJECTION);
    // Feedback reports only what is left after clipping, so the view volume has to hold the whole
    // radius of 10.
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    DXFCircle circle;
    circle.radius = 10;
    // The counts agree with steps of 0.05 radian: a full turn is 125.7 steps, closed by the 126th
    // segment, a quarter is 31.4 and gives 31, and 20 degrees are 6.98 and give 6.
    EXPECT_EQ(segments([&] { circle.plot(); }), 126);
    DXFArc quarter;
    quarter.radius = 10;
    quarter.endAngle = 90 * 0.0174533f;
    EXPECT_EQ(segments([&] { quarter.plot(); }), 31) << "32 points";
    // The end is less than the start, so the arc runs on through 0 for 20 degrees, not back over
    // 340.
    DXFArc overZero; // from 350 to 10 degrees
    overZero.radius = 10;
    overZero.startAngle = 350 * 0.0174533f;
    overZero.endAngle = 10 * 0.0174533f;
    EXPECT_EQ(segments([&] { overZero.plot(); }), 6);
    DXFArc farOff; // angles many turns out count modulo a turn
    farOff.radius = 10;
    // Small steps towards such an end would practically never arrive, as neighbouring floats of
    // this size lie far more than a turn apart. The limit of 252 is two full turns of 126
    // segments.
    farOff.endAngle = 3e37f;
    EXPECT_LE(segments([&] { farOff.plot(); }), 252);
    DXFEllipse ellipse;
    ellipse.majorEnd = Vector3f(10, 0, 0);
    ellipse.ratio = 0.5f;
    EXPECT_EQ(segments([&] { ellipse.plot(); }), 126);
}

TEST_F(DxfPlot, LineTypesThatKeepTheLastPatternAndWidthsTheGlRefuses)
{
    DXFLine centre, dashed;
    centre.lineType = DXFLineCenter2;
    dashed.lineType = DXFLineDashed;
    GLint pattern = 0;
    // The order matters, since the stipple pattern is GL state that outlasts each plot. This first
    // plot must meet GL's initial pattern, all ones.
    centre.plot();
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    EXPECT_EQ(pattern, 0xFFFF) << "drawn first, CENTER2 is solid";
    dashed.plot();
    centre.plot();
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    EXPECT_EQ(pattern, 0xFFC0) << "after DASHED, CENTER2 is dashed";
    dashed.thickness = 3;
    dashed.plot();
    // GL refuses a width of 0 with an error and keeps the one before, here the 3 of the dashed
    // line.
    centre.thickness = 0;
    centre.plot();
    // Empties GL's error flags, so that the refused width isn't reported by a later check.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3);
}

TEST_F(DxfPlot, DrawingFromTheOutsideWriter)
{
    std::string error;
    ASSERT_TRUE(writeWithPeer(path("peer.dxf"), path("peer.json"), "R2000", error)) << error;
    // Takes the steps of load by hand, as load writes the file from a text of its own.
    drawing = std::make_unique<DXFDrawing>(path("peer.dxf"), 1.0f);
    int status = 0;
    ASSERT_EQ(readDxfPlan(reader, viewer, *drawing, false, &status), 0) << status;
    drawing->setWindowMinEdgeCorner(Vector3f(0, 0, 0));
    drawing->setWindowMaxEdgeCorner(Vector3f(100, 100, 0));
    drawing->plotFromGLList(false);
    grab("outside-writer");
    EXPECT_TRUE(colourNear(50, 10, Red)) << "layer Walls";
    const Rgb orange{255, 127, 0}; // colour 30 of layer Steel
    EXPECT_TRUE(colourNear(50, 25, orange));
    // Block Outer at (50, 50), turned 30 degrees, twice the size: its circle
    // of radius 8 and, through Inner, a BYBLOCK line along its x axis in the
    // insert's magenta.
    EXPECT_TRUE(colourNear(50 - 16 * 0.5, 50 + 16 * 0.866, Green));
    // Seven units from the insert at 30 degrees, about (56.1, 53.5). That is some 7 pixels above
    // the unturned point checked next, well beyond colourNear's one pixel, so a lost rotation
    // would show.
    EXPECT_TRUE(colourNear(50 + 7 * 0.866, 50 + 7 * 0.5, Magenta));
    EXPECT_FALSE(colourNear(57, 50, Magenta)) << "not along the plan's x axis";
}

} // namespace dxfplotgltest
