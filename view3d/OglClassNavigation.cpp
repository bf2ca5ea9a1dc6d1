// Camera navigation of OglClass: mouse modes, translation along the eye
// axes (or panning and zooming the orthographic box), rotation about a
// centre, the "Wheel" style's azimuth and elevation, clipping changes and the
// demo orbit.

#include "view3d/OglClass.h"

#include "view3d/OglClassP.h"
#include "view3d/ToolActions.h"
#include "view3d/ViewState.h"

#include "math/MatFunctions.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/QtKeyCodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace {

// R (3 x 3, row-major) applied to the 3 x 3 block of a 4 x 4 matrix from the
// left: the eye axes (the block's columns) turn by R in world coordinates.
void rotateBlock(const double r[9], double* m)
{
    // The block is copied first because each new row mixes all three old rows; writing in place
    // would feed turned values into the rows still to come.
    double block[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            block[3 * i + j] = m[4 * i + j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[4 * i + j] = r[3 * i] * block[j] + r[3 * i + 1] * block[3 + j] + r[3 * i + 2] * block[6 + j];
}

Vector3d rotated(const double r[9], const Vector3d& v)
{
    return Vector3d(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
        r[6] * v.x + r[7] * v.y + r[8] * v.z);
}

// The matrix holds the negated eye position in elements 12 to 14, so an eye at (3, 1, 2) is stored
// as (-3, -1, -2). The navigation methods negate these elements again to get the eye back.
void setTranslationOf(double* translation, const Vector3d& eye)
{
    translation[12] = -eye.x;
    translation[13] = -eye.y;
    translation[14] = -eye.z;
}

} // namespace

// The low byte of flyingMode holds the drag mode and the bits above it the capture or pick mode.
// The masks keep the two apart: a rotation replaces the low byte alone, while translation is added
// to what is set. An unknown mode changes nothing.
void OglClass::setFlyingMode(int mode)
{
    using namespace FlyingModes;
    switch (mode) {
    case 0:
        flyingMode = 0;
        break;
    case translation:
        flyingMode |= translation;
        break;
    case rotation:
    case toolRotation:
    case viewpointRotation:
        flyingMode = (flyingMode & 0xFF00) | mode;
        break;
    // The mask clears the lowest bit and also everything above the low byte: 0x0103 becomes 0x02.
    case 254:
        flyingMode &= 0xFE;
        break;
    // The mode must be saved before it is overwritten, since endCapture restores from the saved
    // one. Mouse tracking delivers moves with no button down, which the line to the cursor needs
    // between clicks.
    case areaCapture:
        setMouseTracking(true);
        savedFlyingMode = flyingMode;
        flyingMode = areaCapture;
        closeLassoPending = 0;
        break;
    // Only the low byte comes back, so a capture or pick mode that was active when the capture
    // began is not revived.
    case endCapture:
        setMouseTracking(false);
        flyingMode = savedFlyingMode & 0xFF;
        break;
    case closureCapture:
        setMouseTracking(true);
        closeLassoPending = 0;
        savedFlyingMode = flyingMode;
        flyingMode = (flyingMode & 0xFF) | mode;
        break;
    case pointPick1:
    case pointPick2:
    case pointPick3:
        savedFlyingMode = flyingMode;
        flyingMode = (flyingMode & 0xFF) | mode;
        break;
    case freeCapture:
        setMouseTracking(true);
        savedFlyingMode = flyingMode;
        flyingMode = freeCapture;
        closeLassoPending = 0;
        break;
    default:
        break;
    }
}

// Replacing the low byte also drops a translation that was set. The mode bits only let a drag
// rotate; the centre follows from rotateAboutEye, which OglClassP::rotateByDrag reads.
void OglClass::setViewpointRotation(bool on)
{
    flyingMode = (flyingMode & 0xFF00) | (on ? FlyingModes::viewpointRotation : FlyingModes::rotation);
    setFlyingActionOn(1);
    if (on)
        setFlyingActionOn(4);
    else
        releaseToolsAction(4);
    releaseToolsAction(2);
    rotateAboutEye = on;
}

// Perspective moves the eye; an orthographic view leaves the eye alone and changes its box
// instead. An axis outside 0 to 2 is ignored.
void OglClass::translateAlong(int eyeAxis, double distance)
{
    if (eyeAxis < 0 || eyeAxis > 2)
        return;
    if (perspective) {
        const Vector3d a = getEyeAxis(eyeAxis);
        // The translation is the negated eye, so a positive distance moves the eye against the
        // axis: along (1, 0, 0) by 2, an eye at x = 5 goes to x = 3.
        navTranslation[12] += a.x * distance;
        navTranslation[13] += a.y * distance;
        navTranslation[14] += a.z * distance;
        eyePosition = Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]);
        redrawHookedPlan();
        return;
    }
    // The distance stands for a number of pixels; the box moves by as many
    // of its own pixels (its width per pixel of the viewport sideways, its
    // height per pixel vertically and for the zoom).
    if (deltaInc == 0)
        return;
    // The drag and wheel handlers multiply pixels by deltaInc, and this division gets the pixels
    // back. For 10 pixels, a box from -25 to 25 and a widget 500 wide, both sides move by 1.
    const double pixels = distance / deltaInc;
    double top = orthoTop, bottom = orthoBottom, left = orthoLeft, right = orthoRight;
    if (eyeAxis == 0) {
        const double step = pixels * (right - left) / widgetWidth();
        left += step;
        right += step;
    } else if (eyeAxis == 1) {
        const double step = pixels * (top - bottom) / widgetHeight();
        top += step;
        bottom += step;
    } else {
        const double cx = (left + right) / 2;
        const double cy = (top + bottom) / 2;
        const double half = (right - left) / 2;
        // Positive pixels zoom in about the middle of the box, keeping its proportions. A 50 by 40
        // box in a widget 400 high, zoomed by 50 pixels, goes from half width 25 to 20 and from
        // half height 20 to 16.
        const double newHalf = half - pixels * (top - bottom) / widgetHeight();
        // A step that would leave a half width below 0.1 is refused whole, not shortened.
        if (half <= 0 || newHalf < 0.1)
            return;
        const double halfHeight = newHalf * (top - cy) / half;
        top = cy + halfHeight;
        bottom = cy - halfHeight;
        left = cx - newHalf;
        right = cx + newHalf;
    }
    setOrtho(top, bottom, left, right, orthoNear, orthoFar);
}

