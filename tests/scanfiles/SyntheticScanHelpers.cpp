/*
 * Fills a ScanFile's members directly, so that code working on a loaded scan can run without a
 * scan file. The pixel layers come first, then one column record per column, then the optional
 * encoder layer, and last the range provider that reads the finished layer.
 */
#include "SyntheticScan.h"

#include <vector>

void SyntheticScan::build(int columns, int rows, const SyntheticGeometry& geometry, int firstAzimuthCount)
{
    width = columns;
    height = rows;
    rowSubsample = geometry.rowSubsample;
    singleRevolution = geometry.singleRevolution ? 1.0f : 0.0f;
    azimuthCountsPerColumn = 0.0f;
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
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(100 + c + r);
        intensity.setLine(c, values.data());
    }
    range.compressAll();
    intensity.compressAll();

    const int half = columns / 2;
    const int E = elevationCountsPerTurn;
    lineInfo.assign(static_cast<size_t>(columns), LineInfo());
    for (int c = 0; c < columns; ++c) {
        // With 10 columns and two faces, column 7 counts as 2; from first count 1000 and step 100
        // both get azimuth 1200.
        const int inRevolution = (singleRevolution > 0 || c < half) ? c : c - half;
        LineInfo& info = lineInfo[static_cast<size_t>(c)];
        info.value[0] = rows;
        info.value[3] = firstAzimuthCount + inRevolution * geometry.columnStep;
        // frontHalf() reads width and singleRevolution, which is why they are set at the top.
        info.value[2] = frontHalf(c) ? E / 2 - rowSubsample : E / 2;
    }

    if (geometry.withEncoder) {
        // Every row advances the elevation by the row step; no extra azimuth.
        hasEncoder = 1;
        encoder.createRaw(columns, rows, 0);
        // The row step sits in the high byte, so a step of 2 is stored as 512.
        for (int r = 0; r < rows; ++r)
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(rowSubsample << 8);
        for (int c = 0; c < columns; ++c)
            encoder.setLine(c, values.data());
    }

    rangeProvider = static_cast<RangeProvider>(&SyntheticScan::plainRange);
    combinedMask.create("synthetic", DrawMask, columns, rows);
}
