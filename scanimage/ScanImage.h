#pragma once

#include "math/Vector3.h"

#include <cstdint>
#include <string>

class ImageMask;
class Target;

// The abstract interface through which the rest of the system reads a scan
// as a panoramic image. Every scan kind implements it (XYZim here, the
// scanner scan file in scanfiles/); it is always a virtual base.
//
// Addressing: layer accessors take (column, row); pixel validity and every
// mask operation take (row, column), the order of ImageMask bits. A linear
// pixel index is row * width + column. Raw range is an unsigned 16-bit value
// in millimetres.
class ScanImage {
public:
    enum SourceKind { SourceNotSet = 0, SourceScannerFile = 1, SourceImageFile = 2 };

    ScanImage();
    ScanImage(const ScanImage& other);
    ScanImage& operator=(const ScanImage& other);

    // Virtual operations in slot order.
    virtual bool isScannerScan() const;                                  // 0
    virtual bool isXYZimScan() const;                                    // 1
    virtual ~ScanImage();                                                // 2
    virtual std::string getHeaderText(bool indent) const = 0;           // 3
    virtual int getScanType() const;                                     // 4
    virtual int getWidth() const = 0;                                    // 5
    virtual int getHeight() const = 0;                                   // 6
    virtual const uint16_t* getIntensityData() const = 0;               // 7
    virtual const uint16_t* getRangeData() const = 0;                   // 8
    virtual bool isPixelValid(int row, int column) const = 0;           // 9
    virtual bool getPoint(int column, int row, Vector3d& out);          // 10
    virtual bool getPoint(int index, Vector3f& out) = 0;                // 11
    virtual bool getPoint(int column, int row, Vector3f& out);          // 12
    virtual bool isPositionInImage(float x, float y, int margin);       // 13
    virtual bool hasRange() const = 0;                                   // 14
    virtual bool hasIntensity() const = 0;                               // 15
    virtual bool hasXYZ() const = 0;                                     // 16
    virtual uint16_t getIntensity(int column, int row) = 0;             // 17
    virtual uint16_t getIntensity(int index) = 0;                       // 18
    virtual uint16_t getSecondIntensity(int column, int row) = 0;       // 19
    virtual uint16_t getSecondIntensity(int index) = 0;                 // 20
    virtual uint16_t getRangeRaw(int column, int row) = 0;              // 21
    virtual uint16_t getRangeRaw(int index) = 0;                        // 22
    virtual double getRange(int index);                                  // 23
    virtual double getRange(int column, int row);                        // 24
    virtual void computeIntensityLimits(int mode) = 0;                   // 25
    virtual double getColumnAngle(int column) = 0;                       // 26
    virtual double getAngularSpan() = 0;                                 // 27
    virtual bool hasScannerPose() const = 0;                             // 28
    virtual void getScannerPosition(Vector3d& out) const = 0;           // 29
    virtual void getScannerOrientation(Vector3d& out) const = 0;        // 30
    virtual double getHorizontalSpan() = 0;                              // 31
    virtual void clearPartials() = 0;                                    // 32
    virtual int getNumPartials() const = 0;                              // 33
    virtual void resetMasks() = 0;                                       // 34
    virtual int applyRangeMixedPixelFilter(float angleDegrees, int maxCount, int column0, int row0,
                                           int column1, int row1, bool shown, int progress) = 0; // 35
    virtual void applyMixedPixelFilter(float angleDegrees, int maxCount, bool shown) = 0; // 36
    virtual int exportPicture(int kind);                                 // 37
    virtual bool getPointDouble(int column, int row, Vector3d& out);    // 38
    virtual bool computePoint(int column, int row, Vector3f& out);      // 39
    virtual double getRowAngle(int row);                                 // 40
    virtual void setPixelValid(int row, int column);                     // 41
    virtual void deletePixel(int row, int column);                       // 42
    virtual void volumeClipPixel(int row, int column);                   // 43
    virtual void resetVolumeClipMask();                                  // 44
    virtual void resetMask(int type);                                    // 45
    virtual void syncMaskColumn(int column);                             // 46
    // Rebuilds the combined mask; answers the number of listed masks.
    virtual int syncMasks();                                             // 47
    virtual ImageMask* getImageMask(int type, bool create);              // 48
    virtual ImageMask* findImageMask(int type);                          // 49
    virtual bool findNearbyTarget(int maxDistance, Target& target);      // 50
    virtual bool hasImageMask(int type);                                 // 51
    virtual void getActiveRegion(int& column0, int& row0, int& column1, int& row1); // 52
    // The mask whose bits isPixelValid answers exactly (a pixel outside it,
    // or a mask without bits, is not valid), for readers of many pixels at
    // once; null when validity is worked out otherwise.
    virtual const ImageMask* getValidityMask() const;                    // 53

    // Stores 1 or 2; any other kind is refused (false) and nothing changes.
    bool setSourceKind(int kind);
    int getSourceKind() const { return sourceKind; }
    // filePath = path as given; fileName = its folder and file name.
    void setFilePath(const std::string& path);
    std::string getFileName() const { return fileName; }
    std::string getFilePath() const { return filePath; }
    // Source kind 0, file name empty and the default display limits.
    void resetLimits();

    // Display limits, read by the point drawing: the intensity pair for the
    // intensity layer, the range pair (raw units) for the range layer.
    int intensityHigh = 65535;
    int intensityLow = 0;
    int rangeHigh = 64535;
    int rangeLow = 800;

protected:
    int sourceKind = SourceNotSet;
    std::string fileName;
    std::string filePath;
};

// The path with the extension of its file name replaced, or appended when
// the file name has none; a dot in a folder name is never taken for the
// extension ("D:\site.v2\scan01" gives "D:\site.v2\scan01.qjc").
std::string replaceExtension(const std::string& path, const std::string& extension);