// Turns the orientation and the offset from centre to eye by the same rotation, so the centre
// keeps its place in the view. If the centre is the eye itself, the offset is zero and the view
// turns on the spot.
void OglClass::rotateAboutCentre(const Vector3d& centre, int eyeAxis, double angleRadians)
{
    if (eyeAxis < 0 || eyeAxis > 2)
        return;
    eyePosition = Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]);
    const Vector3d v = eyePosition - centre;
    double r[9];
    expToMat3(getEyeAxis(eyeAxis) * angleRadians, r);
    rotateBlock(r, navRotation);
    eyePosition = centre + rotated(r, v);
    setTranslationOf(navTranslation, eyePosition);
}

// Returns the change that was really applied, so the caller can turn the eye by the same amount:
// from 170, a change of 10 stops at 175 and returns 5.
double OglClass::changeElevation(double degrees)
{
    const double old = elevation;
    const double e = elevation + degrees;
    if (e > 175.0) {
        elevation = 175.0;
        return 175.0 - old;
    }
    if (e < 5.0) {
        elevation = 5.0;
        return 5.0 - old;
    }
    elevation = e;
    return degrees;
}

// The azimuth or elevation must already include the change when this is called, because
// changeDegrees only carries the eye around the centre, while the orientation is rebuilt from the
// stored angles.
void OglClass::applyWheelRotation(bool aboutEye, double changeDegrees, const Vector3d& centre, bool aboutVertical)
{
    if (!aboutEye) {
        if (changeDegrees == 0)
            return;
        eyePosition = Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]);
        const Vector3d v = eyePosition - centre;
        const Vector3d axis = aboutVertical ? Vector3d(0, 0, 1) : getEyeAxis(0);
        double r[9];
        expToMat3(axis * (changeDegrees * degToRad), r);
        rotateBlock(r, navRotation);
        eyePosition = centre + rotated(r, v);
        setTranslationOf(navTranslation, eyePosition);
    }
    // The orientation always follows from the two angles, so that turns in
    // small steps never drift away from them.
    double r[9];
    // The azimuth about world z comes first, which leaves eye axis 0 horizontal for the elevation
    // to turn about.
    expToMat3(Vector3d(0, 0, azimuth * degToRad), r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            navRotation[4 * i + j] = r[3 * i + j];
    // Passing the eye as the centre makes this a turn on the spot, so the position found above is
    // kept.
    rotateAboutCentre(Vector3d(-navTranslation[12], -navTranslation[13], -navTranslation[14]), 0, elevation * degToRad);
}

