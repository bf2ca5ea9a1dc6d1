/*
 * Replacing the list deletes the old vertices first; handing back the same list changes nothing.
 */
#include "view3d/PointLoop.h"

PointLoop::~PointLoop() { clear(); }

void PointLoop::setVertices(List<IndexedPoint>* list)
{
    if (list == vertices.get())
        return;
    clear();
    vertices.reset(list);
}

void PointLoop::clear()
{
    if (vertices)
        vertices->deleteAll(true);
}
