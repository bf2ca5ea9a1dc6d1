/*
 * Turns the link's view commands into camera moves, pictures, measurements and clipping on
 * currentThreeDraw, and answers through the writeCad functions. A viewpoint or a pair of matrices
 * is stored first, with the picture size; a picture or a measurement then moves the camera to it,
 * draws, replies and puts the camera back. Drawing is done in an off-screen frame while
 * offscreenEnabled holds, else in the view's widget, and the two ways set up the projection
 * differently. The extents sent last decide what later pictures are centred on. CAD objects are
 * kept as display lists, which the view draws through a hook.
 */
#include "cadlink/CadViewLink.h"

#include "cadlink/CadOutput.h"
#include "cadlink/CadReply.h"
#include "cadlink/OffscreenRenderer.h"
#include "cadlink/QJSimpleServer.h"
#include "math/Strings.h"
#include "math/VoxelGrid.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/MappedStorage.h"
#include "scanimage/PointGrid.h"
#include "scanimage/ScanImage.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ViewState.h"

#include <QCoreApplication>
#include <QImage>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Its size holds half the lengths received (setCadViewpoint), ready to be taken from and added to
// the centre.
CadViewpoint cadViewpoint;
int pictureWidth = 0;
int pictureHeight = 0;
// True before anything was tried; renderer() sets it to the outcome of create, and
// renderCadPicture clears it when a frame cannot be had.
bool offscreenEnabled = true;
// extentsCentre has a meaning only while this is true.
bool extentsKnown = false;
Vector3d extentsCentre;

namespace {

std::unique_ptr<OffscreenRenderer> offscreenRenderer;
// Whether an off-screen picture has been made: until then a measurement
// sends a picture first.
bool offscreenPictureMade = false;
// The display lists of the CAD objects, names from glGenLists.
std::vector<GLuint> cadObjectLists;

void printCentre(const CadViewpoint& r)
{
    const double c[3] = { double(r.centre.x), double(r.centre.y), double(r.centre.z) };
    double o[3];
    // Component i is the centre's dot product with axes[i], axes[3 + i] and axes[6 + i], the same
    // rotation that centreDisplayOnViewpoint applies to its centre.
    for (int i = 0; i < 3; ++i)
        o[i] = r.axes[0 * 3 + i] * c[0] + r.axes[1 * 3 + i] * c[1] + r.axes[2 * 3 + i] * c[2];
    cadPrint(formatMessage("centDisplay %g %g %g \n", o[0], o[1], o[2]));
}

// The view's camera as it was before a picture moved it.
struct SavedCamera {
    explicit SavedCamera(threeDrawClass_c* v)
        : view(v)
    {
        // The projection is not kept: on the widget way the callers follow restore() with
        // setPerspective, to undo the orthographic window.
        view->getRotationMatrix(rotation);
        view->getTranslationMatrix(translation);
    }
    void restore()
    {
        view->setRotationMatrix(rotation);
        view->setTranslationMatrix(translation);
    }
    threeDrawClass_c* view;
    double rotation[16];
    double translation[16];
};

QOpenGLContext* viewContext(threeDrawClass_c* view)
{
    OglClassP* widget = view ? view->getWidget() : nullptr;
    return widget ? widget->context() : nullptr;
}

// The renderer, made on first use; offscreenEnabled tells from then on
// whether it works.
OffscreenRenderer* renderer(threeDrawClass_c* view)
{
    // A renderer whose create failed is kept too, so creation is not tried again at each picture;
    // offscreenEnabled then makes this return null.
    if (!offscreenRenderer) {
        offscreenRenderer = std::make_unique<OffscreenRenderer>();
        // Its context must go while the application (and its platform)
        // still exists, not among the static objects after it.
        qAddPostRoutine(releaseCadOffscreenRenderer);
        offscreenEnabled = offscreenRenderer->create(viewContext(view));
    }
    return offscreenEnabled ? offscreenRenderer.get() : nullptr;
}

// Renders the view with the kept viewpoint (or the CAD matrices) into the
// renderer's frame, which stays current; false when it could not.
// Pictures are drawn upside down (flip -1), so that the rows read back from
// the bottom up run from the top of the scene; measurements upright.
bool renderOffscreen(threeDrawClass_c* view, OffscreenRenderer* r, int flip)
{
    // On failure no frame is left for the caller to deactivate; after success the caller must read
    // what it needs and then call deactivate.
    if (!r->activate(pictureWidth, pictureHeight))
        return false;
    view->resetProjection(flip, 0);
    if (cadViewOverride) {
        // Loading the identity first makes the CAD matrices replace what resetProjection set up,
        // not multiply it.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMultMatrixd(cadProjectionMatrix);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMultMatrixd(cadModelViewMatrix);
    }
    view->paintForRender();
    glFinish();
    return true;
}

// The first three of a picture's four ints. The fourth, the bytes per pixel again, closes the
// block and is sent once the pixels are in the map.
void pictureBlockHead(int width, int height, int bytesPerPixel)
{
    writeCadInt(width);
    writeCadInt(height);
    writeCadInt(bytesPerPixel);
}

// The on-screen way: the widget's frame, black behind the scene.
void sendGrabbedPicture(threeDrawClass_c* view)
{
    OglClassP* widget = view->getWidget();
    QImage image;
    if (widget) {
        const Vector3d background = view->getBackgroundColour();
        view->setBackgroundColour(Vector3d(0, 0, 0));
        image = widget->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        view->setBackgroundColour(background);
    }
    // The widget's frame can differ from the size asked for; it is stretched to it, so that the
    // map holds the rows the client expects. Without an image the block says 0 x 0.
    if (!image.isNull() && (image.width() != pictureWidth || image.height() != pictureHeight))
        image = image.scaled(pictureWidth, pictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int width = image.isNull() ? 0 : image.width();
    const int height = image.isNull() ? 0 : image.height();
    pictureBlockHead(width, height, 3);
    unsigned char* out = pictureMapFile;
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        // Rows go into the map without the padding QImage adds to reach a multiple of 4 bytes: at
        // width 5 a row takes 15 bytes here and 16 in the image.
        std::memcpy(out, row, std::size_t(width) * 3);
        out[0] = out[1] = out[2] = 255;
        out += std::size_t(width) * 3;
    }
    writeCadInt(3);
}

bool nonZero(const Vector3d& p) { return p.x != 0.0 || p.y != 0.0 || p.z != 0.0; }

} // namespace

