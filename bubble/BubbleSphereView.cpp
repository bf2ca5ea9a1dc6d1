/*
 * Paints a scan's panorama around the camera together with its depths, so that model objects drawn
 * afterwards are hidden behind nearer scanned surfaces. A paint hands the camera's direction to
 * the flat view, lets it fill the colour and range buffers, turns ranges into window depths,
 * writes both to the frame and then draws the model. The survey is a separate path: it draws the
 * model in selection mode along fixed directions and sets or clears this view's visibility bit on
 * the objects hit. That bit is registered with the 3D view and must be wiped from the objects
 * before it is given up.
 */
#include "bubble/BubbleSphereView.h"

#include "bubble/BubbleImage.h"
#include "bubble/UkBubbleView.h"
#include "math/Matrix.h"
#include "model/entities/ConeObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "platform/PrivateFolder.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"

#include <QPainter>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <unordered_map>

// One value for the whole program: the paint of whichever sphere view came last has set it.
double lastCentreColumn = 0.0;

namespace {

// Ranges beyond this never hide a model object.
constexpr double sphereFarRange = 65.0;
// The survey's frustum: square, 60 degrees, 0.01 m to 30 m.
constexpr double surveyFieldOfView = 60.0;
constexpr double surveyNear = 0.01;
constexpr double surveyFar = 30.0;
// The selection buffer starts at this size and grows while a pass
// overflows it, up to the largest size.
constexpr size_t surveyBufferStart = 1000000;
// Six doublings of the starting size reach this exactly: 1, 2, 4, 8, 16, 32, 64 million entries.
constexpr size_t surveyBufferLargest = 64 * 1000000;

// Shared by the surveys of all sphere views and never shrunk, so a buffer that had to grow once
// does not start small again.
std::vector<GLuint>& surveySelectionBuffer()
{
    static std::vector<GLuint> buffer;
    return buffer;
}

// Sets the record's drawing flag for the length of a pass over the model.
class SphereModelPass {
public:
    explicit SphereModelPass(threeDrawClass_c* view)
        : record(view ? view->getSphereViewRecord() : nullptr)
    {
        if (record) {
            // The earlier value is kept and put back at the end, instead of plain false, so a pass
            // inside another does not end the outer one's flag.
            was = record->rendering;
            record->rendering = true;
        }
    }
    ~SphereModelPass()
    {
        if (record)
            record->rendering = was;
    }
    SphereModelPass(const SphereModelPass&) = delete;
    SphereModelPass& operator=(const SphereModelPass&) = delete;

private:
    SphereViewRecord* record;
    bool was = false;
};

// What a survey knows of an object between its passes. An object a pass
// hit has its bit set (or cleared) for good, so later passes leave it out.
// Pipes and cones carry a box round their drawing in level-0 coordinates
// (their facets lie within the discs at their ends); a pass leaves such an
// object out when the box lies wholly beyond one side of its view volume,
// where none of the object's faces could give it a hit. Other objects are
// drawn in every pass until one hits them.
class SurveyCulling {
public:
    // The matrix is in OpenGL's column order and takes the box's coordinates to clip space.
    bool shouldDraw(ThreeDEntity* object, const double* levelToClip)
    {
        Entry& entry = entryOf(object);
        if (entry.hit)
            return false;
        return !entry.boxed || !outsideView(entry, levelToClip);
    }
    void markHit(ThreeDEntity* object) { entryOf(object).hit = true; }

private:
    struct Entry {
        bool hit = false;
        bool boxed = false;
        Vector3d lower;
        Vector3d upper;
    };

    Entry& entryOf(ThreeDEntity* object)
    {
        // The box is worked out only when an object is first met and kept for the whole survey, so
        // objects must not move between its passes.
        const auto [at, added] = entries.try_emplace(object);
        Entry& entry = at->second;
        if (added && (dynamic_cast<PipeObject*>(object) || dynamic_cast<ConeObject*>(object))) {
            Vector3d upper, lower;
            object->getBoundingBox(upper, lower, 1);
            // A box with any lower side above its upper one is taken as empty or unknown; the
            // object then stays unboxed and is never left out on account of its position.
            if (lower.x <= upper.x && lower.y <= upper.y && lower.z <= upper.z) {
                // A margin for the rounding of the faces' single-precision
                // corners on their way through the view.
                const double extent = std::max({ upper.x - lower.x, upper.y - lower.y, upper.z - lower.z });
                // An object 10 units long gets 0.001 + 0.01 = 0.011 added on every side.
                const double pad = 0.001 + 0.001 * extent;
                entry.lower = lower - Vector3d(pad, pad, pad);
                entry.upper = upper + Vector3d(pad, pad, pad);
                entry.boxed = true;
            }
        }
        return entry;
    }

