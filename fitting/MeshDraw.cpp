// Display lists of a mesh, and the vertex buffer of its shaded drawing. Each
// list is compiled once, the first time it is asked for, and then called (the
// buffer likewise filled once); decimation marks them stale so that the next
// draw compiles them anew from the faces still in use.

#include "fitting/Mesh.h"
#include "fitting/MeshShadedArrays.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

void vertex(const Mesh& mesh, int slot)
{
    const Vector3f& p = mesh.vertices[std::size_t(slot)].position;
    glVertex3f(p.x, p.y, p.z);
}

void pickColour(unsigned n, unsigned char alpha)
{
    glColor4ub(static_cast<GLubyte>(n & 255u), static_cast<GLubyte>((n >> 8) & 255u),
               static_cast<GLubyte>((n >> 16) & 255u), alpha);
}

} // namespace

void Mesh::deleteLists()
{
    // Display lists belong to the GL context; without one current there is
    // nothing we may call, so the names are only forgotten.
    const bool haveContext = QOpenGLContext::currentContext() != nullptr;
    for (int* list : {&outlineList, &idList, &shadedList, &shadedOutlineModeList}) {
        if (*list != -1 && haveContext)
            glDeleteLists(GLuint(*list), 1);
        *list = -1;
    }
    listsStale = false;
    if (shadedArrays && shadedArrays->buffer && haveContext)
        QOpenGLContext::currentContext()->functions()->glDeleteBuffers(1, &shadedArrays->buffer);
    shadedArrays.reset();
}