void setCadViewMatrices(const double projection[16], const double modelView[16], int width, int height)
{
    std::memcpy(cadProjectionMatrix, projection, sizeof cadProjectionMatrix);
    std::memcpy(cadModelViewMatrix, modelView, sizeof cadModelViewMatrix);
    cadViewOverride = true;
    pictureWidth = width;
    pictureHeight = height;
    // The widget is resized only when it is what gets drawn; the off-screen frame takes its size
    // from pictureWidth and pictureHeight at each activate.
    if (currentThreeDraw && !offscreenEnabled)
        currentThreeDraw->setContentSize(width, height);
}

// Takes the size as it comes: width * height * 4 must fit the picture map
// (isCadPictureSizeAccepted), as renderCadPicture writes that much. Without a view the record is
// ignored, but the done block is still sent.
void setCadViewpoint(const CadViewpoint& record)
{
    if (threeDrawClass_c* view = currentThreeDraw) {
        if (!offscreenEnabled)
            view->setContentSize(record.width, record.height);
        printCentre(record);
        cadViewpoint = record;
        // Full lengths become half lengths: 10 is kept as 5, and the window later runs from 5 left
        // of the centre to 5 right of it.
        cadViewpoint.size = Vector3f(record.size.x / 2, record.size.y / 2, record.size.z / 2);
        pictureWidth = record.width;
        pictureHeight = record.height;
    }
    sendRenderDone();
}

