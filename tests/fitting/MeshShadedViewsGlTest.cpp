// The shaded drawing of a mesh compared, whole frame buffer against whole
// frame buffer (colour and depth), with the face-by-face display list it
// has always been drawn with, over cameras that put faces edge-on, cut them
// with the near plane, leave them partly outside the view or look from
// inside a closed surface.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"
#include "fitting/MeshShadedArrays.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace meshtest;

namespace {

constexpr int ShadedViewsSize = 256;

// A torus around the z axis, faces oriented outwards.
Soup shadedViewsTorus(int around, int tube, double major, double minor)
{
    Soup s;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
            const double r = major + minor * std::cos(v);
            s.points.push_back({r * std::cos(u), r * std::sin(u), minor * std::sin(v)});
        }
    auto at = [&](int i, int j) { return (i % around) * tube + (j % tube); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            s.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return s;
}

// A flat sheet in the plane y = 0 with, among its cells, faces whose corners
// lie on one line and long slivers.
Soup shadedViewsSheetWithDegenerateFaces()
{
    Soup s;
    constexpr int cells = 12;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            s.points.push_back({-1.2 + 2.4 * i / cells, 0.0, -1.2 + 2.4 * j / cells});
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const int a = i * (cells + 1) + j, b = a + cells + 1;
            s.faces.push_back({a, b, b + 1});
            s.faces.push_back({a, b + 1, a + 1});
        }
    // Three corners on one line, once along a row of the sheet and once
    // across the view; a sliver a hair wide; a face standing off the sheet.
    const int base = int(s.points.size());
    s.points.push_back({-0.9, 0.0, 0.95});
    s.points.push_back({-0.3, 0.0, 0.95});
    s.points.push_back({0.6, 0.0, 0.95});
    s.points.push_back({-0.5, 0.4, -0.5});
    s.points.push_back({0.0, 0.2, 0.0});
    s.points.push_back({0.5, 0.0, 0.5});
    s.points.push_back({-1.0, 0.1, -0.7});
    s.points.push_back({1.0, 0.1, -0.7});
    s.points.push_back({0.0, 0.1, -0.69999});
    s.points.push_back({-0.4, -0.6, 0.3});
    s.points.push_back({0.4, -0.6, 0.3});
    s.points.push_back({0.0, 0.6, 0.3});
    for (int k = 0; k < 4; ++k)
        s.faces.push_back({base + 3 * k, base + 3 * k + 1, base + 3 * k + 2});
    return s;
}

// The shaded display list as it has always been compiled: per face its white
// outline of width 2, then its fill in its grey, the line width set once.
void drawShadedReferenceList(const Mesh& m)
{
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    bool any = false;
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        auto vertex = [&](int k) {
            const Vector3f& p = m.vertices[std::size_t(t.corners[k])].position;
            glVertex3f(p.x, p.y, p.z);
        };
        if (!any)
            glLineWidth(2.0f);
        any = true;
        glBegin(GL_LINES);
        for (int k : {0, 1, 1, 2, 2, 0}) {
            glColor3f(1.0f, 1.0f, 1.0f);
            vertex(k);
        }
        glEnd();
        glBegin(GL_POLYGON);
        for (int k : {0, 1, 2}) {
            glColor3f(t.shade, t.shade, t.shade);
            vertex(k);
        }
        glEnd();
    }
    if (any)
        glLineWidth(1.0f);
    glDisable(GL_TEXTURE_2D);
    glEndList();
    glCallList(list);
    glDeleteLists(list, 1);
}

struct ShadedViewsCamera {
    const char* name;
    bool perspective;
    double fovy, nearPlane, farPlane; // perspective; the orthographic half size is fovy
    double eye[3], centre[3], up[3];
};

