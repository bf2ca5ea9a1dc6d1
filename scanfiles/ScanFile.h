#pragma once
// The in-memory form of one scanner scan: the raw scanner file or the QJC
// working file. It holds the scan header (fixed members and keyed header
// parameters), the image layers as compressed line stores, the bit masks,
// the target lists, the per-column encoder records and the calibration
// values, and answers the whole ScanImage interface so that every view,
// exporter and processing step can use a scanner scan like any other image.
//
// Implementation by concern: ScanFile.cpp (object, header text, masks,
// flags), ScanFileImage.cpp (the ScanImage operations), ScanFileGeometry.cpp
// (pixels to encoder counts, angles and points; subsample).
//
// The four layer flags are named hasXxxFlag because the interface answers
// them through functions of the plain names.

#include "targets/TargetMap.h"
#include "scanfiles/LineStore.h"
#include "scanfiles/ScanFileTypes.h"
#include "scanfiles/ScannerGeometry.h"
#include "scanimage/ImageMask.h"
#include "scanimage/RevolutionLayout.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanParameter.h"
#include "scanimage/ScanStatus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <vector>

class CalibrationRecord;
class RangeCurve;
class QDataStream;

// Module switches of the scan files, on by default: progress displays while
// reading and writing, and the questions and messages of saving.
extern bool scanFileProgressEnabled;
extern bool scanFilePromptsEnabled;

// The range and intensity limits of the limit masks.
struct ScanLimits {
    LimitSetting rangeLimit;
    LimitSetting intensityLimit;
};

// The message function of the scan-file module (text, kind) -> answer.
using ScanFileMessageCallback = int (*)(const char* text, int flag);

class ScanFile : public ScannerGeometry, public ScanLimits, public virtual ScanImage, public RevolutionLayout {
public:
    using PointProvider = bool (ScanFile::*)(float column, float row, Vector3f& out);
    using RangeProvider = double (ScanFile::*)(int column, int row);
    using IntensityProvider = std::uint16_t (ScanFile::*)(int column, int row);

    // Most targets a scan keeps per target list.
    static constexpr int MaxTargets = 512;

    ScanFile();
    ~ScanFile() override;
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;

    // Releases what reading allocated; unless keepFlags, the layer flags are
    // reset as well.
    void clear(bool keepFlags);
    // clear(false), then every member back to the value of a new scan file,
    // so that another file (or the same one) opens into the object as into a
    // new one.
    void clearToNew();

    // ---- own virtual operations (after those of ScannerGeometry) ----
    void setMirrorCorrectionAngle(double a) override;
    void setRangeToReference(double d) override;
    // Reduces a loaded scan by factor in place.
    virtual void subsample(int factor);
    // Opens a scan file by its extension; empty boxes = the whole scan.
    virtual int openByExtension(const std::string& fileName, std::list<LoadBox>& requestedBoxes, bool headerOnly,
                                double blindAngle);
    virtual int openWhole(const std::string& fileName, bool headerOnly, double blindAngle);
    virtual void copyPartialBoxes(std::list<PartialRect>& boxes);
    virtual void printHeaderSummary();
    virtual int getScannerModelName(std::string& name);
    virtual int getScannerModel();
    virtual bool selectRangeEncoding(int model);
    virtual bool isNarrowHalf();
    virtual void maskMixedPixelsByAngle(int firstColumn, int firstRow, int endColumn, int endRow, float angleDeg,
                                        int maxFailures, bool shown);

