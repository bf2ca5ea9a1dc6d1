#pragma once
// What the plan-view images need of the program's 3D views and documents.
// The views and the document list come after this library, so the program
// installs a host at start-up (setPlanViewHost); without one the dialog and
// the generator say "not available".

#include <string>
#include <vector>

class PlanViewParameters;
class RotVkNode;
class ScanImage;
class ScannerScan;

// One scan slot of the current 3D view: every scan node has one; the image
// is given only for a loaded scan whose node and viewpoint are shown.
struct PlanViewScanSlot {
    RotVkNode* node = nullptr;
    ScanImage* image = nullptr;
    ScannerScan* scannerScan = nullptr; // the image when it is a scanner scan
};

class PlanViewHost {
public:
    virtual ~PlanViewHost();
    // Whether there is a current 3D view.
    virtual bool hasCurrentView() = 0;
    // The current view's plane pick: fills the plane and its outline of the
    // request; false when no plane was picked.
    virtual bool pickPlane(PlanViewParameters& request) = 0;
    // Redraws the current view's highlight pass.
    virtual void redrawHighlight() = 0;
    // The scan slots of the current 3D view, in slot order.
    virtual std::vector<PlanViewScanSlot> visibleScans() = 0;
    // Opens the image as a picture document in a picture window; false
    // (after the reason was shown) when it could not be made.
    virtual bool openPictureDocument(const std::string& imageName) = 0;
};

// Installs the host (null takes it out) and answers the one it replaces.
PlanViewHost* setPlanViewHost(PlanViewHost* host);
PlanViewHost* planViewHost();
