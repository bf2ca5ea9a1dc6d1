#pragma once
// A scanner scan built in memory for the tests: range and intensity layers,
// column records and, optionally, an encoder layer, with a plain 1 mm range
// provider installed in place of the scanner models' encodings.

#include "scanfiles/ScanFile.h"

struct SyntheticGeometry {
    const char* name;
    bool singleRevolution;
    int rowSubsample;
    bool withEncoder;
    // Azimuth counts from one column to the next.
    int columnStep;
};

class SyntheticScan : public ScanFile {
public:
    // columns x rows; the front half of the columns and the back half see
    // the same azimuths (unless single revolution). Range of pixel (c, r)
    // is rangeMm(c, r) millimetres.
    void build(int columns, int rows, const SyntheticGeometry& geometry, int firstAzimuthCount = 1000);

    static std::uint16_t rangeMm(int column, int row) { return static_cast<std::uint16_t>(1000 + 37 * column + 11 * row); }
    double plainRange(int column, int row) { return range.get(column, row) * 0.001; }
    bool frontHalf(int column) const { return singleRevolution > 0 || column < width / 2; }
};