void Mesh::compileShadedList(bool fillOnly)
{
    int& list = fillOnly ? shadedList : shadedOutlineModeList;
    list = int(glGenLists(1));
    glNewList(GLuint(list), GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    if (fillOnly) {
        // Filled faces take no line width: the outlines' width is set once,
        // and every vertex carries its colour, so that the faces and their
        // outlines (still in the same order) are replayed without a state
        // change between them. What the list leaves behind is the same.
        bool any = false;
        for (int f = 1; f < faceCount; ++f) {
            const DeciTriangle& t = faces[std::size_t(f)];
            if (!t.inUse)
                continue;
            if (!any)
                glLineWidth(2.0f);
            any = true;
            glBegin(GL_LINES);
            for (int k : {0, 1, 1, 2, 2, 0}) {
                glColor3f(1.0f, 1.0f, 1.0f);
                vertex(*this, t.corners[k]);
            }
            glEnd();
            glBegin(GL_POLYGON);
            for (int k : {0, 1, 2}) {
                glColor3f(t.shade, t.shade, t.shade);
                vertex(*this, t.corners[k]);
            }
            glEnd();
        }
        if (any)
            glLineWidth(1.0f);
    } else {
        for (int f = 1; f < faceCount; ++f) {
            const DeciTriangle& t = faces[std::size_t(f)];
            if (!t.inUse)
                continue;
            glLineWidth(2.0f);
            glColor3f(1.0f, 1.0f, 1.0f);
            glBegin(GL_LINES);
            vertex(*this, t.corners[0]);
            vertex(*this, t.corners[1]);
            vertex(*this, t.corners[1]);
            vertex(*this, t.corners[2]);
            vertex(*this, t.corners[2]);
            vertex(*this, t.corners[0]);
            glEnd();
            glLineWidth(1.0f);
            glColor3f(t.shade, t.shade, t.shade);
            glBegin(GL_POLYGON);
            vertex(*this, t.corners[0]);
            vertex(*this, t.corners[1]);
            vertex(*this, t.corners[2]);
            glEnd();
        }
    }
    glDisable(GL_TEXTURE_2D);
    glEndList();
}

void Mesh::compileOutlineList(int mode)
{
    int& list = mode == 0 ? outlineList : idList;
    list = int(glGenLists(1));
    glNewList(GLuint(list), GL_COMPILE);
    for (int f = 1; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        // Pick numbers stay tied to the face slot, so a removed face leaves
        // its four numbers unused rather than shifting those after it.
        const unsigned n = 4u * unsigned(f - 1);
        if (!t.inUse)
            continue;
        glLineWidth(2.0f);
        glBegin(GL_LINES);
        for (int e = 0; e < 3; ++e) {
            if (mode == 1)
                pickColour(n + unsigned(e), 0);
            vertex(*this, t.corners[e]);
            vertex(*this, t.corners[(e + 1) % 3]);
        }
        glEnd();
        glLineWidth(1.0f);
        if (mode == 1)
            pickColour(n + 3u, 1);
        glBegin(GL_POLYGON);
        vertex(*this, t.corners[0]);
        vertex(*this, t.corners[1]);
        vertex(*this, t.corners[2]);
        glEnd();
    }
    glEndList();
}

void Mesh::drawList(int mode)
{
    if (mode != 0)
        return;
    if (listsStale)
        deleteLists();
    // Faces rasterised as outlines take the line width of the moment, which
    // the outlines around them change: those are drawn from the exact list.
    // Inside a list being compiled the mode of the later replay is not
    // known yet.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLint compiling = 0;
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    const bool fillOnly = compiling == 0 && polygonMode[0] != GL_LINE && polygonMode[1] != GL_LINE;
    if (fillOnly && drawShadedArrays())
        return;
    int& list = fillOnly ? shadedList : shadedOutlineModeList;
    if (list == -1)
        compileShadedList(fillOnly);
    glCallList(GLuint(list));
}

void Mesh::draw(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    if (listsStale)
        deleteLists();
    int& list = mode == 0 ? outlineList : idList;
    if (list == -1)
        compileOutlineList(mode);
    glCallList(GLuint(list));
}

// ---- the shaded drawing from one vertex buffer ----
//
// Replaying the shaded list draws two primitives per face, lines then a
// polygon, and the software rasteriser starts a draw of its own at every
// switch: two million draws for a million faces. Here each face is held
// twice in one buffer of triangles, an outline copy and a fill copy wound
// the other way round, and drawn with one polygon mode for front faces and
// the other for back faces: the copy facing one way comes out as its three
// edges, the other as the filled face, in the order of the list. Which copy
// faces the viewer depends on the camera, so the faces are sorted into runs
// per camera. A face whose facing cannot be told for sure from its window
// coordinates (edge-on, nearly so) or that the view would clip is drawn as
// the list did it, lines and then polygon.

namespace {

using ShadedRun = MeshShadedArrays::Run;

// A vertex of the buffer: x, y, z as floats, then its grey. On a frame of
// 8 bits a colour the grey is held as the byte the frame is given for it
// (see greyByte), four bytes with alpha 255: the picture the float colour of
// the list makes, at two thirds of the memory. Any other frame has the grey
// as three floats.
constexpr std::size_t positionBytes = 3 * sizeof(float);
constexpr std::size_t byteVertexBytes = positionBytes + 4;
constexpr std::size_t floatVertexBytes = positionBytes + 3 * sizeof(float);
constexpr int verticesPerFace = 6; // outline copy, fill copy

// The 8-bit value the rasteriser writes for a colour component c: c scaled
// to 255 in single precision and rounded to the nearest, ties to even, as
// its colour conversion does; clamped to the byte.
unsigned char greyByte(float c)
{
    return static_cast<unsigned char>(std::nearbyint(std::min(std::max(c, 0.0f), 1.0f) * 255.0f));
}

// True when the frame drawn into has 8 bits for each of red, green and blue.
bool eightBitFrame()
{
    GLint red = 0, green = 0, blue = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    return red == 8 && green == 8 && blue == 8;
}

// A triangle drawn as lines gives its edges in the order 2-0, 0-1, 1-2:
// the outline copy starts at corner 1, so that its edges are the list's
// 0-1, 1-2, 2-0 in that order and direction.
constexpr int outlineCorners[3] = {1, 2, 0};
// The fill copy is wound the other way. The rasteriser sets up a polygon's
// triangle from corners 1, 2, 0 and one wound clockwise from its first two
// corners swapped: corners 2, 1, 0 give the triangle the polygon gave, to
// the same plane of depths.
constexpr int fillCorners[3] = {2, 1, 0};
// Where corner k of the face sits among the face's six vertices.
constexpr GLuint outlineAt[3] = {2, 0, 1};
constexpr GLuint fillAt[3] = {5, 4, 3};

// Faces per sub-draw: the rasteriser batches the vertices of one draw and,
// at every switch between lines and triangles, marks each vertex of the
// draw as not yet sent; short sub-draws keep that from growing with the run.
constexpr int facesPerDraw = 8;

constexpr double floatEpsilon = 1.0 / 8388608.0; // 2^-23

// The state the list would be replayed in is one where the copies draw
// exactly like it: polygons filled both ways, nothing culled, offset, lit,
// stippled or smoothed, no clip plane, no program, no array of the caller's
// switched on, and the selection and feedback modes left to the list.
bool plainShadedState(QOpenGLContext* context)
{
    GLint renderMode = 0, frontFace = 0, polygonMode[2] = {0, 0}, program = 0, elements = 0;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    if (renderMode != GL_RENDER || frontFace != GL_CCW || polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL
        || program != 0 || elements != 0)
        return false;
    for (GLenum cap : {GL_LIGHTING, GL_CULL_FACE, GL_LINE_STIPPLE, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH,
             GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
             GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5, GL_VERTEX_ARRAY, GL_COLOR_ARRAY,
             GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY, GL_FOG_COORD_ARRAY,
             GL_SECONDARY_COLOR_ARRAY})
        if (glIsEnabled(cap))
            return false;
    // Without clipping in depth, faces beyond the near or far plane draw.
    if (context->hasExtension("GL_ARB_depth_clamp") && glIsEnabled(0x864F /* GL_DEPTH_CLAMP */))
        return false;
    GLboolean edgeFlag = GL_TRUE;
    glGetBooleanv(GL_EDGE_FLAG, &edgeFlag);
    GLint attributeArray = 0;
    context->functions()->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attributeArray);
    return edgeFlag && !attributeArray;
}

// Per vertex slot while the runs are made: window x, y and a bound on how
// far the rasteriser's own (single precision) figures may lie from them;
// bit 0 of clip for surely inside the view, the other bits for surely beyond
// one of its planes.
struct WindowPlaces {
    std::vector<double> window;
    std::vector<unsigned char> clip;
};

void placeVertices(const Mesh& mesh, WindowPlaces& a, const double* camera, const double* magnitude,
    const GLint* viewport)
{
    const double halfWidth = 0.5 * viewport[2], halfHeight = 0.5 * viewport[3];
    // Beyond the sides by more than an outline's width and a pixel.
    const double marginX = 8.0 / std::max(1, viewport[2]), marginY = 8.0 / std::max(1, viewport[3]);
    a.window.assign(std::size_t(mesh.vertexCount) * 3, 0.0);
    a.clip.assign(std::size_t(mesh.vertexCount), 0);
    for (int v = 0; v < mesh.vertexCount; ++v) {
        const Vector3f& p = mesh.vertices[std::size_t(v)].position;
        const double x = p.x, y = p.y, z = p.z;
        double c[4], e[4];
        for (int i = 0; i < 4; ++i) {
            c[i] = camera[i] * x + camera[4 + i] * y + camera[8 + i] * z + camera[12 + i];
            e[i] = 16 * floatEpsilon
                * (magnitude[i] * std::fabs(x) + magnitude[4 + i] * std::fabs(y) + magnitude[8 + i] * std::fabs(z)
                    + magnitude[12 + i]);
        }
        const double w = c[3], ew = e[3];
        unsigned char bits = 0;
        const double inner = (w - ew) * (1 - 1e-5);
        if (w - ew > 0 && std::fabs(c[0]) + e[0] < inner && std::fabs(c[1]) + e[1] < inner
            && std::fabs(c[2]) + e[2] < inner) {
            bits = 1;
            const double nx = c[0] / w, ny = c[1] / w;
            const double errorX = (e[0] + std::fabs(nx) * ew) / (w - ew) * halfWidth;
            const double errorY = (e[1] + std::fabs(ny) * ew) / (w - ew) * halfHeight;
            const double wx = (nx + 1) * halfWidth + viewport[0], wy = (ny + 1) * halfHeight + viewport[1];
            double* out = &a.window[3 * std::size_t(v)];
            out[0] = wx;
            out[1] = wy;
            out[2] = 2 * (std::max(errorX, errorY)
                + 4 * floatEpsilon * (std::fabs(wx) + std::fabs(wy) + halfWidth + halfHeight));
        }
        if (c[0] - (1 + marginX) * w > e[0] + (1 + marginX) * ew)
            bits |= 2;
        if (-c[0] - (1 + marginX) * w > e[0] + (1 + marginX) * ew)
            bits |= 4;
        if (c[1] - (1 + marginY) * w > e[1] + (1 + marginY) * ew)
            bits |= 8;
        if (-c[1] - (1 + marginY) * w > e[1] + (1 + marginY) * ew)
            bits |= 16;
        if (c[2] - w > e[2] + ew)
            bits |= 32;
        if (-c[2] - w > e[2] + ew)
            bits |= 64;
        a.clip[std::size_t(v)] = bits;
    }
}

MeshShadedArrays::RunKind faceKind(const WindowPlaces& a, const DeciTriangle& t)
{
    const std::size_t v0 = std::size_t(t.corners[0]), v1 = std::size_t(t.corners[1]), v2 = std::size_t(t.corners[2]);
    const unsigned char all = a.clip[v0] & a.clip[v1] & a.clip[v2];
    if (all & 1) {
        const double* w0 = &a.window[3 * v0];
        const double* w1 = &a.window[3 * v1];
        const double* w2 = &a.window[3 * v2];
        const double error = std::max({w0[2], w1[2], w2[2]});
        const double ex = w1[0] - w0[0], ey = w1[1] - w0[1], fx = w2[0] - w0[0], fy = w2[1] - w0[1];
        const double span = std::max({std::fabs(ex), std::fabs(ey), std::fabs(fx), std::fabs(fy),
            std::fabs(w2[0] - w1[0]), std::fabs(w2[1] - w1[1])});
        // Twice the signed area, and what the rounding of corners and
        // products could take off it, four times over.
        const double area = ex * fy - ey * fx;
        const double slack = 4 * (8 * error * span + 4 * error * error + 8 * floatEpsilon * span * span);
        if (area > slack)
            return MeshShadedArrays::FacingViewer;
        if (area < -slack)
            return MeshShadedArrays::FacingAway;
        return MeshShadedArrays::Alone;
    }
    return (all & 126) ? MeshShadedArrays::OutOfView : MeshShadedArrays::Alone;
}

// Sorts the faces into runs for the camera; faces out of view join the run
// they fall in, whatever its polygon mode.
void makeRuns(const Mesh& mesh, MeshShadedArrays& a, const double* camera, const double* magnitude,
    const GLint* viewport)
{
    WindowPlaces places;
    placeVertices(mesh, places, camera, magnitude, viewport);
    a.runs.clear();
    int i = 0;
    for (int f = 1; f < mesh.faceCount && i < a.faceTotal; ++f) {
        if (!mesh.faces[std::size_t(f)].inUse)
            continue;
        const auto kind = faceKind(places, mesh.faces[std::size_t(f)]);
        ShadedRun* last = a.runs.empty() ? nullptr : &a.runs.back();
        const bool lastDrawsCopies = last && last->kind != MeshShadedArrays::Alone;
        if (last && (last->kind == kind || (kind == MeshShadedArrays::OutOfView && lastDrawsCopies))) {
            ++last->count;
        } else if (last && last->kind == MeshShadedArrays::OutOfView && kind != MeshShadedArrays::Alone) {
            last->kind = kind;
            ++last->count;
        } else {
            a.runs.push_back({kind, i, 1});
        }
        ++i;
    }
}

} // namespace

