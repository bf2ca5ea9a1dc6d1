#pragma once
// The plan-view image generator: the scan points within a slab around a
// plane, projected onto it and binned into a square pixel grid, each pixel
// keeping the point nearest to a viewer on the normal's side. The result is a
// grey PNG, a depth file of the same size (".zBuffer": little-endian floats,
// rows from the bottom) and four lines of placement in "orthophotoData.log";
// the image then opens as a picture document.

#include "plans/PlanViewParameters.h"
#include "services/Progress.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class Frustum;
class QIODevice;
class QSaveFile;
class RotVkNode;
class ScanImage;

// One window (columns and rows, ends exclusive) of one scan to render.
class PlanViewScanWindow {
public:
    virtual ~PlanViewScanWindow() = default;
    RotVkNode* node = nullptr;
    // The scan image to render when there is no scan node to ask (a scan
    // given directly); with a node its loaded scan is used.
    ScanImage* image = nullptr;
    double worldToScan[16] = {}; // row-major, for column vectors
    double scanToWorld[16] = {};
    int firstColumn = 0;
    int firstRow = 0;
    int endColumn = 0; // 9999: the scan's width
    int endRow = 0;
};

using PlanViewMessageFunction = int (*)(const char* text, int kind);
PlanViewMessageFunction setPlanViewMessageHook(PlanViewMessageFunction message);
OwnProgressBeginFunction setPlanViewProgressStartHook(OwnProgressBeginFunction start);
OwnProgressStepFunction setPlanViewProgressStepHook(OwnProgressStepFunction step);
OwnProgressTextFunction setPlanViewProgressTextHook(OwnProgressTextFunction text);
OwnProgressEndFunction setPlanViewProgressEndHook(OwnProgressEndFunction end);

// The colour of a pixel no point has reached.
constexpr QRgb planViewEmptyPixel = 0xff0000ffu;
inline bool isPlanViewPixelEmpty(QRgb p) { return qBlue(p) == 255 && qRed(p) == 0 && qGreen(p) == 0; }

// A blank picture of w x h pixels, every pixel empty (a null image when
// there is no memory for it), and a depth buffer of cells empty cells (false,
// and the buffer empty, when there is no memory). Their memory comes in huge
// pages where the system gives them: fresh pages are the larger part of the
// cost of a big image.
std::unique_ptr<QImage> planViewBlankImage(int w, int h);
bool planViewBlankDepths(std::vector<float>& depths, std::size_t cells);

// The plane frame of a normal: rows g, r and u, so that R.p gives the depth
// coordinate, the image's x (right) and its y (up).
void planViewFrame(const Vector3f& normal, double out[16]);

// The largest image the generator makes: a side a painter can draw into and
// pixels whose picture and depths fit in memory (4 bytes each for both).
constexpr int maxPlanViewImageSide = 32767;
constexpr qint64 maxPlanViewImagePixels = qint64(1) << 29;
// Whether an image of width x height pixels (whole numbers held as
// doubles, so that any size can be asked about) can be made.
bool planViewImageSizeAllowed(double width, double height);

class PlanViewImageGenerator {
public:
    explicit PlanViewImageGenerator(const PlanViewParameters& request);
    virtual ~PlanViewImageGenerator();
    PlanViewImageGenerator(const PlanViewImageGenerator&) = delete;
    PlanViewImageGenerator& operator=(const PlanViewImageGenerator&) = delete;

    // 1 when everything is ready to render, 0 when the run is refused (the
    // reason has been shown).
    int prepare();
    // Renders, fills, writes both files and opens the picture document: 1,
    // or 0 when the picture document cannot be made.
    int generate();

    void renderScanWindow(PlanViewScanWindow& window);
    void fillMissingPixels(int n);

    // The scan-window choice.
    bool collectScanWindows();
    bool collectSelectedPartials();
    bool shrinkOutline(const double* worldToScan, const double* scanToWorld, RotVkNode* node,
                       std::list<IndexedPoint>& outline);
    void buildFrustum(const std::list<IndexedPoint>& outline, Frustum& frustum);
    // The windows of one scan whose image is known, appended in rendering
    // order (the last steps of the automatic choice).
    void appendWindowsOfScan(RotVkNode* node, ScanImage* image, const double* worldToScan,
                             const double* scanToWorld, Frustum& frustum, int scanWidth, int scanHeight);

    PlanViewParameters parameters;
    // The image being built and its depth buffer (width x height, rows from
    // the bottom). Both belong to this generator and go with it; they outlive
    // a run, so that "Add to existing" with the same generator (the plan-view
    // dialog keeps its own between runs) continues them, and a new generator
    // starts from the files. Changed by prepare, the rendering and filling;
    // tests and benchmarks may set them up directly.
    std::unique_ptr<QImage> image;
    std::vector<float> depthBuffer;
    std::vector<std::unique_ptr<PlanViewScanWindow>> windows;
    int scanCount = 0;
    int progressTotal = 0;
    int progressCounter = 0;
    float minX = 1000000, minY = 1000000, maxX = -1000000, maxY = -1000000;
    int intensityMax = 0;
    int intensityMin = 2147483647;
    double angularStep = 0;
    int pixelsPerMetre = 0;
    int width = 0;
    int height = 0;
    double grazingLimit = 0.35;
    double worldToFrame[16] = {};

private:
    ScanImage* scanImageOf(const PlanViewScanWindow& window) const;
    void loadWindowScan(const PlanViewScanWindow& window);
    void unloadWindowScan(const PlanViewScanWindow& window);
    int say(const std::string& text, int kind);

    std::vector<double> nearTable;
    std::vector<double> farTable;
    std::unique_ptr<QSaveFile> depthFile;
};

// Reads a depth file of cells values (little-endian floats, rows from the
// bottom) into out; false, with out unchanged, when the file holds fewer.
bool readPlanViewDepthFile(QIODevice& file, std::size_t cells, std::vector<float>& out);

// Whether a scan node's name is a scanner scan's (".qjc" in any letter
// case): the only scans plan views are made of.
bool isPlanViewScanName(const std::string& name);
// A selected partial's window (ends exclusive), widened to the scan's edge
// where it comes within 500 pixels of it.
void widenPlanViewPartial(int& firstColumn, int& firstRow, int& endColumn, int& endRow, int width, int height);

// Who looks at the plane a user picked, in the 3D view the corners were
// clicked in: a perspective view from its eye; an orthographic view along
// the direction it looks in, as it has no eye (its camera may sit anywhere
// on the line of sight, even beyond the plane it shows).
struct PlanViewViewer {
    Vector3d eye;
    Vector3d looking;
    bool orthographic = false;
};

// The plane of a request from the outline corners a user clicked: the
// least-squares plane through them, its normal turned towards the viewer
// (who sees the image as the view showed the plane: not mirrored), and the
// outline their projection onto it in click order. False (the request
// unchanged) with fewer than three corners or corners on one line.
bool fitPlanViewPlane(const std::vector<Vector3d>& corners, const PlanViewViewer& viewer, PlanViewParameters& request);
