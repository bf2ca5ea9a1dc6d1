// Drawing meshes through their display lists, read back from an off-screen
// frame buffer.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"
#include "fitting/MeshShadedArrays.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace meshtest;

namespace {

constexpr int Size = 128;
constexpr double Half = 1.5; // the view shows x and y from -1.5 to 1.5

class MeshDrawing : public OffscreenGlTest
{
protected:
    MeshDrawing()
        : OffscreenGlTest(Size)
    {
    }

    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (HasFatalFailure())
            return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-Half, Half, -Half, Half, -10, 10);
        glMatrixMode(GL_MODELVIEW);
    }

    void clearFrame()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // RGBA of the pixel that shows the point (x, y).
    std::array<int, 4> pixelAt(double x, double y)
    {
        return rgbaAt(int((x + Half) / (2 * Half) * Size), int((y + Half) / (2 * Half) * Size));
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
        writeText(p, text);
        return p;
    }

    QTemporaryDir dir;
};

// Pick number n drawn as (n & 255, n >> 8 & 255, n >> 16 & 255).
int pickNumber(const std::array<int, 4>& rgba)
{
    return rgba[0] | (rgba[1] << 8) | (rgba[2] << 16);
}

} // namespace

TEST_F(MeshDrawing, ShadedListShowsTheMesh)
{
    Mesh m(write("sphere.smf", toSmf(sphere(3))));
    ASSERT_TRUE(m.loadOk);

    clearFrame();
    m.drawList(1); // other modes draw and compile nothing
    EXPECT_EQ(m.shadedList, -1);
    EXPECT_EQ(m.shadedArrays, nullptr);
    EXPECT_EQ(litPixels(), 0);

    // Filled faces are drawn from the vertex buffer; no list is compiled.
    m.drawList(0);
    ASSERT_NE(m.shadedArrays, nullptr);
    EXPECT_NE(m.shadedArrays->buffer, 0u);
    EXPECT_EQ(m.shadedList, -1);
    // The unit sphere covers the centre; the corners of the view stay clear.
    const auto centre = pixelAt(0.05, 0.05);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
    EXPECT_EQ(pixelAt(-1.4, -1.4)[0], 0);
    EXPECT_EQ(pixelAt(1.4, 1.4)[0], 0);
    const int lit = litPixels();
    // The disc of radius 128 / 3 pixels: about 5720 pixels, and a little more
    // for the outline's width.
    EXPECT_GT(lit, 5500);
    EXPECT_LT(lit, 6200);

    // A second call uses the buffer already filled.
    const unsigned buffer = m.shadedArrays->buffer;
    clearFrame();
    m.drawList(0);
    ASSERT_NE(m.shadedArrays, nullptr);
    EXPECT_EQ(m.shadedArrays->buffer, buffer);
    EXPECT_EQ(litPixels(), lit);
}

TEST_F(MeshDrawing, OutlineAndIdentifierListsNumberFacesBySlot)
{
    // Three separate triangles side by side; a fourth, dropped when the
    // edges are built (third face on the edge 1-2), lies over the first.
    Mesh m(write("three.smf", "v -1.2 -0.5 0\nv -0.5 -0.5 0\nv -1.2 0.5 0\n"
                              "v -0.3 -0.5 0\nv 0.3 -0.5 0\nv -0.3 0.5 0\n"
                              "v 0.5 -0.5 0\nv 1.2 -0.5 0\nv 0.5 0.5 0\n"
                              "v -0.9 -0.9 0\nv -1.0 -0.2 0.5\n"
                              "f 1 2 3\nf 4 5 6\nf 7 8 9\nf 2 1 10\nf 1 2 11\n"));
    ASSERT_TRUE(m.loadOk);
    ASSERT_EQ(m.faces[5].inUse, 0);

    clearFrame();
    m.draw(2);
    EXPECT_EQ(m.outlineList, -1);
    EXPECT_EQ(m.idList, -1);
    EXPECT_EQ(litPixels(), 0);

    glColor3f(1, 0, 0);
    m.draw(0);
    EXPECT_NE(m.outlineList, -1);
    EXPECT_EQ(pixelAt(0.7, -0.2), (std::array<int, 4>{255, 0, 0, 255}));

    clearFrame();
    m.draw(1);
    // Face slot k's fill is number 4(k - 1) + 3 with alpha 1.
    EXPECT_EQ(pixelAt(-1.0, -0.2), (std::array<int, 4>{3, 0, 0, 1}));
    EXPECT_EQ(pixelAt(-0.1, -0.2), (std::array<int, 4>{7, 0, 0, 1}));
    EXPECT_EQ(pixelAt(0.7, -0.2), (std::array<int, 4>{11, 0, 0, 1}));
    // An edge line carries the edge's number and alpha 0: the left edge of
    // face 2 (c-a, number 4 + 2).
    const auto edge = pixelAt(-0.31, 0.0);
    EXPECT_EQ(pickNumber(edge), 6);
    EXPECT_EQ(edge[3], 0);
    // The dropped face is neither drawn nor pickable: its centre shows face 1.
    EXPECT_EQ(pickNumber(pixelAt(-0.97, -0.35)), 3);
}

