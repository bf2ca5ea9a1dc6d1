#pragma once

#include "math/List.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PixelIndexList.h"
#include "scanimage/ScanImage.h"
#include "scanimage/XYZimHeader.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class CloudHost;
class CloudMask;
class XYZim;

// An operation applied to one pixel of an XYZim scan's visible clouds
// (index = row * width + column); the ones there are stand in CloudMask.h.
using CloudPixelOperation = void (*)(XYZim& scan, int index);

// A rectangle that restricts processing: columns column0 .. column1 - 1,
// rows row0 .. row1 - 1.
struct XYZimPartial : public MyNode {
    XYZimPartial(int c0 = 0, int r0 = 0, int c1 = 0, int r1 = 0) : column0(c0), row0(r0), column1(c1), row1(r1) {}
    int column0;
    int row0;
    int column1;
    int row1;
};

// The in-memory scan image of everything that is not a raw scanner file:
// a header, 16-bit intensity and range layers, a float XYZ layer, a list of
// masks with one combined mask, and partial rectangles.
class XYZim : public MyNode, public virtual ScanImage {
public:
    XYZim();
    ~XYZim() override;
    XYZim(const XYZim&) = delete;
    XYZim& operator=(const XYZim&) = delete;

    // Frees every layer, mask and partial; size 0 x 0. The attached clouds
    // are detached from the scan and the cloud list emptied; the clouds
    // themselves stay (their owners destroy them).
    void clear();
    // Copies another image: header, status, layers, masks (when it has any),
    // partials, name, active region and the ScanImage part.
    void assignFrom(const XYZim& other);
    // Becomes the active region of other, layers and masks cut to it;
    // status 10.
    void makeSubImage(XYZim& other);

    // Makes an image of the size with zeroed layers of the kinds asked for,
    // every mask cleared and the combined mask all kept. False (status 16,
    // the image cleared) when memory runs out or the size is negative.
    bool allocateImage(int width, int height, bool withIntensity, bool withRange, bool withXYZ);

    // The name is the folder and file name of path; source kind 2.
    bool setFileName(const std::string& path);
    int getStatus() const { return status; }
    void setStatus(int s) { status = s; }

    XYZimHeader& getHeader() { return header; }
    const XYZimHeader& getHeader() const { return header; }
    uint16_t* intensityLayer() { return intensity; }
    uint16_t* rangeLayer() { return range; }
    Vector3f* xyzLayer() { return xyz; }
    uint16_t* extraLayer() { return extra; }
    ImageMask& getCombinedMask() { return combinedMask; }
    List<ImageMask>& getMasks() { return masks; }
    List<XYZimPartial>& getPartials() { return partials; }

    // ScanImage operations.
    std::string getHeaderText(bool indent) const override;
    int getScanType() const override;
    int getWidth() const override;
    int getHeight() const override;
    const uint16_t* getIntensityData() const override;
    const uint16_t* getRangeData() const override;
    // The combined-mask bit; false outside the image or when the image has
    // no combined mask of its size (no XYZ layer).
    bool isPixelValid(int row, int column) const override;
    // Points of the XYZ layer; false (out unchanged) outside the image or
    // without an XYZ layer.
    bool getPoint(int column, int row, Vector3d& out) override;
    bool getPoint(int index, Vector3f& out) override;
    bool getPoint(int column, int row, Vector3f& out) override;
    bool hasRange() const override;
    bool hasIntensity() const override;
    bool hasXYZ() const override;
    // Layer values; 0 outside the image or without the layer.
    uint16_t getIntensity(int column, int row) override;
    uint16_t getIntensity(int index) override;
    uint16_t getSecondIntensity(int column, int row) override;
    uint16_t getSecondIntensity(int index) override;
    uint16_t getRangeRaw(int column, int row) override;
    uint16_t getRangeRaw(int index) override;
    void computeIntensityLimits(int mode) override;
    // The image has no angle data: these answer 0.
    double getColumnAngle(int column) override;
    double getAngularSpan() override;
    double getHorizontalSpan() override;
    bool hasScannerPose() const override;
    void getScannerPosition(Vector3d& out) const override;
    void getScannerOrientation(Vector3d& out) const override;
    void clearPartials() override;
    int getNumPartials() const override;
    void resetMasks() override;
    int applyRangeMixedPixelFilter(float angleDegrees, int maxCount, int column0, int row0, int column1,
                                   int row1, bool shown, int progress) override;
    void applyMixedPixelFilter(float angleDegrees, int maxCount, bool shown) override;
    void setPixelValid(int row, int column) override;
    // Clears the pixel in the DeletionMask; the combined mask follows at the
    // next syncMasks.
    void deletePixel(int row, int column) override;
    // Clears the pixel in a VolumeClipMask of its own, so that a volume clip
    // can be undone by resetVolumeClipMask instead of deleting the pixel.
    void volumeClipPixel(int row, int column) override;
    void resetVolumeClipMask() override;
    int syncMasks() override;
    ImageMask* getImageMask(int type, bool create) override;
    void getActiveRegion(int& column0, int& row0, int& column1, int& row1) override;

