#pragma once
// CloudObject: a point cloud cut out of one or more scans. It holds one
// record per scan (the scan's cloud mask and the selection polygon) and the
// selection area the cloud was cut with. Showing a cloud makes it one of
// its view's active clouds; clouds can be moved into the view's
// "CloudBasket" node, clipped out of their scans and brought back.

#include "model/entities/CloudRecord.h"
#include "model/entities/ThreeDEntity.h"

#include <memory>
#include <string>
#include <vector>

class ScannerScan;

// The area the 3D view's area selection outlines: its points and the point
// that closes it.
struct CloudSelectionArea {
    std::vector<Vector3d> points;
    Vector3d closingPoint;
};

class CloudObject : public ThreeDEntity {
public:
    // An empty cloud object (no records), enabled and hidden.
    CloudObject(RotVkNode* host, ThreeDEntity* parent, int cloudId);
    // The cloud object of an area selection: takes over the records of the
    // list, which is left empty.
    CloudObject(List<CloudRecord>& records, RotVkNode* host, ThreeDEntity* parent, int cloudId);
    // Hidden first; then the children, the records and the area go.
    ~CloudObject() override;

    // ---- ThreeDEntity operations ----
    int getPopUpMenuCode() override { return 33; }
    // A disabled cloud filters every entry of its menu.
    void setPopUpMenuFlags(MenuState& state) override;
    int auxiliaryQuery(int, int) override { return 0; }
    // Leaves the list the object is in for the children of parent, or
    // without one for the top-level objects of node (null: the host node).
    // The caller changes the host node.
    void reparent(RotVkNode* node, ThreeDEntity* parent, int flag) override;
    int setHostNode(RotVkNode* node) override;
    void addToFrom3D() override { }
    int attachHostNode(RotVkNode*, int) override { return 0; }
    int checkEntity(RotVkNode*) override { return 0; }
    // Move the cloud with its sub-clouds into the view's "CloudBasket"; the
    // number of entities that got new items. 0 for a cloud under a cloud,
    // which moves with its parent.
    int moveUnusedToCloudBasket(int arg) override { return moveToCloudBasket(arg); }
    int moveToCloudBasket(int arg) override;
    void setName(const char*) override { }
    const char* getName() const override { return nullptr; }
    // A cloud is listed by the name it was made with ("cloudNo7").
    std::string listedName() const override { return cloudName; }
    int getObjectType() const override;
    std::string getTypeName() const override { return "CLOUD"; }
    bool isEnabled() const override { return enabled != 0; }
    bool isVisible() const override { return cloudVisible != 0; }
    // A new cloud object for node (null: this one's host) under parent with
    // copies of the records; with copyChildren the children's clones too.
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override;

    // ---- the cloud's own ----
    int getCloudId() const { return cloudId; }
    // The name the cloud was made with ("cloudNo7", "Cloud12"); any length.
    const std::string& getCloudName() const { return cloudName; }
    void setCloudName(const std::string& name) { cloudName = name; }
    int getVisibleFlag() const { return cloudVisible; }
    void setEnabled(bool on) { enabled = on ? 1 : 0; }
    void refreshItemIcon();
    // Shows (flag 1) or hides the cloud: its masks, its place among the
    // view's active clouds and its item's icon follow.
    void setVisible(int flag);
    void hideCloud() { setVisible(0); }
    // Takes the area; every record's polygon becomes its points followed by
    // the closing point, and the bounds and count are read back from the
    // last record's statistics.
    void setSelectionArea(CloudSelectionArea* area);
    const CloudSelectionArea* getSelectionArea() const { return selectionArea.get(); }
    bool hasSelectionBounds() const { return hasAreaBounds != 0; }
    Vector3d getAreaLower() const { return areaLower; }
    Vector3d getAreaUpper() const { return areaUpper; }
    int getAreaPointCount() const { return areaPointCount; }
    // Brings the clouds' pixels back into their scans.
    void retrieveClouds();
    // Clips the clouds' pixels out of their scans.
    void clipClouds(bool state);
    // The cloud's name, its point count and the scan of each record on the
    // Object Info page.
    int writeObjectInfo(bool showPage) override;
    // The point count of every record's mask, summed afresh.
    int sumPointCounts();
    int getTotalPointCount() const { return totalPointCount; }

    // A cloud read back shown is shown once one of its masks has a scan.
    void setShownWhenAttached(bool on) { shownWhenAttached = on; }
    bool isShownWhenAttached() const { return shownWhenAttached; }
    // Attaches every mask named for the scan node nodeName that has no scan
    // yet to the scan's cloud list, with an image of the scan's points to
    // draw it from, and shows the cloud when it was read back shown; the
    // number of masks attached. Whoever attaches many clouds at once (a
    // model opening over its scans) asks for no images, and has the scan
    // make them once for all (ScannerScan::makeCloudImages).
    int attachToLoadedScan(const std::string& nodeName, ScannerScan* scan, bool withImages = true);

    List<CloudRecord>& getClouds() { return clouds; }
    const List<CloudRecord>& getClouds() const { return clouds; }
    // Takes the record (appended).
    void addCloud(CloudRecord* record);

private:
    // Redraws the 2D window of the host scan node.
    void redrawScanWindow();

    int cloudId;
    std::string cloudName;
    int enabled = 1;
    int areaFlag = 1;
    int cloudVisible = 0;
    bool shownWhenAttached = false;
    List<CloudRecord> clouds; // owned
    std::unique_ptr<CloudSelectionArea> selectionArea;
    Vector3d areaLower;
    Vector3d areaUpper;
    int hasAreaBounds = 0;
    int areaPointCount = 0;
    int totalPointCount = 0;
};
