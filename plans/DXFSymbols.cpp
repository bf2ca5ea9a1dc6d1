/*
 * Compiles two arrow markers into display lists and replays them by index. build drops the lists
 * of the previous build, takes fresh numbers from the reader's viewer and fills them; draw then
 * only calls the stored list. Without a current GL context build still takes the numbers but
 * compiles nothing, and compiled stays false.
 */
#include "plans/DXFSymbols.h"

#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"

#include <GL/gl.h>

namespace {

void arrowOutline()
{
    // The first eight points close the outline. The last three go on from (-1, -1) and add both
    // diagonals and the right side of the square around the origin.
    const float strip[][2] = {{-1, -1}, {9, -1}, {9, -3}, {15, 0}, {9, 3}, {9, 1}, {-1, 1}, {-1, -1}, {1, 1},
        {1, -1}, {-1, 1}};
    glBegin(GL_LINE_STRIP);
    for (const auto& p : strip)
        glVertex2f(p[0], p[1]);
    glEnd();
}

} // namespace

DXFSymbols::DXFSymbols(DXFReader* reader)
    : owner(reader)
{
}

DXFSymbols::~DXFSymbols() { release(); }

void DXFSymbols::release()
{
    // Only the plan views call the symbols, so the lists of an earlier build
    // can go.
    if (compiled && dxfHasGlContext())
        for (int id : listIds)
            if (id > 0)
                glDeleteLists(static_cast<GLuint>(id), 1);
    compiled = false;
}

void DXFSymbols::build()
{
    DXFViewerCore* viewer = owner ? owner->getViewer() : nullptr;
    if (!viewer)
        return;
    release();
    listIds[0] = viewer->allocateListId();
    listIds[1] = viewer->allocateListId();
    if (!dxfHasGlContext())
        return;

    glNewList(static_cast<GLuint>(listIds[0]), GL_COMPILE);
    glColor3f(1, 0, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_POLYGON); // the shaft
    glVertex2f(-1, -1);
    glVertex2f(9, -1);
    glVertex2f(9, 1);
    glVertex2f(-1, 1);
    glEnd();
    glBegin(GL_POLYGON); // the head
    glVertex2f(9, -3);
    glVertex2f(15, 0);
    glVertex2f(9, 3);
    glEnd();
    glColor3f(0, 1, 1);
    arrowOutline();
    glEndList();

    glNewList(static_cast<GLuint>(listIds[1]), GL_COMPILE);
    glLineWidth(1.5f);
    glEnable(GL_LINE_STIPPLE);
    // The two patterns are complements, so the second pass fills the gaps of the first, in dashes
    // of four pixels.
    glLineStipple(4, 0xAAAA);
    glColor3f(0, 1, 0);
    arrowOutline();
    glLineStipple(4, 0x5555);
    glColor3f(1, 0, 1);
    arrowOutline();
    glDisable(GL_LINE_STIPPLE);
    glEndList();
    compiled = true;
}

void DXFSymbols::draw(int index) const
{
    if (index < 0 || index >= count)
        return;
    glPushMatrix();
    glCallList(static_cast<GLuint>(listIds[index]));
    glPopMatrix();
}
