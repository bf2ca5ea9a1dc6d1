#pragma once
// The segmentation tool of the 2D scan image windows: a label image and an
// edge image over the whole scan and the regions found so far, each fitted
// with a plane or a cylinder.
//
// The region growing and the fits belong to the fitting engine, a later
// library than this one. It installs them through setEdgeExtractionHooks;
// until it does, segmentation answers "region growing failed" (-2).

#include "math/Vector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class ModelFit;
class ScanImage;
class EdgeRegion;

// Which models the region growing tries.
struct EdgeFitSelection {
    bool plane = false;
    bool cylinder = false;
};

// The region-growing state of a region, made and read by the region growing
// of the fitting engine (which derives its grower from this); a region copies
// it with clone.
class RegionGrowerState {
public:
    virtual ~RegionGrowerState();
    virtual std::unique_ptr<RegionGrowerState> clone() const = 0;
    // Clears its seed and region lists.
    virtual void reset() = 0;
};

// The plane n . x = distance (unit normal), the form of the fitting engine's
// PlaneCore; a region growing that works with n . x + d = 0 passes -d.
struct EdgePlane {
    Vector3d normal;
    double distance = 0;
};

struct EdgeCylinder {
    double radius = 0;
    Vector3d axisPoint;
    Vector3d axisDirection;
};

// The services of the fitting engine and of the prompt dialogs that the
// extraction calls. Any member may stay null.
struct EdgeExtractionHooks {
    // Seeds a region in the box, grows it, writes its id into the label image
    // and its boundary into the edge image, fits the selected models (kind 1
    // plane or 2 cylinder through setPlane / setCylinder): 1 when a model was
    // fitted, 0 when none, -1 when the region growing failed.
    int (*growRegionInBox)(ScanImage* scan, uint8_t* edgeImage, int* labelImage, int row0, int col0, int row1,
                           int col1, int regionId, EdgeRegion& region, const EdgeFitSelection* selection,
                           ModelFit& fitter) = nullptr;
    // The final grow-and-fit stage of a plane region.
    void (*growAndFit)(int* labelImage, EdgeRegion& region, int regionId, ScanImage* scan,
                       const Vector3d& planeNormal, double planeDistance) = nullptr;
    // The modal segmentation-tolerance prompt: 0 accepted (tolerance written
    // back), -1 cancelled, -2 invalid.
    int (*tolerancePrompt)(double& tolerance) = nullptr;
};

void setEdgeExtractionHooks(const EdgeExtractionHooks& hooks);
const EdgeExtractionHooks& getEdgeExtractionHooks();

class EdgeRegion {
public:
    enum Kind { KindNone = 0, KindPlane = 1, KindCylinder = 2 };

    EdgeRegion() = default;
    EdgeRegion(const EdgeRegion& other);
    EdgeRegion& operator=(const EdgeRegion& other);
    ~EdgeRegion() = default;

    void setPlane(const Vector3d& normal, double distance);
    const EdgePlane& getPlane() const { return plane; }
    void setCylinder(double radius, const Vector3d& axisPoint, const Vector3d& axisDirection);
    const EdgeCylinder& getCylinder() const { return cylinder; }
    void setDisplayValue(int value) { displayValue = value; }
    int getDisplayValue() const { return displayValue; }
    // A plane region runs the final grow-and-fit stage with its plane.
    void refinePlane(int* labelImage, int regionId, ScanImage* scan);

    // Filled by the region growing.
    int bounds[4] = {0, 0, 0, 0};
    std::vector<std::pair<int, int>> pixels; // (column, row)
    std::vector<std::pair<int, int>> working;
    int kind = KindNone;
    std::unique_ptr<RegionGrowerState> grower;
    EdgePlane plane;
    EdgeCylinder cylinder;
    int displayValue = 0;
};

class EdgeExtractor {
public:
    EdgeExtractor() = default;
    ~EdgeExtractor();
    EdgeExtractor(const EdgeExtractor&) = delete;
    EdgeExtractor& operator=(const EdgeExtractor&) = delete;

    // Starts a run on the scan: fresh images, no regions, then the tolerance
    // prompt (false when it is not accepted or not installed; the images stay
    // and the extractor is ready) and the mixed-pixel filter when the scan has
    // no mixed-pixel mask yet. False and cleared when memory runs out.
    bool extract(ScanImage* scan);
    // The id of a new region segmented in the box (clamped in place to the
    // image); -1 when not ready or nothing was found, -2 when the region
    // growing failed or is not installed.
    int segmentRegion(int& row0, int& col0, int& row1, int& col1, const EdgeFitSelection* selection,
                      int displayValue, ModelFit& fitter);
    void clear();
    int nextFreeRegionId() const;

    bool isReady() const { return ready != 0; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const uint8_t* getEdgeImage() const { return edgeImage; }
    const int* getLabelImage() const { return labelImage; }
    const std::map<int, EdgeRegion>& getRegions() const { return regions; }
    // The tolerance last accepted in the prompt.
    double getTolerance() const { return tolerance; }

private:
    std::map<int, EdgeRegion> regions;
    ScanImage* scan = nullptr;
    uint8_t* edgeImage = nullptr;
    int* labelImage = nullptr;
    int width = 0;
    int height = 0;
    uint8_t ready = 0;
    // Default of the region-growing parameters; the prompt may change it.
    double tolerance = 0.02;
};