// Cameras around a torus of major radius 1 and tube radius 0.4.
const ShadedViewsCamera torusCameras[] = {
    {"outside, oblique", true, 40, 0.5, 20, {2.5, -3.0, 2.0}, {0, 0, 0}, {0, 0, 1}},
    {"outside, eye in the torus plane", true, 40, 0.5, 20, {4.0, 0.0, 0.0}, {0, 0, 0}, {0, 0, 1}},
    {"outside, grazing the top", true, 40, 0.5, 20, {3.0, 0.7, 0.41}, {0, 0, 0.4}, {0, 0, 1}},
    {"straight down, orthographic", false, 1.6, -10, 10, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
    {"along the torus plane, orthographic", false, 1.6, -10, 10, {5, 0, 0}, {0, 0, 0}, {0, 0, 1}},
    {"inside the tube, along it", true, 70, 0.01, 10, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0, 0, 1}},
    {"inside the hole", true, 90, 0.05, 10, {0, 0, 0.1}, {1, 0.3, 0}, {0, 0, 1}},
    {"near plane cutting faces", true, 50, 0.3, 10, {1.6, 0.0, 0.1}, {0, 0, 0}, {0, 0, 1}},
    {"close up, faces leaving the view", true, 12, 0.1, 20, {2.2, -1.1, 0.6}, {1.3, 0.0, 0.2}, {0, 0, 1}},
};

// Cameras around the sheet in the plane y = 0 that carries degenerate faces.
const ShadedViewsCamera sheetCameras[] = {
    {"edge-on, orthographic", false, 1.5, -10, 10, {0, 5, 0}, {0, 0, 0}, {0, 0, 1}},
    {"edge-on, perspective", true, 40, 0.5, 20, {3.0, 0.0, 0.4}, {0, 0, 0}, {0, 0, 1}},
    {"face on, orthographic", false, 1.5, -10, 10, {0, 5, 0.0001}, {0, 0, 0}, {0, 0, 1}},
    {"oblique", true, 40, 0.5, 20, {2.0, -2.5, 1.5}, {0, 0, 0}, {0, 0, 1}},
    {"from behind", true, 40, 0.5, 20, {-1.0, -3.0, -0.5}, {0, 0, 0}, {0, 0, 1}},
};

class MeshShadedViews : public OffscreenGlTest
{
protected:
    MeshShadedViews()
        : OffscreenGlTest(ShadedViewsSize)
    {
    }

    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (HasFatalFailure())
            return;
        // Ties in depth between a face and its outline are what the order
        // decides: the frame needs a depth buffer.
        depthFbo = std::make_unique<QOpenGLFramebufferObject>(
            ShadedViewsSize, ShadedViewsSize, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(depthFbo->bind());
        glEnable(GL_DEPTH_TEST);
    }

    void TearDown() override
    {
        if (depthFbo)
            depthFbo->release();
        depthFbo.reset();
        OffscreenGlTest::TearDown();
    }

    std::string write(const std::string& name, const Soup& s) const
    {
        const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
        writeText(p, toSmf(s));
        return p;
    }

