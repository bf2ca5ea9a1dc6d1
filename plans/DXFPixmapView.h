#pragma once
// An off-screen plan view: a GL context sharing the program's display lists,
// an off-screen surface and a framebuffer of a fixed size. Loading a plan,
// measuring its extents and printing its pages draw into one of these; the
// display lists compiled here are those the visible plan widgets call.
//
// Making it current remembers the context that was current before; the
// destructor makes that one current again.

#include "plans/DXFViewerCore.h"

#include <QImage>

#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QSurface;

class DXFPixmapView : public DXFViewerCore {
public:
    DXFPixmapView(int width, int height);
    ~DXFPixmapView() override;

    // False when no context or framebuffer could be made.
    bool isValid() const { return valid; }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    // Makes the context current with the framebuffer bound and the viewport
    // the whole frame.
    bool makeCurrent();
    // The frame as drawn so far, row 0 at the bottom, 4 bytes (RGBA) a pixel.
    const std::vector<unsigned char>& readPixels();
    // The frame as an image (top row first).
    QImage toImage();

private:
    int frameWidth, frameHeight;
    bool valid = false;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    QOpenGLContext* previousContext = nullptr;
    QSurface* previousSurface = nullptr;
    std::vector<unsigned char> pixels;
};
