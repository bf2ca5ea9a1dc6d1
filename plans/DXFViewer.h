#pragma once
// The plan-view controller: owns the plan widget (DXFViewerP) and says what
// a plan window (stand-alone or hooked into a model view) adds to it. The
// base behaviour of every virtual operation is the plain viewer's; the plan
// windows override what they need.

#include "math/Vector3.h"

#include "plans/DXFViewerP.h"

#include <QPointer>

#include <string>

class DXFDrawing;
class DXFViewerP;
class QWidget;

class DXFViewer {
public:
    DXFViewer() = default;
    // Kills a pending redraw and destroys the widget.
    virtual ~DXFViewer();
    DXFViewer(const DXFViewer&) = delete;
    DXFViewer& operator=(const DXFViewer&) = delete;

    // Fills the context menu of a right click at widget pixel (x, y), y
    // counted upward; false shows no menu. Here: the plan coordinates.
    virtual bool populateMenu(int x, int y, int width, int height);
    // The pointer position text, "(%.2f, %.2f)" in plan coordinates.
    virtual void showCoordinates(const char* text);
    // A context-menu entry was chosen; index is its position in the menu.
    virtual void menuSelect(int index);
    // A left click without drag, in plan coordinates.
    virtual void redirectView(float x, float y);
    // A double click or drag step re-centred the view on widget pixel (x, y).
    virtual void repositionView(int x, int y, int width, int height);
    // Called after every on-screen draw and when the widget goes.
    virtual void releaseContext();
    // The plan point (file units) the view is centred on; out is left as it
    // is here.
    virtual void getViewpointCentre(Vector3f& out);
    // Overlays drawn after the drawing (scan sites, pictures, the eye).
    virtual void drawExtraBits(bool printing);
    // True for a plan shown on its own.
    virtual bool isStandalone();
    // Called after every on-screen draw: an overlay line drawn before it is
    // gone.
    virtual void forgetOverlayLine();
    // Called on every mouse press.
    virtual void activateOwnerView();
    // Stores the view in the workspace; called by subclasses only.
    virtual void recordViewInWorkspace();
    // The widget was fitted to its page grid at width x height: the window
    // around it follows. Here: nothing.
    virtual void fitFrameTo(int width, int height);

    // Makes the widget (not shown until the window shows it).
    void createDXF(bool pixmap, QWidget* parent);
    // Loads the plan file into the widget; 0 or createHiddenQGL's code.
    int popUp(const std::string& fileName, const std::string& displayName, bool extentsKnown, const Vector3f& blhc,
        const Vector3f& trhc);
    // A redraw soon: requests within 250 ms come together, every sixth
    // draws at once.
    void requestRedraw();
    // The timer of requestRedraw fired (the widget passes it on).
    void redrawTimerFired(int timerId);

    bool isLoaded() const;
    DXFDrawing* getDrawing() const;
    DXFViewerP* getView() const { return view; }
    // The drawing's file name after its last separator; "" without one.
    std::string getPlanFileName() const;
    float getFloorPlanScale() const;
    int peekNextListId() const;
    int allocateListId();
    void resizeView(int width, int height);
    void showView();
    void hideView();
    int getRedrawRequests() const { return redrawRequests; }

private:
    int redrawTimer = 0;
    int redrawRequests = 0;
    QPointer<DXFViewerP> view;
};
