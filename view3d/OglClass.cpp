/*
 * Keeps the camera, the projection and the frame of a 3D view, and leaves the scene itself to the
 * draw of a deriving class. A change stores its values and asks for a redraw; when the widget
 * paints, renderFrame runs paint once for the scene, perhaps again for a front pass, and then adds
 * the overlays. Picking draws outside the frame, so it goes to an off-screen buffer and leaves the
 * picture alone. GL work outside a paint needs makeCurrent to succeed first. Matrices are kept
 * column by column, and rotation and translation are reached through pointers that may lead to
 * arrays of another owner.
 */
#include "view3d/OglClass.h"

#include "view3d/ColourPickBuffer.h"
#include "view3d/GlFunctions.h"
#include "view3d/OglClassP.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"

#include <QOpenGLFramebufferObject>
#include <QSplitter>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

namespace {

// Stands the model upright: world z becomes the screen's up direction and world y points away from
// the eye, along its -z.
const double defaultRotation[16] = { 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1 };
const double identity4[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

} // namespace

OglClass::OglClass()
    : pickBuffer(std::make_unique<ColourPickBuffer>(this))
{
    // The render matrices and the angles below are not part of reset, so a later reset leaves them
    // as they are.
    std::memcpy(renderRotation, identity4, sizeof renderRotation);
    std::memcpy(renderTranslation, identity4, sizeof renderTranslation);
    reset();
    azimuth = 0.0;
    // Elevation is counted from straight down: 90 is a level view, as lookAt computes it.
    elevation = 90.0;
    subsampleFactor = 16;
    if (threeDrawDebug)
        writeTrace("OglClass::OglClass", "view base made");
}

OglClass::~OglClass()
{
    pickBuffer->setState(ColourPickBuffer::stateEmpty);
    if (offscreen) {
        // The frame buffer belongs to the widget's context; when the widget
        // has gone, so has the context and with it the buffer.
        makeCurrent();
        offscreen.reset();
    }
    pickBuffer.reset();
    lassoVertices.deleteAll(true);
    // The widget is the deriving view's to delete; it must not call back.
    if (widget)
        widget->setOwner(nullptr);
}

void OglClass::reset()
{
    backgroundColour[0] = 0.0;
    backgroundColour[1] = 0.4;
    backgroundColour[2] = 0.6;
    modalPickActive = false;
    picking = 0;
    lineDrawn = false;
    arcDrawn = false;
    arcValid = false;
    demoRunning = false;
    normalRender = 0;
    subsampleEnabled = 1;
    subsampleVariant = 0;
    // Drawing starts with subDraw 1, and the first toggleSubDrawEnabled brings in the stored 4.
    subDrawStore = 4;
    subDraw = 1;
    viewCentre = Vector3d(0, 0, 0);
    fieldOfView = 40.0;
    nearClip = 0.1;
    farClip = 100.0;
    orthoNear = -0.05;
    orthoFar = 0.05;
    orthoTop = 1.7;
    orthoBottom = -1.7;
    orthoLeft = -1.7;
    orthoRight = 1.7;
    deltaInc = 0.02;
    perspective = 1;
    endPointPickState = 0;
    endPointPickMode = 0;
    frontBufferPass = 0;
    highlightPass = 0;
    // Lets go of arrays taken over by setNavigationMatrices; their contents are not changed, only
    // the view's own arrays are set back below.
    navRotation = ownRotation;
    viewRotation = ownRotation;
    navTranslation = ownTranslation;
    viewTranslation = ownTranslation;
    std::memcpy(ownRotation, defaultRotation, sizeof ownRotation);
    std::memcpy(ownTranslation, identity4, sizeof ownTranslation);
    eyePosition = Vector3d(-ownTranslation[12], -ownTranslation[13], -ownTranslation[14]);
    lassoVertices.deleteAll(true);
}

// ---- operations a deriving view overrides -------------------------------------

void OglClass::escapePressed() { }

void OglClass::draw(int)
{
    // A lit quadrilateral with a colour at each corner, and the axis cross at
    // the view centre: enough to see that a bare view works.
    glEnable(GL_LIGHTING);
    glBegin(GL_POLYGON);
    glColor3f(1, 0, 0);
    glNormal3d(0.577, -0.577, -0.577);
    glVertex3d(1, -1, 5);
    glColor3f(1, 0, 0);
    glNormal3d(0.577, 0.577, -0.577);
    glVertex3d(1, 1, 5);
    glColor3f(0, 1, 0);
    glNormal3d(-0.577, 0.577, -0.577);
    glVertex3d(-1, 1, 5);
    glColor3f(1, 0, 1);
    glNormal3d(-0.577, -0.577, -0.577);
    glVertex3d(-1, -1, 5);
    glEnd();
    glDisable(GL_LIGHTING);
    drawAxisCross(viewCentre, 1, 1, 1);
}

void OglClass::redraw()
{
    // A redraw asked for while the frame is painted is that frame.
    if (inPaint)
        return;
    dropFrameOverlays();
    // This must follow dropFrameOverlays, which clears highlightFrame. The pending flag is used up
    // here, so the next plain redraw is drawn without the highlight.
    highlightFrame = pendingHighlightFrame;
    pendingHighlightFrame = false;
    // Operations read the frame's model-view right after asking for the
    // frame; it is the camera's, whenever the widget gets to paint.
    viewMatrixProduct(modelViewMatrix);
    if (widget)
        widget->update();
}

void OglClass::viewMatrixProduct(double out[16]) const
{
    // What glLoadIdentity, glMultMatrixd (rotation), glMultMatrixd
    // (translation) leave: both arrays read column by column.
    double m[16];
    // Row and column of the product are summed as rotation x translation, with the element (row,
    // col) at col * 4 + row. With an identity rotation the translation's elements 12 to 14 come
    // out unchanged. The sum goes to a local array first, so out may be one of the two factors.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += viewRotation[k * 4 + row] * viewTranslation[col * 4 + k];
            m[col * 4 + row] = sum;
        }
    std::memcpy(out, m, sizeof m);
}

