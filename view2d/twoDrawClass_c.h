#pragma once
// twoDrawClass_c: the 2D image window. It shows one scan (an XYZim scan or,
// while useBubbleViews is false, a scanner scan) as its intensity or range
// layer on the canvas it derives from, in a BackingFrame on the workspace,
// and carries the scan's 2D view options. A window is tied to its scan, to
// the 3D view of that scan, and either to the scene-tree scan node or to the
// document of a scan opened on its own; it owns none of them. Zoom windows
// (" [child]", "[Full Scale]") are further windows of this class whose
// canvas points to their top window.
//
// One window at a time is the active 2D window, activeTwoD; the main
// window's tool commands act on it.
//
// Who closes a window: a scene-tree window is deleted by its node
// (ImageNode::releaseTwoDImage), a stand-alone window goes with its
// document, a zoom window deletes itself. A window asked to close from
// inside its own event handler (Escape) does so once the handler has
// returned, through the same owner, which therefore never keeps a pointer to
// a window that is gone.
//
// Implementation by concern: twoDrawClass_c.cpp (construction, frame,
// activation, closing, zoom windows), twoDrawClass_cScan.cpp (the scan's
// answers: layers, colours, points, clipping, partials).

#include "options/Options2D.h"
#include "services/ParentFunctions.h"
#include "view2d/scroll_c.h"

#include <QPointer>

#include <list>
#include <memory>
#include <string>
#include <vector>

class BackingFrame;
class ImageNode;
class ScanObject;
class ScannerScan;
class ScanNodeWindow;
class Segmentation;
class XYZimScan;
struct LabelBox;
class threeDrawClass_c;
class twoDrawClass_c;

// The document of a scan opened on its own, as its 2D window sees it. The
// document owns its windows: destroying it closes its other windows and
// forgets the 2D window, which then deletes itself.
class TwoDDocument {
public:
    virtual ~TwoDDocument() = default;
    // The scan's file name as the user chose it.
    virtual std::string getFileName() const = 0;
    // The window no longer belongs to the document (it is going).
    virtual void forgetTwoDWindow(twoDrawClass_c* window) = 0;
    // The user dismissed the window: the document goes (at once, or once an
    // operation running in one of its other windows has ended).
    virtual void destroyDocument() { delete this; }
    // Asked before the window goes: false when the user kept the document
    // (a modified model's question cancelled, or its save failed).
    virtual bool mayDestroyDocument() { return true; }
};

// What a measuring routine found at a picked pixel: a point, or a pipe (its
// axis through point along axis, and its radius). ok is false when nothing
// could be measured there.
struct TwoDMeasurement {
    bool ok = false;
    bool isPipe = false;
    bool validPixel = false;
    Vector3d point;
    Vector3d axis;
    double radius = 0.0;
    // Why nothing was measured, when the routine can say.
    std::string why;
};

class twoDrawClass_c : public scroll_c, public ParentFunctions, public Options2D {
public:
    // parent: the workspace background (null: a frame of its own at top
    // level); name: not used; parentWindow: the top window of a zoom window.
    twoDrawClass_c(QWidget* parent, const char* name, scroll_c* parentWindow);
    ~twoDrawClass_c() override;

    // ---- canvas operations ----
    void switchImageType() override;
    void showZoomFactor() override;
    void activateAndReveal() override;
    void createChildFromBox() override;
    void createChildForTargetID(int x, int y) override;
    void hideWrapper() override;
    bool isQjcScan() override { return qjcScan != nullptr; }
    bool isXyzimScan() override { return xyzimScan != nullptr; }
    bool isXyzFile() override;
    bool checkPixelAngles(int column, int row) override;
    bool hasScannerPose() override;
    bool findDuplicateTargetName(std::string& name) override;
    bool hasCalibrationTargets() override;
    unsigned char* renderMaskOverview(int factor) override;
    void syncScanMasks() override;
    void markOverviewCell(int index, bool kept) override;
    void resizeWindow(int w, int h) override;
    void resetImageLevels() override;
    void lookAtPoint(Vector3f point) override;
    void addPartialsToScan() override;
    int getRangeMm(int index) override;
    int getIntensity(int index) override;
    Vector3f getLocalPoint(int index, bool* valid) override;
    Vector3f getWorldPoint(int index, bool* valid) override;
    int overviewGreyLevel(int, int, int) override { return 0; }
    int getTargetType() override;
    void cycleTargetType() override;
    void setTitle(const char* text) override;
    int pixelColour(int index, int code, int value) override;
    void rowColours(const int* index, const int* code, const int* value, int n, QRgb* out) override;
    void sourceRowColours(const unsigned short* source, const unsigned char* overlay, int rowStart, const int* column,
                          int n, QRgb* out) override;
    void setCanvasMaximumSize(int w, int h) override;
    void closeWindow() override;