    // ---- ScanImage ----
    std::string getHeaderText(bool indent) const override;
    int getScanType() const override;
    int getWidth() const override;
    int getHeight() const override;
    const uint16_t* getIntensityData() const override;
    const uint16_t* getRangeData() const override;
    bool isPixelValid(int row, int column) const override;
    const ImageMask* getValidityMask() const override { return &combinedMask; }
    bool getPoint(int column, int row, Vector3d& out) override;
    bool getPoint(int index, Vector3f& out) override;
    bool getPoint(int column, int row, Vector3f& out) override;
    // True when (x, y) lies inside the intensity layer.
    bool isPositionInImage(float x, float y, int margin) override;
    bool hasRange() const override;
    bool hasIntensity() const override;
    bool hasXYZ() const override;
    uint16_t getIntensity(int column, int row) override;
    uint16_t getIntensity(int index) override;
    uint16_t getSecondIntensity(int column, int row) override;
    uint16_t getSecondIntensity(int index) override;
    uint16_t getRangeRaw(int column, int row) override;
    uint16_t getRangeRaw(int index) override;
    double getRange(int index) override;
    double getRange(int column, int row) override;
    void computeIntensityLimits(int mode) override;
    double getColumnAngle(int column) override;
    double getAngularSpan() override;
    bool hasScannerPose() const override;
    void getScannerPosition(Vector3d& out) const override;
    void getScannerOrientation(Vector3d& out) const override;
    double getHorizontalSpan() override;
    bool isSingleRevolution() const override { return singleRevolution > 0; }
    void clearPartials() override;
    int getNumPartials() const override;
    void resetMasks() override;
    int applyRangeMixedPixelFilter(float angleDegrees, int maxCount, int column0, int row0, int column1, int row1,
                                   bool shown, int progress) override;
    void applyMixedPixelFilter(float angleDegrees, int maxCount, bool shown) override;
    int exportPicture(int kind) override;
    bool getPointDouble(int column, int row, Vector3d& out) override;
    bool computePoint(int column, int row, Vector3f& out) override;
    double getRowAngle(int column) override;
    void setPixelValid(int row, int column) override;
    void deletePixel(int row, int column) override;
    void volumeClipPixel(int row, int column) override;
    void resetVolumeClipMask() override;
    void resetMask(int type) override;
    void syncMaskColumn(int column) override;
    int syncMasks() override;
    ImageMask* getImageMask(int type, bool forceNew) override;
    ImageMask* findImageMask(int type) override;
    bool findNearbyTarget(int maxDistance, Target& target) override;
    bool hasImageMask(int type) override;
    void getActiveRegion(int& firstColumn, int& firstRow, int& endColumn, int& endRow) override;

    // The point of a sub-pixel position through the point provider; 0
    // outside the intensity layer or without a provider.
    bool getPoint(float column, float row, Vector3f& out);
    // For readers of many pixels of a column at once (a fit's scan area):
    // the point of each of the rows given as getPoint(column, row,
    // Vector3d&) gives it from zero (zero where it makes none), and
    // whether the pixel is valid (isPixelValid). The mirror model's work of
    // the column is done once for all its rows; the points are the same
    // bit for bit.
    void columnPoints(int column, const int* rows, int count, Vector3d* out, char* valid);

    // ---- scanner geometry of pixels ----
    float rowToElevationCount(float column, float row) const;
    // 0 for a column beyond the records.
    float pixelToAzimuthCount(float column, float row) const;
    // Elevation and azimuth (radians) of a sub-pixel position. False, with
    // both angles 0, when the column has no record.
    bool pixelToAngles(float column, float row, double& elevation, double& azimuth);
    // The cumulative elevation encoder count of a pixel from the encoder
    // layer. False when the column has no record or the row is outside.
    bool elevationCountAt(int column, int row, int& out);
    int sphericalToCartesian(double elevation, double azimuth, double range, double& x, double& y, double& z) const;
    // Height of the beam at range 1 for a row (standard mirror models).
    double unitBeamHeight(int row);
    // Range offset of a column, metres.
    double rangeOffsetAt(int column) const;
    void azimuthRangeToColumns(double a, double b, int& first, int& last);
    void azimuthRangeToColumnsWide(double a, double b, int& first, int& last);
    void azimuthRangeToColumnsSingle(double a, double b, int& first, int& last);
    void getCaptureTime(std::string& text) const;
    // Whether the scan records when it was taken (a capture time of all
    // zeros is none).
    bool hasCaptureTime() const;

    // ---- other operations ----
    void setModified(bool m) { modified = m; }
    bool hasIntensityLayer() const { return hasIntensityFlag != 0; }
    bool hasRangeLayer() const { return hasRangeFlag != 0; }
    void storeScannerPose(const Vector3d& position, const Vector3d& orientation);
    int clampColumn(int column) const;
    int clampRow(int row) const;
    int tooNearFarFlag(int column, int row);
    int clipFlag(int column, int row);
    std::uint16_t getRangeNative(int column, int row);
    // An integer header parameter, or fallback when it is absent.
    int intParameter(int id, int fallback = 0) const;
    // Shows a status through the module's message function (kind 0), its
    // "%s" filled with the file name.
    int reportStatus(int statusValue);