void OglClass::swapBuffers()
{
    // The widget presents its frame after every paint; asking again is all
    // that is left of a swap.
    if (widget)
        widget->update();
}

Vector3d OglClass::pick(int x, int y, bool nearPlaneWhenMissed)
{
    // Finds the model point under a widget pixel, y counted downwards. In perspective it draws the
    // scene in GL selection mode and unprojects the nearest hit; a miss gives (0, 0, 0), or the
    // point on the near plane if the caller asked for it. Without a context the answer is (0, 0,
    // 0) too, so that value cannot be told from a real point there.
    if (!makeCurrent())
        return Vector3d(0, 0, 0);
    // Picking draws; its pixels must not reach the screen.
    const bool offscreenPass = beginOffscreenPass();
    GLdouble px = 0, py = 0, pz = 0;

    if (!perspective) {
        // The unprojection needs the camera, whatever the last frame left.
        loadViewMatrices();
        draw(0);
        glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Orthographic picks do no hit test: depth 0.0 puts the point on the near plane. GL counts
        // y from the bottom, hence viewport[3] - y.
        gluUnProject(x, viewport[3] - y, 0.0, modelViewMatrix, projectionMatrix, viewport, &px, &py, &pz);
        if (offscreenPass)
            endOffscreenPass();
        return Vector3d(px, py, pz);
    }

    picking = 1;
    // A hit record takes three entries and one for each name on the stack. With the single name
    // pushed below that is four, so 25 hits fit.
    GLuint selection[100];
    GLint hits = 0;
    int size = 1;
    const double aspect = double(widgetWidth()) / double(widgetHeight());
    // Up to three tries with a growing window, 1, 5 and 9 pixels wide, ending at the first that
    // reports anything. Thin lines and sparse points are then caught without making a direct hit
    // less exact.
    for (int attempt = 0; attempt < 3 && hits == 0; ++attempt) {
        // The buffer has to be given to GL before selection mode is entered.
        glSelectBuffer(100, selection);
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glGetIntegerv(GL_VIEWPORT, viewport);
        glLoadIdentity();
        // The pick matrix comes before the perspective, so it acts on clip coordinates and
        // stretches the small window over the whole viewport; what lies outside it is clipped and
        // gives no hit.
        gluPickMatrix(x, viewport[3] - y, size, size, viewport);
        gluPerspective(fieldOfView, aspect, nearClip, farClip);
        glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
        loadViewMatrices();
        glClearColor(1, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushName(1);
        normalRender = 0;
        draw(0);
        normalRender = 1;
        glPopName();
        // Leaving selection mode is what returns the number of hits.
        hits = glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        size += 4;
    }
    // The loop stored the projection narrowed to the pick window. The pop brought back the one
    // from before, which fits the full viewport that gluUnProject is given.
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    // Unproject with the camera the pick was drawn with, whatever the
    // scene's drawing left on the stack.
    loadViewMatrices();
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
    picking = 0;

    // A negative count is an overflow of the selection buffer: no hit.
    bool found = false;
    GLuint nearest = 0;
    std::size_t k = 0;
    for (GLint h = 0; h < hits; ++h) {
        // Stops before a record header would be read past the end of the buffer.
        if (k + 3 > 100)
            break;
        const GLuint names = selection[k];
        const GLuint minDepth = selection[k + 1];
        if (!found || minDepth < nearest) {
            nearest = minDepth;
            found = true;
        }
        // Records vary in length with their number of names, so the step is taken from the record
        // itself.
        k += 3 + names;
    }

    Vector3d result(0, 0, 0);
    if (found) {
        // GL scales hit depths to the full unsigned range; the division brings them back to 0 to
        // 1, so 2147483648 becomes about 0.5.
        gluUnProject(x, viewport[3] - y, double(nearest) / 4294967295.0, modelViewMatrix, projectionMatrix, viewport,
            &px, &py, &pz);
        result = Vector3d(px, py, pz);
    } else if (nearPlaneWhenMissed) {
        gluUnProject(x, viewport[3] - y, 0.0, modelViewMatrix, projectionMatrix, viewport, &px, &py, &pz);
        result = Vector3d(px, py, pz);
    }
    if (offscreenPass)
        endOffscreenPass();
    return result;
}

void OglClass::setUpLighting()
{
    const GLfloat materialAmbient[] = { 0.5f, 0.0f, 0.5f, 1.0f };
    const GLfloat materialDiffuse[] = { 0.4f, 0.4f, 0.4f, 1.0f };
    const GLfloat materialSpecular[] = { 0.1f, 0.1f, 0.1f, 1.0f };
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, 4.0f);

    const GLfloat black[] = { 0.0f, 0.0f, 0.0f, 1.0f };
    const GLfloat diffuse0[] = { 0.8f, 0.8f, 0.8f, 1.0f };
    const GLfloat specular0[] = { 0.5f, 0.5f, 0.5f, 1.0f };
    const GLfloat position0[] = { 10000.2f, 100000.2f, 100000.2f, 1.0f };
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular0);
    // GL transforms a light position by the model-view current at this call. The callers load the
    // camera first, so the lights stay fixed to the model while the eye moves. The last component
    // 1 makes this a light at a place, while the 0 of the next one makes it a direction.
    glLightfv(GL_LIGHT0, GL_POSITION, position0);

    const GLfloat diffuse1[] = { 0.3f, 0.8f, 0.3f, 1.0f };
    const GLfloat specular1[] = { 0.2f, 0.2f, 0.5f, 1.0f };
    const GLfloat position1[] = { 0.577f, 0.577f, -0.577f, 0.0f };
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular1);
    glLightfv(GL_LIGHT1, GL_POSITION, position1);

    const GLfloat modelAmbient[] = { 0.2f, 0.2f, 0.2f, 1.0f };
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);

    const GLfloat red[] = { 1.0f, 0.0f, 0.0f, 1.0f };
    // This light gives ambient light alone: with the material ambient above it adds 0.5 red to lit
    // front faces, whichever way they are turned.
    glLightfv(GL_LIGHT2, GL_AMBIENT, red);
    glLightfv(GL_LIGHT2, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT2, GL_SPECULAR, black);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
}