    // ---- operations this class adds ----
    virtual void setTargetType(int t);
    // The scanner's origin in world coordinates (see the source).
    virtual Vector3f getScannerWorldPosition(const bool* usePose);
    // Deactivates the active bubble view and the previously active window,
    // makes the window's 3D view current and this window activeTwoD.
    void activate() override;
    // The scene tree shows an existing window again.
    virtual void onReshow(int) { }
    virtual void activateButton();
    virtual void deActivateButton();

    // ---- cursor tracking and measuring (twoDrawClass_cMeasure.cpp) ----
    // A measuring routine: what lies at a scan pixel of the window.
    using MeasureRoutine = TwoDMeasurement (*)(twoDrawClass_c* window, int column, int row);
    // The cursor-tracking mode: mouse moves over this window, its zoom
    // windows and the windows of the other scans of its world show the 3D
    // point in the view; each left click measures with the routine, and
    // every pickCount picks the result is reported; Ctrl opens a magnifier;
    // Esc ends it, and so does closing this window. 0 at once for a null
    // routine, else 1 when it has ended.
    int lineEvent(MeasureRoutine routine, int pickCount);
    // One event of the mode (PickEventMove, PickEventKeyPress,
    // PickEventKeyRelease, PickEventPress); true ends it.
    bool lineEventHandler(QWidget* widget, int eventType, int key, int x, int y);
    const char* pickAt(int x, int y, bool reportOnly);
    const char* lineEventKey(int key);
    const char* lineEventRelease();
    void showPixelInThreeD(int x, int y) override;
    void pickCloudInThreeD() override;
    // One rubber-band line drawn by the user: (column, row, column, row) of
    // its ends in scan pixels; false when the window has no drawing area.
    bool pickLine(int rect[4]);
    // The zoom selector's choice: scan pixels per screen pixel.
    void zoomToChoice(const std::string& choice);
    void fillZoom() override;
    // The zoom selector's texts, as fillZoom hands them to the frame.
    std::vector<std::string> zoomChoices();
    // A plane through the points about a pixel of a scanner scan's intensity
    // image, in world coordinates (normal . x = distance). False when the
    // window shows no such image, the window collapses at the image edge or
    // no plane fits.
    bool fitPlaneAtPixel(int column, int row, double* distance, Vector3d* normal);
    // A point of the scan's frame in world coordinates, as getWorldPoint
    // maps it.
    Vector3d scanPointToWorld(const Vector3d& point);
    // The text the last measurement reported (empty before the first).
    const std::string& lastMeasurementText() const { return measurementText; }

    // ---- segmentation (Segmentation.cpp) ----
    Segmentation* getSegmentation() const { return segmentation.get(); }
    // Region labels and borders over the mask overlay.
    void overlayFilled(unsigned char* codes) override;
    void paintRegions(Segmentation* regions, unsigned char* overlay);
    // Fits a plane (kind 1) or a cylinder (kind 2) to the region under a
    // line the user draws.
    void selectRegion(int kind);

    // ---- targets (twoDrawClass_cTargets.cpp) ----
    // The checkerboard detector in the one partial box; the centre is only
    // marked.
    bool findTargetOnPartial() override;
    // The centre fit about a predicted pixel; a named target found is
    // stored in the scan. An empty target when none was found.
    Target locateTargetCentre(Target& predicted) override;
    // Locates every calibration target from the two identified fixes: 0, or
    // -1 no scanner scan, -2 done before, -3/-4 no identified/calibration
    // target lhs, -5/-6 the same for rhs.
    int automaticTargetFinder(const std::string& lhs, const std::string& rhs) override;
    // Locates a target at its pixel by the window's target type; flags 1
    // when located (a named one is then stored in the scan).
    Target locateTargetAtPick(Target& target, int useOwnType, double size) override;
    // Names and locates the target at a pick, then predicts the survey
    // targets in the scan.
    bool idTarget(Target& target, int flag) override;

    // ---- target overlays (twoDrawClass_cOverlays.cpp) ----
    void drawCrosses() override;
    void drawDiamonds() override;
    // The scan pixel of a world point and how far the scan's range there
    // differs from the point's distance to the scanner.
    void projectToScan(const Vector3d& worldPoint, int* column, int* row, double* rangeDifference);

    // ---- ParentFunctions ----
    void dismiss() override;
    void baseDestroyed() override { frame = nullptr; }
    void setUpMenus() override;
    void resizeFrame(int w, int h) override;
    // Opens or closes the window's 2D options.
    void f1() override;
    int frameKind() override { return 1; }

