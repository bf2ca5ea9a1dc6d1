#pragma once
// The object the application opens for every QJC or QJS scan: a scan file
// that also answers the ScanObject interface of the scene tree, the views and
// the command handlers. On top of the file it keeps an overview cloud for the
// 3D views, the sub-image boxes (partials), a byte overview of the masks and
// the module's message callback.
//
// Implementation by concern: ScannerScan.cpp (object, opening, pose, limits,
// partials, masks, ScanObject operations), ScannerScanGeometry.cpp (pixels,
// directions, targets, local planes), ScanPicture.cpp (mask overview,
// picture, intensity statistics), TargetListFile.cpp (".tgt" / ".asc"),
// MixedPixelFilter.cpp and PtxExport.cpp.
//
// Matrices named scanToWorld are 16 doubles, row-major, with the translation
// in the last column: point_world = M * point_scan (column vectors).

#include "math/List.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/MergedClouds.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanObject.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

class BrowserEntryBase;
class ScannerScan;
class DeviationTest;

// One sub-image box of a scanner scan; ends exclusive.
class ScanPartial : public MyNode {
public:
    ScanPartial(int c0, int r0, int c1, int r1) : firstColumn(c0), firstRow(r0), endColumn(c1), endRow(r1) {}

    std::int32_t firstColumn;
    std::int32_t firstRow;
    std::int32_t endColumn;
    std::int32_t endRow;
    std::int32_t active = 1;
    bool hidden = false;
    // Made for a volume of interest; removed together when it is cleared.
    bool volume = false;
    CartImage overview;
};

// What the cloud code asks of a scanner scan; each scan holds one.
class ScannerScanCloudHost : public CloudHost {
public:
    explicit ScannerScanCloudHost(ScannerScan& scan) : scan_(scan) {}
    List<CloudMask>& getCloudList() override;
    ScanImage* getCloudScan() override;
    CartImage* getCartImage(CloudMask& cloud) override;
    // A factor below 1 keeps the current sub-sampling.
    void renderMaskOverview(int factor) override;

private:
    ScannerScan& scan_;
};

// The message function of the scanner-scan module (text, kind) -> answer.
using ScannerScanMessageCallback = int (*)(const char* text, int kind);

ScannerScanMessageCallback setScannerScanMessageCallback(ScannerScanMessageCallback callback);
ScannerScanMessageCallback scannerScanMessageFunction();
ScanProgressBeginCallback setScannerScanProgressBeginCallback(ScanProgressBeginCallback callback);
ScanProgressStepCallback setScannerScanProgressStepCallback(ScanProgressStepCallback callback);
ScanProgressTextCallback setScannerScanProgressTextCallback(ScanProgressTextCallback callback);
ScanProgressEndCallback setScannerScanProgressEndCallback(ScanProgressEndCallback callback);
ScanProgressQueryCallback setScannerScanProgressQueryCallback(ScanProgressQueryCallback callback);

class ScannerScan : public ScanFile, public ScanObject {
public:
    // Code bytes of the mask overview and the pixel classification.
    static constexpr unsigned char MixedPixelCode = 'A';
    static constexpr unsigned char PartialCode = 'F';

    ScannerScan();
    ~ScannerScan() override;
    ScannerScan(const ScannerScan&) = delete;
    ScannerScan& operator=(const ScannerScan&) = delete;

    // Frees the overviews, partials and clouds and clears the scan file:
    // afterwards the object is as a new one, ready for another file.
    void reset();

    // The module's message function (the default prints the text and kind).
    static int scannerScanMessage(const char* text, int kind);

    // ---- opening ----
    // Opens by extension (empty boxes = whole file) and, after a full open,
    // builds the overview. 27 on success (a reader's 30 is passed on as 27),
    // else the failure status.
    int openScan(const std::string& path, const std::list<LoadBox>& requestedBoxes, bool headerOnly,
                 float blindAngle) override;
    // The whole file; unlike openWhole it leaves fileRead as the read set it.
    int openScanWithoutBoxes(const std::string& path, bool headerOnly, float blindAngle) override;
    // True after a successful full open, until reset.
    bool isLoaded() override { return loadStatus == ScanOperationOk; }
    int getOverviewFactor() override { return overviewFactor; }
    CartImage& getOverview() { return overview; }
    // After the masks changed: the overview takes the points of the pixels
    // valid now (a pixel deleted when the overview was filled has no point
    // yet), and the partials' clouds are refilled when next drawn.
    void refreshPointClouds();