void OglClass::resized(int, int) { }
void OglClass::drawPickedObjects(int) { }
void OglClass::moveOriginBy(const Vector3d&) { }
int OglClass::toggleSubsampleVariant() { return subsampleVariant; }
void OglClass::toggleSubsampling() { }
void OglClass::toggleDisplay1() { }
void OglClass::toggleDisplay2() { }

Vector3d OglClass::getViewCentre() { return viewCentre; }

Vector3d OglClass::getGlobalEyePosn()
{
    // Translation acts on points before rotation, so the eye sits at minus the translation
    // whatever the rotation is. The stored position is refreshed from the navigation array, which
    // its owner may have changed.
    eyePosition = Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]);
    return eyePosition;
}

void OglClass::setNear(double value, bool redrawNow)
{
    // A perspective needs a near plane in front of the eye, and near below far. The far plane
    // stays and the near one gives way: with far at 100, a value of 150 becomes 99.998. Without
    // redrawNow the value waits for the next projection reset.
    nearClip = value < 0.001 ? 0.001 : value;
    if (nearClip >= farClip)
        nearClip = farClip - 0.002;
    if (redrawNow && makeCurrent()) {
        resetProjection(1, -1);
        redraw();
    }
}

void OglClass::setFar(double value, bool redrawNow)
{
    // The mirror of setNear: here the near plane stays, so with near at 0.1 a value of 0.05
    // becomes 0.102.
    farClip = value < 0.001 ? 0.001 : value;
    if (farClip <= nearClip)
        farClip = nearClip + 0.002;
    if (redrawNow && makeCurrent()) {
        resetProjection(1, -1);
        redraw();
    }
}