    // Whether every corner lies beyond the same one of the six clip planes.
    static bool outsideView(const Entry& entry, const double* m)
    {
        // One bit for each clip plane. A corner keeps only the bits of planes it lies beyond as
        // well, so a bit that survives all eight corners names a plane with the whole box outside.
        // At 0 the box may be in view and the loop ends early. The test errs towards drawing: a
        // box outside the volume but beyond no single plane is still drawn.
        unsigned common = 63u;
        for (int corner = 0; corner < 8 && common; ++corner) {
            const double p[3] = { (corner & 1) ? entry.upper.x : entry.lower.x,
                (corner & 2) ? entry.upper.y : entry.lower.y, (corner & 4) ? entry.upper.z : entry.lower.z };
            double clip[4];
            for (int r = 0; r < 4; ++r)
                clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
            const double w = clip[3];
            // Each axis has a pair of bits: for y, 4 means above w and 8 means below -w. Comparing
            // with w avoids the division, which would fail for corners at the eye's depth.
            unsigned beyond = 0;
            for (int axis = 0; axis < 3; ++axis) {
                beyond |= clip[axis] > w ? 1u << (2 * axis) : 0u;
                beyond |= clip[axis] < -w ? 2u << (2 * axis) : 0u;
            }
            common &= beyond;
        }
        return common != 0;
    }

    std::unordered_map<const ThreeDEntity*, Entry> entries;
};

} // namespace

BubbleSphereView::BubbleSphereView(QWidget* parent, UkBubbleView* flat, threeDrawClass_c* view)
    : BubbleGlView(parent, view ? view->getWidget() : nullptr)
    , flatView(flat)
    , view3D(view)
{
    textListBase = -1;
    if (view3D)
        visibilityMask = registerSphereView(*view3D->getSphereViewRecord(), this);
    // The buffers are sized once for the largest window, so a paint never has to allocate them.
    const int entries = flatView ? flatView->getMaxWindowSize() : 0;
    if (entries > 0) {
        const auto n = static_cast<size_t>(entries);
        colourBuffer.reset(new (std::nothrow) int[n]());
        depthBuffer.reset(new (std::nothrow) float[n]());
        rangeBuffer.reset(new (std::nothrow) float[n]());
        // All three buffers or none: after a failed allocation the colour buffer is null, which
        // drawScene tests before it paints the panorama.
        if (!colourBuffer || !depthBuffer || !rangeBuffer) {
            colourBuffer.reset();
            depthBuffer.reset();
            rangeBuffer.reset();
        } else {
            capacity = n;
        }
    }
}

BubbleSphereView::~BubbleSphereView()
{
    colourBuffer.reset();
    depthBuffer.reset();
    rangeBuffer.reset();
    if (view3D) {
        unregisterSphereView(*view3D->getSphereViewRecord(), this);
        // The bit is free again: no object may keep it.
        if (visibilityMask != 0)
            if (RotVkNode* world = worldNode()) {
                const int bit = visibilityMask;
                world->traverseTreeSum(
                    [bit](ThreeDEntity* object) {
                        object->clearStateFlagsRecursive(bit);
                        return 0;
                    },
                    1);
                // The undo history has a list of its own, walked besides the tree so that an
                // object listed only there loses the bit too.
                List<ThreeDEntity>& drawn = world->getUndoHistory().getObjects();
                for (ListNode<ThreeDEntity>* n = drawn.head; n; n = n->next)
                    n->item->clearStateFlagsRecursive(bit);
            }
    }
}

// Cuts the tie to the 3D view. Afterwards the destructor neither unregisters nor walks the model,
// and worldNode returns null, so no model is drawn or surveyed.
void BubbleSphereView::sphereViewSourceGone()
{
    view3D = nullptr;
    visibilityMask = 0;
}

RotVkNode* BubbleSphereView::worldNode() const
{
    // The model is the 3D view's; without it there is none to draw.
    if (!view3D)
        return nullptr;
    RotVkNode* node = flatView ? flatView->getScanNode() : nullptr;
    return node ? node->getWorldView() : nullptr;
}