    // ---- pose and frame ----
    void setScannerPose(const Vector3d& position, const Vector3d& orientation) override;
    // Identity and false without a pose.
    bool getScanToWorld(double* scanToWorld) const;

    // ---- limits ----
    int setLimits(int intensityLowLimit, int intensityHighLimit, int rangeLowLimit, int rangeHighLimit,
                  int unused) override;

    // ---- partials ----
    ScanPartial* addPartial(int firstColumn, int firstRow, int endColumn, int endRow);
    void clearPartials() override;
    int getNumPartials() const override;
    void getActiveRegion(int& firstColumn, int& firstRow, int& endColumn, int& endRow) override;
    void copyPartialBoxes(std::list<PartialRect>& boxes) override;
    void copyActivePartials(List<ScanPartial>& list);
    virtual void copyActivePartialsOrWhole(List<ScanPartial>& list);
    List<ScanPartial>& getPartials() { return partials; }

    // ---- masks ----
    ImageMask* getImageMask(int type, bool forceNew) override;
    bool hasImageMask(int type) override;

    // ---- clouds ----
    // The clouds (selected point sets) of the scan; the scan deletes them.
    List<CloudMask>& getClouds() { return clouds; }
    // The number of visible clouds.
    int countActiveClouds() const;
    // The overview, or else the first partial's cloud image, whose window
    // and steps are the cloud's, or else the image makeCartImage made for
    // the cloud's grid when it reaches over the cloud's window, or else the
    // overview or a partial's image that samples the cloud's grid over its
    // window; null when none does.
    CartImage* getCartImage(const CloudMask& cloud);
    // getCartImage, else the image of the cloud's grid (its steps and where
    // they start) filled from the scan and kept for it (a cloud kept while
    // the scan was not loaded): one image a grid, grown to reach over the
    // windows of all the clouds it serves, so that many clouds cost one
    // image. Null when the cloud's window is no whole number of steps or
    // lies outside the scan. An image it grows replaces the one before.
    CartImage* makeCartImage(const CloudMask& cloud);
    // The image of every cloud of the scan that has none (makeCartImage),
    // each grid's made once over all its clouds: for clouds attached
    // together. A cloud that gets none (its window is no whole number of
    // steps in the scan, or there is not memory for it) is not drawn; the
    // number of such clouds.
    int makeCloudImages();
    // The scan as the host of its clouds (CloudMask::attachToScannerScan).
    CloudHost* getCloudHost() { return &cloudHost; }
    // Its visible clouds as the 3D views draw them, merged: each pixel once.
    MergedClouds& getMergedClouds() { return mergedClouds; }

    // ---- browser and linked files ----
    // Hangs every main-list target under parentEntry's browser row.
    void addTargetsToBrowser(BrowserEntryBase* parentEntry);
    std::list<std::string> listLinkedScanFiles() override;

    // ---- pixel geometry (ScannerScanGeometry.cpp) ----
    bool computePoint(int column, int row, Vector3f& out) override;
    bool directionToPixel(const Vector3d& direction, int& column, int& row);
    bool locateTarget(Target& target);
    bool isNearBorder(int column, int row, int margin) const;
    bool averageRangeAt(const Target& target, float tolerance);
    bool matchTargetNearPixel(int maxDistance, Target& target);
    bool findNearbyTarget(int maxDistance, Target& target) override;
    bool getPixelGeometry(int column, int row, Vector3f& point, Vector3f& pointAt10m, double& elevation,
                          double& rawElevation, double& azimuth, double& rawAzimuth, double& rangeOut,
                          int& elevationCount) override;
    void getAngularExtent(bool includeBack, float& start, float& end, int& first, int& second,
                          int& columns) override;
    float backHalfColumnOffset();
    static void squareRingOffsets(int n, std::vector<std::pair<int, int>>& offsets);
    bool gatherPointsAroundPixel(int column, int row, std::vector<Vector3d>& points, double maxDistance);
    // The plane normal . x = distance through the surface round a pixel.
    // With fewer than three points round the pixel there is no plane: the
    // normal is the zero vector and the distance 0 (the result is still
    // true; false only when memory runs out).
    bool fitLocalPlane(int column, int row, Vector3d* normalOut, double* distanceOut, double radius);

    // ---- target lists (ScannerScanGeometry.cpp) ----
    void removeTarget(const std::string& name) override;
    bool insertTarget(const Target& target) override;
    void renameTarget(const std::string& name, const std::string& newName) override;
    void markTarget(const std::string& name) override;
    void updateTarget(const std::string& name, const Target& target) override;
    void copyTargetsInto(TargetMap& out) override;
    bool transformTargetsInto(const TargetMap& known, TargetMap& out, const double* scanToWorld) override;
    void clearAllTargets() override;
    void clearExtraTargets() override;
    bool isRegistered() override;
    int countRegistrationTargets() override;
    TargetMap* getTargetMap() override;