// Buttons 1 and 4 are Qt's left and middle. A drag of 20 pixels upwards moves the plane by 2 with
// the left and by 0.02 with the middle button.
void OglClass::adjustClipping(int button, int key, int pixels)
{
    double step;
    if (button == 1)
        step = 0.1;
    else if (button == 4)
        step = 0.001;
    else
        return;
    if (key == QtKeyCodes::oldKeyShift)
        setNear(nearClip + step * pixels, false);
    else if (key == QtKeyCodes::oldKeyAlt)
        setFar(farClip + step * pixels, false);
    if (widget)
        widget->setPreviousPosition(widget->currentX, widget->currentY);
    if (makeCurrent())
        resetProjection(1, -1);
    redraw();
}

// Nearby orbits use fixed counts; beyond that the count grows with the radius so that the speed
// along the arc stays even. A radius of 100 gives 8975 steps.
int OglClass::demoStepCount(double r)
{
    if (r < 10)
        return 1200;
    if (r < 15)
        return 1400;
    if (r < 20)
        return 1600;
    // About 0.07 of arc a step.
    return int(360.0 / (std::atan(0.07 / r) * radToDeg));
}

// Runs its own loop and returns only when the demo ends, so demoRunning must be set before the
// call. Keys reach the widget through processEvents, and the widget may vanish there too, hence
// the test after it.
void OglClass::demoMode()
{
    if (!widget)
        return;
    OperationEventFilter filter(QCoreApplication::instance());
    filter.addAllowedWidget(widget.data());

    const Vector3d centre = getViewCentre();
    // The orbit turns about the screen-up axis as the demo starts.
    const Vector3d axis(viewRotation[1], viewRotation[5], viewRotation[9]);
    double startRotation[16];
    double startTranslation[16];
    getRotationMatrix(startRotation);
    getTranslationMatrix(startTranslation);
    eyePosition = Vector3d(-startTranslation[12], -startTranslation[13], -startTranslation[14]);
    const Vector3d v = eyePosition - centre;
    showStatusMessage("Demo Mode (F10 to cancel).");

    long waitMicroseconds = 16666;
    double firstStepsMilliseconds = 0;
    int timedSteps = 0;
    while (demoRunning && widget) {
        const int steps = demoStepCount(length(v));
        bool stopped = false;
        for (int i = 1; i <= steps; ++i) {
            QElapsedTimer timer;
            timer.start();
            double r[9];
            expToMat3(axis * (i * 360.0 / steps * degToRad), r);
            // Each step starts again from the saved orientation with the full angle so far, so
            // rounding does not build up and the last step of a lap lands on the start.
            for (int k = 0; k < 16; ++k)
                viewRotation[k] = startRotation[k];
            rotateBlock(r, viewRotation);
            eyePosition = centre + rotated(r, v);
            setTranslationOf(viewTranslation, eyePosition);
            redraw();
            QCoreApplication::processEvents();
            if (timedSteps < 2) {
                firstStepsMilliseconds += timer.nsecsElapsed() / 1e6;
                if (++timedSteps == 2) {
                    // The pause is fixed once, from the mean of the first two steps, to come near
                    // 60 frames a second: steps of 4 and 6 ms leave a wait of 11666 microseconds.
                    // Slower drawing gets no pause.
                    waitMicroseconds = 16666 - long(1000 * (firstStepsMilliseconds / 2));
                    if (waitMicroseconds < 0)
                        waitMicroseconds = 0;
                }
            }
            if (!demoRunning || !widget) {
                showStatusMessage("Exited Demo Mode.");
                stopped = true;
                break;
            }
            QThread::usleep(static_cast<unsigned long>(waitMicroseconds));
        }
        if (stopped)
            break;
    }
    QCoreApplication::processEvents();
    redraw();
}
