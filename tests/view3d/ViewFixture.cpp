/*
 * Paints a small known scene and feeds input to a shown view, so that tests can compare pixels and
 * recorded calls. The normal draw uses plain colours; the colour pass draws the same squares off
 * screen in index colours and fills the pick buffer from them. Mouse and key helpers send their
 * events synchronously, so the handlers have run by the time a helper returns.
 */
#include "tests/view3d/ViewFixture.h"

#include "support/WaitFor.h"
#include "view3d/ColourPickBuffer.h"
#include "view3d/ViewState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <GL/gl.h>

namespace {

// A square in the plane y = depth, x and z within [-half, half].
void square(double depth, double half)
{
    glBegin(GL_QUADS);
    glVertex3d(-half, depth, -half);
    glVertex3d(half, depth, -half);
    glVertex3d(half, depth, half);
    glVertex3d(-half, depth, half);
    glEnd();
}

} // namespace

void TestView::draw(int)
{
    passes.push_back({ getFrontBufferPass(), getHighlightPass(), isSubsampleEnabled() });
    glDisable(GL_LIGHTING);
    glColor3d(1, 0, 0);
    square(0.0, 1.0);
    glColor3d(0, 1, 0);
    square(-5.0, 0.25);
    // Seen from y = -10, a half width of 0.2 at distance 4 spans the same angle as the near
    // square's 0.25 at distance 5 (both 0.05), so the white covers the green.
    if (markHighlight && getHighlightPass()) {
        glColor3d(1, 1, 1);
        square(-6.0, 0.2);
    }
}

void TestView::colourPass(bool withStrayIndex)
{
    ASSERT_TRUE(beginOffscreenPass());
    glViewport(0, 0, getWidget()->getWidth(), getWidget()->getHeight());
    resetProjection(1, -1);
    loadViewMatrices();
    // Index 0 is drawn in black, so a white background keeps empty pixels apart from it.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glColor4ub(0, 0, 0, 7);
    square(0.0, 1.0);
    glColor4ub(1, 0, 0, 9);
    square(-5.0, 0.25);
    if (withStrayIndex) {
        // A band across the bottom of the window, just behind the near plane.
        glColor4ub(2, 0, 0, 3);
        // One unit from the eye, 40 degrees of view reach 0.364 below the centre, so z from -0.36
        // to -0.30 covers about rows 1 to 18 above the bottom of a 200-pixel window.
        glBegin(GL_QUADS);
        glVertex3d(-1, -9, -0.36);
        glVertex3d(1, -9, -0.36);
        glVertex3d(1, -9, -0.30);
        glVertex3d(-1, -9, -0.30);
        glEnd();
    }
    getPickBuffer()->readBack(true, ColourPickBuffer::stateFresh);
    endOffscreenPass();
}

void ViewOnScreen::SetUp()
{
    flyingMode = FlyingModes::rotation;
    savedFlyingMode = FlyingModes::rotation;
    closeLassoPending = 0;
    rotateAboutEye = false;
    splitter = new ViewSplitter(nullptr, &view);
    view.createGLWidget(splitter);
    splitter->resize(size, size);
    splitter->show();
    // Showing a window takes effect later, in the event loop; the pixel positions in the tests
    // need a valid context and the exact size.
    orvtest::waitFor(
        [this] { return widget()->isValid() && widget()->getWidth() == size && widget()->getHeight() == size; });
    ASSERT_TRUE(widget()->isValid()) << "no GL context for the view";
    ASSERT_EQ(size, widget()->getWidth());
    ASSERT_EQ(size, widget()->getHeight());
    view.setGlobalEyePosn(0, -10, 0);
}

void ViewOnScreen::TearDown()
{
    // The view outlives the splitter, so it gives up its widget first; deleting the splitter
    // deletes the children it still has.
    view.releaseWidget();
    delete splitter;
    flyingMode = FlyingModes::rotation;
    rotateAboutEye = false;
}

QImage ViewOnScreen::picture() { return widget()->grabFramebuffer(); }

void ViewOnScreen::mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(x, y);
    QMouseEvent event(type, local, widget()->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget(), &event);
}

void ViewOnScreen::drag(Qt::MouseButton button, int x0, int y0, int x1, int y1)
{
    press(x0, y0, button);
    move(x1, y1, button);
    release(x1, y1, button);
}

void ViewOnScreen::key(QEvent::Type type, int qtKey)
{
    QKeyEvent event(type, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(widget(), &event);
}

QColor backgroundPixel() { return QColor(0, 102, 153); }
