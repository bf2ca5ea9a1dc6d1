// Display lists of a mesh, and the vertex and index buffers of its shaded
// drawing. Each list is compiled once, the first time it is asked for, and
// then called (the buffers likewise filled once); decimation marks them stale
// so that the next draw compiles them anew from the faces still in use.

#include "fitting/Mesh.h"
#include "fitting/MeshGlOwner.h"
#include "fitting/MeshShadedArrays.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QThread>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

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

// A context of a share group current for as long as this lives: the current
// one when it is of the group; else one of the group made current on an
// off-screen surface of its own, and what was current before (or nothing)
// put back at the end.
class GroupContextCurrent
{
public:
    explicit GroupContextCurrent(QOpenGLContextGroup* group)
    {
        QOpenGLContext* const current = QOpenGLContext::currentContext();
        if (!group)
            return;
        if (current && current->shareGroup() == group) {
            ready_ = true;
            return;
        }
        // Surfaces are made in the application's thread only.
        const QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread())
            return;
        // The global share context, where it is of the group, is made
        // current by nobody else; otherwise a context of this thread.
        QOpenGLContext* context = nullptr;
        for (QOpenGLContext* c : group->shares())
            if (c->thread() == QThread::currentThread() && (!context || c == QOpenGLContext::globalShareContext()))
                context = c;
        if (!context)
            return;
        previous_ = current;
        previousSurface_ = current ? current->surface() : nullptr;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context->format());
        surface_->create();
        switched_ = true;
        ready_ = surface_->isValid() && context->makeCurrent(surface_.get());
    }
    ~GroupContextCurrent()
    {
        if (!switched_)
            return;
        if (previous_ && previousSurface_)
            previous_->makeCurrent(previousSurface_);
        else if (QOpenGLContext* c = QOpenGLContext::currentContext())
            c->doneCurrent();
    }
    GroupContextCurrent(const GroupContextCurrent&) = delete;
    GroupContextCurrent& operator=(const GroupContextCurrent&) = delete;

    bool ready() const { return ready_; }

private:
    bool ready_ = false;
    bool switched_ = false;
    QOpenGLContext* previous_ = nullptr;
    QSurface* previousSurface_ = nullptr;
    std::unique_ptr<QOffscreenSurface> surface_;
};

} // namespace

void Mesh::deleteLists()
{
    bool named = false;
    for (int list : {outlineList, idList, shadedList, shadedOutlineModeList})
        named = named || list != -1;
    if (shadedArrays)
        named = named || shadedArrays->buffer || shadedArrays->indexBuffer;
    if (named) {
        // Deleted where they were made; a group that is gone took them along.
        const GroupContextCurrent owner(glOwner_ ? glOwner_->group.data() : nullptr);
        if (owner.ready()) {
            for (int list : {outlineList, idList, shadedList, shadedOutlineModeList})
                if (list != -1)
                    glDeleteLists(GLuint(list), 1);
            if (shadedArrays)
                for (GLuint* buffer : {&shadedArrays->buffer, &shadedArrays->indexBuffer})
                    if (*buffer)
                        QOpenGLContext::currentContext()->functions()->glDeleteBuffers(1, buffer);
        }
    }
    for (int* list : {&outlineList, &idList, &shadedList, &shadedOutlineModeList})
        *list = -1;
    listsStale = false;
    shadedArrays.reset();
    glOwner_.reset();
}

void Mesh::followCurrentContext()
{
    QOpenGLContext* const current = QOpenGLContext::currentContext();
    if (!current)
        return;
    if (glOwner_ && glOwner_->group != current->shareGroup())
        deleteLists();
    if (!glOwner_) {
        glOwner_ = std::make_unique<MeshGlOwner>();
        glOwner_->group = current->shareGroup();
    }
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
    followCurrentContext();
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
    followCurrentContext();
    if (listsStale)
        deleteLists();
    int& list = mode == 0 ? outlineList : idList;
    if (list == -1)
        compileOutlineList(mode);
    glCallList(GLuint(list));
}

