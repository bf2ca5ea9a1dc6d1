/*
 * Runs an OpenGL view made of two halves: a Qt widget that receives paint, resize, timer and key
 * events, and a view object that holds the camera, the projection and the pick state. A redraw
 * only requests an update; the paint that follows has the view load its matrices and draw the
 * scene, then overlays, rubber bands and texts on top. Camera setters change stored values that
 * the next paint loads. The two halves point at each other, and the view clears the widget's
 * pointer as it goes, so the widget's handlers test it before use.
 */
#include "bubble/BubbleGlView.h"

#include "math/Matrix.h"
#include "services/NestedLoop.h"
#include "view3d/OglClassP.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimerEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// Global, so a key pressed in one view changes the setting for all of them; F4 steps through 0, 1,
// 2 and back to 0.
int drawGLPoints = 0;
bool writePointFile = false;

namespace {

// Column by column, as OpenGL reads it. The camera looks along +x with +z up, and its right is -y.
constexpr double glViewInitialRotation[16] = { 0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1 };

void setIdentity16(double* m)
{
    std::fill(m, m + 16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

} // namespace

// ---- the widget ----

BubbleGlWidget::BubbleGlWidget(QWidget* parent, BubbleGlView* owner)
    : QOpenGLWidget(parent)
    , view(owner)
{
    // The format has to be set before the widget's GL context is created; later it would have no
    // effect.
    setFormat(oglDefaultFormat());
    setObjectName(QStringLiteral("Bub"));
    // Delivers mouse moves while no button is held.
    setMouseTracking(true);
}

void BubbleGlWidget::initializeGL()
{
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets something drawn later at the same depth replace what is there.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DITHER);
    glPointSize(1.0f);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (view)
        view->setProjection(0, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (view)
        view->setUpLighting();
    initialised = true;
}

void BubbleGlWidget::resizeGL(int w, int h)
{
    if (!view)
        return;
    view->sizeChanged = true;
    // Stored before setProjection, which takes the aspect ratio from these: 800 by 400 gives 2.0.
    glWidth = w;
    glHeight = h;
    view->viewResized(w, h);
    glViewport(0, 0, w, h);
    glGetIntegerv(GL_VIEWPORT, view->viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    view->setProjection(0, -1);
    glMatrixMode(GL_MODELVIEW);
    view->projectionSetUp();
    // A shown widget paints after its resize; a hidden one keeps the new
    // projection for its next paint.
}

void BubbleGlWidget::paintGL()
{
    if (!view)
        return;
    // The scene comes first because render clears the buffers; whatever was drawn before it would
    // be lost.
    view->render();
    view->paintOverlays();
    view->drawXorFigures();
    view->paintTexts();
}

// Takes the keyboard focus on entry, so the keys below work without a click.
void BubbleGlWidget::enterEvent(QEnterEvent*) { setFocus(); }

void BubbleGlWidget::timerEvent(QTimerEvent* event)
{
    // Makes each timer fire once. A tick that comes while the view is busy or redrawOnTimer is off
    // passes without a redraw.
    killTimer(event->timerId());
    if (view && !view->busy && view->redrawOnTimer)
        view->redraw(true);
}

void BubbleGlWidget::keyPressEvent(QKeyEvent* event)
{
    if (!view)
        return;
    const int key = event->key();
    // During a modal pick, Escape, Return and Enter leave the nested loop and set anchorX to -1.
    // Other keys are swallowed, except Control, which is also sent to the widget two levels up.
    if (view->modalPick) {
        lastModeKey = key;
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            view->anchorX = -1;
            NestedLoop::exitLoop();
            return;
        }
        if (key != Qt::Key_Control)
            return;
        if (QWidget* up = parentWidget() ? parentWidget()->parentWidget() : nullptr)
            QCoreApplication::sendEvent(up, event);
    }
    switch (key) {
    case Qt::Key_Up:
        // Halves down to 1: from the initial 16 the values are 8, 4, 2, 1. The Down key doubles up
        // to 32.
        view->subSampFactor = std::max(1, view->subSampFactor / 2);
        std::cout << "subSampFactor: " << view->subSampFactor << std::endl;
        view->redraw(true);
        std::cout << "Key_Up:" << std::endl;
        break;
    case Qt::Key_Down:
        view->subSampFactor = std::min(32, view->subSampFactor * 2);
        std::cout << "subSampFactor: " << view->subSampFactor << std::endl;
        view->redraw(true);
        std::cout << "Key_Down:" << std::endl;
        break;
    case Qt::Key_F2:
        view->toggleDrawMode();
        view->redraw(true);
        break;
    case Qt::Key_F3:
        writePointFile = !writePointFile;
        std::cout << "File Writing: " << (writePointFile ? 1 : 0) << std::endl;
        break;
    case Qt::Key_F4:
        drawGLPoints = (drawGLPoints + 1) % 3;
        std::cout << "Drawing GLPoints: " << drawGLPoints << std::endl;
        view->redraw(true);
        break;
    case Qt::Key_F5:
    case Qt::Key_F6:
        view->redraw(true);
        break;
    case Qt::Key_F7:
        lastModeKey = Qt::Key_F7;
        break;
    case Qt::Key_F8:
        lastModeKey = Qt::Key_F8;
        view->clearPickPoints();
        break;
    case Qt::Key_F9:
        view->f9Flag = !view->f9Flag;
        view->redraw(true);
        lastModeKey = Qt::Key_F9;
        break;
    case Qt::Key_F10:
        // The exact comparison works because reset and this line assign the same literal; any
        // value other than 0.02 returns to 0.02.
        view->stepSize = view->stepSize == 0.02 ? 0.00001 : 0.02;
        break;
    default:
        break;
    }
    // Holds the key until its release; during a modal pick only Control gets this far.
    lastKey = key;
}

void BubbleGlWidget::keyReleaseEvent(QKeyEvent*) { lastKey = 0; }

// ---- the view ----

BubbleGlView::BubbleGlView(QWidget* parent, QOpenGLWidget*)
{
    // The program's GL contexts share their display lists, so the 3D
    // view's lists are reachable from this widget's context.
    glWidget = new BubbleGlWidget(parent, this);
    reset();
    glWidget->show();
    glWidget->move(0, 0);
    // Set here and not in reset, so a later reset keeps the factor chosen with the keys.
    subSampFactor = 16;
}

BubbleGlView::~BubbleGlView()
{
    // The widget is a Qt child of the parent and goes with it; it must not
    // call a view that is gone.
    if (glWidget)
        glWidget->view = nullptr;
    lassoPoints.clear();
    pickPoints.clear();
}

// Restores camera, planes, flags and pick points but requests no frame; the caller redraws if the
// change should show.
void BubbleGlView::reset()
{
    backgroundColour[0] = backgroundColour[1] = backgroundColour[2] = 0.0;
    modalPick = false;
    std::copy(glViewInitialRotation, glViewInitialRotation + 16, cameraRotation);
    setIdentity16(cameraTranslation);
    fieldOfView = 40.0;
    nearPlane = 0.3;
    farPlane = 100.0;
    // Matches the identity translation above; getEyePosition derives the eye from that matrix.
    eyePosition = Vector3d(0, 0, 0);
    viewCentre = Vector3d(0, 0, 0);
    redrawOnTimer = true;
    sizeChanged = true;
    projectionChanged = true;
    xorLinesDrawn = xorArcDrawn = false;
    lastArcValid = false;
    lastArc = Vector3d(0, 0, 0);
    bendCorner = Vector3d(0, 0, 0);
    busy = false;
    frontBufferOnly = false;
    stepSize = 0.02;
    f9Flag = true;
    pickPoints.clear();
    // Installs the default only where no handler is set, so one chosen by the program survives.
    if (!matrixMessageHandler)
        matrixMessageHandler = matrixDefaultMessageHandler;
}

// ---- base virtual operations ----

int BubbleGlView::drawScene(int)
{
    glEnable(GL_LIGHTING);
    glBegin(GL_POLYGON);
    glColor3f(1, 0, 0);
    glNormal3d(0.577, -0.577, -0.577);
    glVertex3d(1, -1, 5);
    glNormal3d(0.577, 0.577, -0.577);
    glVertex3d(1, 1, 5);
    glColor3f(0, 1, 0);
    glNormal3d(-0.577, 0.577, -0.577);
    glVertex3d(-1, 1, 5);
    glColor3f(1, 0, 1);
    glNormal3d(-0.577, -0.577, -0.577);
    glVertex3d(-1, -1, 5);
    glEnd();
    // Lighting goes off so that the axis lines show their plain colours: x red, y green, z blue,
    // each two units long from viewCentre.
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3d(viewCentre.x, viewCentre.y, viewCentre.z);
    glVertex3d(viewCentre.x + 2, viewCentre.y, viewCentre.z);
    glColor3f(0, 1, 0);
    glVertex3d(viewCentre.x, viewCentre.y, viewCentre.z);
    glVertex3d(viewCentre.x, viewCentre.y + 2, viewCentre.z);
    glColor3f(0, 0, 1);
    glVertex3d(viewCentre.x, viewCentre.y, viewCentre.z);
    glVertex3d(viewCentre.x, viewCentre.y, viewCentre.z + 2);
    glEnd();
    const Vector3d eye = getEyePosition();
    std::cout << eye.x << "," << eye.y << "," << eye.z << std::endl;
    return 1;
}

void BubbleGlView::redraw(bool swap)
{
    // Nothing is drawn outside a paint: a new frame is asked for, and the
    // rubber bands over the last one go with it.
    xorFigures.clear();
    // With swap false the rubber bands are dropped from the list but no new frame is requested.
    if (swap)
        swapBuffers();
}

void BubbleGlView::swapBuffers()
{
    // Only schedules a paint; Qt merges several requests made before it into one.
    if (glWidget)
        glWidget->update();
}

void BubbleGlView::setUpLighting() { }
void BubbleGlView::viewResized(int, int) { }
Vector3d BubbleGlView::getViewCentre() { return viewCentre; }

Vector3d BubbleGlView::getEyePosition()
{
    // The matrix holds the negated eye, so the position is read back from it and a direct change
    // to the matrix is picked up.
    eyePosition = Vector3d(-cameraTranslation[12], -cameraTranslation[13], -cameraTranslation[14]);
    return eyePosition;
}

void BubbleGlView::setNear(double value, bool apply)
{
    nearPlane = value;
    if (nearPlane < 0.001)
        nearPlane = 0.001;
    // Keeps near below far: with far at 1, a near of 5 becomes 0.998.
    if (nearPlane >= farPlane)
        nearPlane = farPlane - 0.002;
    // Pass false to change several values first and pay for one redraw at the end.
    if (apply) {
        projectionSetUp();
        redraw(true);
    }
}

void BubbleGlView::setFar(double value, bool apply)
{
    farPlane = value;
    if (farPlane < 0.001)
        farPlane = 0.001;
    // The far plane gives way here, not the near one: with near at 0.3, a far of 0.1 becomes
    // 0.302. When moving both planes, the order of the two setters therefore matters.
    if (farPlane <= nearPlane)
        farPlane = nearPlane + 0.002;
    if (apply) {
        projectionSetUp();
        redraw(true);
    }
}

void BubbleGlView::toggleDrawMode() { drawMode = drawMode == 0 ? 1 : 0; }
void BubbleGlView::addPickPoint(const Vector3d& p) { pickPoints.push_back(p); }
void BubbleGlView::clearPickPoints() { pickPoints.clear(); }
void BubbleGlView::projectionSetUp() { }

// ---- camera and projection ----

void BubbleGlView::setProjection(int, int)
{
    // A height of 0 or a missing widget gives 1.0, which avoids a division by zero.
    const double aspect
        = glWidget && glWidget->glHeight > 0 ? static_cast<double>(glWidget->glWidth) / glWidget->glHeight : 1.0;
    // Multiplies the current matrix, so the caller has to select GL_PROJECTION and load the
    // identity first; otherwise projections pile up.
    gluPerspective(fieldOfView, aspect, nearPlane, farPlane);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
}

void BubbleGlView::setFieldOfView(double degrees)
{
    // Takes effect with the next render, which builds the projection anew; no frame is requested
    // here.
    fieldOfView = degrees;
    projectionChanged = true;
}

void BubbleGlView::resizeView(int w, int h)
{
    if (!glWidget)
        return;
    // The widget's own resize sets the projection (resizeGL) once its GL
    // is up; until then its size is all there is to keep.
    glWidget->glWidth = w;
    glWidget->glHeight = h;
    sizeChanged = true;
    glWidget->resize(w, h);
}

void BubbleGlView::setEyePosition(double x, double y, double z)
{
    eyePosition = Vector3d(x, y, z);
    // Elements 12 to 14 are the translation. The world moves against the eye, so an eye at (1, 2,
    // 3) stores (-1, -2, -3).
    cameraTranslation[12] = -x;
    cameraTranslation[13] = -y;
    cameraTranslation[14] = -z;
}

// Writes right, up and the negated direction as the rows of the rotation. Only right is
// normalised, so dir and up have to be unit vectors at right angles. Direction (1, 0, 0) with up
// (0, 0, 1) gives right (0, -1, 0), the initial rotation.
int BubbleGlView::setCameraAxes(const double dir[3], const double up[3])
{
    const Vector3d d(dir[0], dir[1], dir[2]);
    const Vector3d u(up[0], up[1], up[2]);
    const Vector3d right = unit(cross(d, u));
    cameraRotation[0] = right.x;
    cameraRotation[4] = right.y;
    cameraRotation[8] = right.z;
    cameraRotation[1] = u.x;
    cameraRotation[5] = u.y;
    cameraRotation[9] = u.z;
    cameraRotation[2] = -d.x;
    cameraRotation[6] = -d.y;
    cameraRotation[10] = -d.z;
    return 1;
}

Vector3d BubbleGlView::forwardDirection() const
{
    // The third row negated, because an OpenGL camera looks along its own -z; returns the dir
    // given to setCameraAxes.
    return Vector3d(-cameraRotation[2], -cameraRotation[6], -cameraRotation[10]);
}

int BubbleGlView::render()
{
    makeViewCurrent(this);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setProjection(0, -1);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Rotation is multiplied before translation, so a vertex is first moved relative to the eye
    // and then turned. The other order would turn the world about its origin instead of about the
    // eye.
    glMultMatrixd(cameraRotation);
    glMultMatrixd(cameraTranslation);
    // Comes after the camera matrices, since OpenGL transforms a light position by the model-view
    // matrix current when it is set.
    setUpLighting();
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(static_cast<float>(backgroundColour[0]), static_cast<float>(backgroundColour[1]),
        static_cast<float>(backgroundColour[2]), 0.0f);
    // Without clearing, the scene is drawn over what the last frame left.
    if (frontBufferOnly)
        return drawScene(1), 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Passes on the scene's result; the path without clearing returns 0 instead.
    return drawScene(1);
}

// ---- free functions ----

void makeViewCurrent(BubbleGlView* view)
{
    if (view && view->glWidget)
        view->glWidget->makeCurrent();
}

// Replaces both matrices of the current context and leaves GL_MODELVIEW selected. Dithering and
// the depth test stay on and the colour logic operation stays off after the call, so code that
// needs other settings has to make them again.
void loadViewMatrices(const double* modelView, const double* projection)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixd(modelView);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    // Sends the commands off without waiting for them to finish.
    glFlush();
}