void OglClass::pickCloudInside() { }
void OglClass::pickCloudOutside() { }
void OglClass::redrawHookedPlan() { }

int OglClass::toggleSubDrawEnabled()
{
    // A subDraw of 1 counts as off. After setSubDraw(8) the first call stores 8, sets 1 and
    // returns 0; the next brings back 8 and returns 1. If the stored value is 1 itself, switching
    // on changes nothing and the result is 0.
    if (subDraw == 1) {
        subDraw = subDrawStore;
        return subDraw != 1;
    }
    subDrawStore = subDraw;
    subDraw = 1;
    return 0;
}

void OglClass::mousePressed() { }
int OglClass::zoomToPoint(const Vector3d&) { return 0; }
void OglClass::hover(int, int, int) { }
void OglClass::selectCloudPoints(int) { }
void OglClass::markScansInRange(const Vector3d&, double, double, double, double) { }
void OglClass::splitterMoved(int, int) { }

// ---- widget -----------------------------------------------------------------------

void OglClass::createGLWidget(QSplitter* parent)
{
    widget = new OglClassP(parent, this);
    if (parent)
        parent->insertWidget(0, widget);
    widget->setMinimumSize(100, 100);
    widget->show();
    widget->move(0, 0);
    if (parent) {
        // Focus given to the splitter is handed on to the GL widget, so that keys reach the view.
        parent->setFocusProxy(widget);
        parent->setFocusPolicy(Qt::StrongFocus);
        parent->window()->activateWindow();
    }
}

void OglClass::releaseWidget()
{
    // The buffer lives in the widget's context, so it has to be freed while the widget still
    // exists.
    if (offscreen) {
        makeCurrent();
        offscreen.reset();
    }
    delete widget.data();
    widget = nullptr;
}

void OglClass::showWidget()
{
    if (widget)
        widget->show();
}

void OglClass::hideWidget()
{
    if (widget)
        widget->hide();
}

OglClassP* OglClass::getWidget() const { return widget.data(); }

bool OglClass::makeCurrent()
{
    // A widget whose GL has not been initialised yet is not valid; callers skip their GL work on
    // false and rely on the stored values.
    if (!widget || !widget->isValid())
        return false;
    widget->makeCurrent();
    // Inside an off-screen pass the pass's frame buffer stays the target.
    if (offscreenActive && offscreen)
        offscreen->bind();
    return true;
}

int OglClass::getGlFlag() const { return widget ? widget->glInitialised : 0; }

int OglClass::getNavigationStyle() const { return widget ? widget->navigationStyle : 0; }

int OglClass::widgetWidth() const { return widget ? widget->glWidth : 100; }

int OglClass::widgetHeight() const
{
    // The height divides the width in the aspect ratio, so a collapsed widget must not answer 0.
    const int h = widget ? widget->glHeight : 100;
    return h > 0 ? h : 1;
}

void OglClass::setMouseTracking(bool on)
{
    if (widget)
        widget->setMouseTracking(on);
}

// ---- camera -------------------------------------------------------------------------

