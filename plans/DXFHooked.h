#pragma once
// A DXF floor plan hooked into a registered model's 3D view, shown in the
// view's plan pane (DXFHookedMultiWid) and tied to its camera: the plan is
// centred on the camera's eye with an eye symbol along the viewing
// direction, a click turns the camera towards the clicked point, a double
// click or drag moves the camera there. It shows the model's scan sites in
// its record's height band and the photos placed on it, each with a context
// menu (load, unload, 2D or bubble window of a scan; open a photo).
//
// Plan frame: M the middle of the drawing's extents, O the record's origin,
// theta its direction, s the floor-plan scale (file units per metre):
// worldToPlan(P) = M + R(theta) (s P + O - M).

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFViewer.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class DXFHookedData;
class DXFHookedMultiWid;
class DXFPlanHost;
struct DXFScanSite;
struct ReportPlanRecord;

// The database rows of a plan and of a picture, as writePlanRecord hands
// them to the model database.
struct DXFPlanRow {
    std::string name; // the plan's last folder and file name
    Vector3f origin;
    float direction = 0, scanSitesLowerLimit = 0, scanSitesUpperLimit = 0, eyeHeightDbleClick = 0;
    float modelRefPntX = 0, modelRefPntY = 0, planRefPntX = 0, planRefPntY = 0, scale = 0;
};
struct DXFPictureRow {
    std::string name; // the picture's last folder and file name
    Vector3f position;
    float direction = 0;
};
// Inserts or updates the row keyed by its name in the model database of the
// connection, in its SQL dialect; 0, or a status code of the status message
// table. Installed at start-up; unset, writing to a database says it is not
// available and writes nothing.
using DXFPlanRowWriter = int (*)(void* connection, int dialect, const DXFPlanRow& row);
using DXFPictureRowWriter = int (*)(void* connection, int dialect, const DXFPictureRow& row);
void setDxfPlanRowWriters(DXFPlanRowWriter plan, DXFPictureRowWriter picture);
bool dxfPlanRowWritersInstalled();

class DXFHooked : public DXFViewer, public MyNode {
public:
    // Takes the record (owned); reads its file into a widget in the pane's
    // plan frame. floorPlanScale is file units per metre; with extentsKnown
    // the extents are blhc .. trhc, else they are searched for. A plan that
    // does not read stays unloaded (the log says so).
    DXFHooked(DXFHookedMultiWid* panel, DXFHookedData* planData, int planId, void* reserved, float floorPlanScale,
        bool extentsKnown, const Vector3f& blhc, const Vector3f& trhc, const Vector3d& worldOffset);
    ~DXFHooked() override;

    // Another plan file (and record) into this plan; 0, or the load's code.
    int reload(DXFHookedMultiWid* panel, DXFHookedData* planData, int planId, void* reserved, float floorPlanScale,
        bool extentsKnown, const Vector3f& blhc, const Vector3f& trhc);
    // Centres the camera on the box and shows its width.
    void setPlanLimits(const Vector3f& bl, const Vector3f& tr);
    void markScanListStale() { scanListStale = true; }
    bool isScanListStale() const { return scanListStale; }
    // The camera's line of sight over the plan (kept and drawn with the plan
    // until the next line).
    void drawLine(const Vector3d& start, const Vector3d& end);
    const Vector3d& getSightLineStart() const { return sightLineStart; }
    const Vector3d& getSightLineEnd() const { return sightLineEnd; }

    // The plan and its pictures: the model report's XML fragment (asXml) or
    // rows of the model database through the row writers.
    void writePlanRecord(std::ostream& out, bool asXml, void* connection, int dialect);
    // The record as the model report and the model database keep it (names
    // reduced to their last folder); false for the placeholder and for a
    // plan named without a folder, which leave no trace.
    bool getPlanRecord(ReportPlanRecord& record) const;