// Sets an orthographic window around the extents' centre, or the view's own centre when no extents
// are known; the record's centre is only printed. With unrotated axes, a centre of (10, 20, 5) and
// half sizes 4 and 3, the window runs from 6 to 14 across and from 17 to 23 upwards. r.size must
// already be halved.
void centreDisplayOnViewpoint(const CadViewpoint& r)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return;
    double R[16] = {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            R[row * 4 + column] = r.axes[row * 3 + column];
    R[15] = 1.0;
    const double I[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    printCentre(r);
    const Vector3d e = extentsKnown ? extentsCentre : view->getViewCentre();
    Vector3d o;
    o.x = r.axes[0] * e.x + r.axes[3] * e.y + r.axes[6] * e.z;
    o.y = r.axes[1] * e.x + r.axes[4] * e.y + r.axes[7] * e.z;
    o.z = r.axes[2] * e.x + r.axes[5] * e.y + r.axes[8] * e.z;
    const double left = o.x - r.size.x, right = o.x + r.size.x;
    const double bottom = o.y - r.size.y, top = o.y + r.size.y;
    // The camera looks along negative z, so the centre lies at depth -o.z; the planes stand
    // equally far before and behind it, and may be negative in an orthographic view.
    const double nearPlane = -o.z - orthoDepthHalfRange, farPlane = -o.z + orthoDepthHalfRange;
    view->setRotationMatrix(R);
    // No translation is needed: the window's bounds already carry the offset of the centre.
    view->setTranslationMatrix(I);
    if (offscreenEnabled) {
        view->setRenderRotation(R);
        view->setRenderTranslation(I);
        view->storeOrtho(top, bottom, left, right, nearPlane, farPlane);
    } else {
        view->setOrtho(top, bottom, left, right, nearPlane, farPlane);
    }
}

void renderCadPicture()
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return;
    if (!pictureMapFile) {
        std::fprintf(stderr, "Picture: there is no picture map\n");
        sendRenderFailed();
        return;
    }
    // Must come before centreDisplayOnViewpoint, which overwrites the rotation and translation it
    // saves; each way out below restores them.
    SavedCamera saved(view);
    centreDisplayOnViewpoint(cadViewpoint);
    if (offscreenEnabled && (pictureWidth == 0 || pictureHeight == 0)) {
        // Nothing to draw or to read back.
        pictureBlockHead(pictureWidth, pictureHeight, 4);
        writeCadInt(4);
        saved.restore();
        return;
    }
    if (OffscreenRenderer* r = offscreenEnabled ? renderer(view) : nullptr) {
        if (renderOffscreen(view, r, -1)) {
            // The pixels are read while the frame is still current, and before the reply, so that
            // the client finds the whole picture in the map when the block arrives.
            r->readPixels(pictureMapFile);
            r->deactivate();
            offscreenPictureMade = true;
            pictureBlockHead(pictureWidth, pictureHeight, 4);
            writeCadInt(4);
            saved.restore();
            return;
        }
        // A frame buffer of that size could not be had: the widget from
        // now on.
        offscreenEnabled = false;
        // The camera is set a second time because offscreenEnabled has changed: the first call
        // gave the bounds to storeOrtho, this one gives them to setOrtho, which the widget way
        // uses.
        view->setContentSize(pictureWidth, pictureHeight);
        centreDisplayOnViewpoint(cadViewpoint);
    }
    sendGrabbedPicture(view);
    saved.restore();
    view->setPerspective();
}

// Finds the scene point under a picture pixel, makes it the view's centre and replies with three
// doubles. When no off-screen picture has been made yet, the blocks of a picture go out before
// them.
void measureCadPoint(int x, int y)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (view && !offscreenPictureMade)
        renderCadPicture();
    Vector3d point;
    bool found = false;
    const bool inPicture = x >= 0 && y >= 0 && x < pictureWidth && y < pictureHeight;
    // Compared again because the view may have changed while the picture was made; the old pointer
    // is then left alone.
    if (view && view == currentThreeDraw && inPicture) {
        SavedCamera saved(view);
        centreDisplayOnViewpoint(cadViewpoint);
        OffscreenRenderer* r = offscreenEnabled ? renderer(view) : nullptr;
        if (r && renderOffscreen(view, r, 1)) {
            // The nearest surface in a 6 x 6 window around the pixel.
            const int gx = x, gy = pictureHeight - 1 - y;
            // Depth 1 is the far plane, where nothing was drawn, so only a smaller depth counts as
            // a hit. Rows count from the bottom in OpenGL: in a picture 600 high, y = 0 is read at
            // row 599.
            float best = 1.0f;
            int bx = gx, by = gy;
            // Offsets run from -3 to 2, 36 pixels in all. Of equal depths the first one met is
            // kept.
            for (int dy = -3; dy < 3; ++dy)
                for (int dx = -3; dx < 3; ++dx) {
                    const float d = r->readDepth(gx + dx, gy + dy);
                    if (d < best) {
                        best = d;
                        bx = gx + dx;
                        by = gy + dy;
                    }
                }
            if (best < 1.0f) {
                const int viewportBox[4] = { 0, 0, pictureWidth, pictureHeight };
                // The added 0.5 aims at the pixel's middle. A matrix that cannot be inverted makes
                // the call fail, which counts as nothing found.
                found = gluUnProject(bx + 0.5, by + 0.5, best, view->getModelViewMatrix(), view->getProjectionMatrix(),
                            viewportBox, &point.x, &point.y, &point.z)
                    == GL_TRUE;
            }
            r->deactivate();
        } else if (!offscreenEnabled) {
            // A pick of exactly (0, 0, 0) counts as a miss; the reply is the same three zeros
            // either way.
            point = view->pick(x, y, false);
            found = nonZero(point);
        }
        // The view's own camera is back before setViewCentre acts on it.
        saved.restore();
        if (found)
            view->setViewCentre(point);
        if (!offscreenEnabled)
            view->setPerspective();
    }
    // Clears what a failed search may have left in point, so that each kind of miss (no view, a
    // pixel outside the picture, no surface) sends zeros.
    if (!found)
        point = Vector3d(0, 0, 0);
    writeCadDouble(point.x);
    writeCadDouble(point.y);
    writeCadDouble(point.z);
}