    void place(const ShadedViewsCamera& c)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (c.perspective)
            gluPerspective(c.fovy, 1.0, c.nearPlane, c.farPlane);
        else
            glOrtho(-c.fovy, c.fovy, -c.fovy, c.fovy, c.nearPlane, c.farPlane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);
    }

    // Colour and depth of every pixel after draw.
    std::vector<unsigned char> frameAfter(const std::function<void()>& draw)
    {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        glFinish();
        const std::size_t pixels = std::size_t(ShadedViewsSize) * ShadedViewsSize;
        std::vector<unsigned char> bytes(pixels * 8);
        glReadPixels(0, 0, ShadedViewsSize, ShadedViewsSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glReadPixels(0, 0, ShadedViewsSize, ShadedViewsSize, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
            bytes.data() + pixels * 4);
        return bytes;
    }

    // Draws m from every camera both ways; the frames must agree byte for
    // byte and show some of the mesh.
    template <std::size_t N>
    void expectSameFrames(Mesh& m, const ShadedViewsCamera (&cameras)[N])
    {
        for (GLenum depthFunc : {GLenum(GL_LEQUAL), GLenum(GL_LESS)})
            for (const ShadedViewsCamera& c : cameras) {
                SCOPED_TRACE(std::string(c.name) + (depthFunc == GL_LESS ? ", less" : ", less or equal"));
                glDepthFunc(depthFunc);
                place(c);
                const auto expected = frameAfter([&] { drawShadedReferenceList(m); });
                const auto drawn = frameAfter([&] { m.drawList(0); });
                ASSERT_EQ(drawn.size(), expected.size());
                std::size_t differing = 0, first = drawn.size();
                for (std::size_t i = 0; i < drawn.size(); ++i)
                    if (drawn[i] != expected[i]) {
                        ++differing;
                        first = std::min(first, i);
                    }
                EXPECT_EQ(differing, 0u) << "first differing byte " << first;
                EXPECT_GT(litPixelsIn(drawn), 100);
            }
        glDepthFunc(GL_LESS);
    }

    // Pixels not of the clear colour.
    static int litPixelsIn(const std::vector<unsigned char>& bytes)
    {
        int n = 0;
        for (std::size_t i = 0; i < std::size_t(ShadedViewsSize) * ShadedViewsSize; ++i)
            n += bytes[4 * i] != 26 || bytes[4 * i + 1] != 51 || bytes[4 * i + 2] != 77;
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<QOpenGLFramebufferObject> depthFbo;
};

} // namespace

