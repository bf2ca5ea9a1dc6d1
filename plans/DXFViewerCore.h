#pragma once
// What the DXF reader, the stroke font, the marker symbols and a drawing ask
// of the plan view they are made for: display-list numbers, whether the view
// is isometric, and the controller (DXFViewer) that draws the overlays.
//
// The plan view widget builds on this; tests and the off-screen loaders use
// it on its own.
//
// Display lists live in the share group of every OpenGL context of the
// program, where the 3D views keep theirs too, so list numbers are reserved
// with glGenLists rather than counted from 1: a counted number could replace
// another view's list. With no context current nothing can be compiled, and
// the numbers are only counted so that they stay distinct.

class DXFViewer;

// True when an OpenGL context is current on this thread.
bool dxfHasGlContext();

class DXFViewerCore {
public:
    DXFViewerCore() = default;
    virtual ~DXFViewerCore() = default;
    DXFViewerCore(const DXFViewerCore&) = delete;
    DXFViewerCore& operator=(const DXFViewerCore&) = delete;

    // A fresh display-list number.
    int allocateListId();
    // How many numbers this view has handed out.
    int getListCounter() const { return listCounter; }

    bool isIsometricView() const { return isometricView; }
    void setIsometricView(bool on) { isometricView = on; }

    // The controller whose overlays are drawn with the plan; null for none.
    DXFViewer* getOwner() const { return owner; }
    void setOwner(DXFViewer* controller) { owner = controller; }

private:
    int listCounter = 0;
    int lastCountedId = 0;
    bool isometricView = false;
    DXFViewer* owner = nullptr;
};