TEST_F(MeshDrawing, DecimationIsDrawnAtTheNextCall)
{
    Mesh m(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(m.loadOk);
    clearFrame();
    m.drawList(0);
    m.draw(1);
    glColor3f(1, 1, 1);
    m.draw(0);
    EXPECT_GT(litPixels(), 500);

    // Folding the tetrahedron away removes every face: all three lists are
    // compiled anew and show nothing.
    testing::internal::CaptureStdout();
    m.decimate(100);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(facesInUse(m), 0);
    EXPECT_TRUE(m.listsStale);
    for (int mode : {0, 1}) {
        clearFrame();
        m.draw(mode);
        EXPECT_EQ(litPixels(), 0) << mode;
    }
    clearFrame();
    m.drawList(0);
    EXPECT_EQ(litPixels(), 0);
    EXPECT_FALSE(m.listsStale);
}

namespace {

// Every pixel of the frame, RGBA.
std::vector<unsigned char> framePixels(int size)
{
    glFinish();
    std::vector<unsigned char> rgba(std::size_t(size) * std::size_t(size) * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// The shaded drawing as each face was always drawn: its white outline of
// width 2, then its fill in its shade of grey at width 1.
void drawShadedFaceByFace(const Mesh& m)
{
    glEnable(GL_TEXTURE_2D);
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        auto vertex = [&](int k) {
            const Vector3f& p = m.vertices[std::size_t(t.corners[k])].position;
            glVertex3f(p.x, p.y, p.z);
        };
        glLineWidth(2.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_LINES);
        for (int k : {0, 1, 1, 2, 2, 0})
            vertex(k);
        glEnd();
        glLineWidth(1.0f);
        glColor3f(t.shade, t.shade, t.shade);
        glBegin(GL_POLYGON);
        for (int k : {0, 1, 2})
            vertex(k);
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
}

} // namespace

TEST_F(MeshDrawing, ShadedListDrawsTheSamePixelsAsFaceByFace)
{
    // A sphere cut by a sheet facing the view: the sheet's faces and their
    // outlines lie at equal depths, where the order of drawing decides.
    Soup s = sphere(3, 1.2);
    const int base = int(s.points.size());
    constexpr int cells = 5;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            s.points.push_back({-1.4 + 2.8 * i / cells, -1.4 + 2.8 * j / cells, 0.3});
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const int a = base + i * (cells + 1) + j, b = a + cells + 1;
            s.faces.push_back({a, b, b + 1});
            s.faces.push_back({a, b + 1, a + 1});
        }
    Mesh m(write("cut.smf", toSmf(s)));
    ASSERT_TRUE(m.loadOk);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    for (GLenum mode : {GL_FILL, GL_LINE}) {
        SCOPED_TRACE(mode == GL_FILL ? "filled faces" : "faces as outlines");
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        clearFrame();
        drawShadedFaceByFace(m);
        const auto expected = framePixels(Size);
        clearFrame();
        m.drawList(0);
        EXPECT_TRUE(framePixels(Size) == expected);
        GLfloat width = 0, colour[4] = {0, 0, 0, 0};
        glGetFloatv(GL_LINE_WIDTH, &width);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(width, 1.0f);
        int last = m.faceCount - 1;
        while (last > 0 && !m.faces[std::size_t(last)].inUse)
            --last;
        EXPECT_EQ(colour[0], m.faces[std::size_t(last)].shade);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    EXPECT_NE(m.shadedArrays, nullptr);
    EXPECT_NE(m.shadedOutlineModeList, -1);
}

// Faces of every grey the frame tells apart, each at the half-way value
// between two bytes and just either side of it: the shaded drawing gives
// each the byte the face-by-face drawing gives it.
TEST_F(MeshDrawing, ShadedDrawingGivesEachGreyTheByteOfTheListsColour)
{
    Soup s;
    constexpr int cells = 40;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            s.points.push_back({-1.4 + 2.8 * i / cells, -1.4 + 2.8 * j / cells, 0.0});
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const int a = i * (cells + 1) + j, b = a + cells + 1;
            s.faces.push_back({a, b, b + 1});
            s.faces.push_back({a, b + 1, a + 1});
        }
    Mesh m(write("greys.smf", toSmf(s)));
    ASSERT_TRUE(m.loadOk);
    std::vector<float> greys = {0.0f, 1.0f, -0.25f, 1.5f};
    for (int k = 0; k < 255; ++k) {
        const float half = (float(k) + 0.5f) / 255.0f;
        greys.insert(greys.end(), {std::nextafter(half, 0.0f), half, std::nextafter(half, 1.0f)});
    }
    int next = 0;
    for (int f = 1; f < m.faceCount; ++f)
        m.faces[std::size_t(f)].shade = greys[std::size_t(next++) % greys.size()];

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    clearFrame();
    drawShadedFaceByFace(m);
    const auto expected = framePixels(Size);
    clearFrame();
    m.drawList(0);
    EXPECT_TRUE(framePixels(Size) == expected);
    ASSERT_NE(m.shadedArrays, nullptr);
    GLint red = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    EXPECT_EQ(m.shadedArrays->byteGreys, red == 8) << red << " bits of red";
}
