#pragma once

#include "scanimage/ScanImage.h"

#include <list>
#include <string>

struct LoadBox;
class Target;
class TargetMap;

// The second interface of the scan objects: the operations the GUI calls on
// a loaded scan. No data of its own besides its virtual ScanImage, whose
// operations it leaves to the image class it is joined with (XYZim or the
// scanner scan file), so that the joined object has one final overrider for
// each. The defaults return 0, false, nothing, null or an empty list.
class ScanObject : public virtual ScanImage {
public:
    ScanObject() = default;

    // Virtual operations in slot order.
    virtual int readAsciiScan(const std::string& path, double scale);                      // 0
    virtual int readAsciiPoints(const std::string& path);                                  // 1
    // boxes: the column ranges wanted, empty for the whole scan.
    virtual int openScan(const std::string& path, const std::list<LoadBox>& boxes, bool headerOnly,
                         float blindAngle);                                                 // 2
    virtual int openScanWithoutBoxes(const std::string& path, bool headerOnly, float blindAngle); // 3
    // The rectangle [column0, column1) x [row0, row1) of an image file.
    virtual int readImgScan(const std::string& path, int column0, int row0, int column1,
                            int row1);                                                      // 4
    virtual int readImgFile(const std::string& path, bool headerOnly);                     // 5
    virtual bool isLoaded();                                                                // 6
    virtual void setScannerPose(const Vector3d& position, const Vector3d& orientation);    // 7
    virtual void getWindowWords(int& a, int& b, int& c, int& d);                            // 8
    // includeBack; out: start and end azimuth (radians), first, second, columns.
    virtual void getAngularExtent(bool includeBack, float& start, float& end, int& first, int& second,
                                  int& columns);                                            // 9
    virtual int saveScan(const std::string& path, int updateTargetsOnly, int forceUpgrade); // 10
    // 0 when the pixel is not valid, else the result of getPoint.
    virtual int getValidPoint(int column, int row, Vector3f& out);                         // 11
    // The point when its range lies strictly between nearRange and farRange
    // and the pixel is valid; true when out was set.
    virtual bool getPointWithinRange(int column, int row, double nearRange, double farRange,
                                     Vector3f& out);                                        // 12
    virtual int setLimits(int intensityLowLimit, int intensityHighLimit, int rangeLowLimit,
                          int rangeHighLimit, int unused);                                  // 13
    // The folder searched for "qjs.ini" when it is not taken from HOME.
    virtual void setIniDirectory(const std::string& folder);                                // 14
    virtual int getOverviewFactor();                                                        // 15
    virtual void removeTarget(const std::string& name);                                    // 16
    virtual bool insertTarget(const Target& target);                                       // 17
    virtual void renameTarget(const std::string& name, const std::string& newName);       // 18
    virtual void clearAllTargets();                                                         // 19
    virtual void clearExtraTargets();                                                       // 20
    virtual bool isRegistered();                                                            // 21
    // matrix: 16 doubles, row-major, translation in the last column.
    virtual bool transformTargetsInto(const TargetMap& known, TargetMap& out,
                                      const double* matrix);                                // 22
    virtual void markTarget(const std::string& name);                                      // 23
    virtual void updateTarget(const std::string& name, const Target& target);              // 24
    virtual void copyTargetsInto(TargetMap& out);                                          // 25
    // A query no scan object answers: false.
    virtual bool reservedQuery(int a, int b);                                               // 26
    virtual int countRegistrationTargets();                                                 // 27
    virtual TargetMap* getTargetMap();                                                      // 28
    // Stores the pose, then saves the scan with its targets in place.
    virtual int setPoseAndSave(const std::string& path, const Vector3d& position,
                               const Vector3d& orientation);                                // 29
    // An operation no scan object carries out: nothing.
    virtual void refresh();                                                                 // 30
    virtual bool isNarrowHalf();                                                            // 31
    virtual int getScannerModel();                                                          // 32
    // column, row; out: point at the measured range, point at 10 m,
    // calibrated and raw elevation, calibrated and raw azimuth, range and the
    // elevation encoder count.
    virtual bool getPixelGeometry(int column, int row, Vector3f& point, Vector3f& pointAt10m,
                                  double& elevation, double& rawElevation, double& azimuth,
                                  double& rawAzimuth, double& range, int& elevationCount);  // 33
    // The scan files this scan names as linked to it.
    virtual std::list<std::string> listLinkedScanFiles();                                  // 34
};