TEST_F(MeshShadedViews, TorusFromEveryCameraMatchesTheFaceByFaceList)
{
    Mesh m(write("torus.smf", shadedViewsTorus(96, 40, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    expectSameFrames(m, torusCameras);
}

TEST_F(MeshShadedViews, DegenerateFacesMatchTheFaceByFaceList)
{
    Mesh m(write("sheet.smf", shadedViewsSheetWithDegenerateFaces()));
    ASSERT_TRUE(m.loadOk);
    expectSameFrames(m, sheetCameras);
}

TEST_F(MeshShadedViews, MeshOfManyBlocksMatchesTheFaceByFaceList)
{
    // 72,000 faces: their indices count from the bases of several blocks,
    // and the last ring's faces reach back to vertices of the first, beyond
    // what their block's indices reach, through further vertices.
    Mesh m(write("torus.smf", shadedViewsTorus(360, 100, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    const ShadedViewsCamera cameras[] = {torusCameras[1], torusCameras[3]};
    expectSameFrames(m, cameras);
    ASSERT_NE(m.shadedArrays, nullptr);
    EXPECT_GT(m.shadedArrays->blockBase.back(), 0);
    EXPECT_GT(m.shadedArrays->vertexTotal, m.shadedArrays->faceTotal);
}

namespace {

// s with its points and its faces each in a random order, and each face's
// corners turned round by a random step (its facing kept): faces of one
// block stand on vertices anywhere in the mesh.
Soup shadedViewsShuffled(Soup s, unsigned seed)
{
    std::mt19937 random(seed);
    const auto below = [&](std::size_t n) { return std::size_t(random() % n); };
    std::vector<int> newIndex(s.points.size());
    for (std::size_t i = 0; i < newIndex.size(); ++i)
        newIndex[i] = int(i);
    for (std::size_t i = newIndex.size(); i > 1; --i)
        std::swap(newIndex[i - 1], newIndex[below(i)]);
    std::vector<std::array<double, 3>> points(s.points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        points[std::size_t(newIndex[i])] = s.points[i];
    s.points = points;
    for (std::size_t i = s.faces.size(); i > 1; --i)
        std::swap(s.faces[i - 1], s.faces[below(i)]);
    for (auto& f : s.faces) {
        const std::size_t step = below(3);
        const std::array<int, 3> old = f;
        for (std::size_t k = 0; k < 3; ++k)
            f[k] = newIndex[std::size_t(old[(k + step) % 3])];
    }
    return s;
}

} // namespace

TEST_F(MeshShadedViews, ShuffledAndSmallMeshesMatchTheFaceByFaceList)
{
    Soup oneFace;
    oneFace.points = {{-0.8, 0.0, -0.6}, {0.9, 0.0, -0.4}, {0.1, 0.0, 0.9}};
    oneFace.faces = {{0, 1, 2}};
    // A face twice over, once wound the other way, and faces with a corner
    // repeated.
    Soup repeated = oneFace;
    repeated.points.push_back({-0.9, 0.0, 0.8});
    repeated.faces.push_back({0, 1, 2});
    repeated.faces.push_back({2, 1, 0});
    repeated.faces.push_back({0, 0, 3});
    repeated.faces.push_back({3, 2, 3});
    const struct {
        const char* name;
        Soup soup;
        const ShadedViewsCamera* cameras; // the first and the fourth drawn
    } cases[] = {
        {"one face", oneFace, sheetCameras + 1},
        {"repeated corners", repeated, sheetCameras + 1},
        // 12,000 faces over two blocks, 6,000 vertices.
        {"shuffled torus", shadedViewsShuffled(shadedViewsTorus(120, 50, 1.0, 0.4), 7), torusCameras},
        // More vertices than 16 bits count, 140,000 faces.
        {"shuffled torus of many vertices", shadedViewsShuffled(shadedViewsTorus(350, 200, 1.0, 0.4), 11),
            torusCameras},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m(write("mesh.smf", c.soup));
        ASSERT_TRUE(m.loadOk);
        const ShadedViewsCamera cameras[] = {c.cameras[0], c.cameras[3]};
        expectSameFrames(m, cameras);
        ASSERT_NE(m.shadedArrays, nullptr);
        EXPECT_TRUE(m.shadedArrays->usable);
        // A corner's further vertex at most: three vertices a face.
        EXPECT_LE(m.shadedArrays->vertexTotal, 3 * m.shadedArrays->faceTotal);
    }
}

TEST_F(MeshShadedViews, DecimatedMeshMatchesTheFaceByFaceList)
{
    Mesh m(write("torus.smf", shadedViewsTorus(64, 24, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    place(torusCameras[0]);
    frameAfter([&] { m.drawList(0); });
    testing::internal::CaptureStdout();
    m.decimate(60);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m.listsStale);
    ASSERT_LT(facesInUse(m), 64 * 24 * 2);
    expectSameFrames(m, torusCameras);
}

TEST_F(MeshShadedViews, BuffersPreparedAfterEachDecimationHoldTheFacesLeft)
{
    // What a mesh object does when its lists are made again: the buffers
    // are filled before the next frame, from the faces the last decimation
    // left.
    Mesh m(write("torus.smf", shadedViewsTorus(64, 24, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    place(torusCameras[0]);
    frameAfter([&] { m.drawList(0); });
    for (int target : {70, 40}) {
        SCOPED_TRACE(target);
        testing::internal::CaptureStdout();
        m.decimate(target);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(m.prepareShadedArrays());
        EXPECT_EQ(m.shadedArrays->faceTotal, facesInUse(m));
        const ShadedViewsCamera cameras[] = {torusCameras[0], torusCameras[3]};
        expectSameFrames(m, cameras);
    }
}

TEST_F(MeshShadedViews, GreysFilledForAFrameOfBytesDrawExactlyInAFrameOfFloats)
{
    // Filled while a view's frame of 8 bits a colour is bound, drawn into a
    // frame of floats (another view, an image drawn off screen): the greys
    // must be the faces' own, not their nearest bytes.
    Mesh m(write("torus.smf", shadedViewsTorus(48, 20, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    ASSERT_TRUE(m.prepareShadedArrays());
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setInternalTextureFormat(0x8814 /* GL_RGBA32F */);
    QOpenGLFramebufferObject floats(ShadedViewsSize, ShadedViewsSize, format);
    ASSERT_TRUE(floats.bind());
    const std::size_t values = std::size_t(ShadedViewsSize) * ShadedViewsSize * 4;
    const auto frame = [&](const std::function<void()>& draw) {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        std::vector<float> colours(values);
        glReadPixels(0, 0, ShadedViewsSize, ShadedViewsSize, GL_RGBA, GL_FLOAT, colours.data());
        return colours;
    };
    for (const ShadedViewsCamera& c : {torusCameras[0], torusCameras[3]}) {
        SCOPED_TRACE(c.name);
        place(c);
        const auto expected = frame([&] { drawShadedReferenceList(m); });
        const auto drawn = frame([&] { m.drawList(0); });
        EXPECT_TRUE(drawn == expected);
    }
    ASSERT_TRUE(depthFbo->bind());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshShadedViews, DrawingLeavesTheStateAsTheListDid)
{
    Mesh m(write("torus.smf", shadedViewsTorus(24, 12, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    place(torusCameras[0]);
    frameAfter([&] { m.drawList(0); });
    GLfloat width = 0, colour[4] = {0, 0, 0, 0};
    GLint polygonMode[2] = {0, 0}, arrayBuffer = -1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    EXPECT_EQ(width, 1.0f);
    int last = m.faceCount - 1;
    while (last > 0 && !m.faces[std::size_t(last)].inUse)
        --last;
    EXPECT_EQ(colour[0], m.faces[std::size_t(last)].shade);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);
    EXPECT_EQ(arrayBuffer, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshShadedViews, ListCompiledAroundTheMeshMatchesTheFaceByFaceList)
{
    // Inside an enclosing list the camera of the later replay is unknown.
    Mesh m(write("torus.smf", shadedViewsTorus(48, 20, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    const GLuint outer = glGenLists(1);
    glNewList(outer, GL_COMPILE);
    m.drawList(0);
    glEndList();
    for (const ShadedViewsCamera& c : {torusCameras[0], torusCameras[5]}) {
        SCOPED_TRACE(c.name);
        place(c);
        const auto expected = frameAfter([&] { drawShadedReferenceList(m); });
        EXPECT_TRUE(frameAfter([&] { glCallList(outer); }) == expected);
    }
    glDeleteLists(outer, 1);
}

namespace {

struct ShadedViewsState {
    const char* name;
    void (*set)();
    void (*reset)();
};

// Enough normals for every vertex the copies of the test torus would have.
std::vector<float> shadedViewsNormals(std::size_t(1) << 16, 0.5f);

// Pushes onto a GL attribute stack until it is full; pops it empty.
void fillStack(GLenum depth, GLenum most, void (*push)())
{
    GLint used = 0, room = 0;
    glGetIntegerv(most, &room);
    for (glGetIntegerv(depth, &used); used < room; ++used)
        push();
}

void emptyStack(GLenum depth, void (*pop)())
{
    GLint used = 0;
    for (glGetIntegerv(depth, &used); used > 0; --used)
        pop();
}

// A GL entry point of one unsigned argument, where the context has it.
void callWithEnum(const char* name, GLuint value)
{
    using Call = void (*)(GLuint);
    if (const auto call = reinterpret_cast<Call>(QOpenGLContext::currentContext()->getProcAddress(name)))
        call(value);
}

bool contextSince(int major, int minor)
{
    return QOpenGLContext::currentContext()->format().version() >= std::make_pair(major, minor);
}

const ShadedViewsState shadedViewsStates[] = {
    {"back faces culled", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
    {"front faces clockwise", [] { glFrontFace(GL_CW); }, [] { glFrontFace(GL_CCW); }},
    {"back faces as points", [] { glPolygonMode(GL_BACK, GL_POINT); },
        [] { glPolygonMode(GL_BACK, GL_FILL); }},
    {"a clip plane",
        [] {
            const GLdouble plane[4] = {1.0, 0.3, 0.0, -0.2};
            glClipPlane(GL_CLIP_PLANE0, plane);
            glEnable(GL_CLIP_PLANE0);
        },
        [] { glDisable(GL_CLIP_PLANE0); }},
    {"outlines stippled",
        [] {
            glLineStipple(1, 0x0F0F);
            glEnable(GL_LINE_STIPPLE);
        },
        [] { glDisable(GL_LINE_STIPPLE); }},
    {"filled faces offset",
        [] {
            glPolygonOffset(1.0f, 1.0f);
            glEnable(GL_POLYGON_OFFSET_FILL);
        },
        [] { glDisable(GL_POLYGON_OFFSET_FILL); }},
    {"lit on both sides",
        [] {
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glEnable(GL_COLOR_MATERIAL);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        },
        [] {
            glDisable(GL_COLOR_MATERIAL);
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        }},
    {"a normal array left on",
        [] {
            glNormalPointer(GL_FLOAT, 0, shadedViewsNormals.data());
            glEnableClientState(GL_NORMAL_ARRAY);
        },
        [] { glDisableClientState(GL_NORMAL_ARRAY); }},
    {"edges flagged off", [] { glEdgeFlag(GL_FALSE); }, [] { glEdgeFlag(GL_TRUE); }},
    // A triangle's colour from its first corner, not its last.
    {"first vertex provoking", [] { callWithEnum("glProvokingVertex", 0x8E4D /* GL_FIRST_VERTEX_CONVENTION */); },
        [] { callWithEnum("glProvokingVertex", 0x8E4E /* GL_LAST_VERTEX_CONVENTION */); }},
    // Index 0 and the last 16-bit index end the primitive instead of
    // standing for a vertex.
    {"primitives restarted at index 0",
        [] {
            if (!contextSince(3, 1))
                return;
            callWithEnum("glPrimitiveRestartIndex", 0);
            glEnable(0x8F9D /* GL_PRIMITIVE_RESTART */);
        },
        [] {
            if (contextSince(3, 1))
                glDisable(0x8F9D /* GL_PRIMITIVE_RESTART */);
        }},
    // The list's colours summed with a secondary colour; lit ones with none.
    {"a secondary colour summed",
        [] {
            using SecondaryColour = void (*)(GLfloat, GLfloat, GLfloat);
            if (const auto secondary = reinterpret_cast<SecondaryColour>(
                    QOpenGLContext::currentContext()->getProcAddress("glSecondaryColor3f")))
                secondary(0.25f, 0.0f, 0.5f);
            glEnable(0x8458 /* GL_COLOR_SUM */);
        },
        [] { glDisable(0x8458 /* GL_COLOR_SUM */); }},
    {"the attribute stack full",
        [] { fillStack(GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH, [] { glPushAttrib(GL_CURRENT_BIT); }); },
        [] { emptyStack(GL_ATTRIB_STACK_DEPTH, [] { glPopAttrib(); }); }},
    {"the client attribute stack full",
        [] {
            fillStack(GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH,
                [] { glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT); });
        },
        [] { emptyStack(GL_CLIENT_ATTRIB_STACK_DEPTH, [] { glPopClientAttrib(); }); }},
};

} // namespace

TEST_F(MeshShadedViews, StatesTheCopiesCannotFollowDrawAsTheListDid)
{
    Mesh m(write("torus.smf", shadedViewsTorus(48, 20, 1.0, 0.4)));
    ASSERT_TRUE(m.loadOk);
    for (const ShadedViewsCamera& c : {torusCameras[0], torusCameras[7]}) {
        place(c);
        for (const ShadedViewsState& state : shadedViewsStates) {
            SCOPED_TRACE(std::string(c.name) + ", " + state.name);
            state.set();
            const auto expected = frameAfter([&] { drawShadedReferenceList(m); });
            const auto drawn = frameAfter([&] { m.drawList(0); });
            state.reset();
            EXPECT_TRUE(drawn == expected);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
