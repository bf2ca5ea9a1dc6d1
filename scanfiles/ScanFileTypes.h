#pragma once
// Small records shared by the scan file, its line stores and the scan objects.

#include <cstdint>
#include <string>

// A column range of a load request or of the part of a scan loaded so far.
// Columns run from firstColumn to endColumn exclusive; rows from firstRow to
// endRow exclusive when hasRows is set, else the whole columns.
struct LoadBox {
    std::int32_t firstColumn = 0;
    std::int32_t endColumn = 0;
    bool hasRows = false;
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
};

// One sub-image rectangle of a partially used scan; both ends exclusive.
struct PartialRect {
    std::int32_t firstColumn = 0;
    std::int32_t firstRow = 0;
    std::int32_t endColumn = 0;
    std::int32_t endRow = 0;
};

// One record per image column, made from the raw scanner line of the column:
// value 0 the pixel count, values 1 to 5 the raw line's header values, of
// which value 2 is the elevation encoder count at the start of the line and
// value 3 its azimuth encoder count.
struct LineInfo {
    std::int32_t value[6] = {0, 0, 0, 0, 0, 0};
};

// A range or intensity limit: the limit masks use low and high.
struct LimitSetting {
    bool enabled = true;
    std::int32_t low = 1;
    std::int32_t high = 32000;
};

// A string parameter collected by the raw readers.
struct StringParameter {
    std::string text;
    std::int32_t values[4] = {0, 0, 0, 0};
};
