#pragma once
// The plan pane of a registered model's 3D view: a toolbar (the plans in a
// combo box; photos, scan sites and scan names check boxes; a minimise
// button) above a frame where every hooked plan's widget lies, one shown at
// a time. The model view implements DXFPlanHost: the pane and its plans
// reach the camera and the scans through it.

#include "math/Vector3.h"

#include <QFrame>

#include <string>
#include <vector>

class DXFHooked;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A scan site as the plan shows it: the scanner's position in the world
// (metres) and its state in the model view.
struct DXFScanSite {
    std::string name;
    Vector3d position;
    bool visible = true;
    bool loaded = false;
    bool current = false;
};

// What the plans ask of the model view they are hooked into.
class DXFPlanHost {
public:
    virtual ~DXFPlanHost() = default;
    // The camera: its eye (world metres) and viewing direction; moving the
    // eye; looking along a direction with up (0, 0, 1).
    virtual Vector3d planEyePosition() = 0;
    virtual Vector3d planViewDirection() = 0;
    virtual void planSetEyePosition(const Vector3d& eye) = 0;
    virtual void planLookAlong(const Vector3d& direction) = 0;
    virtual void planRedrawView() = 0;
    virtual void planActivateView() = 0;
    // The scans whose scanner height lies strictly between low and high.
    virtual std::vector<DXFScanSite> planScanSites(double low, double high) = 0;
    virtual void planLoadScan(const std::string& name) = 0;
    virtual void planUnloadScan(const std::string& name) = 0;
    virtual void planShowScan(const std::string& name, bool bubble) = 0;
    virtual std::string planModelName() = 0;
    virtual int planBorderColour() = 0;
    // The hooked plans in the model view's order, and the current one
    // (1-based, 0 for none).
    virtual std::vector<DXFHooked*> planList() = 0;
    virtual void planSetCurrentIndex(int index) = 0;
    // The pane collapsed (true) or given back its sizes.
    virtual void planPaneMinimised(bool minimised) = 0;
    // The pane made this wide (a plan fitted to its page grid).
    virtual void planFitPaneWidth(int width) = 0;
    // The workspace entry of the model view keeps the plan view and flags.
    virtual void planRecordView(const Vector3d& eye, float viewScale) = 0;
    virtual void planRecordFlags(bool scanSites, bool scanNames, bool photos) = 0;
};

class DXFHookedMultiWid : public QFrame {
    Q_OBJECT
public:
    // The pane, collapsed.
    DXFHookedMultiWid(DXFPlanHost* host, QWidget* parent);

    // Shows a newly hooked plan (an empty name: the placeholder "Empty
    // Plan") and makes it current.
    void addDXF(DXFHooked* plan, const char* fileName);
    // The plan whose file name (after its last separator) is that of
    // fileName; null when none.
    DXFHooked* findDxfHooked(const char* fileName);
    DXFPlanHost* getHost() const { return host; }
    QFrame* getPlanFrame() const { return planFrame; }
    QComboBox* getPlanComboBox() const { return planComboBox; }
    QCheckBox* getPhotosCheckBox() const { return photosCheckBox; }
    QCheckBox* getScanSitesCheckBox() const { return scanSitesCheckBox; }
    QCheckBox* getScanNamesCheckBox() const { return scanNamesCheckBox; }
    bool isMinimised() const { return minimised; }
    // Switches the photos box on (photos shown on every plan).
    void switchPhotosOn();
    // The size every plan widget takes.
    QSize planAreaSize() const;

public slots:
    void changePlan(int index);
    void minMaxPlan();
    void toggleScanSites(bool on);
    void toggleScanNames(bool on);
    void togglePhotos(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sets one flag on every plan; the current one is redrawn.
    void afterToggle(void (DXFHooked::*set)(bool), bool on);

    DXFPlanHost* host;
    bool minimised = false;
    QComboBox* planComboBox = nullptr;
    QLabel* planCoordsTextLabel = nullptr;
    QCheckBox* photosCheckBox = nullptr;
    QLabel* photosLabel = nullptr;
    QCheckBox* scanSitesCheckBox = nullptr;
    QLabel* scanSitesLabel = nullptr;
    QCheckBox* scanNamesCheckBox = nullptr;
    QLabel* scanNamesLabel = nullptr;
    QPushButton* minMaxButton = nullptr;
    QFrame* planFrame = nullptr;
};
