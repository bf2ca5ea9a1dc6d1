#pragma once
// The numbers of a DXF file's lines: group codes, integer and real values,
// read in the C locale.

#include <cstddef>
#include <string_view>

// The value's leading integer (blanks, then an optional sign), clamped to
// the int range; `found` says whether there was one.
int dxfLeadingInt(std::string_view v, bool& found);
// The value's leading integer, 0 when it has none.
int dxfIntValue(std::string_view v);
// A group code: the line's leading integer, 0 when it has none. A code too
// large for an int is an unknown code (-1).
int dxfGroupCodeOf(std::string_view v);
inline int dxfGroupCode(std::string_view v)
{
    // Nearly every code line is blanks and a few digits: "  0", " 10".
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ')
        ++i;
    int code = 0;
    const std::size_t first = i;
    for (; i < v.size() && i - first < 4 && static_cast<unsigned>(v[i] - '0') < 10; ++i)
        code = code * 10 + (v[i] - '0');
    if (i == v.size() && i != first)
        return code;
    return dxfGroupCodeOf(v);
}
// A real value: the longest number the value begins with (after blanks and
// a '+'), rounded to the nearest double and then to a float. What is not a
// number, or not a finite one that a float can hold, counts as 0.
float dxfRealValue(std::string_view v);
