/*
 * Turns Qt's GL, mouse and key callbacks into calls on the owning view, which does the drawing,
 * picking and navigation. A press stores its position and button; each move measures pixels from
 * the previous position, passes them on as a distance, an angle or a clipping change, and then
 * stores the new position. Keys change what later mouse events do, through the held key, the
 * pending key and the bits of flyingMode. While a modal pick is active, key presses are only
 * recorded, and a mouse release or Escape leaves its nested loop. The owner may be null, so
 * handlers that need it test for it first.
 */
#include "view3d/OglClassP.h"

#include "view3d/ColourPickBuffer.h"
#include "view3d/GlFunctions.h"
#include "view3d/OglClass.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "services/GlobalVariables.h"
#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

using QtKeyCodes::leftButton;
using QtKeyCodes::rightButton;
using QtKeyCodes::middleButton;

// Values from QKeyEvent must pass through oldKeyCode before they are compared with these.
constexpr int keyEscape = QtKeyCodes::oldKeyEscape;
constexpr int keyShift = QtKeyCodes::oldKeyShift;
constexpr int keyControl = QtKeyCodes::oldKeyControl;
constexpr int keyAlt = QtKeyCodes::oldKeyAlt;
constexpr int keyUp = 0x1013;
constexpr int keyDown = 0x1015;
constexpr int keyF2 = 0x1031;
constexpr int keyF4 = 0x1033;
constexpr int keyF5 = 0x1034;
constexpr int keyF6 = 0x1035;
constexpr int keyF7 = 0x1036;
constexpr int keyF8 = 0x1037;
constexpr int keyF9 = 0x1038;
constexpr int keyF10 = 0x1039;


// Qt reports the button that caused the event, which is none for a move; that is why drags rely on
// buttonHeld.
int eventButton(const QMouseEvent* event) { return int(event->button()); }

} // namespace

QSurfaceFormat oglDefaultFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The drawing uses fixed-function calls such as glMatrixMode, which a core profile context
    // does not offer.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    // The colour pick reads the object type back from the alpha channel.
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    format.setStereo(false);
    return format;
}

void setOglDefaultFormat() { QSurfaceFormat::setDefaultFormat(oglDefaultFormat()); }

OglClassP::OglClassP(QWidget* parent, OglClass* owner_)
    : QOpenGLWidget(parent)
    , owner(owner_)
{
    // Qt wants the format set before the widget is first shown, so it is done here and does not
    // depend on the application default.
    setFormat(oglDefaultFormat());
    navigationStyle = optionNavigationStyle();
}

OglClassP::~OglClassP() = default;

// Without global options the style is 0. mouseMoveEvent asks again on each move, so a changed
// option takes effect without a new widget.
int OglClassP::optionNavigationStyle() { return gv ? gv->flightMode : 0; }

void OglClassP::setModalPickActive(bool on)
{
    if (owner)
        owner->setModalPickActive(on);
}

// ---- GL callbacks ---------------------------------------------------------------------

