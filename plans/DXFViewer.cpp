/*
 * Controls one plan widget: creates it, passes calls on to it and gathers redraw requests into
 * fewer repaints. Apart from populateMenu and isStandalone, the virtual operations are empty here
 * and left to the plan windows. The widget sits in a QPointer because something else, such as its
 * Qt parent, may destroy it first, so the calls test it and fall back to a neutral result.
 */
#include "plans/DXFViewer.h"

#include "math/Strings.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFViewerP.h"

#include <QMenu>

#include <cstdio>

DXFViewer::~DXFViewer()
{
    if (view) {
        if (redrawTimer)
            view->killTimer(redrawTimer);
        delete view.data();
    }
}

bool DXFViewer::populateMenu(int x, int y, int, int)
{
    if (!view)
        return false;
    float fx = 0, fy = 0;
    view->getCoordsFileUnits(x, y, fx, fy);
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(fx), static_cast<double>(fy));
    view->getContextMenu()->addAction(QString::fromLatin1(text));
    return true;
}

void DXFViewer::showCoordinates(const char*) { }
void DXFViewer::menuSelect(int) { }
void DXFViewer::redirectView(float, float) { }
void DXFViewer::repositionView(int, int, int, int) { }
void DXFViewer::releaseContext() { }
void DXFViewer::getViewpointCentre(Vector3f&) { }
void DXFViewer::drawExtraBits(bool) { }
bool DXFViewer::isStandalone() { return true; }
void DXFViewer::forgetOverlayLine() { }
void DXFViewer::activateOwnerView() { }
void DXFViewer::recordViewInWorkspace() { }
void DXFViewer::fitFrameTo(int, int) { }

void DXFViewer::createDXF(bool pixmap, QWidget* parent)
{
    view = new DXFViewerP(pixmap, parent);
    view->setOwner(this);
}

int DXFViewer::popUp(const std::string& fileName, const std::string& displayName, bool extentsKnown,
    const Vector3f& blhc, const Vector3f& trhc)
{
    // Without a widget the result is the code createHiddenQGL gives when it gets no off-screen
    // view.
    return view ? view->popUp(fileName, displayName, extentsKnown, blhc, trhc) : -5;
}

void DXFViewer::requestRedraw()
{
    if (!view)
        return;
    ++redrawRequests;
    // A waiting timer is not restarted by later requests, so a steady stream of them cannot keep
    // putting the draw off.
    if (!redrawTimer)
        redrawTimer = view->startTimer(250);
    if (redrawRequests >= 6) {
        view->killTimer(redrawTimer);
        // Cleared before the repaint, so a request made while painting can start a new timer.
        redrawTimer = 0;
        view->repaint();
        redrawRequests = 0;
    }
}

void DXFViewer::redrawTimerFired(int timerId)
{
    // The widget passes on its timer events whatever their id, so others are ignored here.
    if (!view || timerId != redrawTimer)
        return;
    view->killTimer(redrawTimer);
    redrawTimer = 0;
    view->repaint();
    redrawRequests = 0;
}

bool DXFViewer::isLoaded() const { return view && view->isLoaded(); }
DXFDrawing* DXFViewer::getDrawing() const { return view ? view->getDrawing() : nullptr; }

std::string DXFViewer::getPlanFileName() const
{
    const DXFDrawing* d = getDrawing();
    if (!d)
        return std::string();
    return ::getFileName(d->getFileName());
}

float DXFViewer::getFloorPlanScale() const
{
    const DXFDrawing* d = getDrawing();
    return d ? d->getFloorPlanScale() : 1.0f;
}

int DXFViewer::peekNextListId() const { return view ? view->getListCounter() + 1 : 1; }
int DXFViewer::allocateListId() { return view ? view->allocateListId() : 0; }
void DXFViewer::resizeView(int width, int height)
{
    if (view)
        view->resize(width, height);
}
void DXFViewer::showView()
{
    if (view)
        view->show();
}
void DXFViewer::hideView()
{
    if (view)
        view->hide();
}