    void addPartial(int column0, int row0, int column1, int row1);
    // Appends a copy of every partial to list, or (0, 0, width, height) when
    // there is none.
    void copyPartials(List<XYZimPartial>& list) const;
    // Appends a mask; the image owns it from then on.
    void addMask(ImageMask* mask);
    Vector3d getPointD(int column, int row) const;
    Vector3d getPointD(int index) const;
    // Start angle and span of the columns (degrees), stand-off range and
    // ambiguity interval (12.5199 when the header has 0).
    void getHorizontalExtent(double& startDegrees, double& spanDegrees, double& standOffRange,
                             double& ambiguityInterval);

    // File forms. Each returns the status it leaves in the image (see
    // ScanStatus); readers replace whatever the image held.
    int readXYZimFile(const std::string& path);
    // Columns column0 .. column1 - 1, rows row0 .. row1 - 1 of a .XYZim file;
    // column1 = row1 = -1 selects the whole image.
    int readXYZimPart(const std::string& path, int column0, int row0, int column1, int row1);
    // A SimpleScan file as an image; with headerOnly only the size and the
    // pose are taken and the result is 27 (the status is left alone).
    int readSimpleScanFile(const std::string& path, bool headerOnly);
    // SimpleScan files of this many pixels or more are not read at once but
    // a block of simpleScanBlockPixels pixels at a time, in the file's order.
    static long long simpleScanWholeReadLimit;
    static long long simpleScanBlockPixels;
    // The writers never truncate a file they cannot finish: the image goes to
    // a temporary file in the same folder that replaces the old one only when
    // everything was written.
    int writeXYZimFile(const std::string& path);
    int writeXYZimRegion(const std::string& path, int column0, int row0, int column1, int row1);
    int writeActiveRegion(const std::string& path);
    // The image as a SimpleScan file; 1, or 13 when the user keeps an
    // existing file. The two further arguments are not used.
    int exportSimpleScan(const std::string& path, int unused1 = 0, int unused2 = 0);

    // ASCII point list of the image into a new ".asc" file: 7, -1 when the
    // user declines, or the failure status (5, 6, 8, 13). The visible clouds
    // of the scan (its cloudMasks, unless another list is given) are written
    // instead of the image when there are any.
    int exportAscii(const std::string& path, bool withValue, int step, List<CloudMask>* clouds = nullptr);
    // Appends the image's points, transformed by the row-major 4 x 4 matrix
    // (column vectors), to an open stream: the visible clouds (of cloudMasks,
    // unless another list is given) when cloudsOnly, else the active region
    // every step rows and columns; status 7.
    void writeAsciiPoints(std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue, int step,
                          List<CloudMask>* clouds = nullptr);

    // Point-list imports into a one-row image: 15 on success, 14 when the
    // file cannot be opened, 29 (grid only) when memory runs out. Sizes read
    // from the file are checked against what it really holds.
    int importAsciiPoints(const std::string& path, double scale);
    int importPointRecords(const std::string& path);
    int importAsciiGrid(const std::string& path);
    // Header and masks of an imported image of width x height points;
    // answers the result of the mask synchronisation.
    int setUpImportHeader(int width, int height, int precision);
    // Mean of the first width points of the XYZ layer.
    Vector3d centroid() const;

    // Clouds: the attached clouds whose point count is not 0.
    int countActiveCloudMasks() const;
    // Calls the operation for every contained pixel of every visible cloud
    // of the scan (inverted clouds over their regions, valid pixels only),
    // then synchronises the masks. Nothing without an XYZ layer.
    void forEachCloudPixel(CloudPixelOperation operation);

    // The clouds attached to the scan (not owned: a cloud belongs to the
    // view or model object that made it) and the pixels picked in the scan,
    // from which clouds are filled.
    List<CloudMask> cloudMasks;
    PixelIndexList selection;

    // Display limits of the extra layer (high, low).
    int extraLimits[2] = {0, 0};
    // The limit pair and layer being drawn.
    int* displayHigh = nullptr;
    int* displayLow = nullptr;
    uint16_t* displayLayer = nullptr;

protected:
    void writeAsciiPointsTitled(std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue,
                                int step, List<CloudMask>* clouds, const std::string& progressTitle);
    bool inImage(int column, int row) const;
    // The first listed mask of the type, or null.
    ImageMask* findMaskOfType(int type) const;
    void freeLayers();
    void deleteMasks();
    void deletePartials();
    void detachClouds();

    XYZimHeader header;
    int fileByteOrder = -1;
    int status = 1;
    uint16_t* range = nullptr;
    uint16_t* intensity = nullptr;
    Vector3f* xyz = nullptr;
    uint16_t* extra = nullptr;
    List<ImageMask> masks;
    ImageMask combinedMask;
    List<XYZimPartial> partials;
    int activeRegion[4] = {0, 0, 0, 0};
    int progressStep = 0;
    bool progressStarted = false;
    // The scan object through which clouds are attached to this image, set
    // by that object; clear() detaches the clouds that point to it. Only
    // compared, never called, so it may already be gone when clear() runs
    // from the destructor.
    CloudHost* cloudHost = nullptr;
};
