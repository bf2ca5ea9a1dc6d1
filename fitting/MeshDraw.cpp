// Display lists of a mesh. Each list is compiled once, the first time it is
// asked for, and then called; decimation marks the lists stale so that the
// next draw compiles them anew from the faces still in use.

#include "fitting/Mesh.h"

#include <QOpenGLContext>

#include <GL/gl.h>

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
