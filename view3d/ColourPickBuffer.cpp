/*
 * Copies a drawn pick frame out of OpenGL and then answers, from memory, which candidate and which
 * 3D point lie under a window position. allocate and setSize come first, then setCandidates and
 * the drawing, then readBack, which sets the state; readDepthOnly may later replace the depth
 * under the kept colours. The lookups share the test in holds and need stateFresh. Rows lie bottom
 * up in the arrays while window y runs downwards, so the lookups flip y.
 */
#include "view3d/ColourPickBuffer.h"

#include "view3d/GlFunctions.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstddef>
#include <new>

ColourPickBuffer::ColourPickBuffer(OglClass* owner_)
    : owner(owner_)
{
}

ColourPickBuffer::~ColourPickBuffer() = default;

bool ColourPickBuffer::allocate(int pixelCount)
{
    colour.reset();
    depth.reset();
    // The count is cleared before the new arrays exist: after a failed allocation no frame fits,
    // and the read-backs refuse. Unlike release, this keeps the candidates.
    allocatedPixels = 0;
    state = stateEmpty;
    if (pixelCount <= 0)
        return false;
    colour.reset(new (std::nothrow) unsigned char[std::size_t(pixelCount) * 4]);
    depth.reset(new (std::nothrow) float[std::size_t(pixelCount)]);
    if (!colour || !depth) {
        colour.reset();
        depth.reset();
        return false;
    }
    allocatedPixels = pixelCount;
    return true;
}

void ColourPickBuffer::release()
{
    colour.reset();
    depth.reset();
    allocatedPixels = 0;
    candidates.clear();
    state = stateEmpty;
}

void ColourPickBuffer::setSize(int w, int h)
{
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
}

void ColourPickBuffer::readBack(bool withDepth, int newState)
{
    // pointAt unprojects with these copies, so they must be taken while the matrices of the drawn
    // frame are still current, and the viewport before glViewport below replaces it.
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    selectBackReadBuffer();
    glViewport(0, 0, width, height);
    if (!colour || width <= 0 || height <= 0
        || std::size_t(width) * std::size_t(height) > std::size_t(allocatedPixels)) {
        // Nothing to read into: the buffer answers no questions.
        state = stateEmpty;
        return;
    }
    state = newState;
    // Rows must follow one another without padding, because the lookups compute offsets from the
    // width alone.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, colour.get());
    depthRead = withDepth && depth;
    if (depthRead)
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.get());
}

bool ColourPickBuffer::readDepthOnly(int newState)
{
    // The size test comes before any copy, so a refused call leaves the matrices of the last
    // read-back as they were.
    if (!colour || !depth || width <= 0 || height <= 0
        || std::size_t(width) * std::size_t(height) > std::size_t(allocatedPixels)) {
        state = stateEmpty;
        return false;
    }
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    selectBackReadBuffer();
    glViewport(0, 0, width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.get());
    depthRead = true;
    state = newState;
    return true;
}

bool ColourPickBuffer::holds(int x, int y) const
{
    return state == stateFresh && colour && x >= 0 && y >= 0 && x < width && y < height;
}

ThreeDEntity* ColourPickBuffer::objectAt(int x, int y, int& subIndex) const
{
    if (!holds(x, y))
        return nullptr;
    // In a frame 100 wide and 50 high, position (3, 49) is in stored row 0 and starts at byte 12.
    const unsigned char* p = colour.get() + (std::size_t(height - y - 1) * std::size_t(width) + std::size_t(x)) * 4;
    if (p[0] == 255 && p[1] == 255 && p[2] == 255)
        return nullptr;
    subIndex = p[3];
    // Red is the low byte: the colour (4, 1, 0) gives 4 + 256 = candidate 260.
    const int index = p[0] | (p[1] << 8) | (p[2] << 16);
    if (index >= candidateCount())
        return nullptr;
    return candidates[std::size_t(index)];
}

bool ColourPickBuffer::pointAt(int x, int y, Vector3d& out) const
{
    if (!holds(x, y) || !depthRead)
        return false;
    const float z = depth[std::size_t(height - y - 1) * std::size_t(width) + std::size_t(x)];
    if (z == 1.0f)
        return false;
    GLdouble px, py, pz;
    if (gluUnProject(x, height - y, z, modelView, projection, viewport, &px, &py, &pz) != GL_TRUE)
        return false;
    out = Vector3d(px, py, pz);
    return true;
}
