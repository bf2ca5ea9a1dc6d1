#pragma once
// A DXF floor plan hooked into a registered model's 3D view. The model view
// keeps its plans in a list (a DXFHooked is a list item), makes its GL
// context current, builds a plan with the plan file, its scale and extents
// and the view's world offset, and draws it into the plan panel with draw().
// Display lists go to the share group every view of the program uses.
//
// The view supplies what the plan draws over the drawing (scan sites,
// pictures, the eye) through the overlay hook: the plans library sits below
// the views, so the view installs the hook at start-up. With no hook
// installed a plan draws the drawing only.

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFViewer.h"
#include "plans/DXFViewerCore.h"

#include <memory>
#include <string>

class DXFDrawing;
class DXFHooked;
class DXFReader;

using DXFHookedOverlayHook = void (*)(DXFHooked& plan, bool printing);
// Installs the overlay hook (null for none); answers the one it replaces.
DXFHookedOverlayHook setDxfHookedOverlayHook(DXFHookedOverlayHook hook);

// The reader the plan views share (currentDxfReader), made on first use.
DXFReader& dxfPlanReader();

class DXFHooked : public DXFViewer, public MyNode {
public:
    // Reads the plan in the current GL context. floorPlanScale is file units
    // per metre; with extentsKnown the plan's extents are blhc .. trhc, else
    // those of the file header (or the whole plane when it gives none).
    // worldOffset is the view's, brought to the plan's origin. A plan that
    // does not read stays unloaded (the log says so) and draws nothing.
    DXFHooked(const std::string& fileName, float floorPlanScale, bool extentsKnown, const Vector3f& blhc,
        const Vector3f& trhc, const Vector3d& worldOffset);
    ~DXFHooked() override;

    bool isLoaded() const { return drawing != nullptr; }
    // 0 when loaded; else -3 (stroke font), -1 (file did not open) or -2
    // (read failed), with the reader's own code in getReadStatus.
    int getLoadStatus() const { return loadStatus; }
    int getReadStatus() const { return readStatus; }
    DXFDrawing* getDrawing() const { return drawing.get(); }
    DXFViewerCore& getViewerCore() { return core; }
    // The plan file's name after its last folder separator.
    std::string getPlanFileName() const;
    float getFloorPlanScale() const { return floorPlanScale; }

    // The model view's scans changed: the scan sites are fetched again at
    // the next draw of the overlays.
    void markScanListStale() { scanListStale = true; }
    void setScanListStale(bool stale) { scanListStale = stale; }
    bool isScanListStale() const { return scanListStale; }

    // Draws the plan into the current context's viewport of width x height
    // pixels, centred on the plan point centre (file units) at the
    // drawing's viewScale, then the overlays.
    void draw(const Vector3f& centre, int width, int height);

    void drawExtraBits(bool printing) override;
    bool isStandalone() override { return false; }

private:
    DXFViewerCore core;
    std::unique_ptr<DXFDrawing> drawing;
    std::string fileName;
    float floorPlanScale;
    int loadStatus = 0;
    int readStatus = 0;
    bool scanListStale = true;
};