void OglClass::setViewCentre(const Vector3d& point)
{
    // Choosing a centre also disarms the click that armClickToCentre set up.
    viewCentre = point;
    if (widget)
        widget->clickToCentre = 0;
    rotateAboutEye = false;
    setFlyingActionOn(1);
    releaseToolsAction(3);
    releaseToolsAction(4);
}

void OglClass::armClickToCentre()
{
    if (widget)
        widget->clickToCentre = 1;
}

void OglClass::setGlobalEyePosn(double x, double y, double z)
{
    // The highlight belongs to the old eye position, so it is ended before the camera moves.
    endHoverHighlight();
    eyePosition = Vector3d(x, y, z);
    navTranslation[12] = -x;
    navTranslation[13] = -y;
    navTranslation[14] = -z;
}

int OglClass::lookAt(const Vector3d& direction, const Vector3d& up)
{
    if (getNavigationStyle() == 0) {
        // Only right is normalised here: direction and up go into the matrix as given and must be
        // perpendicular unit vectors for it to be a pure rotation.
        Vector3d right = cross(direction, up);
        normalise(right);
        const double d[3] = { direction.x, direction.y, direction.z };
        const double u[3] = { up.x, up.y, up.z };
        const double r[3] = { right.x, right.y, right.z };
        for (int i = 0; i < 3; ++i) {
            // The axes become the rows of the rotation, right, up and minus direction, which is
            // where getEyeAxis and getViewDirection read them.
            navRotation[4 * i + 0] = r[i];
            navRotation[4 * i + 1] = u[i];
            navRotation[4 * i + 2] = -d[i];
        }
        return 1;
    }
    Vector3d flat(direction.x, direction.y, 0);
    normalise(flat);
    // Azimuth 0 looks along +y. The direction (1, 0, 0) gives azimuth -90 and elevation 0 + 90 =
    // 90.
    azimuth = -std::atan2(flat.x, flat.y) * radToDeg;
    elevation
        = std::atan(direction.z / std::sqrt(direction.x * direction.x + direction.y * direction.y)) * radToDeg + 90.0;
    applyWheelRotation(true, 0.0, viewCentre, true);
    return 1;
}

void OglClass::setNavigationMatrices(double* rotation, double* translation)
{
    if (!rotation || !translation)
        return;
    // The arrays are kept by address, not copied: the caller owns them and must keep them alive
    // until others are set or reset is called. Only navigation switches over; the matrices used
    // for drawing are the ones viewRotation and viewTranslation point to.
    navRotation = rotation;
    navTranslation = translation;
    eyePosition = Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]);
}

void OglClass::getRotationMatrix(double out[16]) const { std::memcpy(out, viewRotation, 16 * sizeof(double)); }

void OglClass::getTranslationMatrix(double out[16]) const { std::memcpy(out, viewTranslation, 16 * sizeof(double)); }

// memmove allows the source to be the very array that is written.
void OglClass::setRotationMatrix(const double m[16]) { std::memmove(viewRotation, m, 16 * sizeof(double)); }

void OglClass::setTranslationMatrix(const double m[16]) { std::memmove(viewTranslation, m, 16 * sizeof(double)); }

void OglClass::setRenderRotation(const double m[16]) { std::memcpy(renderRotation, m, sizeof renderRotation); }

void OglClass::setRenderTranslation(const double m[16]) { std::memcpy(renderTranslation, m, sizeof renderTranslation); }

Vector3d OglClass::getBackgroundColour() const
{
    return Vector3d(backgroundColour[0], backgroundColour[1], backgroundColour[2]);
}

void OglClass::setBackgroundColour(const Vector3d& rgb)
{
    backgroundColour[0] = rgb.x;
    backgroundColour[1] = rgb.y;
    backgroundColour[2] = rgb.z;
}

void OglClass::setSubDraw(int n)
{
    subDraw = n;
    subDrawStore = n;
}

// Row k of the rotation is an eye axis in model coordinates: 0 is right, 1 is up and 2 points back
// towards the viewer.
Vector3d OglClass::getEyeAxis(int k) const { return Vector3d(navRotation[k], navRotation[k + 4], navRotation[k + 8]); }

Vector3d OglClass::getViewDirection() const { return Vector3d(-navRotation[2], -navRotation[6], -navRotation[10]); }

// ---- projection ----------------------------------------------------------------------

