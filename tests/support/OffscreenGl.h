#pragma once
// A fixture for tests that draw with legacy OpenGL: a compatibility 2.1
// context made current on an off-screen surface, rendering into a square
// framebuffer object, with helpers to read pixels back and to run a
// GL_SELECT pick. Runs under xvfb-run (the Qt offscreen platform has no GL).

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class OffscreenGlTest : public ::testing::Test {
protected:
    explicit OffscreenGlTest(int frameSize)
        : frame(frameSize)
    {
    }

    // Context, surface and frame buffer; depth test, lighting, blending and
    // dithering off, both matrices identity, the viewport the whole frame.
    void SetUp() override
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        ASSERT_TRUE(context->create());
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        ASSERT_TRUE(context->makeCurrent(surface.get()));
        fbo = std::make_unique<QOpenGLFramebufferObject>(frame, frame);
        ASSERT_TRUE(fbo->bind());
        glViewport(0, 0, frame, frame);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    void TearDown() override
    {
        if (fbo)
            fbo->release();
        fbo.reset();
        if (context)
            context->doneCurrent();
    }

    // RGBA of window pixel (x, y), after everything drawn so far.
    std::array<int, 4> rgbaAt(int x, int y)
    {
        glFinish();
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Number of pixels whose colour is not black.
    int litPixels()
    {
        glFinish();
        std::vector<unsigned char> rgba(std::size_t(frame) * std::size_t(frame) * 4);
        glReadPixels(0, 0, frame, frame, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int n = 0;
        for (std::size_t i = 0; i < std::size_t(frame) * std::size_t(frame); ++i)
            n += (rgba[4 * i] | rgba[4 * i + 1] | rgba[4 * i + 2]) != 0;
        return n;
    }

    // Names of the hits of a 3 x 3 pick window centred on window pixel (x, y).
    // `multiplyProjection` multiplies the view's projection onto the pick
    // matrix; `loadProjection` puts the ordinary projection back afterwards.
    std::vector<GLuint> pickNames(int x, int y, const std::function<void()>& multiplyProjection,
        const std::function<void()>& loadProjection, const std::function<void()>& draw,
        std::size_t bufferSize = 4096)
    {
        std::vector<GLuint> buffer(bufferSize);
        glSelectBuffer(GLsizei(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        GLint viewport[4] = {0, 0, frame, frame};
        gluPickMatrix(x, y, 3, 3, viewport);
        multiplyProjection();
        glMatrixMode(GL_MODELVIEW);
        draw();
        const GLint hits = glRenderMode(GL_RENDER);
        loadProjection();
        std::vector<GLuint> names;
        std::size_t k = 0;
        for (GLint h = 0; h < hits; ++h) {
            const GLuint count = buffer[k];
            for (GLuint n = 0; n < count; ++n)
                names.push_back(buffer[k + 3 + n]);
            k += 3 + count;
        }
        return names;
    }

    const int frame;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};