    // ---- Options2D ----
    // The options window changed the record.
    void optionsChanged(int what) override;
    void getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar) override;
    // Stores changed clipping in a scanner scan (unless force), clears the
    // scan's shown masks and rebuilds the image. False when nothing changed.
    bool applyClipping(bool force);

    // ---- links ----
    void setThreeDraw(threeDrawClass_c* view);
    threeDrawClass_c* getThreeDraw() const { return threeDraw; }
    void setXyzimScan(XYZimScan* scan);
    XYZimScan* getXyzimScan() const { return xyzimScan; }
    void setQjcScan(ScannerScan* scan);
    ScannerScan* getQjcScan() const { return qjcScan; }
    void setScanObject(ScanObject* scan);
    ScanObject* getScanObject() const { return scanObject; }
    void setImageNode(ImageNode* node);
    ImageNode* getImageNode() const { return imageNode; }
    // The entry through which the window's scan node owns it (set by the
    // scan node's window maker); null for other windows.
    void setNodeWindow(ScanNodeWindow* entry) { nodeWindow = entry; }
    ScanNodeWindow* getNodeWindow() const { return nodeWindow; }

    // ---- frame ----
    void moveWrapperTo(int x, int y);
    void getFrameLocation(int* x, int* y);
    void getFrameDimensions(int* w, int* h);
    void setBorderColor(int colour);
    BackingFrame* getFrame() const { return frame; }
    const char* getTitle() const { return title; }

    // ---- the scan, 0 or empty without one ----
    bool hasXYZ();
    bool hasIntensity();
    int getWidth();
    int getHeight();
    std::string getScanFileName();
    const unsigned short* getIntensityData();
    const unsigned short* getRangeData();
    // The words of the scan's combined mask; null for other windows.
    const unsigned int* getMaskBits();
    // Shows layer type (0 intensity, 1 range) of the window's scan as a new
    // image; false without a scan or for another type.
    bool attachScanLayer(int type);
    // The scan's header, and for a scanner scan its two-face report.
    std::string informationText();

    // ---- fields ----
    BackingFrame* frame = nullptr;
    TwoDDocument* documentEntry = nullptr;
    ImageNode* imageNode = nullptr;
    XYZimScan* xyzimScan = nullptr;
    ScannerScan* qjcScan = nullptr;
    ScanObject* scanObject = nullptr;
    bool predictionsFromTwo = false;
    bool predictionsMade = false;
    threeDrawClass_c* threeDraw = nullptr;
    int notSingleScanView = 0;
    // The target type is the Options2D record's targetType.
    char title[256] = {};
    // The windows of the other scans the running mode watches; each null
    // once it closes.
    std::list<QPointer<twoDrawClass_c>> linkedWindows;
    void* pendingAnnotation = nullptr;
    std::unique_ptr<Segmentation> segmentation;
    // Where the target finder found a centre (column, row), marked in red.
    std::vector<std::pair<int, int>> resultMarks;

private:
    // The top window of a zoom window as a 2D window, else null.
    twoDrawClass_c* parentTwoD() const;
    // The display levels of the layer shown: low and high.
    void displayLevels(int& low, int& high) const;
    // What pixelColour reads of the window and its scan, the same for every
    // pixel of a picture.
    struct PixelRamp;
    PixelRamp pixelRamp() const;

    // What the running measurement reported last.
    std::string measurementText;
    // Reports one pick of the measuring routine (see lineEvent).
    void measureAt(int x, int y);
    // Ends the measuring mode this window runs, if any, as the window goes.
    void endMeasuringOnClose();
    // Adds a located target to the scan's main list with its type code.
    void storeLocatedTarget(Target& located);

    ScanNodeWindow* nodeWindow = nullptr;
    // The frame has been fitted to an image once.
    bool frameFitted = false;
    int fittedWidth = 0;
    int fittedHeight = 0;
};

// The active 2D window, null when none.
extern twoDrawClass_c* activeTwoD;
// Deactivates the active 2D window; a bubble view that becomes active calls it.
void deactivateActiveTwoD();

// The measuring routine of single points: the pixel's world point laid onto
// a plane fitted about it, else the mean of its 5 x 5 neighbourhood.
Vector3d pointAtPick(twoDrawClass_c* window, int column, int row);
TwoDMeasurement measurePointAtPick(twoDrawClass_c* window, int column, int row);
// The measuring routine of pipes: a cylinder fitted to the points about the
// pixel (world axis and radius).
TwoDMeasurement measurePipeAtPick(twoDrawClass_c* window, int column, int row);

// The centre of a sphere target (the global sphere size) seeded at a pixel,
// world-independent (the scan's frame); the zero vector when none fits. A
// window given also turns its 3D view to look at the seed.
Vector3d fitSphereTarget(ScannerScan* scan, int column, int row, twoDrawClass_c* window = nullptr);
// Values of a width x height window to [0, 1]: their deviation from the
// mean, clamped to two standard deviations either way.
void normaliseByDeviation(double* values, int width, int height);