// ---- the shaded drawing from a vertex and an index buffer ----
//
// Replaying the shaded list draws two primitives per face, lines then a
// polygon, and the software rasteriser starts a draw of its own at every
// switch: two million draws for a million faces. Here each face is drawn as
// two triangles, an outline copy and a fill copy wound the other way round,
// with front faces as lines and back faces filled (the front taken as
// clockwise where the outline copies face away): the copy facing one way
// comes out as its three edges, the other as the filled face, in the order
// of the list. Which copy faces the viewer depends on the camera, so the
// faces are sorted into runs per camera. A face whose facing cannot be told
// for sure from its window coordinates (edge-on, nearly so) or that the view
// would clip is drawn as the list did it, lines and then polygon.
//
// The copies share their corners: the buffer holds one vertex per face, at
// the corner that gives a flat-shaded triangle its colour, with the face's
// grey, and the other corners are vertices of other faces at the same place
// (a few more vertices where a corner has none within reach). Both sides are
// lit by their emission alone: the front's white for the outlines, the
// back's the vertex colour for the fills. The indices are 16 bits, counted
// from a base vertex per block of faces. What the buffers hold is about 28
// bytes a face, a little less than the mesh's own table of faces and
// vertices.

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
constexpr int indicesPerFace = 6; // outline copy, fill copy
constexpr std::size_t indexBytes = sizeof(GLushort);

// Faces per block of one base vertex. The indices of a block reach its
// faces' own vertices, the further vertices of the block before, the next
// block's own vertices and its own further vertices (at most two a face):
// six blocks' worth at most, within the 65,536 that 16 bits count, and the
// rest of that reach looks back over the vertices before them.
constexpr int blockFaces = 8192;
constexpr int indexReach = 65536;
static_assert(6 * blockFaces < indexReach, "a block's vertices within the reach of its indices");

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
// the same plane of depths. Its last corner, 0, gives it its colour: the
// face's own vertex.
constexpr int fillCorners[3] = {2, 1, 0};
constexpr int colourCorner = 0;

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
    // A copy takes its colour from its last corner, the face's own vertex,
    // and every 16-bit index stands for a vertex: no primitive restarted.
    const auto version = context->format().version();
    const auto since = [&](int major, int minor, const char* extension) {
        return version >= std::make_pair(major, minor) || (extension && context->hasExtension(extension));
    };
    if (since(3, 2, "GL_ARB_provoking_vertex") || context->hasExtension("GL_EXT_provoking_vertex")) {
        GLint provoking = 0;
        glGetIntegerv(0x8E4F /* GL_PROVOKING_VERTEX */, &provoking);
        if (provoking != 0x8E4E /* GL_LAST_VERTEX_CONVENTION */)
            return false;
    }
    // Lit copies sum no secondary colour to their own.
    if (since(1, 4, "GL_EXT_secondary_color") && glIsEnabled(0x8458 /* GL_COLOR_SUM */))
        return false;
    if (since(3, 1, nullptr) && glIsEnabled(0x8F9D /* GL_PRIMITIVE_RESTART */))
        return false;
    if (context->hasExtension("GL_NV_primitive_restart") && glIsEnabled(0x8558 /* GL_PRIMITIVE_RESTART_NV */))
        return false;
    if (since(4, 3, "GL_ARB_ES3_compatibility") && glIsEnabled(0x8D69 /* GL_PRIMITIVE_RESTART_FIXED_INDEX */))
        return false;
    // The drawing keeps the caller's lighting, polygon and array state on
    // the attribute stacks: room for it there.
    for (const auto& [depth, most] : {std::pair<GLenum, GLenum>{GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH},
             {GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH}}) {
        GLint used = 0, room = 0;
        glGetIntegerv(depth, &used);
        glGetIntegerv(most, &room);
        if (used >= room)
            return false;
    }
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
            a.runs.push_back({kind, i, 1, f});
        }
        ++i;
    }
}

