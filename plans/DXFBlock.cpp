/*
 * Turns a block's entities into an OpenGL display list and deletes both at the end.
 */
#include "plans/DXFBlock.h"

#include "plans/DXFViewerCore.h"

#include <GL/gl.h>

DXFBlock::~DXFBlock()
{
    entities.deleteAll(true);
    if (compiled && dxfHasGlContext())
        glDeleteLists(static_cast<GLuint>(index), 1);
}

void DXFBlock::compile()
{
    // Turns down the initial -67 as well as 0, which names no list.
    if (!dxfHasGlContext() || index <= 0)
        return;
    glNewList(static_cast<GLuint>(index), GL_COMPILE);
    ListNode<DXFEntity>* n = entities.head;
    for (int i = 0; i < entities.count; ++i, n = n->next)
        n->item->plot();
    glEndList();
    compiled = true;
}
