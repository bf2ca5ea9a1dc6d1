// Picking aids of the 3D view: the point under a window position, the wait
// for a click, the lasso lifted onto the near plane, the eye position and the
// zoom onto a point.
#include "view3d/ThreeDrawClass.h"

#include "view3d/OglClassP.h"
#include "view3d/PointLoop.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"
#include "services/QtKeyCodes.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>

#include <cstdio>

namespace {
constexpr int noClick = 4096;
using QtKeyCodes::rightButton;

// While a pick of the view waits for its click, Esc ends it wherever the
// keyboard focus is in the program's windows (the main window, the Modelling
// Control, the browser), not only in the view: a box or a menu keeps its own
// Esc.
class EscapeEndsPick : public QObject {
public:
    explicit EscapeEndsPick(threeDrawClass_c* view)
        : view(view)
        , serial(view->getSerial())
    {
        qApp->installEventFilter(this);
    }
    ~EscapeEndsPick() override { qApp->removeEventFilter(this); }
    EscapeEndsPick(const EscapeEndsPick&) = delete;
    EscapeEndsPick& operator=(const EscapeEndsPick&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The view may have gone while its pick waited.
        if (!widget || !threeDrawClass_c::isLiveView(view, serial) || widget == view->getWidget())
            return false; // the view takes its own keys
        QWidget* window = widget->window();
        if (qobject_cast<QDialog*>(window) || qobject_cast<QMenu*>(window) || QApplication::activePopupWidget())
            return false;
        view->endWaitingPick();
        return true;
    }

private:
    threeDrawClass_c* view;
    unsigned long serial;
};
} // namespace

Vector3d threeDrawClass_c::pick(int x, int y, bool nearPlaneWhenMissed)
{
    const Vector3d point = OglClass::pick(x, y, nearPlaneWhenMissed);
    markScansInRange(point, 1.0, 1.0, 1.0, gv ? gv->usefulRange : 25.0);
    return point;
}

void threeDrawClass_c::endWaitingPick()
{
    if (!isModalPickActive())
        return;
    setLastPress(-1, getLastPressY());
    NestedLoop::exitLoop();
}

std::optional<Vector3d> threeDrawClass_c::waitForClick(int& button)
{
    button = noClick;
    if (!getWidget())
        return std::nullopt;
    // A pick started while another waits (its command chosen again, or
    // another one) would leave the waiting one behind it, out of reach of
    // clicks and Esc: both end, as a second press of a tool's button ends
    // what it started.
    for (threeDrawClass_c* other : allViews())
        if (other->isModalPickActive()) {
            other->endWaitingPick();
            modalStopPressed = true;
            oglStopPressed = true;
            showStatusMessage("The pick that was waiting has ended.");
            return std::nullopt;
        }
    ViewOperationGuard guard(this);
    setModalPickActive(true);
    const unsigned long quitEndings = NestedLoop::loopsEndedByQuit();
    {
        EscapeEndsPick escape(this);
        NestedLoop::enterLoop();
    }
    // The view may have been closed while the loop ran.
    if (!guard.view())
        return std::nullopt;
    setModalPickActive(false);
    // A loop ended by the program quitting saw no click: the last press is
    // an old one.
    if (!currentThreeDraw || isClosePending() || NestedLoop::loopsEndedByQuit() != quitEndings)
        return std::nullopt;
    button = getLastButton();
    if (button == rightButton) {
        button = noClick;
        return std::nullopt;
    }
    if (getLastPressX() == -1) {
        button = noClick;
        showStatusMessage("\n\n\n");
        return std::nullopt;
    }
    return Vector3d(getLastPressX(), getLastPressY(), 0);
}

std::unique_ptr<PointLoop> threeDrawClass_c::liftPerimeter()
{
    auto* vertices = new List<IndexedPoint>;
    int count = 0;
    for (ListNode<IndexedPoint>* n = lassoVertices.head; n; n = n->next, ++count) {
        const Vector3d window(int(n->item->position.x), int(n->item->position.y), 0);
        auto* vertex = new IndexedPoint(windowToNearPlane(window), count);
        if (!vertices->addTail(vertex))
            delete vertex;
    }
    auto loop = std::make_unique<PointLoop>();
    loop->setVertices(vertices);
    loop->point = getEyePosition();
    loop->first = count;
    return loop;
}

Vector3d threeDrawClass_c::getEyePosition()
{
    // The camera's model-view (as OpenGL keeps it, column by column) is the
    // row-major transpose; the eye is its inverse applied to the origin.
    double columnMajor[16];
    viewMatrixProduct(columnMajor);
    double rowMajor[16];
    double inverse[16];
    matTranspose(4, 4, columnMajor, rowMajor);
    if (!minv(4, rowMajor, inverse) || inverse[15] == 0.0)
        return getGlobalEyePosn();
    return Vector3d(inverse[3], inverse[7], inverse[11]) / inverse[15];
}

int threeDrawClass_c::zoomToPoint(const Vector3d& target)
{
    const Vector3d eye = getGlobalEyePosn();
    const Vector3d d = unit(target - eye);
    const Vector3d u = unit(cross(unit(cross(d, Vector3d(0, 0, 1))), d));
    const Vector3d newEye = target - 4.0 * d;
    OglClass::setGlobalEyePosn(newEye.x, newEye.y, newEye.z);
    lookAt(d, u);
    redraw();
    return 1;
}

void threeDrawClass_c::pickCloudInside() { std::printf("threeDrawClass_c::pickCloud : THIS FUNCTION COMMENTED OUT !!\n"); }

void threeDrawClass_c::pickCloudOutside() { pickCloudInside(); }