// Bounds a fixed box of 20 x 20 x 4 around each visible scan's origin, not its points. When it
// returns false the two vectors hold the inverted start values and must not be used.
bool visibleScansExtent(Vector3d& minimum, Vector3d& maximum)
{
    minimum = Vector3d(1e12, 1e12, 1e12);
    maximum = Vector3d(-1e12, -1e12, -1e12);
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return false;
    bool any = false;
    const VisibleScanSlots visible = view->collectVisibleScans();
    for (int i = 0; i < visible.count(); ++i) {
        RotVkNode* node = visible.nodes[std::size_t(i)];
        if (!node || !visible.images[std::size_t(i)])
            continue;
        double M[16];
        node->getTransfToLevel(M, 0, false);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner choose the signs: corner 5 (binary 101) is (10, -10, 2).
            const double p[4] = { corner & 1 ? 10.0 : -10.0, corner & 2 ? 10.0 : -10.0, corner & 4 ? 2.0 : -2.0, 1.0 };
            double q[3];
            for (int j = 0; j < 3; ++j)
                q[j] = p[0] * M[0 * 4 + j] + p[1] * M[1 * 4 + j] + p[2] * M[2 * 4 + j] + p[3] * M[3 * 4 + j];
            minimum = Vector3d(std::min(minimum.x, q[0]), std::min(minimum.y, q[1]), std::min(minimum.z, q[2]));
            maximum = Vector3d(std::max(maximum.x, q[0]), std::max(maximum.y, q[1]), std::max(maximum.z, q[2]));
        }
        any = true;
    }
    return any;
}

