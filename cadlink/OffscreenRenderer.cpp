/*
 * Draws pictures into a framebuffer object through an OpenGL context of its own, so no widget has
 * to be on show. After one successful create, a picture runs as activate, drawing, readPixels or
 * readDepth, then deactivate. The context that was current before is noted on the way in and made
 * current again on the way out. The frame buffer is kept between pictures and remade only when the
 * size changes.
 */
#include "cadlink/OffscreenRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <cstdio>

OffscreenRenderer::OffscreenRenderer() = default;

OffscreenRenderer::~OffscreenRenderer()
{
    // The frame buffer belongs to the context: it goes while that is current.
    if (frame && makeCurrent()) {
        frame.reset();
        deactivate();
    }
    frame.release();
}

bool OffscreenRenderer::create(QOpenGLContext* share)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setAlphaBufferSize(8);
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(share ? share : QOpenGLContext::globalShareContext());
    if (!context->create()) {
        std::fprintf(stderr, "off-screen rendering: no OpenGL context could be created\n");
        context.reset();
        return false;
    }
    surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context really got, which may differ from the one asked
    // for; the two must be compatible for makeCurrent to work.
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid()) {
        std::fprintf(stderr, "off-screen rendering: no off-screen surface could be created\n");
        surface.reset();
        context.reset();
        return false;
    }
    return true;
}

bool OffscreenRenderer::isValid() const { return context && surface; }

bool OffscreenRenderer::makeCurrent()
{
    if (!isValid())
        return false;
    // Noted only on the way in: a makeCurrent followed by activate would otherwise record this
    // context as its own predecessor, and deactivate could not return to the earlier one.
    if (!active) {
        previousContext = QOpenGLContext::currentContext();
        previousSurface = previousContext ? previousContext->surface() : nullptr;
    }
    if (!context->makeCurrent(surface.get()))
        return false;
    active = true;
    return true;
}

bool OffscreenRenderer::activate(int width, int height)
{
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    if (!frame || frame->width() != width || frame->height() != height) {
        frame = std::make_unique<QOpenGLFramebufferObject>(
            width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (!frame->isValid()) {
            std::fprintf(stderr, "off-screen rendering: no %d x %d frame buffer\n", width, height);
            frame.reset();
            deactivate();
            return false;
        }
    }
    frame->bind();
    frameWidth = width;
    frameHeight = height;
    // These settings belong to the context, not to the frame buffer, so they outlast a change of
    // picture size and are made once.
    if (!stateInitialised) {
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DITHER);
        glEnable(GL_NORMALIZE);
        stateInitialised = true;
    }
    glViewport(0, 0, width, height);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

void OffscreenRenderer::deactivate()
{
    if (!active)
        return;
    if (frame)
        frame->release();
    context->doneCurrent();
    active = false;
    restorePrevious();
}

void OffscreenRenderer::restorePrevious()
{
    if (previousContext && previousSurface)
        previousContext->makeCurrent(previousSurface);
    previousContext = nullptr;
    previousSurface = nullptr;
}

// Needs the frame bound by activate. The destination must hold width x height x 4 bytes: 1,228,800
// for 640 x 480.
void OffscreenRenderer::readPixels(unsigned char* destination)
{
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, destination);
}

float OffscreenRenderer::readDepth(int x, int y)
{
    // A pixel outside the frame reads as the far plane, the same depth the clear leaves where
    // nothing is drawn.
    if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight)
        return 1.0f;
    float depth = 1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}