void OglClassP::initializeGL()
{
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL, something drawn later at the same depth still shows over what is there.
    glDepthFunc(GL_LEQUAL);
    // Dithering may alter the colours written, while a colour pick has to read back what was
    // drawn.
    glDisable(GL_DITHER);
    glEnable(GL_NORMALIZE);
    glPointSize(2.0f);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (owner)
        owner->setProjection(1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (owner)
        owner->setUpLighting();
    // Set last, so that it reads 1 only after the projection and lighting calls.
    glInitialised = 1;
}

void OglClassP::resizeGL(int w, int h)
{
    // The size is stored even without an owner, as getWidth and getHeight report it.
    glWidth = w;
    glHeight = h;
    if (!owner)
        return;
    // The pick buffer must match the widget pixel for pixel, so the old one is released before the
    // new size is set and w * h entries are allocated.
    ColourPickBuffer* buffer = owner->pickBuffer.get();
    buffer->release();
    buffer->setSize(w, h);
    buffer->allocate(w * h);
    owner->endHoverHighlight();
    owner->resized(w, h);
    glViewport(0, 0, w, h);
    // Read back after glViewport, because the owner takes the window size for its overlays from
    // this copy.
    glGetIntegerv(GL_VIEWPORT, owner->viewport);
    owner->resetProjection(1, -1);
    owner->redraw();
}

void OglClassP::paintGL()
{
    if (owner) {
        owner->renderFrame();
        // Texts go over the finished picture. The painter leaves GL in its
        // own state, which the next frame must not inherit.
        if (owner->hasTextOverlay()) {
            {
                // The inner block ends the painter before the state is restored; a painter still
                // active would go on using GL after the restore.
                QPainter painter(this);
                owner->paintTextOverlay(painter);
            }
            restoreFixedFunctionState();
        }
    } else {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

// ---- mouse ----------------------------------------------------------------------------------

void OglClassP::mousePressEvent(QMouseEvent* event)
{
    if (!owner)
        return;
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    const int button = eventButton(event);
    // The first move of a drag measures from here, so it does not jump from wherever the cursor
    // was before.
    previousX = x;
    previousY = y;
    owner->setLastPress(x, y);
    buttonHeld = button;
    owner->lastButton = button;
    owner->mousePressed();
    if (button == rightButton)
        owner->endHoverHighlight();
    // Qt makes the context current only around its GL callbacks, so a mouse handler has to do it
    // before picking or drawing.
    owner->makeCurrent();

    // Tested before the capture modes, so the click that sets the centre does not also add a lasso
    // vertex.
    if (clickToCentre) {
        // Only a left press sets the centre; any other leaves the wait on.
        if (button != leftButton)
            return;
        owner->viewCentre = owner->pick(x, y, false);
        if (owner->makeCurrent())
            glViewport(0, 0, glWidth, glHeight);
        owner->redraw();
        clickToCentre = 0;
        // Otherwise the next rotation would still turn about the eye and not the centre just
        // picked.
        rotateAboutEye = false;
        setFlyingActionOn(1);
        releaseToolsAction(3);
        releaseToolsAction(4);
        return;
    }

    if (flyingMode & FlyingModes::areaCapture) {
        pressInAreaCapture(button, x, y);
        return;
    }

    // F8 stays pending over any number of left presses, each adding a vertex, until a right press
    // selects with the lasso. F9 is used up by a single left press.
    if (pendingKey == keyF8) {
        if (button == leftButton) {
            setMouseTracking(true);
            owner->addLassoVertex(Vector3d(x, y, 0));
        } else if (button == rightButton) {
            setMouseTracking(false);
            pendingKey = 0;
            owner->selectCloudPoints(1);
            owner->redraw();
        }
        owner->redrawHookedPlan();
    } else if (pendingKey == keyF9 && button == leftButton) {
        owner->viewCentre = owner->pick(x, y, false);
        owner->redraw();
        pendingKey = 0;
    }
}

// Left adds a vertex, middle takes the last one back and right closes the outline and selects with
// it.
void OglClassP::pressInAreaCapture(int button, int x, int y)
{
    if (button == leftButton) {
        setMouseTracking(true);
        owner->addLassoVertex(Vector3d(x, y, 0));
    } else if (button == middleButton) {
        // This also moves the last press back to the vertex that is now the last, so the rubber
        // line starts there and not at the middle click. The first vertex cannot be removed.
        owner->removeLastLassoVertex();
        owner->redraw();
        owner->drawLassoOutline(0, 0);
    } else if (button == rightButton) {
        setMouseTracking(false);
        pendingKey = 0;
        // Must be set before drawLassoOutline, which reads it and shows the closing edge if there
        // are at least two vertices.
        closeLassoPending = 1;
        owner->drawLassoOutline(0, 0);
        flyingMode = savedFlyingMode & 0xFF;
        owner->selectCloudPoints(1);
        owner->redraw();
        releaseToolsAction(16);
    }
}

void OglClassP::mouseReleaseEvent(QMouseEvent*)
{
    // One button is tracked at a time: a second press replaces the first, and releasing either
    // ends the drag.
    buttonHeld = 0;
    // A modal pick waits for the click to be over; it then reads the press.
    if (owner && owner->isModalPickActive())
        NestedLoop::exitLoop();
}

void OglClassP::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!owner)
        return;
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    const Vector3d centre = owner->pick(x, y, false);
    owner->viewCentre = centre;
    owner->markScansInRange(centre, 1.0, 1.0, 1.0, gv ? gv->usefulRange : 25.0);
    if (owner->makeCurrent())
        glViewport(0, 0, glWidth, glHeight);
    owner->redraw();
    rotateAboutEye = false;
    // A point within 0.001 of the origin still becomes the centre but is not zoomed to.
    if (length(centre) > 0.001)
        owner->zoomToPoint(centre);
}

void OglClassP::translateByDrag(int button)
{
    int axis;
    double d;
    if (button == leftButton) {
        axis = 0;
        d = previousX - currentX;
    } else if (button == rightButton) {
        axis = 2;
        d = previousY - currentY;
    } else if (button == middleButton) {
        axis = 1;
        d = currentY - previousY;
    } else {
        return;
    }
    // Shift can reach this point because mouseMoveEvent tests for translation before it tests for
    // a clipping drag.
    if (keyHeld == keyShift)
        d *= 30;
    // A drag from x = 100 to 110 gives d = -10, or -300 with Shift. The factor deltaInc makes it a
    // distance, which translateAlong divides out again for an orthographic view.
    owner->translateAlong(axis, d * owner->getDeltaInc());
    owner->redrawHookedPlan();
}

// Style 0 turns freely about the three eye axes, one for each button. The other style changes
// azimuth with the left and elevation with the middle button, and the right does nothing.
void OglClassP::rotateByDrag(int button)
{
    const Vector3d centre = rotateAboutEye ? owner->getGlobalEyePosn() : owner->getViewCentre();
    if (navigationStyle == 0) {
        int axis;
        double d;
        if (button == leftButton) {
            axis = 1;
            d = previousX - currentX;
        } else if (button == rightButton) {
            axis = 2;
            d = previousY - currentY;
        } else if (button == middleButton) {
            axis = 0;
            d = previousY - currentY;
        } else {
            return;
        }
        // Half a degree a pixel.
        owner->rotateAboutCentre(centre, axis, d * M_PI / 360.0);
        return;
    }
    if (button == leftButton) {
        const double d = previousX - currentX;
        // One pixel is one degree here. The angle is stored first, since applyWheelRotation
        // rebuilds the orientation from it.
        owner->setAzimuth(owner->getAzimuth() + d);
        owner->applyWheelRotation(rotateAboutEye, d, centre, true);
    } else if (button == middleButton) {
        // The change returned is used, not the pixels dragged, so at the elevation limit the eye
        // stops together with the angle.
        const double d = owner->changeElevation(previousY - currentY);
        owner->applyWheelRotation(rotateAboutEye, d, centre, false);
    }
}

void OglClassP::mouseMoveEvent(QMouseEvent* event)
{
    if (!owner)
        return;
    currentX = int(event->position().x());
    currentY = int(event->position().y());
    owner->makeCurrent();
    navigationStyle = optionNavigationStyle();

    if (owner->pickBuffer->getState() == ColourPickBuffer::stateFresh)
        owner->hover(currentX, currentY, buttonHeld);
    if (buttonHeld)
        owner->endHoverHighlight();

    // A translation or a clipping drag takes precedence over the outlining and rotation below.
    // Translation is tested first, so Shift then means a faster move and not a clipping change.
    bool navigated = false;
    if (buttonHeld) {
        if (flyingMode & FlyingModes::translation) {
            translateByDrag(buttonHeld);
            navigated = true;
        } else if (keyHeld == keyShift || keyHeld == keyAlt) {
            owner->adjustClipping(buttonHeld, keyHeld, previousY - currentY);
            navigated = true;
        }
    }
    if (!navigated) {
        // Outlining an area only moves the rubber band.
        if (flyingMode & (FlyingModes::areaCapture | FlyingModes::freeCapture)) {
            // The previous position may only be updated afterwards, because the owner needs it to
            // find and erase the old line. The return skips redraw, as a new frame would start
            // without rubber lines.
            owner->drawRubberLineToCursor(currentX, currentY);
            setPreviousPosition(currentX, currentY);
            return;
        }
        if (flyingMode & FlyingModes::closureCapture) {
            owner->drawRubberClosureToCursor(currentX, currentY);
            setPreviousPosition(currentX, currentY);
            return;
        }
        if (buttonHeld && (flyingMode & (FlyingModes::rotation | FlyingModes::viewpointRotation))) {
            rotateByDrag(buttonHeld);
            owner->redrawHookedPlan();
        }
    }
    setPreviousPosition(currentX, currentY);
    owner->redraw();
}

void OglClassP::wheelEvent(QWheelEvent* event)
{
    if (!owner)
        return;
    const int delta = event->angleDelta().y();
    owner->makeCurrent();
    // A usual wheel notch of 120 counts as a drag of 12 pixels along the viewing axis.
    owner->translateAlong(2, delta * owner->getDeltaInc() * 0.1);
    owner->endHoverHighlight();
    owner->redraw();
}

// ---- keys ---------------------------------------------------------------------------------------

void OglClassP::keyPressEvent(QKeyEvent* event)
{
    if (!owner)
        return;
    const int key = QtKeyCodes::oldKeyCode(event->key());

    // No shortcut acts during a modal pick. The key is left in pendingKey for the code that waits,
    // and of the keys only Control counts as held.
    if (owner->isModalPickActive()) {
        pendingKey = key;
        if (key == keyEscape) {
            // An x of -1, which no press inside the widget gives, marks the pick as cancelled once
            // the loop is left.
            owner->setLastPress(-1, owner->getLastPressY());
            NestedLoop::exitLoop();
        }
        if (key == keyControl)
            keyHeld = key;
        return;
    }

    switch (key) {
    case keyEscape:
        // Drops the vertices and restores the mode without selecting, unlike the right press that
        // ends a capture.
        if (flyingMode & FlyingModes::areaCapture) {
            owner->clearLassoVertices();
            setMouseTracking(false);
            flyingMode = savedFlyingMode & 0xFF;
            pendingKey = 0;
            releaseToolsAction(16);
        }
        // A lasso drawn by clicks after F8 ends the same way, without a
        // cloud.
        if (pendingKey == keyF8) {
            owner->clearLassoVertices();
            setMouseTracking(false);
            pendingKey = 0;
        }
        owner->prepareOperation();
        owner->escapePressed();
        owner->redraw();
        break;
    case keyUp:
        // Halving stops at 1, where 1 / 2 would give 0; doubling below stops at 32.
        owner->setSubsampleFactor(std::max(1, owner->getSubsampleFactor() / 2));
        owner->redraw();
        break;
    case keyDown:
        owner->setSubsampleFactor(std::min(32, owner->getSubsampleFactor() * 2));
        owner->redraw();
        break;
    case keyControl:
        // Added to the low byte, so the rotation bits stay, but mouseMoveEvent tests translation
        // first and the drag moves the view.
        flyingMode |= FlyingModes::translation;
        setFlyingActionOn(2);
        releaseToolsAction(1);
        break;
    case keyF2:
        owner->toggleSubDrawEnabled();
        owner->redraw();
        break;
    case keyF4:
        owner->toggleSubsampleVariant();
        owner->redraw();
        break;
    case keyF5:
        owner->toggleSubsampling();
        owner->redraw();
        break;
    case keyF7:
        owner->toggleDisplay1();
        owner->redraw();
        break;
    case keyF6:
        owner->toggleDisplay2();
        owner->redraw();
        break;
    case keyF8:
        pendingKey = keyF8;
        owner->clearLassoVertices();
        break;
    case keyF10:
        if (owner->isDemoRunning()) {
            owner->stopDemo();
        } else {
            // The flag is set before the call because the loop in demoMode tests it. The call
            // lasts as long as the demo; a second F10 arrives from inside it and takes the other
            // branch.
            owner->demoRunning = true;
            keyHeld = key;
            owner->demoMode();
        }
        break;
    // Shift has its own case to keep it out of the default branch, which would end a translation
    // started with Control.
    case keyShift:
        break;
    default:
        // Another key pressed while Control is held, as in a shortcut, ends the translation.
        if (keyHeld == keyControl) {
            flyingMode = (flyingMode & 0xFF00) | FlyingModes::rotation;
            setFlyingActionOn(1);
            releaseToolsAction(2);
        }
        break;
    }
    // Stored last, because the default branch compares with the key held before this one.
    keyHeld = key;
}

void OglClassP::keyReleaseEvent(QKeyEvent* event)
{
    const int key = QtKeyCodes::oldKeyCode(event->key());
    if (key == keyControl) {
        // Plain rotation comes back even if viewpointRotation was set before Control.
        // rotateAboutEye is not touched, so the centre of rotation stays as chosen.
        flyingMode = (flyingMode & 0xFF00) | FlyingModes::rotation;
        setFlyingActionOn(1);
        releaseToolsAction(2);
    }
    // Releasing one key clears the held key even while another is still down.
    keyHeld = 0;
}