// Makes a buffer of the given bytes bound to target and has fill write
// them, where the context maps it or else through a passing copy; false
// when the context could not take it (too large for the size it reports,
// out of memory). The binding is left as it was.
template <class Fill>
bool fillBuffer(QOpenGLContext* context, GLenum target, GLenum binding, std::size_t bytes, GLuint& buffer, Fill fill)
{
    if (bytes > std::size_t(std::numeric_limits<GLint>::max()))
        return false;
    QOpenGLFunctions* gl = context->functions();
    using MapBuffer = void* (*)(GLenum, GLenum);
    using UnmapBuffer = GLboolean (*)(GLenum);
    const auto mapBuffer = reinterpret_cast<MapBuffer>(context->getProcAddress("glMapBuffer"));
    const auto unmapBuffer = reinterpret_cast<UnmapBuffer>(context->getProcAddress("glUnmapBuffer"));
    gl->glGenBuffers(1, &buffer);
    GLint bound = 0, size = 0;
    glGetIntegerv(binding, &bound);
    gl->glBindBuffer(target, buffer);
    gl->glBufferData(target, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    gl->glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    bool usable = std::size_t(size) == bytes;
    void* mapped = usable && mapBuffer && unmapBuffer ? mapBuffer(target, GL_WRITE_ONLY) : nullptr;
    if (mapped) {
        fill(static_cast<unsigned char*>(mapped));
        usable = unmapBuffer(target) == GL_TRUE;
    } else if (usable) {
        std::vector<unsigned char> buffered(bytes);
        fill(buffered.data());
        gl->glBufferSubData(target, 0, GLsizeiptr(bytes), buffered.data());
    }
    gl->glBindBuffer(target, GLuint(bound));
    return usable;
}

// The indices of the faces in use, six a face, and the vertices they count
// on: a face's own vertex (its colour corner, its grey) in face order, and
// per block the further vertices (by slot) its faces need for corners no
// vertex within reach stands for. A block's further vertices follow the
// next block's own, so that a corner may stand on a face of the next block
// (the next row of a grid, the next ring of a torus): own 0, own 1,
// further 0, own 2, further 1, ..., own n - 1, further n - 2, further n - 1.
struct ShadedIndexing {
    std::vector<int> furtherSlots;
    std::vector<int> blockFurther; // per block, how many
};

void indexFaces(const Mesh& mesh, MeshShadedArrays& a, ShadedIndexing& out, GLushort* indices)
{
    // The vertex last made for each mesh vertex, -1 for none yet.
    std::vector<int> standsFor(std::size_t(mesh.vertexCount), -1);
    const int blocks = (a.faceTotal + blockFaces - 1) / blockFaces;
    const auto facesOf = [&](int block) { return std::min(blockFaces, a.faceTotal - block * blockFaces); };
    a.blockBase.assign(std::size_t(blocks), 0);
    out.blockFurther.assign(std::size_t(blocks), 0);
    // The faces' own vertices are made a block ahead of their indices.
    int markSlot = 1;
    const auto markOwn = [&](int block, int start) {
        for (int i = 0, faces = facesOf(block); i < faces; ++markSlot) {
            const DeciTriangle& t = mesh.faces[std::size_t(markSlot)];
            if (t.inUse)
                standsFor[std::size_t(t.corners[colourCorner])] = start + i++;
        }
    };
    markOwn(0, 0);
    int slot = 1, own = 0, furtherBefore = 0, next = 0;
    for (int block = 0; block < blocks; ++block) {
        const int faces = facesOf(block);
        const int nextOwn = own + faces + furtherBefore;
        const bool last = block + 1 == blocks;
        if (!last)
            markOwn(block + 1, nextOwn);
        const int furtherStart = nextOwn + (last ? 0 : facesOf(block + 1));
        const int base = std::max(0, furtherStart + 2 * faces - indexReach);
        a.blockBase[std::size_t(block)] = base;
        next = furtherStart;
        for (int i = 0; i < faces; ++slot) {
            const DeciTriangle& t = mesh.faces[std::size_t(slot)];
            if (!t.inUse)
                continue;
            int at[3];
            for (int k = 0; k < 3; ++k) {
                if (k == colourCorner) {
                    at[k] = own + i;
                    continue;
                }
                int& v = standsFor[std::size_t(t.corners[k])];
                if (v < base) {
                    out.furtherSlots.push_back(t.corners[k]);
                    v = next++;
                }
                at[k] = v;
            }
            GLushort* face = indices + std::size_t(block * blockFaces + i) * indicesPerFace;
            for (int k = 0; k < 3; ++k) {
                face[k] = GLushort(at[outlineCorners[k]] - base);
                face[3 + k] = GLushort(at[fillCorners[k]] - base);
            }
            ++i;
        }
        furtherBefore = next - furtherStart;
        out.blockFurther[std::size_t(block)] = furtherBefore;
        own = nextOwn;
    }
    a.vertexTotal = next;
}

// Each side lit by its emission alone: the front white, the back the colour
// of the vertices; flat, so that a triangle takes its last corner's colour.
void lightCopies()
{
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHTING);
    GLint lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    for (GLint l = 0; l < lights; ++l)
        glDisable(GLenum(GL_LIGHT0 + l));
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f}, white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glDisable(GL_COLOR_MATERIAL);
    for (GLenum property : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
        glMaterialfv(GL_FRONT_AND_BACK, property, none);
    glMaterialfv(GL_FRONT, GL_EMISSION, white);
    glColorMaterial(GL_BACK, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_FILL);
}