    // ---- header parameters (ScanFileParameters.cpp) ----
    // The first 32-bit value of a parameter whatever its kind; fallback when
    // the id is absent.
    std::int32_t getParamInt(int id, std::int32_t fallback) const;
    // The 64-bit value of a parameter; fallback when absent.
    double getParamDouble(int id, double fallback) const;
    // The two 32-bit values; the outputs stay untouched when absent.
    void getParamIntPair(int id, int& first, int& second) const;
    std::string getParamString(int id, const std::string& fallback) const;
    // 4 (int32), 8 (double), 9 (two 32-bit values), 1 (text) or 0 (absent or
    // without a value).
    int getParamKind(int id) const;
    // The raw record in parameterBlock, or null when absent or valueless.
    unsigned char* findParam(int id);
    // Set or add a numeric parameter and rewrite its record; false (nothing
    // changed) when a new id no longer fits in the block.
    bool setParamInt(int id, std::int32_t value);
    bool setParamDouble(int id, double value);
    // Elevation offset in degrees for this scan's mirror speed and sample
    // rate from the table of parameters 15100 on; 0.0 when none matches.
    double lookupElevationOffset() const;
    // The raw scanner position of an image pixel. False, with outputs -1,
    // for a scan whose header cannot place it (parameter 4 below 4, no row
    // step).
    bool imageToRawPixel(int column, int row, int& rawColumn, int& rawRow) const;
    // Reads the parameter names of "qjs.ini" from HOME or iniDirectory.
    bool readIniTable(bool fromHome);
    // Fills table with every parameter and its four display texts.
    bool showParameters(std::map<int, std::array<std::string, 4>>& table);

    // ---- targets (ScanFileParameters.cpp) ----
    // Adds a copy (at most MaxTargets per map; a name already there asks
    // before replacing). The stored target, or null when nothing was added.
    Target* addTargetToMap(TargetMap& map, const Target& target);
    Target* addTarget(const Target& target, bool toSecond);
    Target* findTargetByName(const std::string& name);
    Target* findSecondTargetByName(const std::string& name);
    // True, with base set, when two targets share the part of their names
    // before the first '.'; else base := "".
    bool findDuplicateTargetName(std::string& base);
    void copyTargets(std::list<Target*>& list);
    void copyExtraTargets(std::list<Target*>& list);
    void printTargets();
    std::vector<ImageMask*> getMasksOfType(int type);

    // ---- range encodings and pixel providers (RangeEncoding.cpp) ----
    // How many range-wrap masks in a row keep the pixel, from the first on;
    // each adds 65.536 m (65536 raw units). A mask listed twice counts once.
    int rangeWrapCount(int column, int row) const;
    // The calibrated angle model: raw azimuth a and elevation b (radians) at
    // range d to corrected azimuth and elevation.
    void calibratedAngles(double a, double b, double d, double& azimuthOut, double& elevationOut) const;
    // The range correction curve of the intensities, built from the header
    // parameters on first use; null when the header has none.
    RangeCurve* buildIntensityCorrection();
    static std::uint16_t correctIntensity(std::uint16_t value, const RangeCurve* table, int rangeMm);
    // The default intensity weight at a range in metres (800 entries 0.1 m
    // apart, linear between them, the last entry beyond the table).
    static double defaultIntensityWeight(double metres);
    // How many columns and rows an object of `size` metres covers at a pixel.
    void projectPixel(float column, float row, double size, int& columns, int& rows);

    // Providers; install them through selectRangeEncoding.
    bool mirrorModelPoint(float column, float row, Vector3f& out);
    bool calibratedPoint(float column, float row, Vector3f& out);
    bool reversedCalibratedPoint(float column, float row, Vector3f& out);
    bool encoderAnglePoint(float column, float row, Vector3f& out);
    double millimetreRange(int column, int row);
    double coarseFineRange(int column, int row);
    double coarseFineRange16(int column, int row);
    double wrappedRange(int column, int row);
    std::uint16_t plainIntensity(int column, int row);
    std::uint16_t rangeScaledIntensity(int column, int row);
    std::uint16_t correctedIntensityModel1(int column, int row);
    std::uint16_t correctedIntensityModel2(int column, int row);

    // ---- mixed pixels and intensity lookup (MixedPixel.cpp) ----
    // Samples the second intensities and fills lookupBuffer.
    void buildIntensityLookup();

    // ---- limit masks (LimitMasks.cpp) ----
    // Recomputes the TooLow/TooHigh masks (doIntensity) and the TooNear/TooFar
    // masks (doRange) from rangeLimit and intensityLimit, and stores the
    // limits in parameters 15050 to 15053.
    void applyRangeIntensityLimits(bool doRange, bool doIntensity, bool showProgress);

