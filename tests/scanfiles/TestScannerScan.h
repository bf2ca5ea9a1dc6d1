#pragma once
// A scanner scan object built in memory for the tests: range (millimetres)
// and intensity layers from functions, one column record per column, and a
// point provider that goes through the object's own spherical geometry.

#include "scanfiles/ScannerScan.h"

#include <cstdint>
#include <functional>
#include <vector>

class TestScannerScan : public ScannerScan {
public:
    using LayerFunction = std::function<std::uint16_t(int column, int row)>;

    // columns x rows; azimuthStep counts from one column to the next; the
    // back half of the columns sees the front half's azimuths + 180 degrees.
    void build(int columns, int rows, const LayerFunction& rangeMm, const LayerFunction& intensityValue,
               int azimuthStep = 100, int firstAzimuthCount = 1000)
    {
        width = columns;
        height = rows;
        rowSubsample = 1;
        azimuthCountsPerColumn = static_cast<float>(azimuthStep);
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        intensity.createRaw(columns, rows, 0);
        range.createRaw(columns, rows, 0);
        std::vector<std::uint16_t> values(static_cast<size_t>(rows));
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r)
                values[static_cast<size_t>(r)] = rangeMm(c, r);
            range.setLine(c, values.data());
            for (int r = 0; r < rows; ++r)
                values[static_cast<size_t>(r)] = intensityValue(c, r);
            intensity.setLine(c, values.data());
        }
        const int half = columns / 2;
        lineInfo.assign(static_cast<size_t>(columns), LineInfo());
        for (int c = 0; c < columns; ++c) {
            LineInfo& info = lineInfo[static_cast<size_t>(c)];
            info.value[0] = rows;
            if (c < half)
                info.value[3] = firstAzimuthCount + c * azimuthStep;
            else
                info.value[3] = firstAzimuthCount + (c - half) * azimuthStep + azimuthCountsPerTurn / 2;
            info.value[2] = c < half ? elevationCountsPerTurn / 2 - 1 : elevationCountsPerTurn / 2;
        }
        rangeProvider = static_cast<RangeProvider>(&TestScannerScan::plainRange);
        pointProvider = static_cast<PointProvider>(&TestScannerScan::sphericalPoint);
        intensityProvider = &ScanFile::plainIntensity;
        combinedMask.create("test", DrawMask, columns, rows);
        buildIntensityLookup();
    }

    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
    bool sphericalPoint(float column, float row, Vector3f& out)
    {
        return computePoint(static_cast<int>(column), static_cast<int>(row), out);
    }

    // Lets the tests run the open path without a file reader.
    int openResult = ScanUnrecognisedFormat;
    int openByExtension(const std::string&, std::list<LoadBox>&, bool, double) override { return openResult; }
};