// Faces drawn as the list draws them, each its outline, then its polygon.
void drawFacesAlone(const Mesh& mesh, int firstSlot, int count)
{
    for (int f = firstSlot; count > 0; ++f) {
        const DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        --count;
        glBegin(GL_LINES);
        for (int k : {0, 1, 1, 2, 2, 0}) {
            glColor3f(1.0f, 1.0f, 1.0f);
            vertex(mesh, t.corners[k]);
        }
        glEnd();
        glBegin(GL_POLYGON);
        for (int k : {0, 1, 2}) {
            glColor3f(t.shade, t.shade, t.shade);
            vertex(mesh, t.corners[k]);
        }
        glEnd();
    }
}

using MultiDrawElementsBaseVertex
    = void (*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei, const GLint*);

// The draw the buffers are drawn with, where the context has it (a driver
// may hand out an entry point its context does not support: the version or
// the extension tells); null otherwise, and the list draws.
MultiDrawElementsBaseVertex baseVertexDrawing(QOpenGLContext* context)
{
    if (context->format().version() < std::make_pair(3, 2)
        && !context->hasExtension("GL_ARB_draw_elements_base_vertex"))
        return nullptr;
    return reinterpret_cast<MultiDrawElementsBaseVertex>(context->getProcAddress("glMultiDrawElementsBaseVertex"));
}

} // namespace