void sendCadExtents()
{
    if (!currentThreeDraw)
        return;
    Vector3d minimum, maximum;
    if (visibleScansExtent(minimum, maximum)) {
        extentsCentre = Vector3d(
            (minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2);
        extentsKnown = true;
    } else {
        // Later pictures fall back to the view's own centre, and the client gets six zeros.
        extentsKnown = false;
        minimum = maximum = Vector3d(0, 0, 0);
    }
    for (double v : { minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z })
        writeCadDouble(v);
}

// Compiles count triangles into one more display list, beside those of earlier calls; a count of 0
// deletes them all. indices holds three numbers per triangle, counted from 1. No number of
// vertices is passed in, so the caller must make sure that each index is in range.
bool renderCadTriangles(int count, const int* indices, const Vector3d* vertices)
{
    // Display lists are shared by every context of the program: compiled
    // in the off-screen context, or in the view's when there is none.
    OffscreenRenderer* r = renderer(currentThreeDraw);
    // Deleting lists needs a current context as much as compiling them does, so this comes before
    // the count is looked at.
    bool current = r && r->makeCurrent();
    if (!current && currentThreeDraw)
        current = currentThreeDraw->makeCurrent();
    if (!current) {
        std::fprintf(stderr, "renderObject: no OpenGL context to compile the object in\n");
        return false;
    }
    if (count == 0) {
        for (GLuint list : cadObjectLists)
            glDeleteLists(list, 1);
        cadObjectLists.clear();
    } else {
        const GLuint list = glGenLists(1);
        if (list == 0) {
            if (r)
                r->deactivate();
            std::fprintf(stderr, "renderObject: no display list name left\n");
            return false;
        }
        glNewList(list, GL_COMPILE);
        for (int t = 0; t < count; ++t) {
            const Vector3d& a = vertices[indices[3 * t] - 1];
            const Vector3d& b = vertices[indices[3 * t + 1] - 1];
            const Vector3d& c = vertices[indices[3 * t + 2] - 1];
            const Vector3d u(b.x - a.x, b.y - a.y, b.z - a.z);
            const Vector3d v(c.x - a.x, c.y - a.y, c.z - a.z);
            // The cross product of two edges: for (0, 0, 0), (1, 0, 0), (0, 1, 0) it is (0, 0, 1),
            // so the order of the corners decides which side is lit as the front.
            Vector3d n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A triangle without area has a zero normal, which is kept as it is to avoid dividing
            // by zero.
            if (length > 0)
                n = Vector3d(n.x / length, n.y / length, n.z / length);
            glNormal3d(n.x, n.y, n.z);
            glBegin(GL_TRIANGLES);
            glVertex3d(a.x, a.y, a.z);
            glVertex3d(b.x, b.y, b.z);
            glVertex3d(c.x, c.y, c.z);
            glEnd();
        }
        glEndList();
        cadObjectLists.push_back(list);
    }
    // The off-screen context is given up before the view is asked to redraw in its own.
    if (r)
        r->deactivate();
    if (currentThreeDraw)
        currentThreeDraw->redraw();
    return true;
}

int cadObjectCount() { return int(cadObjectLists.size()); }

void drawCadObjects()
{
    if (cadObjectLists.empty())
        return;
    // The lists carry normals but do not switch lighting themselves. It is left off afterwards,
    // whatever it was before.
    glEnable(GL_LIGHTING);
    for (GLuint list : cadObjectLists)
        glCallList(list);
    glDisable(GL_LIGHTING);
}

// Clips each visible scan to a box given by its centre and full side lengths, which must be finite
// and above zero (isCadVolumeSizeAccepted). A box of 32 x 16 x 8 gives cells of 0.5, so 64 of them
// along its longest side.
void setCadVolume(const Vector3f& centre, double sx, double sy, double sz)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return;
    const Vector3f half(float(sx / 2), float(sy / 2), float(sz / 2));
    const Vector3f lower(centre.x - half.x, centre.y - half.y, centre.z - half.z);
    const Vector3f upper(centre.x + half.x, centre.y + half.y, centre.z + half.z);
    // Fine enough that the cell the grid grows by on every side stays small
    // beside the box, coarse enough that its cells stay few.
    const double cell = std::max({ sx, sy, sz }) / 64.0;
    VoxelGrid grid;
    grid.define(centre, lower, upper, cell);
    // A grid without cells leaves the scans as they were.
    if (grid.cellCount == 0)
        return;
    const VisibleScanSlots visible = view->collectVisibleScans();
    for (int i = 0; i < visible.count(); ++i) {
        ScanImage* scan = visible.images[std::size_t(i)];
        RotVkNode* node = visible.nodes[std::size_t(i)];
        if (!scan || !node)
            continue;
        double M[16];
        node->getTransfToLevel(M, 0, false);
        double T[16];
        // Transposed for clipScanToGrid: the translation moves from the last row of M to the last
        // column of T, M[12] to T[3].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                T[row * 4 + column] = M[column * 4 + row];
        clipScanToGrid(grid, *scan, T, 1);
        // Follows the clipping, whose result the masks and then the point clouds have to take up
        // before the windows are redrawn below.
        scan->syncMasks();
        if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
            scanner->refreshPointClouds();
    }
    view->refreshScanWindows();
    view->redraw();
}

void resetCadVolume()
{
    if (currentThreeDraw)
        currentThreeDraw->cancelVolumeClipping();
}

// Null until renderer() has first run; the object stays owned here, and may be one whose create
// failed.
OffscreenRenderer* cadOffscreenRenderer() { return offscreenRenderer.get(); }

void releaseCadOffscreenRenderer() { offscreenRenderer.reset(); }

void installCadLinkViewHooks() { cadObjectsDrawer = drawCadObjects; }
