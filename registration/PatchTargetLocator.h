#pragma once
// Locates a target in a patch cut out of a scan round its predicted pixel:
// a plane is fitted to the points of the middle of the patch, the centre is
// found in the intensities as a saddle point, its position in the patch is
// turned into a viewing direction from the scanner, and that direction is
// met with the plane. Patches of one scanner model are first resampled onto
// a regular grid of angles.
//
// A locator serves one location: created, given data, asked, destroyed.

#include "math/Vector3.h"
#include "registration/PatchData.h"

#include <memory>

// The patch and the work done on it.
class PatchAnalysis {
public:
    bool resampled = false;
    double meanRange = 0.0; // mean distance of the points from the scanner
    double columnsBefore = 0.0; // the counts before resampling
    double rowsBefore = 0.0;
    PatchData data;
    double candidates[4][2] = {}; // (x, y) of the centre fit: x runs over the rows, y over the columns

    // The angle of one grid step along the columns (azimuth) and the rows
    // (polar), and the azimuth the patch's azimuths are unwrapped round.
    double azimuthStep = 0.0;
    double polarStep = 0.0;
    double azimuthReference = 0.0;

    // Copies the cells (column by column) and measures the patch: value
    // range, mean range and the angle ranges from the border cells.
    void setData(const Vector3f* points, const double* values, int columns, int rows);
    // Resamples the intensities onto a regular angle grid 15 cells larger
    // each way. False when done before or when memory runs out (the grid is
    // then left without intensities).
    bool resample();

    // Where grid position (x along the rows, y along the columns) lies in
    // cells of the patch as it was given.
    void gridToPatch(double x, double y, double& row, double& column) const;

private:
    // The grid before resampling.
    double azimuthMinBefore = 0.0;
    double polarMinBefore = 0.0;
    double azimuthStepBefore = 0.0;
    double polarStepBefore = 0.0;
};

class PatchTargetLocator {
public:
    enum Status { NotRun = -1, Failed = 0, Found = 1 };

    PatchTargetLocator() = default;
    virtual ~PatchTargetLocator();
    PatchTargetLocator(const PatchTargetLocator&) = delete;
    PatchTargetLocator& operator=(const PatchTargetLocator&) = delete;

    // points and intensities: columns x rows cells, column by column. Stores
    // the resample flag; without cells or arrays nothing else happens.
    virtual void setData(const Vector3f* points, const double* intensities, int columns, int rows, int resample);

    // Runs the location on first use. True when the centre was found: the
    // offsets of the centre in the patch (column, row) and its position;
    // false with offsets 0 and (0, 0, 0) otherwise. A centre found without a
    // plane to meet (hasPosition false) gives its offsets and (0, 0, 0).
    bool locate(double& columnOffset, double& rowOffset, Vector3f& position);

    int getStatus() const { return status; }
    // True when the centre's direction met the fitted plane.
    bool hasPosition() const { return positioned; }
    const PatchAnalysis* getAnalysis() const { return analysis.get(); }

private:
    void run();

    int resampleFlag = 0;
    int status = NotRun;
    std::unique_ptr<PatchAnalysis> analysis;
    Vector3d position { 0.0, 0.0, 0.0 };
    double columnOffset = 0.0;
    double rowOffset = 0.0;
    bool positioned = false;
};