    // ---- target list files (TargetListFile.cpp) ----
    // 28 on success; 6 when the ".tgt" file cannot be written; 8 (nothing
    // written, an existing file kept) when the scan has no intensity layer.
    int saveTargetList(const std::string& path);
    int saveTargets(const std::string& path);
    // 30 on success, 2 when the file cannot be opened, 11 when it is not a
    // well-formed target list (nothing is added then). list 0 main, 1 reference.
    int readTargetFile(const std::string& path, int list);
    int loadReferenceTargets(const std::string& path);

    // ---- overviews and pictures (ScanPicture.cpp) ----
    unsigned char* renderMaskOverview(int factor);
    bool paintMaskIntoOverview(int type, int columns, int rows, unsigned char code);
    unsigned char classifyMixedPixel(int column, int row, bool anyMask);
    unsigned char classifyPartialPixel(int column, int row);
    // 30 on success; 6 when the file cannot be written (an existing file is
    // kept); 16 when the picture cannot be made.
    int exportPicture(const std::string& fileName);
    using ScanFile::exportPicture;
    void computeImageStatistics(int unused);
    void computeIntensityLimits(int mode) override { computeImageStatistics(mode); }

    // ---- mixed pixels (MixedPixelFilter.cpp) ----
    ImageMask* computeMixedPixelMask(float angleDeg, int maxFailures, int firstColumn, int firstRow, int endColumn,
                                     int endRow, bool show, bool progress);
    int applyRangeMixedPixelFilter(float angleDegrees, int maxCount, int column0, int row0, int column1, int row1,
                                   bool shown, int progress) override;
    void applyMixedPixelFilter(float angleDeg, int maxFailures, bool show) override;
    void maskMixedPixelsInBox(double threshold, ImageMask* mask, int maxFailures, int firstColumn, int firstRow,
                              int endColumn, int endRow, bool progress);

    // ---- PTX (PtxExport.cpp) ----
    // Writes the scan (or each partial) as PTX sections; a step below 1 is
    // taken as 1. Answers 1.
    int exportPTX(std::ostream& stream, const double* scanToWorld, int unused, int step);

    // ---- other ScanObject operations ----
    void getWindowWords(int& a, int& b, int& c, int& d) override;
    using ScanFile::saveQJC;
    // The scan file's QJC save with the same arguments.
    int saveScan(const std::string& path, int updateTargetsOnly, int forceUpgrade) override;
    int getValidPoint(int column, int row, Vector3f& out) override;
    bool getPointWithinRange(int column, int row, double nearRange, double farRange, Vector3f& out) override;
    void setIniDirectory(const std::string& folder) override { iniDirectory = folder; }
    // Saves with the targets updated in place (a full save when the file is
    // not this scan's own).
    int setPoseAndSave(const std::string& path, const Vector3d& position, const Vector3d& orientation) override;
    // The scan file's answers; one override serves both interfaces.
    bool isNarrowHalf() override { return ScanFile::isNarrowHalf(); }
    int getScannerModel() override { return ScanFile::getScannerModel(); }

    // ---- members ----
    // The last failure of this object's own file operations (pictures,
    // target files); ScanOperationOk while none failed.
    std::int32_t objectStatus = ScanOperationOk;
    // ScanOperationOk after a successful full open; ScanUnoccupied before.
    std::int32_t loadStatus = ScanUnoccupied;
    CartImage overview;
    std::int32_t overviewFactor = 32;
    List<ScanPartial> partials;
    // The images makeCartImage made for clouds that match no other: one a
    // grid.
    std::vector<std::unique_ptr<CartImage>> cloudImages;
    List<CloudMask> clouds;
    ScannerScanCloudHost cloudHost{*this};
    MergedClouds mergedClouds;
    unsigned char* maskOverview = nullptr;
    std::int32_t maskOverviewFactor = 0;
    std::int32_t windowWords[4] = {0, 0, 0, 0};
    // Where the survey targets not yet identified should appear, as the 2D
    // window predicted them from the scan's pose.
    TargetMap predictedTargets;
    // The automatic target finder has run on the scan.
    bool automaticTargetFindingDone = false;

private:
    void buildOverview();
    // The raw range of the range-based mixed-pixel test, extended by the
    // range-wrap masks.
    std::uint32_t wrappedRawRange(int column, int row) const;
};
