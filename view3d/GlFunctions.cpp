/*
 * Reads and sets the framebuffer binding of the current OpenGL context, so that drawing code can
 * save a target, restore it and choose its read buffer.
 */
#include "view3d/GlFunctions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/gl.h>

#ifndef GL_FRAMEBUFFER_BINDING
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif
#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#endif

unsigned boundFramebuffer()
{
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return unsigned(name);
}

void bindFramebuffer(unsigned framebuffer)
{
    // Without a current context nothing is bound.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void selectBackReadBuffer()
{
    if (boundFramebuffer() == 0)
        glReadBuffer(GL_BACK);
}
