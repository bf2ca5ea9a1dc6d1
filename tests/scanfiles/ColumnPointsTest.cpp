// A column's points read at once (ScanFile::columnPoints, what a fit's scan
// area reads) are the points getPoint gives pixel by pixel, bit for bit:
// the mirror model with its column's work done once, before its first
// point (whose elevation remainder differs) and after, a pixel taken out,
// rows outside the scan; and another point model, read pixel by pixel.
#include "scanfiles/ScanFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <cstring>
#include <vector>

namespace {

constexpr int kColumns = 60;
constexpr int kRows = 40;

class ColumnScan : public ScanFile {
public:
    explicit ColumnScan(int encoding, int columns = kColumns, int rows = kRows)
    {
        width = columns;
        height = rows;
        hasRangeFlag = 1;
        rangeOffsetApplied = 0;
        sensorModel = 1;
        elevationOffset = 0.013f;
        azimuthCountsPerColumn = 4.5f;
        range.createRaw(columns, rows, 0);
        intensity.createRaw(columns, rows, 0);
        std::vector<std::uint16_t> values(static_cast<std::size_t>(rows));
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r)
                values[std::size_t(r)] = std::uint16_t(1500 + 37 * c + 11 * r);
            range.setLine(c, values.data());
            intensity.setLine(c, values.data());
        }
        lineInfo.assign(std::size_t(columns), LineInfo());
        for (int c = 0; c < columns; ++c)
            lineInfo[std::size_t(c)].value[3] = (c % std::max(1, columns / 2)) * 9 + 3;
        selectRangeEncoding(encoding);
        combinedMask.create("column points", DrawMask, columns, rows);
    }
};

// Every column's points for rows, read at once and pixel by pixel.
void expectColumnsAsPixels(ColumnScan& scan, const std::vector<int>& rows, int columns = kColumns)
{
    for (int column = -1; column <= columns; ++column) {
        std::vector<Vector3d> points(rows.size(), Vector3d(9, 9, 9));
        std::vector<char> valid(rows.size(), 7);
        scan.columnPoints(column, rows.data(), int(rows.size()), points.data(), valid.data());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            Vector3d expected;
            scan.getPoint(column, rows[k], expected);
            EXPECT_EQ(std::memcmp(&points[k], &expected, sizeof expected), 0)
                << column << ", " << rows[k] << ": " << points[k].x << " " << expected.x;
            EXPECT_EQ(valid[k] != 0, scan.isPixelValid(rows[k], column)) << column << ", " << rows[k];
        }
    }
}

} // namespace

TEST(ColumnPoints, AreThePixelsPointsBitForBit)
{
    std::vector<int> rows;
    for (int r = -2; r <= kRows + 1; ++r)
        rows.push_back(r);
    rows.push_back(5);
    rows.push_back(kRows / 2);
    for (const int encoding : { 0, 1 }) {
        SCOPED_TRACE(encoding == 0 ? "mirror model" : "calibrated model");
        ColumnScan scan(encoding);
        scan.combinedMask.clearBit(7, 12);
        // Before the first point, which makes the mirror's normal.
        {
            ColumnScan fresh(encoding);
            const int row = 3;
            Vector3d read;
            char valid = 0;
            fresh.columnPoints(10, &row, 1, &read, &valid);
            ColumnScan pixel(encoding);
            Vector3d expected;
            pixel.getPoint(10, row, expected);
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof expected), 0);
        }
        Vector3d first;
        scan.getPoint(0, 0, first);
        expectColumnsAsPixels(scan, rows);
        // Again, with the rows and columns the scanner model keeps made.
        expectColumnsAsPixels(scan, rows);
    }
}

// The same for the scans a scanner's files make beside the plain one: rows
// subsampled, a clipped window, a single revolution, an azimuth divided,
// the elevation offset without its remainder, encoder corrections, another
// sensor, no range, one row, one column, one pixel.
TEST(ColumnPoints, AreThePixelsPointsForEveryKindOfScan)
{
    struct Case {
        std::string name;
        int columns, rows;
        std::function<void(ColumnScan&)> make;
    };
    const std::vector<Case> cases = {
        { "rows subsampled", 30, 20, [](ColumnScan& s) { s.rowSubsample = 2; } },
        { "clipped window", 30, 20, [](ColumnScan& s) { s.clipWindow[0] = 3; s.rowSubsample = 3; } },
        { "single revolution", 30, 20, [](ColumnScan& s) { s.singleRevolution = 1; } },
        { "azimuth divided", 30, 20, [](ColumnScan& s) { s.columnDivisor = 4; s.azimuthCountsPerColumn = -2.25f; } },
        { "no elevation remainder", 30, 20, [](ColumnScan& s) { s.useElevationRemainder = 0; } },
        { "encoder corrections", 30, 20, [](ColumnScan& s) { s.azimuthEncoderGain = 0.3; s.elevationWobbleGain = 0.1; } },
        { "sensor 1001", 30, 20, [](ColumnScan& s) { s.sensorModel = 1001; } },
        { "another sensor", 30, 20, [](ColumnScan& s) { s.sensorModel = 7; } },
        { "no range", 30, 20, [](ColumnScan& s) { s.hasRangeFlag = 0; } },
        { "one row", 50, 1, [](ColumnScan&) {} },
        { "one column", 1, 50, [](ColumnScan&) {} },
        { "one pixel", 1, 1, [](ColumnScan&) {} },
    };
    for (const Case& c : cases)
        for (const int encoding : { 0, 1 }) {
            SCOPED_TRACE(c.name + (encoding == 0 ? ", mirror model" : ", calibrated model"));
            std::vector<int> rows;
            for (int r = c.rows; r >= -1; --r)
                rows.push_back(r);
            // Read first by column, before any point was made, then again.
            ColumnScan byColumn(encoding, c.columns, c.rows);
            c.make(byColumn);
            ColumnScan byPixel(encoding, c.columns, c.rows);
            c.make(byPixel);
            std::vector<Vector3d> points(rows.size()), expected(rows.size());
            std::vector<char> valid(rows.size());
            for (int column = -1; column <= c.columns; ++column) {
                byColumn.columnPoints(column, rows.data(), int(rows.size()), points.data(), valid.data());
                for (std::size_t k = 0; k < rows.size(); ++k) {
                    expected[k] = Vector3d();
                    byPixel.getPoint(column, rows[k], expected[k]);
                    EXPECT_EQ(std::memcmp(&points[k], &expected[k], sizeof(Vector3d)), 0) << column << ", " << rows[k];
                }
            }
            expectColumnsAsPixels(byColumn, rows, c.columns);
        }
}