    // ---- QJC working files (QjcReader.cpp, QjcWriter.cpp, BoxLoadPlanner.cpp,
    // ScanFileOpen.cpp) ----
    // Reads a QJC file from the start of the stream's device (which must
    // seek); requestedBoxes are the column ranges to load, empty for all.
    // The outcome is `status` (27 on success).
    int readQJC(QDataStream& stream, std::list<LoadBox>& requestedBoxes);
    // Writes version 2 whole, or (version 1, or headerOnly) the header,
    // parameter block and target area. False on a device error or another
    // version, and (status ScanFileTooLarge) when a line would start beyond
    // the 32-bit positions the file records; the scan's masks are left as
    // they were on every path.
    bool writeQJC(QDataStream& stream, const std::list<PartialRect>& partials, int version);
    // Saves under a ".qjc" name: 28 on success, -1 when nothing needed
    // writing or the user declined, 38 for a declined upgrade, else the
    // failure status. A failed save leaves any existing file untouched.
    int saveQJC(const std::string& fileName, bool updateTargetsOnly, bool forceUpgrade);
    // Rewrites the requested column boxes to the columns not yet loaded and
    // extends partialBoxes; see BoxLoadPlanner.cpp.
    int planBoxLoad(std::list<LoadBox>& requestedBoxes, bool& loadAll, bool& headerNeeded);

    // ---- raw scanner files (QjsReader.cpp, LongRangeReader.cpp) ----
    // Reads a raw QJS file (formats 14, 114, 115; 215 through
    // readLongRangeQJS) into this scan. 30 read, 27 header only (headerOnly
    // set), 2 cannot open, 29 memory, 34 not a QJS file of a known format,
    // 40 corrupted.
    int readQJS(const char* fileName, double blindAngleDeg, int passOn);
    // The line records of a format-215 file; in is positioned after the
    // header block. 30, 29, 34 or 40.
    int readLongRangeQJS(std::istream& in, double blindAngleDeg, int passOn, std::string fileName);

    // ---- calibration files (ScanFileCalibration.cpp) ----
    // Applies <scannerID>cal.ini in HOME to the header parameters and the
    // calibration members. False (status 2, message shown) when it cannot be
    // opened.
    bool readCalIni();
    // Applies a key-file record: elevation offset for this scan's sample rate
    // and mirror speed, beam direction, mirror correction, range to
    // reference and encoder corrections.
    void applyCalibrationRecord(const CalibrationRecord& record);
    // The two-face calibration report of the targets named base.1 / base.2.
    std::string cumulativeDistanceText(bool forceCalibration);
    static std::string printDifferenceStatistics(const std::vector<float>& differences);

    static ScanFileMessageCallback setScanFileMessageCallback(ScanFileMessageCallback callback);
    static int scanFileMessage(const char* text, int flag);
    static void setConverterVersion(int version);
    static int getConverterVersion();

    // ---- work on other threads that reads this scan ----
    // Such work (a bubble panorama built in the background) registers under
    // its key how it is brought to its end; an operation that changes what
    // it reads (a save, which compresses the lines; the scan's end) waits
    // for it first. Called on the scan's own thread only.
    void addBackgroundReader(const void* key, std::function<void()> finish);
    void removeBackgroundReader(const void* key);
    void finishBackgroundReaders();

