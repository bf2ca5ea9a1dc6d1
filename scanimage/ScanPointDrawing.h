#pragma once
// Scans drawn as OpenGL points (or row lines) in the 3D views, coloured by a
// 16-bit layer between display limits, with their visible clouds over them.
// The caller has the node's placement on the model-view stack and lighting
// off.

#include "math/List.h"
#include "math/Vector3.h"

#include <cstdint>
#include <type_traits>

class CartImage;
class CloudMask;
class MergedClouds;
class ScanImage;
class XYZim;

// An RGB colour of three values 0..255.
struct ScanColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct ScanDrawRequest {
    const ScanColour* colour = nullptr;
    bool pointsMode = true; // points, else one line strip per row
    int step = 1; // row and column step; below 1 counts as 1
    int cloudsOnly = 0; // 1 draws only the clouds
    bool highlight = false; // the scan is selected
    bool drawOverview = false; // scanner scans: draw the overview cloud
};

// 0 below low, 1 above high, else (v - low) / (high - low).
float scaleLayerValue(int value, int low, int high);

// The layer that colours the points, with its display limits (high made
// low + 1 when the two are equal). Each falls back as the scan allows.
void showIntensity(XYZim& scan);
void showRange(XYZim& scan);
void showExtraLayer(XYZim& scan);

// Draws the scan's valid points and, over them, the visible clouds of the
// list (null: none). Unset intensity limits (65535 and 0) are computed first.
void draw3D(XYZim& scan, List<CloudMask>* clouds, const ScanDrawRequest& request);
// Every valid pixel (unless cloudsOnly is 1) and every cloud pixel as its own
// named GL_POINTS block, the name being the linear pixel index.
void drawForPicking(XYZim& scan, List<CloudMask>* clouds, int cloudsOnly, int step);
// The linear pixel indices drawForPicking names, in its order, each given to
// visit; the selections that project points on the CPU walk the same pixels.
using PickPixelVisit = void (*)(void* context, int index);
void forEachPickPixel(XYZim& scan, List<CloudMask>* clouds, int cloudsOnly, int step, PickPixelVisit visit,
                      void* context);
template <class F> void forEachPickPixel(XYZim& scan, List<CloudMask>* clouds, int cloudsOnly, int step, F&& f)
{
    using Visitor = std::remove_reference_t<F>;
    forEachPickPixel(scan, clouds, cloudsOnly, step,
                     [](void* context, int index) { (*static_cast<Visitor*>(context))(index); },
                     const_cast<void*>(static_cast<const void*>(&f)));
}

// A red (or, when marked, yellow) cross of three 0.2 long segments.
void drawCross(const Vector3d& point, bool marked);

// What a scanner scan offers its drawing; the scanner scan object of the
// scan-file subsystem implements it.
class ScannerScanDrawing {
public:
    struct PartialArea {
        CartImage* cart = nullptr;
        bool locked = false;
        bool stepFixed = false;
        int step = 1;
    };
    struct TargetMark {
        Vector3d position;
        bool flag = false;
    };

    virtual ~ScannerScanDrawing();
    virtual ScanImage* getDrawnScan() = 0;
    // Whether a colour source has been chosen for the overview cloud.
    virtual bool hasColourSource() = 0;
    // Makes the intensity (true) or range layer the overview's colour source.
    virtual void setColourSource(bool intensity) = 0;
    virtual CartImage* getOverview() = 0;
    virtual int getPartialAreaCount() = 0;
    virtual PartialArea getPartialArea(int index) = 0;
    // Refills the area's CartImage from the scan at the step and recolours it.
    virtual void refillPartialArea(int index, int step) = 0;
    virtual void recolourPartialArea(int index) = 0;
    virtual List<CloudMask>& getDrawnClouds() = 0;
    // What keeps the drawn clouds merged from frame to frame, each pixel
    // drawn once however many masks select it; null: each mask draws
    // itself.
    virtual MergedClouds* getMergedClouds() { return nullptr; }
    virtual int getTargetCount() = 0;
    virtual TargetMark getTarget(int index) = 0;
};

// The scanner scan: the overview cloud, the partial areas (refilled when
// empty or at another step unless locked or fixed), the visible clouds and a
// cross per target. Its points take the request's colour when it has one.
// Scanner scan pixels get no GL names when picking.
void draw3D(ScannerScanDrawing& scan, const ScanDrawRequest& request);
