#pragma once

// A scan whose ranges are worked out as they are read, from a scene a test
// describes: the scanner at the origin, its columns sweeping the azimuth
// from the x axis towards y and its rows the elevation from the top down,
// the same angle apart, the scan's middle pixel looking along x. However
// many pixels it has, only those read cost anything; the reads are
// counted.

#include "scanimage/ScanImage.h"

namespace fittest {

class ComputedScan : public ScanImage {
public:
    ComputedScan(int columns, int rows, double degreesApart);

    // The range along the pixel's beam to what it meets; 0 where it meets
    // nothing (the pixel holds no point).
    virtual double rangeAt(int column, int row) const = 0;
    // The pixel's beam, a unit vector.
    Vector3d direction(int column, int row) const;
    // The pixel whose beam lies nearest the azimuth and elevation (radians).
    int columnAt(double azimuth) const;
    int rowAt(double elevation) const;

    std::string getHeaderText(bool) const override { return {}; }
    int getWidth() const override { return columns; }
    int getHeight() const override { return rows; }
    const uint16_t* getIntensityData() const override { return nullptr; }
    const uint16_t* getRangeData() const override { return nullptr; }
    bool isPixelValid(int row, int column) const override;
    double getRange(int column, int row) override;
    double getRange(int index) override { return getRange(index % columns, index / columns); }
    bool getPoint(int column, int row, Vector3d& out) override;
    bool getPoint(int index, Vector3f& out) override { return getPoint(index % columns, index / columns, out); }
    bool getPoint(int column, int row, Vector3f& out) override;
    bool hasRange() const override { return true; }
    bool hasIntensity() const override { return false; }
    bool hasXYZ() const override { return true; }
    uint16_t getIntensity(int, int) override { return 0; }
    uint16_t getIntensity(int) override { return 0; }
    uint16_t getSecondIntensity(int, int) override { return 0; }
    uint16_t getSecondIntensity(int) override { return 0; }
    uint16_t getRangeRaw(int column, int row) override;
    uint16_t getRangeRaw(int index) override { return getRangeRaw(index % columns, index / columns); }
    void computeIntensityLimits(int) override { }
    double getColumnAngle(int column) override { return (column - columns / 2) * degreesApart; }
    double getAngularSpan() override { return degreesApart; }
    bool hasScannerPose() const override { return false; }
    void getScannerPosition(Vector3d& out) const override { out = Vector3d(); }
    void getScannerOrientation(Vector3d& out) const override { out = Vector3d(); }
    double getHorizontalSpan() override { return columns * degreesApart; }
    void clearPartials() override { }
    int getNumPartials() const override { return 0; }
    void resetMasks() override { }
    int applyRangeMixedPixelFilter(float, int, int, int, int, int, bool, int) override { return 0; }
    void applyMixedPixelFilter(float, int, bool) override { }

    long long pointReads = 0;
    long long rangeReads = 0;

protected:
    const int columns;
    const int rows;
    const double degreesApart;
};

} // namespace fittest
