/*
 * Hands out display-list numbers, from OpenGL when a context is current and otherwise from a
 * counter.
 */
#include "plans/DXFViewerCore.h"

#include <QOpenGLContext>

#include <GL/gl.h>

bool dxfHasGlContext() { return QOpenGLContext::currentContext() != nullptr; }

int DXFViewerCore::allocateListId()
{
    ++listCounter;
    if (dxfHasGlContext())
        return static_cast<int>(glGenLists(1));
    return ++lastCountedId;
}
