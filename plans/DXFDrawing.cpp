/*
 * Holds a drawing's entities, blocks and layers, settles its extents and draws it through a
 * display list. finishExtents copies the settled extents to the window corners, from which
 * plotFromGLList takes its projection. makeGLList records the entities and remembers the list
 * number, so it has to run before plotFromGLList can show anything.
 */
#include "plans/DXFDrawing.h"

#include "math/Trace.h"
#include "plans/DXFMessages.h"
#include "plans/DXFViewer.h"
#include "plans/DXFViewerCore.h"

#include <GL/gl.h>

#include <cmath>

// viewMatrix is stored column by column, as glMultMatrixd reads it: the x axis goes to (0.707107,
// -0.408248, -0.57735).
DXFDrawing::DXFDrawing(const std::string& name, float scale)
    : fileName(name)
    , viewMatrix{0.707107, -0.408248, -0.57735, 0, 0.707107, 0.408248, 0.57735, 0, 0, 0.816497, -0.57735, 0, 0, 0, 0, 1}
    , floorPlanScale(scale)
{
    // Set while the list is still empty, so that its nodes come from one source.
    entities.setNodeSource(&store);
    if (dxfPlanDebug)
        logStream() << "+++++" << static_cast<const void*>(this) << " DXFDrawing::DXFDrawing()" << std::endl;
}

DXFDrawing::~DXFDrawing()
{
    if (dxfPlanDebug)
        logStream() << "-----" << static_cast<const void*>(this) << " DXFDrawing::~DXFDrawing()" << std::endl;
    // Done in the body, while the members, store among them, still exist.
    entities.deleteAll(true);
    blocks.deleteAll(true);
    layers.deleteAll(true);
}

void DXFDrawing::addBlock(DXFBlock* b)
{
    blocks.addTail(b);
    // The entry is made under the name the block has now, so the name must be set before the block
    // is added.
    blocksByName.emplace(b->name, b);
}

DXFBlock* DXFDrawing::findBlockNamed(const std::string& name) const
{
    const auto it = blocksByName.find(name);
    return it == blocksByName.end() ? nullptr : it->second;
}

int DXFDrawing::findBlockIndex(const std::string& name) const
{
    const DXFBlock* b = findBlockNamed(name);
    return b ? b->index : -1;
}

DXFBlock* DXFDrawing::findBlock(int index) const
{
    ListNode<DXFBlock>* n = blocks.head;
    for (int i = 0; i < blocks.count; ++i, n = n->next)
        if (n->item->index == index)
            return n->item;
    return nullptr;
}

Vector3f DXFDrawing::getExtentsCentre() const { return (minEdgeCorner + maxEdgeCorner) * 0.5f; }

Vector3f DXFDrawing::getWindowCentre() const { return (windowMinEdgeCorner + windowMaxEdgeCorner) * 0.5f; }

const double* DXFDrawing::getViewMatrix(bool force) const
{
    // Null tells the caller that no matrix applies, as in the plain plan view or without a viewer;
    // force overrides both.
    return force || (viewer && viewer->isIsometricView()) ? viewMatrix.data() : nullptr;
}

double DXFDrawing::getAspectRatio() const
{
    // Avoids a division by zero for a box without height. Otherwise the answer is width over
    // height: corners (0, 0) and (200, 100) give 2.
    if (maxEdgeCorner.y == minEdgeCorner.y)
        return 10;
    return (static_cast<double>(maxEdgeCorner.x) - minEdgeCorner.x)
        / (static_cast<double>(maxEdgeCorner.y) - minEdgeCorner.y);
}

void DXFDrawing::setHeaderExtents(const Vector3f& min, const Vector3f& max)
{
    // Writers put an inverted box (1e20 ... -1e20) in an empty drawing's
    // header; only a box that encloses something is taken.
    headerExtents = std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y)
        && min.x <= max.x && min.y <= max.y;
    // Stored even when the box is refused; headerExtents decides whether finishExtents uses them.
    headerMin = min;
    headerMax = max;
}

// Takes the first source available: extents already known, then the header's box, then a square
// from -6e10 to 6e10. The window corners receive only x and y.
void DXFDrawing::finishExtents()
{
    if (extentsKnown) {
        windowMaxEdgeCorner.x = maxEdgeCorner.x;
        windowMaxEdgeCorner.y = maxEdgeCorner.y;
        windowMinEdgeCorner.x = minEdgeCorner.x;
        windowMinEdgeCorner.y = minEdgeCorner.y;
        return;
    }
    if (headerExtents) {
        minEdgeCorner = headerMin;
        maxEdgeCorner = headerMax;
    } else {
        maxEdgeCorner.x = maxEdgeCorner.y = 6e10f;
        minEdgeCorner.x = minEdgeCorner.y = -6e10f;
    }
    windowMaxEdgeCorner.x = maxEdgeCorner.x;
    windowMaxEdgeCorner.y = maxEdgeCorner.y;
    windowMinEdgeCorner.x = minEdgeCorner.x;
    windowMinEdgeCorner.y = minEdgeCorner.y;
}

int DXFDrawing::makeGLList(int number, bool second)
{
    if (second)
        secondListId = number;
    else
        listId = number;
    glNewList(static_cast<GLuint>(number), GL_COMPILE);
    // The push and pop are recorded in the list too, so matrix changes made by the entities do not
    // outlast a call of it.
    glPushMatrix();
    ListNode<DXFEntity>* n = entities.head;
    for (int i = 0; i < entities.count; ++i, n = n->next)
        n->item->plot();
    glPopMatrix();
    glEndList();
    return number;
}

void DXFDrawing::plotFromGLList(bool whiteBackground)
{
    const bool isometric = viewer && viewer->isIsometricView();
    if (listId == -67) {
        dxfDrawingMessage(isometric ? "DXFDrawing::plotFromGLList() ==> No GL display list exists!!"
                                    : "DXFDrawing::plotFromGLList() ==> No GL DXF display list exists!!");
        return;
    }
    // The white background applies to the plan view only; the isometric view is cleared to black.
    if (!isometric && whiteBackground)
        glClearColor(1, 1, 1, 0);
    else
        glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(windowMinEdgeCorner.x, windowMaxEdgeCorner.x, windowMinEdgeCorner.y, windowMaxEdgeCorner.y, -1000000,
        1000000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (isometric)
        glMultMatrixd(viewMatrix.data());
    glPushMatrix();
    // Vertices meet the latest matrix first, so the scaled centre is moved to the origin before
    // the isometric turn, which therefore turns about it. A scale of 2 and a centre of (10, 5, 0)
    // shift by (-20, -10, 0).
    glTranslated(-floorPlanScale * centre.x, -floorPlanScale * centre.y, -floorPlanScale * centre.z);
    // isometric already implies a viewer, so only its owner needs a test. The extra bits are drawn
    // under the same matrix as the list.
    if (isometric && viewer->getOwner())
        viewer->getOwner()->drawExtraBits(true);
    glCallList(static_cast<GLuint>(listId));
    glPopMatrix();
}