void OglClass::setProjection(int flip, int mode)
{
    // Mode -1 takes the view's current kind of projection and passes by the CAD matrices, which
    // replace the projection when a mode is named and the override is on. The perspective and
    // orthographic cases multiply onto the matrix in place, so the caller must have selected the
    // projection matrix and loaded the identity, as resetProjection does.
    if (mode == -1) {
        mode = perspective;
    } else if (cadViewOverride) {
        glMatrixMode(GL_PROJECTION);
        if (!cadKeepProjection)
            glLoadIdentity();
        glMultMatrixd(cadProjectionMatrix);
        glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
        // This branch sets the model-view as well, and leaves it the selected matrix.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMultMatrixd(cadModelViewMatrix);
        matPrint(4, 4, cadProjectionMatrix);
        matPrint(4, 4, projectionMatrix);
        matPrint(4, 4, cadModelViewMatrix);
        std::printf("acadMatrix\n");
        return;
    }
    if (mode == 1) {
        gluPerspective(fieldOfView, double(widgetWidth()) / double(widgetHeight()), nearClip, farClip);
    } else if (mode == 0) {
        // A flip of -1 swaps bottom and top and so turns the picture upside down; it has no effect
        // in perspective.
        const double bottom = flip == -1 ? orthoTop : orthoBottom;
        const double top = flip == -1 ? orthoBottom : orthoTop;
        glOrtho(orthoLeft, orthoRight, bottom, top, orthoNear, orthoFar);
    }
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
}

void OglClass::resetProjection(int flip, int mode)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setProjection(flip, mode);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
}

void OglClass::applyProjectionChange()
{
    // Without a usable context the new values are just stored and a redraw is asked for.
    if (makeCurrent()) {
        glViewport(0, 0, widgetWidth(), widgetHeight());
        glGetIntegerv(GL_VIEWPORT, viewport);
        resetProjection(1, -1);
    }
    redraw();
}

void OglClass::setPerspective()
{
    perspective = 1;
    applyProjectionChange();
}

void OglClass::setOrtho(double top, double bottom, double left, double right, double nearPlane, double farPlane)
{
    storeOrtho(top, bottom, left, right, nearPlane, farPlane);
    perspective = 0;
    applyProjectionChange();
}

void OglClass::storeOrtho(double top, double bottom, double left, double right, double nearPlane, double farPlane)
{
    orthoTop = top;
    orthoBottom = bottom;
    orthoLeft = left;
    orthoRight = right;
    orthoNear = nearPlane;
    orthoFar = farPlane;
}

// ---- drawing ----------------------------------------------------------------------------

void OglClass::loadViewMatrices()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The matrix multiplied last acts on points first: the model is moved so that the eye is at
    // the origin, then turned about it.
    glMultMatrixd(viewRotation);
    glMultMatrixd(viewTranslation);
}

void OglClass::paint()
{
    // The camera must be loaded before the lights are placed, and the matrices are read back here,
    // before draw can change them, for later unprojection.
    loadViewMatrices();
    setUpLighting();
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(GLclampf(backgroundColour[0]), GLclampf(backgroundColour[1]), GLclampf(backgroundColour[2]), 0);
    if (frontBufferPass) {
        // Over the picture already there.
        draw(1);
        glFlush();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw(1);
    }
}

void OglClass::paintForRender()
{
    // With the override on, setProjection loads the CAD model-view for a named mode; the render
    // matrices would wipe it out.
    if (!cadViewOverride) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMultMatrixd(renderRotation);
        glMultMatrixd(renderTranslation);
    }
    setUpLighting();
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, viewport);
    matPrint(4, 4, projectionMatrix);
    matPrint(4, 4, modelViewMatrix);
    glClearColor(0, 0, 0, 0);
    if (frontBufferPass) {
        draw(1);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw(2);
    }
}