bool Mesh::prepareShadedArrays()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    if (shadedArrays)
        return shadedArrays->usable;
    QOpenGLFunctions* gl = context->functions();
    shadedArrays = std::make_unique<MeshShadedArrays>();
    MeshShadedArrays& a = *shadedArrays;
    for (int f = 1; f < faceCount; ++f)
        if (faces[std::size_t(f)].inUse) {
            ++a.faceTotal;
            a.lastFace = f;
        }
    // Every vertex of the two copies of every face, written straight into
    // the buffer where the context maps it (a mesh of millions of faces
    // takes hundreds of megabytes: held once, not twice).
    a.byteGreys = eightBitFrame();
    const std::size_t vertexBytes = a.byteGreys ? byteVertexBytes : floatVertexBytes;
    const std::size_t bytes = std::size_t(a.faceTotal) * std::size_t(verticesPerFace) * vertexBytes;
    const auto fill = [&](unsigned char* out) {
        const auto put = [&](const Vector3f& p, float grey) {
            const float position[3] = {p.x, p.y, p.z};
            std::memcpy(out, position, positionBytes);
            if (a.byteGreys) {
                const unsigned char g = greyByte(grey);
                const unsigned char colour[4] = {g, g, g, 255};
                std::memcpy(out + positionBytes, colour, 4);
            } else {
                const float colour[3] = {grey, grey, grey};
                std::memcpy(out + positionBytes, colour, sizeof colour);
            }
            out += vertexBytes;
        };
        for (int f = 1; f < faceCount; ++f) {
            const DeciTriangle& t = faces[std::size_t(f)];
            if (!t.inUse)
                continue;
            for (int k : outlineCorners)
                put(vertices[std::size_t(t.corners[k])].position, 1.0f);
            for (int k : fillCorners)
                put(vertices[std::size_t(t.corners[k])].position, t.shade);
        }
    };
    // A buffer the context could not take (too large for the size it
    // reports, or out of memory) leaves the drawing to the list.
    a.usable = bytes <= std::size_t(std::numeric_limits<GLint>::max());
    if (a.faceTotal > 0 && a.usable) {
        using MapBuffer = void* (*)(GLenum, GLenum);
        using UnmapBuffer = GLboolean (*)(GLenum);
        const auto mapBuffer = reinterpret_cast<MapBuffer>(context->getProcAddress("glMapBuffer"));
        const auto unmapBuffer = reinterpret_cast<UnmapBuffer>(context->getProcAddress("glUnmapBuffer"));
        gl->glGenBuffers(1, &a.buffer);
        GLint bound = 0, size = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        gl->glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
        gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
        gl->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        a.usable = std::size_t(size) == bytes;
        void* mapped = a.usable && mapBuffer && unmapBuffer ? mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY) : nullptr;
        if (mapped) {
            fill(static_cast<unsigned char*>(mapped));
            a.usable = unmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        } else if (a.usable) {
            std::vector<unsigned char> buffered(bytes);
            fill(buffered.data());
            gl->glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), buffered.data());
        }
        gl->glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
    }
    return a.usable;
}

