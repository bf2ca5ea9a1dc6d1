#pragma once
// The plan-view controller: what a plan window (stand-alone or hooked into a
// model view) adds to the drawing of a plan. The base behaviour of every
// operation is to do nothing; the plan windows override what they need.

#include "math/Vector3.h"

class DXFViewer {
public:
    virtual ~DXFViewer() = default;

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
};
