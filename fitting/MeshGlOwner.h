#pragma once
// Where a mesh's display lists and buffers live: the share group of the GL
// context that was current when they were made. They are deleted there
// whatever context is current at the time (a model closed from a menu has
// none), and only forgotten once the group is gone, whose teardown freed
// them with its last context.

#include <QOpenGLContext>
#include <QPointer>

struct MeshGlOwner {
    QPointer<QOpenGLContextGroup> group;
};