void BubbleSphereView::redraw(bool swap)
{
    if (suspended)
        return;
    BubbleGlView::redraw(swap);
}

void BubbleSphereView::paintOverlays()
{
    // The flat view's marks, drawn with no painter into this view.
    if (flatView)
        flatView->drawOverlays(nullptr);
    drawPickPolyline();
}

void BubbleSphereView::setUpLighting()
{
    if (view3D)
        view3D->setUpLighting();
    static GLubyte stipple[128];
    static bool made = false;
    if (!made) {
        // The pattern is 32 rows of 4 bytes. 0xAA and 0x55 have opposite bits set, so alternating
        // rows make a checkerboard, and the model drawn with it in drawModel lets every second
        // pixel of the panorama show through.
        for (int row = 0; row < 32; ++row)
            std::fill(stipple + row * 4, stipple + row * 4 + 4, static_cast<GLubyte>(row % 2 == 0 ? 0xAA : 0x55));
        made = true;
    }
    glPolygonStipple(stipple);
}

void BubbleSphereView::drawRubberLine(int oldX, int oldY, int newX, int newY)
{
    BubbleGlView::drawRubberLine(oldX, oldY, newX, newY);
}

const std::vector<QPointF> BubbleSphereView::pickedPolyline() const
{
    std::vector<QPointF> points;
    // Only x and y are handed out; the z of a pick point is dropped.
    for (const Vector3d& p : lassoPoints)
        points.emplace_back(p.x, p.y);
    return points;
}

void BubbleSphereView::addPickPoint(const Vector3d& p) { lassoPoints.push_back(p); }
void BubbleSphereView::clearPickPoints() { lassoPoints.clear(); }

// Fills a table with the cosine of the angle between each pixel's ray and the view axis. The
// scanner gives distances along the ray, while the depth buffer needs depth along the axis: a
// range of 10 at 30 degrees off the axis becomes 10 * 0.866 = 8.66. The table depends on window
// size and projection only, not on where the camera looks.
void BubbleSphereView::projectionSetUp()
{
    if (!glWidget || !glWidget->context())
        return;
    makeViewCurrent(this);
    const int w = glWidget->glWidth;
    const int h = glWidget->glHeight;
    if (w <= 0 || h <= 0)
        return;
    if (w != rayTableWidth || h != rayTableHeight || rayCosines.empty()) {
        rayCosines.assign(static_cast<size_t>(w) * h, 0.0f);
        rayTableWidth = w;
        rayTableHeight = h;
    }
    // The projection of this view's size, whatever the stack holds now.
    double projection[16];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    setProjection(0, -1);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const GLint vp[4] = { 0, 0, w, h };
    Vector3d sum(0, 0, 0);
    const double corners[4][2]
        = { { 0, 0 }, { double(w - 1), 0 }, { 0, double(h - 1) }, { double(w - 1), double(h - 1) } };
    for (const auto& c : corners) {
        double x, y, z;
        gluUnProject(c[0], c[1], 1.0, identity, projection, vp, &x, &y, &z);
        sum = sum + Vector3d(x, y, z);
    }
    // The mean of the four corner points lies on the view axis. A point 10 units along it supplies
    // one window depth for all pixels; in a perspective view the choice of depth does not alter
    // the cosines, since it only moves each point along its ray.
    const Vector3d at10 = unit(sum / 4.0) * 10.0;
    double wx, wy, z10;
    gluProject(at10.x, at10.y, at10.z, identity, projection, vp, &wx, &wy, &z10);
    // Every pixel's unprojection at depth z10 uses the same inverse, taken
    // once: read row by row, the column-order matrix is its transpose, so
    // the inverse comes back in column order too.
    const Matrix inverse = Matrix::inverse(Matrix(4, 4, projection));
    // Without an inverse the table is not filled, and projectionChanged is not cleared.
    if (!inverse.data)
        return;
    const double* m = inverse.data;
    const double zn = 2.0 * z10 - 1.0;
    for (int y = 0; y < h; ++y) {
        const double yn = 2.0 * (y + 0.0) / h - 1.0;
        for (int x = 0; x < w; ++x) {
            const double xn = 2.0 * (x + 0.0) / w - 1.0;
            // p = inverse * (xn, yn, zn, 1), the matrix read in OpenGL's order.
            const double px = m[0] * xn + m[4] * yn + m[8] * zn + m[12];
            const double py = m[1] * xn + m[5] * yn + m[9] * zn + m[13];
            const double pz = m[2] * xn + m[6] * yn + m[10] * zn + m[14];
            // The fourth component is not divided out, because the factor is common to px, py and
            // pz and cancels in |pz| / len.
            const double len = std::sqrt(px * px + py * py + pz * pz);
            rayCosines[static_cast<size_t>(y) * w + x] = len > 0 ? static_cast<float>(std::fabs(pz) / len) : 1.0f;
        }
    }
    projectionChanged = false;
}