bool Mesh::drawShadedArrays()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !plainShadedState(context))
        return false;
    using MultiDrawArrays = void (*)(GLenum, const GLint*, const GLsizei*, GLsizei);
    const auto multiDrawArrays = reinterpret_cast<MultiDrawArrays>(context->getProcAddress("glMultiDrawArrays"));
    if (!multiDrawArrays)
        return false;
    QOpenGLFunctions* gl = context->functions();
    prepareShadedArrays();
    MeshShadedArrays& a = *shadedArrays;
    if (!a.usable)
        return false;
    if (a.faceTotal == 0) {
        // What the list of no faces does.
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_2D);
        return true;
    }

    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double camera[20], magnitude[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0, size = 0;
            for (int k = 0; k < 4; ++k) {
                sum += projection[k * 4 + r] * modelView[c * 4 + k];
                size += std::fabs(projection[k * 4 + r]) * std::fabs(modelView[c * 4 + k]);
            }
            camera[c * 4 + r] = sum;
            magnitude[c * 4 + r] = size;
        }
    for (int k = 0; k < 4; ++k)
        camera[16 + k] = viewport[k];
    if (!a.runsValid || std::memcmp(camera, a.camera, sizeof camera) != 0) {
        makeRuns(*this, a, camera, magnitude, viewport);
        std::memcpy(a.camera, camera, sizeof camera);
        a.runsValid = true;
    }

    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    gl->glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const GLsizei stride = GLsizei(a.byteGreys ? byteVertexBytes : floatVertexBytes);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    const void* greys = reinterpret_cast<const void*>(positionBytes);
    if (a.byteGreys)
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, greys);
    else
        glColorPointer(3, GL_FLOAT, stride, greys);
    glEnable(GL_TEXTURE_2D);
    glLineWidth(2.0f);
    for (const ShadedRun& run : a.runs) {
        if (run.kind == MeshShadedArrays::Alone) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            for (int i = run.first; i < run.first + run.count; ++i) {
                const GLuint b = GLuint(verticesPerFace * i);
                const GLuint lines[6] = {b + outlineAt[0], b + outlineAt[1], b + outlineAt[1], b + outlineAt[2],
                    b + outlineAt[2], b + outlineAt[0]};
                const GLuint polygon[3] = {b + fillAt[0], b + fillAt[1], b + fillAt[2]};
                glDrawElements(GL_LINES, 6, GL_UNSIGNED_INT, lines);
                glDrawElements(GL_POLYGON, 3, GL_UNSIGNED_INT, polygon);
            }
            continue;
        }
        const bool frontAsLines = run.kind != MeshShadedArrays::FacingAway;
        glPolygonMode(GL_FRONT, frontAsLines ? GL_LINE : GL_FILL);
        glPolygonMode(GL_BACK, frontAsLines ? GL_FILL : GL_LINE);
        a.firsts.clear();
        a.counts.clear();
        for (int i = run.first; i < run.first + run.count; i += facesPerDraw) {
            a.firsts.push_back(verticesPerFace * i);
            a.counts.push_back(verticesPerFace * std::min(facesPerDraw, run.first + run.count - i));
        }
        multiDrawArrays(GL_TRIANGLES, a.firsts.data(), a.counts.data(), GLsizei(a.firsts.size()));
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glDisable(GL_TEXTURE_2D);
    glPopClientAttrib();
    gl->glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
    // The list leaves the last face's grey as the current colour.
    const float shade = faces[std::size_t(a.lastFace)].shade;
    glColor3f(shade, shade, shade);
    return true;
}
