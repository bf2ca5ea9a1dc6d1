#pragma once
// The outside DXF writer of the tests: write_drawing.py run by a python3
// that has ezdxf.

#include <array>
#include <string>
#include <vector>

namespace dxftest {

// Writes the script's drawing in the DXF version ("R12", "R2000") to
// dxfPath and the writer's own summary of it to jsonPath. False with the
// reason in error when it cannot (no python3 with ezdxf, the script failed).
bool writeWithPeer(const std::string& dxfPath, const std::string& jsonPath, const char* version, std::string& error);

// Writes a drawing of white lines (x1, y1, x2, y2) with ezdxf, its header
// without extents. False with the reason in error when it cannot.
bool writeLinesWithPeer(const std::string& dxfPath, const std::vector<std::array<double, 4>>& lines, std::string& error);

} // namespace dxftest