// Turns the camera to dir with world z as upright as possible. dir must have unit length, because
// the fallback below removes its share from the up axis by a plain dot product.
void BubbleSphereView::lookInDirection(const Vector3d& dir)
{
    const Vector3d z(0, 0, 1);
    const Vector3d side = cross(dir, z);
    Vector3d up;
    if (length(side) > 1e-9) {
        // For dir (1, 0, 0) the side is (0, -1, 0) and up comes out as (0, 0, 1).
        up = unit(cross(side, dir));
    } else {
        // Straight up or down: world z gives no up axis; the camera keeps
        // its present one (made square to dir), else world y.
        const Vector3d present(cameraRotation[1], cameraRotation[5], cameraRotation[9]);
        up = present - dir * dot(present, dir);
        // If the present up axis lies along dir too, nothing is left of it and world y takes over,
        // which is square to a vertical dir.
        if (length(up) < 1e-9)
            up = Vector3d(0, 1, 0) - dir * dot(Vector3d(0, 1, 0), dir);
        up = unit(up);
    }
    const double d[3] = { dir.x, dir.y, dir.z };
    const double u[3] = { up.x, up.y, up.z };
    setCameraAxes(d, u);
}

// Only queues the text, with the OpenGL colour current at the call; paintTexts draws it later with
// a QPainter. drawScene empties the queue when it starts, so text queued before a paint is lost.
void BubbleSphereView::drawText(int x, int y, const char* text, const QFont& font)
{
    GLfloat colour[4] = { 1, 1, 1, 1 };
    glGetFloatv(GL_CURRENT_COLOR, colour);
    pendingTexts.push_back(
        { x, y, QString::fromUtf8(text ? text : ""), font, QColor::fromRgbF(colour[0], colour[1], colour[2]) });
}

void BubbleSphereView::paintTexts()
{
    if (pendingTexts.empty() || !glWidget)
        return;
    QPainter painter(glWidget);
    for (const PendingText& t : pendingTexts) {
        painter.setPen(t.colour);
        painter.setFont(t.font);
        painter.drawText(t.x, t.y, t.text);
    }
    painter.end();
    pendingTexts.clear();
}

std::string BubbleSphereView::pointFileName()
{
    const std::string folder = orv::platform::privateTemporaryFolder();
    // An empty name tells drawPointPass that there is nowhere to write.
    return folder.empty() ? std::string() : folder + "ttmp.asc";
}

// ---- the paint ----

