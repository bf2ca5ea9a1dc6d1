#pragma once
// Off-screen pictures for the CAD link: an OpenGL context of its own on an
// off-screen surface, sharing display lists and textures with the views'
// contexts, drawing into a framebuffer object of the picture's size.
// Between activate and deactivate its context is current; deactivate makes
// the previously current context current again.

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QSurface;

class OffscreenRenderer {
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Makes the context (a compatibility 2.1 context sharing with share,
    // or with the program's shared context when share is null) and its
    // surface; false when the platform gives none.
    bool create(QOpenGLContext* share);
    bool isValid() const;
    // Makes the context current without a frame buffer (for compiling
    // display lists); false when it cannot.
    bool makeCurrent();
    // Makes the context current and binds a frame buffer of width x height
    // (made or remade as needed), with the viewport over all of it and the
    // GL state a view starts with; false when that fails.
    bool activate(int width, int height);
    void deactivate();
    // The colour of the whole frame, RGBA, rows from the bottom up.
    void readPixels(unsigned char* destination);
    // The depth (0 near .. 1 far) at frame pixel (x, y from the bottom).
    float readDepth(int x, int y);
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

private:
    void restorePrevious();

    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> frame;
    QOpenGLContext* previousContext = nullptr;
    QSurface* previousSurface = nullptr;
    bool active = false;
    bool stateInitialised = false;
    int frameWidth = 0;
    int frameHeight = 0;
};