void OglClass::renderFrame()
{
    // While this is set, redraw returns at once, so scene code that asks for a redraw cannot start
    // an endless chain of frames.
    inPaint = true;
    frontBufferPass = 0;
    highlightPass = highlightFrame ? 1 : 0;
    paint();
    highlightPass = 0;
    if (frontPass != FrontPass::none) {
        const int savedSubsample = subsampleEnabled;
        // The front pass is drawn without subsampling, and the setting is put back afterwards.
        subsampleEnabled = 0;
        highlightPass = frontPass == FrontPass::highlight ? 1 : 0;
        // Makes paint skip its clear, so this pass lands on top of the scene just drawn and shares
        // its depth buffer.
        frontBufferPass = 1;
        paint();
        subsampleEnabled = savedSubsample;
        frontBufferPass = 0;
        highlightPass = 0;
    }
    drawOverlays();
    drawViewOverlays();
    // The frame is shown opaque whatever alpha the scene left behind.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mask also governs glClear, so it has to be opened again or the next frame could not
    // clear its colours.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    inPaint = false;
}

void OglClass::overlayRequested()
{
    if (widget)
        widget->update();
}

void OglClass::dropFrameOverlays()
{
    // Overlays belong to one picture and go when a new one is asked for. The hook at the end lets
    // a deriving view drop its own.
    rubberPaths.clear();
    lineDrawn = false;
    arcDrawn = false;
    frontPass = FrontPass::none;
    lassoClosureShown = false;
    highlightFrame = false;
    frameOverlaysDropped();
}

void OglClass::drawFrontBuffer()
{
    // Nothing is drawn here: renderFrame reads the request at the next paint and repeats it in
    // later paints until redraw drops it.
    frontPass = FrontPass::plain;
    overlayRequested();
}

void OglClass::drawHiLite()
{
    frontPass = FrontPass::highlight;
    overlayRequested();
}

void OglClass::redrawHiLite()
{
    frontBufferPass = 0;
    pendingHighlightFrame = true;
    redraw();
    // redraw normally uses the flag up, but it returns early during a paint; clearing it here
    // keeps the highlight from slipping into a later frame.
    pendingHighlightFrame = false;
}

void OglClass::endHoverHighlight()
{
    if (pickBuffer->getState() == ColourPickBuffer::stateFresh) {
        // The state is emptied before the highlight is drawn again. A buffer in the other state is
        // emptied without touching tracking or the picture.
        pickBuffer->setState(ColourPickBuffer::stateEmpty);
        setMouseTracking(false);
        drawHiLite();
    } else if (pickBuffer->getState() == ColourPickBuffer::stateOther) {
        pickBuffer->setState(ColourPickBuffer::stateEmpty);
    }
}

void OglClass::prepareOperation() { endHoverHighlight(); }

void OglClass::drawAxisCross(const Vector3d& at, float, float, float)
{
    // Each arm reaches 0.1 model units to both sides, red for x, green for y and blue for z; the
    // colour arguments are not used.
    const double r = 0.1;
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3d(at.x - r, at.y, at.z);
    glVertex3d(at.x + r, at.y, at.z);
    glColor3f(0, 1, 0);
    glVertex3d(at.x, at.y - r, at.z);
    glVertex3d(at.x, at.y + r, at.z);
    glColor3f(0, 0, 1);
    glVertex3d(at.x, at.y, at.z - r);
    glVertex3d(at.x, at.y, at.z + r);
    glEnd();
}

void OglClass::drawLine(const Vector3d& from, const Vector3d& to)
{
    glBegin(GL_LINES);
    glVertex3d(from.x, from.y, from.z);
    glVertex3d(to.x, to.y, to.z);
    glEnd();
}

bool OglClass::beginOffscreenPass()
{
    // Passes do not nest. An inner call gets false, and since callers end a pass only after true,
    // the outer one stays open.
    if (offscreenActive || !makeCurrent())
        return false;
    const QSize size(widgetWidth(), widgetHeight());
    // The buffer is kept between passes and made anew when the widget's size has changed.
    if (!offscreen || offscreen->size() != size)
        offscreen = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!offscreen->isValid()) {
        // Dropping the unusable buffer makes the next pass try again; until then the caller draws
        // into the widget's buffer.
        offscreen.reset();
        return false;
    }
    // Must be read before the bind below, or the pass would return to its own buffer.
    offscreenPrevious = boundFramebuffer();
    offscreen->bind();
    offscreenActive = true;
    return true;
}

void OglClass::endOffscreenPass()
{
    if (!offscreenActive)
        return;
    // Cleared first, so that a later makeCurrent no longer binds the off-screen buffer again.
    offscreenActive = false;
    bindFramebuffer(offscreenPrevious);
}