int BubbleSphereView::drawScene(int)
{
    pendingTexts.clear();
    if (surveyPending) {
        // Cleared before the survey, so that the paint started again by render() does not run it a
        // second time.
        surveyPending = false;
        runSurvey(surveyPendingMark);
        // The survey leaves its own matrices; the paint starts again.
        render();
        return 1;
    }
    setUpLighting();
    glDisable(GL_LIGHTING);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double rx, ry, rz;
    // glDrawPixels starts at the raster position, so it is set just inside the bottom left corner
    // of the window by unprojecting that window point. A raster position that gets clipped is
    // invalid, and OpenGL would then draw no pixels at all.
    gluUnProject(0.1, 0.1, 0.1, modelViewMatrix, projectionMatrix, viewport, &rx, &ry, &rz);
    glRasterPos3d(rx, ry, rz);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    const Vector3d d = unit(forwardDirection());
    // Zenith is 0 looking straight up, a quarter turn when level and a half turn straight down.
    // Rounding may push d.z slightly past 1, where acos gives NaN, hence the clamp.
    const double zenith = std::acos(clampUnit(d.z));
    // Negated because columns grow clockwise seen from above. With 8000 columns per turn and start
    // angle 0, looking along +x gives 0 + 2000 = column 2000 and along +y gives -2000 + 2000 =
    // column 0. The result is not wrapped here, so it can be negative.
    const double azimuth = -std::atan2(d.y, d.x);
    int columnsPerTurn = 0, rowsPerTurn = 0;
    if (flatView)
        flatView->getFullTurnSize(&columnsPerTurn, &rowsPerTurn);
    const double hStart = flatView ? flatView->getStartAngle() : 0.0;
    // Always from the camera: the last paint of any sphere view may have
    // been another window's.
    const double centreColumn = columnsPerTurn * (azimuth - hStart * M_PI / 180.0) / (2 * M_PI) + columnsPerTurn / 4;
    lastCentreColumn = centreColumn;
    // Rows are counted from straight up: with 8000 rows per turn a level view has row 2000.
    const double centreRow = rowsPerTurn * zenith / (2 * M_PI);
    if (flatView)
        flatView->setCentre(static_cast<int>(centreColumn), static_cast<int>(centreRow));

    const int w = viewport[2];
    const int h = viewport[3];
    // Has to come before the panorama is rendered, which relies on the flat view knowing the new
    // size. The origin column, a quarter turn, is the one the formula above gives for azimuth 0
    // and start angle 0, matching the direction handOverGeometry turns to.
    if (sizeChanged) {
        sizeChanged = false;
        handOverGeometry(w, h, columnsPerTurn / 4, static_cast<int>(centreRow), zenith);
    }
    const size_t pixels = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
    // The buffers hold the largest window; a window larger still shows no
    // panorama rather than write past them.
    const bool panorama
        = flatView && colourBuffer && pixels <= capacity && flatView->viewWidth == w && flatView->viewHeight == h;
    if (panorama) {
        flatView->renderToBuffers(colourBuffer.get(), rangeBuffer.get());
        // A new field of view or size needs its table before the depths.
        if (rayCosines.size() != pixels || projectionChanged)
            projectionSetUp();
        for (size_t i = 0; i < pixels; ++i) {
            const double depth = rayCosines.size() == pixels ? rayCosines[i] * rangeBuffer[i] : rangeBuffer[i];
            float windowDepth;
            if (depth > sphereFarRange) {
                windowDepth = 1.0f;
            } else {
                // The projection is applied by hand to a point at z = -depth, as the eye looks
                // along -z. With near 1 and far 3 the four terms are -2, -3, -1 and 0, so a depth
                // of 1.5 gives zc = 3 - 3 = 0, wc = 1.5 and window depth 0.5.
                const double zc = projectionMatrix[10] * -depth + projectionMatrix[14];
                const double wc = projectionMatrix[11] * -depth + projectionMatrix[15];
                windowDepth = wc == 0.0 ? static_cast<float>(nearPlane) : static_cast<float>((zc / wc + 1.0) * 0.5);
            }
            depthBuffer[i] = windowDepth;
            // The tables leave alpha 0; the widget's picture is composed
            // with its alpha, so the panorama goes in opaque.
            colourBuffer[i] = static_cast<int>(static_cast<unsigned int>(colourBuffer[i]) | 0xFF000000u);
        }
        // Mode 1 replaces the depths with those of projected scan points and still writes both
        // pixel images; mode 2 draws the points themselves and writes neither image.
        if (drawGLPoints == 1 || drawGLPoints == 2)
            drawPointPass(w, h);
        // Pixels drawn as depths carry the raster position's colour, so colour writes are off
        // while they go in.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        if (drawGLPoints < 2)
            glDrawPixels(w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depthBuffer.get());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Pixels drawn as colours carry the raster position's depth, which would overwrite the
        // depths just written, so depth writes are off in turn.
        glDepthMask(GL_FALSE);
        if (drawGLPoints < 2) {
            // The colours go everywhere, however near the surface: they
            // only lie at the raster position's depth.
            glDepthFunc(GL_ALWAYS);
            glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, colourBuffer.get());
            glDepthFunc(GL_LEQUAL);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    // The model comes last because its depth test needs the panorama's depths in place.
    drawModel();
    return 1;
}

void BubbleSphereView::handOverGeometry(int w, int h, int originColumn, int originRow, double zenith)
{
    if (!flatView || w <= 0 || h <= 0)
        return;
    // The camera turned to azimuth 0 at the present zenith, so that the
    // directions do not depend on the azimuth.
    const Vector3d dir(std::sin(zenith), 0, std::cos(zenith));
    double saved[16];
    // lookInDirection changes the camera itself, so its rotation is saved, turned, copied out and
    // put back; the unprojections below use the copy.
    std::copy(cameraRotation, cameraRotation + 16, saved);
    lookInDirection(unit(dir));
    double turned[16];
    std::copy(cameraRotation, cameraRotation + 16, turned);
    std::copy(saved, saved + 16, cameraRotation);
    auto at = [&](double x, double y) {
        double px, py, pz;
        gluUnProject(x, y, 1.0, turned, projectionMatrix, viewport, &px, &py, &pz);
        return Vector3d(px, py, pz);
    };
    const Vector3d centre = at(w / 2.0, h / 2.0);
    // The corners are divided by the distance of the centre point on the far plane, which puts
    // them on a plane at distance 1. They are not unit vectors: a corner 45 degrees off the axis
    // has length 1.414.
    const double distance = length(centre);
    if (distance <= 0)
        return;
    auto scaled = [&](const Vector3d& v) { return Vector3f(v / distance); };
    // Window rows count from the bottom, so the corners go over as top left, bottom left, top
    // right, bottom right.
    flatView->setViewParameters(w, h, originColumn, originRow, Vector3f(unit(centre)), scaled(at(0, h - 1)),
        scaled(at(0, 0)), scaled(at(w - 1, h - 1)), scaled(at(w - 1, 0)));
}

// Overwrites the depths of pixels that hit the scan's image. Pixels outside the image or without a
// usable range keep the depth drawScene gave them, as does the whole buffer when there is no image
// or no tiles.
void BubbleSphereView::drawPointPass(int w, int h)
{
    BubbleImage* image = flatView ? flatView->getBubbleImage() : nullptr;
    unsigned short* tiles = flatView ? flatView->getRangeTiles() : nullptr;
    if (!image || !tiles)
        return;
    std::FILE* file = nullptr;
    if (writePointFile) {
        const std::string name = pointFileName();
        std::string problem;
        if (!name.empty() && orv::platform::preparePrivateFile(name, &problem))
            file = std::fopen(name.c_str(), "w");
        if (!file)
            std::cout << "BubbleSphereView::drawPointPass ==> cannot write the point file " << name << " " << problem
                      << std::endl;
    }
    int columnsPerTurn = 0, rowsPerTurn = 0;
    flatView->getFullTurnSize(&columnsPerTurn, &rowsPerTurn);
    const int tileSize = flatView->getTileSize();
    const int tilesAcross = flatView->getTilesAcross();
    const int imageWidth = flatView->getImageWidth();
    const int columnOffset = flatView->getColumnOffset();
    const unsigned char* codes = image->getCodes();
    if (drawGLPoints == 2)
        glBegin(GL_POINTS);
    for (int y = 0; y < h && rowsPerTurn > 0 && columnsPerTurn > 0 && tileSize > 0; ++y) {
        for (int x = 0; x < w; ++x) {
            // Window rows count from the bottom; the flat view's from the top.
            const Vector3i pixel = flatView->viewToImagePixel(Vector3i(x, h - 1 - y, 0));
            int column = pixel.x;
            const int row = pixel.y;
            if (column < 0 || row < 0 || column >= imageWidth || row >= image->getHeight())
                continue;
            // With 8000 rows per turn, row 0 is straight up, row 2000 is level and row 3000 gives
            // -1000 / 4000 * pi, 45 degrees below level.
            const double elevation = (rowsPerTurn / 4.0 - row) / (rowsPerTurn / 2.0) * M_PI;
            // One range serves a whole tile. With tiles of 8 pixels and 1000 across, row 17 and
            // column 20 fall in tile 2 * 1000 + 2 = 2002. A stored 5000 means a range of 5.0.
            const int tile = (row / tileSize) * tilesAcross + column / tileSize;
            const double range = tiles[tile] * 0.001;
            // Kept before the shift below: the codes are indexed by the stored column, while the
            // azimuth needs the shifted one.
            const int codeColumn = column;
            if (column > imageWidth / 2)
                column -= columnOffset;
            const double az = column / (columnsPerTurn / 2.0) * M_PI;
            // 65.535 is 65535 thousandths, the top of the 16-bit range; such tiles yield no point.
            if (range >= 65.535)
                continue;
            // Azimuth 0 points along +y and a quarter turn along +x, the same sense as the centre
            // column in drawScene.
            const Vector3d p = range
                * Vector3d(std::cos(elevation) * std::sin(az), std::cos(elevation) * std::cos(az), std::sin(elevation));
            const int low = codes ? codes[static_cast<size_t>(row) * imageWidth + codeColumn] : 0;
            if (drawGLPoints == 2) {
                const float grey = low / 255.0f;
                glColor3f(grey, grey, grey);
                glVertex3d(p.x, p.y, p.z);
            }
            if (file)
                std::fprintf(file, "%g,%g,%g,%d\n", p.x, p.y, p.z, low);
            double wx, wy, wz;
            // gluProject only calculates with the matrices passed to it, so it may be called
            // between glBegin and glEnd.
            gluProject(p.x, p.y, p.z, modelViewMatrix, projectionMatrix, viewport, &wx, &wy, &wz);
            depthBuffer[static_cast<size_t>(y) * w + x] = static_cast<float>(wz);
        }
    }
    if (drawGLPoints == 2)
        glEnd();
    if (file)
        std::fclose(file);
    // The request is dropped even if the file could not be opened, but it survives the early
    // return for a missing image or missing tiles.
    writePointFile = false;
}

void BubbleSphereView::drawModel()
{
    RotVkNode* world = worldNode();
    const double keptNear = nearPlane, keptFar = farPlane;
    // Moving both planes out by 0.05 makes the model's window depths slightly smaller than the
    // panorama's, so an object lying on a scanned surface passes the depth test. With near 1 and
    // far 3, a depth of 1.5 has window depth 0.5; with 1.05 and 3.05 it has 0.4575.
    setNear(nearPlane + 0.05, false);
    setFar(farPlane + 0.05, false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setProjection(0, -1);
    glMatrixMode(GL_MODELVIEW);
    glColor3d(0, 0, 1);
    glPushMatrix();
    // World into the scan frame: the flat view keeps the scan-to-world map
    // with its translation in the last column.
    if (flatView && flatView->hasScanTransform()) {
        // The inverse is stored row by row and OpenGL reads column by column, so it is transposed:
        // the x translation moves from index 3 to index 12.
        double worldToScan[16];
        const Matrix inverse = Matrix::inverse(Matrix(4, 4, flatView->scanToWorldMatrix()));
        if (inverse.data) {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    worldToScan[c * 4 + r] = inverse.data[r * 4 + c];
            glMultMatrixd(worldToScan);
        }
    }
    glEnable(GL_POLYGON_STIPPLE);
    if (world) {
        SphereModelPass pass(view3D);
        // The mask holds this view's bit only while the tree is drawn and goes back to 0
        // afterwards.
        bubbleDrawMask = visibilityMask;
        world->drawNode(0);
        bubbleDrawMask = 0;
    }
    glDisable(GL_POLYGON_STIPPLE);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    nearPlane = keptNear;
    farPlane = keptFar;
    glEnable(GL_LIGHTING);
}

// ---- the survey ----

const std::vector<Vector3d>& BubbleSphereView::surveyDirections()
{
    // Six level directions 60 degrees apart, then six raised and six lowered by 60 degrees, in
    // step with the 60 degree field of view. s is the sine of 60 degrees and c is half of it, so
    // (0.25, c, s) has a horizontal length of 0.5 at azimuth 60 degrees.
    static const std::vector<Vector3d> directions = [] {
        const double s = 0.8660254;
        const double c = 0.4330127;
        return std::vector<Vector3d> {
            { 1, 0, 0 },
            { 0.5, s, 0 },
            { -0.5, s, 0 },
            { -1, 0, 0 },
            { -0.5, -s, 0 },
            { 0.5, -s, 0 },
            { 0.5, 0, s },
            { 0.25, c, s },
            { -0.25, c, s },
            { -0.5, 0, s },
            { -0.25, -c, s },
            { 0.25, -c, s },
            { 0.5, 0, -s },
            { 0.25, c, -s },
            { -0.25, c, -s },
            { -0.5, 0, -s },
            { -0.25, -c, -s },
            { 0.25, -c, -s },
        };
    }();
    return directions;
}

// Returns false when there is no context yet. The request is then kept for drawScene to run at the
// next paint, and a second request before that replaces the first one's mark.
bool BubbleSphereView::surveyVisibleObjects(bool mark)
{
    if (!glWidget || !glWidget->context()) {
        surveyPending = true;
        surveyPendingMark = mark;
        return false;
    }
    makeViewCurrent(this);
    runSurvey(mark);
    glWidget->doneCurrent();
    return true;
}

// Needs a current context. In selection mode OpenGL draws nothing but records the names of
// whatever falls in the view volume; the names are turned back into objects after each direction.
void BubbleSphereView::runSurvey(bool mark)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<GLuint>& buffer = surveySelectionBuffer();
    if (buffer.empty())
        buffer.resize(surveyBufferStart);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(surveyFieldOfView, 1.0, surveyNear, surveyFar);
    const Vector3d savedEye = getEyePosition();
    const Vector3d savedForward = forwardDirection();
    double scanPosition[3] = { 0, 0, 0 };
    if (flatView && flatView->hasScanTransform()) {
        const double* m = flatView->scanToWorldMatrix();
        // The scan-to-world matrix is stored row by row, so its translation sits at 3, 7 and 11.
        scanPosition[0] = m[3];
        scanPosition[1] = m[7];
        scanPosition[2] = m[11];
    }
    RotVkNode* world = worldNode();
    SurveyCulling culling;
    // The filter refers to the local culling object, so it must be taken away again before this
    // method returns.
    surveyObjectFilter = [&culling](ThreeDEntity* object, const double* levelToClip) {
        return culling.shouldDraw(object, levelToClip);
    };
    for (const Vector3d& direction : surveyDirections()) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        setEyePosition(scanPosition[0], scanPosition[1], scanPosition[2]);
        lookInDirection(unit(direction));
        // The rotation is multiplied in first so that points meet the translation first: they are
        // moved relative to the eye and then turned.
        glMultMatrixd(cameraRotation);
        glMultMatrixd(cameraTranslation);
        GLint hits = -1;
        // A pass whose hits do not fit is drawn again into a larger buffer.
        while (true) {
            // The buffer must be given before selection mode is entered, and again on every
            // attempt, because growing it can move its memory.
            glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            // OpenGL can only replace a name when the stack is not empty, so a placeholder goes in
            // first; it is skipped when the hits are read.
            glPushName(static_cast<GLuint>(-1));
            clearSurveyNames();
            if (world) {
                SphereModelPass pass(view3D);
                visibilitySurveyActive = true;
                // Every bit is set here, unlike in drawModel, so that the mask does not confine
                // the survey to objects already marked for this view.
                bubbleDrawMask = -1;
                world->drawNode(0);
                visibilitySurveyActive = false;
                bubbleDrawMask = 0;
            }
            glFlush();
            // Leaving selection mode returns the number of hit records, or -1 when they overflowed
            // the buffer.
            hits = glRenderMode(GL_RENDER);
            if (hits >= 0 || buffer.size() >= surveyBufferLargest)
                break;
            // The old contents can go, since the pass is repeated in full. Hits are marked only
            // after this loop, so the repeat is offered the same objects.
            buffer.assign(buffer.size() * 2, 0);
        }
        if (hits < 0)
            std::cout << "BubbleSphereView::surveyVisibleObjects ==> too many hits in one direction" << std::endl;
        // A hit record is the number of names, a smallest and a largest depth, then the names. One
        // with 2 names takes 5 entries, with its names at k + 3 and k + 4.
        size_t k = 0;
        for (GLint hit = 0; hit < hits && k < buffer.size(); ++hit) {
            const GLuint names = buffer[k];
            for (GLuint n = 0; n < names && k + 3 + n < buffer.size(); ++n) {
                const GLuint name = buffer[k + 3 + n];
                if (name == static_cast<GLuint>(-1))
                    continue;
                if (ThreeDEntity* object = surveyObjectOfName(name)) {
                    // Marked whichever way the bit goes, so later directions skip the object and
                    // spend no buffer space on it.
                    culling.markHit(object);
                    if (mark)
                        object->setStateFlags(visibilityMask);
                    else
                        object->clearStateFlagsRecursive(visibilityMask);
                }
            }
            k += 3 + names;
        }
        clearSurveyNames();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    surveyObjectFilter = nullptr;
    // Only the eye and the forward direction were saved; lookInDirection works out the up axis
    // anew.
    setEyePosition(savedEye.x, savedEye.y, savedEye.z);
    lookInDirection(unit(savedForward));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Prints 0 when no error is pending; reading the error also clears it.
    std::cout << "Gl error after glPopMatrix " << glGetError() << std::endl;
}
