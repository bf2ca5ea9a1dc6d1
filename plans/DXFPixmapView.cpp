/*
 * Draws into a framebuffer in a GL context of its own and copies the result back to memory. The
 * constructor makes context, surface and framebuffer in that order, and valid turns true only when
 * the last step succeeds. Reading takes the pixels of whatever context is current, so makeCurrent
 * must come first if another context has been current since.
 */
#include "plans/DXFPixmapView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

DXFPixmapView::DXFPixmapView(int width, int height)
    : frameWidth(width > 0 ? width : 1)
    , frameHeight(height > 0 ? height : 1)
{
    previousContext = QOpenGLContext::currentContext();
    previousSurface = previousContext ? previousContext->surface() : nullptr;
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share)
        share = previousContext;
    QSurfaceFormat format = share ? share->format() : QSurfaceFormat::defaultFormat();
    if (!share) {
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
    }
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (share)
        context->setShareContext(share);
    if (!context->create())
        return;
    surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!context->makeCurrent(surface.get()))
        return;
    fbo = std::make_unique<QOpenGLFramebufferObject>(
        frameWidth, frameHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
    valid = fbo->isValid() && makeCurrent();
}

DXFPixmapView::~DXFPixmapView()
{
    if (context && QOpenGLContext::currentContext() == context.get()) {
        if (fbo)
            fbo->release();
    }
    // The framebuffer has to be deleted while its own context is current; only then is the
    // caller's context brought back.
    if (context && context->makeCurrent(surface.get())) {
        fbo.reset();
        context->doneCurrent();
    }
    if (previousContext && previousSurface)
        previousContext->makeCurrent(previousSurface);
}

bool DXFPixmapView::makeCurrent()
{
    if (!context || !fbo || !context->makeCurrent(surface.get()) || !fbo->bind())
        return false;
    glViewport(0, 0, frameWidth, frameHeight);
    return true;
}

const std::vector<unsigned char>& DXFPixmapView::readPixels()
{
    // Filled with zeros first, so an invalid view still gives a buffer of the full size.
    pixels.assign(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight) * 4, 0);
    if (valid) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return pixels;
}

QImage DXFPixmapView::toImage()
{
    if (!valid)
        return QImage();
    // The drawing clears with alpha 0: the alpha channel is not the image's.
    const std::vector<unsigned char>& rgba = readPixels();
    // This image only borrows the pixels buffer, which the next readPixels overwrites; the calls
    // below give the result memory of its own.
    QImage image(rgba.data(), frameWidth, frameHeight, frameWidth * 4, QImage::Format_RGBX8888);
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}