    // ---- members, in the file's order ----
    std::string titleString;
    std::int32_t byteOrderWord = 999;
    std::int32_t status = ScanOperationOk;
    std::int32_t qjcVersionNumber = 2;
    std::int32_t loadedFormat = 0;
    std::int32_t hasScannerPoseFlag = 0;
    float scannerPosition[3] = {0, 0, 0};
    float scannerOrientation[3] = {0, 0, 0};
    float elevationOffset = 0;
    float remainderElevationOffset = 0;
    float elevationVelocity = 0;
    float mirrorCorrectionAngle = 0;
    std::int32_t rangeOffsetApplied = 0;
    float rangeOffset = 0;
    float rangeOffsetBase = 0;
    float rangeOffsetZero = 0;
    double rangeDriftStart = 0;
    double rangeDriftPerColumn = 0;
    std::int32_t useElevationRemainder = 1;
    std::int32_t headerFlagA = 1;
    std::int32_t headerFlagB = 1;
    std::int32_t scannerID = 0;
    std::int32_t parameterBlockSize = 8192;
    std::int32_t parameterEndIndex = 0;
    unsigned char* parameterBlock = nullptr;
    float ambiguityInterval = 0;
    float headerFloatA = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rawParam3 = 5;
    std::int32_t rawParam20 = 0;
    std::int32_t fullWidth = 0;
    std::int32_t fullHeight = 0;
    float azimuthStepDeg = 0.01f;
    float elevationStepDeg = 0.018f;
    float rawParam45 = 0;
    std::int32_t columnSubsample = 1;
    std::int32_t rowSubsample = 1;
    std::int32_t filterBank = 0;
    std::int32_t azimuthCountsPerTurn = 36000;
    std::int32_t elevationCountsPerTurn = 20000;
    float modelAngleScale = 1.0f;
    float modelAzimuthScale = 0.005f;
    float modelElevationScale = 0.005f;
    std::int32_t headerFlagC = 1;
    std::int32_t headerFlagD = 0;
    std::int32_t hasIntensityFlag = 0;
    LineStore intensity;
    std::int32_t hasRangeFlag = 0;
    LineStore range;
    std::int32_t hasEncoder = 0;
    LineStore encoder;
    std::int32_t hasFineRange = 0;
    LineStore fineRange;
    bool fileRead = false;
    std::int32_t headerFlagE = 1;
    std::int32_t hasXYZFlag = 0;
    std::list<LoadBox> partialBoxes;
    bool lineStatisticsPresent = false;
    float calibrationFloats[4] = {0, 0, 0, 0};
    float lineStatisticsMarker = 0;
    float columnTablePresent = 0;
    std::int32_t columnTablePosition = 0;
    float layersPresent = 0;
    float singleRevolution = 0;
    float headerFloatB = 0;
    std::uint32_t convertedWith = 0;
    float azimuthCountsPerColumn = 0;
    std::int32_t displayFlag = 0;
    std::int32_t intensityDisplayHigh = 65535;
    std::int32_t displaySpare = 0;
    std::int32_t rangeDisplayHigh = 65535;
    List<ImageMask> masks;
    ImageMask combinedMask;
    std::vector<ImageMask*> rangeWrapMasks;
    std::vector<LineInfo> lineInfo;
    TargetMap targets;
    TargetMap secondTargets;
    TargetMap extraTargets;
    bool readerFlags[2] = {false, false};
    std::map<int, std::array<std::string, 4>> iniTable;
    unsigned char* rawScratch[8] = {};
    ScanParameterMap parameters;
    std::int32_t sensorModel = 1;
    bool calibrationValid = false;
    double spareDoubles[6] = {0, 0, 0, 0, 0, 0};
    std::int32_t clipWindow[4] = {0, 0, 0, 0};
    std::list<StringParameter> stringParameters;
    std::int32_t rawParam450 = 0;
    std::int32_t rawParam451 = 0;
    std::int32_t rawParam452 = 0;
    std::int32_t rawParam453 = 0;
    bool limitMasksCreated = false;
    std::string iniDirectory;
    double calibration[27] = {};
    std::vector<std::pair<const void*, std::function<void()>>> backgroundReaders;
    std::int32_t lookupBufferSize = 1024;
    unsigned char* lookupBuffer = nullptr;
    std::int32_t weightCount = 800;
    float weightStep = 0.1f;
    float* weights = nullptr;
    bool headerOnly = false;
    PointProvider pointProvider = nullptr;
    RangeProvider rangeProvider = nullptr;
    IntensityProvider intensityProvider = nullptr;
    std::int32_t progressCount = 0;
    bool progressShown = false;
    bool modified = false;
    std::int32_t* elevationCache = nullptr;
    std::int32_t elevationCacheCount = -1;
    std::int32_t elevationCacheColumn = -1;
    RangeCurve* intensityCorrection = nullptr;
    std::int32_t columnDivisor = 1;
    bool reversedAzimuth = false;

protected:
    // The record of a column, or null.
    const LineInfo* lineInfoAt(long long column) const;

private:
    // The mirror model's point of a pixel in two parts: what its column
    // gives, the same for each of its rows (fractionCounts: the azimuth
    // counts of a sub-pixel column position; s: the elevation remainder),
    // and the point of one of its rows.
    struct MirrorColumn {
        int column = 0;
        bool front = true;
        double azimuth = 0.0, turn = 0.0, offset = 0.0;
    };
    MirrorColumn mirrorColumn(int column, double fractionCounts, double s) const;
    // Out of line: getPoint and columnPoints run the same instructions for
    // a row's point, whatever a compiler would make of it inlined in each
    // (a contraction or ordering of the arithmetic that differs between
    // the two would make their points differ in the last bit).
    [[gnu::noinline]] Vector3f mirrorRowPoint(const MirrorColumn& k, int row);
    bool allocateDefaults();
    // Extends the elevation cache of column up to row; false when the
    // column has no record or the cache cannot be had.
    bool fillElevationCache(int column, int row);
    bool encoderIncrementsSubtract(float column) const;
    double columnAngleOf(int column, double start, double half, double span) const;
};
