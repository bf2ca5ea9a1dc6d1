// A column's points read at once (ScanFile::columnPoints, what a fit's scan
// area reads) are the points getPoint gives pixel by pixel, bit for bit:
// the mirror model with its column's work done once, before its first
// point (whose elevation remainder differs) and after, a pixel taken out,
// rows outside the scan; and another point model, read pixel by pixel.
#include "scanfiles/ScanFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kColumns = 60;
constexpr int kRows = 40;

class ColumnScan : public ScanFile {
public:
    explicit ColumnScan(int encoding)
    {
        width = kColumns;
        height = kRows;
        hasRangeFlag = 1;
        rangeOffsetApplied = 0;
        sensorModel = 1;
        elevationOffset = 0.013f;
        azimuthCountsPerColumn = 4.5f;
        range.createRaw(kColumns, kRows, 0);
        intensity.createRaw(kColumns, kRows, 0);
        std::vector<std::uint16_t> values(kRows);
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r)
                values[std::size_t(r)] = std::uint16_t(1500 + 37 * c + 11 * r);
            range.setLine(c, values.data());
            intensity.setLine(c, values.data());
        }
        lineInfo.assign(kColumns, LineInfo());
        for (int c = 0; c < kColumns; ++c)
            lineInfo[std::size_t(c)].value[3] = (c % (kColumns / 2)) * 9 + 3;
        selectRangeEncoding(encoding);
        combinedMask.create("column points", DrawMask, kColumns, kRows);
    }
};

// Every column's points for rows, read at once and pixel by pixel.
void expectColumnsAsPixels(ColumnScan& scan, const std::vector<int>& rows)
{
    for (int column = -1; column <= kColumns; ++column) {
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