bool Mesh::prepareShadedArrays()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !baseVertexDrawing(context))
        return false;
    followCurrentContext();
    // After a decimation the buffers are filled anew from the faces left,
    // here rather than at the next frame.
    if (listsStale)
        deleteLists();
    if (shadedArrays)
        return shadedArrays->usable;
    shadedArrays = std::make_unique<MeshShadedArrays>();
    MeshShadedArrays& a = *shadedArrays;
    for (int f = 1; f < faceCount; ++f)
        if (faces[std::size_t(f)].inUse) {
            ++a.faceTotal;
            a.lastFace = f;
        }
    if (a.faceTotal == 0)
        return a.usable;
    // The indices and then the vertices, written straight into the buffers
    // where the context maps them (a mesh of millions of faces takes tens of
    // megabytes: held once, not twice).
    ShadedIndexing indexing;
    a.usable = fillBuffer(context, GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING,
        std::size_t(a.faceTotal) * indicesPerFace * indexBytes, a.indexBuffer,
        [&](unsigned char* out) { indexFaces(*this, a, indexing, reinterpret_cast<GLushort*>(out)); });
    if (!a.usable)
        return false;
    a.byteGreys = eightBitFrame();
    const std::size_t vertexBytes = a.byteGreys ? byteVertexBytes : floatVertexBytes;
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
        int f = 1;
        const int* further = indexing.furtherSlots.data();
        // Further vertices only stand for a corner: their colour is never
        // drawn.
        const auto putFurther = [&](std::size_t block) {
            for (int k = 0; k < indexing.blockFurther[block]; ++k)
                put(vertices[std::size_t(*further++)].position, 1.0f);
        };
        for (std::size_t block = 0; block < a.blockBase.size(); ++block) {
            for (int i = 0; i < blockFaces && f < faceCount; ++f) {
                const DeciTriangle& t = faces[std::size_t(f)];
                if (!t.inUse)
                    continue;
                put(vertices[std::size_t(t.corners[colourCorner])].position, t.shade);
                ++i;
            }
            if (block > 0)
                putFurther(block - 1);
        }
        putFurther(a.blockBase.size() - 1);
    };
    a.usable = fillBuffer(context, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING,
        std::size_t(a.vertexTotal) * vertexBytes, a.buffer, fill);
    return a.usable;
}

bool Mesh::drawShadedArrays()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !plainShadedState(context))
        return false;
    const MultiDrawElementsBaseVertex multiDraw = baseVertexDrawing(context);
    if (!multiDraw)
        return false;
    QOpenGLFunctions* gl = context->functions();
    prepareShadedArrays();
    MeshShadedArrays& a = *shadedArrays;
    // Greys held as the bytes of a frame of 8 bits a colour are exact in
    // such a frame alone (the buffers are shared by views and images that
    // may be drawn into another).
    if (!a.usable || (a.byteGreys && !eightBitFrame()))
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

    GLint bound = 0, shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glPushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    gl->glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.indexBuffer);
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
    bool lit = false;
    for (const ShadedRun& run : a.runs) {
        if (run.kind == MeshShadedArrays::Alone) {
            if (lit) {
                glDisable(GL_LIGHTING);
                glShadeModel(GLenum(shadeModel));
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                lit = false;
            }
            glFrontFace(GL_CCW);
            drawFacesAlone(*this, run.firstSlot, run.count);
            continue;
        }
        if (!lit) {
            lightCopies();
            lit = true;
        }
        glFrontFace(run.kind == MeshShadedArrays::FacingAway ? GL_CW : GL_CCW);
        a.counts.clear();
        a.offsets.clear();
        a.bases.clear();
        for (int i = run.first, end = run.first + run.count; i < end;) {
            const int block = i / blockFaces;
            const int n = std::min({facesPerDraw, end - i, (block + 1) * blockFaces - i});
            a.counts.push_back(indicesPerFace * n);
            a.offsets.push_back(reinterpret_cast<const void*>(std::size_t(i) * indicesPerFace * indexBytes));
            a.bases.push_back(a.blockBase[std::size_t(block)]);
            i += n;
        }
        multiDraw(GL_TRIANGLES, a.counts.data(), GL_UNSIGNED_SHORT, a.offsets.data(), GLsizei(a.counts.size()),
            a.bases.data());
    }
    glLineWidth(1.0f);
    glDisable(GL_TEXTURE_2D);
    glPopClientAttrib();
    glPopAttrib();
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
    // The list leaves the last face's grey as the current colour.
    const float shade = faces[std::size_t(a.lastFace)].shade;
    glColor3f(shade, shade, shade);
    return true;
}