    // The active stand-alone picture onto this plan at the camera: 0, or 1
    // no active picture, 2 it has a plan already, 3 not added, 4 no memory,
    // 5 cancelled, 6 the plan has a picture of that name.
    int attachStandalonePicture();

    bool getShowScanSites() const { return showScanSites; }
    void setShowScanSites(bool on) { showScanSites = on; }
    bool getShowScanNames() const { return showScanNames; }
    void setShowScanNames(bool on) { showScanNames = on; }
    bool getShowPhotos() const { return showPhotos; }
    void setShowPhotos(bool on) { showPhotos = on; }
    DXFHookedData* getPlanData() const { return planData.get(); }
    DXFHookedMultiWid* getPanel() const { return panel; }

    Vector3d worldToPlan(const Vector3d& p) const;
    // The world point of plan pixel (x, y) of a w x h widget at the camera
    // eye's height.
    Vector3d planPixelToWorld(int x, int y, int w, int h) const;
    // The cached scan sites (after the last fetch).
    const std::vector<DXFScanSite>& getScanSites() const { return scanSites; }
    // The menu's targets: picture numbers (from 1) or scan indices.
    const std::vector<int>& getMenuTargets() const { return menuTargets; }
    int getLastPictureItem() const { return lastPictureItem; }

    void plotScanSites(bool printing);
    void plotPictureSites();

    // ---- DXFViewer ----
    bool populateMenu(int x, int y, int width, int height) override;
    void menuSelect(int index) override;
    void redirectView(float dx, float dy) override;
    void repositionView(int x, int y, int width, int height) override;
    void getViewpointCentre(Vector3f& out) override;
    void drawExtraBits(bool printing) override;
    bool isStandalone() override { return false; }
    void activateOwnerView() override;
    void recordViewInWorkspace() override;
    void fitFrameTo(int width, int height) override;
    virtual void populateMenuPictures(const Vector3d& p);
    virtual void populateMenuScans(const Vector3d& p);

private:
    DXFPlanHost* host() const;
    void load(float floorPlanScale, bool extentsKnown, const Vector3f& blhc, const Vector3f& trhc);
    void fetchScanSites();
    void drawSiteMarker(const DXFScanSite& site, bool printing, bool onScreen);
    void drawSiteLabel(const DXFScanSite& site, bool printing, double radius);
    void drawIsometricSiteMarker(const DXFScanSite& site, bool printing);
    void drawIsometricSiteLabel(const DXFScanSite& site, bool printing, double radius);
    void drawEye();
    void drawSightLine();
    void addMenuItem(const std::string& text, int target);
    void addMenuSeparator(int target);

    DXFHookedMultiWid* panel;
    bool showScanSites = true, showScanNames = false, showPhotos = false;
    std::unique_ptr<DXFHookedData> planData;
    std::vector<int> menuTargets;
    int lastPictureItem = -1;
    Vector3d sightLineStart, sightLineEnd;
    bool scanListStale = true;
    std::vector<DXFScanSite> scanSites;
};

// The direction (degrees) of the last click that turned a camera.
extern double lastViewAzimuth;

// The current plan of the current model view attaches the active picture:
// the result of attachStandalonePicture with modelName the model's name; 1
// (after saying so) when there is no such plan.
using DXFCurrentPlanFinder = DXFHooked* (*)(std::string& modelName);
void setDxfCurrentPlanFinder(DXFCurrentPlanFinder finder);
bool dxfCurrentPlanFinderInstalled();
int attachPictureToPlan(std::string& modelName);

// The active stand-alone picture window: its file name and whether it
// belongs to a plan already; linking it with a placed picture. Installed at
// start-up by the picture windows.
class DXFActivePicture {
public:
    virtual ~DXFActivePicture() = default;
    // False when no stand-alone picture window is active.
    virtual bool activePicture(std::string& fileName, bool& onPlan) = 0;
    virtual void linkActivePicture(class DXFPictureData* picture) = 0;
};
void setDxfActivePicture(DXFActivePicture* active);
bool dxfActivePictureInstalled();
